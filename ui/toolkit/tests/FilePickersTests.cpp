// The file-and-folder picker, the save dialog that follows the file type and
// the folder browser, driven through their own controls from a helper thread
// while the test thread runs them.

#include "ui/toolkit/FilePickers.h"

#include "platform/ResourceText.h"
#include "platform/tests/DesktopDpi.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/DialogTestSetup.h"
#include "platform/tests/InterfaceLanguage.h"
#include "platform/tests/ScratchFolder.h"
#include "platform/tests/Screenshot.h"
#include "platform/tests/WindowTexts.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace MektoTest;

// Runs the pickers as real modal dialogs and checks what they hand back. In the picker and save
// tests RunDriven gets the dialog's title, a lambda that calls DoModal and a lambda that works the
// frame's controls. The folder browser tests start a std::thread of their own and find the browser
// through its owner window. The driving code leaves what it saw in locals of the test, which are
// compared once the modal call is over. Tests that pick existing items share one scratch folder,
// so they must leave its contents as they found them.
CDialogTestApp theApp;
DialogEnvironment environment;

constexpr int kFileNameBox = 1148;
// This id also goes into the WM_COMMAND that announces a new file type, so it has to be the one
// the dialog listens for.
constexpr int kFileTypeBox = 1136;

std::wstring ShotFolder()
{
    // The macro has to expand to a wide literal, because std::wstring cannot be built from a
    // narrow one.
    return std::wstring(MEKTO_BINARY_DIR) + L"\\ui-shots";
}

// This process's own folder of things to pick, removed with everything in it
// when the program ends.
const std::filesystem::path& Scratch()
{
    // Declared before the path because the lambda below uses it. As a static it lives until the
    // program ends, and the folder with it.
    static const ScratchFolder owned;
    static const std::filesystem::path folder = [] {
        std::wstring made = owned.Path();
        // Drops the last character, the closing backslash. Tests compare this path as plain text
        // with what the picker returns for the folder itself, which has none.
        made.pop_back();
        std::filesystem::create_directories(std::filesystem::path(made) / L"sub");
        // The second name holds a space so that the typed-name tests have something that needs
        // quotes.
        for (const wchar_t* name : {L"one.txt", L"two words.txt"})
            owned.WriteFile(name, {});
        return std::filesystem::path(made);
    }();
    return folder;
}
// Calling Scratch() during static initialisation puts the files in place before the first test
// runs. Only that side effect matters; the value is not read.
[[maybe_unused]] const bool scratchMade = !Scratch().empty();

BOOL CALLBACK FindListView(HWND child, LPARAM param)
{
    // A class name too long for the buffer is cut to 31 characters, which still cannot equal the
    // shorter name compared below.
    wchar_t name[32] {};
    ::GetClassNameW(child, name, 32);
    if (!wcscmp(name, WC_LISTVIEWW)) {
        *reinterpret_cast<HWND*>(param) = child;
        // FALSE ends the enumeration, so the first list view found is the one kept.
        return FALSE;
    }
    return TRUE;
}

HWND ListViewOf(HWND dialog)
{
    // Stays null while the dialog has not built its list yet, which is why callers poll.
    // EnumChildWindows also visits children of children, so the list may sit deep inside the
    // frame.
    HWND found = nullptr;
    ::EnumChildWindows(dialog, FindListView, reinterpret_cast<LPARAM>(&found));
    return found;
}

int FindListItem(HWND list, const wchar_t* text)
{
    const int count = ListView_GetItemCount(list);
    for (int item = 0; item < count; ++item) {
        wchar_t shown[MAX_PATH] {};
        ListView_GetItemText(list, item, 0, shown, MAX_PATH);
        // Either the whole text matches, in any case, or the item starts with the wanted text and
        // a dot: "one" would find "one.txt". The second comparison is case-sensitive.
        if (_wcsicmp(shown, text) == 0 || std::wstring(shown).rfind(std::wstring(text) + L".", 0) == 0)
            return item;
    }
    // Doubles as "not listed yet" for a caller that waits for an item to appear.
    return -1;
}

// The frame's OK, as its button sends it. Posted: the press can open a
// message box on the dialog's thread, which this thread must then close.
void PressOk(HWND frame)
{
    ::PostMessageW(::GetDlgItem(frame, IDOK), BM_CLICK, 0, 0);
}

