// The visual-styles binding and its service, the off-screen DC, and the
// 32-bit icons checked on the pixels of memory bitmaps.

#include "ui/toolkit/Icon32.h"
#include "ui/toolkit/MemDC.h"
#include "ui/toolkit/ThemeService.h"
#include "ui/toolkit/VisualStyles.h"

#include "platform/tests/DialogTestSetup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace MektoTest;

CDialogTestApp theApp;
DialogEnvironment environment;

constexpr COLORREF kGrey = RGB(100, 100, 100);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// Blue at alpha 128 over the grey.
constexpr COLORREF kHalfBlueOnGrey = RGB(49, 49, 177);

// A 32-bit memory bitmap filled with one colour, read back pixel by pixel.
class Canvas {
public:
    Canvas(int width, int height, COLORREF fill) : width_(width), height_(height)
    {
        dc_ = ::CreateCompatibleDC(nullptr);
        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        // A negative height makes the bitmap top-down, so row 0 is the top one. At relies on this
        // when it computes an address from y.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        // The bitmap selected before is kept because a bitmap cannot be deleted while a DC holds
        // it; the destructor puts the old one back first, then deletes.
        old_ = ::SelectObject(dc_, bitmap_);
        HBRUSH brush = ::CreateSolidBrush(fill);
        RECT all {0, 0, width, height};
        ::FillRect(dc_, &all, brush);
        ::DeleteObject(brush);
    }
    ~Canvas()
    {
        ::SelectObject(dc_, old_);
        ::DeleteObject(bitmap_);
        ::DeleteDC(dc_);
    }
    // The object owns a DC and a bitmap; a copy would delete both a second time.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC Dc() const { return dc_; }
    // GDI may batch drawing calls, so they are flushed before the memory is read directly. The
    // coordinates are not checked and must lie inside the canvas.
    COLORREF At(int x, int y) const
    {
        ::GdiFlush();
        // Each pixel takes four bytes in the order blue, green, red, unused, and rows of 32 bits
        // need no padding. On a canvas 80 wide, (35, 35) is at byte (35 * 80 + 35) * 4 = 11340.
        const BYTE* pixel = bits_ + (static_cast<size_t>(y) * width_ + x) * 4;
        return RGB(pixel[2], pixel[1], pixel[0]);
    }

private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    // Points into the memory of the bitmap and goes away with it, so it is not freed separately.
    BYTE* bits_ = nullptr;
};

// The test icon: 48 x 48, its quarters opaque red, blue at alpha 128, clear
// green and opaque white (top-left, top-right, bottom-left, bottom-right).
Icon32* LoadQuarters()
{
    // The caller becomes the owner: the tests put the icon into a unique_ptr or hand it to an
    // Icon32List.
    auto* icon = new Icon32;
    HRSRC resource = ::FindResourceW(nullptr, MAKEINTRESOURCEW(200), L"ICON32");
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and compiles only
    // in functions returning void.
    EXPECT_TRUE(icon->LoadFromResource(resource, nullptr));
    return icon;
}

// Colours within one step per channel (GDI+ filtering at the edges aside).
bool Near(COLORREF expected, COLORREF actual, int tolerance = 1)
{
    // The channel bytes are promoted to int before the subtraction, so a difference may be
    // negative and abs gives the true distance.
    return std::abs(GetRValue(expected) - GetRValue(actual)) <= tolerance
        && std::abs(GetGValue(expected) - GetGValue(actual)) <= tolerance
        && std::abs(GetBValue(expected) - GetBValue(actual)) <= tolerance;
}

// On failure the arguments are evaluated once more for the message. The hexadecimal value shows
// blue first and red last, as a COLORREF stores them, so red prints as 0xff.
#define EXPECT_COLOUR(expected, actual) \
    EXPECT_TRUE(Near(expected, actual)) << std::hex << "expected 0x" << (expected) << ", got 0x" << (actual)

// ---------------------------------------------------------------- binding

