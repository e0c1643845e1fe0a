// The image button's layout and drawing states, the image view's painting,
// PNG resources and the drop-down menu button, driven through real windows
// and checked on the pixels of memory bitmaps.

#include "ui/toolkit/ImageControls.h"
#include "ui/toolkit/ThemeService.h"

#include "ControlHost.h"
#include "ToolkitTestIds.h"
#include "platform/tests/DesktopDpi.h"
#include "platform/tests/DialogTestSetup.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace MektoTest;
using ControlTest::Canvas;
using ControlTest::Host;

// Namespace-scope objects of one file are built in the order they are declared and destroyed in
// reverse, so theApp exists before environment is constructed and outlives it.
CDialogTestApp theApp;
DialogEnvironment environment;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// A bitmap of one colour with a magenta key border of one pixel.
HBITMAP MakeKeyedSquare(int size, COLORREF inside)
{
    HDC screen = ::GetDC(nullptr);
    // The screen DC sets the colour format. A fresh memory DC holds a monochrome bitmap, so a
    // bitmap made compatible with that one could not keep red or magenta.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, size, size);
    HDC dc = ::CreateCompatibleDC(screen);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    HBRUSH key = ::CreateSolidBrush(kMagenta);
    HBRUSH fill = ::CreateSolidBrush(inside);
    RECT all {0, 0, size, size};
    ::FillRect(dc, &all, key);
    // FillRect leaves out the right and bottom edges, so the inset is one pixel on every side.
    // With size 18 the inner square runs from 1 to 17 and is 16 pixels wide, the red width the
    // pressed test expects.
    RECT middle {1, 1, size - 1, size - 1};
    ::FillRect(dc, &middle, fill);
    ::DeleteObject(key);
    ::DeleteObject(fill);
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
    // The caller owns the returned bitmap; the tests hand it to a button's m_bitmaps entry with
    // Attach. It is already selected out of the memory DC, which matters because a bitmap can be
    // selected into only one DC at a time.
    return bitmap;
}

// The default format has no alpha channel, so such an image is opaque. A test that needs clear
// pixels must pass a format with alpha, as the checker case does with PixelFormat32bppARGB.
std::shared_ptr<Gdiplus::Image> SolidImage(int width, int height, Gdiplus::Color color,
    Gdiplus::PixelFormat format = PixelFormat24bppRGB)
{
    auto image = std::make_shared<Gdiplus::Bitmap>(width, height, format);
    // Declared after the image, so it is destroyed first, while the bitmap it draws on still
    // exists.
    Gdiplus::Graphics graphics(image.get());
    graphics.Clear(color);
    return image;
}

// A button of the host drawn through the parent's WM_DRAWITEM into a canvas.
void DrawInto(MektoImageButton& button, Canvas& canvas, UINT itemState)
{
    // The structure is filled by hand, so the test picks the item state freely and the window's
    // real state plays no part. The control id stays zero; hwndItem is what names the button. The
    // message is sent, not posted, so the canvas is finished when this function returns.
    DRAWITEMSTRUCT item {};
    item.CtlType = ODT_BUTTON;
    item.hwndItem = button.m_hWnd;
    item.hDC = canvas.Hdc();
    item.itemState = itemState;
    // The item rectangle is the whole canvas, not the button's client area. Tests therefore give
    // the canvas the button's own size, such as 120 x 40 for a button placed from (10, 10) to
    // (130, 50).
    item.rcItem = {0, 0, canvas.Width(), canvas.Height()};
    ::SendMessageW(::GetParent(button.m_hWnd), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item));
}

// ---------------------------------------------------------------- MektoImageButton

