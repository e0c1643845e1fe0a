// The activity log: how records are filed and counted, how a late result moves
// them, and what a reader on another thread sees.

#include "commands/LogManager.h"
#include "platform/MessageWait.h"
#include "support/CommandTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {

// True for exactly one occurrence: a record listed twice answers false, just like one that is
// missing.
bool Holds(const std::vector<ActivityLog*>& list, const ActivityLog* record)
{
    return std::count(list.begin(), list.end(), record) == 1;
}

TEST(ActivityCollection, EndEntryFilesAndCounts)
{
    // Each row gives the record's fields and the count flag, then the expected lists, counters and
    // final result. A result of 3 over a remark of 0x201 is filed as a problem, while a result of
    // 1 over a remark of 3 ends as 3, stays a success and raises the remark counter.
    const struct {
        const char* what;
        Base::ResultWord result;
        Base::ResultWord remark;
        bool folder;
        bool listable;
        bool count;
        bool inProblems;
        bool inSuccesses;
        int problems, successes, remarks;
        Base::ResultWord finalResult;
    } cases[] = {
        {"fresh record", 0x201, 0x201, false, true, true, false, true, 0, 1, 0, 0x201},
        {"success with remark", 3, 0x201, false, true, true, true, false, 1, 0, 0, 3},
        {"remark restored", 1, 3, false, true, true, false, true, 0, 1, 1, 3},
        {"failure", 0x1000200, 0x201, false, true, true, true, false, 1, 0, 0, 0x1000200},
        {"folder", 1, 0x201, true, true, true, false, false, 0, 1, 0, 1},
        {"not listable", 1, 0x201, false, false, true, false, false, 0, 1, 0, 1},
        {"failure uncounted", 3840, 0x201, false, true, false, true, false, 0, 0, 0, 3840},
        {"success uncounted", 1, 3, false, true, false, false, false, 0, 0, 0, 1},
    };
    for (const auto& item : cases) {
        // A new collection for each row, so the expected counters are absolute numbers and no row
        // depends on the one before.
        ActivityCollection log;
        ActivityLog* record = log.BeginEntry(2, ActivityLog::kEntryCategory);
        EXPECT_EQ(record, log.GetCurrent());
        record->result = item.result;
        record->remark = item.remark;
        record->isFolder = item.folder;
        record->listable = item.listable;
        // The flag governs more than the counters. With false, a failure is still listed as a
        // problem but not counted, and a success is neither listed nor counted, nor does it get
        // its remark of 3 back as its result.
        log.EndEntry(item.count);
        EXPECT_EQ(nullptr, log.GetCurrent()) << item.what;
        EXPECT_EQ(item.inProblems, Holds(log.GetProblems(), record)) << item.what;
        // Counter and list can differ: a folder or an unlistable entry raises the success counter
        // to 1 but stays out of the success list.
        EXPECT_EQ(item.inSuccesses, Holds(log.GetSuccesses(), record)) << item.what;
        EXPECT_EQ(item.problems, log.GetProblemCount()) << item.what;
        EXPECT_EQ(item.successes, log.GetSuccessCount()) << item.what;
        EXPECT_EQ(item.remarks, log.GetRemarkCount()) << item.what;
        EXPECT_EQ(item.finalResult, record->result) << item.what;
        // The full list keeps the record even when neither result list took it, which is also why
        // the pointer can still be read after EndEntry.
        EXPECT_EQ(1u, log.GetAll().size()) << item.what;
    }
}

TEST(ActivityCollection, EndingTwiceOrWithoutARecordFilesNothingMore)
{
    ActivityCollection log;
    // Must be harmless: the counts at the end of the test include only the record begun after it.
    log.EndEntry(true);  // nothing begun
    ActivityLog* record = log.BeginEntry(1, 0);
    record->result = 0x1000500;
    log.EndEntry(true);
    // The first call left no current record, so this one has nothing to file; otherwise the
    // problem list and counter would reach 2.
    log.EndEntry(true);
    EXPECT_EQ(1u, log.GetProblems().size());
    EXPECT_EQ(1, log.GetProblemCount());
}

