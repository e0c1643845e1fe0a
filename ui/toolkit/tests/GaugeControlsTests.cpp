// The gauges' range, position and repaint rules checked on the pixels they
// draw, the picture tip and the notification strip driven through messages.

#include "ui/toolkit/GaugeControls.h"

#include "ControlHost.h"
#include "platform/tests/DialogTestSetup.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace MektoTest;
using ControlTest::Canvas;
using ControlTest::Host;

// Checks gauges by painting them into a Canvas and reading pixels back, and checks the tip and the
// strip by sending them messages. Painting goes straight through Paint, so a gauge can be measured
// without a window, while the repaint-count tests create one under a Host. The Host also records
// the notices that the strip sends to its parent. Window, bitmap and GDI+ use relies on the
// application and environment objects set up here.
CDialogTestApp theApp;
DialogEnvironment environment;

// Inside of the frame pieces, drawn by the resource script.
constexpr COLORREF kFrameInside = RGB(244, 246, 248);

// The width of the highlight-coloured run on a row of a plain gauge's drawing.
int BarWidthOnRow(SkinGauge& gauge, int width, int row)
{
    // Starts black, so pixels the gauge leaves alone are not counted as bar. The height is fixed,
    // so the row must be below 20.
    Canvas canvas(width, 20, RGB(0, 0, 0));
    gauge.Paint(canvas.Dc(), CRect(0, 0, width, 20));
    // Read from the system at run time, so the count does not depend on the desktop's colours.
    const COLORREF bar = ::GetSysColor(COLOR_HIGHLIGHT);
    int count = 0;
    for (int x = 0; x < width; ++x)
        if (canvas.At(x, row) == bar)
            ++count;
    return count;
}

TEST(SkinGauge, RangeInEitherOrderAndClampedPositions)
{
    Host host;
    SkinGauge gauge(0);
    ASSERT_TRUE(gauge.CreateEx(0, kSkinGaugeClass, L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 30), &host, 60,
        nullptr));
    // Bounds given the wrong way round are swapped, so 0 becomes the lower one.
    gauge.SetRange(100, 0);
    EXPECT_EQ(0, gauge.Lower());
    EXPECT_EQ(100, gauge.Upper());

    gauge.SetPos(50);
    EXPECT_EQ(99, BarWidthOnRow(gauge, 200, 10)) << "198 pixels inside the frame, half of them";
    // Beyond the upper bound the position is clamped to 100, which fills all 198 inner pixels; -7
    // is clamped to 0 and draws none.
    gauge.SetPos(250);
    EXPECT_EQ(100, gauge.Position());
    EXPECT_EQ(198, BarWidthOnRow(gauge, 200, 10));
    gauge.SetPos(-7);
    EXPECT_EQ(0, gauge.Position());
    EXPECT_EQ(0, BarWidthOnRow(gauge, 200, 10));

    // Equal bounds draw the frame only.
    gauge.SetRange(5, 5);
    // The range is 0 wide here, so it cannot serve as a divisor for the bar's length.
    EXPECT_EQ(0, BarWidthOnRow(gauge, 200, 10));
}

TEST(SkinGauge, AWideRangeNeverWraps)
{
    SkinGauge gauge(0);
    gauge.SetRange(0, INT_MAX);
    // 1073741824 of 2147483647 is just over half, so 198 pixels give 99 even when rounded down;
    // one less would fall just short of 99. The product with 198 does not fit in 32 bits.
    gauge.SetPos(INT_MAX / 2 + 1);
    EXPECT_EQ(99, BarWidthOnRow(gauge, 200, 10));
    gauge.SetPos(INT_MAX);
    EXPECT_EQ(198, BarWidthOnRow(gauge, 200, 10));
    // From INT_MIN to INT_MAX the range itself is too large for an int. At the top the edge is the
    // start, 1, plus the full width of 198.
    EXPECT_EQ(1 + 198, SkinGauge::BarEdge(1, 198, INT_MAX, INT_MIN, INT_MAX));
}

