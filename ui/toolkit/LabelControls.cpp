/*
 * Paints labels, group boxes, separators and titles. The CStatic subclasses either let the stock
 * control draw into a DC passed to it or draw the window text themselves, while the BaseControl
 * ones fill their whole client area in OnPaint and so suppress background erasing. Fonts are made
 * on first use through EnsureFontOf, and lines and fills go through DrawStraightLine and FillWith.
 * TransparentLabel paints no background and depends on its parent to repaint beneath it when its
 * text changes.
 */
#include "ui/toolkit/LabelControls.h"

#include "ui/toolkit/MemDC.h"
#include "ui/toolkit/ThemeService.h"
#include "ui/toolkit/VisualStyles.h"

namespace {

// The default painting of the static control into a DC of ours, through the
// window procedure the framework subclassed.
void DefaultPaintInto(CWnd& window, HDC dc)
{
    // Calling DefWindowProc directly skips the message map; sending WM_PAINT instead would enter
    // OnPaint again without end.
    window.DefWindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    window.DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
}

// Creates the font at first need. A handle that already exists is returned as it is, so a change
// made to the description afterwards needs its own Recreate.
HFONT EnsureFontOf(FontEx& font)
{
    if (!font.Handle())
        font.Recreate();
    return font.Handle();
}

// A bold copy of the control's menu font.
void MakeBold(FontEx& font)
{
    // The weight has to be in the description before Recreate, which builds the font from it.
    font.Description().lfWeight = FW_BOLD;
    font.Recreate();
}

// An opaque text call with no text fills the rectangle without a brush to create and delete. It
// leaves the DC's background colour changed.
void FillWith(HDC dc, const RECT& rect, COLORREF color)
{
    ::SetBkColor(dc, color);
    ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

} // namespace

void DrawStraightLine(HDC dc, BOOL horizontal, int at, const RECT& span, COLORREF color)
{
    // The rectangle is one pixel thick because its right and bottom edges are exclusive: a
    // horizontal line at 5 covers 5 to 6, which is pixel row 5. Across the line, span is ignored.
    RECT line = horizontal ? RECT {span.left, at, span.right, at + 1} : RECT {at, span.top, at + 1, span.bottom};
    FillWith(dc, line, color);
}

// ---------------------------------------------------------------- MektoGroupBox

BEGIN_MESSAGE_MAP(MektoGroupBox, CStatic)
    ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL MektoGroupBox::PreCreateWindow(CREATESTRUCTW& create)
{
    // Clipping keeps the box from painting over the controls that sit inside or beside it.
    create.style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    return CStatic::PreCreateWindow(create);
}

void MektoGroupBox::PreSubclassWindow()
{
    // A control taken from a dialog template was created before this object was attached and did
    // not pass PreCreateWindow, so the styles are added here as well.
    ModifyStyle(0, WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
    CStatic::PreSubclassWindow();
}

void MektoGroupBox::OnPaint()
{
    CPaintDC paint(this);
    MemDC memory(&paint, this);
    CRect client;
    GetClientRect(&client);
    CWnd* parent = GetParent();
    // With a plain background the box is filled with its own colour; otherwise the parent is asked
    // to paint itself into this DC, so that its surface shows behind the box.
    if (!m_paintParentBehind) {
        FillWith(memory.m_hDC, client, m_backgroundColor);
    } else if (parent && parent->m_hWnd) {
        // MapWindowPoints turns the box's client area into parent coordinates, and the origin is
        // moved back by that offset. For a box at (20, 30) in its parent the shift is (-20, -30),
        // so the parent's pixel (20, 30) lands on (0, 0) here. The old origin is put back before
        // the box draws itself.
        CRect place = client;
        ::MapWindowPoints(m_hWnd, parent->m_hWnd, reinterpret_cast<POINT*>(&place), 2);
        POINT old {};
        ::OffsetViewportOrgEx(memory.m_hDC, -place.left, -place.top, &old);
        // These go to the parent's default procedure, so paint handlers in the parent's own
        // message map do not run.
        parent->DefWindowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory.m_hDC), 0);
        parent->DefWindowProc(WM_PAINT, reinterpret_cast<WPARAM>(memory.m_hDC), 0);
        ::SetViewportOrgEx(memory.m_hDC, old.x, old.y, nullptr);
    }
    // Frame and caption come last, on top of whichever background was drawn.
    DefaultPaintInto(*this, memory.m_hDC);
}

// ---------------------------------------------------------------- MektoLabel

BEGIN_MESSAGE_MAP(MektoLabel, CStatic)
    ON_WM_PAINT()
END_MESSAGE_MAP()

void MektoLabel::OnPaint()
{
    CPaintDC paint(this);
    MemDC memory(&paint, this);
    DefaultPaintInto(*this, memory.m_hDC);
}

