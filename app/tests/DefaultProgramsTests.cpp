// The Default Programs registration as "/install" and "/uninstall" leave it
// in the machine-wide keys, and the system windows that open the user's
// association choices under each Windows version.

#include "app/DefaultPrograms.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/EnvironmentManager.h"
#include "compat/afx/AfxWin.h"
#include "app/MektoFileAssociation.h"
#include "app/MountConnector.h"
#include "app/Preprocessor.h"
#include "platform/ResourceText.h"
#include "resources/StringIds.h"
#include "support/RecordingLauncher.h"
#include "support/AdministratorRights.h"
#include "support/RedirectedRegistry.h"
#include "support/ServiceRecord.h"
#include "platform/tests/WindowsVersions.h"

namespace {

using RegistryTest::GetText;
using RegistryTest::KeyExists;
using RegistryTest::RedirectedRegistry;
using RegistryTest::SetString;
using RegistryTest::ValueExists;
using RegistryTest::ValueNames;

// Ends in a backslash and kCapabilities does not, so names are appended directly here but need a
// leading backslash there.
const std::wstring kClasses = L"Software\\Classes\\";
const std::wstring kCapabilities = L"Software\\Quorbel\\Mekto\\Capabilities";

using Rights = MektoTest::AdministratorRights;

// Members are built in declaration order, so the registry is redirected before the manager exists
// and stays so until the manager is destroyed.
struct Installation {
    explicit Installation(const wchar_t* purpose) : registry(purpose) { manager.Restart(); }
    RedirectedRegistry registry;
    EnvironmentManager manager {nullptr};
};

// The expected key and value names are lower case, whatever case the table uses.
std::wstring Lower(const wchar_t* extension)
{
    std::wstring text = extension;
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(towlower(c));
    return text;
}

DWORD ValueType(HKEY root, const std::wstring& subKey, const wchar_t* name, DWORD& size)
{
    DWORD type = REG_NONE;
    // A size no expected value has: if the key or value is missing, a check for 0 bytes cannot
    // pass by accident. A null data pointer makes the query report just type and size.
    size = 0xFFFF;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return REG_NONE;
    if (::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        type = REG_NONE;
    ::RegCloseKey(key);
    return type;
}

// Installs, compares the keys with the extension table, adds another program's entry and some
// mounted drives, then uninstalls and checks that the foreign entry alone is left in the open-with
// lists.
TEST(DefaultProgramsRegistration, InstallWritesItAndUninstallRemovesOnlyOurs)
{
    Installation installation(L"DefaultProgramsInstall");
    Rights rights(true);
    MektoTest::ServiceRecord record(L"uninstall");
    MountConnector::SetProgramFolderForTesting(std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\mount-stack");
    Preprocessor preprocessor(installation.manager);
    ASSERT_EQ(preprocessor.Initialize(), 1);
    ASSERT_EQ(preprocessor.Install(), 1);

    const ExtensionInfo* table = GetExtensionTable();
    int openWithLists = 0;
    for (std::size_t i = 0; i < kExtensionCount; ++i) {
        const std::wstring extension = Lower(table[i].extension);
        const std::wstring progId = L"Mekto" + extension;
        SCOPED_TRACE(extension);
        DWORD size = 0;
        // An extension of the default set is listed by a value whose name is the program
        // identifier, "Mekto.zip" for ".zip", and whose binary data is empty. The other extensions
        // must not even have the key.
        if (table[i].inDefaultSet) {
            ++openWithLists;
            EXPECT_EQ(ValueType(HKEY_LOCAL_MACHINE, kClasses + extension + L"\\OpenWithProgids", progId.c_str(), size),
                      static_cast<DWORD>(REG_BINARY));
            EXPECT_EQ(size, 0u);
        } else {
            EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kClasses + extension + L"\\OpenWithProgids"));
        }
        EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, kCapabilities + L"\\FileAssociations", extension.c_str()), progId);
        EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, kClasses + progId + L"\\Shell\\Open", L"FriendlyAppName"), L"Mekto");
    }
    // Against the 42 names in the capabilities this leaves six extensions that are announced there
    // but get no open-with list.
    EXPECT_EQ(openWithLists, 36);
    EXPECT_EQ(ValueNames(HKEY_LOCAL_MACHINE, kCapabilities + L"\\FileAssociations").size(), 42u);
    EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, kCapabilities, L"ApplicationDescription"),
              Base::LoadResourceText(IDS_APPLICATION_DESCRIPTION));
    EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, kCapabilities, L"ApplicationName"), L"Mekto");
    EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, L"Software\\RegisteredApplications", L"Mekto"), kCapabilities);

    // Another program's value in one list; two mounted drives, one listed
    // without a letter.
    SetString(HKEY_LOCAL_MACHINE, kClasses + L".zip\\OpenWithProgids", L"Other.zip", L"");
    // The number counts from A as 0, so 4 is E and 25 is Z. Letter_7 has an empty text and must
    // not lead to a disconnect.
    SetString(HKEY_CURRENT_USER, kMountPointKey, L"Letter_4", L"E");
    SetString(HKEY_CURRENT_USER, kMountPointKey, L"Letter_7", L"");
    SetString(HKEY_CURRENT_USER, kMountPointKey, L"Letter_25", L"Z");
    ASSERT_EQ(preprocessor.Uninstall(), 1);

    for (std::size_t i = 0; i < kExtensionCount; ++i) {
        const std::wstring extension = Lower(table[i].extension);
        SCOPED_TRACE(extension);
        // One comparison covers both outcomes: the key must survive for .zip, which still holds
        // Other.zip, and be gone for the rest.
        EXPECT_EQ(KeyExists(HKEY_LOCAL_MACHINE, kClasses + extension + L"\\OpenWithProgids"), extension == L".zip");
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"Mekto." + extension.substr(1)));
    }
    EXPECT_EQ(ValueNames(HKEY_LOCAL_MACHINE, kClasses + L".zip\\OpenWithProgids"),
              std::vector<std::wstring>({L"Other.zip"}));
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, L"Software\\RegisteredApplications", L"Mekto"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kCapabilities));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, L"Software\\Quorbel\\Mekto"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, L"Software\\Quorbel\\Mekto"));
    std::vector<std::string> disconnected;
    // The record can hold other calls too, so only lines that begin with the disconnect call are
    // kept; rfind from position 0 matches at the start alone. Their order is checked as well.
    for (const std::string& line : record.Lines())
        if (line.rfind("DisconnectMountVolume|", 0) == 0)
            disconnected.push_back(line);
    EXPECT_EQ(disconnected, (std::vector<std::string> {"DisconnectMountVolume|E", "DisconnectMountVolume|Z"}));
    preprocessor.Finish();
    // The folder is a static setting and would otherwise stay in force for later tests in this
    // process.
    MountConnector::SetProgramFolderForTesting(L"");
}

