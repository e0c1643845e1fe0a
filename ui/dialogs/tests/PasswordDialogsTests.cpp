// The password dialogs driven as a user would: the checks of each OK in
// their order, the boxes emptied or kept, the masking, the method list of
// the real ZIP and KOB plug-ins with its note, the scope rules and the
// moments the mask option is written.

#include "ui/dialogs/PasswordDialogs.h"

#include "DialogTestSupport.h"

#include "common/FormatCollection.h"
#include "platform/MessageFormatter.h"
#include "platform/ResourceText.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/HarnessHelpers.h"
#include "platform/tests/WindowTexts.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace MektoTest;
using DialogTest::DismissMessageBox;
using DialogTest::PutText;
using DialogTest::Settings;

// Expected texts come from the same string table the dialogs read, so the comparisons do not
// depend on the language of the run.
std::wstring Text(UINT id)
{
    return Base::LoadResourceText(id);
}

// The format records the plug-ins of the program folder describe.
Common::Helper::FormatInfo PluginFormat(const wchar_t* name)
{
    // Both statics are set up on the first call, in this order: the folder is loaded once, and
    // later calls look the name up in the same collection.
    static Common::Format::Collection collection;
    static const std::uint32_t loaded = collection.LoadFolder((ProgramFolder() + L"Formats").c_str());
    EXPECT_GT(loaded, 0u);
    const std::int32_t index = collection.FindByName(name);
    EXPECT_GE(index, 0) << "no format " << name;
    // An unknown name has already been reported above; the empty record lets the caller go on
    // without passing -1 as an index.
    return index >= 0 ? collection.GetFormatInfo(index) : Common::Helper::FormatInfo();
}

// The outer height in screen pixels, frame included. The tests compare two readings of the same
// window, so the frame cancels out.
int WindowHeight(HWND window)
{
    RECT rect {};
    ::GetWindowRect(window, &rect);
    return rect.bottom - rect.top;
}

