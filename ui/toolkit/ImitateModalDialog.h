#pragma once

// A dialog that looks modal to the user while the UI thread goes on running
// its ordinary message loop: it is created modeless, its owner and the main
// frame are disabled while the state lasts, and ending the state enables them
// again and gives activation back to the owner. The delayed variant shows the
// dialog only when its timer fires, and keeps postponing while a prompt of the
// application is on screen.

#include "ui/toolkit/BaseDialog.h"

class ImitateModalDialog : public BaseDialog {
    DECLARE_DYNAMIC(ImitateModalDialog)
public:
    ImitateModalDialog(UINT templateId, CWnd* parent);

    // Enters the state and shows the dialog at once; the owner or null.
    virtual HWND BeginModal();
    virtual void EndModal();
    // Enters the state; the dialog shows when timer 0 fires after the delay.
    HWND BeginModalDelayed();
    // Stops a pending show and leaves the state.
    void EndModalDelayed();

    HWND Owner() const { return m_owner; }
    BOOL IsModal() const { return m_modal; }

    // The timer of the delayed show.
    static constexpr UINT_PTR kShowTimer = 0;

protected:
    afx_msg void OnSysCommand(UINT id, LPARAM lParam);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnTimer(UINT_PTR id);

    BOOL m_mainFrameDisabled = FALSE;
    BOOL m_ownerDisabled = FALSE;
    HWND m_owner = nullptr;
    CWnd* m_mainWindow = nullptr;
    BOOL m_createdHere = FALSE;
    UINT m_templateId;
    UINT m_showDelay = 0;
    BOOL m_modal = FALSE;
    BOOL m_waitWhilePrompting = FALSE;

private:
    HWND Begin();
    void End();
    void ShowOnTop();

    DECLARE_MESSAGE_MAP()
};
