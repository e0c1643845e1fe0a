/*
 * Calls a device through a private copy of its callback table. The plain operations check that
 * their entry is present and pass the table's user word first; Write also checks the byte count.
 * GetPosition, SeekFrom and QueryItemInfo are built on those operations. FunctionMissing means an
 * empty entry, whereas a table taken from a Device has every entry filled and reports an
 * unsupported operation as NotHandled.
 */
#include "common/DeviceHelper.h"

#include "common/Device.h"

namespace Common {

using Base::ResultWord;
namespace Result = Base::Result;

DeviceHelper::DeviceHelper(const Device* device) noexcept
{
    // With a null device all entries stay null, so operations answer FunctionMissing. The copy
    // includes the user word, so the device has to outlive the helper's calls.
    if (device)
        table_ = *device->GetCallbackTable();
}

ResultWord DeviceHelper::Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle) const
{
    if (!table_.open)
        return Result::FunctionMissing;
    return table_.open(table_.user, item, mode, handle);
}

ResultWord DeviceHelper::Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                                const std::uint32_t* item) const
{
    if (!table_.create)
        return Result::FunctionMissing;
    return table_.create(table_.user, name, folderFlag, handle, item);
}

ResultWord DeviceHelper::Close(std::uint32_t handle) const
{
    if (!table_.close)
        return Result::FunctionMissing;
    return table_.close(table_.user, handle);
}

ResultWord DeviceHelper::Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done) const
{
    if (!table_.read)
        return Result::FunctionMissing;
    return table_.read(table_.user, handle, buffer, count, done);
}

ResultWord DeviceHelper::Write(std::uint32_t handle, const void* data, std::uint32_t count,
                               std::uint32_t* done) const
{
    if (!table_.write)
        return Result::FunctionMissing;
    // Starts at the full count so that a device which succeeds without reporting a count passes as
    // a complete write. A local is used because done may be null. Example: 100 bytes asked and 60
    // reported with success gives done 60 and WriteFailure.
    std::uint32_t written = count;
    const ResultWord result = table_.write(table_.user, handle, data, count, &written);
    if (done)
        *done = written;
    if (Base::IsSuccess(result) && written != count)
        return Result::WriteFailure;
    return result;
}

ResultWord DeviceHelper::Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                              std::uint64_t* position) const
{
    if (!table_.seek)
        return Result::FunctionMissing;
    // Splits the distance into low and high words, as the table expects: 0x100000002 goes out as 2
    // and 1.
    return table_.seek(table_.user, handle, std::uint32_t(distance), std::uint32_t(distance >> 32), origin,
                       position);
}

ResultWord DeviceHelper::GetSize(std::uint32_t handle, std::uint64_t* size) const
{
    if (!table_.getSize)
        return Result::FunctionMissing;
    return table_.getSize(table_.user, handle, size);
}

ResultWord DeviceHelper::GetItemInfo(std::uint32_t handle, DeviceItemInfo* info) const
{
    if (!table_.getItemInfo)
        return Result::FunctionMissing;
    return table_.getItemInfo(table_.user, handle, info);
}

ResultWord DeviceHelper::SetItemInfo(std::uint32_t handle, const DeviceItemInfo* info) const
{
    if (!table_.setItemInfo)
        return Result::FunctionMissing;
    return table_.setItemInfo(table_.user, handle, info);
}

ResultWord DeviceHelper::CallReserved(std::uint32_t first, std::uint32_t second, std::uint32_t third) const
{
    if (!table_.reservedHook)
        return Result::FunctionMissing;
    return table_.reservedHook(table_.user, first, second, third);
}

ResultWord DeviceHelper::GetPosition(std::uint32_t handle, std::uint64_t* position) const
{
    // Seeking 0 bytes from the current position reports it without moving. The local keeps the
    // caller's value untouched on failure and allows a null position.
    std::uint64_t current = 0;
    const ResultWord result = Seek(handle, 0, DeviceSeekCurrent, &current);
    if (Base::IsSuccess(result) && position)
        *position = current;
    return result;
}

ResultWord DeviceHelper::SeekFrom(std::uint32_t origin, std::uint32_t handle, std::uint64_t distance,
                                  std::uint64_t* position) const
{
    // Tested first so that a missing seek function is reported as such, before a bad origin or
    // distance can answer ReadFailure.
    if (!table_.seek)
        return Result::FunctionMissing;

    // Holds the absolute position of the origin. The move itself is then made from the begin,
    // whatever the origin was. Example: from the end of a 1000-byte item, distance 100 gives
    // target 900.
    std::uint64_t base = 0;
    switch (origin) {
    case DeviceSeekBegin:
        if (distance != 0)
            return Result::ReadFailure;
        break;
    case DeviceSeekCurrent: {
        const ResultWord result = GetPosition(handle, &base);
        if (!Base::IsSuccess(result))
            return result;
        break;
    }
    case DeviceSeekEnd:
        // A device without a size counts as empty.
        if (!Base::IsSuccess(GetSize(handle, &base)))
            base = 0;
        break;
    default:
        return Result::ReadFailure;
    }

    // Going back past the begin would wrap to a position near 2^64, which a
    // file device would quietly refuse while answering success.
    if (distance > base)
        return Result::ReadFailure;

    const std::uint64_t target = base - distance;
    // Preset to the target, so a device that succeeds without reporting a position is taken to
    // have arrived.
    std::uint64_t reached = target;
    const ResultWord result = Seek(handle, target, DeviceSeekBegin, &reached);
    // Written even when the seek failed or stopped elsewhere; the returns above this point leave
    // it untouched.
    if (position)
        *position = reached;
    if (!Base::IsSuccess(result))
        return result;
    // A success that landed on another position is turned into a failure, though the device may
    // have moved by then.
    if (reached != target)
        return Result::ReadFailure;
    return result;
}

DeviceItemInfo DeviceHelper::QueryItemInfo(std::uint32_t handle) const
{
    DeviceItemInfo info;
    // All bits are set before the call, so the device sees a request for everything.
    info.mask = DeviceInfoEverything;
    // Clearing on failure removes the preset mask and anything partly filled in, so no stale bit
    // claims a valid field.
    if (!Base::IsSuccess(GetItemInfo(handle, &info)))
        info.Clear();
    return info;
}

} // namespace Common
