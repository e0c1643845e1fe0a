/*
 * Runs one shell-command request from its reading to the end of the process. Initialize reads the
 * request and then deletes its registry section, so from there on the request exists only in the
 * members that Run works from. Run picks the job by the oldest command kind, turns the outcome
 * into log lines, an output window or a second, elevated start, and posts the quit message with an
 * exit code. If Start has not succeeded, Run reports the request as refused or unreadable instead
 * of running a job. The frame, the source list and the stopBatch flag are shared by the steps.
 */
#include "ui/controllers/ContextManager.h"

#include "app/HandOvers.h"
#include "app/Mediator.h"
#include "app/MediatorUtilities.h"
#include "app/VySTS.h"
#include "commands/ActivityCollection.h"
#include "commands/LogManager.h"
#include "platform/ResourceText.h"
#include "resources/StringIds.h"
#include "ui/controllers/ContextArchiveDevice.h"
#include "ui/controllers/GuiManagerShared.h"
#include "ui/controllers/ModeCommands.h"
#include "ui/dialogs/OutputDlg.h"
#include "ui/dialogs/ProcessingDlg.h"
#include "ui/mainwindow/ConfigDlg.h"
#include "ui/mainwindow/DummyFrame.h"

#include <shellapi.h>

namespace Context {

namespace {

// The first Manager constructed is entered here and its destructor takes it out again; a second
// one made meanwhile leaves the pointer alone. The pointer does not own the object.
Manager* g_controller = nullptr;

// The frame of this mode is made from the main frame's resource as a pop-up
// with the add-to-title style.
constexpr UINT kFrameResource = 10;
constexpr DWORD kFrameStyle = 0x80008000;

constexpr Base::ResultWord kNeedsAdministrator = 0x1001000;

void RecordUsage(int number, const char* code)
{
    if (Mediator* mediator = Mediator::GetInstance()) {
        mediator->GetVySTS().RecordEvent(number, code);
    }
}

std::wstring ProgramFile()
{
    wchar_t path[MAX_PATH * 2] {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    // The returned length sizes the string, so a failed call, which returns 0, gives an empty
    // path.
    return std::wstring(path, length);
}

} // namespace

// One set of hooks serves the whole process. A hook that is not set is empty, and the code then
// makes the real shell call.
Manager::Seams& Manager::SeamsForTesting()
{
    static Seams seams;
    return seams;
}

Manager::Manager()
{
    if (!g_controller)
        g_controller = this;
}

Manager::~Manager()
{
    // Stop runs first, while the members and the global pointer are still in place for whatever it
    // calls.
    Stop();
    // The archive manager owns the device of the last open.
    archiveDevice_ = nullptr;
    frame_ = nullptr;
    if (g_controller == this)
        g_controller = nullptr;
}

Base::ResultWord Manager::Start()
{
    const Mediator* mediator = Mediator::GetInstance();
    startedMode_ = mediator ? mediator->GetStartMode() : 0;
    const Base::ResultWord started = ModeManager::Start();
    // A request that could not be read still runs: Run reports it, and the
    // process ends there.
    return IsStarted() ? Base::Result::Success : started;
}

void Manager::SetTitle(const std::wstring& path)
{
    if (!frame_ || !frame_->m_hWnd)
        return;
    const std::wstring title = Base::LoadResourceText(IDS_APP_TITLE);
    if (path.empty()) {
        ::SetWindowTextW(frame_->m_hWnd, title.c_str());
        return;
    }
    // Only the part after the last slash of either kind is shown: "C:\data\a.zip" gives "a.zip - "
    // and the title, and a path without a slash is used whole.
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    ::SetWindowTextW(frame_->m_hWnd, (name + L" - " + title).c_str());
}

Base::ResultWord Manager::CreateUI()
{
    frame_ = new (std::nothrow) DummyFrame;
    if (!frame_)
        return Base::Result::OutOfMemory;
    CWinApp* app = AfxGetApp();
    // The frame is entered as main window before its window is made, so the failure path below has
    // to take it out again or the application would keep a pointer to a deleted object.
    if (app)
        app->m_pMainWnd = frame_;
    if (!frame_->LoadFrame(kFrameResource, kFrameStyle, nullptr, nullptr)) {
        // A frame that was never made does not delete itself.
        delete frame_;
        frame_ = nullptr;
        if (app)
            app->m_pMainWnd = nullptr;
        return Base::Result::OutOfMemory;
    }
    return Base::Result::Success;
}

void Manager::DestroyUI()
{
    if (!frame_)
        return;
    CWinApp* app = AfxGetApp();
    // The main window pointer is cleared only while it still means this frame, so another window
    // set in the meantime stays.
    if (app && app->m_pMainWnd == frame_)
        app->m_pMainWnd = nullptr;
    // The frame deletes itself once its window is gone.
    DummyFrame* frame = frame_;
    // The member is cleared before the window goes, so code that runs during the destruction finds
    // no frame rather than a half-destroyed one.
    frame_ = nullptr;
    if (frame->m_hWnd && ::IsWindow(frame->m_hWnd))
        frame->DestroyWindow();
    else
        delete frame;
}

void Manager::PlaceFrame(bool hasPoint, std::int64_t value)
{
    if (!frame_ || !frame_->m_hWnd)
        return;
    // Without a mouse position the point is the origin of the desktop, which belongs to the
    // primary monitor, so the frame opens there.
    const POINT point = hasPoint ? PointOfMousePosition(value) : POINT {0, 0};
    if (HMONITOR monitor = ::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST)) {
        MONITORINFO info {};
        info.cbSize = sizeof(info);
        if (::GetMonitorInfoW(monitor, &info)) {
            // The work area leaves out the taskbar. When the monitor cannot be read, the frame
            // keeps its present rectangle and is still shown.
            const RECT placed = FrameRectForWorkArea(info.rcWork);
            ::SetWindowPos(frame_->m_hWnd, nullptr, placed.left, placed.top, placed.right - placed.left,
                           placed.bottom - placed.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    frame_->ShowWindow(SW_SHOWNORMAL);
    ::BringWindowToTop(frame_->m_hWnd);
}

Base::ResultWord Manager::Initialize()
{
    const Base::ResultWord base = ModeManager::Initialize();
    if (!Base::IsSuccess(base))
        return base;
    TraceStartupStep(L"frame and task control");
    const Base::ResultWord read = ReadRequest();
    TraceStartupStep(L"request read");
    if (Base::IsSuccess(read)) {
        // The plug-ins load while the window and the task dialog are made,
        // instead of after them: the job waits for them before it starts.
        // Launch's own request then finds the loader running.
        const Mediator* mediator = Mediator::GetInstance();
        // The loader is started early only when the message window already exists; otherwise the
        // start is left to Launch.
        if (LoadsPluginsAtLaunch() && mediator && mediator->GetMessageWindow())
            StartPluginLoader();
        PlaceFrame(hasMousePosition_, mousePosition_);
        TraceStartupStep(L"frame placed");
    }
    // A request runs at most once, whether it could be read or not; a name
    // that is not one key below Context deletes nothing.
    if (IsContextSectionName(sectionName_))
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kContextKey) + L"\\" + sectionName_).c_str());
    // The reading's own result is returned after the clean-up, so a failed reading fails
    // Initialize although its section is already deleted.
    return read;
}

void Manager::ShowOptions(int page)
{
    ConfigDlg options(page, nullptr);
    options.DoModal();
}

Base::ResultWord Manager::TestArchive(const std::wstring& path)
{
    // The kind is pushed for the length of the test and popped on success and failure alike, so
    // the list of kinds is the same after the call as before it.
    PushCommandKind(kCommandTest);
    Base::ResultWord result = 0;
    {
        // The inner block destroys the command before its kind is popped. Code page and selection
        // are set only after a successful Start and before the dispatch that waits for the job.
        CmdTest test;
        result = test.Start(path);
        if (Base::IsSuccess(result)) {
            test.SetCodePage(GetLanguages().GetChosenCodePage());
            test.SelectAllItems();
            result = GUI::DispatchAndWait(test);
        }
    }
    PopCommandKind(kCommandTest);
    return result;
}

void Manager::OpenOutputFolder()
{
    // Only these kinds open the folder; for the others the call does nothing.
    if (commandKind_ != kShellExtractMekto && commandKind_ != kShellExtractMektoMany &&
        commandKind_ != kShellExtractProtection)
        return;
    std::wstring folder = GetLastOutputFolder();
    if (folder.empty())
        return;
    // The folder gets a closing backslash if it has none: "D:\out" becomes "D:\out\" and "D:\"
    // stays as it is. The hook and the shell both receive this form.
    if (folder.back() != L'\\')
        folder += L'\\';
    if (SeamsForTesting().openFolder) {
        SeamsForTesting().openFolder(folder);
        return;
    }
    ::ShellExecuteW(::GetActiveWindow(), L"Open", folder.c_str(), nullptr, nullptr, SW_SHOW);
}

// Answers 0 when there is no task window to work with, else 1 once the wait for the plug-ins is
// over.
int Manager::BeginTask(int taskKind)
{
    TraceStartupStep(L"task begins");
    CreateProgressDialogs();
    TraceStartupStep(L"task window made");
    ProcessingDlg* processing = GetProcessingDialog();
    if (!processing || !processing->m_hWnd)
        return 0;
    processing->BeginTaskAs(taskKind);
    Mediator* mediator = Mediator::GetInstance();
    if (mediator && !mediator->ArePluginsLoaded()) {
        processing->busy = true;
        HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        (void)previous;
        // The wait below dispatches window messages, so the dialog is disabled for its length;
        // otherwise clicks on it would be handled before the job has begun.
        processing->EnableWindow(FALSE);
        PumpUntilPluginsLoaded(*mediator);
        processing->busy = false;
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
        processing->EnableWindow(TRUE);
    }
    TraceStartupStep(L"plug-ins ready");
    return 1;
}

// Called between the items of a batch: 1 goes on with the item at index, 0 ends the batch because
// stopBatch is set.
int Manager::ContinueWithItem(std::size_t index, bool previousSucceeded)
{
    if (!stopBatch)
        return 1;
    // A cancelled line is added only after an item that succeeded. It names the item that will not
    // run, or nothing when index is past the end of the list.
    if (previousSucceeded) {
        const std::wstring name = index < sources_.size() ? sources_[index] : std::wstring();
        AddActivityEntry(Base::Result::Cancelled, name);
    }
    JobResultRecord record;
    record.jobType = 10;
    record.result = Base::Result::Cancelled;
    Mediator* mediator = Mediator::GetInstance();
    // SendMessageW returns only after the window has handled the message, which is why the record
    // may live on this stack.
    if (HWND window = mediator ? mediator->GetMessageWindow() : nullptr)
        ::SendMessageW(window, WorkerMessage::JobResult, reinterpret_cast<WPARAM>(&record), 0);
    if (ProcessingDlg* processing = GetProcessingDialog())
        if (processing->m_hWnd && processing->IsWindowVisible())
            processing->WaitUntilClosed();
    return 0;
}

bool Manager::HandOffElevated(const std::wstring& word, const std::wstring& baseDirectory,
                              const std::vector<std::wstring>& sources)
{
    std::wstring digest;
    const std::wstring parameters = WriteContextJob(sources, word, baseDirectory, &digest);
    if (parameters.empty())
        return false;
    // The section's name is what follows the prefix: "/context abc" gives "abc". It is needed
    // below to delete the section if the start fails.
    const std::wstring id = parameters.substr(std::wstring(L"/context ").size());
    const std::wstring arguments = parameters + L" /digest=" + digest;
    bool started = false;
    if (SeamsForTesting().startProgram) {
        started = SeamsForTesting().startProgram(L"Runas", ProgramFile(), arguments);
    } else {
        const std::wstring program = ProgramFile();
        SHELLEXECUTEINFOW start {};
        start.cbSize = sizeof(start);
        // This flag makes the call return a process handle, which then belongs to this code and is
        // closed without waiting for the program.
        start.fMask = SEE_MASK_NOCLOSEPROCESS;
        start.lpVerb = L"Runas";
        start.lpFile = program.c_str();
        start.lpParameters = arguments.c_str();
        start.nShow = SW_SHOWNORMAL;
        started = ::ShellExecuteExW(&start) != FALSE;
        if (start.hProcess)
            ::CloseHandle(start.hProcess);
    }
    // The caller tells a refused elevation from a failed start by it.
    const DWORD error = started ? ERROR_SUCCESS : ::GetLastError();
    // After a successful start the section must stay, since the new process still has to read it.
    if (!started && IsContextSectionName(id))
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kContextKey) + L"\\" + id).c_str());
    ::SetLastError(error);
    return started;
}

