// The task window driven as the mode manager drives it: the mediator's hidden
// window hands it the worker's messages, a test engine thread plays the
// engine's side on the real archive worker's run gate and writes the activity
// log as the event handlers do, and a driver thread answers the questions the
// window asks through Win32. The statistics and banner libraries are the
// recording stand-ins, the taskbar control a recording one, the history a
// database made from the installer's schema.

#include "ui/dialogs/ProcessingDlg.h"

#include "DialogTestSupport.h"
#include "HistoryTestDatabase.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "app/TaskControl.h"
#include "commands/ActivityCollection.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "commands/HistoryWriter.h"
#include "commands/LogManager.h"
#include "engine/WorkSpace.h"
#include "platform/MessageFormatter.h"
#include "platform/PngResource.h"
#include "platform/ProgramPaths.h"
#include "platform/ResourceText.h"
#include "platform/tests/DesktopDpi.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/DialogTemplates.h"
#include "platform/tests/InterfaceLanguage.h"
#include "platform/tests/ScratchFolder.h"
#include "resources/DialogIds.h"
#include "resources/ProcessingIds.h"
#include "resources/StringIds.h"
#include "support/ServiceRecord.h"
#include "ui/controllers/ModeManager.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace MektoTest;

// Serves twice: as the stop code the window puts into the work space and as the result a stopped
// job ends with.
constexpr Base::ResultWord kStop = 3840;
// A result word that Base::IsSuccess turns down, used for failing entries and for failing jobs.
constexpr Base::ResultWord kFailed = 0x02000200;

// A mode over the base that notes when it is asked for the options dialog.
class TestMode : public ModeManager {
public:
    // Notes the page first and then runs the hook, so a test can look at the task's state at the
    // moment the options dialog would be open.
    void ShowOptions(int page) override
    {
        optionsShown.push_back(page);
        if (duringOptions)
            duringOptions();
    }
    // Counted instead of opening a window of the shell.
    void OpenOutputFolder() override { ++folderOpenings; }
    // The jobs for a second instance are noted instead of started.
    enum StartedJobKind : std::int32_t { kTestJob = 1, kRepairJob = 2, kMailJob = 3, kVirusScan = 4 };
    struct StartedJob {
        StartedJobKind kind;
        std::vector<std::wstring> paths;
        // Stays 0 for the jobs that are started without a mode.
        std::int32_t mode = 0;
    };
    Base::ResultWord StartContextTestJob(const std::vector<std::wstring>& paths, std::int32_t mode) override
    {
        startedJobs.push_back({kTestJob, paths, mode});
        return 1;
    }
    // Of each candidate the path is kept, in the order given, which is what the tests can compare
    // with the other jobs.
    Base::ResultWord StartContextRepairJob(const std::vector<RepairCandidate>& candidates) override
    {
        StartedJob job {kRepairJob, {}, 0};
        for (const RepairCandidate& candidate : candidates)
            job.paths.push_back(candidate.path);
        startedJobs.push_back(job);
        return 1;
    }
    Base::ResultWord StartMailAttachJob(const std::vector<std::wstring>& paths) override
    {
        startedJobs.push_back({kMailJob, paths, 0});
        return 1;
    }
    // The request carries no path, so the folder the scan would cover is taken from the mode's own
    // output folder.
    int ScanOutputForViruses() override
    {
        startedJobs.push_back({kVirusScan, {GetLastOutputFolder()}, 0});
        return 1;
    }
    std::vector<StartedJob> startedJobs;
    std::vector<int> optionsShown;
    // May be empty; ShowOptions then just takes its note.
    std::function<void()> duringOptions;
    int folderOpenings = 0;
};

// A taskbar list that keeps the states set, so the window's taskbar steps can
// be seen without a shell.
class RecordingTaskbar : public ITaskbarList3 {
public:
    // The states in the order they were set; repeated ones are kept.
    std::vector<TBPFLAG> states;
    // Answers each interface id with this same object and takes no reference, which is enough for
    // a caller that asks for a taskbar list.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = this;
        return S_OK;
    }
    // Fixed counts in place of real ones: the object lives on a test's stack, so no Release may
    // ever delete it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE HrInit() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, BOOL) override { return S_OK; }
    // Progress values are accepted and dropped; a test that needs them has to add a record here as
    // SetProgressState does.
    HRESULT STDMETHODCALLTYPE SetProgressValue(HWND, ULONGLONG, ULONGLONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetProgressState(HWND, TBPFLAG state) override
    {
        states.push_back(state);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT*) override { return S_OK; }
};

void Pump()
{
    // As the application's loop does, the windows' keys included; a quit
    // message stays for the test that looks for it.
    MSG message;
    // The peek leaves the message in the queue because AfxPumpMessage fetches it itself and runs
    // it through PreTranslateMessage. The loop ends when the queue is empty or a quit message is
    // next.
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) && message.message != WM_QUIT)
        AfxPumpMessage();
}

