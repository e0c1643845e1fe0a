// A stand-in for the program extract-and-run opens a file with. What it does
// comes from MEKTO_STUB_EDITOR: "change" appends a line to the file and ends,
// "keep" ends without touching it, "change-wait" appends the line and runs on
// until the event "MektoStubEditorRelease" is set (at most a minute).
// MEKTO_STUB_RECORD names a file that gets the arguments it was given.

#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    wchar_t mode[32] = {};
    ::GetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", mode, 32);
    // With MEKTO_STUB_RECORD naming a file, each argument is appended to it, one a line.
    wchar_t record[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"MEKTO_STUB_RECORD", record, MAX_PATH) > 0) {
        if (FILE* file = _wfopen(record, L"a")) {
            for (int index = 1; index < argc; ++index)
                fwprintf(file, L"%ls\n", argv[index]);
            fclose(file);
        }
    }
    if (argc < 2)
        return 2;
    const bool change = wcsncmp(mode, L"change", 6) == 0;
    if (change) {
        FILE* file = _wfopen(argv[1], L"ab");
        if (!file)
            return 3;
        fputs("edited by the stub\n", file);
        fclose(file);
    }
    if (wcscmp(mode, L"change-wait") == 0) {
        HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, L"MektoStubEditorRelease");
        ::WaitForSingleObject(release, 60000);
        ::CloseHandle(release);
    }
    return 0;
}
