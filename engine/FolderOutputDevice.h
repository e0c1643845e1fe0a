#pragma once

// An output device that extracts into a folder: item names are entry paths
// below the base folder. A file is written under a temporary name beside its
// place and moved there when its item closes, so an entry that fails (the job
// sends the discard notice through the reserved hook, see Extractor.h) leaves
// nothing, and a file that was at that path before stays as it was. Names
// that would leave the base folder (absolute, drive or UNC paths, parent
// references, device names) are refused; names are written as Windows keeps
// them (no trailing dots or blanks), and an entry whose name Windows takes
// for that of a file this device already wrote is renamed "name (2).ext"
// instead of replacing it.

#include "common/FileDevice.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace srnd {

class FolderOutputDevice : public Common::FileDevice {
public:
    // The folder must exist.
    explicit FolderOutputDevice(std::wstring baseFolder);
    ~FolderOutputDevice() override;

    Base::ResultWord Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                            const std::uint32_t* item) override;
    // Puts a finished file in its place, or removes a discarded one.
    Base::ResultWord Close(std::uint32_t handle) override;
    // (handle, kDiscardItemWord, kDiscardItemWord) marks the item discarded;
    // every other call is a size notice, not handled.
    Base::ResultWord Reserved(std::uint32_t first, std::uint32_t second, std::uint32_t third) override;

    std::uint32_t GetItemCount() override { return 0; }
    Base::ResultWord GetItemPath(Base::PathString& path, const std::uint32_t* item) override;

    // True when the name stays below the base folder.
    static bool IsSafeName(const wchar_t* name);
    const std::wstring& GetBaseFolder() const { return base_; }

private:
    struct Staged {
        std::wstring finalPath;
        std::wstring tempPath;
        bool discarded = false;
    };

    // A free "name (n).ext" beside `path`: neither written here nor on disk.
    std::wstring FreePathBeside(const std::wstring& path) const;

    std::wstring base_;
    std::unordered_map<std::uint32_t, Staged> staged_;
    // Final paths of this device's files, as Windows compares them.
    std::unordered_set<std::wstring> written_;
    std::uint32_t counter_ = 0;
};

}  // namespace srnd
