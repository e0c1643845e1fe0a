#pragma once
// What test programs and benchmark programs all need around the code they
// exercise: removing an output folder with everything in it, the folder the
// program itself runs from, and a clock for timing.

#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace MektoTest {

// Removes a folder tree, clearing read-only files first; a folder that does
// not exist is no error.
inline void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ::RemoveDirectoryW(folder.c_str());
}

// The names of what a wildcard path matches, such as a folder's
// "\\MKT*.tmp"; none when nothing does.
inline std::vector<std::wstring> NamesMatching(const std::wstring& pattern)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(found.cFileName);
    while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

// A name of this process that no test process running beside it has, for
// what it makes in the build folder, which the processes of every desktop
// share: each desktop has a Wine server of its own, and each server counts
// process ids from the same start.
inline std::wstring ProcessTag()
{
    std::wstring tag = std::to_wstring(::GetCurrentProcessId());
    if (const wchar_t* desktop = ::_wgetenv(L"CTEST_RESOURCE_GROUP_0_DESKTOP")) {
        const std::wstring given = desktop; // "id:2,slots:1"
        const std::size_t start = given.find(L':') + 1;
        tag = given.substr(start, given.find(L',', start) - start) + L"-" + tag;
    }
    return tag;
}

// The folder of the running program, with a trailing '\'.
inline std::wstring ProgramFolder()
{
    wchar_t module[MAX_PATH];
    std::wstring folder(module, ::GetModuleFileNameW(nullptr, module, MAX_PATH));
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// Seconds on the performance counter; only differences mean anything.
inline double Now()
{
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER value;
        ::QueryPerformanceFrequency(&value);
        return value;
    }();
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

} // namespace MektoTest
