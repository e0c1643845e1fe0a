/*
 * Turns the engine's callbacks into shell dialogs and ready answers. Byte counts gather in two
 * counters and are drawn by the progress dialog, whose cancel button comes back to the caller as a
 * failed HRESULT. The password callback asks under a lock and repeats the stored answer, or the
 * stored refusal, until SetPasswordWrong clears both. The path callback cleans an item's path,
 * rejects what is not plainly relative and makes the rest unique.
 */
#include "kestrix/frontend/BrowseCallbacks.h"

#include "compat/afx/Afx.h"
#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/FileUtilities.h"
#include "kestrix/frontend/ItemNameChecks.h"
#include "kestrix/frontend/KestrixStringIds.h"
#include "kestrix/frontend/PromptDialogs.h"

using namespace NKestrix;

namespace {





// {F8383852-FCD3-11D1-A6B9-006097DF5BD4}
const CLSID kClsidProgressDialog = {0xF8383852, 0xFCD3, 0x11D1, {0xA6, 0xB9, 0x00, 0x60, 0x97, 0xDF, 0x5B, 0xD4}};
// {EBBC7C04-315E-11D2-B62F-006097DF5BD4}
const IID kIidProgressDialog = {0xEBBC7C04, 0x315E, 0x11D2, {0xB6, 0x2F, 0x00, 0x60, 0x97, 0xDF, 0x5B, 0xD4}};

// Copies by length, so embedded nulls survive. The caller owns the result and frees it with
// SysFreeString; empty text still gives a non-null BSTR, so null means that memory ran out.
HRESULT ToBstr(const std::wstring& text, BSTR* out)
{
    *out = ::SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

CCOMExtractProgress::CCOMExtractProgress(HWND owner)
{
    IProgressDialog* dialog = nullptr;
    HRESULT result = ::CoCreateInstance(kClsidProgressDialog, nullptr, CLSCTX_INPROC_SERVER, kIidProgressDialog,
                                        reinterpret_cast<void**>(&dialog));
    if (FAILED(result) || !dialog)
        return;
    dialog_ = dialog;
    result = dialog_->SetTitle(LoadKestrixString(IDS_KX_EXTRACTING).c_str());
    // Each call runs only if the one before succeeded. After a failure the dialog is not started,
    // but dialog_ stays set and the destructor still releases it.
    if (SUCCEEDED(result))
        result = dialog_->SetCancelMsg(LoadKestrixString(IDS_KX_CANCELLING).c_str(), nullptr);
    if (SUCCEEDED(result))
        result = dialog_->SetLine(1, LoadKestrixString(IDS_KX_PLEASE_WAIT).c_str(), FALSE, nullptr);
    if (SUCCEEDED(result)) {
        const HWND parent = owner && ::IsWindowVisible(owner) ? owner : nullptr;
        dialog_->StartProgressDialog(parent, nullptr, PROGDLG_AUTOTIME, nullptr);
    }
}

CCOMExtractProgress::~CCOMExtractProgress()
{
    if (dialog_) {
        // Release only drops the reference; the window has to be taken down first.
        dialog_->StopProgressDialog();
        dialog_->Release();
    }
}

HRESULT CCOMExtractProgress::SetTotal(std::uint64_t total)
{
    // Adds instead of replacing: totals of 100 and then 50 make 150, until ResetProgress starts
    // again from zero.
    total_ += total;
    return S_OK;
}

HRESULT CCOMExtractProgress::SetCompleted(const std::uint64_t* completed)
{
    // Without the dialog there is nothing to show; the extraction goes on.
    if (!dialog_)
        return S_OK;
    if (dialog_->HasUserCancelled())
        return HRESULT_FROM_WIN32(ERROR_CANCELLED);
    // A null pointer means the sum kept by AddCompleted. A value passed in is shown but not stored
    // in completed_.
    const HRESULT result = dialog_->SetProgress64(completed ? *completed : completed_.load(), total_);
    return FAILED(result) ? result : S_OK;
}

HRESULT CCOMExtractProgress::ResetProgress()
{
    total_ = 0;
    completed_ = 0;
    return S_OK;
}

HRESULT CCOMExtractProgress::AddCompleted(std::uint64_t growth)
{
    // The sum comes from the atomic addition itself, so with several threads no growth is lost and
    // each reports the value it produced.
    const std::uint64_t completed = completed_ += growth;
    return SetCompleted(&completed);
}

HRESULT CCOMExtractProgress::SetItemText(const wchar_t* text)
{
    if (dialog_)
        dialog_->SetLine(2, text ? text : L"", TRUE, nullptr);
    return S_OK;
}

bool CGlobalGetTextPassword::AskPassword(const wchar_t* itemName, std::wstring& password)
{
    CWnd* owner = owner_ ? CWnd::FromHandle(owner_) : nullptr;
    CPasswordDlg dialog(itemName, 0, owner);
    if (dialog.DoModal() != IDOK)
        return false;
    password = static_cast<const wchar_t*>(dialog.m_password);
    return true;
}

HRESULT CGlobalGetTextPassword::CryptoGetTextPassword(BSTR* password)
{
    return CryptoGetTextPasswordOfItem(L"", password);
}

HRESULT CGlobalGetTextPassword::CryptoGetTextPasswordOfItem(const wchar_t* itemName, BSTR* password)
{
    if (!password)
        return E_POINTER;
    *password = nullptr;
    std::wstring text;
    {
        // Held while the dialog is open: a second thread waits here and then finds the first one's
        // answer instead of opening another dialog. A refusal is remembered too, so later items do
        // not ask again.
        std::lock_guard<std::mutex> guard(lock_);
        if (!havePassword_ && !cancelled_) {
            if (AskPassword(itemName ? itemName : L"", password_))
                havePassword_ = TRUE;
            else
                cancelled_ = TRUE;
        }
        if (havePassword_)
            text = password_;
    }
    // An empty password confirmed with OK is an answer; only a refusal goes on to the cancelled
    // code.
    if (!text.empty() || havePassword_)
        return ToBstr(text, password);
    return HRESULT_FROM_WIN32(ERROR_CANCELLED);
}

bool CGlobalGetTextPassword::GetGivenPassword(std::wstring& password)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!havePassword_)
        return false;
    password = password_;
    return true;
}

