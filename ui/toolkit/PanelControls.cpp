/*
 * Shows one page window at a time inside a panel and keeps that panel fitted to the page area of a
 * tab control. A tab change passes the tab index to ShowPage, which has the callback create a page
 * that has no window yet. When the tab control is sized or moved, FitPanel places the panel and
 * then cuts it out of the tab control's window region, and the panel's own WM_SIZE resizes its
 * pages.
 */
#include "ui/toolkit/PanelControls.h"

#include "ui/toolkit/MemDC.h"
#include "ui/toolkit/ThemeService.h"
#include "ui/toolkit/VisualStyles.h"

#include <vssym32.h>

namespace {

constexpr DWORD kPanelStyles = WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP;

// The content rectangle of the tab control's pane part for a rectangle.
BOOL TabPaneContent(HWND tab, int state, const RECT& rect, RECT* content)
{
    ThemeData theme;
    const auto contentRect = VisualStyles::Bound<VisualStyles::GetThemeBackgroundContentRectFn>(
        VisualStyles::kGetThemeBackgroundContentRect);
    // FALSE covers both a missing theme function and a theme that does not open, so callers need a
    // layout of their own for that case.
    if (!contentRect || !theme.Open(L"Tab", tab))
        return FALSE;
    HDC dc = ::GetDC(tab);
    const HRESULT result = contentRect(theme, dc, TABP_PANE, state, &rect, content);
    ::ReleaseDC(tab, dc);
    return SUCCEEDED(result);
}

} // namespace

// ---------------------------------------------------------------- PanelWnd

BEGIN_MESSAGE_MAP(PanelWnd, BaseControl)
    ON_WM_PAINT()
    ON_WM_SIZE()
END_MESSAGE_MAP()

PanelWnd::PanelWnd() : BaseControl(kPanelWindowClass)
{
    m_backgroundBrush.CreateSolidBrush(m_backgroundColor);
}

BOOL PanelWnd::PreCreateWindow(CREATESTRUCTW& create)
{
    create.style |= kPanelStyles;
    create.dwExStyle |= WS_EX_CONTROLPARENT;
    if (!create.lpszClass) {
        create.lpszClass = kPanelWindowClass;
        create.hInstance = AfxGetResourceHandle();
    }
    return BaseControl::PreCreateWindow(create);
}

void PanelWnd::PreSubclassWindow()
{
    // A window attached by subclassing was not created through PreCreateWindow, so the same styles
    // are added here.
    ModifyStyle(0, kPanelStyles);
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    BaseControl::PreSubclassWindow();
    FitPages();
}