// CB_SETCURSEL changes the selection without telling the parent, so the CBN_SELCHANGE a user's
// choice would raise is sent by hand; without it the dialog would not update its note.
void ChooseMethod(HWND dialog, int listId, int index)
{
    const HWND list = ::GetDlgItem(dialog, listId);
    ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(listId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// One row of input with the answer expected from OK, shared by the tests of the creating and the
// setting dialog.
struct EntryCase {
    const wchar_t* what;
    std::wstring password;
    std::wstring confirm;
    std::wstring message; // empty: the dialog closes with IDOK
    // Whether the refusal clears what was entered; read in the rows that expect a message.
    bool boxesEmptied;
};

// The limit is filled into the text, so the expected message names 128, the longest password the
// tables accept.
std::wstring TooLong()
{
    return FormatMessageArgs(Text(IDS_PASSWORD_TOO_LONG).c_str(), 128);
}

// The rows are told apart by the first rule they break: an empty box beside "x" is answered as a
// mismatch, two empty boxes match and are answered as empty, and code 265 twice is equal, filled
// and short, so the character rule is left to refuse it.
TEST(CreatePasswordDlg, EachInputGetsItsAnswerInTheCheckOrder)
{
    const EntryCase cases[] = {
        {L"128 characters twice", std::wstring(128, L'a'), std::wstring(128, L'a'), L"", false},
        {L"129 characters", std::wstring(129, L'b'), std::wstring(129, L'b'), TooLong(), false},
        {L"both empty", L"", L"", Text(IDS_PASSWORD_EMPTY), false},
        {L"empty and x", L"", L"x", Text(IDS_PASSWORD_MISMATCH), true},
        {L"abc and abd", L"abc", L"abd", Text(IDS_PASSWORD_MISMATCH), true},
        {L"code 265 twice", L"\u0109", L"\u0109", Text(IDS_PASSWORD_NOT_ENGLISH), true},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Settings of its own for each row: the first row stores 0 for the mask, and the later
        // ones expect to find no stored value.
        Settings settings(L"CreatePassword");
        CreatePasswordDlg dialog(nullptr);
        dialog.formatInfo = PluginFormat(L"zip");
        // DoModal blocks its thread, so the second lambda works on the window from another one;
        // RunDriven hands back what DoModal returned.
        const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            PutText(window, IDC_CPW_PASSWORD, c.password);
            PutText(window, IDC_CPW_CONFIRM, c.confirm);
            // The mask goes off, so that a written option reads 0.
            ClickButton(window, IDC_CPW_MASK);
            Click(window, IDOK);
            // An accepted OK closes the dialog, so the window must not be touched after this
            // point.
            if (c.message.empty())
                return;
            EXPECT_EQ(c.message, DismissMessageBox(window));
            // The box is gone, but the OK that raised it may still be at
            // work on the dialog's thread: that thread serves a sent
            // message only once it is back in its message loop.
            ::SendMessageW(window, WM_NULL, 0, 0);
            // The dialog gets its focus back (taking the activation back
            // from any other program's window on the shared display).
            ASSERT_TRUE(MektoTest::WaitForFocusWithin(window));
            EXPECT_TRUE(::IsWindow(window));
            // Emptied boxes belong to a mismatch or a refused character; a text that is too long
            // stays, so that it can be shortened.
            EXPECT_EQ(c.boxesEmptied ? L"" : c.password, ControlText(window, IDC_CPW_PASSWORD));
            EXPECT_EQ(c.boxesEmptied ? L"" : c.confirm, ControlText(window, IDC_CPW_CONFIRM));
            // The focus is looked at where the first box ends up empty, either cleared by the
            // refusal or empty from the start. The row with 129 characters is left out.
            if (c.boxesEmptied || c.password.empty()) {
                EXPECT_TRUE(MektoTest::WaitForFocus(window, ::GetDlgItem(window, IDC_CPW_PASSWORD)));
            }
            // A refused OK must leave the option unwritten, although the mask box was already
            // clicked.
            EXPECT_EQ(L"<missing>", settings.Stored(L"UsePasswordMask"));
            // The dialog is still open after a refusal; DoModal returns on this Cancel, which also
            // gives the IDCANCEL checked below.
            Click(window, IDCANCEL);
        });
        if (c.message.empty()) {
            EXPECT_EQ(IDOK, result);
            EXPECT_EQ(c.password, dialog.password.GetString());
            EXPECT_EQ(L"0", settings.Stored(L"UsePasswordMask"));
        } else {
            EXPECT_EQ(IDCANCEL, result);
            EXPECT_TRUE(dialog.password.IsEmpty()) << "cancel empties the password";
        }
    }
}

// A password set before DoModal fills the boxes, the mask box works on both of them without an OK,
// and Cancel drops the password the caller had put in.
TEST(CreatePasswordDlg, CancelEmptiesThePresetPasswordAndTheMaskBoxActsAtOnce)
{
    Settings settings(L"CreateCancel");
    CreatePasswordDlg dialog(nullptr);
    dialog.formatInfo = PluginFormat(L"kob");
    dialog.password = L"remembered";
    const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        EXPECT_EQ(L"remembered", ControlText(window, IDC_CPW_CONFIRM));
        const HWND boxes[] = {::GetDlgItem(window, IDC_CPW_PASSWORD), ::GetDlgItem(window, IDC_CPW_CONFIRM)};
        // The masking character is read from the box instead of assumed; the second click on the
        // mask box has to bring the same one back.
        const LRESULT masking = ::SendMessageW(boxes[0], EM_GETPASSWORDCHAR, 0, 0);
        EXPECT_NE(0, masking);
        ClickButton(window, IDC_CPW_MASK);
        for (HWND box : boxes)
            EXPECT_EQ(0, ::SendMessageW(box, EM_GETPASSWORDCHAR, 0, 0));
        ClickButton(window, IDC_CPW_MASK);
        for (HWND box : boxes)
            EXPECT_EQ(masking, ::SendMessageW(box, EM_GETPASSWORDCHAR, 0, 0));
        EXPECT_EQ(PasswordEntryDialog::kAdviceColor, DialogTest::StaticTextColour(window, IDC_PASSWORD_ADVICE));
        // The launcher's record outlives a single dialog; a start noted earlier would satisfy the
        // wait below.
        DialogTest::Launcher().starts.clear();
        Click(window, IDC_CPW_HELP);
        // Polls for up to 10 seconds, so the Cancel is not posted before the help page's start has
        // been noted.
        EXPECT_TRUE(WaitUntil([] { return !DialogTest::Launcher().starts.empty(); }, 10000));
        ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_TRUE(dialog.password.IsEmpty());
    EXPECT_NE(std::wstring::npos, DialogTest::LaunchedSoFar().find(Text(IDS_PASSWORD_HELP_PAGE)))
        << DialogTest::LaunchedSoFar();
}

