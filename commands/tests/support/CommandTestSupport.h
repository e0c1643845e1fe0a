#pragma once
// What the command-layer tests share: an application as start-up will build
// it (a mediator with an archive manager and a mode manager), the program's
// plug-ins and the configurable test format, a UI window that answers the
// worker's prompts, a handler that records the events it receives, and a
// command whose steps a test chooses.

#include "app/Druss.h"
#include "app/Mediator.h"
#include "commands/ArcCmdBase.h"
#include "commands/ArchiveEventHandlerIntf.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "plugin/ConfigurableFormat.h"
#include "ui/controllers/ModeManager.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace CommandTest {

// Archives the host made with Debian's zip (make_fixtures.py).
std::wstring Fixtures();

// Loads the program's Formats and Coders folders into the engine: every
// plug-in, for the tests of what the whole set gives.
void LoadProgramPlugins(srnd::Dezodora& engine);
// Plug-ins of the program folder by module name (L"Zip" is Formats\Zip.dll).
// A job loads only those it reads with: under Wine each library costs the
// test seconds when the machine is busy.
struct PluginSet {
    std::vector<std::wstring> formats;
    std::vector<std::wstring> coders;
};
// The ZIP format with the coders of the archives Debian's zip writes.
PluginSet ZipPlugins();
void LoadPlugins(srnd::Dezodora& engine, const PluginSet& plugins);
// Describes formats to the configurable test plug-in and has the collection
// load it; the collection's answer.
Base::ResultWord LoadConfigurableFormats(Common::Format::Collection& collection,
                                         const std::vector<ConfigurableFormatSettings>& formats,
                                         Base::ResultWord startResult = 1);

// A mediator with a started archive manager and a mode manager, as start-up
// makes them; the manager is shut down before the mediator goes.
class Application {
public:
    // With the ZIP plug-ins, or without any.
    explicit Application(bool withZipPlugins = true);
    explicit Application(const PluginSet& plugins);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    Mediator mediator;
    ModeManager mode;
    ArchiveManager manager{&mediator};
};

// The crash reporter as the worker sees it, with hooks that count.
class CountingCrashReporter : public Druss {
public:
    CountingCrashReporter();
    ~CountingCrashReporter();
    static std::atomic<int> registered;
    static std::atomic<int> unregistered;
    // While reset, a thread that registers waits until it is set.
    static HANDLE gate;
};

// A hidden window of the test's UI thread. A worker asks it a question with
// Ask (a message sent to it, answered by the window procedure on the UI
// thread while that thread serves messages).
class UiWindow {
public:
    UiWindow();
    ~UiWindow();
    UiWindow(const UiWindow&) = delete;
    UiWindow& operator=(const UiWindow&) = delete;

    HWND Handle() const { return window_; }
    DWORD ThreadId() const { return thread_; }
    // From any thread: runs the answer on the UI thread and returns its value.
    LRESULT Ask(const std::function<LRESULT()>& answer) const;
    // Questions the window answered, and on which thread.
    std::vector<DWORD> AnsweringThreads() const;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window_ = nullptr;
    DWORD thread_ = 0;
    mutable std::mutex lock_;
    std::vector<DWORD> answeredOn_;
};

struct HandledEvent {
    std::uint32_t type;   // the engine event type; 101 marks the job-result begin call
    DWORD thread;
};

// Records every call with the thread it came on; password requests are
// answered by the UI window's thread, from the passwords given.
class RecordingHandler : public ArchiveEventHandlerIntf {
public:
    static constexpr std::uint32_t kJobResultBegin = 101;

    explicit RecordingHandler(UiWindow* window = nullptr) : window_(window) {}

    std::vector<HandledEvent> Events() const;
    std::vector<std::uint32_t> Types() const;
    std::vector<std::wstring> passwords;

