// The frame's view, help and other commands, sent as WM_COMMAND to the main
// window that the main-window mode made: the list's view style and sort
// order, the sections, status bar and ribbon shown and hidden, the code-page
// question, the help and web pages and the extraction history reaching the
// program launcher, the about box, the recent results and the search
// command. Archives are made by the host (make_frame_view_archives.py).

#include "MainWindowHost.h"

#include "app/OptionTable.h"
#include "resources/FrameViewIds.h"
#include "resources/MainCommandIds.h"
#include "resources/MainFrameIds.h"
#include "resources/MenuIds.h"
#include "support/RecordingLauncher.h"
#include "support/ServiceRecord.h"
#include "ui/controllers/LanguageContainer.h"
#include "ui/toolkit/MainList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cwctype>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace MainWindowTest;
using DialogTest::Photograph;

std::wstring ViewFixture(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\ui-frame-view\\" + name;
}

std::wstring Text(UINT id)
{
    return Base::LoadResourceText(id);
}

class FrameView : public MainWindowHost {
protected:
    void SetUp() override
    {
        MainWindowHost::SetUp();
        controller_ = StartLoaded();
        ASSERT_NE(nullptr, controller_);
        frame_ = controller_->GetMainFrame();
        ASSERT_NE(nullptr, frame_);
        Pump();
    }

    void Open(const wchar_t* fixture)
    {
        const std::wstring copy = scratch_ / fixture;
        ASSERT_TRUE(::CopyFileW(ViewFixture(fixture).c_str(), copy.c_str(), FALSE));
        ASSERT_EQ(1u, controller_->OpenArchive(copy, nullptr));
        Pump();
    }

    void Command(UINT id)
    {
        ::SendMessageW(frame_->m_hWnd, WM_COMMAND, MAKEWPARAM(id, 0), 0);
        Pump();
    }

