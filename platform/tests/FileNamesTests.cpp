/*
 * Checks the helpers that validate, clean and invent file names, and those that ask the file
 * system about a path. The pure string rules run over tables of inputs and expected answers. The
 * others work on real files in a ScratchFolder, which deletes them when the test ends. The search
 * for a unique name is also run with a replaced existence check, so that thousands of taken names
 * need no files.
 */
#include "platform/FileNames.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <set>
#include <string>
#include <windows.h>

namespace {

// A fresh folder under the temporary folder, removed with its files.
class ScratchFolder {
public:
    // The folder name depends only on the process id, so two live objects in one process would
    // share a folder. Each test here keeps one, and the destructor frees the name for the next.
    ScratchFolder()
    {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW gives a path that already ends with a backslash, so none is added.
        path_ = std::wstring(temp) + L"mekto-names-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    // RemoveDirectoryW removes only an empty folder, so the files go first. A file made without
    // Create is not in the list and would keep the folder alive.
    ~ScratchFolder()
    {
        for (const std::wstring& file : files_)
            DeleteFileW(file.c_str());
        RemoveDirectoryW(path_.c_str());
    }
    const std::wstring& path() const { return path_; }
    // Writes the text up to its terminating zero and returns the full path. An existing file of
    // that name is overwritten, and the set then still holds it once.
    std::wstring Create(const wchar_t* name, const char* content = "x")
    {
        const std::wstring file = path_ + L"\\" + name;
        const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        EXPECT_NE(handle, INVALID_HANDLE_VALUE) << file;
        DWORD written = 0;
        WriteFile(handle, content, static_cast<DWORD>(strlen(content)), &written, nullptr);
        CloseHandle(handle);
        files_.insert(file);
        return file;
    }

private:
    std::wstring path_;
    std::set<std::wstring> files_;
};

// True means the name is refused. Just the two special folder names "." and ".." fail for their
// dots; three dots pass.
TEST(FileNames, ValidatesTypedNames)
{
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"", false}, {L"report.txt", false}, {L"...", false}, {L".", true},      {L"..", true},
        {L"a:b", true}, {L"a/b", true},      {L"a\\b", true}, {L"a\"b", true},   {L"a|b", true},
        {L"a*", true},  {L"a?", true},       {L"<a>", true},
    };
    for (const auto& [name, invalid] : cases)
        EXPECT_EQ(IsInvalidFileName(name), invalid) << name;
    // Empty, null and the zero character are not reported as invalid, so a caller that needs a
    // name must test for one itself.
    EXPECT_FALSE(IsInvalidFileName(nullptr));
    EXPECT_FALSE(IsInvalidFileNameChar(L'\0'));
}

// In a run of dots each dot followed by another becomes an underscore and the last one stays:
// "x...y" gives "x__.y". The length does not change in these cases.
TEST(FileNames, SanitizeReplacesWildcardsAndDotRuns)
{
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"a?b..c", L"a_b_.c"},
        {L"x...y", L"x__.y"},
        {L"*\"<>:|", L"______"},
        // Separators are left for the caller: they split the path.
        {L"dir\\file/x.txt", L"dir\\file/x.txt"},
    };
    for (const auto& [input, expected] : cases) {
        std::wstring name = input;
        EXPECT_EQ(SanitizeFileName(name), expected) << input;
    }
}

// Blanks around the whole path are accepted, but a blank at the end of an inner folder name is
// not. The path must start with a drive and backslash or with a server name, and forward slashes
// are refused.
TEST(FileNames, ValidatesFullPaths)
{
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"C:\\a\\b", true},
        {L"  C:\\a\\b\\  ", true},
        {L"C:\\", true},
        {L"\\\\server\\share\\dir", true},
        {L"C:\\a \\b", false},     // a folder ending with a blank
        {L"C:a\\b", false},        // no '\' right after the colon
        {L"C:\\a\\..\\b", false},
        {L"C:\\a\\.\\b", false},
        {L"C:\\a:b", false},
        {L"\\\\server\\c:\\x", false},
        {L"C:\\a\\\\b\\\\c", false}, // a second empty component
        {L"C:\\a*", false},
        {L"C:/a", false},
        {L"relative\\path", false},
        {L"..", false},
        {L"", false},
    };
    for (const auto& [path, valid] : cases)
        EXPECT_EQ(IsValidFullPath(path), valid) << path;
    EXPECT_FALSE(IsValidFullPath(nullptr));
}

