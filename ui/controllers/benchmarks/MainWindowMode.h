#pragma once
// The main-window mode as Mekto.exe starts it, over a throwaway registry,
// for the benchmarks that time the main window's commands in this process.
// Its task windows close by themselves on success, as the options let the
// user have them; otherwise a job would wait for a click. Under Wine this
// program's windows are not handed to a window manager, as in the
// shell-command benchmarks: Xvfb has none, and Wine would wait two seconds
// for one each time the task window hides at the end of a job, a wait no
// desktop has and 7z.exe, which shows no window, never pays. Wine reads the
// setting when a program starts, so it holds from the second run on.

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "app/tests/support/RedirectedRegistry.h"
#include "commands/ArchiveManager.h"
#include "platform/tests/DialogTestSetup.h"
#include "ui/controllers/GuiManager.h"

#include <windows.h>

#include <cwchar>
#include <string>

namespace MektoBenchmark {

inline void Pump()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// Under Wine this process's windows are not handed to a window manager, as
// the benchmarks of the whole programs do for Mekto.exe: the virtual display
// has none, and Wine would wait two seconds for one each time a window is
// hidden (the task window at the end of every job), a wait no desktop has
// and 7z.exe, which shows no window, never pays. Wine reads the setting as
// the process starts, so a process that finds it unset sets it and runs the
// benchmark again in a child with the same command line and output. True
// when it did, with the child's exit code; false where the setting holds.
inline bool RunAgainUnmanaged(int& exitCode)
{
    if (!::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        return false;
    wchar_t path[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const wchar_t* name = std::wcsrchr(path, L'\\') ? std::wcsrchr(path, L'\\') + 1 : path;
    const std::wstring key = std::wstring(L"Software\\Wine\\AppDefaults\\") + name + L"\\X11 Driver";
    wchar_t value[4] {};
    DWORD size = sizeof(value);
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Managed", RRF_RT_REG_SZ, nullptr, value, &size) ==
            ERROR_SUCCESS &&
        (value[0] == L'N' || value[0] == L'n'))
        return false;
    MektoTest::AskWineForUnmanagedWindows();
    std::wstring command = ::GetCommandLineW();
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process {};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return false;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    exitCode = static_cast<int>(code);
    return true;
}

class MainWindowMode {
public:
    // The setting goes to the real registry, before it is redirected.
    explicit MainWindowMode(const wchar_t* purpose) : registry_((MektoTest::AskWineForUnmanagedWindows(), purpose)) {}
    MainWindowMode(const MainWindowMode&) = delete;
    MainWindowMode& operator=(const MainWindowMode&) = delete;

    bool Start(const std::wstring& programFolder)
    {
        settings_ = new EnvironmentManager(&mediator_);
        settings_->Restart();
        mediator_.SetEnvironmentManager(settings_);
        archives_ = new ArchiveManager(&mediator_);
        mediator_.SetArchiveManager(archives_);
        Base::ResultWord initialised = 0;
        archives_->Initialize(initialised);
        if (!Base::IsSuccess(initialised))
            return false;
        mediator_.SetProgramFolder(programFolder);
        mediator_.SetStartModeForTesting(StartMode::OpenWindow);
        if (!Base::IsSuccess(mediator_.StartGuiMode(std::wstring())))
            return false;
        controller_ = dynamic_cast<GUI::Manager*>(mediator_.GetModeManager());
        if (!controller_)
            return false;
        controller_->Launch(StartMode::OpenWindow);
        Pump();
        settings_->SetBool(Option::AutoCloseCompress, 1);
        settings_->SetBool(Option::AutoCloseExtract, 1);
        return true;
    }
    ~MainWindowMode()
    {
        mediator_.Shutdown();
        MSG message;
        while (::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    GUI::Manager& Controller() { return *controller_; }
    ArchiveManager& Archives() { return *archives_; }
    EnvironmentManager& Settings() { return *settings_; }

private:
    RegistryTest::RedirectedRegistry registry_;
    Mediator mediator_;
    EnvironmentManager* settings_ = nullptr;
    ArchiveManager* archives_ = nullptr;
    GUI::Manager* controller_ = nullptr;
};

} // namespace MektoBenchmark