TEST(SkinGauge, ADelayedBurstPaintsOnceWhenTheTimerFiresAndTheEndsPaintAtOnce)
{
    Host host;
    // A non-zero argument makes the gauge hold positions back until its timer; the tests that pass
    // 0 see them at once.
    SkinGauge gauge(10);
    ASSERT_TRUE(gauge.CreateEx(0, kSkinGaugeClass, L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 30), &host, 61,
        nullptr));
    for (int position = 5; position <= 40; position += 5)
        gauge.SetPos(position);
    EXPECT_EQ(0, gauge.RepaintCount());
    EXPECT_EQ(0, gauge.Position()) << "nothing moves before the timer";
    // Sent by hand, so the test need not wait for the timer. Of the eight positions held back,
    // only the last, 40, is shown.
    gauge.SendMessage(WM_TIMER, 0);
    EXPECT_EQ(1, gauge.RepaintCount());
    EXPECT_EQ(40, gauge.Position());

    // No range was set, so 100 is the upper bound the gauge starts with. Neither end waits for the
    // timer.
    gauge.SetPos(100);
    EXPECT_EQ(2, gauge.RepaintCount()) << "the upper bound shows at once";
    gauge.SetPos(0);
    EXPECT_EQ(3, gauge.RepaintCount()) << "0 shows at once";
}

TEST(SkinGauge, TheRepaintStepHoldsBackSmallChanges)
{
    Host host;
    SkinGauge gauge(0);
    gauge.m_repaintStep = 10;
    ASSERT_TRUE(gauge.CreateEx(0, kSkinGaugeClass, L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 30), &host, 62,
        nullptr));
    // The position is stored although nothing is repainted, since 4 is less than the step of 10.
    gauge.SetPos(4);
    EXPECT_EQ(4, gauge.Position());
    EXPECT_EQ(0, gauge.RepaintCount());
    // The change is 12 from the 0 last drawn but only 8 from the 4 last set, so comparing with the
    // last set position would hold this one back.
    gauge.SetPos(12);
    EXPECT_EQ(1, gauge.RepaintCount());
}

TEST(MektoSkinGauge, PiecesDrawTheBarAndTheMarqueeLeavesAtBothEnds)
{
    Host host;
    MektoSkinGauge gauge;
    ASSERT_TRUE(gauge.CreateEx(0, kSkinGaugeClass, L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 28), &host, 63,
        nullptr));
    ASSERT_TRUE(gauge.m_barFill.GetSafeHandle()) << "bitmap 384 in the resources";
    gauge.SetPos(50);
    // Half of 200 puts the bar's end near x 100, so 50 is sampled inside it and 150 beyond it.
    Canvas normal(200, 18, RGB(0, 0, 0));
    gauge.Paint(normal.Dc(), CRect(0, 0, 200, 18));
    EXPECT_NE(kFrameInside, normal.At(50, 9)) << "bar";
    EXPECT_EQ(kFrameInside, normal.At(150, 9)) << "frame beyond the bar";

    gauge.m_marquee = TRUE;
    // With the formula below, the head is at -20 for position 0 and at 280 for 100. Its 80-pixel
    // trail then starts at 200, so both ends leave the gauge empty.
    for (const int position : {0, 100}) {
        gauge.SetPos(position);
        Canvas canvas(200, 18, RGB(0, 0, 0));
        gauge.Paint(canvas.Dc(), CRect(0, 0, 200, 18));
        // Two pixels at each side are left out because the frame's border is drawn there.
        for (int x = 2; x < 198; ++x)
            ASSERT_EQ(kFrameInside, canvas.At(x, 9)) << "highlight at x " << x << ", position " << position;
    }
    gauge.SetPos(50);
    Canvas middle(200, 18, RGB(0, 0, 0));
    gauge.Paint(middle.Dc(), CRect(0, 0, 200, 18));
    // Head at (200 + 20 + 80) / 100 x 50 - 20 = 130: the trail fades towards the left.
    EXPECT_NE(kFrameInside, middle.At(129, 9));
    // The trail reaches back from 130 to about 50, so x 20 shows plain frame.
    EXPECT_EQ(kFrameInside, middle.At(20, 9));
}

// ---------------------------------------------------------------- picture tip

