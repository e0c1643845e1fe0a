// The mode manager on a test UI thread with the mediator's window, a hidden
// main window and a test mode over the base: the command-kind stack, the end
// of a command, the result texts and checks, the self-extractor's sink, the
// dispatch of the worker messages, the progress titles and the prompts, which
// senders on threads of the test raise as the handlers will and a driver
// thread answers through Win32.

#include "ui/controllers/ModeManager.h"

#include "DialogTestSupport.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/TaskControl.h"
#include "commands/ArchiveManager.h"
#include "commands/LogManager.h"
#include "common/FileListDevice.h"
#include "common/FormatCollection.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "platform/PathString.h"
#include "platform/MessageFormatter.h"
#include "platform/ResourceText.h"
#include "platform/tests/InterfaceLanguage.h"
#include "platform/tests/DialogDriver.h"
#include "resources/DialogIds.h"
#include "resources/ProcessingIds.h"
#include "resources/StringIds.h"
#include "support/CommandTestSupport.h"
#include "support/CountingAllocator.h"
#include "support/RedirectedRegistry.h"
#include "support/ServiceRecord.h"
#include "ui/controllers/VirtualNameSpace.h"
#include "commands/OverwritePrompt.h"
#include "ui/dialogs/ProcessingDlg.h"
#include "ui/dialogs/SimpleProgressDlg.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace MektoTest;

// A mode over the base that records what the rows watch.
class TestMode : public ModeManager {
public:
    // Returns 7 in place of the real log window. The forced row of the EndCommand table expects
    // this 7 back, which shows that a forced log's answer becomes the command's return value.
    INT_PTR ShowOutputLog() override
    {
        ++logShown;
        return baseLog ? ModeManager::ShowOutputLog() : 7;
    }
    void OnFirstCommandBegin() override
    {
        // The list of events has no lock. The test with two threads switches recording off, since
        // both would otherwise append at once.
        if (recordEvents)
            events.push_back(L"first");
    }
    void OnLastCommandEnd() override
    {
        if (recordEvents)
            events.push_back(L"last");
    }
    void OnCommandKindChanged(CommandKind kind) override
    {
        if (recordEvents)
            events.push_back(L"kind " + std::to_wstring(kind));
    }
    void SetTitle(const std::wstring& path) override { titles.push_back(path); }
    Base::ResultWord Run(int startMode) override
    {
        // Notes the start mode that Launch passes on, so a test can tell both that Run was reached
        // and with which value.
        runs.push_back(startMode);
        return 1;
    }
    // The test of a failed start puts 256 here. Start must return that word and leave the mode not
    // started.
    Base::ResultWord CreateUI() override { return createResult; }
    void DestroyUI() override { ++destroyed; }

    bool baseLog = false;
    bool recordEvents = true;
    int logShown = 0;
    int destroyed = 0;
    Base::ResultWord createResult = 1;
    std::vector<std::wstring> events;
    std::vector<std::wstring> titles;
    std::vector<int> runs;
};

using DialogTest::Pump;

using DialogTest::RunWhilePumping;

// Finds a dialog other than the excluded windows. The processing dialog has to be excluded while
// it is up, or it would be taken for the prompt.
HWND WaitForPrompt(const std::vector<HWND>& exclude, DWORD timeout = 30000)
{
    return DialogTest::WaitForOtherDialog(exclude, timeout);
}

// The 32810 messages the processing dialog's window receives.
std::vector<WPARAM> g_modalMessages;
// The processing dialog's own procedure while RecordModal stands in for it. Null means that
// nothing has been replaced, which TearDown uses to decide whether to restore it.
WNDPROC g_processingProcedure = nullptr;

// Notes the first parameter and then passes the message on with the others, so the dialog behaves
// as it would unobserved. Prompts are expected to leave the pair 1, 0 here: 1 before the question
// and 0 after it.
LRESULT CALLBACK RecordModal(HWND window, UINT message, WPARAM first, LPARAM second)
{
    if (message == WorkerMessage::ProcessingModal)
        g_modalMessages.push_back(first);
    return ::CallWindowProcW(g_processingProcedure, window, message, first, second);
}

// A clock that moves only when the test changes it, so the spacing of progress reports does not
// depend on the machine's speed.
DWORD g_testTick = 0;
DWORD WINAPI TestTick()
{
    return g_testTick;
}

std::vector<std::wstring> g_freeSpaceAsked;
ULONGLONG g_freeSpace = 0;
BOOL WINAPI TestFreeSpace(LPCWSTR path, PULARGE_INTEGER available, PULARGE_INTEGER, PULARGE_INTEGER)
{
    g_freeSpaceAsked.push_back(path);
    available->QuadPart = g_freeSpace;
    return TRUE;
}

constexpr wchar_t kConfigKey[] = L"Software\\Quorbel\\Mekto\\Config";

class ModeManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DialogTest::AttachControllers(mediator_, settings_, log_, archives_, mode_, nullptr, main_));
        // The list is global and would otherwise carry messages over from the test before.
        g_modalMessages.clear();
    }
    void TearDown() override
    {
        // The mode is stopped while the mediator and the windows are still attached. The dialog
        // gets its own procedure back before the controllers are detached, so the messages of its
        // destruction are not recorded.
        mode_.Stop();
        if (HWND processing = ProcessingWindow(); processing && g_processingProcedure) {
            ::SetWindowLongPtrW(processing, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_processingProcedure));
            g_processingProcedure = nullptr;
        }
        DialogTest::DetachControllers(mediator_, mode_, main_);
    }

    HWND MediatorWindow() const { return mediator_.GetMessageWindow(); }
    // Null until the progress dialogs have been created, and also when the dialog object has no
    // window. Callers pass it on as an excluded window either way.
    HWND ProcessingWindow() const
    {
        return mode_.GetProcessingDialog() ? mode_.GetProcessingDialog()->m_hWnd : nullptr;
    }
    // The processing dialog exists and records the 32810 it receives.
    void WatchProcessingDialog()
    {
        mode_.CreateProgressDialogs();
        // A failed assertion leaves this helper but not the test that called it.
        ASSERT_NE(nullptr, ProcessingWindow());
        g_processingProcedure = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
            ProcessingWindow(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordModal)));
    }
    void AddEntry(Base::ResultWord result, const wchar_t* text = L"entry")
    {
        mode_.AddActivityEntry(result, text);
    }
    std::size_t EntryCount()
    {
        // The collection is read under its lock, which is held until the size has been taken.
        ActivityCollection::ReadLock hold(log_.GetCollection());
        return log_.GetCollection().GetAll().size();
    }
    // A driver thread that waits for the prompt, notes the prompt count while
    // it is up, takes its picture and answers it.
    std::thread Answer(const std::function<void(HWND)>& answer, const std::wstring& shot,
                       std::atomic<long>& countWhileUp)
    {
        // The answer and the picture's name are copied into the thread, but the count is written
        // through a reference. The caller must join the thread before that variable goes out of
        // scope.
        return std::thread([this, answer, shot, &countWhileUp] {
            const HWND prompt = WaitForPrompt({ProcessingWindow()});
            EXPECT_NE(nullptr, prompt) << "no prompt appeared";
            if (!prompt)
                return;
            // Taken before the prompt is answered, because the count may fall as soon as it
            // closes.
            countWhileUp = mediator_.GetOpenPromptCount();
            if (!shot.empty())
                DialogTest::Photograph(prompt, shot);
            answer(prompt);
        });
    }
    // Sends a prompt from a worker thread while a driver answers the dialog
    // it raises; what the driver saw of the prompt count.
    long SendPrompt(UINT message, WPARAM first, LPARAM second, const std::function<void(HWND)>& answer,
                    const std::wstring& shot = std::wstring())
    {
        // Stays -1 when no prompt appears, so the callers' check for a count above 0 fails then
        // too.
        std::atomic<long> countWhileUp {-1};
        std::thread driver = Answer(answer, shot, countWhileUp);
        // SendMessage blocks its thread until the prompt has been answered, so it must not run on
        // the UI thread alone: that thread has to keep pumping to show the dialog. This helper
        // does not raise the prompt count, so a count above 0 comes from the handling of the
        // message.
        RunWhilePumping([&] { ::SendMessageW(MediatorWindow(), message, first, second); });
        driver.join();
        return countWhileUp;
    }
    // As the handlers post theirs: count raised, event reset, post, wait.
    long PostPrompt(UINT message, WPARAM first, const std::function<void(HWND)>& answer,
                    const std::wstring& shot = std::wstring())
    {
        std::atomic<long> countWhileUp {-1};
        std::thread driver = Answer(answer, shot, countWhileUp);
        bool answered = false;
        // The event is reset before the message is posted. Reset afterwards, it could wipe out a
        // quick answer, and not reset at all, an answer to an earlier prompt would end the wait at
        // once.
        RunWhilePumping([&] {
            mediator_.RaiseOpenPromptCount();
            mediator_.GetPromptAnsweredEvent().Set(false);
            ::PostMessageW(MediatorWindow(), message, first, 0);
            answered = ::WaitForSingleObject(mediator_.GetPromptAnsweredEvent().GetHandle(), 60000) == WAIT_OBJECT_0;
            mediator_.LowerOpenPromptCount();
        });
        driver.join();
        EXPECT_TRUE(answered) << "the prompt-answered event was not set";
        return countWhileUp;
    }

    // The first member is constructed first and destroyed last, so the settings and the other
    // objects below live entirely within the redirected registry. The mediator likewise comes
    // before the two objects that are given its address.
    RegistryTest::RedirectedRegistry registry_ {L"ModeManagerTests"};
    ServiceRecord statistics_ {L"sts"};
    Mediator mediator_;
    EnvironmentManager settings_ {&mediator_};
    LogManager log_;
    ArchiveManager archives_ {&mediator_};
    TestMode mode_;
    CWnd main_;
};

// The tests that take pictures run alone on the screen.
class ModeManagerScreenshot : public ModeManagerTest {};

