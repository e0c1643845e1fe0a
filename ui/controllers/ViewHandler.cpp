/*
 * Drives the main window's folder tree and file list from the open archive. Refresh rebuilds or
 * redraws both: the tree items carry pointers to nodes under root_, and the node selected in the
 * tree decides which rows the folder view shows, so the tree is brought up to date before the
 * list. The list reads its rows through provider_, which points at one of the row sets or, during
 * an open, at loading_. A row set therefore has to be detached from the provider, or the list
 * refreshed, when its rows go away. Tree levels are added as the user expands them.
 */
#include "ui/controllers/ViewHandler.h"

#include "commands/ArchiveManager.h"
#include "common/Device.h"
#include "common/DeviceItemInfo.h"
#include "engine/WorkSpace.h"
#include "platform/PathString.h"
#include "platform/ShellServices.h"
#include "ui/controllers/EntryFilters.h"
#include "ui/controllers/GuiManager.h"
#include "ui/toolkit/FolderTree.h"
#include "ui/toolkit/MainList.h"

#include <cwctype>
#include <vector>

namespace GUI {

namespace {

bool IsArchiveOpen()
{
    // False as well when no work space is shown, so callers need no null check of their own.
    const srnd::WorkSpace* space = ShownWorkSpace();
    return space && space->IsOpened() != 0;
}

// An item's data is the node pointer stored by InsertFolderItem or RefreshTreeItems, so it is
// valid just as long as that node lives. A null item gives a null node.
BaseNameSpace* NodeOf(MektoTreeCtrl& tree, HTREEITEM item)
{
    return item ? reinterpret_cast<BaseNameSpace*>(tree.GetItemData(item)) : nullptr;
}

bool EndsWithNoCase(const std::wstring& text, const wchar_t* ending)
{
    const size_t length = std::wcslen(ending);
    // The length test comes first, since the pointer arithmetic would otherwise start before the
    // text.
    return text.size() >= length && _wcsicmp(text.c_str() + text.size() - length, ending) == 0;
}

} // namespace

ViewHandler::ViewHandler(Manager* owner) : owner_(owner)
{
}

ViewHandler::~ViewHandler()
{
    // Members are destroyed in reverse order of declaration, so the row sets go before provider_.
    // Detaching here keeps the provider from pointing at a destroyed set.
    provider_.SetItems(nullptr);
}

MektoTreeCtrl* ViewHandler::Tree() const
{
    // Null also while the control has no window, so callers can test one pointer before they send
    // messages.
    MektoTreeCtrl* tree = owner_ ? owner_->GetFolderTree() : nullptr;
    return tree && tree->m_hWnd ? tree : nullptr;
}

MektoMainListCtrl* ViewHandler::List() const
{
    MektoMainListCtrl* list = owner_ ? owner_->GetMainListCtrl() : nullptr;
    return list && list->m_hWnd ? list : nullptr;
}

void ViewHandler::SuspendList()
{
    if (MektoMainListCtrl* list = List())
        list->SuspendRedraw();
}

void ViewHandler::ResumeList()
{
    if (MektoMainListCtrl* list = List())
        list->ResumeRedraw();
}

void ViewHandler::SuspendTree()
{
    // A counter rather than a flag, because suspensions nest: Refresh raises it to 1,
    // RefreshTreeItems inside it to 2, and painting stays off until both have resumed.
    if (MektoTreeCtrl* tree = Tree())
        ::InterlockedIncrement(&tree->m_paintSuspension);
}

void ViewHandler::ResumeTree()
{
    MektoTreeCtrl* tree = Tree();
    // Just the resume that brings the counter back to 0 repaints, which gives one redraw for a
    // whole nested update.
    if (tree && ::InterlockedDecrement(&tree->m_paintSuspension) == 0)
        tree->Invalidate(TRUE);
}

void ViewHandler::RefreshOwnerList()
{
    if (VirtualListCtrlIntf* list = provider_.GetOwner())
        list->Refresh();
}

void ViewHandler::LoadFolders(BaseNameSpace* node)
{
    if (!node || !node->IsFolder())
        return;
    // The load is tried when the folders are not there yet; sorting follows in both cases, so tree
    // items are inserted in sorted order. A failed load leaves the order alone.
    if (node->AreFoldersLoaded() || Base::IsSuccess(node->LoadChildren(BaseNameSpace::kFolders)))
        node->SortChildren();
}

BaseNameSpace* ViewHandler::GetSelectedFolderNode()
{
    MektoTreeCtrl* tree = Tree();
    if (!tree)
        return nullptr;
    // While something is dragged over the tree, the highlighted folder counts as the selected one;
    // the caret item is used when there is no highlight.
    HTREEITEM item = tree->GetNextItem(nullptr, TVGN_DROPHILITE);
    if (!item)
        item = tree->GetNextItem(nullptr, TVGN_CARET);
    return NodeOf(*tree, item);
}

Base::ResultWord ViewHandler::AddFilter(std::uint32_t view, Filter* filter)
{
    if (view >= kViewCount)
        return Base::Result::BadArgument;
    sets_[view].AddFilter(filter);
    return Base::Result::Success;
}

Base::ResultWord ViewHandler::ClearFilters(std::uint32_t view)
{
    if (view >= kViewCount)
        return Base::Result::BadArgument;
    sets_[view].ClearFilters();
    return Base::Result::Success;
}

Base::ResultWord ViewHandler::SetView(std::uint32_t view)
{
    if (view >= kViewCount)
        return Base::Result::BadArgument;
    // Asking for the view already shown changes nothing; a caller that wants new rows has to call
    // Refresh.
    if (view == view_)
        return Base::Result::Success;
    view_ = view;
    // view_ is set first because Refresh picks the set to fill by it. With no archive open,
    // Refresh returns before it attaches a set, so the provider is pointed at the new view's set
    // here in either case.
    Refresh(true);
    provider_.SetItems(&sets_[view_]);
    sets_[view_].Sort(provider_.GetSortColumn(), provider_.IsSortAscending() != FALSE);
    RefreshOwnerList();
    return Base::Result::Success;
}

Base::ResultWord ViewHandler::Refresh(bool rebuild)
{
    // Without an open archive the rows of all three views are dropped, and the caller learns it
    // from kNoArchive.
    if (!IsArchiveOpen()) {
        for (MektoListItems& set : sets_)
            set.Clear();
        // The list may still count the rows just deleted: it learns they are gone.
        RefreshOwnerList();
        return kNoArchive;
    }
    SuspendList();
    if (view_ == 0) {
        SuspendTree();
        MektoTreeCtrl* tree = Tree();
        // The caret item is the starting point: with one, just the part of the tree below it is
        // renewed; with none, the whole tree is built from the root.
        HTREEITEM selected = tree ? tree->GetNextItem(nullptr, TVGN_CARET) : nullptr;
        if (rebuild) {
            RebuildTree(selected);
            // Runs after the tree is rebuilt, because the folder view takes its rows from the node
            // that is selected in the tree.
            FillList();
        } else {
            RefreshTreeItems(selected);
            RedrawList();
        }
        ResumeTree();
    } else if (rebuild) {
        // The filter and search views do not depend on the tree, so it is left untouched.
        FillList();
    } else {
        RedrawList();
    }
    ResumeList();
    return Base::Result::Success;
}

Base::ResultWord ViewHandler::RebuildTree(HTREEITEM item)
{
    if (item) {
        if (BaseNameSpace* node = GetSelectedFolderNode())
            node->Reload(false);
    } else {
        // With no item to start from, root_ is given the archive's file list again and named after
        // the archive file, and its first level of folders is loaded.
        srnd::WorkSpace* space = ShownWorkSpace();
        ArchiveManager* archives = ShownArchiveManager();
        const std::wstring name = archives ? Base::PathFileName(archives->GetCurrentArchivePath()) : std::wstring();
        if (space)
            root_.SetArchive(space->GetFileList(), name);
        LoadFolders(&root_);
    }
    RefreshTreeItems(item);
    return Base::Result::Success;
}

// Adds the item in two steps: first with its text alone, then with icon, node pointer and child
// count. The count needs the child's own subfolders loaded. A child with two subfolders gets
// cChildren 1 and so an expand button, although no items exist below it yet.
HTREEITEM ViewHandler::InsertFolderItem(HTREEITEM parent, BaseNameSpace* child)
{
    MektoTreeCtrl* tree = Tree();
    TVINSERTSTRUCTW insert {};
    insert.hParent = parent;
    // Items are appended, so the tree keeps the order of the node's sorted children.
    insert.hInsertAfter = TVI_LAST;
    const std::wstring name = child->GetDisplayName();
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<wchar_t*>(name.c_str());
    auto item = reinterpret_cast<HTREEITEM>(tree->SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    if (!item)
        return nullptr;
    // This reads one level further than what is shown, which is what tells whether the new item
    // can be expanded.
    LoadFolders(child);
    TVITEMW fields {};
    fields.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
    fields.hItem = item;
    fields.iImage = fields.iSelectedImage = GetFolderIconIndex();
    fields.lParam = reinterpret_cast<LPARAM>(child);
    fields.cChildren = child->CountChildren(BaseNameSpace::kFolders) > 0 ? 1 : 0;
    tree->SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&fields));
    return item;
}

