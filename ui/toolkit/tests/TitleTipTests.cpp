// The title tip: where Show places it, a second Show while it is up, and the
// keys, clicks and mouse moves that reach it.

#include "ui/toolkit/TitleTip.h"

#include "platform/tests/DialogTestSetup.h"
#include "platform/tests/Screenshot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace MektoTest;

// Shows a real TitleTip over a small popup owner and checks its position, its state and where its
// input goes. ExpectedTipRect works out the tip's place independently by measuring the text with
// the same stock font that ShownOwner gives its window. TipOwner records the keys and moves that
// the tip passes on. Keys are posted and run through PumpMessages, while mouse messages are sent
// directly.
CDialogTestApp theApp;
DialogEnvironment environment;

// The tip's owner: a label-like window that answers WM_GETFONT and records
// the keys and mouse moves it is given.
class TipOwner : public CWnd {
public:
    std::vector<UINT> keys;
    std::vector<CPoint> moves;

protected:
    // Records the key without calling the base class; the repeat count and flags are dropped.
    afx_msg void OnKeyDown(UINT key, UINT, UINT) { keys.push_back(key); }
    afx_msg void OnMouseMove(UINT, CPoint point) { moves.push_back(point); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TipOwner, CWnd)
    ON_WM_KEYDOWN()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

struct ShownOwner {
    ShownOwner()
    {
        // The border makes the client area start inside the window edge, so mixing up window and
        // client coordinates would show in the results. The STATIC class stores the font set below
        // and returns it for WM_GETFONT.
        created = owner.CreateEx(0, L"STATIC", L"https://example.org/a-link-label", WS_POPUP | WS_VISIBLE | WS_BORDER,
            CRect(100, 100, 420, 160), nullptr, 0);
        owner.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    }
    ~ShownOwner() { owner.DestroyWindow(); }
    TipOwner owner;
    // A constructor cannot use ASSERT, so each test checks this first.
    BOOL created = FALSE;
};

// Where the tip must go for a text shown at a screen point.
CRect ExpectedTipRect(CWnd& owner, const wchar_t* text, CPoint screen)
{
    LOGFONTW font {};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
    // The tip's text is expected in plain weight without underline, whatever the base font has.
    font.lfUnderline = FALSE;
    font.lfWeight = FW_NORMAL;
    HFONT plain = ::CreateFontIndirectW(&font);
    HDC dc = ::GetDC(nullptr);
    // The previous font is put back before the new one is deleted, since a font must not be
    // deleted while selected in a device context.
    HGDIOBJ old = ::SelectObject(dc, plain);
    SIZE extent {};
    ::GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    ::DeleteObject(plain);

    CPoint client = screen;
    owner.ScreenToClient(&client);
    // Three pixels of margin left and right, two above and below.
    const int width = extent.cx + 6;
    const int height = extent.cy + 4;
    CRect rect(-3, -2, extent.cx + 3, extent.cy + 2);
    // The margin is already in the rectangle's negative corner, so the tip is not quite centred.
    // For a text of 100 by 13 at client (100, 20), the size is 106 by 17, the offset is (47, 28)
    // and the result runs from (44, 26) to (150, 43).
    rect.OffsetRect(client.x - width / 2, client.y + height / 2);
    owner.ClientToScreen(&rect);
    return rect;
}

CRect WindowRectOf(const CWnd& window)
{
    CRect rect;
    window.GetWindowRect(&rect);
    return rect;
}

// Delivers the thread's queued messages as the framework's loop does, with
// its pre-translation.
void PumpMessages()
{
    MSG msg {};
    // PeekMessage returns at once when the queue is empty, so the loop ends instead of waiting. A
    // message that pre-translation consumes must not be dispatched a second time.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!AfxGetApp()->PreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

TEST(TitleTipTest, ShowPlacesTheTipBelowThePointAndIgnoresASecondShow)
{
    ShownOwner shown;
    ASSERT_TRUE(shown.created);
    // Declared after the owner, so the tip is destroyed while its owner still exists.
    TitleTip tip;
    ASSERT_TRUE(tip.Create(&shown.owner));
    EXPECT_EQ(kTitleTipClass, std::wstring(L"TitleTip"));
    // Wine keeps no WS_EX_TOPMOST on a window that also has WS_CHILD.
    const DWORD exStyle = tip.GetExStyle();
    EXPECT_EQ(static_cast<DWORD>(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT),
        exStyle & (WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT));
    WNDCLASSW registered {};
    ASSERT_TRUE(::GetClassInfoW(AfxGetResourceHandle(), L"TitleTip", &registered));
    EXPECT_EQ(static_cast<UINT>(CS_SAVEBITS | CS_DBLCLKS), registered.style);
    EXPECT_FALSE(tip.IsShown());
    // All -1 is the state for a hidden tip, checked again after Hide.
    EXPECT_EQ(CRect(-1, -1, -1, -1), tip.TipRect());

    const wchar_t* text = L"https://example.org/a-link-label";
    const CPoint at(200, 120);
    tip.Show(text, at);
    EXPECT_TRUE(tip.IsWindowVisible());
    const CRect expected = ExpectedTipRect(shown.owner, text, at);
    EXPECT_EQ(expected, WindowRectOf(tip));
    EXPECT_EQ(expected, tip.TipRect());
    EXPECT_EQ(at, tip.ShownAt());
    EXPECT_NE(::GetActiveWindow(), tip.m_hWnd) << "the tip never takes activation";

    // Other text and another point, so a tip that did react would move or change size.
    tip.Show(L"another, longer text that would be wider", CPoint(300, 140));
    EXPECT_EQ(expected, WindowRectOf(tip));
    EXPECT_EQ(at, tip.ShownAt());

    tip.Hide();
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_EQ(CRect(-1, -1, -1, -1), tip.TipRect());
    EXPECT_EQ(CPoint(-1, -1), tip.ShownAt());
    // Shown again once hidden.
    tip.Show(L"short", CPoint(300, 140));
    EXPECT_EQ(ExpectedTipRect(shown.owner, L"short", CPoint(300, 140)), WindowRectOf(tip));
    tip.Hide();
    tip.Show(text, at);
    Screenshot(std::wstring(MEKTO_BINARY_DIR) + L"\\ui-shots", L"TitleTip", tip.m_hWnd);
}

TEST(TitleTipTest, AKeyHidesTheTipAndReachesTheOwnerAndAClickHidesIt)
{
    ShownOwner shown;
    ASSERT_TRUE(shown.created);
    TitleTip tip;
    ASSERT_TRUE(tip.Create(&shown.owner));

    tip.Show(L"C:\\out\\folder", CPoint(150, 110));
    ASSERT_TRUE(tip.IsWindowVisible());
    // Posted, not sent, so that it passes through the pre-translation in PumpMessages.
    tip.PostMessage(WM_KEYDOWN, VK_DOWN, 0x00500001);
    PumpMessages();
    EXPECT_FALSE(tip.IsWindowVisible());
    // Comparing the whole list also shows that the key arrived exactly once.
    EXPECT_EQ(std::vector<UINT> {VK_DOWN}, shown.owner.keys);

    // A mouse move over the tip reaches the owner in its own coordinates.
    tip.Show(L"C:\\out\\folder", CPoint(150, 110));
    const CRect rect = WindowRectOf(tip);
    CRect client;
    tip.GetClientRect(&client);
    CPoint inOwner(2, 3);
    // Goes through screen coordinates, because the tip and its owner have different client
    // origins.
    tip.ClientToScreen(&inOwner);
    shown.owner.ScreenToClient(&inOwner);
    tip.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2, 3));
    ASSERT_EQ(1u, shown.owner.moves.size());
    EXPECT_EQ(inOwner, shown.owner.moves[0]);
    EXPECT_TRUE(tip.IsWindowVisible()) << "moving over the tip keeps it";

    for (const UINT click : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}) {
        SCOPED_TRACE(click);
        // Each click hides the tip, so it is shown again for the next one. In the first round it
        // is still up, and this call changes nothing.
        tip.Show(L"C:\\out\\folder", CPoint(150, 110));
        ASSERT_TRUE(tip.IsWindowVisible());
        tip.SendMessage(click, MK_LBUTTON, MAKELPARAM(2, 3));
        EXPECT_FALSE(tip.IsWindowVisible());
        EXPECT_FALSE(tip.IsShown());
    }
    EXPECT_FALSE(rect.IsRectEmpty());
}

} // namespace
