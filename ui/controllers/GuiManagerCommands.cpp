// The command classes only the main window needs: the open that classifies
// entries, the password store of extract-and-run, and the extractions of
// extract-and-run and of temporary-archive runs.

#include "ui/controllers/GuiManager.h"

#include "app/Mediator.h"
#include "commands/ArchiveManager.h"
#include "commands/TemporaryFiles.h"
#include "engine/WorkSpace.h"
#include "platform/FileNames.h"
#include "platform/PathParts.h"
#include "ui/controllers/ArchiveNameSpace.h"
#include "ui/controllers/EntryFilters.h"
#include "ui/controllers/ListRows.h"
#include "ui/controllers/ViewHandler.h"

#include <commctrl.h>

namespace GUI {

namespace {

// Turns an engine record into the plain form that GetEntryKinds().AddItem and
// MediaSelectionSummary::AddItem take. A null path becomes an empty string, so callers only have
// to rule out empty records.
SelectedEntry SelectedEntryOf(const Common::Helper::FileInfo& record)
{
    SelectedEntry entry;
    const wchar_t* path = record.GetPath();
    entry.path = path ? path : L"";
    entry.attributes = record.GetAttributes();
    // 0xFFFFFFFF means the record has no index. It is tested before the cast, which would turn it
    // into -1, and entry.index then keeps the value SelectedEntry starts with.
    const std::uint32_t index = record.GetEntryIndex();
    if (index != 0xFFFFFFFFu)
        entry.index = static_cast<std::int32_t>(index);
    entry.cryptType = static_cast<std::uint32_t>(record.GetCryptType());
    return entry;
}

} // namespace

// --- ManagerCmdOpen -------------------------------------------------------------------

Manager::ManagerCmdOpen::~ManagerCmdOpen()
{
    // Waits here, while this class's members and overrides still exist. Once this body returns
    // they are destroyed, and a worker still reporting progress would reach into them.
    WaitAndFinish();
}

// Feeds the entries listed since the last call to the controller's entry kinds. classified_ keeps
// the position between calls: at 3 with 5 entries listed it takes 3 and 4, and a later call with 8
// listed goes on at 5. Each entry is thus added once per job, however often progress is reported.
void Manager::ManagerCmdOpen::Classify()
{
    if (!controller_ || entries_.IsEmpty())
        return;
    for (const std::uint32_t count = entries_.GetCount(); classified_ < count; ++classified_) {
        const Common::Helper::FileInfo record = entries_.GetAt(classified_);
        if (record.IsEmpty())
            continue;
        const SelectedEntry entry = SelectedEntryOf(record);
        controller_->GetEntryKinds().AddItem(&entry);
    }
}

// Builds the rows shown while the archive is still being read, only for the top folder. looked_
// remembers how far the list was read, and loadingFolders_ which folders already have a row.
void Manager::ManagerCmdOpen::CollectLoadingRows()
{
    if (!controller_ || entries_.IsEmpty())
        return;
    std::vector<LoadingRow> rows;
    const std::uint32_t count = entries_.GetCount();
    // The cap counts the rows of earlier calls as well as those gathered now, so it limits the
    // whole job. Once it is reached, looked_ stays put and later calls add nothing.
    for (; looked_ < count && loadingRows_ + rows.size() < kMostLoadingRows; ++looked_) {
        const Common::Helper::FileInfo record = entries_.GetAt(looked_);
        const wchar_t* path = record.IsEmpty() ? nullptr : record.GetPath();
        if (!path || !*path)
            continue;
        std::wstring name = path;
        const size_t slash = name.find(L'\\');
        const bool below = slash != std::wstring::npos && slash + 1 < name.size();
        if (below || record.IsFolder()) {
            // A folder of the top folder, named or implied by an entry below it.
            if (slash != std::wstring::npos)
                name.erase(slash);
            // docs\a.txt and Docs\b.txt both come down to docs in lower case, so the second insert
            // fails and one row remains, spelled as first met. A path that starts with a separator
            // leaves an empty name and gets no row.
            if (name.empty() || !loadingFolders_.insert(NameText::Lower(name)).second)
                continue;
            rows.push_back(LoadingRow {std::move(name), true, {}});
            continue;
        }
        // The window reads its own copy: the worker may still write this record.
        LoadingRow row {std::move(name), false, {}};
        row.entry.CopyFrom(record.GetRaw());
        rows.push_back(std::move(row));
    }
    // Added to the job's total even before the rows are queued, since the next call measures the
    // cap against it.
    loadingRows_ += static_cast<std::uint32_t>(rows.size());
    if (!rows.empty())
        controller_->QueueLoadingRows(rows);
}

Base::ResultWord Manager::ManagerCmdOpen::OnJobState(srnd::PhaseBeginRecord* record)
{
    // The positions and the folder set belong to one list. They go back to the start before a new
    // list is taken, or its first entries would be passed over.
    classified_ = 0;
    looked_ = 0;
    loadingRows_ = 0;
    loadingFolders_.clear();
    if (srnd::WorkSpace* space = GetWorkSpace()) {
        const Common::Helper::FileInfoList list = space->GetFileList();
        if (!list.IsEmpty())
            entries_ = list;
    }
    return CmdOpen::OnJobState(record);
}

Base::ResultWord Manager::ManagerCmdOpen::OnProgress(srnd::ProgressRecord* record)
{
    // The watcher hears the number of entries listed so far, and 0 while there is no work space or
    // its list is still empty.
    if (controller_ && controller_->scanWatcher_) {
        srnd::WorkSpace* space = GetWorkSpace();
        const Common::Helper::FileInfoList listed = space ? space->GetFileList() : Common::Helper::FileInfoList();
        controller_->scanWatcher_(listed.IsEmpty() ? 0 : listed.GetCount());
    }
    // With no handler attached the base class is not called. The new entries are still classified
    // and shown, and NotHandled is the answer.
    if (!GetHandler()) {
        Classify();
        CollectLoadingRows();
        return Base::Result::NotHandled;
    }
    const Base::ResultWord answer = CmdOpen::OnProgress(record);
    // The base class answers first, because it may report a cancel. After a cancel no more entries
    // are classified or queued.
    if (answer != Base::Result::Cancelled) {
        Classify();
        CollectLoadingRows();
    }
    return answer;
}

Base::ResultWord Manager::ManagerCmdOpen::OnJobResult(srnd::PhaseEndRecord* record)
{
    // Picks up entries listed after the last progress report, before the base class deals with the
    // result. A cancelled job skips this; a null record counts as not cancelled.
    if (!record || record->result != Base::Result::Cancelled)
        Classify();
    return CmdOpen::OnJobResult(record);
}

// --- PasswordHandler ------------------------------------------------------------------

void Manager::PasswordHandler::SetPassword(std::int32_t entry, const wchar_t* text)
{
    if (!text || !*text)
        return;
    // insert returns the stored element even when the text is already there, so entries 4 and 7
    // with the same password share one string. byEntry_ holds bare pointers into texts_, so an
    // element must not be erased while an entry still refers to it.
    const auto stored = texts_.insert(text).first;
    byEntry_[entry] = stored->c_str();
}

const wchar_t* Manager::PasswordHandler::Find(std::int32_t entry) const
{
    const auto found = byEntry_.find(entry);
    return found == byEntry_.end() ? nullptr : found->second;
}

Base::ResultWord Manager::PasswordHandler::GetPassword(ArcCmdBase* command, const wchar_t** password)
{
    // Looks up the entry the command is working on. Skip is the answer both without a command and
    // when no password was stored for that entry.
    const wchar_t* found = command ? Find(command->GetCurrentEntryIndex()) : nullptr;
    if (!found)
        return Base::Result::Skip;
    // The pointer handed out still belongs to texts_; the caller must not free it or keep it
    // longer than this handler lives.
    if (password)
        *password = found;
    return Base::Result::Success;
}

// --- ExeCmdExtract ----------------------------------------------------------------------

Manager::ExeCmdExtract::~ExeCmdExtract()
{
    WaitAndFinish();
}

Base::ResultWord Manager::ExeCmdExtract::RequestPassword(const wchar_t* current, std::wstring& password,
                                                         std::uint32_t attempt)
{
    if (!GetHandler())
        return Base::Result::NotHandled;
    const Base::ResultWord answer = CmdExtract::RequestPassword(current, password, attempt);
    // Only a password that was accepted and is not empty is kept. It is filed under the current
    // entry index, the same key GetPassword looks up later, and the handler is created when the
    // first one arrives.
    if (answer == Base::Result::Success && !password.empty() && controller_) {
        PasswordHandler* handler = controller_->GetPasswordHandler();
        if (!handler) {
            handler = new PasswordHandler;
            controller_->SetPasswordHandler(handler);
        }
        handler->SetPassword(GetCurrentEntryIndex(), password.c_str());
    }
    return answer;
}

// --- AutoRunCmdExtract -------------------------------------------------------------------

Manager::AutoRunCmdExtract::AutoRunCmdExtract(Manager* controller, const std::wstring& folder, ArchiveNameSpace* node,
                                              MediaSelectionSummary* summary,
                                              const std::shared_ptr<TemporaryFiles>& files)
    : ExeCmdExtract(controller), files_(files), summary_(summary), folder_(folder), node_(node)
{
}

Manager::AutoRunCmdExtract::~AutoRunCmdExtract()
{
    // The wait is repeated at this level because OnItemEnd and OnJobResult use files_, summary_
    // and node_, which are gone by the time the base destructor waits.
    WaitAndFinish();
}

bool Manager::AutoRunCmdExtract::Stopped()
{
    srnd::WorkSpace* space = GetWorkSpace();
    // A cancel is read from the work space's run state, which holds the result code itself.
    // Without a work space the job counts as not stopped.
    return space && space->GetRunState() == static_cast<std::int32_t>(Base::Result::Cancelled);
}

Base::ResultWord Manager::AutoRunCmdExtract::ConfirmOverwrite(std::uint32_t, const wchar_t*)
{
    // Answers for the user without asking: a file that already exists is left as it is.
    return Base::Result::Skip;
}

Base::ResultWord Manager::AutoRunCmdExtract::OnItemEnd(srnd::ItemEndRecord* record)
{
    srnd::WorkSpace* space = GetWorkSpace();
    if (record && record->result == Base::Result::Success && space && files_) {
        const Common::Helper::FileInfoList entries = space->GetFileList();
        // The item number is checked against the list before use. An index out of range gives an
        // empty record, which the next test drops.
        const Common::Helper::FileInfo entry =
            entries.IsEmpty() || record->item >= entries.GetCount() ? Common::Helper::FileInfo()
                                                                    : entries.GetAt(record->item);
        if (!entry.IsEmpty() && !entry.IsFolder()) {
            auto file = std::make_shared<TemporaryFileEntry>();
            const wchar_t* written = entry.GetOutputName(1);
            // The two parts are joined as they are, so any separator between them must already be
            // in folder_ or in the output name.
            file->path = folder_ + (written ? written : L"");
            WIN32_FIND_DATAW found {};
            // Reads the write time the file has on disk after extraction. If the file cannot be
            // found the time is left unset, but the entry is still added.
            HANDLE search = ::FindFirstFileW(file->path.c_str(), &found);
            if (search != INVALID_HANDLE_VALUE) {
                file->lastWriteTime = found.ftLastWriteTime;
                ::FindClose(search);
            }
            file->entryId = static_cast<std::int32_t>(entry.GetEntryIndex());
            file->size = GetFileSizeOf(file->path.c_str());
            files_->Add(file);
        }
    }
    return ExeCmdExtract::OnItemEnd(record);
}

Base::ResultWord Manager::AutoRunCmdExtract::OnJobResult(srnd::PhaseEndRecord* record)
{
    // Success codes have the lowest bit set; Cancelled is 3840, an even number, so a cancelled job
    // is not summarized. With no node the rows in the list are used instead of a folder. The
    // summary's own result does not change the job's.
    if (record && (record->result & 1) && summary_) {
        if (node_)
            SummarizeFolder(node_, summary_);
        else
            SummarizeListedRows(summary_);
    }
    return ExeCmdExtract::OnJobResult(record);
}

Base::ResultWord Manager::AutoRunCmdExtract::SummarizeFolder(BaseNameSpace* node, MediaSelectionSummary* summary)
{
    if (Stopped())
        return Base::Result::Cancelled;
    if (!node || !node->IsFolder() || !summary)
        return Base::Result::BadArgument;
    const Mediator* mediator = Mediator::GetInstance();
    ArchiveManager* archives = mediator ? mediator->GetArchiveManager() : nullptr;
    // A pending work space goes before the current one. With neither, the entry loop is skipped
    // and only the child folders are visited.
    srnd::WorkSpace* space = archives ? (archives->GetPendingWorkSpace() ? archives->GetPendingWorkSpace()
                                                                        : archives->GetCurrentWorkSpace())
                                      : nullptr;
    Base::ResultWord result = Base::Result::Success;
    if (space) {
        std::wstring prefix = node->GetPathBelowRoot();
        // The folder docs gives the prefix docs\, while the root has an empty path and keeps an
        // empty prefix.
        if (!prefix.empty())
            prefix += L'\\';
        PathFilter filter(prefix.c_str());
        const Common::Helper::FileInfoList list = space->GetFileList();
        Common::Helper::FileInfo entry;
        if (!list.IsEmpty()) {
            for (Base::ResultWord found = filter.FindFirst(list, &entry); found & 1; found = filter.FindNext(&entry)) {
                if (Stopped()) {
                    // Cancelled is even, so the test after this loop also keeps the child folders
                    // from being visited.
                    result = Base::Result::Cancelled;
                    break;
                }
                const SelectedEntry selected = SelectedEntryOf(entry);
                summary->AddItem(controller_->GetEntryKinds(), &selected);
            }
        }
    }
    if (result & 1) {
        for (BaseNameSpace* child : node->GetChildren()) {
            // Children that are not folders must be passed over here: called on one, this function
            // would answer BadArgument and end the whole walk.
            if (!child->IsFolder())
                continue;
            result = SummarizeFolder(child, summary);
            // The first failure or cancel in a subfolder ends the loop at every level above it and
            // becomes the result of the whole call.
            if (!(result & 1))
                break;
        }
    }
    return result;
}

Base::ResultWord Manager::AutoRunCmdExtract::SummarizeListedRows(MediaSelectionSummary* summary)
{
    if (Stopped())
        return Base::Result::Cancelled;
    if (!controller_ || !summary)
        return Base::Result::Success;
    HWND list = controller_->GetMainList();
    ViewHandler* handler = controller_->GetViewHandler();
    MektoListItems* items = handler ? handler->GetProvider().GetItems() : nullptr;
    if (!list || !items)
        return Base::Result::Success;
    // Starting from -1 with no flags, the message steps through every row in index order, selected
    // or not, and gives -1 after the last one.
    for (int row = static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), 0)); row >= 0;
         row = static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(row), 0))) {
        if (Stopped())
            return Base::Result::Cancelled;
        // The control's row count and the item list are separate, so a row past the end of the
        // items is skipped rather than read.
        MektoListItem* item = row < items->GetCount() ? items->GetAt(row) : nullptr;
        if (!item)
            continue;
        const int kind = item->GetKind();
        if (kind == MektoListItem::kFolder) {
            BaseNameSpace* node = static_cast<NameSpaceListItem*>(item)->GetNode();
            // A row of kind kFolder counts only if its node is not a folder; real folders are left
            // out of this summary. Rows of kind kEntry go straight on, and other kinds are
            // skipped.
            if (!node || node->IsFolder())
                continue;
        } else if (kind != MektoListItem::kEntry) {
            continue;
        }
        const Common::Helper::FileInfo record = controller_->GetRowFileInfo(row);
        if (record.IsEmpty())
            continue;
        const SelectedEntry selected = SelectedEntryOf(record);
        summary->AddItem(controller_->GetEntryKinds(), &selected);
    }
    return Base::Result::Success;
}

} // namespace GUI
