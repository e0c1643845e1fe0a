#include "platform/SyncObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace Base;

// Waits are generous: a hang fails the test, slowness under Wine does not.
constexpr std::uint32_t kPatience = 30000;

TEST(DuplexEvent, StartsIdleAfterSetZero)
{
    WinDuplexEventImpl pair(L"SyncEvent_1");
    EXPECT_EQ(pair.GetName(), L"SyncEvent_1");
    EXPECT_EQ(pair.GetCounterName(), L"Anti_SyncEvent_1");
    ASSERT_TRUE(pair.Set(0));
    EXPECT_EQ(pair.Wait(0, 0), WaitSignalled);
    EXPECT_EQ(pair.Wait(1, 0), WaitTimedOut);
    EXPECT_FALSE(pair.IsSet());

    ASSERT_TRUE(pair.Set(1));
    EXPECT_TRUE(pair.IsSet());
    EXPECT_EQ(pair.Wait(1, 0), WaitSignalled);
    EXPECT_EQ(pair.Wait(0, 0), WaitTimedOut);

    WinDuplexEventImpl longName(std::wstring(400, L'n').c_str());
    EXPECT_EQ(longName.GetCounterName().size(), 259u);
}

// One side posts work, the other takes it, answers, and hands the pair back:
// the way the event device and the archive worker pass calls between threads.
TEST(DuplexEvent, HandsWorkBetweenTwoThreads)
{
    WinDuplexEventImpl pair(L"");
    pair.Set(0);
    int request = 0;
    int answer = 0;
    std::atomic<bool> workerFailed{false};
    constexpr int kRounds = 200;

    std::thread worker([&] {
        for (int round = 0; round < kRounds; ++round) {
            if (pair.Wait(1, kPatience) != WaitSignalled) {
                workerFailed = true;
                return;
            }
            answer = request * 2;
            pair.Set(0);
        }
    });

    bool ok = true;
    for (int round = 0; round < kRounds && ok; ++round) {
        request = round;
        pair.Set(1);
        ok = pair.Wait(0, kPatience) == WaitSignalled;
        EXPECT_TRUE(ok) << "round " << round;
        if (ok) {
            EXPECT_EQ(answer, round * 2) << "round " << round;
        }
    }
    if (!ok)
        pair.Set(1);  // let a worker that still waits run out
    worker.join();
    EXPECT_FALSE(workerFailed);
}

TEST(Event, ManualResetStaysSetUntilReset)
{
    WinEventImpl event;
    EXPECT_FALSE(event.IsSet());
    EXPECT_EQ(event.Wait(0), WaitTimedOut);
    ASSERT_TRUE(event.Set(true));
    EXPECT_TRUE(event.IsSet());
    EXPECT_TRUE(event.IsSet()) << "a wait does not reset it";
    EXPECT_EQ(event.Wait(0), WaitSignalled);
    ASSERT_TRUE(event.Set(false));
    EXPECT_FALSE(event.IsSet());

    std::thread setter([&] { event.Set(true); });
    EXPECT_EQ(event.Wait(kPatience), WaitSignalled);
    setter.join();
}

// Whether another thread can take the lock while this one holds it.
bool OtherThreadCanTake(SyncObjectIntf& lock)
{
    bool taken = false;
    std::thread other([&] {
        taken = lock.TryLock();
        if (taken)
            lock.Unlock();
    });
    other.join();
    return taken;
}

TEST(Locks, TryLockAgainstTheHolder)
{
    WinCriticalSectionImpl section;
    section.Lock();
    EXPECT_FALSE(OtherThreadCanTake(section));
    EXPECT_TRUE(section.TryLock()) << "critical sections are re-entrant";
    section.Unlock();
    section.Unlock();
    EXPECT_TRUE(OtherThreadCanTake(section));

    WinMutexImpl mutex;
    mutex.Lock();
    EXPECT_FALSE(OtherThreadCanTake(mutex));
    mutex.Unlock();
    EXPECT_TRUE(OtherThreadCanTake(mutex));

    // TryLock of a semaphore only reports a free unit; it gives the unit back.
    WinSemaphoreImpl semaphore(1, 1);
    EXPECT_TRUE(semaphore.TryLock());
    EXPECT_TRUE(semaphore.TryLock());
    semaphore.Lock();
    EXPECT_FALSE(semaphore.TryLock());
    EXPECT_FALSE(OtherThreadCanTake(semaphore));
    semaphore.Unlock();
    EXPECT_TRUE(semaphore.TryLock());
}

TEST(Locks, CriticalSectionGuardsASharedCounter)
{
    WinCriticalSectionImpl section;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                section.Lock();
                long value = counter;
                counter = value + 1;
                section.Unlock();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
}

} // namespace
