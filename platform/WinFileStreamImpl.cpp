#include "platform/WinFileStreamImpl.h"

#include "platform/FileAttributes.h"
#include "platform/FileTime.h"
#include "platform/WinErrorMap.h"

#include <windows.h>

namespace Base {
namespace {

ResultWord LastErrorResult() noexcept
{
    return Win32ErrorToResult(::GetLastError());
}

DWORD ToWindowsShare(std::uint32_t share) noexcept
{
    DWORD windows = 0;
    if (share & StreamShareRead)
        windows |= FILE_SHARE_READ;
    if (share & StreamShareWrite)
        windows |= FILE_SHARE_WRITE;
    if (share & StreamShareDelete)
        windows |= FILE_SHARE_DELETE;
    return windows;
}

} // namespace

WinFileStreamImpl::~WinFileStreamImpl()
{
    Close();
    // A file opened through OpenFile alone never set the open flag.
    CloseFile();
}

std::uint64_t WinFileStreamImpl::SetSize(std::uint64_t length)
{
    if (!file_)
        return 0;
    SeekTo(length);
    ::SetEndOfFile(file_.get());
    return length;
}

std::uint64_t WinFileStreamImpl::GetSize()
{
    if (!file_)
        return 0;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file_.get(), &size))
        return 0;
    return std::uint64_t(size.QuadPart);
}

std::uint64_t WinFileStreamImpl::GetPosition() const
{
    return file_ ? position_ : 0;
}

std::uint64_t WinFileStreamImpl::Seek(std::uint64_t distance, std::uint32_t origin, bool forward)
{
    if (!file_)
        return 0;
    DWORD method = FILE_BEGIN;
    bool towardEnd = forward;
    if (origin == SeekFromCurrent) {
        method = FILE_CURRENT;
    } else if (origin == SeekFromEnd) {
        method = FILE_END;
        towardEnd = !forward;
    }
    // The system moves by a signed 64-bit distance: a larger magnitude has no
    // such form, and negating it would turn a backward move into a forward one.
    if (distance > std::uint64_t(INT64_MAX)) {
        lastStatus_ = Result::SeekFailure;
        return position_;
    }
    LARGE_INTEGER move;
    move.QuadPart = towardEnd ? std::int64_t(distance) : -std::int64_t(distance);
    LARGE_INTEGER reached{};
    // A refused move (before the start of the file) leaves the file pointer
    // where it was, so the cached position stays right.
    if (::SetFilePointerEx(file_.get(), move, &reached, method))
        position_ = std::uint64_t(reached.QuadPart);
    return position_;
}

std::uint32_t WinFileStreamImpl::Read(void* buffer, std::uint32_t count)
{
    if (!file_)
        return 0;
    DWORD done = 0;
    if (!::ReadFile(file_.get(), buffer, count, &done, nullptr)) {
        lastStatus_ = LastErrorResult();
        return done;
    }
    if (done == 0) {
        lastStatus_ = Result::EndOfData;
        return 0;
    }
    position_ += done;
    lastStatus_ = Result::Success;
    return done;
}

std::uint32_t WinFileStreamImpl::Write(const void* buffer, std::uint32_t count)
{
    if (!file_)
        return 0;
    DWORD done = 0;
    if (!::WriteFile(file_.get(), buffer, count, &done, nullptr)) {
        lastStatus_ = LastErrorResult();
        return done;
    }
    position_ += done;
    lastStatus_ = Result::Success;
    return done;
}

