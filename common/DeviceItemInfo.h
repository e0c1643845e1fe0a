#pragma once
// The item record that devices fill and apply: 96 bytes that plug-ins read and
// write in place through a device's callback table, so the head keeps fixed
// offsets and the name is a path value of the one string form that the
// program and its plug-ins share.

#include "platform/FileStreamInfo.h"
#include "platform/PathString.h"

#include <cstddef>
#include <cstdint>

namespace Common {

// Mask bits; they have the values of the file-stream facts they are copied from.
inline constexpr std::uint32_t DeviceInfoAttributes = Base::FileInfoAttributes;
inline constexpr std::uint32_t DeviceInfoCreationTime = Base::FileInfoCreationTime;
inline constexpr std::uint32_t DeviceInfoLastWriteTime = Base::FileInfoLastWriteTime;
inline constexpr std::uint32_t DeviceInfoLastAccessTime = Base::FileInfoLastAccessTime;
inline constexpr std::uint32_t DeviceInfoSize = Base::FileInfoSize;
inline constexpr std::uint32_t DeviceInfoName = Base::FileInfoPath;
inline constexpr std::uint32_t DeviceInfoEverything = 0xFFFFFFFF;

struct DeviceItemInfo {
    static constexpr std::size_t kHeadSize = 40;
#if defined(_WIN64)
    // No fixed size in the 64-bit build: the name takes what the string form measures.
    static constexpr std::size_t kNameSize = sizeof(Base::PathString);
#else
    static constexpr std::size_t kNameSize = 56;
#endif

    DeviceItemInfo() = default;
    // A copy carries the head and the name's path text; the scratch text is
    // the holder's own.
    DeviceItemInfo(const DeviceItemInfo& other);
    DeviceItemInfo& operator=(const DeviceItemInfo& other);

    // Zeroes the head and empties the name.
    void Clear() noexcept;

    std::uint32_t mask = 0;
    std::uint32_t attributes = 0;       // Base::FileAttributes word
    std::int64_t creationTime = 0;      // seconds since 1970-01-01 UTC
    std::int64_t lastWriteTime = 0;
    std::int64_t lastAccessTime = 0;
    std::uint64_t size = 0;
    Base::PathString name;
#if !defined(_WIN64)
    // Keeps the record at its interface size whatever the string form measures.
    unsigned char nameReserved[kNameSize - sizeof(Base::PathString)] = {};
#endif
};

static_assert(sizeof(Base::PathString) <= DeviceItemInfo::kNameSize);
static_assert(sizeof(DeviceItemInfo) == DeviceItemInfo::kHeadSize + DeviceItemInfo::kNameSize);
#if !defined(_WIN64)
static_assert(sizeof(DeviceItemInfo) == 96);
#endif
static_assert(offsetof(DeviceItemInfo, attributes) == 4);
static_assert(offsetof(DeviceItemInfo, creationTime) == 8);
static_assert(offsetof(DeviceItemInfo, lastWriteTime) == 16);
static_assert(offsetof(DeviceItemInfo, lastAccessTime) == 24);
static_assert(offsetof(DeviceItemInfo, size) == 32);
static_assert(offsetof(DeviceItemInfo, name) == DeviceItemInfo::kHeadSize);

} // namespace Common
