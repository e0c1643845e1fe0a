// The options dialog driven as a user would: every page and sub-page on
// screen, OK and Cancel judged from the registry, the notice to another
// process, a failed apply, the resets, and each page's own rules. Pages that
// exist only on older Windows run in a copy of this program that Wine
// presents as that Windows.

#include "ui/mainwindow/ConfigDlg.h"
#include "ui/mainwindow/ConfigPage2.h"
#include "ui/mainwindow/ConfigPage4.h"
#include "ui/mainwindow/ConfigPage5.h"
#include "ui/mainwindow/ConfigPageSecurity.h"

#include "DialogTestSupport.h"

#include "app/MRUList.h"
#include "app/OptionTable.h"
#include "app/ProductKeys.h"
#include "commands/EventNotifier.h"
#include "platform/DisplayText.h"
#include "platform/ResourceText.h"
#include "platform/UniqueHandle.h"
#include "platform/tests/DesktopDpi.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/DialogTemplates.h"
#include "platform/tests/FolderTree.h"
#include "platform/tests/WindowTexts.h"
#include "platform/tests/WindowsVersions.h"
#include "resources/OptionIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/ContextManager.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace MektoTest;
using DialogTest::Settings;

// The helpers Stored, Store and StoreText read and write here, below HKEY_CURRENT_USER, so a test
// names a value and not its key.
const wchar_t kConfigPath[] = L"Software\\Quorbel\\Mekto\\Config";
// Carries the expected page variant, a number written as text, to the copy of this program that
// runs under another Windows.
const wchar_t kChildVariable[] = L"MEKTO_CONFIG_CHILD";
// Carries the parent's registry root to the second process. When it is unset,
// ConfigDlgNotifierChild skips itself, so a plain run of the whole suite does not wait for a
// parent.
const wchar_t kRootVariable[] = L"MEKTO_CONFIG_REGISTRY_ROOT";

std::wstring Text(UINT id)
{
    return Base::LoadResourceText(id);
}

// Passed through EnumChildWindows by address: id is what to look for, found the answer, which
// stays null when nothing matched.
struct DescendantSearch {
    int id;
    HWND found;
};

// Enumeration callback: TRUE goes on, FALSE stops at the first match. The visibility asked for is
// the parent's, not the control's own. That passes over controls on pages not shown now, yet still
// finds a control that its page has hidden, which the security test needs when it checks that the
// note is invisible.
BOOL CALLBACK MatchDescendant(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<DescendantSearch*>(param);
    if (::GetDlgCtrlID(window) != search->id || !::IsWindowVisible(::GetParent(window)))
        return TRUE;
    search->found = window;
    return FALSE;
}

