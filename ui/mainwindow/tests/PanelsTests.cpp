// The main window's panels driven through Win32 on the real frame: the left
// section's tabs and close button, the folder page, the file list's columns,
// keys, rows, rename, context menu, drag and drop and preview notice, and the
// comment pane. Archives are made by the host (make_panel_archives.py).

#include "MainWindowHost.h"

#include "app/OptionTable.h"
#include "app/VySTS.h"
#include "platform/DisplayText.h"
#include "platform/MessageFormatter.h"
#include "platform/RegistryHelper.h"
#include "platform/tests/DesktopDpi.h"
#include "resources/DialogIds.h"
#include "resources/MainCommandIds.h"
#include "resources/MainPanelsIds.h"
#include "resources/MainWindowIds.h"
#include "resources/MenuIds.h"
#include "resources/NewArchiveIds.h"
#include "support/ServiceRecord.h"
#include "ui/mainwindow/PanelController.h"
#include "ui/toolkit/DragDrop.h"
#include "ui/toolkit/tests/ExplorerStandIn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace MainWindowTest;

std::wstring PanelFixture(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\ui-panels\\" + name;
}

std::wstring Text(UINT id)
{
    return Base::LoadResourceText(id);
}

// Text of 512 characters or more is cut to 511, and a window without text gives an empty string,
// because the buffer starts zeroed.
std::wstring WindowTextOf(HWND window)
{
    wchar_t text[512] {};
    ::GetWindowTextW(window, text, 512);
    return text;
}

// The messages of one number sent to a window of this thread while the
// record lives, with their wParam.
class SentMessages {
public:
    // A hook procedure gets no context argument, so it finds its record through the static
    // `current_`. Only one record may live at a time: a second would take over the pointer, and
    // its destructor would clear it for both.
    explicit SentMessages(UINT number) : number_(number)
    {
        current_ = this;
        // The thread id limits the hook to the calling thread's windows, which is why no module
        // handle is needed. This kind of hook sees messages that are sent; posted ones pass it by.
        hook_ = ::SetWindowsHookExW(WH_CALLWNDPROC, &SentMessages::Hook, nullptr, ::GetCurrentThreadId());
    }
    ~SentMessages()
    {
        ::UnhookWindowsHookEx(hook_);
        current_ = nullptr;
    }
    SentMessages(const SentMessages&) = delete;
    SentMessages& operator=(const SentMessages&) = delete;

    std::vector<std::pair<HWND, WPARAM>> entries;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        // Only `HC_ACTION` calls may be looked at, and the test of `current_` comes before it is
        // read through. Whatever the outcome, the call is passed on below so that other hooks in
        // the chain still get it.
        if (code == HC_ACTION && current_ && sent->message == current_->number_)
            current_->entries.push_back({sent->hwnd, sent->wParam});
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static inline SentMessages* current_ = nullptr;
    UINT number_;
    HHOOK hook_ = nullptr;
};

// What the panels handed to the controller, recorded instead of carried out;
// the archive's state is the real controller's.
class RecordingController : public PanelController {
public:
    // The recorder puts itself in place for its own lifetime, and the destructor takes it out
    // again, so the panels are not left with a pointer to a dead object. Tests declare it before
    // they open an archive or send keys.
    RecordingController() { SetPanelControllerForTesting(this); }
    ~RecordingController() override { SetPanelControllerForTesting(nullptr); }
    RecordingController(const RecordingController&) = delete;
    RecordingController& operator=(const RecordingController&) = delete;

    // The state questions go to the real controller, since the panels decide by them what to
    // offer. Without a controller the answer is false, as it is with no archive open.
    bool IsArchiveOpen() override { return GUI::GetController() && GUI::GetController()->IsArchiveOpen(); }
    bool CanModifyArchive(std::uint32_t capability) override
    {
        return GUI::GetController() && GUI::GetController()->CanModifyArchive(capability);
    }
    bool AreThumbnailsAllowed() override
    {
        return GUI::GetController() && GUI::GetController()->AreThumbnailsAllowed();
    }
    // Returns 1, the value the tests expect of a call that worked, so the panel carries on as if
    // the entry had been run while only the row and mode are noted.
    Base::ResultWord RunEntries(int row, int mode) override
    {
        runs.push_back({row, mode});
        return 1;
    }
    Base::ResultWord ExtractForDragOut(const PanelDragOut& request) override
    {
        dragOuts.push_back(request);
        return 1;
    }
    Base::ResultWord HandleDroppedFiles(const std::vector<std::wstring>& paths, int source) override
    {
        drops.push_back({paths, source});
        return 1;
    }
    Base::ResultWord DeleteArchiveFile() override { return 1; }
    Base::ResultWord DeleteSelectedEntries(const std::vector<int>&) override { return 1; }
    Base::ResultWord RenameEntry(int, const std::wstring&) override { return 1; }
    Base::ResultWord ShowEntryProperties(int) override { return 1; }
    Base::ResultWord ShowArchiveProperties() override { return 1; }
    void OpenResource(UINT stringId) override { resources.push_back(stringId); }

    std::vector<std::pair<int, int>> runs;
    std::vector<PanelDragOut> dragOuts;
    std::vector<std::pair<std::vector<std::wstring>, int>> drops;
    std::vector<UINT> resources;
};

class Panels : public MainWindowHost {
protected:
    void SetUp() override
    {
        // The host's own setup comes first because `StartLoaded` builds on it. The assertions stop
        // the test here, so the test bodies can use both pointers unchecked.
        MainWindowHost::SetUp();
        controller_ = StartLoaded();
        ASSERT_NE(nullptr, controller_);
        frame_ = controller_->GetMainFrame();
        ASSERT_NE(nullptr, frame_);
    }

    // A copy of the fixture in the scratch folder, opened.
    std::wstring Open(const wchar_t* fixture, const wchar_t* name = nullptr)
    {
        // A second name lets one test open the same fixture several times as separate files. The
        // fixture itself stays untouched by tests that delete or rename entries.
        const std::wstring copy = scratch_ / (name ? name : fixture);
        // Checked with EXPECT because ASSERT expands to a plain return, which a function returning
        // a value cannot contain. A failed copy therefore shows up again as a failed open.
        EXPECT_TRUE(::CopyFileW(PanelFixture(fixture).c_str(), copy.c_str(), FALSE));
        EXPECT_EQ(1u, controller_->OpenArchive(copy, nullptr));
        Pump();
        return copy;
    }

    RightSection& Right() { return frame_->GetRightSection(); }
    LeftSection& Left() { return frame_->GetLeftSection(); }
    HWND List() { return Right().GetList().m_hWnd; }
    std::vector<std::wstring> Rows() { return ListTexts(*controller_); }
    int RowOf(const std::wstring& name) { return MainWindowHost::RowOf(*controller_, name); }

    void ShowFolder(const std::wstring& path)
    {
        controller_->GetViewHandler()->SelectPath(path);
        Pump();
    }

