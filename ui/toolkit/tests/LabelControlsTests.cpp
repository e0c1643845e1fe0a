// The static and label controls: the link's fitting, keyboard clicks, tip
// and fonts, separator lines on the pixels they draw,
// the title that passes the focus on, the label over a picture that leaves
// no trace of its old text, and the owner-drawn statics' painting.

#include "ui/toolkit/LabelControls.h"
#include "ui/toolkit/LinkStatic.h"
#include "ui/toolkit/ThemeService.h"

#include "ControlHost.h"
#include "platform/tests/DialogTestSetup.h"

#include <gtest/gtest.h>

namespace {

using namespace MektoTest;
using ControlTest::Canvas;
using ControlTest::Host;
using ControlTest::PixelOf;

CDialogTestApp theApp;
DialogEnvironment environment;

constexpr COLORREF kLineColor = RGB(208, 208, 191);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The rows of a canvas column that differ from the background.
std::vector<int> RowsOtherThan(const Canvas& canvas, int x, COLORREF background)
{
    std::vector<int> rows;
    for (int y = 0; y < canvas.Height(); ++y)
        if (canvas.At(x, y) != background)
            rows.push_back(y);
    return rows;
}

TEST(BevelLine, ThemedOneLineClassicTwo)
{
    // The theme question is asked between Acquire and Release, and before the line is constructed,
    // so both answers describe the same situation.
    ThemeService::Acquire();
    const BOOL themedHere = ThemeService::CanDrawThemed();
    ThemeService::Release();
    BevelLine line;
    EXPECT_EQ(themedHere, line.m_themed) << "the theme test is taken at construction";
    EXPECT_TRUE(line.m_themed) << "Wine's default theme is active";
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);

    // Black at the start means that any row DrawBackground fails to fill also differs from the
    // face colour and shows up in the list of rows.
    Canvas themed(60, 10, RGB(0, 0, 0));
    RECT all {0, 0, 60, 10};
    line.DrawBackground(themed.Dc(), &all);
    line.DrawLine(themed.Dc(), &all);
    // With a height of 10 the line falls on row 10 / 2 = 5, and the checks at x = 0 and 59 show
    // that it spans the full width.
    EXPECT_EQ((std::vector<int> {5}), RowsOtherThan(themed, 30, face)) << "one line below the middle";
    EXPECT_EQ(kLineColor, themed.At(30, 5));
    EXPECT_EQ(kLineColor, themed.At(0, 5));
    EXPECT_EQ(kLineColor, themed.At(59, 5));

    // Setting the field after construction forces the classic look on a themed system. The two
    // lines then sit on rows 4 and 5, on either side of the middle.
    line.m_themed = FALSE;
    Canvas classic(60, 10, RGB(0, 0, 0));
    line.DrawBackground(classic.Dc(), &all);
    line.DrawLine(classic.Dc(), &all);
    EXPECT_EQ(::GetSysColor(COLOR_BTNSHADOW), classic.At(30, 4)) << "shadow above";
    EXPECT_EQ(::GetSysColor(COLOR_BTNHIGHLIGHT), classic.At(30, 5)) << "highlight below";

    // Vertical, and the frame style.
    line.m_horizontal = FALSE;
    line.m_themed = TRUE;
    // Filled with the face colour from the start, because DrawBackground is not called here and
    // the pixel beside the line is compared with it.
    Canvas vertical(10, 40, face);
    RECT tall {0, 0, 10, 40};
    line.DrawLine(vertical.Dc(), &tall);
    // A vertical line uses the width in the same way: 10 / 2 = 5, so column 5 is coloured and
    // column 4 is not.
    EXPECT_EQ(kLineColor, vertical.At(5, 20));
    EXPECT_EQ(face, vertical.At(4, 20));

    // The frame is as thick as m_width: columns 0 and 1 carry the line colour and column 2 is
    // untouched.
    line.m_width = 2;
    Canvas frame(30, 20, face);
    RECT box {0, 0, 30, 20};
    line.DrawFrame(frame.Dc(), &box);
    EXPECT_EQ(kLineColor, frame.At(0, 10));
    EXPECT_EQ(kLineColor, frame.At(1, 10));
    EXPECT_EQ(face, frame.At(2, 10));
}

TEST(BevelLine, PaintsThroughItsWindowClass)
{
    Host host;
    BevelLine line;
    ASSERT_TRUE(line.CreateEx(0, kBevelLineClass, L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 20), &host, 1,
        nullptr));
    line.UpdateWindow();
    // The control is 10 pixels high, so row 5 holds the single line when themed and the highlight
    // when classic. One sample point serves both cases.
    EXPECT_EQ(line.m_themed ? kLineColor : ::GetSysColor(COLOR_BTNHIGHLIGHT), PixelOf(line.m_hWnd, 50, 5));
}

