/*
 * Runs the file finder, the folder listings, the folder checks and creation, and the file facts
 * against real files. Each case builds its own ScratchFolder, so the expected names, attributes
 * and contents are known. Results come back as a bool with a filled list or as a Result code, and
 * the cases check failure as closely as success: what a missing file, a mask without matches or a
 * file in the way leaves behind.
 */
#include "platform/FileAttributes.h"
#include "platform/FileInfoExtracter.h"
#include "platform/FolderHelpers.h"
#include "platform/WinFileFinderImpl.h"

#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Base;
using MektoTest::ScratchFolder;

// A set, because the order in which a folder lists its entries is not fixed. Duplicates merge
// here, so a repeated record shows only in the list's own size.
std::set<std::wstring> Names(const std::vector<FileListEntry>& list)
{
    std::set<std::wstring> names;
    for (const FileListEntry& entry : list) {
        PathString path = entry.path;
        names.insert(path.GetFileName());
    }
    return names;
}

TEST(FileFinder, WalksAFolderWithTheFirstEntryCurrentAtOnce)
{
    ScratchFolder folder;
    folder.WriteFile(L"a.dll", "a");
    folder.WriteFile(L"b.txt", "b");
    ASSERT_TRUE(::CreateDirectoryW((folder / L"sub").c_str(), nullptr));

    FileSys::WinFileFinderImpl finder;
    EXPECT_EQ(finder.GetAttributes(), 0u) << "no search open";
    ASSERT_TRUE(finder.FindFirst((folder / L"*").c_str()));
    std::set<std::wstring> seen;
    int dots = 0;
    // FindFirst already makes the first entry current, so the body runs before FindNext; a plain
    // while loop on FindNext would skip that entry.
    do {
        const std::wstring name = finder.GetCurrentEntry().cFileName;
        EXPECT_EQ(finder.GetCurrentPath().Get(), folder.Path() + name);
        EXPECT_EQ(finder.GetFolder().Get(), folder.Path());
        if (finder.IsDots()) {
            ++dots;
            EXPECT_TRUE(name == L"." || name == L"..");
            // In a do-while, continue jumps to the condition, so FindNext still advances.
            continue;
        }
        seen.insert(name);
        EXPECT_EQ(finder.IsDirectory() != 0, name == L"sub");
        EXPECT_EQ(finder.IsDirectory(), name == L"sub" ? DWORD(FILE_ATTRIBUTE_DIRECTORY) : 0u)
            << "the masked bit itself";
    } while (finder.FindNext());
    EXPECT_EQ(seen, (std::set<std::wstring>{L"a.dll", L"b.txt", L"sub"}));
    // An upper bound only, since the root of a drive lists no dot entries.
    EXPECT_LE(dots, 2);
    EXPECT_FALSE(finder.FindNext()) << "stays at the end";

    finder.Close();
    EXPECT_TRUE(finder.GetCurrentPath().IsEmpty());
    EXPECT_FALSE(finder.FindFirst((folder / L"*.none").c_str()));
    EXPECT_TRUE(finder.GetPattern().IsEmpty());
}

TEST(FileFinder, PatternWithoutFolderUsesTheRootSeparator)
{
    ScratchFolder folder;
    folder.WriteFile(L"only.txt", "x");
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.Path().c_str()));
    FileSys::WinFileFinderImpl finder;
    // The result is kept until the old current folder is back: a failed ASSERT returns at once and
    // would leave later cases running in the scratch folder.
    const bool found = finder.FindFirst(L"only.txt");
    ::SetCurrentDirectoryW(previous);
    ASSERT_TRUE(found);
    // The pattern names no folder, so the path is put together from an empty folder, the separator
    // and the found name.
    EXPECT_EQ(finder.GetCurrentPath().Get(), L"\\only.txt");
}

