// Changing the open archive in place: renaming, deleting, putting a password
// on entries, comments, and what the properties dialogs changed. Every change
// is one modify job; after success the archive is opened again and the
// folder selected before is selected again.

#include "ui/controllers/GuiManager.h"

#include "app/Mediator.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "engine/WorkSpace.h"
#include "ui/controllers/ArchiveNameSpace.h"
#include "ui/controllers/ListRows.h"
#include "ui/controllers/ModeRecords.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/dialogs/PropertyDialogs.h"
#include "ui/mainwindow/MektoMain.h"
#include "ui/mainwindow/RightSection.h"

#include <commctrl.h>

namespace GUI {

namespace {

// These three results travel through the modify jobs below. The first comes back from a rename
// whose new path does not fit, and the path in question is then put into currentName. The other
// two are handed back by the marking step of the password job, for an unknown method index and for
// a row that is neither an entry nor a folder.
constexpr Base::ResultWord kNameTooLong = 0x2001400;
constexpr Base::ResultWord kNoSuchCryptMethod = 512;
constexpr Base::ResultWord kNotAnEntryRow = 1280;

// Asked for anew at each use. It is null while there is no mediator, so callers test it before
// they use it.
ArchiveManager* Archives()
{
    const Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetArchiveManager() : nullptr;
}

// A pending work space takes precedence over the current one, so the dialogs and the lookup of
// encryption methods read the pending one while it exists. The result is null when there is no
// archive manager or neither space is set.
srnd::WorkSpace* ShownSpace()
{
    ArchiveManager* archives = Archives();
    if (!archives)
        return nullptr;
    return archives->GetPendingWorkSpace() ? archives->GetPendingWorkSpace() : archives->GetCurrentWorkSpace();
}

// Row numbers come from outside and may no longer fit the list, so they are checked before GetAt.
// With 5 items, rows 0 to 4 give an item, while -1 and 5 give null. No view handler or no item
// list also gives null.
MektoListItem* RowOf(ViewHandler* handler, int row)
{
    MektoListItems* items = handler ? handler->GetProvider().GetItems() : nullptr;
    if (!items || row < 0 || row >= items->GetCount())
        return nullptr;
    return items->GetAt(row);
}

// An empty record has no index to give, so 0xFFFFFFFF stands for "no entry"; read as a signed
// number it is -1.
std::uint32_t EntryOf(const Common::Helper::FileInfo& record)
{
    return record.IsEmpty() ? 0xFFFFFFFFu : record.GetEntryIndex();
}

// Hands the started command to the worker and waits while it runs.
void DispatchAndWait(ArcCmdBase& command)
{
    ArchiveManager* archives = Archives();
    if (!archives)
        return;
    if (!Base::IsSuccess(archives->Dispatch(&command)))
        return;
    // The worker was handed the address of a command that is a local of the caller. Returning
    // before the worker is idle would let that object be destroyed while it is still in use.
    if (ArchiveWorker* worker = command.GetWorker())
        worker->WaitWhileBusy();
}

// One modify job: started by `start`, marked by `mark`, run on the worker.
// A failed start or marking ends it with that result before anything runs.
template <typename Start, typename Mark>
Base::ResultWord RunModifyJob(Manager& controller, Start start, Mark mark)
{
    // Each way out of this function calls Finish and pops the same kind that is pushed here. A new
    // early return must do both, or the controller goes on believing that a modify command is
    // running.
    controller.PushCommandKind(kCommandModify);
    CmdModify command;
    const Base::ResultWord started = start(command);
    if (!Base::IsSuccess(started)) {
        command.Finish();
        controller.PopCommandKind(kCommandModify);
        return started;
    }
    command.SetCodePage(controller.GetLanguages().GetChosenCodePage());
    // The command keeps a result of its own beside the value that start returned. If that one has
    // failed, both the marking and the run are skipped, and the caller gets it at the end.
    if (Base::IsSuccess(command.GetResult())) {
        const Base::ResultWord marked = mark(command);
        if (!Base::IsSuccess(marked)) {
            // Never run: its marked copy of the archive must not become the
            // open one when it is finished.
            command.MarkNotRun();
            command.Finish();
            controller.PopCommandKind(kCommandModify);
            return marked;
        }
    }
    // Asked once more because a marking step may return success although the command has recorded
    // a failure. The one for entry properties, for example, returns success whatever
    // SetEntryProperties did, so only this test can keep such a job from running.
    if (Base::IsSuccess(command.GetResult()))
        DispatchAndWait(command);
    command.Finish();
    // Read after Finish, so that a failure set while finishing would reach the caller too.
    const Base::ResultWord result = command.GetResult();
    // This serves names that the command itself reports. A path found too long by the marking step
    // has already left through the return above, and RenameCore then sets currentName from its own
    // copy.
    if (result == kNameTooLong)
        controller.currentName = command.GetClashName();
    controller.PopCommandKind(kCommandModify);
    return result;
}

// VisitRowEntries passes one integer through to its callback, so the two values travel as the
// address of this struct. It must stay alive until the walk returns, and it only borrows the work
// space from the command.
struct EncryptContext {
    srnd::WorkSpace* space;
    std::int32_t cryptType;
};

Base::ResultWord MarkEncrypted(std::uintptr_t context, const Common::Helper::FileInfo& entry)
{
    // The integer must be the address of an EncryptContext. The cast hides a wrong type from the
    // compiler, so the callback and the context given to VisitRowEntries have to be changed
    // together.
    auto* encrypt = reinterpret_cast<EncryptContext*>(context);
    return encrypt->space->MarkEntryForEncryption(EntryOf(entry), encrypt->cryptType);
}

// Unlike MarkEncrypted, this takes the work space itself as the context, not a struct around it.
// It answers success for each entry, so marking an entry for deletion never reports a failure to
// the walk.
Base::ResultWord MarkDeleted(std::uintptr_t context, const Common::Helper::FileInfo& entry)
{
    reinterpret_cast<srnd::WorkSpace*>(context)->MarkEntryForDelete(EntryOf(entry));
    return Base::Result::Success;
}

// State that is kept from one entry to the next while a folder is renamed: the length of the old
// folder path, the new path that replaces it, and the first result path that did not fit.
struct RenameWalk {
    RenameContext rename;
    srnd::WorkSpace* space;
    std::wstring tooLong;
};

// Swaps the folder part of one entry's path. Renaming folder "docs\old" to "new" gives an old
// length of 8 and the new prefix "docs\new". Entry "docs\old\a.txt" leaves the rest "\a.txt" and
// becomes "docs\new\a.txt".
Base::ResultWord RenameBelow(std::uintptr_t context, const Common::Helper::FileInfo& entry)
{
    auto* walk = reinterpret_cast<RenameWalk*>(context);
    const wchar_t* text = entry.GetPath();
    const std::wstring path = text ? text : L"";
    // A path no longer than the old prefix, such as the entry of the folder itself, has no rest
    // and becomes just the new prefix. The length test also keeps substr from throwing on a
    // shorter path.
    const std::wstring rest =
        path.size() > walk->rename.oldPrefixLength ? path.substr(walk->rename.oldPrefixLength) : std::wstring();
    // The list shows an encrypted file with '*' after its name; an edit that
    // kept it does not make it part of the name.
    std::wstring& prefix = walk->rename.newPrefix;
    // The test for an empty prefix has to come before back(), which is undefined on an empty
    // string.
    if (entry.GetCryptType() != 0 && !prefix.empty() && prefix.back() == L'*')
        prefix.pop_back();
    const std::wstring newPath = prefix + rest;
    const Base::ResultWord result = walk->space->RenameEntry(newPath.c_str(), EntryOf(entry));
    // Only the first path that does not fit is kept; later ones do not replace it.
    if (result == kNameTooLong && walk->tooLong.empty())
        walk->tooLong = newPath;
    return result;
}

} // namespace

// When dialogRunner_ is set, it takes the place of the modal loop. It must return the same codes
// as DoModal, because callers go on only with IDOK and then read the fields of the dialog.
INT_PTR Manager::RunDialog(CDialog& dialog)
{
    return dialogRunner_ ? dialogRunner_(dialog) : dialog.DoModal();
}

Base::ResultWord Manager::ReopenAtSameFolder()
{
    // The selected folder is remembered as text and not as a node, because opening the archive
    // again may replace the nodes. Without a selected node the path stays empty, and that empty
    // path is what SelectPath gets.
    std::wstring folder;
    if (viewHandler_) {
        if (BaseNameSpace* node = viewHandler_->GetSelectedFolderNode())
            folder = node->GetPathBelowRoot();
    }
    ArchiveManager* archives = Archives();
    const std::wstring path = archives ? archives->GetCurrentArchivePath() : std::wstring();
    // By now the change has been written. A failure here means that the archive could not be
    // opened again, not that the modification was undone.
    const Base::ResultWord result = OpenArchiveFile(path, nullptr, 0);
    if (Base::IsSuccess(result) && viewHandler_)
        viewHandler_->SelectPath(folder);
    return result;
}

// --- rename ----------------------------------------------------------------------

Base::ResultWord Manager::RenameCore(int row, const std::wstring& newName)
{
    MektoListItem* item = RowOf(viewHandler_, row);
    std::wstring tooLong;
    const Base::ResultWord result = RunModifyJob(
        *this, [](CmdModify& command) { return command.StartRename(); },
        [&](CmdModify& command) -> Base::ResultWord {
            if (!item)
                return Base::Result::Success;
            if (item->GetKind() == MektoListItem::kEntry) {
                const Common::Helper::FileInfo entry = static_cast<FileInfoListItem*>(item)->GetEntry();
                const wchar_t* text = entry.GetPath();
                std::wstring path = text ? text : L"";
                const size_t separator = path.find_last_of(L'\\');
                // Only the last part of the path changes. With "docs\a.txt" and the new name
                // "b.txt", the separator is at 4, "docs\" is kept and the result is "docs\b.txt".
                // A path without a separator becomes the new name alone.
                path = (separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1)) + newName;
                const Base::ResultWord renamed = command.RenameOneEntry(EntryOf(entry), path.c_str());
                if (renamed == kNameTooLong)
                    tooLong = path;
                // A name that exists or does not fit changes nothing.
                return renamed;
            } else if (item->GetKind() == MektoListItem::kFolder) {
                BaseNameSpace* node = static_cast<NameSpaceListItem*>(item)->GetNode();
                const std::wstring oldPath = node ? node->GetPathBelowRoot() : std::wstring();
                const size_t separator = oldPath.find_last_of(L'\\');
                // The braces fill RenameWalk by position: command, old length and new prefix for
                // the rename context, then the work space and an empty text. Reordering the fields
                // of either struct means reordering this list.
                RenameWalk walk {
                    {&command, oldPath.size(),
                     (separator == std::wstring::npos ? std::wstring() : oldPath.substr(0, separator + 1)) + newName},
                    command.GetWorkSpace(),
                    {}};
                if (!walk.space)
                    return Base::Result::NotInitialised;
                const Base::ResultWord renamed =
                    VisitRowEntries(item, reinterpret_cast<std::uintptr_t>(&walk), &RenameBelow);
                tooLong = walk.tooLong;
                // Half a folder renamed is worse than none: nothing runs.
                return renamed;
            }
            return Base::Result::Success;
        });
    // This runs after the job is over, so the path found while marking replaces whatever name the
    // controller held before.
    if (result == kNameTooLong && !tooLong.empty())
        currentName = tooLong;
    return result;
}

