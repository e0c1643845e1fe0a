/*
 * Adds files and folders to an archive, from disk paths or from a tree of source nodes, and asks
 * the user when an entry exists already. Both walks bring each disk file to AddDiskItem, which
 * builds the entry name, tries to add the record and settles a conflict through AskOverwrite. The
 * walks also report upwards whether everything below a folder was stored, since only then may the
 * folder be listed for removal after a move. overwritePrompt_ carries an answer given for all
 * conflicts from one item to the next, until GetWorkSpaceNeeds resets it for a new job.
 */
#include "commands/CmdWinModifyBase.h"

#include "engine/WorkSpace.h"
#include "platform/MessageWait.h"
#include "platform/PathString.h"
#include "platform/ResourceText.h"
#include "platform/UniqueHandle.h"
#include "commands/CommandEnvironment.h"
#include "commands/PromptTicket.h"
#include "commands/SourceRemovals.h"
#include "commands/ThreadBase.h"
#include "commands/WorkerPrompts.h"
#include "resources/StringIds.h"

#include <cwchar>

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

// What the user chose in the existing-entry question (the record's action and
// overwrite rule).
constexpr int kAnswerSkip = 0;
// The overwrite rule refines this answer; a rule other than the two below replaces the entry
// without comparing times.
constexpr int kAnswerReplaceByTime = 1;
constexpr int kAnswerAddUnderFreeName = 2;
constexpr int kReplaceWhenNewer = 1; // replace only an entry older than the file
constexpr int kReplaceWhenOlder = 2; // replace only an entry newer than the file

// FILETIME of 1 January 1970.
constexpr std::uint64_t kUnixEpoch = 116444736000000000ull;