// --- command kinds -----------------------------------------------------------------

TEST_F(ModeManagerTest, CommandKindsNestAndPopDownToTheKindGiven)
{
    EXPECT_EQ(kCommandNone, mode_.GetCurrentKind());
    mode_.PushCommandKind(kCommandOpen);
    mode_.PushCommandKind(kCommandModify);
    mode_.PushCommandKind(kCommandExtract);
    // The newer kind goes; the popped kind below it stays, one entry per pop.
    mode_.PopCommandKind(kCommandModify);
    // From open, modify, extract, popping modify has removed just the top entry, extract. The
    // nesting goes from 3 to 2, in step with the list.
    EXPECT_EQ(std::vector<CommandKind>({kCommandOpen, kCommandModify}), mode_.GetCommandKinds());
    EXPECT_EQ(2, mode_.GetNestingCount());
    // The command that ends reports as its own kind, not as the one pushed last.
    EXPECT_EQ(kCommandModify, mode_.GetCurrentKind());
    // The second pop takes modify itself and leaves open on the stack, yet the current kind is
    // still modify, the one just popped. The kind reported after a pop is therefore not read from
    // the top of the stack.
    mode_.PopCommandKind(kCommandModify);
    EXPECT_EQ(kCommandModify, mode_.GetCurrentKind());
    mode_.PopCommandKind(kCommandOpen);
    EXPECT_EQ(0, mode_.GetNestingCount());
    EXPECT_TRUE(mode_.GetCommandKinds().empty());
    EXPECT_EQ(kCommandOpen, mode_.GetCurrentKind()) << "the outermost command ends as its own kind";
    // Three pushes and three pops leave three kind events between the first and the last. The
    // outer pair is reported once each, however deep the commands nest.
    EXPECT_EQ((std::vector<std::wstring> {L"first", L"kind 0", L"kind 5", L"kind 10", L"last"}), mode_.events);
}

TEST_F(ModeManagerTest, TwoThreadsPushingAndPoppingLeaveNoNesting)
{
    mode_.recordEvents = false;
    // The threads interleave, so one thread's pop may take the entry the other has pushed. The
    // nesting still has to come out at 0, because each pop takes one entry and there are as many
    // pops as pushes.
    auto work = [&](CommandKind kind) {
        for (int i = 0; i < 100000; ++i) {
            mode_.PushCommandKind(kind);
            mode_.PopCommandKind(kind);
        }
    };
    std::thread a(work, kCommandExtract);
    std::thread b(work, kCommandCompress);
    a.join();
    b.join();
    EXPECT_EQ(0, mode_.GetNestingCount());
    EXPECT_TRUE(mode_.GetCommandKinds().empty());
}

// --- the end of a command ------------------------------------------------------------

// Runs `call` while a helper answers every message box of the program title
// that appears, keeping its text.
std::vector<std::wstring> WatchBoxes(const std::function<void()>& call, HWND exclude = nullptr)
{
    std::vector<std::wstring> texts;
    std::atomic<bool> done {false};
    // The watcher works from another thread because a message box blocks the one that shows it.
    // Nothing else touches the texts until the watcher has been joined, so they need no lock.
    std::thread watcher([&] {
        while (!done) {
            if (const HWND found = DialogTest::FindOtherDialog({exclude})) {
                texts.push_back(MessageTextOf(found));
                ::PostMessageW(found, WM_COMMAND, IDOK, 0);
                // Waits for the answered box to go. Without this the next round could find the
                // same box and record its text twice.
                WaitUntil([&] { return !::IsWindow(found) || !::IsWindowVisible(found); }, 10000);
            }
            ::Sleep(5);
        }
    });
    // The call runs on the caller's own thread, which is the one that owns the windows. A box
    // counts as long as it appears before the call returns.
    call();
    done = true;
    watcher.join();
    return texts;
}

TEST_F(ModeManagerTest, EndCommandShowsWhatTheOutcomeCallsFor)
{
    const std::wstring noErrors = Base::LoadResourceText(IDS_NO_ERRORS_IN_ARCHIVE);
    struct Row {
        const wchar_t* what;
        Base::ResultWord result;
        CommandKind kind;
        std::vector<Base::ResultWord> log;
        bool force;
        bool resultsShown;
        int repairCandidates;
        std::vector<std::wstring> boxes;
        int logShown;
        Base::ResultWord returned;
    };
    // A clean test gets the message box, but an entry with word 3 brings up the log instead. Words
    // 3840 and 1025 stay silent despite a failed entry, as does a command whose results were
    // already shown. Repair candidates replace the log and their number is returned. In the other
    // rows that show the log the command's own word comes back, except the forced one, which
    // returns the log's answer.
    const std::vector<Row> rows = {
        {L"clean test", 1, kCommandTest, {}, false, false, 0, {noErrors}, 0, 1},
        {L"clean shell test", 1, kShellTest, {1}, false, false, 0, {noErrors}, 0, 1},
        {L"test with a warned entry", 1, kCommandTest, {3}, false, false, 0, {}, 1, 1},
        {L"clean extraction", 1, kCommandExtract, {1}, false, false, 0, {}, 0, 1},
        {L"cancelled", 3840, kCommandExtract, {0x2000300}, false, false, 0, {}, 0, 3840},
        {L"stopped quietly", 1025, kCommandExtract, {0x2000300}, false, false, 0, {}, 0, 1025},
        {L"results shown", 0x2000300, kCommandExtract, {0x2000300}, false, true, 0, {}, 0, 0x2000300},
        {L"forced", 1, kCommandExtract, {1}, true, false, 0, {}, 1, 7},
        {L"failure with entries", 0x2000300, kCommandExtract, {0x2000300}, false, false, 0, {}, 1, 0x2000300},
        {L"two repair candidates", 0x2000300, kShellRepair, {0x2000300}, false, false, 2, {}, 0, 2},
        {L"failure with an empty log", 0x1000500, kCommandModify, {}, false, false, 0, {}, 1, 0x1000500},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Clearing the log gives each row a fresh start; entries left by the row before would
        // change what is shown.
        mode_.BeginCommand(true);
        mode_.PushCommandKind(row.kind);
        for (Base::ResultWord result : row.log)
            AddEntry(result);
        // The kind is popped before the command ends, so EndCommand has to go by the kind that was
        // popped last and not by what is still on the stack.
        mode_.PopCommandKind(row.kind);
        // Set after BeginCommand, which puts this flag back to 0.
        mode_.resultsShown = row.resultsShown ? 1 : 0;
        mode_.repairCandidates.assign(row.repairCandidates, RepairCandidate {L"C:\\a.zip", 0, 1});
        mode_.logShown = 0;
        Base::ResultWord returned = 0;
        const auto boxes = WatchBoxes([&] { returned = mode_.EndCommand(row.result, row.force); });
        EXPECT_EQ(row.boxes, boxes);
        EXPECT_EQ(row.logShown, mode_.logShown);
        EXPECT_EQ(row.returned, returned);
    }
    // The mend: the failure that left no line is what the log shows.
    ActivityCollection::ReadLock hold(log_.GetCollection());
    // The last row added no entry of its own, so the single entry here was written by EndCommand.
    // It carries the command's result and kind, which gives the log window a line to show.
    ASSERT_EQ(1u, log_.GetCollection().GetAll().size());
    EXPECT_EQ(0x1000500u, log_.GetCollection().GetAll()[0]->result);
    EXPECT_EQ(kCommandModify, log_.GetCollection().GetAll()[0]->kind);
}

// A test that opened its archive as an inner operation first still ends as
// a test: its clean result says so.
TEST_F(ModeManagerTest, AnInnerOperationDoesNotChangeTheKindTheOuterCommandEndsAs)
{
    mode_.BeginCommand(true);
    mode_.PushCommandKind(kCommandTest);
    // The inner open is pushed and popped while the test is still on the stack. If the pop of the
    // test did not make it the current kind again, the clean result would end without its message
    // box.
    mode_.PushCommandKind(kCommandOpen);
    mode_.PopCommandKind(kCommandOpen);
    AddEntry(1);
    mode_.PopCommandKind(kCommandTest);
    const auto boxes = WatchBoxes([&] { mode_.EndCommand(1, false); });
    EXPECT_EQ(std::vector<std::wstring>{Base::LoadResourceText(IDS_NO_ERRORS_IN_ARCHIVE)}, boxes);
    EXPECT_EQ(kCommandTest, mode_.GetCurrentKind());
}

TEST_F(ModeManagerTest, EndCommandResetsTheCommandsStateAndNotesAnUnknownHeader)
{
    // Setting 136 is the one the overwrite test finds at 1 after apply-to-all was confirmed. It
    // must not reach the next command, so the end of this one puts it back to 0.
    settings_.GetStorage().SetBool(136, 1);
    mode_.eraseList.push_back({L"C:\\source.txt", 0});
    srnd::WorkSpace space(nullptr);
    space.BeginSession();
    space.SetOpened(1);
    // An opened archive with this notice leaves a line of its own in the log at the end of the
    // command: word 0x2000003 with an empty text, although the command itself ended with 1.
    space.GetPrimaryArchive().SetInt(Common::Helper::ArchiveInfo::kOpenedWithNotice, 1);
    archives_.SetPendingWorkSpace(&space);
    mode_.BeginCommand(true);
    mode_.PushCommandKind(kCommandOpen);
    WatchBoxes([&] { mode_.EndCommand(1, false); });
    mode_.PopCommandKind(kCommandOpen);
    // The work space is a local object while the archive manager belongs to the fixture, so the
    // pointer is taken back before the object goes.
    archives_.SetPendingWorkSpace(nullptr);
    EXPECT_EQ(0u, settings_.GetBool(136));
    EXPECT_TRUE(mode_.eraseList.empty());
    ActivityCollection::ReadLock hold(log_.GetCollection());
    ASSERT_EQ(1u, log_.GetCollection().GetAll().size());
    EXPECT_EQ(0x2000003u, log_.GetCollection().GetAll()[0]->result);
    EXPECT_EQ(L"", log_.GetCollection().GetAll()[0]->GetText());
}

