#pragma once
// The folder page of the left section: the folder tree of the open archive,
// filled and kept by the view handler. Folders dragged out of it and files
// dropped onto it are handed to the controller.

#include "compat/afx/Afx.h"
#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/FolderTree.h"

class FolderPage : public BaseDialog {
public:
    static constexpr UINT kFocusMessage = WM_APP + 45; // 32813

    FolderPage();
    BOOL Create(CWnd* parent);
    MektoTreeCtrl& GetTree() { return tree_; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void SetupAnchors() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    LRESULT OnTreeNotify(NMHDR* header);
    void OnDraggedOut(LPARAM dataSource);

    MektoTreeCtrl tree_;
};
