#pragma once
// The program's locks and signals: critical section, mutex, semaphore, a
// manual-reset event and a two-sided event pair for hand-overs between threads.

#include "platform/UniqueHandle.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace Base {

class SyncObjectIntf {
public:
    SyncObjectIntf() = default;
    SyncObjectIntf(const SyncObjectIntf&) = delete;
    SyncObjectIntf& operator=(const SyncObjectIntf&) = delete;

    virtual ~SyncObjectIntf() = default;
    virtual void Lock() = 0;      // waits without limit
    virtual void Unlock() = 0;
    virtual bool TryLock() = 0;   // never waits; true when taken
};

class MutexIntf : public SyncObjectIntf {};
class SemaphoreIntf : public SyncObjectIntf {};
class CriticalSectionIntf : public SyncObjectIntf {};

// Re-entrant: the owning thread may lock again (and must unlock as often).
class WinCriticalSectionImpl : public CriticalSectionIntf {
public:
    WinCriticalSectionImpl();
    ~WinCriticalSectionImpl() override;
    void Lock() override;
    void Unlock() override;
    bool TryLock() override;

private:
    CRITICAL_SECTION section_;
};

class WinMutexImpl : public MutexIntf {
public:
    // An unnamed mutex unless a name is given; not owned at creation.
    explicit WinMutexImpl(const wchar_t* name = nullptr);
    void Lock() override;
    void Unlock() override;
    bool TryLock() override;

private:
    UniqueHandle mutex_;
};

class WinSemaphoreImpl : public SemaphoreIntf {
public:
    explicit WinSemaphoreImpl(long initialCount = 1, long maximumCount = 1, const wchar_t* name = nullptr);
    void Lock() override;
    void Unlock() override;
    // Only reports whether a unit was free: a unit taken is given back at once.
    bool TryLock() override;

private:
    UniqueHandle semaphore_;
};

// Results of the waits below.
inline constexpr int WaitSignalled = 0;
inline constexpr int WaitTimedOut = 1;
inline constexpr int WaitFailed = 2;

class EventIntf {
public:
    EventIntf() = default;
    EventIntf(const EventIntf&) = delete;
    EventIntf& operator=(const EventIntf&) = delete;

    virtual ~EventIntf() = default;
    virtual bool Set(bool on) = 0;       // true sets, false resets; the system call's success
    virtual bool IsSet() = 0;
    virtual int Wait(std::uint32_t milliseconds) = 0;
};

// Manual-reset, unnamed, created non-signalled.
class WinEventImpl : public EventIntf {
public:
    WinEventImpl();
    bool Set(bool on) override;
    bool IsSet() override;
    int Wait(std::uint32_t milliseconds) override;
    HANDLE GetHandle() const noexcept { return event_.get(); }
    // The state the last Set gave the event, read without a call into the
    // system (a wait, even one that does not wait, is one under Wine). It
    // holds as long as the event changes only through Set.
    bool WasLastSet() const noexcept { return lastSet_.load(std::memory_order_acquire); }

private:
    UniqueHandle event_;
    std::atomic<bool> lastSet_ {false};
};

// A two-state hand-over. Set(1) posts work: the first event is signalled and
// the second is not; Set(0) marks the pair idle: the second is signalled and
// the first is not. A thread that waits for work waits on side 1; a thread that
// waits for the work to be taken or answered waits on side 0.
class DuplexEventIntf {
public:
    DuplexEventIntf() = default;
    DuplexEventIntf(const DuplexEventIntf&) = delete;
    DuplexEventIntf& operator=(const DuplexEventIntf&) = delete;

    virtual ~DuplexEventIntf() = default;
    virtual bool Set(int side) = 0;
    virtual bool IsSet() = 0;           // work is posted
    virtual int Wait(int side, std::uint32_t milliseconds) = 0;
};

class WinDuplexEventImpl : public DuplexEventIntf {
public:
    // The names are only kept for diagnostics; neither names a system object.
    // Owners call Set(0) right after construction.
    explicit WinDuplexEventImpl(const wchar_t* name = L"");
    bool Set(int side) override;
    bool IsSet() override;
    int Wait(int side, std::uint32_t milliseconds) override;

    const std::wstring& GetName() const noexcept { return name_; }
    const std::wstring& GetCounterName() const noexcept { return counterName_; }
    // The first event, for a wait on it together with other objects.
    HANDLE GetPostedHandle() const noexcept { return posted_.get(); }
    // The second event, for the same purpose.
    HANDLE GetIdleHandle() const noexcept { return idle_.get(); }

private:
    UniqueHandle posted_;   // first event
    UniqueHandle idle_;     // second event
    std::wstring name_;
    std::wstring counterName_;
};

// The base of the objects that hand work between threads through their own
// events. It brings no code and no virtual slot of its own, so a derived
// class's first virtual operation is its first slot.
class EventSync {
public:
    EventSync() = default;
    EventSync(const EventSync&) = delete;
    EventSync& operator=(const EventSync&) = delete;

protected:
    ~EventSync() = default;
};

} // namespace Base