class WheelTarget : public CWnd {
public:
    std::vector<std::pair<WPARAM, LPARAM>> wheels;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_MOUSEWHEEL)
            wheels.push_back({wParam, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

TEST(PictureTip, ShowsBelowItsAnchorAtThePictureSizeAndPassesTheWheelOn)
{
    Host host;
    WheelTarget target;
    ASSERT_TRUE(target.CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &host, 70, nullptr));
    // Made with new because the object deletes itself along with its window; a local would be
    // freed twice.
    auto* tip = new MektoToolTipCtrl;
    ASSERT_TRUE(tip->m_hWnd);
    EXPECT_TRUE(tip->GetExStyle() & WS_EX_LAYERED);
    EXPECT_FALSE(tip->IsWindowVisible());

    tip->ShowAt(CRect(100, 100, 180, 120));
    EXPECT_FALSE(tip->IsWindowVisible()) << "nothing to show without a picture";

    auto picture = std::make_shared<Gdiplus::Bitmap>(64, 48, PixelFormat32bppARGB);
    tip->m_picture = picture;
    tip->m_wheelTarget = target.m_hWnd;
    tip->ShowAt(CRect(100, 100, 180, 120));
    EXPECT_TRUE(tip->IsWindowVisible());
    CRect shown;
    tip->GetWindowRect(&shown);
    // The left edge and top come from the anchor's left and bottom, 100 and 120. Adding the
    // picture's 64 by 48 gives 164 and 168.
    EXPECT_EQ(CRect(100, 120, 164, 168), shown);

    // The wheel distance is signed and sits in the high word; the cast keeps its 16 bits when it
    // is negative.
    const WPARAM wParam = MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA));
    tip->SendMessage(WM_MOUSEWHEEL, wParam, MAKELPARAM(120, 130));
    // Lets a posted message arrive before the count is checked.
    ControlTest::Pump();
    ASSERT_EQ(1u, target.wheels.size());
    EXPECT_EQ(wParam, target.wheels[0].first);
    EXPECT_EQ(static_cast<LPARAM>(MAKELPARAM(120, 130)), target.wheels[0].second);
    tip->DestroyWindow(); // the tip deletes itself
}

// ---------------------------------------------------------------- notification strip

TEST(NotificationStrip, HidesAnEmptyMessageAndReportsClicksByCode)
{
    Host host;
    NotificationCtrl strip;
    const wchar_t* windowClass = AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW), nullptr);
    ASSERT_TRUE(strip.CreateEx(0, windowClass, L"An update is ready", WS_CHILD | WS_VISIBLE, CRect(0, 0, 500, 32),
        &host, 80, nullptr));
    ASSERT_TRUE(strip.m_label.m_hWnd);
    ASSERT_TRUE(strip.m_closeButton.m_hWnd);
    EXPECT_FALSE(strip.m_label.IsWindowVisible());

    strip.SetMessageText(L"");
    EXPECT_FALSE(strip.m_label.IsWindowVisible());
    strip.SetMessageText(L"Install now");
    EXPECT_TRUE(strip.m_label.IsWindowVisible());
    // In the strip's client coordinates, so the label's screen rectangle is converted before the
    // two are compared.
    const CRect title = strip.TitleRect();
    CRect label;
    strip.m_label.GetWindowRect(&label);
    strip.ScreenToClient(&label);
    EXPECT_GT(label.left, title.right) << "the message follows the title";
    strip.SetMessageText(nullptr);
    EXPECT_FALSE(strip.m_label.IsWindowVisible());
    // The null text has just hidden the label, so it is shown again for the click below.
    strip.SetMessageText(L"Install now");

    // Drops what the setup sent, so that only the two clicks are counted.
    host.notices.clear();
    strip.m_label.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    strip.m_label.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    strip.m_closeButton.SendMessage(BM_CLICK);
    std::vector<UINT> codes;
    // The host can hear from other children too, so only the strip's own notices are kept, and
    // each must carry the id 80 given at creation.
    for (const Host::Notice& notice : host.notices)
        if (notice.from == strip.m_hWnd) {
            codes.push_back(notice.code);
            EXPECT_EQ(80u, notice.id);
        }
    // In click order: the message label reports 2, then the close button reports 1.
    EXPECT_EQ((std::vector<UINT> {2, 1}), codes);

    // The close button sits as far from the right edge as from the top.
    CRect close;
    strip.m_closeButton.GetWindowRect(&close);
    strip.ScreenToClient(&close);
    // The strip is 500 wide, so 500 less the button's right edge is the gap on that side.
    EXPECT_EQ(close.top, 500 - close.right);
}

} // namespace