Base::ResultWord Manager::RenameEntry(int row, const std::wstring& newName)
{
    BeginCommand(true);
    CreateProgressDialogs();
    Base::ResultWord result = RenameCore(row, newName);
    if (Base::IsSuccess(result)) {
        result = ReopenAtSameFolder();
        HWND list = GetMainList();
        if (Base::IsSuccess(result) && list) {
            const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
            // Row numbers from before the job mean nothing after the archive was opened again, so
            // the renamed item is looked up by its text. The comparison ignores case and the first
            // match wins; without a match the selection is left alone.
            for (int index = 0; index < count; ++index) {
                wchar_t text[MAX_PATH * 2] {};
                LVITEMW item {};
                item.iSubItem = 0;
                item.pszText = text;
                item.cchTextMax = MAX_PATH * 2;
                ::SendMessageW(list, LVM_GETITEMTEXTW, index, reinterpret_cast<LPARAM>(&item));
                if (::CompareStringOrdinal(text, -1, newName.c_str(), -1, TRUE) != CSTR_EQUAL)
                    continue;
                LVITEMW state {};
                // The mask says which state bits the message may change and the state gives their
                // values. A bit missing from the mask would be ignored by the list.
                state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
                state.state = LVIS_SELECTED | LVIS_FOCUSED;
                ::SendMessageW(list, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(&state));
                ::SetFocus(list);
                break;
            }
        }
    } else if (result == kNameTooLong) {
        ShowNameLimitWarning();
    }
    EndCommand(result, false);
    return result;
}

