/*
 * Runs the window of an archive job from start to result. BeginTask prepares the window once per
 * batch and the history bookkeeping once per archive; SetCurrentFile then follows the entries, and
 * EndTask moves to the next archive, closes the window or shows a result page. Close ends the
 * modal state and sets the idle event on which WaitUntilClosed sleeps. The two buttons change
 * their meaning with m_resultPage and m_finished, and m_headerKind picks both the header picture
 * and the usage events. Batch position and stop flags live in the ModeManager, so the steps here
 * must leave batchIndex and batchSize consistent.
 */
#include "ui/dialogs/ProcessingDlg.h"

#include "app/Mediator.h"
#include "app/MediatorUtilities.h"
#include "app/OptionTable.h"
#include "app/TaskControl.h"
#include "app/VyBanner.h"
#include "app/VySTS.h"
#include "commands/ActivityCollection.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "commands/HistoryWriter.h"
#include "commands/LogManager.h"
#include "engine/WorkSpace.h"
#include "platform/MessageWait.h"
#include "platform/ProgramPaths.h"
#include "platform/ResourceText.h"
#include "resources/DialogIds.h"
#include "resources/ProcessingIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/ModeManager.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/dialogs/RepairDialogs.h"
#include "ui/toolkit/PngPictures.h"

#include <algorithm>

namespace {

// An even value, so IsSuccess is false for it. Code that must tell a cancelled job from a failed
// one therefore compares with this constant as well.
constexpr std::int32_t kStopCode = 3840;

// Null when there is no Mediator yet or any more. The helpers below follow the same rule, and
// their callers test the result before using it.
ModeManager* Mode()
{
    Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetModeManager() : nullptr;
}

ArchiveManager* Archives()
{
    Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetArchiveManager() : nullptr;
}

HWND MediatorWindow()
{
    Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetMessageWindow() : nullptr;
}

// The collection is handed out without a lock. Whoever walks its records or counts takes an
// ActivityCollection::ReadLock first, as the methods below do.
ActivityCollection* TheLog()
{
    Mediator* mediator = Mediator::GetInstance();
    LogManager* log = mediator ? mediator->GetLogManager() : nullptr;
    return log ? &log->GetCollection() : nullptr;
}

HWND MainWindowHandle()
{
    CWnd* main = AfxGetMainWnd();
    return main && main->m_hWnd && ::IsWindow(main->m_hWnd) ? main->m_hWnd : nullptr;
}

void RecordEvent(int number, const char* code)
{
    DialogSupport::RecordUsageEvent(number, code);
}

// Converts a length given for 96 dpi to the screen's horizontal resolution: 12 becomes 18 at 144
// dpi. ScaleY does the same with the vertical resolution.
int Scale(int value)
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    return ::MulDiv(value, dpi, 96);
}

int ScaleY(int value)
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return ::MulDiv(value, dpi, 96);
}

std::vector<CommandKind> Kinds()
{
    ModeManager* mode = Mode();
    return mode ? mode->GetCommandKinds() : std::vector<CommandKind>();
}

// The first kind in the list, where CurrentKind gives the one running now. The outermost kind
// decides the result page, the automatic closing and the folder button; the current one decides
// most of the headers.
int OutermostKind()
{
    const std::vector<CommandKind> kinds = Kinds();
    return kinds.empty() ? kCommandNone : kinds.front();
}

int CurrentKind()
{
    ModeManager* mode = Mode();
    return mode ? mode->GetCurrentKind() : kCommandNone;
}

bool IsOneOf(int kind, std::initializer_list<int> list)
{
    return std::find(list.begin(), list.end(), kind) != list.end();
}

// The five groups from here on do not overlap. Of the kinds 1 to 33, the kinds 1, 6, 12 to 15 and
// 32 belong to none of them and reach the fallback branches of the methods that test the groups.
bool IsCompressKind(int kind)
{
    return IsOneOf(kind, {3, 4, 5, 16, 24, 26, 27, 28, 30, 31});
}
bool IsConvertKind(int kind) { return kind == 8 || kind == 9; }
bool IsRepairKind(int kind) { return kind == 7 || kind == 33; }
bool IsNeutralKind(int kind) { return kind == 2 || kind == 17 || kind == 29; }
bool IsExtractionKind(int kind) { return IsOneOf(kind, {10, 11, 18, 19, 20, 21, 22, 23, 25}); }

// The lowest bit carries success, whatever the other bits say: 1 is a success, 3840 is not.
bool IsSuccess(Base::ResultWord result)
{
    return (result & 1u) != 0;
}

// The work space a stop reaches: the pending one, else the current one.
srnd::WorkSpace* WorkingSpace()
{
    ArchiveManager* archives = Archives();
    if (!archives)
        return nullptr;
    // The value goes straight to callers that test for null, since there may be neither a pending
    // nor a current work space.
    return archives->GetPendingWorkSpace() ? archives->GetPendingWorkSpace() : archives->GetCurrentWorkSpace();
}

std::wstring Text(UINT id)
{
    return Base::LoadResourceText(id);
}

void SetTaskbarState(TBPFLAG state)
{
    ModeManager* mode = Mode();
    TaskControl* control = mode ? mode->GetTaskControl() : nullptr;
    const HWND main = MainWindowHandle();
    if (control && main)
        control->SetProgressState(main, state);
}

} // namespace

// --- header page -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(ProcessingTopPage, BaseDialog)
    ON_MESSAGE(ProcessingTopPage::kShowHeaderMessage, &ProcessingTopPage::OnShowHeader)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

ProcessingTopPage::ProcessingTopPage() : BaseDialog(IDD_PROCESSING_TOP, nullptr) {}

// Refuses to close the page by itself; it goes when ProcessingDlg::OnDialogDestroy destroys its
// window.
void ProcessingTopPage::CanClose(BOOL, BOOL* allow)
{
    *allow = FALSE;
}

