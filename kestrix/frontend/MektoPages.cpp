// The content area of the extraction window and its two pages.
#include "kestrix/frontend/MektoView.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>

#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/CallbackNotifier.h"
#include "kestrix/frontend/KestrixStringIds.h"
#include "kestrix/frontend/SystemFunctions.h"
#include "resources/kestrix/ViewIds.h"

namespace {

// Layout of the pages at 96 dpi.
constexpr int kFirstRowTop = 22;
// Both pages use this height: the progress bar starts here on one page and the result list on the
// other.
constexpr int kSecondRowTop = 56;
constexpr int kTimeTextInset = 3;
constexpr int kCurrentFileGap = 7;
constexpr int kListHeight = 215;
constexpr int kLabelGap = 4;

// Turns a 96 dpi measure into the window's pixels. When no device context can be had, dpi stays 96
// and the value comes back unchanged. MulDiv rounds to the nearest pixel: a gap of 7 at 120 dpi is
// 8.75 and becomes 9.
int ScaleFor(HWND window, int value)
{
    int dpi = 96;
    if (HDC dc = ::GetDC(window)) {
        dpi = ::GetDeviceCaps(dc, LOGPIXELSX);
        ::ReleaseDC(window, dc);
    }
    return ::MulDiv(value, dpi, 96);
}

int WindowHeight(HWND window)
{
    // The rectangle starts zeroed, so a missing control measures 0 high and the layout sums that
    // use it still hold.
    RECT rect {};
    ::GetWindowRect(window, &rect);
    return rect.bottom - rect.top;
}

// The width of the window's text in its own font.
int TextWidth(HWND window)
{
    // At most 255 characters are measured; a longer text counts as its first 255.
    wchar_t text[256] {};
    const int length = ::GetWindowTextW(window, text, 256);
    SIZE size {};
    if (HDC dc = ::GetDC(window)) {
        // A fresh device context carries the system font, so the control's own has to be selected
        // before measuring. The old one goes back before the context is released.
        HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(window, WM_GETFONT, 0, 0)));
        ::GetTextExtentPoint32W(dc, text, length, &size);
        ::SelectObject(dc, old);
        ::ReleaseDC(window, dc);
    }
    return size.cx;
}

// Moves and sizes a control without changing its stacking order or the active window. A null
// window is skipped, and a negative width, which the layouts can reach when the page is very
// narrow, is set to 0.
void Place(HWND window, int left, int top, int width, int height)
{
    if (window)
        ::SetWindowPos(window, nullptr, left, top, width > 0 ? width : 0, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The clock of a millisecond count; whole hours are not wrapped at a day, so
// they are counted here rather than from the record's 16-bit hour.
std::wstring FormatDuration(std::uint64_t milliseconds)
{
    SYSTEMTIME time {};
    DurationToSystemTime(time, milliseconds);
    wchar_t text[64];
    // Hours come from the full count and only minutes and seconds from the record. 90,000,000 ms
    // is 25 hours and prints 25, where an hour wrapped at a day would print 1. The field widens
    // past two digits when it has to.
    std::swprintf(text, 64, L"%02llu:%02d:%02d", static_cast<unsigned long long>(milliseconds / 3600000u),
                  time.wMinute, time.wSecond);
    return text;
}

// The code whose text a failed row shows. An item can fail through the
// handler's operation result alone (a CRC error leaves the engine's code at
// 0); it is shown with a code that names that failure.
HRESULT RowCode(const NKestrix::_EXTRACT_RESULT_INFO& record)
{
    // The engine's code wins over the operation result. The test is against S_OK itself, as in
    // AddResult, so both agree on what counts as a failure.
    if (record.result != S_OK)
        return record.result;
    switch (record.operationResult) {
    case 0:
        return S_OK;
    case 1:
        return E_NOTIMPL;
    case 2:
    case 3:
        return HRESULT_FROM_WIN32(ERROR_CRC);
    case 5:
        return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    case 7:
    case 8:
        return KX_E_INVALID_ARCHIVE;
    case 9:
        return KX_E_WRONG_PASSWORD;
    // Results without a case of their own, such as 4 or 6, still count as failures. Returning S_OK
    // here would list them as succeeded.
    default:
        return E_FAIL;
    }
}

} // namespace

// ---------------------------------------------------------------- progress page

IMPLEMENT_DYNAMIC(CMektoProgressContent, CEmbeddedDialog)

BEGIN_MESSAGE_MAP(CMektoProgressContent, CEmbeddedDialog)
    ON_WM_SIZE()
END_MESSAGE_MAP()

CMektoProgressContent::CMektoProgressContent() : CEmbeddedDialog(IDD_KXV_PROGRESS) {}

// Binds the member controls to the template's windows. The members have no window handle until
// this has run, so layout and text changes must wait for it.
void CMektoProgressContent::DoDataExchange(CDataExchange* dx)
{
    CEmbeddedDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_KXV_TOTAL, m_totalText);
    DDX_Control(dx, IDC_KXV_TIME, m_timeText);
    DDX_Control(dx, IDC_KXV_PROGRESS, m_progress);
    DDX_Control(dx, IDC_KXV_CURRENT_FILE, m_currentFile);
}

