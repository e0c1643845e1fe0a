/*
 * Drives the mediator through real windows and threads and checks what arrives at the mode
 * controller, in the sender's prompt record and at a waiting window. A sent message has taken
 * effect when SendMessageW returns, but a posted one lies in the test thread's queue until Pump
 * dispatches it, so checks on posted messages come after a Pump. The plug-in tests build on
 * LoaderRun, which joins a mediator to an archive manager, and on a waiter window whose static
 * count outlives a test and is therefore zeroed at the start.
 */
#include "app/Mediator.h"

#include "commands/ArchiveManager.h"
#include "commands/CmdWinModifyBase.h"
#include "commands/OverwritePrompt.h"
#include "common/FormatCollection.h"
#include "engine/Dezodora.h"
#include "ui/controllers/ModeManager.h"

#include "support/ServiceRecord.h"

#include <windows.h>
#include <process.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using Message = std::tuple<UINT, WPARAM, LPARAM>;

class RecordingModeManager : public ModeManager {
public:
    LRESULT HandleWorkerMessage(UINT message, WPARAM first, LPARAM second) override
    {
        received.emplace_back(message, first, second);
        return 77;
    }
    std::vector<Message> received;
};

// Counts the plug-ins-loaded notices that reach the mediator.
class CountingMediator : public Mediator {
public:
    // Counts, then hands on to the base class, so the mediator behaves as it would without the
    // counter. Windows runs a window's procedure on the thread that created it, here the test
    // thread, so a plain int is enough.
    LRESULT OnWindowMessage(UINT message, WPARAM first, LPARAM second) override
    {
        if (message == kPluginsLoadedMessage)
            ++notices;
        return Mediator::OnWindowMessage(message, first, second);
    }
    int notices = 0;
};

// Empties the calling thread's queue and returns as soon as nothing is left, without waiting. A
// message that another thread has yet to post is missed, so the posting thread must have finished
// first.
void Pump()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageW(&message);
}

// A hidden window that counts one message number.
class WaiterWindow {
public:
    static constexpr UINT kMessage = WM_USER + 10;
    // The window class is not unregistered, so from the second waiter on registration fails, the
    // result is ignored, and the window is made from the class already there. Without WS_VISIBLE
    // the window stays hidden.
    WaiterWindow()
    {
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = &Procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"MediatorTestWaiter";
        ::RegisterClassW(&windowClass);
        window_ = ::CreateWindowExW(0, L"MediatorTestWaiter", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                    windowClass.hInstance, nullptr);
    }
    ~WaiterWindow() { ::DestroyWindow(window_); }
    HWND Handle() const { return window_; }
    // Static because the window procedure has no object to reach; every waiter window adds to the
    // same number.
    static std::atomic<int> count;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM first, LPARAM second)
    {
        if (message == kMessage)
            ++count;
        return ::DefWindowProcW(window, message, first, second);
    }
    HWND window_;
};
std::atomic<int> WaiterWindow::count {0};

