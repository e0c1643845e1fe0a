// A program a self-extracting file runs after extraction in the tests: it
// writes its own path and command line to the file named by the variable
// SFX_TEST_MARKER, so the test sees that, and how, it was started.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    wchar_t marker[MAX_PATH] = {};
    if (!::GetEnvironmentVariableW(L"SFX_TEST_MARKER", marker, MAX_PATH))
        return 1;
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring text = std::wstring(self) + L"\n" + ::GetCommandLineW();
    HANDLE file = ::CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    DWORD written = 0;
    ::WriteFile(file, text.data(), DWORD(text.size() * sizeof(wchar_t)), &written, nullptr);
    ::CloseHandle(file);
    return 0;
}