BOOL CMektoProgressContent::OnInitDialog()
{
    // The base call comes first because the dialog's data exchange runs in it and attaches the
    // controls used below.
    CEmbeddedDialog::OnInitDialog();
    m_progress.SetRange32(0, 100);
    ::SendMessageW(m_totalText.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetBoldLargerDialogFont()), TRUE);
    // Composited so that the often-changing name does not flicker.
    m_currentFile.ModifyStyleEx(0, WS_EX_COMPOSITED | WS_EX_TRANSPARENT);
    // WM_SIZE can arrive while the window is still being created, before the controls are
    // attached; OnSize ignores it until this flag is set. The LayOut call below makes up for the
    // sizes missed.
    initialised_ = true;
    CRect client;
    GetClientRect(&client);
    LayOut(client.Width());
    return TRUE;
}

void CMektoProgressContent::OnSize(UINT, int cx, int)
{
    if (initialised_)
        LayOut(cx);
}

void CMektoProgressContent::LayOut(int width)
{
    // Only the width drives the layout, as the controls keep their heights. With a width of 400
    // and a border of 1, the total text gets 199 pixels from 0, the time text 199 from 200, and
    // the bar 397.
    const int border = ::GetSystemMetrics(SM_CXBORDER);
    const int rowTop = ScaleFor(m_hWnd, kFirstRowTop);
    const int totalHeight = WindowHeight(m_totalText.m_hWnd);
    Place(m_totalText.m_hWnd, 0, rowTop, width / 2 - border, totalHeight);

    const int timeHeight = WindowHeight(m_timeText.m_hWnd);
    // The two texts differ in font and height, so they are aligned by their bottoms. At 96 dpi
    // with a total text 20 high, the time text ends at 22 + 20 - 3 = 39.
    const int timeBottom = rowTop + totalHeight - ScaleFor(m_hWnd, kTimeTextInset);
    Place(m_timeText.m_hWnd, width / 2, timeBottom - timeHeight, width - width / 2 - 1, timeHeight);

    const int barTop = ScaleFor(m_hWnd, kSecondRowTop);
    const int barHeight = WindowHeight(m_progress.m_hWnd);
    Place(m_progress.m_hWnd, 0, barTop, width - 2 * border - 1, barHeight);

    // The label takes the first seventh of the row, or what its text needs
    // when that is more (English "Current File" at 96 dpi is wider).
    const int fileTop = barTop + barHeight + ScaleFor(m_hWnd, kCurrentFileGap);
    HWND label = ::GetDlgItem(m_hWnd, IDC_KXV_CURRENT_FILE_LABEL);
    // With a width of 400 and a border of 1, a seventh gives 57 - 1 = 56. A label text of 70 wins
    // over that, and the file name then starts at 74 instead of 57, so the two never overlap.
    const int labelWidth = std::max(width / 7 - border, TextWidth(label));
    Place(label, 0, fileTop, labelWidth, WindowHeight(label));
    const int fileLeft = std::max(width / 7, labelWidth + ScaleFor(m_hWnd, kLabelGap));
    Place(m_currentFile.m_hWnd, fileLeft, fileTop, width - 1 - border - fileLeft, WindowHeight(m_currentFile.m_hWnd));
}