TEST(MediatorWindowTest, TheMessageWindowIsAHiddenToolWindowMadeAnewEachTime)
{
    Mediator mediator;
    ASSERT_TRUE(mediator.CreateMessageWindow());
    const HWND first = mediator.GetMessageWindow();
    wchar_t className[64] = {};
    ::GetClassNameW(first, className, 64);
    EXPECT_STREQ(className, L"MektoMediator");
    EXPECT_FALSE(::IsWindowVisible(first));
    EXPECT_EQ(::GetWindowLongW(first, GWL_STYLE) & WS_POPUP, static_cast<LONG>(WS_POPUP));
    EXPECT_NE(::GetWindowLongW(first, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    EXPECT_EQ(::GetParent(first), nullptr);

    ASSERT_TRUE(mediator.CreateMessageWindow());
    EXPECT_FALSE(::IsWindow(first));
    EXPECT_TRUE(::IsWindow(mediator.GetMessageWindow()));
    const HWND second = mediator.GetMessageWindow();
    mediator.DestroyMessageWindow();
    EXPECT_FALSE(::IsWindow(second));
}

TEST(MediatorWindowTest, NoticesStartTheUpdaterOnceAndOtherMessagesReachTheController)
{
    MektoTest::ServiceRecord record(L"window");
    Mediator mediator;
    mediator.GetUpdateLibrary().SetLibraryFolder(MektoTest::RecordingServicesFolder());
    RecordingModeManager mode;
    ASSERT_TRUE(mediator.CreateMessageWindow());
    const HWND window = mediator.GetMessageWindow();

    // Without a controller the default procedure still answers.
    EXPECT_EQ(::SendMessageW(window, 32773, 1, 2), 0);
    mediator.SetModeManager(&mode);
    EXPECT_EQ(::SendMessageW(window, Mediator::kPluginsLoadedMessage, 0, 0), 0);
    EXPECT_EQ(::SendMessageW(window, Mediator::kPluginsLoadedMessage, 0, 0), 0);
    EXPECT_TRUE(mediator.GetUpdateLibrary().IsLoaded());
    EXPECT_EQ(record.Lines(), (std::vector<std::string> {"VyUpdate_Init|Mekto"}));

    ::SendMessageW(window, 32792, 5, 6);
    // The default procedure runs after the controller too: the title changes.
    ::SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"seen"));
    // At least two, not exactly two, because Windows may send messages of its own along with the
    // title change. The last record is read before GetWindowTextW, which sends WM_GETTEXT to the
    // window and could add another.
    ASSERT_GE(mode.received.size(), 2u);
    EXPECT_EQ(mode.received.front(), Message(32792, 5, 6));
    EXPECT_EQ(std::get<0>(mode.received.back()), static_cast<UINT>(WM_SETTEXT));
    wchar_t title[16] = {};
    ::GetWindowTextW(window, title, 16);
    EXPECT_STREQ(title, L"seen");
    for (const Message& message : mode.received)
        EXPECT_NE(std::get<0>(message), Mediator::kPluginsLoadedMessage);
    // The mode is declared after the mediator and so is destroyed first; detaching it here keeps
    // the mediator from calling a dead object while its window goes down.
    mediator.SetModeManager(nullptr);
    mediator.DestroyMessageWindow();
    mediator.GetUpdateLibrary().Exit();
}

TEST(MediatorWindowTest, WithoutAModeAPostedQuestionIsAnsweredSkipAndItsSenderLetGo)
{
    Mediator mediator;
    ASSERT_TRUE(mediator.CreateMessageWindow());
    const HWND window = mediator.GetMessageWindow();
    OverwritePrompt prompt;
    prompt.action = 2;
    prompt.applyToAll = TRUE;
    // Reset first, so that a signalled event after Pump shows that the answer was given. The
    // prompt travels as a bare pointer to this stack object, which must live until the message is
    // dispatched.
    mediator.GetPromptAnsweredEvent().Set(false);
    ASSERT_TRUE(::PostMessageW(window, WorkerMessage::Overwrite, reinterpret_cast<WPARAM>(&prompt),
                               CmdWinModifyBase::kOverwritePromptTag));
    // A posted progress record is freed by whoever receives it.
    ASSERT_TRUE(::PostMessageW(window, WorkerMessage::ByteProgress, reinterpret_cast<WPARAM>(new ProgressRecord), 0));
    Pump();
    EXPECT_EQ(prompt.action, 0) << "the existing item stays";
    EXPECT_EQ(prompt.applyToAll, FALSE);
    EXPECT_EQ(prompt.answer, static_cast<std::uint32_t>(Base::Result::Success));
    EXPECT_EQ(::WaitForSingleObject(mediator.GetPromptAnsweredEvent().GetHandle(), 0), WAIT_OBJECT_0)
        << "the sender waiting for the answer goes on";

    // Once a mode runs, it gets the question instead.
    RecordingModeManager mode;
    mediator.SetModeManager(&mode);
    prompt.action = 2;
    ASSERT_TRUE(::PostMessageW(window, WorkerMessage::Overwrite, reinterpret_cast<WPARAM>(&prompt),
                               CmdWinModifyBase::kOverwritePromptTag));
    Pump();
    EXPECT_EQ(prompt.action, 2);
    ASSERT_FALSE(mode.received.empty());
    EXPECT_EQ(std::get<0>(mode.received.front()), WorkerMessage::Overwrite);
    mediator.SetModeManager(nullptr);
    mediator.DestroyMessageWindow();
}

