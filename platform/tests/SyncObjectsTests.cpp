#include "platform/SyncObjects.h"

#include "platform/MessageWait.h"

#include <gtest/gtest.h>

#include <windows.h>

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

// A window of this thread that counts what it is handed: posted WM_APP
// messages, the first of which signals the event the test waits for and
// takes a while (as a window's first paint does), and timer ticks.
struct CountingWindow {
    HANDLE event = nullptr;
    int posted = 0;
    int ticks = 0;
};

LRESULT CALLBACK CountingWindowProc(HWND window, UINT message, WPARAM first, LPARAM second)
{
    auto* state = reinterpret_cast<CountingWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_TIMER && state) {
        ++state->ticks;
        ::KillTimer(window, first);
        return 0;
    }
    if (message != WM_APP || !state)
        return ::DefWindowProcW(window, message, first, second);
    if (state->posted++ == 0) {
        ::SetEvent(state->event);
        ::Sleep(40);
    }
    return 0;
}

TEST(MessageWait, AnObjectSignalledWhileTheQueueIsServedEndsTheWaitOncePostedMessagesAreServed)
{
    const HINSTANCE module = ::GetModuleHandleW(nullptr);
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = CountingWindowProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = L"MessageWaitTestWindow";
    ::RegisterClassW(&windowClass);
    const HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                          module, nullptr);
    ASSERT_NE(window, nullptr);
    CountingWindow state;
    state.event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    // Ticks due while the first message is handled, and posted messages
    // behind it.
    for (UINT_PTR timer = 1; timer <= 3; ++timer)
        ASSERT_NE(::SetTimer(window, timer, USER_TIMER_MINIMUM, nullptr), 0u);
    for (int index = 0; index < 3; ++index)
        ASSERT_TRUE(::PostMessageW(window, WM_APP, 0, 0));
    ::PostQuitMessage(7);

    EXPECT_EQ(WaitServingMessages(state.event, MessageService::All, kPatience), 0);
    EXPECT_EQ(state.posted, 3) << "what was posted before the wait ended is served";
    EXPECT_EQ(state.ticks, 0) << "the wait went on serving timers after its object was signalled";

    // Nothing is lost: the next loop serves the rest, and the quit message
    // still comes.
    MSG message {};
    int quitCode = -1;
    while (quitCode < 0 && ::GetMessageW(&message, nullptr, 0, 0) >= 0) {
        if (message.message == WM_QUIT)
            quitCode = static_cast<int>(message.wParam);
        else
            ::DispatchMessageW(&message);
    }
    EXPECT_EQ(quitCode, 7);
    while (state.ticks < 3 && ::GetMessageW(&message, nullptr, 0, 0) > 0)
        ::DispatchMessageW(&message);
    EXPECT_EQ(state.ticks, 3);
    ::DestroyWindow(window);
    ::CloseHandle(state.event);
}

} // namespace
