#include "plugins/formats/BZip/BZipArchive.h"

#include <bzlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace BZip {

using Base::ResultWord;
using Common::Helper::ArchiveInfo;
using Common::Helper::FileInfo;
using Common::Helper::FormatInfo;

namespace {

// What bzip2 makes of no data: the signature, the end-of-stream marker and a combined CRC of 0.
constexpr std::uint8_t kEmptyStream[kSmallestStream] = {'B',  'Z',  'h',  '9',  0x17, 0x72, 0x45,
                                                        0x38, 0x50, 0x90, 0x00, 0x00, 0x00, 0x00};

// libbzip2's tables (3.6 MB for a 900 kB block) are kept for the next
// stream or the next open instead of being handed back and asked for anew.
void* __cdecl KeepingAlloc(void* opaque, int count, int size)
{
    auto& kept = *static_cast<std::vector<std::pair<std::unique_ptr<char[]>, std::size_t>>*>(opaque);
    const std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(size);
    for (auto& [block, length] : kept) {
        if (block && length == bytes && block[0] == 0) {
            block[0] = 1;
            return block.get() + 16;
        }
    }
    std::unique_ptr<char[]> block(new (std::nothrow) char[bytes + 16]);
    if (!block)
        return nullptr;
    block[0] = 1;
    char* const start = block.get() + 16;
    kept.emplace_back(std::move(block), bytes);
    return start;
}

void __cdecl KeepingFree(void*, void* address)
{
    if (address)
        static_cast<char*>(address)[-16] = 0;
}

}  // namespace

void DescribeFormat(FormatInfo& info)
{
    Plugins::Formats::BeginFormatInfo(info, L"bzip2", L"BZip", L"bz2;bzip2;tbz;tbz2;tb2;");
    info.SetUInt(FormatInfo::kCapabilities, FormatInfo::kCanCreate);
    info.SetInt(FormatInfo::kMaxEntries, 1);
    info.SetDefaultOrder();
    Plugins::Formats::AddPreset(info, 1, L"BZ2", 1);
    Plugins::Formats::AddPreset(info, 5, L"BZ2", 5);
    Plugins::Formats::AddPreset(info, 9, L"BZ2", 9);
    info.SetInt(FormatInfo::kDefaultPreset, 2);
}

BZipArchive::BZipArchive()
{
    DescribeFormat(info_);
}

ResultWord BZipArchive::CheckHeader(const Common::DeviceCallbackTable* table, std::uint32_t, std::uint32_t)
{
    return Plugins::Formats::CheckFileStart<kSignatureSize>(table, kSmallestStream, [](const std::uint8_t* head) {
        return LooksLikeStream(head, kSignatureSize);
    });
}

ResultWord BZipArchive::ScanRuns()
{
    archive_.SetInt(ArchiveInfo::kChecksumKind, ArchiveInfo::kChecksumNone);
    std::uint8_t head[kSignatureSize] = {};
    const std::size_t got = ReadArchive(0, head, sizeof head);
    if (got < 3 || head[0] != 'B' || head[1] != 'Z' || head[2] != 'h')
        return kNotBZip;
    if (!LooksLikeStream(head, got) || archiveSize_ < kSmallestStream)
        return kDamagedHeader;
    // The size of the data is known only once it is decoded: the streams are
    // decoded here to count it, as the coder is told the size it must make.
    // Streams written one after the other are one run; bytes behind the last
    // stream that begin no other are left out, as bzip2 ignores them. When a
    // stream does not decode, the whole file is the run and its size stays
    // unknown (0): the coder then finds the damage when it decodes.
    Plugins::Formats::StreamRun run;
    run.length = archiveSize_;
    std::uint64_t consumed = 0;
    std::uint64_t produced = 0;
    if (MeasureStreams(consumed, produced)) {
        run.length = consumed;
        run.original = produced;
    }
    runs_.push_back(run);
    return 1;
}

bool BZipArchive::MeasureStreams(std::uint64_t& consumed, std::uint64_t& produced)
{
    consumed = produced = 0;
    constexpr std::size_t kPiece = 0x10000;
    std::vector<std::uint8_t> in(kPiece);
    std::vector<std::uint8_t> out(kPiece);
    const auto fresh = [this] {
        bz_stream made = {};
        made.bzalloc = KeepingAlloc;
        made.bzfree = KeepingFree;
        made.opaque = &keptTables_;
        return made;
    };
    bz_stream stream = fresh();
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        return false;
    bool running = true;
    bool whole = false;
    std::uint64_t position = 0;
    for (;;) {
        if (stream.avail_in == 0) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, archiveSize_ - position));
            const std::size_t got = want ? ReadArchive(position, in.data(), want) : 0;
            if (got == 0)
                break;
            position += got;
            stream.next_in = reinterpret_cast<char*>(in.data());
            stream.avail_in = static_cast<unsigned int>(got);
        }
        stream.next_out = reinterpret_cast<char*>(out.data());
        stream.avail_out = static_cast<unsigned int>(out.size());
        const int status = BZ2_bzDecompress(&stream);
        produced += out.size() - stream.avail_out;
        if (status == BZ_OK)
            continue;
        if (status != BZ_STREAM_END)
            break;
        // A stream ended: another may follow it.
        const std::uint64_t end = position - stream.avail_in;
        BZ2_bzDecompressEnd(&stream);
        running = false;
        consumed = end;
        whole = true;
        std::uint8_t head[kSignatureSize] = {};
        const std::size_t got = archiveSize_ > end ? ReadArchive(end, head, sizeof head) : 0;
        if (got < 3 || head[0] != 'B' || head[1] != 'Z' || head[2] != 'h')
            break;
        // What begins like a stream must be one.
        whole = false;
        stream = fresh();
        if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
            return false;
        running = true;
        position = end;
    }
    if (running)
        BZ2_bzDecompressEnd(&stream);
    return whole;
}

void BZipArchive::DescribeEntry(FileInfo& entry)
{
    // The stream keeps no name: the archive's, without its extension, stands in.
    std::wstring name = NameFromArchiveName(archiveName_);
    if (name.empty())
        name = L"data";
    entry.SetPath(name.c_str());
    entry.SetMethodName(L"BZ2");
    // Nor a time: the archive file's stands in.
    if (archiveWriteTime_)
        entry.SetWriteTime(archiveWriteTime_);
}

ResultWord BZipArchive::WriteRunTrailer(const FileInfo&, std::uint32_t, const Plugins::Formats::StreamRun&,
                                        bool empty)
{
    // The coder writes whole streams; only an empty entry has none of its own.
    return empty ? WriteBytes(kEmptyStream, sizeof kEmptyStream) : 1;
}

}  // namespace BZip
