/*
 * Implements list views that hold no rows themselves: the control asks for each cell as it draws,
 * and a provider answers. Changing the provider, the sort column or the direction makes the
 * provider sort its data. The derived list adds columns that can be hidden, and maps between a
 * column's place in the header and its index in the data on every request. The functions at the
 * top serve cell tips and sort arrows; they take the hit test as a callable, so that a list can
 * supply its own. Provider and list point at each other, and the list clears the provider's
 * pointer when they part.
 */
#include "ui/toolkit/VirtualList.h"

#include "ui/toolkit/ThemeService.h"
#include "ui/toolkit/VisualStyles.h"

#include <algorithm>
#include <cwchar>

namespace {

// RtlGetVersion reports the real version, where the documented call depends on the program's
// manifest. Gives 0 if the function is not found.
int MajorWindowsVersion()
{
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW version {};
    version.dwOSVersionInfoSize = sizeof(version);
    const auto getVersion = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    if (getVersion)
        getVersion(&version);
    return static_cast<int>(version.dwMajorVersion);
}

CPoint CursorIn(const CWnd& window)
{
    CPoint cursor;
    ::GetCursorPos(&cursor);
    window.ScreenToClient(&cursor);
    return cursor;
}

} // namespace

// ------------------------------------------------------------------ ListCells

namespace ListCells {

// Goes over every header column, so the arrow leaves the old column as it appears on the new one.
// A sort column of -1 matches none and clears them all.
void UpdateSortArrows(CListCtrl& list, int sortColumn, BOOL ascending, BOOL highlightSortedColumn)
{
    const HWND header = list.GetHeaderCtrl();
    if (!header)
        return;
    const int count = static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        HDITEMW item {};
        item.mask = HDI_FORMAT;
        ::SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        // The format is read, changed and written back to keep the column's alignment and other
        // flags. Both arrow bits go first, since a change of direction would otherwise leave the
        // two set together.
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == sortColumn)
            item.fmt |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
        ::SendMessageW(header, HDM_SETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    // Before version 6 the column is tinted through the list view's selected column; -1 removes
    // the tint.
    if (highlightSortedColumn && MajorWindowsVersion() < 6)
        list.SendMessage(LVM_SETSELECTEDCOLUMN, static_cast<WPARAM>(sortColumn));
}

// Finds the cell under a client point: first the row by its full bounds, then the column by its
// label. Gives the row, or -1 outside the cells and in other views than the report; the out
// parameters are written only on a hit and may be null.
int HitTestSubItem(const CListCtrl& list, CPoint point, RECT* cellRect, int* column)
{
    if ((list.GetStyle() & LVS_TYPEMASK) != LVS_REPORT)
        return -1;
    const HWND header = list.GetHeaderCtrl();
    const int columns = header ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    const int top = list.GetTopIndex();
    const int last = std::min(top + list.GetCountPerPage(), list.GetItemCount());
    // The per-page count leaves out a partly visible last row, hence `<=`. With top 10 and 5 per
    // page, rows 10 to 15 are tried; with 12 rows in all, the second test stops at 11.
    for (int row = top; row <= last && row < list.GetItemCount(); ++row) {
        CRect bounds;
        if (!list.GetItemRect(row, &bounds, LVIR_BOUNDS) || !bounds.PtInRect(point))
            continue;
        for (int order = 0; order < columns; ++order) {
            // Columns can be dragged to a new order, so the place on screen is turned into the
            // column's index.
            const int index = static_cast<int>(::SendMessageW(header, HDM_ORDERTOINDEX, static_cast<WPARAM>(order), 0));
            CRect label;
            // The message reads its input from the rectangle it fills: the column index in top and
            // the wanted part in left. The label part is used because the bounds of column 0 cover
            // the whole row.
            label.top = index;
            label.left = LVIR_LABEL;
            list.SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&label));
            if (label.PtInRect(point)) {
                if (cellRect)
                    *cellRect = label;
                if (column)
                    *column = index;
                return row;
            }
        }
        // The point is in this row but in none of its labels, on the icon for instance. No other
        // row can hold it.
        return -1;
    }
    return -1;
}

