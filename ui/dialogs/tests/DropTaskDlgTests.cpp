// The drop-task dialog: the preferred task moving past a disabled one, the
// encryption methods of a ZIP opened through the command layer (an archive
// Python's zipfile made), the password row shown only for adding to the
// open archive, the OK checks of the password and the answers it returns.

#include "ui/dialogs/DropTaskDlg.h"

#include "ArchiveToolTestSupport.h"

#include "common/FileListDevice.h"
#include "engine/WorkSpace.h"
#include "platform/MessageFormatter.h"
#include "platform/PathString.h"
#include "platform/ResourceText.h"
#include "platform/tests/DesktopDpi.h"
#include "platform/tests/DialogTemplates.h"
#include "platform/tests/ScratchFolder.h"
#include "resources/DropTaskIds.h"
#include "resources/StringIds.h"
#include "support/ServiceRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace MektoTest;
using DialogTest::PutText;
using ToolTest::AnswerMessageBox;

// Drives the drop-task dialog against an engine that either has a ZIP open or has none, which
// decides whether a password can be given at all. Scene builds that state and has to exist before
// the dialog opens and outlive it. Each test presets the dialog's members, lets a lambda press the
// buttons while DoModal runs, and reads the answers from the same members afterwards. The tasks
// are numbered 0 for opening, 1 for a new archive and 2 for adding. The layout is checked again at
// another DPI in a process of its own.
std::wstring Text(UINT id)
{
    return Base::LoadResourceText(id);
}

// One stored entry "a.txt" holding "hi", as Python's zipfile writes it.
const unsigned char kZip[] = {0x50,0x4b,0x03,0x04,0x14,0x00,0x00,0x00,0x00,0x00,0x6e,0x07,0x90,0x5d,0xac,0x2a,0x93,0xd8,0x02,0x00,0x00,0x00,0x02,0x00,0x00,0x00,0x05,0x00,0x00,0x00,0x61,0x2e,0x74,0x78,0x74,0x68,0x69,0x50,0x4b,0x01,0x02,0x14,0x03,0x14,0x00,0x00,0x00,0x00,0x00,0x6e,0x07,0x90,0x5d,0xac,0x2a,0x93,0xd8,0x02,0x00,0x00,0x00,0x02,0x00,0x00,0x00,0x05,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x80,0x01,0x00,0x00,0x00,0x00,0x61,0x2e,0x74,0x78,0x74,0x50,0x4b,0x05,0x06,0x00,0x00,0x00,0x00,0x01,0x00,0x01,0x00,0x33,0x00,0x00,0x00,0x25,0x00,0x00,0x00,0x00,0x00};

// Settings, an engine with the ZIP plug-in and, when asked, that ZIP open.
class Scene {
public:
    explicit Scene(bool open) : settings_(L"DropTask"), formats_(std::vector<std::wstring> {L"Zip"})
    {
        // Without an archive the engine is still there, but the dialog has no encryption methods
        // to list.
        if (!open)
            return;
        // The length is given because the bytes contain zeros, at which a string built from the
        // pointer alone would end.
        const std::wstring path = folder_.WriteFile(L"open.zip", std::string(reinterpret_cast<const char*>(kZip), sizeof kZip));
        auto device = std::make_unique<Common::FileListDevice>();
        device->AddName(Base::PathString(path));
        // Created after the device whose callback table it opens from, so that on an early exit
        // the work space is destroyed first.
        auto space = std::make_unique<srnd::WorkSpace>(formats_.Manager().GetEngine());
        space->BeginSession();
        // The archive is open only after this call and the next; each result is checked so that a
        // failure shows here and not as an empty method list later.
        EXPECT_TRUE(srnd::IsSuccess(space->OpenFromDevice(*device->GetCallbackTable())));
        EXPECT_TRUE(srnd::IsSuccess(space->RunPendingOpen()));
        // From here on the manager holds both objects: release() gives up the local ownership of
        // the work space, and then of the device.
        formats_.Manager().AdoptWorkSpace(space.release());
        formats_.Manager().SetCurrentArchiveDevice(device.release());
        formats_.Manager().SetCurrentArchivePath(path);
    }
private:
    // Members are destroyed in reverse order, so the formats, and the manager that was given the
    // archive, go before the settings and the folder holding the ZIP. Keep the order.
    ScratchFolder folder_;
    DialogTest::Settings settings_;
    ToolTest::Formats formats_;
};

