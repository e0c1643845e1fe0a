// Mekto.exe as a user starts it: the program of the build's program folder
// runs in a process of its own on the test display, and the test finds its
// window of class "MektoClass" through Win32, reads what it shows and takes
// a picture of it. The registry values the program reads and writes here
// (the window placement, the association answer, the recent list) are put
// back as they were when a test ends.

#include "DialogTestSupport.h"

#include "platform/DisplayText.h"
#include "platform/MessageFormatter.h"
#include "platform/ResourceText.h"
#include "platform/TextFunctions.h"
#include "platform/tests/DesktopDpi.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/HostTools.h"
#include "platform/tests/InterfaceLanguage.h"
#include "platform/tests/RestoredValue.h"
#include "platform/tests/ScratchFolder.h"
#include "platform/tests/WindowTexts.h"
#include "resources/DialogIds.h"
#include "resources/MainFrameIds.h"
#include "resources/NewArchiveIds.h"
#include "resources/StringIds.h"
#include "ui/mainwindow/MektoApp.h"
#include "ui/mainwindow/MektoMain.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::wstring ProgramPath()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\Mekto.exe";
}

std::wstring ArchiveFixture(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\ui-main-window\\" + name;
}

// A registry value as it was, put back (or deleted again) when the object goes.
using SavedValue = MektoTest::RestoredValue;

constexpr wchar_t kConfigKey[] = L"Software\\Quorbel\\Mekto\\Config";

// What every start here needs: the association question answered for good,
// no stored placement and the values the frame writes at close kept.
class ProgramState {
public:
    ProgramState()
    {
        DWORD rule = 2;
        ::RegSetKeyValueW(HKEY_CURRENT_USER, kConfigKey, L"ExtensionCheckRule", REG_DWORD, &rule, sizeof(rule));
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, MektoMain::kPlacementKey, L"Placement");
    }

private:
    SavedValue rule_ {kConfigKey, L"ExtensionCheckRule"};
    SavedValue placement_ {MektoMain::kPlacementKey, L"Placement"};
    SavedValue left_ {MektoMain::kPlacementKey, L"LeftSectionSize"};
    SavedValue bottom_ {MektoMain::kPlacementKey, L"BottomSectionSize"};
    SavedValue recent_ {L"Software\\Quorbel\\Mekto\\MRUOpen", L"MRU 1"};
};

struct WindowSearch {
    DWORD process;
    const wchar_t* className;
    HWND found;
};

