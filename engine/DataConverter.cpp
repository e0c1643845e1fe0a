/*
 * Holds the part that the concrete converters share. The public calls refuse to work until Prepare
 * has succeeded, note the current entry and block, and pass control on to the virtual operations
 * of the derived class. That class in turn calls the protected helpers here, which look up the
 * coder, start it on one block, size the buffers, read input and run the checksum. The order is
 * Prepare, then BeginRead or BeginConvert for a block, then the reading or converting calls.
 */
#include "engine/DataConverter.h"

#include "common/CoderCollection.h"
#include "common/DeviceHelper.h"
#include "platform/Checksum.h"

#include <cstring>
#include <new>

namespace srnd {

std::uint32_t UpdateChecksum(std::int32_t type, std::uint32_t length, const void* bytes, std::uint32_t running)
{
    // Empty input still trims a CRC-16 value to its low 16 bits, as the real computation does:
    // 0x12345 comes back as 0x2345.
    if (!bytes || !length)
        return type == kChecksumCrc16 ? (running & 0xFFFFu) : running;
    switch (type) {
    case kChecksumSum: {
        const auto* data = static_cast<const std::uint8_t*>(bytes);
        // The sum wraps modulo 2^32. Bytes 0xFF and 0x02 added to 0 give 0x101.
        for (std::uint32_t i = 0; i < length; ++i)
            running += data[i];
        return running;
    }
    case kChecksumCrc16:
        return Base::Crc16Update(static_cast<std::uint16_t>(running), bytes, length);
    case kChecksumCrc32:
        return Base::Crc32Update(running, bytes, length);
    default:
        return running;
    }
}

DataConverter::~DataConverter() = default;

ResultWord DataConverter::Attach()
{
    if (!ready_)
        return ConverterStatus::NotReady;
    entries_ = job_.archive.GetFileList();
    return Result::Success;
}

ResultWord DataConverter::Prepare(const ConverterJob& job)
{
    // Must come before the copy, because Reset clears the pointers held in job_.
    Reset();
    job_ = job;
    // Only the format, the archive and the coders are required. The input may be null here, since
    // ReadExactly and SeekFromStart test it themselves.
    ready_ = job_.format.GetInstance() && job_.archive.GetRaw() && job_.coders;
    const ResultWord attached = Attach();
    // Attach is virtual and needs ready_ already set. When it fails, ready_ is taken back so that
    // later calls answer NotReady.
    if (!IsSuccess(attached))
        ready_ = false;
    return attached;
}

void DataConverter::Reset()
{
    // Runs first, so the derived class still finds the old job pointers and indices in place.
    OnReset();
    ready_ = false;
    passThrough_ = false;
    checksum_ = 0;
    // 0xFFFFFFFF means that nothing is chosen. IsLastBlockOfEntry is then false, as 0xFFFFFFFF + 1
    // wraps to 0, which differs from the count.
    entryIndex_ = blockIndex_ = blockCount_ = 0xFFFFFFFFu;
    bufferBlock_ = CoderBufferBlock{};
    job_.input = nullptr;
    job_.encryptor = nullptr;
    job_.decryptor = nullptr;
    job_.coders = nullptr;
    job_.events = nullptr;
}

ResultWord DataConverter::BeginRead(std::uint32_t handle, std::uint32_t entryIndex, std::uint32_t blockIndex)
{
    if (!ready_)
        return ConverterStatus::NotReady;
    if (entryIndex == 0xFFFFFFFFu)
        return ConverterStatus::NoEntry;
    entryIndex_ = entryIndex;
    blockIndex_ = blockIndex;
    // AllocateBuffers only ever sets this flag, so without clearing it here a block with separate
    // buffers would still count as in place after an earlier one that was.
    passThrough_ = false;
    return OnBeginRead(handle, entryIndex, blockIndex);
}

ResultWord DataConverter::BeginConvert(std::uint32_t entryIndex, std::uint32_t blockIndex)
{
    if (!ready_)
        return ConverterStatus::NotReady;
    entryIndex_ = entryIndex;
    blockIndex_ = blockIndex;
    passThrough_ = false;
    return OnBeginConvert(entryIndex, blockIndex);
}

ResultWord DataConverter::Read(std::uint32_t handle, const std::uint8_t** data, std::uint32_t* length,
                               std::uint32_t* consumed, std::uint32_t* readCount)
{
    if (!ready_)
        return ConverterStatus::NotReady;
    return OnRead(handle, data, length, consumed, readCount);
}

ResultWord DataConverter::EndEntry()
{
    return ready_ ? OnEndEntry() : ConverterStatus::NotReady;
}

ResultWord DataConverter::Convert(const std::uint8_t* data, std::uint32_t length, const std::uint8_t** out,
                                  std::uint32_t* outLength, std::uint32_t* consumed)
{
    if (!ready_)
        return ConverterStatus::NotReady;
    return OnConvert(data, length, out, outLength, consumed);
}

ResultWord DataConverter::Finish()
{
    return ready_ ? OnFinish() : ConverterStatus::NotReady;
}

void DataConverter::SetPending(const void* bytes, std::uint32_t length)
{
    if (!bytes)
        return;
    // An empty run gets one byte and still waits: TakePending then answers true with length 0.
    std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[length ? length : 1]);
    if (!copy)
        return;
    // The copy is complete before the old run is released, so the bytes may even lie in the run
    // being replaced.
    std::memcpy(copy.get(), bytes, length);
    pending_ = std::move(copy);
    pendingLength_ = length;
    pendingWaiting_ = true;
}

