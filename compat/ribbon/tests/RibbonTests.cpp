#include "compat/ribbon/Ribbon.h"

#include "RibbonTestIds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

class CRibbonTestApp : public CWinApp {
public:
    CRibbonTestApp() : CWinApp(L"FrameworkRibbonTests") {}
};
CRibbonTestApp theApp;

const UINT kHomeCommands[] = { ID_PACK, ID_UNPACK, ID_SORT, ID_VIEW, ID_WIDE, ID_CAPTION_ONLY };
const UINT kToolCommands[] = { ID_TEST, ID_LOCK };
const UINT kTabRowCommands[] = { ID_COLLAPSE, ID_EXPAND };
const UINT kMenuCommands[] = { ID_APP_NEW, ID_APP_OPEN, ID_APP_QUIT };
const UINT kIndicators[] = { ID_SEPARATOR, ID_INDICATOR_CAPS };

// A frame built the way the main window builds its ribbon.
class CRibbonFrame : public CXTPFrameWnd {
public:
    CXTPStatusBar m_wndStatusBar;
    CXTPRibbonBar* m_pRibbon = nullptr;
    CWnd m_wndPane;

    std::vector<UINT> ran;            // commands that ran, in order
    std::vector<UINT> madeControls;   // ids offered to XTPWM_CREATECONTROL
    int popupsFilled = 0;
    int barChanges = 0;
    int menuModes = 0;       // keyboard menu modes the frame went into
    BOOL keepPaths = TRUE;
    UINT speed = ID_BEST;
    BOOL locked = TRUE;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTW cs)
    {
        if (CXTPFrameWnd::OnCreate(cs) == -1)
            return -1;
        if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | CBRS_BOTTOM, AFX_IDW_STATUS_BAR)
            || !m_wndStatusBar.SetIndicators(kIndicators, 2))
            return -1;
        if (!InitCommandBars())
            return -1;
        if (!XTPPaintManagerExists())
            CXTPPaintManager::SetTheme(xtpThemeOffice2000);
        CXTPPaintManager::SetTheme(xtpThemeOffice2013);
        if (!CreateRibbonBar())
            return -1;
        return 0;
    }
    BOOL OnCreateClient(LPCREATESTRUCTW, CCreateContext*) override
    {
        return m_wndPane.CreateEx(0, L"STATIC", L"content", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 10, 10),
            this, AFX_IDW_PANE_FIRST);
    }
    BOOL CreateRibbonBar()
    {
        CXTPCommandBars* bars = GetCommandBars();
        m_pRibbon = DYNAMIC_DOWNCAST(CXTPRibbonBar, bars->Add(L"The Ribbon", xtpBarTop, RUNTIME_CLASS(CXTPRibbonBar)));
        if (!m_pRibbon)
            return FALSE;
        m_pRibbon->EnableDocking(0);
        m_pRibbon->GetTabPaintManager()->m_bBoldSelected = TRUE;

        CMenu menu;
        menu.LoadMenu(IDR_APP_MENU);
        CXTPControlPopup* file = m_pRibbon->AddSystemButton(IDS_SYSTEM_BUTTON);
        file->SetCommandBar(menu.GetSubMenu(0));
        file->SetStyle(xtpButtonCaption);
        CXTPImageManager* images = bars->GetImageManager();
        images->SetIcons(IDB_MENU32, kMenuCommands, 3, CSize(32, 32));

        CXTPRibbonTab* home = m_pRibbon->AddTab(IDS_TAB_HOME);
        CXTPRibbonGroup* archive = home->AddGroup(IDS_GROUP_ARCHIVE);
        archive->Add(xtpControlButton, ID_PACK);
        auto* unpack = archive->Add(xtpControlSplitButtonPopup, ID_UNPACK);
        unpack->GetCommandBar()->GetControls()->Add(xtpControlButton, ID_UNPACK_HERE);
        unpack->GetCommandBar()->GetControls()->Add(xtpControlButton, ID_UNPACK_ELSEWHERE);
        auto* sort = archive->Add(xtpControlButtonPopup, ID_SORT);
        for (UINT id : { ID_SORT_NAME, ID_SORT_SIZE, ID_SORT_DATE }) {
            CXTPControl* item = sort->GetCommandBar()->GetControls()->Add(xtpControlRadioButton, id);
            item->SetBeginGroup(id == ID_SORT_NAME);
        }
        auto* view = archive->Add(xtpControlPopup, ID_VIEW);
        view->GetCommandBar()->GetControls()->Add(xtpControlCheckBox, ID_VIEW_TREE);
        view->GetCommandBar()->GetControls()->Add(xtpControlCheckBox, ID_VIEW_STATUS);

        CXTPRibbonGroup* options = home->AddGroup(IDS_GROUP_OPTIONS);
        options->Add(xtpControlCheckBox, ID_KEEP_PATHS);
        options->Add(xtpControlRadioButton, ID_FAST);
        options->Add(xtpControlRadioButton, ID_BEST);
        CXTPControl* captionOnly = options->Add(xtpControlButton, ID_CAPTION_ONLY);
        captionOnly->SetStyle(xtpButtonCaption);
        captionOnly->SetBeginGroup(TRUE);
        CXTPControl* wide = options->Add(xtpControlButton, ID_WIDE);
        wide->SetWidth(CXTPCommandBars::ScaleForDpi(96));
        wide->SetTooltip(L"A wide button");
        images->SetIcons(IDB_HOME32, kHomeCommands, 6, CSize(32, 32));
        images->SetIcons(IDB_HOME48, kHomeCommands, 6, CSize(48, 48));

        CXTPRibbonTab* tools = m_pRibbon->AddTab(IDS_TAB_TOOLS);
        CXTPRibbonGroup* toolGroup = tools->AddGroup(IDS_GROUP_TOOLS);
        toolGroup->Add(xtpControlButton, ID_TEST);
        toolGroup->Add(xtpControlButton, ID_LOCK);
        images->SetIcons(IDB_TOOLS32, kToolCommands, 2, CSize(32, 32));

        for (UINT id : { ID_COLLAPSE, ID_EXPAND })
            m_pRibbon->GetControls()->Add(xtpControlButton, static_cast<int>(id))->SetFlags(xtpFlagRightAlign);
        images->SetIcons(IDB_TABROW16, kTabRowCommands, 2, CSize(16, 16));
        images->SetIcons(IDB_TABROW24, kTabRowCommands, 2, CSize(24, 24));
        m_pRibbon->ShowQuickAccess(FALSE);
        return TRUE;
    }

    afx_msg void OnRan(UINT id) { ran.push_back(id); }
    afx_msg void OnKeepPaths() { keepPaths = !keepPaths; ran.push_back(ID_KEEP_PATHS); }
    afx_msg void OnSpeed(UINT id) { speed = id; ran.push_back(id); }
    afx_msg void OnToggleRibbon(UINT id)
    {
        m_pRibbon->SetRibbonMinimized(!m_pRibbon->IsRibbonMinimized());
        ran.push_back(id);
    }
    afx_msg void OnUpdateKeepPaths(CCmdUI* state) { state->SetCheck(keepPaths); }
    afx_msg void OnUpdateSpeed(CCmdUI* state) { state->SetRadio(state->m_nID == speed); }
    afx_msg void OnUpdateLock(CCmdUI* state) { state->Enable(!locked); }
    afx_msg void OnUpdateSortItem(CCmdUI* state) { state->SetRadio(state->m_nID == ID_SORT_SIZE); }
    afx_msg void OnUpdateStatusItem(CCmdUI* state) { state->Enable(FALSE); }
    afx_msg void OnUpdateToggle(CCmdUI* state)
    {
        // Only the button that fits the ribbon's state shows.
        if (CXTPControl* control = CXTPControl::FromUI(state))
            control->SetVisible((state->m_nID == ID_COLLAPSE) == (m_pRibbon->IsRibbonMinimized() != FALSE));
    }
    afx_msg LRESULT OnCreateControl(WPARAM wParam, LPARAM)
    {
        auto* request = reinterpret_cast<LPCREATECONTROLSTRUCT>(wParam);
        madeControls.push_back(request->nID);
        if (request->nID == ID_RECENT_FILES) {
            request->pControl = new CXTPRibbonControlSystemRecentFileList;
            return 1;
        }
        if (request->nID == ID_CLEAR_LIST) {
            auto* button = new CXTPRibbonControlSystemPopupBarButton;
            request->pControl = button;
            return 1;
        }
        return 0;
    }
    afx_msg LRESULT OnInitPopup(WPARAM, LPARAM) { ++popupsFilled; return 0; }
    afx_msg LRESULT OnBarChanged(WPARAM, LPARAM) { ++barChanges; return 0; }
    afx_msg LRESULT OnEnterMenuLoop(WPARAM, LPARAM)
    {
        ++menuModes;
        // Out of the menu mode again, so the test goes on.
        ::PostMessageW(m_hWnd, WM_CANCELMODE, 0, 0);
        return Default();
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRibbonFrame, CXTPFrameWnd)
    ON_WM_CREATE()
    ON_COMMAND_RANGE(ID_PACK, ID_VIEW, &CRibbonFrame::OnRan)
    ON_COMMAND(ID_KEEP_PATHS, &CRibbonFrame::OnKeepPaths)
    ON_COMMAND_RANGE(ID_FAST, ID_BEST, &CRibbonFrame::OnSpeed)
    ON_COMMAND_RANGE(ID_CAPTION_ONLY, ID_CAPTION_ONLY, &CRibbonFrame::OnRan)
    ON_COMMAND_RANGE(ID_TEST, ID_LOCK, &CRibbonFrame::OnRan)
    ON_COMMAND_RANGE(ID_UNPACK_HERE, ID_UNPACK_ELSEWHERE, &CRibbonFrame::OnRan)
    ON_COMMAND_RANGE(ID_SORT_NAME, ID_SORT_DATE, &CRibbonFrame::OnRan)
    ON_COMMAND_RANGE(ID_VIEW_TREE, ID_VIEW_STATUS, &CRibbonFrame::OnRan)
    ON_COMMAND_RANGE(ID_APP_NEW, ID_APP_QUIT, &CRibbonFrame::OnRan)
    ON_COMMAND_RANGE(ID_CLEAR_LIST, ID_CLEAR_LIST, &CRibbonFrame::OnRan)
    ON_COMMAND_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, &CRibbonFrame::OnRan)
    ON_COMMAND_RANGE(ID_COLLAPSE, ID_EXPAND, &CRibbonFrame::OnToggleRibbon)
    ON_UPDATE_COMMAND_UI(ID_KEEP_PATHS, &CRibbonFrame::OnUpdateKeepPaths)
    ON_UPDATE_COMMAND_UI_RANGE(ID_FAST, ID_BEST, &CRibbonFrame::OnUpdateSpeed)
    ON_UPDATE_COMMAND_UI(ID_LOCK, &CRibbonFrame::OnUpdateLock)
    ON_UPDATE_COMMAND_UI_RANGE(ID_SORT_NAME, ID_SORT_DATE, &CRibbonFrame::OnUpdateSortItem)
    ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS, &CRibbonFrame::OnUpdateStatusItem)
    ON_UPDATE_COMMAND_UI_RANGE(ID_COLLAPSE, ID_EXPAND, &CRibbonFrame::OnUpdateToggle)
    ON_MESSAGE(XTPWM_CREATECONTROL, &CRibbonFrame::OnCreateControl)
    ON_MESSAGE(XTPWM_INITCOMMANDSPOPUP, &CRibbonFrame::OnInitPopup)
    ON_MESSAGE(XTPWM_BARSTATECHANGED, &CRibbonFrame::OnBarChanged)
    ON_MESSAGE(WM_ENTERMENULOOP, &CRibbonFrame::OnEnterMenuLoop)
