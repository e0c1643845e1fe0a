#pragma once
// The mode controller shared by the main-window mode and the shell-command
// mode. Exactly one exists per process. It owns what every mode needs while
// archive commands run: the bold fonts of the result pages, the progress
// windows and the output log, the taskbar control, the code-page list, the
// stack of command kinds and the per-command lists and counters. It brackets
// every user operation (BeginCommand / EndCommand), turns result words into
// texts, checks a target format before compress and add jobs, and answers
// every worker-to-UI message the mediator's window receives.

#include "app/ExtractionTargets.h"
#include "app/WorkerMessageHandler.h"
#include "commands/EntryCodePages.h"
#include "commands/SfxIntf.h"
#include "commands/SourceRemovals.h"
#include "platform/FontEx.h"
#include "platform/ResultWords.h"
#include "ui/controllers/LanguageContainer.h"

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ActivityLog;
class ArchiveWorker;
class CWnd;
class OutputDlg;
class ProcessingDlg;
class SimpleProgressDlg;
class TaskControl;
struct AccessDeniedPrompt;
struct OverwritePrompt;

// The values pushed on the command-kind list: 0 to 16 the main window's
// operations, 18 to 35 the command words of a shell request.
enum CommandKind : std::int32_t {
    kCommandOpen = 0,
    kCommandOpenInnerTar = 1,
    kCommandClose = 2,
    kCommandCompress = 3,
    kCommandCompressThroughTar = 4,
    kCommandModify = 5,
    kCommandTest = 6,
    kCommandRepair = 7,
    kCommandConvert = 8,
    kCommandConvertOther = 9,
    kCommandExtract = 10,
    kCommandExtractAndOpen = 11,
    kCommandExtractDragged = 12,
    kCommandExtractAndRun = 13,
    kCommandRunSetup = 14,
    kCommandVirusScan = 15,
    kCommandMakeSfx = 16,
    kShellExtractMekto = 18,
    kShellExtractMektoMany = 19,
    kShellExtract = 20,
    kShellExtractMany = 21,
    kShellExtractSmart = 22,
    kShellExtractProtection = 23,
    kShellMakeSfx = 24,
    kShellExtractEach = 25,
    kShellCompressMekto = 26,
    kShellCompress = 27,
    kShellCompressEach = 28,
    kShellMail = 29,
    kShellAddMail = 30,
    kShellAdd = 31,
    kShellTest = 32,
    kShellRepair = 33,
    kShellMountImage = 34,
    kShellConvertGeneralFolder = 35,
    kCommandWindUpExtraction = 36,
    kCommandNone = 37,
};

// An archive found damaged during a shell-command job; offered for repair
// when the job ends.
struct RepairCandidate {
    std::wstring path;
    std::int32_t formatIndex = 0;   // index in the engine's format collection
    std::int32_t flag = 1;
};

// A source file to delete after a move-compress.
struct EraseEntry {
    std::wstring path;
    std::int32_t deletePermanently = 0;
};

// The password remembered for the open archive, used for files added later.
struct ArchivePassword {
    std::wstring password;
    std::int32_t cryptMethod = 0;
};

// Records of the worker-to-UI messages (see HandleWorkerMessage).

// Heap record of 32773, 32775 and 32829; the receiver frees it.
struct ProgressRecord {
    std::uint64_t total = 0;
    std::uint64_t done = 0;
};

// 32792, posted; the sender waits on the mediator's prompt-answered event.
struct PasswordPrompt {
    std::wstring name;                 // the entry being extracted, or the archive
    std::wstring* output = nullptr;    // the sender's text; left empty on cancel
    std::int32_t retry = 0;            // 1 when this is not the first attempt
};

// 32794, sent with lParam kFourWayPromptTag (the namespace adder sends its
// own folder question with lParam 0).
inline constexpr LPARAM kFourWayPromptTag = 1;
struct FourWayPrompt {
    enum Kind : std::int32_t {
        kConfirmChange = 1,
        kShortenedName = 2,
        kOverwriteFile = 3,
        kMergeFolders = 4,   // any other value means the same
    };
    enum Answer : std::int32_t { kYes = 0, kNo = 1, kAll = 2, kCancel = 3 };
    std::int32_t answer = kNo;
    std::int32_t kind = kMergeFolders;
    std::wstring text;
    HWND owner = nullptr;
};