TEST(ImageButton, LayoutFollowsStyleCaptionAndImages)
{
    Host host;
    struct Case {
        const char* name;
        int style;
        int kind;
        bool withImages;
        const wchar_t* caption;
        // The codes as the rows below use them: 0 caption only, 1 image and caption, 2 image only,
        // 3 flat image, 4 flat image with the caption over it.
        int expectedLayout;
    };
    const Case cases[] = {
        {"style 1 without caption: image only", 1, MektoImageButton::kBitmaps, true, L"", 2},
        {"style 1 with caption: image and caption", 1, MektoImageButton::kBitmaps, true, L"Open", 1},
        {"kind 2 without icons, with caption: caption only", 1, MektoImageButton::kIcons, false, L"Open", 0},
        {"kind 1 without bitmaps, with caption: caption only", 1, MektoImageButton::kBitmaps, false, L"Open", 0},
        {"style 2 keeps image only", 2, MektoImageButton::kBitmaps, true, L"Open", 2},
        {"style 3 flat image", 3, MektoImageButton::kBitmaps, true, L"Open", 3},
        {"style 4 flat with caption over it", 4, MektoImageButton::kPngImages, true, L"Open", 4},
        {"style 3 with the icon list", 3, MektoImageButton::kIconList, true, L"", 3},
        {"style 1 with the icon list", 1, MektoImageButton::kIconList, true, L"Open", 1},
    };
    for (const Case& c : cases) {
        MektoImageButton button;
        button.m_style = c.style;
        button.m_imageKind = c.kind;
        // A bitmap and a PNG image are both set whatever the row's kind, so a kBitmaps row also
        // carries a PNG and a kPngImages row also carries a bitmap. Rows without images leave both
        // empty and must fall back to the caption alone.
        if (c.withImages) {
            button.m_bitmaps[0].Attach(MakeKeyedSquare(16, kRed));
            // The cast down is valid because SolidImage creates a Gdiplus::Bitmap and only returns
            // it as its base class. The result shares ownership with the temporary pointer, so the
            // image outlives this statement.
            button.m_pngImages[0] = std::static_pointer_cast<Gdiplus::Bitmap>(
                SolidImage(16, 16, Gdiplus::Color(255, 255, 0, 0)));
        }
        ASSERT_TRUE(button.Create(c.caption, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 130, 50), &host, 10));
        Canvas canvas(120, 40, kWhite);
        DrawInto(button, canvas, 0);
        // The layout is read after the draw, so the check covers the choice made while painting
        // and not a direct call to Layout.
        EXPECT_EQ(c.expectedLayout, button.m_lastLayout.layout) << c.name;
        // Each pass uses the same parent, rectangle and id 10, so this button's window has to go
        // before the next one is created.
        button.DestroyWindow();
    }
}

TEST(ImageButton, ImagePositionsAroundTheCaption)
{
    // No window is created here: Layout is called directly with the content rectangle, the layout
    // code and both sizes, so only the arithmetic is tested.
    MektoImageButton button;
    const CRect content(0, 0, 100, 40);
    const SIZE image {16, 16};
    const SIZE caption {30, 12};
    button.m_imagePosition = 1;
    ImageButtonLayout left = button.Layout(content, 1, image, caption);
    // Position 1 puts the image 7 pixels from the left edge, so it spans 7 to 23. Vertically it is
    // centred: (40 - 16) / 2 = 12, down to 28.
    EXPECT_EQ(CRect(7, 12, 23, 28), left.image);
    // The caption is centred in the width left after the image: 100 - 16 = 84, (84 - 30) / 2 = 27,
    // so it runs from 43 to 73. The image's 7 pixel margin is not counted in this sum. Its top is
    // (40 - 12) / 2 = 14.
    EXPECT_EQ(CRect(16 + (84 - 30) / 2, 14, 16 + (84 - 30) / 2 + 30, 26), left.caption);
    button.m_imagePosition = 2;
    ImageButtonLayout right = button.Layout(content, 1, image, caption);
    // With position 2 the caption, a 3 pixel gap and the image are centred as one group: 51 spare
    // pixels halve to 25 in integer division, so the caption spans 25 to 55 and the image starts
    // at 58.
    EXPECT_EQ((100 - 16 - 30 - 3) / 2, right.caption.left);
    EXPECT_EQ(right.caption.right + 3, right.image.left);
    button.m_imagePosition = 0;
    ImageButtonLayout above = button.Layout(content, 1, image, caption);
    // Position 0 stacks the same group vertically. The 9 spare pixels halve to 4, so the image
    // spans 4 to 20 and the caption starts at 23. Each part is centred horizontally by itself,
    // hence (100 - 16) / 2 = 42 for the image.
    EXPECT_EQ((40 - 16 - 12 - 3) / 2, above.image.top);
    EXPECT_EQ(above.image.bottom + 3, above.caption.top);
    EXPECT_EQ(42, above.image.left);

    // An image larger than the content is reduced and centred.
    ImageButtonLayout reduced = button.Layout(content, 2, SIZE {200, 40}, caption);
    // The width is the tighter limit: 200 reduces to 100, so the scale is one half and the height
    // falls from 40 to 20. Centring gives (40 - 20) / 2 = 10 as the top.
    EXPECT_EQ(CRect(0, 10, 100, 30), reduced.image);
}

