/*
 * Gives dialog tests a running application, a wired-up mediator and the means to act as the user.
 * Dialogs are mostly driven from outside by posting messages to their windows and polling until a
 * window appears, closes or a file is ready, each wait with a time limit. AttachControllers and
 * DetachControllers bracket a test that runs real jobs; between them WaitForJob or UserStandIn
 * answers what the job raises from a thread of its own. Both find such windows with
 * FindOtherDialog, which skips the progress windows passed to it.
 */
#include "DialogTestSupport.h"

#include "app/ObCheckListManager.h"
#include "commands/ArcCmdBase.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "commands/LogManager.h"
#include "platform/ResourceText.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/DialogTestSetup.h"
#include "platform/tests/InterfaceLanguage.h"
#include "platform/tests/Screenshot.h"
#include "resources/StringIds.h"
#include "ui/controllers/ModeManager.h"
#include "ui/dialogs/ProcessingDlg.h"
#include "ui/dialogs/SimpleProgressDlg.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <atomic>
#include <cwchar>
#include <thread>

namespace {

// Every dialog test program is an application of the framework with COM,
// the common controls and GDI+ started.
MektoTest::CDialogTestApp theApp;
MektoTest::DialogEnvironment environment;
MektoTest::RecordingLauncher launcher;

constexpr wchar_t kConfigKey[] = L"Software\\Quorbel\\Mekto\\Config";

// Carried through EnumWindows by pointer: the window to skip goes in, the first match comes out,
// and `found` stays null without one.
struct OtherDialogSearch {
    HWND exclude;
    HWND found;
};

// Returning TRUE goes on to the next window, FALSE stops at the first match. Windows gives dialogs
// and message boxes the class #32770, and the process check keeps dialogs of other running
// programs out.
BOOL CALLBACK MatchOtherDialog(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<OtherDialogSearch*>(param);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    wchar_t className[16] {};
    ::GetClassNameW(window, className, 16);
    if (window == search->exclude || process != ::GetCurrentProcessId() || !::IsWindowVisible(window) ||
        wcscmp(className, L"#32770") != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

namespace DialogTest {

Settings::Settings(const wchar_t* purpose) : registry_(purpose), manager_(&mediator_)
{
    manager_.Restart();
    mediator_.SetEnvironmentManager(&manager_);
    // The mediator gets the folder text without its last character.
    const std::wstring services = MektoTest::RecordingServicesFolder();
    mediator_.SetProgramFolder(services.substr(0, services.size() - 1));
}

Settings::~Settings()
{
    // The mediator drops its pointer here, before the members are destroyed, so it is not left
    // with the address of a dead manager.
    mediator_.SetEnvironmentManager(nullptr);
}

std::wstring Settings::Stored(const wchar_t* valueName) const
{
    // Reads the registry directly, so a test sees what was really written and not what the manager
    // holds in memory.
    return RegistryTest::GetText(HKEY_CURRENT_USER, kConfigKey, valueName);
}

MektoTest::RecordingLauncher& Launcher()
{
    return launcher;
}

std::wstring LaunchedSoFar()
{
    std::wstring lines;
    // One line per start, "verb file parameters". With empty parameters the line still ends in the
    // space after the file.
    for (const ProgramStart& start : launcher.starts)
        lines += start.verb + L" " + start.file + L" " + start.parameters + L"\n";
    return lines;
}

std::wstring ShotFolder()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\ui-shots";
}

std::wstring ShotName(const std::wstring& base)
{
    // "WarningDlg" becomes "WarningDlg-korean" or "WarningDlg-english", so the runs in the two
    // languages do not replace each other's pictures.
    return base + (MektoTest::KoreanInterfaceRun() ? L"-korean" : L"-english");
}

void Photograph(HWND dialog, const std::wstring& base)
{
    const std::wstring name = ShotName(base);
    const std::wstring folder = ShotFolder();
    // Without the host's screenshot program the helper writes a bitmap at once.
    if (::GetFileAttributesW(L"Z:\\usr\\bin\\import") == INVALID_FILE_ATTRIBUTES) {
        MektoTest::Screenshot(folder, name, dialog);
        return;
    }
    // The host's screenshot program may finish long after Wine reports it
    // ended, and on a busy machine after the helper stopped waiting for its
    // file: each attempt writes a file of its own, waited for here, so that
    // a late picture of a closed dialog cannot replace a good one. An empty
    // screen compresses to a few hundred bytes, anything drawn to kilobytes.
    constexpr DWORD kEmptyScreenBytes = 2000;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::wstring tryName = name + L"-try" + std::to_wstring(attempt);
        // Any file left under this name is deleted first, so the size measured below belongs to
        // this attempt.
        const std::wstring tryPath = folder + L"\\" + tryName + L".png";
        ::DeleteFileW(tryPath.c_str());
        MektoTest::Screenshot(folder, tryName, dialog);
        ::DeleteFileW((folder + L"\\" + tryName + L".bmp").c_str());
        // Kept across polls: the picture counts as settled once two polls in a row see the same
        // non-zero size. Sizes of 0, 4096, 9000 and 9000 end the wait at the fourth poll. After a
        // timeout it holds the last size seen.
        DWORD size = 0;
        MektoTest::WaitUntil([&] {
            WIN32_FILE_ATTRIBUTE_DATA data {};
            if (!::GetFileAttributesExW(tryPath.c_str(), GetFileExInfoStandard, &data))
                return false;
            const bool settled = data.nFileSizeLow != 0 && data.nFileSizeLow == size;
            size = data.nFileSizeLow;
            ::Sleep(100);
            return settled;
        }, 30000);
        // Only a picture above the limit gets the final name. A smaller one is deleted and the
        // next attempt starts, up to five in all.
        if (size > kEmptyScreenBytes) {
            ::MoveFileExW(tryPath.c_str(), (folder + L"\\" + name + L".png").c_str(), MOVEFILE_REPLACE_EXISTING);
            return;
        }
        ::DeleteFileW(tryPath.c_str());
    }
    // This records a failure without leaving the caller's function, so the caller can still close
    // its dialog.
    ADD_FAILURE() << "the screen stayed empty for " << testing::PrintToString(name);
}

std::wstring AppTitle()
{
    return Base::LoadResourceText(IDS_APP_TITLE);
}

// Takes any visible dialog of this process other than `dialog`, so a second dialog that is already
// open would be found as well. Returns null after 30 seconds.
HWND WaitForMessageBoxOver(HWND dialog)
{
    OtherDialogSearch search {dialog, nullptr};
    MektoTest::WaitUntil([&] {
        search.found = nullptr;
        ::EnumWindows(MatchOtherDialog, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
    }, 30000);
    return search.found;
}

std::wstring DismissMessageBox(HWND dialog)
{
    const HWND box = WaitForMessageBoxOver(dialog);
    if (!box)
        return L"<no message box>";
    // The text has to be read before IDOK is posted, as the box may be gone right after. The wait
    // that follows keeps a later search from finding the same box again.
    const std::wstring text = MektoTest::MessageTextOf(box);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    MektoTest::WaitUntil([&] { return !::IsWindow(box); }, 30000);
    return text;
}

// Sends each character as typed input, so the control handles them one at a time. PutText replaces
// the whole text with a single message.
void TypeText(HWND control, const std::wstring& text)
{
    for (const wchar_t character : text)
        ::SendMessageW(control, WM_CHAR, character, 1);
}

void PutText(HWND dialog, int id, const std::wstring& text)
{
    ::SendMessageW(::GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The keys are posted, not sent, because a dialog turns Enter and Esc into commands in its message
// loop, and sent messages bypass that loop. They go to the focused control, or to the dialog if
// none has the focus. The key-up value 0xC0000001 is a repeat count of 1 with the two top bits
// that mark a release.
void PressKey(HWND dialog, UINT key)
{
    const HWND focus = MektoTest::FocusOf(dialog);
    const HWND target = focus ? focus : dialog;
    ::PostMessageW(target, WM_KEYDOWN, key, 1);
    ::PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

bool CommandReturnsWithoutMessage(HWND dialog, int id)
{
    // A message box would hold the command up in its own loop.
    bool boxShown = false;
    DWORD_PTR ignored = 0;
    // Zero is taken to mean that the command was still running after 10 seconds, held by a box.
    // Dismissing the box lets the command finish. The command under test therefore has to return
    // well within that time when it shows nothing.
    const LRESULT handled = ::SendMessageTimeoutW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
        reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)), SMTO_BLOCK, 10000, &ignored);
    if (!handled) {
        boxShown = true;
        DismissMessageBox(dialog);
    }
    return !boxShown;
}

// Asks the dialog for its colours as a static control does before painting, but with a memory DC.
// The DC starts with the unlikely colour RGB(1, 2, 3), so getting that back shows that nothing set
// a text colour.
COLORREF StaticTextColour(HWND dialog, int id)
{
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    ::SetTextColor(dc, RGB(1, 2, 3));
    ::SendMessageW(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
        reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
    const COLORREF colour = ::GetTextColor(dc);
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
    return colour;
}

// Handles what is waiting and returns; it does not block for new messages.
void Pump()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// For work that sends messages to windows of the calling thread: such a send returns only when
// this thread fetches messages, so calling `work` directly or just joining could hang. `work` must
// not throw, since an exception leaving a thread function ends the program.
void RunWhilePumping(const std::function<void()>& work)
{
    std::atomic<bool> done {false};
    std::thread sender([&] {
        work();
        done = true;
    });
    // The end of the work posts no message, so the wait below also wakes every 5 ms to look at the
    // flag.
    while (!done) {
        Pump();
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    sender.join();
    // Handles messages posted by the work just before it ended.
    Pump();
}

namespace {

// Another type than the one of the same name at the top of the file: this one lives inside
// DialogTest and skips a list of windows. WaitForMessageBoxOver, defined earlier, uses the first
// one.
struct OtherDialogSearch {
    std::vector<HWND> exclude;
    HWND found = nullptr;
};

BOOL CALLBACK MatchOtherDialog(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<OtherDialogSearch*>(param);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    wchar_t className[16] {};
    ::GetClassNameW(window, className, 16);
    if (process != ::GetCurrentProcessId() || !::IsWindowVisible(window) || wcscmp(className, L"#32770") != 0)
        return TRUE;
    // Null entries do no harm, as no enumerated window is null. Callers rely on this when a
    // progress window has not been made yet.
    for (HWND excluded : search->exclude)
        if (excluded == window)
            return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

// Looks once, without waiting, and returns null if there is no such dialog.
HWND FindOtherDialog(const std::vector<HWND>& exclude)
{
    OtherDialogSearch search {exclude, nullptr};
    ::EnumWindows(MatchOtherDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForOtherDialog(const std::vector<HWND>& exclude, DWORD timeout)
{
    HWND found = nullptr;
    MektoTest::WaitUntil([&] { return (found = FindOtherDialog(exclude)) != nullptr; }, timeout);
    return found;
}

// Wires the controllers into the mediator and gives the application a main window. When the
// message window cannot be made it returns false, and `main` has not been created by then.
// `scanList` may be null. The mediator holds plain pointers, so DetachControllers has to run
// before the controllers die.
bool AttachControllers(Mediator& mediator, EnvironmentManager& settings, LogManager& log, ArchiveManager& archives,
                       ModeManager& mode, ObCheckListManager* scanList, CWnd& main)
{
    settings.Restart();
    const std::wstring services = MektoTest::RecordingServicesFolder();
    mediator.SetProgramFolder(services.substr(0, services.size() - 1));
    mediator.SetEnvironmentManager(&settings);
    mediator.SetLogManager(&log);
    mediator.SetArchiveManager(&archives);
    mediator.SetModeManager(&mode);
    if (scanList)
        mediator.SetObCheckListManager(scanList);
    if (!mediator.CreateMessageWindow())
        return false;
    main.CreateEx(0, L"Static", L"Main", WS_POPUP, CRect(0, 0, 300, 200), nullptr, 0);
    AfxGetApp()->m_pMainWnd = &main;
    return true;
}

void DetachControllers(Mediator& mediator, ModeManager& mode, CWnd& main)
{
    // The mode is stopped first, while the mediator still has its managers. The message window
    // goes before the pointers are cleared, so nothing arrives through it while they are being
    // taken away.
    mode.Stop();
    AfxGetApp()->m_pMainWnd = nullptr;
    main.DestroyWindow();
    mediator.DestroyMessageWindow();
    mediator.SetObCheckListManager(nullptr);
    mediator.SetModeManager(nullptr);
    mediator.SetArchiveManager(nullptr);
    mediator.SetLogManager(nullptr);
    mediator.SetEnvironmentManager(nullptr);
}

// Blocks until the worker is idle, while a second thread plays the user. `promptsDriven` may be
// null; while it is set, other dialogs are left to the test's own driver. Without a worker the
// call ends at once, apart from the last round of that thread.
void WaitForJob(ModeManager& mode, ArcCmdBase& command, const std::atomic<bool>* promptsDriven)
{
    std::atomic<bool> ended {false};
    ArchiveWorker* worker = command.GetWorker();
    std::thread user([&] {
        while (!ended.load()) {
            // The mode makes its progress windows once, at the first job.
            ProcessingDlg* processing = mode.GetProcessingDialog();
            SimpleProgressDlg* simple = mode.GetSimpleProgressDialog();
            const HWND task = processing ? processing->GetSafeHwnd() : nullptr;
            const HWND progress = simple ? simple->GetSafeHwnd() : nullptr;
            const bool finished = processing && processing->IsFinished();
            // Every prompt is scripted, or answered by the test's own driver
            // while `promptsDriven` is set: another dialog is one the end of
            // the job raised.
            const bool driven = promptsDriven && promptsDriven->load();
            // The window holds the worker at its pause gate while it shows
            // a result; the user closes it then, and once.
            const bool held = worker && !worker->GetPauseGate().IsSet();
            if (const HWND raised = driven ? nullptr : FindOtherDialog({task, progress})) {
                ::PostMessageW(raised, WM_COMMAND, IDCANCEL, 0);
            } else if (task && ::IsWindowVisible(task) && finished && held) {
                ::PostMessageW(task, WM_COMMAND, IDCANCEL, 0);
                // Waits until the worker has passed the gate or the job has ended, so the next
                // round does not post a second cancel to the same result.
                MektoTest::WaitUntil([&] { return ended.load() || worker->GetPauseGate().IsSet(); }, 5000);
            }
            ::Sleep(20);
        }
    });
    if (worker)
        worker->WaitWhileBusy();
    // Set only after the worker is idle, because the job may need its prompts answered until then.
    // The join has to follow, as the thread uses locals of this function by reference.
    ended.store(true);
    user.join();
}

namespace {

// The rows of the dialog's lists, every column joined by "|".
std::wstring ListRowTexts(HWND dialog)
{
    std::wstring texts;
    ::EnumChildWindows(
        dialog,
        [](HWND child, LPARAM result) CALLBACK -> BOOL {
            wchar_t name[32] {};
            ::GetClassNameW(child, name, 32);
            if (std::wcscmp(name, L"SysListView32") != 0)
                return TRUE;
            const int rows = static_cast<int>(::SendMessageW(child, LVM_GETITEMCOUNT, 0, 0));
            // A bar follows each cell and nothing else marks the end of a row, so rows run
            // together: "a|b|c|d|e|f|g|h|" is two rows of four cells. A cell is cut at 511
            // characters.
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < 4; ++column) {
                    wchar_t text[512] {};
                    LVITEMW item {};
                    item.iSubItem = column;
                    item.pszText = text;
                    item.cchTextMax = 512;
                    ::SendMessageW(child, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
                    *reinterpret_cast<std::wstring*>(result) += std::wstring(text) + L"|";
                }
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

} // namespace

// The thread starts during construction and uses other members at once. Members are initialised in
// order of declaration, so those have to be declared before `thread_`, and `mode` has to outlive
// this object.
UserStandIn::UserStandIn(ModeManager& mode) : mode_(mode), thread_([this] { Serve(); }) {}

UserStandIn::~UserStandIn()
{
    // The join waits for the round in progress, which can take about 13 seconds when a dialog will
    // not close: 3 after the cancel and 10 after the OK.
    stop_ = true;
    thread_.join();
}

std::vector<std::wstring> UserStandIn::Texts()
{
    // Returns a copy made under the lock, since the thread may be adding a text at the same time.
    std::lock_guard<std::mutex> hold(lock_);
    return texts_;
}

void UserStandIn::Serve()
{
    while (!stop_) {
        ::Sleep(20);
        ProcessingDlg* processing = mode_.GetProcessingDialog();
        SimpleProgressDlg* simple = mode_.GetSimpleProgressDialog();
        const HWND task = processing ? processing->GetSafeHwnd() : nullptr;
        const HWND progress = simple ? simple->GetSafeHwnd() : nullptr;
        // A finished job's window is closed before anything else, even when `leaveDialogs` is set.
        // That flag only leaves the other dialogs to the test.
        if (task && ::IsWindowVisible(task) && processing->IsFinished()) {
            ::PostMessageW(task, WM_COMMAND, IDCANCEL, 0);
            MektoTest::WaitUntil([&] { return stop_.load() || !::IsWindowVisible(task); }, 5000);
            continue;
        }
        if (leaveDialogs)
            continue;
        const HWND raised = FindOtherDialog({task, progress});
        if (!raised)
            continue;
        wchar_t line[1024] {};
        // 0xFFFF is the control id of a message box's text, so its presence tells a box from other
        // dialogs. Those are recorded by the rows of their lists.
        const bool box = ::GetDlgItem(raised, 0xFFFF) != nullptr;
        if (box)
            ::GetDlgItemTextW(raised, 0xFFFF, line, 1024);
        {
            std::lock_guard<std::mutex> hold(lock_);
            texts_.push_back(box ? std::wstring(line) : ListRowTexts(raised));
        }
        ::PostMessageW(raised, WM_COMMAND, IDCANCEL, 0);
        // A dialog that ignores the cancel for 3 seconds gets an OK. The second wait keeps the
        // next round from recording the same dialog again while it closes.
        if (!MektoTest::WaitUntil([&] { return !::IsWindow(raised) || !::IsWindowVisible(raised); }, 3000))
            ::PostMessageW(raised, WM_COMMAND, IDOK, 0);
        MektoTest::WaitUntil([&] { return !::IsWindow(raised) || !::IsWindowVisible(raised); }, 10000);
    }
}

} // namespace DialogTest
