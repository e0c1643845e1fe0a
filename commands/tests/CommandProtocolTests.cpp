// The command protocol against the real engine and ZIP plug-in: the test's
// thread is the UI thread (a hidden window, messages served while it waits),
// the archive manager's worker runs the jobs.

#include "support/CommandTestSupport.h"

#include "common/FileListDevice.h"
#include "platform/PathString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace CommandTest;
using Base::ResultWord;

namespace {

constexpr ResultWord kNotHandled = 256;

// The events set: a split set, encrypted, with one damaged entry.
void AddEventsArchive(Common::FileListDevice& device)
{
    for (const wchar_t* name : {L"events.zip", L"events.z01", L"events.z02"})
        device.AddName(Base::PathString(Fixtures() + name));
}

ResultWord OpenAndTest(srnd::WorkSpace& space, Common::FileListDevice& device)
{
    space.BeginSession();
    const ResultWord opened = space.OpenFromDevice(*device.GetCallbackTable());
    if (!Base::IsSuccess(opened))
        return opened;
    return space.ScanAndTest();
}

// The same job straight on a work space of this thread, every event answered 1
// and the password given at once: the engine's own order of events.
struct Reference {
    static ResultWord __cdecl Callback(srnd::EventIntfOrigin*, void* user, std::uint32_t code, void* record)
    {
        static_cast<Reference*>(user)->codes.push_back(code);
        if (code == srnd::kEventTextRequest)
            static_cast<srnd::TextRequestRecord*>(record)->text = L"secret";
        return 1;
    }
    std::vector<std::uint32_t> codes;
};

std::vector<std::uint32_t> ReferenceCodes()
{
    srnd::Dezodora engine;
    engine.Initialize();
    LoadProgramPlugins(engine);
    srnd::WorkSpace space(&engine);
    Reference reference;
    space.SetEventSink(&Reference::Callback, &reference);
    Common::FileListDevice device;
    AddEventsArchive(device);
    OpenAndTest(space, device);
    return reference.codes;
}

ResultWord __cdecl SentinelCallback(srnd::EventIntfOrigin*, void*, std::uint32_t, void*)
{
    return 1;
}

// Lets the blocked worker thread go on once the command is cancelled.
DWORD WINAPI ReleaseWorkerWhenCancelled(void* argument)
{
    auto* command = static_cast<TestCommand*>(argument);
    for (int i = 0; i < 60000 && !command->IsCancelled(); ++i)
        ::Sleep(1);
    ::SetEvent(CountingCrashReporter::gate);
    return 0;
}

std::set<std::uint32_t> Distinct(const std::vector<std::uint32_t>& codes)
{
    return {codes.begin(), codes.end()};
}

} // namespace

