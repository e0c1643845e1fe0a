// The left section's filter and search pages driven through Win32 in the
// main window's own left section, over the real main-window controller: the
// groups of each filter kind, the list that a chosen group leaves in the main
// list, the searches by keyword, size and date, the range fix-ups, the hidden
// web search, and the pages' pictures in both languages.
// Archives are made by the host (make_left_pages_archives.py).

#include "MainWindowHost.h"

#include "app/OptionTable.h"
#include "resources/LeftPagesIds.h"
#include "resources/MainWindowIds.h"
#include "ui/mainwindow/FilterPage.h"
#include "ui/mainwindow/SearchPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace MainWindowTest;
using DialogTest::Photograph;

// Names an archive made by the host under the build tree. Open copies it to the scratch folder
// first, so the tests work on a copy.
std::wstring PagesFixture(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\ui-left-pages\\" + name;
}

std::wstring Text(UINT id)
{
    return Base::LoadResourceText(id);
}

// Cuts at the last separator of either kind, so "docs\b.tar" gives "b.tar". A text without a
// separator comes back whole, and a path that ends in one gives an empty name.
std::wstring NameOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

using Groups = std::map<std::wstring, std::wstring>;

// Starts the real controller and drives its pages with the messages a user's actions would cause.
// Setting a tab, combo box or date picker from code is not the same as using it, so the helpers
// also send the matching notification and then pump the queue before a test looks at the result.
class LeftPages : public MainWindowHost {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because settings_ and StartLoaded come from the host
        // class.
        MainWindowHost::SetUp();
        // A left column wide enough for the group list's columns.
        settings_->SetInt(Option::MainLeftSectionSize, 300);
        // The column width is stored before the controller starts, so it is already there when the
        // frame is made.
        controller_ = StartLoaded();
        // A fatal failure here ends SetUp and keeps the test body from running, so the pointers
        // taken below can be used without further checks.
        ASSERT_NE(nullptr, controller_);
        // The pages are the frame's own, in its left section, over the real
        // controller, which tells the frame's windows of every archive
        // opened or closed.
        MektoMain* main = controller_->GetMainFrame();
        frame_ = main->m_hWnd;
        ::SetWindowPos(frame_, nullptr, 0, 0, 800, 720, SWP_NOZORDER | SWP_NOACTIVATE);
        left_ = &main->GetLeftSection();
        filter_ = &left_->GetFilterPage();
        search_ = &left_->GetSearchPage();
        // Each page's window is made when its tab is first chosen.
        ASSERT_EQ(nullptr, filter_->m_hWnd);
        ASSERT_EQ(nullptr, search_->m_hWnd);
        // Both tabs are visited so that both pages have windows before a test touches their
        // controls. Ending on tab 1 means that each test starts on the Filter page.
        ChooseTab(2);
        ChooseTab(1);
        ASSERT_NE(nullptr, filter_->m_hWnd);
        ASSERT_NE(nullptr, search_->m_hWnd);
        EXPECT_EQ(left_->GetPages().m_hWnd, ::GetParent(filter_->m_hWnd));
        EXPECT_EQ(left_->GetPages().m_hWnd, ::GetParent(search_->m_hWnd));
    }

    // The tab chosen as the user chooses it: its page shows and the view follows.
    void ChooseTab(int tab)
    {
        MektoTabCtrl& tabs = left_->GetTabs();
        // Selecting a tab from code sends no TCN_SELCHANGE. Without the WM_NOTIFY below, the tab
        // would move but the left section would not switch its page. Tab 1 is the filter page and
        // tab 2 the search page.
        tabs.SetCurSel(tab);
        NMHDR change {tabs.m_hWnd, IDC_LS_TABS, static_cast<UINT>(TCN_SELCHANGE)};
        ::SendMessageW(left_->m_hWnd, WM_NOTIFY, IDC_LS_TABS, reinterpret_cast<LPARAM>(&change));
        Pump();
    }

    // Copies the fixture to the scratch folder and opens the copy. The FALSE argument lets a test
    // open the same fixture twice, since the second copy overwrites the first. A failed assertion
    // returns only from this helper, not from the calling test.
    void Open(const wchar_t* fixture)
    {
        const std::wstring copy = scratch_ / fixture;
        ASSERT_TRUE(::CopyFileW(PagesFixture(fixture).c_str(), copy.c_str(), FALSE));
        ASSERT_EQ(1u, controller_->OpenArchive(copy, nullptr));
        Pump();
    }

    // Chooses the kind in the combo as the user does, on the Filter tab.
    void ChooseKind(int kind)
    {
        if (left_->GetSelectedTab() != 1)
            ChooseTab(1);
        CComboBox& combo = filter_->GetKindCombo();
        // CB_SETCURSEL does not tell the parent, so the CBN_SELCHANGE that makes the page group
        // the files is sent by hand on the next line.
        combo.SetCurSel(kind);
        filter_->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FLT_KIND, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo.m_hWnd));
        Pump();
    }

    void Click(CWnd& page, UINT id)
    {
        // BM_CLICK makes the button notify its own parent, so the page's real handler runs. The
        // page argument must therefore be the window that directly holds the button, such as an
        // options dialog and not the filter page around it.
        HWND button = ::GetDlgItem(page.m_hWnd, id);
        ::SendMessageW(button, BM_CLICK, 0, 0);
        Pump();
    }

    // Label -> count of the group rows, and the labels in row order.
    Groups GroupRows(std::vector<std::wstring>* order = nullptr)
    {
        // The map compares labels with case, so "R" and "r" stay two groups. A label that occurred
        // twice would collapse into one entry with the later count. The labels are appended to
        // order, which is not cleared first.
        Groups rows;
        MektoListCtrl& list = filter_->GetGroupList();
        for (int row = 0; row < list.GetItemCount(); ++row) {
            rows[list.GetItemText(row, 0).GetString()] = list.GetItemText(row, 1).GetString();
            if (order)
                order->push_back(list.GetItemText(row, 0).GetString());
        }
        return rows;
    }

    // Reads the counts as numbers in row order, so a sort check compares 10 with 9 by value and
    // not as text.
    std::vector<int> Counts()
    {
        std::vector<int> counts;
        MektoListCtrl& list = filter_->GetGroupList();
        for (int row = 0; row < list.GetItemCount(); ++row)
            counts.push_back(_wtoi(list.GetItemText(row, 1).GetString()));
        return counts;
    }

    void ChooseGroup(const std::wstring& label)
    {
        MektoListCtrl& list = filter_->GetGroupList();
        for (int row = 0; row < list.GetItemCount(); ++row) {
            if (list.GetItemText(row, 0) == label.c_str()) {
                // The change of state makes the list send LVN_ITEMCHANGED, as a mouse selection
                // does, and the page applies the group from that. Row 0 needs no such change,
                // since choosing a kind has already applied it.
                list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                Pump();
                return;
            }
        }
        // Marks the test as failed but lets it go on, so the checks after a missing group still
        // report.
        ADD_FAILURE() << "no group row " << std::string(label.begin(), label.end());
    }

    // The names the main list shows in the view.
    std::multiset<std::wstring> Shown(std::uint32_t view)
    {
        // Switches the main list to the view before reading it, so the call leaves that view
        // selected. View 1 holds the filter's result and view 2 the search's. The multiset keeps
        // equal names from different folders apart.
        controller_->GetViewHandler()->SetView(view);
        Pump();
        std::multiset<std::wstring> names;
        for (const std::wstring& text : ListTexts(*controller_))
            names.insert(NameOf(text));
        return names;
    }

    void Type(UINT id, const std::wstring& text)
    {
        ::SetDlgItemTextW(search_->m_hWnd, id, text.c_str());
    }

    void Tick(UINT id, bool on)
    {
        // A click flips the box, so it is sent only when the state differs from the wanted one.
        // This lets a test ask for the same state repeatedly and still run the page's handler on a
        // real change.
        if ((search_->IsDlgButtonChecked(id) == BST_CHECKED) != on)
            Click(*search_, id);
    }

    void SetDate(UINT picker, WORD year, WORD month, WORD day)
    {
        // The time of day stays zero, as only the date matters here. Tests that need the page to
        // react to the new date call Notify afterwards.
        SYSTEMTIME date {};
        date.wYear = year;
        date.wMonth = month;
        date.wDay = day;
        ::SendMessageW(::GetDlgItem(search_->m_hWnd, picker), DTM_SETSYSTEMTIME, GDT_VALID,
                       reinterpret_cast<LPARAM>(&date));
    }

    void Notify(UINT picker, UINT code)
    {
        // Builds the notification as if the picker had sent it, for example DTN_CLOSEUP when the
        // user closes the drop-down calendar.
        NMHDR header {::GetDlgItem(search_->m_hWnd, picker), picker, code};
        search_->SendMessage(WM_NOTIFY, picker, reinterpret_cast<LPARAM>(&header));
        Pump();
    }

    std::wstring DlgText(CWnd& page, UINT id)
    {
        // Text longer than 255 characters would be cut off to fit the buffer.
        wchar_t text[256] {};
        ::GetDlgItemTextW(page.m_hWnd, id, text, 256);
        return text;
    }

    std::wstring ResultLabel() { return DlgText(*search_, IDC_SRCH_RESULT); }

    std::wstring Matches(int count)
    {
        // The expected label is built from the string resource, so it follows the language in use.
        // The resource must contain "[d1]", because replace throws when find returns npos.
        std::wstring text = Text(IDS_SRCH_MATCHES);
        text.replace(text.find(L"[d1]"), 4, std::to_wstring(count));
        return text;
    }

    // These pointers and the handle are borrowed from the running controller and its frame. SetUp
    // fills them in, and nothing here frees them.
    GUI::Manager* controller_ = nullptr;
    HWND frame_ = nullptr;
    LeftSection* left_ = nullptr;
    FilterPage* filter_ = nullptr;
    SearchPage* search_ = nullptr;
    MektoTest::ScratchFolder scratch_;
};