    void Select(const std::vector<int>& rows)
    {
        // Row -1 means every row, so the old selection is cleared first and an empty list of rows
        // leaves nothing selected. Only one row can hold the focus, so it ends on the last row
        // given.
        ListView_SetItemState(List(), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        for (const int row : rows)
            ListView_SetItemState(List(), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }

    // A key as the program's message loop delivers it: the windows from the
    // target up to the frame may take it before it is dispatched.
    void Key(HWND target, UINT message, WPARAM key, bool shift = false)
    {
        // The old key state is kept and put back after dispatch. Otherwise a Shift set here would
        // still count as held for the next key of the test.
        BYTE state[256] {};
        ::GetKeyboardState(state);
        BYTE changed[256];
        memcpy(changed, state, sizeof(changed));
        // The high bit marks a key as down. Shift is written in both cases, so a real key held
        // during the run cannot change the result.
        changed[VK_SHIFT] = shift ? 0x80 : 0;
        ::SetKeyboardState(changed);
        MSG msg {target, message, key, 1, ::GetTickCount(), {}};
        bool taken = false;
        // Walks from the target through its parents and stops once one of them takes the message.
        // The frame is still asked, but nothing above it is.
        for (HWND window = target; window && !taken; window = ::GetParent(window)) {
            // Gives null for a window that has no lasting MFC object, such as a plain child
            // control; such a window is passed over and its parent is asked next.
            CWnd* object = CWnd::FromHandlePermanent(window);
            taken = object && object->PreTranslateMessage(&msg);
            if (window == frame_->m_hWnd)
                break;
        }
        // A message that was taken must not reach the window as well, or the key would act twice.
        // `TranslateMessage` is what turns a key press into the character message that `Pump`
        // delivers later.
        if (!taken) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::SetKeyboardState(state);
        Pump();
    }

    GUI::Manager* controller_ = nullptr;
    MektoMain* frame_ = nullptr;
    MektoTest::ScratchFolder scratch_;
};

std::vector<std::wstring> TreeChildren(MektoTreeCtrl& tree, HTREEITEM parent)
{
    // Lists one level only, in the order the tree shows it. A folder whose children have not been
    // added yet gives an empty list, which is why tests expand a node first.
    std::vector<std::wstring> texts;
    for (HTREEITEM item = tree.GetChildItem(parent); item; item = tree.GetNextSiblingItem(item))
        texts.push_back(tree.GetItemText(item).GetString());
    return texts;
}

HTREEITEM TreeChild(MektoTreeCtrl& tree, HTREEITEM parent, const wchar_t* text)
{
    // Compares the exact text of direct children, so deeper folders are not found. Callers assert
    // on the null result before they select the item.
    for (HTREEITEM item = tree.GetChildItem(parent); item; item = tree.GetNextSiblingItem(item))
        if (tree.GetItemText(item) == text)
            return item;
    return nullptr;
}

std::wstring ClipboardText(HWND owner)
{
    std::wstring text;
    // An empty string stands both for a clipboard that could not be opened and for one without
    // Unicode text.
    if (!::OpenClipboard(owner))
        return text;
    // The handle still belongs to the clipboard: it is unlocked after the copy but not freed, and
    // the text must be copied before the clipboard is closed.
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
            text = chars;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

// ---- the panels on the frame -------------------------------------------------------

using PanelsScreenshot = Panels;

TEST_F(PanelsScreenshot, AnOpenArchiveShowsItsFoldersRowsColumnsAndComment)
{
    Open(L"panels.zip");
    // The left pane: three tabs over the folder page with the archive's folders.
    MektoTabCtrl& tabs = Left().GetTabs();
    ASSERT_EQ(3, tabs.GetItemCount());
    const UINT tabTexts[] = {IDS_LS_TAB_FOLDER, IDS_LS_TAB_FILTER, IDS_LS_TAB_SEARCH};
    for (int tab = 0; tab < 3; ++tab) {
        wchar_t text[64] {};
        TCITEMW item {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 64;
        ASSERT_TRUE(TabCtrl_GetItem(tabs.m_hWnd, tab, &item));
        EXPECT_EQ(Text(tabTexts[tab]), text);
    }
    EXPECT_EQ(0, Left().GetSelectedTab());
    ASSERT_TRUE(::IsWindowVisible(Left().GetFolderPage().m_hWnd));
    MektoTreeCtrl& tree = Left().GetFolderPage().GetTree();
    EXPECT_EQ((std::vector<std::wstring> {L"a", L"docs"}), TreeChildren(tree, tree.GetRootItem()));

    // The list: the root's rows in the view of option 171, large icons at first.
    EXPECT_EQ(kViewLargeIcons, Right().GetList().GetViewMode());
    // The four root rows are the folders a and docs and the files .profile and report.txt. The
    // last is shown with a star after its name, so rows are looked up by the shown text.
    EXPECT_EQ(4u, Rows().size());
    EXPECT_NE(-1, RowOf(L"report.txt*"));
    DialogTest::Photograph(frame_->m_hWnd, L"panels-large-icons");

    // Details: the headings of the shown columns at their default widths.
    Right().GetList().SetViewMode(kViewDetails);
    Pump();
    // Maps a header's position in the list to its column number. The two differ as soon as a
    // column is hidden, so options, headings and default widths below are looked up by column and
    // the list itself by header.
    const std::vector<int>& shown = Right().GetList().m_headerMap;
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(0, shown[0]);
    // Unscaled widths indexed by column number. At 144 DPI, for example, column 0 is expected at
    // 220 * 144 / 96 = 330 pixels.
    const int defaults[] = {220, 90, 90, 60, 120, 150, 150, 200, 70, 70, 70, 160};
    for (size_t header = 0; header < shown.size(); ++header) {
        const int column = shown[header];
        // Column 0 has no switch of its own and is always expected. Column n is governed by the
        // option `FirstColumnSwitch` + n - 1, so column 3 reads the one two after the first. For
        // column 0 the option read here does not matter, because the second half of the condition
        // is true.
        EXPECT_EQ(settings_->GetBool(Option::FirstColumnSwitch + static_cast<std::uint32_t>(column) - 1) || column == 0,
            true);
        wchar_t heading[64] {};
        LVCOLUMNW info {};
        info.mask = LVCF_TEXT | LVCF_WIDTH;
        info.pszText = heading;
        info.cchTextMax = 64;
        ASSERT_TRUE(ListView_GetColumn(List(), static_cast<int>(header), &info));
        // The heading strings have consecutive ids in column order, so a column inserted in the
        // middle must shift its string as well.
        EXPECT_EQ(Text(IDS_COLUMN_FILENAME + static_cast<UINT>(column)), heading);
        EXPECT_EQ(ScaleXForDpi(defaults[column]), info.cx) << "column " << column;
    }

    // The comment pane once shown: the comment, which can be focused and copied.
    frame_->ShowSection(FALSE);
    Pump();
    BottomSection& bottom = frame_->GetBottomSection();
    ASSERT_TRUE(::IsWindowVisible(bottom.m_hWnd));
    EXPECT_EQ(L"Panel comment\r\nsecond line", bottom.GetShownComment());
    HWND edit = bottom.GetCommentEdit().m_hWnd;
    ::SetFocus(edit);
    EXPECT_EQ(edit, ::GetFocus());
    ::SendMessageW(edit, EM_SETSEL, 0, 13);
    ::SendMessageW(edit, WM_COPY, 0, 0);
    // Positions 0 to 13 cover "Panel comment": five letters, a space and seven letters. The end is
    // exclusive, so the line break after it is not copied.
    EXPECT_EQ(L"Panel comment", ClipboardText(frame_->m_hWnd));
    ::SendMessageW(edit, WM_CHAR, L'x', 1);
    EXPECT_EQ(L"Panel comment\r\nsecond line", bottom.GetShownComment()) << "the box stays read-only";
    DialogTest::Photograph(frame_->m_hWnd, L"panels-details-comment");

    // An archive without a comment empties the box.
    Open(L"only.zip");
    // The second archive is opened without closing the first, so this also shows that the old
    // comment does not stay behind.
    EXPECT_EQ(L"", bottom.GetShownComment());
}

TEST_F(Panels, TheTabsSwitchTheViewAndRecordTheirUsageEvent)
{
    Open(L"panels.zip");
    MektoTest::ServiceRecord record(L"sts");
    mediator_.GetVySTS(); // loaded from the program folder on first use
    // The recording library has to be in place before the first tab change, since the events
    // checked below are read from the lines of `record`.
    ASSERT_EQ(1, mediator_.GetVySTS().Load((MektoTest::RecordingServicesFolder() + L"VySTS.dll").c_str()));
    struct Case {
        int tab;
        std::uint32_t view;
        const char* event;
    };
    // The tabs are taken from last to first because the pane starts on tab 0. That way each case,
    // the first included, is a real change of tab.
    const Case cases[] = {{2, 2, "Qvt80_009"}, {1, 1, "Qvt80_008"}, {0, 0, "Qvt80_007"}};
    MektoTabCtrl& tabs = Left().GetTabs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        record.Clear();
        tabs.SetCurSel(c.tab);
        // Selecting a tab from code sends no change notice to the parent, so the notice a click
        // would cause is built and sent by hand.
        NMHDR change {tabs.m_hWnd, IDC_LS_TABS, static_cast<UINT>(TCN_SELCHANGE)};
        ::SendMessageW(Left().m_hWnd, WM_NOTIFY, IDC_LS_TABS, reinterpret_cast<LPARAM>(&change));
        Pump();
        EXPECT_EQ(c.view, controller_->GetViewHandler()->GetView());
        EXPECT_EQ(tabs.m_hWnd, ::GetFocus());
        std::vector<std::string> events;
        // `rfind` with position 0 matches only at the start of the line. The prefix is 20
        // characters long, six for "VySTS_", thirteen for "ExecuteAction" and one for the bar, so
        // `substr(20)` leaves the event's name.
        for (const std::string& line : record.Lines())
            if (line.rfind("VySTS_ExecuteAction|", 0) == 0)
                events.push_back(line.substr(20));
        // Comparing the whole list also catches an event recorded twice or a second one beside it.
        EXPECT_EQ(std::vector<std::string> {c.event}, events);
    }
    mediator_.GetVySTS().Unload();
}

TEST_F(Panels, TheCloseButtonHidesTheLeftPaneAndPressedAgainShowsIt)
{
    Open(L"panels.zip");
    // Reads the splitter's own flag for its first pane afresh at each call, so the check does not
    // depend on whether the frame itself is visible.
    auto leftShown = [&] { return frame_->GetMiddleSplitter().Panes()[0].visible != FALSE; };
    ASSERT_TRUE(leftShown());
    ::SendMessageW(Left().GetCloseButton().m_hWnd, BM_CLICK, 0, 0);
    Pump();
    EXPECT_FALSE(leftShown());
    // The option has to follow the pane on each change, whether it comes from the button or from
    // the ribbon, or the stored setting would disagree with what is on screen.
    EXPECT_EQ(0u, settings_->GetBool(Option::ShowLeftSection));
    // The button is hidden with its pane; its command shows the pane again.
    ::SendMessageW(Left().m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_LS_CLOSE, BN_CLICKED),
        reinterpret_cast<LPARAM>(Left().GetCloseButton().m_hWnd));
    Pump();
    EXPECT_TRUE(leftShown());
    EXPECT_EQ(1u, settings_->GetBool(Option::ShowLeftSection));
    // Closed once more, the ribbon's "View Left Explorer" brings it back.
    ::SendMessageW(Left().GetCloseButton().m_hWnd, BM_CLICK, 0, 0);
    Pump();
    ASSERT_FALSE(leftShown());
    ::SendMessageW(frame_->m_hWnd, WM_COMMAND, MAKEWPARAM(ID_VIEW_LEFT_EXPLORER, 0), 0);
    Pump();
    EXPECT_TRUE(leftShown());
    // A window counts as visible only if its parents are too, so this shows that the whole pane is
    // back and not just the button.
    EXPECT_TRUE(::IsWindowVisible(Left().GetCloseButton().m_hWnd));
    EXPECT_EQ(1u, settings_->GetBool(Option::ShowLeftSection));
}

TEST_F(Panels, TreeFoldersShowTheirRowsAndAFolderWithoutSubFoldersLosesItsButton)
{
    Open(L"panels.zip");
    MektoTreeCtrl& tree = Left().GetFolderPage().GetTree();
    HTREEITEM a = TreeChild(tree, tree.GetRootItem(), L"a");
    ASSERT_NE(nullptr, a);
    tree.SelectItem(a);
    Pump();
    // Inside a folder the first row is "..", which the root does not have. Folders come before
    // files, so row numbers of real entries start at 1 here.
    EXPECT_EQ((std::vector<std::wstring> {L"..", L"b", L"d.txt"}), Rows());

    // Expanded as the keyboard does, so that the tree tells its page.
    ::SendMessageW(tree.m_hWnd, WM_KEYDOWN, VK_ADD, 1);
    Pump();
    // Looked up only after a has been expanded, so that its children are in the tree by then.
    HTREEITEM b = TreeChild(tree, a, L"b");
    ASSERT_NE(nullptr, b);
    tree.SelectItem(b);
    Pump();
    EXPECT_EQ((std::vector<std::wstring> {L"..", L"c.txt"}), Rows());
    ::SendMessageW(tree.m_hWnd, WM_KEYDOWN, VK_ADD, 1);
    Pump();
    // Asks the tree for the child count it draws the button by. Folder b holds only c.txt, so
    // after the attempt to expand it the count must be 0.
    TVITEMW item {};
    item.mask = TVIF_CHILDREN | TVIF_HANDLE;
    item.hItem = b;
    ASSERT_TRUE(TreeView_GetItem(tree.m_hWnd, &item));
    EXPECT_EQ(0, item.cChildren);
}

// ---- columns -----------------------------------------------------------------------

class Columns : public Panels {
protected:
    void SetUp() override
    {
        Panels::SetUp();
        // The panel reads its view and columns when it is created, so the new style has no effect
        // until `Restart` makes the window again.
        settings_->SetInt(Option::ListViewStyle1200, kViewDetails);
        Restart();
    }

    // The panel stores its columns when its window goes and reads them when
    // it is made again.
    void Stop() { Right().DestroyWindow(); }
    // Anything a test writes to the registry has to go between `Stop` and `Start`. Written
    // earlier, it would be overwritten when the old window stores its columns; written later, it
    // would not be read.
    void Start()
    {
        ASSERT_TRUE(Right().Create(&frame_->GetMiddleSplitter()));
        Pump();
    }
    void Restart()
    {
        Stop();
        Start();
    }

    static std::vector<std::int32_t> Stored(const wchar_t* name, size_t count)
    {
        // Starts at -1, which is neither a column number nor a width, so places that a missing or
        // shorter value does not fill stand out in a comparison.
        std::vector<std::int32_t> values(count, -1);
        DWORD size = static_cast<DWORD>(count * sizeof(std::int32_t));
        ::RegGetValueW(HKEY_CURRENT_USER, RightSection::kColumnsKey, name, RRF_RT_REG_BINARY, nullptr, values.data(),
            &size);
        return values;
    }

    static void Store(const wchar_t* name, const std::vector<std::int32_t>& values)
    {
        ::RegSetKeyValueW(HKEY_CURRENT_USER, RightSection::kColumnsKey, name, REG_BINARY, values.data(),
            static_cast<DWORD>(values.size() * sizeof(std::int32_t)));
    }

    // The twelve columns in their natural order, 0 to 11, which is what the panel is expected to
    // use when no valid order is stored.
    static std::vector<int> Identity()
    {
        std::vector<int> order(12);
        for (int column = 0; column < 12; ++column)
            order[static_cast<size_t>(column)] = column;
        return order;
    }

    // Switches on columns 1 to 11; column 0 needs none. The loop relies on the options being
    // numbered without a gap, and the list shows the result only after a `Restart`.
    void ShowAllColumns()
    {
        for (std::uint32_t option = Option::ShowColumnPackedSize; option <= Option::ShowColumnComment; ++option)
            settings_->SetBool(option, 1);
    }
};

TEST_F(Columns, ADraggedOrderAndAWidthSurviveARestart)
{
    ShowAllColumns();
    Restart();
    std::vector<int> order = Identity();
    // The order becomes 3, 1, 2, 0, 4 and so on. Each place holds the column shown there, not the
    // place a column moves to.
    std::swap(order[0], order[3]);
    ASSERT_TRUE(ListView_SetColumnOrderArray(List(), 12, order.data()));
    ListView_SetColumnWidth(List(), 2, 77);
    Restart();
    // The order is checked in three places: what the panel holds, what the list control shows and
    // what the registry contains. With no column hidden, all three must be equal.
    EXPECT_EQ(order, Right().GetColumnOrder());
    std::vector<int> shown(12);
    ASSERT_TRUE(ListView_GetColumnOrderArray(List(), 12, shown.data()));
    EXPECT_EQ(order, shown);
    EXPECT_EQ(77, ListView_GetColumnWidth(List(), 2));
    EXPECT_EQ(std::vector<std::int32_t>(order.begin(), order.end()), Stored(L"Orders", 12));
    // The value "Columns" holds two numbers for each column, alignment and then width, 24 in all.
    // Column 2 therefore has its alignment at index 4 and its width at index 5.
    EXPECT_EQ(1, Stored(L"Columns", 24)[2 * 2]) << "right-aligned";
    EXPECT_EQ(77, Stored(L"Columns", 24)[2 * 2 + 1]);
}

TEST_F(Columns, HidingAColumnKeepsTheOrderOfTheOthers)
{
    ShowAllColumns();
    // Column 5 is moved to the front and column 1, which is hidden next, stands third. A lost
    // order or a lost place would both be noticed.
    std::vector<std::int32_t> order = {5, 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11};
    // The window has to go first, because it stores its own order as it is destroyed and would
    // replace the one written here.
    Stop();
    Store(L"Orders", order);
    settings_->SetBool(Option::ShowColumnPackedSize, 0); // column 1
    Start();
    std::vector<int> shown(11);
    ASSERT_TRUE(ListView_GetColumnOrderArray(List(), 11, shown.data()));
    // The control numbers its 11 headers from 0 to 10, so an entry of its order array is a header
    // and not a column. `m_headerMap` turns it back into the column number.
    EXPECT_EQ(5, Right().GetList().m_headerMap[static_cast<size_t>(shown[0])]);
    // Stores and reads the order once while column 1 is hidden. Only then is the column shown
    // again, and it must return to its third place instead of going to the end.
    Restart();
    settings_->SetBool(Option::ShowColumnPackedSize, 1);
    Restart();
    EXPECT_EQ(std::vector<int>(order.begin(), order.end()), Right().GetColumnOrder());
}

TEST_F(Columns, AnOrderThatIsNoArrangementCountsAsMissing)
{
    // Each order breaks one rule alone. The first has twelve numbers in range but repeats 0, the
    // second has twelve different ones but includes 12, and the third has only eleven. A check
    // that leaves out one rule would let one of them through.
    const std::vector<std::vector<std::int32_t>> orders = {
        {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},   // a repeated column
        {11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}, // beyond the columns
        {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10},      // too short
    };
    for (const auto& bad : orders) {
        Stop();
        Store(L"Orders", bad);
        Start();
        // A bad order is dropped as a whole and replaced by the natural one; no part of it is
        // kept.
        EXPECT_EQ(Identity(), Right().GetColumnOrder());
    }
}

// The same checks in a child at 144 DPI, started before a redirected registry
// would hide the prefix's DPI from it.
TEST(ColumnsDpi, DefaultWidthsAreScaledAt144Dpi)
{
    // Runs this test program again with the filter given, and 0 means that the child passed. The
    // filter names the test below as text, so renaming that test means changing it here too.
    EXPECT_EQ(0u, MektoTest::RunSelfAtDpi(144, L"Columns.StoredWidths*"));
}

TEST_F(Columns, StoredWidthsComeBackUnscaledAndMissingOnesAreTheDefaultsScaled)
{
    // Stopping first matters, since the window stores its widths on the way out and would bring
    // the deleted value back.
    Stop();
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, RightSection::kColumnsKey, L"Columns");
    Start();
    EXPECT_EQ(ScaleXForDpi(220), ListView_GetColumnWidth(List(), 0));
    // Only the child started at 144 DPI gets here. The plain number checks the scaling itself,
    // which the line above could not do alone because both of its sides depend on the same DPI.
    if (MektoTest::ChildDpi() == 144) {
        EXPECT_EQ(330, ListView_GetColumnWidth(List(), 0));
    }
    // The alignments stay 0 and column n gets the width 100 + n, so a width read from the wrong
    // column would show.
    std::vector<std::int32_t> columns(24, 0);
    for (int column = 0; column < 12; ++column)
        columns[static_cast<size_t>(column * 2 + 1)] = 100 + column;
    Stop();
    Store(L"Columns", columns);
    Start();
    // Stored widths are already in pixels. At 144 DPI the answer must still be 100 and not 150, or
    // a column would grow with each restart.
    EXPECT_EQ(100, ListView_GetColumnWidth(List(), 0));
}

// ---- rows --------------------------------------------------------------------------

// Answers the document notice, ticking its box when asked to.
void AnswerDocumentNotice(bool tick, std::atomic<bool>& seen)
{
    // Runs on a second thread, because the key press that opens the notice does not return until
    // the notice is closed. The dialog is recognised by its check box; if none appears within ten
    // seconds, `seen` stays false and the test fails on that.
    HWND dialog = nullptr;
    if (!MektoTest::WaitUntil([&] {
            dialog = ::FindWindowW(L"#32770", nullptr);
            return dialog && ::GetDlgItem(dialog, IDC_EXN_DONT_SHOW) && ::IsWindowVisible(dialog);
        }, 10000))
        return;
    seen = true;
    // The tick is sent, so it is set before the closing command is handled. That command is
    // posted, so this thread does not wait for the dialog to end.
    if (tick)
        ::SendMessageW(::GetDlgItem(dialog, IDC_EXN_DONT_SHOW), BM_SETCHECK, BST_CHECKED, 0);
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

TEST_F(Panels, EnterShiftEnterDoubleClickAndBackspaceOpenRows)
{
    // With the recorder in place, opening a row notes its number and mode and starts no program.
    RecordingController recorder;
    Open(L"panels.zip");
    ShowFolder(L"docs");
    ASSERT_EQ((std::vector<std::wstring> {L"..", L"x.docx"}), Rows());
    ::SetFocus(List());

    // A document first shows the notice; its ticked box stops it for good.
    Select({1});
    {
        std::atomic<bool> seen {false};
        // The answering thread has to be waiting before the key is pressed, since `Key` blocks
        // while the notice is open. It is joined before `seen` is read and before the locals it
        // refers to go away.
        std::thread answer([&] { AnswerDocumentNotice(true, seen); });
        Key(List(), WM_KEYDOWN, VK_RETURN);
        answer.join();
        EXPECT_TRUE(seen);
    }
    EXPECT_EQ(1u, settings_->GetBool(Option::DisableExecuteNotification));
    Key(List(), WM_KEYDOWN, VK_RETURN, true);
    // `LVM_GETITEMRECT` takes the wanted part of the row from the `left` field and then overwrites
    // the whole rectangle. The middle of the label is thus a point that surely hits the row.
    RECT label {LVIR_LABEL, 0, 0, 0};
    ::SendMessageW(List(), LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&label));
    const LPARAM point = MAKELPARAM((label.left + label.right) / 2, (label.top + label.bottom) / 2);
    ::SendMessageW(List(), WM_LBUTTONDBLCLK, MK_LBUTTON, point);
    ::SendMessageW(List(), WM_LBUTTONUP, 0, point);
    Pump();
    // Backspace selects ".." and goes up.
    Key(List(), WM_KEYDOWN, VK_BACK);
    // Enter, Shift+Enter and the double-click each run row 1, and Backspace runs row 0, the "..".
    // All four arrive in mode 1, and the notice must not have blocked any after the first.
    const std::vector<std::pair<int, int>> expected = {{1, 1}, {1, 1}, {1, 1}, {0, 1}};
    EXPECT_EQ(expected, recorder.runs);

    // With a default program the run mode falls back to it.
    settings_->SetString(Option::DefaultProgram, L"C:\\editor.exe");
    Select({1});
    Key(List(), WM_KEYDOWN, VK_RETURN);
    // The same key on the same row now arrives as mode 3 instead of 1, because a default program
    // is set.
    EXPECT_EQ(std::make_pair(1, 3), recorder.runs.back());
    Select({});
    // With nothing selected the call gives 512 instead of the 1 of a call that worked.
    EXPECT_EQ(512u, Right().OpenSelectedEntry(1));
}

struct DeleteCase {
    const wchar_t* archive;
    const wchar_t* folder;
    std::vector<std::wstring> rows;
    UINT question; // 0: none asked
};

TEST_F(Panels, DeleteAsksForTheArchiveOnlyWhenTheRowsAreAllItHolds)
{
    // z.txt is the only thing in its archive, so deleting it would leave nothing and the question
    // is about the archive itself. Removing c.txt leaves other entries, so the ordinary question
    // is asked. The parent row cannot be deleted, so selecting it alone asks nothing.
    const DeleteCase cases[] = {
        {L"only.zip", L"x\\y", {L"z.txt"}, IDS_RS_ASK_DELETE_ARCHIVE},
        {L"panels.zip", L"a\\b", {L"c.txt"}, IDS_NA_ASK_DELETE},
        {L"panels.zip", L"a", {L".."}, 0},
    };
    int copy = 0;
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.archive) + L" " + c.folder));
        // The counter gives each copy its own name, such as 2panels.zip and 3panels.zip, so the
        // last case does not copy over an archive that is still open.
        const std::wstring path = Open(c.archive, (std::to_wstring(++copy) + c.archive).c_str());
        ShowFolder(c.folder);
        std::vector<int> rows;
        for (const std::wstring& name : c.rows)
            rows.push_back(RowOf(name));
        Select(rows);
        // Answers each box with No, so the archives stay as they are and only the questions are
        // compared.
        BoxAnswerer no(IDNO, controller_);
        // The result is 1 in all three cases, also when the question is declined or there is
        // nothing to ask.
        EXPECT_EQ(1u, Right().DeleteSelection(&Right()));
        const std::vector<std::wstring> asked = no.Texts();
        if (c.question)
            EXPECT_EQ(std::vector<std::wstring> {Text(c.question)}, asked);
        else
            EXPECT_TRUE(asked.empty());
        EXPECT_TRUE(Exists(path));
    }
}

