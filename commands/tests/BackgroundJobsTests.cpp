// The background jobs on threads of their own: the thread base's start,
// restart and deletion; the settings notifier against a second process; the
// extract-and-run watcher with a probe program; and the source eraser. Each
// job reports to a hidden window of the test's thread.

#include "app/Mediator.h"
#include "commands/EventNotifier.h"
#include "commands/Executer.h"
#include "commands/FileEraser.h"
#include "jobs/JobWindow.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/HarnessHelpers.h"
#include "platform/tests/ScratchFolder.h"
#include "support/CommandTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>

using JobTest::JobWindow;
using MektoTest::ScratchFolder;

namespace {

// Waits in its job until it is asked to stop.
class StoppableJob : public ThreadBase {
public:
    // The thread has to end here, in the derived destructor: once this body returns, the counters
    // and the signal are destroyed, and a job still running would touch them.
    ~StoppableJob() override { EndThread(); }
    // Raises runs before it sets entered, so whoever wakes on entered finds the run already
    // counted. Returns Cancelled when the stop event ends the wait and 0 when 60 seconds pass
    // without it, so a stop that never arrives delays a test but does not hang it.
    std::uint32_t Run() override
    {
        ++runs;
        entered.Set();
        const bool stopped = ::WaitForSingleObject(GetStopEvent(), 60000) == WAIT_OBJECT_0;
        ++ended;
        return stopped ? Base::Result::Cancelled : 0;
    }
    // Atomic because the job's thread writes the counters while the test's thread reads them.
    std::atomic<int> runs{0};
    std::atomic<int> ended{0};
    CommandTest::Signal entered;
};

// True means that the process started and ended within 60 seconds; its exit code is not looked at.
// No program name is passed separately, so Windows takes it from the command line, and a path with
// spaces must come quoted.
bool RunProcess(const std::wstring& commandLine)
{
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process {};
    // CreateProcessW may write into the command line it is given, so it gets a copy that can be
    // changed.
    std::wstring line = commandLine;
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    const bool ended = ::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return ended;
}

std::wstring Probe()
{
    return MektoTest::ProgramFolder() + L"JobProbe.exe";
}

// False means either that the event is clear or that no event of this name exists. A named event
// goes away with its last handle, so the callers ask while their notifier is still alive.
bool IsNotifierEventSet()
{
    HANDLE event = ::OpenEventW(SYNCHRONIZE, FALSE, EventNotifier::kEventName);
    if (!event)
        return false;
    // A timeout of 0 makes this a look at the state, not a wait.
    const bool set = ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    ::CloseHandle(event);
    return set;
}

} // namespace

TEST(ThreadBase, StartingAgainStopsAndWaitsForTheRunningJob)
{
    Mediator mediator;
    CommandTest::CountingCrashReporter reporter;
    mediator.SetCrashReporter(&reporter);

    StoppableJob job;
    ASSERT_TRUE(job.Start(nullptr));
    std::uint32_t code = 0;
    // The thread is made but not yet resumed, so it has no exit to report.
    EXPECT_FALSE(job.QueryExit(code));
    ASSERT_TRUE(job.Resume());
    ASSERT_TRUE(job.entered.Wait());

    // Called while the job sits in its wait and without any stop request from the test: the start
    // itself has to ask for the stop and wait for it.
    ASSERT_TRUE(job.Start(nullptr));
    // The first run ended, asked to stop, before the second thread was made.
    EXPECT_EQ(job.ended.load(), 1);
    // The stop that ended the first run must not linger, or the second run would leave its wait at
    // once.
    EXPECT_FALSE(job.IsStopRequested());
    EXPECT_EQ(job.GetResult(), 1u);
    // Still 1, because the second thread is suspended until it is resumed below.
    EXPECT_EQ(job.runs.load(), 1);

    ASSERT_TRUE(job.Resume());
    // Waits on the count and not on entered, which the first run has already set.
    ASSERT_TRUE(MektoTest::WaitUntil([&] { return job.runs.load() == 2; }));
    // The request has to come before the wait; otherwise WaitForEnd would last until the job's own
    // 60 seconds are over.
    job.RequestStop();
    job.WaitForEnd();
    EXPECT_EQ(job.ended.load(), 2);
    // Two runs on two threads give two registrations, and as many removals once both have ended.
    EXPECT_EQ(CommandTest::CountingCrashReporter::registered.load(), 2);
    EXPECT_EQ(CommandTest::CountingCrashReporter::unregistered.load(), 2);
}