INT_PTR ToolHitTest(const CListCtrl& list, int row, int column, const RECT& cell, TOOLINFOW* info)
{
    // Gives each cell its own tool id, so moving to another cell counts as a new tool. Row 2,
    // column 3 gives (2048 | 3) + 1 = 2052. The added one keeps the first cell from getting 0,
    // which the text handlers treat as no tool. The column has 10 bits, enough for 1024 columns.
    const INT_PTR id = ((static_cast<INT_PTR>(row) << 10) | (column & 0x3FF)) + 1;
    info->hwnd = list.m_hWnd;
    info->uId = static_cast<UINT_PTR>(id);
    info->rect = cell;
    info->uFlags |= TTF_TRANSPARENT;
    // The text is asked for later by notification, so a hit test does not have to fetch it.
    info->lpszText = LPSTR_TEXTCALLBACKW;
    return id;
}

// Supplies the text for a cell's tip, and only if the cell is too narrow for it. The request
// receives a pointer into `text`, so the caller must keep that string alive and unchanged while
// the tip uses it.
BOOL NeedText(CListCtrl& list, NMHDR* header, CString& text, int row, const RECT& cell, int column)
{
    if (header->idFrom == 0 || row < 0)
        return FALSE;
    text = list.GetItemText(row, column);
    // The list measures the string in its own font. A text exactly as wide as the cell counts as
    // fitting.
    const int width = static_cast<int>(list.SendMessage(LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text.GetString())));
    if (width <= cell.right - cell.left)
        return FALSE;
    if (header->code == TTN_NEEDTEXTW) {
        auto* request = reinterpret_cast<NMTTDISPINFOW*>(header);
        request->lpszText = const_cast<wchar_t*>(text.GetString());
    } else {
        // An ANSI request gets the text in the program's code page.
        static char narrow[1024];
        ::WideCharToMultiByte(CP_ACP, 0, text.GetString(), -1, narrow, sizeof(narrow), nullptr, nullptr);
        reinterpret_cast<NMTTDISPINFOA*>(header)->lpszText = narrow;
    }
    return TRUE;
}

// Moves the tip to the cell's top left corner, so that it covers the cut-off text. TRUE as the
// notification's result tells the tooltip to keep this position; without a cell FALSE leaves the
// default placement.
BOOL ShowTip(NMHDR* header, const CListCtrl& list, DWORD tipExStyle, int row, RECT cell)
{
    if (row < 0)
        return FALSE;
    list.ClientToScreen(&cell);
    const HWND tip = header->hwndFrom;
    ::SetWindowLongPtrW(tip, GWL_EXSTYLE, ::GetWindowLongPtrW(tip, GWL_EXSTYLE) | static_cast<LONG_PTR>(tipExStyle));
    ::SetWindowPos(tip, nullptr, cell.left, cell.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
    return TRUE;
}

void ApplyExplorerTheme(HWND list)
{
    // Without the theme library the function is null and the list keeps its classic look.
    if (const auto setTheme = VisualStyles::Bound<VisualStyles::SetWindowThemeFn>(VisualStyles::kSetWindowTheme))
        setTheme(list, L"explorer", nullptr);
}

// Answers the framework's tool hit test: the cell's tool id, or -1 for no tip. The hit test is
// passed in so that an override in the calling list decides which cell is meant.
INT_PTR CellToolAt(const CListCtrl& list, CPoint point, TOOLINFOW* info, const CellHitTest& hitTest)
{
    CRect client;
    list.GetClientRect(&client);
    if (!client.PtInRect(point) || list.GetItemCount() == 0)
        return -1;
    RECT cell {};
    int column = 0;
    const int row = hitTest(point, &cell, &column);
    if (row < 0)
        return -1;
    return ToolHitTest(list, row, column, cell, info);
}

// Looks the cell up again from the cursor, since the request brings only the tool id. Counts as
// handled even when the text fits and none was supplied.
BOOL AnswerNeedText(CListCtrl& list, NMHDR* header, CString& text, LRESULT* result, const CellHitTest& hitTest)
{
    if (header->idFrom == 0)
        return FALSE;
    LVHITTESTINFO hit {};
    hit.pt = CursorIn(list);
    list.SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    RECT cell {};
    int column = 0;
    const int row = hitTest(hit.pt, &cell, &column);
    NeedText(list, header, text, row, cell, column);
    *result = 0;
    return TRUE;
}

BOOL AnswerShow(const CListCtrl& list, NMHDR* header, DWORD tipExStyle, LRESULT* result, const CellHitTest& hitTest)
{
    RECT cell {};
    int column = 0;
    const int row = hitTest(CursorIn(list), &cell, &column);
    *result = ShowTip(header, list, tipExStyle, row, cell);
    return TRUE;
}

// Keeps the tip from taking the activation, from showing in the task bar and from falling behind
// other windows.
DWORD TipExStyle()
{
    return WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST;
}

} // namespace ListCells