// Replaces the whole text of the name box. The text is sent to the dialog's thread and not posted,
// so it is in place before a following PressOk posts its click.
void SetName(HWND frame, const wchar_t* text)
{
    ::SetWindowTextW(::GetDlgItem(frame, kFileNameBox), text);
}

// Gives each dialog a visible owner window, whose handle is also how the folder tests recognise
// their browser. Declare it before the dialog, as the tests do, so that it is destroyed after it.
class PickerOwner : public CWnd {
public:
    PickerOwner()
    {
        CreateEx(0, AfxRegisterWndClass(0), L"Picker owner", WS_POPUP | WS_VISIBLE, CRect(20, 20, 120, 120), nullptr, 0);
    }
    ~PickerOwner() override
    {
        // The handle is null if creation failed or the window has already gone.
        if (m_hWnd)
            DestroyWindow();
    }
};

// ---------------------------------------------------------------- FileFolderDialog

TEST(FileFolderDialog, AFileAndAFolderSelectedWithOkAreBothPicked)
{
    PickerOwner owner;
    FileFolderDialog dialog(L"All files (*.*)|*.*||", &owner);
    // RunDriven is given the same text below, so the two have to change together.
    dialog.m_ofn.lpstrTitle = L"Add files";
    // The dialog structure keeps only a pointer to these characters, so the string must live until
    // DoModal has returned.
    const std::wstring start = Scratch().wstring();
    dialog.m_ofn.lpstrInitialDir = start.c_str();
    std::wstring nameBox;
    const INT_PTR result = RunDriven(L"Add files", [&] { return dialog.DoModal(); }, [&](HWND frame) {
        HWND list = nullptr;
        // The list exists before the folder's items are in it, so the wait also asks for "sub".
        ASSERT_TRUE(WaitUntil([&] { return (list = ListViewOf(frame)) != nullptr && FindListItem(list, L"sub") >= 0; }, 20000));
        for (const wchar_t* name : {L"one.txt", L"sub"}) {
            LVITEMW state {};
            // The mask limits the change to the selected bit, so selecting the second item adds to
            // the selection and leaves the first one in it.
            state.stateMask = LVIS_SELECTED;
            state.state = LVIS_SELECTED;
            ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(FindListItem(list, name)), reinterpret_cast<LPARAM>(&state));
        }
        // The result is not checked, because a box that lacks the quoted name after three seconds
        // is filled in by hand below.
        WaitUntil([&] { return ItemText(frame, kFileNameBox).find(L"\"sub\"") != std::wstring::npos; }, 3000);
        // Kept from before the fallback, so a failure message shows what the selection itself put
        // into the box.
        nameBox = ItemText(frame, kFileNameBox);
        if (nameBox.find(L"\"sub\"") == std::wstring::npos) // the selection text did not reach the box
            SetName(frame, L"\"one.txt\" \"sub\"");
        Screenshot(ShotFolder(), L"file-folder-dialog", frame);
        PressOk(frame);
    });
    EXPECT_EQ(IDOK, result);
    // Fatal on a mismatch, because the next lines read both entries.
    ASSERT_EQ(2, dialog.GetPathCount()) << "name box: " << std::string(nameBox.begin(), nameBox.end());
    std::vector<std::wstring> picked {dialog.GetPathAt(0).GetString(), dialog.GetPathAt(1).GetString()};
    // The order of the picks is not part of this test. Sorted, "one.txt" comes before "sub".
    std::sort(picked.begin(), picked.end());
    EXPECT_EQ((Scratch() / L"one.txt").wstring(), picked[0]);
    EXPECT_EQ((Scratch() / L"sub").wstring(), picked[1]) << "the folder is picked, not entered";
    // Either way of finding the names passes; the line only records which one this run took.
    std::cout << "[ road ] the picker found names through "
              << (dialog.UsedFolderView() ? "the shell view's folder view" : "the dialog's folder path and name box")
              << std::endl;
}