TEST(ActivityCollection, LateResultMovesTheLastRecordBetweenLists)
{
    ActivityCollection log;
    // 0 says that there was no record to change; with a record the calls below return 1.
    EXPECT_EQ(0, log.SetLastResult(1));

    ActivityLog* first = log.BeginEntry(1, 0);
    first->result = 1;
    log.EndEntry(true);
    ActivityLog* last = log.BeginEntry(1, 0);
    last->result = 1;
    log.EndEntry(true);
    ASSERT_EQ(2, log.GetSuccessCount());

    // Two successes and no problems become one and one: the record leaves one list for the other,
    // and both counters follow.
    EXPECT_EQ(1, log.SetLastResult(0x1000200));
    EXPECT_EQ(0x1000200u, last->result);
    EXPECT_TRUE(Holds(log.GetProblems(), last));
    EXPECT_FALSE(Holds(log.GetSuccesses(), last));
    EXPECT_EQ(1, log.GetSuccessCount());
    EXPECT_EQ(1, log.GetProblemCount());

    // A second failure word moves nothing and lists the record once.
    EXPECT_EQ(1, log.SetLastResult(0x1000500));
    EXPECT_EQ(1u, log.GetProblems().size());
    EXPECT_EQ(1, log.GetProblemCount());

    // The way back works too, and the counters return to two successes and no problems.
    EXPECT_EQ(1, log.SetLastResult(1));
    EXPECT_TRUE(Holds(log.GetSuccesses(), last));
    EXPECT_TRUE(log.GetProblems().empty());
    EXPECT_EQ(2, log.GetSuccessCount());
    EXPECT_EQ(0, log.GetProblemCount());

    // A success with a remark becomes the record's remark too, and moves nothing.
    EXPECT_EQ(1, log.SetLastResult(3));
    // Unlike EndEntry, which files a result of 3 over a remark of 0x201 as a problem, a late 3
    // leaves the record among the successes.
    EXPECT_EQ(3u, last->remark);
    EXPECT_EQ(2, log.GetSuccessCount());
    EXPECT_TRUE(Holds(log.GetSuccesses(), first));
}

TEST(ActivityCollection, ClearEmptiesListsAndCounters)
{
    ActivityCollection log;
    // Clearing a collection that never held a record must work as well.
    log.Clear();
    EXPECT_EQ(0, log.GetProblemCount() + log.GetSuccessCount() + log.GetRemarkCount());

    for (Base::ResultWord result : {1u, 0u, 3u}) {
        log.BeginEntry(1, 0)->result = result;
        log.EndEntry(true);
    }
    // This record is left open on purpose: Clear has to drop the current record along with the
    // ended ones.
    log.BeginEntry(1, 0);
    log.Clear();
    EXPECT_TRUE(log.GetAll().empty());
    EXPECT_TRUE(log.GetProblems().empty());
    EXPECT_TRUE(log.GetSuccesses().empty());
    EXPECT_EQ(nullptr, log.GetCurrent());
    EXPECT_EQ(0, log.GetProblemCount() + log.GetSuccessCount() + log.GetRemarkCount());
}

// The worker writes while the UI thread walks the lists under the lock: every
// walk sees each ended record in exactly one list, and counters that match.
TEST(ActivityCollection, ReaderOnAnotherThreadSeesConsistentLists)
{
    ActivityCollection log;
    std::atomic<bool> done{false};
    // The reader only counts mismatches; the test checks the sum once the thread has been joined.
    std::atomic<int> inconsistent{0};
    std::atomic<int> walks{0};

    std::thread reader([&] {
        while (!done.load()) {
            // Held for the whole walk, so that lists, counters and results belong to one moment.
            // Without it the writer could move a record between reading a list's size and its
            // counter.
            ActivityCollection::ReadLock guard(log);
            const auto& problems = log.GetProblems();
            const auto& successes = log.GetSuccesses();
            if (static_cast<int>(problems.size()) != log.GetProblemCount() ||
                static_cast<int>(successes.size()) != log.GetSuccessCount())
                ++inconsistent;
            for (const ActivityLog* record : problems)
                if (Holds(successes, record) || !ActivityLog::IsProblem(record->result))
                    ++inconsistent;
            for (const ActivityLog* record : successes)
                if (!Base::IsSuccess(record->result))
                    ++inconsistent;
            // Not a test for equality, because a record that has begun but not ended is in the
            // full list and in neither of the others.
            if (problems.size() + successes.size() > log.GetAll().size())
                ++inconsistent;
            ++walks;
        }
    });

    for (int i = 0; i < 3000; ++i) {
        ActivityLog* record = log.BeginEntry(1, 0);
        {
            // The result is written directly through the pointer, so the test takes the lock
            // itself and releases it before EndEntry.
            ActivityCollection::ReadLock guard(log);
            record->result = (i % 3 == 0) ? 0x1000200u : 1u;
        }
        log.EndEntry(true);
        // Moves records in both directions: record 0 was filed as a failure and becomes a success,
        // record 5 was a success and becomes a failure. Record 15 was a failure already and stays
        // one.
        if (i % 5 == 0)
            log.SetLastResult((i % 2) ? 0x1000A00u : 1u);
    }
    // Let the reader finish at least one walk over the full log.
    const int seen = walks.load();
    // Two more walks, because the one under way when the number was read may have started before
    // the last write; the second surely starts after it.
    while (walks.load() < seen + 2)
        std::this_thread::yield();
    done = true;
    reader.join();

    EXPECT_EQ(0, inconsistent.load());
    // Late results move records without adding any, so the two counters still sum to the number of
    // records begun.
    EXPECT_EQ(3000, log.GetProblemCount() + log.GetSuccessCount());
}