END_MESSAGE_MAP()

void Pump()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// What a menu showed while it was open, and what the test chose in it.
struct MenuVisit {
    std::function<void(HWND menuWindow, HMENU menu)> inspect;
    bool seen = false;
};
MenuVisit* g_visit = nullptr;

void CALLBACK VisitOpenMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND menuWindow = ::FindWindowW(L"#32768", nullptr);
    if (!menuWindow || !::IsWindowVisible(menuWindow) || !g_visit || g_visit->seen)
        return;
    ::KillTimer(nullptr, timer);
    g_visit->seen = true;
    HMENU menu = reinterpret_cast<HMENU>(::SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    g_visit->inspect(menuWindow, menu);
}

void CALLBACK CloseOpenMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    ::KillTimer(nullptr, timer);
    ::PostMessageW(::FindWindowW(L"#32768", nullptr), WM_KEYDOWN, VK_ESCAPE, 0);
}

std::wstring MenuText(HMENU menu, int position)
{
    wchar_t text[256] = {};
    ::GetMenuStringW(menu, static_cast<UINT>(position), text, 256, MF_BYPOSITION);
    return text;
}

class RibbonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        theApp.SetRegistryKey(L"Mekto Framework Tests");
        theApp.m_pMainWnd = frame = new CRibbonFrame;
        ASSERT_TRUE(frame->Create(nullptr, L"Ribbon", WS_OVERLAPPEDWINDOW, CRect(20, 20, 820, 520)));
        frame->ShowWindow(SW_SHOWNORMAL);
        frame->RecalcLayout();
        ribbon = frame->m_pRibbon;
        ASSERT_NE(ribbon, nullptr);
        Idle();
        Pump();
    }
    void TearDown() override
    {
        if (theApp.m_pMainWnd)
            theApp.m_pMainWnd->DestroyWindow();
        theApp.m_pMainWnd = nullptr;
        delete theApp.m_pRecentFileList;
        theApp.m_pRecentFileList = nullptr;
        Pump();
    }
    void Idle() { theApp.OnIdle(0); }
    CXTPControl* Control(UINT id) { return ribbon->FindControl(xtpControlError, static_cast<int>(id), FALSE, TRUE); }
    // A press and release of the left button at the point, as the window gets them.
    void Click(HWND window, CPoint point)
    {
        const LPARAM where = MAKELPARAM(point.x, point.y);
        ::PostMessageW(window, WM_MOUSEMOVE, 0, where);
        ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, where);
        ::PostMessageW(window, WM_LBUTTONUP, 0, where);
        Pump();
    }
    void ClickControl(UINT id) { Click(ribbon->m_hWnd, Control(id)->GetRect().CenterPoint()); }
    // Opens a popup by a click while the visit looks at the menu.
    // Other test programs may share the display: a menu that another
    // window's activation closed before it was seen is opened again.
    void ClickIntoMenu(HWND window, CPoint point, std::function<void(HWND, HMENU)> inspect)
    {
        MenuVisit visit { std::move(inspect) };
        for (int attempt = 0; attempt < 3 && !visit.seen; ++attempt) {
            frame->SetForegroundWindow();
            g_visit = &visit;
            const UINT_PTR timer = ::SetTimer(nullptr, 0, 30, &VisitOpenMenu);
            Click(window, point);
            ::KillTimer(nullptr, timer);
            g_visit = nullptr;
        }
        EXPECT_TRUE(visit.seen) << "no menu opened";
    }
    CRect PaneRect()
    {
        CRect pane;
        frame->m_wndPane.GetWindowRect(&pane);
        frame->ScreenToClient(&pane);
        return pane;
    }
    // A key pressed and released at the focused window, as the keyboard
    // sends it (with Alt held: the system-key messages).
    void PressKey(UINT key, bool altHeld = false)
    {
        HWND focus = ::GetFocus() ? ::GetFocus() : frame->m_hWnd;
        const LPARAM context = altHeld ? (1 << 29) : 0;
        ::PostMessageW(focus, altHeld ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 1 | context);
        ::PostMessageW(focus, altHeld ? WM_SYSKEYUP : WM_KEYUP, key, 1 | context | 0xC0000000);
        Pump();
    }
    // Alt pressed and released with no other key between.
    void PressAlt() { PressKey(VK_MENU, true); }
    std::vector<std::wstring> KeyTipTexts()
    {
        std::vector<std::wstring> texts;
        for (const CXTPRibbonBar::KeyTip& tip : ribbon->GetKeyTips())
            texts.push_back(tip.text.GetString());
        return texts;
    }

    CRibbonFrame* frame = nullptr;
    CXTPRibbonBar* ribbon = nullptr;
};

