#pragma once
// What the dialog tests share: settings of their own over a redirected
// registry, the folder and names of the screenshots, the message boxes a
// dialog raises, and typing into its boxes.

#include "app/EnvironmentManager.h"
#include "compat/afx/Afx.h"
#include "app/Mediator.h"
#include "support/RecordingLauncher.h"
#include "support/RedirectedRegistry.h"
#include "support/ServiceRecord.h"

#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ArcCmdBase;
class ArchiveManager;
class LogManager;
class ModeManager;
class ObCheckListManager;

namespace DialogTest {

// A mediator with loaded settings, written to a throwaway registry; its
// program folder holds the recording service stand-ins.
class Settings {
public:
    explicit Settings(const wchar_t* purpose);
    ~Settings();
    EnvironmentManager& Manager() { return manager_; }
    Mediator& TheMediator() { return mediator_; }
    RegistryTest::RedirectedRegistry& Registry() { return registry_; }
    // The value as the registry holds it ("<missing>" when absent).
    std::wstring Stored(const wchar_t* valueName) const;

private:
    RegistryTest::RedirectedRegistry registry_;
    Mediator mediator_;
    EnvironmentManager manager_;
};

// What the dialogs asked the program launcher to start: no test program
// starts a browser or Explorer.
MektoTest::RecordingLauncher& Launcher();
// The parameters and files of every start so far, one per line.
std::wstring LaunchedSoFar();

std::wstring ShotFolder();
// Takes the screenshot of the dialog under the name in the run's language.
// Wine hands a new window to X some time after it shows, so a picture of
// the bare screen is taken again.
void Photograph(HWND dialog, const std::wstring& base);
// The name with the language of the run: "-english" or "-korean".
std::wstring ShotName(const std::wstring& base);
// The program's title, the caption of its message boxes.
std::wstring AppTitle();

// Another visible dialog of this process than `dialog` (a message box it raised).
HWND WaitForMessageBoxOver(HWND dialog);
// Waits for that box, answers it with OK and returns its message.
std::wstring DismissMessageBox(HWND dialog);

// Types the text into the control as keyboard characters.
void TypeText(HWND control, const std::wstring& text);
// Sets the control's text as a paste would.
void PutText(HWND dialog, int id, const std::wstring& text);

// Presses the key in the dialog, at its focused control, as the keyboard would.
void PressKey(HWND dialog, UINT key);
// Sends the button's command and waits for the dialog to handle it; false
// when that took a message box (which is then answered).
bool CommandReturnsWithoutMessage(HWND dialog, int id);

// The text colour the dialog gives a static control through WM_CTLCOLORSTATIC.
COLORREF StaticTextColour(HWND dialog, int id);

// A hidden top-level window of the test's thread that owns the dialog under
// test, so that its disabling and enabling can be seen.
class OwnerWindow {
public:
    OwnerWindow()
        : window_(::CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                    nullptr))
    {
    }
    ~OwnerWindow() { ::DestroyWindow(window_); }
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;
    HWND Handle() const { return window_; }
    CWnd* Object() const { return CWnd::FromHandle(window_); }

private:
    HWND window_;
};

// Serves this thread's waiting messages.
void Pump();

// Runs `work` on a thread of the test while this (UI) thread serves messages.
void RunWhilePumping(const std::function<void()>& work);

// A visible dialog or message box of this process other than the excluded
// ones, or null; FindOtherDialog looks once, WaitForOtherDialog until the
// timeout.
HWND FindOtherDialog(const std::vector<HWND>& exclude);
HWND WaitForOtherDialog(const std::vector<HWND>& exclude, DWORD timeout = 30000);

// The process's managers as start-up hands them to the mediator, on this
// thread, for the tests of the mode controllers: the settings (restarted),
// the log, the archives and the mode under test, the antivirus list when
// given, the mediator's message window and a main window. False when the
// message window could not be made.
bool AttachControllers(Mediator& mediator, EnvironmentManager& settings, LogManager& log, ArchiveManager& archives,
                       ModeManager& mode, ObCheckListManager* scanList, CWnd& main);
// Stops the mode's work and takes all of it back from the mediator.
void DetachControllers(Mediator& mediator, ModeManager& mode, CWnd& main);

// Waits for the command's job on the worker as the user at the screen would:
// a job leaves its task window open on its result and the worker waits
// until the user closes it, so another thread closes it, and declines a
// dialog the end of the job raises (the repair offer). While
// `promptsDriven` is set, every other dialog is left to the test's own
// driver.
void WaitForJob(ModeManager& mode, ArcCmdBase& command, const std::atomic<bool>* promptsDriven = nullptr);

// Stands in for the user while a mode controller's whole operation runs on
// the test's thread: closes the task window once it shows a result and
// closes every other dialog the operation raises (message boxes, the
// output log), keeping what each showed: a message box's text, or the
// rows of the dialog's lists with their columns joined by "|". While
// `leaveDialogs` is set, other dialogs are left to the test's own driver.
class UserStandIn {
public:
    explicit UserStandIn(ModeManager& mode);
    ~UserStandIn();
    UserStandIn(const UserStandIn&) = delete;
    UserStandIn& operator=(const UserStandIn&) = delete;
    std::vector<std::wstring> Texts();
    std::atomic<bool> leaveDialogs {false};

private:
    void Serve();

    ModeManager& mode_;
    std::atomic<bool> stop_ {false};
    std::mutex lock_;
    std::vector<std::wstring> texts_;
    std::thread thread_;
};

} // namespace DialogTest