TEST_F(ModeManagerTest, BeginCommandClearsTheLogOnlyWhenAsked)
{
    mode_.PushCommandKind(kCommandExtract);
    AddEntry(1);
    AddEntry(0x2000300);
    mode_.batchSize = 3;
    mode_.batchIndex = 2;
    mode_.stopBatch = 1;
    mode_.resultsShown = 1;
    // Also puts the folder on the list of paths, which is what makes the later check for a count
    // of 0 meaningful.
    mode_.SetLastOutputFolder(L"C:\\out");
    archives_.SetVolumeName(-1, L"C:\\a.z01");
    // With false the two log entries survive, but the state of the command is still reset: the
    // batch goes from item 2 of 3 to a single item at index 0, and the volume names and listed
    // paths are emptied.
    mode_.BeginCommand(false);
    EXPECT_EQ(2u, EntryCount());
    EXPECT_EQ(1u, mode_.batchSize);
    EXPECT_EQ(0u, mode_.batchIndex);
    EXPECT_EQ(0u, mode_.stopBatch);
    EXPECT_EQ(0u, mode_.resultsShown);
    EXPECT_EQ(0u, mode_.GetListedPathCount());
    EXPECT_TRUE(archives_.GetVolumeNames().empty());
    mode_.BeginCommand(true);
    EXPECT_EQ(0u, EntryCount());
    mode_.PopCommandKind(kCommandExtract);
}

// --- texts ---------------------------------------------------------------------------

TEST(ResultCodeText, EveryRowInBothLanguagesAndAnyOtherWordFails)
{
    struct Row {
        Base::ResultWord word;
        UINT id;
    };
    // Pairs of a result word and the resource its text comes from. The last rows are words without
    // a text of their own, and they get the general failure text. 0x2000601 is one of them
    // although 0x2000600 has a row, so the word is matched whole and not by its upper part.
    const Row rows[] = {
        {0x700, 40091}, {0x800, 40090}, {0xB00, 40087}, {0xF00, 40071}, {0x1000003, 40345}, {0x1000100, 40275},
        {0x1000200, 40081}, {0x1000300, 61517}, {0x1000400, 40078}, {0x1000500, 40072}, {0x1000600, 247},
        {0x1000700, 40281}, {0x1000800, 338}, {0x1000900, 341}, {0x1000A00, 340}, {0x1000B00, 339},
        {0x1000C00, 61499}, {0x1000E00, 40088}, {0x1000F00, 61569}, {0x2000000, 40077}, {0x2000003, 61532},
        {0x2000100, 40093}, {0x2000103, 40082}, {0x2000200, 40082}, {0x2000300, 40074}, {0x2000400, 40079},
        {0x2000600, 40274}, {0x2000700, 40273}, {0x2000B00, 40238}, {0x2000C00, 323}, {0x2000D00, 40288},
        {0x2000E00, 40089}, {0x2000F00, 40289}, {0x2001000, 391}, {0x2001200, 61500}, {0x2001300, 40354},
        {0x2001400, 61556}, {0x2001500, 61532}, {0x3000100, 40077}, {0x3000200, 40077}, {0x3000300, 40077},
        {0x4000000, 317}, {0x4000100, 40069}, {0x64040200, 40290}, {0x64040400, 393}, {0x64040C00, 61573},
        {0x2000601, 383}, {0x2000301, 383}, {0x1000401, 383}, {0, 383}, {1, 383},
    };
    // The language applies to the whole process, so it is kept here and put back at the end for
    // the tests that follow.
    const LANGID before = Base::GetResourceLanguage();
    for (LANGID language : {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN)}) {
        Base::SetResourceLanguage(language);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.word);
            const std::wstring text = ResultCodeText(row.word);
            EXPECT_FALSE(text.empty());
            EXPECT_EQ(Base::LoadResourceText(row.id), text);
        }
    }
    Base::SetResourceLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    // Literal texts back up the table, whose comparison goes through resource ids on both sides
    // and would also pass if an id led to the wrong string.
    EXPECT_EQ(L"Header file of the archive corrupted.", ResultCodeText(0x2000103));
    EXPECT_EQ(L"Task failed.", ResultCodeText(0x2000601));
    EXPECT_EQ(L"Cannot complete the task due to lack of disk space.", ResultCodeText(0x1000400));
    Base::SetResourceLanguage(MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN));
    // Guards against a switch of language that has no effect, in which case both passes of the
    // loop would have compared English texts.
    EXPECT_NE(L"Task failed.", ResultCodeText(0x2000601));
    Base::SetResourceLanguage(before);
}

TEST_F(ModeManagerTest, NameLimitWarningNamesTheEntryAboveTheReason)
{
    // The warning takes no arguments; it finds the entry's name in the current mode.
    mode_.currentName = L"docs\\a very long name.txt";
    const auto boxes = WatchBoxes([] { ShowNameLimitWarning(); });
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"docs\\a very long name.txt\n\n" + Base::LoadResourceText(IDS_RESULT_NAME_LIMIT), boxes[0]);
}

// A name of thousands of characters (the very kind the warning is about)
// keeps its start and its end around an ellipsis, and the box stays on the
// screen.
TEST_F(ModeManagerTest, Screenshot_NameLimitWarningShortensAGiantNameInTheMiddle)
{
    // The name has 5 + 3000 + 8 = 3013 characters. At most 80 may be shown, including its start,
    // the ellipsis and the 8 characters of the ending.
    mode_.currentName = L"docs\\" + std::wstring(3000, L'n') + L"-end.txt";
    CRect box;
    std::wstring shown;
    std::atomic<bool> done {false};
    std::thread watcher([&] {
        while (!done) {
            if (const HWND found = DialogTest::FindOtherDialog({})) {
                // The box can be found before it is on the screen. Its place and its picture are
                // worth taking only once it is visible.
                WaitUntil([&] { return ::IsWindowVisible(found) != FALSE; }, 10000);
                shown = MessageTextOf(found);
                ::GetWindowRect(found, &box);
                DialogTest::Photograph(found, L"mode-manager-name-limit");
                ::PostMessageW(found, WM_COMMAND, IDOK, 0);
                WaitUntil([&] { return !::IsWindow(found) || !::IsWindowVisible(found); }, 10000);
                break;
            }
            ::Sleep(5);
        }
    });
    ShowNameLimitWarning();
    done = true;
    watcher.join();
    const std::wstring reason = L"\n\n" + Base::LoadResourceText(IDS_RESULT_NAME_LIMIT);
    ASSERT_GT(shown.size(), reason.size());
    // The reason has a known length, so cutting it from the end leaves the shortened name whatever
    // length the warning chose for it.
    const std::wstring name = shown.substr(0, shown.size() - reason.size());
    EXPECT_EQ(reason, shown.substr(name.size()));
    EXPECT_LE(name.size(), 80u);
    EXPECT_EQ(0u, name.find(L"docs\\nnn"));
    EXPECT_NE(std::wstring::npos, name.find(L"\u2026"));
    // The ending is 8 characters long, so it must start 8 before the end of the name: nothing may
    // follow it.
    EXPECT_EQ(name.size() - 8, name.rfind(L"-end.txt"));
    EXPECT_GE(box.left, 0);
    EXPECT_LE(box.right, ::GetSystemMetrics(SM_CXSCREEN));
}

// --- checks --------------------------------------------------------------------------

TEST_F(ModeManagerTest, FreeDiskSpaceAsksOnlyForDrivePathsAndTheirRoot)
{
    SetFreeSpaceQueryForTesting(&TestFreeSpace);
    g_freeSpaceAsked.clear();
    g_freeSpace = 1000;
    EXPECT_EQ(1u, CheckFreeDiskSpace(L"\\\\srv\\s\\x", 1u << 30));
    EXPECT_TRUE(g_freeSpaceAsked.empty()) << "a network path is never asked about";
    // The folder need not exist: the question goes to the root of its drive. 500 bytes fit into
    // 1000, and 1001 in the next call do not.
    EXPECT_EQ(1u, CheckFreeDiskSpace(L"C:\\no such folder\\deeper", 500));
    EXPECT_EQ(std::vector<std::wstring>({L"C:\\"}), g_freeSpaceAsked);
    EXPECT_EQ(0x1000400u, CheckFreeDiskSpace(L"C:\\no such folder\\deeper", 1001));
    EXPECT_EQ(1u, CheckFreeDiskSpace(L"C:no such folder", 1001)) << "no root to ask";
    // The path without a backslash after the drive added no question, so the two recorded are
    // those of the calls with 500 and 1001 bytes.
    EXPECT_EQ(2u, g_freeSpaceAsked.size());
    // The query is shared by the whole process and has to be put back for later tests.
    SetFreeSpaceQueryForTesting(nullptr);
}

TEST_F(ModeManagerTest, AnArchiveAboveFourGigabytesIsCountedInTheUsageEvents)
{
    // 0xFFFFFFFF is the last size below 4 GB and 0x100000000 is one byte more. Both are accepted,
    // but the single usage line shows that just one of the two sizes was counted.
    EXPECT_EQ(1u, CheckArchiveFitsFormat(0, 0xFFFFFFFFull, false));
    EXPECT_EQ(1u, CheckArchiveFitsFormat(0, 0x100000000ull, false));
    const auto lines = statistics_.Lines();
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), std::string("VySTS_ExecuteAction|Qvt1109_039")));
}

