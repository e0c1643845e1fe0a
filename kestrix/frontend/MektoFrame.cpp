#include "kestrix/frontend/MektoFrame.h"

#include <commctrl.h>

#include <algorithm>

#include "kestrix/engine/ArchiveExtractor.h"
#include "kestrix/engine/ExtractInterfaces.h"
#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/CallbackNotifier.h"
#include "kestrix/frontend/ConflictDialog.h"
#include "kestrix/frontend/PromptDialogs.h"
#include "resources/kestrix/ApplicationIds.h"
#include "resources/kestrix/DialogIds.h"

namespace {

// The window's size at 96 DPI without the banner.
constexpr int kClientWidth = 418;
constexpr int kClientHeight = 438;

std::wstring FileNameOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring ReplaceAll(std::wstring text, const std::wstring& key, const std::wstring& value)
{
    for (size_t at = text.find(key); at != std::wstring::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

std::wstring LoadText(UINT id)
{
    return LoadKestrixString(id);
}

} // namespace

CMektoFrame::CMektoFrame()
{
    runGate_ = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    cancelEvent_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    product_ = LoadText(IDS_KXA_PRODUCT);
    if (product_.empty())
        product_ = L"Mekto";
}

CMektoFrame::~CMektoFrame()
{
    if (font_)
        ::DeleteObject(font_);
    if (runGate_)
        ::CloseHandle(runGate_);
    if (cancelEvent_)
        ::CloseHandle(cancelEvent_);
}

std::wstring CMektoFrame::MakeTitle(int percent, const std::wstring& archivePath, std::uint32_t index,
                                    std::uint32_t count, const std::wstring& product)
{
    std::wstring title = std::to_wstring(percent) + L"% " + FileNameOf(archivePath);
    if (count > 0)
        title += L"(" + std::to_wstring(index + 1) + L"/" + std::to_wstring(count) + L")";
    return title + L"- " + product;
}

int CMektoFrame::ComputePercent(std::uint64_t completed, std::uint64_t total)
{
    if (total == 0)
        return 0;
    if (completed >= total)
        return 100;
    // Kept below 2^64 for any total: divide first when the product would overflow.
    if (completed > UINT64_MAX / 100)
        return static_cast<int>(completed / (total / 100));
    return static_cast<int>(completed * 100 / total);
}

int CMektoFrame::Scale(int value) const
{
    return ::MulDiv(value, static_cast<int>(dpi_), 96);
}

BOOL CMektoFrame::CreateFrame()
{
    HDC screen = ::GetDC(nullptr);
    dpi_ = screen ? static_cast<UINT>(::GetDeviceCaps(screen, LOGPIXELSY)) : 96;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    if (dpi_ == 0)
        dpi_ = 96;

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    RECT frame = {0, 0, Scale(kClientWidth), Scale(kClientHeight)};
    ::AdjustWindowRectEx(&frame, style, FALSE, 0);
    const wchar_t* className = AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW),
                                                   reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1),
                                                   ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_KX_PROGRAM)));
    if (!CreateEx(0, className, product_.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                  frame.bottom - frame.top, nullptr, nullptr))
        return FALSE;

    NONCLIENTMETRICSW metrics {};
    metrics.cbSize = sizeof(metrics);
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        font_ = ::CreateFontIndirectW(&metrics.lfMessageFont);

    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    auto make = [&](const wchar_t* kind, const std::wstring& text, DWORD extra, UINT id) {
        HWND control = ::CreateWindowExW(0, kind, text.c_str(), WS_CHILD | WS_VISIBLE | extra, 0, 0, 10, 10, m_hWnd,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        if (control && font_)
            ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    };
    make(L"STATIC", LoadText(IDS_KXA_PREPARING), SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, kArchiveText);
    make(L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, kItemText);
    make(PROGRESS_CLASSW, L"", PBS_SMOOTH, kProgressBar);
    make(L"STATIC", L"0%", SS_RIGHT, kPercentText);
    make(L"BUTTON", LoadText(IDS_KXA_PAUSE), BS_PUSHBUTTON | WS_TABSTOP, kPauseButton);
    make(L"BUTTON", LoadText(IDS_KXA_CANCEL), BS_PUSHBUTTON | WS_TABSTOP, kCancelButton);
    make(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kResultText);
    make(L"LISTBOX", L"", WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL, kResultList);
    make(L"BUTTON", LoadText(IDS_KXA_CLOSE), BS_DEFPUSHBUTTON | WS_TABSTOP, kCloseButton);
    ::ShowWindow(Item(kResultText), SW_HIDE);
    ::ShowWindow(Item(kResultList), SW_HIDE);
    ::ShowWindow(Item(kCloseButton), SW_HIDE);
    ::SendMessageW(Item(kProgressBar), PBM_SETRANGE32, 0, 100);
    LayOut();

    // Closing is offered once the job is over.
    ::EnableMenuItem(::GetSystemMenu(m_hWnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    return TRUE;
}

void CMektoFrame::LayOut()
{
    const int margin = Scale(16);
    const int width = Scale(kClientWidth) - 2 * margin;
    const int line = Scale(20);
    const int buttonWidth = Scale(88);
    const int buttonHeight = Scale(28);
    const int bottom = Scale(kClientHeight) - margin - buttonHeight;
    auto place = [&](UINT id, int x, int y, int w, int h) {
        ::MoveWindow(Item(id), x, y, w, h, FALSE);
    };
    place(kArchiveText, margin, margin, width, line);
    place(kItemText, margin, margin + line + Scale(4), width, line);
    place(kProgressBar, margin, margin + 2 * line + Scale(16), width - Scale(48), Scale(18));
    place(kPercentText, margin + width - Scale(44), margin + 2 * line + Scale(16), Scale(44), Scale(18));
    place(kPauseButton, margin + width - 2 * buttonWidth - Scale(8), bottom, buttonWidth, buttonHeight);
    place(kCancelButton, margin + width - buttonWidth, bottom, buttonWidth, buttonHeight);
    place(kResultText, margin, margin, width, line);
    place(kResultList, margin, margin + line + Scale(8), width, bottom - margin - line - Scale(16));
    place(kCloseButton, margin + width - buttonWidth, bottom, buttonWidth, buttonHeight);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CMektoFrame::UpdateTitle()
{
    const std::wstring title = finished_ ? LoadText(IDS_KXA_DONE_TITLE) + L"- " + product_
                                         : MakeTitle(percent_, archivePath_, archiveIndex_, archiveCount_, product_);
    ::SetWindowTextW(m_hWnd, title.c_str());
}

void CMektoFrame::OnPause()
{
    if (finished_)
        return;
    paused_ = !paused_;
    if (paused_)
        ::ResetEvent(runGate_);
    else
        ::SetEvent(runGate_);
    ::SetWindowTextW(Item(kPauseButton), LoadText(paused_ ? IDS_KXA_RESUME : IDS_KXA_PAUSE).c_str());
}

void CMektoFrame::OnCancel()
{
    if (finished_)
        return;
    // The job keeps waiting at the gate while the question is open.
    const bool wasPaused = paused_;
    if (!wasPaused)
        ::ResetEvent(runGate_);
    const int answer = ::MessageBoxW(m_hWnd, LoadText(IDS_KXA_CANCEL_QUESTION).c_str(), product_.c_str(),
                                     MB_YESNO | MB_ICONQUESTION);
    if (answer == IDYES) {
        ::SetEvent(cancelEvent_);
        // A cancelled job must get past the gate to end.
        ::SetEvent(runGate_);
        ::EnableWindow(Item(kPauseButton), FALSE);
        ::EnableWindow(Item(kCancelButton), FALSE);
        return;
    }
    if (!wasPaused)
        ::SetEvent(runGate_);
}

LRESULT CMektoFrame::OnAskPassword(WPARAM wParam, LPARAM lParam)
{
    const auto* itemName = reinterpret_cast<const wchar_t*>(lParam);
    CPasswordDlg dialog(itemName ? itemName : L"", static_cast<DWORD>(wParam & 1), this);
    if (dialog.DoModal() != IDOK)
        return 0;
    const std::wstring password(static_cast<const wchar_t*>(dialog.m_password));
    auto* copy = new wchar_t[password.size() + 1];
    std::copy(password.c_str(), password.c_str() + password.size() + 1, copy);
    return reinterpret_cast<LRESULT>(copy);
}

LRESULT CMektoFrame::OnAskOverwrite(LPARAM lParam)
{
    auto* record = reinterpret_cast<CConflictRecord*>(lParam);
    if (!record)
        return E_POINTER;
    CConfictDlg dialog(record->existingPath, record->item, renameNumber_, record->policy, this);
    if (dialog.DoModal() != IDOK) {
        record->policy = 1; // closing the question skips the item
        return 0;
    }
    record->policy = dialog.GetPolicy();
    record->applyToAll = dialog.m_applyToAll;
    return 0;
}

void CMektoFrame::OnItemResult(LPARAM lParam)
{
    auto* result = reinterpret_cast<NKestrix::IExtractResult*>(lParam);
    if (!result)
        return;
    const auto info = result->GetResultInfo();
    if (info) {
        if (info->Failed()) {
            ++archiveFailedItems_;
            std::wstring reason;
            FormatErrorText(info->result != S_OK ? info->result : E_FAIL, reason, FALSE);
            failures_.push_back(info->itemPath + L"  " + reason);
        } else {
            ++succeeded_;
            successes_.push_back(info->itemPath);
        }
    }
    result->Release();
}

void CMektoFrame::OnArchiveResult(WPARAM state)
{
    // An archive that failed or was cancelled without a failed item of its own
    // would otherwise pass unseen: it gets a failure row of its own.
    if ((state == NKestrix::kStateFailed || state == NKestrix::kStateCancelled) && archiveFailedItems_ == 0)
        failures_.push_back(FileNameOf(archivePath_) + L"  " + LoadText(IDS_KXA_ARCHIVE_FAILED));
    archiveFailedItems_ = 0;
}

void CMektoFrame::ShowJobResult(int showResult)
{
    finished_ = true;
    percent_ = 100;
    if (!showResult) {
        PostMessage(WM_CLOSE);
        return;
    }
    for (UINT id : {kArchiveText, kItemText, kProgressBar, kPercentText, kPauseButton, kCancelButton})
        ::ShowWindow(Item(id), SW_HIDE);
    std::wstring total = LoadText(IDS_KXA_TOTAL);
    total = ReplaceAll(total, L"%1", std::to_wstring(succeeded_ + failures_.size()));
    total = ReplaceAll(total, L"%2", std::to_wstring(succeeded_));
    total = ReplaceAll(total, L"%3", std::to_wstring(failures_.size()));
    ::SetWindowTextW(Item(kResultText), total.c_str());
    // Failures come first, the latest on top.
    HWND list = Item(kResultList);
    for (auto row = failures_.rbegin(); row != failures_.rend(); ++row)
        ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row->c_str()));
    for (auto row = successes_.rbegin(); row != successes_.rend(); ++row)
        ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row->c_str()));
    ::ShowWindow(Item(kResultText), SW_SHOW);
    ::ShowWindow(list, SW_SHOW);
    ::ShowWindow(Item(kCloseButton), SW_SHOW);
    ::EnableMenuItem(::GetSystemMenu(m_hWnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    ::SetFocus(Item(kCloseButton));
    UpdateTitle();
}

LRESULT CMektoFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KX_SET_TARGET:
        targetFolder_ = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        return 0;
    case WM_KX_ARCHIVE_COUNT:
        archiveCount_ = static_cast<std::uint32_t>(wParam);
        return 0;
    case WM_KX_BEGIN_ARCHIVE:
        archiveIndex_ = static_cast<std::uint32_t>(wParam);
        archivePath_ = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        archiveFailedItems_ = 0;
        percent_ = 0;
        ::SetWindowTextW(Item(kArchiveText), archivePath_.c_str());
        UpdateTitle();
        return 0;
    case WM_KX_SUSPICIOUS_ITEM:
        return 0;
    case WM_KX_OUTPUT_FOLDER:
        outputFolder_ = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        return 0;
    case WM_KX_EXCLUDED_ITEMS:
        return 0;
    case WM_KX_RESET_PROGRESS:
        completed_ = total_ = 0;
        percent_ = 0;
        ::SendMessageW(Item(kProgressBar), PBM_SETPOS, 0, 0);
        return 0;
    case WM_KX_GET_RUN_GATE:
        return reinterpret_cast<LRESULT>(runGate_);
    case WM_KX_GET_CANCEL_EVENT:
        return reinterpret_cast<LRESULT>(cancelEvent_);
    case WM_KX_PROGRESS: {
        auto* record = reinterpret_cast<KestrixProgressRecord*>(lParam);
        if (record) {
            completed_ = record->completed;
            total_ = record->total;
            delete record;
        }
        const int percent = ComputePercent(completed_, total_);
        if (percent != percent_) {
            percent_ = percent;
            ::SendMessageW(Item(kProgressBar), PBM_SETPOS, static_cast<WPARAM>(percent), 0);
            ::SetWindowTextW(Item(kPercentText), (std::to_wstring(percent) + L"%").c_str());
            UpdateTitle();
        }
        return 0;
    }
    case WM_KX_ITEM_TEXT: {
        auto* text = reinterpret_cast<wchar_t*>(lParam);
        if (text) {
            ::SetWindowTextW(Item(kItemText), text);
            delete[] text;
        }
        return 0;
    }
    case WM_KX_ASK_PASSWORD:
        return OnAskPassword(wParam, lParam);
    case WM_KX_ASK_OVERWRITE:
        return OnAskOverwrite(lParam);
    case WM_KX_TARGET_PATH:
        return 0;
    case WM_KX_ITEM_RESULT:
        OnItemResult(lParam);
        return 0;
    case WM_KX_ARCHIVE_RESULT:
        OnArchiveResult(wParam);
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kPauseButton: OnPause(); return 0;
        case kCancelButton:
        case IDCANCEL:
            if (finished_)
                PostMessage(WM_CLOSE);
            else
                OnCancel();
            return 0;
        case kCloseButton: PostMessage(WM_CLOSE); return 0;
        default: break;
        }
        break;
    case WM_CLOSE:
        if (!finished_)
            return 0; // the job must end first
        break;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        break;
    default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CMektoFrame::PostNcDestroy()
{
    // The application owns the frame object.
}
