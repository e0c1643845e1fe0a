// The browsing tree's node: its order, its cursors, loads, removals, paths
// and the path-length check, on a small node kind of the test's own.

#include "ui/controllers/BaseNameSpace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace Result = Base::Result;

// The smallest node that can be built: a flag makes it a folder or a file, and its name is also
// its display name. It notes the kinds of every LoadChildren call before passing them on, so tests
// can see what Load really asked for. A default-built node is a nameless folder, used as the root.
class TestNode : public BaseNameSpace {
public:
    TestNode() = default;
    TestNode(BaseNameSpace* parent, const std::wstring& name, bool folder)
        : BaseNameSpace(parent, name), folder_(folder)
    {
    }

    std::uint32_t GetKind() const override { return 0; }
    std::wstring MakeDisplayName() const override { return GetName(); }
    bool IsFolder() const override { return folder_; }
    BaseNameSpace* Clone() const override { return new TestNode(*this); }
    Base::ResultWord LoadChildren(std::uint32_t kinds) override
    {
        loadedKinds.push_back(kinds);
        return BaseNameSpace::LoadChildren(kinds);
    }

    std::vector<std::uint32_t> loadedKinds;

private:
    bool folder_ = true;
};

// Passing the parent to the constructor does not put the node among the children; AddChild does
// that, and from then on the tree owns the node.
TestNode* Add(BaseNameSpace& parent, const std::wstring& name, bool folder)
{
    auto* child = new TestNode(&parent, name, folder);
    EXPECT_EQ(BaseNameSpace::AddChild(child, &parent), Result::Success);
    return child;
}

std::vector<std::wstring> Names(const BaseNameSpace& node)
{
    std::vector<std::wstring> names;
    for (const BaseNameSpace* child : node.GetChildren())
        names.push_back(child->GetName());
    return names;
}

// Every child an enumeration of the kinds yields, the enumeration ended.
std::vector<std::wstring> Enumerate(BaseNameSpace& node, std::uint32_t kinds)
{
    // BeginEnum already yields the first child and leaves the cursor on the second, so the loop
    // stores a name before it steps.
    std::vector<std::wstring> names;
    std::uint32_t index = 0;
    BaseNameSpace* child = nullptr;
    Base::ResultWord step = node.BeginEnum(kinds, &index, &child);
    // This answer comes without a cursor, so there is nothing to end. When children exist but none
    // match, a cursor is handed out and EndEnum is still due.
    if (step == BaseNameSpace::kNoChildren)
        return names;
    while (step == Result::Success) {
        names.push_back(child->GetName());
        step = node.NextChild(index, &child);
    }
    node.EndEnum(index);
    return names;
}

struct OrderCase {
    const wchar_t* first;
    bool firstFolder;
    const wchar_t* second;
    bool secondFolder;
    std::vector<std::wstring> sorted;
};

TEST(NameSpaceTree, SortsFoldersFirstThenByCodeUnit)
{
    // Names compare by code unit: "B" (0x42) goes before "a" (0x61), and "b10" before "b2" because
    // "1" is less than "2".
    const OrderCase cases[] = {
        {L"A", false, L"B", true, {L"B", L"A"}},   // folder before file
        {L"a", true, L"B", true, {L"B", L"a"}},    // no case folding
        {L"ab", false, L"a", false, {L"a", L"ab"}}, // a prefix sorts first
        {L"b2", false, L"b10", false, {L"b10", L"b2"}},
    };
    for (const OrderCase& c : cases) {
        TestNode root;
        Add(root, c.first, c.firstFolder);
        Add(root, c.second, c.secondFolder);
        // AddChild leaves the children in the order of adding. Load sorts them all, files
        // included, even when asked for folders alone.
        EXPECT_EQ(root.Load(BaseNameSpace::kFolders, false), Result::Success);
        EXPECT_EQ(Names(root), c.sorted) << c.first << L" " << c.second;
    }
}

TEST(NameSpaceTree, SortIsStableForEqualNames)
{
    TestNode root;
    TestNode* first = Add(root, L"same", false);
    // Sorting moves this folder to the front, and the two equal files have to keep their order
    // behind it. Equal names are accepted by AddChild.
    Add(root, L"a", true);
    TestNode* second = Add(root, L"same", false);
    root.SortChildren();
    ASSERT_EQ(root.GetChildren().size(), 3u);
    EXPECT_EQ(root.GetChildren()[1], first);
    EXPECT_EQ(root.GetChildren()[2], second);
}

