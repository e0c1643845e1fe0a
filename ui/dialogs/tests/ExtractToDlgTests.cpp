// The extract-to chooser in Wine's folder browser, driven as a user would:
// the panel embedded with the browser's tree and buttons on its
// placeholders, the plain browser when the attach fails, typed locations
// and their messages, the tree, Go and the quick locations, the stored
// options and usage events, the elevation rule, the Language list over
// archives made by Debian's zip and by the project's KOB writer, the wait
// for the plug-ins, the rename notice and the recent locations.

#include "ui/dialogs/ExtractToDlg.h"

#include "ArchiveToolTestSupport.h"

#include "app/MRUList.h"
#include "app/OptionTable.h"
#include "kestrix/engine/tests/support/KobWriter.h"
#include "platform/ResourceText.h"
#include "platform/tests/DesktopDpi.h"
#include "platform/tests/DialogTemplates.h"
#include "platform/tests/FolderTree.h"
#include "platform/tests/InterfaceLanguage.h"
#include "platform/tests/ScratchFolder.h"
#include "platform/tests/WindowTexts.h"
#include "resources/ExtractToIds.h"
#include "resources/StringIds.h"
#include "support/ServiceRecord.h"
#include "ui/controllers/ModeManager.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace MektoTest;
using DialogTest::PutText;
using DialogTest::Settings;
using ToolTest::Choose;
using ToolTest::Entries;
using ToolTest::SelectedText;

// Ids of controls in the browser's own window, not in the panel. The embedding test looks up the
// title, the folder label, the folder box and the new-folder button there and expects them hidden.
constexpr int kBrowserTitle = 14146;
constexpr int kBrowserTree = 14145;
constexpr int kBrowserFolderLabel = 14148;
constexpr int kBrowserFolderBox = 14149;
constexpr int kBrowserNewFolder = 14150;
// Tests that depend on the recent list delete this key under HKEY_CURRENT_USER first, so locations
// left by an earlier test are not taken for their own.
constexpr wchar_t kRecentKey[] = L"Software\\Quorbel\\Mekto\\MRUExtract";
constexpr wchar_t kConfigKey[] = L"Software\\Quorbel\\Mekto\\Config";

std::wstring Text(UINT id)
{
    return Base::LoadResourceText(id);
}

std::wstring Caption(bool safeFolder)
{
    return Text(safeFolder ? IDS_ET_TITLE_SAFE_FOLDER : IDS_ET_TITLE);
}

std::wstring WithBackslash(std::wstring path)
{
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path;
}

std::wstring SpecialFolder(int csidl)
{
    // The buffer starts zeroed, so a call that writes nothing gives an empty string, which
    // WithBackslash passes through unchanged.
    wchar_t path[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, csidl, nullptr, 0, path);
    return path;
}

// The usage events of one record in the order they were written, cut down to the action's code:
// "VySTS_ExecuteAction|Qvt80_069" becomes "Qvt80_069". Lines with another beginning are dropped,
// so tests can compare the whole vector.
std::vector<std::string> Events(const ServiceRecord& record)
{
    std::vector<std::string> events;
    const std::string prefix = "VySTS_ExecuteAction|";
    // rfind with position 0 can match only at the start of the line, so it works as a starts-with
    // test without searching the rest.
    for (const std::string& line : record.Lines())
        if (line.rfind(prefix, 0) == 0)
            events.push_back(line.substr(prefix.size()));
    return events;
}

// Reads the list back through a fresh MRUList, so a test sees what reached the registry and not
// what a chooser still holds in memory.
std::vector<std::wstring> StoredRecent()
{
    MRUList list(MRUList::ExtractList);
    list.Load(kRecentKey);
    return list.GetEntries();
}

void StoreRecent(const std::vector<std::wstring>& entries)
{
    MRUList list(MRUList::ExtractList);
    // The list keeps the latest addition in front, so the entries go in from last to first. After
    // that entries[0] is the newest, and StoredRecent returns the same order that was passed in.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        list.Add(*entry);
    list.Save(kRecentKey);
}

// The child's rectangle in the parent's client area, as text for messages.
std::string RectIn(HWND parent, HWND child)
{
    // GetWindowRect answers in screen coordinates. Mapping from the null window, with the RECT
    // taken as two points, turns both corners into the parent's client coordinates, so two
    // controls with different parents can be compared as long as the same parent is passed for
    // both.
    RECT rect {};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.right) + ","
        + std::to_string(rect.bottom);
}

// The same form as RectIn's, for a rectangle whose coordinates have already been mapped.
std::string RectText(const RECT& rect)
{
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.right) + "," +
           std::to_string(rect.bottom);
}

// The chooser's panel and the browser's controls, as the driver sees them.
struct Browser {
    // Two handles are needed because the controls are split between two parents: OK and Cancel
    // stay children of the browser's window, while the Location box, the option boxes and the
    // adopted tree are children of the panel. Asking the wrong parent through GetDlgItem gives
    // null.
    HWND window;
    HWND panel;
    HWND Item(int id) const { return ::GetDlgItem(panel, id); }
    std::wstring Location() const { return ItemText(panel, IDC_ET_LOCATION); }
    HWND Ok() const { return ::GetDlgItem(window, IDOK); }
    // Waits until the Location box shows the text.
    bool LocationBecomes(const std::wstring& text) const
    {
        // The Location follows the browser's selection with a delay, so the text is polled. When
        // the time runs out the answer is false and the caller's expectation reports it.
        return WaitUntil([&] { return Location() == text; }, 30000);
    }
    // Chooses the folder in the tree (which the panel holds) as a user does.
    void SelectFolder(const std::wstring& path) const
    {
        // Searches the panel's direct children, which finds the tree because attaching has moved
        // it there. It therefore needs an attached panel. A path that can't be reached is recorded
        // as a failure, and the driver goes on so that it can still close the window.
        EXPECT_TRUE(ChooseInFolderTree(::FindWindowExW(panel, nullptr, WC_TREEVIEWW, nullptr), path))
            << "the tree has no way to " << testing::PrintToString(path);
    }
};

// Runs the chooser with its driver on a helper thread; the answer of Browse.
int RunChooser(ExtractToDlg& chooser, const std::wstring& archive, const std::wstring& start,
               const std::function<void(const Browser&)>& driver)
{
    // Browse answers 1 after OK and 2 after Cancel, the values of IDOK and IDCANCEL. It returns
    // when the browser closes, so a driver has to finish by clicking one of the two.
    const std::wstring caption = Caption(chooser.safeFolder != FALSE);
    return RunDriven(caption.c_str(), [&] { return chooser.Browse(archive.c_str(), start.c_str()); },
                     [&](HWND window) {
                         // The panel's handle is read once the window is there, not when the
                         // chooser is constructed. ASSERT_NE returns from this lambda alone, so a
                         // driver is not run against a null panel.
                         const Browser browser {window, chooser.panel.m_hWnd};
                         ASSERT_NE(nullptr, browser.panel);
                         driver(browser);
                     });
}

