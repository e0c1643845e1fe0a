// Disk folders of the browsing tree on temporary trees: filtered loads and
// the sizes they add up, reloads, merges, copies, empty-folder removal,
// cancel, and links that lead back into the tree.

#include "ui/controllers/VirtualNameSpace.h"

#include "app/Mediator.h"
#include "ui/controllers/ModeManager.h"
#include "ui/controllers/NamespaceAdder.h"

#include "platform/FileTime.h"
#include "platform/ResourceText.h"
#include "platform/tests/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

namespace Result = Base::Result;
using MektoTest::ScratchFolder;

// Keeps the order of the children, so comparisons against this list check sorting as well as
// content.
std::vector<std::wstring> Names(const BaseNameSpace& node)
{
    std::vector<std::wstring> names;
    for (const BaseNameSpace* child : node.GetChildren())
        names.push_back(child->GetName());
    return names;
}

// Adds a disk node under the parent and returns it without loading it. The tests never delete the
// node themselves. The check is an EXPECT because gtest's ASSERT macros can't be used in a
// function that returns a value.
VirtualNameSpace* AddDisk(VirtualNameSpace& parent, const std::wstring& path, const FileFilterOptions* filter = nullptr)
{
    std::wstring trimmed = path;
    // A trailing backslash is dropped, except from paths of up to three characters: in "C:\" it is
    // part of the root, while "C:\tmp\" becomes "C:\tmp".
    if (trimmed.size() > 3 && trimmed.back() == L'\\')
        trimmed.pop_back();
    auto* node = new VirtualNameSpace(&parent, trimmed, 0, filter);
    EXPECT_EQ(BaseNameSpace::AddChild(node, &parent), Result::Success);
    return node;
}

VirtualNameSpace* Child(const BaseNameSpace& node, const wchar_t* name)
{
    // The cast is unchecked and relies on the tests building their trees from VirtualNameSpace
    // nodes. A null result passes through as null.
    return static_cast<VirtualNameSpace*>(node.FindChild(name));
}

// Stops after a number of questions.
class CountdownCancel : public NameSpaceCancelSource {
public:
    explicit CountdownCancel(int allowed) : allowed_(allowed) {}
    // With 3 allowed, the counter goes 2, 1, 0 and the answer is no three times; the fourth
    // question makes it -1 and gets a yes, as does each one after it.
    bool IsCancelRequested() override { return --allowed_ < 0; }

private:
    int allowed_;
};

// The filter's bounds are seconds in local time, while file times are UTC. Converting here keeps
// the expected results the same in whatever time zone the tests run.
FILETIME LocalSecondsToFileTime(std::int64_t localSeconds)
{
    const FILETIME local = Base::SecondsToFileTime(localSeconds);
    FILETIME utc {};
    ::LocalFileTimeToFileTime(&local, &utc);
    return utc;
}

