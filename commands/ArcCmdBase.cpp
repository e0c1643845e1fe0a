/*
 * Carries one archive command through its life around a work space. Start picks or creates the
 * work space, routes its engine events to this object and calls Prepare; Run calls Execute and
 * stores the result; Finish adopts or drops the work space and puts the former event sink back. In
 * between, EngineEventTrampoline leads the engine's events to OnEngineEvent, which passes them to
 * the handler or answers password requests here. result_ links the steps, and WaitAndFinish makes
 * sure the worker is idle before Finish runs.
 */
#include "commands/ArcCmdBase.h"

#include "commands/ArchiveEventHandlerIntf.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "commands/CommandEnvironment.h"
#include "commands/EntryCodePages.h"
#include "engine/WorkSpace.h"
#include "platform/MessageWait.h"

#include <windows.h>

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

ArchiveManager* ApplicationArchiveManager()
{
    CommandEnvironment* environment = CommandEnvironment::Get();
    return environment ? environment->GetArchiveManager() : nullptr;
}

EntryCodePages* CurrentEntryCodePages()
{
    CommandEnvironment* environment = CommandEnvironment::Get();
    return environment ? environment->GetEntryCodePages() : nullptr;
}

// Code-page values a caller passes besides real code pages.
constexpr std::int32_t kCodePageSystemChoice = -4;
constexpr std::int32_t kCodePageOemChoice = -3;
constexpr std::int32_t kCodePageAutomaticChoice = -1;
constexpr std::int32_t kCodePageUtf8 = 65001;
// Marks the system code page as a guess the engine may revise.
constexpr std::uint32_t kAutomaticBit = 0x80000000u;

} // namespace

// Counts the commands between a successful entry into Start and their ReleaseWorkSpace, over all
// instances.
std::atomic<int> ArcCmdBase::startedCommands_{0};

// The manager is looked up once, here. It may be null, and Start then ends with NotInitialised.
ArcCmdBase::ArcCmdBase() : manager_(ApplicationArchiveManager()) {}

ArcCmdBase::~ArcCmdBase()
{
    // The derived part is already gone here, so virtual calls reach only this class's versions. A
    // derived command that relies on its overrides has to call WaitAndFinish earlier.
    WaitAndFinish();
}

void ArcCmdBase::WaitAndFinish()
{
    // The stop this sets also ends a question the job waits on: posted
    // questions are not served by the wait below, and their answer would
    // never come.
    Cancel();
    if (ArchiveWorker* worker = worker_) {
        // This wait serves no input, so no one could resume a job of this
        // command that is paused: it goes on.
        if (worker->GetJob() == this)
            worker->GetPauseGate().Set(true);
        worker->WaitUntilIdle(Base::MessageService::SentOnly);
        // A stop served meanwhile may have deleted the worker; it forgot this
        // command then.
        if (worker_) {
            // Uses the member again, not the local copy, because the wait may have cleared it.
            worker_->ForgetCommand(this);
            worker_ = nullptr;
        }
    }
    // Does nothing unless the command is started, so a second WaitAndFinish is harmless.
    Finish();
}

void ArcCmdBase::GetWorkSpaceNeeds(int& own, int& copyCurrent)
{
    // By default a command works directly on the open work space and needs no copy.
    own = 0;
    copyCurrent = 0;
}

void ArcCmdBase::OnCleanup() {}

ResultWord ArcCmdBase::Prepare(ArchiveManager*, TempHandler*, srnd::WorkSpace*)
{
    return Result::NotHandled;
}

ResultWord ArcCmdBase::Execute(ArchiveManager*, TempHandler*, srnd::WorkSpace*)
{
    return Result::NotHandled;
}

void ArcCmdBase::OnFinished(ResultWord) {}

ResultWord ArcCmdBase::Run()
{
    // A command cancelled before the worker reached it did not run: success
    // here would let Finish take its never-filled work space as the archive.
    ResultWord result = IsCancelled() ? Result::Cancelled : Execute(manager_, &tempHandler_, workSpace_);
    // A failure to place the output turns a success into that failure, while a failure of Execute
    // itself stays as it is.
    if (Base::IsSuccess(result) && !Base::IsSuccess(placingFailure_))
        result = placingFailure_;
    // Finish reads this to decide between adopting and dropping the work space.
    result_.store(result);
    return result;
}