// FILETIME counts steps of 100 nanoseconds, 10000000 to the second: 116444736010000000 gives 1.
// The subtraction is signed because times before 1970 give negative results; a zeroed FILETIME
// gives -11644473600.
std::int64_t SecondsSince1970(const FILETIME& time)
{
    const std::uint64_t ticks = (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return (static_cast<std::int64_t>(ticks) - static_cast<std::int64_t>(kUnixEpoch)) / 10000000;
}

// The high half counts units of 4 GB: high 1 and low 5 give 4294967301 bytes.
std::uint64_t SizeOf(const WIN32_FIND_DATAW& found)
{
    return (std::uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
}

// An empty folder stays empty, so that names at the top of the archive do not begin with a
// backslash.
std::wstring WithBackslash(std::wstring folder)
{
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder;
}

bool IsDotName(const wchar_t* name)
{
    return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

// The find data of a path, zeroed when nothing is there.
WIN32_FIND_DATAW FindDataOf(const std::wstring& path)
{
    WIN32_FIND_DATAW found {};
    Base::UniqueFindHandle search(::FindFirstFileW(path.c_str(), &found));
    if (!search)
        found = WIN32_FIND_DATAW {};
    return found;
}

// The entry of the work space whose name key equals the name's, if any.
Common::Helper::FileInfo FindEntry(srnd::WorkSpace& space, const std::wstring& name)
{
    const std::wstring key = srnd::WorkSpace::NameKey(name.c_str());
    Common::Helper::FileInfoList entries = space.GetFileList();
    for (std::uint32_t i = 0, count = entries.GetCount(); i < count; ++i) {
        const Common::Helper::FileInfo entry = entries.GetAt(i);
        // Entries marked for deletion are passed over, so the question never shows the time and
        // size of one that is about to go.
        if (entry.IsEmpty() || (entry.GetMarks() & Common::Helper::FileInfo::kMarkDelete) || !entry.GetPath())
            continue;
        if (srnd::WorkSpace::NameKey(entry.GetPath()) == key)
            return entry;
    }
    return Common::Helper::FileInfo();
}

// A walk over a folder without children.
constexpr ResultWord kNoChildren = 4096;

// Skip has to be tested on its own because a skipped item does not stop the adding, yet its file
// is not in the archive. The walks use this to decide whether a folder may go with a move.
bool IsStored(ResultWord result)
{
    return Base::IsSuccess(result) && result != Result::Skip;
}

} // namespace

CmdWinModifyBase::CmdWinModifyBase() = default;

CmdWinModifyBase::~CmdWinModifyBase()
{
    WaitAndFinish();
}

void CmdWinModifyBase::GetWorkSpaceNeeds(int& own, int& copyCurrent)
{
    bytesAdded_ = 0;
    entriesAdded_ = 0;
    lastStatisticsWord_ = kSourceFile;
    // A fresh prompt forgets an "apply to all" from the previous job, which would otherwise settle
    // this job's conflicts without a question.
    overwritePrompt_ = OverwritePrompt();
    CmdModifyBase::GetWorkSpaceNeeds(own, copyCurrent);
}

bool CmdWinModifyBase::IsCancelled()
{
    return progressSink_ && progressSink_->QueryCancel() != 0;
}

// Lists a stored source for removal after a move. The path alone does not tell a file from a
// folder, so callers set lastStatisticsWord_ first. While holdRecords_ is set nothing is listed.
void CmdWinModifyBase::OnEntryAdded(const std::wstring& sourcePath)
{
    if (GetOptionWord() == 0 || sourcePath.empty() || holdRecords_)
        return;
    CommandEnvironment* environment = CommandEnvironment::Get();
    if (SourceRemovals* removals = environment ? environment->GetSourceRemovals() : nullptr)
        removals->AddSourceToRemove(sourcePath, lastStatisticsWord_);
}

ResultWord CmdWinModifyBase::AddPaths(const std::wstring& baseFolder, const std::vector<std::wstring>& paths)
{
    const std::wstring base = WithBackslash(baseFolder);
    // Cleared once per call and not per path: a folder reached through two of the given paths is
    // walked only the first time.
    walkedFolders_.clear();
    ResultWord result = Result::Success;
    for (const std::wstring& path : paths) {
        if (IsCancelled()) {
            result = Result::Cancelled;
            break;
        }
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        // A path whose attributes cannot be read is handled as a file, with zeroed find data if
        // nothing is found there, so AddEntryRecord decides the outcome.
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            result = AddDiskItem(base, path, FindDataOf(path));
        } else {
            bool complete = true;
            // The folder's own name becomes part of the entry names: with an empty base,
            // "C:\data\docs" is walked with the base "docs\" and its file a.txt is stored as
            // "docs\a.txt".
            result = WalkFolder(base + Base::PathFileName(path) + L"\\", path, complete);
        }
        if (!Base::IsSuccess(result))
            break;
    }
    SetResult(result);
    return result;
}

// Unlike AddPaths, this leaves out the folder's own name, so its contents land directly below
// baseFolder. The result is only returned, not recorded with SetResult.
ResultWord CmdWinModifyBase::AddFolderTree(const std::wstring& baseFolder, const std::wstring& folder)
{
    walkedFolders_.clear();
    bool complete = true;
    return WalkFolder(WithBackslash(baseFolder), folder, complete);
}

// Stores everything below the folder, depth first, with baseFolder as the prefix of the entry
// names. The caller passes complete as true; it turns false when something was skipped, unreadable
// or already walked. That does not end the walk, whereas a failed result does.
ResultWord CmdWinModifyBase::WalkFolder(const std::wstring& baseFolder, const std::wstring& folder, bool& complete)
{
    if (IsCancelled()) {
        complete = false;
        return Result::Cancelled;
    }
    const std::wstring folderPath = Base::PathWithoutBackslash(folder);
    {
        // FILE_FLAG_BACKUP_SEMANTICS is required to open a folder, and access 0 is enough to query
        // its identity. The block closes the handle before the walk goes deeper. If the folder
        // cannot be opened, the check for repeats is left out and the listing is tried anyway.
        Base::UniqueHandle handle(::CreateFileW(folderPath.c_str(), 0,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION facts {};
        if (handle && ::GetFileInformationByHandle(handle.get(), &facts)) {
            const FolderId id {facts.dwVolumeSerialNumber, facts.nFileIndexHigh, facts.nFileIndexLow};
            // Volume serial number and file index identify the folder whatever path led to it, so
            // a link that points back to a parent cannot make the recursion endless.
            if (!walkedFolders_.insert(id).second) {
                // Reached again through a link: its files are stored already.
                complete = false;
                return Result::Success;
            }
        }
    }

    WIN32_FIND_DATAW found;
    Base::UniqueFindHandle search(::FindFirstFileW((folderPath + L"\\*.*").c_str(), &found));
    // An unreadable folder does not stop the job, but marking it incomplete keeps it and the
    // folders around it out of the removals.
    if (!search) {
        complete = false;
        return Result::Success;
    }
    bool holdsAnything = false;
    bool everythingStored = true;
    do {
        // Skipped before holdsAnything is set: the two dot names are listed in empty folders as
        // well and would hide that the folder is empty.
        if (IsDotName(found.cFileName))
            continue;
        holdsAnything = true;
        const std::wstring path = folderPath + L"\\" + found.cFileName;
        ResultWord result;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            bool childComplete = true;
            result = WalkFolder(baseFolder + found.cFileName + L"\\", path, childComplete);
            everythingStored = everythingStored && childComplete;
        } else {
            result = AddDiskItem(baseFolder, path, found);
            everythingStored = everythingStored && IsStored(result);
        }
        if (!Base::IsSuccess(result)) {
            complete = false;
            return result;
        }
    } while (::FindNextFileW(search.get(), &found));
    // Closed before the folder is listed for removal, since an open search keeps the folder in
    // use.
    search.reset();

    // Files imply their folder through their names, but an empty folder needs an entry of its own.
    // The base already ends in the folder's name and AddDiskItem appends it again, so one level is
    // taken off: "docs\sub\" becomes "docs", and the entry is "docs\sub".
    if (!holdsAnything) {
        const ResultWord result = AddDiskItem(Base::PathDirectory(Base::PathWithoutBackslash(baseFolder)),
                                              folderPath, FindDataOf(folderPath));
        complete = IsStored(result);
        // A skip is turned into plain success here; complete has already told the caller that the
        // folder was not stored.
        return Base::IsSuccess(result) ? Result::Success : result;
    }
    // A folder goes with the move only when everything below it was stored:
    // what was skipped or could not be read stays where it was, and so does
    // the folder around it.
    complete = complete && everythingStored;
    if (complete) {
        lastStatisticsWord_ = kSourceFolder;
        OnEntryAdded(folderPath);
        lastStatisticsWord_ = kSourceFile;
    }
    return Result::Success;
}

// Puts the first free number, from 2 on, between title and extension: if "docs\a.txt" and "docs\a
// (2).txt" are taken, the result is "docs\a (3).txt". Names are compared by their keys, as in
// FindEntry. A free name, or any name without a work space, comes back unchanged.
std::wstring CmdWinModifyBase::MakeUniqueEntryName(const std::wstring& entryName)
{
    srnd::WorkSpace* space = GetWorkSpace();
    if (!space)
        return entryName;
    const std::set<std::wstring>& names = space->GetNameSet();
    auto taken = [&](const std::wstring& name) { return names.count(srnd::WorkSpace::NameKey(name.c_str())) != 0; };
    if (!taken(entryName))
        return entryName;
    const std::size_t slash = entryName.rfind(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : entryName.substr(0, slash + 1);
    const std::wstring title = Base::PathTitle(entryName);
    const std::wstring extension = Base::PathExtension(entryName);
    for (int number = 2;; ++number) {
        // Large enough for every int: the longest suffix, " (2147483647)", takes 13 characters and
        // the terminator.
        wchar_t suffix[16];
        std::swprintf(suffix, 16, L" (%d)", number);
        const std::wstring candidate = folder + title + suffix + extension;
        if (!taken(candidate))
            return candidate;
    }
}

// Expects the question's fields in overwritePrompt_ to be filled in and leaves the answer there.
// With no window to ask, the answer is Cancelled, which ends the adding. The return for that case
// comes before the prompt count is raised, so raising and lowering stay paired.
void CmdWinModifyBase::AskOverwrite()
{
    CommandEnvironment* environment = CommandEnvironment::Get();
    WorkerPrompts* prompts = environment ? &environment->GetWorkerPrompts() : nullptr;
    const HWND window = prompts ? prompts->GetMessageWindow() : nullptr;
    if (!window) {
        overwritePrompt_.answer = Result::Cancelled;
        return;
    }
    prompts->RaiseOpenPromptCount();
    if (::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId()) {
        // Adding on the UI thread itself: a posted question would wait for
        // the loop this thread is not running.
        ::SendMessageW(window, JobMessage::FileConflict, reinterpret_cast<WPARAM>(&overwritePrompt_),
                      kOverwritePromptTag);
    } else {
        Base::WinEventImpl& answered = prompts->GetPromptAnsweredEvent();
        // Reset before the question is posted: done afterwards, it could wipe out a quick answer
        // and leave the wait hanging.
        answered.Set(false);
        // The owner of the adding thread may stop it while the question
        // waits, and the command may go soon after: the ticket keeps a late
        // answer from writing into the question of a command that is gone.
        PromptTicket ticket(&overwritePrompt_);
        bool asked = ::PostMessageW(window, JobMessage::FileConflict, reinterpret_cast<WPARAM>(&overwritePrompt_),
                                    kOverwritePromptTag) != FALSE;
        if (asked) {
            const HANDLE stops[2] = {stopEvent_, GetStopEvent()};
            asked = ticket.Wait(answered.GetHandle(), stops, 2) == PromptTicket::Outcome::Answered;
        } else {
            ticket.PostFailed();
        }
        if (!asked) {
            // No one answers: the existing entry stays as it is and the
            // adding goes on with the next item.
            overwritePrompt_.action = kAnswerSkip;
            overwritePrompt_.applyToAll = FALSE;
            // Success lets AddDiskItem go on to the skip action; Cancelled would end the whole
            // adding. With applyToAll off, the next conflict is asked about anew.
            overwritePrompt_.answer = Result::Success;
        }
    }
    prompts->LowerOpenPromptCount();
}

ResultWord CmdWinModifyBase::AddDiskItem(const std::wstring& baseFolder, const std::wstring& path,
                                         const WIN32_FIND_DATAW& found)
{
    if (IsCancelled())
        return Result::Cancelled;
    const std::wstring name = WithBackslash(baseFolder) + Base::PathFileName(path);
    // A base of "\" would give "\a.txt"; the leading backslash is dropped, so the entry is
    // "a.txt".
    const std::wstring entryName = name.size() > 1 && name[0] == L'\\' ? name.substr(1) : name;
    srnd::EntrySource record = MakeEntrySource(found);
    // The record only points at the text, so entryName has to outlive each AddEntryRecord call
    // below. freeName does the same in its branch.
    record.name = entryName.c_str();
    // The first attempt must not replace anything: that is how an existing entry comes back as
    // AlreadyExists and the user gets asked.
    record.replaceExisting = 0;
    lastStatisticsWord_ = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? kSourceFolder : kSourceFile;
    ResultWord result = AddEntryRecord(record, path);

    if (result == Result::AlreadyExists) {
        srnd::WorkSpace* space = GetWorkSpace();
        const Common::Helper::FileInfo existing = space ? FindEntry(*space, entryName) : Common::Helper::FileInfo();
        const std::wstring freeName = MakeUniqueEntryName(entryName);
        const std::int64_t fileTime = SecondsSince1970(found.ftLastWriteTime);
        const std::int64_t entryTime = existing.IsEmpty() ? 0 : existing.GetWriteTime();
        // Once an answer applies to all, the question is left out, but times and free name are
        // still worked out for each item because the stored action needs them.
        if (!overwritePrompt_.applyToAll) {
            overwritePrompt_.existingPath = existing.IsEmpty() || !existing.GetPath() ? entryName : existing.GetPath();
            overwritePrompt_.existingTime = entryTime;
            overwritePrompt_.existingSize = existing.IsEmpty() ? 0 : std::uint64_t(existing.GetOriginalSize());
            overwritePrompt_.incomingName = path;
            overwritePrompt_.incomingTime = fileTime;
            overwritePrompt_.incomingSize = SizeOf(found);
            overwritePrompt_.newName = freeName;
            overwritePrompt_.owner = ownerWindow_;
            // Preset, so that a question closed without an answer counts as a cancel.
            overwritePrompt_.answer = Result::Cancelled;
            AskOverwrite();
            if (!Base::IsSuccess(overwritePrompt_.answer))
                return Result::Cancelled;
        }
        switch (overwritePrompt_.action) {
        case kAnswerSkip:
            return Result::Skip;
        case kAnswerReplaceByTime:
            // With an entry time of 100 and a file time of 200, this rule replaces the entry and
            // the next one skips it. Equal times are skipped under both rules.
            if (overwritePrompt_.overwriteType == kReplaceWhenNewer && !(entryTime < fileTime))
                return Result::Skip;
            if (overwritePrompt_.overwriteType == kReplaceWhenOlder && !(entryTime > fileTime))
                return Result::Skip;
            record.replaceExisting = 1;
            result = AddEntryRecord(record, path);
            break;
        case kAnswerAddUnderFreeName:
            record.name = freeName.c_str();
            result = AddEntryRecord(record, path);
            break;
        default:
            result = AddEntryRecord(record, path);
            break;
        }
    }
    // Items skipped by the answer above have returned already and count in neither total.
    bytesAdded_ += SizeOf(found);
    if (Base::IsSuccess(result))
        ++entriesAdded_;
    return result;
}

ResultWord CmdWinModifyBase::Execute(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space)
{
    // Asked before the base class starts its work, so a refusal ends the job with nothing written
    // by it. The prompt count is raised for as long as the box is open.
    if (HasLongNames()) {
        const std::wstring text = Base::LoadResourceText(IDS_LONG_NAME_QUESTION);
        const std::wstring caption = Base::LoadResourceText(IDS_APP_TITLE);
        CommandEnvironment* environment = CommandEnvironment::Get();
        WorkerPrompts* prompts = environment ? &environment->GetWorkerPrompts() : nullptr;
        if (prompts)
            prompts->RaiseOpenPromptCount();
        const int answer = ::MessageBoxW(ownerWindow_, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION);
        if (prompts)
            prompts->LowerOpenPromptCount();
        if (answer != IDYES)
            return temps ? FailUnreported(*temps, Result::Cancelled) : Result::Cancelled;
    }
    return CmdModifyBase::Execute(manager, temps, space);
}

// Uses the find data held by the node instead of reading the disk again. A node without a disk
// item is refused with BadArgument.
ResultWord CmdWinModifyBase::AddNameSpaceFile(const std::wstring& baseFolder, AddSourceNode* node)
{
    const AddSourceDiskItem* disk = node ? node->GetDiskItem() : nullptr;
    if (!disk)
        return Result::BadArgument;
    return AddDiskItem(baseFolder, disk->GetDiskPath(), disk->GetFindData());
}

// Adds the contents of a node directly below baseFolder; the given folder node gets no entry of
// its own. complete matters only inside the recursion and is dropped here.
ResultWord CmdWinModifyBase::AddNameSpaceNode(const std::wstring& baseFolder, AddSourceNode* node)
{
    bool complete = true;
    ResultWord result = WalkNameSpaceNode(baseFolder, node, complete);
    if (result == kNoChildren)
        result = Result::SuccessUsedUp;
    SetResult(result);
    return result;
}

// A folder's entry is added by the loop of its parent, before the recursion into it, so this call
// deals only with what lies below the node. complete tells the parent whether all of that was
// stored.
ResultWord CmdWinModifyBase::WalkNameSpaceNode(const std::wstring& baseFolder, AddSourceNode* node, bool& complete)
{
    if (!node)
        return Result::BadArgument;
    if (!node->IsFolder()) {
        const ResultWord result = AddNameSpaceFile(baseFolder, node);
        complete = IsStored(result);
        return result;
    }
    const AddSourceDiskItem* disk = node->GetDiskItem();
    const bool plainDiskFolder = disk && !disk->IsVirtualFolder() && !disk->GetDiskPath().empty();

    ResultWord result = Result::Success;
    bool everythingStored = true;
    const std::vector<AddSourceNode*> children = node->GetSourceChildren();
    for (AddSourceNode* child : children) {
        if (!Base::IsSuccess(result) || result == Result::SuccessUsedUp)
            break;
        if (IsCancelled()) {
            result = Result::Cancelled;
            break;
        }
        if (!child->IsFolder()) {
            result = AddNameSpaceFile(baseFolder, child);
            everythingStored = everythingStored && IsStored(result);
            continue;
        }
        // With base "docs" and child "sub", childBase is "docs\sub\" for the entries below, and
        // entryName is "docs\sub" for the folder itself.
        const std::wstring childBase = WithBackslash(baseFolder) + child->GetSourceName() + L"\\";
        const std::wstring entryName = Base::PathWithoutBackslash(childBase);
        const AddSourceDiskItem* childDisk = child->GetDiskItem();
        {
            if (childDisk && !childDisk->IsVirtualFolder() && !childDisk->GetDiskPath().empty()) {
                srnd::EntrySource record = MakeEntrySource(childDisk->GetFindData());
                record.name = entryName.c_str();
                // The folder's entry goes in ahead of its contents, when it is not yet known
                // whether they can all be stored. Holding the records keeps it off the removal
                // list for now; the end of the recursive call lists it if it is complete.
                holdRecords_ = true;
                result = AddEntryRecord(record, childDisk->GetDiskPath());
                holdRecords_ = false;
            } else {
                // The count is read before the folder is added, so it is the number the new item
                // gets. AddVirtualItem then ties the entry name to that number.
                const std::uint32_t item = GetVirtualSources().GetItemCount();
                result = GetVirtualSources().AddFolder(Base::PathString(entryName), item);
                if (Base::IsSuccess(result))
                    result = AddVirtualItem(entryName, item);
            }
            // A folder entry that is there already is no reason to stop.
            if (result == Result::AlreadyExists)
                result = Result::Success;
            if (!Base::IsSuccess(result))
                break;
        }
        bool childComplete = true;
        result = WalkNameSpaceNode(childBase, child, childComplete);
        everythingStored = everythingStored && childComplete;
    }
    complete = Base::IsSuccess(result) && everythingStored;
    // A disk folder goes with the move only when everything below it was
    // stored; what the tree left out is still in it on disk, and the eraser
    // leaves a folder that is not empty.
    if (plainDiskFolder && complete) {
        lastStatisticsWord_ = kSourceFolder;
        OnEntryAdded(disk->GetDiskPath());
        // Set back to the file value, so a later OnEntryAdded does not report a file as a folder.
        lastStatisticsWord_ = kSourceFile;
    }
    return result;
}
