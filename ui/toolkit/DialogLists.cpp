/*
 * Four list-view controls: an explorer list whose selected rows can be dragged onto a folder, a
 * header with a check box in its first column, a list whose rows that box ticks, and an output
 * list that sizes and paints its own columns. In the explorer list a drag runs from OnBeginDrag
 * through mouse moves to the button release under mouse capture, and ends as a request sent to the
 * parent window. The header's box sends WM_CHECK_ALL_ROWS to its list, and SyncHeaderCheck carries
 * the rows' state back. The output list fits its columns again after each resize and refresh, from
 * the texts its provider supplies.
 */
#include "ui/toolkit/DialogLists.h"

#include "ui/controllers/BaseNameSpace.h"
#include "ui/controllers/ListItemProviders.h"
#include "ui/controllers/NamespaceAdder.h"
#include "ui/controllers/VirtualNameSpace.h"
#include "ui/toolkit/ThemeService.h"
#include "ui/toolkit/VisualStyles.h"

#include <vssym32.h>

#include <algorithm>
#include <vector>

namespace {

// Rows come out in ascending order, because each search starts after the row found last; -1 starts
// before row 0. Without a selection the vector is empty.
std::vector<int> SelectedRows(CListCtrl& list)
{
    std::vector<int> rows;
    for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED))
        rows.push_back(row);
    return rows;
}

// The explorer list of the program under a point of the screen, if any.
MektoExplorerListCtrl* ExplorerListAt(POINT screen)
{
    const HWND window = ::WindowFromPoint(screen);
    // The permanent map holds just the window objects attached in this thread, so a window of
    // another program gives null, and a window of another class fails the cast and gives null too.
    return window ? dynamic_cast<MektoExplorerListCtrl*>(CWnd::FromHandlePermanent(window)) : nullptr;
}

// Takes a screen point and returns the row under it, or -1 when there is none. The flags are
// written in both cases, so a caller can tell a label from an icon.
int HitRow(CListCtrl& list, POINT screen, UINT* flags)
{
    LVHITTESTINFO hit {};
    hit.pt = screen;
    ::ScreenToClient(list.m_hWnd, &hit.pt);
    const int row = static_cast<int>(list.SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (flags)
        *flags = hit.flags;
    return row;
}

int ScreenDpiX()
{
    HDC screen = ::GetDC(nullptr);
    // 96 stands in when no screen DC can be had, which leaves sizes unscaled.
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    return dpi;
}

} // namespace

// ---------------------------------------------------------------- explorer list

BEGIN_MESSAGE_MAP(MektoExplorerListCtrl, MektoVirtualListCtrl)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

MektoExplorerListCtrl::MektoExplorerListCtrl() = default;

MektoExplorerListCtrl::~MektoExplorerListCtrl()
{
    // An image is still held here if the object goes before the button release that normally
    // destroys it.
    if (m_dragImage)
        ImageList_Destroy(m_dragImage);
}