TEST(TitleGroup, NeverKeepsTheFocus)
{
    Host host;
    TitleGroup title;
    ASSERT_TRUE(title.CreateEx(0, kTitleGroupClass, L"Options", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
        CRect(10, 10, 200, 30), &host, 1, nullptr));
    CButton next;
    // Created after the title, so it follows it in the tab order and is the control that should
    // receive the focus. The title has WS_TABSTOP too, so it is not left out merely for lacking
    // the style.
    ASSERT_TRUE(next.Create(L"Next", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 40, 100, 60), &host, 2));
    host.SetActiveWindow();
    title.SetFocus();
    EXPECT_EQ(next.m_hWnd, ::GetFocus());
    EXPECT_EQ(FW_BOLD, title.ControlFont().Description().lfWeight);
}

// A parent that paints a red picture behind its children.
class PictureParent : public Host {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Erasing is handled here completely: wParam carries the DC, and returning 1 tells Windows
        // that the background is done, so Host's own erasing cannot paint over the red.
        if (message == WM_ERASEBKGND) {
            RECT client {};
            ::GetClientRect(m_hWnd, &client);
            HBRUSH red = ::CreateSolidBrush(kRed);
            ::FillRect(reinterpret_cast<HDC>(wParam), &client, red);
            ::DeleteObject(red);
            return 1;
        }
        return Host::WindowProc(message, wParam, lParam);
    }
};

TEST(TransparentLabel, NewTextLeavesNoTraceOfTheOld)
{
    PictureParent parent;
    parent.UpdateWindow();
    TransparentLabel label;
    ASSERT_TRUE(ControlTest::AttachNew(label, L"STATIC", L"WWWWWWWWWWWWWWWW", WS_VISIBLE | SS_LEFT,
        CRect(10, 10, 250, 40), parent, 5));
    // The style was not passed to AttachNew, so the label adds it when attached.
    EXPECT_TRUE(label.GetExStyle() & WS_EX_TRANSPARENT);
    parent.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    int whiteBefore = 0;
    // Column 60 is well to the right of where the label starts, x = 10, so the single W set later
    // does not reach into the part examined. Each column counts at most once, whichever of its two
    // rows is white.
    for (int x = 60; x < 230; ++x)
        whiteBefore += PixelOf(parent.m_hWnd, x, 18) == kWhite || PixelOf(parent.m_hWnd, x, 20) == kWhite;
    // If no old text could be seen here, finding none afterwards would prove nothing.
    ASSERT_GT(whiteBefore, 0) << "the old text shows in white on the picture";

    // The test asks for no redraw after this call, so the label itself must get the picture behind
    // it painted again.
    label.SetWindowText(L"W");
    int whiteAfter = 0;
    for (int x = 60; x < 230; ++x)
        for (int y = 10; y < 40; ++y)
            whiteAfter += PixelOf(parent.m_hWnd, x, y) != kRed;
    EXPECT_EQ(0, whiteAfter) << "only the picture where the old text was";

    label.SizeToText();
    CRect sized;
    label.GetWindowRect(&sized);
    EXPECT_LT(sized.Width(), 40);
    EXPECT_GT(sized.Width(), 0);
}

TEST(StaticControls, PaintTheirTextWithoutEraseFlicker)
{
    Host host;
    MektoStatic plain;
    ASSERT_TRUE(ControlTest::AttachNew(plain, L"STATIC", L"Static text", WS_VISIBLE, CRect(10, 10, 200, 30), host, 1));
    MektoLabel label;
    ASSERT_TRUE(ControlTest::AttachNew(label, L"STATIC", L"Label", WS_VISIBLE, CRect(10, 40, 200, 60), host, 2));
    MektoGroupBox group;
    ASSERT_TRUE(ControlTest::AttachNew(group, L"BUTTON", L"Group", WS_VISIBLE | BS_GROUPBOX, CRect(10, 70, 200, 130),
        host, 3));
    // WS_CLIPCHILDREN is not among the styles passed in; the group box adds it when it is
    // attached.
    EXPECT_TRUE(group.GetStyle() & WS_CLIPCHILDREN);
    MultilineText lines;
    ASSERT_TRUE(ControlTest::AttachNew(lines, L"STATIC", L"First line\r\nSecond line", WS_VISIBLE,
        CRect(10, 140, 200, 180), host, 4));
    ColorBoxLabel box;
    ASSERT_TRUE(box.CreateEx(0, kColorBoxLabelClass, L"Colour box", WS_CHILD | WS_VISIBLE, CRect(10, 190, 200, 215),
        &host, 5, nullptr));
    // Erases and paints the host and all its children before returning, so the pixels can be read
    // at once. The check of m_font further down also depends on this first paint.
    host.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);

    // x = 180 is near the right edge of the 190 pixel wide controls, past the short texts, so the
    // background is sampled and not a letter.
    EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), PixelOf(plain.m_hWnd, 180, 2));
    EXPECT_EQ(RGB(230, 243, 254), PixelOf(box.m_hWnd, 180, 12)) << "the box's fill";
    // Black text somewhere in the colour box and the multi-line text.
    const auto hasBlack = [](HWND window, int width, int height) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (PixelOf(window, x, y) == RGB(0, 0, 0))
                    return true;
        return false;
    };
    EXPECT_TRUE(hasBlack(box.m_hWnd, 120, 25));
    EXPECT_TRUE(hasBlack(lines.m_hWnd, 100, 40));
    LOGFONTW font {};
    ASSERT_TRUE(lines.m_font.GetLogFont(&font)) << "made at the first paint";
    EXPECT_FALSE(font.lfUnderline);
}