TEST(ImageButton, PressedFramedButtonsMoveTheirImageAndFlatOnesDoNot)
{
    Host host;
    for (const int style : {1, 2, 3}) {
        MektoImageButton button;
        button.m_style = style;
        button.m_imageKind = MektoImageButton::kBitmaps;
        button.m_bitmaps[0].Attach(MakeKeyedSquare(18, kRed));
        // Slots 0 and 2 get identical squares, so a difference between the two canvases comes from
        // where the image is drawn and not from which one was picked.
        button.m_bitmaps[2].Attach(MakeKeyedSquare(18, kRed));
        ASSERT_TRUE(button.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 60, 40), &host, 11));
        Canvas normal(60, 40, kWhite);
        DrawInto(button, normal, 0);
        Canvas pressed(60, 40, kWhite);
        DrawInto(button, pressed, ODS_SELECTED);
        EXPECT_EQ(kButtonPressed, button.m_lastState);
        const CRect before = normal.Extent(kRed);
        const CRect after = pressed.Extent(kRed);
        // Two empty extents would satisfy the position checks of the flat style without anything
        // having been drawn, so the test stops here if no red is found.
        ASSERT_FALSE(before.IsRectEmpty()) << "style " << style;
        // The square is 18 pixels wide with a one pixel key border, so 16 red pixels remain when
        // magenta is treated as transparent.
        EXPECT_EQ(16, before.Width()) << "the key colour is left out";
        // The framed styles 1 and 2 move the image one pixel right and down when pressed; the flat
        // style 3 keeps it in place.
        const int shift = style == 3 ? 0 : 1;
        EXPECT_EQ(before.left + shift, after.left) << "style " << style;
        EXPECT_EQ(before.top + shift, after.top) << "style " << style;
        button.DestroyWindow();
    }
}

TEST(ImageButton, StatesPreferPressedOverDisabledOverHot)
{
    // Pressed, disabled and hot are all true at once here, and the next two lines take away the
    // winner each time, which fixes the full order. Focus alone does not count as a state of its
    // own.
    EXPECT_EQ(kButtonPressed, MektoImageButton::StateFor(ODS_SELECTED | ODS_DISABLED, TRUE));
    EXPECT_EQ(kButtonDisabled, MektoImageButton::StateFor(ODS_DISABLED, TRUE));
    EXPECT_EQ(kButtonHot, MektoImageButton::StateFor(0, TRUE));
    EXPECT_EQ(kButtonNormal, MektoImageButton::StateFor(ODS_FOCUS, FALSE));
}

