#pragma once
// A device whose calls are carried to another thread. A producer (the thread
// of an external format plug-in, through the device's callback table) parks
// each call in a request record and waits; the consumer (the engine's worker
// thread) takes the requests one at a time with NextRequest, reads their
// arguments, writes their outputs and result, and releases the producer with
// its next NextRequest. The two meet on one state word: a request pending, the
// producer's stop and the end of its thread are bits of it. Each side sleeps
// on a condition variable over the word's lock and the other wakes it, so a
// hand-over costs no kernel object at all: under Wine an event's set, reset
// or wait is a wineserver round trip each, several per request, where a
// condition variable is a plain futex. (Address waits would do the same but
// need Windows 8; these run from Vista on.)

#include "common/Device.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>

namespace Common {

class EventDevice : public Device {
public:
    // Request codes; NextRequest takes a mask of them.
    static constexpr std::uint32_t RequestOpen = 1;
    static constexpr std::uint32_t RequestCreate = 2;
    static constexpr std::uint32_t RequestClose = 4;
    static constexpr std::uint32_t RequestRead = 8;
    static constexpr std::uint32_t RequestWrite = 16;
    static constexpr std::uint32_t RequestSeek = 32;
    static constexpr std::uint32_t RequestGetItemInfo = 64;
    static constexpr std::uint32_t RequestSetItemInfo = 128;

    // Each record holds its arguments, its outputs with their preset values,
    // and its result (preset Success).
    struct OpenRequest {
        std::uint32_t item = 0;
        std::uint32_t mode = 0;
        std::uint32_t handle = 0xFFFFFFFF;
        Base::ResultWord result = Base::Result::Success;
    };
    struct CreateRequest {
        const wchar_t* name = nullptr;
        std::uint32_t folderFlag = 0;
        std::uint32_t item = 0;
        std::uint32_t handle = 0;
        Base::ResultWord result = Base::Result::Success;
    };
    struct CloseRequest {
        std::uint32_t handle = 0;
        Base::ResultWord result = Base::Result::Success;
    };
    struct ReadRequest {
        std::uint32_t handle = 0;
        void* buffer = nullptr;
        std::uint32_t count = 0;
        std::uint32_t done = 0;
        Base::ResultWord result = Base::Result::Success;
    };
    struct WriteRequest {
        std::uint32_t handle = 0;
        const void* data = nullptr;
        std::uint32_t count = 0;
        std::uint32_t done = 0;
        Base::ResultWord result = Base::Result::Success;
    };
    struct SeekRequest {
        std::uint32_t handle = 0;
        std::uint64_t distance = 0;
        std::uint32_t origin = 0;
        std::uint64_t position = 0;
        Base::ResultWord result = Base::Result::Success;
    };
    struct GetItemInfoRequest {
        std::uint32_t handle = 0;
        DeviceItemInfo* info = nullptr;
        Base::ResultWord result = Base::Result::Success;
    };
    struct SetItemInfoRequest {
        std::uint32_t handle = 0;
        const DeviceItemInfo* info = nullptr;
        Base::ResultWord result = Base::Result::Success;
    };

    EventDevice();
    ~EventDevice() override;

    // Producer side. Once the device is stopped nothing waits: Open answers 0
    // with handle 0xFFFFFFFF, Create 0 with handle 0, and the others Success
    // with their preset outputs.
    Base::ResultWord Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle) override;
    Base::ResultWord Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                            const std::uint32_t* item) override;
    Base::ResultWord Close(std::uint32_t handle) override;
    Base::ResultWord Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done) override;
    Base::ResultWord Write(std::uint32_t handle, const void* data, std::uint32_t count,
                           std::uint32_t* done) override;
    Base::ResultWord Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                          std::uint64_t* position) override;
    Base::ResultWord GetItemInfo(std::uint32_t handle, DeviceItemInfo* info) override;
    Base::ResultWord SetItemInfo(std::uint32_t handle, const DeviceItemInfo* info) override;

    // The producer's stop, for a producer that is done (or for whoever ends
    // it): the device is stopped for good and a consumer waiting in
    // NextRequest is released with 0 (end answer Cancelled).
    void StopProducing();

    // Consumer side. Completes the request handed out by the previous call,
    // then waits for the next one whose code is in the mask; requests outside
    // the mask are completed with their presets on the way. Mask 0 stops the
    // device for good, releases a waiting producer and answers 0; so does
    // every call after that. The wait also ends, answering 0, when the
    // producer stops (StopProducing) or when the thread that made the first
    // producer call ends, having made no stop: GetEndAnswer then tells which.
    std::uint32_t NextRequest(std::uint32_t mask);

    // Consumer side, in place of NextRequest: the requests whose code is in
    // the mask are served by `serve`, called on the producer's own thread
    // inside the producer's call, one at a time and in the order made, while
    // the consumer thread sleeps in WaitWhileServing; the others are answered
    // with their presets. `serve` reads and answers the record as a consumer
    // of NextRequest does (GetCreateRequest ...) and answers false to stop
    // the device as NextRequest(0) does. A request then costs no hand-over
    // between threads: where each entry takes a create, a write and a close,
    // the two wake-ups of every hand-over cost more than the entry's own work.
    // Set before the callback table is handed to the producer.
    using ServeFunction = std::function<bool(std::uint32_t code)>;
    void ServeOnProducerThread(std::uint32_t mask, ServeFunction serve);
    // Sleeps until the serving ends: `serve` answered false, the producer
    // stopped, or the thread that made the first producer call ended; answers
    // 0 as NextRequest does then, with GetEndAnswer telling which. An
    // exception `serve` threw stopped the device and is thrown again here.
    std::uint32_t WaitWhileServing();

    // How the exchange ended: Success while running and after the consumer's
    // own stop, Cancelled after the producer's stop, ProducerEnded when the
    // producer thread ended (or died) without one.
    static constexpr Base::ResultWord ProducerEnded = Base::Result::SystemError;
    Base::ResultWord GetEndAnswer() const noexcept { return endAnswer_; }

    // The record of the request handed out, when its code matches; else null.
    CreateRequest* GetCreateRequest() noexcept;
    CloseRequest* GetCloseRequest() noexcept;
    WriteRequest* GetWriteRequest() noexcept;

    bool IsStopped() const noexcept { return stopped_; }