// 32795, sent.
struct MessageBoxRequest {
    std::wstring caption;
    std::wstring message;
    UINT style = MB_OK;
    std::int32_t answer = 0;
};

// 32796, sent: the volume file that failed to open, in its two forms (the
// path as shown and the path as opened); both become the file the user chose.
struct MissingVolumePrompt {
    std::wstring shownPath;
    std::wstring openPath;
    std::int32_t reserved = 0;
    std::int32_t cancelled = 0;
};

// Heap record of 32808; the receiver frees it.
struct VolumeChange {
    std::wstring shownName;
    std::wstring openName;
    std::uint64_t size = 0;
};

// 32819, sent.
struct VersionPrompt {
    enum Answer : std::int32_t { kCancel = 0, kUpgrade = 1, kContinue = 2 };
    std::int32_t answer = kCancel;
    std::int32_t value = 0;   // what the dialog shows, from the engine's version event
};

// 32833, posted; the sender waits on the mediator's prompt-answered event.
struct WarningRequest {
    std::wstring entryName;               // the watched entry as the engine reports it
    std::uint32_t* answer = nullptr;      // 1: the user chose to go on
};

// 32788: what a job ended with.
struct JobResultRecord {
    std::int32_t jobType = 0;
    Base::ResultWord result = 0;
};

struct SfxBuildRequest;

