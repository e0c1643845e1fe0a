// The modal wait dialog over workers that wait on events the test controls:
// a job that ends at once never shows a window, a held one shows the caller's
// caption and text after the invisible phase and ends with the word it posts,
// progress records move the determinate bar and are freed in every mode, the
// Close box stops the job and waits for its thread, a thread that cannot be
// made is a failure, and a quit message met while waiting is kept. The
// product's eraser and tree adder, started as the callers start them, move
// the bar and end the shown dialog with their results.

#include "ui/dialogs/ModalWaitDlg.h"

#include "DialogTestSupport.h"

#include "commands/FileEraser.h"
#include "platform/ResourceText.h"
#include "platform/SyncObjects.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/ScratchFolder.h"
#include "platform/tests/WindowTexts.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/NamespaceAdder.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using namespace MektoTest;
using DialogTest::OwnerWindow;

// RunDriven and FindProcessDialog look the dialog up by this caption, so a run that passes it to
// them must have given it to the dialog first.
constexpr wchar_t kCaption[] = L"Erasing test sources";
constexpr wchar_t kText[] = L"Removing the test's files.\nPlease wait...";
// A failure word: the dialog answers it with IDCANCEL but keeps the word itself in its result. The
// adder ends with it for a path that does not exist.
constexpr Base::ResultWord kFolderNotMade = 0x1000700;

// A job that runs until the test lets it go or the dialog stops it. Stopped,
// it waits once more for the test, so that the dialog's wait can be seen.
class HeldWorker : public ThreadBase {
public:
    explicit HeldWorker(bool held, HWND owner = nullptr) : held_(held), owner_(owner) {}
    // The thread runs this class's Run over the events below, and those are destroyed before the
    // base destructor starts. The thread therefore has to be ended here, while they still exist.
    ~HeldWorker() override { EndThread(); }

    std::uint32_t Run() override
    {
        // Read before running is set, so this is the owner's state at the very start of the job.
        // -1 means no owner was given and the initial -2 that Run has not got here, so neither can
        // pass for FALSE.
        ownerEnabled = owner_ ? ::IsWindowEnabled(owner_) : -1;
        running.Set(true);
        result_ = exitWord;
        if (held_) {
            // The order fixes the indexes: release is 0 and the stop event 1. With both set the
            // wait reports the lower one, so release wins. A release or the timeout leaves result_
            // at exitWord.
            const HANDLE events[] = {release.GetHandle(), GetStopEvent()};
            if (::WaitForMultipleObjects(2, events, FALSE, 60000) == WAIT_OBJECT_0 + 1) {
                stopSeen.Set(true);
                // The thread stays alive here after the stop until the driver lets it end, or a
                // minute passes. Then 3840 replaces exitWord as the value Run returns.
                endAfterStop.Wait(60000);
                result_ = 3840;
            }
        }
        // The window is read this late because it does not exist yet when the job starts. With
        // finishWord 0 nothing is posted, and the dialog has to learn of the end from the thread
        // itself.
        if (const HWND target = postTo.load(); target && finishWord)
            ::PostMessageW(target, ModalWaitDlg::kWorkerFinished, finishWord, 0);
        return result_;
    }

    Base::WinEventImpl running;
    Base::WinEventImpl release;
    Base::WinEventImpl stopSeen;
    Base::WinEventImpl endAfterStop;
    // Atomic because the driver writes it while the job's thread is already running.
    std::atomic<HWND> postTo {nullptr};
    Base::ResultWord finishWord = 0;    // 0: ends without telling the dialog
    Base::ResultWord exitWord = 1;
    std::atomic<int> ownerEnabled {-2};

private:
    bool held_;
    HWND owner_;
};

// Thread creation that fails on request; progress records that are counted
// as they are freed.
class TestWaitDlg : public ModalWaitDlg {
public:
    using ModalWaitDlg::ModalWaitDlg;
    bool failThreadCreation = false;
    std::atomic<int> released {0};

protected:
    // When told to fail, it still resets the worker and hands it the request, then returns false
    // without making a thread. StartWorker has to turn that into a null return.
    bool CreateWorkerThread(ThreadBase& worker, const void* request) override
    {
        if (!failThreadCreation)
            return ModalWaitDlg::CreateWorkerThread(worker, request);
        worker.Reset();
        worker.SetRequest(request);
        return false;
    }
    // Counts the record and then lets the base free it. The counter is atomic because a driver
    // polls it while the dialog is still releasing records.
    void ReleaseProgress(ProgressRecord* record) override
    {
        ++released;
        ModalWaitDlg::ReleaseProgress(record);
    }
};