// Paints the selected rows near the visible part into one bitmap and turns it into an image list
// the caller owns. Returns null, with topLeft untouched, when no selected row has a usable
// rectangle. Otherwise topLeft is the client position of the image's corner, from which
// OnBeginDrag works out the hot spot.
HIMAGELIST MektoExplorerListCtrl::MakeDragImage(POINT* topLeft)
{
    CRect client;
    GetClientRect(&client);
    const int top = GetTopIndex();
    // Limits the work to the page with a row or so to spare: with top row 10 and 20 rows per page,
    // rows 9 to 31 are taken. A selection of thousands of rows would otherwise make a huge bitmap.
    const int first = std::max(0, top - 1);
    const int last = top + GetCountPerPage() + 1;
    std::vector<std::pair<int, CRect>> parts;
    CRect all;
    for (int row : SelectedRows(*this)) {
        if (row < first || row > last)
            continue;
        CRect bounds;
        if (!GetItemRect(row, &bounds, LVIR_BOUNDS))
            continue;
        // The left edge is clipped before the width, since the width test depends on it: in a
        // client 400 wide, a row from -50 to 750 first becomes 0 to 750, then 0 to 400.
        if (bounds.left < 0)
            bounds.left = 0;
        if (bounds.Width() > client.Width())
            bounds.right = bounds.left + client.Width();
        parts.emplace_back(row, bounds);
        // The first rectangle is copied rather than united, so the union starts from a real row.
        if (all.IsRectEmpty())
            all = bounds;
        else
            all.UnionRect(&all, &bounds);
    }
    if (all.IsRectEmpty())
        return nullptr;

    HDC screen = ::GetDC(nullptr);
    HDC canvas = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, all.Width(), all.Height());
    HGDIOBJ old = ::SelectObject(canvas, bitmap);
    // White is the colour masked out below, so the gaps between rows that are not adjacent become
    // transparent.
    RECT fill {0, 0, all.Width(), all.Height()};
    ::FillRect(canvas, &fill, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    for (const auto& part : parts) {
        POINT origin {};
        HIMAGELIST rowImage = ListView_CreateDragImage(m_hWnd, part.first, &origin);
        if (!rowImage)
            continue;
        // Each row is placed relative to the union's corner: a row at top 60 in a union starting
        // at 40 is drawn at y 20.
        ImageList_Draw(rowImage, 0, canvas, part.second.left - all.left, part.second.top - all.top, ILD_NORMAL);
        ImageList_Destroy(rowImage);
    }
    ::SelectObject(canvas, old);
    ::DeleteDC(canvas);
    ::ReleaseDC(nullptr, screen);
    // The bitmap has to be selected out of the canvas before it is added to the image list. The
    // list keeps its own copy, so the bitmap can be deleted afterwards.
    HIMAGELIST image = ImageList_Create(all.Width(), all.Height(), ILC_COLOR32 | ILC_MASK, 1, 0);
    if (image)
        ImageList_AddMasked(image, bitmap, RGB(255, 255, 255));
    ::DeleteObject(bitmap);
    *topLeft = all.TopLeft();
    return image;
}

// Starts the drag and sets up the state that OnMouseMove and OnLButtonUp work with. Without a
// selection or an image nothing is started and m_dragging stays as it was.
LRESULT MektoExplorerListCtrl::OnBeginDrag(NMLISTVIEW* item)
{
    if (GetSelectedCount() == 0)
        return 0;
    POINT topLeft {};
    HIMAGELIST image = MakeDragImage(&topLeft);
    if (!image)
        return 0;
    if (m_dragImage)
        ImageList_Destroy(m_dragImage);
    m_dragImage = image;
    m_dragging = TRUE;
    m_targetRow = -1;
    m_targetList = nullptr;
    // The hot spot is the grab point measured from the image's corner: a grab at (120, 85) on an
    // image at (0, 40) gives (120, 45), so the image stays under the cursor where it was picked
    // up.
    ImageList_BeginDrag(m_dragImage, 0, item->ptAction.x - topLeft.x, item->ptAction.y - topLeft.y);
    POINT screen = item->ptAction;
    ClientToScreen(&screen);
    // The image is tied to the desktop window, so it can leave this list; its positions are
    // therefore screen coordinates here and in OnMouseMove.
    ImageList_DragEnter(::GetDesktopWindow(), screen.x, screen.y);
    // With the capture, moves and the release arrive here even when the cursor is over another
    // window.
    SetCapture();
    return 0;
}

// True when the selection is exactly the ".." row, which stands for the parent folder and is not
// itself something to move.
BOOL MektoExplorerListCtrl::IsSelectionOnlyParent()
{
    const std::vector<int> rows = SelectedRows(*this);
    return rows.size() == 1 && GetItemText(rows.front(), 0) == L"..";
}

// Takes the highlight off the row marked last. It reads m_targetList and m_targetRow, so it has to
// run before either is reset. The window test covers a target list destroyed during the drag.
void MektoExplorerListCtrl::EndTargetHighlight()
{
    if (m_targetList && m_targetRow >= 0 && ::IsWindow(m_targetList->m_hWnd)) {
        // The drag image is drawn straight onto the screen. It is hidden while the list repaints
        // at once, or the repaint would leave traces of it.
        ImageList_DragShowNolock(FALSE);
        m_targetList->SetDropHighlight(-1);
        m_targetList->UpdateWindow();
        ImageList_DragShowNolock(TRUE);
    }
}