// Renews the items below the given one, or the whole tree including the root item when it is null.
// Just one level is inserted; OnFolderExpanding adds the deeper ones.
void ViewHandler::RefreshTreeItems(HTREEITEM item)
{
    MektoTreeCtrl* tree = Tree();
    if (!tree)
        return;
    SuspendTree();
    // Has to come before the items are deleted, as the expand state is lost with them; it is put
    // back once the new items are in place.
    tree->SaveExpandState();
    // A null item stands for the root, whose tree item is created further down.
    BaseNameSpace* node = item ? NodeOf(*tree, item) : &root_;
    if (item) {
        tree->DeleteChildren(item);
    } else {
        // Deleting TVI_ROOT removes all items of the tree, so item handles kept from before are
        // invalid afterwards.
        tree->SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
        srnd::WorkSpace* space = ShownWorkSpace();
        const bool split = space && space->GetArchiveInfo().IsSplit() != 0;
        const std::wstring caption = MakeRootCaption(GetArchiveFileName(), split);
        TVINSERTSTRUCTW insert {};
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = const_cast<wchar_t*>(caption.c_str());
        item = reinterpret_cast<HTREEITEM>(tree->SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
        LoadFolders(&root_);
        ArchiveManager* archives = ShownArchiveManager();
        const std::wstring path = archives ? archives->GetCurrentArchivePath() : std::wstring();
        TVITEMW fields {};
        fields.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_CHILDREN;
        fields.hItem = item;
        fields.iImage = fields.iSelectedImage = GetFileIconIndex(path.c_str(), false);
        // The root item points at the member root_ itself, so NodeOf works for it as for the other
        // items.
        fields.lParam = reinterpret_cast<LPARAM>(&root_);
        fields.cChildren = root_.CountChildren(BaseNameSpace::kFolders) > 0 ? 1 : 0;
        tree->SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&fields));
    }
    if (item && node)
        AddFolderItems(item, node, false);
    tree->RestoreExpandState();
    ResumeTree();
}

