#pragma once

// The data converters: the one place where entry data meets coders, cryptors
// and volume boundaries. A job hands a converter its ConverterJob, begins one
// entry block (or solid block) at a time and reads plain chunks plus a status
// word saying whether the block, the entry or the current volume has ended;
// the job writes the chunks and reacts to volume ends itself.

#include "common/ArchiveInfo.h"
#include "common/CoderObject.h"
#include "common/FileInfo.h"
#include "common/FormatInfo.h"
#include "common/FormatObject.h"
#include "engine/EngineResults.h"
#include "platform/MemoryContainer.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Common {
class DeCryptor;
class DeviceHelper;
class EnCryptor;
}  // namespace Common
namespace Common::Coder {
class Collection;
}

namespace srnd {

class EventIntfOrigin;

// Status words of the converters (bit 0 set: a chunk was delivered).
namespace ConverterStatus {
inline constexpr ResultWord Chunk = 1;                        // more to come
inline constexpr ResultWord BlockDone = 0x301;                // the entry block (solid reader: the entry) is complete
inline constexpr ResultWord VolumeFull = 0x2000001;           // change volume, then call again
inline constexpr ResultWord BlockDoneVolumeFull = 0x32000501; // OnRead: complete, and the chunk fills the volume
inline constexpr ResultWord SolidBlockDone = 0x2000201;
// OnConvert: the coder holds more output for this input / wants the next
// input run / the block is complete; the volume variants add 0x300.
inline constexpr ResultWord ConvertPending = 0x32000001;
inline constexpr ResultWord ConvertNextRun = 0x32000101;
inline constexpr ResultWord ConvertDone = 0x32000201;
inline constexpr ResultWord ConvertVolumeFull = 0x300;
inline constexpr ResultWord NotSupported = 0x100;
inline constexpr ResultWord NoEntry = 0x200;
inline constexpr ResultWord InvalidClose = 0x600;
inline constexpr ResultWord NotReady = 0xE00;
inline constexpr ResultWord ShortRead = 0x1000A00;
}  // namespace ConverterStatus

// The part of a job a converter works with. Copying shares the archive record
// and the format instance and copies the pointers.
struct ConverterJob {
    Common::Helper::ArchiveInfo archive;
    Common::Format::Object format;
    Common::DeviceHelper* input = nullptr;
    Common::EnCryptor* encryptor = nullptr;
    Common::DeCryptor* decryptor = nullptr;
    Common::Coder::Collection* coders = nullptr;
    EventIntfOrigin* events = nullptr;  // for format event 100 only
};

// Passed by address with format event 100: the converter names the piece, the
// format plug-in says where it lies.
struct DataPieceRequest {
    std::uint32_t entryIndex;
    std::uint32_t pieceNumber;  // starts at the block index, one more after each piece
    std::uint32_t length;       // set by the plug-in
    std::uint32_t reserved;
    std::uint64_t offset;       // set by the plug-in: in the archive file
};
static_assert(sizeof(DataPieceRequest) == 24);
static_assert(offsetof(DataPieceRequest, offset) == 16);

// The 16-byte space record the volume queries fill: readable bytes of the
// current volume for a reader, free bytes for a writer. Readers and writers
// both pass the whole record.
struct VolumeSpaceAnswer {
    std::uint64_t readable;
    std::uint64_t freeBytes;
};
static_assert(sizeof(VolumeSpaceAnswer) == 16);

// Checksum kinds (archive record id 11).
enum ChecksumType : std::int32_t { kChecksumSum = 1, kChecksumCrc16 = 2, kChecksumCrc32 = 3 };

// 1: 32-bit byte sum; 2: CRC-16 (reflected 0xA001) over the low 16 bits of
// the running value; 3: CRC-32; any other type leaves the value as it is.
std::uint32_t UpdateChecksum(std::int32_t type, std::uint32_t length, const void* bytes, std::uint32_t running);

class DataConverter {
public:
    DataConverter() = default;
    DataConverter(const DataConverter&) = delete;
    DataConverter& operator=(const DataConverter&) = delete;
    virtual ~DataConverter();