TEST(ImageButton, HoverAndLeaveRepaint)
{
    Host host;
    MektoImageButton button;
    ASSERT_TRUE(button.Create(L"Hover", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 110, 40), &host, 12));
    // Paints what creating the window left invalid. Without it GetUpdateRect would already report
    // a region and the hover check would pass for the wrong reason.
    button.UpdateWindow();
    RECT dirty {};
    button.SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(button.m_hover);
    EXPECT_TRUE(::GetUpdateRect(button.m_hWnd, &dirty, FALSE)) << "hover asks for a repaint";
    // GetUpdateRect does not validate anything, so the first hover's region has to be painted away
    // before the second hover can be shown to add none.
    button.UpdateWindow();
    button.SendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(::GetUpdateRect(button.m_hWnd, &dirty, FALSE)) << "a second hover changes nothing";
    button.SendMessage(WM_MOUSELEAVE);
    EXPECT_FALSE(button.m_hover);
    EXPECT_TRUE(::GetUpdateRect(button.m_hWnd, &dirty, FALSE)) << "leaving asks for a repaint";
}

// ---------------------------------------------------------------- ImageCtrl and PNG resources

TEST(ImageView, FitModeCentresSmallImagesAndReducesLargeOnes)
{
    Host host;
    ImageCtrl view(FALSE, TRUE);
    ASSERT_TRUE(view.CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 60), &host, 20, nullptr));
    const CRect client(0, 0, 100, 60);

    ASSERT_TRUE(view.SetImage(SolidImage(32, 32, Gdiplus::Color(255, 255, 0, 0)), FALSE, TRUE));
    // The canvas starts black, so a white corner can only come from Paint filling the area behind
    // the image.
    Canvas small(100, 60, RGB(0, 0, 0));
    view.Paint(small.Hdc(), client);
    // Small images keep their size. The margins are (100 - 32) / 2 = 34 and (60 - 32) / 2 = 14,
    // which gives 34 to 66 across and 14 to 46 down.
    EXPECT_EQ(CRect(34, 14, 66, 46), small.Extent(kRed));
    EXPECT_EQ(kWhite, small.At(0, 0)) << "an opaque image has white behind it";

    ASSERT_TRUE(view.SetImage(SolidImage(200, 100, Gdiplus::Color(255, 255, 0, 0)), FALSE, TRUE));
    Canvas large(100, 60, RGB(0, 0, 0));
    view.Paint(large.Hdc(), client);
    // The scale is the smaller of 100 / 200 and 60 / 100, so the image becomes 100 x 50 and is
    // centred with 5 rows above and below. Rows 5 to 54 are red; rows 4 and 55, checked next, are
    // the white bands.
    EXPECT_EQ(kRed, large.At(0, 5));
    EXPECT_EQ(kRed, large.At(99, 54));
    EXPECT_EQ(kWhite, large.At(50, 4));
    EXPECT_EQ(kWhite, large.At(50, 55));

    // Clear pixels show the checker from the resources.
    ASSERT_TRUE(view.SetImage(SolidImage(20, 20, Gdiplus::Color(0, 0, 0, 0), PixelFormat32bppARGB), FALSE, TRUE));
    Canvas clear(100, 60, RGB(0, 0, 0));
    view.Paint(clear.Hdc(), client);
    // The 20 x 20 image is centred at 40 to 60 and 20 to 40, so these three points lie outside it:
    // the checker covers the whole area and not only the part under the image. Its colour changes
    // 8 pixels along in both directions.
    EXPECT_EQ(kWhite, clear.At(0, 0));
    EXPECT_EQ(RGB(204, 204, 204), clear.At(8, 0));
    EXPECT_EQ(RGB(204, 204, 204), clear.At(0, 8));
}