// Every kind of event a reading job raises reaches the handler on the worker
// thread, in the order the engine raises them; the password prompt is
// answered on the UI thread while it waits. Events the protocol has no
// operation for answer 256; after Finish the work space's hook is as it was.
TEST(CommandProtocol, EventsReachTheHandlerInTheEnginesOrderOnTheWorkerThread)
{
    const std::vector<std::uint32_t> expected = ReferenceCodes();
    EXPECT_EQ(Distinct(expected), (std::set<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 13}))
        << "the fixture no longer raises every kind of event";

    Application application;
    UiWindow window;
    RecordingHandler handler(&window);
    handler.passwords.assign(20, L"secret");
    srnd::WorkSpace* shared = application.manager.GetCurrentWorkSpace();
    ASSERT_NE(shared, nullptr);
    int sentinel = 0;
    shared->SetEventSink(&SentinelCallback, &sentinel);

    Common::FileListDevice device;
    AddEventsArchive(device);
    TestCommand command;
    command.UseHandler(&handler);
    command.execute = [&](TestCommand&, srnd::WorkSpace& space) { return OpenAndTest(space, device); };

    ASSERT_EQ(command.Start(), 1u);
    EXPECT_EQ(command.GetWorkSpace(), shared);
    ASSERT_EQ(application.manager.Dispatch(&command), 1u);
    ASSERT_NE(command.GetWorker(), nullptr);
    EXPECT_EQ(command.GetWorker()->WaitWhileBusy(), 0);
    EXPECT_EQ(command.executed.load(), 1);
    EXPECT_FALSE(Base::IsSuccess(command.GetResult())) << "the damaged entry fails the test";

    EXPECT_EQ(handler.Types(), expected);
    const DWORD workerThread = command.GetWorker()->GetThreadId();
    for (const auto& event : handler.Events())
        EXPECT_EQ(event.thread, workerThread) << "event " << event.type;
    const auto answered = window.AnsweringThreads();
    EXPECT_FALSE(answered.empty());
    for (DWORD thread : answered)
        EXPECT_EQ(thread, ::GetCurrentThreadId());

    // While the command is started the work space calls the trampoline.
    const srnd::EventCallback hook = shared->GetEventCallback();
    EXPECT_EQ(shared->GetEventUser(), &command);
    EXPECT_EQ(hook(shared, shared->GetEventUser(), 10, nullptr), kNotHandled);
    EXPECT_EQ(hook(shared, nullptr, srnd::kEventPhaseBegin, nullptr), 3584u);

    command.Finish();
    EXPECT_EQ(shared->GetEventCallback(), &SentinelCallback);
    EXPECT_EQ(shared->GetEventUser(), &sentinel);
    EXPECT_EQ(application.manager.GetCurrentWorkSpace(), shared);
    EXPECT_EQ(command.finishedCalls, 1);
}

// Without a handler every forwarded event answers 256, and so does a request
// for the password of an entry; the notice still answers 1.
TEST(CommandProtocol, WithoutHandlerForwardedEventsAnswer256)
{
    Application application(false);
    TestCommand command;
    ASSERT_EQ(command.Start(), 1u);

    srnd::PhaseBeginRecord begin {srnd::kPhaseTest};
    srnd::PhaseEndRecord end {srnd::kPhaseTest, 1};
    srnd::ItemBeginRecord itemBegin {0, srnd::kItemTest};
    srnd::ItemEndRecord itemEnd {0, srnd::kItemTest, 1};
    srnd::TextRequestRecord request {0, srnd::kTextEntryPassword, 1, nullptr};
    srnd::ErrorRecord error {0, srnd::kErrorEntry, 0x1000A00, 0, 0, 0};
    srnd::ProgressRecord progress {};
    srnd::VolumeNamingRecord naming {nullptr, L"", 0};
    srnd::VolumeChangedRecord changed {};
    std::uint32_t proceed = 1;
    srnd::NoticeRecord notice {L"a.txt", &proceed};
    const struct {
        std::uint32_t type;
        void* record;
        ResultWord answer;
    } cases[] = {
        {0, &begin, kNotHandled},    {1, &end, kNotHandled},    {2, &itemBegin, kNotHandled},
        {3, &itemEnd, kNotHandled},  {4, &request, kNotHandled}, {5, &error, kNotHandled},
        {6, &progress, kNotHandled}, {7, &naming, kNotHandled}, {8, &changed, kNotHandled},
        {9, nullptr, kNotHandled},   {10, nullptr, kNotHandled}, {12, nullptr, kNotHandled},
        {13, &notice, 1},            {14, nullptr, kNotHandled},
    };
    for (const auto& c : cases)
        EXPECT_EQ(command.OnEngineEvent(command.GetWorkSpace(), c.type, c.record), c.answer) << "type " << c.type;
    EXPECT_EQ(request.text, nullptr);
    EXPECT_EQ(proceed, 1u);
    EXPECT_EQ(command.ConfirmOverwrite(0, L"C:\\x"), kNotHandled);
    EXPECT_EQ(command.AskOverwriteFile(nullptr), kNotHandled);
    EXPECT_EQ(command.AskShortenedName(nullptr), kNotHandled);
    EXPECT_EQ(command.OnVersionRequired(nullptr), kNotHandled);
}