// Serves this thread's messages until the condition holds. It is tested before the first pump, so
// a condition that already holds returns at once; a timeout returns false and leaves the judgement
// to the caller.
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = 20000)
{
    const DWORD start = ::GetTickCount();
    while (!condition()) {
        // Uses the system's clock, not the test's g_tick, which may stand still. The unsigned
        // difference also holds when the tick counter wraps.
        if (::GetTickCount() - start > timeoutMs)
            return false;
        // After the pump the thread sleeps for at most 5 ms or until input arrives, so a flag set
        // by another thread without a message is still noticed quickly.
        Pump();
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

// The progress page's clock in milliseconds. It moves when a test assigns it, which makes elapsed
// times exact.
DWORD g_tick = 0;
// Has the signature of GetTickCount, so the page can take it as its tick source.
DWORD WINAPI TestTick()
{
    return g_tick;
}

// Looked up at run time so that the comparisons also hold under the Korean interface.
std::wstring Text(UINT id)
{
    return Base::LoadResourceText(id);
}

// The usage events alone, in the order they were sent: other recorded calls are passed over and
// the prefix is cut, so "VySTS_ExecuteAction|Qvt80_086" becomes "Qvt80_086".
std::vector<std::string> Events(const ServiceRecord& record)
{
    std::vector<std::string> events;
    const std::string prefix = "VySTS_ExecuteAction|";
    for (const std::string& line : record.Lines())
        if (line.rfind(prefix, 0) == 0)
            events.push_back(line.substr(prefix.size()));
    return events;
}

// A text of the program's string table in the language, empty when missing.
std::wstring StringInLanguage(UINT id, LANGID language)
{
    // Windows stores strings in blocks of 16 and numbers the blocks from 1: id 100 lies in block
    // 100 / 16 + 1 = 7, at place 100 % 16 = 4.
    const HRSRC found = ::FindResourceExW(nullptr, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), language);
    if (!found)
        return std::wstring();
    const auto* text = static_cast<const WORD*>(::LockResource(::LoadResource(nullptr, found)));
    // In a block each string is a length word followed by that many characters, with no
    // terminator. Skipping one string therefore means 1 + length words, and an unused place is a
    // lone 0.
    for (UINT index = 0; index < id % 16; ++index)
        text += 1 + *text;
    // A place with length 0 gives an empty string, the same answer as for a block that was not
    // found.
    return std::wstring(reinterpret_cast<const wchar_t*>(text + 1), *text);
}

int CountOf(const std::vector<std::string>& events, const std::string& tag)
{
    return static_cast<int>(std::count(events.begin(), events.end(), tag));
}

// The task window is a dialog itself, so callers have to put it on the list; another dialog that
// turns up counts as the prompt.
HWND WaitForPrompt(const std::vector<HWND>& exclude, DWORD timeout = 20000)
{
    return DialogTest::WaitForOtherDialog(exclude, timeout);
}

// The engine's side of a task on the real archive worker: before each report
// it waits on the run gate, it stops with 3840 when the window's cancel flag
// or the work space's stop code is set, and it logs and counts each entry as
// the event handlers do (the entry begun, its name sent, its progress posted,
// the entry ended with its result and counted into the mode's item counters
// before the job's result is sent).
class TestEngine {
public:
    TestEngine(HWND mediatorWindow, ProcessingDlg& dialog, LogManager& log, srnd::WorkSpace& space)
        : window_(mediatorWindow), dialog_(dialog), log_(log), space_(space)
    {
        // The worker is real because the window works on its run gate. The job itself runs on
        // thread_, not on the worker's own thread.
        worker.StartThread();
        // The gate starts open; with it shut the job would wait before its first entry.
        worker.GetPauseGate().Set(true);
    }
    ~TestEngine()
    {
        // The job's thread uses the gate and the references held here, so it has to end before the
        // worker is stopped and the members go.
        Join();
        worker.StopThread();
    }

    struct Entry {
        // The defaults keep the usual entry short: {L"a.txt", 1} is a successful entry of 100
        // bytes that holds at its end and stays in the current volume.
        Entry(std::wstring entryName, Base::ResultWord entryResult = 1, std::uint64_t entrySize = 100,
              std::uint64_t held = 0, std::wstring nextVolume = std::wstring(), std::uint64_t nextVolumeSize = 0)
            : name(std::move(entryName)), result(entryResult), size(entrySize), heldAt(held),
              volume(std::move(nextVolume)), volumeSize(nextVolumeSize)
        {
        }
        std::wstring name;
        Base::ResultWord result;
        std::uint64_t size;
        // With `hold`: the bytes reported before the engine holds inside the
        // entry (0: it holds once the entry has ended).
        std::uint64_t heldAt;
        // Not empty: the entry lies in the next volume, announced with 32808.
        std::wstring volume;
        // The size of the whole volume, not of the entry: an entry of 3000 bytes may begin in a
        // volume of 1000.
        std::uint64_t volumeSize;
    };

    // Starts one archive's job on a thread of its own; `hold` makes it wait
    // for `go` after every report.
    void Run(const std::vector<Entry>& entries, bool show = true, std::int32_t phase = 3)
    {
        if (thread_.joinable()) {
            // Join clears `hold` to let the previous job run out, so the caller's setting for the
            // new job is kept aside and put back.
            const bool holding = hold.load();
            Join();
            hold = holding;
        }
        // Join leaves the event set. Without this reset the new job would pass its first hold
        // without waiting.
        go.Set(false);
        // Cleared before the thread starts, so that a Join right after Run cannot take the earlier
        // job's end for this one's.
        finished = false;
        // The entries are copied into the thread: callers pass a temporary list that is gone as
        // soon as Run returns.
        thread_ = std::thread([this, entries, show, phase] { Work(entries, show, phase); });
    }
    // Lets the job run to its end and waits for it.
    void Join()
    {
        // First the flag, then the event: a job waiting in Hold wakes up and finds holding
        // switched off for the entries that follow. The other way round it could stop again at the
        // next entry.
        hold = false;
        go.Set(true);
        if (thread_.joinable()) {
            // The job sends messages to windows of this thread and waits for the answers, so
            // joining without serving messages would block both threads.
            PumpUntil([this] { return finished.load(); }, 30000);
            thread_.join();
        }
    }

    // Its address goes out with ShowProcessing, so the window pauses and resumes this worker.
    ArchiveWorker worker;
    // Entries begun, counted over the engine's whole life and not per job: after a job with two
    // entries, the next job's first entry makes it 3.
    std::atomic<int> reports {0};
    // Set once the window has dealt with the job's result, not merely when the entries are
    // through.
    std::atomic<bool> finished {true};
    // What the last job ended with, a stop included.
    std::atomic<Base::ResultWord> ended {0};
    // Holds after each report until `go` is set (once per report).
    std::atomic<bool> hold {false};
    // Hold clears it by hand after waking, so setting it once lets the job pass one hold.
    Base::WinEventImpl go;
    // What the job ends with when it is not stopped.
    Base::ResultWord jobResult = 1;
    // The size 32774 announces; 0: the entries' sizes up to the first volume.
    std::uint64_t totalSize = 0;
    // Reports the whole task's progress only (32829), as some engines do.
    bool wholeTaskOnly = false;

private:
    // Either sign is enough: the window's flag or the stop code in the work space.
    bool Stopped() const
    {
        return dialog_.cancelRequested || space_.GetRunState() == static_cast<std::int32_t>(kStop);
    }
    // The message is posted and handled later, so the record is allocated and its ownership
    // travels with the message. The job's result, which is sent, can stay on the stack.
    void Post(UINT message, std::uint64_t total, std::uint64_t done)
    {
        ::PostMessageW(window_, message, reinterpret_cast<WPARAM>(new ProgressRecord {total, done}), 0);
    }
    void Hold()
    {
        if (hold.load()) {
            go.Wait(INFINITE);
            go.Set(false);
        }
    }
    // The order of the reports is the order the window relies on: show, size, the phase begun,
    // then for each entry its name, progress and result, and finally the phase's end, the finished
    // page, the counters and the job's result.
    void Work(const std::vector<Entry>& entries, bool show, std::int32_t phase)
    {
        ModeManager* mode = Mediator::GetInstance()->GetModeManager();
        // The counters run over a whole batch, so they are cleared for its first archive alone.
        if (mode->batchIndex == 0) {
            mode->batchSucceeded = 0;
            mode->batchFailed = 0;
        }
        // Sent and not posted, so the window is set up for the task before the first report is
        // queued.
        if (show)
            ::SendMessageW(window_, WorkerMessage::ShowProcessing, reinterpret_cast<WPARAM>(&worker), 0);
        std::uint64_t total = totalSize;
        if (total == 0) {
            // Adds the sizes until an entry opens another volume. With 1000 bytes followed by 3000
            // in a second volume the announced size is 1000; the second volume brings its own. The
            // first entry counts even if it names a volume.
            for (std::size_t i = 0; i < entries.size() && (i == 0 || entries[i].volume.empty()); ++i)
                total += entries[i].size;
        }
        // The sum over all entries whatever their volume, needed for reports about the whole task.
        std::uint64_t all = 0;
        for (const Entry& entry : entries)
            all += entry.size;
        // A report of 0 bytes done is what puts the page into its one-gauge mode. Otherwise the
        // size travels as two 32-bit halves, the high one first: 200 bytes go out as 0 and 200.
        if (wholeTaskOnly)
            Post(WorkerMessage::OverallProgress, all, 0);
        else
            ::PostMessageW(window_, WorkerMessage::TotalSize, static_cast<WPARAM>(total >> 32),
                           static_cast<LPARAM>(total & 0xFFFFFFFFu));
        space_.BeginPhase(phase);
        // The entries' results do not touch this value: a job can succeed with a failed entry in
        // its log, or fail with none.
        Base::ResultWord result = jobResult;
        std::uint32_t succeeded = 0;
        std::uint32_t failed = 0;
        std::uint64_t done = 0;
        ActivityCollection& collection = log_.GetCollection();
        for (const Entry& entry : entries) {
            // A pause takes effect here. The look for a stop comes after the wait, so a cancel
            // given during a pause ends the job before another entry begins.
            worker.GetPauseGate().Wait(INFINITE);
            if (Stopped()) {
                result = kStop;
                break;
            }
            // Raised before the entry's messages go out. A test that has seen the number may still
            // have to wait for the page to show the matching texts.
            ++reports;
            // The new volume is announced ahead of the entry's own reports, so that their bytes
            // are counted in the new volume.
            if (!entry.volume.empty())
                ::PostMessageW(window_, WorkerMessage::VolumeChanged,
                               reinterpret_cast<WPARAM>(new VolumeChange {entry.volume, entry.volume, entry.volumeSize}),
                               0);
            // The record is already part of the collection the window reads, so its fields are
            // filled under the collection's lock.
            ActivityLog* record = collection.BeginEntry(10, ActivityLog::kEntryCategory);
            collection.Lock();
            record->SetName(entry.name.c_str());
            record->entryIndex = 0;
            collection.Unlock();
            // The listeners are told after the lock is given back, so that they find the
            // collection free to read.
            log_.NotifyListeners();
            ::SendMessageW(window_, WorkerMessage::CurrentItemName, reinterpret_cast<WPARAM>(entry.name.c_str()), 0);
            // A report with 0 bytes done opens the entry on the page; later reports give the bytes
            // done in this entry so far, not the growth.
            if (!wholeTaskOnly)
                Post(WorkerMessage::ItemProgress, entry.size, 0);
            // Stops in the middle of an entry: with 1000 bytes and heldAt 400 the page stands at
            // 40 % for the file while the test looks.
            if (entry.heldAt != 0) {
                if (wholeTaskOnly)
                    Post(WorkerMessage::OverallProgress, all, done + entry.heldAt);
                else
                    Post(WorkerMessage::ItemProgress, entry.size, entry.heldAt);
                Hold();
            }
            // Bytes of the whole task up to the end of this entry; the one-gauge mode is fed from
            // it.
            done += entry.size;
            if (wholeTaskOnly)
                Post(WorkerMessage::OverallProgress, all, done);
            else
                Post(WorkerMessage::ItemProgress, entry.size, entry.size);
            collection.Lock();
            // Stored before EndEntry, so the finished record already carries its result when the
            // listeners are told.
            record->result = entry.result;
            collection.Unlock();
            collection.EndEntry(true);
            log_.NotifyListeners();
            // Counted apart from the log; the sums reach the mode after the loop.
            if (Base::IsSuccess(entry.result))
                ++succeeded;
            else
                ++failed;
            // An entry that already held in its middle does not hold again, so each entry takes
            // one `go`.
            if (entry.heldAt == 0)
                Hold();
        }
        // A pause pressed during the last entry still keeps the job from reporting its end.
        worker.GetPauseGate().Wait(INFINITE);
        // A cancel that comes after the last entry turns a success into a stop; a job that failed
        // keeps its failure.
        if (Base::IsSuccess(result) && Stopped())
            result = kStop;
        space_.EndPhase(phase, result);
        ::SendMessageW(window_, WorkerMessage::FinishProgressPage, 0, 0);
        // Added before the result is sent, because the window works out its totals while it
        // handles that message.
        mode->batchSucceeded += succeeded;
        mode->batchFailed += failed;
        // Shut before the result is sent, not after: the window opens the gate again while
        // handling the result when another archive follows, and shutting it later would undo that.
        worker.GetPauseGate().Set(false);
        ended = result;
        // May stay on the stack, since SendMessage returns after the window has handled it.
        JobResultRecord record {phase, result};
        ::SendMessageW(window_, WorkerMessage::JobResult, reinterpret_cast<WPARAM>(&record), 0);
        // Comes last, so that Join returns with the result page already chosen.
        finished = true;
    }

    HWND window_;
    ProcessingDlg& dialog_;
    LogManager& log_;
    srnd::WorkSpace& space_;
    std::thread thread_;
};

class ProcessingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the user's keys stay redirected: GDI+ finds its PNG decoder
        // through the real classes and machine keys.
        ::RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        settings_.Restart();
        // The program folder points at the recording libraries, so the window's statistics and
        // banner calls end up in statistics_.
        const std::wstring services = RecordingServicesFolder();
        mediator_.SetProgramFolder(services.substr(0, services.size() - 1));
        mediator_.SetEnvironmentManager(&settings_);
        mediator_.SetLogManager(&log_);
        mediator_.SetArchiveManager(&archives_);
        mediator_.SetModeManager(&mode_);
        // The engine's messages go to this hidden window; without it the tests could not report
        // anything, so the set-up stops here.
        ASSERT_TRUE(mediator_.CreateMessageWindow());
        // Created without WS_VISIBLE: it serves as the application's main window and stays out of
        // the pictures.
        main_.CreateEx(0, L"Static", L"Main", WS_POPUP, CRect(0, 0, 300, 200), nullptr, 0);
        AfxGetApp()->m_pMainWnd = &main_;
        // The entry total the window reads comes from here; tests that check totals set their own
        // number.
        space_.GetPrimaryArchive().SetEntryCount(2);
        archives_.SetPendingWorkSpace(&space_);
        // Installed before the dialogs are made, so the page does not mix the system's time with
        // the test's.
        ProcessingMidProgressPage::SetTickSource(&TestTick);
        g_tick = 1000;
        mode_.CreateProgressDialogs();
        ASSERT_NE(nullptr, Dialog().m_hWnd);
    }
    void TearDown() override
    {
        // A test's recorder refers to that test's local variables, so it must not stay installed.
        ProcessingMidExtractExecute::SetShellOpen(nullptr);
        // A test that ended early may leave a task running; it is closed as stopped before the
        // mode goes.
        if (Dialog().m_hWnd && !Dialog().IsFinished())
            Dialog().Close(kStop);
        Pump();
        mode_.Stop();
        ProcessingMidProgressPage::SetTickSource(nullptr);
        archives_.SetPendingWorkSpace(nullptr);
        // MFC posts a quit message when the window named as the main one is destroyed. Clearing
        // the pointer first keeps that message out of the next test's queue.
        AfxGetApp()->m_pMainWnd = nullptr;
        main_.DestroyWindow();
        mediator_.DestroyMessageWindow();
        // The managers are declared after mediator_ and so destroyed before it; it has to let go
        // of them while they still exist.
        mediator_.SetModeManager(nullptr);
        mediator_.SetArchiveManager(nullptr);
        mediator_.SetLogManager(nullptr);
        mediator_.SetEnvironmentManager(nullptr);
        ::SetPriorityClass(::GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
    }

    ProcessingDlg& Dialog() { return *mode_.GetProcessingDialog(); }
    HWND Window() { return Dialog().m_hWnd; }
    HWND MediatorWindow() const { return mediator_.GetMessageWindow(); }
    ProcessingMidProgressPage& Page() { return Dialog().GetProgressPage(); }
    void SetOption(std::uint32_t id, int value)
    {
        // The test-after-compressing option is a number with several values, the others used here
        // are switches, and the two kinds are stored through different calls.
        if (id == Option::AutoTestType)
            settings_.SetInt(id, value);
        else
            settings_.SetBool(id, static_cast<std::uint32_t>(value));
    }
    // Puts a finished entry straight into the log, for tests that need rows but no running job.
    // `folder` is the index of the output folder the entry belongs to.
    void Log(const std::wstring& name, Base::ResultWord result, std::int32_t folder = 0)
    {
        ActivityCollection& collection = log_.GetCollection();
        ActivityLog* record = collection.BeginEntry(10, ActivityLog::kEntryCategory);
        record->SetName(name.c_str());
        record->archiveIndex = folder;
        record->entryIndex = 0;
        record->result = result;
        collection.EndEntry(true);
    }
    // Ends the task with the result from a thread of the test, as the worker
    // sends it, while this thread serves messages.
    void EndTask(Base::ResultWord result, std::int32_t phase = 3)
    {
        JobResultRecord record {phase, result};
        std::atomic<bool> done {false};
        // The sender stays blocked until the window has dealt with the result, any question it
        // asks included. The record and the flag can therefore be captured by reference.
        std::thread sender([&] {
            ::SendMessageW(MediatorWindow(), WorkerMessage::JobResult, reinterpret_cast<WPARAM>(&record), 0);
            done = true;
        });
        PumpUntil([&] { return done.load(); });
        sender.join();
        // Handles what the window posted to itself while ending the task, so a caller sees the
        // settled state.
        Pump();
    }
    // Answers the next prompt over the window with the button.
    std::thread Answer(int button, std::wstring* message = nullptr, const std::wstring& shot = std::wstring())
    {
        // The button and the picture's name are copied, but `message` is a pointer: its string
        // must live until the thread is joined.
        return std::thread([this, button, message, shot] {
            const HWND prompt = WaitForPrompt({Window()});
            // Without a prompt the wait gives up and the thread returns, so the join of the caller
            // does not hang.
            EXPECT_NE(nullptr, prompt) << "no question appeared";
            if (!prompt)
                return;
            if (message)
                *message = MessageTextOf(prompt);
            if (!shot.empty())
                DialogTest::Photograph(prompt, shot);
            Click(prompt, button);
        });
    }
    void RunAnswered(int button, const std::function<void()>& work, std::wstring* message = nullptr)
    {
        // The driver has to be waiting before the work starts, because the work does not return
        // while the question is open.
        std::thread driver = Answer(button, message);
        work();
        // After the join the message text is complete and can be read without a lock.
        driver.join();
        Pump();
    }

    // Declared first, so the settings below are built on the redirected keys, and the redirection
    // ends last.
    RegistryTest::RedirectedRegistry registry_ {L"ProcessingDlgTests"};
    ServiceRecord statistics_ {L"processing"};
    Mediator mediator_;
    EnvironmentManager settings_ {&mediator_};
    LogManager log_;
    ArchiveManager archives_ {&mediator_};
    srnd::WorkSpace space_ {nullptr};
    TestMode mode_;
    CWnd main_;
};

// The task window's states and pages pictured, at the DPI the parent of a
// child run gives (ProcessingDpi) or at 96; each group of states is an entry
// of its own.
class ProcessingScreenshot : public ProcessingTest {
protected:
    void SetUp() override
    {
        ProcessingTest::SetUp();
        // A fatal failure in the base's set-up returns from that function alone, so it is looked
        // for here before the dialogs are used.
        if (HasFatalFailure())
            return;
        // With these options off the window stays open on its result page, and no question about a
        // test covers it.
        SetOption(Option::AutoCloseExtract, 0);
        SetOption(Option::AutoCloseCompress, 0);
        SetOption(Option::AutoTestType, 0);
        SetOption(Option::OpenFolderAfterExtract, 0);
        mode_.SetLastOutputFolder(L"C:\\Users\\me\\Documents\\report");
    }
    void Shoot(const std::wstring& name)
    {
        // ChildDpi is 0 outside a child run and then counts as 96. At 96 the file name has no
        // suffix, at 144 it ends in "-144", so the two sets do not overwrite each other.
        const int dpi = ChildDpi() ? ChildDpi() : 96;
        const std::wstring suffix = dpi == 96 ? L"" : L"-" + std::to_wstring(dpi);
        // One pump for what is already queued, a pause for the timed updates to come due, and a
        // second pump to draw them.
        Pump();
        ::Sleep(150);
        Pump();
        DialogTest::Photograph(Window(), L"processing-" + name + suffix);
    }
    // The page's texts once its refresh has shown the engine's reports.
    bool ShowsPercents(int total, int file)
    {
        // Compares the labels the user reads, not the numbers behind them. A negative `file`
        // leaves the file label out, as needed with one gauge.
        return PumpUntil([&] {
            return ItemText(Page().m_hWnd, IDC_PRP_TOTAL_LABEL) ==
                       FormatMessageArgs(Text(IDS_PROGRESS_TOTAL).c_str(), total) &&
                   (file < 0 || ItemText(Page().m_hWnd, IDC_PRP_FILE_LABEL) ==
                                    FormatMessageArgs(Text(IDS_PROGRESS_CURRENT_FILE).c_str(), file));
        }, 5000);
    }
};

