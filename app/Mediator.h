#pragma once
// The application's mediator: one per process, created by the application
// object at start-up before anything else of the program runs. It owns the
// managers, turns the command line into a start mode, runs the start-up
// maintenance, dispatches the mode's work, owns the hidden window every
// worker-to-UI message reaches, and shuts everything down in a fixed order.

#include "app/VyBanner.h"
#include "app/VySTS.h"
#include "app/VyUpdate.h"
#include "commands/CommandEnvironment.h"
#include "commands/WorkerPrompts.h"
#include "platform/ResultWords.h"
#include "platform/SyncObjects.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ArchiveManager;
class AssociationPrompts;
class Druss;
class EnvironmentManager;
class ExtractionTargets;
class JobWaitDialogs;
class LogManager;
class ModeManager;
class ObCheckListManager;
class WorkerMessageHandler;

// The start modes; the numbers are read elsewhere and fixed (11 is unused).
namespace StartMode {
enum : int {
    Undecided = 0,
    OpenWindow = 1,
    OpenArchive = 2,
    ContextJob = 3,
    ApplyOptions = 4,
    Install = 5,
    Uninstall = 6,
    ExtensionCheck = 7,
    RegRestore = 8,
    DoubleClickMenu = 9,
    DoubleClickExtract = 10,
    OpenPreference = 12,
    Compress = 13,
    SendMail = 14,
    MountImage = 15,
};
} // namespace StartMode

// Folders of the user's session that the program treats specially.
struct SystemFolders {
    std::wstring temporary;    // long path, with a trailing backslash
    std::wstring documents;
    std::wstring browserCache;

    static SystemFolders Query();
    // The path contains the text of the temporary or the browser cache folder
    // (letter case counts).
    bool HoldsTemporaryPath(const std::wstring& path) const;
};

// The command layer reaches the program through the two interfaces it
// implements; it hands itself down to that layer as it becomes the instance.
class Mediator : public CommandEnvironment, public WorkerPrompts {
public:
    Mediator();
    // Shuts down, then finalises the statistics library.
    virtual ~Mediator();
    // A message of the hidden window: the plug-ins-loaded notice starts the
    // update library; everything else goes to the mode manager first and
    // then to the default procedure.
    virtual LRESULT OnWindowMessage(UINT message, WPARAM first, LPARAM second);


    // The mediator of this process, or null when none exists.
    static Mediator* GetInstance();

    // Start-up, once, on the UI thread: non-zero when the mode wants the
    // process to go on; 0 on failure or when a one-shot mode's job is done.
    int Initialize(Druss* crashReporter);
    // Releases what Initialize built, in a fixed order, each only when present.
    void Shutdown();

    // Fills the program folder and the user's special folders, makes the
    // program folder current and gives it to the bitmap loader; non-zero
    // when the program file could be named.
    int InitializeFolders();

    int GetStartMode() const { return startMode_; }
    // Tests of the modes give the start mode that start-up would decide.
    void SetStartModeForTesting(int mode) { startMode_ = mode; }
    bool IsStarted() const { return started_ != 0; }
    const std::vector<std::wstring>& GetArguments() const { return arguments_; }
    // Long form of the path the main window opens; empty when none.
    std::wstring GetArgumentPath() const { return argumentPath_; }
    const std::vector<std::wstring>& GetReassociations() const { return reassociations_; }
    const OSVERSIONINFOW& GetOsVersion() const { return osVersion_; }
    const SYSTEM_INFO& GetSystemInfo() const { return systemInfo_; }
    const std::wstring& GetSplashImage() const { return splashImage_; }

    // Folder of the program file, without a trailing backslash.
    const std::wstring& GetProgramFolder() const { return programFolder_; }
    // Full path of the program file.
    const std::wstring& GetProgramPath() const { return programPath_; }
    // Tests place the program (and the programs and libraries beside it)
    // elsewhere; the path of the program file is left alone.
    void SetProgramFolder(const std::wstring& folder) { programFolder_ = folder; }
    // "major.minor" of the program file's product version, taken once.
    const std::wstring& GetProgramVersion();
    // Full path of explorer.exe in the Windows folder.
    const std::wstring& GetExplorerPath();
    static std::wstring QueryExplorerPath();

