// The task window's progress page.

#include "ui/dialogs/ProcessingDlg.h"

#include "app/Mediator.h"
#include "platform/MessageFormatter.h"
#include "platform/ResourceText.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/ModeManager.h"
#include "ui/dialogs/DialogSupport.h"

#include <cstdint>
#include <cstdio>

namespace {

// Both periods are in milliseconds and go to SetTimer: the counters are redrawn about eight times
// a second, the moving bar of Finish up to twenty times.
constexpr UINT kRefreshPeriod = 120;
constexpr UINT kBouncePeriod = 50;

// One clock for the whole process, shared by every page object. It is never null, because
// SetTickSource turns null into GetTickCount, so Now can call it unchecked.
ProcessingMidProgressPage::TickSource g_tickSource = &::GetTickCount;

// Null until both the Mediator and its ModeManager exist. Callers have to bring their own
// fallback: a batch of one for the label, index 2 for the priority.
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

// done / total in percent, truncated; 101 and more count as 100.
int Percent(std::uint64_t done, std::uint64_t total)
{
    // A total that is not known yet shows as 0 instead of dividing by zero.
    if (total == 0)
        return 0;
    // Worked out in double, so large byte counts cannot overflow when scaled by 100. Truncation
    // holds 100 back until the work is complete: 999 of 1000 gives 99.
    const int value = static_cast<int>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
    return value > 100 ? 100 : value;
}

// done x 1000 / total, multiplied first in 64 bits.
int Permille(std::uint64_t done, std::uint64_t total)
{
    if (total == 0)
        return 0;
    // Ten gauge steps for one percent, so the bar moves more smoothly than the label: 1 of 3 gives
    // 333 here and 33 in Percent.
    const std::uint64_t value = done * 1000 / total;
    return value > 1000 ? 1000 : static_cast<int>(value);
}

// The hours are not wrapped at 24, so a long task stays readable: 90061000 ms gives 25:01:01.
std::wstring Clock(std::uint64_t milliseconds)
{
    wchar_t text[32] {};
    swprintf(text, 32, L"%02d:%02d:%02d", static_cast<int>(milliseconds / 3600000),
             static_cast<int>((milliseconds / 60000) % 60), static_cast<int>((milliseconds / 1000) % 60));
    return text;
}

// The page's dots per inch, read once for a whole layout: under Wine each
// device context of a window asks the server three times whether the
// display settings changed.
class PageScale {
public:
    explicit PageScale(HWND window)
    {
        HDC dc = ::GetDC(window);
        dpiX_ = ::GetDeviceCaps(dc, LOGPIXELSX);
        dpiY_ = ::GetDeviceCaps(dc, LOGPIXELSY);
        ::ReleaseDC(window, dc);
    }
    // Values are given for 96 dpi and rounded to the nearest pixel: 377 stays 377 at 96 dpi and
    // becomes 471 at 120.
    int X(int value) const { return ::MulDiv(value, dpiX_, 96); }
    int Y(int value) const { return ::MulDiv(value, dpiY_, 96); }

private:
    int dpiX_ = 96;
    int dpiY_ = 96;
};

// A child's rectangle in the page's client coordinates. GetWindowRect answers in screen
// coordinates while SetWindowPos takes client ones, so without the mapping the comparison in Place
// would not match.
CRect ChildRect(HWND page, int id)
{
    CRect rect;
    HWND child = ::GetDlgItem(page, id);
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// A control already in its place is left alone: every layout of a task's
// start finds most of them there, and under Wine each move, even one that
// changes nothing, is a request to the server.
void Place(HWND page, int id, int x, int y, int width, int height)
{
    if (ChildRect(page, id) == CRect(x, y, x + width, y + height))
        return;
    ::SetWindowPos(::GetDlgItem(page, id), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

// Null brings back the system clock. Change the source between tasks: m_startTick and m_pauseTick
// hold readings of the old one, and a difference across two clocks means nothing.
void ProcessingMidProgressPage::SetTickSource(TickSource source)
{
    g_tickSource = source ? source : &::GetTickCount;
}

// The value is 32 bits wide and GetTickCount wraps after about 49.7 days. Differences are taken
// unsigned, so a task that runs across the wrap still gets the right elapsed time.
DWORD ProcessingMidProgressPage::Now()
{
    return g_tickSource();
}

// A combo box sends CBN_SELCHANGE for the user's choice but not for CB_SETCURSEL, so SetPriority
// can set the list without calling itself again.
BEGIN_MESSAGE_MAP(ProcessingMidProgressPage, BaseDialog)
    ON_WM_TIMER()
    ON_CBN_SELCHANGE(IDC_PRP_PRIORITY, &ProcessingMidProgressPage::OnPriorityChanged)
END_MESSAGE_MAP()

ProcessingMidProgressPage::ProcessingMidProgressPage() : BaseDialog(IDD_PROCESSING_PROGRESS, nullptr) {}

// The gauges have no window before this exchange. That is why the counting methods test for a
// window before they touch a gauge.
void ProcessingMidProgressPage::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PRP_TOTAL_GAUGE, m_totalGauge);
    DDX_Control(dx, IDC_PRP_FILE_GAUGE, m_fileGauge);
}

void ProcessingMidProgressPage::InitControls()
{
    // The order is the meaning: the row number is the index that SetPriority switches on and that
    // ModeManager stores, 0 for highest to 4 for lowest. Reorder both places together.
    const UINT priorities[] = {IDS_PRIORITY_HIGHEST, IDS_PRIORITY_HIGH, IDS_PRIORITY_NORMAL, IDS_PRIORITY_LOW,
                               IDS_PRIORITY_LOWEST};
    HWND list = ::GetDlgItem(m_hWnd, IDC_PRP_PRIORITY);
    for (UINT id : priorities) {
        const std::wstring text = Base::LoadResourceText(id);
        ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    ::SendMessageW(list, CB_SETCURSEL, 2, 0);
    // The total label is bold, its height one pixel larger.
    LOGFONTW font {};
    if (HFONT current = reinterpret_cast<HFONT>(::SendDlgItemMessageW(m_hWnd, IDC_PRP_TOTAL_LABEL, WM_GETFONT, 0, 0)))
        ::GetObjectW(current, sizeof(font), &font);
    font.lfWeight = FW_BOLD;
    // A negative height is a character height, a positive one a cell height. Stepping away from
    // zero enlarges either kind: -12 becomes -13, 12 becomes 13.
    font.lfHeight += font.lfHeight < 0 ? -1 : 1;
    m_boldFont.Description() = font;
    m_boldFont.Recreate();
    // WM_SETFONT does not hand over ownership. The font is a member because it must live as long
    // as the label draws with it.
    if (m_boldFont.Handle())
        ::SendDlgItemMessageW(m_hWnd, IDC_PRP_TOTAL_LABEL, WM_SETFONT, reinterpret_cast<WPARAM>(m_boldFont.Handle()),
                              TRUE);
}

void ProcessingMidProgressPage::CanClose(BOOL, BOOL* allow)
{
    // Enter and Escape belong to the dialog around the page.
    *allow = FALSE;
}

void ProcessingMidProgressPage::UpdateTotalLabel()
{
    const ModeManager* mode = Mode();
    // A count of 2 or more can come only from an existing ModeManager, which is why the batch
    // branch below uses mode without testing it again.
    const int count = mode ? static_cast<int>(mode->batchSize) : 1;
    std::wstring text;
    if (count < 2) {
        text = FormatMessageArgs(Base::LoadResourceText(IDS_PROGRESS_TOTAL).c_str(), m_totalPercent);
    } else {
        // batchIndex counts from 0 and the text from 1: with batchSize 5 and batchIndex 1 the
        // arguments are 5, 2 and the percent.
        text = FormatMessageArgs(Base::LoadResourceText(IDS_PROGRESS_TOTAL_OF_BATCH).c_str(), count,
                                 static_cast<int>(mode->batchIndex) + 1, m_totalPercent);
    }
    SetDlgItemText(IDC_PRP_TOTAL_LABEL, text.c_str());
}

// Posted, not sent, so the page does not wait for the receiving window. wParam is 1 while paused,
// lParam is the percent of the current part.
void ProcessingMidProgressPage::PostPercent(bool paused)
{
    if (HWND window = MediatorWindow())
        ::PostMessageW(window, WorkerMessage::ProgressTitle, paused ? 1 : 0, m_totalPercent);
}

// Arranges the page for one gauge or two. Sizes mostly come from the controls themselves and
// positions from 96 dpi values, so it can run again whenever m_singleGauge changes.
void ProcessingMidProgressPage::Layout()
{
    if (!m_hWnd)
        return;
    // Remembers which arrangement is on screen, so that SetTotalProgress can skip a second layout
    // when the single gauge is already in place.
    m_laidOutSingle = m_singleGauge ? 1 : 0;
    const HWND page = m_hWnd;
    const PageScale scale(page);
    const int width = scale.X(377);
    const int labelTop = scale.Y(22);
    const CRect totalLabel = ChildRect(page, IDC_PRP_TOTAL_LABEL);
    const CRect time = ChildRect(page, IDC_PRP_TIME);
    const CRect gauge = ChildRect(page, IDC_PRP_TOTAL_GAUGE);
    Place(page, IDC_PRP_TOTAL_LABEL, 0, labelTop, totalLabel.Width(), totalLabel.Height());
    Place(page, IDC_PRP_TIME, width - time.Width(), labelTop, time.Width(), time.Height());
    const int gaugeTop = scale.Y(56);
    Place(page, IDC_PRP_TOTAL_GAUGE, 0, gaugeTop, width, gauge.Height());
    const int gaugeBottom = gaugeTop + gauge.Height();
    const CRect fileLabel = ChildRect(page, IDC_PRP_FILE_LABEL);
    const CRect fileName = ChildRect(page, IDC_PRP_FILE_NAME);
    const CRect fileGauge = ChildRect(page, IDC_PRP_FILE_GAUGE);
    const CRect list = ChildRect(page, IDC_PRP_PRIORITY);
    const CRect listLabel = ChildRect(page, IDC_PRP_PRIORITY_LABEL);
    HWND nameWindow = ::GetDlgItem(page, IDC_PRP_FILE_NAME);
    int listTop = 0;
    if (!m_singleGauge) {
        ::ShowWindow(::GetDlgItem(page, IDC_PRP_FILE_LABEL), SW_SHOW);
        ::ShowWindow(::GetDlgItem(page, IDC_PRP_FILE_GAUGE), SW_SHOW);
        // Two gauges: everything is stacked downwards from the total gauge. The style change for
        // the name shows once the page is repainted, which the InvalidateRect at the end asks for.
        const int line = gaugeBottom + scale.Y(28);
        Place(page, IDC_PRP_FILE_LABEL, 0, line, fileLabel.Width(), fileLabel.Height());
        ::SetWindowLongPtrW(nameWindow, GWL_STYLE, ::GetWindowLongPtrW(nameWindow, GWL_STYLE) | SS_RIGHT);
        // The name takes what the label leaves, less a gap of 8: at 96 dpi a label 100 wide leaves
        // 269, starting at x = 108.
        const int nameWidth = width - fileLabel.Width() - scale.X(8);
        Place(page, IDC_PRP_FILE_NAME, width - nameWidth, line, nameWidth, fileName.Height());
        const int fileTop = line + fileLabel.Height() + scale.Y(10);
        Place(page, IDC_PRP_FILE_GAUGE, 0, fileTop, width, fileGauge.Height());
        listTop = fileTop + fileGauge.Height() + scale.Y(40);
    } else {
        ::ShowWindow(::GetDlgItem(page, IDC_PRP_FILE_LABEL), SW_HIDE);
        ::ShowWindow(::GetDlgItem(page, IDC_PRP_FILE_GAUGE), SW_HIDE);
        ::SetWindowLongPtrW(nameWindow, GWL_STYLE, ::GetWindowLongPtrW(nameWindow, GWL_STYLE) & ~static_cast<LONG_PTR>(SS_RIGHT));
        Place(page, IDC_PRP_FILE_NAME, 0, gaugeBottom + scale.Y(12), width, fileName.Height());
        CRect client;
        ::GetClientRect(page, &client);
        // With one gauge the list hangs from the bottom edge instead, so the page must already
        // have the size Begin gives it. A client height of 271 and a list height of 21 put it at
        // 222.
        listTop = client.bottom - scale.Y(28) - list.Height();
    }
    Place(page, IDC_PRP_PRIORITY, width - list.Width(), listTop, list.Width(), list.Height());
    // Right-aligned against the list with a gap of 8 and centred on its height: a list 21 high and
    // a label 13 high give an offset of 4.
    Place(page, IDC_PRP_PRIORITY_LABEL, width - list.Width() - scale.X(8) - listLabel.Width(),
          listTop + (list.Height() - listLabel.Height()) / 2, listLabel.Width(), listLabel.Height());
    ::InvalidateRect(page, nullptr, TRUE);
}

// Starts a task from zero. The counters are set before the window test, so counting also works for
// a page without a window; the rest brings controls, timers and title to the same state.
void ProcessingMidProgressPage::Begin(int estimate)
{
    m_part = m_summed = m_done = m_fileTotal = m_fileDone = m_fileCounted = 0;
    m_totalPercent = m_filePercent = 0;
    m_startTick = Now();
    // A factor, not a time: UpdateTimeText multiplies its projected duration by it.
    m_estimate = estimate;
    m_bounceUp = true;
    m_bouncePosition = 0;
    m_singleGauge = false;
    if (!m_hWnd)
        return;
    // The moving bar of an earlier Finish may still be running and would keep shifting the total
    // gauge.
    KillTimer(kBounceTimer);
    SetDlgItemText(IDC_PRP_FILE_LABEL,
                   FormatMessageArgs(Base::LoadResourceText(IDS_PROGRESS_CURRENT_FILE).c_str(), 0).c_str());
    // Refresh writes the percent labels only when a percent has risen, so the fall back to 0 has
    // to be written here.
    UpdateTotalLabel();
    SetDlgItemText(IDC_PRP_TIME, L"[00:00:00/00:00:00]");
    SetDlgItemText(IDC_PRP_FILE_NAME, L"");
    m_fileName.clear();
    m_totalGauge.m_marquee = FALSE;
    m_totalGauge.Invalidate();
    // An upper end of 0 marks a gauge without a scale. AddTotal and SetFileProgress see that it is
    // not 1000 and set the real range.
    m_totalGauge.SetRange(0, 0);
    m_totalGauge.SetPos(0);
    m_fileGauge.SetRange(0, 0);
    m_fileGauge.SetPos(0);
    ModeManager* mode = Mode();
    // Applies the stored choice again, or normal priority when there is no ModeManager.
    SetPriority(mode ? mode->priorityIndex : 2);
    Refresh();
    SetTimer(kRefreshTimer, kRefreshPeriod, nullptr);
    PostPercent(false);
    const PageScale scale(m_hWnd);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, scale.X(377), scale.Y(271),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();
}

// Ends the periodic updates and forgets the task.
void ProcessingMidProgressPage::Stop()
{
    if (m_hWnd) {
        KillTimer(kRefreshTimer);
        KillTimer(kBounceTimer);
        // One last drawing while the counters still hold their values; after the resets below it
        // would show an empty task.
        Refresh();
    }
    // m_done is not cleared here. With m_summed at 0 the next AddTotal clears it, as Begin does.
    m_part = m_fileTotal = m_fileDone = m_fileCounted = m_summed = 0;
    m_totalPercent = m_filePercent = 0;
    m_startTick = m_pauseTick = 0;
    m_estimate = 0;
}

// Must come before Resume, which measures the pause from the tick taken here. Without the refresh
// timer the clock on the page stands still as well.
void ProcessingMidProgressPage::Pause()
{
    m_pauseTick = Now();
    if (m_hWnd)
        KillTimer(kRefreshTimer);
    PostPercent(true);
}

void ProcessingMidProgressPage::Resume()
{
    // Moves the start forward by the length of the pause. Started at 1000, paused at 5000 and
    // resumed at 8000, the start becomes 4000, so the elapsed time is still 4000.
    m_startTick += Now() - m_pauseTick;
    if (m_hWnd)
        SetTimer(kRefreshTimer, kRefreshPeriod, nullptr);
    PostPercent(false);
}

// Opens a new part of the task. m_part is the size of the newest part and m_summed that of the
// parts so far: after 100 and then 50 they hold 50 and 150, from which Refresh finds where the
// part begins.
int ProcessingMidProgressPage::AddTotal(std::uint64_t amount)
{
    if (m_summed == 0) {
        m_done = m_fileCounted = m_fileDone = m_fileTotal = 0;
        m_filePercent = 0;
    }
    m_summed += amount;
    m_part = amount;
    // Refresh reports only rises, so the label can grow again from 0 in the new part.
    m_totalPercent = 0;
    if (m_hWnd && m_totalGauge.Upper() != 1000)
        m_totalGauge.SetRange(0, 1000);
    return 1;
}

// done is the running count within one file. A file has to begin with a call of 0, which resets
// m_fileCounted; otherwise the unsigned difference would be taken against the previous file's
// count.
int ProcessingMidProgressPage::SetFileProgress(std::uint64_t done, std::uint64_t total)
{
    m_fileTotal = total;
    m_fileDone = done;
    if (done == 0) {
        if (m_hWnd && m_fileGauge.Upper() != 1000)
            m_fileGauge.SetRange(0, 1000);
        m_fileCounted = 0;
        // A new file: its percent grows from 0, so the label follows the
        // gauge again as soon as the file moves (the gauge and the label
        // keep the finished file until then).
        m_filePercent = 0;
    }
    // Only the growth since the last call is added: reports of 0, 40 and 100 add 0, 40 and 60.
    m_done += m_fileDone - m_fileCounted;
    // A small file can finish between two timer ticks, so its gauge is filled here without waiting
    // for Refresh.
    if (m_fileTotal != 0 && m_fileDone == m_fileTotal && m_hWnd) {
        m_fileGauge.SetPos(1000);
        if (m_fileGauge.Upper() == 1000)
            m_fileGauge.UpdatePos();
    }
    m_fileCounted = m_fileDone;
    return 1;
}

// The first call must report 0: it switches the page to one gauge and opens a part of the given
// total. Later calls take done as an absolute count and ignore total. A first call with another
// count is refused and changes nothing.
Base::ResultWord ProcessingMidProgressPage::SetTotalProgress(std::uint64_t done, std::uint64_t total)
{
    if (m_singleGauge) {
        m_done = done;
        return 1;
    }
    if (done != 0)
        return Base::Result::NotAllowed;
    m_singleGauge = true;
    if (m_laidOutSingle != 1)
        Layout();
    AddTotal(total);
    return 1;
}

// Replaces the counters with a bar that moves without end, until Stop or Begin removes its timer.
void ProcessingMidProgressPage::Finish()
{
    if (m_hWnd) {
        KillTimer(kRefreshTimer);
        SetDlgItemText(IDC_PRP_TIME, L"");
    }
    // The rate the task ran at, in buckets of 20 MB/s.
    const DWORD elapsed = Now() - m_startTick;
    // A rate is recorded only when the bytes done, or the current file's size, match a part that
    // is not empty. Zero elapsed time would divide by zero.
    if (((m_done == m_part && m_part != 0) || (m_fileTotal == m_part && m_fileTotal != 0)) && elapsed != 0) {
        const std::uint64_t bytes = m_done == m_part ? m_done : m_fileTotal;
        // Multiplied first where it fits, so that 60 MB/s counts as 60.
        const std::uint64_t rate = bytes <= UINT64_MAX / 1000 ? bytes * 1000 / elapsed : bytes / elapsed * 1000;
        const std::uint64_t megabytes = rate >> 20;
        int number = 30;
        // Ten buckets and an open top: below 20 MB/s gives 20, and 200 MB/s or more gives 30.
        // Rates from 2^52 on keep the 30 set above.
        if (rate < (1ull << 52))
            number = 20 + static_cast<int>(megabytes / 20 < 10 ? megabytes / 20 : 10);
        DialogSupport::RecordUsageEvent(number, "1109");
    }
    if (!m_hWnd)
        return;
    m_totalGauge.m_marquee = TRUE;
    // The moving bar works in steps from 0 to 100, not in the 0 to 1000 of the counters.
    m_totalGauge.SetRange(0, 100);
    m_totalGauge.SetPos(0);
    m_totalGauge.Invalidate();
    SetDlgItemText(IDC_PRP_TOTAL_LABEL, Base::LoadResourceText(IDS_PROGRESS_COMPLETING).c_str());
    SetTimer(kBounceTimer, kBouncePeriod, nullptr);
}

// Shared by Begin and the user's choice: it brings list, stored index and process into line. The
// priority class covers the whole process, so this window's own thread is affected too.
void ProcessingMidProgressPage::SetPriority(int index)
{
    HWND list = m_hWnd ? ::GetDlgItem(m_hWnd, IDC_PRP_PRIORITY) : nullptr;
    if (list && ::SendMessageW(list, CB_GETCURSEL, 0, 0) != index)
        ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // Index 2 and values outside 0 to 4 run at normal priority.
    DWORD priorityClass = NORMAL_PRIORITY_CLASS;
    switch (index) {
    case 0: priorityClass = HIGH_PRIORITY_CLASS; break;
    case 1: priorityClass = ABOVE_NORMAL_PRIORITY_CLASS; break;
    case 3: priorityClass = BELOW_NORMAL_PRIORITY_CLASS; break;
    case 4: priorityClass = IDLE_PRIORITY_CLASS; break;
    default: break;
    }
    // Kept in ModeManager so that the next Begin starts with the same choice.
    if (ModeManager* mode = Mode())
        mode->priorityIndex = index;
    ::SetPriorityClass(::GetCurrentProcess(), priorityClass);
}

void ProcessingMidProgressPage::OnPriorityChanged()
{
    const int selection = static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_PRP_PRIORITY, CB_GETCURSEL, 0, 0));
    // CB_GETCURSEL answers CB_ERR, which is negative, when no row is selected.
    if (selection >= 0)
        SetPriority(selection);
}

// Turns the counters into gauge positions and percents, then updates the texts. The percents are
// worked out even without a window; only the texts and the posted message need one.
void ProcessingMidProgressPage::Refresh()
{
    const int oldTotal = m_totalPercent;
    const int oldFile = m_filePercent;
    auto setTotal = [this](int position) {
        if (m_totalGauge.m_hWnd)
            m_totalGauge.SetPos(position);
    };
    auto setFile = [this](int position) {
        if (m_fileGauge.m_hWnd)
            m_fileGauge.SetPos(position);
    };
    if (m_part == 0) {
        setTotal(0);
        m_totalPercent = 0;
    } else if (m_part == m_summed) {
        setTotal(Permille(m_done, m_part));
        m_totalPercent = Percent(m_done, m_part);
    } else {
        // A later part of a task in parts: the progress within that part,
        // nothing while the bytes done are still within the earlier parts.
        const std::uint64_t before = m_summed - m_part;
        const std::uint64_t within = m_done > before ? m_done - before : 0;
        setTotal(Permille(within, m_part));
        m_totalPercent = Percent(within, m_part);
    }
    if (m_fileTotal == 0) {
        setFile(0);
        m_filePercent = 0;
    } else {
        // A position of 0 is not drawn, so the finished file's full gauge stays until the next
        // file has moved by at least one step.
        if (const int position = Permille(m_fileDone, m_fileTotal))
            setFile(position);
        m_filePercent = Percent(m_fileDone, m_fileTotal);
    }
    if (!m_hWnd)
        return;
    // A rise is the only trigger, which spares the label and the title a rewrite on ticks where
    // the whole percent has not changed.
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
    // Comes last because the remaining-time projection reads the gauge position and the percent
    // set above.
    UpdateTimeText();
}

void ProcessingMidProgressPage::UpdateTimeText()
{
    if (m_part == 0 || !m_hWnd)
        return;
    const DWORD elapsed = Now() - m_startTick;
    const std::wstring elapsedText = Clock(elapsed);
    const double upper = m_totalGauge.Upper();
    // Taken from the gauge, not from m_totalPercent, for tenths of a percent: position 125 of 1000
    // is 12.5.
    const double shown = upper > 0 ? static_cast<double>(m_totalGauge.Position()) / upper * 100.0 : 0.0;
    std::wstring estimateText;
    if (m_totalPercent == 100) {
        estimateText = elapsedText;
    } else {
        // Projects the whole duration from the share done: 30000 ms at 25.0 with a factor of 1
        // gives 120000 ms, shown as 00:02:00. An empty gauge gives 0 and avoids the division.
        const double estimate = shown == 0.0 ? 0.0 : static_cast<double>(elapsed) / shown * (100.0 * m_estimate);
        estimateText = Clock(static_cast<std::uint64_t>(estimate));
    }
    SetDlgItemText(IDC_PRP_TIME, (L"[" + elapsedText + L"/" + estimateText + L"]").c_str());
}

void ProcessingMidProgressPage::OnTimer(UINT_PTR id)
{
    if (id == kRefreshTimer) {
        // Stopped and started again around the work, so the full period passes after a slow
        // Refresh before the next one.
        KillTimer(kRefreshTimer);
        Refresh();
        SetTimer(kRefreshTimer, kRefreshPeriod, nullptr);
        return;
    }
    if (id == kBounceTimer) {
        // Drawn first and stepped afterwards. Two units per tick make one sweep about 50 ticks
        // long, or 2.5 seconds.
        m_totalGauge.SetPos(m_bouncePosition);
        if (m_bounceUp) {
            if (m_bouncePosition > 99) {
                m_bounceUp = false;
                m_bouncePosition = 99;
            } else {
                m_bouncePosition += 2;
            }
        } else if (m_bouncePosition < 1) {
            m_bounceUp = true;
            m_bouncePosition = 1;
        } else {
            m_bouncePosition -= 2;
        }
        return;
    }
    BaseDialog::OnTimer(id);
}
