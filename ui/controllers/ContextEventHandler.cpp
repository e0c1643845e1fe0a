/*
 * Answers the engine's events while the archives of a shell command are worked through. A finished
 * phase goes through OnJobResult, which counts it, logs a failure, offers a repair and ends the
 * job's messages, in that order. The window side is reached with Send and PostAndWait, while the
 * current archive, the format list and the log come from the mediator's managers. Where the
 * mediator or a manager is absent, the step that needs it is left out or works with an empty
 * value.
 */
#include "ui/controllers/ContextEventHandler.h"

#include "app/Mediator.h"
#include "commands/ArcCmdBase.h"
#include "commands/ArchiveManager.h"
#include "commands/LogManager.h"
#include "common/ArchiveInfo.h"
#include "common/FormatCollection.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "ui/controllers/ContextManager.h"
#include "ui/dialogs/ProcessingDlg.h"


#include <cwchar>

using Base::ResultWord;
namespace Result = Base::Result;

namespace Context {

namespace {

constexpr ResultWord kChecksumError = 0x2000000;
constexpr ResultWord kHeaderCorrupted = 0x2000200;
constexpr ResultWord kDataCorrupted = 0x2000300;
constexpr std::uint32_t kCanRestore = 0x200;
constexpr std::uint32_t kOpenAndScanJob = 4;

Mediator* TheMediator()
{
    return Mediator::GetInstance();
}

ArchiveManager* TheArchives()
{
    Mediator* mediator = TheMediator();
    return mediator ? mediator->GetArchiveManager() : nullptr;
}

// The index of a format in the engine's collection, by its name; -1 when
// the collection has none of that name.
std::int32_t FormatIndexByName(const wchar_t* name)
{
    // A missing mediator, manager or engine gives the same -1 as an unknown name, so OfferRepair
    // has one test for all of them.
    ArchiveManager* archives = TheArchives();
    srnd::Dezodora* engine = archives ? archives->GetEngine() : nullptr;
    if (!engine || !name)
        return -1;
    Common::Format::Collection& formats = engine->GetFormats();
    for (std::uint32_t index = 0; index < formats.GetCount(); ++index) {
        const Common::Helper::FormatInfo info = formats.GetFormatInfo(index);
        // An empty format info has no name to compare; it is passed over and the search goes on
        // with the next index.
        const wchar_t* candidate = info.IsEmpty() ? nullptr : info.GetName();
        if (candidate && std::wcscmp(candidate, name) == 0)
            return static_cast<std::int32_t>(index);
    }
    return -1;
}

} // namespace

ModeManager* EventHandler::Controller() const
{
    return GetController();
}

// For other job types the answer is false and neither kind nor owner is written, so the caller
// must not read them then.
bool EventHandler::SimpleProgressFor(std::uint32_t jobType, int& kind, HWND& owner)
{
    if (jobType != srnd::kPhaseOpen && jobType != srnd::kPhaseRestore)
        return false;
    kind = 0;
    ModeManager* controller = Controller();
    ProcessingDlg* processing = controller ? controller->GetProcessingDialog() : nullptr;
    // A hidden task dialog would make a poor owner, so the application's main window takes its
    // place; with neither of them owner is null and the answer is still true.
    if (processing && processing->GetSafeHwnd() && ::IsWindowVisible(processing->GetSafeHwnd())) {
        owner = processing->GetSafeHwnd();
    } else {
        CWnd* main = AfxGetMainWnd();
        owner = main ? main->GetSafeHwnd() : nullptr;
    }
    return true;
}

// A command without a work space counts as announcing its entries; just the open-and-scan job
// keeps quiet.
bool EventHandler::AnnouncesEntry(ArcCmdBase* command)
{
    srnd::WorkSpace* space = command ? command->GetWorkSpace() : nullptr;
    return !space || space->GetJobKind() != kOpenAndScanJob;
}

void EventHandler::CompleteEntryLine(ArcCmdBase* command, void* line)
{
    auto* entry = static_cast<ActivityLog*>(line);
    ModeManager* controller = Controller();
    // With a single archive the path would tell nothing new, so the line gets it from a batch of
    // two on.
    if (controller && controller->batchSize > 1) {
        if (ArchiveManager* archives = TheArchives())
            entry->SetArchivePath(archives->GetCurrentArchivePath().c_str());
    }
    if (command && !command->GetWriteFlag())
        entry->listable = 0;
}

bool EventHandler::RemovesPartialFileFor(std::int32_t oldestKind) const
{
    switch (oldestKind) {
    case kShellExtractMekto:
    case kShellExtractMektoMany:
    case kShellExtract:
    case kShellExtractMany:
    case kShellExtractSmart:
    case kShellExtractProtection:
    case kShellExtractEach:
        return true;
    default:
        return false;
    }
}

ResultWord EventHandler::OnJobResult(ArcCmdBase* command, srnd::PhaseEndRecord* record)
{
    // The pause is honoured even when there is no record; without one nothing is counted or logged
    // and the answer is still Success.
    WaitForPauseGate(command);
    if (!record)
        return Result::Success;
    CountJobIntoBatch(*record);
    LogJobFailure(*record, true, command);
    OfferRepair(command, *record);
    EndJobMessages(command, *record);
    return Result::Success;
}

void EventHandler::OfferRepair(ArcCmdBase* command, const srnd::PhaseEndRecord& record)
{
    if (record.phase == srnd::kPhaseRepairEmpty)
        return;
    if (record.result != kChecksumError && record.result != kHeaderCorrupted && record.result != kDataCorrupted)
        return;
    srnd::WorkSpace* space = command ? command->GetWorkSpace() : nullptr;
    if (!space)
        return;
    const Common::Helper::FormatInfo format = space->GetFormatInfo();
    // The capabilities are a bit mask: 0x210 holds the 0x200 bit and passes, 0x110 does not and
    // ends the offer here.
    if (format.IsEmpty() || !(format.GetCapabilities() & kCanRestore))
        return;
    if (space->GetPrimaryArchive().IsSplit() != 0)
        return;
    const std::int32_t index = FormatIndexByName(format.GetName());
    // Index 0 is a valid format, so only negative values are turned away.
    if (index < 0)
        return;
    ArchiveManager* archives = TheArchives();
    const std::wstring path = archives ? archives->GetCurrentArchivePath() : std::wstring();
    // The pointer leads into a local string that dies when this method returns, so a receiver that
    // wants the path for longer must copy it.
    Send(WorkerMessage::AddRepairCandidate, reinterpret_cast<WPARAM>(path.c_str()), static_cast<LPARAM>(index));
}

ResultWord EventHandler::OnError(ArcCmdBase*, srnd::ErrorRecord* record)
{
    if (!record)
        return Result::Success;
    // This test comes before the log step, so a file in use stops the job without changing the
    // last log line here.
    if (record->result == Result::SharingViolation)
        return Result::Cancelled;
    // Only entry errors with an even result code reach the log: 0x2000300 passes, while 1025 has
    // its lowest bit set and is skipped.
    if (record->level == srnd::kErrorEntry && (record->result & 1u) == 0) {
        Mediator* mediator = TheMediator();
        if (LogManager* log = mediator ? mediator->GetLogManager() : nullptr) {
            log->GetCollection().SetLastResult(record->result);
            log->NotifyListeners();
        }
    }
    return Result::Success;
}

ResultWord EventHandler::OnEngineNotice(ArcCmdBase* command, const wchar_t* path, std::uint32_t* proceed)
{
    // Some formats give a notice for every entry they test or extract. Where
    // the window would show no warning, the round trip through it would only
    // pause and resume the task while the job waits, once per entry.
    if (!ModeManager::IsWatchedEntryWarningDue())
        return Result::Success;
    // The request lives on this stack frame and its answer field is the caller's own pointer, so
    // the window must be done with both when the wait ends.
    WarningRequest request;
    request.entryName = path ? path : L"";
    request.answer = proceed;
    if (!PostAndWait(command, WorkerMessage::Warning, &request) && proceed) {
        // Stopped before anyone chose to go on.
        *proceed = 0;
    }
    return Result::Success;
}

} // namespace Context
