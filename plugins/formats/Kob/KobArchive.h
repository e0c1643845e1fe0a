#pragma once

// One instance of the KOB format as the engine drives it: detection, the
// record stream scanned into entry records (volumes of a split set joined by
// their header ids), the position of each block's data, and the records of a
// new archive written around the blocks the engine codes.
//
// Choices the layout leaves to the writer:
// - Header version 1, reserved field 0, file id = the entry's index.
// - Header ids: a random non-zero base for the set, volume n carrying base + n,
//   so that volumes of different sets in one folder are not taken for each other.
// - Blocks hold at most kBlockSize original bytes; the hint byte is 0.
// - An LZMA block starts with the 4 bytes 'M' 'K' 'L' 'Z' before the properties.
// - The 10 bytes after an AES or LEA verifier are the entry's authentication
//   code: the first 10 bytes of HMAC-SHA1 over the whole encrypted stream of
//   the entry, as in the WinZip-AES scheme. Ten zero bytes mean "none" (other
//   writers may leave them empty), and the entry is then not authenticated.
// - ZIP traditional encryption keeps the entry's CRC-32 as its check value.
// - A solid archive codes the data of all its entries as one coder stream of
//   the archive's solid method. The records keep their order: each file
//   record is followed by its own blocks (at most kBlockSize original bytes
//   each, with their CRC-32), and a block's data are the bytes the coder gave
//   while that block's original bytes went in, so the stream only decodes
//   block after block, from the first on. An LZMA stream's prefix is in front
//   of the first block's data alone. Solid archives are not split and not
//   encrypted.

#include "plugins/formats/NativeArchive.h"

#include "common/FileInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kob {

using Plugins::Formats::kReadScript;
// Per entry: the file record, then per block its header, the data and the
// header's completion; after the blocks the entry's authentication code; at
// the end the archive comment and the end marker.
inline constexpr const wchar_t* kWriteScript = L"[01(020003)04]05";
inline constexpr const wchar_t* kWriteEmptyScript = L"05";
// Solid: the engine's pre-check of the sources, the plan of the blocks over
// the entries kept, then per block the file records up to its entry, its
// header, the data and the header's completion; the records left at the end.
inline constexpr const wchar_t* kWriteSolidScript = L"[06]07(020003)05";
inline constexpr const wchar_t* kWriteSolidNoDataScript = L"[06]0705";

enum ReadStep : std::uint32_t { kStepEntry = 1 };
enum WriteStep : std::uint32_t {
    kStepFileRecord = 1,
    kStepBlockHeader = 2,
    kStepBlockDone = 3,
    kStepEntryDone = 4,
    kStepArchiveEnd = 5,
    kStepSolidCheck = 6,
    kStepSolidPlan = 7
};

inline constexpr std::uint32_t kBlockSize = 4u << 20;
inline constexpr std::uint16_t kHeaderVersion = 1;
inline constexpr std::uint32_t kLzmaPrefixLength = 4;
inline constexpr std::uint32_t kCryptTagLength = 10;

// The smallest volume the dialogs offer for a split set. A self-extractor's
// first volume gets at least this much besides its program and information
// block, which stand in front of it in the same file.
inline constexpr std::uint32_t kMinVolumeSize = 0x10000;

// Engine words.
using Plugins::Formats::kEntryRead;
using Plugins::Formats::kIntegrityFailed;
using Plugins::Formats::kLoopEnds;
using Plugins::Formats::kUnsupported;
using Plugins::Formats::kVolumeNotFound;
inline constexpr Base::ResultWord kDamaged = Plugins::Formats::kDamagedHeader;
inline constexpr Base::ResultWord kNotKob = Plugins::Formats::kNotThisFormat;

// Coder names of the block methods; null for a method the layout does not know.
const wchar_t* MethodName(std::uint8_t method);
// 0xFF when the name names no KOB method.
std::uint8_t MethodNumber(const wchar_t* name);
// The engine's crypt type of a KOB encryption method (0 when there is none) and back (0xFF).
std::int32_t CryptTypeOf(std::uint8_t encryption);
std::uint8_t EncryptionOf(std::int32_t cryptType);

void DescribeFormat(Common::Helper::FormatInfo& info);

// Reads bounded to the volume open now and the buffered records are the shared code.
class KobArchive : public Plugins::Formats::BufferedNativeArchive {
public:
    KobArchive();

    Base::ResultWord CheckHeader(const Common::DeviceCallbackTable* device, std::uint32_t firstTry,
                                 std::uint32_t window);
    Base::ResultWord Open(Common::RawHandle archive, Common::Format::OpenBlock* block);
    Base::ResultWord Close();
    Base::ResultWord ReadHeader(std::uint32_t step, std::uint32_t entry);
    Base::ResultWord WriteHeader(std::uint32_t step, std::uint32_t entry);
    Base::ResultWord SeekRealDataOffset(std::uint32_t entry);
    Base::ResultWord GetWriteSpace(Common::Format::WriteSpaceAnswer* answer);
    Base::ResultWord RequestOpenDisk(std::uint32_t volume);
    Base::ResultWord RequestNewDisk(std::uint32_t volume);