// A message box over the browser: its text, after answering it with OK.
std::wstring Dismiss(HWND browser)
{
    return ToolTest::AnswerMessageBox(browser, IDOK);
}

// Every test starts from loaded settings with the plug-ins marked loaded and
// no recent locations.
class ExtractToDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this mark the browser opens disabled and waits, as the ExtractToDlgWait test
        // shows, and drivers could not click anything.
        ToolTest::MarkPluginsLoaded();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kRecentKey);
        // The Language list takes its code page from the mode manager and OK gives one back, so
        // the mediator needs one before a chooser opens.
        settings_.TheMediator().SetModeManager(&mode_);
    }
    void TearDown() override
    {
        // mode_ is declared after settings_ and is therefore destroyed before it. Clearing the
        // pointer here keeps the mediator from holding the address of a destroyed manager in
        // between.
        settings_.TheMediator().SetModeManager(nullptr);
        // Both test switches are static and outlive the fixture. TearDown also runs after a failed
        // assertion, so the next test starts with a normal attach and the normal elevation check.
        ExtractToDlg::SetAttachRefusedForTesting(false);
        ExtractToDlgBack::SetElevationCheckForTesting(nullptr);
    }

    Settings settings_ {L"ExtractTo"};
    ModeManager mode_;
    ScratchFolder folder_;
};

TEST_F(ExtractToDlgTest, ThePanelIsEmbeddedInWinesBrowser)
{
    // The two forms share the layout checks. They differ in the caption and in whether the
    // create-folder box can be changed.
    for (const bool safeFolder : {false, true}) {
        SCOPED_TRACE(safeFolder ? "safe folder" : "normal");
        ExtractToDlg chooser(safeFolder, 0, FALSE);
        const int result = RunChooser(chooser, L"", folder_.Path(), [&](const Browser& b) {
            EXPECT_EQ(Caption(safeFolder), TextOf(b.window));
            const HWND tree = chooser.GetTreeView();
            ASSERT_NE(nullptr, tree);
            // The tree is not a copy: the browser's own control has been given a new parent, and
            // the next check places it exactly over its placeholder.
            EXPECT_EQ(b.panel, ::GetParent(tree));
            EXPECT_EQ(RectIn(b.panel, b.Item(IDC_ET_TREE_PLACE)), RectIn(b.panel, tree));
            EXPECT_TRUE(::IsWindowVisible(tree));
            // OK still belongs to the browser's window and its placeholder to the panel. Both are
            // mapped into the panel's coordinates, otherwise equal positions would give different
            // texts.
            EXPECT_EQ(RectIn(b.panel, b.Item(IDC_ET_OK_PLACE)), RectIn(b.panel, b.Ok()));
            EXPECT_EQ(RectIn(b.panel, b.Item(IDC_ET_CANCEL_PLACE)), RectIn(b.panel, ::GetDlgItem(b.window, IDCANCEL)));
            EXPECT_EQ(Text(IDS_ET_EXTRACT_BUTTON), ItemText(b.window, IDOK));
            EXPECT_EQ(Text(IDS_ET_CANCEL_BUTTON), ItemText(b.window, IDCANCEL));
            for (const int own : {kBrowserTitle, kBrowserFolderLabel, kBrowserFolderBox, kBrowserNewFolder})
                EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(b.window, own))) << own;
            EXPECT_TRUE(IsChecked(b.panel, IDC_ET_CREATE_FOLDER));
            // The box is ticked in both forms, but in the safe-folder form it is greyed, so the
            // user can't take the tick away. Comparing with FALSE turns the BOOL into a bool that
            // matches the left side.
            EXPECT_EQ(!safeFolder, ::IsWindowEnabled(b.Item(IDC_ET_CREATE_FOLDER)) != FALSE);

            // The panel covers the client area, and the window keeps the
            // panel's minimum size whatever it is asked to become.
            RECT client {};
            ::GetClientRect(b.window, &client);
            // A client rectangle starts at 0,0, so its right and bottom give the whole text
            // expected for a panel that fills it.
            EXPECT_EQ("0,0 " + std::to_string(client.right) + "," + std::to_string(client.bottom),
                      RectIn(b.window, b.panel));
            ::SetWindowPos(b.window, nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            // The 200 by 150 just asked for is meant to be less than the minimum, so the size read
            // here is the one the window insisted on. The outer width must hold the panel's
            // minimum and a frame on both sides.
            CRect outer;
            ::GetWindowRect(b.window, &outer);
            EXPECT_GE(outer.Width(), chooser.panel.minimumRect.Width() + 2 * ::GetSystemMetrics(SM_CXFRAME));
            EXPECT_GE(outer.Height(), chooser.panel.minimumRect.Height());
            // Resizing moves the placeholders, and OK has to be moved along with them. Placing it
            // once at the start would fail here.
            EXPECT_EQ(RectIn(b.panel, b.Item(IDC_ET_OK_PLACE)), RectIn(b.panel, b.Ok())) << "placed again";
            Click(b.window, IDCANCEL);
        });
        EXPECT_EQ(2, result);
    }
}

TEST_F(ExtractToDlgTest, WithoutThePanelThePlainBrowsersOkGivesItsFolder)
{
    // Must be set before Browse, since the attach is tried while the browser opens. TearDown takes
    // it back.
    ExtractToDlg::SetAttachRefusedForTesting(true);
    ExtractToDlg chooser(FALSE, 0, FALSE);
    const std::wstring start = folder_.Path();
    // No caption is given because the window keeps the browser's own title in this case, as the
    // check on the caption below confirms. RunChooser can't be used, as it insists on a panel.
    const int result = RunDriven(nullptr, [&] { return chooser.Browse(L"", start.c_str()); }, [&](HWND window) {
        EXPECT_EQ(nullptr, chooser.panel.m_hWnd);
        EXPECT_NE(Caption(false), TextOf(window));
        Click(window, IDOK);
    });
    EXPECT_EQ(1, result);
    // The path has gone through the browser and come back, so it is compared without regard to
    // case, as Windows treats paths.
    EXPECT_EQ(0, ::_wcsicmp(start.c_str(), chooser.GetTargetPath().c_str())) << chooser.GetTargetPath();
}

