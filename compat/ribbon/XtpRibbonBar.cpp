/*
 * Implements a ribbon: a row of tabs over the selected tab's groups, with a system button, an
 * optional quick access row and key tips. Changes only mark the layout dirty; Reposition later
 * computes each rectangle, and painting, hit testing, tool tips and key tips all read those
 * rectangles, so it has to run before them. A minimised ribbon shows the same groups in a popup
 * window, which paints through PaintGroups and sends its mouse input back in the bar's own
 * coordinates. Keys arrive through a per-thread message hook that turns them into a private
 * message to the bar. Commands run through the controls' OnExecute, after a press and release on
 * the same control or after a completed key tip.
 */
#include "compat/ribbon/XtpRibbonBar.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CXTPRibbonBar, CXTPCommandBar)
IMPLEMENT_DYNCREATE(CXTPRibbonControlSystemRecentFileList, CXTPControl)
IMPLEMENT_DYNCREATE(CXTPRibbonControlSystemPopupBarButton, CXTPControlButton)

namespace {

// The ribbon's child id: apart from the tool bar's, so the tool-bar command
// never hides the ribbon.
constexpr UINT kRibbonBarId = 0xE81A;

// Mixes two colours channel by channel: alpha 255 gives front, 0 gives back, and the division
// rounds down. Front 0 over back 255 at alpha 110 gives (0 * 110 + 255 * 145) / 255 = 145.
COLORREF Blend(COLORREF front, COLORREF back, int alpha)
{
    auto mix = [alpha](int a, int b) { return (a * alpha + b * (255 - alpha)) / 255; };
    return RGB(mix(GetRValue(front), GetRValue(back)), mix(GetGValue(front), GetGValue(back)),
        mix(GetBValue(front), GetBValue(back)));
}

// The colours are read from the system when an object is constructed. The painting methods build a
// fresh one on each call, so a changed colour scheme shows at the next repaint with nothing cached
// to refresh.
struct Palette {
    COLORREF background = ::GetSysColor(COLOR_WINDOW);
    COLORREF groups = Blend(::GetSysColor(COLOR_3DFACE), ::GetSysColor(COLOR_WINDOW), 110);
    COLORREF line = Blend(::GetSysColor(COLOR_3DSHADOW), ::GetSysColor(COLOR_WINDOW), 150);
    COLORREF text = ::GetSysColor(COLOR_BTNTEXT);
    COLORREF grayText = ::GetSysColor(COLOR_GRAYTEXT);
    COLORREF accent = ::GetSysColor(COLOR_HIGHLIGHT);
    COLORREF accentText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
};

// Fills by drawing an empty string with ETO_OPAQUE, which paints the rectangle in the background
// colour. No brush has to be created or deleted, and the DC's previous background colour is put
// back.
void FillRect(HDC dc, const RECT& rect, COLORREF color)
{
    const COLORREF old = ::SetBkColor(dc, color);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    ::SetBkColor(dc, old);
}

// Draws four one-pixel strips inside the rectangle. Right and bottom are exclusive in a RECT, so
// the last strips start at right - 1 and bottom - 1.
void FrameRect(HDC dc, const RECT& rect, COLORREF color)
{
    FillRect(dc, { rect.left, rect.top, rect.right, rect.top + 1 }, color);
    FillRect(dc, { rect.left, rect.bottom - 1, rect.right, rect.bottom }, color);
    FillRect(dc, { rect.left, rect.top, rect.left + 1, rect.bottom }, color);
    FillRect(dc, { rect.right - 1, rect.top, rect.right, rect.bottom }, color);
}

// A small triangle pointing down, centred on x.
void DrawArrow(HDC dc, int x, int y, int size, COLORREF color)
{
    // Each row is two pixels narrower than the one above. Size 3 at x = 10 covers columns 8 to 12,
    // then 9 to 11, then 10 alone.
    for (int row = 0; row < size; ++row)
        FillRect(dc, { x - size + row + 1, y + row, x + size - row, y + row + 1 }, color);
}

// Decides by control type whether an arrow is drawn and room is kept for it. Layout and painting
// both ask here, so the width reserved and the arrow drawn go together.
bool IsPopupKind(const CXTPControl* control)
{
    return control->GetType() == xtpControlPopup || control->GetType() == xtpControlButtonPopup
        || control->GetType() == xtpControlSplitButtonPopup;
}

// What the message hook hands the bar: a key (its virtual-key code) or the
// release of Alt pressed alone.
constexpr UINT kKeyTipMessage = WM_USER + 0x5E1;
// Virtual-key codes fit in one byte, so this value can share the message's wParam with them
// without being mistaken for a key.
constexpr WPARAM kKeyTipAltAlone = 0x10000;
// While key tips show, the bar looks now and then whether its frame still
// has the activation.
constexpr UINT_PTR kKeyTipTimer = 0x4B54;

// The ribbons of a thread, whose key tips its message hook serves.
struct KeyTipHook {
    HHOOK hook = nullptr;
    // The pointers are not owned. A bar takes itself out in OnDestroy and again in its destructor,
    // so the hook doesn't call a bar that is gone.
    std::vector<CXTPRibbonBar*> ribbons;
};
// One per thread because the hook is installed for a single thread and sees that thread's messages
// alone; bars on different threads share neither hook nor list.
thread_local KeyTipHook t_keyTipHook;

// Runs for each message the thread takes from its queue, before it is dispatched, and may let a
// bar rewrite it in place.
LRESULT CALLBACK KeyTipMessageHook(int code, WPARAM removal, LPARAM data)
{
    // Peeking with PM_NOREMOVE shows the hook a message that will be seen again when it is
    // removed. Acting on removal alone keeps one key press from being handled twice.
    if (code == HC_ACTION && removal == PM_REMOVE) {
        auto* msg = reinterpret_cast<MSG*>(data);
        // The loop walks a copy, so a bar joining or leaving the list during the calls cannot
        // invalidate the iteration.
        const std::vector<CXTPRibbonBar*> ribbons = t_keyTipHook.ribbons;
        for (CXTPRibbonBar* ribbon : ribbons) {
            // TRUE means this bar has redirected the message to its own window, so the remaining
            // bars must not look at it.
            if (ribbon->FilterKeyTipInput(msg))
                break;
        }
    }
    return ::CallNextHookEx(t_keyTipHook.hook, code, removal, data);
}

// Adding the same bar twice has no effect. The first bar of a thread installs the hook and later
// ones share it.
void WatchKeyTips(CXTPRibbonBar* ribbon)
{
    KeyTipHook& hooked = t_keyTipHook;
    if (std::find(hooked.ribbons.begin(), hooked.ribbons.end(), ribbon) == hooked.ribbons.end())
        hooked.ribbons.push_back(ribbon);
    // If installing failed earlier the handle is still null, so the next bar tries again.
    if (!hooked.hook)
        hooked.hook = ::SetWindowsHookExW(WH_GETMESSAGE, KeyTipMessageHook, nullptr, ::GetCurrentThreadId());
}

// May be called more than once for a bar: a pointer that is not in the list removes nothing.
void StopWatchingKeyTips(CXTPRibbonBar* ribbon)
{
    KeyTipHook& hooked = t_keyTipHook;
    hooked.ribbons.erase(std::remove(hooked.ribbons.begin(), hooked.ribbons.end(), ribbon), hooked.ribbons.end());
    // The last bar to go takes the hook with it. Clearing the handle lets WatchKeyTips install a
    // new one later on the same thread.
    if (hooked.ribbons.empty() && hooked.hook) {
        ::UnhookWindowsHookEx(hooked.hook);
        hooked.hook = nullptr;
    }
}

} // namespace

