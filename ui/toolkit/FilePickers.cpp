/*
 * Runs three system pickers through callbacks: an open dialog returning files and folders, a save
 * dialog that matches the name's extension to the type, and the shell's folder browser. The open
 * dialog subclasses the frame window once the system reports it ready, mirrors the list selection
 * into the file-name box as quoted names, and on OK resolves that text back to full paths. A
 * successful pick is closed as a cancel and turned into IDOK by DoModal. Global pointers lead
 * static callbacks to their object, so one open dialog and one folder browser can run at a time.
 */
#include "ui/toolkit/FilePickers.h"

#include "platform/MessageFormatter.h"
#include "platform/ResourceText.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/FolderFilter.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <cwctype>

namespace {

// Controls of the system's explorer-style file dialog.
constexpr int kFileNameBox = 1148;
constexpr int kFileTypeBox = 1136;
constexpr int kShellView = 1121;
constexpr int kShellViewList = 1;
// The dialog's own message that hands out its IShellBrowser.
constexpr UINT kGetShellBrowser = WM_USER + 7;

// Set by the constructor and cleared by the destructor if it still points to that object. HookProc
// and FrameProc send their messages to whatever it holds, so two of these dialogs must not be
// alive at once.
FileFolderDialog* g_liveFileFolderDialog = nullptr;
// DoModal sets this again, so several FolderDialog objects may exist as long as one browses at a
// time.
FolderDialog* g_liveFolderDialog = nullptr;

CString WindowText(HWND window, int limit)
{
    // Zeroed and one place longer than the limit: a longer text is cut, and a failed read gives an
    // empty string.
    std::vector<wchar_t> text(static_cast<size_t>(limit) + 1, L'\0');
    ::GetWindowTextW(window, text.data(), limit + 1);
    return text.data();
}

// The last component of a path, after a closing backslash is dropped.
CString LastComponent(CString path)
{
    if (path.GetLength() > 0 && path.Right(1) == L"\\")
        path = path.Left(path.GetLength() - 1);
    // Without a backslash ReverseFind gives -1 and Mid(0) keeps the whole text: "a.txt" stays
    // "a.txt", while "C:\data\" has become "C:\data" above and gives "data".
    return path.Mid(path.ReverseFind(L'\\') + 1);
}

// Judges by the first characters alone, without touching the disk: "C:\a" and "\\server\share"
// pass, a shell name that starts with "::{" does not.
BOOL IsFileSystemPath(const CString& path)
{
    return path.GetLength() > 2 && (path.Left(2) == L"\\\\" || path.Mid(1, 2) == L":\\");
}

// An empty path stays empty instead of becoming "\", so callers can still tell that there is no
// folder path.
CString AddBackslash(CString path)
{
    if (!path.IsEmpty() && path.Right(1) != L"\\")
        path += L"\\";
    return path;
}

std::vector<int> SelectedItems(HWND list)
{
    std::vector<int> items;
    // Starting after -1 lets the search include item 0; it then goes on from the last hit until
    // the control answers -1, so the indices come in ascending order.
    for (int item = ListView_GetNextItem(list, -1, LVNI_SELECTED); item >= 0;
         item = ListView_GetNextItem(list, item, LVNI_SELECTED))
        items.push_back(item);
    return items;
}

// The text as displayed, which can lack an extension that Explorer hides. It serves as the
// fallback when no folder view can give the parsing name.
CString ListItemText(HWND list, int item)
{
    wchar_t text[MAX_PATH] {};
    ListView_GetItemText(list, item, 0, text, MAX_PATH);
    return text;
}

} // namespace

// ---------------------------------------------------------------- FileFolderDialog

FileFolderDialog::FileFolderDialog(const wchar_t* filter, CWnd* parent)
    : CFileDialog(TRUE, nullptr, nullptr, 0x800326 | OFN_ENABLETEMPLATE, filter, parent, 0, FALSE)
{
    // The template is a child dialog that brings the extra check boxes; the CDN_INITDONE step
    // moves them into the frame.
    m_ofn.lpTemplateName = MAKEINTRESOURCEW(IDD_FILE_FOLDER_CHILD);
    m_ofn.lpfnHook = &FileFolderDialog::HookProc;
    g_liveFileFolderDialog = this;
}

