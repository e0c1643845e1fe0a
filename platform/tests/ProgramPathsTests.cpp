/*
 * Checks the expansion of folder tokens, the path of the running program, the viewer path from the
 * registry and the path of the history database. The helpers at the top ask Windows for the same
 * folders, so the expected texts fit the machine the test runs on. The viewer test writes to
 * HKEY_CURRENT_USER and depends on its order: the lookup has to fail, then succeed, then answer
 * without the key, because a found path is remembered.
 */
#include "platform/ProgramPaths.h"

#include "platform/UniqueHandle.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

namespace {

// An empty folder stays empty, so a failed query does not turn into a lone backslash.
std::wstring WithBackslash(std::wstring folder)
{
    if (!folder.empty() && folder.back() != L'\\')
        folder.push_back(L'\\');
    return folder;
}

// TRUE asks Windows to create the folder if it is missing. The buffer starts zeroed, so a failed
// call gives an empty text.
std::wstring Special(int csidl)
{
    wchar_t buffer[MAX_PATH] = {};
    ::SHGetSpecialFolderPathW(nullptr, buffer, csidl, TRUE);
    return WithBackslash(buffer);
}

std::wstring Temp()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, buffer);
    return WithBackslash(buffer);
}

constexpr wchar_t kViewerKey[] = L"SOFTWARE\\Quorbel\\VySee";

} // namespace

TEST(ProgramPaths, FolderTokens)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* destination;
        std::wstring expected;
    };
    // Text outside the tokens is upper-cased while the inserted folder keeps its case. D:\Out gets
    // a final backslash before it is inserted, so %destdir%\Files ends up with two.
    const Case cases[] = {
        {L"%destdir%\\Files", L"D:\\Out", L"D:\\Out\\\\FILES"},
        {L"no tokens here", L"D:\\Out", L"NO TOKENS HERE"},
        {L"%DESTDIR%|%DestDir%", L"D:\\Out\\", L"D:\\Out\\|D:\\Out\\"},
        {L"%DESTDIR%x", L"", L"X"},
        {L"%windir%", nullptr, Special(CSIDL_WINDOWS)},
        {L"%Temp%a", nullptr, Temp() + L"A"},
        {L"%HOMEPATH%", nullptr, Special(CSIDL_PROFILE)},
        {L"%APPDATA%", nullptr, Special(CSIDL_APPDATA)},
        {L"%PROGRAMFILES%", nullptr, Special(CSIDL_PROGRAM_FILES)},
        {L"%DESKTOP%", nullptr, Special(CSIDL_DESKTOP)},
        {L"%TEMP%%DESKTOP%", nullptr, Temp() + Special(CSIDL_DESKTOP)},
        // A destination typed with a token of its own is expanded in turn.
        {L"%DESTDIR%", L"%TEMP%sub", Temp() + L"sub\\"},
        // A destination naming its own token cannot make the expansion endless.
        {L"%DESTDIR%a", L"C:\\%DESTDIR%", L"C:\\%DESTDIR%\\A"},
        {L"", L"D:\\Out", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandFolderTokens(c.text, c.destination), c.expected) << c.text;
}

TEST(ProgramPaths, ModulePathIsTheProgramFile)
{
    std::wstring path;
    GetModulePath(path);
    // 32768 characters hold the longest path Windows supports, so the comparison text is not cut
    // off at MAX_PATH.
    std::vector<wchar_t> buffer(32768);
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    EXPECT_EQ(path, std::wstring(buffer.data(), length));
    EXPECT_TRUE(path.ends_with(L"\\platform_ProgramPathsTests.exe")) << path;
}

TEST(ProgramPaths, ViewerPathIsLookedUpUntilFound)
{
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kViewerKey);
    EXPECT_EQ(GetViewerPath(), L"");

    Base::UniqueRegKey key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kViewerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                                nullptr),
              ERROR_SUCCESS);
    // Stored without a terminator: the reader must end the text itself.
    const std::wstring folder = L"C:\\Program Files\\Quorbel\\VySee";
    ASSERT_EQ(::RegSetValueExW(key.get(), L"VySeePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.data()),
                               static_cast<DWORD>(folder.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
    EXPECT_EQ(GetViewerPath(), folder + L"\\VySee.exe");

    // Once found, the registry is not read again.
    key.reset();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kViewerKey);
    EXPECT_EQ(GetViewerPath(), folder + L"\\VySee.exe");
}

TEST(ProgramPaths, HistoryDatabaseLivesUnderAppData)
{
    wchar_t appData[MAX_PATH] = {};
    ASSERT_GT(::GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH), 0u);
    ::SetLastError(5);
    // The error code set above has to be cleared by a successful call.
    EXPECT_TRUE(ResolveHistoryDbPath());
    EXPECT_EQ(::GetLastError(), 0u);
    EXPECT_EQ(GetHistoryDbPath(), std::wstring(appData) + L"\\Quorbel\\Mekto\\extraction_history.db");
}