// A control on the page shown now (pages sit inside the page area).
HWND Control(HWND dialog, int id)
{
    // Null comes back when no shown page holds the id. Checked and Enabled then both answer false,
    // so a test that depends on the control being there asserts on the handle first.
    DescendantSearch search {id, nullptr};
    ::EnumChildWindows(dialog, MatchDescendant, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool Checked(HWND dialog, int id)
{
    return ::SendMessageW(Control(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool Enabled(HWND dialog, int id)
{
    return ::IsWindowEnabled(Control(dialog, id)) != FALSE;
}

// A click on the control itself, so that a check box changes first.
void Press(HWND dialog, int id)
{
    ::SendMessageW(Control(dialog, id), BM_CLICK, 0, 0);
}

// BM_CLICK turns a check box round, so a click on a box already in the wanted state would undo it.
// The state is compared first, and the click still tells the page about the change as a user's
// would.
void SetChecked(HWND dialog, int id, bool on)
{
    if (Checked(dialog, id) != on)
        Press(dialog, id);
}

// The list belongs to the dialog itself and not to a page, hence GetDlgItem and not Control.
// Setting the item's state makes the list view notify its parent, as a click does, and that is
// what changes the page.
void ShowPage(HWND dialog, int page)
{
    const HWND list = ::GetDlgItem(dialog, IDC_CFG_PAGE_LIST);
    LVITEMW item {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(page), reinterpret_cast<LPARAM>(&item));
}

// The Explorer-menu page's tab, chosen as a click would.
void ShowTab(HWND dialog, int tab)
{
    // TCM_SETCURSEL moves the tab without sending TCN_SELCHANGE, so the notification is built by
    // hand and sent to the parent. Without it the tab would look chosen while the old sub-page
    // stayed.
    const HWND tabs = Control(dialog, IDC_CFG3_TABS);
    ::SendMessageW(tabs, TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
    NMHDR header {tabs, static_cast<UINT_PTR>(IDC_CFG3_TABS), static_cast<UINT>(TCN_SELCHANGE)};
    ::SendMessageW(::GetParent(tabs), WM_NOTIFY, IDC_CFG3_TABS, reinterpret_cast<LPARAM>(&header));
}

void SelectComboItem(HWND dialog, int id, int index)
{
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the page is told separately. The call returns when
    // the page's handler does; if the item opens a folder picker, that is after the picker has
    // closed, and such callers therefore run this on a thread of their own.
    const HWND combo = Control(dialog, id);
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageW(::GetParent(combo), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

std::wstring ComboItem(HWND dialog, int id, int index)
{
    const HWND combo = Control(dialog, id);
    // The message takes no buffer length, so an item must fit in 511 characters and its
    // terminator. An index out of range leaves the buffer as it was, which gives an empty text.
    wchar_t text[512] {};
    ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

int ComboCount(HWND dialog, int id)
{
    return static_cast<int>(::SendMessageW(Control(dialog, id), CB_GETCOUNT, 0, 0));
}

// Gives -1 (CB_ERR) when no item is selected.
int ComboSelection(HWND dialog, int id)
{
    return static_cast<int>(::SendMessageW(Control(dialog, id), CB_GETCURSEL, 0, 0));
}

// Waits for a message box over the dialog and answers it; its text.
std::wstring Answer(HWND dialog, int button)
{
    // The helper finds a modal window over the dialog, which may be a message box, the antivirus
    // sub-dialog or the shell's folder picker; here it is a message box.
    const HWND box = DialogTest::WaitForMessageBoxOver(dialog);
    // A marker in place of an empty text, so that a comparison with the expected question fails
    // with a readable reason.
    if (!box)
        return L"<no message box>";
    // The text is read before the answer is posted, because afterwards the box may be gone at any
    // moment.
    const std::wstring text = MessageTextOf(box);
    ::PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(button), 0);
    // Waiting until the box is gone keeps the next Answer from finding the same box again.
    WaitUntil([&] { return !::IsWindow(box); }, 30000);
    return text;
}

// Sends the command from a thread of its own while this one answers the
// question it raises.
std::wstring CommandAnswered(HWND dialog, UINT command, int button)
{
    // SendMessageW returns when the dialog has handled the command, which is after its question is
    // answered. On this thread it would block before Answer could run.
    std::thread sender([&] { ::SendMessageW(dialog, WM_COMMAND, command, 0); });
    const std::wstring text = Answer(dialog, button);
    // The join comes after the answer, as the other order would wait for ever. Once it returns,
    // the dialog has also acted on the answer, so the caller can check the controls at once.
    sender.join();
    return text;
}

// Runs the options dialog with the driver and answers how it ended.
INT_PTR Drive(ConfigDlg& dialog, const std::function<void(HWND)>& driver)
{
    // DoModal's result is passed on, so tests compare it with IDOK or IDCANCEL.
    return RunDriven(nullptr, [&] { return dialog.DoModal(); }, driver);
}

// Numbers come back as text as well: a DWORD of 1 reads as "1". A value that does not exist reads
// as "<missing>", which keeps it apart from a stored empty text.
std::wstring Stored(const wchar_t* name)
{
    return RegistryTest::GetText(HKEY_CURRENT_USER, kConfigPath, name);
}

void Store(const wchar_t* name, DWORD value)
{
    RegistryTest::SetDword(HKEY_CURRENT_USER, kConfigPath, name, value);
}

void StoreText(const wchar_t* name, const std::wstring& text)
{
    RegistryTest::SetString(HKEY_CURRENT_USER, kConfigPath, name, text);
}

// The record's lines that start with the prefix, in their order and with the prefix cut off:
// "VySTS_ExecuteAction|Qvt110_024" becomes "Qvt110_024". Calling rfind with position 0 looks at
// the start of the line alone.
std::vector<std::string> Events(const ServiceRecord& record, const std::string& prefix)
{
    std::vector<std::string> events;
    for (const std::string& line : record.Lines()) {
        if (line.rfind(prefix, 0) == 0)
            events.push_back(line.substr(prefix.size()));
    }
    return events;
}

// The usage events whose tag starts with the prefix ("Qvt110_").
std::vector<std::string> UsageEvents(const ServiceRecord& record, const std::string& prefix)
{
    // The tag is compared after Events has cut off the call's name. The underscore in the prefix
    // matters: "Qvt110_" does not match "Qvt1109_002", while "Qvt110" would.
    std::vector<std::string> events;
    for (const std::string& event : Events(record, "VySTS_ExecuteAction|")) {
        if (event.rfind(prefix, 0) == 0)
            events.push_back(event);
    }
    return events;
}

// The indexes, as text, of the columns whose changed flag is set in this process's live options.
// They are read from memory and not from the registry, so they show what OK left for the running
// program; the ratio column is "2".
std::vector<std::string> ColumnFlags()
{
    std::vector<std::string> set;
    const EnvironmentStorage& live = Mediator::GetInstance()->GetEnvironmentManager()->GetStorage();
    for (std::size_t column = 0; column < Option::ColumnSwitchCount; ++column) {
        if (live.GetColumnChanged(column))
            set.push_back(std::to_string(column));
    }
    return set;
}

// Makes Mekto the program that opens the extension, as the shell asks it.
void AssociateWithMekto(const std::wstring& extension, const std::wstring& program)
{
    // Two steps, as the shell looks it up: the extension's default value names a class, and the
    // class holds the open command. For ".zip" the class is "Mekto.zip". The extension must bring
    // its dot. The program is quoted because its path may hold spaces.
    RegistryTest::SetString(HKEY_CLASSES_ROOT, extension, nullptr, L"Mekto" + extension);
    RegistryTest::SetString(HKEY_CLASSES_ROOT, L"Mekto" + extension + L"\\shell\\open\\command", nullptr,
        L"\"" + program + L"\" \"%1\"");
}

std::wstring ThisProgram()
{
    wchar_t path[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}


// A variable that is unset and one that is set to an empty text both give an empty text. The
// variant test relies on this: an empty build means that the build is left as Windows presents it.
std::wstring ChildValue(const wchar_t* name)
{
    wchar_t value[MAX_PATH] {};
    return ::GetEnvironmentVariableW(name, value, MAX_PATH) ? value : L"";
}

// A dialog whose apply fails as long as the test says so, and which records
// whether it was asked to apply the associations.
class FailingApplyDlg : public ConfigDlg {
public:
    using ConfigDlg::ConfigDlg;
    // Tests switch this off between two presses of OK in the same dialog.
    bool fail = true;
    // One entry for each call, failed ones too, holding the argument it came with.
    std::vector<bool> applied;

protected:
    int ApplyWorkingCopy(bool applyAssociations) override
    {
        // Recorded before the outcome is decided, so a failed try counts.
        applied.push_back(applyAssociations);
        // Zero is the failure answer. The base class is not called then, so nothing reaches the
        // registry.
        return fail ? 0 : ConfigDlg::ApplyWorkingCopy(applyAssociations);
    }
};

// ---------------------------------------------------------------------------
// On screen.

TEST(ConfigDlgTemplates, EveryTemplateAndTextInEnglishAndKorean)
{
    const LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    const LANGID korean = MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN);
    for (const UINT id : {IDD_CONFIG, IDD_CONFIG_VIEW, IDD_CONFIG_ASSOCIATION, IDD_CONFIG_EXPLORER,
             IDD_CONFIG_EXPLORER_ARCHIVES, IDD_CONFIG_EXPLORER_FILES, IDD_CONFIG_EXPLORER_OTHERS, IDD_CONFIG_COMPRESS,
             IDD_CONFIG_EXTRACT, IDD_CONFIG_ASSOCIATION_WIN10, IDD_CONFIG_SECURITY, IDD_CONFIG_ASSOCIATION_RS3,
             IDD_CONFIG_ASSOCIATION_EXT_UI, IDD_VIRUS_CHECK_CONFIG}) {
        SCOPED_TRACE(id);
        // The ids are compared as ordered lists. The code reaches controls by id, so a translation
        // that lost, renumbered or reordered a control would differ here.
        const std::vector<DWORD> ids = ControlIds(id, english);
        // Two templates that both failed to load would give equal empty lists, so emptiness is
        // ruled out first.
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(ids, ControlIds(id, korean));
    }
    for (const LANGID language : {english, korean}) {
        Base::SetResourceLanguage(language);
        for (const UINT id : {IDS_CFG_ASK_RESET_PAGE, IDS_CFG_ASK_RESET_ALL, IDS_CFG_CHANGED_ELSEWHERE,
                 IDS_CFG_PAGE_SECURITY, IDS_CFG_TAB_OTHERS, IDS_CFG_TEST_FIRST + 3, IDS_CFG_TEMP_OWN,
                 IDS_CFG_FOLDER_FIRST + 4, IDS_TOKEN_ARCHIVE_PATH, IDS_CFG_ASK_ERASE_HISTORY})
            EXPECT_FALSE(Text(id).empty()) << id << " in " << language;
        // The help pages are placeholders: nothing reaches a real site.
        for (const UINT id : {IDS_CFG_ASSOCIATION_PAGE, IDS_CFG_FAST_HELP_PAGE, IDS_CFG_WARNING_HELP_PAGE,
                 IDS_CFG_EXCLUDE_HELP_PAGE, IDS_CFG_ANTIVIRUS_HELP_PAGE})
            EXPECT_NE(std::wstring::npos, Text(id).find(L".invalid/")) << id;
    }
    // The loop ends with Korean chosen; this takes the choice back, so that later tests in the
    // same process do not load Korean texts.
    Base::SetResourceLanguage(0);
    for (const UINT icon : {IDI_CONFIG_VIEW, IDI_CONFIG_ASSOCIATION, IDI_CONFIG_EXPLORER, IDI_CONFIG_COMPRESS,
             IDI_CONFIG_EXTRACT, IDI_CONFIG_SECURITY})
        EXPECT_NE(nullptr, ::FindResourceW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(icon), RT_GROUP_ICON));
}

// Each page is an entry of its own, with its pictures.
class ConfigDlgPageScreenshot : public ::testing::TestWithParam<int> {};

TEST_P(ConfigDlgPageScreenshot, EveryPageWithItsListItemAndTitle)
{
    Settings settings(L"ConfigShots");
    const int page = GetParam();
    ConfigDlg dialog(page, nullptr);
    Drive(dialog, [&](HWND window) {
        const HWND list = ::GetDlgItem(window, IDC_CFG_PAGE_LIST);
        // The search starts before the first item (-1) and gives the first selected one, or -1
        // when none is selected.
        EXPECT_EQ(page, static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED)));
        // Titles of pages 0 to 4 have ids in one run from IDS_CFG_PAGE_FIRST; page 5 has an id of
        // its own.
        EXPECT_EQ(Text(page == 5 ? IDS_CFG_PAGE_SECURITY : IDS_CFG_PAGE_FIRST + static_cast<UINT>(page)),
            ControlText(window, IDC_CFG_TITLE));
        EXPECT_EQ(page, dialog.CurrentPage());
        DialogTest::Photograph(window, L"ConfigDlg-page" + std::to_wstring(page));
        if (page == 2) {
            // Starts at 1 because tab 0 is already in the page's own picture.
            for (int tab = 1; tab < 3; ++tab) {
                ShowTab(window, tab);
                DialogTest::Photograph(window, L"ConfigDlg-page2-tab" + std::to_wstring(tab));
            }
        }
        if (page == 5) {
            ::PostMessageW(::GetParent(Control(window, IDC_SEC_CONNECT)), WM_COMMAND,
                MAKEWPARAM(IDC_SEC_CONNECT, BN_CLICKED), 0);
            // The button's command was posted, not sent: the sub-dialog is modal, and a sent
            // message would return only after it had closed, leaving nobody to photograph it.
            const HWND sub = DialogTest::WaitForMessageBoxOver(window);
            ASSERT_NE(nullptr, sub);
            DialogTest::Photograph(sub, L"ConfigDlg-antivirus");
            ::PostMessageW(sub, WM_COMMAND, IDCANCEL, 0);
            // The options dialog can take its own Cancel once the sub-dialog over it is gone.
            WaitUntil([&] { return !::IsWindow(sub); }, 30000);
        }
        Click(window, IDCANCEL);
    });
}

// Range leaves out its end, so the pages run from 0 to kPageCount - 1.
INSTANTIATE_TEST_SUITE_P(ConfigDlg, ConfigDlgPageScreenshot, ::testing::Range(0, ConfigDlg::kPageCount));

// The page each Windows gets, each in a copy of this program that Wine
// presents as that Windows, with the build the registry readers see: a copy
// (and an entry) each.
struct AssociationVariant {
    // The Windows the copy is presented as, in the form RunCurrentTestUnder takes.
    const wchar_t* windows;
    // Build and revision may be empty; the test then sets no build in the registry.
    const wchar_t* build;
    const wchar_t* revision;
    // The number GetVariant must give, kept as text because it travels in an environment variable.
    const wchar_t* variant;
};

// The entry's name ends in the Windows and its build.
void PrintTo(const AssociationVariant& c, std::ostream* out)
{
    // Empty parts bring no underscore: the third entry reads "win10_16299_308", the first just
    // "win7". The names are plain ASCII, so copying them character by character into a narrow
    // string loses nothing.
    const std::wstring name = std::wstring(c.windows) + (*c.build ? L"_" : L"") + c.build +
        (*c.revision ? L"_" : L"") + c.revision;
    *out << std::string(name.begin(), name.end());
}

class ConfigDlgVariantScreenshot : public ::testing::TestWithParam<AssociationVariant> {};

TEST_P(ConfigDlgVariantScreenshot, AssociationVariants)
{
    const AssociationVariant& c = GetParam();
    // This test body runs twice. In the parent the version is empty: it hands the case over in
    // environment variables, starts the same test under the other Windows and leaves. In the copy
    // the version is set, and the part below does the real work.
    if (ChildWindowsVersion().empty()) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.windows) + L" " + c.build + L"." + c.revision));
        ::SetEnvironmentVariableW(kChildVariable, c.variant);
        ::SetEnvironmentVariableW(L"MEKTO_CONFIG_BUILD", c.build);
        ::SetEnvironmentVariableW(L"MEKTO_CONFIG_UBR", c.revision);
        // The copy's failures are seen here through its exit code alone; 0 means that its checks
        // passed.
        EXPECT_EQ(0u, RunCurrentTestUnder(c.windows)) << "its output is above";
        // Later child processes would inherit these variables and take them for their own case, so
        // they are removed again.
        for (const wchar_t* variable : {kChildVariable, L"MEKTO_CONFIG_BUILD", L"MEKTO_CONFIG_UBR"})
            ::SetEnvironmentVariableW(variable, nullptr);
        return;
    }
    const std::wstring expected = ChildValue(kChildVariable);
    Settings settings(L"ConfigVariant");
    const std::wstring build = ChildValue(L"MEKTO_CONFIG_BUILD");
    // Set before the dialog is made, as the build and revision decide which association page it
    // picks.
    if (!build.empty())
        settings.Registry().SetWindowsBuild(build.c_str(), static_cast<DWORD>(_wtoi(ChildValue(L"MEKTO_CONFIG_UBR").c_str())));
    ConfigDlg dialog(1, nullptr);
    Drive(dialog, [&](HWND window) {
        EXPECT_EQ(_wtoi(expected.c_str()), dialog.GetVariant());
        DialogTest::Photograph(window, L"ConfigDlg-association-variant" + expected);
        Click(window, IDCANCEL);
    });
}

// Revisions 308 and 309 of build 16299 lie on the two sides of a border: the first still gets
// variant 2, the second variant 3. The Windows 7 and 8.1 entries need no build to get variants 0
// and 1.
INSTANTIATE_TEST_SUITE_P(ConfigDlg, ConfigDlgVariantScreenshot,
    ::testing::Values(AssociationVariant {L"win7", L"", L"", L"0"}, AssociationVariant {L"win81", L"", L"", L"1"},
        AssociationVariant {L"win10", L"16299", L"308", L"2"}, AssociationVariant {L"win10", L"16299", L"309", L"3"}));

TEST(ConfigDlgDpiChild, SecurityPageAtTheChildsDpi)
{
    // ChildDpi is 0 in an ordinary run. The test then skips itself, and ConfigDlgDpi starts it
    // again in a process of its own with the DPI to use.
    const int dpi = ChildDpi();
    if (dpi == 0)
        GTEST_SKIP() << "runs in the child process of ConfigDlgDpi";
    Settings settings(L"ConfigDpi");
    ConfigDlg dialog(2, nullptr);
    Drive(dialog, [&](HWND window) {
        DialogTest::Photograph(window, L"ConfigDlg-page2-" + std::to_wstring(dpi) + L"dpi");
        Click(window, IDCANCEL);
    });
}

TEST(ConfigDlgDpi, At144DotsPerInch)
{
    EXPECT_EQ(0u, RunSelfAtDpi(144, L"ConfigDlgDpiChild.*"));
}

// The shell-command controller opens the dialog at the page it is asked for.
TEST(ConfigDlgCallers, TheShellCommandControllerOpensItAtThePage)
{
    Settings settings(L"ConfigFromContext");
    Context::Manager controller;
    // No page has this number, so a dialog that never opened fails the comparison at the end.
    int shown = -1;
    RunDriven(nullptr, [&] {
        controller.ShowOptions(5);
        return 0;
    }, [&](HWND window) {
        const HWND list = ::GetDlgItem(window, IDC_CFG_PAGE_LIST);
        shown = static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        Click(window, IDCANCEL);
    });
    EXPECT_EQ(5, shown);
}

// ---------------------------------------------------------------------------
// OK, Cancel and the other processes.

TEST(ConfigDlgOk, RatioColumnWritesItsValueAndOnlyItsFlag)
{
    struct Case {
        const wchar_t* what;
        std::vector<bool> ratioClicks; // the states the box is set to, in order
        std::wstring stored;
        // Indexes of the columns whose changed flag must be set after OK.
        std::vector<std::string> flags;
    };
    // Both cases start with the ratio column on. Off alone stores 0 and sets the flag of column 2.
    // Off and on again ends where it began, so 1 is stored and no flag is set: the flag follows
    // the difference at OK, not the number of clicks.
    const Case cases[] = {
        {L"off", {false}, L"0", {"2"}},
        {L"off then on", {false, true}, L"1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings(L"ConfigRatio");
        Store(L"ShowColumnRatio", 1);
        // A neighbouring column that the user does not touch; its value and its flag must stay as
        // they are.
        Store(L"ShowColumnCRC", 0);
        const std::wstring before = settings.Registry().Export();
        ConfigDlg dialog(0, nullptr);
        EXPECT_EQ(IDOK, Drive(dialog, [&](HWND window) {
            for (const bool on : c.ratioClicks)
                SetChecked(window, IDC_CFG1_RATIO, on);
            Click(window, IDOK);
        }));
        EXPECT_EQ(c.stored, Stored(L"ShowColumnRatio"));
        EXPECT_EQ(L"0", Stored(L"ShowColumnCRC"));
        EXPECT_EQ(c.flags, ColumnFlags());
        // Every value the registry held before is still there, changed only
        // where the user changed it.
        const std::wstring after = settings.Registry().Export();
        std::size_t start = 0;
        while (start < before.size()) {
            const std::size_t end = before.find(L'\n', start);
            const std::wstring line = before.substr(start, end - start);
            // After a last line without a line break, find gives npos. The substring above then
            // takes the rest of the text, and moving the start to the end stops the loop.
            start = end == std::wstring::npos ? before.size() : end + 1;
            if (line.find(L"ShowColumnRatio") != std::wstring::npos || line.empty())
                continue;
            // Each old line is looked for anywhere in the new export, so values that OK adds are
            // allowed, while one that was lost or altered fails.
            EXPECT_NE(std::wstring::npos, after.find(line)) << testing::PrintToString(line);
        }
    }
}

TEST(ConfigDlgCancel, WritesNothingAndWakesNoOtherProcess)
{
    Settings settings(L"ConfigCancel");
    Store(L"ShowColumnRatio", 1);
    const std::wstring before = settings.Registry().Export();
    // Created before the dialog runs, and with manual reset, so a signal given while the dialog is
    // open stays visible until it is read here, whoever else waits on the event.
    Base::UniqueHandle notifier(::CreateEventW(nullptr, TRUE, FALSE, EventNotifier::kEventName));
    ConfigDlg dialog(0, nullptr);
    EXPECT_EQ(IDCANCEL, Drive(dialog, [&](HWND window) {
        SetChecked(window, IDC_CFG1_RATIO, false);
        ShowPage(window, 5);
        Press(window, IDC_SEC_NO_WARNING);
        Click(window, IDCANCEL);
    }));
    // The whole export is compared, so a value that was merely added would fail too.
    EXPECT_EQ(before, settings.Registry().Export());
    // A timeout of 0 only asks for the state; WAIT_TIMEOUT means that the event was not set.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), ::WaitForSingleObject(notifier.get(), 0));

    // The counterpart to the check above: an OK sets the same event, which shows that its silence
    // after Cancel means something.
    ConfigDlg applied(0, nullptr);
    EXPECT_EQ(IDOK, Drive(applied, [&](HWND window) { Click(window, IDOK); }));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), ::WaitForSingleObject(notifier.get(), 0)) << "OK tells the others";
    ::ResetEvent(notifier.get());
}

