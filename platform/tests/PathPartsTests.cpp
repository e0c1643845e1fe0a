/*
 * Checks the helpers that cut paths and texts apart, and the tokenizer that turns a path into a
 * list of components. The table test sends one path through five functions, so that their answers
 * can be compared with each other. The in-place tests pass a std::wstring that the call may
 * change, so the text is set again before a step that needs a fresh start. The tokenizer tests
 * split or construct an object first and then ask for prefixes by index; one of them needs a
 * temporary folder that exists.
 */
#include "platform/PathParts.h"
#include "platform/PathTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <windows.h>

namespace {

// The five answers expected for one path. Directory and file name together give the path back, the
// directory keeping its trailing backslash.
struct PathPartsCase {
    const wchar_t* path;
    const wchar_t* extension;
    const wchar_t* withoutExtension;
    const wchar_t* directory;
    const wchar_t* fileName;
    const wchar_t* title;
};

TEST(PathParts, TakesPathsApart)
{
    const PathPartsCase cases[] = {
        {L"C:\\a\\b.txt", L".txt", L"C:\\a\\b", L"C:\\a\\", L"b.txt", L"b"},
        // The dot belongs to a folder, not to the file.
        {L"C:\\my.dir\\file", L"", L"C:\\my.dir\\file", L"C:\\my.dir\\", L"file", L"file"},
        // Every occurrence of the extension text leaves the title.
        {L"C:\\a.txt.txt", L".txt", L"C:\\a.txt", L"C:\\", L"a.txt.txt", L"a"},
        {L"C:\\dir\\", L"", L"C:\\dir\\", L"C:\\dir\\", L"", L""},
        {L"name.", L".", L"name", L"", L"name.", L"name"},
        {L"plain", L"", L"plain", L"", L"plain", L"plain"},
        {L"", L"", L"", L"", L"", L""},
    };
    for (const PathPartsCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetExtension(c.path), c.extension);
        EXPECT_EQ(RemoveExtension(c.path), c.withoutExtension);
        EXPECT_EQ(GetDirectoryPart(c.path), c.directory);
        EXPECT_STREQ(FindFileName(c.path), c.fileName);
        EXPECT_EQ(GetFileTitlePart(c.path), c.title);
    }
    // A null path gives an empty text where a new string is returned, and a null pointer where the
    // result points into the argument.
    EXPECT_EQ(RemoveExtension(nullptr), L"");
    EXPECT_EQ(FindFileName(nullptr), nullptr);
}

TEST(PathParts, FindFileNamePointsIntoTheCallersText)
{
    const wchar_t* path = L"C:\\a\\b.txt";
    EXPECT_EQ(FindFileName(path), path + 5);
}

TEST(PathParts, ChangesTextsInPlace)
{
    std::wstring text = L"C:\\a\\b.txt";
    EXPECT_EQ(ChangeExtension(text, L".zip"), L"C:\\a\\b.zip");
    text.clear();
    EXPECT_EQ(ChangeExtension(text, L".zip"), L"");

    // With true the trailing backslash is dropped before the name is taken, giving b; with false
    // nothing follows the last backslash, so the answer is empty.
    text = L"C:\\a\\b\\";
    EXPECT_EQ(ExtractFileName(text, true), L"b");
    text = L"C:\\a\\b\\";
    EXPECT_EQ(ExtractFileName(text, false), L"");
    text = L"name";
    EXPECT_EQ(ExtractFileName(text, true), L"name");

    text = L"C:\\a";
    EXPECT_EQ(AddBackslash(text), L"C:\\a\\");
    EXPECT_EQ(AddBackslash(text), L"C:\\a\\");
    EXPECT_EQ(RemoveBackslash(text), L"C:\\a");
    text.clear();
    EXPECT_EQ(AddBackslash(text), L"");

    text = L"file";
    EXPECT_EQ(StripFileName(text), L"");

    // An empty text and a lone quote stay as they are, while a text already in quotes gets a
    // second pair.
    const std::pair<const wchar_t*, const wchar_t*> quotes[] = {
        {L"a b", L"\"a b\""}, {L"", L""}, {L"\"", L"\""}, {L"\"x\"", L"\"\"x\"\""}};
    for (const auto& [input, expected] : quotes) {
        text = input;
        EXPECT_EQ(QuoteText(text), expected) << input;
    }
}

TEST(PathParts, SplitPathGivesADriveItsRoot)
{
    std::wstring name = L"stale";
    std::wstring folder = L"stale";
    SplitPath(L"C:", name, folder);
    EXPECT_EQ(folder, L"C:\\");
    EXPECT_EQ(name, L"");

    SplitPath(L"C:\\x\\y.txt", name, folder);
    EXPECT_EQ(folder, L"C:\\x\\");
    EXPECT_EQ(name, L"y.txt");

    SplitPath(L"", name, folder);
    EXPECT_EQ(folder, L"");
    EXPECT_EQ(name, L"");
}