bool Enabled(HWND window, int id)
{
    return ::IsWindowEnabled(::GetDlgItem(window, id)) != FALSE;
}

bool Visible(HWND window, int id)
{
    // IsWindowVisible also asks the parent windows, so this is true only while the dialog itself
    // is showing.
    return ::IsWindowVisible(::GetDlgItem(window, id)) != FALSE;
}

int Height(HWND window)
{
    // The outer height, caption and borders included. The tests use it only to compare the same
    // window before and after a change.
    RECT rect {};
    ::GetWindowRect(window, &rect);
    return rect.bottom - rect.top;
}

int MethodCount(HWND window)
{
    return static_cast<int>(::SendDlgItemMessageW(window, IDC_DT_METHOD, CB_GETCOUNT, 0, 0));
}

// ---------------------------------------------------------------------------

TEST(DropTaskDlg, APreferredTaskThatIsOffStartsOnTheNextAndCancelGivesMinusOne)
{
    Scene scene(false);
    DropTaskDlg dialog;
    // Entry 0 belongs to the Open button. With it off, a preferred choice of 0 moves on to New
    // Archive.
    dialog.choiceEnabled[0] = FALSE;
    dialog.choice = 0;
    const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        EXPECT_FALSE(Enabled(window, IDC_DT_OPEN));
        EXPECT_TRUE(IsChecked(window, IDC_DT_NEW_ARCHIVE));
        EXPECT_EQ(0, MethodCount(window)) << "no archive open";
        EXPECT_FALSE(Visible(window, IDC_DT_USE_PASSWORD));
        // Goes to Add and back again, so the password box is checked after switching in both
        // directions and not only in its first state.
        for (const int task : {IDC_DT_NEW_ARCHIVE, IDC_DT_ADD, IDC_DT_NEW_ARCHIVE}) {
            ClickButton(window, task);
            EXPECT_FALSE(Enabled(window, IDC_DT_USE_PASSWORD)) << task;
        }
        Click(window, IDCANCEL);
    });
    EXPECT_EQ(IDCANCEL, result);
    // The dialog had a task selected when it was cancelled; -1 keeps that from being taken for an
    // answer.
    EXPECT_EQ(-1, dialog.choice);

    // Every task open to choose, still no archive: no password for any.
    DropTaskDlg all;
    all.choice = 2;
    // Preset to show that it is dropped: with no archive open the dialog returns an empty
    // password, no use of one, and -1 for the method.
    all.password = L"preset";
    RunDriven(nullptr, [&] { return all.DoModal(); }, [&](HWND window) {
        EXPECT_TRUE(IsChecked(window, IDC_DT_ADD));
        for (const int task : {IDC_DT_ADD, IDC_DT_OPEN, IDC_DT_NEW_ARCHIVE, IDC_DT_ADD}) {
            ClickButton(window, task);
            EXPECT_FALSE(Enabled(window, IDC_DT_USE_PASSWORD)) << task;
            EXPECT_FALSE(Enabled(window, IDC_DT_PASSWORD)) << task;
        }
        // No password check runs: OK closes with an empty password.
        Click(window, IDOK);
    });
    EXPECT_EQ(2, all.choice);
    EXPECT_TRUE(all.password.IsEmpty());
    EXPECT_FALSE(all.usePassword);
    EXPECT_EQ(-1, all.methodIndex);
}

