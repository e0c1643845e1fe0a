// The password prompt, the suspicious-file warning and the first-volume
// notice, each shown on its own and driven through Win32 messages; and the
// Korean templates of every dialog against the English ones.

#include "kestrix/frontend/PromptDialogs.h"

#include "platform/tests/DialogDriver.h"
#include "platform/tests/DialogTemplates.h"
#include "platform/tests/DialogTestSetup.h"
#include "ScratchProductKey.h"
#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/KestrixStringIds.h"
#include "kestrix/frontend/ServiceLibraries.h"
#include "kestrix/frontend/SystemFunctions.h"
#include "platform/tests/ScratchFolder.h"
#include "resources/kestrix/DialogIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using namespace KestrixTest;
using namespace MektoTest;

// Drives modal dialogs from the inside: RunDriven gets a caption, a call to DoModal and a lambda
// that reads and clicks the open window, and most checks run on the captured locals once it has
// returned. The password tests share a fixture with a throwaway registry key, since the mask
// choice is stored there. The suspicion test also loads a recording library that writes its calls
// to a file, which is read and deleted after each dialog so that a row sees its own calls only.
// The template test opens no dialog and compares control ids between two languages.
CDialogTestApp theApp;
DialogEnvironment environment;

constexpr wchar_t kPasswordCaption[] = L"Input Password";

// gtest builds a new fixture for each test, so key_ starts every test on an empty product key and
// no mask choice carries over from the test before.
class PasswordDialogTest : public ::testing::Test {
protected:
    ScratchProductKey key_;

    // The result tells whether a value is stored, not whether masking is on; the choice itself
    // comes back in `value`.
    bool ReadMask(DWORD& value) { return ConfigGetDword(L"UsePasswordMask", value) != FALSE; }
};

TEST_F(PasswordDialogTest, AnEmptyPasswordIsRefusedAndCancelLeavesItEmpty)
{
    CPasswordDlg dialog(L"secret.txt", 0);
    std::wstring message, name;
    bool stillOpen = false;
    const INT_PTR result = RunDriven(kPasswordCaption, [&] { return dialog.DoModal(); }, [&](HWND window) {
        name = ItemText(window, IDC_KX_NAME);
        Click(window, IDOK);
        const HWND box = WaitForDialog(nullptr, window);
        // A failed ASSERT here leaves only the lambda; the test body still goes on to the checks
        // after RunDriven.
        ASSERT_NE(nullptr, box);
        message = MessageTextOf(box);
        Hold();
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
        // The posted IDOK is handled later by the box's own loop, so the prompt is looked at only
        // once the box has gone.
        WaitUntil([&] { return !::IsWindow(box); });
        stillOpen = ::IsWindowVisible(window) != FALSE;
        // Typed, then cancelled: nothing is taken.
        ::SetDlgItemTextW(window, IDC_KX_PASSWORD, L"typed");
        Click(window, IDCANCEL);
    });
    EXPECT_EQ(L"secret.txt", name);
    EXPECT_EQ(LoadKestrixString(IDS_KX_NO_PASSWORD), message);
    // Pins the English wording as well as the resource, so this holds only while the English
    // strings are in use.
    EXPECT_EQ(L"No password was entered. Please enter a password.", message);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_TRUE(dialog.m_password.IsEmpty());
    DWORD mask = 0;
    EXPECT_FALSE(ReadMask(mask)) << "nothing is written on Cancel";
}

