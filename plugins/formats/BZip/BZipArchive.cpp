#include "plugins/formats/BZip/BZipArchive.h"

namespace BZip {

using Base::ResultWord;
using Common::Helper::ArchiveInfo;
using Common::Helper::FileInfo;
using Common::Helper::FormatInfo;

namespace {

// What bzip2 makes of no data: the signature, the end-of-stream marker and a combined CRC of 0.
constexpr std::uint8_t kEmptyStream[kSmallestStream] = {'B',  'Z',  'h',  '9',  0x17, 0x72, 0x45,
                                                        0x38, 0x50, 0x90, 0x00, 0x00, 0x00, 0x00};

}  // namespace

void DescribeFormat(FormatInfo& info)
{
    info.Create();
    info.SetInt(FormatInfo::kNumber, 0);
    info.SetString(FormatInfo::kName, L"bzip2");
    info.SetInt(FormatInfo::kKind, 0);
    info.SetString(FormatInfo::kDisplayName, L"BZip");
    info.SetString(FormatInfo::kExtensions, L"bz2;bzip2;tbz;tbz2;tb2;");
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
    if (!table)
        return Base::Result::BadArgument;
    Common::DeviceHelper device(*table);
    std::uint32_t handle = 0;
    const ResultWord opened = device.Open(0, 1, &handle);
    if (!Base::IsSuccess(opened))
        return opened;
    std::uint8_t head[kSignatureSize] = {};
    std::uint64_t size = 0;
    const std::size_t got = Plugins::Formats::ReadAt(device, handle, 0, head, sizeof head);
    const bool sized = Base::IsSuccess(device.GetSize(handle, &size));
    device.Close(handle);
    if (got == sizeof head && LooksLikeStream(head, got) && sized && size >= kSmallestStream)
        return 1;
    return kNotBZip;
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
    // The size of the data is known only once it is decoded; the whole file
    // is the coder's, streams written one after the other included.
    Plugins::Formats::StreamRun run;
    run.length = archiveSize_;
    runs_.push_back(run);
    return 1;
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