// The second process of ConfigDlgNotifier.
TEST(ConfigDlgNotifierChild, ReloadsWhenAnotherProcessPressesOk)
{
    const std::wstring root = ChildValue(kRootVariable);
    if (root.empty())
        GTEST_SKIP() << "runs in the process started by ConfigDlgNotifier";
    Settings settings(L"ConfigNotifierChild");
    // The parent's keys lie below the real root of the user's keys.
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    // Settings has just pointed the user's keys to a place of this process. That redirection is
    // dropped and the parent's root taken instead, so both processes read and write the same
    // values.
    ASSERT_TRUE(RegistryTest::RedirectToRoot(root));
    // Setting the event needs no more than the right to modify its state. The name comes from the
    // parent, which waits on it.
    Base::UniqueHandle ready(::OpenEventW(EVENT_MODIFY_STATE, FALSE, ChildValue(L"MEKTO_CONFIG_READY").c_str()));
    ConfigDlg dialog(0, nullptr);
    Drive(dialog, [&](HWND window) {
        EXPECT_TRUE(Checked(window, IDC_CFG1_RATIO));
        ShowPage(window, 5);
        EXPECT_TRUE(Checked(window, IDC_SEC_RECOMMENDED));
        // Back to page 0, as Checked finds the ratio box only while its page is shown. The ready
        // event is set after this, once the old values have been seen; earlier, the parent could
        // apply its change before this dialog had loaded.
        ShowPage(window, 0);
        ::SetEvent(ready.get());
        EXPECT_EQ(Text(IDS_CFG_CHANGED_ELSEWHERE), Answer(window, IDOK));
        // Every page shows what the other process applied.
        EXPECT_TRUE(WaitUntil([&] { return !Checked(window, IDC_CFG1_RATIO); }, 10000));
        ShowPage(window, 5);
        EXPECT_TRUE(Checked(window, IDC_SEC_NO_WARNING));
        Click(window, IDCANCEL);
    });
}

