/*
 * Implements a device over files and folders on disk, handing out small integer handles. A handle
 * is an index into items_, the table shared by the methods here; Open and Create fill an entry,
 * Close empties it, and Read, Write, Seek and GetSize reach the stream in it through OpenStream.
 * An item counts as a folder or a file from the moment its entry is made: a folder entry holds
 * just a path, a file entry owns a stream. Paths come from GetItemPath, while CreateItemAt takes
 * one ready made and also builds the folders above it.
 */
#include "common/FileDevice.h"

#include "platform/FileAttributes.h"
#include "platform/FileInfoExtracter.h"
#include "platform/FileTime.h"
#include "platform/FolderHelpers.h"

#include <windows.h>

#include <string_view>

namespace Common {

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

// Create's limit: paths of MAX_PATH (260 with the terminator) characters or
// more are refused, unless the device takes long paths; those go to the
// system in their long form (Base::LongPathForm), which takes up to 32,767.
constexpr std::size_t kPathLimit = MAX_PATH;
constexpr std::size_t kLongPathLimit = 32767;

// Cuts at the last separator of either kind: "C:\a\b.txt" gives "C:\a", while "b.txt" and "\b.txt"
// give an empty view, which the caller takes as no folder to make. The result points into the
// caller's text, so it must not outlive it.
std::wstring_view ParentFolder(std::wstring_view path)
{
    const std::size_t separator = path.find_last_of(L"\\/");
    if (separator == std::wstring_view::npos || separator == 0)
        return {};
    return path.substr(0, separator);
}

// The item record's head as a stream's facts record, mask included.
Base::FileStreamInfo StreamFacts(const DeviceItemInfo& info)
{
    Base::FileStreamInfo facts;
    facts.mask = info.mask;
    facts.attributes = info.attributes;
    facts.creationTime = info.creationTime;
    facts.lastWriteTime = info.lastWriteTime;
    facts.lastAccessTime = info.lastAccessTime;
    facts.size = info.size;
    return facts;
}

} // namespace

// Close answers Success for an empty slot and never shrinks the table, so walking every index is
// enough, whatever was closed before. In a destructor the call reaches this class's own Close,
// even if a derived class overrides it.
FileDevice::~FileDevice()
{
    for (std::uint32_t handle = 0; handle < items_.size(); ++handle)
        Close(handle);
}

// The lowest free slot is reused before the table grows: with 0, 1 and 2 taken and 1 then closed,
// the next item gets 1, and the one after it 3. A handle number is therefore unique only while its
// item is open.
std::uint32_t FileDevice::TakeSlot(std::unique_ptr<OpenItem> record)
{
    for (std::uint32_t slot = 0; slot < items_.size(); ++slot) {
        if (!items_[slot]) {
            items_[slot] = std::move(record);
            return slot;
        }
    }
    items_.push_back(std::move(record));
    return std::uint32_t(items_.size() - 1);
}

// Empties the entry but keeps its place, since erasing it would shift the handles of the items
// behind it. The handle must be in range; callers check that or pass a slot they have just taken.
void FileDevice::FreeSlot(std::uint32_t handle) noexcept
{
    items_[handle].reset();
}

// The gate for every call that needs a file. A handle beyond the table gives BadArgument; a free
// slot, a folder or a stream that is not open gives NoOpenFile. The failure word is written only
// when null is returned, and the table keeps ownership of the stream.
Base::WinFileStreamImpl* FileDevice::OpenStream(std::uint32_t handle, ResultWord& failure) const
{
    if (handle >= items_.size()) {
        failure = Result::BadArgument;
        return nullptr;
    }
    const OpenItem* record = items_[handle].get();
    if (!record || record->folder || !record->stream || !record->stream->IsOpen()) {
        failure = Result::NoOpenFile;
        return nullptr;
    }
    return record->stream.get();
}

ResultWord FileDevice::Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle)
{
    if (!handle || item >= GetItemCount())
        return Result::BadArgument;

    Base::PathString path;
    const ResultWord pathResult = GetItemPath(path, &item);
    if (!Base::IsSuccess(pathResult))
        return pathResult;

    auto record = std::make_unique<OpenItem>();
    record->item = item;
    record->folder = Base::DirectoryExists(path.c_str());
    if (record->folder)
        record->folderPath = path;
    else
        record->stream = std::make_unique<Base::WinFileStreamImpl>();
    // The record moves into the table next, so a plain pointer is kept for the rest of the call.
    // It stays good even if the table reallocates, because only the owning pointers move.
    OpenItem* opened = record.get();
    const std::uint32_t slot = TakeSlot(std::move(record));
    *handle = slot;

    ResultWord result = Result::Success;
    if (opened->folder) {
        // The folder can go between the test above and this one.
        result = Base::DirectoryExists(opened->folderPath.c_str()) ? Result::Success : Result::FileNotFound;
    } else {
        std::uint32_t streamMode = 0;
        if (mode & DeviceOpenRead)
            streamMode |= Base::StreamModeRead;
        if (mode & DeviceOpenWrite)
            streamMode |= Base::StreamModeWrite;
        result = opened->stream->Open(Base::LongPathForm(path.Get()).c_str(), streamMode, Base::StreamShareRead);
    }
    // The slot was taken before the open was tried, so a failure has to give it back. The caller's
    // handle variable has been written by then and means nothing unless the result is a success.
    if (!Base::IsSuccess(result))
        FreeSlot(slot);
    return result;
}