    Base::ResultWord OnJobState(ArcCmdBase*, srnd::PhaseBeginRecord*) override { return Record(0); }
    Base::ResultWord OnJobResultBegin(ArcCmdBase*, srnd::PhaseEndRecord*) override { return Record(kJobResultBegin); }
    Base::ResultWord OnJobResult(ArcCmdBase*, srnd::PhaseEndRecord* record) override;
    Base::ResultWord OnItemBegin(ArcCmdBase*, srnd::ItemBeginRecord*) override { return Record(2); }
    Base::ResultWord OnItemEnd(ArcCmdBase*, srnd::ItemEndRecord*) override { return Record(3); }
    Base::ResultWord OnVolumeNaming(ArcCmdBase*, srnd::VolumeNamingRecord*) override { return Record(7); }
    Base::ResultWord OnError(ArcCmdBase*, srnd::ErrorRecord*) override { return Record(5); }
    Base::ResultWord OnPasswordRequest(ArcCmdBase*, const wchar_t* current, std::wstring& password,
                                       std::uint32_t attempt) override;
    Base::ResultWord OnEngineNotice(ArcCmdBase*, const wchar_t*, std::uint32_t*) override { return Record(13); }
    Base::ResultWord OnProgress(ArcCmdBase*, srnd::ProgressRecord*) override { return Record(6); }
    Base::ResultWord ConfirmOverwrite(ArcCmdBase*, std::uint32_t, const wchar_t*) override { return Record(200); }
    Base::ResultWord AskOverwriteFile(ArcCmdBase*, void*) override { return Record(201); }
    Base::ResultWord OnVolumeChanged(ArcCmdBase*, srnd::VolumeChangedRecord*) override { return Record(8); }
    Base::ResultWord AskShortenedName(ArcCmdBase*, void*) override { return Record(202); }
    Base::ResultWord OnVersionRequired(ArcCmdBase*, void*) override { return Record(203); }

private:
    Base::ResultWord Record(std::uint32_t type);

    UiWindow* window_;
    mutable std::mutex lock_;
    std::vector<HandledEvent> events_;
    std::size_t nextPassword_ = 0;
};

// A command whose work-space needs, Prepare and Execute the test sets. It
// counts the calls the protocol makes.
class TestCommand : public ArcCmdBase {
public:
    using Step = std::function<Base::ResultWord(TestCommand&, srnd::WorkSpace&)>;

    TestCommand(int own = 0, int copyCurrent = 0) : own_(own), copyCurrent_(copyCurrent) {}
    ~TestCommand() override;

    void UseHandler(ArchiveEventHandlerIntf* handler) { SetHandler(handler); }
    void UseCurrentPasswordForWriting(bool on) { SetWriteWithCurrentPassword(on); }
    void GivePasswords(const std::wstring& current, const std::wstring& defaultWrite)
    {
        SetCurrentPassword(current);
        SetDefaultWritePassword(defaultWrite);
    }
    void Discard(bool on) { SetDiscard(on); }

    Step prepare;
    Step execute;
    std::atomic<int> executed{0};
    std::atomic<int> writePasswordCalls{0};
    int finishedCalls = 0;
    Base::ResultWord finishedWith = 0;
    // The answer of GetWritePassword and the text it gives.
    Base::ResultWord writePasswordAnswer = 257;
    std::wstring ownWritePassword = L"own";

    void GetWorkSpaceNeeds(int& own, int& copyCurrent) override
    {
        own = own_;
        copyCurrent = copyCurrent_;
    }
    Base::ResultWord Prepare(ArchiveManager*, TempHandler*, srnd::WorkSpace* space) override;
    Base::ResultWord Execute(ArchiveManager*, TempHandler*, srnd::WorkSpace* space) override;
    void OnFinished(Base::ResultWord result) override
    {
        ++finishedCalls;
        finishedWith = result;
    }
    Base::ResultWord GetWritePassword(const wchar_t** password) override;

private:
    int own_;
    int copyCurrent_;
};

// The names in a folder (ending in a backslash), not below it, sorted.
std::vector<std::wstring> NamesIn(const std::wstring& folder);

// Start, dispatch, wait and read the result, as a mode controller does.
Base::ResultWord RunCommand(ArchiveManager& manager, ArcCmdBase& command);

// A work space that says when it is deleted.
class ObservedWorkSpace : public srnd::WorkSpace {
public:
    ObservedWorkSpace(srnd::Dezodora* engine, bool* deleted) : WorkSpace(engine), deleted_(deleted) {}
    ~ObservedWorkSpace() override { *deleted_ = true; }

private:
    bool* deleted_;
};

// An event that a test sets from one thread and waits for on another.
class Signal {
public:
    Signal() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Signal() { ::CloseHandle(event_); }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    void Set() { ::SetEvent(event_); }
    // Generous: a hang fails the test instead of blocking the run.
    bool Wait(DWORD milliseconds = 60000) { return ::WaitForSingleObject(event_, milliseconds) == WAIT_OBJECT_0; }
    HANDLE Handle() const { return event_; }

private:
    HANDLE event_;
};

} // namespace CommandTest
