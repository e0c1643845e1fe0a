#include "platform/MessageWait.h"

namespace Base {

namespace {

// The longest stretch a wait goes without looking at the queue.
constexpr DWORD kRecheckMs = 100;

// Dispatches what is in the queue; remembers a quit message instead of
// acting on it.
void ServeQueue(bool& quitSeen, WPARAM& exitCode)
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quitSeen = true;
            exitCode = message.wParam;
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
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
            ServeQueue(quitSeen, exitCode);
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