// The groups of a minimised ribbon's tab, opened under the tab row.
class CGroupsPopup : public CWnd {
public:
    // The pointer back to the ribbon is not owned. The ribbon creates this window object and
    // deletes it in its destructor, so the ribbon outlives it.
    explicit CGroupsPopup(CXTPRibbonBar* ribbon) : m_pRibbon(ribbon) {}

protected:
    afx_msg void OnPaint()
    {
        PAINTSTRUCT paint {};
        HDC dc = ::BeginPaint(m_hWnd, &paint);
        CRect client;
        GetClientRect(&client);
        HDC memory = ::CreateCompatibleDC(dc);
        // Made compatible with the window's DC, because a new memory DC holds a monochrome bitmap
        // and would yield another one. The size is kept at one pixel or more so that an empty
        // client area still gives a colour bitmap.
        HBITMAP bitmap = ::CreateCompatibleBitmap(dc, std::max(client.Width(), 1), std::max(client.Height(), 1));
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        // Groups are laid out in the bar's coordinates. Moving the origin up by the groups' top
        // brings them to this window's top: with a top of 30, a control at y = 40 is drawn at y =
        // 10.
        const int top = m_pRibbon->GetGroupsTop();
        ::SetViewportOrgEx(memory, 0, -top, nullptr);
        m_pRibbon->PaintGroups(memory, CRect(0, top, client.Width(), top + client.Height()));
        ::SetViewportOrgEx(memory, 0, 0, nullptr);
        ::BitBlt(dc, 0, 0, client.Width(), client.Height(), memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(memory);
        ::EndPaint(m_hWnd, &paint);
    }
    // OnPaint covers the whole client area, so erasing first would only add flicker.
    afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    // The reverse of the shift used in painting: a click at y = 10 here becomes y = 40 for the
    // ribbon when its groups start at 30. The ribbon's hit testing then works unchanged for both
    // windows.
    void Forward(UINT message, CPoint point)
    {
        m_pRibbon->OnMouseInput(message, CPoint(point.x, point.y + m_pRibbon->GetGroupsTop()));
    }
    afx_msg void OnMouseMove(UINT, CPoint point)
    {
        // Windows sends WM_MOUSELEAVE once per request, so tracking is asked for on the first move
        // and again on the first move after each leave. A failed request leaves the flag false and
        // is retried on the next move.
        if (!m_bTracking) {
            TRACKMOUSEEVENT track { sizeof(track), TME_LEAVE, m_hWnd, 0 };
            m_bTracking = ::TrackMouseEvent(&track) != FALSE;
        }
        Forward(WM_MOUSEMOVE, point);
    }
    afx_msg void OnMouseLeave()
    {
        // Without this reset the next entry would not ask for tracking again, and the highlight
        // would stay after the pointer had left.
        m_bTracking = false;
        m_pRibbon->SetHot(nullptr, nullptr);
    }
    afx_msg void OnLButtonDown(UINT, CPoint point) { Forward(WM_LBUTTONDOWN, point); }
    afx_msg void OnLButtonUp(UINT, CPoint point) { Forward(WM_LBUTTONUP, point); }
    // The window is hidden and not destroyed, so ShowGroupsPopup can show the same one again.
    afx_msg void OnActivate(UINT state, CWnd*, BOOL)
    {
        // A click anywhere else closes the drop-down.
        if (state == WA_INACTIVE)
            ShowWindow(SW_HIDE);
    }

    CXTPRibbonBar* m_pRibbon;
    bool m_bTracking = false;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CGroupsPopup, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_ACTIVATE()
END_MESSAGE_MAP()

// ---------------------------------------------------------------- groups and tabs

CXTPRibbonGroup::CXTPRibbonGroup(CXTPRibbonTab* tab, int id)
    : m_pTab(tab), m_nID(id), m_controls(tab ? tab->GetRibbonBar() : nullptr, this)
{
}

CXTPRibbonGroup::~CXTPRibbonGroup() = default;

CXTPControl* CXTPRibbonGroup::Add(XTPControlType type, int id, const wchar_t* parameter, int before, BOOL temporary)
{
    return m_controls.Add(type, id, parameter, before, temporary);
}

CXTPControl* CXTPRibbonGroup::Add(CXTPControl* control, int id, const wchar_t* parameter, int before, BOOL temporary)
{
    return m_controls.Add(control, id, parameter, before, temporary);
}

CXTPRibbonBar* CXTPRibbonGroup::GetRibbonBar() const
{
    return m_pTab ? m_pTab->GetRibbonBar() : nullptr;
}

// A null caption counts as empty. The change asks for a new layout because one captioned group
// anywhere in the ribbon is enough to add the caption strip to the groups area of all tabs.
void CXTPRibbonGroup::SetCaption(const wchar_t* caption)
{
    m_strCaption = caption ? caption : L"";
    if (CXTPRibbonBar* ribbon = GetRibbonBar())
        ribbon->OnControlChanged(nullptr, TRUE);
}

// Centring moves columns of small controls within the content height. Large controls fill that
// height and are not affected.
void CXTPRibbonGroup::SetControlsCentering(BOOL centering)
{
    m_bCentering = centering;
    if (CXTPRibbonBar* ribbon = GetRibbonBar())
        ribbon->OnControlChanged(nullptr, TRUE);
}

// A hidden group gets an empty rectangle at the next layout, and that empty rectangle is what
// painting, hit testing and key tips check to skip it.
void CXTPRibbonGroup::SetVisible(BOOL visible)
{
    m_bVisible = visible;
    if (CXTPRibbonBar* ribbon = GetRibbonBar())
        ribbon->OnControlChanged(nullptr, TRUE);
}

CXTPRibbonTab::CXTPRibbonTab(CXTPRibbonBar* ribbon, int id) : m_pRibbon(ribbon), m_nID(id) {}

CXTPRibbonTab::~CXTPRibbonTab() = default;

// The string's resource id also becomes the group's id, so FindGroup finds the group by the number
// it was created with.
CXTPRibbonGroup* CXTPRibbonTab::AddGroup(UINT captionId)
{
    CString caption;
    caption.LoadString(captionId);
    // A group string is its caption; a longer entry keeps its first field.
    if (const int end = caption.Find(L'\n'); end >= 0)
        caption = caption.Left(end);
    return AddGroup(caption, static_cast<int>(captionId));
}

// The tab owns the group. The returned pointer stays valid while more groups are added, because
// the vector moves the owning pointers and not the groups themselves.
CXTPRibbonGroup* CXTPRibbonTab::AddGroup(const wchar_t* caption, int id)
{
    m_groups.push_back(std::make_unique<CXTPRibbonGroup>(this, id));
    CXTPRibbonGroup* group = m_groups.back().get();
    // The caption is set after the group is in the list: SetCaption makes the ribbon recompute its
    // height, and that computation has to see this group's caption.
    group->SetCaption(caption);
    return group;
}

// An index out of range gives null, not an error.
CXTPRibbonGroup* CXTPRibbonTab::GetGroup(int index) const
{
    return index >= 0 && index < GetGroupCount() ? m_groups[static_cast<size_t>(index)].get() : nullptr;
}

// With duplicate ids the group added first wins. Hidden groups are found too.
CXTPRibbonGroup* CXTPRibbonTab::FindGroup(int id) const
{
    for (const auto& group : m_groups) {
        if (group->GetID() == id)
            return group.get();
    }
    return nullptr;
}

// The caption decides the tab's width and with it the place of everything after it in the tab row,
// so a full layout is asked for.
void CXTPRibbonTab::SetCaption(const wchar_t* caption)
{
    m_strCaption = caption ? caption : L"";
    if (m_pRibbon)
        m_pRibbon->OnControlChanged(nullptr, TRUE);
}

// Hiding a tab leaves the indices alone: GetTab, SetCurSel and GetIndex count hidden tabs as well.
void CXTPRibbonTab::SetVisible(BOOL visible)
{
    m_bVisible = visible;
    if (m_pRibbon)
        m_pRibbon->OnControlChanged(nullptr, TRUE);
}

BOOL CXTPRibbonTab::IsSelected() const
{
    return m_pRibbon && m_pRibbon->GetSelectedTab() == this;
}

// If the tab is not in the ribbon, GetIndex gives -1, which SetCurSel ignores.
void CXTPRibbonTab::Select()
{
    if (m_pRibbon)
        m_pRibbon->SetCurSel(GetIndex());
}

// The index is searched for on each call and not stored in the tab, so the ribbon's list is the
// one place that holds the order. Gives -1 without a ribbon or when the tab is not listed.
int CXTPRibbonTab::GetIndex() const
{
    if (!m_pRibbon)
        return -1;
    for (int index = 0; index < m_pRibbon->GetTabCount(); ++index) {
        if (m_pRibbon->GetTab(index) == this)
            return index;
    }
    return -1;
}

// ---------------------------------------------------------------- ribbon bar

BEGIN_MESSAGE_MAP(CXTPRibbonBar, CXTPCommandBar)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_CAPTURECHANGED()
    ON_WM_SETTINGCHANGE()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_MESSAGE(kKeyTipMessage, &CXTPRibbonBar::OnKeyTipInput)
    ON_NOTIFY_EX_RANGE(TTN_GETDISPINFOW, 0, 0xFFFF, &CXTPRibbonBar::OnToolTipNeedText)
END_MESSAGE_MAP()

CXTPRibbonBar::CXTPRibbonBar()
    : m_pSystemControls(std::make_unique<CXTPControls>(this)),
      m_pQuickAccessControls(std::make_unique<CXTPControls>(this))
{
    m_barPosition = xtpBarTop;
}

// The order matters. The hook is left first, so no message reaches a bar half taken down; then the
// popup goes, which points back here; then the control lists lose their parent, and the tabs are
// deleted last.
CXTPRibbonBar::~CXTPRibbonBar()
{
    StopWatchingKeyTips(this);
    if (m_pGroupsPopup) {
        // The window is destroyed while its C++ object still exists, so its closing messages find
        // a live handler.
        if (m_pGroupsPopup->m_hWnd)
            m_pGroupsPopup->DestroyWindow();
        delete m_pGroupsPopup;
    }
    // Controls may call back into the bar while they go.
    m_pSystemControls->SetParent(nullptr);
    m_pQuickAccessControls->SetParent(nullptr);
    for (auto& tab : m_tabs) {
        for (int index = 0; index < tab->GetGroupCount(); ++index)
            tab->GetGroup(index)->GetControls()->SetParent(nullptr);
    }
    // Cleared by hand while the bar's other members still exist. By now the groups' controls have
    // no parent to call back into.
    m_tabs.clear();
}

// Creates the window and joins it to the frame. FALSE when there is no command bars object, no
// frame window yet, or a position other than the top.
BOOL CXTPRibbonBar::CreateBar(CXTPCommandBars* commandBars, XTPBarPosition position)
{
    CFrameWnd* frame = commandBars ? commandBars->GetSite() : nullptr;
    if (!frame || !frame->m_hWnd || position != xtpBarTop)
        return FALSE;
    const wchar_t* className = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW));
    // The window starts with no size. CalcHeight is what tells the wanted height once the bar
    // takes part in the frame's layout.
    if (!CWnd::CreateEx(0, className, m_strTitle, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
            0, 0, frame->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kRibbonBarId))))
        return FALSE;
    // Style, position and dock site are filled in before AddControlBar, so the frame meets a bar
    // whose alignment is already known.
    m_dwStyle = CBRS_ALIGN_TOP;
    m_barPosition = position;
    m_pDockSite = frame;
    frame->AddControlBar(this);

    // The result is not required for the bar to work: with a null handle UpdateToolTips returns at
    // once and the bar has no tips. TTS_NOPREFIX keeps ampersands in the tip text as they are.
    m_hWndToolTip = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr, nullptr, nullptr);
    m_bLayoutDirty = true;
    // Joins the hook last, when the window that the redirected keys are sent to exists.
    WatchKeyTips(this);
    return TRUE;
}

// A temporary control splits the string resource into its fields, so a tab's caption and keyboard
// tip follow the same format as a control's. The resource id becomes the tab's id.
CXTPRibbonTab* CXTPRibbonBar::AddTab(UINT captionId)
{
    CXTPControl strings;  // reads the fields the way controls do
    strings.SetID(static_cast<int>(captionId));
    CXTPRibbonTab* tab = AddTab(strings.GetCaption(), static_cast<int>(captionId));
    if (tab)
        tab->SetKeyboardTip(strings.GetKeyboardTip());
    return tab;
}

// The caption is written straight to the field. Calling SetCaption would trigger a layout check
// before the selection below is settled; here one OnControlChanged covers both.
CXTPRibbonTab* CXTPRibbonBar::AddTab(const wchar_t* caption, int id)
{
    m_tabs.push_back(std::make_unique<CXTPRibbonTab>(this, id));
    CXTPRibbonTab* tab = m_tabs.back().get();
    tab->m_strCaption = caption ? caption : L"";
    // The first tab added becomes the selected one; later tabs leave the selection alone.
    if (m_nSelectedTab < 0)
        m_nSelectedTab = 0;
    OnControlChanged(nullptr, TRUE);
    return tab;
}

CXTPRibbonTab* CXTPRibbonBar::GetTab(int index) const
{
    return index >= 0 && index < GetTabCount() ? m_tabs[static_cast<size_t>(index)].get() : nullptr;
}

CXTPRibbonTab* CXTPRibbonBar::FindTab(int id) const
{
    for (const auto& tab : m_tabs) {
        if (tab->GetID() == id)
            return tab.get();
    }
    return nullptr;
}

// An index out of range or the tab already selected changes nothing. The bar's height is not
// checked here, since the groups area has the same height for all tabs.
void CXTPRibbonBar::SetCurSel(int index)
{
    if (index < 0 || index >= GetTabCount() || index == m_nSelectedTab)
        return;
    m_nSelectedTab = index;
    // Both may point at controls of the tab being left, which are no longer drawn or hit.
    m_pHot = m_pPressed = nullptr;
    // Only the selected tab's groups have rectangles, so the new tab has none until the next
    // Reposition.
    m_bLayoutDirty = true;
    // The new tab's controls show their states at once.
    if (CFrameWnd* site = GetSite())
        OnUpdateCmdUI(site, TRUE);
    Invalidate(FALSE);
    // The popup paints the selected tab as well but is a separate window, so invalidating the bar
    // does not repaint it.
    if (IsGroupsPopupVisible())
        m_pGroupsPopup->Invalidate(FALSE);
}

// The ribbon has at most one system button. A second call returns the existing one and ignores the
// id passed.
CXTPControlPopup* CXTPRibbonBar::AddSystemButton(int id)
{
    if (m_pSystemButton)
        return m_pSystemButton;
    auto* button = CXTPControlPopup::CreateControlPopup(xtpControlPopup);
    // The caption is tested after this, because the id given here is what a caption from the
    // string resources depends on. If none results, a fixed text is used.
    m_pSystemControls->Add(button, id);
    if (button->GetCaption().IsEmpty())
        button->SetCaption(L"File");
    m_pSystemButton = button;
    OnControlChanged(nullptr, TRUE);
    return button;
}

