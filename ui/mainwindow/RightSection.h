#pragma once
// The file-list pane of the main frame: the main archive list.

#include "compat/afx/Afx.h"
#include "ui/toolkit/MainList.h"

#include <vector>

class RightSection : public CDialog {
public:
    RightSection() = default;
    BOOL Create(CWnd* parent);
    MektoMainListCtrl& GetList() { return list_; }
    // The headings of the columns the options show, at their default widths.
    void SetupColumns();
    // Appends the indices of the list's selected rows in list order: 0
    // without a vector, else 1.
    static int GetSelectedListItems(std::vector<int>* rows, HWND list);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    MektoMainListCtrl list_;
};
