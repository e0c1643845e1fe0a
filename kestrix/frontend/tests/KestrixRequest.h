#pragma once
// The request the shell extension hands Kestrix for the three end-to-end
// archives (enc.zip, x.tar.gz and plain.zip), and what the finished job must
// leave in the registry.

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cwchar>
#include <string>

#include "KestrixProcess.h"
#include "kestrix/frontend/CommandLineOptions.h"
#include "kestrix/frontend/KestrixSettings.h"

namespace KestrixTest {

// Kestrix's history database replaced by the fixture's
// (<folder>history\extraction_history.db); `database` is where it now stands.
inline void PlaceHistoryDatabase(const std::wstring& folder, std::wstring& database)
{
    wchar_t appData[MAX_PATH] {};
    ASSERT_GT(::GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH), 0u);
    const std::wstring historyFolder = std::wstring(appData) + L"\\Quorbel\\Mekto";
    ::SHCreateDirectoryExW(nullptr, historyFolder.c_str(), nullptr);
    database = historyFolder + L"\\extraction_history.db";
    ASSERT_TRUE(::CopyFileW((folder + L"history\\extraction_history.db").c_str(), database.c_str(), FALSE));
}

// The request section as the shell extension writes it for the folder's
// enc.zip, x.tar.gz and plain.zip: into <folder>out, a folder each, the
// folder not opened afterwards. `name` is the section's, the local time to
// the millisecond.
inline void WriteThreeArchiveRequest(const std::wstring& folder, std::wstring& name)
{
    SYSTEMTIME now {};
    ::GetLocalTime(&now);
    wchar_t text[32] {};
    std::swprintf(text, 32, L"%04u%02u%02u%02u%02u%02u%03u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                  now.wSecond, now.wMilliseconds);
    name = text;
    ASSERT_EQ(name.size(), 17u);
    ExtractJobOptions options;
    options.destination = folder + L"out";
    options.createFolder = 1;
    options.openFolder = 0;
    ASSERT_TRUE(CommandLineOptions::WriteSection(
        name, options, {folder + L"enc.zip", folder + L"x.tar.gz", folder + L"plain.zip"}));
}

// The conflict question answered with the free name.
inline void AnswerConflictWithFreeName(HWND conflict)
{
    ::SendMessageW(::GetDlgItem(conflict, 10037), BM_SETCHECK, BST_UNCHECKED, 0);
    ::SendMessageW(::GetDlgItem(conflict, 10038), BM_SETCHECK, BST_CHECKED, 0);
    ::PostMessageW(conflict, WM_COMMAND, IDOK, 0);
    MektoTest::WaitUntilGone(conflict);
}

// The finished request's section is gone and its destination remembered.
inline void ExpectRequestCleared(const std::wstring& name, const std::wstring& destination)
{
    HKEY section = nullptr;
    EXPECT_NE(::RegOpenKeyExW(HKEY_CURRENT_USER, (GetProductKeyPath() + L"\\" + name).c_str(), 0, KEY_READ, &section),
              ERROR_SUCCESS);
    if (section)
        ::RegCloseKey(section);
    std::wstring lastPath;
    EXPECT_TRUE(ConfigGetString(L"ExtractLastPath", lastPath));
    EXPECT_EQ(lastPath, destination);
}

} // namespace KestrixTest
