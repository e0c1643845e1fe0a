/*
 * Carries the program from its command line to its exit code. Start-up prepares the libraries,
 * reads the request and opens either an empty browse window or a document for the first archive.
 * The extraction itself begins later, from a thread message, once the message loop runs; its end
 * arrives as another thread message, which closes the frame or tells it that the job is over. The
 * exit code is set along the way and refined from the job's result at exit. The worker must be
 * waited for before the history or its temporary files are released.
 */
#include "kestrix/frontend/ZipApp.h"

#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <cstdint>
#include <cstdio>

#include "kestrix/engine/FormatRegistry.h"
#include "platform/DebugTrace.h"
#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/BrowseWindow.h"
#include "kestrix/frontend/CallbackNotifier.h"
#include "kestrix/frontend/ExtractDoc.h"
#include "kestrix/frontend/ExtractJobManager.h"
#include "kestrix/frontend/ExtractToDialog.h"
#include "kestrix/frontend/FileTypeIconCache.h"
#include "kestrix/frontend/FileUtilities.h"
#include "kestrix/frontend/JobHistory.h"
#include "kestrix/frontend/KestrixSettings.h"
#include "kestrix/frontend/KestrixStringIds.h"
#include "kestrix/frontend/MektoFrame.h"
#include "kestrix/frontend/MektoView.h"
#include "kestrix/frontend/ProgramInstance.h"
#include "kestrix/frontend/ServiceLibraries.h"
#include "kestrix/frontend/SystemFunctions.h"

namespace {

// The browse window's Extraction command.
constexpr UINT kBrowseExtractCommand = 32775;

// Keeps the trailing backslash, so that a prefix comparison matches whole folder names: "C:\a\"
// does not begin "C:\ab\". A path without a backslash gives an empty string.
std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

// Without its trailing backslash, except that a drive root keeps it ("C:"
// alone names the current folder of drive C).
std::wstring WithoutTrailingBackslash(std::wstring folder)
{
    if (!folder.empty() && folder.back() == L'\\' && !(folder.size() == 3 && folder[1] == L':'))
        folder.pop_back();
    return folder;
}

// Trailing line breaks and blanks are cut so that callers can append a line of their own. An
// unknown error gives an empty string, which MakeMissingLibraryText takes as the sign to use its
// own wording.
std::wstring SystemMessageText(DWORD error)
{
    wchar_t text[261] {};
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                          text, 260, nullptr);
    std::wstring message(text, length);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message;
}

