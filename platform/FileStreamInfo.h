#pragma once
// File facts that a file stream fills and applies. The first six fields have
// the order, widths and meaning of the head of the device item record, which
// a file device fills from this one field by field.

#include <cstddef>
#include <cstdint>

namespace Base {

inline constexpr std::uint32_t FileInfoAttributes = 0x1;
inline constexpr std::uint32_t FileInfoCreationTime = 0x2;
inline constexpr std::uint32_t FileInfoLastWriteTime = 0x4;
inline constexpr std::uint32_t FileInfoLastAccessTime = 0x8;
inline constexpr std::uint32_t FileInfoSize = 0x10;
inline constexpr std::uint32_t FileInfoPath = 0x20;
inline constexpr std::uint32_t FileInfoAll = 0x3F;

struct FileStreamInfo {
    std::uint32_t mask = 0;           // which fields are asked for or given
    std::uint32_t attributes = 0;     // FileAttributes word
    std::int64_t creationTime = 0;    // seconds since 1970-01-01 UTC
    std::int64_t lastWriteTime = 0;
    std::int64_t lastAccessTime = 0;
    std::uint64_t size = 0;
    const wchar_t* path = nullptr;    // the stream's own text, valid until it closes or reopens
};

static_assert(offsetof(FileStreamInfo, attributes) == 4);
static_assert(offsetof(FileStreamInfo, creationTime) == 8);
static_assert(offsetof(FileStreamInfo, lastWriteTime) == 16);
static_assert(offsetof(FileStreamInfo, lastAccessTime) == 24);
static_assert(offsetof(FileStreamInfo, size) == 32);

} // namespace Base