TEST_F(Panels, DeleteOnTwoRowsRemovesTheirEntries)
{
    const std::wstring path = Open(L"panels.zip");
    Select({RowOf(L".profile"), RowOf(L"report.txt*")});
    ::SetFocus(List());
    {
        BoxAnswerer yes(IDYES, controller_, L"panels-delete-question");
        Key(List(), WM_KEYDOWN, VK_DELETE);
        EXPECT_EQ(std::vector<std::wstring> {Text(IDS_NA_ASK_DELETE)}, yes.Texts());
    }
    // The archive is read back from disk, not from the list, so this proves that the file itself
    // was changed. The last check shows that an entry that was not selected is still there.
    const std::string entries = ZipEntries(path);
    EXPECT_EQ(std::string::npos, entries.find(".profile")) << entries;
    EXPECT_EQ(std::string::npos, entries.find("report.txt")) << entries;
    EXPECT_NE(std::string::npos, entries.find("a/d.txt")) << entries;
}

// ---- rename ------------------------------------------------------------------------

class Rename : public Panels {
protected:
    // Returns the list's edit box for the row, or null if none opened. The row is given by its
    // shown text, with the star where there is one.
    HWND StartEditing(const std::wstring& row)
    {
        Select({RowOf(row)});
        EXPECT_EQ(1u, Right().BeginRename());
        Pump();
        return ListView_GetEditControl(List());
    }