ResultWord FileDevice::Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                              const std::uint32_t* item)
{
    if (!handle || !item)
        return Result::BadArgument;

    // GetItemPath receives a path already filled with the given name, where Open passes it an
    // empty one.
    Base::PathString path(name);
    const ResultWord pathResult = GetItemPath(path, item);
    if (!Base::IsSuccess(pathResult))
        return pathResult;
    return CreateItemAt(path, folderFlag, handle, *item);
}

// Makes the item at a finished path, with the same slot handling as Open: the slot is taken first
// and freed again on failure. For a file the missing parent folders are made before the stream is
// opened, and they stay on disk if that open then fails.
ResultWord FileDevice::CreateItemAt(const Base::PathString& path, std::uint32_t folderFlag, std::uint32_t* handle,
                                    std::uint32_t item, bool onlyNew)
{
    if (!handle)
        return Result::BadArgument;
    auto record = std::make_unique<OpenItem>();
    record->item = item;
    record->folder = folderFlag != 0;
    if (record->folder)
        record->folderPath = path;
    else
        record->stream = std::make_unique<Base::WinFileStreamImpl>();
    OpenItem* created = record.get();
    const std::uint32_t slot = TakeSlot(std::move(record));
    *handle = slot;

    ResultWord result = Result::Success;
    // The limit itself is already refused: without long paths 259 characters pass and 260 give
    // NameTooLong.
    const std::size_t limit = longPathsAllowed_ ? kLongPathLimit : kPathLimit;
    if (created->folder) {
        result = path.Length() >= limit ? Result::NameTooLong : Base::CreateDirectoryTree(path.c_str());
    } else if (path.IsEmpty()) {
        result = Result::BadArgument;
    } else if (path.Length() >= limit) {
        result = Result::NameTooLong;
    } else {
        // A bare file name has no parent, so the result is still Success and the open goes ahead
        // without making a folder.
        const std::wstring parent(ParentFolder(path.Get()));
        if (!parent.empty())
            result = Base::CreateDirectoryTree(parent.c_str());
        if (Base::IsSuccess(result))
            result = created->stream->Open(Base::LongPathForm(path.Get()).c_str(),
                                           Base::StreamModeCreate | (onlyNew ? Base::StreamModeCreateNew : 0u),
                                           Base::StreamShareRead);
    }
    if (!Base::IsSuccess(result))
        FreeSlot(slot);
    return result;
}

// Closing a slot that is already empty succeeds, so a repeated close does no harm as long as the
// number has not been given to a new item.
ResultWord FileDevice::Close(std::uint32_t handle)
{
    if (handle >= items_.size())
        return Result::BadArgument;
    OpenItem* record = items_[handle].get();
    if (!record)
        return Result::Success;
    if (record->stream)
        record->stream->Close();
    FreeSlot(handle);
    return Result::Success;
}

ResultWord FileDevice::Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done)
{
    ResultWord failure = Result::Success;
    Base::WinFileStreamImpl* stream = OpenStream(handle, failure);
    if (!stream)
        return failure;
    const std::uint32_t read = stream->Read(buffer, count);
    if (done)
        *done = read;
    // The status belongs to the stream's last operation, so it is taken right after the read. The
    // byte count has been passed on by then, even when the status is a failure.
    return stream->GetLastStatus();
}

ResultWord FileDevice::Write(std::uint32_t handle, const void* data, std::uint32_t count, std::uint32_t* done)
{
    ResultWord failure = Result::Success;
    Base::WinFileStreamImpl* stream = OpenStream(handle, failure);
    if (!stream)
        return failure;
    const std::uint32_t written = stream->Write(data, count);
    if (done)
        *done = written;
    return stream->GetLastStatus();
}

ResultWord FileDevice::Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                            std::uint64_t* position)
{
    ResultWord failure = Result::Success;
    Base::WinFileStreamImpl* stream = OpenStream(handle, failure);
    if (!stream)
        return failure;
    const std::uint64_t reached = stream->Seek(distance, origin, true);
    if (position)
        *position = reached;
    // Success says only that the handle had an open stream; where the seek ended is told by the
    // position alone.
    return Result::Success;
}

