#pragma once
// Runs the current test case again in copies of this program that Wine
// presents as other Windows versions: Wine takes a program's version from
// its per-program settings, read when the program starts. Each copy has a
// name of its own; the copy and its setting go when the run ends.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/UniqueHandle.h"

namespace MektoTest {

inline constexpr wchar_t kWindowsVersionVariable[] = L"MEKTO_TEST_WINDOWS_VERSION";

// The Wine version name this copy runs under ("win7", "win81", "win10"),
// empty in the program the test runner started.
inline std::wstring ChildWindowsVersion()
{
    wchar_t value[16] = {};
    const DWORD length = ::GetEnvironmentVariableW(kWindowsVersionVariable, value, 16);
    return length && length < 16 ? std::wstring(value, length) : std::wstring();
}

// Runs the current test in a copy presented as `version`; the copy's exit
// code (0 when its test passed). Call it before the test redirects the
// registry: the setting lies in the prefix's own HKEY_CURRENT_USER.
inline DWORD RunCurrentTestUnder(const wchar_t* version)
{
    wchar_t self[MAX_PATH] = {};
    wchar_t temp[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring name = std::wstring(L"MektoVersionChild-") + version + L"-" +
        std::to_wstring(::GetCurrentProcessId()) + L".exe";
    const std::wstring copy = std::wstring(temp) + name;
    const std::wstring settingsKey = L"Software\\Wine\\AppDefaults\\" + name;
    struct Cleanup {
        const std::wstring& copy;
        const std::wstring& settingsKey;
        ~Cleanup()
        {
            ::RegDeleteTreeW(HKEY_CURRENT_USER, settingsKey.c_str());
            ::DeleteFileW(copy.c_str());
        }
    } cleanup {copy, settingsKey};
    if (!::CopyFileW(self, copy.c_str(), FALSE))
        return 1000;
    const DWORD bytes = static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t));
    if (::RegSetKeyValueW(HKEY_CURRENT_USER, settingsKey.c_str(), L"Version", REG_SZ, version, bytes) != ERROR_SUCCESS)
        return 1001;
    // Unmanaged windows, as the dialog tests ask for their own program.
    ::RegSetKeyValueW(HKEY_CURRENT_USER, (settingsKey + L"\\X11 Driver").c_str(), L"Managed", REG_SZ, L"N",
                      2 * sizeof(wchar_t));

    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = std::string(info->test_suite_name()) + "." + info->name();
    std::wstring commandLine = L"\"" + copy + L"\" --gtest_filter=" + std::wstring(test.begin(), test.end());
    ::SetEnvironmentVariableW(kWindowsVersionVariable, version);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    const BOOL started = ::CreateProcessW(copy.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                          nullptr, &startup, &process);
    ::SetEnvironmentVariableW(kWindowsVersionVariable, nullptr);
    if (!started)
        return 1002;
    Base::UniqueHandle processHandle(process.hProcess);
    Base::UniqueHandle threadHandle(process.hThread);
    ::WaitForSingleObject(processHandle.get(), INFINITE);
    DWORD exitCode = 1;
    ::GetExitCodeProcess(processHandle.get(), &exitCode);
    return exitCode;
}

// In the runner's program: runs the test under each version and answers
// true (the caller returns); in a copy: false, the caller runs its cases.
inline bool RunUnderVersions(std::initializer_list<const wchar_t*> versions)
{
    if (!ChildWindowsVersion().empty())
        return false;
    for (const wchar_t* version : versions)
        EXPECT_EQ(RunCurrentTestUnder(version), 0u) << "under " << std::wstring(version) << "; its output is above";
    return true;
}

} // namespace MektoTest
