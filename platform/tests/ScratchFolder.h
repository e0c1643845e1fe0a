#pragma once
// A fresh folder for one test, removed with everything in it afterwards.

#include "platform/UniqueHandle.h"

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>

namespace MektoTest {

class ScratchFolder {
public:
    ScratchFolder()
    {
        wchar_t temp[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH, temp);
        static bool leftoversRemoved = false;
        if (!leftoversRemoved) {
            leftoversRemoved = true;
            RemoveLeftoversOfEndedProcesses(temp);
        }
        static unsigned counter = 0;
        path_ = std::wstring(temp) + L"mekto-io-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(::GetTickCount()) + L"-" + std::to_wstring(++counter) + L"\\";
        ::CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~ScratchFolder() { RemoveTree(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder with a trailing '\'.
    const std::wstring& Path() const { return path_; }
    std::wstring operator/(std::wstring_view name) const { return path_ + std::wstring(name); }

    // Writes a file with the given bytes; returns its path.
    std::wstring WriteFile(std::wstring_view name, std::string_view bytes) const
    {
        const std::wstring file = *this / name;
        Base::UniqueHandle handle(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        if (handle)
            ::WriteFile(handle.get(), bytes.data(), DWORD(bytes.size()), &written, nullptr);
        return file;
    }

    static std::string ReadFile(const std::wstring& file)
    {
        std::string bytes;
        // Tests poll files that the programs they watch are still writing:
        // a read that refused writers made such a program's own open fail,
        // and the line the test waited for was never written.
        Base::UniqueHandle handle(::CreateFileW(file.c_str(), GENERIC_READ,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!handle)
            return bytes;
        char buffer[4096];
        DWORD done = 0;
        while (::ReadFile(handle.get(), buffer, sizeof buffer, &done, nullptr) && done > 0)
            bytes.append(buffer, done);
        return bytes;
    }

private:
    // A test program killed half-way never reaches its destructors, and its
    // folders would show up in every later run's folder trees. The first
    // scratch folder of a program removes those whose process has ended; a
    // live process's folders are never touched.
    static void RemoveLeftoversOfEndedProcesses(const std::wstring& temp)
    {
        WIN32_FIND_DATAW entry;
        Base::UniqueFindHandle search(::FindFirstFileW((temp + L"mekto-io-*").c_str(), &entry));
        if (!search)
            return;
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                continue;
            const wchar_t* digits = entry.cFileName + 9;
            wchar_t* end = nullptr;
            const unsigned long pid = std::wcstoul(digits, &end, 10);
            if (end == digits || *end != L'-' || pid == ::GetCurrentProcessId() || ProcessIsRunning(pid))
                continue;
            RemoveTree(temp + entry.cFileName + L"\\");
        } while (::FindNextFileW(search.get(), &entry));
    }

    static bool ProcessIsRunning(unsigned long pid)
    {
        Base::UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        if (!process)
            return ::GetLastError() == ERROR_ACCESS_DENIED;
        DWORD code = 0;
        return !::GetExitCodeProcess(process.get(), &code) || code == STILL_ACTIVE;
    }

    static void RemoveTree(const std::wstring& folder)
    {
        WIN32_FIND_DATAW entry;
        Base::UniqueFindHandle search(::FindFirstFileW((folder + L"*").c_str(), &entry));
        if (search) {
            do {
                const std::wstring name = entry.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring child = folder + name;
                ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(child + L"\\");
                else
                    ::DeleteFileW(child.c_str());
            } while (::FindNextFileW(search.get(), &entry));
        }
        ::RemoveDirectoryW(folder.c_str());
    }

    std::wstring path_;
};

// The trash that the build's recycle bin keeps (the tests point XDG_DATA_HOME
// into the build, a folder per desktop when window tests run side by side),
// as a Windows path ending in a backslash; empty when the variable is missing.
// Recycled files go to its files\ folder, their records to info\.
inline std::wstring TrashFolder()
{
    wchar_t value[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"XDG_DATA_HOME", value, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    std::wstring path = L"Z:" + std::wstring(value, length) + L"/Trash/";
    for (wchar_t& ch : path) {
        if (ch == L'/')
            ch = L'\\';
    }
    return path;
}

// The trash's files folder, ending in a backslash; empty as TrashFolder is.
inline std::wstring TrashFiles()
{
    const std::wstring trash = TrashFolder();
    return trash.empty() ? trash : trash + L"files\\";
}

} // namespace MektoTest
