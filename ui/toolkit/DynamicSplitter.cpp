/*
 * Keeps pane sizes in m_panes and turns them into window positions, a list of visible panes and a
 * list of bar rectangles. RecalcLayout builds both lists; painting, hit testing and dragging read
 * them, so a change to the panes has to end in a layout, which EndUpdate provides. A drag starts
 * on a bar, moves an inverted tracker while the panes stay put, and on release writes two new
 * sizes, calls OnPanesResized and lays out again. Bar i lies between visible positions i and i +
 * 1, and the drag code depends on that numbering.
 */
#include "ui/toolkit/DynamicSplitter.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "ui/toolkit/BaseDialog.h"

#include <algorithm>

namespace {

// Large enough that the min and max in OnLButtonDown ignore it, so a pane without a maximum puts
// no limit on the drag.
constexpr int kNoMaximum = 999999;
constexpr DWORD kSplitterStyle = 0x56000400; // child, visible, clipping siblings and children, 0x400

} // namespace

BEGIN_MESSAGE_MAP(DynamicSplitter, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

DynamicSplitter::DynamicSplitter(BOOL sideBySide)
    : m_sideBySide(sideBySide),
      m_barCursor(::LoadCursorW(nullptr, sideBySide ? IDC_SIZEWE : IDC_SIZENS)),
      m_arrowCursor(::LoadCursorW(nullptr, IDC_ARROW))
{
    // Windows takes a system colour index plus one as a class background brush, hence the + 1.
    RegisterControlClass(kDynamicSplitterClass, m_barCursor,
        reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_HIGHLIGHTTEXT + 1)));
}

DynamicSplitter::~DynamicSplitter() = default;

BOOL DynamicSplitter::PreCreateWindow(CREATESTRUCTW& create)
{
    if (!create.lpszClass)
        create.lpszClass = kDynamicSplitterClass;
    // The class is registered under the module that supplies the resources.
    create.hInstance = AfxGetResourceHandle();
    return CWnd::PreCreateWindow(create);
}

void DynamicSplitter::PreSubclassWindow()
{
    // A window attached by subclassing was not created with kSplitterStyle, so the styles are
    // added here as well.
    ModifyStyle(0, WS_CLIPSIBLINGS | WS_CLIPCHILDREN | 0x400);
    // Lets dialog keyboard navigation step into the controls inside the panes.
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    CWnd::PreSubclassWindow();
}

BOOL DynamicSplitter::CreateSplitter(CWnd* parent, UINT id)
{
    // The parent's window must exist already, because the splitter takes its first size from the
    // parent's client area.
    if (!parent || !parent->m_hWnd)
        return FALSE;
    CRect client;
    parent->GetClientRect(&client);
    return CreateEx(0, kDynamicSplitterClass, L"", kSplitterStyle, client, parent, id, nullptr);
}

// Calls may nest. The tracker is erased first, while the drag position and client area it was
// drawn with are still unchanged.
void DynamicSplitter::BeginUpdate()
{
    RemoveTracker();
    ++m_updateNesting;
}

void DynamicSplitter::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate leaves the count at zero and still lays out.
    if (m_updateNesting > 0)
        --m_updateNesting;
    if (m_updateNesting == 0)
        RecalcLayout();
}

// Copies the two records but only borrows their window pointers. The nested BeginUpdate in
// RemoveAllPanes brings the count to 2, so its EndUpdate does not lay out, and the one layout
// comes at the end with both panes and the stretch index in place.
void DynamicSplitter::SetPanes(const PaneInfo panes[2], int stretchPane)
{
    BeginUpdate();
    RemoveAllPanes();
    for (int index = 0; index < 2; ++index) {
        m_panes.push_back(panes[index]);
        // A pane is reparented only when both its window and the splitter's window exist;
        // otherwise just its record is stored.
        if (panes[index].window && panes[index].window->m_hWnd && m_hWnd)
            panes[index].window->SetParent(this);
    }
    m_stretchPane = stretchPane;
    EndUpdate();
}

