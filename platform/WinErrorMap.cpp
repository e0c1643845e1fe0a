/*
 * Sorts Windows error numbers into a smaller set of result words with one switch, so several
 * system errors can share one word.
 */
#include "platform/WinErrorMap.h"

#include <windows.h>

namespace Base {

ResultWord Win32ErrorToResult(std::uint32_t error) noexcept
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return Result::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return Result::PathNotFound;
    case ERROR_ACCESS_DENIED:
        return Result::AccessDenied;
    case ERROR_OUTOFMEMORY:
        return Result::OutOfMemory;
    case ERROR_NOT_READY:
        return Result::DeviceNotReady;
    case ERROR_SHARING_VIOLATION:
        return Result::SharingViolation;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return Result::AlreadyExists;
    case ERROR_DISK_FULL:
        return Result::DiskFull;
    case ERROR_FILENAME_EXCED_RANGE:
        return Result::NameTooLong;
    // Zero, ERROR_SUCCESS, also lands here, so the function is meaningful only after a call that
    // failed; it has no word for success.
    default:
        return Result::SystemError;
    }
}

} // namespace Base
