/*
 * Runs the user-facing side of archive commands: it brackets a command, shows the progress and the
 * prompts its workers ask for, names the windows after the task, and picks what to report at the
 * end. Workers reach the dialogs through window messages; HandleWorkerMessage sends them on to the
 * handlers, while DiscardWorkerMessage frees records and releases waiting askers when there is no
 * one to show anything. BeginCommand resets the state of one command, PushCommandKind and
 * PopCommandKind keep the stack of running kinds, and EndCommand, called after the pop, reads the
 * kind left behind and the activity log. The free functions at the end turn result words into text
 * and test sizes, entry counts and disk space against their limits.
 */
#include "ui/controllers/ModeManager.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/MediatorUtilities.h"
#include "app/TaskControl.h"
#include "app/VySTS.h"
#include "commands/ArcCmdBase.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "commands/LogManager.h"
#include "commands/OverwritePrompt.h"
#include "commands/PromptTicket.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "platform/DisplayText.h"
#include "platform/MessageFormatter.h"
#include "platform/MessageWait.h"
#include "platform/ResourceText.h"
#include "resources/ContextIds.h"
#include "resources/DialogIds.h"
#include "resources/ProcessingIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/NamespaceAdder.h"
#include "ui/controllers/VirtualNameSpace.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/dialogs/OutputDlg.h"
#include "ui/dialogs/PasswordDialogs.h"
#include "ui/dialogs/ProcessingDlg.h"
#include "ui/dialogs/ReplaceDlg.h"
#include "ui/dialogs/SimpleProgressDlg.h"
#include "ui/dialogs/SmallPrompts.h"
#include "ui/dialogs/SuspicionWarnings.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <ctime>
#include <functional>

