/*
 * Lets the user pick the extraction destination in a dialog whose edit box and shell folder tree
 * are kept in step. Text typed in the box travels as a heap-allocated CString in a posted message
 * that selects the folder in the tree; a folder picked in the tree arrives by another message and
 * is written into the box. The flags m_navigating and followingTree_ stop one direction from
 * setting off the other. Layout works by differences from the last client size, so OnInitDialog
 * records the template's size before it restores the stored one, which OnDestroy saves.
 */
#include "kestrix/frontend/ExtractToDialog.h"

#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/DialogSupport.h"
#include "kestrix/frontend/FileUtilities.h"
#include "kestrix/frontend/KestrixSettings.h"
#include "kestrix/frontend/KestrixStringIds.h"
#include "kestrix/frontend/ServiceLibraries.h"
#include "kestrix/frontend/SystemFunctions.h"
#include "resources/kestrix/DialogIds.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace {

constexpr wchar_t kSizeSection[] = L"ExtractToDlg";

// Returns an empty string when the shell can't name the folder; the constructor then keeps the
// destination it was given.
std::wstring GetDocumentsFolder()
{
    wchar_t* path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)) && path)
        folder = path;
    ::CoTaskMemFree(path);
    return folder;
}

// Controls that move with the right edge, the bottom edge, or stretch.
struct Anchor {
    int id;
    bool moveX;   // keeps its distance to the right edge
    bool moveY;   // keeps its distance to the bottom edge
    bool growX;   // keeps both distances horizontally
    bool growY;   // keeps both distances vertically
};
// With the client area 50 wider and 30 taller, the tree grows by both amounts, OK moves by both,
// and the name box only gets 50 wider.
constexpr Anchor kAnchors[] = {
    {IDC_KX_NAME, false, false, true, false},
    {IDC_KX_FOLDER_TREE, false, false, true, true},
    {IDC_KX_CREATE_FOLDER, false, true, false, false},
    {IDC_KX_NEW_FOLDER, true, true, false, false},
    {IDC_KX_DELETE_ARCHIVE, false, true, false, false},
    {IDC_KX_OPEN_FOLDER, false, true, false, false},
    {IDOK, true, true, false, false},
    {IDCANCEL, true, true, false, false},
};

// Opens the folders above the item from the root down, so that a tree which
// knows only the items it has shown can find it.
void ExpandAncestors(INameSpaceTreeControl* tree, IShellItem* item)
{
    std::vector<IShellItem*> ancestors;
    IShellItem* current = item;
    current->AddRef();
    for (IShellItem* parent = nullptr; SUCCEEDED(current->GetParent(&parent)) && parent; current = parent) {
        // GetParent's own reference passes on to `current`; this extra one belongs to the vector
        // and is released after the item has been expanded.
        parent->AddRef();
        ancestors.push_back(parent);
        current->Release();
    }
    current->Release();
    // The list was filled from the item upwards, so it is walked backwards to open the root first.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        tree->SetItemState(*it, NSTCIS_EXPANDED, NSTCIS_EXPANDED);
        (*it)->Release();
    }
}

} // namespace

BEGIN_MESSAGE_MAP(CExtractToDlg2, CDialog)
    ON_EN_CHANGE(IDC_KX_NAME, &CExtractToDlg2::OnDestinationChanged)
    ON_BN_CLICKED(IDC_KX_NEW_FOLDER, &CExtractToDlg2::OnNewFolder)
    ON_MESSAGE(WM_KX_SELECT_PATH, &CExtractToDlg2::OnSelectPath)
    ON_MESSAGE(WM_KX_TREE_SELECTION, &CExtractToDlg2::OnTreeSelection)
    ON_WM_GETMINMAXINFO()
    ON_WM_SIZE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CExtractToDlg2::CExtractToDlg2(const ExtractJobOptions& options, CWnd* parent)
    : CDialog(IDD_KX_EXTRACT_TO, parent), m_options(options)
{
    // A window class must be registered before a control of it can be created, and the constructor
    // runs before the dialog window exists.
    CMektoShellTreeCtrl2::RegisterWindowClass();
    if (m_options.protection)
        m_options.createFolder = 1;
    // A destination inside a temporary or internet cache folder is replaced by the documents
    // folder before the user sees it.
    if (IsTempOrInternetCachePath(m_options.destination)) {
        const std::wstring documents = GetDocumentsFolder();
        if (!documents.empty())
            m_options.destination = documents;
    }
    m_destination = m_options.destination.c_str();
}

