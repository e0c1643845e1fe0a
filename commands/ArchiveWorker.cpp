#include "commands/ArchiveWorker.h"

#include "app/Druss.h"
#include "app/Mediator.h"
#include "commands/ArcCmdBase.h"
#include "platform/MessageWait.h"

#include <process.h>

#include <string>

std::atomic<int> ArchiveWorker::liveWorkers_{0};

namespace {

Druss* CrashReporter()
{
    Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetCrashReporter() : nullptr;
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
        unsigned id = 0;
        const uintptr_t handle = ::_beginthreadex(nullptr, 0, &ArchiveWorker::ThreadProcedure, this, 0, &id);
        if (handle != 0) {
            thread_.reset(reinterpret_cast<HANDLE>(handle));
            threadId_ = id;
        }
    }
    return 1;
}

void ArchiveWorker::StopThread()
{
    if (!thread_)
        return;
    stop_.store(1);
    if (handOver_)
        handOver_->Set(1);
    // The thread may be in a job whose prompt is sent to a window of this
    // thread: serve those while waiting.
    Base::WaitServingMessages(thread_.get(), Base::MessageService::SentOnly);
    thread_.reset();
    threadId_ = 0;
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
    // A paused job ends only once the user resumes it.
    pauseGate_.Wait(INFINITE);
    job_.store(nullptr);
}

int ArchiveWorker::WaitWhileBusy()
{
    if (!handOver_)
        return Base::WaitSignalled;
    const int woken = Base::WaitServingMessages(handOver_->GetIdleHandle(), Base::MessageService::All);
    return woken == 0 ? Base::WaitSignalled : Base::WaitFailed;
}

unsigned __stdcall ArchiveWorker::ThreadProcedure(void* argument)
{
    Druss* reporter = CrashReporter();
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
    running_.store(1);
    for (;;) {
        handOver_->Wait(1, INFINITE);
        bool stopping = false;
        if (handOver_->IsSet()) {
            while (job_.load()) {
                if (stop_.load()) {
                    stopping = true;
                    break;
                }
                RunJob();
                if (!handOver_->IsSet())
                    break;
            }
        }
        if (stopping || stop_.load())
            break;
        handOver_->Set(0);
    }
    // A job the thread never reached was cancelled with the stop: it must not
    // look like a job that ran and succeeded.
    if (ArcCmdBase* unreached = job_.exchange(nullptr))
        unreached->MarkNotRun();
    handOver_->Set(0);
    running_.store(0);
}
