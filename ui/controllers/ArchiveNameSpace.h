#pragma once
// The folder tree of the open archive. Entries carry full relative paths;
// folders exist in the tree whether or not the archive stores an entry for
// them. Every folder level is built at once when an archive is set; the
// files of a folder are added when that folder is shown.

#include "ui/controllers/BaseNameSpace.h"

#include "common/FileInfo.h"

#include <cstdint>
#include <set>
#include <string>

// Folder paths component by component, letter case ignored; a folder sorts
// directly before all of its descendants.
struct FolderPathLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

// Relative folder paths; of two spellings that differ only in letter case
// the first inserted stays.
using FolderPathSet = std::set<std::wstring, FolderPathLess>;

class ArchiveNameSpace : public BaseNameSpace {
public:
    // A root.
    ArchiveNameSpace();
    // A folder below the parent, sharing its entry list.
    ArchiveNameSpace(ArchiveNameSpace* parent, const std::wstring& name);
    // A file showing the entry at that index of the parent's list.
    ArchiveNameSpace(ArchiveNameSpace* parent, const std::wstring& name, std::uint32_t entryIndex);
    ~ArchiveNameSpace() override;

    std::uint32_t GetKind() const override { return 1; }
    // The archive's file name for the root; "*" follows an encrypted file.
    std::wstring MakeDisplayName() const override;
    bool IsFolder() const override { return entry_.IsEmpty(); }
    BaseNameSpace* Clone() const override;
    Base::ResultWord LoadChildren(std::uint32_t kinds) override;

    // Parent, name, display text, loaded flags, depth, root text, entry list
    // and entry record; no children.
    void CopyFrom(const ArchiveNameSpace& other);

    // On the root: builds every folder level of the entry list.
    Base::ResultWord SetArchive(const Common::Helper::FileInfoList& entries, const std::wstring& archiveName);
    // On the root: drops the tree and the entry list.
    void Clear();

    // The folder paths below this folder: every level, or the first only.
    Base::ResultWord CollectFolderPaths(FolderPathSet& paths, bool allLevels) const;
    // Folder children for the paths of the range, whose text from the offset
    // on names them below this node.
    Base::ResultWord BuildFolderTree(const FolderPathSet& paths, FolderPathSet::const_iterator first,
                                     FolderPathSet::const_iterator last, size_t offset);

    const Common::Helper::FileInfoList& GetEntryList() const { return entries_; }
    const Common::Helper::FileInfo& GetEntry() const { return entry_; }
    const std::wstring& GetRootText() const { return rootText_; }

private:
    ArchiveNameSpace(ArchiveNameSpace* parent, const std::wstring& name, const Common::Helper::FileInfo& entry);

    Common::Helper::FileInfoList entries_;
    Common::Helper::FileInfo entry_;
    std::wstring rootText_;
};
