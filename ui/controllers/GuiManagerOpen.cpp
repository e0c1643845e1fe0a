// Opening, reopening and closing archives in the main window, and deleting
// the archive file itself.

#include "ui/controllers/GuiManager.h"
#include "ui/controllers/GuiManagerShared.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "app/VySTS.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "commands/LogManager.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "platform/ShellServices.h"
#include "platform/WinErrorMap.h"
#include "ui/controllers/GuiArchiveDevice.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/mainwindow/MektoMain.h"

#include <shellapi.h>

#include <algorithm>

namespace GUI {

namespace {

// Start in OpenArchiveCore can return either of these, and both lead to the version prompt. Only
// the encryption one lets the user carry on with the open; the compression one ends in
// kUpgradeNeeded whatever the answer.
constexpr Base::ResultWord kVersionEncryption = 0x2000601;
constexpr Base::ResultWord kVersionCompression = 0x2000701;
// FOF_ALLOWUNDO sends the file to the recycle bin where the shell can; the other two flags
// suppress the progress window and the confirmation question, so any asking has to happen before
// the call.
constexpr unsigned short kRecycleFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO;

Mediator* TheMediator()
{
    return Mediator::GetInstance();
}

// The usage number of an opened "etc" archive by its extension.
int UsageNumberOf(const std::wstring& path)
{
    // The folder part is cut off first, so that a dot in a folder name, as in "C:\a.b\file", is
    // not taken for the start of an extension.
    const size_t separator = path.find_last_of(L'\\');
    const std::wstring name = separator == std::wstring::npos ? path : path.substr(separator + 1);
    const size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos)
        return 0;
    const std::wstring extension = name.substr(dot + 1);
    // The position in this table is part of the result: "zip" gives 33, "exe" 34 and "7z" 42.
    // Reordering or inserting entries shifts the recorded numbers, and the loop bound of 10 must
    // match the table's length.
    static const wchar_t* const known[] = {L"zip", L"exe", L"mkt", L"lzh", L"tar", L"tgz", L"jar", L"iso", L"rar",
                                           L"7z"};
    for (int index = 0; index < 10; ++index) {
        if (SameText(extension, known[index]))
            return 33 + index;
    }
    // An extension outside the table gets 43, while a name without any dot has already returned 0,
    // which makes the caller record nothing.
    return 43;
}

// The first `depth` components of the path of the entry with that index;
// the fallback when there is none.
std::wstring FolderOfEntry(const Common::Helper::FileInfoList& entries, std::int32_t entry, size_t depth,
                           const std::wstring& fallback)
{
    const std::uint32_t count = entries.IsEmpty() ? 0 : entries.GetCount();
    for (std::uint32_t index = 0; index < count; ++index) {
        const Common::Helper::FileInfo record = entries.GetAt(index);
        if (record.IsEmpty() || static_cast<std::int32_t>(record.GetEntryIndex()) != entry || !record.GetPath())
            continue;
        const std::wstring path = record.GetPath();
        size_t from = 0;
        size_t end = std::wstring::npos;
        // Each round moves past one more backslash. With depth 2, "a\b\c.txt" stops at the second
        // one and yields "a\b". The entry "a\b" itself runs out of backslashes on the last level
        // and is returned whole, while plain "a" is too shallow and yields the fallback. Depth 0
        // would return the full path, so the caller asks only with a depth above zero.
        for (size_t level = 0; level < depth; ++level) {
            end = path.find(L'\\', from);
            if (end == std::wstring::npos)
                return level + 1 == depth ? path : fallback;
            from = end + 1;
        }
        return path.substr(0, end);
    }
    return fallback;
}

} // namespace

bool Manager::IsArchiveOpen() const
{
    srnd::WorkSpace* space = ShownSpace();
    return space && space->IsOpened();
}