TEST(ThreadBase, AJobNeverResumedEndsWithoutRunningOnRestartAndDeletion)
{
    auto job = std::make_unique<StoppableJob>();
    ASSERT_TRUE(job->Start(nullptr));
    // Restarting lets the suspended thread go; it ends before its job.
    ASSERT_TRUE(job->Start(nullptr));
    EXPECT_EQ(job->runs.load(), 0);
    HANDLE second = job->GetThreadHandle();
    ASSERT_NE(second, nullptr);
    HANDLE watched = nullptr;
    // A handle of the test's own keeps the thread object and its exit code readable after the job
    // and its handle are gone.
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), second, ::GetCurrentProcess(), &watched, 0, FALSE,
                                  DUPLICATE_SAME_ACCESS));
    job.reset();
    DWORD code = 0;
    // The timeout of 0 is the point: the thread must have ended by the time the destructor
    // returned, not soon after.
    EXPECT_EQ(::WaitForSingleObject(watched, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(::GetExitCodeThread(watched, &code));
    // Run was never entered, so this code comes from the thread base and not from the job's return
    // value.
    EXPECT_EQ(code, Base::Result::Cancelled);
    ::CloseHandle(watched);
}

TEST(EventNotifier, EachSignalOfAnotherProcessSendsOneMessageAndStoppingPassesTheChangeOn)
{
    JobWindow window;
    std::atomic<int> heard{0};
    // Counts a settings message only if it carries the parameter 7 from the first request.
    window.answer = [&](UINT message, WPARAM first, LPARAM) -> LRESULT {
        if (message == JobMessage::SettingsChanged && first == 7)
            ++heard;
        return 0;
    };
    {
        EventNotifier notifier;
        EventNotifier::Request request;
        request.window = window.Handle();
        request.messageParameter = 7;
        ASSERT_TRUE(notifier.Start(&request));
        ASSERT_TRUE(notifier.Resume());
        for (int round = 1; round <= 2; ++round) {
            // The next signal is sent only after the last one was heard. Setting an event that is
            // already set changes nothing, so two quick signals could arrive as one.
            ASSERT_TRUE(RunProcess(L"\"" + Probe() + L"\" /notify"));
            ASSERT_TRUE(window.PumpUntil([&] { return heard.load() >= round; }));
            EXPECT_EQ(heard.load(), round);
        }
        notifier.Stop();
        notifier.WaitForEnd();
        // Still 2: the stop ends the job without sending a message of its own.
        EXPECT_EQ(heard.load(), 2);
        EXPECT_TRUE(IsNotifierEventSet());
    }
    {
        // A start forgets the old signal; with no broadcast asked for, the
        // stop leaves the event clear.
        EventNotifier notifier;
        EventNotifier::Request request;
        request.window = window.Handle();
        ASSERT_TRUE(notifier.Start(&request));
        EXPECT_FALSE(IsNotifierEventSet());
        ASSERT_TRUE(notifier.Resume());
        ::SetEvent(notifier.noBroadcastEvent.get());
        notifier.Stop();
        notifier.WaitForEnd();
        EXPECT_FALSE(IsNotifierEventSet());
    }
    // Handles whatever is still queued, so that a message posted late would show in the count.
    window.Drain();
    EXPECT_EQ(heard.load(), 2);
}

class ExecuterTest : public ::testing::Test {
protected:
    // The probe learns the path of its log from the environment, which a started program inherits
    // from this process.
    void SetUp() override
    {
        files_ = std::make_shared<TemporaryFiles>(scratch_.Path());
        ::SetEnvironmentVariableW(L"MEKTO_PROBE_LOG", log_.c_str());
    }
    // Environment variables belong to the whole process. A hold name left behind would reach the
    // probes of later tests, so both are cleared whether or not the test set them.
    void TearDown() override
    {
        ::SetEnvironmentVariableW(L"MEKTO_PROBE_LOG", nullptr);
        ::SetEnvironmentVariableW(L"MEKTO_PROBE_HOLD", nullptr);
    }

    // A file as extraction left it, recorded with an old time.
    std::wstring Extracted(std::int32_t id, const wchar_t* name, const char* bytes)
    {
        const std::wstring path = scratch_.WriteFile(name, bytes);
        // The old time is set before the facts are read, so the record agrees with the disk. Any
        // write by the program then gives a time far from 2001, even if the size stays the same.
        SetOldTime(path, 2001);
        auto entry = std::make_shared<TemporaryFileEntry>();
        entry->path = path;
        entry->entryId = id;
        WIN32_FILE_ATTRIBUTE_DATA facts {};
        ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &facts);
        entry->lastWriteTime = facts.ftLastWriteTime;
        // The low 32 bits are enough for the few bytes these tests write.
        entry->size = facts.nFileSizeLow;
        files_->Add(entry);
        return path;
    }
    static void SetOldTime(const std::wstring& path, WORD year)
    {
        SYSTEMTIME when {};
        when.wYear = year;
        when.wMonth = 1;
        when.wDay = 1;
        FILETIME time {};
        ::SystemTimeToFileTime(&when, &time);
        // FILE_WRITE_ATTRIBUTES is all SetFileTime needs. The two null times in that call leave
        // the creation and access times as they are.
        Base::UniqueHandle file(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
        ::SetFileTime(file.get(), nullptr, nullptr, &time);
    }
    ExecuteRequest Request(const std::wstring& target)
    {
        ExecuteRequest request;
        request.window = window_.Handle();
        request.temporaryFiles = files_;
        request.programPath = Base::PathString(Probe());
        request.targetPath = Base::PathString(target);
        return request;
    }
    // The report carries the address of its executer, so a message from another one does not end
    // the wait. The messages arrive while this thread pumps, which is why it cannot simply wait
    // for the job first.
    bool WaitForReport(Executer* executer)
    {
        return window_.PumpUntil([&] {
            for (const auto& r : window_.Of(JobMessage::ExecuterFinished))
                if (r.first == reinterpret_cast<WPARAM>(executer))
                    return true;
            return false;
        });
    }

    // Must stay ahead of log_, whose initialiser uses it: members are built in the order they are
    // declared.
    ScratchFolder scratch_;
    std::wstring log_ = scratch_ / L"probe.log";
    std::shared_ptr<TemporaryFiles> files_;
    JobWindow window_;
};

// Four files are recorded and the probe gets b.txt. It turns "bravo" into "Xravo", five bytes
// before and after, so comparing sizes alone would miss it. The empty file has a new time, 2005
// against 2001, but still no bytes, and is not reported.
TEST_F(ExecuterTest, OnlyTheFileTheProgramChangedIsReported)
{
    Extracted(1, L"a.txt", "alpha");
    const std::wstring changed = Extracted(2, L"b.txt", "bravo");
    Extracted(3, L"c.txt", "charlie");
    // Extracted empty and only touched: not a change.
    const std::wstring touched = Extracted(4, L"empty.txt", "");
    SetOldTime(touched, 2005);

    auto* executer = new Executer();
    const ExecuteRequest request = Request(changed);
    ASSERT_TRUE(executer->Start(&request));
    ASSERT_TRUE(executer->Resume());
    ASSERT_TRUE(WaitForReport(executer));
    // The report can arrive before the thread has ended, so the results are read only after this
    // wait.
    executer->WaitForEnd();

    EXPECT_EQ(executer->GetOutcome(), Executer::kChecked);
    ASSERT_EQ(executer->GetChangedFiles().size(), 1u);
    EXPECT_EQ(executer->GetChangedFiles().begin()->first, 2);
    EXPECT_EQ(executer->GetChangedFiles().begin()->second.Get(), changed);
    // The same size: the time told the change.
    EXPECT_EQ(ScratchFolder::ReadFile(changed), "Xravo");
    EXPECT_EQ(ScratchFolder::ReadFile(log_), "\"" + std::string(changed.begin(), changed.end()) + "\"\n");

    // Id 2 is in both maps and takes the new path, while id 9 is unknown to the executer and
    // stays, so the size remains 2.
    std::map<std::int32_t, Base::PathString> kept {{2, Base::PathString(L"old")}, {9, Base::PathString(L"other")}};
    CopyChangedFiles(kept, *executer);
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[2].Get(), changed);
    EXPECT_TRUE(kept[2].Scratch().empty());
    delete executer;
}

