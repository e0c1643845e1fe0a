#include "commands/ArchiveWorker.h"

#include "commands/ArcCmdBase.h"
#include "commands/CommandEnvironment.h"
#include "commands/ThreadCrashReports.h"
#include "platform/MessageWait.h"

#include <process.h>

#include <string>

std::atomic<int> ArchiveWorker::liveWorkers_{0};

namespace {

ThreadCrashReports* CrashReporter()
{
    CommandEnvironment* environment = CommandEnvironment::Get();
    return environment ? environment->GetThreadCrashReports() : nullptr;
}

} // namespace

ArchiveWorker::ArchiveWorker() : serial_(++liveWorkers_)
{
    pauseGate_.Set(true);
}

ArchiveWorker::~ArchiveWorker()
{
    StopThread();
    if (handedCommand_ && handedCommand_->GetWorker() == this)
        handedCommand_->SetWorker(nullptr);
    handOver_.reset();
    --liveWorkers_;
}

void ArchiveWorker::PostSyncMessage()
{
    ::PostThreadMessageW(::GetCurrentThreadId(), kSyncMessage, 0, 0);
}

int ArchiveWorker::StartThread()
{
    if (!handOver_) {
        const std::wstring name = L"SyncEvent_" + std::to_wstring(serial_);
        handOver_ = std::make_unique<Base::WinDuplexEventImpl>(name.c_str());
    }
    handOver_->Set(0);
    if (!thread_) {
        stop_.store(0);
        stopEvent_.Set(false);
        unsigned id = 0;
        const uintptr_t handle = ::_beginthreadex(nullptr, 0, &ArchiveWorker::ThreadProcedure, this, 0, &id);
        if (handle != 0) {
            thread_.reset(reinterpret_cast<HANDLE>(handle));
            threadId_ = id;
        }
    }
    return 1;
}

void ArchiveWorker::SetStopFlag()
{
    stop_.store(1);
    stopEvent_.Set(true);
    pauseGate_.Set(true);
}

bool ArchiveWorker::WaitForPauseGate()
{
    // The gate is open but while the user pauses the task, and it is asked at
    // every progress event: an open gate is read without a wait.
    if (pauseGate_.WasLastSet())
        return !stop_.load();
    const HANDLE waits[2] = {stopEvent_.GetHandle(), pauseGate_.GetHandle()};
    return ::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1 && !stop_.load();
}

void ArchiveWorker::StopThread()
{
    if (!thread_)
        return;
    SetStopFlag();
    if (handOver_)
        handOver_->Set(1);
    // The thread cannot wait for its own end.
    if (::GetCurrentThreadId() == threadId_)
        return;
    const HANDLE thread = thread_.get();
    ++stopDepth_;
    // The thread may be in a job whose prompt is sent to a window of this
    // thread: serve those while waiting. A failed wait must not pass for the
    // end of the thread, or the worker would go while its thread still runs.
    while (::WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) {
        if (Base::WaitServingMessages(thread, Base::MessageService::SentOnly) < 0)
            ::WaitForSingleObject(thread, INFINITE);
    }
    // Waking the thread marked the hand-over busy, and a thread that had
    // already ended did not mark it idle again: a wait for this worker's job
    // that began before the stop (the window's own wait for the job) would
    // never end.
    if (handOver_)
        handOver_->Set(0);
    // A stop served inside this wait saw the same end; the outermost one
    // closes the handle the others waited on.
    if (--stopDepth_ == 0) {
        thread_.reset();
        threadId_ = 0;
    }
}

void ArchiveWorker::HandOver(ArcCmdBase* command)
{
    job_.store(command);
    handedCommand_ = command;
    command->SetWorker(this);
    handOver_->Set(1);
}

void ArchiveWorker::ForgetCommand(ArcCmdBase* command)
{
    if (handedCommand_ == command)
        handedCommand_ = nullptr;
}

void ArchiveWorker::RunJob()
{
    if (ArcCmdBase* job = job_.load())
        job->Run();
    // A paused job ends only once the user resumes it, or the worker stops.
    WaitForPauseGate();
    job_.store(nullptr);
}

int ArchiveWorker::WaitUntilIdle(Base::MessageService service)
{
    if (!handOver_)
        return 0;
    // The worker is deleted only after its thread has ended, and the thread
    // marks the worker idle as it ends: a handle of its own keeps the idle
    // event for this wait even when the worker goes meanwhile.
    HANDLE idle = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), handOver_->GetIdleHandle(), ::GetCurrentProcess(), &idle, 0,
                           FALSE, DUPLICATE_SAME_ACCESS))
        return -1;
    const int woken = Base::WaitServingMessages(idle, service);
    ::CloseHandle(idle);
    return woken;
}

int ArchiveWorker::WaitWhileBusy()
{
    return WaitUntilIdle(Base::MessageService::All) == 0 ? Base::WaitSignalled : Base::WaitFailed;
}

unsigned __stdcall ArchiveWorker::ThreadProcedure(void* argument)
{
    ThreadCrashReports* reporter = CrashReporter();
    if (reporter)
        reporter->ThreadInitialize();
    if (!argument) {
        if (reporter)
            reporter->ThreadFinalize();
        return 0;
    }
    static_cast<ArchiveWorker*>(argument)->RunLoop();
    if (reporter)
        reporter->ThreadFinalize();
    return 1;
}

void ArchiveWorker::RunLoop()
{
    // The hand-over event lives until the thread has ended.
    Base::WinDuplexEventImpl* const handOver = handOver_.get();
    running_.store(1);
    for (;;) {
        handOver->Wait(1, INFINITE);
        bool stopping = false;
        if (handOver->IsSet()) {
            while (job_.load()) {
                if (stop_.load()) {
                    stopping = true;
                    break;
                }
                RunJob();
                if (!handOver->IsSet())
                    break;
            }
        }
        if (stopping || stop_.load())
            break;
        handOver->Set(0);
    }
    // A job the thread never reached was cancelled with the stop: it must not
    // look like a job that ran and succeeded.
    if (ArcCmdBase* unreached = job_.exchange(nullptr))
        unreached->MarkNotRun();
    handOver->Set(0);
    running_.store(0);
}
