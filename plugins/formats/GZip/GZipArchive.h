#pragma once

// One instance of the gzip format as the engine drives it: detection, the
// single entry read from the members of the file (the name and time from the
// first, the size from all of them, each member's Deflate stream one block
// for the engine's Deflate coder), and the members written around the data
// the engine codes.

#include "plugins/formats/GZip/GZipMember.h"
#include "plugins/formats/SingleStreamArchive.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace GZip {

// Engine words.
inline constexpr Base::ResultWord kEntryRead = Plugins::Formats::kEntryRead;
inline constexpr Base::ResultWord kLoopEnds = Plugins::Formats::kLoopEnds;
inline constexpr Base::ResultWord kDamagedHeader = Plugins::Formats::kDamagedHeader;
inline constexpr Base::ResultWord kNotGZip = Plugins::Formats::kNotThisFormat;

// The operating system byte of the members this plug-in writes (NTFS).
inline constexpr std::uint8_t kWrittenBy = 11;

// The description of the format, filled once per instance.
void DescribeFormat(Common::Helper::FormatInfo& info);

class GZipArchive final : public Plugins::Formats::SingleStreamArchive {
public:
    GZipArchive();

    Base::ResultWord CheckHeader(const Common::DeviceCallbackTable* device, std::uint32_t firstTry,
                                 std::uint32_t window);

    // The first member's header as the last open read it, for tests.
    const MemberHeader& Header() const { return header_; }

protected:
    Base::ResultWord ScanRuns() override;
    void DescribeEntry(Common::Helper::FileInfo& entry) override;
    Base::ResultWord WriteRunHeader(const Common::Helper::FileInfo& entry, std::uint32_t run) override;
    Base::ResultWord WriteRunTrailer(const Common::Helper::FileInfo& entry, std::uint32_t run,
                                     const Plugins::Formats::StreamRun& written, bool empty) override;
    std::int32_t WriteChecksumKind() const override { return Common::Helper::ArchiveInfo::kChecksumCrc32; }
    void OnClose() override { header_ = MemberHeader(); }
    bool OnListingTaken() override;

private:
    ParseResult ReadMemberHeader(std::uint64_t offset, MemberHeader& header, std::vector<std::uint8_t>& bytes);
    // Inflates the Deflate stream that begins at start without keeping its
    // output: false when it does not end before the file does.
    bool MeasureStream(std::uint64_t start, std::uint64_t& consumed, std::uint64_t& produced);
    Base::ResultWord ScanMembers();
    static unsigned WalkParts();

    // The archive's comment, as the first header gives it.
    void DescribeArchive();

    MemberHeader header_;
    // The file's bytes from the first member's stream on, while a scan holds them.
    std::unique_ptr<std::uint8_t[]> held_;
    std::uint64_t heldFrom_ = 0;
    std::size_t heldSize_ = 0;
};

}  // namespace GZip
