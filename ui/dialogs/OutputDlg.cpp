/*
 * Shows the entries of a log in a virtual list, with a provider object standing between the log
 * and the list control. InitControls builds the provider on the log's collection, registers it as
 * a listener and hands it to the list; OnDestroy undoes these steps in reverse order. Once the
 * base has initialised the dialog, the window is widened to suit its longest row. The size is
 * stored in the registry as a whole placement record, of which only the normal rectangle is used
 * again.
 */
#include "ui/dialogs/OutputDlg.h"

#include "app/Mediator.h"
#include "commands/LogManager.h"
#include "platform/UniqueHandle.h"
#include "resources/DialogIds.h"
#include "ui/controllers/LogItemProviders.h"

#include <commctrl.h>

#include <algorithm>

namespace {

constexpr UINT kProgramIconId = 10;
constexpr UINT kSuccessIconId = 138;
constexpr UINT kProblemIconId = 139;

} // namespace

BEGIN_MESSAGE_MAP(OutputDlg, BaseDialog)
    ON_WM_DESTROY()
    ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

OutputDlg::OutputDlg(CWnd* owner) : BaseDialog(IDD_OUTPUT, owner) {}

// Defaulted here and not in the header, where LogItemProvider is only declared: the unique_ptr
// needs the full type to delete it.
OutputDlg::~OutputDlg() = default;

INT_PTR OutputDlg::DoModal()
{
    // The parent has to be replaced before the base creates the window. With a missing or hidden
    // main window, the owner given to the constructor stays.
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd && ::IsWindowVisible(main->m_hWnd))
        m_pParentWnd = main;
    return BaseDialog::DoModal();
}

void OutputDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_OUT_LIST, m_list);
}

void OutputDlg::InitControls()
{
    const HINSTANCE module = AfxGetResourceHandle();
    if (HICON icon = ::LoadIconW(module, MAKEINTRESOURCEW(kProgramIconId)))
        SetIcon(icon, TRUE);

    Mediator* mediator = Mediator::GetInstance();
    // Without a mediator or a log there is no provider and the list gets none; OnDestroy checks
    // both pointers for this case.
    m_listenedLog = mediator ? mediator->GetLogManager() : nullptr;
    if (m_listenedLog) {
        m_provider = std::make_unique<LogItemProvider>(m_listenedLog->GetCollection());
        m_listenedLog->AddListener(m_provider.get());
        m_list.SetProvider(m_provider.get());
    }

    const int width = ::GetSystemMetrics(SM_CXSMICON);
    const int height = ::GetSystemMetrics(SM_CYSMICON);
    m_images.DeleteImageList();
    if (m_images.Create(width, height, ILC_COLOR32 | ILC_MASK, 2, 0)) {
        // In the order of the provider's icon indexes: success, then problem.
        for (const UINT id : {kSuccessIconId, kProblemIconId}) {
            HICON icon = static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, width, height, 0));
            ImageList_AddIcon(m_images.GetSafeHandle(), icon);
            // The image list keeps its own copy, and an icon loaded without LR_SHARED belongs to
            // the caller, so the handle is released here.
            if (icon)
                ::DestroyIcon(icon);
        }
        m_list.SetImageList(&m_images, LVSIL_SMALL);
    }
}

BOOL OutputDlg::OnInitDialog()
{
    BaseDialog::OnInitDialog();
    // Follows the base call because it measures the list and the window as they stand after
    // initialisation.
    FitWidthToRows();
    GotoDlgCtrl(GetDlgItem(IDOK));
    // The focus is set here: the dialog manager must not move it to the list.
    return FALSE;
}

