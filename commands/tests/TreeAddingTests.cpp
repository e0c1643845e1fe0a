// The tree-adding modify command, driven as a mode controller drives it:
// the test's thread is the UI thread with the mediator's window, a
// work-space adder adds disk paths or a browsing tree on its own thread, a
// scripted mode manager answers the existing-entry question, and the
// archive manager's worker writes the archive. The host checks the archives
// of results\ with unzip -t and Python's zipfile afterwards
// (tree/check_tree_results.py).

#include "app/Mediator.h"
#include "commands/AddSourceNode.h"
#include "commands/CmdWinModifyBase.h"
#include "commands/FileEraser.h"
#include "jobs/JobWindow.h"
#include "platform/ResourceText.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/DialogTestSetup.h"
#include "platform/tests/InterfaceLanguage.h"
#include "platform/tests/Screenshot.h"
#include "platform/tests/ScratchFolder.h"
#include "resources/StringIds.h"
#include "tree/TreeTestSupport.h"
#include "ui/controllers/VirtualNameSpace.h"
#include "ui/controllers/WorkSpaceAdder.h"
#include "writing/WriteCommandSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace CommandTest;
using namespace TreeTest;
using Base::ResultWord;

namespace {

// The tests declare the handler before the command, so the handler is destroyed after the command
// that was given it.
struct TreeCommand : CmdWinModifyBase {
    explicit TreeCommand(ArchiveEventHandlerIntf* handler) { SetHandler(handler); }
};

// True for a folder as well as a file, since both have attributes. A path whose attributes cannot
// be read counts as absent.
bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Utf8(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length > 1 ? length - 1 : 0), '\0');
    // The second conversion is given the full count, so its null falls on the string's own
    // terminator, just past the last character.
    if (length > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), length, nullptr, nullptr);
    return out;
}