// Kinds count from 1 and the tables from 0, so kind 7 takes the entry at index 6. Both tables need
// 18 entries in the same order. For a kind outside 1 to 18 the result is 0, on which
// ShowHeaderImage leaves the present picture alone.
UINT ProcessingTopPage::HeaderPicture(int kind, bool withBanner)
{
    static const UINT plain[] = {IDP_PRS_HEADER_1, IDP_PRS_HEADER_2, IDP_PRS_HEADER_3, IDP_PRS_HEADER_4,
                                 IDP_PRS_HEADER_5, IDP_PRS_HEADER_6, IDP_PRS_HEADER_7, IDP_PRS_HEADER_8,
                                 IDP_PRS_HEADER_9, IDP_PRS_HEADER_10, IDP_PRS_HEADER_11, IDP_PRS_HEADER_12,
                                 IDP_PRS_HEADER_13, IDP_PRS_HEADER_14, IDP_PRS_HEADER_15, IDP_PRS_HEADER_16,
                                 IDP_PRS_HEADER_17, IDP_PRS_HEADER_18};
    static const UINT wide[] = {IDP_PRS_BANNER_HEADER_1, IDP_PRS_BANNER_HEADER_2, IDP_PRS_BANNER_HEADER_3,
                                IDP_PRS_BANNER_HEADER_4, IDP_PRS_BANNER_HEADER_5, IDP_PRS_BANNER_HEADER_6,
                                IDP_PRS_BANNER_HEADER_7, IDP_PRS_BANNER_HEADER_8, IDP_PRS_BANNER_HEADER_9,
                                IDP_PRS_BANNER_HEADER_10, IDP_PRS_BANNER_HEADER_11, IDP_PRS_BANNER_HEADER_12,
                                IDP_PRS_BANNER_HEADER_13, IDP_PRS_BANNER_HEADER_14, IDP_PRS_BANNER_HEADER_15,
                                IDP_PRS_BANNER_HEADER_16, IDP_PRS_BANNER_HEADER_17, IDP_PRS_BANNER_HEADER_18};
    if (kind < 1 || kind > 18)
        return 0;
    return withBanner ? wide[kind - 1] : plain[kind - 1];
}

void ProcessingTopPage::ShowHeaderImage()
{
    const UINT picture = HeaderPicture(headerKind, banner);
    if (!picture)
        return;
    // The same picture again (the kind is set more than once per task)
    // would only be drawn anew as it stands.
    if (picture == m_shownPicture && m_image)
        return;
    // The members change only after the picture has loaded. A failed load keeps the old picture
    // and its number, so the next message tries again.
    std::shared_ptr<Gdiplus::Bitmap> image = SharedPngResource(picture, AfxGetResourceHandle());
    if (!image)
        return;
    m_image = image;
    m_shownPicture = picture;
    if (m_hWnd) {
        // UpdateWindow paints at once instead of waiting until the queue holds nothing more urgent
        // than a paint message.
        Invalidate(TRUE);
        UpdateWindow();
    }
}

// Reads headerKind and banner when the message is handled, not when it was posted, so after
// several quick changes the last one is shown.
LRESULT ProcessingTopPage::OnShowHeader(WPARAM, LPARAM)
{
    ShowHeaderImage();
    return 0;
}

BOOL ProcessingTopPage::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, m_background);
    // TRUE tells Windows that the background is done, so it is not erased a second time.
    return TRUE;
}

void ProcessingTopPage::OnPaint()
{
    // Must be constructed before the early return: it validates the update region, and without
    // that Windows would go on sending WM_PAINT.
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    if (!m_image || m_image->GetWidth() == 0)
        return;
    // Fits the picture to the full width and keeps its proportions: a picture of 1000 by 100 in a
    // client area 500 wide is drawn 50 high. The test for width 0 above guards this division.
    const int height = ::MulDiv(client.Width(), static_cast<int>(m_image->GetHeight()),
                                static_cast<int>(m_image->GetWidth()));
    Gdiplus::Graphics graphics(paint.m_hDC);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.DrawImage(m_image.get(), 0, 0, client.Width(), height);
}

// --- the window --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(ProcessingDlg, ImitateModalDialog)
    ON_MESSAGE(WorkerMessage::ProcessingModal, &ProcessingDlg::OnSetPaused)
    ON_BN_CLICKED(IDC_PRC_PREFERENCES, &ProcessingDlg::OnPreferencesButton)
    ON_WM_TIMER()
    ON_WM_SETCURSOR()
    ON_WM_SHOWWINDOW()
    ON_WM_PAINT()
END_MESSAGE_MAP()

ProcessingDlg::ProcessingDlg(CWnd* owner) : ImitateModalDialog(IDD_PROCESSING, owner)
{
    // Set means that no task holds the window. BeginTask clears the event and Close sets it again.
    m_idle.Set(true);
}

// Destroys the window while the object is still whole. Left to a base destructor, the virtual
// calls made on the way, such as OnDialogDestroy, would no longer reach this class.
ProcessingDlg::~ProcessingDlg()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL ProcessingDlg::PreCreateWindow(CREATESTRUCTW& create)
{
    if (create.cx % 2)
        ++create.cx;
    return ImitateModalDialog::PreCreateWindow(create);
}

void ProcessingDlg::DoDataExchange(CDataExchange* dx)
{
    ImitateModalDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PRC_HEADER, m_headerPanel);
    DDX_Control(dx, IDC_PRC_MIDDLE, m_middlePanel);
}

void ProcessingDlg::InitControls()
{
    ImitateModalDialog::InitControls();
    // A client area of 413 by 330 at 96 dpi, with the width rounded up to an even number before
    // the frame is added. PlaceForBanner enlarges the window after it is first shown.
    CRect outer(0, 0, Scale(413), ScaleY(330));
    if (outer.Width() % 2)
        outer.right += 1;
    ::AdjustWindowRectEx(&outer, GetStyle(), FALSE, GetExStyle());
    SetWindowPos(nullptr, 0, 0, outer.Width(), outer.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // The order of the AddPage calls gives the pages their indexes 0 to 3. It must match the
    // template table in PanelCallback::CreatePage and the page constants used with ShowPage, or a
    // page would be created from another page's template.
    m_middlePanel.m_callback = &m_callback;
    m_middlePanel.AddPage(&m_compressPage);
    m_middlePanel.AddPage(&m_extractPage);
    m_middlePanel.AddPage(&m_progressPage);
    m_middlePanel.AddPage(&m_failurePage);

    // Created here directly, because the callback that creates pages on demand is given to the
    // middle panel only.
    m_headerPage.Create(IDD_PROCESSING_TOP, &m_headerPanel);
    m_headerPanel.AddPage(&m_headerPage);
    m_headerPanel.ShowPage(0);
    m_headerPanel.ModifyStyle(0, WS_CLIPSIBLINGS);
    m_headerPanel.ModifyStyleEx(0, WS_EX_NOACTIVATE | WS_EX_TRANSPARENT);

    if (HICON icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_PROGRAM)))
        SetIcon(icon, TRUE);
    m_shownOnce = false;
}

void ProcessingDlg::SetupAnchors()
{
    AddAnchor(IDC_PRC_HEADER, LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepTop | LayoutAnchor::kKeepRight);
    AddAnchor(IDC_PRC_MIDDLE, LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepTop | LayoutAnchor::kKeepRight);
    AddAnchor(IDC_PRC_PREFERENCES, LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepBottom);
    AddAnchor(IDOK, LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom);
    AddAnchor(IDCANCEL, LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom);
}