// ---- the filter page ------------------------------------------------------------

TEST_F(LeftPages, EachFilterKindCountsTheFilesOfTheArchivePerGroup)
{
    // The archive holds nine files, and the counts of each kind below add up to nine: by size 5 +
    // 2 + 1 + 1, by date 1 + 5 + 3. A changed fixture needs all four rows of the table adjusted.
    Open(L"filter.zip");
    const std::wstring noFormat = Text(IDS_NO_FORMAT_GROUP);
    struct Case {
        int kind;
        Groups groups;
    };
    // Names are grouped by first character with case kept, so "Report 2023.txt" and "report.txt"
    // fall under "R" and "r". Formats ignore case, so "archive.TAR" and "b.tar" share ".tar".
    const Case cases[] = {
        {FilterPage::kKindSize,
         {{L"100KB", L"5"}, {L"100KB ~ 1MB", L"2"}, {L"1MB ~ 10MB", L"1"}, {L"1GB", L"1"}}},
        {FilterPage::kKindName,
         {{L"_", L"1"}, {L"2", L"2"}, {L"n", L"1"}, {L"a", L"1"}, {L"b", L"2"}, {L"R", L"1"}, {L"r", L"1"}}},
        {FilterPage::kKindDate, {{L"2022", L"1"}, {L"2023", L"5"}, {L"2024", L"3"}}},
        {FilterPage::kKindFormat,
         {{L".txt", L"3"}, {L".log", L"1"}, {noFormat, L"1"}, {L".tar", L"2"}, {L".doc", L"1"}, {L".bin", L"1"}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.kind);
        ChooseKind(test.kind);
        EXPECT_TRUE(filter_->GetGroupList().IsWindowVisible());
        EXPECT_EQ(test.groups, GroupRows());
        // Each row keeps its own record, of the kind's type.
        MektoListCtrl& list = filter_->GetGroupList();
        // Collects the record addresses. If two rows shared one record, the set would be smaller
        // than the row count.
        std::set<DWORD_PTR> records;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            const auto* group = reinterpret_cast<const FilterGroup*>(list.GetItemData(row));
            ASSERT_NE(nullptr, group);
            EXPECT_EQ(list.GetItemText(row, 0).GetString(), group->text);
            EXPECT_EQ(static_cast<std::uint32_t>(_wtoi(list.GetItemText(row, 1))), group->count);
            records.insert(list.GetItemData(row));
        }
        EXPECT_EQ(static_cast<std::size_t>(list.GetItemCount()), records.size());
        // A fresh list is ordered by count, largest first.
        const std::vector<int> counts = Counts();
        // Reading the counts backwards must give an ascending run, which means that the rows run
        // from large to small. Equal counts may stand in any order.
        EXPECT_TRUE(std::is_sorted(counts.rbegin(), counts.rend()));
        // Row 0 is applied at once.
        EXPECT_EQ(0, filter_->GetAppliedRow());
    }
    // The sub-page shows for the kinds with options only.
    ChooseKind(FilterPage::kKindName);
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(filter_->m_hWnd, IDC_FLT_SUBPAGE)));
    ChooseKind(FilterPage::kKindSize);
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(filter_->m_hWnd, IDC_FLT_SUBPAGE)));
}