TEST_F(RibbonTest, BuildsTabsGroupsAndEveryControlKindFromTheStrings)
{
    ASSERT_EQ(ribbon->GetTabCount(), 2);
    EXPECT_EQ(ribbon->GetTab(0)->GetCaption(), CString(L"Home"));
    EXPECT_EQ(ribbon->GetTab(0)->GetKeyboardTip(), CString(L"H"));
    EXPECT_EQ(ribbon->GetTab(1)->GetCaption(), CString(L"Tools"));
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(0));
    ASSERT_EQ(ribbon->GetTab(0)->GetGroupCount(), 2);
    EXPECT_EQ(ribbon->GetTab(0)->GetGroup(1)->GetCaption(), CString(L"Options"));
    EXPECT_EQ(frame->GetCommandBars()->GetCount(), 1);  // the cast of Add's result adds one bar
    EXPECT_EQ(frame->GetCommandBars()->GetAt(0), ribbon);
    EXPECT_EQ(ribbon->GetSystemButton()->GetCaption(), CString(L"File"));

    // Captions, tips and types as the strings and the calls gave them.
    struct Case { UINT id; XTPControlType type; const wchar_t* caption; const wchar_t* tooltip; };
    const Case cases[] = {
        { ID_PACK, xtpControlButton, L"Pack", L"Pack the chosen files." },
        { ID_UNPACK, xtpControlSplitButtonPopup, L"Unpack", L"Unpack the archive." },
        { ID_SORT, xtpControlButtonPopup, L"Sort", L"Sort the list." },
        { ID_VIEW, xtpControlPopup, L"View", L"Choose what shows." },
        { ID_KEEP_PATHS, xtpControlCheckBox, L"Keep paths", L"Keep folder paths." },
        { ID_FAST, xtpControlRadioButton, L"Fast", L"Fast compression." },
        { ID_WIDE, xtpControlButton, L"Wide button", L"A wide button" },
        { ID_SORT_NAME, xtpControlRadioButton, L"By &name", L"" },      // a single text
        { ID_UNPACK_HERE, xtpControlButton, L"Here", L"" },
        { ID_COLLAPSE, xtpControlButton, L"Collapse/Expand Ribbon Menu", L"Collapse/Expand Ribbon Menu" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CXTPControl* control = Control(c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetType(), c.type);
        EXPECT_EQ(control->GetCaption(), CString(c.caption));
        EXPECT_EQ(control->GetTooltip(), CString(c.tooltip));
    }
    EXPECT_EQ(Control(ID_PACK)->GetCommandBar(), ribbon);
    EXPECT_EQ(Control(ID_UNPACK)->GetCommandBar()->GetControlCount(), 2);  // the popup's own bar
    EXPECT_EQ(Control(ID_UNPACK_HERE)->GetParent(), Control(ID_UNPACK)->GetCommandBar());

    // Laid out: the ribbon over the content, the status bar under it, the
    // wide button as wide as asked, the tab-row buttons at the right edge.
    CRect client, bar;
    frame->GetClientRect(&client);
    ribbon->GetWindowRect(&bar);
    frame->ScreenToClient(&bar);
    EXPECT_EQ(bar.top, 0);
    EXPECT_EQ(bar.Width(), client.Width());
    EXPECT_EQ(PaneRect().top, bar.bottom);
    ribbon->UpdateWindow();
    EXPECT_EQ(Control(ID_WIDE)->GetRect().Width(), CXTPCommandBars::ScaleForDpi(96));
    const CRect tabRow = ribbon->GetTab(0)->GetRect();
    const CRect expand = Control(ID_EXPAND)->GetRect();
    EXPECT_GT(expand.left, ribbon->GetTab(1)->GetRect().right);
    EXPECT_GE(expand.right, client.right - CXTPCommandBars::ScaleForDpi(8));
    EXPECT_LT(expand.top, tabRow.bottom);
    // Check boxes and radio buttons stack in one column; the caption-only
    // button starts a new part of the group after them.
    const CRect keep = Control(ID_KEEP_PATHS)->GetRect();
    const CRect fast = Control(ID_FAST)->GetRect();
    EXPECT_EQ(fast.left, keep.left);
    EXPECT_EQ(fast.top, keep.bottom);
    EXPECT_GT(Control(ID_CAPTION_ONLY)->GetRect().left, keep.right);
    EXPECT_LT(Control(ID_PACK)->GetRect().right, keep.left);
    // Controls of the other tab are not placed while it is not selected.
    EXPECT_TRUE(Control(ID_TEST)->GetRect().IsRectEmpty() || !ribbon->GetTab(1)->IsSelected());

    // Tips: the control's tooltip under its caption.
    HWND tips = nullptr;
    for (HWND window = ::GetWindow(::GetDesktopWindow(), GW_CHILD); window; window = ::GetWindow(window, GW_HWNDNEXT)) {
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        // A popup made with a child as its parent is owned by the top-level window.
        if (std::wstring(name) == TOOLTIPS_CLASSW && ::GetWindow(window, GW_OWNER) == frame->m_hWnd
            && ::SendMessageW(window, TTM_GETTOOLCOUNT, 0, 0) > 0)
            tips = window;
    }
    ASSERT_NE(tips, nullptr);
    TOOLINFOW tool {};
    tool.cbSize = sizeof(tool);
    bool found = false;
    for (int index = 0; !found && ::SendMessageW(tips, TTM_ENUMTOOLSW, index, reinterpret_cast<LPARAM>(&tool)); ++index)
        found = CRect(tool.rect) == Control(ID_WIDE)->GetRect();
    ASSERT_TRUE(found);
    NMTTDISPINFOW need {};
    need.hdr.hwndFrom = tips;
    need.hdr.idFrom = tool.uId;
    need.hdr.code = TTN_GETDISPINFOW;
    ribbon->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&need));
    ASSERT_NE(need.lpszText, nullptr);
    EXPECT_STREQ(need.lpszText, L"A wide button");

    // The status bar keeps the widths it is given.
    frame->m_wndStatusBar.SetPaneWidth(1, 120);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneWidth(1), 120);
    EXPECT_EQ(frame->m_wndStatusBar.GetItemID(1), static_cast<UINT>(ID_INDICATOR_CAPS));

    // Icons from the strips at both sizes; the menu strip too.
    CXTPImageManager* images = frame->GetCommandBars()->GetImageManager();
    EXPECT_EQ(images->GetIconWidths(ID_PACK), (std::vector<int> { 32, 48 }));
    EXPECT_EQ(images->GetIconWidths(ID_EXPAND), (std::vector<int> { 16, 24 }));
    EXPECT_TRUE(images->IsIconPresent(ID_APP_QUIT));
    EXPECT_FALSE(images->IsIconPresent(ID_KEEP_PATHS));
}

