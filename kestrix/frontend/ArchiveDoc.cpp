/*
 * Opens an archive for reading and keeps its contents as a folder tree, without keeping the
 * archive itself open. OnOpenDocument finds the format, OpenArchive reads every item into a new
 * tree, and SetRoot installs the tree with a set of its folder addresses. The callback objects for
 * passwords, progress, paths and results are created on first request, held by one reference each
 * and shared until they are released. The solid flag found while opening later decides the number
 * of extraction threads.
 */
#include "kestrix/frontend/ArchiveDoc.h"

#include <utility>

#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/engine/InputStreams.h"
#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/BrowseCallbacks.h"
#include "kestrix/frontend/KestrixSettings.h"
#include "resources/kestrix/BrowseIds.h"

using namespace NKestrix;

namespace {

// This is 8 MiB, the limit passed to Open on how far into the file the archive's start may be
// searched for.
constexpr std::uint64_t kMaxStartOffset = 0x800000;
constexpr PROPID kSolidProperty = 13;

// Callbacks receive this window when they are constructed. A null result means there is no visible
// main window at that moment to own their dialogs.
HWND VisibleMainWindow()
{
    CWnd* main = AfxGetMainWnd();
    HWND window = main ? main->GetSafeHwnd() : nullptr;
    return window && ::IsWindow(window) && ::IsWindowVisible(window) ? window : nullptr;
}

// The member is cleared before Release, so code that runs during the release finds null, and a
// second call does nothing.
template <class T>
void ReleaseKept(T*& object)
{
    if (T* old = std::exchange(object, nullptr))
        old->Release();
}

// The file's name: the text after the last backslash, or all of it.
std::wstring FileNameOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Adds the folder itself and then everything below it: a root with two children and one grandchild
// gives four entries. The addresses are borrowed and mean nothing once the tree is gone.
void CollectFolders(const CZipItemFolder* folder, std::unordered_set<const CZipItemFolder*>& out)
{
    out.insert(folder);
    for (const auto& [name, child] : folder->Folders())
        CollectFolders(child.get(), out);
}

} // namespace

// The search runs once, and its outcome is kept for the process even when it is null because the
// list lacked the format or threw. Callers must be ready for null.
const CFormatInfo* GetSevenZipZipFormat()
{
    static const CFormatInfo* zip = [] {
        const GUID zipClass = SevenZip::HandlerClassId(0x01);
        try {
            for (const C7zFormatInfo& format : Get7zFormatList()) {
                if (format.classId == zipClass)
                    return static_cast<const CFormatInfo*>(&format);
            }
        } catch (...) {
        }
        return static_cast<const CFormatInfo*>(nullptr);
    }();
    return zip;
}

IMPLEMENT_DYNCREATE(CArchiveDoc, CDocument)

BEGIN_MESSAGE_MAP(CArchiveDoc, CDocument)
    // The window only reads archives: updating one is not offered.
    ON_COMMAND(ID_FILE_SAVE, &CArchiveDoc::OnNothing)
    ON_COMMAND(ID_FILE_SAVE_AS, &CArchiveDoc::OnNothing)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, &CArchiveDoc::OnUpdateDisabled)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE_AS, &CArchiveDoc::OnUpdateDisabled)
END_MESSAGE_MAP()

CArchiveDoc::~CArchiveDoc()
{
    ReleaseCallbacks();
}

void CArchiveDoc::OnUpdateDisabled(CCmdUI* state)
{
    state->Enable(FALSE);
}

// The address set is rebuilt together with the root so the two match. Folders added to the tree
// afterwards are not in the set, so the tree has to be complete when it is passed in.
void CArchiveDoc::SetRoot(std::shared_ptr<CZipItemFolder> root)
{
    root_ = std::move(root);
    folders_.clear();
    if (root_)
        CollectFolders(root_.get(), folders_);
}

// The pointer is looked up by address and not dereferenced, so a caller may ask about a folder of
// a tree that has since been replaced.
bool CArchiveDoc::IsCurrentFolder(const CZipItemFolder* folder) const
{
    return folder && folders_.count(folder) != 0;
}

// The first path part stands for the root and is not compared with its name: a.zip\docs\x searches
// the root for docs\x, and a path without a backslash gives the root. The result is a plain
// pointer that does not keep the folder alive.
CZipItemFolder* CArchiveDoc::FindFolderByPath(const std::wstring& path) const
{
    if (!root_)
        return nullptr;
    const std::size_t slash = path.find(L'\\');
    if (slash == std::wstring::npos)
        return root_.get();
    return root_->FindFolder(path.substr(slash + 1)).get();
}

BOOL CArchiveDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return FALSE;
    ReleasePassword();
    // These fields are set after the base call because that call runs DeleteContents, which would
    // clear them again.
    format_ = GetSevenZipZipFormat();
    notSolid_ = 1;
    SetRoot(std::make_shared<CZipItemFolder>(std::wstring(GetTitle().GetString())));
    openResult_ = S_OK;
    return TRUE;
}

BOOL CArchiveDoc::OnSaveDocument(const wchar_t*)
{
    // Nothing of the archive is held to write back.
    return FALSE;
}

void CArchiveDoc::DeleteContents()
{
    SetRoot(nullptr);
    format_ = nullptr;
    ReleasePassword();
}

void CArchiveDoc::ReleasePassword()
{
    ReleaseKept(password_);
}

// The returned pointer carries no reference for the caller; the AddRef is for the member. After
// ReleasePassword the next call creates a new object, which knows nothing of earlier answers.
ICryptoGetTextPasswordOfItem* CArchiveDoc::GetOpenPassword()
{
    if (!password_) {
        password_ = new CGlobalGetTextPassword(VisibleMainWindow());
        password_->AddRef();
    }
    return password_;
}