TEST_F(LeftPages, TheNameOptionsLeaveOutNamesStartingWithDigitsOrSymbols)
{
    Open(L"filter.zip");
    ChooseKind(FilterPage::kKindName);
    // The options sit in a dialog of their own, so the clicks below go to that dialog and not to
    // the filter page.
    FilterFileNameOptDlg& options = filter_->GetNameOptions();
    // Each click flips one option. The first leaves out symbols only, so "2" keeps its two files.
    // The second leaves out digits as well. The third brings "_" back while "2" stays away, which
    // shows that the two options work independently.
    Click(options, IDC_FLTN_SYMBOL);
    Groups groups = GroupRows();
    EXPECT_EQ(0u, groups.count(L"_"));
    EXPECT_EQ(L"2", groups[L"2"]);
    Click(options, IDC_FLTN_NUMBER);
    groups = GroupRows();
    EXPECT_EQ(0u, groups.count(L"_"));
    EXPECT_EQ(0u, groups.count(L"2"));
    Click(options, IDC_FLTN_SYMBOL);
    groups = GroupRows();
    EXPECT_EQ(L"1", groups[L"_"]);
    EXPECT_EQ(0u, groups.count(L"2"));
    // The symbol rule: printable ASCII but letters, digits and the space.
    for (wchar_t c : std::wstring(L"!/@[`{~_.-"))
        EXPECT_TRUE(FilterPage::IsSymbolCharacter(c)) << static_cast<int>(c);
    // 0x7F lies just past the last printable ASCII character, 0x7E, and U+AC00 is far outside
    // ASCII, so neither counts as a symbol.
    for (wchar_t c : std::wstring(L"aZ09 \x7f\xAC00"))
        EXPECT_FALSE(FilterPage::IsSymbolCharacter(c)) << static_cast<int>(c);
}

