/*
 * Runs the file dialogs and keeps the chosen paths. The constructor fills m_ofn with pointers into
 * the object's own buffers; DoModal clears m_results, tries the COM item dialog and falls back on
 * the comdlg32 one when the first could not be made, or goes straight to it for the classic style.
 * Both take their settings from m_ofn, so changes made to it before DoModal count, and both leave
 * full paths in m_results. The getters read that list, or the name buffer while the list is empty.
 */
#include "compat/afx/AfxFileDialog.h"

#include <shobjidl.h>

namespace {

// One COM interface pointer released when it goes out of scope.
template <class Interface>
class ComPointer {
public:
    ComPointer() = default;
    ~ComPointer() { if (m_pointer) m_pointer->Release(); }
    // A copy would release the same reference twice.
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    Interface* operator->() const { return m_pointer; }
    // Drops the interface held so far, so that receiving another one does not leak it.
    Interface** Put() { if (m_pointer) m_pointer->Release(); m_pointer = nullptr; return &m_pointer; }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    Interface* Get() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

private:
    Interface* m_pointer = nullptr;
};

// The shell allocates the path, so it is copied and then freed here. An item without a file system
// path gives an empty string.
CString ItemPath(IShellItem* item)
{
    wchar_t* path = nullptr;
    CString result;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
        result = path;
        ::CoTaskMemFree(path);
    }
    return result;
}

using FileNameDialog = BOOL(WINAPI*)(OPENFILENAMEW*);

// The library stays loaded once it was: the process asks for it from one
// thread at a time, and a second load would only count up.
FileNameDialog CommonDialog(const char* name)
{
    // The static is set once, so a failed load is remembered too: later calls return null without
    // a new attempt.
    static HMODULE library = ::LoadLibraryW(L"comdlg32.dll");
    return library ? reinterpret_cast<FileNameDialog>(reinterpret_cast<void*>(::GetProcAddress(library, name)))
                   : nullptr;
}

} // namespace

BOOL AfxGetOpenFileName(OPENFILENAMEW* dialog)
{
    const FileNameDialog show = CommonDialog("GetOpenFileNameW");
    return show ? show(dialog) : FALSE;
}

BOOL AfxGetSaveFileName(OPENFILENAMEW* dialog)
{
    const FileNameDialog show = CommonDialog("GetSaveFileNameW");
    return show ? show(dialog) : FALSE;
}

CFileDialog::CFileDialog(BOOL openFileDialog, const wchar_t* defaultExtension, const wchar_t* fileName, DWORD flags,
    const wchar_t* filter, CWnd* parent, DWORD, BOOL vistaStyle)
    : m_bOpenFileDialog(openFileDialog), m_defaultExtension(defaultExtension), m_initialFileName(fileName),
      m_bVistaStyle(vistaStyle)
{
    m_pParentWnd = parent;
    m_filter = ParseFilter(filter);
    // The copy below stops one short of the end, and the zero fill then keeps even a cut name
    // terminated.
    m_fileBuffer.assign(64 * 1024, L'\0');
    if (fileName)
        wcsncpy(m_fileBuffer.data(), fileName, m_fileBuffer.size() - 1);
    m_ofn.lStructSize = sizeof(m_ofn);
    m_ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLESIZING;
    // An empty filter parses to two nulls alone, so only a size above 2 means there is text. The
    // pointers set here and below lead into members, which must not be reallocated while m_ofn is
    // in use.
    m_ofn.lpstrFilter = m_filter.size() > 2 ? m_filter.data() : nullptr;
    m_ofn.nFilterIndex = 1;
    m_ofn.lpstrFile = m_fileBuffer.data();
    m_ofn.nMaxFile = static_cast<DWORD>(m_fileBuffer.size());
    m_ofn.lpstrDefExt = m_defaultExtension.IsEmpty() ? nullptr : m_defaultExtension.GetString();
    // A child template named by the caller comes from the resource module.
    m_ofn.hInstance = AfxGetResourceHandle();
}

// Turns each bar into a null. "A|*.a||" becomes "A", null, "*.a", null, null and needs nothing
// more; without the closing bars the loop at the end adds both nulls, and a null filter gives just
// those two.
std::vector<wchar_t> CFileDialog::ParseFilter(const wchar_t* filter)
{
    std::vector<wchar_t> parsed;
    if (filter) {
        for (const wchar_t* ch = filter; *ch; ++ch)
            parsed.push_back(*ch == L'|' ? L'\0' : *ch);
    }
    // Whatever the text ended with, the list ends with two nulls.
    while (parsed.size() < 2 || parsed[parsed.size() - 1] != L'\0' || parsed[parsed.size() - 2] != L'\0')
        parsed.push_back(L'\0');
    return parsed;
}