TEST(DiskFolders, FilteredLoadTakesMatchingFilesAndAddsTheirSizesUpTheTree)
{
    ScratchFolder scratch;
    ::CreateDirectoryW((scratch / L"sub").c_str(), nullptr);
    // The sizes 10, 20 and 40 give a different sum for each combination of files, so a total shows
    // which ones were counted: 10 is a.txt alone, 70 is all three.
    scratch.WriteFile(L"sub\\a.txt", std::string(10, 'a'));
    scratch.WriteFile(L"sub\\b.log", std::string(20, 'b'));
    scratch.WriteFile(L"sub\\xt", std::string(40, 'x'));
    ::CreateDirectoryW((scratch / L"sub\\inner.log").c_str(), nullptr);

    FileFilterOptions filter;
    // Upper case on purpose: it must still match a.txt.
    filter.extensions = {L"TXT"};
    VirtualNameSpace root;
    VirtualNameSpace* top = AddDisk(root, scratch.Path(), &filter);
    ASSERT_EQ(top->Load(BaseNameSpace::kAllKinds, true), Result::Success);

    VirtualNameSpace* sub = Child(*top, L"sub");
    ASSERT_NE(sub, nullptr);
    // Folders always pass; of the files only a.txt does.
    EXPECT_EQ(Names(*sub), std::vector<std::wstring>({L"inner.log", L"a.txt"}));
    EXPECT_EQ(sub->GetAccumulatedSize(), 10u);
    EXPECT_EQ(top->GetAccumulatedSize(), 10u);
    // The root was never loaded itself; its total comes only from sizes passed up by the nodes
    // below.
    EXPECT_EQ(root.GetAccumulatedSize(), 10u);
    ASSERT_NE(sub->GetFilter(), nullptr);
    // The filter was given to the top node only, so the subfolder must have received it during the
    // recursive load.
    EXPECT_EQ(sub->GetFilter()->extensions, filter.extensions);
    VirtualNameSpace* a = Child(*sub, L"a.txt");
    EXPECT_EQ(a->GetFileSize(), 10u);
    EXPECT_EQ(a->GetSizeText(), L"10");
    EXPECT_TRUE(a->GetCacheFlags() & VirtualNameSpace::kFindDataRead);
    EXPECT_EQ(sub->GetSize(), 10u);

    // Loading only files leaves the folders out.
    VirtualNameSpace files;
    // No filter this time, so all three files count, and inner.log is missing only because folders
    // weren't asked for.
    VirtualNameSpace* filesOnly = AddDisk(files, scratch / L"sub");
    ASSERT_EQ(filesOnly->Load(BaseNameSpace::kFiles, false), Result::Success);
    EXPECT_EQ(Names(*filesOnly), std::vector<std::wstring>({L"a.txt", L"b.log", L"xt"}));
    EXPECT_EQ(files.GetAccumulatedSize(), 70u);
}

// One row of the filter table. An empty extension list accepts any name, both ends of the time and
// size ranges are included, and a maximum of 0 means no upper limit.
struct FilterCase {
    const char* what;
    std::vector<std::wstring> extensions;
    std::int64_t from, to;
    std::uint64_t minimum, maximum;
    const wchar_t* name;
    std::int64_t time;
    std::uint64_t size;
    bool accepted;
};

TEST(DiskFolders, FilterRules)
{
    // The time rows use a range of 60 seconds from here: 1700000060 still passes and 1700000061
    // doesn't. The other rows leave the range fully open so that only their own rule decides.
    const std::int64_t day = 1700000000;
    const FilterCase cases[] = {
        {"listed extension", {L"txt"}, INT64_MIN, INT64_MAX, 0, 0, L"a.TXT", day, 5, true},
        {"name shorter than the extension", {L"txt"}, INT64_MIN, INT64_MAX, 0, 0, L"xt", day, 5, false},
        {"extension without its dot", {L"txt"}, INT64_MIN, INT64_MAX, 0, 0, L"atxt", day, 5, false},
        {"second extension", {L"doc", L"log"}, INT64_MIN, INT64_MAX, 0, 0, L"b.log", day, 5, true},
        {"at the first second", {}, day, day + 60, 0, 0, L"a", day, 5, true},
        {"at the last second", {}, day, day + 60, 0, 0, L"a", day + 60, 5, true},
        {"before the range", {}, day, day + 60, 0, 0, L"a", day - 1, 5, false},
        {"after the range", {}, day, day + 60, 0, 0, L"a", day + 61, 5, false},
        {"at the minimum", {}, INT64_MIN, INT64_MAX, 100, 200, L"a", day, 100, true},
        {"below the minimum", {}, INT64_MIN, INT64_MAX, 100, 200, L"a", day, 99, false},
        {"at the maximum", {}, INT64_MIN, INT64_MAX, 100, 200, L"a", day, 200, true},
        {"above the maximum", {}, INT64_MIN, INT64_MAX, 100, 200, L"a", day, 201, false},
        {"no maximum", {}, INT64_MIN, INT64_MAX, 100, 0, L"a", day, 1ull << 40, true},
    };
    for (const FilterCase& c : cases) {
        FileFilterOptions filter;
        filter.extensions = c.extensions;
        filter.from = c.from;
        filter.to = c.to;
        filter.minimumSize = c.minimum;
        filter.maximumSize = c.maximum;
        // The row's text is printed on failure, since the line number is the same for all of them.
        EXPECT_EQ(filter.Accepts(c.name, LocalSecondsToFileTime(c.time), c.size), c.accepted) << c.what;
    }
}

