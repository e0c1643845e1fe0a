// One window with the image buttons, labels, a splitter, a tab control with
// its panel, the gauges, the notification strip and the animated picture,
// photographed at 96 and 144 DPI with English and Korean texts.

#include "ui/toolkit/DynamicSplitter.h"
#include "ui/toolkit/GaugeControls.h"
#include "ui/toolkit/ImageControls.h"
#include "ui/toolkit/LabelControls.h"
#include "ui/toolkit/LinkStatic.h"
#include "ui/toolkit/PanelControls.h"
#include "ui/toolkit/PictureEx.h"

#include "ControlHost.h"
#include "ToolkitTestIds.h"
#include "platform/tests/DesktopDpi.h"
#include "platform/tests/DialogTestSetup.h"
#include "platform/tests/InterfaceLanguage.h"
#include "platform/tests/Screenshot.h"
#include "resources/ImageIds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace MektoTest;
using ControlTest::Host;

// Objects at namespace scope in one source file are constructed in the order they are written, so
// the application object exists before the environment, and both exist before a test body runs.
CDialogTestApp theApp;
DialogEnvironment environment;

// MEKTO_BINARY_DIR has to expand to a wide string, because it initialises a std::wstring directly.
std::wstring ShotFolder()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\ui-shots";
}

// The texts the owners give the controls, in one language.
struct GalleryTexts {
    // Ends the screenshot's file name, so the two languages do not overwrite each other's
    // pictures.
    const wchar_t* suffix;
    const wchar_t* open;
    const wchar_t* drop;
    const wchar_t* label;
    const wchar_t* colorBox;
    const wchar_t* title;
    const wchar_t* overPicture;
    const wchar_t* lines;
    const wchar_t* leftPane;
    const wchar_t* rightPane;
    const wchar_t* firstTab;
    const wchar_t* secondTab;
    const wchar_t* page;
    const wchar_t* notice;
    const wchar_t* noticeLink;
    const wchar_t* link;
};

// The initialisers are matched to the fields by position alone. Every field has the same type, so
// a text added or moved out of order still compiles and simply appears in the wrong control.
const GalleryTexts kEnglish = {L"en", L"Open", L"Extract to", L"Compression level:", L"Archive information",
    L"Output options", L"Text over a picture", L"C:\\Users\\Archives\\First line\r\nSecond line", L"Folders",
    L"Archive contents", L"General", L"Advanced", L"Page of the first tab", L"A new version is ready.",
    L"Download now", L"Open the output folder"};
const GalleryTexts kKorean = {L"ko", L"열기", L"압축 풀기", L"압축 수준:", L"압축 파일 정보", L"출력 옵션",
    L"그림 위의 글자", L"C:\\사용자\\압축 파일\\첫째 줄\r\n둘째 줄", L"폴더", L"압축 파일 내용", L"일반",
    L"고급", L"첫째 탭의 페이지", L"새 버전이 준비되었습니다.", L"지금 내려받기", L"출력 폴더 열기"};

