#include "common/EventDevice.h"

#include <windows.h>

#include <map>
#include <utility>

namespace Common {

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

// The mask and attributes a producer's record carries when the consumer
// fills nothing in.
constexpr std::uint32_t kPresetInfoMask = 0xFFFFFFFF;
constexpr std::uint32_t kPresetInfoAttributes = 0x90;

// Holds an SRW lock for a scope.
class Guard {
public:
    explicit Guard(SRWLOCK& lock) : lock_(lock) { ::AcquireSRWLockExclusive(&lock_); }
    ~Guard() { ::ReleaseSRWLockExclusive(&lock_); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    SRWLOCK& lock_;
};

LONG Load(const volatile LONG& word) noexcept
{
    return ::InterlockedCompareExchange(const_cast<volatile LONG*>(&word), 0, 0);
}

// The devices whose producer's thread is watched, by the number each watch
// was registered under. The thread pool may still run a wait's callback after
// the wait was unregistered: Wine does when the thread ends just as the device
// goes, and the callback then met a new device made at the same address and
// told it that its producer had ended before it asked anything. The callback
// finds a device only here, and a device that went is no longer found.
SRWLOCK g_watchedLock = SRWLOCK_INIT;
std::uintptr_t g_lastWatchKey = 0;

std::map<std::uintptr_t, EventDevice*>& WatchedDevices()
{
    static std::map<std::uintptr_t, EventDevice*> devices;
    return devices;
}

} // namespace

EventDevice::EventDevice() = default;

// The producer's thread is watched no longer before anything else goes: a
// callback under way finishes first, and one the pool runs later finds nothing.
EventDevice::~EventDevice()
{
    producerWatch_.reset();
    if (watchKey_) {
        Guard guard(g_watchedLock);
        WatchedDevices().erase(watchKey_);
    }
}

void EventDevice::Signal(LONG bits) noexcept
{
    {
        Guard guard(stateLock_);
        state_ |= bits;
    }
    ::WakeAllConditionVariable(&stateChanged_);
}

void EventDevice::WaitWhile(LONG seen) noexcept
{
    // The word is compared again under its lock before the sleep, so a change
    // made (and woken) between the caller's read and this call is not lost.
    Guard guard(stateLock_);
    while (state_ == seen)
        ::SleepConditionVariableSRW(&stateChanged_, &stateLock_, INFINITE, 0);
}

VOID CALLBACK EventDevice::ProducerThreadEnded(void* key, BOOLEAN)
{
    // Held while the device is told, so that it cannot go meanwhile.
    Guard guard(g_watchedLock);
    const auto found = WatchedDevices().find(reinterpret_cast<std::uintptr_t>(key));
    if (found != WatchedDevices().end())
        found->second->Signal(kProducerEnded);
}

bool EventDevice::Post(std::uint32_t code)
{
    {
        Guard guard(stopLock_);
        if (stopped_)
            return false;
        // The consumer watches the producer's thread from its first call on,
        // so a thread that ends without its stop cannot leave the consumer
        // waiting.
        if (!producerThread_) {
            producerThread_.reset(::OpenThread(SYNCHRONIZE, FALSE, ::GetCurrentThreadId()));
            if (producerThread_) {
                {
                    Guard guard(g_watchedLock);
                    // Zero stays free for "not watched"; the numbers wrap only
                    // after billions of watches, long after their devices went.
                    watchKey_ = ++g_lastWatchKey;
                    if (!watchKey_)
                        watchKey_ = ++g_lastWatchKey;
                    WatchedDevices()[watchKey_] = this;
                }
                HANDLE watch = nullptr;
                if (::RegisterWaitForSingleObject(&watch, producerThread_.get(), &ProducerThreadEnded,
                                                  reinterpret_cast<void*>(watchKey_), INFINITE, WT_EXECUTEONLYONCE))
                    producerWatch_.reset(watch);
            }
        }
        if (!serve_) {
            code_ = code;
            Signal(kPosted);
        }
    }
    if (serve_)
        return ServeHere(code);
    for (LONG seen = Load(state_); seen & kPosted; seen = Load(state_))
        WaitWhile(seen);
    return true;
}

bool EventDevice::ServeHere(std::uint32_t code)
{
    Guard guard(serveLock_);
    if (stopped_)
        return false;
    // Outside the mask: the presets the producer wrote are the answer.
    if (!(code & serveMask_))
        return true;
    code_ = code;
    handedOut_ = true;
    bool goOn = false;
    try {
        goOn = serve_(code);
    } catch (...) {
        // Nothing may be thrown into the producer's code: the consumer gets
        // it back when its wait ends.
        serveFailure_ = std::current_exception();
    }
    handedOut_ = false;
    if (!goOn) {
        StopConsuming(Result::Success);
        Signal(kServingStopped);
    }
    return true;
}

void EventDevice::ServeOnProducerThread(std::uint32_t mask, ServeFunction serve)
{
    serveMask_ = mask;
    serve_ = std::move(serve);
}

std::uint32_t EventDevice::WaitWhileServing()
{
    constexpr LONG kEnds = kServingStopped | kProducerStopped | kProducerEnded;
    for (LONG seen = Load(state_); !(seen & kEnds); seen = Load(state_))
        WaitWhile(seen);
    {
        // A request still being served (the producer stopped from another
        // thread) is finished first; none is served after this.
        Guard guard(serveLock_);
        const LONG seen = Load(state_);
        if (!(seen & kServingStopped))
            StopConsuming(seen & kProducerStopped ? Result::Cancelled : ProducerEnded);
    }
    if (serveFailure_) {
        std::exception_ptr failure;
        std::swap(failure, serveFailure_);
        std::rethrow_exception(failure);
    }
    return 0;
}

void EventDevice::AnswerStopped(std::uint32_t code) noexcept
{
    if (code == RequestOpen) {
        open_.result = 0;
        open_.handle = 0xFFFFFFFF;
    } else if (code == RequestCreate) {
        create_.result = 0;
        create_.handle = 0;
    }
}

ResultWord EventDevice::Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle)
{
    open_ = OpenRequest{item, mode};
    if (!Post(RequestOpen))
        AnswerStopped(RequestOpen);
    if (handle)
        *handle = open_.handle;
    return open_.result;
}