    const std::wstring& GetDocumentsFolder();
    // True for a path inside the temporary or the browser cache folder.
    bool IsInTemporaryFolder(const std::wstring& path);
    const SystemFolders& GetSystemFolders();

    // Prompts of the mode controller on screen. Worker threads raise and lower
    // it too, around the questions they hand to the UI thread, so every change
    // is interlocked: a lost update would hold a delayed window back for ever
    // or show it over a prompt.
    long RaiseOpenPromptCount() override { return ++openPromptCount_; }
    long LowerOpenPromptCount() override { return --openPromptCount_; }
    long GetOpenPromptCount() const { return openPromptCount_.load(); }
    // A worker resets it, posts its password request and waits; the mode
    // manager sets it once the request holds the answer.
    Base::WinEventImpl& GetPromptAnsweredEvent() override { return promptAnswered_; }

    // The managers and the current mode controller; null until start-up has
    // made them. Shutdown deletes what they point at: a test that lends
    // objects of its own sets the pointers back to null first.
    ArchiveManager* GetArchiveManager() const override { return archiveManager_; }
    void SetArchiveManager(ArchiveManager* manager) { archiveManager_ = manager; }
    EnvironmentManager* GetEnvironmentManager() const { return environmentManager_; }
    void SetEnvironmentManager(EnvironmentManager* manager) { environmentManager_ = manager; }
    ModeManager* GetModeManager() const { return modeManager_; }
    void SetModeManager(ModeManager* manager);
    // What the running mode tells about its extraction; null while there is
    // no mode.
    ExtractionTargets* GetExtractionTargets() const { return extractionTargets_; }
    // The windows start-up and the services ask through; the mediator has
    // them from the moment it is made.
    AssociationPrompts* GetAssociationPrompts() const { return associationPrompts_.get(); }
    JobWaitDialogs* GetJobWaitDialogs() const { return jobWaitDialogs_.get(); }
    // What the command layer asks of the running mode and of the settings.
    WorkerPrompts& GetWorkerPrompts() override { return *this; }
    EntryCodePages* GetEntryCodePages() const override;
    SourceRemovals* GetSourceRemovals() const override;
    bool GetTempPlaceOptions(int& kind, std::wstring& folder) const override;
    LogManager* GetLogManager() const { return logManager_; }
    void SetLogManager(LogManager* manager) { logManager_ = manager; }
    ObCheckListManager* GetObCheckListManager() const { return obCheckListManager_; }
    void SetObCheckListManager(ObCheckListManager* manager) { obCheckListManager_ = manager; }
    // The crash-report client threads register with; null while none is loaded.
    Druss* GetCrashReporter() const { return crashReporter_; }
    ThreadCrashReports* GetThreadCrashReports() const override;
    void SetCrashReporter(Druss* reporter) { crashReporter_ = reporter; }

    // Makes the environment manager, the archive manager and the antivirus
    // hand-over; an even word when a manager does not start.
    Base::ResultWord CreateManagers();
    // The main-window mode with the path to open or compress; 1, or the
    // controller's even word when it cannot start.
    Base::ResultWord StartGuiMode(const std::wstring& path);
    // The shell-command mode with the section named by the second argument.
    Base::ResultWord StartContextMode();
    Base::ResultWord ApplyPendingAssociations();
    // The rows of the extension table whose machine-wide class is ours are
    // released there; those outside the default set without a per-user class
    // are listed for association per user.
    void CollectReassociations();
    Base::ResultWord Reassociate();
    enum class DoubleClick { Menu, ExtractAtOnce };
    Base::ResultWord DoubleClickAction(DoubleClick kind);

    // The hidden tool window of class "MektoMediator" that receives the
    // workers' messages; made again when one exists. Never shown.
    bool CreateMessageWindow();
    void DestroyMessageWindow();
    HWND GetMessageWindow() const override { return messageWindow_; }