// A tree of sources as any model may give it: the command knows the nodes
// only as the sources to add.
class SourceNode : public AddSourceNode, public AddSourceDiskItem {
public:
    // A node without a disk item (a folder of an archive's tree, say).
    SourceNode(const std::wstring& name, bool folder) : name_(name), folder_(folder) {}
    // A disk file or folder, its find data read now.
    explicit SourceNode(const std::wstring& diskPath)
        : name_(diskPath.substr(diskPath.find_last_of(L'\\') + 1)), path_(diskPath), onDisk_(true)
    {
        // A path without a wildcard yields the data of that one item, so a folder gives its own
        // attributes and not those of its first child. The search handle is only needed for this
        // one read.
        const HANDLE search = ::FindFirstFileW(diskPath.c_str(), &found_);
        if (search != INVALID_HANDLE_VALUE)
            ::FindClose(search);
        folder_ = (found_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }

    // Takes ownership and hands back a plain pointer for nesting further children. That pointer
    // stays good while the vector grows, because growth moves the owning pointers and not the
    // nodes.
    SourceNode* Add(std::unique_ptr<SourceNode> child)
    {
        children_.push_back(std::move(child));
        return children_.back().get();
    }

    bool IsFolder() const override { return folder_; }
    std::wstring GetSourceName() const override { return name_; }
    // Gives non-owning pointers in the order of Add. The order in which sources are recorded for a
    // move is checked against it.
    std::vector<AddSourceNode*> GetSourceChildren() const override
    {
        std::vector<AddSourceNode*> children;
        for (const auto& child : children_)
            children.push_back(child.get());
        return children;
    }
    // The node serves as its own disk item. Null is the answer for a node built from a name alone,
    // and it is what separates such a node from a real file or folder.
    const AddSourceDiskItem* GetDiskItem() const override { return onDisk_ ? this : nullptr; }
    const std::wstring& GetDiskPath() const override { return path_; }
    const WIN32_FIND_DATAW& GetFindData() const override { return found_; }
    bool IsVirtualFolder() const override { return false; }

private:
    std::wstring name_;
    std::wstring path_;
    bool folder_ = false;
    bool onDisk_ = false;
    WIN32_FIND_DATAW found_ {};
    std::vector<std::unique_ptr<SourceNode>> children_;
};

class TreeAddingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running at all, so missing source files
        // show up as one clear failure and not as many odd ones.
        ASSERT_TRUE(Exists(TreeSources() + L"clash.zip"));
        app_.mediator.SetModeManager(&mode_);
        ASSERT_TRUE(app_.mediator.CreateMessageWindow());
        zip_ = FormatIndex(*app_.manager.GetEngine(), L"zip");
        ASSERT_GE(zip_, 0);
    }
    void TearDown() override
    {
        // The scripted manager is a member declared after app_, so it is destroyed first. Putting
        // app_'s own mode back keeps the mediator from holding a pointer to a destroyed object,
        // and also undoes the null set by the test of the unanswered question.
        app_.mediator.DestroyMessageWindow();
        app_.mediator.SetModeManager(&app_.mode);
    }

    // The option word stays 0 for plain compressing. The tests that look at the sources to remove
    // pass 1.
    CmdModifyBase::CompressRequest Request(const std::wstring& target, std::int32_t optionWord = 0) const
    {
        CmdModifyBase::CompressRequest request;
        request.targetPath = target;
        request.formatIndex = zip_;
        request.optionWord = optionWord;
        return request;
    }

    // Adds on the adder's thread while this thread serves the questions, as
    // the wait dialog's loop does; the adder's 32805.
    ResultWord AddOnThread(CmdWinModifyBase& command, const std::vector<std::wstring>* files,
                           VirtualNameSpace* node, const std::wstring& base = L"")
    {
        // The window, the adder and the request all live on this stack, so the method must not
        // return from a running job before the thread has ended. Callers give either files or node
        // and pass null for the other.
        JobTest::JobWindow window;
        WorkSpaceAdder adder;
        WorkSpaceAdderRequest request;
        request.window = window.Handle();
        request.target = &command;
        request.files = files;
        request.node = node;
        request.baseFolder = base;
        if (!adder.Start(&request) || !adder.Resume())
            return 0;
        // Pumping is what lets an existing-entry question be answered: it reaches the mediator's
        // window on this thread while the adder waits for the reply. A bare wait here would leave
        // both threads waiting for each other.
        const bool ended = window.PumpUntil([&] { return !window.Of(JobMessage::JobFinished).empty(); });
        adder.WaitForEnd();
        // The job's result travels as the first value of its finish message. If pumping ends
        // without that message the result is 0, which no test takes for success.
        return ended ? static_cast<ResultWord>(window.Of(JobMessage::JobFinished)[0].first) : 0;
    }

    // Dispatches a started command and waits for the worker, as a mode does.
    ResultWord Dispatch(CmdWinModifyBase& command)
    {
        app_.manager.SetVolumeName(-1, command.GetText());
        const ResultWord dispatched = app_.manager.Dispatch(&command);
        // A refused dispatch is reported as it is. Only after a successful one is the command's
        // own result read, and then after the worker has stopped being busy, since before that the
        // job may still be changing it.
        if (!Base::IsSuccess(dispatched))
            return dispatched;
        if (ArchiveWorker* worker = command.GetWorker())
            worker->WaitWhileBusy();
        return command.GetResult();
    }

    // Declared first so that it outlives the other members, among them the mode manager its
    // mediator points to during a test.
    Application app_{PluginSet{{L"Zip"}, {L"Deflate"}}};
    ScriptedModeManager mode_;
    MektoTest::ScratchFolder scratch_;
    std::int32_t zip_ = -1;
};