TEST_F(RibbonTest, MouseClicksRunCommandsThroughTheFrameRouting)
{
    ClickControl(ID_PACK);
    ClickControl(ID_CAPTION_ONLY);
    ClickControl(ID_KEEP_PATHS);
    EXPECT_EQ(frame->ran, (std::vector<UINT> { ID_PACK, ID_CAPTION_ONLY, ID_KEEP_PATHS }));
    EXPECT_FALSE(frame->keepPaths);

    // The face of a split button runs its command; a press that ends
    // elsewhere runs nothing.
    frame->ran.clear();
    const CRect unpack = Control(ID_UNPACK)->GetRect();
    Click(ribbon->m_hWnd, CPoint(unpack.CenterPoint().x, unpack.top + 6));
    EXPECT_EQ(frame->ran, (std::vector<UINT> { ID_UNPACK }));
    ::SendMessageW(ribbon->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(unpack.left + 4, unpack.top + 6));
    const CPoint pack = Control(ID_PACK)->GetRect().CenterPoint();
    ::SendMessageW(ribbon->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(pack.x, pack.y));
    EXPECT_EQ(frame->ran.size(), 1u);

    // A click on the other tab shows its groups; a disabled control's click is dropped.
    Click(ribbon->m_hWnd, ribbon->GetTab(1)->GetRect().CenterPoint());
    ASSERT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(1));
    frame->ran.clear();
    ClickControl(ID_LOCK);
    ClickControl(ID_TEST);
    EXPECT_EQ(frame->ran, (std::vector<UINT> { ID_TEST }));
    frame->locked = FALSE;
    ClickControl(ID_LOCK);  // the state is asked again at the click, not only at idle time
    EXPECT_EQ(frame->ran, (std::vector<UINT> { ID_TEST, ID_LOCK }));
}