TEST(VisualStyles, TwoHoldersBindOnceAndTheLastReleaseUnbinds)
{
    // The service and the bind count are shared by the whole process. The test needs both at zero
    // at the start, which is why every test that binds or acquires here gives it back before it
    // ends.
    ASSERT_EQ(nullptr, ThemeService::Instance());
    ASSERT_EQ(0, VisualStyles::BindCount());
    ThemeService* first = ThemeService::Acquire();
    ThemeService* second = ThemeService::Acquire();
    EXPECT_EQ(first, second);
    EXPECT_EQ(2, ThemeService::HolderCount());
    EXPECT_EQ(1, VisualStyles::BindCount()) << "one bind for the service's life";
    ASSERT_NE(nullptr, VisualStyles::BoundModule());
    {
        // A ThemeData holds a bind of its own beside the service's, so the count is 2 within these
        // braces and falls to 1 when it is destroyed.
        ThemeData theme;
        EXPECT_EQ(2, VisualStyles::BindCount());
    }
    EXPECT_EQ(1, VisualStyles::BindCount());
    // One of two holders leaves: instance and module must survive. The next Release is the last
    // and must clear the instance, the module and each address in the table.
    ThemeService::Release();
    EXPECT_NE(nullptr, ThemeService::Instance());
    EXPECT_NE(nullptr, VisualStyles::BoundModule());
    ThemeService::Release();
    EXPECT_EQ(nullptr, ThemeService::Instance());
    EXPECT_EQ(0, VisualStyles::BindCount());
    EXPECT_EQ(nullptr, VisualStyles::BoundModule());
    for (int entry = 0; entry < VisualStyles::kEntryPointCount; ++entry)
        EXPECT_EQ(nullptr, VisualStyles::EntryPointAddress(static_cast<VisualStyles::EntryPoint>(entry)));
    // A release too many changes nothing.
    ThemeService::Release();
    UnbindVisualStyles();
    EXPECT_EQ(0, VisualStyles::BindCount());
}

TEST(VisualStyles, EntryPointsAreBoundByNameAndMissingOnesStayNull)
{
    // Fixes the size of the table. The names checked below come from different places in the
    // enumeration, so an entry inserted or dropped on one side alone is likely to show as a
    // shifted name.
    EXPECT_EQ(69, VisualStyles::kEntryPointCount);
    EXPECT_STREQ("OpenThemeData", VisualStyles::EntryPointName(VisualStyles::kOpenThemeData));
    EXPECT_STREQ("GetThemeTransitionDuration", VisualStyles::EntryPointName(VisualStyles::kGetThemeTransitionDuration));
    EXPECT_STREQ("DrawThemeParentBackgroundEx", VisualStyles::EntryPointName(VisualStyles::kDrawThemeParentBackgroundEx));
    ASSERT_TRUE(BindVisualStyles());
    for (const auto entry : {VisualStyles::kOpenThemeData, VisualStyles::kCloseThemeData,
             VisualStyles::kDrawThemeBackground, VisualStyles::kDrawThemeText, VisualStyles::kIsThemeActive,
             VisualStyles::kIsAppThemed, VisualStyles::kSetWindowTheme})
        EXPECT_NE(nullptr, VisualStyles::EntryPointAddress(entry)) << VisualStyles::EntryPointName(entry);
    // Each bound address is the library's own export of that name.
    for (int entry = 0; entry < VisualStyles::kEntryPointCount; ++entry) {
        const auto point = static_cast<VisualStyles::EntryPoint>(entry);
        // An export the library lacks gives null from GetProcAddress as well, so the one
        // comparison covers both the bound entries and the missing ones.
        EXPECT_EQ(::GetProcAddress(VisualStyles::BoundModule(), VisualStyles::EntryPointName(point)),
            VisualStyles::EntryPointAddress(point));
    }
    // Brings the bind count back to zero, which the test of the two holders asserts at its start.
    UnbindVisualStyles();
}

