// The static and label controls: separator lines on the pixels they draw,
// the title that passes the focus on, the label over a picture that leaves
// no trace of its old text, and the owner-drawn statics' painting.

#include "ui/toolkit/LabelControls.h"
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
    ThemeService::Acquire();
    const BOOL themedHere = ThemeService::CanDrawThemed();
    ThemeService::Release();
    BevelLine line;
    EXPECT_EQ(themedHere, line.m_themed) << "the theme test is taken at construction";
    EXPECT_TRUE(line.m_themed) << "Wine's default theme is active";
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);

    Canvas themed(60, 10, RGB(0, 0, 0));
    RECT all {0, 0, 60, 10};
    line.DrawBackground(themed.Dc(), &all);
    line.DrawLine(themed.Dc(), &all);
    EXPECT_EQ((std::vector<int> {5}), RowsOtherThan(themed, 30, face)) << "one line below the middle";
    EXPECT_EQ(kLineColor, themed.At(30, 5));
    EXPECT_EQ(kLineColor, themed.At(0, 5));
    EXPECT_EQ(kLineColor, themed.At(59, 5));

    line.m_themed = FALSE;
    Canvas classic(60, 10, RGB(0, 0, 0));
    line.DrawBackground(classic.Dc(), &all);
    line.DrawLine(classic.Dc(), &all);
    EXPECT_EQ(::GetSysColor(COLOR_BTNSHADOW), classic.At(30, 4)) << "shadow above";
    EXPECT_EQ(::GetSysColor(COLOR_BTNHIGHLIGHT), classic.At(30, 5)) << "highlight below";

    // Vertical, and the frame style.
    line.m_horizontal = FALSE;
    line.m_themed = TRUE;
    Canvas vertical(10, 40, face);
    RECT tall {0, 0, 10, 40};
    line.DrawLine(vertical.Dc(), &tall);
    EXPECT_EQ(kLineColor, vertical.At(5, 20));
    EXPECT_EQ(face, vertical.At(4, 20));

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
    EXPECT_EQ(line.m_themed ? kLineColor : ::GetSysColor(COLOR_BTNHIGHLIGHT), PixelOf(line.m_hWnd, 50, 5));
}

TEST(TitleGroup, NeverKeepsTheFocus)
{
    Host host;
    TitleGroup title;
    ASSERT_TRUE(title.CreateEx(0, kTitleGroupClass, L"Options", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
        CRect(10, 10, 200, 30), &host, 1, nullptr));
    CButton next;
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
    EXPECT_TRUE(label.GetExStyle() & WS_EX_TRANSPARENT);
    parent.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    int whiteBefore = 0;
    for (int x = 60; x < 230; ++x)
        whiteBefore += PixelOf(parent.m_hWnd, x, 18) == kWhite || PixelOf(parent.m_hWnd, x, 20) == kWhite;
    ASSERT_GT(whiteBefore, 0) << "the old text shows in white on the picture";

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
    EXPECT_TRUE(group.GetStyle() & WS_CLIPCHILDREN);
    MultilineText lines;
    ASSERT_TRUE(ControlTest::AttachNew(lines, L"STATIC", L"First line\r\nSecond line", WS_VISIBLE,
        CRect(10, 140, 200, 180), host, 4));
    ColorBoxLabel box;
    ASSERT_TRUE(box.CreateEx(0, kColorBoxLabelClass, L"Colour box", WS_CHILD | WS_VISIBLE, CRect(10, 190, 200, 215),
        &host, 5, nullptr));
    host.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);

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

} // namespace