void MektoExplorerListCtrl::OnMouseMove(UINT flags, CPoint point)
{
    if (m_dragging) {
        POINT screen = point;
        ClientToScreen(&screen);
        ImageList_DragMove(screen.x, screen.y);
        // The old mark goes first, while the members still name the previous target; the new
        // target is looked up after that.
        EndTargetHighlight();
        m_targetRow = -1;
        m_targetList = ExplorerListAt(screen);
        BOOL accepted = FALSE;
        if (m_targetList) {
            m_targetRow = HitRow(*m_targetList, screen, nullptr);
            if (m_targetRow >= 0) {
                auto* rows = dynamic_cast<VirtualNameSpaceItemProvider*>(m_provider);
                BaseNameSpace* node = rows ? rows->GetRowNode(m_targetRow) : nullptr;
                auto* disk = dynamic_cast<VirtualNameSpace*>(node);
                const BOOL folder = node
                    && (node->IsFolder() || (disk && (disk->GetFindData().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)));
                // A ".." row is accepted whatever is selected. Another folder row is refused when
                // the selection is just "..", as there would be nothing to move.
                accepted = m_targetList->GetItemText(m_targetRow, 0) == L".." || (folder && !IsSelectionOnlyParent());
            }
        }
        ::SetCursor(::LoadCursorW(nullptr, accepted ? IDC_ARROW : IDC_NO));
        if (accepted) {
            ImageList_DragShowNolock(FALSE);
            m_targetList->SetDropHighlight(m_targetRow);
            m_targetList->UpdateWindow();
            ImageList_DragShowNolock(TRUE);
        } else {
            // No row was marked, so -1 makes the next EndTargetHighlight do nothing.
            m_targetRow = -1;
        }
    }
    MektoVirtualListCtrl::OnMouseMove(flags, point);
}

// Ends the drag in order: capture and drag image first, then the highlight, then the hit test, and
// the drag members last. The target is found anew from the release point, not taken from the last
// mouse move. A release on a selected row of this same list is ignored.
void MektoExplorerListCtrl::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_dragging) {
        ::ReleaseCapture();
        ImageList_EndDrag();
        if (m_dragImage)
            ImageList_Destroy(m_dragImage);
        m_dragImage = nullptr;
        EndTargetHighlight();
        POINT screen = point;
        ClientToScreen(&screen);
        if (MektoExplorerListCtrl* list = ExplorerListAt(screen)) {
            UINT hitFlags = 0;
            const int row = HitRow(*list, screen, &hitFlags);
            // The label only: a release on an icon moves nothing.
            if (row >= 0 && (hitFlags & LVHT_ONITEMLABEL) && !(list == this && GetItemState(row, LVIS_SELECTED)))
                SendMoveRequest(row);
        }
        m_dragging = FALSE;
        m_targetList = nullptr;
        m_targetRow = -1;
    }
    MektoVirtualListCtrl::OnLButtonUp(flags, point);
}

// Builds the move request from the selected rows and sends it to the parent window. It returns
// without sending if the provider is of another kind, nothing is selected, the target is not a
// folder, or no selected name is found.
void MektoExplorerListCtrl::SendMoveRequest(int targetRow)
{
    auto* rows = dynamic_cast<VirtualNameSpaceItemProvider*>(m_provider);
    if (!rows || GetSelectedCount() == 0 || targetRow < 0)
        return;
    BaseNameSpace* shown = rows->GetFolder();
    // Row 0 means the parent when the shown folder has one. At a root without a parent, row 0 is
    // an ordinary row and gives its own node.
    BaseNameSpace* target = targetRow == 0 && shown && shown->GetParent() ? shown->GetParent()
                                                                           : rows->GetRowNode(targetRow);
    if (!target || !shown || !target->IsFolder())
        return;
    auto* request = new NamespaceAdderRequest;
    request->operation = NamespaceAdderRequest::kMoveNodes;
    request->target = target;
    for (int row : SelectedRows(*this)) {
        const CString name = GetItemText(row, 0);
        if (name == L"..")
            continue;
        // Rows are matched to nodes by the text of column 0; a name the shown folder does not have
        // is left out of the request.
        if (BaseNameSpace* child = shown->FindChild(std::wstring(name.GetString())))
            request->nodes.push_back(child);
    }
    // An empty request is freed here; a filled one is handed over by pointer and is not deleted in
    // this function after sending.
    if (request->nodes.empty()) {
        delete request;
        return;
    }
    ::SendMessageW(::GetParent(m_hWnd), WM_EXPLORER_MOVE_REQUEST, reinterpret_cast<WPARAM>(request), 0);
}