TEST(NameSpaceTree, EnumerationAnswers)
{
    TestNode empty;
    // An arbitrary start value that shows whether BeginEnum wrote to the index.
    std::uint32_t index = 77;
    BaseNameSpace* child = nullptr;
    EXPECT_EQ(empty.BeginEnum(BaseNameSpace::kAllKinds, &index, &child), BaseNameSpace::kNoChildren);
    EXPECT_EQ(index, 77u);  // no cursor handed out
    EXPECT_EQ(empty.NextChild(0, &child), Result::BadArgument);

    TestNode root;
    TestNode* file = Add(root, L"f", false);
    // A file refuses with its own answer, so a caller can tell a wrong node from a wrong cursor.
    EXPECT_EQ(file->BeginEnum(BaseNameSpace::kAllKinds, &index, &child), Result::NotAllowed);
    EXPECT_EQ(file->NextChild(0, &child), Result::NotAllowed);
    EXPECT_EQ(root.BeginEnum(BaseNameSpace::kAllKinds, nullptr, &child), Result::BadArgument);

    TestNode folders;
    Add(folders, L"x", true);
    Add(folders, L"y", true);
    // There are children but no file among them: the enumeration is over at once, yet it has a
    // cursor that must be ended.
    EXPECT_EQ(folders.BeginEnum(BaseNameSpace::kFiles, &index, &child), Result::SuccessUsedUp);
    EXPECT_EQ(folders.NextChild(index + 1, &child), Result::BadArgument);  // never handed out
    folders.EndEnum(index);
    EXPECT_EQ(folders.NextChild(index, &child), Result::BadArgument);  // its array was emptied

    EXPECT_EQ(Enumerate(root, BaseNameSpace::kFiles), std::vector<std::wstring>({L"f"}));
    EXPECT_TRUE(Enumerate(root, BaseNameSpace::kFolders).empty());
}

TEST(NameSpaceTree, RemovingTheChildUnderACursorMovesItToTheNext)
{
    TestNode root;
    Add(root, L"a", false);
    Add(root, L"b", false);
    Add(root, L"c", false);
    Add(root, L"d", false);
    std::uint32_t outer = 0;
    std::uint32_t inner = 0;
    BaseNameSpace* child = nullptr;
    BaseNameSpace* other = nullptr;
    ASSERT_EQ(root.BeginEnum(BaseNameSpace::kAllKinds, &outer, &child), Result::Success);
    ASSERT_EQ(root.NextChild(outer, &child), Result::Success);  // the outer cursor now stands on c
    ASSERT_EQ(root.BeginEnum(BaseNameSpace::kAllKinds, &inner, &other), Result::Success);
    EXPECT_EQ(other->GetName(), L"a");  // the inner cursor stands on b

    // c stood at position 2, where the outer cursor was. After the removal d has that position, so
    // the next step yields d and skips nothing.
    root.RemoveChildAt(root.FindChildPosition(root.FindChild(L"c")));
    ASSERT_EQ(root.NextChild(outer, &child), Result::Success);
    EXPECT_EQ(child->GetName(), L"d");
    // Both cursors have to move back by one. The inner one stood on b at position 1, which is now
    // 0; left alone it would yield d.
    root.RemoveChildAt(0);  // a, before both cursors
    ASSERT_EQ(root.NextChild(inner, &other), Result::Success);
    EXPECT_EQ(other->GetName(), L"b");
    // The outer cursor had passed d, the last child, and must still stand at the end after the
    // shift.
    EXPECT_EQ(root.NextChild(outer, &child), Result::SuccessUsedUp);
    root.EndEnum(inner);
    root.EndEnum(outer);
    EXPECT_EQ(root.NextChild(outer, &child), Result::BadArgument);
}

