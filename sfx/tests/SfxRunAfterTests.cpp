// The task to run after extraction: only an ".exe" the extraction wrote,
// named relative to the extraction folder, is ever taken; and the default
// folder's leading folder tokens.

#include "sfx/SfxRunAfter.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(SfxRunAfter, OnlyAnExtractedProgramInsideTheFolderIsTaken)
{
    const std::wstring folder = L"C:\\out";
    const std::vector<std::wstring> extracted = {L"C:\\out\\setup.exe", L"C:\\out\\bin\\tool.exe",
                                                 L"C:\\out\\readme.txt", L"C:\\out\\install.bat",
                                                 L"C:\\out\\setup.exe -silent"};
    struct Case {
        const wchar_t* task;
        const wchar_t* program; // empty: not started
    };
    const Case cases[] = {
        {L"setup.exe", L"C:\\out\\setup.exe"},
        {L"SETUP.EXE", L"C:\\out\\setup.exe"},
        {L"  setup.exe  ", L"C:\\out\\setup.exe"},
        {L"\"setup.exe\"", L"C:\\out\\setup.exe"},
        {L"%DESTDIR%setup.exe", L"C:\\out\\setup.exe"},
        {L"%destdir%\\bin\\tool.exe", L"C:\\out\\bin\\tool.exe"},
        {L"bin/tool.exe", L"C:\\out\\bin\\tool.exe"},
        {L"bin\\.\\tool.exe", L"C:\\out\\bin\\tool.exe"},
        // Outside the folder.
        {L"..\\setup.exe", L""},
        {L"bin\\..\\..\\setup.exe", L""},
        {L"C:\\out\\setup.exe", L""},
        {L"C:\\Windows\\System32\\cmd.exe", L""},
        {L"\\out\\setup.exe", L""},
        {L"\\\\server\\share\\setup.exe", L""},
        // Command lines.
        {L"setup.exe -silent", L""},
        {L"\"setup.exe\" -silent", L""},
        {L"cmd.exe /c del /q *", L""},
        {L"cmd /c setup.exe", L""},
        {L"setup.exe & calc.exe", L""},
        // Not a program, or not one that was extracted.
        {L"readme.txt", L""},
        {L"install.bat", L""},
        {L"other.exe", L""},
        {L"setup.exe:stream", L""},
        {L"", L""},
        {L"%DESTDIR%", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sfx::ResolveRunAfterTask(c.task, folder, extracted), c.program) << std::wstring(c.task);
}

TEST(SfxRunAfter, TheDefaultFolderStandsForItsFolderTokensAndCountsFromTheProgramFolder)
{
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, temp);
    EXPECT_EQ(Sfx::ExpandDefaultFolder(L"%temp%\\Setup Files", L"D:\\where"), std::wstring(temp) + L"Setup Files");
    EXPECT_EQ(Sfx::ExpandDefaultFolder(L"%TEMP%", L"D:\\where"), std::wstring(temp));
    EXPECT_EQ(Sfx::ExpandDefaultFolder(L"", L"D:\\where"), L"D:\\where");
    EXPECT_EQ(Sfx::ExpandDefaultFolder(L"  ", L"D:\\where"), L"D:\\where");
    EXPECT_EQ(Sfx::ExpandDefaultFolder(L"My App", L"D:\\where"), L"D:\\where\\My App");
    EXPECT_EQ(Sfx::ExpandDefaultFolder(L"C:\\Apps\\My App", L"D:\\where"), L"C:\\Apps\\My App");
    // Only a leading token stands for a folder.
    EXPECT_EQ(Sfx::ExpandDefaultFolder(L"C:\\x\\%TEMP%", L"D:\\where"), L"C:\\x\\%TEMP%");
}

} // namespace
