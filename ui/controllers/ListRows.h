#pragma once
// The rows of the main archive list and the row sets that hold them. A row
// works out each column's text and its icon the first time the list asks and
// answers from its cache afterwards; a row set owns its rows and the filters
// that chose them, and sorts with the kind of row deciding before any column.

#include "common/FileInfo.h"
#include "platform/DisplayText.h"
#include "platform/ResultWords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ArchiveManager;
class BaseNameSpace;
class Filter;

namespace srnd {
class WorkSpace;
}

// Columns of the main list, by provider column.
enum MainListColumn : int {
    kColumnName = 0,
    kColumnPackedSize = 1,
    kColumnOriginalSize = 2,
    kColumnRatio = 3,
    kColumnType = 4,
    kColumnModified = 5,
    kColumnVolume = 6,
    kColumnLocation = 7,
    kColumnMethod = 8,
    kColumnAttributes = 9,
    kColumnCrc = 10,
    kColumnComment = 11,
    kColumnCount = 12,
};

class MektoListItem {
public:
    enum Kind : int {
        kParent = 0, // the ".." row
        kFolder = 1, // a node of the archive's folder tree
        kEntry = 2,  // an archive entry of a filter view
        kLoading = 3, // a row of an archive still being read; no command acts on it
    };

    MektoListItem() = default;
    MektoListItem(const MektoListItem&) = delete;
    MektoListItem& operator=(const MektoListItem&) = delete;

    virtual ~MektoListItem() = default;
    virtual int GetKind() const = 0;
    // Empty for a column above 11.
    virtual const std::wstring& GetText(int column);
    virtual int GetIcon();
    // The column's text made ready for comparing, kept for one column until
    // forgotten: a sort compares each row many times.
    const FileNameSortKey& GetSortKey(int column);
    void ForgetSortKey() { sortKey_.reset(); }

protected:
    virtual void FillText(int column, std::wstring& text) = 0;
    virtual void FillIcon(int& icon) = 0;

    // The place of the column's text; the texts beyond the name are made
    // when the first of them is, as only the rows shown need them.
    std::wstring& TextOf(int column);

    std::unique_ptr<FileNameSortKey> sortKey_;
    int sortKeyColumn_ = -1;
    std::wstring name_;
    std::unique_ptr<std::wstring[]> otherTexts_;
    bool filled_[kColumnCount] = {};
    int icon_ = -1;
};

// A row whose texts and icon are given: the ".." row.
class VirtualListItem : public MektoListItem {
public:
    VirtualListItem(const std::vector<std::wstring>& texts, int icon);
    int GetKind() const override { return kParent; }
    // The ".." row with the folder icon.
    static VirtualListItem* MakeParentRow();

protected:
    void FillText(int, std::wstring&) override {}
    void FillIcon(int&) override {}
};

// A folder or file node of the archive tree; the node is not owned.
class NameSpaceListItem : public MektoListItem {
public:
    explicit NameSpaceListItem(BaseNameSpace* node) : node_(node) {}
    int GetKind() const override { return kFolder; }
    BaseNameSpace* GetNode() const { return node_; }

protected:
    void FillText(int column, std::wstring& text) override;
    void FillIcon(int& icon) override;

private:
    BaseNameSpace* node_;
};

// One archive entry; the record is shared with the entry list.
class FileInfoListItem : public MektoListItem {
public:
    explicit FileInfoListItem(const Common::Helper::FileInfo& entry) : entry_(entry) {}
    int GetKind() const override { return kEntry; }
    const Common::Helper::FileInfo& GetEntry() const { return entry_; }

protected:
    void FillText(int column, std::wstring& text) override;
    void FillIcon(int& icon) override;

private:
    Common::Helper::FileInfo entry_;
};

// What the list shows of one row of the top folder of an archive still being
// read: a folder by its name, or an entry by a copy of its record of its own
// (the worker goes on writing the list's records while the window shows this).
struct LoadingRow {
    std::wstring name;
    bool folder = false;
    Common::Helper::FileInfo entry;
};

// A row shown while the archive is still being read, until the list is built.
class LoadingListItem : public MektoListItem {
public:
    explicit LoadingListItem(LoadingRow&& row) : row_(std::move(row)) {}
    int GetKind() const override { return kLoading; }

protected:
    void FillText(int column, std::wstring& text) override;
    void FillIcon(int& icon) override;

private:
    LoadingRow row_;
};

// Runs of five or more of one blank character (space, no-break space, the
// ideographic space and the other Unicode blanks) become "...", so a name
// padded with blanks to hide its real extension shows that it is padded.
std::wstring CollapseBlankRuns(const std::wstring& name);

// The text of an entry's column; column 0 is given by the caller.
std::wstring EntryColumnText(const Common::Helper::FileInfo& entry, int column);

// The mediator's archive manager; null without either.
ArchiveManager* ShownArchiveManager();
// The work space the lists show: a starting command's own, else the shared
// one; null without a mediator or archive manager.
srnd::WorkSpace* ShownWorkSpace();

// -1, 0 or 1 by the rules of the list's sort, before the direction is applied.
int CompareListRows(MektoListItem& x, MektoListItem& y, int column);
int CompareFolderRows(NameSpaceListItem& x, NameSpaceListItem& y, int column);
int CompareFileRows(FileInfoListItem& x, FileInfoListItem& y, int column);

class MektoListItems {
public:
    // Answer of a build without an archive's entries.
    static constexpr Base::ResultWord kNoArchive = 0x1000000;

    MektoListItems() = default;
    MektoListItems(const MektoListItems&) = delete;
    MektoListItems& operator=(const MektoListItems&) = delete;
    ~MektoListItems();

    // Takes the row.
    void Add(MektoListItem* row);
    void Clear();
    // Takes the filter.
    void AddFilter(Filter* filter);
    void ClearFilters();

    // The rows of a folder node: ".." below the root, then one row per child.
    Base::ResultWord BuildFolderRows(BaseNameSpace* node);
    // One row per entry that every filter of the set lets through.
    Base::ResultWord BuildFromFilters(const Common::Helper::FileInfoList* entries);
    // Stable; a leading ".." row stays first.
    void Sort(int column, bool ascending);

    int GetCount() const { return static_cast<int>(rows_.size()); }
    MektoListItem* GetAt(int row) const;
    const std::vector<Filter*>& GetFilters() const { return filters_; }

private:
    std::vector<MektoListItem*> rows_;
    std::vector<Filter*> filters_;
};