TEST(DefaultProgramsRegistration, WithoutRightsNothingChangesAndBothFail)
{
    Installation installation(L"DefaultProgramsNoRights");
    Preprocessor preprocessor(installation.manager);
    // Runs before the snapshot, so whatever it writes counts as part of the state that must not
    // change.
    preprocessor.Initialize();
    SetString(HKEY_LOCAL_MACHINE, L"Software\\Quorbel\\Mekto", L"RootDir", L"C:\\Mekto");
    SetString(HKEY_CURRENT_USER, L"Software\\Quorbel\\Mekto", L"RootDir", L"C:\\Mekto");
    const std::wstring before = installation.registry.Export();
    // Two failed, empty exports would compare equal and prove nothing.
    ASSERT_FALSE(before.empty());
    Rights rights(false);
    EXPECT_EQ(preprocessor.Install(), 0);
    EXPECT_EQ(preprocessor.Uninstall(), 0);
    EXPECT_EQ(installation.registry.Export(), before);
    preprocessor.Finish();
}

// Counts the windows the calling thread makes while it lives.
class WindowCount {
public:
    // The hook is limited to the calling thread, so windows made by other threads are not counted.
    WindowCount() { hook_ = ::SetWindowsHookExW(WH_CBT, &Hook, nullptr, ::GetCurrentThreadId()); }
    ~WindowCount() { ::UnhookWindowsHookEx(hook_); }
    static int Made() { return made_; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM first, LPARAM second)
    {
        // Windows sends this code before a window is created. Returning the next hook's answer
        // matters, since a nonzero value would stop the creation.
        if (code == HCBT_CREATEWND)
            ++made_;
        return ::CallNextHookEx(nullptr, code, first, second);
    }
    HHOOK hook_;
    // Static because the hook procedure is given no object. Nothing resets it, so the count
    // carries over from one instance to the next.
    static inline int made_ = 0;
};

