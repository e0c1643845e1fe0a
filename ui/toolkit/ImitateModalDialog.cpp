/*
 * Runs a modeless dialog through a modal-looking state. Begin creates the window if needed, finds
 * its owner and disables the owner and then the main frame, noting in two flags which of them it
 * really disabled. End hides the dialog and enables again just the windows those flags name.
 * BeginModal pairs with EndModal and shows at once; BeginModalDelayed pairs with EndModalDelayed
 * and leaves showing to OnTimer.
 */
#include "ui/toolkit/ImitateModalDialog.h"

#include "app/Mediator.h"

IMPLEMENT_DYNAMIC(ImitateModalDialog, BaseDialog)

BEGIN_MESSAGE_MAP(ImitateModalDialog, BaseDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_SHOWWINDOW()
    ON_WM_TIMER()
END_MESSAGE_MAP()

ImitateModalDialog::ImitateModalDialog(UINT templateId, CWnd* parent)
    : BaseDialog(templateId, parent), m_templateId(templateId)
{
}

HWND ImitateModalDialog::Begin()
{
    // Balanced by EnableModeless(TRUE) in End, so a Begin left without its End keeps that setting
    // off for the application.
    if (CWinApp* app = AfxGetApp())
        app->EnableModeless(FALSE);
    if (!m_hWnd) {
        Create(m_templateId, m_pParentWnd);
        m_createdHere = TRUE;
    }

    // The real owner is preferred, then the parent, then the window handed to the constructor.
    HWND owner = m_hWnd ? ::GetWindow(m_hWnd, GW_OWNER) : nullptr;
    if (!owner && m_hWnd)
        owner = ::GetParent(m_hWnd);
    if (!owner && m_pParentWnd)
        owner = m_pParentWnd->m_hWnd; // a window that could not be created still counts as begun
    m_owner = owner && ::IsWindow(owner) && CWnd::FromHandle(owner) ? owner : nullptr;
    m_mainWindow = AfxGetMainWnd();

    m_mainFrameDisabled = FALSE;
    m_ownerDisabled = FALSE;
    // An owner that is already disabled belongs to someone else's state: it is left alone and its
    // flag stays FALSE, so End does not enable it too early.
    if (m_owner && m_owner != ::GetDesktopWindow() && ::IsWindowEnabled(m_owner)) {
        ::EnableWindow(m_owner, FALSE);
        m_ownerDisabled = TRUE;
        // When the owner is the main frame itself, the call above has just disabled it, so this
        // test fails and the frame is counted once, as the owner.
        if (m_mainWindow && m_mainWindow->m_hWnd && m_mainWindow->IsKindOf(RUNTIME_CLASS(CFrameWnd))
            && m_mainWindow->IsWindowEnabled()) {
            m_mainWindow->EnableWindow(FALSE);
            m_mainFrameDisabled = TRUE;
        }
    }
    return m_owner;
}

void ImitateModalDialog::ShowOnTop()
{
    EnableWindow(TRUE);
    CenterWindow(nullptr);
    ShowWindow(SW_SHOW);
    BringWindowToTop();
}

HWND ImitateModalDialog::BeginModal()
{
    m_modal = TRUE;
    const HWND owner = Begin();
    if (m_hWnd)
        ShowOnTop();
    return owner;
}

HWND ImitateModalDialog::BeginModalDelayed()
{
    // m_modal is not set here, which is how OnShowWindow tells the two variants apart.
    const HWND owner = Begin();
    if (m_hWnd)
        SetTimer(kShowTimer, m_showDelay);
    return owner;
}

void ImitateModalDialog::End()
{
    if (m_hWnd)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
            SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    if (m_createdHere && m_hWnd)
        DestroyWindow();
    if (m_mainFrameDisabled && m_mainWindow && m_mainWindow->m_hWnd)
        m_mainWindow->EnableWindow(TRUE);
    if (m_ownerDisabled && m_owner)
        ::EnableWindow(m_owner, TRUE);
    m_mainFrameDisabled = FALSE;
    m_ownerDisabled = FALSE;
    if (m_owner && ::GetActiveWindow() == m_hWnd)
        ::SetActiveWindow(m_owner);
    if (CWinApp* app = AfxGetApp())
        app->EnableModeless(TRUE);
}

void ImitateModalDialog::EndModal()
{
    End();
    m_modal = FALSE;
}

void ImitateModalDialog::EndModalDelayed()
{
    if (m_hWnd)
        KillTimer(kShowTimer);
    End();
}

void ImitateModalDialog::OnTimer(UINT_PTR id)
{
    BaseDialog::OnTimer(id);
    if (id != kShowTimer)
        return;
    // A window timer repeats until killed; killing it first makes each firing a single attempt.
    KillTimer(kShowTimer);
    const Mediator* mediator = Mediator::GetInstance();
    // With a prompt open, the timer is started again for a further m_showDelay and the dialog
    // stays hidden.
    if (m_waitWhilePrompting && mediator && mediator->GetOpenPromptCount() != 0) {
        SetTimer(kShowTimer, m_showDelay);
        return;
    }
    ShowOnTop();
}

void ImitateModalDialog::OnShowWindow(BOOL show, UINT status)
{
    // The delayed variant is never modal: a show it did not ask for through
    // its timer is not passed on.
    if (!show || m_modal)
        BaseDialog::OnShowWindow(show, status);
}

void ImitateModalDialog::OnSysCommand(UINT id, LPARAM lParam)
{
    // The system uses the low four bits of the command itself, so they are masked off before
    // comparing.
    if ((id & 0xFFF0) != SC_MINIMIZE) {
        BaseDialog::OnSysCommand(id, lParam);
        return;
    }
    CWnd* main = AfxGetMainWnd();
    if (main && main->m_hWnd && ::IsWindow(main->m_hWnd)) {
        if (!main->IsIconic())
            main->ShowWindow(SW_MINIMIZE);
        // The main window goes to the taskbar in the dialog's place, and the dialog is hidden with
        // it.
        ShowWindow(SW_HIDE);
    }
}