std::wstring Manager::GetOpenArchivePath() const
{
    ArchiveManager* archives = Archives();
    if (!archives)
        return {};
    // After OpenInnerTar the current path is the unpacked tar in a work folder; the second path
    // then holds the outer file the user opened.
    return archives->GetSecondPathFlag() ? archives->GetSecondPath() : archives->GetCurrentArchivePath();
}

void Manager::SetCommentText(const std::wstring& text)
{
    if (!frame_)
        return;
    BottomSection& bottom = frame_->GetBottomSection();
    bottom.commentText = text;
    bottom.ShowComment();
}

Base::ResultWord Manager::OpenArchive(const std::wstring& path, OpenFailureInfo* info)
{
    BeginCommand(true);
    CreateProgressDialogs();
    // -1 stands for no chosen code page, so a choice made for an earlier archive does not carry
    // over to this one. ReopenWithCodePage leaves this out because it needs the choice.
    GetLanguages().SetChosenCodePage(-1);
    SetEntryCodePageFlag(kCodePageAutomatic);
    const Base::ResultWord result = OpenArchiveFile(path, info, 0);
    EndCommand(result, false);
    return result;
}

Base::ResultWord Manager::OpenRecentArchive(std::size_t index, OpenFailureInfo* info)
{
    // An index past the end of the list does nothing and still counts as success.
    if (index >= recentList_.GetEntries().size())
        return Base::Result::Success;
    // A copy is needed here, because the open adds to the same list and could otherwise change the
    // string while it is in use.
    const std::wstring path = recentList_.GetEntries()[index];
    CloseArchive();
    BeginCommand(true);
    CreateProgressDialogs();
    GetLanguages().SetChosenCodePage(-1);
    SetEntryCodePageFlag(kCodePageAutomatic);
    const Base::ResultWord result = OpenArchiveFile(path, info, 0);
    EndCommand(result, false);
    return result;
}

Base::ResultWord Manager::ReopenWithCodePage()
{
    BeginCommand(true);
    CreateProgressDialogs();
    Base::ResultWord result = kNoArchiveOpen;
    if (IsArchiveOpen()) {
        // Path, folder and entry indexes are all collected before CloseArchive, which empties the
        // tree and clears the stored paths.
        const std::wstring path = GetOpenArchivePath();
        std::wstring folder;
        if (viewHandler_) {
            if (BaseNameSpace* node = viewHandler_->GetSelectedFolderNode())
                folder = node->GetPathBelowRoot();
        }
        // The folder is found again through an entry below it: its name
        // changes with the code page, the entry's index does not.
        std::vector<std::int32_t> below;
        if (viewHandler_)
            CollectFolderEntries(viewHandler_->GetSelectedFolderNode(), below);
        // Components are one more than the backslashes: "a\b" has one and gives depth 2. An empty
        // folder means the root, depth 0, and needs no lookup after the reopen.
        const size_t depth = folder.empty() ? 0 : std::count(folder.begin(), folder.end(), L'\\') + 1;
        CloseArchive();
        result = OpenArchiveFile(path, nullptr, GetLanguages().GetChosenCodePage() != -1 ? 1 : 0);
        if (!below.empty() && depth) {
            if (srnd::WorkSpace* space = ShownSpace())
                folder = FolderOfEntry(space->GetFileList(), below.front(), depth, folder);
        }
        if (viewHandler_)
            viewHandler_->SelectPath(folder);
    }
    EndCommand(result, false);
    return result;
}