TEST_F(ExtractToDlgTest, RefusedLocationsKeepTheBrowserOpenWithTheTextAsTyped)
{
    const std::wstring invalid = Text(IDS_ET_INVALID_LOCATION);
    // Each row is a text typed into Location and the message it must bring up, tried in the form
    // named by safeFolder. The normal form gets a relative name, a forbidden character, a folder
    // name ending in a space, an empty text and blanks alone; the safe-folder form gets a network
    // path.
    const struct {
        bool safeFolder;
        const wchar_t* typed;
        std::wstring message;
    } cases[] = {
        {false, L"out", invalid},
        {false, L"C:\\a|b", invalid},
        {false, L"C:\\x \\y", invalid},
        {false, L"", invalid},
        {false, L"   ", invalid},
        {true, L"\\\\server\\share\\x", Text(IDS_ET_NO_SAFE_FOLDER_HERE)},
    };
    // One browser per form goes through its rows in turn, so a row also shows that the refusal
    // before it left the window usable.
    for (const bool safeFolder : {false, true}) {
        ExtractToDlg chooser(safeFolder, 0, FALSE);
        EXPECT_EQ(2, RunChooser(chooser, L"", folder_.Path(), [&](const Browser& b) {
            for (const auto& c : cases) {
                if (c.safeFolder != safeFolder)
                    continue;
                SCOPED_TRACE(c.typed);
                PutText(b.panel, IDC_ET_LOCATION, c.typed);
                Click(b.window, IDOK);
                // The message box is answered before the browser is looked at again, because it
                // blocks the browser while it is open.
                EXPECT_EQ(c.message, Dismiss(b.window));
                EXPECT_TRUE(::IsWindow(b.window));
                // The text is compared untrimmed: three typed blanks must still be three blanks
                // after the message, so the user can correct what was written.
                EXPECT_EQ(c.typed, b.Location());
            }
            Click(b.window, IDCANCEL);
        }));
    }
    // Neither a refused location nor the Cancel that ends the run may enter the recent list.
    EXPECT_TRUE(StoredRecent().empty());
}

TEST_F(ExtractToDlgTest, AnAcceptedLocationIsTheTrimmedTextWithItsBackslash)
{
    // A folder that doesn't exist is accepted as a target. The last check makes sure that OK did
    // not create it.
    const std::wstring missing = folder_ / L"not there yet";
    const struct {
        std::wstring typed;
        std::wstring target;
    } cases[] = {
        {L"C:\\out", L"C:\\out\\"},
        {L"  C:\\out  ", L"C:\\out\\"},
        {missing, missing + L"\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kRecentKey);
        ExtractToDlg chooser(FALSE, 0, FALSE);
        EXPECT_EQ(1, RunChooser(chooser, L"", folder_.Path(), [&](const Browser& b) {
            PutText(b.panel, IDC_ET_LOCATION, c.typed);
            Click(b.window, IDOK);
        }));
        EXPECT_EQ(c.target, chooser.GetTargetPath());
        // The key is deleted before each row because the first two rows have the same target,
        // C:\out\. An entry left by the first would otherwise satisfy the check for the second.
        // The list must hold the finished target, not the text as typed.
        const std::vector<std::wstring> recent = StoredRecent();
        ASSERT_FALSE(recent.empty());
        EXPECT_EQ(c.target, recent.front());
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(missing.c_str())) << "nothing is made by choosing";
}

void QuickLocation(const Browser& b, int command)
{
    // Sends the strip, which is the toolbar's parent, the command a pressed button would send: the
    // command in the low word, BN_CLICKED in the high word and the toolbar as the sender. The
    // commands run from 1 to 4 in the order Desktop, Documents, Pictures, Computer. The Location
    // may follow later, so callers wait for it.
    const HWND strip = b.Item(IDC_ET_STRIP);
    const HWND toolbar = ::GetDlgItem(strip, IDC_ET_TOOLBAR);
    EXPECT_EQ(4, ::SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0));
    ::SendMessageW(strip, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), reinterpret_cast<LPARAM>(toolbar));
}