// Forgets the panes without destroying, hiding or reparenting their windows. The bar and order
// lists are cleared here because RecalcLayout returns early when there are no panes.
void DynamicSplitter::RemoveAllPanes()
{
    BeginUpdate();
    m_panes.clear();
    m_visibleOrder.clear();
    m_barRects.clear();
    EndUpdate();
}

// An index out of range is ignored. A hidden pane keeps its size, since the layout changes visible
// panes only, and returns with that size when shown again.
void DynamicSplitter::ShowPane(BOOL visible, int index)
{
    if (index < 0 || index >= static_cast<int>(m_panes.size()))
        return;
    BeginUpdate();
    PaneInfo& pane = m_panes[index];
    pane.visible = visible;
    if (pane.window && pane.window->m_hWnd)
        pane.window->ShowWindow(visible ? SW_SHOW : SW_HIDE);
    EndUpdate();
}

// Gives the stretch pane's position among the visible panes, capped at the last one. With
// m_stretchPane 1 and pane 0 hidden, one entry is left and min(1, 0) = 0, so the remaining pane
// fills the splitter. With no visible pane the result is -1, which must not be used as an index.
int DynamicSplitter::StretchPosition() const
{
    return std::min(m_stretchPane, static_cast<int>(m_visibleOrder.size()) - 1);
}