void Manager::RecreateOutputLogOverProcessing()
{
    ProcessingDlg* processing = GetProcessingDialog();
    // The log is rebuilt only over a task dialog the user can see; otherwise the call changes
    // nothing.
    if (processing && processing->m_hWnd && processing->IsWindowVisible())
        ReplaceOutputDialog(processing);
}

Base::ResultWord Manager::Run(int startMode)
{
    (void)startMode;
    BeginCommand(true);
    Base::ResultWord result = Base::Result::NotInitialised;
    const std::vector<CommandKind> kinds = GetCommandKinds();
    // The kinds are copied here, before the jobs push and pop their own, and the front one decides
    // both the job and the steps after it.
    const CommandKind oldest = kinds.empty() ? kCommandNone : kinds.front();
    // The range test relies on the order of the enumeration: a kind added outside these two ends
    // would be taken as not runnable.
    const bool runnable = IsStarted() && oldest >= kShellExtractMekto && oldest <= kShellConvertGeneralFolder;
    if (runnable && sources_.empty()) {
        // Every word works on its sources: without one nothing runs.
        result = Base::Result::FileNotFound;
        AddActivityEntry(result, sectionName_);
    } else if (runnable) {
        LanguageContainer& languages = GetLanguages();
        switch (oldest) {
        case kShellExtractMekto: case kShellExtractMektoMany:
            RecordUsage(1, "1087");
            languages.SetChosenCodePage(-1);
            result = ExtractArchives(false, true, false, false);
            break;
        case kShellExtract: case kShellExtractMany:
            RecordUsage(2, "1087");
            languages.SetChosenCodePage(-1);
            result = ExtractArchives(false, false, false, false);
            break;
        case kShellExtractSmart:
            RecordUsage(3, "1087");
            languages.SetChosenCodePage(-1);
            result = ExtractArchives(false, false, true, false);
            break;
        case kShellExtractProtection:
            RecordUsage(3, "110");
            result = ExtractArchives(false, true, false, true);
            break;
        case kShellExtractEach:
            RecordUsage(4, "1087");
            languages.SetChosenCodePage(-1);
            result = ExtractArchives(true, false, false, false);
            break;
        case kShellCompressMekto:
            result = CompressWithDialog();
            break;
        case kShellCompress:
            RecordUsage(7, "1087");
            // 65001 is the UTF-8 code page, set before the job starts because it governs the whole
            // of it.
            languages.SetChosenCodePage(65001);
            result = CompressToArchive();
            break;
        case kShellCompressEach:
            RecordUsage(8, "1087");
            languages.SetChosenCodePage(65001);
            result = CompressEach();
            break;
        case kShellMail:
            result = MailFiles();
            break;
        case kShellAddMail:
            result = CompressAndMail();
            break;
        case kShellAdd:
            result = AddToArchive();
            break;
        case kShellConvertGeneralFolder:
            result = ConvertProtectedFolders();
            break;
        case kShellMakeSfx:
            result = MakeSelfExtractor();
            break;
        case kShellTest:
            result = TestArchives();
            break;
        case kShellRepair:
            result = RepairArchives();
            break;
        case kShellMountImage:
            result = MountImage();
            break;
        default:
            // The compression, mail, add, test, repair, mount and
            // self-extractor words come later.
            break;
        }
    }
    // A request without sources counts as one where nothing ran, so its exit code is the refused
    // one, while its result stays FileNotFound for the log.
    const bool nothingRan = oldest == kCommandNone || !IsStarted() || (runnable && sources_.empty());
    if (oldest == kCommandNone || !IsStarted()) {
        // Nothing ran: a line names the request and why, so the end is not silent.
        result = requestRefused_ ? kRequestRefused : kRequestUnreadable;
        AddActivityEntry(result, sectionName_);
    }
    if (!kinds.empty())
        PopCommandKind(commandKind_);

    // Only the extract kinds have a word for a second start. Any other kind leaves the word empty,
    // so the request ends as AccessDenied below.
    if (result == kNeedsAdministrator) {
        std::wstring word;
        switch (oldest) {
        case kShellExtractMekto: case kShellExtractMektoMany:
            // The chooser's named-folder box must still give each archive its
            // own folder.
            word = namedFolderChosen_ ? L"extracteach" : L"extract";
            break;
        case kShellExtract: case kShellExtractMany:
            word = L"extract";
            break;
        case kShellExtractSmart:
            word = L"extractsmart";
            break;
        case kShellExtractEach:
            word = L"extracteach";
            break;
        default:
            break;
        }
        const bool handed =
            !word.empty() && !sources_.empty() && !baseDirectory_.empty() && HandOffElevated(word, baseDirectory_, sources_);
        // From here on the elevated process does the work, so this one ends as a success and opens
        // no output window.
        if (handed)
            result = Base::Result::Success;
        if (!handed) {
            result = Base::Result::AccessDenied;
            // Nobody runs it: the user learns why.
            AddActivityEntry(Base::Result::AccessDenied, baseDirectory_);
            RecreateOutputLogOverProcessing();
            EndCommand(Base::Result::AccessDenied, false);
        }
    } else if (oldest == kShellTest && shellOutputMethod == 1) {
        RecreateOutputLogOverProcessing();
        // The test is shown with the second argument true even when it went well; the other
        // endings pass false.
        EndCommand(result, true);
    } else if (result != Base::Result::NameClash) {
        // Stops by the user are not failures to explain, so Cancelled and 1025 get no extra line.
        if (!Base::IsSuccess(result) && result != Base::Result::Cancelled && result != 1025) {
            LogManager* log = Mediator::GetInstance() ? Mediator::GetInstance()->GetLogManager() : nullptr;
            // Without a log manager the log counts as empty. The read lock ends with its block,
            // before the new entry is added, so the adding does not run under this lock.
            bool empty = true;
            if (log) {
                ActivityCollection& collection = log->GetCollection();
                ActivityCollection::ReadLock hold(collection);
                empty = collection.GetAll().empty();
            }
            // The line is added only to an empty log: a job that already logged its failure does
            // not get a second, vaguer one.
            if (empty)
                AddActivityEntry(result, sources_.empty() ? std::wstring() : sources_.front());
        }
        TraceStartupStep(L"job done");
        RecreateOutputLogOverProcessing();
        EndCommand(result, false);
    }
    TraceStartupStep(L"command ended");
    ::PostQuitMessage(ExitCodeOf(result, nothingRan));
    // The job's outcome leaves through the exit code of the quit message, not through this return
    // value.
    return Base::Result::Success;
}

