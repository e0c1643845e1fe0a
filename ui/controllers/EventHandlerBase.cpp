/*
 * Turns the events of an archive job into window messages, activity-log lines and counts, and
 * carries the user's answers back as result words. OnJobState clears the counts, OnItemBegin and
 * OnItemEnd open and close the log line of an entry, and OnJobResult adds the counts to the batch,
 * logs a failure and tells the window. Questions go out through Send, which returns once the
 * window has handled them, or through PostAndWait, which also gives up when the job is stopped.
 * The current entry index, the extra password attempt and the apply-to-all mark carry state from
 * one event to the next.
 */
#include "ui/controllers/EventHandlerBase.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/ObCheckListManager.h"
#include "app/OptionTable.h"
#include "commands/ArcCmdBase.h"
#include "commands/ArchiveDevice.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "commands/CmdExtractBase.h"
#include "commands/LogManager.h"
#include "commands/OutputCommandBase.h"
#include "commands/PromptTicket.h"
#include "commands/TempItem.h"
#include "common/DeviceHelper.h"
#include "common/FileDevice.h"
#include "engine/WorkSpace.h"
#include "platform/FileNames.h"
#include "platform/MessageFormatter.h"
#include "platform/ResourceText.h"
#include "resources/EventHandlerIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/ModeManager.h"
#include "commands/OverwritePrompt.h"
#include "ui/dialogs/ProcessingDlg.h"
#include "ui/dialogs/SimpleProgressDlg.h"


using Base::ResultWord;
namespace Result = Base::Result;

