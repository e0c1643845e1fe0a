#pragma once

// The owner-data lists: a list view that keeps no rows of its own and asks a
// provider for the rows it is about to draw, with sort arrows, type-ahead,
// view modes and drag and drop; and its extended form with a column table,
// tips for cut-off cells, the explorer look and drop highlighting.

#include "ui/toolkit/DragDrop.h"

#include "compat/afx/Afx.h"

#include <functional>
#include <vector>

class ThemeService;

// List view modes as SetViewMode, GetViewMode and the stored options count them.
constexpr int kViewSmallIcons = 0;
constexpr int kViewLargeIcons = 1;
constexpr int kViewList = 2;
constexpr int kViewDetails = 3;

class VirtualListItemProvider;

// The face a list shows to its provider.
class VirtualListCtrlIntf {
public:
    virtual ~VirtualListCtrlIntf() = default;
    // The provider's rows changed: the list takes the new count, clears the
    // selection and returns to the top.
    virtual void Refresh() = 0;

protected:
    VirtualListItemProvider* m_provider = nullptr; // not owned
};

class VirtualListProvider {
public:
    virtual ~VirtualListProvider() { m_owner = nullptr; }
    virtual void SetOwner(VirtualListCtrlIntf* owner) { m_owner = owner; }
    virtual VirtualListCtrlIntf* GetOwner() const { return m_owner; }

protected:
    VirtualListCtrlIntf* m_owner = nullptr;
};

// The rows of an owner-data list. A text handed out stays valid and
// unchanged until the provider's rows change and it calls Refresh on its
// owner; rows are addressed 0 .. count - 1.
class VirtualListItemProvider : public VirtualListProvider {
public:
    // Reorders the rows by a provider column (-1 for none).
    virtual void Sort(int column, BOOL ascending) = 0;
    virtual const wchar_t* GetText(int row, int column) = 0;
    virtual int GetCount() = 0;
    virtual int GetIcon(int row) = 0;
    virtual LPARAM GetParam(int) { return 0; }
    virtual int GetIndent(int) { return 0; }
    virtual BOOL IsOpenable(int) { return FALSE; }
    virtual BOOL IsChecked(int) { return FALSE; }
};

class VirtualListCtrl : public CListCtrl, public DropTarget, public DropSource, public VirtualListCtrlIntf {
public:
    VirtualListCtrl();
    ~VirtualListCtrl() override;

    void SetProvider(VirtualListItemProvider* provider);
    VirtualListItemProvider* GetProvider() const { return m_provider; }
    void Refresh() override;

    virtual void SetSortColumn(int column);
    virtual void SetViewMode(int mode);
    virtual LRESULT OnBeginDrag(NMLISTVIEW* item);
    virtual void OnCreated() {}
    virtual void OnDestroying() {}
    virtual void UpdateSortArrows();
    virtual void MapColumnToData(int*) {}
    virtual void OnGetDispInfo(LVITEMW* item);
    virtual void OnDragFinished(DWORD) {}
    virtual void OnViewModeChanged() {}
    virtual void AttachImageLists() {}

    void SetSortAscending(BOOL ascending);
    int GetSortColumn() const { return m_sortColumn; }
    BOOL IsSortAscending() const { return m_ascending; }
    int GetViewMode() const;
    // In list view: widens column 0 to the widest column-0 text plus 40
    // pixels, at least 100 and at most 500; it never narrows it.
    void AutoSizeListColumn();
    int HeaderCount() const;

    HWND GetDropWindow() override { return m_hWnd; }
    void OnDragEnter(IDataObject* data, DWORD keyState, int x, int y, DWORD* effect, HRESULT* result) override;
    void OnDragOver(DWORD keyState, int x, int y, DWORD* effect, HRESULT* result) override;
    void OnDragLeave(HRESULT* result) override;
    void OnDrop(IDataObject* data, DWORD keyState, int x, int y, DWORD* effect, HRESULT* result) override;

protected:
    void PreSubclassWindow() override;
    afx_msg int OnCreate(LPCREATESTRUCTW cs);
    afx_msg void OnDestroy();
    afx_msg void OnGetDispInfoNotify(NMHDR* header, LRESULT* result);
    afx_msg void OnFindItem(NMHDR* header, LRESULT* result);
    afx_msg void OnBeginDragNotify(NMHDR* header, LRESULT* result);
    afx_msg void OnItemChanged(NMHDR* header, LRESULT* result);
    afx_msg BOOL OnHeaderItemClick(UINT id, NMHDR* header, LRESULT* result);
    void RegisterDropTarget();

