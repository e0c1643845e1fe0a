// Disk-image mount control against recording stand-ins of the VyMount stack
// (its connector library, service program and tray program) in a folder of
// the test tree, a mounted-drive table the test writes, and a driver service
// entry the test creates in the prefix.

#include "app/MountConnector.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RecordingLauncher.h"
#include "support/RedirectedRegistry.h"
#include "support/ServiceRecord.h"

namespace {

using MektoTest::ServiceRecord;
using RegistryTest::SetString;

std::wstring StackFolder()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\mount-stack\\";
}

// The stack's folder and the stand-in's answers for one case.
struct Stack {
    explicit Stack(const wchar_t* purpose) : registry(purpose), record(purpose)
    {
        MountConnector::SetProgramFolderForTesting(StackFolder());
    }
    // The folder override and the environment variables belong to the whole process, so they are
    // taken back here; otherwise one case's answers would steer the next. A null value deletes the
    // variable.
    ~Stack()
    {
        MountConnector::SetProgramFolderForTesting(L"");
        for (const wchar_t* name : {L"MEKTO_MOUNT_INSTALLED", L"MEKTO_MOUNT_RUNNING", L"MEKTO_MOUNT_LOAD_ERROR",
                                    L"MEKTO_MOUNT_DRIVE", L"MEKTO_MOUNT_INSTALL_FAILS"})
            ::SetEnvironmentVariableW(name, nullptr);
    }
    static void Set(const wchar_t* name, const wchar_t* value) { ::SetEnvironmentVariableW(name, value); }
    RegistryTest::RedirectedRegistry registry;
    ServiceRecord record;
};

// Keeps the low byte of each character, which is right for ASCII text only.
std::string Utf8(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out.push_back(static_cast<char>(c));
    return out;
}

