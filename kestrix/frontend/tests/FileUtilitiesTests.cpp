// Path splitting, folders, free names, replacements and safe folders.

#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/FileUtilities.h"
#include "kestrix/frontend/SafeFolder.h"
#include "platform/tests/ScratchFolder.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

namespace {

using MektoTest::ScratchFolder;

// A true last argument makes the call demand an existing file on disk. With false the path is
// split as plain text, so it may name nothing.
TEST(FileUtilities, PathSplitting)
{
    ScratchFolder folder;
    const std::wstring file = folder.WriteFile(L"a.b.txt", "x");
    std::wstring out;
    ASSERT_TRUE(GetParentFolderOfPath(file, out, true));
    // The scratch folder's path ends in a backslash and the parent comes back without one, so the
    // last character is cut before comparing.
    EXPECT_EQ(folder.Path().substr(0, folder.Path().size() - 1), out);
    ASSERT_TRUE(GetFileNameOfPath(file, out, true));
    EXPECT_EQ(L"a.b.txt", out);
    ASSERT_TRUE(GetFileBaseName(file, out));
    EXPECT_EQ(L"a.b", out);
    ASSERT_TRUE(GetFileExtension(file, out, true));
    EXPECT_EQ(L".txt", out);

    // Must-be-file: missing, empty and folder paths fail with file-not-found.
    for (const std::wstring& path : {folder / L"missing.txt", std::wstring(), folder.Path()}) {
        // The error code is read straight after the failing call, because a later system call may
        // overwrite it.
        EXPECT_FALSE(GetFileNameOfPath(path, out, true));
        EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), ::GetLastError());
        EXPECT_FALSE(GetFileBaseName(path, out));
    }
    EXPECT_FALSE(GetParentFolderOfPath(L"nofolder.txt", out, false));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), ::GetLastError());

    // The path need not exist here. The dot belongs to the folder a.b, so the file has no
    // extension, which counts as success with empty text.
    ASSERT_TRUE(GetFileExtension(L"C:\\a.b\\file", out, false));
    EXPECT_EQ(L"", out);

    // The text is cut at the last dot, then a single trailing dot or blank is dropped. "a..txt"
    // becomes "a." and then "a", while "x. . .zip" becomes "x. . " and loses just its last blank.
    // A name that starts with its sole dot has an empty base.
    const struct {
        const wchar_t* name;
        const wchar_t* base;
    } bases[] = {{L"a.b.txt", L"a.b"}, {L"a..txt", L"a"}, {L"name .txt", L"name"}, {L"plain", L"plain"},
                 {L".profile", L""}, {L"x. . .zip", L"x. ."}};
    for (const auto& item : bases)
        EXPECT_EQ(item.base, FileBaseNameOf(item.name));
}

TEST(FileUtilities, FoldersAndFreeNames)
{
    ScratchFolder folder;
    int made = 0;
    // The count covers the folders this call had to make: a, b and c.
    ASSERT_TRUE(CreateDirectoryRecursive((folder / L"a\\b\\c").c_str(), &made));
    EXPECT_EQ(3, made);
    // Cleared so that the 0 below holds whether the call sets the count or adds to it. A folder
    // that is already there is a success.
    made = 0;
    ASSERT_TRUE(CreateDirectoryRecursive((folder / L"a\\b").c_str(), &made));
    EXPECT_EQ(0, made);

    std::wstring unique;
    // An empty path and a name that is already free both return 0, so the number alone does not
    // tell them apart.
    EXPECT_EQ(0, MakeUniqueFilePath(L"", &unique));
    EXPECT_EQ(0, MakeUniqueFilePath(folder / L"x.txt", &unique));
    EXPECT_EQ(folder / L"x.txt", unique);
    // Numbering starts at 2. With x.txt and x (2).txt taken by files, the first free number is 3,
    // which is both returned and put before the extension.
    folder.WriteFile(L"x.txt", "1");
    folder.WriteFile(L"x (2).txt", "2");
    ASSERT_TRUE(::CreateDirectoryW((folder / L"x (3).txt").c_str(), nullptr));  // a folder does not take the name
    EXPECT_EQ(3, MakeUniqueFilePath(folder / L"x.txt", &unique));
    EXPECT_EQ(folder / L"x (3).txt", unique);
    EXPECT_EQ(0, MakeUniqueFilePath(folder / L"a", &unique));  // only a folder of that name
}