Base::ResultWord Manager::OpenArchiveFile(const std::wstring& path, OpenFailureInfo* info, std::uint32_t openMode)
{
    ArchiveManager* archives = Archives();
    if (!archives)
        return Base::Result::NotInitialised;
    // Edits of a program still running, or waiting for their re-store, are
    // offered before the archive they belong to goes.
    if (!keepTemporaries_) {
        OfferPendingEdits();
        // The password survives only when the same file is opened again; another path must not
        // inherit it.
        if (!SameText(path, archives->GetCurrentArchivePath()))
            SetArchivePassword(std::wstring(), 0);
        ReleaseTemporaries();
    }
    entryKinds_.Clear();
    ReleaseThumbnails();

    Base::ResultWord result = OpenArchiveCore(path, info, openMode);
    std::wstring formatName;
    if (Base::IsSuccess(result)) {
        // Cleared before OpenInnerTar gets its turn, since that method sets the flag again when
        // the inner archive takes the place of the outer one.
        archives->SetSecondPathFlag(false);
        if (srnd::WorkSpace* space = ShownSpace()) {
            const wchar_t* name = space->GetFormatInfo().GetName();
            // Read now, while the outer archive is still shown; the test for "etc" further down
            // therefore sees the outer format, not that of an inner tar.
            formatName = name ? name : L"";
        }
        const EnvironmentManager* settings = TheMediator() ? TheMediator()->GetEnvironmentManager() : nullptr;
        if (settings && settings->GetBool(Option::SmartTarGz) &&
            (SameText(formatName, L"gzip") || SameText(formatName, L"bzip") || SameText(formatName, L"bzip2")))
            result = OpenInnerTar(path, info);
    }
    // Tested anew because OpenInnerTar may have replaced the result with a failure.
    if (Base::IsSuccess(result)) {
        if (frame_ && frame_->m_hWnd) {
            frame_->SendMessage(kArchiveOpenedMessage, 0, 0);
        }
        SetTitle(path);
        if (archives->GetSecondPathFlag())
            archives->SetSecondPath(path);
        if (SameText(formatName, L"etc")) {
            const int number = UsageNumberOf(path);
            if (number)
                if (VySTS* recorder = GetStatisticsRecorder())
                    recorder->RecordEvent(number, "110");
        }
    }
    if (Base::IsSuccess(result)) {
        // Fetched again, since an inner tar may have replaced the work space seen above; comment
        // and thumbnail checks must use the archive now shown.
        srnd::WorkSpace* space = ShownSpace();
        std::wstring comment;
        if (space) {
            const wchar_t* text = space->GetArchiveInfo().GetComment();
            comment = text ? text : L"";
        }
        SetCommentText(comment);
        if (space && (entryKinds_.summary & SelectionKindFlags::kHasViewableImage) &&
            space->GetFormatInfo().GetInt(Common::Helper::FormatInfo::kKind, 0) == 0 &&
            space->GetArchiveInfo().GetInt(Common::Helper::ArchiveInfo::kSolid, 0) == 0)
            thumbnailsAllowed_ = true;
        SendRefresh();
    }
    return result;
}

