#pragma once

// Owner of the running program's activity log and of the views that show it.

#include "commands/ActivityCollection.h"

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
    LogManager() = default;
    virtual ~LogManager() = default;
    LogManager(const LogManager&) = delete;
    LogManager& operator=(const LogManager&) = delete;

    ActivityCollection& GetCollection() { return collection_; }

    // Listeners belong to their owners, who add and remove them on the UI
    // thread; notification runs on the thread that changed the log.
    void AddListener(LogListenerIntf* listener);
    void RemoveListener(LogListenerIntf* listener);
    void NotifyListeners();
    std::size_t GetListenerCount() const { return listeners_.size(); }

private:
    std::vector<LogListenerIntf*> listeners_;
    ActivityCollection collection_;
};
