/*
 * Wraps the common tool bar and status bar controls as windows that can belong to a frame.
 * Creation splits the style, builds the native control and registers the bar with its frame;
 * destruction takes it out again. On the idle message the base class picks a command target, and
 * each bar walks its items, letting a small CCmdUI adapter turn a handler's answer into button
 * states or pane styles. The tool bar leaves its buttons in the control, while the status bar
 * keeps its panes in m_panes and sends them from there.
 */
#include "compat/afx/AfxDocView.h"

#include "compat/afx/AfxState.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

// ---------------------------------------------------------------- control bar

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
    ON_MESSAGE(WM_IDLEUPDATECMDUI, &CControlBar::OnIdleUpdateCmdUI)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CControlBar::~CControlBar()
{
    if (m_pDockSite)
        m_pDockSite->RemoveControlBar(this);
}

// Splits one style value in two: the CBRS_ALL bits go into m_dwStyle and the rest is returned as
// window style. Bar bits handed to the native control would be read as its own styles.
DWORD CControlBar::TakeBarStyle(DWORD style)
{
    m_dwStyle = style & CBRS_ALL;
    return style & ~CBRS_ALL;
}

int CControlBar::CalcHeight(int)
{
    CRect rect;
    GetWindowRect(&rect);
    return rect.Height();
}

// Here wParam says whether items without a handler are to be disabled. A hidden bar is skipped, so
// its items may hold old states until an update after it is shown.
LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM)
{
    if (!IsWindowVisible())
        return 0;
    // A bar whose parent is not a frame has no dock site and falls back to its parent frame; with
    // neither, nothing is updated.
    CFrameWnd* target = m_pDockSite ? m_pDockSite : GetParentFrame();
    if (target)
        OnUpdateCmdUI(target, static_cast<BOOL>(wParam));
    return 0;
}

void CControlBar::OnDestroy()
{
    // The frame must drop its pointer while the bar's window goes away. Clearing m_pDockSite then
    // keeps the destructor from removing the bar a second time.
    if (m_pDockSite) {
        m_pDockSite->RemoveControlBar(this);
        m_pDockSite = nullptr;
    }
    CWnd::OnDestroy();
}

// ---------------------------------------------------------------- tool bar

namespace {

// Applies update decisions to one button of a tool bar.
class CToolCmdUI : public CCmdUI {
public:
    // Changes just the enabled bit of the state read by command id, so the checked and other flags
    // survive. Setting m_bEnableChanged keeps DoUpdate from applying its own default afterwards.
    void Enable(BOOL on) override
    {
        m_bEnableChanged = TRUE;
        const LRESULT state = m_pOther->SendMessage(TB_GETSTATE, m_nID);
        const LRESULT wanted = on ? (state | TBSTATE_ENABLED) : (state & ~TBSTATE_ENABLED);
        if (wanted != state)
            m_pOther->SendMessage(TB_SETSTATE, m_nID, MAKELPARAM(wanted, 0));
    }
    // Maps 1 to checked and 2 to indeterminate; other values clear both. Both bits are removed
    // first, or a button going from 2 to 1 would carry the two together.
    void SetCheck(int check) override
    {
        const LRESULT state = m_pOther->SendMessage(TB_GETSTATE, m_nID);
        LRESULT wanted = state & ~(TBSTATE_CHECKED | TBSTATE_INDETERMINATE);
        if (check == 1)
            wanted |= TBSTATE_CHECKED;
        else if (check == 2)
            wanted |= TBSTATE_INDETERMINATE;
        if (wanted != state)
            m_pOther->SendMessage(TB_SETSTATE, m_nID, MAKELPARAM(wanted, 0));
    }
    void SetText(const wchar_t*) override {}
};

} // namespace

CToolBar::~CToolBar()
{
    // The control lets go of the image list before the list is destroyed, so it cannot draw from a
    // freed handle. The tool bar owns m_images; the control does not free it.
    if (m_hWnd)
        ::SendMessageW(m_hWnd, TB_SETIMAGELIST, 0, 0);
    if (m_images)
        ::ImageList_Destroy(m_images);
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id)
{
    return CreateEx(parent, 0, style, CRect(0, 0, 0, 0), id);
}