std::wstring Text(UINT id)
{
    return Base::LoadResourceText(id);
}

// Runs a held job under the dialog and lets `driver` work the shown window.
INT_PTR RunHeld(TestWaitDlg& dialog, HeldWorker* worker, const std::function<void(HWND)>& driver)
{
    dialog.caption = kCaption;
    dialog.waitText = kText;
    EXPECT_NE(nullptr, dialog.StartWorker(worker, nullptr));
    return RunDriven(kCaption, [&] { return dialog.DoModal(); }, [&](HWND window) {
        // The held job is still waiting for release at this point. Setting the window before the
        // driver runs means the job finds it as soon as the driver lets it go.
        worker->postTo = window;
        driver(window);
    });
}

TEST(ModalWaitDlg, AJobThatEndsAtOnceShowsNoWindow)
{
    OwnerWindow owner;
    TestWaitDlg dialog(owner.Object());
    dialog.caption = kCaption;
    auto* worker = new HeldWorker(false, owner.Handle());
    // The job posts nothing, so this word can reach the dialog only as the thread's result. It
    // also shows that a word other than 1 may be answered with IDOK.
    worker->exitWord = 257;
    ASSERT_NE(nullptr, dialog.StartWorker(worker, nullptr));
    std::atomic<bool> done {false};
    std::atomic<bool> seen {false};
    // The watcher searches by caption and by owner, so a window that came up with another caption
    // would be noticed too. It polls until DoModal has returned, which covers the whole run.
    std::thread watcher([&] {
        while (!done)
            if (FindProcessDialog(kCaption) || FindProcessDialog(nullptr, owner.Handle()))
                seen = true;
    });
    EXPECT_EQ(IDOK, dialog.DoModal());
    done = true;
    watcher.join();
    EXPECT_FALSE(seen) << "a window showed";
    EXPECT_EQ(257u, dialog.result);
    EXPECT_EQ(FALSE, worker->ownerEnabled.load()) << "the owner was enabled while the job ran";
    EXPECT_TRUE(::IsWindowEnabled(owner.Handle()));
    EXPECT_EQ(nullptr, dialog.m_hWnd);
}

TEST(ModalWaitDlg, AHeldJobEndsTheShownDialogWithTheWordItPosts)
{
    struct Case {
        Base::ResultWord posted;
        INT_PTR answer;
    };
    // Word 1 is answered with IDOK and the failure word with IDCANCEL. In both cases the dialog's
    // result is the posted word, unchanged.
    for (const Case c : {Case {1, IDOK}, Case {kFolderNotMade, IDCANCEL}}) {
        SCOPED_TRACE(c.posted);
        OwnerWindow owner;
        TestWaitDlg dialog(owner.Object());
        auto* worker = new HeldWorker(true);
        worker->finishWord = c.posted;
        EXPECT_EQ(c.answer, RunHeld(dialog, worker, [&](HWND window) {
            EXPECT_EQ(kCaption, TextOf(window));
            EXPECT_EQ(kText, ControlText(window, IDC_MWD_TEXT));
            EXPECT_TRUE(::GetWindowLongPtrW(window, GWL_STYLE) & WS_SYSMENU);
            worker->release.Set(true);
        }));
        EXPECT_EQ(c.posted, dialog.result);
        EXPECT_TRUE(dialog.IsFinished());
        EXPECT_TRUE(::IsWindowEnabled(owner.Handle()));
    }
}

