// The splitter's layout and bar dragging by real mouse messages, the main
// window's splitter writing its sizes, the panel's pages and the tab control
// that drives it.

#include "ui/toolkit/DynamicSplitter.h"
#include "ui/toolkit/PanelControls.h"

#include "ControlHost.h"
#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/tests/support/RedirectedRegistry.h"
#include "platform/tests/DialogTestSetup.h"

#include <gtest/gtest.h>

namespace {

using namespace MektoTest;
using ControlTest::Host;
using Pane = DynamicSplitter::PaneInfo;

// Drives real splitter, panel and tab windows and reads the results back from window rectangles,
// pane data and the registry. SplitterSetup puts two Child windows in a splitter whose bar is 4
// wide, which is the figure behind the expected numbers; DragBar then plays the mouse. In the
// panel tests PageMaker creates the pages on request and records the calls, while Child counts the
// notices that reach a page. Those notices are posted, so the queue has to be pumped before they
// are counted.
CDialogTestApp theApp;
DialogEnvironment environment;

const std::wstring kConfig = L"Software\\Quorbel\\Mekto\\Config";

// A child window to stand in as a pane or page.
class Child : public CWnd {
public:
    // Counts the WM_PANEL_PAGE_SHOWN messages received by this window.
    int shownNotices = 0;

    BOOL Make(CWnd& parent, UINT id, const wchar_t* text = L"")
    {
        // With no class name MFC registers a default window class. The parent must already have
        // its window; the 10 by 10 size is a placeholder that layout replaces.
        return CreateEx(0, nullptr, text, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &parent, id, nullptr);
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_PANEL_PAGE_SHOWN)
            ++shownNotices;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Both rectangles of a comparison must be in one coordinate system, so the child's screen
// rectangle is converted to the parent's client coordinates.
CRect RectIn(CWnd& parent, CWnd& child)
{
    CRect rect;
    child.GetWindowRect(&rect);
    parent.ScreenToClient(&rect);
    return rect;
}

// A splitter over a host of the client size with two child panes.
struct SplitterSetup {
    // A custom splitter is used in place of own but not owned, so it must outlive this object.
    // sideBySide reaches own alone; a custom splitter brings its own direction. The tests expect
    // the splitter to measure exactly width by height inside the slightly larger host.
    explicit SplitterSetup(int width, int height = 300, BOOL sideBySide = TRUE, DynamicSplitter* custom = nullptr)
        : host(CRect(0, 0, width + 2, height + 2)), splitter(custom ? custom : &own)
    {
        own.m_sideBySide = sideBySide;
        // Set before the window and the panes exist, so the first layout already uses this width.
        splitter->m_barWidth = 4;
        EXPECT_TRUE(splitter->CreateSplitter(&host, 100));
        // The panes are children of the splitter, so they can be made only after CreateSplitter.
        first.Make(*splitter, 1);
        second.Make(*splitter, 2);
    }
    void SetPanes(Pane a, Pane b, int stretch)
    {
        // Whatever window the caller's pane held is replaced; the sizes and limits are kept.
        a.window = &first;
        b.window = &second;
        const Pane panes[2] = {a, b};
        splitter->SetPanes(panes, stretch);
    }
    void Resize(int width, int height = 300) { splitter->MoveWindow(CRect(0, 0, width, height)); }

