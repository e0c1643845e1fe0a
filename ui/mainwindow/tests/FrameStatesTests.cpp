// The state of the frame's commands over snapshots of the window: nothing
// open, plug-ins still loading, a ZIP of ten rows with different selections
// and focus, a format without add, a volume set, an ISO image, a gzip file
// opened with the automatic code page, a 7z with UTF-8 names, a folder that
// needs rights, hidden list columns and the recent list. Each state is asked
// as the toolkit asks it, through the frame's map.

#include "MainWindowHost.h"

#include "app/OptionTable.h"

#include <memory>
#include <vector>

namespace {

using namespace MainWindowTest;

std::wstring Fixture(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\ui-frame-extract\\" + name;
}

bool g_needsRights = false;
int g_rightsAsked = 0;
bool AnswerRights(const wchar_t*)
{
    ++g_rightsAsked;
    return g_needsRights;
}

// What a state handler said: -1 for a state it left alone.
struct Seen {
    int enabled;
    int mark;
};

// One expectation of a snapshot: -1 means "not asked".
struct Expect {
    UINT id;
    int enabled;
    int mark = -1;
};

class FrameStates : public Host {
protected:
    void SetUp() override
    {
        Host::SetUp();
        g_needsRights = false;
        g_rightsAsked = 0;
        MektoMain::SetElevationCheckForTesting(&AnswerRights);
        closer_ = std::make_unique<BoxAnswerer>(IDOK, controller_);
    }
    void TearDown() override
    {
        if (closer_) {
            for (const std::wstring& text : closer_->Texts())
                ADD_FAILURE() << "a box was shown: " << std::string(text.begin(), text.end());
        }
        closer_.reset();
        MektoMain::SetPluginsLoadingForTesting(false);
        MektoMain::SetElevationCheckForTesting(nullptr);
        Host::TearDown();
    }

    MektoMain& Frame() { return *controller_->GetMainFrame(); }
    std::unique_ptr<BoxAnswerer> closer_;

    Seen Ask(UINT id)
    {
        CTestCmdUI state;
        state.m_nID = id;
        Frame().OnCmdMsg(id, static_cast<int>(CN_UPDATE_COMMAND_UI), &state, nullptr);
        return {state.m_bEnableChanged ? (state.m_bEnabled ? 1 : 0) : -1, state.m_nCheck};
    }

    void Check(const char* snapshot, const std::vector<Expect>& expected)
    {
        for (const Expect& e : expected) {
            const Seen seen = Ask(e.id);
            if (e.enabled != -1) {
                EXPECT_EQ(e.enabled, seen.enabled) << snapshot << ": enabled of " << e.id;
            }
            if (e.mark != -1) {
                EXPECT_EQ(e.mark, seen.mark) << snapshot << ": mark of " << e.id;
            }
        }
    }

    std::wstring Open(const wchar_t* fixture, const std::wstring& name = {})
    {
        const std::wstring copy = scratch_ / (name.empty() ? std::wstring(fixture) : name);
        EXPECT_TRUE(::CopyFileW(Fixture(fixture).c_str(), copy.c_str(), FALSE));
        EXPECT_EQ(1u, controller_->OpenArchive(copy, nullptr));
        Pump();
        return copy;
    }

