#pragma once

// One instance of the bzip2 format as the engine drives it: detection, the
// single entry named after the archive, and the position of its stream for
// the engine's BZ2 coder.

#include "plugins/formats/BZip/BZipStream.h"

#include "common/ArchiveInfo.h"
#include "common/DeviceHelper.h"
#include "common/FormatInfo.h"
#include "common/FormatModule.h"
#include "common/OpenBlock.h"

#include <cstdint>
#include <string>

namespace BZip {

inline constexpr const wchar_t* kReadScript = L"[01]";
enum Step : std::uint32_t { kStepEntry = 1 };

// Engine words.
inline constexpr Base::ResultWord kEntryRead = 0x2000501;
inline constexpr Base::ResultWord kLoopEnds = 0x301;
inline constexpr Base::ResultWord kDamagedHeader = 0x2000200;
inline constexpr Base::ResultWord kNotBZip = 0x2000E00;
inline constexpr Base::ResultWord kVolumeNotFound = 0x2000D00;

// The description of the format, filled once per instance.
void DescribeFormat(Common::Helper::FormatInfo& info);

class BZipArchive {
public:
    BZipArchive();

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
    Base::ResultWord AddEntryRecord();

    Common::Helper::FormatInfo info_;
    std::uint32_t codePage_ = 0;

    Common::Helper::ArchiveInfo archive_;
    Common::DeviceHelper device_;
    std::uint32_t* volumeItem_ = nullptr;
    std::uint32_t* volumeHandle_ = nullptr;
    bool opened_ = false;
    bool reading_ = true;

    std::uint64_t archiveSize_ = 0;
    std::int64_t archiveWriteTime_ = 0;
    std::wstring archiveName_;
};

}  // namespace BZip