TEST(ConfigDlgNotifier, OkInOneProcessReloadsTheDialogOfAnother)
{
    Settings settings(L"ConfigNotifier");
    // Stored before the child starts, since the child expects to load the ratio box as checked.
    Store(L"ShowColumnRatio", 1);
    // The process id keeps two runs of this program at the same time from sharing one event.
    const std::wstring readyName = L"MektoConfigChildReady-" + std::to_wstring(::GetCurrentProcessId());
    Base::UniqueHandle ready(::CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));
    ::SetEnvironmentVariableW(kRootVariable, settings.Registry().RootPath().c_str());
    ::SetEnvironmentVariableW(L"MEKTO_CONFIG_READY", readyName.c_str());
    std::wstring commandLine = L"\"" + ThisProgram() + L"\" --gtest_filter=ConfigDlgNotifierChild.*";
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process {};
    // The command line is passed as writable memory because CreateProcessW may change it. The null
    // environment gives the child a copy of this process's variables as they are now, so they are
    // set before the call and can be removed right after it.
    const BOOL started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
        &startup, &process);
    ::SetEnvironmentVariableW(kRootVariable, nullptr);
    ::SetEnvironmentVariableW(L"MEKTO_CONFIG_READY", nullptr);
    // Asserted after the variables are removed, so that a failed start does not leave them behind
    // for later tests.
    ASSERT_TRUE(started);
    Base::UniqueHandle processHandle(process.hProcess);
    Base::UniqueHandle threadHandle(process.hThread);
    // The child's dialog must be open with the old values loaded before this process presses OK,
    // otherwise there would be nothing to reload.
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), ::WaitForSingleObject(ready.get(), 60000));

    ConfigDlg dialog(0, nullptr);
    EXPECT_EQ(IDOK, Drive(dialog, [&](HWND window) {
        SetChecked(window, IDC_CFG1_RATIO, false);
        ShowPage(window, 5);
        Press(window, IDC_SEC_NO_WARNING);
        Click(window, IDOK);
    }));
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), ::WaitForSingleObject(processHandle.get(), 120000));
    // Starts as a failure, so an exit code that could not be read does not pass.
    DWORD exitCode = 1;
    ::GetExitCodeProcess(processHandle.get(), &exitCode);
    EXPECT_EQ(0u, exitCode) << "the other process's dialog did not reload; its output is above";
}

TEST(ConfigDlgApply, AFailedApplyKeepsTheDialogAndItsPagesOpen)
{
    struct Case {
        const wchar_t* revision;
        bool associations;
    };
    // Build 16299 revision 309 gets the page with extension boxes, which
    // applies the associations; 308 the page that leaves them to the system.
    for (const Case c : {Case {L"309", true}, Case {L"308", false}}) {
        SCOPED_TRACE(c.revision);
        Settings settings(L"ConfigApply");
        settings.Registry().SetWindowsBuild(L"16299", static_cast<DWORD>(_wtoi(c.revision)));
        Store(L"ShowColumnRatio", 1);
        FailingApplyDlg dialog(0, nullptr);
        EXPECT_EQ(IDOK, Drive(dialog, [&](HWND window) {
            SetChecked(window, IDC_CFG1_RATIO, false);
            ::SendMessageW(window, WM_COMMAND, IDOK, 0);
            // OK was sent and not posted, so the failed apply is over by now, and a dialog that
            // was going to close would have started to.
            EXPECT_TRUE(::IsWindow(window));
            EXPECT_NE(nullptr, Control(window, IDC_CFG1_RATIO)) << "the pages are still there";
            EXPECT_FALSE(Checked(window, IDC_CFG1_RATIO)) << "with the user's values";
            // The failed try wrote nothing; the user's change is in the dialog alone.
            EXPECT_EQ(L"1", Stored(L"ShowColumnRatio"));
            // From here on the same dialog applies for real, so the second OK must store the value
            // that survived the failure.
            dialog.fail = false;
            Click(window, IDOK);
        }));
        // One entry for the failed try and one for the good one, both with the same answer: true
        // twice under revision 309, false twice under 308.
        EXPECT_EQ((std::vector<bool> {c.associations, c.associations}), dialog.applied);
        EXPECT_EQ(L"0", Stored(L"ShowColumnRatio"));
    }
}

TEST(ConfigDlgReset, AskFirstAndLeaveTheRememberedState)
{
    Settings settings(L"ConfigReset");
    // This revision gets the association page with the notification box, which the checks below
    // look at.
    settings.Registry().SetWindowsBuild(L"16299", 308);
    // A rule of 2 shows the notification box as off. Its reset value is 0, which shows it as on,
    // so each reset is visible in the box.
    Store(L"ExtensionCheckRule", 2);
    Store(L"ShowColumnRatio", 0);
    // The window's section size and the last extraction folder are remembered state and not
    // options on a page, so even the reset of everything must leave them alone.
    Store(L"MainLeftSectionSize", 333);
    StoreText(L"ExtractLastPath", L"C:\\kept");
    ConfigDlg dialog(1, nullptr);
    EXPECT_EQ(IDOK, Drive(dialog, [&](HWND window) {
        EXPECT_FALSE(Checked(window, IDC_CFG2_WIN10_NOTIFY));
        EXPECT_EQ(Text(IDS_CFG_ASK_RESET_PAGE), CommandAnswered(window, ID_CONFIG_RESET_PAGE, IDNO));
        EXPECT_FALSE(Checked(window, IDC_CFG2_WIN10_NOTIFY)) << "No changes nothing";
        EXPECT_EQ(Text(IDS_CFG_ASK_RESET_PAGE), CommandAnswered(window, ID_CONFIG_RESET_PAGE, IDYES));
        EXPECT_TRUE(Checked(window, IDC_CFG2_WIN10_NOTIFY));
        ShowPage(window, 0);
        EXPECT_FALSE(Checked(window, IDC_CFG1_RATIO)) << "only the shown page's group";
        EXPECT_EQ(Text(IDS_CFG_ASK_RESET_ALL), CommandAnswered(window, ID_CONFIG_RESET_ALL, IDNO));
        EXPECT_FALSE(Checked(window, IDC_CFG1_RATIO));
        EXPECT_EQ(Text(IDS_CFG_ASK_RESET_ALL), CommandAnswered(window, ID_CONFIG_RESET_ALL, IDYES));
        EXPECT_TRUE(Checked(window, IDC_CFG1_RATIO));
        Click(window, IDOK);
    }));
    EXPECT_EQ(L"0", Stored(L"ExtensionCheckRule"));
    EXPECT_EQ(L"1", Stored(L"ShowColumnRatio"));
    EXPECT_EQ(L"333", Stored(L"MainLeftSectionSize"));
    EXPECT_EQ(L"C:\\kept", Stored(L"ExtractLastPath"));
}