// --- progress page -------------------------------------------------------------------------

TEST_F(ProcessingTest, ProgressPageCountsPartsTimesAndThroughput)
{
    // The kind must be on the stack before the window is shown, and the same kind is popped at the
    // end.
    mode_.PushCommandKind(kCommandExtract);
    mode_.ShowProcessingDialog(nullptr);
    ProcessingMidProgressPage& page = Page();
    ASSERT_NE(nullptr, page.m_hWnd);
    // Calls the refresh directly, so the percentage is up to date without waiting for the page's
    // timer.
    auto percentAfterRefresh = [&] {
        page.Refresh();
        return page.TotalPercent();
    };
    // The gauge reaches its value after some time, so its position is polled. Its scale runs to
    // 1000: 50 % is position 500.
    auto settled = [&](int position) {
        return PumpUntil([&] { return page.TotalGauge().Position() == position; }, 5000);
    };

    // A zero total: empty gauge, 0 %, the initial time text.
    page.Begin(1);
    // With no size announced there is nothing to divide by; the page has to answer 0.
    EXPECT_EQ(0, percentAfterRefresh());
    EXPECT_EQ(L"[00:00:00/00:00:00]", ItemText(page.m_hWnd, IDC_PRP_TIME));

    // Two volumes: the second's AddTotal shows the progress within it, and the
    // label changes only once the percent grows again.
    page.Begin(1);
    page.AddTotal(1000);
    // The first report of a file gives 0 bytes done, the next ones the bytes done so far in that
    // file. Here the whole first volume is reported.
    page.SetFileProgress(0, 1000);
    page.SetFileProgress(1000, 1000);
    EXPECT_EQ(100, percentAfterRefresh());
    const std::wstring fullLabel = ItemText(page.m_hWnd, IDC_PRP_TOTAL_LABEL);
    EXPECT_NE(std::wstring::npos, fullLabel.find(L"100"));
    page.AddTotal(2000);
    // The 1000 bytes done belong to the first volume, so of the second volume's 2000 none are done
    // yet.
    EXPECT_EQ(0, percentAfterRefresh());
    EXPECT_EQ(fullLabel, ItemText(page.m_hWnd, IDC_PRP_TOTAL_LABEL)) << "no text while the percent fell";
    page.SetFileProgress(0, 2000);
    page.SetFileProgress(1000, 2000);
    // 1000 of the second volume's 2000 bytes are 50 %. Measured over both volumes it would be 2000
    // of 3000, which is not what the page shows.
    EXPECT_EQ(50, percentAfterRefresh());
    EXPECT_EQ(FormatMessageArgs(Text(IDS_PROGRESS_TOTAL).c_str(), 50), ItemText(page.m_hWnd, IDC_PRP_TOTAL_LABEL));
    EXPECT_TRUE(settled(500));

    // The next file: the current-file label follows its percent, not the
    // finished file's 100 %, once it moves.
    page.Begin(1);
    page.AddTotal(2000);
    page.SetFileProgress(0, 1000);
    page.SetFileProgress(1000, 1000);
    page.Refresh();
    const std::wstring fileLabel = Text(IDS_PROGRESS_CURRENT_FILE);
    EXPECT_EQ(FormatMessageArgs(fileLabel.c_str(), 100), ItemText(page.m_hWnd, IDC_PRP_FILE_LABEL));
    // Opens the second file at 0 bytes. The label still shows the first file's 100 %.
    page.SetFileProgress(0, 1000);
    page.Refresh();
    EXPECT_EQ(FormatMessageArgs(fileLabel.c_str(), 100), ItemText(page.m_hWnd, IDC_PRP_FILE_LABEL))
        << "the finished file stays until the next one moves";
    page.SetFileProgress(400, 1000);
    page.Refresh();
    // 400 of 1000 bytes: the label says 40 and the gauge settles at 400 of 1000.
    EXPECT_EQ(FormatMessageArgs(fileLabel.c_str(), 40), ItemText(page.m_hWnd, IDC_PRP_FILE_LABEL));
    EXPECT_TRUE(PumpUntil([&] { return page.FileGauge().Position() == 400; }, 5000));

    // Bytes done still within the earlier parts: nothing shown, not a full gauge.
    page.Begin(1);
    page.AddTotal(1000);
    page.SetFileProgress(0, 1000);
    page.SetFileProgress(300, 1000);
    // The second part begins at byte 1000 while 300 are done, so the progress within it would be
    // -700 bytes; the page is expected to show 0.
    page.AddTotal(1000);
    EXPECT_EQ(0, percentAfterRefresh());
    EXPECT_TRUE(settled(0)) << "position " << page.TotalGauge().Position();

    // Whole-task progress only: one gauge, "Processing : name"; a later
    // non-zero call in two-gauge mode is refused with 768.
    page.Begin(1);
    // A call with 5 of 10 bytes done cannot change the mode: it is refused and the two gauges
    // stay.
    EXPECT_EQ(768u, page.SetTotalProgress(5, 10));
    EXPECT_FALSE(page.IsSingleGauge());
    Dialog().SetCurrentFile(L"docs\\plan.txt");
    // The call with 0 bytes done makes the switch; the later ones are then accepted.
    EXPECT_EQ(1u, page.SetTotalProgress(0, 4000));
    EXPECT_TRUE(page.IsSingleGauge());
    EXPECT_EQ(1u, page.SetTotalProgress(1000, 4000));
    // 1000 of 4000 bytes.
    EXPECT_EQ(25, percentAfterRefresh());
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(page.m_hWnd, IDC_PRP_FILE_GAUGE)));
    // The folder is cut from the name that was set: "docs\\plan.txt" is shown as "plan.txt".
    EXPECT_EQ(FormatMessageArgs(Text(IDS_PROGRESS_PROCESSING).c_str(), L"plan.txt"),
              ItemText(page.m_hWnd, IDC_PRP_FILE_NAME));

    // A 10-second pause is left out of the elapsed time; at 100 % the time
    // shows the elapsed time twice.
    g_tick = 0;
    page.Begin(1);
    page.AddTotal(1000);
    g_tick = 5000;
    page.Pause();
    g_tick = 15000;
    page.Resume();
    g_tick = 20000;
    page.SetFileProgress(0, 1000);
    page.SetFileProgress(1000, 1000);
    page.Refresh();
    // 20 seconds on the clock less the 10 between pause and resume leave 10. At 100 % nothing
    // remains, so the expected total equals the elapsed time.
    EXPECT_EQ(L"[00:00:10/00:00:10]", ItemText(page.m_hWnd, IDC_PRP_TIME));

    // Begun as BeginTaskAs begins it: no estimate.
    g_tick = 0;
    page.Begin(0);
    page.AddTotal(1000);
    page.SetFileProgress(0, 1000);
    page.SetFileProgress(500, 1000);
    page.Refresh();
    // Half of the bytes are done, a point at which a task begun with 1 would have something to
    // estimate from.
    EXPECT_TRUE(settled(500));
    g_tick = 7000;
    page.Refresh();
    // The elapsed 7 seconds are shown, but the second time stays at zero.
    EXPECT_EQ(L"[00:00:07/00:00:00]", ItemText(page.m_hWnd, IDC_PRP_TIME));

    // Throughput: 300 MB in 5 s is 60 MB/s, bucket 23; 0 ms sends nothing.
    const std::uint64_t size = 300ull << 20;
    // Two rounds with the same bytes: 5000 ms give 300 / 5 = 60 MB/s and one event, while 0 ms
    // give no rate at all.
    for (const DWORD elapsed : {5000u, 0u}) {
        statistics_.Clear();
        g_tick = 100;
        page.Begin(1);
        page.AddTotal(size);
        page.SetFileProgress(0, size);
        page.SetFileProgress(size, size);
        g_tick = 100 + elapsed;
        page.Finish();
        const std::vector<std::string> events = Events(statistics_);
        // Gathers the events into the failure text, which otherwise would say only that the count
        // was wrong.
        std::string seen;
        for (const std::string& event : events)
            seen += event + " ";
        EXPECT_EQ(elapsed ? 1 : 0, CountOf(events, "Qvt1109_023")) << elapsed << ": " << seen;
        // The completing label is expected in both rounds, whether or not a throughput was sent.
        EXPECT_EQ(Text(IDS_PROGRESS_COMPLETING), ItemText(page.m_hWnd, IDC_PRP_TOTAL_LABEL));
    }
    EndTask(1);
    mode_.PopCommandKind(kCommandExtract);
}

TEST_F(ProcessingTest, LowestPriorityLastsUntilTheNextTaskOrTheClose)
{
    mode_.PushCommandKind(kCommandTest);
    mode_.ShowProcessingDialog(nullptr);
    ::SendDlgItemMessageW(Page().m_hWnd, IDC_PRP_PRIORITY, CB_SETCURSEL, 4, 0);
    ::SendMessageW(Page().m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_PRP_PRIORITY, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(::GetDlgItem(Page().m_hWnd, IDC_PRP_PRIORITY)));
    // Entry 4 of the box is the idle class, and it acts on the whole process. That is why the
    // fixture puts the class back to normal at its end.
    EXPECT_EQ(static_cast<DWORD>(IDLE_PRIORITY_CLASS), ::GetPriorityClass(::GetCurrentProcess()));
    EXPECT_EQ(4, mode_.priorityIndex);
    EndTask(1); // kind 6 closes by itself
    EXPECT_EQ(static_cast<DWORD>(NORMAL_PRIORITY_CLASS), ::GetPriorityClass(::GetCurrentProcess()));
    EXPECT_EQ(1, CountOf(Events(statistics_), "Qvt80_086")) << "closed with entry 4 chosen, header kind 3";

    mode_.ShowProcessingDialog(nullptr);
    // Sets the priority without going through the box, as preparation for the next task.
    Page().SetPriority(4);
    // The window is shown again without an end of the first task, so the reset seen below comes
    // from the start of a task and not from a close.
    mode_.ShowProcessingDialog(nullptr); // the next task
    EXPECT_EQ(static_cast<DWORD>(NORMAL_PRIORITY_CLASS), ::GetPriorityClass(::GetCurrentProcess()));
    // Entry 2 is normal priority; the box has to go back together with the process.
    EXPECT_EQ(2, static_cast<int>(::SendDlgItemMessageW(Page().m_hWnd, IDC_PRP_PRIORITY, CB_GETCURSEL, 0, 0)));
    EndTask(1);
    mode_.PopCommandKind(kCommandTest);
}

// --- the end of a task ---------------------------------------------------------------------

// Which kinds close by themselves with options 16 and 17 off, and what the
// others show.
TEST_F(ProcessingTest, KindsThatCloseByThemselvesAndTheResultsOfTheOthers)
{
    SetOption(Option::AutoCloseCompress, 0);
    SetOption(Option::AutoCloseExtract, 0);
    SetOption(Option::OpenFolderAfterExtract, 0);
    struct Case {
        // Pushed from the front, so the first is the outermost kind and the last is the one on
        // top.
        std::vector<CommandKind> kinds;
        Base::ResultWord result;
        bool closes;
        // This and the result page are compared in the rows where the window stays open; the 0 in
        // the other rows is not looked at.
        int header;
        int resultPage;
    };
    // The same failure leads to different pages: an extraction stays on its own result page with
    // another header, while compressing and repairing move to the failure page.
    const Case cases[] = {
        {{kCommandOpenInnerTar}, 1, true, 0, 0},
        {{kCommandModify}, 1, true, 0, 0},
        {{kCommandTest}, 1, true, 0, 0},
        {{kCommandExtractDragged}, 1, true, 0, 0},
        {{kCommandExtractAndRun}, 1, true, 0, 0},
        {{kCommandRunSetup}, 1, true, 0, 0},
        {{kCommandVirusScan}, 1, true, 0, 0},
        {{kShellTest}, 1, true, 0, 0},
        {{kCommandExtract, kCommandWindUpExtraction}, kStop, true, 0, 0},
        {{kCommandExtract}, 1, false, 11, ProcessingDlg::kExtractResult},
        {{kShellExtractProtection}, 1, false, 16, ProcessingDlg::kExtractResult},
        {{kShellExtractProtection}, kFailed, false, 18, ProcessingDlg::kExtractResult},
        {{kCommandCompress}, 1, false, 7, ProcessingDlg::kCompressResult},
        {{kCommandCompress}, kFailed, false, 8, ProcessingDlg::kFailureResult},
        {{kCommandConvert}, 1, false, 9, ProcessingDlg::kCompressResult},
        {{kCommandRepair}, kFailed, false, 15, ProcessingDlg::kFailureResult},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "outermost kind " << c.kinds.front() << ", result " << c.result);
        // Error rows left by the previous case would change the header, so each case starts with
        // an empty log.
        log_.GetCollection().Clear();
        for (CommandKind kind : c.kinds)
            mode_.PushCommandKind(kind);
        mode_.ShowProcessingDialog(nullptr);
        EndTask(c.result);
        // Closed means hidden: the same window is shown again for the next case.
        EXPECT_EQ(c.closes, !::IsWindowVisible(Window()));
        if (!c.closes) {
            EXPECT_EQ(c.header, Dialog().GetHeaderKind());
            EXPECT_EQ(c.resultPage, Dialog().GetResultPage());
            EXPECT_EQ(Text(IDS_PROCESSING_OPEN_FOLDER), ItemText(Window(), IDOK));
            EXPECT_EQ(Text(IDS_CLOSE), ItemText(Window(), IDCANCEL));
            EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(Window(), IDC_PRC_PREFERENCES)));
            // After the task's end Cancel closes without a question, so no driver thread is needed
            // here.
            Dialog().SendMessage(WM_COMMAND, IDCANCEL);
            EXPECT_FALSE(::IsWindowVisible(Window()));
        }
        // Popped from the top down, the reverse of the order in which they were pushed.
        for (auto kind = c.kinds.rbegin(); kind != c.kinds.rend(); ++kind)
            mode_.PopCommandKind(*kind);
    }
}