Base::ResultWord Manager::SourceReachable(const std::wstring& path)
{
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return Base::Result::Success;
    // The error must be read before another system call replaces it. A denied or locked source is
    // told apart from the rest, and anything else, such as a missing drive, counts as not found.
    switch (::GetLastError()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return Base::Result::AccessDenied;
    default:
        return Base::Result::FileNotFound;
    }
}

// The order of the tests sets the ranking: nothing ran comes first, then a stop, then a failure. A
// failed job in a stopped batch therefore ends as stopped.
int Manager::ExitCodeOf(Base::ResultWord result, bool nothingRan) const
{
    if (nothingRan)
        return kExitRefused;
    if (result == Base::Result::Cancelled || result == 1025 || stopBatch)
        return kExitStopped;
    if (!Base::IsSuccess(result))
        return kExitFailed;
    // A command may end well while some of its archives or entries failed
    // (a batch goes on past a failed archive; a test reports damage in its lines).
    if (LogManager* log = Mediator::GetInstance() ? Mediator::GetInstance()->GetLogManager() : nullptr) {
        ActivityCollection& collection = log->GetCollection();
        ActivityCollection::ReadLock hold(collection);
        // The first line with a failed result decides: a cancelled line before a damaged one gives
        // the stopped code, the reverse order gives the failed code.
        for (const ActivityLog* line : collection.GetProblems())
            if (!Base::IsSuccess(line->result))
                return line->result == Base::Result::Cancelled ? kExitStopped : kExitFailed;
    }
    return kExitDone;
}

// Null before the first Manager is made and after it is gone, so callers have to test the result.
Manager* GetController()
{
    return g_controller;
}

bool PumpUntilPluginsLoaded(const Mediator& mediator)
{
    // The end of loading is a flag and brings no message of its own, so the wait also wakes after
    // 50 milliseconds to look at it again. True means loaded, false means a quit message came
    // first.
    while (!mediator.ArePluginsLoaded()) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The loop that ends the process gets it again.
                ::PostQuitMessage(static_cast<int>(message.wParam));
                return false;
            }
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    return true;
}

} // namespace Context