// Besides the builder's sink, the mode keeps for the commands the entry code
// page and the sources a move removes, answers the workers' messages the
// mediator passes on, and tells the services about its extraction.
class ModeManager : public SfxIntf,
                    public EntryCodePages,
                    public SourceRemovals,
                    public WorkerMessageHandler,
                    public ExtractionTargets {
public:
    using EntryCodePages::CodePageFlag;

    ModeManager();
    ModeManager(const ModeManager&) = delete;
    ModeManager& operator=(const ModeManager&) = delete;

    // Virtual operations, in slot order; the first six are the builder's sink.
    ~ModeManager() override;
    void BeginSfxProgress() override;
    void EndSfxProgress() override;
    void ReportSfxProgress(std::uint64_t done, std::uint64_t total) override;
    bool IsSfxCancelled() override { return sfxCancelled_.load() != 0; }
    void SetSfxCancelled(bool cancelled) override { sfxCancelled_ = cancelled ? 1 : 0; }
    virtual void BeginCommand(bool clearLog);
    virtual Base::ResultWord EndCommand(Base::ResultWord result, bool forceLog);
    virtual void SetTitle(const std::wstring& path) { (void)path; }
    virtual Base::ResultWord Run(int startMode) { (void)startMode; return Base::Result::Success; }
    virtual Base::ResultWord CreateUI() { return Base::Result::NotHandled; }
    virtual void DestroyUI() {}
    virtual Base::ResultWord Initialize();
    virtual Base::ResultWord OnModeStarted() { return Base::Result::NotHandled; }
    virtual INT_PTR ShowOutputLog();
    virtual void OnFirstCommandBegin() {}
    virtual void OnLastCommandEnd() {}
    // A worker-to-UI message the mediator's message window received: 1 when
    // it is one of the numbers above, 0 otherwise (the mediator lets the
    // default procedure run afterwards whatever the answer).
    LRESULT HandleWorkerMessage(UINT message, WPARAM first, LPARAM second) override;
    // Frees the heap record a posted worker message carries, for a message
    // that arrives when no mode manager is there to handle it, and lets go a
    // sender that posted a question and waits for its answer.
    static void DiscardWorkerMessage(UINT message, WPARAM first, LPARAM second = 0);
    virtual void ShowOptions(int page) { (void)page; }
    virtual Base::ResultWord TestArchive(const std::wstring& path) { (void)path; return Base::Result::NotHandled; }
    virtual void OnCommandKindChanged(CommandKind kind) { (void)kind; }
    virtual void OnModifierKeyChanged() {}
    virtual void UpdateProgressTitle(bool paused, int percent);
    virtual void OnExecuterFinished(void* runner) { (void)runner; }
    virtual INT_PTR ShowSimpleProgress(int kind, HWND owner);
    virtual void ShowProcessingDialog(ArchiveWorker* worker);
    virtual void CloseSimpleProgress();
    virtual void UpdateProcessingDialog(const JobResultRecord& record);
    virtual void PromptOverwrite(OverwritePrompt& prompt);
    virtual void PromptPassword(PasswordPrompt& prompt);
    virtual void PromptFourWay(FourWayPrompt& prompt);
    virtual void ShowMessageBox(MessageBoxRequest& request);
    virtual void PromptMissingVolume(MissingVolumePrompt& prompt);
    virtual void QueryProcessingDialog(std::uint32_t& answer);
    virtual void OnByteProgress(ProgressRecord* record);
    virtual void OnTotalSize(std::uint32_t high, std::uint32_t low);
    virtual void OnItemProgress(ProgressRecord* record);
    virtual void OnOverallProgress(ProgressRecord* record);
    virtual void OnVolumeChanged(VolumeChange* change);
    // After a job: the archive manager's current path names the archive the
    // user opened again, unless something set another path since the job
    // moved it onto a volume.
    void RestoreArchivePath();
    virtual void SetProcessingModal(WPARAM on, LPARAM second);
    virtual void BuildSfx(SfxBuildRequest* request, Base::ResultWord* result);
    virtual void FinishProgressPage();
    virtual void PromptAccessDenied(const AccessDeniedPrompt& prompt, std::int32_t& answer);
    virtual void AddRepairCandidate(const wchar_t* path, std::int32_t formatIndex);
    virtual void PromptVersionUpdate(VersionPrompt& prompt);
    virtual void EraseSourceFiles();
    // `found` is null for a name sent on its own: the entry's activity
    // record is looked up now; a name the mediator queued points at the
    // record the worker found when the entry began (null for none).
    virtual void OnCurrentItemName(const wchar_t* name, const ActivityLog* const* found);
    virtual void StartPluginLoader();
    virtual void OpenOutputFolder();
    virtual void ShowWarning(WarningRequest& request);
    // Whether ShowWarning shows its dialog now: the working archive has the
    // executable-warning switch on and the engine found a watched entry.
    // Read on the worker too, which writes both while it runs the job.
    static bool IsWatchedEntryWarningDue();

    // Start-up's own entries: builds the mode's user interface; the mediator
    // calls it once after making the manager. An even word means the mode
    // has no window to run.
    virtual Base::ResultWord Start();
    // Called by the mediator after a start-up that succeeded; nothing to do yet.
    virtual Base::ResultWord AfterStart() { return Base::Result::NotHandled; }

    // Safe after a failed start: then it does nothing.
    void Stop();
    // The application's run step for start modes 1, 2, 3 and 13.
    Base::ResultWord Launch(int startMode);
    // Whether Launch starts the plug-in loader for the operation pushed
    // first (a shell word that opens a dialog first does not).
    bool LoadsPluginsAtLaunch() const;

    // Bracket every user operation; any thread.
    void PushCommandKind(CommandKind kind);
    void PopCommandKind(CommandKind kind);
    CommandKind GetCurrentKind() const;
    // The kinds pushed and not popped, oldest first.
    std::vector<CommandKind> GetCommandKinds() const;
    long GetNestingCount() const { return nestingCount_; }

    // One line in the activity log for the current command kind.
    void AddActivityEntry(Base::ResultWord result, const std::wstring& text);

    // An empty path returns 0 and changes nothing; otherwise 1.
    int SetLastOutputFolder(const std::wstring& path);
    std::wstring GetListedPath(std::size_t index) const { return outputFolders_[index]; }
    std::size_t GetListedPathCount() const { return outputFolders_.size(); }
    const std::wstring& GetLastOutputFolder() const override { return lastOutputFolder_; }
    std::uint32_t GetBatchIndex() const override { return batchIndex; }
    std::wstring GetCurrentTargetFolder() const override { return currentTargetFolder; }

    // Creates whichever progress dialog is missing: 1 when it created one.
    int CreateProgressDialogs();
    ProcessingDlg* GetProcessingDialog() const { return processingDialog_.get(); }
    SimpleProgressDlg* GetSimpleProgressDialog() const { return simpleProgressDialog_.get(); }
    OutputDlg* GetOutputDialog() const { return outputDialog_.get(); }

    // The shell's system image lists, attached on first use.
    HIMAGELIST GetSmallSystemImageList();
    HIMAGELIST GetLargeSystemImageList();

    // Whether the open archive may be changed by an operation needing one of
    // the mask's capability bits.
    bool CanModifyArchive(std::uint32_t capabilityMask) const;

    // An empty path (no work folder was made) is not kept: deleting it would
    // reach the current folder.
    void AddTemporaryFolder(const std::wstring& path)
    {
        if (!path.empty())
            temporaryFolders_.push_back(path);
    }
    void DeleteTemporaryFolders();

    // The password remembered for the open archive and its crypt method.
    std::wstring GetArchivePassword() const { return archivePassword_.password; }
    std::int32_t GetArchiveCryptMethod() const { return archivePassword_.cryptMethod; }
    void SetArchivePassword(const std::wstring& password, std::int32_t cryptMethod)
    {
        archivePassword_.password = password;
        archivePassword_.cryptMethod = cryptMethod;
    }

    // The code-page list: the user's choice, the system's code page (read
    // when the manager is made) and how the last command decoded names.
    LanguageContainer& GetLanguages() { return languages_; }
    const LanguageContainer& GetLanguages() const { return languages_; }
    std::uint32_t GetEntryCodePageFlag() const { return languages_.GetCodePageMode(); }
    void SetEntryCodePageFlag(std::uint32_t flag) override { languages_.SetCodePageMode(flag); }
    std::uint32_t GetEffectiveCodePage(std::int32_t choice) const override
    {
        return languages_.GetEffectiveCodePage(choice);
    }
    std::uint32_t GetSystemCodePage() const { return languages_.GetSystemCodePage(); }

    // Sources of a move into an archive that the job stored, with the word
    // the adding command gave each; removed once the job has succeeded. The
    // adding may run on a background thread.
    struct SourceToRemove {
        std::wstring path;
        std::int32_t word;
    };
    void AddSourceToRemove(const std::wstring& path, std::int32_t word) override
    {
        std::lock_guard<std::mutex> hold(sourcesLock_);
        sourcesToRemove_.push_back({path, word});
    }
    std::vector<SourceToRemove> TakeSourcesToRemove()
    {
        std::lock_guard<std::mutex> hold(sourcesLock_);
        std::vector<SourceToRemove> taken;
        taken.swap(sourcesToRemove_);
        return taken;
    }

    // What callers outside set and read directly.
    std::wstring currentName;          // the entry that exceeds the target's name limit
    std::wstring currentTargetFolder;
    // The archive the titles name while a job writes under a temporary name
    // (a self-extractor); empty: the titles name the archive being worked on.
    std::wstring titleArchive;
    std::wstring lastPassword;         // typed last at the password prompt
    std::uint32_t multiStageFlags = 0;
    std::uint32_t stopBatch = 0;
    std::uint32_t batchSize = 1;
    std::uint32_t batchIndex = 0;
    std::uint32_t sfxBuildMode = 0;
    std::uint32_t shellOutputMethod = 0;
    std::uint32_t resultsShown = 0;
    std::uint64_t batchSucceeded = 0;
    std::uint64_t batchFailed = 0;
    std::uint64_t batchSkipped = 0;
    std::vector<RepairCandidate> repairCandidates;
    std::vector<EraseEntry> eraseList;
    // The task's priority entry, 0 highest to 4 lowest; 2 at every task's start.
    std::int32_t priorityIndex = 2;

    // Jobs handed to a second instance of the program through a Context
    // request section: 1 when it was started, 0 when the section could not
    // be made, 0x64040500 when the instance did not start (the section then
    // stays). The mail job answers 768 for an empty list and 0 while another
    // instance attaches an archive of the first file's name.
    virtual Base::ResultWord StartContextTestJob(const std::vector<std::wstring>& paths, std::int32_t useOption);
    virtual Base::ResultWord StartContextRepairJob(const std::vector<RepairCandidate>& candidates);
    virtual Base::ResultWord StartMailAttachJob(const std::vector<std::wstring>& paths);
    // The virus scan of the last output folder; the antivirus notice when no
    // scanner is ready. 1 when a scan started.
    virtual int ScanOutputForViruses();
    void ShowAntivirusDialog();

    bool IsStarted() const { return started_; }
    TaskControl* GetTaskControl() const { return taskControl_.get(); }
    // Tests give the manager a taskbar control of their own; it owns it.
    void SetTaskControlForTesting(TaskControl* control);
    FontEx& GetBoldFont() { return boldFont_; }
    FontEx& GetBlueBoldFont() { return blueBoldFont_; }
    FontEx& GetRedBoldFont() { return redBoldFont_; }

    // The clock of the self-extractor's progress reports; tests replace it.
    using TickSource = DWORD(WINAPI*)();
    void SetTickSource(TickSource source) { tickSource_ = source ? source : &::GetTickCount; }
    // The mark that holds title updates back once 100 % was shown.
    static bool IsProgressTitleFinished();

protected:
    HANDLE pluginLoaderThread_ = nullptr;
    // A new output log owned by the window (the shell mode puts it over the
    // processing dialog at the end).
    void ReplaceOutputDialog(CWnd* owner);

private:
    // The split self-extractor's volumes moved to their final names, after
    // asking when one exists; false when the build is not to run.
    bool PlaceSplitVolumes(SfxBuildRequest& request, Base::ResultWord* result);
    HIMAGELIST AttachSystemImageList(bool small);
    // 32810 around a modal prompt, through the mediator's window.
    void Pause(bool on);
    void AnswerPosted();

    std::unique_ptr<OutputDlg> outputDialog_;
    bool started_ = false;
    FontEx boldFont_;
    FontEx blueBoldFont_;
    FontEx redBoldFont_;
    std::wstring lastOutputFolder_;
    std::size_t activityMark_ = 0;
    std::vector<CommandKind> commandKinds_;
    CommandKind currentKind_ = kCommandNone;
    volatile long nestingCount_ = 0;
    std::unique_ptr<ProcessingDlg> processingDialog_;
    std::unique_ptr<SimpleProgressDlg> simpleProgressDialog_;
    mutable std::recursive_mutex kindLock_;
    HIMAGELIST smallImageList_ = nullptr;
    HIMAGELIST largeImageList_ = nullptr;
    std::vector<std::wstring> temporaryFolders_;
    DWORD sfxProgressStamp_ = 0;
    std::atomic<long> sfxCancelled_ {0};
    bool overwriteAllAsked_ = false;
    std::vector<std::wstring> outputFolders_;
    ArchivePassword archivePassword_;
    std::unique_ptr<TaskControl> taskControl_;
    LanguageContainer languages_;
    std::mutex sourcesLock_;
    std::vector<SourceToRemove> sourcesToRemove_;
    TickSource tickSource_ = &::GetTickCount;
    // The current path before a job moved it onto its volumes, and the
    // volume it shows now.
    std::wstring pathBeforeVolumes_;
    std::wstring volumePath_;
};

