#pragma once
// What the command layer needs of the program around it: the archive manager
// the commands run on, the crash-report client its threads tell, the window
// its questions go to, the temporary-place options, and what the running
// mode keeps (entry code pages, sources to remove). The mediator implements
// it and hands itself down when it becomes the process's mediator, so that
// the commands, the worker and the adding threads reach the layers above
// only through these interfaces.

#include <string>

class ArchiveManager;
class EntryCodePages;
class SourceRemovals;
class ThreadCrashReports;
class WorkerPrompts;

class CommandEnvironment {
public:
    CommandEnvironment() = default;
    CommandEnvironment(const CommandEnvironment&) = delete;
    CommandEnvironment& operator=(const CommandEnvironment&) = delete;
    virtual ~CommandEnvironment() = default;

    // The environment handed down, or null (a test without a mediator).
    static CommandEnvironment* Get();
    // The program hands its environment down at start-up and takes it back
    // (null) when it goes.
    static void HandDown(CommandEnvironment* environment);

    // Null until start-up has made it.
    virtual ArchiveManager* GetArchiveManager() const = 0;
    // Null while no client is loaded.
    virtual ThreadCrashReports* GetThreadCrashReports() const = 0;
    virtual WorkerPrompts& GetWorkerPrompts() = 0;
    // The running mode's; null while there is no mode.
    virtual EntryCodePages* GetEntryCodePages() const = 0;
    virtual SourceRemovals* GetSourceRemovals() const = 0;
    // The options CompressionTempPathType and CompressionTempPath; false
    // while the settings are not loaded.
    virtual bool GetTempPlaceOptions(int& kind, std::wstring& folder) const = 0;
};
