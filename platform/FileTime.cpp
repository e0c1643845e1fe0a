#include "platform/FileTime.h"

#include "platform/FileAttributes.h"
#include "platform/FolderHelpers.h"
#include "platform/UniqueHandle.h"

namespace Base {
namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochDifference = 11'644'473'600;
// SetFileTime rejects values with the top bit set, and all ones means
// "leave this time unchanged", so the range stops at the largest signed value.
constexpr std::int64_t kLatestSeconds = INT64_MAX / kTicksPerSecond - kEpochDifference;

} // namespace

std::int64_t FileTimeToSeconds(const FILETIME& fileTime) noexcept
{
    const std::uint64_t ticks = (std::uint64_t(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
    return std::int64_t(ticks / kTicksPerSecond) - kEpochDifference;
}

FILETIME SecondsToFileTime(std::int64_t seconds) noexcept
{
    if (seconds < -kEpochDifference)
        seconds = -kEpochDifference;
    else if (seconds > kLatestSeconds)
        seconds = kLatestSeconds;
    std::uint64_t ticks = std::uint64_t(seconds + kEpochDifference) * kTicksPerSecond;
    // A file time of 0 tells SetFileTime to leave that time alone, so the
    // first instant of 1601 becomes the tick after it.
    if (ticks == 0)
        ticks = 1;
    FILETIME fileTime;
    fileTime.dwLowDateTime = DWORD(ticks);
    fileTime.dwHighDateTime = DWORD(ticks >> 32);
    return fileTime;
}

ResultWord SetFileTimes(const wchar_t* path, const FileStamp* stamp) noexcept
{
    if (path == nullptr || stamp == nullptr)
        return Result::BadArgument;

    {
        // Backup semantics let the same call open a folder. Times need only
        // the attribute right, which a read-only file or folder still grants.
        UniqueHandle file(::CreateFileW(LongPathForm(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!file)
            return Result::BadArgument;

        FILETIME creation = SecondsToFileTime(stamp->creationTime);
        FILETIME lastAccess = SecondsToFileTime(stamp->lastAccessTime);
        FILETIME lastWrite = SecondsToFileTime(stamp->lastWriteTime);
        const bool any = stamp->creationTime != 0 || stamp->lastAccessTime != 0 || stamp->lastWriteTime != 0;
        if (any) {
            ::SetFileTime(file.get(), stamp->creationTime != 0 ? &creation : nullptr,
                          stamp->lastAccessTime != 0 ? &lastAccess : nullptr,
                          stamp->lastWriteTime != 0 ? &lastWrite : nullptr);
        }
    }
    ::SetFileAttributesW(LongPathForm(path).c_str(), ToWindowsAttributes(stamp->attributes));
    return Result::Success;
}

} // namespace Base