void PanelWnd::FitPages()
{
    if (!m_fitPages || !m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    // Every direct child gets the full client size, hidden pages included, so a page already fits
    // when it is shown. SWP_NOREDRAW leaves the repainting to others, such as the RedrawWindow
    // call in ShowPage.
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        ::SetWindowPos(child, nullptr, 0, 0, client.Width(), client.Height(),
            SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void PanelWnd::AdoptPage(CWnd* page)
{
    // Hidden before the parent changes, so the new page does not appear over the current one; it
    // stays hidden until ShowPage picks it.
    page->ShowWindow(SW_HIDE);
    page->SetParent(this);
    FitPages();
}

BOOL PanelWnd::AddPage(CWnd* page)
{
    if (page && page->m_hWnd && m_hWnd)
        AdoptPage(page);
    // Null pages and pages without a window are stored too, which keeps the indexes in step with
    // the order of the AddPage calls.
    m_pages.push_back(page);
    return TRUE;
}

BOOL PanelWnd::ShowPage(int index)
{
    if (index < 0 || index >= static_cast<int>(m_pages.size()))
        return FALSE;
    CWnd* page = m_pages[index];
    if (!page)
        return FALSE;
    // Creation comes before the current page is hidden, so when the callback fails the old page
    // stays visible and m_currentPage is unchanged.
    if (!page->m_hWnd && m_callback && m_callback->CreatePage(index, page) && page->m_hWnd)
        AdoptPage(page);
    if (!page->m_hWnd)
        return FALSE;
    if (m_currentPage >= 0 && m_currentPage < static_cast<int>(m_pages.size()) && m_pages[m_currentPage]
        && m_pages[m_currentPage]->m_hWnd)
        m_pages[m_currentPage]->ShowWindow(SW_HIDE);
    m_currentPage = index;
    // The callback runs while the new page is still hidden and m_currentPage already names it. The
    // posted message below reaches the page later, through the message loop.
    if (m_callback)
        m_callback->OnPageShown(index);
    page->ShowWindow(SW_SHOW);
    page->PostMessage(WM_PANEL_PAGE_SHOWN, 0, 0);
    RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
    return TRUE;
}

void PanelWnd::OnPaint()
{
    CPaintDC paint(this);
    // Declared after the paint context and so destroyed before it: the copy to the screen happens
    // while that context is still valid.
    MemDC memory(&paint, this);
    CRect client;
    GetClientRect(&client);
    HBRUSH brush = m_backgroundBrush;
    if (m_parentColoredBackground) {
        HWND parent = ::GetParent(m_hWnd);
        HBRUSH answer = parent ? reinterpret_cast<HBRUSH>(::SendMessageW(parent, WM_CTLCOLORDLG,
                                     reinterpret_cast<WPARAM>(memory.m_hDC), reinterpret_cast<LPARAM>(m_hWnd)))
                               : nullptr;
        brush = answer ? answer : ::GetSysColorBrush(COLOR_BTNFACE);
    }
    HGDIOBJ oldBrush = ::SelectObject(memory.m_hDC, brush);
    // With a null pen, Rectangle leaves out one more pixel at the right and bottom, hence the + 1.
    // For a client area of 200 by 100, passing 201 and 101 fills exactly 200 by 100.
    HGDIOBJ oldPen = ::SelectObject(memory.m_hDC, ::GetStockObject(NULL_PEN));
    ::Rectangle(memory.m_hDC, client.left, client.top, client.right + 1, client.bottom + 1);
    ::SelectObject(memory.m_hDC, oldPen);
    ::SelectObject(memory.m_hDC, oldBrush);
}

void PanelWnd::OnSize(UINT, int, int)
{
    Default();
    FitPages();
}

// ---------------------------------------------------------------- MektoTabCtrl

BEGIN_MESSAGE_MAP(MektoTabCtrl, CTabCtrl)
    ON_WM_SIZE()
    ON_WM_MOVE()
    ON_NOTIFY_REFLECT(TCN_SELCHANGE, &MektoTabCtrl::OnSelChange)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

MektoTabCtrl::MektoTabCtrl() : m_themeService(ThemeService::Acquire()) {}

MektoTabCtrl::~MektoTabCtrl()
{
    if (m_themeService)
        ThemeService::Release();
}

BOOL MektoTabCtrl::VisualStylesActive() const
{
    return ThemeService::CanDrawThemed();
}

BOOL MektoTabCtrl::PreCreateWindow(CREATESTRUCTW& create)
{
    create.style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    return CTabCtrl::PreCreateWindow(create);
}

void MektoTabCtrl::PreSubclassWindow()
{
    ModifyStyle(0, WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
    ModifyStyleEx(WS_EX_TRANSPARENT, 0);
    CTabCtrl::PreSubclassWindow();
    CWnd* parent = GetParent();
    if (!VisualStylesActive() || !parent)
        return;
    CRect window;
    GetWindowRect(&window);
    parent->ScreenToClient(&window);
    RECT content {};
    if (!TabPaneContent(m_hWnd, 0, window, &content))
        return;
    CRect parentClient;
    parent->GetClientRect(&parentClient);
    // Widens the control by the theme's right-hand margin less one pixel. With window.right 310
    // and content.right 306 the new right edge is 313, or 312 when the parent's client width is
    // odd.
    int right = window.right + (window.right - content.right) - 1;
    if (parentClient.Width() % 2)
        --right;
    const int bottom = content.bottom + ::GetSystemMetrics(SM_CYDLGFRAME);
    SetWindowPos(nullptr, 0, 0, right - window.left, bottom - window.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns screen coordinates in both branches. Unthemed, a 300 by 200 client area whose selected
// tab ends at 24 gives (2,26,298,198) relative to the client origin; without tabs the page area
// starts from the whole client area.
void MektoTabCtrl::GetPageRect(RECT* out)
{
    CRect client;
    GetClientRect(&client);
    CRect item;
    if (GetItemCount() > 0 && GetItemRect(GetCurSel() >= 0 ? GetCurSel() : 0, &item))
        client.top = item.bottom;
    ClientToScreen(&client);
    if (VisualStylesActive() && TabPaneContent(m_hWnd, 1, client, out))
        return;
    client.DeflateRect(2, 2);
    *out = client;
}

void MektoTabCtrl::FitPanel()
{
    if (!m_panel || !m_panel->m_hWnd)
        return;
    CRect page;
    GetPageRect(&page);
    if (CWnd* parent = m_panel->GetParent())
        parent->ScreenToClient(&page);
    // MoveWindow expects the parent's client coordinates, hence the conversion above. The region
    // is updated afterwards because it is computed from the panel's new position.
    m_panel->MoveWindow(&page, TRUE);
    UpdateWindowRegion();
}

// Limits the control to its own rectangle minus the panel and the windows in m_cutOutWindows, so
// it cannot paint over them.
void MektoTabCtrl::UpdateWindowRegion()
{
    if (!m_hWnd || !m_panel || !m_panel->m_hWnd)
        return;
    CRect window;
    GetWindowRect(&window);
    const auto toClientRegion = [this](HWND other) {
        CRect rect;
        ::GetWindowRect(other, &rect);
        ScreenToClient(&rect);
        return ::CreateRectRgnIndirect(&rect);
    };
    ScreenToClient(&window);
    HRGN region = ::CreateRectRgnIndirect(&window);
    HRGN panel = toClientRegion(m_panel->m_hWnd);
    ::CombineRgn(region, region, panel, RGN_DIFF);
    ::DeleteObject(panel);
    for (CWnd* other : m_cutOutWindows) {
        if (!other || !other->m_hWnd)
            continue;
        HRGN cut = toClientRegion(other->m_hWnd);
        ::CombineRgn(region, region, cut, RGN_DIFF);
        ::DeleteObject(cut);
    }
    // The window region is in window coordinates.
    CRect windowRect;
    GetWindowRect(&windowRect);
    // The distance from window corner to client origin is the shift needed. With a border of 2
    // pixels the region starts at (-2,-2) in client coordinates and moves to (0,0).
    CPoint origin(0, 0);
    ClientToScreen(&origin);
    ::OffsetRgn(region, origin.x - windowRect.left, origin.y - windowRect.top);
    // Once SetWindowRgn succeeds the system owns the region, so it must not be deleted here.
    m_region = region;
    ::SetWindowRgn(m_hWnd, region, TRUE);
}

void MektoTabCtrl::OnTabSelected(int) {}

void MektoTabCtrl::OnSize(UINT, int, int)
{
    // The control handles the new size first, so FitPanel reads tab rectangles that match it.
    Default();
    FitPanel();
}

void MektoTabCtrl::OnMove(int, int)
{
    Default();
    FitPanel();
}

void MektoTabCtrl::OnSelChange(NMHDR*, LRESULT* result)
{
    const int index = GetCurSel();
    // The tab index serves directly as the page index, so pages must be added in tab order.
    // Selecting a tab with TCM_SETCURSEL sends no TCN_SELCHANGE and does not get here.
    if (m_panel)
        m_panel->ShowPage(index);
    OnTabSelected(index);
    *result = 0;
}

BOOL MektoTabCtrl::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    CRect first;
    if (GetItemCount() > 0 && GetItemRect(0, &first)) {
        // Only the strip down to the first tab's bottom edge is filled, across the full width;
        // returning TRUE keeps the control's default erasing from running. The tabs lie in that
        // strip, so they are redrawn afterwards.
        CRect band(client.left, client.top, client.right, first.bottom);
        ::FillRect(dc->m_hDC, &band, ::GetSysColorBrush(COLOR_BTNFACE));
    }
    for (int index = 0; index < GetItemCount(); ++index) {
        CRect item;
        if (GetItemRect(index, &item))
            RedrawWindow(&item, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    return TRUE;
}