// Any nonzero value is folded to TRUE before the comparison, so passing 2 while the row is already
// shown is seen as no change and the frame is not laid out again.
void CXTPRibbonBar::ShowQuickAccess(BOOL show)
{
    show = show ? TRUE : FALSE;
    if (m_bShowQuickAccess == show)
        return;
    m_bShowQuickAccess = show;
    m_bLayoutDirty = true;
    OnBarChanged(TRUE);
}

// Moves the row under the groups or back above the tabs. CalcHeight gives the same height either
// way, but the vertical position of the tabs and groups changes.
void CXTPRibbonBar::ShowQuickAccessBelowRibbon(BOOL below)
{
    below = below ? TRUE : FALSE;
    if (m_bQuickAccessBelow == below)
        return;
    m_bQuickAccessBelow = below;
    m_bLayoutDirty = true;
    OnBarChanged(TRUE);
}

// Folds the groups area away or brings it back. Setting the current state again does nothing, so
// LoadState can call it freely.
void CXTPRibbonBar::SetRibbonMinimized(BOOL minimized)
{
    minimized = minimized ? TRUE : FALSE;
    if (m_bMinimized == minimized)
        return;
    // Closed before the flag changes: an expanded ribbon draws its groups in the bar itself and
    // must not show them in the popup too.
    CloseGroupsPopup();
    m_bMinimized = minimized;
    m_bLayoutDirty = true;
    // The hot or pressed control may lie in a group that has just been folded away.
    m_pHot = m_pPressed = nullptr;
    // The bar's own controls (the fold buttons among them) may depend on the
    // fold: they show their states at once, not at the next idle pass.
    if (CFrameWnd* site = GetSite(); site && site->m_hWnd)
        UpdateControls(m_pControls.get(), site, TRUE, FALSE);
    // Comes after the flag is set, so that a height asked for during the frame's layout is already
    // the new one.
    OnBarChanged(TRUE);
    Invalidate(FALSE);
}

// The popup has three states: not created, created but hidden, and shown. The tests run in that
// order, so the window is not asked before it exists.
BOOL CXTPRibbonBar::IsGroupsPopupVisible() const
{
    return m_pGroupsPopup && m_pGroupsPopup->m_hWnd && m_pGroupsPopup->IsWindowVisible();
}

// Zero or a negative height returns to the computed height, which RefreshMetrics derives from the
// icon, text and row sizes.
void CXTPRibbonBar::SetGroupsHeight(int height)
{
    m_nGroupsHeight = std::max(height, 0);
    OnControlChanged(nullptr, TRUE);
}

// Zero or a negative value returns to the paint manager's font size; a positive one replaces it in
// RefreshMetrics.
void CXTPRibbonBar::SetFontHeight(int height)
{
    m_nFontHeight = std::max(height, 0);
    OnControlChanged(nullptr, TRUE);
}

// Searches the bar's own controls, the system controls, the tabs in order and the quick access row
// last. A command present in both a group and the quick access row is therefore found as the
// group's control, which LoadState relies on. With visible set, hidden tabs and groups are
// skipped, but tabs that are merely not selected are searched.
CXTPControl* CXTPRibbonBar::FindControl(XTPControlType type, int id, BOOL visible, BOOL recursive)
{
    if (CXTPControl* control = m_pControls->FindControl(type, id, visible, recursive))
        return control;
    if (CXTPControl* control = m_pSystemControls->FindControl(type, id, visible, recursive))
        return control;
    for (const auto& tab : m_tabs) {
        if (visible && !tab->IsVisible())
            continue;
        for (const auto& group : tab->m_groups) {
            if (visible && !group->IsVisible())
                continue;
            if (CXTPControl* control = group->GetControls()->FindControl(type, id, visible, recursive))
                return control;
        }
    }
    return m_pQuickAccessControls->FindControl(type, id, visible, recursive);
}

// ---------------------------------------------------------------- layout

void CXTPRibbonBar::RefreshMetrics()
{
    // Recomputes fonts and sizes but leaves the dirty flag set, because no rectangle has been
    // placed yet. CalcHeight uses it that way, and Reposition runs it again before clearing the
    // flag.
    Metrics& m = m_metrics;
    m.dpi = CXTPCommandBars::GetScreenDpi();
    LOGFONTW font {};
    // If the paint manager's font cannot be described, the system's default GUI font is used.
    if (CFont* regular = XTPPaintManager()->GetRegularFont(); !regular->GetLogFont(&font))
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
    // A negative lfHeight asks for a character height, without the internal leading that a
    // positive cell height would include.
    if (m_nFontHeight > 0)
        font.lfHeight = -m_nFontHeight;
    m_font.CreateFontIndirect(&font);
    font.lfWeight = FW_BOLD;
    m_fontBold.CreateFontIndirect(&font);

    // Text height is measured on a screen DC, so the measurement does not depend on the bar having
    // a window.
    HDC screen = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(screen, m_font.GetSafeHandle());
    TEXTMETRICW text {};
    ::GetTextMetricsW(screen, &text);
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    m.textHeight = text.tmHeight;

    CXTPCommandBars* bars = GetCommandBars();
    m.largeIcon = bars ? bars->GetIconSize(TRUE).cx : Scale(32);
    m.smallIcon = bars ? bars->GetIconSize(FALSE).cx : Scale(16);
    // An icon size set on the bar itself wins over the small icon size for the controls in the tab
    // row.
    m.barIcon = m_szIcons.cx > 0 ? m_szIcons.cx : m.smallIcon;
    // With text and icons both 16 high and Scale leaving values as they are, a row is 16 + 6 = 22.
    m.smallRow = std::max(m.textHeight, m.smallIcon) + Scale(6);
    m.quickAccessHeight = m.smallRow + Scale(2);
    m.tabHeight = m_ribbonPaintManager.m_nTabsHeight > 0 ? m_ribbonPaintManager.m_nTabsHeight
        : std::max(m.textHeight, m.barIcon) + Scale(10);
    // Room for a large icon with two lines of caption, or for three rows of small controls,
    // whichever is more. With 32 and 16 pixel icons and 16 pixel text that is max(32 + 14 + 32, 3
    // * 22) = 78.
    m.groupContent = m_nGroupsHeight > 0 ? m_nGroupsHeight
        : std::max(m.largeIcon + Scale(14) + 2 * m.textHeight, 3 * m.smallRow);
    // Captions are looked for in all tabs, selected or not, so the height stays the same when the
    // user switches tabs.
    bool anyCaption = false;
    for (const auto& tab : m_tabs) {
        for (const auto& group : tab->m_groups)
            anyCaption = anyCaption || !group->GetCaption().IsEmpty();
    }
    m.groupCaption = !anyCaption ? 0
        : m_ribbonPaintManager.m_nGroupCaptionHeight > 0 ? m_ribbonPaintManager.m_nGroupCaptionHeight
        : m.textHeight + Scale(6);
    // Top margin, content, caption strip, bottom margin and one pixel for the closing line: 3 + 78
    // + 22 + 3 + 1 = 107 in the same example. The first margin is the offset Reposition gives the
    // groups.
    m_nGroupsAreaHeight = Scale(3) + m.groupContent + m.groupCaption + Scale(3) + 1;
}

// Measures with the font currently selected in the DC, so the caller has to select the right one
// first. DT_CALCRECT computes the rectangle without drawing.
int CXTPRibbonBar::TextWidth(HDC dc, const CString& text) const
{
    if (text.IsEmpty())
        return 0;
    RECT rect { 0, 0, 0, 0 };
    ::DrawTextW(dc, text, text.GetLength(), &rect, DT_CALCRECT | DT_SINGLELINE);
    return rect.right - rect.left;
}

// Large means a button or popup type whose style is neither caption-only nor icon-only. Layout,
// painting, the split button's click zones and key tip placement all ask here and have to get the
// same answer.
bool CXTPRibbonBar::IsLargeControl(const CXTPControl* control) const
{
    switch (control->GetType()) {
    case xtpControlButton:
    case xtpControlPopup:
    case xtpControlButtonPopup:
    case xtpControlSplitButtonPopup:
        return control->GetStyle() != xtpButtonCaption && control->GetStyle() != xtpButtonIcon;
    default:
        return false;
    }
}

// The row needs both the setting and at least one visible control; otherwise it takes no height.
// Height, layout, painting, hit testing and tool tips all use this test, so they agree on whether
// the row exists.
bool QuickAccessShown(const CXTPControls* controls, BOOL visible)
{
    if (!visible)
        return false;
    for (int index = 0; index < controls->GetCount(); ++index) {
        if (controls->GetAt(index)->IsVisible())
            return true;
    }
    return false;
}

// Works before any layout has run, refreshing the metrics when they are stale. With a tab row of
// 26, a quick access row of 24 and a groups area of 107 the bar is 26 + 1 + 24 + 107 = 158 high,
// or 51 when minimised.
int CXTPRibbonBar::CalcHeight(int)
{
    if (m_bLayoutDirty)
        RefreshMetrics();
    int height = m_metrics.tabHeight + 1;
    if (QuickAccessShown(m_pQuickAccessControls.get(), m_bShowQuickAccess))
        height += m_metrics.quickAccessHeight;
    if (!m_bMinimized)
        height += m_nGroupsAreaHeight;
    return height;
}

// Places the controls left to right without wrapping. A hidden control gets an empty rectangle, so
// an old position is not painted or given a tip.
void CXTPRibbonBar::LayoutQuickAccess(HDC dc, int top, int)
{
    int x = Scale(4);
    for (int index = 0; index < m_pQuickAccessControls->GetCount(); ++index) {
        CXTPControl* control = m_pQuickAccessControls->GetAt(index);
        if (!control->IsVisible()) {
            control->m_rcControl.SetRectEmpty();
            continue;
        }
        CXTPImageManager* images = GetImageManager();
        // The icon is used if one is registered under the control's icon id and the style allows
        // it; otherwise the caption sets the width.
        const bool icon = images && images->IsIconPresent(static_cast<UINT>(control->GetIconId()))
            && control->GetStyle() != xtpButtonCaption;
        const int width = icon ? m_metrics.smallIcon + Scale(8) : TextWidth(dc, control->GetCaption()) + Scale(12);
        control->m_rcControl.SetRect(x, top + Scale(1), x + width, top + m_metrics.quickAccessHeight - Scale(1));
        x += width + Scale(1);
    }
}