// ---------------------------------------------------------------- MektoLinkStatic

// The width of the text in the link's current font.
int TextWidth(MektoLinkStatic& link, const wchar_t* text)
{
    // Widths are measured with the font the link uses at that moment, because fixed numbers would
    // depend on the fonts and DPI of the machine.
    HDC dc = ::GetDC(link.m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, link.m_currentFont->Handle());
    SIZE extent {};
    ::GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(link.m_hWnd, dc);
    return extent.cx;
}

CRect RectInParent(CWnd& control)
{
    // Converted to the parent's client coordinates, the same ones the controls are created in, so
    // the edges compare directly with numbers such as 10 and 300.
    CRect rect;
    control.GetWindowRect(&rect);
    control.GetParent()->ScreenToClient(&rect);
    return rect;
}

TEST(LinkStatic, FitsItsTextWhenAttached)
{
    Host host;
    MektoLinkStatic centred(FALSE, TRUE);
    ASSERT_TRUE(ControlTest::AttachNew(centred, L"STATIC", L"www.example.com", WS_VISIBLE | WS_TABSTOP | SS_LEFT,
        CRect(10, 10, 300, 30), host, 1));
    EXPECT_EQ(static_cast<DWORD>(SS_CENTER), centred.GetStyle() & SS_TYPEMASK);
    // Without SS_NOTIFY a static control does not report mouse clicks to its parent, so a link
    // needs it even when its creator left it out.
    EXPECT_TRUE(centred.GetStyle() & SS_NOTIFY);
    const CRect fitted = RectInParent(centred);
    EXPECT_EQ(10, fitted.left);
    // The fitted width is the text's plus 6 pixels, and SS_LEFT has been replaced by SS_CENTER.
    // The left edge stays at 10, so the control shrinks from the right.
    EXPECT_EQ(TextWidth(centred, L"www.example.com") + 6, fitted.Width());
    EXPECT_EQ(20, fitted.Height()) << "the height stays";

    MektoLinkStatic right(FALSE, TRUE);
    ASSERT_TRUE(ControlTest::AttachNew(right, L"STATIC", L"Right link", WS_VISIBLE | SS_RIGHT, CRect(10, 40, 300, 60),
        host, 2));
    // The right-aligned style is recorded as fit mode 2 and then removed from the window, so the
    // mode is what remembers which edge to keep.
    EXPECT_EQ(2, right.m_fitMode);
    EXPECT_NE(static_cast<DWORD>(SS_RIGHT), right.GetStyle() & SS_TYPEMASK);
    const CRect grown = RectInParent(right);
    EXPECT_EQ(300, grown.right) << "the right edge stays";
    // This mode adds no extra pixels. With the right edge fixed at 300, the left edge moves to 300
    // minus the text width.
    EXPECT_EQ(TextWidth(right, L"Right link"), grown.Width());

    // New text fits again; blank text leaves the size.
    centred.SetWindowText(L"a");
    EXPECT_EQ(TextWidth(centred, L"a") + 6, RectInParent(centred).Width());
    const int before = RectInParent(centred).Width();
    // Blank text has a width of its own, but fitting to it would leave a link too small to see or
    // click, so the size made for "a" must remain.
    centred.SetWindowText(L"   ");
    EXPECT_EQ(before, RectInParent(centred).Width());
}