ResultWord EventDevice::Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                               const std::uint32_t* item)
{
    create_ = CreateRequest{name, folderFlag, item ? *item : 0};
    if (!Post(RequestCreate))
        AnswerStopped(RequestCreate);
    if (handle)
        *handle = create_.handle;
    return create_.result;
}

ResultWord EventDevice::Close(std::uint32_t handle)
{
    close_ = CloseRequest{handle};
    Post(RequestClose);
    return close_.result;
}

ResultWord EventDevice::Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done)
{
    read_ = ReadRequest{handle, buffer, count, count};
    Post(RequestRead);
    if (done)
        *done = read_.done;
    return read_.result;
}

ResultWord EventDevice::Write(std::uint32_t handle, const void* data, std::uint32_t count, std::uint32_t* done)
{
    write_ = WriteRequest{handle, data, count, count};
    Post(RequestWrite);
    if (done)
        *done = write_.done;
    return write_.result;
}

ResultWord EventDevice::Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                             std::uint64_t* position)
{
    seek_ = SeekRequest{handle, distance, origin, distance};
    Post(RequestSeek);
    if (position)
        *position = seek_.position;
    return seek_.result;
}

ResultWord EventDevice::GetItemInfo(std::uint32_t handle, DeviceItemInfo* info)
{
    if (!info)
        return Result::BadArgument;
    info->mask = kPresetInfoMask;
    info->attributes = kPresetInfoAttributes;
    info->creationTime = 0;
    info->lastAccessTime = 0;
    getItemInfo_ = GetItemInfoRequest{handle, info};
    Post(RequestGetItemInfo);
    return getItemInfo_.result;
}

ResultWord EventDevice::SetItemInfo(std::uint32_t handle, const DeviceItemInfo* info)
{
    setItemInfo_ = SetItemInfoRequest{handle, info};
    Post(RequestSetItemInfo);
    return setItemInfo_.result;
}

void EventDevice::CompleteRequest() noexcept
{
    {
        Guard guard(stateLock_);
        state_ &= ~kPosted;
    }
    ::WakeAllConditionVariable(&stateChanged_);
}

void EventDevice::StopConsuming(ResultWord endAnswer)
{
    Guard guard(stopLock_);
    if (!stopped_) {
        stopped_ = true;
        endAnswer_ = endAnswer;
        // A request posted but never handed out gets the stopped answer:
        // its producer must not take the presets for a real open or create.
        if (!handedOut_ && (Load(state_) & kPosted))
            AnswerStopped(code_);
    }
    // Whatever stopped the device, no producer may stay waiting.
    handedOut_ = false;
    CompleteRequest();
}

void EventDevice::StopProducing()
{
    Guard guard(stopLock_);
    if (!stopped_) {
        stopped_ = true;
        endAnswer_ = Result::Cancelled;
    }
    Signal(kProducerStopped);
}

bool EventDevice::WaitForRequest()
{
    for (;;) {
        const LONG seen = Load(state_);
        // A pending request comes first, so one posted before the stop is seen.
        if (seen & kPosted)
            return true;
        if (seen & (kProducerStopped | kProducerEnded)) {
            StopConsuming(seen & kProducerStopped ? Result::Cancelled : ProducerEnded);
            return false;
        }
        WaitWhile(seen);
    }
}

std::uint32_t EventDevice::NextRequest(std::uint32_t mask)
{
    if (mask == 0 || stopped_) {
        StopConsuming(Result::Success);
        return 0;
    }

    // Only a request that was handed out is completed here: one the producer
    // posted before this call is the one to hand out now, not to drop.
    if (handedOut_) {
        handedOut_ = false;
        CompleteRequest();
    }
    for (;;) {
        if (!WaitForRequest())
            return 0;
        if (code_ & mask) {
            handedOut_ = true;
            return code_;
        }
        // Outside the mask: the presets the producer wrote are the answer.
        CompleteRequest();
    }
}

EventDevice::CreateRequest* EventDevice::GetCreateRequest() noexcept
{
    return handedOut_ && code_ == RequestCreate ? &create_ : nullptr;
}

EventDevice::CloseRequest* EventDevice::GetCloseRequest() noexcept
{
    return handedOut_ && code_ == RequestClose ? &close_ : nullptr;
}

EventDevice::WriteRequest* EventDevice::GetWriteRequest() noexcept
{
    return handedOut_ && code_ == RequestWrite ? &write_ : nullptr;
}

} // namespace Common