// A drag begun by the program's own drop source is refused, and one from outside is offered as a
// copy. OnDragOver repeats the same answer, because the effect is asked for again while the cursor
// moves.
void MektoExplorerListCtrl::OnDragEnter(IDataObject*, DWORD, int, int, DWORD* effect, HRESULT* result)
{
    *effect = DropSource::IsDragInProgress() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
    *result = S_OK;
}

void MektoExplorerListCtrl::OnDragOver(DWORD, int, int, DWORD* effect, HRESULT* result)
{
    *effect = DropSource::IsDragInProgress() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
    *result = S_OK;
}

// The notice is posted, not sent, so the drop call returns without waiting for the parent's work.
void MektoExplorerListCtrl::OnDrop(IDataObject*, DWORD, int, int, DWORD*, HRESULT* result)
{
    ::PostMessageW(::GetParent(m_hWnd), WM_FILES_DROPPED, 0, 0);
    *result = S_OK;
}

// ---------------------------------------------------------------- check header

BEGIN_MESSAGE_MAP(CheckHeaderCtrl, CHeaderCtrl)
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &CheckHeaderCtrl::OnCustomDraw)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CheckHeaderCtrl::CheckHeaderCtrl() = default;

CheckHeaderCtrl::~CheckHeaderCtrl() = default;

void CheckHeaderCtrl::CreateCheckBox()
{
    // BS_CHECKBOX does not toggle by itself, so OnCommand has to change the mark. The header is
    // the parent and so gets the click. The position is provisional: DrawCaption moves the box and
    // keeps the 15 x 15 size.
    m_checkBox.Create(L"", WS_CHILD | WS_VISIBLE | BS_CHECKBOX, CRect(0, 0, 15, 15), this, kCheckBoxId);
    m_checkBox.SetCheck(BST_CHECKED);
}

void CheckHeaderCtrl::OnDestroy()
{
    // The box is destroyed while its parent still exists; the test covers a header that was given
    // no box.
    if (m_checkBox.m_hWnd)
        m_checkBox.DestroyWindow();
    CHeaderCtrl::OnDestroy();
}

// Each stage has to ask for the next: the return value at the start brings the item stages and the
// final post-paint, and the one at item pre-paint brings the item post-paint, where the caption
// goes over the finished heading.
void CheckHeaderCtrl::OnCustomDraw(NMHDR* header, LRESULT* result)
{
    auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(header);
    *result = CDRF_DODEFAULT;
    switch (draw->dwDrawStage) {
    case CDDS_PREPAINT:
        // Cleared for each paint, so that the post-paint stage can tell whether an item stage drew
        // the caption this time.
        m_captionDrawn = FALSE;
        *result = CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
        break;
    case CDDS_ITEMPREPAINT:
        *result = CDRF_NOTIFYPOSTPAINT;
        break;
    case CDDS_ITEMPOSTPAINT:
        if (draw->dwItemSpec == 0) {
            DrawCaption(draw->hdc, draw->rc, (draw->uItemState & CDIS_SELECTED) ? 1 : 0);
            m_captionDrawn = TRUE;
        }
        break;
    case CDDS_POSTPAINT:
        // Some header controls send no item post-paint: the caption is then
        // drawn once the whole header is.
        if (!m_captionDrawn) {
            RECT item {};
            if (SendMessage(HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item)))
                DrawCaption(draw->hdc, item, 0);
        }
        break;
    default:
        break;
    }
}