// Fixed panes are clamped first, then the stretch pane gets the rest. With a width of 600, a bar
// of 8 and a first pane of 200, taken is 208, the stretch pane gets 392 at offset 208, and the bar
// covers 200 to 208.
void DynamicSplitter::RecalcLayout()
{
    if (!m_hWnd || m_panes.empty())
        return;
    CRect client;
    GetClientRect(&client);
    // Without this exit an empty client area would clamp the stored sizes to a negative extent and
    // lose them.
    if (client.Width() <= 0 || client.Height() <= 0)
        return;
    const int extent = m_sideBySide ? client.Width() : client.Height();
    const int bar = m_barWidth;

    m_visibleOrder.clear();
    for (int index = 0; index < static_cast<int>(m_panes.size()); ++index) {
        const PaneInfo& pane = m_panes[index];
        // A fixed pane of size 0 is left out together with its bar. The stretch pane stays even at
        // 0, because its size is only worked out below.
        if (pane.visible && (index == m_stretchPane || pane.size != 0))
            m_visibleOrder.push_back(index);
    }
    m_barRects.clear();
    if (m_visibleOrder.empty())
        return;

    const int stretch = StretchPosition();
    int taken = 0;
    for (int position = 0; position < static_cast<int>(m_visibleOrder.size()); ++position) {
        if (position == stretch)
            continue;
        PaneInfo& pane = m_panes[m_visibleOrder[position]];
        // The order decides which limit wins: the minimum overrides the maximum, and the room
        // available overrides both. A size of 50 with minimum 100 and maximum 80 becomes 100. The
        // result is stored in the pane and is where the next layout starts.
        if (pane.maximum != -1 && pane.size > pane.maximum)
            pane.size = pane.maximum;
        pane.size = std::max(pane.size, pane.minimum);
        pane.size = std::min(pane.size, extent - bar);
        taken += bar + pane.size;
    }
    PaneInfo& stretchPane = m_panes[m_visibleOrder[stretch]];
    stretchPane.size = extent - taken;
    if (stretchPane.size < stretchPane.minimum) {
        // The pane before gives up only what the stretch pane lacks, and no
        // pane goes below nothing.
        const int shortfall = stretchPane.minimum - stretchPane.size;
        // With a width of 300, a bar of 8, a pane before of 250 and a minimum of 100, the stretch
        // pane has 42 and lacks 58. It becomes 100 and the pane before 192, and 192 + 8 + 100 is
        // 300 again.
        stretchPane.size = stretchPane.minimum;
        if (stretch > 0) {
            PaneInfo& before = m_panes[m_visibleOrder[stretch - 1]];
            before.size = std::max(0, before.size - shortfall);
        }
    }

    HDWP batch = ::BeginDeferWindowPos(static_cast<int>(m_visibleOrder.size()));
    int offset = 0;
    for (int position = 0; position < static_cast<int>(m_visibleOrder.size()); ++position) {
        PaneInfo& pane = m_panes[m_visibleOrder[position]];
        pane.offset = offset;
        CRect rect = m_sideBySide ? CRect(offset, client.top, offset + pane.size, client.bottom)
                                  : CRect(client.left, offset, client.right, offset + pane.size);
        // An override that changes the rectangle moves only the pane's window; the next offset and
        // the bar are still taken from the pane's offset and size.
        AdjustPaneRect(position, &pane, &rect);
        // DeferWindowPos returns null on failure. The loop then stops moving windows but still
        // finishes the offsets and bars.
        if (batch && pane.window && pane.window->m_hWnd)
            batch = ::DeferWindowPos(batch, pane.window->m_hWnd, nullptr, rect.left, rect.top, rect.Width(),
                rect.Height(), SWP_NOZORDER | SWP_NOREDRAW);
        offset += pane.size + bar;
        if (position + 1 < static_cast<int>(m_visibleOrder.size())) {
            const int barStart = pane.offset + pane.size;
            m_barRects.push_back(m_sideBySide ? CRect(barStart, client.top, barStart + bar, client.bottom)
                                              : CRect(client.left, barStart, client.right, barStart + bar));
        }
    }
    if (batch)
        ::EndDeferWindowPos(batch);
    // The windows were moved with SWP_NOREDRAW, so this one call repaints frame, bars and
    // children.
    RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// PATINVERT combines the brush with the pixels already there, so a second call with the same
// rectangle restores them. An override must keep this property, since ToggleTracker uses the same
// call to draw and to erase.
void DynamicSplitter::DrawTracker(CDC* dc, const RECT* rect)
{
    static const WORD kHalftone[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
    HBITMAP pattern = ::CreateBitmap(8, 8, 1, 1, kHalftone);
    HBRUSH brush = ::CreatePatternBrush(pattern);
    HGDIOBJ old = ::SelectObject(dc->m_hDC, brush);
    ::PatBlt(dc->m_hDC, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATINVERT);
    ::SelectObject(dc->m_hDC, old);
    ::DeleteObject(brush);
    ::DeleteObject(pattern);
}

void DynamicSplitter::DrawBar(CDC* dc, RECT* rect)
{
    ::FillRect(dc->m_hDC, rect, ::GetSysColorBrush(COLOR_BTNFACE));
    // Growing the frame by one pixel at the bar's ends puts the short edges outside the clip
    // OnPaint sets, so only the long sides show.
    CRect edge = *rect;
    if (m_sideBySide)
        edge.InflateRect(0, 1);
    else
        edge.InflateRect(1, 0);
    dc->Draw3dRect(&edge, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
}

void DynamicSplitter::DrawPaneBackground(CDC* dc, RECT* rect)
{
    ::FillRect(dc->m_hDC, rect, ::GetSysColorBrush(COLOR_BTNFACE));
}

void DynamicSplitter::AdjustPaneRect(int, PaneInfo*, RECT*) {}

// Runs after a drag has stored the new sizes and before the layout that applies them.
void DynamicSplitter::OnPanesResized() {}

void DynamicSplitter::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // The rectangle is taken by value, so a drawing override may change it without touching
    // m_barRects. Saving and restoring the DC drops the clip again before the next part is drawn.
    const auto paintPart = [&](CRect rect, bool isBar) {
        if (!::RectVisible(paint.m_hDC, &rect))
            return;
        const int saved = paint.SaveDC();
        paint.IntersectClipRect(&rect);
        if (isBar)
            DrawBar(&paint, &rect);
        else
            DrawPaneBackground(&paint, &rect);
        paint.RestoreDC(saved);
    };
    for (int index : m_visibleOrder) {
        const PaneInfo& pane = m_panes[index];
        // Built from offset and size, not from what AdjustPaneRect returned, so space that an
        // override leaves around a pane's window gets the pane background.
        CRect rect = client;
        if (m_sideBySide) {
            rect.left = pane.offset;
            rect.right = pane.offset + pane.size;
        } else {
            rect.top = pane.offset;
            rect.bottom = pane.offset + pane.size;
        }
        paintPart(rect, false);
    }
    for (const CRect& bar : m_barRects)
        paintPart(bar, true);
}

// Reports the background as erased without drawing; OnPaint fills panes and bars itself, which
// avoids flicker.
BOOL DynamicSplitter::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void DynamicSplitter::OnSize(UINT, int, int)
{
    Default();
    RecalcLayout();
}

void DynamicSplitter::OnDestroy()
{
    Default();
    m_panes.clear();
    m_visibleOrder.clear();
    m_barRects.clear();
}

int DynamicSplitter::BarAt(CPoint point) const
{
    for (int index = 0; index < static_cast<int>(m_barRects.size()); ++index)
        if (m_barRects[index].PtInRect(point))
            return index;
    return -1;
}

// The lower limit is applied last, so it wins if the two limits cross.
void DynamicSplitter::UpdateDragPosition(CPoint point)
{
    int position = Along(point);
    position = std::min(position, m_dragUpperLimit);
    position = std::max(position, m_dragLowerLimit);
    m_dragPosition = position;
}

// Inverts a bar-sized strip centred on m_dragPosition: one call draws it, and the next one at the
// same position erases it. m_dragPosition must therefore not change while the strip is on screen.
void DynamicSplitter::ToggleTracker()
{
    CRect client;
    GetClientRect(&client);
    const int half = m_barWidth / 2;
    CRect rect = client;
    if (m_sideBySide) {
        rect.left = m_dragPosition - half;
        rect.right = rect.left + m_barWidth;
    } else {
        rect.top = m_dragPosition - half;
        rect.bottom = rect.top + m_barWidth;
    }
    CWindowDC dc(this);
    // The window DC starts at the window's corner, the client area may not.
    CRect window;
    GetWindowRect(&window);
    CPoint origin(0, 0);
    ClientToScreen(&origin);
    rect.OffsetRect(origin.x - window.left, origin.y - window.top);
    DrawTracker(&dc, &rect);
}

// Needs m_draggedBar still set, so a drag must call this before it resets the bar index.
void DynamicSplitter::RemoveTracker()
{
    if (m_trackerShown && m_draggedBar != -1 && m_hWnd) {
        ToggleTracker();
        m_trackerShown = FALSE;
    }
}

void DynamicSplitter::OnLButtonDown(UINT, CPoint point)
{
    const int bar = BarAt(point);
    if (bar < 0) {
        Default();
        return;
    }
    m_draggedBar = bar;
    m_trackerShown = TRUE;
    const int stretch = StretchPosition();
    PaneInfo& before = m_panes[m_visibleOrder[bar]];
    PaneInfo& after = m_panes[m_visibleOrder[bar + 1]];
    // The stretch pane's own maximum is ignored here, as it is in RecalcLayout.
    const auto effectiveMaximum = [&](const PaneInfo& pane, int position) {
        return position == stretch || pane.maximum == -1 ? kNoMaximum : pane.maximum;
    };
    const int half = m_barWidth / 2;
    const int farEdge = before.offset + before.size + m_barWidth + after.size;
    // The limits are positions of the bar's centre. Take a bar of 8 and panes of 200 and 392 with
    // minimums 50 and 100: the far edge is 600, the lower limit 0 + 50 + 4 = 54 and the upper
    // limit 600 - 100 - 4 = 496.
    m_dragLowerLimit = before.offset + before.minimum + half;
    // The pane after the bar reaches exactly its maximum: the bar's centre
    // then sits half a bar before that pane's start.
    m_dragLowerLimit = std::max(m_dragLowerLimit, farEdge - half - effectiveMaximum(after, bar + 1));
    m_dragUpperLimit = farEdge - after.minimum - half;
    m_dragUpperLimit = std::min(m_dragUpperLimit, before.offset + effectiveMaximum(before, bar) + half);
    ::SetCursor(m_barCursor);
    // With the capture, moves and the release arrive even when the cursor leaves the splitter.
    SetCapture();
    CPoint cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    UpdateDragPosition(cursor);
    ToggleTracker();
}

void DynamicSplitter::OnMouseMove(UINT, CPoint point)
{
    if (m_draggedBar != -1) {
        // Erase at the old position, move, then draw at the new one; another order would leave
        // inverted pixels behind.
        if (m_trackerShown)
            ToggleTracker();
        UpdateDragPosition(point);
        ToggleTracker();
        m_trackerShown = TRUE;
        ::SetCursor(m_barCursor);
        return;
    }
    ::SetCursor(BarAt(point) >= 0 ? m_barCursor : m_arrowCursor);
}

void DynamicSplitter::OnLButtonUp(UINT, CPoint point)
{
    if (m_draggedBar == -1) {
        Default();
        return;
    }
    ::ReleaseCapture();
    RemoveTracker();
    PaneInfo& before = m_panes[m_visibleOrder[m_draggedBar]];
    PaneInfo& after = m_panes[m_visibleOrder[m_draggedBar + 1]];
    const int oldBefore = before.size;
    // Turns the bar's centre back into a size and keeps the sum of both panes. With a bar of 8 and
    // sizes 200 and 392, a release at 304 gives 304 - 4 - 0 = 300 and 200 + 392 - 300 = 292.
    before.size = m_dragPosition - m_barWidth / 2 - before.offset;
    after.size = oldBefore + after.size - before.size;
    OnPanesResized();
    m_draggedBar = -1;
    m_trackerShown = FALSE;
    ::SetCursor(BarAt(point) >= 0 ? m_barCursor : m_arrowCursor);
    RecalcLayout();
}

// ---------------------------------------------------------------- MektoSplitterWnd

MektoSplitterWnd::MektoSplitterWnd(BOOL sideBySide) : DynamicSplitter(sideBySide)
{
    // Layout, tracker and drag limits all read m_barWidth, so the narrower bar needs no other
    // change.
    m_barWidth = 4;
}

void MektoSplitterWnd::DrawBar(CDC* dc, RECT* rect)
{
    ::FillRect(dc->m_hDC, rect, ::GetSysColorBrush(COLOR_BTNFACE));
    if (!m_sideBySide)
        return;
    // FillRect leaves out the right edge, so this is a line one pixel wide at the bar's right
    // side.
    RECT line {rect->right - 1, rect->top, rect->right, rect->bottom};
    HBRUSH brush = ::CreateSolidBrush(RGB(204, 212, 221));
    ::FillRect(dc->m_hDC, &line, brush);
    ::DeleteObject(brush);
}

// Saves a size after a completed drag. Resizing the window does not come here, because
// RecalcLayout does not call it. Without a mediator or settings object nothing is stored.
void MektoSplitterWnd::OnPanesResized()
{
    Mediator* mediator = Mediator::GetInstance();
    EnvironmentManager* settings = mediator ? mediator->GetEnvironmentManager() : nullptr;
    if (!settings || m_panes.size() < 2)
        return;
    const int option = m_sizeOption >= 0 ? m_sizeOption
        : static_cast<int>(m_sideBySide ? Option::MainLeftSectionSize : Option::MainBottomSectionSize);
    settings->SetInt(static_cast<std::uint32_t>(option), m_panes[m_sideBySide ? 0 : 1].size);
}