TEST_F(TreeAddingTest, ATreeOfDiskFoldersBecomesExactlyItsEntries)
{
    ScriptedHandler handler;
    TreeCommand command(&handler);
    const std::wstring target = TreeResults() + L"tree.zip";
    ::DeleteFileW(target.c_str());
    ASSERT_EQ(command.StartCompress(Request(target)), 1u);
    const std::vector<std::wstring> paths {TreeSources() + L"tree"};
    ASSERT_EQ(AddOnThread(command, &paths, nullptr), 1u);
    // Five files and the empty folder make six. The folders tree, nested, inner and the Korean one
    // get no entry of their own, because the names of their files already carry them.
    EXPECT_EQ(command.GetEntriesAdded(), 6);
    EXPECT_EQ(command.GetBytesAdded(), 4u + 4u + 250u + 7u + 5u);
    // The target was deleted beforehand, so there is no existing entry to ask about.
    EXPECT_TRUE(mode_.overwriteQuestions.empty());
    ASSERT_EQ(Dispatch(command), 1u);
    ExpectEntries(target, {"tree/top.txt=top", "tree/nested/mid.txt=mid", "tree/nested/inner/deep.txt",
                           Utf8(L"tree/\uD55C\uAE00/\uD30C\uC77C.txt=korean"), Utf8(L"tree/caf\u00E9.txt=cafe"),
                           "tree/empty/"});
}

TEST_F(TreeAddingTest, ALinkBackToItsParentIsWalkedOnce)
{
    ScriptedHandler handler;
    TreeCommand command(&handler);
    const std::wstring target = TreeResults() + L"loop.zip";
    ::DeleteFileW(target.c_str());
    ASSERT_EQ(command.StartCompress(Request(target)), 1u);
    const std::vector<std::wstring> paths {TreeSources() + L"loop"};
    ASSERT_EQ(AddOnThread(command, &paths, nullptr), 1u);
    // Only a.txt and b.txt count. Following the link would find a.txt again under a longer name
    // and push the count past two.
    EXPECT_EQ(command.GetEntriesAdded(), 2);
    ASSERT_EQ(Dispatch(command), 1u);
    ExpectEntries(target, {"loop/a.txt=a", "loop/sub/b.txt=b"});
}

class ClashTest : public TreeAddingTest {
protected:
    // Adds the clash\ files into a copy of clash.zip; the job's result.
    ResultWord AddClashingFiles(const std::wstring& archive)
    {
        // Each test works on its own copy, as clash.zip is shared and one test compares against it
        // byte by byte. The checks are EXPECT and not ASSERT because a fatal assertion can only
        // return from a function without a result.
        EXPECT_TRUE(::CopyFileW((TreeSources() + L"clash.zip").c_str(), archive.c_str(), FALSE));
        // StartAdd below is given no archive path, so the copy has to be the current archive
        // before it is called.
        EXPECT_EQ(OpenAsCurrent(app_, archive), 1u);
        ScriptedHandler handler;
        TreeCommand command(&handler);
        EXPECT_EQ(command.StartAdd(-1, L"", -1, 0), 1u);
        std::vector<std::wstring> paths;
        // The order matters to the tests that answer once: the first question is about skip.txt.
        for (const wchar_t* name : {L"skip.txt", L"older.txt", L"newer.txt", L"keep.txt", L"one.txt"})
            paths.push_back(TreeSources() + L"clash\\" + name);
        const ResultWord added = AddOnThread(command, &paths, nullptr);
        // A failed or cancelled adding ends here, before any dispatch, so no worker gets to touch
        // the archive.
        if (!Base::IsSuccess(added))
            return added;
        return Dispatch(command);
    }
    // The incoming name is the file's full disk path; its last part is enough for a script to
    // choose an answer by file.
    static std::wstring NameOf(const OverwritePrompt& prompt) { return Base::PathFileName(prompt.incomingName); }
};