void ViewHandler::AddFolderItems(HTREEITEM item, BaseNameSpace* node, bool recursive)
{
    MektoTreeCtrl* tree = Tree();
    if (!tree || !node)
        return;
    bool found = false;
    std::uint32_t cursor = 0;
    BaseNameSpace* child = nullptr;
    // The enumeration hands out one child per Success. EndEnum is called just when BeginEnum
    // succeeded, since otherwise there is no cursor to give back.
    Base::ResultWord step = node->BeginEnum(BaseNameSpace::kFolders, &cursor, &child);
    const bool began = step == Base::Result::Success;
    for (; step == Base::Result::Success; step = node->NextChild(cursor, &child)) {
        found = true;
        HTREEITEM added = InsertFolderItem(item, child);
        if (added && recursive)
            AddFolderItems(added, child, true);
    }
    if (began)
        node->EndEnum(cursor);
    TVITEMW fields {};
    fields.mask = TVIF_CHILDREN;
    fields.hItem = item;
    // Sets the expand button by what was really found, correcting the value the item had when it
    // was inserted.
    fields.cChildren = found ? 1 : 0;
    tree->SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&fields));
}

Base::ResultWord ViewHandler::OnFolderExpanding(BaseNameSpace* node, HTREEITEM item)
{
    MektoTreeCtrl* tree = Tree();
    if (!tree || !node || !item)
        return Base::Result::Success;
    SuspendTree();
    // Loads this level and the one below it: the first for the items about to appear, the second
    // so that each of them can show whether it has subfolders.
    LoadFolders(node);
    for (BaseNameSpace* child : node->GetChildren()) {
        if (child->IsFolder())
            LoadFolders(child);
    }
    // Items that already match are kept, and with them their expand state and handles. On a
    // mismatch the whole subtree is inserted again.
    if (!TreeMatchesChildren(item, node)) {
        tree->DeleteChildren(item);
        AddFolderItems(item, node, true);
    }
    ResumeTree();
    return Base::Result::Success;
}

