/*
 * Lets plain C-style callers reach a C++ device. Each Device fills its own callback table with
 * shared forwarding functions and its own address as the user word. A call through the table
 * enters a forwarding function, passes Guarded, which turns the user word back into a Device, and
 * ends in the virtual slot, so overrides in derived classes are picked up at call time. Slots that
 * a derived class leaves alone answer NotHandled.
 */
#include "common/Device.h"

#include <new>

namespace Common {
namespace {

using Base::ResultWord;
namespace Result = Base::Result;

// The table is called from plug-in code, often on a plug-in's own thread: no
// C++ exception may leave it. Memory that cannot be had becomes the
// out-of-memory word; anything else a failure without class.
template <typename Call>
ResultWord Guarded(void* user, Call call) noexcept
{
    // Without a user word there is no object to call, so this test has to come before the cast.
    if (!user)
        return Result::NotHandled;
    try {
        // The cast from void* is right only for an address stored as a Device*, as the constructor
        // does. Storing the address of a derived class with several bases could give a different
        // value and break the call.
        return call(static_cast<Device*>(user));
    } catch (const std::bad_alloc&) {
        return Result::OutOfMemory;
    } catch (...) {
        return 0;
    }
}

// The forwarding functions of every device's table. A table copied out of a
// device that has gone, or built by hand without a user word, answers
// NotHandled rather than calling through null.
ResultWord __cdecl ForwardOpen(void* user, std::uint32_t item, std::uint32_t mode, std::uint32_t* handle)
{
    return Guarded(user, [&](Device* device) { return device->Open(item, mode, handle); });
}

ResultWord __cdecl ForwardCreate(void* user, const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                                 const std::uint32_t* item)
{
    return Guarded(user, [&](Device* device) { return device->Create(name, folderFlag, handle, item); });
}

ResultWord __cdecl ForwardClose(void* user, std::uint32_t handle)
{
    return Guarded(user, [&](Device* device) { return device->Close(handle); });
}

ResultWord __cdecl ForwardRead(void* user, std::uint32_t handle, void* buffer, std::uint32_t count,
                               std::uint32_t* done)
{
    return Guarded(user, [&](Device* device) { return device->Read(handle, buffer, count, done); });
}

ResultWord __cdecl ForwardWrite(void* user, std::uint32_t handle, const void* data, std::uint32_t count,
                                std::uint32_t* done)
{
    return Guarded(user, [&](Device* device) { return device->Write(handle, data, count, done); });
}

ResultWord __cdecl ForwardSeek(void* user, std::uint32_t handle, std::uint32_t distanceLow,
                               std::uint32_t distanceHigh, std::uint32_t origin, std::uint64_t* position)
{
    // Rebuilds the distance that was split to cross the table. The high word is widened before the
    // shift, because shifting a 32-bit value by 32 is undefined. Example: low 2 and high 1 give
    // 0x100000002.
    const std::uint64_t distance = (std::uint64_t(distanceHigh) << 32) | distanceLow;
    return Guarded(user, [&](Device* device) { return device->Seek(handle, distance, origin, position); });
}

ResultWord __cdecl ForwardGetSize(void* user, std::uint32_t handle, std::uint64_t* size)
{
    return Guarded(user, [&](Device* device) { return device->GetSize(handle, size); });
}

ResultWord __cdecl ForwardReserved(void* user, std::uint32_t first, std::uint32_t second, std::uint32_t third)
{
    return Guarded(user, [&](Device* device) { return device->Reserved(first, second, third); });
}

ResultWord __cdecl ForwardGetItemInfo(void* user, std::uint32_t handle, DeviceItemInfo* info)
{
    return Guarded(user, [&](Device* device) { return device->GetItemInfo(handle, info); });
}

ResultWord __cdecl ForwardSetItemInfo(void* user, std::uint32_t handle, const DeviceItemInfo* info)
{
    return Guarded(user, [&](Device* device) { return device->SetItemInfo(handle, info); });
}

} // namespace

// The table is filled once, in the base, and serves derived classes unchanged because the
// forwarding functions call virtual slots. The reserved word keeps its 0.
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
    // The table points back at this very object, which is why devices cannot be copied. Copies of
    // the table hold the same address, so they may be used only while the device lives.
    table_.user = this;
}

Device::~Device() = default;

// Like the other base slots, this ignores its arguments and writes no output, so a caller must not
// read the handle after NotHandled.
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

// The done count stays unwritten here; a caller that reads it regardless must have set it
// beforehand.
ResultWord Device::Read(std::uint32_t, void*, std::uint32_t, std::uint32_t*)
{
    return Result::NotHandled;
}

ResultWord Device::Write(std::uint32_t, const void*, std::uint32_t, std::uint32_t*)
{
    return Result::NotHandled;
}

// Position is left as it was, so a caller's preset value survives the refusal.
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

// Has no entry in the callback table, so it can be reached only through a Device pointer.
std::uint32_t Device::Query()
{
    return 0;
}

} // namespace Common