// ------------------------------------------------------------------ VirtualListCtrl

BEGIN_MESSAGE_MAP(VirtualListCtrl, CListCtrl)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_NOTIFY_REFLECT(LVN_GETDISPINFOW, &VirtualListCtrl::OnGetDispInfoNotify)
    ON_NOTIFY_REFLECT(LVN_ODFINDITEMW, &VirtualListCtrl::OnFindItem)
    ON_NOTIFY_REFLECT(LVN_BEGINDRAG, &VirtualListCtrl::OnBeginDragNotify)
    ON_NOTIFY_REFLECT(LVN_BEGINRDRAG, &VirtualListCtrl::OnBeginDragNotify)
    ON_NOTIFY_REFLECT(LVN_ITEMCHANGED, &VirtualListCtrl::OnItemChanged)
    ON_NOTIFY_EX(HDN_ITEMCLICKW, 0, &VirtualListCtrl::OnHeaderItemClick)
END_MESSAGE_MAP()

VirtualListCtrl::VirtualListCtrl()
{
    // OLE's releases never reach these parts: they live with the list.
    DropTarget::AddRef();
    DropSource::AddRef();
}

// The provider is not owned: it is told that its list is gone, so that it does not call back into
// a destroyed object, and is not deleted.
VirtualListCtrl::~VirtualListCtrl()
{
    if (m_provider)
        m_provider->SetOwner(nullptr);
    m_provider = nullptr;
}

// Swaps the source of the rows. The old provider is detached before the new one is attached, and a
// sort already chosen is applied to the new data before the list shows it. Null just detaches.
void VirtualListCtrl::SetProvider(VirtualListItemProvider* provider)
{
    if (m_provider)
        m_provider->SetOwner(nullptr);
    m_provider = provider;
    if (!provider)
        return;
    provider->SetOwner(this);
    if (m_sortColumn != -1) {
        int column = m_sortColumn;
        // The sort column is a place in the header, while the provider sorts by its own column
        // numbers.
        MapColumnToData(&column);
        provider->Sort(column, m_ascending);
    }
    if (provider->GetOwner())
        provider->GetOwner()->Refresh();
}

void VirtualListCtrl::Refresh()
{
    if (!m_hWnd || !m_provider)
        return;
    // Row -1 addresses all rows. Selection and focus belong to positions here, so after a change
    // of data they would mark other items than before.
    SetItemState(-1, 0, LVIS_DROPHILITED | LVIS_CUT | LVIS_SELECTED | LVIS_FOCUSED);
    // The control is told just the number of rows; it asks for their contents when it draws them.
    SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(m_provider->GetCount()), 0);
    if (GetViewMode() == kViewList)
        AutoSizeListColumn();
    EnsureVisible(0, FALSE);
    Invalidate(TRUE);
}

