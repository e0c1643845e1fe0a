#pragma once
// The file-list pane of the main frame: the main archive list.

#include "compat/afx/Afx.h"
#include "ui/toolkit/MainList.h"

class RightSection : public CDialog {
public:
    RightSection() = default;
    BOOL Create(CWnd* parent);
    MektoMainListCtrl& GetList() { return list_; }
    // The headings of the columns the options show, at their default widths.
    void SetupColumns();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    MektoMainListCtrl list_;
};
