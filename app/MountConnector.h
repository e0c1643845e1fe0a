#pragma once
// Disk-image mounting through the VyMount stack beside the program: the
// connector library, the mount service program, the kernel driver and the
// tray program that publishes the mounted drives in the registry. The
// connector makes sure service and driver run, asks the library to mount or
// unmount, opens the new drive in Explorer, wakes the tray program and
// watches the table of mounted drives.

#include <windows.h>

#include <string>

#include "app/MountCallsIntf.h"
#include "platform/UniqueHandle.h"

// Message posted to the watching window when the mounted-drive table changed.
inline constexpr UINT kMountPointsChangedMessage = WM_APP + 62; // 32830
// What the tray program hears from a mount: WM_COPYDATA with this dwData.
inline constexpr ULONG_PTR kTrayMountedNotice = 5024;
// Below HKEY_CURRENT_USER, written by the tray program.
inline constexpr wchar_t kMountPointKey[] = L"Software\\Quorbel\\Mekto\\MountPoint";

// One instance lives from start-up to exit and registers itself as the
// process's mount operations.
class MountConnector : public MountCallsIntf {
public:
    MountConnector();
    // Stops the watcher and waits for it.
    ~MountConnector() override;
    MountConnector(const MountConnector&) = delete;
    MountConnector& operator=(const MountConnector&) = delete;

    // The service "VyMountService" installed (by its program with "/install")
    // or running (with "/start"); false when the library or an export is missing.
    BOOL EnsureMountService() override;
    // The driver service "VyMount" installed and running; on failure the
    // Windows error tells whether only a restart helps (1058, 1072).
    BOOL EnsureMountDriver(DWORD& error) override;
    // The drive index of the mounted image (0 = A); 0 when nothing mounted.
    int Mount(const std::wstring& imagePath) override;
    int FindMountedDrive(const std::wstring& imagePath) override;
    int CountMountedDrives() override;
    void OpenDriveInExplorer(int driveIndex) override;
    // 'A' + the drive index.
    void Unmount(wchar_t driveLetter);
    // Posts kMountPointsChangedMessage to the window on every change of the
    // table; does nothing when the watcher already runs.
    void StartWatcher(HWND window);

    // The folder the stack lies in, with a trailing backslash; tests put
    // stand-ins elsewhere.
    static std::wstring GetProgramFolder();
    static void SetProgramFolderForTesting(const std::wstring& folder);

private:
    static unsigned __stdcall WatcherProcedure(void* argument);
    void Watch();
    bool RunServiceProgram(const wchar_t* parameter);

    std::wstring serviceProgramPath_;
    Base::UniqueHandle watcher_;
    Base::UniqueHandle changeEvent_;
    Base::UniqueHandle stopEvent_;
    HWND window_ = nullptr;
};

// Disconnects every mounted drive of the table.
void UnmountAll();
// The first index (3 to 26) whose image path equals the path exactly, else 0.
int FindMountedDrive(const std::wstring& imagePath);
// Indexes whose drive letter value exists, empty or not.
int CountMountedDrives();
void OpenDriveInExplorer(int driveIndex);

// The driver service "VyMount", for the uninstaller.
bool IsMountDriverInstalled();
bool IsMountDriverRunning();
// True also when the service was not active; the Windows error of a failing
// call stays the thread's last error.
bool StopMountDriver();
// True when deleted, already marked for deletion or not there at all.
bool RemoveMountDriver();
