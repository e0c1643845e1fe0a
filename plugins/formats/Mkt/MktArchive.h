#pragma once

// One instance of the MKT format as the engine drives it, for reading only:
// detection, the local file records scanned into entry records with the
// comments of the comment record, and the position of each entry's data for
// the Store and Deflate coders. The format record says it cannot write.

#include "plugins/formats/NativeArchive.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Mkt {

using Plugins::Formats::kReadScript;
enum Step : std::uint32_t { kStepEntry = 1 };

// Engine words.
using Plugins::Formats::kEntryRead;
using Plugins::Formats::kLoopEnds;
using Plugins::Formats::kUnsupported;
using Plugins::Formats::kVolumeNotFound;
inline constexpr Base::ResultWord kDamaged = Plugins::Formats::kDamagedHeader;
inline constexpr Base::ResultWord kNotMkt = Plugins::Formats::kNotThisFormat;

void DescribeFormat(Common::Helper::FormatInfo& info);

// The one volume is the shared answer.
class MktArchive : public Plugins::Formats::NativeArchive {
public:
    MktArchive();

    Base::ResultWord CheckHeader(const Common::DeviceCallbackTable* device, std::uint32_t firstTry,
                                 std::uint32_t window);
    Base::ResultWord Open(Common::RawHandle archive, Common::Format::OpenBlock* block);
    Base::ResultWord Close();
    Base::ResultWord ReadHeader(std::uint32_t step, std::uint32_t entry);
    Base::ResultWord WriteHeader(std::uint32_t step, std::uint32_t entry);
    Base::ResultWord SeekRealDataOffset(std::uint32_t entry);
    Base::ResultWord GetReadSpace(std::uint64_t amount, std::uint64_t* answer);
    Base::ResultWord GetWriteSpace(Common::Format::WriteSpaceAnswer* answer);

private:
    struct Record {
        std::wstring path;
        std::uint8_t attributes = 0;
        bool sized = false;  // method, CRC and sizes present
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint64_t packedSize = 0;
        std::uint64_t originalSize = 0;
        bool encrypted = false;
        std::uint8_t cryptHeader[12] = {};
        std::uint64_t dataPosition = 0;
    };

    Base::ResultWord Scan();
    Base::ResultWord ReadAt(std::uint64_t offset, void* buffer, std::size_t count);
    Base::ResultWord AddEntryRecord(const Record& record, std::uint32_t index);
    std::wstring Text(const std::uint8_t* bytes, std::size_t count) const;

    std::uint64_t size_ = 0;
    std::vector<Record> records_;
    std::map<std::uint32_t, std::wstring> comments_;
    std::uint32_t nextEntry_ = 0;
};

}  // namespace Mkt