TEST(MountService, InstalledOrStartedByItsProgram)
{
    struct Case {
        const wchar_t* installed;
        const wchar_t* running;
        std::vector<std::string> calls;
    };
    // Two answers decide what runs. A service that is not installed gets /install and is not asked
    // whether it runs; an installed one that is idle gets /start; one that already runs starts no
    // program. The calls are compared in order, so the installed question must come first.
    const Case cases[] = {
        {L"", L"", {"IsServiceInstalled|VyMountService", "VyMountService.exe|/install"}},
        {L"VyMountService", L"",
         {"IsServiceInstalled|VyMountService", "IsServiceRunning|VyMountService", "VyMountService.exe|/start"}},
        {L"VyMountService", L"VyMountService",
         {"IsServiceInstalled|VyMountService", "IsServiceRunning|VyMountService"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "installed '" << c.installed << "' running '" << c.running << "'");
        Stack stack(L"MountService");
        Stack::Set(L"MEKTO_MOUNT_INSTALLED", c.installed);
        Stack::Set(L"MEKTO_MOUNT_RUNNING", c.running);
        MountConnector connector;
        // The service program runs for real and is waited for: its line is
        // in the record when the call returns.
        EXPECT_TRUE(connector.EnsureMountService());
        EXPECT_EQ(stack.record.Lines(), c.calls);
    }

    // Without the connector library nothing runs.
    Stack stack(L"MountServiceMissing");
    // Replaces the folder that Stack has just set, so this must follow the Stack. Its destructor
    // takes back the later value as well.
    MountConnector::SetProgramFolderForTesting(std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\");
    MountConnector connector;
    EXPECT_FALSE(connector.EnsureMountService());
    DWORD error = 0;
    EXPECT_FALSE(connector.EnsureMountDriver(error));
    EXPECT_EQ(connector.Mount(L"C:\\a.iso"), 0);
    EXPECT_TRUE(stack.record.Lines().empty());
}

TEST(MountDriver, InstallThenLoadAndTheErrorsThatNeedARestart)
{
    // The expected line joins the fields with bars. The driver file follows the pointer size of
    // the process: 8 bytes give VyMountDrv64.sys, 4 give VyMountDrv.sys.
    const std::string install = "InstallVyMountDriver|VyMount|VyMount|983551|1|3|1|" +
        Utf8(StackFolder()) + (sizeof(void*) == 8 ? "VyMountDrv64.sys" : "VyMountDrv.sys") + "|Extended Base|tag";
    struct Case {
        const wchar_t* installed;
        const wchar_t* running;
        const wchar_t* loadError;
        const wchar_t* installFails;
        bool result;
        DWORD error;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {L"VyMount", L"VyMount", L"", L"", true, 0, {}},
        {L"VyMount", L"", L"", L"", true, 0, {"LoadMountDriver|VyMount"}},
        {L"", L"", L"", L"", true, 0, {install, "LoadMountDriver|VyMount"}},
        {L"", L"", L"", L"1", false, 0, {install}},
        {L"VyMount", L"", L"1058", L"", false, 1058, {"LoadMountDriver|VyMount"}},
        {L"VyMount", L"", L"1072", L"", false, 1072, {"LoadMountDriver|VyMount"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "installed '" << c.installed << "' running '" << c.running << "' error '"
                                        << c.loadError << "'");
        Stack stack(L"MountDriver");
        Stack::Set(L"MEKTO_MOUNT_INSTALLED", c.installed);
        Stack::Set(L"MEKTO_MOUNT_RUNNING", c.running);
        Stack::Set(L"MEKTO_MOUNT_LOAD_ERROR", c.loadError);
        Stack::Set(L"MEKTO_MOUNT_INSTALL_FAILS", c.installFails);
        MountConnector connector;
        DWORD error = 0;
        EXPECT_EQ(connector.EnsureMountDriver(error), c.result);
        EXPECT_EQ(error, c.error);
        std::vector<std::string> calls;
        // The table lists only the install and load calls, so the IsService questions are dropped
        // first. Searching backwards from position 0 can match nowhere but at the start, which
        // makes rfind a prefix test.
        for (const std::string& line : stack.record.Lines())
            if (line.rfind("IsService", 0) != 0)
                calls.push_back(line);
        EXPECT_EQ(calls, c.calls);
    }
}

// A window standing in for the tray program's: it keeps the copy-data
// notices it is sent.
std::vector<ULONG_PTR> g_trayNotices;

LRESULT CALLBACK TrayProcedure(HWND window, UINT message, WPARAM first, LPARAM second)
{
    // The structure behind the second parameter is valid only during the call, so the number is
    // copied out and the pointer is not kept. TRUE tells the sender that the notice was taken.
    if (message == WM_COPYDATA) {
        g_trayNotices.push_back(reinterpret_cast<const COPYDATASTRUCT*>(second)->dwData);
        return TRUE;
    }
    return ::DefWindowProcW(window, message, first, second);
}

TEST(MountImage, OnlyAMountedDriveIsOpenedAndAnnounced)
{
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = TrayProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"MektoTestTray";
    ::RegisterClassW(&windowClass);
    // A message-only window is neither listed nor reached by broadcasts, so the connector has to
    // find it through the handle in TrayData.
    const HWND tray = ::CreateWindowExW(0, L"MektoTestTray", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       windowClass.hInstance, nullptr);
    ASSERT_NE(tray, nullptr);

    // Drives count from A as 0: 4 is E, 2 is C and thus below the allowed D, 27 lies beyond Z at
    // 25, and 0 is the failure value. Except for 4, Mount turns each of these into 0.
    for (const int drive : {4, 0, 2, 27}) {
        SCOPED_TRACE(drive);
        Stack stack(L"MountImage");
        // Window handles carry 32 significant bits even in a 64-bit process, so storing one in a
        // DWORD loses nothing.
        RegistryTest::SetDword(HKEY_CURRENT_USER, kMountPointKey, L"TrayData",
                               static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(tray)));
        Stack::Set(L"MEKTO_MOUNT_DRIVE", std::to_wstring(drive).c_str());
        MektoTest::RecordingLauncher launcher;
        g_trayNotices.clear();
        MountConnector connector;
        const bool mounted = drive == 4;
        EXPECT_EQ(connector.Mount(L"C:\\Images\\disc.iso"), mounted ? 4 : 0);
        EXPECT_EQ(stack.record.Lines(), std::vector<std::string>({"ConnectMountVolume|C:\\Images\\disc.iso"}));
        if (!mounted) {
            EXPECT_TRUE(launcher.starts.empty()) << "a failed mount opens nothing";
            EXPECT_TRUE(g_trayNotices.empty());
            continue;
        }
        ASSERT_EQ(launcher.starts.size(), 2u);
        EXPECT_EQ(launcher.starts[0].verb, L"open");
        EXPECT_EQ(launcher.starts[0].file, L"explorer.exe");
        EXPECT_EQ(launcher.starts[0].parameters, L"/n, /e, E:\\");
        EXPECT_EQ(launcher.starts[0].show, SW_SHOWNORMAL);
        EXPECT_EQ(launcher.starts[1].verb, L"open");
        EXPECT_EQ(launcher.starts[1].file, StackFolder() + L"VyMountTray.exe");
        // WM_COPYDATA is sent, not posted, so the notice is here when Mount returns and no message
        // loop is needed.
        EXPECT_EQ(g_trayNotices, std::vector<ULONG_PTR>({kTrayMountedNotice}));
    }
    ::DestroyWindow(tray);
}

TEST(MountedDrives, TheTableFromDToZ)
{
    Stack stack(L"MountTable");
    const std::wstring key = kMountPointKey;
    // Drives A to C are never read, listed or unmounted.
    SetString(HKEY_CURRENT_USER, key, L"Letter_0", L"A");
    SetString(HKEY_CURRENT_USER, key, L"FilePath_0", L"C:\\Images\\a.iso");
    SetString(HKEY_CURRENT_USER, key, L"Letter_2", L"C");
    SetString(HKEY_CURRENT_USER, key, L"FilePath_2", L"C:\\Images\\c.iso");
    // D listed without a letter text; F and Z mounted.
    SetString(HKEY_CURRENT_USER, key, L"Letter_3", L"");
    SetString(HKEY_CURRENT_USER, key, L"Letter_5", L"F");
    SetString(HKEY_CURRENT_USER, key, L"FilePath_5", L"C:\\Images\\Disc.iso");
    SetString(HKEY_CURRENT_USER, key, L"Letter_25", L"Z");
    SetString(HKEY_CURRENT_USER, key, L"FilePath_25", L"C:\\Images\\z.iso");

    // D, F and Z make three: the entry for D counts although its letter text is empty, while A and
    // C are left out.
    EXPECT_EQ(CountMountedDrives(), 3);
    EXPECT_EQ(FindMountedDrive(L"C:\\Images\\Disc.iso"), 5);
    EXPECT_EQ(FindMountedDrive(L"C:\\Images\\z.iso"), 25);
    EXPECT_EQ(FindMountedDrive(L"c:\\images\\disc.iso"), 0) << "letter case counts";
    // 0 means not found, which is unambiguous because drive A is not a possible result.
    EXPECT_EQ(FindMountedDrive(L"C:\\Images\\a.iso"), 0);
    EXPECT_EQ(FindMountedDrive(L"C:\\Images\\c.iso"), 0);
    // The process's connector answers the dialogs through the mount interface.
    {
        MountConnector connector;
        // The connector puts itself behind GetMountCalls while it lives and is gone from there
        // once destroyed, so callers must allow for null. Fatal here, because the next lines use
        // the pointer.
        ASSERT_EQ(GetMountCalls(), &connector);
        EXPECT_EQ(GetMountCalls()->CountMountedDrives(), 3);
        EXPECT_EQ(GetMountCalls()->FindMountedDrive(L"C:\\Images\\Disc.iso"), 5);
    }
    EXPECT_EQ(GetMountCalls(), nullptr);
    // Works without a live connector. D is passed over, having no letter to name in the call, so
    // two calls are recorded for three counted drives.
    UnmountAll();
    EXPECT_EQ(stack.record.Lines(),
              std::vector<std::string>({"DisconnectMountVolume|F", "DisconnectMountVolume|Z"}));

    ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    // A missing key counts as no drives, not as a failure.
    EXPECT_EQ(CountMountedDrives(), 0);
    EXPECT_EQ(FindMountedDrive(L"C:\\Images\\Disc.iso"), 0);
}

// Waits for the watcher's notice, changing the table again while none came:
// the watcher may not have asked for notifications before the first change.
bool WaitForNotice(HWND window, int& changes)
{
    // Up to 600 rounds of 100 ms, so at most about a minute before giving up. Each round writes a
    // higher number, so the value really changes. The wait ends early when a message is posted,
    // and the filtered peek leaves other messages in the queue.
    for (int attempt = 0; attempt < 600; ++attempt) {
        RegistryTest::SetDword(HKEY_CURRENT_USER, kMountPointKey, L"Letter_9", static_cast<DWORD>(++changes));
        MSG message;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_POSTMESSAGE);
        if (::PeekMessageW(&message, window, kMountPointsChangedMessage, kMountPointsChangedMessage, PM_REMOVE))
            return true;
    }
    return false;
}

TEST(MountWatcher, PostsOnChangesAndStopsAtOnce)
{
    Stack stack(L"MountWatcher");
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    {
        // Stopping needs no change first.
        MountConnector idle;
        // The connector is destroyed right after this. Its destructor has to end a watcher that
        // has seen no change yet; if it waited for a change instead, the test would hang here.
        idle.StartWatcher(window);
    }
    int changes = 0;
    {
        MountConnector connector;
        connector.StartWatcher(window);
        connector.StartWatcher(window);  // already watching: nothing more
        ASSERT_TRUE(WaitForNotice(window, changes));
        // Once armed, each change gives a notice.
        RegistryTest::SetString(HKEY_CURRENT_USER, kMountPointKey, L"FilePath_9", L"C:\\x.iso");
        MSG message {};
        bool noticed = false;
        for (int attempt = 0; attempt < 600 && !noticed; ++attempt) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_POSTMESSAGE);
            noticed = ::PeekMessageW(&message, window, kMountPointsChangedMessage, kMountPointsChangedMessage,
                                     PM_REMOVE) != FALSE;
        }
        ASSERT_TRUE(noticed);
        EXPECT_EQ(message.wParam, 0u);
        EXPECT_EQ(message.lParam, 0);
    }
    // The watcher has ended with its owner: no change reaches the window now.
    MSG message;
    // Notices posted before the watcher ended may still be queued. They are taken out first, so
    // that a notice found below could only come from the new change.
    while (::PeekMessageW(&message, window, kMountPointsChangedMessage, kMountPointsChangedMessage, PM_REMOVE)) {
    }
    RegistryTest::SetDword(HKEY_CURRENT_USER, kMountPointKey, L"Letter_9", 0);
    EXPECT_FALSE(::PeekMessageW(&message, window, kMountPointsChangedMessage, kMountPointsChangedMessage, PM_REMOVE));
    ::DestroyWindow(window);
}

