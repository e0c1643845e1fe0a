#include "kestrix/frontend/MektoFrame.h"

#include <shlobj.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <memory>

#include "commands/HistoryWriter.h"
#include "kestrix/engine/ArchiveExtractor.h"
#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/CallbackNotifier.h"
#include "kestrix/frontend/ConflictDialog.h"
#include "kestrix/frontend/ExtractJobManager.h"
#include "kestrix/frontend/FileUtilities.h"
#include "kestrix/frontend/KestrixSettings.h"
#include "kestrix/frontend/KestrixStringIds.h"
#include "kestrix/frontend/MektoView.h"
#include "kestrix/frontend/PromptDialogs.h"
#include "kestrix/frontend/SafeFolder.h"
#include "kestrix/frontend/ServiceLibraries.h"
#include "kestrix/frontend/ZipApp.h"

using NKestrix::_EXTRACT_RESULT_INFO;
using NKestrix::IExtractResult;

namespace {

std::wstring LowerExtensionOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    const size_t dot = path.find_last_of(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return {};
    std::wstring extension = path.substr(dot);
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towlower(c));
    return extension;
}

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix)
{
    return !prefix.empty() && text.size() >= prefix.size() &&
           ::CompareStringOrdinal(text.c_str(), static_cast<int>(prefix.size()), prefix.c_str(),
                                  static_cast<int>(prefix.size()), TRUE) == CSTR_EQUAL;
}

bool IsInFolder(const std::wstring& path, const std::wstring& folder)
{
    if (folder.empty())
        return false;
    std::wstring base = folder;
    if (base.back() != L'\\')
        base += L'\\';
    return StartsWithNoCase(path, base) ||
           (path.size() == folder.size() && StartsWithNoCase(path, folder));
}

// The path below the output folder that the item was written under; empty
// when the item has no target there.
std::wstring WrittenName(const std::wstring& target, const std::wstring& outputFolder)
{
    if (target.empty() || !IsInFolder(target, outputFolder) || target.size() <= outputFolder.size() + 1)
        return {};
    return target.substr(outputFolder.size() + (outputFolder.back() == L'\\' ? 0 : 1));
}

// Whether two item paths name the same place, whichever separators they use.
bool SameItemPath(std::wstring a, std::wstring b)
{
    std::replace(a.begin(), a.end(), L'/', L'\\');
    std::replace(b.begin(), b.end(), L'/', L'\\');
    while (!b.empty() && b.back() == L'\\')
        b.pop_back();
    return a == b;
}

bool IsExistingFile(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The string with its "%s" replaced by the value.
std::wstring FormatWithText(UINT id, const std::wstring& value)
{
    std::wstring text = LoadKestrixString(id);
    const size_t at = text.find(L"%s");
    if (at != std::wstring::npos)
        text.replace(at, 2, value);
    return text;
}

class CExplorerFolderOpener : public IMektoFolderOpener {
public:
    void OpenFolder(const std::wstring& folder) override { OpenFolderInExplorer(folder); }

    void OpenSelecting(const std::wstring& parent, const std::vector<std::wstring>& selected) override
    {
        PIDLIST_ABSOLUTE parentList = ::ILCreateFromPathW(parent.c_str());
        if (!parentList)
            return;
        std::vector<PIDLIST_ABSOLUTE> lists;
        for (const std::wstring& folder : selected) {
            if (PIDLIST_ABSOLUTE list = ::ILCreateFromPathW(folder.c_str()))
                lists.push_back(list);
        }
        std::vector<LPCITEMIDLIST> items(lists.begin(), lists.end());
        ::SHOpenFolderAndSelectItems(parentList, static_cast<UINT>(items.size()),
                                     items.empty() ? nullptr : items.data(), 0);
        for (PIDLIST_ABSOLUTE list : lists)
            ::ILFree(list);
        ::ILFree(parentList);
    }
};

} // namespace

const wchar_t* SpeedClassEvent(std::uint64_t mebibytesPerSecond)
{
    static const wchar_t* const kClasses[] = {L"Qvt1109_008", L"Qvt1109_009", L"Qvt1109_010", L"Qvt1109_011",
                                              L"Qvt1109_012", L"Qvt1109_013", L"Qvt1109_014", L"Qvt1109_015",
                                              L"Qvt1109_016", L"Qvt1109_017"};
    const std::uint64_t step = mebibytesPerSecond / 20;
    return step < 10 ? kClasses[step] : L"Qvt1109_018";
}

const wchar_t* ItemFailureEvent(HRESULT result, std::int32_t operationResult)
{
    switch (static_cast<std::uint32_t>(result)) {
    case 0x80004001u:
    case 0x80004002u:
    case 0x80004004u:
    case 0x80004005u:
    case 0x80030001u:
        return L"Qvt1109_006";
    default:
        break;
    }
    switch (operationResult) {
    case 9:
        return L"Qvt1204_001";
    case 2:
    case 3:
    case 5:
    case 6:
    case 8:
        return L"Qvt1111_001";
    default:
        return L"Qvt1111_002";
    }
}