TEST(VisualStyles, ThemedDrawingNeedsTheServiceItsFlagAndAThemedSystem)
{
    EXPECT_FALSE(ThemeService::CanDrawThemed()) << "no service";
    ThemeService* service = ThemeService::Acquire();
    // A fresh Wine prefix answers that the application and the theme are themed.
    EXPECT_TRUE(ThemeService::CanDrawThemed());
    // The flag belongs to the shared service object, so it is set back to TRUE before the test
    // goes on.
    service->m_themedDrawingWanted = FALSE;
    EXPECT_FALSE(ThemeService::CanDrawThemed());
    service->m_themedDrawingWanted = TRUE;

    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, L"BUTTON", L"", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr));
    ThemeData theme;
    EXPECT_TRUE(theme.Open(L"BUTTON", window.m_hWnd));
    EXPECT_NE(nullptr, theme.Handle());
    ThemeData missing;
    // An unknown class name must fail and leave the handle null, even though the library is bound
    // and the window is valid.
    EXPECT_FALSE(missing.Open(L"NoSuchThemeClass", window.m_hWnd));
    EXPECT_EQ(nullptr, missing.Handle());
    window.DestroyWindow();
    // The two ThemeData objects are still alive here. They hold their own binds, so the library is
    // let go only when they are destroyed at the end of the test.
    ThemeService::Release();
}

// ---------------------------------------------------------------- MemDC