// An extraction with options 17 and 150: closes and asks for the folder, or
// shows the file list with the counts the engine's side made.
TEST_F(ProcessingTest, ExtractionClosesWithTheOptionsOrShowsTheFileList)
{
    ScratchFolder output;
    mode_.SetLastOutputFolder(output.Path());
    // One engine serves both rounds; Run waits for its earlier job by itself.
    TestEngine engine(MediatorWindow(), Dialog(), log_, space_);
    for (const int on : {1, 0}) {
        SCOPED_TRACE(on ? "options 17 and 150 on" : "off");
        SetOption(Option::AutoCloseExtract, on);
        SetOption(Option::OpenFolderAfterExtract, on);
        log_.GetCollection().Clear();
        mode_.PushCommandKind(kCommandExtract);
        // The mode lives through both rounds, so its count has to start again for each.
        mode_.folderOpenings = 0;
        engine.Run({{L"a.txt", 1}, {L"b.txt", 1}});
        engine.Join();
        Pump();
        // `on` doubles as the expected count: one request for the folder with the options on, none
        // with them off.
        EXPECT_EQ(on, mode_.folderOpenings) << "32828 after a success";
        // 2 in the second round as well and not 4, since a job at batch index 0 clears the
        // counters first.
        EXPECT_EQ(2u, mode_.batchSucceeded);
        if (on) {
            EXPECT_FALSE(::IsWindowVisible(Window()));
        } else {
            EXPECT_EQ(11, Dialog().GetHeaderKind());
            ProcessingMidExtractPage& page = Dialog().GetExtractPage();
            EXPECT_EQ(0, page.Tabs().GetCurSel());
            // The tab control copies its caption into this buffer, at most 64 characters with the
            // end mark.
            wchar_t tab[64] {};
            TCITEMW item {};
            item.mask = TCIF_TEXT;
            item.pszText = tab;
            item.cchTextMax = 64;
            page.Tabs().SendMessage(TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
            EXPECT_EQ(FormatMessageArgs(Text(IDS_PRS_FILES_COUNT).c_str(), 2), std::wstring(tab));
            // The three numbers are total, successful and failed entries.
            EXPECT_EQ(FormatMessageArgs(Text(IDS_PRS_RESULT).c_str(), 2, 2, 0),
                      ItemText(page.m_hWnd, IDC_PRS_EXTRACT_RESULT));
            // The exact wording is checked for the English texts; under Korean the comparisons
            // with the string table above have to do.
            if (!KoreanInterfaceRun()) {
                EXPECT_EQ(L"File List (2)", std::wstring(tab));
                EXPECT_EQ(L"Total 2 (2 success / 0 failed)", ItemText(page.m_hWnd, IDC_PRS_EXTRACT_RESULT));
            }
            EXPECT_EQ(Text(IDS_PROCESSING_OPEN_FOLDER), ItemText(Window(), IDOK));
            EXPECT_EQ(Text(IDS_CLOSE), ItemText(Window(), IDCANCEL));
            EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(Window(), IDC_PRC_PREFERENCES)));
            // The round that closed by itself did not count as a shown result.
            EXPECT_EQ(1u, mode_.resultsShown);
            Dialog().SendMessage(WM_COMMAND, IDCANCEL);
        }
        mode_.PopCommandKind(kCommandExtract);
    }
}

// The tab an extraction's result opens on.
TEST_F(ProcessingTest, ExtractResultChoosesItsTabByTheErrorRows)
{
    SetOption(Option::AutoCloseExtract, 0);
    struct Case {
        Base::ResultWord result;
        bool errorRow;
        int header;
        int tab;
    };
    // Success without error rows opens the file list (0), success with a failed entry opens the
    // errors (2), and a failure without error rows has nothing to list there and opens the
    // breakdown (1).
    for (const Case& c : {Case {1, false, 11, 0}, Case {1, true, 12, 2}, Case {kFailed, false, 13, 1}}) {
        SCOPED_TRACE(testing::Message() << c.result << (c.errorRow ? " with an error row" : ""));
        log_.GetCollection().Clear();
        statistics_.Clear();
        mode_.PushCommandKind(kCommandExtract);
        mode_.ShowProcessingDialog(nullptr);
        Log(L"a.txt", 1);
        if (c.errorRow)
            Log(L"b.txt", kFailed);
        EndTask(c.result);
        EXPECT_EQ(c.header, Dialog().GetHeaderKind());
        EXPECT_EQ(c.tab, Dialog().GetExtractPage().Tabs().GetCurSel());
        // Sent whenever the result is not the plain success of header 11.
        EXPECT_EQ(c.header == 11 ? 0 : 1, CountOf(Events(statistics_), "Qvt1109_007"));
        EXPECT_EQ(c.errorRow ? 1 : 0, CountOf(Events(statistics_), "Qvt1111_003"));
        EXPECT_EQ(3u, log_.GetListenerCount()) << "the three tabs follow the log while shown";
        Dialog().SendMessage(WM_COMMAND, IDCANCEL);
        // A listener left behind would be told of later entries by a log that knows nothing of the
        // closed page.
        EXPECT_EQ(0u, log_.GetListenerCount()) << "Close lets go of the log";
        mode_.PopCommandKind(kCommandExtract);
    }
}

TEST_F(ProcessingTest, ProtectedFolderExtractionShowsItsOwnHeaders)
{
    SetOption(Option::AutoCloseExtract, 0);
    mode_.PushCommandKind(kShellExtractProtection);
    mode_.ShowProcessingDialog(nullptr);
    ASSERT_NE(nullptr, Dialog().GetHeaderPage().m_hWnd);
    // The banner may arrive before or after this look, so the picture for either width is accepted
    // while the task runs.
    EXPECT_TRUE(PumpUntil([&] {
        const UINT shown = Dialog().GetHeaderPage().ShownPicture();
        return shown == ProcessingTopPage::HeaderPicture(6, false) || shown == ProcessingTopPage::HeaderPicture(6, true);
    })) << Dialog().GetHeaderPage().ShownPicture();
    Log(L"a.txt", 1);
    Log(L"b.txt", kFailed);
    // The job itself succeeds; the failed row in the log is what turns the header from 16 into 17.
    EndTask(1);
    EXPECT_EQ(17, Dialog().GetHeaderKind());
    EXPECT_TRUE(PumpUntil([&] {
        // By the end of the task the banner is there, so just the picture made for it will do.
        return Dialog().GetHeaderPage().ShownPicture() == ProcessingTopPage::HeaderPicture(17, true);
    })) << Dialog().GetHeaderPage().ShownPicture();
    Dialog().SendMessage(WM_COMMAND, IDCANCEL);
    mode_.PopCommandKind(kShellExtractProtection);
}

// A batch of three archives: set up once, running in between, the entry
// total summed, the result after the third.
TEST_F(ProcessingTest, ABatchShowsItsResultAfterTheLastArchive)
{
    SetOption(Option::AutoCloseExtract, 0);
    mode_.PushCommandKind(kShellExtractMany);
    // The size and the index tell the window whether another archive follows, and so whether a
    // result is due.
    mode_.batchSize = 3;
    mode_.batchIndex = 0;
    TestEngine engine(MediatorWindow(), Dialog(), log_, space_);
    const std::wstring names[] = {L"one.zip", L"two.zip", L"three.zip"};
    for (int archive = 0; archive < 3; ++archive) {
        SCOPED_TRACE(archive);
        archives_.SetCurrentArchivePath(L"C:\\in\\" + names[archive]);
        // Each archive gets a count of its own, 2, 3 and 4, so a total that was replaced instead
        // of summed would show.
        space_.GetPrimaryArchive().SetEntryCount(static_cast<std::uint32_t>(archive + 2));
        if (archive == 1) {
            // Running between archives: the buttons stay as set up.
            EXPECT_EQ(Text(IDS_PROCESSING_PAUSE), ItemText(Window(), IDOK));
            EXPECT_FALSE(Dialog().IsFinished());
        }
        engine.Run({{L"a.txt", 1}});
        engine.Join();
        // The window moves the index on after the first and the second archive and leaves it at 2
        // after the third: 1, 2, 2.
        EXPECT_EQ(archive + 1 < 3 ? archive + 1 : 2, static_cast<int>(mode_.batchIndex));
        // No result page after the first two archives; one is set after the third.
        EXPECT_EQ(archive < 2, Dialog().GetResultPage() == ProcessingDlg::kNoResult);
    }
    EXPECT_EQ(2 + 3 + 4, Dialog().GetEntryTotal());
    EXPECT_EQ(ProcessingDlg::kExtractResult, Dialog().GetResultPage());
    EXPECT_FALSE(engine.worker.GetPauseGate().IsSet()) << "the worker waits while the result is shown";
    Dialog().SendMessage(WM_COMMAND, IDCANCEL);
    EXPECT_TRUE(engine.worker.GetPauseGate().IsSet()) << "Close opens the gate again";
    mode_.PopCommandKind(kShellExtractMany);
}

// --- pause and cancel ----------------------------------------------------------------------

TEST_F(ProcessingTest, PauseClosesTheRunGateAndCancelStopsTheWorker)
{
    RecordingTaskbar taskbar;
    // The mode is given this control in place of its own, and the test keeps the pointer to read
    // the last state.
    auto* control = new TaskControl(&taskbar, false);
    mode_.SetTaskControlForTesting(control);
    mode_.PushCommandKind(kCommandExtract);
    TestEngine engine(MediatorWindow(), Dialog(), log_, space_);
    // Set before Run, so that the job stops at the end of the first entry and the buttons can be
    // pressed at a known point.
    engine.hold = true;
    engine.Run({{L"a.txt", 1}, {L"b.txt", 1}, {L"c.txt", 1}, {L"d.txt", 1}});
    ASSERT_TRUE(PumpUntil([&] { return engine.reports.load() == 1; }));

    // Pause: "&Resume", the gate shut, the taskbar paused, 32781 (1, percent).
    Pump();
    Dialog().SendMessage(WM_COMMAND, IDOK);
    EXPECT_EQ(Text(IDS_PROCESSING_RESUME), ItemText(Window(), IDOK));
    EXPECT_FALSE(engine.worker.GetPauseGate().IsSet());
    EXPECT_EQ(TBPF_PAUSED, control->GetLastState());
    MSG title {};
    // The title message is posted to the mediator's window. It is looked at before the next pump,
    // which would hand it on.
    EXPECT_TRUE(::PeekMessageW(&title, MediatorWindow(), WorkerMessage::ProgressTitle, WorkerMessage::ProgressTitle,
                               PM_NOREMOVE));
    EXPECT_EQ(1u, title.wParam) << "paused";
    EXPECT_EQ(Page().TotalPercent(), static_cast<int>(title.lParam));
    // Lets the job out of its hold. It then has to stop at the shut gate, so the count of reports
    // must stay at 1.
    engine.go.Set(true);
    Pump();
    ::Sleep(50);
    EXPECT_EQ(1, engine.reports.load()) << "the worker went on while paused";

    // Pause, Cancel, No: the task runs on.
    RunAnswered(IDNO, [&] { Dialog().SendMessage(WM_COMMAND, IDCANCEL); });
    // The answer "No" also ends the pause that was in force before the question.
    EXPECT_FALSE(Dialog().cancelRequested);
    EXPECT_TRUE(engine.worker.GetPauseGate().IsSet());
    // The second entry reports once the gate opens, and the job then holds
    // at its end: let go before this look, it could reach the third first.
    EXPECT_TRUE(PumpUntil([&] { return engine.reports.load() == 2; }))
        << "reports " << engine.reports.load() << ", gate " << engine.worker.GetPauseGate().IsSet();

    // Cancel, Yes: the flag, stop code 3840, and the worker ends with 3840.
    std::wstring question;
    RunAnswered(IDYES, [&] { Dialog().SendMessage(WM_COMMAND, IDCANCEL); }, &question);
    EXPECT_EQ(Text(IDS_PROCESSING_ASK_STOP), question);
    EXPECT_TRUE(Dialog().cancelRequested);
    EXPECT_EQ(static_cast<std::int32_t>(kStop), space_.GetRunState());
    // Outside a batch the plain "Yes" sets this flag too.
    EXPECT_EQ(1u, mode_.stopBatch);
    // The job wakes at the end of the second entry, sees the stop before the third and ends with
    // 3840.
    engine.Join();
    EXPECT_EQ(kStop, engine.ended.load());
    EXPECT_EQ(1, CountOf(Events(statistics_), "Qvt80_105"));
    mode_.PopCommandKind(kCommandExtract);
    // The work space is shared by the whole fixture; a stop code left in it would end a later job
    // at once.
    space_.SetStopCode(0);
    EXPECT_NE(std::find(taskbar.states.begin(), taskbar.states.end(), TBPF_NORMAL), taskbar.states.end());
    // The control points at `taskbar`, a local of this test, so the mode has to drop it before the
    // test returns.
    mode_.SetTaskControlForTesting(nullptr);
}

