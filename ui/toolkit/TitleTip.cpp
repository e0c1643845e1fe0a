/*
 * Shows one line of text in a small borderless-looking pop-up sized to fit it. Create must come
 * before Show, which measures the text in the parent's font, places the window and records its
 * rectangle. That rectangle doubles as the shown state, so Hide resets it, and until then further
 * calls to Show are ignored. Mouse moves and keys are handed to the parent; a click or a key hides
 * the tip.
 */
#include "ui/toolkit/TitleTip.h"

#include "ui/toolkit/BaseDialog.h"

BEGIN_MESSAGE_MAP(TitleTip, CWnd)
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

TitleTip::TitleTip()
{
    // CS_DBLCLKS is needed for the window to receive double-click messages. A system colour index
    // plus one stands for a brush in a window class.
    RegisterControlClass(kTitleTipClass, ::LoadCursorW(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_INFOBK + 1)), CS_SAVEBITS | CS_DBLCLKS);
}

TitleTip::~TitleTip()
{
    if (m_hWnd)
        DestroyWindow();
    if (m_font)
        ::DeleteObject(m_font);
}

BOOL TitleTip::Create(CWnd* parent)
{
    m_parent = parent;
    const DWORD exStyle = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST;
    const BOOL created = CreateEx(exStyle, kTitleTipClass, nullptr, WS_POPUP | WS_CHILD | WS_BORDER, CRect(0, 0, 0, 0),
        parent, 0);
    // A layered window stays invisible until its attributes are set, even at full opacity.
    if (created)
        ::SetLayeredWindowAttributes(m_hWnd, 0, 255, LWA_ALPHA);
    return created;
}

void TitleTip::Show(const wchar_t* text, CPoint screenPoint)
{
    if (!m_hWnd || IsShown() || !m_parent)
        return;
    m_text = text ? text : L"";

    // The parent's font, plain: the tip shows an address, not a link.
    LOGFONTW font {};
    HFONT parentFont = m_parent->GetFontHandle();
    if (!parentFont || !::GetObjectW(parentFont, sizeof(font), &font))
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
    font.lfUnderline = FALSE;
    font.lfWeight = FW_NORMAL;
    // The old font is no longer selected into a device context here, as measuring and painting
    // both restore what they replaced.
    if (m_font)
        ::DeleteObject(m_font);
    m_font = ::CreateFontIndirectW(&font);

    HDC dc = ::GetDC(m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, m_font);
    SIZE extent {};
    ::GetTextExtentPoint32W(dc, m_text.GetString(), m_text.GetLength(), &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);

    CPoint point = screenPoint;
    m_parent->ScreenToClient(&point);
    // A text of 100 by 16 becomes 106 by 20 with its margins. For a parent point of (200, 50) the
    // shift is (147, 60), giving left 144, top 58, right 250, bottom 78.
    CRect rect(-3, -2, extent.cx + 3, extent.cy + 2);
    rect.OffsetRect(point.x - rect.Width() / 2, point.y + rect.Height() / 2);
    m_parent->ClientToScreen(&rect);

    m_rect = rect;
    SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
        SWP_NOACTIVATE | SWP_NOZORDER | SWP_SHOWWINDOW);
    Invalidate();
    UpdateWindow();
    m_cursor = screenPoint;
}

void TitleTip::Hide()
{
    if (!m_hWnd || !IsWindowVisible())
        return;
    // Position and size are kept; the recorded rectangle alone is reset.
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
    m_rect.SetRect(-1, -1, -1, -1);
    m_cursor.SetPoint(-1, -1);
}

BOOL TitleTip::PreTranslateMessage(MSG* msg)
{
    // Keys are posted to the parent and swallowed here, so the tip does not process them as well.
    if (msg->hwnd == m_hWnd && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN)) {
        Hide();
        if (m_parent)
            m_parent->PostMessage(msg->message, msg->wParam, msg->lParam);
        return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

void TitleTip::OnPaint()
{
    PAINTSTRUCT paint {};
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    CRect client;
    GetClientRect(&client);
    client.OffsetRect(-1, -1);
    HGDIOBJ old = ::SelectObject(dc, m_font ? m_font : ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_INFOTEXT));
    ::DrawTextW(dc, m_text.GetString(), m_text.GetLength(), &client,
        DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::EndPaint(m_hWnd, &paint);
}

void TitleTip::OnMouseMove(UINT flags, CPoint point)
{
    if (!m_parent)
        return;
    // The parent expects its own client coordinates, reached by way of the screen.
    ClientToScreen(&point);
    m_parent->ScreenToClient(&point);
    m_parent->SendMessage(WM_MOUSEMOVE, flags, MAKELPARAM(point.x, point.y));
}

void TitleTip::OnLButtonDown(UINT, CPoint)
{
    Hide();
}

void TitleTip::OnLButtonUp(UINT, CPoint)
{
    Hide();
}

void TitleTip::OnLButtonDblClk(UINT, CPoint)
{
    Hide();
}