    void Select(std::initializer_list<const wchar_t*> names)
    {
        ListView_SetItemState(List(), -1, 0, LVIS_SELECTED);
        for (const wchar_t* name : names) {
            const int row = Row(name);
            EXPECT_GE(row, 0);
            ListView_SetItemState(List(), row, LVIS_SELECTED, LVIS_SELECTED);
        }
        Pump();
    }
};

TEST_F(FrameStates, OneTableOverTheSnapshots)
{
    // Nothing open: only what needs no archive.
    Check("nothing open", {{30306, 1}, {30301, 1}, {30303, 1}, {30600, 1}, {30400, 1}, {616, 1}, {30307, 1},
                           {30009, 1}, {512, -1}, {30302, 0}, {30304, 0}, {33042, 0}, {30309, 0}, {30004, 0},
                           {30005, 0}, {30007, 0}, {40366, 0}, {30002, 0}, {30100, 0}, {30103, 0}, {30107, 0},
                           {30105, 0}, {541, 0}, {546, 0}, {547, 0}, {557, 0}, {33038, 0}, {30201, 0}, {30206, 0}});
    EXPECT_EQ(-1, Ask(512).enabled) << "the history command's state is left alone";

    // Plug-ins still loading: nothing can be opened yet, not even an existing
    // file of the recent list, while what needs no format stays enabled.
    const std::wstring recent = scratch_ / L"recent.zip";
    ASSERT_TRUE(::CopyFileW(Fixture(L"ten.zip").c_str(), recent.c_str(), FALSE));
    controller_->GetRecentList().Clear();
    controller_->GetRecentList().Add(recent);
    MektoMain::SetPluginsLoadingForTesting(true);
    Check("plug-ins loading", {{30307, 0}, {30009, 0}, {30500, 0}, {30306, 1}, {30600, 1}, {30303, 1},
                               {30302, 0}, {30004, 0}});
    MektoMain::SetPluginsLoadingForTesting(false);
    Check("plug-ins loaded", {{30307, 1}, {30009, 1}, {30500, 1}});

    Open(L"ten.zip");
    ::SetFocus(List());
    Select({});
    Check("ZIP, nothing selected", {{30302, 1}, {30309, 1}, {30004, 1}, {33010, 1}, {30005, 1}, {30006, 1},
                                    {30007, 1}, {40366, 1}, {527, 1}, {30100, 1}, {541, 1}, {546, 1}, {30002, 0},
                                    {30107, 0}, {30103, 0}, {30105, 0}, {547, 0}, {557, 0}, {33038, 0}});
    Select({L"f02.txt", L"f05.txt"});
    Check("ZIP, two rows, list focus", {{30103, 1}, {30105, 1}, {30107, 0}, {30002, 0}, {30003, 0}, {547, 0},
                                        {40366, 0}, {30005, 1}});
    Select({L"f05.txt"});
    Check("ZIP, one file row, list focus", {{30002, 1}, {30003, 1}, {30107, 1}, {547, 1}, {30103, 1}});
    Select({L"f02.txt", L"f05.txt"});
    ::SetFocus(Frame().GetLeftSection().m_hWnd);
    Check("ZIP, two rows, tree focus", {{30103, 0}, {30002, 0}, {30107, 0}, {30105, 1}});
    controller_->CloseArchive();

    // The ".." row alone is no selection.
    Open(L"nested.zip");
    ShowFolder(L"docs");
    ::SetFocus(List());
    Select({L".."});
    Check("\"..\" alone", {{30107, 0}, {30103, 0}, {30105, 0}, {40366, 1}, {547, 0}});
    controller_->CloseArchive();

    // An image: no add, but mount.
    Open(L"ten.iso");
    Check("ISO image", {{30100, 0}, {30103, 0}, {33038, 1}, {30004, 1}});
    controller_->CloseArchive();

    // A volume set: nothing changes in place.
    for (const wchar_t* volume : {L"split.zip.002", L"split.zip.003"})
        ASSERT_TRUE(::CopyFileW(Fixture(volume).c_str(), (scratch_ / volume).c_str(), FALSE));
    Open(L"split.zip.001");
    Check("volume set", {{30100, 0}, {546, 0}, {541, 0}, {30103, 0}, {30004, 1}});
    controller_->CloseArchive();
}

TEST_F(FrameStates, CodePagesFollowTheFormatAndTheChoice)
{
    Open(L"ten.zip");
    ASSERT_FALSE(Frame().HasUtf8Names());
    controller_->GetLanguages().SetChosenCodePage(-1);
    Check("ZIP, automatic", {{30201, 1, 1}, {30202, 1, 0}, {30203, 1, 0}, {30205, 1, 0}, {30206, 1, 0}});
    controller_->GetLanguages().SetChosenCodePage(949);
    Check("ZIP, Korean", {{30201, 1, 0}, {30206, 1, 1}});
    controller_->CloseArchive();

    // Not a ZIP: "Auto Select" and the Unicode pages are off, and the
    // automatic choice is marked as the system's language.
    Open(L"one.txt.gz");
    ASSERT_FALSE(Frame().HasUtf8Names());
    controller_->GetLanguages().SetChosenCodePage(-1);
    Check("gzip, automatic", {{30201, 0, 0}, {30202, 1, 1}, {30203, 0, 0}, {30205, 0, 0}, {30206, 1, 0}});
    controller_->CloseArchive();

    // A format that stores its names as UTF-8 has nothing to choose.
    Open(L"ten.7z");
    ASSERT_TRUE(Frame().HasUtf8Names());
    Check("7z", {{30201, 0, 0}, {30202, 0, 0}, {30203, 0, 1}, {30206, 0, 0}});
    controller_->CloseArchive();
}

TEST_F(FrameStates, AFolderThatNeedsRightsAllowsOnlyWholeArchivesAndIsProbedOnce)
{
    g_needsRights = true;
    Open(L"ten.zip");
    ::SetFocus(List());
    Select({L"f01.txt", L"f02.txt"});
    for (int pass = 0; pass < 3; ++pass)
        Check("partial selection", {{30005, 0}, {30006, 0}, {30007, 0}, {40366, 0}, {30004, 1}});
    EXPECT_LE(g_rightsAsked, 2) << "once for the archive's folder, once for the default folder";
    const int asked = g_rightsAsked;
    Select({});
    Check("whole selection", {{30005, 1}, {30006, 1}, {30007, 1}, {40366, 1}});
    EXPECT_EQ(asked, g_rightsAsked);

    // Another archive asks again.
    controller_->CloseArchive();
    Open(L"ten.zip", L"other.zip");
    ::SetFocus(List());
    Select({L"f01.txt"});
    Check("another archive", {{30005, 0}});
    EXPECT_GT(g_rightsAsked, asked);
}

TEST_F(FrameStates, SortCommandsFollowTheShownColumns)
{
    // Only the packed-size (option 5) and CRC (option 14) columns shown.
    const int packedSize = static_cast<int>(Option::ShowColumnPackedSize);
    for (int option = packedSize; option <= packedSize + 10; ++option)
        settings_->SetBool(option, option == packedSize || option == packedSize + 9);
    Open(L"ten.zip");
    MektoMainListCtrl& list = Frame().GetRightSection().GetList();
    list.SetSortColumn(2);
    Check("packed size and CRC shown", {{587, 1, 0}, {588, 1, 0}, {597, 1, 1}, {589, 0}, {599, 1, 0}});
    list.SetSortColumn(1);
    Check("sorted by packed size", {{588, 1, 1}, {597, 1, 0}});

    settings_->SetBool(Option::ShowColumnPackedSize, 0);
    Check("packed size hidden", {{588, 0, 0}, {597, 1, 1}});
    list.SetSortColumn(-1);
    Check("archive order", {{599, 1, 1}, {587, 1, 0}});
}

TEST_F(FrameStates, RecentEntriesViewMarksAndSections)
{
    const std::wstring file = scratch_ / L"recent.zip";
    ASSERT_TRUE(::CopyFileW(Fixture(L"ten.zip").c_str(), file.c_str(), FALSE));
    const std::wstring folder = scratch_ / L"folder";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    MRUList& recent = controller_->GetRecentList();
    recent.Clear();
    recent.Add(scratch_ / L"missing.zip");
    recent.Add(folder);
    recent.Add(file);
    const std::vector<std::wstring>& entries = recent.GetEntries();
    ASSERT_EQ(3u, entries.size());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const int expected = entries[index] == file ? 1 : 0;
        EXPECT_EQ(expected, Ask(static_cast<UINT>(30500 + index)).enabled) << index;
    }
    EXPECT_EQ(-1, Ask(30503).enabled) << "an index beyond the list is left alone";

