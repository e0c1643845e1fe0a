// The main frame as the main-window mode makes it: the controller's own
// frame over a redirected registry, the plug-ins from the program folder.
// The damaged archive of the command line offered for repair, the banner
// band and its calls to the (recording) banner and statistics libraries, the status
// panes over an archive of more than 4 GiB, the Mount button following the
// mount points, the busy cursor, the end of the session, the close
// question, the accelerators of a disabled frame, frames that fail to be
// made or are closed while the plug-ins load, and the ribbon and banner at
// other DPIs.

#include "MainWindowHost.h"

#include "app/MountConnector.h"
#include "app/OptionTable.h"
#include "commands/TemporaryFiles.h"
#include "platform/DisplayText.h"
#include "platform/MessageFormatter.h"
#include "platform/tests/DesktopDpi.h"
#include "platform/tests/WindowTexts.h"
#include "resources/DialogIds.h"
#include "resources/EditRepairIds.h"
#include "resources/MainCommandIds.h"
#include "resources/MainFrameIds.h"
#include "support/ServiceRecord.h"
#include "ui/mainwindow/MainRibbon.h"
#include "ui/mainwindow/MektoApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using MainWindowTest::Pump;
using MainWindowTest::PumpUntil;
using MektoTest::WaitUntil;

namespace {

std::wstring FrameFixture(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\ui-main-frame\\" + name;
}

std::wstring Caption(const CXTPControl* control)
{
    return static_cast<const wchar_t*>(control->GetCaption());
}

// A window of the class made by this thread, visible or not.
HWND ThreadWindowOfClass(const wchar_t* className)
{
    struct Search {
        const wchar_t* className;
        HWND found;
    } search {className, nullptr};
    ::EnumThreadWindows(::GetCurrentThreadId(), [](HWND window, LPARAM param) CALLBACK -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        wchar_t name[64] {};
        ::GetClassNameW(window, name, 64);
        if (wcscmp(name, s->className) == 0) {
            s->found = window;
            return FALSE;
        }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring Text(UINT id)
{
    return Base::LoadResourceText(id);
}

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::size_t CountStarting(const std::vector<std::string>& lines, const std::string& start)
{
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(),
        [&](const std::string& line) { return line.rfind(start, 0) == 0; }));
}

std::string Utf8(const std::wstring& text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? static_cast<std::size_t>(size - 1) : 0, '\0');
    if (size > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    return out;
}

int ScreenDpi()
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

CRect ScreenRect(const CWnd& window)
{
    CRect rect;
    ::GetWindowRect(window.m_hWnd, &rect);
    return rect;
}

// Closes the frame as its system menu would, while a helper thread stands in
// for the user at every close question (the notice with the don't-show-again
// box): `answer` acts on each. Any other dialog is cancelled and counted, so
// an unexpected box cannot leave the modal loop waiting. Returns the number
// of close questions shown.
struct CloseOutcome {
    int questions = 0;
    int others = 0;
};

CloseOutcome CloseAnswering(HWND frame, const std::function<void(HWND)>& answer)
{
    std::atomic<bool> done {false};
    std::atomic<int> questions {0};
    std::atomic<int> others {0};
    std::thread user([&] {
        HWND handled = nullptr;
        while (!done) {
            HWND box = DialogTest::FindOtherDialog({});
            if (!box || box == handled) {
                ::Sleep(5);
                continue;
            }
            handled = box;
            if (::GetDlgItem(box, IDC_CNF_DONT_SHOW) && ::GetWindow(box, GW_OWNER) == frame) {
                ++questions;
                answer(box);
            } else {
                ++others;
                ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
            }
        }
    });
    ::SendMessageW(frame, WM_CLOSE, 0, 0);
    done = true;
    user.join();
    return {questions.load(), others.load()};
}

class MainFrame : public MainWindowTest::MainWindowHost {
protected:
    void TearDown() override
    {
        MektoMain::SetCreateFailureForTesting(0);
        MainWindowHost::TearDown();
    }

    // The mode of the start mode with the path of the command line; the
    // frame is made, nothing is launched.
    GUI::Manager* StartTheMode(int mode, const std::wstring& path)
    {
        mediator_.SetStartModeForTesting(mode);
        if (!Base::IsSuccess(mediator_.StartGuiMode(path)))
            return nullptr;
        return dynamic_cast<GUI::Manager*>(mediator_.GetModeManager());
    }

