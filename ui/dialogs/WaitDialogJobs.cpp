/*
 * Shows a modal wait dialog over the owner while a worker does the job, and returns the dialog's
 * result.
 */
#include "ui/dialogs/WaitDialogJobs.h"

#include "ui/dialogs/ModalWaitDlg.h"

INT_PTR WaitDialogJobs::RunJob(HWND owner, const std::wstring& caption, const std::wstring& text,
                               ThreadBase* worker, JobReportWindow& requestWindow, const void* request)
{
    ModalWaitDlg dialog(CWnd::FromHandle(owner));
    dialog.caption = caption.c_str();
    dialog.waitText = text.c_str();
    // Filled before StartWorker receives the request.
    requestWindow = dialog.JobWindow();
    // The dialog owns the worker from here on.
    dialog.StartWorker(worker, request);
    return dialog.DoModal();
}