TEST_F(ClashTest, EachAnswerKindDecidesItsFile)
{
    // Action 0 leaves the entry alone, 1 replaces it if the compare mode in overwriteType agrees,
    // and 2 adds the file under the prompt's newName. The compare mode is set for every file but
    // decides only the two with action 1.
    mode_.answerOverwrite = [](OverwritePrompt& prompt) {
        const std::wstring name = NameOf(prompt);
        prompt.answer = 1;
        prompt.overwriteType = 1;
        if (name == L"skip.txt")
            prompt.action = 0;
        else if (name == L"older.txt" || name == L"newer.txt")
            prompt.action = 1;
        else
            prompt.action = 2;
    };
    const std::wstring archive = TreeResults() + L"clash-each.zip";
    ASSERT_EQ(AddClashingFiles(archive), 1u);
    ASSERT_EQ(mode_.overwriteQuestions.size(), 5u);
    for (const OverwritePrompt& asked : mode_.overwriteQuestions) {
        const std::wstring name = NameOf(asked);
        EXPECT_EQ(asked.existingPath, name);
        // The contents are "disk " or "archived " followed by the file's name and one more byte.
        // For skip.txt, eight characters long, that makes 14 on disk and 18 in the archive, so
        // swapped sizes would be noticed.
        EXPECT_EQ(asked.incomingSize, 6u + name.size());
        EXPECT_EQ(asked.existingSize, 10u + name.size());
        EXPECT_EQ(asked.incomingName, TreeSources() + L"clash\\" + name);
        if (name == L"keep.txt") {
            // The proposed name takes the first free number. The archive already holds keep
            // (2).txt, so keep.txt is offered 3, while one.txt has no numbered twin and is offered
            // 2.
            EXPECT_EQ(asked.newName, L"keep (3).txt");
        } else if (name == L"one.txt") {
            EXPECT_EQ(asked.newName, L"one (2).txt");
        } else if (name == L"older.txt") {
            // The file names tell the age of the archived entry, not of the disk file: older.txt
            // has an entry older than its file, newer.txt one that is newer.
            EXPECT_LT(asked.existingTime, asked.incomingTime);
        } else if (name == L"newer.txt") {
            EXPECT_GT(asked.existingTime, asked.incomingTime);
        }
    }
    // Compare mode 1 replaces only the entry older than its file.
    ExpectEntries(archive, {"skip.txt=archived skip.txt", "older.txt=disk older.txt", "newer.txt=archived newer.txt",
                            "keep.txt=archived keep.txt", "keep (2).txt=archived keep (2).txt",
                            "keep (3).txt=disk keep.txt", "one.txt=archived one.txt", "one (2).txt=disk one.txt"});
}

TEST_F(ClashTest, AnAnswerForAllEntriesIsAskedOnce)
{
    // The answer given for skip.txt is kept for the other four files, but the times are still
    // compared file by file. That is why newer.txt is replaced while older.txt and the rest keep
    // their archived contents.
    mode_.answerOverwrite = [](OverwritePrompt& prompt) {
        prompt.answer = 1;
        prompt.action = 1;
        prompt.overwriteType = 2;
        prompt.applyToAll = 1;
    };
    const std::wstring archive = TreeResults() + L"clash-all.zip";
    ASSERT_EQ(AddClashingFiles(archive), 1u);
    EXPECT_EQ(mode_.overwriteQuestions.size(), 1u);
    // Compare mode 2 replaces only the entry newer than its file.
    ExpectEntries(archive, {"skip.txt=archived skip.txt", "older.txt=archived older.txt", "newer.txt=disk newer.txt",
                            "keep.txt=archived keep.txt", "keep (2).txt=archived keep (2).txt",
                            "one.txt=archived one.txt"});
}