TEST_F(RibbonTest, UpdateHandlersDisableCheckAndHideRibbonControls)
{
    EXPECT_TRUE(Control(ID_KEEP_PATHS)->GetChecked());
    EXPECT_TRUE(Control(ID_BEST)->GetChecked());
    EXPECT_FALSE(Control(ID_FAST)->GetChecked());
    EXPECT_FALSE(Control(ID_WIDE)->GetEnabled());    // no handler anywhere
    EXPECT_TRUE(Control(ID_PACK)->GetEnabled());
    EXPECT_TRUE(Control(ID_VIEW)->GetEnabled());     // a popup opens without a handler
    EXPECT_FALSE(Control(ID_COLLAPSE)->IsVisible()); // the handler hides it through the control
    EXPECT_TRUE(Control(ID_EXPAND)->IsVisible());

    frame->keepPaths = FALSE;
    frame->speed = ID_FAST;
    Idle();
    EXPECT_FALSE(Control(ID_KEEP_PATHS)->GetChecked());
    EXPECT_TRUE(Control(ID_FAST)->GetChecked());
    EXPECT_FALSE(Control(ID_BEST)->GetChecked());

    // Controls of a tab come up to date when it is selected.
    ribbon->SetCurSel(1);
    EXPECT_FALSE(Control(ID_LOCK)->GetEnabled());
    frame->locked = FALSE;
    Idle();
    EXPECT_TRUE(Control(ID_LOCK)->GetEnabled());

    // A command sent the way a bar sends it is dropped while disabled.
    frame->locked = TRUE;
    frame->ran.clear();
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_LOCK, 0), reinterpret_cast<LPARAM>(ribbon->m_hWnd));
    EXPECT_TRUE(frame->ran.empty());
}