int ComputeJobPercent(std::uint64_t completed, std::uint64_t total)
{
    if (total == 0)
        return 0;
    if (completed >= total)
        return 100;
    if (completed <= UINT64_MAX / 100)
        return static_cast<int>(completed * 100 / total);
    // completed * 100 would overflow: two decimal digits of completed / total,
    // each by adding the remainder ten times modulo the total.
    int percent = 0;
    std::uint64_t remainder = completed;
    for (int digit = 0; digit < 2; ++digit) {
        int quotient = 0;
        std::uint64_t next = 0;
        for (int step = 0; step < 10; ++step) {
            if (next >= total - remainder) {
                next -= total - remainder;
                ++quotient;
            } else {
                next += remainder;
            }
        }
        percent = percent * 10 + quotient;
        remainder = next;
    }
    return percent;
}

std::wstring MakeMektoTitle(int percent, const std::wstring& archivePath, std::uint32_t index, std::uint32_t count,
                            const std::wstring& product)
{
    std::wstring name;
    if (!GetFileNameOfPath(archivePath, name, true))
        name.clear();
    wchar_t title[1024];
    std::swprintf(title, 1024, L"%d%% %ls(%u/%u)- %ls", percent, name.c_str(), index + 1, count, product.c_str());
    return title;
}

MektoFolderSelection ChooseFoldersToOpen(const std::wstring& targetFolder, const std::vector<std::wstring>& outputFolders,
                                         const std::wstring& temporaryFolder)
{
    MektoFolderSelection selection;
    for (const std::wstring& folder : outputFolders) {
        // The first stage of a two-stage .tar writes into the temporary folder,
        // which the user never asked for.
        if (!IsInFolder(folder, temporaryFolder))
            selection.folders.push_back(folder);
    }
    if (selection.folders.size() == 1)
        return selection;
    selection.parent = targetFolder;
    if (!selection.parent.empty() && selection.parent.back() == L'\\')
        selection.parent.pop_back();
    return selection;
}

// The frame as its tick sees it. The timer's context outlives the frame: the
// frame detaches itself under the lock (a tick holds it only while it computes,
// never while it waits in SendMessageW), and the link is freed on a pool
// thread once the last tick has returned.
struct CMektoFrame::TickLink {
    SRWLOCK lock = SRWLOCK_INIT;
    CMektoFrame* frame = nullptr;
    HWND view = nullptr;
    MektoTimes shown {0, 0};
    volatile LONG busy = 0;
    HANDLE timer = nullptr;
};

IMPLEMENT_DYNCREATE(CMektoFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMektoFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_MESSAGE(WM_KX_SET_TARGET, &CMektoFrame::OnSetTarget)
    ON_MESSAGE(WM_KX_ARCHIVE_COUNT, &CMektoFrame::OnArchiveCount)
    ON_MESSAGE(WM_KX_BEGIN_ARCHIVE, &CMektoFrame::OnBeginArchive)
    ON_MESSAGE(WM_KX_SUSPICIOUS_ITEM, &CMektoFrame::OnSuspiciousContent)
    ON_MESSAGE(WM_KX_OUTPUT_FOLDER, &CMektoFrame::OnOutputFolder)
    ON_MESSAGE(WM_KX_EXCLUDED_ITEMS, &CMektoFrame::OnExcludedItems)
    ON_MESSAGE(WM_KX_RESET_PROGRESS, &CMektoFrame::OnResetProgress)
    ON_MESSAGE(WM_KX_GET_RUN_GATE, &CMektoFrame::OnGetRunGate)
    ON_MESSAGE(WM_KX_GET_CANCEL_EVENT, &CMektoFrame::OnGetCancelEvent)
    ON_MESSAGE(WM_KX_GET_JOB_SIGNALS, &CMektoFrame::OnGetJobSignals)
    ON_MESSAGE(WM_KX_PROGRESS, &CMektoFrame::OnProgress)
    ON_MESSAGE(WM_KX_ITEM_TEXT, &CMektoFrame::OnItemText)
    ON_MESSAGE(WM_KX_ASK_PASSWORD, &CMektoFrame::OnAskPassword)
    ON_MESSAGE(WM_KX_ASK_OVERWRITE, &CMektoFrame::OnAskOverwrite)
    ON_MESSAGE(WM_KX_ITEM_RESULT, &CMektoFrame::OnItemResult)
    ON_MESSAGE(WM_KX_ARCHIVE_RESULT, &CMektoFrame::OnArchiveResult)
    ON_MESSAGE(WM_KX_FRAME_JOB_END, &CMektoFrame::OnJobEnd)
    ON_MESSAGE(WM_KX_FRAME_DELETE_ARCHIVES, &CMektoFrame::OnDeleteArchives)
    ON_MESSAGE(WM_KX_FRAME_PAUSE, &CMektoFrame::OnPauseButton)
    ON_MESSAGE(WM_KX_FRAME_RESUME, &CMektoFrame::OnResumeButton)
    ON_MESSAGE(WM_KX_FRAME_OPEN_FOLDER, &CMektoFrame::OnOpenFolderButton)
    ON_MESSAGE(WM_KX_FRAME_ASK_CANCEL, &CMektoFrame::OnAskCancel)
    ON_MESSAGE(WM_KX_FRAME_CLOSE, &CMektoFrame::OnCloseButton)
END_MESSAGE_MAP()

CMektoFrame::CMektoFrame()
{
    runGate_ = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    cancelEvent_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    product_ = LoadKestrixString(IDR_KX_EXTRACT);
    if (const size_t end = product_.find(L'\n'); end != std::wstring::npos)
        product_.resize(end);
    if (product_.empty())
        product_ = L"Mekto";
    opener_ = std::make_shared<CExplorerFolderOpener>();
}

CMektoFrame::~CMektoFrame()
{
    StopTick();
    if (runGate_)
        ::CloseHandle(runGate_);
    if (cancelEvent_)
        ::CloseHandle(cancelEvent_);
}

std::uint64_t CMektoFrame::DefaultClock()
{
    return ::GetTickCount64();
}

void CMektoFrame::SetUsageSink(UsageSink sink)
{
    usage_ = std::move(sink);
}

void CMektoFrame::SetJobEndSettings(int openFolder, int showResult)
{
    haveJobEndSettings_ = true;
    openFolderSetting_ = openFolder;
    showResultSetting_ = showResult;
}

BOOL CMektoFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context)
{
    HICON icon = static_cast<HICON>(::LoadImageW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(resourceId), IMAGE_ICON, 0,
                                                 0, LR_DEFAULTSIZE | LR_SHARED));
    const wchar_t* className = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
                                                   reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)),
                                                   icon);
    // No menu: the window is the job's alone.
    return Create(className, product_.c_str(), style, rectDefault, parent, nullptr, 0, context);
}