TEST(LinkStatic, SpaceAndEnterClickLikeTheMouse)
{
    Host host;
    MektoLinkStatic link(FALSE, FALSE);
    ASSERT_TRUE(ControlTest::AttachNew(link, L"STATIC", L"Open the folder", WS_VISIBLE | WS_TABSTOP,
        CRect(10, 10, 200, 30), host, 7));
    // Counts all click notices of control 7 since the host was created, so the expected numbers
    // below are running totals.
    const auto clicks = [&host] {
        int count = 0;
        for (const Host::Notice& notice : host.notices)
            count += notice.id == 7 && notice.code == STN_CLICKED;
        return count;
    };
    link.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    link.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    ControlTest::Pump();
    ASSERT_EQ(1, clicks()) << "the mouse";

    host.SetActiveWindow();
    link.SetFocus();
    for (const WPARAM key : {VK_SPACE, VK_RETURN}) {
        // Posted, not sent, so the key passes through the message loop that Pump runs, as a typed
        // key would.
        link.PostMessage(WM_KEYDOWN, key, 0);
        ControlTest::Pump();
        ControlTest::Pump();
    }
    // One click from the mouse plus one for each key.
    EXPECT_EQ(3, clicks()) << "space and Enter";
}

TEST(LinkStatic, HoverShowsTheTipOnTheTimerAndLeavingClickingOrNewTextHidesIt)
{
    Host host;
    MektoLinkStatic link(TRUE, FALSE);
    ASSERT_TRUE(ControlTest::AttachNew(link, L"STATIC", L"Link text", WS_VISIBLE, CRect(10, 10, 200, 30), host, 8));
    ASSERT_TRUE(link.m_tip.m_hWnd) << "made when attached";

    const auto hoverAndTime = [&link] {
        // Both messages are sent by hand, so the tip appears without a real mouse or any wait for
        // the timer.
        link.SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(3, 3));
        link.SendMessage(WM_TIMER, kLinkTipTimer);
    };
    hoverAndTime();
    ASSERT_TRUE(link.m_tip.IsShown());
    // While m_tipText is not set the tip shows the link's own text, and this width is the measure
    // for the longer tip below.
    const int linkTextWidth = link.m_tip.TipRect().Width();
    link.SendMessage(WM_MOUSELEAVE);
    EXPECT_FALSE(link.m_tip.IsShown()) << "leaving";

    // A tip text of its own, much longer than the link's text, makes a wider tip.
    link.m_tipText = L"https://example.com/a/much/longer/address/than/the/link";
    hoverAndTime();
    ASSERT_TRUE(link.m_tip.IsShown());
    EXPECT_GT(link.m_tip.TipRect().Width(), linkTextWidth + 50);
    // The message goes straight to PreTranslateMessage because SendMessage would bypass that step,
    // and this is where the tip is hidden on a click.
    MSG click {link.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3), 0, {0, 0}};
    link.PreTranslateMessage(&click);
    EXPECT_FALSE(link.m_tip.IsShown()) << "clicking";

    // The tip is brought up again before each way of hiding it, so every check sees a change from
    // shown to hidden.
    hoverAndTime();
    ASSERT_TRUE(link.m_tip.IsShown());
    link.SetWindowText(L"Other text");
    EXPECT_FALSE(link.m_tip.IsShown()) << "new text";
}

TEST(LinkStatic, UnderlineModeOneUnderlinesOnlyWhileHoveringAndBoldWaitsForUpdateFonts)
{
    Host host;
    MektoLinkStatic link(FALSE, FALSE);
    // Set before attaching, so the link's first fonts are already made for this mode.
    link.m_underlineMode = 1;
    ASSERT_TRUE(ControlTest::AttachNew(link, L"STATIC", L"Hover me", WS_VISIBLE, CRect(10, 10, 200, 30), host, 9));
    // Asks for the link's font handle on every call, so each check sees the font in use at that
    // moment and not an earlier copy.
    const auto shownFont = [&link] {
        LOGFONTW font {};
        ::GetObjectW(link.GetFontHandle(), sizeof(font), &font);
        return font;
    };
    EXPECT_FALSE(shownFont().lfUnderline);
    link.SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(3, 3));
    EXPECT_TRUE(shownFont().lfUnderline);
    link.SendMessage(WM_MOUSELEAVE);
    EXPECT_FALSE(shownFont().lfUnderline);

    // Changing the field alone leaves the existing fonts as they are; UpdateFonts makes them again
    // from the current settings, and only then does the weight become bold.
    link.m_bold = TRUE;
    EXPECT_EQ(FW_NORMAL, shownFont().lfWeight) << "not before UpdateFonts";
    link.UpdateFonts();
    EXPECT_EQ(FW_BOLD, shownFont().lfWeight);
}

} // namespace