// ---------------------------------------------------------------------------
// View and association pages.

TEST(ConfigPage1, ClosingTheResultWindowAfterExtractionTurnsOpeningTheFolderOff)
{
    struct Case {
        const wchar_t* what;
        DWORD closeBefore;
        bool closeAfter;
        const wchar_t* openFolder;
    };
    // Folder opening starts switched on in all three cases. It is switched off only when the close
    // box goes from off to on in this dialog; a box that was on already, or that is turned off,
    // leaves it at 1.
    const Case cases[] = {
        {L"turned on", 0, true, L"0"},
        {L"left on", 1, true, L"1"},
        {L"turned off", 1, false, L"1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings(L"ConfigCloseExtract");
        Store(L"AutoCloseExtract", c.closeBefore);
        Store(L"OpenFolderAfterExtract", 1);
        ConfigDlg dialog(0, nullptr);
        EXPECT_EQ(IDOK, Drive(dialog, [&](HWND window) {
            SetChecked(window, IDC_CFG1_CLOSE_EXTRACT, c.closeAfter);
            Click(window, IDOK);
        }));
        EXPECT_EQ(c.openFolder, Stored(L"OpenFolderAfterExtract"));
    }
}

TEST(ConfigPage2, UnassociatedListFollowsEachChangedBox)
{
    using Values = std::array<int, kAssociationCount>;
    // Association options have the ids 18 to 59, and the arrays start at the first of them, so an
    // index is the id less 18: 36 for ZIP and 26 for RAR.
    const int zip = 54 - 18;
    const int rar = 44 - 18;
    Values loaded {};
    loaded[static_cast<std::size_t>(zip)] = 1;
    Values zipOff = loaded;
    zipOff[static_cast<std::size_t>(zip)] = 0;
    Values rarOn = loaded;
    rarOn[static_cast<std::size_t>(rar)] = 1;
    struct Case {
        const wchar_t* what;
        std::wstring old;
        Values values;
        std::wstring rebuilt;
    };
    // A box counts only when its value differs from the loaded one. ZIP going from 1 to 0 is
    // added, RAR going from 0 to 1 is dropped, and unchanged extensions stay listed or unlisted as
    // the old text had them. So ".rar;.arj;" with ZIP switched off gives ".arj;.rar;.zip;", in
    // option order and not in the old one.
    const Case cases[] = {
        {L"ZIP switched off is listed", L"", zipOff, L".zip;"},
        {L"unchanged entries are kept in option order", L".rar;.arj;", zipOff, L".arj;.rar;.zip;"},
        {L"switched on again drops it", L".zip;.rar;", rarOn, L".zip;"},
        {L"an unchanged box does not add itself", L"", loaded, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.rebuilt, ConfigPage2::RebuildUnassociated(c.old, c.values, loaded));
    }
}

// The classic page exists before Windows 8 only.
TEST(ConfigPage2, ClassicBoxesAllAndTheUnassociatedListUnderWindows7)
{
    // True in the parent, which has then run this test in a copy under Windows 7 and has nothing
    // left to do; the copy gets false and goes on.
    if (RunUnderVersions({L"win7"}))
        return;
    Settings settings(L"ConfigClassic");
    RegistryTest::ScratchFolder folder(L"ConfigClassic");
    AssociateWithMekto(L".zip", folder.MakeFile(L"Mekto.exe"));
    // Starts empty, so what is listed at the end comes from this dialog alone.
    StoreText(L"UnassociateExtensions", L"");
    Store(L"ExtensionCheckRule", 0);
    const UINT zipBox = IDC_CFG2_FIRST_EXTENSION + (54 - 18);
    ConfigDlg dialog(1, nullptr);
    EXPECT_EQ(IDOK, Drive(dialog, [&](HWND window) {
        ASSERT_EQ(ConfigDlg::ClassicPage, dialog.GetVariant());
        EXPECT_TRUE(Checked(window, static_cast<int>(zipBox))) << "associated when the page loaded";
        // At first only ZIP is associated. The button switches everything on as long as one box is
        // off, and everything off once all are on.
        Press(window, IDC_CFG2_ALL);
        EXPECT_TRUE(Checked(window, static_cast<int>(zipBox))) << "not all on: all go on";
        Press(window, IDC_CFG2_ALL);
        EXPECT_FALSE(Checked(window, static_cast<int>(zipBox))) << "all on: all go off";
        // Everything on again, then ZIP alone off. ZIP was on when the page loaded, so it is the
        // one box that changed to off and the one extension listed; the rest went from off to on.
        Press(window, IDC_CFG2_ALL);
        SetChecked(window, static_cast<int>(zipBox), false);
        Click(window, IDOK);
    }));
    EXPECT_EQ(L".zip;", Stored(L"UnassociateExtensions"));
    EXPECT_EQ(L"0", Stored(L"ExtensionCheckRule")) << "the notification box was left as it was";
}

TEST(ConfigPage2Win10, ButtonsAndLinkReachTheProgramStarts)
{
    Settings settings(L"ConfigWin10");
    settings.Registry().SetWindowsBuild(L"16299", 308);
    // The list of started programs is shared by the tests of this process, so what earlier ones
    // started is dropped.
    DialogTest::Launcher().starts.clear();
    ConfigDlg dialog(1, nullptr);
    Drive(dialog, [&](HWND window) {
        ASSERT_EQ(ConfigDlg::Win10Page, dialog.GetVariant());
        Press(window, IDC_CFG2_SET_ASSOCIATION);
        ::SendMessageW(::GetParent(Control(window, IDC_CFG2_LEARN_MORE)), WM_COMMAND,
            MAKEWPARAM(IDC_CFG2_LEARN_MORE, STN_CLICKED), reinterpret_cast<LPARAM>(Control(window, IDC_CFG2_LEARN_MORE)));
        // The notification box changed and back writes nothing at once.
        Press(window, IDC_CFG2_WIN10_NOTIFY);
        Press(window, IDC_CFG2_WIN10_NOTIFY);
        Click(window, IDCANCEL);
    });
    const std::wstring starts = DialogTest::LaunchedSoFar();
    EXPECT_NE(std::wstring::npos, starts.find(L"/name Microsoft.DefaultPrograms /page pageDefaultProgram")) << starts;
    EXPECT_NE(std::wstring::npos, starts.find(L"open " + Text(IDS_CFG_ASSOCIATION_PAGE))) << starts;
    // The value was missing before, and Cancel leaves it missing: not even a default is written.
    EXPECT_EQ(L"<missing>", Stored(L"ExtensionCheckRule"));
}

// The windows of the test's own thread that were disabled while it lived.
class DisabledWindows {
public:
    // A hook of this kind sees messages sent to the thread's windows before their procedures do.
    // For a hook on a thread of the same process the module handle can be null.
    DisabledWindows() { hook_ = ::SetWindowsHookExW(WH_CALLWNDPROC, &Hook, nullptr, ::GetCurrentThreadId()); }
    ~DisabledWindows() { ::UnhookWindowsHookEx(hook_); }
    static bool Includes(HWND window)
    {
        return std::find(windows_.begin(), windows_.end(), window) != windows_.end();
    }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM first, LPARAM second)
    {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(second);
        // EnableWindow sends WM_ENABLE with FALSE when it disables a window. The structure is read
        // only for HC_ACTION, when the hook's second parameter is certain to point to one.
        if (code == HC_ACTION && call->message == WM_ENABLE && call->wParam == FALSE)
            windows_.push_back(call->hwnd);
        return ::CallNextHookEx(nullptr, code, first, second);
    }
    HHOOK hook_;
    // Static because the system calls the hook procedure without any pointer to an object.
    static inline std::vector<HWND> windows_;
};