// The note follows the chosen method's code; the dialog grows for every
// method but the first and shrinks back to its first height.
TEST(CreatePasswordDlg, MethodNoteFollowsTheMethodAndTheDialogGrowsForIt)
{
    struct MethodCase {
        const wchar_t* format;
        int index;
        const wchar_t* name;
        UINT note;
    };
    // Index 3 is AES 256bit for ZIP but LEA 128bit for KOB, so a note chosen by the position in
    // the list would fail one of the two rows.
    const MethodCase cases[] = {
        {L"zip", 3, L"AES 256bit", IDS_NOTE_AES},
        {L"zip", 1, L"AES 128bit", IDS_NOTE_AES},
        {L"zip", 6, L"LEA 256bit", IDS_NOTE_LEA},
        {L"kob", 3, L"LEA 128bit", IDS_NOTE_LEA},
        {L"kob", 2, L"AES 256bit", IDS_NOTE_AES},
    };
    Settings settings(L"CreateMethods");
    for (const MethodCase& c : cases) {
        SCOPED_TRACE(std::wstring(c.format) + L" " + c.name);
        // A new dialog for each row, so that the height is measured before any method was chosen.
        CreatePasswordDlg dialog(nullptr);
        dialog.formatInfo = PluginFormat(c.format);
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            const HWND list = ::GetDlgItem(window, IDC_CPW_METHOD);
            const HWND note = ::GetDlgItem(window, IDC_CPW_NOTE);
            wchar_t first[64] {};
            ::SendMessageW(list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
            EXPECT_STREQ(L"ZIP 2.0", first);
            wchar_t name[64] {};
            ::SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(c.index), reinterpret_cast<LPARAM>(name));
            EXPECT_STREQ(c.name, name);
            // The base for both later comparisons: the dialog must be higher than this with a note
            // and exactly this high again without one.
            const int collapsed = WindowHeight(window);
            EXPECT_FALSE(::IsWindowVisible(note));
            ChooseMethod(window, IDC_CPW_METHOD, c.index);
            EXPECT_EQ(Text(c.note), ControlText(window, IDC_CPW_NOTE));
            EXPECT_TRUE(::IsWindowVisible(note));
            EXPECT_GT(WindowHeight(window), collapsed);
            RECT noteRect {};
            RECT okRect {};
            ::GetWindowRect(note, &noteRect);
            ::GetWindowRect(::GetDlgItem(window, IDOK), &okRect);
            // A window that merely grew would leave the buttons behind the note; OK's top edge has
            // to lie below the note's bottom edge.
            EXPECT_GT(okRect.top, noteRect.bottom) << "the buttons follow the bottom";
            // Entry 0 is ZIP 2.0 in both formats, the one method without a note.
            ChooseMethod(window, IDC_CPW_METHOD, 0);
            EXPECT_EQ(collapsed, WindowHeight(window));
            EXPECT_FALSE(::IsWindowVisible(note));
            Click(window, IDCANCEL);
        });
    }
}