    int marked = 0;
    for (UINT id : {521u, 522u, 523u})
        marked += Ask(id).mark == 1 ? 1 : 0;
    EXPECT_EQ(1, marked);

    const bool statusBar = ::IsWindowVisible(Frame().GetStatusBar().m_hWnd) != FALSE;
    EXPECT_EQ(statusBar ? 1 : 0, Ask(30908).mark);
    Frame().HideSection(TRUE);
    EXPECT_EQ(0, Ask(30907).mark);
    Frame().ShowSection(TRUE);
    EXPECT_EQ(1, Ask(30907).mark);
    Frame().ShowSection(FALSE);
    EXPECT_EQ(1, Ask(30906).mark);
    Frame().HideSection(FALSE);
    EXPECT_EQ(0, Ask(30906).mark);

    // The two buttons at the end of the tab row: one shows at a time, as the
    // ribbon's own update pass finds them.
    CXTPRibbonBar* ribbon = Frame().GetRibbonBar();
    ASSERT_NE(nullptr, ribbon);
    CXTPControl* collapse = ribbon->GetControls()->FindControl(450);
    CXTPControl* expand = ribbon->GetControls()->FindControl(451);
    ASSERT_TRUE(collapse && expand);
    for (const BOOL minimized : {FALSE, TRUE, FALSE}) {
        ribbon->SetRibbonMinimized(minimized);
        ribbon->OnUpdateCmdUI(&Frame(), TRUE);
        EXPECT_EQ(minimized, collapse->IsVisible()) << minimized;
        EXPECT_EQ(!minimized, expand->IsVisible() != FALSE) << minimized;
    }
}