ExtractJobOptions CExtractToDlg2::GetOptions() const
{
    // m_options.destination still holds the constructor's value; the path edited since then is in
    // m_destination, so it is put into the copy.
    ExtractJobOptions options = m_options;
    options.destination = static_cast<const wchar_t*>(m_destination);
    return options;
}

// The check boxes write straight into m_options, while the path goes through m_destination. Any
// UpdateData call moves all of them together.
void CExtractToDlg2::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_KX_NAME, m_destination);
    DDX_Check(dx, IDC_KX_CREATE_FOLDER, m_options.createFolder);
    DDX_Check(dx, IDC_KX_DELETE_ARCHIVE, m_options.deleteArchive);
    DDX_Check(dx, IDC_KX_OPEN_FOLDER, m_options.openFolder);
    DDX_Control(dx, IDC_KX_FOLDER_TREE, m_tree);
}

BOOL CExtractToDlg2::OnInitDialog()
{
    // The base class runs the first data exchange, which attaches m_tree to its control, so the
    // tree can be initialised only afterwards.
    CDialog::OnInitDialog();
    ApplyDialogFontExceptLinks(m_hWnd);
    m_tree.Initialize();

    // The template's size is the smallest the dialog may have.
    GetWindowRect(&m_initialRect);
    CRect client;
    GetClientRect(&client);
    // Must come before SetWindowPos below: the resulting OnSize moves the controls by the
    // difference from this size. Until laidOut_ is set, OnSize leaves the layout alone, because
    // there is no size to compare with.
    clientSize_ = {client.Width(), client.Height()};
    laidOut_ = true;

    const int minimumWidth = m_initialRect.Width();
    const int minimumHeight = m_initialRect.Height();
    // These are whole-window sizes, as OnDestroy stores them, not client sizes. Without a stored
    // value the template's size is used, and a smaller stored value is raised to it.
    int width = static_cast<int>(GetProfileNumber(kSizeSection, L"Width", static_cast<DWORD>(minimumWidth)));
    int height = static_cast<int>(GetProfileNumber(kSizeSection, L"Height", static_cast<DWORD>(minimumHeight)));
    if (width < minimumWidth)
        width = minimumWidth;
    if (height < minimumHeight)
        height = minimumHeight;
    MONITORINFO monitor {};
    monitor.cbSize = sizeof(monitor);
    if (::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const CRect work(monitor.rcWork);
        // A stored size that doesn't fit the monitor's work area in both directions is ignored,
        // and the dialog keeps the template's size. For a template 400 wide at left 300 and a
        // stored width of 600, left becomes 300 + (400 - 600) / 2 = 200, before the clamp to the
        // work area.
        if (width < work.Width() && height < work.Height()) {
            // Centred on the template's place, kept inside the work area.
            const int left = std::max<int>(work.left, std::min<int>(m_initialRect.left + (minimumWidth - width) / 2,
                                                                    work.right - width));
            const int top = std::max<int>(work.top, std::min<int>(m_initialRect.top + (minimumHeight - height) / 2,
                                                                  work.bottom - height));
            SetWindowPos(nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }

    m_hSmallIcon = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_KX_PROGRAM_SMALL),
                                                   IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                   ::GetSystemMetrics(SM_CYSMICON), 0));
    // The resource module may lack the icon, so the executable is tried next.
    if (!m_hSmallIcon)
        m_hSmallIcon = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr),
                                                       MAKEINTRESOURCEW(IDI_KX_PROGRAM_SMALL), IMAGE_ICON,
                                                       ::GetSystemMetrics(SM_CXSMICON),
                                                       ::GetSystemMetrics(SM_CYSMICON), 0));
    if (m_hSmallIcon)
        SetIcon(m_hSmallIcon, FALSE);

    // The constructor has already turned createFolder on for this case; disabling the box keeps
    // the user from turning it off.
    if (m_options.protection) {
        SetWindowText(LoadKestrixString(IDS_KX_EXTRACT_TO_SAFE_FOLDER).c_str());
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_KX_CREATE_FOLDER), FALSE);
    }

    // Posted, so the tree moves to the starting folder only after initialisation has returned to
    // the message loop.
    PostSelectPath(m_destination);
    return TRUE;
}

