// The main-window mode as Mekto.exe starts it: the mediator starts the mode
// with an archive path, the controller builds the frame, waits for the
// plug-ins (loaded from the program folder by the loader thread) and opens
// the archive. The controller is then called on this UI thread over archives
// the host made with zip, 7z, tar, gzip, bzip2 and Python's zipfile
// (make_main_window_archives.py); the windows are photographed.

#include "ui/controllers/GuiManager.h"

#include "DialogTestSupport.h"
#include "StubEditorEvents.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "commands/ArchiveManager.h"
#include "commands/Executer.h"
#include "platform/PathString.h"
#include "commands/TemporaryFiles.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "platform/ResourceText.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/InterfaceLanguage.h"
#include "platform/tests/ScratchFolder.h"
#include "resources/DialogIds.h"
#include "resources/MainWindowIds.h"
#include "resources/StringIds.h"
#include "plugin/ConfigurableFormat.h"
#include "support/CommandTestSupport.h"
#include "support/RedirectedRegistry.h"
#include "platform/SelectionKinds.h"
#include "ui/controllers/ArchiveNameSpace.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/dialogs/OutputDlg.h"
#include "ui/dialogs/ProcessingDlg.h"
#include "ui/dialogs/SimpleProgressDlg.h"
#include "ui/mainwindow/MektoMain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace MektoTest;
using Base::ResultWord;

std::wstring Fixture(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\ui-main-window\\" + name;
}

std::wstring ProgramFolder()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\bin";
}

// The buffer starts zeroed, so a window without text, or a failed call, gives an empty string.
// Text beyond 511 characters is cut.
std::wstring WindowText(HWND window)
{
    wchar_t text[512] {};
    ::GetWindowTextW(window, text, 512);
    return text;
}

// Serves what is already queued and returns without waiting. A WM_QUIT is taken off the queue like
// any other message and does not end the loop, so a test that wants to find the quit message must
// look for it before it calls this.
void Pump()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// Serves this thread's messages until the condition holds or the time is up.
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = 30000)
{
    // The subtraction below is unsigned, so the elapsed time stays right when the tick count wraps
    // to zero during the wait.
    const DWORD start = ::GetTickCount();
    // The condition is tested before the clock, so one that already holds returns true at once,
    // with no message served.
    while (!condition()) {
        if (::GetTickCount() - start > timeoutMs)
            return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        // The wait above ends after 20 ms even when no message comes, so a condition that another
        // thread fulfils without posting anything is still noticed.
        Pump();
    }
    return true;
}

// Entries are counted from 1, and the tests expect the archive opened last under "MRU 1".
std::wstring RecentEntry(int number)
{
    return RegistryTest::GetText(HKEY_CURRENT_USER, GUI::Manager::kRecentKey,
                                 (L"MRU " + std::to_wstring(number)).c_str());
}

// Answers every message box of this process (and the output log of the mode
// when one is given) on a thread of its own and keeps their texts.
class MessageBoxAnswerer {
public:
    // Starts watching at once, so it has to be built before the call that brings up the box. The
    // mode passed in is read from the thread until the destructor has joined it and must live that
    // long.
    explicit MessageBoxAnswerer(int answer, ModeManager* outputOf = nullptr)
        : answer_(answer), outputOf_(outputOf), thread_([this] { Serve(); })
    {
    }
    // The flag is looked at between two boxes, not during one, so the join can last until the box
    // in hand has gone: up to the 3 and 10 second waits in Serve.
    ~MessageBoxAnswerer()
    {
        stop_ = true;
        thread_.join();
    }
    // Hands out a copy made under the lock, so the caller can walk through it while the thread
    // goes on adding texts.
    std::vector<std::wstring> Texts()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return texts_;
    }