TEST(DiskFolders, DateBoundsAreInclusiveOnDisk)
{
    ScratchFolder scratch;
    const std::int64_t stamp = 1700000000;
    for (const wchar_t* name : {L"early", L"exact", L"late"}) {
        const std::wstring path = scratch.WriteFile(name, "x");
        // Gives early 1699999999, exact 1700000000 and late 1700000001, one second either side of
        // the bound.
        const std::int64_t offset = std::wstring(name) == L"early" ? -1 : std::wstring(name) == L"late" ? 1 : 0;
        const FILETIME time = LocalSecondsToFileTime(stamp + offset);
        // Opened only to change attributes, which is enough for setting the write time. The handle
        // closes at the end of each round, so no file is still open when the folder is loaded.
        Base::UniqueHandle file(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &time));
    }
    FileFilterOptions filter;
    // Equal bounds leave a range of a single second, which is empty if either end is treated as
    // exclusive.
    filter.from = stamp;
    filter.to = stamp;
    VirtualNameSpace root;
    VirtualNameSpace* folder = AddDisk(root, scratch.Path(), &filter);
    ASSERT_EQ(folder->Load(BaseNameSpace::kAllKinds, false), Result::Success);
    EXPECT_EQ(Names(*folder), std::vector<std::wstring>({L"exact"}));
}

TEST(DiskFolders, ReloadKeepsUnchangedFoldersAndFollowsTheDisk)
{
    ScratchFolder scratch;
    // The empty folder sorts before keep, so a recursive reload that stopped at it would never
    // reach keep.
    for (const wchar_t* name : {L"empty", L"gone", L"keep"})
        ::CreateDirectoryW((scratch / name).c_str(), nullptr);
    scratch.WriteFile(L"keep\\inside.txt", "1");
    VirtualNameSpace root;
    VirtualNameSpace* top = AddDisk(root, scratch.Path());
    ASSERT_EQ(top->Load(BaseNameSpace::kAllKinds, true), Result::Success);
    VirtualNameSpace* keep = Child(*top, L"keep");
    ASSERT_NE(keep, nullptr);
    // The pointers to keep and inside.txt are held across the reload to tell a node that was kept
    // from one that was replaced by an equal one.
    BaseNameSpace* inside = keep->FindChild(L"inside.txt");
    ASSERT_NE(inside, nullptr);

    ::CreateDirectoryW((scratch / L"new").c_str(), nullptr);
    ::RemoveDirectoryW((scratch / L"gone").c_str());
    EXPECT_EQ(top->Reload(false), Result::Success);
    EXPECT_EQ(Names(*top), std::vector<std::wstring>({L"empty", L"keep", L"new"}));
    // Same address, not just same name: an unchanged folder keeps its node, and with it the
    // children it had already loaded. Pointers held elsewhere to such nodes stay usable.
    EXPECT_EQ(top->FindChild(L"keep"), keep);
    EXPECT_EQ(keep->FindChild(L"inside.txt"), inside);
    EXPECT_EQ(top->FindChild(L"new")->GetParent(), top);

    // A node that never loaded has nothing to refresh and stays as it is.
    VirtualNameSpace* unloaded = Child(*top, L"new");
    // Being refused here is also why callers must load a node before they reload it.
    EXPECT_EQ(unloaded->Reload(false), Result::BadArgument);
    EXPECT_FALSE(unloaded->HasChildren());

    // The recursive walk goes on past the empty folder to the ones after it.
    scratch.WriteFile(L"keep\\later.txt", "2");
    // A complete recursive walk ends with SuccessUsedUp rather than Success, so a caller comparing
    // with Success alone would take it for a failure.
    EXPECT_EQ(top->Reload(true), Result::SuccessUsedUp);
    EXPECT_EQ(Names(*keep), std::vector<std::wstring>({L"inside.txt", L"later.txt"}));
}

