#pragma once
// The filter page of the left section: the user picks a filter kind (file
// name, file size, modified date, format), the page counts the open
// archive's entries per group of that kind and lists the groups with their
// counts, and choosing a group makes the main list's filter view (view 1)
// show that group's entries through one entry filter. Two small option pages
// refine the grouping; the sorter orders the group rows.

#include "compat/afx/Afx.h"
#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/LabelControls.h"
#include "ui/toolkit/PanelControls.h"
#include "ui/toolkit/ReportList.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class FilterPage;

// The record of one group row, kept as the row's item data.
struct FilterGroup {
    static constexpr int kCharacter = 1;
    static constexpr int kText = 2;
    static constexpr int kDate = 4;
    static constexpr int kSize = 5;

    int kind = 0;
    std::wstring text;
    wchar_t character = 0;
    std::int64_t periodStart = 0;
    std::int32_t sizeRow = 0;
    std::uint32_t count = 0;
};

// Sorts the group rows by the clicked column; owns the rows' records.
class FilterPageSort {
public:
    explicit FilterPageSort(MektoListCtrl& list) : list_(list) {}
    virtual ~FilterPageSort();
    FilterPageSort(const FilterPageSort&) = delete;
    FilterPageSort& operator=(const FilterPageSort&) = delete;

    FilterGroup* Add(const FilterGroup& group);
    // Frees every record; the rows must be refilled.
    void Clear();
    int Compare(const FilterGroup* first, const FilterGroup* second) const;
    // A header click on the column: a new column sorts ascending, the same one reverses.
    void SortByColumn(int column);
    // Orders the list's rows by Compare.
    void SortRows();

    bool IsAscending() const { return ascending_; }
    int GetSortColumn() const { return column_; }

private:
    static int CALLBACK CompareRows(LPARAM first, LPARAM second, LPARAM sorter);

    MektoListCtrl& list_;
    bool ascending_ = false;
    int column_ = -1;
    std::vector<FilterGroup*> groups_;
};

// Option page of the "Filename" kind: ignore names starting with a digit or a symbol.
class FilterFileNameOptDlg : public BaseDialog {
public:
    explicit FilterFileNameOptDlg(FilterPage& owner);
    BOOL Create(CWnd* parent);
    BOOL IgnoresNumbers() const { return ignoreNumbers_; }
    BOOL IgnoresSymbols() const { return ignoreSymbols_; }
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* exchange) override;
    void OnOK() override {}
    void OnCancel() override {}
    void SetupAnchors() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    FilterPage& owner_;
    BOOL ignoreNumbers_ = FALSE;
    BOOL ignoreSymbols_ = FALSE;
};

// Option page of the "Modified Date" kind: group by year, month or day.
class FilterDateOptDlg : public BaseDialog {
public:
    explicit FilterDateOptDlg(FilterPage& owner);
    BOOL Create(CWnd* parent);
    // 0 year, 1 month, 2 day.
    std::uint32_t GetGroupingMode() const;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnOK() override {}
    void OnCancel() override {}
    void SetupAnchors() override;
    void InitControls() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    FilterPage& owner_;
};

class FilterPage : public BaseDialog {
public:
    static constexpr UINT kForgetAppliedMessage = WM_APP + 41; // 32809
    static constexpr UINT kFocusMessage = WM_APP + 45;         // 32813
    static constexpr UINT kRefreshMessage = WM_APP + 11;       // 32779
    static constexpr int kKindAll = 0;
    static constexpr int kKindName = 1;
    static constexpr int kKindSize = 2;
    static constexpr int kKindDate = 3;
    static constexpr int kKindFormat = 4;

    struct SizeRange {
        std::uint64_t from = 0;
        std::uint64_t to = 0;
    };

    FilterPage();
    BOOL Create(CWnd* parent);

    void SetFilterKind(int kind);
    // Deletes the group rows (the archive was closed).
    void DeleteGroups();
    void ApplyNullFilter();

    int GetFilterKind() const { return kind_; }
    int GetAppliedRow() const { return appliedRow_; }
    MektoListCtrl& GetGroupList() { return groups_; }
    CComboBox& GetKindCombo() { return kindCombo_; }
    FilterDateOptDlg& GetDateOptions() { return dateOptions_; }
    FilterFileNameOptDlg& GetNameOptions() { return nameOptions_; }
    FilterPageSort& GetSorter() { return sorter_; }

    // "100KB-1MB" -> [102400, 1048576); an empty upper part has no limit,
    // a text without '-' gives {0, 0}.
    static SizeRange ParseSizeRange(const std::wstring& text);
    // Printable ASCII that is neither letter, digit nor space.
    static bool IsSymbolCharacter(wchar_t character);

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void SetupAnchors() override;
    void InitControls() override;
    void OnDialogDestroy() override;
    void PlaceAnchorCustom(HWND control, LayoutAnchor* anchor, RECT* rect) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void SetupGroupColumns(int kind);
    void FillCharGroups();
    void FillSizeGroups();
    void FillDateGroups();
    void FillExtensionGroups();
    // Replaces the rows by one row per group, in the order given.
    void InsertGroups(const std::vector<FilterGroup>& groups);
    void ApplyGroup(int row);
    void SelectFirstRow();
    void LayOut();

    CComboBox kindCombo_;
    CStatic label_;
    MektoListCtrl groups_;
    std::vector<SizeRange> sizeRanges_;
    std::map<std::wstring, SizeRange> sizeLabels_;
    std::map<std::wstring, std::int64_t> dateLabels_;
    PanelWnd subPages_;
    BevelLine bevel_;
    TitleGroup title_;
    FilterDateOptDlg dateOptions_;
    FilterFileNameOptDlg nameOptions_;
    FilterPageSort sorter_;
    int kind_ = -1;
    int appliedRow_ = -1;
    bool archiveWasOpen_ = false;
    // Layout measures, as designed in the template.
    int listLeft_ = 0;
    int listRightMargin_ = 0;
    int listToPagesGap_ = 0;
    int pagesBottomMargin_ = 0;
    int pagesHeight_ = 0;
    CBrush white_;
};