TEST(DropTaskDlg, AddingToTheOpenZipShowsThePasswordRow)
{
    Scene scene(true);
    DropTaskDlg dialog;
    // Starts on New Archive, so the row is hidden although an archive is open and a password is
    // preset.
    dialog.choice = 1;
    dialog.password = L"preset";
    dialog.methodIndex = 0;
    const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        EXPECT_GT(MethodCount(window), 0);
        EXPECT_FALSE(dialog.IsPasswordRowShown());
        EXPECT_FALSE(Visible(window, IDC_DT_PASSWORD));
        // Taken while the row is hidden: showing it must add exactly the row's height, and hiding
        // it must bring this height back.
        const int without = Height(window);
        ClickButton(window, IDC_DT_ADD);
        EXPECT_TRUE(Visible(window, IDC_DT_PASSWORD));
        EXPECT_EQ(without + dialog.GetPasswordRowHeight(), Height(window));
        EXPECT_TRUE(Enabled(window, IDC_DT_USE_PASSWORD));
        EXPECT_TRUE(IsChecked(window, IDC_DT_USE_PASSWORD)) << "a preset password ticks it";
        EXPECT_TRUE(Enabled(window, IDC_DT_PASSWORD));
        EXPECT_EQ(0, static_cast<int>(::SendDlgItemMessageW(window, IDC_DT_METHOD, CB_GETCURSEL, 0, 0)));
        // Unticks the box, which turns off both the password and the method.
        ClickButton(window, IDC_DT_USE_PASSWORD);
        EXPECT_FALSE(Enabled(window, IDC_DT_PASSWORD));
        EXPECT_FALSE(Enabled(window, IDC_DT_METHOD));
        // Leaves Add while the row is shown, so that hiding it again is covered too.
        ClickButton(window, IDC_DT_OPEN);
        EXPECT_FALSE(Visible(window, IDC_DT_PASSWORD));
        EXPECT_EQ(without, Height(window));
        ClickButton(window, IDC_DT_NEW_ARCHIVE);
        Click(window, IDOK);
    });
    EXPECT_EQ(IDOK, result);
    EXPECT_EQ(1, dialog.choice);
    EXPECT_TRUE(dialog.password.IsEmpty()) << "New Archive returns no password";
}

TEST(DropTaskDlg, OkChecksThePasswordOnlyWhenAdding)
{
    Scene scene(true);
    // Made before the dialogs run, so that their service calls are among the lines counted at the
    // end.
    ServiceRecord record(L"drop-task");
    // The length rows sit on both sides of the limit: 129 characters are refused and 128 accepted.
    // U+0109 is 265, above the 255 that the check allows.
    const struct {
        const wchar_t* what;
        std::wstring password;
        std::wstring message; // empty: accepted
    } cases[] = {
        {L"129 characters", std::wstring(129, L'p'), FormatMessageArgs(Text(IDS_PASSWORD_TOO_LONG).c_str(), 128)},
        {L"empty", L"", Text(IDS_PASSWORD_EMPTY)},
        {L"a character above 255", L"pa\u0109", Text(IDS_PASSWORD_NOT_ENGLISH)},
        {L"128 characters", std::wstring(128, L'p'), L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DropTaskDlg dialog;
        // Adding is the preferred task here, so the row is already shown when the dialog opens.
        dialog.choice = 2;
        dialog.methodIndex = 0;
        const INT_PTR result = RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            ASSERT_TRUE(dialog.IsPasswordRowShown());
            // No password is preset, so the box starts clear and this click ticks it. Left clear,
            // the password could not be typed.
            ClickButton(window, IDC_DT_USE_PASSWORD);
            ASSERT_TRUE(IsChecked(window, IDC_DT_USE_PASSWORD));
            PutText(window, IDC_DT_PASSWORD, c.password);
            Click(window, IDOK);
            // An accepted password has closed the dialog, and there is no message box to wait for.
            if (c.message.empty())
                return;
            EXPECT_EQ(c.message, AnswerMessageBox(window, IDOK));
            // A refusal must leave the dialog open for another try; it is then cancelled, which
            // gives the IDCANCEL expected below.
            EXPECT_TRUE(::IsWindow(window));
            Click(window, IDCANCEL);
        });
        EXPECT_EQ(c.message.empty() ? IDOK : IDCANCEL, result);
        if (c.message.empty()) {
            EXPECT_EQ(2, dialog.choice);
            EXPECT_EQ(CString(c.password.c_str()), dialog.password);
            EXPECT_TRUE(dialog.usePassword);
            EXPECT_EQ(0, dialog.methodIndex);
        }
    }
    const std::vector<std::string> lines = record.Lines();
    // Four dialogs ran but only one password was accepted, so exactly one line is expected; a
    // refused OK must not leave one.
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "VySTS_ExecuteAction|Qvt80_043")) << "method at position 0";
}

