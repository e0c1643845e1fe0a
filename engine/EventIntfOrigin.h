#pragma once

// The engine's event channel. Every job reports phases, entries, errors and
// progress, and asks its questions (passwords, skip an entry), through one
// caller callback; the answer comes back in the same call on the job's thread.
// A narrow second channel goes to the format plug-in that has the archive
// open (stop requests, data-position requests). The codes and records are
// the plug-in interface's (common/EngineEvents.h).

#include "common/EngineEvents.h"
#include "engine/EngineResults.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace srnd {

class EventIntfOrigin;

// The status record of the last event: words of events 2, 3 and 5.
struct EventStatus {
    std::uint32_t item = 0;
    std::uint32_t level = 0;
    ResultWord status = 0;
    std::uint32_t fourth = 0;
    std::uint32_t extra1 = 0;
    std::uint32_t extra2 = 0;
    std::uint32_t kind = 0;
    std::uint32_t eighth = 0;
};
static_assert(sizeof(EventStatus) == 32);

// Engine to command layer: (owner, user word, event code, record). Runs on
// the job's thread; its answer goes back to whoever raised the event.
using EventCallback = ResultWord(__cdecl*)(EventIntfOrigin* owner, void* user, std::uint32_t code, void* record);

// Engine to plug-in: (event code, record, format context).
using FormatEventCallback = ResultWord(__cdecl*)(std::uint32_t code, void* record, void* context);

class EventIntfOrigin {
public:
    EventIntfOrigin();
    EventIntfOrigin(const EventIntfOrigin&) = delete;
    EventIntfOrigin& operator=(const EventIntfOrigin&) = delete;

    // Virtual operations, in slot order.
    virtual ~EventIntfOrigin();
    // The owner, caller callback and user word events go to; nulls while none.
    virtual void GetEventSink(EventIntfOrigin** owner, EventCallback* callback, void** user) = 0;
    // The callback and context the open format plug-in gave; nulls while none.
    virtual void GetFormatSink(FormatEventCallback* callback, void** context) = 0;

    // Caller events. Each answers the callback's result, or 1 when the
    // channel has no callback, no owner or no user word.
    ResultWord BeginPhase(std::uint32_t phase);
    ResultWord EndPhase(std::uint32_t phase, ResultWord result);
    ResultWord RaiseItemBegin(std::uint32_t item, std::uint32_t kind);
    ResultWord RaiseItemEnd(std::uint32_t item, std::uint32_t kind, ResultWord result);
    // The text the receiver stored (null when none) comes back through `text`.
    ResultWord RequestText(std::uint32_t kind, std::uint32_t attempt, std::uint32_t item, const wchar_t** text);
    ResultWord RaiseError(std::uint32_t item, std::uint32_t level, ResultWord result, std::uint32_t extra1,
                          std::uint32_t extra2);
    ResultWord RaiseProgress(std::uint32_t kind, std::uint64_t done, std::uint64_t total);
    ResultWord RaiseVolumeNaming(void* deviceUser, const wchar_t* nameTemplate, std::uint32_t detecting);
    ResultWord RaiseVolumeChanged(std::uint32_t volume, std::uint32_t word1, std::uint32_t word2,
                                  std::uint32_t word3);
    ResultWord RaiseNotice(const wchar_t* path, std::uint32_t* proceed);

    // The one call made from another thread while a job runs. Stores the code
    // as the run state and hands it to the plug-in (format event 102); answers
    // the plug-in's result, or 1 when no plug-in callback is registered (the
    // code is then not stored, unless a phase is running: then it is kept and
    // handed to the plug-in as soon as the plug-in registers its callback).
    ResultWord SetStopCode(std::int32_t code);
    // Format events through slot 2; 1 when the callback or context is null.
    ResultWord NotifyFormat(std::uint32_t code = kFormatEventStopped);
    ResultWord SendDataPieceRequest(void* request);

    std::int32_t GetRunState() const { return runState_.load(std::memory_order_acquire); }
    void SetRunState(std::int32_t state) { runState_.store(state, std::memory_order_release); }
    const EventStatus& GetLastStatus() const { return status_; }
    ResultWord GetStatus() const { return status_.status; }

protected:
    // For the implementation: register or drop the plug-in's callback and
    // context. Serialised with SetStopCode, so a stop is never torn or lost and
    // never reaches a plug-in whose archive is being closed.
    void StoreFormatSink(FormatEventCallback callback, void* context);
    void ReadFormatSink(FormatEventCallback* callback, void** context) const;
    void ClearStatus() { status_ = EventStatus{}; }

private:
    class SinkLock;
    ResultWord Raise(std::uint32_t code, void* record);
    ResultWord CallFormat(std::uint32_t code, void* record);

    EventStatus status_;
    std::atomic<std::int32_t> runState_{1};

    // Guards the plug-in's callback and context against SetStopCode.
    mutable CRITICAL_SECTION sinkLock_;
    FormatEventCallback formatCallback_ = nullptr;
    void* formatContext_ = nullptr;
    std::atomic<bool> phaseRunning_{false};
    bool stopPending_ = false;
};

}  // namespace srnd
