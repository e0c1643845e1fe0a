// The archive manager and its worker: hand-over, waiting on the UI thread,
// shutting down during a job, volume names, format lists and filters.

#include "support/CommandTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace CommandTest;
using Base::ResultWord;
using Common::Helper::FormatInfo;

namespace {

// A job that tells when it runs and then waits for the test to let it end.
struct BlockingJob {
    Signal running;
    Signal release;
    TestCommand::Step Step()
    {
        return [this](TestCommand&, srnd::WorkSpace&) {
            running.Set();
            release.Wait();
            return ResultWord(1);
        };
    }
};

std::vector<std::wstring> ShortNames(const std::vector<ArchiveManager::FormatEntry>& list)
{
    std::vector<std::wstring> names;
    for (const auto& entry : list)
        names.push_back(entry.info.GetDisplayName() ? entry.info.GetDisplayName() : L"");
    return names;
}

} // namespace

// Start-up makes one worker with a running thread and an idle hand-over
// event named after its serial; Restart goes back to one worker.
TEST(ArchiveManager, RestartRunsOneIdleWorker)
{
    Application application(false);
    ArchiveManager& manager = application.manager;
    ASSERT_TRUE(manager.IsInitialised());
    ASSERT_NE(manager.GetEngine(), nullptr);
    ASSERT_NE(manager.GetCurrentWorkSpace(), nullptr);
    manager.SetWorkerCount(3);
    ASSERT_EQ(manager.Restart(), 1u);
    EXPECT_EQ(manager.GetWorkerCount(), 1u);
    ASSERT_EQ(manager.GetWorkers().size(), 1u);
    ArchiveWorker* worker = manager.GetWorkers()[0];
    EXPECT_TRUE(worker->HasThread());
    ASSERT_NE(worker->GetHandOverEvent(), nullptr);
    EXPECT_FALSE(worker->IsBusy());
    const std::wstring name = L"SyncEvent_" + std::to_wstring(worker->GetSerial());
    EXPECT_EQ(worker->GetHandOverEvent()->GetName(), name);
    EXPECT_EQ(worker->GetHandOverEvent()->GetCounterName(), L"Anti_" + name);
    EXPECT_TRUE(worker->GetPauseGate().IsSet());
    EXPECT_EQ(ArchiveWorker::GetLiveCount(), 1);
}

// Dispatch: 512 without a command; 2560 while the one worker runs a job, and
// the second command is left as it was; 3584 for a worker without thread.
TEST(ArchiveManager, DispatchAnswers)
{
    Application application(false);
    ArchiveManager& manager = application.manager;
    EXPECT_EQ(manager.Dispatch(nullptr), 512u);

    BlockingJob blocking;
    TestCommand first;
    first.execute = blocking.Step();
    ASSERT_EQ(first.Start(), 1u);
    ASSERT_EQ(manager.Dispatch(&first), 1u);
    ASSERT_TRUE(blocking.running.Wait());

    TestCommand second;
    ASSERT_EQ(second.Start(), 1u);
    EXPECT_EQ(manager.Dispatch(&second), 2560u);
    EXPECT_EQ(second.GetWorker(), nullptr);
    EXPECT_EQ(second.GetResult(), 1u);
    EXPECT_EQ(second.executed.load(), 0);

    blocking.release.Set();
    EXPECT_EQ(first.GetWorker()->WaitWhileBusy(), 0);
    EXPECT_EQ(first.GetResult(), 1u);
    EXPECT_EQ(second.executed.load(), 0);

    ArchiveManager threadless(&application.mediator);
    threadless.GetWorkers().push_back(new ArchiveWorker);
    EXPECT_EQ(threadless.Dispatch(&second), 3584u);
    EXPECT_EQ(second.GetWorker(), nullptr);
}