TEST(FolderListing, ListFilesSearchesOneFolderByMask)
{
    ScratchFolder folder;
    folder.WriteFile(L"Zip.dll", "z");
    folder.WriteFile(L"Tar.dll", "t");
    folder.WriteFile(L"readme.txt", "r");
    ASSERT_TRUE(::CreateDirectoryW((folder / L"nested.dll").c_str(), nullptr));
    // Deep.dll fits the mask too, so a search that went down into nested.dll would add a fourth
    // name.
    folder.WriteFile(L"nested.dll\\Deep.dll", "d");

    std::vector<FileListEntry> list;
    ASSERT_TRUE(ListFiles((folder / L"*.dll").c_str(), list));
    EXPECT_EQ(Names(list), (std::set<std::wstring>{L"Zip.dll", L"Tar.dll", L"nested.dll"}))
        << "folders are listed like files, and only one folder is searched";
    for (const FileListEntry& entry : list)
        EXPECT_EQ(entry.attributes, ::GetFileAttributesW(entry.path.c_str()));

    // Earlier records count; a mask without matches adds nothing.
    EXPECT_TRUE(ListFiles((folder / L"*.none").c_str(), list));
    EXPECT_EQ(list.size(), 3u);

    // A new list shows the other outcome: the same kind of fruitless search returned true above,
    // with three records held, and returns false here with none.
    ScratchFolder empty;
    std::vector<FileListEntry> none;
    EXPECT_FALSE(ListFiles((empty / L"*.dll").c_str(), none));
    EXPECT_TRUE(none.empty());
}

TEST(FolderListing, ListSubFoldersKeepsOnlyPlainFolders)
{
    ScratchFolder folder;
    for (const wchar_t* name : {L"plain", L"hidden"})
        ASSERT_TRUE(::CreateDirectoryW((folder / name).c_str(), nullptr));
    folder.WriteFile(L"file.txt", "x");
    // SetFileAttributesW cannot clear the directory bit, so the entry stays a folder, now with the
    // hidden bit as well.
    ASSERT_TRUE(::SetFileAttributesW((folder / L"hidden").c_str(), FILE_ATTRIBUTE_HIDDEN));

    std::vector<PathString> list;
    ASSERT_TRUE(ListSubFolders(folder.Path().c_str(), list));
    std::vector<std::wstring> paths;
    for (const PathString& path : list)
        paths.push_back(path.Get());
    // Listed folders end in a separator, so all three lookups carry one; without it the two
    // absences would hold for the wrong reason.
    EXPECT_NE(std::find(paths.begin(), paths.end(), folder / L"plain\\"), paths.end());
    EXPECT_EQ(std::find(paths.begin(), paths.end(), folder / L"hidden\\"), paths.end());
    EXPECT_EQ(std::find(paths.begin(), paths.end(), folder / L"file.txt\\"), paths.end());
    ::SetFileAttributesW((folder / L"hidden").c_str(), FILE_ATTRIBUTE_DIRECTORY);
}

TEST(FolderTests, DirectoryAndFileExistence)
{
    ScratchFolder folder;
    const std::wstring file = folder.WriteFile(L"file.txt", "x");
    const std::wstring missing = folder / L"missing";

    const std::pair<std::wstring, bool> directories[] = {
        {folder.Path(), true}, {PathWithoutBackslash(folder.Path()), true}, {L"C:", true}, {L"C:\\", true},
        {file, false},         {missing, false},                             {L"", false},
    };
    for (const auto& [path, exists] : directories)
        EXPECT_EQ(DirectoryExists(path.c_str()), exists) << path.size();

    ResultWord result = 0;
    EXPECT_TRUE(FileExists(file.c_str(), &result));
    EXPECT_EQ(result, Result::Success);
    // A folder is no file, but the query itself worked, so the answer is false with Success. Only
    // the code tells this from a missing path, which gives FileNotFound.
    EXPECT_FALSE(FileExists(folder.Path().c_str(), &result));
    EXPECT_EQ(result, Result::Success);
    EXPECT_FALSE(FileExists(missing.c_str(), &result));
    EXPECT_EQ(result, Result::FileNotFound);
    // The result pointer may be left out.
    EXPECT_FALSE(FileExists((missing + L"\\deeper.txt").c_str()));
}