// ---------------------------------------------------------------- MektoStatic

BEGIN_MESSAGE_MAP(MektoStatic, CStatic)
    ON_WM_PAINT()
END_MESSAGE_MAP()

void MektoStatic::OnPaint()
{
    CPaintDC paint(this);
    MemDC memory(&paint, this);
    CRect client;
    GetClientRect(&client);
    const HDC dc = memory.m_hDC;
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    // The previous font is kept and selected back at the end, so that m_font is not left selected
    // in the DC.
    HGDIOBJ old = ::SelectObject(dc, EnsureFontOf(m_font));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, m_textColor);
    // The text is drawn without DT_NOPREFIX, so an ampersand in it underlines the following
    // character instead of being shown.
    CString text;
    GetWindowText(text);
    ::DrawTextW(dc, text, text.GetLength(), &client, DT_SINGLELINE | DT_VCENTER);
    ::SelectObject(dc, old);
}

// ---------------------------------------------------------------- TransparentLabel

BEGIN_MESSAGE_MAP(TransparentLabel, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_PAINT()
    ON_MESSAGE(WM_SETTEXT, &TransparentLabel::OnSetText)
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

BOOL TransparentLabel::PreCreateWindow(CREATESTRUCTW& create)
{
    // The transparent style makes the siblings beneath the label paint before it, which matters
    // because OnPaint fills no background.
    create.dwExStyle |= WS_EX_TRANSPARENT;
    return CStatic::PreCreateWindow(create);
}

void TransparentLabel::PreSubclassWindow()
{
    // Labels from a dialog template skip PreCreateWindow and get the style here.
    ModifyStyleEx(0, WS_EX_TRANSPARENT);
    CStatic::PreSubclassWindow();
}

HFONT TransparentLabel::EnsureFont()
{
    return EnsureFontOf(m_font);
}

HBRUSH TransparentLabel::CtlColor(CDC* dc, UINT)
{
    dc->SetBkMode(TRANSPARENT);
    // A stock brush needs no deletion, and a hollow one paints nothing over the parent's picture.
    return static_cast<HBRUSH>(::GetStockObject(HOLLOW_BRUSH));
}

void TransparentLabel::OnPaint()
{
    CPaintDC paint(this);
    const HDC dc = paint.m_hDC;
    CRect client;
    GetClientRect(&client);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, m_textColor);
    HGDIOBJ old = ::SelectObject(dc, EnsureFont());
    const DWORD style = GetStyle();
    // By default the text wraps at word ends and ampersands show as typed. The control's style
    // bits then adjust this format.
    UINT format = DT_NOPREFIX | DT_WORDBREAK;
    const DWORD kind = style & SS_TYPEMASK;
    if (kind == SS_CENTER)
        format |= DT_CENTER;
    else if (kind == SS_RIGHT)
        format |= DT_RIGHT;
    // SS_CENTER is 1 and SS_RIGHT is 2, and both meet this mask, so centred and right-aligned
    // labels become one vertically centred line. A plain SS_LEFT label, whose type is 0, keeps
    // wrapping from the top.
    if (style & 0xB) {
        format &= ~DT_WORDBREAK;
        format |= DT_SINGLELINE | DT_VCENTER;
    }
    // The ellipsis kinds share one field of the style and are compared as a whole value, so at
    // most one of them applies.
    switch (style & SS_ELLIPSISMASK) {
    case SS_ENDELLIPSIS:
        format |= DT_END_ELLIPSIS;
        break;
    case SS_PATHELLIPSIS:
        format |= DT_PATH_ELLIPSIS;
        break;
    case SS_WORDELLIPSIS:
        format |= DT_WORD_ELLIPSIS;
        break;
    default:
        break;
    }
    CString text;
    GetWindowText(text);
    ::DrawTextW(dc, text, text.GetLength(), &client, format);
    ::SelectObject(dc, old);
}

