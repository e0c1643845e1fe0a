#pragma once
// Facts about one file that is not open: size, the shell's type name, the
// attribute word, the system image-list icons and the three times.

#include "platform/ResultWords.h"

#include <cstdint>
#include <string>

namespace Base::FileSys {

class FileInfoExtracterIntf {
public:
    FileInfoExtracterIntf() = default;
    FileInfoExtracterIntf(const FileInfoExtracterIntf&) = delete;
    FileInfoExtracterIntf& operator=(const FileInfoExtracterIntf&) = delete;

    virtual ~FileInfoExtracterIntf() = default;
    virtual ResultWord Extract(const wchar_t* path) = 0;
    virtual void Clear() = 0;

    std::uint64_t GetSize() const noexcept { return size_; }
    const std::wstring& GetTypeName() const noexcept { return typeName_; }
    std::uint32_t GetAttributes() const noexcept { return attributes_; }  // FileAttributes word
    int GetOpenIcon() const noexcept { return openIcon_; }
    int GetSmallIcon() const noexcept { return smallIcon_; }
    int GetNormalIcon() const noexcept { return normalIcon_; }
    std::int64_t GetCreationTime() const noexcept { return creationTime_; }  // seconds since 1970 UTC
    std::int64_t GetLastAccessTime() const noexcept { return lastAccessTime_; }
    std::int64_t GetLastWriteTime() const noexcept { return lastWriteTime_; }

protected:
    std::uint64_t size_ = 0;
    std::wstring typeName_;
    std::uint32_t attributes_ = 0;
    int openIcon_ = 0;
    int smallIcon_ = 0;
    int normalIcon_ = 0;
    std::int64_t creationTime_ = 0;
    std::int64_t lastAccessTime_ = 0;
    std::int64_t lastWriteTime_ = 0;
};

class WinFileInfoExtracterImpl : public FileInfoExtracterIntf {
public:
    // Returns Success, or the mapped error of the first failing call with
    // every field left cleared.
    ResultWord Extract(const wchar_t* path) override;
    void Clear() override;
};

} // namespace Base::FileSys
