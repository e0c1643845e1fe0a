#include "common/Device.h"

namespace Common {
namespace {

using Base::ResultWord;
namespace Result = Base::Result;

// The forwarding functions of every device's table. A table copied out of a
// device that has gone, or built by hand without a user word, answers
// NotHandled rather than calling through null.
ResultWord __cdecl ForwardOpen(void* user, std::uint32_t item, std::uint32_t mode, std::uint32_t* handle)
{
    return user ? static_cast<Device*>(user)->Open(item, mode, handle) : Result::NotHandled;
}

ResultWord __cdecl ForwardCreate(void* user, const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                                 const std::uint32_t* item)
{
    return user ? static_cast<Device*>(user)->Create(name, folderFlag, handle, item) : Result::NotHandled;
}

ResultWord __cdecl ForwardClose(void* user, std::uint32_t handle)
{
    return user ? static_cast<Device*>(user)->Close(handle) : Result::NotHandled;
}

ResultWord __cdecl ForwardRead(void* user, std::uint32_t handle, void* buffer, std::uint32_t count,
                               std::uint32_t* done)
{
    return user ? static_cast<Device*>(user)->Read(handle, buffer, count, done) : Result::NotHandled;
}

ResultWord __cdecl ForwardWrite(void* user, std::uint32_t handle, const void* data, std::uint32_t count,
                                std::uint32_t* done)
{
    return user ? static_cast<Device*>(user)->Write(handle, data, count, done) : Result::NotHandled;
}

ResultWord __cdecl ForwardSeek(void* user, std::uint32_t handle, std::uint32_t distanceLow,
                               std::uint32_t distanceHigh, std::uint32_t origin, std::uint64_t* position)
{
    if (!user)
        return Result::NotHandled;
    const std::uint64_t distance = (std::uint64_t(distanceHigh) << 32) | distanceLow;
    return static_cast<Device*>(user)->Seek(handle, distance, origin, position);
}

ResultWord __cdecl ForwardGetSize(void* user, std::uint32_t handle, std::uint64_t* size)
{
    return user ? static_cast<Device*>(user)->GetSize(handle, size) : Result::NotHandled;
}

ResultWord __cdecl ForwardReserved(void* user, std::uint32_t first, std::uint32_t second, std::uint32_t third)
{
    return user ? static_cast<Device*>(user)->Reserved(first, second, third) : Result::NotHandled;
}

ResultWord __cdecl ForwardGetItemInfo(void* user, std::uint32_t handle, DeviceItemInfo* info)
{
    return user ? static_cast<Device*>(user)->GetItemInfo(handle, info) : Result::NotHandled;
}

ResultWord __cdecl ForwardSetItemInfo(void* user, std::uint32_t handle, const DeviceItemInfo* info)
{
    return user ? static_cast<Device*>(user)->SetItemInfo(handle, info) : Result::NotHandled;
}

} // namespace

Device::Device() noexcept
{
    table_.open = ForwardOpen;
    table_.create = ForwardCreate;
    table_.close = ForwardClose;
    table_.read = ForwardRead;
    table_.write = ForwardWrite;
    table_.seek = ForwardSeek;
    table_.getSize = ForwardGetSize;
    table_.reservedHook = ForwardReserved;
    table_.getItemInfo = ForwardGetItemInfo;
    table_.setItemInfo = ForwardSetItemInfo;
    table_.user = this;
}

Device::~Device() = default;

ResultWord Device::Open(std::uint32_t, std::uint32_t, std::uint32_t*)
{
    return Result::NotHandled;
}

ResultWord Device::Create(const wchar_t*, std::uint32_t, std::uint32_t*, const std::uint32_t*)
{
    return Result::NotHandled;
}

ResultWord Device::Close(std::uint32_t)
{
    return Result::NotHandled;
}

ResultWord Device::Read(std::uint32_t, void*, std::uint32_t, std::uint32_t*)
{
    return Result::NotHandled;
}

ResultWord Device::Write(std::uint32_t, const void*, std::uint32_t, std::uint32_t*)
{
    return Result::NotHandled;
}

ResultWord Device::Seek(std::uint32_t, std::uint64_t, std::uint32_t, std::uint64_t*)
{
    return Result::NotHandled;
}

ResultWord Device::GetSize(std::uint32_t, std::uint64_t*)
{
    return Result::NotHandled;
}

ResultWord Device::Reserved(std::uint32_t, std::uint32_t, std::uint32_t)
{
    return Result::NotHandled;
}

ResultWord Device::GetItemInfo(std::uint32_t, DeviceItemInfo*)
{
    return Result::NotHandled;
}

ResultWord Device::SetItemInfo(std::uint32_t, const DeviceItemInfo*)
{
    return Result::NotHandled;
}

std::uint32_t Device::Query()
{
    return 0;
}

} // namespace Common