// Moves the check box to its place in the first item and paints the caption beside it. A pressed
// item shifts both by one pixel. Without a check box the box width counts as 0, and without a
// caption just the box is placed.
void CheckHeaderCtrl::DrawCaption(HDC dc, RECT item, int pressed)
{
    CRect box;
    if (m_checkBox.m_hWnd) {
        m_checkBox.GetWindowRect(&box);
        // Centres the box: an item from 0 to 24 with a box 15 high gives (24 - 15) / 2 = 4. Of the
        // window rectangle, which is in screen coordinates, just the size is used.
        const int top = item.top + ((item.bottom - item.top) - box.Height()) / 2;
        m_checkBox.SetWindowPos(nullptr, 4 + pressed, top + pressed, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (m_caption.IsEmpty())
        return;
    // The caption stands for the column's own heading: the item's face is
    // painted again right of the box, so the heading does not show through.
    RECT face = item;
    // With an item from 0 to 150 and a box 15 wide, the face runs from 20 to 148. The limits keep
    // it from turning inside out in a narrow column: at a width of 10 both edges become 10 and
    // nothing is painted.
    face.left = std::min<LONG>(item.right, item.left + 4 + box.Width() + 1);
    face.right = std::max<LONG>(face.left, item.right - 2);
    face.top += 1;
    face.bottom -= 2;
    ThemeData theme;
    const auto drawBackground
        = VisualStyles::Bound<VisualStyles::DrawThemeBackgroundFn>(VisualStyles::kDrawThemeBackground);
    // The theme part is laid out over the whole item but clipped to the face, so the repainted
    // piece matches the rest of the heading. If theming is off, a step is unavailable or drawing
    // fails, the plain button colour fills the face.
    if (!(ThemeService::CanDrawThemed() && theme.Open(L"HEADER", m_hWnd) && drawBackground
            && SUCCEEDED(drawBackground(theme, dc, HP_HEADERITEM, pressed ? HIS_PRESSED : HIS_NORMAL, &item, &face))))
        ::FillRect(dc, &face, ::GetSysColorBrush(COLOR_BTNFACE));

    RECT text = item;
    text.left += box.Width() + 6 + pressed;
    text.top += pressed;
    text.bottom += pressed;
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
    // The header's own font is selected for the text. Font, colour and mode are put back
    // afterwards, because the DC belongs to the control's paint cycle.
    HGDIOBJ oldFont = ::SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
    ::DrawTextW(dc, m_caption.GetString(), m_caption.GetLength(), &text, DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(dc, oldFont);
    ::SetTextColor(dc, oldColour);
    ::SetBkMode(dc, oldMode);
}

BOOL CheckHeaderCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kCheckBoxId && m_checkBox.m_hWnd) {
        // The new state is the opposite of the current one, set by hand and then sent to the list,
        // which applies it to its rows.
        const BOOL checked = m_checkBox.GetCheck() != BST_CHECKED;
        m_checkBox.SetCheck(checked ? BST_CHECKED : BST_UNCHECKED);
        if (m_list && m_list->m_hWnd)
            m_list->SendMessage(WM_CHECK_ALL_ROWS, checked ? 1 : 0);
    }
    return CHeaderCtrl::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------- check list

BEGIN_MESSAGE_MAP(CheckVirtualListCtrl, MektoVirtualListCtrl)
    ON_MESSAGE(WM_CHECK_ALL_ROWS, &CheckVirtualListCtrl::OnCheckAllRows)
END_MESSAGE_MAP()

void CheckVirtualListCtrl::SyncHeaderCheck()
{
    auto* rows = dynamic_cast<ContextRepairItemProvider*>(m_provider);
    if (!rows || !m_header.HasCheckBox())
        return;
    const int count = rows->GetCount();
    // An empty list leaves the header box clear, although no row is unchecked. Otherwise the loop
    // stops at the first unchecked row.
    bool all = count > 0;
    for (int row = 0; all && row < count; ++row)
        all = rows->IsChecked(row) != FALSE;
    // Setting the mark from code sends no click, so this does not come back through OnCommand and
    // change the rows.
    m_header.CheckBox().SetCheck(all ? BST_CHECKED : BST_UNCHECKED);
}

// Handles the message from the header's check box: nonzero checks the rows, zero clears them. The
// repaint goes through the provider's owner, if it has one.
LRESULT CheckVirtualListCtrl::OnCheckAllRows(WPARAM wParam, LPARAM)
{
    if (auto* rows = dynamic_cast<ContextRepairItemProvider*>(m_provider)) {
        rows->SetAllChecked(wParam ? TRUE : FALSE);
        if (rows->GetOwner())
            rows->GetOwner()->Refresh();
    }
    return 0;
}

// ---------------------------------------------------------------- output list

BEGIN_MESSAGE_MAP(OutputVirtualListCtrl, MektoVirtualListCtrl)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &OutputVirtualListCtrl::OnCustomDraw)
    ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xFFFFFFFF, &OutputVirtualListCtrl::OnOutputNeedText)
END_MESSAGE_MAP()