bool DataConverter::TakePending(const std::uint8_t** data, std::uint32_t* length, std::uint32_t* consumed)
{
    if (!pendingWaiting_)
        return false;
    // The copy stays until the next SetPending or the converter's end, so the
    // chunk handed out stays valid until the next call as promised.
    pendingWaiting_ = false;
    *data = pending_.get();
    *length = pendingLength_;
    if (consumed)
        *consumed = pendingLength_;
    return true;
}

// Reads all or fails: when 100 bytes are asked for and 60 arrive, the answer is ShortRead and done
// holds 60. The device's own failure word is replaced by ShortRead too. A count of 0 succeeds
// without touching the device.
ResultWord DataConverter::ReadExactly(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done)
{
    std::uint32_t got = 0;
    if (count) {
        if (!job_.input)
            return ConverterStatus::ShortRead;
        const ResultWord read = job_.input->Read(handle, buffer, count, &got);
        if (done)
            *done = got;
        if (!IsSuccess(read) || got != count)
            return ConverterStatus::ShortRead;
    } else if (done) {
        *done = 0;
    }
    return Result::Success;
}

// Passes on the device's own result word, unlike ReadExactly.
ResultWord DataConverter::SeekFromStart(std::uint32_t handle, std::uint64_t offset)
{
    if (!job_.input)
        return Result::DeviceFunctionMissing;
    std::uint64_t position = 0;
    return job_.input->Seek(handle, offset, 0, &position);
}

std::int32_t DataConverter::ChecksumKind()
{
    return job_.archive.GetChecksumKind();
}

void DataConverter::AddToChecksum(const void* bytes, std::uint32_t length)
{
    // BeginRead and BeginConvert leave the running value alone, so it can go on from block to
    // block. Chunks must be added in stream order.
    checksum_ = UpdateChecksum(ChecksumKind(), length, bytes, checksum_);
}

namespace {

// A buffer the converter already owns is kept when it is large enough: a
// converter that serves entry after entry would otherwise allocate and clear
// fresh buffers for each, which costs more than decoding a small entry.
ResultWord TakeBuffer(Base::MemoryContainer& buffer, std::uint32_t size)
{
    // A reused buffer keeps its old bytes; only a fresh one is zeroed. Its capacity stays too:
    // 65536 bytes serve a request for 4096 with length set to 4096.
    if (buffer.OwnsBuffer() && buffer.data && buffer.capacity >= size) {
        buffer.cursor = buffer.data;
        buffer.length = size;
        return Result::Success;
    }
    return buffer.Assign(nullptr, size, Base::MemoryContainer::OwnsZeroed);
}

}  // namespace

ResultWord DataConverter::AllocateBuffers(bool separateOutput)
{
    ResultWord allocated = TakeBuffer(inBuffer_, bufferBlock_.inBufferSize);
    if (!IsSuccess(allocated))
        return allocated;
    if (separateOutput) {
        allocated = TakeBuffer(outBuffer_, bufferBlock_.outBufferSize);
        if (!IsSuccess(allocated))
            return allocated;
    } else {
        // The coder works in place: the out-buffer is the in-buffer's memory,
        // which must then hold the larger of the two sizes.
        if (bufferBlock_.outBufferSize > bufferBlock_.inBufferSize) {
            // With sizes 4096 in and 65536 out, the in-buffer is taken again at 65536. This has to
            // precede the wrap below, since its memory may move.
            allocated = TakeBuffer(inBuffer_, bufferBlock_.outBufferSize);
            if (!IsSuccess(allocated))
                return allocated;
        }
        outBuffer_.Assign(inBuffer_.data, bufferBlock_.outBufferSize, Base::MemoryContainer::WrapsSharedBytes);
        outBuffer_.length = bufferBlock_.outBufferSize;
        passThrough_ = true;
    }
    return Result::Success;
}

