/*
 * Feeds an entry block's original bytes through the coder, and through the encryptor when the
 * entry has a crypt type, handing out one chunk per call. A block starts with OnBeginRead or
 * OnBeginConvert, goes on with OnRead or OnConvert until the status says it is done, and closes
 * with OnEndEntry. Both paths share inputRemaining_ (input still to take), coderPending_ (output
 * still to fetch before more input) and volumeSpace_ (room left in the volume). The status
 * returned with each chunk combines these three.
 */
#include "engine/ToNormalDataConverter.h"

#include "common/DeviceHelper.h"
#include "common/FormatLinker.h"
#include "crypto/EnCryptor.h"

#include <cstring>

namespace srnd {

ToNormalDataConverter::~ToNormalDataConverter()
{
    // A block abandoned halfway still lets its coder go.
    if (coderOpen_ && HasCoder())
        CoderLinker()->FinalCompress(CoderInstance());
}

// The counter behind sourceOffset belongs to the caller and must outlive the blocks coded here,
// since OnBeginRead reads it and OnEndEntry adds to it. With null, blocks are read from the start
// of the input.
ResultWord ToNormalDataConverter::Prepare(const ConverterJob& job, std::uint64_t* sourceOffset)
{
    const ResultWord prepared = DataConverter::Prepare(job);
    sourceOffset_ = sourceOffset;
    return prepared;
}

// Leaves coderOpen_ alone, so a coder still open is finished later by the destructor.
void ToNormalDataConverter::OnReset()
{
    inputRemaining_ = 0;
    volumeSpace_ = 0;
    coderPending_ = false;
    writeSpace_ = {};
}

ResultWord ToNormalDataConverter::BeginBlock(std::uint32_t entryIndex, std::uint32_t blockIndex)
{
    const ResultWord setUp = SetUpEntryBlock(entryIndex, blockIndex, true);
    if (!IsSuccess(setUp))
        return setUp;
    coderOpen_ = true;
    // Deliver passes the encryptor at most outBufferSize coder bytes at a time, so that much is
    // reserved up front.
    if (entry_.GetCryptType() && job_.encryptor)
        job_.encryptor->Reserve(bufferBlock_.outBufferSize);
    inputRemaining_ = static_cast<std::uint64_t>(block_.GetOriginalSize());
    // Zero means "not known": the first chunk of the block asks the format again.
    volumeSpace_ = 0;
    coderPending_ = false;
    return setUp;
}

ResultWord ToNormalDataConverter::OnBeginRead(std::uint32_t handle, std::uint32_t entryIndex,
                                              std::uint32_t blockIndex)
{
    const ResultWord begun = BeginBlock(entryIndex, blockIndex);
    if (!IsSuccess(begun))
        return begun;
    checksum_ = 0;
    // Blocks of one entry follow each other in the input. If the earlier blocks held 1000 original
    // bytes, the counter stands at 1000 and this block is read from there.
    const ResultWord sought = SeekFromStart(handle, sourceOffset_ ? *sourceOffset_ : 0);
    return IsSuccess(sought) ? begun : sought;
}

ResultWord ToNormalDataConverter::OnBeginConvert(std::uint32_t entryIndex, std::uint32_t blockIndex)
{
    return BeginBlock(entryIndex, blockIndex);
}

// Asks the format for free space when none is on record, which is at the start of a block and
// after Fits has set the space to zero. In between, the count kept by Fits is used.
ResultWord ToNormalDataConverter::QueryVolumeSpace()
{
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

// Without encryption the coder's chunk goes out as it is. Otherwise length becomes the encryptor's
// count, so Fits later measures the bytes really handed out and not what the coder produced.
ResultWord ToNormalDataConverter::Deliver(std::uint32_t produced, ResultWord coderAnswer, const std::uint8_t** data,
                                          std::uint32_t* length)
{
    *data = outBuffer_.data;
    *length = produced;
    if (!entry_.GetCryptType() || !job_.encryptor)
        return Result::Success;
    // The encryptor may close its stream just once per entry. In an entry of three blocks, the
    // flag is set in the third, when no input is left and the coder has nothing more to give.
    const bool last = IsLastBlockOfEntry() && inputRemaining_ == 0 && coderAnswer == Base::Result::SuccessUsedUp;
    std::uint8_t* encrypted = outBuffer_.data;
    const std::uint32_t count = job_.encryptor->Encrypt(outBuffer_.data, produced, &encrypted, last ? 1 : 0);
    // A chunk the encryptor could not take fails the entry rather than
    // leaving a hole in its data.
    if (count == Common::kCryptChunkFailed)
        return Result::IntegrityFailed;
    *data = encrypted;
    *length = count;
    return Result::Success;
}

// With 100 bytes free, a chunk of 60 fits and leaves 40; a following chunk of 40 does not, as the
// space must be strictly larger. The zero stored then makes QueryVolumeSpace ask anew for the next
// chunk.
bool ToNormalDataConverter::Fits(std::uint32_t length)
{
    if (volumeSpace_ > length) {
        volumeSpace_ -= length;
        return true;
    }
    volumeSpace_ = 0;
    return false;
}

ResultWord ToNormalDataConverter::OnRead(std::uint32_t handle, const std::uint8_t** data, std::uint32_t* length,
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
    ResultWord answer = QueryVolumeSpace();
    if (!IsSuccess(answer))
        return answer;

    std::uint32_t taken = 0;
    // While the coder still holds output, no input is read, and the call reports 0 bytes consumed
    // even though it may deliver a chunk.
    if (inputRemaining_ > 0 && !coderPending_) {
        taken = static_cast<std::uint32_t>(
            inputRemaining_ < bufferBlock_.readSize ? inputRemaining_ : bufferBlock_.readSize);
        // The piece is bounded by the block's rest, the read size and the buffer. With 100 bytes
        // left and a read size of 64, the calls take 64 and then 36.
        if (taken > inBuffer_.capacity)
            taken = inBuffer_.capacity;
        answer = ReadExactly(handle, inBuffer_.data, taken);
        if (!IsSuccess(answer))
            return answer;
        AddToChecksum(inBuffer_.data, taken);
        inputRemaining_ -= taken;
        answer = CoderLinker()->PrepareCompressBuffer(CoderInstance(), inBuffer_.data, taken);
        if (!IsSuccess(answer))
            return answer;
        // After the last piece the coder is told to give out what it holds; without this the end
        // of the block would stay inside it.
        if (inputRemaining_ == 0)
            CoderLinker()->FlushCompressBuffer(CoderInstance());
    }

    std::uint32_t produced = 0;
    const ResultWord coded =
        CoderLinker()->CompressBuffer(CoderInstance(), outBuffer_.data, bufferBlock_.outBufferSize, &produced);
    if (!IsSuccess(coded))
        return coded;
    answer = Deliver(produced, coded, data, length);
    if (!IsSuccess(answer))
        return answer;
    if (consumed)
        *consumed = taken;
    if (readCount)
        *readCount = taken;
    // Plain Success means the coder has more output for the input it was given; SuccessUsedUp
    // means it wants new input.
    coderPending_ = coded == Result::Success;

    const bool more = inputRemaining_ > 0 || coderPending_;
    if (Fits(*length))
        return more ? ConverterStatus::Chunk : ConverterStatus::BlockDone;
    return more ? ConverterStatus::VolumeFull : ConverterStatus::BlockDoneVolumeFull;
}

// Same steps as OnRead, but on bytes the caller brings. In pass-through mode the run skips the
// coder and still counts for the checksum, the encryptor and the volume space.
ResultWord ToNormalDataConverter::OnConvert(const std::uint8_t* data, std::uint32_t length, const std::uint8_t** out,
                                            std::uint32_t* outLength, std::uint32_t* consumed)
{
    *out = nullptr;
    *outLength = 0;
    if (consumed)
        *consumed = 0;
    if (!HasCoder())
        return ConverterStatus::NotReady;
    ResultWord answer = QueryVolumeSpace();
    if (!IsSuccess(answer))
        return answer;

    if (inputRemaining_ > 0 && !coderPending_) {
        // A run longer than what the block still expects is cut to it.
        if (length > inputRemaining_)
            length = static_cast<std::uint32_t>(inputRemaining_);
        AddToChecksum(data, length);
        inputRemaining_ -= length;
        if (!passThrough_) {
            answer = CoderLinker()->PrepareCompressBuffer(CoderInstance(), data, length);
            if (!IsSuccess(answer))
                return answer;
            if (inputRemaining_ == 0)
                CoderLinker()->FlushCompressBuffer(CoderInstance());
        }
    } else {
        // With coder output pending, the run is neither hashed nor coded; this call just fetches
        // output.
        length = 0;
    }

    std::uint32_t produced = 0;
    // Pass-through has no coder answer, so it starts as "used up": nothing stays pending, and
    // Deliver can recognise the entry's last chunk.
    ResultWord coded = Base::Result::SuccessUsedUp;
    if (passThrough_) {
        // The caller's run is handed on as it is; the out-buffer wraps it. An
        // encryptor works in place, so it gets a copy, never the caller's bytes.
        if (entry_.GetCryptType() && job_.encryptor) {
            if (length > inBuffer_.capacity)
                return Result::MissingArgument;
            std::memcpy(inBuffer_.data, data, length);
            outBuffer_.Assign(inBuffer_.data, length, Base::MemoryContainer::WrapsSharedBytes);
        } else {
            outBuffer_.Assign(data, length, Base::MemoryContainer::WrapsCallerBytes);
        }
        outBuffer_.length = length;
        produced = length;
    } else {
        coded = CoderLinker()->CompressBuffer(CoderInstance(), outBuffer_.data, bufferBlock_.outBufferSize, &produced);
        if (!IsSuccess(coded))
            return coded;
    }
    answer = Deliver(produced, coded, out, outLength);
    if (!IsSuccess(answer))
        return answer;
    if (consumed)
        *consumed = *outLength;
    coderPending_ = coded == Result::Success;

    ResultWord status = coderPending_           ? ConverterStatus::ConvertPending
                        : inputRemaining_ > 0 ? ConverterStatus::ConvertNextRun
                                              : ConverterStatus::ConvertDone;
    // The volume mark is added to the status, so the caller learns both what to do next and that
    // the volume has ended.
    if (!Fits(*outLength))
        status += ConverterStatus::ConvertVolumeFull;
    return status;
}

// Moves the shared offset past this block before looking at the coder, so the next block's
// OnBeginRead seeks to the right place. Clearing coderOpen_ keeps the destructor from finishing
// the coder a second time.
ResultWord ToNormalDataConverter::OnEndEntry()
{
    if (sourceOffset_)
        *sourceOffset_ += static_cast<std::uint64_t>(block_.GetOriginalSize());
    if (!HasCoder() || !coderOpen_)
        return ConverterStatus::NotReady;
    coderOpen_ = false;
    return CoderLinker()->FinalCompress(CoderInstance());
}

ResultWord ToNormalDataConverter::OnFinish()
{
    if (!HasCoder())
        return ConverterStatus::NotReady;
    coderOpen_ = false;
    return CoderLinker()->FinalCompress(CoderInstance());
}

}  // namespace srnd
