// Kestrix.exe started as a user would start it, its window read through Win32.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kestrix/frontend/ZipApp.h"

namespace {

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

struct FoundWindow {
    DWORD processId;
    HWND window;
};

BOOL CALLBACK FindProcessWindow(HWND window, LPARAM parameter)
{
    auto* found = reinterpret_cast<FoundWindow*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == found->processId && ::IsWindowVisible(window)) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

std::wstring WindowText(HWND window)
{
    wchar_t text[512] {};
    ::GetWindowTextW(window, text, 512);
    return text;
}

std::string ReadFile(const std::wstring& path)
{
    std::string text;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char buffer[256];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        text.append(buffer, read);
    ::CloseHandle(file);
    return text;
}

TEST(KestrixWindowTest, ExtractsAZipAndEndsOnTheResultPage)
{
    // Xvfb runs no window manager: Kestrix's windows are not handed to one.
    ::RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\Kestrix.exe\\X11 Driver", L"Managed", REG_SZ,
                      L"N", 2 * sizeof(wchar_t));
    wchar_t full[MAX_PATH] {};
    ::GetFullPathNameW((ProgramFolder() + L"..\\test-data\\kestrix-window\\").c_str(), MAX_PATH, full, nullptr);
    const std::wstring data = full;
    // Given with a ".." part, as a script would pass it.
    const std::wstring output = ProgramFolder() + L"..\\test-data\\kestrix-window\\out";
    ASSERT_NE(::GetFileAttributesW((data + L"a.zip").c_str()), INVALID_FILE_ATTRIBUTES);

    std::wstring command = L"\"" + ProgramFolder() + L"Kestrix.exe\" --extract \"--destination=" + output +
                           L"\" --openfolder=0 --showresult=1 \"" + data + L"a.zip\"";
    STARTUPINFOW startup {sizeof(startup)};
    PROCESS_INFORMATION process {};
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &process));

    // The window ends on its result page once the job is over.
    FoundWindow found {process.dwProcessId, nullptr};
    for (int attempt = 0; attempt < 600; ++attempt) {
        found.window = nullptr;
        ::EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&found));
        if (found.window && WindowText(found.window) == L"Extraction finished- Mekto")
            break;
        if (::WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0)
            break;
    }
    ASSERT_NE(found.window, nullptr);
    EXPECT_EQ(WindowText(found.window), L"Extraction finished- Mekto");

    RECT client {};
    ::GetClientRect(found.window, &client);
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    EXPECT_EQ(client.right, ::MulDiv(418, dpi, 96));
    EXPECT_EQ(client.bottom, ::MulDiv(438, dpi, 96));

    EXPECT_EQ(WindowText(::GetDlgItem(found.window, 1007)), L"Total 3 (3 success / 0 failed)");
    EXPECT_EQ(::SendMessageW(::GetDlgItem(found.window, 1008), LB_GETCOUNT, 0, 0), 3);
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(found.window, 1009)));
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(found.window, 1006)));

    EXPECT_EQ(ReadFile(data + L"out\\a\\a.txt"), "hello\n");
    EXPECT_EQ(ReadFile(data + L"out\\a\\sub\\b.txt"), "world\n");

    const char* hold = std::getenv("MEKTO_SCREENSHOT_HOLD");
    if (hold && *hold)
        ::Sleep(static_cast<DWORD>(std::atoi(hold)) * 1000);

    ::PostMessageW(found.window, WM_CLOSE, 0, 0);
    ASSERT_EQ(::WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
}

TEST(KestrixWindowTest, ExtractToStartsInTheDeepestFolderHoldingEveryArchive)
{
    struct Case {
        std::vector<std::wstring> files;
        const wchar_t* folder;
    } cases[] = {
        {{L"C:\\a\\y.zip", L"C:\\ab\\x.zip"}, L"C:\\"},
        {{L"C:\\Data\\One\\a.zip", L"c:\\data\\one\\sub\\b.zip"}, L"C:\\Data\\One\\"},
        {{L"C:\\a\\x.zip", L"D:\\a\\y.zip"}, L"C:\\a\\"},
        {{L"C:\\only\\x.zip"}, L"C:\\only\\"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(FindCommonArchiveFolder(test.files), test.folder) << test.files.back();
}

} // namespace