// The mediator's handler of the workers' messages while no mode runs: it
// discards them as DiscardWorkerMessage does.
class IdleWorkerMessages : public WorkerMessageHandler {
public:
    LRESULT HandleWorkerMessage(UINT message, WPARAM first, LPARAM second) override;
};

// Percent values of the progress title for a task that ended without
// success: the title then says "Canceled" or "Failed" instead of a percent.
inline constexpr int kTitleCancelled = -2;
inline constexpr int kTitleFailed = -3;

// A shell-command request that was not run: its section was changed after
// its writer made it, or it is missing, incomplete or names no known word.
inline constexpr Base::ResultWord kRequestRefused = 0x64041000;
inline constexpr Base::ResultWord kRequestUnreadable = 0x64041100;

// Message texts of result words: an exact match of the table, else "Task failed.".
std::wstring ResultCodeText(Base::ResultWord result);
// For the main-window mode: a command of its own with one log line.
Base::ResultWord ReportCommandResult(Base::ResultWord result, const std::wstring& text);
// Checks before compress and add jobs: 1 or the result word that stops them.
// CheckFreeDiskSpace asks the system through GetDiskFreeSpaceExW; tests give
// it another function (null goes back).
using FreeSpaceQuery = BOOL(WINAPI*)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
void SetFreeSpaceQueryForTesting(FreeSpaceQuery query);
Base::ResultWord CheckArchiveFitsFormat(std::int32_t formatIndex, std::uint64_t size, bool includeOpenArchive);
Base::ResultWord CheckEntryCountFitsFormat(std::int32_t formatIndex, std::uint64_t count);
Base::ResultWord CheckFreeDiskSpace(const std::wstring& path, std::uint64_t size);
// The warning after a command ended with a name too long for the target.
void ShowNameLimitWarning();
class VySTS;
// The mediator's usage-statistics client, its library loaded on first use.
VySTS* GetStatisticsRecorder();