TEST(DefaultProgramsWindows, EachWindowsVersionOpensItsOwnPage)
{
    // When this answers true, the test body has nothing left to do in this process; the rest runs
    // where ChildWindowsVersion names the version being checked.
    if (MektoTest::RunUnderVersions({L"win81", L"win10"}))
        return;
    MektoTest::RecordingLauncher launcher;
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    wchar_t windows[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);

    // Must exist before the call, or windows made during it would be missed.
    WindowCount windowsMade;
    OpenDefaultPrograms(nullptr);
    if (MektoTest::ChildWindowsVersion() == L"win10") {
        ASSERT_EQ(launcher.starts.size(), 1u);
        EXPECT_EQ(launcher.starts[0].file, std::wstring(system) + L"\\control.exe");
        EXPECT_EQ(launcher.starts[0].parameters, L"/name Microsoft.DefaultPrograms /page pageDefaultProgram");
        EXPECT_EQ(launcher.starts[0].show, SW_SHOWNORMAL);
        EXPECT_TRUE(launcher.starts[0].verb.empty());
        EXPECT_EQ(WindowCount::Made(), 0) << "no wait dialog on Windows 10";
    } else {
        // The advanced association window is the system's own: nothing is
        // started through the shell.
        EXPECT_TRUE(launcher.starts.empty());
    }

    // Without this the first entry on Windows 10 would still be control.exe from the call above.
    launcher.starts.clear();
    ShowDefaultAppsSettings(nullptr);
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].file, std::wstring(windows) + L"\\explorer.exe");
    EXPECT_EQ(launcher.starts[0].parameters, L"ms-settings:defaultapps");
    EXPECT_EQ(launcher.starts[0].show, SW_SHOWNORMAL);
}

TEST(DefaultProgramsWindows, WorkerPostsWhetherTheWindowOpened)
{
    // A message-only window is never shown but has a queue to which the worker can post.
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    DefaultProgramsThread worker;
    // Lives on this stack and is handed over by address; the wait on the thread handle below keeps
    // it alive until the worker has ended.
    DefaultProgramsThread::Request request;
    request.applicationName = L"Mekto";
    request.window = window;
    ASSERT_TRUE(worker.Start(&request));
    ASSERT_TRUE(worker.Resume());
    MSG message {};
    // GetMessage answers -1 on an error, so a plain truth test would accept a failure. The equal
    // bounds let only this message through.
    ASSERT_GT(::GetMessageW(&message, window, JobMessage::JobFinished, JobMessage::JobFinished), 0);
    ASSERT_EQ(::WaitForSingleObject(worker.GetThreadHandle(), INFINITE), WAIT_OBJECT_0);
    // Starts at 2, outside the worker's answers 0 and 1, so a value that was never filled in fails
    // the checks below.
    std::uint32_t exitCode = 2;
    ASSERT_TRUE(worker.QueryExit(exitCode));
    // Wine has no advanced association window: the worker reports 0.
    EXPECT_EQ(message.wParam, exitCode);
    EXPECT_LE(message.wParam, 1u);
    ::DestroyWindow(window);
}

} // namespace