TEST_F(LeftPages, SwitchingTheDateOptionRegroupsByMonthAndAppliesTheFirstRow)
{
    Open(L"filter.zip");
    ChooseKind(FilterPage::kKindDate);
    Click(filter_->GetDateOptions(), IDC_FLTD_MONTH);
    EXPECT_EQ(1u, filter_->GetDateOptions().GetGroupingMode());
    // The months split the yearly counts of the same archive: the five files of 2023 become 2 + 2
    // + 1, and the three of 2024 become 1 + 1 + 1.
    EXPECT_EQ((Groups {{L"2022-12", L"1"}, {L"2023-01", L"2"}, {L"2023-02", L"2"}, {L"2023-03", L"1"},
                       {L"2024-05", L"1"}, {L"2024-06", L"1"}, {L"2024-07", L"1"}}),
              GroupRows());
    EXPECT_EQ(0, filter_->GetAppliedRow());
    std::vector<std::wstring> order;
    GroupRows(&order);
    // Two months tie for the largest count, 2023-01 and 2023-02 with two files each, so either may
    // be in row 0. The check therefore compares the number of files shown with that row's count
    // instead of expecting certain names.
    EXPECT_EQ(static_cast<std::size_t>(_wtoi(filter_->GetGroupList().GetItemText(0, 1))), Shown(1).size());
    Click(filter_->GetDateOptions(), IDC_FLTD_DAY);
    EXPECT_EQ(2u, filter_->GetDateOptions().GetGroupingMode());
    // February 2023 had two files as a month, and one of them falls on the 1st. A missing label
    // would give an empty string here and fail the comparison.
    EXPECT_EQ(L"1", GroupRows()[L"2023-02-01"]);
}

TEST_F(LeftPages, EntriesWithoutAUsableTimeAreNotGroupedByDate)
{
    Open(L"times.tar");
    ChooseKind(FilterPage::kKindDate);
    // Only the one entry with a usable time makes a row. The others are left out and do not gather
    // under a group of their own.
    EXPECT_EQ((Groups {{L"2020", L"1"}}), GroupRows());
}

TEST_F(LeftPages, AChosenGroupLeavesExactlyItsEntriesInTheList)
{
    Open(L"filter.zip");
    using Names = std::multiset<std::wstring>;
    struct Case {
        int kind;
        const wchar_t* group;
        Names names;
    };
    // The multisets must match exactly, so an entry too many fails as surely as one too few.
    // Several groups hold two files, to show that the list does not stop at the first match.
    const Case cases[] = {
        {FilterPage::kKindSize, L"100KB ~ 1MB", {L"Report 2023.txt", L"report.txt"}},
        {FilterPage::kKindSize, L"1GB", {L"big.bin"}},
        {FilterPage::kKindName, L"b", {L"b.tar", L"big.bin"}},
        {FilterPage::kKindFormat, L".tar", {L"archive.TAR", L"b.tar"}},
        {FilterPage::kKindDate, L"2022", {L"b.tar"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.group, test.group + wcslen(test.group)));
        ChooseKind(test.kind);
        ChooseGroup(test.group);
        EXPECT_EQ(test.names, Shown(1));
    }
    ChooseKind(FilterPage::kKindFormat);
    // The label of the group without an extension comes from the resources and so depends on the
    // language, unlike the literal labels in the table.
    ChooseGroup(Text(IDS_NO_FORMAT_GROUP));
    EXPECT_EQ((Names {L"notes"}), Shown(1));
    // "All Files" shows every file again, folders left out.
    ChooseKind(FilterPage::kKindAll);
    EXPECT_FALSE(filter_->GetGroupList().IsWindowVisible());
    EXPECT_EQ((Names {L"_readme.txt", L"2024.log", L"notes", L"archive.TAR", L"b.tar", L"Report 2023.txt",
                      L"report.txt", L"2023 summary.doc", L"big.bin"}),
              Shown(1));
}

