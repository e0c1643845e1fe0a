#include "ui/dialogs/ProcessingDlg.h"

#include "app/Mediator.h"
#include "commands/ArchiveWorker.h"
#include "platform/MessageFormatter.h"
#include "platform/ResourceText.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/ModeManager.h"

namespace {

constexpr UINT kProgressTitleMessage = WorkerMessage::ProgressTitle;
constexpr UINT kEraseSourcesMessage = WorkerMessage::EraseSources;
constexpr UINT kRefreshPeriod = 120;

ModeManager* Mode()
{
    Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetModeManager() : nullptr;
}

HWND MediatorWindow()
{
    Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetMessageWindow() : nullptr;
}

int Percent(std::uint64_t done, std::uint64_t total)
{
    if (total == 0)
        return 0;
    const double value = static_cast<double>(done) / static_cast<double>(total) * 100.0;
    return value >= 101.0 ? 100 : static_cast<int>(value) > 100 ? 100 : static_cast<int>(value);
}

// done x 1000 / total, multiplied first in 64 bits.
int Permille(std::uint64_t done, std::uint64_t total)
{
    if (total == 0)
        return 0;
    const std::uint64_t value = done * 1000 / total;
    return value > 1000 ? 1000 : static_cast<int>(value);
}

} // namespace

BEGIN_MESSAGE_MAP(ProcessingMidProgressPage, BaseDialog)
    ON_WM_TIMER()
END_MESSAGE_MAP()

ProcessingMidProgressPage::ProcessingMidProgressPage() : BaseDialog(IDD_PROCESSING_PROGRESS, nullptr) {}

void ProcessingMidProgressPage::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PRP_TOTAL_GAUGE, m_totalGauge);
    DDX_Control(dx, IDC_PRP_FILE_GAUGE, m_fileGauge);
}

void ProcessingMidProgressPage::InitControls()
{
    const UINT priorities[] = {IDS_PRIORITY_HIGHEST, IDS_PRIORITY_HIGH, IDS_PRIORITY_NORMAL, IDS_PRIORITY_LOW,
                               IDS_PRIORITY_LOWEST};
    HWND list = ::GetDlgItem(m_hWnd, IDC_PRP_PRIORITY);
    for (UINT id : priorities) {
        const std::wstring text = Base::LoadResourceText(id);
        ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    ::SendMessageW(list, CB_SETCURSEL, 2, 0);
}

void ProcessingMidProgressPage::CanClose(BOOL, BOOL* allow)
{
    // Enter and Escape belong to the dialog around the page.
    *allow = FALSE;
}

void ProcessingMidProgressPage::UpdateTotalLabel()
{
    const ModeManager* mode = Mode();
    const int count = mode ? static_cast<int>(mode->batchSize) : 1;
    std::wstring text;
    if (count < 2) {
        text = FormatMessageArgs(Base::LoadResourceText(IDS_PROGRESS_TOTAL).c_str(), m_totalPercent);
    } else {
        text = FormatMessageArgs(Base::LoadResourceText(IDS_PROGRESS_TOTAL_OF_BATCH).c_str(), count,
                                 static_cast<int>(mode->batchIndex) + 1, m_totalPercent);
    }
    SetDlgItemText(IDC_PRP_TOTAL_LABEL, text.c_str());
}

void ProcessingMidProgressPage::PostPercent(bool paused)
{
    if (HWND window = MediatorWindow())
        ::PostMessageW(window, kProgressTitleMessage, paused ? 1 : 0, m_totalPercent);
}

void ProcessingMidProgressPage::Begin(int estimate)
{
    m_part = m_summed = m_done = m_fileTotal = m_fileDone = m_fileCounted = 0;
    m_totalPercent = m_filePercent = 0;
    m_startTick = ::GetTickCount();
    m_estimate = estimate;
    m_singleGauge = false;
    m_finishing = false;
    if (!m_hWnd)
        return;
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PRP_FILE_LABEL), SW_SHOW);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PRP_FILE_GAUGE), SW_SHOW);
    SetDlgItemText(IDC_PRP_FILE_LABEL,
                   FormatMessageArgs(Base::LoadResourceText(IDS_PROGRESS_CURRENT_FILE).c_str(), 0).c_str());
    UpdateTotalLabel();
    SetDlgItemText(IDC_PRP_TIME, L"[00:00:00/00:00:00]");
    SetDlgItemText(IDC_PRP_FILE_NAME, L"");
    m_totalGauge.SetRange(0, 0);
    m_totalGauge.SetPos(0);
    m_fileGauge.SetRange(0, 0);
    m_fileGauge.SetPos(0);
    Refresh();
    SetTimer(kRefreshTimer, kRefreshPeriod);
    PostPercent(false);
}