// Fails without a parent or when the window already exists. The rectangle is ignored: the control
// starts at zero size, and CCS_NORESIZE with CCS_NOPARENTALIGN keeps it from placing itself.
BOOL CToolBar::CreateEx(CWnd* parent, DWORD controlStyle, DWORD style, CRect, UINT id)
{
    if (!parent || m_hWnd)
        return FALSE;
    // Must come before the CBRS_TOOLTIPS test, because this call is what fills m_dwStyle.
    DWORD windowStyle = TakeBarStyle(style);
    windowStyle |= controlStyle | CCS_NODIVIDER | CCS_NOPARENTALIGN | CCS_NORESIZE | WS_CHILD;
    if (m_dwStyle & CBRS_TOOLTIPS)
        windowStyle |= TBSTYLE_TOOLTIPS;
    if (!CWnd::CreateEx(0, TOOLBARCLASSNAMEW, nullptr, windowStyle, 0, 0, 0, 0, parent->m_hWnd,
            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
        return FALSE;
    // The control has to know the size of TBBUTTON before any button is added.
    SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
    SendMessage(TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
    m_pDockSite = DYNAMIC_DOWNCAST(CFrameWnd, parent);
    if (m_pDockSite)
        m_pDockSite->AddControlBar(this);
    return TRUE;
}

BOOL CToolBar::LoadToolBar(UINT resourceId)
{
    return LoadToolBar(MAKEINTRESOURCEW(resourceId));
}

// Looks in the resource module, then in the program's own if that is a different one. A numeric
// name also selects the bitmap of the same number, and a missing bitmap does not make the call
// fail.
BOOL CToolBar::LoadToolBar(const wchar_t* resourceName)
{
    if (!m_hWnd)
        return FALSE;
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found = ::FindResourceW(module, resourceName, MAKEINTRESOURCEW(241));
    if (!found && module != AfxGetInstanceHandle()) {
        module = AfxGetInstanceHandle();
        found = ::FindResourceW(module, resourceName, MAKEINTRESOURCEW(241));
    }
    if (!found)
        return FALSE;
    const DWORD bytes = ::SizeofResource(module, found);
    const auto* data = static_cast<const WORD*>(::LockResource(::LoadResource(module, found)));
    // version, width, height, count, then one id per item.
    if (!data || bytes < 4 * sizeof(WORD) || data[0] != 1)
        return FALSE;
    const WORD count = data[3];
    // The check above makes data[3] readable; this one covers the ids. A count of 5 needs (4 + 5)
    // * 2 = 18 bytes.
    if (bytes < (4u + count) * sizeof(WORD))
        return FALSE;
    std::vector<UINT> ids(data + 4, data + 4 + count);
    // Stored before the calls below: SetButtons passes it to the control, and LoadBitmap uses its
    // width to cut the strip into images.
    m_sizeImage = { data[1], data[2] };
    if (!SetButtons(ids.data(), static_cast<int>(ids.size())))
        return FALSE;
    if (IS_INTRESOURCE(resourceName))
        LoadBitmap(static_cast<UINT>(reinterpret_cast<UINT_PTR>(resourceName)));
    return TRUE;
}

BOOL CToolBar::LoadBitmap(UINT resourceId)
{
    // Strips are drawn on light grey (192, 192, 192), which becomes transparent.
    HIMAGELIST images = ::ImageList_LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(resourceId), m_sizeImage.cx,
        0, RGB(192, 192, 192), IMAGE_BITMAP, LR_CREATEDIBSECTION);
    if (!images && AfxGetResourceHandle() != AfxGetInstanceHandle())
        images = ::ImageList_LoadImageW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(resourceId), m_sizeImage.cx, 0,
            RGB(192, 192, 192), IMAGE_BITMAP, LR_CREATEDIBSECTION);
    if (!images)
        return FALSE;
    // The control is switched to the new list before the old one is destroyed, so it keeps a valid
    // handle throughout.
    SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    if (m_images)
        ::ImageList_Destroy(m_images);
    m_images = images;
    SendMessage(TB_AUTOSIZE);
    return TRUE;
}

void CToolBar::SetSizes(SIZE button, SIZE image)
{
    m_sizeImage = image;
    SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(image.cx, image.cy));
    SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(button.cx, button.cy));
}