TEST(MemDCTest, DrawingInTargetCoordinatesReachesTheTargetOnlyAtTheEnd)
{
    Canvas target(80, 80, kGrey);
    // FromHandle gives a temporary CDC that does not own the handle; the canvas still deletes the
    // DC.
    CDC* dc = CDC::FromHandle(target.Dc());
    {
        const CRect area(20, 20, 60, 60);
        // The inner braces matter: the buffer is copied to the target when this object is
        // destroyed, so the checks for "not yet" stand inside them and the checks for the result
        // after them.
        MemDC memory(dc, &area);
        EXPECT_EQ(area, memory.PaintRect());
        // Given in the target's coordinates. In the buffer's own coordinates the same area would
        // start at 10, since the paint rectangle starts at 20.
        const CRect inner(30, 30, 40, 40);
        ::FillRect(memory.m_hDC, &inner, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        // Outside the paint rectangle: clipped away.
        const CRect outside(0, 0, 15, 15);
        ::FillRect(memory.m_hDC, &outside, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        EXPECT_EQ(kGrey, target.At(35, 35)) << "nothing reaches the target before the end";
    }
    EXPECT_EQ(kWhite, target.At(35, 35));
    EXPECT_EQ(kGrey, target.At(5, 5));
    AfxDeleteTempObjects();
}

TEST(MemDCTest, RectangleIsClippedToTheTargetsClipBox)
{
    Canvas target(50, 50, kGrey);
    CDC* dc = CDC::FromHandle(target.Dc());
    {
        // Cut with the clip box 0..50 by 0..50, this leaves 0..50 across and 0..30 down: three
        // sides are trimmed and the bottom stays.
        const CRect tooLarge(-10, -10, 200, 30);
        MemDC memory(dc, &tooLarge);
        EXPECT_EQ(CRect(0, 0, 50, 30), memory.PaintRect());
    }
    {
        MemDC whole(dc);
        EXPECT_EQ(CRect(0, 0, 50, 50), whole.PaintRect());
    }
    AfxDeleteTempObjects();
}

// ---------------------------------------------------------------- Icon32

TEST(Icon32Test, BlendMixesByAlpha)
{
    Icon32 icon;
    const COLORREF background = RGB(200, 0, 100);
    const COLORREF over = RGB(0, 200, 50);
    EXPECT_EQ(background, icon.Blend(background, over, 0));
    EXPECT_EQ(over, icon.Blend(background, over, 255));
    // Works out as (background * 127 + over * 128) / 255 for each channel: red 25400 / 255 = 99.6,
    // green 25600 / 255 = 100.4, blue 19100 / 255 = 74.9, each cut to the whole number below.
    EXPECT_EQ(RGB(99, 100, 74), icon.Blend(background, over, 128)) << "about half and half, truncated";
}

TEST(Icon32Test, DrawBlendsEachPixelOntoTheBackground)
{
    std::unique_ptr<Icon32> icon(LoadQuarters());
    ASSERT_EQ(48, icon->Width());
    ASSERT_EQ(48, icon->Height());
    Canvas canvas(80, 80, kGrey);
    // Drawn at (10, 10), the 48 x 48 icon covers 10 to 57 in both directions, and its quarters
    // meet at 34. The pixels at 9 and 58 are the first ones outside and must stay grey.
    icon->Draw(canvas.Dc(), 10, 10);
    EXPECT_EQ(kRed, canvas.At(10 + 5, 10 + 5)) << "alpha 255 replaces";
    // Grey contributes 100 * 127 / 255 = 49.8 to every channel, cut to 49. Blue gets (12700 + 255
    // * 128) / 255 = 177.8, cut to 177.
    EXPECT_EQ(kHalfBlueOnGrey, canvas.At(10 + 40, 10 + 5)) << "alpha 128 mixes";
    EXPECT_EQ(kGrey, canvas.At(10 + 5, 10 + 40)) << "alpha 0 leaves the background";
    EXPECT_EQ(kWhite, canvas.At(10 + 47, 10 + 47));
    EXPECT_EQ(kGrey, canvas.At(9, 9));
    EXPECT_EQ(kGrey, canvas.At(58, 58));
}

TEST(Icon32Test, UnloadableResourceKeepsThePreviousBytes)
{
    std::unique_ptr<Icon32> icon(LoadQuarters());
    const std::vector<BYTE> before = icon->Bytes();
    // The icon already holds an image, so a load that cleared the bytes before finding out that
    // there is no resource would show in the comparison below.
    EXPECT_FALSE(icon->LoadFromResource(::FindResourceW(nullptr, MAKEINTRESOURCEW(4242), L"ICON32"), nullptr));
    EXPECT_FALSE(icon->LoadFromResource(nullptr, nullptr));
    EXPECT_EQ(before, icon->Bytes());

    // The program's own archive mark is a 48 x 48 image of 32 bits.
    Icon32 mark;
    ASSERT_TRUE(mark.LoadFromResource(::FindResourceW(nullptr, MAKEINTRESOURCEW(324), L"ICON32"), nullptr));
    EXPECT_EQ(48, mark.Width());
    EXPECT_EQ(48, mark.Height());
}

TEST(Icon32Test, TruncatedIconDrawsNothing)
{
    std::unique_ptr<Icon32> whole(LoadQuarters());
    Icon32 truncated;
    // The pixels of a 48 x 48 image of 32 bits alone take 48 * 48 * 4 = 9216 bytes, so 100 bytes
    // cannot hold them. Both ways of drawing have to notice this and leave the canvas alone.
    truncated.Assign(whole->Bytes().data(), 100);
    Canvas canvas(60, 60, kGrey);
    truncated.Draw(canvas.Dc(), 0, 0);
    truncated.DrawScaled(canvas.Dc(), 0, 0, 60, 60);
    EXPECT_EQ(kGrey, canvas.At(5, 5));
}

TEST(Icon32ListTest, ModesPlaceTheImageInTheRectangle)
{
    Icon32List list;
    // The icon is handed over to the list; the test keeps no pointer and does not delete it.
    list.Add(LoadQuarters());
    const RECT area {0, 0, 100, 50};
    {
        SCOPED_TRACE("mode 0: native size, centred");
        Canvas canvas(100, 50, kGrey);
        // The margins are (100 - 48) / 2 = 26 across and (50 - 48) / 2 = 1 down. The image covers
        // columns 26 to 73, so 25 and 74 are the first grey ones on either side.
        list.Draw(area, 0, 0, canvas.Dc(), 0);
        EXPECT_EQ(kRed, canvas.At(26, 1));
        EXPECT_EQ(kGrey, canvas.At(25, 1));
        EXPECT_EQ(kWhite, canvas.At(26 + 47, 1 + 47));
        EXPECT_EQ(kGrey, canvas.At(26 + 48, 1 + 47));
    }
    {
        SCOPED_TRACE("mode 1: 48 x 48 into 100 x 50 gives 50 x 50 at left + 25");
        Canvas canvas(100, 50, kGrey);
        // The height limits the scale. The 50 x 50 image covers columns 25 to 74 and its quarters
        // meet at column 50, so column 65 is in the blue one.
        list.Draw(area, 0, 0, canvas.Dc(), 1);
        // The edge pixels are filtered; the ones next to them are the image's.
        EXPECT_EQ(kGrey, canvas.At(23, 10));
        EXPECT_COLOUR(kRed, canvas.At(26, 10));
        EXPECT_COLOUR(kRed, canvas.At(30, 1));
        EXPECT_COLOUR(kHalfBlueOnGrey, canvas.At(65, 10));
        EXPECT_COLOUR(kWhite, canvas.At(73, 48));
        EXPECT_EQ(kGrey, canvas.At(76, 40));
    }
    {
        SCOPED_TRACE("mode 1 in a tall rectangle: full width, centred down");
        Canvas canvas(50, 100, kGrey);
        // Here the width limits the scale: the image is 50 x 50 again, now with (100 - 50) / 2 =
        // 25 free rows above and below.
        list.Draw(RECT {0, 0, 50, 100}, 0, 0, canvas.Dc(), 1);
        EXPECT_EQ(kGrey, canvas.At(10, 23));
        EXPECT_COLOUR(kRed, canvas.At(10, 26));
        EXPECT_COLOUR(kWhite, canvas.At(48, 73));
        EXPECT_EQ(kGrey, canvas.At(40, 76));
    }
    {
        SCOPED_TRACE("mode 2: stretched over the rectangle");
        Canvas canvas(100, 50, kGrey);
        // The proportions are given up: each quarter becomes 50 x 25, and the image reaches all
        // four corners. The clear quarter at the bottom left still shows the grey.
        list.Draw(area, 0, 0, canvas.Dc(), 2);
        EXPECT_COLOUR(kRed, canvas.At(2, 2));
        EXPECT_COLOUR(kHalfBlueOnGrey, canvas.At(97, 2));
        EXPECT_COLOUR(kGrey, canvas.At(2, 47));
        EXPECT_COLOUR(kWhite, canvas.At(97, 47));
    }
    {
        SCOPED_TRACE("other modes draw nothing");
        Canvas canvas(100, 50, kGrey);
        list.Draw(area, 0, 0, canvas.Dc(), 3);
        EXPECT_EQ(kGrey, canvas.At(30, 10));
    }
}

TEST(Icon32ListTest, StatesPickTheirSlotAndMissingImagesDrawNothing)
{
    Icon32List list;
    list.Add(LoadQuarters());
    const RECT area {0, 0, 48, 48};
    // The first three draws share this canvas. It must still be grey after the two that find no
    // image, so the red afterwards comes from the third.
    Canvas canvas(48, 48, kGrey);
    list.Draw(area, 1, 0, canvas.Dc(), 0); // hot: slot 1, not there
    list.Draw(area, 0, 1, canvas.Dc(), 0); // entry 1: not there
    EXPECT_EQ(kGrey, canvas.At(5, 5));
    list.Draw(area, 9, 0, canvas.Dc(), 0); // unknown state: normal slot
    EXPECT_EQ(kRed, canvas.At(5, 5));

    // Entry 1's disabled image is the list's seventh.
    for (int i = 1; i < 8; ++i)
        list.Add(i == 6 ? LoadQuarters() : new Icon32);
    Canvas second(48, 48, kGrey);
    // State 2 of entry 1 lands on index 6, which fits four slots to an entry: 1 * 4 + 2. The other
    // icons added in the loop are empty, so a wrong index would leave the canvas grey.
    list.Draw(area, 2, 1, second.Dc(), 0);
    EXPECT_EQ(kRed, second.At(5, 5));
    list.Clear();
    EXPECT_EQ(0, list.Count());
}

} // namespace
