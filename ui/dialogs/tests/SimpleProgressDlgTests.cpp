// The simple progress window over a test command on the real archive worker:
// a job that ends within the delay never shows it, a long one shows it with
// the caption and text of its kind, its progress moves the gauge, Escape only
// marks it cancelled (the job's next report answers 3840), and the Close box
// stops the job through its work space and closes once the worker is idle,
// though no message reaches the UI thread after the job's end.

#include "ui/dialogs/SimpleProgressDlg.h"

#include "DialogTestSupport.h"

#include "platform/ResourceText.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/WindowTexts.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "support/CommandTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using namespace MektoTest;
using CommandTest::Signal;
using DialogTest::OwnerWindow;

constexpr std::int32_t kStopCode = 3840;
// Large enough that done x 1000 needs 64 bits and done / total is 0.
constexpr std::uint64_t kDone = 3'000'000'000'000ull;
constexpr std::uint64_t kTotal = 4'000'000'000'000ull;

// Serves the test thread's messages as the application's loop does
// (the dialog's keys included) until the condition holds.
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = 30000)
{
    const DWORD start = ::GetTickCount();
    while (!condition()) {
        if (::GetTickCount() - start > timeoutMs)
            return false;
        MSG message;
        if (::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE))
            AfxPumpMessage();
        else
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// An open job as the mode controller runs it: it reports its progress to the
// UI thread, where the report moves the window's gauge and answers 3840 once
// the window is cancelled, and it ends when the engine is told to stop.
class ReportingJob {
public:
    ReportingJob(SimpleProgressDlg& dialog, CommandTest::UiWindow& ui) : dialog_(dialog), ui_(ui)
    {
        command.execute = [this](CommandTest::TestCommand&, srnd::WorkSpace& space) {
            space.BeginPhase(1);
            Base::ResultWord answer = 1;
            for (;;) {
                if (space.GetRunState() == kStopCode) {
                    answer = kStopCode;
                    break;
                }
                answer = static_cast<Base::ResultWord>(ui_.Ask([this] {
                    dialog_.SetProgress(kDone, kTotal);
                    return dialog_.IsCancelled() ? LRESULT(kStopCode) : LRESULT(1);
                }));
                ++reports;
                if (answer == kStopCode || quick)
                    break;
                ::WaitForSingleObject(nextReport.Handle(), 20);
            }
            // Stopped by the engine or by its report's answer, whichever came first.
            stoppedByEngine = space.GetRunState() == kStopCode;
            if (answer == kStopCode && holdAtStop) {
                stopSeen.Set();
                letEnd.Wait();
            }
            space.EndPhase(1, answer);
            return answer;
        };
    }

    CommandTest::TestCommand command {1, 0};
    bool quick = false;
    // Waits for letEnd once stopped, so that the window can be looked at.
    bool holdAtStop = false;
    std::atomic<int> reports {0};
    std::atomic<bool> stoppedByEngine {false};
    Signal stopSeen;
    Signal letEnd;
    Signal nextReport;

private:
    SimpleProgressDlg& dialog_;
    CommandTest::UiWindow& ui_;
};

std::wstring Text(UINT id)
{
    return Base::LoadResourceText(id);
}

TEST(SimpleProgressDlg, AJobThatEndsWithinTheDelayNeverShowsTheWindow)
{
    CommandTest::Application application(false);
    CommandTest::UiWindow ui;
    OwnerWindow owner;
    SimpleProgressDlg dialog(owner.Object());
    ReportingJob job(dialog, ui);
    job.quick = true;
    std::atomic<bool> done {false};
    std::atomic<bool> seen {false};
    std::thread watcher([&] {
        while (!done)
            if (dialog.m_hWnd && ::IsWindowVisible(dialog.m_hWnd))
                seen = true;
    });
    dialog.SetKind(0);
    dialog.Begin();
    EXPECT_FALSE(::IsWindowEnabled(owner.Handle()));
    ASSERT_EQ(1u, job.command.Start());
    ASSERT_EQ(1u, application.manager.Dispatch(&job.command));
    EXPECT_EQ(0, job.command.GetWorker()->WaitWhileBusy());
    dialog.Finish();
    done = true;
    watcher.join();
    EXPECT_FALSE(seen) << "the window showed";
    EXPECT_TRUE(::IsWindowEnabled(owner.Handle()));
    EXPECT_EQ(1u, job.command.GetResult());
    EXPECT_TRUE(dialog.IsFinished());
    job.command.Finish();
}

TEST(SimpleProgressDlg, EscapeKeepsTheWindowAndTheJobsNextReportAnswers3840)
{
    CommandTest::Application application(false);
    CommandTest::UiWindow ui;
    OwnerWindow owner;
    SimpleProgressDlg dialog(owner.Object());
    ReportingJob job(dialog, ui);
    dialog.SetKind(0);
    dialog.Begin();
    ASSERT_EQ(1u, job.command.Start());
    ASSERT_EQ(1u, application.manager.Dispatch(&job.command));
    ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(dialog.m_hWnd) != FALSE; })) << "the window never showed";
    EXPECT_FALSE(::IsWindowEnabled(owner.Handle()));
    EXPECT_EQ(Text(IDS_PROGRESS_OPEN_CAPTION), TextOf(dialog.m_hWnd));
    EXPECT_EQ(Text(IDS_PROGRESS_OPEN_TEXT), ControlText(dialog.m_hWnd, IDC_SPG_TEXT));
    EXPECT_EQ(750, dialog.Gauge().Position());
    EXPECT_EQ(1000, dialog.Gauge().Upper());

    DialogTest::PressKey(dialog.m_hWnd, VK_ESCAPE);
    ASSERT_TRUE(PumpUntil([&] { return dialog.IsCancelled(); })) << "Escape did not cancel";
    job.nextReport.Set();
    EXPECT_EQ(0, job.command.GetWorker()->WaitWhileBusy());
    EXPECT_EQ(static_cast<Base::ResultWord>(kStopCode), job.command.GetResult());
    EXPECT_FALSE(job.stoppedByEngine) << "Escape stopped the engine";
    EXPECT_TRUE(::IsWindowVisible(dialog.m_hWnd)) << "Escape closed the window";
    dialog.Finish();
    EXPECT_FALSE(::IsWindowVisible(dialog.m_hWnd));
    EXPECT_TRUE(::IsWindowEnabled(owner.Handle()));
    job.command.Finish();
}