TEST(ModalWaitDlg, ProgressRecordsMoveOnlyTheDeterminateBarAndAreAlwaysFreed)
{
    for (const int marquee : {0, 1}) {
        SCOPED_TRACE(marquee);
        TestWaitDlg dialog(nullptr);
        dialog.marquee = marquee;
        dialog.rangeUpper = 3;
        // Without the Close box the window must lack WS_SYSMENU, the style that the held-job test
        // above finds on a dialog with default settings.
        dialog.noCloseBox = true;
        auto* worker = new HeldWorker(true);
        worker->finishWord = 1;
        RunHeld(dialog, worker, [&](HWND window) {
            EXPECT_FALSE(::GetWindowLongPtrW(window, GWL_STYLE) & WS_SYSMENU) << "a Close box";
            const HWND bar = ::GetDlgItem(window, IDC_MWD_PROGRESS);
            EXPECT_EQ(marquee != 0, (::GetWindowLongPtrW(bar, GWL_STYLE) & PBS_MARQUEE) != 0);
            // Each record lives on the heap and travels as a pointer in the message; the dialog
            // takes it over and frees it through ReleaseProgress. With positions 0, 1 and 2 of 3,
            // the determinate text ends as "(2/3)" and the bar at 2.
            for (int position = 0; position < 3; ++position)
                ::PostMessageW(window, ModalWaitDlg::kWorkerProgress,
                               reinterpret_cast<WPARAM>(new ModalWaitDlg::ProgressRecord {IDS_ERASING_SOURCES, position}), 0);
            EXPECT_TRUE(WaitUntil([&] { return dialog.released == 3; }, 10000));
            if (marquee) {
                EXPECT_EQ(kText, ControlText(window, IDC_MWD_TEXT));
                EXPECT_EQ(0, dialog.GetPosition());
            } else {
                EXPECT_EQ(Text(IDS_ERASING_SOURCES) + L" (2/3)", ControlText(window, IDC_MWD_TEXT));
                EXPECT_EQ(2, ::SendMessageW(bar, PBM_GETPOS, 0, 0));
                // With FALSE, PBM_GETRANGE returns the upper limit, so this is rangeUpper as it
                // arrived at the bar.
                EXPECT_EQ(3, ::SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
            }
            worker->release.Set(true);
        });
        // Checked again once the dialog is gone: a record released twice while closing would raise
        // the count above 3.
        EXPECT_EQ(3, dialog.released.load());
    }
}

// finishWord stays 0, so the job posts no end. The dialog has to set the stop event, keep its
// window up until the thread has ended, and take the thread's 3840 as its result.
TEST(ModalWaitDlg, TheCloseBoxStopsTheJobAndWaitsForItsThreadKeepingAQuitMessage)
{
    TestWaitDlg dialog(nullptr);
    auto* worker = new HeldWorker(true);
    const DWORD uiThread = ::GetCurrentThreadId();
    EXPECT_EQ(IDCANCEL, RunHeld(dialog, worker, [&](HWND window) {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        ASSERT_EQ(0, worker->stopSeen.Wait(10000)) << "the stop event was not set";
        EXPECT_TRUE(WaitUntil([&] { return ControlText(window, IDC_MWD_TEXT) == Text(IDS_ABORTING_TASK); }, 10000))
            << ControlText(window, IDC_MWD_TEXT);
        ::PostThreadMessageW(uiThread, WM_QUIT, 7, 0);
        EXPECT_TRUE(::IsWindowVisible(window)) << "closed before the job's thread ended";
        worker->endAfterStop.Set(true);
    }));
    std::uint32_t exitCode = 0;
    EXPECT_TRUE(worker->QueryExit(exitCode));
    EXPECT_EQ(3840u, dialog.result);
    MSG quit {};
    // The quit message was posted while the dialog was waiting for the job's thread. Whatever loop
    // ran then must leave it in the thread's queue with its code 7, or the program's main loop
    // would not end.
    EXPECT_TRUE(::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit message was lost";
    EXPECT_EQ(7u, quit.wParam);
}

TEST(ModalWaitDlg, AWorkerWithoutThreadIsAFailureWithoutWindow)
{
    OwnerWindow owner;
    TestWaitDlg dialog(owner.Object());
    dialog.failThreadCreation = true;
    // The worker is held, but its Run is not entered because no thread was made. DoModal must then
    // return at once instead of waiting for an end that cannot come.
    EXPECT_EQ(nullptr, dialog.StartWorker(new HeldWorker(true), nullptr));
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    EXPECT_EQ(ModalWaitDlg::kNoThread, dialog.result);
    EXPECT_EQ(nullptr, dialog.m_hWnd);
    EXPECT_TRUE(::IsWindowEnabled(owner.Handle()));
}

// Real jobs of the product, held at their start until the dialog shows; then
// they do their work and report to the dialog's window as its callers start
// them (StartJob).
class HeldEraser : public FileEraser {
public:
    ~HeldEraser() override { EndThread(); }
    std::uint32_t Run() override
    {
        // Keeps the real work from finishing during the invisible phase, in which case no window
        // would appear for the driver. If release is not set within a minute, the work starts
        // anyway.
        release.Wait(60000);
        return FileEraser::Run();
    }
    Base::WinEventImpl release;
};

class HeldAdder : public NamespaceAdder {
public:
    ~HeldAdder() override { EndThread(); }
    std::uint32_t Run() override
    {
        release.Wait(60000);
        return NamespaceAdder::Run();
    }
    Base::WinEventImpl release;
};

TEST(ModalWaitDlgRealJobs, TheEraserMovesTheBarAndEndsTheShownDialog)
{
    MektoTest::ScratchFolder scratch;
    FileEraser::Request request;
    for (const wchar_t* name : {L"a.txt", L"b.txt", L"c.txt"})
        request.items.push_back({scratch.WriteFile(name, "source"), 1});
    TestWaitDlg dialog(nullptr);
    dialog.marquee = 0;
    dialog.rangeUpper = 3;
    dialog.caption = kCaption;
    dialog.waitText = Text(IDS_ERASING_SOURCES).c_str();
    auto* eraser = new HeldEraser;
    ASSERT_NE(nullptr, dialog.StartJob(eraser, request));
    const INT_PTR answer = RunDriven(kCaption, [&] { return dialog.DoModal(); }, [&](HWND window) {
        // The eraser is still held, so the bar must stand at 0. The three files then bring it to
        // 3, with one progress record freed for each.
        EXPECT_EQ(0, ::SendDlgItemMessageW(window, IDC_MWD_PROGRESS, PBM_GETPOS, 0, 0));
        eraser->release.Set(true);
    });
    EXPECT_EQ(IDOK, answer);
    EXPECT_EQ(1u, dialog.result);
    EXPECT_TRUE(dialog.IsFinished()) << "the dialog never heard the job's end";
    EXPECT_EQ(3, dialog.GetPosition()) << "the bar did not move";
    EXPECT_EQ(3, dialog.released.load());
    for (const FileEraser::Item& item : request.items)
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(item.path.c_str())) << item.path;
}

TEST(ModalWaitDlgRealJobs, TheAdderEndsTheShownDialogWithItsResult)
{
    MektoTest::ScratchFolder scratch;
    const std::wstring present = scratch.WriteFile(L"present.txt", "12345");
    struct Case {
        std::wstring path;
        Base::ResultWord result;
        INT_PTR answer;
    };
    for (const Case& c : {Case {present, 1, IDOK}, Case {scratch / L"missing.txt", kFolderNotMade, IDCANCEL}}) {
        SCOPED_TRACE(c.path);
        OwnerWindow owner;
        // The request holds this object's address. Declared before the dialog, it is destroyed
        // after it, so the job cannot outlast its target.
        VirtualNameSpace root;
        TestWaitDlg dialog(owner.Object());
        dialog.caption = kCaption;
        NamespaceAdderRequest request;
        request.operation = NamespaceAdderRequest::kAddPaths;
        request.target = &root;
        request.paths = {c.path};
        auto* adder = new HeldAdder;
        ASSERT_NE(nullptr, dialog.StartJob(adder, request));
        EXPECT_EQ(c.answer, RunDriven(kCaption, [&] { return dialog.DoModal(); }, [&](HWND) {
            adder->release.Set(true);
        }));
        EXPECT_EQ(c.result, dialog.result);
        EXPECT_TRUE(dialog.IsFinished()) << "the dialog never heard the job's end";
        EXPECT_EQ(c.result == 1 ? 1u : 0u, root.GetChildren().size());
        EXPECT_TRUE(::IsWindowEnabled(owner.Handle()));
    }
}

TEST(ModalWaitDlgScreenshot, DeterminateAndMarqueeInTheUsersLanguage)
{
    for (const int marquee : {0, 1}) {
        TestWaitDlg dialog(nullptr);
        dialog.marquee = marquee;
        dialog.rangeUpper = 3;
        if (!marquee) {
            // As the eraser of a move's sources is shown; the marquee keeps the template's texts.
            dialog.caption = Text(IDS_ERASING_SOURCES_CAPTION).c_str();
            dialog.waitText = Text(IDS_ERASING_SOURCES).c_str();
        }
        auto* worker = new HeldWorker(true);
        worker->finishWord = 1;
        dialog.StartWorker(worker, nullptr);
        // No caption is given because the marquee run keeps the template's own, which depends on
        // the language.
        RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
            // RunHeld is not used here, so the window has to be passed to the job by hand before
            // release is set.
            worker->postTo = window;
            if (!marquee) {
                ::PostMessageW(window, ModalWaitDlg::kWorkerProgress,
                               reinterpret_cast<WPARAM>(new ModalWaitDlg::ProgressRecord {IDS_ERASING_SOURCES, 2}), 0);
                EXPECT_TRUE(WaitUntil([&] { return dialog.GetPosition() == 2; }, 10000));
            }
            DialogTest::Photograph(window, marquee ? L"ModalWaitDlg-marquee" : L"ModalWaitDlg-determinate");
            worker->release.Set(true);
        });
    }
}

} // namespace
