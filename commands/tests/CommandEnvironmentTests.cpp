// The command layer on its own: commands run with nothing above them but a
// small stand-in for the program's environment, without a mediator or a mode
// controller, and reach the program only through that environment.
#include "support/CommandTestSupport.h"
#include "commands/ArchiveDevice.h"
#include "commands/CmdOpenBase.h"
#include "commands/CmdTestBase.h"
#include "commands/CommandEnvironment.h"
#include "commands/EntryCodePages.h"
#include "commands/SourceRemovals.h"
#include "commands/ThreadCrashReports.h"
#include "commands/WorkerPrompts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using namespace CommandTest;
using Base::ResultWord;

namespace {

// Records what the commands ask of the program and of the mode; every code
// page a choice stands for is 1000 above the choice, so that an answer from
// anywhere else shows.
class FakeEnvironment : public CommandEnvironment,
                        public WorkerPrompts,
                        public EntryCodePages,
                        public SourceRemovals,
                        public ThreadCrashReports {
public:
    FakeEnvironment() { CommandEnvironment::HandDown(this); }
    ~FakeEnvironment() override { CommandEnvironment::HandDown(nullptr); }

    ArchiveManager* manager = nullptr;
    std::atomic<int> threadsStarted{0};
    std::atomic<int> threadsEnded{0};
    std::vector<std::uint32_t> flags;

    ArchiveManager* GetArchiveManager() const override { return manager; }
    ThreadCrashReports* GetThreadCrashReports() const override { return const_cast<FakeEnvironment*>(this); }
    WorkerPrompts& GetWorkerPrompts() override { return *this; }
    EntryCodePages* GetEntryCodePages() const override { return const_cast<FakeEnvironment*>(this); }
    SourceRemovals* GetSourceRemovals() const override { return const_cast<FakeEnvironment*>(this); }
    bool GetTempPlaceOptions(int&, std::wstring&) const override { return false; }

    HWND GetMessageWindow() const override { return nullptr; }
    long RaiseOpenPromptCount() override { return 1; }
    long LowerOpenPromptCount() override { return 0; }
    Base::WinEventImpl& GetPromptAnsweredEvent() override { return answered_; }

    void SetEntryCodePageFlag(std::uint32_t flag) override { flags.push_back(flag); }
    std::uint32_t GetEffectiveCodePage(std::int32_t choice) const override
    {
        return static_cast<std::uint32_t>(choice + 1000);
    }
    void AddSourceToRemove(const std::wstring&, std::int32_t) override {}

    void ThreadInitialize() override { ++threadsStarted; }
    void ThreadFinalize() override { ++threadsEnded; }

private:
    Base::WinEventImpl answered_;
};

struct OpenCommand : CmdOpenBase {
    OpenCommand(ArchiveDevice* device, ArchiveEventHandlerIntf* handler) : CmdOpenBase(device) { SetHandler(handler); }
};

struct TestCommandOf : CmdTestBase {
    explicit TestCommandOf(ArchiveEventHandlerIntf* handler) { SetHandler(handler); }
};

} // namespace

TEST(CommandEnvironment, ATestCommandRunsOnTheHandedDownManagerAndTellsTheEnvironmentAlone)
{
    FakeEnvironment environment;
    auto manager = std::make_unique<ArchiveManager>(nullptr);
    environment.manager = manager.get();
    ASSERT_EQ(manager->Restart(), 1u);
    LoadPlugins(*manager->GetEngine(), ZipPlugins());
    RecordingHandler handler;

    const std::wstring archive = Fixtures() + L"tree.zip";
    auto* device = new ArchiveDevice;
    device->SetArchivePath(archive.c_str());
    manager->SetCurrentArchivePath(archive);
    {
        OpenCommand open(device, &handler);
        EXPECT_EQ(open.GetManager(), manager.get()) << "a command finds the manager the environment gives";
        ASSERT_EQ(RunCommand(*manager, open), 1u);
        open.Finish();
    }
    manager->SetCurrentArchiveDevice(device);

    {
        // The code-page choice goes to the environment's mode, which says
        // what it stands for.
        TestCommandOf choices(&handler);
        ASSERT_EQ(choices.Start(), 1u);
        choices.SetCodePage(65001);
        choices.SetCodePage(-1);
        EXPECT_EQ(environment.flags, (std::vector<std::uint32_t> {EntryCodePages::kCodePageUtf8,
                                                                  EntryCodePages::kCodePageAutomatic}));
        EXPECT_EQ(choices.GetWorkSpace()->GetCodePage(), 999u);
        choices.SetCodePage(65001);
    }
    {
        TestCommandOf test(&handler);
        ASSERT_EQ(test.Start(), 1u);
        ASSERT_EQ(test.SelectAllItems(), 1u);
        ASSERT_EQ(manager->Dispatch(&test), 1u);
        test.GetWorker()->WaitWhileBusy();
        EXPECT_EQ(test.GetResult(), 1u);
        test.Finish();
    }

    // The worker thread told the environment's crash reports when it started,
    // and tells them again before it ends.
    EXPECT_GE(environment.threadsStarted.load(), 1);
    manager.reset();
    EXPECT_EQ(environment.threadsEnded.load(), environment.threadsStarted.load());
}
