#pragma once
// Keeps the main window's folder tree and file list in step with the open
// archive: the archive's folder tree, the main list's provider and the row
// sets of the folder view (0), the filter view (1) and the search view (2).
// Updates run with the list's redraw and the tree's painting suspended and
// end with one redraw; tree levels are made as they are expanded.

#include "platform/ResultWords.h"
#include "ui/controllers/ArchiveNameSpace.h"
#include "ui/controllers/ListItemProviders.h"
#include "ui/controllers/ListRows.h"

#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

class Filter;
class MektoTreeCtrl;
class MektoMainListCtrl;

namespace GUI {

class Manager;

class ViewHandler {
public:
    static constexpr std::uint32_t kViewCount = 3;
    static constexpr Base::ResultWord kNoArchive = 0x1000000;

    explicit ViewHandler(Manager* owner);
    ~ViewHandler();
    ViewHandler(const ViewHandler&) = delete;
    ViewHandler& operator=(const ViewHandler&) = delete;

    // The folder under the drop highlight, else the selected one; null without.
    BaseNameSpace* GetSelectedFolderNode();
    // The view's set takes the filter; 512 for a view not below 3 (the caller keeps it).
    Base::ResultWord AddFilter(std::uint32_t view, Filter* filter);
    Base::ResultWord ClearFilters(std::uint32_t view);
    Base::ResultWord SetView(std::uint32_t view);
    std::uint32_t GetView() const { return view_; }
    Base::ResultWord Refresh(bool rebuild);
    Base::ResultWord RebuildTree(HTREEITEM item);
    void RefreshTreeItems(HTREEITEM item);
    void AddFolderItems(HTREEITEM item, BaseNameSpace* node, bool recursive);
    Base::ResultWord OnFolderExpanding(BaseNameSpace* node, HTREEITEM item);
    bool TreeMatchesChildren(HTREEITEM item, BaseNameSpace* node);
    Base::ResultWord OnFolderSelected(BaseNameSpace* node);
    // The node's item, reached from the root item through direct children
    // named as the node's ancestors; the root item for the root, null when a
    // step fails.
    HTREEITEM FindTreeItem(BaseNameSpace* node);
    Base::ResultWord SelectPath(const std::wstring& relativePath);
    void FillList();
    void RedrawList();
    Base::ResultWord Reset();
    std::wstring GetArchiveFileName();
    // "a.vol1.kob" of a split set of several volumes shows as "a.kob".
    std::wstring MakeRootCaption(const std::wstring& name, bool split);

    // While an archive is read, the list shows the rows of its top folder
    // found so far, added at the end as they come; the list's own rows stay
    // as they were, shown again by EndLoadingRows (a cancelled or failed
    // open) or replaced by the built list.
    void AddLoadingRows(std::vector<LoadingRow>& rows);
    void EndLoadingRows();
    bool ShowsLoadingRows() const { return provider_.GetItems() == &loading_; }

    MektoListItemProvider& GetProvider() { return provider_; }
    ArchiveNameSpace& GetRoot() { return root_; }
    MektoListItems& GetListSet(std::uint32_t view) { return sets_[view < kViewCount ? view : 0]; }

private:
    MektoTreeCtrl* Tree() const;
    MektoMainListCtrl* List() const;
    void SuspendList();
    void ResumeList();
    void SuspendTree();
    void ResumeTree();
    void RefreshOwnerList();
    // Loads the folder's subfolders when they are not loaded and sorts its children.
    static void LoadFolders(BaseNameSpace* node);
    HTREEITEM FindChildItem(HTREEITEM parent, const std::wstring& text);
    HTREEITEM InsertFolderItem(HTREEITEM parent, BaseNameSpace* child);

    Manager* owner_;
    MektoListItemProvider provider_;
    ArchiveNameSpace root_;
    MektoListItems sets_[kViewCount];
    MektoListItems loading_;
    std::uint32_t view_ = 0;
};

} // namespace GUI