ResultWord ArcCmdBase::OnEngineEvent(srnd::EventIntfOrigin*, std::uint32_t type, void* record)
{
    // The type alone tells which struct the untyped record points to, so each cast must match its
    // event.
    switch (type) {
    case srnd::kEventPhaseBegin:
        return OnJobState(static_cast<srnd::PhaseBeginRecord*>(record));
    case srnd::kEventPhaseEnd:
        return OnJobResult(static_cast<srnd::PhaseEndRecord*>(record));
    case srnd::kEventItemBegin:
        return OnItemBegin(static_cast<srnd::ItemBeginRecord*>(record));
    case srnd::kEventItemEnd:
        return OnItemEnd(static_cast<srnd::ItemEndRecord*>(record));
    case srnd::kEventTextRequest:
        return AnswerPasswordRequest(static_cast<srnd::TextRequestRecord*>(record));
    case srnd::kEventError:
        return OnError(static_cast<srnd::ErrorRecord*>(record));
    case srnd::kEventProgress:
        return OnProgress(static_cast<srnd::ProgressRecord*>(record));
    case srnd::kEventVolumeNaming:
        return OnVolumeNaming(static_cast<srnd::VolumeNamingRecord*>(record));
    case srnd::kEventVolumeChanged:
        return OnVolumeChanged(static_cast<srnd::VolumeChangedRecord*>(record));
    case srnd::kEventNotice: {
        auto* notice = static_cast<srnd::NoticeRecord*>(record);
        // The handler answers through the notice's proceed pointer; its return value is dropped
        // and the engine gets Success either way.
        if (notice)
            OnEngineNotice(notice->path, notice->proceed);
        return Result::Success;
    }
    default:
        return Result::NotHandled;
    }
}

ResultWord ArcCmdBase::AnswerPasswordRequest(srnd::TextRequestRecord* record)
{
    if (!record)
        return Result::BadArgument;
    // There are two kinds of request: the password to read existing entries, handled here, and the
    // one to write new entries, handled below.
    if (record->kind == srnd::kTextEntryPassword) {
        // The handler reads the current password while it writes the new one
        // into the same string: it gets a copy to read.
        const std::wstring current = currentPassword_;
        const ResultWord answer = RequestPassword(current.c_str(), currentPassword_, record->attempt);
        // Skip is passed on as it is, without a text, so that the engine sees it rather than a
        // password.
        if (!Base::IsSuccess(answer) || answer == Result::Skip)
            return answer;
        // The record only borrows the pointer: it stays valid until currentPassword_ changes or
        // the command is destroyed.
        record->text = currentPassword_.c_str();
        return Result::Success;
    }
    // New entries take the password that opened the existing ones, and no one is asked.
    if (writeWithCurrentPassword_) {
        record->text = currentPassword_.c_str();
        return Result::Success;
    }
    const ResultWord answer = GetWritePassword(&record->text);
    if (!Base::IsSuccess(answer))
        return answer;
    // Skip means the command has no write password of its own, as in the base GetWritePassword, so
    // the default one is used.
    if (answer == Result::Skip)
        record->text = defaultWritePassword_.c_str();
    return Result::Success;
}

ResultWord ArcCmdBase::OnJobState(srnd::PhaseBeginRecord* record)
{
    // Without a handler the event counts as not handled; the other forwarding methods below keep
    // to the same rule.
    return handler_ ? handler_->OnJobState(this, record) : Result::NotHandled;
}

ResultWord ArcCmdBase::OnJobResult(srnd::PhaseEndRecord* record)
{
    // Returning here also means that ApplyAll is not reached: without a handler this method places
    // no output.
    if (!handler_)
        return Result::NotHandled;
    // Called before the placing below, so the handler still sees the engine's own result here.
    handler_->OnJobResultBegin(this, record);
    // Opening (or choosing the format) writes nothing the items stand for.
    if (record && record->phase != srnd::kPhaseOpen) {
        tempHandler_.ApplyAll(record->result);
        // The output is not where the user asked for it: the handler reports
        // that failure, and Finish does not take the work space as the
        // archive on disk.
        const ResultWord placing = tempHandler_.GetPlacingFailure();
        // Only a success is replaced: if the engine itself failed, its result is the one reported.
        if (!Base::IsSuccess(placing) && Base::IsSuccess(record->result)) {
            record->result = placing;
            // The first placing failure is kept when several phases end with one; Run turns it
            // into the command's result.
            if (Base::IsSuccess(placingFailure_))
                placingFailure_ = placing;
        }
        if (keptOutput_.empty())
            keptOutput_ = tempHandler_.GetKeptOutput();
    }
    return handler_->OnJobResult(this, record);
}