// Takes the pages down before the base class ends the dialog and empties both panels. InitControls
// adds the pages again when the window is created anew; with the old entries left in place, the
// new ones would start at index 4 and no longer fit the page constants.
void ProcessingDlg::OnDialogDestroy()
{
    if (m_failurePage.m_hWnd)
        m_failurePage.Hide();
    if (m_extractPage.m_hWnd)
        m_extractPage.Hide();
    for (CWnd* page : std::initializer_list<CWnd*> {&m_headerPage, &m_compressPage, &m_extractPage,
                                                   &m_progressPage, &m_failurePage})
        if (page->m_hWnd)
            page->DestroyWindow();
    m_headerPanel.m_pages.clear();
    m_headerPanel.m_currentPage = -1;
    m_middlePanel.m_pages.clear();
    m_middlePanel.m_currentPage = -1;
    // The host is a child window and goes with the dialog. Without its handle CreateBannerArea
    // builds a new one for the next window.
    m_bannerHost = nullptr;
    m_shownOnce = false;
    ImitateModalDialog::OnDialogDestroy();
}

// Called with the panel's page index, which selects the dialog template. The cast relies on the
// pages added in InitControls all being dialogs. An index outside 0 to 3 creates nothing.
BOOL ProcessingDlg::PanelCallback::CreatePage(int index, CWnd* page)
{
    static const UINT templates[] = {IDD_PROCESSING_COMPRESS, IDD_PROCESSING_EXTRACT, IDD_PROCESSING_PROGRESS,
                                     IDD_PROCESSING_FAILURE};
    if (index < 0 || index > 3)
        return FALSE;
    return static_cast<CDialog*>(page)->Create(templates[index], &owner_.m_middlePanel);
}

// Fills a result page as it appears. The context is set only while ShowResultPage runs; a page
// shown at another time finds null here and is not filled. The progress page needs no filling.
void ProcessingDlg::PanelCallback::OnPageShown(int index)
{
    if (!context)
        return;
    switch (index) {
    case kCompressPage:
        owner_.m_compressPage.Show(*context);
        break;
    case kExtractPage:
        owner_.m_extractPage.Show(*context);
        break;
    case kFailurePage:
        owner_.m_failurePage.Show(*context);
        break;
    default:
        break;
    }
}

// The current kind decides first, and the outermost one counts only when the current kind is in
// none of the groups tested before. Current kind 10 gives 4 inside outermost kind 12, 6 inside 23
// and otherwise 3, while current kind 8 gives 2 whatever surrounds it. A result of 0 leaves the
// picture as it is.
int ProcessingDlg::RunningHeaderKind(int currentKind, int outermostKind)
{
    if (IsNeutralKind(currentKind) || currentKind < 1 || currentKind > 33)
        return 0;
    if (IsCompressKind(currentKind))
        return 1;
    if (IsConvertKind(currentKind))
        return 2;
    if (IsRepairKind(currentKind))
        return 5;
    if (outermostKind == 12)
        return 4;
    if (outermostKind == 23)
        return 6;
    return 3;
}

// Keeps the kind twice: the page's copy chooses the picture, the dialog's copy chooses the usage
// events of the buttons. The picture is requested by a posted message, so it appears when the
// queue is next served; without a page window only the values are stored.
void ProcessingDlg::SetHeaderKind(int kind)
{
    m_headerPage.headerKind = kind;
    m_headerKind = kind;
    if (m_headerPage.m_hWnd)
        m_headerPage.PostMessage(ProcessingTopPage::kShowHeaderMessage, 0, 0);
}

void ProcessingDlg::ShowMiddlePage(int page)
{
    m_middlePanel.ShowWindow(SW_SHOW);
    // The progress page a task's start finds shown (the first archive's
    // start showed it a moment before) stays as it is: showing it anew hid
    // it, showed it and drew the whole panel again with the same content.
    if (page == kProgressPage && m_middlePanel.CurrentPage() == page && m_progressPage.m_hWnd &&
        m_progressPage.IsWindowVisible())
        return;
    m_middlePanel.ShowPage(page);
}

// Brings up the window with a given header and the progress page, but leaves the idle event, the
// totals and the history to BeginTask. It does nothing for the later archives of a batch.
void ProcessingDlg::BeginTaskAs(int headerKind)
{
    ModeManager* mode = Mode();
    if (mode && mode->batchIndex != 0)
        return;
    BeginModal();
    SetHeaderKind(headerKind);
    ShowMiddlePage(kProgressPage);
    SetDlgItemText(IDCANCEL, Text(IDS_PROCESSING_CANCEL).c_str());
    SetDlgItemText(IDOK, Text(IDS_PROCESSING_PAUSE).c_str());
    if (CWnd* cancel = GetDlgItem(IDCANCEL))
        cancel->SetFocus();
    m_resultPage = kNoResult;
    m_progressPage.Begin(0);
}

// The block for batchIndex 0 runs once per batch, the lines after it for every archive. In a batch
// of three the window, the entry total and the start time are set up once, while the pending
// entry, the history counters and cancelRequested start afresh three times.
void ProcessingDlg::BeginTask()
{
    ModeManager* mode = Mode();
    ArchiveManager* archives = Archives();
    if (!mode || mode->batchIndex == 0) {
        // Opened once for the whole batch and closed in EndTask after its last archive, so the
        // rows of all archives go through one open database.
        if (IsExtractionKind(OutermostKind()))
            OpenHistoryDb(GetHistoryDbPath());
        // The end page of the last job goes before the window shows again:
        // its Close must not reach the job that begins.
        m_finished = false;
        BeginModal();
        // From here until Close a caller of WaitUntilClosed stays asleep.
        m_idle.Set(false);
        m_entryTotal = 0;
        m_paused = false;
        if (mode)
            mode->priorityIndex = 2;
        m_lastResult = 1;
        m_startTick = ProcessingMidProgressPage::Now();
        SetTaskbarState(TBPF_NORMAL);
        SetHeaderKind(RunningHeaderKind(CurrentKind(), OutermostKind()));
        ShowMiddlePage(kProgressPage);
        m_resultPage = kNoResult;
        if (CWnd* preferences = GetDlgItem(IDC_PRC_PREFERENCES))
            preferences->ShowWindow(SW_HIDE);
        // The buttons are relabelled as the job goes on: IDOK reads Pause, Resume and at the end
        // Open folder, IDCANCEL reads Cancel and then Close. Their handlers go by m_resultPage and
        // m_finished, not by the text.
        SetDlgItemText(IDCANCEL, Text(IDS_PROCESSING_CANCEL).c_str());
        SetDlgItemText(IDOK, Text(IDS_PROCESSING_PAUSE).c_str());
        if (CWnd* cancel = GetDlgItem(IDCANCEL))
            cancel->SetFocus();
    }
    // Dropped so that an entry left over from the archive before cannot be counted in this one.
    m_pendingPath.clear();
    m_pendingName.clear();
    m_pendingRecord = nullptr;
    m_historyCount = 0;
    m_historySize = 0;
    BeginHistoryArchive(archives ? archives->GetCurrentArchivePath() : std::wstring());
    cancelRequested = false;
    m_progressPage.Begin(1);
}

