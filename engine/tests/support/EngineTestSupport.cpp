#include "support/EngineTestSupport.h"

#include "engine/WorkSpace.h"

#include <algorithm>
#include <cstring>

namespace srnd::Testing {

ResultWord EventLog::Callback(EventIntfOrigin*, void* user, std::uint32_t code, void* record)
{
    auto* log = static_cast<EventLog*>(user);
    RecordedEvent event;
    event.code = code;
    auto words = [&](std::size_t count) {
        const auto* values = static_cast<const std::uint32_t*>(record);
        event.words.assign(values, values + count);
    };
    switch (code) {
    case kEventPhaseBegin:
        words(1);
        break;
    case kEventPhaseEnd:
    case kEventItemBegin:
        words(2);
        break;
    case kEventItemEnd:
    case kEventTextRequest:
        words(3);
        break;
    case kEventError:
    case kEventProgress:
        words(6);
        break;
    case kEventVolumeNaming: {
        const auto* naming = static_cast<const VolumeNamingRecord*>(record);
        event.pointer = naming->deviceUser;
        event.text = naming->nameTemplate ? naming->nameTemplate : L"(null)";
        event.words = {naming->detecting};
        break;
    }
    case kEventVolumeChanged:
        words(4);
        break;
    case kEventNotice: {
        const auto* notice = static_cast<const NoticeRecord*>(record);
        event.text = notice->path ? notice->path : L"";
        break;
    }
    default:
        break;
    }

    std::unique_lock<std::mutex> guard(log->lock_);
    log->events_.push_back(event);
    if (code == kEventTextRequest) {
        auto* request = static_cast<TextRequestRecord*>(record);
        for (const auto& [attempt, refusal] : log->refuseAttempt) {
            if (attempt == request->attempt)
                return refusal;
        }
        if (log->passwords.empty())
            return 1;
        log->lastText_ = log->passwords.front();
        log->passwords.pop_front();
        request->text = log->lastText_.c_str();
        return 1;
    }
    auto answer = log->answer;
    guard.unlock();
    return answer ? answer(code, record) : 1;
}

void EventLog::Attach(WorkSpace& workSpace)
{
    workSpace.SetEventSink(&EventLog::Callback, this);
}

std::vector<RecordedEvent> EventLog::Events() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
}

std::vector<std::uint32_t> EventLog::Codes() const
{
    std::vector<std::uint32_t> codes;
    for (const RecordedEvent& event : Events())
        codes.push_back(event.code);
    return codes;
}

void EventLog::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    events_.clear();
}

Base::ResultWord MemoryDevice::Open(std::uint32_t item, std::uint32_t, std::uint32_t* handle)
{
    ++opens;
    if (!Base::IsSuccess(openAnswer))
        return openAnswer;
    position_ = 0;
    if (handle)
        *handle = item + 1;
    return 1;
}

Base::ResultWord MemoryDevice::Close(std::uint32_t)
{
    ++closes;
    return 1;
}

Base::ResultWord MemoryDevice::Read(std::uint32_t, void* buffer, std::uint32_t count, std::uint32_t* done)
{
    const std::uint64_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const auto taken = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, count));
    if (taken)
        std::memcpy(buffer, bytes_.data() + position_, taken);
    position_ += taken;
    if (done)
        *done = taken;
    return 1;
}

Base::ResultWord MemoryDevice::Seek(std::uint32_t, std::uint64_t distance, std::uint32_t origin,
                                    std::uint64_t* position)
{
    if (origin == Common::DeviceSeekBegin)
        position_ = distance;
    else if (origin == Common::DeviceSeekCurrent)
        position_ += distance;
    else
        position_ = bytes_.size() - distance;
    if (position)
        *position = position_;
    return 1;
}

Base::ResultWord MemoryDevice::GetSize(std::uint32_t, std::uint64_t* size)
{
    if (size)
        *size = bytes_.size();
    return 1;
}

Base::ResultWord MemoryDevice::GetItemInfo(std::uint32_t, Common::DeviceItemInfo* info)
{
    if (!info)
        return 0x200;
    *info = facts;
    return 1;
}

}  // namespace srnd::Testing