// The second file is recorded and then deleted, so the list must skip id 2 and keep 1 and 3 in
// their order.
TEST_F(ExecuterTest, WithoutTargetTheProgramGetsAQuotedPlaylistOfTheFilesThatExist)
{
    const std::wstring first = Extracted(1, L"one.wav", "1");
    const std::wstring gone = Extracted(2, L"two.wav", "2");
    const std::wstring third = Extracted(3, L"three.wav", "3");
    ::DeleteFileW(gone.c_str());

    Executer executer;
    // The empty target is what makes the executer write a playlist from the entry ids and pass
    // that instead.
    ExecuteRequest request = Request(L"");
    request.entryIds = std::make_shared<std::vector<std::int32_t>>(std::vector<std::int32_t> {1, 2, 3});
    ASSERT_TRUE(executer.Start(&request));
    ASSERT_TRUE(executer.Resume());
    ASSERT_TRUE(WaitForReport(&executer));
    executer.WaitForEnd();

    const std::wstring playlist = executer.GetPlaylistPath();
    // Guards the next line: with fewer than four characters, size() - 4 would wrap round and
    // substr would throw.
    ASSERT_GT(playlist.size(), 4u);
    EXPECT_EQ(playlist.substr(playlist.size() - 4), L".m3u");
    EXPECT_EQ(Base::PathFileName(playlist).substr(0, 3), L"Mek");
    // Cuts each character to one byte, which is right for plain ASCII paths only.
    auto narrow = [](const std::wstring& text) { return std::string(text.begin(), text.end()); };
    // The log holds the quoted argument and then the text of the playlist: a header, and for each
    // file a line with its name without extension followed by its full path.
    EXPECT_EQ(ScratchFolder::ReadFile(log_), "\"" + narrow(playlist) + "\"\n#EXTM3U\n#EXTINF:0,one\n" + narrow(first)
                                                 + "\n#EXTINF:0,three\n" + narrow(third) + "\n");
    EXPECT_EQ(executer.GetOutcome(), Executer::kChecked);
    // The deleted two.wav does not count as changed.
    EXPECT_TRUE(executer.GetChangedFiles().empty());
    ::DeleteFileW(playlist.c_str());
}