    // Members are destroyed in reverse order, so the panes go before own and the host goes last.
    Host host;
    DynamicSplitter own {TRUE};
    DynamicSplitter* splitter;
    Child first;
    Child second;
};

// A maximum of -1 means no upper limit, as in the free move case, where a pane grows from 200 to
// 300.
Pane PaneOf(int size, int minimum = 0, int maximum = -1)
{
    Pane pane;
    pane.size = size;
    pane.minimum = minimum;
    pane.maximum = maximum;
    return pane;
}

// ---------------------------------------------------------------- layout

TEST(SplitterLayout, FixedPaneBarAndStretchPane)
{
    SplitterSetup setup(1000);
    // Pane 1 stretches, so its size of 0 is just a starting value: it gets 1000 - 200 - 4 = 796.
    setup.SetPanes(PaneOf(200, 190), PaneOf(0), 1);
    EXPECT_EQ(CRect(0, 0, 200, 300), RectIn(*setup.splitter, setup.first));
    ASSERT_EQ(1u, setup.splitter->BarRects().size());
    EXPECT_EQ(CRect(200, 0, 204, 300), setup.splitter->BarRects()[0]);
    EXPECT_EQ(CRect(204, 0, 1000, 300), RectIn(*setup.splitter, setup.second));
}

TEST(SplitterLayout, StackedPanesRunTopToBottom)
{
    SplitterSetup setup(400, 500, FALSE);
    // Here the upper pane stretches and gets 500 - 120 - 4 = 376.
    setup.SetPanes(PaneOf(0), PaneOf(120), 0);
    EXPECT_EQ(CRect(0, 0, 400, 376), RectIn(*setup.splitter, setup.first));
    EXPECT_EQ(CRect(0, 376, 400, 380), setup.splitter->BarRects()[0]);
    EXPECT_EQ(CRect(0, 380, 400, 500), RectIn(*setup.splitter, setup.second));
}

TEST(SplitterLayout, NarrowingGivesTheStretchPaneItsMinimumAndTakesOnlyTheShortfall)
{
    SplitterSetup setup(1000);
    setup.SetPanes(PaneOf(200, 0), PaneOf(0, 150), 1);
    setup.Resize(300);
    // 300 - 200 - 4 = 96 for the stretch pane: 54 short of its minimum.
    std::vector<Pane>& panes = setup.splitter->Panes();
    EXPECT_EQ(150, panes[1].size);
    EXPECT_EQ(146, panes[0].size) << "the pane before gives up only the shortfall";
    // The shrunken first pane plus the bar, 146 + 4; the second pane then ends exactly at 300.
    EXPECT_EQ(150, panes[1].offset);
    EXPECT_EQ(CRect(150, 0, 300, 300), RectIn(*setup.splitter, setup.second)) << "inside the window";

    // Narrower than the minimum itself: nothing goes below zero.
    setup.Resize(100);
    // 100 - 4 - 150 is below zero, so the first pane stops at 0. The stretch pane keeps its
    // minimum although that is wider than the window.
    EXPECT_EQ(0, panes[0].size);
    EXPECT_EQ(150, panes[1].size);
    EXPECT_GE(panes[1].offset, 0);
}

TEST(SplitterLayout, HiddenOrEmptyPanesTakeNoSpaceAndGetNoBar)
{
    SplitterSetup setup(600);
    setup.SetPanes(PaneOf(0), PaneOf(0), 1);
    // The stretch pane also has size 0 but still counts as visible, because it takes whatever is
    // left.
    EXPECT_EQ(1u, setup.splitter->VisibleOrder().size()) << "a non-stretch pane of size 0";
    EXPECT_TRUE(setup.splitter->BarRects().empty());
    EXPECT_EQ(CRect(0, 0, 600, 300), RectIn(*setup.splitter, setup.second));

    setup.SetPanes(PaneOf(150), PaneOf(0), 1);
    EXPECT_EQ(1u, setup.splitter->BarRects().size());
    setup.splitter->ShowPane(FALSE, 0);
    // Hiding a pane hides its window too, and its bar goes with it without a separate layout call.
    EXPECT_FALSE(setup.first.IsWindowVisible());
    EXPECT_TRUE(setup.splitter->BarRects().empty());
    EXPECT_EQ(CRect(0, 0, 600, 300), RectIn(*setup.splitter, setup.second));
    setup.splitter->ShowPane(TRUE, 0);
    // The hidden pane kept its size of 150, so the second one starts at 150 + 4 again.
    EXPECT_EQ(CRect(154, 0, 600, 300), RectIn(*setup.splitter, setup.second));
}

TEST(SplitterLayout, ChangesInsideAnUpdateLayOutOnceAtTheEnd)
{
    SplitterSetup setup(600);
    setup.SetPanes(PaneOf(100), PaneOf(0), 1);
    setup.splitter->BeginUpdate();
    // Writes straight into the splitter's own list, which lays out nothing by itself. The ShowPane
    // call that follows would, were no update open.
    setup.splitter->Panes()[0].size = 300;
    setup.splitter->ShowPane(TRUE, 0);
    EXPECT_EQ(100, RectIn(*setup.splitter, setup.first).Width()) << "no layout while the update is open";
    setup.splitter->EndUpdate();
    EXPECT_EQ(300, RectIn(*setup.splitter, setup.first).Width());
}

// ---------------------------------------------------------------- dragging

// Presses on the bar, moves to x and releases, by the messages the mouse sends.
void DragBar(DynamicSplitter& splitter, int fromX, int toX, int y = 150)
{
    // The real cursor is moved together with the messages, so the cursor position and the message
    // coordinates agree at each step. The messages are sent, not posted, so the drag is finished
    // when this returns.
    CPoint start(fromX, y);
    splitter.ClientToScreen(&start);
    ::SetCursorPos(start.x, start.y);
    splitter.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(fromX, y));
    CPoint end(toX, y);
    splitter.ClientToScreen(&end);
    ::SetCursorPos(end.x, end.y);
    splitter.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(toX, y));
    splitter.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(toX, y));
}

