// The small message boxes and prompts driven as a user would: every button's
// answer, Esc and the close box, the shortened message, Cancel placed beside
// OK, the missing-file prompt that waits for an existing path, the version
// prompt without Continue, and the program chooser that keeps the full path.

#include "ui/dialogs/MessageBoxes.h"
#include "ui/dialogs/SmallPrompts.h"

#include "DialogTestSupport.h"

#include "platform/ResourceText.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/WindowTexts.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

using namespace MektoTest;
using DialogTest::CommandReturnsWithoutMessage;
using DialogTest::PressKey;
using DialogTest::PutText;
using DialogTest::Settings;

// Gives screen coordinates, so the rectangles of two controls in the same dialog can be compared
// directly. If the dialog has no such control the rectangle stays all zero.
RECT ControlRect(HWND dialog, int id)
{
    RECT rect {};
    ::GetWindowRect(::GetDlgItem(dialog, id), &rect);
    return rect;
}

// The running test executable is a file that surely exists on any machine, which makes its path a
// good input for a prompt that accepts only existing paths.
std::wstring ThisProgram()
{
    wchar_t path[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// Exactly 100 characters with the file name at the very end. The shortening test relies on both:
// the length forces a cut, and the tail shows where the cut was made.
const std::wstring kLongMessage =
    L"C:\\Users\\pat\\Documents\\Quarterly reports\\2026\\Second half\\drafts\\final 22\\a summary of the year.xlsm";

// Runs one fresh box for each way of leaving it. The three buttons end the dialog with IDOK and
// differ only in the answer; Esc ends it with IDCANCEL while the answer still reads 0, the same
// number as Yes. A caller that must tell Esc from Yes therefore needs the dialog result as well.
TEST(CancelMsgBox, EachButtonAnswersAndEscLeavesYes)
{
    struct Case {
        const wchar_t* what;
        std::function<void(HWND)> press;
        int answer;
        INT_PTR result;
    };
    const Case cases[] = {
        {L"Yes", [](HWND w) { Click(w, IDC_CMB_YES); }, 0, IDOK},
        {L"Yes to All", [](HWND w) { Click(w, IDC_CMB_YES_TO_ALL); }, 1, IDOK},
        {L"No", [](HWND w) { Click(w, IDC_CMB_NO); }, 2, IDOK},
        {L"Esc", [](HWND w) { PressKey(w, VK_ESCAPE); }, 0, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CancelMsgBox box(nullptr);
        // Yes answers 0, the value the Esc row finds in a box that was not preset. Starting from 5
        // makes a Yes button that stored nothing fail. The Esc row is not preset, because there
        // the untouched value is what is checked.
        if (c.result == IDOK)
            box.answer = 5; // the button itself sets the answer
        box.SetMessage(L"Access denied.");
        EXPECT_EQ(c.result, RunDriven(nullptr, [&] { return box.DoModal(); }, c.press));
        EXPECT_EQ(c.answer, box.answer);
    }
}

TEST(CancelMsgBox, LongMessageShowsShortenedWhileTheMemberKeepsItWhole)
{
    // Stops the test at once if somebody edits the sample text, since the checks below mean
    // something only for a message too long to show.
    ASSERT_EQ(100u, kLongMessage.size());
    CancelMsgBox box(kLongMessage.c_str(), L"Cannot open the file for writing.", L"Mekto");
    RunDriven(nullptr, [&] { return box.DoModal(); }, [&](HWND window) {
        const std::wstring shown = ControlText(window, IDC_CMB_MESSAGE);
        EXPECT_LE(shown.size(), static_cast<size_t>(CancelMsgBox::kShownLength));
        // The file name has to survive, so the shortened text may not simply drop the end of the
        // path.
        EXPECT_NE(std::wstring::npos, shown.find(L"summary of the year.xlsm")) << shown;
        EXPECT_EQ(L"Cannot open the file for writing.", ControlText(window, IDC_CMB_DETAIL));
        // STM_GETICON returns the icon handle, or 0 when the static control has none.
        EXPECT_NE(0, ::SendDlgItemMessageW(window, IDC_CMB_ICON, STM_GETICON, 0, 0)) << "the question icon";
        Click(window, IDC_CMB_NO);
    });
    // Read after the box has closed, so neither showing nor closing it may write the shortened
    // text back into the member.
    EXPECT_EQ(kLongMessage, box.message.GetString());
    EXPECT_EQ(2, box.answer);
}

// The result of DoModal is ignored here: the answer alone must tell the four outcomes apart. Esc
// and the close box have to give the same 3 as the Cancel button, so leaving the box without a
// button can never read as Yes.
TEST(FourWayMsgBox, ButtonsAnswerZeroToThreeAndEscAndTheCloseBoxCancel)
{
    struct Case {
        const wchar_t* what;
        std::function<void(HWND)> press;
        int answer;
    };
    // The close box is imitated by posting SC_CLOSE, which returns at once instead of waiting for
    // the modal loop to end. It takes the system menu's route, not a button's.
    const Case cases[] = {
        {L"Yes", [](HWND w) { Click(w, IDC_FWB_YES); }, 0},
        {L"No", [](HWND w) { Click(w, IDC_FWB_NO); }, 1},
        {L"All", [](HWND w) { Click(w, IDC_FWB_ALL); }, 2},
        {L"Cancel", [](HWND w) { Click(w, IDC_FWB_CANCEL); }, 3},
        {L"Esc", [](HWND w) { PressKey(w, VK_ESCAPE); }, 3},
        {L"close box", [](HWND w) { ::PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FourWayMsgBox box(nullptr);
        box.message = L"\"report.txt\"\nOverwrite file?";
        box.iconKind = MB_ICONQUESTION;
        RunDriven(nullptr, [&] { return box.DoModal(); }, c.press);
        EXPECT_EQ(c.answer, box.answer);
    }
}

// Both halves tick the box and use the same close command, so the different results come from
// withCancel alone: IDCANCEL when there is a Cancel button, IDOK when OK is the only answer on
// offer.
TEST(ConfirmDlg, CancelSitsRightOfOkAndWithoutItTheCloseBoxMeansOk)
{
    ConfirmDlg withCancel(nullptr);
    withCancel.message = Base::LoadResourceText(IDS_CONFIRM_DELETE_TEMP_FILES).c_str();
    withCancel.withCancel = TRUE;
    EXPECT_EQ(IDCANCEL, RunDriven(nullptr, [&] { return withCancel.DoModal(); }, [](HWND window) {
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(window, IDCANCEL)));
        const RECT ok = ControlRect(window, IDOK);
        const RECT cancel = ControlRect(window, IDCANCEL);
        // The right edge of a window rectangle lies one pixel outside the window, so a strictly
        // greater left edge means that there is a gap between the buttons, not just that they do
        // not overlap.
        EXPECT_GT(cancel.left, ok.right);
        EXPECT_EQ(ok.top, cancel.top);
        // The tick must come before the close command, because afterwards the dialog may already
        // be gone.
        ClickButton(window, IDC_CNF_DONT_SHOW);
        ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    }));
    // A caller stores the box whatever the answer.
    EXPECT_TRUE(withCancel.dontShow);

    // withCancel keeps the value the constructor gave it, which must leave the Cancel button
    // hidden.
    ConfirmDlg okOnly(nullptr);
    okOnly.message = Base::LoadResourceText(IDS_MAIL_CLIENT_OPENED).c_str();
    EXPECT_EQ(IDOK, RunDriven(nullptr, [&] { return okOnly.DoModal(); }, [](HWND window) {
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(window, IDCANCEL)));
        ClickButton(window, IDC_CNF_DONT_SHOW);
        ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    }));
    EXPECT_TRUE(okOnly.dontShow);
}

// Esc ends the dialog with IDCANCEL, yet the tick has to reach dontShow all the same. Copying the
// check box into the member only on OK would break this.
TEST(CExecuteNotifyDlg, EscStillReportsTheTickedBox)
{
    CExecuteNotifyDlg notice;
    EXPECT_EQ(IDCANCEL, RunDriven(nullptr, [&] { return notice.DoModal(); }, [](HWND window) {
        ClickButton(window, IDC_EXN_DONT_SHOW);
        PressKey(window, VK_ESCAPE);
    }));
    EXPECT_TRUE(notice.dontShow);
}

// One dialog goes through two refusals and then an accepted path, so a refusal must leave it open
// and usable.
TEST(FindArchiveDlg, StaysOpenSilentlyUntilAnExistingPathIsGiven)
{
    FindArchiveDlg dialog(L"C:\\missing\\archive.k01");
    const std::wstring existing = ThisProgram();
    EXPECT_EQ(IDOK, RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        EXPECT_EQ(L"C:\\missing\\archive.k01", ControlText(window, IDC_FND_PATH));
        EXPECT_TRUE(MektoTest::WaitForFocus(window, ::GetDlgItem(window, IDC_FND_PATH)));
        // Refuses first the missing path the dialog opened with, then an empty one. Each OK must
        // come back with no message box, and the window must still be visible before the next try.
        for (const std::wstring& refused : {std::wstring(L"C:\\missing\\archive.k01"), std::wstring()}) {
            PutText(window, IDC_FND_PATH, refused);
            EXPECT_TRUE(CommandReturnsWithoutMessage(window, IDOK)) << refused;
            EXPECT_TRUE(::IsWindowVisible(window));
        }
        PutText(window, IDC_FND_PATH, existing);
        Click(window, IDOK);
    }));
    // The member has to hold the path typed last, not the missing one passed to the constructor.
    EXPECT_EQ(existing, dialog.path.GetString());
}

