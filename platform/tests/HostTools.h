#pragma once
// Runs Debian's own tools (unzip, 7z, tar, python3) on files a test made,
// to check archives against programs that share no code with ours. Wine
// starts a host program from its Z: path and names the host path of any
// Windows path; the tool's output and exit status travel through files,
// since Wine may report a host program ended before its output is written.

#include "platform/tests/DialogDriver.h"
#include "platform/tests/ScratchFolder.h"

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace MektoTest {

// The host path of a Windows path, quoted for sh.
inline std::string HostPath(const std::wstring& path)
{
    using UnixName = char*(CDECL*)(const wchar_t*);
    auto name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* unix = name ? name(path.c_str()) : nullptr;
    std::string text = unix ? unix : "";
    if (unix)
        ::HeapFree(::GetProcessHeap(), 0, unix);
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct HostRun {
    int exitCode = -1;      // -1: the tool did not run or did not finish
    std::string output;     // standard output and error together
};

// Runs the command line with the host's sh and waits for it.
inline HostRun RunOnHost(const std::string& command, DWORD timeoutMs = 60000)
{
    HostRun run;
    ScratchFolder scratch;
    const std::string output = HostPath(scratch / L"output.txt");
    const std::string status = HostPath(scratch / L"status.txt");
    const std::string script = "(" + command + ") > " + output + " 2>&1; echo $? > " + status + ".part; mv " +
        status + ".part " + status;
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, script.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, script.c_str(), -1, wide.data(), length);
    wide.resize(wcslen(wide.c_str()));
    std::wstring escaped;
    for (wchar_t c : wide)
        escaped += c == L'"' ? std::wstring(L"\\\"") : std::wstring(1, c);
    std::wstring line = L"Z:\\bin\\sh -c \"" + escaped + L"\"";
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process {};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &process))
        return run;
    ::WaitForSingleObject(process.hProcess, timeoutMs);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    const std::wstring statusFile = scratch / L"status.txt";
    if (!WaitUntil([&] { return ::GetFileAttributesW(statusFile.c_str()) != INVALID_FILE_ATTRIBUTES; }, timeoutMs))
        return run;
    run.exitCode = std::atoi(ScratchFolder::ReadFile(statusFile).c_str());
    run.output = ScratchFolder::ReadFile(scratch / L"output.txt");
    return run;
}

} // namespace MektoTest