// ---------------------------------------------------------------- result page

IMPLEMENT_DYNAMIC(CMektoEndContent, CEmbeddedDialog)

BEGIN_MESSAGE_MAP(CMektoEndContent, CEmbeddedDialog)
    ON_WM_SIZE()
    ON_NOTIFY(LVN_GETINFOTIPW, IDC_KXV_LIST, &CMektoEndContent::OnGetInfoTip)
END_MESSAGE_MAP()

CMektoEndContent::CMektoEndContent() : CEmbeddedDialog(IDD_KXV_RESULT) {}

CMektoEndContent::~CMektoEndContent()
{
    // The handle stays null when the page's window was never initialised.
    if (images_)
        ::ImageList_Destroy(images_);
}

void CMektoEndContent::DoDataExchange(CDataExchange* dx)
{
    CEmbeddedDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_KXV_LIST, m_list);
    DDX_Control(dx, IDC_KXV_SUMMARY, m_summary);
    DDX_Control(dx, IDC_KXV_TIME, m_timeText);
}

BOOL CMektoEndContent::OnInitDialog()
{
    CEmbeddedDialog::OnInitDialog();

    const int cx = ::GetSystemMetrics(SM_CXSMICON);
    const int cy = ::GetSystemMetrics(SM_CYSMICON);
    images_ = ::ImageList_Create(cx, cy, ILC_COLOR32, 4, 4);
    // The order fixes the image numbers: success is 0 and failure 1. AddResult sets these numbers
    // and ReplaceSuccess searches by them, so a new icon belongs at the end.
    for (UINT id : {IDI_KXV_SUCCESS, IDI_KXV_FAILURE}) {
        HINSTANCE module = AfxGetResourceHandle();
        auto icon = static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, cx, cy, 0));
        // A separate resource module may lack the icons, so the program's own module is tried
        // next, unless it is the same one.
        if (!icon && module != AfxGetInstanceHandle())
            icon = static_cast<HICON>(::LoadImageW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(id), IMAGE_ICON, cx, cy, 0));
        ::ImageList_AddIcon(images_, icon);
        // The image list keeps its own copy of the picture, so the loaded icon can go at once.
        if (icon)
            ::DestroyIcon(icon);
    }
    // The list shares the image list: the page frees it.
    m_list.ModifyStyle(0, LVS_SHAREIMAGELISTS);
    ::SendMessageW(m_list.m_hWnd, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images_));
    // The info tip style makes the list send LVN_GETINFOTIP, which OnGetInfoTip answers.
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP | LVS_EX_INFOTIP);

    // Both columns start with no width; LayOut sets it once the list has its size.
    m_list.InsertColumn(0, LoadKestrixString(IDS_KXV_PATH).c_str(), LVCFMT_LEFT, 0);
    m_list.InsertColumn(1, LoadKestrixString(IDS_KXV_RESULT).c_str(), LVCFMT_LEFT, 0);
    ::SendMessageW(m_summary.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetBoldLargerDialogFont()), TRUE);

    initialised_ = true;
    CRect client;
    GetClientRect(&client);
    LayOut(client.Width());
    return TRUE;
}

void CMektoEndContent::OnSize(UINT, int cx, int)
{
    if (initialised_)
        LayOut(cx);
}

