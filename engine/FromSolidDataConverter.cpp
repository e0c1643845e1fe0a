/*
 * Cuts the decoded stream of a solid block into entries. PrepareBlock or ContinueBlock positions
 * the input, then OnBeginRead sets how many bytes the entry is owed and OnRead hands them out.
 * Decoded bytes that an entry does not need stay in outBuffer_, tracked by buffered_ and
 * delivered_, and serve the next entry before anything more is decoded. The entries must therefore
 * be read in stream order.
 */
#include "engine/FromSolidDataConverter.h"

namespace srnd {

FromSolidDataConverter::~FromSolidDataConverter()
{
    ReleaseCoder();
}

ResultWord FromSolidDataConverter::PrepareBlock(const ConverterJob& job, std::uint64_t carry,
                                                std::uint32_t blockIndex, std::uint32_t handle)
{
    Reset();
    job_ = job;
    ready_ = false;
    if (!job_.archive.GetRaw() || !job_.coders)
        return ConverterStatus::NotReady;
    const ResultWord opened = OpenBlock(carry, blockIndex, handle);
    // ContinueBlock refuses to work until an open has succeeded.
    ready_ = IsSuccess(opened);
    return opened;
}

// Finalises a running coder stream before its instance is released; safe to repeat because
// coderOpen_ is cleared.
void FromSolidDataConverter::ReleaseCoder()
{
    if (coderOpen_ && HasCoder())
        CoderLinker()->FinalUncompress(CoderInstance());
    coderOpen_ = false;
    coder_.ReleaseInstance();
}

void FromSolidDataConverter::OnReset()
{
    savedRemainder_ = 0;
    coderPending_ = false;
    packedRemaining_ = 0;
    buffered_ = 0;
    delivered_ = 0;
    leftover_ = false;
    // The coder goes before the buffers, since it was handed a pointer into inBuffer_.
    ReleaseCoder();
    inBuffer_.Release();
    outBuffer_.Release();
}

ResultWord FromSolidDataConverter::OpenBlock(std::uint64_t carry, std::uint32_t blockIndex, std::uint32_t handle)
{
    ReleaseCoder();
    buffered_ = delivered_ = 0;
    leftover_ = false;
    const ResultWord setUp = SetUpSolidBlock(blockIndex, false);
    if (!IsSuccess(setUp))
        return setUp;
    // Set before the seek, so a failed seek still leads to a finalised coder.
    coderOpen_ = true;
    const ResultWord sought = SeekFromStart(handle, static_cast<std::uint64_t>(block_.GetDataPosition()));
    if (!IsSuccess(sought))
        return sought;
    packedRemaining_ = static_cast<std::uint64_t>(block_.GetPackedSize());
    coderPending_ = false;
    savedRemainder_ = carry;
    readChunk_ = bufferBlock_.inBufferSize;
    return setUp;
}

// Changes only the input side. The coder, its pending output and undelivered decoded bytes are
// left as they are, because the stream runs on across the block border.
ResultWord FromSolidDataConverter::ContinueBlock(std::uint64_t carry, std::uint32_t blockIndex, std::uint32_t handle)
{
    if (!ready_ || !coderOpen_ || !HasCoder() || blockIndex >= blocks_.GetCount())
        return ConverterStatus::NotReady;
    block_ = blocks_.GetAt(blockIndex);
    const ResultWord sought = SeekFromStart(handle, static_cast<std::uint64_t>(block_.GetDataPosition()));
    if (!IsSuccess(sought))
        return sought;
    packedRemaining_ = static_cast<std::uint64_t>(block_.GetPackedSize());
    savedRemainder_ = carry;
    return Result::Success;
}

ResultWord FromSolidDataConverter::OnBeginRead(std::uint32_t, std::uint32_t entryIndex, std::uint32_t)
{
    if (entryIndex >= entries_.GetCount())
        return ConverterStatus::NoEntry;
    entry_ = entries_.GetAt(entryIndex);
    entryRemaining_ = static_cast<std::uint64_t>(entry_.GetOriginalSize());
    // A carried remainder replaces the full size once. If 600 of an entry's 1000 bytes came from
    // the previous block, the carry is 400 and the entry begins with 400 owed; clearing it lets
    // the next entry start at its own size.
    if (savedRemainder_) {
        entryRemaining_ = savedRemainder_;
        savedRemainder_ = 0;
    }
    return Result::Success;
}

ResultWord FromSolidDataConverter::OnRead(std::uint32_t handle, const std::uint8_t** data, std::uint32_t* length,
                                          std::uint32_t* consumed, std::uint32_t* readCount)
{
    *data = nullptr;
    *length = 0;
    if (consumed)
        *consumed = 0;
    if (readCount)
        *readCount = 0;
    if (TakePending(data, length, consumed))
        return ConverterStatus::Chunk;
    if (!HasCoder())
        return ConverterStatus::NotReady;
    // An entry with nothing left is complete, whatever the block still holds.
    if (entryRemaining_ == 0)
        return ConverterStatus::BlockDone;
    // Input, coder and buffer are all empty while the entry is still owed bytes. If the block
    // ended exactly at an entry border, the next entry gets here on its first read and its whole
    // size is saved.
    if (packedRemaining_ == 0 && !coderPending_ && buffered_ == 0) {
        savedRemainder_ = entryRemaining_;
        return ConverterStatus::SolidBlockDone;
    }

    std::uint32_t taken = 0;
    // While leftover_ is set, the buffer holds bytes for coming entries and decoding would
    // overwrite them.
    if (!leftover_) {
        if (!coderPending_) {
            taken = static_cast<std::uint32_t>(packedRemaining_ < readChunk_ ? packedRemaining_ : readChunk_);
            const ResultWord read = ReadExactly(handle, inBuffer_.data, taken);
            if (!IsSuccess(read))
                return read;
            if (readCount)
                *readCount = taken;
            const ResultWord prepared = CoderLinker()->PrepareUncompressBuffer(CoderInstance(), inBuffer_.data, taken);
            if (!IsSuccess(prepared))
                return prepared;
            packedRemaining_ -= taken;
        }
        std::uint32_t produced = 0;
        const ResultWord decoded =
            CoderLinker()->UncompressBuffer(CoderInstance(), outBuffer_.data, bufferBlock_.outBufferSize, &produced);
        // Only these two codes go on: Success leaves output pending, SuccessUsedUp makes the next
        // decode read packed bytes first.
        if (decoded != Result::Success && decoded != Base::Result::SuccessUsedUp)
            return decoded;
        buffered_ = produced;
        delivered_ = 0;
        coderPending_ = decoded == Result::Success;
    }

    if (buffered_ > 0) {
        *data = outBuffer_.data + delivered_;
        // Example: 1000 decoded bytes for entries of 300 and 700. The first gets 300, leaving
        // buffered_ 700 and delivered_ 300; the second starts at offset 300 and takes the rest
        // through the else branch, which clears leftover_.
        if (entryRemaining_ < buffered_) {
            *length = static_cast<std::uint32_t>(entryRemaining_);
            buffered_ -= entryRemaining_;
            delivered_ += entryRemaining_;
            leftover_ = true;  // the rest belongs to the next entries
        } else {
            *length = static_cast<std::uint32_t>(buffered_);
            buffered_ = 0;
            delivered_ = 0;
            leftover_ = false;
        }
        entryRemaining_ -= *length;
    }
    // Zero when the chunk came from buffered bytes or pending coder output.
    if (consumed)
        *consumed = taken;
    return entryRemaining_ == 0 ? ConverterStatus::BlockDone : ConverterStatus::Chunk;
}

}  // namespace srnd