bool IsExistingFile(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The job's end is a thread message; a modal loop (a question, a message box)
// running when it arrives would drop it, since it has no window. The filter
// hook sees the messages of those loops and hands it on.
LRESULT CALLBACK MessageFilterProc(int code, WPARAM wParam, LPARAM lParam)
{
    // A negative code must go on to the next hook unprocessed.
    if (code >= 0) {
        auto* message = reinterpret_cast<MSG*>(lParam);
        if (message && !message->hwnd && message->message == WM_KX_JOB_FINISHED) {
            if (auto* app = dynamic_cast<CZipApp*>(AfxGetApp())) {
                app->OnJobFinished(message->wParam, message->lParam);
                // A nonzero result tells the modal loop that the message is dealt with.
                return TRUE;
            }
        }
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// The extraction template hands the request's archives to its document
// before the document opens them.
class CExtractDocTemplate : public CSingleDocTemplate {
public:
    CExtractDocTemplate(std::vector<std::wstring> files)
        : CSingleDocTemplate(IDR_KX_EXTRACT, RUNTIME_CLASS(CExtractDoc), RUNTIME_CLASS(CMektoFrame),
                             RUNTIME_CLASS(CMektoView)),
          files_(std::move(files))
    {
    }

    CDocument* CreateNewDocument() override
    {
        CDocument* document = CSingleDocTemplate::CreateNewDocument();
        // The cast also yields null when the creation failed, so that null simply passes through
        // to the framework.
        if (auto* extract = dynamic_cast<CExtractDoc*>(document))
            extract->SetRequestFiles(files_);
        return document;
    }

private:
    std::vector<std::wstring> files_;
};

// Wine's processes all hold full rights, so no folder ever needs elevation
// there; tests name a folder below which every target does.
constexpr wchar_t kProtectedFolderForTesting[] = L"KESTRIX_TEST_PROTECTED_FOLDER";

bool TargetNeedsElevation(const std::wstring& target)
{
    wchar_t folder[MAX_PATH] {};
    // An unset variable gives length 0, and a value too long for the buffer gives a length of at
    // least MAX_PATH; in both cases only the real rights check below decides.
    const DWORD length = ::GetEnvironmentVariableW(kProtectedFolderForTesting, folder, MAX_PATH);
    if (length && length < MAX_PATH && ::StrCmpNIW(target.c_str(), folder, static_cast<int>(length)) == 0)
        return true;
    return NeedsElevationToWrite(target.c_str());
}

} // namespace

// Starts from the first archive's folder and shortens it for each further archive. "D:\a\b\1.zip"
// and "D:\a\c\2.zip" give "D:\a". Archives with nothing in common, such as those on two drives,
// fall back to the folder of the first. The result is empty when there are no files or the first
// has no folder part.
std::wstring FindCommonArchiveFolder(const std::vector<std::wstring>& files)
{
    if (files.empty())
        return {};
    const std::wstring first = FolderOf(files.front());
    std::wstring common = first;
    for (size_t index = 1; index < files.size() && !common.empty(); ++index) {
        const std::wstring folder = FolderOf(files[index]);
        // Shortened by whole folder names until both begin with it.
        while (!common.empty() &&
               (folder.size() < common.size() || !SameTextIgnoringCase(folder.substr(0, common.size()), common))) {
            // The search begins before the closing backslash, which it would otherwise find again
            // and never get shorter. The size test keeps the subtraction from wrapping below zero.
            // "D:\a\b\" becomes "D:\a\", then "D:\", then empty, which ends the loop.
            const size_t slash = common.size() < 2 ? std::wstring::npos : common.find_last_of(L'\\', common.size() - 2);
            common = slash == std::wstring::npos ? std::wstring() : common.substr(0, slash + 1);
        }
    }
    return WithoutTrailingBackslash(common.empty() ? first : common);
}

// Dropped files turn a success into a failure: a job that extracted everything but had 2 files
// dropped still reports kKestrixExitFailed. A cancelled job stays cancelled whatever was dropped.
int ExitCodeOfJobResult(int jobResult, std::size_t droppedFiles)
{
    switch (jobResult) {
    case kJobAllSucceeded:
        return droppedFiles ? kKestrixExitFailed : kKestrixExitSucceeded;
    case kJobPartial:
    case kJobFailed:
        return kKestrixExitFailed;
    case kJobCancelled:
        return kKestrixExitCancelled;
    default:
        // Nothing was extracted: a success only when nothing was refused.
        return droppedFiles ? kKestrixExitFailed : kKestrixExitSucceeded;
    }
}

// Prefers the system's own wording, with the path on a second line. The fallback text has its
// placeholder replaced by a plain search and not by a format call, so percent signs in the path do
// no harm; without a placeholder the path is appended.
std::wstring MakeMissingLibraryText(const std::wstring& path)
{
    const std::wstring system = SystemMessageText(ERROR_SXS_ASSEMBLY_NOT_FOUND);
    if (!system.empty())
        return system + L"\r\n" + path;
    std::wstring text = LoadKestrixString(IDS_KX_LIBRARY_MISSING);
    const size_t at = text.find(L"%s");
    if (at == std::wstring::npos)
        return text + L"\r\n" + path;
    return text.replace(at, 2, path);
}

// Both job messages are posted to the thread and carry no window, so they are mapped here and not
// in the frame.
BEGIN_MESSAGE_MAP(CZipApp, CWinAppEx)
    ON_THREAD_MESSAGE(WM_KX_APP_START_JOB, &CZipApp::OnStartJob)
    ON_THREAD_MESSAGE(WM_KX_JOB_FINISHED, &CZipApp::OnJobFinished)
    ON_COMMAND(ID_APP_ABOUT, &CZipApp::OnAppAbout)
    ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)
    ON_COMMAND(kBrowseExtractCommand, &CZipApp::OnExtractCommand)
    ON_UPDATE_COMMAND_UI_RANGE(ID_FILE_NEW, ID_FILE_NEW + 3, &CZipApp::OnUpdateFileCommand)
    ON_UPDATE_COMMAND_UI(kBrowseExtractCommand, &CZipApp::OnUpdateExtract)
END_MESSAGE_MAP()

CZipApp::CZipApp() : CWinAppEx(L"Kestrix") {}

CZipApp::~CZipApp() = default;

void CZipApp::ShowMessage(const std::wstring& text, UINT icon)
{
    std::wstring product = LoadKestrixString(IDR_KX_EXTRACT);
    if (product.empty())
        product = L"Mekto";
    // Before the main window exists the box has no owner, which lets start-up errors use this
    // method too.
    HWND owner = m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : nullptr;
    ::MessageBoxW(owner, text.c_str(), product.c_str(), MB_OK | icon);
}

// Handles only a file that was not found; FALSE tells the caller to show a message of its own for
// any other error.
BOOL CZipApp::ReportCommandLineError(DWORD error)
{
    if (error != ERROR_FILE_NOT_FOUND)
        return FALSE;
    std::wstring text = SystemMessageText(ERROR_FILE_NOT_FOUND);
    // After a failed parse the request may hold no files, so the bare arguments stand in for them.
    // A path is shown only when there is exactly one, since nothing here tells which of several is
    // absent.
    const std::vector<std::wstring>& files = request_.GetFiles().empty() ? fileArguments_ : request_.GetFiles();
    if (files.size() == 1) {
        wchar_t compact[MAX_PATH + 1] {};
        if (::PathCompactPathExW(compact, files.front().c_str(), MAX_PATH, 0))
            text += L"\r\n" + std::wstring(compact);
        else
            text += L"\r\n" + files.front().substr(0, MAX_PATH - 1);
    }
    ShowMessage(text, MB_ICONERROR);
    return TRUE;
}

namespace {

// Milliseconds since the process was created, for the start-up trace.
double MillisecondsSinceStart()
{
    FILETIME created{}, exited{}, kernel{}, user{}, now{};
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    ::GetSystemTimePreciseAsFileTime(&now);
    const auto value = [](const FILETIME& time) {
        return (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    // File times count units of 100 ns, so 10000 of them make a millisecond: a difference of
    // 25000000 gives 2500 ms.
    return double(value(now) - value(created)) / 1e4;
}

} // namespace

void TraceStartupStep(const wchar_t* step)
{
    Base::DebugTrace((GetProductKeyPath() + L"\\").c_str(), L"Kestrix start-up: %ls at %.1f ms", step,
                     MillisecondsSinceStart());
}

// Only tests that the files exist; loading them is left to InitInstance. The list depends on the
// request and the banner setting, so the command line must be parsed first. It stops at the first
// absent file, so the user sees one message.
bool CZipApp::CheckLibraries()
{
    const KestrixProgramPaths& paths = GetKestrixProgramPaths();
    std::vector<std::wstring> required {paths.sevenZipLibrary};
    const bool banner = ShouldShowBanner();
    if (banner)
        required.push_back(paths.bannerLibrary);
    required.push_back(paths.statisticsLibrary);
    if (request_.GetAddRunCount())
        required.push_back(paths.updateLibrary);
    for (const std::wstring& library : required) {
        if (!IsExistingFile(library)) {
            ShowMessage(MakeMissingLibraryText(library), MB_ICONERROR);
            return false;
        }
    }
    return true;
}

// FALSE ends the program without entering the message loop, but MFC still calls ExitInstance, so
// the cleanup there must cope with a start-up that stopped half way. The process then returns
// whatever exitCode_ holds at that point.
BOOL CZipApp::InitInstance()
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), 0xFF};
    ::InitCommonControlsEx(&controls);
    CWinAppEx::InitInstance();
    Gdiplus::GdiplusStartupInput gdiplus;
    Gdiplus::GdiplusStartup(&gdiplusToken_, &gdiplus, nullptr);
    TraceStartupStep(L"common controls and GDI+");

    if (!AfxOleInit()) {
        ShowMessage(LoadKestrixString(IDS_KX_OLE_FAILED), MB_ICONERROR);
        return FALSE;
    }
    AfxEnableControlContainer();
    TraceStartupStep(L"OLE");

    // A failure here is only written to the debugger output; the program runs on without the
    // reporter.
    if (!InitCrashReporter()) {
        std::wstring reason;
        FormatErrorText(HRESULT_FROM_WIN32(::GetLastError()), reason, TRUE);
        ::OutputDebugStringW(reason.c_str());
    }
    TraceStartupStep(L"crash reporter");
    mutex_ = ::CreateMutexW(nullptr, FALSE, L"MektoMutex");
    // Must come before LoadStdProfileSettings, because it moves MFC's profile settings from an INI
    // file to the registry.
    SetRegistryKey(L"Quorbel\\Mekto");

    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    // Collected before parsing, so that an error message can still name the archive when the
    // request ends up with no files. Index 0 is the program itself.
    for (int index = 1; argv && index < argc; ++index) {
        if (argv[index][0] != L'-' && argv[index][0] != L'/')
            fileArguments_.emplace_back(argv[index]);
    }
    // Started with no arguments at all (from the Start menu, say): the
    // browse window opens empty.
    const BOOL parsed = argv && (argc < 2 || request_.Parse(argc, argv));
    // Read before LocalFree, which may change the last error.
    const DWORD parseError = parsed ? ERROR_SUCCESS : ::GetLastError();
    if (argv)
        ::LocalFree(argv);
    if (!parsed) {
        // Only an archive that is not there sets an exit code here; a refused or malformed request
        // leaves the initial one.
        if (request_.WasRefused())
            ShowMessage(LoadKestrixString(IDS_KX_REQUEST_REFUSED), MB_ICONERROR);
        else if (ReportCommandLineError(parseError))
            exitCode_ = kKestrixExitFailed;  // an archive that is not there: the request was fine
        else
            ShowMessage(LoadKestrixString(IDS_KX_BAD_COMMAND_LINE), MB_ICONERROR);
        return FALSE;
    }
    const bool extract = request_.HasOption(KestrixOption::kExtract);
    if (extract && request_.GetFiles().empty()) {
        // Nothing to open: a section that does not exist, and no file argument.
        ShowMessage(LoadKestrixString(IDS_KX_BAD_COMMAND_LINE), MB_ICONERROR);
        return FALSE;
    }

    TraceStartupStep(L"request read");
    const KestrixProgramPaths& paths = GetKestrixProgramPaths();
    // Set before a document opens, since opening one may already need the library.
    NKestrix::C7zLibrary::SetLibraryPath(paths.sevenZipLibrary);
    if (!CheckLibraries())
        return FALSE;
    TraceStartupStep(L"libraries checked");

    // The banner library is loaded only when a banner will be shown, while the statistics library
    // is needed on every run and must be loaded before the usage events below. Either failing ends
    // the start-up.
    if ((ShouldShowBanner() && !CVyBannerLibrary::GetInstance().Load(paths.bannerLibrary)) ||
        !CVySTSLibrary::GetInstance().Load(paths.statisticsLibrary)) {
        ShowMessage(SystemMessageText(ERROR_DLL_INIT_FAILED), MB_ICONERROR);
        return FALSE;
    }
    TraceStartupStep(L"banner and statistics libraries");
    // Optional: when it does not load, start-up simply continues.
    if (LoadTrindleLibrary())
        StartTrindle();
    TraceStartupStep(L"Trindle");
    for (const std::wstring& event : request_.GetUsageEvents())
        CVySTSLibrary::GetInstance().ExecuteAction(event);
    if (request_.GetAddRunCount())
        CVyUpdateLibrary::CreateInstance("Mekto").Load(paths.updateLibrary);
    TraceStartupStep(L"usage events and update library");

    LoadStdProfileSettings(4);

    if (!extract) {
        CSingleDocTemplate* browse = CreateBrowseTemplate();
        if (!browse)
            return FALSE;
        // The application owns the template from here on and deletes it at its end.
        AddDocTemplate(browse);
        OnFileNew();
        if (!m_pMainWnd)
            return FALSE;
        m_pMainWnd->UpdateWindow();
        // Set only once the window exists, so the early returns above do not report success.
        exitCode_ = kKestrixExitSucceeded;
        return TRUE;
    }

    auto* extractTemplate = new CExtractDocTemplate(request_.GetFiles());
    AddDocTemplate(extractTemplate);
    // A window kept hidden during the job (ProgressPoolModel 0) is never shown.
    const BOOL visible = GetProgressPoolModel() != 0;
    // Only the first archive is opened as the document; the template hands the document the whole
    // list.
    if (!extractTemplate->OpenDocumentFile(request_.GetFiles().front().c_str(), visible) || !m_pMainWnd)
        return FALSE;
    TraceStartupStep(L"document opened");
    // Limited to this thread, whose modal loops are the ones that could lose the message.
    // ExitInstance removes it.
    messageFilter_ = ::SetWindowsHookExW(WH_MSGFILTER, &MessageFilterProc, nullptr, ::GetCurrentThreadId());
    // The job starts before the window's first paint, which comes as soon as
    // the queue is empty and then overlaps the extraction.
    ::PostThreadMessageW(::GetCurrentThreadId(), WM_KX_APP_START_JOB, 0, 0);
    exitCode_ = kKestrixExitSucceeded;
    return TRUE;
}

