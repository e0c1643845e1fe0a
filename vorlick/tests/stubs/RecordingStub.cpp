// Stands in for Mekto.exe and Kestrix.exe in tests: writes its whole command
// line (UTF-16) to "<VORLICK_STUB_RECORD>\<own file name>.txt" and exits. The
// text is written under a temporary name and then renamed, so a reader never
// sees half of it.

#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    wchar_t folder[MAX_PATH] = {};
    if (!::GetEnvironmentVariableW(L"VORLICK_STUB_RECORD", folder, MAX_PATH))
        return 1;
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring name = self;
    name = name.substr(name.rfind(L'\\') + 1);
    const std::wstring target = std::wstring(folder) + L"\\" + name + L".txt";
    const std::wstring temporary = target + L".part";

    const wchar_t* commandLine = ::GetCommandLineW();
    HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    DWORD written = 0;
    ::WriteFile(file, commandLine, static_cast<DWORD>(lstrlenW(commandLine) * sizeof(wchar_t)), &written, nullptr);
    ::CloseHandle(file);
    return ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 3;
}