Base::ResultWord Manager::OpenArchiveCore(const std::wstring& path, OpenFailureInfo* info, std::uint32_t openMode)
{
    ArchiveManager* archives = Archives();
    if (!archives)
        return Base::Result::NotInitialised;
    WIN32_FILE_ATTRIBUTE_DATA facts {};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts)) {
        Base::ResultWord result = Base::Win32ErrorToResult(::GetLastError());
        // A failed query must not be reported as success, even if the error code maps to it.
        if (Base::IsSuccess(result))
            result = kFormatNotSupported;
        AddActivityEntry(result, path);
        return result;
    }
    if (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        AddActivityEntry(kFormatNotSupported, path);
        return kFormatNotSupported;
    }
    // Both halves have to be zero: a file of exactly 4 GiB has a low part of 0 but a high part of
    // 1 and is not empty.
    if (facts.nFileSizeHigh == 0 && facts.nFileSizeLow == 0) {
        AddActivityEntry(kFileEmpty, path);
        return kFileEmpty;
    }

    // Each return below this point must pop the kind again, as the early one after the version
    // prompt does.
    PushCommandKind(kCommandOpen);
    // Owned here until SetCurrentArchiveDevice takes it; `installed` records the handover, and
    // without it the device is deleted at the end.
    auto* device = new GUIArchiveDevice;
    device->SetArchivePath(path.c_str());
    archives->SetCurrentArchivePath(path);
    bool installed = false;
    Base::ResultWord result = 0;
    {
        ManagerCmdOpen open(this, device);
        const Base::ResultWord started = open.Start();
        bool goOn = Base::IsSuccess(started);
        if (started == kVersionEncryption || started == kVersionCompression) {
            VersionPrompt prompt;
            prompt.value = started == kVersionEncryption ? 1 : 0;
            PromptVersionUpdate(prompt);
            if (prompt.answer != VersionPrompt::kContinue || started != kVersionEncryption) {
                open.Finish();
                PopCommandKind(kCommandOpen);
                delete device;
                return kUpgradeNeeded;
            }
            // Start returned a non-success code, but the user accepted it, so the open goes ahead
            // as if it had started normally.
            goOn = true;
        }
        open.SetOpenMode(openMode);
        open.SetCodePage(GetLanguages().GetChosenCodePage());
        // While the worker reads, the window stays live: it shows the first
        // rows as they are listed, under the busy cursor.
        const bool wasBusy = frame_ && frame_->IsBusy();
        if (goOn && frame_ && frame_->m_hWnd) {
            frame_->SetBusy(true);
            ::SetCursor(::LoadCursorW(nullptr, IDC_APPSTARTING));
            BeginLoadingRows();
        }
        result = goOn ? DispatchAndWait(open) : started;
        EndLoadingRows();
        // Any outcome except Cancelled hands the device over, including an error from the worker,
        // so the result alone does not tell who owns it.
        if (goOn && result != Base::Result::Cancelled) {
            archives->SetCurrentArchiveDevice(device);
            installed = true;
            if (viewHandler_) {
                viewHandler_->RebuildTree(nullptr);
                viewHandler_->OnFolderSelected(&viewHandler_->GetRoot());
                if (MektoTreeCtrl* tree = GetFolderTree()) {
                    if (HTREEITEM root = tree->GetRootItem()) {
                        tree->Expand(root, TVE_EXPAND);
                        tree->SelectItem(root);
                    }
                }
            }
            const std::vector<CommandKind> kinds = GetCommandKinds();
            // The tar unpacked by OpenInnerTar lies in a temporary folder and must not appear
            // among the recent archives.
            if (kinds.empty() || kinds.front() != kCommandOpenInnerTar)
                recentList_.Add(path);
        }
        // The details are filled in only for a real failure, and must be read before Finish while
        // the command's work space is still at hand. Callers that do not need them pass null.
        if (!Base::IsSuccess(result) && result != Base::Result::Cancelled && info) {
            srnd::WorkSpace* space = open.GetWorkSpace();
            const wchar_t* name = space ? space->GetFormatInfo().GetName() : nullptr;
            info->recognised = name && *name ? 1 : 0;
            if (info->recognised && archives->GetEngine()) {
                info->format = archives->GetEngine()->GetFormats().FindByName(name);
            } else if (space && !space->GetRestoreFormatName().empty() && archives->GetEngine()) {
                // A format that claimed the file as damaged is not attached,
                // but it recognised the file all the same.
                info->recognised = 1;
                info->format = archives->GetEngine()->GetFormats().FindByName(space->GetRestoreFormatName().c_str());
            }
        }
        open.Finish();
        if (goOn && frame_ && frame_->m_hWnd && !wasBusy) {
            frame_->SetBusy(false);
            ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
        }
    }
    PopCommandKind(kCommandOpen);
    if (!installed)
        delete device;
    return result;
}

void Manager::BeginLoadingRows()
{
    ::EnterCriticalSection(&loadingLock_);
    // loadingLock_ guards the queue, the posted flag and the window handle together. showsLoading_
    // is set and read outside it.
    loadingQueue_.clear();
    loadingPosted_ = false;
    loadingWindow_ = frame_ && frame_->m_hWnd ? frame_->m_hWnd : nullptr;
    ::LeaveCriticalSection(&loadingLock_);
    showsLoading_ = loadingWindow_ != nullptr;
}