TEST_F(ExecuterTest, AStopWhileTheProgramRunsEndsTheJobSilently)
{
    // The process id keeps test programs that run side by side from releasing each other's probe.
    const std::wstring hold = L"MektoProbeHold-" + std::to_wstring(::GetCurrentProcessId());
    ::SetEnvironmentVariableW(L"MEKTO_PROBE_HOLD", hold.c_str());
    // Made before the probe starts, so that it is there to wait on. It is set only after the
    // checks, so the job has to end through the stop request and not because the program ended.
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, hold.c_str());
    const std::wstring target = Extracted(1, L"held.txt", "held");

    Executer executer;
    const ExecuteRequest request = Request(target);
    ASSERT_TRUE(executer.Start(&request));
    ASSERT_TRUE(executer.Resume());
    // The probe writes its log before it waits.
    ASSERT_TRUE(MektoTest::WaitUntil([&] { return !ScratchFolder::ReadFile(log_).empty(); }));
    executer.RequestStop();
    executer.WaitForEnd();
    window_.Drain();
    EXPECT_TRUE(window_.Of(JobMessage::ExecuterFinished).empty());
    EXPECT_TRUE(executer.GetChangedFiles().empty());
    ::SetEvent(release);
    ::CloseHandle(release);
}

class FileEraserTest : public ::testing::Test {
protected:
    // Runs the eraser to its end and collects what it posted.
    void Erase(const std::vector<FileEraser::Item>& items)
    {
        FileEraser eraser;
        FileEraser::Request request;
        request.window = window_.Handle();
        request.items = items;
        ASSERT_TRUE(eraser.Start(&request));
        ASSERT_TRUE(eraser.Resume());
        // This thread pumps nothing while it waits; the posted messages stay in its queue until
        // Drain handles them.
        eraser.WaitForEnd();
        window_.Drain();
    }
    bool Exists(const std::wstring& path) const
    {
        // A path whose attributes cannot be read for any other reason also counts as not existing.
        return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    ScratchFolder scratch_;
    JobWindow window_;
};

// Of five items the second and fourth are missing. The count moves past them without a message, so
// the window hears 1, 3 and 5.
TEST_F(FileEraserTest, MissingItemsCountButReportNoProgress)
{
    const std::wstring deleted = scratch_.WriteFile(L"deleted.txt", "d");
    const std::wstring recycled = scratch_.WriteFile(L"recycled.txt", "r");
    const std::wstring folder = scratch_ / L"empty";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    Erase({{deleted, 1}, {scratch_ / L"missing1", 1}, {recycled, 0}, {scratch_ / L"missing2", 0}, {folder, 0}});

    EXPECT_EQ(window_.progressCounts, (std::vector<std::int32_t> {1, 3, 5}));
    const auto finished = window_.Of(JobMessage::JobFinished);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].first, 1u);
    EXPECT_FALSE(Exists(deleted));
    EXPECT_FALSE(Exists(recycled));
    EXPECT_FALSE(Exists(folder));
}