    // The banner and statistics libraries are the recording copies.
    void UseRecordingServices()
    {
        const std::wstring services = MektoTest::RecordingServicesFolder();
        mediator_.SetProgramFolder(services.substr(0, services.size() - 1));
    }

    static std::wstring StatusText(MektoMain& frame, int pane)
    {
        wchar_t text[512] {};
        ::SendMessageW(frame.GetStatusBar().m_hWnd, SB_GETTEXTW, static_cast<WPARAM>(pane),
            reinterpret_cast<LPARAM>(text));
        return text;
    }

    void OpenDamagedArchiveAnswering(int answer);

    MektoTest::ScratchFolder scratch_;
};

// ---- the archive of the command line -------------------------------------------

// A ZIP whose end record is whole but whose headers are gone opens as one
// damaged archive: the open refuses it and the restore is offered once.
// Yes runs the restore, which finds nothing to rebuild either; No runs
// nothing. Either way what the failed open left is closed: no archive, the
// plain title, and the file as it was, with no copy beside it.
void MainFrame::OpenDamagedArchiveAnswering(int answer)
{
    const std::wstring damaged = scratch_ / L"damaged.zip";
    ASSERT_TRUE(::CopyFileW(FrameFixture(L"damaged.zip").c_str(), damaged.c_str(), FALSE));
    GUI::Manager* controller = StartTheMode(StartMode::OpenArchive, damaged);
    ASSERT_NE(nullptr, controller);
    HWND frame = Frame(*controller);
    std::vector<std::wstring> texts;
    {
        const wchar_t* shot = answer == IDYES ? L"main-frame-damaged-open-log" : nullptr;
        MainWindowTest::BoxAnswerer user(answer, controller, shot);
        controller->Launch(StartMode::OpenArchive);
        // The handler runs the open, the offer and the restore in this
        // thread: the condition is read again only once it has returned.
        EXPECT_TRUE(PumpUntil([&] {
            const std::vector<std::wstring> seen = user.Texts();
            return std::find(seen.begin(), seen.end(), Text(IDS_RESTORE_OFFER)) != seen.end() &&
                   !controller->IsArchiveOpen();
        }, 60000)) << ::testing::PrintToString(user.Texts());
        Pump();
        texts = user.Texts();
    }
    EXPECT_EQ(1, std::count(texts.begin(), texts.end(), Text(IDS_RESTORE_OFFER))) << ::testing::PrintToString(texts);
    EXPECT_FALSE(controller->IsArchiveOpen());
    EXPECT_EQ(Text(IDS_APP_TITLE), MektoTest::WindowText(frame));
    EXPECT_FALSE(MainWindowTest::Exists(scratch_ / L"damaged.repair.zip"));
    EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(FrameFixture(L"damaged.zip")),
        MektoTest::ScratchFolder::ReadFile(damaged));
    if (answer == IDYES)
        DialogTest::Photograph(frame, L"main-frame-restore-failed");
}

TEST_F(MainFrame, Screenshot_ADamagedArchiveOfTheCommandLineIsRestoredOnYesAndClosedWhenThatFails)
{
    OpenDamagedArchiveAnswering(IDYES);
}

TEST_F(MainFrame, ADamagedArchiveOfTheCommandLineIsClosedOnNo)
{
    OpenDamagedArchiveAnswering(IDNO);
}

// ---- the status panes ----------------------------------------------------------