// Each from a fresh browser on the test's folder: Wine's browser does not
// always follow a second selection by path in one run.
TEST_F(ExtractToDlgTest, TheTreeGoAndTheQuickLocationsSetTheLocation)
{
    const std::wstring sub = folder_ / L"sub";
    const std::wstring other = folder_ / L"other";
    ::CreateDirectoryW(sub.c_str(), nullptr);
    ::CreateDirectoryW(other.c_str(), nullptr);
    // Each row has an action, the Location it must lead to and, where treeText is not null, the
    // text of the tree item selected afterwards.
    const struct {
        const wchar_t* what;
        std::function<void(const Browser&)> act;
        std::wstring location;
        const wchar_t* treeText; // the tree's selection afterwards, when checked
    } cases[] = {
        {L"a folder chosen in the tree", [&](const Browser& b) { b.SelectFolder(sub); }, sub + L"\\", L"sub"},
        {L"Go with the typed folder",
            [&](const Browser& b) {
                // The two leading blanks show that Go trims before it looks for the folder: the
                // Location ends as the clean path with its backslash, and the tree moves to
                // "other".
                PutText(b.panel, IDC_ET_LOCATION, L"  " + other);
                Click(b.panel, IDC_ET_GO);
            },
            other + L"\\", L"other"},
        {L"Desktop", [](const Browser& b) { QuickLocation(b, 1); }, WithBackslash(SpecialFolder(CSIDL_DESKTOPDIRECTORY)),
            nullptr},
        {L"Documents", [](const Browser& b) { QuickLocation(b, 2); }, WithBackslash(SpecialFolder(CSIDL_PERSONAL)),
            nullptr},
        {L"Pictures", [](const Browser& b) { QuickLocation(b, 3); }, WithBackslash(SpecialFolder(CSIDL_MYPICTURES)),
            nullptr},
        {L"Computer's button changes nothing", [](const Browser& b) { QuickLocation(b, 4); }, folder_.Path(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExtractToDlg chooser(FALSE, 0, FALSE);
        EXPECT_EQ(2, RunChooser(chooser, L"", folder_.Path(), [&](const Browser& b) {
            // The start folder must have arrived before the action runs. Otherwise its late
            // selection could replace what the action typed or chose.
            EXPECT_TRUE(b.LocationBecomes(folder_.Path())) << c.what;
            c.act(b);
            EXPECT_TRUE(b.LocationBecomes(c.location)) << c.what << ": " << b.Location();
            if (c.treeText) {
                EXPECT_EQ(c.treeText, SelectedTreeText(chooser.GetTreeView())) << c.what;
            }
            Click(b.window, IDCANCEL);
        }));
    }

    // Computer in the tree has no path: the Location empties, OK stays as it was.
    ExtractToDlg chooser(FALSE, 0, FALSE);
    // OK is switched off by hand first. Had it been left on, a selection that wrongly enabled it
    // could not be told from one that left it alone.
    EXPECT_EQ(2, RunChooser(chooser, L"", folder_.Path(), [&](const Browser& b) {
        EXPECT_TRUE(b.LocationBecomes(folder_.Path()));
        ::EnableWindow(b.Ok(), FALSE);
        // The shell allocates this item list and the caller frees it. Freeing right after
        // SendMessageW is correct because that call returns only when the browser has handled the
        // message. FALSE as wParam says that lParam is an item list and not a path.
        PIDLIST_ABSOLUTE computer = nullptr;
        ASSERT_TRUE(SUCCEEDED(::SHGetFolderLocation(nullptr, CSIDL_DRIVES, nullptr, 0, &computer)));
        ::SendMessageW(b.window, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(computer));
        ::ILFree(computer);
        EXPECT_TRUE(b.LocationBecomes(L""));
        EXPECT_FALSE(::IsWindowEnabled(b.Ok()));
        ::EnableWindow(b.Ok(), TRUE);
        Click(b.window, IDCANCEL);
    }));
}

TEST_F(ExtractToDlgTest, EachDuplicateRowStoresItsPolicyAndTheBoxesReachTheRegistryAtOnce)
{
    // {136, 134, 135} after OK; row 0 leaves the presets (FALSE, 7, 7).
    const struct {
        int row;
        int all;
        int doType;
        int overwriteType;
    } cases[] = {{0, 0, 7, 7}, {1, 1, 0, 0}, {2, 1, 1, 0}, {3, 1, 1, 1}, {4, 1, 1, 2}, {5, 1, 2, 0}};
    // The rounds share one settings object, so whatever a round writes is still there in the next.
    // That is why the options are preset each time and why the row that unticks the boxes comes
    // last.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EnvironmentManager& options = settings_.Manager();
        // 7 is a value that rows 1 to 5 do not store. If it is still there after row 0, nothing
        // was written; if it is gone after the other rows, both numbers were written, even where
        // the new value is 0.
        options.GetStorage().SetBool(Option::ReplaceDialogAll, 0);
        options.GetStorage().SetInt(Option::ReplaceDialogDoType, 7);
        options.GetStorage().SetInt(Option::ReplaceDialogOverwriteType, 7);
        // Made anew in each round and before the browser opens, so the events compared below
        // belong to this round alone.
        ServiceRecord record(L"extract-to");
        ExtractToDlg chooser(FALSE, 0, FALSE);
        // Unticking stores "0" for both boxes, and a later round would then no longer find the
        // values missing. The chooser after the loop relies on this last round having left them
        // off.
        const bool untick = c.row == 5;
        EXPECT_EQ(1, RunChooser(chooser, L"", folder_.Path(), [&](const Browser& b) {
            EXPECT_EQ(0, ToolTest::Selection(b.panel, IDC_ET_DUPLICATES)) << "starts at asking every time";
            EXPECT_EQ(Text(IDS_ET_DUPLICATE_ASK), SelectedText(b.panel, IDC_ET_DUPLICATES));
            Choose(b.panel, IDC_ET_DUPLICATES, c.row);
            if (untick) {
                ClickButton(b.panel, IDC_ET_OPEN_FOLDER);
                ClickButton(b.panel, IDC_ET_CREATE_FOLDER);
            }
            Click(b.window, IDOK);
        }));
        EXPECT_EQ(c.all, options.GetBool(Option::ReplaceDialogAll));
        EXPECT_EQ(c.doType, options.GetInt(Option::ReplaceDialogDoType));
        EXPECT_EQ(c.overwriteType, options.GetInt(Option::ReplaceDialogOverwriteType));
        // The row is added to 68, so row 0 reports Qvt80_068 and row 5 Qvt80_073. Qvt80_067
        // follows in the rounds where the boxes stay ticked. The vectors are compared whole, so an
        // extra event or another order fails too.
        std::vector<std::string> expected {"Qvt80_0" + std::to_string(68 + c.row)};
        if (!untick)
            expected.push_back("Qvt80_067");
        EXPECT_EQ(expected, Events(record));
        // A box that was not touched writes nothing: its value stays absent from the registry
        // instead of being stored as the default.
        EXPECT_EQ(untick ? L"0" : L"<missing>", settings_.Stored(L"OpenFolderAfterExtract"));
        EXPECT_EQ(untick ? L"0" : L"<missing>", settings_.Stored(L"CreateFilenameFolderUnderSelectedFolder"));
        // The panel's fields keep their values after the window has closed, which is how the
        // result of Browse is read.
        EXPECT_EQ(untick ? FALSE : TRUE, chooser.panel.openFolderAfter);
    }
    // Ticked again: written back at once.
    ExtractToDlg chooser(FALSE, 0, FALSE);
    // This chooser opens on the options stored by the loop's last round, so the box starts
    // unticked and one click ticks it.
    EXPECT_EQ(1, RunChooser(chooser, L"", folder_.Path(), [&](const Browser& b) {
        EXPECT_FALSE(IsChecked(b.panel, IDC_ET_OPEN_FOLDER));
        ClickButton(b.panel, IDC_ET_OPEN_FOLDER);
        Click(b.window, IDOK);
    }));
    EXPECT_EQ(L"1", settings_.Stored(L"OpenFolderAfterExtract"));
}

TEST_F(ExtractToDlgTest, ASafeFolderAlwaysGetsItsOwnFolderAndLeavesTheOptionAlone)
{
    // With the option off, a ticked box can come only from the safe-folder form itself. After OK
    // the chooser must report TRUE for the archive's folder while the option stays 0 and the
    // registry holds no value for it.
    settings_.Manager().GetStorage().SetBool(Option::CreateFilenameFolderUnderSelectedFolder, 0);
    ExtractToDlg chooser(TRUE, 0, FALSE);
    EXPECT_EQ(1, RunChooser(chooser, L"", folder_.Path(), [&](const Browser& b) {
        EXPECT_TRUE(IsChecked(b.panel, IDC_ET_CREATE_FOLDER));
        EXPECT_FALSE(::IsWindowEnabled(b.Item(IDC_ET_CREATE_FOLDER)));
        PutText(b.panel, IDC_ET_LOCATION, L"C:\\safe");
        Click(b.window, IDOK);
    }));
    EXPECT_TRUE(chooser.panel.createArchiveFolder);
    EXPECT_EQ(0, settings_.Manager().GetBool(Option::CreateFilenameFolderUnderSelectedFolder));
    EXPECT_EQ(L"<missing>", settings_.Stored(L"CreateFilenameFolderUnderSelectedFolder"));
}

// The check is handed over as a plain function, which can't capture a test's variables, so its
// answer comes from this global. It ignores the path and gives the same answer for whatever folder
// is chosen.
bool g_needsElevation = false;
bool AnswerElevation(const wchar_t*)
{
    return g_needsElevation;
}

TEST_F(ExtractToDlgTest, SelectedFilesAndTheElevationRule)
{
    // With no files selected, "Selected files" is greyed and "All files" is chosen. With three
    // selected, the choice is enabled and already made.
    for (const int selected : {0, 3}) {
        SCOPED_TRACE(selected);
        ExtractToDlg chooser(FALSE, selected, FALSE);
        EXPECT_EQ(2, RunChooser(chooser, L"", folder_.Path(), [&](const Browser& b) {
            EXPECT_EQ(selected != 0, ::IsWindowEnabled(b.Item(IDC_ET_SELECTED_FILES)) != FALSE);
            EXPECT_EQ(selected != 0, IsChecked(b.panel, IDC_ET_SELECTED_FILES));
            EXPECT_EQ(selected == 0, IsChecked(b.panel, IDC_ET_ALL_FILES));
            Click(b.window, IDCANCEL);
        }));
    }

    // Switched on after the loop, so the runs above use the normal check. From here on every
    // folder counts as one that needs elevation.
    g_needsElevation = true;
    ExtractToDlgBack::SetElevationCheckForTesting(&AnswerElevation);
    ExtractToDlg chooser(FALSE, 2, FALSE);
    EXPECT_EQ(2, RunChooser(chooser, L"", folder_.Path(), [&](const Browser& b) {
        EXPECT_TRUE(b.LocationBecomes(folder_.Path()));
        // Where elevation is needed, "All files" leaves OK enabled and marks it with the shield.
        // "Selected files" disables OK and removes the shield, and going back to "All files"
        // enables it again.
        ClickButton(b.panel, IDC_ET_ALL_FILES);
        EXPECT_TRUE(::IsWindowEnabled(b.Ok()));
        EXPECT_TRUE(chooser.IsOkShielded());
        ClickButton(b.panel, IDC_ET_SELECTED_FILES);
        EXPECT_FALSE(::IsWindowEnabled(b.Ok()));
        EXPECT_FALSE(chooser.IsOkShielded());
        // A selection in the tree keeps OK off while "Selected files" holds.
        b.SelectFolder(SpecialFolder(CSIDL_PERSONAL));
        // The folder's arrival has to be seen before OK is checked, since a new selection is the
        // moment at which OK could be switched on by mistake.
        EXPECT_TRUE(b.LocationBecomes(WithBackslash(SpecialFolder(CSIDL_PERSONAL))));
        EXPECT_FALSE(::IsWindowEnabled(b.Ok()));
        ClickButton(b.panel, IDC_ET_ALL_FILES);
        EXPECT_TRUE(::IsWindowEnabled(b.Ok()));
        Click(b.window, IDCANCEL);
    }));
}

TEST_F(ExtractToDlgTest, TheRenameOfTheLocationFolderIsFollowed)
{
    const std::wstring fresh = folder_ / L"New Folder";
    const std::wstring renamed = folder_ / L"Photos";
    const std::wstring another = folder_ / L"another";
    const std::wstring anotherRenamed = folder_ / L"another one";
    for (const std::wstring& made : {fresh, another})
        ::CreateDirectoryW(made.c_str(), nullptr);
    ExtractToDlg chooser(FALSE, 0, FALSE);
    // The start path is given without a backslash and the Location shows it with one, so a rename
    // notice, which carries the bare path, has to be matched across that difference.
    EXPECT_EQ(2, RunChooser(chooser, L"", fresh, [&](const Browser& b) {
        EXPECT_TRUE(b.LocationBecomes(fresh + L"\\"));
        // An unrelated folder is renamed first. The Location must still name the start folder
        // after that, so that the second notice finds it. Both folders are moved before their
        // notice goes out, and SHCNF_FLUSH holds the call until the notice has been delivered.
        ASSERT_TRUE(::MoveFileW(another.c_str(), anotherRenamed.c_str()));
        ::SHChangeNotify(SHCNE_RENAMEFOLDER, SHCNF_PATHW | SHCNF_FLUSH, another.c_str(), anotherRenamed.c_str());
        ASSERT_TRUE(::MoveFileW(fresh.c_str(), renamed.c_str()));
        ::SHChangeNotify(SHCNE_RENAMEFOLDER, SHCNF_PATHW | SHCNF_FLUSH, fresh.c_str(), renamed.c_str());
        EXPECT_TRUE(b.LocationBecomes(renamed + L"\\")) << b.Location();
        Click(b.window, IDCANCEL);
    }));
}

TEST_F(ExtractToDlgTest, NineRecentLocationsNewestFirstAndCancelChangesNothing)
{
    std::vector<std::wstring> stored;
    for (int i = 1; i <= 9; ++i)
        stored.push_back(L"C:\\recent" + std::to_wstring(i) + L"\\");
    StoreRecent(stored);
    settings_.Manager().GetStorage().SetBool(Option::ReplaceDialogAll, 0);

    ExtractToDlg cancelled(FALSE, 0, FALSE);
    EXPECT_EQ(2, RunChooser(cancelled, L"", folder_.Path(), [&](const Browser& b) {
        // The start folder is shown above the stored locations, which makes ten lines in the box
        // although nine are stored.
        std::vector<std::wstring> shown {folder_.Path()};
        shown.insert(shown.end(), stored.begin(), stored.end());
        EXPECT_EQ(shown, Entries(b.panel, IDC_ET_LOCATION));
        // A policy, a box and the text are all changed before Cancel. The checks after the run
        // show that none of the three was kept: the box reaches the registry on OK, not on the
        // click.
        Choose(b.panel, IDC_ET_DUPLICATES, 2);
        ClickButton(b.panel, IDC_ET_OPEN_FOLDER);
        PutText(b.panel, IDC_ET_LOCATION, L"C:\\never");
        Click(b.window, IDCANCEL);
    }));
    EXPECT_EQ(stored, StoredRecent());
    EXPECT_EQ(0, settings_.Manager().GetBool(Option::ReplaceDialogAll));
    EXPECT_EQ(L"<missing>", settings_.Stored(L"OpenFolderAfterExtract"));

    ExtractToDlg confirmed(FALSE, 0, FALSE);
    EXPECT_EQ(1, RunChooser(confirmed, L"", folder_.Path(), [&](const Browser& b) {
        PutText(b.panel, IDC_ET_LOCATION, L"C:\\newest");
        Click(b.window, IDOK);
    }));
    std::vector<std::wstring> expected {L"C:\\newest\\"};
    expected.insert(expected.end(), stored.begin(), stored.end() - 1);
    EXPECT_EQ(expected, StoredRecent());
}

// Does without the fixture, because its SetUp marks the plug-ins as loaded and there would be no
// wait to observe.
TEST(ExtractToDlgWait, WhileThePluginsLoadTheBrowserWaits)
{
    Settings settings(L"ExtractToWait"); // a mediator whose plug-ins are not loaded
    ModeManager mode;
    settings.TheMediator().SetModeManager(&mode);
    ScratchFolder folder;
    ExtractToDlg chooser(FALSE, 0, FALSE);
    EXPECT_EQ(2, RunChooser(chooser, L"", folder.Path(), [&](const Browser& b) {
        // The whole browser is disabled during the wait, and the Language list is greyed and
        // empty, since it is filled only after the plug-ins are there.
        EXPECT_FALSE(::IsWindowEnabled(b.window));
        EXPECT_TRUE(chooser.panel.waitingForPlugins);
        EXPECT_FALSE(::IsWindowEnabled(b.Item(IDC_ET_LANGUAGE)));
        EXPECT_EQ(0, ::SendMessageW(b.Item(IDC_ET_LANGUAGE), CB_GETCOUNT, 0, 0));
        // TRUE from WM_SETCURSOR means that the window has dealt with the cursor itself and the
        // default handling is skipped. The message is sent as the system would send it for a mouse
        // move over the client area.
        EXPECT_EQ(TRUE, ::SendMessageW(b.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(b.window),
                                       MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
        ToolTest::MarkPluginsLoaded(); // sets the flag and posts 1034 to the panel
        // The notice is posted and not sent, so the panel handles it some time after the call
        // returns. Cancel can be clicked only once the window is enabled again.
        EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(b.window) != FALSE; }, 10000));
        EXPECT_FALSE(chooser.panel.waitingForPlugins);
        EXPECT_TRUE(::IsWindowEnabled(b.Item(IDC_ET_LANGUAGE)));
        Click(b.window, IDCANCEL);
    }));
    // As in the fixture, the local mode manager is destroyed before the settings, so the mediator
    // must let go of it first.
    settings.TheMediator().SetModeManager(nullptr);
}