void CMektoEndContent::LayOut(int width)
{
    const int border = ::GetSystemMetrics(SM_CXBORDER);
    const int rowTop = ScaleFor(m_hWnd, kFirstRowTop);
    // The summary keeps the row to itself while the time text is empty, and
    // otherwise takes what its text needs, so that large counts stay readable.
    int split = width * 4 / 7;
    // With a width of 700 and a border of 1, the default split is 400. A summary text 450 wide
    // moves it to 452, which leaves 700 - 1 - 1 - 452 = 246 for the time text. The split never
    // passes the page's width.
    if (::GetWindowTextLengthW(m_timeText.m_hWnd) == 0)
        split = width;
    else
        split = std::min(std::max(split, TextWidth(m_summary.m_hWnd) + 2 * border), width);
    Place(m_summary.m_hWnd, 0, rowTop, split - border, WindowHeight(m_summary.m_hWnd));
    Place(m_timeText.m_hWnd, split, rowTop, width - 1 - border - split, WindowHeight(m_timeText.m_hWnd));
    Place(m_list.m_hWnd, 0, ScaleFor(m_hWnd, kSecondRowTop), width - 1 - border, ScaleFor(m_hWnd, kListHeight));
    // The columns share the list's width as it is now: the page is made at
    // its template's size and sized to the content area afterwards.
    CRect listClient;
    m_list.GetClientRect(&listClient);
    ::SendMessageW(m_list.m_hWnd, LVM_SETCOLUMNWIDTH, 0, listClient.Width() * 70 / 100);
    ::SendMessageW(m_list.m_hWnd, LVM_SETCOLUMNWIDTH, 1, listClient.Width() * 25 / 100);
    // Has to follow the two width messages, since it compares against the 25% just set. Each
    // layout starts again from 70/25, so a column widened earlier can fall back when the page
    // grows.
    FitResultColumn();
}