// Three entries of 1.5 GiB of zeros: the second pane totals 4.5 GiB (a
// 32-bit sum would show 512 MB), and the first follows the selection.
TEST_F(MainFrame, Screenshot_TheStatusPanesTotalAnArchiveAbove4GiBAndFollowTheSelection)
{
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    MektoMain& frame = *controller->GetMainFrame();
    EXPECT_EQ(Text(IDS_STATUS_HINT), StatusText(frame, 0));
    ASSERT_EQ(1u, controller->OpenArchive(FrameFixture(L"big.zip"), nullptr));
    Pump();

    const std::uint64_t entry = 3ull << 29;
    auto summary = [](UINT id, int count, std::uint64_t size) {
        std::wstring bytes;
        FormatByteSize(bytes, size);
        return FormatMessageArgs(Text(id).c_str(), count, bytes.c_str());
    };
    EXPECT_EQ(summary(IDS_STATUS_TOTAL, 3, 3 * entry), StatusText(frame, 1));
    EXPECT_EQ(summary(IDS_STATUS_SELECTION, 0, 0), StatusText(frame, 0));

    // The list tells the frame of every change of its selection.
    HWND list = controller->GetMainList();
    const int rows = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    ASSERT_EQ(3, rows) << ::testing::PrintToString(ListTexts(*controller));
    ListView_SetItemState(list, 0, LVIS_SELECTED, LVIS_SELECTED);
    ListView_SetItemState(list, 1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_TRUE(PumpUntil([&] { return StatusText(frame, 0) == summary(IDS_STATUS_SELECTION, 2, 2 * entry); }, 10000))
        << StatusText(frame, 0);
    ListView_SetItemState(list, -1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_TRUE(PumpUntil([&] { return StatusText(frame, 0) == summary(IDS_STATUS_SELECTION, 3, 3 * entry); }, 10000))
        << StatusText(frame, 0);
    DialogTest::Photograph(frame.m_hWnd, L"main-frame-4gib");
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
    EXPECT_TRUE(PumpUntil([&] { return StatusText(frame, 0) == summary(IDS_STATUS_SELECTION, 0, 0); }, 10000))
        << StatusText(frame, 0);
}

// ---- the Mount button ------------------------------------------------------------

// The button reads "Eject" while the mount points name the open image and
// "Mount" again when they no longer do, told by 32830 as the mount-point
// watcher tells it.
TEST_F(MainFrame, TheMountButtonFollowsTheMountPointsOfTheOpenImage)
{
    MountConnector connector;
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    MektoMain& frame = *controller->GetMainFrame();
    ASSERT_NE(nullptr, frame.GetMountButton());
    const std::wstring image = FrameFixture(L"tree.iso");
    ASSERT_EQ(1u, controller->OpenArchive(image, nullptr));
    frame.UpdateMountCaption();
    EXPECT_TRUE(frame.IsMountableImage());
    EXPECT_EQ(Text(IDS_MOUNT_CAPTION), Caption(frame.GetMountButton()));

    const DWORD bytes = static_cast<DWORD>((image.size() + 1) * sizeof(wchar_t));
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetKeyValueW(HKEY_CURRENT_USER, kMountPointKey, L"FilePath_4", REG_SZ,
                                 image.c_str(), bytes));
    ::PostMessageW(frame.m_hWnd, kMountPointsChangedMessage, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return Caption(frame.GetMountButton()) == Text(IDS_EJECT_CAPTION); },
        10000));
    EXPECT_TRUE(frame.IsArchiveMounted());
    ASSERT_EQ(ERROR_SUCCESS, ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kMountPointKey, L"FilePath_4"));
    ::PostMessageW(frame.m_hWnd, kMountPointsChangedMessage, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return Caption(frame.GetMountButton()) == Text(IDS_MOUNT_CAPTION); },
        10000));

    // Another image mounted is no reason for "Eject".
    const std::wstring other = L"C:\\images\\other.iso";
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kMountPointKey, L"FilePath_5", REG_SZ, other.c_str(),
        static_cast<DWORD>((other.size() + 1) * sizeof(wchar_t)));
    ::SendMessageW(frame.m_hWnd, kMountPointsChangedMessage, 0, 0);
    EXPECT_EQ(Text(IDS_MOUNT_CAPTION), Caption(frame.GetMountButton()));
}

// ---- the busy cursor ------------------------------------------------------------