TEST_F(ClashTest, ACancelledQuestionWritesNothing)
{
    mode_.answerOverwrite = [](OverwritePrompt& prompt) { prompt.answer = Base::Result::Cancelled; };
    const std::wstring archive = scratch_ / L"clash-cancel.zip";
    EXPECT_EQ(AddClashingFiles(archive), Base::Result::Cancelled);
    // Five files clash, yet only the first is asked about: a cancel ends the whole adding and does
    // not merely skip one file.
    EXPECT_EQ(mode_.overwriteQuestions.size(), 1u);
    // Comparing the whole file and not its entry list also catches an archive rewritten with the
    // same entries.
    EXPECT_EQ(MektoTest::ScratchFolder::ReadFile(archive),
              MektoTest::ScratchFolder::ReadFile(TreeSources() + L"clash.zip"));
}

// With no mode manager the mediator drops the question: the adding does not
// wait for an answer that never comes, every clashing file is skipped and
// the archive keeps its entries.
TEST_F(ClashTest, AQuestionNoOneAnswersSkipsTheFile)
{
    app_.mediator.SetModeManager(nullptr);
    const std::wstring archive = TreeResults() + L"clash-unanswered.zip";
    // Skipping every file still counts as success, so the job goes on through Dispatch and returns
    // 1.
    EXPECT_EQ(AddClashingFiles(archive), 1u);
    EXPECT_TRUE(mode_.overwriteQuestions.empty());
    ExpectEntries(archive, {"skip.txt=archived skip.txt", "older.txt=archived older.txt",
                            "newer.txt=archived newer.txt", "keep.txt=archived keep.txt",
                            "keep (2).txt=archived keep (2).txt", "one.txt=archived one.txt"});
}

// The adding thread's owner stops it while its existing-entry question still
// waits in the window's queue: the adding goes on without an answer, and the
// question, reaching the window afterwards, is not asked into a command that
// no longer waits for it (and may be gone).
TEST_F(ClashTest, AQuestionStillQueuedWhenTheAddingStopsIsNeverAsked)
{
    const std::wstring archive = scratch_ / L"clash-stopped.zip";
    ASSERT_TRUE(::CopyFileW((TreeSources() + L"clash.zip").c_str(), archive.c_str(), FALSE));
    ASSERT_EQ(OpenAsCurrent(app_, archive), 1u);
    ScriptedHandler handler;
    TreeCommand command(&handler);
    ASSERT_EQ(command.StartAdd(-1, L"", -1, 0), 1u);
    // This answer would leave a trace if it were ever given: the name "late" would show in the
    // command's prompt, which is checked at the end.
    mode_.answerOverwrite = [](OverwritePrompt& prompt) {
        prompt.answer = 1;
        prompt.action = 2;
        prompt.newName = L"late";
    };
    // A manual-reset event stays signalled once set, so each later look at it by the adding still
    // sees the stop. It is handed to the command before the thread starts.
    const HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    command.SetStopEvent(stop);
    std::atomic<ResultWord> added {0};
    // AddPaths runs on a bare thread because AddOnThread would pump messages and so deliver the
    // question this test needs to keep in the queue.
    std::thread adder([&] { added = command.AddPaths(L"", {TreeSources() + L"clash\\one.txt"}); });
    // This thread serves nothing until the adding is stopped.
    const bool asked = MektoTest::WaitUntil([&] { return app_.mediator.GetOpenPromptCount() > 0; }, 30000);
    ::SetEvent(stop);
    // The thread is joined before the fatal check on asked, since returning with a thread still
    // joinable would end the whole process.
    adder.join();
    ::CloseHandle(stop);
    ASSERT_TRUE(asked);
    // A stopped wait is no failure of the adding: the call succeeds and the file left without an
    // answer is simply not added.
    EXPECT_TRUE(Base::IsSuccess(added.load()));
    EXPECT_EQ(command.GetEntriesAdded(), 0);

    MSG message;
    // Only now is the queue emptied, for all windows of this thread, so the withdrawn question
    // does reach the mediator's window and has to be dropped there.
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageW(&message);
    EXPECT_TRUE(mode_.overwriteQuestions.empty()) << "a question withdrawn was asked";
    EXPECT_NE(command.GetOverwritePrompt().newName, L"late");
    EXPECT_EQ(app_.mediator.GetOpenPromptCount(), 0);
}

