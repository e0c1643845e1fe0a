#include "commands/LogManager.h"

#include "platform/MessageWait.h"

#include <algorithm>

namespace {

// How long one wait for the listener lock lasts before the lock is tried
// again; it bounds nothing but a missed wake-up.
constexpr DWORD kLockRetryMs = 50;

} // namespace

LogManager::LogManager() : listenersFree_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

void LogManager::LockListeners()
{
    if (listenerLock_.try_lock())
        return;
    ++waiting_;
    while (!listenerLock_.try_lock()) {
        if (listenersFree_)
            Base::WaitServingMessages(listenersFree_.get(), Base::MessageService::SentOnly, kLockRetryMs);
        else
            ::Sleep(1);
    }
    --waiting_;
}

void LogManager::UnlockListeners()
{
    listenerLock_.unlock();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // The worker notifies twice per entry: the event is only signalled for a
    // thread that waits for the lock (a wake-up missed between its last try
    // and its wait costs it one retry period, not the lock).
    if (listenersFree_ && waiting_.load() > 0)
        ::SetEvent(listenersFree_.get());
}

void LogManager::AddListener(LogListenerIntf* listener)
{
    LockListeners();
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
    UnlockListeners();
}

void LogManager::RemoveListener(LogListenerIntf* listener)
{
    LockListeners();
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
    UnlockListeners();
}

void LogManager::NotifyListeners()
{
    LockListeners();
    // A listener may add or remove listeners (on this thread) while it is
    // called: the walk goes over a copy and skips those removed meanwhile.
    const std::vector<LogListenerIntf*> listeners = listeners_;
    for (LogListenerIntf* listener : listeners) {
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
            listener->RefreshLog();
    }
    UnlockListeners();
}

std::size_t LogManager::GetListenerCount()
{
    LockListeners();
    const std::size_t count = listeners_.size();
    UnlockListeners();
    return count;
}