// The constructor argument decides whether Continue is enabled. The choice is 0 for Cancel, 1 for
// the update and 2 for Continue. Cancel and Continue both end the dialog with IDCANCEL, so only
// the choice separates them, and a caller must not decide by the dialog result.
TEST(VersionUpdateDlg, ContinueOnlyWhenAllowedAndEachChoiceIsReported)
{
    VersionUpdateDlg refused(FALSE);
    EXPECT_EQ(IDCANCEL, RunDriven(nullptr, [&] { return refused.DoModal(); }, [](HWND window) {
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(window, IDC_VER_CONTINUE)));
        Click(window, IDCANCEL);
    }));
    EXPECT_EQ(0, refused.choice);

    VersionUpdateDlg upgrade(FALSE);
    // The launcher's record outlives a single dialog. It is emptied here because the checks below
    // count the starts and read them by position.
    DialogTest::Launcher().starts.clear();
    EXPECT_EQ(IDOK, RunDriven(nullptr, [&] { return upgrade.DoModal(); }, [](HWND window) {
        Click(window, IDC_VER_DETAILS);
        // The details page must have been started before OK is pressed; this fixes it as the first
        // entry and the update page as the second. Asking for details must also leave the dialog
        // open.
        EXPECT_TRUE(WaitUntil([] { return !DialogTest::Launcher().starts.empty(); }, 10000));
        EXPECT_TRUE(::IsWindowVisible(window));
        Click(window, IDOK);
    }));
    EXPECT_EQ(1, upgrade.choice);
    // Fatal on purpose, since the next two checks index entries 0 and 1.
    ASSERT_EQ(2u, DialogTest::Launcher().starts.size());
    EXPECT_EQ(Base::LoadResourceText(IDS_VERSION_DETAILS_PAGE), DialogTest::Launcher().starts[0].file);
    EXPECT_EQ(Base::LoadResourceText(IDS_VERSION_UPDATE_PAGE), DialogTest::Launcher().starts[1].file);

    VersionUpdateDlg allowed(TRUE);
    EXPECT_EQ(IDCANCEL, RunDriven(nullptr, [&] { return allowed.DoModal(); }, [](HWND window) {
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(window, IDC_VER_CONTINUE)));
        Click(window, IDC_VER_CONTINUE);
    }));
    EXPECT_EQ(2, allowed.choice);
}