BOOL CALLBACK MatchProcessWindow(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    wchar_t className[64] {};
    ::GetClassNameW(window, className, 64);
    if (process == search->process && ::IsWindowVisible(window) && std::wstring(className) == search->className) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindChildClass(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<WindowSearch*>(param);
    wchar_t className[64] {};
    ::GetClassNameW(window, className, 64);
    if (std::wstring(className) == search->className) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND ChildOfClass(HWND parent, const wchar_t* className)
{
    WindowSearch search {0, className, nullptr};
    ::EnumChildWindows(parent, FindChildClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

using MektoTest::WindowText;

// The text of the status bar's first pane.
std::wstring StatusText(HWND frame)
{
    return MektoTest::ControlText(frame, AFX_IDW_STATUS_BAR);
}

// Mekto.exe started with the arguments; ended at the latest when the object goes.
class MektoProcess {
public:
    explicit MektoProcess(const std::wstring& arguments)
    {
        std::wstring commandLine = L"\"" + ProgramPath() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        STARTUPINFOW startup {};
        startup.cb = sizeof(startup);
        started_ = ::CreateProcessW(ProgramPath().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
            nullptr, &startup, &process_) != FALSE;
    }
    ~MektoProcess()
    {
        if (!started_)
            return;
        if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT)
            ::TerminateProcess(process_.hProcess, 99);
        ::WaitForSingleObject(process_.hProcess, 10000);
        ::CloseHandle(process_.hThread);
        ::CloseHandle(process_.hProcess);
    }
    MektoProcess(const MektoProcess&) = delete;
    MektoProcess& operator=(const MektoProcess&) = delete;

    bool Started() const { return started_; }
    HWND FindWindow(const wchar_t* className = MektoMain::kClassName) const
    {
        WindowSearch search {process_.dwProcessId, className, nullptr};
        ::EnumWindows(MatchProcessWindow, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    HWND WaitForWindow(const wchar_t* className = MektoMain::kClassName) const
    {
        HWND window = nullptr;
        MektoTest::WaitUntil([&] { return (window = FindWindow(className)) != nullptr || Ended(0); }, 30000);
        return window;
    }
    bool Ended(DWORD waitMs) const { return ::WaitForSingleObject(process_.hProcess, waitMs) == WAIT_OBJECT_0; }
    // What the process shows when its window does not come: its exit code or
    // its top-level windows (a message box in the way names itself here).
    std::string Shows() const
    {
        if (Ended(0))
            return "Mekto.exe ended with " + std::to_string(ExitCode()) + " and no window";
        struct Found {
            DWORD process;
            std::wstring text;
        } found {process_.dwProcessId, {}};
        ::EnumWindows(
            [](HWND window, LPARAM param) -> BOOL {
                auto* found = reinterpret_cast<Found*>(param);
                DWORD process = 0;
                ::GetWindowThreadProcessId(window, &process);
                if (process != found->process)
                    return TRUE;
                wchar_t className[64] {};
                ::GetClassNameW(window, className, 64);
                found->text += L" [" + std::wstring(className) + L" \"" + WindowText(window) + L"\"" +
                    (::IsWindowVisible(window) ? L" visible]" : L" hidden]");
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        std::string text;
        Base::ToUtf8String(found.text.empty() ? std::wstring_view(L" none") : std::wstring_view(found.text), text);
        return "Mekto.exe runs with no main window; its windows:" + text;
    }
    DWORD ExitCode() const
    {
        DWORD code = STILL_ACTIVE;
        ::GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }
    // Closes the window as the close box does and waits for the process.
    bool Close(HWND window) const
    {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        return Ended(15000);
    }

private:
    PROCESS_INFORMATION process_ {};
    bool started_ = false;
};

CRect WindowRect(HWND window)
{
    CRect rect;
    ::GetWindowRect(window, &rect);
    return rect;
}

int ScreenDpi()
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

// The window at its default placement, centred on the screen, titled with
// the product name, the hint in the status bar. It is 800 x 630 unless the
// least size the banner band needs is larger: a client 728 pixels wide and
// 640 high, both scaled by the DPI (at 144 DPI the band alone is 1092
// pixels wide).
void ExpectDefaultWindow(HWND frame)
{
    EXPECT_EQ(WindowText(frame), DialogTest::AppTitle());
    RECT band {0, 0, 728, 0};
    ::AdjustWindowRect(&band, WS_OVERLAPPEDWINDOW, TRUE);
    const int width = std::max(800, ::MulDiv(band.right - band.left, ScreenDpi(), 96));
    const int height = std::max(630, ::MulDiv(640, ScreenDpi(), 96));
    const CRect rect = WindowRect(frame);
    EXPECT_EQ(rect.Width(), width);
    EXPECT_EQ(rect.Height(), height);
    EXPECT_EQ(rect.left, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2);
    EXPECT_EQ(rect.top, (::GetSystemMetrics(SM_CYSCREEN) - height) / 2);
    EXPECT_EQ(StatusText(frame), Base::LoadResourceText(IDS_STATUS_HINT));
}

} // namespace

TEST(MektoProgram, Screenshot_StartsWithItsMainWindowAndEndsWithIt)
{
    ProgramState state;
    MektoProcess mekto(L"");
    ASSERT_TRUE(mekto.Started());
    HWND frame = mekto.WaitForWindow();
    ASSERT_NE(frame, nullptr) << mekto.Shows();
    ExpectDefaultWindow(frame);
    DialogTest::Photograph(frame, L"mekto-program");
    EXPECT_TRUE(mekto.Close(frame));
    EXPECT_EQ(mekto.ExitCode(), 0u);
}

TEST(MektoProgram, Screenshot_OpensTheArchiveOfItsCommandLine)
{
    ProgramState state;
    const std::wstring archive = ArchiveFixture(L"a.zip");
    MektoProcess mekto(L"\"" + archive + L"\"");
    ASSERT_TRUE(mekto.Started());
    HWND frame = mekto.WaitForWindow();
    ASSERT_NE(frame, nullptr);
    const std::wstring title = L"a.zip - " + DialogTest::AppTitle();
    EXPECT_TRUE(MektoTest::WaitUntil([&] { return WindowText(frame) == title; }, 30000)) << WindowText(frame);
    HWND tree = ChildOfClass(frame, WC_TREEVIEWW);
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(MektoTest::WaitUntil([&] { return ::SendMessageW(tree, TVM_GETCOUNT, 0, 0) >= 3; }, 10000));
    HWND list = ChildOfClass(frame, WC_LISTVIEWW);
    ASSERT_NE(list, nullptr);
    EXPECT_GE(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
    // The second pane totals the four files of the archive, not its folders.
    HWND status = ChildOfClass(frame, STATUSCLASSNAMEW);
    ASSERT_NE(status, nullptr);
    std::wstring bytes;
    FormatByteSize(bytes, 52);
    const std::wstring total = FormatMessageArgs(Base::LoadResourceText(IDS_STATUS_TOTAL).c_str(), 4, bytes.c_str());
    EXPECT_EQ(LOWORD(::SendMessageW(status, SB_GETTEXTLENGTHW, 1, 0)), total.size());
    DialogTest::Photograph(frame, L"mekto-program-a-zip");
    EXPECT_TRUE(mekto.Close(frame));
    EXPECT_EQ(mekto.ExitCode(), 0u);

    // The archive heads the recent list.
    wchar_t recent[MAX_PATH] {};
    DWORD size = sizeof(recent);
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Quorbel\\Mekto\\MRUOpen", L"MRU 1", RRF_RT_REG_SZ,
                  nullptr, recent, &size), ERROR_SUCCESS);
    EXPECT_EQ(_wcsicmp(recent, archive.c_str()), 0) << recent;
}

// Started on a file that does not open as an archive, the window stays for
// the user, and the process ends as failed once it is closed.
TEST(MektoProgram, AnArchiveThatDoesNotOpenEndsTheProcessAsFailed)
{
    ProgramState state;
    MektoTest::ScratchFolder scratch;
    const std::wstring path = scratch.WriteFile(L"not-an-archive.zip", "these bytes are no archive\n");
    MektoProcess mekto(L"\"" + path + L"\"");
    ASSERT_TRUE(mekto.Started());
    HWND frame = mekto.WaitForWindow();
    ASSERT_NE(frame, nullptr);
    // Whatever says the file did not open is answered.
    HWND message = nullptr;
    EXPECT_TRUE(MektoTest::WaitUntil([&] { return (message = mekto.FindWindow(L"#32770")) != nullptr; }, 30000));
    while (message) {
        ::PostMessageW(message, WM_COMMAND, IDOK, 0);
        ::PostMessageW(message, WM_COMMAND, IDCANCEL, 0);
        MektoTest::WaitUntil([&] { return !::IsWindow(message) || !::IsWindowVisible(message); }, 5000);
        message = nullptr;
        MektoTest::WaitUntil([&] { return (message = mekto.FindWindow(L"#32770")) != nullptr; }, 1000);
    }
    EXPECT_TRUE(mekto.Close(frame));
    EXPECT_EQ(mekto.ExitCode(), 1u);
}

// Started on a 7z whose names are encrypted (made by Debian's 7z), Mekto asks
// for its password; Cancel there, confirmed at the stop question, is the user
// stopping the open: the window stays, and the process ends as stopped by the
// user once it is closed.
TEST(MektoProgram, CancellingThePasswordOfItsArchiveEndsTheProcessAsStopped)
{
    ProgramState state;
    MektoTest::ScratchFolder scratch;
    scratch.WriteFile(L"secret.txt", "secret text\n");
    const MektoTest::HostRun made = MektoTest::RunOnHost(
        "cd " + MektoTest::HostPath(scratch.Path()) + " && 7z a -bd -mhe=on -psecret locked.7z secret.txt");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    MektoProcess mekto(L"\"" + scratch / L"locked.7z" + L"\"");
    ASSERT_TRUE(mekto.Started());
    HWND frame = mekto.WaitForWindow();
    ASSERT_NE(frame, nullptr) << mekto.Shows();
    // The program's dialog that holds the control, once shown within the wait.
    const auto dialogWith = [&](int control, DWORD waitMs) {
        HWND found = nullptr;
        MektoTest::WaitUntil([&] {
            found = mekto.FindWindow(L"#32770");
            return found && ::GetDlgItem(found, control);
        }, waitMs);
        return found && ::GetDlgItem(found, control) ? found : nullptr;
    };
    const auto answer = [](HWND dialog, int command) {
        ::PostMessageW(dialog, WM_COMMAND, command, 0);
        MektoTest::WaitUntil([&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); }, 5000);
    };
    const HWND question = dialogWith(IDC_QPW_PASSWORD, 30000);
    ASSERT_NE(question, nullptr) << "no password question";
    answer(question, IDCANCEL);
    // The program asks whether to stop the task; Yes stops the open.
    const HWND stop = dialogWith(IDYES, 30000);
    ASSERT_NE(stop, nullptr) << "no stop question";
    DialogTest::Photograph(frame, L"mekto-program-cancelled-open");
    answer(stop, IDYES);
    EXPECT_EQ(dialogWith(IDC_QPW_PASSWORD, 1000), nullptr) << "the password was asked again";
    // A message that follows is read and answered.
    while (const HWND after = mekto.FindWindow(L"#32770")) {
        ADD_FAILURE() << "a cancelled open says: " << MektoTest::AllTexts(after);
        ::PostMessageW(after, WM_COMMAND, IDOK, 0);
        answer(after, IDCANCEL);
    }
    EXPECT_TRUE(::IsWindow(frame)) << "the window stays for the user";
    EXPECT_TRUE(mekto.Close(frame));
    EXPECT_EQ(mekto.ExitCode(), 2u);
}

// Given two files, Mekto proposes "<folder>\<folder>.zip" in their folder;
// OK compresses them into it and opens it in the window.
TEST(MektoProgram, Screenshot_GivenFilesItMakesTheArchiveTheDialogProposes)
{
    ProgramState state;
    MektoTest::ScratchFolder scratch;
    ::CreateDirectoryW((scratch / L"work").c_str(), nullptr);
    scratch.WriteFile(L"work\\a.txt", "first file\n");
    scratch.WriteFile(L"work\\b.txt", "second file\n");
    const std::wstring folder = scratch / L"work";
    MektoProcess mekto(L"\"" + folder + L"\\a.txt\" \"" + folder + L"\\b.txt\"");
    ASSERT_TRUE(mekto.Started());
    HWND dialog = mekto.WaitForWindow(L"#32770");
    ASSERT_NE(dialog, nullptr) << mekto.ExitCode();
    DialogTest::Photograph(dialog, L"mekto-program-compress-given-files");
    // Only formats that can write an archive are offered.
    const HWND formats = ::GetDlgItem(dialog, IDC_NA_FORMAT);
    ASSERT_NE(formats, nullptr);
    std::vector<std::wstring> offered;
    const int count = static_cast<int>(::SendMessageW(formats, CB_GETCOUNT, 0, 0));
    for (int index = 0; index < count; ++index) {
        wchar_t name[256] {};
        if (::SendMessageW(formats, CB_GETLBTEXTLEN, index, 0) < 256)
            ::SendMessageW(formats, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(name));
        offered.push_back(name);
    }
    ASSERT_GE(offered.size(), 2u);
    EXPECT_EQ(L"ZIP", offered[0]);
    EXPECT_EQ(L"KOB", offered[1]);
    for (const wchar_t* readOnly : {L"RAR", L"CAB", L"LZH", L"LHA", L"ISO", L"MKT"})
        EXPECT_EQ(std::find(offered.begin(), offered.end(), readOnly), offered.end())
            << "a format that only reads is offered: " << std::string(readOnly, readOnly + wcslen(readOnly));
    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);

    const std::wstring archive = folder + L"\\work.zip";
    HWND frame = mekto.WaitForWindow();
    ASSERT_NE(frame, nullptr);
    // The task window shows the job's end (its percent before the title)
    // until the user closes it.
    const std::wstring title = L"work.zip - " + DialogTest::AppTitle();
    auto endsWithTitle = [&] {
        const std::wstring text = WindowText(frame);
        return text.size() >= title.size() && text.compare(text.size() - title.size(), title.size(), title) == 0;
    };
    EXPECT_TRUE(MektoTest::WaitUntil(endsWithTitle, 30000)) << WindowText(frame);
    if (HWND task = mekto.FindWindow(L"#32770")) {
        DialogTest::Photograph(task, L"mekto-program-compress-given-files-done");
        ::PostMessageW(task, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(MektoTest::WaitUntil([&] { return !::IsWindowVisible(task); }, 10000));
    }
    EXPECT_TRUE(MektoTest::WaitUntil([&] { return WindowText(frame) == title; }, 10000)) << WindowText(frame);
    EXPECT_TRUE(mekto.Close(frame));
    const MektoTest::HostRun listed = MektoTest::RunOnHost("unzip -Z1 " + MektoTest::HostPath(archive));
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_EQ(listed.output, "a.txt\nb.txt\n");
    EXPECT_EQ(MektoTest::RunOnHost("unzip -tq " + MektoTest::HostPath(archive)).exitCode, 0);
}

TEST(MektoProgram, ClosedAndStartedAgainTheWindowKeepsItsRectangleButNotMinimised)
{
    ProgramState state;
    const CRect moved(40, 30, 40 + 900, 30 + 680);
    {
        MektoProcess mekto(L"");
        HWND frame = mekto.WaitForWindow();
        ASSERT_NE(frame, nullptr);
        ::SetWindowPos(frame, nullptr, moved.left, moved.top, moved.Width(), moved.Height(), SWP_NOZORDER);
        ASSERT_TRUE(MektoTest::WaitUntil([&] { return WindowRect(frame) == moved; }, 5000));
        ASSERT_TRUE(mekto.Close(frame));
    }
    DWORD left = 0;
    DWORD size = sizeof(left);
    EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, MektoMain::kPlacementKey, L"LeftSectionSize", RRF_RT_REG_DWORD,
                  nullptr, &left, &size), ERROR_SUCCESS);
    EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, MektoMain::kPlacementKey, L"BottomSectionSize", RRF_RT_REG_DWORD,
                  nullptr, &left, &size), ERROR_SUCCESS);
    {
        MektoProcess mekto(L"");
        HWND frame = mekto.WaitForWindow();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(WindowRect(frame), moved);
        ::ShowWindow(frame, SW_MINIMIZE);
        ASSERT_TRUE(MektoTest::WaitUntil([&] { return ::IsIconic(frame) != FALSE; }, 5000));
        ASSERT_TRUE(mekto.Close(frame));
    }
    {
        MektoProcess mekto(L"");
        HWND frame = mekto.WaitForWindow();
        ASSERT_NE(frame, nullptr);
        EXPECT_FALSE(::IsIconic(frame));
        EXPECT_EQ(WindowRect(frame), moved);
        ASSERT_TRUE(mekto.Close(frame));
    }
}

