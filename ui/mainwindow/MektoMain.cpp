#include "ui/mainwindow/MektoMain.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "ui/controllers/GuiManager.h"

#include <algorithm>

namespace {

EnvironmentManager* Settings()
{
    const Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetEnvironmentManager() : nullptr;
}

// The stored placement when the value holds a whole record.
bool ReadPlacement(WINDOWPLACEMENT& placement)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, MektoMain::kPlacementKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    WINDOWPLACEMENT stored {};
    DWORD type = 0;
    DWORD size = sizeof(stored);
    const bool read = ::RegQueryValueExW(key, L"Placement", nullptr, &type, reinterpret_cast<BYTE*>(&stored),
                                         &size) == ERROR_SUCCESS &&
        type == REG_BINARY && size == sizeof(stored) && stored.length == sizeof(stored);
    ::RegCloseKey(key);
    if (read)
        placement = stored;
    return read;
}

} // namespace

BOOL MektoMain::OnCreateClient(LPCREATESTRUCTW, CCreateContext*)
{
    if (!leftSection_.Create(this) || !rightSection_.Create(this) || !bottomSection_.Create(this))
        return FALSE;
    leftSection_.SelectTab(0);
    if (const EnvironmentManager* settings = Settings()) {
        showLeft_ = settings->GetBool(Option::ShowLeftSection) != 0;
        showBottom_ = settings->GetBool(Option::ShowArchiveComment) != 0;
    }
    leftSection_.ShowWindow(showLeft_ ? SW_SHOW : SW_HIDE);
    rightSection_.ShowWindow(SW_SHOW);
    bottomSection_.ShowWindow(showBottom_ ? SW_SHOW : SW_HIDE);
    return TRUE;
}

void MektoMain::PostNcDestroy()
{
    if (created_)
        CFrameWnd::PostNcDestroy();
}

void MektoMain::LayoutSections()
{
    if (!m_hWnd || !rightSection_.m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    const int bottomHeight = showBottom_ ? std::min(client.Height() / 4, ::MulDiv(100, client.Height(), 630)) : 0;
    const int leftWidth = showLeft_ ? client.Width() / 4 : 0;
    const int top = client.Height() - bottomHeight;
    if (leftSection_.m_hWnd)
        leftSection_.MoveWindow(0, 0, leftWidth, top);
    rightSection_.MoveWindow(leftWidth, 0, client.Width() - leftWidth, top);
    if (bottomSection_.m_hWnd)
        bottomSection_.MoveWindow(0, top, client.Width(), bottomHeight);
}

void MektoMain::RestoreWindowPlacement()
{
    if (!ReadPlacement(placement_)) {
        RECT work {};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        const int width = 800;
        const int height = 630;
        const int left = work.left + ((work.right - work.left) - width) / 2;
        const int top = work.top + ((work.bottom - work.top) - height) / 2;
        placement_ = {};
        placement_.length = sizeof(placement_);
        placement_.showCmd = SW_SHOWNORMAL;
        placement_.rcNormalPosition = {left, top, left + width, top + height};
    }
    if (placement_.showCmd == SW_SHOWMINIMIZED || placement_.showCmd == SW_MINIMIZE)
        placement_.showCmd = SW_SHOWNORMAL;
    ::SetWindowPlacement(m_hWnd, &placement_);
    LayoutSections();
}

void MektoMain::BringToForeground()
{
    const DWORD foregroundThread = ::GetWindowThreadProcessId(::GetForegroundWindow(), nullptr);
    const DWORD ownThread = ::GetCurrentThreadId();
    const bool attached = foregroundThread && foregroundThread != ownThread &&
        ::AttachThreadInput(ownThread, foregroundThread, TRUE);
    ::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::SetForegroundWindow(m_hWnd);
    if (attached)
        ::AttachThreadInput(ownThread, foregroundThread, FALSE);
}

void MektoMain::ApplyViewOptions()
{
    if (const EnvironmentManager* settings = Settings()) {
        showLeft_ = settings->GetBool(Option::ShowLeftSection) != 0;
        showBottom_ = settings->GetBool(Option::ShowArchiveComment) != 0;
        if (rightSection_.GetList().m_hWnd) {
            const DWORD fullRow = settings->GetBool(Option::UseFullRowSelect) ? LVS_EX_FULLROWSELECT : 0;
            rightSection_.GetList().SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, fullRow);
        }
    }
    if (leftSection_.m_hWnd)
        leftSection_.ShowWindow(showLeft_ ? SW_SHOW : SW_HIDE);
    if (bottomSection_.m_hWnd)
        bottomSection_.ShowWindow(showBottom_ ? SW_SHOW : SW_HIDE);
    LayoutSections();
}

void MektoMain::ShowSection(BOOL left)
{
    if (EnvironmentManager* settings = Settings())
        settings->SetBool(left ? Option::ShowLeftSection : Option::ShowArchiveComment, 1);
    (left ? showLeft_ : showBottom_) = true;
    CWnd& section = left ? static_cast<CWnd&>(leftSection_) : static_cast<CWnd&>(bottomSection_);
    if (section.m_hWnd)
        section.ShowWindow(SW_SHOW);
    LayoutSections();
}

LRESULT MektoMain::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    GUI::Manager* controller = GUI::GetController();
    switch (message) {
    case WM_SETCURSOR:
        if (busy_)
            return TRUE;
        break;
    case GUI::Manager::kArchiveOpenedMessage:
        OnArchiveOpened();
        return 0;
    case GUI::Manager::kOpenArgumentMessage:
        if (controller) {
            const Mediator* mediator = Mediator::GetInstance();
            const std::wstring path = mediator ? mediator->GetArgumentPath() : std::wstring();
            if (!path.empty())
                controller->OpenArchive(path, nullptr);
        }
        return 0;
    case GUI::Manager::kCompressPathsMessage:
        return 0;
    case GUI::Manager::kPluginsReadyMessage:
        if (controller)
            controller->WakeRunWait();
        return 0;
    case WM_DESTROY:
        if (controller && controller->GetMainFrame() == this)
            controller->OnFrameDestroyed();
        break;
    default:
        break;
    }
    const LRESULT result = CFrameWnd::WindowProc(message, wParam, lParam);
    if (message == WM_SIZE)
        LayoutSections();
    return result;
}