// Shutting down while a job runs returns only after the job ended; the
// engine and the work space go after it.
TEST(ArchiveManager, ShutdownDuringAJobWaitsForItsEnd)
{
    Application application(false);
    ArchiveManager& manager = application.manager;
    std::vector<std::string> order;
    std::mutex orderLock;
    auto note = [&](const char* what) {
        std::lock_guard<std::mutex> guard(orderLock);
        order.push_back(what);
    };

    Signal running;
    TestCommand job(1, 0);
    job.execute = [&](TestCommand& self, srnd::WorkSpace&) {
        note("job begins");
        running.Set();
        // Shutdown cancels the command it waits for: the job ends then.
        for (int i = 0; i < 60000 && !self.IsCancelled(); ++i)
            ::Sleep(1);
        note("job ends");
        return ResultWord(3840);
    };
    ASSERT_EQ(job.Start(), 1u);
    ASSERT_EQ(manager.Dispatch(&job), 1u);
    ASSERT_TRUE(running.Wait());
    manager.Shutdown();
    note("shutdown returned");

    EXPECT_EQ(order, (std::vector<std::string>{"job begins", "job ends", "shutdown returned"}));
    EXPECT_EQ(manager.GetEngine(), nullptr);
    EXPECT_EQ(manager.GetCurrentWorkSpace(), nullptr);
    EXPECT_TRUE(manager.GetWorkers().empty());
    EXPECT_EQ(job.GetResult(), 3840u);
    job.Finish();
    EXPECT_EQ(job.GetWorkSpace(), nullptr);
}