TEST(MektoProgram, AShortPlacementValueGivesTheCentredDefault)
{
    ProgramState state;
    const BYTE shortRecord[20] {};
    ::RegSetKeyValueW(HKEY_CURRENT_USER, MektoMain::kPlacementKey, L"Placement", REG_BINARY, shortRecord,
        sizeof(shortRecord));
    MektoProcess mekto(L"");
    HWND frame = mekto.WaitForWindow();
    ASSERT_NE(frame, nullptr);
    ExpectDefaultWindow(frame);
    EXPECT_TRUE(mekto.Close(frame));
}

TEST(MektoProgram, WhileTheInstallerRunsEveryStartEndsWithoutAWindow)
{
    ProgramState state;
    HANDLE installer = ::CreateMutexW(nullptr, FALSE, MektoApp::kInstallerMutex);
    ASSERT_NE(installer, nullptr);
    {
        MektoProcess mekto(L"");
        EXPECT_TRUE(mekto.Ended(15000));
        EXPECT_EQ(mekto.FindWindow(), nullptr);
    }
    {
        MektoProcess mekto(L"/openPreference");
        EXPECT_TRUE(mekto.Ended(15000));
        EXPECT_EQ(mekto.FindWindow(), nullptr);
    }
    ::CloseHandle(installer);
}