FileFolderDialog::~FileFolderDialog()
{
    if (g_liveFileFolderDialog == this)
        g_liveFileFolderDialog = nullptr;
}

INT_PTR FileFolderDialog::DoModal()
{
    // Cleared for each run, because a pick also ends the dialog through a cancel command: this
    // flag is what tells a pick from a real cancel.
    m_picked = FALSE;
    m_ofn.lpfnHook = &FileFolderDialog::HookProc;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
    const INT_PTR result = CFileDialog::DoModal();
    return m_picked ? IDOK : result;
}

CString FileFolderDialog::GetPathAt(int index) const
{
    return index >= 0 && index < GetPathCount() ? m_pickedPaths[static_cast<size_t>(index)] : CString();
}

UINT_PTR CALLBACK FileFolderDialog::HookProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    FileFolderDialog* dialog = g_liveFileFolderDialog;
    return dialog ? dialog->OnHookMessage(window, message, wParam, lParam) : 0;
}

LRESULT CALLBACK FileFolderDialog::FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    FileFolderDialog* dialog = g_liveFileFolderDialog;
    // After WM_DESTROY the saved procedure is null, so late messages to the frame end in the
    // default procedure.
    if (!dialog || !dialog->m_previousFrameProc)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return dialog->OnFrameMessage(window, message, wParam, lParam);
}

UINT_PTR FileFolderDialog::OnHookMessage(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_NOTIFY)
        return 0;
    const auto* notice = reinterpret_cast<const OFNOTIFYW*>(lParam);
    switch (notice->hdr.code) {
    case CDN_INITDONE: {
        // The hook gets the template's child window; the dialog the user sees is its parent.
        m_frame = ::GetParent(window);
        m_okButton = ::GetDlgItem(m_frame, IDOK);
        RECT typeBox {};
        ::GetWindowRect(::GetDlgItem(m_frame, kFileTypeBox), &typeBox);
        ::MapWindowPoints(nullptr, m_frame, reinterpret_cast<POINT*>(&typeBox), 2);
        // The boxes keep their height on the screen but line up with the left edge of the
        // file-type box. SetWindowPos takes parent coordinates, hence the mapping of both corners
        // to the frame. From here on the boxes are children of the frame and have to be looked up
        // there, not in the template window.
        for (int id : {IDC_PICKER_SUBFOLDERS, IDC_PICKER_UPPER_PATHS}) {
            HWND box = ::GetDlgItem(window, id);
            if (!box)
                continue;
            RECT place {};
            ::GetWindowRect(box, &place);
            ::MapWindowPoints(nullptr, m_frame, reinterpret_cast<POINT*>(&place), 2);
            ::SetParent(box, m_frame);
            ::SetWindowPos(box, nullptr, typeBox.left, place.top, place.right - place.left, place.bottom - place.top,
                SWP_NOZORDER | SWP_NOACTIVATE);
        }
        for (int id : {IDCANCEL, IDOK}) {
            if (HWND button = ::GetDlgItem(m_frame, id))
                ::SetParent(button, m_frame);
        }
        m_pickedPaths.clear();
        m_previousFrameProc = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(m_frame, GWLP_WNDPROC,
            reinterpret_cast<LONG_PTR>(&FileFolderDialog::FrameProc)));
        // Called last, so that an override finds the frame, the OK button and the subclassing in
        // place.
        OnInitDone();
        break;
    }
    case CDN_FOLDERCHANGE:
        // The shell builds a new view for another folder, so the handle is fetched again on each
        // change. The control id is tried first, then the window class; if both fail the handle is
        // null and MakeSelectionText returns an empty text.
        m_listView = ::GetDlgItem(::GetDlgItem(m_frame, kShellView), kShellViewList);
        if (!m_listView)
            m_listView = ::FindWindowExW(::GetDlgItem(m_frame, kShellView), nullptr, WC_LISTVIEWW, nullptr);
        break;
    case CDN_SELCHANGE:
        ::SetDlgItemTextW(m_frame, kFileNameBox, MakeSelectionText());
        break;
    // An acceptance that went round the OK button, such as a double-click on a file, is replayed
    // as a click on it. The button handle in lParam is needed to pass the test in OnFrameMessage,
    // which then runs CollectSelection.
    case CDN_FILEOK:
        ::SetDlgItemTextW(m_frame, kFileNameBox, MakeSelectionText());
        ::SendMessageW(m_frame, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(m_okButton));
        return 1;
    default:
        break;
    }
    return 0;
}