void ProcessingMidProgressPage::Stop()
{
    if (m_hWnd) {
        KillTimer(kRefreshTimer);
        Refresh();
    }
    m_part = m_fileTotal = m_fileDone = m_fileCounted = m_summed = 0;
    m_totalPercent = m_filePercent = 0;
    m_startTick = m_pauseTick = 0;
    m_estimate = 0;
}

void ProcessingMidProgressPage::Pause()
{
    m_pauseTick = ::GetTickCount();
    if (m_hWnd)
        KillTimer(kRefreshTimer);
    PostPercent(true);
}

void ProcessingMidProgressPage::Resume()
{
    m_startTick += ::GetTickCount() - m_pauseTick;
    if (m_hWnd)
        SetTimer(kRefreshTimer, kRefreshPeriod);
    PostPercent(false);
}

int ProcessingMidProgressPage::AddTotal(std::uint64_t amount)
{
    if (m_summed == 0)
        m_done = m_fileCounted = m_fileDone = m_fileTotal = 0, m_filePercent = 0;
    m_summed += amount;
    m_part = amount;
    m_totalPercent = 0;
    if (m_hWnd)
        m_totalGauge.SetRange(0, 1000);
    return 1;
}

int ProcessingMidProgressPage::SetFileProgress(std::uint64_t done, std::uint64_t total)
{
    m_fileTotal = total;
    m_fileDone = done;
    if (done == 0) {
        if (m_hWnd)
            m_fileGauge.SetRange(0, 1000);
        m_fileCounted = 0;
    }
    m_done += m_fileDone - m_fileCounted;
    if (m_fileTotal != 0 && m_fileDone == m_fileTotal && m_hWnd)
        m_fileGauge.SetPos(1000);
    m_fileCounted = m_fileDone;
    return 1;
}

Base::ResultWord ProcessingMidProgressPage::SetTotalProgress(std::uint64_t done, std::uint64_t total)
{
    if (m_singleGauge) {
        m_done = done;
        return 1;
    }
    if (done != 0)
        return Base::Result::NotAllowed;
    m_singleGauge = true;
    if (m_hWnd) {
        ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PRP_FILE_LABEL), SW_HIDE);
        ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PRP_FILE_GAUGE), SW_HIDE);
    }
    AddTotal(total);
    return 1;
}

void ProcessingMidProgressPage::Finish()
{
    m_finishing = true;
    if (!m_hWnd)
        return;
    KillTimer(kRefreshTimer);
    SetDlgItemText(IDC_PRP_TIME, L"");
    m_totalGauge.SetRange(0, 1000);
    m_totalGauge.SetPos(1000);
    m_fileGauge.SetRange(0, 1000);
    m_fileGauge.SetPos(1000);
    SetDlgItemText(IDC_PRP_TOTAL_LABEL, Base::LoadResourceText(IDS_PROGRESS_COMPLETING).c_str());
}

