#include "ui/mainwindow/DummyFrame.h"

#include "app/Mediator.h"
#include "app/TaskControl.h"
#include "resources/StringIds.h"
#include "ui/controllers/ModeManager.h"
#include "ui/dialogs/ProcessingDlg.h"

#include <cstdio>

IMPLEMENT_DYNAMIC(DummyFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(DummyFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_CLOSE()
    ON_WM_SYSCOMMAND()
    ON_MESSAGE(DummyFrame::kDialogMovedMessage, &DummyFrame::OnDialogMoved)
END_MESSAGE_MAP()

BOOL DummyFrame::PreCreateWindow(CREATESTRUCTW& cs)
{
    title_.LoadString(IDS_APP_TITLE);
    cs.lpszName = title_;
    cs.dwExStyle |= WS_EX_LAYERED;
    return CFrameWnd::PreCreateWindow(cs);
}

int DummyFrame::OnCreate(LPCREATESTRUCTW cs)
{
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    ::SetLayeredWindowAttributes(m_hWnd, 0, 0, LWA_ALPHA);
    return 0;
}

BOOL DummyFrame::OnCreateClient(LPCREATESTRUCTW cs, CCreateContext* context)
{
    wchar_t group[32] {};
    std::swprintf(group, 32, L"MektoAppID%d", static_cast<int>(::GetTickCount()));
    TaskbarButtonGroupingByProcess(group);
    return CFrameWnd::OnCreateClient(cs, context);
}

void DummyFrame::OnClose()
{
    // The task, its dialogs (owned by this window) and the mode manager all
    // use the frame until the mode ends, so it is never destroyed here.
    // While a dialog waits for an answer (this frame or the task window is
    // disabled behind it), that dialog is brought forward for the user to
    // answer. Otherwise the running task is asked to stop as its Cancel
    // button asks, which also closes a finished task's result page.
    const Mediator* mediator = Mediator::GetInstance();
    ModeManager* controller = mediator ? mediator->GetModeManager() : nullptr;
    ProcessingDlg* processing = controller ? controller->GetProcessingDialog() : nullptr;
    const HWND task = processing && ::IsWindow(processing->m_hWnd) ? processing->m_hWnd : nullptr;
    if (!IsWindowEnabled() || (task && !::IsWindowEnabled(task))) {
        const HWND waiting = ::GetLastActivePopup(task && !::IsWindowEnabled(task) ? task : m_hWnd);
        if (waiting && waiting != m_hWnd && ::IsWindowVisible(waiting))
            ::SetForegroundWindow(waiting);
        return;
    }
    if (task && ::IsWindowVisible(task))
        ::PostMessageW(task, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(task, IDCANCEL)));
}

void DummyFrame::OnSysCommand(UINT id, LPARAM lParam)
{
    if (IsIconic() && (id & 0xFFF0) == SC_RESTORE) {
        const Mediator* mediator = Mediator::GetInstance();
        ModeManager* controller = mediator ? mediator->GetModeManager() : nullptr;
        ProcessingDlg* processing = controller ? controller->GetProcessingDialog() : nullptr;
        if (processing && processing->m_hWnd && processing->IsModal()) {
            processing->ShowWindow(SW_SHOW);
            processing->SetActiveWindow();
        }
    }
    CFrameWnd::OnSysCommand(id, lParam);
}

LRESULT DummyFrame::OnDialogMoved(WPARAM wParam, LPARAM)
{
    auto* dialog = reinterpret_cast<CWnd*>(wParam);
    if (!dialog || !::IsWindow(dialog->m_hWnd))
        return 0;
    HMONITOR dialogMonitor = ::MonitorFromWindow(dialog->m_hWnd, MONITOR_DEFAULTTONEAREST);
    HMONITOR frameMonitor = ::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST);
    if (dialogMonitor == frameMonitor)
        return 0;
    MONITORINFO info {};
    info.cbSize = sizeof(info);
    if (!::GetMonitorInfoW(dialogMonitor, &info))
        return 0;
    WINDOWPLACEMENT placement {};
    placement.length = sizeof(placement);
    ::GetWindowPlacement(m_hWnd, &placement);
    placement.rcNormalPosition = info.rcWork;
    ::SetWindowPlacement(m_hWnd, &placement);
    return 0;
}