HRESULT CGlobalGetTextPassword::SetPasswordWrong()
{
    std::lock_guard<std::mutex> guard(lock_);
    password_.clear();
    havePassword_ = FALSE;
    cancelled_ = FALSE;
    return S_OK;
}

HRESULT CGetNewFilePath::GetNewFilePath(IFileItem* item, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!item)
        return E_INVALIDARG;
    BSTR text = nullptr;
    const HRESULT got = item->GetPath(&text);
    if (FAILED(got)) {
        ::SysFreeString(text);
        return got;
    }
    std::wstring path = text ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
    ::SysFreeString(text);
    // The engine joins the answer to its destination: only a plain relative
    // path may come back.
    SanitizeItemPath(path);
    // Refused even after cleaning: an empty path, a leading backslash as in "\a.txt", and a colon
    // anywhere, as in "C:a.txt" or "a.txt:b".
    if (path.empty() || path.front() == L'\\' || path.find(L':') != std::wstring::npos)
        return kUnsafeTargetPath;
    // Made unique against the current folder, where the relative path points.
    const std::wstring here = L".\\";
    std::wstring unique;
    ::SetLastError(ERROR_SUCCESS);
    if (MakeUniqueFilePath(here + path, &unique) < 0) {
        // The last error was cleared before the call, so zero here means the failure set none and
        // a general path error is reported.
        const DWORD error = ::GetLastError();
        return HRESULT_FROM_WIN32(error ? error : ERROR_BAD_PATHNAME);
    }
    // Takes off the prefix added above: ".\a (2).txt" is returned as "a (2).txt".
    if (unique.compare(0, here.size(), here) == 0)
        unique.erase(0, here.size());
    return ToBstr(unique, out);
}
