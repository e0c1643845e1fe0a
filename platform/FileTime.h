#pragma once
// Conversions between Windows file times (100 ns ticks since 1601-01-01 UTC) and
// the program's record times (signed 64-bit seconds since 1970-01-01 UTC).
// Both directions are pure UTC arithmetic: no time-zone or daylight-saving step,
// so a time survives a write/read round trip whatever the zone or the season.

#include "platform/ResultWords.h"

#include <windows.h>

#include <cstdint>

namespace Base {

// Whole seconds; the sub-second part of the file time is dropped (toward the past).
std::int64_t FileTimeToSeconds(const FILETIME& fileTime) noexcept;

// Times up to the first second of 1601 give the earliest file time Windows
// keeps (one tick: a file time of 0 would mean "leave unchanged"); times
// beyond the file-time range (year 30828) give the latest whole second
// Windows accepts.
FILETIME SecondsToFileTime(std::int64_t seconds) noexcept;

// The stamp that SetFileTimes puts on a path. A time of 0 leaves that time as it is.
struct FileStamp {
    std::int64_t creationTime = 0;
    std::int64_t lastWriteTime = 0;
    std::int64_t lastAccessTime = 0;
    std::uint32_t attributes = 0;  // FileAttributes word
};

// Stamps the times and the attribute word on a file or a folder, read-only
// ones included (it asks only for the right to write attributes). Returns
// BadArgument when the path or the stamp is missing or the path cannot be
// opened; failures of the time and attribute calls themselves are not reported.
ResultWord SetFileTimes(const wchar_t* path, const FileStamp* stamp) noexcept;

} // namespace Base
