// The main window's ribbon, built on a frame of the test's own the way the
// main frame builds it: its tabs, groups, controls, texts, icons and
// metrics at the screen's DPI, the two ways building stops short, and
// pictures of every tab and of the File menu.

#include "ui/mainwindow/MainRibbon.h"

#include "DialogTestSupport.h"
#include "platform/tests/DesktopDpi.h"
#include "resources/MainCommandIds.h"
#include "resources/MenuIds.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using MektoTest::ChildDpi;
using MektoTest::RunSelfAtDpi;

namespace {

// A ribbon bar that gives no tab for one string id.
class CRibbonWithoutToolTab : public CXTPRibbonBar {
    // The runtime class this declares is what lets the test pass the class to the frame as
    // RUNTIME_CLASS(CRibbonWithoutToolTab); it needs the IMPLEMENT_DYNCREATE line after the class.
    DECLARE_DYNCREATE(CRibbonWithoutToolTab)
public:
    using CXTPRibbonBar::AddTab;
    // Declaring this override would hide the base class's other AddTab overloads, so the using
    // line above brings them back. IDS_TAB_TOOL gives null, and every other id goes to the base
    // class unchanged.
    CXTPRibbonTab* AddTab(UINT captionId) override
    {
        return captionId == IDS_TAB_TOOL ? nullptr : CXTPRibbonBar::AddTab(captionId);
    }
};
IMPLEMENT_DYNCREATE(CRibbonWithoutToolTab, CXTPRibbonBar)

// A frame with command bars that builds the ribbon while it is created and
// makes the application menu's two special items as the main frame does.
class CTestFrame : public CXTPFrameWnd {
public:
    // A null class is handed on to BuildMainRibbon as it is; the tests that pass none get the
    // ordinary ribbon of five tabs.
    explicit CTestFrame(const CRuntimeClass* ribbonClass = nullptr) : ribbonClass_(ribbonClass) {}

    // BuildMainRibbon fills this pointer and the next by reference during OnCreate, so both can be
    // read as soon as Create returns. The mount button stays null when the Tool tab is missing.
    CXTPRibbonBar* ribbon = nullptr;
    CXTPControl* mountButton = nullptr;
    BOOL built = FALSE;
    std::vector<UINT> ran;

protected:
    // Returning -1 makes the window's creation fail, so a ribbon that could not be built shows up
    // as Create returning false. InitCommandBars has to succeed before GetCommandBars is used
    // below.
    afx_msg int OnCreate(LPCREATESTRUCTW cs)
    {
        if (CXTPFrameWnd::OnCreate(cs) == -1 || !InitCommandBars())
            return -1;
        // The Office 2000 theme is set first only when the process has no paint manager yet; later
        // frames go straight to the 2013 theme. Either way the 2013 theme is in place before the
        // ribbon is built.
        if (!XTPPaintManagerExists())
            CXTPPaintManager::SetTheme(xtpThemeOffice2000);
        CXTPPaintManager::SetTheme(xtpThemeOffice2013);
        built = BuildMainRibbon(this, GetCommandBars(), ribbon, mountButton, ribbonClass_);
        return built ? 0 : -1;
    }
    // The static control takes the id AFX_IDW_PANE_FIRST, which MFC's layout stretches over the
    // area the bars leave free. Its 10 by 10 start size therefore doesn't matter after
    // RecalcLayout.
    BOOL OnCreateClient(LPCREATESTRUCTW, CCreateContext*) override
    {
        return pane_.CreateEx(WS_EX_CLIENTEDGE, L"STATIC", L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this,
            AFX_IDW_PANE_FIRST);
    }
    // MFC disables a command's items when nothing handles the command. This catch-all for 500 to
    // 0xEFFF keeps the items of those ids enabled, so that the popups and pictures show them as
    // usable.
    afx_msg void OnAnyCommand(UINT id) { ran.push_back(id); }
    // Shows one of the two tab row buttons and hides the other. With the ribbon expanded,
    // IsRibbonMinimized is FALSE: for ID_RIBBON_COLLAPSE the comparison is true == false, so it is
    // hidden, and for ID_RIBBON_EXPAND it is false == false, so it is shown. It runs from the idle
    // update, not at the moment the ribbon changes.
    afx_msg void OnUpdateTabRowButton(CCmdUI* state)
    {
        if (CXTPControl* control = CXTPControl::FromUI(state))
            control->SetVisible((state->m_nID == ID_RIBBON_COLLAPSE) == (ribbon->IsRibbonMinimized() != FALSE));
    }
    // Command bars send this message before they make a control. Returning 1 says that pControl
    // now holds the control to use; returning 0 leaves the choice of class to the library.
    afx_msg LRESULT OnCreateControl(WPARAM wParam, LPARAM)
    {
        auto* request = reinterpret_cast<LPCREATECONTROLSTRUCT>(wParam);
        if (request->nID == ID_RECENT_FILES) {
            request->pControl = new CXTPRibbonControlSystemRecentFileList;
            return 1;
        }
        if (request->nID == ID_CLEAR_RECENT) {
            request->pControl = new CXTPRibbonControlSystemPopupBarButton;
            return 1;
        }
        return 0;
    }