// --- delete ----------------------------------------------------------------------

Base::ResultWord Manager::DeleteEntriesCore(const std::vector<int>& rows)
{
    return RunModifyJob(
        *this, [](CmdModify& command) { return command.StartDelete(); },
        [&](CmdModify& command) -> Base::ResultWord {
            srnd::WorkSpace* space = command.GetWorkSpace();
            if (!space)
                return Base::Result::Success;
            // The rows are turned into items while the list still shows the archive as it was
            // before the job. Rows that are gone or are neither entry nor folder are passed over,
            // and the others are still deleted.
            for (int row : rows) {
                MektoListItem* item = RowOf(viewHandler_, row);
                if (item && (item->GetKind() == MektoListItem::kEntry || item->GetKind() == MektoListItem::kFolder))
                    VisitRowEntries(item, reinterpret_cast<std::uintptr_t>(space), &MarkDeleted);
            }
            return Base::Result::Success;
        });
}

Base::ResultWord Manager::DeleteSelectedEntries(const std::vector<int>& rows)
{
    BeginCommand(true);
    CreateProgressDialogs();
    Base::ResultWord result = DeleteEntriesCore(rows);
    // The archive is opened again inside the same command, so EndCommand reports the outcome of
    // both steps.
    if (Base::IsSuccess(result))
        result = ReopenAtSameFolder();
    EndCommand(result, false);
    return result;
}