TEST_F(LeftPages, TheCountHeaderSortsAscendingThenDescending)
{
    Open(L"filter.zip");
    ChooseKind(FilterPage::kKindFormat);
    HWND header = ListView_GetHeader(filter_->GetGroupList().m_hWnd);
    NMHEADERW click {};
    // The header click is sent straight to the page with the header's own control id. Item 1 is
    // the count column and item 0 the label column.
    click.hdr = {header, static_cast<UINT_PTR>(::GetDlgCtrlID(header)), HDN_ITEMCLICKW};
    click.iItem = 1;
    filter_->SendMessage(WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
    // The fresh list runs from large to small, so the first click on the count column turns it
    // round to ascending and the second turns it back.
    std::vector<int> counts = Counts();
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_TRUE(filter_->GetSorter().IsAscending());
    filter_->SendMessage(WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
    counts = Counts();
    EXPECT_TRUE(std::is_sorted(counts.rbegin(), counts.rend()));
    EXPECT_FALSE(filter_->GetSorter().IsAscending());
    // The name column sorts the texts ignoring case.
    click.iItem = 0;
    filter_->SendMessage(WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
    std::vector<std::wstring> order;
    GroupRows(&order);
    ASSERT_FALSE(order.empty());
    // The last count sort was descending, yet ".bin" comes first after one click on the label
    // column. Moving to another column therefore starts ascending again.
    EXPECT_EQ(L".bin", order.front());
}

TEST_F(LeftPages, AnEmptyArchiveGivesNoGroupsAndClosingEmptiesTheList)
{
    Open(L"empty.zip");
    ChooseKind(FilterPage::kKindFormat);
    EXPECT_EQ(0, filter_->GetGroupList().GetItemCount());
    EXPECT_EQ(0, controller_->GetViewHandler()->GetListSet(1).GetCount());
    // With no rows there is nothing to apply, and the applied row is -1 instead of 0.
    EXPECT_EQ(-1, filter_->GetAppliedRow());

    Open(L"filter.zip");
    ChooseKind(FilterPage::kKindSize);
    // Makes sure there are rows to remove, or the check after closing would prove nothing.
    ASSERT_LT(0, filter_->GetGroupList().GetItemCount());
    controller_->CloseArchive();
    Pump();
    EXPECT_EQ(0, filter_->GetGroupList().GetItemCount());
    // A newly opened archive's groups wait for the kind to be chosen.
    Open(L"filter.zip");
    // The rows appear only after the kind is chosen again, even though the same kind was in use
    // before the archive was closed.
    EXPECT_EQ(0, filter_->GetGroupList().GetItemCount());
    ChooseKind(FilterPage::kKindSize);
    EXPECT_EQ(4, filter_->GetGroupList().GetItemCount());
}

TEST_F(LeftPages, SizeRangesAreReadFromTheirTexts)
{
    // All bits set is the largest 64-bit value, which stands for a range without an upper end.
    constexpr std::uint64_t kNoLimit = ~0ull;
    struct Case {
        const wchar_t* text;
        std::uint64_t from;
        std::uint64_t to;
    };
    // Units are powers of 1024, so "100KB-1MB" runs from 100 * 1024 = 102400 to 1048576. A missing
    // number before the dash gives 0, and one missing after it gives no limit. A text without a
    // dash gives 0 and 0.
    for (const Case& test : {Case {L"-100KB", 0, 102400}, Case {L"100KB-1MB", 102400, 1048576},
                             Case {L"1GB-", 1073741824, kNoLimit}, Case {L"100KB", 0, 0}}) {
        const FilterPage::SizeRange range = FilterPage::ParseSizeRange(test.text);
        EXPECT_EQ(test.from, range.from);
        EXPECT_EQ(test.to, range.to);
    }
}

// ---- the search page ------------------------------------------------------------

TEST_F(LeftPages, SearchesByKeywordSizeAndDate)
{
    Open(L"search.zip");
    // The Search tab shows view 2.
    ChooseTab(2);
    EXPECT_EQ(2u, controller_->GetViewHandler()->GetView());
    EXPECT_TRUE(search_->IsWindowVisible());
    EXPECT_FALSE(filter_->IsWindowVisible());
    Click(*search_, IDC_SRCH_TOGGLE);
    using Names = std::multiset<std::wstring>;
    // Setting the row sends no CBN_SELCHANGE, so the search has to read the unit from the combo
    // box when it runs.
    const auto unit = [&](UINT list, int index) {
        ::SendMessageW(::GetDlgItem(search_->m_hWnd, list), CB_SETCURSEL, index, 0);
    };
    // Sets the keyword and both switches for each call, so these do not leak from one search to
    // the next. The size and date settings do carry over until a test line changes them.
    const auto search = [&](const wchar_t* keyword, bool ignoreCase, bool within) {
        Type(IDC_SRCH_KEYWORD, keyword);
        Tick(IDC_SRCH_IGNORE_CASE, ignoreCase);
        Tick(IDC_SRCH_WITHIN, within);
        Click(*search_, IDC_SRCH_GO);
        return Shown(2);
    };
    // The keyword is split into words that must each occur. "Report-2023-final.doc" matches
    // "report 2023" although it has no space between the two.
    EXPECT_EQ((Names {L"report 2023.txt", L"Report-2023-final.doc"}), search(L"report 2023", true, false));
    EXPECT_EQ(Matches(2), ResultLabel());
    // The double and trailing spaces add no empty words. With case observed,
    // "Report-2023-final.doc" drops out because of its capital R.
    EXPECT_EQ((Names {L"report 2023.txt"}), search(L"report  2023 ", false, false));
    EXPECT_EQ((Names {L"report 2023.txt", L"Report-2023-final.doc", L"report 2022.txt", L"REPORT.bin"}),
              search(L"report", true, false));
    // Searching within the result starts from the four names just found, of which only one
    // contains "2022".
    EXPECT_EQ((Names {L"report 2022.txt"}), search(L"2022", true, true));
    EXPECT_EQ(Matches(1), ResultLabel());

    // Sizes: from 1 MB; "To" 0 is no upper limit; below 1 MB.
    Tick(IDC_SRCH_USE_FROM, true);
    Type(IDC_SRCH_FROM, L"1");
    // Row 2 of the unit box is megabytes, a factor of 1024 * 1024.
    unit(IDC_SRCH_FROM_UNIT, 2);
    // An empty keyword sets no condition on the name, so the size alone decides.
    EXPECT_EQ((Names {L"Report-2023-final.doc", L"summary 2023.txt"}), search(L"", true, false));
    Tick(IDC_SRCH_USE_TO, true);
    Type(IDC_SRCH_TO, L"0");
    EXPECT_EQ((Names {L"Report-2023-final.doc", L"summary 2023.txt"}), search(L"", true, false));
    Tick(IDC_SRCH_USE_FROM, false);
    Type(IDC_SRCH_TO, L"1");
    unit(IDC_SRCH_TO_UNIT, 2);
    // These three and the two files found from 1 MB up make up the five files this test meets, so
    // the two bounds split them without overlap.
    EXPECT_EQ((Names {L"report 2023.txt", L"report 2022.txt", L"REPORT.bin"}), search(L"", true, false));
    // The size limit is switched off again, or it would also narrow the date searches below.
    Tick(IDC_SRCH_USE_TO, false);

    // Dates by day, both ends included.
    Tick(IDC_SRCH_USE_START, true);
    Tick(IDC_SRCH_USE_END, true);
    SetDate(IDC_SRCH_START, 2023, 5, 10);
    SetDate(IDC_SRCH_END, 2023, 5, 11);
    EXPECT_EQ((Names {L"report 2023.txt", L"summary 2023.txt"}), search(L"", true, false));
    // Keyword and dates must both hold. Of the two files in the date range, only one has "summary"
    // in its name.
    EXPECT_EQ((Names {L"summary 2023.txt"}), search(L"summary", true, false));

    // Closing the archive puts the prompt back.
    controller_->CloseArchive();
    Pump();
    EXPECT_EQ(Text(IDS_SRCH_INSERT_KEYWORD), ResultLabel());
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(search_->m_hWnd, IDC_SRCH_GO)));
}

TEST_F(LeftPages, LeavingASizeBoundKeepsTheRangeInOrder)
{
    ChooseTab(2);
    // The left field names the bound that loses the focus. That bound keeps its number, and the
    // other one gives way if the range is out of order.
    struct Case {
        const wchar_t* from;
        int fromUnit;
        const wchar_t* to;
        int toUnit;
        UINT left;
        const wchar_t* fromAfter;
        const wchar_t* toAfter;
    };
    // Rows 0, 1 and 2 of the unit boxes are bytes, KB and MB, and the units count in the
    // comparison. 5 KB to 3 KB is out of order, so leaving "To" pulls "From" down to 3, and
    // leaving "From" lifts "To" to 5. 5 KB to 3 MB is in order and stays. A "To" of 0 means no
    // upper limit, so 5 to 0 stays as well.
    const Case cases[] = {
        {L"5", 1, L"3", 1, IDC_SRCH_TO, L"3", L"3"},
        {L"5", 1, L"3", 1, IDC_SRCH_FROM, L"5", L"5"},
        {L"5", 1, L"3", 2, IDC_SRCH_TO, L"5", L"3"},
        {L"5", 2, L"3", 1, IDC_SRCH_TO, L"3", L"3"},
        {L"5", 0, L"0", 0, IDC_SRCH_TO, L"5", L"0"},
    };
    for (const Case& test : cases) {
        Type(IDC_SRCH_FROM, test.from);
        Type(IDC_SRCH_TO, test.to);
        ::SendMessageW(::GetDlgItem(search_->m_hWnd, IDC_SRCH_FROM_UNIT), CB_SETCURSEL, test.fromUnit, 0);
        ::SendMessageW(::GetDlgItem(search_->m_hWnd, IDC_SRCH_TO_UNIT), CB_SETCURSEL, test.toUnit, 0);
        // The focus does not really move in this test, so the EN_KILLFOCUS that triggers the
        // fix-up is sent by hand.
        search_->SendMessage(WM_COMMAND, MAKEWPARAM(test.left, EN_KILLFOCUS),
                            reinterpret_cast<LPARAM>(::GetDlgItem(search_->m_hWnd, test.left)));
        EXPECT_EQ(test.fromAfter, DlgText(*search_, IDC_SRCH_FROM)) << test.from << " " << test.to;
        EXPECT_EQ(test.toAfter, DlgText(*search_, IDC_SRCH_TO)) << test.from << " " << test.to;
    }
    EXPECT_EQ(1u, SearchPage::GetUnitFactor(0));
    EXPECT_EQ(1024u, SearchPage::GetUnitFactor(1));
    EXPECT_EQ(1073741824u, SearchPage::GetUnitFactor(3));
    // A combo box without a selection reports -1, and the size then counts as plain bytes.
    EXPECT_EQ(1u, SearchPage::GetUnitFactor(-1));
}

TEST_F(LeftPages, AnEndDateBeforeTheStartMovesTheOtherPicker)
{
    ChooseTab(2);
    SYSTEMTIME date {};
    SetDate(IDC_SRCH_START, 2024, 3, 10);
    SetDate(IDC_SRCH_END, 2024, 3, 1);
    // The picker just closed wins. The end of 1 March lies before the start of 10 March, so the
    // start moves back to the 1st.
    Notify(IDC_SRCH_END, DTN_CLOSEUP);
    ::SendMessageW(::GetDlgItem(search_->m_hWnd, IDC_SRCH_START), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
    EXPECT_EQ(1, date.wDay);
    SetDate(IDC_SRCH_START, 2024, 4, 2);
    // The other direction: a start of 2 April lies after the end of 1 March, so the end moves
    // forward to 2 April.
    Notify(IDC_SRCH_START, DTN_CLOSEUP);
    ::SendMessageW(::GetDlgItem(search_->m_hWnd, IDC_SRCH_END), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
    EXPECT_EQ(4, date.wMonth);
    EXPECT_EQ(2, date.wDay);
}

TEST_F(LeftPages, TheToggleShowsAndHidesTheConfigurationAndGrowsTheWindow)
{
    ChooseTab(2);
    EXPECT_FALSE(search_->IsConfigurationShown());
    // The button's text names the state it leads to: advanced while the configuration is hidden,
    // basic once it is shown.
    EXPECT_EQ(Text(IDS_SRCH_ADVANCED), DlgText(*search_, IDC_SRCH_TOGGLE));
    const UINT controls[] = {IDC_SRCH_CONFIG_GROUP, IDC_SRCH_DATE_LABEL, IDC_SRCH_USE_START, IDC_SRCH_USE_END,
        IDC_SRCH_START, IDC_SRCH_END, IDC_SRCH_SEPARATOR, IDC_SRCH_SIZE_LABEL, IDC_SRCH_USE_FROM, IDC_SRCH_USE_TO,
        IDC_SRCH_FROM, IDC_SRCH_TO, IDC_SRCH_FROM_UNIT, IDC_SRCH_TO_UNIT};
    for (UINT id : controls)
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(search_->m_hWnd, id))) << id;
    // A page too short for the configuration makes its window taller.
    search_->SetWindowPos(nullptr, 0, 0, 260, 200, SWP_NOMOVE | SWP_NOZORDER);
    // The height is taken after the page has been shrunk, so the comparison below measures only
    // what the toggle adds.
    RECT before {};
    ::GetWindowRect(frame_, &before);
    Click(*search_, IDC_SRCH_TOGGLE);
    RECT after {};
    ::GetWindowRect(frame_, &after);
    EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
    EXPECT_EQ(Text(IDS_SRCH_BASIC), DlgText(*search_, IDC_SRCH_TOGGLE));
    for (UINT id : controls)
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(search_->m_hWnd, id))) << id;
    Click(*search_, IDC_SRCH_TOGGLE);
    EXPECT_FALSE(search_->IsConfigurationShown());
}

