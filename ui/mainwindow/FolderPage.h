#pragma once
// The folder page of the left section: the folder tree of the open archive,
// filled and kept by the view handler.

#include "compat/afx/Afx.h"
#include "ui/toolkit/FolderTree.h"

class FolderPage : public CDialog {
public:
    FolderPage() = default;
    BOOL Create(CWnd* parent);
    MektoTreeCtrl& GetTree() { return tree_; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    MektoTreeCtrl tree_;
};
