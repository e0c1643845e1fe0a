#pragma once

// One instance of the MKT format as the engine drives it, for reading only:
// detection, the local file records scanned into entry records with the
// comments of the comment record, and the position of each entry's data for
// the Store and Deflate coders. The format record says it cannot write.

#include "common/ArchiveInfo.h"
#include "common/DeviceHelper.h"
#include "common/FormatInfo.h"
#include "common/FormatModule.h"
#include "common/OpenBlock.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Mkt {

inline constexpr const wchar_t* kReadScript = L"[01]";
enum Step : std::uint32_t { kStepEntry = 1 };

// Engine words.
inline constexpr Base::ResultWord kEntryRead = 0x2000501;
inline constexpr Base::ResultWord kLoopEnds = 0x301;
inline constexpr Base::ResultWord kDamaged = 0x2000200;
inline constexpr Base::ResultWord kUnsupported = 0x2000600;
inline constexpr Base::ResultWord kVolumeNotFound = 0x2000D00;
inline constexpr Base::ResultWord kNotMkt = 0x2000E00;

void DescribeFormat(Common::Helper::FormatInfo& info);

class MktArchive {
public:
    MktArchive();

    Common::Helper::FormatInfo& Info() { return info_; }
    void SetCodePage(std::uint32_t codePage) { codePage_ = codePage; }
    std::uint32_t GetCodePage() const { return codePage_; }

    Base::ResultWord CheckHeader(const Common::DeviceCallbackTable* device, std::uint32_t firstTry,
                                 std::uint32_t window);
    Base::ResultWord Open(Common::RawHandle archive, Common::Format::OpenBlock* block);
    Base::ResultWord Close();
    Base::ResultWord ReadHeader(std::uint32_t step, std::uint32_t entry);
    Base::ResultWord WriteHeader(std::uint32_t step, std::uint32_t entry);
    Base::ResultWord SeekRealDataOffset(std::uint32_t entry);
    Base::ResultWord GetReadSpace(std::uint64_t amount, std::uint64_t* answer);
    Base::ResultWord GetWriteSpace(Common::Format::WriteSpaceAnswer* answer);
    Base::ResultWord RequestOpenDisk(std::uint32_t volume);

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

    Common::Helper::FormatInfo info_;
    std::uint32_t codePage_ = 0;

    Common::Helper::ArchiveInfo archive_;
    Common::DeviceHelper device_;
    std::uint32_t* volumeItem_ = nullptr;
    std::uint32_t* volumeHandle_ = nullptr;
    std::uint32_t blockCodePage_ = 0;
    bool opened_ = false;

    std::uint64_t size_ = 0;
    std::vector<Record> records_;
    std::map<std::uint32_t, std::wstring> comments_;
    std::uint32_t nextEntry_ = 0;
};

}  // namespace Mkt
