#pragma once

// A compression library's work on a fiber of its own. Such a library pulls its
// input through a read callback and pushes its output through a write
// callback, while the coder contract pushes input blocks and pulls output. The
// work therefore runs on the fiber: when it needs input that has not come, or
// has filled the host's room, it switches back to the host, which answers the
// buffer call and later resumes it. Everything stays on the host's thread, one
// side at a time.

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Plugins::Coders {

class WorkerFiber {
public:
    using Work = void (*)(void* context);

    WorkerFiber() = default;
    WorkerFiber(const WorkerFiber&) = delete;
    WorkerFiber& operator=(const WorkerFiber&) = delete;
    ~WorkerFiber() { Stop(); }

    // Makes the fiber for one run of work(context), which begins at the first
    // resume. False when no fiber can be made.
    bool Start(Work work, void* context, SIZE_T stackReserve)
    {
        Stop();
        work_ = work;
        context_ = context;
        done_ = aborting_ = false;
        fiber_ = CreateFiberEx(kStackCommit, stackReserve, FIBER_FLAG_FLOAT_SWITCH, &WorkerFiber::Main, this);
        return fiber_ != nullptr;
    }

    // Work that stopped halfway is let run to its end with Aborting() set,
    // so the library frees what it holds before the fiber goes.
    void Stop()
    {
        if (!fiber_)
            return;
        if (!done_) {
            aborting_ = true;
            Resume();
        }
        DeleteFiber(fiber_);
        fiber_ = nullptr;
    }

    bool Started() const { return fiber_ != nullptr; }
    // The work has returned.
    bool Done() const { return done_; }
    // The run is being abandoned: the work's callbacks are to fail.
    bool Aborting() const { return aborting_; }
    // Whether the caller runs on the thread that last resumed the work.
    bool OnHostThread() const { return GetCurrentThreadId() == hostThread_; }

    // Host side: runs the work with out/outLeft as the room for its output,
    // until it switches back or returns; out and outLeft then stand past what
    // it wrote. False when the thread cannot become a fiber for the switch.
    bool ResumeInto(std::uint8_t*& out, std::size_t& outLeft)
    {
        room_ = out;
        roomLeft_ = outLeft;
        if (!Resume())
            return false;
        out = room_;
        outLeft = roomLeft_;
        room_ = nullptr;
        roomLeft_ = 0;
        return true;
    }

    // Work side: back to the host.
    void ReturnToHost() { SwitchToFiber(hostFiber_); }

    // Work side: copies what fits of the bytes into the room; the count copied.
    std::size_t Fill(const std::uint8_t* bytes, std::size_t size)
    {
        const std::size_t count = std::min(size, roomLeft_);
        if (count) {
            std::memcpy(room_, bytes, count);
            room_ += count;
            roomLeft_ -= count;
        }
        return count;
    }

    bool RoomFull() const { return roomLeft_ == 0; }

private:
    static constexpr SIZE_T kStackCommit = 64 * 1024;

    static void __stdcall Main(void* parameter)
    {
        auto* self = static_cast<WorkerFiber*>(parameter);
        self->work_(self->context_);
        self->done_ = true;
        // A fiber must never return; the host deletes it.
        for (;;)
            self->ReturnToHost();
    }

    // The host thread becomes a fiber only for the switch.
    bool Resume()
    {
        bool converted = false;
        if (IsThreadAFiber()) {
            // The headers' inline GetCurrentFiber reads the thread block through a
            // segment register at a fixed offset, which GCC takes for an access to
            // a zero-length array and warns about; the read is the documented one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
            hostFiber_ = GetCurrentFiber();
#pragma GCC diagnostic pop
        } else {
            hostFiber_ = ConvertThreadToFiberEx(nullptr, FIBER_FLAG_FLOAT_SWITCH);
            if (!hostFiber_)
                return false;
            converted = true;
        }
        hostThread_ = GetCurrentThreadId();
        SwitchToFiber(fiber_);
        if (converted)
            ConvertFiberToThread();
        hostFiber_ = nullptr;
        return true;
    }

    Work work_ = nullptr;
    void* context_ = nullptr;
    void* fiber_ = nullptr;
    void* hostFiber_ = nullptr;
    DWORD hostThread_ = 0;
    bool done_ = false;
    bool aborting_ = false;
    std::uint8_t* room_ = nullptr;
    std::size_t roomLeft_ = 0;
};

}  // namespace Plugins::Coders