ResultWord DataConverter::SetUpEntryBlock(std::uint32_t entryIndex, std::uint32_t blockIndex, bool compress)
{
    // Also catches the index 0xFFFFFFFF, which no list count exceeds.
    if (entryIndex >= entries_.GetCount())
        return ConverterStatus::NoEntry;
    entry_ = entries_.GetAt(entryIndex);
    const ResultWord found = job_.coders->GetCoderByName(entry_.GetMethodName(), coder_);
    if (!IsSuccess(found))
        return found;
    blocks_ = entry_.GetBlockList();
    blockCount_ = blocks_.GetCount();
    if (blockIndex >= blockCount_)
        return ConverterStatus::NoEntry;
    block_ = blocks_.GetAt(blockIndex);

    // Starts from fresh options, so no setting of the previous entry reaches this coder.
    options_.Reset();
    options_.Create();
    options_.SetParam(Common::Helper::CompressOption::kParam1, entry_.GetCoderParam1());
    options_.SetParam(Common::Helper::CompressOption::kParam0, entry_.GetCoderParam0());
    options_.SetParam(Common::Helper::CompressOption::kParam2, entry_.GetCoderParam2());
    if (!compress)
        options_.SetCoderOptions(entry_.GetCoderOptions());

    // The coder's init receives this record with only the two stream sizes filled in.
    // AllocateBuffers reads the buffer sizes from it, so it can only run after init.
    bufferBlock_ = CoderBufferBlock{};
    bufferBlock_.readSize = static_cast<std::uint64_t>(block_.GetPackedSize());
    bufferBlock_.originalSize = static_cast<std::uint64_t>(block_.GetOriginalSize());
    const ResultWord init =
        compress ? CoderLinker()->InitCompress(CoderInstance(), options_.GetRaw(), &bufferBlock_)
                 : CoderLinker()->InitUncompress(CoderInstance(), options_.GetRaw(), &bufferBlock_);
    if (!IsSuccess(init))
        return init;
    const ResultWord allocated = AllocateBuffers(entry_.GetBufferMode() != 0);
    // Hands back the coder's own success word instead of a plain 1, so any further bits in it
    // reach the caller.
    return IsSuccess(allocated) ? init : allocated;
}

ResultWord DataConverter::SetUpSolidBlock(std::uint32_t blockIndex, bool compress)
{
    const ResultWord found = job_.coders->GetCoderByName(job_.archive.GetSolidMethod(), coder_);
    if (!IsSuccess(found))
        return found;
    entries_ = job_.archive.GetFileList();
    // Here blocks_ holds the archive's block list, while SetUpEntryBlock fills it with the list of
    // one entry.
    blocks_ = job_.archive.GetBlockList();
    if (blockIndex >= blocks_.GetCount())
        return ConverterStatus::NoEntry;
    blockIndex_ = blockIndex;
    block_ = blocks_.GetAt(blockIndex);

    options_.Reset();
    options_.Create();
    options_.SetParam(Common::Helper::CompressOption::kParam1,
                      job_.archive.GetSolidParam1());
    options_.SetParam(Common::Helper::CompressOption::kParam0,
                      job_.archive.GetSolidParam0());
    options_.SetParam(Common::Helper::CompressOption::kParam2,
                      job_.archive.GetSolidParam2());

    // A stream that goes on through the blocks after this one is announced
    // whole: the coder sizes its dictionary and finds its end by it.
    bufferBlock_ = CoderBufferBlock{};
    // The starting block counts even if it continues a stream itself. For original sizes 100, 50
    // and 70, where the second block continues the stream and the third does not, 150 is
    // announced. block_ still describes the starting block alone.
    for (std::uint32_t b = blockIndex; b < blocks_.GetCount(); ++b) {
        const Common::Helper::BlockInfo run = blocks_.GetAt(b);
        if (b != blockIndex && !run.ContinuesStream())
            break;
        bufferBlock_.readSize += static_cast<std::uint64_t>(run.GetPackedSize());
        bufferBlock_.originalSize += static_cast<std::uint64_t>(run.GetOriginalSize());
    }
    const ResultWord init =
        compress ? CoderLinker()->InitCompress(CoderInstance(), options_.GetRaw(), &bufferBlock_)
                 : CoderLinker()->InitUncompress(CoderInstance(), options_.GetRaw(), &bufferBlock_);
    if (!IsSuccess(init))
        return init;
    const ResultWord allocated = AllocateBuffers(job_.archive.GetSolidBufferMode() != 0);
    return IsSuccess(allocated) ? init : allocated;
}

}  // namespace srnd