TEST(ImageView, RefusesBadImagesAndFallsBackToItsOwnPicture)
{
    Host host;
    ImageCtrl view(FALSE, FALSE);
    ASSERT_TRUE(view.CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 80, 50), &host, 21,
        nullptr));
    // The failed load's status stays on the object until someone reads it.
    auto broken = std::make_shared<Gdiplus::Bitmap>(L"Z:\\no such folder\\no picture.png");
    // GDI+ reports a failed load through the object's status and not with an exception, so the
    // pointer is not null here. SetImage has to notice the failure itself, and the refused image
    // must not end up in m_image.
    EXPECT_FALSE(view.SetImage(broken, FALSE, FALSE));
    EXPECT_FALSE(view.m_image);
    ASSERT_TRUE(view.m_fallbackImage) << "bitmap 61738 loads at creation";

    ASSERT_TRUE(view.SetResourceImage(AfxGetResourceHandle()));
    view.FitWindowToImage();
    CRect window;
    view.GetWindowRect(&window);
    // GetWindowRect includes the WS_BORDER frame, so the outer width of the window, not its client
    // width, is what equals the image's width.
    EXPECT_EQ(static_cast<LONG>(view.m_image->GetWidth()), window.Width());
    view.ClearImage();
    EXPECT_FALSE(view.m_image);

    // Actual size draws at the top-left corner on white.
    ASSERT_TRUE(view.SetImage(SolidImage(10, 10, Gdiplus::Color(255, 255, 0, 0)), TRUE, FALSE));
    Canvas canvas(40, 30, RGB(0, 0, 0));
    // Paint works on the rectangle it is given: 40 x 30 here, though the window was created as 80
    // x 50. Unlike the fit mode above, the 10 x 10 image stays in the corner.
    view.Paint(canvas.Hdc(), CRect(0, 0, 40, 30));
    EXPECT_EQ(CRect(0, 0, 10, 10), canvas.Extent(kRed));
}

TEST(PngResource, AMissingIdGivesNothing)
{
    EXPECT_EQ(nullptr, LoadPngResource(9999, ::GetModuleHandleW(nullptr)));
    // This id does exist in the module, but as a menu. Resources are looked up by type as well as
    // by id, so the lookup must fail just as it does for an unknown number.
    EXPECT_EQ(nullptr, LoadPngResource(IDR_TB_DROP_MENU, ::GetModuleHandleW(nullptr))) << "a menu is no PNG";
}

// ---------------------------------------------------------------- DropMenuButton

TEST(DropMenuButton, ArrowFollowsTheDpiTable)
{
    struct Row {
        int dpi;
        DropArrowMetrics expected;
    };
    // The drawn arrow is twice halfWidth wide and heightAbove + heightBelow high: 4 x 2 at 96 DPI
    // and 6 x 3 at 144. 120 shares its row with 144, 384 and 480 give the same largest arrow, and
    // 72 gets the values of 96.
    const Row rows[] = {{96, {2, 1, 1}}, {120, {3, 2, 1}}, {144, {3, 2, 1}}, {168, {4, 2, 2}}, {240, {5, 3, 2}},
        {384, {8, 4, 4}}, {480, {8, 4, 4}}, {72, {2, 1, 1}}};
    for (const Row& row : rows) {
        const DropArrowMetrics got = DropArrowForDpi(row.dpi);
        EXPECT_EQ(row.expected.halfWidth, got.halfWidth) << row.dpi;
        EXPECT_EQ(row.expected.heightAbove, got.heightAbove) << row.dpi;
        EXPECT_EQ(row.expected.heightBelow, got.heightBelow) << row.dpi;
    }
}

// The arrow of a button attached at the process's DPI: 4 x 2 at 96, 6 x 3 at 144.
void CheckArrowAtScreenDpi()
{
    Host host;
    DropMenuButton button(IDR_TB_DROP_MENU);
    ASSERT_TRUE(ControlTest::AttachNew(button, L"BUTTON", L"Drop", WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 130, 40),
        host, 30));
    // The button was created as BS_PUSHBUTTON, so attaching must have replaced the type bits. The
    // mask is needed because the style also holds window bits such as WS_VISIBLE.
    EXPECT_EQ(static_cast<DWORD>(BS_OWNERDRAW), button.GetStyle() & BS_TYPEMASK);
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    if (dpi == 96) {
        EXPECT_EQ(4, button.m_arrowRect.Width());
        EXPECT_EQ(2, button.m_arrowRect.Height());
    } else if (dpi == 144) {
        EXPECT_EQ(6, button.m_arrowRect.Width());
        EXPECT_EQ(3, button.m_arrowRect.Height());
    } else {
        // There are expected sizes for two settings only; any other DPI fails openly instead of
        // passing with the arrow unchecked.
        ADD_FAILURE() << "unexpected DPI " << dpi;
    }
    // The button is 120 wide and the distance is measured from x = 115, a 5 pixel margin that does
    // not grow with the DPI. The separator's left edge is 115 - 12 = 103 at 96 DPI and 115 - 18 =
    // 97 at 144.
    EXPECT_EQ(::MulDiv(12, dpi, 96), 115 - button.m_separatorRect.left) << "separator 12 scaled pixels from the right";
}