// A null extension keeps the file's own, while a given one replaces it.
TEST(FileNames, UniqueNameCountsUpFromTwo)
{
    ScratchFolder folder;
    const std::wstring taken = folder.Create(L"a.txt");

    EXPECT_EQ(MakeUniqueNameWithExtension(nullptr, taken.c_str(), 0), folder.path() + L"\\a (2).txt");
    // With the new extension the plain name a.zip is free, so it gets no number.
    EXPECT_EQ(MakeUniqueNameWithExtension(L".zip", taken.c_str(), 0), folder.path() + L"\\a.zip");
    folder.Create(L"a (2).txt");
    // Now that number 2 exists too, the search moves on to 3.
    EXPECT_EQ(MakeUniqueNameWithExtension(nullptr, taken.c_str(), 1), folder.path() + L"\\a (3).txt");
    EXPECT_EQ(MakeUniqueNameWithExtension(nullptr, nullptr, 0), L"");
}

// Existence as a test sees it: everything but the names in `free`.
std::set<std::wstring> g_freeNames;
// Stands in for the real existence check. An empty set makes every candidate taken; a set with one
// name decides which number the search has to reach.
bool ExistsUnlessFree(const wchar_t* path)
{
    return g_freeNames.count(path) == 0;
}

TEST(FileNames, UniqueNameNeverHandsBackAnExistingName)
{
    g_freeNames = {};
    // Clears the error left by earlier calls, so the ERROR_FILE_EXISTS below must come from the
    // failed search.
    SetLastError(0);
    EXPECT_EQ(MakeUniqueNameWithExtension(nullptr, L"C:\\x\\a.txt", 0, ExistsUnlessFree), L"");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(MakeUniqueNameWithExtension(nullptr, L"C:\\x\\a.txt", 1, ExistsUnlessFree), L"");

    // Number 9999 is tried only outside the strict mode.
    g_freeNames = {L"C:\\x\\a (9999).txt"};
    EXPECT_EQ(MakeUniqueNameWithExtension(nullptr, L"C:\\x\\a.txt", 0, ExistsUnlessFree), L"C:\\x\\a (9999).txt");
    // The last number tried with flag 1 is 9998, so a free 9999 still gives an empty result.
    EXPECT_EQ(MakeUniqueNameWithExtension(nullptr, L"C:\\x\\a.txt", 1, ExistsUnlessFree), L"");

    g_freeNames = {L"C:\\x\\a (9998)"};
    // An empty extension differs from null: it drops ".txt" from the name instead of keeping it.
    EXPECT_EQ(MakeUniqueNameWithExtension(L"", L"C:\\x\\a.txt", 1, ExistsUnlessFree), L"C:\\x\\a (9998)");
}

// The name is built from the target's folder, the prefix, the process id in hexadecimal with a
// dash, a part that changes with each call, and the suffix. The target's own name does not appear
// at the front.
TEST(FileNames, TemporaryNameLiesBesideItsTargetAndIsFreshEachTime)
{
    const std::wstring pid = [] {
        wchar_t text[16];
        std::swprintf(text, 16, L"%lx-", static_cast<unsigned long>(::GetCurrentProcessId()));
        return std::wstring(text);
    }();
    const std::wstring first = MakeTemporaryNameBeside(L"C:\\out\\sub\\long name.txt", L"~kx", L".partial");
    const std::wstring second = MakeTemporaryNameBeside(L"C:/out/other.bin", L"~mkt", L".tmp");
    // rfind with start position 0 can match only at the front, so a result of 0 means "starts
    // with".
    EXPECT_EQ(first.rfind(L"C:\\out\\sub\\~kx" + pid, 0), 0u) << first;
    EXPECT_EQ(first.substr(first.size() - 8), L".partial");
    // Forward slashes also end the folder part, and they are kept as given.
    EXPECT_EQ(second.rfind(L"C:/out/~mkt" + pid, 0), 0u) << second;
    EXPECT_EQ(second.substr(second.size() - 4), L".tmp");
    // A bare name stays in the current folder.
    const std::wstring bare = MakeTemporaryNameBeside(L"name.txt", L"~kx", L".partial");
    EXPECT_EQ(bare.find_first_of(L"\\/"), std::wstring::npos);
    // The counter is the process's: no two callers get the same name.
    const std::wstring again = MakeTemporaryNameBeside(L"C:\\out\\sub\\long name.txt", L"~kx", L".partial");
    EXPECT_NE(first, again);
}