// The UI thread's wait ends when the job ends though no message comes; a quit
// message that comes during the job neither ends the wait nor is lost; a
// question the worker sends to the UI thread's window is answered meanwhile.
TEST(ArchiveWorker, WaitWhileBusyServesTheUiThreadUntilTheJobEnds)
{
    Application application(false);
    ArchiveManager& manager = application.manager;
    UiWindow window;
    MSG stale;
    while (::PeekMessageW(&stale, nullptr, 0, 0, PM_REMOVE)) {
    }

    {
        SCOPED_TRACE("no message");
        TestCommand command;
        Signal started;
        command.execute = [&](TestCommand&, srnd::WorkSpace&) {
            started.Set();
            ::Sleep(20);
            return ResultWord(1);
        };
        ASSERT_EQ(RunCommand(manager, command), 1u);
        EXPECT_FALSE(command.GetWorker()->IsBusy());
    }
    {
        SCOPED_TRACE("quit message and a question");
        TestCommand command;
        std::atomic<bool> ended {false};
        LRESULT answer = 0;
        command.execute = [&](TestCommand&, srnd::WorkSpace&) {
            ::PostThreadMessageW(window.ThreadId(), WM_QUIT, 7, 0);
            answer = window.Ask([] { return LRESULT(42); });
            ended = true;
            return ResultWord(1);
        };
        ASSERT_EQ(command.Start(), 1u);
        ASSERT_EQ(manager.Dispatch(&command), 1u);
        EXPECT_EQ(command.GetWorker()->WaitWhileBusy(), 0);
        EXPECT_TRUE(ended.load()) << "the quit message ended the wait early";
        EXPECT_EQ(answer, 42);
        EXPECT_EQ(window.AnsweringThreads(), std::vector<DWORD>{::GetCurrentThreadId()});
        MSG quit {};
        ASSERT_TRUE(::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit message was lost";
        EXPECT_EQ(quit.wParam, 7u);
    }
}

// A command that is destroyed, and workers that stop, while the job asks the
// UI thread a question: the waits answer it instead of deadlocking.
TEST(ArchiveWorker, WaitsOfDestructorAndStopServeTheWorkersQuestions)
{
    Application application(false);
    ArchiveManager& manager = application.manager;
    UiWindow window;
    LRESULT answer = 0;
    {
        Signal asking;
        TestCommand command;
        command.execute = [&](TestCommand&, srnd::WorkSpace&) {
            asking.Set();
            answer = window.Ask([] { return LRESULT(5); });
            return ResultWord(1);
        };
        ASSERT_EQ(command.Start(), 1u);
        ASSERT_EQ(manager.Dispatch(&command), 1u);
        ASSERT_TRUE(asking.Wait());
    }
    EXPECT_EQ(answer, 5);

    Signal asking;
    TestCommand command;
    command.execute = [&](TestCommand&, srnd::WorkSpace&) {
        asking.Set();
        answer = window.Ask([] { return LRESULT(6); });
        return ResultWord(1);
    };
    ASSERT_EQ(command.Start(), 1u);
    ASSERT_EQ(manager.Dispatch(&command), 1u);
    ASSERT_TRUE(asking.Wait());
    manager.StopWorkers();
    EXPECT_EQ(answer, 6);
    EXPECT_EQ(command.GetResult(), 1u);
    EXPECT_TRUE(manager.GetWorkers().empty());
}

// A job paused by the user, inside the job or at its end (where the worker
// waits until the task window lets it go): stopping the workers, and a
// command that is finished, let it go on instead of waiting for a resume
// that no one can give.
TEST(ArchiveWorker, StoppingLetsAPausedJobEnd)
{
    enum Where { kInsideTheJob, kAfterItsResult };
    struct Case {
        const char* what;
        Where where;
        bool byDestructor;
    };
    for (const Case& row : {Case {"stop, paused inside the job", kInsideTheJob, false},
                            Case {"stop, paused after the result", kAfterItsResult, false},
                            Case {"finished command, paused after the result", kAfterItsResult, true}}) {
        SCOPED_TRACE(row.what);
        Application application(false);
        ArchiveManager& manager = application.manager;
        ArchiveWorker* worker = manager.GetWorkers().at(0);
        Signal running;
        auto command = std::make_unique<TestCommand>();
        command->execute = [&](TestCommand&, srnd::WorkSpace&) {
            if (row.where == kInsideTheJob) {
                worker->GetPauseGate().Set(false);
                running.Set();
                // As the progress handler waits while the user has paused.
                worker->GetPauseGate().Wait(INFINITE);
            } else {
                // As the job-result handler closes the gate for the window.
                worker->GetPauseGate().Set(false);
                running.Set();
            }
            return ResultWord(1);
        };
        ASSERT_EQ(command->Start(), 1u);
        ASSERT_EQ(manager.Dispatch(command.get()), 1u);
        ASSERT_TRUE(running.Wait());
        if (row.byDestructor) {
            command.reset();
            EXPECT_EQ(worker->WaitWhileBusy(), 0);
            EXPECT_FALSE(worker->IsBusy());
        } else {
            manager.StopWorkers();
            EXPECT_TRUE(manager.GetWorkers().empty());
            EXPECT_EQ(command->GetResult(), 1u);
        }
    }
    EXPECT_EQ(ArchiveWorker::GetLiveCount(), 0);
}

// A prompt served while the workers stop may stop them again (a restart or
// a shutdown from a window's handler): the inner stop waits for the same
// thread, each worker is deleted once and only after its thread has ended,
// and the outer stop carries on safely. A second stop of a stopped worker
// does nothing.
TEST(ArchiveManager, AStopInsideAStopWaitsForTheSameWorkers)
{
    Application application(false);
    ArchiveManager& manager = application.manager;
    UiWindow window;
    BlockingJob blocking;
    TestCommand command;
    command.execute = blocking.Step();
    ASSERT_EQ(command.Start(), 1u);
    ASSERT_EQ(manager.Dispatch(&command), 1u);
    ASSERT_TRUE(blocking.running.Wait());
    ArchiveWorker* worker = manager.GetWorkers().at(0);

    bool innerSawTheEnd = false;
    int innerStops = 0;
    // The question is served only inside the outer stop's wait: this thread
    // serves no message before.
    std::thread asker([&] {
        window.Ask([&] {
            ++innerStops;
            blocking.release.Set();
            manager.StopWorkers();
            innerSawTheEnd = ArchiveWorker::GetLiveCount() == 1 && !worker->HasThread() && !worker->IsRunning();
            manager.StopWorkers();
            return LRESULT(1);
        });
    });
    manager.StopWorkers();
    asker.join();
    EXPECT_EQ(innerStops, 1);
    EXPECT_TRUE(innerSawTheEnd) << "the inner stop returned before the thread ended, or deleted the worker";
    EXPECT_TRUE(manager.GetWorkers().empty());
    EXPECT_EQ(ArchiveWorker::GetLiveCount(), 0);
    EXPECT_EQ(command.GetResult(), 1u);
    EXPECT_EQ(command.GetWorker(), nullptr);

    // Starting again after all that gives a working worker.
    ASSERT_EQ(manager.StartWorkers(), 1);
    TestCommand again;
    ASSERT_EQ(RunCommand(manager, again), 1u);
    EXPECT_EQ(again.executed.load(), 1);
}

// A window's handler that restarts the workers while the window waits for a
// running job (the job ends with the stop): the window's wait ends with it,
// and the new worker takes the next command.
TEST(ArchiveWorker, TheWaitForAJobEndsWhenAHandlerRestartsTheWorkers)
{
    Application application(false);
    ArchiveManager& manager = application.manager;
    UiWindow window;
    Signal running;
    TestCommand command;
    command.execute = [&](TestCommand& self, srnd::WorkSpace&) {
        running.Set();
        for (int i = 0; i < 60000 && !self.IsCancelled(); ++i)
            ::Sleep(1);
        return ResultWord(3840);
    };
    ASSERT_EQ(command.Start(), 1u);
    ASSERT_EQ(manager.Dispatch(&command), 1u);
    ASSERT_TRUE(running.Wait());
    ArchiveWorker* worker = command.GetWorker();
    std::thread asker([&] {
        window.Ask([&] {
            manager.StartWorkers();
            return LRESULT(1);
        });
    });
    EXPECT_EQ(worker->WaitWhileBusy(), 0);
    asker.join();
    EXPECT_EQ(command.GetResult(), 3840u);
    EXPECT_EQ(command.GetWorker(), nullptr);
    EXPECT_EQ(ArchiveWorker::GetLiveCount(), 1);

    TestCommand next;
    ASSERT_EQ(RunCommand(manager, next), 1u);
    EXPECT_EQ(next.executed.load(), 1);
}

// The gate every progress event passes: an open one lets the job go on, a
// closed one holds it until the window opens it again, and a stopping worker
// answers false, open gate or not.
TEST(ArchiveWorker, PauseGateLetsTheJobGoOnOnlyWhenOpenAndNotStopping)
{
    ArchiveWorker worker;
    EXPECT_TRUE(worker.WaitForPauseGate());
    worker.GetPauseGate().Set(false);
    EXPECT_FALSE(worker.GetPauseGate().IsSet());
    Signal waiting;
    bool passed = false;
    std::thread job([&] {
        waiting.Set();
        passed = worker.WaitForPauseGate();
    });
    ASSERT_TRUE(waiting.Wait());
    worker.GetPauseGate().Set(true);
    job.join();
    EXPECT_TRUE(passed);
    worker.SetStopFlag();
    EXPECT_TRUE(worker.GetPauseGate().IsSet());
    EXPECT_FALSE(worker.WaitForPauseGate());
}

// The written and placed volume names.
TEST(ArchiveManager, VolumeNames)
{
    Application application(false);
    ArchiveManager& manager = application.manager;
    EXPECT_EQ(manager.GetVolumeName(0), L"");
    manager.SetVolumeName(-1, L"a.vol1.kob");
    manager.SetVolumeName(-1, L"a.vol2.kob");
    manager.SetVolumeName(5, L"ignored");
    manager.SetVolumeName(-2, L"ignored");
    EXPECT_EQ(manager.GetVolumeNames(), (std::vector<std::wstring>{L"a.vol1.kob", L"a.vol2.kob"}));
    EXPECT_EQ(manager.GetVolumeName(2), L"");
    EXPECT_EQ(manager.GetVolumeName(-1), L"");
    EXPECT_EQ(manager.FindVolumeName(L"a.vol2.kob"), 1);
    EXPECT_EQ(manager.FindVolumeName(L"A.VOL2.KOB"), -1) << "letter case counts";
    manager.SetVolumeName(1, L"b.kob");
    EXPECT_EQ(manager.GetVolumeName(1), L"b.kob");
    manager.SetVolumeNameAt(-1, L"placed");
    manager.SetVolumeNameAt(3, L"ignored");
    EXPECT_EQ(manager.GetPlacedVolumeNames(), std::vector<std::wstring>{L"placed"});
}

// Formats loaded as 7z, mkt, kob, zip are listed zip, kob, mkt, 7z; the mask
// keeps formats without the capabilities out.
TEST(ArchiveManager, FormatListPutsZipKobMktFirst)
{
    Application application(false);
    ArchiveManager& manager = application.manager;
    const std::uint32_t create = FormatInfo::kCanCreate;
    std::vector<ConfigurableFormatSettings> formats(5);
    formats[0] = {L"7z", L"7z", L"7z;", create};
    formats[1] = {L"mkt", L"MKT", L"mkt;", create};
    formats[2] = {L"kob", L"KOB", L"kob;", create | FormatInfo::kCanSplit};
    formats[3] = {L"zip", L"ZIP", L"zip;jar;", create | FormatInfo::kCanSplit};
    formats[4] = {L"rar", L"RAR", L"rar;", 0};
    ASSERT_TRUE(Base::IsSuccess(LoadConfigurableFormats(manager.GetEngine()->GetFormats(), formats)));

    std::vector<ArchiveManager::FormatEntry> list;
    manager.GetFormats(create, list);
    EXPECT_EQ(ShortNames(list), (std::vector<std::wstring>{L"ZIP", L"KOB", L"MKT", L"7z"}));
    for (const auto& entry : list) {
        const FormatInfo info = manager.GetEngine()->GetFormats().GetFormatInfo(entry.index);
        EXPECT_STREQ(info.GetDisplayName(), entry.info.GetDisplayName());
    }
    manager.GetFormats(FormatInfo::kCanSplit, list);
    EXPECT_EQ(ShortNames(list), (std::vector<std::wstring>{L"ZIP", L"KOB"}));
    manager.GetFormats(0, list);
    EXPECT_EQ(ShortNames(list), (std::vector<std::wstring>{L"ZIP", L"KOB", L"MKT", L"7z", L"RAR"}));

    EXPECT_EQ(manager.GetSaveFileFilter(0), L"|");
    EXPECT_EQ(manager.GetSaveFileFilter(FormatInfo::kCanSplit),
              L"ZIP File (*.zip;*.jar)|*.zip;*.jar|KOB File (*.kob)|*.kob||");
}

// Extension lists become patterns however they are written, and a format
// marked hidden stays out of the save filter.
TEST(ArchiveManager, FilterPatterns)
{
    Application application(false);
    ArchiveManager& manager = application.manager;
    EXPECT_EQ(manager.GetOpenFileFilter(), L"All Compressed Archive||All Files|*.*||");
    std::vector<ConfigurableFormatSettings> formats(3);
    formats[0] = {L"one", L"one", L"*.a;.b;c", FormatInfo::kCanCreate};
    formats[1] = {L"two", L"two", L" d ;;", FormatInfo::kCanCreate};
    formats[2] = {L"hidden", L"hidden", L"h;", FormatInfo::kCanCreate, FormatInfo::kHiddenOrderBit | 0x100};
    ASSERT_TRUE(Base::IsSuccess(LoadConfigurableFormats(manager.GetEngine()->GetFormats(), formats)));
    // In collection order, which the formats' order word sets: the hidden one comes first.
    EXPECT_EQ(manager.GetOpenFileFilter(), L"All Compressed Archive|*.h;*.a;*.b;*.c;*.d|All Files|*.*||");
    EXPECT_EQ(manager.GetSaveFileFilter(FormatInfo::kCanCreate), L"ONE File (*.a;*.b;*.c)|*.a;*.b;*.c|"
                                                                  L"TWO File (*.d)|*.d||");
}

// Before the engine starts there is no filter.
TEST(ArchiveManager, FiltersBeforeInitialisationAreEmpty)
{
    Application application(false);
    ArchiveManager fresh(&application.mediator);
    EXPECT_EQ(fresh.GetOpenFileFilter(), L"");
    EXPECT_EQ(fresh.GetSaveFileFilter(FormatInfo::kCanCreate), L"");
    std::vector<ArchiveManager::FormatEntry> list(1);
    fresh.GetFormats(0, list);
    EXPECT_TRUE(list.empty());
}

// The filters over the program's own plug-ins.
TEST(ArchiveManager, FiltersOverTheProgramsPlugins)
{
    Application application(false);
    ArchiveManager& manager = application.manager;
    LoadProgramPlugins(*manager.GetEngine());
    const std::wstring open = manager.GetOpenFileFilter();
    EXPECT_EQ(open.rfind(L"All Compressed Archive|", 0), 0u) << std::string(open.begin(), open.end());
    for (const wchar_t* pattern : {L"*.zip;*.jar", L"*.kob", L"*.mkt", L"*.tar", L"*.gz;*.gzip;*.tgz;*.taz",
                                   L"*.bz2;*.bzip2;*.tbz;*.tbz2;*.tb2", L"*.7z"})
        EXPECT_NE(open.find(pattern), std::wstring::npos) << std::string(open.begin(), open.end());
    EXPECT_EQ(open.find(L"**"), std::wstring::npos);
    EXPECT_EQ(open.find(L";|"), std::wstring::npos);
    EXPECT_EQ(open.substr(open.size() - 16), L"|All Files|*.*||");

    const std::wstring save = manager.GetSaveFileFilter(FormatInfo::kCanCreate);
    EXPECT_EQ(save.rfind(L"ZIP File (*.zip;*.jar)|*.zip;*.jar|KOB File (*.kob)|*.kob|", 0), 0u)
        << std::string(save.begin(), save.end());
    EXPECT_EQ(save.back(), L'|');
}