TEST(DiskFolders, ReloadKeepsTheFilter)
{
    ScratchFolder scratch;
    scratch.WriteFile(L"a.txt", "1");
    FileFilterOptions filter;
    filter.extensions = {L"txt"};
    VirtualNameSpace root;
    VirtualNameSpace* top = AddDisk(root, scratch.Path(), &filter);
    ASSERT_EQ(top->Load(BaseNameSpace::kAllKinds, false), Result::Success);
    // Both files appear after the load and no filter is passed to the reload, so leaving out b.log
    // shows that the node applies the one it was created with.
    scratch.WriteFile(L"b.log", "2");
    scratch.WriteFile(L"c.txt", "3");
    EXPECT_EQ(top->Reload(false), Result::Success);
    EXPECT_EQ(Names(*top), std::vector<std::wstring>({L"a.txt", L"c.txt"}));
}

TEST(DiskFolders, RemoveEmptyFoldersOnlyOnceTheLastFileIsGone)
{
    ScratchFolder scratch;
    ::CreateDirectoryW((scratch / L"a").c_str(), nullptr);
    ::CreateDirectoryW((scratch / L"a\\b").c_str(), nullptr);
    ::CreateDirectoryW((scratch / L"a\\b\\c").c_str(), nullptr);
    scratch.WriteFile(L"a\\b\\c\\only.txt", "x");
    VirtualNameSpace root;
    auto* a = new VirtualNameSpace(&root, scratch / L"a", 0, nullptr);
    ASSERT_EQ(BaseNameSpace::AddChild(a, &root), Result::Success);
    ASSERT_EQ(a->Load(BaseNameSpace::kAllKinds, true), Result::Success);

    // One file at the bottom keeps c, b and a in place, and nothing is counted as removed.
    EXPECT_EQ(root.RemoveEmptyFolders(), 0u);
    BaseNameSpace* c = Child(*Child(*a, L"b"), L"c");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->CountChildren(BaseNameSpace::kAllKinds), 1u);

    // Takes the file out of the tree only; it is still on the disk. Whether a folder is empty is
    // therefore judged by its nodes, not by the disk.
    c->RemoveChildAt(0);
    // The whole chain goes in one call, since b is empty once c is gone and a once b is gone, yet
    // the result is 1 and not 3.
    EXPECT_EQ(root.RemoveEmptyFolders(), 1u);
    EXPECT_FALSE(root.HasChildren());
}

TEST(DiskFolders, RootDriveAndVirtualFolders)
{
    // The root's display name depends on the resource language, so it is fixed to English for the
    // comparison and set back to 0 at the end for the tests that follow.
    Base::SetResourceLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    VirtualNameSpace root;
    EXPECT_EQ(root.GetDisplayName(), L"Root");
    EXPECT_TRUE(root.IsFolder());
    EXPECT_EQ(root.GetFindData().dwFileAttributes, DWORD(FILE_ATTRIBUTE_DIRECTORY));

    auto* drive = new VirtualNameSpace(&root, L"C:\\", 0, nullptr);
    ASSERT_EQ(BaseNameSpace::AddChild(drive, &root), Result::Success);
    EXPECT_TRUE(drive->IsFolder());
    // A drive root counts as a folder without its find data having been read, so code can't rely
    // on that flag to recognise folders.
    EXPECT_FALSE(drive->GetCacheFlags() & VirtualNameSpace::kFindDataRead);
    EXPECT_EQ(drive->GetDisplayName(), L"");  // the adder names drive roots

    // An empty path with a name of its own makes a folder that exists only in the tree. Loading it
    // has nothing to read, but must still succeed and mark it as loaded.
    auto* made = new VirtualNameSpace(&root, L"", L"New folder", 1, nullptr);
    ASSERT_EQ(BaseNameSpace::AddChild(made, &root), Result::Success);
    EXPECT_EQ(made->GetDisplayName(), L"New folder");
    EXPECT_EQ(made->Load(BaseNameSpace::kAllKinds, false), Result::Success);
    EXPECT_TRUE(made->AreFilesLoaded());
    Base::SetResourceLanguage(0);
}

