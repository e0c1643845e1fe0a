#pragma once
// The protocol every archive command follows. A mode controller builds the
// command on the UI thread, starts it (work space bound, engine events
// hooked, Prepare run), hands it to the archive manager's worker, waits while
// the worker runs Execute, and finishes it. Engine events raised on the worker
// thread reach the mode's ArchiveEventHandlerIntf through the forwarding
// operations below. The command's temporary items are acted on when the job's
// result arrives.

#include "commands/TempHandler.h"
#include "engine/EventIntfOrigin.h"
#include "platform/ResultWords.h"
#include "platform/SyncObjects.h"

#include <atomic>
#include <cstdint>
#include <string>

class ArchiveEventHandlerIntf;
class ArchiveManager;
class ArchiveWorker;

namespace srnd {
class WorkSpace;
}

class ArcCmdBase {
public:
    ArcCmdBase();
    ArcCmdBase(const ArcCmdBase&) = delete;
    ArcCmdBase& operator=(const ArcCmdBase&) = delete;

    // Virtual operations, in slot order.
    // Waits for a worker the command was given, then finishes it.
    virtual ~ArcCmdBase();
    // Whether the command needs a work space of its own, and whether that
    // one starts as a copy of the open archive. The base uses the shared one.
    virtual void GetWorkSpaceNeeds(int& own, int& copyCurrent);
    virtual void OnCleanup();
    // UI thread, at the end of Start.
    virtual Base::ResultWord Prepare(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space);
    // Worker thread.
    virtual Base::ResultWord Execute(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space);
    virtual void OnFinished(Base::ResultWord result);
    // What the worker calls: Execute, unless the command was cancelled first
    // (then 3840). The answer is also the command's result.
    virtual Base::ResultWord Run();
    virtual Base::ResultWord OnEngineEvent(srnd::EventIntfOrigin* source, std::uint32_t type, void* record);
    virtual Base::ResultWord OnJobState(srnd::PhaseBeginRecord* record);
    // The handler's two calls, with the temporary items acted on between them
    // (not for the open phase).
    virtual Base::ResultWord OnJobResult(srnd::PhaseEndRecord* record);
    virtual Base::ResultWord OnItemBegin(srnd::ItemBeginRecord* record);
    virtual Base::ResultWord OnItemEnd(srnd::ItemEndRecord* record);
    virtual Base::ResultWord OnVolumeNaming(srnd::VolumeNamingRecord* record);
    virtual Base::ResultWord OnError(srnd::ErrorRecord* record);
    virtual Base::ResultWord RequestPassword(const wchar_t* current, std::wstring& password, std::uint32_t attempt);
    virtual Base::ResultWord OnEngineNotice(const wchar_t* path, std::uint32_t* proceed);
    virtual Base::ResultWord OnProgress(srnd::ProgressRecord* record);
    virtual Base::ResultWord ConfirmOverwrite(std::uint32_t entry, const wchar_t* existingPath);
    virtual Base::ResultWord AskOverwriteFile(void* record);
    virtual Base::ResultWord OnVolumeChanged(srnd::VolumeChangedRecord* record);
    virtual Base::ResultWord AskShortenedName(void* record);
    virtual Base::ResultWord OnVersionRequired(void* record);
    // The password of new entries: 257 takes the default write password;
    // another success puts the command's own text into `password`.
    virtual Base::ResultWord GetWritePassword(const wchar_t** password);

    // UI thread: binds the work space, hooks the engine events and runs
    // Prepare; the answer is also the command's result.
    Base::ResultWord Start();
    // UI thread: hands an own work space to the manager after success, or
    // lets it go, and restores the work space's event hook. Nothing happens
    // when the command was not started or is finished already.
    void Finish();

    // The output archive (or the archive being changed).
    std::wstring GetText() const { return targetPath_; }
    // The entry-name code page of the bound work space: 65001 UTF-8, -4 the
    // system code page, -3 the OEM one, -1 automatic, else that code page.
    void SetCodePage(std::int32_t codePage);
    // 1 when an archive is opened again with a code page the user chose.
    void SetOpenMode(std::uint32_t value);

    // The work space's event callback while the command is started; the
    // context word is the command.
    static Base::ResultWord __cdecl EngineEventTrampoline(srnd::EventIntfOrigin* source, void* context,
                                                          std::uint32_t type, void* record);