namespace {

// The lowest bit of a result word tells success from failure. The words for retry, new name and
// ask again are odd and pass as successes; the even ones after them count as failures.
constexpr ResultWord kRetry = 0x64000101;
constexpr ResultWord kWriteUnderNewName = 0x64000001;
constexpr ResultWord kAskAgain = 0x64000201;
constexpr ResultWord kStopAfterRetry = 3072;
constexpr ResultWord kWrongPassword = 0x2000100;
constexpr ResultWord kDeviceNotReadyWhileOpening = 0x2000F00;
constexpr ResultWord kNotLogged = 0x4000100;
constexpr ResultWord kNoEntries = 0x2001200;
// A bit of the format's capabilities, not a result word.
constexpr std::uint32_t kToleratesDamage = 0x200;
// 32793 with lParam 0 carries the namespace adder's record; the handlers'
// own prompt goes with this tag.
constexpr LPARAM kOverwritePromptTag = 1;

Mediator* TheMediator()
{
    return Mediator::GetInstance();
}

// Null without a mediator, as with the log and the scan list below, so callers test the pointer
// before use.
ArchiveManager* TheArchives()
{
    Mediator* mediator = TheMediator();
    return mediator ? mediator->GetArchiveManager() : nullptr;
}

LogManager* TheLog()
{
    Mediator* mediator = TheMediator();
    return mediator ? mediator->GetLogManager() : nullptr;
}

ObCheckListManager* TheScanList()
{
    Mediator* mediator = TheMediator();
    return mediator ? mediator->GetObCheckListManager() : nullptr;
}

// Gives 0 when there are no settings. ConfirmOverwrite reads a stored action of 0 as "skip", so a
// missing setting does not lead to overwriting.
std::int32_t ReadOption(std::uint32_t id)
{
    Mediator* mediator = TheMediator();
    EnvironmentManager* settings = mediator ? mediator->GetEnvironmentManager() : nullptr;
    return settings ? settings->GetInt(id) : 0;
}

std::uint32_t ReadFlag(std::uint32_t id)
{
    Mediator* mediator = TheMediator();
    EnvironmentManager* settings = mediator ? mediator->GetEnvironmentManager() : nullptr;
    return settings ? settings->GetBool(id) : 0;
}

std::wstring CurrentArchivePath()
{
    ArchiveManager* archives = TheArchives();
    return archives ? archives->GetCurrentArchivePath() : std::wstring();
}

bool IsFailure(ResultWord word)
{
    // 3072 is even and therefore a failure, while 0x64000101 is odd and is not.
    return (word & 1u) == 0;
}

Common::Helper::FileInfo EntryOf(ArcCmdBase* command, std::uint32_t entry)
{
    srnd::WorkSpace* space = command ? command->GetWorkSpace() : nullptr;
    if (!space)
        return {};
    Common::Helper::FileInfoList list = space->GetFileList();
    // An index past the end, also a -1 turned unsigned, gives an empty record. Callers test
    // IsEmpty before they read from it.
    if (entry >= list.GetCount())
        return {};
    return list.GetAt(entry);
}

std::uint32_t EntryCount(ArcCmdBase* command)
{
    srnd::WorkSpace* space = command ? command->GetWorkSpace() : nullptr;
    return space ? space->GetFileList().GetCount() : 0;
}

std::wstring EntryName(ArcCmdBase* command, std::uint32_t entry)
{
    const Common::Helper::FileInfo record = EntryOf(command, entry);
    const wchar_t* path = record.IsEmpty() ? nullptr : record.GetPath();
    return path ? path : L"";
}

// The name of the volume (or output file) that holds an entry: the entry's
// item number on the device its record is bound to.
std::wstring VolumeNameOf(ArcCmdBase* command, std::uint32_t entry)
{
    const Common::Helper::FileInfo record = EntryOf(command, entry);
    if (record.IsEmpty())
        return CurrentArchivePath();
    const std::uint32_t item = record.GetSourceItem();
    const auto* table = reinterpret_cast<const Common::DeviceCallbackTable*>(record.GetDeviceTable());
    // The user field of the table holds the device as a Common::Device pointer. It must be cast
    // back to that type first; the dynamic casts below then find out which kind of device it is.
    auto* device = table ? static_cast<Common::Device*>(table->user) : nullptr;
    const wchar_t* name = nullptr;
    if (auto* extract = dynamic_cast<CmdExtractBase*>(device))
        name = extract->GetOutputDevice().GetItemPathString(item);
    else if (auto* files = dynamic_cast<Common::FileDevice*>(device))
        name = files->GetItemPathString(item);
    if (name && *name)
        return name;
    // A device of another kind, or one without a name for the item, leaves the entry's own path,
    // and after that the path of the archive.
    const wchar_t* path = record.GetPath();
    return path ? path : CurrentArchivePath();
}

std::int64_t SecondsSince1970(const FILETIME& time)
{
    ULARGE_INTEGER ticks;
    ticks.LowPart = time.dwLowDateTime;
    ticks.HighPart = time.dwHighDateTime;
    // FILETIME counts steps of 100 nanoseconds from 1601. For 116444736010000000 the difference is
    // 10000000, which makes 1 second. Earlier times give 0, because the unsigned subtraction would
    // wrap to a huge value.
    constexpr std::uint64_t kTicksTo1970 = 116444736000000000ull;
    if (ticks.QuadPart < kTicksTo1970)
        return 0;
    return static_cast<std::int64_t>((ticks.QuadPart - kTicksTo1970) / 10000000ull);
}

HWND MainWindow()
{
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

} // namespace

// --- messages ------------------------------------------------------------------------

LRESULT EventHandlerBase::Send(UINT message, WPARAM first, LPARAM second)
{
    Mediator* mediator = TheMediator();
    HWND window = mediator ? mediator->GetMessageWindow() : nullptr;
    // SendMessage returns only after the window has handled the message, so callers may pass the
    // address of a record on their own stack. Without a window nothing is written into the record,
    // and the answer it was preset with stands.
    return window ? ::SendMessageW(window, message, first, second) : 0;
}

bool EventHandlerBase::Post(UINT message, WPARAM first, LPARAM second)
{
    Mediator* mediator = TheMediator();
    HWND window = mediator ? mediator->GetMessageWindow() : nullptr;
    // True only when the message was queued. After false, a record allocated for the message still
    // belongs to the caller, who has to delete it.
    return window && ::PostMessageW(window, message, first, second);
}

bool EventHandlerBase::PostAndWait(ArcCmdBase* command, UINT message, const void* record)
{
    Mediator* mediator = TheMediator();
    if (!mediator)
        return false;
    // The count stays up while the question is open and is lowered again on every path below,
    // whether the question was answered, stopped or not posted at all.
    mediator->RaiseOpenPromptCount();
    Base::WinEventImpl& answered = mediator->GetPromptAnsweredEvent();
    // Reset before the post: a signal left from an earlier question would end the wait at once,
    // and a reset after the post could wipe out a quick answer.
    answered.Set(false);
    // The record lives on this thread's stack: a job stopped while the
    // question is queued or on screen must neither wait for ever nor leave
    // the window a record to write into.
    PromptTicket ticket(record);
    bool gotAnswer = false;
    if (Post(message, reinterpret_cast<WPARAM>(record), 0)) {
        ArchiveWorker* worker = command ? command->GetWorker() : nullptr;
        // Either the command or its worker can be stopped, so the wait watches both events beside
        // the answer.
        const HANDLE stops[2] = {command ? command->GetStopEvent() : nullptr,
                                 worker ? worker->GetStopEvent() : nullptr};
        gotAnswer = ticket.Wait(answered.GetHandle(), stops, 2) == PromptTicket::Outcome::Answered;
    } else {
        // Nothing was queued, so there is no answer to wait for, and the ticket is told so.
        ticket.PostFailed();
    }
    mediator->LowerOpenPromptCount();
    return gotAnswer;
}

bool EventHandlerBase::HasRunningWorker(ArcCmdBase* command)
{
    ArchiveWorker* worker = command ? command->GetWorker() : nullptr;
    // A worker object without a thread does not count as running. The processing window, the pause
    // gate and the job result message are left out for such a command.
    return worker && worker->HasThread();
}

void EventHandlerBase::WaitForPauseGate(ArcCmdBase* command)
{
    if (!HasRunningWorker(command))
        return;
    // A stopping worker lets the job go on at once.
    command->GetWorker()->WaitForPauseGate();
}

// --- what the modes choose -------------------------------------------------------------

bool EventHandlerBase::SimpleProgressFor(std::uint32_t jobType, int& kind, HWND& owner)
{
    // Only opening and restoring use the small progress window, as kind 0 and kind 1. For other
    // phases the caller's kind and owner stay untouched.
    if (jobType != srnd::kPhaseOpen && jobType != srnd::kPhaseRestore)
        return false;
    kind = jobType == srnd::kPhaseOpen ? 0 : 1;
    owner = MainWindow();
    return true;
}

bool EventHandlerBase::FoldsRestoredArchiveIntoScan() const
{
    return true;
}

std::int32_t EventHandlerBase::EntryOperation()
{
    ModeManager* controller = Controller();
    // The running mode decides under which operation the log lines are filed.
    return controller ? controller->GetCurrentKind() : kCommandNone;
}

bool EventHandlerBase::AnnouncesEntry(ArcCmdBase* command)
{
    (void)command;
    return true;
}

bool EventHandlerBase::RemovesPartialFileFor(std::int32_t oldestKind) const
{
    // RemovePartialFile passes the first of the mode's command kinds here and goes on only for
    // these two extractions.
    return oldestKind == kCommandExtract || oldestKind == kCommandExtractAndOpen;
}

// --- jobs ----------------------------------------------------------------------------

ResultWord EventHandlerBase::OnJobState(ArcCmdBase* command, srnd::PhaseBeginRecord* record)
{
    // The counts belong to one job. They are cleared even when the record is missing or its phase
    // is 0, where nothing is shown or logged.
    succeeded_ = 0;
    failed_ = 0;
    skipped_ = 0;
    extraAttempt_ = 0;
    ModeManager* controller = Controller();
    // Only the first archive of a batch clears the totals; later ones add to them. Two archives
    // with 3 and 2 good entries end with 5.
    if (controller && controller->batchIndex == 0) {
        controller->batchSucceeded = 0;
        controller->batchFailed = 0;
        controller->batchSkipped = 0;
    }
    if (!record || record->phase == 0)
        return Result::Success;

    bool restoredArchive = false;
    if (record->phase == srnd::kPhaseRepairEmpty && FoldsRestoredArchiveIntoScan()) {
        // Writing the restored archive belongs to the restore scan before it.
        record->phase = srnd::kPhaseRestore;
        // The progress window of the scan is still in use, so the block below must not open one
        // again. The heading in the log is written all the same, now under the restore phase.
        restoredArchive = true;
    }
    int kind = 0;
    HWND owner = nullptr;
    if (!restoredArchive) {
        // The small window goes first. The processing window is given the worker itself, so it is
        // only shown when the worker has a thread.
        if (SimpleProgressFor(record->phase, kind, owner))
            Send(WorkerMessage::ShowSimpleProgress, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(owner));
        else if (HasRunningWorker(command))
            Send(WorkerMessage::ShowProcessing, reinterpret_cast<WPARAM>(command->GetWorker()), 0);
        if (record->phase == srnd::kPhaseScanExtract || record->phase == srnd::kPhaseExtract) {
            // The list has to hear of the new job before OnItemEnd adds the first extracted file
            // to it.
            if (ObCheckListManager* scan = TheScanList())
                scan->BeginJob();
        }
    }

    if (LogManager* log = TheLog()) {
        ActivityCollection& collection = log->GetCollection();
        if (ActivityLog* line = collection.BeginEntry(static_cast<std::int32_t>(record->phase), 0)) {
            collection.Lock();
            // The mark by which MarkJobHeading finds this line again when the job fails. The
            // success set here is provisional until then.
            line->wholeCommand = 1;
            line->result = Result::Success;
            collection.Unlock();
            // A header that succeeded is no problem to file.
            collection.EndEntry(false);
        }
        log->NotifyListeners();
    }
    // Each job starts from the stored setting. ConfirmOverwrite later replaces the mark with what
    // the user chose, which holds until the next job.
    applyToAll_ = ReadFlag(Option::ReplaceDialogAll) ? 1 : 0;
    return Result::Success;
}

ResultWord EventHandlerBase::OnJobResultBegin(ArcCmdBase*, srnd::PhaseEndRecord* record)
{
    // The window has every entry's name before it hears how the job ended.
    if (Mediator* mediator = TheMediator())
        mediator->FlushItemNames();
    // These two phases ran in the small window, which EndJobMessages closes, so there is no
    // progress page to finish.
    if (record && (record->phase == srnd::kPhaseOpen || record->phase == srnd::kPhaseRestore))
        return Result::Success;
    Send(WorkerMessage::FinishProgressPage, 0, 0);
    return Result::Success;
}

void EventHandlerBase::CountJobIntoBatch(const srnd::PhaseEndRecord& record)
{
    ModeManager* controller = Controller();
    if (!controller)
        return;
    // A failed stage is counted whatever the flags say; only a successful one can be left out.
    if (Base::IsSuccess(record.result)) {
        const std::uint32_t phase = record.phase;
        // A stage marked in the flags does not add its counts, so that the entries of a job in two
        // stages are not added twice. With flags 1, a successful phase 3 returns here and a phase
        // 4 is added; with flags 2 it is the other way round.
        const bool firstStageOfTwo = (phase == 2 || phase == 3 || phase == 7) && (controller->multiStageFlags & 1u);
        const bool secondStageOfTwo = ((phase >= 4 && phase <= 6) || phase == 9) && (controller->multiStageFlags & 2u);
        if (firstStageOfTwo || secondStageOfTwo)
            return;
    }
    controller->batchSucceeded += succeeded_;
    controller->batchFailed += failed_;
    controller->batchSkipped += skipped_;
}

void EventHandlerBase::MarkJobHeading(const srnd::PhaseEndRecord& record)
{
    LogManager* log = TheLog();
    if (!log || !IsFailure(record.result))
        return;
    // The job's heading was begun as a success; a failed job must not show a
    // tick above its failure. The heading stays out of the problem list.
    ActivityCollection& collection = log->GetCollection();
    ActivityCollection::ReadLock hold(collection);
    const std::vector<ActivityLog*>& all = collection.GetAll();
    // Searched from the newest line back and ended at the first heading, so only this job's
    // heading changes and those of earlier jobs keep their results.
    for (auto line = all.rbegin(); line != all.rend(); ++line) {
        if ((*line)->wholeCommand) {
            (*line)->result = record.result;
            break;
        }
    }
}

void EventHandlerBase::LogJobFailure(const srnd::PhaseEndRecord& record, bool warnings, const ArcCmdBase* command)
{
    // Comes before the early return below, so a failure word that gets no line of its own still
    // marks the heading.
    MarkJobHeading(record);
    // The two lowest bits set together make a warning: 3 is one, a plain 1 is not. Warnings are
    // logged only when the caller asks for them; OnJobResult does not.
    const bool warning = warnings && (record.result & 3u) == 3u;
    if ((!IsFailure(record.result) && !warning) || record.result == kNotLogged)
        return;
    LogManager* log = TheLog();
    if (!log)
        return;
    std::wstring text;
    const std::uint32_t phase = record.phase;
    // The line names what failed. Output that was kept goes first, then the archive itself for the
    // phases and words listed, and otherwise the volume at the current place in the batch.
    if (command && !command->GetKeptOutput().empty()) {
        text = command->GetKeptOutput();
    } else if (phase == 1 || phase == 2 || phase == 3 || phase == 7 || phase == 8 || record.result == kNoEntries ||
        record.result == Result::FileNotFound) {
        text = CurrentArchivePath();
    } else if (ArchiveManager* archives = TheArchives()) {
        ModeManager* controller = Controller();
        text = archives->GetVolumeName(controller ? static_cast<std::int32_t>(controller->batchIndex) : 0);
    }
    ActivityCollection& collection = log->GetCollection();
    if (ActivityLog* line = collection.BeginEntry(EntryOperation(), static_cast<std::int32_t>(phase))) {
        line->SetName(text.c_str());
        collection.Lock();
        line->result = record.result;
        collection.Unlock();
        collection.EndEntry(false);
    }
    log->NotifyListeners();
}

void EventHandlerBase::EndJobMessages(ArcCmdBase* command, const srnd::PhaseEndRecord& record)
{
    // Matches the choice in SimpleProgressFor: what was shown as the small window is closed here,
    // and no job result is sent for it.
    if (record.phase == srnd::kPhaseOpen || record.phase == srnd::kPhaseRestore) {
        Send(WorkerMessage::CloseSimpleProgress, 0, 0);
        return;
    }
    if (!HasRunningWorker(command))
        return;
    // The worker stops at its next progress event until the window lets it go.
    command->GetWorker()->GetPauseGate().Set(false);
    // May live on the stack, because Send comes back only after the window has handled it. The
    // gate is closed before that, so the worker cannot run on in the meantime.
    JobResultRecord result {static_cast<std::int32_t>(record.phase), record.result};
    Send(WorkerMessage::JobResult, reinterpret_cast<WPARAM>(&result), 0);
}

ResultWord EventHandlerBase::OnJobResult(ArcCmdBase* command, srnd::PhaseEndRecord* record)
{
    if (!record)
        return Result::Success;
    // The totals and the log line are finished first, so that they are complete when
    // EndJobMessages tells the window that the job is over.
    CountJobIntoBatch(*record);
    LogJobFailure(*record, false, command);
    EndJobMessages(command, *record);
    return Result::Success;
}

// --- entries -------------------------------------------------------------------------

ResultWord EventHandlerBase::OnItemBegin(ArcCmdBase* command, srnd::ItemBeginRecord* record)
{
    // The extra password attempt is granted per entry, so one used for the entry before does not
    // carry over.
    extraAttempt_ = 0;
    if (!record)
        return Result::Success;
    // Kept until OnItemEnd. OnPasswordRequest takes the name for its question from this index, and
    // OnProgress uses it to see whether an entry is being written.
    if (command)
        command->SetCurrentEntryIndex(static_cast<std::int32_t>(record->item));
    LogManager* log = TheLog();
    if (log) {
        // The line has to exist before the name is announced, because the lookup below searches
        // the collection for it.
        log->GetCollection().BeginEntry(EntryOperation(), static_cast<std::int32_t>(record->kind));
        log->NotifyListeners();
    }
    Mediator* mediator = TheMediator();
    if (mediator && AnnouncesEntry(command)) {
        const std::wstring name = EntryName(command, record->item);
        // The window ties the name to the record being written now, which is
        // no longer the current one by the time it takes a queued name.
        const ActivityLog* line = nullptr;
        if (log) {
            // The lock covers only the lookup and is released before the mediator is called.
            ActivityCollection::ReadLock hold(log->GetCollection());
            line = ProcessingDlg::FindEntryRecord(log->GetCollection(), name);
        }
        mediator->AnnounceItemName(name.c_str(), line);
    }
    return Result::Success;
}

ResultWord EventHandlerBase::OnItemEnd(ArcCmdBase* command, srnd::ItemEndRecord* record)
{
    if (!record)
        return Result::Success;
    // A skipped entry ends with a success word, yet no file was written.
    const bool skipped = record->result == Result::Skip;
    // Three outcomes come from one word: the skip word is tested by itself, since by its lowest
    // bit alone it would count as a success.
    const bool succeeded = !IsFailure(record->result) && !skipped;
    if (skipped)
        ++skipped_;
    else if (succeeded)
        ++succeeded_;
    else
        ++failed_;
    // From here on no entry is open: a password question names the archive again, and a cancel no
    // longer removes a partial file.
    if (command)
        command->SetCurrentEntryIndex(-1);

    const Common::Helper::FileInfo entry = EntryOf(command, record->item);
    // Only files really written by an extraction go to the scan list. Skipped, failed and unknown
    // entries stay out of it.
    if (record->kind == srnd::kItemExtract && succeeded && !entry.IsEmpty()) {
        if (ObCheckListManager* scan = TheScanList()) {
            const wchar_t* name = entry.GetOutputName(1);
            if (name)
                scan->AddExtractedItem(name);
        }
    }

    LogManager* log = TheLog();
    if (!log)
        return Result::Success;
    ActivityCollection& collection = log->GetCollection();
    // The line that OnItemBegin opened for this entry; it stays current until EndEntry.
    ActivityLog* line = collection.GetCurrent();
    if (line) {
        if (!entry.IsEmpty())
            line->SetEntryInfo(entry);
        ModeManager* controller = Controller();
        // Result, indexes and marks are written under one lock, so that a reader who takes the
        // lock does not see the line half filled.
        collection.Lock();
        line->result = record->result;
        line->archiveIndex = controller ? static_cast<std::int32_t>(controller->batchIndex) : 0;
        line->entryIndex = static_cast<std::int32_t>(record->item);
        // The lowest attribute bit is the folder mark: 0x11 gives 1 and 0x20 gives 0.
        line->isFolder = entry.IsEmpty() ? 0 : static_cast<std::int32_t>(entry.GetAttributes() & 1u);
        // The extracted-files list names what was written.
        if (skipped)
            line->listable = 0;
        collection.Unlock();
        // Called after the lock is released and before the line is ended, while it can still be
        // added to.
        CompleteEntryLine(command, line);
        collection.EndEntry(true);
    }
    log->NotifyListeners();
    return Result::Success;
}

ResultWord EventHandlerBase::OnVolumeNaming(ArcCmdBase*, srnd::VolumeNamingRecord*)
{
    return Result::NotHandled;
}

// --- errors and questions --------------------------------------------------------------

ResultWord EventHandlerBase::OnError(ArcCmdBase* command, srnd::ErrorRecord* record)
{
    if (!record)
        return Result::Success;
    const ResultWord word = record->result;
    // Handled before the mode and the log are looked at, so a file in use is asked about in every
    // mode, also while opening.
    if (word == Result::SharingViolation) {
        MessageBoxRequest request;
        request.caption = Base::LoadResourceText(IDS_APP_TITLE);
        const std::wstring name = VolumeNameOf(command, record->item);
        request.message = FormatMessageArgs(Base::LoadResourceText(IDS_FILE_IN_USE_RETRY).c_str(), name.c_str());
        request.style = MB_RETRYCANCEL | MB_ICONQUESTION;
        Send(WorkerMessage::ShowMessage, reinterpret_cast<WPARAM>(&request), 0);
        // Any answer but Retry stops. The retry word is odd and the stop word even, so they also
        // differ as success and failure.
        return request.answer == IDRETRY ? kRetry : kStopAfterRetry;
    }
    ModeManager* controller = Controller();
    // While an archive is being opened, a failure is not logged here; the format decides. One that
    // tolerates damage goes on with success, another ends the opening as cancelled. The one word
    // excluded here passes on to the log part below.
    if (IsFailure(word) && word != kDeviceNotReadyWhileOpening && controller &&
        controller->GetCurrentKind() == kCommandOpen) {
        srnd::WorkSpace* space = command ? command->GetWorkSpace() : nullptr;
        const bool tolerant = space && (space->GetFormatInfo().GetCapabilities() & kToleratesDamage) != 0;
        return tolerant ? Result::Success : Result::Cancelled;
    }
    LogManager* log = TheLog();
    if (!log)
        return Result::Success;
    // Entry errors go onto the line already open for the entry. Failures and words with the second
    // bit count: 3 is recorded, 1 is not.
    if (record->level == srnd::kErrorEntry && (IsFailure(word) || (word & 2u))) {
        log->GetCollection().SetLastResult(word);
        // A warning about the whole archive has no open line, so it gets its own. An archive
        // failure gets none here, as OnJobResult logs the failed job.
        log->NotifyListeners();
    } else if (record->level == srnd::kErrorArchive && (word & 3u) == 3u) {
        ActivityCollection& collection = log->GetCollection();
        if (ActivityLog* line = collection.BeginEntry(EntryOperation(), 0)) {
            collection.Lock();
            line->result = word;
            collection.Unlock();
            collection.EndEntry(true);
        }
        log->NotifyListeners();
    }
    return Result::Success;
}

ResultWord EventHandlerBase::OnPasswordRequest(ArcCmdBase* command, const wchar_t* current, std::wstring& password,
                                               std::uint32_t attempt)
{
    ModeManager* controller = Controller();
    // Allows three questions in either case, with attempts counted from 1. Without a known
    // password, attempts 1 to 3 ask and 4 fails. With one, attempt 1 uses it silently and sets the
    // extra attempt, 2 to 4 ask and 5 fails.
    if (attempt > 4 || (attempt > 3 && !extraAttempt_)) {
        if (controller)
            controller->lastPassword.clear();
        return kWrongPassword;
    }
    if (attempt <= 1 && current && *current) {
        // The password the archive came with is tried before anyone is asked.
        extraAttempt_ = 1;
        return Result::Success;
    }

    const std::int32_t index = command ? command->GetCurrentEntryIndex() : -1;
    std::wstring name;
    // Without a current entry, or with an index outside the list, the question is about the
    // archive as a whole and names its path.
    if (index != -1 && static_cast<std::uint32_t>(index) < EntryCount(command))
        name = EntryName(command, static_cast<std::uint32_t>(index));
    else
        name = CurrentArchivePath();

    PasswordPrompt prompt;
    prompt.name = name;
    // The window writes the answer straight into the caller's string, which therefore has to stay
    // alive until the wait ends.
    prompt.output = &password;
    // When the known password was used up on attempt 1, the first question already counts as a
    // retry.
    prompt.retry = attempt > 1 ? 1 : 0;
    Mediator* mediator = TheMediator();
    if (!mediator)
        return Result::Cancelled;
    // Held up through the stop question below as well.
    mediator->RaiseOpenPromptCount();
    if (!PostAndWait(command, WorkerMessage::Password, &prompt)) {
        // Stopped while the question was open: the job ends stopped, and no
        // one is asked whether to go on.
        password.clear();
        mediator->LowerOpenPromptCount();
        return Result::Cancelled;
    }

    if (controller)
        controller->lastPassword = password;
    ResultWord result = Result::Success;
    // An empty answer is taken as a wish to stop, and the window asks whether that is meant. The
    // answer is preset to cancelled, so without a window the job stops.
    if (password.empty()) {
        std::uint32_t answer = Result::Cancelled;
        Send(WorkerMessage::QueryProcessing, reinterpret_cast<WPARAM>(&answer), 0);
        result = answer;
    }
    // Balances the raise before the question. PostAndWait raises and lowers the count once more by
    // itself, so from 0 it runs 1, 2, 1 and back to 0.
    mediator->LowerOpenPromptCount();
    return result;
}

ResultWord EventHandlerBase::OnEngineNotice(ArcCmdBase*, const wchar_t*, std::uint32_t*)
{
    return Result::Success;
}

// --- progress --------------------------------------------------------------------------

bool EventHandlerBase::PostInOrder(UINT message, WPARAM first, LPARAM second)
{
    // Progress goes into the mediator's queue with the entries' names: the
    // window then takes a batch per wake-up instead of a message for every
    // record (three or more per small entry).
    Mediator* mediator = TheMediator();
    // False means that the queue did not take the message, and a record passed with it stays with
    // the caller.
    return mediator ? mediator->QueueWorkerMessage(message, first, second) : false;
}

ResultWord EventHandlerBase::PostProgress(std::uint32_t kind, std::uint64_t total, std::uint64_t done)
{
    if (kind == srnd::kProgressJobTotal) {
        // The total travels in two halves, because a message parameter has only 32 bits in a
        // 32-bit build. 5 GiB is 0x140000000 and goes out as 1 and 0x40000000.
        PostInOrder(WorkerMessage::TotalSize, static_cast<WPARAM>(total >> 32),
                    static_cast<LPARAM>(total & 0xFFFFFFFFu));
        return Result::Success;
    }
    // Measured from the record posted last, so that an entry whose events
    // come faster than the interval still shows it moving.
    const DWORD now = tickSource_();
    // The first and last records of a count pass at any time; otherwise a bar could miss its start
    // or stop short of its end.
    const bool edge = done == 0 || done == total;
    if (!edge && now - lastProgressTime_ < kProgressInterval)
        return Result::Success;
    UINT message = WorkerMessage::OverallProgress;
    if (kind == srnd::kProgressEntry)
        message = WorkerMessage::ItemProgress;
    else if (kind == srnd::kProgressArchive)
        message = WorkerMessage::ByteProgress;
    // Allocated because the message is taken later, when this call has long returned. Once queued
    // it belongs to the receiving side; if it was refused, it is deleted here.
    auto* posted = new ProgressRecord {total, done};
    if (!PostInOrder(message, reinterpret_cast<WPARAM>(posted), 0))
        delete posted;
    lastProgressTime_ = now;
    return Result::Success;
}

ResultWord EventHandlerBase::OnProgress(ArcCmdBase* command, srnd::ProgressRecord* record)
{
    // Comes first, so that a paused job is held before anything more is reported, and a cancel
    // given during the pause is seen right after it.
    WaitForPauseGate(command);
    if (!record)
        return Result::Success;
    ModeManager* controller = Controller();
    const std::uint64_t total = record->Total();
    const std::uint64_t done = record->Done();
    if (record->kind == srnd::kProgressArchive) {
        SimpleProgressDlg* simple = controller ? controller->GetSimpleProgressDialog() : nullptr;
        // The cancel is looked at before anything is posted, so a cancelled opening shows no
        // further progress.
        if (simple && simple->IsCancelled())
            return Result::Cancelled;
        return PostProgress(record->kind, total, done);
    }
    if (record->kind == srnd::kProgressEntry && done != 0 && done != total) {
        // An entry long enough to report progress inside it waits once for
        // the window to show its name, so that a cancel given on seeing it
        // stops this entry, not a later one.
        if (Mediator* mediator = TheMediator())
            mediator->FlushItemNames();
    }
    PostProgress(record->kind, total, done);

    ProcessingDlg* processing = controller ? controller->GetProcessingDialog() : nullptr;
    if (!processing || !processing->cancelRequested)
        return Result::Success;
    // When done equals total the entry's data is complete, so its file is left in place. Without a
    // current entry there is no partial file to remove. The job is cancelled in both cases.
    if (done == total || !command || command->GetCurrentEntryIndex() == -1)
        return Result::Cancelled;
    RemovePartialFile(command);
    return Result::Cancelled;
}

void EventHandlerBase::RemovePartialFile(ArcCmdBase* command)
{
    ModeManager* controller = Controller();
    const std::vector<CommandKind> kinds = controller ? controller->GetCommandKinds() : std::vector<CommandKind>();
    // The first kind in the list decides, so a mode that began with something else than an
    // extraction leaves the file alone.
    if (kinds.empty() || !RemovesPartialFileFor(kinds.front()))
        return;
    // Only the file this job opened for the entry, and only when it made it:
    // a file the entry replaces keeps the user's content until the entry
    // completes, and a renamed entry writes somewhere else than its name says.
    auto* extract = dynamic_cast<CmdExtractBase*>(command);
    if (!extract || extract->GetOpenOutputPath().empty() || extract->OpenOutputReplacesFile())
        return;
    // The file is not deleted here: the request goes to the command's temp handler. The handler
    // owns the item once Add has taken it, and a refused item is deleted at once.
    auto* item = new TempItem(extract->GetOpenOutputPath(), TempItem::kDelete, TempItem::kAlways);
    if (!command->GetTempHandler().Add(item))
        delete item;
}

// --- overwriting -----------------------------------------------------------------------

ResultWord EventHandlerBase::ConfirmOverwrite(ArcCmdBase* command, std::uint32_t entry, const wchar_t* existingPath)
{
    // Read anew for every entry, so a choice stored while answering one question already applies
    // to the next entry.
    const std::int32_t storedAction = ReadOption(Option::ReplaceDialogDoType);
    const std::int32_t storedRule = ReadOption(Option::ReplaceDialogOverwriteType);

    WIN32_FIND_DATAW found {};
    HANDLE search = existingPath ? ::FindFirstFileW(existingPath, &found) : INVALID_HANDLE_VALUE;
    // Nothing exists at the path, so there is nothing to overwrite and no question to ask.
    if (search == INVALID_HANDLE_VALUE)
        return Result::FileNotFound;
    ::FindClose(search);
    // A device name is refused before any stored or given answer could allow writing to it.
    if (IsDeviceName(existingPath))
        return Result::SystemError;

    const std::int64_t existingTime = SecondsSince1970(found.ftLastWriteTime);
    const Common::Helper::FileInfo record = EntryOf(command, entry);
    // An unknown entry counts as time 0, which is not newer than any existing file, so rule 1
    // skips it.
    const std::int64_t entryTime = record.IsEmpty() ? 0 : record.GetWriteTime();

    if (applyToAll_) {
        switch (storedAction) {
        case 0:
            return Result::Skip;
        case 2:
            return kWriteUnderNewName;
        case 1:
            // Rule 1 overwrites only older files, rule 2 only newer ones. With an existing file of
            // time 1000 and an entry of 1500, rule 1 overwrites and rule 2 skips; with equal times
            // both skip. Any other rule overwrites without comparing.
            if (storedRule == 1)
                return existingTime < entryTime ? Result::Success : Result::Skip;
            if (storedRule == 2)
                return existingTime > entryTime ? Result::Success : Result::Skip;
            return Result::Success;
        // A stored action outside 0 to 2 decides nothing, and the user is asked after all.
        default:
            break;
        }
    }

    ModeManager* controller = Controller();
    OverwritePrompt prompt;
    prompt.existingPath = existingPath;
    prompt.existingTime = existingTime;
    // Windows gives the size in two halves: high 1 and low 0 make 4294967296 bytes. The high half
    // is widened before the shift, which would otherwise lose it.
    prompt.existingSize = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    const wchar_t* name = record.IsEmpty() ? nullptr : record.GetPath();
    prompt.incomingName = name ? name : L"";
    prompt.incomingTime = entryTime;
    prompt.incomingSize = record.IsEmpty() ? 0 : static_cast<std::uint64_t>(record.GetOriginalSize());
    prompt.action = storedAction;
    prompt.overwriteType = storedRule;
    prompt.applyToAll = FALSE;
    // A free name is worked out before the question, so that the prompt can offer it at once.
    prompt.newName = MakeUniqueNameWithExtension(nullptr, existingPath, UniqueNameLastResort);
    ProcessingDlg* processing = controller ? controller->GetProcessingDialog() : nullptr;
    prompt.owner = processing ? processing->GetSafeHwnd() : nullptr;
    prompt.forExtraction = TRUE;
    Send(WorkerMessage::Overwrite, reinterpret_cast<WPARAM>(&prompt), kOverwritePromptTag);

    ResultWord answer = prompt.answer;
    // A cancel is confirmed first. If the window answers that the job goes on, the word for asking
    // again replaces the cancel, since this file still has no decision; otherwise the cancel
    // stands.
    if (answer == Result::Cancelled) {
        std::uint32_t stop = Result::Cancelled;
        Send(WorkerMessage::QueryProcessing, reinterpret_cast<WPARAM>(&stop), 0);
        if (stop == Result::Success)
            answer = kAskAgain;
    }
    // When set, the next existing file is settled by the switch above from the stored options,
    // without a prompt.
    applyToAll_ = prompt.applyToAll ? 1 : 0;
    return answer;
}

ResultWord EventHandlerBase::AskFourWay(void* record, std::int32_t kind)
{
    auto* question = static_cast<OverwriteFileQuestion*>(record);
    if (!question)
        return Result::Success;
    FourWayPrompt prompt;
    prompt.kind = kind;
    prompt.text = question->path ? question->path : L"";
    Send(WorkerMessage::FourWay, reinterpret_cast<WPARAM>(&prompt), kFourWayPromptTag);
    // Only yes and all are cleared; cancel keeps what the caller put there unless the user
    // cancels. Any other answer leaves both at 0, which means no for this one file. All sets yes
    // as well, so a caller may test yes alone.
    question->yes = 0;
    question->all = 0;
    switch (prompt.answer) {
    case FourWayPrompt::kYes:
        question->yes = 1;
        break;
    case FourWayPrompt::kAll:
        question->yes = 1;
        question->all = 1;
        break;
    case FourWayPrompt::kCancel:
        question->cancel = 1;
        break;
    default:
        break;
    }
    // The return word only says that the question was dealt with; the answer itself is in the
    // record.
    return Result::Success;
}

ResultWord EventHandlerBase::AskOverwriteFile(ArcCmdBase*, void* record)
{
    return AskFourWay(record, FourWayPrompt::kOverwriteFile);
}

ResultWord EventHandlerBase::AskShortenedName(ArcCmdBase*, void* record)
{
    return AskFourWay(record, FourWayPrompt::kShortenedName);
}

// --- volumes and versions --------------------------------------------------------------

ResultWord EventHandlerBase::OnVolumeChanged(ArcCmdBase* command, srnd::VolumeChangedRecord* record)
{
    if (!record)
        return Result::Success;
    // On the heap, since it is posted and outlives this call. The name and size are collected from
    // the event, then from a joined archive device, and last from the workspace's own device, each
    // filling only what is still lacking.
    auto* change = new VolumeChange;
    bool hasName = false;
#if !defined(_WIN64)
    // The name crosses as a word, which only a 32-bit address fits.
    if (const auto* name = reinterpret_cast<const wchar_t*>(static_cast<std::uintptr_t>(record->words[0]))) {
        change->shownName = name;
        change->openName = name;
        hasName = true;
    }
#endif
    // Only both words at 0xFFFFFFFF mean an unknown size. A low word of 0xFFFFFFFF with a high
    // word of 0 is a real size of 4294967295 bytes.
    bool hasSize = !(record->words[1] == 0xFFFFFFFFu && record->words[2] == 0xFFFFFFFFu);
    if (hasSize)
        change->size = (static_cast<std::uint64_t>(record->words[2]) << 32) | record->words[1];

    srnd::WorkSpace* space = command ? command->GetWorkSpace() : nullptr;
    // The pieces of a set the archive device joins itself are no items of
    // their own: the device names them, and the event gives their size.
    if (!hasName && space) {
        ArchiveManager* archives = TheArchives();
        Common::Device* current = archives ? archives->GetCurrentArchiveDevice() : nullptr;
        // The current archive device counts only when the workspace reads through that same
        // device, seen from the equal user pointers. Otherwise its piece names would belong to
        // another archive.
        auto* joined = current && current->GetCallbackTable()->user == space->GetArchiveTable().user
                           ? dynamic_cast<ArchiveDevice*>(current)
                           : nullptr;
        if (joined && joined->IsJoined()) {
            const wchar_t* name = joined->GetItemPathString(record->volume);
            change->shownName = name ? name : L"";
            change->openName = change->shownName;
            hasName = true;
            if (!hasSize) {
                WIN32_FILE_ATTRIBUTE_DATA data {};
                if (::GetFileAttributesExW(change->shownName.c_str(), GetFileExInfoStandard, &data))
                    change->size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
                // Set even when the file could not be queried: with the name known as well, the
                // volume is then not opened below just for its size.
                hasSize = true;
            }
        }
    }
    if ((!hasName || !hasSize) && space) {
        Common::DeviceHelper device(space->GetArchiveTable());
        std::uint32_t handle = 0;
        if (Base::IsSuccess(device.Open(record->volume, Common::DeviceOpenRead, &handle))) {
            Common::DeviceItemInfo info;
            // Both values are asked for in one call, though only the missing one is copied below;
            // what the event already gave is kept.
            info.mask = Common::DeviceInfoSize | Common::DeviceInfoName;
            if (Base::IsSuccess(device.GetItemInfo(handle, &info))) {
                if (!hasSize)
                    change->size = info.size;
                if (!hasName) {
                    change->shownName = info.name.Get();
                    change->openName = change->shownName;
                }
            }
            // Reached whether or not the query worked, so an opened handle does not stay open.
            device.Close(handle);
        }
    }
    // Once posted, the change belongs to the window; if the post fails, nobody else will free it.
    if (!Post(WorkerMessage::VolumeChanged, reinterpret_cast<WPARAM>(change), 0))
        delete change;
    return Result::Success;
}

ResultWord EventHandlerBase::OnVersionRequired(ArcCmdBase*, void* record)
{
    // The caller's record is passed on unchanged, and Send keeps it valid until the window is done
    // with it.
    if (record)
        Send(WorkerMessage::VersionUpdate, reinterpret_cast<WPARAM>(record), 0);
    return Result::Success;
}
