#include "commands/EventNotifier.h"

EventNotifier::EventNotifier()
    // Both exist before the thread, so that the owner can set them at any
    // time, even before the job has begun.
    : noBroadcastEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      quitEvent_(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

EventNotifier::~EventNotifier()
{
    Stop();
    EndThread();
}

void EventNotifier::SetRequest(const void* request)
{
    if (request)
        request_ = *static_cast<const Request*>(request);
    ::ResetEvent(quitEvent_.get());
    ::ResetEvent(noBroadcastEvent.get());
    // A signal from before the start is old news. It is cleared here, on the
    // owner's thread, rather than when the job begins: a process that
    // signals between the start and the job's first step is then not lost.
    if (!namedEvent_)
        namedEvent_.reset(::CreateEventW(nullptr, TRUE, FALSE, kEventName));
    ::ResetEvent(namedEvent_.get());
}

void EventNotifier::Stop()
{
    ::SetEvent(quitEvent_.get());
}

std::uint32_t EventNotifier::Run()
{
    if (!namedEvent_ || !quitEvent_)
        return 0;
    const HANDLE waits[2] = {quitEvent_.get(), namedEvent_.get()};
    // Each signal is cleared as soon as it wakes the loop, before the window
    // hears of it: a process that signals again while the window is busy is
    // then not lost.
    for (;;) {
        const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (woke != WAIT_OBJECT_0 + 1)
            break;
        ::ResetEvent(namedEvent_.get());
        if (request_.window)
            ::SendMessageW(request_.window, JobMessage::SettingsChanged, request_.messageParameter, 0);
    }
    if (::WaitForSingleObject(noBroadcastEvent.get(), 0) != WAIT_OBJECT_0)
        ::SetEvent(namedEvent_.get());
    return 0;
}