LRESULT FileFolderDialog::OnFrameMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Kept in a local because the member is cleared below before the last call through it.
    const WNDPROC previous = m_previousFrameProc;
    // The frame gets its own procedure back before it goes away, and the message still reaches
    // that procedure.
    if (message == WM_DESTROY) {
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        m_previousFrameProc = nullptr;
        return ::CallWindowProcW(previous, window, message, wParam, lParam);
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK && reinterpret_cast<HWND>(lParam) == m_okButton) {
        // On FALSE the dialog stays open, so the user can correct the name. On TRUE m_picked is
        // already set, and the cancel is posted rather than sent so that this command finishes
        // before the dialog closes.
        if (CollectSelection()) {
            BOOL reserved = FALSE;
            OnSelectionCollected(&reserved);
            ::PostMessageW(m_frame, WM_COMMAND, IDCANCEL, 2);
        }
        // The dialog's own OK never runs: it would enter a selected folder.
        return 0;
    }
    return ::CallWindowProcW(previous, window, message, wParam, lParam);
}

IFolderView* FileFolderDialog::QueryFolderView()
{
    // This message hands out the browser without adding a reference, so it is not released here,
    // unlike the views and folders below.
    auto* browser = reinterpret_cast<IShellBrowser*>(::SendMessageW(m_frame, kGetShellBrowser, 0, 0));
    if (!browser)
        return nullptr;
    IShellView* view = nullptr;
    if (FAILED(browser->QueryActiveShellView(&view)) || !view)
        return nullptr;
    IFolderView* folderView = nullptr;
    if (FAILED(view->QueryInterface(IID_IFolderView, reinterpret_cast<void**>(&folderView))))
        folderView = nullptr;
    view->Release();
    if (!folderView)
        return nullptr;
    // The folder is requested as a test and released at once. ItemParsingName cannot work without
    // it, so a view that fails here counts as no view and callers fall back to FolderPath.
    IShellFolder* folder = nullptr;
    if (FAILED(folderView->GetFolder(IID_IShellFolder, reinterpret_cast<void**>(&folder))) || !folder) {
        folderView->Release();
        return nullptr;
    }
    folder->Release();
    return folderView;
}

// Gives the full path for an item of the file system, with its extension even when the list hides
// it. An empty result stands for any failure. The item id and the text are both allocated by the
// shell for the caller, which is why both are freed with CoTaskMemFree.
CString FileFolderDialog::ItemParsingName(IFolderView* view, int index)
{
    CString name;
    PITEMID_CHILD item = nullptr;
    if (FAILED(view->Item(index, &item)) || !item)
        return name;
    IShellFolder* folder = nullptr;
    if (SUCCEEDED(view->GetFolder(IID_IShellFolder, reinterpret_cast<void**>(&folder))) && folder) {
        STRRET answer {};
        if (SUCCEEDED(folder->GetDisplayNameOf(item, SHGDN_FORPARSING, &answer))) {
            wchar_t* text = nullptr;
            if (SUCCEEDED(::StrRetToStrW(&answer, item, &text)) && text) {
                name = text;
                ::CoTaskMemFree(text);
            }
        }
        folder->Release();
    }
    ::CoTaskMemFree(item);
    return name;
}