int OutputVirtualListCtrl::NarrowColumnWidth(int dpi)
{
    // Eight pixels at 96 DPI, scaled for others: 144 DPI gives 12. A DPI of 0 counts as unscaled.
    return dpi == 0 || dpi == 96 ? 8 : ::MulDiv(8, dpi, 96);
}

// Used on both ways a list can come into being, from PreSubclassWindow and from OnCreate. The
// starting widths are provisional, since FitTextColumn replaces them once the list is sized or
// refreshed.
void OutputVirtualListCtrl::SetUpOutputColumns()
{
    SuspendColumnUpdates();
    AddColumn(-1, L"column 0", 0, 500);
    if (m_twoColumns)
        AddColumn(-1, L"", 0, 400);
    ResumeColumnUpdates();
    // Removes the single-selection style and adds the one that hides the headings, so several rows
    // can be selected.
    ModifyStyle(LVS_SINGLESEL, LVS_NOCOLUMNHEADER);
    SetExtendedStyle(GetExtendedStyle() | LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT);
    m_explorerStyle = FALSE;
}

void OutputVirtualListCtrl::PreSubclassWindow()
{
    // An existing list view being attached gets no WM_CREATE any more, so its columns are set up
    // here, ahead of the base's own step.
    SetUpOutputColumns();
    MektoVirtualListCtrl::PreSubclassWindow();
}

int OutputVirtualListCtrl::OnCreate(LPCREATESTRUCTW cs)
{
    // The window is made by the list itself: the list view exists only
    // after the base's creation steps, which then leave the columns alone.
    if (MektoVirtualListCtrl::OnCreate(cs) == -1)
        return -1;
    SetUpOutputColumns();
    return 0;
}

void OutputVirtualListCtrl::OnSize(UINT type, int cx, int cy)
{
    MektoVirtualListCtrl::OnSize(type, cx, cy);
    // Runs after the base has handled the new size; Refresh keeps the same order, so the fit
    // measures the current rows.
    FitTextColumn();
}

void OutputVirtualListCtrl::Refresh()
{
    MektoVirtualListCtrl::Refresh();
    FitTextColumn();
}

// Width the single column needs to show its longest row uncut, or 0 without a window, provider or
// rows. It measures each row, so its cost grows with the list on each resize and refresh. Example:
// text 200, indent 2, icon 16 and edge 2 give 32 + 200 + 16 + 8 + 2 = 258.
int OutputVirtualListCtrl::WidestRowWidth()
{
    if (!m_hWnd || !m_provider)
        return 0;
    const int rows = m_provider->GetCount();
    const bool icons = SendMessage(LVM_GETIMAGELIST, LVSIL_SMALL) != 0;
    const int iconWidth = icons ? ::GetSystemMetrics(SM_CXSMICON) : 0;
    int widest = 0;
    for (int row = 0; row < rows; ++row) {
        const wchar_t* text = m_provider->GetText(row, 0);
        std::wstring shown = text ? text : L"";
        // The closing backslash is dropped here as in OnGetDispInfo, so the text measured is the
        // text shown.
        if (!shown.empty() && shown.back() == L'\\')
            shown.pop_back();
        const int indent = m_indentRows ? m_provider->GetIndent(row) * iconWidth : 0;
        const int width = static_cast<int>(SendMessage(LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(shown.c_str())));
        widest = std::max(widest, indent + width);
    }
    if (rows == 0)
        return 0;
    // The icon with its gap and the label's margins on both sides.
    return widest + iconWidth + 4 * ::GetSystemMetrics(SM_CXEDGE) + 2;
}