BOOL CToolBar::SetButtons(const UINT* ids, int count)
{
    if (!m_hWnd || count < 0)
        return FALSE;
    while (SendMessage(TB_BUTTONCOUNT) > 0)
        SendMessage(TB_DELETEBUTTON, 0);
    SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(m_sizeImage.cx, m_sizeImage.cy));
    std::vector<TBBUTTON> buttons(static_cast<size_t>(count));
    // Image numbers advance for real buttons only: ids {10, 0, 11} become image 0, a separator and
    // image 1. A null ids array gives nothing but separators.
    int image = 0;
    for (int index = 0; index < count; ++index) {
        TBBUTTON& button = buttons[static_cast<size_t>(index)];
        button = {};
        button.idCommand = ids ? static_cast<int>(ids[index]) : 0;
        if (button.idCommand == 0) {
            button.fsStyle = BTNS_SEP;
        } else {
            button.iBitmap = image++;
            button.fsState = TBSTATE_ENABLED;
            button.fsStyle = BTNS_BUTTON;
        }
    }
    if (count > 0 && !SendMessage(TB_ADDBUTTONSW, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(buttons.data())))
        return FALSE;
    SendMessage(TB_AUTOSIZE);
    return TRUE;
}

int CToolBar::GetCount() const
{
    return static_cast<int>(SendMessage(TB_BUTTONCOUNT));
}

int CToolBar::CommandToIndex(UINT id) const
{
    return static_cast<int>(SendMessage(TB_COMMANDTOINDEX, id));
}

// Returns 0 both for a separator and for an index the control rejects; OnUpdateCmdUI skips an item
// on that value.
UINT CToolBar::GetItemID(int index) const
{
    TBBUTTON button {};
    if (!SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button)))
        return 0;
    return static_cast<UINT>(button.idCommand);
}

void CToolBar::GetItemRect(int index, RECT* rect) const
{
    *rect = {};
    SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect));
}

// Packs the style in the low word and the state in the high word, as SetButtonStyle expects: a
// check button (2) that is enabled (4) gives 0x00040002.
UINT CToolBar::GetButtonStyle(int index) const
{
    TBBUTTON button {};
    if (!SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&button)))
        return 0;
    return MAKELONG(button.fsStyle, button.fsState);
}

void CToolBar::SetButtonStyle(int index, UINT style)
{
    TBBUTTONINFOW info {};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_BYINDEX | TBIF_STYLE | TBIF_STATE;
    info.fsStyle = static_cast<BYTE>(LOWORD(style));
    info.fsState = static_cast<BYTE>(HIWORD(style));
    // A caller passing a bare style has 0 in the high word; without this its button would end up
    // disabled.
    if (info.fsState == 0 && !(info.fsStyle & BTNS_SEP))
        info.fsState = TBSTATE_ENABLED;
    SendMessage(TB_SETBUTTONINFOW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info));
}

BOOL CToolBar::SetButtonText(int index, const wchar_t* text)
{
    TBBUTTONINFOW info {};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_BYINDEX | TBIF_TEXT;
    info.pszText = const_cast<wchar_t*>(text ? text : L"");
    return SendMessage(TB_SETBUTTONINFOW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&info)) != 0;
}

int CToolBar::CalcHeight(int width)
{
    // The button rows at this width (wrapping is the control's own).
    SIZE size {};
    SendMessage(TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&size));
    (void)width;
    const DWORD buttonSize = static_cast<DWORD>(SendMessage(TB_GETBUTTONSIZE));
    // Takes the taller of the reported extent and one button: an extent of 0 with buttons 22
    // pixels high gives 24.
    return std::max<int>(size.cy, HIWORD(buttonSize)) + 2;
}

void CToolBar::OnUpdateCmdUI(CWnd* target, BOOL disableIfNoHandler)
{
    CToolCmdUI state;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    for (UINT index = 0; index < state.m_nIndexMax; ++index) {
        const UINT id = GetItemID(static_cast<int>(index));
        if (id == 0)
            continue;
        state.m_nIndex = index;
        state.m_nID = id;
        state.DoUpdate(target, disableIfNoHandler);
    }
}

// ---------------------------------------------------------------- status bar

namespace {

// Applies update decisions to one pane of a status bar: a disabled
// indicator shows no text.
class CStatusCmdUI : public CCmdUI {
public:
    // SBPS_DISABLED hides the text without losing it: SetPaneStyle runs ApplyPanes, which sends an
    // empty string for a disabled pane and the stored text once it is enabled again.
    void Enable(BOOL on) override
    {
        m_bEnableChanged = TRUE;
        auto* bar = static_cast<CStatusBar*>(m_pOther);
        const UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex));
        const UINT wanted = on ? (style & ~SBPS_DISABLED) : (style | SBPS_DISABLED);
        if (wanted != style)
            bar->SetPaneStyle(static_cast<int>(m_nIndex), wanted);
    }
    void SetCheck(int check) override
    {
        auto* bar = static_cast<CStatusBar*>(m_pOther);
        const UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex));
        const UINT wanted = check ? (style | SBPS_POPOUT) : (style & ~SBPS_POPOUT);
        if (wanted != style)
            bar->SetPaneStyle(static_cast<int>(m_nIndex), wanted);
    }
    void SetText(const wchar_t* text) override
    {
        static_cast<CStatusBar*>(m_pOther)->SetPaneText(static_cast<int>(m_nIndex), text);
    }
};

