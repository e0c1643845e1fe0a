#pragma once
// The desktop DPI of the build's Wine prefix, set for programs started while
// an object lives and put back when it goes. The value is the prefix's, shared
// by every test: tests that use it take the ctest resource lock
// wine_prefix_registry and run serially, as a process reads it only when it
// starts.

#include <windows.h>

#include "platform/MessageWait.h"

#include <cwchar>
#include <string>

namespace MektoTest {

class DesktopDpi {
public:
    explicit DesktopDpi(DWORD dpi)
    {
        DWORD size = sizeof(previous_);
        had_ = ::RegGetValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", RRF_RT_REG_DWORD, nullptr, &previous_, &size)
            == ERROR_SUCCESS;
        ::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", REG_DWORD, &dpi, sizeof(dpi));
    }
    ~DesktopDpi()
    {
        if (had_)
            ::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", REG_DWORD, &previous_, sizeof(previous_));
        else
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels");
    }
    DesktopDpi(const DesktopDpi&) = delete;
    DesktopDpi& operator=(const DesktopDpi&) = delete;

private:
    static constexpr wchar_t kKey[] = L"Control Panel\\Desktop";
    DWORD previous_ = 96;
    bool had_ = false;
};

// The variable that tells a child started by RunSelfAtDpi its DPI.
constexpr wchar_t kChildDpiVariable[] = L"MEKTO_TEST_CHILD_DPI";

// The DPI the parent started this process at, or 0 in an ordinary run.
inline int ChildDpi()
{
    wchar_t value[16] {};
    return ::GetEnvironmentVariableW(kChildDpiVariable, value, 16) ? _wtoi(value) : 0;
}

// Runs this program's tests that match the gtest filter again in a process
// started with the prefix at the DPI; the child's exit code (1 when it did
// not start or end).
inline DWORD RunSelfAtDpi(DWORD dpi, const wchar_t* filter)
{
    wchar_t program[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --gtest_filter=" + filter;
    DWORD exitCode = 1;
    // The system reads the DPI when a process starts.
    DesktopDpi desktop(dpi);
    ::SetEnvironmentVariableW(kChildDpiVariable, std::to_wstring(dpi).c_str());
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process {};
    const BOOL started = ::CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
        &startup, &process);
    ::SetEnvironmentVariableW(kChildDpiVariable, nullptr);
    if (!started)
        return exitCode;
    // A window the child starts may send this process's windows something
    // (a broadcast) and wait for it: sent messages are served meanwhile. A
    // child that does not end in time is ended, not left running behind the
    // test with the prefix at its DPI.
    constexpr DWORD kLimitMs = 120000;
    const bool ended =
        Base::WaitServingMessages(process.hProcess, Base::MessageService::SentOnly, kLimitMs) == 0;
    if (ended) {
        ::GetExitCodeProcess(process.hProcess, &exitCode);
    } else {
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, 10000);
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return exitCode;
}

} // namespace MektoTest
