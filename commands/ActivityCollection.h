#pragma once

// The thread-safe store of the activity log. The worker thread begins, fills
// and ends records while the UI thread reads the lists: every change of the
// lists, the counters or a record's result, and every walk of a list, holds
// the collection's lock (ReadLock for readers).

#include "commands/ActivityLog.h"
#include "platform/SyncObjects.h"

#include <cstdint>
#include <vector>

class ActivityCollection {
public:
    ActivityCollection() = default;
    virtual ~ActivityCollection();
    ActivityCollection(const ActivityCollection&) = delete;
    ActivityCollection& operator=(const ActivityCollection&) = delete;

    // Holds the lock for a reader walking the lists or reading a record's result.
    class ReadLock {
    public:
        explicit ReadLock(const ActivityCollection& log) : lock_(log.lock_) { lock_.Lock(); }
        ~ReadLock() { lock_.Unlock(); }
        ReadLock(const ReadLock&) = delete;
        ReadLock& operator=(const ReadLock&) = delete;

    private:
        Base::WinCriticalSectionImpl& lock_;
    };

    void Clear();
    ActivityLog* BeginEntry(std::int32_t kind, std::int32_t category);
    // Files the current record: problems always, plain successes only when
    // counting. Afterwards no record is current.
    void EndEntry(bool count);
    // Changes the result of the record begun last and moves it between the
    // lists; 0 when the log is empty.
    int SetLastResult(Base::ResultWord result);
    // The record begun last, or null for an empty log; taken under the lock.
    ActivityLog* GetLastEntry() const;

    void Lock() { lock_.Lock(); }
    void Unlock() { lock_.Unlock(); }

    // Read under the lock.
    const std::vector<ActivityLog*>& GetAll() const { return all_; }
    const std::vector<ActivityLog*>& GetProblems() const { return problems_; }
    const std::vector<ActivityLog*>& GetSuccesses() const { return successes_; }
    ActivityLog* GetCurrent() const { return current_; }
    std::int32_t GetProblemCount() const { return problemCount_; }
    std::int32_t GetSuccessCount() const { return successCount_; }
    std::int32_t GetRemarkCount() const { return remarkCount_; }

private:
    static bool Contains(const std::vector<ActivityLog*>& list, const ActivityLog* record);
    static bool Remove(std::vector<ActivityLog*>& list, const ActivityLog* record);

    std::vector<ActivityLog*> all_;        // owns the records, in the order begun
    std::vector<ActivityLog*> problems_;
    std::vector<ActivityLog*> successes_;
    mutable Base::WinCriticalSectionImpl lock_;
    ActivityLog* current_ = nullptr;
    std::int32_t problemCount_ = 0;
    std::int32_t successCount_ = 0;
    std::int32_t remarkCount_ = 0;
};
