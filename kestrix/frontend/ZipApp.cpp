#include "kestrix/frontend/ZipApp.h"

#include <commctrl.h>
#include <shellapi.h>

#include <cwctype>

#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/CallbackNotifier.h"
#include "kestrix/frontend/ExtractDoc.h"
#include "kestrix/frontend/ExtractJobManager.h"
#include "kestrix/frontend/ExtractToDialog.h"
#include "kestrix/frontend/MektoFrame.h"
#include "resources/kestrix/ApplicationIds.h"

namespace {

std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

} // namespace

std::wstring FindCommonArchiveFolder(const std::vector<std::wstring>& files)
{
    if (files.empty())
        return {};
    std::wstring common = FolderOf(files.front());
    for (size_t index = 1; index < files.size() && !common.empty(); ++index) {
        const std::wstring folder = FolderOf(files[index]);
        // Shorten to whole folder names until both start with it.
        while (!common.empty() &&
               (folder.size() < common.size() || !SameTextIgnoringCase(folder.substr(0, common.size()), common))) {
            const size_t slash = common.size() < 2 ? std::wstring::npos : common.find_last_of(L"\\/", common.size() - 2);
            common = slash == std::wstring::npos ? std::wstring() : common.substr(0, slash + 1);
        }
    }
    return common.empty() ? FolderOf(files.front()) : common;
}

CZipApp::CZipApp() : CWinAppEx(L"Kestrix") {}

CZipApp::~CZipApp() = default;

void CZipApp::ShowMessage(const std::wstring& text, UINT icon)
{
    const std::wstring product = LoadKestrixString(IDS_KXA_PRODUCT);
    HWND owner = frame_ && frame_->m_hWnd ? frame_->m_hWnd : nullptr;
    ::MessageBoxW(owner, text.c_str(), product.empty() ? L"Mekto" : product.c_str(), MB_OK | icon);
}

void CZipApp::ReportCommandLineError(DWORD error)
{
    std::wstring text;
    FormatErrorText(HRESULT_FROM_WIN32(error), text, TRUE);
    if (text.empty())
        text = L"Error " + std::to_wstring(error);
    ShowMessage(text, MB_ICONERROR);
}

BOOL CZipApp::InitInstance()
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_LINK_CLASS};
    ::InitCommonControlsEx(&controls);
    AfxOleInit();
    CWinAppEx::InitInstance();

    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv)
        return FALSE;
    const BOOL parsed = commandLine_.Parse(argc, argv);
    const DWORD parseError = parsed ? ERROR_SUCCESS : ::GetLastError();
    ::LocalFree(argv);
    if (!parsed) {
        ReportCommandLineError(parseError);
        return FALSE;
    }
    files_ = commandLine_.GetFiles();
    if (files_.empty()) {
        ShowMessage(LoadKestrixString(IDS_KXA_NO_FILE), MB_ICONWARNING);
        return FALSE;
    }
    for (const std::wstring& file : files_) {
        if (::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
            std::wstring text;
            FormatErrorText(HRESULT_FROM_WIN32(::GetLastError()), text, FALSE);
            ShowMessage(text + L"\n" + file, MB_ICONERROR);
            return FALSE;
        }
    }
    options_ = commandLine_.GetJobOptions();
    if (!options_.destination.empty()) {
        // A destination given with "." or ".." parts would fail every item's
        // path check: it is made a plain full path first.
        wchar_t full[MAX_PATH] {};
        const DWORD length = ::GetFullPathNameW(options_.destination.c_str(), MAX_PATH, full, nullptr);
        if (length > 0 && length < MAX_PATH)
            options_.destination = full;
    }

    frame_ = std::make_unique<CMektoFrame>();
    if (!frame_->CreateFrame())
        return FALSE;
    m_pMainWnd = frame_.get();

    document_ = std::make_unique<CExtractDoc>();
    document_->SetRequestFiles(files_);
    document_->SetCallbackWindow(frame_->m_hWnd);
    if (!document_->OnOpenDocument(files_.front().c_str()))
        return FALSE; // the document showed why

    if (options_.destination.empty() && !ChooseExtractFolder(options_))
        return FALSE;

    frame_->ShowWindow(m_nCmdShow == SW_HIDE ? SW_SHOWNORMAL : m_nCmdShow);
    frame_->UpdateWindow();
    return StartExtractJob();
}

BOOL CZipApp::ChooseExtractFolder(ExtractJobOptions& options)
{
    ExtractJobOptions start = options;
    start.destination = FindCommonArchiveFolder(files_);
    CExtractToDlg2 dialog(start, frame_.get());
    if (dialog.DoModal() != IDOK)
        return FALSE;
    options = dialog.GetOptions();
    return !options.destination.empty();
}

BOOL CZipApp::StartExtractJob()
{
    std::vector<std::wstring> files = files_;
    const HRESULT started = CExtractJobManager::GetInstance().StartExtraction(files, options_, document_.get());
    if (started == KX_S_JOB_STARTED) {
        jobRunning_ = true;
        return TRUE;
    }
    std::wstring reason;
    FormatErrorText(started, reason, TRUE);
    std::wstring text = LoadKestrixString(IDS_KXA_START_FAILED);
    const size_t at = text.find(L"%1");
    if (at != std::wstring::npos)
        text.replace(at, 2, reason);
    ShowMessage(text, MB_ICONERROR);
    document_->ReleaseCallbacks();
    return FALSE;
}

void CZipApp::OnJobFinished()
{
    if (!jobRunning_)
        return;
    jobRunning_ = false;
    CExtractJobManager::GetInstance().WaitForJob();
    document_->ReleaseCallbacks();
    if (frame_ && frame_->m_hWnd)
        frame_->ShowJobResult(commandLine_.GetShowResult());
}

BOOL CZipApp::PreTranslateMessage(MSG* msg)
{
    if (!msg->hwnd && msg->message == WM_KX_JOB_FINISHED) {
        OnJobFinished();
        return TRUE;
    }
    return CWinAppEx::PreTranslateMessage(msg);
}

int CZipApp::ExitInstance()
{
    if (jobRunning_) {
        // The window went away under a running job: stop it and wait.
        if (frame_)
            ::SetEvent(frame_->GetCancelEvent()), ::SetEvent(frame_->GetRunGate());
        CExtractJobManager::GetInstance().WaitForJob();
        jobRunning_ = false;
    }
    if (document_)
        document_->ReleaseCallbacks();
    DeleteProcessTempFolder();
    m_pMainWnd = nullptr;
    return CWinAppEx::ExitInstance();
}
