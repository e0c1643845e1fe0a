#pragma once
// The frame of the extraction window, and the one window the extraction job
// talks to. The job's callback notifier sends or posts every event here; the
// frame keeps the job's display state (target, archives, output folders, byte
// counts, the per-archive clock), owns the run gate (signalled while the job
// may run) and the cancel event, ticks the elapsed time once a second, asks
// the password, overwrite and suspicious-content questions, records history
// rows and usage events, and at the end turns the view to its result page or
// closes. What the window shows is the view's (MektoView.h): the frame talks
// to it only through messages. The title bar's Close stays disabled until the
// result page is shown.
#include "compat/afx/Afx.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestrix/frontend/CallbackNotifier.h"
#include "kestrix/frontend/MektoView.h"

// Posted by the application object once the job's worker has ended.
inline constexpr UINT WM_KX_FRAME_JOB_END = WM_USER + 21;

// Job results after WM_KX_FRAME_JOB_END (and archive states of the engine).
enum MektoJobResult : int {
    kJobNone = 0,
    kJobTargetKnown = 1,
    kJobAllSucceeded = 2,
    kJobPartial = 3,
    kJobFailed = 4,
    kJobCancelled = 5,
    kJobNothingExtracted = 6,
    kArchiveSkipped = 7,
};

// How the frame reaches File Explorer; tests record instead.
struct IMektoFolderOpener {
    virtual ~IMektoFolderOpener() = default;
    // Opens one folder.
    virtual void OpenFolder(const std::wstring& folder) = 0;
    // Opens `parent` with `selected` selected (the parent alone when empty).
    virtual void OpenSelecting(const std::wstring& parent, const std::vector<std::wstring>& selected) = 0;
};

// The usage-event tag for an archive extracted at `mebibytesPerSecond`.
const wchar_t* SpeedClassEvent(std::uint64_t mebibytesPerSecond);
// The usage-event tag for a failed item.
const wchar_t* ItemFailureEvent(HRESULT result, std::int32_t operationResult);
// completed * 100 / total, truncated; 0 for a zero total and never above 100.
int ComputeJobPercent(std::uint64_t completed, std::uint64_t total);
// "NN% name(i/n)- product", the name taken only when the path names an existing file.
std::wstring MakeMektoTitle(int percent, const std::wstring& archivePath, std::uint32_t index,
                            std::uint32_t count, const std::wstring& product);
// What Open Folder shows: the folders (the process's temporary folder left
// out), and the parent to select them in (the target without one trailing
// backslash). One folder is opened by itself (`parent` empty).
struct MektoFolderSelection {
    std::wstring parent;
    std::vector<std::wstring> folders;
};
MektoFolderSelection ChooseFoldersToOpen(const std::wstring& targetFolder, const std::vector<std::wstring>& outputFolders,
                                         const std::wstring& temporaryFolder);

class CMektoFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMektoFrame)
public:
    using Clock = std::uint64_t (*)();
    using UsageSink = std::function<void(const std::wstring& tag, bool fileType)>;

    CMektoFrame();
    ~CMektoFrame() override;

    // Made without a menu; the title is the document string's first line.
    BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                   CCreateContext* context = nullptr) override;
    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    // The title is the frame's own (UpdateTitle), never the document's.
    void OnUpdateFrameTitle(BOOL) override {}

    void PauseClock();
    void ResumeClock();
    void UpdateTitle();
    void OpenOutputFolders();

    HANDLE GetRunGate() const { return runGate_; }
    HANDLE GetCancelEvent() const { return cancelEvent_; }
    const KestrixJobSignals& GetJobSignals() const { return signals_; }
    int GetJobState() const { return jobState_; }
    bool IsPaused() const { return signals_.paused.load(std::memory_order_acquire); }
    int GetPercent() const { return percent_; }
    const MektoTimes& GetTimes() const { return times_; }
    const std::vector<std::wstring>& GetArchives() const { return archives_; }
    const std::vector<std::wstring>& GetOutputFolders() const { return outputFolders_; }

    // Seams for tests: the clock, usage events, File Explorer, the window the
    // display messages go to (by default the active view), and one tick run
    // on the calling thread.
    void SetClock(Clock clock) { clock_ = clock ? clock : &DefaultClock; }
    void SetUsageSink(UsageSink sink);
    void SetFolderOpener(std::shared_ptr<IMektoFolderOpener> opener) { opener_ = std::move(opener); }
    void SetDisplayWindow(HWND window) { displayWindow_ = window; }
    void RunTickNow();
    // The open-folder setting and the show-result setting the job end reads;
    // by default the job's options and the request.
    void SetJobEndSettings(int openFolder, int showResult);
    // The Yes/No answer to the stop question; tests answer without a box.
    void SetStopAnswer(std::function<int()> answer) { stopAnswer_ = std::move(answer); }