    int m_sortColumn = -1;
    BOOL m_ascending = TRUE;
    BOOL m_highlightSortedColumn = TRUE;
    BOOL m_dropTargetRegistered = FALSE;

    DECLARE_MESSAGE_MAP()
};

// One column the list can show.
struct ListColumn {
    int format = LVCFMT_LEFT;
    int width = 0;
    CString heading;
    BOOL visible = TRUE;
};

class MektoVirtualListCtrl : public VirtualListCtrl {
public:
    MektoVirtualListCtrl();
    ~MektoVirtualListCtrl() override;

    virtual int HitTestSubItem(CPoint point, RECT* cellRect, int* column);

    BOOL AddColumn(int index, const wchar_t* heading, int format, int width);
    void SuspendColumnUpdates();
    void ResumeColumnUpdates();
    void ApplyColumns();
    void MapColumnToData(int* column) override;
    int GetItemCountExceptParent();
    int GetSelectedCountExceptParent();
    void SetDropHighlight(int row);
    int GetDropHighlight() const { return m_dropHighlight; }
    // The custom-draw answer that colours the drop-highlighted row; lists
    // with a custom drawing of their own pass their stages through it.
    LRESULT DrawDropHighlight(NMLVCUSTOMDRAW* draw) const;
    void OnGetDispInfo(LVITEMW* item) override;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFOW* info) const override;

    // Every column the list can show, in provider-column order; the owner may
    // change widths and visibility and then call ApplyColumns.
    std::vector<ListColumn> m_columns;
    // For each header column, the index of the column-table entry it shows.
    std::vector<int> m_headerMap;
    BOOL m_explorerStyle;

protected:
    void PreSubclassWindow() override;
    void SetUpAttachedWindow();
    afx_msg int OnCreate(LPCREATESTRUCTW cs);
    afx_msg void OnSetFocus(CWnd* oldWindow);
    afx_msg BOOL OnHeaderEndTrack(UINT id, NMHDR* header, LRESULT* result);
    afx_msg BOOL OnNeedText(UINT id, NMHDR* header, LRESULT* result);
    afx_msg BOOL OnTipShow(UINT id, NMHDR* header, LRESULT* result);
    afx_msg void OnCustomDraw(NMHDR* header, LRESULT* result);

    volatile LONG m_columnSuspension = 0;
    ThemeService* m_themeService;
    DWORD m_tipExStyle;
    int m_dropHighlight = -1;
    CString m_tipText;

    DECLARE_MESSAGE_MAP()
};

// What the report lists share of their cell tips and sort arrows.
namespace ListCells {

// A list's own HitTestSubItem.
using CellHitTest = std::function<int(CPoint point, RECT* cellRect, int* column)>;

// The cell tool at a point of the client area, -1 for none.
INT_PTR CellToolAt(const CListCtrl& list, CPoint point, TOOLINFOW* info, const CellHitTest& hitTest);
// Answers a need-text request for the cell under the cursor; id 0 is not handled.
BOOL AnswerNeedText(CListCtrl& list, NMHDR* header, CString& text, LRESULT* result, const CellHitTest& hitTest);
// Answers TTN_SHOW: the tip goes over the cell under the cursor.
BOOL AnswerShow(const CListCtrl& list, NMHDR* header, DWORD tipExStyle, LRESULT* result, const CellHitTest& hitTest);

// The header's sort arrows: the sort column gets the up arrow when
// ascending, the down arrow when not; every other column none.
void UpdateSortArrows(CListCtrl& list, int sortColumn, BOOL ascending, BOOL highlightSortedColumn);
// In details view: the row and header column whose label rectangle holds
// the point, among the visible rows; -1 elsewhere.
int HitTestSubItem(const CListCtrl& list, CPoint point, RECT* cellRect, int* column);
// The tool of the cell at a point: its id is ((row << 10) | column) + 1.
INT_PTR ToolHitTest(const CListCtrl& list, int row, int column, const RECT& cell, TOOLINFOW* info);
// The full text of the cell under the cursor when it is wider than the cell.
BOOL NeedText(CListCtrl& list, NMHDR* header, CString& text, int row, const RECT& cell, int column);
// Puts the tip over the cell under the cursor.
BOOL ShowTip(NMHDR* header, const CListCtrl& list, DWORD tipExStyle, int row, RECT cell);
// The explorer look, through the bound visual-styles library.
void ApplyExplorerTheme(HWND list);
// The extended styles the tool-tip window of a cell tip takes.
DWORD TipExStyle();

} // namespace ListCells
