#pragma once
// The task result list: every entry of the activity log, shown modally by the
// mode manager at the end of a command that has something to report.

#include "ui/toolkit/BaseDialog.h"

class OutputDlg : public BaseDialog {
public:
    explicit OutputDlg(CWnd* owner);

    INT_PTR DoModal() override;

protected:
    void InitControls() override;
    void SetupAnchors() override;
    void OnDiscard(BOOL* keepOpen) override;
    void FillList();
};