TEST(FolderTests, CreateDirectoryTreeMakesEveryMissingFolder)
{
    ScratchFolder folder;
    ASSERT_TRUE(::CreateDirectoryW((folder / L"a").c_str(), nullptr));
    // The walk passes over a, which exists, and makes b and then c.
    EXPECT_EQ(CreateDirectoryTree((folder / L"a\\b\\c").c_str()), Result::Success);
    EXPECT_TRUE(DirectoryExists((folder / L"a\\b\\c").c_str()));
    EXPECT_EQ(CreateDirectoryTree((folder / L"a\\b\\c\\").c_str()), Result::Success) << "already there";

    // '/' separates as well as '\'.
    EXPECT_EQ(CreateDirectoryTree((folder / L"m/n\\o/").c_str()), Result::Success);
    EXPECT_TRUE(DirectoryExists((folder / L"m\\n\\o").c_str()));
}

TEST(FolderTests, CreateDirectoryTreeStopsAtAFileInTheWay)
{
    ScratchFolder folder;
    ASSERT_TRUE(::CreateDirectoryW((folder / L"a").c_str(), nullptr));
    folder.WriteFile(L"a\\b", "I am a file");
    // Making b fails because a file has that name, so the walk ends there with that code and does
    // not get to c.
    EXPECT_EQ(CreateDirectoryTree((folder / L"a\\b\\c").c_str()), Result::AlreadyExists);
    EXPECT_FALSE(DirectoryExists((folder / L"a\\b\\c").c_str()));
    EXPECT_EQ(ScratchFolder::ReadFile(folder / L"a\\b"), "I am a file");
}

TEST(FolderTests, CreateDirectoryTreeNeverCreatesAUncRoot)
{
    // "\\?\Z:\" has the shape of \\server\share\: the two components of the
    // root would fail to create, so the walk must begin below them.
    ScratchFolder folder;
    const std::wstring target = L"\\\\?\\" + (folder / L"unc\\x\\y");
    EXPECT_EQ(CreateDirectoryTree(target.c_str()), Result::Success);
    EXPECT_TRUE(DirectoryExists((folder / L"unc\\x\\y").c_str()));

    // A server that does not exist: an error, not a crash and not success.
    const ResultWord unreachable = CreateDirectoryTree(L"\\\\no-such-server-mekto\\share\\x");
    EXPECT_FALSE(IsSuccess(unreachable));
}

TEST(FileFacts, ExtractFillsFactsOrStaysCleared)
{
    ScratchFolder folder;
    const std::wstring file = folder.WriteFile(L"facts.txt", "12345");
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));

    FileSys::WinFileInfoExtracterImpl facts;
    ASSERT_EQ(facts.Extract(file.c_str()), Result::Success);
    EXPECT_EQ(facts.GetSize(), 5u);
    EXPECT_EQ(facts.GetAttributes(), FileAttributes::ReadOnly | FileAttributes::Archive);
    EXPECT_GT(facts.GetLastWriteTime(), 1'600'000'000);
    ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);

    // The same object is used again on purpose: the failed call must wipe the size of 5 and the
    // attributes of the first file, or a caller would take them for the missing file's.
    EXPECT_EQ(facts.Extract((folder / L"missing.txt").c_str()), Result::FileNotFound);
    EXPECT_EQ(facts.GetSize(), 0u);
    EXPECT_EQ(facts.GetAttributes(), 0u);
    EXPECT_EQ(facts.GetLastWriteTime(), 0);
    EXPECT_TRUE(facts.GetTypeName().empty());
}

} // namespace