// Windows 8 and 8.1 have no Default Programs page to start: the button asks
// the system's advanced association window for Mekto, holding the page
// while a worker waits for it. Wine has no such window, so the wait ends
// unseen and the dialog is back as it was.
TEST(ConfigPage2ExtUI, DefaultProgramsHoldsThePageWhileTheSystemWindowIsAskedFor)
{
    if (RunUnderVersions({L"win81"}))
        return;
    Settings settings(L"ConfigExtUi");
    DialogTest::Launcher().starts.clear();
    DisabledWindows disabled;
    // Kept outside the driver, since it is looked up after the dialog has closed. By then just the
    // handle's value is compared; the window is not used.
    HWND page = nullptr;
    bool enabledAfter = false;
    ConfigDlg dialog(1, nullptr);
    Drive(dialog, [&](HWND window) {
        ASSERT_EQ(ConfigDlg::ExtUiPage, dialog.GetVariant());
        const HWND button = Control(window, IDC_CFG2_DEFAULT_PROGRAMS);
        ASSERT_NE(nullptr, button);
        page = ::GetParent(button);
        // Rules out that the page was disabled before the button was pressed, so the later finding
        // belongs to the click.
        EXPECT_FALSE(DisabledWindows::Includes(page));
        ::SendMessageW(button, BM_CLICK, 0, 0);
        // The click was sent, so its handler has finished, the wait for the worker included, and
        // both windows must take input again.
        enabledAfter = ::IsWindowEnabled(page) && ::IsWindowEnabled(window);
        Click(window, IDCANCEL);
    });
    EXPECT_TRUE(DisabledWindows::Includes(page)) << "the page was held while the worker ran";
    EXPECT_TRUE(enabledAfter);
    EXPECT_EQ(L"", DialogTest::LaunchedSoFar()) << "the system's window is not a program to start";
}

TEST(ConfigPage2Win10RS3, ExistingAssociationsStayAndAllReturnsToThem)
{
    Settings settings(L"ConfigRs3");
    settings.Registry().SetWindowsBuild(L"16299", 309);
    RegistryTest::ScratchFolder folder(L"ConfigRs3");
    const std::wstring mekto = folder.MakeFile(L"Mekto.exe");
    AssociateWithMekto(L".zip", mekto);
    // The box ids follow the option ids: the first box belongs to option 18, so ZIP, option 54, is
    // the box 36 places further on.
    const int zipBox = IDC_CFG2_FIRST_EXTENSION + (54 - 18);
    const int rarBox = IDC_CFG2_FIRST_EXTENSION + (44 - 18);
    DialogTest::Launcher().starts.clear();
    ConfigDlg dialog(1, nullptr);
    Drive(dialog, [&](HWND window) {
        ASSERT_EQ(ConfigDlg::Win10Rs3Page, dialog.GetVariant());
        EXPECT_TRUE(Checked(window, zipBox));
        EXPECT_FALSE(Enabled(window, zipBox)) << "an existing association cannot be taken away";
        EXPECT_TRUE(Enabled(window, rarBox));
        EXPECT_TRUE(Enabled(window, IDC_CFG2_RS3_ALL));
        Press(window, IDC_CFG2_RS3_ALL);
        EXPECT_TRUE(Checked(window, rarBox));
        // Here the second press does not clear everything as on the classic page: it goes back to
        // the loaded state, where RAR was off and ZIP on.
        Press(window, IDC_CFG2_RS3_ALL);
        EXPECT_FALSE(Checked(window, rarBox)) << "back to the loaded associations";
        EXPECT_TRUE(Checked(window, zipBox));
        ::SendMessageW(::GetParent(Control(window, IDC_CFG2_OPEN_SETTINGS)), WM_COMMAND,
            MAKEWPARAM(IDC_CFG2_OPEN_SETTINGS, STN_CLICKED), reinterpret_cast<LPARAM>(Control(window, IDC_CFG2_OPEN_SETTINGS)));
        Click(window, IDCANCEL);
    });
    EXPECT_NE(std::wstring::npos, DialogTest::LaunchedSoFar().find(L"ms-settings:defaultapps"))
        << DialogTest::LaunchedSoFar();

    // Every extension associated: the button has nothing to do.
    for (std::uint32_t id = 18; id < 60; ++id)
        AssociateWithMekto(GetOptionInfo(id)->valueName, mekto);
    // A new dialog, because the associations written above are seen when the page loads.
    ConfigDlg all(1, nullptr);
    Drive(all, [&](HWND window) {
        EXPECT_FALSE(Enabled(window, IDC_CFG2_RS3_ALL));
        Click(window, IDCANCEL);
    });
}

// ---------------------------------------------------------------------------
// Explorer menu.

TEST(ConfigPage3, EachSmartHeaderStateKeepsItsOwnChoices)
{
    Settings settings(L"ConfigExplorer");
    // Off at the start, so the page first shows the choices kept under names ending in _3; those
    // ending in _2 belong to the smart header switched on.
    Store(L"UseSmartHeaderCheck", 0);
    Store(L"ContextMenuOnArchive2_3", 1); // "Extract here" kept for the smart header off
    Store(L"ContextMenuOnArchive2_2", 1); // and for it on
    // Three different numbers, none of them 0 or 1, so that a write from a check box or a copy
    // from one name to another would show.
    Store(L"ContextMenuOnArchive9", 7);
    Store(L"ContextMenuOnArchive9_2", 8);
    Store(L"ContextMenuOnArchive9_3", 9);
    ConfigDlg dialog(2, nullptr);
    EXPECT_EQ(IDOK, Drive(dialog, [&](HWND window) {
        EXPECT_TRUE(Checked(window, IDC_CFG3_EXTRACT_HERE));
        Press(window, IDC_CFG3_SMART_HEADER);
        EXPECT_TRUE(Checked(window, IDC_CFG3_EXTRACT_HERE));
        // The header is on at this point, so this clears the choice of the on state alone.
        Press(window, IDC_CFG3_EXTRACT_HERE);
        Press(window, IDC_CFG3_SMART_HEADER);
        EXPECT_TRUE(Checked(window, IDC_CFG3_EXTRACT_HERE)) << "the off state keeps its own";
        Press(window, IDC_CFG3_SMART_HEADER);
        EXPECT_FALSE(Checked(window, IDC_CFG3_EXTRACT_HERE)) << "the on state shows the change again";
        Click(window, IDOK);
    }));
    // The plain name gets the choice of the state in force at OK. The header ended on, where the
    // item was switched off, so it is 0 like the _2 value, while _3 keeps its 1.
    EXPECT_EQ(L"0", Stored(L"ContextMenuOnArchive2"));
    EXPECT_EQ(L"0", Stored(L"ContextMenuOnArchive2_2"));
    EXPECT_EQ(L"1", Stored(L"ContextMenuOnArchive2_3"));
    EXPECT_EQ(L"1", Stored(L"UseSmartHeaderCheck"));
    // The ninth archive item is on no page.
    EXPECT_EQ(L"7", Stored(L"ContextMenuOnArchive9"));
    EXPECT_EQ(L"8", Stored(L"ContextMenuOnArchive9_2"));
    EXPECT_EQ(L"9", Stored(L"ContextMenuOnArchive9_3"));
}

