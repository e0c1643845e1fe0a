/*
 * Answers the row, column, icon and count questions of the virtual lists from data each provider
 * holds: a borrowed row set, a borrowed folder node, or its own copy of repair candidates. The
 * main list hands out texts cached in the row objects. The other two build each answer in a single
 * member string, so a returned pointer lasts only until the next text call on the same provider.
 * Where a call changes what is shown, the new state is stored first, then the rows are rebuilt or
 * sorted, and the owner is refreshed last, so that the repaint reads the new rows.
 */
#include "ui/controllers/ListItemProviders.h"

#include "commands/ArchiveManager.h"
#include "engine/Dezodora.h"
#include "platform/DisplayText.h"
#include "platform/ShellServices.h"
#include "ui/controllers/ModeManager.h"
#include "ui/controllers/VirtualNameSpace.h"

#include <algorithm>

namespace {

// The name of a format of the engine's collection; empty while none is loaded.
std::wstring FormatName(int index)
{
    ArchiveManager* archives = ShownArchiveManager();
    srnd::Dezodora* engine = archives ? archives->GetEngine() : nullptr;
    // An index outside the collection, or no engine to ask, gives an empty text, so the caller
    // needs no check of its own.
    if (!engine || index < 0 || static_cast<std::uint32_t>(index) >= engine->GetFormats().GetCount())
        return std::wstring();
    const Common::Helper::FormatInfo format = engine->GetFormats().GetFormatInfo(index);
    const wchar_t* name = format.GetName();
    // The null test matters because a std::wstring cannot be built from a null pointer. The text
    // is copied into the result before the local format object goes away.
    return name ? name : L"";
}

} // namespace

// ---------------------------------------------------------------- main list

MektoListItem* MektoListItemProvider::GetItem(int row) const
{
    return items_ ? items_->GetAt(row) : nullptr;
}

void MektoListItemProvider::Sort(int column, BOOL ascending)
{
    // Stored before the set is checked, so the getters report the chosen order even while no set
    // is attached. SetItems does not apply it to a set attached later.
    sortColumn_ = column;
    ascending_ = ascending;
    if (!items_)
        return;
    items_->Sort(column, ascending != FALSE);
    if (m_owner)
        m_owner->Refresh();
}

const wchar_t* MektoListItemProvider::GetText(int row, int column)
{
    if (!items_)
        return nullptr;
    MektoListItem* item = items_->GetAt(row);
    // The pointer leads into the row's cached text and holds as long as the row lives. The first
    // request for a cell computes its text.
    return item ? item->GetText(column).c_str() : L"";
}

int MektoListItemProvider::GetIcon(int row)
{
    MektoListItem* item = GetItem(row);
    return item ? item->GetIcon() : -1;
}

// ---------------------------------------------------------------- explorer list

void VirtualNameSpaceItemProvider::SetFolder(VirtualNameSpace* folder)
{
    if (folder != folder_) {
        // The folder is switched before the combos refresh, because the level methods answer from
        // folder_. Passing the same folder again leaves the combos alone but still takes its
        // children anew below.
        folder_ = folder;
        RefreshCombos();
    }
    RebuildRows();
    if (m_owner)
        m_owner->Refresh();
}

void VirtualNameSpaceItemProvider::Sort(int column, BOOL ascending)
{
    sortColumn_ = column;
    ascending_ = ascending;
    // The rows are taken from the folder again rather than reordered in place, so children added
    // or removed since then are picked up too.
    RebuildRows();
    if (m_owner)
        m_owner->Refresh();
}

void VirtualNameSpaceItemProvider::RebuildRows()
{
    rows_.clear();
    if (!folder_)
        return;
    // Only node pointers are copied, so sorting rows_ leaves the folder's own child list in its
    // order. The nodes must outlive their stay in rows_.
    rows_ = folder_->GetChildren();
    // A negative sort column keeps the folder's own order.
    if (rows_.size() < 2 || sortColumn_ < 0)
        return;
    const int column = sortColumn_;
    const bool ascending = ascending_ != FALSE;
    auto order = [column](BaseNameSpace* x, BaseNameSpace* y) {
        if (x->IsFolder() != y->IsFolder())
            return x->IsFolder() ? -1 : 1;
        // These casts are unchecked: the children of the shown folder have to be VirtualNameSpace
        // nodes as well.
        auto* a = static_cast<VirtualNameSpace*>(x);
        auto* b = static_cast<VirtualNameSpace*>(y);
        switch (column) {
        case 0:
            return CompareFileNames(a->GetDisplayName().c_str(), b->GetDisplayName().c_str());
        case 1:
            return CompareFileNames(a->GetTypeName().c_str(), b->GetTypeName().c_str());
        case 2:
            // Compared with < instead of subtracted, as a difference of 3 GB would not fit the int
            // result.
            return a->GetFileSize() < b->GetFileSize() ? -1 : (b->GetFileSize() < a->GetFileSize() ? 1 : 0);
        case 3:
            return CompareFileNames(a->GetDiskPath().c_str(), b->GetDiskPath().c_str());
        default:
            return 0;
        }
    };
    std::sort(rows_.begin(), rows_.end(), [&](BaseNameSpace* x, BaseNameSpace* y) {
        const int result = order(x, y);
        // Equal rows yield false in both directions, which std::sort requires. Descending order
        // reverses the folder rule as well, so files then come before folders; the ".." row is not
        // part of rows_ and stays on top.
        return ascending ? result < 0 : result > 0;
    });
}