void Manager::EndLoadingRows()
{
    ::EnterCriticalSection(&loadingLock_);
    loadingQueue_.clear();
    // With no window, QueueLoadingRows drops further rows and posts nothing. A message already in
    // the window's queue can still arrive, and the cleared showsLoading_ makes ShowLoadingRows
    // ignore it.
    loadingWindow_ = nullptr;
    ::LeaveCriticalSection(&loadingLock_);
    showsLoading_ = false;
    // The list shows its own rows again until the new ones are built.
    if (viewHandler_)
        viewHandler_->EndLoadingRows();
}

void Manager::QueueLoadingRows(std::vector<LoadingRow>& rows)
{
    ::EnterCriticalSection(&loadingLock_);
    HWND window = loadingWindow_;
    // Only the first batch since the last handling posts. If three batches arrive before the
    // window gets to them, one message is sent and ShowLoadingRows finds the rows of all three.
    const bool post = window && !loadingPosted_;
    if (window) {
        for (LoadingRow& row : rows)
            loadingQueue_.push_back(std::move(row));
        loadingPosted_ = loadingPosted_ || post;
    }
    ::LeaveCriticalSection(&loadingLock_);
    // The caller gets its vector back empty in either case, whether the rows were queued or
    // dropped.
    rows.clear();
    // One message stands for whatever the queue holds when it is handled.
    if (post)
        ::PostMessageW(window, kLoadingRowsMessage, 0, 0);
}

void Manager::ShowLoadingRows()
{
    std::vector<LoadingRow> rows;
    ::EnterCriticalSection(&loadingLock_);
    // Taking the rows and resetting the flag under one lock means that a batch queued afterwards
    // posts its own message. The list is filled outside the lock, so that QueueLoadingRows does
    // not wait for the drawing.
    rows.swap(loadingQueue_);
    loadingPosted_ = false;
    ::LeaveCriticalSection(&loadingLock_);
    if (!showsLoading_ || !viewHandler_ || viewHandler_->GetView() != 0)
        return;
    viewHandler_->AddLoadingRows(rows);
}

Base::ResultWord Manager::OpenInnerTar(const std::wstring& outerPath, OpenFailureInfo* info)
{
    ArchiveManager* archives = Archives();
    srnd::WorkSpace* space = ShownSpace();
    Mediator* mediator = TheMediator();
    // Success here and in the next checks means that there is nothing to unwrap and the outer
    // archive stays as it is.
    if (!archives || !space || !mediator || !archives->GetEngine())
        return Base::Result::Success;
    const Common::Helper::FileInfoList entries = space->GetFileList();
    if (entries.IsEmpty() || entries.GetCount() == 0)
        return Base::Result::Success;
    const wchar_t* entryName = entries.GetAt(0).GetPath();
    const std::wstring name = entryName ? entryName : L"";
    const size_t dot = name.find_last_of(L'.');
    // Only the first entry counts, and any extension known to the engine will do: "data.tar" is
    // looked up as "tar".
    if (dot == std::wstring::npos ||
        archives->GetEngine()->GetFormats().FindByExtension(name.substr(dot + 1).c_str()) < 0)
        return Base::Result::Success;

    // Without a work folder the outer archive stays open, the tar its entry.
    std::wstring folder = mediator->MakeWorkFolder();
    if (folder.empty())
        return Base::Result::Success;
    PushCommandKind(kCommandOpenInnerTar);
    if (folder.back() != L'\\')
        folder += L'\\';
    const std::wstring innerPath = folder + name;
    Base::ResultWord result = ExtractAllCore(folder);
    if (Base::IsSuccess(result)) {
        result = OpenArchiveCore(innerPath, info, 0);
        if (Base::IsSuccess(result)) {
            // This flag tells OpenArchiveFile to store the outer path as the second path.
            archives->SetSecondPathFlag(true);
        } else {
            // Entries logged by the failed inner attempt are dropped, because the outer archive is
            // opened again in its place and reports for itself.
            if (LogManager* log = mediator->GetLogManager())
                log->GetCollection().Clear();
            result = OpenArchiveCore(outerPath, info, 0);
            archives->SetSecondPathFlag(false);
        }
    } else {
        CloseArchive();
    }
    // Registered after the CloseArchive above, whose cleanup has then already run; a later
    // DeleteTemporaryFolders can remove the folder once the inner tar is no longer in use.
    AddTemporaryFolder(folder);
    PopCommandKind(kCommandOpenInnerTar);
    return result;
}

