#include "plugins/formats/GZip/GZipArchive.h"

#include "plugins/formats/GZip/DeflateWalk.h"

#include <algorithm>
#include <memory>
#include <new>
#include <thread>

namespace GZip {

using Base::ResultWord;
using Common::Helper::ArchiveInfo;
using Common::Helper::FileInfo;
using Common::Helper::FormatInfo;
using Plugins::Formats::StreamRun;

namespace {

// The header is read in growing pieces: a name or an extra field may be long.
constexpr std::size_t kFirstHeaderRead = 512;
constexpr std::size_t kLongestHeader = 16 * 65536;
// Streams from this size on are walked by several threads at once, from the
// file's bytes held in memory up to the second size (less in 32-bit).
constexpr std::uint64_t kSharedWalkFrom = 4 << 20;
constexpr std::uint64_t kSharedWalkUpTo = sizeof(void*) > 4 ? std::uint64_t{256} << 20 : std::uint64_t{64} << 20;
constexpr unsigned kMostWalkParts = 4;

void PutU32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

void DescribeFormat(FormatInfo& info)
{
    Plugins::Formats::BeginFormatInfo(info, L"gzip", L"GZip", L"gz;gzip;tgz;taz;");
    info.SetUInt(FormatInfo::kCapabilities, FormatInfo::kCanCreate | FormatInfo::kHasArchiveComment);
    info.SetInt(FormatInfo::kMaxCommentLength, 0xFFFF);
    info.SetInt(FormatInfo::kMaxEntries, 1);
    info.SetDefaultOrder();
    Plugins::Formats::AddPreset(info, 1, L"Deflate", 1);
    Plugins::Formats::AddPreset(info, 5, L"Deflate", 6);
    Plugins::Formats::AddPreset(info, 9, L"Deflate", 9);
    info.SetInt(FormatInfo::kDefaultPreset, 1);
}

GZipArchive::GZipArchive()
{
    DescribeFormat(info_);
}

ResultWord GZipArchive::CheckHeader(const Common::DeviceCallbackTable* table, std::uint32_t, std::uint32_t)
{
    return Plugins::Formats::CheckFileStart<kFixedHeaderSize>(table, kSmallestMember, [](const std::uint8_t* head) {
        return LooksLikeMember(head, kFixedHeaderSize);
    });
}

ParseResult GZipArchive::ReadMemberHeader(std::uint64_t offset, MemberHeader& header,
                                          std::vector<std::uint8_t>& bytes)
{
    ParseResult parsed = ParseResult::Truncated;
    const std::uint64_t left = archiveSize_ > offset ? archiveSize_ - offset : 0;
    for (std::size_t want = kFirstHeaderRead; parsed == ParseResult::Truncated; want *= 4) {
        const std::size_t limited = static_cast<std::size_t>(std::min<std::uint64_t>(want, left));
        bytes.resize(limited);
        const std::size_t got = ReadArchive(offset, bytes.data(), limited);
        parsed = ParseMemberHeader(bytes.data(), got, header);
        if (parsed == ParseResult::Truncated && (got < want || want >= kLongestHeader))
            break;
    }
    return parsed;
}

bool GZipArchive::MeasureStream(std::uint64_t start, std::uint64_t& consumed, std::uint64_t& produced)
{
    consumed = produced = 0;
    // The rest of the file is read once, at the first member, when it is
    // large enough to share out among threads and small enough to hold.
    if (!held_ && start < archiveSize_ && archiveSize_ - start >= kSharedWalkFrom &&
        archiveSize_ - start <= kSharedWalkUpTo && WalkParts() > 1) {
        const std::size_t size = static_cast<std::size_t>(archiveSize_ - start);
        held_.reset(new (std::nothrow) std::uint8_t[size]);
        if (held_ && ReadArchive(start, held_.get(), size) == size) {
            heldFrom_ = start;
            heldSize_ = size;
        } else {
            held_.reset();
        }
    }
    DeflateWalk walk;
    if (held_ && start >= heldFrom_ && start - heldFrom_ < heldSize_) {
        const std::size_t skip = static_cast<std::size_t>(start - heldFrom_);
        const std::size_t size = heldSize_ - skip;
        walk = WalkDeflateBytes(held_.get() + skip, size, size >= kSharedWalkFrom ? WalkParts() : 1);
    } else {
        std::uint64_t position = start;
        walk = WalkDeflateStream([&](std::uint8_t* buffer, std::size_t count) -> std::size_t {
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(count, archiveSize_ - std::min(position, archiveSize_)));
            const std::size_t got = want ? ReadArchive(position, buffer, want) : 0;
            position += got;
            return got;
        });
    }
    if (!walk.ended)
        return false;
    consumed = walk.consumed;
    produced = walk.produced;
    return true;
}

void GZipArchive::DescribeArchive()
{
    if (!header_.comment.empty())
        archive_.SetComment(header_.comment.c_str());
}

bool GZipArchive::OnListingTaken()
{
    // The first header only: the members behind it are what the runs say.
    std::vector<std::uint8_t> bytes;
    if (ReadMemberHeader(0, header_, bytes) != ParseResult::Parsed || !HeaderCrcMatches(bytes.data(), header_))
        return false;
    archive_.SetInt(ArchiveInfo::kChecksumKind, ArchiveInfo::kChecksumCrc32);
    DescribeArchive();
    return true;
}

unsigned GZipArchive::WalkParts()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return std::min(cores ? cores : 1u, kMostWalkParts);
}

