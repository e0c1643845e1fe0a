#pragma once

// The lists of Mekto's dialogs: the disk-folder list of the new-archive
// dialog, which takes files from File Explorer and moves its own rows into
// folder rows by dragging; the repair list with a check box per row and one
// in the header for all rows; and the header-less log list of the processing
// and output dialogs.

#include "ui/toolkit/VirtualList.h"

#include <string>

struct NamespaceAdderRequest;

// Sent to the explorer list's parent with a NamespaceAdderRequest* (wParam)
// that moves the selected rows into a folder; the parent owns it afterwards.
constexpr UINT WM_EXPLORER_MOVE_REQUEST = WM_APP + 23;
// Sent by the check header to its list: wParam 1 checks every row, 0 clears them.
constexpr UINT WM_CHECK_ALL_ROWS = WM_APP + 49;

class MektoExplorerListCtrl : public MektoVirtualListCtrl {
public:
    MektoExplorerListCtrl();
    ~MektoExplorerListCtrl() override;

    LRESULT OnBeginDrag(NMLISTVIEW* item) override;

    void OnDragEnter(IDataObject* data, DWORD keyState, int x, int y, DWORD* effect, HRESULT* result) override;
    void OnDragOver(DWORD keyState, int x, int y, DWORD* effect, HRESULT* result) override;
    void OnDrop(IDataObject* data, DWORD keyState, int x, int y, DWORD* effect, HRESULT* result) override;

    BOOL IsRowDragging() const { return m_dragging; }
    int GetTargetRow() const { return m_targetRow; }

protected:
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    // The image of the selected rows in view and its top-left corner.
    HIMAGELIST MakeDragImage(POINT* topLeft);
    void SendMoveRequest(int targetRow);
    BOOL IsSelectionOnlyParent();
    void EndTargetHighlight();

    HIMAGELIST m_dragImage = nullptr;
    int m_targetRow = -1;
    BOOL m_dragging = FALSE;
    MektoExplorerListCtrl* m_targetList = nullptr;
};

class CheckVirtualListCtrl;

class CheckHeaderCtrl : public CHeaderCtrl {
public:
    static constexpr UINT kCheckBoxId = 15002;

    CheckHeaderCtrl();
    ~CheckHeaderCtrl() override;

    void CreateCheckBox();
    BOOL HasCheckBox() const { return m_checkBox.m_hWnd != nullptr; }
    CButton& CheckBox() { return m_checkBox; }

    CheckVirtualListCtrl* m_list = nullptr;
    CString m_caption;

protected:
    afx_msg void OnCustomDraw(NMHDR* header, LRESULT* result);
    afx_msg void OnDestroy();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    // Moves the box to the item's left edge and draws the caption right of it.
    void DrawCaption(HDC dc, RECT item, int pressed);

    CButton m_checkBox;
    BOOL m_captionDrawn = FALSE;
};

class CheckVirtualListCtrl : public MektoVirtualListCtrl {
public:
    CheckHeaderCtrl m_header;

    // Ticks the header's box while every row is ticked and clears it
    // otherwise, so that it never claims a state some row does not have.
    // The owner calls it whenever it changes a row's tick.
    void SyncHeaderCheck();

protected:
    afx_msg LRESULT OnCheckAllRows(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};

class OutputVirtualListCtrl : public MektoVirtualListCtrl {
public:
    void OnGetDispInfo(LVITEMW* item) override;
    void Refresh() override;
    // The width a single column needs to show its widest row whole (icon,
    // indent and text); 0 without rows.
    int WidestRowWidth();
    int HitTestSubItem(CPoint point, RECT* cellRect, int* column) override;
    // The text column as wide as the list or, when a row's text is wider,
    // as that row (the list then scrolls sideways).
    void FitTextColumn();

    // Set before the list is attached.
    BOOL m_indentRows = FALSE;
    BOOL m_twoColumns = FALSE;
    int m_iconMargin = 2;

    // Column 0's width in two-column mode at a horizontal DPI.
    static int NarrowColumnWidth(int dpi);

protected:
    void PreSubclassWindow() override;
    afx_msg int OnCreate(LPCREATESTRUCTW cs);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnCustomDraw(NMHDR* header, LRESULT* result);
    afx_msg BOOL OnOutputNeedText(UINT id, NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    void SetUpOutputColumns();
    void DrawTwoColumnRow(NMLVCUSTOMDRAW* draw);

    std::wstring m_shownText;
};