// Texts of the keyboard indicators when the program's strings have none.
const wchar_t* IndicatorFallback(UINT id)
{
    switch (id) {
    case ID_INDICATOR_EXT: return L"EXT";
    case ID_INDICATOR_CAPS: return L"CAP";
    case ID_INDICATOR_NUM: return L"NUM";
    case ID_INDICATOR_SCRL: return L"SCRL";
    case ID_INDICATOR_OVR: return L"OVR";
    case ID_INDICATOR_REC: return L"REC";
    default: return L"";
    }
}

} // namespace

BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
    ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
    return CreateEx(parent, 0, style, id);
}

BOOL CStatusBar::CreateEx(CWnd* parent, DWORD controlStyle, DWORD style, UINT id)
{
    if (!parent || m_hWnd)
        return FALSE;
    DWORD windowStyle = TakeBarStyle(style) | controlStyle | CCS_NOPARENTALIGN | CCS_NORESIZE | WS_CHILD;
    // The sizing grip belongs to a frame the user can resize.
    if (parent->GetStyle() & WS_THICKFRAME)
        windowStyle |= SBARS_SIZEGRIP;
    if (!CWnd::CreateEx(0, STATUSCLASSNAMEW, nullptr, windowStyle, 0, 0, 0, 0, parent->m_hWnd,
            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
        return FALSE;
    m_pDockSite = DYNAMIC_DOWNCAST(CFrameWnd, parent);
    if (m_pDockSite)
        m_pDockSite->AddControlBar(this);
    return TRUE;
}

// Rebuilds the pane list, taking each text from the program's strings or the fallback and
// measuring it in the bar's own font. The limit of 255 keeps each index within the low byte that
// SB_SETTEXTW shares with drawing flags.
BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
    if (!m_hWnd || count < 0 || count > 255)
        return FALSE;
    m_panes.assign(static_cast<size_t>(count), Pane {});
    CClientDC dc(this);
    HGDIOBJ old = ::SelectObject(dc.m_hDC, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
    for (int index = 0; index < count; ++index) {
        Pane& pane = m_panes[static_cast<size_t>(index)];
        pane.id = ids ? ids[index] : 0;
        if (pane.id == ID_SEPARATOR) {
            // A separator stretches only in first place; further on it gets the normal style and
            // Pane's default width.
            pane.style = index == 0 ? SBPS_STRETCH | SBPS_NOBORDERS : SBPS_NORMAL;
            continue;
        }
        if (!pane.text.LoadString(pane.id))
            pane.text = IndicatorFallback(pane.id);
        SIZE extent {};
        ::GetTextExtentPoint32W(dc.m_hDC, pane.text, pane.text.GetLength(), &extent);
        // A text of 20 pixels with edges of 2 gives 20 + 4 + 6 = 30.
        pane.width = extent.cx + 2 * ::GetSystemMetrics(SM_CXEDGE) + 6;
    }
    ::SelectObject(dc.m_hDC, old);
    ApplyPanes();
    return TRUE;
}

// Sends the right edges first, then each text with its style. With a usable width of 400 and panes
// stretching, 50 and 50 wide, the fixed sum is 100, the spare width 300, and the edges are 300,
// 350 and -1.
void CStatusBar::ApplyPanes()
{
    if (!m_hWnd || m_panes.empty())
        return;
    CRect client;
    GetClientRect(&client);
    // The grip takes room at the right edge.
    int right = client.Width() - ((GetStyle() & SBARS_SIZEGRIP) ? ::GetSystemMetrics(SM_CXVSCROLL) : 0);
    int fixed = 0;
    int stretching = 0;
    for (const Pane& pane : m_panes) {
        if (pane.style & SBPS_STRETCH)
            ++stretching;
        else
            fixed += pane.width;
    }
    // Clamped at 0, so a bar narrower than its fixed panes does not move the edges backwards.
    const int spare = std::max(right - fixed, 0);
    std::vector<int> edges;
    int x = 0;
    for (const Pane& pane : m_panes) {
        // Stretching panes share the spare width by integer division; the last pane's open edge
        // takes up the remainder.
        x += (pane.style & SBPS_STRETCH) ? spare / std::max(stretching, 1) : pane.width;
        edges.push_back(x);
    }
    edges.back() = -1;  // the last pane runs to the edge
    SendMessage(SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    for (size_t index = 0; index < m_panes.size(); ++index) {
        const Pane& pane = m_panes[index];
        const wchar_t* text = (pane.style & SBPS_DISABLED) ? L"" : pane.text.GetString();
        // The index sits in the low byte and the drawing flags above it, so other bits of the
        // pane's style must be masked out.
        SendMessage(SB_SETTEXTW, index | (pane.style & (SBT_NOBORDERS | SBT_POPOUT | SBT_OWNERDRAW)),
            reinterpret_cast<LPARAM>(text));
    }
}

int CStatusBar::CommandToIndex(UINT id) const
{
    for (size_t index = 0; index < m_panes.size(); ++index) {
        if (m_panes[index].id == id)
            return static_cast<int>(index);
    }
    return -1;
}

UINT CStatusBar::GetItemID(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].id : 0;
}

void CStatusBar::GetItemRect(int index, RECT* rect) const
{
    *rect = {};
    SendMessage(SB_GETRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect));
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const
{
    id = style = 0;
    width = 0;
    if (index < 0 || index >= GetCount())
        return;
    const Pane& pane = m_panes[static_cast<size_t>(index)];
    id = pane.id;
    style = pane.style;
    width = pane.width;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    if (index < 0 || index >= GetCount())
        return;
    Pane& pane = m_panes[static_cast<size_t>(index)];
    pane.id = id;
    pane.style = style;
    pane.width = std::max(width, 0);
    ApplyPanes();
}

UINT CStatusBar::GetPaneStyle(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].style : 0;
}

void CStatusBar::SetPaneStyle(int index, UINT style)
{
    if (index < 0 || index >= GetCount() || m_panes[static_cast<size_t>(index)].style == style)
        return;
    m_panes[static_cast<size_t>(index)].style = style;
    ApplyPanes();
}

CString CStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].text : CString();
}