private:
    // A visible message box of this process: a dialog with the box's text control.
    HWND FindMessageBox()
    {
        // The enumeration callback has to be a lambda without captures to serve as a plain
        // function pointer, so what it looks for and what it finds travel through this struct and
        // the LPARAM.
        struct Search {
            HWND output;
            HWND found;
        } search {outputOf_ && outputOf_->GetOutputDialog() ? outputOf_->GetOutputDialog()->m_hWnd : nullptr,
                  nullptr};
        ::EnumWindows(
            [](HWND window, LPARAM result) CALLBACK -> BOOL {
                DWORD process = 0;
                ::GetWindowThreadProcessId(window, &process);
                // A longer class name is cut to 15 characters, which still cannot equal the six of
                // "#32770", the class of dialogs.
                wchar_t name[16] {};
                ::GetClassNameW(window, name, 16);
                auto* search = reinterpret_cast<Search*>(result);
                // The controller's message boxes carry the program's title.
                // Read without a message: the window's thread may be the
                // test's, waiting for this one.
                wchar_t caption[64] {};
                ::InternalGetWindowText(window, caption, 64);
                // 0xFFFF is the id of the text control in a system message box. Plain labels in
                // other dialogs can carry the same id, so the caption has to match as well.
                const bool box = ::GetDlgItem(window, 0xFFFF) && Base::LoadResourceText(IDS_APP_TITLE) == caption;
                // The output log is accepted by its handle alone, because the caption and text
                // control asked of a message box need not be there. Both kinds must be visible
                // dialogs of this process, which keeps windows of other programs out.
                if (process == ::GetCurrentProcessId() && ::IsWindowVisible(window) && wcscmp(name, L"#32770") == 0 &&
                    (window == search->output || box)) {
                    search->found = window;
                    // Ends the enumeration at the first match; a second box is found in a later
                    // turn of Serve.
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // Each turn first closes a finished task window, then looks for one box, notes its text,
    // presses a button and waits for the box to go. Boxes are therefore handled one at a time and
    // their texts are kept in the order in which they were met.
    void Serve()
    {
        while (!stop_) {
            // A task window at its end page waits for the user: it is closed.
            if (outputOf_ && outputOf_->GetProcessingDialog()) {
                ProcessingDlg* task = outputOf_->GetProcessingDialog();
                // Only while it holds its job's worker at the pause gate:
                // the end page of an earlier job is not this one's.
                ArchiveWorker* worker = task->GetWorker();
                // A gate that is not set means the worker is waiting at it, so the end page on the
                // screen belongs to the job now running.
                const bool held = worker && !worker->GetPauseGate().IsSet();
                if (task->m_hWnd && ::IsWindowVisible(task->m_hWnd) && task->IsFinished() && held)
                    ::PostMessageW(task->m_hWnd, WM_COMMAND, IDCANCEL, 0);
            }
            HWND box = FindMessageBox();
            if (!box) {
                ::Sleep(10);
                continue;
            }
            std::wstring text;
            if (::GetDlgItem(box, 0xFFFF)) {
                // Text beyond 511 characters is cut, so an expected text must be shorter than that
                // to compare equal.
                wchar_t line[512] {};
                ::GetDlgItemTextW(box, 0xFFFF, line, 512);
                text = line;
            } else {
                text = ListRowTexts(box);
            }
            {
                // The text is stored before the button is pressed. The press lets the blocked UI
                // thread go on, and a test that then asks for Texts() at once must already find
                // it.
                std::lock_guard<std::mutex> hold(lock_);
                texts_.push_back(text);
            }
            // A box without the wanted button gets IDOK instead. An answerer set to IDYES for the
            // re-compress question can thus still dismiss a box that offers no Yes.
            const int button = ::GetDlgItem(box, answer_) ? answer_ : IDOK;
            ::PostMessageW(box, WM_COMMAND, button, 0);
            // A dialog may be hidden instead of destroyed, so either counts as gone. If the first
            // button has no effect within 3 seconds, Cancel is posted as a second try.
            if (!WaitUntil([&] { return !::IsWindow(box) || !::IsWindowVisible(box); }, 3000))
                ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
            // Without this wait the next turn could find the same box again and note its text
            // twice, which would upset the tests that count the questions.
            WaitUntil([&] { return !::IsWindow(box) || !::IsWindowVisible(box); }, 10000);
        }
    }

public:
    // The rows of the dialog's lists, their first columns joined.
    static std::wstring ListRowTexts(HWND dialog)
    {
        // Each cell is followed by a bar, empty ones too: a row with "a.zip" and "failed" in its
        // first two columns gives "a.zip|failed|||". Rows and lists run on without any other mark
        // between them, so callers search this text for a part instead of comparing the whole.
        std::wstring texts;
        ::EnumChildWindows(
            dialog,
            [](HWND child, LPARAM result) CALLBACK -> BOOL {
                wchar_t name[32] {};
                ::GetClassNameW(child, name, 32);
                if (wcscmp(name, L"SysListView32") != 0)
                    return TRUE;
                // EnumChildWindows also descends into children of children, so a list that lies on
                // a page inside the dialog is read as well.
                const int rows = static_cast<int>(::SendMessageW(child, LVM_GETITEMCOUNT, 0, 0));
                for (int row = 0; row < rows; ++row) {
                    for (int column = 0; column < 4; ++column) {
                        // The message carries a pointer to this buffer, which works because the
                        // dialog belongs to this process. Called from another thread, the send
                        // waits until the dialog's own thread has answered.
                        wchar_t text[512] {};
                        LVITEMW item {};
                        item.iSubItem = column;
                        item.pszText = text;
                        item.cchTextMax = 512;
                        ::SendMessageW(child, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
                        *reinterpret_cast<std::wstring*>(result) += std::wstring(text) + L"|";
                    }
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&texts));
        return texts;
    }

private:
    int answer_;
    ModeManager* outputOf_;
    // Written by the destroying thread and read by the serving thread, hence atomic.
    std::atomic<bool> stop_ {false};
    // Guards texts_, which the serving thread fills while the test reads it.
    std::mutex lock_;
    std::vector<std::wstring> texts_;
    // Declared last on purpose of order: members are built in the order of declaration, and the
    // thread starts using the others as soon as it exists.
    std::thread thread_;
};

// Holds a mediator wired up with real settings, archive manager and crash reporter, but with no
// mode started. A test picks StartTheMode to stop before Launch, or StartLoaded to get a window
// ready for OpenArchive. Both run on the test's thread, which is thereby the UI thread and has to
// serve the messages.
class MainWindowMode : public ::testing::Test {
protected:
    // The gate is opened first because a test that failed half way may have left it shut, and the
    // next loader would then be held. A failed assertion here makes the framework skip the test
    // body, while TearDown still runs.
    void SetUp() override
    {
        ::SetEvent(CommandTest::CountingCrashReporter::gate);
        settings_ = new EnvironmentManager(&mediator_);
        settings_->Restart();
        mediator_.SetEnvironmentManager(settings_);
        archives_ = new ArchiveManager(&mediator_);
        mediator_.SetArchiveManager(archives_);
        Base::ResultWord initialised = 0;
        archives_->Initialize(initialised);
        ASSERT_TRUE(Base::IsSuccess(initialised));
        // The folder must be known before a mode is launched, since the launch loads the plug-ins
        // from it.
        mediator_.SetProgramFolder(ProgramFolder());
        mediator_.SetCrashReporter(&reporter_);
    }

    // The gate is opened before the shutdown, so that a loader still held there can finish. The
    // reporter is detached after the shutdown and so stays reachable while the mediator winds up.
    void TearDown() override
    {
        ::SetEvent(CommandTest::CountingCrashReporter::gate);
        mediator_.Shutdown();
        mediator_.SetCrashReporter(nullptr);
        MSG message;
        // Takes out each leftover WM_QUIT. The next test runs on this same thread and its message
        // loops would otherwise meet a quit that is not theirs.
        while (::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    // The mode started as Mekto.exe starts it with a path on its command line.
    GUI::Manager* StartTheMode(int mode, const std::wstring& path)
    {
        // StartGuiMode takes a path but no mode, so the mode has to be set before it.
        mediator_.SetStartModeForTesting(mode);
        if (!Base::IsSuccess(mediator_.StartGuiMode(path)))
            return nullptr;
        // Answers null when the mode is of another class, just as for a failed start, so callers
        // check the pointer before they use it.
        return dynamic_cast<GUI::Manager*>(mediator_.GetModeManager());
    }

    // Started with the plug-ins loaded at once and nothing opened.
    GUI::Manager* StartLoaded()
    {
        // The empty path leaves the launch with nothing to open. Launch returns with the plug-ins
        // loaded, and the pump then serves what it left in the queue, so the first OpenArchive of
        // a test starts from a quiet window.
        GUI::Manager* controller = StartTheMode(StartMode::OpenWindow, std::wstring());
        if (!controller)
            return nullptr;
        controller->Launch(StartMode::OpenWindow);
        Pump();
        return controller;
    }

    // Needs a living frame: after a close GetMainFrame answers null. Tests that look at the window
    // after its end keep the handle from before.
    HWND Frame(GUI::Manager& controller) { return controller.GetMainFrame()->m_hWnd; }
    HWND List(GUI::Manager& controller) { return controller.GetMainList(); }

    // Reads the first column in the order shown, so a comparison checks the sorting too. Inside a
    // folder the first text is the ".." row.
    std::vector<std::wstring> ListTexts(GUI::Manager& controller)
    {
        std::vector<std::wstring> texts;
        HWND list = List(controller);
        const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            wchar_t text[260] {};
            LVITEMW item {};
            item.iSubItem = 0;
            item.pszText = text;
            item.cchTextMax = 260;
            ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
            texts.push_back(text);
        }
        return texts;
    }

    // Goes one level deep and keeps the order of the tree; grandchildren are left out.
    std::vector<std::wstring> ChildTexts(MektoTreeCtrl& tree, HTREEITEM item)
    {
        std::vector<std::wstring> texts;
        for (HTREEITEM child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child))
            texts.push_back(tree.GetItemText(child).GetString());
        return texts;
    }

    // Declared before the mediator, so the redirection is in place when the mediator is built and
    // is taken away after it is gone.
    RegistryTest::RedirectedRegistry registry_ {L"main-window-controller"};
    // The mediator holds a pointer to this. Declared ahead of it, the reporter outlives it even if
    // TearDown did not get to detach it.
    CommandTest::CountingCrashReporter reporter_;
    Mediator mediator_;
    // This and the archive manager are created in SetUp and handed to the mediator. The fixture
    // keeps the pointers for the tests to use and does not delete them.
    EnvironmentManager* settings_ = nullptr;
    ArchiveManager* archives_ = nullptr;
};

// The tests that photograph the window run once more in Korean.
using MainWindowScreenshot = MainWindowMode;

TEST_F(MainWindowScreenshot, StartModeTwoWaitsForThePluginsThenShowsTheArchive)
{
    ::ResetEvent(CommandTest::CountingCrashReporter::gate);
    // Switched on before the open, because the comment shown in the bottom section is checked at
    // the end.
    settings_->SetBool(Option::ShowArchiveComment, 1);
    const std::wstring path = Fixture(L"a.zip");
    GUI::Manager* controller = StartTheMode(StartMode::OpenArchive, path);
    ASSERT_NE(nullptr, controller);
    HWND frame = Frame(*controller);
    ASSERT_TRUE(::IsWindowVisible(frame));

    // While the loader is held the frame is disabled and busy; the open
    // request comes only after the load.
    std::atomic<bool> disabledSeen {false};
    std::atomic<bool> busySeen {false};
    std::atomic<bool> openPostedEarly {false};
    // Launch keeps the UI thread until the load is over, so the state in between has to be watched
    // from a second thread. That thread also opens the gate, and does so even when the frame was
    // never seen disabled; otherwise Launch would go on waiting.
    std::thread driver([&] {
        if (WaitUntil([&] { return !::IsWindowEnabled(frame); }, 30000)) {
            disabledSeen = true;
            busySeen = controller->GetMainFrame()->IsBusy();
            MSG early {};
            openPostedEarly = ::PeekMessageW(&early, frame, GUI::Manager::kOpenArgumentMessage,
                                             GUI::Manager::kOpenArgumentMessage, PM_NOREMOVE) != 0;
        }
        ::SetEvent(CommandTest::CountingCrashReporter::gate);
    });
    EXPECT_EQ(1u, controller->Launch(StartMode::OpenArchive));
    // Joined before the flags are read, so they hold their final values.
    driver.join();
    EXPECT_TRUE(disabledSeen);
    EXPECT_TRUE(busySeen);
    EXPECT_FALSE(openPostedEarly);
    EXPECT_TRUE(mediator_.ArePluginsLoaded());
    EXPECT_TRUE(::IsWindowEnabled(frame));
    EXPECT_FALSE(controller->GetMainFrame()->IsBusy());

    // The frame meets 32823 and opens the archive of the command line.
    const std::wstring title = L"a.zip - " + Base::LoadResourceText(IDS_APP_TITLE);
    // The archive is opened through a message to the frame, not inside Launch, so messages have to
    // be served until the title changes.
    ASSERT_TRUE(PumpUntil([&] { return WindowText(frame) == title; }));
    MektoTreeCtrl* tree = controller->GetFolderTree();
    ASSERT_NE(nullptr, tree);
    HTREEITEM root = tree->GetRootItem();
    ASSERT_NE(nullptr, root);
    EXPECT_TRUE(tree->GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED);
    // The tree holds folders alone, while the list shows folders and files: readme.txt appears in
    // the second comparison and not in this one.
    EXPECT_EQ((std::vector<std::wstring> {L"docs", L"docsx"}), ChildTexts(*tree, root));
    EXPECT_EQ((std::vector<std::wstring> {L"docs", L"docsx", L"readme.txt"}), ListTexts(*controller));
    EXPECT_EQ(L"Comment of the test archive",
              controller->GetMainFrame()->GetBottomSection().GetShownComment());
    EXPECT_EQ(path, RecentEntry(1));
    DialogTest::Photograph(frame, L"main-window-a-zip");
}

TEST_F(MainWindowMode, ClosingTheFrameWhileThePluginsLoadEndsTheModeWithTheQuitQueued)
{
    ::ResetEvent(CommandTest::CountingCrashReporter::gate);
    GUI::Manager* controller = StartTheMode(StartMode::OpenArchive, Fixture(L"a.zip"));
    ASSERT_NE(nullptr, controller);
    HWND frame = Frame(*controller);
    std::thread closer([&] {
        // A disabled frame shows that Launch has begun its wait. The gate is still shut then, so
        // the close is sure to arrive before the plug-ins are loaded.
        WaitUntil([&] { return !::IsWindowEnabled(frame); }, 30000);
        ::PostMessageW(frame, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(1u, controller->Launch(StartMode::OpenArchive));
    closer.join();
    // Uses the handle taken before the launch, since the controller no longer has a frame to ask.
    EXPECT_FALSE(::IsWindow(frame));
    EXPECT_EQ(nullptr, controller->GetMainFrame());
    MSG message {};
    // Looked for without a Pump before it, because Pump would take the quit message away.
    EXPECT_TRUE(::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit message was consumed";
    ::SetEvent(CommandTest::CountingCrashReporter::gate);
}

TEST_F(MainWindowMode, CompressModePostsThePathsAndModifierKeysReachTheList)
{
    GUI::Manager* controller = StartTheMode(StartMode::Compress, std::wstring());
    ASSERT_NE(nullptr, controller);
    HWND frame = Frame(*controller);
    controller->Launch(StartMode::Compress);
    MSG message {};
    // Taken off the queue here, so the Pump further down does not deliver it to the frame and
    // start a compress job.
    ASSERT_TRUE(::PeekMessageW(&message, frame, GUI::Manager::kCompressPathsMessage,
                               GUI::Manager::kCompressPathsMessage, PM_REMOVE));
    // The message carries the address of the mediator's own argument object, not a copy, so that
    // object must still be there when the message is handled.
    EXPECT_EQ(reinterpret_cast<WPARAM>(&mediator_.GetArguments()), message.wParam);

    // No archive is open: Ctrl going down and up still reaches the list.
    Pump();
    controller->OnModifierKeyChanged();
    controller->OnModifierKeyChanged();
    // The two calls above stand for the key going down and coming up, and each posts one message.
    // They are counted straight from the queue, because a Pump would dispatch them to the list.
    int posted = 0;
    while (::PeekMessageW(&message, List(*controller), GUI::Manager::kModifierKeysMessage,
                          GUI::Manager::kModifierKeysMessage, PM_REMOVE))
        ++posted;
    EXPECT_EQ(2, posted);
}

// What an open of each input shows.
TEST_F(MainWindowMode, OpenTable)
{
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    HWND frame = Frame(*controller);
    // For a failing input the result alone is compared; its rows and title are passed over by the
    // continue below.
    struct Case {
        const wchar_t* file;
        bool smartTar;
        ResultWord result;
        std::vector<std::wstring> rows;
        const wchar_t* title;
    };
    // A failed open reports in the output log and waits for the user, so this stands by to close
    // it; the test thread is inside OpenArchive at that time.
    MessageBoxAnswerer closer(IDOK, controller);
    // a.tgz appears twice to show what the option does: with it the inner tar is opened and its
    // folder "t" is listed, without it the single member a.tar is. notes.txt.gz holds no tar, so
    // it shows its member although the option is on.
    const std::vector<Case> cases = {
        {L"empty.zip", true, GUI::Manager::kFileEmpty, {}, L"Mekto"},
        {L"missing.zip", true, Base::Result::FileNotFound, {}, L"Mekto"},
        {L"folder.zip", true, GUI::Manager::kFormatNotSupported, {}, L"Mekto"},
        {L"a.tgz", true, Base::Result::Success, {L"t"}, L"a.tgz - Mekto"},
        {L"a.tgz", false, Base::Result::Success, {L"a.tar"}, L"a.tgz - Mekto"},
        {L"notes.txt.gz", true, Base::Result::Success, {L"notes.txt"}, L"notes.txt.gz - Mekto"},
        {L"a.tar.bz2", true, Base::Result::Success, {L"t"}, L"a.tar.bz2 - Mekto"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(::testing::Message() << std::string(item.file, item.file + wcslen(item.file))
                                          << (item.smartTar ? " smart" : " plain"));
        // Each case starts from an empty window, so rows left by the case before cannot pass for
        // the result of this one.
        controller->CloseArchive();
        settings_->SetBool(Option::SmartTarGz, item.smartTar ? 1 : 0);
        const std::wstring path = Fixture(item.file);
        const ResultWord result = controller->OpenArchive(path, nullptr);
        EXPECT_EQ(item.result, result);
        if (!Base::IsSuccess(item.result)) {
            // After a failure no task window may be left on the screen; a dialog that was never
            // created is as good as a hidden one.
            EXPECT_FALSE(controller->GetProcessingDialog() && controller->GetProcessingDialog()->m_hWnd &&
                         ::IsWindowVisible(controller->GetProcessingDialog()->m_hWnd));
            continue;
        }
        EXPECT_EQ(item.rows, ListTexts(*controller));
        EXPECT_EQ(item.title, WindowText(frame));
        EXPECT_EQ(path, RecentEntry(1)) << "the recent list keeps the file opened, not a work copy";
        // These cases opened a tar unpacked into a work folder. The current archive path then
        // names that copy, while the title and the recent list, checked above, name the file the
        // user chose.
        if (item.smartTar && std::wstring(item.file) != L"notes.txt.gz") {
            ASSERT_TRUE(archives_->GetSecondPathFlag());
            // Kept as a copy of the text, because the close that follows ends the archive whose
            // path this is.
            const std::wstring inner = archives_->GetCurrentArchivePath();
            EXPECT_NE(path, inner);
            EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(inner.c_str()));
            controller->CloseArchive();
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(inner.c_str())) << "the work folder goes at close";
        }
    }
    EXPECT_EQ(L"File is empty.", ResultCodeText(GUI::Manager::kFileEmpty));
    EXPECT_EQ(L"Cannot find the file.", ResultCodeText(Base::Result::FileNotFound));
    EXPECT_EQ(L"Format not supported.", ResultCodeText(GUI::Manager::kFormatNotSupported));

}

// A visible dialog of this process that has a control of the id.
HWND VisibleDialogWith(int id)
{
    // Carries the wanted id into the callback and the window out of it; the handle stays null when
    // no dialog matches, so callers can poll with it.
    struct Search {
        int id;
        HWND found;
    } search {id, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM data) CALLBACK -> BOOL {
            auto* search = reinterpret_cast<Search*>(data);
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            wchar_t name[16] {};
            ::GetClassNameW(window, name, 16);
            if (process == ::GetCurrentProcessId() && ::IsWindowVisible(window) && wcscmp(name, L"#32770") == 0 &&
                ::GetDlgItem(window, search->id)) {
                search->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A format whose detection answers that a newer version is needed: the
// prompt shows on the way to the scan, and closing it or choosing the update
// ends the open with 0x2000F00 before anything is read; that result is then
// reported in the output log as every failed open is, and the user closes it.
TEST_F(MainWindowScreenshot, ANewerCompressionMethodAtDetectionAsksForTheUpdate)
{
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    ConfigurableFormatSettings newer;
    newer.name = L"newer";
    newer.extensions = L"newer;";
    newer.order = 0xFFFFFF;   // asked before every other format of its kind
    newer.detectionResult = 0x2000701;
    ScratchFolder scratch;
    const std::wstring path = scratch / L"data.newer";
    // The content is filler. The format registered below decides the detection, not these bytes.
    scratch.WriteFile(L"data.newer", std::string(64, 'n'));
    ASSERT_EQ(1u, controller->OpenArchive(Fixture(L"a.zip"), nullptr));
    // Loaded after that open: it claims every file.
    ASSERT_TRUE(Base::IsSuccess(CommandTest::LoadConfigurableFormats(archives_->GetEngine()->GetFormats(), {newer})));
    HWND frame = Frame(*controller);
    // Taken before the refused opens, to show afterwards that they left the list alone.
    const std::vector<std::wstring> rows = ListTexts(*controller);

    // Both ways out of the prompt have to end alike. The picture is taken in the first round
    // alone, as the prompt looks the same in both.
    const struct {
        int button;
        const wchar_t* shot;
    } answers[] = {{IDCANCEL, L"main-window-version-prompt"}, {IDOK, nullptr}};
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.button == IDOK ? "update" : "closed");
        bool continueEnabled = true;
        std::wstring logText;
        // OpenArchive does not return while the prompt or the log is up, so the user's part is
        // played on a second thread. A failed assertion in there leaves the lambda, not the test,
        // and the join below still works.
        std::thread user([&] {
            HWND prompt = nullptr;
            WaitUntil([&] { return (prompt = VisibleDialogWith(IDC_VER_CONTINUE)) != nullptr; }, 30000);
            ASSERT_NE(nullptr, prompt) << "the version prompt";
            // Read before the click, since the control goes away with the prompt.
            continueEnabled = ::IsWindowEnabled(::GetDlgItem(prompt, IDC_VER_CONTINUE)) != FALSE;
            if (answer.shot)
                DialogTest::Photograph(prompt, answer.shot);
            Click(prompt, answer.button);
            HWND log = nullptr;
            // The log comes after the prompt has closed and may not exist at all until then, so
            // the dialog, its handle and its visibility are all checked in each poll.
            WaitUntil([&] {
                const OutputDlg* output = controller->GetOutputDialog();
                log = output && output->m_hWnd && ::IsWindowVisible(output->m_hWnd) ? output->m_hWnd : nullptr;
                return log != nullptr;
            }, 30000);
            ASSERT_NE(nullptr, log) << "the output log reports the refused open";
            logText = MessageBoxAnswerer::ListRowTexts(log);
            Click(log, IDOK);
        });
        OpenFailureInfo info;
        // A value the open would not write itself; finding it unchanged afterwards proves that the
        // failure record was not touched.
        info.recognised = -7;
        EXPECT_EQ(0x2000F00u, controller->OpenArchive(path, &info));
        user.join();
        EXPECT_FALSE(continueEnabled) << "a compression method offers no way on";
        EXPECT_EQ(-7, info.recognised) << "the prompt's answer is no failure to report";
        EXPECT_EQ(Base::LoadResourceText(IDS_RESULT_NEEDS_UPGRADE), ResultCodeText(0x2000F00));
        // The log row gives the message without its own full stop.
        std::wstring reason = ResultCodeText(0x2000F00);
        // Trims full stops and blanks from the end, so "Needs it. " becomes "Needs it", which can
        // be found inside the joined row text.
        while (!reason.empty() && (reason.back() == L'.' || reason.back() == L' '))
            reason.pop_back();
        EXPECT_NE(std::wstring::npos, logText.find(reason)) << testing::PrintToString(logText);
        // The window still shows the archive opened before.
        EXPECT_EQ(L"a.zip - " + Base::LoadResourceText(IDS_APP_TITLE), WindowText(frame));
        EXPECT_EQ(rows, ListTexts(*controller));
    }
}

// The user stops the scan of a long archive: the open ends as cancelled and
// the window keeps the archive it showed.
TEST_F(MainWindowMode, CancelDuringTheScanKeepsTheArchiveShownBefore)
{
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    ASSERT_EQ(1u, controller->OpenArchive(Fixture(L"a.zip"), nullptr));
    HWND frame = Frame(*controller);
    // List, folders and device are noted now and compared after the cancel.
    const std::vector<std::wstring> rows = ListTexts(*controller);
    const std::vector<std::wstring> folders =
        ChildTexts(*controller->GetFolderTree(), controller->GetFolderTree()->GetRootItem());
    Common::Device* device = archives_->GetCurrentArchiveDevice();

    // After 500 entries the Cancel of "Open Archive" is pressed, as the user
    // presses it; the report that follows sees it.
    std::atomic<std::uint32_t> pressedAt {0};
    std::atomic<std::uint32_t> mostListed {0};
    // The watcher is told how many entries have been listed so far. It is called from the worker,
    // which is why its counters are atomic.
    controller->SetScanWatcherForTesting([&](std::uint32_t listed) {
        mostListed = std::max<std::uint32_t>(mostListed, listed);
        // The second half lets the press happen once. With reports of 400, 500 and 600, the first
        // is too early, the second presses and notes 500, and the third returns here.
        if (listed < 500 || pressedAt)
            return;
        SimpleProgressDlg* progress = controller->GetSimpleProgressDialog();
        ASSERT_TRUE(progress && progress->m_hWnd);
        // Noted before the send. SendMessage returns after the window's thread has handled the
        // press, so the cancel is in force when the worker goes on to its next report.
        pressedAt = listed;
        ::SendMessageW(progress->m_hWnd, WM_COMMAND, IDCANCEL, 0);
    });
    OpenFailureInfo info;
    info.recognised = -7;
    EXPECT_EQ(Base::Result::Cancelled, controller->OpenArchive(Fixture(L"many.zip"), &info));
    // The watcher refers to local variables of this test and must not outlive them.
    controller->SetScanWatcherForTesting(nullptr);
    EXPECT_GE(pressedAt.load(), 500u);
    // The whole archive has 20,000 entries, so a lower count means the scan did not run to its
    // end.
    EXPECT_LT(mostListed.load(), 20000u) << "the scan stopped on its way";
    EXPECT_EQ(-7, info.recognised) << "a cancel writes no failure";
    // The same device object, not merely an equal one: the first archive was never closed and
    // opened again.
    EXPECT_EQ(device, archives_->GetCurrentArchiveDevice());
    EXPECT_EQ(L"a.zip - Mekto", WindowText(frame));
    EXPECT_EQ(rows, ListTexts(*controller));
    EXPECT_EQ(folders, ChildTexts(*controller->GetFolderTree(), controller->GetFolderTree()->GetRootItem()));
    // A cancelled open does not get into the first place of the recent list.
    EXPECT_EQ(Fixture(L"a.zip"), RecentEntry(1));
    EXPECT_EQ(L"Comment of the test archive", controller->GetMainFrame()->GetBottomSection().GetShownComment());
}

namespace {

// What the window showed the first time its list had rows during an open.
struct LoadingSight {
    HWND list = nullptr;
    HANDLE seen = nullptr;
    // -1 means that no rows have been seen yet. The first positive count is kept and later looks
    // do not change it.
    int rows = -1;
    bool busyCursor = false;
};
// Global because a timer callback is given no pointer of the caller's.
LoadingSight g_loading;

// Looks at the list on the window's thread, as its timer comes, while the
// window waits for the worker.
void CALLBACK LookAtLoadingList(HWND, UINT, UINT_PTR, DWORD)
{
    // Later ticks must not overwrite the first sight with the fuller list.
    if (g_loading.rows >= 0)
        return;
    const int rows = static_cast<int>(::SendMessageW(g_loading.list, LVM_GETITEMCOUNT, 0, 0));
    if (rows <= 0)
        return;
    g_loading.rows = rows;
    // The system cursors are shared, so loading one again gives the same handle and comparing
    // handles is enough.
    const HCURSOR cursor = ::GetCursor();
    g_loading.busyCursor =
        cursor == ::LoadCursorW(nullptr, IDC_APPSTARTING) || cursor == ::LoadCursorW(nullptr, IDC_WAIT);
    ::SetEvent(g_loading.seen);
}

} // namespace

// A long archive shows the first rows of its top folder while the worker is
// still reading it, under the busy cursor; the list built at the end replaces
// them. The worker is held at its report of the 5,000th entry until the
// window has shown rows (or a long while has passed), so those rows come
// before the read ends whatever the machine's speed.
TEST_F(MainWindowMode, TheFirstRowsShowWhileTheArchiveIsStillRead)
{
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    // Cleared first, because a repeated run in the same process would otherwise find the rows of
    // the run before.
    g_loading = LoadingSight {};
    g_loading.list = List(*controller);
    // Reset by hand and not signalled at first: once the rows have been seen it stays set, so a
    // worker that arrives late at its wait passes straight through.
    g_loading.seen = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, g_loading.seen);
    std::atomic<std::uint32_t> heldAt {0};
    std::atomic<std::uint32_t> mostListed {0};
    controller->SetScanWatcherForTesting([&](std::uint32_t listed) {
        mostListed = std::max<std::uint32_t>(mostListed, listed);
        // Holds the worker a single time; once heldAt is set, later reports go through.
        if (listed < 5000 || heldAt)
            return;
        // The wait after this has a limit of 20 seconds, so a window that shows no rows makes the
        // test fail on its row count instead of hanging.
        heldAt = listed;
        ::WaitForSingleObject(g_loading.seen, 20000);
    });
    // A timer without a window ignores the id passed in and returns a new one, which is needed to
    // stop it. Its callback runs when this thread dispatches messages, so it can come during
    // OpenArchive just because the open serves them while it waits.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 10, LookAtLoadingList);
    ASSERT_NE(0u, timer);
    EXPECT_EQ(1u, controller->OpenArchive(Fixture(L"many.zip"), nullptr));
    ::KillTimer(nullptr, timer);
    // Taken away before the event is closed, since the watcher waits on that event and refers to
    // this test's counters.
    controller->SetScanWatcherForTesting(nullptr);
    ::CloseHandle(g_loading.seen);

    ASSERT_GE(heldAt.load(), 5000u);
    EXPECT_EQ(20000u, mostListed.load()) << "the read went on to its end";
    // The 5,000 entries listed when the worker was held lie in 50 folders of the top folder.
    EXPECT_GE(g_loading.rows, 50) << "no rows while the archive was read";
    // 20,000 entries over 200 folders make 100 in each, so 5,000 entries fill the first 50. A
    // count of 200 would mean the rows came from the finished list.
    EXPECT_LT(g_loading.rows, 200) << "only the folders listed so far";
    EXPECT_TRUE(g_loading.busyCursor);
    // The built list: the 200 folders by name, under the arrow again.
    const std::vector<std::wstring> rows = ListTexts(*controller);
    ASSERT_EQ(200u, rows.size());
    EXPECT_EQ(L"f000", rows.front());
    EXPECT_EQ(L"f199", rows.back());
    EXPECT_FALSE(controller->GetMainFrame()->IsBusy());
}

// A ZIP cut short whose local headers tell nothing either: the open fails,
// and reports the format it recognised for the repair to offer.
TEST_F(MainWindowMode, ADamagedZipIsReportedAsARecognisedZip)
{
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    MessageBoxAnswerer closer(IDOK, controller);
    OpenFailureInfo info;
    const ResultWord result = controller->OpenArchive(Fixture(L"damaged.zip"), &info);
    EXPECT_FALSE(Base::IsSuccess(result));
    // A cancel is no success either, so the check above would let it pass; here it is ruled out.
    EXPECT_NE(Base::Result::Cancelled, result);
    EXPECT_EQ(1, info.recognised);
    // The record points to the registered format object itself, so the repair can go on with it
    // directly.
    EXPECT_EQ(archives_->GetEngine()->GetFormats().FindByName(L"zip"), info.format);
    EXPECT_FALSE(controller->IsArchiveOpen());
}

TEST_F(MainWindowMode, ThePasswordStaysForTheSameArchiveOnly)
{
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    ASSERT_EQ(1u, controller->OpenArchive(Fixture(L"a.zip"), nullptr));
    // Set by hand, as if the user had typed it; opening the same path again must not lose it,
    // opening another must.
    controller->SetArchivePassword(L"typed", 2);
    ASSERT_EQ(1u, controller->OpenArchive(Fixture(L"a.zip"), nullptr));
    EXPECT_EQ(L"typed", controller->GetArchivePassword());
    ASSERT_EQ(1u, controller->OpenArchive(Fixture(L"nodirs.zip"), nullptr));
    EXPECT_EQ(L"", controller->GetArchivePassword());
    // After opening another archive the method is back at 0, not at the -1 that a closed window
    // answers.
    EXPECT_EQ(0, controller->GetArchiveCryptMethod());

    // A recent index beyond the list changes nothing.
    EXPECT_EQ(1u, controller->OpenRecentArchive(controller->GetRecentList().GetEntries().size()));
    EXPECT_EQ(Fixture(L"nodirs.zip"), archives_->GetCurrentArchivePath());
}

TEST_F(MainWindowMode, CloseAndDeleteEmptyTheWindow)
{
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    HWND frame = Frame(*controller);
    // The archive is deleted further down, so the test works on a copy and leaves the shared one
    // in place.
    ScratchFolder scratch;
    // A name of this run's own, so that the trash tells it apart.
    const std::wstring name =
        L"doomed-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount()) + L".zip";
    const std::wstring copy = scratch / name;
    ASSERT_TRUE(::CopyFileW(Fixture(L"a.zip").c_str(), copy.c_str(), FALSE));

    ASSERT_EQ(1u, controller->OpenArchive(copy, nullptr));
    controller->SetArchivePassword(L"typed", 2);
    EXPECT_EQ(1u, controller->CloseArchive());
    EXPECT_EQ(nullptr, controller->GetFolderTree()->GetRootItem());
    EXPECT_TRUE(ListTexts(*controller).empty());
    EXPECT_EQ(L"", controller->GetMainFrame()->GetBottomSection().GetShownComment());
    EXPECT_EQ(L"Mekto", WindowText(frame));
    EXPECT_EQ(L"", controller->GetArchivePassword());
    // -1 stands for no archive at all.
    EXPECT_EQ(-1, controller->GetArchiveCryptMethod());
    EXPECT_FALSE(controller->IsArchiveOpen());

    // Opened again because the delete acts on the archive that is open, and the close above left
    // none.
    ASSERT_EQ(1u, controller->OpenArchive(copy, nullptr));
    EXPECT_TRUE(Base::IsSuccess(controller->DeleteArchiveFile()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(copy.c_str()));
    // The name is appended directly below, so this text has to end with a separator.
    const std::wstring trash = MektoTest::TrashFiles();
    ASSERT_FALSE(trash.empty()) << "XDG_DATA_HOME keeps recycled files in the build";
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((trash + name).c_str())) << "the file went to the trash";
    ::DeleteFileW((trash + name).c_str());
    EXPECT_TRUE(ListTexts(*controller).empty());
    EXPECT_EQ(L"Mekto", WindowText(frame));
}

TEST_F(MainWindowScreenshot, ReopeningWithACodePageSelectsTheSameFolderAgain)
{
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    ASSERT_EQ(1u, controller->OpenArchive(Fixture(L"cp932.zip"), nullptr));
    MektoTreeCtrl* tree = controller->GetFolderTree();
    // The folders are reached by position, not by name, because under the first code page their
    // names do not yet read as they will later.
    HTREEITEM top = tree->GetChildItem(tree->GetRootItem());
    ASSERT_NE(nullptr, top);
    tree->Expand(top, TVE_EXPAND);
    HTREEITEM deep = tree->GetChildItem(top);
    ASSERT_NE(nullptr, deep);
    tree->SelectItem(deep);
    // Serves the selection notice, so that the view handler knows the folder before it is asked
    // for it.
    Pump();

    ASSERT_NE(nullptr, controller->GetViewHandler()->GetSelectedFolderNode());
    // Kept for the trace of a failure. The folder's name reads differently after the reopening, so
    // this text is not what the new selection is compared with.
    const std::wstring before = controller->GetViewHandler()->GetSelectedFolderNode()->GetPathBelowRoot();
    SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(before) << " code page "
                                      << archives_->GetCurrentWorkSpace()->GetCodePage());
    controller->GetLanguages().SetChosenCodePage(932);
    ASSERT_EQ(1u, controller->ReopenWithCodePage());
    Pump();
    // Asked anew, since the reopening builds the tree again and the earlier item handles no longer
    // count.
    HTREEITEM selected = tree->GetSelectedItem();
    ASSERT_NE(nullptr, selected);
    EXPECT_EQ(L"\u8cc7\u6599", std::wstring(tree->GetItemText(selected).GetString()));
    EXPECT_EQ(L"\u65e5\u672c", std::wstring(tree->GetItemText(tree->GetParentItem(selected)).GetString()));
    // The ".." row shows that the list has followed the selection into the folder and does not
    // show the root.
    EXPECT_EQ((std::vector<std::wstring> {L"..", L"\u6587\u66f8.txt", L"\u8868.txt"}), ListTexts(*controller));
    DialogTest::Photograph(Frame(*controller), L"main-window-code-page-932");
}

TEST_F(MainWindowMode, RowQueriesFollowTheViewHandlersRows)
{
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    // The first archive has entries of its own for its folders, the second lists files alone and
    // its folders exist just through their paths.
    for (const wchar_t* name : {L"a.zip", L"nodirs.zip"}) {
        SCOPED_TRACE(::testing::Message() << (name[0] == L'a' ? "folder entries" : "no folder entries"));
        ASSERT_EQ(1u, controller->OpenArchive(Fixture(name), nullptr));
        GUI::ViewHandler* handler = controller->GetViewHandler();
        BaseNameSpace* docs = handler->GetRoot().FindChild(L"docs");
        ASSERT_NE(nullptr, docs);
        handler->OnFolderSelected(docs);
        Pump();
        const std::vector<std::wstring> rows = ListTexts(*controller);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(L"..", rows[0]);

        // The ".." row stands for the selected folder's own entry.
        srnd::WorkSpace* space = archives_->GetCurrentWorkSpace();
        const Common::Helper::FileInfoList entries = space->GetFileList();
        // Stays -1 when no entry is called "docs", and that is also what the ".." row must answer
        // for such a folder.
        int folderEntry = -1;
        for (std::uint32_t index = 0; index < entries.GetCount(); ++index)
            if (std::wstring(entries.GetAt(index).GetPath()) == L"docs")
                folderEntry = static_cast<int>(entries.GetAt(index).GetEntryIndex());
        EXPECT_EQ(folderEntry, controller->GetRowEntryIndex(0));

        // The row of entry "docs\a" is found by its index.
        const auto row = std::find(rows.begin(), rows.end(), L"a") - rows.begin();
        ASSERT_LT(static_cast<size_t>(row), rows.size());
        const int entry = controller->GetRowEntryIndex(static_cast<int>(row));
        ASSERT_GE(entry, 0);
        // The index that the row gives is used as a position in the archive's file list, which
        // ties the two numberings together.
        EXPECT_EQ(std::wstring(L"docs\\a"), entries.GetAt(static_cast<std::uint32_t>(entry)).GetPath());
        // The way back: the entry index has to lead to the same row again.
        EXPECT_EQ(row, controller->FindListIndexByEntryId(entry));
        // One past the last row answers -1 instead of reading beyond the list.
        EXPECT_EQ(-1, controller->GetRowEntryIndex(static_cast<int>(rows.size())));

        std::vector<std::int32_t> collected;
        controller->CollectFolderEntries(docs, collected);
        std::vector<std::wstring> names;
        for (std::int32_t index : collected)
            names.push_back(entries.GetAt(static_cast<std::uint32_t>(index)).GetPath());
        std::vector<std::wstring> expected;
        for (std::uint32_t index = 0; index < entries.GetCount(); ++index) {
            const std::wstring path = entries.GetAt(index).GetPath();
            // The separator belongs to the prefix: "docs\sub\b" is taken, while an entry below
            // "docsx" is not. The folder's own entry has no separator and is matched by the second
            // half.
            if (path.rfind(L"docs\\", 0) == 0 || path == L"docs")
                expected.push_back(path);
        }
        // The comparison covers the order too, so the entries must be collected in the order of
        // the archive.
        EXPECT_EQ(expected, names);
        EXPECT_TRUE(std::find(names.begin(), names.end(), L"docs\\a") != names.end());
        EXPECT_TRUE(std::find(names.begin(), names.end(), L"docs\\sub\\b") != names.end());
    }
}

TEST_F(MainWindowMode, TheOpenClassifiesImagesAndInstallers)
{
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    ASSERT_EQ(1u, controller->OpenArchive(Fixture(L"kinds.zip"), nullptr));
    const SelectionKindFlags& kinds = controller->GetEntryKinds();
    // One value for each entry, at the entry's index. Entry 3 carries the 2 and is also the first
    // installer named below.
    EXPECT_EQ((std::vector<std::uint16_t> {1, 1, 0, 2, 0}), kinds.itemFlags);
    EXPECT_EQ(3, kinds.firstInstallerIndex);
    EXPECT_EQ(SelectionKindFlags::kHasInstaller | SelectionKindFlags::kHasViewableImage, kinds.summary);
    EXPECT_TRUE(controller->AreThumbnailsAllowed());

    ASSERT_EQ(1u, controller->OpenArchive(Fixture(L"kinds.7z"), nullptr));
    // The image is recognised here as well, so the refusal of thumbnails comes from the kind of
    // archive and not from a lack of images.
    EXPECT_NE(0u, controller->GetEntryKinds().summary & SelectionKindFlags::kHasViewableImage);
    EXPECT_FALSE(controller->AreThumbnailsAllowed()) << "no thumbnails from a solid archive";
}

// Runs `unzip -p` of the host on an entry and answers what it printed.
std::string HostUnzip(const std::wstring& archive, const char* entry)
{
    // Wine names the host path of any drive's file.
    auto unixPath = [](const std::wstring& path) {
        using UnixName = char*(CDECL*)(const wchar_t*);
        // This function exists in Wine's kernel32 alone, so it is looked up at run time instead of
        // being linked.
        auto name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        char* unix = name ? name(path.c_str()) : nullptr;
        const std::string text = unix ? unix : "";
        // The name was allocated on the process heap for the caller, who has to free it there.
        if (unix)
            ::HeapFree(::GetProcessHeap(), 0, unix);
        return text;
    };
    ScratchFolder scratch;
    const std::wstring output = scratch / L"printed.txt";
    // The output goes to a ".part" file that is renamed when unzip has succeeded. The final name
    // therefore appears with its full content, and the wait below cannot end on a half-written
    // file.
    const std::string command = "unzip -p '" + unixPath(archive) + "' " + entry + " > '" + unixPath(output) +
        ".part' && mv '" + unixPath(output) + ".part' '" + unixPath(output) + "'";
    // Wine maps drive Z: to the root of the host. The command is widened character by character,
    // which holds for plain ASCII paths.
    std::wstring line = L"Z:\\bin\\sh -c \"" + std::wstring(command.begin(), command.end()) + L"\"";
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process {};
    // CreateProcessW may write into the command line, so it gets the string's own buffer. The text
    // returned on failure makes the caller's comparison fail with a readable reason.
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return "<unzip not started>";
    ::WaitForSingleObject(process.hProcess, 20000);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Wine may report a host program ended before its file is there.
    WaitUntil([&] { return ::GetFileAttributesW(output.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20000);
    return ScratchFolder::ReadFile(output);
}

// Dispatches the started command and waits for the worker as the user at
// the screen would: a job the mode marks as no kind of its own leaves its task
// window on the result, and the user closes it (see DialogTest::WaitForJob).
ResultWord DispatchAndWaitAsTheUser(ModeManager& mode, ArchiveManager& archives, ArcCmdBase& command,
                                    const std::atomic<bool>* promptsDriven = nullptr)
{
    // A refused command returns its own code at once, as there is no worker to wait for. For an
    // accepted one the result is read after the job has ended.
    const ResultWord dispatched = archives.Dispatch(&command);
    if (!Base::IsSuccess(dispatched))
        return dispatched;
    DialogTest::WaitForJob(mode, command, promptsDriven);
    return command.GetResult();
}

TEST_F(MainWindowMode, AnEntryExtractedToBeRunKeepsItsTypedPassword)
{
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    ASSERT_EQ(1u, controller->OpenArchive(Fixture(L"aes.zip"), nullptr));
    ScratchFolder scratch;
    // The password prompt is this test's own until it is answered.
    std::atomic<bool> typing {true};
    // The prompt comes up while the main thread waits for the job, so it is answered from here.
    std::thread typer([&typing, controller] {
        // The task window is a dialog too: the prompt is the one with the
        // password field.
        HWND dialog = nullptr;
        WaitUntil(
            [&] {
                ProcessingDlg* task = controller->GetProcessingDialog();
                SimpleProgressDlg* progress = controller->GetSimpleProgressDialog();
                // Both windows may be missing at this moment; their handles are then passed as
                // null.
                dialog = DialogTest::FindOtherDialog({task ? task->GetSafeHwnd() : nullptr,
                                                      progress ? progress->GetSafeHwnd() : nullptr});
                return dialog && ::GetDlgItem(dialog, IDC_QPW_PASSWORD);
            },
            30000);
        // Checked again because the wait above can also end by running out of time, with no prompt
        // found.
        if (dialog && ::GetDlgItem(dialog, IDC_QPW_PASSWORD)) {
            DialogTest::PutText(dialog, IDC_QPW_PASSWORD, L"Secret9");
            ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            WaitUntil([&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); }, 10000);
        }
        // Cleared last, after the prompt has gone. Cleared earlier, the job's wait could take the
        // prompt for a window of its own to deal with.
        typing = false;
    });
    ResultWord result = 0;
    {
        // The block ends the command's life before the archive is closed further down.
        GUI::Manager::ExeCmdExtract extract(controller);
        ASSERT_TRUE(Base::IsSuccess(extract.StartWithStatistics(false, scratch.Path())));
        extract.AddItem(0);
        result = DispatchAndWaitAsTheUser(*controller, *archives_, extract, &typing);
    }
    typer.join();
    EXPECT_TRUE(Base::IsSuccess(result));
    std::string expected;
    for (int line = 0; line < 5; ++line)
        expected += "secret document\n";
    EXPECT_EQ(expected, ScratchFolder::ReadFile(scratch / L"doc.txt"));
    ASSERT_NE(nullptr, controller->GetPasswordHandler());
    // The typed password is kept under the index of the entry it opened, here 0.
    EXPECT_EQ(std::wstring(L"Secret9"), controller->GetPasswordHandler()->Find(0));
    // Closing the archive forgets it.
    controller->CloseArchive();
    EXPECT_EQ(nullptr, controller->GetPasswordHandler());
}

// The file already in the folder is kept and, not written by this job, not
// recorded; images count when a program shows them.
TEST_F(MainWindowMode, ATemporaryArchiveRunKeepsFilesRecordsEachFileAndSummarisesTheFolder)
{
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    ASSERT_EQ(1u, controller->OpenArchive(Fixture(L"kinds.zip"), nullptr));
    GUI::ViewHandler* handler = controller->GetViewHandler();
    struct Case {
        const wchar_t* folder;   // the node summarised; empty: the root
        std::int32_t images;
    };
    // The root has three images and "tools" none, yet both expect installer 3, because
    // tools\setup.exe lies below either folder. The same entries are extracted each time, so the
    // summary follows the node and not the list of entries.
    for (const Case& item : {Case {L"", 3}, Case {L"tools", 0}}) {
        ScratchFolder scratch;
        const std::wstring folder = scratch.Path();
        // Put there before the run under the name of entry 0, with content that shows whether it
        // was overwritten.
        scratch.WriteFile(L"a.png", "kept");
        auto files = std::make_shared<TemporaryFiles>(folder);
        MediaSelectionSummary summary;
        // Answers that a program exists for whatever is asked, so the count does not depend on
        // what is installed on the machine.
        summary.lookupDefaultProgram = [](const wchar_t*, std::wstring& program) {
            program = L"viewer.exe";
            return true;
        };
        auto* node = static_cast<ArchiveNameSpace*>(
            *item.folder ? handler->GetRoot().FindChild(item.folder) : &handler->GetRoot());
        ASSERT_NE(nullptr, node);
        // Here to notice a prompt more than to answer it: its list of texts has to stay empty.
        MessageBoxAnswerer noPrompt(IDCANCEL, controller);
        {
            GUI::Manager::AutoRunCmdExtract extract(controller, folder, node, &summary, files);
            ASSERT_TRUE(Base::IsSuccess(extract.StartWithStatistics(false, folder)));
            // The encrypted image (entry 2) would ask for its password.
            for (std::uint32_t entry : {0u, 1u, 3u, 4u})
                extract.AddItem(entry);
            EXPECT_TRUE(Base::IsSuccess(DispatchAndWaitAsTheUser(*controller, *archives_, extract)));
        }
        EXPECT_TRUE(noPrompt.Texts().empty()) << "the existing file was kept without asking";
        EXPECT_EQ("kept", ScratchFolder::ReadFile(scratch / L"a.png"));
        // Four entries are asked for, and a.png is already there, which leaves three written
        // files.
        EXPECT_EQ(3u, files->GetCount()) << "one record per written file, none for the folder";
        EXPECT_EQ(nullptr, files->Find(0)) << "the kept a.png";
        EXPECT_TRUE(files->Find(3) && files->Find(3)->path == folder + L"tools\\setup.exe");
        EXPECT_EQ(item.images, summary.counts[MediaKindImage]);
        EXPECT_EQ(3, summary.installerIndex);
    }
}

// Adds an opened copy of edit.zip and the means to run a stub editor on files that look extracted
// from it. The stub's behaviour is chosen through MEKTO_STUB_EDITOR, which must be set before Run
// because a process takes over the environment as it is at its start.
class MainWindowRunners : public MainWindowMode {
protected:
    void SetUp() override
    {
        MainWindowMode::SetUp();
        releaseEvent_ = StubEditorEvents::Name(L"MektoStubEditorRelease");
        controller_ = StartLoaded();
        ASSERT_NE(nullptr, controller_);
        archive_ = scratch_ / L"edit.zip";
        // The tests store edits in the archive, so they work on a copy and the prepared one stays
        // as it was.
        ASSERT_TRUE(::CopyFileW(Fixture(L"edit.zip").c_str(), archive_.c_str(), FALSE));
        ASSERT_EQ(1u, controller_->OpenArchive(archive_, nullptr));
    }
    void TearDown() override
    {
        ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", nullptr);
        // Opens the named event if a stub holds it already and creates it otherwise. Reset by
        // hand, it lets all waiting stubs go on. The handle is closed after the base class has
        // finished, because a named event vanishes with its last handle.
        HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, releaseEvent_.c_str());
        ::SetEvent(release);
        MainWindowMode::TearDown();
        ::CloseHandle(release);
    }

    static std::wstring StubEditor() { return std::wstring(MEKTO_BINARY_DIR) + L"\\test-programs\\StubEditor.exe"; }

    // The request of a runner over a copy of the entry in a folder of its
    // own, as extract-and-run leaves it.
    ExecuteRequest Request(const std::wstring& folderName, const std::wstring& name, std::int32_t entry,
                           const std::wstring& program)
    {
        const std::wstring folder = scratch_ / folderName;
        ::CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring path = folder + L"\\" + name;
        // The text is 15 bytes long; tests wait for a size above 15 to know that the editor has
        // saved.
        scratch_.WriteFile(folderName + L"\\" + name, "extracted copy\n");
        auto files = std::make_shared<TemporaryFiles>(folder + L"\\");
        auto record = std::make_shared<TemporaryFileEntry>();
        record->path = path;
        // Time and size are taken now, while the file is still as extracted, so that the record
        // describes it before an editor touches it.
        WIN32_FILE_ATTRIBUTE_DATA facts {};
        ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts);
        record->lastWriteTime = facts.ftLastWriteTime;
        record->size = facts.nFileSizeLow;
        record->entryId = entry;
        files->Add(record);
        ExecuteRequest request;
        request.window = mediator_.GetMessageWindow();
        request.temporaryFiles = files;
        request.programPath = Base::PathString(program);
        request.targetPath = Base::PathString(path);
        return request;
    }
    // The runner is created, made known to the controller and then resumed, in this order. Resumed
    // earlier, it could finish before the controller has it among its executers.
    void Run(const ExecuteRequest& request)
    {
        auto* runner = new Executer;
        ASSERT_TRUE(runner->Start(&request));
        controller_->AddExecuter(runner);
        runner->Resume();
    }
    bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
    // The file's size as its folder tells it. Waits poll this, not the
    // file's text: a reading handle, however briefly open, refuses the stub
    // editor its opening for writing, and the stub then ends without its edit.
    static std::uint64_t SizeOf(const std::wstring& path)
    {
        // A missing file and an empty one both give 0, so a test for more than 0 waits for the
        // file and its content at once.
        WIN32_FILE_ATTRIBUTE_DATA facts {};
        if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts))
            return 0;
        return (std::uint64_t(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
    }

    ScratchFolder scratch_;
    GUI::Manager* controller_ = nullptr;
    std::wstring archive_;
    std::wstring releaseEvent_;
};

TEST_F(MainWindowRunners, TwoRunnersAskOnceAfterTheLastAndYesStoresBothEdits)
{
    ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", L"change");
    MessageBoxAnswerer answerer(IDYES, controller_);
    Run(Request(L"run1", L"doc.txt", 0, StubEditor()));
    Run(Request(L"run2", L"other.txt", 1, StubEditor()));
    // Both parts are needed: the runners must have left the controller, and the question must have
    // been seen.
    ASSERT_TRUE(PumpUntil([&] { return controller_->GetExecuterCount() == 0 && !answerer.Texts().empty(); }));
    Pump();
    const std::vector<std::wstring> texts = answerer.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(L"File has been changed. Do you want to re-compress?", texts.front());
    // The same text twice would mean that each runner had asked for itself.
    EXPECT_EQ(1, std::count(texts.begin(), texts.end(), texts.front())) << "asked once, after the last runner";
    EXPECT_TRUE(controller_->IsArchiveOpen());
    EXPECT_EQ(archive_, archives_->GetCurrentArchivePath());
    EXPECT_FALSE(Exists(scratch_ / L"run1"));
    EXPECT_FALSE(Exists(scratch_ / L"run2"));
    // Read with the host's unzip from the file on disk, so the check does not rest on the
    // program's own view of the archive.
    EXPECT_EQ("extracted copy\nedited by the stub\n", HostUnzip(archive_, "doc.txt"));
    EXPECT_EQ("extracted copy\nedited by the stub\n", HostUnzip(archive_, "other.txt"));
}

TEST_F(MainWindowRunners, NoDropsTheEditsAndTheirFolders)
{
    ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", L"change");
    MessageBoxAnswerer answerer(IDNO, controller_);
    Run(Request(L"run1", L"doc.txt", 0, StubEditor()));
    ASSERT_TRUE(PumpUntil([&] { return controller_->GetExecuterCount() == 0 && !answerer.Texts().empty(); }));
    Pump();
    EXPECT_FALSE(Exists(scratch_ / L"run1"));
    // The edit was made in the extracted copy alone, so the archive must still have its old text.
    EXPECT_EQ("original text\n", HostUnzip(archive_, "doc.txt"));
}

TEST_F(MainWindowRunners, AnArchiveThatCannotAddStoresNothing)
{
    settings_->SetBool(Option::SmartTarGz, 1);
    ASSERT_EQ(1u, controller_->OpenArchive(Fixture(L"a.tgz"), nullptr));
    ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", L"change");
    MessageBoxAnswerer answerer(IDOK, controller_);
    Run(Request(L"run1", L"one.txt", 1, StubEditor()));
    ASSERT_TRUE(PumpUntil([&] { return controller_->GetExecuterCount() == 0 && !answerer.Texts().empty(); }));
    Pump();
    // The whole list is compared, which also shows that the question about re-compressing was not
    // asked.
    EXPECT_EQ((std::vector<std::wstring> {L"This file format doesn't support adding or deleting."}), answerer.Texts());
    EXPECT_FALSE(Exists(scratch_ / L"run1"));
}

// Where ChooseStub leaves the name it was offered, so the test can read it after the controller
// has made the call.
std::wstring g_offeredProgram;

// The string works both ways: it comes in with the program offered and goes out with the one
// chosen. True means that a choice was made.
bool ChooseStub(std::wstring& program, HWND)
{
    g_offeredProgram = program;
    program = std::wstring(MEKTO_BINARY_DIR) + L"\\test-programs\\StubEditor.exe";
    return true;
}

TEST_F(MainWindowRunners, AProgramThatDidNotStartOffersAnotherAndRemembersIt)
{
    ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", L"keep");
    // With no program remembered, the offer falls back to the notepad.exe expected below.
    settings_->SetString(Option::SpecifiedProgram, L"");
    controller_->SetProgramChooserForTesting(&ChooseStub);
    ExecuteRequest request = Request(L"run1", L"doc.txt", 0, scratch_ / L"missing.exe");
    request.firstOption = 1;
    Run(request);
    // An empty list of executers is not enough; the chooser must have been called as well.
    ASSERT_TRUE(PumpUntil([&] { return !g_offeredProgram.empty() && controller_->GetExecuterCount() == 0; }));
    EXPECT_EQ(L"notepad.exe", g_offeredProgram);
    EXPECT_EQ(StubEditor(), settings_->GetString(Option::SpecifiedProgram));
    controller_->SetProgramChooserForTesting(nullptr);
}

// A file whose type has no program asks for one; the program chosen in the
// dialog opens that file.
TEST_F(MainWindowRunners, AFileWithoutAProgramOpensInTheProgramChosenInItsPlace)
{
    ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", L"keep");
    const std::wstring record = scratch_ / L"arguments.txt";
    ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", record.c_str());
    settings_->SetString(Option::SpecifiedProgram, L"");
    ExecuteRequest request = Request(L"run1", L"doc.mkqz", 0, L"");
    // The document takes the place of the program and the target stays empty, which is how a file
    // without a program reaches the runner.
    request.programPath = request.targetPath;
    request.targetPath = Base::PathString(L"");
    request.firstOption = 1;
    request.secondOption = 1;
    const std::wstring file = request.programPath.Get();
    // Taken here because the lambda runs on another thread and would get its own id. The chooser
    // belongs to the test's thread, and the search is limited to the windows of that thread.
    const DWORD testThread = ::GetCurrentThreadId();
    std::thread user([testThread] {
        HWND chooser = nullptr;
        WaitUntil([&] {
            ::EnumThreadWindows(testThread, [](HWND window, LPARAM found) CALLBACK -> BOOL {
                // The chooser is known by its program field, so other visible windows of the
                // thread are passed over.
                if (!::IsWindowVisible(window) || !::GetDlgItem(window, IDC_USP_PROGRAM))
                    return TRUE;
                *reinterpret_cast<HWND*>(found) = window;
                return FALSE;
            }, reinterpret_cast<LPARAM>(&chooser));
            return chooser != nullptr;
        });
        ASSERT_NE(nullptr, chooser) << "no program was asked for";
        DialogTest::PutText(chooser, IDC_USP_PROGRAM, StubEditor());
        Click(chooser, IDOK);
    });
    Run(request);
    // The result is kept and asserted after the join. An assertion here would leave the test with
    // the thread still joinable, and destroying such a thread ends the process.
    const bool done = PumpUntil([&] { return SizeOf(record) > 0 && controller_->GetExecuterCount() == 0; });
    user.join();
    ::SetEnvironmentVariableW(L"MEKTO_STUB_RECORD", nullptr);
    ASSERT_TRUE(done);
    // The path is narrowed character by character, which fits as long as it is plain ASCII.
    EXPECT_EQ(std::string(file.begin(), file.end()) + "\r\n", ScratchFolder::ReadFile(record)) << "the stub writes lines as text";
    EXPECT_EQ(StubEditor(), settings_->GetString(Option::SpecifiedProgram));
}

TEST_F(MainWindowRunners, RunnersThatCannotBeWatchedOrStartedSaySo)
{
    const struct {
        std::int32_t outcome;
        const wchar_t* text;
    } cases[] = {
        {Executer::kStartedUnwatched, L"Modifying the file runned in Mekto will not be saved in the archive.\n"
                                      L"You will have to add the modified file yourself."},
        {Executer::kNotStartedQuiet, L"Task failed."},
    };
    for (const auto& item : cases) {
        // Created anew for each case, so front() is the text of this case.
        MessageBoxAnswerer answerer(IDOK, controller_);
        ExecuteRequest request = Request(L"run", L"doc.txt", 0, StubEditor());
        request.outcome = item.outcome;
        auto* runner = new Executer;
        // The runner is never started: the outcome is set by hand and the finish is reported
        // directly, which reaches both messages without a process.
        runner->SetRequest(&request);
        controller_->AddExecuter(runner);
        controller_->OnExecuterFinished(runner);
        EXPECT_EQ(0u, controller_->GetExecuterCount());
        ASSERT_TRUE(PumpUntil([&] { return !answerer.Texts().empty(); }));
        EXPECT_EQ(std::wstring(item.text), answerer.Texts().front());
    }
}

// A document saved in the editor while it still runs is offered before
// another archive replaces its own, and before a close.
TEST_F(MainWindowRunners, EditsOfARunningEditorAreOfferedBeforeAnotherOpenAndAClose)
{
    ::SetEnvironmentVariableW(L"MEKTO_STUB_EDITOR", L"change-wait");
    const std::wstring second = scratch_ / L"second.zip";
    ASSERT_TRUE(::CopyFileW(Fixture(L"second.zip").c_str(), second.c_str(), FALSE));
    const ExecuteRequest request = Request(L"run1", L"doc.txt", 0, StubEditor());
    Run(request);
    // Waits for the saved edit, not for the end of the editor, which is still running when the
    // next archive is opened.
    ASSERT_TRUE(WaitUntil([&] { return SizeOf(request.targetPath.Get()) > 15; }, 30000));
    {
        MessageBoxAnswerer answerer(IDYES, controller_);
        ASSERT_EQ(1u, controller_->OpenArchive(second, nullptr));
        EXPECT_EQ((std::vector<std::wstring> {L"File has been changed. Do you want to re-compress?"}),
                  answerer.Texts());
    }
    EXPECT_EQ(second, archives_->GetCurrentArchivePath());
    EXPECT_EQ(L"second.zip - Mekto", WindowText(Frame(*controller_)));
    // The edit went into the archive it came from, although the window now shows the second one.
    EXPECT_EQ("extracted copy\nedited by the stub\n", HostUnzip(archive_, "doc.txt"));

    const ExecuteRequest other = Request(L"run2", L"other.txt", 1, StubEditor());
    Run(other);
    ASSERT_TRUE(WaitUntil([&] { return SizeOf(other.targetPath.Get()) > 15; }, 30000));
    {
        MessageBoxAnswerer answerer(IDYES, controller_);
        controller_->CloseArchive();
        // Exactly one question: the first editor's edit was stored already and is not offered
        // again.
        EXPECT_EQ(1u, answerer.Texts().size()) << ::testing::PrintToString(answerer.Texts());
    }
    EXPECT_EQ("extracted copy\nedited by the stub\n", HostUnzip(second, "other.txt"));
}

TEST(PasswordHandler, KeepsOneTextPerPasswordAndAnswersUnknownEntriesWithTheDefault)
{
    GUI::Manager::PasswordHandler handler;
    // Neither an empty text nor null is stored, so the entry stays unknown.
    handler.SetPassword(1, L"");
    handler.SetPassword(1, nullptr);
    EXPECT_EQ(nullptr, handler.Find(1));
    handler.SetPassword(1, L"first");
    handler.SetPassword(1, L"second");
    EXPECT_EQ(std::wstring(L"second"), handler.Find(1));
    handler.SetPassword(2, L"second");
    // Compares the two pointers, not the characters, so it holds just when both entries refer to
    // one stored text.
    EXPECT_EQ(handler.Find(1), handler.Find(2)) << "two entries share one stored text";
    // "first" still counts although no entry uses it any more; replacing an entry's password does
    // not remove the old text.
    EXPECT_EQ(2u, handler.GetTextCount());

    GUI::CmdExtract command;
    command.SetCurrentEntryIndex(2);
    const wchar_t* password = L"untouched";
    EXPECT_EQ(1u, handler.GetPassword(&command, &password));
    EXPECT_EQ(std::wstring(L"second"), password);
    command.SetCurrentEntryIndex(7);
    password = L"untouched";
    // An unknown entry answers 257 and leaves the caller's pointer as it was, so a caller has to
    // set its own default beforehand.
    EXPECT_EQ(257u, handler.GetPassword(&command, &password));
    EXPECT_EQ(std::wstring(L"untouched"), password);
}

} // namespace
