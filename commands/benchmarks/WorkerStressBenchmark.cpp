// Drives the archive worker through about a thousand test jobs of a small
// ZIP the way the windows do, and the ways they go wrong: jobs that run to
// their end, commands dropped right after the hand-over, workers stopped in
// the middle of a job, workers restarted from a window's handler while the
// UI thread waits for the job, jobs the user pauses inside or after the work,
// and jobs dropped or stopped while a question they posted waits unanswered.
// Prompts the jobs send or post to a window of the UI thread are answered at
// random. Everything is chosen by a fixed seed, so a run repeats its plan of
// jobs (their results and the answers vary with timing). A watchdog
// ends the program with exit code 2 when a job does not come back within a
// minute; otherwise it prints what it did and exits with 0.
//
// Argument: the program folder holding Formats\ and Coders\ (default: the
// bin folder beside this program's folder).

#include "commands/ArcCmdBase.h"
#include "commands/ArchiveDevice.h"
#include "commands/ArchiveEventHandlerIntf.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "commands/CmdOpenBase.h"
#include "commands/CmdTestBase.h"
#include "commands/CommandEnvironment.h"
#include "commands/PromptTicket.h"
#include "commands/WorkerPrompts.h"
#include "engine/Dezodora.h"
#include "platform/MessageWait.h"
#include "platform/tests/HarnessHelpers.h"

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kJobs = 1000;
constexpr std::uint32_t kSeed = 20261217u;
constexpr DWORD kHangMs = 60000;
constexpr UINT kAskMessage = WM_APP + 1;
constexpr UINT kResumeMessage = WM_APP + 2;
constexpr UINT kRestartMessage = WM_APP + 3;
constexpr UINT kPostedAskMessage = WM_APP + 4;

// --- a small ZIP of stored entries ---------------------------------------------

