#include "plugins/formats/BZip/BZipArchive.h"

#include "common/DeviceItemInfo.h"
#include "platform/FileAttributes.h"

#include <algorithm>
#include <vector>

namespace BZip {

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

}  // namespace

void DescribeFormat(FormatInfo& info)
{
    info.Create();
    info.SetInt(FormatInfo::kNumber, 0);
    info.SetString(FormatInfo::kName, L"bzip2");
    info.SetInt(FormatInfo::kKind, 0);
    info.SetString(FormatInfo::kDisplayName, L"BZip");
    info.SetString(FormatInfo::kExtensions, L"bz2;bzip2;tbz;tbz2;tb2;");
    // Reading only for now: the format record says it cannot create.
    info.SetUInt(FormatInfo::kCapabilities, 0);
    info.SetDefaultOrder();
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
    const std::size_t got = ReadHead(device, handle, head, sizeof head);
    const bool sized = Base::IsSuccess(device.GetSize(handle, &size));
    device.Close(handle);
    if (got == sizeof head && LooksLikeStream(head, got) && sized && size >= kSmallestStream)
        return 1;
    return kNotBZip;
}

ResultWord BZipArchive::Open(Common::RawHandle archive, Common::Format::OpenBlock* block)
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
    // The stream's own CRCs are the coder's to check; no CRC-32 of the data is stored.
    archive_.SetInt(ArchiveInfo::kChecksumKind, ArchiveInfo::kChecksumNone);

    if (!Base::IsSuccess(device_.GetSize(*volumeHandle_, &archiveSize_)))
        return kDamagedHeader;
    std::uint8_t head[kSignatureSize] = {};
    const std::size_t got = ReadHead(device_, *volumeHandle_, head, sizeof head);
    if (got < 3 || head[0] != 'B' || head[1] != 'Z' || head[2] != 'h')
        return kNotBZip;
    if (!LooksLikeStream(head, got) || archiveSize_ < kSmallestStream)
        return kDamagedHeader;

    const Common::DeviceItemInfo item = device_.QueryItemInfo(*volumeHandle_);
    archiveName_ = item.name.c_str();
    archiveWriteTime_ = (item.mask & Common::DeviceInfoLastWriteTime) ? item.lastWriteTime : 0;
    return 1;
}

ResultWord BZipArchive::Close()
{
    archive_.Reset();
    device_.SetTable(Common::DeviceCallbackTable());
    volumeItem_ = nullptr;
    volumeHandle_ = nullptr;
    opened_ = false;
    archiveSize_ = 0;
    archiveWriteTime_ = 0;
    archiveName_.clear();
    return 1;
}

ResultWord BZipArchive::AddEntryRecord()
{
    FileInfo entry;
    entry.Create();
    // The stream keeps no name: the archive's, without its extension, stands in.
    std::wstring name = NameFromArchiveName(archiveName_);
    if (name.empty())
        name = L"data";
    entry.SetPath(name.c_str());
    entry.SetDataLocator(0);
    entry.SetStartVolume(0);
    entry.SetMethodName(L"BZ2");
    entry.SetBufferMode(1);
    entry.SetAttributes(Base::FileAttributes::Archive);
    // Nor a time: the archive file's stands in.
    if (archiveWriteTime_)
        entry.SetWriteTime(archiveWriteTime_);
    entry.SetEntryIndex(0);
    entry.SetNameEncoding(1);

    BlockInfo block;
    block.Create();
    // The size of the data is known only once it is decoded; the whole file is the coder's stream.
    block.SetPackedSize(static_cast<std::int64_t>(archiveSize_));
    block.SetDataPosition(0);
    block.SetVolume(0);
    entry.GetBlockList().Add(block);
    return archive_.GetFileList().Add(entry);
}

ResultWord BZipArchive::ReadHeader(std::uint32_t step, std::uint32_t)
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

ResultWord BZipArchive::WriteHeader(std::uint32_t, std::uint32_t)
{
    return Base::Result::NotHandled;
}

ResultWord BZipArchive::SeekRealDataOffset(std::uint32_t index)
{
    if (!opened_ || !reading_)
        return Base::Result::NotInitialised;
    FileInfo entry = archive_.GetFileList().GetAt(index);
    if (entry.IsEmpty())
        return Base::Result::BadArgument;
    BlockInfo block = entry.GetBlockList().GetAt(0);
    if (block.IsEmpty())
        return Base::Result::BadArgument;
    block.SetDataPosition(0);
    block.SetVolume(static_cast<std::int32_t>(*volumeItem_));
    return device_.Seek(*volumeHandle_, 0, 0, nullptr);
}

ResultWord BZipArchive::GetReadSpace(std::uint64_t amount, std::uint64_t* answer)
{
    if (!answer)
        return Base::Result::BadArgument;
    *answer = 0;
    if (!opened_)
        return Base::Result::NotInitialised;
    std::uint64_t position = 0;
    if (!Base::IsSuccess(device_.GetPosition(*volumeHandle_, &position))) {
        *answer = amount;
        return 1;
    }
    const std::uint64_t end = archiveSize_;
    *answer = std::min(amount, position < end ? end - position : 0);
    return 1;
}

ResultWord BZipArchive::GetWriteSpace(Common::Format::WriteSpaceAnswer* answer)
{
    if (!answer)
        return Base::Result::BadArgument;
    answer->reserved = 0;
    answer->freeBytes = 0;
    return Base::Result::NotHandled;
}

ResultWord BZipArchive::RequestOpenDisk(std::uint32_t volume)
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

}  // namespace BZip