TEST_F(RibbonTest, PopupsOpenAsMenusWithTheirStatesAndRunTheChosenItem)
{
    // The button popup: radio items with the first beginning a group.
    ClickIntoMenu(ribbon->m_hWnd, Control(ID_SORT)->GetRect().CenterPoint(), [](HWND window, HMENU menu) {
        ASSERT_EQ(::GetMenuItemCount(menu), 3);
        EXPECT_EQ(::GetMenuItemID(menu, 0), static_cast<UINT>(ID_SORT_NAME));
        MENUITEMINFOW item {};
        item.cbSize = sizeof(item);
        item.fMask = MIIM_FTYPE | MIIM_STATE;
        ::GetMenuItemInfoW(menu, 1, TRUE, &item);
        EXPECT_TRUE(item.fType & MFT_RADIOCHECK);
        EXPECT_TRUE(item.fState & MFS_CHECKED);
        ::PostMessageW(window, WM_CHAR, L'd', 0);  // "By &date"
    });
    EXPECT_EQ(frame->ran, (std::vector<UINT> { ID_SORT_DATE }));
    EXPECT_EQ(frame->popupsFilled, 1);

    // The split button's lower part opens its items; a disabled item stays grey.
    frame->ran.clear();
    const CRect unpack = Control(ID_UNPACK)->GetRect();
    ClickIntoMenu(ribbon->m_hWnd, CPoint(unpack.CenterPoint().x, unpack.bottom - 4), [](HWND window, HMENU menu) {
        ASSERT_EQ(::GetMenuItemCount(menu), 2);
        EXPECT_EQ(MenuText(menu, 1), L"Elsewhere");
        ::PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    EXPECT_TRUE(frame->ran.empty());
    ClickIntoMenu(ribbon->m_hWnd, Control(ID_VIEW)->GetRect().CenterPoint(), [](HWND window, HMENU menu) {
        ASSERT_EQ(::GetMenuItemCount(menu), 2);
        EXPECT_TRUE(::GetMenuState(menu, ID_VIEW_STATUS, MF_BYCOMMAND) & MF_GRAYED);
        EXPECT_FALSE(::GetMenuState(menu, ID_VIEW_TREE, MF_BYCOMMAND) & MF_GRAYED);
        ::PostMessageW(window, WM_CHAR, L's', 0);  // the grey one does not run
        ::PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    EXPECT_TRUE(frame->ran.empty());
}

TEST_F(RibbonTest, SystemMenuShowsTheMenuWithARecentFilesColumn)
{
    theApp.m_pRecentFileList = new CXTPRecentFileList(0, L"MRUOpen", L"MRU%2d", 16, 30);
    theApp.m_pRecentFileList->Add(L"C:\\archives\\first.zip");
    theApp.m_pRecentFileList->Add(L"C:\\archives\\second.7z");
    // The frame made its own controls for the two items it knows.
    EXPECT_EQ(frame->madeControls, (std::vector<UINT> { ID_APP_NEW, ID_APP_OPEN, ID_APP_QUIT, ID_RECENT_FILES, ID_CLEAR_LIST }));
    CXTPCommandBar* menuBar = ribbon->GetSystemButton()->GetCommandBar();
    EXPECT_TRUE(menuBar->FindControl(ID_RECENT_FILES)->IsKindOf(RUNTIME_CLASS(CXTPRibbonControlSystemRecentFileList)));
    EXPECT_TRUE(menuBar->FindControl(ID_APP_QUIT)->GetBeginGroup());

    ClickIntoMenu(ribbon->m_hWnd, ribbon->GetSystemButton()->GetRect().CenterPoint(), [](HWND window, HMENU menu) {
        // New, Open, separator, Exit | Recent Files, two files, separator, Clear List.
        ASSERT_EQ(::GetMenuItemCount(menu), 9);
        EXPECT_EQ(MenuText(menu, 0), L"&New Archive...");
        EXPECT_EQ(MenuText(menu, 3), L"E&xit");
        MENUITEMINFOW item {};
        item.cbSize = sizeof(item);
        item.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_BITMAP;
        ::GetMenuItemInfoW(menu, 0, TRUE, &item);
        EXPECT_NE(item.hbmpItem, nullptr);  // the icon from the menu strip
        ::GetMenuItemInfoW(menu, 4, TRUE, &item);
        EXPECT_TRUE(item.fType & MFT_MENUBARBREAK);
        EXPECT_EQ(MenuText(menu, 4), L"Recent Files");
        EXPECT_EQ(MenuText(menu, 5), L"&1 C:\\archives\\second.7z");
        EXPECT_EQ(::GetMenuItemID(menu, 6), static_cast<UINT>(ID_FILE_MRU_FILE1 + 1));
        EXPECT_EQ(MenuText(menu, 8), L"Delete List");
        ::PostMessageW(window, WM_CHAR, L'2', 0);
    });
    EXPECT_EQ(frame->ran, (std::vector<UINT> { ID_FILE_MRU_FILE1 + 1 }));
}

TEST_F(RibbonTest, MinimisedRibbonShowsTabsOnlyAndOpensGroupsInADropDown)
{
    const CRect expandedPane = PaneRect();
    const int changes = frame->barChanges;
    ClickControl(ID_EXPAND);  // the tab-row button's command minimises
    ASSERT_TRUE(ribbon->IsRibbonMinimized());
    EXPECT_GT(frame->barChanges, changes);
    EXPECT_LT(PaneRect().top, expandedPane.top);  // the content takes the room
    Idle();
    EXPECT_TRUE(Control(ID_COLLAPSE)->IsVisible());
    EXPECT_FALSE(Control(ID_EXPAND)->IsVisible());
    EXPECT_EQ(ribbon->HitTestControl(Control(ID_PACK)->GetRect().CenterPoint()), nullptr);

    // A click on a tab opens its groups; a command from there closes them.
    // (Another program's window taking the activation closes them too: then
    // the click is made again.)
    for (int attempt = 0; attempt < 3 && !ribbon->IsGroupsPopupVisible(); ++attempt) {
        frame->SetForegroundWindow();
        Click(ribbon->m_hWnd, ribbon->GetTab(0)->GetRect().CenterPoint());
    }
    ASSERT_TRUE(ribbon->IsGroupsPopupVisible());
    EXPECT_LT(PaneRect().top, expandedPane.top);  // over the content, which stays where it was
    HWND dropDown = ::WindowFromPoint([&] {
        CPoint point = Control(ID_PACK)->GetRect().CenterPoint();
        ribbon->ClientToScreen(&point);
        return point;
    }());
    ASSERT_NE(dropDown, ribbon->m_hWnd);
    CRect dropRect;
    ::GetWindowRect(dropDown, &dropRect);
    CPoint pack = Control(ID_PACK)->GetRect().CenterPoint();
    ribbon->ClientToScreen(&pack);
    ::ScreenToClient(dropDown, &pack);
    frame->ran.clear();
    Click(dropDown, pack);
    EXPECT_EQ(frame->ran, (std::vector<UINT> { ID_PACK }));
    EXPECT_FALSE(ribbon->IsGroupsPopupVisible());

    // The drop-down closes when another window takes the activation.
    Click(ribbon->m_hWnd, ribbon->GetTab(1)->GetRect().CenterPoint());
    ASSERT_TRUE(ribbon->IsGroupsPopupVisible());
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(1));
    ::SendMessageW(dropDown, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(frame->m_hWnd));
    EXPECT_FALSE(ribbon->IsGroupsPopupVisible());

    // A double click on a tab expands the ribbon again.
    const CPoint tab = ribbon->GetTab(0)->GetRect().CenterPoint();
    ::SendMessageW(ribbon->m_hWnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(tab.x, tab.y));
    EXPECT_FALSE(ribbon->IsRibbonMinimized());
    EXPECT_EQ(PaneRect().top, expandedPane.top);
}

TEST_F(RibbonTest, KeyTipsWalkFromAltThroughATabToACommand)
{
    using Texts = std::vector<std::wstring>;
    frame->SetForegroundWindow();
    Pump();
    // Without the tips a letter is the focused window's.
    PressKey('P');
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CXTPRibbonBar::keyTipsHidden);
    EXPECT_TRUE(frame->ran.empty());

    // Alt alone: the File button's and the tabs' letters.
    PressAlt();
    ASSERT_EQ(ribbon->GetKeyTipLevel(), CXTPRibbonBar::keyTipsTabs);
    EXPECT_EQ(KeyTipTexts(), (Texts { L"F", L"H", L"T" }));
    for (const CXTPRibbonBar::KeyTip& tip : ribbon->GetKeyTips()) {
        const CRect& owner = tip.tab ? tip.tab->GetRect() : tip.control->GetRect();
        EXPECT_TRUE(tip.rect.left < owner.CenterPoint().x && tip.rect.right > owner.CenterPoint().x) << tip.text.GetString();
    }

    // A tab's letter selects it and shows its controls' letters; a disabled
    // control's letter runs nothing and the tips stay.
    PressKey('T');
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(1));
    ASSERT_EQ(ribbon->GetKeyTipLevel(), CXTPRibbonBar::keyTipsControls);
    EXPECT_EQ(KeyTipTexts(), (Texts { L"E", L"L" }));
    EXPECT_FALSE(ribbon->GetKeyTips()[1].enabled);
    PressKey('L');
    PressKey('Q');  // no such tip
    EXPECT_TRUE(frame->ran.empty());
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CXTPRibbonBar::keyTipsControls);

    // Esc steps back to the tabs; another tab, then a control's letter runs its command.
    PressKey(VK_ESCAPE);
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CXTPRibbonBar::keyTipsTabs);
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(1));
    PressKey('H');
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(0));
    EXPECT_EQ(KeyTipTexts(), (Texts { L"P", L"U", L"S", L"V", L"K" }));
    PressKey('U');  // the split button runs its command
    EXPECT_EQ(frame->ran, (std::vector<UINT> { ID_UNPACK }));
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CXTPRibbonBar::keyTipsHidden);

    // Alt again, Esc at the tabs, a click anywhere, or another key hide the tips.
    PressAlt();
    PressAlt();
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CXTPRibbonBar::keyTipsHidden);
    PressAlt();
    PressKey(VK_ESCAPE);
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CXTPRibbonBar::keyTipsHidden);
    PressAlt();
    ::PostMessageW(frame->m_wndPane.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ::PostMessageW(frame->m_wndPane.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    Pump();
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CXTPRibbonBar::keyTipsHidden);
    PressAlt();
    PressKey(VK_F5);
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CXTPRibbonBar::keyTipsHidden);

    // Alt with another key is no Alt alone: no tips.
    HWND focus = ::GetFocus() ? ::GetFocus() : frame->m_hWnd;
    ::PostMessageW(focus, WM_SYSKEYDOWN, VK_MENU, 1 | (1 << 29));
    PressKey(VK_SHIFT, true);
    ::PostMessageW(focus, WM_SYSKEYUP, VK_MENU, 1 | (1 << 29) | 0xC0000000);
    Pump();
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CXTPRibbonBar::keyTipsHidden);
    EXPECT_EQ(frame->ran, (std::vector<UINT> { ID_UNPACK }));
    // The Alt that toggled the tips never put the frame into menu mode.
    EXPECT_EQ(frame->menuModes, 0);
}