ResultWord ArcCmdBase::OnItemBegin(srnd::ItemBeginRecord* record)
{
    return handler_ ? handler_->OnItemBegin(this, record) : Result::NotHandled;
}

ResultWord ArcCmdBase::OnItemEnd(srnd::ItemEndRecord* record)
{
    return handler_ ? handler_->OnItemEnd(this, record) : Result::NotHandled;
}

ResultWord ArcCmdBase::OnVolumeNaming(srnd::VolumeNamingRecord* record)
{
    return handler_ ? handler_->OnVolumeNaming(this, record) : Result::NotHandled;
}

ResultWord ArcCmdBase::OnError(srnd::ErrorRecord* record)
{
    return handler_ ? handler_->OnError(this, record) : Result::NotHandled;
}

ResultWord ArcCmdBase::RequestPassword(const wchar_t* current, std::wstring& password, std::uint32_t attempt)
{
    return handler_ ? handler_->OnPasswordRequest(this, current, password, attempt) : Result::NotHandled;
}

ResultWord ArcCmdBase::OnEngineNotice(const wchar_t* path, std::uint32_t* proceed)
{
    return handler_ ? handler_->OnEngineNotice(this, path, proceed) : Result::NotHandled;
}

ResultWord ArcCmdBase::OnProgress(srnd::ProgressRecord* record)
{
    return handler_ ? handler_->OnProgress(this, record) : Result::NotHandled;
}

ResultWord ArcCmdBase::ConfirmOverwrite(std::uint32_t entry, const wchar_t* existingPath)
{
    return handler_ ? handler_->ConfirmOverwrite(this, entry, existingPath) : Result::NotHandled;
}

ResultWord ArcCmdBase::AskOverwriteFile(void* record)
{
    return handler_ ? handler_->AskOverwriteFile(this, record) : Result::NotHandled;
}

ResultWord ArcCmdBase::OnVolumeChanged(srnd::VolumeChangedRecord* record)
{
    return handler_ ? handler_->OnVolumeChanged(this, record) : Result::NotHandled;
}

ResultWord ArcCmdBase::AskShortenedName(void* record)
{
    return handler_ ? handler_->AskShortenedName(this, record) : Result::NotHandled;
}

ResultWord ArcCmdBase::OnVersionRequired(void* record)
{
    return handler_ ? handler_->OnVersionRequired(this, record) : Result::NotHandled;
}

ResultWord ArcCmdBase::GetWritePassword(const wchar_t**)
{
    return Result::Skip;
}

ResultWord ArcCmdBase::Start()
{
    result_.store(Result::Success);
    int own = 0;
    int copyCurrent = 0;
    // Asked anew at each start, together with the resets below, so nothing of an earlier run
    // carries over.
    GetWorkSpaceNeeds(own, copyCurrent);
    ownWorkSpace_ = own;
    copyCurrent_ = copyCurrent;
    tempHandler_.Clear();
    placingFailure_ = Result::Success;
    keptOutput_.clear();

    srnd::Dezodora* engine = manager_ ? manager_->GetEngine() : nullptr;
    // started_ is not set yet, so a Finish after this return, or after the one for a missing work
    // space, has nothing to undo on a fresh command.
    if (!engine) {
        result_.store(Result::NotInitialised);
        return Result::NotInitialised;
    }
    // A pending work space goes before the current one, so the command builds on what is about to
    // become the open archive.
    srnd::WorkSpace* open = manager_->GetPendingWorkSpace();
    if (!open)
        open = manager_->GetCurrentWorkSpace();
    srnd::WorkSpace* space = open;
    if (own) {
        // Belongs to this command until Finish: a success hands it to the manager through
        // AdoptWorkSpace, otherwise ReleaseWorkSpace deletes it.
        space = new srnd::WorkSpace(engine);
        if (copyCurrent && open)
            space->CopyFrom(*open);
        manager_->SetPendingWorkSpace(space);
    }
    // Reached when the command wants no work space of its own and none is open.
    if (!space) {
        result_.store(Result::NotInitialised);
        return Result::NotInitialised;
    }
    workSpace_ = space;
    // Counts a command once even if Start runs again before Finish, to match the single decrement
    // in ReleaseWorkSpace.
    if (!started_)
        ++startedCommands_;
    started_ = 1;

    // Saved before being replaced, since the work space may be the open one with a sink of its
    // own; Finish restores both.
    savedCallback_ = space->GetEventCallback();
    savedContext_ = space->GetEventUser();
    space->SetEventSink(&ArcCmdBase::EngineEventTrampoline, this);

    // The sink is already in place, so events raised during Prepare reach this command. If Prepare
    // fails the command still counts as started, and Finish has to clean up.
    const ResultWord prepared = Prepare(manager_, &tempHandler_, space);
    result_.store(prepared);
    return prepared;
}

