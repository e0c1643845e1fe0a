/*
 * Carries a job's events to two receivers: the caller, reached through Raise, and the open format
 * plug-in, reached under sinkLock_. The caller events build their record on the stack and pass its
 * address, so a receiver may write an answer into it but must not keep the pointer. Item and error
 * events also update status_ before the callback runs. BeginPhase and EndPhase bracket the time in
 * which a stop code may wait for a plug-in that has not registered yet.
 */
#include "engine/EventIntfOrigin.h"

namespace srnd {

// Holds the section for a scope, so the early returns below release it too.
class EventIntfOrigin::SinkLock {
public:
    explicit SinkLock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
    ~SinkLock() { LeaveCriticalSection(&section_); }
    SinkLock(const SinkLock&) = delete;
    SinkLock& operator=(const SinkLock&) = delete;

private:
    CRITICAL_SECTION& section_;
};

EventIntfOrigin::EventIntfOrigin()
{
    InitializeCriticalSection(&sinkLock_);
}

EventIntfOrigin::~EventIntfOrigin()
{
    DeleteCriticalSection(&sinkLock_);
}

ResultWord EventIntfOrigin::Raise(std::uint32_t code, void* record)
{
    EventIntfOrigin* owner = nullptr;
    EventCallback callback = nullptr;
    void* user = nullptr;
    // The sink is asked for at each event, so a changed callback or user word takes effect with
    // the next one.
    GetEventSink(&owner, &callback, &user);
    if (!owner || !callback || !user)
        return Result::Success;
    return callback(owner, user, code, record);
}

ResultWord EventIntfOrigin::BeginPhase(std::uint32_t phase)
{
    // Back to 1 before the phase counts as running, so a stop code left from an earlier phase does
    // not carry over.
    SetRunState(1);
    phaseRunning_.store(true, std::memory_order_release);
    PhaseBeginRecord record{phase};
    return Raise(kEventPhaseBegin, &record);
}

ResultWord EventIntfOrigin::EndPhase(std::uint32_t phase, ResultWord result)
{
    phaseRunning_.store(false, std::memory_order_release);
    {
        // The inner scope frees the lock before the caller's callback runs, so a slow callback
        // cannot hold up SetStopCode.
        SinkLock lock(sinkLock_);
        stopPending_ = false;
    }
    PhaseEndRecord record{phase, result};
    return Raise(kEventPhaseEnd, &record);
}

ResultWord EventIntfOrigin::RaiseItemBegin(std::uint32_t item, std::uint32_t kind)
{
    // Wipes the words of the previous entry, including the extras that only RaiseError writes.
    status_ = EventStatus{};
    status_.status = Result::Success;
    ItemBeginRecord record{item, kind};
    return Raise(kEventItemBegin, &record);
}

ResultWord EventIntfOrigin::RaiseItemEnd(std::uint32_t item, std::uint32_t kind, ResultWord result)
{
    status_.item = item;
    status_.level = kErrorEntry;
    status_.status = result;
    status_.kind = kind;
    ItemEndRecord record{item, kind, result};
    return Raise(kEventItemEnd, &record);
}

ResultWord EventIntfOrigin::RequestText(std::uint32_t kind, std::uint32_t attempt, std::uint32_t item,
                                        const wchar_t** text)
{
    TextRequestRecord record{item, kind, attempt, nullptr};
    const ResultWord answer = Raise(kEventTextRequest, &record);
    // With no receiver the answer is still success and the text null, so callers have to test
    // both.
    if (text)
        *text = record.text;
    return answer;
}

ResultWord EventIntfOrigin::RaiseError(std::uint32_t item, std::uint32_t level, ResultWord result,
                                       std::uint32_t extra1, std::uint32_t extra2)
{
    status_.item = item;
    status_.level = level;
    status_.status = result;
    status_.extra1 = extra1;
    status_.extra2 = extra2;
    ErrorRecord record{item, level, result, 0, extra1, extra2};
    return Raise(kEventError, &record);
}

ResultWord EventIntfOrigin::RaiseProgress(std::uint32_t kind, std::uint64_t done, std::uint64_t total)
{
    // Each 64-bit count travels as low word then high word, total before done: a total of
    // 0x100000002 goes out as 2, 1.
    ProgressRecord record{kind,
                          0,
                          static_cast<std::uint32_t>(total),
                          static_cast<std::uint32_t>(total >> 32),
                          static_cast<std::uint32_t>(done),
                          static_cast<std::uint32_t>(done >> 32)};
    return Raise(kEventProgress, &record);
}

ResultWord EventIntfOrigin::RaiseVolumeNaming(void* deviceUser, const wchar_t* nameTemplate, std::uint32_t detecting)
{
    VolumeNamingRecord record{deviceUser, nameTemplate ? nameTemplate : L"", detecting};
    return Raise(kEventVolumeNaming, &record);
}

ResultWord EventIntfOrigin::RaiseVolumeChanged(std::uint32_t volume, std::uint32_t word1, std::uint32_t word2,
                                               std::uint32_t word3)
{
    VolumeChangedRecord record{volume, {word1, word2, word3}};
    return Raise(kEventVolumeChanged, &record);
}

ResultWord EventIntfOrigin::RaiseNotice(const wchar_t* path, std::uint32_t* proceed)
{
    NoticeRecord record{path, proceed};
    return Raise(kEventNotice, &record);
}

ResultWord EventIntfOrigin::SetStopCode(std::int32_t code)
{
    // The lock is held through the plug-in's call: the job thread drops the
    // callback under the same lock before it closes the archive, so the
    // plug-in is never called while its archive goes away.
    SinkLock lock(sinkLock_);
    // No plug-in to tell. During a phase the code is kept for StoreFormatSink to deliver; outside
    // one it is dropped and the run state stays as it was.
    if (!formatCallback_ || !formatContext_) {
        if (phaseRunning_.load(std::memory_order_acquire)) {
            SetRunState(code);
            stopPending_ = true;
        }
        return Result::Success;
    }
    SetRunState(code);
    std::int32_t word = code;
    return formatCallback_(kFormatEventRunState, &word, formatContext_);
}

void EventIntfOrigin::StoreFormatSink(FormatEventCallback callback, void* context)
{
    SinkLock lock(sinkLock_);
    formatCallback_ = callback;
    formatContext_ = context;
    if (!callback || !context || !stopPending_)
        return;
    // A stop asked for while the plug-in had no callback yet reaches it now.
    stopPending_ = false;
    // The run state still holds the code that SetStopCode kept.
    std::int32_t word = GetRunState();
    callback(kFormatEventRunState, &word, context);
}

void EventIntfOrigin::ReadFormatSink(FormatEventCallback* callback, void** context) const
{
    SinkLock lock(sinkLock_);
    if (callback)
        *callback = formatCallback_;
    if (context)
        *context = formatContext_;
}

ResultWord EventIntfOrigin::CallFormat(std::uint32_t code, void* record)
{
    // GetFormatSink may come back through ReadFormatSink and take the lock again; a critical
    // section lets its owning thread re-enter. The lock stays held during the plug-in's call.
    SinkLock lock(sinkLock_);
    FormatEventCallback callback = nullptr;
    void* context = nullptr;
    GetFormatSink(&callback, &context);
    if (!callback || !context)
        return Result::Success;
    return callback(code, record, context);
}

ResultWord EventIntfOrigin::NotifyFormat(std::uint32_t code)
{
    return CallFormat(code, nullptr);
}

ResultWord EventIntfOrigin::SendDataPieceRequest(void* request)
{
    return CallFormat(kFormatEventDataPieceRequest, request);
}

}  // namespace srnd