IExtractProgress* CArchiveDoc::GetExtractProgress()
{
    if (!progress_) {
        progress_ = new CCOMExtractProgress(VisibleMainWindow());
        progress_->AddRef();
    }
    return progress_;
}

IGetItemInfo* CArchiveDoc::GetItemInfo()
{
    if (!newPath_) {
        newPath_ = new CGetNewFilePath();
        newPath_->AddRef();
    }
    return newPath_;
}

ISetItemText* CArchiveDoc::GetSetItemText()
{
    if (!itemText_) {
        IExtractProgress* progress = GetExtractProgress();
        // This is a second interface of the progress object, so item texts and progress reach the
        // same target. The query's own reference is the one itemText_ holds.
        if (progress)
            progress->QueryInterface(IID_ISetItemText, reinterpret_cast<void**>(&itemText_));
    }
    return itemText_;
}

ISetExtractResult* CArchiveDoc::GetSetExtractResult()
{
    if (!result_) {
        result_ = new CGlobalExtractResult();
        result_->AddRef();
    }
    return result_;
}

// The item text and the progress object have to go together; if one stayed, a later request would
// pair it with a different object. The getters build new objects afterwards.
void CArchiveDoc::ReleaseCallbacks()
{
    ReleaseKept(itemText_);
    ReleaseKept(progress_);
    ReleaseKept(password_);
    ReleaseKept(newPath_);
    ReleaseKept(result_);
}

// Items of a solid archive share compressed data and depend on what precedes them, so they are
// extracted on one thread.
unsigned CArchiveDoc::GetThreadCount()
{
    return notSolid_ ? GetExtractThreadSetting() : 1;
}

int CArchiveDoc::GetShowCommand(int)
{
    return SW_SHOW;
}

void CArchiveDoc::ShowError(const std::wstring& text)
{
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONERROR);
}

BOOL CArchiveDoc::OnOpenDocument(const wchar_t* path)
{
    // Each opening starts without a password remembered from before.
    ReleasePassword();
    // One password object serves both the format search and the opening, so both steps can use the
    // same answer.
    TComPtr<ICryptoGetTextPasswordOfItem> passwords(GetOpenPassword());

    HRESULT result = S_OK;
    const CFormatInfo* format = nullptr;
    if (!path || !*path) {
        result = E_INVALIDARG;
    } else {
        HRESULT code = S_OK;
        format = FindArchiveFormat(path, passwords.Get(), &code);
        // A search that ends without a format and without a real error, with S_FALSE (1) or S_OK,
        // is reported as an unknown format. The user then sees string 130 followed by (A0530082).
        if (!format)
            result = code == 1 || code == S_OK ? KX_E_UNKNOWN_FORMAT : code;
    }
    if (result == S_OK)
        result = OpenArchive(path, format, passwords.Get());

    openResult_ = result;
    if (result != S_OK) {
        std::wstring text;
        FormatErrorText(result, text, TRUE);
        ShowError(text);
        return FALSE;
    }
    format_ = format;
    SetModifiedFlag(FALSE);
    return TRUE;
}

HRESULT CArchiveDoc::OpenArchive(const wchar_t* path, const CFormatInfo* format,
                                 ICryptoGetTextPasswordOfItem* passwords)
{
    TComPtr<SevenZip::IInArchive> archive;
    HRESULT result = CreateInArchiveForFormat(format, archive.Out());
    // Success without an object is turned into an error here, so the code below can rely on
    // archive.
    if (result == S_OK && !archive)
        result = E_NOINTERFACE;
    if (result != S_OK)
        return result;

    auto callback = MakeObject<COpenCallback>(passwords);
    TComPtr<SevenZip::IInStream> stream;
    ::SetLastError(ERROR_SUCCESS);
    result = callback->GetStream(path, stream.Out());
    // The last error was cleared beforehand, so a value found now comes from GetStream: 2 becomes
    // 0x80070002. With no error recorded, ERROR_OPEN_FAILED keeps the result a failure.
    if (result != S_OK || !stream) {
        const DWORD error = ::GetLastError();
        return FAILED(result) ? result : HRESULT_FROM_WIN32(error ? error : ERROR_OPEN_FAILED);
    }

    const std::uint64_t maxStart = kMaxStartOffset;
    result = archive->Open(stream.Get(), &maxStart, callback.Get());
    // S_FALSE is the handler's way of saying the data is not an archive of its format. It is a
    // success code, so a FAILED test would miss it.
    if (result == S_FALSE)
        return KX_E_INVALID_ARCHIVE;
    if (result != S_OK)
        return result;

    std::uint32_t count = 0;
    result = archive->GetNumberOfItems(&count);
    if (result != S_OK) {
        archive->Close();
        return FAILED(result) ? result : KX_E_INVALID_ARCHIVE;
    }
    PROPVARIANT solid;
    ::PropVariantInit(&solid);
    if (SUCCEEDED(archive->GetArchiveProperty(kSolidProperty, &solid))) {
        // A handler that leaves the property empty makes no claim of being solid, which counts as
        // not solid.
        if (solid.vt == VT_EMPTY)
            notSolid_ = 1;
        else if (solid.vt == VT_BOOL)
            notSolid_ = solid.boolVal == VARIANT_FALSE ? 1 : 0;
    }
    ::PropVariantClear(&solid);

    // AddItem reads through the archive, so the tree is filled before Close. It is installed last
    // because SetRoot records the folders that exist at that moment.
    auto root = std::make_shared<CZipItemFolder>(FileNameOf(path));
    for (std::uint32_t index = 0; index < count; ++index)
        root->AddItem(archive.Get(), index);
    archive->Close();
    SetRoot(std::move(root));
    return S_OK;
}