void CExtractToDlg2::PostSelectPath(const CString& path)
{
    // The message owns the copy: OnSelectPath frees it, or this method does when posting fails and
    // no handler will ever see it.
    auto* copy = new CString(path);
    if (!PostMessage(WM_KX_SELECT_PATH, 0, reinterpret_cast<LPARAM>(copy)))
        delete copy;
}

void CExtractToDlg2::OnDestinationChanged()
{
    // Set while OnTreeSelection writes the box, whose change notification arrives inside that
    // UpdateData call.
    if (followingTree_)
        return;
    CString text;
    GetDlgItemText(IDC_KX_NAME, text);
    PostSelectPath(text);
}

LRESULT CExtractToDlg2::OnSelectPath(WPARAM, LPARAM lParam)
{
    std::unique_ptr<CString> path(reinterpret_cast<CString*>(lParam));
    bool moved = false;
    INameSpaceTreeControl2* tree = m_tree.GetTreeControl();
    IShellItem* item = nullptr;
    // An empty path, or one the shell can't resolve, such as a half-typed folder name, leaves the
    // tree where it is.
    if (path && tree && !path->IsEmpty()
        && SUCCEEDED(::SHCreateItemFromParsingName(*path, nullptr, IID_PPV_ARGS(&item)))) {
        ExpandAncestors(tree, item);
        moved = SUCCEEDED(tree->SetItemState(item, NSTCIS_SELECTED | NSTCIS_EXPANDED,
                                             NSTCIS_SELECTED | NSTCIS_EXPANDED))
                && SUCCEEDED(tree->EnsureItemVisible(item));
        item->Release();
    }
    // Tells the next OnTreeSelection that the box caused the move, so that it doesn't overwrite
    // what the user is typing. It is set only if the tree really moved; otherwise the user's next
    // click would be taken for that echo.
    m_navigating = moved;
    return 0;
}

LRESULT CExtractToDlg2::OnTreeSelection(WPARAM, LPARAM lParam)
{
    // Takes ownership of the string sent with the message; a null pointer counts as no selection.
    std::unique_ptr<CString> path(reinterpret_cast<CString*>(lParam));
    const CString selected = path ? *path : CString();
    // The button follows the selection whoever caused it: disabled without a folder, and with the
    // elevation shield when writing there needs elevation.
    const HWND ok = ::GetDlgItem(m_hWnd, IDOK);
    ::EnableWindow(ok, !selected.IsEmpty());
    ::SendMessageW(ok, BCM_SETSHIELD, 0, !selected.IsEmpty() && NeedsElevationToWrite(selected) ? TRUE : FALSE);
    if (!m_navigating) {
        // Reads the controls first, so that the UpdateData(FALSE) below doesn't put old check box
        // states back over the user's clicks.
        UpdateData(TRUE);
        if (_wcsicmp(selected, m_destination) != 0) {
            m_destination = selected;
            // The box follows the tree without sending the tree back to the
            // same folder: that echo would leave the navigating flag set and
            // swallow the next click in the tree.
            followingTree_ = true;
            UpdateData(FALSE);
            followingTree_ = false;
        }
    }
    // The flag covers a single selection message; the next one counts as the user's own choice
    // again.
    m_navigating = false;
    return 0;
}