    // The command while a user on another thread waits for the dialog it
    // opens, photographs it and closes it; false when none came.
    bool CommandAnsweringDialog(UINT id, const wchar_t* shot)
    {
        std::atomic<bool> seen {false};
        std::atomic<bool> done {false};
        const HWND frame = frame_->m_hWnd;
        std::thread user([&] {
            HWND dialog = nullptr;
            while (!done && !dialog) {
                dialog = DialogTest::FindOtherDialog({frame});
                if (!dialog)
                    ::Sleep(10);
            }
            if (!dialog)
                return;
            seen = true;
            Photograph(dialog, shot);
            ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        Command(id);
        done = true;
        user.join();
        return seen;
    }

    MektoMainListCtrl& List() { return frame_->GetRightSection().GetList(); }
    bool LeftShown() { return frame_->GetMiddleSplitter().Panes()[0].visible != FALSE; }
    bool CommentShown() { return frame_->GetOuterSplitter().Panes()[1].visible != FALSE; }

    // The tab chosen as the user chooses it.
    void ChooseTab(int tab)
    {
        LeftSection& left = frame_->GetLeftSection();
        left.GetTabs().SetCurSel(tab);
        NMHDR change {left.GetTabs().m_hWnd, IDC_LS_TABS, static_cast<UINT>(TCN_SELCHANGE)};
        ::SendMessageW(left.m_hWnd, WM_NOTIFY, IDC_LS_TABS, reinterpret_cast<LPARAM>(&change));
        Pump();
    }

    GUI::Manager* controller_ = nullptr;
    MektoMain* frame_ = nullptr;
    MektoTest::ScratchFolder scratch_;
};

// ---- view style and sorting -------------------------------------------------------

TEST_F(FrameView, EachViewStyleSetsOneMarkAndTheListsMode)
{
    Open(L"order.zip");
    struct Case {
        UINT command;
        int mode;
    };
    for (const Case& test : {Case {ID_VIEW_DETAIL, 3}, Case {ID_VIEW_ICON, 1}, Case {ID_VIEW_SIMPLE, 2}}) {
        SCOPED_TRACE(test.command);
        Command(test.command);
        EXPECT_EQ(test.command, frame_->GetViewStyleMark());
        EXPECT_EQ(test.mode, List().GetViewMode());
        EXPECT_EQ(static_cast<DWORD>(test.mode == 1 ? LVS_ICON : test.mode == 2 ? LVS_LIST : LVS_REPORT),
                  List().GetStyle() & LVS_TYPEMASK);
    }
}

// The stored view style as the frame starts with it: the mark on the View
// menu and what the list draws agree: small icons, which the menu has no
// entry for, give the details; a value out of range gives large icons.
class FrameViewStart : public MainWindowHost, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(FrameViewStart, TheMarkedViewStyleIsTheOneDrawn)
{
    const auto [stored, mode] = GetParam();
    settings_->SetInt(Option::ListViewStyle1200, stored);
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    MektoMain* frame = controller->GetMainFrame();
    ASSERT_NE(nullptr, frame);
    const UINT marks[] = {ID_VIEW_DETAIL, ID_VIEW_ICON, ID_VIEW_SIMPLE, ID_VIEW_DETAIL};
    EXPECT_EQ(marks[mode], frame->GetViewStyleMark());
    EXPECT_EQ(mode, frame->GetRightSection().GetList().GetViewMode());
    EXPECT_EQ(mode, settings_->GetInt(Option::ListViewStyle1200));
}

INSTANTIATE_TEST_SUITE_P(StoredStyles, FrameViewStart,
    ::testing::Values(std::make_pair(0, 3), std::make_pair(1, 1), std::make_pair(2, 2), std::make_pair(3, 3),
        std::make_pair(7, 1)));

// The sort index counts only the shown optional columns before the chosen
// one; a hidden column's index is the one after all shown columns.
TEST_F(FrameView, SortCommandsCountOnlyTheShownColumns)
{
    Open(L"order.zip");
    for (std::uint32_t option = Option::ShowColumnPackedSize; option <= Option::ShowColumnComment; ++option)
        settings_->SetBool(option, option == Option::ShowColumnPackedSize || option == Option::ShowColumnCRC);
    struct Case {
        UINT command;
        int column;
    };
    const Case cases[] = {
        {ID_SORT_PACKED_SIZE, 1},      // compressed size, shown first
        {ID_SORT_PACKED_SIZE + 9, 2},  // CRC, shown after it
        // A hidden column's command is disabled by its state, so the frame
        // does not run it and the list keeps its sort column.
        {ID_SORT_PACKED_SIZE + 1, 2},  // original size, hidden
        {ID_SORT_PACKED_SIZE + 10, 2}, // comment, hidden
        {ID_SORT_NAME, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.command);
        Command(test.command);
        EXPECT_EQ(test.column, List().GetSortColumn());
    }
    // With every column shown each command sorts by its own place.
    bool all[MektoMain::kOptionalColumnCount];
    std::fill(std::begin(all), std::end(all), true);
    for (int k = 0; k < MektoMain::kOptionalColumnCount; ++k)
        EXPECT_EQ(k + 1, MektoMain::SortColumnIndex(ID_SORT_PACKED_SIZE + k, all));
}

TEST_F(FrameView, TheArchiveOrderCommandShowsTheRowsAsStored)
{
    Open(L"order.zip");
    Command(ID_VIEW_DETAIL);
    Command(ID_SORT_NAME);
    ASSERT_EQ(0, List().GetSortColumn());
    std::vector<std::wstring> rows = ListTexts(*controller_);
    EXPECT_EQ((std::vector<std::wstring> {L"a.txt", L"b.txt", L"c.txt"}),
              std::vector<std::wstring>(rows.end() - 3, rows.end()));
    Command(ID_SORT_ORIGINAL);
    EXPECT_EQ(-1, List().GetSortColumn());
    rows = ListTexts(*controller_);
    EXPECT_EQ((std::vector<std::wstring> {L"c.txt", L"a.txt", L"b.txt"}),
              std::vector<std::wstring>(rows.end() - 3, rows.end()));
    // Refresh keeps that order.
    Command(ID_REFRESH);
    rows = ListTexts(*controller_);
    EXPECT_EQ((std::vector<std::wstring> {L"c.txt", L"a.txt", L"b.txt"}),
              std::vector<std::wstring>(rows.end() - 3, rows.end()));
}

// ---- sections, status bar and ribbon ------------------------------------------------

TEST_F(FrameView, Screenshot_TheSectionTogglesShowHideAndStoreTheirOptions)
{
    Open(L"order.zip");
    ASSERT_TRUE(LeftShown());
    Command(ID_VIEW_LEFT_EXPLORER);
    EXPECT_FALSE(LeftShown());
    EXPECT_EQ(0u, settings_->GetBool(Option::ShowLeftSection));
    EXPECT_FALSE(::IsWindowVisible(frame_->GetLeftSection().m_hWnd));
    Photograph(frame_->m_hWnd, L"frame-view-left-hidden");
    Command(ID_VIEW_LEFT_EXPLORER);
    EXPECT_TRUE(LeftShown());
    EXPECT_EQ(1u, settings_->GetBool(Option::ShowLeftSection));
    EXPECT_TRUE(::IsWindowVisible(frame_->GetLeftSection().m_hWnd));

    CXTPStatusBar& status = frame_->GetStatusBar();
    const bool statusShown = status.IsWindowVisible() != FALSE;
    Command(ID_VIEW_STATUSBAR);
    EXPECT_NE(statusShown, status.IsWindowVisible() != FALSE);
    EXPECT_EQ(statusShown ? 0u : 1u, settings_->GetBool(Option::ShowStatusBar));
    Photograph(frame_->m_hWnd, statusShown ? L"frame-view-status-hidden" : L"frame-view-status-shown");
    Command(ID_VIEW_STATUSBAR);
    EXPECT_EQ(statusShown, status.IsWindowVisible() != FALSE);
    EXPECT_EQ(statusShown ? 1u : 0u, settings_->GetBool(Option::ShowStatusBar));

    // The comment section with the archive's comment, then hidden again.
    if (CommentShown())
        Command(ID_VIEW_ARCHIVE_COMMENT);
    ASSERT_FALSE(CommentShown());
    Command(ID_VIEW_ARCHIVE_COMMENT);
    EXPECT_TRUE(CommentShown());
    EXPECT_EQ(1u, settings_->GetBool(Option::ShowArchiveComment));
    EXPECT_TRUE(::IsWindowVisible(frame_->GetBottomSection().m_hWnd));
    Photograph(frame_->m_hWnd, L"frame-view-comment-shown");
    Command(ID_VIEW_ARCHIVE_COMMENT);
    EXPECT_FALSE(CommentShown());
    EXPECT_EQ(0u, settings_->GetBool(Option::ShowArchiveComment));
}

// The comment pane shares the frame with the panes above it: the window
// keeps its rectangle (it would otherwise run past the screen's edge), the
// status bar stays shown under the pane, and the list keeps its detail view.
TEST_F(FrameView, Screenshot_TheCommentPaneSharesTheFrameInDetailView)
{
    Open(L"order.zip");
    Command(ID_VIEW_DETAIL);
    if (CommentShown())
        Command(ID_VIEW_ARCHIVE_COMMENT);
    ASSERT_FALSE(CommentShown());
    CRect before;
    frame_->GetWindowRect(&before);
    Command(ID_VIEW_ARCHIVE_COMMENT);
    ASSERT_TRUE(CommentShown());
    CRect after;
    frame_->GetWindowRect(&after);
    EXPECT_TRUE(before == after) << "the frame grew from " << before.Height() << " to " << after.Height();

    CXTPStatusBar& status = frame_->GetStatusBar();
    EXPECT_TRUE(status.IsWindowVisible());
    CRect statusRect;
    status.GetWindowRect(&statusRect);
    CRect commentRect;
    frame_->GetBottomSection().GetWindowRect(&commentRect);
    EXPECT_LE(commentRect.bottom, statusRect.top) << "the status bar is not covered";
    EXPECT_LE(statusRect.bottom, after.bottom);
    EXPECT_GT(commentRect.Height(), 0);

    EXPECT_EQ(3, List().GetViewMode());
    EXPECT_EQ(static_cast<DWORD>(LVS_REPORT), List().GetStyle() & LVS_TYPEMASK);
    EXPECT_EQ(ID_VIEW_DETAIL, frame_->GetViewStyleMark());
    HWND header = ListView_GetHeader(List().m_hWnd);
    EXPECT_TRUE(header && ::IsWindowVisible(header)) << "the detail view shows its header";
    Photograph(frame_->m_hWnd, L"frame-view-comment-detail");

    Command(ID_VIEW_ARCHIVE_COMMENT);
    EXPECT_FALSE(CommentShown());
    frame_->GetWindowRect(&after);
    EXPECT_TRUE(before == after) << "the frame shrank from " << before.Height() << " to " << after.Height();
    EXPECT_TRUE(status.IsWindowVisible());
}

// Types the comment switch's access key into the menu a key tip opened, or
// Esc when the menu has no such item.
std::atomic<bool> g_commentKeyTyped {false};
std::wstring g_openMenuItems;
void CALLBACK TypeCommentKeyIntoTheOpenMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    const HWND menuWindow = ::FindWindowW(L"#32768", nullptr);
    if (!menuWindow || !::IsWindowVisible(menuWindow))
        return;
    ::KillTimer(nullptr, timer);
    const HMENU menu = reinterpret_cast<HMENU>(::SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    for (int item = 0; item < ::GetMenuItemCount(menu); ++item) {
        wchar_t name[256] {};
        ::GetMenuStringW(menu, static_cast<UINT>(item), name, 256, MF_BYPOSITION);
        g_openMenuItems += std::to_wstring(::GetMenuItemID(menu, item)) + L" " + name + L"; ";
    }
    wchar_t text[256] {};
    ::GetMenuStringW(menu, ID_VIEW_ARCHIVE_COMMENT, text, 256, MF_BYCOMMAND);
    const wchar_t* mark = wcschr(text, L'&');
    if (mark && mark[1]) {
        g_commentKeyTyped = true;
        Photograph(menuWindow, L"frame-view-keytips-view-menu");
        ::PostMessageW(menuWindow, WM_CHAR, static_cast<WPARAM>(towlower(mark[1])), 0);
    } else {
        ::PostMessageW(menuWindow, WM_KEYDOWN, VK_ESCAPE, 0);
    }
}

// The keyboard alone reaches a ribbon command of the main window: Alt shows
// the tabs' letters, a tab's letter that tab's controls' letters, Esc steps
// back a level, a popup's letter opens its items, and an item's access key
// runs its command as a click would.
TEST_F(FrameView, Screenshot_AKeyTipWalkWithAltAndLettersRunsARibbonCommand)
{
    Open(L"order.zip");
    if (CommentShown())
        Command(ID_VIEW_ARCHIVE_COMMENT);
    ASSERT_FALSE(CommentShown());
    CXTPRibbonBar* ribbon = frame_->GetRibbonBar();
    ASSERT_NE(nullptr, ribbon);
    const auto press = [&](UINT key, bool alt = false) {
        const HWND focus = ::GetFocus() ? ::GetFocus() : frame_->m_hWnd;
        const LPARAM context = alt ? (1 << 29) : 0;
        ::PostMessageW(focus, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 1 | context);
        ::PostMessageW(focus, alt ? WM_SYSKEYUP : WM_KEYUP, key, 1 | context | 0xC0000000);
        Pump();
    };
    const auto letters = [&] {
        std::wstring shown;
        for (const CXTPRibbonBar::KeyTip& tip : ribbon->GetKeyTips())
            shown += tip.text.GetString();
        return shown;
    };
    // The letter of the first tip that is wanted, 0 when none is.
    const auto letterOf = [&](const std::function<bool(const CXTPRibbonBar::KeyTip&)>& wanted) {
        for (const CXTPRibbonBar::KeyTip& tip : ribbon->GetKeyTips())
            if (wanted(tip) && tip.text.GetLength() == 1)
                return static_cast<UINT>(tip.text[0]);
        return 0u;
    };
    // The tab whose groups hold the view-style popup with the comment switch.
    CXTPRibbonTab* viewTab = nullptr;
    for (int index = 0; index < ribbon->GetTabCount(); ++index) {
        CXTPRibbonTab* tab = ribbon->GetTab(index);
        for (int group = 0; tab && !viewTab && group < tab->GetGroupCount(); ++group)
            if (tab->GetGroup(group)->GetControls()->FindControl(ID_VIEW_STYLE))
                viewTab = tab;
    }
    ASSERT_NE(nullptr, viewTab) << "no tab holds the view-style popup";

    frame_->SetForegroundWindow();
    List().SetFocus();
    Pump();
    press(VK_MENU, true);
    ASSERT_EQ(CXTPRibbonBar::keyTipsTabs, ribbon->GetKeyTipLevel());
    EXPECT_EQ(L"FHEAVO", letters());
    const UINT home = letterOf([&](const CXTPRibbonBar::KeyTip& tip) { return tip.tab == ribbon->GetTab(0); });
    const UINT view = letterOf([&](const CXTPRibbonBar::KeyTip& tip) { return tip.tab == viewTab; });
    ASSERT_NE(0u, home);
    ASSERT_NE(0u, view);

    // Home's letters, then Esc back to the tabs, which stay shown.
    press(home);
    ASSERT_EQ(CXTPRibbonBar::keyTipsControls, ribbon->GetKeyTipLevel());
    EXPECT_EQ(ribbon->GetTab(0), ribbon->GetSelectedTab());
    EXPECT_EQ(L"EONADVT", letters());
    press(VK_ESCAPE);
    ASSERT_EQ(CXTPRibbonBar::keyTipsTabs, ribbon->GetKeyTipLevel());
    EXPECT_FALSE(CommentShown()) << "no command ran on the way";

    // The view tab's letter, then the popup's letter, then the switch's key
    // in the menu it opens. (Another program taking the activation closes
    // the menu at once: then the walk is made again.)
    press(view);
    ASSERT_EQ(CXTPRibbonBar::keyTipsControls, ribbon->GetKeyTipLevel());
    EXPECT_EQ(viewTab, ribbon->GetSelectedTab());
    const UINT popup = letterOf([](const CXTPRibbonBar::KeyTip& tip) {
        return tip.control && tip.control->GetID() == ID_VIEW_STYLE;
    });
    ASSERT_NE(0u, popup) << ::testing::PrintToString(letters());
    Photograph(frame_->m_hWnd, L"frame-view-keytips-view-tab");
    for (int attempt = 0; attempt < 3 && !g_commentKeyTyped; ++attempt) {
        if (attempt > 0) {
            frame_->SetForegroundWindow();
            List().SetFocus();
            ribbon->HideKeyTips();
            press(VK_MENU, true);
            press(view);
        }
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 30, &TypeCommentKeyIntoTheOpenMenu);
        press(popup);
        ::KillTimer(nullptr, timer);
    }
    ASSERT_TRUE(g_commentKeyTyped) << "no menu with the comment switch opened: "
                                   << ::testing::PrintToString(g_openMenuItems);
    Pump();
    EXPECT_TRUE(CommentShown()) << "the keys ran the comment switch";
    EXPECT_EQ(CXTPRibbonBar::keyTipsHidden, ribbon->GetKeyTipLevel());

    // Alt, then Esc at the tabs, hides the tips again and runs nothing.
    press(VK_MENU, true);
    press(VK_ESCAPE);
    EXPECT_EQ(CXTPRibbonBar::keyTipsHidden, ribbon->GetKeyTipLevel());
    EXPECT_TRUE(CommentShown());
}

TEST_F(FrameView, Screenshot_TheRibbonCollapsesAndExpands)
{
    CXTPRibbonBar* ribbon = frame_->GetRibbonBar();
    ASSERT_NE(nullptr, ribbon);
    ASSERT_FALSE(ribbon->IsRibbonMinimized());
    Command(ID_RIBBON_COLLAPSE);
    EXPECT_TRUE(ribbon->IsRibbonMinimized());
    Photograph(frame_->m_hWnd, L"frame-view-ribbon-collapsed");
    Command(ID_RIBBON_EXPAND);
    EXPECT_FALSE(ribbon->IsRibbonMinimized());
    Photograph(frame_->m_hWnd, L"frame-view-ribbon-expanded");
}

// ---- code pages ---------------------------------------------------------------------

// No keeps everything; Yes on the search page brings the left section back
// to its first page and opens the archive again with the chosen code page.
TEST_F(FrameView, Screenshot_ACodePageCommandAsksAndReopensWithTheChosenPage)
{
    LanguageContainer& languages = controller_->GetLanguages();
    {
        // Without an archive nothing is asked.
        BoxAnswerer user(IDYES, controller_);
        Command(ID_ENCODING_FIRST);
        EXPECT_TRUE(user.Texts().empty());
        EXPECT_EQ(LanguageContainer::kAutomatic, languages.GetChosenCodePage());
    }
    Open(L"korean.zip");
    ChooseTab(2);
    ASSERT_EQ(2u, controller_->GetViewHandler()->GetView());
    {
        BoxAnswerer user(IDNO, controller_, L"frame-view-code-page-question");
        Command(ID_ENCODING_FIRST); // Korean, code page 949
        ASSERT_EQ(1u, user.Texts().size());
        EXPECT_EQ(Text(IDS_CODE_PAGE_RELOAD), user.Texts()[0]);
        EXPECT_EQ(Text(IDS_CODE_PAGE_CHANGED), user.Captions()[0]);
    }
    EXPECT_EQ(LanguageContainer::kAutomatic, languages.GetChosenCodePage());
    EXPECT_EQ(2, frame_->GetLeftSection().GetSelectedTab());
    EXPECT_EQ(2u, controller_->GetViewHandler()->GetView());

    {
        BoxAnswerer user(IDYES, controller_);
        Command(ID_ENCODING_FIRST);
        EXPECT_EQ(1u, user.Texts().size());
    }
    EXPECT_EQ(949, languages.GetChosenCodePage());
    EXPECT_EQ(0, frame_->GetLeftSection().GetSelectedTab());
    EXPECT_EQ(0u, controller_->GetViewHandler()->GetView());
    ASSERT_TRUE(controller_->IsArchiveOpen());
    EXPECT_NE(-1, RowOf(*controller_, L"\uD55C\uAE00.txt")) << ::testing::PrintToString(ListTexts(*controller_));
    Photograph(frame_->m_hWnd, L"frame-view-code-page-korean");

    {
        BoxAnswerer user(IDYES, controller_);
        Command(ID_ENCODING_FIRST + 33); // Western European (Windows), 1252
    }
    EXPECT_EQ(1252, languages.GetChosenCodePage());
    EXPECT_NE(-1, RowOf(*controller_, L"\u00C7\u00D1\u00B1\u00DB.txt")) << ::testing::PrintToString(ListTexts(*controller_));
}

// ---- help, web pages, history, about, recent results -------------------------------

TEST_F(FrameView, HelpReadMeAndWebPagesReachTheLauncher)
{
    MektoTest::ServiceRecord record(L"frame-view-help");
    ASSERT_EQ(1, mediator_.GetVySTS().Load((MektoTest::RecordingServicesFolder() + L"VySTS.dll").c_str()));
    MektoTest::RecordingLauncher launcher;
    struct Case {
        UINT command;
        std::wstring file;
    };
    const Case cases[] = {
        {ID_HELP_CONTENTS, Text(IDS_HELP_ADDRESS)},
        {ID_README, ProgramFolder() + L"\\readme.txt"},
        {ID_HELP_FAQ, Text(IDS_CUSTOMER_SERVICE_ADDRESS)},
        {ID_HELP_CONTACT, Text(IDS_FORUM_ADDRESS)},
        {ID_HOMEPAGE_SORVENT, Text(IDS_PRODUCT_FAMILY_ADDRESS)},
        {ID_HOMEPAGE_QUORBEL, Text(IDS_COMPANY_ADDRESS)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.command);
        launcher.starts.clear();
        Command(test.command);
        ASSERT_EQ(1u, launcher.starts.size());
        EXPECT_EQ(test.file, launcher.starts[0].file);
        EXPECT_EQ(L"open", launcher.starts[0].verb);
    }
    // The addresses lead nowhere and differ from one another.
    for (UINT id : {IDS_HELP_ADDRESS, IDS_CUSTOMER_SERVICE_ADDRESS, IDS_FORUM_ADDRESS, IDS_PRODUCT_FAMILY_ADDRESS,
                    IDS_COMPANY_ADDRESS})
        EXPECT_NE(std::wstring::npos, Text(id).find(L".invalid/")) << id;
    EXPECT_EQ(L"file://readme.txt", Text(IDS_README_ADDRESS));
    // Only help records its usage event.
    std::vector<std::string> events;
    for (const std::string& line : record.Lines())
        if (line.rfind("VySTS_ExecuteAction|", 0) == 0)
            events.push_back(line.substr(20));
    EXPECT_EQ(std::vector<std::string> {"Qvt80_112"}, events);
    mediator_.GetVySTS().Unload();
}

TEST_F(FrameView, TheHistoryCommandStartsHewelOfTheProgramFolder)
{
    MektoTest::RecordingLauncher launcher;
    Command(ID_HISTORY);
    ASSERT_EQ(1u, launcher.starts.size());
    EXPECT_EQ(ProgramFolder() + L"\\Hewel.exe", launcher.starts[0].file);
    EXPECT_EQ(frame_->m_hWnd, launcher.starts[0].owner);
}

TEST_F(FrameView, Screenshot_TheAboutBoxAndTheRecentResults)
{
    EXPECT_TRUE(CommandAnsweringDialog(ID_ABOUT, L"frame-view-about"));
    Open(L"order.zip");
    BoxAnswerer user(IDCANCEL, controller_, L"frame-view-recent-results");
    Command(ID_RECENT_RESULTS);
    EXPECT_EQ(1u, user.Texts().size());
}

// ---- search ---------------------------------------------------------------------------

TEST_F(FrameView, TheSearchCommandShowsTheHiddenLeftColumnOnTheSearchPage)
{
    Open(L"order.zip");
    Command(ID_VIEW_LEFT_EXPLORER);
    ASSERT_FALSE(LeftShown());
    Command(ID_SEARCH);
    EXPECT_TRUE(LeftShown());
    EXPECT_EQ(1u, settings_->GetBool(Option::ShowLeftSection));
    EXPECT_EQ(2, frame_->GetLeftSection().GetSelectedTab());
    EXPECT_EQ(2u, controller_->GetViewHandler()->GetView());
    SearchPage& search = frame_->GetLeftSection().GetSearchPage();
    ASSERT_NE(nullptr, search.m_hWnd);
    EXPECT_TRUE(search.IsWindowVisible());
}

} // namespace
