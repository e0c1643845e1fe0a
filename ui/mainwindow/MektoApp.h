#pragma once
// Mekto's application object: prepares the process (style library, mutexes,
// common controls, OLE, COM, GDI+), makes the mediator and the mount
// connector, hands the command line to the mediator, runs the message loop
// for the modes that keep a window and tears everything down in a fixed
// order.

#include "app/Druss.h"
#include "compat/afx/Afx.h"
#include "compat/ribbon/Ribbon.h"

#include <windows.h>

class Mediator;
class MountConnector;

class MektoApp : public CWinApp {
public:
    MektoApp();
    ~MektoApp() override;

    BOOL InitInstance() override;
    int Run() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    int ExitInstance() override;

    // Reads the recent-file list again after the registry entries changed;
    // nothing happens while the application has no list.
    void ReloadRecentFileList();
    // The crash reporter from DrussC.dll beside the program.
    bool InitCrashReporter();

    // The start modes that keep the process with its main window.
    static bool KeepsProcess(int startMode);
    // The installer's mutex is probed unless the whole command line (after
    // the program name) is "/install" or "/uninstall" in any letter case.
    static bool ProbesInstallerMutex(const wchar_t* arguments);

    HMODULE GetStyleLibrary() const { return styleLibrary_.GetModuleHandle(); }
    HACCEL GetAcceleratorTable() const { return accelerators_; }
    // Tests load the table without running the loop.
    void SetAcceleratorTable(HACCEL table) { accelerators_ = table; }

    static constexpr const wchar_t* kInstallerMutex = L"QuorbelSetup_MektoMutex_installing";
    static constexpr const wchar_t* kProductMutex = L"MektoMutex";

private:
    void InstallRecentFileList();
    void DeleteSingletons();

    CXTPModuleHandle styleLibrary_;
    HANDLE productMutex_ = nullptr;
    HANDLE installerMutex_ = nullptr;
    Druss crashReporter_;
    ULONG_PTR gdiplusToken_ = 0;
    HACCEL accelerators_ = nullptr;
};

// The application object of the process; null in programs that have none.
MektoApp* GetMektoApp();
