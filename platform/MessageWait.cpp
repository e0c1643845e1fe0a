#include "platform/MessageWait.h"

namespace Base {

namespace {

// The longest stretch a wait goes without looking at the queue.
constexpr DWORD kRecheckMs = 100;

// How long the queue is served before the objects are looked at again.
constexpr DWORD kServeLookMs = 2;

// ServeQueue's answer when the queue ran dry first.
constexpr int kQueueServed = -3;

void Dispatch(const MSG& message, bool& quitSeen, WPARAM& exitCode)
{
    if (message.message == WM_QUIT) {
        quitSeen = true;
        exitCode = message.wParam;
        return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

// Serves the messages posted to this thread, and those sent to it, until
// only drawing, timers and input are left.
void ServePosted(bool& quitSeen, WPARAM& exitCode)
{
    constexpr UINT kPosted = PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | kPosted)) {
        // A timer comes only once no posted message is left.
        if (message.message == WM_TIMER)
            return;
        if (!::PeekMessageW(&message, message.hwnd, message.message, message.message, PM_REMOVE | kPosted))
            return;
        Dispatch(message, quitSeen, exitCode);
    }
}

// Dispatches what is in the queue; remembers a quit message instead of
// acting on it. Once handling has taken a while (a window's first paint,
// a dialog laid out anew) the objects are looked at between two messages.
// When one is signalled, what was posted to the thread is still served, so
// the waiter finds everything its job reported handled, but drawing and
// timers stay for the loop that comes next: the waiter goes on at once
// rather than behind work that can as well happen while it does its next
// step. Answers the index of that object, -1 when the look failed, or
// kQueueServed.
int ServeQueue(const HANDLE* handles, std::uint32_t count, bool& quitSeen, WPARAM& exitCode)
{
    MSG message;
    DWORD looked = ::GetTickCount();
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        Dispatch(message, quitSeen, exitCode);
        const DWORD now = ::GetTickCount();
        if (now - looked < kServeLookMs)
            continue;
        looked = now;
        const DWORD signalled = ::WaitForMultipleObjects(count, handles, FALSE, 0);
        if (signalled == WAIT_TIMEOUT)
            continue;
        if (signalled >= WAIT_OBJECT_0 + count)
            return -1;
        ServePosted(quitSeen, exitCode);
        return static_cast<int>(signalled - WAIT_OBJECT_0);
    }
    return kQueueServed;
}

} // namespace

int WaitServingMessages(const HANDLE* handles, std::uint32_t count, MessageService service, DWORD timeoutMs)
{
    if (!handles || count == 0 || count >= MAXIMUM_WAIT_OBJECTS)
        return -1;
    const bool all = service == MessageService::All;
    const DWORD wake = all ? QS_ALLINPUT : QS_SENDMESSAGE;
    // MWMO_INPUTAVAILABLE: messages that arrived before this call but were
    // not taken yet also wake the wait. Without it a message sent while an
    // earlier look at the queue (a nested wait, a peek of the handler) had
    // already cleared the wake-up bits would not wake it. Posted input left
    // in the queue by a sent-only wait does not count: only sent messages
    // are asked for then.
    const DWORD flags = MWMO_INPUTAVAILABLE;
    bool quitSeen = false;
    WPARAM exitCode = 0;
    int answer = -1;
    const DWORD start = ::GetTickCount();
    for (;;) {
        DWORD remaining = INFINITE;
        if (timeoutMs != INFINITE) {
            const DWORD elapsed = ::GetTickCount() - start;
            remaining = elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
            if (remaining == 0) {
                // A queue that never runs dry must not stretch the time-out.
                const DWORD last = ::WaitForMultipleObjects(count, handles, FALSE, 0);
                answer = last < WAIT_OBJECT_0 + count ? static_cast<int>(last - WAIT_OBJECT_0)
                                                      : last == WAIT_TIMEOUT ? kWaitTimedOut : -1;
                break;
            }
        }
        // The queue is looked at again now and then even when nothing woke
        // the wait: a message sent while the wake-up bits were already
        // cleared must not leave both threads waiting.
        const DWORD slice = remaining < kRecheckMs ? remaining : kRecheckMs;
        DWORD woken = ::MsgWaitForMultipleObjectsEx(count, handles, slice, wake, flags);
        if (woken == WAIT_TIMEOUT && slice == remaining) {
            answer = kWaitTimedOut;
            break;
        }
        if (woken == WAIT_TIMEOUT)
            woken = WAIT_OBJECT_0 + count;
        if (woken < WAIT_OBJECT_0 + count) {
            answer = static_cast<int>(woken - WAIT_OBJECT_0);
            break;
        }
        if (woken != WAIT_OBJECT_0 + count)
            break;
        if (all) {
            answer = ServeQueue(handles, count, quitSeen, exitCode);
            if (answer != kQueueServed)
                break;
            answer = -1;
        } else {
            // Peeking serves the messages sent to this thread's windows.
            MSG message;
            ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
    if (quitSeen)
        ::PostQuitMessage(static_cast<int>(exitCode));
    return answer;
}

} // namespace Base