// Over archives the host made (make-mode-check-archives.py), read through the
// program's format plug-ins by a started archive manager, and over the
// command layer's configurable test format.
class ModeManagerChecks : public ModeManagerTest {
protected:
    void SetUp() override
    {
        // The base fixture must be up first, since the steps below work on its archive manager.
        ModeManagerTest::SetUp();
        const char* folder = std::getenv("MEKTO_MODE_CHECK_ARCHIVES");
        // Skipping leaves SetUp at once and the body of the test is not run, so the tests may rely
        // on the folder and the formats being there.
        if (!folder)
            GTEST_SKIP() << "runs with the archives the host makes";
        folder_ = std::wstring(folder, folder + std::strlen(folder)) + L"\\";
        // The archive manager has no engine to load formats into before it is started.
        archives_.Restart();
        ASSERT_NE(nullptr, archives_.GetEngine());
        CommandTest::LoadPlugins(*archives_.GetEngine(), {{L"Zip", L"Tar", L"7z"}, {L"Deflate"}});
        // Three formats that differ in their limits: the first sets none, the second takes at most
        // 65,535 entries and the third archives of up to 5,000 bytes. The checks look them up by
        // name, since their indexes depend on what was loaded before.
        ConfigurableFormatSettings unlimited;
        unlimited.name = L"unlimited";
        unlimited.extensions = L"unl;";
        ConfigurableFormatSettings limited;
        limited.name = L"limited";
        limited.extensions = L"lim;";
        limited.maxEntries = 65535;
        ConfigurableFormatSettings small;
        small.name = L"small";
        small.extensions = L"sml;";
        small.maxArchiveSize = 5000;
        ASSERT_TRUE(Base::IsSuccess(CommandTest::LoadConfigurableFormats(archives_.GetEngine()->GetFormats(),
                                                                         {unlimited, limited, small})));
    }

    std::int32_t FormatIndex(const wchar_t* name)
    {
        // A negative index means that the name is unknown. It is reported as a failure but still
        // returned, so the calling check runs on with it.
        const std::int32_t index = archives_.GetEngine()->GetFormats().FindByName(name);
        EXPECT_GE(index, 0) << "no format " << testing::PrintToString(std::wstring(name));
        return index;
    }

    // The archive becomes the open one, as the main window opens it; a tar
    // unpacked from a compressed file names that file as it stands for.
    void Open(const std::wstring& name, const std::wstring& unpackedFrom = std::wstring())
    {
        auto device = std::make_unique<Common::FileListDevice>();
        device->AddName(Base::PathString(folder_ + name));
        // Both objects are held by smart pointers until the archive is open. A failed assertion
        // then frees them, and the archive manager is handed an opened work space and its device
        // or nothing.
        auto space = std::make_unique<srnd::WorkSpace>(archives_.GetEngine());
        space->BeginSession();
        ASSERT_TRUE(srnd::IsSuccess(space->OpenFromDevice(*device->GetCallbackTable()))) << name;
        ASSERT_TRUE(srnd::IsSuccess(space->RunPendingOpen())) << name;
        archives_.AdoptWorkSpace(space.release());
        archives_.SetCurrentArchiveDevice(device.release());
        archives_.SetCurrentArchivePath(folder_ + name);
        // The path and its flag are set together on each opening, so an earlier archive's source
        // does not cling to the next one.
        archives_.SetSecondPath(unpackedFrom.empty() ? std::wstring() : folder_ + unpackedFrom);
        archives_.SetSecondPathFlag(!unpackedFrom.empty());
    }
    // No archive open: an empty work space.
    void Close()
    {
        // An empty work space takes the place of the open one, so the entry and size checks find
        // an engine but nothing to count.
        archives_.AdoptWorkSpace(new srnd::WorkSpace(archives_.GetEngine()));
        archives_.SetCurrentArchivePath(std::wstring());
        archives_.SetSecondPathFlag(false);
    }

    std::wstring folder_;
};

TEST_F(ModeManagerChecks, OnlyAnArchiveOfItsOwnThatAFormatCanAddToMayBeModified)
{
    struct Row {
        const wchar_t* archive;
        const wchar_t* unpackedFrom;
        bool modifiable;
    };
    const Row rows[] = {
        {L"plain.zip", nullptr, true},
        // The first volume of a set is no archive to change in place.
        {L"set.zip.001", nullptr, false},
        {L"solid.7z", nullptr, false},
        // The tar shown for a .tgz stands for the .tgz, which no add reaches.
        {L"x.tar", L"x.tgz", false},
        {L"x.tar", nullptr, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.archive)));
        // An assertion inside Open leaves only Open. The wrapper carries the failure out here, so
        // no row is judged by the archive of the row before.
        ASSERT_NO_FATAL_FAILURE(Open(row.archive, row.unpackedFrom ? row.unpackedFrom : L""));
        EXPECT_EQ(row.modifiable, mode_.CanModifyArchive(0x10));
    }
    Close();
    EXPECT_FALSE(mode_.CanModifyArchive(0x10)) << "nothing open";
}

TEST_F(ModeManagerChecks, EntryCountsCountTheOpenArchivesEntries)
{
    constexpr Base::ResultWord kTooMany = 0x64040F00;
    ASSERT_NO_FATAL_FAILURE(Open(L"many.zip")); // 65,000 entries
    struct Row {
        const wchar_t* format;
        std::uint64_t added;
        Base::ResultWord result;
    };
    // With 65,000 entries in the archive, 535 more make 65,535 and fit, while 536 make 65,536 and
    // do not. The format without a limit takes the 600 that the limited one refuses.
    const Row open[] = {
        {L"unlimited", 600, 1},
        {L"limited", 535, 1}, // 65,535: the limit itself
        {L"limited", 536, kTooMany},
        {L"limited", 600, kTooMany},
    };
    for (const Row& row : open)
        EXPECT_EQ(row.result, CheckEntryCountFitsFormat(FormatIndex(row.format), row.added))
            << testing::PrintToString(std::wstring(row.format)) << " " << row.added;
    Close();
    // With nothing open the count starts from 0, so the same limit now allows 65,535 added entries
    // and refuses 65,536.
    const Row closed[] = {
        {L"limited", 600, 1},
        {L"limited", 65535, 1},
        {L"limited", 65536, kTooMany},
        // No limit takes any count, also one beyond 32 bits.
        {L"unlimited", 0x100000000ull, 1},
    };
    for (const Row& row : closed)
        EXPECT_EQ(row.result, CheckEntryCountFitsFormat(FormatIndex(row.format), row.added))
            << testing::PrintToString(std::wstring(row.format)) << " " << row.added << " with nothing open";
}

TEST_F(ModeManagerChecks, ArchiveSizeCountsTheOpenArchiveOnlyWhenAsked)
{
    constexpr Base::ResultWord kTooLarge = 0x64040400;
    ASSERT_NO_FATAL_FAILURE(Open(L"plain.zip")); // 3,000 bytes unpacked
    const std::int32_t small = FormatIndex(L"small"); // at most 5,000 bytes
    // The open archive counts here: 3,000 + 2,000 is exactly the limit of 5,000, and one byte more
    // is too large. With false the same 2,001 bytes stand alone and fit.
    EXPECT_EQ(1u, CheckArchiveFitsFormat(small, 2000, true));
    EXPECT_EQ(kTooLarge, CheckArchiveFitsFormat(small, 2001, true));
    EXPECT_EQ(1u, CheckArchiveFitsFormat(small, 2001, false));
    EXPECT_EQ(1u, CheckArchiveFitsFormat(small, 5000, false));
    EXPECT_EQ(kTooLarge, CheckArchiveFitsFormat(small, 5001, false));
    // The sum with the open archive goes beyond 32 bits, so it must not wrap or be held against a
    // limit the format does not have.
    EXPECT_EQ(1u, CheckArchiveFitsFormat(FormatIndex(L"unlimited"), 0xFFFFFFFFull, true));
}

// --- output folder, repair candidates, start and launch ------------------------------------

TEST_F(ModeManagerTest, LastOutputFolderIsStoredWithoutItsBackslash)
{
    // The return value tells whether the folder was taken. The form without the backslash is what
    // goes to memory, to the registry and onto the list of paths.
    EXPECT_EQ(1, mode_.SetLastOutputFolder(L"C:\\out\\"));
    EXPECT_EQ(L"C:\\out", mode_.GetLastOutputFolder());
    EXPECT_EQ(L"C:\\out", RegistryTest::GetText(HKEY_CURRENT_USER, kConfigKey, L"ExtractLastPath"));
    EXPECT_EQ(L"C:\\out", mode_.GetListedPath(0));
    // An empty path is turned down with 0. It neither overwrites the stored folder nor adds to the
    // list, which stays at one entry.
    EXPECT_EQ(0, mode_.SetLastOutputFolder(L""));
    EXPECT_EQ(L"C:\\out", RegistryTest::GetText(HKEY_CURRENT_USER, kConfigKey, L"ExtractLastPath"));
    EXPECT_EQ(1u, mode_.GetListedPathCount());
}

TEST_F(ModeManagerTest, RepairCandidatesAreKeptOnlyInTheShellCommandMode)
{
    // Outside the shell command mode the message arrives but leaves nothing behind.
    mediator_.SetStartModeForTesting(StartMode::OpenWindow);
    ::SendMessageW(MediatorWindow(), WorkerMessage::AddRepairCandidate, reinterpret_cast<WPARAM>(L"C:\\a.zip"), 4);
    EXPECT_TRUE(mode_.repairCandidates.empty());
    mediator_.SetStartModeForTesting(StartMode::ContextJob);
    ::SendMessageW(MediatorWindow(), WorkerMessage::AddRepairCandidate, reinterpret_cast<WPARAM>(L"C:\\a.zip"), 4);
    ::SendMessageW(MediatorWindow(), WorkerMessage::AddRepairCandidate, 0, 4);
    // One candidate after two messages: the one with a null path was dropped. The message's second
    // parameter has become the format index.
    ASSERT_EQ(1u, mode_.repairCandidates.size());
    EXPECT_EQ(L"C:\\a.zip", mode_.repairCandidates[0].path);
    EXPECT_EQ(4, mode_.repairCandidates[0].formatIndex);
    EXPECT_EQ(1, mode_.repairCandidates[0].flag);
    mediator_.SetStartModeForTesting(StartMode::Undecided);
}