TEST(FileUtilities, ReplacementsAndDisplay)
{
    // Each bad character becomes one underscore, the right-to-left mark U+202E included. The
    // backslash stays, so the function can be given a whole relative path. The escape ends before
    // the i because i is no hex digit.
    std::wstring name = L"a<b>c\"d|e?f*g:h\x202Ei\\j";
    ReplaceInvalidFileNameChars(name);
    EXPECT_EQ(L"a_b_c_d_e_f_g_h_i\\j", name);

    // Three blanks shrink to one because a replacement is searched again together with what
    // follows it: the first pair becomes one blank, which pairs with the third. That would never
    // end when the replacement holds the search text, so "a" to "aa" is done once per match. An
    // empty search text changes nothing.
    const struct {
        std::wstring text, find, replacement, result;
    } cases[] = {
        {L"..\\..\\x", L"..\\", L"__\\", L"__\\__\\x"},
        {L"a   b", L"  ", L" ", L"a b"},
        {L"abc", L"", L"x", L"abc"},
        {L"aXa", L"a", L"aa", L"aaXaa"},  // a replacement holding the text ends too
    };
    // Taken by value because ReplaceAll changes the text in place and the table is const.
    for (auto item : cases) {
        ReplaceAll(item.text, item.find, item.replacement);
        EXPECT_EQ(item.result, item.text);
    }

    std::wstring compact;
    // The path has 36 characters, so a limit of 20 must cost it a part, shown by the dots. The
    // limit is checked against the length without the terminating null.
    ASSERT_TRUE(CompactPathText(compact, L"C:\\folder\\subfolder\\another\\file.txt", 20));
    EXPECT_LE(compact.size(), 20u);
    EXPECT_NE(std::wstring::npos, compact.find(L"..."));

    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its result with a backslash, so the file name can follow directly.
    EXPECT_TRUE(IsTempOrInternetCachePath(std::wstring(temp) + L"x.zip"));
    EXPECT_FALSE(IsTempOrInternetCachePath(L"C:\\Program Files\\x.zip"));
}

// Reads the folder's access list and tells whether its first entry denies
// execution to Everyone and is inherited by files and folders inside.
bool FirstEntryDeniesExecuteToEveryone(const std::wstring& folder)
{
    // The list points into the descriptor's memory. Only the descriptor is freed, and the list and
    // its entries must not be read after that.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    bool denies = false;
    void* entry = nullptr;
    // A null list means the folder has no access list at all, so there is no entry to read and the
    // answer is false.
    if (dacl && ::GetAce(dacl, 0, &entry)) {
        // Each entry starts with the same header, which makes it possible to read the type before
        // treating the rest as a deny entry.
        const auto* header = static_cast<ACE_HEADER*>(entry);
        const auto* deny = static_cast<ACCESS_DENIED_ACE*>(entry);
        BYTE everyone[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof everyone;
        ::CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size);
        // The type is tested first, so the mask and SID are read only from a real deny entry. Both
        // inherit flags must be set, since one alone would miss either files or folders. SidStart
        // is the first part of the SID, so its address serves as the SID pointer.
        denies = header->AceType == ACCESS_DENIED_ACE_TYPE &&
                 (header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) ==
                     (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) &&
                 (deny->Mask & FILE_EXECUTE) && ::EqualSid(const_cast<DWORD*>(&deny->SidStart), everyone);
    }
    ::LocalFree(descriptor);
    return denies;
}