    // The name of each entry a job begins reaches the window without the
    // worker waiting for it: a worker thread queues it with the activity
    // record the window ties to it, and the window takes the queued names in
    // order before any other message it handles, so that every later
    // message of the worker still finds the names before it. The first name
    // of an empty queue posts one wake-up. On the window's own thread the
    // name goes out at once, as a send. The record is only passed on.
    void AnnounceItemName(const wchar_t* name, const void* logRecord);
    // Worker: returns once the window has taken every queued name.
    void FlushItemNames();
    // A worker's progress record (ProgressRecord and the other messages the
    // handlers post with a record to delete) goes into the same queue, so the
    // window takes names and progress in the worker's order, and a worker
    // whose window is behind posts no message at all: the wake-up of the
    // first queued item brings the whole queue. On the window's own thread,
    // or with no window to take the queue, the message is posted as before.
    // False when it could not be handed on: the caller keeps the record.
    bool QueueWorkerMessage(UINT message, WPARAM first, LPARAM second);
    // Window thread: hands the queued names to the mode manager as 32776,
    // the record's address in lParam, and the queued messages as they were
    // given.
    void DeliverItemNames();
    // The wake-up the first queued name posts to the message window.
    static constexpr UINT kItemNamesQueuedMessage = WM_APP + 80;
    // Once the window has taken a wake-up, a worker that keeps queuing posts
    // no other: the window takes the queue at every tick of this timer of the
    // message window instead, one batch per frame rather than one wake-up per
    // small entry. A tick that finds nothing was queued since the one before
    // stops the timer, and the next item posts its wake-up again.
    static constexpr UINT_PTR kItemFrameTimer = 0x4D46;
    static constexpr UINT kItemFrameMs = 16;

    // On the plug-in loader's thread when it has loaded the plug-ins: the
    // registered waiter gets its message once, the flag is set and the
    // message window gets the plug-ins-loaded notice.
    void OnPluginsLoaded();
    // The engine loads the modules of the program's Formats and Coders folders.
    void LoadPlugins();
    bool ArePluginsLoaded() const { return pluginsLoaded_.load() != 0; }
    // One window at a time wants a message when loading ends; registering
    // replaces the previous one. Safe against the loader thread's notice: a
    // window that registers after the end hears at once.
    void RegisterPluginWaiter(HWND window, UINT message);
    // Forgets the registration when it is this window's.
    void UnregisterPluginWaiter(HWND window);

    // Initialises the update library for "Mekto"; 1.
    int InitUpdater();
    VyUpdate& GetUpdateLibrary() { return updateLibrary_; }

    // Writes a Context request and starts Mekto.exe of the program folder
    // with it: 1, or ProgramNotStarted (the section is then deleted).
    Base::ResultWord StartContextJob(const std::wstring& command, const std::vector<std::wstring>& sources,
                                     const std::wstring& baseFolder);
    // The SendMail mode's job for the section.
    Base::ResultWord SendMailFromSection(const std::wstring& sectionId);

    // The language library named by LanguageResource, as resources only; 1.
    int LoadLanguageLibrary();
    HMODULE GetLanguageLibrary() const { return languageLibrary_; }

    // The maker's libraries beside the program, loaded on first use, once.
    VySTS& GetVySTS();
    VyBanner& GetBanner();
    int LoadStatisticsLibrary();
    bool LoadBannerLibrary();

    // Shows the topic of Mekto.chm in the program folder; 1.
    int OpenHelpTopic(const std::wstring& topic);
    // A new folder "<temporary folder>_MKTMP<n>_\" that nothing held before;
    // empty when it could not be made, with the cause in `cause`.
    std::wstring MakeWorkFolder(Base::ResultWord* cause = nullptr);

    // The message number the plug-in loader posts to the message window.
    static constexpr UINT kPluginsLoadedMessage = WM_APP + 58;