INT_PTR CFileDialog::DoModal()
{
    // Both dialogs append to the list, so paths from an earlier run would otherwise stay in it.
    m_results.clear();
    // The classic dialog is the one that runs the caller's hook and template.
    if (!m_bVistaStyle && !m_bPickFolders)
        return ShowClassicDialog();
    // A cancel and a dialog that could not be made both return IDCANCEL. This flag tells them
    // apart, so that a user who cancels is not shown a second dialog.
    bool shown = false;
    const INT_PTR result = ShowItemDialog(shown);
    if (shown)
        return result;
    return m_bPickFolders ? IDCANCEL : ShowClassicDialog();
}

INT_PTR CFileDialog::ShowItemDialog(bool& shown)
{
    shown = false;
    // Success includes S_FALSE, for a thread already initialised, and each success needs its own
    // CoUninitialize. A failure, such as a different threading model, must not be balanced by one.
    const HRESULT initialised = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    struct Uninitialise {
        bool active;
        ~Uninitialise() { if (active) ::CoUninitialize(); }
    } uninitialise { SUCCEEDED(initialised) };

    // Declared after the guard and so destroyed before it: the interface is released while COM is
    // still running.
    ComPointer<IFileDialog> dialog;
    const bool open = m_bOpenFileDialog || m_bPickFolders;
    if (FAILED(::CoCreateInstance(open ? CLSID_FileOpenDialog : CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
            open ? IID_IFileOpenDialog : IID_IFileSaveDialog, dialog.PutVoid())))
        return IDCANCEL;

    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // ItemPath asks for file system paths, so items without one must not be selectable.
    options |= FOS_FORCEFILESYSTEM;
    if (m_bPickFolders)
        options |= FOS_PICKFOLDERS;
    if (m_ofn.Flags & OFN_ALLOWMULTISELECT)
        options |= FOS_ALLOWMULTISELECT;
    if (m_ofn.Flags & OFN_FILEMUSTEXIST)
        options |= FOS_FILEMUSTEXIST;
    if (m_ofn.Flags & OFN_PATHMUSTEXIST)
        options |= FOS_PATHMUSTEXIST;
    // The save dialog asks before overwriting by default, so a caller who left the flag out needs
    // the option cleared.
    if (m_ofn.Flags & OFN_OVERWRITEPROMPT)
        options |= FOS_OVERWRITEPROMPT;
    else
        options &= ~FOS_OVERWRITEPROMPT;
    if (m_ofn.Flags & OFN_NOCHANGEDIR)
        options |= FOS_NOCHANGEDIR;
    if (m_ofn.Flags & OFN_DONTADDTORECENT)
        options |= FOS_DONTADDTORECENT;
    dialog->SetOptions(options);

    // Filter pairs from the parsed list.
    std::vector<COMDLG_FILTERSPEC> specs;
    // Each turn takes a name and the pattern after it, as pointers into the filter text, and stops
    // at the empty string that ends the list. A name without a pattern is dropped.
    for (const wchar_t* at = m_ofn.lpstrFilter; at && *at;) {
        const wchar_t* name = at;
        at += wcslen(at) + 1;
        if (!*at)
            break;
        specs.push_back({ name, at });
        at += wcslen(at) + 1;
    }
    if (!specs.empty()) {
        dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
        // Both indexes count from one; zero selects the first type.
        dialog->SetFileTypeIndex(m_ofn.nFilterIndex ? m_ofn.nFilterIndex : 1);
    }
    if (m_ofn.lpstrTitle)
        dialog->SetTitle(m_ofn.lpstrTitle);
    if (m_ofn.lpstrDefExt)
        dialog->SetDefaultExtension(m_ofn.lpstrDefExt);

    // A starting folder, and a file name without its folder part.
    CString initialFolder(m_ofn.lpstrInitialDir);
    CString name(m_ofn.lpstrFile);
    // A folder picker takes the initial name as its starting folder, unless lpstrInitialDir gives
    // one.
    if (m_bPickFolders && initialFolder.IsEmpty())
        initialFolder = name;
    else if (const int slash = name.ReverseFind(L'\\'); slash >= 0 && !m_bPickFolders) {
        // For "C:\data\a.zip" the slash is at 7, which gives the folder "C:\data" and the name
        // "a.zip". A folder from lpstrInitialDir wins, but the name still loses its path.
        if (initialFolder.IsEmpty())
            initialFolder = name.Left(slash);
        name = name.Mid(slash + 1);
    }
    if (!initialFolder.IsEmpty()) {
        ComPointer<IShellItem> folder;
        if (SUCCEEDED(::SHCreateItemFromParsingName(initialFolder, nullptr, IID_IShellItem, folder.PutVoid())))
            dialog->SetFolder(folder.Get());
    }
    if (!name.IsEmpty() && !m_bPickFolders)
        dialog->SetFileName(name);

    HWND owner = nullptr;
    CWnd::GetSafeOwner(m_pParentWnd, &owner);
    shown = true;
    const HRESULT result = dialog->Show(owner);
    if (FAILED(result))
        return IDCANCEL;  // cancelled, or the dialog could not run

    UINT typeIndex = 0;
    // Handed back through m_ofn, where the classic dialog also reports the chosen filter.
    if (SUCCEEDED(dialog->GetFileTypeIndex(&typeIndex)))
        m_ofn.nFilterIndex = typeIndex;

    // Only the open interface can return several items, so it is queried for here. An item that
    // cannot be fetched is skipped.
    if (open && (m_ofn.Flags & OFN_ALLOWMULTISELECT)) {
        ComPointer<IFileOpenDialog> openDialog;
        ComPointer<IShellItemArray> items;
        DWORD count = 0;
        if (SUCCEEDED(dialog->QueryInterface(IID_IFileOpenDialog, openDialog.PutVoid()))
            && SUCCEEDED(openDialog->GetResults(items.Put())) && SUCCEEDED(items->GetCount(&count))) {
            for (DWORD i = 0; i < count; ++i) {
                ComPointer<IShellItem> item;
                if (SUCCEEDED(items->GetItemAt(i, item.Put())))
                    m_results.push_back(ItemPath(item.Get()));
            }
        }
    } else {
        ComPointer<IShellItem> item;
        if (SUCCEEDED(dialog->GetResult(item.Put())))
            m_results.push_back(ItemPath(item.Get()));
    }
    if (m_results.empty())
        return IDCANCEL;
    // m_ofn.lpstrFile points at this buffer, so the first path can be read there as well.
    wcsncpy(m_fileBuffer.data(), m_results.front(), m_fileBuffer.size() - 1);
    return IDOK;
}