TEST(MektoApplication, OnlyTheExactInstallSwitchesSkipTheInstallerProbe)
{
    struct Case {
        const wchar_t* arguments;
        bool probes;
    };
    const Case cases[] = {
        {L"/install", false}, {L"/INSTALL", false}, {L"/Uninstall", false}, {L"/install x", true},
        {L"", true}, {L"/installer", true}, {L"a.zip", true},
    };
    for (const Case& item : cases)
        EXPECT_EQ(MektoApp::ProbesInstallerMutex(item.arguments), item.probes) << item.arguments;
}

TEST(MektoApplication, TheWindowModesKeepTheProcessAndTheOneShotModesDoNot)
{
    for (int mode = 0; mode <= 15; ++mode) {
        const bool keeps = mode == 1 || mode == 2 || mode == 3 || mode == 12 || mode == 13 || mode == 15;
        EXPECT_EQ(MektoApp::KeepsProcess(mode), keeps) << mode;
    }
}

TEST(MektoProgram, Screenshot_OpenPreferenceKeepsTheWindowWithTheOptions)
{
    ProgramState state;
    MektoProcess mekto(L"/openPreference");
    HWND frame = mekto.WaitForWindow();
    ASSERT_NE(frame, nullptr) << mekto.ExitCode();
    HWND options = mekto.WaitForWindow(L"#32770");
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(::GetWindow(options, GW_OWNER), frame);
    DialogTest::Photograph(options, L"mekto-program-open-preference");
    ::PostMessageW(options, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(MektoTest::WaitUntil([&] { return !::IsWindow(options); }, 10000));
    EXPECT_FALSE(mekto.Ended(0));
    EXPECT_TRUE(mekto.Close(frame));
}

// At 144 DPI the default window is as large as the scaled banner band
// needs; the ribbon and the panes scale.
TEST(MektoProgramDpi, Screenshot_MainWindowAt144Dpi)
{
    if (MektoTest::ChildDpi() == 0) {
        EXPECT_EQ(MektoTest::RunSelfAtDpi(144, L"MektoProgramDpi.*"), 0u);
        return;
    }
    ProgramState state;
    MektoProcess mekto(L"");
    HWND frame = mekto.WaitForWindow();
    ASSERT_NE(frame, nullptr) << mekto.Shows();
    ExpectDefaultWindow(frame);
    DialogTest::Photograph(frame, L"mekto-program-144dpi");
    EXPECT_TRUE(mekto.Close(frame));
}

// The content window keeps the view's width and the height above the band;
// a band as tall as the view or taller leaves it no height, never a negative one.
TEST(MektoViewLayout, TheContentTakesTheHeightAboveTheBand)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP, CRect(0, 0, 400, 300), nullptr, 0));
    MektoView view;
    ASSERT_TRUE(view.CreateEx(0, nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &parent, 59648));
    CWnd content;
    ASSERT_TRUE(content.CreateEx(0, L"STATIC", L"", WS_CHILD, CRect(0, 0, 1, 1), &view, 1));
    view.SetContentWindow(&content);
    struct Case {
        int band;
        int height;
    };
    for (const Case& item : {Case {0, 200}, Case {90, 110}, Case {200, 0}, Case {250, 0}}) {
        view.SetBandHeight(item.band);
        view.LayoutContent();
        CRect rect;
        content.GetWindowRect(&rect);
        EXPECT_EQ(rect.Width(), 300) << item.band;
        EXPECT_EQ(rect.Height(), item.height) << item.band;
        EXPECT_TRUE(content.GetStyle() & WS_VISIBLE) << item.band;
    }
    parent.DestroyWindow();
}