    // Tests make the mode controllers fail to start through this; null
    // makes the real ones.
    using ModeManagerFactory = ModeManager* (*)(int startMode);
    static void SetModeManagerFactory(ModeManagerFactory factory);
    // Tests start the mediator with these arguments (after the program
    // name) instead of the process's command line; null goes back to it.
    static void SetCommandLineForTesting(const wchar_t* arguments);

private:
    // The first mediator of the process becomes its instance and hands
    // itself down to the command layer.
    void BecomeInstance();
    bool FillProgramFolder();
    void FillSystemFolders();
    int DecideStartMode(std::wstring& firstText);
    Base::ResultWord RunMode(int mode, const std::wstring& firstText, class Preprocessor& preprocessor,
                             Base::ResultWord policy);
    Base::ResultWord ShowDoubleClickMenu(const std::wstring& archive);
    std::wstring DefaultExtractTarget(const std::wstring& archive);

    ArchiveManager* archiveManager_ = nullptr;
    EnvironmentManager* environmentManager_ = nullptr;
    ModeManager* modeManager_ = nullptr;
    // The mode manager seen through what the services and the commands ask
    // of it; set with it.
    WorkerMessageHandler* modeWorkerMessages_ = nullptr;
    ExtractionTargets* extractionTargets_ = nullptr;
    EntryCodePages* entryCodePages_ = nullptr;
    SourceRemovals* sourceRemovals_ = nullptr;
    // Handles the workers' messages while no mode runs.
    std::unique_ptr<WorkerMessageHandler> idleWorkerMessages_;
    std::unique_ptr<AssociationPrompts> associationPrompts_;
    std::unique_ptr<JobWaitDialogs> jobWaitDialogs_;
    LogManager* logManager_ = nullptr;
    ObCheckListManager* obCheckListManager_ = nullptr;
    std::int32_t started_ = 0;
    std::int32_t workFolderCounter_ = 0;
    HWND messageWindow_ = nullptr;
    std::wstring programPath_;
    std::wstring programFolder_;
    std::wstring productVersion_;
    std::wstring explorerPath_;
    SystemFolders systemFolders_;
    bool systemFoldersFilled_ = false;
    std::wstring splashImage_;
    std::int32_t startMode_ = StartMode::Undecided;
    OSVERSIONINFOW osVersion_ {};
    SYSTEM_INFO systemInfo_ {};
    std::vector<std::wstring> arguments_;
    HMODULE languageLibrary_ = nullptr;
    HMODULE savedResourceModule_ = nullptr;
    wchar_t argumentPath_[520] = {};
    std::atomic<long> pluginsLoaded_ {0};
    std::mutex waiterLock_;
    HWND waiterWindow_ = nullptr;
    UINT waiterMessage_ = 0;
    std::atomic<long> openPromptCount_ {0};
    Base::WinEventImpl promptAnswered_;
    Druss* crashReporter_ = nullptr;
    VyUpdate updateLibrary_;
    VySTS statistics_;
    VyBanner banner_;
    bool bannerLoaded_ = false;
    bool statisticsLoaded_ = false;
    std::vector<std::wstring> reassociations_;
    struct QueuedItemName {
        std::wstring name;
        const void* logRecord = nullptr;
        // Another worker message than an entry's name, with its parameters.
        UINT message = 0;
        WPARAM first = 0;
        LPARAM second = 0;
    };
    // Queues an item; posts the wake-up when the queue was empty and no
    // frame timer takes it.
    void QueueItem(QueuedItemName item);
    // Window thread, at a tick of the frame timer.
    void OnItemFrame();
    std::mutex itemNamesLock_;
    std::deque<QueuedItemName> itemNames_;
    // Under the lock: whether the next item into an empty queue posts a
    // wake-up (false while the frame timer runs or a wake-up is on its way).
    bool itemWakeArmed_ = true;
    // Window thread only.
    bool deliveringItemNames_ = false;
    bool itemFrameTimer_ = false;
    std::size_t itemsThisFrame_ = 0;
};

// The window procedure of the mediator's message window.
LRESULT CALLBACK MediatorWindowProc(HWND window, UINT message, WPARAM first, LPARAM second);
