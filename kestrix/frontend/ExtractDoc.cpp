/*
 * Opens the archives of an extraction request and serves the job with what it learned.
 * OnOpenDocument looks up the format of each file, keeps the results and lets OpenArchive open the
 * first recognised one to count its items and see whether it is solid. That handler stays open
 * until the job takes it or the document closes it. The callback getters share one notifier,
 * created on first use; until then a password dialog may stand in, and its answer is passed on.
 */
#include "kestrix/frontend/ExtractDoc.h"

#include <algorithm>

#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/engine/InputStreams.h"
#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/BrowseCallbacks.h"
#include "kestrix/frontend/CallbackNotifier.h"
#include "kestrix/frontend/ExtractJobManager.h"
#include "kestrix/frontend/KestrixSettings.h"
#include "kestrix/frontend/KestrixStringIds.h"
#include "kestrix/frontend/PromptDialogs.h"
#include "kestrix/frontend/ZipApp.h"

using namespace NKestrix;

namespace {

// The archive is a later volume of a split archive.
constexpr HRESULT kLaterVolume = static_cast<HRESULT>(0xA0450000);
constexpr std::uint64_t kMaxStartOffset = 0x800000;
constexpr PROPID kSolidProperty = 13;

} // namespace

IMPLEMENT_DYNCREATE(CExtractDoc, CDocument)

CExtractDoc::~CExtractDoc()
{
    ReleaseOpenedArchive();
    ReleaseCallbacks();
}

void CExtractDoc::ReleaseOpenedArchive()
{
    // The member is emptied before Close, so a repeated call finds nothing to close.
    if (auto archive = std::exchange(openedArchive_, {}))
        archive->Close();
}

TComPtr<SevenZip::IInArchive> CExtractDoc::TakeOpenedArchive(const std::wstring& path)
{
    // The path is compared exactly; another spelling of the same file gets null and leaves the
    // handler with the document.
    if (!openedArchive_ || path != archivePath_)
        return {};
    return std::exchange(openedArchive_, {});
}

HWND CExtractDoc::GetMainWindow(bool mustBeVisible) const
{
    // A window set by SetCallbackWindow wins over the main window. If it no longer exists, or is
    // hidden where a visible one is required, the result is null with no second attempt at the
    // main window.
    HWND window = callbackWindow_;
    if (!window) {
        CWnd* main = AfxGetMainWnd();
        window = main ? main->GetSafeHwnd() : nullptr;
    }
    if (window && !::IsWindow(window))
        window = nullptr;
    if (window && mustBeVisible && !::IsWindowVisible(window))
        window = nullptr;
    return window;
}

CCallbackNotifier* CExtractDoc::GetNotifier()
{
    if (!notifier_) {
        notifier_ = new CCallbackNotifier(GetMainWindow(false));
        // The document's own reference, given back by ReleaseCallbacks.
        notifier_->AddRef();
    }
    if (openPassword_) {
        std::wstring given;
        // Nothing is passed on if the user gave no password; the dialog object is let go either
        // way.
        if (openPassword_->GetGivenPassword(given))
            notifier_->AdoptPassword(given);
        openPassword_.Reset();
    }
    return notifier_;
}

// A getter called after this creates a new notifier, so pointers obtained earlier must no longer
// be used through the document.
void CExtractDoc::ReleaseCallbacks()
{
    if (CCallbackNotifier* notifier = std::exchange(notifier_, nullptr))
        notifier->Release();
}

ICryptoGetTextPasswordOfItem* CExtractDoc::GetOpenPassword()
{
    // An existing notifier is preferred even when no window is visible, so that passwords stay in
    // one place.
    if (notifier_)
        return notifier_;
    if (GetMainWindow(true))
        return GetNotifier();
    // No window to ask through: the password dialog itself, kept until the
    // notifier takes over what the user answered.
    if (!openPassword_)
        openPassword_ = MakeObject<CGlobalGetTextPassword>(nullptr);
    return openPassword_.Get();
}

