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

// Answers the index of the signalled object, or -1 when the wait failed
// (a bad handle, an abandoned mutex).
int WaitServingMessages(const HANDLE* handles, std::uint32_t count, MessageService service);

inline int WaitServingMessages(HANDLE handle, MessageService service)
{
    return WaitServingMessages(&handle, 1, service);
}

} // namespace Base