TEST_F(PasswordDialogTest, TheMaskBoxActsAtOnceAndIsRememberedOnOkOnly)
{
    CPasswordDlg first(L"open", 0);
    // Checked before DoModal, so the default must already be in place when the constructor
    // returns.
    EXPECT_EQ(1, first.m_mask) << "masked when the value is absent";
    LRESULT before = 0, after = 0;
    bool writtenBeforeOk = true;
    const INT_PTR result = RunDriven(kPasswordCaption, [&] { return first.DoModal(); }, [&](HWND window) {
        const HWND edit = ::GetDlgItem(window, IDC_KX_PASSWORD);
        // EM_GETPASSWORDCHAR answers the masking character, or zero when the edit shows plain
        // text.
        before = ::SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0);
        ClickButton(window, IDC_KX_MASK_PASSWORD);
        after = ::SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0);
        DWORD mask = 0;
        // Looks for the stored value while the dialog is still open: the click has changed the
        // edit but must not have reached the registry.
        writtenBeforeOk = ReadMask(mask);
        ::SetWindowTextW(edit, L"p4ss word");
        Hold();
        Click(window, IDOK);
    });
    EXPECT_NE(0, before);
    EXPECT_EQ(0, after);
    EXPECT_FALSE(writtenBeforeOk);
    ASSERT_EQ(IDOK, result);
    EXPECT_EQ(L"p4ss word", std::wstring(first.m_password));
    // Starts at 1, the opposite of what is expected, so the 0 below can only have come from the
    // registry.
    DWORD mask = 1;
    ASSERT_TRUE(ReadMask(mask));
    EXPECT_EQ(0u, mask);

    // The next prompt starts in plain text; ticking the box masks again.
    CPasswordDlg second(L"open", 0);
    // Both start at values that fail the checks below, so a lambda that did not run cannot pass.
    LRESULT plain = -1, masked = 0;
    bool boxTicked = true;
    RunDriven(kPasswordCaption, [&] { return second.DoModal(); }, [&](HWND window) {
        const HWND edit = ::GetDlgItem(window, IDC_KX_PASSWORD);
        plain = ::SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0);
        boxTicked = IsChecked(window, IDC_KX_MASK_PASSWORD);
        ClickButton(window, IDC_KX_MASK_PASSWORD);
        masked = ::SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0);
        Click(window, IDCANCEL);
    });
    EXPECT_EQ(0, plain);
    EXPECT_FALSE(boxTicked);
    // Ticking the box again must bring back the same character, not just some mask.
    EXPECT_EQ(before, masked);
}

TEST_F(PasswordDialogTest, AWrongPasswordShowsTheRedLine)
{
    for (const DWORD wrong : {DWORD {0}, DWORD {1}}) {
        CPasswordDlg dialog(L"secret.txt", wrong);
        // Starts as the opposite of the expected answer: true for 0, where the line must be
        // hidden, and false for 1, where it must show.
        bool visible = !wrong;
        std::wstring text;
        COLORREF colour = 0;
        RunDriven(kPasswordCaption, [&] { return dialog.DoModal(); }, [&](HWND window) {
            const HWND line = ::GetDlgItem(window, IDC_KX_WRONG_PASSWORD);
            visible = ::IsWindowVisible(line) != FALSE;
            text = TextOf(line);
            // The dialog sets its text colour on whatever device context the message carries, so a
            // memory one reveals the colour without any painting. It has to be read before the
            // context is deleted.
            HDC dc = ::CreateCompatibleDC(nullptr);
            ::SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(line));
            colour = ::GetTextColor(dc);
            ::DeleteDC(dc);
            Hold();
            Click(window, IDCANCEL);
        });
        EXPECT_EQ(wrong != 0, visible);
        if (wrong) {
            EXPECT_EQ(L"The password is incorrect.", text);
            EXPECT_EQ(RGB(255, 0, 0), colour);
        }
    }
}

// ---------------------------------------------------------------- suspicion

std::wstring RecordingLibrary(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\recording-services\\" + name;
}

std::vector<std::string> ReadCalls(const std::wstring& path)
{
    // A missing file simply yields an empty list. The stream is closed before the delete because
    // Windows would refuse to remove a file still held open this way.
    std::ifstream file {std::filesystem::path(path)};
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    file.close();
    ::DeleteFileW(path.c_str());
    return lines;
}