    // Start and end of the selection in characters. The end is exclusive, so {0, 6} means the
    // first six.
    static std::pair<DWORD, DWORD> Selection(HWND edit)
    {
        DWORD start = 0;
        DWORD end = 0;
        ::SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return {start, end};
    }

    // Types the name over the editor's text and presses Enter in it.
    void Finish(HWND edit, const std::wstring& name)
    {
        ::SetWindowTextW(edit, name.c_str());
        ::SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
        Pump();
    }
};

TEST_F(Rename, TheEditorStartsWithoutTheStarAndSelectsTheNameBeforeItsExtension)
{
    Open(L"panels.zip");
    Right().GetList().SetViewMode(kViewDetails);
    HWND edit = StartEditing(L"report.txt*");
    ASSERT_NE(nullptr, edit);
    EXPECT_EQ(L"report.txt", WindowTextOf(edit));
    // "report" is six characters long, so typing replaces the name and keeps ".txt".
    EXPECT_EQ(std::make_pair(DWORD {0}, DWORD {6}), Selection(edit));
    DialogTest::Photograph(frame_->m_hWnd, L"panels-rename");
    // A question mark typed into it has no effect.
    Key(edit, WM_CHAR, L'?');
    // Had the question mark been accepted, it would have replaced the selected "report" and left
    // "?.txt".
    EXPECT_EQ(L"report.txt", WindowTextOf(edit));
    ListView_CancelEditLabel(List());
    Pump();

    edit = StartEditing(L".profile");
    ASSERT_NE(nullptr, edit);
    // All eight characters of ".profile" are selected: a dot at the very start does not begin an
    // extension.
    EXPECT_EQ(std::make_pair(DWORD {0}, DWORD {8}), Selection(edit));
    ListView_CancelEditLabel(List());
}