int VirtualListCtrl::HeaderCount() const
{
    const HWND header = GetHeaderCtrl();
    return header ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

// Choosing a new column starts ascending, whatever the direction was. A column outside the header
// becomes -1, and the provider is then asked to sort by -1.
void VirtualListCtrl::SetSortColumn(int column)
{
    if (column == m_sortColumn)
        return;
    if (column < 0 || column >= HeaderCount())
        column = -1;
    m_sortColumn = column;
    m_ascending = TRUE;
    UpdateSortArrows();
    if (m_provider) {
        int mapped = column;
        MapColumnToData(&mapped);
        m_provider->Sort(mapped, TRUE);
    }
    if (HWND header = GetHeaderCtrl())
        ::InvalidateRect(header, nullptr, TRUE);
}

void VirtualListCtrl::SetSortAscending(BOOL ascending)
{
    // Compares truth and not value, so 1 and 2 count as the same direction.
    if (!ascending == !m_ascending)
        return;
    m_ascending = ascending;
    UpdateSortArrows();
    if (m_provider) {
        int mapped = m_sortColumn;
        MapColumnToData(&mapped);
        m_provider->Sort(mapped, m_ascending);
    }
    if (HWND header = GetHeaderCtrl())
        ::InvalidateRect(header, nullptr, TRUE);
}

void VirtualListCtrl::SetViewMode(int mode)
{
    if (mode == GetViewMode())
        return;
    DWORD view = LVS_ICON;
    switch (mode) {
    case kViewSmallIcons:
        view = LVS_SMALLICON;
        break;
    case kViewList:
        view = LVS_LIST;
        break;
    case kViewDetails:
        view = LVS_REPORT;
        break;
    default:
        break;
    }
    // The old view bits are removed as the new ones are set; the view is one value within the
    // mask, not separate flags.
    ModifyStyle(LVS_TYPEMASK, view);
    if (view == LVS_LIST)
        AutoSizeListColumn();
    OnViewModeChanged();
}

// Reads the view from the window style, so there is no second copy to keep in step.
int VirtualListCtrl::GetViewMode() const
{
    switch (GetStyle() & LVS_TYPEMASK) {
    case LVS_SMALLICON:
        return kViewSmallIcons;
    case LVS_LIST:
        return kViewList;
    case LVS_REPORT:
        return kViewDetails;
    default:
        return kViewLargeIcons;
    }
}

// Fits the list view's column to the widest text of column 0, between 100 and 500 pixels with 40
// added to each text. A widest text of 180 gives 220; one of 470 gives 510, cut to 500.
void VirtualListCtrl::AutoSizeListColumn()
{
    if (!m_hWnd || GetViewMode() != kViewList)
        return;
    int width = 100;
    if (m_provider) {
        const int count = m_provider->GetCount();
        // Stops at the first row that reaches the limit, which spares measuring the rest of a long
        // list.
        for (int row = 0; row < count && width < 500; ++row) {
            const wchar_t* text = m_provider->GetText(row, 0);
            const int textWidth = static_cast<int>(
                SendMessage(LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text ? text : L"")));
            width = std::max(width, textWidth + 40);
        }
    }
    width = std::min(width, 500);
    // The column only grows here; a wider one is left as it is.
    if (GetColumnWidth(0) < width)
        SetColumnWidth(0, width);
}

LRESULT VirtualListCtrl::OnBeginDrag(NMLISTVIEW*)
{
    return 1;
}

void VirtualListCtrl::UpdateSortArrows()
{
    ListCells::UpdateSortArrows(*this, m_sortColumn, m_ascending, m_highlightSortedColumn);
}

void VirtualListCtrl::OnGetDispInfo(LVITEMW* item)
{
    // The control can still ask for a row after the provider has shrunk, until Refresh sets the
    // new count. Such a request is left unanswered.
    if (!m_provider || item->iItem < 0 || item->iItem >= m_provider->GetCount())
        return;
    if (item->mask & LVIF_TEXT) {
        const wchar_t* text = m_provider->GetText(item->iItem, item->iSubItem);
        // The control gets the provider's own string and no copy, so it must stay valid while the
        // control uses it.
        item->pszText = const_cast<wchar_t*>(text ? text : L"");
    }
    if (item->mask & LVIF_IMAGE) {
        item->iImage = m_provider->GetIcon(item->iItem);
        // Lists without check boxes have no state images: this shows nothing there.
        item->mask |= LVIF_STATE;
        item->stateMask = LVIS_STATEIMAGEMASK;
        // State images count from 1, here 1 for unchecked and 2 for checked, and sit in bits 12 to
        // 15 of the state: 2 becomes 0x2000.
        item->state = INDEXTOSTATEIMAGEMASK(m_provider->IsChecked(item->iItem) ? 2 : 1);
    }
    if (item->mask & LVIF_PARAM)
        item->lParam = m_provider->GetParam(item->iItem);
}