private:
    // Posts the current request and waits until it is done, or serves it
    // here when serving. False, without posting, once the device is stopped.
    bool Post(std::uint32_t code);
    // Serves a request on the producer's thread. False once the device is
    // stopped.
    bool ServeHere(std::uint32_t code);
    // Gives a request that the consumer never answered the stopped device's answer.
    void AnswerStopped(std::uint32_t code) noexcept;
    // Stops the device from the consumer's side with the given end answer.
    void StopConsuming(Base::ResultWord endAnswer);
    // Waits for a pending request; false when the producer stopped or its
    // thread ended first, with the end answer set.
    bool WaitForRequest();
    // Marks the pending request done and wakes its producer.
    void CompleteRequest() noexcept;
    // Sets bits of the state word and wakes whoever sleeps on it.
    void Signal(LONG bits) noexcept;
    // Sleeps until the state word no longer holds `seen`.
    void WaitWhile(LONG seen) noexcept;
    // The thread pool's callback; `key` is the number the device's watch
    // was registered under, never the device itself.
    static VOID CALLBACK ProducerThreadEnded(void* key, BOOLEAN timedOut);

    // The bits of the state word.
    static constexpr LONG kPosted = 1;           // a request waits for its answer
    static constexpr LONG kProducerStopped = 2;  // StopProducing was called
    static constexpr LONG kProducerEnded = 4;    // the first producer's thread ended
    static constexpr LONG kServingStopped = 8;   // the serve function stopped the device
    volatile LONG state_ = 0;
    // Guards changes of the state word; its waiters sleep on stateChanged_.
    SRWLOCK stateLock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE stateChanged_ = CONDITION_VARIABLE_INIT;

    // Orders the stop against a producer that is about to post, so that a
    // request posted just before the stop is still released.
    SRWLOCK stopLock_ = SRWLOCK_INIT;
    volatile bool stopped_ = false;
    Base::ResultWord endAnswer_ = Base::Result::Success;

    // The wait the thread pool keeps on the producer's thread; its end sets
    // kProducerEnded. Unregistered (waiting for a callback under way) before
    // the device goes.
    struct RegisteredWaitTraits {
        using Handle = HANDLE;
        static Handle Empty() noexcept { return nullptr; }
        static bool IsValid(Handle handle) noexcept { return handle != nullptr; }
        static void Close(Handle handle) noexcept { ::UnregisterWaitEx(handle, INVALID_HANDLE_VALUE); }
    };
    // The thread of the first producer call; declared before its wait, so the
    // wait goes first.
    Base::UniqueHandle producerThread_;
    Base::UniqueResource<RegisteredWaitTraits> producerWatch_;
    // The number the watch's callback finds this device by while it lives
    // (0 while nothing is watched).
    std::uintptr_t watchKey_ = 0;
    std::uint32_t code_ = 0;
    bool handedOut_ = false;  // consumer thread only (the serving producer's while it serves)

    // Set before the producer's first call and never changed after. The
    // lock is held while a request is served, so that the consumer leaves
    // its wait only once no request is being served any more.
    SRWLOCK serveLock_ = SRWLOCK_INIT;
    ServeFunction serve_;
    std::uint32_t serveMask_ = 0;
    std::exception_ptr serveFailure_;

    OpenRequest open_;
    CreateRequest create_;
    CloseRequest close_;
    ReadRequest read_;
    WriteRequest write_;
    SeekRequest seek_;
    GetItemInfoRequest getItemInfo_;
    SetItemInfoRequest setItemInfo_;
};

} // namespace Common