TEST_F(Rename, RefusedNamesShowTheirMessageAndAGoodOneIsInTheArchive)
{
    const std::wstring path = Open(L"panels.zip");
    {
        // Only dots: refused, and the editor opens again.
        BoxAnswerer ok(IDOK, controller_);
        Finish(StartEditing(L".profile"), L"...");
        // The editor opens again only some time after the message has been closed, so messages are
        // pumped until it is there, for five seconds at most.
        ASSERT_TRUE(PumpUntil([&] { return ListView_GetEditControl(List()) != nullptr; }, 5000));
        EXPECT_EQ(std::vector<std::wstring> {Text(IDS_WRONG_FILENAME)}, ok.Texts());
        ListView_CancelEditLabel(List());
        Pump();
    }
    {
        // Another row's name in other letter case.
        BoxAnswerer ok(IDOK, controller_);
        // The name differs from the folder docs only in case. It is refused all the same, and this
        // also shows that a file may not take the name of a folder beside it.
        Finish(StartEditing(L".profile"), L"DOCS");
        EXPECT_EQ(std::vector<std::wstring> {FormatMessageArgs(Text(IDS_NA_NAME_EXISTS).c_str(), L"DOCS")},
            ok.Texts());
        // The bar follows the name in the listing, so this matches an entry that ends in
        // ".profile" and not a longer name. The refused rename has left the file unchanged.
        EXPECT_NE(std::string::npos, ZipEntries(path).find(".profile|"));
    }
    {
        BoxAnswerer ok(IDOK, controller_);
        Finish(StartEditing(L".profile"), L"profile.txt");
    }
    // A separate program lists the archive, so the new name is confirmed by something other than
    // the code that wrote it. The quotes keep a path with spaces in one piece.
    const std::string listed = HostRun("unzip -l '" + UnixPath(path) + "'");
    EXPECT_NE(std::string::npos, listed.find("profile.txt")) << listed;
    EXPECT_EQ(std::string::npos, listed.find(".profile")) << listed;
}

