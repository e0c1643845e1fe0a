#pragma once
// The navigation pane at the left of the main frame: a tab control with the
// Folder, Filter and Search tabs over a page container that shows one page at
// a time, and a small close button that hides the pane. Switching tabs
// switches the view handler between the folder view and the filter views.

#include "compat/afx/Afx.h"
#include "ui/mainwindow/FilterPage.h"
#include "ui/mainwindow/FolderPage.h"
#include "ui/mainwindow/SearchPage.h"
#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/ImageControls.h"
#include "ui/toolkit/PanelControls.h"

class LeftSection : public BaseDialog {
public:
    static constexpr int kPageCount = 3;
    static constexpr UINT kFocusMessage = WM_APP + 45; // 32813

    class PanelCallback : public PanelWnd::EventCallback {
    public:
        explicit PanelCallback(LeftSection& section) : section_(section) {}
        BOOL CreatePage(int index, CWnd* page) override;
        void OnPageShown(int) override {}

    private:
        LeftSection& section_;
    };

    LeftSection();
    BOOL Create(CWnd* parent);
    // Selects the tab and shows its page, without a change notice.
    void SelectTab(int index);
    // The selected tab; -1 before the window exists.
    int GetSelectedTab() const { return tabs_.m_hWnd ? tabs_.GetCurSel() : -1; }
    FolderPage& GetFolderPage() { return folderPage_; }
    FilterPage& GetFilterPage() { return filterPage_; }
    SearchPage& GetSearchPage() { return searchPage_; }
    MektoTabCtrl& GetTabs() { return tabs_; }
    PanelWnd& GetPages() { return pages_; }
    MektoImageButton& GetCloseButton() { return closeButton_; }
    // Creates the folder page hidden when it has no window yet.
    BOOL EnsureFolderPage();

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void SetupAnchors() override;
    void InitControls() override;
    void OnDialogDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnTabChanged();
    void ToggleSection();

    MektoTabCtrl tabs_;
    PanelWnd pages_;
    PanelCallback callback_ {*this};
    SearchPage searchPage_;
    FilterPage filterPage_;
    FolderPage folderPage_;
    MektoImageButton closeButton_;
};
