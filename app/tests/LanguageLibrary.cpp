// A language library for the tests: string tables only. Its entry point
// leaves a marker file (named by MEKTO_LANGUAGE_MARKER) should it ever run,
// which loading it as resources must never let happen.

#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        wchar_t marker[MAX_PATH] = {};
        if (::GetEnvironmentVariableW(L"MEKTO_LANGUAGE_MARKER", marker, MAX_PATH)) {
            HANDLE file = ::CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE)
                ::CloseHandle(file);
        }
    }
    return TRUE;
}
