// Owner-drawn buttons and statics draw themselves in DrawItem when their
// parent receives WM_DRAWITEM for them.

#include "compat/afx/Afx.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class CTestApp : public CWinApp {
public:
    CTestApp() : CWinApp(L"FrameworkOwnerDrawTests") {}
};
CTestApp theApp;

// The values are copied out because the DRAWITEMSTRUCT is valid only while the message is being
// handled.
struct DrawCall {
    HWND window;
    UINT controlType;
    UINT controlId;
};

class DrawnButton : public CButton {
public:
    std::vector<DrawCall> calls;
    // Records the call, then fills the item black, which gives the test a pixel colour to look for
    // on the screen.
    void DrawItem(LPDRAWITEMSTRUCT item) override
    {
        calls.push_back({item->hwndItem, item->CtlType, item->CtlID});
        ::FillRect(item->hDC, &item->rcItem, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    }
};

class DrawnStatic : public CStatic {
public:
    std::vector<DrawCall> calls;
    void DrawItem(LPDRAWITEMSTRUCT item) override { calls.push_back({item->hwndItem, item->CtlType, item->CtlID}); }
};

// Records the WM_DRAWITEM that reach the parent's own handler.
class Parent : public CWnd {
public:
    int drawItemsSeen = 0;

protected:
    // Counts and does nothing else. A count of zero means that the framework passed the message to
    // the control before this handler could see it.
    afx_msg void OnDrawItem(int, LPDRAWITEMSTRUCT) { ++drawItemsSeen; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Parent, CWnd)
    ON_WM_DRAWITEM()
END_MESSAGE_MAP()

TEST(OwnerDraw, ButtonAndStaticDrawThemselvesAndTheParentSeesNothing)
{
    Parent parent;
    // The parent must be visible, because children of a hidden window get no paint messages and
    // DrawItem would never be called.
    ASSERT_TRUE(parent.CreateEx(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
    DrawnButton button;
    ASSERT_TRUE(button.Create(L"Drawn", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 90, 40), &parent, 11));
    DrawnStatic label;
    ASSERT_TRUE(label.Create(L"", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, CRect(100, 10, 190, 40), &parent, 12));
    // UpdateWindow sends any pending WM_PAINT directly, so the drawing happens here without a
    // message loop.
    parent.UpdateWindow();
    button.UpdateWindow();
    label.UpdateWindow();

    // The system may ask for more than one drawing, so the test requires at least one call and
    // looks at the first. The assertion also guards the index below.
    ASSERT_FALSE(button.calls.empty());
    EXPECT_EQ(button.m_hWnd, button.calls[0].window);
    EXPECT_EQ(static_cast<UINT>(ODT_BUTTON), button.calls[0].controlType);
    EXPECT_EQ(11u, button.calls[0].controlId);
    ASSERT_FALSE(label.calls.empty());
    EXPECT_EQ(static_cast<UINT>(ODT_STATIC), label.calls[0].controlType);
    EXPECT_EQ(12u, label.calls[0].controlId);
    EXPECT_EQ(0, parent.drawItemsSeen) << "the controls answered the message themselves";

    // What DrawItem painted is what the button shows.
    HDC dc = ::GetDC(button.m_hWnd);
    // The point (5, 5) is in the button's client area, away from its edges.
    EXPECT_EQ(RGB(0, 0, 0), ::GetPixel(dc, 5, 5));
    ::ReleaseDC(button.m_hWnd, dc);
    parent.DestroyWindow();
}

TEST(OwnerDraw, APlainButtonLeavesTheMessageToItsParent)
{
    Parent parent;
    ASSERT_TRUE(parent.CreateEx(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
    // Owner-drawn, but no framework object: the parent's handler draws it.
    HWND bare = ::CreateWindowExW(0, L"BUTTON", L"Bare", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10, 10, 80, 30,
        parent.m_hWnd, reinterpret_cast<HMENU>(13), nullptr, nullptr);
    ASSERT_NE(nullptr, bare);
    ::UpdateWindow(bare);
    // At least one, since the number of repaints isn't fixed. Together with the test above, this
    // shows that the parent's map does receive WM_DRAWITEM when no control object takes it.
    EXPECT_GE(parent.drawItemsSeen, 1);
    parent.DestroyWindow();
}

} // namespace