// Unlike the creating dialog, this one keeps both boxes after a mismatch, and it takes code 252.
// The table pins 252 as accepted and 265 as refused; it does not tell where between them the
// border lies.
TEST(SetPasswordDlg, MismatchIsCheckedBeforeEmptinessAndLatinLettersAreTaken)
{
    const EntryCase cases[] = {
        {L"both empty", L"", L"", Text(IDS_PASSWORD_EMPTY), false},
        {L"empty and x", L"", L"x", Text(IDS_PASSWORD_MISMATCH), false},
        {L"129 characters", std::wstring(129, L'c'), std::wstring(129, L'c'), TooLong(), false},
        {L"code 265", L"\u0109", L"\u0109", Text(IDS_PASSWORD_NOT_ENGLISH), true},
        {L"code 252 twice", L"\u00FC", L"\u00FC", L"", false},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings(L"SetPassword");
        // No selected files and mode 0: the scope has no part in these checks.
        SetPasswordDlg dialog(0, 0, nullptr);
        dialog.SetFormatInfo(PluginFormat(L"zip"));
        const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            PutText(window, IDC_SPW_PASSWORD, c.password);
            PutText(window, IDC_SPW_CONFIRM, c.confirm);
            Click(window, IDOK);
            if (c.message.empty())
                return;
            EXPECT_EQ(c.message, DismissMessageBox(window));
            EXPECT_TRUE(::IsWindow(window));
            EXPECT_EQ(c.boxesEmptied ? L"" : c.password, ControlText(window, IDC_SPW_PASSWORD));
            Click(window, IDCANCEL);
        });
        // The rows with a message end through the Cancel above, the accepted one through its own
        // OK.
        EXPECT_EQ(c.message.empty() ? IDOK : IDCANCEL, result);
        if (c.message.empty()) {
            EXPECT_EQ(c.password, dialog.password.GetString());
        }
    }
}

// The choice "selected files" depends on the mode and the count together. In mode 0 one selected
// file enables it but leaves "all" ticked, two tick it, none disables it; mode 1 enables and ticks
// it even with none; mode 2 disables it even with five.
TEST(SetPasswordDlg, ScopeRulesByModeAndTheMaskWrittenAlsoOnCancel)
{
    struct ScopeCase {
        int selected;
        int mode;
        bool selectedEnabled;
        int checked; // the radio that is ticked: 0 all, 1 selected
    };
    const ScopeCase cases[] = {
        {1, 0, true, 0}, {2, 0, true, 1}, {0, 0, false, 0}, {0, 1, true, 1}, {5, 2, false, 0},
    };
    for (const ScopeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "selected " << c.selected << ", mode " << c.mode);
        Settings settings(L"SetScope");
        SetPasswordDlg dialog(c.selected, c.mode, nullptr);
        dialog.SetFormatInfo(PluginFormat(L"kob"));
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            EXPECT_EQ(c.selectedEnabled, ::IsWindowEnabled(::GetDlgItem(window, IDC_SPW_SELECTED_FILES)) != FALSE);
            // The choice for files to be added stays available in each of the rows.
            EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(window, IDC_SPW_FILES_TO_ADD)));
            EXPECT_EQ(c.checked == 0, IsChecked(window, IDC_SPW_ALL_FILES));
            EXPECT_EQ(c.checked == 1, IsChecked(window, IDC_SPW_SELECTED_FILES));
            // The mask starts on, so one click turns it off and the stored value must read 0. The
            // dialog is then cancelled, and the value is expected all the same; the creating
            // dialog leaves it unwritten in that case.
            ClickButton(window, IDC_SPW_MASK);
            EXPECT_EQ(0, ::SendDlgItemMessageW(window, IDC_SPW_CONFIRM, EM_GETPASSWORDCHAR, 0, 0));
            Click(window, IDCANCEL);
        });
        EXPECT_EQ(L"0", settings.Stored(L"UsePasswordMask"));
    }
}