struct LoaderRun {
    CountingMediator mediator;
    ArchiveManager manager {&mediator};
    LoaderRun()
    {
        EXPECT_TRUE(Base::IsSuccess(manager.Restart()));
        mediator.SetArchiveManager(&manager);
        mediator.CreateMessageWindow();
    }
    ~LoaderRun()
    {
        // Detached before the shutdown, so the mediator cannot reach a manager that is closing.
        mediator.SetArchiveManager(nullptr);
        manager.Shutdown();
    }
};

TEST(MediatorWindowTest, TheLoaderThreadLoadsThePluginsAndTellsTheWaiterOnce)
{
    LoaderRun run;
    WaiterWindow waiter;
    WaiterWindow::count = 0;
    run.mediator.RegisterPluginWaiter(waiter.Handle(), WaiterWindow::kMessage);
    EXPECT_FALSE(run.mediator.ArePluginsLoaded());

    std::thread loader([&] { run.mediator.OnPluginsLoaded(); });
    // While this thread waits in join it handles no window messages. The loader therefore has to
    // post its notices: one sent synchronously to a window of this thread would leave both threads
    // waiting for each other.
    loader.join();
    Pump();
    EXPECT_TRUE(run.mediator.ArePluginsLoaded());
    EXPECT_GT(run.manager.GetEngine()->GetFormats().GetCount(), 0u);
    EXPECT_EQ(WaiterWindow::count.load(), 1);
    EXPECT_EQ(run.mediator.notices, 1);

    // A dialog that registers once loading is over hears at once, once.
    run.mediator.RegisterPluginWaiter(waiter.Handle(), WaiterWindow::kMessage);
    Pump();
    EXPECT_EQ(WaiterWindow::count.load(), 2);
}

unsigned __stdcall LoaderThreadProcedure(void* mediator)
{
    static_cast<Mediator*>(mediator)->OnPluginsLoaded();
    return 0;
}

TEST(MediatorWindowTest, RegistrationsRacingTheLoaderLoseNoNotice)
{
    LoaderRun run;
    WaiterWindow waiter;
    WaiterWindow::count = 0;
    // The loader thread as the mode controller makes it: suspended, at the
    // lowest priority, then let go.
    const HANDLE loader = reinterpret_cast<HANDLE>(
        ::_beginthreadex(nullptr, 0, &LoaderThreadProcedure, &run.mediator, CREATE_SUSPENDED, nullptr));
    ASSERT_NE(loader, nullptr);
    ::SetThreadPriority(loader, THREAD_PRIORITY_LOWEST);
    ::ResumeThread(loader);
    // Each round registers and withdraws; at most the round in which the
    // loader ends hears it.
    while (!run.mediator.ArePluginsLoaded()) {
        // If the loader ends while the waiter is registered, or between the loop's check and the
        // registration, one notice is posted. The next check then ends the loop, so a second
        // cannot follow. A round that is over before the loader ends leaves no notice.
        run.mediator.RegisterPluginWaiter(waiter.Handle(), WaiterWindow::kMessage);
        run.mediator.UnregisterPluginWaiter(waiter.Handle());
    }
    ::WaitForSingleObject(loader, INFINITE);
    ::CloseHandle(loader);
    // The comma operator pumps first and reads the count second. The thread has ended by then, so
    // nothing more can be posted and the count is final: 0 or 1.
    const int before = (Pump(), WaiterWindow::count.load());
    EXPECT_LE(before, 1);
    run.mediator.RegisterPluginWaiter(waiter.Handle(), WaiterWindow::kMessage);
    Pump();
    // Exactly one more, whichever way the race went: 0 becomes 1, or 1 becomes 2.
    EXPECT_EQ(WaiterWindow::count.load(), before + 1);
    EXPECT_EQ(run.mediator.notices, 1);
}

} // namespace