// --- the Language list over real archives ------------------------------------------------

// The folder of archives the host made (make-extract-to-archives.py).
std::wstring HostArchives()
{
    wchar_t folder[MAX_PATH] = {};
    // Zero is the answer for an unset variable and for an empty one. Both give an empty string, on
    // which the language test skips itself.
    if (!::GetEnvironmentVariableW(L"MEKTO_EXTRACT_TO_ARCHIVES", folder, MAX_PATH))
        return L"";
    return WithBackslash(folder);
}

// A KOB archive with one stored entry, by the project's KOB writer.
std::wstring WriteKob(const ScratchFolder& folder)
{
    // Built from the inside out, because push_back stores a copy: the block needs its data before
    // it joins the file, and the file its block before it joins the layout. Later changes to the
    // locals would not reach the archive.
    EngineTest::KobArchiveLayout layout;
    EngineTest::KobFileLayout file;
    file.path = "readme.txt";
    EngineTest::KobBlockLayout block;
    const std::string text = "A file for the extract-to chooser.";
    block.data.assign(text.begin(), text.end());
    file.blocks.push_back(block);
    layout.files.push_back(file);
    const EngineTest::Bytes bytes = EngineTest::KobArchive(layout);
    // The string is made from the iterator range and not from a pointer, so zero bytes in the
    // archive don't cut it short.
    return folder.WriteFile(L"names.kob", std::string(bytes.begin(), bytes.end()));
}

