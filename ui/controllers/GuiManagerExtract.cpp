// Extracting entries of the open archive from the main window: the two
// commands of the frame, the cores every other extracting operation reuses,
// the screening of entries one by one (the do-not-extract list, the
// suspicious-file warning, the safe folder), the archive deleted after the
// extraction, and the virus scan of extracted entries.

#include "ui/controllers/GuiManager.h"
#include "ui/controllers/GuiManagerShared.h"

#include "app/EnvironmentManager.h"
#include "app/HandOvers.h"
#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "app/ProgramLauncher.h"
#include "app/VySTS.h"
#include "commands/ArchiveDevice.h"
#include "commands/ArchiveManager.h"
#include "commands/TempItem.h"
#include "engine/WorkSpace.h"
#include "platform/ExcludedExtensions.h"
#include "platform/ResourceText.h"
#include "platform/TextFunctions.h"
#include "resources/ExtractMainIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/ArchiveNameSpace.h"
#include "ui/controllers/ListRows.h"
#include "ui/controllers/ModeBackgroundJobs.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/dialogs/SuspicionWarnings.h"
#include "ui/mainwindow/MektoMain.h"

#include <shlwapi.h>

#include <algorithm>
#include <memory>
#include <set>

namespace GUI {

namespace {

// This value has two uses. AddItem answers with it when an entry calls for a warning, and
// AddEntryChecked passes it on once the safe folder has taken over. IsStop counts it as a stop, so
// AddItem's answer must be dealt with in AddEntryChecked before the callers see it.
constexpr Base::ResultWord kSafeFolderTookOver = 0x401;   // 1025
constexpr Base::ResultWord kStartFailed = 0x64040500;

// The extraction stopped before the job: the user refused, the safe folder
// took over, or its hand-over could not start.
bool IsStop(Base::ResultWord result)
{
    return result == Base::Result::Cancelled || result == kSafeFolderTookOver || result == kStartFailed;
}

// The size test keeps a path that is only a backslash from becoming empty. "C:\out\\" becomes
// "C:\out".
std::wstring WithoutTrailingBackslash(std::wstring path)
{
    while (path.size() > 1 && path.back() == L'\\')
        path.pop_back();
    return path;
}

// A dot counts only after the last separator: "x\a.tar.gz" gives ".gz", while "a.b\readme" gives
// nothing.
std::wstring ExtensionWithDot(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return {};
    return path.substr(dot);
}

// Without a recorder nothing is recorded and nobody is told, so callers need not check first.
void RecordUsage(int number, const char* code)
{
    if (VySTS* recorder = GetStatisticsRecorder())
        recorder->RecordEvent(number, code);
}

void SendUsageAction(const wchar_t* action)
{
    if (VySTS* recorder = GetStatisticsRecorder())
        recorder->ExecuteAction(action);
}

// The usage action for the kind of file the entry's extension names.
void SendPerceivedTypeAction(const std::wstring& path)
{
    const std::wstring extension = ExtensionWithDot(path);
    // A name that ends in a dot yields just ".", which names no type.
    if (extension.size() < 2)
        return;
    PERCEIVED perceived = PERCEIVED_TYPE_UNSPECIFIED;
    PERCEIVEDFLAG flags = 0;
    if (FAILED(::AssocGetPerceivedType(extension.c_str(), &perceived, &flags, nullptr)))
        perceived = PERCEIVED_TYPE_UNSPECIFIED;
    // Windows may know no type for office documents, so a failed or empty answer falls back to a
    // fixed list of extensions. An answer that Windows did give is not overruled.
    if (perceived == PERCEIVED_TYPE_UNSPECIFIED || perceived == PERCEIVED_TYPE_UNKNOWN) {
        static const wchar_t* const kDocuments[] = {L".doc", L".docx", L".ppt", L".pptx", L".xls", L".xlsx",
                                                    L".hwp", L".hwpx"};
        for (const wchar_t* document : kDocuments) {
            if (SameText(extension, document))
                perceived = PERCEIVED_TYPE_DOCUMENT;
        }
    }
    switch (perceived) {
    case PERCEIVED_TYPE_TEXT:
    case PERCEIVED_TYPE_DOCUMENT:
        SendUsageAction(L"Qvt1202_001");
        break;
    case PERCEIVED_TYPE_IMAGE:
        SendUsageAction(L"Qvt1202_002");
        break;
    case PERCEIVED_TYPE_VIDEO:
        SendUsageAction(L"Qvt1202_003");
        break;
    case PERCEIVED_TYPE_AUDIO:
        SendUsageAction(L"Qvt1202_004");
        break;
    case PERCEIVED_TYPE_SYSTEM:
        SendUsageAction(L"Qvt1202_005");
        break;
    default:
        break;
    }
}

// An index outside the list gives empty text. This also covers a negative entry cast by the
// caller: -1 arrives as 4294967295 and fails the range test. The text is returned as a copy, so it
// outlives the local entry record.
std::wstring EntryPath(const Common::Helper::FileInfoList& entries, std::uint32_t index)
{
    if (entries.IsEmpty() || index >= entries.GetCount())
        return {};
    const Common::Helper::FileInfo entry = entries.GetAt(index);
    const wchar_t* path = entry.IsEmpty() ? nullptr : entry.GetPath();
    return path ? path : L"";
}

std::wstring FormatText(UINT id, const std::wstring& argument)
{
    std::wstring text;
    Base::FormatString(text, Base::LoadResourceText(id).c_str(), argument.c_str());
    return text;
}

// The size of the file, 0 when it is not there.
std::uint64_t FileSizeOf(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA facts {};
    if (path.empty() || !::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts))
        return 0;
    // The high half must be widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. A high part of 1 with a low part of 0 gives 4294967296 bytes.
    return (static_cast<std::uint64_t>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
}

bool FileExists(const std::wstring& path)
{
    // Only the attributes are asked for, so an existing folder counts as well.
    return !path.empty() && ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

// Finds the first bucket whose bound lies above the size. The bounds are exclusive: 512000 bytes
// are no longer in the first bucket and give event 41, 25 MiB give event 3, and exactly 4096 MiB
// fall through the table to event 38.
SizeUsageEvent PickSizeUsageEvent(std::uint64_t size)
{
    constexpr std::uint64_t MiB = 1048576;
    struct Bucket {
        std::uint64_t below;
        SizeUsageEvent event;
    };
    // The rows must stay in rising order, since the loop stops at the first fit. The 64-bit type
    // of MiB matters too: 4096 * MiB does not fit into 32 bits.
    static const Bucket kBuckets[] = {
        {512000, {40, "1109"}},        {MiB, {41, "1109"}},           {20 * MiB, {2, "1110"}},
        {40 * MiB, {3, "1110"}},       {60 * MiB, {4, "1110"}},       {80 * MiB, {5, "1110"}},
        {100 * MiB, {32, "1109"}},     {500 * MiB, {33, "1109"}},     {1024 * MiB, {34, "1109"}},
        {2048 * MiB, {35, "1109"}},    {3072 * MiB, {36, "1109"}},    {4096 * MiB, {37, "1109"}},
    };
    for (const Bucket& bucket : kBuckets) {
        if (size < bucket.below)
            return bucket.event;
    }
    return {38, "1109"};
}

// --- the frame's commands -----------------------------------------------------------

Base::ResultWord Manager::ExtractAll(const std::wstring& targetFolder, bool deleteArchive, bool openFolder)
{
    BeginCommand(true);
    CreateProgressDialogs();
    ExtractRequest request;
    // The request holds only a pointer into targetFolder, so that string must live until the
    // extraction returns.
    request.targetFolder = targetFolder.c_str();
    request.deleteArchive = deleteArchive ? 1 : 0;
    request.openFolder = openFolder ? 1 : 0;
    // Only this command turns the offer on. ExtractEntries leaves the field at its default, and
    // the value decides whether the suspicion warning offers the safe folder.
    request.offerSafeFolder = 1;
    const Base::ResultWord result = ExtractAllCore(request);
    // The scan runs before EndCommand, as part of the same command. It needs a successful
    // extraction, a scanner that is ready and the option switched on.
    if (Base::IsSuccess(result) && IsVirusScannerReady() && Settings() &&
        Settings()->GetBool(Option::ScanVirusOnExtracting))
        ScanOutputForViruses();
    EndCommand(result, false);
    return result;
}

Base::ResultWord Manager::ExtractEntries(const std::vector<int>& rows, const std::wstring& targetFolder,
                                         bool deleteArchive, bool openFolder)
{
    BeginCommand(true);
    CreateProgressDialogs();
    ExtractRequest request;
    request.targetFolder = targetFolder.c_str();
    request.deleteArchive = deleteArchive ? 1 : 0;
    request.openFolder = openFolder ? 1 : 0;
    ExtractItems items;
    // The indices are rows of the list here, and AddSelectedEntries turns them into entries. A
    // folder row can stand for many entries.
    items.kind = ExtractItems::kRows;
    items.indices = rows;
    const Base::ResultWord result = ExtractEntriesCore(request, items);
    if (Base::IsSuccess(result) && IsVirusScannerReady() && Settings() &&
        Settings()->GetBool(Option::ScanVirusOnExtracting))
        ScanOutputForViruses();
    EndCommand(result, false);
    return result;
}

// --- the cores ---------------------------------------------------------------------------

Base::ResultWord Manager::ExtractAllCore(const ExtractRequest& request)
{
    CmdExtract command;
    const Base::ResultWord result = ExtractAllWith(request, command);
    // The result was copied before the command is finished. ExtractAllWith leaves Finish to its
    // caller, so that the caller can still read from the command after the extraction.
    command.Finish();
    return result;
}

Base::ResultWord Manager::ExtractEntriesCore(const ExtractRequest& request, const ExtractItems& items)
{
    CmdExtract command;
    const Base::ResultWord result = ExtractEntriesWith(request, command, nullptr, items);
    command.Finish();
    return result;
}

Base::ResultWord Manager::ExtractAllWith(const ExtractRequest& request, CmdExtract& command)
{
    // Kept in a variable because the same kind has to be popped at the end.
    const CommandKind kind = request.openFolder ? kCommandExtractAndOpen : kCommandExtract;
    PushCommandKind(kind);
    const std::wstring target = request.targetFolder ? request.targetFolder : L"";
    currentTargetFolder = target;
    ArchiveManager* archives = Archives();
    const std::wstring archivePath = archives ? archives->GetCurrentArchivePath() : std::wstring();

    // A quiet request leaves the remembered output folder alone and skips both the size event and
    // the size warning.
    if (!request.quiet) {
        SetLastOutputFolder(target);
        const bool present = FileExists(archivePath);
        const std::uint64_t size = present ? FileSizeOf(archivePath) : 0;
        if (present) {
            const SizeUsageEvent event = PickSizeUsageEvent(size);
            RecordUsage(event.number, event.code);
        }
        srnd::WorkSpace* space = ShownSpace();
        if (space) {
            const std::uint64_t limit = static_cast<std::uint64_t>(space->GetFormatInfo().GetMaxArchiveSize());
            const Common::Helper::ArchiveInfo archive = space->GetArchiveInfo();
            const std::uint32_t noWarning =
                archive.IsEmpty() ? 0 : archive.GetUInt(Common::Helper::ArchiveInfo::kNoChangeInPlace2, 0);
            // An archive file larger than its format allows only brings up a message; the
            // extraction goes on after it. A file that is not there counts as size 0 and so never
            // gets here.
            if (size > limit && noWarning == 0) {
                CWnd* main = AfxGetMainWnd();
                ::MessageBoxW(main ? main->GetSafeHwnd() : nullptr,
                              Base::LoadResourceText(IDS_XM_LARGER_THAN_FORMAT).c_str(),
                              Base::LoadResourceText(IDS_APP_TITLE).c_str(), MB_ICONWARNING);
            }
        }
    }
    RecordUsage(4, "1109");

    bool stopped = false;
    Base::ResultWord stopResult = Base::Result::Cancelled;
    const Base::ResultWord started = command.StartWithStatistics(false, target);
    if (!Base::IsSuccess(started)) {
        AddActivityEntry(started, WithoutTrailingBackslash(target));
    } else {
        command.SetCodePage(GetLanguages().GetChosenCodePage());
        if (Base::IsSuccess(command.GetResult())) {
            srnd::WorkSpace* space = command.GetWorkSpace();
            EnvironmentManager* settings = Settings();
            if (space) {
                // The gate opens only when the option is on and the request does not forbid the
                // warning. It has to be set before AddAllEntries, which relies on it when it adds
                // entries.
                const bool warn = !request.noExecutableWarning && settings && settings->GetBool(Option::WarnExeLnk);
                space->SetWatchGate(warn ? 1 : 0);
            }
            command.offerSafeFolder = request.offerSafeFolder;
            const Base::ResultWord chosen = AddAllEntries(command);
            if (IsStop(chosen)) {
                // This second kind lies on top of the first, so it must be popped before it at the
                // end.
                PushCommandKind(kCommandWindUpExtraction);
                stopped = true;
                // Only a failed start keeps its own code. A refusal and a takeover by the safe
                // folder both return Cancelled to the caller, while the command itself can still
                // hold the takeover result.
                if (chosen == kStartFailed)
                    stopResult = chosen;
                // A declined warning writes nothing: what was marked before it is dropped.
                if (space)
                    space->ClearEntryMarks();
                // An earlier failure of the command is not overwritten. The RemoveDirectoryW that
                // follows deletes only an empty folder, so a target that already holds files
                // stays.
                if (Base::IsSuccess(command.GetResult()))
                    command.SetResult(chosen == kSafeFolderTookOver ? kSafeFolderTookOver : stopResult);
                ::RemoveDirectoryW(WithoutTrailingBackslash(target).c_str());
            } else if (Base::IsSuccess(command.GetResult())) {
                DispatchAndWait(command);
            }
        }
    }
    // The archive may go only after the job has ended successfully. After a stop nothing was
    // extracted, so the archive must remain.
    if (!stopped && Base::IsSuccess(command.GetResult()) && request.deleteArchive)
        DeleteArchiveAfterExtract(command);
    if (stopped)
        PopCommandKind(kCommandWindUpExtraction);
    PopCommandKind(kind);
    return stopped ? stopResult : command.GetResult();
}

Base::ResultWord Manager::ExtractEntriesWith(const ExtractRequest& request, CmdExtract& command,
                                             std::map<std::int32_t, std::wstring>* renamed, const ExtractItems& items)
{
    const CommandKind kind = request.openFolder ? kCommandExtractAndOpen : kCommandExtract;
    PushCommandKind(kind);
    const std::wstring target = request.targetFolder ? request.targetFolder : L"";
    currentTargetFolder = target;
    if (!request.quiet)
        SetLastOutputFolder(target);

    Base::ResultWord result = command.StartWithStatistics(request.namesOnly != 0, target);
    // Filled with the entries that were accepted, and used after the job to look up the names they
    // were written under.
    std::vector<std::int32_t> chosen;
    bool stopped = false;
    if (!Base::IsSuccess(result)) {
        AddActivityEntry(result, WithoutTrailingBackslash(target));
    } else {
        command.SetCodePage(GetLanguages().GetChosenCodePage());
        command.offerSafeFolder = request.offerSafeFolder;
        if (Base::IsSuccess(command.GetResult())) {
            AddSelectedEntries(command, chosen, items);
            // AddSelectedEntries returns just a count, so a stop has to be read from the result it
            // left in the command.
            stopped = IsStop(command.GetResult());
            if (stopped) {
                if (srnd::WorkSpace* space = command.GetWorkSpace())
                    space->ClearEntryMarks();
                result = command.GetResult();
                ::RemoveDirectoryW(WithoutTrailingBackslash(target).c_str());
            } else if (Base::IsSuccess(command.GetResult())) {
                result = command.GetResult();
                DispatchAndWait(command);
                if (result != kSafeFolderTookOver)
                    result = command.GetResult();
            }
        }
    }
    // The written names are gathered only when the caller passed a map, and only after a
    // successful run, because the output names belong to entries that were really extracted.
    if (!stopped && Base::IsSuccess(command.GetResult()) && renamed)
        CollectRenamedEntries(*renamed, command, chosen);
    if (!stopped && Base::IsSuccess(command.GetResult()) && request.deleteArchive)
        DeleteArchiveAfterExtract(command);
    PopCommandKind(kind);
    return result;
}

// --- choosing the entries --------------------------------------------------------------

namespace {

// The watch settings of the options on the command's work space, then the
// look for a watched entry; the do-not-extract list in lower case.
std::wstring PrepareScreening(srnd::WorkSpace* space)
{
    EnvironmentManager* settings = Settings();
    std::wstring list = settings ? settings->GetString(Option::ExceptExtractExtensions) : std::wstring();
    Base::MakeLower(list);
    if (space) {
        const std::wstring watched = settings ? settings->GetString(Option::WarningExtensions) : std::wstring();
        space->SetWatchedExtensions(watched.c_str());
        space->SetCheckDoubleExtensions(settings && settings->GetBool(Option::SuspicionWarningDoubleExt));
        space->SetCheckBlankRuns(settings && settings->GetBool(Option::SuspicionWarningPattern));
        // The look must come after the three settings above; earlier it would judge the entries by
        // whatever the work space held before. Without stored options the watched list is empty
        // and both extra checks are off.
        space->CheckWatchedEntries();
    }
    return list;
}

} // namespace

Base::ResultWord Manager::AddAllEntries(CmdExtract& command)
{
    srnd::WorkSpace* space = command.GetWorkSpace();
    exclusionList_ = PrepareScreening(space);
    const Common::Helper::FileInfoList entries = space ? space->GetFileList() : Common::Helper::FileInfoList();
    const std::uint32_t count = entries.IsEmpty() ? 0 : entries.GetCount();

    exclusionNotePending_ = false;
    // A first pass only finds out whether some entry is on the list, and it ends at the first hit.
    // The second pass does the marking, so the note can be shown while the entries are being
    // added.
    for (std::uint32_t index = 0; index < count && !exclusionNotePending_; ++index)
        exclusionNotePending_ = IsExcludedExtension(exclusionList_, EntryPath(entries, index));

    Base::ResultWord result = Base::Result::Success;
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::wstring path = EntryPath(entries, index);
        // Entries on the list are dropped here without a question. AddSelectedEntries works
        // differently: it passes them to AddEntryChecked too, which may still warn.
        if (IsExcludedExtension(exclusionList_, path))
            continue;
        result = AddEntryChecked(command, index, path);
        // Only a stop ends the loop. Another result lets the next entry have its turn, so the
        // value returned at the end is that of the last entry tried, or success when there was
        // none.
        if (IsStop(result))
            return result;
        if (exclusionNotePending_) {
            // Cleared before the box opens, so the note appears at most once in a command. It
            // waits for the first entry that got through, so a user who refuses at that entry's
            // warning does not see it.
            exclusionNotePending_ = false;
            ::MessageBoxW(frame_ ? frame_->m_hWnd : nullptr,
                          FormatText(IDS_XM_ARCHIVE_EXCLUDED, exclusionList_).c_str(),
                          Base::LoadResourceText(IDS_APP_TITLE).c_str(), MB_ICONINFORMATION);
        } else if (!ExtensionWithDot(path).empty()) {
            SendPerceivedTypeAction(path);
        }
    }
    return result;
}

std::size_t Manager::AddSelectedEntries(CmdExtract& command, std::vector<std::int32_t>& chosen,
                                        const ExtractItems& items)
{
    srnd::WorkSpace* space = command.GetWorkSpace();
    EnvironmentManager* settings = Settings();
    // Set before the screening and the marking, both of which work on this work space.
    if (space)
        space->SetWatchGate(settings && settings->GetBool(Option::WarnExeLnk) ? 1 : 0);
    exclusionList_ = PrepareScreening(space);
    const Common::Helper::FileInfoList entries = space ? space->GetFileList() : Common::Helper::FileInfoList();

    // Every item as the entries it stands for.
    std::vector<std::vector<std::int32_t>> groups;
    // The three kinds of selection are first brought to one form, lists of entry indices, so the
    // screening and marking below need not know where they came from.
    if (items.kind == ExtractItems::kFolderNode) {
        std::vector<std::int32_t> below;
        CollectFolderEntries(items.node, below);
        for (std::int32_t entry : below)
            groups.push_back({entry});
    } else if (items.kind == ExtractItems::kRows) {
        MektoListItems* rows = viewHandler_ ? viewHandler_->GetProvider().GetItems() : nullptr;
        for (int row : items.indices) {
            std::vector<std::int32_t> group;
            MektoListItem* item = rows && row >= 0 && row < rows->GetCount() ? rows->GetAt(row) : nullptr;
            if (item && item->GetKind() == MektoListItem::kFolder) {
                BaseNameSpace* node = static_cast<NameSpaceListItem*>(item)->GetNode();
                // A folder row may hold a node that is really a single entry. Both tests are
                // needed before the cast to ArchiveNameSpace; nodes that fail them are treated as
                // folders, and the entries below them are collected.
                if (node && node->GetKind() == 1 && !node->IsFolder())
                    group.push_back(static_cast<std::int32_t>(
                        static_cast<ArchiveNameSpace*>(node)->GetEntry().GetEntryIndex()));
                else
                    CollectFolderEntries(node, group);
            } else if (item && item->GetKind() == MektoListItem::kEntry) {
                group.push_back(static_cast<std::int32_t>(
                    static_cast<FileInfoListItem*>(item)->GetEntry().GetEntryIndex()));
            } else if (!viewHandler_ && row >= 0) {
                // Without a view handler there are no items to ask, so the row is translated
                // directly. A negative answer means that the row has no entry.
                const int entry = GetRowEntryIndex(row);
                if (entry >= 0)
                    group.push_back(entry);
            }
            // A row that stands for nothing adds an empty group, which the loops below simply pass
            // over.
            groups.push_back(group);
        }
    } else {
        // In this case the indices already are entry numbers and need no translation.
        for (int entry : items.indices)
            groups.push_back({entry});
    }

    exclusionNotePending_ = false;
    for (const auto& group : groups) {
        for (std::int32_t entry : group) {
            // The flag is tested first, so after one hit the remaining paths are no longer looked
            // up.
            if (!exclusionNotePending_ &&
                IsExcludedExtension(exclusionList_, EntryPath(entries, static_cast<std::uint32_t>(entry))))
                exclusionNotePending_ = true;
        }
    }

    for (const auto& group : groups) {
        for (std::int32_t entry : group) {
            if (entry < 0)
                continue;
            const std::wstring path = EntryPath(entries, static_cast<std::uint32_t>(entry));
            const Base::ResultWord result = AddEntryChecked(command, static_cast<std::uint32_t>(entry), path);
            if (IsStop(result)) {
                // The refusal is the command's outcome, so no job runs for it.
                if (Base::IsSuccess(command.GetResult()) || result != kSafeFolderTookOver)
                    command.SetResult(result);
                // The count alone does not show that the marking was cut short; ExtractEntriesWith
                // learns that from the command's result.
                return chosen.size();
            }
            if (result == Base::Result::Success) {
                if (exclusionNotePending_) {
                    exclusionNotePending_ = false;
                    ::MessageBoxW(frame_ ? frame_->m_hWnd : nullptr,
                                  FormatText(IDS_XM_SELECTED_EXCLUDED, exclusionList_).c_str(),
                                  Base::LoadResourceText(IDS_APP_TITLE).c_str(), MB_ICONINFORMATION);
                }
                chosen.push_back(entry);
            }
        }
    }
    return chosen.size();
}

// Decides about one entry: it is added, left out, or put to the user in a warning. Results other
// than a stop let the callers go on with the next entry. A refusal, a failed hand-over and a
// takeover by the safe folder are all stops.
Base::ResultWord Manager::AddEntryChecked(CmdExtract& command, std::uint32_t entry, const std::wstring& path)
{
    srnd::WorkSpace* space = command.GetWorkSpace();
    const bool excluded = IsExcludedExtension(exclusionList_, path);
    if (excluded) {
        // An entry on the do-not-extract list is normally left out and counts as success. The
        // warning still comes up for it while the gate is open and the work space has found
        // something to watch for.
        if (!space || space->GetWatchGate() == 0 || space->GetWatchFound() == 0)
            return Base::Result::Success;
    } else {
        const Base::ResultWord marked = command.AddItem(entry);
        // This one answer asks for a warning; the others are final and go straight back to the
        // caller.
        if (marked != kSafeFolderTookOver)
            return marked;
    }

    ArchiveManager* archives = Archives();
    std::wstring shownName = archives ? archives->GetCurrentArchivePath() : std::wstring();
    // The warning names the second path when the manager has one and its flag is set; otherwise it
    // names the current archive. The same name is handed to the safe folder.
    if (archives && archives->GetSecondPathFlag() && !archives->GetSecondPath().empty())
        shownName = archives->GetSecondPath();
    CSuspicionWarningDlg warning;
    warning.SetFileName(shownName.c_str());
    switch (space ? space->GetWatchKind() : 0) {
    case srnd::kWatchedExtension: {
        const std::wstring& matched = space->GetLastWatchedName();
        // The first character is cut off for display, so ".exe" is shown as "exe". A name of one
        // character stays whole, so that the message is never left without it.
        warning.reason = FormatText(IDS_SUSPICION_CONTAINS, matched.size() > 1 ? matched.substr(1) : matched).c_str();
        break;
    }
    case srnd::kWatchedDoubleExtension:
        warning.reason = Base::LoadResourceText(IDS_SUSPICION_DOUBLE_EXTENSION).c_str();
        break;
    case srnd::kWatchedBlankRun:
        warning.reason = Base::LoadResourceText(IDS_SUSPICION_ABNORMAL_PATTERN).c_str();
        break;
    default:
        break;
    }
    warning.offerSafeFolder = command.offerSafeFolder ? TRUE : FALSE;
    warning.shieldOnSafeFolder = TRUE;
    const INT_PTR answer = warning.DoModal();
    switch (answer) {
    case IDNO:
    case IDCANCEL:
        return Base::Result::Cancelled;
    case IDYES:
        if (space)
            space->SetWatchGate(0);
        // The gate had to be closed first. With it open, AddItem could ask for the same warning
        // again, and so could the entries that follow. After one Yes the rest of the command goes
        // on without questions from it.
        return excluded ? Base::Result::Success : command.AddItem(entry);
    case kExtractToSafeFolder: {
        const Base::ResultWord handed = ExtractToSafeFolder(shownName);
        // A hand-over that was refused or could not start keeps its own result and leaves the
        // command's result untouched; AddSelectedEntries or ExtractAllWith then records the stop.
        if (!Base::IsSuccess(handed))
            return handed;
        command.SetResult(kSafeFolderTookOver);
        return kSafeFolderTookOver;
    }
    default:
        return kSafeFolderTookOver;
    }
}

// Adds to the map the caller gave and empties nothing, so the returned number includes pairs that
// were there before. Entries written under their own name are left out.
std::size_t Manager::CollectRenamedEntries(std::map<std::int32_t, std::wstring>& renamed, CmdExtract& command,
                                           const std::vector<std::int32_t>& entries)
{
    srnd::WorkSpace* space = command.GetWorkSpace();
    const Common::Helper::FileInfoList list = space ? space->GetFileList() : Common::Helper::FileInfoList();
    for (std::int32_t index : entries) {
        if (list.IsEmpty() || index < 0 || static_cast<std::uint32_t>(index) >= list.GetCount())
            continue;
        const Common::Helper::FileInfo entry = list.GetAt(static_cast<std::uint32_t>(index));
        const wchar_t* path = entry.GetPath();
        const wchar_t* written = entry.GetOutputName(1);
        if (path && written && !SameText(path, written))
            renamed[index] = written;
    }
    return renamed.size();
}

std::size_t Manager::DeleteArchiveAfterExtract(CmdExtract& command)
{
    ArchiveManager* archives = Archives();
    if (!archives)
        return 0;
    const std::wstring archivePath = archives->GetCurrentArchivePath();
    std::set<std::wstring> volumes;
    // Only an ArchiveDevice knows about volumes. For another kind of device the cast gives null,
    // and just the archive path and the second path are deleted.
    if (auto* device = dynamic_cast<ArchiveDevice*>(archives->GetCurrentArchiveDevice()))
        volumes = device->GetExistingVolumeNames();
    std::vector<std::wstring> paths {archivePath};
    if (archives->GetSecondPathFlag() && !archives->GetSecondPath().empty())
        paths.push_back(archives->GetSecondPath());
    for (const std::wstring& name : volumes)
        paths.push_back(name);

    // Every file once, however the set spells it.
    std::vector<std::wstring> unique;
    for (const std::wstring& path : paths) {
        if (path.empty())
            continue;
        // The same file can come from the current path, the second path and the volume set.
        // Handing it over twice would make the second deletion fail on a file that is already
        // gone. The order is kept, so the current path comes first.
        if (std::none_of(unique.begin(), unique.end(), [&](const std::wstring& seen) { return SameText(seen, path); }))
            unique.push_back(path);
    }
    TempHandler& temps = command.GetTempHandler();
    for (const std::wstring& path : unique) {
        auto item = std::make_unique<TempItem>(path, TempItem::kRecycle, TempItem::kOnSuccess);
        // A true answer means that the handler has taken the item over, so release keeps it from
        // being deleted twice. Otherwise the unique_ptr still owns it and frees it.
        if (temps.Add(item.get()))
            item.release();
    }
    temps.ApplyAll(command.GetResult());
    // The number returned counts failures, not deleted files, so 0 is the good outcome.
    return temps.GetFailures().size();
}

Base::ResultWord Manager::ExtractToSafeFolder(const std::wstring& archivePath)
{
    const std::size_t slash = archivePath.rfind(L'\\');
    const std::wstring baseFolder = slash == std::wstring::npos ? std::wstring() : archivePath.substr(0, slash);
    std::wstring digest;
    // The request is stored first, and the returned text is "/context " followed by its id. The
    // failure path below cuts off that prefix to find the registry key of the request. Empty text
    // means that nothing was stored, so there is nothing to start.
    const std::wstring parameters = WriteContextJob({archivePath}, L"extractprotection", baseFolder, &digest);
    if (parameters.empty()) {
        AddActivityEntry(kStartFailed, archivePath);
        return kStartFailed;
    }
    std::wstring program = safeFolderProgram_;
    // Without a configured program, this program starts a second copy of itself for the job.
    if (program.empty()) {
        wchar_t own[MAX_PATH + 1] {};
        ::GetModuleFileNameW(nullptr, own, MAX_PATH);
        program = own;
    }
    ProgramStart start;
    // This verb makes Windows ask for elevation, which the user can decline.
    start.verb = L"Runas";
    start.file = program;
    start.parameters = parameters + L" /digest=" + digest;
    start.show = SW_SHOWNORMAL;
    start.mask = SEE_MASK_NOCLOSEPROCESS;
    ::SetLastError(ERROR_SUCCESS);
    const bool started = GetProgramLauncher().Start(start);
    // Read at once, before CloseHandle can change it. The error was cleared before the start, so
    // an old ERROR_CANCELLED cannot pass for a refusal by the user.
    const DWORD error = ::GetLastError();
    // The mask asks Windows to return a process handle, and closing it is then up to the caller.
    // Nobody waits for the process, so it can be closed right away.
    if (start.process)
        ::CloseHandle(start.process);
    // The stored request stays in place here, because the started program still has to read it.
    if (started)
        return Base::Result::Success;
    // Nobody will read the request.
    const std::wstring id = parameters.substr(std::wstring(L"/context ").size());
    ::RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kContextKey) + L"\\" + id).c_str());
    // Declining the elevation prompt is a choice of the user, so it returns as a cancellation
    // without an entry in the activity list. Other errors get one.
    if (error == ERROR_CANCELLED)
        return Base::Result::Cancelled;
    AddActivityEntry(kStartFailed, program);
    return kStartFailed;
}