TEST_F(ModeManagerTest, StopAfterAFailedStartDoesNothing)
{
    // The mode's own UI reports a failure, so there is nothing for Stop to take down and DestroyUI
    // must not be called. TearDown stops the mode once more, which has to be harmless as well.
    mode_.createResult = 256;
    EXPECT_EQ(256u, mode_.Start());
    EXPECT_FALSE(mode_.IsStarted());
    mode_.AddTemporaryFolder(L"C:\\kept");
    mode_.Stop();
    EXPECT_EQ(0, mode_.destroyed);
}

bool TakePosted(HWND window, UINT message)
{
    // The message is taken out of the queue without being dispatched, so the mediator does not act
    // on it and no loader is started. Giving the same number as lower and upper bound leaves other
    // messages in place.
    MSG posted;
    return ::PeekMessageW(&posted, window, message, message, PM_REMOVE) != 0;
}

TEST_F(ModeManagerTest, LaunchStartsThePluginLoaderUnlessTheShellJobNeedsNone)
{
    // The kind on top of the stack decides. Under this one no loader message is posted, under the
    // extraction below it is, and Run is reached with mode 3 both times.
    mode_.PushCommandKind(kShellMakeSfx);
    mode_.Launch(3);
    EXPECT_FALSE(TakePosted(MediatorWindow(), WorkerMessage::StartPluginLoader));
    mode_.PopCommandKind(kShellMakeSfx);
    mode_.PushCommandKind(kShellExtract);
    mode_.Launch(3);
    EXPECT_TRUE(TakePosted(MediatorWindow(), WorkerMessage::StartPluginLoader));
    mode_.PopCommandKind(kShellExtract);
    EXPECT_EQ(std::vector<int>({3, 3}), mode_.runs);
}

// --- the self-extractor's sink -------------------------------------------------------------

int TakeByteReports(HWND window, std::vector<std::uint64_t>* done = nullptr)
{
    int count = 0;
    MSG posted;
    while (::PeekMessageW(&posted, window, WorkerMessage::ByteProgress, WorkerMessage::ByteProgress, PM_REMOVE)) {
        // These messages bypass the mediator, which would have freed their records, so the record
        // has to be deleted here after its value is read.
        auto* record = reinterpret_cast<ProgressRecord*>(posted.wParam);
        if (done)
            done->push_back(record->done);
        delete record;
        ++count;
    }
    return count;
}

TEST_F(ModeManagerTest, SinkReportsMoveEveryTwentyMillisecondsAndTheLastAlwaysGoes)
{
    mode_.SetTickSource(&TestTick);
    std::vector<std::uint64_t> posted;
    g_testTick = 100000;
    // The clock runs in steps of 5 ms. The first report goes at 100005, the next ones once 20 ms
    // have passed, at 100025 and 100045, which are reports 1, 5 and 9. The twelfth comes only 15
    // ms later but reaches the total of 120, so it goes too.
    for (int i = 1; i <= 12; ++i) {
        g_testTick += 5;
        mode_.ReportSfxProgress(i * 10, 120);
    }
    TakeByteReports(MediatorWindow(), &posted);
    EXPECT_EQ(std::vector<std::uint64_t>({10, 50, 90, 120}), posted) << "one in four, and the last";

    posted.clear();
    // With 25 ms between them all four reports go, although none of them reaches the total of 10.
    for (int i = 1; i <= 4; ++i) {
        g_testTick += 25;
        mode_.ReportSfxProgress(i, 10);
    }
    TakeByteReports(MediatorWindow(), &posted);
    EXPECT_EQ(std::vector<std::uint64_t>({1, 2, 3, 4}), posted);
    // Puts the mode back on its usual clock.
    mode_.SetTickSource(nullptr);
}

TEST_F(ModeManagerTest, TheSimpleProgressWindowsCancelReachesTheBuilder)
{
    mode_.CreateProgressDialogs();
    // BeginSfxProgress is called from a second thread, as a builder would. This thread has to keep
    // pumping until the window exists, because it is the one that creates it.
    std::thread builder([&] { mode_.BeginSfxProgress(); });
    while (builder.joinable() && !mode_.GetSimpleProgressDialog()->m_hWnd)
        Pump();
    // Pumps once more with no work of its own, so what is still queued for the new window is
    // handled before the builder is joined.
    RunWhilePumping([] {});
    builder.join();
    SimpleProgressDlg* dialog = mode_.GetSimpleProgressDialog();
    ASSERT_NE(nullptr, dialog->m_hWnd);
    EXPECT_EQ(2, dialog->GetKind());
    EXPECT_FALSE(mode_.IsSfxCancelled());
    ::SendMessageW(dialog->m_hWnd, WM_CLOSE, 0, 0);
    // Closing the window happens on the UI thread. The builder's side is asked about the cancel
    // after its next report, the point at which it comes back to the sink.
    std::thread reporter([&] { mode_.ReportSfxProgress(5, 10); });
    reporter.join();
    EXPECT_TRUE(mode_.IsSfxCancelled());
    RunWhilePumping([&] { mode_.EndSfxProgress(); });
    EXPECT_TRUE(dialog->IsFinished());
    // Frees a report that may still lie in the queue; nobody else would delete its record.
    TakeByteReports(MediatorWindow());
}

// --- dispatch ------------------------------------------------------------------------

// Records which operation each message reached.
class DispatchMode : public ModeManager {
public:
    std::vector<std::wstring> reached;
    void Note(const wchar_t* name) { reached.push_back(name); }
    void UpdateProgressTitle(bool, int) override { Note(L"UpdateProgressTitle"); }
    void OnExecuterFinished(void*) override { Note(L"OnExecuterFinished"); }
    INT_PTR ShowSimpleProgress(int, HWND) override { Note(L"ShowSimpleProgress"); return 0; }
    void ShowProcessingDialog(ArchiveWorker*) override { Note(L"ShowProcessingDialog"); }
    void CloseSimpleProgress() override { Note(L"CloseSimpleProgress"); }
    void UpdateProcessingDialog(const JobResultRecord&) override { Note(L"UpdateProcessingDialog"); }
    void PromptOverwrite(OverwritePrompt&) override { Note(L"PromptOverwrite"); }
    void PromptPassword(PasswordPrompt&) override { Note(L"PromptPassword"); }
    void PromptFourWay(FourWayPrompt&) override { Note(L"PromptFourWay"); }
    void ShowMessageBox(MessageBoxRequest&) override { Note(L"ShowMessageBox"); }
    void PromptMissingVolume(MissingVolumePrompt&) override { Note(L"PromptMissingVolume"); }
    void QueryProcessingDialog(std::uint32_t&) override { Note(L"QueryProcessingDialog"); }
    // The four operations that receive a heap record go on to the base after the note, because the
    // base frees it. The others stop at the note, so no dialog opens during the test.
    void OnByteProgress(ProgressRecord* r) override { Note(L"OnByteProgress"); ModeManager::OnByteProgress(r); }
    void OnTotalSize(std::uint32_t, std::uint32_t) override { Note(L"OnTotalSize"); }
    void OnItemProgress(ProgressRecord* r) override { Note(L"OnItemProgress"); ModeManager::OnItemProgress(r); }
    void OnOverallProgress(ProgressRecord* r) override
    {
        Note(L"OnOverallProgress");
        ModeManager::OnOverallProgress(r);
    }
    void OnVolumeChanged(VolumeChange* c) override { Note(L"OnVolumeChanged"); ModeManager::OnVolumeChanged(c); }
    void SetProcessingModal(WPARAM, LPARAM) override { Note(L"SetProcessingModal"); }
    void BuildSfx(SfxBuildRequest*, Base::ResultWord*) override { Note(L"BuildSfx"); }
    void FinishProgressPage() override { Note(L"FinishProgressPage"); }
    void PromptAccessDenied(const AccessDeniedPrompt&, std::int32_t&) override { Note(L"PromptAccessDenied"); }
    void AddRepairCandidate(const wchar_t*, std::int32_t) override { Note(L"AddRepairCandidate"); }
    void PromptVersionUpdate(VersionPrompt&) override { Note(L"PromptVersionUpdate"); }
    void EraseSourceFiles() override { Note(L"EraseSourceFiles"); }
    void OnCurrentItemName(const wchar_t*, const ActivityLog* const*) override { Note(L"OnCurrentItemName"); }
    void StartPluginLoader() override { Note(L"StartPluginLoader"); }
    void OpenOutputFolder() override { Note(L"OpenOutputFolder"); }
    void ShowWarning(WarningRequest&) override { Note(L"ShowWarning"); }
};