    // What the last open found, for tests.
    bool IsSolid() const { return solid_; }
    std::uint32_t VolumeCount() const { return static_cast<std::uint32_t>(volumes_.size()); }

private:
    // A volume of the logical record stream: its bytes from `base` on.
    struct Volume {
        std::uint32_t item = 0;
        std::uint64_t base = 0;
        std::uint64_t size = 0;
        std::uint64_t logicalStart = 0;
    };
    struct Place {
        std::uint32_t item = 0;
        std::uint64_t offset = 0;
    };

    struct ParsedBlock {
        std::uint8_t method = 0;
        std::uint8_t hint = 0;
        std::uint32_t originalSize = 0;
        std::uint32_t packedSize = 0;
        std::uint32_t crc = 0;
        std::uint64_t dataStart = 0;  // in the logical stream
    };
    struct ParsedEntry {
        std::uint64_t recordStart = 0;
        std::uint64_t length = 0;
        std::wstring path;
        std::wstring comment;
        std::uint64_t localTime = 0;
        std::uint8_t attributes = 0;
        bool hasInfo = false;
        int encryption = -1;
        std::vector<std::uint8_t> cryptHeader;  // the method's header bytes
        std::vector<ParsedBlock> blocks;
    };

    // Reading.
    Base::ResultWord AddEntryRecord(const ParsedEntry& parsed, std::uint32_t index);
    Base::ResultWord ReadLogicalDirect(std::uint64_t offset, void* buffer, std::size_t count);
    Base::ResultWord JoinVolumes(std::uint32_t nextId, std::uint32_t firstId);
    Base::ResultWord ScanRecords(std::uint64_t start);
    Base::ResultWord ReadLogical(std::uint64_t offset, void* buffer, std::size_t count);
    Place PlaceOf(std::uint64_t logical) const;
    Common::Helper::BlockInfo MakeBlockRecord(const ParsedBlock& parsedBlock, std::uint32_t framing) const;
    Base::ResultWord HandleOf(std::uint32_t item, std::uint32_t& handle);
    void CloseAsideHandles();

    // Writing.
    struct WrittenBlock {
        Place header;
        std::uint32_t prefix = 0;
    };
    Base::ResultWord PrepareBlocks();
    Base::ResultWord PlanSolidBlocks();
    Base::ResultWord WriteRecordsBefore(std::uint32_t end);
    Base::ResultWord WriteSolidBlockHeader();
    Base::ResultWord FinishSolidBlock();
    void DescribeSolidStream();
    Base::ResultWord WriteFileRecord(std::uint32_t index);
    Base::ResultWord WriteBlockHeader(std::uint32_t index);
    Base::ResultWord FinishBlock(std::uint32_t index);
    Base::ResultWord CompleteBlockHeader(const Common::Helper::BlockInfo& block);
    Base::ResultWord FinishEntry(std::uint32_t index);
    Base::ResultWord WriteArchiveEnd();
    Base::ResultWord WriteVolumeHeader(std::uint32_t volume, bool split);
    Base::ResultWord EnsureRoom(std::uint64_t bytes);
    std::uint64_t VolumeRoom() const;
    Base::ResultWord Patch(const Place& place, const void* data, std::size_t count);
    Base::ResultWord LearnPosition();
    bool HasData(const Common::Helper::FileInfo& entry) const;

    // Reading.
    std::vector<Volume> volumes_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> asideHandles_;  // item, handle
    std::uint64_t logicalSize_ = 0;
    bool solid_ = false;
    // A solid archive whose blocks continue one another's coder streams.
    bool streamSolid_ = false;
    std::uint32_t nextEntry_ = 0;
    std::vector<ParsedEntry> entries_;
    std::vector<std::uint8_t> window_;
    std::uint64_t windowStart_ = 0;

    // Writing.
    std::uint32_t headerIdBase_ = 0;
    // Bytes that will stand in front of the first volume in its file (a
    // self-extractor's program and information block): that volume holds
    // that much less, so the file is no larger than the volume size.
    std::uint64_t firstVolumeReserve_ = 0;
    std::uint32_t firstVolumeItem_ = 0;
    Place splitNextField_;         // the next-id field of the current volume's split extra
    Place authField_;              // the current entry's authentication code
    bool entryAuthenticated_ = false;
    std::uint32_t blockIndex_ = 0;
    WrittenBlock block_;
    // Solid writing: per planned block, its entry and whether it is the entry's first.
    struct PlannedBlock {
        std::uint32_t entry = 0;
        bool first = false;
    };
    std::vector<PlannedBlock> plan_;
    std::uint32_t solidBlock_ = 0;
    std::uint32_t nextRecord_ = 0;
};

}  // namespace Kob