TEST(SuspicionDialog, ShowsTheFindingAndEndsWithTheCodeOfEachButton)
{
    MektoTest::ScratchFolder folder;
    const std::wstring record = folder / L"calls.txt";
    ::SetEnvironmentVariableW(L"MEKTO_SERVICE_RECORD", record.c_str());
    // The dialog is handed no library, so the recording one is loaded into the shared instance.
    ASSERT_TRUE(CVySTSLibrary::GetInstance().Load(RecordingLibrary(L"VySTS.dll")));
    // Throws away what loading recorded, so the first row compares only the calls of its own
    // dialog.
    ReadCalls(record);

    // The extension goes in with its dot and appears without it; findings 2 and 3 need no
    // extension.
    EXPECT_EQ(L"Contains scr in archive.", std::wstring(MakeSuspicionMessage(1, L".scr")));
    EXPECT_EQ(L"Contains Double Extension in archive.", std::wstring(MakeSuspicionMessage(2, nullptr)));
    EXPECT_EQ(L"Contains Abnormal Pattern in archive.", std::wstring(MakeSuspicionMessage(3, nullptr)));

    // One row: the finding that picks the message, the button pressed, the code DoModal must
    // return and the calls in their order. All rows begin with Qvt110_016; Yes and the safe folder
    // add a tag of their own, while No and Cancel add none. Cancel returns 7, the same as No,
    // instead of IDCANCEL.
    struct Case {
        int finding;
        int button;
        INT_PTR result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {1, IDYES, 6, {"VySTS_ExecuteAction|Qvt110_016", "VySTS_ExecuteAction|Qvt110_018"}},
        {2, IDC_KX_SAFE_FOLDER, 10052, {"VySTS_ExecuteAction|Qvt110_016", "VySTS_ExecuteAction|Qvt110_017"}},
        {3, IDNO, 7, {"VySTS_ExecuteAction|Qvt110_016"}},
        {1, IDCANCEL, 7, {"VySTS_ExecuteAction|Qvt110_016"}}, // Escape skips the archive
    };
    const std::wstring archive = L"C:\\Users\\tester\\Downloads\\invoice-2026.zip";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const CString message = MakeSuspicionMessage(c.finding, L".scr");
        CSuspicionDlg dialog(message, archive.c_str());
        std::wstring text;
        bool pictureLoaded = false;
        const INT_PTR result = RunDriven(L"Suspicious File Warning", [&] { return dialog.DoModal(); },
                                         [&](HWND window) {
                                             text = ItemText(window, IDC_KX_SUSPICION_TEXT);
                                             pictureLoaded = dialog.m_picture != nullptr;
                                             Hold();
                                             Click(window, c.button);
                                         });
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(std::wstring(message) + L"\r\n" + archive, text);
        EXPECT_TRUE(pictureLoaded);
        // Reading also empties the record, which readies it for the next row.
        EXPECT_EQ(c.calls, ReadCalls(record));
        // The shared fonts outlive the dialog and its link controls.
        EXPECT_EQ(static_cast<DWORD>(OBJ_FONT), ::GetObjectType(GetDialogFont()));
        // GetObjectType answers 0 for a deleted handle, so a font destroyed along with the dialog
        // would show up here.
        EXPECT_EQ(static_cast<DWORD>(OBJ_FONT), ::GetObjectType(GetBoldDialogFont()));
    }
    ::SetEnvironmentVariableW(L"MEKTO_SERVICE_RECORD", nullptr);
}

TEST(SelectFirstFileDialog, OpensWithTheErrorIconAndClosesWithOk)
{
    CSelectFirstFileDlg dialog;
    HANDLE icon = nullptr;
    const INT_PTR result = RunDriven(L"Mekto", [&] { return dialog.DoModal(); }, [&](HWND window) {
        icon = reinterpret_cast<HANDLE>(::SendDlgItemMessageW(window, IDC_KX_WARNING_ICON, STM_GETICON, 0, 0));
        Hold();
        Click(window, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    // STM_GETICON answers null when the static control holds no icon.
    EXPECT_NE(nullptr, icon);
}

// ---------------------------------------------------------------- templates

TEST(DialogTemplates, TheKoreanFormOfEveryTemplateHasTheEnglishControls)
{
    const LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    const LANGID korean = MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN);
    for (const UINT id : {IDD_KX_PASSWORD, IDD_KX_ABOUT_GENERAL, IDD_KX_ABOUT_FILE, IDD_KX_CONFLICT,
                          IDD_KX_SUSPICION, IDD_KX_SELECT_FIRST_FILE, IDD_KX_EXTRACT_TO}) {
        SCOPED_TRACE(id);
        const std::vector<DWORD> englishIds = ControlIds(id, english);
        // Two templates that could not be found would give two empty lists and compare as equal,
        // so the English one must have controls first.
        ASSERT_FALSE(englishIds.empty());
        // Compares the lists as they stand, so the order of the controls counts as well as their
        // ids.
        EXPECT_EQ(englishIds, ControlIds(id, korean));
    }
    // The pictures are there in both languages.
    for (const UINT icon : {IDI_KX_PROGRAM, IDI_KX_PROGRAM_SMALL})
        EXPECT_NE(nullptr, ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(icon), IMAGE_ICON, 16, 16, 0));
    // A PNG is a custom resource type that LoadImageW does not load, so only its presence is
    // checked.
    EXPECT_NE(nullptr, ::FindResourceW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDP_KX_SAFE_FOLDER), L"PNG"));
}

} // namespace