Base::ResultWord Manager::ExtractAllCore(const std::wstring& targetFolder)
{
    CmdExtract extract;
    Base::ResultWord result = extract.StartWithStatistics(false, targetFolder);
    if (Base::IsSuccess(result)) {
        srnd::WorkSpace* space = extract.GetWorkSpace();
        const Common::Helper::FileInfoList entries = space ? space->GetFileList() : Common::Helper::FileInfoList();
        const std::uint32_t count = entries.IsEmpty() ? 0 : entries.GetCount();
        for (std::uint32_t index = 0; index < count; ++index)
            extract.AddItem(index);
        result = DispatchAndWait(extract);
    }
    // Finish runs after a failed start too, so both outcomes leave by the same path.
    extract.Finish();
    return result;
}

Base::ResultWord Manager::CloseArchive()
{
    ArchiveManager* archives = Archives();
    // Waiting edits are offered while their archive is still open.
    OfferPendingEdits();
    BeginCommand(true);
    PushCommandKind(kCommandClose);
    entryKinds_.Clear();
    ReleaseThumbnails();
    if (srnd::WorkSpace* space = archives ? archives->GetCurrentWorkSpace() : nullptr)
        space->Reset();
    if (viewHandler_)
        viewHandler_->Reset();
    if (MektoMainListCtrl* list = GetMainListCtrl()) {
        if (list->m_hWnd)
            list->SendMessage(LVM_DELETEALLITEMS, 0, 0);
    }
    if (MektoTreeCtrl* tree = GetFolderTree()) {
        if (tree->m_hWnd)
            tree->SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    }
    if (archives) {
        // The device is let go before the temporary folders are deleted further down, since the
        // open archive may itself be a tar inside one of them.
        archives->SetCurrentArchiveDevice(nullptr);
        archives->SetCurrentArchivePath(std::wstring());
        archives->SetSecondPath(std::wstring());
    }
    PopCommandKind(kCommandClose);
    SetCommentText(std::wstring());
    SetArchivePassword(std::wstring(), -1);
    SendRefresh();
    SetTitle(std::wstring());
    ReleaseTemporaries();
    DeleteTemporaryFolders();
    if (archives)
        archives->SetSecondPathFlag(false);
    EndCommand(Base::Result::Success, false);
    return Base::Result::Success;
}

Base::ResultWord Manager::DeleteArchiveFile()
{
    BeginCommand(true);
    CreateProgressDialogs();
    ArchiveManager* archives = Archives();
    // Copied before CloseArchive, which clears the stored path.
    const std::wstring path = archives ? archives->GetCurrentArchivePath() : std::wstring();
    // Closing comes first so that the program no longer holds the file when the shell deletes it.
    // If the deletion fails, the archive stays closed and the shell's result is returned.
    CloseArchive();
    Base::ResultWord result = ShellDelete(path.c_str(), kRecycleFlags);
    if (Base::IsSuccess(result))
        result = CloseArchive();
    EndCommand(result, false);
    return result;
}

} // namespace GUI
