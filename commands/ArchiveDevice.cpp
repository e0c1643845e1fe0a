/*
 * Sends the engine's device calls either to the plain file device or to a set of split pieces read
 * as one stream. SetArchivePath makes that choice by creating or dropping joined_, and the other
 * calls test that pointer. A joined call goes to ConcatenatedStreams, which reaches the pieces
 * through the item methods at the end, and those go straight to FileDevice. Names come from
 * GetItemPath, which also records them for GetExistingVolumeNames.
 */
#include "commands/ArchiveDevice.h"

#include "engine/EventIntfOrigin.h"
#include "platform/ArchiveDetection.h"

#include <windows.h>

using Base::ResultWord;
namespace Result = Base::Result;

ArchiveDevice::~ArchiveDevice()
{
    // Released in the body, while the other members are still alive for calls the streams make
    // back into this device.
    joined_.reset();
}

bool ArchiveDevice::SetArchivePath(const wchar_t* path)
{
    volumeNames_.clear();
    // Chosen paths are keyed by volume number alone, so one left over would send that volume of
    // the new archive to a file of the old one.
    chosenPaths_.clear();
    archivePath_ = path ? path : L"";
    formatter_.SetSourceName(archivePath_.c_str());
    // Dropped before the test, so a path that is no split set leaves the device in plain file
    // mode.
    joined_.reset();
    if (::GetSplitVolumePattern(archivePath_.c_str()))
        joined_ = std::make_unique<ConcatenatedStreams>(this);
    return joined_ != nullptr;
}

ResultWord ArchiveDevice::Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle)
{
    if (!joined_)
        return FileDevice::Open(item, mode, handle);
    if (item != 0 || mode != Common::DeviceOpenRead)
        return Result::BadArgument;
    firstOpen_ = 1;
    formatter_.SetSourceName(archivePath_.c_str());
    // With this template set, GetItemPath names piece n instead of giving the archive path for
    // each number.
    formatter_.SetTemplate(::GetSplitVolumePattern(archivePath_.c_str()));
    return joined_->Open(handle);
}

ResultWord ArchiveDevice::Close(std::uint32_t handle)
{
    if (!joined_)
        return FileDevice::Close(handle);
    joined_->Close(handle);
    return Result::Success;
}

ResultWord ArchiveDevice::Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done)
{
    if (!joined_)
        return FileDevice::Read(handle, buffer, count, done);
    // Noted before the read, because the read itself moves the current piece on.
    const std::uint32_t first = joined_->GetCurrentPiece(handle);
    const ResultWord result = joined_->Read(handle, buffer, count, done);
    if (!volumeEvents_ || !Base::IsSuccess(result))
        return result;
    // Every piece the read took bytes from, in the order it reached them.
    const std::uint32_t last = joined_->GetCurrentPiece(handle);
    for (std::uint32_t piece = first; piece <= last; ++piece) {
        // Only the last reported piece is remembered. A read from piece 0 into piece 2 reports 0,
        // 1 and 2; the next read within 2 reports nothing, but going back to 0 reports 0 again.
        if (static_cast<std::int64_t>(piece) == reportedPiece_)
            continue;
        reportedPiece_ = piece;
        const std::uint64_t size = joined_->GetPieceSize(handle, piece);
        // The 64-bit size travels as low and high words: 5 GiB (0x140000000) becomes 0x40000000
        // and 1.
        volumeEvents_->RaiseVolumeChanged(piece, 0, static_cast<std::uint32_t>(size),
                                          static_cast<std::uint32_t>(size >> 32));
    }
    return result;
}

void ArchiveDevice::ReportVolumesTo(srnd::EventIntfOrigin* events)
{
    volumeEvents_ = events;
    // No piece number equals -1, so even piece 0 counts as new on the next read.
    reportedPiece_ = -1;
}

ResultWord ArchiveDevice::Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                               std::uint64_t* position)
{
    return joined_ ? joined_->Seek(handle, distance, origin, position)
                   : FileDevice::Seek(handle, distance, origin, position);
}

ResultWord ArchiveDevice::GetSize(std::uint32_t handle, std::uint64_t* size)
{
    return joined_ ? joined_->GetSize(handle, size) : FileDevice::GetSize(handle, size);
}

ResultWord ArchiveDevice::GetItemInfo(std::uint32_t handle, Common::DeviceItemInfo* info)
{
    return joined_ ? joined_->GetItemInfo(handle, info) : FileDevice::GetItemInfo(handle, info);
}

void ArchiveDevice::SetVolumePath(std::uint32_t item, const std::wstring& path)
{
    if (path.empty())
        chosenPaths_.erase(item);
    else
        chosenPaths_[item] = path;
}

ResultWord ArchiveDevice::GetItemPath(Base::PathString& path, const std::uint32_t* item)
{
    // A chosen path wins over the formatter's name; a null item number skips both and takes the
    // source name.
    const auto chosen = item ? chosenPaths_.find(*item) : chosenPaths_.end();
    if (chosen != chosenPaths_.end())
        path = Base::PathString(chosen->second);
    else if (item && formatter_.CanFormat())
        path = Base::PathString(formatter_.FormatName(*item));
    else
        path = Base::PathString(formatter_.GetSourceName());
    volumeNames_.insert(path.Get());
    return Result::Success;
}

std::set<std::wstring> ArchiveDevice::GetExistingVolumeNames() const
{
    std::set<std::wstring> existing;
    for (const std::wstring& name : volumeNames_) {
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        // A name whose attributes can't be read counts as absent, and a directory of that name is
        // no volume.
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            existing.insert(name);
    }
    return existing;
}

ResultWord ArchiveDevice::OpenItem(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle)
{
    // The base class is named explicitly: a plain Open would take the joined branch again and call
    // back into the streams without end.
    return FileDevice::Open(item, mode, handle);
}

ResultWord ArchiveDevice::CloseItem(std::uint32_t handle)
{
    return FileDevice::Close(handle);
}

ResultWord ArchiveDevice::ReadItem(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done)
{
    return FileDevice::Read(handle, buffer, count, done);
}

ResultWord ArchiveDevice::SeekItem(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                                   std::uint64_t* position)
{
    return FileDevice::Seek(handle, distance, origin, position);
}

ResultWord ArchiveDevice::GetItemInfoOf(std::uint32_t handle, Common::DeviceItemInfo* info)
{
    return FileDevice::GetItemInfo(handle, info);
}

// The size of one piece, where GetSize in joined mode asks the joined stream.
ResultWord ArchiveDevice::GetItemSize(std::uint32_t handle, std::uint64_t* size)
{
    return FileDevice::GetSize(handle, size);
}