// One run of the language test. The archive, languageFixed and current are what the chooser is
// given; the remaining fields are what the list must show and what OK must leave in the mode
// manager.
struct LanguageCase {
    const wchar_t* what;
    std::wstring archive;
    BOOL languageFixed;
    std::int32_t current;      // the mode manager's code page
    bool offersUnicode;        // "Auto Select" first and "UNICODE" last
    std::wstring selected;     // the text shown selected; empty: an empty list
    bool enabled;
    std::int32_t stored;       // the code page OK gives the mode manager
};

std::wstring CodePageCaption(ModeManager& mode, std::int32_t codePage)
{
    // The map leads from a code page to the id of its caption. at() throws for a code page that
    // isn't listed, so a wrong number in a test row fails at once.
    return Text(mode.GetLanguages().GetCaptionReverseMap().at(codePage));
}

TEST_F(ExtractToDlgTest, TheLanguageListFollowsTheArchivesFormat)
{
    const std::wstring host = HostArchives();
    // An ordinary run has no host archives, so the test is reported as skipped and not as passed.
    if (host.empty())
        GTEST_SKIP() << "runs as ui_dialogs_ExtractToDlgChecks.LanguageList with the host's archives";
    ToolTest::Formats formats(std::vector<std::wstring> {L"Zip", L"Kob"});
    const std::wstring korean = CodePageCaption(mode_, 949);
    const std::wstring unicode = Text(IDS_CODEPAGE_UNICODE);
    // The format can override the current code page. From 949, the KOB archive shows UNICODE,
    // greyed, and OK stores 65001, while the text file empties the list and OK stores -1, the
    // automatic choice. For ZIP the current value is kept, and a fixed language shows 932 but
    // can't be changed.
    const LanguageCase cases[] = {
        {L"zip by Debian's zip", host + L"plain.zip", FALSE, 949, true, korean, true, 949},
        {L"zip, automatic", host + L"plain.zip", FALSE, -1, true, Text(IDS_ET_AUTO_SELECT), true, -1},
        {L"first volume of zip -s", host + L"split.z01", FALSE, 949, true, korean, true, 949},
        {L"KOB by the project's writer", WriteKob(folder_), FALSE, 949, true, unicode, false, 65001},
        {L"a text file", host + L"notes.txt", FALSE, 949, false, L"", true, -1},
        {L"language fixed", host + L"plain.zip", TRUE, 932, true, CodePageCaption(mode_, 932), false, 932},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.what);
        // OK in the row before has changed the manager's code page, for example to 65001 after the
        // KOB archive, so each row sets its own starting value before the chooser is made.
        mode_.GetLanguages().SetChosenCodePage(c.current);
        ExtractToDlg chooser(FALSE, 0, c.languageFixed);
        EXPECT_EQ(1, RunChooser(chooser, c.archive, folder_.Path(), [&](const Browser& b) {
            const std::vector<std::wstring> entries = Entries(b.panel, IDC_ET_LANGUAGE);
            EXPECT_EQ(c.selected, SelectedText(b.panel, IDC_ET_LANGUAGE));
            EXPECT_EQ(c.enabled, ::IsWindowEnabled(b.Item(IDC_ET_LANGUAGE)) != FALSE);
            if (c.selected.empty()) {
                EXPECT_TRUE(entries.empty());
            } else {
                // The OS language, the 34 listed code pages, and for Unicode
                // formats and ZIP the two choices around them.
                ASSERT_EQ(c.offersUnicode ? 37u : 35u, entries.size());
                // The size check above ends the driver on a mismatch, so front() and back() are
                // not called on an empty list. "Auto Select" goes before the OS language when it
                // is offered, and otherwise the OS language comes first.
                EXPECT_EQ(c.offersUnicode ? Text(IDS_ET_AUTO_SELECT) : Text(IDS_CODEPAGE_OS_LANGUAGE), entries.front());
                if (c.offersUnicode) {
                    EXPECT_EQ(unicode, entries.back());
                }
            }
            // The runs end with OK, not Cancel, because the expected code page is the one that OK
            // hands to the mode manager.
            Click(b.window, IDOK);
        }));
        EXPECT_EQ(c.stored, mode_.GetLanguages().GetChosenCodePage());
    }
}

