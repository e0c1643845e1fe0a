/*
 * Starts and ends the process around the mediator. InitInstance prepares OLE, GDI+, the registry
 * profile and the crash reporter in that order, then lets the mediator carry out the command line;
 * its start mode decides whether the process goes on to Run or ends there. Run launches the window
 * mode, pumps messages and turns a failed start archive into an exit code. The mediator and the
 * mount connector are owned here through two globals, and DeleteSingletons releases them on both
 * ways out.
 */
#include "ui/mainwindow/MektoApp.h"

#include "app/HandOvers.h"
#include "app/Mediator.h"
#include "app/MediatorUtilities.h"
#include "app/MountConnector.h"
#include "platform/DebugTrace.h"
#include "platform/TrindleLibrary.h"
#include "resources/MainFrameIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/GuiManager.h"
#include "ui/controllers/ModeManager.h"
#include "ui/toolkit/MainList.h"

#include <commctrl.h>
#include <gdiplus.h>

#include <cwchar>
#include <string>

namespace {

constexpr const wchar_t* kTraceKey = L"Software\\Quorbel\\Mekto\\";

// Set by the constructor and cleared by the destructor, so GetMektoApp gives null outside the
// object's lifetime.
MektoApp* g_mektoApp = nullptr;
Mediator* g_mediator = nullptr;
MountConnector* g_mountConnector = nullptr;

// The command line after the program name.
std::wstring Arguments()
{
    // Skips the program name and the blanks after it. Blanks inside quotes do not end the name, so
    // "C:\My Tools\Mekto.exe" /install yields /install; a line with nothing after the name yields
    // an empty string.
    const wchar_t* line = ::GetCommandLineW();
    if (!line)
        return {};
    bool quoted = false;
    while (*line && (quoted || (*line != L' ' && *line != L'\t'))) {
        if (*line == L'"')
            quoted = !quoted;
        ++line;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    return line;
}

ModeManager* CurrentController()
{
    Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetModeManager() : nullptr;
}

// Ctrl and Alt count, Shift does not. Alt arrives as a system key message, which is why the caller
// accepts both kinds.
bool IsModifier(const MSG& msg)
{
    return msg.wParam == VK_CONTROL || msg.wParam == VK_MENU;
}

} // namespace

MektoApp* GetMektoApp()
{
    return g_mektoApp;
}

MektoApp::MektoApp() : CWinApp(nullptr)
{
    g_mektoApp = this;
    TraceStartupStep(L"application object");
    const std::wstring folder = ProgramFolder();
    // Without the style library the framework's plain ribbon is drawn.
    styleLibrary_.LoadLibrary((folder + L"\\Styles\\Office2013.dll").c_str());
}

MektoApp::~MektoApp()
{
    // Clears the global only when it still points at this object, so destroying an older instance
    // does not unregister a newer one.
    if (g_mektoApp == this)
        g_mektoApp = nullptr;
}

// Asked twice with the same start mode: InitInstance uses it to decide whether to return TRUE, and
// Run to decide whether to launch the controller. For other modes the work is over when the
// mediator's Initialize returns.
bool MektoApp::KeepsProcess(int startMode)
{
    // The options dialog and the image mount run in the main window too, so
    // they keep the process like the plain main window.
    switch (startMode) {
    case StartMode::OpenWindow: case StartMode::OpenArchive: case StartMode::ContextJob:
    case StartMode::Compress: case StartMode::OpenPreference: case StartMode::MountImage:
        return true;
    default:
        return false;
    }
}

// The comparison takes the whole argument text, so "/install now" is not an exception and the
// mutex is still probed.
bool MektoApp::ProbesInstallerMutex(const wchar_t* arguments)
{
    return _wcsicmp(arguments, L"/install") != 0 && _wcsicmp(arguments, L"/uninstall") != 0;
}

BOOL MektoApp::InitInstance()
{
    TraceStartupStep(L"InitInstance");
    const std::wstring arguments = Arguments();
    Base::DebugTrace(kTraceKey, L"MektoApp::InitInstance [%s]", arguments.c_str());

    if (ProbesInstallerMutex(arguments.c_str())) {
        installerMutex_ = ::OpenMutexW(SYNCHRONIZE, FALSE, kInstallerMutex);
        // Only the existence of the mutex matters, so the handle is closed at once. Keeping it
        // would hold the name alive after the installer has ended.
        if (installerMutex_) {
            ::CloseHandle(installerMutex_);
            installerMutex_ = nullptr;
            Base::DebugTrace(kTraceKey, L"MektoApp::InitInstance setup mutex exist - return");
            return FALSE;
        }
    }

    INITCOMMONCONTROLSEX controls {sizeof(controls), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    CWinApp::InitInstance();
    TraceStartupStep(L"common controls");

    if (!AfxOleInit()) {
        AfxMessageBox(IDS_OLE_INIT_FAILED, MB_OK);
        return FALSE;
    }
    // Created without taking ownership. The named object exists for as long as the handle is open,
    // which lets another process see that the program is running.
    productMutex_ = ::CreateMutexW(nullptr, FALSE, kProductMutex);
    if (COleMessageFilter* filter = AfxOleGetMessageFilter()) {
        // Turns off the framework's dialogs that would appear when an OLE call to another process
        // takes long.
        filter->EnableBusyDialog(FALSE);
        filter->EnableNotRespondingDialog(FALSE);
    }
    AfxEnableControlContainer();
    ::CoInitialize(nullptr);
    TraceStartupStep(L"OLE");

    Gdiplus::GdiplusStartupInput gdiplusInput;
    Gdiplus::GdiplusStartup(&gdiplusToken_, &gdiplusInput, nullptr);
    TraceStartupStep(L"GDI+");

    g_mediator = new Mediator();
    g_mountConnector = new MountConnector();
    TraceStartupStep(L"mediator and mount connector");

    // The registry key and the profile name decide where the recent-file list is read from, so
    // both must be set before InstallRecentFileList.
    SetRegistryKey(L"Quorbel");
    m_pszProfileName = L"Mekto";
    InstallRecentFileList();

    InitCrashReporter();
    TraceStartupStep(L"recent files and crash reporter");

    CString action;
    action.LoadString(IDS_START_ACTION);
    if (action.GetLength() >= 3 && std::wcsncmp(action, L"Qvt", 3) == 0) {
        g_mediator->GetVySTS().ExecuteAction(action);
    }

    if (LoadTrindleLibrary())
        Trindle().Start();
    TraceStartupStep(L"start action and Trindle");

    const int started = g_mediator->Initialize(&crashReporter_);
    TraceStartupStep(L"mediator initialized");
    // A successful start is not enough: a mode without a window has finished its job by now.
    // Returning FALSE makes the framework skip Run and go to ExitInstance.
    if (started && KeepsProcess(g_mediator->GetStartMode()))
        return TRUE;

    DeleteSingletons();
    return FALSE;
}

// Shutdown runs before the mediator is deleted and while the mount connector still exists. The
// pointers are set to null afterwards, so a second call does nothing.
void MektoApp::DeleteSingletons()
{
    if (g_mediator) {
        g_mediator->Shutdown();
        delete g_mediator;
        g_mediator = nullptr;
    }
    delete g_mountConnector;
    g_mountConnector = nullptr;
}

// The accelerator table is loaded before Launch so that PreTranslateMessage has it from the first
// messages on. The mode is copied into a local because the exit code needs it after the loop.
int MektoApp::Run()
{
    accelerators_ = ::LoadAcceleratorsW(m_hInstance ? m_hInstance : ::GetModuleHandleW(nullptr),
                                        MAKEINTRESOURCEW(IDR_MAIN_ACCELERATORS));
    const Mediator* mediator = Mediator::GetInstance();
    const int mode = mediator ? mediator->GetStartMode() : StartMode::Undecided;
    if (KeepsProcess(mode)) {
        if (ModeManager* controller = CurrentController())
            controller->Launch(mode);
    }
    TraceStartupStep(L"launched");
    // The loop runs only while there is a window to end it: a frame that
    // could not be made, or one closed while the plug-ins loaded, ends the
    // process here. (The framework forgets the main window when it goes.)
    int result = 0;
    const CWnd* main = AfxGetMainWnd();
    if (main && ::IsWindow(main->m_hWnd))
        result = CWinApp::Run();
    else
        result = ExitInstance();
    TraceStartupStep(L"message loop ended");
    // Started on an archive that did not open: the exit code says so, as the
    // shell-command mode's does (1 failed, 2 stopped by the user).
    if (result == 0 && mode == StartMode::OpenArchive) {
        // Has to be read before DeleteSingletons below shuts the mediator down.
        if (const GUI::Manager* controller = GUI::GetController();
            controller && !Base::IsSuccess(controller->startArgumentResult))
            result = controller->startArgumentResult == Base::Result::Cancelled ? 2 : 1;
    }

    DeleteSingletons();
    TraceStartupStep(L"singletons deleted");
    // GDI+ objects must be gone before GdiplusShutdown, so this comes after the singletons are
    // deleted.
    if (gdiplusToken_) {
        Gdiplus::GdiplusShutdown(gdiplusToken_);
        gdiplusToken_ = 0;
    }
    TraceStartupStep(L"run ended");
    return result;
}

BOOL MektoApp::PreTranslateMessage(MSG* msg)
{
    HWND main = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    if (main && ::IsWindow(main)) {
        // Bit 30 of lParam is set when the key was already down. Auto-repeat of a held Ctrl or Alt
        // is thereby ignored, and the controller hears of a press once and of the release once.
        const bool down = (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) &&
            (msg->lParam & (1 << 30)) == 0;
        const bool up = msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
        if ((down || up) && IsModifier(*msg)) {
            if (ModeManager* controller = CurrentController())
                controller->OnModifierKeyChanged();
        }
        // A modal dialog disables the main window, so the shortcuts rest while one is open. A
        // translated message is reported as handled and goes no further.
        if (accelerators_ && ::IsWindowEnabled(main) && ::TranslateAcceleratorW(main, accelerators_, msg))
            return TRUE;
    }
    return CWinApp::PreTranslateMessage(msg);
}

// Also reached when InitInstance returned FALSE, possibly before the product mutex was made, hence
// the test of its handle.
int MektoApp::ExitInstance()
{
    Trindle().Stop();
    FreeThumbnailCache();
    if (productMutex_) {
        ::ReleaseMutex(productMutex_);
        ::CloseHandle(productMutex_);
        productMutex_ = nullptr;
    }
    ::CoUninitialize();
    TraceStartupStep(L"exit instance");
    return CWinApp::ExitInstance();
}

void MektoApp::InstallRecentFileList()
{
    // Keeps up to 16 files under the MRUOpen section and shortens displayed names to 30
    // characters.
    m_pRecentFileList = new CXTPRecentFileList(0, L"MRUOpen", L"MRU%2d", 16, 30);
    m_pRecentFileList->ReadList();
}

void MektoApp::ReloadRecentFileList()
{
    if (!m_pRecentFileList)
        return;
    // The old list is dropped without being written, so what the registry holds now replaces what
    // was in memory.
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
    InstallRecentFileList();
}

bool MektoApp::InitCrashReporter()
{
    wchar_t path[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring library(path);
    const std::size_t last = library.rfind(L'\\');
    // Swaps the program's file name for the library's: C:\Tools\Mekto.exe becomes
    // C:\Tools\DrussC.dll. A path without a backslash leaves the bare library name.
    library = (last == std::wstring::npos ? std::wstring() : library.substr(0, last + 1)) + L"DrussC.dll";
    return crashReporter_.Initialize(library.c_str(), GetCrashReportVersionTag().c_str());
}