TEST(NameSpaceTree, LoadAsksOnlyForKindsNotYetLoaded)
{
    TestNode root;
    EXPECT_EQ(root.Load(0, false), Result::BadArgument);
    // Even with no children to find, the kind is now marked as loaded, which the second call below
    // relies on.
    EXPECT_EQ(root.Load(BaseNameSpace::kFolders, false), Result::Success);
    Add(root, L"b", true);
    Add(root, L"a", true);
    // Already loaded: nothing is asked, the answer is 0, the children are sorted.
    EXPECT_EQ(root.Load(BaseNameSpace::kFolders, false), 0u);
    EXPECT_EQ(root.loadedKinds, std::vector<std::uint32_t>({1}));
    EXPECT_EQ(Names(root), std::vector<std::wstring>({L"a", L"b"}));

    EXPECT_EQ(root.Load(BaseNameSpace::kAllKinds, false), Result::Success);
    // All kinds are 3, and folders (1) were already loaded, so only the remaining 2 is asked for.
    EXPECT_EQ(root.loadedKinds, std::vector<std::uint32_t>({1, 2}));

    // Recursion hands every folder child the kinds of the call.
    auto* a = static_cast<TestNode*>(root.FindChild(L"a"));
    // The root has everything by now and is not asked again, but the recursion still reaches its
    // folders. Nothing was loaded in a, so it is asked for all of 3.
    EXPECT_EQ(root.Load(BaseNameSpace::kAllKinds, true), Result::Success);
    EXPECT_EQ(a->loadedKinds, std::vector<std::uint32_t>({3}));
    EXPECT_TRUE(a->AreFilesLoaded() && a->AreFoldersLoaded());

    TestNode file(nullptr, L"f", false);
    // A file has no children to load, so the call is refused and not answered with an empty
    // success.
    EXPECT_EQ(file.Load(BaseNameSpace::kAllKinds, false), Result::NotAllowed);
}

TEST(NameSpaceTree, CheckPathLengthPassesAt256AndReportsThePathAt257)
{
    TestNode root;
    TestNode* folder = Add(root, std::wstring(200, L'd'), true);
    // "d...d\" is 201 characters: 55 more make 256, 56 make 257.
    Add(*folder, std::wstring(55, L'f'), false);
    std::wstring path;
    // An answer of 1 means that every path fits. The nameless root adds neither a name nor a
    // backslash to the length.
    EXPECT_EQ(root.CheckPathLength(path), 1u);
    TestNode* deep = Add(*folder, std::wstring(56, L'g'), false);
    // One path that is too long is enough for 0, and path then names the node: 200 + 1 + 56 = 257.
    EXPECT_EQ(root.CheckPathLength(path), 0u);
    EXPECT_EQ(path, deep->GetPath());
    EXPECT_EQ(path.size(), 257u);
}

TEST(NameSpaceTree, PathsBelowARootWithoutName)
{
    TestNode root;
    TestNode* x = Add(root, L"x", true);
    TestNode* y = Add(*x, L"y", false);
    EXPECT_EQ(x->GetPath(), L"x");
    EXPECT_EQ(y->GetPath(), L"x\\y");
    // The root itself has depth 0, so y below x has 2.
    EXPECT_EQ(y->GetDepth(), 2u);
    EXPECT_EQ(y->GetRoot(), &root);
    EXPECT_EQ(root.GetPathBelowRoot(), L"");

    TestNode named(nullptr, L"C:", true);
    TestNode* z = Add(named, L"z", false);
    EXPECT_EQ(z->GetPath(), L"C:\\z");
    // A root that has a name keeps it in this path too, so here the result equals GetPath.
    EXPECT_EQ(z->GetPathBelowRoot(), L"C:\\z");
}

TEST(NameSpaceTree, CountsFindsAndRefuses)
{
    TestNode root;
    TestNode* docs = Add(root, L"Docs", true);
    Add(*docs, L"a.txt", false);
    TestNode* sub = Add(*docs, L"sub", true);
    Add(*sub, L"b.txt", false);
    Add(*sub, L"c.txt", false);
    Add(root, L"empty", true);
    TestNode* file = Add(root, L"top.txt", false);

    EXPECT_EQ(root.CountLeaves(), 5u);  // a, b, c, the empty folder and top.txt
    // Unlike CountLeaves, this counts direct children only: Docs, empty and top.txt.
    EXPECT_EQ(root.CountChildren(BaseNameSpace::kAllKinds), 3u);
    EXPECT_EQ(root.CountChildren(BaseNameSpace::kFolders), 2u);
    EXPECT_EQ(root.CountChildren(BaseNameSpace::kFiles), 1u);
    EXPECT_EQ(file->CountChildren(BaseNameSpace::kAllKinds), 0u);
    for (const wchar_t* spelling : {L"docs", L"DOCS", L"Docs", L"dOcS"})
        EXPECT_EQ(root.FindChild(spelling), docs) << spelling;
    // Case is ignored, but the whole name has to match; the start of a name is not enough.
    EXPECT_EQ(root.FindChild(L"doc"), nullptr);

    auto* orphan = new TestNode(nullptr, L"o", false);
    // A file cannot take children. The refused node gets no parent and stays with the caller,
    // which is why the test deletes it.
    EXPECT_EQ(BaseNameSpace::AddChild(orphan, file), Result::NotAllowed);
    EXPECT_EQ(orphan->GetParent(), nullptr);
    delete orphan;

    // Removes the folder together with its two files, so sub must not be used afterwards.
    sub->DeleteFromParent();
    EXPECT_EQ(Names(*docs), std::vector<std::wstring>({L"a.txt"}));
}

