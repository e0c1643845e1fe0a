/*
 * Runs one background job behind a modal wait. StartWorker attaches the job with its thread
 * suspended; DoModal resumes it, first waits without a window, and shows the dialog only if the
 * job outlasts that phase. The shown dialog ends through the job's finish message, through a timer
 * that notices a dead thread, or through the user, whose closing stops the job first. Waits serve
 * messages, so handlers here can be entered again while another is still waiting. The dialog owns
 * the worker and leaves the outcome in result.
 */
#include "ui/dialogs/ModalWaitDlg.h"

#include "platform/MessageWait.h"
#include "platform/ResourceText.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

#include <commctrl.h>

#include <cwchar>

namespace {

constexpr UINT kProgramIconId = 10;
constexpr UINT kMarqueeStepMs = 40;

// A job that ended without reporting ends the dialog as its report would:
// the callers read a failure from the answer too.
INT_PTR AnswerFor(Base::ResultWord result)
{
    return Base::IsSuccess(result) ? IDOK : IDCANCEL;
}

} // namespace

BEGIN_MESSAGE_MAP(ModalWaitDlg, BaseDialog)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_MESSAGE(ModalWaitDlg::kWorkerFinished, &ModalWaitDlg::OnWorkerFinished)
    ON_MESSAGE(ModalWaitDlg::kWorkerProgress, &ModalWaitDlg::OnWorkerProgress)
END_MESSAGE_MAP()

ModalWaitDlg::ModalWaitDlg(CWnd* owner) : BaseDialog(IDD_MODAL_WAIT, owner), m_owner(owner) {}

// Asking for the stop first matters because the deletion blocks until the thread is gone.
ModalWaitDlg::~ModalWaitDlg()
{
    if (!m_worker)
        return;
    // The worker's destructor waits for its thread.
    m_worker->Stop();
    delete m_worker;
}

bool ModalWaitDlg::CreateWorkerThread(ThreadBase& worker, const void* request)
{
    return worker.Start(request);
}

void ModalWaitDlg::ReleaseProgress(ProgressRecord* record)
{
    delete record;
}

// Passing the worker already attached does not delete it, while passing null just drops the old
// one. When the thread cannot be made the worker stays attached, which lets DoModal recognise the
// case and report kNoThread.
HANDLE ModalWaitDlg::StartWorker(ThreadBase* worker, const void* request)
{
    if (m_worker && m_worker != worker) {
        m_worker->Stop();
        delete m_worker;
    }
    m_worker = worker;
    if (!m_worker)
        return nullptr;
    if (!CreateWorkerThread(*m_worker, request))
        return nullptr;
    return m_worker->GetThreadHandle();
}

// No worker and no thread also count as ended, so a caller that must tell them apart checks
// m_worker itself, as OnTimer does. The exit code is not used; only whether there is one.
bool ModalWaitDlg::WorkerEnded()
{
    std::uint32_t exitCode = 0;
    return !m_worker || !m_worker->GetThreadHandle() || m_worker->QueryExit(exitCode);
}

INT_PTR ModalWaitDlg::DoModal()
{
    INT_PTR answer = IDCANCEL;
    bool showWindow = true;
    HWND owner = m_owner ? m_owner->GetSafeHwnd() : nullptr;
    bool ownerDisabled = false;
    // Messages are served during the invisible phase, so an enabled owner could take clicks and
    // start something else meanwhile. The flag records that this call disabled it, so an owner
    // that was already disabled is left alone.
    if (m_worker && owner && ::IsWindow(owner) && ::IsWindowEnabled(owner)) {
        ::EnableWindow(owner, FALSE);
        ownerDisabled = true;
    }
    if (m_worker) {
        HANDLE thread = m_worker->GetThreadHandle();
        if (!thread) {
            // No thread ever ran: nothing may pass for the job's success.
            result = kNoThread;
            showWindow = false;
        } else {
            // The thread was made suspended, so the job's time counts from here. A job that ends
            // after 300 of the 1600 ms never shows a window.
            m_worker->Resume();
            // The application stays responsive without a window: messages are
            // served while the job has its chance to end unseen.
            const int woken = Base::WaitServingMessages(thread, Base::MessageService::All, kInvisiblePhase);
            if (woken != Base::kWaitTimedOut) {
                result = m_worker->GetResult();
                showWindow = false;
                // This answer follows the wait and not the job: 0 gives IDOK whatever word is in
                // result, so callers need to look at result as well.
                answer = woken == 0 ? IDOK : IDCANCEL;
            }
        }
    }
    // Re-enabled before the modal loop starts, since MFC disables and restores the owner itself
    // while a dialog is shown.
    if (ownerDisabled)
        ::EnableWindow(owner, TRUE);
    if (!showWindow)
        return answer;
    return BaseDialog::DoModal();
}