TEST_F(LeftPages, TheCaseSwitchIsStoredWhenThePageGoes)
{
    ChooseTab(2);
    // The test flips whatever value is stored, so it does not depend on the default. Destroying
    // the page is what writes the new value.
    const bool stored = settings_->GetBool(Option::SearchIgnoreCase) != 0;
    Tick(IDC_SRCH_IGNORE_CASE, !stored);
    search_->DestroyWindow();
    EXPECT_EQ(!stored, settings_->GetBool(Option::SearchIgnoreCase) != 0);
}

TEST_F(LeftPages, WithNoArchiveOnlyTheHiddenDateEnablesSearch)
{
    ChooseTab(2);
    search_->SendMessage(SearchPage::kPageShownMessage, 0, 0);
    HWND go = ::GetDlgItem(search_->m_hWnd, IDC_SRCH_GO);
    EXPECT_FALSE(::IsWindowEnabled(go));
    // The start date is ticked before it is set, and the page looks at it on DTN_DATETIMECHANGE. 4
    // March 2002 enables the button, and one day later disables it again.
    Tick(IDC_SRCH_USE_START, true);
    SetDate(IDC_SRCH_START, 2002, 3, 4);
    Notify(IDC_SRCH_START, DTN_DATETIMECHANGE);
    EXPECT_TRUE(::IsWindowEnabled(go));
    SetDate(IDC_SRCH_START, 2002, 3, 5);
    Notify(IDC_SRCH_START, DTN_DATETIMECHANGE);
    EXPECT_FALSE(::IsWindowEnabled(go));
    // The addresses carry each word percent-encoded as UTF-8.
    const std::wstring article = SearchPage::WebAddress(L"a&b", false);
    EXPECT_NE(std::wstring::npos, article.find(L"/wiki/a%26b"));
    // U+D55C becomes the three UTF-8 bytes ED 95 9C, and "#" becomes %23. Left as it is, "#" would
    // start a fragment and cut the word off.
    EXPECT_NE(std::wstring::npos, SearchPage::WebAddress(L"\uD55C#", false).find(L"/wiki/%ED%95%9C%23"));
    EXPECT_NE(std::wstring::npos, SearchPage::WebAddress(L"zip", true).find(L"/search?hl=ko&complete=1&q=zip"));
}

