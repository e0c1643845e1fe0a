/*
 * Turns a static control into a link by steering the stock painting: CtlColor supplies colours and
 * brush, and UseFont swaps the normal and hover fonts. Mouse tracking drives the hover state and a
 * timer shows the tip, which StopTip cancels on leaving, clicking, losing focus or a new text.
 * FitToText resizes the window around its text with one edge fixed, and needs the fit mode that
 * PreSubclassWindow derives from the alignment.
 */
#include "ui/toolkit/LinkStatic.h"

namespace {

constexpr UINT kTipDelayMilliseconds = 500;
constexpr DWORD kNoWrapBits = 0xC; // SS_LEFTNOWORDWRAP

} // namespace

BEGIN_MESSAGE_MAP(MektoLinkStatic, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_MOUSEHOVER, &MektoLinkStatic::OnMouseHover)
    ON_MESSAGE(WM_MOUSELEAVE, &MektoLinkStatic::OnMouseLeave)
    ON_WM_TIMER()
    ON_MESSAGE(WM_LINK_DRAW_FOCUS, &MektoLinkStatic::OnDrawFocus)
    ON_WM_SETCURSOR()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_MESSAGE(WM_SETTEXT, &MektoLinkStatic::OnSetText)
END_MESSAGE_MAP()

MektoLinkStatic::MektoLinkStatic(BOOL tipOnHover, BOOL fitToText)
    : m_backgroundColor(::GetSysColor(COLOR_BTNFACE)),
      m_handCursor(::LoadCursorW(nullptr, IDC_HAND)),
      m_tipOnHover(tipOnHover),
      m_fitToText(fitToText)
{
    m_backgroundBrush.CreateSolidBrush(m_backgroundColor);
}

MektoLinkStatic::~MektoLinkStatic() = default;

void MektoLinkStatic::PreSubclassWindow()
{
    CStatic::PreSubclassWindow();
    // The tip window is made once, even if the control is subclassed again.
    if (!m_tip.m_hWnd)
        m_tip.Create(this);
    CString text;
    GetWindowText(text);
    if (!text.IsEmpty()) {
        const DWORD style = GetStyle();
        // The alignment is read before it is removed below, since the fit mode has to remember
        // which edge stays in place. A control with no text at this point keeps mode 0, and
        // FitToText then leaves its size alone.
        m_fitMode = (style & SS_TYPEMASK) == SS_RIGHT ? 2 : 1;
        DWORD remove = kNoWrapBits;
        if ((style & SS_TYPEMASK) == SS_RIGHT)
            remove |= SS_RIGHT;
        ModifyStyle(remove, (style & WS_TABSTOP) ? SS_CENTER : 0);
    }
    // Without SS_NOTIFY a static control lets the mouse through to its parent and sends no
    // STN_CLICKED.
    ModifyStyle(0, SS_NOTIFY);
    // The fonts come before the fit, because the text is measured in the current font.
    UpdateFonts();
    FitToText(m_fitToText);
}

// Rebuilds both fonts from m_underlineMode and m_bold; call it after changing either. An underline
// mode outside 0 to 2 leaves the underline settings as they were.
void MektoLinkStatic::UpdateFonts()
{
    switch (m_underlineMode) {
    case 0:
        m_normalFont.Description().lfUnderline = FALSE;
        m_hoverFont.Description().lfUnderline = FALSE;
        break;
    case 1:
        m_normalFont.Description().lfUnderline = FALSE;
        m_hoverFont.Description().lfUnderline = TRUE;
        break;
    case 2:
        m_normalFont.Description().lfUnderline = TRUE;
        m_hoverFont.Description().lfUnderline = TRUE;
        break;
    default:
        break;
    }
    const LONG weight = m_bold ? FW_BOLD : FW_NORMAL;
    m_normalFont.Description().lfWeight = weight;
    m_hoverFont.Description().lfWeight = weight;
    m_normalFont.Recreate();
    m_hoverFont.Recreate();
    // Recreate has replaced the handles, so the window is given the current font anew.
    if (m_hWnd)
        UseFont(*m_currentFont);
}

void MektoLinkStatic::UseFont(FontEx& font)
{
    // Remembered even before a window exists, so that UpdateFonts and FitToText work with the font
    // in use.
    m_currentFont = &font;
    if (!font.Handle())
        font.Recreate();
    if (m_hWnd)
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font.Handle()), TRUE);
}

