/*
 * Feeds the packed bytes of one entry block through the optional decryptor and the coder, or hands
 * out raw pieces at offsets it is told. OnBeginRead sets up the block and its counters, repeated
 * OnRead calls move the data, and OnEndEntry finalises the coder. Two counters steer decoding:
 * readable_ is what the current volume still offers, and packedRemaining_ is what the block still
 * needs. coderPending_ says that the coder has more output for input it already holds, so no new
 * input may be read yet.
 */
#include "engine/FromNormalDataConverter.h"

#include "common/DeviceHelper.h"
#include "common/FormatLinker.h"
#include "crypto/DeCryptor.h"
#include "engine/EventIntfOrigin.h"

#include <cstring>

namespace srnd {

// Covers an entry that was begun but never ended; after OnEndEntry coderOpen_ is false and nothing
// is finalised twice.
FromNormalDataConverter::~FromNormalDataConverter()
{
    if (coderOpen_ && HasCoder())
        CoderLinker()->FinalUncompress(CoderInstance());
}

void FromNormalDataConverter::OnReset()
{
    readable_ = 0;
    packedRemaining_ = 0;
    coderPending_ = false;
    readSpace_ = {};
    lastRawRead_ = 0;
    rawRead_ = false;
}

ResultWord FromNormalDataConverter::OnBeginRead(std::uint32_t handle, std::uint32_t entryIndex,
                                                std::uint32_t blockIndex)
{
    const ResultWord setUp = SetUpEntryBlock(entryIndex, blockIndex, false);
    if (!IsSuccess(setUp))
        return setUp;
    // Set before the allocation and the seek, which can fail, so that the coder is still finalised
    // later.
    coderOpen_ = true;
    if (keepCopy_) {
        const ResultWord allocated =
            copy_.Assign(nullptr, bufferBlock_.inBufferSize, Base::MemoryContainer::OwnsZeroed);
        if (!IsSuccess(allocated))
            return allocated;
    }
    packedRemaining_ = static_cast<std::uint64_t>(block_.GetPackedSize());
    readable_ = 0;
    readSpace_ = {};
    coderPending_ = false;
    checksum_ = 0;
    // Pieces bring their own offsets, so there is no seek here; numbering starts at the block
    // index.
    if (job_.archive.GetChunkedRead()) {
        piece_ = DataPieceRequest{};
        piece_.entryIndex = entryIndex;
        piece_.pieceNumber = blockIndex;
        return setUp;
    }
    return SeekFromStart(handle, static_cast<std::uint64_t>(block_.GetDataPosition()));
}

ResultWord FromNormalDataConverter::OnRead(std::uint32_t handle, const std::uint8_t** data, std::uint32_t* length,
                                           std::uint32_t* consumed, std::uint32_t* readCount)
{
    if (readCount)
        *readCount = 0;
    const ResultWord answer = job_.archive.GetChunkedRead() ? ReadDirected(handle, data, length, consumed)
                                                            : ReadDecoded(handle, data, length, consumed);
    if (readCount && consumed)
        *readCount = *consumed;
    return answer;
}

ResultWord FromNormalDataConverter::QueryReadSpace()
{
    // The plug-in is asked again only when the last answer is used up.
    if (readable_)
        return Result::Success;
    Common::Format::LinkerIntf* linker = job_.format.GetFormatLinker();
    if (!linker)
        return ConverterStatus::NotReady;
    // The plug-in fills the whole 16-byte record; its first half is the
    // readable bytes of the current volume.
    readSpace_ = {};
    const ResultWord answer = linker->GetAvailReadSpaceInfo(job_.format.GetInstance(), packedRemaining_,
                                                            &readSpace_.readable);
    if (!IsSuccess(answer))
        return answer;
    readable_ = readSpace_.readable;
    return Result::Success;
}

ResultWord FromNormalDataConverter::ReadDecoded(std::uint32_t handle, const std::uint8_t** data,
                                                std::uint32_t* length, std::uint32_t* consumed)
{
    *data = nullptr;
    *length = 0;
    if (consumed)
        *consumed = 0;
    // Cleared on each call, so that MadeRawRead speaks of the latest read only; a call that just
    // drains the coder leaves it false.
    if (keepCopy_)
        rawRead_ = false;
    if (!HasCoder())
        return ConverterStatus::NotReady;
    if (packedRemaining_ > 0) {
        const ResultWord space = QueryReadSpace();
        if (!IsSuccess(space))
            return space;
    }
    if (TakePending(data, length, consumed))
        return ConverterStatus::Chunk;

    std::uint32_t taken = 0;
    // Example: 100 packed bytes, readSize 64, a volume offering 80 and a large enough buffer. The
    // first read takes 64, leaving readable_ 16 and packedRemaining_ 36; the next takes 16,
    // leaving 0 and 20. Once the coder is drained, that call answers VolumeFull, and the following
    // one asks for space for the remaining 20.
    if (packedRemaining_ > 0 && !coderPending_) {
        // Never past the block's own packed bytes, whatever the volume holds.
        std::uint64_t count = readable_ < bufferBlock_.readSize ? readable_ : bufferBlock_.readSize;
        if (count > packedRemaining_)
            count = packedRemaining_;
        if (count > inBuffer_.capacity)
            count = inBuffer_.capacity;
        taken = static_cast<std::uint32_t>(count);
        readable_ -= taken;
        ResultWord answer = ReadExactly(handle, inBuffer_.data, taken);
        if (!IsSuccess(answer))
            return answer;
        packedRemaining_ -= taken;
        lastRawRead_ = taken;
        // The copy must be made before decryption, which is given this same buffer for its output.
        if (keepCopy_ && copy_.data) {
            std::memcpy(copy_.data, inBuffer_.data, taken < copy_.capacity ? taken : copy_.capacity);
            copy_.length = taken;
            rawRead_ = true;
        }
        const std::uint8_t* bytes = inBuffer_.data;
        std::uint32_t count32 = taken;
        if (entry_.GetCryptType() && job_.decryptor) {
            // packedRemaining_ is already reduced by this read, so zero means that these are the
            // block's last bytes. The decryptor gets its final flag only if the block is also the
            // entry's last.
            const bool last = IsLastBlockOfEntry() && packedRemaining_ == 0;
            std::uint8_t* plain = inBuffer_.data;
            count32 = job_.decryptor->Decrypt(inBuffer_.data, taken, &plain, last ? 1 : 0);
            if (count32 == Common::kCryptChunkFailed)
                return Result::IntegrityFailed;
            // Decrypt receives the address of plain and may change it, so the pointer is picked up
            // after the call, together with the returned count.
            bytes = plain;
        }
        answer = CoderLinker()->PrepareUncompressBuffer(CoderInstance(), bytes, count32);
        if (!IsSuccess(answer))
            return answer;
    }

    std::uint32_t produced = 0;
    const ResultWord decoded =
        CoderLinker()->UncompressBuffer(CoderInstance(), outBuffer_.data, bufferBlock_.outBufferSize, &produced);
    if (!IsSuccess(decoded))
        return decoded;
    *data = outBuffer_.data;
    *length = produced;
    if (consumed)
        *consumed = taken;
    AddToChecksum(outBuffer_.data, produced);
    // Plain Success means more output is waiting; another success code means the coder wants new
    // input.
    coderPending_ = decoded == Result::Success;

    // The block goes on in another volume. This is reported only after the coder is drained, so no
    // decoded bytes are held back across the change.
    if (readable_ == 0 && packedRemaining_ > 0 && !coderPending_)
        return ConverterStatus::VolumeFull;
    if (packedRemaining_ == 0 && !coderPending_)
        return ConverterStatus::BlockDone;
    return ConverterStatus::Chunk;
}

ResultWord FromNormalDataConverter::ReadDirected(std::uint32_t handle, const std::uint8_t** data,
                                                 std::uint32_t* length, std::uint32_t* consumed)
{
    *data = nullptr;
    *length = 0;
    if (consumed)
        *consumed = 0;
    if (TakePending(data, length, consumed))
        return ConverterStatus::Chunk;
    if (!job_.events)
        return ConverterStatus::NotReady;
    // Cleared so that values of the previous piece cannot pass for an answer to this request.
    piece_.length = 0;
    piece_.offset = 0;
    const ResultWord pieceAnswer = job_.events->SendDataPieceRequest(&piece_);
    if (!IsSuccess(pieceAnswer))
        return pieceAnswer;
    ResultWord answer = SeekFromStart(handle, piece_.offset);
    if (!IsSuccess(answer))
        return answer;
    // A piece larger than the buffer would overrun it: the plug-in is wrong.
    if (piece_.length > inBuffer_.capacity)
        return ConverterStatus::ShortRead;
    std::uint32_t got = 0;
    answer = ReadExactly(handle, inBuffer_.data, piece_.length, &got);
    if (!IsSuccess(answer))
        return answer;
    // Counted up only after a complete read, so a failed piece is asked for again under the same
    // number.
    ++piece_.pieceNumber;
    *data = inBuffer_.data;
    *length = got;
    if (consumed)
        *consumed = got;
    // The answer to the piece request is passed on, so its success code reaches the caller.
    return pieceAnswer;
}

ResultWord FromNormalDataConverter::OnEndEntry()
{
    if (!HasCoder() || !coderOpen_)
        return ConverterStatus::NotReady;
    // Cleared before the call, so even a failing FinalUncompress is not repeated by the
    // destructor; a second OnEndEntry gets NotReady.
    coderOpen_ = false;
    return CoderLinker()->FinalUncompress(CoderInstance());
}

}  // namespace srnd