// The job still starts and runs to its end, but sends neither progress nor a finish message.
TEST_F(FileEraserTest, AnEmptyListPostsNothing)
{
    Erase({});
    EXPECT_TRUE(window_.received.empty());
}

TEST_F(FileEraserTest, FoldersThatStillHoldEntriesStayAndTheFirstFailureIsReported)
{
    const std::wstring held = scratch_.WriteFile(L"held.txt", "h");
    const std::wstring later = scratch_.WriteFile(L"later.txt", "l");
    const std::wstring kept = scratch_ / L"kept";
    const std::wstring keptRecycled = scratch_ / L"kept2";
    ::CreateDirectoryW(kept.c_str(), nullptr);
    ::CreateDirectoryW(keptRecycled.c_str(), nullptr);
    scratch_.WriteFile(L"kept\\skipped.txt", "s");
    scratch_.WriteFile(L"kept2\\refused.txt", "s");
    // Opened without FILE_SHARE_DELETE, so Windows refuses to delete or move the file while this
    // handle is open.
    Base::UniqueHandle open(::CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(open);

    // The failing item comes first and later.txt must still go, so a failure does not end the run.
    // The two filled folders use the values 1 and 0, so both ways of removing are tried on a
    // folder that is not empty.
    Erase({{held, 0}, {later, 0}, {kept, 1}, {keptRecycled, 0}});
    // Closed only after the eraser has ended; the file could be removed again from here on, which
    // the scratch folder needs for its own clean-up.
    open.reset();

    const auto finished = window_.Of(JobMessage::JobFinished);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_FALSE(Base::IsSuccess(static_cast<Base::ResultWord>(finished[0].first)));
    EXPECT_TRUE(Exists(held));
    EXPECT_FALSE(Exists(later));
    EXPECT_TRUE(Exists(kept + L"\\skipped.txt"));
    EXPECT_TRUE(Exists(keptRecycled + L"\\refused.txt"));
}
