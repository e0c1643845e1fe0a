#pragma once
// Short jobs behind the program's modal wait dialog.

#include "app/JobWaitDialogs.h"

class WaitDialogJobs : public JobWaitDialogs {
public:
    INT_PTR RunJob(HWND owner, const std::wstring& caption, const std::wstring& text, ThreadBase* worker,
                   JobReportWindow& requestWindow, const void* request) override;
};
