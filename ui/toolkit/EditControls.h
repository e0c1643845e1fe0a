#pragma once

// Small specialisations of the system's edit box: a multi-line edit that
// shows its vertical scroll bar only when the text is taller than the box,
// the archive-comment box built on it, an edit that runs a selection step
// when it receives the focus, the password box that refuses input-method
// composition, and the decimal-number filter any edit box can be given.

#include "compat/afx/Afx.h"

class AutoVerticalScrollEdit : public CEdit {
public:
    // Shows the vertical scroll bar when the lines are taller than the box
    // and hides it when they are not; one line or none changes nothing.
    void UpdateScrollBar();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg BOOL OnChange();

    CToolTipCtrl m_toolTip;

    DECLARE_MESSAGE_MAP()
};

class MektoCommentEdit : public AutoVerticalScrollEdit {
public:
    MektoCommentEdit();

    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    COLORREF m_backgroundColor;
    COLORREF m_textColor;
    CBrush m_backgroundBrush;
    // A display-only comment (FALSE) takes no focus and shows no menu.
    BOOL m_interactive = FALSE;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg HBRUSH CtlColor(CDC* dc, UINT kind);

    DECLARE_MESSAGE_MAP()
};

class EditCtrlEx : public CEdit {
public:
    // Runs when the edit receives the focus and select on focus is set.
    virtual void SelectOnFocus() {}

    BOOL m_selectOnFocus = FALSE;
    BOOL m_hasFocus = FALSE;

protected:
    afx_msg BOOL OnSetFocusReflect();
    afx_msg BOOL OnKillFocusReflect();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);

    DECLARE_MESSAGE_MAP()
};

class PasswordInputEdit : public CEdit {
protected:
    void PreSubclassWindow() override;
    afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);

    DECLARE_MESSAGE_MAP()
};

// Lets the edit box take only digits, one decimal point and the control
// characters, with a balloon tip for what it refuses; FALSE for a window that
// is not an edit box.
BOOL SubclassDecimalEdit(HWND edit);