// Called both when a window is attached and when it has been created; the flag stops a second
// registration. If registering fails, the flag stays clear and nothing is revoked later.
void VirtualListCtrl::RegisterDropTarget()
{
    if (m_hWnd && !m_dropTargetRegistered)
        m_dropTargetRegistered = SUCCEEDED(::RegisterDragDrop(m_hWnd, static_cast<IDropTarget*>(this)));
}

void VirtualListCtrl::PreSubclassWindow()
{
    CListCtrl::PreSubclassWindow();
    RegisterDropTarget();
}

int VirtualListCtrl::OnCreate(LPCREATESTRUCTW cs)
{
    if (CListCtrl::OnCreate(cs) == -1)
        return -1;
    RegisterDropTarget();
    OnCreated();
    return 0;
}

// The drop target is revoked while the window handle is still valid. Clearing the flag lets the
// object register again with another window.
void VirtualListCtrl::OnDestroy()
{
    if (m_dropTargetRegistered)
        ::RevokeDragDrop(m_hWnd);
    m_dropTargetRegistered = FALSE;
    OnDestroying();
    CListCtrl::OnDestroy();
}

void VirtualListCtrl::OnGetDispInfoNotify(NMHDR* header, LRESULT* result)
{
    OnGetDispInfo(&reinterpret_cast<NMLVDISPINFOW*>(header)->item);
    *result = 0;
}

// Finds a row for letters typed in the list, as the control has no texts to search. The match is
// by prefix and ignores case: "al" finds "Alpha". The result stays -1 when nothing matches.
void VirtualListCtrl::OnFindItem(NMHDR* header, LRESULT* result)
{
    *result = -1;
    const auto* find = reinterpret_cast<NMLVFINDITEMW*>(header);
    if (!(find->lvfi.flags & LVFI_STRING) || !find->lvfi.psz || !m_provider)
        return;
    const int count = m_provider->GetCount();
    if (count <= 0)
        return;
    const size_t typed = wcslen(find->lvfi.psz);
    // The search starts at the given row, or at 0 if that lies outside the list, as it does after
    // the last row.
    int row = find->iStart < count && find->iStart >= 0 ? find->iStart : 0;
    for (int checked = 0; checked < count; ++checked) {
        const wchar_t* text = m_provider->GetText(row, 0);
        // The row's text is cut to the typed length before comparing. A shorter text keeps its own
        // length and so does not match.
        if (text && ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, text,
                        static_cast<int>(std::min(wcslen(text), typed)), find->lvfi.psz, static_cast<int>(typed))
                == CSTR_EQUAL) {
            *result = row;
            return;
        }
        // Wraps at the end, so each row is tried once: with 5 rows and a start at 3 the order is
        // 3, 4, 0, 1, 2.
        row = row + 1 < count ? row + 1 : 0;
    }
}

void VirtualListCtrl::OnBeginDragNotify(NMHDR* header, LRESULT* result)
{
    *result = OnBeginDrag(reinterpret_cast<NMLISTVIEW*>(header));
}

void VirtualListCtrl::OnItemChanged(NMHDR* header, LRESULT* result)
{
    const auto* change = reinterpret_cast<NMLISTVIEW*>(header);
    // The exclusive or leaves the bits that changed, so a move of the focus alone causes no
    // redraw.
    if (GetViewMode() == kViewDetails && change->uChanged == LVIF_STATE
        && ((change->uNewState ^ change->uOldState) & LVIS_SELECTED))
        RedrawItems(change->iItem, change->iItem);
    *result = 0;
}

