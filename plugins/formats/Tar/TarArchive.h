#pragma once

// One instance of the TAR format as the engine drives it: detection, the
// entries read with Kestrix's rules (stored data, never coded), and the
// ustar and pax headers written around the data of a new archive.

#include "plugins/formats/Tar/TarHeaders.h"

#include "common/ArchiveInfo.h"
#include "common/DeviceHelper.h"
#include "common/FormatInfo.h"
#include "common/FormatModule.h"
#include "common/OpenBlock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tar {

inline constexpr const wchar_t* kReadScript = L"[01]";
// Per entry: its headers, the data of each block, the padding to a whole block;
// then the end blocks.
inline constexpr const wchar_t* kWriteScript = L"[01(00)02]03";
inline constexpr const wchar_t* kWriteEmptyScript = L"03";

// Engine words.
inline constexpr Base::ResultWord kEntryRead = 0x2000501;
inline constexpr Base::ResultWord kLoopEnds = 0x301;
inline constexpr Base::ResultWord kDamagedHeader = 0x2000200;
inline constexpr Base::ResultWord kNotTar = 0x2000E00;
inline constexpr Base::ResultWord kIntegrityFailed = 0x2000000;
inline constexpr Base::ResultWord kVolumeNotFound = 0x2000D00;
// A hard link to a file the archive does not hold before it.
inline constexpr Base::ResultWord kLinkTargetMissing = 0x600;

// The description of the format, filled once per instance.
void DescribeFormat(Common::Helper::FormatInfo& info);

class TarArchive {
public:
    TarArchive();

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

    // The entries as the last open read them, for tests.
    const std::vector<TarItem>& Items() const { return items_; }

private:
    Base::ResultWord AddEntryRecord(std::uint32_t index);
    void ResolveLinks();
    Base::ResultWord WriteBytes(const void* data, std::size_t count);

    Common::Helper::FormatInfo info_;
    std::uint32_t codePage_ = 0;

    Common::Helper::ArchiveInfo archive_;
    Common::DeviceHelper device_;
    std::uint32_t* volumeItem_ = nullptr;
    std::uint32_t* volumeHandle_ = nullptr;
    bool opened_ = false;
    bool reading_ = true;
    std::vector<TarItem> items_;
    std::vector<std::uint8_t> linkTargetMissing_;  // per entry of items_
};

}  // namespace Tar