// ---- context menu ------------------------------------------------------------------

std::vector<UINT> MenuIds(HMENU menu)
{
    // A separator is listed with id 0, and an item that opens a submenu with -1, so a submenu has
    // to be checked through its own handle.
    std::vector<UINT> ids;
    for (int position = 0; position < ::GetMenuItemCount(menu); ++position)
        ids.push_back(::GetMenuItemID(menu, position));
    return ids;
}

std::wstring MenuText(HMENU menu, int position)
{
    wchar_t text[256] {};
    ::GetMenuStringW(menu, static_cast<UINT>(position), text, 256, MF_BYPOSITION);
    return text;
}

// A timer procedure gets no context argument either, so the visitor is handed over here. It is
// reset to null after the visit, which is how the test knows that the menu was really open.
std::function<void(HWND)>* g_openMenuVisit = nullptr;

void CALLBACK VisitOpenMenu(HWND, UINT, UINT_PTR timer, DWORD)
{
    // "#32768" is the window class of menus. Until one is visible the procedure returns with the
    // timer still running and tries again at the next tick. Afterwards the Escape it posts closes
    // the menu, without which the test would wait for good.
    HWND menu = ::FindWindowW(L"#32768", nullptr);
    if (!menu || !::IsWindowVisible(menu) || !g_openMenuVisit)
        return;
    ::KillTimer(nullptr, timer);
    (*g_openMenuVisit)(menu);
    g_openMenuVisit = nullptr;
    ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
}

using ContextMenuScreenshot = Panels;

