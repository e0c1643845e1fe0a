#pragma once
// The plain form of a device that plug-ins receive: 48 bytes of 32-bit words,
// ten functions and the user word that each of them takes first. Every
// function is called with the caller removing the arguments and answers a
// result word; a null entry means the device lacks that function. Holders copy
// the whole table.

#include "platform/ResultWords.h"

#include <cstddef>
#include <cstdint>

namespace Common {

struct DeviceItemInfo;

using DeviceOpenFunction = Base::ResultWord(__cdecl*)(void* user, std::uint32_t item, std::uint32_t mode,
                                                      std::uint32_t* handle);
using DeviceCreateFunction = Base::ResultWord(__cdecl*)(void* user, const wchar_t* name, std::uint32_t folderFlag,
                                                        std::uint32_t* handle, const std::uint32_t* item);
using DeviceCloseFunction = Base::ResultWord(__cdecl*)(void* user, std::uint32_t handle);
using DeviceReadFunction = Base::ResultWord(__cdecl*)(void* user, std::uint32_t handle, void* buffer,
                                                      std::uint32_t count, std::uint32_t* done);
using DeviceWriteFunction = Base::ResultWord(__cdecl*)(void* user, std::uint32_t handle, const void* data,
                                                       std::uint32_t count, std::uint32_t* done);
// The 64-bit distance crosses as two words, low first.
using DeviceSeekFunction = Base::ResultWord(__cdecl*)(void* user, std::uint32_t handle, std::uint32_t distanceLow,
                                                      std::uint32_t distanceHigh, std::uint32_t origin,
                                                      std::uint64_t* position);
using DeviceGetSizeFunction = Base::ResultWord(__cdecl*)(void* user, std::uint32_t handle, std::uint64_t* size);
using DeviceReservedFunction = Base::ResultWord(__cdecl*)(void* user, std::uint32_t first, std::uint32_t second,
                                                          std::uint32_t third);
using DeviceGetItemInfoFunction = Base::ResultWord(__cdecl*)(void* user, std::uint32_t handle, DeviceItemInfo* info);
using DeviceSetItemInfoFunction = Base::ResultWord(__cdecl*)(void* user, std::uint32_t handle,
                                                             const DeviceItemInfo* info);

struct DeviceCallbackTable {
    std::uint32_t reserved = 0;
    DeviceOpenFunction open = nullptr;
    DeviceCreateFunction create = nullptr;
    DeviceCloseFunction close = nullptr;
    DeviceReadFunction read = nullptr;
    DeviceWriteFunction write = nullptr;
    DeviceSeekFunction seek = nullptr;
    DeviceGetSizeFunction getSize = nullptr;
    DeviceReservedFunction reservedHook = nullptr;
    DeviceGetItemInfoFunction getItemInfo = nullptr;
    DeviceSetItemInfoFunction setItemInfo = nullptr;
    void* user = nullptr;
};

// Twelve words: the reserved word (padded to a pointer in the 64-bit build),
// ten functions and the user word.
static_assert(sizeof(DeviceCallbackTable) == 12 * sizeof(void*));
static_assert(offsetof(DeviceCallbackTable, open) == sizeof(void*));
static_assert(offsetof(DeviceCallbackTable, user) == 11 * sizeof(void*));
#if !defined(_WIN64)
static_assert(sizeof(DeviceCallbackTable) == 48);
static_assert(offsetof(DeviceCallbackTable, open) == 4);
static_assert(offsetof(DeviceCallbackTable, seek) == 24);
static_assert(offsetof(DeviceCallbackTable, reservedHook) == 32);
static_assert(offsetof(DeviceCallbackTable, setItemInfo) == 40);
static_assert(offsetof(DeviceCallbackTable, user) == 44);
#endif

} // namespace Common