TEST(ConfigPage3, UseContextMenuCallsTheLegacyHandlerOnlyWhenChanged)
{
    struct Case {
        const wchar_t* what;
        DWORD before;
        int presses;
        std::vector<std::string> calls;
    };
    // What counts is the state at OK against the loaded one: two presses end where they began and
    // call nothing, one press from on unregisters, and one from off registers.
    const Case cases[] = {
        {L"off and on again", 1, 2, {}},
        {L"switched off", 1, 1, {"DllUnregisterServer"}},
        {L"switched on", 0, 1, {"DllRegisterServer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings(L"ConfigDrevel");
        ServiceRecord record(L"drevel");
        Store(L"UseContextMenu", c.before);
        ConfigDlg dialog(2, nullptr);
        EXPECT_EQ(IDOK, Drive(dialog, [&](HWND window) {
            for (int press = 0; press < c.presses; ++press)
                Press(window, IDC_CFG3_USE_MENU);
            Click(window, IDOK);
        }));
        std::vector<std::string> calls;
        // Keeps the calls whose names start with "Dll", whole and in order, and passes over
        // whatever else was recorded.
        for (const std::string& line : record.Lines()) {
            if (line.rfind("Dll", 0) == 0)
                calls.push_back(line);
        }
        EXPECT_EQ(c.calls, calls);
    }
}

TEST(ConfigPage3, ControlsFollowTheMenuSwitchAndUserAccountControl)
{
    struct Case {
        DWORD menu;
        DWORD uac;
        bool subPages;
        bool admin;
    };
    // The administrator item needs both switches. With the menu on and user account control off
    // the other items are enabled and this one is not; with the menu off nothing is.
    for (const Case c : {Case {1, 1, true, true}, Case {1, 0, true, false}, Case {0, 1, false, false}}) {
        SCOPED_TRACE(testing::Message() << "menu " << c.menu << ", UAC " << c.uac);
        Settings settings(L"ConfigMenuSwitch");
        RegistryTest::SetDword(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
            L"EnableLUA", c.uac);
        Store(L"UseContextMenu", c.menu);
        ConfigDlg dialog(2, nullptr);
        Drive(dialog, [&](HWND window) {
            EXPECT_EQ(c.subPages, Enabled(window, IDC_CFG3_CASCADE));
            EXPECT_EQ(c.subPages, Enabled(window, IDC_CFG3_SMART_HEADER));
            EXPECT_EQ(c.subPages, Enabled(window, IDC_CFG3_EXTRACT_MEKTO));
            // The tab has to be shown first, because Control finds nothing on a hidden sub-page.
            ShowTab(window, 1);
            EXPECT_EQ(c.subPages, Enabled(window, IDC_CFG3_FILES_SEPARATELY));
            ShowTab(window, 2);
            EXPECT_EQ(c.subPages, Enabled(window, IDC_CFG3_MOUNT));
            EXPECT_EQ(c.admin, Enabled(window, IDC_CFG3_ADMIN));
            Click(window, IDCANCEL);
        });
    }
}

// ---------------------------------------------------------------------------
// Compress and extract.

TEST(ConfigPage4, CancellingTheFolderPickerReturnsToThePreviousItem)
{
    Settings settings(L"ConfigCompress");
    // Item 1 is the choice to return to, and differs from the first item, so a fall back to 0
    // would be noticed.
    Store(L"CompressionTempPathType", 1);
    ConfigDlg dialog(3, nullptr);
    Drive(dialog, [&](HWND window) {
        // The picker over the page is the shell's: cancelled as a user would.
        std::thread chooser([&] { SelectComboItem(window, IDC_CFG4_TEMP, 2); });
        const HWND picker = DialogTest::WaitForMessageBoxOver(window);
        ASSERT_NE(nullptr, picker);
        ::PostMessageW(picker, WM_COMMAND, IDCANCEL, 0);
        // The selection call ends after the page has dealt with the cancelled picker, so the combo
        // box is checked after this and not before.
        chooser.join();
        EXPECT_EQ(1, ComboSelection(window, IDC_CFG4_TEMP));
        // No item was added for a folder that was never chosen.
        EXPECT_EQ(3, ComboCount(window, IDC_CFG4_TEMP));
        Click(window, IDOK);
    });
    EXPECT_EQ(L"1", Stored(L"CompressionTempPathType"));
    EXPECT_EQ(L"", Stored(L"CompressionTempPath"));
}

// The name of the item selected in the folder picker's tree.
std::wstring SelectedFolderName(HWND picker)
{
    // FindWindowExW looks at the picker's direct children, where the folder tree is.
    return SelectedTreeText(::FindWindowExW(picker, nullptr, WC_TREEVIEWW, nullptr));
}

// Chooses `path` in the shell's folder picker as a user does, through its
// tree, and confirms it.
void ChooseFolderAndConfirm(HWND picker, const std::wstring& path)
{
    const HWND tree = ::FindWindowExW(picker, nullptr, WC_TREEVIEWW, nullptr);
    // EXPECT and not ASSERT: after a failure the picker must still be closed below, or the thread
    // that opened it would never end and the caller's join would hang.
    EXPECT_TRUE(ChooseInFolderTree(tree, path)) << "the picker's tree has no way to " << testing::PrintToString(path);
    // The part after the last backslash, "b" for "C:\a\b". A path that ended in a backslash would
    // give an empty name, so callers cut that off.
    EXPECT_EQ(path.substr(path.find_last_of(L'\\') + 1), SelectedFolderName(picker))
        << "its window holds " << testing::PrintToString(AllTexts(picker));
    Click(picker, IDOK);
}

TEST(ConfigPage5, TwoPicksLeaveFiveItemsShowingTheSecondFolder)
{
    Settings settings(L"ConfigExtract");
    RegistryTest::ScratchFolder first(L"ConfigPickFirst");
    RegistryTest::ScratchFolder second(L"ConfigPickSecond");
    Store(L"MyDefaultFolderType", 0);
    ConfigDlg dialog(4, nullptr);
    Drive(dialog, [&](HWND window) {
        for (const RegistryTest::ScratchFolder* folder : {&first, &second}) {
            // The last item opens the picker. Its index is read anew on both rounds, since a pick
            // can change the list. The picker is modal, hence the thread.
            std::thread chooser([&] { SelectComboItem(window, IDC_CFG5_FOLDER, ComboCount(window, IDC_CFG5_FOLDER) - 1); });
            const HWND picker = DialogTest::WaitForMessageBoxOver(window);
            ASSERT_NE(nullptr, picker);
            // The scratch folder's path ends in a backslash, which neither the tree's names nor
            // the stored value have.
            const std::wstring chosen = folder->Path().substr(0, folder->Path().size() - 1);
            ChooseFolderAndConfirm(picker, chosen);
            chooser.join();
        }
        ASSERT_EQ(5, ComboCount(window, IDC_CFG5_FOLDER));
        EXPECT_EQ(4, ComboSelection(window, IDC_CFG5_FOLDER));
        // Shown shortened to 40 characters.
        std::wstring shown = second.Path().substr(0, second.Path().size() - 1);
        EXPECT_EQ(CompactPath(shown, 40), ComboItem(window, IDC_CFG5_FOLDER, 4));
        Click(window, IDOK);
    });
    EXPECT_EQ(L"4", Stored(L"MyDefaultFolderType"));
    // The full path is stored; shortening is for display alone.
    EXPECT_EQ(second.Path().substr(0, second.Path().size() - 1), Stored(L"MyDefaultFolder"));
}

TEST(ConfigPage5, ProgramHistoryAndFastExtractionEvent)
{
    Settings settings(L"ConfigExtractOthers");
    ServiceRecord record(L"sts");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kRecentExtractKey);
    Store(L"UseFastExtraction", 1);
    ConfigDlg empty(4, nullptr);
    EXPECT_EQ(IDOK, Drive(empty, [&](HWND window) {
        EXPECT_FALSE(Enabled(window, IDC_CFG5_ERASE_HISTORY)) << "no folder was recorded";
        // The box depends on a program being named, and none is at first.
        EXPECT_FALSE(Enabled(window, IDC_CFG5_UNKNOWN_ONLY));
        ::SendMessageW(Control(window, IDC_CFG5_PROGRAM), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"   "));
        ::SendMessageW(::GetParent(Control(window, IDC_CFG5_PROGRAM)), WM_COMMAND,
            MAKEWPARAM(IDC_CFG5_PROGRAM, EN_CHANGE), reinterpret_cast<LPARAM>(Control(window, IDC_CFG5_PROGRAM)));
        // While typing, spaces count as a text and enable the box; they are trimmed when stored.
        EXPECT_TRUE(Enabled(window, IDC_CFG5_UNKNOWN_ONLY));
        Click(window, IDOK);
    }));
    EXPECT_EQ(L"", Stored(L"DefaultProgram")) << "spaces only store an empty text";

    MRUList history(MRUList::ExtractList);
    history.Add(L"C:\\out");
    history.Save(kRecentExtractKey);
    // A new dialog, so that the page finds the history saved just now and enables the button.
    ConfigDlg dialog(4, nullptr);
    EXPECT_EQ(IDOK, Drive(dialog, [&](HWND window) {
        ASSERT_TRUE(Enabled(window, IDC_CFG5_ERASE_HISTORY));
        const HWND erase = Control(window, IDC_CFG5_ERASE_HISTORY);
        // The click returns only once the question is answered, so it has a thread of its own
        // while this one answers.
        std::thread no([&] { ::SendMessageW(erase, BM_CLICK, 0, 0); });
        EXPECT_EQ(Text(IDS_CFG_ASK_ERASE_HISTORY), Answer(window, IDNO));
        no.join();
        EXPECT_TRUE(Enabled(window, IDC_CFG5_ERASE_HISTORY));
        std::thread yes([&] { ::SendMessageW(erase, BM_CLICK, 0, 0); });
        EXPECT_EQ(Text(IDS_CFG_ASK_ERASE_HISTORY), Answer(window, IDYES));
        yes.join();
        EXPECT_FALSE(Enabled(window, IDC_CFG5_ERASE_HISTORY));
        Click(window, IDOK);
    }));
    // Loaded again from the registry, which shows that the history itself was erased and not just
    // the button disabled.
    MRUList after(MRUList::ExtractList);
    after.Load(kRecentExtractKey);
    EXPECT_TRUE(after.GetEntries().empty());
    // Every OK with fast extraction on, changed or not.
    EXPECT_EQ((std::vector<std::string> {"Qvt1109_002", "Qvt1109_002"}), UsageEvents(record, "Qvt1109_"));
}