// A cancellation can arrive under either of two codes. Everything else counts as a failure, even a
// success code, so call this only with a failed result.
void CZipApp::SetOpenFailure(HRESULT result)
{
    if (result == KX_E_CANCELLED || result == E_ABORT)
        exitCode_ = kKestrixExitCancelled;
    else
        exitCode_ = kKestrixExitFailed;
}

// Opens the history first so that the job can use it, then starts the job. If that fails, the
// history is released again and the main window destroyed, which ends the message loop and leads
// to ExitInstance with the code set here.
void CZipApp::OnStartJob(WPARAM, LPARAM)
{
    if (applicationDataFolder_.empty()) {
        std::wstring folder = L"%AppData%\\Quorbel\\Mekto";
        if (ExpandEnvironmentPath(folder)) {
            applicationDataFolder_ = folder;
            CreateDirectoryRecursive(folder.c_str());
        }
    }
    // Without a database the job runs without history.
    if (!applicationDataFolder_.empty())
        OpenJobHistory(applicationDataFolder_);

    TraceStartupStep(L"history opened");
    const HRESULT rc = StartExtractJob(request_);
    TraceStartupStep(L"job started");
    // The job took the archive the document opened, or will not need it.
    ReleaseDocumentArchive();
    if (rc == KX_S_JOB_STARTED || SUCCEEDED(rc))
        return;
    ReleaseJobHistory();
    // A request handed to an elevated instance leaves the success code from InitInstance in place,
    // since the other process now does the work.
    if (rc == KX_E_CANCELLED)
        exitCode_ = kKestrixExitCancelled;
    else if (rc != KX_E_HANDED_OVER)
        exitCode_ = kKestrixExitFailed;
    if (rc == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
        ReportCommandLineError(ERROR_FILE_NOT_FOUND);
    } else if (rc != KX_E_CANCELLED && rc != KX_E_HANDED_OVER) {
        // The worker could not be started: the user learns why before the window goes.
        std::wstring reason;
        FormatErrorText(rc, reason, TRUE);
        ShowMessage(reason, MB_ICONERROR);
    }
    if (m_pMainWnd && m_pMainWnd->GetSafeHwnd())
        m_pMainWnd->DestroyWindow();
}