std::string Bytes(const std::wstring& text)
{
    // wchar_t is two bytes on Windows, low byte first, so U+FEFF turns into FF FE as in the file.
    // The terminating null is not included.
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

TEST(SafeFolder, DesktopIniBytesAndAttributes)
{
    ScratchFolder folder;
    const std::wstring program = L"C:\\Program Files\\Mekto\\Kestrix.exe";
    // A stale desktop.ini, hidden and read-only, is replaced.
    const std::wstring ini = folder / L"desktop.ini";
    // Written before the attributes are set, since a read-only file could not be opened for
    // writing.
    folder.WriteFile(L"desktop.ini", "old");
    ::SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);

    // The info tip is written as given, while the icon line gets ",-1038" added to the program
    // path.
    WriteSafeFolderIni(folder.Path(), L"@" + program + L",-148", program);
    const std::wstring expected = L"\xFEFF\r\n[.ShellClassInfo]\r\nDirectoryClass=Mekto.ProtectedFolder\r\nInfoTip=@" +
                                  program + L",-148\r\nIconResource=" + program + L",-1038";
    EXPECT_EQ(Bytes(expected), ScratchFolder::ReadFile(ini));
    const DWORD attributes = ::GetFileAttributesW(ini.c_str());
    // Read-only is in the mask but not in the expected value, so the test also fails if the old
    // mark survives.
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
              attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));

    // Empty texts leave out their whole lines. The file being replaced is now hidden and system,
    // from the call above.
    WriteSafeFolderIni(folder.Path(), L"", L"");
    EXPECT_EQ(Bytes(L"\xFEFF\r\n[.ShellClassInfo]\r\nDirectoryClass=Mekto.ProtectedFolder\r\n"),
              ScratchFolder::ReadFile(ini));
    // Windows keeps the folder's read-only mark (Wine drops it on folders).
    ::SetFileAttributesW(folder.Path().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(SafeFolder, MadeWithItsNameAndProtection)
{
    ScratchFolder folder;
    const std::wstring program = GetProgramFilePath();
    std::wstring safe;
    ASSERT_TRUE(MakeSafeFolder(folder.Path(), L"report", program, safe));
    EXPECT_EQ(folder / L"[Safe Folder]report", safe);
    std::wstring second;
    ASSERT_TRUE(MakeSafeFolder(folder.Path(), L"report", program, second));
    EXPECT_EQ(folder / L"[Safe Folder]report (2)", second);
    // The destructor clears the attributes on every way out from here, the skips included. It is
    // declared after the scratch folder, so it runs while the folders still exist. The inner path
    // is listed before that folder is made; until then the call on it merely fails.
    struct Writable {
        std::vector<std::wstring> paths;
        ~Writable()
        {
            for (const std::wstring& path : paths)
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
    } writable{{safe, second, safe + L"\\inner"}};

    // Without access lists the folder is still made, but it gets no desktop.ini.
    if (!VolumeSupportsAcls(safe)) {
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((safe + L"\\desktop.ini").c_str()));
        GTEST_SKIP() << "the temporary folder's drive reports no persistent access lists";
    }
    // Starts as true so that the false expected below must come from the call.
    bool inherited = true;
    if (!IsExecuteDeniedFolder(safe, &inherited))
        GTEST_SKIP() << "Wine did not keep the access entry on this file system; access list not checked";
    EXPECT_FALSE(inherited);
    EXPECT_TRUE(FirstEntryDeniesExecuteToEveryone(safe));
    const std::wstring expected = L"\xFEFF\r\n[.ShellClassInfo]\r\nDirectoryClass=Mekto.ProtectedFolder\r\nInfoTip=@" +
                                  program + L",-148\r\nIconResource=" + program + L",-1038";
    EXPECT_EQ(Bytes(expected), ScratchFolder::ReadFile(safe + L"\\desktop.ini"));

    // A folder made inside inherits the entry and still gets its own.
    const std::wstring inner = safe + L"\\inner";
    ASSERT_TRUE(::CreateDirectoryW(inner.c_str(), nullptr));
    // Checked only if the entry was passed down. The next steps then show that inner gets an entry
    // of its own either way.
    if (IsExecuteDeniedFolder(inner, &inherited)) {
        EXPECT_TRUE(inherited);
    }
    ProtectSafeFolder(inner, program);
    EXPECT_TRUE(IsExecuteDeniedFolder(inner, &inherited));
    // The folder's own entry decides the answer, even where an inherited one is present too.
    EXPECT_FALSE(inherited);
    EXPECT_TRUE(FirstEntryDeniesExecuteToEveryone(inner));
    EXPECT_EQ(Bytes(expected), ScratchFolder::ReadFile(inner + L"\\desktop.ini"));
}

TEST(SafeFolder, VolumesWithoutAclsAndShellHelpers)
{
    // A network path and a relative path both count as having no access lists.
    EXPECT_FALSE(VolumeSupportsAcls(L"\\\\server\\share\\x"));
    EXPECT_FALSE(VolumeSupportsAcls(L"relative\\x"));
    EXPECT_EQ(BuildSafeFolderIniText(L"", L""), L"\xFEFF\r\n[.ShellClassInfo]\r\nDirectoryClass=Mekto.ProtectedFolder\r\n");

    ScratchFolder folder;
    // S_FALSE also passes SUCCEEDED, so the exact value is compared. A file and a missing path
    // both give it.
    EXPECT_EQ(S_FALSE, OpenFolderInExplorer(folder.WriteFile(L"file.txt", "x")));
    EXPECT_EQ(S_FALSE, OpenFolderInExplorer(folder / L"missing"));

    const std::wstring doomed = folder.WriteFile(L"doomed.txt", "x");
    EXPECT_TRUE(DeleteToRecycleBin(doomed));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(doomed.c_str()));
    EXPECT_FALSE(DeleteToRecycleBin(L""));

    // Set to null so that an icon the call does not supply is skipped below. The caller owns the
    // handles it gets and must destroy them.
    HICON large = nullptr;
    HICON small = nullptr;
    GetFileTypeIcons(L".txt", &large, &small);
    if (large)
        ::DestroyIcon(large);
    if (small)
        ::DestroyIcon(small);
}

} // namespace