CString FileFolderDialog::FolderPath()
{
    // If the message fills in nothing, the zeroed buffer stays empty and so does the result;
    // CollectSelection checks for that before it builds a path.
    wchar_t folder[MAX_PATH + 1] {};
    ::SendMessageW(m_frame, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
    return AddBackslash(folder);
}

// Writes the selection in the form SplitNames reads back: a.txt and "b c.txt" selected give
// "a.txt" "b c.txt", each name quoted and followed by a space.
CString FileFolderDialog::MakeSelectionText()
{
    if (!m_listView || ListView_GetSelectedCount(m_listView) == 0)
        return CString();
    const std::vector<int> items = SelectedItems(m_listView);
    // Makes GetPathCount follow the number of selected items while the dialog is open, virtual
    // ones included. The paths themselves are filled in by CollectSelection.
    m_pickedPaths.resize(items.size());
    IFolderView* view = QueryFolderView();
    // Asked for only as a fallback, since parsing names are already full paths. If the folder is
    // empty too, the bare item text fails IsFileSystemPath and is skipped.
    const CString folder = view ? CString() : FolderPath();
    CString text;
    for (int item : items) {
        CString path = view ? ItemParsingName(view, item) : folder + ListItemText(m_listView, item);
        if (path.GetLength() > 0 && path.Right(1) == L"\\")
            path = path.Left(path.GetLength() - 1);
        if (!IsFileSystemPath(path))
            continue; // the computer, libraries and other virtual items
        const CString name = LastComponent(path);
        if (!name.IsEmpty())
            text += L"\"" + name + L"\" ";
    }
    if (view)
        view->Release();
    return text;
}

void FileFolderDialog::ShowNameMessage(UINT stringId, const CString& name, UINT icon)
{
    const std::wstring message = FormatMessageArgs(Base::LoadResourceText(stringId).c_str(), name.GetString());
    const std::wstring title = Base::LoadResourceText(IDS_APP_TITLE);
    ::MessageBoxW(m_frame, message.c_str(), title.c_str(), icon | MB_OK);
}

BOOL FileFolderDialog::SplitNames(const CString& text, std::vector<CString>& names)
{
    names.clear();
    // Without quotes the whole text is one name, so my file.txt can be typed as it is, spaces
    // included.
    if (text.Find(L'"') < 0) {
        names.push_back(text);
        return TRUE;
    }
    int at = 0;
    const int length = text.GetLength();
    while (at < length) {
        while (at < length && text[at] == L' ')
            ++at;
        if (at >= length)
            break;
        CString name;
        BOOL quoted = FALSE;
        // A quote switches the state and is dropped; a space ends the name only outside quotes. "a
        // b.txt" c.txt therefore gives a b.txt and c.txt.
        for (; at < length; ++at) {
            const wchar_t c = text[at];
            if (c == L'"') {
                quoted = !quoted;
                continue;
            }
            if (c == L' ' && !quoted)
                break;
            name += c;
        }
        if (quoted) {
            ShowNameMessage(IDS_INVALID_NAME, text, MB_ICONERROR);
            return FALSE;
        }
        names.push_back(name);
    }
    return TRUE;
}

// Turns the text of the file-name box into full paths, all or nothing: one name that cannot be
// found ends the run with a message and m_pickedPaths is not replaced. FALSE keeps the dialog
// open.
BOOL FileFolderDialog::CollectSelection()
{
    HWND box = ::GetDlgItem(m_frame, kFileNameBox);
    const CString text = WindowText(box, 65534);
    CString trimmed = text;
    trimmed.Trim(L" ");
    if (trimmed.IsEmpty()) {
        ::SetWindowTextW(box, L"");
        return FALSE;
    }
    // A wildcard text is neither looked up nor reported as missing.
    if (text.Find(L"*.*") >= 0)
        return FALSE;
    std::vector<CString> names;
    if (!SplitNames(text, names) || names.empty())
        return FALSE;

    IFolderView* view = QueryFolderView();
    m_usedFolderView = view != nullptr;
    const CString folder = FolderPath();
    const int count = m_listView ? ListView_GetItemCount(m_listView) : 0;
    std::vector<CString> found;
    for (const CString& name : names) {
        CString path;
        // A typed path of an existing file or folder (C:\data\a.txt,
        // \\server\share\b, or sub\c.txt below the shown folder) is taken as
        // it stands, as in every Windows picker.
        const bool fullPath = (name.GetLength() > 2 && name.Mid(1, 2) == L":\\") || name.Left(2) == L"\\\\";
        if (fullPath || name.Find(L'\\') >= 0) {
            const CString candidate = fullPath ? name : folder + name;
            if ((fullPath || !folder.IsEmpty()) && ::GetFileAttributesW(candidate) != INVALID_FILE_ATTRIBUTES)
                path = candidate;
        } else if (view) {
            // The first item whose last component equals the name, ignoring case, wins. Folders
            // are items of the view like files, which is how a folder gets picked.
            for (int item = 0; item < count && path.IsEmpty(); ++item) {
                const CString candidate = ItemParsingName(view, item);
                if (LastComponent(candidate).CompareNoCase(name) == 0)
                    path = candidate;
            }
        } else if (name.Find(L'\\') < 0 && name.Find(L'/') < 0) {
            // Without the view's items the file system answers whether the
            // name is in the dialog's folder.
            const CString candidate = folder + name;
            if (!folder.IsEmpty() && ::GetFileAttributesW(candidate) != INVALID_FILE_ATTRIBUTES)
                path = candidate;
        }
        if (path.IsEmpty()) {
            if (view)
                view->Release();
            ShowNameMessage(IDS_CANNOT_FIND_FILE, name, MB_ICONWARNING);
            return FALSE;
        }
        // The length test spares a drive root: "C:\data\" becomes "C:\data", but "C:\" keeps its
        // backslash.
        if (path.GetLength() > 3 && path.Right(1) == L"\\")
            path = path.Left(path.GetLength() - 1);
        found.push_back(path);
    }
    if (view)
        view->Release();
    if (m_listView)
        ListView_SetItemState(m_listView, -1, 0, LVIS_SELECTED);
    // Stored after the selection is cleared, because a selection change can run MakeSelectionText,
    // which resizes this vector.
    m_pickedPaths = found;
    m_picked = TRUE;
    return TRUE;
}

// ---------------------------------------------------------------- FileWriteDialog

FileWriteDialog::FileWriteDialog(BOOL open, const wchar_t* defaultExtension, const wchar_t* fileName, DWORD extraFlags,
                                 const wchar_t* filter, CWnd* parent)
    : CFileDialog(open, defaultExtension, fileName, extraFlags | 0x800026, filter, parent, 0, FALSE)
{
    m_ofn.lpfnHook = &FileWriteDialog::HookProc;
    m_ofn.lCustData = reinterpret_cast<LPARAM>(this);
}

CString FileWriteDialog::ExtensionOfPattern(const wchar_t* pattern)
{
    if (!pattern)
        return CString();
    CString first = pattern;
    const int separator = first.Find(L';');
    if (separator >= 0)
        first = first.Left(separator);
    first.Trim(L" ");
    if (first.Left(2) != L"*.")
        return CString();
    // Keeps the dot: "*.tar.gz" gives ".tar.gz". "*.*" leaves ".*", which the character test
    // refuses, and "*." leaves a lone dot, which is too short.
    CString extension = first.Mid(1);
    if (extension.GetLength() < 2 || extension.FindOneOf(L"*?\\/:\"<>| ") >= 0)
        return CString();
    extension.MakeLower();
    return extension;
}

CString FileWriteDialog::ReplaceExtension(const CString& name, const CString& extension)
{
    CString result = name;
    const int dot = result.ReverseFind(L'.');
    // The dot counts only after the last backslash: "data.zip" with ".7z" gives "data.7z", while
    // "C:\v1.2\data" has no extension to cut and gives "C:\v1.2\data.7z".
    if (dot >= 0 && dot > result.ReverseFind(L'\\'))
        result = result.Left(dot);
    return result + extension;
}

UINT_PTR CALLBACK FileWriteDialog::HookProc(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    // Taken from lCustData when a dialog starts, before its notifications arrive, and replaced by
    // the next dialog that starts.
    static FileWriteDialog* dialog = nullptr;
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<FileWriteDialog*>(reinterpret_cast<const OPENFILENAMEW*>(lParam)->lCustData);
        return 0;
    }
    if (message != WM_NOTIFY)
        return 0;
    const auto* notice = reinterpret_cast<const OFNOTIFYW*>(lParam);
    if (notice->hdr.code == CDN_TYPECHANGE && dialog)
        dialog->OnTypeChange(::GetParent(window));
    // Every notification is answered here, none by the framework.
    ::SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
    return 1;
}

