#pragma once
// Waits for another Mekto process to signal that the settings were changed
// there (the named event "Mekto_Notifier") and tells its window each time,
// synchronously. When it stops it signals the event itself, so that the
// other processes' notifiers learn of this process's change, unless its
// owner set the no-broadcast event first (the settings were not applied).

#include "commands/ThreadBase.h"

class EventNotifier : public ThreadBase {
public:
    struct Request {
        HWND window = nullptr;
        WPARAM messageParameter = 0;
        // Not acted on: the notifier never deletes itself; its owner does.
        std::int32_t deleteWhenDone = 0;
        std::int32_t reserved = 0;
    };

    static constexpr const wchar_t* kEventName = L"Mekto_Notifier";

    EventNotifier();
    ~EventNotifier() override;

    std::uint32_t Run() override;
    void SetRequest(const void* request) override;
    // Sets the quit event.
    void Stop() override;

    // Set by the owner before Stop when the change is not to be passed on.
    Base::UniqueHandle noBroadcastEvent;

private:
    Request request_;
    Base::UniqueHandle quitEvent_;
    Base::UniqueHandle namedEvent_;
};