ResultWord GZipArchive::ScanRuns()
{
    const ResultWord scanned = ScanMembers();
    held_.reset();
    heldFrom_ = heldSize_ = 0;
    return scanned;
}

ResultWord GZipArchive::ScanMembers()
{
    archive_.SetInt(ArchiveInfo::kChecksumKind, ArchiveInfo::kChecksumCrc32);
    std::vector<std::uint8_t> bytes;
    const ParseResult parsed = ReadMemberHeader(0, header_, bytes);
    if (parsed == ParseResult::NotGZip)
        return kNotGZip;
    // The Deflate stream and the trailer must follow the header.
    if (parsed != ParseResult::Parsed || archiveSize_ < header_.length + 2 + kTrailerSize ||
        !HeaderCrcMatches(bytes.data(), header_))
        return kDamagedHeader;
    DescribeArchive();

    // Members one after the other, each a block of the entry: its stream is
    // walked here only to find where it ends (and how much it holds).
    MemberHeader header = header_;
    std::uint64_t offset = 0;
    for (;;) {
        StreamRun run;
        run.start = offset + header.length;
        std::uint64_t consumed = 0;
        std::uint64_t produced = 0;
        std::uint8_t trailer[kTrailerSize] = {};
        const bool whole = MeasureStream(run.start, consumed, produced) &&
                           run.start + consumed + kTrailerSize <= archiveSize_ &&
                           ReadArchive(run.start + consumed, trailer, kTrailerSize) == kTrailerSize;
        if (!whole) {
            // A damaged or cut stream: the rest of the file up to the last
            // trailer is its data, and the coder finds the fault when it decodes.
            if (archiveSize_ < run.start + kTrailerSize ||
                ReadArchive(archiveSize_ - kTrailerSize, trailer, kTrailerSize) != kTrailerSize)
                return kDamagedHeader;
            const MemberTrailer last = ParseTrailer(trailer);
            run.length = archiveSize_ - kTrailerSize - run.start;
            run.original = last.sizeModulo;
            run.checksum = last.crc;
            runs_.push_back(run);
            return 1;
        }
        const MemberTrailer parsedTrailer = ParseTrailer(trailer);
        run.length = consumed;
        run.original = produced;
        run.checksum = parsedTrailer.crc;
        runs_.push_back(run);
        offset = run.start + consumed + kTrailerSize;
        // Another member, or bytes behind the last one that gzip ignores too.
        if (archiveSize_ - offset < kSmallestMember)
            return 1;
        if (ReadMemberHeader(offset, header, bytes) != ParseResult::Parsed || !HeaderCrcMatches(bytes.data(), header) ||
            archiveSize_ - offset < header.length + 2 + kTrailerSize)
            return 1;
    }
}

void GZipArchive::DescribeEntry(FileInfo& entry)
{
    // Writers store the file's own name; a path in it is cut to its last part,
    // as the gzip tool does.
    std::wstring name = Plugins::Formats::LastPathPart(header_.name);
    if (name.empty())
        name = NameFromArchiveName(archiveName_);
    if (name.empty())
        name = L"data";
    entry.SetPath(name.c_str());
    entry.SetMethodName(L"Deflate");
    // No time in the header: the archive's own time stands in.
    const std::int64_t time = header_.modificationTime ? header_.modificationTime : archiveWriteTime_;
    if (time)
        entry.SetWriteTime(time);
}

ResultWord GZipArchive::WriteRunHeader(const FileInfo& entry, std::uint32_t run)
{
    std::vector<std::uint8_t> bytes = {kId1, kId2, kMethodDeflate, 0};
    const std::int64_t time = entry.GetWriteTime();
    PutU32(bytes, time > 0 && time <= 0xFFFFFFFFll ? static_cast<std::uint32_t>(time) : 0);
    bytes.push_back(0);
    bytes.push_back(kWrittenBy);
    if (run == 0) {
        // Name and comment are ISO 8859-1 in the file: a text without an
        // exact form there is left out (readers then name the entry after the archive).
        const auto latin1 = [](const std::wstring& text) {
            return !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) {
                return c != 0 && static_cast<unsigned>(c) <= 0xFF;
            });
        };
        const std::wstring name = Plugins::Formats::LastPathPart(entry.GetPath() ? entry.GetPath() : L"");
        const std::wstring comment = archive_.GetComment() ? archive_.GetComment() : L"";
        for (const auto& [text, flag] : {std::pair{name, kFlagName}, std::pair{comment, kFlagComment}}) {
            if (!latin1(text))
                continue;
            bytes[3] |= flag;
            for (wchar_t c : text)
                bytes.push_back(static_cast<std::uint8_t>(c));
            bytes.push_back(0);
        }
    }
    return WriteBytes(bytes.data(), bytes.size());
}

ResultWord GZipArchive::WriteRunTrailer(const FileInfo&, std::uint32_t, const StreamRun& written, bool empty)
{
    std::vector<std::uint8_t> bytes;
    if (empty) {
        // An empty final block of fixed codes: the Deflate stream of nothing.
        bytes.push_back(0x03);
        bytes.push_back(0x00);
    }
    PutU32(bytes, empty ? 0 : written.checksum);
    PutU32(bytes, empty ? 0 : static_cast<std::uint32_t>(written.original));
    return WriteBytes(bytes.data(), bytes.size());
}

}  // namespace GZip