// A plain child window that paints its own window text. It fills both splitter panes and the tab
// page, so each area shows which window occupies it.
class Page : public CWnd {
public:
    // The 10 by 10 rectangle is only a starting size. A window class takes a system colour as its
    // background brush in the form of the colour's index plus one.
    BOOL Make(CWnd& parent, const wchar_t* text)
    {
        return CreateEx(0, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1)), text,
            WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 10, 10), &parent, 0, nullptr);
    }
    // Stores only the font; the text is the window text given to Make. The handle is borrowed, so
    // its owner must outlive the page's painting, and no repaint is requested here.
    void SetFontAndText(HFONT font) { font_ = font; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Painting is handled completely here and does not reach the base class. BeginPaint also
        // validates the update region; without it Windows would keep sending WM_PAINT.
        if (message == WM_PAINT) {
            PAINTSTRUCT paint {};
            HDC dc = ::BeginPaint(m_hWnd, &paint);
            RECT client {};
            ::GetClientRect(m_hWnd, &client);
            ::InflateRect(&client, -6, -4);
            // A page that was given no font falls back to the stock one, which must not be
            // deleted. The previous font is selected back before the DC is released.
            HGDIOBJ old = ::SelectObject(dc, font_ ? font_ : ::GetStockObject(DEFAULT_GUI_FONT));
            ::SetBkMode(dc, TRANSPARENT);
            // Holds 127 characters and the terminator; a longer text is cut off, not overrun.
            wchar_t text[128] {};
            ::GetWindowTextW(m_hWnd, text, 128);
            ::DrawTextW(dc, text, -1, &client, DT_LEFT | DT_TOP | DT_WORDBREAK);
            ::SelectObject(dc, old);
            ::EndPaint(m_hWnd, &paint);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    HFONT font_ = nullptr;
};

// Builds the whole window, lets it paint and photographs it. Locals are destroyed in reverse
// order, so the controls go before the font they use and before the host that is their parent.
void ShowGallery(const GalleryTexts& texts, int dpi)
{
    // Layout numbers are written for 96 DPI. At 144 a value of 700 becomes 1050, while at 96 it
    // stays as it is.
    const auto scale = [dpi](int value) { return ::MulDiv(value, dpi, 96); };
    Host host(CRect(10, 10, 10 + scale(700), 10 + scale(470)), L"Toolkit gallery");
    FontEx uiFont;
    uiFont.Recreate();
    const HFONT font = uiFont.Handle();
    // Call this after AttachNew, which sends the stock GUI font itself and would otherwise replace
    // this one.
    const auto withFont = [font](CWnd& control) {
        control.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    };
    // Scales the edges, not the width and height, so controls that touch at 96 DPI still touch
    // after rounding. At 144 DPI, at(10, 50, 200, 20) gives left 15, top 75, right 315 and bottom
    // 105.
    const auto at = [&](int left, int top, int width, int height) {
        return CRect(scale(left), scale(top), scale(left + width), scale(top + height));
    };

    // Buttons.
    MektoImageButton openButton;
    openButton.m_imageKind = MektoImageButton::kBitmaps;
    openButton.m_bitmaps[0].Attach(::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_IMAGE_RESOURCE)));
    openButton.Create(texts.open, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, at(10, 10, 120, 30), &host, 1);
    withFont(openButton);
    MektoImageButton flatButton;
    flatButton.m_imageKind = MektoImageButton::kBitmaps;
    flatButton.m_style = 3;
    flatButton.m_nativeSize = FALSE;
    // The bitmap is loaded anew for each state, because every CBitmap owns and deletes the handle
    // attached to it; one shared handle would be deleted repeatedly.
    for (CBitmap& state : flatButton.m_bitmaps)
        state.Attach(::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_NOTIFICATION_CLOSE)));
    flatButton.Create(L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, at(140, 10, 30, 30), &host, 2);
    DropMenuButton dropButton(IDR_TB_DROP_MENU);
    // AttachNew adds WS_CHILD itself, which is why the styles passed to it leave that out.
    ControlTest::AttachNew(dropButton, L"BUTTON", texts.drop, WS_VISIBLE | WS_TABSTOP, at(180, 10, 140, 30), host, 3);
    withFont(dropButton);

    // Labels.
    MektoStatic plain;
    ControlTest::AttachNew(plain, L"STATIC", texts.label, WS_VISIBLE, at(10, 50, 200, 20), host, 10);
    ColorBoxLabel colorBox;
    colorBox.CreateEx(0, kColorBoxLabelClass, texts.colorBox, WS_CHILD | WS_VISIBLE, at(220, 50, 220, 24), &host, 11,
        nullptr);
    TitleGroup title;
    title.m_lineStyle = 1;
    title.CreateEx(0, kTitleGroupClass, texts.title, WS_CHILD | WS_VISIBLE, at(10, 80, 430, 20), &host, 12, nullptr);
    BevelLine bevel;
    bevel.CreateEx(0, kBevelLineClass, L"", WS_CHILD | WS_VISIBLE, at(10, 104, 430, 6), &host, 13, nullptr);
    MultilineText lines;
    ControlTest::AttachNew(lines, L"STATIC", texts.lines, WS_VISIBLE, at(10, 114, 260, 34), host, 14);
    withFont(lines);
    ImageCtrl picture(FALSE, TRUE);
    picture.CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, at(450, 10, 240, 90), &host, 15, nullptr);
    picture.SetImage(LoadBitmapResource(AfxGetResourceHandle(), IDB_NO_PICTURE), FALSE, FALSE);
    TransparentLabel overPicture;
    ControlTest::AttachNew(overPicture, L"STATIC", texts.overPicture, WS_VISIBLE | SS_CENTER, at(450, 45, 240, 20),
        host, 16);
    // Set after the window exists; the full redraw before the screenshot paints the label in this
    // colour.
    overPicture.m_textColor = RGB(0, 0, 128);

    MektoLinkStatic link(TRUE, TRUE);
    ControlTest::AttachNew(link, L"STATIC", texts.link, WS_VISIBLE | WS_TABSTOP, at(10, 300, 260, 20), host, 17);

    // Splitter with two panes.
    CStatic splitterFrame;
    splitterFrame.Create(L"", WS_CHILD | WS_VISIBLE, at(280, 112, 410, 110), &host, 20);
    MektoSplitterWnd splitter(TRUE);
    splitter.CreateSplitter(&splitterFrame, 21);
    Page left;
    left.Make(splitter, texts.leftPane);
    left.SetFontAndText(font);
    Page right;
    right.Make(splitter, texts.rightPane);
    right.SetFontAndText(font);
    DynamicSplitter::PaneInfo panes[2];
    panes[0].window = &left;
    // The first pane's size is scaled like the layout, 130 becoming 195 at 144 DPI. The second
    // pane's size is left at its default.
    panes[0].size = scale(130);
    panes[1].window = &right;
    splitter.SetPanes(panes, 1);

    // Tab control with its panel.
    MektoTabCtrl tabs;
    tabs.Create(WS_CHILD | WS_VISIBLE, at(10, 160, 260, 130), &host, 30);
    withFont(tabs);
    tabs.InsertItem(0, texts.firstTab);
    tabs.InsertItem(1, texts.secondTab);
    PanelWnd panel;
    // The panel is a child of the host, a sibling of the tab control and not its child. It starts
    // at a token size, and FitPanel is called once the panel is linked and its page added.
    panel.CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE, at(0, 0, 10, 10), &host, 31, nullptr);
    Page firstPage;
    firstPage.Make(panel, texts.page);
    firstPage.SetFontAndText(font);
    panel.AddPage(&firstPage);
    tabs.m_panel = &panel;
    panel.ShowPage(0);
    tabs.FitPanel();

    // Gauges.
    MektoSkinGauge gauge;
    gauge.CreateEx(0, kSkinGaugeClass, L"", WS_CHILD | WS_VISIBLE, at(280, 240, 300, 18), &host, 40, nullptr);
    gauge.SetPos(60);
    MektoSkinGauge marquee;
    marquee.m_marquee = TRUE;
    marquee.CreateEx(0, kSkinGaugeClass, L"", WS_CHILD | WS_VISIBLE, at(280, 270, 300, 18), &host, 41, nullptr);
    marquee.SetPos(50);

    // The animated picture, stopped on a frame: the program's animation is
    // as large as its dialog's picture, so a corner of it shows through a
    // small frame.
    CStatic animationFrame;
    animationFrame.Create(L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, at(600, 240, 90, 60), &host, 51);
    CPictureEx animation;
    animation.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 32, 32), &animationFrame, 50);
    animation.LoadGifResource();
    animation.Display();

    // The notification strip along the bottom.
    NotificationCtrl strip;
    // The class has no background brush, so the default erase handling paints nothing behind the
    // strip.
    strip.CreateEx(0, AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW), nullptr), texts.notice,
        WS_CHILD | WS_VISIBLE, at(0, 430, 700, 34), &host, 60, nullptr);
    strip.SetMessageText(texts.noticeLink);

    // Under load Wine hands painted surfaces to X a while after painting:
    // everything is painted and the queue emptied twice before the picture.
    host.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // Each round dispatches what is queued, then waits up to 100 ms for new messages, waking early
    // when one arrives. Twenty rounds therefore wait about two seconds at most.
    for (int round = 0; round < 20; ++round) {
        ControlTest::Pump();
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    }
    ::GdiFlush();
    // Gives, for example, ToolkitGallery-144-ko.
    const std::wstring name = L"ToolkitGallery-" + std::to_wstring(dpi) + L"-" + texts.suffix;
    // The first picture can catch X before Wine's last drawing reached it;
    // the second is the one kept.
    Screenshot(ShotFolder(), name, host.m_hWnd);
    Screenshot(ShotFolder(), name, host.m_hWnd);
    // Stopped while the picture's window and its frame still exist, ahead of the destructors.
    animation.Stop();
}