// The hidden web search through the shell: the http and https handlers of
// the test's own registry are the recording stand-in, so each address the
// page opens is kept as the handler receives it.
TEST_F(LeftPages, WithTheHiddenDateEachWordOpensItsWebPageThroughTheShell)
{
    ChooseTab(2);
    const std::wstring stub = std::wstring(MEKTO_BINARY_DIR) + L"\\test-programs\\StubEditor.exe";
    for (const wchar_t* protocol : {L"http", L"https"}) {
        ASSERT_TRUE(RegistryTest::SetString(HKEY_CLASSES_ROOT, protocol, L"URL Protocol", L""));
        ASSERT_TRUE(RegistryTest::SetString(HKEY_CLASSES_ROOT, std::wstring(protocol) + L"\\shell\\open\\command",
                                            nullptr, L"\"" + stub + L"\" \"%1\""));
    }
    // The variable is set before the first search, because a started program receives a copy of
    // the environment as it is at that moment.
    const std::wstring record = scratch_ / L"pages.txt";
    ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", record.c_str());
    // The pages each search opened, in any order.
    const auto opened = [&](std::size_t count) {
        std::multiset<std::string> lines;
        PumpUntil([&] {
            const std::string text = MektoTest::ScratchFolder::ReadFile(record);
            return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= count;
        }, 30000);
        // The record is read once more and then deleted, so the next search counts only its own
        // pages.
        std::string text = MektoTest::ScratchFolder::ReadFile(record);
        ::DeleteFileW(record.c_str());
        std::size_t start = 0;
        // Only lines closed by a newline are taken, and the carriage return before it is dropped.
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.insert(line);
        }
        return lines;
    };
    // Copying character by character is enough here, because percent-encoding leaves only ASCII in
    // the addresses.
    const auto narrow = [](const std::wstring& text) { return std::string(text.begin(), text.end()); };
    Tick(IDC_SRCH_USE_START, true);
    SetDate(IDC_SRCH_START, 2002, 3, 4);
    Notify(IDC_SRCH_START, DTN_DATETIMECHANGE);
    Type(IDC_SRCH_KEYWORD, L"zip a&b");

    // Two words, two encyclopedia articles, the "&" encoded.
    Click(*search_, IDC_SRCH_GO);
    std::multiset<std::string> pages = opened(2);
    EXPECT_EQ((std::multiset<std::string> {narrow(SearchPage::WebAddress(L"zip", false)),
                                           narrow(SearchPage::WebAddress(L"a&b", false))}),
              pages);
    // The comparison above takes its expected addresses from WebAddress itself, so the form of the
    // path is also checked against fixed texts.
    for (const std::string& page : pages)
        EXPECT_TRUE(page.find("/wiki/zip") != std::string::npos || page.find("/wiki/a%26b") != std::string::npos)
            << page;

    // With Shift and Ctrl held, the search engine's result pages.
    BYTE keys[256] {};
    ASSERT_TRUE(::GetKeyboardState(keys));
    BYTE held[256];
    std::copy(std::begin(keys), std::end(keys), std::begin(held));
    // The high bit, 0x80, marks a key as down. SetKeyboardState changes the table of the calling
    // thread only, which is the thread that handles the click.
    held[VK_SHIFT] = held[VK_CONTROL] = 0x80;
    ::SetKeyboardState(held);
    Click(*search_, IDC_SRCH_GO);
    pages = opened(2);
    for (const std::string& page : pages)
        EXPECT_TRUE(page.find("/search?hl=ko&complete=1&q=zip") != std::string::npos ||
                    page.find("/search?hl=ko&complete=1&q=a%26b") != std::string::npos)
            << page;

    // "SearchFormatURL" replaces the template at its first "%s" only.
    ASSERT_TRUE(RegistryTest::SetString(HKEY_CURRENT_USER, L"Software\\Quorbel\\Mekto\\Config", L"SearchFormatURL",
                                        L"https://find.invalid/look?w=%s&again=%s"));
    // A single word opens a single page. Its "&" becomes %26 at the first "%s", and the second
    // "%s" stays as text. The keys are still held during this search and are put back once its
    // page has been recorded.
    Type(IDC_SRCH_KEYWORD, L"a&b");
    Click(*search_, IDC_SRCH_GO);
    pages = opened(1);
    ::SetKeyboardState(keys);
    EXPECT_EQ((std::multiset<std::string> {"https://find.invalid/look?w=a%26b&again=%s"}), pages);
    ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", nullptr);
}

// ---- pictures ------------------------------------------------------------------

TEST_F(LeftPages, Screenshot)
{
    Open(L"filter.zip");
    // The kinds start at 1, so the empty first slot lets the kind serve as the index, and the loop
    // does not read it.
    const wchar_t* names[] = {nullptr, L"left-pages-filter-name", L"left-pages-filter-size",
                              L"left-pages-filter-date", L"left-pages-filter-format"};
    for (int kind = 1; kind <= 4; ++kind) {
        ChooseKind(kind);
        Photograph(frame_, names[kind]);
    }
    ChooseTab(2);
    // The basic picture is taken before the toggle is clicked, while the configuration is still
    // hidden.
    Photograph(frame_, L"left-pages-search-basic");
    Click(*search_, IDC_SRCH_TOGGLE);
    Photograph(frame_, L"left-pages-search-advanced");
}

} // namespace
