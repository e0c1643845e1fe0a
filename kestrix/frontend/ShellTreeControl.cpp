/*
 * Hosts the shell's namespace tree in an MFC window and turns its COM notifications into posted
 * messages. Initialize creates the tree, subscribes the callback and shows the desktop through the
 * callback's filter. A selected path goes from the callback to the control and on to the parent as
 * a heap string. A new folder is reported to the callback by the file operation, held until the
 * tree adds an item, and then opened for renaming. Whoever receives a posted record owns it and
 * has to free it.
 */
#include "kestrix/frontend/ShellTreeControl.h"

#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/KestrixStringIds.h"

#include <commctrl.h>
#include <shlobj.h>

namespace {

// {AE054212-3535-4430-83ED-D501AA6680E6}
constexpr CLSID kNamespaceTreeControl = {0xAE054212, 0x3535, 0x4430, {0x83, 0xED, 0xD5, 0x01, 0xAA, 0x66, 0x80, 0xE6}};

// Posts a heap record to a window; the record is freed when the post fails.
template <class T>
void PostOwned(HWND window, UINT message, std::unique_ptr<T> record)
{
    // Ownership moves to the receiving handler only after a successful post; a null window counts
    // as a failed one.
    if (window && ::PostMessageW(window, message, 0, reinterpret_cast<LPARAM>(record.get())))
        record.release();
}

} // namespace

// Gives back the references PostNewItem took.
_NEW_ITEM_POST_INFO::~_NEW_ITEM_POST_INFO()
{
    if (destinationFolder)
        destinationFolder->Release();
    if (newItem)
        newItem->Release();
}

// ---------------------------------------------------------------- callback

HRESULT CMektoShellTreeControlCallback::OnSelectionChanged(IShellItemArray* selection)
{
    IShellItem* first = nullptr;
    if (!selection || FAILED(selection->GetItemAt(0, &first)) || !first)
        return S_OK;
    // An item without a file system path is still reported, with an empty string, so the receiver
    // learns that the selection left the previous folder.
    auto path = std::make_unique<CString>();
    wchar_t* name = nullptr;
    if (SUCCEEDED(first->GetDisplayName(SIGDN_FILESYSPATH, &name)) && name) {
        *path = name;
        ::CoTaskMemFree(name);
    }
    first->Release();
    PostOwned(control_ ? control_->GetSafeHwnd() : nullptr, WM_KX_TREE_SELECTION, std::move(path));
    return S_OK;
}

HRESULT CMektoShellTreeControlCallback::OnItemAdded(IShellItem*, BOOL)
{
    // Items that appear for other reasons, such as expanding a folder, usually find no pending
    // record and post nothing.
    if (pending_)
        PostOwned(control_ ? control_->GetSafeHwnd() : nullptr, WM_KX_TREE_RENAME_NEW_ITEM, std::move(pending_));
    pending_.reset();
    return S_OK;
}

HRESULT CMektoShellTreeControlCallback::OnBeforeContextMenu(IShellItem*, REFIID, void** object)
{
    // A COM caller expects a null output pointer when the call fails.
    if (object)
        *object = nullptr;
    return E_NOTIMPL;
}

HRESULT CMektoShellTreeControlCallback::OnAfterContextMenu(IShellItem*, IContextMenu*, REFIID, void** object)
{
    if (object)
        *object = nullptr;
    return E_NOTIMPL;
}

HRESULT CMektoShellTreeControlCallback::PostNewItem(DWORD flags, IShellItem* destination, LPCWSTR newName,
                                                    LPCWSTR templateName, DWORD attributes, HRESULT result,
                                                    IShellItem* newItem)
{
    // Nothing is posted yet, because the tree may not show the item at this moment; OnItemAdded
    // sends the record. A newer record replaces one still waiting.
    auto record = std::make_unique<_NEW_ITEM_POST_INFO>();
    record->flags = flags;
    record->destinationFolder = destination;
    // The arguments are only lent for the duration of the call, while the record lives until its
    // message is handled, hence its own references.
    if (destination)
        destination->AddRef();
    record->newName = newName ? newName : L"";
    record->templateName = templateName ? templateName : L"";
    record->fileAttributes = attributes;
    record->result = result;
    record->newItem = newItem;
    if (newItem)
        newItem->AddRef();
    pending_ = std::move(record);
    return S_OK;
}

