#pragma once
// Directory enumerator. The first entry is current as soon as FindFirst
// succeeds; FindNext moves to the next one. Attribute queries return 0 while no
// search is open, and the single-bit tests return the masked bit itself.

#include "platform/PathString.h"

#include <cstdint>

namespace Base::FileSys {

class FileFinderIntf {
public:
    FileFinderIntf() = default;
    FileFinderIntf(const FileFinderIntf&) = delete;
    FileFinderIntf& operator=(const FileFinderIntf&) = delete;

    virtual ~FileFinderIntf() = default;
    virtual std::uint32_t GetAttributes() const { return 0; }  // Windows attributes
    virtual std::uint32_t IsArchive() const { return 0; }
    virtual std::uint32_t IsCompressed() const { return 0; }
    virtual std::uint32_t IsDirectory() const { return 0; }
    virtual std::uint32_t IsDots() const { return 0; }
    virtual std::uint32_t IsHidden() const { return 0; }
    virtual std::uint32_t IsNormal() const { return 0; }
    virtual std::uint32_t IsReadOnly() const { return 0; }
    virtual std::uint32_t IsSystem() const { return 0; }
    virtual std::uint32_t IsTemporary() const { return 0; }
    virtual std::uint32_t HasAttributes(std::uint32_t mask) const { (void)mask; return 0; }
    virtual void Close() {}
    virtual bool FindFirst(const wchar_t* pattern) { (void)pattern; return false; }
    virtual bool FindNext() { return false; }

    const PathString& GetPattern() const noexcept { return pattern_; }
    // Folder of the pattern followed by the current entry's name.
    const PathString& GetCurrentPath() const noexcept { return currentPath_; }
    const PathString& GetFolder() const noexcept { return folder_; }

protected:
    PathString pattern_;
    PathString currentPath_;
    PathString folder_;
    std::int32_t lookAhead_ = 0;
};

} // namespace Base::FileSys
