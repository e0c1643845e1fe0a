#pragma once

// What the coder libraries share between the coder contract and a streaming
// compression library: the bookkeeping of one run (what the host announced at
// init, what went in and came out), the answers of the buffer calls, and the
// checks that turn a damaged or truncated stream into a failure word instead
// of a success with short output. A coder derives from StreamCoder and only
// steps its library.
//
// Buffer call answers: 1 while the output room was filled and more may follow
// for the same input; 769 once the input block is used up and everything the
// library could make of it has been delivered (a library that holds decoded
// bytes is drained before 769, whatever the room size); a failure word ends
// the run. A step that neither takes input nor gives output while both are
// possible is a failure too, so no host loops on a coder.

#include "common/CoderInnerObject.h"
#include "common/FormatInfo.h"
#include "platform/ResultWords.h"

#include <cstddef>
#include <cstdint>

namespace Plugins::Coders {

// The data of a block does not decode: damaged, truncated, or followed by bytes
// that belong to no stream. The engine's data integrity word.
inline constexpr Base::ResultWord kDamagedData = 0x2000000;

// An original size the host does not know.
inline constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};

class StreamCoder : public Common::Coder::InnerObject {
public:
    // Where a decoding step left the stream.
    enum class StreamState {
        Running,     // more of the stream must follow
        AtBoundary,  // the stream may end here or go on (between bzip2 members)
        Ended,       // the stream has ended; nothing may follow
    };

    Base::ResultWord OnInitCompress(CoderBufferBlock* sizes) override
    {
        ResetRun(*sizes);
        // A compressed block's original size is always the host's to give;
        // its packed size is not known yet.
        originalTotal_ = sizes->originalSize;
        const Base::ResultWord started = StartCompress(RequestedLevel(), *sizes);
        AnnounceSizes(sizes);
        return started;
    }

    Base::ResultWord OnInitUncompress(CoderBufferBlock* sizes) override
    {
        ResetRun(*sizes);
        const Base::ResultWord started = StartUncompress(*sizes);
        AnnounceSizes(sizes);
        return started;
    }

    Base::ResultWord OnPrepareCompress(const void* data, std::uint32_t count) override
    {
        if (ended_ && count)
            return Base::Result::NotAllowed;
        return Take(data, count);
    }

    Base::ResultWord OnFlush() override
    {
        flushed_ = true;
        return Base::Result::Success;
    }

    Base::ResultWord OnPrepareUncompress(const void* data, std::uint32_t count) override
    {
        if (failure_)
            return failure_;
        // Bytes after the end of the stream belong to no stream.
        if (state_ == StreamState::Ended && count)
            return Fail(kDamagedData);
        return Take(data, count);
    }

    Base::ResultWord OnCompressBuffer(void* output, std::uint32_t capacity, std::uint32_t* produced) override
    {
        const Base::ResultWord checked = CheckRoom(output, capacity, produced);
        if (checked != Base::Result::Success)
            return checked;
        if (ended_)
            return Base::Result::SuccessUsedUp;
        // A block announced as empty ends without any input or flush call.
        const bool finish = flushed_ || (!prepared_ && originalTotal_ == 0);
        auto* out = static_cast<std::uint8_t*>(output);
        std::size_t outLeft = capacity;
        bool ended = false;
        const Base::ResultWord stepped = StepCompress(out, outLeft, finish, ended);
        *produced = capacity - static_cast<std::uint32_t>(outLeft);
        if (!Base::IsSuccess(stepped))
            return Fail(stepped);
        if (ended) {
            ended_ = true;
            return Base::Result::SuccessUsedUp;
        }
        if (outLeft == 0)
            return Base::Result::Success;
        // Room left, input left or a finish pending, and no end: the library is stuck.
        if (left_ || finish)
            return Fail(kDamagedData);
        return Base::Result::SuccessUsedUp;
    }

    Base::ResultWord OnUncompressBuffer(void* output, std::uint32_t capacity, std::uint32_t* produced) override
    {
        const Base::ResultWord checked = CheckRoom(output, capacity, produced);
        if (checked != Base::Result::Success)
            return checked;
        if (state_ == StreamState::Ended)
            return Base::Result::SuccessUsedUp;
        auto* out = static_cast<std::uint8_t*>(output);
        std::size_t outLeft = capacity;
        StreamState state = state_;
        const Base::ResultWord stepped = StepUncompress(out, outLeft, state);
        const std::uint32_t count = capacity - static_cast<std::uint32_t>(outLeft);
        *produced = count;
        if (!Base::IsSuccess(stepped))
            return Fail(stepped);
        state_ = state;
        producedTotal_ += count;
        if (originalTotal_ != kUnknownSize && producedTotal_ > originalTotal_)
            return Fail(kDamagedData);
        if (state_ == StreamState::Ended)
            return left_ ? Fail(kDamagedData) : CheckComplete();
        if (outLeft == 0)
            return Base::Result::Success;
        if (left_)
            return Fail(kDamagedData);
        // Every packed byte of the block is in and the stream has not ended.
        if (sizesKnown_ && receivedTotal_ >= packedTotal_) {
            if (state_ != StreamState::AtBoundary)
                return Fail(kDamagedData);
            state_ = StreamState::Ended;
            return CheckComplete();
        }
        return Base::Result::SuccessUsedUp;
    }