// The order matters here: the mask option is stored first, then the empty password is refused, so
// even an OK that does not close the dialog leaves the option behind.
TEST(QueryPasswordDlg, EmptyAnswerStaysOpenAfterWritingTheMaskAndTheBoxTakes128)
{
    Settings settings(L"QueryPassword");
    QueryPasswordDlg dialog(nullptr);
    dialog.fileName = L"docs\\plan.txt";
    const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        EXPECT_EQ(L"", ControlText(window, IDC_QPW_WRONG));
        Click(window, IDOK);
        // The box is kept open while the option is read; dismissing it first would not show which
        // of the two came earlier.
        const HWND box = DialogTest::WaitForMessageBoxOver(window);
        EXPECT_EQ(Text(IDS_PASSWORD_QUERY_EMPTY), MessageTextOf(box));
        // The mask box was not clicked, so the value is the initial state, on.
        EXPECT_EQ(L"1", settings.Stored(L"UsePasswordMask")) << "written before the message";
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        // The message box disables the dialog behind it, so the typing waits until it is gone.
        WaitUntil([&] { return !::IsWindow(box); });
        EXPECT_TRUE(::IsWindow(window));
        // Typed instead of set: an edit control applies its text limit to typed characters, not to
        // a text the program sets. Of the 130 typed, the last 2 are dropped.
        DialogTest::TypeText(::GetDlgItem(window, IDC_QPW_PASSWORD), std::wstring(130, L'q'));
        EXPECT_EQ(std::wstring(128, L'q'), ControlText(window, IDC_QPW_PASSWORD));
        Click(window, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(std::wstring(128, L'q'), dialog.password.GetString());
}

// With the retry flag the line above the box carries the message in its own colour; the test
// before this one sees the same line empty without the flag.
TEST(QueryPasswordDlg, RetryShowsTheRedLineAndCancelLeavesNoPassword)
{
    Settings settings(L"QueryRetry");
    QueryPasswordDlg dialog(nullptr);
    dialog.fileName = L"plan.txt";
    dialog.retry = TRUE;
    const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        EXPECT_EQ(Text(IDS_PASSWORD_INCORRECT), ControlText(window, IDC_QPW_WRONG));
        EXPECT_EQ(QueryPasswordDlg::kWrongPasswordColor, DialogTest::StaticTextColour(window, IDC_QPW_WRONG));
        EXPECT_EQ(L"plan.txt", ControlText(window, IDC_QPW_FILE_NAME));
        // Cancel has to drop this text too, although it stands in the box when the dialog closes.
        DialogTest::TypeText(::GetDlgItem(window, IDC_QPW_PASSWORD), L"typed");
        ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_TRUE(dialog.password.IsEmpty());
}

// ctest runs the screenshots once more under a Korean interface language.
TEST(PasswordScreenshot, EachDialogInTheUsersLanguage)
{
    // One settings area serves the three dialogs; each block ends its dialog before the next is
    // built.
    Settings settings(L"PasswordShots");
    {
        CreatePasswordDlg dialog(nullptr);
        dialog.formatInfo = PluginFormat(L"zip");
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            PutText(window, IDC_CPW_PASSWORD, L"secret");
            PutText(window, IDC_CPW_CONFIRM, L"secret");
            // A method other than the first, so that the picture includes the note and the grown
            // dialog.
            ChooseMethod(window, IDC_CPW_METHOD, 3);
            DialogTest::Photograph(window, L"CreatePasswordDlg");
            Click(window, IDCANCEL);
        });
    }
    {
        SetPasswordDlg dialog(3, 0, nullptr);
        dialog.SetFormatInfo(PluginFormat(L"kob"));
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            ChooseMethod(window, IDC_SPW_METHOD, 3);
            DialogTest::Photograph(window, L"SetPasswordDlg");
            Click(window, IDCANCEL);
        });
    }
    {
        QueryPasswordDlg dialog(nullptr);
        // A long path together with the retry line shows how the file name fits when the dialog is
        // at its fullest.
        dialog.fileName = L"C:\\Users\\pat\\Documents\\Quarterly reports\\2026\\summary of the year.xlsx";
        dialog.retry = TRUE;
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            DialogTest::TypeText(::GetDlgItem(window, IDC_QPW_PASSWORD), L"wrong");
            DialogTest::Photograph(window, L"QueryPasswordDlg");
            Click(window, IDCANCEL);
        });
    }
}

} // namespace
