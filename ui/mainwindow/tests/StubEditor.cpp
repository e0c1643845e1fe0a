// A stand-in for the program extract-and-run opens a file with. What it does
// comes from MEKTO_STUB_EDITOR: "change" appends a line to the file and ends,
// "keep" ends without touching it, "change-wait" appends the line and runs on
// until the event "MektoStubEditorRelease" is set (at most a minute), "wait"
// runs on the same way without touching the file;
// "install" plays an installer: it writes "installed.txt" into its working
// folder, records that folder and runs on until "MektoStubInstallerRelease"
// is set (at most a minute).
// MEKTO_STUB_RECORD names a file that gets the arguments it was given.
// With MEKTO_STUB_OWNER set, the events' names end in "-" and its value: the
// test program that started the stub (see StubEditorEvents.h).

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::wstring ReleaseEventName(const wchar_t* base)
{
    wchar_t owner[32] = {};
    if (::GetEnvironmentVariableW(L"MEKTO_STUB_OWNER", owner, 32) == 0)
        return base;
    return std::wstring(base) + L"-" + owner;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    wchar_t mode[32] = {};
    ::GetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", mode, 32);
    // With MEKTO_STUB_RECORD naming a file, each argument is appended to it, one a line.
    wchar_t record[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"MEKTO_STUB_RECORD", record, MAX_PATH) > 0) {
        if (FILE* file = _wfopen(record, L"a")) {
            for (int index = 1; index < argc; ++index) {
                fwprintf(file, L"%ls\n", argv[index]);
                // A playlist goes with its runner: its lines are kept too.
                const size_t length = wcslen(argv[index]);
                if (length > 4 && _wcsicmp(argv[index] + length - 4, L".m3u") == 0) {
                    if (FILE* list = _wfopen(argv[index], L"rb")) {
                        char line[1024];
                        while (fgets(line, sizeof line, list))
                            fputs(line, file);
                        fclose(list);
                    }
                }
            }
            fclose(file);
        }
    }
    if (wcscmp(mode, L"install") == 0) {
        wchar_t folder[MAX_PATH] = {};
        ::GetCurrentDirectoryW(MAX_PATH, folder);
        if (FILE* marker = _wfopen(L"installed.txt", L"w")) {
            fputs("installed\n", marker);
            fclose(marker);
        }
        if (record[0]) {
            if (FILE* file = _wfopen(record, L"a")) {
                fwprintf(file, L"%ls\n", folder);
                fclose(file);
            }
        }
        HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, ReleaseEventName(L"MektoStubInstallerRelease").c_str());
        ::WaitForSingleObject(release, 60000);
        ::CloseHandle(release);
        return 0;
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
    if (wcscmp(mode, L"change-wait") == 0 || wcscmp(mode, L"wait") == 0) {
        HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, ReleaseEventName(L"MektoStubEditorRelease").c_str());
        ::WaitForSingleObject(release, 60000);
        ::CloseHandle(release);
    }
    return 0;
}
