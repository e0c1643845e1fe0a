#pragma once
// Keeps the user waiting behind a modal window while a short job runs on a
// thread of its own.

#include "commands/ThreadBase.h"

#include <windows.h>

#include <string>

class JobWaitDialogs {
public:
    virtual ~JobWaitDialogs() = default;
    // Takes the worker (owned by the wait from now on), points the request's
    // report window at the wait dialog, hands the worker the request and
    // runs it while the dialog, owned by `owner`, shows the caption and the
    // text; the dialog's answer once the job has ended.
    virtual INT_PTR RunJob(HWND owner, const std::wstring& caption, const std::wstring& text, ThreadBase* worker,
                           JobReportWindow& requestWindow, const void* request) = 0;
};