TEST_F(RibbonTest, KeyTipOfAPopupOpensItsItems)
{
    MenuVisit visit { [](HWND window, HMENU menu) {
        EXPECT_EQ(::GetMenuItemID(menu, 0), static_cast<UINT>(ID_SORT_NAME));
        ::PostMessageW(window, WM_CHAR, L'd', 0);  // "By &date"
    } };
    for (int attempt = 0; attempt < 3 && !visit.seen; ++attempt) {
        frame->SetForegroundWindow();
        ribbon->HideKeyTips();
        PressAlt();
        PressKey('H');
        g_visit = &visit;
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 30, &VisitOpenMenu);
        PressKey('S');
        ::KillTimer(nullptr, timer);
        g_visit = nullptr;
    }
    ASSERT_TRUE(visit.seen) << "no menu opened";
    EXPECT_EQ(frame->ran, (std::vector<UINT> { ID_SORT_DATE }));
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CXTPRibbonBar::keyTipsHidden);

    // A minimised ribbon opens the tab's groups for their letters; Esc closes them again.
    ribbon->SetRibbonMinimized(TRUE);
    frame->SetForegroundWindow();
    PressAlt();
    PressKey('H');
    EXPECT_TRUE(ribbon->IsGroupsPopupVisible());
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CXTPRibbonBar::keyTipsControls);
    PressKey(VK_ESCAPE);
    EXPECT_FALSE(ribbon->IsGroupsPopupVisible());
    EXPECT_EQ(ribbon->GetKeyTipLevel(), CXTPRibbonBar::keyTipsTabs);
}

TEST_F(RibbonTest, BarStateRoundTripsThroughTheProfile)
{
    theApp.WriteProfileString(L"RibbonTestBars", nullptr, nullptr);
    ribbon->GetQuickAccessControls()->Add(xtpControlButton, ID_PACK);
    ribbon->GetQuickAccessControls()->Add(xtpControlButton, ID_TEST);
    ribbon->ShowQuickAccess(TRUE);
    ribbon->SetRibbonMinimized(TRUE);
    frame->SaveCommandBars(L"RibbonTestBars");

    // The next window starts from the program's own defaults ...
    frame->DestroyWindow();
    Pump();
    theApp.m_pMainWnd = frame = new CRibbonFrame;
    ASSERT_TRUE(frame->Create(nullptr, L"Ribbon", WS_OVERLAPPEDWINDOW, CRect(20, 20, 820, 520)));
    ribbon = frame->m_pRibbon;
    EXPECT_FALSE(ribbon->IsRibbonMinimized());
    EXPECT_EQ(ribbon->GetQuickAccessControls()->GetCount(), 0);

    // ... and the saved state brings the user's back.
    frame->LoadCommandBars(L"RibbonTestBars");
    EXPECT_TRUE(ribbon->IsRibbonMinimized());
    EXPECT_TRUE(ribbon->IsQuickAccessVisible());
    CXTPControls* quick = ribbon->GetQuickAccessControls();
    ASSERT_EQ(quick->GetCount(), 2);
    EXPECT_EQ(quick->GetAt(0)->GetID(), ID_PACK);
    EXPECT_EQ(quick->GetAt(1)->GetCaption(), CString(L"Test"));
    EXPECT_STREQ(theApp.GetProfileString(L"RibbonTestBars", L"Bar0-QuickAccessControls").GetString(), L"1001,1010");

    // A state saved for another set of bars, or one naming commands the
    // ribbon no longer has, changes nothing it cannot apply.
    theApp.WriteProfileString(L"RibbonTestBars", L"Bar0-QuickAccessControls", L"1001,4242,,x");
    frame->LoadCommandBars(L"RibbonTestBars");
    ASSERT_EQ(quick->GetCount(), 1);
    theApp.WriteProfileInt(L"RibbonTestBars", L"BarCount", 3);
    theApp.WriteProfileInt(L"RibbonTestBars", L"Bar0-Minimized", 0);
    frame->LoadCommandBars(L"RibbonTestBars");
    EXPECT_TRUE(ribbon->IsRibbonMinimized());
    frame->LoadCommandBars(L"NoSuchProfile");
    EXPECT_TRUE(ribbon->IsRibbonMinimized());
}