    // Virtual operations, in slot order.
    // Takes the archive's entry list; NotReady unless ready.
    virtual ResultWord Attach();
    virtual void OnReset() {}
    virtual ResultWord OnBeginRead(std::uint32_t handle, std::uint32_t entryIndex, std::uint32_t blockIndex) = 0;
    // The chunk stays valid until the next call.
    virtual ResultWord OnRead(std::uint32_t handle, const std::uint8_t** data, std::uint32_t* length,
                              std::uint32_t* consumed, std::uint32_t* readCount) = 0;
    virtual ResultWord OnEndEntry() = 0;
    virtual ResultWord OnBeginConvert(std::uint32_t entryIndex, std::uint32_t blockIndex) = 0;
    virtual ResultWord OnConvert(const std::uint8_t* data, std::uint32_t length, const std::uint8_t** out,
                                 std::uint32_t* outLength, std::uint32_t* consumed) = 0;
    virtual ResultWord OnFinish() = 0;

    // Reset, take a copy of the job, then Attach. 1 when ready.
    ResultWord Prepare(const ConverterJob& job);
    void Reset();
    ResultWord BeginRead(std::uint32_t handle, std::uint32_t entryIndex, std::uint32_t blockIndex);
    ResultWord BeginConvert(std::uint32_t entryIndex, std::uint32_t blockIndex);
    ResultWord Read(std::uint32_t handle, const std::uint8_t** data, std::uint32_t* length, std::uint32_t* consumed,
                    std::uint32_t* readCount);
    ResultWord EndEntry();
    ResultWord Convert(const std::uint8_t* data, std::uint32_t length, const std::uint8_t** out,
                       std::uint32_t* outLength, std::uint32_t* consumed);
    ResultWord Finish();

    // The next Read hands these bytes out first (a copy); null does nothing.
    void SetPending(const void* bytes, std::uint32_t length);

    std::uint32_t GetChecksum() const { return checksum_; }
    bool IsReady() const { return ready_; }
    const CoderBufferBlock& GetBufferBlock() const { return bufferBlock_; }

protected:
    // The common set-up of an entry block: entry, coder by the entry's method
    // name, block, options, buffer block, the coder's init and both buffers.
    ResultWord SetUpEntryBlock(std::uint32_t entryIndex, std::uint32_t blockIndex, bool compress);
    // Coder, options, buffer block, init and buffers of a solid block, from
    // the archive's solid settings.
    ResultWord SetUpSolidBlock(std::uint32_t blockIndex, bool compress);
    // Both buffers for the sizes the coder asked for; the out-buffer wraps
    // the in-buffer unless the coder needs one of its own.
    ResultWord AllocateBuffers(bool separateOutput);
    // Hands out a pending run when one waits.
    bool TakePending(const std::uint8_t** data, std::uint32_t* length, std::uint32_t* consumed);
    ResultWord ReadExactly(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done = nullptr);
    ResultWord SeekFromStart(std::uint32_t handle, std::uint64_t offset);
    std::int32_t ChecksumKind();
    void AddToChecksum(const void* bytes, std::uint32_t length);
    // The held coder instance, run through its linker.
    Common::Coder::LinkerIntf* CoderLinker() const { return coder_.GetCoderLinker(); }
    Common::InstanceHandle CoderInstance() const { return coder_.GetInstance(); }
    bool HasCoder() const { return coder_.GetLinker() && coder_.GetInstance(); }
    bool IsLastBlockOfEntry() const { return blockIndex_ + 1 == blockCount_; }

    ConverterJob job_;
    Common::Coder::Object coder_;
    CoderBufferBlock bufferBlock_{};
    Common::Helper::FileInfoList entries_;
    Common::Helper::BlockInfoList blocks_;
    Common::Helper::FileInfo entry_;
    Common::Helper::BlockInfo block_;
    Common::Helper::CompressOption options_;
    std::uint32_t entryIndex_ = 0xFFFFFFFFu;
    std::uint32_t blockIndex_ = 0xFFFFFFFFu;
    std::uint32_t blockCount_ = 0xFFFFFFFFu;
    bool ready_ = false;
    Base::MemoryContainer inBuffer_;
    Base::MemoryContainer outBuffer_;
    std::uint32_t checksum_ = 0;
    bool passThrough_ = false;

private:
    std::unique_ptr<std::uint8_t[]> pending_;
    std::uint32_t pendingLength_ = 0;
    bool pendingWaiting_ = false;
};

}  // namespace srnd