// The driver service entry a test makes; a leftover of a killed run goes first.
struct DriverServiceEntry {
    DriverServiceEntry()
    {
        Remove();
        SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (!manager)
            return;
        SC_HANDLE service = ::CreateServiceW(manager, L"VyMount", L"VyMount", SERVICE_ALL_ACCESS,
                                             SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                             L"C:\\windows\\system32\\MektoMissingDriverHost.exe", nullptr, nullptr,
                                             nullptr, nullptr, nullptr);
        created = service != nullptr;
        // A deleted service stays listed until its last handle is closed. A handle kept open here
        // would let IsMountDriverInstalled still find the entry after RemoveMountDriver.
        if (service)
            ::CloseServiceHandle(service);
        ::CloseServiceHandle(manager);
    }
    ~DriverServiceEntry() { Remove(); }
    // Does nothing when the entry is missing, so the destructor may run after the test has already
    // removed it.
    static void Remove()
    {
        SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (!manager)
            return;
        if (SC_HANDLE service = ::OpenServiceW(manager, L"VyMount", DELETE)) {
            ::DeleteService(service);
            ::CloseServiceHandle(service);
        }
        ::CloseServiceHandle(manager);
    }
    bool created = false;
};

TEST(MountDriverService, TheUninstallersOperations)
{
    {
        DriverServiceEntry entry;
        ASSERT_TRUE(entry.created);
        EXPECT_TRUE(IsMountDriverInstalled());
        EXPECT_FALSE(IsMountDriverRunning());
        EXPECT_TRUE(StopMountDriver()) << "a service that is not active counts as stopped";
        EXPECT_TRUE(RemoveMountDriver());
        EXPECT_FALSE(IsMountDriverInstalled());
    }
    // Without the entry.
    EXPECT_FALSE(IsMountDriverInstalled());
    EXPECT_FALSE(IsMountDriverRunning());
    EXPECT_FALSE(StopMountDriver());
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    EXPECT_TRUE(RemoveMountDriver()) << "nothing to remove is no failure";
}

} // namespace