// Widens the result column until the longest failure text fits. It relies on AddResult putting
// failures at the top: the first failureCount_ rows are the failures, and the others need no
// measuring.
void CMektoEndContent::FitResultColumn()
{
    if (!m_list.m_hWnd || failureCount_ == 0)
        return;
    // AddResult counts an item even when the list has no window yet, so the count can exceed the
    // rows present.
    const int rows = std::min(m_list.GetItemCount(), static_cast<int>(failureCount_));
    int needed = 0;
    wchar_t text[1024];
    for (int row = 0; row < rows; ++row) {
        LVITEMW item {};
        item.iSubItem = 1;
        item.pszText = text;
        item.cchTextMax = 1024;
        ::SendMessageW(m_list.m_hWnd, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        const int width = static_cast<int>(::SendMessageW(m_list.m_hWnd, LVM_GETSTRINGWIDTHW, 0,
                                                          reinterpret_cast<LPARAM>(text)));
        needed = std::max(needed, width);
    }
    // The list's own padding around a subitem's text.
    needed += ScaleFor(m_hWnd, 14);
    const int current = static_cast<int>(::SendMessageW(m_list.m_hWnd, LVM_GETCOLUMNWIDTH, 1, 0));
    if (needed <= current)
        return;
    // In a list 600 wide, a reason needing 250 leaves the path 349. A reason needing 450 would
    // leave 149, so the path stays at 240 and the columns together run wider than the list.
    CRect listClient;
    m_list.GetClientRect(&listClient);
    // The path keeps at least 40% of the list; the rest goes to the reason.
    const int pathWidth = std::max(listClient.Width() * 40 / 100, listClient.Width() - needed - 1);
    ::SendMessageW(m_list.m_hWnd, LVM_SETCOLUMNWIDTH, 0, pathWidth);
    ::SendMessageW(m_list.m_hWnd, LVM_SETCOLUMNWIDTH, 1, needed);
}

void CMektoEndContent::OnGetInfoTip(NMHDR* header, LRESULT* result)
{
    *result = 0;
    auto* tip = reinterpret_cast<NMLVGETINFOTIPW*>(header);
    // The text buffer belongs to the notification; without one there is nowhere to write, and the
    // row is not looked up.
    if (!tip || !tip->pszText || tip->cchTextMax <= 0)
        return;
    // The whole row: the path and the result, however narrow the columns.
    wchar_t path[1024] {};
    wchar_t reason[1024] {};
    LVITEMW item {};
    item.pszText = path;
    item.cchTextMax = 1024;
    ::SendMessageW(m_list.m_hWnd, LVM_GETITEMTEXTW, tip->iItem, reinterpret_cast<LPARAM>(&item));
    item.iSubItem = 1;
    item.pszText = reason;
    ::SendMessageW(m_list.m_hWnd, LVM_GETITEMTEXTW, tip->iItem, reinterpret_cast<LPARAM>(&item));
    std::swprintf(tip->pszText, static_cast<size_t>(tip->cchTextMax), L"%ls\r\n%ls", path, reason);
}

// Counts the item first, then adds its row. Each call raises the item count and exactly one of the
// failed, skipped and succeeded counts, so the three sum to the item count. A failure code
// outranks the skipped flag.
void CMektoEndContent::AddResult(const std::wstring& itemPath, HRESULT result, bool skipped)
{
    ++itemCount_;
    const bool failed = result != S_OK;
    if (failed)
        ++failureCount_;
    else if (skipped)
        ++skippedCount_;
    else
        ++successCount_;

    std::wstring text;
    if (failed)
        FormatErrorText(result, text, TRUE);
    else if (skipped)
        text = LoadKestrixString(IDS_KX_SKIPPED);
    else
        text = LoadKestrixString(IDS_KXV_SUCCEEDED);

    // The counts above are already right at this point, so a page without a list window still
    // gives a correct summary.
    if (!m_list.m_hWnd)
        return;
    LVITEMW item {};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    // Failures go in at the top and the rest at the end. Success A, failure B, success C, failure
    // D end up as D, B, A, C. FitResultColumn depends on this order.
    item.iItem = failed ? 0 : m_list.GetItemCount();
    item.pszText = const_cast<wchar_t*>(itemPath.c_str());
    // A skipped item is no failure, but it was not written either.
    item.iImage = failed || skipped ? 1 : 0;
    const int row = m_list.InsertItem(&item);
    if (row >= 0)
        m_list.SetItemText(row, 1, text.c_str());
}

// Stops the list from repainting while a batch of rows is added. Each hold needs a release, or the
// list stays frozen; the release also asks for a repaint, as rows added meanwhile were not drawn.
// Holds are not counted here, so one release ends them all.
void CMektoEndContent::HoldRows(bool hold)
{
    if (!m_list.m_hWnd)
        return;
    m_list.SetRedraw(hold ? FALSE : TRUE);
    if (!hold)
        m_list.Invalidate(FALSE);
}

void CMektoEndContent::ReplaceSuccess(const std::wstring& itemPath, HRESULT result)
{
    // The earlier success is taken back because AddResult counts the item again. Ten items with
    // ten successes become nine and nine, then ten items with nine successes and one failure. The
    // test keeps the counts from going below zero.
    if (successCount_ != 0) {
        --successCount_;
        --itemCount_;
    }
    if (m_list.m_hWnd) {
        // The item's success row: the last one of its path, as items come in order.
        for (int row = m_list.GetItemCount() - 1; row >= 0; --row) {
            LVITEMW item {};
            item.mask = LVIF_IMAGE;
            item.iItem = row;
            // Image 0 marks a success row. Failed and skipped rows of the same path carry image 1
            // and are passed over.
            if (!m_list.GetItem(&item) || item.iImage != 0 || std::wstring(m_list.GetItemText(row, 0)) != itemPath)
                continue;
            // Row numbers below this one shift after the deletion, so the search ends here.
            m_list.DeleteItem(row);
            break;
        }
    }
    AddResult(itemPath, result);
}

void CMektoEndContent::AddArchiveTotals(std::uint64_t duration, std::uint64_t bytes)
{
    // These sums reach the window only through ShowSummary, and only when all items succeeded.
    totalTime_ += duration;
    totalBytes_ += bytes;
}

std::wstring CMektoEndContent::SummaryText() const
{
    wchar_t summary[512];
    // The resource strings are used as formats, so their placeholders must take integers in this
    // order: items, successes, failures and, in the second string, skipped. A translation that
    // changes their number or type would misread the arguments.
    if (skippedCount_ == 0)
        std::swprintf(summary, 512, LoadKestrixString(IDS_KXV_SUMMARY).c_str(), static_cast<int>(itemCount_),
                      static_cast<int>(successCount_), static_cast<int>(failureCount_));
    else
        std::swprintf(summary, 512, LoadKestrixString(IDS_KX_RESULT_SUMMARY_SKIPPED).c_str(),
                      static_cast<int>(itemCount_), static_cast<int>(successCount_), static_cast<int>(failureCount_),
                      static_cast<int>(skippedCount_));
    std::wstring text = summary;
    if (unreachedArchives_ == 1) {
        text += LoadKestrixString(IDS_KX_ONE_ARCHIVE_NEVER_REACHED);
    } else if (unreachedArchives_ > 1) {
        wchar_t unreached[256];
        std::swprintf(unreached, 256, LoadKestrixString(IDS_KX_ARCHIVES_NEVER_REACHED).c_str(),
                      static_cast<int>(unreachedArchives_));
        text += unreached;
    }
    return text;
}

// Builds plain text from the rows as the list shows them, failures first: result, tab, path, one
// row to a line, with the summary last. Path and result are each cut at 1023 characters. Without a
// list window just the summary is returned.
std::wstring CMektoEndContent::DescribeResult() const
{
    std::wstring text;
    const int rows = m_list.m_hWnd ? static_cast<int>(::SendMessageW(m_list.m_hWnd, LVM_GETITEMCOUNT, 0, 0)) : 0;
    for (int row = 0; row < rows; ++row) {
        wchar_t path[1024] {};
        wchar_t result[1024] {};
        LVITEMW item {};
        item.pszText = path;
        item.cchTextMax = 1024;
        ::SendMessageW(m_list.m_hWnd, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        item.iSubItem = 1;
        item.pszText = result;
        ::SendMessageW(m_list.m_hWnd, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        text += std::wstring(result) + L"\t" + path + L"\r\n";
    }
    return text + SummaryText() + L"\r\n";
}

void CMektoEndContent::ShowSummary()
{
    const std::wstring summary = SummaryText();
    m_summary.SetWindowText(summary.c_str());
    // Time and size appear only when nothing failed or was skipped. With no items at all the
    // counts are equal too, 0 and 0, and they are shown. A total of 65,000 ms reads 00:01:05
    // before the slash.
    if (successCount_ == itemCount_) {
        std::wstring size;
        FormatByteSize(static_cast<std::int64_t>(totalBytes_), size);
        m_timeText.SetWindowText((FormatDuration(totalTime_) + L" / " + size).c_str());
    }
    // The split between summary and time text depends on both texts, so the layout is redone after
    // they are set.
    CRect client;
    GetClientRect(&client);
    LayOut(client.Width());
}

// ---------------------------------------------------------------- content area

IMPLEMENT_DYNAMIC(CMektoContentView, CEmbeddedDialog)

BEGIN_MESSAGE_MAP(CMektoContentView, CEmbeddedDialog)
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_KX_CONTENT_SHOW_RESULT, &CMektoContentView::OnShowResult)
    ON_MESSAGE(WM_KX_CONTENT_PROGRESS_STATE, &CMektoContentView::OnProgressState)
    ON_MESSAGE(WM_KX_CONTENT_PERCENT, &CMektoContentView::OnPercent)
    ON_MESSAGE(WM_KX_CONTENT_TIMES, &CMektoContentView::OnTimes)
    ON_MESSAGE(WM_KX_CONTENT_ITEM_TEXT, &CMektoContentView::OnItemText)
    ON_MESSAGE(WM_KX_CONTENT_ITEM_RESULT, &CMektoContentView::OnItemResult)
    ON_MESSAGE(WM_KX_CONTENT_HOLD_ROWS, &CMektoContentView::OnHoldRows)
    ON_MESSAGE(WM_KX_CONTENT_ARCHIVE_TOTALS, &CMektoContentView::OnArchiveTotals)
    ON_MESSAGE(WM_KX_CHILD_ESCAPE, &CMektoContentView::OnChildEscape)
END_MESSAGE_MAP()

CMektoContentView::CMektoContentView() : CEmbeddedDialog(IDD_KXV_CONTENT) {}

BOOL CMektoContentView::OnInitDialog()
{
    CEmbeddedDialog::OnInitDialog();
    progress_ = std::make_shared<CMektoProgressContent>();
    if (progress_->Create(IDD_KXV_PROGRESS, this))
        progress_->ShowWindow(SW_SHOW);
    // OnSize and GetResultPage do nothing useful before this flag is set, so it precedes the
    // OnSize call, which fits the progress page to the area.
    initialised_ = true;
    CRect client;
    GetClientRect(&client);
    OnSize(SIZE_RESTORED, client.Width(), client.Height());
    return TRUE;
}

// Creates the result page on first need and keeps it hidden, so that it gathers rows while the
// progress page is showing. Callers must handle null: it is returned before initialisation, when
// the page's window could not be made, and after that window is gone. A failed creation is not
// tried again, as result_ stays set.
CMektoEndContent* CMektoContentView::GetResultPage()
{
    if (!result_ && initialised_ && m_hWnd) {
        result_ = std::make_shared<CMektoEndContent>();
        if (result_->Create(IDD_KXV_RESULT, this)) {
            CRect client;
            GetClientRect(&client);
            Place(result_->m_hWnd, 0, 0, client.Width(), client.Height());
            result_->ShowWindow(SW_HIDE);
        }
    }
    return result_ && result_->m_hWnd ? result_.get() : nullptr;
}

void CMektoContentView::OnSize(UINT, int cx, int cy)
{
    if (!initialised_)
        return;
    // The pages cover the same area, and the hidden one is sized too, so it fits when it is shown.
    // Either pointer may still be empty.
    for (CWnd* page : {static_cast<CWnd*>(progress_.get()), static_cast<CWnd*>(result_.get())})
        if (page && page->m_hWnd)
            Place(page->m_hWnd, 0, 0, cx, cy);
}

void CMektoContentView::OnDestroy()
{
    // Cleared before the base handles the message, so that a late message cannot make
    // GetResultPage create a page in a window being destroyed.
    initialised_ = false;
    CEmbeddedDialog::OnDestroy();
}

LRESULT CMektoContentView::OnShowResult(WPARAM, LPARAM)
{
    if (progress_ && progress_->m_hWnd)
        progress_->ShowWindow(SW_HIDE);
    // When no item result has arrived, the page is created here and shows a summary of zeros.
    if (CMektoEndContent* page = GetResultPage()) {
        page->ShowWindow(SW_SHOW);
        page->ShowSummary();
    }
    return 0;
}

LRESULT CMektoContentView::OnProgressState(WPARAM state, LPARAM)
{
    if (!progress_ || !progress_->m_hWnd)
        return 0;
    CProgressCtrl& bar = progress_->m_progress;
    // Read once before any change: the code below uses it both to leave the moving bar and to
    // avoid setting the style twice.
    const bool marquee = (bar.GetStyle() & PBS_MARQUEE) != 0;
    // The moving bar only stands for "busy": any other state shows the bar again.
    if (state <= 3 && state != 1 && marquee) {
        // The animation is stopped while the style is still set, then the style is removed so the
        // bar can show a position again.
        bar.SetMarquee(FALSE, 0);
        bar.ModifyStyle(PBS_MARQUEE, 0);
    }
    switch (state) {
    case 0:
        bar.SetState(PBST_NORMAL);
        break;
    case 1:
        if (!marquee)
            bar.ModifyStyle(0, PBS_MARQUEE);
        bar.SetMarquee(TRUE, 0);
        break;
    case 2:
        bar.SetState(PBST_ERROR);
        break;
    case 3:
        bar.SetState(PBST_PAUSED);
        break;
    // A state above 3 changes nothing; the test above leaves a moving bar alone for it as well.
    default:
        break;
    }
    return 0;
}

LRESULT CMektoContentView::OnPercent(WPARAM percent, LPARAM)
{
    if (!progress_ || !progress_->m_hWnd)
        return 0;
    wchar_t text[128];
    std::swprintf(text, 128, LoadKestrixString(IDS_KXV_TOTAL_PERCENT).c_str(), static_cast<int>(percent));
    progress_->m_totalText.SetWindowText(text);
    CProgressCtrl& bar = progress_->m_progress;
    // The first percent ends the busy display that the preparation started.
    if (bar.GetStyle() & PBS_MARQUEE) {
        bar.SetMarquee(FALSE, 0);
        bar.ModifyStyle(PBS_MARQUEE, 0);
    }
    // Comes after the moving style is gone, since a bar in that style shows no position. The value
    // is on the 0 to 100 range set by the progress page.
    bar.SetPos(static_cast<int>(percent));
    return 0;
}

LRESULT CMektoContentView::OnTimes(WPARAM, LPARAM times)
{
    // The record is only read during the call and stays the sender's, unlike the one
    // OnArchiveTotals receives.
    const auto* record = reinterpret_cast<const MektoTimes*>(times);
    if (!record || !progress_ || !progress_->m_hWnd)
        return 0;
    const std::wstring text = L"[" + FormatDuration(record->elapsed) + L" / " + FormatDuration(record->estimate) + L"]";
    progress_->m_timeText.SetWindowText(text.c_str());
    return 0;
}

LRESULT CMektoContentView::OnItemText(WPARAM, LPARAM text)
{
    if (!progress_ || !progress_->m_hWnd)
        return 0;
    // A null text counts as empty and clears the name shown.
    const std::wstring path = text ? reinterpret_cast<const wchar_t*>(text) : L"";
    HWND control = progress_->m_currentFile.m_hWnd;
    // A text the shell cannot shorten (too narrow a control, no text) is shown as it stands.
    if (path.empty() || !SetCompactedWindowText(control, path))
        ::SetWindowTextW(control, path.c_str());
    return 0;
}

LRESULT CMektoContentView::OnItemResult(WPARAM amends, LPARAM record)
{
    const auto* info = reinterpret_cast<const NKestrix::_EXTRACT_RESULT_INFO*>(record);
    // The record is checked first, so a message without one does not create the result page.
    CMektoEndContent* page = info ? GetResultPage() : nullptr;
    if (!page)
        return 0;
    // An amended result replaces the success row shown earlier for the same path; any other adds a
    // row. RowCode is applied in both cases, so a failure known only by its operation result is
    // still listed as one.
    if (amends == kItemResultAmends)
        page->ReplaceSuccess(info->itemPath, RowCode(*info));
    else
        page->AddResult(info->itemPath, RowCode(*info),
                        !info->Failed() && info->askExtractMode == NKestrix::NAskMode::kSkip);
    return 0;
}

LRESULT CMektoContentView::OnHoldRows(WPARAM hold, LPARAM)
{
    // A hold may come before the first result, so this can be the call that creates the page.
    if (CMektoEndContent* page = GetResultPage())
        page->HoldRows(hold != FALSE);
    return 0;
}

LRESULT CMektoContentView::OnArchiveTotals(WPARAM, LPARAM totals)
{
    // The message hands over ownership: the sender must allocate the record with new, send it once
    // and not use it afterwards. Taking it here first frees it even when there is no page to add
    // it to.
    std::unique_ptr<MektoArchiveTotals> record(reinterpret_cast<MektoArchiveTotals*>(totals));
    CMektoEndContent* page = record ? GetResultPage() : nullptr;
    if (page)
        page->AddArchiveTotals(record->duration, record->bytes);
    return 0;
}