TEST(SplitterDrag, StopsAtEveryLimit)
{
    struct Case {
        const char* name;
        Pane first;
        Pane second;
        int stretch;
        // Client x where the drag ends. The bar is centred on it, so 302 gives a first pane of 302
        // - 2 = 300 unless a limit stops it sooner.
        int to;
        int expectedFirst;
    };
    // Client 600, bar 4 (half 2); the bar starts right after a first pane of 200.
    const Case cases[] = {
        {"free move", PaneOf(200, 50), PaneOf(0, 50), 1, 302, 300},
        {"first pane's minimum", PaneOf(200, 150), PaneOf(0), 1, 20, 150},
        {"second pane's minimum", PaneOf(200), PaneOf(0, 250), 1, 590, 600 - 4 - 250},
        {"first pane's maximum", PaneOf(200, 0, 260), PaneOf(0), 1, 500, 260},
        {"second pane's maximum", PaneOf(0), PaneOf(200, 0, 300), 0, 10, 600 - 4 - 300},
    };
    for (const Case& c : cases) {
        // A fresh splitter for each case keeps one drag from setting the start of the next.
        SplitterSetup setup(600);
        setup.SetPanes(c.first, c.second, c.stretch);
        const CRect bar = setup.splitter->BarRects().at(0);
        // The bar's place is read from the layout because the last case stretches the first pane,
        // which puts the bar at 600 - 200 - 4 = 396, not at 200. Pressing one pixel inside the bar
        // does not shift the result.
        DragBar(*setup.splitter, bar.left + 1, c.to);
        EXPECT_EQ(c.expectedFirst, setup.splitter->Panes()[0].size) << c.name;
        EXPECT_EQ(600 - 4 - c.expectedFirst, RectIn(*setup.splitter, setup.second).Width()) << c.name;
    }
}

TEST(SplitterDrag, MainWindowSplitterWritesItsSizeAtOnce)
{
    RegistryTest::RedirectedRegistry registry(L"ToolkitSplitter");
    Mediator mediator;
    EnvironmentManager settings(&mediator);
    ASSERT_EQ(1u, settings.Restart());
    // The mediator keeps this pointer, and settings is destroyed before mediator, so the pointer
    // is cleared at the end of the test.
    mediator.SetEnvironmentManager(&settings);

    {
        // Declared before the setup so that it outlives it; the setup merely points at it.
        MektoSplitterWnd sideBySide(TRUE);
        SplitterSetup setup(600, 300, TRUE, &sideBySide);
        EXPECT_EQ(4, sideBySide.m_barWidth);
        setup.SetPanes(PaneOf(200), PaneOf(0), 1);
        DragBar(sideBySide, 201, 252);
        // 252 less half the bar is 250. The value is read while the splitter still exists, so it
        // was written by the drag and not on closing.
        EXPECT_EQ(L"250", RegistryTest::GetText(HKEY_CURRENT_USER, kConfig, L"MainLeftSectionSize"));
    }
    {
        MektoSplitterWnd stacked(FALSE);
        SplitterSetup setup(400, 500, FALSE, &stacked);
        setup.SetPanes(PaneOf(0), PaneOf(120), 0);
        // DragBar moves along x, so the vertical drag is spelled out here. The bar starts at 500 -
        // 120 - 4 = 376.
        const CRect bar = stacked.BarRects().at(0);
        CPoint start(200, bar.top + 1);
        stacked.ClientToScreen(&start);
        ::SetCursorPos(start.x, start.y);
        stacked.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, bar.top + 1));
        CPoint end(200, 302);
        stacked.ClientToScreen(&end);
        ::SetCursorPos(end.x, end.y);
        stacked.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 302));
        stacked.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(200, 302));
        // The lower pane's size is saved here: the bar's top lands at 302 - 2 = 300, which leaves
        // 500 - 300 - 4 = 196.
        EXPECT_EQ(L"196", RegistryTest::GetText(HKEY_CURRENT_USER, kConfig, L"MainBottomSectionSize"));
    }
    mediator.SetEnvironmentManager(nullptr);
}

// ---------------------------------------------------------------- panel and tab control

class PageMaker : public PanelWnd::EventCallback {
public:
    // Holds a reference, so the panel must outlive the maker.
    explicit PageMaker(PanelWnd& panel) : panel_(panel) {}
    // Counts refused requests as well. The cast requires that every page added to the panel is a
    // Child.
    BOOL CreatePage(int index, CWnd* page) override
    {
        ++created;
        if (refuse)
            return FALSE;
        return static_cast<Child*>(page)->Make(panel_, 500 + static_cast<UINT>(index), L"page");
    }
    void OnPageShown(int index) override { shown.push_back(index); }

    int created = 0;
    bool refuse = false;
    std::vector<int> shown;

private:
    PanelWnd& panel_;
};