TEST(PathParts, SplitStringSkipsEmptyPiecesAndAppends)
{
    std::vector<std::wstring> list = {L"kept"};
    // The return value is the size of the whole list: one kept entry plus a, b and c make 4, and a
    // null text leaves it at 4.
    EXPECT_EQ(SplitString(L",;", L",a,,b;c,", list), 4u);
    EXPECT_EQ(list, (std::vector<std::wstring>{L"kept", L"a", L"b", L"c"}));
    EXPECT_EQ(SplitString(L",", nullptr, list), 4u);
}

TEST(PathParts, TextTests)
{
    EXPECT_TRUE(IsDriveRootPath(L"C:"));
    EXPECT_TRUE(IsDriveRootPath(L"?:\\"));
    EXPECT_FALSE(IsDriveRootPath(L"C:\\a"));
    EXPECT_FALSE(IsDriveRootPath(L"C:/"));

    EXPECT_TRUE(EndsWithNoCase(L".EXE", L"setup.exe"));
    EXPECT_FALSE(EndsWithNoCase(L"", L"setup.exe"));
    EXPECT_FALSE(EndsWithNoCase(L"long suffix", L"short"));

    EXPECT_TRUE(EndsWithFileName(L"dir\\SETUP.EXE", L"setup.exe"));
    EXPECT_TRUE(EndsWithFileName(L"dir/setup.exe", L"setup.exe"));
    EXPECT_TRUE(EndsWithFileName(L"setup.exe", L"setup.exe"));
    EXPECT_FALSE(EndsWithFileName(L"mysetup.exe", L"setup.exe"));

    EXPECT_TRUE(IsAllSpaces(L""));
    EXPECT_TRUE(IsAllSpaces(L"   "));
    EXPECT_FALSE(IsAllSpaces(L" \t"));
    EXPECT_TRUE(IsDotsName(L"..."));
    EXPECT_TRUE(IsDotsName(L""));
    EXPECT_FALSE(IsDotsName(nullptr));
    EXPECT_FALSE(IsDotsName(L".a"));
    EXPECT_TRUE(IsSingleByteText(L"caf\u00E9"));
    EXPECT_FALSE(IsSingleByteText(L"\uD55C"));
}

TEST(PathTokenizer, SplitsAndComparesComponents)
{
    PathTokenizer unc;
    unc.Split(L"\\\\server\\share\\");
    EXPECT_EQ(unc.GetComponents(), (std::vector<std::wstring>{L"server", L"share"}));

    PathTokenizer parent;
    parent.Split(L"C:\\a");
    PathTokenizer child;
    child.Split(L"C:\\\\a\\b\\");
    EXPECT_TRUE(parent.IsPrefixOf(child));
    EXPECT_FALSE(child.IsPrefixOf(parent));
    // Components compare case-sensitively, so c: and A do not match C: and a.
    PathTokenizer otherCase;
    otherCase.Split(L"c:\\A");
    EXPECT_FALSE(otherCase.IsPrefixOf(child));
}

TEST(PathTokenizer, JoinsPrefixesWithASeparatorOnlyForFolders)
{
    wchar_t temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    std::wstring folder = temp;
    RemoveBackslash(folder);

    const PathTokenizer existing(folder.c_str());
    ASSERT_TRUE(existing.IsFolder());
    const size_t count = existing.GetComponentCount();
    ASSERT_GE(count, 2u);
    EXPECT_EQ(existing.GetPath(0), existing.GetComponents()[0] + L"\\");
    // An index past the end stands for the last component. A path that is an existing folder gets
    // a final backslash, the missing one below does not.
    EXPECT_EQ(existing.GetPath(static_cast<int>(count) + 5), folder + L"\\");
    EXPECT_EQ(existing.GetParentPath(100), GetDirectoryPart(folder.c_str()));

    const PathTokenizer missing(L"C:\\no such folder 7f3a\\x");
    EXPECT_FALSE(missing.IsFolder());
    EXPECT_EQ(missing.GetPath(0), L"C:");
    EXPECT_EQ(missing.GetPath(1), L"C:\\no such folder 7f3a");
    EXPECT_EQ(missing.GetParentPath(1), L"C:");
    EXPECT_EQ(missing.GetParentPath(0), L"");
    EXPECT_EQ(missing.GetParentPath(-1), L"");
    EXPECT_EQ(PathTokenizer().GetPath(0), L"");
}

} // namespace