INT_PTR CFileDialog::ShowClassicDialog()
{
    CWnd::GetSafeOwner(m_pParentWnd, &m_ofn.hwndOwner);
    const BOOL chosen = m_bOpenFileDialog ? AfxGetOpenFileName(&m_ofn) : AfxGetSaveFileName(&m_ofn);
    if (!chosen)
        return IDCANCEL;
    // With several files the buffer holds the folder, then each name.
    const wchar_t* first = m_fileBuffer.data();
    // A null right after the first string means one file, held as a full path. "C:\data", "a.zip",
    // "b.zip" and an empty string yield "C:\data\a.zip" and "C:\data\b.zip".
    const wchar_t* next = first + wcslen(first) + 1;
    if ((m_ofn.Flags & OFN_ALLOWMULTISELECT) && *next) {
        const CString folder(first);
        // A root such as "C:\" already ends in a backslash and gets no second one.
        for (; *next; next += wcslen(next) + 1)
            m_results.push_back(folder + (folder.Right(1) == L"\\" ? L"" : L"\\") + next);
    } else {
        m_results.push_back(first);
    }
    return IDOK;
}

CString CFileDialog::GetPathName() const
{
    return m_results.empty() ? CString(m_fileBuffer.data()) : m_results.front();
}

CString CFileDialog::GetFileName() const
{
    const CString path = GetPathName();
    // Without a backslash ReverseFind gives -1, and Mid(0) keeps the whole text.
    return path.Mid(path.ReverseFind(L'\\') + 1);
}

CString CFileDialog::GetFileExt() const
{
    const CString name = GetFileName();
    const int dot = name.ReverseFind(L'.');
    // Only the last dot counts: "a.tar.gz" has the extension "gz" and the title "a.tar".
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const
{
    const CString name = GetFileName();
    const int dot = name.ReverseFind(L'.');
    return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const
{
    if (m_bPickFolders)
        return GetPathName();
    const CString path = GetPathName();
    const int slash = path.ReverseFind(L'\\');
    return slash < 0 ? CString() : path.Left(slash);
}

POSITION CFileDialog::GetStartPosition() const
{
    // A position is a one-based index in the shape of a pointer, which leaves null free to mean
    // the end.
    return m_results.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<INT_PTR>(1));
}

CString CFileDialog::GetNextPathName(POSITION& position) const
{
    const auto index = static_cast<size_t>(reinterpret_cast<INT_PTR>(position));
    // With two paths, position 1 returns the first and becomes 2; 2 returns the second and becomes
    // null. Null or an index past the list gives an empty string.
    if (index == 0 || index > m_results.size()) {
        position = nullptr;
        return {};
    }
    position = index < m_results.size() ? reinterpret_cast<POSITION>(static_cast<INT_PTR>(index + 1)) : nullptr;
    return m_results[index - 1];
}

CFolderPickerDialog::CFolderPickerDialog(const wchar_t* folder, DWORD flags, CWnd* parent, DWORD size, BOOL vistaStyle)
    : CFileDialog(TRUE, nullptr, folder, flags | OFN_PATHMUSTEXIST, nullptr, parent, size, vistaStyle)
{
    // The flag is a base class member, so it is set once that constructor has run; DoModal reads
    // it later and then never uses the classic dialog.
    m_bPickFolders = TRUE;
}
