/*
 * Packs the bytes of consecutive entries into one coder stream, ignoring entry borders when it
 * fills the input buffer. PrepareBlock or ContinueBlock opens the block, then OnBeginRead and
 * repeated OnRead calls run for each entry until the block is complete. The coder gets data once
 * the buffer holds a full portion, so a small entry may end without output. An entry cut off by
 * the block's end leaves its rest in carry_, to be passed in when the next block is opened.
 */
#include "engine/ToSolidDataConverter.h"

#include "common/DeviceHelper.h"

namespace srnd {

ToSolidDataConverter::~ToSolidDataConverter()
{
    ReleaseCoder();
}

ResultWord ToSolidDataConverter::PrepareBlock(std::uint32_t blockIndex, const ConverterJob& job, std::uint64_t carry)
{
    solidBlock_ = blockIndex;
    job_ = job;
    need_ = 0;
    // Attach refuses to work unless ready_ is set, so it is set provisionally here and replaced by
    // Attach's outcome.
    carry_ = carry;
    // Unlike the per-entry converters, a solid writer needs no format instance.
    ready_ = job_.archive.GetRaw() && job_.coders;
    const ResultWord attached = Attach();
    ready_ = IsSuccess(attached);
    return attached;
}

ResultWord ToSolidDataConverter::ContinueBlock(std::uint32_t blockIndex, std::uint64_t carry)
{
    // Output still pending belongs to the previous block and must be fetched before the stream
    // moves on.
    if (!ready_ || !coderOpen_ || !HasCoder() || coderPending_ || blockIndex >= blocks_.GetCount())
        return ConverterStatus::NotReady;
    solidBlock_ = blockIndex;
    block_ = blocks_.GetAt(blockIndex);
    blockRemaining_ = static_cast<std::uint64_t>(block_.GetOriginalSize());
    carry_ = carry;
    need_ = 0;
    fill_ = 0;
    checksum_ = 0;
    // Cleared for the new block, so SetStreamGoesOn has to be called after this when the stream
    // goes on yet again.
    streamGoesOn_ = false;
    return Result::Success;
}

ResultWord ToSolidDataConverter::Attach()
{
    if (!ready_)
        return ConverterStatus::NotReady;
    // The old stream is finished before the setup puts another coder in its place.
    ReleaseCoder();
    const ResultWord setUp = SetUpSolidBlock(solidBlock_, true);
    if (!IsSuccess(setUp))
        return setUp;
    coderOpen_ = true;
    blockRemaining_ = static_cast<std::uint64_t>(block_.GetOriginalSize());
    coderPending_ = false;
    checksum_ = 0;
    fill_ = 0;
    fillCapacity_ = bufferBlock_.inBufferSize;
    return Result::Success;
}

// FinalCompress needs the live instance, so it comes before the release. With coderOpen_ cleared,
// a repeated call does not finish the stream again.
void ToSolidDataConverter::ReleaseCoder()
{
    if (coderOpen_ && HasCoder())
        CoderLinker()->FinalCompress(CoderInstance());
    coderOpen_ = false;
    coder_.ReleaseInstance();
}

void ToSolidDataConverter::OnReset()
{
    carry_ = need_ = fill_ = blockRemaining_ = 0;
    coderPending_ = false;
    ReleaseCoder();
}

ResultWord ToSolidDataConverter::OnBeginRead(std::uint32_t handle, std::uint32_t entryIndex, std::uint32_t)
{
    if (entryIndex >= entries_.GetCount())
        return ConverterStatus::NoEntry;
    entry_ = entries_.GetAt(entryIndex);
    const auto size = static_cast<std::uint64_t>(entry_.GetOriginalSize());
    entryRemaining_ = size;
    // For an entry of 1000 bytes with a carry of 300, reading starts at offset 700 and 300 bytes
    // remain. The carry is then zeroed, so it applies to the block's first entry alone.
    if (carry_) {
        // The entry began in the previous block: read its rest.
        const ResultWord sought = SeekFromStart(handle, size - carry_);
        if (!IsSuccess(sought))
            return sought;
        entryRemaining_ = carry_;
        carry_ = 0;
    }
    return Result::Success;
}

// Adds the current entry's bytes to the portion being gathered; need_ is what an unfinished
// portion still lacks. With a target of 100, an entry of 30 leaves need_ at 70, one of 50 leaves
// 20, and one of 60 gives 20 to complete it and keeps 40. An empty entry adds nothing.
ResultWord ToSolidDataConverter::Fill(std::uint32_t handle, std::uint32_t* read, std::uint64_t* fillSize)
{
    const std::uint64_t target = blockRemaining_ < fillCapacity_ ? blockRemaining_ : fillCapacity_;
    *fillSize = target;
    std::uint64_t count = 0;
    if (need_ > 0) {
        if (entryRemaining_ >= need_) {
            count = need_;
            need_ = 0;
        } else {
            count = entryRemaining_;
            need_ -= count;
        }
    } else if (entryRemaining_ >= target - fill_) {
        count = target - fill_;
    } else {
        count = entryRemaining_;
        need_ = target - fill_ - count;
    }
    *read = static_cast<std::uint32_t>(count);
    const ResultWord answer = ReadExactly(handle, inBuffer_.data + fill_, static_cast<std::uint32_t>(count));
    if (!IsSuccess(answer))
        return answer;
    entryRemaining_ -= count;
    fill_ += count;
    // blockRemaining_ drops only when a portion is complete, which keeps target the same across
    // the calls that fill it. When the block is used up, the entry's unread rest becomes the
    // carry.
    if (fill_ == target) {
        blockRemaining_ -= target;
        fill_ = 0;
        if (blockRemaining_ == 0)
            carry_ = entryRemaining_;
        return Result::Success;
    }
    return ConverterStatus::BlockDone;
}

ResultWord ToSolidDataConverter::OnRead(std::uint32_t handle, const std::uint8_t** data, std::uint32_t* length,
                                        std::uint32_t* consumed, std::uint32_t* readCount)
{
    *data = nullptr;
    *length = 0;
    if (consumed)
        *consumed = 0;
    if (readCount)
        *readCount = 0;
    if (!HasCoder())
        return ConverterStatus::NotReady;

    std::uint64_t fillSize = 0;
    bool filled = false;
    if (!coderPending_) {
        std::uint32_t read = 0;
        const ResultWord answer = Fill(handle, &read, &fillSize);
        if (readCount)
            *readCount = read;
        // BlockDone from Fill means the entry ended before the portion was full. The coder stays
        // untouched, and readCount still reports the bytes taken.
        if (answer != Result::Success)
            return answer;
        filled = true;
        AddToChecksum(inBuffer_.data, static_cast<std::uint32_t>(fillSize));
        const ResultWord prepared =
            CoderLinker()->PrepareCompressBuffer(CoderInstance(), inBuffer_.data, static_cast<std::uint32_t>(fillSize));
        if (!IsSuccess(prepared))
            return prepared;
        if (blockRemaining_ == 0 && !streamGoesOn_)
            CoderLinker()->FlushCompressBuffer(CoderInstance());
    }

    std::uint32_t produced = 0;
    const ResultWord coded =
        CoderLinker()->CompressBuffer(CoderInstance(), outBuffer_.data, bufferBlock_.outBufferSize, &produced);
    if (!IsSuccess(coded))
        return coded;
    *data = outBuffer_.data;
    *length = produced;
    // consumed counts the whole portion, readCount just this call's bytes: if the third entry adds
    // 20 to complete 100, they are 100 and 20.
    if (consumed)
        *consumed = filled ? static_cast<std::uint32_t>(fillSize) : 0;
    coderPending_ = coded == Result::Success;

    // A finished entry is reported only after the coder's pending output is out; until then the
    // caller keeps calling for the same entry.
    if (blockRemaining_ > 0 || coderPending_)
        return entryRemaining_ > 0 || coderPending_ ? ConverterStatus::Chunk : ConverterStatus::BlockDone;
    return ConverterStatus::SolidBlockDone;
}

}  // namespace srnd