TEST(SimpleProgressDlg, TheCloseBoxStopsTheJobAndClosesOnceTheWorkerIsIdle)
{
    CommandTest::Application application(false);
    CommandTest::UiWindow ui;
    OwnerWindow owner;
    SimpleProgressDlg dialog(owner.Object());
    ReportingJob job(dialog, ui);
    job.holdAtStop = true;
    dialog.SetKind(2);
    dialog.Begin();
    ASSERT_EQ(1u, job.command.Start());
    ASSERT_EQ(1u, application.manager.Dispatch(&job.command));
    ASSERT_TRUE(PumpUntil([&] { return job.reports > 0; }));
    ArchiveWorker* worker = job.command.GetWorker();
    // Once the job saw the stop, the window must still be there: the job then
    // ends without sending the UI thread anything more.
    std::atomic<int> visibleAtStop {-1};
    std::thread ender([&] {
        if (job.stopSeen.Wait(30000))
            visibleAtStop = dialog.m_hWnd && ::IsWindow(dialog.m_hWnd) && !dialog.IsFinished();
        job.letEnd.Set();
    });
    ::SendMessageW(dialog.m_hWnd, WM_CLOSE, 0, 0);
    ender.join();
    EXPECT_TRUE(job.stoppedByEngine) << "the work space never got the stop code";
    EXPECT_EQ(1, visibleAtStop.load()) << "the window closed before the worker was idle";
    EXPECT_FALSE(worker->IsBusy());
    EXPECT_EQ(static_cast<Base::ResultWord>(kStopCode), job.command.GetResult());
    EXPECT_TRUE(dialog.IsFinished());
    EXPECT_TRUE(dialog.IsCancelled());
    EXPECT_FALSE(::IsWindowVisible(dialog.m_hWnd));
    EXPECT_TRUE(::IsWindowEnabled(owner.Handle()));
    job.command.Finish();
}

TEST(SimpleProgressDlg, EachKindHasItsCaptionAndText)
{
    struct Case {
        int kind;
        UINT caption;
        UINT text;
    };
    const Case cases[] = {
        {0, IDS_PROGRESS_OPEN_CAPTION, IDS_PROGRESS_OPEN_TEXT},
        {1, IDS_PROGRESS_RESTORE_CAPTION, IDS_PROGRESS_RESTORE_TEXT},
        {2, IDS_PROGRESS_SFX_CAPTION, IDS_PROGRESS_SFX_TEXT},
        {5, 0, 0},
    };
    OwnerWindow owner;
    SimpleProgressDlg dialog(owner.Object());
    dialog.Begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        dialog.SetKind(c.kind);
        EXPECT_EQ(c.caption ? Text(c.caption) : L"", TextOf(dialog.m_hWnd));
        EXPECT_EQ(c.text ? Text(c.text) : L"", ControlText(dialog.m_hWnd, IDC_SPG_TEXT));
    }
    dialog.Finish();
}

TEST(SimpleProgressDlgScreenshot, EachKindInTheUsersLanguage)
{
    OwnerWindow owner;
    SimpleProgressDlg dialog(owner.Object());
    dialog.Begin();
    ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(dialog.m_hWnd) != FALSE; }));
    // The gauge paints a new position after its repaint delay.
    const int painted = dialog.Gauge().RepaintCount();
    dialog.SetProgress(kDone, kTotal);
    EXPECT_TRUE(PumpUntil([&] { return dialog.Gauge().RepaintCount() > painted; }, 10000));
    for (const int kind : {0, 1, 2}) {
        dialog.SetKind(kind);
        ::UpdateWindow(dialog.m_hWnd);
        DialogTest::Photograph(dialog.m_hWnd, L"SimpleProgressDlg-kind" + std::to_wstring(kind));
    }
    dialog.Finish();
}

} // namespace