// What to remove, and the names left in the root and in docs. An empty docsLeft goes with cases in
// which docs itself is removed.
struct RemoveCase {
    std::uint32_t kinds;
    bool recursive;
    std::vector<std::wstring> rootLeft;
    std::vector<std::wstring> docsLeft;
};

TEST(NameSpaceTree, RemoveChildrenByKind)
{
    const RemoveCase cases[] = {
        {BaseNameSpace::kAllKinds, false, {}, {}},
        {BaseNameSpace::kFolders, false, {L"top.txt"}, {}},
        {BaseNameSpace::kFiles, false, {L"docs"}, {L"a.txt", L"sub"}},
        {BaseNameSpace::kFiles, true, {L"docs"}, {L"sub"}},
    };
    for (const RemoveCase& c : cases) {
        TestNode root;
        // Sets both loaded marks first, so that the checks below can see which of them the removal
        // clears.
        ASSERT_EQ(root.Load(BaseNameSpace::kAllKinds, false), Result::Success);
        TestNode* docs = Add(root, L"docs", true);
        Add(*docs, L"a.txt", false);
        Add(*docs, L"sub", true);
        Add(root, L"top.txt", false);
        std::uint32_t index = 0;
        BaseNameSpace* child = nullptr;
        // Opened before the removal, to check afterwards that the cursor no longer answers.
        ASSERT_EQ(root.BeginEnum(BaseNameSpace::kAllKinds, &index, &child), Result::Success);

        // Without recursion only direct children go, so docs keeps a.txt; with it, files also go
        // from the folders that stay. A removed folder takes its contents along.
        root.RemoveChildren(c.kinds, c.recursive);
        EXPECT_EQ(Names(root), c.rootLeft) << c.kinds << c.recursive;
        // FindChild gives null once docs is removed, so the lookup is made only when docs should
        // still be there.
        if (!c.docsLeft.empty()) {
            EXPECT_EQ(Names(*root.FindChild(L"docs")), c.docsLeft) << c.kinds << c.recursive;
        }
        // Only the marks of the removed kinds are cleared, so a later Load asks for those kinds
        // again and not for the rest.
        EXPECT_EQ(root.AreFoldersLoaded(), (c.kinds & BaseNameSpace::kFolders) == 0);
        EXPECT_EQ(root.AreFilesLoaded(), (c.kinds & BaseNameSpace::kFiles) == 0);
        // RemoveChildAt moves the cursors along, but RemoveChildren ends them, even when some
        // children are left.
        EXPECT_EQ(root.NextChild(index, &child), Result::BadArgument);  // cursors are gone
    }
}

TEST(NameSpaceTree, UniqueChildNamesIgnoreCase)
{
    TestNode root;
    Add(root, L"report.txt", false);
    Add(root, L"REPORT (2).TXT", false);
    // Has the root as its parent but is not among its children, so it cannot clash with itself.
    TestNode candidate(&root, L"Report.txt", false);
    // Plain "Report.txt" and number 2 are both taken when case is ignored, so the result is 3. The
    // number goes before the extension, and the candidate's own spelling is kept.
    EXPECT_EQ(MakeUniqueChildName(candidate), L"Report (3).txt");
    TestNode fresh(&root, L"other", true);
    // A free name comes back unchanged, without a number.
    EXPECT_EQ(MakeUniqueChildName(fresh), L"other");
}

} // namespace