// A click on the sorted column turns the direction round; a click on another column sorts by it,
// ascending.
BOOL VirtualListCtrl::OnHeaderItemClick(UINT, NMHDR* header, LRESULT* result)
{
    const int column = reinterpret_cast<NMHEADERW*>(header)->iItem;
    if (column == m_sortColumn)
        SetSortAscending(!m_ascending);
    else
        SetSortColumn(column);
    *result = 0;
    // The list view still tells its parent of the column click.
    return FALSE;
}

// For a drag from elsewhere the effect is left as it came in.
void VirtualListCtrl::OnDragEnter(IDataObject*, DWORD, int, int, DWORD* effect, HRESULT* result)
{
    // A drag of this program's own never drops on its own lists.
    if (DropSource::IsDragInProgress())
        *effect = DROPEFFECT_NONE;
    *result = S_OK;
}

void VirtualListCtrl::OnDragOver(DWORD, int, int, DWORD* effect, HRESULT* result)
{
    if (DropSource::IsDragInProgress())
        *effect = DROPEFFECT_NONE;
    *result = S_OK;
}

void VirtualListCtrl::OnDragLeave(HRESULT* result)
{
    *result = S_OK;
}

void VirtualListCtrl::OnDrop(IDataObject*, DWORD, int, int, DWORD* effect, HRESULT* result)
{
    // Refused here too, since the effect of the drop itself is what goes back to the drag's
    // source.
    if (DropSource::IsDragInProgress())
        *effect = DROPEFFECT_NONE;
    *result = S_OK;
}

// ------------------------------------------------------------------ MektoVirtualListCtrl

BEGIN_MESSAGE_MAP(MektoVirtualListCtrl, VirtualListCtrl)
    ON_WM_CREATE()
    ON_WM_SETFOCUS()
    ON_NOTIFY_EX(HDN_ENDTRACKW, 0, &MektoVirtualListCtrl::OnHeaderEndTrack)
    ON_NOTIFY_EX(HDN_ENDTRACKA, 0, &MektoVirtualListCtrl::OnHeaderEndTrack)
    // Tools are numbered by cell, far beyond the controls' id range.
    ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xFFFFFFFF, &MektoVirtualListCtrl::OnNeedText)
    ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xFFFFFFFF, &MektoVirtualListCtrl::OnNeedText)
    ON_NOTIFY_EX_RANGE(TTN_SHOW, 0, 0xFFFFFFFF, &MektoVirtualListCtrl::OnTipShow)
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &MektoVirtualListCtrl::OnCustomDraw)
END_MESSAGE_MAP()

MektoVirtualListCtrl::MektoVirtualListCtrl()
    : m_themeService(ThemeService::Acquire()), m_tipExStyle(ListCells::TipExStyle())
{
    m_explorerStyle = m_themeService != nullptr;
}

MektoVirtualListCtrl::~MektoVirtualListCtrl()
{
    if (m_themeService)
        ThemeService::Release();
}

void MektoVirtualListCtrl::PreSubclassWindow()
{
    VirtualListCtrl::PreSubclassWindow();
    SetUpAttachedWindow();
}

int MektoVirtualListCtrl::OnCreate(LPCREATESTRUCTW cs)
{
    if (VirtualListCtrl::OnCreate(cs) == -1)
        return -1;
    // A window the list creates is bound before the list view exists, which
    // ignores what it is sent until then.
    SetUpAttachedWindow();
    return 0;
}

void MektoVirtualListCtrl::SetUpAttachedWindow()
{
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_DOUBLEBUFFER | LVS_EX_HEADERDRAGDROP);
    // Columns described before the window was set up are dropped, so AddColumn belongs after the
    // creation or attachment.
    m_columns.clear();
    EnableToolTips(TRUE);
    if (m_explorerStyle && ThemeService::CanDrawThemed())
        ListCells::ApplyExplorerTheme(m_hWnd);
}