// Fills the row from the left with the system button, the tabs and the bar's own controls, and
// from the right edge with the right-aligned ones. The DC must arrive with the regular font
// selected, which measures the captions outside the tabs.
void CXTPRibbonBar::LayoutTabRow(HDC dc, int top, int width)
{
    int x = 0;
    if (m_pSystemButton && m_pSystemButton->IsVisible()) {
        const int buttonWidth = TextWidth(dc, m_pSystemButton->GetCaption()) + Scale(28);
        m_pSystemButton->m_rcControl.SetRect(0, top, buttonWidth, top + m_metrics.tabHeight);
        x = buttonWidth + Scale(4);
    }
    HGDIOBJ old = ::SelectObject(dc, m_fontBold.GetSafeHandle());
    for (auto& tab : m_tabs) {
        if (!tab->IsVisible()) {
            tab->m_rcTab.SetRectEmpty();
            continue;
        }
        // Measured bold so a bold selected tab keeps its width.
        const int tabWidth = TextWidth(dc, tab->GetCaption()) + Scale(20);
        // The rectangle reaches one pixel below the tab row, over the line drawn at the top of the
        // groups. That overlap is how the selected tab appears open towards its groups.
        tab->m_rcTab.SetRect(x, top + Scale(2), x + tabWidth, top + m_metrics.tabHeight + 1);
        x += tabWidth + Scale(2);
    }
    ::SelectObject(dc, old);

    // The bar's own controls: right-aligned ones from the right edge, the
    // others after the tabs.
    int right = width - Scale(4);
    const int height = m_metrics.barIcon + Scale(8);
    // Centres the controls vertically in the tab row.
    const int y = top + (m_metrics.tabHeight - height) / 2;
    CXTPImageManager* images = GetImageManager();
    for (int index = 0; index < m_pControls->GetCount(); ++index) {
        CXTPControl* control = m_pControls->GetAt(index);
        if (!control->IsVisible()) {
            control->m_rcControl.SetRectEmpty();
            continue;
        }
        const bool icon = images && images->IsIconPresent(static_cast<UINT>(control->GetIconId()))
            && control->GetStyle() != xtpButtonCaption;
        const int controlWidth = icon ? m_metrics.barIcon + Scale(10) : TextWidth(dc, control->GetCaption()) + Scale(14);
        // Right-aligned controls are placed inwards, so the first in the list ends up rightmost.
        // In a bar 800 wide with controls of 26, the first spans 770 to 796 and the second ends at
        // 768.
        if (control->GetFlags() & xtpFlagRightAlign) {
            control->m_rcControl.SetRect(right - controlWidth, y, right, y + height);
            right -= controlWidth + Scale(2);
        } else {
            control->m_rcControl.SetRect(x, y, x + controlWidth, y + height);
            x += controlWidth + Scale(2);
        }
    }
}

// Places one group's controls and returns the group's width. Large controls take the full content
// height; small ones are stacked in columns, whose width is known only once the column ends.
int CXTPRibbonBar::LayoutGroup(HDC dc, CXTPRibbonGroup* group, int left, int top)
{
    const Metrics& m = m_metrics;
    const int contentHeight = m.groupContent;
    int x = left + Scale(4);
    std::vector<CXTPControl*> column;
    int columnWidth = 0;
    // Ends the current column: its controls all get the width of the widest, are shifted down when
    // the group is centred, and x moves past them. On an empty column it does nothing, so it can
    // be called before any break.
    auto closeColumn = [&]() {
        if (column.empty())
            return;
        const int rows = static_cast<int>(column.size());
        // Two rows of 22 in a content height of 78 start (78 - 44) / 2 = 17 lower. A column taller
        // than the content would give a negative offset, which is cut to zero below.
        const int offset = group->IsControlsCentering() ? (contentHeight - rows * m.smallRow) / 2 : 0;
        for (CXTPControl* control : column) {
            control->m_rcControl.left = x;
            control->m_rcControl.right = x + columnWidth;
            control->m_rcControl.OffsetRect(0, std::max(offset, 0));
        }
        x += columnWidth + Scale(2);
        column.clear();
        columnWidth = 0;
    };
    CXTPImageManager* images = GetImageManager();
    bool first = true;
    for (int index = 0; index < group->GetCount(); ++index) {
        CXTPControl* control = group->GetAt(index);
        if (!control->IsVisible()) {
            control->m_rcControl.SetRectEmpty();
            continue;
        }
        // A separator ends the column and adds a gap. PaintGroups draws its line Scale(3) left of
        // this control, so the two distances have to stay equal.
        if (control->GetBeginGroup() && !first) {
            closeColumn();
            x += Scale(3);  // the separator line sits here
        }
        // Set at the first visible control, so hidden controls in front do not cause a separator
        // at the group's left edge.
        first = false;
        if (IsLargeControl(control)) {
            // A large control cannot share a column, so the small ones before it are finished
            // first.
            closeColumn();
            // The caption may wrap once at a space; a width the caller set
            // grows to the caption's, so no caption is cut.
            const CString& caption = control->GetCaption();
            int textWidth = TextWidth(dc, caption);
            // Tries a break at each space and keeps the narrowest result, where a break counts as
            // wide as its wider half. If one break gives halves of 36 and 48 and another 60 and
            // 20, the text width becomes 48.
            for (int at = caption.Find(L' '); at >= 0; at = caption.Find(L' ', at + 1)) {
                textWidth = std::min(textWidth, std::max(TextWidth(dc, caption.Left(at)),
                    TextWidth(dc, caption.Mid(at + 1))));
            }
            int width = control->GetWidth();
            width = width > 0 ? std::max(width, textWidth + Scale(6))
                              : std::max(m.largeIcon + Scale(16), textWidth + Scale(12));
            control->m_rcControl.SetRect(x, top, x + width, top + contentHeight);
            x += width + Scale(2);
            continue;
        }
        const bool glyph = control->GetType() == xtpControlCheckBox || control->GetType() == xtpControlRadioButton;
        const bool icon = !glyph && control->GetStyle() != xtpButtonCaption && images
            && images->IsIconPresent(static_cast<UINT>(control->GetIconId()));
        int width = control->GetWidth();
        // Without a set width the parts are added up: a 40 pixel caption with a 16 pixel icon
        // gives 6 + (16 + 4) + (40 + 6) = 72, and a popup adds 12 for its arrow.
        if (width <= 0) {
            width = Scale(6) + (glyph ? Scale(13) + Scale(5) : 0) + (icon ? m.smallIcon + Scale(4) : 0)
                + (control->GetStyle() == xtpButtonIcon ? 0 : TextWidth(dc, control->GetCaption()) + Scale(6))
                + (IsPopupKind(control) ? Scale(12) : 0);
        }
        // Starts a new column when one more row would not fit. With rows of 22 and a height of 78
        // three fit, as a fourth would need 88.
        if (static_cast<int>(column.size() + 1) * m.smallRow > contentHeight)
            closeColumn();
        const int rowTop = top + static_cast<int>(column.size()) * m.smallRow;
        control->m_rcControl.SetRect(x, rowTop, x + width, rowTop + m.smallRow);
        column.push_back(control);
        // The rectangle set above is provisional: its right edge is replaced with the column's
        // when the column closes.
        columnWidth = std::max(columnWidth, width);
    }
    // Finishes the last column. Without this call its controls would keep their separate widths
    // and miss the centring, and the group would end too early.
    closeColumn();
    const int captionWidth = group->GetCaption().IsEmpty() ? 0 : TextWidth(dc, group->GetCaption()) + Scale(16);
    // The group is as wide as its controls, its caption or a fixed minimum, whichever is largest,
    // so even an empty group keeps some width.
    const int right = std::max({ x + Scale(2), left + captionWidth, left + Scale(24) });
    group->m_rcGroup.SetRect(left, top, right, top + contentHeight + m.groupCaption);
    return right - left;
}

// The one place that computes all rectangles and clears the dirty flag. It needs the window for
// its width; without one it returns and the layout stays dirty.
void CXTPRibbonBar::Reposition()
{
    if (!m_hWnd)
        return;
    // Has to come before the font is selected and anything is measured, since it rebuilds both the
    // fonts and the sizes.
    RefreshMetrics();
    CRect client;
    GetClientRect(&client);
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, m_font.GetSafeHandle());
    int y = 0;
    const bool quickAccess = QuickAccessShown(m_pQuickAccessControls.get(), m_bShowQuickAccess);
    if (quickAccess && !m_bQuickAccessBelow) {
        m_nQuickAccessTop = y;
        LayoutQuickAccess(dc, y, client.Width());
        y += m_metrics.quickAccessHeight;
    }
    m_nTabTop = y;
    LayoutTabRow(dc, y, client.Width());
    y += m_metrics.tabHeight;
    m_nGroupsTop = y;
    // Laid out even when minimised: the drop-down shows the same area.
    int x = Scale(2);
    for (auto& tab : m_tabs) {
        // Groups of the other tabs are given empty rectangles. Their controls may keep old ones,
        // so code that reads control rectangles has to go through the selected tab.
        const bool selected = tab.get() == GetSelectedTab();
        for (auto& group : tab->m_groups) {
            if (!selected || !group->IsVisible()) {
                group->m_rcGroup.SetRectEmpty();
                continue;
            }
            const int spacing = m_ribbonPaintManager.m_nGroupSpacing > 0 ? m_ribbonPaintManager.m_nGroupSpacing : Scale(1);
            // Each group starts where the last one ended, plus the spacing.
            x += LayoutGroup(dc, group.get(), x, y + Scale(3)) + spacing;
        }
    }
    if (!m_bMinimized)
        y += m_nGroupsAreaHeight;
    if (quickAccess && m_bQuickAccessBelow) {
        m_nQuickAccessTop = y;
        LayoutQuickAccess(dc, y, client.Width());
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    m_nLayoutWidth = client.Width();
    m_bLayoutDirty = false;
    // Comes last because the tool tips copy the rectangles just computed.
    UpdateToolTips();
}

// Sizing only marks the layout. Several size messages in a row cost one Reposition, at the next
// paint or mouse input.
void CXTPRibbonBar::OnSize(UINT, int, int)
{
    m_bLayoutDirty = true;
    Invalidate(FALSE);
}

// Called for any change to tabs, groups or controls; without layout set it just repaints. Before
// the window exists only the dirty flag is kept, so a ribbon can be filled before CreateBar.
void CXTPRibbonBar::OnControlChanged(CXTPControl*, BOOL layout)
{
    if (layout)
        m_bLayoutDirty = true;
    if (!m_hWnd)
        return;
    Invalidate(FALSE);
    if (IsGroupsPopupVisible())
        m_pGroupsPopup->Invalidate(FALSE);
    if (!layout)
        return;
    // A change of height moves the frame's panes.
    CRect window;
    GetWindowRect(&window);
    // The frame is asked for a new layout only if the height really differs, which spares the
    // other panes from moving when a caption or a width changes.
    if (CalcHeight(window.Width()) != window.Height() && IsVisible())
        OnBarChanged(TRUE);
}

// Fonts, colours or sizes may have changed, so everything is measured and painted again.
void CXTPRibbonBar::OnSettingChange(UINT, const wchar_t*)
{
    m_bLayoutDirty = true;
    OnBarChanged(TRUE);
    Invalidate(FALSE);
}

// ---------------------------------------------------------------- painting

void CXTPRibbonBar::PaintButtonFace(HDC dc, const CRect& rect, bool enabled, bool hot, bool pressed, bool checked)
{
    const Palette colors;
    // A disabled control shows no frame unless it is checked, since the checked state still has to
    // be visible.
    if (!enabled && !checked)
        return;
    // Pressed and checked share a look that takes precedence over hot; the pointer only makes its
    // fill stronger, 110 instead of 80.
    if (pressed || checked) {
        FillRect(dc, rect, Blend(colors.accent, colors.groups, hot ? 110 : 80));
        FrameRect(dc, rect, Blend(colors.accent, colors.groups, 170));
    } else if (hot) {
        FillRect(dc, rect, Blend(colors.accent, colors.groups, 45));
        FrameRect(dc, rect, Blend(colors.accent, colors.groups, 130));
    }
}