TEST_F(ModeManagerTest, EveryWorkerMessageReachesItsOperationAndOthersReturnZero)
{
    DispatchMode dispatch;
    // The dispatching mode takes the place of the fixture's for this test. It is a local object,
    // so the mediator must be given the fixture's mode again before it goes.
    mediator_.SetModeManager(&dispatch);
    OverwritePrompt overwrite;
    PasswordPrompt password;
    FourWayPrompt fourWay;
    MessageBoxRequest box;
    MissingVolumePrompt missing;
    AccessDeniedPrompt denied;
    VersionPrompt version;
    WarningRequest warning;
    JobResultRecord job;
    std::uint32_t answer = 0;
    std::int32_t deniedAnswer = 0;
    const std::wstring name = L"a.txt";
    struct Row {
        UINT message;
        WPARAM first;
        LPARAM second;
        const wchar_t* operation;
    };
    // The message numbers are written out, so a row fails if a constant is renumbered. Parameters
    // that the dispatch may read through point to real objects, and records that the handler frees
    // are made with new.
    const Row rows[] = {
        {32773, reinterpret_cast<WPARAM>(new ProgressRecord {10, 5}), 0, L"OnByteProgress"},
        {32774, 0, 100, L"OnTotalSize"},
        {32775, reinterpret_cast<WPARAM>(new ProgressRecord {10, 5}), 0, L"OnItemProgress"},
        {32776, reinterpret_cast<WPARAM>(name.c_str()), 0, L"OnCurrentItemName"},
        {32777, 0, reinterpret_cast<LPARAM>(&answer), L"BuildSfx"},
        {32781, 0, 40, L"UpdateProgressTitle"},
        {32784, 0, 0, L"OnExecuterFinished"},
        {32785, 0, 0, L"ShowSimpleProgress"},
        {32786, 0, 0, L"CloseSimpleProgress"},
        {32787, 0, 0, L"ShowProcessingDialog"},
        {32788, reinterpret_cast<WPARAM>(&job), 0, L"UpdateProcessingDialog"},
        {32792, reinterpret_cast<WPARAM>(&password), 0, L"PromptPassword"},
        {32793, reinterpret_cast<WPARAM>(&overwrite), 1, L"PromptOverwrite"},
        {32794, reinterpret_cast<WPARAM>(&fourWay), kFourWayPromptTag, L"PromptFourWay"},
        {32795, reinterpret_cast<WPARAM>(&box), 0, L"ShowMessageBox"},
        {32796, reinterpret_cast<WPARAM>(&missing), 0, L"PromptMissingVolume"},
        {32806, reinterpret_cast<WPARAM>(&answer), 0, L"QueryProcessingDialog"},
        {32808, reinterpret_cast<WPARAM>(new VolumeChange {L"b.z02", L"b.z02", 7}), 0, L"OnVolumeChanged"},
        {32810, 1, 0, L"SetProcessingModal"},
        {32815, 0, 0, L"FinishProgressPage"},
        {32816, reinterpret_cast<WPARAM>(name.c_str()), 0, L"AddRepairCandidate"},
        {32818, reinterpret_cast<WPARAM>(&denied), reinterpret_cast<LPARAM>(&deniedAnswer), L"PromptAccessDenied"},
        {32819, reinterpret_cast<WPARAM>(&version), 0, L"PromptVersionUpdate"},
        {32820, 0, 0, L"EraseSourceFiles"},
        {32827, 0, 0, L"StartPluginLoader"},
        {32828, 0, 0, L"OpenOutputFolder"},
        {32829, reinterpret_cast<WPARAM>(new ProgressRecord {10, 5}), 0, L"OnOverallProgress"},
        {32833, reinterpret_cast<WPARAM>(&warning), 0, L"ShowWarning"},
    };
    ASSERT_EQ(28u, std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        dispatch.reached.clear();
        // The return value 1 marks a message as handled, and the list must hold exactly one name:
        // the message may not fall through to a second operation.
        EXPECT_EQ(1, dispatch.HandleWorkerMessage(row.message, row.first, row.second));
        EXPECT_EQ(std::vector<std::wstring>({row.operation}), dispatch.reached);
    }
    // Numbers between the handled ones and just outside them. 0 lets the window treat them as not
    // its own.
    for (UINT other : {32800u, 32821u, 32826u, 32772u, 32834u}) {
        dispatch.reached.clear();
        EXPECT_EQ(0, dispatch.HandleWorkerMessage(other, 0, 0)) << other;
        EXPECT_TRUE(dispatch.reached.empty());
    }
    mediator_.SetModeManager(&mode_);
}

// The records the worker hands over with its progress and volume messages
// belong to the UI once sent or posted: each is freed, whether the progress
// windows are there or not.
TEST_F(ModeManagerTest, TheWorkerMessagesRecordsAreFreed)
{
    for (const bool withWindows : {false, true}) {
        SCOPED_TRACE(withWindows ? "with the progress windows" : "without progress windows");
        if (withWindows)
            mode_.CreateProgressDialogs();
        // Creating the dialogs may leave messages in the queue. They are handled before the count
        // is taken, so their allocations do not blur it.
        Pump();
        const long before = Common::Testing::LiveAllocations();
        ::SendMessageW(MediatorWindow(), 32773, reinterpret_cast<WPARAM>(new ProgressRecord {10, 5}), 0);
        ::SendMessageW(MediatorWindow(), 32775, reinterpret_cast<WPARAM>(new ProgressRecord {10, 5}), 0);
        ::PostMessageW(MediatorWindow(), 32829, reinterpret_cast<WPARAM>(new ProgressRecord {10, 5}), 0);
        ::PostMessageW(MediatorWindow(), 32808, reinterpret_cast<WPARAM>(new VolumeChange {L"b.z02", L"b.z02", 7}),
                       0);
        // The first two records were sent and are done with already; the two posted ones are
        // handled and freed only in this pump.
        Pump();
        EXPECT_EQ(before, Common::Testing::LiveAllocations());
    }
}

TEST_F(ModeManagerScreenshot, ProgressMessagesMoveBothWindowsGauges)
{
    mode_.CreateProgressDialogs();
    mode_.ShowProcessingDialog(nullptr);
    archives_.SetCurrentArchivePath(L"C:\\work\\report.zip");
    mode_.PushCommandKind(kCommandExtract);
    // The page is held by reference, so the gauges can be read directly while the messages go
    // through the mediator's window.
    ProcessingMidProgressPage& page = mode_.GetProcessingDialog()->GetProgressPage();
    ::PostMessageW(MediatorWindow(), WorkerMessage::TotalSize, 0, 1000);
    ::PostMessageW(MediatorWindow(), WorkerMessage::ItemProgress, reinterpret_cast<WPARAM>(new ProgressRecord {400, 0}), 0);
    ::PostMessageW(MediatorWindow(), WorkerMessage::ItemProgress, reinterpret_cast<WPARAM>(new ProgressRecord {400, 300}), 0);
    const std::wstring name = L"docs\\annual report.docx";
    ::SendMessageW(MediatorWindow(), WorkerMessage::CurrentItemName, reinterpret_cast<WPARAM>(name.c_str()), 0);
    // The posted messages are handled on this very thread, so the wait has to pump while it looks.
    EXPECT_TRUE(WaitUntil([&] {
        Pump();
        return page.TotalGauge().Position() > 0 && page.FileGauge().Position() > 0;
    }, 10000)) << "the processing dialog's gauges stay still";
    // Both gauges run to 1000. 300 of 1000 bytes in total give 300, and 300 of the 400 bytes of
    // the current file give 750.
    EXPECT_EQ(300, page.TotalGauge().Position());
    EXPECT_EQ(750, page.FileGauge().Position());
    // The folder is left out: the page shows the name alone.
    EXPECT_EQ(L"annual report.docx", ItemText(ProcessingWindow() ? page.m_hWnd : nullptr, IDC_PRP_FILE_NAME));
    Pump();
    DialogTest::Photograph(ProcessingWindow(), L"mode-processing-progress");

    ::SendMessageW(MediatorWindow(), WorkerMessage::ShowSimpleProgress, 0, 0);
    SimpleProgressDlg* simple = mode_.GetSimpleProgressDialog();
    ::PostMessageW(MediatorWindow(), WorkerMessage::ByteProgress, reinterpret_cast<WPARAM>(new ProgressRecord {1000, 500}), 0);
    // 500 of 1000 bytes put this gauge at 500, on the same scale of 1000.
    EXPECT_TRUE(WaitUntil([&] {
        Pump();
        return simple->Gauge().Position() == 500;
    }, 10000)) << "the simple progress window's gauge stays still";
    EXPECT_TRUE(WaitUntil([&] {
        Pump();
        return ::IsWindowVisible(simple->m_hWnd) != FALSE;
    }, 10000));
    DialogTest::Photograph(simple->m_hWnd, L"mode-simple-progress");
    ::SendMessageW(MediatorWindow(), WorkerMessage::CloseSimpleProgress, 0, 0);
    EXPECT_TRUE(simple->IsFinished());
    JobResultRecord end {3, 1};
    ::SendMessageW(MediatorWindow(), WorkerMessage::JobResult, reinterpret_cast<WPARAM>(&end), 0);
    mode_.PopCommandKind(kCommandExtract);
    Pump();
}

// --- titles --------------------------------------------------------------------------

