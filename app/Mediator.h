#pragma once
// The application's mediator: one per process, created by the application
// object at start-up. It holds the managers, the program folder and the
// user's special folders, and owns the hidden window every worker-to-UI
// message reaches.

#include "app/VyUpdate.h"
#include "platform/SyncObjects.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

class ArchiveManager;
class Druss;
class EnvironmentManager;
class ModeManager;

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

class Mediator {
public:
    Mediator();
    virtual ~Mediator();

    Mediator(const Mediator&) = delete;
    Mediator& operator=(const Mediator&) = delete;

    // The mediator of this process, or null when none exists.
    static Mediator* GetInstance();

    // Fills the program folder and the user's special folders; non-zero when
    // the program file could be named.
    int InitializeFolders();

    // Folder of the program file, without a trailing backslash.
    const std::wstring& GetProgramFolder() const { return programFolder_; }
    // Full path of the program file.
    const std::wstring& GetProgramPath() const { return programPath_; }

    const std::wstring& GetDocumentsFolder();
    // True for a path inside the temporary or the browser cache folder.
    bool IsInTemporaryFolder(const std::wstring& path);

    // Prompts of the mode controller on screen. Worker threads raise and lower
    // it too, around the questions they hand to the UI thread, so every change
    // is interlocked: a lost update would hold a delayed window back for ever
    // or show it over a prompt.
    long RaiseOpenPromptCount() { return ++openPromptCount_; }
    long LowerOpenPromptCount() { return --openPromptCount_; }
    long GetOpenPromptCount() const { return openPromptCount_.load(); }

    // The managers and the current mode controller; null until start-up has
    // made them. The mediator holds them by pointer only: the command layer
    // and the user interface refer back to it.
    ArchiveManager* GetArchiveManager() const { return archiveManager_; }
    void SetArchiveManager(ArchiveManager* manager) { archiveManager_ = manager; }
    EnvironmentManager* GetEnvironmentManager() const { return environmentManager_; }
    void SetEnvironmentManager(EnvironmentManager* manager) { environmentManager_ = manager; }
    ModeManager* GetModeManager() const { return modeManager_; }
    void SetModeManager(ModeManager* manager) { modeManager_ = manager; }
    // The crash-report client threads register with; null while none is loaded.
    Druss* GetCrashReporter() const { return crashReporter_; }
    void SetCrashReporter(Druss* reporter) { crashReporter_ = reporter; }

    // The hidden tool window of class "MektoMediator" that receives the
    // workers' messages; made again when one exists. Never shown.
    bool CreateMessageWindow();
    void DestroyMessageWindow();
    HWND GetMessageWindow() const { return messageWindow_; }
    // A message of that window: the plug-ins-loaded notice starts the update
    // library; everything else goes to the mode manager first and then to the
    // default procedure.
    virtual LRESULT OnWindowMessage(UINT message, WPARAM first, LPARAM second);

    // A worker resets it, posts its password request and waits; the mode
    // manager sets it once the request holds the answer.
    Base::WinEventImpl& GetPromptAnsweredEvent() { return promptAnswered_; }

    // On the plug-in loader's thread when it has loaded the plug-ins: the
    // registered waiter gets its message once, the flag is set and the
    // message window gets the plug-ins-loaded notice.
    void OnPluginsLoaded();
    // The engine loads the modules of the program's Formats and Coders folders.
    void LoadPlugins();
    bool ArePluginsLoaded() const { return pluginsLoaded_.load() != 0; }
    // One window at a time wants a message when loading ends; registering
    // replaces the previous one. Safe against the loader thread's notice.
    void RegisterPluginWaiter(HWND window, UINT message);
    // Forgets the registration when it is this window's.
    void UnregisterPluginWaiter(HWND window);

    // Initialises the update library for "Mekto"; 1.
    int InitUpdater();
    VyUpdate& GetUpdateLibrary() { return updateLibrary_; }

    // The message number the plug-in loader posts to the message window.
    static constexpr UINT kPluginsLoadedMessage = WM_APP + 58;

private:
    bool FillProgramFolder();
    void FillSystemFolders();

    ArchiveManager* archiveManager_ = nullptr;
    EnvironmentManager* environmentManager_ = nullptr;
    ModeManager* modeManager_ = nullptr;
    Druss* crashReporter_ = nullptr;
    HWND messageWindow_ = nullptr;
    std::wstring programPath_;
    std::wstring programFolder_;
    SystemFolders systemFolders_;
    bool systemFoldersFilled_ = false;
    std::atomic<long> pluginsLoaded_ {0};
    std::mutex waiterLock_;
    HWND waiterWindow_ = nullptr;
    UINT waiterMessage_ = 0;
    std::atomic<long> openPromptCount_ {0};
    Base::WinEventImpl promptAnswered_;
    VyUpdate updateLibrary_;
};

// The window procedure of the mediator's message window.
LRESULT CALLBACK MediatorWindowProc(HWND window, UINT message, WPARAM first, LPARAM second);