ICryptoGetTextPasswordOfItem* CExtractDoc::GetPasswordOfItem()
{
    return GetOpenPassword();
}

ISetTargetInfo* CExtractDoc::GetSetTargetInfo() { return GetNotifier(); }
IArchiveInfo* CExtractDoc::GetArchiveInfo() { return GetNotifier(); }
IExtractProgress* CExtractDoc::GetExtractProgress() { return GetNotifier(); }
IGetItemInfo* CExtractDoc::GetItemInfo() { return GetNotifier(); }
ISetItemText* CExtractDoc::GetSetItemText() { return GetNotifier(); }
ISetExtractResult* CExtractDoc::GetSetExtractResult() { return GetNotifier(); }

unsigned CExtractDoc::GetThreadCount()
{
    // Items of a solid archive depend on earlier data, so they get one thread. Otherwise there are
    // never more threads than items: a setting of 8 with 3 items gives 3.
    if (!mayUseThreads_ || itemCount_ == 0)
        return 1;
    return std::min<unsigned>(GetExtractThreadSetting(), itemCount_);
}

int CExtractDoc::GetShowCommand(int)
{
    // Values other than 0 and 1 are written back as 1.
    return GetProgressPoolModel() == 0 ? SW_HIDE : SW_SHOW;
}

int CExtractDoc::AskYesNo(const std::wstring& text)
{
    return AfxMessageBox(text.c_str(), MB_YESNO | MB_ICONQUESTION);
}

void CExtractDoc::ShowError(const std::wstring& text)
{
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONERROR);
}

void CExtractDoc::ShowSelectFirstFile()
{
    CSelectFirstFileDlg dialog(AfxGetMainWnd());
    dialog.DoModal();
}

BOOL CExtractDoc::OnOpenDocument(const wchar_t* path)
{
    if (format_)
        return TRUE;
    TraceStartupStep(L"window made");
    // The path from the framework counts only if the request named no files.
    std::vector<std::wstring> files = requestFiles_;
    if (files.empty() && path)
        files.emplace_back(path);

    TComPtr<ICryptoGetTextPasswordOfItem> passwords(GetOpenPassword());
    bool messageShown = false;
    HRESULT result = S_OK;

    std::vector<std::wstring> unknown;
    std::size_t withoutFormat = 0;
    // What a reader that knew the file answered instead (damage, a wrong or
    // cancelled password): a clearer answer than "unknown format".
    HRESULT refusal = S_OK;
    // Goes through all files even after a format is found, since the job takes every result and
    // the question below must list each unknown file.
    for (const std::wstring& file : files) {
        HRESULT code = S_OK;
        const CFormatInfo* found = FindArchiveFormat(file.c_str(), passwords.Get(), &code);
        lookups_[file] = {found, code};
        if (!found) {
            ++withoutFormat;
            // A file a reader knew is no file of an unknown format: the job
            // keeps it and shows why it was not extracted.
            if (!IsArchiveRefusal(code))
                unknown.push_back(file);
            // The first failure is kept and later ones do not replace it.
            if (refusal == S_OK && FAILED(code))
                refusal = code;
        } else if (!format_) {
            archivePath_ = file;
            format_ = found;
        }
    }
    // Fails only if no file has a format. With one unknown file among three the user is asked
    // whether to go on without it; files a reader refused raise no question.
    if (files.empty() || withoutFormat == files.size()) {
        result = refusal != S_OK ? refusal : KX_E_UNKNOWN_FORMAT;
    } else if (!unknown.empty()) {
        std::wstring text = LoadKestrixString(IDS_KX_EXCLUDE_UNKNOWN_FILES) + L"\n";
        for (const std::wstring& file : unknown)
            text += L"\n" + file;
        // On Yes the first archive with a format is the one the loop found.
        if (AskYesNo(text) != IDYES) {
            // Undoes the choice made in the loop, so that the document reports no format after a
            // No. The question was message enough, so no error box follows.
            format_ = nullptr;
            archivePath_.clear();
            result = E_ABORT;
            messageShown = true;
        }
    }

    TraceStartupStep(L"archives looked up");
    if (result == S_OK && format_)
        result = OpenArchive(passwords.Get());
    TraceStartupStep(L"first archive opened");
    // A question the user cancelled needs no message: the program just ends.
    if (result != S_OK && !messageShown && result != kCancelled) {
        if (result == kLaterVolume) {
            ShowSelectFirstFile();
        } else {
            std::wstring text;
            FormatErrorText(result, text, FALSE);
            ShowError(text);
        }
    }
    // Stored for cancelled opens too, although those show no message.
    openResult_ = result;
    if (result != S_OK) {
        if (auto* app = dynamic_cast<CZipApp*>(AfxGetApp()))
            app->SetOpenFailure(result);
    }
    return result == S_OK;
}