TEST_F(ModeManagerTest, ProgressTitlesNameThePercentTheArchiveAndTheBatch)
{
    mode_.CreateProgressDialogs();
    const std::wstring title = DialogTest::AppTitle();
    archives_.SetCurrentArchivePath(L"C:\\work\\a.zip");
    mode_.PushCommandKind(kCommandExtract);
    // Sends a percentage, checks that the main window and the processing dialog carry the same
    // text, and returns it.
    auto titleAfter = [&](WPARAM paused, LPARAM percent) {
        ::SendMessageW(MediatorWindow(), WorkerMessage::ProgressTitle, paused, percent);
        const std::wstring main = TextOf(main_.m_hWnd);
        EXPECT_EQ(main, TextOf(ProcessingWindow()));
        return main;
    };
    EXPECT_EQ(L"0% a.zip - " + title, titleAfter(0, 0));
    EXPECT_EQ(L"40% a.zip - " + title, titleAfter(0, 40));
    // While paused the word takes the place of the percentage, so the 40 does not appear.
    EXPECT_EQ(Base::LoadResourceText(IDS_TITLE_PAUSE) + L" a.zip - " + title, titleAfter(1, 40));
    // The index counts from 0 and the title from 1, so index 1 of 3 reads as (2/3). With a batch
    // of one the brackets are left out.
    mode_.batchSize = 3;
    mode_.batchIndex = 1;
    EXPECT_EQ(L"40% a.zip(2/3) - " + title, titleAfter(0, 40));
    mode_.batchSize = 1;
    mode_.batchIndex = 0;
    EXPECT_EQ(L"100% a.zip - " + title, titleAfter(0, 100));
    // The mark is shared by the whole class and not kept per object. Until 0 clears it, a late
    // percentage such as the 40 below cannot turn a finished title back.
    EXPECT_TRUE(ModeManager::IsProgressTitleFinished());
    EXPECT_EQ(L"100% a.zip - " + title, titleAfter(0, 40)) << "nothing changes once 100 % was shown";
    EXPECT_EQ(L"0% a.zip - " + title, titleAfter(0, 0));
    EXPECT_FALSE(ModeManager::IsProgressTitleFinished());
    mode_.PopCommandKind(kCommandExtract);

    // A writing command names the last volume it wrote.
    mode_.PushCommandKind(kCommandCompress);
    // The current archive path is still a.zip, but a command that writes goes by the volume names,
    // and of those the last one counts.
    archives_.SetVolumeName(-1, L"C:\\out\\new.zip");
    archives_.SetVolumeName(-1, L"C:\\out\\new.z02");
    EXPECT_EQ(L"60% new.z02 - " + title, titleAfter(0, 60));
    mode_.PopCommandKind(kCommandCompress);

    // A numbered split set is named as the set the user named, not by its
    // last volume; a job writing under a temporary name shows the name the
    // user asked for.
    mode_.BeginCommand(true);
    mode_.PushCommandKind(kCommandCompress);
    // The number at the end is cut off, so the title reads split.7z and not split.7z.004.
    for (const wchar_t* volume : {L"C:\\out\\split.7z.001", L"C:\\out\\split.7z.002", L"C:\\out\\split.7z.004"})
        archives_.SetVolumeName(-1, volume);
    EXPECT_EQ(L"60% split.7z - " + title, titleAfter(0, 60));
    // Once set, this name goes before the volume names, which are still those of the split set.
    mode_.titleArchive = L"C:\\out\\setup.exe";
    EXPECT_EQ(L"70% setup.exe - " + title, titleAfter(0, 70));
    mode_.PopCommandKind(kCommandCompress);
    mode_.BeginCommand(true);
    EXPECT_TRUE(mode_.titleArchive.empty()) << "each command names its own archive";

    // A task that ends without success says so, also after 100 %.
    mode_.PushCommandKind(kCommandExtract);
    EXPECT_EQ(L"100% a.zip - " + title, titleAfter(0, 100));
    // The mark set by 100 % holds back percentages but not these two values, so a failure or a
    // cancel at the very end still reaches the title.
    EXPECT_EQ(Base::LoadResourceText(IDS_PRS_TITLE_FAILED) + L" a.zip - " + title, titleAfter(0, kTitleFailed));
    EXPECT_EQ(Base::LoadResourceText(IDS_PRS_TITLE_CANCELLED) + L" a.zip - " + title,
              titleAfter(0, kTitleCancelled));
    mode_.PopCommandKind(kCommandExtract);

    ::SendMessageW(MediatorWindow(), WorkerMessage::ProgressTitle, 0, -1);
    // -1 ends the progress title: the mode is asked once, with the full path, to set its normal
    // title again. The percentages before it did not go this way.
    EXPECT_EQ(std::vector<std::wstring>({L"C:\\work\\a.zip"}), mode_.titles);
    // The task bar control may be missing, in which case there is no state to check.
    if (TaskControl* taskbar = mode_.GetTaskControl()) {
        EXPECT_EQ(TBPF_NOPROGRESS, taskbar->GetLastState());
    }
}

// A job over a split set moves the current archive path along the volumes
// it reads; once the command ends the path, and so the title, is the
// archive the user opened again, and a volume record that comes in after the
// command moves it no more.
TEST_F(ModeManagerTest, TheCurrentPathFollowsTheVolumesOnlyWhileTheCommandRuns)
{
    const std::wstring opened = L"C:\\in\\set.zip.001";
    archives_.SetCurrentArchivePath(opened);
    // The record is handed over with the message and freed by its receiver, so a new one is made
    // for each call.
    auto volume = [&](const wchar_t* name) {
        ::SendMessageW(MediatorWindow(), WorkerMessage::VolumeChanged,
                       reinterpret_cast<WPARAM>(new VolumeChange {name, name, 10}), 0);
    };
    mode_.BeginCommand(true);
    mode_.PushCommandKind(kCommandExtract);
    volume(L"C:\\in\\set.zip.002");
    EXPECT_EQ(L"C:\\in\\set.zip.002", archives_.GetCurrentArchivePath());
    volume(L"C:\\in\\set.zip.003");
    EXPECT_EQ(L"C:\\in\\set.zip.003", archives_.GetCurrentArchivePath());
    mode_.PopCommandKind(kCommandExtract);
    WatchBoxes([&] { mode_.EndCommand(1, false); });
    // During the command the path had moved on to volume 003; EndCommand puts back the one that
    // was current when the command began.
    EXPECT_EQ(opened, archives_.GetCurrentArchivePath());
    volume(L"C:\\in\\set.zip.004");
    EXPECT_EQ(opened, archives_.GetCurrentArchivePath()) << "a record after the command";
    mode_.titles.clear();
    ::SendMessageW(MediatorWindow(), WorkerMessage::ProgressTitle, 0, -1);
    EXPECT_EQ(std::vector<std::wstring>({opened}), mode_.titles);

    // A path set anew during the command (another archive opened) stays.
    mode_.BeginCommand(true);
    mode_.PushCommandKind(kCommandExtract);
    volume(L"C:\\in\\set.zip.002");
    // This path does not come from a volume record, so EndCommand must recognise it as newer and
    // not restore the one from the beginning.
    archives_.SetCurrentArchivePath(L"C:\\in\\other.zip");
    mode_.PopCommandKind(kCommandExtract);
    WatchBoxes([&] { mode_.EndCommand(1, false); });
    EXPECT_EQ(L"C:\\in\\other.zip", archives_.GetCurrentArchivePath());
}

// --- prompts -------------------------------------------------------------------------

TEST_F(ModeManagerScreenshot, PasswordPromptCopiesOnOkAndStaysEmptyOnCancel)
{
    WatchProcessingDialog();
    // Starts out filled, so the checks below can tell a value that was written from one that was
    // left alone.
    std::wstring typed = L"left over";
    PasswordPrompt prompt {L"C:\\work\\secret.zip", &typed, 0};
    const long count = PostPrompt(WorkerMessage::Password, reinterpret_cast<WPARAM>(&prompt), [](HWND dialog) {
        DialogTest::PutText(dialog, IDC_QPW_PASSWORD, L"s3cret");
        Click(dialog, IDOK);
    }, L"mode-password");
    EXPECT_GT(count, 0);
    EXPECT_EQ(L"s3cret", typed);
    // The processing dialog was told 1 before the prompt and 0 after it, so it is not left in its
    // waiting state.
    EXPECT_EQ(std::vector<WPARAM>({1, 0}), g_modalMessages);

    g_modalMessages.clear();
    prompt.retry = 1;
    PostPrompt(WorkerMessage::Password, reinterpret_cast<WPARAM>(&prompt), [](HWND dialog) {
        DialogTest::PutText(dialog, IDC_QPW_PASSWORD, L"wrong");
        Click(dialog, IDCANCEL);
    });
    // The cancel clears the string: neither the password accepted before nor the one just typed
    // may stay in it.
    EXPECT_EQ(L"", typed);
    EXPECT_EQ(std::vector<WPARAM>({1, 0}), g_modalMessages);
    EXPECT_EQ(0, mediator_.GetOpenPromptCount());
}

TEST_F(ModeManagerScreenshot, FourWayPromptAsksByKindAndAnswersZeroToThree)
{
    WatchProcessingDialog();
    struct Row {
        std::int32_t kind;
        std::wstring expected;
        int button;   // 0 the close box
        std::int32_t answer;
    };
    const std::wstring name = L"C:\\work\\report.txt";
    auto text = [&](UINT id) { return FormatMessageArgs(Base::LoadResourceText(id).c_str(), name.c_str()); };
    // The buttons Yes, No, All and Cancel give 0, 1, 2 and 3, and closing the box counts as
    // Cancel. The text for kind 2 takes the number 260 in front of the name; the others take the
    // name alone.
    const std::vector<Row> rows = {
        {1, text(IDS_ASK_CHANGE), IDC_FWB_YES, 0},
        {2, FormatMessageArgs(Base::LoadResourceText(IDS_ASK_LONG_ARCHIVE_NAME).c_str(), 260, name.c_str()), IDC_FWB_NO, 1},
        {3, text(IDS_ASK_OVERWRITE_FILE), IDC_FWB_ALL, 2},
        {7, text(IDS_ASK_MERGE_FOLDERS), IDC_FWB_CANCEL, 3},
        {3, text(IDS_ASK_OVERWRITE_FILE), 0, 3},
    };
    // A literal check of the finished English text, since the table builds its expected texts with
    // the same formatter. It does not apply to a Korean run.
    if (!KoreanInterfaceRun()) {
        EXPECT_EQ(L"\"" + name + L"\"\nOverwrite file?", rows[2].expected);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        g_modalMessages.clear();
        // A new prompt for each row, so an answer cannot be left over from the row before.
        FourWayPrompt prompt;
        prompt.kind = row.kind;
        prompt.text = name;
        std::wstring shown;
        const long count = SendPrompt(WorkerMessage::FourWay, reinterpret_cast<WPARAM>(&prompt), kFourWayPromptTag,
            [&](HWND box) {
                shown = ItemText(box, IDC_FWB_MESSAGE);
                if (row.button)
                    Click(box, row.button);
                else
                    ::PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
            }, row.kind == 3 && row.button ? L"mode-four-way" : L"");
        EXPECT_GT(count, 0);
        EXPECT_EQ(row.expected, shown);
        EXPECT_EQ(row.answer, prompt.answer);
        EXPECT_EQ(std::vector<WPARAM>({1, 0}), g_modalMessages);
        // The count was above 0 while the box was up and has to be back at 0, or later code would
        // believe that a prompt is still open.
        EXPECT_EQ(0, mediator_.GetOpenPromptCount());
    }
}