TEST(DiskFolders, MergeGivesClashingNamesANumberInAnyLetterCase)
{
    VirtualNameSpace target;
    auto* docs = new VirtualNameSpace(&target, L"", L"docs", 1, nullptr);
    ASSERT_EQ(BaseNameSpace::AddChild(docs, &target), Result::Success);

    VirtualNameSpace source;
    auto* incoming = new VirtualNameSpace(&source, L"", L"docs", 1, nullptr);
    ASSERT_EQ(BaseNameSpace::AddChild(incoming, &source), Result::Success);
    auto* inner = new VirtualNameSpace(incoming, L"", L"inner", 1, nullptr);
    ASSERT_EQ(BaseNameSpace::AddChild(inner, incoming), Result::Success);
    // AddChild accepts Docs next to docs; names that differ only in case are given numbers by the
    // merge, not by a plain add.
    auto* capital = new VirtualNameSpace(&source, L"", L"Docs", 1, nullptr);
    ASSERT_EQ(BaseNameSpace::AddChild(capital, &source), Result::Success);

    // The same node is merged twice, which works because a merge copies it and leaves the source
    // tree as it was.
    ASSERT_EQ(target.MergeNodes(&target, {incoming}), Result::Success);
    ASSERT_EQ(target.MergeNodes(&target, {incoming}), Result::Success);
    ASSERT_EQ(target.MergeNodes(&target, {capital}), Result::Success);
    // The number is the first one free when case is ignored: docs, (2) and (3) are taken, so Docs
    // becomes Docs (4) and keeps its capital letter.
    EXPECT_EQ(Names(target), std::vector<std::wstring>({L"docs", L"docs (2)", L"docs (3)", L"Docs (4)"}));
    EXPECT_EQ(Names(*target.FindChild(L"docs (2)")), std::vector<std::wstring>({L"inner"}));

    // In a target that holds only docs the same node becomes Docs (2), so the number depends on
    // the target and leaves no trace on the source.
    VirtualNameSpace other;
    auto* lower = new VirtualNameSpace(&other, L"", L"docs", 1, nullptr);
    ASSERT_EQ(BaseNameSpace::AddChild(lower, &other), Result::Success);
    ASSERT_EQ(other.MergeNodes(&other, {capital}), Result::Success);
    EXPECT_EQ(Names(other), std::vector<std::wstring>({L"docs", L"Docs (2)"}));
}