// The caller must hold the read lock. The list is searched from its end, so of several records
// with the same name the newest is found; null means that there is none.
const ActivityLog* ProcessingDlg::FindEntryRecord(ActivityCollection& log, const std::wstring& name)
{
    // The handlers name the entry's record only when it ends (from the
    // entry's record, not as its text): the record being written has no
    // name yet.
    const ActivityLog* current = log.GetCurrent();
    if (current && (current->GetDisplayText().empty() || current->GetDisplayText() == name))
        return current;
    const std::vector<ActivityLog*>& all = log.GetAll();
    for (auto entry = all.rbegin(); entry != all.rend(); ++entry)
        if ((*entry)->GetDisplayText() == name)
            return *entry;
    return nullptr;
}

// Writes the history row of the entry named last, once its outcome is known. SetCurrentFile calls
// it when the next entry begins and EndTask calls it for the last one.
void ProcessingDlg::WritePendingHistoryItem()
{
    if (m_pendingPath.empty())
        return;
    // The pending entry is copied and cleared before anything else, so a second call finds an
    // empty path and cannot write the same row twice.
    const std::wstring path = m_pendingPath;
    const std::wstring name = m_pendingName;
    const void* record = m_pendingRecord;
    m_pendingPath.clear();
    m_pendingName.clear();
    m_pendingRecord = nullptr;
    ActivityCollection* log = TheLog();
    if (!log)
        return;
    // Only a record that ended as a plain success stands for a written file;
    // a failed, skipped or cancelled entry gets no row.
    bool written = false;
    {
        // The lock covers just the search and the look at the result. It is released before the
        // history row is written and the file is queried, so no other user of the log waits for
        // that work.
        ActivityCollection::ReadLock hold(*log);
        if (!record)
            record = FindEntryRecord(*log, name);
        // The entry that ended last is at the end: a search from the front
        // would cost every entry of a large extraction the whole list.
        const std::vector<ActivityLog*>& successes = log->GetSuccesses();
        const auto found = std::find(successes.rbegin(), successes.rend(), record);
        // The stored pointer is only compared; the result is read through the list's own element.
        // A record that is not among the successes is therefore never followed. A skipped entry is
        // ruled out by a test of its own.
        written = record && found != successes.rend() && ActivityLog::IsPlainSuccess((*found)->result) &&
                  (*found)->result != Base::Result::Skip;
    }
    if (!written)
        return;
    WriteHistoryItem(path, 1);
    // The archive's record counts what was written, not what it holds.
    ++m_historyCount;
    WIN32_FILE_ATTRIBUTE_DATA data {};
    // Joins the two halves of the size: high 1 and low 5 give 4294967301. A folder, or a file
    // whose attributes cannot be read, stays in the count but adds nothing to the size.
    if (::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
        !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        m_historySize += (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The lock ends with the inner block, before the other overload is called, since that one takes
// the lock itself in WritePendingHistoryItem.
void ProcessingDlg::SetCurrentFile(const std::wstring& name)
{
    const ActivityLog* record = nullptr;
    if (ActivityCollection* log = TheLog()) {
        ActivityCollection::ReadLock hold(*log);
        record = FindEntryRecord(*log, name);
    }
    SetCurrentFile(name, record);
}

void ProcessingDlg::SetCurrentFile(const std::wstring& name, const ActivityLog* record)
{
    // The entry named before has ended by now.
    WritePendingHistoryItem();
    ModeManager* mode = Mode();
    // The full path is kept until the entry has ended and its row can be written. The page shows
    // just the last part: for docs\a.txt the path ends in docs\a.txt and the page reads a.txt.
    m_pendingPath = (mode ? mode->GetLastOutputFolder() : std::wstring()) + L"\\" + name;
    m_pendingName = name;
    m_pendingRecord = record;
    const std::size_t slash = name.find_last_of(L'\\');
    m_progressPage.SetFileName(slash == std::wstring::npos ? name : name.substr(slash + 1));
}

// Pauses for a nonzero wParam. m_userPaused stays as it is, so OnPreferencesButton does not take
// such a pause for one the user asked for.
LRESULT ProcessingDlg::OnSetPaused(WPARAM on, LPARAM)
{
    SetPaused(on != 0);
    return 0;
}

// Changes the button text, the worker's gate, the progress page and the taskbar together, so that
// they agree. Without a running worker, or after the job has finished, it does nothing; the Open
// folder label set by EndTask is thus not overwritten.
void ProcessingDlg::SetPaused(bool on)
{
    if (!m_worker || !m_worker->HasThread() || m_finished)
        return;
    // The worker runs while the gate is set and is held while it is cleared.
    Base::WinEventImpl& gate = m_worker->GetPauseGate();
    ModeManager* mode = Mode();
    TaskControl* control = mode ? mode->GetTaskControl() : nullptr;
    const HWND main = MainWindowHandle();
    if (on) {
        SetDlgItemText(IDOK, Text(IDS_PROCESSING_RESUME).c_str());
        m_paused = true;
        if (gate.IsSet())
            gate.Set(false);
        m_progressPage.Pause();
        SetProgressYellow(control, main);
    } else {
        SetDlgItemText(IDOK, Text(IDS_PROCESSING_PAUSE).c_str());
        m_paused = false;
        if (!gate.IsSet())
            gate.Set(true);
        m_progressPage.Resume();
        SetProgressGreen(control, main);
    }
}

// keepOpen keeps the base class from ending the dialog on this button. The same goes for
// OnDiscard; the window ends through Close.
void ProcessingDlg::OnApply(BOOL* keepOpen)
{
    *keepOpen = TRUE;
    OnPauseButton();
}

void ProcessingDlg::OnDiscard(BOOL* keepOpen)
{
    *keepOpen = TRUE;
    OnCancelButton();
}

// While there is no result page the button pauses or resumes. Afterwards it shows what the job
// produced.
void ProcessingDlg::OnPauseButton()
{
    if (m_resultPage == kNoResult) {
        const bool pausing = !m_paused;
        SetPaused(pausing);
        // Remembers that the pause was the user's choice, so that OnPreferencesButton does not
        // undo it.
        m_userPaused = pausing;
        if (m_headerKind == 1)
            RecordEvent(pausing ? 60 : 61, "80");
        else if (m_headerKind == 2)
            RecordEvent(pausing ? 88 : 89, "80");
        else if (m_headerKind == 3 || m_headerKind == 4)
            RecordEvent(pausing ? 103 : 104, "80");
        return;
    }
    const int outermost = OutermostKind();
    // For these kinds the result is an archive, so its first volume is selected in Explorer,
    // provided that it still exists. For the others the output folder is opened.
    if (IsOneOf(outermost, {3, 4, 5, 7, 8, 9, 16, 24, 26, 27, 28, 30, 31, 33})) {
        ArchiveManager* archives = Archives();
        const std::wstring first = archives ? archives->GetVolumeName(0) : std::wstring();
        const DWORD attributes = first.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(first.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES)
            ShowInExplorer(first);
        else
            DialogSupport::ShowMessage(m_hWnd, Text(IDS_FILE_NOT_FOUND), MB_ICONWARNING);
    } else {
        ModeManager* mode = Mode();
        std::wstring folder = mode ? mode->GetLastOutputFolder() : std::wstring();
        if (folder.empty() || folder.back() != L'\\')
            folder += L'\\';
        OpenFolder(folder);
    }
    // ShowResultHeader has replaced the running kind by now, so the kinds tested here are those
    // from 7 up, not the 1 to 4 of the pause branch.
    switch (m_headerKind) {
    case 7: RecordEvent(52, "80"); break;
    case 8: RecordEvent(64, "80"); break;
    case 9: RecordEvent(95, "80"); break;
    case 10: RecordEvent(107, "80"); break;
    case 11: case 12: case 13: case 16: RecordEvent(80, "80"); break;
    default: break;
    }
}

void ProcessingDlg::OnCancelButton()
{
    if (!m_finished) {
        // Holds the worker while the question is open, so the job does not move on before the
        // answer.
        SetPaused(true);
        const Base::ResultWord answer = ConfirmCancel();
        // The worker is tested again after the question, because the message box serves messages
        // and the job may have ended meanwhile.
        if (m_worker && m_worker->HasThread() && answer == static_cast<Base::ResultWord>(kStopCode)) {
            cancelRequested = true;
            if (srnd::WorkSpace* space = WorkingSpace())
                space->SetStopCode(kStopCode);
        }
        // Comes after the stop code is set: the released worker then finds the code in the work
        // space instead of going on with the next piece of work.
        SetPaused(false);
        if (cancelRequested) {
            if (m_headerKind == 1)
                RecordEvent(62, "80");
            else if (m_headerKind == 2)
                RecordEvent(90, "80");
            else if (m_headerKind == 3 || m_headerKind == 4)
                RecordEvent(105, "80");
        }
        return;
    }
    if (m_paused)
        SetPaused(false);
    Close(m_lastResult);
    if (m_resultPage == kExtractResult && m_extractPage.m_hWnd)
        m_extractPage.Hide();
    else if (m_resultPage == kFailureResult && m_failurePage.m_hWnd)
        m_failurePage.Hide();
    switch (m_headerKind) {
    case 7: RecordEvent(53, "80"); break;
    case 8: RecordEvent(65, "80"); break;
    case 9: RecordEvent(96, "80"); break;
    case 10: RecordEvent(108, "80"); break;
    case 11: case 12: case 13: case 16: RecordEvent(81, "80"); break;
    default: break;
    }
}

// Returns kStopCode to stop and 1 to go on. While further archives follow, a box with three
// outcomes is shown: answer 0 stops this archive, 1 also sets stopBatch for the rest, and anything
// else continues. For a single or last archive a plain yes or no is enough, and yes sets stopBatch
// too.
Base::ResultWord ProcessingDlg::ConfirmCancel()
{
    ModeManager* mode = Mode();
    if (mode && mode->batchSize > 1) {
        // With bit 0 of multiStageFlags set, the position counts one further. In a batch of 3 at
        // batchIndex 1, index is 1 without the bit and 3 differs from 2, so the box with three
        // outcomes appears; with the bit index is 2, which makes this the last archive.
        const std::uint32_t index = mode->batchIndex + (mode->multiStageFlags & 1u);
        if (mode->batchSize != index + 1) {
            ArchiveManager* archives = Archives();
            std::wstring name = archives ? archives->GetCurrentArchivePath() : std::wstring();
            if (name.empty() && archives)
                name = archives->GetVolumeName(static_cast<std::int32_t>(index));
            CancelMsgBox box(this);
            box.SetMessage(name.c_str());
            box.detail = Text(IDS_PROCESSING_ASK_CANCEL).c_str();
            box.caption = Text(IDS_PROCESSING_CANCEL_CAPTION).c_str();
            box.iconKind = MB_ICONQUESTION;
            box.DoModal();
            if (box.answer == 0)
                return kStopCode;
            if (box.answer == 1) {
                mode->stopBatch = 1;
                return kStopCode;
            }
            return 1;
        }
    }
    const int answer = ::MessageBoxW(m_hWnd, Text(IDS_PROCESSING_ASK_STOP).c_str(), Text(IDS_APP_TITLE).c_str(),
                                     MB_ICONQUESTION | MB_YESNO);
    if (answer != IDYES)
        return 1;
    if (mode)
        mode->stopBatch = 1;
    return kStopCode;
}

void ProcessingDlg::OnPreferencesButton()
{
    if (!m_paused && !m_finished)
        SetPaused(true);
    if (ModeManager* mode = Mode())
        mode->ShowOptions(0);
    // Resumes only a pause that the user did not make. When the job was paused by the button,
    // m_userPaused is true and the job stays paused after the options close.
    if (m_paused && !m_finished && !m_userPaused)
        SetPaused(false);
    switch (m_headerKind) {
    case 1: RecordEvent(59, "80"); break;
    case 2: RecordEvent(102, "80"); break;
    case 3: case 4: RecordEvent(87, "80"); break;
    case 7: RecordEvent(51, "80"); break;
    case 8: RecordEvent(63, "80"); break;
    case 9: RecordEvent(94, "80"); break;
    case 10: RecordEvent(106, "80"); break;
    case 11: case 12: case 13: RecordEvent(79, "80"); break;
    default: break;
    }
}

// Ends one archive. If more follow in the batch it advances batchIndex and returns with the window
// still up; otherwise it closes the history and either closes the window or turns it into the
// result view.
void ProcessingDlg::EndTask(const JobResultRecord& record)
{
    const Base::ResultWord result = record.result;
    m_lastResult = result;
    const DWORD elapsed = ProcessingMidProgressPage::Now() - m_progressPage.StartTick();
    m_progressPage.Stop();
    ModeManager* mode = Mode();
    ArchiveManager* archives = Archives();
    // The last entry has no successor whose start would write its row, so it is written here,
    // before EndHistoryArchive takes the count and size.
    WritePendingHistoryItem();
    bool offerRepair = false;
    if (record.jobType != 10 && mode) {
        std::uint32_t index = mode->batchIndex;
        const std::uint32_t count = mode->batchSize;
        // A failure other than a stop moves the index one extra place when bit 0 of
        // multiStageFlags is set. With batchSize 4 and batchIndex 0, index becomes 1 here and
        // batchIndex 2 below, so the position in between is passed over.
        if (!IsSuccess(result) && result != static_cast<Base::ResultWord>(kStopCode) && (mode->multiStageFlags & 1u))
            mode->batchIndex = ++index;
        srnd::WorkSpace* space = WorkingSpace();
        const std::int32_t entries = space ? static_cast<std::int32_t>(space->GetArchiveInfo().GetEntryCount()) : 0;
        m_entryTotal += entries;
        // A stop during job types 4, 5 and 6 with that bit set skips both the archive's history
        // record and the move to the next position, so the whole task ends here.
        const bool writeStopped = (mode->multiStageFlags & 1u) && result == static_cast<Base::ResultWord>(kStopCode) &&
                                  (record.jobType == 4 || record.jobType == 5 || record.jobType == 6);
        if (!writeStopped) {
            EndHistoryArchive(mode->GetLastOutputFolder(), m_historySize, static_cast<std::int64_t>(elapsed),
                              m_historyCount);
            // In a batch of 3, index 1 gives 3 against 2: batchIndex becomes 2 and the window
            // waits for the next archive. At index 2 the numbers are equal and the end of the job
            // follows.
            if (count != index + 1) {
                mode->batchIndex = index + 1;
                // A pause still in force would hold the worker before the next archive, so the
                // gate is opened.
                if (m_worker && m_worker->HasThread() && !m_worker->GetPauseGate().IsSet())
                    m_worker->GetPauseGate().Set(true);
                return;
            }
        }
        offerRepair = !mode->repairCandidates.empty();
    }
    (void)archives;
    CloseHistoryDb();
    if (!IsSuccess(result))
        SetTaskbarState(TBPF_ERROR);
    const bool openFolder = DialogSupport::GetBoolOption(Option::OpenFolderAfterExtract, FALSE) && IsSuccess(result);
    if (ShouldAutoClose()) {
        if (offerRepair) {
            // The window goes without a result page: the log says what the
            // task found before the repair is offered.
            mode->ShowOutputLog();
            mode->resultsShown = 1;
            OfferRepair();
        }
        Close(result);
        if (openFolder)
            ::PostMessageW(MediatorWindow(), WorkerMessage::OpenOutputFolder, 0, 0);
        return;
    }
    // From here the second button closes the window instead of asking about a cancel, and
    // SetPaused has no effect.
    m_finished = true;
    // The title message carries 100 for a success and one of two constants for the rest. The stop
    // code has to be compared, because a cancelled job fails the success test like any other
    // failure.
    const LPARAM ending = IsSuccess(result) ? 100
                          : result == static_cast<Base::ResultWord>(kStopCode) ? kTitleCancelled
                                                                               : kTitleFailed;
    ::PostMessageW(MediatorWindow(), WorkerMessage::ProgressTitle, 0, ending);
    SetDlgItemText(IDOK, Text(IDS_PROCESSING_OPEN_FOLDER).c_str());
    SetDlgItemText(IDCANCEL, Text(IDS_CLOSE).c_str());
    if (CWnd* close = GetDlgItem(IDCANCEL))
        close->SetFocus();
    ShowResultHeader(result);
    ShowResultPage(result);
    // The questions come after the header and page are in place, so the user answers with the
    // result in view.
    if (offerRepair)
        OfferRepair();
    if (IsSuccess(result))
        OfferArchiveTest();
    if (openFolder)
        ::PostMessageW(MediatorWindow(), WorkerMessage::OpenOutputFolder, 0, 0);
    if (CWnd* preferences = GetDlgItem(IDC_PRC_PREFERENCES))
        preferences->ShowWindow(SW_SHOW);
}

// Does nothing without candidates or when the dialog is not confirmed. The ticked candidates alone
// go into the new job, and with none ticked no job is started.
void ProcessingDlg::OfferRepair()
{
    ModeManager* mode = Mode();
    if (!mode || mode->repairCandidates.empty())
        return;
    MultipleRepairDlg repair(this, mode->repairCandidates);
    if (repair.DoModal() != IDOK)
        return;
    std::vector<RepairCandidate> ticked;
    for (const RepairCandidate& candidate : repair.candidates)
        if (candidate.flag)
            ticked.push_back(candidate);
    if (!ticked.empty())
        mode->StartContextRepairJob(ticked);
}

// The order of the tests matters. Kind 5 is also a compress kind, but the fixed list catches it
// before the option is asked, so it always closes; kind 3 follows the compress option. Extraction
// kinds follow their own option, or close when the current kind is 36. Neutral and unknown kinds
// stay open.
bool ProcessingDlg::ShouldAutoClose() const
{
    const int outermost = OutermostKind();
    if (outermost < 1 || outermost > 33 || IsNeutralKind(outermost))
        return false;
    if (IsExtractionKind(outermost))
        return DialogSupport::GetBoolOption(Option::AutoCloseExtract, FALSE) || CurrentKind() == 36;
    if (IsOneOf(outermost, {1, 5, 6, 12, 13, 14, 15, 32}))
        return true;
    return DialogSupport::GetBoolOption(Option::AutoCloseCompress, FALSE) != FALSE;
}

// Picks the header for the ending. For the kinds outside the compress, repair and convert groups
// the log counts as well: a success without problems gives 11, one with problems 12 and a failure
// 13, or 16, 17 and 18 when the outermost kind is 23.
void ProcessingDlg::ShowResultHeader(Base::ResultWord result)
{
    const int current = CurrentKind();
    const bool success = IsSuccess(result);
    int kind = 0;
    if (current < 1 || current > 33 || IsNeutralKind(current)) {
        kind = 0;
    } else if (IsCompressKind(current)) {
        kind = success ? 7 : 8;
    } else if (IsRepairKind(current)) {
        kind = success ? 14 : 15;
    } else if (IsConvertKind(current)) {
        kind = success ? 9 : 10;
    } else {
        ActivityCollection* log = TheLog();
        int failed = 0;
        std::vector<Base::ResultWord> failedWords;
        int warnings = 0;
        if (log) {
            // What is needed is copied out under the lock, so the usage events are recorded after
            // it is released. Problems with entryIndex -1 count towards the header but get no
            // event of their own.
            ActivityCollection::ReadLock hold(*log);
            failed = static_cast<int>(log->GetProblems().size());
            for (const ActivityLog* entry : log->GetProblems())
                if (entry->entryIndex != -1)
                    failedWords.push_back(entry->result);
            warnings = log->GetRemarkCount();
        }
        const bool protectedFolder = OutermostKind() == 23;
        if (success && failed == 0) {
            kind = protectedFolder ? 16 : 11;
        } else {
            kind = success ? (protectedFolder ? 17 : 12) : (protectedFolder ? 18 : 13);
            RecordEvent(7, "1109");
        }
        for (Base::ResultWord word : failedWords) {
            // The top byte sorts the problem: a word of 0x02000010 gives 2 and records event 3,
            // while 0x05000000 gives 5 and records event 4.
            const std::uint32_t top = static_cast<std::uint32_t>(word) >> 24;
            RecordEvent(top == 2 || top == 3 ? 3 : 4, "1111");
        }
        if (warnings)
            RecordEvent(5, "1111");
    }
    if (kind != 0)
        SetHeaderKind(kind);
    m_middlePanel.ShowWindow(SW_SHOW);
}

void ProcessingDlg::ShowResultPage(Base::ResultWord result)
{
    ProcessingResultContext context;
    context.outermostKind = OutermostKind();
    context.result = result;
    context.entryTotal = m_entryTotal;
    if (ActivityCollection* log = TheLog()) {
        ActivityCollection::ReadLock hold(*log);
        context.succeeded = log->GetSuccessCount();
        context.failed = log->GetProblemCount();
    }
    // ShowPage reaches PanelCallback::OnPageShown, which reads the context through this pointer.
    // The context is local to this method, so the pointer must be cleared again before returning.
    m_callback.context = &context;
    const int kind = context.outermostKind;
    // This list comes before the look at the result, because the extract page serves both success
    // and failure. The kinds of the next branch keep the progress page, and the rest choose
    // between the compress and failure pages: kind 7 shows the first on success and the second
    // otherwise.
    if (IsOneOf(kind, {6, 10, 11, 12, 18, 19, 20, 21, 22, 23, 25, 32})) {
        m_middlePanel.ShowPage(kExtractPage);
        m_resultPage = kExtractResult;
    } else if (IsOneOf(kind, {13, 14, 15, 17, 29, 1, 2}) || kind < 3 || kind > 33) {
        // The progress page stays.
    } else if (IsSuccess(result)) {
        m_middlePanel.ShowPage(kCompressPage);
        m_resultPage = kCompressResult;
    } else {
        m_middlePanel.ShowPage(kFailurePage);
        m_resultPage = kFailureResult;
    }
    m_callback.context = nullptr;
    m_middlePanel.ShowWindow(SW_SHOW);
}

// Offers a test of the volumes just written, for kinds that produce archives. Each volume is
// measured by itself, so of a split archive only the volumes that meet the option are passed on.
void ProcessingDlg::OfferArchiveTest()
{
    if (!IsOneOf(OutermostKind(), {3, 4, 5, 7, 8, 9, 26, 27, 28, 30, 31, 33}))
        return;
    const int type = DialogSupport::GetIntOption(Option::AutoTestType, 0);
    ArchiveManager* archives = Archives();
    if (!archives)
        return;
    std::vector<std::wstring> paths;
    for (const std::wstring& volume : archives->GetVolumeNames()) {
        WIN32_FILE_ATTRIBUTE_DATA data {};
        std::uint64_t size = 0;
        if (::GetFileAttributesExW(volume.c_str(), GetFileExInfoStandard, &data))
            size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        bool qualifies = false;
        switch (type) {
        // The limits are 500 and 1024 times 1048576 bytes, and a volume of exactly that size does
        // not qualify. Type 3 takes every volume, even one whose size could not be read and counts
        // as 0; any other value, such as the default 0, takes none.
        case 1: qualifies = size > 524288000ull; break;
        case 2: qualifies = size > 1073741824ull; break;
        case 3: qualifies = true; break;
        default: break;
        }
        if (qualifies)
            paths.push_back(volume);
    }
    if (paths.empty())
        return;
    const HWND owner = m_hWnd ? m_hWnd : MainWindowHandle();
    const int answer = ::MessageBoxW(owner, Text(IDS_PRS_ASK_TEST).c_str(), Text(IDS_APP_TITLE).c_str(),
                                     MB_ICONINFORMATION | MB_YESNO);
    if (answer == IDYES) {
        if (ModeManager* mode = Mode())
            mode->StartContextTestJob(paths, 1);
    }
}

int ProcessingDlg::WaitUntilClosed()
{
    // Sleeps on the idle event and the queue together; a quit message met
    // meanwhile is posted again.
    return Base::WaitServingMessages(m_idle.GetHandle(), Base::MessageService::All);
}

// Ends the window's part in the job, whether from the button or from EndTask. The batch position
// goes back to a single first archive, so that the next BeginTask runs its full setup.
void ProcessingDlg::Close(Base::ResultWord result)
{
    m_progressPage.Stop();
    if (ModeManager* mode = Mode()) {
        mode->batchSize = 1;
        mode->batchIndex = 0;
    }
    if (HWND window = MediatorWindow())
        ::PostMessageW(window, WorkerMessage::ProgressTitle, 0, static_cast<LPARAM>(-1));
    if (m_worker && m_worker->HasThread()) {
        // The gate is opened before the pointer is dropped; a worker still paused would otherwise
        // be held with nobody here left to release it.
        if (!m_worker->GetPauseGate().IsSet())
            m_worker->GetPauseGate().Set(true);
        m_worker = nullptr;
    }
    if (m_progressPage.m_hWnd) {
        // Read before SetPriority below puts the choice back to 2. The selection is added to a
        // base number: selection 2 under header 7 records event 56. With nothing selected the
        // value is negative and no event is recorded.
        const int selection =
            static_cast<int>(::SendDlgItemMessageW(m_progressPage.m_hWnd, IDC_PRP_PRIORITY, CB_GETCURSEL, 0, 0));
        if (selection >= 0) {
            if (m_headerKind == 1 || m_headerKind == 7 || m_headerKind == 8)
                RecordEvent(54 + selection, "80");
            else if (m_headerKind == 2 || m_headerKind == 9 || m_headerKind == 10)
                RecordEvent(97 + selection, "80");
            else if (m_headerKind == 3 || m_headerKind == 4 || (m_headerKind >= 11 && m_headerKind <= 13))
                RecordEvent(82 + selection, "80");
        }
    }
    m_progressPage.SetPriority(2);
    EndModal();
    // Releases WaitUntilClosed, after EndModal has ended the modal state.
    m_idle.Set(true);
    m_finished = true;
    if (IsSuccess(result)) {
        // Sent rather than posted, so Close returns after the handler has finished. A failed or
        // cancelled job never gets here.
        if (HWND window = MediatorWindow())
            ::SendMessageW(window, WorkerMessage::EraseSources, 0, 0);
    }
}

// Takes Ctrl+X on the compress result page, and Escape at any time, before the dialog handles
// them. Escape does the same as the second button: it asks about a cancel during a job and closes
// the window afterwards.
BOOL ProcessingDlg::PreTranslateMessage(MSG* message)
{
    if (message->message == WM_KEYDOWN) {
        if (message->wParam == 'X' && (::GetKeyState(VK_CONTROL) & 0x8000) && m_resultPage == kCompressResult &&
            m_compressPage.m_hWnd) {
            m_compressPage.CopyFilesToClipboard(true);
            return TRUE;
        }
        if (message->wParam == VK_ESCAPE) {
            OnCancelButton();
            return TRUE;
        }
    }
    return ImitateModalDialog::PreTranslateMessage(message);
}

BOOL ProcessingDlg::OnSetCursor(CWnd* window, UINT hitTest, UINT message)
{
    if (busy) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        // Returning without the base class keeps the wait cursor from being replaced.
        return TRUE;
    }
    return ImitateModalDialog::OnSetCursor(window, hitTest, message);
}

void ProcessingDlg::OnShowWindow(BOOL show, UINT status)
{
    ImitateModalDialog::OnShowWindow(show, status);
    if (show && !m_shownOnce) {
        if (Mediator* mediator = Mediator::GetInstance())
            mediator->GetVySTS().ExecuteAction(L"Qvt1217_002");
        // The timer message arrives once the window is being served from the queue, so the
        // enlarging for the banner happens after this show message is done. m_shownOnce limits it
        // to the first showing of each created window.
        SetTimer(kBannerTimer, 0, nullptr);
        m_shownOnce = true;
    }
}

void ProcessingDlg::OnTimer(UINT_PTR id)
{
    if (id != kBannerTimer) {
        ImitateModalDialog::OnTimer(id);
        return;
    }
    // A timer repeats until it is killed, and this work is meant to run once.
    KillTimer(kBannerTimer);
    PlaceForBanner();
}

void ProcessingDlg::PlaceForBanner()
{
    // Comes before the resize, so that the controls are not moved by anchors measured for the
    // small window. They are placed by hand below and the anchors are measured again at the end.
    SuspendAnchors();
    CRect outer(0, 0, Scale(719), ScaleY(427));
    ::AdjustWindowRectEx(&outer, GetStyle(), FALSE, GetExStyle());
    SetWindowPos(nullptr, 0, 0, outer.Width(), outer.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CenterWindow();
    for (LayoutAnchor& anchor : Anchors()) {
        RecaptureAnchor(anchor);
        anchor.flags &= ~LayoutAnchor::kSkip;
    }
    CreateBannerArea();
    CRect client;
    GetClientRect(&client);
    m_headerPanel.SetWindowPos(nullptr, 0, 0, client.Width(), ScaleY(80), SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_headerPage.m_hWnd)
        m_headerPage.SetWindowPos(nullptr, 0, 0, client.Width(), ScaleY(80), SWP_NOZORDER | SWP_NOACTIVATE);
    // Set before the message is posted, so that the page picks from the wide pictures when it
    // handles it.
    m_headerPage.banner = true;
    if (m_headerPage.m_hWnd)
        m_headerPage.PostMessage(ProcessingTopPage::kShowHeaderMessage, 0, 0);
    // At 96 dpi the middle panel covers 12 to 389 across and 80 to 351 down. The second button
    // ends at 389 too, the first stands 8 to its left, and both keep 12 free below.
    const int margin = Scale(12);
    m_middlePanel.SetWindowPos(nullptr, margin, ScaleY(80), Scale(377), ScaleY(271), SWP_NOZORDER | SWP_NOACTIVATE);
    CRect button;
    GetDlgItem(IDCANCEL)->GetWindowRect(&button);
    const int top = client.bottom - ScaleY(12) - button.Height();
    const int right = margin + Scale(377);
    GetDlgItem(IDCANCEL)->SetWindowPos(nullptr, right - button.Width(), top, 0, 0,
                                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    CRect pause;
    GetDlgItem(IDOK)->GetWindowRect(&pause);
    GetDlgItem(IDOK)->SetWindowPos(nullptr, right - button.Width() - Scale(8) - pause.Width(), top, 0, 0,
                                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    CRect preferences;
    GetDlgItem(IDC_PRC_PREFERENCES)->GetWindowRect(&preferences);
    GetDlgItem(IDC_PRC_PREFERENCES)->SetWindowPos(nullptr, margin, top, 0, 0,
                                                  SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Measures the anchors from the final places, so that a later resize starts from this layout
    // and not from the one before.
    for (LayoutAnchor& anchor : Anchors())
        RecaptureAnchor(anchor);
    GetDlgItem(IDOK)->Invalidate();
    GetDlgItem(IDCANCEL)->Invalidate();
    Invalidate();
}

// Prepares the label picture and the child window that holds the banner. A host that still exists
// is kept. At 96 dpi, with a client width of 719, the host covers 407 to 707, to the right of the
// middle panel.
void ProcessingDlg::CreateBannerArea()
{
    CRect label;
    if (CWnd* hidden = GetDlgItem(IDC_PRC_BANNER_LABEL))
        hidden->GetWindowRect(&label);
    // Only the size comes from the control, since its rectangle is in screen coordinates; the
    // position is given in client coordinates for OnPaint.
    m_labelRect = {Scale(669), ScaleY(96), Scale(669) + label.Width(), ScaleY(96) + label.Height()};
    m_labelImage = SharedPngResource(IDP_PRS_BANNER_LABEL, AfxGetResourceHandle());
    Mediator* mediator = Mediator::GetInstance();
    if (m_bannerHost && ::IsWindow(m_bannerHost))
        return;
    CRect client;
    GetClientRect(&client);
    const int width = Scale(300);
    const int height = ScaleY(250);
    m_bannerHost = ::CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, client.right - Scale(12) - width,
                                     ScaleY(136), width, height, m_hWnd, reinterpret_cast<HMENU>(0xFFFF),
                                     AfxGetInstanceHandle(), nullptr);
    if (!m_bannerHost)
        return;
    wchar_t module[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring picture = module;
    // Cuts the module path after its last backslash, so C:\App\tool.exe leads to
    // C:\App\Banner\300x250.png.
    picture.erase(picture.find_last_of(L'\\') + 1);
    picture += L"Banner\\300x250.png";
    const int created = mediator ? mediator->GetBanner().CreateArea(m_bannerHost, 300, 250, L"", L"", L"",
                                                                    picture.c_str(), L"")
                                 : 0;
    // Also taken when there is no Mediator, as created is then 0, so the SetScale call below can
    // use the pointer. The cleared handle makes OnPaint leave out the label.
    if (!created) {
        ::DestroyWindow(m_bannerHost);
        m_bannerHost = nullptr;
        return;
    }
    HDC screen = ::GetDC(nullptr);
    // The area is created as 300 by 250 unscaled while its host is already scaled, so the factor
    // is passed separately: 1.5 at 144 dpi.
    const float scale = static_cast<float>(::GetDeviceCaps(screen, LOGPIXELSX)) / 96.0f;
    ::ReleaseDC(nullptr, screen);
    mediator->GetBanner().SetScale(m_bannerHost, scale);
}

void ProcessingDlg::OnPaint()
{
    // Constructed before the test, as in the header page, so that the update region is validated
    // even when nothing is drawn.
    CPaintDC paint(this);
    if (!m_labelImage || m_labelImage->GetWidth() == 0 || !m_bannerHost)
        return;
    const int width = m_labelRect.right - m_labelRect.left;
    const int height = ::MulDiv(width, static_cast<int>(m_labelImage->GetHeight()),
                                static_cast<int>(m_labelImage->GetWidth()));
    Gdiplus::Graphics graphics(paint.m_hDC);
    graphics.DrawImage(m_labelImage.get(), m_labelRect.left, m_labelRect.top, width, height);
}