// --- templates, strings and pictures ----------------------------------------------------------

TEST(ExtractToDlgResources, TheTemplateStringsAndPicturesExistInBothLanguages)
{
    const LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    const LANGID korean = MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN);
    const std::vector<DWORD> controls = ControlIds(IDD_EXTRACT_TO, english);
    ASSERT_EQ(22u, controls.size());
    // The vectors are compared whole, so the Korean template must have the same ids in the same
    // order as the English one.
    EXPECT_EQ(controls, ControlIds(IDD_EXTRACT_TO, korean));
    // The order matters: englishTexts is filled in step with this array, and index 9, checked
    // below, is IDS_ET_DUPLICATE_RENAME. A new id belongs after it, or the index has to change
    // too.
    const UINT strings[] = {IDS_ET_EXTRACT_BUTTON, IDS_ET_CANCEL_BUTTON, IDS_ET_TITLE, IDS_ET_TITLE_SAFE_FOLDER,
        IDS_ET_DUPLICATE_ASK, IDS_ET_DUPLICATE_SKIP, IDS_ET_DUPLICATE_OVERWRITE, IDS_ET_DUPLICATE_NEWER,
        IDS_ET_DUPLICATE_OLDER, IDS_ET_DUPLICATE_RENAME, IDS_ET_AUTO_SELECT, IDS_CODEPAGE_UNICODE,
        IDS_ET_NO_SAFE_FOLDER_HERE, IDS_ET_INVALID_LOCATION};
    std::vector<std::wstring> englishTexts;
    for (const LANGID language : {english, korean}) {
        Base::SetResourceLanguage(language);
        for (const UINT id : strings) {
            const std::wstring text = Base::LoadResourceText(id);
            EXPECT_FALSE(text.empty()) << "string " << id << ", language " << language;
            if (language == english)
                englishTexts.push_back(text);
        }
    }
    // The loop ends on Korean. Without this reset, texts loaded by later tests in the same process
    // would come from that language.
    Base::SetResourceLanguage(0);
    EXPECT_EQ(L"Rename as \"filename(number).format\"", englishTexts[9]);
    for (const UINT picture : {IDB_ET_GO_PRESSED, IDB_ET_GO_DISABLED, IDB_ET_GO_HOT, IDB_ET_GO_NORMAL})
        EXPECT_NE(nullptr, ::FindResourceW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(picture), RT_BITMAP));
}

// --- pictures -----------------------------------------------------------------------------------

// Each quick-location button is wide enough for its whole name, written in
// the toolbar's font inside the button less its padding and an edge on either
// side, and the strip holds the buttons.
void ExpectQuickLocationNamesFit(const ExtractToDlgBack& panel)
{
    const HWND toolbar = panel.Toolbar();
    ASSERT_NE(nullptr, toolbar);
    // The low word of the answer is the horizontal padding, the part that takes room from the
    // name.
    const DWORD padding = static_cast<DWORD>(::SendMessageW(toolbar, TB_GETPADDING, 0, 0));
    HDC dc = ::GetDC(toolbar);
    // A fresh device context has the default font. The toolbar's own font has to be selected
    // before measuring, and the previous one put back before the context is released.
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(toolbar, WM_GETFONT, 0, 0)));
    RECT strip {};
    ::GetClientRect(::GetParent(toolbar), &strip);
    for (int i = 0; i < ExtractToDlgBack::kQuickLocationCount; ++i) {
        const std::wstring& name = panel.quickLocations[i].name;
        SIZE text {};
        ::GetTextExtentPoint32W(dc, name.c_str(), static_cast<int>(name.size()), &text);
        RECT item {};
        ::SendMessageW(toolbar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&item));
        // What is left for the name: a button 80 pixels wide with a padding of 7 and edges of 2
        // has 80 - 7 - 4 = 69 pixels.
        const int room = item.right - item.left - LOWORD(padding) - 2 * ::GetSystemMetrics(SM_CXEDGE);
        EXPECT_GE(room, text.cx) << "quick location " << i;
        EXPECT_LE(item.right, strip.right) << "quick location " << i;
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(toolbar, dc);
}

std::string Narrow(const std::wstring& text)
{
    // With -1 as the length, the size includes the terminating zero. "ab" gives 3, so the string
    // is made 2 long and the second call's zero lands on the string's own terminator. A size of 1
    // is an empty text and 0 a failed conversion; both give an empty string.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
    return out;
}