TEST_F(MainFrame, TheThumbnailWorkerKeepsTheStartingCursorUntilItIsIdle)
{
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    MektoMain& frame = *controller->GetMainFrame();
    HCURSOR starting = ::LoadCursorW(nullptr, IDC_APPSTARTING);
    HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW);
    EXPECT_FALSE(frame.IsBusy());

    ::PostMessageW(frame.m_hWnd, MektoMain::kThumbnailWorkBegin, 0, 0);
    Pump();
    EXPECT_TRUE(frame.IsBusy());
    EXPECT_EQ(starting, ::GetCursor());
    // Moving over the frame keeps it.
    EXPECT_EQ(TRUE, ::SendMessageW(frame.m_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(frame.m_hWnd),
                        MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(starting, ::GetCursor());

    ::PostMessageW(frame.m_hWnd, MektoMain::kThumbnailWorkEnd, 0, 0);
    Pump();
    EXPECT_FALSE(frame.IsBusy());
    EXPECT_EQ(arrow, ::GetCursor());
}

// ---- the banner band --------------------------------------------------------------

// The band: one usage event, then the area on the static (728 x 90, the
// request address three times, the picture beside the program, the click
// address) scaled by the DPI; a real click on "X" records the close and
// gives the band's height to the panes.
TEST_F(MainFrame, Screenshot_TheBannerBandAndItsCloseButton)
{
    UseRecordingServices();
    MektoTest::ServiceRecord record(L"main-frame-banner");
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    MektoMain& frame = *controller->GetMainFrame();
    ASSERT_TRUE(PumpUntil([&] { return CountStarting(record.Lines(), "VyBanner_SetScale|") > 0; }, 10000))
        << ::testing::PrintToString(record.Lines());

    const std::vector<std::string> lines = record.Lines();
    EXPECT_EQ(1u, CountStarting(lines, "VySTS_ExecuteAction|Qvt1217_001"));
    std::wstring program(MAX_PATH, L'\0');
    program.resize(::GetModuleFileNameW(nullptr, program.data(), MAX_PATH));
    const std::wstring picture = program.substr(0, program.rfind(L'\\') + 1) + L"Banner\\728x90.png";
    const std::string request = "https://banner.invalid/mekto/728x90";
    EXPECT_TRUE(Contains(lines, "VyBanner_CreateAreaEx|1|728|90|" + request + "|" + request + "|" + request + "|" +
                                    Utf8(picture) + "|https://banner.invalid/mekto/click"))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(Contains(lines, "VyBanner_SetScale|1|" + std::to_string(ScreenDpi() * 100 / 96)));

    // The band sits under the panes, centred, inside the window, with its
    // button at its bottom-right corner.
    MektoView& view = frame.GetContentView();
    CRect client;
    view.GetClientRect(&client);
    EXPECT_EQ(ScaleYForDpi(90), view.GetBandHeight());
    CRect band = ScreenRect(frame.GetBannerStatic());
    CRect button = ScreenRect(frame.GetBannerCloseButton());
    CRect content = ScreenRect(frame.GetOuterSplitter());
    CRect viewRect = ScreenRect(view);
    EXPECT_EQ(ScaleXForDpi(728), band.Width());
    EXPECT_EQ(viewRect.bottom, band.bottom);
    EXPECT_EQ(client.Height() - ScaleYForDpi(90), content.Height());
    EXPECT_EQ(button.right, band.right);
    EXPECT_EQ(button.bottom, band.bottom);
    EXPECT_TRUE(::IsWindowVisible(frame.GetBannerCloseButton().m_hWnd));
    DialogTest::Photograph(frame.m_hWnd, L"main-frame-banner");

    // A click as the user makes it.
    record.Clear();
    HWND close = frame.GetBannerCloseButton().m_hWnd;
    ::PostMessageW(close, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    ::PostMessageW(close, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    ASSERT_TRUE(PumpUntil([&] { return !::IsWindowVisible(close); }, 10000));
    EXPECT_TRUE(Contains(record.Lines(), "VySTS_ExecuteAction|Qvt1222_001")) << ::testing::PrintToString(record.Lines());
    EXPECT_FALSE(::IsWindowVisible(frame.GetBannerStatic().m_hWnd));
    EXPECT_EQ(0, view.GetBandHeight());
    EXPECT_EQ(client.Height(), ScreenRect(frame.GetOuterSplitter()).Height());
    DialogTest::Photograph(frame.m_hWnd, L"main-frame-banner-closed");
}

// With the banner switched off there is no band and no banner call; the
// usage event of the banner areas is still recorded.
TEST_F(MainFrame, WithoutTheBannerSwitchThereIsNoBandAndNoBannerCall)
{
    DWORD off = 0;
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"Software\\Quorbel\\Mekto", L"ShowBanner",
                                 REG_DWORD, &off, sizeof(off)));
    UseRecordingServices();
    MektoTest::ServiceRecord record(L"main-frame-no-banner");
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    MektoMain& frame = *controller->GetMainFrame();
    Pump();
    EXPECT_EQ(0, frame.GetBannerLayout());
    EXPECT_EQ(nullptr, frame.GetBannerStatic().m_hWnd);
    EXPECT_EQ(nullptr, frame.GetBannerCloseButton().m_hWnd);
    EXPECT_EQ(0, frame.GetContentView().GetBandHeight());
    const std::vector<std::string> lines = record.Lines();
    EXPECT_EQ(0u, CountStarting(lines, "VyBanner_")) << ::testing::PrintToString(lines);
    EXPECT_EQ(1u, CountStarting(lines, "VySTS_ExecuteAction|Qvt1217_001"));
    // 700 x 550 is the least size without the band.
    MINMAXINFO info {};
    ::SendMessageW(frame.m_hWnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(::MulDiv(700, ScreenDpi(), 96), info.ptMinTrackSize.x);
    EXPECT_EQ(::MulDiv(550, ScreenDpi(), 96), info.ptMinTrackSize.y);
}

// ---- the end of the session -------------------------------------------------------

TEST_F(MainFrame, TheEndOfTheSessionFinalisesTheStatisticsLibrary)
{
    UseRecordingServices();
    MektoTest::ServiceRecord record(L"main-frame-end-session");
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    HWND frame = Frame(*controller);
    ASSERT_TRUE(mediator_.GetVySTS().IsLoaded());

    // A logoff that was cancelled ends nothing.
    ::SendMessageW(frame, WM_ENDSESSION, FALSE, 0);
    EXPECT_EQ(0u, CountStarting(record.Lines(), "VySTS_Finalize"));
    EXPECT_TRUE(mediator_.GetVySTS().IsLoaded());

    ::SendMessageW(frame, WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(1u, CountStarting(record.Lines(), "VySTS_Finalize")) << ::testing::PrintToString(record.Lines());
    EXPECT_FALSE(mediator_.GetVySTS().IsLoaded());
    EXPECT_TRUE(::IsWindow(frame));
}

// ---- closing ----------------------------------------------------------------------

// With files of the open archive run from a temporary folder, a close asks
// first. Cancel and the box's own close keep the window; the don't-show box
// is stored as option 152 whatever the answer, and once it is on a close no
// longer asks.
TEST_F(MainFrame, Screenshot_ClosingWithRunFilesAsksAndOnlyOkCloses)
{
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    HWND frame = Frame(*controller);
    ASSERT_EQ(1u, controller->OpenArchive(FrameFixture(L"tree.iso"), nullptr));
    controller->SetTemporaryArchiveForTesting(std::make_shared<TemporaryFiles>());
    EnvironmentManager& settings = *settings_;

    struct Case {
        const char* what;
        bool tick;
        UINT message; // sent to the question
        WPARAM button;
        int stored;
    };
    const Case cases[] = {
        {"Cancel", false, WM_COMMAND, IDCANCEL, 0},
        {"Cancel, box ticked", true, WM_COMMAND, IDCANCEL, 1},
        {"the box closed", false, WM_CLOSE, 0, 0},
    };
    bool photographed = false;
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        settings.SetBool(Option::NoMsgDeletingTempFiles, 0);
        std::wstring message;
        const CloseOutcome outcome = CloseAnswering(frame, [&](HWND question) {
            message = MektoTest::ItemText(question, IDC_CNF_MESSAGE);
            EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(question, IDCANCEL)));
            if (!photographed) {
                DialogTest::Photograph(question, L"main-frame-close-question");
                photographed = true;
            }
            if (item.tick)
                MektoTest::ClickButton(question, IDC_CNF_DONT_SHOW);
            ::PostMessageW(question, item.message, item.button, 0);
        });
        EXPECT_EQ(1, outcome.questions);
        EXPECT_EQ(0, outcome.others);
        EXPECT_EQ(Text(IDS_CONFIRM_DELETE_TEMP_FILES), message);
        EXPECT_TRUE(::IsWindow(frame));
        EXPECT_TRUE(controller->IsArchiveOpen());
        EXPECT_EQ(item.stored, settings.GetBool(Option::NoMsgDeletingTempFiles));
    }

    // Stored: the next close goes without a question.
    settings.SetBool(Option::NoMsgDeletingTempFiles, 1);
    const CloseOutcome outcome = CloseAnswering(frame, [](HWND question) {
        ::PostMessageW(question, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(0, outcome.questions);
    EXPECT_EQ(0, outcome.others);
    EXPECT_FALSE(::IsWindow(frame));
}

// OK lets the close go on, storing the box as it was left.
TEST_F(MainFrame, ClosingWithRunFilesGoesOnWithOk)
{
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    HWND frame = Frame(*controller);
    ASSERT_EQ(1u, controller->OpenArchive(FrameFixture(L"tree.iso"), nullptr));
    controller->SetTemporaryArchiveForTesting(std::make_shared<TemporaryFiles>());
    settings_->SetBool(Option::NoMsgDeletingTempFiles, 0);
    const CloseOutcome outcome = CloseAnswering(frame, [](HWND question) {
        MektoTest::ClickButton(question, IDC_CNF_DONT_SHOW);
        MektoTest::Click(question, IDOK);
    });
    EXPECT_EQ(1, outcome.questions);
    EXPECT_EQ(0, outcome.others);
    EXPECT_FALSE(::IsWindow(frame));
    EXPECT_EQ(1, settings_->GetBool(Option::NoMsgDeletingTempFiles));
}

// ---- the application object --------------------------------------------------------

// Accelerators act only while the frame is enabled; Ctrl and Alt reach the
// controller once per press and once per release, never per auto-repeat.
TEST_F(MainFrame, ADisabledFrameGetsNoAcceleratorsButTheModifierKeysStillCount)
{
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    MektoMain& frame = *controller->GetMainFrame();
    // Keys sent to the frame itself: those of its panes go through their
    // dialog navigation first.
    HWND list = frame.m_hWnd;
    MektoApp app;
    app.m_pMainWnd = &frame;
    app.SetAcceleratorTable(::LoadAcceleratorsW(::GetModuleHandleW(nullptr),
        MAKEINTRESOURCEW(IDR_MAIN_ACCELERATORS)));
    ASSERT_NE(nullptr, app.GetAcceleratorTable());

    // F5 (refresh) without modifiers held.
    BYTE keys[256] {};
    ::SetKeyboardState(keys);
    MSG refresh {list, WM_KEYDOWN, VK_F5, 1, 0, {}};
    EXPECT_TRUE(app.PreTranslateMessage(&refresh));
    frame.EnableWindow(FALSE);
    EXPECT_FALSE(app.PreTranslateMessage(&refresh));

    MainWindowTest::PostedMessages posted({GUI::Manager::kModifierKeysMessage});
    const LPARAM repeat = 1 << 30;
    MSG presses[] = {
        {list, WM_KEYDOWN, VK_CONTROL, 1, 0, {}},
        {list, WM_KEYDOWN, VK_CONTROL, 1 | repeat, 0, {}},
        {list, WM_KEYDOWN, VK_CONTROL, 1 | repeat, 0, {}},
        {list, WM_KEYUP, VK_CONTROL, 1 | repeat, 0, {}},
        {list, WM_SYSKEYDOWN, VK_MENU, 1 | (1 << 29), 0, {}},
        {list, WM_SYSKEYDOWN, VK_MENU, 1 | (1 << 29) | repeat, 0, {}},
        {list, WM_SYSKEYUP, VK_MENU, 1 | (1 << 29) | repeat, 0, {}},
        {list, WM_KEYDOWN, 'A', 1, 0, {}},
    };
    for (MSG& press : presses)
        EXPECT_FALSE(app.PreTranslateMessage(&press)) << press.message << " " << press.wParam;
    Pump();
    EXPECT_EQ(4u, posted.Count(GUI::Manager::kModifierKeysMessage));

    frame.EnableWindow(TRUE);
    app.m_pMainWnd = nullptr;
    // Without a main window nothing is translated and nothing reported.
    posted.Clear();
    EXPECT_FALSE(app.PreTranslateMessage(&refresh));
    EXPECT_FALSE(app.PreTranslateMessage(&presses[0]));
    Pump();
    EXPECT_EQ(0u, posted.Count(GUI::Manager::kModifierKeysMessage));
    app.SetAcceleratorTable(nullptr);
}

// The recent-file list is read again only when there is one.
TEST_F(MainFrame, ReloadingTheRecentFilesWithoutAListDoesNothing)
{
    MektoApp app;
    ASSERT_EQ(nullptr, app.m_pRecentFileList);
    app.ReloadRecentFileList();
    EXPECT_EQ(nullptr, app.m_pRecentFileList);
}

// A frame that fails at any step of its making leaves no window behind and
// no main window to the application.
TEST_F(MainFrame, AFrameThatCannotBeMadeLeavesNoWindow)
{
    struct Case {
        int step;
        const char* what;
    };
    const Case cases[] = {{4, "status bar"}, {5, "command bars"}, {8, "ribbon"}, {100, "content view"}};
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        MektoMain::SetCreateFailureForTesting(item.step);
        mediator_.SetStartModeForTesting(StartMode::OpenWindow);
        EXPECT_FALSE(Base::IsSuccess(mediator_.StartGuiMode(std::wstring())));
        auto* controller = dynamic_cast<GUI::Manager*>(mediator_.GetModeManager());
        EXPECT_TRUE(controller == nullptr || controller->GetMainFrame() == nullptr);
        EXPECT_EQ(nullptr, AfxGetApp()->m_pMainWnd);
        EXPECT_EQ(nullptr, ThreadWindowOfClass(MektoMain::kClassName));
        Pump();
    }
    MektoMain::SetCreateFailureForTesting(0);
}

// A window closed while the plug-ins load ends the run at once: the
// application's loop is not entered without a window to end it.
TEST_F(MainFrame, AWindowClosedWhileThePluginsLoadEndsTheRunWithoutTheLoop)
{
    ::ResetEvent(CommandTest::CountingCrashReporter::gate);
    mediator_.SetStartModeForTesting(StartMode::OpenWindow);
    ASSERT_TRUE(Base::IsSuccess(mediator_.StartGuiMode(std::wstring())));
    auto* controller = dynamic_cast<GUI::Manager*>(mediator_.GetModeManager());
    ASSERT_NE(nullptr, controller);
    HWND frame = Frame(*controller);
    const DWORD thread = ::GetCurrentThreadId();
    std::atomic<bool> returned {false};
    std::atomic<bool> rescued {false};
    std::thread closer([&] {
        WaitUntil([&] { return !::IsWindowEnabled(frame); }, 30000);
        ::PostMessageW(frame, WM_CLOSE, 0, 0);
        // Should the loop be entered after all, nothing else would end it.
        if (!WaitUntil([&] { return returned.load(); }, 20000)) {
            rescued = true;
            ::PostThreadMessageW(thread, WM_QUIT, 0, 0);
        }
    });
    // The application's exit balances a COM start of its own.
    ::CoInitialize(nullptr);
    MektoApp app;
    app.Run();
    returned = true;
    closer.join();
    ::SetEvent(CommandTest::CountingCrashReporter::gate);
    EXPECT_FALSE(rescued.load());
    EXPECT_FALSE(::IsWindow(frame));
    EXPECT_EQ(nullptr, controller->GetMainFrame());
    MSG message {};
    while (::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

// The frame's own menu (resource 10) gives way to the ribbon.
TEST_F(MainFrame, TheRibbonTakesThePlaceOfTheFramesMenu)
{
    HMENU menu = ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
    ASSERT_NE(nullptr, menu);
    HMENU file = ::GetSubMenu(menu, 0);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(static_cast<UINT>(ID_NEW_ARCHIVE), ::GetMenuItemID(file, 0));
    EXPECT_EQ(static_cast<UINT>(ID_EXIT), ::GetMenuItemID(file, ::GetMenuItemCount(file) - 1));
    ::DestroyMenu(menu);
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    EXPECT_EQ(nullptr, ::GetMenu(Frame(*controller)));
    CXTPRibbonBar* ribbon = controller->GetMainFrame()->GetRibbonBar();
    ASSERT_NE(nullptr, ribbon);
    // The File menu's bottom button reads as its string names it.
    CXTPControl* clear = ribbon->GetSystemButton()->GetCommandBar()->FindControl(ID_CLEAR_RECENT);
    ASSERT_NE(nullptr, clear);
    CString caption;
    caption.LoadString(ID_CLEAR_RECENT);
    caption = caption.Mid(caption.ReverseFind(L'\n') + 1);
    EXPECT_EQ(CString(L"Clear List"), caption);
    EXPECT_EQ(caption, clear->GetCaption());
}

// ---- other DPIs ---------------------------------------------------------------------

// Runs in the processes that MainFrameDpi starts: the real frame's ribbon
// measures by the truncated percent of the DPI, the banner is scaled by it,
// and the window is never narrower than the band, so its "X" stays in sight.
TEST_F(MainFrame, AtTheChildsDpi)
{
    const int dpi = MektoTest::ChildDpi();
    if (dpi == 0)
        GTEST_SKIP() << "runs in the child processes of MainFrameDpi";
    ASSERT_EQ(dpi, ScreenDpi());
    struct Case {
        int dpi;
        int controlWidth;
        int iconSize;
        int tabRowIcon;
        int groupsHeight;
        int scale;
    };
    const Case cases[] = {{120, 80, 40, 20, 100, 125}, {144, 96, 48, 24, 120, 150}, {97, 64, 32, 16, 80, 101}};
    const Case* expected = nullptr;
    for (const Case& item : cases)
        expected = item.dpi == dpi ? &item : expected;
    ASSERT_NE(nullptr, expected);

    UseRecordingServices();
    MektoTest::ServiceRecord record(L"main-frame-dpi");
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    MektoMain& frame = *controller->GetMainFrame();
    Pump();
    CXTPRibbonBar* ribbon = frame.GetRibbonBar();
    ASSERT_NE(nullptr, ribbon);
    ribbon->UpdateWindow();
    EXPECT_EQ(expected->controlWidth, MainRibbon::ControlWidth());
    EXPECT_EQ(expected->iconSize, MainRibbon::IconSize());
    EXPECT_EQ(expected->tabRowIcon, ribbon->GetIconSize().cx);
    EXPECT_EQ(expected->groupsHeight, ribbon->GetGroupsHeight());
    EXPECT_EQ(expected->controlWidth,
        ribbon->FindControl(xtpControlError, ID_EXTRACT, FALSE, TRUE)->GetRect().Width());

    ASSERT_TRUE(PumpUntil([&] { return CountStarting(record.Lines(), "VyBanner_SetScale|") > 0; }, 10000));
    EXPECT_TRUE(Contains(record.Lines(), "VyBanner_SetScale|1|" + std::to_string(expected->scale)))
        << ::testing::PrintToString(record.Lines());

    CRect client;
    frame.GetContentView().GetClientRect(&client);
    EXPECT_GE(client.Width(), ScaleXForDpi(728));
    const CRect view = ScreenRect(frame.GetContentView());
    const CRect button = ScreenRect(frame.GetBannerCloseButton());
    EXPECT_LE(button.right, view.right);
    EXPECT_GE(ScreenRect(frame.GetBannerStatic()).left, view.left);
    const CRect window = ScreenRect(frame);
    EXPECT_EQ((::GetSystemMetrics(SM_CXSCREEN) - window.Width()) / 2, window.left);
    EXPECT_EQ((::GetSystemMetrics(SM_CYSCREEN) - window.Height()) / 2, window.top);
    if (dpi != 97)
        DialogTest::Photograph(frame.m_hWnd, L"main-frame-" + std::to_wstring(dpi) + L"dpi");
}

TEST(MainFrameDpi, Screenshot_RibbonAndBannerAt120And144Dpi)
{
    EXPECT_EQ(0u, MektoTest::RunSelfAtDpi(120, L"MainFrame.AtTheChildsDpi"));
    EXPECT_EQ(0u, MektoTest::RunSelfAtDpi(144, L"MainFrame.AtTheChildsDpi"));
}

TEST(MainFrameDpi, RibbonAndBannerAt97Dpi)
{
    EXPECT_EQ(0u, MektoTest::RunSelfAtDpi(97, L"MainFrame.AtTheChildsDpi"));
}

} // namespace