// In a batch the three-answer box names the archive: stop this one, stop
// all, or go on; the last archive gets the plain question.
TEST_F(ProcessingTest, CancelInABatchAsksWithThreeAnswers)
{
    mode_.PushCommandKind(kShellExtractMany);
    mode_.batchSize = 3;
    archives_.SetCurrentArchivePath(L"C:\\in\\two.zip");
    mode_.ShowProcessingDialog(nullptr);
    struct Case {
        int button;
        // What ConfirmCancel returns: 3840 to stop the current archive, 1 to go on.
        Base::ResultWord answer;
        std::uint32_t stopAll;
    };
    // "Yes" and "Yes to all" return the same answer and differ in stopBatch alone, which tells the
    // batch whether the next archive still runs.
    for (const Case& c : {Case {IDC_CMB_YES, kStop, 0}, Case {IDC_CMB_YES_TO_ALL, kStop, 1}, Case {IDC_CMB_NO, 1, 0}}) {
        SCOPED_TRACE(c.button);
        mode_.stopBatch = 0;
        // Index 1 of 3 is an archive with another one after it, the condition for the box with
        // three answers.
        mode_.batchIndex = 1;
        Base::ResultWord answer = 0;
        RunAnswered(c.button, [&] { answer = Dialog().ConfirmCancel(); });
        EXPECT_EQ(c.answer, answer);
        EXPECT_EQ(c.stopAll, mode_.stopBatch);
    }
    // Index 2 is the last of the three: there is nothing left to spare, so the plain question
    // appears.
    mode_.batchIndex = 2;
    std::wstring question;
    Base::ResultWord answer = 0;
    RunAnswered(IDNO, [&] { answer = Dialog().ConfirmCancel(); }, &question);
    EXPECT_EQ(Text(IDS_PROCESSING_ASK_STOP), question);
    EXPECT_EQ(1u, answer);
    // Back to a single archive, so that the result sent next ends the task instead of starting a
    // wait for more.
    mode_.batchIndex = 0;
    mode_.batchSize = 1;
    EndTask(1);
    mode_.PopCommandKind(kShellExtractMany);
}

// "Yes" in the three-answer box stops the archive that runs; the next one
// runs, and the result comes after the last.
TEST_F(ProcessingTest, StoppingOneArchiveOfABatchRunsTheNext)
{
    SetOption(Option::AutoCloseExtract, 0);
    mode_.PushCommandKind(kShellExtractMany);
    mode_.batchSize = 3;
    mode_.batchIndex = 0;
    TestEngine engine(MediatorWindow(), Dialog(), log_, space_);
    archives_.SetCurrentArchivePath(L"C:\\in\\one.zip");
    engine.Run({{L"a.txt", 1}});
    engine.Join();
    archives_.SetCurrentArchivePath(L"C:\\in\\two.zip");
    engine.hold = true;
    engine.Run({{L"b.txt", 1}, {L"c.txt", 1}});
    // The reports add up over the jobs: one entry of the first archive and the first entry of the
    // second.
    ASSERT_TRUE(PumpUntil([&] { return engine.reports.load() == 2; }));
    RunAnswered(IDC_CMB_YES, [&] { Dialog().SendMessage(WM_COMMAND, IDCANCEL); });
    engine.Join();
    EXPECT_EQ(kStop, engine.ended.load());
    // Zero is what lets the batch go on; the answer applied to the current archive alone.
    EXPECT_EQ(0u, mode_.stopBatch);
    EXPECT_EQ(ProcessingDlg::kNoResult, Dialog().GetResultPage()) << "running on for the next archive";
    // A stopped archive moves the index on just as a finished one does.
    EXPECT_EQ(2u, mode_.batchIndex);
    EXPECT_TRUE(engine.worker.GetPauseGate().IsSet());
    space_.SetStopCode(0); // the next archive has a work space of its own
    archives_.SetCurrentArchivePath(L"C:\\in\\three.zip");
    engine.Run({{L"d.txt", 1}});
    engine.Join();
    EXPECT_EQ(1u, engine.ended.load());
    // a.txt, b.txt and d.txt were begun; c.txt met the stop before it was counted.
    EXPECT_EQ(3, engine.reports.load()) << "the stopped archive's second entry never ran";
    EXPECT_EQ(ProcessingDlg::kExtractResult, Dialog().GetResultPage());
    Dialog().SendMessage(WM_COMMAND, IDCANCEL);
    mode_.PopCommandKind(kShellExtractMany);
}

TEST_F(ProcessingTest, EscapeAsksWhileRunningAndClosesAfterTheEnd)
{
    SetOption(Option::AutoCloseCompress, 0);
    mode_.PushCommandKind(kCommandCompress);
    TestEngine engine(MediatorWindow(), Dialog(), log_, space_);
    engine.hold = true;
    engine.Run({{L"a.txt", 1}, {L"b.txt", 1}});
    ASSERT_TRUE(PumpUntil([&] { return engine.reports.load() == 1; }));
    // Built by hand and passed to PreTranslateMessage, which is where the window sees a key before
    // it is dispatched.
    MSG escape {Window(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    // TRUE means the key was used up. While the job runs that happens with the question, and "No"
    // keeps the window open.
    RunAnswered(IDNO, [&] { EXPECT_TRUE(Dialog().PreTranslateMessage(&escape)); });
    EXPECT_TRUE(::IsWindowVisible(Window()));
    engine.go.Set(true);
    engine.Join();
    EXPECT_EQ(ProcessingDlg::kCompressResult, Dialog().GetResultPage());
    // The same key after the end closes at once; no driver is waiting, so a question here would
    // not be answered.
    EXPECT_TRUE(Dialog().PreTranslateMessage(&escape));
    EXPECT_FALSE(::IsWindowVisible(Window()));
    mode_.PopCommandKind(kCommandCompress);
}

// Preferences pauses, shows the options and resumes unless the user paused.
TEST_F(ProcessingTest, PreferencesPausesAroundTheOptionsDialog)
{
    mode_.PushCommandKind(kCommandExtract);
    TestEngine engine(MediatorWindow(), Dialog(), log_, space_);
    engine.hold = true;
    engine.Run({{L"a.txt", 1}, {L"b.txt", 1}});
    ASSERT_TRUE(PumpUntil([&] { return engine.reports.load() == 1; }));
    bool pausedDuring = false;
    // Runs inside ShowOptions and looks at the gate while the options dialog would be on the
    // screen.
    mode_.duringOptions = [&] { pausedDuring = !engine.worker.GetPauseGate().IsSet(); };
    Dialog().SendMessage(WM_COMMAND, IDC_PRC_PREFERENCES);
    EXPECT_TRUE(pausedDuring);
    // The pause came from Preferences itself, so it is lifted when the options close.
    EXPECT_TRUE(engine.worker.GetPauseGate().IsSet());
    Dialog().SendMessage(WM_COMMAND, IDOK); // the user pauses
    Dialog().SendMessage(WM_COMMAND, IDC_PRC_PREFERENCES);
    EXPECT_FALSE(engine.worker.GetPauseGate().IsSet()) << "stays paused as the user chose";
    EXPECT_EQ(2u, mode_.optionsShown.size());
    // The user's own pause has to be lifted by the same button, or the job would wait at the shut
    // gate and Join would not see its end.
    Dialog().SendMessage(WM_COMMAND, IDOK);
    engine.go.Set(true);
    engine.Join();
    mode_.PopCommandKind(kCommandExtract);
}

// The buttons' usage events follow the header kind the window shows: while
// running, and on the result (Preferences, Open Folder, Close with the
// priority entry chosen).
TEST_F(ProcessingTest, TheButtonsAreCountedByTheHeaderKind)
{
    SetOption(Option::AutoCloseExtract, 0);
    SetOption(Option::AutoCloseCompress, 0);
    SetOption(Option::AutoTestType, 0);
    SetOption(Option::OpenFolderAfterExtract, 0);
    ScratchFolder folder;
    archives_.ClearVolumeNames();
    // A real file, because Open Folder on a compress result checks that the archive is there.
    archives_.SetVolumeName(-1, folder.WriteFile(L"made.zip", "PK"));
    mode_.SetLastOutputFolder(folder.Path());
    struct Case {
        CommandKind kind;
        Base::ResultWord result;
        int header;
        const char* running;  // Preferences while running
        const char* finished; // Preferences on the result
        const char* open;
        const char* close;
        const char* priority; // closed with "Normal Priority (Recommended)"
    };
    // Compressing and converting count their failure pages apart from their success pages, while
    // an extraction uses the same events for headers 11 and 13. The protected folder's Preferences
    // button and priority have no event.
    const Case cases[] = {
        {kCommandCompress, 1, 7, "Qvt80_059", "Qvt80_051", "Qvt80_052", "Qvt80_053", "Qvt80_056"},
        {kCommandCompress, kFailed, 8, "Qvt80_059", "Qvt80_063", "Qvt80_064", "Qvt80_065", "Qvt80_056"},
        {kCommandConvert, 1, 9, "Qvt80_102", "Qvt80_094", "Qvt80_095", "Qvt80_096", "Qvt80_099"},
        {kCommandConvert, kFailed, 10, "Qvt80_102", "Qvt80_106", "Qvt80_107", "Qvt80_108", "Qvt80_099"},
        {kCommandExtract, 1, 11, "Qvt80_087", "Qvt80_079", "Qvt80_080", "Qvt80_081", "Qvt80_084"},
        {kCommandExtract, kFailed, 13, "Qvt80_087", "Qvt80_079", "Qvt80_080", "Qvt80_081", "Qvt80_084"},
        {kShellExtractProtection, 1, 16, nullptr, nullptr, "Qvt80_080", "Qvt80_081", nullptr},
    };
    // A null tag becomes an empty list. Whole lists are compared, so an additional event fails the
    // check as well as an absent one.
    auto only = [](const char* tag) { return tag ? std::vector<std::string> {tag} : std::vector<std::string> {}; };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", result " << c.result);
        log_.GetCollection().Clear();
        mode_.PushCommandKind(c.kind);
        mode_.ShowProcessingDialog(nullptr);
        // Cleared before each press, so that the list holds the events of that one button.
        statistics_.Clear();
        Dialog().SendMessage(WM_COMMAND, IDC_PRC_PREFERENCES);
        EXPECT_EQ(only(c.running), Events(statistics_)) << "running";
        EndTask(c.result);
        ASSERT_EQ(c.header, Dialog().GetHeaderKind());
        statistics_.Clear();
        Dialog().SendMessage(WM_COMMAND, IDC_PRC_PREFERENCES);
        EXPECT_EQ(only(c.finished), Events(statistics_)) << "Preferences";
        statistics_.Clear();
        Dialog().SendMessage(WM_COMMAND, IDOK);
        EXPECT_EQ(only(c.open), Events(statistics_)) << "Open Folder";
        statistics_.Clear();
        Dialog().SendMessage(WM_COMMAND, IDCANCEL);
        // Closing sends the event for the priority entry first and then its own.
        std::vector<std::string> closing = only(c.priority);
        closing.push_back(c.close);
        EXPECT_EQ(closing, Events(statistics_)) << "Close";
        mode_.PopCommandKind(c.kind);
    }
    // Two presses of Preferences in each of the seven cases.
    EXPECT_EQ(14u, mode_.optionsShown.size());
}

