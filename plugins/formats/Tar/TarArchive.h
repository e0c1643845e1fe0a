#pragma once

// One instance of the TAR format as the engine drives it: detection, the
// entries read with Kestrix's rules (stored data, never coded), and the
// ustar and pax headers written around the data of a new archive.

#include "plugins/formats/Tar/TarHeaders.h"

#include "plugins/formats/NativeArchive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tar {

using Plugins::Formats::kReadScript;
// Per entry: its headers, the data of each block, the padding to a whole block;
// then the end blocks.
inline constexpr const wchar_t* kWriteScript = L"[01(00)02]03";
inline constexpr const wchar_t* kWriteEmptyScript = L"03";

// Engine words.
using Plugins::Formats::kDamagedHeader;
using Plugins::Formats::kEntryRead;
using Plugins::Formats::kIntegrityFailed;
using Plugins::Formats::kLoopEnds;
using Plugins::Formats::kVolumeNotFound;
inline constexpr Base::ResultWord kNotTar = Plugins::Formats::kNotThisFormat;
// A hard link to a file the archive does not hold before it.
inline constexpr Base::ResultWord kLinkTargetMissing = 0x600;

// The description of the format, filled once per instance.
void DescribeFormat(Common::Helper::FormatInfo& info);

// Reads bounded to the file, room to write and the one volume are the shared answers.
class TarArchive : public Plugins::Formats::NativeArchive {
public:
    TarArchive();

    Base::ResultWord CheckHeader(const Common::DeviceCallbackTable* device, std::uint32_t firstTry,
                                 std::uint32_t window);
    Base::ResultWord Open(Common::RawHandle archive, Common::Format::OpenBlock* block);
    Base::ResultWord Close();
    Base::ResultWord ReadHeader(std::uint32_t step, std::uint32_t entry);
    Base::ResultWord WriteHeader(std::uint32_t step, std::uint32_t entry);
    Base::ResultWord SeekRealDataOffset(std::uint32_t entry);

    // The entries as the last open read them, for tests.
    const std::vector<TarItem>& Items() const { return items_; }

private:
    Base::ResultWord AddEntryRecord(std::uint32_t index);
    void ResolveLinks();

    std::vector<TarItem> items_;
    std::vector<std::uint8_t> linkTargetMissing_;  // per entry of items_
};

}  // namespace Tar
