/*
 * Runs the self-extractor's dialog on the program's main thread and the extraction on a worker
 * thread. The worker asks its questions with SendMessageW, which holds it until the dialog's
 * thread has shown the prompt and stored the answer; progress travels through shared fields and a
 * posted refresh message. Starting creates the extraction first and the thread second, and the
 * thread's last act is to post the finished message. Its handler joins the thread, reports a
 * failure and ends the dialog. Only then is the outcome turned into an exit code and the named
 * task considered.
 */
#include "sfx/SfxWindow.h"

#include "platform/BrowserFolderSelection.h"
#include "sfx/SfxResourceIds.h"
#include "sfx/SfxRunAfter.h"

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

namespace Sfx {

namespace {

// The two questions are sent, because the worker needs their answers; the other two are posted, so
// the worker does not wait for the window.
enum : UINT {
    WM_SFX_ASK_PASSWORD = WM_APP + 1,
    WM_SFX_ASK_OVERWRITE,
    WM_SFX_REFRESH,
    WM_SFX_FINISHED,
};

constexpr std::uint32_t kProgressRange = 1000;

// Lives on the worker's stack and only borrows `item`. Both stay valid because the worker is held
// in SendMessageW while the dialog reads and fills the request.
struct PasswordRequest {
    const std::wstring* item;
    bool wrongBefore;
    std::wstring password;
};

std::wstring ItemText(HWND dialog, int id)
{
    const HWND control = ::GetDlgItem(dialog, id);
    const int length = ::GetWindowTextLengthW(control);
    std::wstring text(std::size_t(length) + 1, L'\0');
    // The buffer has one extra character for the terminator. Resizing to the count really copied
    // drops it, and also corrects a length that was reported too large.
    text.resize(std::size_t(::GetWindowTextW(control, text.data(), length + 1)));
    return text;
}

INT_PTR CALLBACK PasswordProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer, as a dialog receives some messages before
    // that one.
    auto* request = reinterpret_cast<PasswordRequest*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        request = reinterpret_cast<PasswordRequest*>(lParam);
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        ::SetDlgItemTextW(dialog, IDC_SFX_PASSWORD_ITEM, request->item->c_str());
        ::ShowWindow(::GetDlgItem(dialog, IDC_SFX_PASSWORD_WRONG), request->wrongBefore ? SW_SHOW : SW_HIDE);
        ::SetFocus(::GetDlgItem(dialog, IDC_SFX_PASSWORD));
        // FALSE keeps the focus just set on the password field; TRUE would let the dialog manager
        // choose the focus itself.
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            std::wstring text = ItemText(dialog, IDC_SFX_PASSWORD);
            // An empty password is not accepted as an answer: the dialog beeps and stays open
            // until there is text or the user cancels.
            if (text.empty()) {
                ::MessageBeep(MB_ICONWARNING);
                return TRUE;
            }
            // The text must reach the request before the dialog ends, since the window reads it as
            // soon as DialogBoxParamW returns IDOK.
            request->password = std::move(text);
            ::SetDlgItemTextW(dialog, IDC_SFX_PASSWORD, L"");
            ::EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            ::EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR CALLBACK OverwriteProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        ::SetDlgItemTextW(dialog, IDC_SFX_OVERWRITE_PATH, reinterpret_cast<const std::wstring*>(lParam)->c_str());
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        // The button's own identifier becomes the dialog's result, which AskOverwrite later
        // translates. Escape arrives as IDCANCEL too.
        case IDYES:
        case IDNO:
        case IDCANCEL:
        case IDC_SFX_YES_TO_ALL:
            ::EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// The text with its placeholder ("%s" or "%u") replaced by `value`.
std::wstring Formatted(HINSTANCE instance, UINT id, const std::wstring& value)
{
    // Returns after the first replacement, so a "%u" inside an inserted path is left alone. A text
    // without a placeholder comes back unchanged.
    std::wstring text = LoadText(instance, id);
    for (const wchar_t* placeholder : {L"%s", L"%u"}) {
        const std::size_t at = text.find(placeholder);
        if (at != std::wstring::npos)
            return text.replace(at, 2, value);
    }
    return text;
}

std::wstring Formatted(HINSTANCE instance, UINT id, unsigned count)
{
    return Formatted(instance, id, std::to_wstring(count));
}

std::wstring FolderOf(const std::wstring& path)
{
    // The result has no trailing backslash: "C:\a\x.exe" gives "C:\a".
    const std::size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

} // namespace

std::wstring LoadText(HINSTANCE instance, UINT id)
{
    const wchar_t* text = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource itself instead of
    // copying. That text need not end in a null, so the copy must use the returned length.
    const int length = ::LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text ? std::wstring(text, std::size_t(length)) : std::wstring();
}

SfxWindow::SfxWindow(HINSTANCE instance, std::wstring selfPath, const SfxLayout& layout, std::wstring programFolder)
    : instance_(instance), selfPath_(std::move(selfPath)), layout_(layout), programFolder_(std::move(programFolder))
{
    // Uses the members, not the parameter, because `programFolder` has already been moved from.
    folder_ = ExpandDefaultFolder(layout_.options.defaultFolder, programFolder_);
}

SfxWindow::~SfxWindow()
{
    // The flag is set before the join so that a running extraction can notice it and end. The join
    // must happen here at the latest: destroying a joinable std::thread terminates the process,
    // and the worker uses this object's fields.
    cancelled_ = true;
    if (worker_.joinable())
        worker_.join();
}

void SfxWindow::Show()
{
    ::DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_SFX_MAIN), nullptr, &SfxWindow::Procedure,
                      reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK SfxWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The object arrives once, as the parameter of WM_INITDIALOG, and is kept in DWLP_USER for
    // later messages. `window_` has to be set here because DialogBoxParamW returns only after the
    // dialog has ended. Messages that come earlier find no object and are left unhandled.
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        auto* self = reinterpret_cast<SfxWindow*>(lParam);
        self->window_ = window;
        self->OnInit();
        return TRUE;
    }
    auto* self = reinterpret_cast<SfxWindow*>(::GetWindowLongPtrW(window, DWLP_USER));
    return self ? self->Handle(message, wParam, lParam) : FALSE;
}

