#pragma once
// The task progress window: one modeless window that every archive command
// running on the worker thread shows while it works. It imitates a modal
// dialog over the main window while the UI thread keeps pumping messages,
// pauses and resumes the worker through its run gate (message 32810 from the
// mode manager around its prompts, and the Pause button), asks before a
// cancel, and shows the progress page: the whole task's gauge and the
// current file's.

#include "ui/toolkit/GaugeControls.h"
#include "ui/toolkit/ImitateModalDialog.h"

#include "platform/ResultWords.h"

#include <cstdint>
#include <string>

class ArchiveWorker;
struct JobResultRecord;

// The page shown while a task runs: two gauges, their percentages, the time
// and the current file's name.
class ProcessingMidProgressPage : public BaseDialog {
public:
    ProcessingMidProgressPage();

    // Resets the counters and starts the refresh; E = 1 shows the estimate.
    void Begin(int estimate);
    void Stop();
    void Pause();
    void Resume();
    // A part of the task (a size, or the next volume's); 1.
    int AddTotal(std::uint64_t amount);
    // Progress of the current file; 1.
    int SetFileProgress(std::uint64_t done, std::uint64_t total);
    // Progress of the whole task, for engines without per-file progress:
    // done 0 switches the page to its single gauge; 768 while it shows two.
    Base::ResultWord SetTotalProgress(std::uint64_t done, std::uint64_t total);
    // The engine finalises the job: "Completing Task..." with full gauges.
    void Finish();
    void SetFileName(const std::wstring& name) { m_fileName = name; }
    void Refresh();

    int TotalPercent() const { return m_totalPercent; }
    int FilePercent() const { return m_filePercent; }
    MektoSkinGauge& TotalGauge() { return m_totalGauge; }
    MektoSkinGauge& FileGauge() { return m_fileGauge; }
    bool IsSingleGauge() const { return m_singleGauge; }

    static constexpr UINT_PTR kRefreshTimer = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void CanClose(BOOL byOk, BOOL* allow) override;
    afx_msg void OnTimer(UINT_PTR id);
    void PostPercent(bool paused);
    void UpdateTotalLabel();

    MektoSkinGauge m_totalGauge {MektoSkinGauge::DelayedRepaint{}};
    MektoSkinGauge m_fileGauge {MektoSkinGauge::DelayedRepaint{}};
    std::uint64_t m_part = 0;        // A
    std::uint64_t m_summed = 0;      // S
    std::uint64_t m_done = 0;        // D
    std::uint64_t m_fileTotal = 0;   // F
    std::uint64_t m_fileDone = 0;    // f
    std::uint64_t m_fileCounted = 0; // f0
    int m_totalPercent = 0;
    int m_filePercent = 0;
    DWORD m_startTick = 0;
    DWORD m_pauseTick = 0;
    int m_estimate = 0;
    bool m_singleGauge = false;
    bool m_finishing = false;
    std::wstring m_fileName;

    DECLARE_MESSAGE_MAP()
};

class ProcessingDlg : public ImitateModalDialog {
public:
    explicit ProcessingDlg(CWnd* owner);
    ~ProcessingDlg() override;

    // Shows the window for the starting task (the first archive of a batch
    // resets it); the mode manager then gives it the worker.
    void BeginTask();
    // The job's result: the next archive of a batch, or the end of the task.
    void EndTask(const JobResultRecord& record);
    // 3840 to stop, 1 to go on.
    virtual Base::ResultWord ConfirmCancel();
    void SetCurrentFile(const std::wstring& name);
    // 1 closes the worker's run gate, 0 opens it again.
    void SetPaused(bool on);
    // Hides the window after a task.
    void Close(Base::ResultWord result);

    void SetWorker(ArchiveWorker* worker) { m_worker = worker; }
    ArchiveWorker* GetWorker() const { return m_worker; }
    ProcessingMidProgressPage& GetProgressPage() { return m_progressPage; }
    bool IsPaused() const { return m_paused; }
    bool IsFinished() const { return m_finished; }
    // Read by the worker thread in every progress callback.
    volatile bool cancelRequested = false;

protected:
    void InitControls() override;
    void OnDialogDestroy() override;
    void OnApply(BOOL* keepOpen) override;
    void OnDiscard(BOOL* keepOpen) override;
    afx_msg LRESULT OnSetPaused(WPARAM on, LPARAM);

    bool m_paused = false;
    bool m_finished = true;
    ArchiveWorker* m_worker = nullptr;
    Base::ResultWord m_lastResult = 1;
    ProcessingMidProgressPage m_progressPage;

    DECLARE_MESSAGE_MAP()
};