BOOL CMektoFrame::PreCreateWindow(CREATESTRUCTW& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    cs.style &= ~(WS_MAXIMIZEBOX | WS_THICKFRAME);
    return TRUE;
}

int CMektoFrame::OnCreate(LPCREATESTRUCTW cs)
{
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    // The window closes through its Close button once the job is over.
    ::EnableMenuItem(::GetSystemMenu(m_hWnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
    return 0;
}

void CMektoFrame::OnClose()
{
    // The title bar's Close is disabled while the job runs; Alt+F4 obeys the same rule.
    const UINT state = ::GetMenuState(::GetSystemMenu(m_hWnd, FALSE), SC_CLOSE, MF_BYCOMMAND);
    if (state != static_cast<UINT>(-1) && (state & (MF_DISABLED | MF_GRAYED)))
        return;
    DestroyWindow();
}

void CMektoFrame::OnDestroy()
{
    StopTick();
    if (jobState_ != kJobNone) {
        RecordUsage(L"Qvt80_081");
        // A window hidden during the job ends without a job end of its own.
        if (auto* app = dynamic_cast<CZipApp*>(AfxGetApp())) {
            DrainPostedItemResults();
            const int result = jobState_ >= kJobAllSucceeded ? jobState_ : ComputeJobResult();
            app->SetJobResult(questionCancelled_ ? kJobCancelled : result);
        }
    }
    CFrameWnd::OnDestroy();
}

HWND CMektoFrame::DisplayWindow()
{
    if (displayWindow_)
        return displayWindow_;
    CWnd* view = GetActiveView();
    return view ? view->GetSafeHwnd() : nullptr;
}

LRESULT CMektoFrame::SendToView(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND view = DisplayWindow();
    return view ? ::SendMessageW(view, message, wParam, lParam) : 0;
}

void CMektoFrame::RecordUsage(const std::wstring& tag, bool fileType)
{
    if (usage_) {
        usage_(tag, fileType);
        return;
    }
    if (fileType)
        CVySTSLibrary::GetInstance().RecordFileTypeEvent(tag);
    else
        CVySTSLibrary::GetInstance().ExecuteAction(tag);
}

// ---- clock and tick ----

void CMektoFrame::PauseClock()
{
    // A second pause (a question while the user paused) keeps the first start.
    const bool alreadyPaused = signals_.paused.exchange(true, std::memory_order_acq_rel);
    ::ResetEvent(runGate_);
    if (!alreadyPaused)
        pauseStart_ = clock_();
}

void CMektoFrame::ResumeClock()
{
    // Paused time is counted once, however many resumes follow one pause.
    if (IsPaused())
        pausedTotal_ += clock_() - pauseStart_;
    ::SetEvent(runGate_);
    signals_.paused.store(false, std::memory_order_release);
}

void CMektoFrame::SignalCancel()
{
    signals_.cancelled.store(true, std::memory_order_release);
    ::SetEvent(cancelEvent_);
}

void CMektoFrame::ClearCancel()
{
    ::ResetEvent(cancelEvent_);
    signals_.cancelled.store(false, std::memory_order_release);
}

bool CMektoFrame::PauseForQuestion()
{
    // A pause of the user's own outlasts the question.
    if (IsPaused())
        return false;
    PauseClock();
    return true;
}

void CMektoFrame::ResumeAfterQuestion(bool paused)
{
    if (paused)
        ResumeClock();
}

bool CMektoFrame::AdvanceClock()
{
    if (IsPaused())
        return false;
    const std::uint64_t running = clock_() - startTick_;
    const std::uint64_t elapsed = running > pausedTotal_ ? running - pausedTotal_ : 0;
    if (times_.elapsed != 0 && times_.elapsed / 1000 == elapsed / 1000)
        return false;
    if (elapsed != 0 && completed_ != 0)
        times_.estimate = static_cast<std::uint64_t>(static_cast<double>(total_) /
                                                     (static_cast<double>(completed_) / static_cast<double>(elapsed)));
    times_.elapsed = elapsed;
    return true;
}

void CALLBACK CMektoFrame::TickCallback(PVOID context, BOOLEAN)
{
    auto* link = static_cast<TickLink*>(context);
    // A tick still waiting for the window makes the next ones step aside.
    if (::InterlockedExchange(&link->busy, 1))
        return;
    HWND view = nullptr;
    ::AcquireSRWLockExclusive(&link->lock);
    if (link->frame && link->frame->AdvanceClock()) {
        view = link->view;
        link->shown = link->frame->times_;
    }
    ::ReleaseSRWLockExclusive(&link->lock);
    // The record is read during the call on the UI thread, where the view
    // exists only as long as its frame.
    if (view)
        ::SendMessageW(view, WM_KX_VIEW_TIMES, 0, reinterpret_cast<LPARAM>(&link->shown));
    ::InterlockedExchange(&link->busy, 0);
}

void CMektoFrame::RunTickNow()
{
    if (!tickLink_) {
        tickLink_ = std::make_shared<TickLink>();
        tickLink_->frame = this;
    }
    tickLink_->view = DisplayWindow();
    TickCallback(tickLink_.get(), FALSE);
}

// What the pool thread that retires the tick is handed.
struct CMektoFrame::TickRetirement {
    std::shared_ptr<TickLink> link;
    HANDLE timer;
};

DWORD WINAPI CMektoFrame::RetireTick(PVOID parameter)
{
    std::unique_ptr<TickRetirement> retired(static_cast<TickRetirement*>(parameter));
    ::DeleteTimerQueueTimer(nullptr, retired->timer, INVALID_HANDLE_VALUE);
    return 0;
}

void CMektoFrame::StopTick()
{
    if (!tickLink_)
        return;
    ::AcquireSRWLockExclusive(&tickLink_->lock);
    tickLink_->frame = nullptr;
    tickLink_->view = nullptr;
    ::ReleaseSRWLockExclusive(&tickLink_->lock);
    if (tickLink_->timer) {
        // Deleting with a wait would block the UI thread behind a tick that
        // waits for it in SendMessageW: a pool thread waits and then lets the
        // link go. It is handed the timer's handle itself, since the link's
        // copy is cleared here before the thread may run.
        auto* retirement = new TickRetirement {tickLink_, tickLink_->timer};
        tickLink_->timer = nullptr;
        const BOOL queued = ::QueueUserWorkItem(&CMektoFrame::RetireTick, retirement, WT_EXECUTEDEFAULT);
        if (!queued) {
            // The record, and the link with it, stays for the process: a late
            // tick finds the link detached.
            ::DeleteTimerQueueTimer(nullptr, retirement->timer, nullptr);
        }
    }
    tickLink_.reset();
}

// ---- messages of the job ----

LRESULT CMektoFrame::OnSetTarget(WPARAM wParam, LPARAM lParam)
{
    jobState_ = kJobTargetKnown;
    createFolder_ = static_cast<std::uint32_t>(wParam & 1);
    const auto* text = reinterpret_cast<const wchar_t*>(lParam);
    targetFolder_ = text ? text : L"";
    return 0;
}

LRESULT CMektoFrame::OnArchiveCount(WPARAM wParam, LPARAM)
{
    SendToView(WM_KX_VIEW_TIMES, 0, reinterpret_cast<LPARAM>(&times_));
    // The count is announced again when a two-stage .tar adds its second
    // stage; the tick is started once.
    if (!tickLink_ && clock_ == &DefaultClock) {
        auto link = std::make_shared<TickLink>();
        link->frame = this;
        link->view = DisplayWindow();
        HANDLE timer = nullptr;
        if (::CreateTimerQueueTimer(&timer, nullptr, &CMektoFrame::TickCallback, link.get(), 100, 100, 0)) {
            link->timer = timer;
            tickLink_ = link;
        }
    }
    archiveCount_ = static_cast<std::uint32_t>(wParam);
    if (archives_.empty())
        namedArchiveCount_ = archiveCount_;
    return 0;
}

LRESULT CMektoFrame::OnBeginArchive(WPARAM wParam, LPARAM lParam)
{
    const std::wstring path = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
    // The second stage of a two-stage archive (the .tar of a .tar.gz, the
    // joined archive of a split set) lies in the process's temporary folder:
    // it continues the record and the name of the archive it came from.
    const bool secondStage = !archives_.empty() && IsInFolder(path, GetProcessTempFolder());
    if (secondStage)
        ++secondStagesBegun_;
    if (!secondStage) {
        // The record of the previous archive ends before the next begins (the
        // writer rolls back one that was never completed).
        BeginHistoryArchive(path);
        historyBegun_ = true;
        extractedFiles_ = 0;
        extractedBytes_ = 0;
        shownArchive_ = path;
    }
    startTick_ = clock_();
    pausedTotal_ = 0;
    // Bytes of the previous archive say nothing about this one's estimate.
    completed_ = 0;
    archiveIndex_ = static_cast<std::uint32_t>(wParam);
    archives_.push_back(path);
    archiveOutputFolder_.clear();
    archiveHasFailedItem_ = false;
    UpdateTitle();
    return 0;
}

LRESULT CMektoFrame::OnSuspiciousContent(WPARAM wParam, LPARAM lParam)
{
    const auto* extension = reinterpret_cast<const wchar_t*>(lParam);
    std::wstring message;
    switch (wParam) {
    case 1:
        message = FormatWithText(IDS_KX_SUSPICIOUS_EXTENSION, extension && *extension ? extension + 1 : L"");
        break;
    case 2:
        message = LoadKestrixString(IDS_KX_DOUBLE_EXTENSION);
        break;
    case 3:
        message = LoadKestrixString(IDS_KX_ABNORMAL_PATTERN);
        break;
    default:
        break;
    }
    const std::wstring archive = archives_.empty() ? std::wstring() : archives_.back();
    const bool paused = PauseForQuestion();
    CSuspicionDlg dialog(message.c_str(), archive.c_str(), this);
    const INT_PTR answer = dialog.DoModal();
    ResumeAfterQuestion(paused);
    if (answer == IDYES)
        return 6;
    if (answer == kSuspicionSafeFolder)
        return 12;
    return 7;
}

LRESULT CMektoFrame::OnOutputFolder(WPARAM, LPARAM lParam)
{
    const auto* folder = reinterpret_cast<const wchar_t*>(lParam);
    outputFolders_.emplace_back(folder ? folder : L"");
    archiveOutputFolder_ = outputFolders_.back();
    return 0;
}

LRESULT CMektoFrame::OnExcludedItems(WPARAM, LPARAM)
{
    if (excludedBoxShown_)
        return 0;
    excludedBoxShown_ = 1;
    const bool paused = PauseForQuestion();
    std::wstring extensions;
    if (!ConfigGetString(L"ExceptExtractExtensions", extensions))
        extensions.clear();
    const std::wstring text = FormatWithText(IDS_KX_EXCLUDED_NOTICE, extensions);
    ::MessageBoxW(m_hWnd, text.c_str(), product_.c_str(), MB_OK | MB_ICONINFORMATION);
    ResumeAfterQuestion(paused);
    return 0;
}

LRESULT CMektoFrame::OnResetProgress(WPARAM, LPARAM)
{
    const std::wstring preparing = LoadKestrixString(IDS_KX_PREPARING);
    SendToView(WM_KX_VIEW_ITEM_TEXT, 0, reinterpret_cast<LPARAM>(preparing.c_str()));
    SendToView(WM_KX_VIEW_PROGRESS_STATE, 1, 0);
    return 0;
}

LRESULT CMektoFrame::OnGetRunGate(WPARAM, LPARAM)
{
    return reinterpret_cast<LRESULT>(runGate_);
}

LRESULT CMektoFrame::OnGetCancelEvent(WPARAM, LPARAM)
{
    return reinterpret_cast<LRESULT>(cancelEvent_);
}

LRESULT CMektoFrame::OnGetJobSignals(WPARAM, LPARAM)
{
    return reinterpret_cast<LRESULT>(&signals_);
}

LRESULT CMektoFrame::OnProgress(WPARAM, LPARAM lParam)
{
    std::unique_ptr<KestrixProgressRecord> record(reinterpret_cast<KestrixProgressRecord*>(lParam));
    if (record) {
        completed_ = record->completed;
        total_ = record->total;
    }
    const int percent = ComputeJobPercent(completed_, total_);
    if (percent != percent_) {
        percent_ = percent;
        UpdateTitle();
        SendToView(WM_KX_VIEW_PERCENT, static_cast<WPARAM>(percent), 0);
    }
    return 0;
}

LRESULT CMektoFrame::OnItemText(WPARAM, LPARAM lParam)
{
    std::unique_ptr<wchar_t[]> text(reinterpret_cast<wchar_t*>(lParam));
    if (text)
        SendToView(WM_KX_VIEW_ITEM_TEXT, 0, reinterpret_cast<LPARAM>(text.get()));
    return 0;
}

LRESULT CMektoFrame::OnAskPassword(WPARAM wParam, LPARAM lParam)
{
    if (::WaitForSingleObject(cancelEvent_, 0) == WAIT_OBJECT_0)
        return 0;
    const bool paused = PauseForQuestion();
    const auto* itemName = reinterpret_cast<const wchar_t*>(lParam);
    CPasswordDlg dialog(itemName ? itemName : L"", static_cast<DWORD>(wParam), this);
    LRESULT reply = 0;
    if (dialog.DoModal() == IDOK) {
        const std::wstring password(static_cast<const wchar_t*>(dialog.m_password));
        auto* copy = new wchar_t[password.size() + 1];
        std::copy(password.c_str(), password.c_str() + password.size() + 1, copy);
        reply = reinterpret_cast<LRESULT>(copy);
    } else {
        SignalCancel();
    }
    ResumeAfterQuestion(paused);
    return reply;
}

LRESULT CMektoFrame::OnAskOverwrite(WPARAM, LPARAM lParam)
{
    if (::WaitForSingleObject(cancelEvent_, 0) == WAIT_OBJECT_0)
        return KX_E_CANCELLED;
    auto* record = reinterpret_cast<CConflictRecord*>(lParam);
    if (!record)
        return E_POINTER;
    const bool paused = PauseForQuestion();
    const int number = record->renameNumber >= 0 ? record->renameNumber
                                                 : std::max(0, MakeUniqueFilePath(record->existingPath, nullptr));
    CConfictDlg dialog(record->existingPath, record->item, number, record->policy, nullptr);
    LRESULT reply = 0;
    if (dialog.DoModal() == IDOK) {
        record->policy = dialog.GetPolicy();
        record->applyToAll = dialog.m_applyToAll;
    } else {
        SignalCancel();
        reply = KX_E_CANCELLED;
    }
    ResumeAfterQuestion(paused);
    return reply;
}

LRESULT CMektoFrame::OnItemResult(WPARAM wParam, LPARAM lParam)
{
    HandleItemResults(wParam, lParam);
    return 0;
}

void CMektoFrame::HandleItemResults(WPARAM wParam, LPARAM lParam)
{
    if (wParam != kItemResultBatch) {
        HandleItemResult(wParam, lParam);
        return;
    }
    std::unique_ptr<std::shared_ptr<CItemResultBatch>> holder(
        reinterpret_cast<std::shared_ptr<CItemResultBatch>*>(lParam));
    if (!holder || !*holder)
        return;
    const std::vector<NKestrix::IExtractResult*> results = (*holder)->Take();
    if (results.empty())
        return;
    // The list is drawn once for the batch, not once per row.
    SendToView(WM_KX_VIEW_HOLD_ROWS, TRUE, 0);
    for (NKestrix::IExtractResult* result : results)
        HandleItemResult(0, reinterpret_cast<LPARAM>(result));
    SendToView(WM_KX_VIEW_HOLD_ROWS, FALSE, 0);
}

void CMektoFrame::HandleItemResult(WPARAM wParam, LPARAM lParam)
{
    auto* result = reinterpret_cast<IExtractResult*>(lParam);
    if (!result)
        return;
    if (wParam == kItemResultAmends) {
        AmendItemResult(result);
        result->Release();
        return;
    }
    const std::shared_ptr<_EXTRACT_RESULT_INFO> info = result->GetResultInfo();
    if (cancelAll_ == 2 && dynamic_cast<const CPlannedItem*>(info.get())) {
        result->Release();
        return;
    }
    std::wstring target;
    BSTR path = nullptr;
    if (result->GetCurrentItemPath(&path) == S_OK && path)
        target.assign(path, ::SysStringLen(path));
    ::SysFreeString(path);
    // A file of a two-stage archive's first stage is an intermediate the user
    // never asked for: it has no history row and, once written, no row of the
    // result page.
    const bool intermediate = !target.empty() && IsInFolder(target, GetProcessTempFolder());
    if (info && !target.empty() && !intermediate)
        WriteHistoryItem(target, info->result);
    if (info) {
        const bool skipped = !info->Failed() && info->askExtractMode == NKestrix::NAskMode::kSkip;
        // An item can fail by its handler's result alone, with no error code.
        if (info->Failed()) {
            failureSeen_ = 1;
            archiveHasFailedItem_ = true;
            if (info->result == KX_E_CANCELLED)
                questionCancelled_ = true;
            RecordUsage(ItemFailureEvent(info->result, info->operationResult));
        } else if (!skipped && !intermediate) {
            successSeen_ = 1;
            if (!info->isDirectory) {
                if (const auto* current = dynamic_cast<const NKestrix::_EXTRACT_CURRENT_ITEM*>(info.get())) {
                    ++extractedFiles_;
                    extractedBytes_ += current->writtenSize;
                }
            }
            RecordUsage(LowerExtensionOf(target), true);
        }
        if (info->Failed() || !intermediate) {
            // The row names the file as it was written: a name made safe or
            // changed at a conflict shows its new form.
            _EXTRACT_RESULT_INFO row = *info;
            const std::wstring written = WrittenName(target, archiveOutputFolder_);
            if (!written.empty() && !SameItemPath(written, info->itemPath))
                row.itemPath = written;
            SendToView(WM_KX_VIEW_ITEM_RESULT, 0, reinterpret_cast<LPARAM>(&row));
        }
    }
    result->Release();
}

void CMektoFrame::DrainPostedItemResults()
{
    // Item results are posted and the archive's result is sent, so results of
    // the archive may still wait in the queue: they belong to it (its history
    // rows and its failure count), not to the next one.
    MSG message;
    while (m_hWnd && ::PeekMessageW(&message, m_hWnd, WM_KX_ITEM_RESULT, WM_KX_ITEM_RESULT, PM_REMOVE))
        HandleItemResults(message.wParam, message.lParam);
}

void CMektoFrame::AmendItemResult(IExtractResult* result)
{
    // The item's file was replaced by a later item of the same name after
    // its row said it succeeded: the row and the archive's figures say so.
    const std::shared_ptr<_EXTRACT_RESULT_INFO> info = result->GetResultInfo();
    if (!info)
        return;
    std::wstring target;
    BSTR path = nullptr;
    if (result->GetCurrentItemPath(&path) == S_OK && path)
        target.assign(path, ::SysStringLen(path));
    ::SysFreeString(path);
    if (!target.empty() && IsInFolder(target, GetProcessTempFolder()))
        return;
    // Its history row, written when it succeeded, says so too.
    if (!target.empty())
        AmendHistoryItem(target, info->result);
    failureSeen_ = 1;
    archiveHasFailedItem_ = true;
    if (const auto* current = dynamic_cast<const NKestrix::_EXTRACT_CURRENT_ITEM*>(info.get());
        current && !info->isDirectory && extractedFiles_ != 0) {
        --extractedFiles_;
        extractedBytes_ -= std::min(extractedBytes_, current->writtenSize);
    }
    _EXTRACT_RESULT_INFO row = *info;
    const std::wstring written = WrittenName(target, archiveOutputFolder_);
    if (!written.empty() && !SameItemPath(written, info->itemPath))
        row.itemPath = written;
    SendToView(WM_KX_VIEW_ITEM_RESULT, kItemResultAmends, reinterpret_cast<LPARAM>(&row));
}

LRESULT CMektoFrame::OnArchiveResult(WPARAM wParam, LPARAM)
{
    DrainPostedItemResults();
    const int state = static_cast<int>(wParam);
    if (state == kJobCancelled)
        questionCancelled_ = true;
    std::uint64_t duration = 0;
    if (state == kJobAllSucceeded) {
        duration = clock_() - pausedTotal_ - startTick_;
        if (duration != 0) {
            const std::uint64_t speed = ((completed_ / duration) * 1000) >> 20;
            RecordUsage(SpeedClassEvent(speed));
        }
        SendToView(WM_KX_VIEW_ARCHIVE_TOTALS, 0,
                   reinterpret_cast<LPARAM>(new MektoArchiveTotals {duration, extractedBytes_}));
    }
    // Only an archive whose own output folder is known is completed; any
    // other keeps no completion values, and the writer closes its open record
    // when the next archive begins or the connection is released. A first
    // stage writes into the temporary folder: its record is completed by its
    // second stage, with the folder the user's files went to.
    const bool firstStage = IsInFolder(archiveOutputFolder_, GetProcessTempFolder());
    if (state != kArchiveSkipped && historyBegun_ && !archiveOutputFolder_.empty() && !firstStage) {
        EndHistoryArchive(archiveOutputFolder_, static_cast<std::int64_t>(extractedBytes_),
                          static_cast<std::int64_t>(duration), static_cast<std::int64_t>(extractedFiles_));
        historyBegun_ = false;
    } else if (!firstStage || state != kJobAllSucceeded) {
        historyBegun_ = false;
    }

    const HRESULT archiveResult = CExtractJobManager::GetInstance().GetLastArchiveResult();
    const bool damaged = NKestrix::IsArchiveDamage(archiveResult);
    if ((state == kJobFailed || state == kJobCancelled) && (!archiveHasFailedItem_ || damaged)) {
        // Not opened, damaged, no safe folder, or its password cancelled: the
        // archive itself is the failure the user must see.
        _EXTRACT_RESULT_INFO row;
        row.itemPath = shownArchive_;
        HRESULT error = archiveResult;
        if (SUCCEEDED(error))
            error = state == kJobCancelled ? KX_E_CANCELLED : KX_E_INVALID_ARCHIVE;
        row.result = error;
        failureSeen_ = 1;
        SendToView(WM_KX_VIEW_ITEM_RESULT, 0, reinterpret_cast<LPARAM>(&row));
    }

    if (cancelAll_ != 2) {
        cancelAll_ = 0;
        ClearCancel();
    }
    if (state == kJobPartial || state == kJobFailed || state == kJobCancelled)
        RecordUsage(L"Qvt1109_005");
    return 0;
}

int CMektoFrame::ComputeJobResult() const
{
    if (::WaitForSingleObject(cancelEvent_, 0) == WAIT_OBJECT_0)
        return kJobCancelled;
    if (successSeen_ && failureSeen_)
        return kJobPartial;
    if (successSeen_)
        return kJobAllSucceeded;
    if (failureSeen_)
        return kJobFailed;
    return kJobNothingExtracted;
}

LRESULT CMektoFrame::OnJobEnd(WPARAM, LPARAM)
{
    DrainPostedItemResults();
    StopTick();
    const int result = ComputeJobResult();
    jobState_ = result;

    int openFolder = openFolderSetting_;
    int showResult = showResultSetting_;
    if (!haveJobEndSettings_) {
        openFolder = CExtractJobManager::GetInstance().GetOptions().openFolder;
        auto* app = dynamic_cast<CZipApp*>(AfxGetApp());
        showResult = app ? app->GetRequest().GetShowResult() : 1;
    }
    if (auto* view = dynamic_cast<CMektoView*>(GetActiveView())) {
        if (CMektoContentView* content = view->GetContentView()) {
            if (CMektoEndContent* page = content->GetResultPage())
                page->SetUnreachedArchives(CExtractJobManager::GetInstance().GetUnreachedArchiveCount());
        }
    }
    WriteResultToStandardOutput();
    if (result == kJobAllSucceeded) {
        percent_ = 100;
        UpdateTitle();
        if (openFolder)
            OpenOutputFolders();
    }
    if (result != kJobNothingExtracted && showResult) {
        SendToView(WM_KX_VIEW_JOB_ENDED, static_cast<WPARAM>(result), reinterpret_cast<LPARAM>(&archives_));
        ::EnableMenuItem(::GetSystemMenu(m_hWnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    } else {
        TraceStartupStep(L"window closing");
        DestroyWindow();
        TraceStartupStep(L"window destroyed");
    }
    return 0;
}

void CMektoFrame::WriteResultToStandardOutput()
{
    // A script that started the program with an output of its own (a pipe, a
    // file, a console) reads what the result page holds, also when the page
    // is never shown.
    HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (!output || output == INVALID_HANDLE_VALUE || ::GetFileType(output) == FILE_TYPE_UNKNOWN)
        return;
    auto* view = dynamic_cast<CMektoView*>(GetActiveView());
    CMektoContentView* content = view ? view->GetContentView() : nullptr;
    CMektoEndContent* page = content ? content->GetResultPage() : nullptr;
    if (!page)
        return;
    const std::wstring text = page->DescribeResult();
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                             nullptr, nullptr);
    if (length <= 0)
        return;
    std::string bytes(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), length, nullptr,
                          nullptr);
    DWORD written = 0;
    ::WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void CMektoFrame::UpdateTitle()
{
    const std::uint32_t named = archiveIndex_ >= secondStagesBegun_ ? archiveIndex_ - secondStagesBegun_ : 0;
    SetWindowText(MakeMektoTitle(percent_, shownArchive_, named, namedArchiveCount_, product_).c_str());
}

void CMektoFrame::OpenOutputFolders()
{
    const MektoFolderSelection selection =
        ChooseFoldersToOpen(targetFolder_, outputFolders_, GetProcessTempFolder());
    if (!opener_)
        return;
    if (selection.parent.empty() && selection.folders.size() == 1)
        opener_->OpenFolder(selection.folders.front());
    else
        opener_->OpenSelecting(selection.parent, selection.folders);
}

// ---- messages of the view ----

LRESULT CMektoFrame::OnDeleteArchives(WPARAM, LPARAM)
{
    std::wstring list;
    for (const std::wstring& archive : archives_) {
        if (IsExistingFile(archive)) {
            list += archive;
            list += L'\0';
        }
    }
    if (list.empty())
        return 0;
    list += L'\0';
    SHFILEOPSTRUCTW operation {};
    operation.hwnd = m_hWnd;
    operation.wFunc = FO_DELETE;
    operation.pFrom = list.c_str();
    operation.fFlags = m_hWnd ? FOF_ALLOWUNDO
                              : FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT | FOF_NOCONFIRMMKDIR;
    if (::SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted)
        SendToView(WM_KX_VIEW_ARCHIVES_DELETED, 0, 0);
    return 0;
}

LRESULT CMektoFrame::OnPauseButton(WPARAM, LPARAM)
{
    PauseClock();
    return 0;
}

LRESULT CMektoFrame::OnResumeButton(WPARAM, LPARAM)
{
    ResumeClock();
    return 0;
}

LRESULT CMektoFrame::OnOpenFolderButton(WPARAM, LPARAM)
{
    OpenOutputFolders();
    return 0;
}

LRESULT CMektoFrame::OnAskCancel(WPARAM, LPARAM)
{
    const bool pausedByUser = IsPaused();
    if (!pausedByUser)
        PauseClock();
    int answer;
    if (stopAnswer_) {
        answer = stopAnswer_();
    } else {
        const std::wstring question = LoadKestrixString(IDS_KX_STOP_QUESTION);
        answer = ::MessageBoxW(m_hWnd, question.c_str(), product_.c_str(), MB_YESNO | MB_ICONQUESTION);
    }
    if (answer == IDYES) {
        cancelAll_ = 2;
        SignalCancel();
    } else if (cancelAll_ != 0) {
        SignalCancel();
    }
    // A pause of the user's own stays unless the job is to stop: waiting
    // engine threads must wake up to see the cancel.
    if (!(pausedByUser && cancelAll_ == 0))
        ResumeClock();
    return 0;
}

LRESULT CMektoFrame::OnCloseButton(WPARAM, LPARAM)
{
    DestroyWindow();
    return 0;
}