TEST_F(ModeManagerScreenshot, MissingVolumeReplacesBothPathsOrFlagsTheCancel)
{
    WatchProcessingDialog();
    // The path of the test program itself: a file that is sure to exist, so the dialog has a real
    // file to accept.
    wchar_t self[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    MissingVolumePrompt prompt {L"C:\\gone\\set.z01", L"C:\\gone\\set.z01", 0, 0};
    const long count = SendPrompt(WorkerMessage::MissingVolume, reinterpret_cast<WPARAM>(&prompt), 0, [&](HWND dialog) {
        DialogTest::PutText(dialog, IDC_FND_PATH, self);
        Click(dialog, IDOK);
    }, L"mode-missing-volume");
    EXPECT_GT(count, 0);
    EXPECT_EQ(0, prompt.cancelled);
    EXPECT_EQ(std::wstring(self), prompt.shownPath);
    EXPECT_EQ(std::wstring(self), prompt.openPath);
    EXPECT_EQ(std::vector<WPARAM>({1, 0}), g_modalMessages);

    MissingVolumePrompt cancelled {L"C:\\gone\\set.z02", L"C:\\gone\\set.z02", 0, 0};
    SendPrompt(WorkerMessage::MissingVolume, reinterpret_cast<WPARAM>(&cancelled), 0,
               [](HWND dialog) { Click(dialog, IDCANCEL); });
    // A cancel is told by the flag alone. The shown path stays as it was and must not be read as a
    // new choice.
    EXPECT_EQ(1, cancelled.cancelled);
    EXPECT_EQ(L"C:\\gone\\set.z02", cancelled.shownPath);
    EXPECT_EQ(0, mediator_.GetOpenPromptCount());
}

TEST_F(ModeManagerScreenshot, AccessDeniedAnswersWithoutPausingTheTask)
{
    WatchProcessingDialog();
    const struct {
        int button;
        std::int32_t answer;
    } rows[] = {{IDC_CMB_YES, 0}, {IDC_CMB_YES_TO_ALL, 1}, {IDC_CMB_NO, 2}};
    for (const auto& row : rows) {
        AccessDeniedPrompt prompt;
        prompt.itemText = L"C:\\Windows\\CSC";
        prompt.messageText = L"Access is denied. Skip this folder?";
        // 9 is not among the expected answers, so an answer that was not written cannot pass for
        // one.
        std::int32_t answer = 9;
        std::wstring item;
        const long count = SendPrompt(WorkerMessage::AccessDenied, reinterpret_cast<WPARAM>(&prompt),
            reinterpret_cast<LPARAM>(&answer), [&](HWND box) {
                item = ItemText(box, IDC_CMB_DETAIL);
                Click(box, row.button);
            }, row.answer == 0 ? L"mode-access-denied" : L"");
        EXPECT_GT(count, 0);
        EXPECT_EQ(L"C:\\Windows\\CSC", item);
        EXPECT_EQ(row.answer, answer);
    }
    // Three prompts have run and the processing dialog was not told once, unlike with the other
    // prompts here: the task is not shown as waiting.
    EXPECT_TRUE(g_modalMessages.empty());
}

TEST_F(ModeManagerScreenshot, VersionPromptWritesTheChoice)
{
    WatchProcessingDialog();
    const struct {
        int button;
        std::int32_t answer;
    } rows[] = {{IDCANCEL, 0}, {IDOK, 1}, {IDC_VER_CONTINUE, 2}};
    for (const auto& row : rows) {
        VersionPrompt prompt;
        // 7 lies outside the answers 0 to 2, so a value left untouched would be noticed.
        prompt.answer = 7;
        prompt.value = 1;
        const long count = SendPrompt(WorkerMessage::VersionUpdate, reinterpret_cast<WPARAM>(&prompt), 0,
            [&](HWND dialog) { Click(dialog, row.button); }, row.answer == 2 ? L"mode-version" : L"");
        EXPECT_GT(count, 0);
        EXPECT_EQ(row.answer, prompt.answer);
    }
    // The list is not cleared between rows, so three prompts leave three pairs.
    EXPECT_EQ(std::vector<WPARAM>({1, 0, 1, 0, 1, 0}), g_modalMessages);
}

TEST_F(ModeManagerScreenshot, OverwritePromptAsksToApplyToEveryArchiveOnceInABatch)
{
    WatchProcessingDialog();
    mode_.BeginCommand(true);
    // Set after BeginCommand, which puts the batch back to a single archive.
    mode_.batchSize = 3;
    int asked = 0;
    // Raises one overwrite prompt, answers it with OK and, if the question about the whole batch
    // follows, counts and answers that too. The counter is changed on the driver's thread and read
    // only after that thread has been joined.
    auto ask = [&](bool applyToAll, bool yes) {
        OverwritePrompt prompt;
        prompt.existingPath = L"C:\\out\\report.txt";
        prompt.incomingName = L"report.txt";
        prompt.newName = L"C:\\out\\report (2).txt";
        prompt.action = 1;
        PostPrompt(WorkerMessage::Overwrite, reinterpret_cast<WPARAM>(&prompt), [&](HWND dialog) {
            if (applyToAll)
                ClickButton(dialog, IDC_RPL_APPLY_TO_ALL);
            Click(dialog, IDOK);
            // The question of the batch, when it comes before the answer.
            HWND box = nullptr;
            // Ends on whichever comes first: the question, or the event that reports the prompt as
            // answered. A run without the question is thus told apart without waiting for a
            // timeout. The dialog just confirmed is excluded because it may still be closing.
            WaitUntil([&] {
                box = DialogTest::FindOtherDialog({ProcessingWindow(), dialog});
                return box || mediator_.GetPromptAnsweredEvent().IsSet();
            });
            if (box) {
                ++asked;
                EXPECT_EQ(Base::LoadResourceText(IDS_ASK_OVERWRITE_EACH_ARCHIVE), MessageTextOf(box));
                if (asked == 1)
                    DialogTest::Photograph(box, L"mode-overwrite-each-archive");
                Click(box, yes ? IDYES : IDNO);
            }
        }, applyToAll ? L"" : L"mode-overwrite");
    };
    // Without apply-to-all nothing is asked; with it once, on the first archive.
    ask(false, true);
    EXPECT_EQ(0, asked);
    ask(true, true);
    EXPECT_EQ(1, asked);
    // The Yes is kept as setting 136, and it is this value that spares the next prompt of the same
    // command the question.
    EXPECT_EQ(1u, settings_.GetBool(136));
    EXPECT_EQ(L"<missing>", RegistryTest::GetText(HKEY_CURRENT_USER, kConfigKey, L"ReplaceDialogAll"))
        << "the choice stays in memory";
    ask(true, true);
    EXPECT_EQ(1, asked) << "asked once per command";
    // Never on the last archive of a batch.
    mode_.EndCommand(1, false);
    mode_.BeginCommand(true);
    mode_.batchSize = 3;
    // Index 2 of 3 is the last archive. EndCommand has cleared setting 136 before this, so the
    // question stays away because of the position in the batch and not because of the earlier Yes.
    mode_.batchIndex = 2;
    ask(true, true);
    EXPECT_EQ(1, asked);
    EXPECT_EQ(0, mediator_.GetOpenPromptCount());
}

TEST_F(ModeManagerScreenshot, WarningShowsOnlyWithTheSwitchAndAMatchAndOkGoesOn)
{
    WatchProcessingDialog();
    srnd::WorkSpace space(nullptr);
    archives_.SetPendingWorkSpace(&space);
    // 5 stands for the value the engine put there; the dialog's OK would write 1.
    std::uint32_t answer = 5;
    WarningRequest request {L"setup.exe", &answer};
    // Without the switch the engine's value stays.
    RunWhilePumping([&] {
        // PostPrompt does not fit here, since its driver expects a dialog and none appears. The
        // event must be set all the same, or the thread that posted the message would stay
        // blocked.
        mediator_.GetPromptAnsweredEvent().Set(false);
        ::PostMessageW(MediatorWindow(), WorkerMessage::Warning, reinterpret_cast<WPARAM>(&request), 0);
        ::WaitForSingleObject(mediator_.GetPromptAnsweredEvent().GetHandle(), 60000);
    });
    EXPECT_EQ(5u, answer);
    // The dialog needs both values. With them set the same request now raises it, and OK changes
    // the 5 to 1.
    space.SetWatchGate(1);
    space.SetWatchFound(1);
    const long count = PostPrompt(WorkerMessage::Warning, reinterpret_cast<WPARAM>(&request),
                                  [](HWND dialog) { Click(dialog, IDOK); }, L"mode-warning");
    EXPECT_GT(count, 0);
    EXPECT_EQ(1u, answer);
    // Taken back while the local work space still exists, because the archive manager outlives it.
    archives_.SetPendingWorkSpace(nullptr);
    // Two pairs for two messages: the processing dialog is told 1 and 0 even for the message that
    // raised no dialog.
    EXPECT_EQ(std::vector<WPARAM>({1, 0, 1, 0}), g_modalMessages);
}

TEST_F(ModeManagerScreenshot, OutputLogListsTheCommandsLines)
{
    // Lets ShowOutputLog open the real window instead of returning 7.
    mode_.baseLog = true;
    mode_.BeginCommand(true);
    mode_.PushCommandKind(kCommandExtract);
    AddEntry(0x2000300, L"docs\\broken.doc");
    AddEntry(1, L"docs\\fine.txt");
    mode_.PopCommandKind(kCommandExtract);
    INT_PTR result = 0;
    // The log window is modal and blocks this thread, so a second one reads and closes it.
    std::thread driver([&] {
        const HWND dialog = WaitForPrompt({});
        ASSERT_NE(nullptr, dialog);
        HWND list = ::GetDlgItem(dialog, IDC_OUT_LIST);
        // Both entries are listed, the successful one as well. The first line is that of the first
        // entry added, and it contains the text for its result word.
        EXPECT_EQ(2, ListView_GetItemCount(list));
        wchar_t text[256] {};
        ListView_GetItemText(list, 0, 0, text, 256);
        EXPECT_NE(std::wstring::npos, std::wstring(text).find(Base::LoadResourceText(IDS_RESULT_DATA_CORRUPTED))) << text;
        DialogTest::Photograph(dialog, L"mode-output-log");
        Click(dialog, IDOK);
    });
    // Called directly and without a pumping helper, because the modal dialog handles its own
    // messages until the driver clicks OK.
    result = mode_.ShowOutputLog();
    driver.join();
    EXPECT_EQ(IDOK, result);
}

} // namespace