bool VirtualNameSpaceItemProvider::HasParentRow() const
{
    return folder_ && folder_->GetDepth() > 0;
}

BaseNameSpace* VirtualNameSpaceItemProvider::GetRowNode(int row) const
{
    // Below the root every child sits one row lower: row 0 gives index -1 and so null, row 1 gives
    // rows_[0]. At the root, row 0 is rows_[0] itself.
    const int index = row - (HasParentRow() ? 1 : 0);
    return index >= 0 && static_cast<size_t>(index) < rows_.size() ? rows_[static_cast<size_t>(index)] : nullptr;
}

int VirtualNameSpaceItemProvider::GetCount()
{
    if (!folder_)
        return 0;
    const int children = folder_->IsFolder() ? static_cast<int>(rows_.size()) : 0;
    return children + (HasParentRow() ? 1 : 0);
}

const wchar_t* VirtualNameSpaceItemProvider::GetText(int row, int column)
{
    text_.clear();
    if (!folder_)
        return text_.c_str();
    // Handled before the node lookup, which returns null for this row and would leave it blank.
    if (HasParentRow() && row == 0) {
        if (column == 0)
            text_ = L"..";
        else if (column == 1)
            text_ = GetFolderTypeName();
        return text_.c_str();
    }
    auto* node = static_cast<VirtualNameSpace*>(GetRowNode(row));
    if (!node)
        return text_.c_str();
    switch (column) {
    case 0:
        text_ = node->GetDisplayName();
        break;
    case 1:
        text_ = node->GetTypeName();
        break;
    case 2:
        text_ = node->GetSizeText();
        break;
    case 3:
        text_ = node->GetDiskPath();
        break;
    default:
        break;
    }
    return text_.c_str();
}

int VirtualNameSpaceItemProvider::GetIcon(int row)
{
    if (!folder_)
        return -1;
    // Same order as in GetText: the ".." row has no node to ask for an icon.
    if (HasParentRow() && row == 0)
        return GetFolderIconIndex();
    auto* node = static_cast<VirtualNameSpace*>(GetRowNode(row));
    return node ? node->GetIconIndex() : -1;
}

BaseNameSpace* VirtualNameSpaceItemProvider::LevelNode(int level) const
{
    BaseNameSpace* node = folder_;
    // Climbs one parent per level from the shown folder, which sits at the level equal to its
    // depth. With a folder at depth 3 and level 1 asked for, it takes two steps up. A level deeper
    // than the folder returns the folder itself.
    for (int up = static_cast<int>(folder_ ? folder_->GetDepth() : 0); node && up > level; --up)
        node = node->GetParent();
    return node;
}

int VirtualNameSpaceItemProvider::GetLevelCount()
{
    // One level for each ancestor plus the folder itself: depth 2 gives levels 0 to 2, with the
    // root at 0.
    return folder_ ? static_cast<int>(folder_->GetDepth()) + 1 : 0;
}

const wchar_t* VirtualNameSpaceItemProvider::GetLevelText(int level)
{
    BaseNameSpace* node = LevelNode(level);
    // Uses the same buffer as GetText, so a row text fetched earlier is overwritten here.
    text_ = node ? node->GetDisplayName() : std::wstring();
    return text_.c_str();
}

int VirtualNameSpaceItemProvider::GetLevelIcon(int level)
{
    auto* node = static_cast<VirtualNameSpace*>(LevelNode(level));
    return node ? node->GetIconIndex() : -1;
}

// ---------------------------------------------------------------- repair list

ContextRepairItemProvider::ContextRepairItemProvider(const std::vector<RepairCandidate>& candidates)
{
    // Any non-zero flag becomes TRUE. The rows hold copies, so the candidates may go away
    // afterwards.
    for (const RepairCandidate& candidate : candidates)
        rows_.push_back({candidate.path, candidate.formatIndex, candidate.flag != 0 ? TRUE : FALSE});
}

int ContextRepairItemProvider::GetIcon(int row)
{
    if (row < 0 || static_cast<size_t>(row) >= rows_.size())
        return -1;
    return GetFileIconIndex(rows_[static_cast<size_t>(row)].path.c_str(), false);
}

void ContextRepairItemProvider::SetChecked(int row, BOOL checked)
{
    // A row outside the list is ignored. The list is not refreshed from here or from
    // SetAllChecked; that is left to the caller.
    if (row >= 0 && static_cast<size_t>(row) < rows_.size())
        rows_[static_cast<size_t>(row)].checked = checked;
}

void ContextRepairItemProvider::SetAllChecked(BOOL checked)
{
    for (Row& row : rows_)
        row.checked = checked;
}

const wchar_t* ContextRepairItemProvider::GetText(int row, int column)
{
    text_.clear();
    if (row >= 0 && static_cast<size_t>(row) < rows_.size()) {
        const Row& item = rows_[static_cast<size_t>(row)];
        // Column 0 is the path, and any other column shows the format's name, looked up anew on
        // each call.
        text_ = column == 0 ? item.path : FormatName(item.format);
    }
    return text_.c_str();
}

BOOL ContextRepairItemProvider::IsChecked(int row)
{
    // The && chain yields exactly 0 or 1, whatever non-zero value SetChecked stored, and a row
    // outside the list counts as unchecked.
    return row >= 0 && static_cast<size_t>(row) < rows_.size() && rows_[static_cast<size_t>(row)].checked;
}
