/*
 * Shows the progress of an archive job and carries the user's wish to stop back to it. Begin
 * resets the state and starts the delayed show, SetProgress moves the gauge and Finish ends the
 * imitated modal state. Cancel only raises a flag guarded by the lock, while closing the window
 * also stops the engine and waits for the worker.
 */
#include "ui/dialogs/SimpleProgressDlg.h"

#include "app/Mediator.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "common/EngineEvents.h"
#include "engine/WorkSpace.h"
#include "platform/ResourceText.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"

namespace {

constexpr UINT kProgramIconId = 10;
constexpr std::int32_t kStopCode = 3840;

} // namespace

BEGIN_MESSAGE_MAP(SimpleProgressDlg, ImitateModalDialog)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

SimpleProgressDlg::SimpleProgressDlg(CWnd* owner) : ImitateModalDialog(IDD_SIMPLE_PROGRESS, owner)
{
    m_showDelay = kShowDelay;
    m_waitWhilePrompting = TRUE;
}

void SimpleProgressDlg::DoDataExchange(CDataExchange* dx)
{
    ImitateModalDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SPG_GAUGE, m_gauge);
    DDX_Text(dx, IDC_SPG_TEXT, m_text);
}

void SimpleProgressDlg::InitControls()
{
    m_gauge.m_repaintStep = 1;
    m_text = Base::LoadResourceText(IDS_PROGRESS_PLEASE_WAIT).c_str();
    if (HICON icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kProgramIconId)))
        SetIcon(icon, TRUE);
}

void SimpleProgressDlg::SetKind(int kind)
{
    m_kind = kind;
    UINT caption = 0;
    UINT text = 0;
    switch (kind) {
    case 0:
        caption = IDS_PROGRESS_OPEN_CAPTION;
        text = IDS_PROGRESS_OPEN_TEXT;
        break;
    case 1:
        caption = IDS_PROGRESS_RESTORE_CAPTION;
        text = IDS_PROGRESS_RESTORE_TEXT;
        break;
    case 2:
        caption = IDS_PROGRESS_SFX_CAPTION;
        text = IDS_PROGRESS_SFX_TEXT;
        break;
    default:
        break;
    }
    m_text = caption ? Base::LoadResourceText(text).c_str() : L"";
    // Without a window only the kind and the text are stored; Begin calls this again after
    // creating it, so that the caption gets there too.
    if (m_hWnd) {
        SetWindowText(caption ? Base::LoadResourceText(caption).c_str() : L"");
        UpdateData(FALSE);
    }
}

INT_PTR SimpleProgressDlg::Begin()
{
    if (!m_hWnd) {
        Create(IDD_SIMPLE_PROGRESS, m_pParentWnd);
        const int kind = m_kind;
        // Has to follow Create: the caption needs a window, and InitControls sets the general
        // waiting text, which this replaces with the kind's own.
        SetKind(kind);
    }
    {
        m_lock.Lock();
        // Cleared before the job's window starts, or a cancel from the last run would stop the new
        // one.
        m_cancelled = false;
        m_lock.Unlock();
    }
    m_finished = false;
    m_gauge.SetRange(0, 1000);
    m_gauge.SetPos(0);
    return reinterpret_cast<INT_PTR>(BeginModalDelayed());
}

void SimpleProgressDlg::SetProgress(std::uint64_t done, std::uint64_t total)
{
    // A total of zero, when the size is not known yet, leaves the gauge alone and avoids a
    // division by zero.
    if (total == 0)
        return;
    if (m_gauge.Lower() != 0 || m_gauge.Upper() != 1000)
        m_gauge.SetRange(0, 1000);
    // Multiplying first keeps the fraction: 1 of 3 gives 333, whereas dividing first would give 0.
    // The result is capped at 1000 in case done exceeds the total.
    const std::uint64_t position = done * 1000 / total;
    m_gauge.SetPos(position > 1000 ? 1000 : static_cast<int>(position));
}

void SimpleProgressDlg::Finish()
{
    m_finished = true;
    EndModalDelayed();
}

bool SimpleProgressDlg::IsCancelled() const
{
    m_lock.Lock();
    const bool cancelled = m_cancelled;
    m_lock.Unlock();
    return cancelled;
}

void SimpleProgressDlg::SetCancelled(bool on)
{
    m_lock.Lock();
    m_cancelled = on;
    m_lock.Unlock();
}

void SimpleProgressDlg::OnDiscard(BOOL* keepOpen)
{
    // The job ends through its own result; the window stays until then.
    SetCancelled(true);
    *keepOpen = TRUE;
}

// Confirming, for instance with Enter, must not close the window while the job runs.
void SimpleProgressDlg::OnApply(BOOL* keepOpen)
{
    *keepOpen = TRUE;
}

void SimpleProgressDlg::OnClose()
{
    SetCancelled(true);
    Mediator* mediator = Mediator::GetInstance();
    ArchiveManager* archives = mediator ? mediator->GetArchiveManager() : nullptr;
    ArchiveWorker* worker = archives && !archives->GetWorkers().empty() ? archives->GetWorkers()[0] : nullptr;
    if (worker && worker->HasThread()) {
        // The pending work space is stopped if there is one, otherwise the current one.
        srnd::WorkSpace* space = archives->GetPendingWorkSpace();
        if (!space)
            space = archives->GetCurrentWorkSpace();
        if (space) {
            space->SetStopCode(kStopCode);
            space->NotifyFormat(srnd::kFormatEventStopped);
        }
        // Messages are served meanwhile: the job's questions and reports to
        // the mediator window must still be answered while it winds down.
        worker->WaitWhileBusy();
    }
    // Comes after the wait, so the imitated modal state holds until the worker is done; with no
    // running thread the window ends at once.
    Finish();
}