    Base::ResultWord OnFinalCompress() override
    {
        EndCompress();
        left_ = 0;
        next_ = nullptr;
        return Base::Result::SuccessUsedUp;
    }

    // A stream cut short is reported here at the latest, when the host did not
    // announce the block's sizes. A block announced without sizes that got no
    // input is an empty block, not a damaged one.
    Base::ResultWord OnFinalUncompress() override
    {
        EndUncompress();
        left_ = 0;
        next_ = nullptr;
        if (failure_)
            return failure_;
        if (state_ == StreamState::Running && (receivedTotal_ || sizesKnown_))
            return kDamagedData;
        return Base::Result::SuccessUsedUp;
    }

protected:
    // The library's buffer sizes: the host's in-buffer, its out-buffer and
    // the most it reads for one input block.
    virtual std::uint32_t InBufferSize() const = 0;
    virtual std::uint32_t OutBufferSize() const = 0;

    // Set up the library for a run; level is 1 (fastest) to 9 (best), 0 for
    // the library's default. The sizes are what the host announced.
    virtual Base::ResultWord StartCompress(int level, const CoderBufferBlock& announced) = 0;
    virtual Base::ResultWord StartUncompress(const CoderBufferBlock& announced) = 0;
    // Run the library over next_/left_ (advancing them) into out/outLeft
    // (advancing them) until the room is full, the input is used up and
    // nothing more can be made of it, or the stream ends. With finish the
    // input given is the last and the stream is to be completed.
    virtual Base::ResultWord StepCompress(std::uint8_t*& out, std::size_t& outLeft, bool finish, bool& ended) = 0;
    virtual Base::ResultWord StepUncompress(std::uint8_t*& out, std::size_t& outLeft, StreamState& state) = 0;
    // Free the library's state; called again on an ended run it does nothing.
    virtual void EndCompress() = 0;
    virtual void EndUncompress() = 0;

    // Original size of the block the host announced at init, kUnknownSize
    // when it gave no sizes.
    std::uint64_t AnnouncedOriginalSize() const { return originalTotal_; }

    const std::uint8_t* next_ = nullptr;
    std::uint32_t left_ = 0;

private:
    int RequestedLevel() const
    {
        const std::int32_t level = compressOption_.GetParam(Common::Helper::CompressOption::kParam2);
        if (level <= 0)
            return 0;
        return level > 9 ? 9 : level;
    }

    void ResetRun(const CoderBufferBlock& announced)
    {
        next_ = nullptr;
        left_ = 0;
        // A block announced with no sizes at all leaves them open; otherwise
        // the packed size is all the input there is.
        sizesKnown_ = announced.readSize || announced.originalSize;
        packedTotal_ = announced.readSize;
        originalTotal_ = sizesKnown_ ? announced.originalSize : kUnknownSize;
        receivedTotal_ = 0;
        producedTotal_ = 0;
        prepared_ = false;
        flushed_ = false;
        ended_ = false;
        state_ = StreamState::Running;
        failure_ = 0;
    }

    void AnnounceSizes(CoderBufferBlock* sizes) const
    {
        sizes->inBufferSize = InBufferSize();
        sizes->outBufferSize = OutBufferSize();
        sizes->readSize = InBufferSize();
    }

    Base::ResultWord Take(const void* data, std::uint32_t count)
    {
        if (!data && count)
            return Base::Result::BadArgument;
        next_ = static_cast<const std::uint8_t*>(data);
        left_ = count;
        receivedTotal_ += count;
        prepared_ = true;
        return Base::Result::Success;
    }

    Base::ResultWord CheckRoom(void* output, std::uint32_t capacity, std::uint32_t* produced)
    {
        if (!produced)
            return Base::Result::BadArgument;
        *produced = 0;
        if (failure_)
            return failure_;
        if (!output || !capacity)
            return Base::Result::BadArgument;
        // A coder cannot work in place: the output would overwrite input it has
        // not read yet.
        const auto* room = static_cast<const std::uint8_t*>(output);
        if (left_ && room < next_ + left_ && next_ < room + capacity)
            return Base::Result::BadArgument;
        return Base::Result::Success;
    }

    Base::ResultWord CheckComplete()
    {
        if (originalTotal_ != kUnknownSize && producedTotal_ != originalTotal_)
            return Fail(kDamagedData);
        return Base::Result::SuccessUsedUp;
    }

    Base::ResultWord Fail(Base::ResultWord word)
    {
        failure_ = word;
        return word;
    }

    bool sizesKnown_ = false;
    std::uint64_t packedTotal_ = 0;
    std::uint64_t originalTotal_ = kUnknownSize;
    std::uint64_t receivedTotal_ = 0;
    std::uint64_t producedTotal_ = 0;
    bool prepared_ = false;
    bool flushed_ = false;
    bool ended_ = false;
    StreamState state_ = StreamState::Running;
    Base::ResultWord failure_ = 0;
};

}  // namespace Plugins::Coders