TEST(DropTaskDlgScreenshot, WithAndWithoutThePasswordRow)
{
    Scene scene(true);
    DropTaskDlg dialog;
    dialog.choice = 1;
    dialog.password = L"preset";
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        DialogTest::Photograph(window, L"DropTaskDlg-without-password");
        ClickButton(window, IDC_DT_ADD);
        DialogTest::Photograph(window, L"DropTaskDlg-with-password");
        // The preset password has ticked the box, so emptying the text is enough for OK to raise
        // the message.
        PutText(window, IDC_DT_PASSWORD, L"");
        Click(window, IDOK);
        // The box appears some time after the click, and the picture needs its window.
        const HWND box = DialogTest::WaitForMessageBoxOver(window);
        DialogTest::Photograph(box, L"DropTaskDlg-empty-password");
        AnswerMessageBox(window, IDOK);
        Click(window, IDCANCEL);
    });
}

// Run by DropTaskDlgDpi in a child process started at the DPI.
TEST(DropTaskDlgDpiChild, WithAndWithoutThePasswordRow)
{
    const int dpi = ChildDpi();
    // The ordinary test run has no DPI set for it and skips this test.
    if (dpi == 0)
        GTEST_SKIP() << "runs in the child process of DropTaskDlgDpi";
    Scene scene(true);
    DropTaskDlg dialog;
    dialog.choice = 1;
    dialog.password = L"preset";
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        DialogTest::Photograph(window, L"DropTaskDlg-without-password-" + std::to_wstring(dpi) + L"dpi");
        const int without = Height(window);
        ClickButton(window, IDC_DT_ADD);
        // Both heights are measured at this DPI, so the row's height has to be scaled like the
        // rest of the dialog.
        EXPECT_EQ(without + dialog.GetPasswordRowHeight(), Height(window));
        // The row's controls and the buttons below it stay inside the window.
        RECT client {};
        ::GetClientRect(window, &client);
        // Window rectangles come in screen coordinates; each is mapped into the dialog's client
        // area before its bottom edge is compared.
        for (const int id : {IDC_DT_METHOD, IDC_DT_PASSWORD, IDOK, IDCANCEL}) {
            RECT rect {};
            ::GetWindowRect(::GetDlgItem(window, id), &rect);
            ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
            EXPECT_LE(rect.bottom, client.bottom) << id;
        }
        DialogTest::Photograph(window, L"DropTaskDlg-with-password-" + std::to_wstring(dpi) + L"dpi");
        Click(window, IDCANCEL);
    });
}

TEST(DropTaskDlgDpi, At144DotsPerInch)
{
    // 144 is one and a half times the usual 96. Zero is the only result accepted from the child.
    EXPECT_EQ(0u, RunSelfAtDpi(144, L"DropTaskDlgDpiChild.*"));
}

TEST(DropTaskDlgResources, TheTemplateInBothLanguages)
{
    const LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    const LANGID korean = MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN);
    const std::vector<DWORD> controls = ControlIds(IDD_DROP_TASK, english);
    // The number is fixed because the comparison below would also pass if a control were missing
    // in both languages. Adding one to the template means changing it here.
    EXPECT_EQ(10u, controls.size());
    EXPECT_EQ(controls, ControlIds(IDD_DROP_TASK, korean));
    for (const LANGID language : {english, korean}) {
        Base::SetResourceLanguage(language);
        for (const UINT id : {IDS_PASSWORD_TOO_LONG, IDS_PASSWORD_EMPTY, IDS_PASSWORD_NOT_ENGLISH, IDS_CRYPT_NONE,
                 IDS_CRYPT_ZIP, IDS_CRYPT_AES128, IDS_CRYPT_AES256, IDS_CRYPT_LEA128, IDS_CRYPT_LEA256})
            EXPECT_FALSE(Base::LoadResourceText(id).empty()) << "string " << id << ", language " << language;
    }
    // The loop ends on Korean, so English is set again for the tests that follow.
    Base::SetResourceLanguage(english);
}

} // namespace