// Compares the item's direct children with the node's folders, in order and by exact text. Folders
// a and b against items a, b and c do not match, because an item is left over at the end.
bool ViewHandler::TreeMatchesChildren(HTREEITEM item, BaseNameSpace* node)
{
    MektoTreeCtrl* tree = Tree();
    if (!tree || !node)
        return false;
    HTREEITEM child = tree->GetChildItem(item);
    for (const BaseNameSpace* folder : node->GetChildren()) {
        if (!folder->IsFolder())
            continue;
        if (!child || std::wstring(tree->GetItemText(child).GetString()) != folder->GetName())
            return false;
        child = tree->GetNextSiblingItem(child);
    }
    return child == nullptr;
}

Base::ResultWord ViewHandler::OnFolderSelected(BaseNameSpace* node)
{
    MektoTreeCtrl* tree = Tree();
    // When the node is already the selected one, the list is filled here. Otherwise this call just
    // moves the tree's selection to the node and leaves the list as it is.
    if (node && node == GetSelectedFolderNode()) {
        SuspendTree();
        SuspendList();
        // Only the shown folder keeps its file nodes: rows of other folders
        // are rebuilt in this same step, so none points to a removed node.
        root_.RemoveChildren(BaseNameSpace::kFiles, true);
        // The list is still suspended here, so it is not drawn between the removal of the file
        // nodes and the arrival of the new rows.
        FillList();
        ResumeTree();
        ResumeList();
        return Base::Result::Success;
    }
    if (tree) {
        if (HTREEITEM item = FindTreeItem(node))
            tree->SelectItem(item);
    }
    return Base::Result::Success;
}

HTREEITEM ViewHandler::FindChildItem(HTREEITEM parent, const std::wstring& text)
{
    MektoTreeCtrl* tree = Tree();
    return tree ? tree->FindItemByText(parent, text.c_str(), FALSE) : nullptr;
}

HTREEITEM ViewHandler::FindTreeItem(BaseNameSpace* node)
{
    MektoTreeCtrl* tree = Tree();
    if (!tree || !node)
        return nullptr;
    std::vector<std::wstring> names;
    // Collects names from the node upwards, putting each in front, so they end up in top-down
    // order: docs\reports gives docs, reports. The root has no parent and adds no name, which
    // makes its result the root item.
    for (BaseNameSpace* step = node; step && step->GetParent(); step = step->GetParent())
        names.insert(names.begin(), step->GetDisplayName());
    HTREEITEM item = tree->GetRootItem();
    for (const std::wstring& name : names) {
        if (!item)
            return nullptr;
        // Expanding comes before the search, because the items of a level may not exist until it
        // is expanded.
        tree->Expand(item, TVE_EXPAND);
        // A direct child: a deeper item of the same name is another folder.
        item = FindChildItem(item, name);
    }
    return item;
}