TEST_F(ContextMenuScreenshot, WithoutAnArchiveOnlyNewAndOpenAndWithOneExtractToItsFolder)
{
    // The caller owns the menu that is returned. Its commands are in the popup at position 0, and
    // destroying the outer menu destroys that popup with it.
    HMENU empty = Right().BuildContextMenu();
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ((std::vector<UINT> {ID_NEW_ARCHIVE, ID_OPEN_ARCHIVE}), MenuIds(::GetSubMenu(empty, 0)));
    ::DestroyMenu(empty);

    const std::wstring path = Open(L"panels.zip");
    HMENU menu = Right().BuildContextMenu();
    ASSERT_NE(nullptr, menu);
    HMENU items = ::GetSubMenu(menu, 0);
    // The count includes separators. The positions 2, 17 and 18 used below depend on it, so a new
    // menu item means changing them as well.
    ASSERT_EQ(19, ::GetMenuItemCount(items));
    EXPECT_EQ(static_cast<UINT>(ID_LIST_EXTRACT_DIALOG), ::GetMenuItemID(items, 0));
    EXPECT_EQ(static_cast<UINT>(ID_LIST_EXTRACT_NAMED), ::GetMenuItemID(items, 2));
    // Removes the four characters of ".zip" and adds a backslash. The result is shortened to 40
    // characters just as the menu shows it, because the scratch folder's path may be longer than
    // that.
    std::wstring folder = path.substr(0, path.size() - 4) + L"\\";
    CompactPath(folder, 40);
    EXPECT_EQ(FormatMessageArgs(Text(IDS_RS_EXTRACT_TO).c_str(), folder.c_str()), MenuText(items, 2));
    EXPECT_EQ(static_cast<UINT>(ID_PROPERTIES), ::GetMenuItemID(items, 18));
    // The language submenu holds the code-page commands and their details.
    HMENU language = ::GetSubMenu(items, 17);
    ASSERT_NE(nullptr, language);
    const std::vector<UINT> languageIds = MenuIds(language);
    ASSERT_EQ(7u, languageIds.size());
    // Only the first six ids are compared. The seventh item is the details submenu, which has no
    // id of its own and is opened below instead.
    EXPECT_EQ((std::vector<UINT> {ID_ENCODING_AUTO, 0, ID_ENCODING_UTF8, ID_ENCODING_MAC, 0, ID_ENCODING_OS}),
        std::vector<UINT>(languageIds.begin(), languageIds.begin() + 6));
    HMENU details = ::GetSubMenu(language, 6);
    ASSERT_NE(nullptr, details);
    EXPECT_EQ(static_cast<UINT>(ID_ENCODING_FIRST), ::GetMenuItemID(details, 0));
    ::DestroyMenu(menu);

    // Shown at the point of the message, and photographed while it is open.
    std::function<void(HWND)> photograph = [&](HWND open) { DialogTest::Photograph(open, L"panels-context-menu"); };
    g_openMenuVisit = &photograph;
    ::SetTimer(nullptr, 0, 100, VisitOpenMenu);
    // The message carries screen coordinates, so the point is taken from the list's window
    // rectangle. Sending it returns only when the menu has closed, which the timer set above
    // brings about.
    RECT list {};
    ::GetWindowRect(List(), &list);
    ::SendMessageW(Right().m_hWnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(List()),
        MAKELPARAM(list.left + 40, list.top + 40));
    EXPECT_EQ(nullptr, g_openMenuVisit) << "the menu was shown and looked at";
    // If the visit did not take place, the pointer would still refer to a local of this test, so
    // it is cleared in any case.
    g_openMenuVisit = nullptr;
}

// ---- drag and drop -----------------------------------------------------------------

TEST_F(Panels, DragsAndDropsAreHandedToTheController)
{
    RecordingController recorder;
    Open(L"panels.zip");
    ShowFolder(L"a");
    Select({0, 1, 2});
    // A made-up address that is only passed along and compared, to show that the controller gets
    // the very source the message carried.
    auto* source = reinterpret_cast<DataSource*>(0x1234);
    ::SendMessageW(Right().m_hWnd, WM_DRAG_DROPPING, 0, reinterpret_cast<LPARAM>(source));
    ASSERT_EQ(1u, recorder.dragOuts.size());
    // Row 0 is "..", which is selected too but is no entry of the archive, so only rows 1 and 2
    // are handed over.
    EXPECT_EQ((std::vector<int> {1, 2}), recorder.dragOuts[0].rows) << "without the parent row";
    EXPECT_EQ(PanelDragOut::kFromList, recorder.dragOuts[0].sourceKind);
    EXPECT_EQ(source, recorder.dragOuts[0].dataSource);
    EXPECT_FALSE(recorder.dragOuts[0].wholeArchive);
    Select({0});
    ::SendMessageW(Right().m_hWnd, WM_DRAG_DROPPING, 0, reinterpret_cast<LPARAM>(source));
    EXPECT_EQ(1u, recorder.dragOuts.size()) << "the parent row alone drags nothing";

    // Files dropped onto the list and onto the tree.
    const std::vector<std::wstring> files = {L"C:\\in\\one.txt", L"C:\\in\\two.txt"};
    // The last number is what the controller is told about where the files landed: 2 for the list
    // and 1 for the tree.
    struct Target {
        IDropTarget* target;
        HWND window;
        int source;
    } targets[] = {{&Right().GetList(), List(), 2},
        {&Left().GetFolderPage().GetTree(), Left().GetFolderPage().GetTree().m_hWnd, 1}};
    for (const Target& t : targets) {
        std::unique_ptr<DataSource> data(new DataSource);
        data->CacheFileDrop(files);
        RECT area {};
        ::GetWindowRect(t.window, &area);
        const POINTL point {area.left + 5, area.bottom - 5};
        DWORD effect = DROPEFFECT_COPY;
        ASSERT_EQ(S_OK, t.target->DragEnter(data->GetDataObject(), 0, point, &effect));
        // The effect is both input and output, and `DragEnter` may have changed it, so it is set
        // again before the drop.
        effect = DROPEFFECT_COPY;
        ASSERT_EQ(S_OK, t.target->Drop(data->GetDataObject(), 0, point, &effect));
        Pump();
        ASSERT_FALSE(recorder.drops.empty());
        EXPECT_EQ(files, recorder.drops.back().first);
        EXPECT_EQ(t.source, recorder.drops.back().second);
    }
    // One drop for each target: entering with the files must not hand them over by itself.
    EXPECT_EQ(2u, recorder.drops.size());
}

// A folder dragged out of the tree as the tree starts it (its begin-drag
// notice) and dropped on a window standing in for File Explorer: the node
// goes to the controller, the root as the whole archive.
TEST_F(Panels, ATreeFolderDraggedOutIsHandedOverAndTheRootAsTheWholeArchive)
{
    RecordingController recorder;
    Open(L"panels.zip");
    FolderPage& page = Left().GetFolderPage();
    MektoTreeCtrl& tree = page.GetTree();
    HTREEITEM a = TreeChild(tree, tree.GetRootItem(), L"a");
    ASSERT_NE(nullptr, a);
    tree.SelectItem(a);
    ::SendMessageW(tree.m_hWnd, WM_KEYDOWN, VK_ADD, 1);
    Pump();
    HTREEITEM b = TreeChild(tree, a, L"b");
    ASSERT_NE(nullptr, b);

    CWnd explorer;
    // The window is topmost and spans 900 to 1160 across and 100 to 400 down. The cursor is then
    // placed at 1030, 250, its exact centre, so the drop lands on it and not on a window behind.
    ASSERT_TRUE(explorer.CreateEx(WS_EX_TOPMOST, nullptr, L"explorer", WS_POPUP | WS_VISIBLE,
        CRect(900, 100, 1160, 400), nullptr, 0));
    ExplorerStandIn standIn;
    // The object is a local, so it must not be released down to nothing. This extra reference
    // keeps the count above zero when the registration gives back its own.
    standIn.AddRef();
    ASSERT_EQ(S_OK, ::RegisterDragDrop(explorer.m_hWnd, &standIn));
    explorer.UpdateWindow();
    ::SetCursorPos(1030, 250);

    struct Case {
        HTREEITEM item;
        const wchar_t* path;
        BOOL wholeArchive;
    } cases[] = {{b, L"a\\b", FALSE}, {tree.GetRootItem(), L"", TRUE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)));
        // Both records are emptied for each case, so that the count of one below belongs to this
        // drag alone.
        recorder.dragOuts.clear();
        standIn.dropped.clear();
        // Built as the tree would send it: the handle and the item's data are the fields marked as
        // valid, and the data is the pointer to the folder's node.
        NMTREEVIEWW begin {};
        begin.hdr.hwndFrom = tree.m_hWnd;
        begin.hdr.idFrom = IDC_FP_TREE;
        begin.hdr.code = TVN_BEGINDRAGW;
        begin.itemNew.mask = TVIF_HANDLE | TVIF_PARAM;
        begin.itemNew.hItem = c.item;
        begin.itemNew.lParam = static_cast<LPARAM>(tree.GetItemData(c.item));
        ::SendMessageW(page.m_hWnd, WM_NOTIFY, IDC_FP_TREE, reinterpret_cast<LPARAM>(&begin));
        Pump();
        ASSERT_EQ(1u, recorder.dragOuts.size());
        const PanelDragOut& request = recorder.dragOuts[0];
        ASSERT_NE(nullptr, request.node);
        EXPECT_EQ(reinterpret_cast<BaseNameSpace*>(tree.GetItemData(c.item)), request.node);
        // The path is counted from the archive's root, so the root itself has an empty one. That
        // is the case in which the whole archive is asked for.
        EXPECT_EQ(std::wstring(c.path), request.node->GetPathBelowRoot());
        EXPECT_EQ(PanelDragOut::kFromTree, request.sourceKind);
        EXPECT_EQ(&tree.Data(), request.dataSource);
        EXPECT_EQ(c.wholeArchive, request.wholeArchive);
        EXPECT_TRUE(request.rows.empty());
        EXPECT_EQ(std::vector<std::wstring> {L"Pemru.mekto"}, standIn.dropped) << "the drag ended on the stand-in";
        // The dragged item must be forgotten once the drag is over, or the next case would start
        // with the old one still set.
        EXPECT_EQ(nullptr, tree.GetDraggedItem());
    }
    ::RevokeDragDrop(explorer.m_hWnd);
    // The drop registration belongs to the window, so it is revoked before the window is
    // destroyed.
    explorer.DestroyWindow();
}

