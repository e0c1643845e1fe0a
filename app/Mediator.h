#pragma once
// The application's mediator: one per process, created by the application
// object at start-up. So far it holds the program folder and the user's
// special folders, which it fills while it initialises, before any window
// exists.

#include <atomic>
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

    // Non-zero when start-up succeeded.
    int Initialize();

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

private:
    bool FillProgramFolder();
    void FillSystemFolders();

    ArchiveManager* archiveManager_ = nullptr;
    EnvironmentManager* environmentManager_ = nullptr;
    ModeManager* modeManager_ = nullptr;
    Druss* crashReporter_ = nullptr;
    std::wstring programPath_;
    std::wstring programFolder_;
    SystemFolders systemFolders_;
    bool systemFoldersFilled_ = false;
    std::atomic<long> openPromptCount_ {0};
};