// Stores the text of a disabled pane without sending it; ApplyPanes shows it once the pane is
// enabled. The pane's width is not measured again. TRUE also covers a text that was already set.
BOOL CStatusBar::SetPaneText(int index, const wchar_t* text, BOOL update)
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    Pane& pane = m_panes[static_cast<size_t>(index)];
    const CString wanted = text ? text : L"";
    if (pane.text == wanted)
        return TRUE;
    pane.text = wanted;
    if (!(pane.style & SBPS_DISABLED))
        SendMessage(SB_SETTEXTW, static_cast<WPARAM>(index) | (pane.style & (SBT_NOBORDERS | SBT_POPOUT)),
            reinterpret_cast<LPARAM>(pane.text.GetString()));
    if (update)
        UpdateWindow();
    return TRUE;
}

int CStatusBar::CalcHeight(int)
{
    // The font's height with the control's borders.
    CClientDC dc(this);
    HGDIOBJ old = ::SelectObject(dc.m_hDC, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
    TEXTMETRICW metrics {};
    ::GetTextMetricsW(dc.m_hDC, &metrics);
    ::SelectObject(dc.m_hDC, old);
    int borders[3] = {};
    SendMessage(SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
    // With a text height of 16, a vertical border of 2 and an edge of 2 this gives 16 + 4 + 4 + 2
    // = 26.
    return metrics.tmHeight + 2 * borders[1] + 2 * ::GetSystemMetrics(SM_CYEDGE) + 2;
}

void CStatusBar::OnUpdateCmdUI(CWnd* target, BOOL disableIfNoHandler)
{
    CStatusCmdUI state;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(GetCount());
    for (UINT index = 0; index < state.m_nIndexMax; ++index) {
        const UINT id = m_panes[index].id;
        if (id == ID_SEPARATOR)
            continue;
        state.m_nIndex = index;
        state.m_nID = id;
        // An indicator with no handler stays as it is.
        state.DoUpdate(target, FALSE);
    }
    (void)disableIfNoHandler;
}

void CStatusBar::OnSize(UINT type, int cx, int cy)
{
    // The control handles the new size first; the pane edges are then worked out from the
    // resulting client width.
    Default();
    ApplyPanes();
    (void)type;
    (void)cx;
    (void)cy;
}
