#pragma once

// Owner of the running program's activity log and of the views that show it.

#include "commands/ActivityCollection.h"
#include "platform/UniqueHandle.h"

#include <atomic>
#include <mutex>
#include <vector>

// A view of the log; told to refresh after writers changed records.
class LogListenerIntf {
public:
    virtual void RefreshLog() = 0;

protected:
    ~LogListenerIntf() = default;
};

class LogManager {
public:
    LogManager();
    virtual ~LogManager() = default;
    LogManager(const LogManager&) = delete;
    LogManager& operator=(const LogManager&) = delete;

    ActivityCollection& GetCollection() { return collection_; }

    // Listeners belong to their owners, who add and remove them on the UI
    // thread; notification runs on the thread that changed the log. Once
    // RemoveListener has returned, no notification calls the listener any
    // more, so its owner may delete it.
    void AddListener(LogListenerIntf* listener);
    void RemoveListener(LogListenerIntf* listener);
    void NotifyListeners();
    std::size_t GetListenerCount();

private:
    // Takes the listener lock. A listener that a worker calls forwards the
    // refresh to a window of the UI thread and waits for it, so a UI thread
    // that waits here for the lock serves the messages sent to it.
    void LockListeners();
    void UnlockListeners();

    // Held while the list changes and while its listeners are called.
    std::recursive_mutex listenerLock_;
    // Signalled each time the lock is let go while a thread waits for it.
    Base::UniqueHandle listenersFree_;
    std::atomic<int> waiting_ {0};
    std::vector<LogListenerIntf*> listeners_;
    ActivityCollection collection_;
};
