// Archive folders: the folder-path order, trees built from entry lists made
// here, and trees over the entry lists the engine reads from archives the
// host made with zip, Python's zipfile, tar and 7z.

#include "ui/controllers/ArchiveNameSpace.h"

#include "common/FileListDevice.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace Result = Base::Result;
using Common::Helper::FileInfo;
using Common::Helper::FileInfoList;

// Makes an entry list in the order given, with each entry's index equal to its position. A
// trailing backslash makes an entry a folder, so FixFolderFlag has to follow SetPath.
FileInfoList MakeList(std::initializer_list<const wchar_t*> paths)
{
    FileInfoList list;
    std::uint32_t index = 0;
    for (const wchar_t* path : paths) {
        FileInfo entry;
        entry.SetPath(path);
        entry.FixFolderFlag();
        entry.SetEntryIndex(index++);
        list.Add(entry);
    }
    return list;
}

// Collects display names in child order, so the star of an encrypted file is part of the result.
std::vector<std::wstring> Names(const BaseNameSpace& node)
{
    std::vector<std::wstring> names;
    for (const BaseNameSpace* child : node.GetChildren())
        names.push_back(child->GetDisplayName());
    return names;
}

// Follows a path one name at a time through FindChild and gives null as soon as a name is missing.
// For "a\\b" it looks up "a" (end is 1), moves start to 2, finds no further backslash, looks up
// "b" and stops.
const BaseNameSpace* Find(const BaseNameSpace& root, const std::wstring& path)
{
    const BaseNameSpace* node = &root;
    size_t start = 0;
    while (node && start <= path.size()) {
        const size_t end = path.find(L'\\', start);
        node = node->FindChild(path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    return node;
}

TEST(ArchiveFolders, FolderPathOrder)
{
    const FolderPathLess less;
    // Each row: a goes before b.
    const std::pair<const wchar_t*, const wchar_t*> before[] = {
        {L"a", L"a\\b"}, {L"a\\b", L"A\\c"}, {L"a\\c", L"a b"}, {L"a", L"ab"}, {L"a\\z", L"ab"}, {L"B", L"c"},
    };
    for (const auto& [a, b] : before) {
        EXPECT_TRUE(less(a, b)) << a << L" < " << b;
        EXPECT_FALSE(less(b, a)) << b << L" !< " << a;
    }
    // Neither goes before the other, so a set treats the two spellings as one key.
    EXPECT_FALSE(less(L"a", L"A"));
    EXPECT_FALSE(less(L"A", L"a"));

    FolderPathSet set;
    // Five paths go in and four stay: "a" is already there when "A" arrives, and the first
    // spelling is kept.
    for (const wchar_t* path : {L"a b", L"A\\c", L"a\\b", L"a", L"A"})
        set.insert(path);
    EXPECT_EQ(std::vector<std::wstring>(set.begin(), set.end()),
              std::vector<std::wstring>({L"a", L"a\\b", L"A\\c", L"a b"}));
}

TEST(ArchiveFolders, TreeFromAnEntryList)
{
    ArchiveNameSpace root;
    // Builds the folder nodes alone, including those named only inside a file's path, such as
    // x\\y. No file shows until a Load asks for files.
    ASSERT_EQ(root.SetArchive(MakeList({L"a\\b\\c.txt", L"d.txt", L"e\\", L"x\\y\\z\\deep.txt"}), L"t.zip"),
              Result::Success);
    EXPECT_EQ(root.GetDisplayName(), L"t.zip");
    // The archive's name is for display only; the root's own name stays empty, so paths below it
    // start with the first folder.
    EXPECT_EQ(root.GetName(), L"");
    EXPECT_EQ(Names(root), std::vector<std::wstring>({L"a", L"e", L"x"}));
    ASSERT_NE(Find(root, L"a\\b"), nullptr);
    ASSERT_NE(Find(root, L"x\\y\\z"), nullptr);
    EXPECT_TRUE(Find(root, L"x\\y")->AreFoldersLoaded());
    EXPECT_EQ(Find(root, L"x\\y\\z")->GetPath(), L"x\\y\\z");

    ASSERT_EQ(root.Load(BaseNameSpace::kAllKinds, false), Result::Success);
    EXPECT_EQ(Names(root), std::vector<std::wstring>({L"a", L"e", L"x", L"d.txt"}));
    auto* a = static_cast<ArchiveNameSpace*>(root.FindChild(L"a"));
    EXPECT_EQ(a->Load(BaseNameSpace::kAllKinds, false), Result::Success);
    // A folder takes only the files directly in it: c.txt lies in a\\b, so a gets none.
    EXPECT_EQ(a->CountChildren(BaseNameSpace::kFiles), 0u);
    auto* b = static_cast<ArchiveNameSpace*>(a->FindChild(L"b"));
    EXPECT_EQ(b->Load(BaseNameSpace::kFiles, false), Result::Success);
    ASSERT_EQ(Names(*b), std::vector<std::wstring>({L"c.txt"}));
    const auto* file = static_cast<const ArchiveNameSpace*>(b->GetChildren()[0]);
    EXPECT_EQ(file->GetPath(), L"a\\b\\c.txt");
    EXPECT_STREQ(file->GetEntry().GetPath(), L"a\\b\\c.txt");

    // A clone carries the node's identity and source, not its children.
    std::unique_ptr<BaseNameSpace> clone(b->Clone());
    EXPECT_EQ(clone->GetPath(), L"a\\b");
    EXPECT_FALSE(clone->HasChildren());
    // The loaded marks are cloned too, so the clone reports its files as loaded although it has no
    // children.
    EXPECT_TRUE(clone->AreFilesLoaded());
    std::unique_ptr<BaseNameSpace> fileClone(file->Clone());
    EXPECT_FALSE(fileClone->IsFolder());

    // Files below a folder go when another folder is shown; folders stay.
    root.RemoveChildren(BaseNameSpace::kFiles, true);
    EXPECT_EQ(Names(root), std::vector<std::wstring>({L"a", L"e", L"x"}));
    // The pointer b still holds because folders stay. What file pointed to is gone, so file must
    // not be used from here on.
    EXPECT_FALSE(b->HasChildren());

    // First-level loads of a folder that was not built.
    ArchiveNameSpace loose;
    ASSERT_EQ(loose.SetArchive(MakeList({L"q\\r\\s.txt", L"q\\t\\"}), L"u.zip"), Result::Success);
    // Given loose as its parent but never added to its children, so the test has to delete it. Its
    // name "q" decides which entries it loads.
    auto* fresh = new ArchiveNameSpace(&loose, L"q");
    ASSERT_EQ(fresh->LoadChildren(BaseNameSpace::kFolders), Result::Success);
    // LoadChildren on its own promises no order, so the children are sorted before they are
    // compared. The folder r comes from a file's path, t from an entry of its own.
    fresh->SortChildren();
    EXPECT_EQ(Names(*fresh), std::vector<std::wstring>({L"r", L"t"}));
    delete fresh;

    root.Clear();
    EXPECT_FALSE(root.HasChildren());
    EXPECT_TRUE(root.GetEntryList().IsEmpty());
}

TEST(ArchiveFolders, EncryptedFilesShowAStar)
{
    FileInfoList list = MakeList({L"plain.txt", L"secret.txt", L"box\\"});
    // The test counts on this FileInfo sharing its data with the list's entry: the crypt type is
    // set here and never written back, yet the list has to show it.
    FileInfo secret = list.GetAt(1);
    secret.SetCryptType(1);
    ArchiveNameSpace root;
    ASSERT_EQ(root.SetArchive(list, L"c.zip"), Result::Success);
    ASSERT_EQ(root.Load(BaseNameSpace::kFiles, false), Result::Success);
    // Only files were loaded; box is there because SetArchive had already built the folders.
    EXPECT_EQ(Names(root), std::vector<std::wstring>({L"box", L"plain.txt", L"secret.txt*"}));
}

// The work space reads the archive through the program's format plug-ins.
class ArchiveFoldersFromArchives : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the presence of the variable matters, not its value. A skip in SetUp also keeps the
        // test body from running, so the engine is never used without its plug-ins.
        if (!std::getenv("MEKTO_ARCHIVE_FIXTURES"))
            GTEST_SKIP() << "runs with the archives the host makes";
        engine_.Initialize();
        engine_.GetFormats().LoadFolder((std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\Formats").c_str());
        engine_.GetCoders().LoadFolder((std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\Coders").c_str());
    }

    // The entry list of one archive of the fixture folder.
    FileInfoList Read(const wchar_t* name)
    {
        auto space = std::make_unique<srnd::WorkSpace>(&engine_);
        srnd::Testing::EventLog log;
        log.Attach(*space);
        space->BeginSession();
        Common::FileListDevice archive;
        archive.AddName(Base::PathString(std::wstring(MEKTO_ARCHIVE_TREES) + L"\\" + name));
        // EXPECT and not ASSERT, because ASSERT returns without a value and Read has to return a
        // list.
        EXPECT_TRUE(srnd::IsSuccess(space->OpenFromDevice(*archive.GetCallbackTable()))) << name;
        EXPECT_TRUE(srnd::IsSuccess(space->RunPendingOpen())) << name;
        FileInfoList list = space->GetFileList();
        // The work space is kept until the fixture goes, so the list in a test body never outlasts
        // the space it was read from.
        keep_.push_back(std::move(space));
        return list;
    }

    srnd::Dezodora engine_;
    // Declared after engine_ and therefore destroyed before it, since every work space holds a
    // pointer to the engine.
    std::vector<std::unique_ptr<srnd::WorkSpace>> keep_;
};

TEST_F(ArchiveFoldersFromArchives, TreesOfZipTarAnd7z)
{
    for (const wchar_t* name : {L"tree.zip", L"tree.tar", L"tree.7z"}) {
        ArchiveNameSpace root;
        ASSERT_EQ(root.SetArchive(Read(name), name), Result::Success);
        EXPECT_EQ(root.GetDisplayName(), name);
        EXPECT_EQ(Names(root), std::vector<std::wstring>({L"a", L"e"})) << name;
        const BaseNameSpace* b = Find(root, L"a\\b");
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(b->GetPath(), L"a\\b");

        // The recursive load also fills b, which was looked up earlier; its node is kept, so the
        // pointer is still good below.
        ASSERT_EQ(root.Load(BaseNameSpace::kAllKinds, true), Result::Success) << name;
        EXPECT_EQ(Names(root), std::vector<std::wstring>({L"a", L"e", L"d.txt"})) << name;
        EXPECT_EQ(root.CountChildren(BaseNameSpace::kFiles), 1u) << name;
        EXPECT_EQ(Find(root, L"a")->CountChildren(BaseNameSpace::kFiles), 0u) << name;
        EXPECT_FALSE(Find(root, L"e")->HasChildren()) << name;
        EXPECT_EQ(Names(*b), std::vector<std::wstring>({L"c.txt"})) << name;
        EXPECT_EQ(root.CountLeaves(), 3u) << name;  // c.txt, d.txt and the empty e
    }
}

TEST_F(ArchiveFoldersFromArchives, NamesDifferingInCaseShareOneFolder)
{
    ArchiveNameSpace root;
    ASSERT_EQ(root.SetArchive(Read(L"case.zip"), L"case.zip"), Result::Success);
    ASSERT_EQ(root.Load(BaseNameSpace::kAllKinds, true), Result::Success);
    EXPECT_EQ(Names(root), std::vector<std::wstring>({L"Docs"}));
    // Folder paths compare without case, so files stored under either spelling have to meet in the
    // one node.
    EXPECT_EQ(Names(*root.GetChildren()[0]), std::vector<std::wstring>({L"x.txt", L"y.txt"}));
}

TEST_F(ArchiveFoldersFromArchives, OnlyTheEncryptedFileShowsAStar)
{
    ArchiveNameSpace root;
    ASSERT_EQ(root.SetArchive(Read(L"crypt.zip"), L"crypt.zip"), Result::Success);
    // No recursion is needed, as both files lie at the top of the archive.
    ASSERT_EQ(root.Load(BaseNameSpace::kAllKinds, false), Result::Success);
    EXPECT_EQ(Names(root), std::vector<std::wstring>({L"d.txt", L"secret.txt*"}));
}

} // namespace
