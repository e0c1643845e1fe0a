/*
 * Implements a storage device on COM memory streams held in two tables, one of handle slots and
 * one of streams filed by key. Create can put the same shared StreamData into both, while Open and
 * GetStream give out clones that share the bytes but move their own position. Close empties a slot
 * only, so a filed stream lives on until its key is removed, replaced or discarded, or Reset
 * clears everything. A slot may be occupied and still have no stream, which is how a folder item
 * is kept.
 */
#include "commands/MemoryDevice.h"

#include "engine/Extractor.h"
#include "platform/FileAttributes.h"

#include <windows.h>

#include <ctime>

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

// The stream's file time as local calendar time, turned into seconds by the
// C library with daylight saving marked off.
std::int64_t LocalSeconds(const FILETIME& time)
{
    // Goes from UTC to local calendar fields and then to seconds; a time that cannot be converted
    // gives 0, and one before 1970 gives the C library's -1.
    SYSTEMTIME universal {};
    SYSTEMTIME local {};
    if (!::FileTimeToSystemTime(&time, &universal) || !::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local))
        return 0;
    std::tm calendar {};
    // The C library counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    calendar.tm_year = local.wYear - 1900;
    calendar.tm_mon = local.wMonth - 1;
    calendar.tm_mday = local.wDay;
    calendar.tm_hour = local.wHour;
    calendar.tm_min = local.wMinute;
    calendar.tm_sec = local.wSecond;
    calendar.tm_isdst = 0;
    return static_cast<std::int64_t>(_mktime64(&calendar));
}

} // namespace

MemoryDevice::StreamData::~StreamData()
{
    // The constructor adds no reference of its own but takes over the caller's, which is given
    // back here.
    if (stream_)
        stream_->Release();
}

MemoryDevice::~MemoryDevice()
{
    Reset();
}

void MemoryDevice::Reset()
{
    // A stream that sits in both tables is released only when the second one lets go of it.
    handles_.clear();
    named_.clear();
}

// Reuses the first empty slot before growing the table. With slots 0 to 2 and 1 closed, the next
// item gets 1, so a handle number kept after Close may later mean another item.
std::uint32_t MemoryDevice::TakeSlot(std::shared_ptr<StreamData> data)
{
    for (std::uint32_t slot = 0; slot < handles_.size(); ++slot) {
        // Tests the StreamData pointer, not the stream inside it; a folder item therefore keeps
        // its slot.
        if (!handles_[slot]) {
            handles_[slot] = std::move(data);
            return slot;
        }
    }
    handles_.push_back(std::move(data));
    return static_cast<std::uint32_t>(handles_.size() - 1);
}

// The pointer is borrowed from the slot and must not be released by the caller. `answer` is left
// alone when a stream is found.
IStream* MemoryDevice::StreamOf(std::uint32_t handle, ResultWord& answer) const
{
    if (handle >= handles_.size()) {
        answer = Result::BadArgument;
        return nullptr;
    }
    IStream* stream = handles_[handle] ? handles_[handle]->Get() : nullptr;
    if (!stream)
        answer = 0;
    return stream;
}

ResultWord MemoryDevice::Create(const wchar_t*, std::uint32_t folderFlag, std::uint32_t* handle,
                                const std::uint32_t* item)
{
    if (!handle)
        return Result::BadArgument;
    IStream* stream = nullptr;
    // TRUE lets the stream free its memory with its last reference. A folder skips this and keeps
    // a null stream.
    if (!folderFlag && FAILED(::CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return 0;
    auto data = std::make_shared<StreamData>(stream);
    // Must come before the move into TakeSlot empties `data`. Both tables then share one stream,
    // so bytes written through the handle are found under the key.
    if (item)
        named_[*item] = data;
    *handle = TakeSlot(std::move(data));
    return Result::Success;
}

ResultWord MemoryDevice::Open(std::uint32_t item, std::uint32_t, std::uint32_t* handle)
{
    if (!handle)
        return Result::BadArgument;
    const auto found = named_.find(item);
    if (found == named_.end())
        return Result::BadArgument;
    IStream* clone = nullptr;
    if (IStream* filed = found->second->Get()) {
        // A clone starts at the position the filed stream has at that moment, so after writing it
        // stands behind the written bytes until the reader seeks.
        if (FAILED(filed->Clone(&clone)))
            return 0;
    }
    *handle = TakeSlot(std::make_shared<StreamData>(clone));
    return Result::Success;
}

ResultWord MemoryDevice::Close(std::uint32_t handle)
{
    if (handle >= handles_.size())
        return Result::BadArgument;
    // The slot stays in the table, so other handles keep their numbers, and closing twice still
    // succeeds.
    handles_[handle].reset();
    return Result::Success;
}

ResultWord MemoryDevice::Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done)
{
    ResultWord answer = 0;
    IStream* stream = StreamOf(handle, answer);
    if (!stream)
        return answer;
    ULONG read = 0;
    // Any status other than S_OK counts as failure, and `done` is then not written.
    if (stream->Read(buffer, count, &read) != S_OK)
        return 0;
    if (done)
        *done = read;
    return Result::Success;
}

ResultWord MemoryDevice::Write(std::uint32_t handle, const void* data, std::uint32_t count, std::uint32_t* done)
{
    ResultWord answer = 0;
    IStream* stream = StreamOf(handle, answer);
    if (!stream)
        return answer;
    ULONG written = 0;
    if (stream->Write(data, count, &written) != S_OK)
        return 0;
    if (done)
        *done = written;
    return Result::Success;
}

ResultWord MemoryDevice::Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                              std::uint64_t* position)
{
    ResultWord answer = 0;
    IStream* stream = StreamOf(handle, answer);
    if (!stream)
        return answer;
    LARGE_INTEGER move {};
    // An origin that is neither current nor end is taken as the start.
    DWORD from = STREAM_SEEK_SET;
    move.QuadPart = static_cast<LONGLONG>(distance);
    if (origin == Common::DeviceSeekCurrent) {
        from = STREAM_SEEK_CUR;
    } else if (origin == Common::DeviceSeekEnd) {
        from = STREAM_SEEK_END;
        // From the end the distance counts backwards: 10 in a stream of 100 bytes leads to
        // position 90.
        move.QuadPart = -static_cast<LONGLONG>(distance);
    }
    ULARGE_INTEGER reached {};
    if (stream->Seek(move, from, &reached) != S_OK)
        return 0;
    if (position)
        *position = reached.QuadPart;
    return Result::Success;
}