INT_PTR SfxWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            OnExtract();
            return TRUE;
        case IDCANCEL:
            OnCancel();
            return TRUE;
        case IDC_SFX_BROWSE:
            OnBrowse();
            return TRUE;
        }
        break;
    case WM_SFX_ASK_PASSWORD: {
        auto* request = reinterpret_cast<PasswordRequest*>(lParam);
        // A dialog procedure's return value only says whether the message was handled. The answer
        // for the waiting worker therefore goes into DWLP_MSGRESULT, which becomes the result of
        // its SendMessageW when TRUE is returned.
        const INT_PTR answer = ::DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_SFX_PASSWORD), window_,
                                                 &PasswordProcedure, lParam);
        ::SetWindowLongPtrW(window_, DWLP_MSGRESULT, answer == IDOK && !request->password.empty());
        return TRUE;
    }
    case WM_SFX_ASK_OVERWRITE: {
        const INT_PTR answer = ::DialogBoxParamW(instance_, MAKEINTRESOURCEW(IDD_SFX_OVERWRITE), window_,
                                                 &OverwriteProcedure, lParam);
        ::SetWindowLongPtrW(window_, DWLP_MSGRESULT, answer);
        return TRUE;
    }
    case WM_SFX_REFRESH:
        Refresh();
        return TRUE;
    case WM_SFX_FINISHED:
        OnFinished();
        return TRUE;
    }
    return FALSE;
}

