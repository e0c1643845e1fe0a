#pragma once
// Waiting on the UI thread without freezing it: the wait ends when one of the
// given objects is signalled, while the thread's messages are served in the
// meantime. A worker may send a window of this thread a question and block
// until it is answered, so a UI thread that waited without serving messages
// could wait for ever.

#include <windows.h>

#include <cstdint>

namespace Base {

enum class MessageService {
    // Every message is dispatched; a quit message is held back and posted
    // again when the wait ends, so the loop further out still sees it.
    All,
    // Only messages sent to the thread's windows are served (the prompts of
    // a worker); posted input stays in the queue.
    SentOnly,
};

// WaitServingMessages' answer when the time-out passed first.
inline constexpr int kWaitTimedOut = -2;

// Answers the index of the signalled object, -1 when the wait failed (a bad
// handle, an abandoned mutex), or kWaitTimedOut.
int WaitServingMessages(const HANDLE* handles, std::uint32_t count, MessageService service,
                        DWORD timeoutMs = INFINITE);

inline int WaitServingMessages(HANDLE handle, MessageService service, DWORD timeoutMs = INFINITE)
{
    return WaitServingMessages(&handle, 1, service, timeoutMs);
}

} // namespace Base