// --- password ---------------------------------------------------------------------

Base::ResultWord Manager::SetPasswordCore(const std::vector<int>& rows, std::int32_t cryptIndex,
                                          const std::wstring& password)
{
    srnd::WorkSpace* shown = ShownSpace();
    const Common::Helper::FormatInfo format = shown ? shown->GetFormatInfo() : Common::Helper::FormatInfo();
    // The index counts within the format's own table of encryption methods. With 3 methods, 0 to 2
    // are known, while -1 and 3 are not. An empty format knows none, so GetCryptInfo is never
    // asked then.
    const bool known = !format.IsEmpty() && cryptIndex >= 0 &&
        static_cast<std::uint32_t>(cryptIndex) < format.GetCryptInfoCount();
    const Base::ResultWord result = RunModifyJob(
        *this, [&](CmdModify& command) { return command.StartSetPassword(password); },
        [&](CmdModify& command) -> Base::ResultWord {
            EncryptContext encrypt {command.GetWorkSpace(), 0};
            if (!encrypt.space)
                return Base::Result::NotInitialised;
            for (int row : rows) {
                if (!known)
                    return kNoSuchCryptMethod;
                // The dialog's choice is a position in the table, but the work space wants the
                // type stored at that position.
                encrypt.cryptType = format.GetCryptInfo(static_cast<std::uint32_t>(cryptIndex)).GetType();
                MektoListItem* item = RowOf(viewHandler_, row);
                const bool entryOrNode =
                    item && (item->GetKind() == MektoListItem::kEntry || item->GetKind() == MektoListItem::kFolder);
                const Base::ResultWord marked = entryOrNode
                    ? VisitRowEntries(item, reinterpret_cast<std::uintptr_t>(&encrypt), &MarkEncrypted)
                    : kNotAnEntryRow;
                // The first row that cannot be marked ends the marking, and RunModifyJob then
                // finishes the job without running it. The rows marked before it are therefore not
                // encrypted on their own.
                if (!Base::IsSuccess(marked))
                    return marked;
            }
            return Base::Result::Success;
        });
    if (!Base::IsSuccess(result))
        return result;
    return ReopenAtSameFolder();
}

// The order of the arguments differs from SetPasswordCore, which takes the method index before the
// password.
Base::ResultWord Manager::SetArchivePassword(const std::vector<int>& rows, const std::wstring& password,
                                             std::int32_t cryptIndex)
{
    BeginCommand(true);
    CreateProgressDialogs();
    const Base::ResultWord result = SetPasswordCore(rows, cryptIndex, password);
    EndCommand(result, false);
    return result;
}

// --- comments and properties ----------------------------------------------------

Base::ResultWord Manager::SetCommentCore(const std::wstring& comment, std::int32_t entry)
{
    const Base::ResultWord result = RunModifyJob(
        *this, [](CmdModify& command) { return command.StartModifyEntries(); },
        [&](CmdModify& command) -> Base::ResultWord {
            if (srnd::WorkSpace* space = command.GetWorkSpace()) {
                // A format without comments answers so; the job still runs.
                if (entry == -1)
                    space->SetArchiveComment(comment.c_str());
                else
                    space->SetEntryComment(static_cast<std::uint32_t>(entry), comment.c_str());
            }
            return Base::Result::Success;
        });
    if (!Base::IsSuccess(result))
        return result;
    return ReopenAtSameFolder();
}

// An entry of -1 sets the comment of the archive; another value is the index of the entry that
// gets the comment.
Base::ResultWord Manager::SetArchiveComment(const std::wstring& comment, std::int32_t entry)
{
    BeginCommand(true);
    CreateProgressDialogs();
    const Base::ResultWord result = SetCommentCore(comment, entry);
    EndCommand(result, false);
    return result;
}

