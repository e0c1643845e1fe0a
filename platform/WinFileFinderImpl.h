/*
 * Puts the finder interface over the Win32 directory search. The inline attribute tests share
 * HasAttributes, which masks the flags of the current entry and gives 0 while no search is open.
 * Callers see the current entry; the look-ahead entry stays private until FindNext promotes it.
 */
#pragma once

#include "platform/FileFinderIntf.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

namespace Base::FileSys {

// Reads one entry ahead, so FindNext knows whether a further entry exists
// before it changes the current one.
class WinFileFinderImpl : public FileFinderIntf {
public:
    WinFileFinderImpl();
    ~WinFileFinderImpl() override;

    std::uint32_t GetAttributes() const override;
    // The inline tests return the masked bit itself, not 1: IsDirectory gives 0x10 for a folder,
    // so test for nonzero.
    std::uint32_t IsArchive() const override { return HasAttributes(FILE_ATTRIBUTE_ARCHIVE); }
    std::uint32_t IsCompressed() const override { return HasAttributes(FILE_ATTRIBUTE_COMPRESSED); }
    std::uint32_t IsDirectory() const override { return HasAttributes(FILE_ATTRIBUTE_DIRECTORY); }
    std::uint32_t IsDots() const override;
    std::uint32_t IsHidden() const override { return HasAttributes(FILE_ATTRIBUTE_HIDDEN); }
    std::uint32_t IsNormal() const override { return HasAttributes(FILE_ATTRIBUTE_NORMAL); }
    std::uint32_t IsReadOnly() const override { return HasAttributes(FILE_ATTRIBUTE_READONLY); }
    std::uint32_t IsSystem() const override { return HasAttributes(FILE_ATTRIBUTE_SYSTEM); }
    std::uint32_t IsTemporary() const override { return HasAttributes(FILE_ATTRIBUTE_TEMPORARY); }
    std::uint32_t HasAttributes(std::uint32_t mask) const override;
    void Close() override;
    bool FindFirst(const wchar_t* pattern) override;
    bool FindNext() override;

    // The reference stays bound to the live entry, whose contents change with FindFirst, FindNext
    // and Close.
    const WIN32_FIND_DATAW& GetCurrentEntry() const noexcept { return current_; }

private:
    void ReadAhead();

    UniqueFindHandle search_;
    WIN32_FIND_DATAW current_;
    WIN32_FIND_DATAW lookAheadEntry_;
};

} // namespace Base::FileSys