// The worker's posted reports reach the progress page through the mode
// manager: the size (32774), the file's progress (32775), the next volume
// (32808) and the whole task's progress (32829).
TEST_F(ProcessingTest, TheWorkersReportsDriveTheProgressPage)
{
    mode_.PushCommandKind(kCommandTest);
    TestEngine engine(MediatorWindow(), Dialog(), log_, space_);
    engine.hold = true;
    engine.totalSize = 1000; // the first volume's size
    archives_.SetCurrentArchivePath(L"C:\\in\\data.z01");
    auto percentBecomes = [&](int percent) {
        return PumpUntil([&] { return Page().TotalPercent() == percent; }, 5000);
    };
    // The second entry has 3000 bytes, lies in a volume of 1000 and is held after 750, so the file
    // and the volume give different percentages.
    engine.Run({{L"a.txt", 1, 1000}, {L"b.txt", 1, 3000, 750, L"C:\\in\\data.z02", 1000}});
    ASSERT_TRUE(PumpUntil([&] { return engine.reports.load() == 1; }));
    // The first entry fills the first volume: 1000 of 1000 bytes.
    EXPECT_TRUE(percentBecomes(100));
    EXPECT_EQ(FormatMessageArgs(Text(IDS_PROGRESS_TOTAL).c_str(), 100), ItemText(Page().m_hWnd, IDC_PRP_TOTAL_LABEL));
    engine.go.Set(true);
    ASSERT_TRUE(PumpUntil([&] { return engine.reports.load() == 2; }));
    // The second volume: its name is the current archive, the gauge shows
    // the progress within it.
    EXPECT_TRUE(PumpUntil([&] { return archives_.GetCurrentArchivePath() == L"C:\\in\\data.z02"; }, 5000));
    // 750 of the second volume's 1000 bytes make 75 % in total, while 750 of the entry's 3000 make
    // 25 % for the file.
    EXPECT_TRUE(percentBecomes(75));
    EXPECT_EQ(FormatMessageArgs(Text(IDS_PROGRESS_TOTAL).c_str(), 75), ItemText(Page().m_hWnd, IDC_PRP_TOTAL_LABEL));
    EXPECT_EQ(FormatMessageArgs(Text(IDS_PROGRESS_CURRENT_FILE).c_str(), 25), ItemText(Page().m_hWnd, IDC_PRP_FILE_LABEL));
    engine.Join();

    // An engine that reports only the whole task.
    engine.hold = true;
    engine.totalSize = 0;
    engine.wholeTaskOnly = true;
    engine.Run({{L"a.txt", 1, 1000, 500}, {L"b.txt", 1, 1000}});
    // The third entry over both jobs. It is held after 500 of the task's 2000 bytes, the 25 %
    // expected next.
    ASSERT_TRUE(PumpUntil([&] { return engine.reports.load() == 3; }));
    EXPECT_TRUE(percentBecomes(25));
    EXPECT_TRUE(Page().IsSingleGauge());
    EXPECT_EQ(FormatMessageArgs(Text(IDS_PROGRESS_PROCESSING).c_str(), L"a.txt"),
              ItemText(Page().m_hWnd, IDC_PRP_FILE_NAME));
    engine.Join();
    mode_.PopCommandKind(kCommandTest);
}

// --- history -------------------------------------------------------------------------------

// Only written files get a row; the archive's record is completed and the
// database released after the last archive.
TEST_F(ProcessingTest, HistoryRowsNameTheWrittenFilesOnly)
{
    ScratchFolder appData;
    ::CreateDirectoryW((appData / L"Quorbel").c_str(), nullptr);
    ::CreateDirectoryW((appData / L"Quorbel\\Mekto").c_str(), nullptr);
    // The file is created where the history looks for it below APPDATA, which is pointed at the
    // scratch folder next.
    const std::wstring database = CreateHistoryDatabase(appData, L"Quorbel\\Mekto\\extraction_history.db");
    wchar_t oldAppData[MAX_PATH] {};
    ::GetEnvironmentVariableW(L"APPDATA", oldAppData, MAX_PATH);
    ::SetEnvironmentVariableW(L"APPDATA", appData.Path().substr(0, appData.Path().size() - 1).c_str());
    // The path is worked out from APPDATA, so it has to be resolved again after the change here
    // and once more after the old value is back.
    ResolveHistoryDbPath();
    ScratchFolder archive;
    archive.WriteFile(L"one.zip", "PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0");
    ScratchFolder output;
    // The files the two written entries left: the record counts their bytes.
    output.WriteFile(L"a.txt", "alpha");
    ::CreateDirectoryW((output / L"d").c_str(), nullptr);
    // 5 bytes in a.txt and 7 here make the 12 expected as the extracted size.
    output.WriteFile(L"d\\e.txt", "epsilon");
    // The trailing separator is cut, and the stored destination is compared in the same form.
    mode_.SetLastOutputFolder(output.Path().substr(0, output.Path().size() - 1));
    archives_.SetCurrentArchivePath(archive / L"one.zip");
    SetOption(Option::AutoCloseExtract, 1);
    mode_.PushCommandKind(kCommandExtract);
    space_.GetPrimaryArchive().SetEntryCount(4);
    space_.GetPrimaryArchive().SetProgressTotal(4096);
    TestEngine engine(MediatorWindow(), Dialog(), log_, space_);
    g_tick = 1000;
    engine.hold = true;
    // Two written entries, one failed and one skipped: the last two must leave neither a row nor a
    // count.
    engine.Run({{L"a.txt", 1}, {L"b.txt", kFailed}, {L"c.txt", Base::Result::Skip}, {L"d\\e.txt", 1}});
    ASSERT_TRUE(PumpUntil([&] { return engine.reports.load() == 1; }));
    // Moved while the job holds after its first entry, so the record has to show 3500 - 1000 =
    // 2500 ms.
    g_tick = 3500; // the task's clock: 2.5 s
    engine.Join();
    mode_.PopCommandKind(kCommandExtract);
    ::SetEnvironmentVariableW(L"APPDATA", oldAppData);
    ResolveHistoryDbPath();

    const std::wstring folder = output.Path().substr(0, output.Path().size() - 1);
    // Ordered by rowid, which is the order of writing, so the rows can be compared one by one.
    const Rows rows = QueryRows(database, "SELECT ExtractedFilePath FROM ExtractFilesInfo ORDER BY rowid");
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(Utf8(folder + L"\\a.txt"), rows[0][0]);
    EXPECT_EQ(Utf8(folder + L"\\d\\e.txt"), rows[1][0]);
    const Rows info = QueryRows(
        database, "SELECT ExtractedDestination, ExtractedCount, ExtractedSize, ElapsedTime FROM ExtractionInfo");
    // One record for the archive, completed with the totals, beside the two rows for its files.
    ASSERT_EQ(1u, info.size());
    EXPECT_EQ(Utf8(folder), info[0][0]);
    EXPECT_EQ("2", info[0][1]) << "the failed and the skipped entry were not extracted";
    EXPECT_EQ("12", info[0][2]);
    EXPECT_EQ("2500", info[0][3]);
    EXPECT_EQ(nullptr, GetHistoryWriter().GetDatabase()) << "the database is released after the last archive";
}

// --- waiting -------------------------------------------------------------------------------