TEST_F(TreeAddingTest, APlainDiskFolderOfTheBrowsingTreeIsRecordedAfterItsChildren)
{
    VirtualNameSpace root;
    auto* folder = new VirtualNameSpace(&root, TreeSources() + L"tree", 0, nullptr);
    ASSERT_EQ(BaseNameSpace::AddChild(folder, &root), 1u);
    // The tree is read to its full depth before the adding, down to deep.txt, because the adding
    // works from the loaded nodes.
    ASSERT_TRUE(Base::IsSuccess(folder->Load(BaseNameSpace::kAllKinds, true)));

    ScriptedHandler handler;
    TreeCommand command(&handler);
    ASSERT_EQ(command.StartCompress(Request(scratch_ / L"recorded.zip", 1)), 1u);
    // The result is dropped on purpose: it empties the list so that the next take holds what this
    // command records and nothing earlier.
    mode_.TakeSourcesToRemove();
    ASSERT_EQ(AddOnThread(command, nullptr, &root), 1u);
    // The command is finished without a dispatch, so no archive is written. The sources are
    // recorded by the adding itself.
    command.Finish();

    const auto recorded = mode_.TakeSourcesToRemove();
    const std::wstring tree = TreeSources() + L"tree";
    // Gives the place of a path in the recorded list, or -1 if it is not there.
    auto position = [&](const std::wstring& path) {
        for (std::size_t i = 0; i < recorded.size(); ++i)
            if (recorded[i].path == path)
                return static_cast<int>(i);
        return -1;
    };
    // Five files and five folders: tree, nested, inner, the Korean folder and empty. Unlike the
    // archive's entries, folders with contents are listed too, since a move has to remove them as
    // well.
    ASSERT_EQ(recorded.size(), 10u);
    // Children come before their folder and the top folder last, so that removing in this order
    // meets each folder after its contents.
    EXPECT_EQ(recorded.back().path, tree);
    EXPECT_EQ(recorded.back().word, CmdWinModifyBase::kSourceFolder);
    EXPECT_LT(position(tree + L"\\nested\\inner\\deep.txt"), position(tree + L"\\nested\\inner"));
    EXPECT_LT(position(tree + L"\\nested\\inner"), position(tree + L"\\nested"));
    EXPECT_GE(position(tree + L"\\empty"), 0);
    EXPECT_EQ(recorded[static_cast<std::size_t>(position(tree + L"\\top.txt"))].word, CmdWinModifyBase::kSourceFile);
}

TEST_F(TreeAddingTest, AnyTreeOfSourcesIsAddedThroughItsNodesAlone)
{
    const std::wstring tree = TreeSources() + L"tree";
    SourceNode root(L"gathered", true);
    root.Add(std::make_unique<SourceNode>(tree + L"\\top.txt"));
    SourceNode* nested = root.Add(std::make_unique<SourceNode>(tree + L"\\nested"));
    // On disk nested also holds inner with deep.txt, but no node is made for them. The two entries
    // counted below show that the command goes by the nodes and does not walk the disk folder
    // itself.
    nested->Add(std::make_unique<SourceNode>(tree + L"\\nested\\mid.txt"));

    ScriptedHandler handler;
    TreeCommand command(&handler);
    ASSERT_EQ(command.StartCompress(Request(scratch_ / L"stand-in.zip", 1)), 1u);
    mode_.TakeSourcesToRemove();
    // Called straight on the test's thread, without an adder or a pump. That works because a new
    // archive has no entry to clash with, so no question is waited for.
    EXPECT_EQ(command.AddNameSpaceNode(L"", &root), 1u);
    EXPECT_EQ(command.GetEntriesAdded(), 2);
    EXPECT_EQ(command.GetBytesAdded(), 4u + 4u);
    // The disk folder goes with the move after its children; the node
    // without a disk item is not a source of its own.
    const auto recorded = mode_.TakeSourcesToRemove();
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0].path, tree + L"\\top.txt");
    EXPECT_EQ(recorded[1].path, tree + L"\\nested\\mid.txt");
    EXPECT_EQ(recorded[2].path, tree + L"\\nested");
    EXPECT_EQ(recorded[2].word, CmdWinModifyBase::kSourceFolder);

    // A file that stands for nothing on disk cannot be added.
    SourceNode elsewhere(L"gathered", true);
    elsewhere.Add(std::make_unique<SourceNode>(L"note.txt", false));
    EXPECT_EQ(command.AddNameSpaceNode(L"", &elsewhere), Base::Result::BadArgument);
    // The refused tree leaves the count from the first one as it was.
    EXPECT_EQ(command.GetEntriesAdded(), 2);
    command.Finish();
}

