// Running files straight out of the open archive: one entry extracted alone
// and opened on a runner thread, the whole archive extracted into the shared
// temporary folder with the auto-run choices, and the archive's installer run
// from a work folder while the window stays alive.

#include "ui/controllers/GuiManager.h"
#include "ui/controllers/GuiManagerShared.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/MediatorUtilities.h"
#include "app/OptionTable.h"
#include "app/VySTS.h"
#include "commands/ArchiveManager.h"
#include "commands/Executer.h"
#include "commands/TemporaryFiles.h"
#include "engine/WorkSpace.h"
#include "platform/ExcludedExtensions.h"
#include "platform/FileNames.h"
#include "platform/OsVersion.h"
#include "platform/ProgramPaths.h"
#include "platform/ResourceText.h"
#include "platform/SelectionKinds.h"
#include "platform/ShellServices.h"
#include "resources/ExtractMainIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/ArchiveNameSpace.h"
#include "ui/controllers/ListRows.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/dialogs/AutoRunDlg.h"
#include "ui/mainwindow/MektoMain.h"
#include "ui/toolkit/FolderTree.h"

#include <shellapi.h>

#include <io.h>

namespace GUI {

namespace {

constexpr unsigned short kQuietDelete = FOF_SILENT | FOF_NOCONFIRMATION;   // 0x14
// Posted to the parent of the main list after a change of folder.
constexpr UINT kSelectFirstRowMessage = WM_APP + 46;                       // 32814
constexpr Base::ResultWord kProgramNotStarted = 0x64040500;
constexpr Base::ResultWord kApplicationQuitting = 0x900;
// The high word is the major and the low word the minor number: 9 * 65536 + 12 = 0x9000C. The
// comparison is strict, so 9.12 fails and 9.13 passes.
constexpr DWORD kViewerVersionFloor = 0x9000C;   // 9.12

// An empty name stays empty instead of becoming a lone backslash. Callers depend on this to
// recognise that no work folder was made.
std::wstring WithSlash(std::wstring folder)
{
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

void DeleteQuietly(const std::wstring& folder)
{
    std::wstring path = folder;
    while (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    if (!path.empty() && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        ShellDelete(path.c_str(), kQuietDelete);
}

// Every file and folder below the folder (which ends in '\\'), with whether
// it is a folder.
std::map<std::wstring, bool> TreeBelow(const std::wstring& folder)
{
    std::map<std::wstring, bool> tree;
    // Folders still to be read wait in a list instead of on the call stack, so depth is no
    // concern. Each waiting name ends in a backslash, which the search pattern and the map keys
    // rely on.
    std::vector<std::wstring> pending {folder};
    while (!pending.empty()) {
        const std::wstring current = pending.back();
        pending.pop_back();
        WIN32_FIND_DATAW found {};
        HANDLE search = ::FindFirstFileW((current + L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do {
            const std::wstring name = found.cFileName;
            // Following these two names would lead back to the same folder or up out of the tree.
            if (name == L"." || name == L"..")
                continue;
            const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            tree[current + name] = isFolder;
            // A junction or folder link is recorded but not entered. Otherwise files outside the
            // tree would be listed, RemoveAddedSince could delete them, and a link to a parent
            // would never end.
            if (isFolder && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                pending.push_back(current + name + L"\\");
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    return tree;
}

// Removes what lies below the folder now and did not before: a later run into
// a shared folder takes away only its own files. Contents go before their
// folder, which sorts ahead of them.
void RemoveAddedSince(const std::wstring& folder, const std::map<std::wstring, bool>& before)
{
    const std::map<std::wstring, bool> now = TreeBelow(folder);
    // The map is sorted by path, so C:\w\a comes before C:\w\a\b.txt. Walking backwards deletes
    // the file first, which matters because RemoveDirectoryW takes only empty folders.
    for (auto item = now.rbegin(); item != now.rend(); ++item) {
        // The comparison is by path alone. A file that was there earlier stays even if the failed
        // run has written over it.
        if (before.count(item->first))
            continue;
        if (item->second)
            ::RemoveDirectoryW(item->first.c_str());
        else
            ::DeleteFileW(item->first.c_str());
    }
}

// A dot counts only when it lies in the last path component: C:\a.b\file gives an empty string,
// while C:\a.b\x.tar.gz gives .gz.
std::wstring ExtensionWithDot(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return {};
    return path.substr(dot);
}

std::wstring FileNamePart(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The name comes from the entry's output name, which can differ from its stored path. An empty
// entry or a null name gives an empty string.
std::wstring WrittenName(const Common::Helper::FileInfo& entry)
{
    const wchar_t* name = entry.IsEmpty() ? nullptr : entry.GetOutputName(1);
    return name ? name : L"";
}

// A file that cannot be found yields a zero time.
FILETIME LastWriteOf(const std::wstring& path)
{
    FILETIME time {};
    WIN32_FIND_DATAW found {};
    HANDLE search = ::FindFirstFileW(path.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        time = found.ftLastWriteTime;
        ::FindClose(search);
    }
    return time;
}

EnvironmentManager* Options()
{
    return Settings();
}

// The image viewer takes the row's entry straight from the archive when the
// entry's extension is registered to it and the viewer is new enough.
bool ViewerTakesEntry(const std::wstring& archivePath, const std::wstring& entryPath, bool split)
{
    const std::wstring archiveExtension = ExtensionWithDot(archivePath);
    // Volumes are refused, whether recognised by the .001 ending or by the caller's flag, as is an
    // archive name without an extension.
    if (archiveExtension.empty() || SameText(archiveExtension, L".001") || split)
        return false;
    // Quotes enclose the one parameter: a path holding one would split it.
    if (archivePath.find(L'"') != std::wstring::npos || entryPath.find(L'"') != std::wstring::npos)
        return false;
    const std::wstring extension = ExtensionWithDot(entryPath);
    if (extension.empty())
        return false;
    std::wstring progId;
    // The user's own choice for the extension is asked first; the default value of the extension's
    // class serves only when there is no such choice.
    if (!GetUserChoiceProgId(extension.c_str(), progId) || progId.empty()) {
        progId.clear();
        ReadClassDefault(progId, extension.c_str());
    }
    // Only the first five characters are compared, so a ProgId such as VySee.jpg matches as well.
    // The length test turns shorter names away.
    if (progId.size() < 5 || !SameText(progId.substr(0, 5), L"VySee"))
        return false;
    const std::wstring viewer = GetViewerPath();
    VS_FIXEDFILEINFO fixed {};
    // The tests run from left to right: the version is compared only after a viewer path was found
    // and its version could be read.
    return !viewer.empty() && GetFileFixedVersion(viewer.c_str(), fixed) && fixed.dwProductVersionMS > kViewerVersionFloor;
}

} // namespace

// Acts on one activated row. The parent row and folders only move the view; a file is handed to
// the viewer or extracted alone into a new work folder and started by a runner. The runMode
// chooses between the file's own association and the two programs from the settings.
Base::ResultWord Manager::RunEntries(int row, int runMode)
{
    BeginCommand(true);
    CreateProgressDialogs();
    PushCommandKind(kCommandExtractAndRun);
    // The shared way out, which closes the command with Success. Exits that must report another
    // result pop the command kind and call EndCommand themselves, in the same order.
    const auto finish = [this]() -> Base::ResultWord {
        PopCommandKind(kCommandExtractAndRun);
        EndCommand(Base::Result::Success, false);
        return Base::Result::Success;
    };

    MektoListItems* rows = viewHandler_ ? viewHandler_->GetProvider().GetItems() : nullptr;
    MektoListItem* item = rows && row >= 0 && row < rows->GetCount() ? rows->GetAt(row) : nullptr;
    if (!item)
        return finish();
    const HWND listParent = GetMainList() ? ::GetParent(GetMainList()) : nullptr;
    Common::Helper::FileInfo entry;
    switch (item->GetKind()) {
    case MektoListItem::kParent:
        if (MektoTreeCtrl* tree = GetFolderTree(); tree && tree->m_hWnd) {
            // The row stands for the folder above the shown one, so the tree's selection moves to
            // the parent of its current item. At the root there is no parent and the selection
            // stays.
            const auto selected = reinterpret_cast<HTREEITEM>(::SendMessageW(tree->m_hWnd, TVM_GETNEXTITEM, TVGN_CARET, 0));
            const auto parent = reinterpret_cast<HTREEITEM>(
                ::SendMessageW(tree->m_hWnd, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(selected)));
            if (parent)
                ::SendMessageW(tree->m_hWnd, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(parent));
        }
        // Posted rather than sent, so the first row is selected only once this method has returned
        // to the message loop.
        if (listParent)
            ::PostMessageW(listParent, kSelectFirstRowMessage, 0, 0);
        return finish();
    case MektoListItem::kFolder: {
        BaseNameSpace* node = static_cast<NameSpaceListItem*>(item)->GetNode();
        if (!node)
            return finish();
        if (node->IsFolder()) {
            viewHandler_->OnFolderSelected(node);
            if (listParent)
                ::PostMessageW(listParent, kSelectFirstRowMessage, 0, 0);
            return finish();
        }
        // Only a node of kind 1 is cast to ArchiveNameSpace. For another kind the entry stays
        // empty and the check after the switch ends the command.
        if (node->GetKind() == 1)
            entry = static_cast<ArchiveNameSpace*>(node)->GetEntry();
        break;
    }
    case MektoListItem::kEntry:
        entry = static_cast<FileInfoListItem*>(item)->GetEntry();
        break;
    default:
        return finish();
    }
    if (entry.IsEmpty())
        return finish();

    ArchiveManager* archives = Archives();
    const std::wstring archivePath = archives ? archives->GetCurrentArchivePath() : std::wstring();
    const wchar_t* entryPathText = entry.GetPath();
    const std::wstring entryPath = entryPathText ? entryPathText : L"";
    srnd::WorkSpace* space = ShownSpace();
    const bool split = space && !space->GetArchiveInfo().IsEmpty() && space->GetArchiveInfo().IsSplit() != 0;
    if (ViewerTakesEntry(FileNamePart(archivePath), entryPath, split)) {
        // The manager can be used without a null check here: without one the archive path is
        // empty, has no extension, and ViewerTakesEntry has already said no.
        const std::wstring source =
            archives->GetSecondPathFlag() && !archives->GetSecondPath().empty() ? archives->GetSecondPath() : archivePath;
        // The second path was not among the strings checked by ViewerTakesEntry, so it needs its
        // own search for quotes. If one is found, the entry is extracted in the ordinary way
        // instead.
        if (source.find(L'"') == std::wstring::npos) {
            // Archive and entry travel as one quoted parameter joined by a question mark, for
            // example "D:\p.zip?img\a.jpg". No work folder is made on this route.
            RunProgram(L"\"" + source + L"?" + entryPath + L"\"", GetViewerPath());
            if (VySTS* recorder = GetStatisticsRecorder())
                recorder->ExecuteAction(L"Qvt1207_001");
            return finish();
        }
    }

    Mediator* mediator = Mediator::GetInstance();
    Base::ResultWord made = Base::Result::NotInitialised;
    // Each run gets its own work folder. If none can be made, the reason stored in made is
    // returned instead of Success.
    const std::wstring folder = WithSlash(mediator ? mediator->MakeWorkFolder(&made) : std::wstring());
    if (folder.empty()) {
        PopCommandKind(kCommandExtractAndRun);
        EndCommand(made, false);
        return made;
    }
    ExtractRequest request;
    request.targetFolder = folder.c_str();
    request.namesOnly = 1;
    request.quiet = 1;
    // Filled by the extraction with the names it had to change, keyed by entry index. It is read
    // below to find the file that was really written.
    std::map<std::int32_t, std::wstring> renamed;
    Base::ResultWord result;
    {
        ExeCmdExtract command(this);
        ExtractItems items;
        // The extraction is given the list row, whereas the map of changed names and the runner's
        // record use the entry index.
        items.indices = {row};
        result = ExtractEntriesWith(request, command, &renamed, items);
    }
    if (!Base::IsSuccess(result)) {
        DeleteQuietly(folder);
        return finish();
    }

    const std::int32_t index = static_cast<std::int32_t>(entry.GetEntryIndex());
    const auto found = renamed.find(index);
    // A changed name takes precedence over the entry's own output name. Just the last component is
    // kept because the file lies directly in the work folder.
    const std::wstring name = found != renamed.end() ? FileNamePart(found->second) : FileNamePart(WrittenName(entry));
    const std::wstring path = folder + name;

    ExecuteRequest run;
    run.window = mediator ? mediator->GetMessageWindow() : nullptr;
    run.temporaryFiles = std::make_shared<TemporaryFiles>(folder);
    EnvironmentManager* settings = Options();
    const std::wstring defaultProgram = settings ? settings->GetString(Option::DefaultProgram) : std::wstring();
    const std::wstring chosenProgram = settings ? settings->GetString(Option::SpecifiedProgram) : std::wstring();

    // The update session is shared by all runners. Only the first one starts it and clears the
    // changed entries; doing so while others run would lose the changes they have recorded.
    if (runners_.empty()) {
        changedEntries_.clear();
        const Base::ResultWord started = updateCommand_.StartUpdate();
        if (!Base::IsSuccess(started)) {
            updateCommand_.Finish();
            DeleteQuietly(folder);
            PopCommandKind(kCommandExtractAndRun);
            EndCommand(started, false);
            return started;
        }
        updateCommand_.SetCodePage(GetLanguages().GetChosenCodePage());
    }

    auto file = std::make_shared<TemporaryFileEntry>();
    file->path = path;
    // Time and size are taken after the extraction and before a program gets the file, so they
    // describe its unedited state.
    file->lastWriteTime = LastWriteOf(path);
    file->size = GetFileSizeOf(path.c_str());
    file->entryId = index;
    run.temporaryFiles->Add(file);

    int mode = runMode;
    // Mode 3 means the default program, but under this option it is a fallback. If the extension
    // has a registered program whose file exists, mode 1 is used instead; _waccess with 0 tests
    // existence only.
    if (mode == 3 && settings && settings->GetBool(Option::ExecuteDefPrgIfNotRegisteredPrg) && !defaultProgram.empty()) {
        std::wstring registered;
        const std::wstring extension = ExtensionWithDot(path);
        if (!extension.empty() && GetDefaultProgram(extension.c_str(), registered) &&
            ::_waccess(registered.c_str(), 0) == 0)
            mode = 1;
    }
    // Modes 2 and 3 start a program from the settings with the file as its target. Otherwise the
    // file itself is put in the program's place.
    switch (mode) {
    case 2:
        run.programPath = Base::PathString(chosenProgram);
        run.targetPath = Base::PathString(path);
        break;
    case 3:
        run.programPath = Base::PathString(defaultProgram);
        run.targetPath = Base::PathString(path);
        break;
    default:
        // Unknown modes are folded into 1, so the runner's second option below holds 1, 2 or 3: a
        // runMode of 0 arrives there as 1.
        mode = 1;
        run.programPath = Base::PathString(path);
        break;
    }
    run.firstOption = 1;
    run.secondOption = mode;
    StartRunner(run);
    return finish();
}

// Extracts the whole archive into a temporary folder shared by successive runs, collects what it
// holds on the way, and lets the user choose what to open. A choice is either carried out here at
// once, ending in Skip, or passed to a runner.
Base::ResultWord Manager::OpenTemporaryArchive()
{
    if (!IsArchiveOpen())
        return kNoArchiveOpen;
    BeginCommand(true);
    CreateProgressDialogs();
    PushCommandKind(kCommandExtractAndRun);
    Base::ResultWord result = Base::Result::Skip;
    srnd::WorkSpace* space = ShownSpace();
    const Common::Helper::FileInfoList entries = space ? space->GetFileList() : Common::Helper::FileInfoList();
    const std::uint32_t count = entries.IsEmpty() ? 0 : entries.GetCount();

    // One encrypted file at a time: its password travels with its runner.
    if (!runners_.empty()) {
        const ExecuteRequest first = runners_.front()->GetRequest();
        std::uint32_t cryptType = 0;
        if (first.temporaryFiles) {
            TemporaryFilesIteration files(*first.temporaryFiles);
            while (TemporaryFiles::EntryPointer file = files.Next()) {
                // The entry id is used as an index into the shown archive's list, so a negative or
                // too large id is passed over.
                if (file->entryId >= 0 && static_cast<std::uint32_t>(file->entryId) < count) {
                    cryptType = static_cast<std::uint32_t>(entries.GetAt(static_cast<std::uint32_t>(file->entryId)).GetCryptType());
                    if (cryptType)
                        break;
                }
            }
        }
        // Encryption is found in three ways: a path carried in the first runner's request, a crypt
        // type on one of that runner's files, or an encrypted entry anywhere in the open archive.
        // One is enough to refuse the second run.
        bool encrypted = !first.unusedPath.Get().empty() || cryptType != 0;
        for (std::uint32_t index = 0; index < count && !encrypted; ++index)
            encrypted = entries.GetAt(index).GetCryptType() != 0;
        if (encrypted) {
            ::MessageBoxW(nullptr, Base::LoadResourceText(IDS_XM_ONE_ENCRYPTED_FILE).c_str(),
                          Base::LoadResourceText(IDS_XM_WARNING_CAPTION).c_str(), MB_ICONWARNING);
            PopCommandKind(kCommandExtractAndRun);
            EndCommand(Base::Result::Success, false);
            return 0;
        }
    }

    // The summary's scope: the shown folder, a selected folder, or every entry
    // with the selected file first.
    ArchiveNameSpace* node = nullptr;
    // Declared outside the extraction's block because the command gets only its address, and the
    // offers below read it after the command is gone.
    MediaSelectionSummary summary;
    // Starting from -1 makes the list search from its first row, so with several rows selected the
    // topmost one counts.
    const int selected = GetMainList()
        ? static_cast<int>(::SendMessageW(GetMainList(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED))
        : -1;
    MektoListItems* rows = viewHandler_ ? viewHandler_->GetProvider().GetItems() : nullptr;
    MektoListItem* item = rows && selected >= 0 && selected < rows->GetCount() ? rows->GetAt(selected) : nullptr;
    const bool folderView = viewHandler_ && viewHandler_->GetView() == 0;
    // With no row selected in the folder view, the shown folder sets the scope. A node of another
    // kind leaves it null, which means no folder limit.
    if (folderView && !item) {
        BaseNameSpace* shown = viewHandler_->GetSelectedFolderNode();
        node = shown && shown->GetKind() == 1 ? static_cast<ArchiveNameSpace*>(shown) : nullptr;
    } else if (item && item->GetKind() == MektoListItem::kFolder) {
        BaseNameSpace* rowNode = static_cast<NameSpaceListItem*>(item)->GetNode();
        if (rowNode && rowNode->IsFolder())
            node = folderView && rowNode->GetKind() == 1 ? static_cast<ArchiveNameSpace*>(rowNode) : nullptr;
        else
            summary.focusedIndex = GetRowEntryIndex(selected);
    } else if (item && item->GetKind() == MektoListItem::kEntry) {
        summary.focusedIndex = GetRowEntryIndex(selected);
    }

    // A set left by an earlier run is used again together with its folder. newSet records which
    // case applies, because only a folder made by this run may be deleted whole when it fails.
    std::shared_ptr<TemporaryFiles> files = temporaryArchive_;
    const bool newSet = !files;
    std::wstring folder;
    if (newSet) {
        Mediator* mediator = Mediator::GetInstance();
        Base::ResultWord made = Base::Result::NotInitialised;
        folder = WithSlash(mediator ? mediator->MakeWorkFolder(&made) : std::wstring());
        if (folder.empty()) {
            PopCommandKind(kCommandExtractAndRun);
            EndCommand(made, false);
            return made;
        }
        files = std::make_shared<TemporaryFiles>(folder);
    } else {
        folder = WithSlash(files->GetBaseFolder());
    }
    // The folder is shared with the programs of the earlier runs: only what
    // this run adds may go again.
    const std::map<std::wstring, bool> before = newSet ? std::map<std::wstring, bool>() : TreeBelow(folder);

    {
        // The command receives the scope, the summary and the file set together, so one pass over
        // the archive both writes the files and collects what the dialog will offer.
        AutoRunCmdExtract command(this, folder, node, &summary, files);
        ExtractRequest request;
        request.targetFolder = folder.c_str();
        request.quiet = 1;
        request.offerSafeFolder = 1;
        result = ExtractAllWith(request, command);
    }
    if (!Base::IsSuccess(result)) {
        // A program of an earlier run may still have its file open there:
        // its saved edits are offered before anything goes, and its files
        // and the shared set stay whatever the answer.
        if (newSet) {
            DeleteQuietly(folder);
        } else {
            if (OfferPendingEdits()) {
                // The window shows the archive with the edits; the earlier
                // runs' programs, files and runners carry on.
                keepTemporaries_ = true;
                // The flag is raised only around this call, since reopening the archive would
                // otherwise be free to drop the shared files.
                ReopenAtSameFolder();
                keepTemporaries_ = false;
            }
            // Comes after the question about edits, and compares with the list taken before the
            // extraction.
            RemoveAddedSince(folder, before);
        }
        PopCommandKind(kCommandExtractAndRun);
        EndCommand(result, false);
        return result;
    }
    // The members are set only after a successful extraction. Set earlier, a failed first run
    // would leave them pointing at a folder that has just been deleted.
    if (newSet) {
        temporaryArchive_ = files;
        temporaryArchivePath_ = folder;
    }

    // The offers: the media kinds by descending count, then a document, the
    // installer and the folder; nothing the do-not-extract list names.
    EnvironmentManager* settings = Options();
    std::wstring exclusions = settings ? settings->GetString(Option::ExceptExtractExtensions) : std::wstring();
    // Turns an entry index into a path in the temporary folder. An index outside the list, such as
    // -1 for nothing found, gives an empty string.
    const auto entryPathOf = [&](std::int32_t index) -> std::wstring {
        if (index < 0 || static_cast<std::uint32_t>(index) >= count)
            return {};
        return folder + WrittenName(entries.GetAt(static_cast<std::uint32_t>(index)));
    };
    std::vector<AutoRunEntry> offers;
    // Offers pass through this filter one by one, so an excluded extension removes a single choice
    // and the others keep their order.
    const auto offer = [&](int kind, const std::wstring& path, const std::wstring& program) {
        if (IsExcludedExtension(exclusions, path))
            return;
        AutoRunEntry entry;
        entry.kind = kind;
        entry.path = path.c_str();
        entry.program = program.c_str();
        offers.push_back(entry);
    };
    struct Media {
        int kind;
        MediaKind media;
    };
    std::vector<Media> media {{5, MediaKindVideo}, {4, MediaKindAudio}, {3, MediaKindImage}};
    // Equal counts keep the order video, audio, image because the sort is stable. Counts of 2
    // video, 5 audio and 2 image files give audio, video, image.
    std::stable_sort(media.begin(), media.end(),
                     [&](const Media& a, const Media& b) { return summary.counts[a.media] > summary.counts[b.media]; });
    for (const Media& kind : media) {
        if (summary.counts[kind.media] > 0)
            offer(kind.kind, entryPathOf(summary.firstIndexes[kind.media]), summary.programs[kind.media]);
    }
    if (summary.firstIndexes[MediaKindDocument] >= 0)
        offer(6, entryPathOf(summary.firstIndexes[MediaKindDocument]), std::wstring());
    if (summary.installerIndex >= 0)
        offer(2, entryPathOf(summary.installerIndex), std::wstring());
    offer(1, folder, std::wstring());

    ArchiveManager* archives = Archives();
    const std::wstring archivePath = archives ? archives->GetCurrentArchivePath() : std::wstring();
    AutoRunDlg dialog(frame_, archivePath.c_str());
    dialog.entries = offers;
    const INT_PTR answer = RunDialog(dialog);
    // Closing the dialog in another way than with OK gives 0, which falls to the default case and
    // ends as Cancelled.
    const int chosen = answer == IDOK ? dialog.chosenKind : 0;

    std::wstring program;
    std::shared_ptr<std::vector<std::int32_t>> list;
    switch (chosen) {
    case 1:
        result = OpenFolder(folder);
        // Skip marks a choice that is already complete, so the block that starts a runner below is
        // passed over.
        if (Base::IsSuccess(result))
            result = Base::Result::Skip;
        else
            AddActivityEntry(result, Base::LoadResourceText(IDS_OPEN_FOLDER_TO_VIEW));
        break;
    case 2: {
        const std::wstring file = entryPathOf(summary.installerIndex);
        const HINSTANCE opened =
            ::ShellExecuteW(frame_ ? frame_->m_hWnd : nullptr, nullptr, file.c_str(), nullptr, nullptr, SW_SHOW);
        // ShellExecuteW reports success by a value above 32; smaller values are error codes.
        if (reinterpret_cast<INT_PTR>(opened) > 32) {
            result = Base::Result::Skip;
        } else {
            result = 0;
            AddActivityEntry(0, file.substr(std::min(folder.size(), file.size())));
        }
        break;
    }
    case 3:
    case 6: {
        // Image and document differ only in the index they use. The file itself is put in the
        // program's place, so it opens by its association.
        const std::int32_t first = summary.firstIndexes[chosen == 3 ? MediaKindImage : MediaKindDocument];
        program = entryPathOf(first);
        result = program.empty() ? 0 : Base::Result::Success;
        break;
    }
    case 4:
    case 5: {
        const MediaKind kind = chosen == 4 ? MediaKindAudio : MediaKindVideo;
        // Sound and video start the program found during the extraction and hand it a list of
        // entries instead of a single file.
        program = summary.programs[kind];
        list = chosen == 4 ? summary.audioList : summary.videoList;
        result = Base::Result::Success;
        break;
    }
    default:
        result = Base::Result::Cancelled;
        break;
    }

    // Skip passes IsSuccess too, so it has to be excluded by name.
    if (Base::IsSuccess(result) && result != Base::Result::Skip) {
        bool ready = true;
        // The same rule as in RunEntries: the first runner opens the update session. If that
        // fails, no runner is started and the error becomes the result.
        if (runners_.empty()) {
            changedEntries_.clear();
            const Base::ResultWord started = updateCommand_.StartUpdate();
            if (!Base::IsSuccess(started)) {
                updateCommand_.Finish();
                result = started;
                ready = false;
            }
        }
        if (ready) {
            ExecuteRequest run;
            Mediator* mediator = Mediator::GetInstance();
            run.window = mediator ? mediator->GetMessageWindow() : nullptr;
            // The runner shares ownership of the set with the manager, so the set lives as long as
            // either holds it.
            run.temporaryFiles = files;
            run.programPath = Base::PathString(program);
            run.entryIds = list;
            // An option of 2 tells the runner that a list of entries comes with the request; 1
            // stands for a single file.
            run.firstOption = list ? 2 : 1;
            StartRunner(run);
        }
    }
    PopCommandKind(kCommandExtractAndRun);
    EndCommand(result, false);
    return result;
}

Base::ResultWord Manager::RunSetup()
{
    BeginCommand(true);
    CreateProgressDialogs();
    srnd::WorkSpace* space = ShownSpace();
    const Common::Helper::FileInfoList entries = space ? space->GetFileList() : Common::Helper::FileInfoList();
    const std::uint32_t count = entries.IsEmpty() ? 0 : entries.GetCount();
    std::wstring installer;
    std::uint32_t installerIndex = 0;
    // The first flagged entry with a path wins. A flagged entry whose path is null leaves the name
    // empty, so the search goes on.
    for (std::uint32_t index = 0; index < count && installer.empty(); ++index) {
        if (GetEntryFlags(static_cast<int>(index)) & SelectionKindFlags::kItemInstaller) {
            const wchar_t* path = entries.GetAt(index).GetPath();
            installer = path ? path : L"";
            // The index is kept beside the name because it still finds the entry when the
            // extraction has changed the name.
            installerIndex = index;
        }
    }
    if (installer.empty())
        return 0;

    PushCommandKind(kCommandRunSetup);
    Mediator* mediator = Mediator::GetInstance();
    Base::ResultWord made = Base::Result::NotInitialised;
    const std::wstring folder = WithSlash(mediator ? mediator->MakeWorkFolder(&made) : std::wstring());
    if (folder.empty()) {
        PopCommandKind(kCommandRunSetup);
        EndCommand(made, false);
        return made;
    }
    ExtractRequest request;
    request.targetFolder = folder.c_str();
    request.quiet = 1;
    Base::ResultWord result;
    {
        CmdExtract command;
        // The whole archive is extracted, not the installer alone, so files that the installer
        // expects beside it are present.
        result = ExtractAllWith(request, command);
        // The file to start is the one the extraction wrote: a stored name
        // the folder cannot hold was changed on the way.
        if (srnd::WorkSpace* written = command.GetWorkSpace()) {
            const Common::Helper::FileInfoList list = written->GetFileList();
            if (!list.IsEmpty() && installerIndex < list.GetCount()) {
                const wchar_t* name = list.GetAt(installerIndex).GetOutputName(1);
                if (name && *name)
                    installer = name;
            }
        }
        command.Finish();
    }
    if (Base::IsSuccess(result)) {
        const std::wstring program = folder + installer;
        SHELLEXECUTEINFOW start {};
        start.cbSize = sizeof(start);
        // Asks the shell for the process handle, which is needed for the wait. The shell may
        // succeed without giving one, for instance when a running process takes over the file; the
        // loop is then skipped.
        start.fMask = SEE_MASK_NOCLOSEPROCESS;
        start.lpVerb = L"open";
        start.lpFile = program.c_str();
        start.lpParameters = L"";
        // The installer starts in the work folder, so relative names it uses lead to the extracted
        // files.
        start.lpDirectory = folder.c_str();
        start.nShow = SW_SHOW;
        if (::ShellExecuteExW(&start)) {
            // Waits in steps of at most 100 ms and handles one window message between them, which
            // keeps the window painting and responding while the installer runs.
            while (start.hProcess && ::WaitForSingleObject(start.hProcess, 100) == WAIT_TIMEOUT) {
                MSG message;
                if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                    // This loop has taken the quit message out of the queue. It is posted again so
                    // that the main loop also sees it, with the same exit code.
                    if (message.message == WM_QUIT) {
                        ::PostQuitMessage(static_cast<int>(message.wParam));
                        result = kApplicationQuitting;
                        break;
                    }
                    ::TranslateMessage(&message);
                    ::DispatchMessageW(&message);
                }
            }
        } else {
            result = kProgramNotStarted;
        }
        if (start.hProcess)
            ::CloseHandle(start.hProcess);
        // An entry is written after success as well as after failure. A failed extraction does not
        // come here.
        AddActivityEntry(result, installer);
    }
    DeleteQuietly(folder);
    PopCommandKind(kCommandRunSetup);
    EndCommand(result, false);
    return result;
}

} // namespace GUI