TEST(ActivityLog, DisplayComesFromTextOrEntry)
{
    ActivityLog record(1, ActivityLog::kMessageCategory);
    record.SetName(L"");
    // An empty name counts as no text.
    EXPECT_FALSE(record.HasText());
    record.SetName(L"Archive is damaged");
    EXPECT_EQ(L"Archive is damaged", record.GetDisplayText());
    record.SetArchivePath(L"C:\\a.zip");
    EXPECT_EQ(L"C:\\a.zip", record.GetArchivePath());

    Common::Helper::FileInfo entry;
    entry.SetString(Common::Helper::FileInfo::kPath, L"docs/readme.txt");
    record.SetEntryInfo(entry);
    EXPECT_EQ(0, record.detailProperty);
    // Setting the entry displaces the earlier message text, so the entry's path shows.
    EXPECT_EQ(L"docs/readme.txt", record.GetDisplayText());

    entry.SetOutputName(L"readme (2).txt");
    record.SetEntryInfo(entry);
    // With an output name the record switches to property 1 and shows that name instead of the
    // path.
    EXPECT_EQ(1, record.detailProperty);
    EXPECT_EQ(L"readme (2).txt", record.GetDisplayText());

    record.SetName(L"Skipped");
    // A name set after the entry takes precedence over it again.
    EXPECT_EQ(L"Skipped", record.GetDisplayText());
}

TEST(LogManager, NotifiesListenersInRegistrationOrder)
{
    struct Listener : LogListenerIntf {
        Listener(std::string& trace, char tag) : trace(trace), tag(tag) {}
        void RefreshLog() override { trace.push_back(tag); }
        std::string& trace;
        char tag;
    };
    std::string trace;
    Listener a(trace, 'a');
    Listener b(trace, 'b');
    LogManager manager;
    manager.AddListener(&a);
    manager.AddListener(&b);
    // Adding a listener again has no effect: the first round appends "ab", and one removal is
    // enough to leave only b for the second.
    manager.AddListener(&a);
    manager.NotifyListeners();
    manager.RemoveListener(&a);
    manager.NotifyListeners();
    EXPECT_EQ("abb", trace);
}

// A worker notifies while the UI thread removes and adds the listener again
// and again; the listener forwards each refresh to a window of the UI thread
// and waits, as the log lists do. Once RemoveListener has returned the
// listener is not called, and neither thread waits for the other for ever.
TEST(LogManager, AListenerRemovedOnTheUiThreadIsNotCalledAgain)
{
    CommandTest::UiWindow window;
    LogManager manager;
    // Tells the callback whether a call is allowed at that moment; the UI thread changes it while
    // the worker reads it.
    std::atomic<bool> registered {true};
    std::atomic<int> calls {0};
    std::atomic<int> callsWhileRemoved {0};
    CommandTest::Signal called;
    struct Listener : LogListenerIntf {
        std::function<void()> refresh;
        void RefreshLog() override { refresh(); }
    } listener;
    listener.refresh = [&] {
        if (!registered)
            ++callsWhileRemoved;
        ++calls;
        called.Set();
        // The refresh cannot finish until the UI thread serves the window, so removal is tried
        // against calls that depend on the very thread doing the removing.
        window.Ask([] { return LRESULT(0); });
    };
    manager.AddListener(&listener);
    std::atomic<bool> stop {false};
    CommandTest::Signal ended;
    std::thread worker([&] {
        while (!stop)
            manager.NotifyListeners();
        ended.Set();
    });
    // Waits for the first refresh so that the rounds start with the worker already notifying. Sent
    // messages are served meanwhile, or that refresh could not return.
    EXPECT_EQ(Base::WaitServingMessages(called.Handle(), Base::MessageService::SentOnly, 60000), 0);
    for (int round = 0; round < 200; ++round) {
        manager.RemoveListener(&listener);
        // Lowered only after RemoveListener has returned and raised before AddListener, so a call
        // still running during the removal is not held against it.
        registered = false;
        ::Sleep(0);
        registered = true;
        manager.AddListener(&listener);
    }
    stop = true;
    // The worker may be asking the window: serve it until it ends.
    EXPECT_EQ(Base::WaitServingMessages(ended.Handle(), Base::MessageService::SentOnly, 60000), 0);
    // A plain join serves no messages, so it comes after the worker has signalled that its loop is
    // over.
    worker.join();
    // Shows that the listener was really called, since the zero below would also hold if it never
    // had been.
    EXPECT_GT(calls.load(), 0);
    EXPECT_EQ(callsWhileRemoved.load(), 0);
}

} // namespace