// The Home tab as the user sees it: the program's idle pass brings the
// ribbon's buttons to the states of the table, with nothing open and after
// an open and a close.
TEST_F(FrameStates, TheHomeTabFollowsTheTableAtIdle)
{
    CXTPRibbonBar* ribbon = Frame().GetRibbonBar();
    ASSERT_NE(nullptr, ribbon);
    const auto enabledAtIdle = [&](std::initializer_list<UINT> ids) {
        Pump();
        AfxGetApp()->OnIdle(0);
        std::vector<int> enabled;
        for (const UINT id : ids) {
            CXTPControl* control = ribbon->FindControl(xtpControlError, static_cast<int>(id), FALSE, TRUE);
            enabled.push_back(control ? (control->GetEnabled() ? 1 : 0) : -1);
        }
        return enabled;
    };
    const std::initializer_list<UINT> home {30004, 30100, 30103, 30014, 30306, 30307};
    EXPECT_EQ((std::vector<int> {0, 0, 0, 0, 1, 1}), enabledAtIdle(home)) << "nothing open";
    Open(L"ten.zip");
    EXPECT_EQ((std::vector<int> {1, 1, 0, 1, 1, 1}), enabledAtIdle(home)) << "ten.zip, nothing selected";
    controller_->CloseArchive();
    EXPECT_EQ((std::vector<int> {0, 0, 0, 0, 1, 1}), enabledAtIdle(home)) << "closed again";
}

// Before the first idle pass the ribbon already shows the table's states: a
// prompt at start-up runs a modal loop of its own and holds that pass off
// for as long as it is open.
TEST_F(FrameStates, TheHomeTabFollowsTheTableBeforeAnyIdlePass)
{
    CXTPRibbonBar* ribbon = Frame().GetRibbonBar();
    ASSERT_NE(nullptr, ribbon);
    std::vector<int> enabled;
    for (const UINT id : {30004u, 30100u, 30103u, 30014u, 30306u, 30307u}) {
        CXTPControl* control = ribbon->FindControl(xtpControlError, static_cast<int>(id), FALSE, TRUE);
        enabled.push_back(control ? (control->GetEnabled() ? 1 : 0) : -1);
    }
    EXPECT_EQ((std::vector<int> {0, 0, 0, 0, 1, 1}), enabled) << "Extract, Add, Delete, Test, New, Open";
}

// Collapse (450) and Expand (451) at the end of the tab row: only the one
// that applies shows, from the start and after every fold, with no idle pass
// in between.
TEST_F(FrameStates, OnlyTheFoldButtonThatAppliesShowsWithoutAnIdlePass)
{
    CXTPRibbonBar* ribbon = Frame().GetRibbonBar();
    ASSERT_NE(nullptr, ribbon);
    CXTPControl* collapse = ribbon->GetControls()->FindControl(450);
    CXTPControl* expand = ribbon->GetControls()->FindControl(451);
    ASSERT_TRUE(collapse && expand);
    const auto expectShown = [&](const char* when) {
        const BOOL minimized = ribbon->IsRibbonMinimized();
        EXPECT_EQ(minimized, collapse->IsVisible()) << when;
        EXPECT_EQ(!minimized, expand->IsVisible() != FALSE) << when;
    };
    expectShown("as built");
    Frame().SendMessage(WM_COMMAND, ribbon->IsRibbonMinimized() ? 450 : 451, 0);
    Pump();
    expectShown("folded by the command");
    for (int fold = 0; fold < 2; ++fold) {
        ribbon->SetRibbonMinimized(!ribbon->IsRibbonMinimized());
        expectShown("folded by the ribbon");
    }
}

} // namespace
