#pragma once
// Kestrix.exe started in a process of its own and read from outside through
// Win32, as a user sees it: its top-level windows (their texts and pictures
// come from the shared window test support).

#include "platform/tests/Screenshot.h"
#include "platform/tests/WindowTexts.h"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>

namespace KestrixTest {

// Every file below a folder, as relative paths, sorted.
inline void ListFiles(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>& out)
{
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListFiles(folder + L"\\" + name, prefix + name + L"\\", out);
        else
            out.push_back(prefix + name);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    std::sort(out.begin(), out.end());
}

// The folder of the running test program, with its trailing backslash.
inline std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// The fixtures the host made: test-data\<name>\ beside the program folder.
inline std::wstring FixtureFolder(const wchar_t* name)
{
    wchar_t full[MAX_PATH] {};
    ::GetFullPathNameW((ProgramFolder() + L"..\\test-data\\" + name + L"\\").c_str(), MAX_PATH, full, nullptr);
    return full;
}

struct WindowSearch {
    DWORD id;
    const std::function<bool(HWND)>* accept;
    HWND found;
};

inline BOOL CALLBACK AcceptProcessWindow(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner != search->id || !::IsWindowVisible(window))
        return TRUE;
    if (*search->accept && !(*search->accept)(window))
        return TRUE;
    search->found = window;
    return FALSE;
}

// Kestrix.exe in a process of its own, ended when the test is done with it.
class Kestrix {
public:
    // Starts <folder>\<program> (Kestrix.exe unless another is named) with the
    // arguments; `output`, when given, becomes its standard output (an
    // inheritable handle).
    explicit Kestrix(const std::wstring& arguments, const std::wstring& folder = ProgramFolder(),
                     const std::wstring& program = L"Kestrix.exe", HANDLE output = nullptr)
    {
        // Xvfb runs no window manager: the program's windows are not handed to one.
        const std::wstring defaults = L"Software\\Wine\\AppDefaults\\" + program + L"\\X11 Driver";
        ::RegSetKeyValueW(HKEY_CURRENT_USER, defaults.c_str(), L"Managed", REG_SZ, L"N", 2 * sizeof(wchar_t));
        std::wstring command = L"\"" + folder + program + L"\" " + arguments;
        STARTUPINFOW startup {};
        startup.cb = sizeof(startup);
        if (output) {
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdOutput = output;
        }
        started_ = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, output != nullptr, 0, nullptr, nullptr,
                                    &startup, &process_) != FALSE;
    }
    // Takes over a Kestrix.exe that another part of the program started (its
    // process handle needs SYNCHRONIZE, query and terminate rights).
    explicit Kestrix(const PROCESS_INFORMATION& started) : process_(started), started_(started.hProcess != nullptr) {}
    ~Kestrix()
    {
        if (!started_)
            return;
        if (::WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0)
            ::TerminateProcess(process_.hProcess, 99);
        if (process_.hThread)
            ::CloseHandle(process_.hThread);
        ::CloseHandle(process_.hProcess);
    }
    Kestrix(const Kestrix&) = delete;
    Kestrix& operator=(const Kestrix&) = delete;

    bool Started() const { return started_; }
    HANDLE Process() const { return process_.hProcess; }
    DWORD Id() const { return process_.dwProcessId; }
    // The folder of this process's own below the shared temporary folder,
    // where it keeps the intermediates of two-stage archives.
    std::wstring TempFolder() const
    {
        wchar_t temp[MAX_PATH + 1] {};
        ::GetTempPathW(MAX_PATH + 1, temp);
        return std::wstring(temp) + L"Kestrix\\" + std::to_wstring(process_.dwProcessId);
    }
    bool Running() { return ::WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0; }

    // The first visible top-level window of the process that the predicate
    // accepts (any, without one); null once the process ended or after about
    // 30 s.
    HWND WaitForWindow(const std::function<bool(HWND)>& accept = {})
    {
        for (int attempt = 0; attempt < 1500; ++attempt) {
            if (HWND found = FindProcessWindow(accept))
                return found;
            if (::WaitForSingleObject(process_.hProcess, 20) == WAIT_OBJECT_0)
                return FindProcessWindow(accept);
        }
        return nullptr;
    }
    HWND FindProcessWindow(const std::function<bool(HWND)>& accept)
    {
        WindowSearch search {process_.dwProcessId, &accept, nullptr};
        ::EnumWindows(&AcceptProcessWindow, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    // The exit code, or -1 when the process did not end within about 30 s.
    long WaitForExit()
    {
        if (::WaitForSingleObject(process_.hProcess, 30000) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        ::GetExitCodeProcess(process_.hProcess, &code);
        return static_cast<long>(code);
    }

private:
    PROCESS_INFORMATION process_ {};
    bool started_ = false;
};

} // namespace KestrixTest