TEST_F(ProcessingTest, WaitUntilClosedReturnsOnTheCloseAndKeepsAQuit)
{
    mode_.PushCommandKind(kCommandExtract);
    mode_.ShowProcessingDialog(nullptr);
    Pump();
    std::atomic<bool> returned {false};
    // The event is set from another thread without any message. A wait that looked at the message
    // queue alone would not wake up.
    std::thread closer([&] {
        ::Sleep(100);
        // No message reaches this thread: the close comes from another.
        Dialog().GetIdleEvent().Set(true);
    });
    ::PostQuitMessage(7);
    // The quit message is already queued when the wait begins. It must neither end the wait nor be
    // swallowed by it.
    const int answer = Dialog().WaitUntilClosed();
    returned = true;
    closer.join();
    EXPECT_EQ(0, answer);
    MSG quit {};
    EXPECT_TRUE(::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit message was lost";
    EXPECT_EQ(7u, quit.wParam);
    // Setting the event did not close the window, so the task is still ended properly here.
    Dialog().Close(1);
    mode_.PopCommandKind(kCommandExtract);
}

// --- result pages --------------------------------------------------------------------------

TEST_F(ProcessingTest, DoubleClickOpensOnlyFilesInsideTheirOutputFolder)
{
    SetOption(Option::AutoCloseExtract, 0);
    std::vector<std::wstring> opened;
    // Takes the place of the shell, so a double click adds to a list instead of starting a
    // program.
    ProcessingMidExtractExecute::SetShellOpen([&](HWND, const std::wstring& path) { opened.push_back(path); });
    mode_.SetLastOutputFolder(L"C:\\out");
    mode_.PushCommandKind(kCommandExtract);
    mode_.ShowProcessingDialog(nullptr);
    Log(L"docs\\a.txt", 1);
    // Joined to C:\out this name would lead to C:\x.txt, and the next one, after going down into
    // docs, to C:\y.txt. Both lie outside the output folder.
    Log(L"..\\x.txt", 1);
    Log(L"docs\\..\\..\\y.txt", 1);
    Log(L"b.txt", 1, 5); // an output folder the list does not have
    EndTask(1);
    ProcessingMidExtractExecute& files = Dialog().GetExtractPage().FilesTab();
    // The names that may not be opened are still listed; it is the opening that is refused.
    ASSERT_EQ(4, files.provider->GetCount());
    for (int row = 0; row < 4; ++row) {
        // The notice the list control would send for a double click on this row, given to the tab
        // directly.
        NMITEMACTIVATE activate {};
        activate.hdr.hwndFrom = files.List().m_hWnd;
        activate.hdr.idFrom = IDC_PRS_TAB_LIST;
        activate.hdr.code = NM_DBLCLK;
        activate.iItem = row;
        files.SendMessage(WM_NOTIFY, IDC_PRS_TAB_LIST, reinterpret_cast<LPARAM>(&activate));
    }
    // Four double clicks and one opened file.
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(L"C:\\out\\docs\\a.txt", opened[0]);
    Dialog().SendMessage(WM_COMMAND, IDCANCEL);
    mode_.PopCommandKind(kCommandExtract);
}

std::vector<std::wstring> DroppedFiles(DWORD* effect)
{
    std::vector<std::wstring> files;
    // An empty list also stands for a clipboard that could not be opened; the comparison in the
    // test then fails.
    if (!::OpenClipboard(nullptr))
        return files;
    if (HANDLE data = ::GetClipboardData(CF_HDROP)) {
        // The names begin pFiles bytes after the start of the structure, one after the other, each
        // with its end mark; an empty name closes the list. They are read as wide characters.
        const auto* drop = static_cast<const DROPFILES*>(::GlobalLock(data));
        const auto* text = reinterpret_cast<const wchar_t*>(reinterpret_cast<const BYTE*>(drop) + drop->pFiles);
        while (*text) {
            files.emplace_back(text);
            text += files.back().size() + 1;
        }
        ::GlobalUnlock(data);
    }
    // The effect tells whether pasting copies (1) or moves (2). It stays as the caller set it when
    // the clipboard has none.
    if (HANDLE data = ::GetClipboardData(::RegisterClipboardFormatW(L"Preferred DropEffect"))) {
        *effect = *static_cast<const DWORD*>(::GlobalLock(data));
        ::GlobalUnlock(data);
    }
    ::CloseClipboard();
    return files;
}

// Volumes Debian's zip split, and a self-extractor beside them.
class CreatedArchive {
public:
    explicit CreatedArchive(ArchiveManager& archives)
    {
        // Without the variable no volume is named, and the test that needs them skips itself.
        const wchar_t* directory = _wgetenv(L"MEKTO_PROCESSING_VOLUMES");
        if (!directory)
            return;
        const std::wstring folder = directory;
        for (const wchar_t* name : {L"data.z01", L"data.z02", L"data.zip"}) {
            const std::wstring path = folder + L"\\" + name;
            // Stops at the first file that is not there. Fewer than three volumes then make the
            // test skip instead of fail.
            if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
                return;
            archives.SetVolumeName(-1, path);
            volumes.push_back(path);
        }
        sfx = folder + L"\\data.exe";
        // The self-extractor is set through a call of its own, which keeps it apart from the split
        // volumes.
        archives.SetVolumeNameAt(-1, sfx);
    }
    std::vector<std::wstring> volumes;
    std::wstring sfx;
};

TEST_F(ProcessingTest, CompressResultCopiesMailsAndTestsTheCreatedFiles)
{
    CreatedArchive created(archives_);
    if (created.volumes.size() != 3)
        GTEST_SKIP() << "runs with the volumes the host split (ProcessingDlgChecks)";
    SetOption(Option::AutoCloseCompress, 0);
    SetOption(Option::AutoTestType, 0);
    mode_.PushCommandKind(kCommandCompress);
    mode_.ShowProcessingDialog(nullptr);
    EndTask(1);
    ASSERT_EQ(ProcessingDlg::kCompressResult, Dialog().GetResultPage());
    EXPECT_EQ(7, Dialog().GetHeaderKind());
    ProcessingMidCompressPage& page = Dialog().GetCompressPage();
    // The expected order is the volumes first and the self-extractor last.
    std::vector<std::wstring> all = created.volumes;
    all.push_back(created.sfx);

    page.SendMessage(WM_COMMAND, IDC_PRS_COPY);
    DWORD effect = 0;
    EXPECT_EQ(all, DroppedFiles(&effect));
    EXPECT_EQ(1u, effect);
    EXPECT_TRUE(page.IsCopied());
    // Cutting is offered as a key: the message names X, and Ctrl is read from the thread's key
    // state, which is prepared below.
    MSG cut {Window(), WM_KEYDOWN, 'X', 0, 0, {}};
    BYTE keys[256] {};
    ::GetKeyboardState(keys);
    BYTE pressed[256];
    std::copy(std::begin(keys), std::end(keys), pressed);
    // The high bit marks a key as held down. The saved state is put back right after the key, so
    // that Ctrl does not stay down for what follows.
    pressed[VK_CONTROL] = 0x80;
    ::SetKeyboardState(pressed);
    EXPECT_TRUE(Dialog().PreTranslateMessage(&cut));
    ::SetKeyboardState(keys);
    // Reset, so that the 1 from the copy cannot pass for an answer.
    effect = 0;
    EXPECT_EQ(all, DroppedFiles(&effect));
    EXPECT_EQ(2u, effect);

    mode_.startedJobs.clear();
    page.SendMessage(WM_COMMAND, IDC_PRS_MAIL);
    page.SendMessage(WM_COMMAND, IDC_PRS_TEST);
    ASSERT_EQ(2u, mode_.startedJobs.size());
    EXPECT_EQ(TestMode::kMailJob, mode_.startedJobs[0].kind);
    // The mail gets the self-extractor as well, while the test further down gets the volumes
    // without it.
    EXPECT_EQ(all, mode_.startedJobs[0].paths);
    EXPECT_EQ(TestMode::kTestJob, mode_.startedJobs[1].kind);
    EXPECT_EQ(created.volumes, mode_.startedJobs[1].paths);
    // A test started with the button has mode 0; one started from the question after compressing
    // has mode 1.
    EXPECT_EQ(0, mode_.startedJobs[1].mode);
    const std::vector<std::string> events = Events(statistics_);
    for (const char* tag : {"Qvt80_048", "Qvt80_049", "Qvt80_050"})
        EXPECT_EQ(1, CountOf(events, tag)) << tag;

    // The files are where Explorer is shown them.
    DialogTest::Launcher().starts.clear();
    Dialog().SendMessage(WM_COMMAND, IDOK);
    ASSERT_EQ(1u, DialogTest::Launcher().starts.size());
    // Explorer is started with the first volume in its parameters.
    EXPECT_NE(std::wstring::npos, DialogTest::Launcher().starts[0].parameters.find(created.volumes[0]));
    Dialog().SendMessage(WM_COMMAND, IDCANCEL);
    mode_.PopCommandKind(kCommandCompress);
}

// The copy button's balloon: the hint until a copy, then the copied text,
// shown at once after the copy and popped by the page's timer; once shown it
// waits a second again before it comes back.
std::vector<UINT>* g_tipMessages = nullptr;
// The tooltip's own procedure. It is set when the recorder is installed and used to pass each
// message on.
WNDPROC g_tipProcedure = nullptr;
// Notes 1 for activating, 0 for deactivating and 2 for popping, and then lets the tooltip do its
// work, so its state changes as usual.
LRESULT CALLBACK RecordTip(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (g_tipMessages && (message == TTM_ACTIVATE || message == TTM_POP))
        g_tipMessages->push_back(message == TTM_ACTIVATE ? (wParam ? 1u : 0u) : 2u);
    return ::CallWindowProcW(g_tipProcedure, window, message, wParam, lParam);
}

TEST_F(ProcessingTest, TheCopyBalloonTellsWhatTheCopyDid)
{
    SetOption(Option::AutoCloseCompress, 0);
    SetOption(Option::AutoTestType, 0);
    ScratchFolder folder;
    archives_.ClearVolumeNames();
    archives_.SetVolumeName(-1, folder.WriteFile(L"made.zip", "PK"));
    mode_.PushCommandKind(kCommandCompress);
    mode_.ShowProcessingDialog(nullptr);
    EndTask(1);
    ProcessingMidCompressPage& page = Dialog().GetCompressPage();
    const HWND tip = page.TipWindow();
    ASSERT_NE(nullptr, tip);
    std::vector<UINT> messages;
    // The recorder's list is in place before the procedure is exchanged.
    g_tipMessages = &messages;
    g_tipProcedure = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(tip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordTip)));
    // Asks the page for its text the way a tooltip does; the id is the handle of the copy button,
    // which is how the tool is registered.
    auto askText = [&] {
        NMTTDISPINFOW info {};
        info.hdr.hwndFrom = tip;
        info.hdr.idFrom = reinterpret_cast<UINT_PTR>(::GetDlgItem(page.m_hWnd, IDC_PRS_COPY));
        info.hdr.code = TTN_NEEDTEXTW;
        page.SendMessage(WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
        return std::wstring(info.lpszText ? info.lpszText : L"");
    };
    EXPECT_EQ(Text(IDS_PRS_COPY_HINT), askText());
    EXPECT_EQ(300, ::SendMessageW(tip, TTM_GETMAXTIPWIDTH, 0, 0));

    page.SendMessage(WM_COMMAND, IDC_PRS_COPY);
    EXPECT_TRUE(page.IsCopied());
    // A delay of 0 makes the balloon appear without the pointer having to rest on the button
    // again.
    EXPECT_EQ(0, ::SendMessageW(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0)) << "shown at once after the copy";
    EXPECT_EQ(std::vector<UINT> {1u}, messages) << "activated";
    EXPECT_EQ(Text(IDS_PRS_COPIED), askText());
    // As the balloon sends it: the tool's window is the id.
    const UINT_PTR tool = reinterpret_cast<UINT_PTR>(::GetDlgItem(page.m_hWnd, IDC_PRS_COPY));
    NMHDR shown {tip, tool, TTN_SHOW};
    page.SendMessage(WM_NOTIFY, tool, reinterpret_cast<LPARAM>(&shown));
    // The notice that the balloon was shown restores the usual delay of 1000 ms.
    EXPECT_EQ(1000, ::SendMessageW(tip, TTM_GETDELAYTIME, TTDT_INITIAL, 0));

    // The page's timer pops the balloon and deactivates it, once.
    page.SendMessage(WM_TIMER, ProcessingMidCompressPage::kTipTimer);
    // After the activation come the pop and the deactivation, in this order.
    EXPECT_EQ((std::vector<UINT> {1u, 2u, 0u}), messages);
    // KillTimer answers FALSE when there is no such timer, so the page must have ended it itself.
    EXPECT_FALSE(::KillTimer(page.m_hWnd, ProcessingMidCompressPage::kTipTimer)) << "the timer ended itself";
    EXPECT_EQ(Text(IDS_PRS_COPIED), askText()) << "the copied text stays";

    ::SetWindowLongPtrW(tip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_tipProcedure));
    // Cleared after the tooltip has its own procedure back, since the list is a local of this
    // test.
    g_tipMessages = nullptr;
    Dialog().SendMessage(WM_COMMAND, IDCANCEL);
    mode_.PopCommandKind(kCommandCompress);
}

TEST_F(ProcessingTest, CompressFailureListsTheFailedEntries)
{
    SetOption(Option::AutoCloseCompress, 0);
    mode_.PushCommandKind(kCommandCompress);
    TestEngine engine(MediatorWindow(), Dialog(), log_, space_);
    // The entries' results alone would leave the job successful; the failure page needs a failed
    // job.
    engine.jobResult = kFailed;
    engine.Run({{L"a.txt", 1}, {L"b.txt", kFailed}});
    engine.Join();
    ASSERT_EQ(ProcessingDlg::kFailureResult, Dialog().GetResultPage());
    EXPECT_EQ(8, Dialog().GetHeaderKind());
    // The list holds the failed entry alone, while the line below counts both: 2 in total, 1
    // successful, 1 failed.
    EXPECT_EQ(1, Dialog().GetFailurePage().List().GetItemCount());
    EXPECT_EQ(FormatMessageArgs(Text(IDS_PRS_RESULT_WITH_FAILURES).c_str(), 2, 1, 1),
              ItemText(Dialog().GetFailurePage().m_hWnd, IDC_PRS_FAILURE_RESULT));
    Dialog().SendMessage(WM_COMMAND, IDCANCEL);
    EXPECT_EQ(0u, log_.GetListenerCount());
    mode_.PopCommandKind(kCommandCompress);
}

// A row wider than the list keeps its whole text: the text column takes the
// row's width and the list scrolls sideways instead of cutting the reason.
TEST_F(ProcessingTest, AFailureRowWiderThanTheListScrollsSideways)
{
    SetOption(Option::AutoCloseCompress, 0);
    mode_.PushCommandKind(kCommandCompress);
    TestEngine engine(MediatorWindow(), Dialog(), log_, space_);
    engine.jobResult = kFailed;
    // 7 + 120 + 4 = 131 characters, and a wide letter, to go beyond the list's width.
    const std::wstring name = L"folder\\" + std::wstring(120, L'w') + L".txt";
    engine.Run({{L"a.txt", 1}, {name.c_str(), kFailed}});
    engine.Join();
    ASSERT_EQ(ProcessingDlg::kFailureResult, Dialog().GetResultPage());
    OutputVirtualListCtrl& list = Dialog().GetFailurePage().List();
    ASSERT_EQ(1, list.GetItemCount());
    // The text stands in the second column when the list has two, else in the first.
    const int column = list.m_twoColumns ? 1 : 0;
    const CString text = list.GetItemText(0, column);
    CRect client;
    list.GetClientRect(&client);
    const int textWidth = ListView_GetStringWidth(list.m_hWnd, text.GetString());
    // Makes sure the row really is too wide; with a shorter text the checks below would prove
    // nothing.
    ASSERT_GT(textWidth, client.Width()) << "the fixture's row is wider than the list";
    EXPECT_GE(list.GetColumnWidth(column), textWidth);
    SCROLLINFO scroll {sizeof(scroll), SIF_RANGE | SIF_PAGE};
    EXPECT_TRUE(::GetScrollInfo(list.m_hWnd, SB_HORZ, &scroll));
    // nMax is the last position, counted from 0, so the range is nMax + 1. A range larger than one
    // page means there is something to scroll.
    EXPECT_GT(scroll.nMax + 1, static_cast<int>(scroll.nPage)) << "the list scrolls sideways";
    DialogTest::Photograph(Dialog().m_hWnd, L"processing-failure-wide-row");
    Dialog().SendMessage(WM_COMMAND, IDCANCEL);
    mode_.PopCommandKind(kCommandCompress);
}

// Option 117 = 1 offers a test only for volumes larger than 500 MB.
TEST_F(ProcessingTest, ArchiveTestIsOfferedForVolumesAboveTheSize)
{
    SetOption(Option::AutoCloseCompress, 1);
    SetOption(Option::AutoTestType, 1);
    ScratchFolder folder;
    // 500 * 1024 * 1024 is 524288000. A file of exactly that size is not offered a test, one byte
    // more is.
    for (const std::uint64_t size : {524288000ull, 524288001ull}) {
        SCOPED_TRACE(size);
        const std::wstring path = folder / (L"big" + std::to_wstring(size) + L".zip");
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        LARGE_INTEGER end {};
        // Moving the end of the file gives it its size without writing the data.
        end.QuadPart = static_cast<LONGLONG>(size);
        ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
        ::SetEndOfFile(file);
        ::CloseHandle(file);
        archives_.ClearVolumeNames();
        archives_.SetVolumeName(-1, path);
        mode_.startedJobs.clear();
        SetOption(Option::AutoCloseCompress, 0);
        mode_.PushCommandKind(kCommandCompress);
        mode_.ShowProcessingDialog(nullptr);
        // At the limit no question may appear, so no driver waits for one and the task's end is
        // sent directly.
        if (size == 524288000ull) {
            EndTask(1);
            EXPECT_TRUE(mode_.startedJobs.empty());
        } else {
            std::wstring question;
            // The driver has to be there first: the question comes up while the result is being
            // handled.
            std::thread driver = Answer(IDYES, &question);
            EndTask(1);
            driver.join();
            EXPECT_EQ(Text(IDS_PRS_ASK_TEST), question);
            ASSERT_EQ(1u, mode_.startedJobs.size());
            EXPECT_EQ(TestMode::kTestJob, mode_.startedJobs[0].kind);
            EXPECT_EQ(std::vector<std::wstring> {path}, mode_.startedJobs[0].paths);
            // Mode 1 marks the test that was offered, as against the 0 of the page's own button.
            EXPECT_EQ(1, mode_.startedJobs[0].mode);
        }
        Dialog().SendMessage(WM_COMMAND, IDCANCEL);
        mode_.PopCommandKind(kCommandCompress);
        ::DeleteFileW(path.c_str());
    }
}