Base::ResultWord ViewHandler::SelectPath(const std::wstring& relativePath)
{
    MektoTreeCtrl* tree = Tree();
    if (!tree)
        return Base::Result::Success;
    HTREEITEM item = tree->GetRootItem();
    size_t start = 0;
    // Walks down one path component at a time. Empty components are skipped, so a leading,
    // trailing or doubled backslash does no harm, and an empty path selects the root item. A
    // component that is not found ends the walk with a null item, and the selection stays where it
    // was.
    while (item && start < relativePath.size()) {
        const size_t end = relativePath.find(L'\\', start);
        const std::wstring component =
            relativePath.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (!component.empty()) {
            tree->Expand(item, TVE_EXPAND);
            item = FindChildItem(item, component);
        }
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    if (item)
        tree->SelectItem(item);
    return Base::Result::Success;
}

void ViewHandler::FillList()
{
    if (view_ == 0) {
        // The folder view lists the selected folder; the other two run their filters over the file
        // list of the whole archive, or over an empty list when no work space is shown.
        sets_[0].BuildFolderRows(GetSelectedFolderNode());
    } else {
        srnd::WorkSpace* space = ShownWorkSpace();
        const Common::Helper::FileInfoList entries = space ? space->GetFileList() : Common::Helper::FileInfoList();
        sets_[view_].BuildFromFilters(&entries);
    }
    provider_.SetItems(&sets_[view_]);
    // New rows are put in the order the user last chose before the list is told to show them.
    sets_[view_].Sort(provider_.GetSortColumn(), provider_.IsSortAscending() != FALSE);
    RefreshOwnerList();
}

void ViewHandler::AddLoadingRows(std::vector<LoadingRow>& rows)
{
    MektoMainListCtrl* list = List();
    if (rows.empty() || !list)
        return;
    // Read before the provider is switched, since ShowsLoadingRows compares the provider's current
    // set with loading_ and would be true afterwards.
    const bool first = !ShowsLoadingRows();
    if (first) {
        loading_.Clear();
        provider_.SetItems(&loading_);
    }
    for (LoadingRow& row : rows)
        loading_.Add(new LoadingListItem(std::move(row)));
    // The rows were moved from, so the caller gets its vector back empty and can collect the next
    // batch in it.
    rows.clear();
    if (first) {
        RefreshOwnerList();
    } else {
        // Rows only added at the end: the ones shown and the selection stay.
        list->SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(loading_.GetCount()),
                          LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
    }
}

void ViewHandler::EndLoadingRows()
{
    if (!ShowsLoadingRows())
        return;
    // The list goes back to its own set and is refreshed before loading_ is cleared, so it never
    // shows rows that are already deleted.
    provider_.SetItems(&sets_[view_]);
    RefreshOwnerList();
    loading_.Clear();
}

void ViewHandler::RedrawList()
{
    SuspendList();
    RefreshOwnerList();
    ResumeList();
}

// Takes the list off its rows first, then clears the rows, then the nodes they point to, and last
// the tree items.
Base::ResultWord ViewHandler::Reset()
{
    SuspendList();
    SuspendTree();
    provider_.SetItems(nullptr);
    RefreshOwnerList();
    // The rows point into the tree that goes now.
    sets_[0].Clear();
    loading_.Clear();
    root_.Clear();
    if (MektoTreeCtrl* tree = Tree())
        tree->SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    ResumeTree();
    ResumeList();
    RefreshOwnerList();
    return Base::Result::Success;
}

// Starts from the root's display name and replaces it by the file name the archive device reports;
// when there is no device, or it fails or reports an empty name, the first one stays.
std::wstring ViewHandler::GetArchiveFileName()
{
    std::wstring name = root_.GetDisplayName();
    ArchiveManager* archives = ShownArchiveManager();
    Common::Device* device = archives ? archives->GetCurrentArchiveDevice() : nullptr;
    if (!device)
        return name;
    std::uint32_t handle = 0;
    if (!Base::IsSuccess(device->Open(0, 0, &handle)))
        return name;
    Common::DeviceItemInfo info;
    info.mask = Common::DeviceInfoName;
    if (Base::IsSuccess(device->GetItemInfo(handle, &info)) && !info.name.IsEmpty())
        name = Base::PathFileName(info.name.Get());
    // Reached after a successful Open whether or not the item information could be read, so the
    // handle is given back in both cases.
    device->Close(handle);
    return name;
}

std::wstring ViewHandler::MakeRootCaption(const std::wstring& name, bool split)
{
    ArchiveManager* archives = ShownArchiveManager();
    const size_t volumes = archives ? archives->GetVolumeNames().size() : 0;
    // The shortest name that can be shortened is one like a.vol1.kob, which has 10 characters.
    if (!split || name.size() < 10 || volumes <= 1)
        return name;
    std::wstring caption = name;
    std::wstring extension;
    // For a.vol1.kob this keeps .kob aside and leaves a.vol1. Cutting at the last dot then gives
    // a, and the result is a.kob.
    if (EndsWithNoCase(caption, L".kob") || EndsWithNoCase(caption, L".exe")) {
        extension = caption.substr(caption.size() - 4);
        caption.erase(caption.size() - 4);
    }
    // A name such as backup.kob has no volume part and is returned unchanged. Past this test there
    // is at least one dot, so rfind below finds one.
    if (caption.find(L".vol") == std::wstring::npos)
        return name;
    caption.erase(caption.rfind(L'.'));
    return caption + extension;
}

} // namespace GUI
