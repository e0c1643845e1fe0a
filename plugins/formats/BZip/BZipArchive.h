#pragma once

// One instance of the bzip2 format as the engine drives it: detection, the
// single entry named after the archive and sized by decoding it once, the
// streams handed to the engine's BZ2 coder (which decodes concatenated
// streams one after the other), and the stream of an empty entry written
// when the engine has no data to code.

#include "plugins/formats/BZip/BZipStream.h"
#include "plugins/formats/SingleStreamArchive.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace BZip {

// Engine words.
inline constexpr Base::ResultWord kEntryRead = Plugins::Formats::kEntryRead;
inline constexpr Base::ResultWord kLoopEnds = Plugins::Formats::kLoopEnds;
inline constexpr Base::ResultWord kDamagedHeader = Plugins::Formats::kDamagedHeader;
inline constexpr Base::ResultWord kNotBZip = Plugins::Formats::kNotThisFormat;

// The description of the format, filled once per instance.
void DescribeFormat(Common::Helper::FormatInfo& info);

class BZipArchive final : public Plugins::Formats::SingleStreamArchive {
public:
    BZipArchive();

    Base::ResultWord CheckHeader(const Common::DeviceCallbackTable* device, std::uint32_t firstTry,
                                 std::uint32_t window);

protected:
    Base::ResultWord ScanRuns() override;
    // Decodes the streams from the start of the file: the bytes they take and
    // the bytes they make; false when one does not decode to its end.
    bool MeasureStreams(std::uint64_t& consumed, std::uint64_t& produced);

private:
    // The decoder's tables, kept from one stream to the next.
    std::vector<std::pair<std::unique_ptr<char[]>, std::size_t>> keptTables_;
    void DescribeEntry(Common::Helper::FileInfo& entry) override;
    Base::ResultWord WriteRunHeader(const Common::Helper::FileInfo&, std::uint32_t) override { return 1; }
    Base::ResultWord WriteRunTrailer(const Common::Helper::FileInfo& entry, std::uint32_t run,
                                     const Plugins::Formats::StreamRun& written, bool empty) override;
    // The stream's own CRCs are the coder's to check; no CRC-32 of the data is stored.
    std::int32_t WriteChecksumKind() const override { return Common::Helper::ArchiveInfo::kChecksumNone; }
};

}  // namespace BZip
