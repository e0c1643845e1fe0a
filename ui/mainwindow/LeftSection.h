#pragma once
// The navigation pane at the left of the main frame: a tab control over the
// page that shows; so far the folder page alone.

#include "compat/afx/Afx.h"
#include "ui/mainwindow/FolderPage.h"

class LeftSection : public CDialog {
public:
    LeftSection() = default;
    BOOL Create(CWnd* parent);
    // Selects the tab and shows its page, without a change notice.
    void SelectTab(int index);
    // The selected tab; -1 before the window exists.
    int GetSelectedTab() const { return tabs_.m_hWnd ? tabs_.GetCurSel() : -1; }
    FolderPage& GetFolderPage() { return folderPage_; }
    // Creates the folder page hidden when it has no window yet.
    BOOL EnsureFolderPage();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void PlacePage();

    CTabCtrl tabs_;
    FolderPage folderPage_;
};
