#pragma once
// The main window of the shell-command mode: a layered frame that is fully
// transparent, so it is never seen. It gives the instance a taskbar group of
// its own, brings the task window back when the user restores the frame
// from the taskbar, and follows a dialog that the user moved to another
// monitor. Only the mode manager destroys it: closing it asks the task to
// stop instead.

#include "compat/afx/Afx.h"

class DummyFrame : public CFrameWnd {
    DECLARE_DYNAMIC(DummyFrame)
public:
    DummyFrame() = default;

    // Sent by a toolkit dialog after it was moved (wParam: its window object).
    static constexpr UINT kDialogMovedMessage = WM_APP + 57; // 32825

protected:
    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    BOOL OnCreateClient(LPCREATESTRUCTW cs, CCreateContext* context) override;
    afx_msg int OnCreate(LPCREATESTRUCTW cs);
    // Closing the frame (its taskbar button, Alt+F4) stops the task as its
    // Cancel button does; the frame itself stays until the mode ends.
    afx_msg void OnClose();
    afx_msg void OnSysCommand(UINT id, LPARAM lParam);
    afx_msg LRESULT OnDialogMoved(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CString title_;
};