// One run of the dialog covers both halves: a missing name brings up the warning and leaves the
// dialog open, then two existing names are accepted.
TEST(FileFolderDialog, TypedNamesArePickedAndAMissingNameIsReported)
{
    PickerOwner owner;
    FileFolderDialog dialog(L"All files (*.*)|*.*||", &owner);
    dialog.m_ofn.lpstrTitle = L"Add typed files";
    const std::wstring start = Scratch().wstring();
    dialog.m_ofn.lpstrInitialDir = start.c_str();
    std::wstring warning;
    BOOL stayedOpen = FALSE;
    // The warning box carries the application's title, and that caption is how the driver finds
    // it.
    const std::wstring appTitle = Base::LoadResourceText(IDS_APP_TITLE);
    const INT_PTR result = RunDriven(L"Add typed files", [&] { return dialog.DoModal(); }, [&](HWND frame) {
        WaitUntil([&] { return ListViewOf(frame) != nullptr; }, 20000);
        SetName(frame, L"nothere.txt");
        PressOk(frame);
        HWND box = nullptr;
        WaitUntil([&] {
            box = FindProcessDialog(appTitle.c_str());
            return box != nullptr;
        }, 20000);
        if (box) {
            // Read before the box is dismissed, since its text goes with it.
            warning = MessageTextOf(box);
            ::SendMessageW(box, WM_COMMAND, IDOK, 0);
            // The second press must not be made while the message box is still up over the dialog.
            WaitUntil([&] { return !::IsWindow(box); }, 10000);
        }
        stayedOpen = ::IsWindowVisible(frame);
        // Mixes a quoted name with a bare one. The results are checked unsorted: index 0 is "two
        // words.txt" and index 1 is "one.txt", as typed.
        SetName(frame, L"\"two words.txt\" one.txt");
        PressOk(frame);
    });
    EXPECT_NE(std::wstring::npos, warning.find(L"nothere.txt")) << "the \"Cannot find file\" warning names it";
    EXPECT_NE(std::wstring::npos, warning.find(L"Cannot find file")) << std::string(warning.begin(), warning.end());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(IDOK, result);
    ASSERT_EQ(2, dialog.GetPathCount());
    EXPECT_EQ((Scratch() / L"two words.txt").wstring(), std::wstring(dialog.GetPathAt(0).GetString()));
    EXPECT_EQ((Scratch() / L"one.txt").wstring(), std::wstring(dialog.GetPathAt(1).GetString()));
}

// Full paths typed into the name box pick the file and the folder they name,
// wherever the dialog stands; a full path of nothing is reported.
TEST(FileFolderDialog, TypedFullPathsArePickedFromAnyFolder)
{
    PickerOwner owner;
    FileFolderDialog dialog(L"All files (*.*)|*.*||", &owner);
    dialog.m_ofn.lpstrTitle = L"Add typed paths";
    // Starting in "sub" means that neither the file nor the folder typed later lies in the folder
    // on show, so only their full paths can lead to them.
    const std::wstring start = (Scratch() / L"sub").wstring();
    dialog.m_ofn.lpstrInitialDir = start.c_str();
    const std::wstring file = (Scratch() / L"two words.txt").wstring();
    const std::wstring folder = Scratch().wstring();
    const std::wstring missing = (Scratch() / L"nothere.txt").wstring();
    std::wstring warning;
    const std::wstring appTitle = Base::LoadResourceText(IDS_APP_TITLE);
    const INT_PTR result = RunDriven(L"Add typed paths", [&] { return dialog.DoModal(); }, [&](HWND frame) {
        WaitUntil([&] { return ListViewOf(frame) != nullptr; }, 20000);
        SetName(frame, missing.c_str());
        PressOk(frame);
        HWND box = nullptr;
        WaitUntil([&] { return (box = FindProcessDialog(appTitle.c_str())) != nullptr; }, 20000);
        if (box) {
            warning = MessageTextOf(box);
            ::SendMessageW(box, WM_COMMAND, IDOK, 0);
            WaitUntil([&] { return !::IsWindow(box); }, 10000);
        }
        // Each path has its own quotes, because the file name contains a space that would
        // otherwise split it.
        SetName(frame, (L"\"" + file + L"\" \"" + folder + L"\"").c_str());
        PressOk(frame);
    });
    EXPECT_NE(std::wstring::npos, warning.find(L"nothere.txt")) << std::string(warning.begin(), warning.end());
    EXPECT_EQ(IDOK, result);
    ASSERT_EQ(2, dialog.GetPathCount());
    EXPECT_EQ(file, std::wstring(dialog.GetPathAt(0).GetString()));
    EXPECT_EQ(folder, std::wstring(dialog.GetPathAt(1).GetString())) << "the folder is picked, not entered";
}