// The box shows only the file name while the chooser keeps the full path. A name that differs from
// it only in case, such as NOTEPAD.EXE, counts as the same program and gives back
// C:\w\notepad.exe.
TEST(UserSelectionPrg, EmptyNameIsRefusedAndTheSameNameInOtherCaseKeepsThePath)
{
    UserSelectionPrg chooser(L"C:\\w\\notepad.exe", nullptr);
    EXPECT_EQ(IDOK, RunDriven(nullptr, [&] { return chooser.DoModal(); }, [](HWND window) {
        EXPECT_EQ(L"notepad.exe", ControlText(window, IDC_USP_PROGRAM));
        // Three blanks count as no name at all, so the text must be trimmed before it is tested
        // for being empty.
        PutText(window, IDC_USP_PROGRAM, L"   ");
        Click(window, IDOK);
        EXPECT_EQ(Base::LoadResourceText(IDS_NO_TEMP_PROGRAM), DialogTest::DismissMessageBox(window));
        // After the refusal the box is refilled with the full path, not with the bare file name it
        // opened with. The test waits for that, because typing earlier could be overwritten by the
        // refill.
        EXPECT_TRUE(WaitUntil([&] { return ControlText(window, IDC_USP_PROGRAM) == L"C:\\w\\notepad.exe"; }));
        PutText(window, IDC_USP_PROGRAM, L"NOTEPAD.EXE");
        Click(window, IDOK);
    }));
    EXPECT_EQ(L"C:\\w\\notepad.exe", chooser.GetProgramPath());

    // A different name replaces the path entirely: the blanks around it are trimmed, and the
    // folder of the old program is not put in front.
    UserSelectionPrg other(L"C:\\w\\notepad.exe", nullptr);
    RunDriven(nullptr, [&] { return other.DoModal(); }, [](HWND window) {
        PutText(window, IDC_USP_PROGRAM, L" wordpad.exe ");
        Click(window, IDOK);
    });
    EXPECT_EQ(L"wordpad.exe", other.GetProgramPath());
}

