/*
 * Sets up a report list whose cells show a tip when their text is cut off, and marks the sorted
 * column in its header. The tip work runs in three steps: a hit test gives each cell its own tool
 * id, a text request finds the cell under the cursor again, and the show notification places the
 * tip over it. The shared cell functions do the work, while this class holds the sort state, the
 * tip's text and one hold on the theme service.
 */
#include "ui/toolkit/ReportList.h"

#include "ui/toolkit/ThemeService.h"
#include "ui/toolkit/VirtualList.h"

namespace {

// The tip notifications carry no mouse position, so their handlers read the cursor themselves.
CPoint CursorIn(const CWnd& window)
{
    CPoint cursor;
    ::GetCursorPos(&cursor);
    window.ScreenToClient(&cursor);
    return cursor;
}

} // namespace

BEGIN_MESSAGE_MAP(MektoListCtrl, CListCtrl)
    ON_WM_CREATE()
    ON_WM_SETFOCUS()
    // Tools are numbered by cell, far beyond the controls' id range.
    ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xFFFFFFFF, &MektoListCtrl::OnNeedText)
    ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xFFFFFFFF, &MektoListCtrl::OnNeedText)
    ON_NOTIFY_EX_RANGE(TTN_SHOW, 0, 0xFFFFFFFF, &MektoListCtrl::OnTipShow)
END_MESSAGE_MAP()

MektoListCtrl::MektoListCtrl() : m_themeService(ThemeService::Acquire()), m_tipExStyle(ListCells::TipExStyle()) {}

MektoListCtrl::~MektoListCtrl()
{
    if (m_themeService)
        ThemeService::Release();
}

// For a control that already exists, such as one from a dialog template, this is where the set-up
// takes effect. A created window gets it again in OnCreate.
void MektoListCtrl::PreSubclassWindow()
{
    CListCtrl::PreSubclassWindow();
    SetUpAttachedWindow();
}

int MektoListCtrl::OnCreate(LPCREATESTRUCTW cs)
{
    if (CListCtrl::OnCreate(cs) == -1)
        return -1;
    // A window the list creates is bound before the list view exists, which
    // ignores what it is sent until then.
    SetUpAttachedWindow();
    return 0;
}

void MektoListCtrl::SetUpAttachedWindow()
{
    // New styles are added to those present, so running this twice changes nothing further.
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP);
    EnableToolTips(TRUE);
    if (ThemeService::CanDrawThemed())
        ListCells::ApplyExplorerTheme(m_hWnd);
}

void MektoListCtrl::SetSortColumn(int column)
{
    if (column == m_sortColumn)
        return;
    const HWND header = GetHeaderCtrl();
    const int count = header ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    // An unknown column means no sorting: with three columns, 3 becomes -1 and the arrows are
    // cleared.
    if (column < 0 || column >= count)
        column = -1;
    m_sortColumn = column;
    UpdateSortArrows();
    if (header)
        ::InvalidateRect(header, nullptr, TRUE);
}

void MektoListCtrl::UpdateSortArrows()
{
    ListCells::UpdateSortArrows(*this, m_sortColumn, m_ascending, m_highlightSortedColumn);
}

int MektoListCtrl::HitTestSubItem(CPoint point, RECT* cellRect, int* column)
{
    return ListCells::HitTestSubItem(*this, point, cellRect, column);
}

INT_PTR MektoListCtrl::OnToolHitTest(CPoint point, TOOLINFOW* info) const
{
    CRect client;
    GetClientRect(&client);
    if (!client.PtInRect(point) || GetItemCount() == 0)
        return -1;
    RECT cell {};
    int column = 0;
    // HitTestSubItem is virtual and not const, so the cast lets a derived list's version run here
    // too.
    const int row = const_cast<MektoListCtrl*>(this)->HitTestSubItem(point, &cell, &column);
    if (row < 0)
        return -1;
    return ListCells::ToolHitTest(*this, row, column, cell, info);
}

BOOL MektoListCtrl::OnNeedText(UINT, NMHDR* header, LRESULT* result)
{
    if (header->idFrom == 0)
        return FALSE;
    RECT cell {};
    int column = 0;
    const int row = HitTestSubItem(CursorIn(*this), &cell, &column);
    // The request keeps a pointer into m_tipText, which is a member so that the text outlives this
    // call.
    ListCells::NeedText(*this, header, m_tipText, row, cell, column);
    *result = 0;
    return TRUE;
}

BOOL MektoListCtrl::OnTipShow(UINT, NMHDR* header, LRESULT* result)
{
    RECT cell {};
    int column = 0;
    const int row = HitTestSubItem(CursorIn(*this), &cell, &column);
    *result = ListCells::ShowTip(header, *this, m_tipExStyle, row, cell);
    return TRUE;
}

void MektoListCtrl::OnSetFocus(CWnd* oldWindow)
{
    CListCtrl::OnSetFocus(oldWindow);
    // Arriving by keyboard with nothing selected puts selection and focus on the first row; an
    // existing selection is left alone.
    if (GetSelectedCount() == 0 && GetItemCount() > 0)
        SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}
