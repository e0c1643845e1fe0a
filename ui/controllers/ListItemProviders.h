#pragma once
// The row providers of Mekto's lists: the main list's current row set, the
// disk folder of the new-archive dialog's explorer list with its path combo,
// and the repair candidates of the check list.

#include "ui/controllers/ListRows.h"
#include "ui/toolkit/PathControls.h"
#include "ui/toolkit/VirtualList.h"

#include <cstdint>
#include <string>
#include <vector>

class BaseNameSpace;
class VirtualNameSpace;
struct RepairCandidate;

// The rows of the main list: the view handler's current row set.
class MektoListItemProvider : public VirtualListItemProvider {
public:
    // The set is not owned; null shows nothing. The caller refreshes the list.
    void SetItems(MektoListItems* items) { items_ = items; }
    MektoListItems* GetItems() const { return items_; }
    // The row object, or null without a set or beyond it.
    MektoListItem* GetItem(int row) const;
    int GetSortColumn() const { return sortColumn_; }
    BOOL IsSortAscending() const { return ascending_; }

    // Stores the order; with a set, sorts it and refreshes the list.
    void Sort(int column, BOOL ascending) override;
    // Null without a set; a row the set does not hold reads as empty, so a
    // list that still counts old rows never reaches freed ones.
    const wchar_t* GetText(int row, int column) override;
    int GetCount() override { return items_ ? items_->GetCount() : 0; }
    int GetIcon(int row) override;

private:
    MektoListItems* items_ = nullptr;
    int sortColumn_ = -1;
    BOOL ascending_ = TRUE;
};

// The rows of one disk folder of the new-archive tree: ".." below the root,
// then the folder's children, sorted folders first; also the levels of the
// path combo above it.
class VirtualNameSpaceItemProvider : public VirtualListItemProvider, public ExplorerComboProvider {
public:
    // Shows a folder node (not owned): the combos follow a new folder, the
    // rows are rebuilt and the list refreshed.
    void SetFolder(VirtualNameSpace* folder);
    VirtualNameSpace* GetFolder() const { return folder_; }
    // Takes the folder's children again in the stored order.
    void RebuildRows();
    // The node shown in a row; null for the ".." row.
    BaseNameSpace* GetRowNode(int row) const;

    void Sort(int column, BOOL ascending) override;
    const wchar_t* GetText(int row, int column) override;
    int GetCount() override;
    int GetIcon(int row) override;

    int GetLevelCount() override;
    const wchar_t* GetLevelText(int level) override;
    int GetLevelIndent(int level) override { return level; }
    int GetLevelIcon(int level) override;

private:
    bool HasParentRow() const;
    BaseNameSpace* LevelNode(int level) const;

    VirtualNameSpace* folder_ = nullptr;
    std::vector<BaseNameSpace*> rows_;
    int sortColumn_ = 0;
    BOOL ascending_ = TRUE;
    std::wstring text_;
};

// The repair check list's rows.
class ContextRepairItemProvider : public VirtualListItemProvider {
public:
    struct Row {
        std::wstring path;
        int format = 0;
        BOOL checked = TRUE;
    };
    ContextRepairItemProvider() = default;
    // Keeps a copy of the candidates; their flags become the check states.
    explicit ContextRepairItemProvider(const std::vector<RepairCandidate>& candidates);
    void SetRows(std::vector<Row> rows) { rows_ = std::move(rows); }
    const std::vector<Row>& Rows() const { return rows_; }
    void SetChecked(int row, BOOL checked);
    void SetAllChecked(BOOL checked);

    void Sort(int, BOOL) override {}
    const wchar_t* GetText(int row, int column) override;
    int GetCount() override { return static_cast<int>(rows_.size()); }
    // The shell's icon of the archive file.
    int GetIcon(int row) override;
    BOOL IsChecked(int row) override;

private:
    std::vector<Row> rows_;
    std::wstring text_;
};