ResultWord MemoryDevice::GetSize(std::uint32_t handle, std::uint64_t* size)
{
    if (!size || handle >= handles_.size())
        return Result::BadArgument;
    // StreamOf is not used because a missing stream is no failure here: the size is simply 0.
    IStream* stream = handles_[handle] ? handles_[handle]->Get() : nullptr;
    if (!stream) {
        *size = 0;
        return Result::Success;
    }
    // STATFLAG_NONAME spares a name string that would have to be freed.
    STATSTG facts {};
    if (FAILED(stream->Stat(&facts, STATFLAG_NONAME)))
        return 0;
    *size = facts.cbSize.QuadPart;
    return Result::Success;
}

ResultWord MemoryDevice::Reserved(std::uint32_t handle, std::uint32_t sizeLow, std::uint32_t sizeHigh)
{
    ResultWord answer = 0;
    IStream* stream = StreamOf(handle, answer);
    if (!stream)
        return answer;
    if (sizeLow == srnd::kDiscardItemWord && sizeHigh == srnd::kDiscardItemWord) {
        // A failed entry: the caller must not take its partial bytes back.
        for (auto filed = named_.begin(); filed != named_.end();) {
            // Compares the shared objects themselves. A handle from Create matches its filed
            // stream; one from Open holds its own clone and takes nothing out. The handle stays
            // open either way.
            if (filed->second == handles_[handle])
                filed = named_.erase(filed);
            else
                ++filed;
        }
        return Result::Success;
    }
    ULARGE_INTEGER size {};
    // The high word counts units of 4 GiB: high 1 and low 0 ask for 4,294,967,296 bytes.
    size.QuadPart = (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow;
    const HRESULT set = stream->SetSize(size);
    if (SUCCEEDED(set))
        return Result::Success;
    return set == E_OUTOFMEMORY ? Result::OutOfMemory : 0;
}

ResultWord MemoryDevice::GetItemInfo(std::uint32_t handle, Common::DeviceItemInfo* info)
{
    if (!info || handle >= handles_.size())
        return Result::BadArgument;
    IStream* stream = handles_[handle] ? handles_[handle]->Get() : nullptr;
    if (!stream) {
        // A folder answers with its attribute only; other requested fields keep what the caller
        // had in them.
        if (info->mask & Common::DeviceInfoAttributes)
            info->attributes = Base::FileAttributes::Directory;
        return Result::Success;
    }
    STATSTG facts {};
    if (FAILED(stream->Stat(&facts, STATFLAG_NONAME)))
        return 0;
    if (info->mask & Common::DeviceInfoAttributes)
        info->attributes = Base::FileAttributes::Normal;
    if (info->mask & Common::DeviceInfoCreationTime)
        info->creationTime = LocalSeconds(facts.ctime);
    if (info->mask & Common::DeviceInfoLastWriteTime)
        info->lastWriteTime = LocalSeconds(facts.mtime);
    if (info->mask & Common::DeviceInfoLastAccessTime)
        info->lastAccessTime = LocalSeconds(facts.atime);
    if (info->mask & Common::DeviceInfoSize)
        info->size = facts.cbSize.QuadPart;
    if (info->mask & Common::DeviceInfoName)
        info->name.Clear();
    return Result::Success;
}

ResultWord MemoryDevice::SetItemInfo(std::uint32_t handle, const Common::DeviceItemInfo*)
{
    return handle < handles_.size() ? Result::Success : 0;
}

ResultWord MemoryDevice::GetStream(IStream** stream, std::uint32_t key)
{
    if (!stream)
        return Result::BadArgument;
    const auto found = named_.find(key);
    if (found == named_.end())
        return Result::BadArgument;
    IStream* filed = found->second->Get();
    // A key filed for a folder gives 0, which tells it apart from the bad argument of an unknown
    // key.
    if (!filed || FAILED(filed->Clone(stream)))
        return 0;
    return Result::Success;
}

ResultWord MemoryDevice::RemoveStream(std::uint32_t key)
{
    // An open handle on the same stream keeps it alive after the key is gone.
    return named_.erase(key) ? Result::Success : Result::BadArgument;
}