// ---- preview notice ----------------------------------------------------------------

using PreviewNoticeScreenshot = Panels;

TEST_F(PreviewNoticeScreenshot, ShowsOverTheListAndHidesOnTimeCloseButtonAndClosing)
{
    RecordingController recorder;
    Open(L"images.zip");
    // The notice is expected only for an archive whose pictures may be shown as thumbnails, so
    // this is settled first to keep a wrong fixture from looking like a missing notice.
    ASSERT_TRUE(controller_->AreThumbnailsAllowed());
    NotificationCtrl* notice = Right().GetPreviewNotice();
    ASSERT_NE(nullptr, notice);
    ASSERT_TRUE(::IsWindowVisible(notice->m_hWnd));
    EXPECT_EQ(Text(IDS_RS_PREVIEW_AVAILABLE), WindowTextOf(notice->m_hWnd));
    RECT noticeRect {};
    RECT listRect {};
    ::GetWindowRect(notice->m_hWnd, &noticeRect);
    ::GetWindowRect(List(), &listRect);
    // The notice begins one pixel below the list: with the list ending at 500, its top is at 501.
    EXPECT_EQ(noticeRect.top - 1, listRect.bottom);
    DialogTest::Photograph(frame_->m_hWnd, L"panels-preview-notice");

    // Its link opens the page of string 61674.
    NMHDR link {notice->m_hWnd, IDC_RS_PREVIEW_NOTICE, NotificationCtrl::kMessageClicked};
    ::SendMessageW(Right().m_hWnd, WM_NOTIFY, IDC_RS_PREVIEW_NOTICE, reinterpret_cast<LPARAM>(&link));
    // The recorder notes the string's id and opens nothing, so no browser starts during the test.
    EXPECT_EQ(std::vector<UINT> {IDS_RS_PREVIEW_ADDRESS}, recorder.resources);

    // Being invisible is not enough: the list must also have taken the space back. It has to reach
    // to one pixel above the pane's lower edge, so 599 in a pane 600 high.
    auto hidden = [&] {
        RECT client {};
        ::GetClientRect(Right().m_hWnd, &client);
        RECT list {};
        ::GetClientRect(List(), &list);
        return !::IsWindowVisible(notice->m_hWnd) && list.bottom == client.bottom - 1;
    };
    // The 30-second timer, the close button and closing the archive each hide it.
    ::SendMessageW(Right().m_hWnd, WM_TIMER, RightSection::kNoticeTimer, 0);
    EXPECT_TRUE(hidden());
    // The notice has to come back for each newly opened archive, so hiding it once must not be for
    // good. The same control is shown again, which is why `notice` is still used.
    Open(L"images.zip", L"second.zip");
    ASSERT_TRUE(::IsWindowVisible(notice->m_hWnd));
    NMHDR close {notice->m_hWnd, IDC_RS_PREVIEW_NOTICE, NotificationCtrl::kCloseClicked};
    ::SendMessageW(Right().m_hWnd, WM_NOTIFY, IDC_RS_PREVIEW_NOTICE, reinterpret_cast<LPARAM>(&close));
    EXPECT_TRUE(hidden());
    Open(L"images.zip", L"third.zip");
    ASSERT_TRUE(::IsWindowVisible(notice->m_hWnd));
    controller_->CloseArchive();
    Pump();
    EXPECT_TRUE(hidden());
}

// ---- focus -------------------------------------------------------------------------

TEST_F(Panels, TabAndShiftTabLeaveThePanesAndTheirFocusMessageFocusesTheirControl)
{
    Open(L"panels.zip");
    // Created after the archive is open, so focus messages sent during loading are not counted.
    SentMessages sent(RightSection::kFocusMessage);
    Key(List(), WM_KEYDOWN, VK_TAB);
    Key(List(), WM_KEYDOWN, VK_TAB, true);
    Key(Left().GetTabs().m_hWnd, WM_KEYDOWN, VK_TAB, true);
    HWND tree = Left().GetFolderPage().GetTree().m_hWnd;
    Key(tree, WM_KEYDOWN, VK_TAB);
    std::vector<WPARAM> toFrame;
    // The hook sees the message whichever window of the thread it goes to; only those that reach
    // the frame tell which way the focus is leaving.
    for (const auto& entry : sent.entries)
        if (entry.first == frame_->m_hWnd)
            toFrame.push_back(entry.second);
    // 1 means forward and 0 backward. The list gives 1 for Tab and 0 for Shift+Tab, the tabs give
    // 0 for Shift+Tab, and the tree gives 1 for Tab.
    EXPECT_EQ((std::vector<WPARAM> {1, 0, 0, 1}), toFrame);

    ::SendMessageW(Right().m_hWnd, RightSection::kFocusMessage, 1, 0);
    EXPECT_EQ(List(), ::GetFocus());
    ::SendMessageW(Left().m_hWnd, LeftSection::kFocusMessage, 1, 0);
    // Entered forward with 1, the left pane focuses its tabs, its first control. Entered backward
    // with 0, it focuses the tree, its last, so Tab and Shift+Tab go through the pane in opposite
    // orders.
    EXPECT_EQ(Left().GetTabs().m_hWnd, ::GetFocus());
    ::SendMessageW(Left().m_hWnd, LeftSection::kFocusMessage, 0, 0);
    EXPECT_EQ(tree, ::GetFocus());
}

} // namespace