TEST_F(TreeAddingTest, AMoveRemovesOnlyWhatTheArchiveReceived)
{
    // skip.txt clashes with the archive and is skipped; late.txt comes after
    // the browsing tree was loaded, so the job never sees it.
    const std::wstring moved = scratch_ / L"moved";
    ::CreateDirectoryW(moved.c_str(), nullptr);
    scratch_.WriteFile(L"moved\\skip.txt", "skipped");
    scratch_.WriteFile(L"moved\\stored.txt", "stored");
    ::CreateDirectoryW((moved + L"\\sub").c_str(), nullptr);
    scratch_.WriteFile(L"moved\\sub\\inner.txt", "inner");
    ::CreateDirectoryW((moved + L"\\gone").c_str(), nullptr);
    scratch_.WriteFile(L"moved\\gone\\all.txt", "all");

    VirtualNameSpace root;
    auto* folder = new VirtualNameSpace(&root, moved, 0, nullptr);
    ASSERT_EQ(BaseNameSpace::AddChild(folder, &root), 1u);
    ASSERT_TRUE(Base::IsSuccess(folder->Load(BaseNameSpace::kAllKinds, true)));
    // Written after the load, this file has no node, so it is neither archived nor recorded, and
    // it keeps sub from being empty when the eraser comes to it.
    scratch_.WriteFile(L"moved\\sub\\late.txt", "late");

    const std::wstring archive = scratch_ / L"move.zip";
    ASSERT_TRUE(::CopyFileW((TreeSources() + L"clash.zip").c_str(), archive.c_str(), FALSE));
    ASSERT_EQ(OpenAsCurrent(app_, archive), 1u);
    mode_.answerOverwrite = [](OverwritePrompt& prompt) {
        prompt.answer = 1;
        prompt.action = 0;
    };
    ScriptedHandler handler;
    TreeCommand command(&handler);
    ASSERT_EQ(command.StartAdd(-1, L"", -1, 1), 1u);
    mode_.TakeSourcesToRemove();
    // The folder's own node is passed, not the root above it, so its children are named from the
    // top of the archive. That is how skip.txt meets the entry of the same name and brings the one
    // question; with a moved/ prefix nothing would clash.
    ASSERT_EQ(AddOnThread(command, nullptr, folder), 1u);
    EXPECT_EQ(mode_.overwriteQuestions.size(), 1u);
    // The archive must be written before anything is erased, as the files about to go exist
    // nowhere else.
    ASSERT_EQ(Dispatch(command), 1u);

    JobTest::JobWindow window;
    FileEraser eraser;
    FileEraser::Request request;
    request.window = window.Handle();
    for (const auto& source : mode_.TakeSourcesToRemove())
        request.items.push_back({source.path, 1});
    ASSERT_TRUE(eraser.Start(&request));
    ASSERT_TRUE(eraser.Resume());
    eraser.WaitForEnd();
    // The eraser has ended by now, and its messages still wait in this thread's queue; they have
    // to be drained before they can be counted.
    window.Drain();
    ASSERT_EQ(window.Of(JobMessage::JobFinished).size(), 1u);
    // Folders that stay because something is left in them do not make the job fail.
    EXPECT_EQ(window.Of(JobMessage::JobFinished)[0].first, 1u);

    // moved stays because of the skipped file and sub because of the late one, while gone, whose
    // only file was archived, disappears entirely.
    EXPECT_TRUE(Exists(moved + L"\\skip.txt"));
    EXPECT_TRUE(Exists(moved + L"\\sub\\late.txt"));
    EXPECT_FALSE(Exists(moved + L"\\stored.txt"));
    EXPECT_FALSE(Exists(moved + L"\\sub\\inner.txt"));
    EXPECT_FALSE(Exists(moved + L"\\gone"));
}