// ctest runs the DPI test once more under a Korean interface language
// (Resources.cmake); its children inherit the locale and show Korean texts
// in the fonts Wine picks for Korean.
TEST(ControlGalleryDpiChild, ScreenshotInTheUsersLanguage)
{
    const int dpi = ChildDpi();
    // Zero means the test was not started by RunSelfAtDpi, as in an ordinary run of the whole
    // program, so it is skipped.
    if (!dpi)
        GTEST_SKIP() << "runs in the child process the DPI tests start";
    if (KoreanInterfaceRun()) {
        // A failed assertion leaves the test here, so no picture named as Korean is taken under
        // another interface language.
        ASSERT_TRUE(UserInterfaceLanguageIs(LANG_KOREAN)) << ::GetUserDefaultUILanguage();
        ShowGallery(kKorean, dpi);
    } else {
        ShowGallery(kEnglish, dpi);
    }
}

// The filter names the child suite only, so a child process does not start this test again.
// Renaming that suite means changing both filters. EXPECT lets the 144 DPI run go ahead even when
// the 96 DPI one fails.
TEST(ControlGalleryDpi, At96And144DotsPerInch)
{
    EXPECT_EQ(0u, RunSelfAtDpi(96, L"ControlGalleryDpiChild.*"));
    EXPECT_EQ(0u, RunSelfAtDpi(144, L"ControlGalleryDpiChild.*"));
}

} // namespace