void MektoLinkStatic::FitToText(BOOL enabled)
{
    if (!enabled || !m_hWnd || m_fitMode == 0)
        return;
    CString text;
    GetWindowText(text);
    // Surrounding spaces do not count towards the width, and blank text keeps the old size.
    text.Trim();
    if (text.IsEmpty())
        return;
    CClientDC dc(this);
    HGDIOBJ old = ::SelectObject(dc.m_hDC, m_currentFont->Handle() ? m_currentFont->Handle() : GetFontHandle());
    SIZE extent {};
    ::GetTextExtentPoint32W(dc.m_hDC, text, text.GetLength(), &extent);
    ::SelectObject(dc.m_hDC, old);
    CRect place;
    GetWindowRect(&place);
    // MoveWindow takes parent coordinates, while GetWindowRect returns screen coordinates.
    if (CWnd* parent = GetParent())
        parent->ScreenToClient(&place);
    // With a text width of 80, a left edge at 10 puts the right edge at 96, including 6 pixels of
    // slack. In the other mode a right edge at 200 puts the left edge at 120.
    if (m_fitMode == 1)
        place.right = place.left + extent.cx + 6;
    else
        place.left = place.right - extent.cx;
    MoveWindow(&place, TRUE);
}

void MektoLinkStatic::StopTip()
{
    // Killing the timer also stops a tip that has not appeared yet.
    if (m_tipOnHover && m_hWnd)
        KillTimer(kLinkTipTimer);
    if (m_tip.m_hWnd && m_tip.IsShown())
        m_tip.Hide();
}

HBRUSH MektoLinkStatic::CtlColor(CDC* dc, UINT)
{
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(m_hovering ? m_hoverColor : m_normalColor);
    // The stock control draws its text after this returns and would cover a focus rectangle drawn
    // now, so the drawing is posted for later.
    if (::GetFocus() == m_hWnd)
        PostMessage(WM_LINK_DRAW_FOCUS, 0, 0);
    // The brush is a member and stays valid after the return; the control does not delete it.
    return m_backgroundBrush;
}

void MektoLinkStatic::OnMouseMove(UINT, CPoint)
{
    Default();
    if (m_tracking)
        return;
    // A hover time of 1 millisecond reports the mouse almost at once. A request is good for one
    // leave, so OnMouseLeave clears m_tracking and the next move asks again.
    TRACKMOUSEEVENT track {sizeof(track), TME_LEAVE | TME_HOVER, m_hWnd, 1};
    m_tracking = ::TrackMouseEvent(&track);
}

LRESULT MektoLinkStatic::OnMouseHover(WPARAM, LPARAM)
{
    m_hovering = TRUE;
    UseFont(m_hoverFont);
    if (m_tipOnHover)
        SetTimer(kLinkTipTimer, kTipDelayMilliseconds, nullptr);
    return 0;
}

LRESULT MektoLinkStatic::OnMouseLeave(WPARAM, LPARAM)
{
    m_hovering = FALSE;
    m_tracking = FALSE;
    UseFont(m_normalFont);
    if (m_tipOnHover)
        StopTip();
    return 0;
}

void MektoLinkStatic::OnTimer(UINT_PTR id)
{
    if (id == kLinkTipTimer) {
        // The tip is shown once per hover, so the repeating timer is stopped first. An empty
        // m_tipText falls back to the link's own text.
        KillTimer(kLinkTipTimer);
        CString text = m_tipText;
        if (text.IsEmpty())
            GetWindowText(text);
        CPoint cursor;
        ::GetCursorPos(&cursor);
        if (m_tip.m_hWnd)
            m_tip.Show(text, cursor);
    }
    Default();
}

LRESULT MektoLinkStatic::OnDrawFocus(WPARAM, LPARAM)
{
    CClientDC dc(this);
    CRect client;
    GetClientRect(&client);
    client.DeflateRect(1, 1);
    ::DrawFocusRect(dc.m_hDC, &client);
    return 0;
}

BOOL MektoLinkStatic::OnSetCursor(CWnd*, UINT, UINT)
{
    ::SetCursor(m_handCursor);
    return TRUE;
}

void MektoLinkStatic::OnSetFocus(CWnd*)
{
    Default();
    // Repainting from a fresh background goes through CtlColor, which posts the focus rectangle
    // while the link has the focus.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void MektoLinkStatic::OnKillFocus(CWnd*)
{
    StopTip();
    Default();
    // By now the focus is elsewhere, so this repaint wipes the rectangle and posts no new one.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

LRESULT MektoLinkStatic::OnSetText(WPARAM wParam, LPARAM lParam)
{
    StopTip();
    DefWindowProc(WM_SETTEXT, wParam, lParam);
    // The fit has to follow the default handling, which stores the text being measured.
    FitToText(m_fitToText);
    return 0;
}

BOOL MektoLinkStatic::PreTranslateMessage(MSG* msg)
{
    if (msg->hwnd == m_hWnd) {
        switch (msg->message) {
        case WM_KEYDOWN:
            // Space and Enter become a click at (1, 1), and TRUE swallows the key so that the
            // dialog does not act on it as well.
            if (msg->wParam == VK_SPACE || msg->wParam == VK_RETURN) {
                StopTip();
                PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
                return TRUE;
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            // A real click just hides the tip and then takes its normal way.
            StopTip();
            break;
        default:
            break;
        }
    }
    return CStatic::PreTranslateMessage(msg);
}