namespace {

// Options the mode manager reads and writes.
constexpr std::uint32_t kOptionReplaceDialogAll = 136;
// Holds the output folder between runs: SetLastOutputFolder writes it and Initialize reads it
// back.
constexpr std::uint32_t kOptionExtractLastPath = 137;

// EndCommand hands this word back at once, with neither a log nor a message box, unless the log
// was forced.
constexpr Base::ResultWord kStoppedQuietly = 1025;
constexpr Base::ResultWord kUnknownHeader = 0x2000003;
constexpr Base::ResultWord kSizeBeyondFormat = 0x64040400;
constexpr Base::ResultWord kTooManyEntries = 0x64040F00;
constexpr UINT kOpenOptionsMessage = 32811;

// Set once a title showed 100 %; cleared by the start of the next task.
std::atomic<bool> g_titleFinished {false};

// While null, CheckFreeDiskSpace asks Windows itself through GetDiskFreeSpaceExW.
FreeSpaceQuery g_freeSpaceQuery = nullptr;

Mediator* TheMediator()
{
    return Mediator::GetInstance();
}

// Null without a mediator, so callers test the handle before they send or post to it.
HWND MediatorWindow()
{
    Mediator* mediator = TheMediator();
    return mediator ? mediator->GetMessageWindow() : nullptr;
}

ArchiveManager* TheArchiveManager()
{
    Mediator* mediator = TheMediator();
    return mediator ? mediator->GetArchiveManager() : nullptr;
}

EnvironmentManager* TheSettings()
{
    Mediator* mediator = TheMediator();
    return mediator ? mediator->GetEnvironmentManager() : nullptr;
}

LogManager* TheLog()
{
    Mediator* mediator = TheMediator();
    return mediator ? mediator->GetLogManager() : nullptr;
}

// A main window object whose handle is missing or already destroyed counts as none, so dialogs are
// not given a dead parent.
CWnd* MainWindow()
{
    CWnd* main = AfxGetMainWnd();
    return main && main->m_hWnd && ::IsWindow(main->m_hWnd) ? main : nullptr;
}

HWND MainWindowHandle()
{
    CWnd* main = MainWindow();
    return main ? main->m_hWnd : nullptr;
}

std::wstring AppTitle()
{
    return Base::LoadResourceText(IDS_APP_TITLE);
}

// The work space a command works on: the pending one, else the current.
srnd::WorkSpace* WorkingSpace(ArchiveManager* manager)
{
    if (!manager)
        return nullptr;
    return manager->GetPendingWorkSpace() ? manager->GetPendingWorkSpace() : manager->GetCurrentWorkSpace();
}

// Either kind of slash ends the folder part: "C:\a\b.7z" gives "b.7z", a bare name comes back
// whole, and a path that ends in a slash gives an empty string.
std::wstring FileNamePart(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Kinds whose oldest entry writes an archive: their title names the archive written.
bool WritesArchive(CommandKind kind)
{
    switch (kind) {
    case 3: case 4: case 8: case 9: case 24: case 26: case 27: case 28: case 30: case 31:
        return true;
    default:
        return false;
    }
}

// Keeps the mediator's count of open prompts raised for as long as a prompt handler runs. The
// destructor lowers it on whichever path the handler leaves by, so raises and lowers stay paired.
class PromptCount {
public:
    PromptCount()
    {
        if (Mediator* mediator = TheMediator())
            mediator->RaiseOpenPromptCount();
    }
    ~PromptCount()
    {
        if (Mediator* mediator = TheMediator())
            mediator->LowerOpenPromptCount();
    }
    // A copy would lower the count a second time for a single raise.
    PromptCount(const PromptCount&) = delete;
    PromptCount& operator=(const PromptCount&) = delete;
};

// FILETIME ticks to seconds since 1970-01-01 UTC.
std::int64_t UnixSeconds(std::uint64_t ticks)
{
    // FILETIME counts 100-nanosecond ticks from 1601, and this is its value at the start of 1970.
    // Ten million ticks make a second, so 116444736010000000 gives 1. Earlier times give 0, as the
    // unsigned subtraction would wrap to a huge number.
    constexpr std::uint64_t kEpoch = 116444736000000000ull;
    return ticks >= kEpoch ? static_cast<std::int64_t>((ticks - kEpoch) / 10000000) : 0;
}

} // namespace

ModeManager::ModeManager()
{
    languages_.Initialize();
}

ModeManager::~ModeManager()
{
    // Covers a manager destroyed without an explicit Stop. After one, started_ is false and the
    // loader handle null, so this second call finds nothing left to tear down.
    Stop();
}

// --- the self-extractor's sink, on the builder's thread -------------------------

void ModeManager::BeginSfxProgress()
{
    // Cleared before the window opens, or a cancel from an earlier build would stop this one at
    // its start.
    SetSfxCancelled(false);
    const HWND owner = processingDialog_ ? processingDialog_->m_hWnd : nullptr;
    // Sent, not posted: the builder's thread waits until ShowSimpleProgress has returned, so the
    // dialog object exists before the first progress report looks for it.
    if (HWND window = MediatorWindow())
        ::SendMessageW(window, WorkerMessage::ShowSimpleProgress, 2, reinterpret_cast<LPARAM>(owner));
}

void ModeManager::EndSfxProgress()
{
    if (HWND window = MediatorWindow())
        ::SendMessageW(window, WorkerMessage::CloseSimpleProgress, 0, 0);
}

void ModeManager::ReportSfxProgress(std::uint64_t done, std::uint64_t total)
{
    // Read ahead of the throttle below, so a cancel is noticed even when the report itself is
    // dropped.
    if (simpleProgressDialog_)
        SetSfxCancelled(simpleProgressDialog_->IsCancelled());
    // Measured from the report posted last, so that a build whose chunks come
    // faster than that still moves; the last report always goes.
    const DWORD now = tickSource_();
    // With the last stamp at 1000, a report at 1015 is dropped and one at 1020 goes out. A stamp
    // of 0 means nothing was posted yet. The unsigned difference stays right when the tick counter
    // wraps around.
    if (sfxProgressStamp_ != 0 && now - sfxProgressStamp_ < 20 && done != total)
        return;
    sfxProgressStamp_ = now;
    HWND window = MediatorWindow();
    if (!window)
        return;
    // Ownership passes to the receiver with the post: OnByteProgress or DiscardWorkerMessage
    // deletes the record. If the post fails nobody will receive it, so it is deleted here. The
    // total comes first in the record, the done count second.
    auto* record = new ProgressRecord {total, done};
    if (!::PostMessageW(window, WorkerMessage::ByteProgress, reinterpret_cast<WPARAM>(record), 0))
        delete record;
}

// --- the command bracket ---------------------------------------------------------

void ModeManager::BeginCommand(bool clearLog)
{
    // The mark notes where this command's own lines begin: 0 in a cleared log, or the present size
    // in one that is kept, so after five older lines it is 5. The lock keeps the list steady while
    // its size is read.
    if (LogManager* log = TheLog()) {
        ActivityCollection& collection = log->GetCollection();
        if (clearLog) {
            collection.Clear();
            activityMark_ = 0;
        } else {
            ActivityCollection::ReadLock hold(collection);
            activityMark_ = collection.GetAll().size();
        }
    }
    outputFolders_.clear();
    if (ArchiveManager* manager = TheArchiveManager())
        manager->ClearVolumeNames();
    // Defaults for a single archive. A caller that works through several must set batchIndex and
    // batchSize after this call, since it puts them back to 0 and 1; the title shows its "(1/3)"
    // part from a batchSize of 2 upwards.
    batchIndex = 0;
    overwriteAllAsked_ = false;
    resultsShown = 0;
    titleArchive.clear();
    stopBatch = 0;
    batchSize = 1;
}

// Clears the state of the command, then chooses the report: the forced log, silence, a "no errors"
// box after a test without problems, or the log. The return value is not always a result word: a
// forced log returns what its dialog returned, and a failure with repair candidates returns their
// number.
Base::ResultWord ModeManager::EndCommand(Base::ResultWord result, bool forceLog)
{
    RestoreArchivePath();
    overwriteAllAsked_ = false;
    // Takes back the "for all archives" choice that PromptOverwrite may have stored, so the next
    // command asks again.
    if (EnvironmentManager* settings = TheSettings())
        settings->GetStorage().SetBool(kOptionReplaceDialogAll, 0);
    eraseList.clear();

    srnd::WorkSpace* space = WorkingSpace(TheArchiveManager());
    // Added before the log is opened or examined, so the notice is in the log shown and counts as
    // one of its lines in the checks below.
    if (space && space->IsOpened() && space->GetPrimaryArchive().GetOpenedWithNotice() != 0)
        AddActivityEntry(kUnknownHeader, std::wstring());

    if (forceLog)
        return static_cast<Base::ResultWord>(ShowOutputLog());
    // Nothing more to show: either the command asked for quiet or its results were already on
    // screen.
    if (result == kStoppedQuietly || resultsShown)
        return result;

    LogManager* log = TheLog();
    bool empty = true;
    bool problems = false;
    // The block ends the read lock before any dialog opens. Held longer, it would last as long as
    // the modal log stays open, and AddActivityEntry below works on the same collection.
    if (log) {
        ActivityCollection& collection = log->GetCollection();
        ActivityCollection::ReadLock hold(collection);
        empty = collection.GetAll().empty();
        problems = !collection.GetProblems().empty() || collection.GetRemarkCount() != 0;
    }

    if (Base::IsSuccess(result)) {
        // Still the kind of the command that just ended, since PopCommandKind leaves it in
        // currentKind_ even when the stack is empty.
        const CommandKind kind = GetCurrentKind();
        if ((kind == kCommandTest || kind == kShellTest) && !problems) {
            ::MessageBoxW(MainWindowHandle(), Base::LoadResourceText(IDS_NO_ERRORS_IN_ARCHIVE).c_str(),
                          AppTitle().c_str(), MB_ICONINFORMATION);
            return result;
        }
        // A success can still have left problems or remarks, and the log then opens although the
        // result stays a success.
        if (problems)
            ShowOutputLog();
        return result;
    }

    // A cancelled command ends without the log, even when it wrote lines to it.
    if (result == Base::Result::Cancelled)
        return result;
    if (empty) {
        // A failure that left no line would end in silence: the log then
        // shows the failure itself.
        AddActivityEntry(result, std::wstring());
    }
    // With candidates waiting the log is not shown; the caller gets their count, for example 2 for
    // two archives, and must not read it as a result word.
    if (!repairCandidates.empty())
        return static_cast<Base::ResultWord>(repairCandidates.size());
    ShowOutputLog();
    return result;
}

// Takes ownership of the pointer and deletes the control held before. Start runs Initialize, which
// puts its own control in place when it can create one, so a test has to call this after Start.
void ModeManager::SetTaskControlForTesting(TaskControl* control)
{
    taskControl_.reset(control);
}

Base::ResultWord ModeManager::Initialize()
{
    if (EnvironmentManager* settings = TheSettings()) {
        // Goes through SetLastOutputFolder, so the folder also lands in outputFolders_;
        // BeginCommand empties that list before a command collects its own.
        const std::wstring last = settings->GetString(kOptionExtractLastPath);
        if (!last.empty())
            SetLastOutputFolder(last);
    }
    // When no control can be created taskControl_ keeps what it had, possibly null, which is why
    // UpdateProgressTitle tests it before use.
    TaskControl* control = nullptr;
    if (CreateTaskControl(control))
        taskControl_.reset(control);
    const Mediator* mediator = TheMediator();
    if (mediator && mediator->GetStartMode() == StartMode::OpenPreference) {
        // Posted, so the options open from the message loop and not in the middle of this
        // initialization.
        if (HWND main = MainWindowHandle())
            ::PostMessageW(main, kOpenOptionsMessage, 1, 0);
    }
    SYSTEMTIME now {};
    ::GetSystemTime(&now);
    // The UTC start time makes the name: day 5 at 14:03:09 gives "Mekto.5_14_3_9". Windows started
    // at different seconds thus get taskbar groups of their own.
    wchar_t group[64] {};
    swprintf(group, 64, L"Mekto.%d_%d_%d_%d", now.wDay, now.wHour, now.wMinute, now.wSecond);
    TaskbarButtonGroupingByWindow(group, MainWindowHandle());
    return Base::Result::Success;
}

// Destroys the earlier dialog object, so it must not be called while ShowOutputLog is still inside
// that dialog's DoModal.
void ModeManager::ReplaceOutputDialog(CWnd* owner)
{
    outputDialog_ = std::make_unique<OutputDlg>(owner);
}

// Start normally creates the dialog; this makes one on demand if it did not. The value of DoModal
// is passed up because EndCommand returns it when the log is forced.
INT_PTR ModeManager::ShowOutputLog()
{
    if (!outputDialog_)
        outputDialog_ = std::make_unique<OutputDlg>(MainWindow());
    return outputDialog_->DoModal();
}

// --- worker-to-UI messages -----------------------------------------------------------

// A posted question whose asker holds a ticket for its record: the asker may
// be stopped while the question waits in the queue or on screen, and its
// record go with it. The question is then asked on a copy taken under the
// ticket's lock, and the answer written back only while the asker still
// waits; a withdrawn question is not asked at all. Sent questions (the
// sender blocks until the answer) and records posted without a ticket are
// asked as they stand.
static bool IsSentMessage()
{
    // Windows sets this flag for a message sent from another thread. A send within the window's
    // own thread therefore counts as posted here and, having no ticket, is still asked on its own
    // record.
    return (::InSendMessageEx(nullptr) & ISMEX_SEND) != 0;
}

// Ask shows the dialog, copyOut fills the private copy from the asker's record, and copyIn carries
// the answer back. Both copy steps run through PromptTicket and must be short, since the dialog
// itself is meant to run between them with no hold on the asker's memory.
template <class Record, class Ask, class CopyOut, class CopyIn>
static void AskPostedQuestion(Record* posted, Ask ask, CopyOut copyOut, CopyIn copyIn)
{
    if (IsSentMessage()) {
        ask(*posted);
        return;
    }
    Record copy;
    const PromptTicket::Claim claim = PromptTicket::ClaimRecord(posted, [&] { copyOut(*posted, copy); });
    if (claim.kind == PromptTicket::Claim::Untracked) {
        ask(*posted);
        return;
    }
    if (claim.kind == PromptTicket::Claim::Dropped)
        return;
    // The prompt methods set the answered event before they return, which is before the answer is
    // copied in here. An asker with a ticket therefore cannot take the event alone as proof that
    // its record is filled.
    ask(copy);
    PromptTicket::AnswerRecord(posted, claim, [&] { copyIn(copy, *posted); });
}

// Returns 1 for a message it knows and 0 for any other. The casts are a contract with the senders:
// the message, in two cases with a tag in the second parameter, fixes the type behind the first.
// Progress records and volume changes are heap objects that their handlers delete; prompt records
// stay the asker's and are not freed here.
LRESULT ModeManager::HandleWorkerMessage(UINT message, WPARAM first, LPARAM second)
{
    switch (message) {
    case WorkerMessage::ByteProgress:
        OnByteProgress(reinterpret_cast<ProgressRecord*>(first));
        break;
    case WorkerMessage::TotalSize:
        OnTotalSize(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(second));
        break;
    case WorkerMessage::ItemProgress:
        OnItemProgress(reinterpret_cast<ProgressRecord*>(first));
        break;
    case WorkerMessage::CurrentItemName:
        OnCurrentItemName(reinterpret_cast<const wchar_t*>(first), reinterpret_cast<const ActivityLog* const*>(second));
        break;
    case WorkerMessage::BuildSfx:
        BuildSfx(reinterpret_cast<SfxBuildRequest*>(first), reinterpret_cast<Base::ResultWord*>(second));
        break;
    case WorkerMessage::ProgressTitle:
        UpdateProgressTitle(first != 0, static_cast<int>(second));
        break;
    case WorkerMessage::ExecuterFinished:
        OnExecuterFinished(reinterpret_cast<void*>(first));
        break;
    case WorkerMessage::ShowSimpleProgress:
        ShowSimpleProgress(static_cast<int>(first), reinterpret_cast<HWND>(second));
        break;
    case WorkerMessage::CloseSimpleProgress:
        CloseSimpleProgress();
        break;
    case WorkerMessage::ShowProcessing:
        ShowProcessingDialog(reinterpret_cast<ArchiveWorker*>(first));
        break;
    case WorkerMessage::JobResult:
        UpdateProcessingDialog(*reinterpret_cast<const JobResultRecord*>(first));
        break;
    case WorkerMessage::Password: {
        // The copy's output points at this local string, so the dialog does not write through the
        // asker's pointer, which may be dead by the time the user has typed. It must outlive both
        // the question and the copy back.
        std::wstring typed;
        AskPostedQuestion(
            reinterpret_cast<PasswordPrompt*>(first), [&](PasswordPrompt& prompt) { PromptPassword(prompt); },
            [&](const PasswordPrompt& from, PasswordPrompt& to) {
                to.name = from.name;
                to.retry = from.retry;
                to.output = &typed;
            },
            [&](const PasswordPrompt&, PasswordPrompt& to) {
                if (to.output)
                    *to.output = typed;
            });
        break;
    }
    case WorkerMessage::Overwrite:
        // The tag alone tells the two record types apart; the same message without it carries an
        // OverwritePrompt.
        if (second == NamespaceAdder::kFileConflictTag) {
            // The namespace adder's own record: asked through the same prompt.
            auto& query = *reinterpret_cast<FileConflictQuery*>(first);
            // The fields are moved into an OverwritePrompt and the answers moved back afterwards,
            // with FILETIME values turned into seconds on the way in. A new field that the dialog
            // can change has to be added to both halves.
            OverwritePrompt prompt;
            prompt.existingPath = query.existingName;
            prompt.existingTime = UnixSeconds(query.existingTime);
            prompt.existingSize = query.existingSize;
            prompt.incomingName = query.newPath;
            prompt.incomingTime = UnixSeconds(query.newTime);
            prompt.incomingSize = query.newSize;
            prompt.action = query.decision;
            prompt.overwriteType = query.timeRule;
            prompt.applyToAll = query.applyToAll;
            prompt.newName = query.suggestedName;
            prompt.owner = query.owner;
            PromptOverwrite(prompt);
            query.decision = prompt.action;
            query.timeRule = prompt.overwriteType;
            query.applyToAll = prompt.applyToAll;
            query.suggestedName = prompt.newName;
            query.outcome = prompt.answer;
        } else {
            AskPostedQuestion(
                reinterpret_cast<OverwritePrompt*>(first), [&](OverwritePrompt& prompt) { PromptOverwrite(prompt); },
                [](const OverwritePrompt& from, OverwritePrompt& to) { to = from; },
                [](const OverwritePrompt& from, OverwritePrompt& to) { to = from; });
        }
        break;
    case WorkerMessage::FourWay:
        // As with the overwrite question, the second parameter decides which record type the first
        // one points to.
        if (second == kFourWayPromptTag) {
            PromptFourWay(*reinterpret_cast<FourWayPrompt*>(first));
        } else {
            // The namespace adder's folder question: merge, skip, merge all, cancel.
            auto& query = *reinterpret_cast<FolderConflictQuery*>(first);
            // Only kind and text are filled in; PromptFourWay keeps the answer within 0 to 3, so
            // query.answer receives one of the four choices.
            FourWayPrompt prompt;
            prompt.kind = FourWayPrompt::kMergeFolders;
            prompt.text = query.existingPath;
            PromptFourWay(prompt);
            query.answer = prompt.answer;
        }
        break;
    case WorkerMessage::ShowMessage:
        ShowMessageBox(*reinterpret_cast<MessageBoxRequest*>(first));
        break;
    case WorkerMessage::MissingVolume:
        PromptMissingVolume(*reinterpret_cast<MissingVolumePrompt*>(first));
        break;
    case WorkerMessage::QueryProcessing:
        QueryProcessingDialog(*reinterpret_cast<std::uint32_t*>(first));
        break;
    case WorkerMessage::VolumeChanged:
        OnVolumeChanged(reinterpret_cast<VolumeChange*>(first));
        break;
    case WorkerMessage::ProcessingModal:
        SetProcessingModal(first, second);
        break;
    case WorkerMessage::FinishProgressPage:
        FinishProgressPage();
        break;
    case WorkerMessage::AddRepairCandidate:
        AddRepairCandidate(reinterpret_cast<const wchar_t*>(first), static_cast<std::int32_t>(second));
        break;
    case WorkerMessage::AccessDenied:
        // The second parameter points to the sender's answer, which is left as it was when the box
        // closes without a valid choice.
        PromptAccessDenied(*reinterpret_cast<const AccessDeniedPrompt*>(first),
                           *reinterpret_cast<std::int32_t*>(second));
        break;
    case WorkerMessage::VersionUpdate:
        PromptVersionUpdate(*reinterpret_cast<VersionPrompt*>(first));
        break;
    case WorkerMessage::EraseSources:
        EraseSourceFiles();
        break;
    case WorkerMessage::StartPluginLoader:
        StartPluginLoader();
        break;
    case WorkerMessage::OpenOutputFolder:
        OpenOutputFolder();
        break;
    case WorkerMessage::OverallProgress:
        OnOverallProgress(reinterpret_cast<ProgressRecord*>(first));
        break;
    case WorkerMessage::Warning: {
        // Starts from the asker's own value. When ShowWarning finds no warning due it leaves the
        // answer alone, and the asker then gets back what it had and not a 0.
        std::uint32_t goOn = 0;
        AskPostedQuestion(
            reinterpret_cast<WarningRequest*>(first), [&](WarningRequest& request) { ShowWarning(request); },
            [&](const WarningRequest& from, WarningRequest& to) {
                to.entryName = from.entryName;
                goOn = from.answer ? *from.answer : 0;
                to.answer = &goOn;
            },
            [&](const WarningRequest&, WarningRequest& to) {
                if (to.answer)
                    *to.answer = goOn;
            });
        break;
    }
    default:
        return 0;
    }
    return 1;
}

// Takes over from HandleWorkerMessage when nothing can be shown. It needs no manager object, so
// IdleWorkerMessages can call it too. Posted questions are released so that their askers do not
// wait for ever; a sent one needs no event, because its sender goes on as soon as the call
// returns.
void ModeManager::DiscardWorkerMessage(UINT message, WPARAM first, LPARAM second)
{
    // A question that was posted has a sender waiting for the answered event.
    const bool postedQuestion = (::InSendMessageEx(nullptr) & ISMEX_SEND) == 0 &&
        (message == WorkerMessage::Password || message == WorkerMessage::Overwrite ||
         message == WorkerMessage::Warning);
    // An asker that holds a ticket gets the event before the answer, as from
    // a mode's dialogs: set after it, the event could reach that asker's next
    // question, posted meanwhile, and pass for its answer before any window
    // took it. An asker without one reads its record once the event is set.
    const auto setAnswered = [] {
        if (Mediator* mediator = Mediator::GetInstance())
            mediator->GetPromptAnsweredEvent().Set(true);
    };
    if (postedQuestion && first) {
        const auto* record = reinterpret_cast<const void*>(first);
        std::function<void()> answer;
        if (message == WorkerMessage::Overwrite && second != NamespaceAdder::kFileConflictTag) {
            // No one to ask: the existing item stays.
            auto* prompt = reinterpret_cast<OverwritePrompt*>(first);
            // Runs later, directly or through the ticket, which is why it captures the record
            // pointer and not a copy. For passwords and warnings the function stays empty.
            answer = [prompt] {
                prompt->action = 0;
                prompt->applyToAll = FALSE;
                prompt->answer = Base::Result::Success;
            };
        }
        // Otherwise the asker goes on with what its record holds.
        const PromptTicket::Claim claim = PromptTicket::ClaimRecord(record, nullptr);
        if (claim.kind == PromptTicket::Claim::Untracked) {
            if (answer)
                answer();
            setAnswered();
        } else {
            setAnswered();
            PromptTicket::AnswerRecord(record, claim, answer);
        }
    } else if (postedQuestion) {
        // Without a record there is nothing to answer, but the sender may still be waiting for the
        // event.
        setAnswered();
    }
    // These posts handed a heap object to the receiver. No handler will run to delete it, so it
    // has to be freed here. The other messages pass no ownership that this code takes up.
    switch (message) {
    case WorkerMessage::ByteProgress:
    case WorkerMessage::ItemProgress:
    case WorkerMessage::OverallProgress:
        delete reinterpret_cast<ProgressRecord*>(first);
        break;
    case WorkerMessage::VolumeChanged:
        delete reinterpret_cast<VolumeChange*>(first);
        break;
    default:
        break;
    }
}

// Returns 0, unlike the manager's 1 for a known message, after the record has been freed and the
// asker released.
LRESULT IdleWorkerMessages::HandleWorkerMessage(UINT message, WPARAM first, LPARAM second)
{
    ModeManager::DiscardWorkerMessage(message, first, second);
    return 0;
}

// Also true after a cancelled or failed task, since UpdateProgressTitle sets the flag for those as
// well. An unpaused 0 percent makes it false again.
bool ModeManager::IsProgressTitleFinished()
{
    return g_titleFinished.load();
}

// "x.7z" of a numbered volume "x.7z.004"; any other name as it is.
static std::wstring WithoutVolumeNumber(const std::wstring& name)
{
    // The last dot must belong to the file name and be followed by at least three characters, so
    // "x.7z.04" stays as it is.
    const std::size_t dot = name.find_last_of(L".\\");
    if (dot == std::wstring::npos || name[dot] != L'.' || name.size() - dot < 4)
        return name;
    for (std::size_t i = dot + 1; i < name.size(); ++i)
        if (name[i] < L'0' || name[i] > L'9')
            return name;
    // An earlier dot in the same file name is required. "C:\x.7z.004" has one and becomes
    // "C:\x.7z", while "C:\x.004" meets the backslash first and keeps its number.
    const std::size_t previous = name.find_last_of(L".\\", dot - 1);
    return previous == std::wstring::npos || name[previous] != L'.' ? name : name.substr(0, dot);
}

// Besides a percentage, percent can be -1 to go back to the idle title, or one of the two codes
// for a bad end. An unpaused 0 starts a new task; once a task has finished, everything but a
// start, a bad end or -1 is ignored.
void ModeManager::UpdateProgressTitle(bool paused, int percent)
{
    const std::wstring title = AppTitle();
    ArchiveManager* manager = TheArchiveManager();
    const std::wstring currentPath = manager ? manager->GetCurrentArchivePath() : std::wstring();
    const HWND main = MainWindowHandle();
    // Leaves early with the path of the open archive as title and the taskbar progress removed. It
    // does not touch g_titleFinished.
    if (percent == -1) {
        SetTitle(currentPath);
        if (taskControl_ && main)
            taskControl_->SetProgressState(main, TBPF_NOPROGRESS);
        return;
    }
    std::wstring text;
    const bool endedBadly = percent == kTitleCancelled || percent == kTitleFailed;
    if (endedBadly) {
        // The task ended without its 100 %: the title says how it ended.
        g_titleFinished = true;
        text = Base::LoadResourceText(percent == kTitleCancelled ? IDS_PRS_TITLE_CANCELLED : IDS_PRS_TITLE_FAILED);
    } else if (!paused && percent == 0) {
        g_titleFinished = false;
    } else if (g_titleFinished) {
        // Progress or pause messages still in the queue when the task ended would otherwise
        // replace its final title.
        return;
    }
    if (endedBadly) {
        // The text is set.
    } else if (paused) {
        text = Base::LoadResourceText(IDS_TITLE_PAUSE);
    } else if (percent >= 0 && percent <= 100) {
        // A value outside 0 to 100 that is no special code leaves the text empty, so the title
        // then shows the name without a figure.
        text = std::to_wstring(percent) + L"%";
        if (taskControl_)
            taskControl_->SetProgressValue(main, static_cast<std::uint64_t>(percent), 100);
        if (percent == 100)
            g_titleFinished = true;
    }

    std::wstring name;
    const std::vector<CommandKind> kinds = GetCommandKinds();
    // The caller's titleArchive wins over what is worked out below, and without a running command
    // the name stays empty.
    if (!kinds.empty() && !titleArchive.empty()) {
        name = titleArchive;
    } else if (!kinds.empty() && manager) {
        const std::vector<std::wstring>& volumes = manager->GetVolumeNames();
        // The front kind is the outermost command, so an inner operation does not change whose
        // name is shown. A writer that has made volumes is named after the newest one, and before
        // the first volume after the current path.
        if (WritesArchive(kinds.front()))
            name = volumes.empty() ? currentPath : volumes.back();
        else
            name = currentPath;
        // A numbered split set is named as the set ("x.7z" of "x.7z.004").
        name = WithoutVolumeNumber(name);
    }
    // The text so far and this tail make the title. At 45 percent of the first of three archives,
    // batchIndex is 0 and batchSize 3, giving "45% a.7z(1/3) - " and the application title.
    wchar_t tail[1024] {};
    if (batchSize < 2)
        swprintf(tail, 1024, L" %ls - %ls", FileNamePart(name).c_str(), title.c_str());
    else
        swprintf(tail, 1024, L" %ls(%u/%u) - %ls", FileNamePart(name).c_str(), batchIndex + 1, batchSize,
                 title.c_str());
    text += tail;
    if (processingDialog_ && processingDialog_->m_hWnd)
        ::SetWindowTextW(processingDialog_->m_hWnd, text.c_str());
    if (main)
        ::SetWindowTextW(main, text.c_str());
}

INT_PTR ModeManager::ShowSimpleProgress(int kind, HWND owner)
{
    if (!simpleProgressDialog_)
        simpleProgressDialog_ = std::make_unique<SimpleProgressDlg>(owner ? CWnd::FromHandle(owner) : MainWindow());
    // The dialog object is reused, so a new owner has to replace the old one twice: in
    // m_pParentWnd for a window still to be created, and through GWLP_HWNDPARENT for one that
    // already exists.
    if (owner) {
        simpleProgressDialog_->m_pParentWnd = CWnd::FromHandle(owner);
        if (simpleProgressDialog_->m_hWnd)
            ::SetWindowLongPtrW(simpleProgressDialog_->m_hWnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    }
    simpleProgressDialog_->SetKind(kind);
    return simpleProgressDialog_->Begin();
}

// Runs where the message is handled and not on the worker's thread. That matters because a window
// belongs to the thread that creates it and takes its messages there.
void ModeManager::ShowProcessingDialog(ArchiveWorker* worker)
{
    if (!processingDialog_)
        CreateProgressDialogs();
    if (!processingDialog_)
        return;
    processingDialog_->BeginTask();
    processingDialog_->SetWorker(worker);
}

// Finishes the dialog but keeps the object until Stop, so the next ShowSimpleProgress can use it
// again.
void ModeManager::CloseSimpleProgress()
{
    if (simpleProgressDialog_)
        simpleProgressDialog_->Finish();
}

void ModeManager::UpdateProcessingDialog(const JobResultRecord& record)
{
    if (processingDialog_)
        processingDialog_->EndTask(record);
}

// Tells the processing dialog that a modal prompt opens or has closed. The message goes to the
// mediator's window, and SetProcessingModal passes it on to the dialog. Calls come in pairs around
// the prompt; a missing Pause(false) would leave the dialog in its prompt state.
void ModeManager::Pause(bool on)
{
    if (HWND window = MediatorWindow())
        ::SendMessageW(window, WorkerMessage::ProcessingModal, on ? 1 : 0, 0);
}

// Sets the event that the asker of a posted question waits for. PromptOverwrite, PromptPassword
// and ShowWarning reach it whatever the user chose; a return added ahead of it would leave a
// worker waiting.
void ModeManager::AnswerPosted()
{
    if (Mediator* mediator = TheMediator())
        mediator->GetPromptAnsweredEvent().Set(true);
}

void ModeManager::PromptOverwrite(OverwritePrompt& prompt)
{
    Pause(true);
    ReplaceDlg dialog(prompt.owner ? CWnd::FromHandle(prompt.owner) : nullptr);
    // The dialog works directly on the record, so the user's choice is already in it when DoModal
    // returns.
    dialog.prompt = &prompt;
    if (dialog.DoModal() == IDOK && !overwriteAllAsked_) {
        // "Apply to all" covers one archive, so with more to come the user is asked whether it
        // should hold for those too. In a batch of three this can happen at index 0 or 1, not at
        // 2. Either answer sets overwriteAllAsked_, which keeps the question to once per command.
        if (batchSize > 1 && batchIndex + 1 < batchSize && prompt.applyToAll) {
            const int answer = ::MessageBoxW(prompt.owner, Base::LoadResourceText(IDS_ASK_OVERWRITE_EACH_ARCHIVE).c_str(),
                                             AppTitle().c_str(), MB_ICONINFORMATION | MB_YESNO);
            // In memory only: the choice lasts for this command.
            if (answer == IDYES) {
                if (EnvironmentManager* settings = TheSettings())
                    settings->GetStorage().SetBool(kOptionReplaceDialogAll, 1);
            }
            overwriteAllAsked_ = true;
        }
    }
    Pause(false);
    AnswerPosted();
}

void ModeManager::PromptPassword(PasswordPrompt& prompt)
{
    Pause(true);
    // Emptied before the dialog opens, so after a cancel the asker finds an empty string and not
    // the password of an earlier try.
    if (prompt.output)
        prompt.output->clear();
    const HWND active = ::GetActiveWindow();
    QueryPasswordDlg dialog(active ? CWnd::FromHandle(active) : nullptr);
    dialog.fileName = prompt.name.c_str();
    dialog.retry = prompt.retry ? TRUE : FALSE;
    if (dialog.DoModal() == IDOK && prompt.output)
        *prompt.output = dialog.password.GetString();
    Pause(false);
    AnswerPosted();
}

// Puts a question with up to four answers and leaves the choice in the record. The answered event
// is not set here, so the question has to be sent: the sender reads the answer once its call
// returns.
void ModeManager::PromptFourWay(FourWayPrompt& prompt)
{
    PromptCount count;
    Pause(true);
    FourWayMsgBox box(prompt.owner ? CWnd::FromHandle(prompt.owner) : nullptr);
    box.caption = AppTitle().c_str();
    std::wstring message;
    if (prompt.kind == FourWayPrompt::kShortenedName) {
        message = FormatMessageArgs(Base::LoadResourceText(IDS_ASK_LONG_ARCHIVE_NAME).c_str(), 260, prompt.text.c_str());
    } else {
        UINT id = IDS_ASK_MERGE_FOLDERS;
        if (prompt.kind == FourWayPrompt::kConfirmChange)
            id = IDS_ASK_CHANGE;
        else if (prompt.kind == FourWayPrompt::kOverwriteFile)
            id = IDS_ASK_OVERWRITE_FILE;
        // A copy is shortened for display; prompt.text keeps the full path for the asker.
        std::wstring shown = prompt.text;
        CompactPath(shown, 35);
        message = FormatMessageArgs(Base::LoadResourceText(id).c_str(), shown.c_str());
    }
    box.message = message.c_str();
    box.iconKind = MB_ICONQUESTION;
    box.DoModal();
    // A value outside 0 to 3 becomes 0, so askers need not handle any other number.
    prompt.answer = box.answer >= 0 && box.answer <= 3 ? box.answer : 0;
    Pause(false);
}

void ModeManager::ShowMessageBox(MessageBoxRequest& request)
{
    PromptCount count;
    Pause(true);
    request.answer = ::MessageBoxW(::GetActiveWindow(), request.message.c_str(), request.caption.c_str(),
                                   request.style);
    Pause(false);
}

// After OK both the shown and the opened path hold the user's pick. After a cancel they stay as
// they were and the cancelled field alone tells the asker.
void ModeManager::PromptMissingVolume(MissingVolumePrompt& prompt)
{
    PromptCount count;
    Pause(true);
    FindArchiveDlg dialog(prompt.shownPath.c_str());
    if (dialog.DoModal() == IDOK) {
        prompt.cancelled = 0;
        prompt.shownPath = dialog.path.GetString();
        prompt.openPath = prompt.shownPath;
    } else {
        prompt.cancelled = 1;
    }
    Pause(false);
}

void ModeManager::QueryProcessingDialog(std::uint32_t& answer)
{
    Pause(true);
    // Without a processing dialog there is nobody to confirm a cancel, and Success is reported.
    answer = processingDialog_ ? processingDialog_->ConfirmCancel() : Base::Result::Success;
    Pause(false);
}

void ModeManager::OnByteProgress(ProgressRecord* record)
{
    // Copied and freed first, so the record is released whether or not a dialog exists.
    // OnItemProgress and OnOverallProgress follow the same order; none of the three accepts a null
    // record.
    const ProgressRecord copy = *record;
    delete record;
    if (simpleProgressDialog_)
        simpleProgressDialog_->SetProgress(copy.done, copy.total);
}

// Joins the two halves of a 64-bit size: high 1 and low 0 make 4294967296. The cast comes before
// the shift because shifting a 32-bit value by 32 is undefined.
void ModeManager::OnTotalSize(std::uint32_t high, std::uint32_t low)
{
    if (processingDialog_)
        processingDialog_->GetProgressPage().AddTotal((static_cast<std::uint64_t>(high) << 32) | low);
}

void ModeManager::OnItemProgress(ProgressRecord* record)
{
    const ProgressRecord copy = *record;
    delete record;
    if (processingDialog_)
        processingDialog_->GetProgressPage().SetFileProgress(copy.done, copy.total);
}

void ModeManager::OnOverallProgress(ProgressRecord* record)
{
    const ProgressRecord copy = *record;
    delete record;
    if (processingDialog_)
        processingDialog_->GetProgressPage().SetTotalProgress(copy.done, copy.total);
}

void ModeManager::OnVolumeChanged(VolumeChange* change)
{
    ArchiveManager* manager = TheArchiveManager();
    // A record that arrives after its command ended names no volume in use:
    // the path is the opened archive's again by then.
    const bool commandInProgress = nestingCount_ > 0 || ArcCmdBase::GetStartedCount() > 0;
    if (manager && commandInProgress) {
        // Saves the path from before the first volume. Going from "a.7z.001" to "a.7z.002" stores
        // "a.7z.001"; at "a.7z.003" the current path equals volumePath_, so the saved one stays.
        // If something else has set the path in between, that newer path is saved instead.
        if (volumePath_.empty() || manager->GetCurrentArchivePath() != volumePath_)
            pathBeforeVolumes_ = manager->GetCurrentArchivePath();
        manager->SetCurrentArchivePath(change->shownName);
        volumePath_ = change->shownName;
    }
    // The size is added for late records too, unlike the path, which changes while a command is
    // running.
    if (processingDialog_)
        processingDialog_->GetProgressPage().AddTotal(change->size);
    delete change;
}

void ModeManager::RestoreArchivePath()
{
    // The title, a reopen with another code page and the refusal to change
    // a ".001" piece all read the path: a piece of the set in its place
    // would be taken for the archive.
    ArchiveManager* manager = TheArchiveManager();
    // Puts the saved path back if the current one is still the volume set last. A path that
    // someone has set since, such as a newly opened archive, is left alone.
    if (manager && !volumePath_.empty() && manager->GetCurrentArchivePath() == volumePath_)
        manager->SetCurrentArchivePath(pathBeforeVolumes_);
    volumePath_.clear();
    pathBeforeVolumes_.clear();
}

void ModeManager::SetProcessingModal(WPARAM on, LPARAM second)
{
    if (processingDialog_ && processingDialog_->m_hWnd)
        ::SendMessageW(processingDialog_->m_hWnd, WorkerMessage::ProcessingModal, on, second);
}

void ModeManager::FinishProgressPage()
{
    // The page may have no window of its own although the dialog has one, so both handles are
    // checked.
    if (processingDialog_ && processingDialog_->m_hWnd && processingDialog_->GetProgressPage().m_hWnd)
        processingDialog_->GetProgressPage().Finish();
}

void ModeManager::PromptAccessDenied(const AccessDeniedPrompt& prompt, std::int32_t& answer)
{
    PromptCount count;
    const HWND active = ::GetActiveWindow();
    CancelMsgBox box(active ? CWnd::FromHandle(active) : nullptr);
    box.caption = AppTitle().c_str();
    box.SetIcon(static_cast<int>(prompt.style));
    box.SetMessage(prompt.messageText.c_str());
    box.detail = prompt.itemText.c_str();
    // Stands for "no choice made". If the box closes without setting 0, 1 or 2, the caller's
    // answer keeps its value, so the caller has to give it a sensible one beforehand.
    box.answer = -1;
    box.DoModal();
    if (box.answer >= 0 && box.answer <= 2)
        answer = box.answer;
}

// Collects candidates for a context job and ignores them in other start modes. A filled list
// changes what EndCommand does on failure: it returns the count and does not open the log.
void ModeManager::AddRepairCandidate(const wchar_t* path, std::int32_t formatIndex)
{
    const Mediator* mediator = TheMediator();
    if (!path || !mediator || mediator->GetStartMode() != StartMode::ContextJob)
        return;
    repairCandidates.push_back({path, formatIndex, 1});
}

void ModeManager::PromptVersionUpdate(VersionPrompt& prompt)
{
    PromptCount count;
    Pause(true);
    VersionUpdateDlg dialog(prompt.value);
    dialog.DoModal();
    // Taken over however the dialog was closed, since the value of DoModal is not looked at.
    prompt.answer = dialog.choice;
    Pause(false);
}

void ModeManager::OnCurrentItemName(const wchar_t* name, const ActivityLog* const* found)
{
    if (!processingDialog_ || !name)
        return;
    // The extra level of pointer separates two cases: no entry was passed at all, or one was
    // passed and may itself be null.
    if (found)
        processingDialog_->SetCurrentFile(name, *found);
    else
        processingDialog_->SetCurrentFile(name);
}

void ModeManager::OpenOutputFolder()
{
    OpenFolder(lastOutputFolder_);
}

// Needs both the gate and a find on the space the command works on, the pending one before the
// current. Without a space no warning is due.
bool ModeManager::IsWatchedEntryWarningDue()
{
    const srnd::WorkSpace* space = WorkingSpace(TheArchiveManager());
    return space && space->GetWatchGate() != 0 && space->GetWatchFound() != 0;
}

void ModeManager::ShowWarning(WarningRequest& request)
{
    Pause(true);
    // If no warning is due by now, the answer is not touched, yet the event below is still set so
    // that the asker can go on.
    if (IsWatchedEntryWarningDue()) {
        WarningDlg dialog;
        dialog.SetFileName(request.entryName.c_str());
        const bool goOn = dialog.DoModal() == IDOK;
        if (request.answer)
            *request.answer = goOn ? 1 : 0;
    }
    Pause(false);
    AnswerPosted();
}

// --- start and stop ----------------------------------------------------------------

Base::ResultWord ModeManager::Start()
{
    // When the user interface cannot be created started_ stays false, and Stop then skips the
    // teardown of things that were not made.
    const Base::ResultWord created = CreateUI();
    started_ = Base::IsSuccess(created);
    if (!started_)
        return created;
    // A GDI font is fixed once created, so weight and size go into the description first and
    // Recreate follows.
    for (FontEx* font : {&boldFont_, &blueBoldFont_, &redBoldFont_})
        font->Description().lfWeight = FW_BOLD;
    boldFont_.Recreate();
    blueBoldFont_.SetPointSize(11);
    blueBoldFont_.Recreate();
    redBoldFont_.SetPointSize(11);
    redBoldFont_.Recreate();
    outputDialog_ = std::make_unique<OutputDlg>(MainWindow());
    return Initialize();
}

// Takes down the user interface first, then the fonts and dialogs made for it, and then the
// temporary folders. The loader's thread is handled outside the started_ test, so its handle is
// closed even if Start failed.
void ModeManager::Stop()
{
    if (started_) {
        DestroyUI();
        boldFont_.Reset();
        blueBoldFont_.Reset();
        processingDialog_.reset();
        simpleProgressDialog_.reset();
        outputDialog_.reset();
        DeleteTemporaryFolders();
        started_ = false;
        taskControl_.reset();
    }
    if (pluginLoaderThread_) {
        // Loading a plug-in may ask this thread's windows something.
        Base::WaitServingMessages(pluginLoaderThread_, Base::MessageService::SentOnly);
        ::CloseHandle(pluginLoaderThread_);
        // Cleared so that a second Stop, such as the destructor's, neither waits on nor closes a
        // dead handle.
        pluginLoaderThread_ = nullptr;
    }
    // The system image lists belong to the shell and must not be destroyed; the handles are just
    // forgotten and fetched again on demand.
    smallImageList_ = nullptr;
    largeImageList_ = nullptr;
}

bool ModeManager::LoadsPluginsAtLaunch() const
{
    // The shell words that open a dialog first leave the loading to it.
    const std::vector<CommandKind> kinds = GetCommandKinds();
    // No command kind means a start without a shell word, and plug-ins are loaded then. Otherwise
    // the front kind, the outermost one, decides.
    if (kinds.empty())
        return true;
    switch (kinds.front()) {
    case kShellExtractMekto: case kShellExtractMektoMany: case kShellExtractProtection: case kShellMakeSfx:
    case kShellCompressMekto:
        return false;
    default:
        return true;
    }
}

Base::ResultWord ModeManager::Launch(int startMode)
{
    if (!LoadsPluginsAtLaunch())
        return Run(startMode);
    // Posted so that Launch goes straight on to Run; the loader starts when the window gets to the
    // message.
    if (HWND window = MediatorWindow())
        ::PostMessageW(window, WorkerMessage::StartPluginLoader, 0, 0);
    return Run(startMode);
}

// --- command kinds -------------------------------------------------------------------

void ModeManager::PushCommandKind(CommandKind kind)
{
    // The mutex is recursive because the hooks called below run while it is held, and they may ask
    // for the current kind on the same thread. OnFirstCommandBegin runs before the count and the
    // stack change, so it still sees the state before the command.
    std::lock_guard<std::recursive_mutex> hold(kindLock_);
    if (nestingCount_ == 0)
        OnFirstCommandBegin();
    ::InterlockedIncrement(&nestingCount_);
    commandKinds_.push_back(kind);
    currentKind_ = kind;
    OnCommandKindChanged(kind);
}

void ModeManager::PopCommandKind(CommandKind kind)
{
    std::lock_guard<std::recursive_mutex> hold(kindLock_);
    if (!commandKinds_.empty() && commandKinds_.back() == kind) {
        commandKinds_.pop_back();
    } else {
        // An inner operation that left its own kind: drop what lies above
        // the kind being popped.
        while (!commandKinds_.empty() && commandKinds_.back() != kind)
            commandKinds_.pop_back();
    }
    // The operation that ends is the popped kind's: its EndCommand, which
    // follows the pop, reports for it and not for an inner operation that
    // pushed its own kind after it.
    currentKind_ = kind;
    // Counts pushes against pops. At 0 the outermost command has ended; currentKind_ is already
    // set, so the hook sees the kind that was popped.
    if (::InterlockedDecrement(&nestingCount_) == 0)
        OnLastCommandEnd();
}

// Does not fall back to a neutral value when the stack empties: after the last pop it still names
// the command that ended.
CommandKind ModeManager::GetCurrentKind() const
{
    std::lock_guard<std::recursive_mutex> hold(kindLock_);
    return currentKind_;
}

// Returns a copy, so a caller can walk through it after the lock is gone while other threads push
// and pop.
std::vector<CommandKind> ModeManager::GetCommandKinds() const
{
    std::lock_guard<std::recursive_mutex> hold(kindLock_);
    return commandKinds_;
}

void ModeManager::AddActivityEntry(Base::ResultWord result, const std::wstring& text)
{
    LogManager* log = TheLog();
    if (!log)
        return;
    ActivityCollection& collection = log->GetCollection();
    // The line is filed under the current kind, so it has to be added while the command runs or
    // right after its pop. Name and result are set before EndEntry closes the line, and listeners
    // hear of it last, when it is complete.
    ActivityLog* entry = collection.BeginEntry(GetCurrentKind(), ActivityLog::kMessageCategory);
    entry->SetName(text.c_str());
    {
        ActivityCollection::ReadLock hold(collection);
        entry->result = result;
    }
    collection.EndEntry(false);
    log->NotifyListeners();
}

// Returns 1 when the folder was stored and 0 for an empty path, which leaves the earlier folder in
// place.
int ModeManager::SetLastOutputFolder(const std::wstring& path)
{
    if (path.empty())
        return 0;
    lastOutputFolder_ = path;
    // "D:\out\" is stored as "D:\out". The size test keeps a path made of a single backslash from
    // becoming empty.
    if (lastOutputFolder_.size() > 1 && lastOutputFolder_.back() == L'\\')
        lastOutputFolder_.pop_back();
    if (EnvironmentManager* settings = TheSettings())
        settings->SetString(kOptionExtractLastPath, lastOutputFolder_);
    // Each stored folder is appended, repeats included, until BeginCommand clears the list.
    outputFolders_.push_back(lastOutputFolder_);
    return 1;
}

// Returns 1 if at least one of the two dialogs was missing and has been made. The processing
// dialog gets its window here, the simple one just its object.
int ModeManager::CreateProgressDialogs()
{
    int created = 0;
    if (!processingDialog_) {
        processingDialog_ = std::make_unique<ProcessingDlg>(MainWindow());
        processingDialog_->Create(IDD_PROCESSING, MainWindow());
        created = 1;
    }
    if (!simpleProgressDialog_) {
        simpleProgressDialog_ = std::make_unique<SimpleProgressDlg>(MainWindow());
        created = 1;
    }
    return created;
}

// With SHGFI_SYSICONINDEX the return value is the system image list itself, and the structure is
// merely required by the call. Without the small-icon flag the shell gives the list of large
// icons.
HIMAGELIST ModeManager::AttachSystemImageList(bool small)
{
    SHFILEINFOW info {};
    const UINT flags = SHGFI_SYSICONINDEX | (small ? SHGFI_SMALLICON : 0);
    return reinterpret_cast<HIMAGELIST>(::SHGetFileInfoW(L"", 0, &info, sizeof(info), flags));
}

HIMAGELIST ModeManager::GetSmallSystemImageList()
{
    // Fetched once and kept until Stop; a failed fetch leaves null, so the next call tries again.
    if (!smallImageList_)
        smallImageList_ = AttachSystemImageList(true);
    return smallImageList_;
}

HIMAGELIST ModeManager::GetLargeSystemImageList()
{
    if (!largeImageList_)
        largeImageList_ = AttachSystemImageList(false);
    return largeImageList_;
}

bool ModeManager::CanModifyArchive(std::uint32_t capabilityMask) const
{
    ArchiveManager* manager = TheArchiveManager();
    if (!manager)
        return false;
    const std::wstring& path = manager->GetCurrentArchivePath();
    // One piece of a split set cannot be changed alone. The test reads the current path, which is
    // why RestoreArchivePath must put the real archive back after a command has gone through
    // volumes.
    if (path.size() >= 4 && _wcsicmp(path.c_str() + path.size() - 4, L".001") == 0)
        return false;
    srnd::WorkSpace* space = manager->GetCurrentWorkSpace();
    if (!space)
        return false;
    // One common bit is enough: mask 6 passes with capabilities of 2. A mask of 0 matches nothing
    // and refuses.
    if ((space->GetFormatInfo().GetCapabilities() & capabilityMask) == 0)
        return false;
    const Common::Helper::ArchiveInfo& archive = space->GetPrimaryArchive();
    using Info = Common::Helper::ArchiveInfo;
    // Even in a format with the right capability, a solid or split archive, or one that carries
    // either no-change mark, is refused.
    if (archive.GetInt(Info::kNoChangeInPlace, 0) != 0 || archive.IsSolid() != 0 ||
        archive.GetInt(Info::kNoChangeInPlace2, 0) != 0 || archive.IsSplit() != 0)
        return false;
    return !manager->GetSecondPathFlag();
}

void ModeManager::DeleteTemporaryFolders()
{
    for (const std::wstring& folder : temporaryFolders_) {
        std::wstring from = folder;
        // Trailing backslashes go first, then a null is added. The shell expects a list of paths
        // closed by two nulls; c_str supplies the second one, and without the pair the shell would
        // read on past the string.
        while (!from.empty() && from.back() == L'\\')
            from.pop_back();
        from.push_back(L'\0');
        SHFILEOPSTRUCTW operation {};
        operation.wFunc = FO_DELETE;
        operation.pFrom = from.c_str();
        // Keeps the shell from showing progress, questions or errors while the program shuts down.
        // A folder that cannot be deleted is passed over, and the list is cleared all the same.
        operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
        ::SHFileOperationW(&operation);
    }
    temporaryFolders_.clear();
}

// --- free functions ------------------------------------------------------------------

std::wstring ResultCodeText(Base::ResultWord result)
{
    struct Row {
        Base::ResultWord word;
        UINT id;
    };
    // Matched on the whole word, and several words may share a text, as 0x2000003 and 0x2001500
    // do.
    static const Row rows[] = {
        {0x700, IDS_RESULT_UNKNOWN_ERROR}, {0x800, IDS_RESULT_NO_MEMORY}, {0xB00, IDS_RESULT_NO_MODULE},
        {0xF00, IDS_RESULT_CANCELLED}, {0x1000003, IDS_RESULT_UNEXPECTED_END}, {0x1000100, IDS_RESULT_INVALID_FILE},
        {0x1000200, IDS_FILE_NOT_FOUND}, {0x1000300, IDS_RESULT_FILE_EXISTS}, {0x1000400, IDS_RESULT_DISK_FULL},
        {0x1000500, IDS_RESULT_ACCESS_DENIED}, {0x1000600, IDS_RESULT_FILE_IN_USE},
        {0x1000700, IDS_RESULT_INVALID_LOCATION}, {0x1000800, IDS_FILENAME_TOO_LONG},
        {0x1000900, IDS_RESULT_WRITE_FAILED}, {0x1000A00, IDS_RESULT_OPEN_FAILED},
        {0x1000B00, IDS_RESULT_CREATE_FAILED}, {0x1000C00, IDS_RESULT_END_OF_DATA},
        {0x1000E00, IDS_RESULT_FOLDER_FAILED}, {0x1000F00, IDS_RESULT_DEVICE_NOT_READY},
        {0x2000000, IDS_RESULT_CRC_ERROR}, {0x2000003, IDS_RESULT_UNKNOWN_HEADER},
        {0x2000100, IDS_RESULT_WRONG_PASSWORD}, {0x2000103, IDS_RESULT_HEADER_CORRUPTED},
        {0x2000200, IDS_RESULT_HEADER_CORRUPTED}, {0x2000300, IDS_RESULT_DATA_CORRUPTED},
        {0x2000400, IDS_RESULT_ENCRYPTED_LIST}, {0x2000600, IDS_RESULT_CRYPT_UNSUPPORTED},
        {0x2000700, IDS_RESULT_METHOD_UNSUPPORTED}, {0x2000B00, IDS_RESULT_NOTHING_TO_RESTORE},
        {0x2000C00, IDS_RESULT_SOLID_NOT_RESTORABLE}, {0x2000D00, IDS_RESULT_NO_NEXT_FILE},
        {0x2000E00, IDS_RESULT_FORMAT_UNSUPPORTED}, {0x2000F00, IDS_RESULT_NEEDS_UPGRADE},
        {0x2001000, IDS_RESULT_FILE_EMPTY}, {0x2001200, IDS_RESULT_ARCHIVE_EMPTY},
        {0x2001300, IDS_RESULT_PASSWORD_OR_CORRUPT}, {0x2001400, IDS_RESULT_NAME_LIMIT},
        {0x2001500, IDS_RESULT_UNKNOWN_HEADER}, {0x3000100, IDS_RESULT_CRC_ERROR}, {0x3000200, IDS_RESULT_CRC_ERROR},
        {0x3000300, IDS_RESULT_CRC_ERROR}, {0x4000000, IDS_RESULT_RESTORE_FAILED}, {0x4000100, IDS_RESULT_ERROR},
        {0x64040200, IDS_RESULT_NO_FORMATS}, {0x64040400, IDS_RESULT_SIZE_LIMIT},
        {0x64040C00, IDS_RESULT_SFX_TOO_LARGE}, {0x64041300, IDS_RESULT_ARCHIVE_CHANGED},
        {kRequestRefused, IDS_CONTEXT_REQUEST_REFUSED}, {kRequestUnreadable, IDS_CONTEXT_REQUEST_UNREADABLE},
    };
    // The general "task failed" text stands for any word without a row.
    UINT id = IDS_RESULT_TASK_FAILED;
    for (const Row& row : rows) {
        if (row.word == result) {
            id = row.id;
            break;
        }
    }
    return Base::LoadResourceText(id);
}

// Reports a single result through the normal bracket, so it looks like the end of a command. It
// clears the log and resets the batch counters, so it must not be called while another command is
// running. Without a manager the result comes back with nothing shown.
Base::ResultWord ReportCommandResult(Base::ResultWord result, const std::wstring& text)
{
    Mediator* mediator = TheMediator();
    ModeManager* mode = mediator ? mediator->GetModeManager() : nullptr;
    if (!mode)
        return result;
    mode->BeginCommand(true);
    mode->AddActivityEntry(result, text);
    return mode->EndCommand(result, false);
}

// Adds up the size to be packed and, on request, the entries of the open archive, then compares
// the sum with the format's largest archive. A sum equal to the limit still fits.
Base::ResultWord CheckArchiveFitsFormat(std::int32_t formatIndex, std::uint64_t size, bool includeOpenArchive)
{
    ArchiveManager* manager = TheArchiveManager();
    std::uint64_t total = size;
    srnd::WorkSpace* space = manager ? manager->GetCurrentWorkSpace() : nullptr;
    if (includeOpenArchive && space && space->GetOpenMode() == srnd::kOpenExisting) {
        Common::Helper::FileInfoList entries = space->GetFileList();
        // Counts the original size of the entries, so what compression may save is not taken into
        // account.
        for (std::uint32_t i = 0; i < entries.GetCount(); ++i)
            total += static_cast<std::uint64_t>(entries.GetAt(i).GetOriginalSize());
    }
    // Noted for statistics as soon as the total no longer fits in 32 bits, whatever the verdict
    // below turns out to be.
    if (total > 0xFFFFFFFFull) {
        if (VySTS* recorder = GetStatisticsRecorder())
            recorder->RecordEvent(39, "1109");
    }
    // With no engine to name a limit the check passes.
    if (!manager || !manager->GetEngine())
        return Base::Result::Success;
    const std::uint64_t limit =
        static_cast<std::uint64_t>(manager->GetEngine()->GetFormats().GetFormatInfo(formatIndex).GetMaxArchiveSize());
    return total <= limit ? Base::Result::Success : kSizeBeyondFormat;
}

// Unlike the size check, this one counts the entries of an open archive without being asked. With
// a limit of 65535 and 65000 entries present, 535 more fit and 536 do not.
Base::ResultWord CheckEntryCountFitsFormat(std::int32_t formatIndex, std::uint64_t count)
{
    ArchiveManager* manager = TheArchiveManager();
    if (!manager || !manager->GetEngine())
        return Base::Result::Success;
    const std::uint32_t limit = manager->GetEngine()->GetFormats().GetFormatInfo(formatIndex).GetMaxEntries();
    // This value means that the format sets no limit, so the count is not looked at.
    if (limit == 0xFFFFFFFFu)
        return Base::Result::Success;
    std::uint64_t sum = count;
    srnd::WorkSpace* space = manager->GetCurrentWorkSpace();
    if (space && space->GetOpenMode() == srnd::kOpenExisting)
        sum += space->GetFileList().GetCount();
    return sum > 0xFFFFFFFFull || sum > limit ? kTooManyEntries : Base::Result::Success;
}

// Null brings back the system's own query.
void SetFreeSpaceQueryForTesting(FreeSpaceQuery query)
{
    g_freeSpaceQuery = query;
}

// Returns DiskFull when the drive is known to have less room than size; whatever cannot be
// determined counts as Success.
Base::ResultWord CheckFreeDiskSpace(const std::wstring& path, std::uint64_t size)
{
    // Goes by the first character: network paths, which begin with a backslash, are let through
    // unchecked. The test for an empty path comes first because path[0] is read next.
    if (path.empty() || !iswalpha(path[0]))
        return Base::Result::Success;
    std::wstring asked = path;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // For a file, or a folder not made yet, the root is asked instead: "D:\new\x.7z" becomes
    // "D:\". Without a backslash, or with nothing after it, there is no root to derive and the
    // check passes.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        const std::size_t slash = path.find(L'\\');
        if (slash == std::wstring::npos || slash + 1 == path.size())
            return Base::Result::Success;
        asked = path.substr(0, slash + 1);
    }
    ULARGE_INTEGER available {};
    const FreeSpaceQuery query = g_freeSpaceQuery ? g_freeSpaceQuery : &::GetDiskFreeSpaceExW;
    // A failed query counts as enough room, and so does space of exactly the size needed. The
    // figure is what the calling user may use, which can be less than the free space on the disk.
    if (query(asked.c_str(), &available, nullptr, nullptr) && available.QuadPart < size)
        return Base::Result::DiskFull;
    return Base::Result::Success;
}

void ShowNameLimitWarning()
{
    Mediator* mediator = TheMediator();
    ModeManager* mode = mediator ? mediator->GetModeManager() : nullptr;
    // The name is the one too long to hold: whole, it ran the box off the
    // screen (a message box breaks lines only between words).
    constexpr std::size_t kShownNameLength = 80;
    const std::wstring name = mode ? ShortenInTheMiddle(mode->currentName, kShownNameLength) : std::wstring();
    const std::wstring text = name + L"\n\n" + Base::LoadResourceText(IDS_RESULT_NAME_LIMIT);
    ::MessageBoxW(MainWindowHandle(), text.c_str(), AppTitle().c_str(), MB_ICONWARNING);
}

// Points into the mediator, so the result is valid as long as the mediator lives and should not be
// kept beyond it.
VySTS* GetStatisticsRecorder()
{
    Mediator* mediator = TheMediator();
    return mediator ? &mediator->GetVySTS() : nullptr;
}
