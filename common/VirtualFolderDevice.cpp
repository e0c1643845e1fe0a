/*
 * Presents a list of folders held in memory through the calls of a file device. AddFolder fills
 * the list, and the item calls look an entry up by its id and copy the fields chosen by the mask.
 * Handles are plain item numbers with no state behind them, so opening and closing never touch the
 * list, and the data calls succeed without moving data.
 */
#include "common/VirtualFolderDevice.h"

#include "platform/FileAttributes.h"
#include "platform/FileTime.h"

#include <windows.h>

namespace Common {

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

constexpr std::uint32_t kVirtualFolderAttributes = 0x80000000u | Base::FileAttributes::Directory;

std::int64_t Now() noexcept
{
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return Base::FileTimeToSeconds(now);
}

} // namespace

ResultWord VirtualFolderDevice::AddFolder(const Base::PathString& name, std::uint32_t id)
{
    Entry entry;
    entry.id = id;
    entry.name.Set(name.Get());
    entry.attributes = kVirtualFolderAttributes;
    // One clock reading serves the three times, so a new folder starts with them equal.
    entry.creationTime = entry.lastWriteTime = entry.lastAccessTime = Now();
    entries_.push_back(std::move(entry));
    return Result::Success;
}

VirtualFolderDevice::Entry* VirtualFolderDevice::Find(std::uint32_t id) noexcept
{
    // Ids come from the caller and are not checked for duplicates; the first match in insertion
    // order wins.
    for (Entry& entry : entries_) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

ResultWord VirtualFolderDevice::Open(std::uint32_t item, std::uint32_t, std::uint32_t* handle)
{
    // The handle is the item id itself, not checked against the list: opening item 7 gives handle
    // 7.
    if (handle)
        *handle = item;
    return Result::Success;
}

ResultWord VirtualFolderDevice::Create(const wchar_t*, std::uint32_t, std::uint32_t* handle,
                                       const std::uint32_t* item)
{
    // The name is not used and no entry is added; without an item the handle is 0.
    if (handle)
        *handle = item ? *item : 0;
    return Result::Success;
}

ResultWord VirtualFolderDevice::Close(std::uint32_t)
{
    return Result::Success;
}

ResultWord VirtualFolderDevice::Read(std::uint32_t, void*, std::uint32_t, std::uint32_t*)
{
    return Result::Success;
}

ResultWord VirtualFolderDevice::Write(std::uint32_t, const void*, std::uint32_t, std::uint32_t*)
{
    return Result::Success;
}

ResultWord VirtualFolderDevice::Seek(std::uint32_t, std::uint64_t, std::uint32_t, std::uint64_t*)
{
    return Result::Success;
}

ResultWord VirtualFolderDevice::GetItemInfo(std::uint32_t id, DeviceItemInfo* info)
{
    const Entry* entry = Find(id);
    // The id is checked first, so an unknown id with a null info gives NoOpenFile, not
    // BadArgument.
    if (!entry)
        return Result::NoOpenFile;
    if (!info)
        return Result::BadArgument;
    // The mask is input from the caller. Fields whose bit is clear keep whatever they held before.
    if (info->mask & DeviceInfoName)
        info->name.Set(entry->name.Get());
    if (info->mask & DeviceInfoAttributes)
        info->attributes = entry->attributes;
    if (info->mask & DeviceInfoCreationTime)
        info->creationTime = entry->creationTime;
    if (info->mask & DeviceInfoLastWriteTime)
        info->lastWriteTime = entry->lastWriteTime;
    if (info->mask & DeviceInfoLastAccessTime)
        info->lastAccessTime = entry->lastAccessTime;
    return Result::Success;
}

ResultWord VirtualFolderDevice::SetItemInfo(std::uint32_t id, const DeviceItemInfo* info)
{
    Entry* entry = Find(id);
    if (!entry)
        return Result::NoOpenFile;
    if (!info)
        return Result::BadArgument;
    if (info->mask & DeviceInfoName)
        entry->name.Set(info->name.Get());
    // Directory is added back so that an entry stays a folder whatever the caller sends. The other
    // bits are replaced, so the top bit set by AddFolder survives only if the caller includes it.
    if (info->mask & DeviceInfoAttributes)
        entry->attributes = info->attributes | Base::FileAttributes::Directory;
    if (info->mask & DeviceInfoCreationTime)
        entry->creationTime = info->creationTime;
    if (info->mask & DeviceInfoLastWriteTime)
        entry->lastWriteTime = info->lastWriteTime;
    if (info->mask & DeviceInfoLastAccessTime)
        entry->lastAccessTime = info->lastAccessTime;
    return Result::Success;
}

std::uint32_t VirtualFolderDevice::GetItemCount()
{
    // A count, not a range of ids: folders added as 5 and 9 give 2, and neither 0 nor 1 would be
    // found.
    return std::uint32_t(entries_.size());
}

ResultWord VirtualFolderDevice::GetItemPath(Base::PathString& path, std::uint32_t id)
{
    const Entry* entry = Find(id);
    if (!entry)
        return Result::NoOpenFile;
    path.Set(entry->name.Get());
    return Result::Success;
}

} // namespace Common
