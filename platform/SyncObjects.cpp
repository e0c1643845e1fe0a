#include "platform/SyncObjects.h"

namespace Base {
namespace {

int WaitOn(HANDLE handle, std::uint32_t milliseconds) noexcept
{
    // A handle that was never created fails the wait (WAIT_FAILED).
    switch (::WaitForSingleObject(handle, milliseconds)) {
    case WAIT_OBJECT_0:
        return WaitSignalled;
    case WAIT_TIMEOUT:
        return WaitTimedOut;
    default:
        return WaitFailed;
    }
}

HANDLE NewManualResetEvent(bool signalled) noexcept
{
    return ::CreateEventW(nullptr, TRUE, signalled ? TRUE : FALSE, nullptr);
}

} // namespace

WinCriticalSectionImpl::WinCriticalSectionImpl()
{
    ::InitializeCriticalSection(&section_);
}

WinCriticalSectionImpl::~WinCriticalSectionImpl()
{
    ::DeleteCriticalSection(&section_);
}

void WinCriticalSectionImpl::Lock()
{
    ::EnterCriticalSection(&section_);
}

void WinCriticalSectionImpl::Unlock()
{
    ::LeaveCriticalSection(&section_);
}

bool WinCriticalSectionImpl::TryLock()
{
    return ::TryEnterCriticalSection(&section_) != FALSE;
}

WinMutexImpl::WinMutexImpl(const wchar_t* name) : mutex_(::CreateMutexW(nullptr, FALSE, name)) {}

void WinMutexImpl::Lock()
{
    WaitOn(mutex_.get(), INFINITE);
}

void WinMutexImpl::Unlock()
{
    ::ReleaseMutex(mutex_.get());
}

bool WinMutexImpl::TryLock()
{
    // A mutex whose owner ended without releasing it is handed to the caller
    // (WAIT_ABANDONED): it is taken and must be unlocked like any other.
    const DWORD outcome = ::WaitForSingleObject(mutex_.get(), 0);
    return outcome == WAIT_OBJECT_0 || outcome == WAIT_ABANDONED;
}

WinSemaphoreImpl::WinSemaphoreImpl(long initialCount, long maximumCount, const wchar_t* name)
    : semaphore_(::CreateSemaphoreW(nullptr, initialCount, maximumCount, name))
{
}

void WinSemaphoreImpl::Lock()
{
    WaitOn(semaphore_.get(), INFINITE);
}

void WinSemaphoreImpl::Unlock()
{
    ::ReleaseSemaphore(semaphore_.get(), 1, nullptr);
}

bool WinSemaphoreImpl::TryLock()
{
    if (WaitOn(semaphore_.get(), 0) != WaitSignalled)
        return false;
    ::ReleaseSemaphore(semaphore_.get(), 1, nullptr);
    return true;
}

WinEventImpl::WinEventImpl() : event_(NewManualResetEvent(false)) {}

bool WinEventImpl::Set(bool on)
{
    // Reset: the mark goes before the event, set: after it, so that a reader
    // who trusts the mark never passes an event that is not signalled yet,
    // and one who finds it clear falls back on a real wait.
    if (!on)
        lastSet_.store(false, std::memory_order_release);
    const BOOL done = on ? ::SetEvent(event_.get()) : ::ResetEvent(event_.get());
    if (on && done)
        lastSet_.store(true, std::memory_order_release);
    return done != FALSE;
}

bool WinEventImpl::IsSet()
{
    return WaitOn(event_.get(), 0) == WaitSignalled;
}

int WinEventImpl::Wait(std::uint32_t milliseconds)
{
    return WaitOn(event_.get(), milliseconds);
}

WinDuplexEventImpl::WinDuplexEventImpl(const wchar_t* name)
    : posted_(NewManualResetEvent(false)), idle_(NewManualResetEvent(true)), name_(name ? name : L"")
{
    counterName_ = L"Anti_" + name_;
    constexpr std::size_t kMaxNameLength = 259;
    if (counterName_.size() > kMaxNameLength)
        counterName_.resize(kMaxNameLength);
}

bool WinDuplexEventImpl::Set(int side)
{
    // Reset before set: the two events may both be clear for a moment, but
    // one call never leaves both signalled.
    if (side != 0) {
        ::ResetEvent(idle_.get());
        return ::SetEvent(posted_.get()) != FALSE;
    }
    ::ResetEvent(posted_.get());
    return ::SetEvent(idle_.get()) != FALSE;
}

bool WinDuplexEventImpl::IsSet()
{
    return WaitOn(posted_.get(), 0) == WaitSignalled;
}

int WinDuplexEventImpl::Wait(int side, std::uint32_t milliseconds)
{
    return WaitOn(side != 0 ? posted_.get() : idle_.get(), milliseconds);
}

} // namespace Base