TEST(RibbonImageTest, StripsAreCutIntoIconsAndTheClosestSizeIsChosen)
{
    CXTPImageManager images;
    const UINT commands[] = { 7, 0, 9, 10, 11, 12, 13 };  // 0 skips the second icon
    ASSERT_TRUE(images.SetIcons(IDB_HOME32, commands, 7, CSize(32, 32)));  // the strip holds six
    EXPECT_TRUE(images.IsIconPresent(7));
    EXPECT_FALSE(images.IsIconPresent(0));
    EXPECT_TRUE(images.IsIconPresent(12));
    EXPECT_FALSE(images.IsIconPresent(13));
    ASSERT_TRUE(images.SetIcons(IDB_HOME48, commands, 6, CSize(48, 48)));
    struct Case { int wanted; int chosen; };
    for (const Case& c : { Case { 16, 32 }, Case { 32, 32 }, Case { 40, 48 }, Case { 64, 48 }, Case { 0, 48 } }) {
        SCOPED_TRACE(c.wanted);
        EXPECT_EQ(images.GetImage(7, c.wanted)->GetWidth(), c.chosen);
    }

    // The pixels: icon 0 is a green square with a white bar, on a clear ground.
    CXTPImageManagerIcon* icon = images.GetImage(7, 32);
    DIBSECTION dib {};
    ASSERT_EQ(::GetObjectW(icon->GetBitmap(), sizeof(dib), &dib), static_cast<int>(sizeof(dib)));
    const auto* pixels = static_cast<const BYTE*>(dib.dsBm.bmBits);
    auto pixel = [&](int x, int y) { return pixels + (y * 32 + x) * 4; };
    EXPECT_EQ(pixel(0, 0)[3], 0);                              // corner: transparent
    EXPECT_EQ(std::vector<int>(pixel(8, 8), pixel(8, 8) + 4), (std::vector<int> { 0x32, 0x7d, 0x2e, 255 }));
    EXPECT_EQ(pixel(15, 15)[0], 255);                          // the bar
    DIBSECTION grey {};
    ::GetObjectW(icon->GetBitmap(TRUE), sizeof(grey), &grey);
    const auto* greyPixel = static_cast<const BYTE*>(grey.dsBm.bmBits) + (8 * 32 + 8) * 4;
    EXPECT_EQ(greyPixel[0], greyPixel[2]);
    EXPECT_LT(greyPixel[3], 255);

    // Missing or damaged pictures register nothing.
    EXPECT_FALSE(images.SetIcons(4242, commands, 1, CSize(16, 16)));
    const char garbage[] = "\x89PNG\r\n\x1a\nnot really";
    EXPECT_FALSE(images.SetIconsFromPng(garbage, sizeof(garbage), commands, 1, CSize(16, 16)));
    EXPECT_FALSE(images.SetIconsFromPng(nullptr, 0, commands, 1, CSize(16, 16)));
}

// Leaves the window up for a screenshot when MEKTO_SCREENSHOT_HOLD names a
// number of message-pump rounds (the host takes the picture meanwhile).
TEST_F(RibbonTest, ScreenshotHold)
{
    const char* hold = std::getenv("MEKTO_SCREENSHOT_HOLD");
    if (!hold)
        GTEST_SKIP() << "only for taking screenshots";
    ribbon->GetQuickAccessControls()->Add(xtpControlButton, ID_PACK);
    ribbon->GetQuickAccessControls()->Add(xtpControlButton, ID_TEST);
    ribbon->ShowQuickAccess(TRUE);
    frame->m_wndStatusBar.SetPaneText(0, L"Ready");
    const char* minimized = std::getenv("MEKTO_SCREENSHOT_MINIMIZED");
    if (minimized)
        ribbon->SetRibbonMinimized(TRUE);
    const CPoint hot = Control(ID_UNPACK)->GetRect().CenterPoint();
    ::SendMessageW(ribbon->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(hot.x, hot.y));
    if (minimized)
        Click(ribbon->m_hWnd, ribbon->GetTab(0)->GetRect().CenterPoint());
    if (std::getenv("MEKTO_SCREENSHOT_MENU")) {
        // The application menu stays open for a few seconds, then closes.
        theApp.m_pRecentFileList = new CXTPRecentFileList(0, L"MRUOpen", L"MRU%2d", 16, 30);
        theApp.m_pRecentFileList->Add(L"C:\\archives\\photos.zip");
        theApp.m_pRecentFileList->Add(L"C:\\archives\\sources.7z");
        ::SetTimer(nullptr, 0, 8000, &CloseOpenMenu);
        Click(ribbon->m_hWnd, ribbon->GetSystemButton()->GetRect().CenterPoint());
    }
    for (int round = 0; round < std::atoi(hold); ++round) {
        Idle();
        Pump();
        ::Sleep(10);
    }
}

} // namespace