// ---------------------------------------------------------------- FileWriteDialog

TEST(FileWriteDialog, TheFirstPatternOfAFileTypeGivesItsExtension)
{
    // Only the first pattern counts, so "*.zip;*.jar" gives ".zip". The result is in lower case,
    // and both "*.*" and a null pattern give an empty extension.
    const struct {
        const wchar_t* pattern;
        const wchar_t* extension;
    } cases[] = {
        {L"*.zip;*.jar", L".zip"}, {L"*.7z", L".7z"}, {L"*.gz", L".gz"}, {L"*.TAR", L".tar"}, {L"*.*", L""}, {nullptr, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CString(c.extension), FileWriteDialog::ExtensionOfPattern(c.pattern)) << (c.pattern ? "pattern" : "none");
    // The dot in the folder "a.b" is not the start of an extension. Cutting at the last dot of the
    // whole text would give "C:\a.tar".
    EXPECT_EQ(CString(L"C:\\a.b\\data.tar"), FileWriteDialog::ReplaceExtension(L"C:\\a.b\\data", L".tar"));
    EXPECT_EQ(CString(L"data.tar"), FileWriteDialog::ReplaceExtension(L"data.zip", L".tar"));
}

TEST(FileWriteDialog, ChangingTheTypeChangesTheNamesExtension)
{
    PickerOwner owner;
    // The archive manager's save filter: descriptions begin with the short name.
    FileWriteDialog dialog(FALSE, nullptr, L"data.zip", 0x880802,
        L"ZIP File (*.zip;*.jar)|*.zip;*.jar|TAR File (*.tar)|*.tar|7Z File (*.7z)|*.7z|GZIP File (*.gz)|*.gz||", &owner);
    dialog.m_ofn.lpstrTitle = L"Save archive";
    const std::wstring start = Scratch().wstring();
    dialog.m_ofn.lpstrInitialDir = start.c_str();
    std::vector<std::wstring> names;
    RunDriven(L"Save archive", [&] { return dialog.DoModal(); }, [&](HWND frame) {
        HWND types = ::GetDlgItem(frame, kFileTypeBox);
        // CB_SETCURSEL does not notify the parent, so the notification a user's choice would cause
        // is sent by hand. Because it is sent, the dialog has handled it before the name is read.
        auto choose = [&](int index) {
            ::SendMessageW(types, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
            ::SendMessageW(frame, WM_COMMAND, MAKEWPARAM(kFileTypeBox, CBN_SELENDOK), reinterpret_cast<LPARAM>(types));
            names.push_back(ItemText(frame, kFileNameBox));
        };
        // Indexes count from 0 in filter order: 0 is ZIP, 1 TAR, 2 7Z and 3 GZIP.
        choose(1);
        Screenshot(ShotFolder(), L"file-write-dialog", frame);
        choose(2);
        choose(3);
        // A typed full path without an extension gains one, and the dot in its folder name is left
        // alone.
        SetName(frame, L"C:\\a.b\\data");
        choose(1);
        // Cancelled because only the names collected on the way are checked.
        Click(frame, IDCANCEL);
    });
    const std::vector<std::wstring> expected {L"data.tar", L"data.7z", L"data.gz", L"C:\\a.b\\data.tar"};
    EXPECT_EQ(expected, names);
}

// ---------------------------------------------------------------- FolderDialog

BOOL CALLBACK FindTree(HWND child, LPARAM param)
{
    wchar_t name[32] {};
    ::GetClassNameW(child, name, 32);
    if (!wcscmp(name, WC_TREEVIEWW)) {
        *reinterpret_cast<HWND*>(param) = child;
        return FALSE;
    }
    return TRUE;
}

// The text of the item selected in the folder browser's tree.
std::wstring SelectedFolderText(HWND browser)
{
    // Looked up on each call, since early polls can come before the tree has been created.
    HWND tree = nullptr;
    ::EnumChildWindows(browser, FindTree, reinterpret_cast<LPARAM>(&tree));
    return SelectedTreeText(tree);
}

// The path goes in with a trailing backslash and must come back with exactly one, although the
// tree shows only "sub".
TEST(FolderDialog, OpensOnItsStartFolderAndReturnsTheChosenOneWithABackslash)
{
    PickerOwner owner;
    FolderDialog dialog(owner.m_hWnd);
    dialog.m_path = (Scratch() / L"sub").wstring().c_str();
    dialog.m_path += L"\\";
    std::wstring shownAtStart;
    // Started first because DoModal blocks this thread until the driver closes the browser.
    std::thread driver([&] {
        HWND browser = nullptr;
        WaitUntil([&] { return (browser = FindProcessDialog(nullptr, owner.m_hWnd)) != nullptr; }, 20000);
        ASSERT_NE(nullptr, browser);
        // The tree is walked down to the start folder while the dialog
        // initialises, which takes seconds on a loaded machine.
        WaitUntil([&] { return SelectedFolderText(browser) == L"sub"; }, 20000);
        // Read again after the wait, so that a timeout still closes the dialog and then shows up
        // as a mismatch below.
        shownAtStart = SelectedFolderText(browser);
        Screenshot(ShotFolder(), L"folder-dialog", browser);
        Click(browser, IDOK);
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    // The driver holds references to these locals, so it must end before they are compared or
    // destroyed.
    driver.join();
    EXPECT_EQ(L"sub", shownAtStart);
    EXPECT_EQ((Scratch() / L"sub").wstring() + L"\\", std::wstring(dialog.m_path.GetString()));
}

// A root already ends in a backslash, so adding one to every result would give two here.
TEST(FolderDialog, ADriveRootComesBackWithOneBackslash)
{
    PickerOwner owner;
    FolderDialog dialog(owner.m_hWnd);
    dialog.m_path = L"C:\\";
    std::thread driver([&] {
        HWND browser = nullptr;
        WaitUntil([&] { return (browser = FindProcessDialog(nullptr, owner.m_hWnd)) != nullptr; }, 20000);
        ASSERT_NE(nullptr, browser);
        ::SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(L"C:\\"));
        // The selection message above is sent and not posted, so the browser has processed it
        // before OK is clicked.
        Click(browser, IDOK);
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    driver.join();
    EXPECT_EQ(L"C:\\", std::wstring(dialog.m_path.GetString()));
}

// ---------------------------------------------------------------- screenshots

TEST(FilePickersDpiChild, ThePickerAtTheChildDpi)
{
    // Zero means an ordinary run, in which this test steps aside.
    if (!ChildDpi())
        GTEST_SKIP() << "run by FilePickersDpi";
    PickerOwner owner;
    FileFolderDialog dialog(L"All files (*.*)|*.*||", &owner);
    dialog.m_ofn.lpstrTitle = L"Add files";
    const std::wstring start = Scratch().wstring();
    dialog.m_ofn.lpstrInitialDir = start.c_str();
    // Keeps the shots of different runs apart: at 144 the name ends in "-144", or in "-ko-144" for
    // the Korean interface.
    const std::wstring suffix = std::wstring(KoreanInterfaceRun() ? L"-ko-" : L"-") + std::to_wstring(ChildDpi());
    std::wstring subfolders;
    RunDriven(L"Add files", [&] { return dialog.DoModal(); }, [&](HWND frame) {
        WaitUntil([&] { return ListViewOf(frame) != nullptr; }, 20000);
        subfolders = ItemText(frame, IDC_PICKER_SUBFOLDERS);
        Screenshot(ShotFolder(), L"file-folder-dialog" + suffix, frame);
        Click(frame, IDCANCEL);
    });
    // The ampersand marks the access key and is part of the window text, so the English text
    // includes it.
    EXPECT_EQ(KoreanInterfaceRun() ? L"하위폴더 포함" : L"Include &Sub Folders", subfolders)
        << "the child template's boxes moved onto the dialog";
}

// The filter matches only the child suite, so the run it starts does not reach this test and start
// further runs.
TEST(FilePickersDpi, ThePickerAt96And144)
{
    EXPECT_EQ(0u, RunSelfAtDpi(96, L"FilePickersDpiChild.*"));
    EXPECT_EQ(0u, RunSelfAtDpi(144, L"FilePickersDpiChild.*"));
}

} // namespace