// Settles the destination, hands over to an elevated instance where needed, and only then starts
// the job. The caller has to tell three outcomes apart: started, cancelled by the user, or handed
// over, where this instance must close without a message.
HRESULT CZipApp::StartExtractJob(const CommandLineOptions& request)
{
    std::vector<std::wstring> files = request.GetFiles();
    if (files.empty())
        return E_FAIL;
    ExtractJobOptions options = request.GetJobOptions();
    if (!options.destination.empty()) {
        // A destination given with "." or ".." parts would fail every item's
        // path check: it becomes a plain full path first.
        wchar_t full[MAX_PATH] {};
        // If the buffer is too small the call returns the size it needs, so a length of MAX_PATH
        // or more leaves the destination as it was given.
        const DWORD length = ::GetFullPathNameW(options.destination.c_str(), MAX_PATH, full, nullptr);
        if (length > 0 && length < MAX_PATH)
            options.destination = full;
    }

    // Comes before the folder dialog, so this instance does not ask for a folder when it hands the
    // request over anyway.
    if (options.protection && IsElevationLimited()) {
        RelaunchElevated(options, files);
        return KX_E_HANDED_OVER;
    }
    if (options.destination.empty()) {
        // The archive is not held open while the user chooses.
        ReleaseDocumentArchive();
        const HRESULT chosen = ChooseExtractFolder(options, files);
        if (FAILED(chosen))
            return chosen;
    }
    options.destination = WithoutTrailingBackslash(options.destination);

    // The folder the files will really land in, used only to check the rights; options.destination
    // stays without the added part. With base name "t01", "D:\out" gives "D:\out\t01", and the
    // root "D:\" gives "D:\t01" with no doubled backslash.
    std::wstring target = options.destination;
    if (options.createFolder) {
        std::wstring base;
        if (!GetFileBaseName(files.front(), base) || base.empty()) {
            const DWORD error = ::GetLastError();
            // An error of 0 would turn into S_OK and be taken for a started job, so a real code
            // replaces it.
            return HRESULT_FROM_WIN32(error ? error : ERROR_INVALID_NAME);
        }
        target = (target.empty() || target.back() != L'\\' ? target + L"\\" : target) + base;
    }
    if (TargetNeedsElevation(target)) {
        // The elevated instance holds the rights; it is not told otherwise.
        ::SetEnvironmentVariableW(kProtectedFolderForTesting, nullptr);
        RelaunchElevated(options, files);
        return KX_E_HANDED_OVER;
    }

    CDocument* document = nullptr;
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd))
        document = frame->GetActiveDocument();
    // Done before the job starts, because the worker runs alongside this thread from then on.
    if (auto* extract = dynamic_cast<CExtractDoc*>(document))
        extract->SetCallbackWindow(m_pMainWnd->GetSafeHwnd());
    const HRESULT started =
        CExtractJobManager::GetInstance().StartExtraction(files, options, dynamic_cast<IUnknownDocument*>(document));
    SetExtractLastPath(options.destination);
    return started;
}