void CXTPRibbonBar::DrawIcon(HDC dc, CXTPControl* control, const CRect& area, int size)
{
    CXTPImageManager* images = GetImageManager();
    // The image manager returns the registered size that suits best, and Draw scales it to the
    // size wanted here. Without an icon nothing is drawn.
    CXTPImageManagerIcon* icon = images ? images->GetImage(static_cast<UINT>(control->GetIconId()), size) : nullptr;
    if (!icon)
        return;
    // Centres the icon in the area: a 32 pixel icon in an area 40 wide starts 4 pixels in.
    icon->Draw(dc, CPoint(area.left + (area.Width() - size) / 2, area.top + (area.Height() - size) / 2),
        CSize(size, size), !control->GetEnabled());
}

// Draws one control from its laid-out rectangle. The large form puts icon over caption; the small
// form puts check glyph, icon, caption and arrow side by side, narrowing the inner rectangle after
// each part.
void CXTPRibbonBar::PaintControl(HDC dc, CXTPControl* control, bool large, bool inTabRow)
{
    const Palette colors;
    const CRect& rect = control->m_rcControl;
    if (rect.IsRectEmpty())
        return;
    const bool enabled = control->GetEnabled() != FALSE;
    // A disabled control doesn't count as hot, and so not as pressed either.
    const bool hot = enabled && m_pHot == control;
    // Needs both, so dragging off a held button draws it released, and coming back draws it
    // pressed again while the press is still remembered.
    const bool pressed = hot && m_pPressed == control;
    const bool glyph = control->GetType() == xtpControlCheckBox || control->GetType() == xtpControlRadioButton;
    // Check boxes and radio buttons show their state in the glyph, so they get no checked button
    // face.
    const bool checked = !glyph && control->GetChecked();
    PaintButtonFace(dc, rect, enabled, hot, pressed, checked);
    ::SetTextColor(dc, enabled ? colors.text : colors.grayText);
    ::SetBkMode(dc, TRANSPARENT);
    CXTPImageManager* images = GetImageManager();
    const bool hasIcon = control->GetStyle() != xtpButtonCaption && images
        && images->IsIconPresent(static_cast<UINT>(control->GetIconId()));
    const bool popup = IsPopupKind(control);
    const int arrow = Scale(3);

    if (large) {
        const int iconTop = rect.top + Scale(4);
        if (control->GetType() == xtpControlSplitButtonPopup && hot) {
            // The line marks the border between running the command and opening the items. It lies
            // Scale(4) + icon + Scale(4) below the top, the same distance OnMouseInput tests, so
            // the two have to change together.
            const int split = iconTop + m_metrics.largeIcon + Scale(4);
            FillRect(dc, { rect.left + 1, split, rect.right - 1, split + 1 }, Blend(colors.accent, colors.groups, 130));
        }
        CRect text(rect.left + Scale(2), rect.top + Scale(4), rect.right - Scale(2), rect.bottom - Scale(2));
        if (hasIcon) {
            DrawIcon(dc, control, CRect(rect.left, iconTop, rect.right, iconTop + m_metrics.largeIcon),
                m_metrics.largeIcon);
            text.top = iconTop + m_metrics.largeIcon + Scale(6);
        }
        if (popup)
            text.bottom -= arrow + Scale(4);
        // A caption too wide for one line breaks at the space that gives the
        // narrowest two lines (never inside a word: DrawText would break
        // Hangul between any two syllables).
        const CString& caption = control->GetCaption();
        CString first = caption;
        CString second;
        // Uses the break rule LayoutGroup measured with. A caption that fits stays on one line;
        // one without a space, or whose breaks bring no gain, stays whole and ends in an ellipsis
        // if needed.
        if (TextWidth(dc, caption) > text.Width()) {
            int best = TextWidth(dc, caption);
            for (int at = caption.Find(L' '); at >= 0; at = caption.Find(L' ', at + 1)) {
                const int wider = std::max(TextWidth(dc, caption.Left(at)), TextWidth(dc, caption.Mid(at + 1)));
                if (wider < best) {
                    best = wider;
                    first = caption.Left(at);
                    second = caption.Mid(at + 1);
                }
            }
        }
        const UINT format = DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
        ::DrawTextW(dc, first, -1, &text, format);
        if (!second.IsEmpty()) {
            CRect line = text;
            line.top += m_metrics.textHeight;
            ::DrawTextW(dc, second, -1, &line, format);
        }
        if (popup)
            DrawArrow(dc, rect.CenterPoint().x, rect.bottom - arrow - Scale(4), arrow, enabled ? colors.text : colors.grayText);
        return;
    }

    CRect inner(rect.left + Scale(3), rect.top, rect.right - Scale(3), rect.bottom);
    if (glyph) {
        const int size = Scale(13);
        // The bottom is set from the top afterwards so the box stays square.
        CRect box(inner.left, rect.top + (rect.Height() - size) / 2, inner.left + size, 0);
        box.bottom = box.top + size;
        UINT state = control->GetType() == xtpControlCheckBox ? DFCS_BUTTONCHECK : DFCS_BUTTONRADIO;
        state |= DFCS_FLAT | (control->GetChecked() ? DFCS_CHECKED : 0) | (enabled ? 0 : DFCS_INACTIVE);
        ::DrawFrameControl(dc, &box, DFC_BUTTON, state);
        inner.left = box.right + Scale(5);
    }
    const int iconSize = inTabRow ? m_metrics.barIcon : m_metrics.smallIcon;
    if (hasIcon) {
        DrawIcon(dc, control, CRect(inner.left, rect.top, inner.left + iconSize, rect.bottom), iconSize);
        inner.left += iconSize + Scale(4);
    }
    if (popup) {
        DrawArrow(dc, inner.right - arrow - Scale(1), rect.CenterPoint().y - arrow / 2, arrow,
            enabled ? colors.text : colors.grayText);
        // Takes the arrow's room away from the caption, so long text ends before the arrow.
        inner.right -= arrow * 2 + Scale(4);
    }
    // Icons in the tab row and icon-only buttons show no caption.
    if ((inTabRow && hasIcon) || control->GetStyle() == xtpButtonIcon)
        return;
    ::DrawTextW(dc, control->GetCaption(), -1, &inner,
        (hasIcon || glyph ? DT_LEFT : DT_CENTER) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// Draws the selected tab's groups in the bar's coordinates, for the bar itself or, through a
// shifted origin, for the popup. It relies on Reposition having run.
void CXTPRibbonBar::PaintGroups(HDC dc, const CRect& area)
{
    const Palette colors;
    FillRect(dc, area, colors.groups);
    FillRect(dc, { area.left, area.bottom - 1, area.right, area.bottom }, colors.line);
    CXTPRibbonTab* tab = GetSelectedTab();
    if (!tab)
        return;
    HGDIOBJ old = ::SelectObject(dc, m_font.GetSafeHandle());
    for (const auto& group : tab->m_groups) {
        const CRect& rect = group->m_rcGroup;
        // An empty rectangle means the group is hidden.
        if (rect.IsRectEmpty())
            continue;
        // The line at the group's right edge.
        FillRect(dc, { rect.right, rect.top + Scale(2), rect.right + 1, rect.bottom - Scale(2) }, colors.line);
        // Follows the rule in LayoutGroup: a separator is drawn only where the layout left a gap
        // for one.
        bool first = true;
        for (int index = 0; index < group->GetCount(); ++index) {
            CXTPControl* control = group->GetAt(index);
            if (!control->IsVisible())
                continue;
            if (control->GetBeginGroup() && !first) {
                const int lineX = control->m_rcControl.left - Scale(3);
                FillRect(dc, { lineX, rect.top + Scale(4), lineX + 1, rect.top + m_metrics.groupContent - Scale(4) },
                    colors.line);
            }
            first = false;
            PaintControl(dc, control, IsLargeControl(control), false);
        }
        if (!group->GetCaption().IsEmpty()) {
            CRect caption(rect.left, rect.bottom - m_metrics.groupCaption, rect.right, rect.bottom);
            ::SetTextColor(dc, colors.grayText);
            ::SetBkMode(dc, TRANSPARENT);
            ::DrawTextW(dc, group->GetCaption(), -1, &caption,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
    }
    // Last, so the tips lie over the controls.
    PaintKeyTips(dc, true);
    ::SelectObject(dc, old);
}

// Draws the whole bar in layers; later parts cover earlier ones, which is why the line above the
// groups comes before the tabs and the key tips come at the end.
void CXTPRibbonBar::PaintBar(HDC dc, const CRect& client)
{
    const Palette colors;
    FillRect(dc, client, colors.background);
    HGDIOBJ old = ::SelectObject(dc, m_font.GetSafeHandle());
    ::SetBkMode(dc, TRANSPARENT);

    if (QuickAccessShown(m_pQuickAccessControls.get(), m_bShowQuickAccess)) {
        for (int index = 0; index < m_pQuickAccessControls->GetCount(); ++index)
            PaintControl(dc, m_pQuickAccessControls->GetAt(index), false, true);
    }

    // With the ribbon folded and the popup closed no groups are in view, so no tab is drawn as
    // selected.
    const bool groupsShown = !m_bMinimized || IsGroupsPopupVisible();
    if (!m_bMinimized)
        PaintGroups(dc, CRect(client.left, m_nGroupsTop, client.right, m_nGroupsTop + m_nGroupsAreaHeight));
    else
        FillRect(dc, { client.left, m_nTabTop + m_metrics.tabHeight, client.right, m_nTabTop + m_metrics.tabHeight + 1 },
            colors.line);
    // The line between the tab row and the groups, open under the selected tab.
    FillRect(dc, { client.left, m_nGroupsTop, client.right, m_nGroupsTop + 1 }, colors.line);

    if (m_pSystemButton && !m_pSystemButton->m_rcControl.IsRectEmpty()) {
        const CRect& rect = m_pSystemButton->m_rcControl;
        const bool hot = m_pHot == m_pSystemButton;
        FillRect(dc, rect, hot ? Blend(colors.accent, colors.background, 200) : colors.accent);
        ::SetTextColor(dc, colors.accentText);
        CRect text = rect;
        ::DrawTextW(dc, m_pSystemButton->GetCaption(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }

    const bool bold = m_tabPaintManager.m_bBoldSelected != FALSE;
    for (const auto& tab : m_tabs) {
        const CRect& rect = tab->m_rcTab;
        if (rect.IsRectEmpty())
            continue;
        const bool selected = tab.get() == GetSelectedTab() && groupsShown;
        if (selected) {
            // The value is used when it lies between 1 and 254; anything else fills the tab fully
            // with the groups' colour.
            const int alpha = m_tabPaintManager.GetColorSet()->m_nSelectedAlpha;
            if (m_tabPaintManager.m_bFillBackground)
                FillRect(dc, rect, Blend(colors.groups, colors.background, alpha > 0 && alpha < 255 ? alpha : 255));
            // Top, left and right edges only. With no bottom edge the tab runs into the groups
            // below.
            FillRect(dc, { rect.left, rect.top, rect.right, rect.top + 1 }, colors.line);
            FillRect(dc, { rect.left, rect.top, rect.left + 1, rect.bottom - 1 }, colors.line);
            FillRect(dc, { rect.right - 1, rect.top, rect.right, rect.bottom - 1 }, colors.line);
        } else if (tab.get() == m_pHotTab && m_tabPaintManager.m_bHotTracking) {
            FillRect(dc, { rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1 },
                Blend(colors.accent, colors.background, 30));
        }
        // CLR_DEFAULT means no own colour was set, and the selected tab's text then takes the
        // accent colour.
        const COLORREF selectedText = m_tabPaintManager.GetColorSet()->m_clrSelectedText;
        ::SetTextColor(dc, selected && selectedText != CLR_DEFAULT ? selectedText
            : selected ? colors.accent : colors.text);
        ::SelectObject(dc, selected && bold ? m_fontBold.GetSafeHandle() : m_font.GetSafeHandle());
        CRect text = rect;
        ::DrawTextW(dc, tab->GetCaption(), -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    ::SelectObject(dc, m_font.GetSafeHandle());
    for (int index = 0; index < m_pControls->GetCount(); ++index)
        PaintControl(dc, m_pControls->GetAt(index), false, true);
    PaintKeyTips(dc, false);
    ::SelectObject(dc, old);
}

void CXTPRibbonBar::OnPaint()
{
    // Layout is put off until here, so any number of changes between two paints costs one pass. It
    // also means the rectangles used below are current.
    if (m_bLayoutDirty)
        Reposition();
    PAINTSTRUCT paint {};
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    CRect client;
    GetClientRect(&client);
    // Drawn off screen so nothing flickers while the states change.
    HDC memory = ::CreateCompatibleDC(dc);
    // Covers the full client area, as PaintBar draws everything and not just the part that needs
    // updating.
    HBITMAP bitmap = ::CreateCompatibleBitmap(dc, std::max(client.Width(), 1), std::max(client.Height(), 1));
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    PaintBar(memory, client);
    ::BitBlt(dc, 0, 0, client.Width(), client.Height(), memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::EndPaint(m_hWnd, &paint);
}

BOOL CXTPRibbonBar::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

// ---------------------------------------------------------------- input

CXTPControl* CXTPRibbonBar::HitTestControl(CPoint point) const
{
    // Gives the first visible control under the point, enabled or not; the callers check the
    // enabled state themselves.
    auto hit = [&point](CXTPControls* controls) -> CXTPControl* {
        for (int index = 0; index < controls->GetCount(); ++index) {
            CXTPControl* control = controls->GetAt(index);
            if (control->IsVisible() && control->m_rcControl.PtInRect(point))
                return control;
        }
        return nullptr;
    };
    if (CXTPControl* control = hit(m_pSystemControls.get()))
        return control;
    if (QuickAccessShown(m_pQuickAccessControls.get(), m_bShowQuickAccess)) {
        if (CXTPControl* control = hit(m_pQuickAccessControls.get()))
            return control;
    }
    if (CXTPControl* control = hit(m_pControls.get()))
        return control;
    // The groups are laid out even when folded, so without this test a click could reach controls
    // that are not on screen.
    if (m_bMinimized && !IsGroupsPopupVisible())
        return nullptr;
    // Limits hits to the height of the groups area, whatever the groups' own rectangles say.
    if (point.y < m_nGroupsTop || point.y >= m_nGroupsTop + m_nGroupsAreaHeight)
        return nullptr;
    if (CXTPRibbonTab* tab = GetSelectedTab()) {
        for (const auto& group : tab->m_groups) {
            if (!group->m_rcGroup.IsRectEmpty() && group->m_rcGroup.PtInRect(point)) {
                if (CXTPControl* control = hit(group->GetControls()))
                    return control;
            }
        }
    }
    return nullptr;
}

CXTPRibbonTab* CXTPRibbonBar::HitTestTab(CPoint point) const
{
    for (const auto& tab : m_tabs) {
        if (!tab->m_rcTab.IsRectEmpty() && tab->m_rcTab.PtInRect(point))
            return tab.get();
    }
    return nullptr;
}

// Most mouse moves stay on the same control, so an unchanged target returns before any repaint.
// Both windows are invalidated, since the control may be drawn in either.
void CXTPRibbonBar::SetHot(CXTPControl* control, CXTPRibbonTab* tab)
{
    if (m_pHot == control && m_pHotTab == tab)
        return;
    m_pHot = control;
    m_pHotTab = tab;
    Invalidate(FALSE);
    if (IsGroupsPopupVisible())
        m_pGroupsPopup->Invalidate(FALSE);
}

// Handles the mouse for the bar and the popup alike, with points in the bar's coordinates. Popups
// open on the press, while other controls wait for the release.
void CXTPRibbonBar::OnMouseInput(UINT message, CPoint point)
{
    // Hit testing reads the rectangles, so pending changes are laid out first.
    if (m_bLayoutDirty)
        Reposition();
    CXTPControl* control = HitTestControl(point);
    // Controls win over tabs where both contain the point.
    CXTPRibbonTab* tab = control ? nullptr : HitTestTab(point);
    switch (message) {
    case WM_MOUSEMOVE:
        SetHot(control, tab);
        break;
    case WM_LBUTTONDOWN:
        m_pPressed = nullptr;
        if (tab) {
            // Worked out before SetCurSel, because it compares with the tab selected until now.
            // Pressing the tab whose groups are already dropped down does not open them again.
            const bool reopen = m_bMinimized && !(IsGroupsPopupVisible() && tab == GetSelectedTab());
            SetCurSel(tab->GetIndex());
            if (reopen)
                ShowGroupsPopup();
            break;
        }
        if (control)
            RefreshControlState(control);
        // The state was refreshed just above, so this test uses the command's current state and
        // not that of the last idle update.
        if (!control || !control->GetEnabled())
            break;
        if (auto* popup = DYNAMIC_DOWNCAST(CXTPControlPopup, control)) {
            // A split button opens its items only from its lower part.
            const bool face = control->GetType() == xtpControlSplitButtonPopup
                && (IsLargeControl(control) ? point.y < control->m_rcControl.top + Scale(8) + m_metrics.largeIcon
                                            : point.x < control->m_rcControl.right - Scale(12));
            // The face of a split button falls through and acts as a normal button. With a 32
            // pixel icon the face of a large one is its top 8 + 32 = 40 pixels; a small one opens
            // its items from its right 12.
            if (!face) {
                OpenPopup(popup);
                break;
            }
        }
        // Only remembers the control. The command runs if the release finds the same one under the
        // pointer.
        m_pPressed = control;
        SetHot(control, nullptr);
        Invalidate(FALSE);
        break;
    case WM_LBUTTONUP: {
        // The press is copied and cleared before the command runs, as the command may open a
        // dialog or change the ribbon while it runs. Nothing here uses the bar after it.
        CXTPControl* pressed = m_pPressed;
        m_pPressed = nullptr;
        Invalidate(FALSE);
        if (pressed && pressed == control)
            pressed->OnExecute();
        break;
    }
    default:
        break;
    }
}

void CXTPRibbonBar::OnMouseMove(UINT, CPoint point)
{
    if (!m_bTrackingLeave) {
        TRACKMOUSEEVENT track { sizeof(track), TME_LEAVE, m_hWnd, 0 };
        m_bTrackingLeave = ::TrackMouseEvent(&track) != FALSE;
    }
    OnMouseInput(WM_MOUSEMOVE, point);
}

// Dropping the press means a button released after the pointer left the bar runs nothing.
void CXTPRibbonBar::OnMouseLeave()
{
    m_bTrackingLeave = false;
    m_pPressed = nullptr;
    SetHot(nullptr, nullptr);
}

void CXTPRibbonBar::OnLButtonDown(UINT, CPoint point)
{
    OnMouseInput(WM_LBUTTONDOWN, point);
}

void CXTPRibbonBar::OnLButtonUp(UINT, CPoint point)
{
    OnMouseInput(WM_LBUTTONUP, point);
}

// A window class with CS_DBLCLKS receives this message in place of the second press. Passing it on
// as a press keeps quick repeated clicks on a button working.
void CXTPRibbonBar::OnLButtonDblClk(UINT, CPoint point)
{
    // A double click on a tab minimises or expands the ribbon.
    if (HitTestTab(point) && !HitTestControl(point)) {
        SetRibbonMinimized(!m_bMinimized);
        return;
    }
    OnMouseInput(WM_LBUTTONDOWN, point);
}

// When another window takes the mouse, the release may not arrive here, so the press is forgotten.
void CXTPRibbonBar::OnCaptureChanged(CWnd*)
{
    m_pPressed = nullptr;
}

void CXTPRibbonBar::OpenPopup(CXTPControlPopup* popup)
{
    // A copy, since it is turned into screen coordinates below and the control's own rectangle
    // must stay in the bar's.
    CRect rect = popup->m_rcControl;
    if (IsGroupsPopupVisible() && popup->GetRibbonGroup()) {
        // The control is shown in the drop-down.
        CRect popupWindow;
        m_pGroupsPopup->GetWindowRect(&popupWindow);
        // The popup's top edge stands for the groups' top. With groups at 30 and the popup at
        // screen y 200, a control at 40 maps to 210.
        rect.OffsetRect(popupWindow.left, popupWindow.top - m_nGroupsTop);
    } else {
        ClientToScreen(&rect);
    }
    // Marks the button as pressed while ShowPopup runs; afterwards the mark is removed.
    m_pPressed = popup;
    Invalidate(FALSE);
    ShowPopup(popup, rect);
    m_pPressed = nullptr;
    Invalidate(FALSE);
}

void CXTPRibbonBar::ExecuteControl(CXTPControl* control)
{
    // The drop-down closes before the command runs (it may open a dialog).
    CloseGroupsPopup();
    CXTPCommandBar::ExecuteControl(control);
}

// Opens the groups under the tab row. The window is created at first use, then only hidden and
// shown.
void CXTPRibbonBar::ShowGroupsPopup()
{
    // Position and height below come from the layout, so it must be up to date.
    if (m_bLayoutDirty)
        Reposition();
    if (!m_pGroupsPopup)
        m_pGroupsPopup = new CGroupsPopup(this);
    if (!m_pGroupsPopup->m_hWnd) {
        const wchar_t* className = AfxRegisterWndClass(CS_DBLCLKS | CS_DROPSHADOW, ::LoadCursorW(nullptr, IDC_ARROW));
        // Owned by the top-level window, which keeps the popup above it. If creating the window
        // fails the method returns, and the next call tries again.
        CWnd* owner = GetTopLevelParent();
        if (!m_pGroupsPopup->CreateEx(WS_EX_TOOLWINDOW, className, L"", WS_POPUP | WS_BORDER, 0, 0, 0, 0,
                owner ? owner->m_hWnd : m_hWnd, nullptr))
            return;
    }
    CRect client;
    GetClientRect(&client);
    CPoint origin(0, m_nGroupsTop);
    ClientToScreen(&origin);
    const int border = ::GetSystemMetrics(SM_CXBORDER);
    // The border is added on both sides so that the client area matches the bar's width and the
    // groups' height: a client width of 800 with a border of 1 gives a window 802 wide. Showing it
    // also activates it, so OnActivate can notice when the user goes elsewhere.
    m_pGroupsPopup->SetWindowPos(&CWnd::wndTop, origin.x, origin.y, client.Width() + 2 * border,
        m_nGroupsAreaHeight + 2 * border, SWP_SHOWWINDOW);
    m_pGroupsPopup->Invalidate(FALSE);
    // The bar repaints too, because its selected tab is highlighted while the groups are in view.
    Invalidate(FALSE);
}

void CXTPRibbonBar::CloseGroupsPopup()
{
    if (!IsGroupsPopupVisible())
        return;
    m_pGroupsPopup->ShowWindow(SW_HIDE);
    Invalidate(FALSE);
}

// ---------------------------------------------------------------- tips and update

void CXTPRibbonBar::UpdateToolTips()
{
    // Rebuilds the list of tips from nothing after each layout, as the rectangles given to the
    // tool tip window are copies.
    if (!m_hWndToolTip)
        return;
    // Asks for tool 0 each time, since deleting one moves the rest down. If a tool cannot be read
    // the loop ends, as the count would not fall any further.
    while (::SendMessageW(m_hWndToolTip, TTM_GETTOOLCOUNT, 0, 0) > 0) {
        TOOLINFOW info {};
        info.cbSize = sizeof(info);
        if (!::SendMessageW(m_hWndToolTip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&info)))
            break;
        ::SendMessageW(m_hWndToolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    }
    // This list translates a tool's id back to its control, so it is emptied together with the
    // tools.
    m_tipControls.clear();
    if (CXTPCommandBars* bars = GetCommandBars())
        bars->GetToolTipContext()->Apply(m_hWndToolTip);
    auto add = [this](CXTPControls* controls) {
        for (int index = 0; index < controls->GetCount(); ++index) {
            CXTPControl* control = controls->GetAt(index);
            if (!control->IsVisible() || control->m_rcControl.IsRectEmpty() || control == m_pSystemButton)
                continue;
            TOOLINFOW info {};
            info.cbSize = sizeof(info);
            // The tool tip window watches the bar's mouse messages itself, so the bar need not
            // pass them on.
            info.uFlags = TTF_SUBCLASS;
            info.hwnd = m_hWnd;
            // Ids start at 1 and equal the control's place in the list plus one. The id is taken
            // before the control is appended, and OnToolTipNeedText subtracts the one again.
            info.uId = m_tipControls.size() + 1;
            info.rect = control->m_rcControl;
            // The text is asked for when a tip is about to show, so a changed caption or tip text
            // needs no update here.
            info.lpszText = LPSTR_TEXTCALLBACKW;
            ::SendMessageW(m_hWndToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
            m_tipControls.push_back(control);
        }
    };
    add(m_pControls.get());
    if (QuickAccessShown(m_pQuickAccessControls.get(), m_bShowQuickAccess))
        add(m_pQuickAccessControls.get());
    // In a folded ribbon the groups' rectangles lie outside what the bar shows, so they get no
    // tips.
    if (!m_bMinimized) {
        if (CXTPRibbonTab* tab = GetSelectedTab()) {
            for (const auto& group : tab->m_groups)
                add(group->GetControls());
        }
    }
}

BOOL CXTPRibbonBar::OnToolTipNeedText(UINT, NMHDR* header, LRESULT* result)
{
    // Requests from other tool tip windows are left to other handlers.
    if (header->hwndFrom != m_hWndToolTip)
        return FALSE;
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
    const size_t index = static_cast<size_t>(header->idFrom);
    // An id of 0 or beyond the list belongs to no control.
    if (index == 0 || index > m_tipControls.size())
        return FALSE;
    CXTPControl* control = m_tipControls[index - 1];
    // Kept in a member because the tool tip reads the text through a pointer after this function
    // returns.
    m_strTipText = control->GetTooltip();
    CXTPCommandBars* bars = GetCommandBars();
    // With titles on, the caption becomes the title over the tip text. A control without tip text
    // shows its caption as the text instead.
    const bool title = bars && bars->GetToolTipContext()->IsTitleShown();
    if (title && !m_strTipText.IsEmpty())
        ::SendMessageW(m_hWndToolTip, TTM_SETTITLEW, TTI_NONE, reinterpret_cast<LPARAM>(control->GetCaption().GetString()));
    else if (m_strTipText.IsEmpty())
        m_strTipText = control->GetCaption();
    info->lpszText = const_cast<wchar_t*>(m_strTipText.GetString());
    info->hinst = nullptr;
    *result = 0;
    return TRUE;
}

// Refreshes what is always in view and the selected tab's groups. Controls of other tabs keep
// older states until SetCurSel updates them.
void CXTPRibbonBar::OnUpdateCmdUI(CWnd* target, BOOL disableIfNoHandler)
{
    UpdateControls(m_pSystemControls.get(), target, disableIfNoHandler, FALSE);
    UpdateControls(m_pControls.get(), target, disableIfNoHandler, FALSE);
    UpdateControls(m_pQuickAccessControls.get(), target, disableIfNoHandler, FALSE);
    if (CXTPRibbonTab* tab = GetSelectedTab()) {
        for (const auto& group : tab->m_groups)
            UpdateControls(group->GetControls(), target, disableIfNoHandler, FALSE);
    }
}

// ---------------------------------------------------------------- key tips

bool CXTPRibbonBar::IsKeyTipWindow(HWND window) const
{
    // Without a visible bar there is nowhere to draw tips, so no window qualifies.
    if (!window || !m_hWnd || !::IsWindowVisible(m_hWnd))
        return false;
    const HWND root = ::GetAncestor(window, GA_ROOT);
    const HWND frame = ::GetAncestor(m_hWnd, GA_ROOT);
    // A frame disabled by a modal dialog does not count, which keeps Alt in such a dialog from
    // bringing up the tips.
    if (root == frame)
        return ::IsWindowEnabled(frame) != FALSE;
    // The popup is owned by the frame but is not its child, so it is a root window of its own and
    // needs a separate test.
    return IsGroupsPopupVisible() && root == m_pGroupsPopup->m_hWnd;
}

// Called from the hook before dispatch. TRUE means the message was rewritten for this bar; in
// other cases it goes on unchanged, though the state kept about Alt or the tips may have changed.
BOOL CXTPRibbonBar::FilterKeyTipInput(MSG* msg)
{
    if (!m_hWnd || !msg->hwnd)
        return FALSE;
    const bool shown = m_nKeyTipLevel != keyTipsHidden;
    // Redirects the message to the bar, so the window with the focus doesn't see the key. As it is
    // no longer a key message, TranslateMessage makes no character from it either.
    auto take = [this, msg](WPARAM action) {
        msg->hwnd = m_hWnd;
        msg->message = kKeyTipMessage;
        msg->wParam = action;
        msg->lParam = 0;
        return TRUE;
    };
    switch (msg->message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
        // A click while Alt is held means Alt was not pressed alone.
        m_bAltAlone = false;
        if (shown)
            HideKeyTips();
        return FALSE;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (msg->wParam != VK_MENU)
            return FALSE;
        if (!m_bAltAlone || !IsKeyTipWindow(msg->hwnd)) {
            m_bAltAlone = false;
            return FALSE;
        }
        // The release still reaches its window (others follow the modifier
        // keys); the frame's menu mode it starts is refused while the
        // bar's own message toggles the tips.
        m_bAltAlone = false;
        m_bAltReleasePending = true;
        ::PostMessageW(m_hWnd, kKeyTipMessage, kKeyTipAltAlone, 0);
        return FALSE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        break;
    default:
        return FALSE;
    }
    const UINT key = static_cast<UINT>(msg->wParam);
    if (key == VK_MENU) {
        // Repeats are skipped because they would set the flag again after another key had cleared
        // it: in Alt+F with Alt still held, a late repeat must not turn the release into a lone
        // Alt.
        if ((msg->lParam & (1 << 30)) == 0)  // not a repeat of a held key
            m_bAltAlone = IsKeyTipWindow(msg->hwnd);
        return FALSE;
    }
    // Any other key means Alt is being used in a combination.
    m_bAltAlone = false;
    if (!shown || key == VK_SHIFT || key == VK_CONTROL || key == VK_CAPITAL)
        return FALSE;
    // These key codes equal the characters they stand for, which lets OnKeyTipKey append them to
    // the typed text directly. Number pad digits have other codes and end the tips.
    const bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
    // A key pressed with Alt or Ctrl is a shortcut and not part of a tip.
    const bool held = msg->message == WM_SYSKEYDOWN || ::GetKeyState(VK_CONTROL) < 0;
    if (!IsKeyTipWindow(msg->hwnd) || held || (!letter && key != VK_ESCAPE)) {
        // Any other key goes where it would have gone, without the tips.
        HideKeyTips();
        return FALSE;
    }
    return take(key);
}

// TRUE from the moment a lone Alt release is seen until the bar's posted message arrives. It only
// reports the state and does not clear it.
BOOL CXTPRibbonBar::TakeFrameKeyMenu()
{
    return m_bAltReleasePending ? TRUE : FALSE;
}

LRESULT CXTPRibbonBar::OnKeyTipInput(WPARAM action, LPARAM)
{
    if (action == kKeyTipAltAlone) {
        // Cleared first on both paths, so the next menu request of the frame is no longer refused.
        m_bAltReleasePending = false;
        if (m_nKeyTipLevel != keyTipsHidden)
            HideKeyTips();
        else
            ShowKeyTips(keyTipsTabs);
        return 0;
    }
    OnKeyTipKey(static_cast<UINT>(action));
    return 0;
}

// Switches to a level of tips and starts its typing afresh. Any value other than the two levels
// hides them.
void CXTPRibbonBar::ShowKeyTips(int level)
{
    if (level != keyTipsTabs && level != keyTipsControls) {
        HideKeyTips();
        return;
    }
    m_nKeyTipLevel = level;
    m_strKeyTipTyped.Empty();
    m_pHot = m_pPressed = nullptr;
    // The controls of a folded ribbon can be seen only in the popup, so it is opened for their
    // tips; returning to the tab level closes it again.
    if (level == keyTipsControls && m_bMinimized)
        ShowGroupsPopup();
    else if (level == keyTipsTabs)
        CloseGroupsPopup();
    if (m_hWnd) {
        // Setting a timer with the same id replaces the running one, so changing levels does not
        // stack timers.
        SetTimer(kKeyTipTimer, 250, nullptr);
        Invalidate(FALSE);
    }
    if (IsGroupsPopupVisible())
        m_pGroupsPopup->Invalidate(FALSE);
}

// Does nothing when no tips show. It leaves the groups popup as it is.
void CXTPRibbonBar::HideKeyTips()
{
    if (m_nKeyTipLevel == keyTipsHidden)
        return;
    m_nKeyTipLevel = keyTipsHidden;
    m_strKeyTipTyped.Empty();
    if (m_hWnd) {
        KillTimer(kKeyTipTimer);
        Invalidate(FALSE);
    }
    if (IsGroupsPopupVisible())
        m_pGroupsPopup->Invalidate(FALSE);
}

// Adds the key to the typed text and acts once that text equals a tip. Escape goes back one level,
// from controls to tabs and from tabs to none.
void CXTPRibbonBar::OnKeyTipKey(UINT key)
{
    if (m_nKeyTipLevel == keyTipsHidden)
        return;
    if (key == VK_ESCAPE) {
        if (m_nKeyTipLevel == keyTipsControls)
            ShowKeyTips(keyTipsTabs);
        else
            HideKeyTips();
        return;
    }
    m_strKeyTipTyped += static_cast<wchar_t>(key);
    // The key is appended before this call because the list holds only tips that begin with the
    // typed text.
    const std::vector<KeyTip> tips = GetKeyTips();
    if (tips.empty()) {
        // No tip begins so: the key is dropped and the tips stay.
        m_strKeyTipTyped.Delete(m_strKeyTipTyped.GetLength() - 1);
        ::MessageBeep(MB_OK);
        return;
    }
    for (const KeyTip& tip : tips) {
        // An exact match acts at once, even if longer tips begin the same way: with tips F and FA,
        // typing F runs F, and FA cannot be reached.
        if (tip.text.CompareNoCase(m_strKeyTipTyped) == 0) {
            ActOnKeyTip(tip);
            return;
        }
    }
    // Part of a longer tip: only the tips that still fit show.
    Invalidate(FALSE);
    if (IsGroupsPopupVisible())
        m_pGroupsPopup->Invalidate(FALSE);
}

void CXTPRibbonBar::ActOnKeyTip(const KeyTip& tip)
{
    if (tip.tab) {
        // Selecting comes before showing, so the next level lists the new tab's controls.
        SetCurSel(tip.tab->GetIndex());
        ShowKeyTips(keyTipsControls);
        return;
    }
    CXTPControl* control = tip.control;
    // The stored state may be older than the last change, so it is refreshed before deciding
    // whether the command may run.
    RefreshControlState(control);
    if (!control->GetEnabled()) {
        // The tips stay up with the typing cleared, so another one can be chosen right away.
        m_strKeyTipTyped.Empty();
        ::MessageBeep(MB_OK);
        Invalidate(FALSE);
        return;
    }
    // Hidden first, as the action may open a menu or a dialog that takes the keyboard.
    HideKeyTips();
    // A split button runs its command; the other popups open their items.
    auto* popup = DYNAMIC_DOWNCAST(CXTPControlPopup, control);
    if (popup && control->GetType() != xtpControlSplitButtonPopup) {
        OpenPopup(popup);
        return;
    }
    control->OnExecute();
}

// Wraps CollectKeyTips for callers without a DC, providing the current layout and the font needed
// for measuring. Painting has both already and calls CollectKeyTips itself.
std::vector<CXTPRibbonBar::KeyTip> CXTPRibbonBar::GetKeyTips()
{
    if (!m_hWnd || m_nKeyTipLevel == keyTipsHidden)
        return {};
    if (m_bLayoutDirty)
        Reposition();
    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, m_font.GetSafeHandle());
    std::vector<KeyTip> tips = CollectKeyTips(dc);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    return tips;
}

// Builds the tips of the current level that fit the typed text, with their rectangles. The DC must
// have the regular font selected and the layout must be current.
std::vector<CXTPRibbonBar::KeyTip> CXTPRibbonBar::CollectKeyTips(HDC dc)
{
    std::vector<KeyTip> tips;
    const int height = m_metrics.textHeight + Scale(2);
    // A tip centred on the point, kept inside the bar's groups area when it
    // belongs to a control there.
    auto place = [&](const CString& text, int x, int y, bool inGroups) {
        // At least as wide as high, so a single narrow letter still gets a square box.
        const int width = std::max(TextWidth(dc, text) + Scale(8), height);
        CRect rect(x - width / 2, y - height / 2, x - width / 2 + width, y - height / 2 + height);
        // Inside the groups area, or inside the tab row of a minimised ribbon.
        const int bottom = inGroups || !m_bMinimized ? m_nGroupsTop + m_nGroupsAreaHeight - Scale(2)
                                                     : m_nTabTop + m_metrics.tabHeight;
        // A tip that would hang below the area is moved up until it just fits, otherwise its lower
        // part would be cut off.
        if (rect.bottom > bottom)
            rect.OffsetRect(0, bottom - rect.bottom);
        return rect;
    };
    auto add = [&](const CString& text, const CRect& rect, CXTPRibbonTab* tab, CXTPControl* control, BOOL enabled) {
        // Compares the beginning without regard to case: after typing F, both F and fa stay and B
        // goes. Nothing typed yet keeps all.
        if (text.IsEmpty() || text.GetLength() < m_strKeyTipTyped.GetLength()
            || text.Left(m_strKeyTipTyped.GetLength()).CompareNoCase(m_strKeyTipTyped) != 0)
            return;
        tips.push_back({ text, rect, tab, control, enabled });
    };
    auto addControl = [&](CXTPControl* control, bool inGroups) {
        const CRect& rect = control->m_rcControl;
        if (!control->IsVisible() || rect.IsRectEmpty() || control->GetKeyboardTip().IsEmpty())
            return;
        CRect tip;
        if (!inGroups)  // hanging under the tab row, clear of the captions
            tip = place(control->GetKeyboardTip(), rect.CenterPoint().x, rect.bottom + height / 2 - Scale(2), false);
        else if (IsLargeControl(control))
            tip = place(control->GetKeyboardTip(), rect.CenterPoint().x, rect.bottom, inGroups);
        else  // by the small icon, so rows of small controls keep their tips apart
            tip = place(control->GetKeyboardTip(), rect.left + Scale(3) + m_metrics.smallIcon,
                rect.CenterPoint().y + height / 3, inGroups);
        // Disabled controls are listed too. Their tips are drawn grey, and choosing one only
        // beeps.
        add(control->GetKeyboardTip(), tip, nullptr, control, control->GetEnabled());
    };

    if (m_nKeyTipLevel == keyTipsTabs) {
        if (m_pSystemButton)
            addControl(m_pSystemButton, false);
        for (const auto& tab : m_tabs) {
            const CRect& rect = tab->m_rcTab;
            if (tab->IsVisible() && !rect.IsRectEmpty() && !tab->GetKeyboardTip().IsEmpty())
                add(tab->GetKeyboardTip(),
                    place(tab->GetKeyboardTip(), rect.CenterPoint().x, rect.bottom + height / 2 - Scale(2), false),
                    tab.get(), nullptr, TRUE);
        }
        for (int index = 0; index < m_pControls->GetCount(); ++index)
            addControl(m_pControls->GetAt(index), false);
        return tips;
    }
    if (CXTPRibbonTab* tab = GetSelectedTab()) {
        for (const auto& group : tab->m_groups) {
            // Skips hidden groups, whose controls may still hold old rectangles.
            if (group->m_rcGroup.IsRectEmpty())
                continue;
            for (int index = 0; index < group->GetCount(); ++index)
                addControl(group->GetAt(index), true);
        }
    }
    return tips;
}

// Called from both PaintBar and PaintGroups. The argument says which level the caller draws, so
// the tips of a level appear once, on the surface that holds their targets.
void CXTPRibbonBar::PaintKeyTips(HDC dc, bool controls)
{
    if (m_nKeyTipLevel != (controls ? keyTipsControls : keyTipsTabs))
        return;
    const Palette colors;
    const COLORREF back = ::GetSysColor(COLOR_INFOBK);
    const COLORREF text = ::GetSysColor(COLOR_INFOTEXT);
    ::SetBkMode(dc, TRANSPARENT);
    for (const KeyTip& tip : CollectKeyTips(dc)) {
        FillRect(dc, tip.rect, back);
        FrameRect(dc, tip.rect, Blend(text, back, 150));
        ::SetTextColor(dc, tip.enabled ? text : colors.grayText);
        CRect area = tip.rect;
        ::DrawTextW(dc, tip.text, -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

// GetActiveWindow gives null when the thread has no active window, and IsKeyTipWindow answers
// false for null, so switching to another program hides the tips too.
void CXTPRibbonBar::OnTimer(UINT_PTR id)
{
    if (id != kKeyTipTimer) {
        CXTPCommandBar::OnTimer(id);
        return;
    }
    // Another window took the activation: the tips go.
    if (m_nKeyTipLevel == keyTipsHidden || !IsKeyTipWindow(::GetActiveWindow()))
        HideKeyTips();
}

void CXTPRibbonBar::OnDestroy()
{
    // The level is set directly and not through HideKeyTips, as there is no point in repainting a
    // window that is going away.
    m_nKeyTipLevel = keyTipsHidden;
    KillTimer(kKeyTipTimer);
    // The C++ object may live on after its window, so the hook is left here and not just in the
    // destructor.
    StopWatchingKeyTips(this);
    CXTPCommandBar::OnDestroy();
}

// ---------------------------------------------------------------- state

void CXTPRibbonBar::SaveState(CWinApp* app, const wchar_t* section, const CString& prefix)
{
    app->WriteProfileInt(section, prefix + L"Minimized", m_bMinimized ? 1 : 0);
    app->WriteProfileInt(section, prefix + L"QuickAccessVisible", m_bShowQuickAccess ? 1 : 0);
    app->WriteProfileInt(section, prefix + L"QuickAccessBelow", m_bQuickAccessBelow ? 1 : 0);
    // The quick access commands are stored in order as a list of ids, such as 101,102, with no
    // comma before the first.
    CString ids;
    for (int index = 0; index < m_pQuickAccessControls->GetCount(); ++index) {
        CString id;
        id.Format(index == 0 ? L"%d" : L",%d", m_pQuickAccessControls->GetAt(index)->GetID());
        ids += id;
    }
    app->WriteProfileString(section, prefix + L"QuickAccessControls", ids);
}

void CXTPRibbonBar::LoadState(CWinApp* app, const wchar_t* section, const CString& prefix)
{
    // The default of -1 stands for a missing entry. Anything but 0 or 1 is ignored below and
    // leaves the program's own setting in place.
    const int minimized = static_cast<int>(app->GetProfileInt(section, prefix + L"Minimized", -1));
    const int quickAccess = static_cast<int>(app->GetProfileInt(section, prefix + L"QuickAccessVisible", -1));
    const int below = static_cast<int>(app->GetProfileInt(section, prefix + L"QuickAccessBelow", -1));
    if (minimized == 0 || minimized == 1)
        SetRibbonMinimized(minimized);
    if (quickAccess == 0 || quickAccess == 1)
        ShowQuickAccess(quickAccess);
    if (below == 0 || below == 1)
        ShowQuickAccessBelowRibbon(below);

    // "?" marks a profile without the entry: the program's own set stays.
    const CString ids = app->GetProfileString(section, prefix + L"QuickAccessControls", L"?");
    if (ids == L"?")
        return;
    // A stored list replaces the program's set completely, so a list without ids leaves the row
    // empty.
    m_pQuickAccessControls->RemoveAll();
    int start = 0;
    // Cuts the list at the commas. For 12,34 start runs 0, 3, 6 and stops, as 6 is past the length
    // of 5. Text that is not a number reads as 0 and is skipped.
    while (start <= ids.GetLength()) {
        int end = ids.Find(L',', start);
        if (end < 0)
            end = ids.GetLength();
        const int id = _wtoi(ids.Mid(start, end - start));
        start = end + 1;
        // Only commands the ribbon still has come back.
        CXTPControl* original = id > 0 ? FindControl(xtpControlError, id, FALSE, TRUE) : nullptr;
        if (!original || original->GetControls() == m_pQuickAccessControls.get())
            continue;
        // Check boxes and radio buttons keep their type so their state stays visible; everything
        // else, popups included, comes back as a plain button.
        const XTPControlType type = original->GetType() == xtpControlCheckBox || original->GetType() == xtpControlRadioButton
            ? original->GetType() : xtpControlButton;
        if (CXTPControl* copy = m_pQuickAccessControls->Add(type, id)) {
            // Taken from the control in the ribbon, so captions, tips and icons the program
            // changed after creation carry over to the copy.
            copy->SetCaption(original->GetCaption());
            copy->SetTooltip(original->GetTooltip());
            copy->SetIconId(original->GetIconId());
        }
    }
    m_bLayoutDirty = true;
    // The number of visible commands may have gone to or from zero, which adds or removes the
    // whole row.
    OnBarChanged(TRUE);
}
