#pragma once
// Keeps the user waiting while a short background job runs (adding a tree,
// erasing the sources of a move, opening Default Programs): nothing shows
// when the job ends within the invisible phase; otherwise a small modal
// window with a text and a bar until the job reports its end. Closing the
// window stops the job and waits for it: a job is never abandoned.

#include "ui/toolkit/BaseDialog.h"

#include "commands/FileEraser.h"
#include "commands/ThreadBase.h"
#include "platform/ResultWords.h"

#include <atomic>
#include <cstdint>

class ModalWaitDlg : public BaseDialog {
public:
    // The record of message 32821 {text id (0: the text stays), position},
    // posted by the job; the dialog frees it.
    using ProgressRecord = FileEraser::Progress;

    explicit ModalWaitDlg(CWnd* owner);
    ~ModalWaitDlg() override;

    // Stops and deletes a worker attached before, takes this one (the dialog
    // owns it from now on), hands it the request and makes its thread
    // suspended. The thread handle, or null when no thread could be made.
    HANDLE StartWorker(ThreadBase* worker, const void* request);
    // How every job behind the dialog starts: the request's window becomes
    // the dialog's (JobWindow), then as StartWorker. The job's 32805 then
    // ends the shown dialog with its result, its progress moves the bar, and
    // its questions have the dialog as their owner.
    template <class Request>
    HANDLE StartJob(ThreadBase* worker, Request request)
    {
        request.window = JobWindow();
        return StartWorker(worker, &request);
    }
    // The dialog's window while it shows, read by the job when it reports.
    JobReportWindow JobWindow() const { return JobReportWindow(&m_jobWindow); }
    // IDOK or IDCANCEL without a window when the job ends within the
    // invisible phase, else the shown dialog's answer.
    INT_PTR DoModal() override;

    ThreadBase* GetWorker() const { return m_worker; }
    bool IsFinished() const { return m_finished; }
    int GetPosition() const { return m_position; }

    // Set by the caller before DoModal.
    int marquee = 1;            // 0: a determinate bar the job advances
    int rangeLower = 0;
    int rangeUpper = 0;         // also the total shown in the text
    CString waitText;           // empty: the template's text stays
    CString caption;            // empty: the template's caption stays
    bool noCloseBox = false;
    // Read after DoModal: the job's result word (bit 0 success).
    Base::ResultWord result = Base::Result::Success;

    static constexpr DWORD kInvisiblePhase = 1600;
    static constexpr UINT kWorkerFinished = JobMessage::JobFinished;
    static constexpr UINT kWorkerProgress = JobMessage::EraserProgress;
    // Set when the thread could not be made, as the archive manager answers
    // for a worker without thread.
    static constexpr Base::ResultWord kNoThread = 3584;

protected:
    void InitControls() override;
    void OnOK() override;
    void OnCancel() override;
    // Makes the worker's thread suspended; tests make it fail.
    virtual bool CreateWorkerThread(ThreadBase& worker, const void* request);
    // Frees a progress record the job posted.
    virtual void ReleaseProgress(ProgressRecord* record);

    void StartMarquee();
    // Before the dialog ends: a job that still runs is asked to stop, and the
    // dialog waits for its thread while serving messages.
    void AbortWorker();
    bool WorkerEnded();

    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnWorkerFinished(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnWorkerProgress(WPARAM wParam, LPARAM lParam);

    static constexpr UINT_PTR kFirstCheckTimer = 1;
    static constexpr UINT_PTR kCheckTimer = 2;

    CWnd* m_owner = nullptr;
    ThreadBase* m_worker = nullptr;
    int m_position = 0;
    bool m_finished = false;
    bool m_aborting = false;
    // Filled once the window is set up, emptied when it goes.
    std::atomic<HWND> m_jobWindow {nullptr};

    DECLARE_MESSAGE_MAP()
};