// Offers the archives' common folder as the starting point and fails with E_INVALIDARG when there
// is none. The two check box choices are saved to the settings only after OK, so a cancelled
// dialog does not change the stored defaults.
HRESULT CZipApp::ChooseExtractFolder(ExtractJobOptions& options, const std::vector<std::wstring>& files)
{
    const std::wstring start = FindCommonArchiveFolder(files);
    if (start.empty())
        return E_INVALIDARG;
    options.destination = start;
    CExtractToDlg2 dialog(options, m_pMainWnd);
    if (dialog.DoModal() != IDOK)
        return KX_E_CANCELLED;
    const ExtractJobOptions chosen = dialog.GetOptions();
    if (chosen.createFolder)
        CVySTSLibrary::GetInstance().ExecuteAction(L"Qvt80_067");
    options = chosen;
    ConfigSetDword(L"CreateFilenameFolderUnderSelectedFolder", static_cast<DWORD>(options.createFolder));
    ConfigSetDword(L"OpenFolderAfterExtract", static_cast<DWORD>(options.openFolder));
    return S_OK;
}

// Reached through the message map or, while a modal loop runs, through the filter hook. The worker
// is waited for first, so it can no longer be using the history when that is released.
void CZipApp::OnJobFinished(WPARAM, LPARAM)
{
    TraceStartupStep(L"job finished");
    CExtractJobManager::GetInstance().WaitForJob();
    ReleaseJobHistory();
    auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd);
    if (!frame || !frame->GetSafeHwnd())
        return;
    // A document that offers the visibility interface decides how the frame is shown; others get a
    // plain show.
    int show = SW_SHOW;
    if (auto* document = dynamic_cast<IUnknownDocument*>(frame->GetActiveDocument())) {
        IFrameVisibilityDoc* visibility = nullptr;
        if (document->QueryDocInterface(IID_IFrameVisibilityDoc, reinterpret_cast<void**>(&visibility)) == S_OK &&
            visibility)
            show = visibility->GetShowCommand(0);
    }
    frame->ShowWindow(show);
    // A visible frame is told by a posted message and closes in its own time. A hidden one has no
    // user to close it, so it is destroyed at once and the program ends.
    if (frame->IsWindowVisible())
        frame->PostMessage(WM_KX_FRAME_JOB_END, 0, 0);
    else
        frame->DestroyWindow();
}