LRESULT TransparentLabel::OnSetText(WPARAM wParam, LPARAM lParam)
{
    // The parent repaints its picture under the old text before the new text
    // is drawn: the label itself paints nothing behind its text.
    const auto redrawUnder = [this] {
        // Without a parent window there is nothing to repaint, and the text is still set.
        CWnd* parent = GetParent();
        if (!parent || !parent->m_hWnd)
            return;
        CRect place;
        GetWindowRect(&place);
        parent->ScreenToClient(&place);
        // The flags erase and repaint the area before returning and include child windows, so the
        // label is redrawn in the same pass.
        parent->RedrawWindow(&place, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
    };
    redrawUnder();
    // DefWindowProc stores the text. Calling SetWindowText here would send WM_SETTEXT and come
    // back into this handler.
    const LRESULT result = DefWindowProc(WM_SETTEXT, wParam, lParam);
    // The second pass clears away the old text and lets the label draw the new one.
    redrawUnder();
    return result;
}

BOOL TransparentLabel::OnSetCursor(CWnd*, UINT, UINT)
{
    // TRUE tells the system that the cursor has been chosen; without a cursor of its own the label
    // keeps the default behaviour.
    if (m_cursor) {
        ::SetCursor(m_cursor);
        return TRUE;
    }
    return static_cast<BOOL>(Default());
}

// Resizes the label to its text measured as a single line in its own font, keeping the top left
// corner. Line breaks are not taken into account. Call it again after changing the text or the
// font.
void TransparentLabel::SizeToText()
{
    CClientDC dc(this);
    HGDIOBJ old = ::SelectObject(dc.m_hDC, EnsureFont());
    CString text;
    GetWindowText(text);
    SIZE extent {};
    ::GetTextExtentPoint32W(dc.m_hDC, text, text.GetLength(), &extent);
    ::SelectObject(dc.m_hDC, old);
    SetWindowPos(nullptr, 0, 0, extent.cx, extent.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---------------------------------------------------------------- MultilineText

BEGIN_MESSAGE_MAP(MultilineText, CStatic)
    ON_WM_PAINT()
END_MESSAGE_MAP()

void MultilineText::OnPaint()
{
    CPaintDC paint(this);
    const HDC dc = paint.m_hDC;
    CRect client;
    GetClientRect(&client);
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    // The font is a copy of the control's current one without underline, made at the first
    // painting and kept. A font set on the control later is not picked up once this copy exists.
    if (!m_font.GetSafeHandle()) {
        LOGFONTW description {};
        HFONT current = GetFontHandle();
        // If the control reports no font, the system's GUI font serves as the pattern. If even
        // that cannot be read, m_font stays empty and the DC's own font is used.
        if (::GetObjectW(current ? current : ::GetStockObject(DEFAULT_GUI_FONT), sizeof(description), &description)) {
            description.lfUnderline = FALSE;
            m_font.CreateFontIndirect(&description);
        }
    }
    HGDIOBJ old = m_font.GetSafeHandle() ? ::SelectObject(dc, m_font.GetSafeHandle()) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 0));
    CString text;
    // The format has no DT_SINGLELINE, so line breaks in the text start new lines.
    GetWindowText(text);
    ::DrawTextW(dc, text, text.GetLength(), &client, DT_PATH_ELLIPSIS);
    if (old)
        ::SelectObject(dc, old);
}

// ---------------------------------------------------------------- BevelLine

BEGIN_MESSAGE_MAP(BevelLine, BaseControl)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BevelLine::BevelLine() : BaseControl(kBevelLineClass), m_backgroundColor(::GetSysColor(COLOR_BTNFACE))
{
    // The service is held just for this query. The answer is kept in m_themed, so a theme change
    // later does not alter the line unless that member is set.
    ThemeService::Acquire();
    m_themed = ThemeService::CanDrawThemed();
    ThemeService::Release();
}

void BevelLine::DrawBackground(CDC* dc, RECT* rect)
{
    FillWith(dc->m_hDC, *rect, m_backgroundColor);
}

void BevelLine::DrawLine(CDC* dc, const RECT* rect)
{
    const HDC target = dc->m_hDC;
    // The subtracted 1 accounts for the exclusive edge: for a height of 10 the middle is (0 + 10 -
    // 1) / 2 = 4.
    const int middle = m_horizontal ? (rect->top + rect->bottom - 1) / 2 : (rect->left + rect->right - 1) / 2;
    if (m_themed) {
        DrawStraightLine(target, m_horizontal, middle + 1, *rect, m_lineColor);
        return;
    }
    // A light line directly after a dark one gives the etched look. With a middle of 4 the shadow
    // lies on 4 and the highlight on 5.
    DrawStraightLine(target, m_horizontal, middle + 1, *rect, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawStraightLine(target, m_horizontal, middle, *rect, ::GetSysColor(COLOR_BTNSHADOW));
}

void BevelLine::DrawFrame(CDC* dc, RECT* rect)
{
    const HDC target = dc->m_hDC;
    if (m_themed) {
        // PS_INSIDEFRAME keeps a pen wider than one pixel within the rectangle, where a solid pen
        // would spill half its width outside.
        HPEN pen = ::CreatePen(PS_INSIDEFRAME, m_width, m_lineColor);
        HGDIOBJ oldPen = ::SelectObject(target, pen);
        HGDIOBJ oldBrush = ::SelectObject(target, ::GetStockObject(HOLLOW_BRUSH));
        ::Rectangle(target, rect->left, rect->top, rect->right, rect->bottom);
        ::SelectObject(target, oldBrush);
        ::SelectObject(target, oldPen);
        ::DeleteObject(pen);
        return;
    }
    CRect frame = *rect;
    // A thick classic frame is built from one-pixel rings, each one pixel further in: on 100 by 50
    // with a width of 2 the second ring is 98 by 48.
    for (int step = 0; step < m_width; ++step) {
        dc->Draw3dRect(&frame, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
        frame.DeflateRect(1, 1);
    }
}

void BevelLine::OnPaint()
{
    CPaintDC paint(this);
    MemDC memory(&paint, this);
    CRect client;
    GetClientRect(&client);
    DrawBackground(&memory, &client);
    // Other style values leave just the background.
    if (m_style == 0)
        DrawLine(&memory, &client);
    else if (m_style == 1)
        DrawFrame(&memory, &client);
}

BOOL BevelLine::OnEraseBkgnd(CDC*)
{
    // Claiming the erase done avoids a flash of background before OnPaint, which covers the whole
    // client area anyway.
    return TRUE;
}

// ---------------------------------------------------------------- ColorBoxLabel

BEGIN_MESSAGE_MAP(ColorBoxLabel, BaseControl)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

ColorBoxLabel::ColorBoxLabel() : BaseControl(kColorBoxLabelClass)
{
    MakeBold(m_font);
}

void ColorBoxLabel::OnPaint()
{
    CPaintDC paint(this);
    MemDC memory(&paint, this);
    const HDC dc = memory.m_hDC;
    CRect client;
    GetClientRect(&client);
    FillWith(dc, client, m_fillColor);
    HPEN pen = ::CreatePen(PS_SOLID, 1, m_frameColor);
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    // The hollow brush keeps Rectangle from painting over the fill just made.
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(HOLLOW_BRUSH));
    ::Rectangle(dc, client.left, client.top, client.right, client.bottom);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
    CRect textRect = client;
    // The text keeps 10 pixels from the sides and 1 from top and bottom: in a 100 by 20 box it may
    // use 10 to 90 and 1 to 19.
    textRect.DeflateRect(10, 1);
    HGDIOBJ oldFont = ::SelectObject(dc, EnsureFontOf(m_font));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, m_textColor);
    CString text;
    GetWindowText(text);
    ::DrawTextW(dc, text, text.GetLength(), &textRect, DT_SINGLELINE | DT_VCENTER);
    ::SelectObject(dc, oldFont);
}

BOOL ColorBoxLabel::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole box, so a separate erase would add nothing but flicker.
    return TRUE;
}