// Inserts before `index`; a negative index or one past the end appends. Each call rebuilds the
// whole header, so adding several columns is cheaper between SuspendColumnUpdates and
// ResumeColumnUpdates.
BOOL MektoVirtualListCtrl::AddColumn(int index, const wchar_t* heading, int format, int width)
{
    ListColumn column;
    column.format = format;
    column.width = width;
    column.heading = heading ? heading : L"";
    column.visible = TRUE;
    if (index < 0 || index > static_cast<int>(m_columns.size()))
        m_columns.push_back(column);
    else
        m_columns.insert(m_columns.begin() + index, column);
    ApplyColumns();
    return TRUE;
}

void MektoVirtualListCtrl::SuspendColumnUpdates()
{
    ::InterlockedIncrement(&m_columnSuspension);
}

void MektoVirtualListCtrl::ResumeColumnUpdates()
{
    // Suspensions nest: the header is rebuilt when the outermost one ends. Each suspension needs
    // its own resume, or the columns stay as they were.
    if (::InterlockedDecrement(&m_columnSuspension) == 0)
        ApplyColumns();
}

// Rebuilds the header from m_columns, leaving hidden columns out, and records which data column
// stands at each place. It does nothing while suspended or before the window and its header exist.
void MektoVirtualListCtrl::ApplyColumns()
{
    if (m_columnSuspension != 0 || !m_hWnd || !GetHeaderCtrl())
        return;
    ::LockWindowUpdate(m_hWnd);
    while (HeaderCount() > 0)
        DeleteColumn(0);
    // With three columns and the middle one hidden the map becomes {0, 2}: header place 1 shows
    // data column 2.
    m_headerMap.clear();
    int position = 0;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const ListColumn& column = m_columns[i];
        if (!column.visible)
            continue;
        LVCOLUMNW info {};
        info.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH | LVCF_SUBITEM;
        info.fmt = column.format;
        info.cx = column.width;
        info.pszText = const_cast<wchar_t*>(column.heading.GetString());
        // The control is given the place and not the data index, so its later requests carry
        // places that OnGetDispInfo must translate.
        info.iSubItem = position;
        InsertColumn(position, &info);
        m_headerMap.push_back(static_cast<int>(i));
        ++position;
    }
    ::LockWindowUpdate(nullptr);
}

// Turns a header place into a data column, in place. With the map {0, 2}, 1 becomes 2, while 2 and
// -1 both become -1.
void MektoVirtualListCtrl::MapColumnToData(int* column)
{
    if (*column >= 0 && *column < static_cast<int>(m_headerMap.size()))
        *column = m_headerMap[static_cast<size_t>(*column)];
    else
        *column = -1;
}

int MektoVirtualListCtrl::GetItemCountExceptParent()
{
    const int count = GetItemCount();
    // A first row named ".." leads to the parent and is not counted as an item. It is looked for
    // in row 0 alone.
    return count > 0 && GetItemText(0, 0) == L".." ? count - 1 : count;
}

int MektoVirtualListCtrl::GetSelectedCountExceptParent()
{
    const int selected = static_cast<int>(GetSelectedCount());
    // The parent row is taken off only if it is itself part of the selection.
    if (selected > 0 && GetItemCount() > 0 && (GetItemState(0, LVIS_SELECTED) & LVIS_SELECTED)
        && GetItemText(0, 0) == L"..")
        return selected - 1;
    return selected;
}

// An owner-data list view keeps only the selection and focus of its rows: a
// drop-highlight state set on a row is not drawn, so the row is coloured here
// the way a selected row is.
LRESULT MektoVirtualListCtrl::DrawDropHighlight(NMLVCUSTOMDRAW* draw) const
{
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        // Per-row notifications are asked for only while a row is highlighted, which spares the
        // round trip on ordinary painting.
        return m_dropHighlight >= 0 ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
    case CDDS_ITEMPREPAINT:
        if (m_dropHighlight >= 0 && static_cast<int>(draw->nmcd.dwItemSpec) == m_dropHighlight) {
            // The list would paint a selected row in its selection colours over ours.
            draw->nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED | CDIS_FOCUS);
            draw->clrText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
            draw->clrTextBk = ::GetSysColor(COLOR_HIGHLIGHT);
            // Tells the control that the drawing attributes were changed, so that it takes up the
            // new colours.
            return CDRF_NEWFONT;
        }
        return CDRF_DODEFAULT;
    default:
        return CDRF_DODEFAULT;
    }
}