    Base::ResultWord GetResult() const { return result_.load(); }
    // The temporary name under which an output that could not be placed on
    // its target was kept, being the only copy of it; else empty.
    const std::wstring& GetKeptOutput() const { return keptOutput_; }
    ArchiveWorker* GetWorker() const { return worker_; }
    void SetWorker(ArchiveWorker* worker) { worker_ = worker; }
    ArchiveManager* GetManager() const { return manager_; }
    srnd::WorkSpace* GetWorkSpace() const { return workSpace_; }
    TempHandler& GetTempHandler() { return tempHandler_; }
    ArchiveEventHandlerIntf* GetHandler() const { return handler_; }
    bool IsStarted() const { return started_ != 0; }
    // Commands of the process that are started and not finished yet.
    static int GetStartedCount() { return startedCommands_.load(); }
    bool OwnsWorkSpace() const { return ownWorkSpace_ != 0; }
    bool IsCancelled() const { return cancel_.load() != 0; }
    // Set by the destructor and when the workers stop; a command the worker
    // has not begun then never runs, and a question its job waits on is
    // given up (the stop event).
    void Cancel()
    {
        cancel_.store(1);
        stopEvent_.Set(true);
    }
    // Set once the command is cancelled; every wait of its job for an answer
    // from another thread ends on it.
    HANDLE GetStopEvent() const { return stopEvent_.GetHandle(); }
    // The worker ended without reaching the command.
    void MarkNotRun() { result_.store(Base::Result::Cancelled); }
    const std::wstring& GetClashName() const { return clashName_; }
    // The entry the engine is working on, -1 between entries; kept by the
    // mode's handler on the worker thread.
    std::int32_t GetCurrentEntryIndex() const { return currentEntry_.load(); }
    void SetCurrentEntryIndex(std::int32_t entry) { currentEntry_.store(entry); }
    // 1 unless the command writes no files (a test).
    std::uint32_t GetWriteFlag() const { return writeFlag_; }
    const std::wstring& GetCurrentPassword() const { return currentPassword_; }

protected:
    // Cancels a command the worker has not begun, waits until the worker it
    // was given is idle (answering the prompts it sends to this thread's
    // windows meanwhile), then finishes it. The destructor does this; a
    // derived command whose steps use its own members calls it in its own
    // destructor, before those members go.
    void WaitAndFinish();

    void SetHandler(ArchiveEventHandlerIntf* handler) { handler_ = handler; }
    void SetResult(Base::ResultWord result) { result_.store(result); }
    void SetDiscard(bool discard) { discard_ = discard ? 1 : 0; }
    void SetWriteFlag(std::uint32_t flag) { writeFlag_ = flag; }
    void SetWriteWithCurrentPassword(bool on) { writeWithCurrentPassword_ = on ? 1 : 0; }
    void SetTargetPath(const std::wstring& path) { targetPath_ = path; }
    void SetClashName(const std::wstring& name) { clashName_ = name; }
    void SetCurrentPassword(const std::wstring& password) { currentPassword_ = password; }
    void SetDefaultWritePassword(const std::wstring& password) { defaultWritePassword_ = password; }

private:
    Base::ResultWord AnswerPasswordRequest(srnd::TextRequestRecord* record);
    void ReleaseWorkSpace(bool succeeded);

    std::atomic<int> cancel_{0};
    Base::WinEventImpl stopEvent_;
    int discard_ = 0;
    ArchiveWorker* worker_ = nullptr;
    ArchiveManager* manager_ = nullptr;
    srnd::WorkSpace* workSpace_ = nullptr;
    TempHandler tempHandler_;
    std::atomic<Base::ResultWord> result_{0};
    ArchiveEventHandlerIntf* handler_ = nullptr;
    int writeWithCurrentPassword_ = 0;
    std::wstring targetPath_;
    std::wstring clashName_;
    int started_ = 0;
    static std::atomic<int> startedCommands_;
    int ownWorkSpace_ = 0;
    int copyCurrent_ = 0;
    srnd::EventCallback savedCallback_ = nullptr;
    void* savedContext_ = nullptr;
    std::wstring currentPassword_;
    std::wstring defaultWritePassword_;
    std::atomic<std::int32_t> currentEntry_{-1};
    std::uint32_t writeFlag_ = 1;
    // A job that wrote its output but could not place it failed.
    Base::ResultWord placingFailure_ = 1;
    std::wstring keptOutput_;
};