// Sets the column widths from the client width and the widest text, and hides the horizontal
// scroll bar when the text fits.
void OutputVirtualListCtrl::FitTextColumn()
{
    if (!m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    if (!m_twoColumns) {
        // A single column is as wide as the list, or as its widest row when
        // that is wider: no row is cut, the list scrolls sideways instead.
        const int fill = client.Width() - 2 * ::GetSystemMetrics(SM_CXBORDER);
        const int widest = WidestRowWidth();
        // With a client width of 400 and a border of 1, the fill is 398: a widest row of 258 gives
        // a column of 398, one of 600 gives 600 and sideways scrolling.
        SetColumnWidth(0, std::max(fill, widest));
        if (widest <= fill)
            ShowScrollBar(SB_HORZ, FALSE);
        return;
    }
    const int narrow = NarrowColumnWidth(ScreenDpiX());
    const int room = client.Width() - narrow;
    // A reason cut at the right edge could not be read at all: the widest
    // row sets the column, with the icon and the margins around the text.
    int widest = 0;
    const int rows = m_provider ? m_provider->GetCount() : 0;
    for (int row = 0; row < rows; ++row) {
        const CString text = GetItemText(row, 1);
        widest = std::max(widest, static_cast<int>(SendMessage(LVM_GETSTRINGWIDTHW, 0,
            reinterpret_cast<LPARAM>(text.GetString()))));
    }
    // Icon, margins and indent are added just when there is text, so an empty list gets exactly
    // the free room and no scroll bar.
    if (widest > 0) {
        const bool icons = SendMessage(LVM_GETIMAGELIST, LVSIL_SMALL) != 0;
        widest += (icons ? ::GetSystemMetrics(SM_CXSMICON) + m_iconMargin : 0) + 2 * ::GetSystemMetrics(SM_CXEDGE) + 12;
        if (m_indentRows)
            widest += ::GetSystemMetrics(SM_CXSMICON);
    }
    SetColumnWidth(0, narrow);
    // At 96 DPI and a client width of 400, the first column takes 8 and 392 remain; the text
    // column is wider than that when its longest text needs it.
    SetColumnWidth(1, std::max(room, widest));
    if (widest <= room)
        ShowScrollBar(SB_HORZ, FALSE);
}

// Answers the list's request for a row's data. With two columns, column 0 is a blank strip and
// column 1 goes to VirtualListCtrl directly, past the nearer base. Indent and the trimmed path are
// applied after the base has filled the item.
void OutputVirtualListCtrl::OnGetDispInfo(LVITEMW* item)
{
    if (m_twoColumns) {
        if (item->iSubItem != 1) {
            if (item->mask & LVIF_TEXT)
                item->pszText = const_cast<wchar_t*>(L"");
            return;
        }
        VirtualListCtrl::OnGetDispInfo(item);
    } else {
        MektoVirtualListCtrl::OnGetDispInfo(item);
    }
    // The row is checked against the current count before the provider is asked for its indent.
    if (m_indentRows && m_provider && item->iItem >= 0 && item->iItem < m_provider->GetCount()) {
        item->mask |= LVIF_INDENT;
        item->iIndent = m_provider->GetIndent(item->iItem);
    }
    if ((item->mask & LVIF_TEXT) && item->pszText) {
        // The list reads the pointer after this function returns, so the text has to live in a
        // member. The next text request overwrites it.
        m_shownText = item->pszText;
        // A folder path is shown without its closing backslash.
        if (!m_shownText.empty() && m_shownText.back() == L'\\')
            m_shownText.pop_back();
        item->pszText = const_cast<wchar_t*>(m_shownText.c_str());
    }
}

void OutputVirtualListCtrl::OnCustomDraw(NMHDR* header, LRESULT* result)
{
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
    *result = CDRF_DODEFAULT;
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        *result = CDRF_NOTIFYITEMDRAW;
        break;
    case CDDS_ITEMPREPAINT:
        // Without the focus state the default drawing leaves out the dotted focus rectangle.
        draw->nmcd.uItemState &= ~static_cast<UINT>(CDIS_FOCUS);
        *result = CDRF_NOTIFYSUBITEMDRAW;
        break;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        *result = m_twoColumns ? CDRF_NOTIFYPOSTPAINT : CDRF_DODEFAULT;
        break;
    // With two columns the cells are painted over after the default drawing; with one, the default
    // drawing stands.
    case CDDS_ITEMPOSTPAINT | CDDS_SUBITEM:
        if (m_twoColumns)
            DrawTwoColumnRow(draw);
        break;
    default:
        break;
    }
}