Base::ResultWord Manager::ApplyEntryPropertiesCore(std::int32_t entry, const PropertyChange& change)
{
    const Base::ResultWord result = RunModifyJob(
        *this, [](CmdModify& command) { return command.StartModifyEntries(); },
        [&](CmdModify& command) -> Base::ResultWord {
            // Method, password and comment go into a single job, so the archive is rewritten once
            // and not once for each change.
            command.SetEntryProperties(static_cast<std::uint32_t>(entry), change.cryptIndex,
                                       change.password.c_str(), change.comment.c_str());
            return Base::Result::Success;
        });
    if (!Base::IsSuccess(result))
        return result;
    return ReopenAtSameFolder();
}

Base::ResultWord Manager::ApplyEntryProperties(std::int32_t entry, const PropertyChange& change)
{
    BeginCommand(true);
    CreateProgressDialogs();
    Base::ResultWord result = ApplyEntryPropertiesCore(entry, change);
    if (Base::IsSuccess(result))
        result = ReopenAtSameFolder();
    EndCommand(result, false);
    return result;
}

Base::ResultWord Manager::ShowArchiveProperties()
{
    srnd::WorkSpace* space = ShownSpace();
    const Common::Helper::ArchiveInfo info = space ? space->GetArchiveInfo() : Common::Helper::ArchiveInfo();
    PropertyArchiveDlg dialog(nullptr, info);
    const wchar_t* oldText = info.IsEmpty() ? nullptr : info.GetComment();
    const std::wstring oldComment = oldText ? oldText : L"";
    if (RunDialog(dialog) != IDOK)
        return Base::Result::Success;
    const std::wstring comment = dialog.comment.GetString();
    const std::wstring password = dialog.password.GetString();
    // A comment that does not exist was read as empty text above, so leaving the field empty does
    // not count as a change.
    const bool commentChanged = comment != oldComment;
    Base::ResultWord result = Base::Result::Success;
    // An index of -1 means that no encryption was chosen. When the whole archive is to be
    // encrypted (scope 0) and the comment changed as well, one rewrite does both.
    if (dialog.encryptionIndex != -1 && commentChanged && dialog.passwordScope == 0) {
        result = RewriteArchive(dialog.encryptionIndex, password.c_str(), comment.c_str());
        if (Base::IsSuccess(result) && frame_)
            frame_->ShowSection(FALSE);
        return result;
    }
    std::vector<int> selection;
    // Taken before the comment job, because that job opens the archive again and the list may lose
    // its selection.
    RightSection::GetSelectedListItems(&selection, GetMainList());
    if (commentChanged) {
        result = SetCommentCore(comment, -1);
        if (Base::IsSuccess(result) && frame_)
            frame_->ShowSection(FALSE);
    }
    if (dialog.encryptionIndex != -1) {
        if (dialog.passwordScope == 0)
            result = ConvertOpenArchive(password.c_str(), dialog.encryptionIndex);
        else if (dialog.passwordScope == 1 && !selection.empty())
            result = SetPasswordCore(selection, dialog.encryptionIndex, password);
        else if (dialog.passwordScope == 2)
            SetArchivePassword(password, dialog.encryptionIndex);
    }
    return result;
}

Base::ResultWord Manager::ShowEntryProperties(int row)
{
    const Common::Helper::FileInfo record = GetRowFileInfo(row);
    const wchar_t* oldText = record.IsEmpty() ? nullptr : record.GetComment();
    const std::wstring oldComment = oldText ? oldText : L"";
    PropertyDlg dialog(record);
    if (RunDialog(dialog) != IDOK)
        return Base::Result::Success;
    const std::wstring comment = dialog.comment.GetString();
    const std::wstring password = dialog.password.GetString();
    const bool commentChanged = comment != oldComment;
    const std::int32_t entry = static_cast<std::int32_t>(EntryOf(record));
    // Scope 1 stands for this one entry. Together with a changed comment it goes through one
    // combined job; in the other cases the comment and the password are applied one after the
    // other below.
    if (dialog.encryptionIndex != -1 && commentChanged && dialog.passwordScope == 1)
        return ApplyEntryProperties(entry, PropertyChange {dialog.encryptionIndex, password, comment});
    Base::ResultWord result = Base::Result::Success;
    if (commentChanged)
        result = SetCommentCore(comment, entry);
    if (dialog.encryptionIndex != -1) {
        if (dialog.passwordScope == 0)
            result = ConvertOpenArchive(password.c_str(), dialog.encryptionIndex);
        else if (dialog.passwordScope == 1)
            result = SetPasswordCore(std::vector<int> {row}, dialog.encryptionIndex, password);
        else if (dialog.passwordScope == 2)
            SetArchivePassword(password, dialog.encryptionIndex);
    }
    return result;
}

} // namespace GUI
