#pragma once
// The disk-image mount operations the dialogs and the main window call. The
// mount stack itself (service, driver, connector library, tray program) lies
// outside the program; `MountConnector` is the real implementation, and tests
// register a scripted one in its place.

#include <windows.h>

#include <string>

class MountCallsIntf {
public:
    virtual ~MountCallsIntf() = default;

    // Makes sure the mount service is installed and running; FALSE on failure.
    virtual BOOL EnsureMountService() = 0;
    // Makes sure the mount driver runs; FALSE on failure with the service's
    // Windows error code in `error` (1058 disabled, 1072 marked for deletion).
    virtual BOOL EnsureMountDriver(DWORD& error) = 0;
    // Connects the image to a free drive, opens it in Explorer and wakes the
    // tray program; the drive index (0 when nothing could be asked).
    virtual int Mount(const std::wstring& imagePath) = 0;
    // The index (3-26) of the drive that holds exactly this image, else 0.
    virtual int FindMountedDrive(const std::wstring& imagePath) = 0;
    // How many drives are listed as mounted.
    virtual int CountMountedDrives() = 0;
    // Opens the drive ('A' + index) in a new Explorer window.
    virtual void OpenDriveInExplorer(int driveIndex) = 0;
};

// The process's mount operations: the one registered last, or null.
MountCallsIntf* GetMountCalls();
// Null takes the registration back.
void SetMountCalls(MountCallsIntf* calls);
