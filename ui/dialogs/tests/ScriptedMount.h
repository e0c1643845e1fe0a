#pragma once
// A mount connector that answers as the test says and notes each call; it
// takes the process's registration for its lifetime.

#include "app/MountCallsIntf.h"

#include <windows.h>

#include <string>
#include <vector>

namespace MektoTest {

// Answers as the test says and notes each call.
class ScriptedMount : public MountCallsIntf {
public:
    ScriptedMount() { SetMountCalls(this); }
    ~ScriptedMount() override { SetMountCalls(nullptr); }

    BOOL service = TRUE;
    BOOL driver = TRUE;
    DWORD driverError = 0;
    int mountedDrive = 0;
    int mountedCount = 0;
    std::vector<std::wstring> calls;
    // The dialog's window as the first step finds it.
    const CWnd* dialog = nullptr;
    LONG_PTR exStyle = 0;
    BOOL visible = TRUE;

    BOOL EnsureMountService() override
    {
        calls.push_back(L"service");
        if (dialog && dialog->m_hWnd) {
            exStyle = ::GetWindowLongPtrW(dialog->m_hWnd, GWL_EXSTYLE);
            visible = ::IsWindowVisible(dialog->m_hWnd);
        }
        return service;
    }
    BOOL EnsureMountDriver(DWORD& error) override
    {
        calls.push_back(L"driver");
        error = driverError;
        return driver;
    }
    int Mount(const std::wstring& imagePath) override
    {
        calls.push_back(L"mount " + imagePath);
        return 7;
    }
    int FindMountedDrive(const std::wstring& imagePath) override
    {
        calls.push_back(L"find " + imagePath);
        return mountedDrive;
    }
    int CountMountedDrives() override
    {
        calls.push_back(L"count");
        return mountedCount;
    }
    void OpenDriveInExplorer(int driveIndex) override { calls.push_back(L"open " + std::to_wstring(driveIndex)); }
};

} // namespace MektoTest
