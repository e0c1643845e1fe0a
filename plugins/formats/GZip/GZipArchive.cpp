#include "plugins/formats/GZip/GZipArchive.h"

#include "common/DeviceItemInfo.h"
#include "platform/FileAttributes.h"

#include <algorithm>
#include <vector>

namespace GZip {

using Base::ResultWord;
using Common::Helper::ArchiveInfo;
using Common::Helper::BlockInfo;
using Common::Helper::FileInfo;
using Common::Helper::FormatInfo;

namespace {

ResultWord __cdecl IgnoreEvent(std::uint32_t, void*, void*)
{
    return Base::Result::NotHandled;
}

// Reads up to count bytes from the start of the item; answers how many came.
std::size_t ReadHead(const Common::DeviceHelper& device, std::uint32_t handle, std::uint8_t* buffer,
                     std::size_t count)
{
    if (!Base::IsSuccess(device.Seek(handle, 0, 0, nullptr)))
        return 0;
    std::size_t got = 0;
    while (got < count) {
        std::uint32_t done = 0;
        const ResultWord read =
            device.Read(handle, buffer + got, static_cast<std::uint32_t>(count - got), &done);
        if (!Base::IsSuccess(read) || done == 0)
            break;
        got += done;
    }
    return got;
}

// The header is read in growing pieces: a name or an extra field may be long.
constexpr std::size_t kFirstHeaderRead = 512;
constexpr std::size_t kLongestHeader = 16 * 65536;

}  // namespace

void DescribeFormat(FormatInfo& info)
{
    info.Create();
    info.SetInt(FormatInfo::kNumber, 0);
    info.SetString(FormatInfo::kName, L"gzip");
    info.SetInt(FormatInfo::kKind, 0);
    info.SetString(FormatInfo::kDisplayName, L"GZip");
    info.SetString(FormatInfo::kExtensions, L"gz;gzip;tgz;taz;");
    // Reading only for now: the format record says it cannot create.
    info.SetUInt(FormatInfo::kCapabilities, 0);
    info.SetDefaultOrder();
}

GZipArchive::GZipArchive()
{
    DescribeFormat(info_);
}

ResultWord GZipArchive::CheckHeader(const Common::DeviceCallbackTable* table, std::uint32_t, std::uint32_t)
{
    if (!table)
        return Base::Result::BadArgument;
    Common::DeviceHelper device(*table);
    std::uint32_t handle = 0;
    const ResultWord opened = device.Open(0, 1, &handle);
    if (!Base::IsSuccess(opened))
        return opened;
    std::uint8_t head[kFixedHeaderSize] = {};
    std::uint64_t size = 0;
    const std::size_t got = ReadHead(device, handle, head, sizeof head);
    const bool sized = Base::IsSuccess(device.GetSize(handle, &size));
    device.Close(handle);
    if (got == sizeof head && LooksLikeMember(head, got) && sized && size >= kSmallestMember)
        return 1;
    return kNotGZip;
}

ResultWord GZipArchive::Open(Common::RawHandle archive, Common::Format::OpenBlock* block)
{
    if (!archive || !block || !block->device || !block->volumeItem || !block->volumeHandle)
        return Base::Result::BadArgument;
    Close();
    archive_.Attach(archive);
    device_.SetTable(*block->device);
    volumeItem_ = block->volumeItem;
    volumeHandle_ = block->volumeHandle;
    reading_ = block->forReading != 0;
    block->sink = IgnoreEvent;
    block->sinkContext = this;
    opened_ = true;
    if (!reading_)
        return Base::Result::NotHandled;

    archive_.SetString(ArchiveInfo::kStepScript, kReadScript);
    archive_.SetInt(ArchiveInfo::kChecksumKind, ArchiveInfo::kChecksumCrc32);

    if (!Base::IsSuccess(device_.GetSize(*volumeHandle_, &archiveSize_)))
        return kDamagedHeader;
    std::vector<std::uint8_t> bytes;
    ParseResult parsed = ParseResult::Truncated;
    for (std::size_t want = kFirstHeaderRead; parsed == ParseResult::Truncated; want *= 4) {
        const std::size_t limited = static_cast<std::size_t>(std::min<std::uint64_t>(want, archiveSize_));
        bytes.resize(limited);
        const std::size_t got = ReadHead(device_, *volumeHandle_, bytes.data(), limited);
        parsed = ParseMemberHeader(bytes.data(), got, header_);
        if (parsed == ParseResult::Truncated && (got < want || want >= kLongestHeader))
            break;
    }
    if (parsed == ParseResult::NotGZip)
        return kNotGZip;
    // The Deflate stream and the trailer must follow the header.
    if (parsed != ParseResult::Parsed || archiveSize_ < header_.length + 2 + kTrailerSize ||
        !HeaderCrcMatches(bytes.data(), header_))
        return kDamagedHeader;
    std::uint8_t trailer[kTrailerSize] = {};
    std::uint32_t done = 0;
    if (!Base::IsSuccess(device_.Seek(*volumeHandle_, archiveSize_ - kTrailerSize, 0, nullptr)) ||
        !Base::IsSuccess(device_.Read(*volumeHandle_, trailer, kTrailerSize, &done)) || done != kTrailerSize)
        return kDamagedHeader;
    trailer_ = ParseTrailer(trailer);

    const Common::DeviceItemInfo item = device_.QueryItemInfo(*volumeHandle_);
    archiveName_ = item.name.c_str();
    archiveWriteTime_ = (item.mask & Common::DeviceInfoLastWriteTime) ? item.lastWriteTime : 0;
    if (!header_.comment.empty())
        archive_.SetComment(header_.comment.c_str());
    return 1;
}

ResultWord GZipArchive::Close()
{
    archive_.Reset();
    device_.SetTable(Common::DeviceCallbackTable());
    volumeItem_ = nullptr;
    volumeHandle_ = nullptr;
    opened_ = false;
    header_ = MemberHeader();
    trailer_ = MemberTrailer();
    archiveSize_ = 0;
    archiveWriteTime_ = 0;
    archiveName_.clear();
    return 1;
}

ResultWord GZipArchive::AddEntryRecord()
{
    FileInfo entry;
    entry.Create();
    // Writers store the file's own name; a path in it is cut to its last part,
    // as the gzip tool does.
    std::wstring name = header_.name;
    const std::size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        name.erase(0, slash + 1);
    if (name.empty())
        name = NameFromArchiveName(archiveName_);
    if (name.empty())
        name = L"data";
    entry.SetPath(name.c_str());
    entry.SetDataLocator(static_cast<std::int64_t>(header_.length));
    entry.SetStartVolume(0);
    entry.SetMethodName(L"Deflate");
    entry.SetBufferMode(1);
    entry.SetAttributes(Base::FileAttributes::Archive);
    // No time in the header: the archive's own time stands in.
    const std::int64_t time = header_.modificationTime ? header_.modificationTime : archiveWriteTime_;
    if (time)
        entry.SetWriteTime(time);
    entry.SetEntryIndex(0);
    entry.SetNameEncoding(1);

    BlockInfo block;
    block.Create();
    block.SetPackedSize(static_cast<std::int64_t>(archiveSize_ - header_.length - kTrailerSize));
    block.SetOriginalSize(static_cast<std::int64_t>(trailer_.sizeModulo));
    block.SetDataPosition(static_cast<std::int64_t>(header_.length));
    block.SetVolume(0);
    block.SetChecksum(trailer_.crc);
    entry.GetBlockList().Add(block);
    return archive_.GetFileList().Add(entry);
}

ResultWord GZipArchive::ReadHeader(std::uint32_t step, std::uint32_t)
{
    if (!opened_ || !reading_)
        return Base::Result::NotInitialised;
    if (step != kStepEntry)
        return 1;
    if (archive_.GetFileList().GetCount() != 0)
        return kLoopEnds;
    const ResultWord added = AddEntryRecord();
    return Base::IsSuccess(added) ? kEntryRead : added;
}

ResultWord GZipArchive::WriteHeader(std::uint32_t, std::uint32_t)
{
    return Base::Result::NotHandled;
}

ResultWord GZipArchive::SeekRealDataOffset(std::uint32_t index)
{
    if (!opened_ || !reading_)
        return Base::Result::NotInitialised;
    FileInfo entry = archive_.GetFileList().GetAt(index);
    if (entry.IsEmpty())
        return Base::Result::BadArgument;
    BlockInfo block = entry.GetBlockList().GetAt(0);
    if (block.IsEmpty())
        return Base::Result::BadArgument;
    block.SetDataPosition(static_cast<std::int64_t>(header_.length));
    block.SetVolume(static_cast<std::int32_t>(*volumeItem_));
    return device_.Seek(*volumeHandle_, header_.length, 0, nullptr);
}

ResultWord GZipArchive::GetReadSpace(std::uint64_t amount, std::uint64_t* answer)
{
    if (!answer)
        return Base::Result::BadArgument;
    *answer = 0;
    if (!opened_)
        return Base::Result::NotInitialised;
    // The Deflate stream ends where the trailer begins.
    std::uint64_t position = 0;
    if (!Base::IsSuccess(device_.GetPosition(*volumeHandle_, &position))) {
        *answer = amount;
        return 1;
    }
    const std::uint64_t end = archiveSize_ - kTrailerSize;
    *answer = std::min(amount, position < end ? end - position : 0);
    return 1;
}

ResultWord GZipArchive::GetWriteSpace(Common::Format::WriteSpaceAnswer* answer)
{
    if (!answer)
        return Base::Result::BadArgument;
    answer->reserved = 0;
    answer->freeBytes = 0;
    return Base::Result::NotHandled;
}

ResultWord GZipArchive::RequestOpenDisk(std::uint32_t volume)
{
    if (!opened_)
        return Base::Result::NotInitialised;
    if (volume != 0)
        return kVolumeNotFound;
    // The engine may have closed it already: open it again.
    device_.Close(*volumeHandle_);
    std::uint32_t handle = 0;
    if (!Base::IsSuccess(device_.Open(0, 1, &handle)))
        return kVolumeNotFound;
    *volumeHandle_ = handle;
    *volumeItem_ = 0;
    return device_.Seek(*volumeHandle_, 0, 0, nullptr);
}

}  // namespace GZip