std::uint32_t Crc32(const std::string& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void Put(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string SmallZip()
{
    std::string zip;
    std::string central;
    int count = 0;
    for (int index = 0; index < 6; ++index) {
        const std::string name = "file" + std::to_string(index) + ".txt";
        const std::string data = "entry " + std::to_string(index) + " of the stress archive\n";
        const std::uint32_t crc = Crc32(data);
        const std::uint32_t offset = static_cast<std::uint32_t>(zip.size());
        Put(zip, 0x04034b50, 4), Put(zip, 10, 2), Put(zip, 0, 2), Put(zip, 0, 2), Put(zip, 0, 2);
        Put(zip, 0x5921, 2), Put(zip, crc, 4), Put(zip, data.size(), 4), Put(zip, data.size(), 4);
        Put(zip, name.size(), 2), Put(zip, 0, 2);
        zip += name + data;
        Put(central, 0x02014b50, 4), Put(central, 20, 2), Put(central, 10, 2), Put(central, 0, 2);
        Put(central, 0, 2), Put(central, 0, 2), Put(central, 0x5921, 2), Put(central, crc, 4);
        Put(central, data.size(), 4), Put(central, data.size(), 4), Put(central, name.size(), 2);
        Put(central, 0, 2), Put(central, 0, 2), Put(central, 0, 2), Put(central, 0, 2), Put(central, 0, 4);
        Put(central, offset, 4);
        central += name;
        ++count;
    }
    const std::uint32_t centralOffset = static_cast<std::uint32_t>(zip.size());
    zip += central;
    Put(zip, 0x06054b50, 4), Put(zip, 0, 2), Put(zip, 0, 2), Put(zip, count, 2), Put(zip, count, 2);
    Put(zip, central.size(), 4), Put(zip, centralOffset, 4), Put(zip, 0, 2);
    return zip;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL done = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
    return done && written == bytes.size();
}

// --- what the run counts --------------------------------------------------------

struct Tally {
    std::mutex lock;
    std::map<std::string, std::map<Base::ResultWord, int>> resultsByKind;
    std::atomic<int> prompts {0};
    std::atomic<int> pausesInside {0};
    std::atomic<int> pausesAfter {0};
    std::atomic<int> restartsInWait {0};
    std::atomic<int> stops {0};
    std::atomic<int> postedAnswered {0};
    std::atomic<int> postedWithdrawn {0};
    std::atomic<int> lateQuestionsDropped {0};
    std::map<LRESULT, int> answers;

    void Result(const std::string& kind, Base::ResultWord result)
    {
        std::lock_guard<std::mutex> hold(lock);
        ++resultsByKind[kind][result];
    }
};

// --- the UI thread's window and the jobs' handler ----------------------------------

struct UiState {
    HWND window = nullptr;
    std::mt19937* random = nullptr;
    Tally* tally = nullptr;
    ArchiveManager* manager = nullptr;
};
UiState g_ui;

LRESULT CALLBACK UiProcedure(HWND window, UINT message, WPARAM first, LPARAM second)
{
    switch (message) {
    case kAskMessage: {
        // A prompt the user answers: yes, no, all or cancel.
        const LRESULT answer = static_cast<LRESULT>((*g_ui.random)() % 4);
        std::lock_guard<std::mutex> hold(g_ui.tally->lock);
        ++g_ui.tally->answers[answer];
        return answer;
    }
    case kPostedAskMessage: {
        // A question posted with a ticket, answered only while its job waits.
        int answer = 0;
        const PromptTicket::Claim claim = PromptTicket::ClaimRecord(reinterpret_cast<const void*>(first), nullptr);
        if (claim.kind != PromptTicket::Claim::Claimed) {
            ++g_ui.tally->lateQuestionsDropped;
            return 0;
        }
        answer = static_cast<int>((*g_ui.random)() % 4);
        PromptTicket::AnswerRecord(reinterpret_cast<const void*>(first), claim,
                                   [&] { *reinterpret_cast<int*>(first) = answer; });
        return 0;
    }
    case kResumeMessage:
        // The user presses Resume, on the worker the window still shows.
        for (ArchiveWorker* worker : g_ui.manager->GetWorkers()) {
            if (worker == reinterpret_cast<ArchiveWorker*>(first))
                worker->GetPauseGate().Set(true);
        }
        return 0;
    case kRestartMessage:
        // A handler that restarts the workers while the UI thread waits for a job.
        g_ui.manager->StartWorkers();
        ++g_ui.tally->restartsInWait;
        return 0;
    default:
        return ::DefWindowProcW(window, message, first, second);
    }
    (void)second;
}

enum class Pause { kNone, kInside, kAfterResult };

class StressHandler : public ArchiveEventHandlerIntf {
public:
    std::atomic<int> promptEvery {0}; // 0: no prompts; n: one prompt every n entries
    std::atomic<int> pause {static_cast<int>(Pause::kNone)};
    // 1: the next entry posts a question and waits for it, or for the stop.
    std::atomic<int> postQuestion {0};
    // Set once that question is posted.
    HANDLE questionPosted = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Tally* tally = nullptr;

    Base::ResultWord OnJobState(ArcCmdBase*, srnd::PhaseBeginRecord*) override { return 1; }
    Base::ResultWord OnJobResultBegin(ArcCmdBase*, srnd::PhaseEndRecord*) override { return 1; }
    Base::ResultWord OnJobResult(ArcCmdBase* command, srnd::PhaseEndRecord*) override
    {
        ArchiveWorker* worker = command ? command->GetWorker() : nullptr;
        if (worker && pause.exchange(static_cast<int>(Pause::kNone)) == static_cast<int>(Pause::kAfterResult)) {
            // As the job-result handler does: the worker stays until the window lets it go.
            worker->GetPauseGate().Set(false);
            ++tally->pausesAfter;
            ::PostMessageW(g_ui.window, kResumeMessage, reinterpret_cast<WPARAM>(worker), 0);
        }
        return 1;
    }
    Base::ResultWord OnItemBegin(ArcCmdBase* command, srnd::ItemBeginRecord*) override
    {
        const int every = promptEvery.load();
        if (every > 0 && ++entries_ % every == 0) {
            ::SendMessageW(g_ui.window, kAskMessage, 0, 0);
            ++tally->prompts;
        }
        if (command && postQuestion.exchange(0)) {
            // As the password and warning questions do: posted, since the
            // UI thread may be in a wait that serves only sent messages.
            int answer = -1;
            PromptTicket ticket(&answer);
            if (::PostMessageW(g_ui.window, kPostedAskMessage, reinterpret_cast<WPARAM>(&answer), 0)) {
                ::SetEvent(questionPosted);
                ArchiveWorker* asking = command->GetWorker();
                const HANDLE stops[2] = {command->GetStopEvent(), asking ? asking->GetStopEvent() : nullptr};
                if (ticket.Wait(nullptr, stops, 2) != PromptTicket::Outcome::Answered) {
                    ++tally->postedWithdrawn;
                    return 3840;
                }
                ++tally->postedAnswered;
                if (answer == 3)
                    return 3840;
            } else {
                ticket.PostFailed();
            }
        }
        ArchiveWorker* worker = command ? command->GetWorker() : nullptr;
        if (worker && pause.load() == static_cast<int>(Pause::kInside)) {
            pause.store(static_cast<int>(Pause::kNone));
            // The user pauses; the window resumes later. The progress handler waits here.
            worker->GetPauseGate().Set(false);
            ++tally->pausesInside;
            ::PostMessageW(g_ui.window, kResumeMessage, reinterpret_cast<WPARAM>(worker), 0);
            worker->WaitForPauseGate();
        }
        return 1;
    }
    Base::ResultWord OnItemEnd(ArcCmdBase*, srnd::ItemEndRecord*) override { return 1; }
    Base::ResultWord OnVolumeNaming(ArcCmdBase*, srnd::VolumeNamingRecord*) override { return 1; }
    Base::ResultWord OnError(ArcCmdBase*, srnd::ErrorRecord*) override { return 1; }
    Base::ResultWord OnPasswordRequest(ArcCmdBase*, const wchar_t*, std::wstring&, std::uint32_t) override
    {
        return 3840;
    }
    Base::ResultWord OnEngineNotice(ArcCmdBase*, const wchar_t*, std::uint32_t*) override { return 1; }
    Base::ResultWord OnProgress(ArcCmdBase*, srnd::ProgressRecord*) override { return 1; }
    Base::ResultWord ConfirmOverwrite(ArcCmdBase*, std::uint32_t, const wchar_t*) override { return 1; }
    Base::ResultWord AskOverwriteFile(ArcCmdBase*, void*) override { return 1; }
    Base::ResultWord OnVolumeChanged(ArcCmdBase*, srnd::VolumeChangedRecord*) override { return 1; }
    Base::ResultWord AskShortenedName(ArcCmdBase*, void*) override { return 1; }
    Base::ResultWord OnVersionRequired(ArcCmdBase*, void*) override { return 1; }

private:
    std::atomic<int> entries_ {0};
};

// What the program around the command layer gives the jobs here: the archive
// manager and nothing of a running mode, as a program without a mode window.
class StressEnvironment : public CommandEnvironment, public WorkerPrompts {
public:
    StressEnvironment() { CommandEnvironment::HandDown(this); }
    ~StressEnvironment() override { CommandEnvironment::HandDown(nullptr); }

    ArchiveManager* manager = nullptr;

    ArchiveManager* GetArchiveManager() const override { return manager; }
    ThreadCrashReports* GetThreadCrashReports() const override { return nullptr; }
    WorkerPrompts& GetWorkerPrompts() override { return *this; }
    EntryCodePages* GetEntryCodePages() const override { return nullptr; }
    SourceRemovals* GetSourceRemovals() const override { return nullptr; }
    bool GetTempPlaceOptions(int&, std::wstring&) const override { return false; }

    HWND GetMessageWindow() const override { return nullptr; }
    long RaiseOpenPromptCount() override { return ++openPrompts_; }
    long LowerOpenPromptCount() override { return --openPrompts_; }
    Base::WinEventImpl& GetPromptAnsweredEvent() override { return answered_; }

private:
    std::atomic<long> openPrompts_ {0};
    Base::WinEventImpl answered_;
};

struct OpenCommand : CmdOpenBase {
    OpenCommand(ArchiveDevice* device, ArchiveEventHandlerIntf* handler) : CmdOpenBase(device) { SetHandler(handler); }
};
struct TestCommand : CmdTestBase {
    explicit TestCommand(ArchiveEventHandlerIntf* handler) { SetHandler(handler); }
    // What the destructor does: cancel, wait for the worker, finish.
    void Drop() { WaitAndFinish(); }
};

std::wstring ProgramFolder(int argc, wchar_t** argv)
{
    if (argv && argc > 1)
        return argv[1];
    wchar_t path[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    folder = folder.substr(0, folder.find_last_of(L'\\'));
    folder = folder.substr(0, folder.find_last_of(L'\\'));
    return folder + L"\\bin";
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    const std::wstring program = ProgramFolder(argc, argv);

    wchar_t temp[MAX_PATH + 1] {};
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring archive = std::wstring(temp) + L"mekto-worker-stress.zip";
    if (!WriteWholeFile(archive, SmallZip())) {
        std::fwprintf(stderr, L"cannot write %ls\n", archive.c_str());
        return 1;
    }

    StressEnvironment environment;
    ArchiveManager manager(nullptr);
    environment.manager = &manager;
    if (!Base::IsSuccess(manager.Restart()) || !manager.GetEngine()) {
        std::fwprintf(stderr, L"the engine did not start\n");
        return 1;
    }
    manager.GetEngine()->GetFormats().LoadFolder((program + L"\\Formats").c_str());
    manager.GetEngine()->GetCoders().LoadFolder((program + L"\\Coders").c_str());

    // The plan of the jobs has a generator of its own: how many prompts a
    // job sends before it is stopped depends on timing, and answers drawn
    // from the same generator would change every later job's kind.
    std::mt19937 random(kSeed);
    std::mt19937 answers(kSeed + 1);
    Tally tally;
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = &UiProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"MektoWorkerStress";
    ::RegisterClassW(&windowClass);
    g_ui.window = ::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    windowClass.hInstance, nullptr);
    g_ui.random = &answers;
    g_ui.tally = &tally;
    g_ui.manager = &manager;

    StressHandler handler;
    handler.tally = &tally;
    auto* device = new ArchiveDevice;
    device->SetArchivePath(archive.c_str());
    manager.SetCurrentArchivePath(archive);
    {
        OpenCommand open(device, &handler);
        Base::ResultWord opened = open.Start();
        if (Base::IsSuccess(opened) && Base::IsSuccess(manager.Dispatch(&open))) {
            if (ArchiveWorker* worker = open.GetWorker())
                worker->WaitWhileBusy();
            opened = open.GetResult();
        }
        open.Finish();
        manager.SetCurrentArchiveDevice(device);
        if (!Base::IsSuccess(opened)) {
            std::fwprintf(stderr, L"the stress archive did not open: 0x%X\n", opened);
            return 1;
        }
    }

    // The watchdog: every job must come back within a minute.
    std::atomic<int> done {0};
    std::atomic<unsigned> currentAction {0};
    std::atomic<bool> finished {false};
    std::thread watchdog([&] {
        int seen = -1;
        DWORD since = ::GetTickCount();
        while (!finished) {
            ::Sleep(200);
            const int now = done.load();
            if (now != seen) {
                seen = now;
                since = ::GetTickCount();
            } else if (::GetTickCount() - since > kHangMs) {
                std::wprintf(L"HANG: job %d (action %u of 100) did not come back within %lu s\n", now + 1,
                             currentAction.load(), kHangMs / 1000);
                std::fflush(stdout);
                ::TerminateProcess(::GetCurrentProcess(), 2);
            }
        }
    });

    const double start = MektoTest::Now();
    for (int job = 0; job < kJobs; ++job) {
        handler.promptEvery = static_cast<int>(random() % 4);
        const unsigned action = random() % 100;
        currentAction = action;
        TestCommand command(&handler);
        Base::ResultWord result = command.Start();
        std::string kind;
        if (Base::IsSuccess(result))
            command.SelectAllItems();
        if (!Base::IsSuccess(result)) {
            kind = "not started";
        } else if (action < 40) {
            kind = "run to the end";
            // Some ask a posted question on the way, answered while this
            // thread waits.
            handler.postQuestion = random() % 4 == 0 ? 1 : 0;
            result = manager.Dispatch(&command);
            if (Base::IsSuccess(result) && command.GetWorker()) {
                command.GetWorker()->WaitWhileBusy();
                result = command.GetResult();
            }
        } else if (action < 50) {
            // The window goes away, or the program closes, while the job's
            // posted question is still in the queue: this thread serves no
            // posted message until the job has ended.
            const bool stopWorkers = random() % 2 != 0;
            kind = stopWorkers ? "workers stopped, question unanswered" : "dropped, question unanswered";
            ::ResetEvent(handler.questionPosted);
            handler.postQuestion = 1;
            result = manager.Dispatch(&command);
            // Prompts the job sends before it are answered, as the window's
            // own waits do.
            if (Base::IsSuccess(result))
                Base::WaitServingMessages(handler.questionPosted, Base::MessageService::SentOnly, kHangMs);
            if (stopWorkers) {
                manager.StopWorkers();
                ++tally.stops;
                manager.StartWorkers();
            } else {
                command.Drop();
            }
            result = command.GetResult();
        } else if (action < 60) {
            kind = "paused inside, resumed";
            handler.pause = static_cast<int>(Pause::kInside);
            result = manager.Dispatch(&command);
            if (Base::IsSuccess(result) && command.GetWorker()) {
                command.GetWorker()->WaitWhileBusy();
                result = command.GetResult();
            }
        } else if (action < 70) {
            kind = "paused after the result, resumed";
            handler.pause = static_cast<int>(Pause::kAfterResult);
            result = manager.Dispatch(&command);
            if (Base::IsSuccess(result) && command.GetWorker()) {
                command.GetWorker()->WaitWhileBusy();
                result = command.GetResult();
            }
        } else if (action < 80) {
            kind = "dropped after the hand-over";
            result = manager.Dispatch(&command);
            command.Drop();
            result = command.GetResult();
        } else if (action < 90) {
            // The user closes the program while a job runs, maybe paused.
            kind = "workers stopped mid-job";
            handler.pause = static_cast<int>(random() % 2 ? Pause::kInside : Pause::kNone);
            result = manager.Dispatch(&command);
            manager.StopWorkers();
            ++tally.stops;
            manager.StartWorkers();
            result = command.GetResult();
        } else {
            // A window's handler restarts the workers while this thread waits.
            kind = "workers restarted inside the wait";
            result = manager.Dispatch(&command);
            if (Base::IsSuccess(result) && command.GetWorker()) {
                ArchiveWorker* worker = command.GetWorker();
                ::PostMessageW(g_ui.window, kRestartMessage, 0, 0);
                worker->WaitWhileBusy();
                result = command.GetResult();
            }
        }
        handler.pause = static_cast<int>(Pause::kNone);
        handler.postQuestion = 0;
        command.Drop();
        tally.Result(kind, result);
        // Resume messages of jobs that ended another way are served here.
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&message);
        if (manager.GetWorkers().empty())
            manager.StartWorkers();
        ++done;
    }
    const double seconds = MektoTest::Now() - start;
    finished = true;
    watchdog.join();

    std::wprintf(L"worker stress: %d jobs of a 6-entry ZIP in %.1f s, seed %u, no hang\n", done.load(), seconds,
                 kSeed);
    for (const auto& [kind, results] : tally.resultsByKind) {
        int count = 0;
        std::wstring line;
        for (const auto& [result, times] : results) {
            count += times;
            wchar_t item[48];
            std::swprintf(item, 48, L" 0x%X x%d", result, times);
            line += item;
        }
        std::wprintf(L"  %-36hs %4d jobs, results:%ls\n", kind.c_str(), count, line.c_str());
    }
    std::wprintf(L"  prompts answered %d (yes %d, no %d, all %d, cancel %d)\n", tally.prompts.load(),
                 tally.answers[0], tally.answers[1], tally.answers[2], tally.answers[3]);
    std::wprintf(L"  pauses inside a job %d, after a result %d; stops mid-job %d; restarts inside a wait %d\n",
                 tally.pausesInside.load(), tally.pausesAfter.load(), tally.stops.load(),
                 tally.restartsInWait.load());
    std::wprintf(L"  posted questions answered %d, withdrawn by a stop %d, dropped when they came late %d\n",
                 tally.postedAnswered.load(), tally.postedWithdrawn.load(), tally.lateQuestionsDropped.load());
    std::wprintf(L"  live workers at the end %d\n", ArchiveWorker::GetLiveCount());

    manager.Shutdown();
    environment.manager = nullptr;
    ::DestroyWindow(g_ui.window);
    ::DeleteFileW(archive.c_str());
    return 0;
}