void ProcessingMidProgressPage::Refresh()
{
    const int oldTotal = m_totalPercent;
    const int oldFile = m_filePercent;
    if (m_part == 0) {
        m_totalGauge.SetPos(0);
        m_totalPercent = 0;
    } else if (m_part == m_summed) {
        m_totalGauge.SetPos(Permille(m_done, m_part));
        m_totalPercent = Percent(m_done, m_part);
    } else {
        // A later part of a task in parts: the progress within that part.
        const std::uint64_t before = m_summed - m_part;
        const std::uint64_t within = m_done > before ? m_done - before : 0;
        m_totalGauge.SetPos(Permille(within, m_part));
        m_totalPercent = Percent(within, m_part);
    }
    if (m_fileTotal == 0) {
        m_fileGauge.SetPos(0);
        m_filePercent = 0;
    } else {
        if (const int position = Permille(m_fileDone, m_fileTotal))
            m_fileGauge.SetPos(position);
        m_filePercent = Percent(m_fileDone, m_fileTotal);
    }
    if (m_totalPercent > oldTotal) {
        UpdateTotalLabel();
        PostPercent(false);
    }
    if (m_filePercent > oldFile) {
        SetDlgItemText(IDC_PRP_FILE_LABEL,
                       FormatMessageArgs(Base::LoadResourceText(IDS_PROGRESS_CURRENT_FILE).c_str(), m_filePercent)
                           .c_str());
    }
    if (m_singleGauge) {
        SetDlgItemText(IDC_PRP_FILE_NAME,
                       FormatMessageArgs(Base::LoadResourceText(IDS_PROGRESS_PROCESSING).c_str(), m_fileName.c_str())
                           .c_str());
    } else {
        SetDlgItemText(IDC_PRP_FILE_NAME, m_fileName.c_str());
    }
    if (m_part != 0) {
        const DWORD elapsed = ::GetTickCount() - m_startTick;
        wchar_t text[64] {};
        swprintf(text, 64, L"[%02u:%02u:%02u/--:--:--]", elapsed / 3600000, (elapsed / 60000) % 60,
                 (elapsed / 1000) % 60);
        SetDlgItemText(IDC_PRP_TIME, text);
    }
}

void ProcessingMidProgressPage::OnTimer(UINT_PTR id)
{
    if (id != kRefreshTimer) {
        BaseDialog::OnTimer(id);
        return;
    }
    KillTimer(kRefreshTimer);
    Refresh();
    SetTimer(kRefreshTimer, kRefreshPeriod);
}

BEGIN_MESSAGE_MAP(ProcessingDlg, ImitateModalDialog)
    ON_MESSAGE(WorkerMessage::ProcessingModal, &ProcessingDlg::OnSetPaused)
END_MESSAGE_MAP()

ProcessingDlg::ProcessingDlg(CWnd* owner) : ImitateModalDialog(IDD_PROCESSING, owner) {}

ProcessingDlg::~ProcessingDlg()
{
    if (m_progressPage.m_hWnd)
        m_progressPage.DestroyWindow();
    if (m_hWnd)
        DestroyWindow();
}

void ProcessingDlg::InitControls()
{
    ImitateModalDialog::InitControls();
    m_progressPage.Create(IDD_PROCESSING_PROGRESS, this);
    RECT area {};
    ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_PRC_MIDDLE), &area);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&area), 2);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PRC_MIDDLE), SW_HIDE);
    if (m_progressPage.m_hWnd) {
        ::SetWindowPos(m_progressPage.m_hWnd, nullptr, area.left, area.top, area.right - area.left,
                       area.bottom - area.top, SWP_NOZORDER | SWP_NOACTIVATE);
        m_progressPage.ShowWindow(SW_SHOW);
    }
}

void ProcessingDlg::OnDialogDestroy()
{
    if (m_progressPage.m_hWnd)
        m_progressPage.DestroyWindow();
    ImitateModalDialog::OnDialogDestroy();
}

