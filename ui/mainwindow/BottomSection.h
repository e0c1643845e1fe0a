#pragma once
// The archive-comment pane below the file list: the open archive's comment in
// a read-only box that can be focused, selected and copied, under its caption,
// with a small close button that hides the pane.

#include "compat/afx/Afx.h"
#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/EditControls.h"
#include "ui/toolkit/ImageControls.h"

#include <string>

class BottomSection : public BaseDialog {
public:
    BottomSection();
    BOOL Create(CWnd* parent);
    // The comment shown: set the text, then exchange it into the box.
    std::wstring commentText;
    void ShowComment();
    std::wstring GetShownComment() const;
    MektoCommentEdit& GetCommentEdit() { return commentEdit_; }
    MektoImageButton& GetCloseButton() { return closeButton_; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void SetupAnchors() override;
    void InitControls() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    MektoImageButton closeButton_;
    MektoCommentEdit commentEdit_;
};