// MFC runs its idle work, such as refreshing command states, again after each message that counts
// as one. Item results and texts can come in long runs during a job, so they are kept from setting
// it off every time.
BOOL CZipApp::IsIdleMessage(MSG* msg)
{
    if (msg->message == WM_KX_ITEM_RESULT || msg->message == WM_KX_ITEM_TEXT)
        return FALSE;
    return CWinAppEx::IsIdleMessage(msg);
}

// Does nothing without a frame or with a document of another kind, so it can be called again after
// an earlier release, as happens between the folder dialog, the job start and the exit.
void CZipApp::ReleaseDocumentArchive()
{
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) {
        if (auto* extract = dynamic_cast<CExtractDoc*>(frame->GetActiveDocument()))
            extract->ReleaseOpenedArchive();
    }
}

// Also runs after a failed start-up, hence the tests before each handle is given back. The worker
// must have ended before the temporary folder is deleted, and GDI+, started before the windows, is
// shut down after the framework's own cleanup.
int CZipApp::ExitInstance()
{
    TraceStartupStep(L"exit begun");
    // Before the 7-Zip library goes with the process's statics.
    ReleaseDocumentArchive();
    DeleteShellItemImages();
    // The worker is waited for before its temporary files go. Only this
    // process's own folder is deleted: another Kestrix may be using its own.
    CExtractJobManager::GetInstance().WaitForJob();
    DeleteProcessTempFolder();
    TraceStartupStep(L"job and temporary folder released");
    StopTrindle();
    if (messageFilter_) {
        ::UnhookWindowsHookEx(messageFilter_);
        messageFilter_ = nullptr;
    }
    if (mutex_) {
        ::ReleaseMutex(mutex_);
        ::CloseHandle(mutex_);
        mutex_ = nullptr;
    }
    ExitCrashReporter();
    TraceStartupStep(L"crash reporter ended");
    CWinAppEx::ExitInstance();
    TraceStartupStep(L"OLE ended");
    if (gdiplusToken_) {
        Gdiplus::GdiplusShutdown(gdiplusToken_);
        gdiplusToken_ = 0;
    }
    TraceStartupStep(L"GDI+ ended");
    // The job's result can only replace a success; a failure or cancellation recorded earlier
    // stays. A jobResult_ of 0 leaves the code alone.
    if (exitCode_ == kKestrixExitSucceeded && jobResult_ != 0)
        exitCode_ = ExitCodeOfJobResult(jobResult_, CExtractJobManager::GetInstance().GetDroppedFileCount());
    return exitCode_;
}

void CZipApp::OnAppAbout()
{
    ShowKestrixAboutSheet(m_pMainWnd);
}

namespace {

bool IsPoolRunning()
{
    const auto pool = CExtractJobManager::GetInstance().GetPool();
    // Without a pool nothing counts as running, so the commands are not blocked.
    return pool && pool->state == 1;
}

} // namespace

// A single-document template reuses its one document, so New or Open during a job would empty or
// replace the document that job was given.
void CZipApp::OnUpdateFileCommand(CCmdUI* state)
{
    state->Enable(!IsPoolRunning());
}

// The browse window starts without an archive; the command stays disabled until the active
// document has a path.
void CZipApp::OnUpdateExtract(CCmdUI* state)
{
    bool hasPath = false;
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) {
        if (CDocument* document = frame->GetActiveDocument())
            hasPath = !document->GetPathName().IsEmpty();
    }
    state->Enable(hasPath && !IsPoolRunning());
}
