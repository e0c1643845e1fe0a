#pragma once
// What the engine-event handlers of the main-window mode and of the
// shell-command mode share. Every operation runs on the worker thread; it
// writes the activity log and the controller's per-job counters directly and
// reaches any window only through the worker-to-UI messages of the mediator's
// window, blocking the worker while a question is open.

#include "commands/ArchiveEventHandlerIntf.h"

#include <windows.h>

#include <cstdint>
#include <string>

class ModeManager;

class EventHandlerBase : public ArchiveEventHandlerIntf {
public:
    EventHandlerBase() = default;

    Base::ResultWord OnJobState(ArcCmdBase* command, srnd::PhaseBeginRecord* record) override;
    Base::ResultWord OnJobResultBegin(ArcCmdBase* command, srnd::PhaseEndRecord* record) override;
    Base::ResultWord OnJobResult(ArcCmdBase* command, srnd::PhaseEndRecord* record) override;
    Base::ResultWord OnItemBegin(ArcCmdBase* command, srnd::ItemBeginRecord* record) override;
    Base::ResultWord OnItemEnd(ArcCmdBase* command, srnd::ItemEndRecord* record) override;
    // The engine names volumes itself.
    Base::ResultWord OnVolumeNaming(ArcCmdBase* command, srnd::VolumeNamingRecord* record) override;
    Base::ResultWord OnError(ArcCmdBase* command, srnd::ErrorRecord* record) override;
    // More than three wrong answers (four when the archive came with a
    // password, which is tried silently first) end the job with 0x2000100.
    Base::ResultWord OnPasswordRequest(ArcCmdBase* command, const wchar_t* current, std::wstring& password,
                                       std::uint32_t attempt) override;
    Base::ResultWord OnEngineNotice(ArcCmdBase* command, const wchar_t* path, std::uint32_t* proceed) override;
    Base::ResultWord OnProgress(ArcCmdBase* command, srnd::ProgressRecord* record) override;
    Base::ResultWord ConfirmOverwrite(ArcCmdBase* command, std::uint32_t entry, const wchar_t* existingPath) override;
    // The record is an OverwriteFileQuestion.
    Base::ResultWord AskOverwriteFile(ArcCmdBase* command, void* record) override;
    Base::ResultWord OnVolumeChanged(ArcCmdBase* command, srnd::VolumeChangedRecord* record) override;
    // The record is an OverwriteFileQuestion naming the shortened path.
    Base::ResultWord AskShortenedName(ArcCmdBase* command, void* record) override;
    // The record is a VersionPrompt.
    Base::ResultWord OnVersionRequired(ArcCmdBase* command, void* record) override;

    // The clock progress is throttled by; tests give their own (null goes back).
    using TickSource = DWORD(WINAPI*)();
    void SetTickSource(TickSource source) { tickSource_ = source ? source : &::GetTickCount; }

    bool GetApplyToAll() const { return applyToAll_ != 0; }
    std::uint64_t GetSucceededCount() const { return succeeded_; }
    std::uint64_t GetFailedCount() const { return failed_; }
    std::uint64_t GetSkippedCount() const { return skipped_; }
    bool HasExtraPasswordAttempt() const { return extraAttempt_ != 0; }

    // Records closer together than this are dropped, except an item's first
    // and last.
    static constexpr DWORD kProgressInterval = 15;

protected:
    // The mode controller the handler works for; null when none exists.
    virtual ModeManager* Controller() const = 0;

    // What the two modes do differently.
    // Who owns the simple progress window of an open (job type 1) or restore
    // scan (8); false sends nothing for that type.
    virtual bool SimpleProgressFor(std::uint32_t jobType, int& kind, HWND& owner);
    // Whether writing a restored archive (job type 9) is shown and logged as
    // the restore scan (8) it follows, without windows of its own.
    virtual bool FoldsRestoredArchiveIntoScan() const;
    // The operation word of an entry's log line.
    virtual std::int32_t EntryOperation();
    // Whether the entry's name goes to the processing window.
    virtual bool AnnouncesEntry(ArcCmdBase* command);
    // Called before the entry's log line is ended.
    virtual void CompleteEntryLine(ArcCmdBase* command, void* line) { (void)command; (void)line; }
    // Whether cancelling inside an entry removes its partly written file
    // for the command kind the controller began with.
    virtual bool RemovesPartialFileFor(std::int32_t oldestKind) const;

    // Shared steps.
    void CountJobIntoBatch(const srnd::PhaseEndRecord& record);
    // A line for a failed job; with `warnings` also for a success with a remark.
    // The line names the file the failure is about: the output kept under
    // its temporary name when it could not be placed.
    void LogJobFailure(const srnd::PhaseEndRecord& record, bool warnings = false, const ArcCmdBase* command = nullptr);
    // Gives the heading of a job that failed the job's result word.
    void MarkJobHeading(const srnd::PhaseEndRecord& record);
    void EndJobMessages(ArcCmdBase* command, const srnd::PhaseEndRecord& record);
    // Registers the file the command is writing for the current entry as a
    // temporary item to delete; nothing when no file is open for it.
    void RemovePartialFile(ArcCmdBase* command);
    Base::ResultWord PostProgress(std::uint32_t kind, std::uint64_t total, std::uint64_t done);
    static void WaitForPauseGate(ArcCmdBase* command);
    static bool HasRunningWorker(ArcCmdBase* command);
    static LRESULT Send(UINT message, WPARAM first, LPARAM second);
    static bool Post(UINT message, WPARAM first, LPARAM second);
    // Posts a worker's message behind the entry names it queued before (see
    // Mediator::QueueWorkerMessage); false when it went nowhere.
    static bool PostInOrder(UINT message, WPARAM first, LPARAM second);
    // Raises the prompt count, resets the prompt-answered event, posts the
    // question with a ticket for its record and waits for the answer, or for
    // the command or its worker to stop. False when no answer came: the
    // window then never writes into the record.
    static bool PostAndWait(ArcCmdBase* command, UINT message, const void* record);
    Base::ResultWord AskFourWay(void* record, std::int32_t kind);

    std::uint32_t applyToAll_ = 0;
    DWORD lastProgressTime_ = 0;
    std::uint64_t succeeded_ = 0;
    std::uint64_t failed_ = 0;
    // Entries the user chose not to write (the duplicate prompt's Skip): no
    // failure, but nothing was extracted either.
    std::uint64_t skipped_ = 0;
    std::uint32_t extraAttempt_ = 0;
    TickSource tickSource_ = &::GetTickCount;
};