TEST(Panel, CreatesPagesOnFirstShowAndShowsTheSamePageAgain)
{
    Host host;
    PanelWnd panel;
    ASSERT_TRUE(panel.CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 160), &host, 40, nullptr));
    // Create was given just WS_CHILD and WS_VISIBLE, so the panel must add these styles itself.
    EXPECT_EQ(static_cast<DWORD>(WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP),
        panel.GetStyle() & (WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP));
    PageMaker maker(panel);
    // Set before the first ShowPage, which asks the callback for the page's window.
    panel.m_callback = &maker;
    Child first;
    Child second;
    panel.AddPage(&first);
    panel.AddPage(&second);

    ASSERT_TRUE(panel.ShowPage(1));
    EXPECT_EQ(1, maker.created);
    ASSERT_TRUE(second.m_hWnd);
    EXPECT_EQ(panel.m_hWnd, ::GetParent(second.m_hWnd));
    // The page was made 10 by 10, so the panel must have resized it to its own 200 by 150.
    EXPECT_EQ(CRect(0, 0, 200, 150), RectIn(panel, second)) << "pages fill the panel";
    // The notice is still in the queue until this runs.
    ControlTest::Pump();
    EXPECT_EQ(1, second.shownNotices);

    ASSERT_TRUE(panel.ShowPage(1));
    ControlTest::Pump();
    EXPECT_EQ(1, maker.created) << "made once";
    EXPECT_EQ(2, second.shownNotices) << "showing it again posts again";
    EXPECT_TRUE(second.IsWindowVisible());
    // The callback is told about each successful show, including the repeated one.
    EXPECT_EQ((std::vector<int> {1, 1}), maker.shown);

    EXPECT_FALSE(panel.ShowPage(5));
    EXPECT_FALSE(panel.ShowPage(-1));
    maker.refuse = true;
    EXPECT_FALSE(panel.ShowPage(0)) << "a page the callback does not make";
    // A failed show must leave the current page and its window as they were.
    EXPECT_EQ(1, panel.CurrentPage());
    EXPECT_TRUE(second.IsWindowVisible());
}

TEST(TabControl, ClickingATabShowsItsPageInsideThePageArea)
{
    Host host;
    MektoTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 310, 210), &host, 50));
    tabs.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)));
    tabs.InsertItem(0, L"General");
    tabs.InsertItem(1, L"Advanced");
    PanelWnd panel;
    // The panel is a sibling of the tab control, not its child, which is why both are compared in
    // the host's coordinates.
    ASSERT_TRUE(panel.CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &host, 51, nullptr));
    PageMaker maker(panel);
    panel.m_callback = &maker;
    Child general;
    Child advanced;
    panel.AddPage(&general);
    panel.AddPage(&advanced);
    // Linking the panel is what lets a tab click change the page; the first page is still shown by
    // hand.
    tabs.m_panel = &panel;
    panel.ShowPage(0);
    tabs.FitPanel();

    CRect page;
    tabs.GetPageRect(&page);
    // GetPageRect answers in screen coordinates, so they are converted before the comparison.
    host.ScreenToClient(&page);
    EXPECT_EQ(page, RectIn(host, panel)) << "the panel fills the page rectangle";

    CRect item;
    // The item rectangle is in the tab control's client coordinates, which is what the mouse
    // messages carry.
    tabs.GetItemRect(1, &item);
    const CPoint click = item.CenterPoint();
    tabs.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(click.x, click.y));
    tabs.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(click.x, click.y));
    EXPECT_EQ(1, tabs.GetCurSel());
    EXPECT_EQ(1, panel.CurrentPage());
    ASSERT_TRUE(advanced.m_hWnd);
    EXPECT_TRUE(advanced.IsWindowVisible());
    EXPECT_FALSE(general.IsWindowVisible());

    // The tab control's region leaves the panel out and keeps its tabs.
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    // GetWindowRgn copies into an existing region, hence the empty one made first, and returns
    // ERROR when the window has none. The copy belongs to the test, which deletes it.
    ASSERT_NE(ERROR, ::GetWindowRgn(tabs.m_hWnd, region));
    CRect tabsWindow;
    tabs.GetWindowRect(&tabsWindow);
    CRect panelWindow;
    panel.GetWindowRect(&panelWindow);
    const CPoint panelCentre = panelWindow.CenterPoint();
    // Window regions are measured from the window's top left corner, so the screen point is
    // shifted by it.
    EXPECT_FALSE(::PtInRegion(region, panelCentre.x - tabsWindow.left, panelCentre.y - tabsWindow.top));
    CPoint tabCentre = item.CenterPoint();
    tabs.ClientToScreen(&tabCentre);
    EXPECT_TRUE(::PtInRegion(region, tabCentre.x - tabsWindow.left, tabCentre.y - tabsWindow.top));
    ::DeleteObject(region);
}

} // namespace