void SfxWindow::OnInit()
{
    const HICON icon = ::LoadIconW(instance_, MAKEINTRESOURCEW(IDI_SFX_PROGRAM));
    ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    // When the title is empty, the loaded default is a temporary that lives until SetWindowTextW
    // has returned, so its pointer is still valid during the call.
    const std::wstring& title = layout_.options.title;
    ::SetWindowTextW(window_, title.empty() ? LoadText(instance_, IDS_SFX_DEFAULT_TITLE).c_str() : title.c_str());
    ::SetDlgItemTextW(window_, IDC_SFX_FOLDER, folder_.c_str());
    ::SendDlgItemMessageW(window_, IDC_SFX_PROGRESS, PBM_SETRANGE32, 0, kProgressRange);
    ::SetForegroundWindow(window_);
    // Posted instead of called, so that initialisation finishes first and the start then takes the
    // same path as a click on the button.
    if (layout_.options.autoExtract)
        ::PostMessageW(window_, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

void SfxWindow::OnExtract()
{
    // The extraction stays set once created, so a second IDOK, for example from the Enter key,
    // starts nothing.
    if (extraction_)
        return;
    const std::wstring typed = ItemText(window_, IDC_SFX_FOLDER);
    // Blank text is caught before the expansion, which would otherwise turn it into the program's
    // folder.
    const std::wstring folder = typed.find_first_not_of(L" \t") == std::wstring::npos
                                    ? std::wstring()
                                    : FullFolderPath(ExpandDefaultFolder(typed, programFolder_));
    if (folder.empty()) {
        ::MessageBoxW(window_, LoadText(instance_, IDS_SFX_NO_FOLDER).c_str(), LoadText(instance_, IDS_SFX_DEFAULT_TITLE).c_str(),
                      MB_OK | MB_ICONWARNING);
        ::SetFocus(::GetDlgItem(window_, IDC_SFX_FOLDER));
        return;
    }
    // From here on this is the full path, which the task is later resolved against. The input
    // controls are disabled while the worker runs, and the focus moves to Cancel because a
    // disabled button cannot take the keyboard.
    folder_ = folder;
    ::EnableWindow(::GetDlgItem(window_, IDC_SFX_FOLDER), FALSE);
    ::EnableWindow(::GetDlgItem(window_, IDC_SFX_BROWSE), FALSE);
    ::EnableWindow(::GetDlgItem(window_, IDOK), FALSE);
    ::SetFocus(::GetDlgItem(window_, IDCANCEL));
    // Must exist before the thread starts, since the thread calls it at once; the window passes
    // itself as the prompts.
    extraction_ = std::make_unique<SfxExtraction>(selfPath_, layout_.archiveOffset, folder_, *this);
    worker_ = std::thread([this] {
        // A plain field is enough here: it is written before the thread ends and read after the
        // join, which orders the two.
        outcome_ = extraction_->Run();
        ::PostMessageW(window_, WM_SFX_FINISHED, 0, 0);
    });
}

namespace {

// The browser opens at the folder the window names, or at the nearest folder
// above it that exists: an extraction folder is often made by the extraction.
int CALLBACK SelectStartFolder(HWND browser, UINT message, LPARAM, LPARAM data)
{
    // A selection can be made only once the browser reports itself ready. `data` points to the
    // `start` string in OnBrowse.
    if (message != BFFM_INITIALIZED || !data)
        return 0;
    std::wstring folder = *reinterpret_cast<const std::wstring*>(data);
    while (!folder.empty()) {
        const DWORD attributes = ::GetFileAttributesW(folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            SelectBrowserFolder(browser, nullptr, folder.c_str());
            break;
        }
        // Searching from the second-last character skips a trailing separator. "C:\a\b" becomes
        // "C:\a\", then "C:\", and there the search finds no further separator and the loop ends
        // without a selection.
        const std::size_t slash = folder.find_last_of(L"\\/", folder.size() > 1 ? folder.size() - 2 : 0);
        if (slash == std::wstring::npos)
            break;
        folder.resize(slash + 1);
    }
    return 0;
}

} // namespace

void SfxWindow::OnBrowse()
{
    const std::wstring title = LoadText(instance_, IDS_SFX_BROWSE_TITLE);
    const std::wstring typed = ItemText(window_, IDC_SFX_FOLDER);
    // Resolved the same way as in OnExtract, so the browser starts where the extraction would
    // write. Blank text leaves `start` empty, and the callback then selects nothing.
    const std::wstring start = typed.find_first_not_of(L" \t") == std::wstring::npos
                                   ? std::wstring()
                                   : FullFolderPath(ExpandDefaultFolder(typed, programFolder_));
    BROWSEINFOW browse{};
    browse.hwndOwner = window_;
    browse.lpszTitle = title.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    browse.lpfn = SelectStartFolder;
    // The pointer to a local is valid because the call returns only after the browser has closed.
    browse.lParam = reinterpret_cast<LPARAM>(&start);
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&browse);
    if (!chosen)
        return;
    // SHGetPathFromIDListW expects room for MAX_PATH characters. When it fails, the folder field
    // keeps its text. The item list belongs to the caller and is freed in both cases.
    wchar_t path[MAX_PATH] = {};
    if (::SHGetPathFromIDListW(chosen, path))
        ::SetDlgItemTextW(window_, IDC_SFX_FOLDER, path);
    ::CoTaskMemFree(chosen);
}

void SfxWindow::OnCancel()
{
    // The dialog may close at once only while no worker exists. Later the worker still sends and
    // posts messages to this window, so closing is left to OnFinished.
    if (!extraction_) {
        outcome_ = SfxOutcome::Cancelled;
        ::EndDialog(window_, IDCANCEL);
        return;
    }
    // The extraction stops at its next step; the window goes when it has.
    cancelled_ = true;
    ::EnableWindow(::GetDlgItem(window_, IDCANCEL), FALSE);
}

void SfxWindow::OnFinished()
{
    // Posting the finished message was the thread's last step, so this wait is short. It must come
    // before `outcome_` is read.
    if (worker_.joinable())
        worker_.join();
    Refresh();
    std::wstring message;
    switch (outcome_) {
    case SfxOutcome::Damaged:
        // Damage with a failed count of 0 selects the text about a missing archive; otherwise the
        // count of entries is put into the message.
        message = extraction_->FailedCount() ? Formatted(instance_, IDS_SFX_DAMAGED, extraction_->FailedCount())
                                              : LoadText(instance_, IDS_SFX_NO_ARCHIVE);
        break;
    case SfxOutcome::WrongPassword:
        message = LoadText(instance_, IDS_SFX_WRONG_PASSWORD);
        break;
    case SfxOutcome::Failed:
        message = Formatted(instance_, IDS_SFX_WRITE_FAILED, extraction_->FailedCount());
        break;
    case SfxOutcome::NoFolder:
        message = Formatted(instance_, IDS_SFX_FOLDER_FAILED, folder_);
        break;
    // Extracted and Cancelled leave the message empty, so the window closes without a further
    // word.
    default:
        break;
    }
    if (!message.empty()) {
        wchar_t title[512] = {};
        ::GetWindowTextW(window_, title, 512);
        ::MessageBoxW(window_, message.c_str(), title, MB_OK | MB_ICONERROR);
    }
    ::EndDialog(window_, IDOK);
}

void SfxWindow::Refresh()
{
    // Cleared before the values are read. An update that arrives in between then posts another
    // refresh; cleared afterwards, that update could stay unshown.
    refreshPosted_ = false;
    ::SendDlgItemMessageW(window_, IDC_SFX_PROGRESS, PBM_SETPOS, position_, 0);
    std::wstring item;
    {
        // The lock covers only the copy, so the worker is not held up while the control is
        // updated.
        std::lock_guard<std::mutex> guard(itemLock_);
        item = item_;
    }
    ::SetDlgItemTextW(window_, IDC_SFX_ITEM, item.c_str());
}

bool SfxWindow::AskPassword(const std::wstring& item, bool wrongBefore, std::wstring& password)
{
    PasswordRequest request{&item, wrongBefore, {}};
    // Blocks the worker until the dialog is closed. A result of 0, also from a failed send, counts
    // as cancelled; `password` is assigned in either case and is empty after a cancel.
    const bool given = ::SendMessageW(window_, WM_SFX_ASK_PASSWORD, 0, reinterpret_cast<LPARAM>(&request)) != 0;
    password = std::move(request.password);
    return given;
}

SfxPrompts::Overwrite SfxWindow::AskOverwrite(const std::wstring& path)
{
    switch (::SendMessageW(window_, WM_SFX_ASK_OVERWRITE, 0, reinterpret_cast<LPARAM>(&path))) {
    case IDYES:
        return Overwrite::Yes;
    case IDC_SFX_YES_TO_ALL:
        return Overwrite::YesToAll;
    case IDNO:
        return Overwrite::No;
    // Besides the Cancel button this takes a dialog that could not be shown and a failed send, so
    // no file is replaced without a clear yes.
    default:
        return Overwrite::Cancel;
    }
}

void SfxWindow::ShowItem(const std::wstring& item)
{
    {
        std::lock_guard<std::mutex> guard(itemLock_);
        item_ = item;
    }
    // The exchange returns the old value, so only the first change since the last refresh posts a
    // message. Many small files thus do not fill the window's queue.
    if (!refreshPosted_.exchange(true))
        ::PostMessageW(window_, WM_SFX_REFRESH, 0, 0);
}

void SfxWindow::ShowProgress(std::uint64_t done, std::uint64_t total)
{
    // Clamping keeps the result within 0 to 1000, and a total of 0 gives 0 instead of a division
    // by zero. For example, 300 of 1200 gives 300 * 1000 / 1200 = 250.
    const auto position = std::uint32_t(total ? std::min<std::uint64_t>(done, total) * kProgressRange / total : 0);
    // The order matters: the flag is touched only when the position in thousandths has changed, so
    // most small steps cost no message.
    if (position_.exchange(position) != position && !refreshPosted_.exchange(true))
        ::PostMessageW(window_, WM_SFX_REFRESH, 0, 0);
}

int RunSelfExtractor(HINSTANCE instance)
{
    // Large enough for the longest path Windows supports, where MAX_PATH could cut it short.
    std::vector<wchar_t> buffer(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    const std::wstring selfPath(buffer.data(), length);
    const std::wstring title = LoadText(instance, IDS_SFX_DEFAULT_TITLE);

    SfxLayout layout;
    // An archive offset at or beyond the end of the file means that nothing follows the program.
    if (!ReadSfxLayout(selfPath.c_str(), layout) || layout.archiveOffset >= layout.fileSize) {
        ::MessageBoxW(nullptr, LoadText(instance, IDS_SFX_NO_ARCHIVE).c_str(), title.c_str(), MB_OK | MB_ICONERROR);
        return kExitFailed;
    }

    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
    // The new-style folder browser needs OLE on this thread. The result is kept so that only a
    // successful call is balanced at the end.
    const HRESULT com = ::OleInitialize(nullptr);

    int code = kExitFailed;
    {
        // The inner block destroys the window, and with it the extraction, before OLE is shut
        // down.
        SfxWindow window(instance, selfPath, layout, FolderOf(selfPath));
        window.Show();
        switch (window.Outcome()) {
        case SfxOutcome::Extracted:
            code = kExitExtracted;
            break;
        case SfxOutcome::Cancelled:
            code = kExitCancelled;
            break;
        case SfxOutcome::WrongPassword:
            code = kExitWrongPassword;
            break;
        // Damaged, Failed and NoFolder share one exit code.
        default:
            code = kExitFailed;
            break;
        }
        const std::wstring& task = layout.options.runAfter;
        // Never after a failed or partial extraction.
        if (code == kExitExtracted && window.Extraction() && !task.empty()) {
            const SfxExtraction& extraction = *window.Extraction();
            // Both sides are full paths here: the folder was made absolute when the extraction
            // started, and the list holds full paths.
            const std::wstring program = ResolveRunAfterTask(task, window.Folder(), extraction.ExtractedFiles());
            const std::wstring shownTitle = layout.options.title.empty() ? title : layout.options.title;
            if (program.empty()) {
                ::MessageBoxW(nullptr, Formatted(instance, IDS_SFX_TASK_REFUSED, task).c_str(), shownTitle.c_str(),
                              MB_OK | MB_ICONWARNING);
                code = kExitTaskNotStarted;
            } else if (!StartExtractedProgram(program, layout.options.deleteAfterRun)) {
                ::MessageBoxW(nullptr, Formatted(instance, IDS_SFX_TASK_FAILED, program).c_str(), shownTitle.c_str(),
                              MB_OK | MB_ICONERROR);
                code = kExitTaskNotStarted;
            } else if (layout.options.deleteAfterRun) {
                // The start call has already waited, because the same option was passed as `wait`.
                // Removal needs that, since Windows does not delete the file of a running program.
                extraction.RemoveExtracted();
            }
        }
    }
    if (SUCCEEDED(com))
        ::OleUninitialize();
    return code;
}

} // namespace Sfx