// The password of new entries: the current password when the command says
// so (without asking GetWritePassword), else GetWritePassword's text, or the
// default write password when it answers 257; a failure goes back unchanged.
TEST(CommandProtocol, WritePasswordRequests)
{
    Application application(false);
    const struct {
        const char* name;
        bool useCurrent;
        ResultWord writeAnswer;
        ResultWord expected;
        const wchar_t* text;
        int writeCalls;
    } cases[] = {
        {"current password", true, 257, 1, L"current", 0},
        {"default write password", false, 257, 1, L"default", 1},
        {"the command's own", false, 1, 1, L"own", 1},
        {"cancelled", false, 3840, 3840, nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestCommand command;
        command.GivePasswords(L"current", L"default");
        command.UseCurrentPasswordForWriting(c.useCurrent);
        command.writePasswordAnswer = c.writeAnswer;
        srnd::TextRequestRecord request {0, srnd::kTextNewPassword, 0, nullptr};
        EXPECT_EQ(command.OnEngineEvent(nullptr, srnd::kEventTextRequest, &request), c.expected);
        if (c.text) {
            EXPECT_EQ(std::wstring(request.text ? request.text : L"(none)"), c.text);
        } else {
            EXPECT_EQ(request.text, nullptr);
        }
        EXPECT_EQ(command.writePasswordCalls.load(), c.writeCalls);
    }
}

// A password for reading: the handler's answer becomes the current password
// the engine reads; no password (257) and cancel (3840) go back unchanged.
TEST(CommandProtocol, ReadPasswordRequests)
{
    Application application(false);
    RecordingHandler handler;
    TestCommand command;
    command.UseHandler(&handler);
    handler.passwords = {L"first"};
    srnd::TextRequestRecord request {3, srnd::kTextEntryPassword, 1, nullptr};
    EXPECT_EQ(command.OnEngineEvent(nullptr, srnd::kEventTextRequest, &request), 1u);
    ASSERT_NE(request.text, nullptr);
    EXPECT_EQ(std::wstring(request.text), L"first");
    EXPECT_EQ(command.GetCurrentPassword(), L"first");

    srnd::TextRequestRecord again {3, srnd::kTextEntryPassword, 2, nullptr};
    EXPECT_EQ(command.OnEngineEvent(nullptr, srnd::kEventTextRequest, &again), 257u);
    EXPECT_EQ(again.text, nullptr);
}

// A successful open on the shared work space leaves the current one; a
// successful test owning its work space (a copy of the open archive) makes it
// current and deletes the previous one.
TEST(CommandProtocol, OnlyAnOwnWorkSpaceThatSucceededBecomesCurrent)
{
    Application application;
    ArchiveManager& manager = application.manager;
    bool previousDeleted = false;
    manager.AdoptWorkSpace(new ObservedWorkSpace(manager.GetEngine(), &previousDeleted));
    srnd::WorkSpace* shared = manager.GetCurrentWorkSpace();

    Common::FileListDevice device;
    device.AddName(Base::PathString(Fixtures() + L"plain.zip"));
    // Without a handler every event would answer 256, and the engine takes
    // the answer of the phase's end as the job's.
    RecordingHandler handler;
    {
        TestCommand open;
        open.UseHandler(&handler);
        open.execute = [&](TestCommand&, srnd::WorkSpace& space) {
            space.BeginSession();
            const ResultWord found = space.OpenFromDevice(*device.GetCallbackTable());
            return Base::IsSuccess(found) ? space.RunPendingOpen() : found;
        };
        ASSERT_EQ(RunCommand(manager, open), 1u);
        open.Finish();
        EXPECT_EQ(manager.GetCurrentWorkSpace(), shared);
        EXPECT_EQ(manager.GetPendingWorkSpace(), nullptr);
        EXPECT_EQ(open.GetWorkSpace(), shared);
        EXPECT_FALSE(open.IsStarted());
    }
    const std::uint32_t entries = shared->GetFileList().GetCount();
    ASSERT_GT(entries, 0u);

    TestCommand test(1, 1);
    test.UseHandler(&handler);
    test.prepare = [&](TestCommand&, srnd::WorkSpace& space) {
        // The own work space is a copy of the open archive.
        if (space.GetFileList().GetCount() != entries)
            return ResultWord(512);
        ResultWord r = space.BeginTest();
        for (std::uint32_t i = 0; i < entries && Base::IsSuccess(r); ++i)
            r = space.MarkEntryForTest(i);
        return r;
    };
    test.execute = [](TestCommand&, srnd::WorkSpace& space) { return space.ExtractMarked(); };
    ASSERT_EQ(test.Start(), 1u);
    srnd::WorkSpace* own = test.GetWorkSpace();
    EXPECT_NE(own, shared);
    EXPECT_EQ(manager.GetPendingWorkSpace(), own);
    ASSERT_EQ(manager.Dispatch(&test), 1u);
    test.GetWorker()->WaitWhileBusy();
    EXPECT_EQ(test.GetResult(), 1u);
    test.Finish();
    EXPECT_EQ(manager.GetCurrentWorkSpace(), own);
    EXPECT_EQ(manager.GetPendingWorkSpace(), nullptr);
    EXPECT_TRUE(previousDeleted);
    EXPECT_EQ(test.finishedWith, 1u);
}

// A failing Prepare leaves the own work space bound; Finish still lets it go.
// A discarded own work space goes after success too.
TEST(CommandProtocol, OwnWorkSpaceIsReleasedAfterFailureOrDiscard)
{
    Application application(false);
    ArchiveManager& manager = application.manager;
    srnd::WorkSpace* shared = manager.GetCurrentWorkSpace();
    {
        TestCommand command(1, 0);
        command.prepare = [](TestCommand&, srnd::WorkSpace&) { return ResultWord(0x1000200); };
        EXPECT_EQ(command.Start(), 0x1000200u);
        EXPECT_TRUE(command.IsStarted());
        EXPECT_NE(command.GetWorkSpace(), nullptr);
        EXPECT_EQ(manager.GetPendingWorkSpace(), command.GetWorkSpace());
        command.Finish();
        EXPECT_FALSE(command.IsStarted());
        EXPECT_EQ(command.GetWorkSpace(), nullptr);
        EXPECT_EQ(manager.GetPendingWorkSpace(), nullptr);
        EXPECT_EQ(command.finishedWith, 0x1000200u);
        command.Finish();
        EXPECT_EQ(command.finishedCalls, 1) << "a finished command finishes once";
    }
    {
        TestCommand command(1, 1);
        command.Discard(true);
        ASSERT_EQ(RunCommand(manager, command), 1u);
        command.Finish();
        EXPECT_EQ(command.GetWorkSpace(), nullptr);
        EXPECT_EQ(manager.GetPendingWorkSpace(), nullptr);
    }
    EXPECT_EQ(manager.GetCurrentWorkSpace(), shared);
}

// A command destroyed before it was dispatched never executes; it is still
// finished on the result of its start.
TEST(CommandProtocol, CommandDestroyedBeforeDispatchNeverExecutes)
{
    Application application(false);
    int executed = 0;
    ResultWord finishedWith = 0;
    {
        struct Observed : TestCommand {
            int* executedOut = nullptr;
            ResultWord* finishedOut = nullptr;
            ~Observed() override
            {
                WaitAndFinish();
                *executedOut = executed.load();
                *finishedOut = finishedWith;
            }
        } command;
        command.executedOut = &executed;
        command.finishedOut = &finishedWith;
        ASSERT_EQ(command.Start(), 1u);
    }
    EXPECT_EQ(executed, 0);
    EXPECT_EQ(finishedWith, 1u);
    EXPECT_EQ(application.manager.GetPendingWorkSpace(), nullptr);
}

// The workers stop while a dispatched command has not been reached: it
// answers 3840, never executes, and its own work space goes at Finish
// instead of becoming the current archive. The worker thread registered with
// the crash reporter and unregistered again.
TEST(CommandProtocol, CommandCancelledByStoppingWorkersAnswersCancelled)
{
    Application application(false);
    ArchiveManager& manager = application.manager;
    // The start-up worker's thread must be past its own registration, made
    // without a crash reporter.
    for (int i = 0; i < 60000 && !manager.GetWorkers()[0]->IsRunning(); ++i)
        ::Sleep(1);
    ASSERT_TRUE(manager.GetWorkers()[0]->IsRunning());
    CountingCrashReporter reporter;
    application.mediator.SetCrashReporter(&reporter);
    srnd::WorkSpace* shared = manager.GetCurrentWorkSpace();

    // The new worker thread stays in its registration until the command is
    // cancelled: it cannot reach the command first.
    ::ResetEvent(CountingCrashReporter::gate);
    manager.StartWorkers();
    TestCommand command(1, 0);
    ASSERT_EQ(command.Start(), 1u);
    ASSERT_EQ(manager.Dispatch(&command), 1u);
    HANDLE releaser = ::CreateThread(nullptr, 0, &ReleaseWorkerWhenCancelled, &command, 0, nullptr);
    manager.StopWorkers();
    ::WaitForSingleObject(releaser, INFINITE);
    ::CloseHandle(releaser);

    EXPECT_EQ(command.GetResult(), 3840u);
    EXPECT_EQ(command.executed.load(), 0);
    EXPECT_EQ(command.GetWorker(), nullptr) << "the stopped worker is gone";
    command.Finish();
    EXPECT_EQ(command.GetWorkSpace(), nullptr);
    EXPECT_EQ(manager.GetPendingWorkSpace(), nullptr);
    EXPECT_EQ(manager.GetCurrentWorkSpace(), shared);
    EXPECT_EQ(CountingCrashReporter::registered.load(), 1);
    EXPECT_EQ(CountingCrashReporter::unregistered.load(), 1);
    application.mediator.SetCrashReporter(nullptr);
}

// The entry-name code page: the flag goes to the mode manager and the work
// space's archive record, the effective code page to the work space.
TEST(CommandProtocol, CodePageChoices)
{
    Application application(false);
    const std::uint32_t system = application.mode.GetSystemCodePage();
    const struct {
        std::int32_t value;
        std::uint32_t flag;
        std::uint32_t effective;
    } cases[] = {
        {65001, 16, 65001}, {-4, 1, system}, {-3, 8, 0xFFFFFFFDu}, {-1, 2, system | 0x80000000u}, {949, 4, 949},
    };
    TestCommand command;
    ASSERT_EQ(command.Start(), 1u);
    for (const auto& c : cases) {
        command.SetCodePage(c.value);
        EXPECT_EQ(application.mode.GetEntryCodePageFlag(), c.flag) << c.value;
        EXPECT_EQ(command.GetWorkSpace()->GetPrimaryArchive().GetCodePageChoice(), static_cast<std::int32_t>(c.flag));
        EXPECT_EQ(command.GetWorkSpace()->GetCodePage(), c.effective) << c.value;
    }
    command.SetOpenMode(1);
    EXPECT_EQ(command.GetWorkSpace()->GetPrimaryArchive().GetOpenMode(), 1u);
    command.SetOpenMode(0);
    EXPECT_EQ(command.GetWorkSpace()->GetPrimaryArchive().GetOpenMode(), 0u);
}