ResultWord WinFileStreamImpl::OpenFile(const wchar_t* path, std::uint32_t mode, std::uint32_t share)
{
    if (path == nullptr)
        return Result::BadArgument;

    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    DWORD windowsShare = ToWindowsShare(share);
    const bool create = (mode & StreamModeCreate) != 0;
    if (create) {
        // Reading the attributes is kept so that GetSize and GetInfo work on
        // a file being written; the data itself stays write-only.
        access = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
        disposition = (mode & StreamModeCreateNew) ? CREATE_NEW : CREATE_ALWAYS;
        windowsShare = 0;
    }
    if (mode & StreamModeWrite)
        access |= GENERIC_WRITE;

    file_.reset(::CreateFileW(path, access, windowsShare, nullptr, disposition, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file_) {
        ResultWord failure = LastErrorResult();
        if (!create || disposition == CREATE_NEW) {
            file_.reset();
            position_ = 0;
            return failure;
        }
        // CREATE_ALWAYS refuses to replace a read-only or hidden file; clear
        // the attributes, try once more, and put them back if that fails too.
        const DWORD previous = ::GetFileAttributesW(path);
        ::SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
        file_.reset(::CreateFileW(path, access, windowsShare, nullptr, disposition, 0, nullptr));
        if (!file_) {
            failure = LastErrorResult();
            if (previous != INVALID_FILE_ATTRIBUTES)
                ::SetFileAttributesW(path, previous);
            file_.reset();
            return failure;
        }
    }
    path_ = path;
    position_ = 0;
    return Result::Success;
}

void WinFileStreamImpl::CloseFile()
{
    if (!file_)
        return;
    file_.reset();
    if (pending_.set) {
        // Setting them opens the file again by its path, which costs more
        // than looking: a file that has them already (a new file has the
        // archive bit, which most entries ask for) is left as it is.
        const DWORD wanted = ToWindowsAttributes(pending_.attributes);
        if (::GetFileAttributesW(path_.c_str()) != wanted)
            ::SetFileAttributesW(path_.c_str(), wanted);
        pending_ = PendingAttributes{};
    }
}

ResultWord WinFileStreamImpl::Assign(StreamIntf& other)
{
    if (other.GetKind() != GetKind())
        return Result::WrongKind;
    Close();
    if (!other.IsOpen())
        return Result::Success;
    // Copied first: Open empties this stream's own fields, and other may be *this.
    const std::wstring path = other.GetPath();
    return Open(path.c_str(), other.GetMode(), other.GetShareFlags());
}

ResultWord WinFileStreamImpl::GetInfo(FileStreamInfo& info)
{
    if (!file_)
        return Result::NoOpenFile;

    constexpr std::uint32_t timeBits = FileInfoCreationTime | FileInfoLastWriteTime | FileInfoLastAccessTime;
    if (info.mask & timeBits) {
        FILETIME creation{}, lastAccess{}, lastWrite{};
        if (!::GetFileTime(file_.get(), &creation, &lastAccess, &lastWrite))
            return LastErrorResult();
        if (info.mask & FileInfoCreationTime)
            info.creationTime = FileTimeToSeconds(creation);
        if (info.mask & FileInfoLastWriteTime)
            info.lastWriteTime = FileTimeToSeconds(lastWrite);
        if (info.mask & FileInfoLastAccessTime)
            info.lastAccessTime = FileTimeToSeconds(lastAccess);
    }
    if (info.mask & FileInfoSize)
        info.size = GetSize();
    if (info.mask & FileInfoAttributes) {
        const DWORD windows = ::GetFileAttributesW(path_.c_str());
        if (windows == INVALID_FILE_ATTRIBUTES)
            return LastErrorResult();
        info.attributes = FromWindowsAttributes(windows);
    }
    if (info.mask & FileInfoPath)
        info.path = path_.c_str();
    return Result::Success;
}

ResultWord WinFileStreamImpl::SetInfo(const FileStreamInfo& info)
{
    if (!file_)
        return Result::NoOpenFile;
    if (mode_ == StreamModeRead)
        return Result::NotAllowed;

    // The size goes first: cutting or growing a file stamps it with the present
    // time, which would undo a time set in the same call.
    if ((info.mask & FileInfoSize) && (mode_ & (StreamModeCreate | StreamModeWrite))) {
        if (SeekTo(info.size) != info.size || !::SetEndOfFile(file_.get()))
            return LastErrorResult();
    }
    constexpr std::uint32_t timeBits = FileInfoCreationTime | FileInfoLastWriteTime | FileInfoLastAccessTime;
    if (info.mask & timeBits) {
        const FILETIME creation = SecondsToFileTime(info.creationTime);
        const FILETIME lastWrite = SecondsToFileTime(info.lastWriteTime);
        const FILETIME lastAccess = SecondsToFileTime(info.lastAccessTime);
        if (!::SetFileTime(file_.get(), (info.mask & FileInfoCreationTime) ? &creation : nullptr,
                           (info.mask & FileInfoLastAccessTime) ? &lastAccess : nullptr,
                           (info.mask & FileInfoLastWriteTime) ? &lastWrite : nullptr))
            return LastErrorResult();
    }
    if (info.mask & FileInfoAttributes) {
        pending_.set = 1;
        pending_.attributes = info.attributes;
    }
    return Result::Success;
}

} // namespace Base