void MektoVirtualListCtrl::OnCustomDraw(NMHDR* header, LRESULT* result)
{
    *result = DrawDropHighlight(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
}

// Moves the highlight to a row, or removes it with -1. The old and the new row are both redrawn,
// one to lose the colours and one to gain them.
void MektoVirtualListCtrl::SetDropHighlight(int row)
{
    const int previous = m_dropHighlight;
    // Set first: the rows repaint through the custom drawing, which reads it.
    m_dropHighlight = row;
    if (previous >= 0) {
        SetItemState(previous, 0, LVIS_DROPHILITED);
        Update(previous);
    }
    if (row >= 0) {
        SetItemState(row, LVIS_DROPHILITED, LVIS_DROPHILITED);
        Update(row);
    }
}

void MektoVirtualListCtrl::OnGetDispInfo(LVITEMW* item)
{
    const int requested = item->iSubItem;
    if (requested < 0 || requested >= static_cast<int>(m_headerMap.size()))
        return;
    // The base class asks the provider by data column, so the number is swapped for that call and
    // put back afterwards, because the structure belongs to the control.
    item->iSubItem = m_headerMap[static_cast<size_t>(requested)];
    VirtualListCtrl::OnGetDispInfo(item);
    item->iSubItem = requested;
}

int MektoVirtualListCtrl::HitTestSubItem(CPoint point, RECT* cellRect, int* column)
{
    return ListCells::HitTestSubItem(*this, point, cellRect, column);
}

INT_PTR MektoVirtualListCtrl::OnToolHitTest(CPoint point, TOOLINFOW* info) const
{
    // The hit test is virtual and not const, while the framework calls this on a const list.
    auto* self = const_cast<MektoVirtualListCtrl*>(this);
    return ListCells::CellToolAt(*this, point, info,
        [self](CPoint at, RECT* cell, int* column) { return self->HitTestSubItem(at, cell, column); });
}

BOOL MektoVirtualListCtrl::OnNeedText(UINT, NMHDR* header, LRESULT* result)
{
    // The text lives in m_tipText because the tooltip reads it after this handler has returned.
    return ListCells::AnswerNeedText(*this, header, m_tipText, result,
        [this](CPoint at, RECT* cell, int* column) { return HitTestSubItem(at, cell, column); });
}

BOOL MektoVirtualListCtrl::OnTipShow(UINT, NMHDR* header, LRESULT* result)
{
    return ListCells::AnswerShow(*this, header, m_tipExStyle, result,
        [this](CPoint at, RECT* cell, int* column) { return HitTestSubItem(at, cell, column); });
}

BOOL MektoVirtualListCtrl::OnHeaderEndTrack(UINT, NMHDR* header, LRESULT*)
{
    const auto* track = reinterpret_cast<NMHEADERW*>(header);
    if (!m_columns.empty() && track->iItem >= 0 && track->iItem < static_cast<int>(m_headerMap.size()) && track->pitem
        && (track->pitem->mask & HDI_WIDTH))
        m_columns[static_cast<size_t>(m_headerMap[static_cast<size_t>(track->iItem)])].width = track->pitem->cxy;
    Invalidate(TRUE);
    // FALSE lets the notification travel on to other handlers.
    return FALSE;
}

void MektoVirtualListCtrl::OnSetFocus(CWnd* oldWindow)
{
    VirtualListCtrl::OnSetFocus(oldWindow);
    // With nothing selected, the first row gets the focus mark without being selected, so the
    // keyboard has a place to start from.
    if (GetSelectedCount() == 0 && GetItemCount() > 0)
        SetItemState(0, LVIS_FOCUSED, LVIS_FOCUSED);
}