TEST(DiskFolders, CopiesAreDeepAndCarryOnlyTheSource)
{
    ScratchFolder scratch;
    ::CreateDirectoryW((scratch / L"sub").c_str(), nullptr);
    scratch.WriteFile(L"sub\\f.txt", "12345");
    FileFilterOptions filter;
    filter.extensions = {L"txt"};
    VirtualNameSpace root;
    VirtualNameSpace* top = AddDisk(root, scratch.Path(), &filter);
    ASSERT_EQ(top->Load(BaseNameSpace::kAllKinds, true), Result::Success);

    // The copied node itself takes over its total and loaded state, but the nodes below it don't,
    // as the checks further down show.
    VirtualNameSpace copy(*top);
    EXPECT_EQ(copy.GetAccumulatedSize(), 5u);
    EXPECT_TRUE(copy.AreFoldersLoaded());
    ASSERT_NE(copy.GetFilter(), nullptr);
    // The copy holds a filter of its own, so neither node depends on the other's.
    EXPECT_NE(copy.GetFilter(), top->GetFilter());
    VirtualNameSpace* sub = Child(copy, L"sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_NE(sub, Child(*top, L"sub"));
    // The children are new nodes that point to the copy as their parent. Pointing to the original
    // would send their size changes up the wrong tree.
    EXPECT_EQ(sub->GetParent(), &copy);
    EXPECT_EQ(sub->GetAccumulatedSize(), 0u);  // copies below the top start empty
    EXPECT_FALSE(sub->AreFilesLoaded());
    EXPECT_EQ(Names(*sub), std::vector<std::wstring>({L"f.txt"}));
    // The disk path survives in the copied children, so they still lead to the same files.
    EXPECT_EQ(Child(*sub, L"f.txt")->GetDiskPath(), scratch / L"sub\\f.txt");

    VirtualNameSpace assigned;
    // Assign must replace the children that are already there, so this one has to be gone
    // afterwards.
    auto* stale = new VirtualNameSpace(&assigned, L"", L"stale", 1, nullptr);
    ASSERT_EQ(BaseNameSpace::AddChild(stale, &assigned), Result::Success);
    assigned.Assign(*top);
    EXPECT_EQ(assigned.GetDiskPath(), top->GetDiskPath());
    EXPECT_EQ(Names(assigned), std::vector<std::wstring>({L"sub"}));
    // Assigning a node to itself must change nothing; clearing the children before copying would
    // lose them here.
    assigned.Assign(assigned);
    EXPECT_EQ(Names(assigned), std::vector<std::wstring>({L"sub"}));
}

TEST(DiskFolders, CancelStopsTheLoadAndKeepsWhatWasLoaded)
{
    ScratchFolder scratch;
    for (const wchar_t* name : {L"1", L"2", L"3", L"4"})
        scratch.WriteFile(name, "x");
    VirtualNameSpace root;
    // The three answers of no are used up by AddDisk, by the start of the load and by adding the
    // first file. The fourth question, right after that file, cancels, so exactly one child
    // remains.
    CountdownCancel cancel(3);
    // Set on the root before the disk node is added, because the node takes its source from the
    // tree and adding it already asks once.
    root.SetCancelSource(&cancel);
    VirtualNameSpace* top = AddDisk(root, scratch.Path());  // asks once
    EXPECT_EQ(top->GetCancelSource(), &cancel);
    // The load asks on entry, then once per child added and once after it.
    EXPECT_EQ(top->Load(BaseNameSpace::kAllKinds, false), Result::Cancelled);
    EXPECT_EQ(top->CountChildren(BaseNameSpace::kAllKinds), 1u);
    EXPECT_FALSE(top->AreFilesLoaded());
    // The cancel is reported even for a null child, so that question comes before the argument is
    // looked at.
    EXPECT_EQ(top->CanAddChild(nullptr), Result::Cancelled);
}

TEST(DiskFolders, SizesRefreshFromTheChildren)
{
    ScratchFolder scratch;
    scratch.WriteFile(L"one", "123");
    scratch.WriteFile(L"two", "4567");
    VirtualNameSpace root;
    // A virtual folder between the root and the disk folder shows that sizes pass through nodes
    // without a path. Each level must reach 3 + 4 = 7.
    auto* virtualFolder = new VirtualNameSpace(&root, L"", L"v", 1, nullptr);
    ASSERT_EQ(BaseNameSpace::AddChild(virtualFolder, &root), Result::Success);
    VirtualNameSpace* folder = AddDisk(*virtualFolder, scratch.Path());
    ASSERT_EQ(folder->Load(BaseNameSpace::kAllKinds, false), Result::Success);
    EXPECT_EQ(folder->GetAccumulatedSize(), 7u);
    EXPECT_EQ(virtualFolder->GetAccumulatedSize(), 7u);
    EXPECT_EQ(root.GetAccumulatedSize(), 7u);

    // Makes the totals above the folder wrong on purpose, 107 instead of 7, so that the refresh
    // has something to correct.
    folder->AddSizeToAncestors(100);
    EXPECT_EQ(root.GetAccumulatedSize(), 107u);
    // A refresh sums the files again from the bottom up.
    root.RefreshSize(true);
    EXPECT_EQ(folder->GetAccumulatedSize(), 7u);
    EXPECT_EQ(virtualFolder->GetAccumulatedSize(), 7u);
    EXPECT_EQ(root.GetAccumulatedSize(), 7u);
    EXPECT_EQ(Child(*folder, L"two")->GetAccumulatedSize(), 4u);
}

// Answers for one folder the way a folder the user may not read answers.
class DenyingFinder : public Base::FileSys::WinFileFinderImpl {
public:
    // Matches a search in any folder whose name starts with denied, and passes everything else,
    // null included, to the real finder.
    bool FindFirst(const wchar_t* pattern) override
    {
        if (pattern && std::wcsstr(pattern, L"\\denied")) {
            // Closing comes first so that no earlier search stays open and so that the close can't
            // overwrite the error code set after it.
            Close();
            ::SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        return WinFileFinderImpl::FindFirst(pattern);
    }
};

// The mode manager's side of the question: keeps each record it was sent
// and answers from a script.
class PromptRecorder : public ModeManager {
public:
    LRESULT HandleWorkerMessage(UINT message, WPARAM first, LPARAM second) override
    {
        if (message != VirtualNameSpace::kAccessDeniedMessage)
            return 0;
        // The first parameter points to the prompt and the second to the place for the answer. The
        // record is copied, so the tests can look at it after the sender is done with its own.
        prompts.push_back(*reinterpret_cast<const AccessDeniedPrompt*>(first));
        *reinterpret_cast<std::int32_t*>(second) = answers.empty() ? 0 : answers.front();
        // Each question uses up one answer. When the script runs out the answer is 0, and the
        // prompt is still recorded, so an unexpected question shows in the count.
        if (!answers.empty())
            answers.pop_front();
        return 0;
    }

    std::vector<AccessDeniedPrompt> prompts;
    std::deque<std::int32_t> answers;
};

class AccessDenied : public ::testing::Test {
protected:
    void SetUp() override
    {
        Base::SetResourceLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        ASSERT_TRUE(mediator_.CreateMessageWindow());
        // Connects the recorder to the mediator, through which a denied folder's question arrives.
        // The message window is created first, and setup stops if that fails.
        mediator_.SetModeManager(&recorder_);
        VirtualNameSpace::SetFinderFactory([]() -> std::unique_ptr<Base::FileSys::WinFileFinderImpl> {
            return std::make_unique<DenyingFinder>();
        });
        // The remembered answer is shared by all nodes, so a skip-all from an earlier test would
        // silence the questions this one waits for.
        VirtualNameSpace::ResetAccessDeniedAnswer();
        for (const wchar_t* name : {L"denied1", L"denied2", L"open"})
            ::CreateDirectoryW((scratch_ / name).c_str(), nullptr);
        scratch_.WriteFile(L"open\\inside.txt", "x");
    }
    void TearDown() override
    {
        VirtualNameSpace::SetFinderFactory(nullptr);
        VirtualNameSpace::ResetAccessDeniedAnswer();
        // The recorder is declared after the mediator and so is destroyed before it; the mediator
        // must not be left holding its address. The finder factory and the answer are static and
        // would otherwise reach into later tests.
        mediator_.SetModeManager(nullptr);
        Base::SetResourceLanguage(0);
    }

    // One add operation over the scratch tree.
    Base::ResultWord LoadTree(VirtualNameSpace& root)
    {
        // Points into the tree of the root passed in, so it is valid only while that root lives,
        // and a second call replaces it.
        top_ = AddDisk(root, scratch_.Path());
        return top_->Load(BaseNameSpace::kAllKinds, true);
    }

    ScratchFolder scratch_;
    Mediator mediator_;
    PromptRecorder recorder_;
    VirtualNameSpace* top_ = nullptr;
};

TEST_F(AccessDenied, TheQuestionReachesTheModeManagerAndSkipKeepsGoing)
{
    recorder_.answers = {VirtualNameSpace::kSkipFolder, VirtualNameSpace::kSkipFolder};
    VirtualNameSpace root;
    EXPECT_EQ(LoadTree(root), Result::Success);
    ASSERT_EQ(recorder_.prompts.size(), 2u);
    const AccessDeniedPrompt& prompt = recorder_.prompts[0];
    EXPECT_EQ(prompt.style, 0x30u);
    // Either folder may be asked about first; the test doesn't depend on the order of the walk.
    EXPECT_TRUE(prompt.itemText == scratch_ / L"denied1" || prompt.itemText == scratch_ / L"denied2")
        << prompt.itemText;
    EXPECT_EQ(prompt.messageText, L"Access denied. Skip and continue?");

    VirtualNameSpace* top = top_;
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(Names(*top), std::vector<std::wstring>({L"denied1", L"denied2", L"open"}));
    // A denied folder stays unloaded, so a later load tries again.
    EXPECT_FALSE(Child(*top, L"denied1")->AreFilesLoaded());
    EXPECT_EQ(Names(*Child(*top, L"open")), std::vector<std::wstring>({L"inside.txt"}));
}

TEST_F(AccessDenied, SkipAllAsksOnceUntilTheNextAddOperation)
{
    // One answer for two denied folders: a second question would still be recorded and raise the
    // count above 1.
    recorder_.answers = {VirtualNameSpace::kSkipAllFolders};
    VirtualNameSpace first;
    EXPECT_EQ(LoadTree(first), Result::Success);
    EXPECT_EQ(recorder_.prompts.size(), 1u);
    VirtualNameSpace again;
    EXPECT_EQ(LoadTree(again), Result::Success);
    // Still 1 after a load into a different root, so the answer is kept outside the tree.
    EXPECT_EQ(recorder_.prompts.size(), 1u);

    {
        // Creating an adder marks the start of a new add operation and makes the loads forget the
        // skip-all.
        NamespaceAdder nextAddOperation;
    }
    VirtualNameSpace next;
    EXPECT_EQ(LoadTree(next), Result::Success);
    // One earlier prompt plus one for each denied folder. The script is empty by now, so both get
    // 0, which also lets the load go on to Success.
    EXPECT_EQ(recorder_.prompts.size(), 3u);
}

TEST_F(AccessDenied, CancelStopsTheLoadAndKeepsWhatWasRead)
{
    recorder_.answers = {VirtualNameSpace::kCancelLoad};
    VirtualNameSpace root;
    EXPECT_EQ(LoadTree(root), Result::Cancelled);
    // The load stops at the first denied folder and never asks about the second.
    EXPECT_EQ(recorder_.prompts.size(), 1u);
    ASSERT_EQ(root.GetChildren().size(), 1u);
    // All three folders are there because a folder's own entries are added before the walk goes
    // down into them, so cancelling below doesn't undo them.
    EXPECT_EQ(root.GetChildren()[0]->CountChildren(BaseNameSpace::kAllKinds), 3u);
}

// The host made <fixture>\top\sub\file.txt and two links: top\sub\back
// leading to top and top\sub\loop leading to sub itself.
TEST(DiskFolderLinks, AFolderReachedAgainThroughALinkIsNotWalked)
{
    const char* fixture = std::getenv("MEKTO_LINK_FIXTURE");
    if (!fixture)
        GTEST_SKIP() << "runs with the host's link fixture";
    // Widens the path byte by byte, which is right only for plain ASCII, so the fixture has to lie
    // under such a path.
    const std::wstring folder(fixture, fixture + std::strlen(fixture));
    VirtualNameSpace root;
    VirtualNameSpace* top = AddDisk(root, folder + L"\\top");
    // Without a check for folders already visited, this recursive load would go round from top to
    // sub to back and into top again without end.
    ASSERT_EQ(top->Load(BaseNameSpace::kAllKinds, true), Result::Success);
    VirtualNameSpace* sub = Child(*top, L"sub");
    ASSERT_NE(sub, nullptr);
    // Both links are missing from the children altogether, not merely left unloaded, so file.txt
    // is the only leaf counted below.
    EXPECT_EQ(Names(*sub), std::vector<std::wstring>({L"file.txt"}));
    std::wstring path;
    EXPECT_EQ(top->CheckPathLength(path), 1u);
    EXPECT_EQ(root.CountLeaves(), 1u);
}

} // namespace