// Each prompt shown, photographed and cancelled: one test (and ctest entry)
// per prompt, run once more under a Korean interface language.
using Shot = std::function<void(HWND)>;

struct Prompt {
    const char* name;
    // A plain function pointer, which works because the lambdas in the table capture nothing. Each
    // one builds its dialog inside the call, so the dialog lives exactly as long as it is shown.
    void (*show)(const Shot& shot);
};

// ctest names each case after its prompt.
void PrintTo(const Prompt& prompt, std::ostream* out)
{
    *out << prompt.name;
}

// A new entry here becomes a test case of its own through the instantiation below. The entries
// check nothing about the answer; they only fill a prompt with sample text and hand its window to
// the callback.
const Prompt kPrompts[] = {
    {"CancelMsgBox",
     [](const Shot& shot) {
         CancelMsgBox box(kLongMessage.c_str(), L"Cannot open the file for writing.", L"");
         RunDriven(nullptr, [&] { return box.DoModal(); }, shot);
     }},
    {"FourWayMsgBox",
     [](const Shot& shot) {
         FourWayMsgBox box(nullptr);
         box.message = L"\"C:\\out\\report\"\nfolder already exists. Do you want to merge folders?";
         box.iconKind = MB_ICONQUESTION;
         RunDriven(nullptr, [&] { return box.DoModal(); }, shot);
     }},
    {"ConfirmDlg",
     [](const Shot& shot) {
         ConfirmDlg confirm(nullptr);
         confirm.message = Base::LoadResourceText(IDS_CONFIRM_DELETE_TEMP_FILES).c_str();
         // Makes the Cancel button part of the picture.
         confirm.withCancel = TRUE;
         RunDriven(nullptr, [&] { return confirm.DoModal(); }, shot);
     }},
    {"CExecuteNotifyDlg",
     [](const Shot& shot) {
         CExecuteNotifyDlg notice;
         RunDriven(nullptr, [&] { return notice.DoModal(); }, shot);
     }},
    {"FindArchiveDlg",
     [](const Shot& shot) {
         FindArchiveDlg find(L"C:\\Users\\pat\\Downloads\\photos of the summer.k01");
         RunDriven(nullptr, [&] { return find.DoModal(); }, shot);
     }},
    {"VersionUpdateDlg",
     [](const Shot& shot) {
         // TRUE shows the prompt with Continue enabled.
         VersionUpdateDlg version(TRUE);
         RunDriven(nullptr, [&] { return version.DoModal(); }, shot);
     }},
    {"UserSelectionPrg",
     [](const Shot& shot) {
         UserSelectionPrg chooser(L"C:\\Windows\\notepad.exe", nullptr);
         RunDriven(nullptr, [&] { return chooser.DoModal(); }, shot);
     }},
};

class SmallPromptsScreenshot : public ::testing::TestWithParam<Prompt> {};

TEST_P(SmallPromptsScreenshot, EachPromptInTheUsersLanguage)
{
    // The name is widened character by character below, which is correct only while the names in
    // the table are plain ASCII. IDCANCEL is the command that Esc produces in a dialog, so one
    // posted message can close every prompt, whatever buttons it has.
    const std::string name = GetParam().name;
    GetParam().show([&](HWND window) {
        DialogTest::Photograph(window, std::wstring(name.begin(), name.end()));
        ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    });
}

// Without a name generator GoogleTest numbers the cases, here 0 to 6, and prints the parameter
// beside the number; PrintTo supplies that text.
INSTANTIATE_TEST_SUITE_P(Prompts, SmallPromptsScreenshot, ::testing::ValuesIn(kPrompts));

} // namespace