void ModalWaitDlg::InitControls()
{
    if (HICON icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kProgramIconId)))
        SetIcon(icon, TRUE);
    // The marquee style has to be on the bar before StartMarquee sends its message, which works
    // only with that style. Otherwise the bar gets the caller's range and starts at 0.
    HWND bar = ::GetDlgItem(m_hWnd, IDC_MWD_PROGRESS);
    if (marquee) {
        ::SetWindowLongPtrW(bar, GWL_STYLE, ::GetWindowLongPtrW(bar, GWL_STYLE) | PBS_MARQUEE);
    } else {
        ::SendMessageW(bar, PBM_SETRANGE32, rangeLower, rangeUpper);
        ::SendMessageW(bar, PBM_SETPOS, 0, 0);
    }
    if (!caption.IsEmpty())
        SetWindowText(caption);
    if (!waitText.IsEmpty())
        ::SetDlgItemTextW(m_hWnd, IDC_MWD_TEXT, waitText);
    if (noCloseBox)
        ModifyStyle(WS_SYSMENU, 0);
    StartMarquee();
    // The job may have ended between the invisible phase and this point, when it had no window to
    // report to; an early check after 50 ms catches that.
    SetTimer(kFirstCheckTimer, 50, nullptr);
    // Published last, so a job that reads the handle finds the bar and the texts already set up.
    m_jobWindow = m_hWnd;
}

void ModalWaitDlg::StartMarquee()
{
    if (marquee)
        ::SendDlgItemMessageW(m_hWnd, IDC_MWD_PROGRESS, PBM_SETMARQUEE, TRUE, kMarqueeStepMs);
}

// Backstop for a job that ends without its report arriving: one early check, then one each second.
// EndDialog is called directly because the thread is already gone and there is nothing to abort.
// Without a worker the checks go on but never close the dialog.
void ModalWaitDlg::OnTimer(UINT_PTR id)
{
    if (id == kFirstCheckTimer) {
        KillTimer(kFirstCheckTimer);
        if (!m_worker || !WorkerEnded()) {
            SetTimer(kCheckTimer, 1000, nullptr);
            return;
        }
        result = m_worker->GetResult();
        EndDialog(AnswerFor(result));
        return;
    }
    if (id == kCheckTimer) {
        if (m_worker && WorkerEnded()) {
            KillTimer(kCheckTimer);
            result = m_worker->GetResult();
            EndDialog(AnswerFor(result));
        }
        return;
    }
    BaseDialog::OnTimer(id);
}

void ModalWaitDlg::OnDestroy()
{
    // Cleared first, so that the job no longer picks up the handle of a window that is going away.
    m_jobWindow = nullptr;
    KillTimer(kFirstCheckTimer);
    KillTimer(kCheckTimer);
    BaseDialog::OnDestroy();
}

// Waits for the thread before closing, so that AbortWorker, called from OnOK or OnCancel, finds
// the job ended and neither shows the abort text nor replaces the result taken from the message.
LRESULT ModalWaitDlg::OnWorkerFinished(WPARAM wParam, LPARAM)
{
    if (marquee)
        ::SendDlgItemMessageW(m_hWnd, IDC_MWD_PROGRESS, PBM_SETMARQUEE, FALSE, 0);
    m_finished = true;
    // The job posts this as its last step: the thread is about to end.
    if (m_worker) {
        if (HANDLE thread = m_worker->GetThreadHandle())
            Base::WaitServingMessages(thread, Base::MessageService::All);
    }
    result = static_cast<Base::ResultWord>(wParam);
    if (Base::IsSuccess(result))
        OnOK();
    else
        OnCancel();
    return 0;
}

// The message hands over ownership of the record, so it is released in marquee mode too, where
// nothing is displayed. With count 3 and rangeUpper 10 the text ends in "(3/10)"; a text id of 0
// moves only the bar.
LRESULT ModalWaitDlg::OnWorkerProgress(WPARAM wParam, LPARAM)
{
    auto* record = reinterpret_cast<ProgressRecord*>(wParam);
    if (!record)
        return 0;
    if (!marquee) {
        m_position = record->count;
        if (record->textId != 0) {
            wchar_t text[1024] {};
            swprintf(text, 1024, L"%ls (%d/%d)", Base::LoadResourceText(record->textId).c_str(), m_position,
                     rangeUpper);
            ::SetDlgItemTextW(m_hWnd, IDC_MWD_TEXT, text);
        }
        ::SendDlgItemMessageW(m_hWnd, IDC_MWD_PROGRESS, PBM_SETPOS, m_position, 0);
    }
    ReleaseProgress(record);
    return 0;
}

void ModalWaitDlg::AbortWorker()
{
    // The wait below serves messages, so another click or the job's own finish report can lead
    // back here. The flag makes that inner call return at once instead of starting a second wait.
    if (m_aborting || !m_worker)
        return;
    HANDLE thread = m_worker->GetThreadHandle();
    std::uint32_t exitCode = 0;
    if (!thread || m_worker->QueryExit(exitCode))
        return;
    m_aborting = true;
    m_worker->RequestStop();
    ::SetDlgItemTextW(m_hWnd, IDC_MWD_TEXT, Base::LoadResourceText(IDS_ABORTING_TASK).c_str());
    ::UpdateWindow(m_hWnd);
    // There is no time limit: the dialog stays until the job heeds the stop request. Only then is
    // its result word read.
    Base::WaitServingMessages(thread, Base::MessageService::All);
    result = m_worker->GetResult();
    m_aborting = false;
}

void ModalWaitDlg::OnOK()
{
    AbortWorker();
    BaseDialog::OnOK();
}

// As in OnOK, the job is stopped before the base ends the dialog, so the window is still there for
// anything the job sends while finishing.
void ModalWaitDlg::OnCancel()
{
    AbortWorker();
    BaseDialog::OnCancel();
}