TEST_F(ProcessingTest, OpenFolderAfterTheVolumeWasDeletedWarnsAndOpensNothing)
{
    SetOption(Option::AutoCloseCompress, 0);
    ScratchFolder folder;
    archives_.ClearVolumeNames();
    // The path is named as the archive's volume, but no file is written to it, which is how a
    // deleted volume looks to the window.
    archives_.SetVolumeName(-1, folder / L"gone.zip");
    mode_.PushCommandKind(kCommandCompress);
    mode_.ShowProcessingDialog(nullptr);
    EndTask(1);
    DialogTest::Launcher().starts.clear();
    std::wstring message;
    // The first IDOK answers the warning; the command sent inside is the Open Folder button, which
    // carries the same id.
    RunAnswered(IDOK, [&] { Dialog().SendMessage(WM_COMMAND, IDOK); }, &message);
    EXPECT_EQ(Text(IDS_FILE_NOT_FOUND), message);
    EXPECT_TRUE(DialogTest::Launcher().starts.empty());
    Dialog().SendMessage(WM_COMMAND, IDCANCEL);
    mode_.PopCommandKind(kCommandCompress);
}

// --- first show ----------------------------------------------------------------------------

TEST_F(ProcessingTest, TheFirstShowMakesRoomForTheBannerOncePerWindow)
{
    // The second task uses the same window: its size must be the same as after the first, so the
    // room for the banner is not added again.
    for (int task = 0; task < 2; ++task) {
        SCOPED_TRACE(task);
        mode_.PushCommandKind(kCommandTest);
        mode_.ShowProcessingDialog(nullptr);
        // The banner is prepared after the window is shown, so the layout is measured once the
        // header reports it.
        EXPECT_TRUE(PumpUntil([&] { return Dialog().GetHeaderPage().banner; }, 5000));
        Pump();
        CRect client;
        ::GetClientRect(Window(), &client);
        EXPECT_EQ(719, client.Width());
        EXPECT_EQ(427, client.Height());
        ASSERT_NE(nullptr, Dialog().GetBannerHost());
        CRect host;
        ::GetWindowRect(Dialog().GetBannerHost(), &host);
        EXPECT_EQ(300, host.Width());
        EXPECT_EQ(250, host.Height());
        EndTask(1);
        mode_.PopCommandKind(kCommandTest);
    }
    // One event for the two tasks together, since the window made its room once.
    EXPECT_EQ(1, CountOf(Events(statistics_), "Qvt1217_002"));
    CRect header;
    ::GetWindowRect(::GetDlgItem(Window(), IDC_PRC_HEADER), &header);
    EXPECT_EQ(CSize(719, 80), header.Size());

    // A second window whose banner the library refuses: no host, the size stays.
    statistics_.Reject(L"VyBanner_CreateAreaEx");
    // A new window goes through its own first show, which is why the event is counted a second
    // time below although no banner comes.
    ProcessingDlg other(&main_);
    ASSERT_TRUE(other.Create(IDD_PROCESSING, &main_));
    other.BeginTaskAs(3);
    EXPECT_TRUE(PumpUntil([&] { return other.GetHeaderPage().banner; }, 5000));
    CRect client;
    ::GetClientRect(other.m_hWnd, &client);
    // The room is made whether or not the library delivers a banner to put there.
    EXPECT_EQ(719, client.Width());
    EXPECT_EQ(nullptr, other.GetBannerHost());
    EXPECT_EQ(2, CountOf(Events(statistics_), "Qvt1217_002"));
    other.Close(1);
    statistics_.Reject(L"");
}

// --- templates -----------------------------------------------------------------------------

TEST(ProcessingTemplates, BothLanguagesCarryTheSameControls)
{
    for (const UINT id : {IDD_PROCESSING, IDD_PROCESSING_TOP, IDD_PROCESSING_PROGRESS, IDD_PROCESSING_COMPRESS,
                          IDD_PROCESSING_EXTRACT, IDD_PROCESSING_EXTRACT_TAB, IDD_PROCESSING_FAILURE}) {
        SCOPED_TRACE(id);
        // The ids are compared as lists, so the order of the controls has to agree as well as
        // their set.
        const std::vector<DWORD> english = ControlIds(id, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        const std::vector<DWORD> korean = ControlIds(id, MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN));
        EXPECT_EQ(english, korean);
        // For this template an empty list is allowed; the others must have controls, or two empty
        // lists would pass as equal.
        if (id != IDD_PROCESSING_TOP) {
            EXPECT_FALSE(english.empty());
        }
    }
    for (const UINT id : {IDS_PRS_ASK_TEST, IDS_PRS_TAB_ALL, IDS_PRS_TAB_BREAKDOWN, IDS_PRS_TAB_ERRORS, IDS_PRS_RESULT,
                          IDS_PRS_RESULT_WITH_FAILURES, IDS_PRS_COPY_FAILED, IDS_PRS_COPY_HINT, IDS_PRS_COPIED,
                          IDS_PRS_ERRORS_COUNT, IDS_PRS_FILES_COUNT, IDS_PRS_BREAKDOWN_COUNT, IDS_PRS_VIRUS_CHECK,
                          IDS_PRS_CHECK_WITH_OMBRA}) {
        // Each language is asked for by itself, so a text that was translated in one of them alone
        // is found out.
        for (const LANGID language :
             {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN)}) {
            EXPECT_FALSE(StringInLanguage(id, language).empty()) << id << " in " << language;
        }
    }
    // 18 header kinds, each with a picture for the window with the banner and one for the window
    // without.
    for (int kind = 1; kind <= 18; ++kind) {
        for (const bool banner : {false, true}) {
            EXPECT_NE(nullptr, LoadPngResource(ProcessingTopPage::HeaderPicture(kind, banner), AfxGetResourceHandle()))
                << kind << banner;
        }
    }
}

// --- pictures ------------------------------------------------------------------------------

// Running (the second file at 40 %), paused, completing; then the file list.
TEST_F(ProcessingScreenshot, AnExtractionRunningPausedCompletingAndItsFiles)
{
    TestEngine engine(MediatorWindow(), Dialog(), log_, space_);
    mode_.PushCommandKind(kCommandExtract);
    engine.hold = true;
    archives_.SetCurrentArchivePath(L"C:\\in\\report.zip");
    // The second file is held after 400 of its 1000 bytes. With the first file done that makes
    // 1400 of 2000, the 70 % and 40 % expected below.
    engine.Run({{L"chapter one.docx", 1, 1000}, {L"chapter two.docx", 1, 1000, 400}});
    ASSERT_TRUE(PumpUntil([&] { return engine.reports.load() == 1; }));
    PumpUntil([&] { return Dialog().GetHeaderPage().banner; }, 5000);
    // Moved while the job holds between the two files, so the time in the picture is the same in
    // each run.
    g_tick += 12000; // twelve seconds into the task
    engine.go.Set(true);
    ASSERT_TRUE(PumpUntil([&] { return engine.reports.load() == 2; }));
    EXPECT_TRUE(ShowsPercents(70, 40)) << "the labels follow the gauges: "
                                       << Utf8(ItemText(Page().m_hWnd, IDC_PRP_TOTAL_LABEL)) << ", "
                                       << Utf8(ItemText(Page().m_hWnd, IDC_PRP_FILE_LABEL));
    EXPECT_EQ(L"chapter two.docx", ItemText(Page().m_hWnd, IDC_PRP_FILE_NAME));
    Shoot(L"running");
    Dialog().SendMessage(WM_COMMAND, IDOK);
    Shoot(L"paused");
    // The second press resumes; with the gate left shut the job could not go on to its end.
    Dialog().SendMessage(WM_COMMAND, IDOK);
    // Called by the test itself while the job still holds, because in a normal run the completing
    // state passes too quickly to be pictured.
    Page().Finish();
    Shoot(L"completing");
    engine.Join();
    EXPECT_EQ(FormatMessageArgs(Text(IDS_PRS_RESULT).c_str(), 2, 2, 0),
              ItemText(Dialog().GetExtractPage().m_hWnd, IDC_PRS_EXTRACT_RESULT));
    Shoot(L"extract-files");
    Dialog().SendMessage(WM_COMMAND, IDCANCEL);
    mode_.PopCommandKind(kCommandExtract);
}

// Failed entries: the error tab; a failure without error rows: the task
// breakdown.
TEST_F(ProcessingScreenshot, AnExtractionsFailures)
{
    TestEngine engine(MediatorWindow(), Dialog(), log_, space_);
    mode_.PushCommandKind(kCommandExtract);
    archives_.SetCurrentArchivePath(L"C:\\in\\report.zip");
    engine.Run({{L"chapter one.docx", 1}, {L"chapter two.docx", kFailed}});
    engine.Join();
    // The job succeeded but one entry failed, so the tab with the errors is in front.
    EXPECT_EQ(2, Dialog().GetExtractPage().Tabs().GetCurSel());
    Shoot(L"extract-errors");
    Dialog().SendMessage(WM_COMMAND, IDCANCEL);
    log_.GetCollection().Clear();
    // Now the job fails although its one entry succeeds: there is no error row to show, and the
    // breakdown opens.
    engine.jobResult = kFailed;
    engine.Run({{L"chapter one.docx", 1}});
    engine.Join();
    engine.jobResult = 1;
    EXPECT_EQ(1, Dialog().GetExtractPage().Tabs().GetCurSel());
    Shoot(L"extract-breakdown");
    Dialog().SendMessage(WM_COMMAND, IDCANCEL);
    mode_.PopCommandKind(kCommandExtract);
}

// Compress: an engine with whole-task progress only, its success and its
// failure.
TEST_F(ProcessingScreenshot, ACompressionWithWholeTaskProgressItsSuccessAndFailure)
{
    TestEngine engine(MediatorWindow(), Dialog(), log_, space_);
    archives_.SetCurrentArchivePath(L"C:\\in\\report.zip");
    mode_.PushCommandKind(kCommandCompress);
    engine.hold = true;
    engine.wholeTaskOnly = true;
    engine.Run({{L"photos\\beach.jpg", 1, 1000, 600}});
    ASSERT_TRUE(PumpUntil([&] { return engine.reports.load() == 1; }));
    // 600 of 1000 bytes; -1 leaves out the file label, which plays no part with one gauge.
    EXPECT_TRUE(ShowsPercents(60, -1));
    EXPECT_TRUE(Page().IsSingleGauge());
    Shoot(L"single-gauge");
    engine.Join();
    // The next job reports file by file again.
    engine.wholeTaskOnly = false;
    Shoot(L"compress-done");
    Dialog().SendMessage(WM_COMMAND, IDCANCEL);
    log_.GetCollection().Clear();
    engine.jobResult = kFailed;
    engine.Run({{L"beach.jpg", kFailed}});
    engine.Join();
    Shoot(L"compress-failed");
    Dialog().SendMessage(WM_COMMAND, IDCANCEL);
    mode_.PopCommandKind(kCommandCompress);
}

// The pictures and the layout once more in a child process at 144 DPI, a
// child per group of pictures.
void ExpectAChildAt144DotsPerInch(const wchar_t* filter)
{
    // The skip returns from this helper; its callers do nothing after it, so the whole test ends
    // there.
    if (KoreanInterfaceRun())
        GTEST_SKIP() << "the English run covers it";
    // The child process runs the tests the filter names at the given DPI; its exit code is 0 when
    // they passed.
    EXPECT_EQ(0u, RunSelfAtDpi(144, filter));
}

TEST(ProcessingDpi, At144DotsPerInchAnExtractionRunningPausedCompletingAndItsFiles)
{
    // The filter spells out the fixture and the test, so a test that is renamed needs this text
    // changed with it. The same goes for the calls below.
    ExpectAChildAt144DotsPerInch(L"ProcessingScreenshot.AnExtractionRunningPausedCompletingAndItsFiles");
}

TEST(ProcessingDpi, At144DotsPerInchAnExtractionsFailures)
{
    ExpectAChildAt144DotsPerInch(L"ProcessingScreenshot.AnExtractionsFailures");
}

TEST(ProcessingDpi, At144DotsPerInchACompressionWithWholeTaskProgressItsSuccessAndFailure)
{
    ExpectAChildAt144DotsPerInch(L"ProcessingScreenshot.ACompressionWithWholeTaskProgressItsSuccessAndFailure");
}

TEST(ProcessingDpi, At144DotsPerInchTheLayoutScales)
{
    // The asterisk takes in each test of the fixture whose name begins with DpiChild.
    ExpectAChildAt144DotsPerInch(L"ProcessingTest.DpiChild*");
}

// Run by ProcessingDpi in a child process at 144 DPI: the banner layout scales.
TEST_F(ProcessingTest, DpiChildScalesTheLayout)
{
    // 0 outside a child run: the layout at 96 DPI is covered by the test of the first show.
    const int dpi = ChildDpi();
    if (dpi == 0)
        GTEST_SKIP() << "runs in the child process of ProcessingDpi";
    mode_.PushCommandKind(kCommandTest);
    mode_.ShowProcessingDialog(nullptr);
    PumpUntil([&] { return Dialog().GetHeaderPage().banner; }, 5000);
    CRect client;
    ::GetClientRect(Window(), &client);
    // At 144 DPI the 719 by 427 of the plain layout become 1078.5 by 640.5, which MulDiv rounds to
    // 1079 by 641.
    EXPECT_EQ(::MulDiv(719, dpi, 96), client.Width());
    EXPECT_EQ(::MulDiv(427, dpi, 96), client.Height());
    EndTask(1);
    mode_.PopCommandKind(kCommandTest);
}

} // namespace
