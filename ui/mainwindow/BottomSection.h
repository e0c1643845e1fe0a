#pragma once
// The archive-comment pane below the file list.

#include "compat/afx/Afx.h"

#include <string>

class BottomSection : public CDialog {
public:
    BottomSection() = default;
    BOOL Create(CWnd* parent);
    // The comment shown: set the text, then exchange it into the box.
    std::wstring commentText;
    void ShowComment();
    std::wstring GetShownComment() const;

protected:
    void OnOK() override {}
    void OnCancel() override {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
