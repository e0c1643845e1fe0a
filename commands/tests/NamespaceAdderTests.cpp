// The virtual folder tree adder: disk paths added (operation 1), nodes moved
// (2) and copied (3) inside the tree of the new-archive dialog, on the
// adder's thread while this thread, the UI thread with the mediator's
// window, answers the conflict questions from a scripted mode manager.

#include "app/Mediator.h"
#include "jobs/JobWindow.h"
#include "platform/PathTokenizer.h"
#include "platform/tests/ScratchFolder.h"
#include "support/CommandTestSupport.h"
#include "tree/TreeTestSupport.h"
#include "ui/controllers/NamespaceAdder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <deque>
#include <functional>
#include <string>

using Base::ResultWord;
using TreeTest::ScriptedModeManager;

namespace {

// A FILETIME counts in units of 100 nanoseconds.
constexpr std::uint64_t kTicksPerSecond = 10000000;

// The tree below a node: "name size" lines, children indented, in list order.
std::wstring Describe(const BaseNameSpace& node, int depth = 0)
{
    std::wstring text;
    for (const BaseNameSpace* child : node.GetChildren()) {
        const auto* disk = dynamic_cast<const VirtualNameSpace*>(child);
        text += std::wstring(static_cast<std::size_t>(depth) * 2, L' ') + child->GetName();
        // A folder shows the sum kept for it, a file its own size. A node of another class gets
        // its name alone.
        if (disk)
            text += L" " + std::to_wstring(child->IsFolder() ? disk->GetAccumulatedSize() : disk->GetFileSize());
        text += L"\n" + Describe(*child, depth + 1);
    }
    return text;
}

// Nodes below `node` (itself included) whose cancel question goes to `source`.
int NodesAsking(BaseNameSpace& node, const NameSpaceCancelSource* source)
{
    // A node that is not a VirtualNameSpace counts as 0, but its children are still visited.
    const auto* disk = dynamic_cast<const VirtualNameSpace*>(&node);
    int count = disk && disk->GetCancelSource() == source ? 1 : 0;
    for (BaseNameSpace* child : node.GetChildren())
        count += NodesAsking(*child, source);
    return count;
}

// Each test fills the answer queues, builds a request and passes it to Run. The adder's questions
// reach mode_ through the mediator while Run pumps messages, and each question takes the front
// answer of its queue. The tree in root_ outlives the jobs, so several runs can build on each
// other.
class NamespaceAdderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mediator_.SetModeManager(&mode_);
        ASSERT_TRUE(mediator_.CreateMessageWindow());
        mode_.answerFile = [this](FileConflictQuery& query) {
            // The assertion leaves only this lambda: the question stays unanswered and the test
            // goes on, marked as failed.
            ASSERT_FALSE(fileAnswers_.empty()) << "an unexpected file question";
            const FileConflictQuery& answer = fileAnswers_.front();
            // Only the answer fields are copied; the names and sizes in the question stay as the
            // adder gave them.
            query.decision = answer.decision;
            query.timeRule = answer.timeRule;
            query.applyToAll = answer.applyToAll;
            query.outcome = answer.outcome;
            fileAnswers_.pop_front();
            if (whileAsked_)
                whileAsked_(*running_);
        };
        mode_.answerFolder = [this](FolderConflictQuery& query) {
            ASSERT_FALSE(folderAnswers_.empty()) << "an unexpected folder question";
            query.answer = folderAnswers_.front();
            folderAnswers_.pop_front();
        };
    }
    void TearDown() override
    {
        // The window goes first, then the mode manager is detached. mode_ is declared after
        // mediator_ and so destroyed before it, and the mediator must not keep a pointer to it.
        mediator_.DestroyMessageWindow();
        mediator_.SetModeManager(nullptr);
    }

    // A file with its last-write time `seconds` after 2001-01-01.
    std::wstring File(const std::wstring& name, std::size_t size, std::uint64_t seconds = 0)
    {
        std::wstring folder = name;
        // Makes each parent from the top down, as CreateDirectoryW makes only one level: for
        // f\g\deep.bin first f, then f\g. A folder that already exists makes the call fail, which
        // does no harm here.
        for (std::size_t slash = folder.find(L'\\'); slash != std::wstring::npos; slash = folder.find(L'\\', slash + 1))
            ::CreateDirectoryW((scratch_ / folder.substr(0, slash)).c_str(), nullptr);
        const std::wstring path = scratch_.WriteFile(name, std::string(size, 'x'));
        // The third member is the day of the week, which the conversion ignores; the fourth is the
        // day of the month.
        SYSTEMTIME base {2001, 1, 0, 1, 0, 0, 0, 0};
        FILETIME time {};
        ::SystemTimeToFileTime(&base, &time);
        // The two halves are joined before adding, so that a carry out of the low 32 bits reaches
        // the high ones.
        const std::uint64_t ticks = ((std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime)
            + seconds * kTicksPerSecond;
        time.dwLowDateTime = static_cast<DWORD>(ticks);
        time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
        // The right to write attributes is enough to set the time, and OPEN_EXISTING keeps the
        // content. The two null times below leave creation and access time alone.
        Base::UniqueHandle file(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
        ::SetFileTime(file.get(), nullptr, nullptr, &time);
        return path;
    }
    std::wstring Folder(const std::wstring& name)
    {
        ::CreateDirectoryW((scratch_ / name).c_str(), nullptr);
        return scratch_ / name;
    }

    // Runs one job to its 32805 and answers its result.
    ResultWord Run(NamespaceAdderRequest request)
    {
        JobTest::JobWindow window;
        // The request is a copy, so the values filled in here do not reach the caller's, which
        // some tests change slightly and run again.
        request.window = window.Handle();
        if (!request.target)
            request.target = &root_;
        request.errorText = &errorText_;
        NamespaceAdder adder;
        running_ = &adder;
        // 0 stands for a job that did not start or did not finish in time. No test expects it, so
        // it shows up as a failure.
        if (!adder.Start(&request) || !adder.Resume())
            return 0;
        // Pumping is what lets the questions be answered on this thread. The finish message alone
        // does not show that the adder's thread is through, hence the wait before the tree is
        // examined.
        const bool ended = window.PumpUntil([&] { return !window.Of(JobMessage::JobFinished).empty(); });
        adder.WaitForEnd();
        adder.Stop();
        running_ = nullptr;
        // The adder goes with this call, the nodes it made stay, wherever in
        // the tree they are: none may ask it.
        EXPECT_EQ(NodesAsking(*request.target->GetRoot(), &adder), 0);
        return ended ? static_cast<ResultWord>(window.Of(JobMessage::JobFinished)[0].first) : 0;
    }
    ResultWord AddPaths(std::vector<std::wstring> paths, BaseNameSpace* target = nullptr)
    {
        NamespaceAdderRequest request;
        request.operation = NamespaceAdderRequest::kAddPaths;
        request.paths = std::move(paths);
        request.target = target;
        return Run(request);
    }
    // An answer that was given has outcome 1. The cancel test fills in its query by hand because
    // it needs another outcome.
    static FileConflictQuery Answer(std::int32_t decision, std::int32_t timeRule = FileConflictQuery::kAlways)
    {
        FileConflictQuery answer;
        answer.decision = decision;
        answer.timeRule = timeRule;
        answer.outcome = 1;
        return answer;
    }

    Mediator mediator_;
    ScriptedModeManager mode_;
    MektoTest::ScratchFolder scratch_;
    VirtualNameSpace root_;
    std::wstring errorText_;
    // An answer left in a queue raises no error by itself, so a test that depends on a question
    // being asked also checks how many were recorded.
    std::deque<FileConflictQuery> fileAnswers_;
    std::deque<std::int32_t> folderAnswers_;
    // Runs on this thread after each file question was answered.
    std::function<void(NamespaceAdder&)> whileAsked_;
    // Set by Run for the length of a job, so that whileAsked_ can reach the adder from inside a
    // question.
    NamespaceAdder* running_ = nullptr;
};

TEST_F(NamespaceAdderTest, KeepingBothCountsOnFromTwoAndEveryFileCountsOnce)
{
    ASSERT_EQ(AddPaths({File(L"a\\x.txt", 10)}), 1u);
    fileAnswers_ = {Answer(FileConflictQuery::kKeepBoth), Answer(FileConflictQuery::kKeepBoth)};
    ASSERT_EQ(AddPaths({File(L"b\\x.txt", 20)}), 1u);
    ASSERT_EQ(AddPaths({File(L"c\\x.txt", 30)}), 1u);
    ASSERT_EQ(mode_.fileQuestions.size(), 2u);
    EXPECT_EQ(mode_.fileQuestions[0].suggestedName, L"x (2).txt");
    // The name with 2 is taken by now, so the count goes on to 3. The question still names x.txt
    // as the existing file, with its size of 10, because that is the name the new file asked for.
    EXPECT_EQ(mode_.fileQuestions[1].suggestedName, L"x (3).txt");
    EXPECT_EQ(mode_.fileQuestions[1].existingName, L"x.txt");
    EXPECT_EQ(mode_.fileQuestions[1].newPath, scratch_ / L"c\\x.txt");
    EXPECT_EQ(mode_.fileQuestions[1].newSize, 30u);
    EXPECT_EQ(mode_.fileQuestions[1].existingSize, 10u);
    EXPECT_EQ(Describe(root_), L"x.txt 10\nx (2).txt 20\nx (3).txt 30\n");
    // Keeping both replaces nothing, so all three sizes count: 10 + 20 + 30.
    EXPECT_EQ(root_.GetAccumulatedSize(), 60u);
}

TEST_F(NamespaceAdderTest, AFolderCountsItsFilesOnceInEachFolderUpToTheRoot)
{
    File(L"f\\g\\deep.bin", 10);
    File(L"f\\top.bin", 5);
    auto* holder = new VirtualNameSpace(&root_, L"", L"holder", 1, nullptr);
    ASSERT_EQ(BaseNameSpace::AddChild(holder, &root_), 1u);
    // The target lies below the root, so the sizes have to climb past it to root_.
    ASSERT_EQ(AddPaths({Folder(L"f")}, holder), 1u);
    const auto* f = dynamic_cast<VirtualNameSpace*>(holder->FindChild(L"f"));
    ASSERT_NE(f, nullptr);
    const auto* g = dynamic_cast<VirtualNameSpace*>(f->FindChild(L"g"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetAccumulatedSize(), 10u);
    // 10 from g and 5 of its own. Were the deep file counted once on arrival and again with its
    // folder, this would be 25.
    EXPECT_EQ(f->GetAccumulatedSize(), 15u);
    EXPECT_EQ(holder->GetAccumulatedSize(), 15u);
    EXPECT_EQ(root_.GetAccumulatedSize(), 15u);
}

TEST_F(NamespaceAdderTest, TheTimeRulesReplaceOnlyTheNewerOrTheOlderFile)
{
    struct Case {
        std::int32_t rule;
        std::uint64_t newSeconds;
        bool replaced;
    };
    // The old file is always dated at 100 seconds, so 50 is older and 200 newer. The decision is
    // to replace in each row; only the rule can keep the old file.
    const Case cases[] = {
        {FileConflictQuery::kWhenNewer, 50, false},
        {FileConflictQuery::kWhenNewer, 200, true},
        {FileConflictQuery::kWhenOlder, 200, false},
        {FileConflictQuery::kWhenOlder, 50, true},
        {FileConflictQuery::kAlways, 100, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        // A fresh tree and a fresh disk folder for each case, so that neither nodes nor files of
        // an earlier round cause a conflict.
        VirtualNameSpace root;
        const std::wstring folder = L"t" + std::to_wstring(++round);
        ASSERT_EQ(AddPaths({File(folder + L"\\old\\same.txt", 1, 100)}, &root), 1u);
        fileAnswers_ = {Answer(FileConflictQuery::kReplace, c.rule)};
        ASSERT_EQ(AddPaths({File(folder + L"\\new\\same.txt", 2, c.newSeconds)}, &root), 1u);
        EXPECT_EQ(Describe(root), c.replaced ? L"same.txt 2\n" : L"same.txt 1\n") << round;
        // Replacing must take the old size out again: 2, not 1 + 2.
        EXPECT_EQ(root.GetAccumulatedSize(), c.replaced ? 2u : 1u) << round;
    }
}

TEST_F(NamespaceAdderTest, MergingAFolderAddsItsContentsAndSizesOnce)
{
    File(L"one\\box\\a.txt", 3);
    File(L"two\\box\\b.txt", 4);
    ASSERT_EQ(AddPaths({Folder(L"one\\box")}), 1u);
    folderAnswers_ = {FolderConflictQuery::kMerge};
    ASSERT_EQ(AddPaths({Folder(L"two\\box")}), 1u);
    ASSERT_EQ(mode_.folderQuestions.size(), 1u);
    EXPECT_EQ(mode_.folderQuestions[0].existingPath, L"box");
    // Merging must not leave a second box beside the first.
    ASSERT_EQ(root_.GetChildren().size(), 1u);
    const auto* box = dynamic_cast<VirtualNameSpace*>(root_.FindChild(L"box"));
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->FindChild(L"a.txt"), nullptr);
    EXPECT_NE(box->FindChild(L"b.txt"), nullptr);
    // 3 from the first folder and 4 from the second. The size already counted must not be added
    // again by the merge, neither here nor in the root.
    EXPECT_EQ(box->GetAccumulatedSize(), 7u);
    EXPECT_EQ(root_.GetAccumulatedSize(), 7u);
}

TEST_F(NamespaceAdderTest, UpperPathsReuseOrMakeTheParentFolders)
{
    const std::wstring file = File(L"a\\b\\c.txt", 5);
    const std::wstring other = File(L"a\\d.txt", 6);
    NamespaceAdderRequest request;
    request.operation = NamespaceAdderRequest::kAddPaths;
    request.includeUpperPaths = 1;
    request.paths = {file};
    // The first run makes the whole chain of folders; the second finds all of it in place and adds
    // only d.txt.
    ASSERT_EQ(Run(request), 1u);
    request.paths = {other};
    ASSERT_EQ(Run(request), 1u);

    // Every folder of the scratch path, down from the drive.
    PathTokenizer components(file.c_str());
    const BaseNameSpace* node = &root_;
    // Starts at 1 to leave out the drive and stops before the last component, the file name.
    for (std::size_t j = 1; j + 1 < components.GetComponentCount(); ++j) {
        // One chain down to "a", which holds "b" and "d.txt".
        if (j + 3 <= components.GetComponentCount()) {
            ASSERT_EQ(node->GetChildren().size(), 1u) << j;
        }
        node = node->FindChild(components.GetComponents()[j]);
        ASSERT_NE(node, nullptr) << j;
        EXPECT_TRUE(node->IsFolder());
    }
    ASSERT_EQ(node->GetName(), L"b");
    EXPECT_NE(node->FindChild(L"c.txt"), nullptr);
    EXPECT_NE(node->GetParent()->FindChild(L"d.txt"), nullptr);
    // Folders on an upper path are reused without a question, unlike a folder that is itself added
    // and meets its own name.
    EXPECT_TRUE(mode_.folderQuestions.empty());
}

TEST_F(NamespaceAdderTest, UpperPathsBelowAShownFolderAreCheckedReleasedAndPutBack)
{
    // The dialog shows a folder below the root: it is the target, while the
    // upper paths are placed from the root down.
    auto* shown = new VirtualNameSpace(&root_, L"", L"shown", 1, nullptr);
    ASSERT_EQ(BaseNameSpace::AddChild(shown, &root_), 1u);
    const std::wstring file = File(L"up\\b\\c.txt", 5);
    NamespaceAdderRequest request;
    request.operation = NamespaceAdderRequest::kAddPaths;
    request.includeUpperPaths = 1;
    request.target = shown;
    request.paths = {file};
    ASSERT_EQ(Run(request), 1u) << errorText_;

    // The folders made above the target load afterwards without their adder.
    PathTokenizer components(file.c_str());
    BaseNameSpace* node = &root_;
    for (std::size_t j = 1; j + 1 < components.GetComponentCount(); ++j) {
        node = node->FindChild(components.GetComponents()[j]);
        ASSERT_NE(node, nullptr) << j;
        // Only a cancelled result is ruled out: that is what a node would give if it still took
        // its answer from the adder that has ended.
        EXPECT_NE(node->Load(BaseNameSpace::kAllKinds, true), Base::Result::Cancelled) << j;
    }
    BaseNameSpace* b = node;
    ASSERT_EQ(b->GetName(), L"b");

    // The same path again: its name is taken there, as it would be in the target.
    fileAnswers_ = {Answer(FileConflictQuery::kSkip)};
    ASSERT_EQ(Run(request), 1u);
    // The conflict was found in b, although the request names the shown folder as its target.
    ASSERT_EQ(mode_.fileQuestions.size(), 1u);
    EXPECT_EQ(mode_.fileQuestions[0].existingName, L"c.txt");
    EXPECT_EQ(Describe(*b), L"c.txt 5\n");

    // A new folder above the target, then the job is stopped at the next
    // question: the whole tree is as it was, and the shown folder is the same.
    const std::wstring before = Describe(root_);
    // The order matters: e.txt brings in its new folder without a question, and only then does the
    // known file raise the one at which the job is stopped. So there is something to undo by that
    // time.
    request.paths = {File(L"other\\e.txt", 7), file};
    fileAnswers_ = {Answer(FileConflictQuery::kKeepBoth)};
    whileAsked_ = [](NamespaceAdder& adder) { adder.RequestStop(); };
    EXPECT_EQ(Run(request), Base::Result::Cancelled);
    // One question from the run before and one from this run.
    EXPECT_EQ(mode_.fileQuestions.size(), 2u);
    // Copies put back count their sizes again as the dialog has them counted.
    for (BaseNameSpace* child : root_.GetChildren())
        static_cast<VirtualNameSpace*>(child)->RefreshSize(true);
    EXPECT_EQ(Describe(root_), before);
    // The same pointer, not just the same name: the dialog holds on to this node, so undoing must
    // not put a copy in its place.
    EXPECT_EQ(root_.FindChild(L"shown"), shown);
    EXPECT_EQ(shown->GetParent(), &root_);
}

TEST_F(NamespaceAdderTest, WithoutSubfoldersAFolderBringsOnlyItsFiles)
{
    File(L"flat\\file.txt", 2);
    File(L"flat\\below\\hidden.txt", 3);
    NamespaceAdderRequest request;
    request.operation = NamespaceAdderRequest::kAddPaths;
    request.includeSubfolders = 0;
    request.paths = {Folder(L"flat")};
    ASSERT_EQ(Run(request), 1u);
    // Neither the folder below nor its 3 bytes appear, so the size is that of file.txt alone.
    EXPECT_EQ(Describe(root_), L"flat 2\n  file.txt 2\n");
}

TEST_F(NamespaceAdderTest, CancellingTheSecondQuestionPutsTheTreeBack)
{
    ASSERT_EQ(AddPaths({File(L"first\\p.txt", 1), File(L"first\\q.txt", 2)}), 1u);
    const std::wstring before = Describe(root_);
    FileConflictQuery cancel;
    cancel.outcome = Base::Result::Cancelled;
    // new.txt meets no conflict and takes no answer; p.txt takes the first, q.txt the second. When
    // the cancel comes, two files have already been added and must go again.
    fileAnswers_ = {Answer(FileConflictQuery::kKeepBoth), cancel};
    EXPECT_EQ(AddPaths({File(L"second\\new.txt", 4), File(L"second\\p.txt", 8), File(L"second\\q.txt", 16)}),
              Base::Result::Cancelled);
    EXPECT_EQ(mode_.fileQuestions.size(), 2u);
    EXPECT_EQ(Describe(root_), before);
    // 1 + 2 as before. With the 4 and 8 bytes of the files added in between it would be 15.
    EXPECT_EQ(root_.GetAccumulatedSize(), 3u);
}

TEST_F(NamespaceAdderTest, APathOverTheLimitFailsTheJobAndNamesThePath)
{
    // Deep in the tree, a short disk path becomes too long a path below the root.
    auto* deep = new VirtualNameSpace(&root_, L"", std::wstring(200, L'v'), 1, nullptr);
    ASSERT_EQ(BaseNameSpace::AddChild(deep, &root_), 1u);
    File(L"long\\" + std::wstring(60, L'f') + L".txt", 1);
    EXPECT_EQ(AddPaths({Folder(L"long")}, deep), Base::Result::PathNotFound);
    // The path in the tree has 200 + 1 + 4 + 1 + 64 = 270 characters, while below the scratch
    // folder the disk path has only 69. The text names the tree path, which is the one that is too
    // long.
    EXPECT_EQ(errorText_, std::wstring(200, L'v') + L"\\long\\" + std::wstring(60, L'f') + L".txt");
    // The folder "long" itself fitted, but the failed job has to take it back too.
    EXPECT_TRUE(deep->GetChildren().empty());
}

TEST_F(NamespaceAdderTest, ANameThatDiffersOnlyInCaseIsAConflict)
{
    // The two files lie in different folders because the disk, too, would normally take A.txt and
    // a.txt for the same file.
    ASSERT_EQ(AddPaths({File(L"upper\\A.txt", 1)}), 1u);
    fileAnswers_ = {Answer(FileConflictQuery::kSkip)};
    ASSERT_EQ(AddPaths({File(L"lower\\a.txt", 2)}), 1u);
    EXPECT_EQ(mode_.fileQuestions.size(), 1u);
    EXPECT_EQ(Describe(root_), L"A.txt 1\n");
}

TEST_F(NamespaceAdderTest, AMoveRemovesWhatArrivedAndKeepsWhatWasSkipped)
{
    // In the tree: dest\box\keep.txt; src\box\b.txt, src\keep.txt, src\go.txt.
    File(L"d\\box\\keep.txt", 1);
    File(L"s\\box\\b.txt", 2);
    File(L"s\\keep.txt", 3);
    File(L"s\\go.txt", 4);
    auto* dest = new VirtualNameSpace(&root_, L"", L"dest", 1, nullptr);
    auto* src = new VirtualNameSpace(&root_, L"", L"src", 1, nullptr);
    ASSERT_EQ(BaseNameSpace::AddChild(dest, &root_), 1u);
    ASSERT_EQ(BaseNameSpace::AddChild(src, &root_), 1u);
    ASSERT_EQ(AddPaths({Folder(L"d\\box"), File(L"d\\keep.txt", 1)}, dest), 1u);
    // These files were written above, so their paths are put together here without writing them
    // again.
    ASSERT_EQ(AddPaths({Folder(L"s\\box"), scratch_ / L"s\\keep.txt", scratch_ / L"s\\go.txt"}, src), 1u);

    NamespaceAdderRequest request;
    request.operation = NamespaceAdderRequest::kMoveNodes;
    request.target = dest;
    // box meets the folder of that name and takes the merge, keep.txt takes the skip, and go.txt
    // finds its name free and asks nothing.
    request.nodes = {src->FindChild(L"box"), src->FindChild(L"keep.txt"), src->FindChild(L"go.txt")};
    folderAnswers_ = {FolderConflictQuery::kMerge};
    fileAnswers_ = {Answer(FileConflictQuery::kSkip)};
    ASSERT_EQ(Run(request), 1u);

    // The merged folder and the file that arrived left; the skipped one stayed.
    EXPECT_EQ(src->FindChild(L"box"), nullptr);
    EXPECT_NE(src->FindChild(L"keep.txt"), nullptr);
    EXPECT_EQ(src->FindChild(L"go.txt"), nullptr);
    EXPECT_NE(dest->FindChild(L"go.txt"), nullptr);
    ASSERT_NE(dest->FindChild(L"box"), nullptr);
    // The file has to arrive in the folder that was already there, since the moved folder itself
    // is gone from the source.
    EXPECT_NE(dest->FindChild(L"box")->FindChild(L"b.txt"), nullptr);
}

TEST_F(NamespaceAdderTest, ACopyTakesAFreeNameWithoutAsking)
{
    ASSERT_EQ(AddPaths({File(L"c\\n.txt", 1)}), 1u);
    NamespaceAdderRequest request;
    request.operation = NamespaceAdderRequest::kCopyNodes;
    // No target is given, so Run puts in root_, where the node already lies. The copy thus meets
    // its own name and takes the next free one. The answer queue is empty, so a question would
    // fail the test as well.
    request.nodes = {root_.FindChild(L"n.txt")};
    ASSERT_EQ(Run(request), 1u);
    EXPECT_TRUE(mode_.fileQuestions.empty());
    EXPECT_EQ(Describe(root_), L"n.txt 1\nn (2).txt 1\n");
}

} // namespace
