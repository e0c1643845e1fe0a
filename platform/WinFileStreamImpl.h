#pragma once

#include "platform/FileStreamIntf.h"
#include "platform/UniqueHandle.h"

namespace Base {

// File stream over a Windows file handle. Slots that need the file return 0,
// do nothing, or return NoOpenFile when no file is open.
class WinFileStreamImpl : public FileStreamIntf {
public:
    WinFileStreamImpl() = default;
    // Closes as Close does, so pending attributes are applied even when the
    // owner never closes the stream.
    ~WinFileStreamImpl() override;

    std::uint32_t GetKind() const override { return kKind; }
    std::uint64_t SetSize(std::uint64_t length) override;
    std::uint64_t GetSize() override;
    std::uint64_t GetPosition() const override;
    // A move the system refuses leaves the position as it was, unreported; a
    // distance of 2^63 or more is refused with SeekFailure as the last status.
    std::uint64_t Seek(std::uint64_t distance, std::uint32_t origin, bool forward) override;
    std::uint32_t Read(void* buffer, std::uint32_t count) override;
    std::uint32_t Write(const void* buffer, std::uint32_t count) override;
    ResultWord OpenFile(const wchar_t* path, std::uint32_t mode, std::uint32_t share) override;
    void CloseFile() override;
    ResultWord Assign(StreamIntf& other) override;
    ResultWord GetInfo(FileStreamInfo& info) override;
    ResultWord SetInfo(const FileStreamInfo& info) override;

private:
    struct PendingAttributes {
        std::uint32_t set = 0;
        std::uint32_t attributes = 0;  // FileAttributes word
    };

    PendingAttributes pending_;
    UniqueHandle file_;
    std::uint64_t position_ = 0;
};

} // namespace Base