void ProcessingDlg::BeginTask()
{
    ModeManager* mode = Mode();
    if (!mode || mode->batchIndex == 0) {
        BeginModal();
        m_paused = false;
        m_finished = false;
        m_lastResult = 1;
        SetDlgItemText(IDCANCEL, Base::LoadResourceText(IDS_PROCESSING_CANCEL).c_str());
        SetDlgItemText(IDOK, Base::LoadResourceText(IDS_PROCESSING_PAUSE).c_str());
        ::ShowWindow(::GetDlgItem(m_hWnd, IDC_PRC_PREFERENCES), SW_HIDE);
    }
    cancelRequested = false;
    m_progressPage.Begin(1);
}

void ProcessingDlg::EndTask(const JobResultRecord& record)
{
    m_lastResult = record.result;
    m_progressPage.Stop();
    ModeManager* mode = Mode();
    if (mode && record.jobType != 10) {
        std::uint32_t index = mode->batchIndex;
        if (!Base::IsSuccess(record.result) && record.result != Base::Result::Cancelled &&
            (mode->multiStageFlags & 1))
            mode->batchIndex = ++index;
        if (index + 1 < mode->batchSize) {
            mode->batchIndex = index + 1;
            if (m_worker && m_worker->HasThread() && !m_worker->GetPauseGate().IsSet())
                m_worker->GetPauseGate().Set(true);
            return;
        }
    }
    Close(record.result);
}

Base::ResultWord ProcessingDlg::ConfirmCancel()
{
    const int answer = ::MessageBoxW(m_hWnd, Base::LoadResourceText(IDS_PROCESSING_ASK_STOP).c_str(),
                                     Base::LoadResourceText(IDS_APP_TITLE).c_str(), MB_ICONQUESTION | MB_YESNO);
    if (answer != IDYES)
        return 1;
    if (ModeManager* mode = Mode())
        mode->stopBatch = 1;
    return Base::Result::Cancelled;
}

void ProcessingDlg::SetCurrentFile(const std::wstring& name)
{
    const std::size_t slash = name.find_last_of(L'\\');
    m_progressPage.SetFileName(slash == std::wstring::npos ? name : name.substr(slash + 1));
}

LRESULT ProcessingDlg::OnSetPaused(WPARAM on, LPARAM)
{
    SetPaused(on != 0);
    return 0;
}

void ProcessingDlg::SetPaused(bool on)
{
    if (!m_worker || !m_worker->HasThread() || m_finished)
        return;
    m_paused = on;
    SetDlgItemText(IDOK, Base::LoadResourceText(on ? IDS_PROCESSING_RESUME : IDS_PROCESSING_PAUSE).c_str());
    Base::WinEventImpl& gate = m_worker->GetPauseGate();
    if (on) {
        if (gate.IsSet())
            gate.Set(false);
        m_progressPage.Pause();
    } else {
        if (!gate.IsSet())
            gate.Set(true);
        m_progressPage.Resume();
    }
}

void ProcessingDlg::OnApply(BOOL* keepOpen)
{
    *keepOpen = TRUE;
    if (!m_finished)
        SetPaused(!m_paused);
}

void ProcessingDlg::OnDiscard(BOOL* keepOpen)
{
    *keepOpen = TRUE;
    if (m_finished) {
        Close(m_lastResult);
        return;
    }
    SetPaused(true);
    if (ConfirmCancel() == Base::Result::Cancelled && m_worker && m_worker->HasThread())
        cancelRequested = true;
    SetPaused(false);
}

void ProcessingDlg::Close(Base::ResultWord result)
{
    m_progressPage.Stop();
    if (ModeManager* mode = Mode()) {
        mode->batchSize = 1;
        mode->batchIndex = 0;
    }
    if (HWND window = MediatorWindow())
        ::PostMessageW(window, kProgressTitleMessage, 0, static_cast<LPARAM>(-1));
    if (m_worker && m_worker->HasThread() && !m_worker->GetPauseGate().IsSet())
        m_worker->GetPauseGate().Set(true);
    m_worker = nullptr;
    EndModal();
    m_finished = true;
    if (Base::IsSuccess(result)) {
        if (HWND window = MediatorWindow())
            ::SendMessageW(window, kEraseSourcesMessage, 0, 0);
    }
}