TEST(DropMenuButtonDpiChild, ArrowAtTheChildDpi)
{
    // In an ordinary run ChildDpi() is zero and the test is skipped. Only a process started
    // through RunSelfAtDpi goes on to check the arrow.
    if (!ChildDpi())
        GTEST_SKIP() << "runs in the child process the DPI tests start";
    HDC screen = ::GetDC(nullptr);
    ASSERT_EQ(ChildDpi(), ::GetDeviceCaps(screen, LOGPIXELSX)) << "the prefix's DPI did not reach the process";
    ::ReleaseDC(nullptr, screen);
    CheckArrowAtScreenDpi();
}

TEST(DropMenuButtonDpi, ArrowIsFourByTwoAt96AndSixByThreeAt144)
{
    // The screen DPI a process sees is settled when it starts, so each value needs a process of
    // its own. The filter matches only the child suite and not this test, so a child does not
    // start further children.
    EXPECT_EQ(0u, RunSelfAtDpi(96, L"DropMenuButtonDpiChild.*"));
    EXPECT_EQ(0u, RunSelfAtDpi(144, L"DropMenuButtonDpiChild.*"));
}

BOOL CALLBACK MatchVisibleMenu(HWND window, LPARAM param)
{
    wchar_t name[16] {};
    ::GetClassNameW(window, name, 16);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    // #32768 is the system's window class for menus. The process check keeps a menu that another
    // program has open from being taken for the button's.
    if (process == ::GetCurrentProcessId() && !wcscmp(name, L"#32768") && ::IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(param) = window;
        // Returning FALSE stops EnumWindows at the first match; if nothing matches, found keeps
        // its null value and the caller can poll again.
        return FALSE;
    }
    return TRUE;
}

HWND FindVisibleMenu()
{
    HWND found = nullptr;
    ::EnumWindows(MatchVisibleMenu, reinterpret_cast<LPARAM>(&found));
    return found;
}

TEST(DropMenuButton, ClickDropsSubMenuZeroBelowAndThePickReachesTheParent)
{
    Host host;
    DropMenuButton button(IDR_TB_DROP_MENU);
    ASSERT_TRUE(ControlTest::AttachNew(button, L"BUTTON", L"Drop", WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 130, 40),
        host, 31));
    CRect buttonRect;
    button.GetWindowRect(&buttonRect);

    CRect menuRect;
    // BM_CLICK does not return until the menu closes, so another thread has to find the menu and
    // operate it. It polls every 10 ms for up to 500 attempts, about 5 seconds, and ends without
    // posting keys if no menu appears.
    std::thread driver([&] {
        HWND menu = nullptr;
        for (int attempt = 0; attempt < 500 && !menu; ++attempt) {
            ::Sleep(10);
            menu = FindVisibleMenu();
        }
        if (!menu)
            return;
        ::GetWindowRect(menu, &menuRect);
        // Down twice picks the second item; Enter chooses it.
        ::PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    });
    button.SendMessage(BM_CLICK);
    // The join comes before menuRect is read, because the driver thread writes it through a
    // reference.
    driver.join();
    // Lets messages still waiting in the queue reach the host before its recorded commands are
    // counted.
    ControlTest::Pump();

    EXPECT_EQ(buttonRect.left, menuRect.left);
    EXPECT_EQ(buttonRect.bottom, menuRect.top) << "the menu drops from the button's bottom-left corner";
    ASSERT_EQ(1u, host.commands.size());
    EXPECT_EQ(static_cast<UINT>(ID_TB_SECOND_CHOICE), host.commands[0]);
}

} // namespace
