#pragma once
// One worker thread of the archive manager: a command is handed to it
// through a pair of events (busy and idle), it runs the command's job, and
// the UI thread waits for it while serving its messages. The pause gate is
// the event the progress handler waits on while the user has paused the job.

#include "platform/MessageWait.h"
#include "platform/SyncObjects.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <atomic>
#include <memory>

class ArcCmdBase;

class ArchiveWorker : public Base::EventSync {
public:
    // Message the worker posts to its own thread's queue.
    static constexpr UINT kSyncMessage = 0x0C34;

    ArchiveWorker();
    ArchiveWorker(const ArchiveWorker&) = delete;
    ArchiveWorker& operator=(const ArchiveWorker&) = delete;

    // Virtual operations, in slot order.
    virtual void PostSyncMessage();
    virtual ~ArchiveWorker();
    // On the worker thread: runs the job, then waits while the job is paused.
    virtual void RunJob();

    // Creates the hand-over event (idle) and starts the thread when none
    // runs; 1.
    int StartThread();
    // On the UI thread, after the command was dispatched: serves the thread's
    // messages until the worker is idle again. A quit message met meanwhile is
    // posted again afterwards. 0 when the worker became idle, 2 when the wait
    // failed.
    int WaitWhileBusy();

    // On the UI thread: waits until the worker is idle, serving this thread's
    // messages as asked. A message served meanwhile may stop and delete this
    // worker: the wait keeps the idle event alive on its own, and nothing of
    // the worker is used once it has ended. Answers like WaitServingMessages.
    int WaitUntilIdle(Base::MessageService service);

    // Ends the thread (the job it may be running ends first) and waits for it
    // while serving messages sent to this thread's windows. A second call
    // while one waits (from a message served meanwhile) waits for the same
    // end; only the first one lets go of the thread.
    void StopThread();

    bool HasThread() const { return static_cast<bool>(thread_); }
    bool IsRunning() const { return running_.load() != 0; }
    HANDLE GetThreadHandle() const { return thread_.get(); }
    unsigned GetThreadId() const { return threadId_; }
    int GetSerial() const { return serial_; }
    // Null before StartThread.
    Base::WinDuplexEventImpl* GetHandOverEvent() const { return handOver_.get(); }
    bool IsBusy() const { return handOver_ && handOver_->IsSet(); }
    Base::WinEventImpl& GetPauseGate() { return pauseGate_; }

    ArcCmdBase* GetJob() const { return job_.load(); }
    // Asks the thread to end after its job, and lets a paused job go on: a
    // job that waits at the pause gate would otherwise never end.
    void SetStopFlag();
    bool IsStopping() const { return stop_.load() != 0; }
    // Set with the stop flag; ends the waits of a job for an answer.
    HANDLE GetStopEvent() const { return stopEvent_.GetHandle(); }
    // On the worker thread: waits while the job is paused; false when the
    // worker is stopping instead.
    bool WaitForPauseGate();
    // The archive manager's hand-over of a command (UI thread).
    void HandOver(ArcCmdBase* command);
    // The command last handed over, while it lives; it forgets this worker
    // when the worker goes first.
    void ForgetCommand(ArcCmdBase* command);

    // Workers alive in the process.
    static int GetLiveCount() { return liveWorkers_.load(); }

private:
    static unsigned __stdcall ThreadProcedure(void* argument);
    void RunLoop();

    std::atomic<int> running_{0};
    Base::UniqueHandle thread_;
    unsigned threadId_ = 0;
    std::unique_ptr<Base::WinDuplexEventImpl> handOver_;
    Base::WinEventImpl pauseGate_;
    // Set with the stop flag; ends every wait at the pause gate.
    Base::WinEventImpl stopEvent_;
    std::atomic<int> stop_{0};
    // StopThread calls in progress on the UI thread.
    int stopDepth_ = 0;
    std::atomic<ArcCmdBase*> job_{nullptr};
    int serial_ = 0;
    ArcCmdBase* handedCommand_ = nullptr;

    static std::atomic<int> liveWorkers_;
};
