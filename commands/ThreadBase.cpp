/*
 * Runs one job at a time on a thread that is made suspended, and lets its owner stop and wait for
 * it even if it was never resumed. Start clears the previous run through Reset, passes the request
 * on and stores the handle; Resume then lets ThreadProcedure call Run. Ending follows a fixed
 * order: stop event, release of a suspended thread, wait, handle dropped. The lock guards the
 * handle while it is read or replaced, but is not held during the wait.
 */
#include "commands/ThreadBase.h"

#include "commands/CommandEnvironment.h"
#include "commands/ThreadCrashReports.h"
#include "platform/MessageWait.h"

#include <process.h>

namespace {

ThreadCrashReports* CrashReporter()
{
    CommandEnvironment* environment = CommandEnvironment::Get();
    return environment ? environment->GetThreadCrashReports() : nullptr;
}

} // namespace

ThreadBase::ThreadBase() = default;

ThreadBase::~ThreadBase()
{
    EndThread();
}

void ThreadBase::EndThread()
{
    if (!GetThreadHandle())
        return;
    stopEvent_.Set(true);
    ReleaseSuspendedThread();
    WaitForEnd();
}

void ThreadBase::SetRequest(const void*) {}

void ThreadBase::Stop() {}

HANDLE ThreadBase::GetThreadHandle()
{
    lock_.Lock();
    HANDLE handle = thread_.get();
    lock_.Unlock();
    return handle;
}

void ThreadBase::ReleaseSuspendedThread()
{
    HANDLE handle = GetThreadHandle();
    if (!handle)
        return;
    ::InterlockedExchange(&abandoned_, 1);
    // ResumeThread answers the count before the call: 0 for a thread that
    // runs already (nothing changes), 1 for one it has just let go.
    for (;;) {
        // A suspend count of 2 takes two calls, answering 2 and then 1; the second lets the thread
        // go.
        const DWORD previous = ::ResumeThread(handle);
        if (previous == static_cast<DWORD>(-1) || previous <= 1)
            break;
    }
}

bool ThreadBase::Resume()
{
    HANDLE handle = GetThreadHandle();
    return handle && ::ResumeThread(handle) != static_cast<DWORD>(-1);
}

void ThreadBase::Reset()
{
    std::uint32_t exitCode = 0;
    // An ended thread needs no stop request, only its handle released. The event is cleared after
    // the wait, since a job still running could otherwise miss it.
    if (GetThreadHandle() && !QueryExit(exitCode)) {
        stopEvent_.Set(true);
        ReleaseSuspendedThread();
    }
    WaitForEnd();
    cancelMark_ = 0;
    ::InterlockedExchange(&abandoned_, 0);
    stopEvent_.Set(false);
    result_ = Base::Result::Success;
}

bool ThreadBase::Start(const void* request)
{
    Reset();
    SetRequest(request);
    unsigned id = 0;
    // Suspended creation lets the handle and id be stored before Run can look at them.
    const uintptr_t handle = ::_beginthreadex(nullptr, 0, &ThreadBase::ThreadProcedure, this, CREATE_SUSPENDED, &id);
    if (handle == 0)
        return false;
    lock_.Lock();
    thread_.reset(reinterpret_cast<HANDLE>(handle));
    threadId_ = id;
    lock_.Unlock();
    return true;
}

bool ThreadBase::QueryExit(std::uint32_t& exitCode)
{
    lock_.Lock();
    DWORD code = 0;
    const bool known = thread_ && ::GetExitCodeThread(thread_.get(), &code);
    lock_.Unlock();
    exitCode = code;
    // STILL_ACTIVE is 259, so a job must not return that number, or it would count as running
    // after its end.
    return known && code != STILL_ACTIVE;
}

void ThreadBase::WaitForEnd()
{
    HANDLE handle = GetThreadHandle();
    if (!handle)
        return;
    // A job may be sending its owner a question while the owner waits here:
    // serve what is sent to this thread's windows, or both would wait for ever.
    Base::WaitServingMessages(handle, Base::MessageService::SentOnly);
    lock_.Lock();
    thread_.reset();
    threadId_ = 0;
    lock_.Unlock();
}

unsigned __stdcall ThreadBase::ThreadProcedure(void* argument)
{
    auto* self = static_cast<ThreadBase*>(argument);
    if (::InterlockedCompareExchange(&self->abandoned_, 0, 0) != 0)
        return Base::Result::Cancelled;
    if (ThreadCrashReports* reporter = CrashReporter())
        reporter->ThreadInitialize();
    const std::uint32_t code = self->Run();
    if (ThreadCrashReports* reporter = CrashReporter())
        reporter->ThreadFinalize();
    return code;
}
