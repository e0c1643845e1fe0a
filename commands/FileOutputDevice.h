#pragma once
// The output device of the extract command: item n is entry n of the archive
// being extracted, created under the base folder with the entry's stored path
// (path mode 0) or with its file name alone (path mode 1). The entries' paths
// were made safe by the engine when they were stored; this device adds no
// path rules of its own.
//
// Files take part in the engine's rule for failed entries: each is written
// under a temporary name beside its place and put there when it closes
// cleanly, so an entry that fails leaves no partial file and an existing
// file the user agreed to replace stays as it was.

#include "common/FileInfo.h"
#include "engine/OutputStaging.h"

#include <cstdint>
#include <string>

class FileOutputDevice : public srnd::StagedFileDevice<Common::FileDevice> {
public:
    enum PathMode : std::uint32_t {
        kKeepPaths = 0,
        kNamesOnly = 1,
        // Any other value: the item name is the path as given.
    };

    // The number of entries in the entry list (0 without one).
    std::uint32_t GetItemCount() override;
    // An empty text becomes entry n's output name (after a rename) or stored
    // path; then the mode puts it under the base folder. 512 for an item not
    // below the count.
    Base::ResultWord GetItemPath(Base::PathString& path, const std::uint32_t* item) override;

    // Empty, or the folder ending in one '\' (without trailing blanks, and
    // without trailing dots once it names a folder below another).
    void SetBaseFolder(const wchar_t* folder);
    const std::wstring& GetBaseFolder() const { return baseFolder_; }
    // Shares the list's record; a list without one leaves the current one.
    void SetEntryList(const Common::Helper::FileInfoList& list);
    const Common::Helper::FileInfoList& GetEntryList() const { return entries_; }
    std::uint32_t GetPathMode() const { return pathMode_; }
    void SetPathMode(std::uint32_t mode) { pathMode_ = mode; }

private:
    std::wstring baseFolder_;
    Common::Helper::FileInfoList entries_;
    std::uint32_t pathMode_ = kKeepPaths;
};