void FileWriteDialog::OnTypeChange(HWND frame)
{
    // The chosen type's first pattern gives the extension: the type's
    // description need not begin with it ("GZIP File (*.gz)").
    HWND typeBox = ::GetDlgItem(frame, kFileTypeBox);
    const int chosen = static_cast<int>(::SendMessageW(typeBox, CB_GETCURSEL, 0, 0));
    const wchar_t* pattern = nullptr;
    int index = 0;
    // The filter is a run of description and pattern pairs closed by an empty string. With "ZIP",
    // "*.zip", "GZIP", "*.gz" and chosen 1, the first round skips both ZIP strings and the second
    // stops at "*.gz". If nothing is chosen the index is -1, no pair matches and the name is left
    // alone.
    for (const wchar_t* at = m_ofn.lpstrFilter; at && *at; ++index) {
        at += wcslen(at) + 1; // description
        if (!*at)
            break;
        if (index == chosen) {
            pattern = at;
            break;
        }
        at += wcslen(at) + 1;
    }
    const CString extension = ExtensionOfPattern(pattern);
    HWND nameBox = ::GetDlgItem(frame, kFileNameBox);
    const CString name = WindowText(nameBox, 259);
    if (name.IsEmpty() || extension.IsEmpty())
        return;
    ::SetWindowTextW(nameBox, ReplaceExtension(name, extension));
}