// ---------------------------------------------------------------- TitleGroup

BEGIN_MESSAGE_MAP(TitleGroup, BaseControl)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SETFOCUS()
END_MESSAGE_MAP()

TitleGroup::TitleGroup() : BaseControl(kTitleGroupClass), m_backgroundColor(::GetSysColor(COLOR_BTNFACE))
{
    MakeBold(m_font);
}

void TitleGroup::OnPaint()
{
    CPaintDC paint(this);
    MemDC memory(&paint, this);
    const HDC dc = memory.m_hDC;
    CRect client;
    GetClientRect(&client);
    FillWith(dc, client, m_backgroundColor);
    HGDIOBJ oldFont = ::SelectObject(dc, EnsureFontOf(m_font));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, m_textColor);
    CString text;
    GetWindowText(text);
    ::DrawTextW(dc, text, text.GetLength(), &client, DT_SINGLELINE | DT_VCENTER);
    // The width is taken while the title font is still selected; after the old font is back the
    // measure would not match the drawn text.
    SIZE extent {};
    ::GetTextExtentPoint32W(dc, text, text.GetLength(), &extent);
    ::SelectObject(dc, oldFont);
    const int y = (client.top + client.bottom - 1) / 2;
    // The line starts 10 pixels after the title: a title 60 pixels wide at the left edge puts its
    // start at 70. In a height of 20, y is 9, so the etched pair lies on rows 9 and 10.
    const RECT span {client.left + extent.cx + 10, client.top, client.right, client.bottom};
    if (m_lineStyle == 1) {
        DrawStraightLine(dc, TRUE, y + 1, span, ::GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawStraightLine(dc, TRUE, y, span, ::GetSysColor(COLOR_BTNSHADOW));
    } else if (m_lineStyle == 2) {
        DrawStraightLine(dc, TRUE, y, span, m_lineColor);
    }
}

BOOL TitleGroup::OnEraseBkgnd(CDC*)
{
    // As in the other custom controls, the background is part of OnPaint.
    return TRUE;
}

void TitleGroup::OnSetFocus(CWnd*)
{
    // A title is no stop for the keyboard: the focus moves on at once.
    HWND next = ::GetWindow(m_hWnd, GW_HWNDNEXT);
    // The last window in the sibling order has no successor and keeps the focus.
    if (next)
        ::SetFocus(next);
    Default();
}