protected:
    afx_msg int OnCreate(LPCREATESTRUCTW cs);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnSetTarget(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnArchiveCount(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnBeginArchive(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnSuspiciousContent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnOutputFolder(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnExcludedItems(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnResetProgress(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetRunGate(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetCancelEvent(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGetJobSignals(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnProgress(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnItemText(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAskPassword(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAskOverwrite(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnItemResult(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnArchiveResult(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnJobEnd(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDeleteArchives(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPauseButton(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnResumeButton(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnOpenFolderButton(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAskCancel(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCloseButton(WPARAM wParam, LPARAM lParam);
    afx_msg void OnClose();

private:
    struct TickLink;
    static void CALLBACK TickCallback(PVOID context, BOOLEAN);
    // Run on a pool thread: waits for the last tick, then lets the link go.
    struct TickRetirement;
    static DWORD WINAPI RetireTick(PVOID retirement);
    static std::uint64_t DefaultClock();

    HWND DisplayWindow();
    LRESULT SendToView(UINT message, WPARAM wParam, LPARAM lParam);
    void RecordUsage(const std::wstring& tag, bool fileType = false);
    // One WM_KX_ITEM_RESULT: a single result, an amended one or a batch.
    void HandleItemResults(WPARAM wParam, LPARAM lParam);
    void HandleItemResult(WPARAM wParam, LPARAM lParam);
    void AmendItemResult(NKestrix::IExtractResult* result);
    // The job's outcome as its end reports it (kJobAllSucceeded ...).
    int ComputeJobResult() const;
    void WriteResultToStandardOutput();
    void DrainPostedItemResults();
    void StopTick();
    // Signals and clears the cancel event with its flag.
    void SignalCancel();
    void ClearCancel();
    // Pauses for a question unless the user paused; true when it paused.
    bool PauseForQuestion();
    void ResumeAfterQuestion(bool paused);
    // Run on the timer thread with the link's lock held; true when the view
    // is to be told.
    bool AdvanceClock();

    std::uint32_t createFolder_ = 0;
    std::wstring targetFolder_;
    std::uint32_t archiveCount_ = 0;
    std::uint32_t archiveIndex_ = 0;
    // The title counts the archives the user named: a second stage (the .tar
    // of a .tar.gz, a split set joined) continues its archive's number, and
    // the count it adds to the job's is not shown.
    std::uint32_t namedArchiveCount_ = 0;
    std::uint32_t secondStagesBegun_ = 0;
    std::vector<std::wstring> archives_;
    std::vector<std::wstring> outputFolders_;
    std::wstring archiveOutputFolder_; // the current archive's own, empty until known
    bool archiveHasFailedItem_ = false;
    bool historyBegun_ = false;
    std::uint32_t excludedBoxShown_ = 0;
    std::uint64_t total_ = 0;
    std::uint64_t completed_ = 0;
    // The current archive's history record: files written and their bytes.
    std::uint64_t extractedFiles_ = 0;
    std::uint64_t extractedBytes_ = 0;
    // The name the title and an archive's failure row show: a two-stage
    // archive's second stage goes by the name of the archive it came from.
    std::wstring shownArchive_;
    int percent_ = 0;
    std::uint32_t successSeen_ = 0;
    std::uint32_t failureSeen_ = 0;
    // The user cancelled a question of the job (a password, an overwrite):
    // the program ends as stopped by the user, not as failed.
    bool questionCancelled_ = false;
    std::uint64_t startTick_ = 0;
    MektoTimes times_ {0, 0};
    HANDLE tickTimer_ = nullptr;
    std::shared_ptr<TickLink> tickLink_;
    std::uint64_t pauseStart_ = 0;
    std::uint64_t pausedTotal_ = 0;
    HANDLE runGate_ = nullptr;
    std::uint32_t cancelAll_ = 0;
    HANDLE cancelEvent_ = nullptr;
    // The gate and the cancel event as flags for the workers, kept with them;
    // the paused flag is also the clock's.
    KestrixJobSignals signals_;
    int jobState_ = kJobNone;
    std::wstring product_;

    Clock clock_ = &DefaultClock;
    UsageSink usage_;
    std::shared_ptr<IMektoFolderOpener> opener_;
    HWND displayWindow_ = nullptr;
    bool haveJobEndSettings_ = false;
    int openFolderSetting_ = 1;
    int showResultSetting_ = 1;
    std::function<int()> stopAnswer_;

    DECLARE_MESSAGE_MAP()
};