// Paints one cell of a two-column row. Column 0 clears the entire row to the list's background,
// and column 1 then covers its own part with back colour, icon and text, so column 0 has to be
// painted first.
void OutputVirtualListCtrl::DrawTwoColumnRow(NMLVCUSTOMDRAW* draw)
{
    const int row = static_cast<int>(draw->nmcd.dwItemSpec);
    HDC dc = draw->nmcd.hdc;
    CRect bounds;
    GetItemRect(row, &bounds, LVIR_BOUNDS);
    const auto listBack = static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR));
    if (draw->iSubItem == 0) {
        HBRUSH brush = ::CreateSolidBrush(listBack);
        ::FillRect(dc, &bounds, brush);
        ::DeleteObject(brush);
        return;
    }
    if (draw->iSubItem != 1)
        return;
    const int narrow = GetColumnWidth(0);
    CRect rowRect = bounds;
    rowRect.left += narrow;
    const BOOL selected = (GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    const BOOL focused = ::GetFocus() == m_hWnd;
    COLORREF back = listBack;
    COLORREF text = ::GetSysColor(COLOR_WINDOWTEXT);
    // A selected row has the highlight colours while the list has the focus. Without it, the row
    // turns button-coloured if the list keeps showing its selection, and otherwise looks
    // unselected.
    if (selected && focused) {
        back = ::GetSysColor(COLOR_HIGHLIGHT);
        text = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    } else if (selected && (GetStyle() & LVS_SHOWSELALWAYS)) {
        back = ::GetSysColor(COLOR_BTNFACE);
    }
    HBRUSH brush = ::CreateSolidBrush(back);
    ::FillRect(dc, &rowRect, brush);
    ::DeleteObject(brush);
    const int iconSize = ::GetSystemMetrics(SM_CXSMICON);
    if (HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, LVSIL_SMALL)); images && m_provider) {
        const int iconHeight = ::GetSystemMetrics(SM_CYSMICON);
        // Zero width and height draw the image at its own size. The row's back colour is passed so
        // that the icon's background matches a selected row. A row 20 high with a 16-pixel icon
        // puts it 2 pixels down.
        ImageList_DrawEx(images, m_provider->GetIcon(row), dc, rowRect.left,
            rowRect.top + (rowRect.Height() - iconHeight) / 2, 0, 0, back, CLR_NONE, ILD_NORMAL);
    }
    CRect label;
    // On input the message reads the column number from top and the wanted part from left; the
    // same rectangle then receives the result.
    label.top = 1;
    label.left = LVIR_LABEL;
    SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&label));
    // Room for the icon is kept even when there is no image list, so the text starts at the same
    // place.
    label.left += iconSize + m_iconMargin;
    const CString cell = GetItemText(row, 1);
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = ::SetTextColor(dc, text);
    ::DrawTextW(dc, cell.GetString(), cell.GetLength(), &label, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    ::SetTextColor(dc, oldColour);
    ::SetBkMode(dc, oldMode);
}

// Narrows the base's hit test in the text column: the cell loses the icon's width plus margin on
// both sides, and a point in those strips counts as no row. With an icon of 16 and a margin of 4,
// a cell from 8 to 400 is hit from 28 to 379. On such a miss cellRect and column are not written.
int OutputVirtualListCtrl::HitTestSubItem(CPoint point, RECT* cellRect, int* column)
{
    RECT cell {};
    int hitColumn = 0;
    const int row = MektoVirtualListCtrl::HitTestSubItem(point, &cell, &hitColumn);
    if (row >= 0 && m_twoColumns && hitColumn == 1) {
        const int inset = ::GetSystemMetrics(SM_CXSMICON) + m_iconMargin;
        cell.left += inset;
        cell.right -= inset;
        if (!::PtInRect(&cell, point))
            return -1;
    }
    if (cellRect)
        *cellRect = cell;
    if (column)
        *column = hitColumn;
    return row;
}

// Supplies the tooltip text for the two-column form; the single column uses the inherited handler.
// FALSE lets the notification travel on, TRUE ends its routing.
BOOL OutputVirtualListCtrl::OnOutputNeedText(UINT id, NMHDR* header, LRESULT* result)
{
    if (!m_twoColumns)
        return OnNeedText(id, header, result);
    if (header->idFrom == 0)
        return FALSE;
    CPoint cursor;
    ::GetCursorPos(&cursor);
    // The notification carries no mouse position, so the cell is found from the cursor, turned
    // into client coordinates for the hit test.
    ScreenToClient(&cursor);
    RECT cell {};
    int column = 0;
    const int row = HitTestSubItem(cursor, &cell, &column);
    // The text is measured against the cell with the room around the icon.
    cell.left -= 2 * m_iconMargin;
    cell.right += 2 * m_iconMargin;
    ListCells::NeedText(*this, header, m_tipText, row, cell, column);
    *result = 0;
    return TRUE;
}