void ArcCmdBase::Finish()
{
    if (!started_)
        return;
    OnCleanup();
    // Read after OnCleanup, so a result stored during the cleanup still counts.
    const ResultWord result = result_.load();
    const bool succeeded = Base::IsSuccess(result);
    if (manager_) {
        if (succeeded && !discard_) {
            // A command on the open work space has nothing to hand over.
            if (ownWorkSpace_)
                manager_->AdoptWorkSpace(workSpace_);
        } else {
            // The manager must let go of the pending work space before ReleaseWorkSpace deletes
            // it.
            manager_->SetPendingWorkSpace(nullptr);
        }
    }
    OnFinished(result);
    // Comes after OnFinished, so events raised there still arrive here, and before the release,
    // which may delete the work space.
    if (workSpace_)
        workSpace_->SetEventSink(savedCallback_, savedContext_);
    ReleaseWorkSpace(succeeded);
}

void ArcCmdBase::ReleaseWorkSpace(bool succeeded)
{
    if (started_)
        --startedCommands_;
    started_ = 0;
    // After a success workSpace_ stays set, so SetCodePage and SetOpenMode still reach it. After a
    // failure or a discard it becomes null and they leave it alone.
    if (succeeded && !discard_)
        return;
    if (ownWorkSpace_)
        delete workSpace_;
    workSpace_ = nullptr;
}

void ArcCmdBase::SetCodePage(std::int32_t codePage)
{
    // Any real code page other than UTF-8, such as 1252, keeps this flag.
    std::uint32_t flag = EntryCodePages::kCodePageOther;
    switch (codePage) {
    case kCodePageUtf8:
        flag = EntryCodePages::kCodePageUtf8;
        break;
    case kCodePageSystemChoice:
        flag = EntryCodePages::kCodePageSystem;
        break;
    case kCodePageOemChoice:
        flag = EntryCodePages::kCodePageOem;
        break;
    case kCodePageAutomaticChoice:
        flag = EntryCodePages::kCodePageAutomatic;
        break;
    default:
        break;
    }
    EntryCodePages* mode = CurrentEntryCodePages();
    if (mode)
        mode->SetEntryCodePageFlag(flag);
    std::uint32_t effective = static_cast<std::uint32_t>(codePage);
    // The shared setting translates the choice when there is one. Otherwise the system choices are
    // resolved here: with an ANSI code page of 1252 (0x4E4), the automatic choice gives
    // 0x800004E4.
    if (mode) {
        effective = mode->GetEffectiveCodePage(codePage);
    } else if (codePage == kCodePageSystemChoice) {
        effective = ::GetACP();
    } else if (codePage == kCodePageAutomaticChoice) {
        effective = ::GetACP() | kAutomaticBit;
    }
    // Without a work space only the shared setting has changed.
    if (!workSpace_)
        return;
    // The archive remembers the choice as a flag, while the work space gets the resolved code
    // page.
    workSpace_->GetPrimaryArchive().SetCodePageChoice(static_cast<std::int32_t>(flag));
    workSpace_->SetCodePage(effective);
}

void ArcCmdBase::SetOpenMode(std::uint32_t value)
{
    if (workSpace_)
        workSpace_->GetPrimaryArchive().SetOpenMode(value);
}

ResultWord __cdecl ArcCmdBase::EngineEventTrampoline(srnd::EventIntfOrigin* source, void* context, std::uint32_t type,
                                                     void* record)
{
    if (!context)
        return Result::NotInitialised;
    // The context is the pointer Start passed to SetEventSink, so the command must outlive its
    // time as the sink.
    return static_cast<ArcCmdBase*>(context)->OnEngineEvent(source, type, record);
}
