/*
 * Passes a block's stored bytes on unchanged, either read from a handle by OnRead or taken from
 * the caller's buffer by OnConvert. BeginBlock has to come first in both cases, since it sets
 * remaining_, the bytes still due from the block; volumeSpace_, the room left on the volume, is
 * fetched when needed. Both methods finish a chunk with Status, which tells the caller whether the
 * block, the volume or both came to an end.
 */
#include "engine/ToNoConvDataConverter.h"

#include "common/FormatLinker.h"

namespace srnd {

void ToNoConvDataConverter::OnReset()
{
    volumeSpace_ = 0;
    remaining_ = 0;
    writeSpace_ = {};
}

ResultWord ToNoConvDataConverter::BeginBlock(std::uint32_t entryIndex, std::uint32_t blockIndex)
{
    if (entryIndex >= entries_.GetCount())
        return ConverterStatus::NoEntry;
    entry_ = entries_.GetAt(entryIndex);
    blocks_ = entry_.GetBlockList();
    blockCount_ = blocks_.GetCount();
    if (blockIndex >= blockCount_)
        return ConverterStatus::NoEntry;
    block_ = blocks_.GetAt(blockIndex);
    // Taken from the block's record and not computed, as the bytes do not change on the way.
    checksum_ = block_.GetChecksum();
    remaining_ = static_cast<std::uint64_t>(block_.GetPackedSize());
    volumeSpace_ = 0;
    return Result::Success;
}

ResultWord ToNoConvDataConverter::OnBeginConvert(std::uint32_t entryIndex, std::uint32_t blockIndex)
{
    return BeginBlock(entryIndex, blockIndex);
}

ResultWord ToNoConvDataConverter::OnBeginRead(std::uint32_t handle, std::uint32_t entryIndex,
                                              std::uint32_t blockIndex)
{
    const ResultWord begun = BeginBlock(entryIndex, blockIndex);
    if (!IsSuccess(begun))
        return begun;
    bufferBlock_ = CoderBufferBlock{kChunkSize, kChunkSize, kChunkSize, kChunkSize};
    const ResultWord allocated = AllocateBuffers(entry_.GetBufferMode() != 0);
    if (!IsSuccess(allocated))
        return allocated;
    const ResultWord sought = SeekFromStart(handle, static_cast<std::uint64_t>(block_.GetDataPosition()));
    return IsSuccess(sought) ? Result::Success : sought;
}

ResultWord ToNoConvDataConverter::QueryVolumeSpace()
{
    // Zero means not known, so the linker is asked at the first chunk of a block and again after
    // Status has used up the volume.
    if (volumeSpace_)
        return Result::Success;
    Common::Format::LinkerIntf* linker = job_.format.GetFormatLinker();
    if (!linker)
        return ConverterStatus::NotReady;
    writeSpace_ = {};
    const ResultWord answer = linker->GetAvailWriteSpaceInfo(job_.format.GetInstance(), &writeSpace_);
    if (!IsSuccess(answer))
        return answer;
    volumeSpace_ = writeSpace_.freeBytes;
    return Result::Success;
}

// Space that is exactly used up counts as a full volume: with 1000 bytes free and a chunk of 1000,
// the answer is VolumeFull if bytes remain and BlockDoneVolumeFull if not. With 1001 free, one
// byte is left and the answer is Chunk or BlockDone.
ResultWord ToNoConvDataConverter::Status(std::uint32_t length)
{
    if (volumeSpace_ > length) {
        volumeSpace_ -= length;
        return remaining_ > 0 ? ConverterStatus::Chunk : ConverterStatus::BlockDone;
    }
    volumeSpace_ = 0;
    return remaining_ > 0 ? ConverterStatus::VolumeFull : ConverterStatus::BlockDoneVolumeFull;
}

ResultWord ToNoConvDataConverter::OnRead(std::uint32_t handle, const std::uint8_t** data, std::uint32_t* length,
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
    const ResultWord space = QueryVolumeSpace();
    if (!IsSuccess(space))
        return space;
    std::uint64_t count = remaining_ < kChunkSize ? remaining_ : kChunkSize;
    // A chunk never runs past the free space, so the caller writes it whole.
    if (volumeSpace_ && count > volumeSpace_)
        count = volumeSpace_;
    const auto taken = static_cast<std::uint32_t>(count);
    std::uint32_t got = 0;
    const ResultWord read = ReadExactly(handle, inBuffer_.data, taken, &got);
    if (readCount)
        *readCount = got;
    if (!IsSuccess(read))
        return read;
    // Lowered only after a good read, and before Status, which decides by what is left.
    remaining_ -= taken;
    *data = inBuffer_.data;
    *length = taken;
    if (consumed)
        *consumed = taken;
    return Status(taken);
}

ResultWord ToNoConvDataConverter::OnConvert(const std::uint8_t* data, std::uint32_t length, const std::uint8_t** out,
                                            std::uint32_t* outLength, std::uint32_t* consumed)
{
    *out = nullptr;
    *outLength = 0;
    if (consumed)
        *consumed = 0;
    const ResultWord space = QueryVolumeSpace();
    if (!IsSuccess(space))
        return space;
    // Input beyond the block's end is left to the caller: of 500 bytes with 200 remaining, 200 go
    // out and consumed says 200. The output points into the caller's own buffer, so nothing is
    // copied.
    if (length > remaining_)
        length = static_cast<std::uint32_t>(remaining_);
    remaining_ -= length;
    *out = data;
    *outLength = length;
    if (consumed)
        *consumed = length;
    return Status(length);
}

}  // namespace srnd