HRESULT CMektoShellTreeControlCallback::IncludeItem(IShellItem* item)
{
    // S_OK shows the item and S_FALSE hides it. Shown are items that are, or lead to, file system
    // folders; if the attributes cannot be read, the item is shown rather than lost.
    SFGAOF attributes = 0;
    if (!item || FAILED(item->GetAttributes(SFGAO_FILESYSANCESTOR, &attributes)))
        return S_OK;
    return (attributes & SFGAO_FILESYSANCESTOR) ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------- control

BEGIN_MESSAGE_MAP(CMektoShellTreeCtrl2, CWnd)
    ON_WM_DESTROY()
    ON_WM_SETFOCUS()
    ON_WM_SIZE()
    ON_MESSAGE(WM_KX_TREE_SELECTION, &CMektoShellTreeCtrl2::OnSelectionMessage)
    ON_MESSAGE(WM_KX_TREE_RENAME_NEW_ITEM, &CMektoShellTreeCtrl2::OnRenameNewItem)
END_MESSAGE_MAP()

CMektoShellTreeCtrl2::~CMektoShellTreeCtrl2()
{
    if (sink_)
        sink_->Release();
    if (callback_)
        callback_->Release();
    // Normally OnDestroy has already released the tree and left null here; this covers a control
    // whose window was never destroyed through it.
    if (tree_)
        tree_->Release();
}

BOOL CMektoShellTreeCtrl2::RegisterWindowClass()
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW existing {};
    existing.cbSize = sizeof(existing);
    // A repeated call succeeds without registering again. Should another thread register between
    // this test and the registration below, the error for an existing class also counts as
    // success.
    if (::GetClassInfoExW(instance, kShellTreeClassName, &existing))
        return TRUE;
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kShellTreeClassName;
    return ::RegisterClassExW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HRESULT CMektoShellTreeCtrl2::Initialize()
{
    // COM has to be initialised on the calling thread.
    HRESULT result = ::CoCreateInstance(kNamespaceTreeControl, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&tree_));
    if (FAILED(result))
        return result;
    RECT client {};
    ::GetClientRect(m_hWnd, &client);
    // Kept apart from `result`: the root is added only if this succeeded, while the steps after it
    // run either way.
    const HRESULT initialized = tree_->Initialize(
        m_hWnd, &client, NSTCS_HASEXPANDOS | NSTCS_SINGLECLICKEXPAND | NSTCS_SHOWSELECTIONALWAYS | NSTCS_BORDER);
    result = initialized;

    callback_ = new CMektoShellTreeControlCallback(this);
    callback_->AddRef();
    // This is the interface CreateNewFolder passes to the file operation, so that PostNewItem is
    // called.
    callback_->QueryInterface(IID_PPV_ARGS(&sink_));

    if (SUCCEEDED(initialized)) {
        IShellItem* desktop = nullptr;
        result = ::SHGetKnownFolderItem(FOLDERID_Desktop, KF_FLAG_DEFAULT, nullptr, IID_PPV_ARGS(&desktop));
        if (SUCCEEDED(result)) {
            IShellItemFilter* filter = nullptr;
            callback_->QueryInterface(IID_PPV_ARGS(&filter));
            // SHCONTF_FOLDERS keeps files out, and the filter thins out the folders. The tree
            // holds its own references, so both local ones are released here.
            result = tree_->AppendRoot(desktop, SHCONTF_FOLDERS, NSTCRS_EXPANDED, filter);
            if (filter)
                filter->Release();
            desktop->Release();
        }
    }

    // `host_` is the tree's outer window, used for size and focus; `treeView_` is the common
    // control inside it, needed for label editing. If it is not found, a new folder is still made
    // but not opened for renaming.
    IOleWindow* window = nullptr;
    if (SUCCEEDED(tree_->QueryInterface(IID_PPV_ARGS(&window)))) {
        if (FAILED(window->GetWindow(&host_)))
            host_ = nullptr;
        window->Release();
    }
    if (host_)
        treeView_ = ::FindWindowExW(host_, nullptr, WC_TREEVIEWW, nullptr);

    DWORD cookie = 0;
    INameSpaceTreeControlEvents* events = nullptr;
    callback_->QueryInterface(IID_PPV_ARGS(&events));
    const HRESULT advised = tree_->TreeAdvise(events, &cookie);
    if (events)
        events->Release();
    // The cookie is stored only for a real subscription, since OnDestroy takes -1 as having none.
    // An earlier error is kept in preference to this one.
    if (SUCCEEDED(advised))
        cookie_ = cookie;
    else if (SUCCEEDED(result))
        result = advised;
    return result;
}

