#pragma once
// The abstract byte stream of the platform layer. Devices own streams and
// read and write through them; the concrete form over a Windows file is
// WinFileStreamImpl.

#include "platform/ResultWords.h"

#include <cstdint>
#include <string>

namespace Base {

// Mode word of Open. Bits combine; callers use 1 and 5 (create), 2 (read),
// and 0, 4 and 6 (existing file, writable with StreamModeWrite).
inline constexpr std::uint32_t StreamModeCreate = 0x1;  // create or replace; write access only; no sharing
inline constexpr std::uint32_t StreamModeRead = 0x2;    // a stream opened only for reading
inline constexpr std::uint32_t StreamModeWrite = 0x4;   // add write access to an existing file
inline constexpr std::uint32_t StreamModeCreateNew = 0x8; // with StreamModeCreate: fail when the file exists

// Share word of Open, ignored when creating.
inline constexpr std::uint32_t StreamShareRead = 0x1;
inline constexpr std::uint32_t StreamShareWrite = 0x2;
inline constexpr std::uint32_t StreamShareDelete = 0x4;

// Seek origins.
inline constexpr std::uint32_t SeekFromBeginning = 0;
inline constexpr std::uint32_t SeekFromCurrent = 1;
inline constexpr std::uint32_t SeekFromEnd = 2;

class StreamIntf {
public:
    static constexpr std::uint32_t kKind = 0;

    StreamIntf() = default;
    StreamIntf(const StreamIntf&) = delete;
    StreamIntf& operator=(const StreamIntf&) = delete;

    virtual ~StreamIntf() = default;
    virtual std::uint32_t GetKind() const { return kKind; }
    // Returns the length asked for.
    virtual std::uint64_t SetSize(std::uint64_t length) = 0;
    virtual std::uint64_t GetSize() = 0;
    virtual std::uint64_t GetPosition() const = 0;
    // The distance is a magnitude. With forward set it moves toward the end
    // from the beginning or the current position and toward the beginning
    // from the end; with forward clear each direction is reversed.
    virtual std::uint64_t Seek(std::uint64_t distance, std::uint32_t origin, bool forward) = 0;
    // Read and Write report through their byte count and GetLastStatus.
    virtual std::uint32_t Read(void* buffer, std::uint32_t count) = 0;
    virtual std::uint32_t Write(const void* buffer, std::uint32_t count) = 0;
    virtual ResultWord OpenFile(const wchar_t* path, std::uint32_t mode, std::uint32_t share) = 0;
    virtual void CloseFile() = 0;
    virtual ResultWord Assign(StreamIntf& other);

    // Closes an open stream first; stores mode and share on success.
    ResultWord Open(const wchar_t* path, std::uint32_t mode, std::uint32_t share);
    void Close();

    bool IsOpen() const noexcept { return open_ != 0; }
    std::uint32_t GetMode() const noexcept { return mode_; }
    std::uint32_t GetShareFlags() const noexcept { return shareFlags_; }
    ResultWord GetLastStatus() const noexcept { return lastStatus_; }
    const std::wstring& GetPath() const noexcept { return path_; }
    std::uint64_t SeekTo(std::uint64_t position) { return Seek(position, SeekFromBeginning, true); }

protected:
    static constexpr std::uint32_t kClosedMode = StreamModeRead;
    static constexpr std::uint32_t kClosedShare = StreamShareDelete;

    std::int32_t open_ = 0;
    std::wstring path_;
    std::uint32_t mode_ = kClosedMode;
    std::uint32_t shareFlags_ = kClosedShare;
    ResultWord lastStatus_ = Result::Success;
};

} // namespace Base