// --- the virus scan ----------------------------------------------------------------------

Base::ResultWord Manager::ScanForViruses(const std::vector<int>& rows)
{
    if (!IsVirusScannerReady()) {
        ShowAntivirusDialog();
        return 0;
    }
    BeginCommand(true);
    CreateProgressDialogs();
    PushCommandKind(kCommandVirusScan);
    Mediator* mediator = Mediator::GetInstance();
    Base::ResultWord made = Base::Result::NotInitialised;
    std::wstring folder = mediator ? mediator->MakeWorkFolder(&made) : std::wstring();
    // No work folder means that there is nowhere to extract to. This early exit has to undo both
    // the pushed kind and the begun command, and it returns the reason that MakeWorkFolder stored
    // in made.
    if (folder.empty()) {
        PopCommandKind(kCommandVirusScan);
        EndCommand(made, false);
        return made;
    }
    if (folder.back() != L'\\')
        folder += L'\\';
    ExtractRequest request;
    request.targetFolder = folder.c_str();
    Base::ResultWord result;
    // No rows means that the whole archive is extracted and scanned.
    if (rows.empty()) {
        result = ExtractAllCore(request);
    } else {
        ExtractItems items;
        items.indices = rows;
        result = ExtractEntriesCore(request, items);
    }
    if (Base::IsSuccess(result)) {
        RecordUsage(22, "1087");
        ScanOutputForViruses();
    }
    // The scanner may still read the copy: it goes with the archive or at
    // the next restart, whichever comes first.
    const std::wstring bare = WithoutTrailingBackslash(folder);
    ::MoveFileExW(bare.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    // The folder is registered after a failed extraction as well, so partial output is not
    // forgotten.
    AddTemporaryFolder(folder);
    PopCommandKind(kCommandVirusScan);
    EndCommand(result, false);
    return result;
}

} // namespace GUI