// ---------------------------------------------------------------------------
// Security.

TEST(WarningExtensions, StoredAndShownForms)
{
    struct Case {
        std::wstring stored;
        std::wstring shown;
    };
    // Each entry gets a star and small letters. Reading stops at an empty entry, so "|.bat||.scr|"
    // shows ".bat" alone. Duplicates are kept, and a lone bar is the empty list.
    const Case toDisplay[] = {
        {L"|.BAT|.SCR|.JSE|.WSF|", L"*.bat, *.scr, *.jse, *.wsf"},
        {L"|.bat||.scr|", L"*.bat"},
        {L"|", L""},
        {L"|.exe|.exe|", L"*.exe, *.exe"},
    };
    for (const Case& c : toDisplay)
        EXPECT_EQ(c.shown, WarningExtensions::ToDisplay(c.stored)) << testing::PrintToString(c.stored);
    // The other way round: shown is what goes in and stored what must come out. An empty text
    // becomes a single bar, not an empty value.
    const Case toStored[] = {
        {L"|.exe|.lnk|", L"*.exe, *.lnk"},
        {L"|", L""},
    };
    for (const Case& c : toStored)
        EXPECT_EQ(c.stored, WarningExtensions::ToStored(c.shown)) << testing::PrintToString(c.shown);
}

TEST(ConfigPageSecurity, ModesAreLoadedAndStoredInTheirForms)
{
    struct Case {
        const wchar_t* what;
        DWORD doubleExt, pattern;
        std::wstring storedList;
        int loadedMode;
        int chosenMode;            // -1 keeps the loaded one
        std::wstring typed;        // typed into the list in the manual mode
        // Whether the exclusion list stays on. It loads as on because "*.dll" is stored before
        // each case.
        bool exclusion;
        const wchar_t* savedDouble;
        const wchar_t* savedPattern;
        const wchar_t* savedList;
        const wchar_t* warnExeLnk;
        std::vector<std::string> events;
    };
    // The mode is worked out from the stored values. Both switches on with the recommended list,
    // whatever its case, is recommended; both on with another list is manual; both off with "|" is
    // no warning. Saving normalises the list to small letters, and choosing no warning sets both
    // switches and WarnExeLnk to 0 and empties the list.
    const Case cases[] = {
        {L"recommended in capitals", 1, 1, L"|.BAT|.SCR|.JSE|.WSF|", IDC_SEC_RECOMMENDED, -1, L"", false,
            L"1", L"1", L"|.bat|.scr|.jse|.wsf|", L"1", {"Qvt110_025", "Qvt110_026"}},
        {L"no warning", 1, 1, L"|.bat|", IDC_SEC_MANUAL, IDC_SEC_NO_WARNING, L"", false,
            L"0", L"0", L"|", L"0", {"Qvt110_024"}},
        {L"manual list", 0, 0, L"|", IDC_SEC_NO_WARNING, IDC_SEC_MANUAL, L"*.exe, *.lnk", true,
            L"0", L"0", L"|.exe|.lnk|", L"1", {"Qvt110_023"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings(L"ConfigSecurity");
        ServiceRecord record(L"security");
        Store(L"SuspicionWarningDoubleExt", c.doubleExt);
        Store(L"SuspicionWarningPattern", c.pattern);
        StoreText(L"WarningExtensions", c.storedList);
        StoreText(L"ExceptExtractExtensions", L"*.dll");
        ConfigDlg dialog(5, nullptr);
        EXPECT_EQ(IDOK, Drive(dialog, [&](HWND window) {
            EXPECT_TRUE(Checked(window, c.loadedMode));
            // The note is on the shown page even when hidden, and Control finds it then as well,
            // so this compares the note's own visibility with the mode.
            EXPECT_EQ(c.loadedMode == IDC_SEC_RECOMMENDED, ::IsWindowVisible(Control(window, IDC_SEC_RECOMMENDED_NOTE)) != FALSE);
            if (c.chosenMode >= 0)
                Press(window, c.chosenMode);
            if (!c.typed.empty())
                ::SendMessageW(Control(window, IDC_SEC_EXTENSIONS), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.typed.c_str()));
            if (!c.exclusion) {
                // The box was loaded as on, so one click switches it off; its text field must
                // follow at once.
                Press(window, IDC_SEC_EXCLUDE);
                EXPECT_FALSE(Enabled(window, IDC_SEC_EXCLUDE_TEXT));
            }
            Click(window, IDOK);
        }));
        EXPECT_EQ(c.savedDouble, Stored(L"SuspicionWarningDoubleExt"));
        EXPECT_EQ(c.savedPattern, Stored(L"SuspicionWarningPattern"));
        EXPECT_EQ(c.savedList, Stored(L"WarningExtensions"));
        EXPECT_EQ(c.warnExeLnk, Stored(L"WarnExeLnk"));
        // Switching the exclusion off stores an empty text, so the old list is not kept.
        EXPECT_EQ(c.exclusion ? L"*.dll" : L"", Stored(L"ExceptExtractExtensions"));
        EXPECT_EQ(c.events, UsageEvents(record, "Qvt110_"));
    }
}

TEST(ConfigPageSecurity, AntivirusSubDialogCancelKeepsAndOkTrims)
{
    Settings settings(L"ConfigAntivirus");
    StoreText(L"VirusScanner", L"C:\\av\\scan.exe");
    StoreText(L"VirusScannerParam", L"/quick");
    Store(L"ScanVirusOnExtracting", 0);
    // Cancel comes first because it must change nothing: the second round then finds the same
    // starting values and can check them again.
    for (const int button : {IDCANCEL, IDOK}) {
        ConfigDlg dialog(5, nullptr);
        EXPECT_EQ(IDOK, Drive(dialog, [&](HWND window) {
            const HWND connect = Control(window, IDC_SEC_CONNECT);
            ::PostMessageW(::GetParent(connect), WM_COMMAND, MAKEWPARAM(IDC_SEC_CONNECT, BN_CLICKED),
                reinterpret_cast<LPARAM>(connect));
            const HWND sub = DialogTest::WaitForMessageBoxOver(window);
            ASSERT_NE(nullptr, sub);
            EXPECT_EQ(L"C:\\av\\scan.exe", ControlText(sub, IDC_VCC_PATH));
            EXPECT_EQ(L"/quick", ControlText(sub, IDC_VCC_PARAMETER));
            ::SendMessageW(::GetDlgItem(sub, IDC_VCC_PATH), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"  D:\\other\\av.exe  "));
            ::SendMessageW(::GetDlgItem(sub, IDC_VCC_PARAMETER), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L" /all "));
            ::SendMessageW(::GetDlgItem(sub, IDC_VCC_SCAN), BM_CLICK, 0, 0);
            ::PostMessageW(sub, WM_COMMAND, static_cast<WPARAM>(button), 0);
            // The options dialog is pressed only after the sub-dialog has closed and handed its
            // result over.
            EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(sub); }, 30000));
            // The options dialog ends with OK in both rounds, so the difference in the registry
            // comes from the sub-dialog's button alone.
            Click(window, IDOK);
        }));
        if (button == IDCANCEL) {
            EXPECT_EQ(L"C:\\av\\scan.exe", Stored(L"VirusScanner"));
            EXPECT_EQ(L"/quick", Stored(L"VirusScannerParam"));
            EXPECT_EQ(L"0", Stored(L"ScanVirusOnExtracting"));
        } else {
            // Path and parameter lose the spaces typed around them, and the scan box, off at
            // first, was switched on by the one click.
            EXPECT_EQ(L"D:\\other\\av.exe", Stored(L"VirusScanner"));
            EXPECT_EQ(L"/all", Stored(L"VirusScannerParam"));
            EXPECT_EQ(L"1", Stored(L"ScanVirusOnExtracting"));
        }
    }
}

} // namespace