class LongNameTest : public TreeAddingTest {
protected:
    // Compresses one file under a base folder long enough for the entry
    // name to pass what the system allows, answering the worker's question
    // through Win32; the job's result.
    ResultWord CompressLongName(const std::wstring& target, int button, const std::wstring& shot)
    {
        const std::wstring file = scratch_.WriteFile(L"long.txt", "long");
        ScriptedHandler handler;
        TreeCommand command(&handler);
        EXPECT_EQ(command.StartCompress(Request(target)), 1u);
        const std::vector<std::wstring> paths {file};
        // The entry's name is 255 letters, a slash and the 8 characters of long.txt, 264 in all,
        // which is past the 260 of MAX_PATH.
        EXPECT_EQ(AddOnThread(command, &paths, nullptr, std::wstring(255, L'n')), 1u);
        EXPECT_TRUE(command.HasLongNames());

        const std::wstring caption = Base::LoadResourceText(IDS_APP_TITLE);
        std::wstring message;
        // The answering thread has to be running before Dispatch, which blocks this thread until
        // the worker is done, while the worker waits for a button in the box.
        std::thread answer([&] {
            const HWND box = MektoTest::WaitForDialog(caption.c_str());
            // This returns from the lambda only. The message then stays empty, and the comparison
            // after the join fails as well.
            ASSERT_NE(box, nullptr);
            message = MektoTest::MessageTextOf(box);
            // Away from the middle of the screen, where other programs' dialogs show.
            ::SetWindowPos(box, HWND_TOPMOST, 16, 16, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
            MektoTest::Hold();
            if (!shot.empty())
                MektoTest::Screenshot(std::wstring(MEKTO_BINARY_DIR) + L"\\commands-shots", shot, box);
            MektoTest::Click(box, button);
        });
        const ResultWord result = Dispatch(command);
        // The join also makes it sound to read message here, which the other thread has written.
        answer.join();
        EXPECT_EQ(message, Base::LoadResourceText(IDS_LONG_NAME_QUESTION));
        return result;
    }
};

TEST_F(LongNameTest, NoWritesNothingAndYesWrites)
{
    MektoTest::AskWineForUnmanagedWindows();
    const std::wstring declined = scratch_ / L"declined.zip";
    // The name carries the interface language, so a Korean run does not overwrite the picture of
    // an English one.
    const std::wstring shot = MektoTest::KoreanInterfaceRun() ? L"LongNameQuestion-ko" : L"LongNameQuestion-en";
    // No is reported as a cancel, and the target file is never left behind, not even an empty one.
    EXPECT_EQ(CompressLongName(declined, IDNO, shot), Base::Result::Cancelled);
    EXPECT_FALSE(Exists(declined));

    const std::wstring accepted = TreeResults() + L"long-name.zip";
    ::DeleteFileW(accepted.c_str());
    // A second, separate command is used, so the earlier No has no bearing on it. The empty name
    // leaves out the screenshot, since the box is the same.
    EXPECT_EQ(CompressLongName(accepted, IDYES, L""), 1u);
    ExpectEntries(accepted, {std::string(255, 'n') + "/long.txt=long"});
}

} // namespace