HRESULT CExtractDoc::OpenArchive(ICryptoGetTextPasswordOfItem* passwords)
{
    TComPtr<SevenZip::IInArchive> archive;
    HRESULT result = CreateInArchiveForFormat(format_, archive.Out());
    // A success code without a handler must become a failure, as the handler is used below.
    if (result == S_OK && !archive)
        result = E_NOINTERFACE;
    if (result != S_OK)
        return result;
    auto callback = MakeObject<COpenCallback>(passwords);
    TComPtr<SevenZip::IInStream> stream;
    ::SetLastError(ERROR_SUCCESS);
    result = callback->GetStream(archivePath_.c_str(), stream.Out());
    if (result != S_OK || !stream) {
        // The last error was cleared before the call, so an old code cannot appear here. A 0 is
        // replaced, because HRESULT_FROM_WIN32(0) would be S_OK and pass for success.
        const DWORD error = ::GetLastError();
        return FAILED(result) ? result : HRESULT_FROM_WIN32(error ? error : ERROR_OPEN_FAILED);
    }
    // Limits how far into the file the handler may search for the start of the archive: 0x800000
    // bytes, or 8 MiB.
    const std::uint64_t maxStart = kMaxStartOffset;
    result = archive->Open(stream.Get(), &maxStart, callback.Get());
    if (result == S_OK)
        result = archive->GetNumberOfItems(&itemCount_);
    if (result == S_OK) {
        PROPVARIANT value;
        ::PropVariantInit(&value);
        result = archive->GetArchiveProperty(kSolidProperty, &value);
        // Only a real boolean changes the flag; with any other answer it keeps its value, which
        // starts as 1.
        if (result == S_OK && value.vt == VT_BOOL)
            mayUseThreads_ = value.boolVal == VARIANT_FALSE ? 1 : 0;
        ::PropVariantClear(&value);
        // The property is optional, so failing to read it must not fail the open.
        result = S_OK;
        // Kept open for the job, which would otherwise open it again.
        openedArchive_ = std::move(archive);
    } else if (!FAILED(result)) {
        // A handler answers S_FALSE for data it does not recognise. That is no failure code, so it
        // is turned into one here.
        result = KX_E_INVALID_ARCHIVE;
    }
    return result;
}

bool LoadCallbackSetFromDocument(IUnknownDocument* document, CExtractCallbackSet& set)
{
    // Emptied first, so that a false return leaves no callbacks of an earlier document in the set.
    set.ReleaseAll();
    IArchiveExtractDoc* source = nullptr;
    if (!document ||
        document->QueryDocInterface(IID_IArchiveExtractDoc, reinterpret_cast<void**>(&source)) != S_OK || !source)
        return false;
    set.targetInfo = source->GetSetTargetInfo();
    set.archiveInfo = source->GetArchiveInfo();
    set.progress = source->GetExtractProgress();
    set.passwords = source->GetPasswordOfItem();
    set.itemInfo = source->GetItemInfo();
    set.itemText = source->GetSetItemText();
    set.results = source->GetSetExtractResult();
    return true;
}