    const CRuntimeClass* ribbonClass_;
    CWnd pane_;
    DECLARE_MESSAGE_MAP()
};

// The update range needs ID_RIBBON_COLLAPSE to be no greater than ID_RIBBON_EXPAND, and would also
// take in any id placed between them.
BEGIN_MESSAGE_MAP(CTestFrame, CXTPFrameWnd)
    ON_WM_CREATE()
    ON_COMMAND_RANGE(500, 0xEFFF, &CTestFrame::OnAnyCommand)
    ON_UPDATE_COMMAND_UI_RANGE(ID_RIBBON_COLLAPSE, ID_RIBBON_EXPAND, &CTestFrame::OnUpdateTabRowButton)
    ON_MESSAGE(XTPWM_CREATECONTROL, &CTestFrame::OnCreateControl)
END_MESSAGE_MAP()

void Pump()
{
    // Empties the thread's queue and returns without waiting for more. A click that opens a menu
    // enters the menu's own modal loop inside DispatchMessageW, so in that case Pump returns only
    // after the menu has closed.
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// The horizontal DPI as this process sees it, which is why the child processes can check with it
// that they run at the DPI they were asked for.
int ScreenDpi()
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

// Looks at the popup menu that a click opened, from a timer of its loop.
std::function<void(HWND, HMENU)>* g_inspect = nullptr;
// Set when an open menu has been visited. It ends the retry loops and keeps a late timer tick from
// inspecting a second time, so it must be reset before each new opening.
bool g_seen = false;

// A timer without a window is dispatched by whichever message loop is running, including the modal
// loop of an open menu, where the test's own code is blocked. Ticks that find no visible window of
// the system menu class #32768 do nothing and leave the timer running for the next try.
void CALLBACK VisitOpenMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND menuWindow = ::FindWindowW(L"#32768", nullptr);
    if (!menuWindow || !::IsWindowVisible(menuWindow) || !g_inspect || g_seen)
        return;
    ::KillTimer(nullptr, timer);
    // The timer is stopped and the flag set before the inspection, so a tick dispatched while it
    // runs returns at once. Escape is posted afterwards rather than sent: the menu loop reads it
    // once this callback has returned, closes the menu and lets the blocked Pump go on.
    g_seen = true;
    (*g_inspect)(menuWindow, reinterpret_cast<HMENU>(::SendMessageW(menuWindow, MN_GETHMENU, 0, 0)));
    ::PostMessageW(menuWindow, WM_KEYDOWN, VK_ESCAPE, 0);
}

// The item's text with its & marks, cut at 255 characters. The buffer starts zeroed, so a position
// without text gives an empty string.
std::wstring MenuText(HMENU menu, int position)
{
    wchar_t text[256] = {};
    ::GetMenuStringW(menu, static_cast<UINT>(position), text, 256, MF_BYPOSITION);
    return text;
}

// Each test gets a fresh, visible frame with its ribbon built. Tests that need another ribbon
// destroy that frame and call Open again.
class MainRibbonTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Open()); }
    // DestroyWindow is enough for the frame, because an MFC frame window deletes itself after its
    // last message. The recent file list belongs to the application object and is reset to null
    // after the delete, so neither the next test nor CWinApp's destructor meets a freed list. The
    // last Pump drops messages left over for the closed windows.
    void TearDown() override
    {
        if (frame)
            frame->DestroyWindow();
        AfxGetApp()->m_pMainWnd = nullptr;
        delete AfxGetApp()->m_pRecentFileList;
        AfxGetApp()->m_pRecentFileList = nullptr;
        Pump();
    }
    // Overwrites the frame pointer without closing the old frame, so a test that calls it again
    // must call DestroyWindow first.
    bool Open(const CRuntimeClass* ribbonClass = nullptr)
    {
        frame = new CTestFrame(ribbonClass);
        AfxGetApp()->m_pMainWnd = frame;
        // Create runs OnCreate before it returns, so the ribbon is already built, or has failed,
        // at this point.
        if (!frame->Create(nullptr, L"Mekto", WS_OVERLAPPEDWINDOW, CRect(0, 0, 800, 630)))
            return false;
        // The order matters: MFC's OnIdle updates the command UI of m_pMainWnd only if that window
        // is visible. The idle call is what runs OnUpdateTabRowButton and so settles which of the
        // two tab row buttons is shown.
        frame->ShowWindow(SW_SHOWNORMAL);
        frame->RecalcLayout();
        AfxGetApp()->OnIdle(0);
        Pump();
        ribbon = frame->ribbon;
        return ribbon != nullptr;
    }
    // The control of the id on a tab (the application menu holds some ids too), else anywhere on the ribbon.
    CXTPControl* Control(UINT id)
    {
        // Here xtpControlError means any type of control, FALSE includes hidden controls and TRUE
        // descends into popups, so menu items and the hidden tab row button are found too. The
        // first match in tab and group order wins, and the result is null when the id is nowhere.
        for (int t = 0; t < ribbon->GetTabCount(); ++t) {
            CXTPRibbonTab* tab = ribbon->GetTab(t);
            for (int g = 0; g < tab->GetGroupCount(); ++g) {
                if (CXTPControl* found = tab->GetGroup(g)->GetControls()->FindControl(xtpControlError,
                        static_cast<int>(id), FALSE, TRUE))
                    return found;
            }
        }
        return ribbon->FindControl(xtpControlError, static_cast<int>(id), FALSE, TRUE);
    }
    CXTPImageManager* Images() { return frame->GetCommandBars()->GetImageManager(); }
    // Opens the popup of a control (or the File button) while the inspection looks at its menu.
    void InspectPopup(CXTPControl* control, std::function<void(HWND, HMENU)> inspect)
    {
        // A control on an unselected tab has no place on the screen to click, so its tab is
        // selected first. The File button belongs to no group and skips this.
        if (CXTPRibbonGroup* group = control->GetRibbonGroup())
            group->GetParentTab()->Select();
        // Lets the pending paint run now, before the control's rectangle is read for the click.
        ribbon->UpdateWindow();
        // The global points at this call's own parameter, so it has to be cleared again before the
        // function returns.
        g_inspect = &inspect;
        g_seen = false;
        // A click can fail to open the menu, for example when the frame does not get the
        // foreground, so there are up to three tries. Each has its own timer, which is killed
        // after the try even if the callback has already done so.
        for (int attempt = 0; attempt < 3 && !g_seen; ++attempt) {
            frame->SetForegroundWindow();
            const UINT_PTR timer = ::SetTimer(nullptr, 0, 30, &VisitOpenMenu);
            // The middle of the control's width, 3 pixels above its lower edge, in the ribbon's
            // client coordinates. A control from (100, 20) to (164, 86) is clicked at (132, 83).
            const CPoint point(control->GetRect().CenterPoint().x, control->GetRect().bottom - 3);
            ::PostMessageW(ribbon->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(point.x, point.y));
            ::PostMessageW(ribbon->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
            ::PostMessageW(ribbon->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
            // Dispatches the posted click. If a menu opens, this call stays inside it until
            // VisitOpenMenu has looked at it and posted Escape.
            Pump();
            ::KillTimer(nullptr, timer);
        }
        g_inspect = nullptr;
        EXPECT_TRUE(g_seen) << "no menu opened";
    }

    CTestFrame* frame = nullptr;
    CXTPRibbonBar* ribbon = nullptr;
};

// A group's id and the ids of its controls from left to right; position counts in the comparison.
struct GroupCase {
    UINT group;
    std::vector<UINT> controls;
};
struct TabCase {
    UINT id;
    const wchar_t* caption;
    const wchar_t* keyTip;
    std::vector<GroupCase> groups;
};

// The expected layout, in display order. Groups have to be compared by position and not looked up
// by id, because the Help tab has two groups with id 625. The table is built on the first call and
// shared afterwards.
const std::vector<TabCase>& ExpectedTabs()
{
    static const std::vector<TabCase> tabs {
        { IDS_TAB_HOME, L"Home", L"H",
            { { 500, { 30004, 30307 } }, { 510, { 30306 } }, { 530, { 30100, 30103 } }, { 575, { 30010, 30014 } } } },
        { IDS_TAB_EDIT, L"Edit", L"E",
            { { 535, { 30108, 30105 } }, { 540, { 541 } }, { 545, { 546, 547 } }, { 548, { 616 } } } },
        { IDS_TAB_TOOL, L"Tool", L"A",
            { { 505, { 33037 } }, { 555, { 556, 557 } }, { 570, { 30012, 33038 } }, { 567, { 30011 } } } },
        { IDS_TAB_VIEW, L"View", L"V", { { 585, { 586 } }, { 605, { 606 } }, { 615, { 512, 30903 } } } },
        { IDS_TAB_HELP, L"Help", L"O",
            { { 625, { 30405, 30407, 30404 } }, { 625, { 30401, 30403 } }, { 635, { 30400, 30406, 30408 } },
                { 580, { 30600 } } } },
    };
    return tabs;
}

// Needs no window: it checks the arithmetic alone. The percentage is cut to a whole number first
// and each size is then cut again, so at 97 DPI 101.04 becomes 101 and a height of 80.8 becomes
// 80.
TEST(MainRibbonMetrics, ScaleByTheTruncatedPercentOfTheDpi)
{
    struct Case { int dpi; int percent; int controlWidth; int iconSize; int tabRowIcon; int groupsHeight; };
    const Case cases[] = {
        { 96, 100, 64, 32, 16, 80 },
        { 120, 125, 80, 40, 20, 100 },
        { 144, 150, 96, 48, 24, 120 },
        { 97, 101, 64, 32, 16, 80 },  // 64.64 and 32.32 truncated
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        const int percent = MainRibbon::DpiPercent(c.dpi);
        EXPECT_EQ(percent, c.percent);
        EXPECT_EQ(MainRibbon::ScaleByPercent(MainRibbon::kControlWidth96, percent), c.controlWidth);
        EXPECT_EQ(MainRibbon::ScaleByPercent(MainRibbon::kIconSize96, percent), c.iconSize);
        // The tab row's icon is half of the size already scaled, not 16 scaled on its own: at 120
        // DPI 32 becomes 40, and half of that is 20.
        EXPECT_EQ(MainRibbon::ScaleByPercent(MainRibbon::kIconSize96, percent) / 2, c.tabRowIcon);
        EXPECT_EQ(MainRibbon::ScaleByPercent(80, percent), c.groupsHeight);
    }
}

TEST_F(MainRibbonTest, BuildsTheTabsGroupsAndControlsInTheirOrder)
{
    // Building leaves the frame without a classic menu bar; the test without a bar shows the
    // opposite case, where the menu stays.
    EXPECT_EQ(::GetMenu(frame->m_hWnd), nullptr);
    EXPECT_FALSE(ribbon->IsQuickAccessVisible());
    // Two null pointers would pass this comparison, so the next line is needed to prove that the
    // button exists.
    ASSERT_EQ(frame->mountButton, Control(ID_MOUNT));
    ASSERT_NE(frame->mountButton, nullptr);
    EXPECT_EQ(frame->mountButton->GetCaption(), CString(L"Mount"));

    const std::vector<TabCase>& tabs = ExpectedTabs();
    // The counts of tabs, groups and controls are asserted, not just expected, because the loops
    // use the same indexes in the expected vectors and would run past their ends on a mismatch.
    ASSERT_EQ(ribbon->GetTabCount(), static_cast<int>(tabs.size()));
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(0));
    for (int t = 0; t < ribbon->GetTabCount(); ++t) {
        CXTPRibbonTab* tab = ribbon->GetTab(t);
        const TabCase& expected = tabs[static_cast<size_t>(t)];
        SCOPED_TRACE(expected.id);
        EXPECT_EQ(tab->GetID(), static_cast<int>(expected.id));
        EXPECT_EQ(tab->GetCaption(), CString(expected.caption));
        EXPECT_EQ(tab->GetKeyboardTip(), CString(expected.keyTip));
        ASSERT_EQ(tab->GetGroupCount(), static_cast<int>(expected.groups.size()));
        for (int g = 0; g < tab->GetGroupCount(); ++g) {
            CXTPRibbonGroup* group = tab->GetGroup(g);
            const GroupCase& groupCase = expected.groups[static_cast<size_t>(g)];
            EXPECT_EQ(group->GetID(), static_cast<int>(groupCase.group));
            // Added with a caption string, shown without one.
            EXPECT_TRUE(group->GetCaption().IsEmpty());
            ASSERT_EQ(group->GetCount(), static_cast<int>(groupCase.controls.size()));
            for (int c = 0; c < group->GetCount(); ++c) {
                EXPECT_EQ(group->GetAt(c)->GetID(), static_cast<int>(groupCase.controls[static_cast<size_t>(c)]));
                EXPECT_EQ(group->GetAt(c)->GetWidth(), MainRibbon::ControlWidth());
            }
        }
    }

    // Kinds, texts and key tips from the strings (a table of the kinds that differ).
    struct Case { UINT id; XTPControlType type; const wchar_t* caption; const wchar_t* tooltip; const wchar_t* keyTip; };
    const Case cases[] = {
        { 30004, xtpControlSplitButtonPopup, L"Extract", L"Unpack the compressed file.", L"E" },
        { 30103, xtpControlButton, L"Delete", L"Delete a file inside the compressed file. (Del)", L"D" },
        { 616, xtpControlPopup, L"Language", L"Change the language encoding of the compressed file.", L"E" },
        { 586, xtpControlButtonPopup, L"Sort", L"Sort files inside the compressed file.", L"L" },
        { 606, xtpControlPopup, L"View", L"Set the way to view files inside the compressed file.", L"V" },
        { 30600, xtpControlButton, L"Preferences", L"Open the settings.", L"S" },
        { 527, xtpControlButton, L"Desktop", L"", L"D" },
        { 40366, xtpControlButton, L"Safe Folder\u2026", L"", L"" },
        { 563, xtpControlButton, L"Run(&A)", L"Run(&A)", L"" },       // TempRun's items keep their tips
        { 564, xtpControlButton, L"Run with a program(&D)\u2026", L"Run with a program(&D)\u2026", L"" },
        { 566, xtpControlButton, L"Setup(&B)", L"Setup(&B)", L"" },
        { 587, xtpControlRadioButton, L"File &Name", L"", L"" },
        { 599, xtpControlRadioButton, L"Original order(&R)", L"", L"" },
        { 523, xtpControlRadioButton, L"Detail", L"", L"T" },
        { 30906, xtpControlCheckBox, L"Comment", L"", L"C" },          // its string's tip is cleared
        { ID_RIBBON_COLLAPSE, xtpControlButton, L"Collapse/Expand Ribbon Menu", L"Collapse/Expand Ribbon Menu", L"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CXTPControl* control = Control(c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetType(), c.type);
        EXPECT_EQ(control->GetCaption(), CString(c.caption));
        EXPECT_EQ(control->GetTooltip(), CString(c.tooltip));
        EXPECT_EQ(control->GetKeyboardTip(), CString(c.keyTip));
    }

    // Every popup item but TempRun's shows no tooltip; each radio list's first item begins a group.
    for (UINT owner : { 30004u, 30307u, 30014u, 33037u, 586u, 606u }) {
        // The owner's popup bar holds its items even though the popup has not been opened yet.
        CXTPControls* items = Control(owner)->GetCommandBar()->GetControls();
        ASSERT_GT(items->GetCount(), 0) << owner;
        bool radioSeen = false;
        for (int index = 0; index < items->GetCount(); ++index) {
            CXTPControl* item = items->GetAt(index);
            SCOPED_TRACE(item->GetID());
            // Owner 33037 is the one popup whose items must have a tooltip; for the other owners
            // it must be empty.
            EXPECT_EQ(item->GetTooltip().IsEmpty(), owner != 33037u);
            // Worked out before radioSeen is updated. For a button followed by two radio items it
            // gives false, true, false, so exactly one separator is expected, in front of the
            // first radio item.
            const bool firstRadio = item->GetType() == xtpControlRadioButton && !radioSeen;
            radioSeen = radioSeen || item->GetType() == xtpControlRadioButton;
            EXPECT_EQ(item->GetBeginGroup() != FALSE, firstRadio);
            // Menu items carry no icons.
            EXPECT_FALSE(Images()->IsIconPresent(static_cast<UINT>(item->GetID())));
        }
    }
    EXPECT_EQ(Control(586)->GetCommandBar()->GetControlCount(), 13);
    EXPECT_EQ(Control(606)->GetCommandBar()->GetControlCount(), 6);
    // The ribbon adds no items to the Encoding popup: they come from its menu.
    EXPECT_EQ(Control(616)->GetCommandBar()->GetControlCount(), 0);

    // The tab row: the File button with the application menu, the two
    // right-aligned buttons with half-size icons.
    CXTPControlPopup* fileButton = ribbon->GetSystemButton();
    ASSERT_NE(fileButton, nullptr);
    EXPECT_EQ(fileButton->GetID(), ID_FILE_BUTTON);
    EXPECT_EQ(fileButton->GetCaption(), CString(L"File"));
    EXPECT_EQ(fileButton->GetKeyboardTip(), CString(L"F"));
    EXPECT_EQ(fileButton->GetStyle(), xtpButtonCaption);
    CXTPCommandBar* menuBar = fileButton->GetCommandBar();
    EXPECT_EQ(menuBar->GetIconSize(), CSize(MainRibbon::IconSize(), MainRibbon::IconSize()));
    std::vector<int> menuIds;
    for (int index = 0; index < menuBar->GetControlCount(); ++index)
        menuIds.push_back(menuBar->GetControl(index)->GetID());
    // Comparing whole vectors checks order and count together, and a failure prints both lists.
    EXPECT_EQ(menuIds, (std::vector<int> { 30306, 30307, 30309, 30302, 30304, 30904, 30408, 30600, 30303, 30409, 30301 }));
    EXPECT_TRUE(menuBar->FindControl(ID_RECENT_FILES)->GetFlags() & xtpFlagWrapRow);
    EXPECT_TRUE(menuBar->FindControl(ID_MAIL_TO)->GetBeginGroup());
    ASSERT_EQ(ribbon->GetControls()->GetCount(), 2);
    for (int index = 0; index < 2; ++index) {
        CXTPControl* button = ribbon->GetControls()->GetAt(index);
        EXPECT_EQ(button->GetID(), index == 0 ? ID_RIBBON_COLLAPSE : ID_RIBBON_EXPAND);
        EXPECT_TRUE(button->GetFlags() & xtpFlagRightAlign);
    }
    // The tab row uses half the large icon size, while the application menu above uses the full
    // size.
    EXPECT_EQ(ribbon->GetIconSize(), CSize(MainRibbon::IconSize() / 2, MainRibbon::IconSize() / 2));
    // The expanded ribbon offers to collapse.
    EXPECT_TRUE(Control(ID_RIBBON_EXPAND)->IsVisible());
    // Both states come from OnUpdateTabRowButton, which the idle call in Open has run.
    EXPECT_FALSE(Control(ID_RIBBON_COLLAPSE)->IsVisible());
}

TEST_F(MainRibbonTest, EveryCommandHasItsIconInEverySize)
{
    // The base width of 32 at 100, 125, 150, 175, 200, 225, 250, 300 and 350 percent. The list for
    // ids 450 and 451 further down is half of each, from 16 to 56.
    const std::vector<int> large { 32, 40, 48, 56, 64, 72, 80, 96, 112 };
    const std::vector<UINT> commands { 30306, 30307, 30309, 30304, 30302, 30904, 30408, 30600, 30303, 30004, 30100,
        30103, 30010, 30014, 30108, 30105, 541, 546, 547, 616, 33037, 556, 557, 30012, 33038, 30011, 586, 606, 512,
        30903, 30405, 30407, 30404, 30401, 30403, 30400, 30406 };
    for (UINT command : commands)
        EXPECT_EQ(Images()->GetIconWidths(command), large) << command;
    for (UINT command : { 450u, 451u })
        EXPECT_EQ(Images()->GetIconWidths(command), (std::vector<int> { 16, 20, 24, 28, 32, 36, 40, 48, 56 })) << command;

    // Each icon is drawn: its middle is not transparent.
    for (UINT command : commands) {
        CXTPImageManagerIcon* icon = Images()->GetImage(command, 32);
        ASSERT_NE(icon, nullptr);
        DIBSECTION dib {};
        // GetObject fills a whole DIBSECTION only for a bitmap made as a DIB section; for another
        // bitmap it returns a smaller size. The assertion therefore guards the read through bmBits
        // below.
        ASSERT_EQ(::GetObjectW(icon->GetBitmap(), sizeof(dib), &dib), static_cast<int>(sizeof(dib)));
        int opaque = 0;
        const auto* pixels = static_cast<const BYTE*>(dib.dsBm.bmBits);
        // Walks the image as 32 by 32 pixels of four bytes, with alpha in the fourth. The count
        // covers the whole image, and more than 128 of the 1024 pixels must be over half opaque,
        // so an empty or nearly empty icon fails.
        for (int index = 0; index < 32 * 32; ++index)
            opaque += pixels[index * 4 + 3] > 128 ? 1 : 0;
        EXPECT_GT(opaque, 32 * 32 / 8) << command;
    }
}

TEST_F(MainRibbonTest, MetricsAreScaledOnceAtTheFramesDpi)
{
    // The expected values are derived from the screen's DPI instead of being written out, so the
    // test holds on a machine with any scaling.
    const int percent = MainRibbon::DpiPercent(ScreenDpi());
    const int width = MainRibbon::ScaleByPercent(64, percent);
    const int icon = MainRibbon::ScaleByPercent(32, percent);
    EXPECT_EQ(MainRibbon::ControlWidth(), width);
    EXPECT_EQ(MainRibbon::IconSize(), icon);
    EXPECT_EQ(frame->GetCommandBars()->GetCommandBarsOptions()->szLargeIcons, CSize(icon, icon));
    EXPECT_EQ(ribbon->GetGroupsHeight(), MainRibbon::ScaleByPercent(80, percent));
    // Paints first, so that the rectangle below is the one laid out on screen and not just the
    // width that was set.
    ribbon->UpdateWindow();
    EXPECT_EQ(Control(ID_ADD_FILES)->GetRect().Width(), width);

    // A second ribbon in the same process keeps the scaled values.
    frame->DestroyWindow();
    // The metrics outlive the frame. If building scaled them again, a width of 96 at 144 DPI would
    // become 144 here.
    ASSERT_TRUE(Open());
    EXPECT_EQ(MainRibbon::ControlWidth(), width);
    EXPECT_EQ(MainRibbon::IconSize(), icon);
    EXPECT_EQ(Control(ID_ADD_FILES)->GetWidth(), width);
}

TEST_F(MainRibbonTest, WithoutABarNothingIsBuilt)
{
    CMenu menu;
    ASSERT_TRUE(menu.CreateMenu());
    // Gives the frame a classic menu, so the test can see that a build that stops early has not
    // removed it.
    menu.AppendMenu(MF_STRING, 1000, L"Keep");
    frame->SetMenu(&menu);
    CXTPCommandBars detached;  // no frame: it gives no bar
    // Neither pointer is ever followed. A value other than null is needed to show that
    // BuildMainRibbon clears both outputs even when it fails.
    CXTPRibbonBar* other = reinterpret_cast<CXTPRibbonBar*>(1);
    CXTPControl* mount = reinterpret_cast<CXTPControl*>(1);
    EXPECT_FALSE(BuildMainRibbon(frame, &detached, other, mount));
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(mount, nullptr);
    // The build has to stop before it touches the command bars: no bar is added and no icon
    // registered.
    EXPECT_EQ(detached.GetCount(), 0);
    EXPECT_FALSE(detached.GetImageManager()->IsIconPresent(ID_EXTRACT));
    EXPECT_FALSE(detached.GetImageManager()->IsIconPresent(ID_NEW_ARCHIVE));
    EXPECT_EQ(::GetMenu(frame->m_hWnd), menu.m_hMenu);
    // Takes the menu off the frame before CMenu's destructor destroys it; a menu still attached
    // would also be destroyed along with the window.
    frame->SetMenu(nullptr);
}

TEST_F(MainRibbonTest, AMissingTabSkipsItsGroupsButRegistersItsIcons)
{
    // Closes the frame that SetUp opened, since Open is about to replace the pointer to it.
    frame->DestroyWindow();
    ASSERT_TRUE(Open(RUNTIME_CLASS(CRibbonWithoutToolTab)));
    ASSERT_EQ(ribbon->GetTabCount(), 4);
    // View moves up from index 3 to 2, so the missing tab leaves no gap.
    EXPECT_EQ(ribbon->GetTab(2)->GetID(), IDS_TAB_VIEW);
    EXPECT_EQ(Control(ID_TEMP_RUN), nullptr);
    EXPECT_EQ(frame->mountButton, nullptr);
    // These are the controls of the Tool tab in ExpectedTabs. Their icons must still come in the
    // nine sizes although no button uses them on the ribbon.
    for (UINT command : { 33037u, 556u, 557u, 30012u, 33038u, 30011u })
        EXPECT_EQ(Images()->GetIconWidths(command).size(), 9u) << command;
    // Building went on after it.
    EXPECT_NE(Control(ID_PREFERENCES), nullptr);
    EXPECT_EQ(ribbon->GetControls()->GetCount(), 2);
}

TEST_F(MainRibbonTest, PopupsOpenWithTheirItems)
{
    // Encoding: the items of menu 616.
    InspectPopup(Control(ID_ENCODING), [](HWND, HMENU menu) {
        // An ASSERT inside the lambda leaves only the lambda. VisitOpenMenu then still posts
        // Escape, so a failed check does not leave the menu open.
        ASSERT_EQ(::GetMenuItemCount(menu), 7);
        EXPECT_EQ(::GetMenuItemID(menu, 0), static_cast<UINT>(ID_ENCODING_AUTO));
        EXPECT_EQ(::GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
        EXPECT_EQ(::GetMenuItemID(menu, 2), static_cast<UINT>(ID_ENCODING_UTF8));
        EXPECT_EQ(::GetMenuItemID(menu, 3), static_cast<UINT>(ID_ENCODING_MAC));
        EXPECT_EQ(::GetMenuItemID(menu, 5), static_cast<UINT>(ID_ENCODING_OS));
        EXPECT_EQ(MenuText(menu, 6), L"&Details");
        HMENU details = ::GetSubMenu(menu, 6);
        ASSERT_NE(details, nullptr);
        int commands = 0;
        // Separators have the id 0 and are skipped without being counted. The remaining ids must
        // run without a gap, so the 34 commands end at ID_ENCODING_FIRST + 33.
        for (int index = 0; index < ::GetMenuItemCount(details); ++index) {
            const UINT id = ::GetMenuItemID(details, index);
            if (id == 0)
                continue;
            EXPECT_EQ(id, static_cast<UINT>(ID_ENCODING_FIRST + commands));
            ++commands;
        }
        EXPECT_EQ(commands, 34);
    });
    EXPECT_NE(Control(ID_ENCODING_UTF8), nullptr);  // now items of the popup

    // Sort: thirteen radio items.
    InspectPopup(Control(ID_SORT), [](HWND, HMENU menu) {
        ASSERT_EQ(::GetMenuItemCount(menu), 13);
        EXPECT_EQ(MenuText(menu, 0), L"File &Name");
        EXPECT_EQ(MenuText(menu, 12), L"Original order(&R)");
        MENUITEMINFOW item {};
        item.cbSize = sizeof(item);
        item.fMask = MIIM_FTYPE;
        ::GetMenuItemInfoW(menu, 4, TRUE, &item);
        EXPECT_TRUE(item.fType & MFT_RADIOCHECK);
    });

    // The File menu: its items with icons, then the recent files in a column of their own.
    AfxGetApp()->m_pRecentFileList = new CXTPRecentFileList(0, L"MRUOpen", L"MRU%2d", 16, 30);
    AfxGetApp()->m_pRecentFileList->Add(L"C:\\archives\\photos.zip");
    InspectPopup(ribbon->GetSystemButton(), [](HWND, HMENU menu) {
        EXPECT_EQ(MenuText(menu, 0), L"&New Archive...");
        MENUITEMINFOW item {};
        item.cbSize = sizeof(item);
        item.fMask = MIIM_FTYPE | MIIM_BITMAP;
        ::GetMenuItemInfoW(menu, 0, TRUE, &item);
        EXPECT_NE(item.hbmpItem, nullptr);
        const int count = ::GetMenuItemCount(menu);
        int recent = -1;
        for (int index = 0; index < count; ++index) {
            if (MenuText(menu, index) == L"Recent Files")
                recent = index;
        }
        // Fails both when the heading was not found, which leaves -1, and when it is the first
        // item, where it could not start a second column.
        ASSERT_GT(recent, 0);
        ::GetMenuItemInfoW(menu, static_cast<UINT>(recent), TRUE, &item);
        EXPECT_TRUE(item.fType & MFT_MENUBARBREAK);
        // Calling rfind with position 0 tests for a prefix: the entry must begin with this text,
        // and whatever follows it is ignored.
        EXPECT_EQ(MenuText(menu, recent + 1).rfind(L"&1 C:\\archives\\photos.zip", 0), 0u);
    });
}

// Pictures of every tab and of the open File menu, at the run's DPI and language.
void PhotographEveryTab(const std::wstring& dpiName)
{
    CTestFrame* frame = new CTestFrame;
    AfxGetApp()->m_pMainWnd = frame;
    // The frame grows with the DPI so that the pictures show the same part of the window: at 144
    // DPI it is 1200 by 945 pixels.
    ASSERT_TRUE(frame->Create(nullptr, L"Mekto", WS_OVERLAPPEDWINDOW, CRect(0, 0, 800 * ScreenDpi() / 96,
        630 * ScreenDpi() / 96)));
    frame->ShowWindow(SW_SHOWNORMAL);
    frame->RecalcLayout();
    frame->SetForegroundWindow();
    CXTPRibbonBar* ribbon = frame->ribbon;
    ASSERT_NE(ribbon, nullptr);
    // Used by tab index for the file names, so the order and number must match the ribbon's tabs.
    const wchar_t* names[] = { L"home", L"edit", L"tool", L"view", L"help" };
    for (int index = 0; index < ribbon->GetTabCount(); ++index) {
        ribbon->SetCurSel(index);
        // The idle update and the repaint must finish before the picture is taken, or it could
        // show the previous tab.
        AfxGetApp()->OnIdle(0);
        Pump();
        ribbon->UpdateWindow();
        DialogTest::Photograph(frame->m_hWnd, L"MainRibbon-" + std::wstring(names[index]) + L"-" + dpiName);
    }
    ribbon->SetCurSel(0);
    AfxGetApp()->m_pRecentFileList = new CXTPRecentFileList(0, L"MRUOpen", L"MRU%2d", 16, 30);
    AfxGetApp()->m_pRecentFileList->Add(L"C:\\archives\\photos.zip");
    AfxGetApp()->m_pRecentFileList->Add(L"C:\\archives\\sources.7z");
    // Takes the picture from inside the menu's loop, the one time the menu is on screen. It refers
    // to dpiName and is reached through g_inspect, so it must live until the retry loop below has
    // ended.
    std::function<void(HWND, HMENU)> inspect = [&](HWND menuWindow, HMENU) {
        DialogTest::Photograph(menuWindow, L"MainRibbon-filemenu-" + dpiName);
    };
    g_inspect = &inspect;
    g_seen = false;
    // The same retries as in InspectPopup, aimed at the middle of the File button; no tab has to
    // be selected for it.
    for (int attempt = 0; attempt < 3 && !g_seen; ++attempt) {
        frame->SetForegroundWindow();
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 30, &VisitOpenMenu);
        const CPoint point = ribbon->GetSystemButton()->GetRect().CenterPoint();
        ::PostMessageW(ribbon->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
        ::PostMessageW(ribbon->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
        Pump();
        ::KillTimer(nullptr, timer);
    }
    g_inspect = nullptr;
    EXPECT_TRUE(g_seen);
    // There is no fixture here, so this repeats what TearDown does: close the frame, free the
    // recent list and empty the queue.
    frame->DestroyWindow();
    AfxGetApp()->m_pMainWnd = nullptr;
    delete AfxGetApp()->m_pRecentFileList;
    AfxGetApp()->m_pRecentFileList = nullptr;
    Pump();
}

TEST(MainRibbonScreenshot, EveryTabAndTheFileMenu)
{
    // At 96 DPI the Home tab's picture is named MainRibbon-home-96dpi.
    PhotographEveryTab(std::to_wstring(ScreenDpi()) + L"dpi");
}

// The key tips drawn over the ribbon: Alt shows the tabs' letters, H then the Home tab's controls'.
TEST(MainRibbonKeyTipsScreenshot, TabsThenTheHomeTabsControls)
{
    CTestFrame* frame = new CTestFrame;
    AfxGetApp()->m_pMainWnd = frame;
    ASSERT_TRUE(frame->Create(nullptr, L"Mekto", WS_OVERLAPPEDWINDOW, CRect(0, 0, 800, 630)));
    frame->ShowWindow(SW_SHOWNORMAL);
    frame->RecalcLayout();
    frame->SetForegroundWindow();
    AfxGetApp()->OnIdle(0);
    Pump();
    CXTPRibbonBar* ribbon = frame->ribbon;
    ASSERT_NE(ribbon, nullptr);
    // GetFocus gives null when no window of this thread has the focus; the keys then go to the
    // frame. In the messages below bit 29 marks Alt as held, and the two top bits mark the key as
    // released.
    HWND focus = ::GetFocus() ? ::GetFocus() : frame->m_hWnd;
    ::PostMessageW(focus, WM_SYSKEYDOWN, VK_MENU, 1 | (1 << 29));
    ::PostMessageW(focus, WM_SYSKEYUP, VK_MENU, 1 | (1 << 29) | 0xC0000000);
    Pump();
    ASSERT_EQ(ribbon->GetKeyTipLevel(), CXTPRibbonBar::keyTipsTabs);
    std::wstring letters;
    for (const CXTPRibbonBar::KeyTip& tip : ribbon->GetKeyTips())
        letters += tip.text.GetString();
    // File first, then the five tabs from left to right: H, E, A, V and O, as in ExpectedTabs.
    EXPECT_EQ(letters, L"FHEAVO");
    DialogTest::Photograph(frame->m_hWnd, L"MainRibbon-keytips-tabs");
    ::PostMessageW(focus, WM_KEYDOWN, 'H', 1);
    Pump();
    ASSERT_EQ(ribbon->GetKeyTipLevel(), CXTPRibbonBar::keyTipsControls);
    letters.clear();
    for (const CXTPRibbonBar::KeyTip& tip : ribbon->GetKeyTips())
        letters += tip.text.GetString();
    // One letter for each of the Home tab's seven controls in group order: Extract's E comes
    // first, and Delete's D is fifth.
    EXPECT_EQ(letters, L"EONADVT");
    DialogTest::Photograph(frame->m_hWnd, L"MainRibbon-keytips-home");
    frame->DestroyWindow();
    AfxGetApp()->m_pMainWnd = nullptr;
    Pump();
}

// Runs in the processes MainRibbonDpi starts at another DPI.
TEST(MainRibbonDpiChild, BuiltAtTheChildsDpi)
{
    // Zero means an ordinary run and not a child process, so the test skips itself there.
    const int dpi = ChildDpi();
    if (dpi == 0)
        GTEST_SKIP() << "runs in the child processes of MainRibbonDpi";
    struct Case { int dpi; int controlWidth; int iconSize; int tabRowIcon; int groupsHeight; };
    // Literal values, not computed with ScaleByPercent, so a mistake in the scaling cannot hide in
    // both sides of the comparison.
    const Case cases[] = { { 120, 80, 40, 20, 100 }, { 144, 96, 48, 24, 120 }, { 97, 64, 32, 16, 80 } };
    const Case* expected = nullptr;
    // Keeps the pointer to the matching row, or null if the DPI has none, which the assertion
    // below reports.
    for (const Case& c : cases)
        expected = c.dpi == dpi ? &c : expected;
    ASSERT_NE(expected, nullptr) << dpi;
    // Makes sure the process really runs at the requested DPI; otherwise the measurements would
    // say nothing about it.
    ASSERT_EQ(ScreenDpi(), dpi);

    CTestFrame* frame = new CTestFrame;
    AfxGetApp()->m_pMainWnd = frame;
    ASSERT_TRUE(frame->Create(nullptr, L"Mekto", WS_OVERLAPPEDWINDOW, CRect(0, 0, 800, 630)));
    frame->ShowWindow(SW_SHOWNORMAL);
    frame->RecalcLayout();
    CXTPRibbonBar* ribbon = frame->ribbon;
    ASSERT_NE(ribbon, nullptr);
    ribbon->UpdateWindow();
    EXPECT_EQ(MainRibbon::ControlWidth(), expected->controlWidth);
    EXPECT_EQ(MainRibbon::IconSize(), expected->iconSize);
    EXPECT_EQ(ribbon->GetIconSize().cx, expected->tabRowIcon);
    EXPECT_EQ(ribbon->GetGroupsHeight(), expected->groupsHeight);
    EXPECT_EQ(ribbon->FindControl(xtpControlError, ID_EXTRACT, FALSE, TRUE)->GetRect().Width(), expected->controlWidth);
    frame->DestroyWindow();
    AfxGetApp()->m_pMainWnd = nullptr;
    Pump();
    // The 144 DPI child also takes the pictures, after its own frame is gone, so that a single
    // frame is on screen.
    if (dpi == 144)
        PhotographEveryTab(L"144dpi");
}

// Each DPI needs a process of its own, because the metrics are scaled once per process. 120 gives
// a whole 125 percent, while 97 gives a percentage that has to be truncated.
TEST(MainRibbonDpi, MeasuresAt120And97Dpi)
{
    EXPECT_EQ(0u, RunSelfAtDpi(120, L"MainRibbonDpiChild.*"));
    EXPECT_EQ(0u, RunSelfAtDpi(97, L"MainRibbonDpiChild.*"));
}

// Kept apart from the two measuring runs because this child also writes the pictures of the tabs
// and the File menu.
TEST(MainRibbonDpiScreenshot, EveryTabAt144Dpi)
{
    EXPECT_EQ(0u, RunSelfAtDpi(144, L"MainRibbonDpiChild.*"));
}

} // namespace