HRESULT CMektoShellTreeCtrl2::CreateNewFolder()
{
    if (!tree_)
        return E_UNEXPECTED;
    IShellItemArray* selection = nullptr;
    HRESULT result = tree_->GetSelectedItems(&selection);
    if (FAILED(result))
        return result;
    IShellItem* folder = nullptr;
    // The first selected item is the parent of the new folder; without a selection the call fails
    // and nothing is created.
    result = selection ? selection->GetItemAt(0, &folder) : E_FAIL;
    if (selection)
        selection->Release();
    if (FAILED(result))
        return result;

    IFileOperation* operation = nullptr;
    result = ::CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                IID_PPV_ARGS(&operation));
    if (SUCCEEDED(result)) {
        const std::wstring name = LoadKestrixString(IDS_KX_NEW_FOLDER);
        // NewItem only queues the work. PerformOperations carries it out and calls the sink.
        result = operation->NewItem(folder, FILE_ATTRIBUTE_DIRECTORY, name.c_str(), nullptr, sink_);
        if (SUCCEEDED(result))
            result = operation->PerformOperations();
        operation->Release();
    }
    folder->Release();
    return result;
}

void CMektoShellTreeCtrl2::OnDestroy()
{
    // Unsubscribing has to precede the release, because it needs the tree and stops events to a
    // control that is going away.
    if (tree_) {
        if (cookie_ != static_cast<DWORD>(-1))
            tree_->TreeUnadvise(cookie_);
        cookie_ = static_cast<DWORD>(-1);
        tree_->Release();
        tree_ = nullptr;
    }
    // With both handles null, the size, focus and rename handlers do nothing from here on.
    host_ = treeView_ = nullptr;
    CWnd::OnDestroy();
}

void CMektoShellTreeCtrl2::OnSetFocus(CWnd*)
{
    if (host_)
        ::SetFocus(host_);
}

void CMektoShellTreeCtrl2::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // The zeros are ignored because of SWP_NOMOVE; only the size follows the client area.
    if (host_)
        ::SetWindowPos(host_, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CMektoShellTreeCtrl2::OnSelectionMessage(WPARAM wParam, LPARAM lParam)
{
    const HWND parent = ::GetParent(m_hWnd);
    // A successful post passes the string on to the parent, which must delete it; otherwise it is
    // freed here.
    if (!parent || !::PostMessageW(parent, WM_KX_TREE_SELECTION, wParam, lParam))
        delete reinterpret_cast<CString*>(lParam);
    return 0;
}

LRESULT CMektoShellTreeCtrl2::OnRenameNewItem(WPARAM, LPARAM lParam)
{
    // Takes ownership, so the record is freed on every way out.
    std::unique_ptr<_NEW_ITEM_POST_INFO> record(reinterpret_cast<_NEW_ITEM_POST_INFO*>(lParam));
    if (!record || !treeView_)
        return 0;
    const HTREEITEM selected = TreeView_GetSelection(treeView_);
    if (!selected)
        return 0;
    // Only direct children of the selected item are searched, as CreateNewFolder creates in the
    // selected folder. If the selection has changed since, there may be no match and nothing is
    // edited.
    for (HTREEITEM child = TreeView_GetChild(treeView_, selected); child;
         child = TreeView_GetNextSibling(treeView_, child)) {
        wchar_t text[260] {};
        TVITEMW item {};
        item.mask = TVIF_TEXT;
        item.hItem = child;
        item.pszText = text;
        item.cchTextMax = 260;
        if (!::SendMessageW(treeView_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
            continue;
        // The match is by displayed text and case-sensitive. The tree view needs the focus before
        // it accepts the request to edit a label, hence the order of the two calls.
        if (wcscmp(text, record->newName) == 0) {
            ::SetFocus(treeView_);
            ::SendMessageW(treeView_, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(child));
            break;
        }
    }
    return 0;
}