TEST(FileNames, AnswersFileSystemQuestions)
{
    ScratchFolder folder;
    // This has to run before the first Create, while the folder has no files.
    EXPECT_TRUE(IsFolderEmpty(folder.path().c_str()));
    const std::wstring file = folder.Create(L"five.bin", "12345");

    EXPECT_TRUE(PathExists(file.c_str()));
    EXPECT_TRUE(PathExists(folder.path().c_str()));
    EXPECT_FALSE(PathExists((folder.path() + L"\\missing").c_str()));
    EXPECT_FALSE(PathExists(nullptr));
    // FindFirstFileW finds no entry for a root or a path ending in '\'.
    EXPECT_FALSE(PathExists(L"C:\\"));
    EXPECT_FALSE(PathExists((folder.path() + L"\\").c_str()));

    // The answer is the attribute bit itself, not 1, so callers should test it for nonzero.
    EXPECT_EQ(IsDirectoryPath(folder.path().c_str()), static_cast<uint32_t>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(IsDirectoryPath(file.c_str()), 0u);
    EXPECT_EQ(GetFileSizeOf(file.c_str()), 5u);
    // A missing file gives 0, the same as an empty one; PathExists tells them apart.
    EXPECT_EQ(GetFileSizeOf((folder.path() + L"\\missing").c_str()), 0u);

    EXPECT_FALSE(IsFolderEmpty(folder.path().c_str()));
    // A folder that does not exist counts as empty.
    EXPECT_TRUE(IsFolderEmpty((folder.path() + L"\\missing").c_str()));
}

// None of these folders exists yet. Every new component is checked, not just the last: "new "
// fails in the middle of the path, and a tab counts as white space too.
TEST(FileNames, NewFolderNamesMustNotEndWithWhiteSpace)
{
    ScratchFolder folder;
    EXPECT_TRUE(CheckNewFolderNames((folder.path() + L"\\new\\deeper").c_str()));
    EXPECT_FALSE(CheckNewFolderNames((folder.path() + L"\\new \\deeper").c_str()));
    EXPECT_FALSE(CheckNewFolderNames((folder.path() + L"\\new\\deeper\t").c_str()));
    EXPECT_FALSE(CheckNewFolderNames(nullptr));
}

TEST(FileNames, DeviceNamesAreOnlyTheReservedOnes)
{
    // Windows reports a device as a fake entry wherever it is named, with
    // or without an extension.
    for (const wchar_t* device : {L"C:\\CON", L"nul", L"C:\\COM1", L"LPT1", L"C:\\AUX.txt"})
        EXPECT_TRUE(IsDeviceName(device)) << device;

    ScratchFolder folder;
    // An ordinary file with a device-like name has real times and attributes.
    const std::wstring lookalike = folder.Create(L"CONSOLE");
    EXPECT_FALSE(IsDeviceName(lookalike.c_str()));
    EXPECT_FALSE(IsDeviceName(folder.path().c_str()));
    EXPECT_FALSE(IsDeviceName(L""));
    EXPECT_FALSE(IsDeviceName(nullptr));
}

// Combined bits are mapped one by one: directory 0x1 and hidden 0x10 give 0x11. Offline, reparse
// point and virtual give nothing here, although FromWindowsAttributes has a bit for each.
TEST(FileNames, MapsWindowsAttributes)
{
    const std::pair<uint32_t, uint32_t> cases[] = {
        {FILE_ATTRIBUTE_READONLY, 0x80},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, 0x11},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY, 0xC02},
        {FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_NORMAL, 0x2C},
        {FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_VIRTUAL, 0},
    };
    for (const auto& [windows, ours] : cases)
        EXPECT_EQ(ToFileAttributes(windows), ours) << std::hex << windows;
}

} // namespace