void CExtractToDlg2::OnNewFolder()
{
    CVySTSLibrary::GetInstance().ExecuteAction(L"Qvt80_066");
    const HRESULT result = m_tree.CreateNewFolder();
    if (FAILED(result)) {
        std::wstring text;
        FormatErrorText(result, text, TRUE);
        MessageBox(text.c_str(), LoadKestrixString(IDS_KX_APP_TITLE).c_str(), MB_OK | MB_ICONWARNING);
    }
}

void CExtractToDlg2::OnGetMinMaxInfo(MINMAXINFO* info)
{
    // Windows asks for the limits while the window is still being created, before OnInitDialog has
    // measured it; the rectangle is empty then and the system's defaults stay.
    if (!m_initialRect.IsRectEmpty()) {
        info->ptMinTrackSize.x = m_initialRect.Width();
        info->ptMinTrackSize.y = m_initialRect.Height();
    }
    CDialog::OnGetMinMaxInfo(info);
}

void CExtractToDlg2::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    // Minimising reports a client size of zero, which would push the controls together.
    if (type != SIZE_MINIMIZED && laidOut_)
        LayOut(cx, cy);
}

void CExtractToDlg2::LayOut(int cx, int cy)
{
    // Offsets are added to the controls' present positions, so they count from the last layout,
    // not from the template. Growing from 400 to 500 and then to 520 moves an anchored control by
    // 100 and then by 20.
    const int dx = cx - clientSize_.cx;
    const int dy = cy - clientSize_.cy;
    if (dx == 0 && dy == 0)
        return;
    HDWP positions = ::BeginDeferWindowPos(static_cast<int>(std::size(kAnchors)));
    for (const Anchor& anchor : kAnchors) {
        const HWND control = ::GetDlgItem(m_hWnd, anchor.id);
        if (!control || !positions)
            continue;
        RECT rect {};
        ::GetWindowRect(control, &rect);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        const int left = rect.left + (anchor.moveX ? dx : 0);
        const int top = rect.top + (anchor.moveY ? dy : 0);
        const int width = rect.right - rect.left + (anchor.growX ? dx : 0);
        const int height = rect.bottom - rect.top + (anchor.growY ? dy : 0);
        // The call may return a different handle, so it has to be kept. On failure it returns
        // null, which makes the loop skip the remaining controls and EndDeferWindowPos.
        positions = ::DeferWindowPos(positions, control, nullptr, left, top, width, height,
                                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The group box of the other settings follows the bottom edge and stretches.
    if (positions)
        ::EndDeferWindowPos(positions);
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[16] {};
        ::GetClassNameW(child, className, 16);
        // Static items share the ID -1, which may read back as 0xFFFF, so GetDlgItem can't pick
        // out the group box and the children are searched instead.
        if (::GetDlgCtrlID(child) == -1 || ::GetDlgCtrlID(child) == 0xFFFF) {
            // The class name is checked as well, since the low style bits mean something else in
            // other window classes.
            if ((::GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX && !_wcsicmp(className, L"Button")) {
                RECT rect {};
                ::GetWindowRect(child, &rect);
                ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
                ::SetWindowPos(child, nullptr, rect.left, rect.top + dy, rect.right - rect.left + dx,
                               rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
    }
    // The next call measures from here; without this the same offset would be applied again.
    clientSize_ = {cx, cy};
    Invalidate();
}

void CExtractToDlg2::OnDestroy()
{
    // The size has to be read here, while the window still exists.
    CRect window;
    GetWindowRect(&window);
    SetProfileNumber(kSizeSection, L"Width", static_cast<DWORD>(window.Width()));
    SetProfileNumber(kSizeSection, L"Height", static_cast<DWORD>(window.Height()));
    // LoadImage was called without LR_SHARED, so the dialog owns the icon and must destroy it.
    if (m_hSmallIcon) {
        ::DestroyIcon(m_hSmallIcon);
        m_hSmallIcon = nullptr;
    }
    CDialog::OnDestroy();
}