void OutputDlg::FitWidthToRows()
{
    if (!m_list.m_hWnd)
        return;
    const int widest = m_list.WidestRowWidth();
    CRect client;
    m_list.GetClientRect(&client);
    // Room for a vertical scroll bar too, which many rows bring.
    const int missing = widest + ::GetSystemMetrics(SM_CXVSCROLL) - client.Width();
    // Nothing measured, or rows that already fit, leave the window as it is.
    if (widest == 0 || missing <= 0)
        return;
    CRect window;
    GetWindowRect(&window);
    MONITORINFO monitor {};
    monitor.cbSize = sizeof(monitor);
    if (!::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const CRect work(monitor.rcWork);
    // Half of the added width goes to each side. A window 700 wide at left 100 with 120 missing,
    // on a work area from 0 to 1920, becomes 820 wide at left 40.
    const int width = std::min(window.Width() + missing, work.Width());
    int left = window.left - (width - window.Width()) / 2;
    // The width is at most that of the work area, so both limits can hold at once. A left edge of
    // -40 on that same area would be moved to 0.
    left = std::max(static_cast<int>(work.left), std::min(left, static_cast<int>(work.right) - width));
    ::SetWindowPos(m_hWnd, nullptr, left, window.top, width, window.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void OutputDlg::SetupAnchors()
{
    // The list is tied to all four edges and takes up any growth, while the buttons only follow
    // the bottom edge.
    AddAnchor(IDC_OUT_LIST, LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepTop | LayoutAnchor::kKeepRight |
                                LayoutAnchor::kKeepBottom);
    AddAnchor(IDC_OUT_PREVIOUS, LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepBottom);
    AddAnchor(IDC_OUT_NEXT, LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepBottom);
    AddAnchor(IDOK, LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom);
}

void OutputDlg::OnDiscard(BOOL* keepOpen)
{
    // The Close box (and Escape) answer like OK: the list only reports.
    *keepOpen = TRUE;
    // EndDialog supplies the result itself, which is why keepOpen is set to TRUE although the
    // dialog does close.
    EndDialog(IDOK);
}

void OutputDlg::RestoreWindowSize()
{
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kPlacementKey, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return;
    const Base::UniqueRegKey key(opened);
    WINDOWPLACEMENT placement {};
    DWORD type = 0;
    // Goes in as the buffer's capacity and comes back as the stored length. A longer record makes
    // the query fail, and a shorter one is caught by the size comparison.
    DWORD size = sizeof(placement);
    // A record of another length is not a placement: the template's size stays.
    if (::RegQueryValueExW(key.get(), kPlacementValue, nullptr, &type, reinterpret_cast<BYTE*>(&placement), &size)
            != ERROR_SUCCESS
        || size != sizeof(placement))
        return;
    // This is the restored rectangle, even if the record was saved from a maximised window. An
    // empty or inverted one is ignored.
    const RECT& normal = placement.rcNormalPosition;
    if (normal.right <= normal.left || normal.bottom <= normal.top)
        return;
    // Only the size: the window stays where the template and owner put it.
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, normal.right - normal.left, normal.bottom - normal.top,
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

void OutputDlg::SaveWindowSize()
{
    WINDOWPLACEMENT placement {};
    // GetWindowPlacement needs the length filled in beforehand.
    placement.length = sizeof(placement);
    if (!::GetWindowPlacement(m_hWnd, &placement))
        return;
    // The flag is cleared and then set again only if the window is maximised now.
    // RestoreWindowSize does not read the flags.
    placement.flags &= ~static_cast<UINT>(WPF_RESTORETOMAXIMIZED);
    if (::IsZoomed(m_hWnd))
        placement.flags |= WPF_SETMINPOSITION | WPF_RESTORETOMAXIMIZED;
    HKEY created = nullptr;
    // Opens the key if it exists and creates it otherwise, so the first save needs no preparation.
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kPlacementKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &created, nullptr)
        != ERROR_SUCCESS)
        return;
    const Base::UniqueRegKey key(created);
    ::RegSetValueExW(key.get(), kPlacementValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&placement),
        sizeof(placement));
}

void OutputDlg::OnDestroy()
{
    BaseDialog::OnDestroy();
    // The list lets go of the provider first, then the log, and only then is it freed; otherwise
    // one of them would hold a dangling pointer. Child windows still exist during WM_DESTROY, so
    // the list can still be reached.
    m_list.SetProvider(nullptr);
    if (m_listenedLog && m_provider)
        m_listenedLog->RemoveListener(m_provider.get());
    m_listenedLog = nullptr;
    m_provider.reset();
}

void OutputDlg::OnGetMinMaxInfo(MINMAXINFO* info)
{
    BaseDialog::OnGetMinMaxInfo(info);
    if (info->ptMinTrackSize.x < 350)
        info->ptMinTrackSize.x = 400;
    if (info->ptMinTrackSize.y < 300)
        info->ptMinTrackSize.y = 180;
    info->ptMinTrackSize.x = ScaleXForDpi(info->ptMinTrackSize.x);
    info->ptMinTrackSize.y = ScaleYForDpi(info->ptMinTrackSize.y);
}