// ---------------------------------------------------------------- FolderDialog

FolderDialog::FolderDialog(HWND owner)
{
    // Without an owner the main window is used, so that it is disabled while the browser is open;
    // with no main window either, the browser has no owner.
    if (!owner) {
        CWnd* main = AfxGetMainWnd();
        owner = main ? main->m_hWnd : nullptr;
    }
    m_info.hwndOwner = owner;
    m_info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_NEWDIALOGSTYLE;
    m_info.lpfn = &FolderDialog::Callback;
    m_info.lParam = 0;
    g_liveFolderDialog = this;
}

FolderDialog::~FolderDialog()
{
    if (g_liveFolderDialog == this)
        g_liveFolderDialog = nullptr;
}

INT_PTR FolderDialog::DoModal()
{
    m_browseWindow = nullptr;
    // Another FolderDialog built since the constructor ran may have taken the pointer, and
    // Callback finds its object through it alone.
    g_liveFolderDialog = this;
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&m_info);
    // A cancel leaves m_path at the start folder.
    if (!chosen)
        return IDCANCEL;
    wchar_t path[MAX_PATH + 1] {};
    // A choice that has no file system path empties m_path although IDOK is returned, so callers
    // should check it.
    if (::SHGetPathFromIDListW(chosen, path))
        m_path = AddBackslash(path);
    else
        m_path.Empty();
    ::CoTaskMemFree(chosen);
    return IDOK;
}

void FolderDialog::OnInitialized()
{
    if (m_path.IsEmpty())
        return;
    SelectBrowserFolder(m_browseWindow, nullptr, m_path);
}

int CALLBACK FolderDialog::Callback(HWND window, UINT message, LPARAM lParam, LPARAM)
{
    FolderDialog* dialog = g_liveFolderDialog;
    if (!dialog)
        return 0;
    switch (message) {
    case BFFM_INITIALIZED:
        // Stored first, because OnInitialized passes this window on to select the start folder.
        dialog->m_browseWindow = window;
        dialog->OnInitialized();
        break;
    case BFFM_SELCHANGED:
        dialog->OnSelChanged();
        break;
    case BFFM_IUNKNOWN: {
        // The shell can send a null pointer here, when the browser closes, hence the test before
        // the query.
        auto* unknown = reinterpret_cast<IUnknown*>(lParam);
        IFolderFilterSite* site = nullptr;
        if (unknown && SUCCEEDED(unknown->QueryInterface(IID_IFolderFilterSite, reinterpret_cast<void**>(&site)))) {
            IFolderFilter* filter = FolderFilter::Create();
            site->SetFilter(filter);
            // Gives back the reference from Create; the site has to hold its own while it uses the
            // filter.
            filter->Release();
            site->Release();
        }
        break;
    }
    default:
        break;
    }
    return 0;
}