// Every text of the panel is whole: a check box's or radio button's text fits
// beside its box, a label's text within the label, and no two of the panel's
// visible controls overlap.
void ExpectPanelTextsFit(const ExtractToDlgBack& panel, const char* when)
{
    SCOPED_TRACE(when);
    const HWND window = panel.m_hWnd;
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    struct Shown {
        int id;
        RECT rect;
    };
    std::vector<Shown> shown;
    // Walks the panel's direct children, so the adopted tree is included, while controls inside
    // the strip are not looked at one by one.
    for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const int id = ::GetDlgCtrlID(child);
        // The places of the browser's OK, Cancel and grip count though hidden.
        const bool place = id == IDC_ET_OK_PLACE || id == IDC_ET_CANCEL_PLACE || id == IDC_ET_GRIP_PLACE;
        if (!place && !::IsWindowVisible(child))
            continue;
        RECT rect {};
        ::GetWindowRect(child, &rect);
        ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        wchar_t kind[64] = {};
        ::GetClassNameW(child, kind, 64);
        const std::wstring text = TextOf(child);
        const LONG style = static_cast<LONG>(::GetWindowLongPtrW(child, GWL_STYLE));
        // The low style bits mean different things for different window classes, so they are used
        // only together with the class name just read.
        const int type = style & BS_TYPEMASK;
        const bool box = ::_wcsicmp(kind, L"Button") == 0 &&
                         (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX || type == BS_AUTORADIOBUTTON ||
                          type == BS_RADIOBUTTON);
        // SS_LEFT, SS_CENTER and SS_RIGHT are the lowest static types, 0 to 2. The higher ones
        // include icons, bitmaps and frames, which have no line of text to measure.
        const bool label = ::_wcsicmp(kind, L"Static") == 0 && (style & SS_TYPEMASK) <= SS_RIGHT;
        if ((box || label) && !place && !text.empty()) {
            HDC dc = ::GetDC(child);
            HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(child, WM_GETFONT, 0, 0)));
            // DT_CALCRECT measures without drawing. DrawTextW also leaves out the ampersand that
            // marks an access key, which GetTextExtentPoint32W would count as a letter.
            RECT measured {0, 0, 0, 0};
            ::DrawTextW(dc, text.c_str(), -1, &measured, DT_CALCRECT | DT_SINGLELINE);
            SIZE zero {};
            ::GetTextExtentPoint32W(dc, L"0", 1, &zero);
            ::SelectObject(dc, old);
            ::ReleaseDC(child, dc);
            // The box and the gap before the text, as the button draws them.
            const int before = box ? ::MulDiv(12, dpi, 96) + 1 + zero.cx / 2 : 0;
            // The width in front of a button's text grows with the DPI: at 144 DPI and with a
            // digit 8 pixels wide it is 18 + 1 + 4 = 23 pixels. A label has nothing in front, so
            // its whole width is available.
            EXPECT_LE(measured.right + before, rect.right - rect.left)
                << "control " << id << " cuts its text off: " << Narrow(text);
        }
        shown.push_back({id, rect});
    }
    // The inner loop starts after the outer index, so a pair is checked once and a control is not
    // compared with itself.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            RECT both {};
            // The right and bottom edges are not part of a rectangle, so controls that merely
            // touch, such as 0 to 10 and 10 to 20, do not count as overlapping.
            EXPECT_FALSE(::IntersectRect(&both, &shown[i].rect, &shown[j].rect))
                << "controls " << shown[i].id << " and " << shown[j].id << " overlap: "
                << RectText(shown[i].rect) << " and " << RectText(shown[j].rect);
        }
    }
}

void PhotographBothForms(const std::wstring& suffix)
{
    for (const bool safeFolder : {false, true}) {
        ScratchFolder folder;
        ::CreateDirectoryW((folder / L"Reports").c_str(), nullptr);
        // Three selected files enable the "Selected files" choice, so the pictures show both radio
        // buttons in use.
        ExtractToDlg chooser(safeFolder, 3, FALSE);
        RunChooser(chooser, L"", folder.Path(), [&](const Browser& b) {
            EXPECT_TRUE(b.LocationBecomes(folder.Path()));
            ExpectQuickLocationNamesFit(chooser.panel);
            ExpectPanelTextsFit(chooser.panel, "as opened");
            // The form and the suffix go into the name, as in ExtractToDlg-safe-144dpi, so the
            // pictures of one run don't replace each other. The picture is taken before the window
            // is shrunk.
            DialogTest::Photograph(b.window, std::wstring(L"ExtractToDlg") + (safeFolder ? L"-safe" : L"") + suffix);
            // Made as small as it lets itself be.
            ::SetWindowPos(b.window, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            // The smallest size is where controls are most likely to collide or cut their text.
            // The window stops at its own minimum, not at the 100 by 100 asked for.
            ExpectPanelTextsFit(chooser.panel, "at its minimum size");
            Click(b.window, IDCANCEL);
        });
    }
}

TEST(ExtractToDlgScreenshot, NormalAndSafeFolderForms)
{
    Settings settings(L"ExtractToShot");
    ToolTest::MarkPluginsLoaded();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kRecentKey);
    StoreRecent({L"C:\\Users\\Public\\Downloads\\", L"D:\\Projects\\Quarterly reports\\"});
    PhotographBothForms(L"");
}

// Run by ExtractToDlgScreenshot.At144Dpi in a child process started at that DPI.
TEST(ExtractToDlgDpiChild, BothFormsAndTheMinimumWidth)
{
    const int dpi = ChildDpi();
    // ChildDpi answers 0 in an ordinary run, where the DPI is not the one this test is about, so
    // the test skips itself.
    if (dpi == 0)
        GTEST_SKIP() << "runs in the child process of ExtractToDlgScreenshot.At144Dpi";
    Settings settings(L"ExtractToDpi");
    ToolTest::MarkPluginsLoaded();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kRecentKey);
    ExtractToDlg chooser(FALSE, 0, FALSE);
    ScratchFolder folder;
    RunChooser(chooser, L"", folder.Path(), [&](const Browser& b) {
        // The panel's minimum width is 510 pixels at 96 DPI and scales with it: at 144 DPI it must
        // be 510 * 144 / 96 = 765.
        EXPECT_EQ(::MulDiv(510, dpi, 96), chooser.panel.minimumRect.Width());
        CRect outer;
        ::GetWindowRect(b.window, &outer);
        EXPECT_GE(outer.Width(), chooser.panel.minimumRect.Width());
        Click(b.window, IDCANCEL);
    });
    PhotographBothForms(L"-" + std::to_wstring(dpi) + L"dpi");
}

TEST(ExtractToDlgScreenshot, At144Dpi)
{
    // The filter restricts the child process to the DPI test, and a result of 0 means that its
    // checks held, so a failure at 144 DPI also fails this run.
    EXPECT_EQ(0u, RunSelfAtDpi(144, L"ExtractToDlgDpiChild.*"));
}

} // namespace