ResultWord FileDevice::GetSize(std::uint32_t handle, std::uint64_t* size)
{
    ResultWord failure = Result::Success;
    Base::WinFileStreamImpl* stream = OpenStream(handle, failure);
    if (!stream)
        return failure;
    const std::uint64_t length = stream->GetSize();
    if (size)
        *size = length;
    return Result::Success;
}

ResultWord FileDevice::GetItemInfo(std::uint32_t handle, DeviceItemInfo* info)
{
    if (!info)
        return Result::BadArgument;
    // An empty mask asks for nothing and succeeds before the handle is looked at, so even an
    // invalid handle gets Success here. SetItemInfo keeps the same order.
    if (info->mask == 0)
        return Result::Success;
    if (handle >= items_.size())
        return Result::BadArgument;
    const OpenItem* record = items_[handle].get();
    if (!record)
        return Result::NoOpenFile;

    if (record->folder) {
        // The search underneath finds nothing for a path that ends in a separator.
        const std::wstring folder = Base::PathWithoutBackslash(record->folderPath.Get());
        Base::FileSys::WinFileInfoExtracterImpl facts;
        const ResultWord result = facts.Extract(folder.c_str());
        if (!Base::IsSuccess(result))
            return result;
        // For a folder every field is filled in whatever the mask holds, and a failed lookup has
        // returned before the record was touched.
        info->attributes = facts.GetAttributes();
        info->creationTime = facts.GetCreationTime();
        info->lastWriteTime = facts.GetLastWriteTime();
        info->lastAccessTime = facts.GetLastAccessTime();
        info->size = facts.GetSize();
        info->name.Set(record->folderPath.Get());
        return result;
    }

    ResultWord failure = Result::Success;
    Base::WinFileStreamImpl* stream = OpenStream(handle, failure);
    if (!stream)
        return failure;
    // Fields the mask leaves out come back as they went in.
    Base::FileStreamInfo facts = StreamFacts(*info);
    // The facts are copied back and the name is set whatever the result, so the caller has to
    // check it before using them.
    const ResultWord result = stream->GetInfo(facts);
    info->attributes = facts.attributes;
    info->creationTime = facts.creationTime;
    info->lastWriteTime = facts.lastWriteTime;
    info->lastAccessTime = facts.lastAccessTime;
    info->size = facts.size;
    info->name.Set(stream->GetPath());
    return result;
}

ResultWord FileDevice::SetItemInfo(std::uint32_t handle, const DeviceItemInfo* info)
{
    if (!info)
        return Result::BadArgument;
    if (info->mask == 0)
        return Result::Success;
    if (handle >= items_.size())
        return Result::BadArgument;
    const OpenItem* record = items_[handle].get();
    if (!record)
        return Result::NoOpenFile;

    if (record->folder) {
        // The stamp leaves zero times alone; fields outside the mask go in as
        // zero times and as the folder's present attributes.
        Base::FileStamp stamp;
        if (info->mask & DeviceInfoCreationTime)
            stamp.creationTime = info->creationTime;
        if (info->mask & DeviceInfoLastWriteTime)
            stamp.lastWriteTime = info->lastWriteTime;
        if (info->mask & DeviceInfoLastAccessTime)
            stamp.lastAccessTime = info->lastAccessTime;
        if (info->mask & DeviceInfoAttributes) {
            stamp.attributes = info->attributes;
        } else {
            const DWORD present = ::GetFileAttributesW(Base::LongPathForm(record->folderPath.Get()).c_str());
            // A failed query returns a value with all bits set, which must not be converted as if
            // it were real attributes; the plain directory attribute stands in for it.
            stamp.attributes = present == INVALID_FILE_ATTRIBUTES ? Base::FileAttributes::Directory
                                                                  : Base::FromWindowsAttributes(present);
        }
        return Base::SetFileTimes(record->folderPath.c_str(), &stamp);
    }

    ResultWord failure = Result::Success;
    Base::WinFileStreamImpl* stream = OpenStream(handle, failure);
    if (!stream)
        return failure;
    // The mask travels with the facts, so unlike the folder branch nothing is filled in here for
    // the fields it leaves out.
    return stream->SetInfo(StreamFacts(*info));
}

// The text lives in scratch_, so the pointer holds only until the next call, which clears and
// refills it; a caller that needs two paths at once must copy the first.
const wchar_t* FileDevice::GetItemPathString(std::uint32_t item)
{
    scratch_.Clear();
    GetItemPath(scratch_, &item);
    return scratch_.c_str();
}

} // namespace Common
