#pragma once
// Mekto's machine-wide Default Programs registration, which lets Windows
// offer it in its Default Programs and Open With lists, and the system
// windows where the user makes Mekto the program that opens archives.

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commands/ThreadBase.h"

class CWnd;

// Writes and removes the registration below HKEY_LOCAL_MACHINE. The callers
// check administrator rights first; every operation answers plain success.
class DefaultProgramsRegistrar {
public:
    DefaultProgramsRegistrar();
    ~DefaultProgramsRegistrar();
    DefaultProgramsRegistrar(const DefaultProgramsRegistrar&) = delete;
    DefaultProgramsRegistrar& operator=(const DefaultProgramsRegistrar&) = delete;

    // The extension in lower case with its dot.
    void AddExtension(const std::wstring& extension, bool inDefaultSet);
    const std::vector<std::pair<std::wstring, bool>>& GetExtensions() const { return extensions_; }

    bool RegisterApplication();
    bool UnregisterApplication();
    // False when the key or the description cannot be written; then nothing
    // else is.
    bool WriteCapabilities();
    bool WriteFileAssociations();
    bool DeleteCapabilities();
    void WriteOpenWithProgids();
    // Keeps an extension's list while another program's value is left in it.
    void RemoveOpenWithProgids();

    const std::wstring& GetApplicationName() const { return applicationName_; }
    const std::wstring& GetCapabilitiesPath() const { return capabilitiesPath_; }

private:
    std::wstring ProgIdOf(const std::wstring& extension) const { return applicationName_ + extension; }

    std::wstring applicationName_;
    std::wstring productKeyPath_;
    std::wstring capabilitiesPath_;
    std::vector<std::pair<std::wstring, bool>> extensions_;
    bool comStarted_ = false;
};

// Deletes `subKey` below `parent` with everything under it, in the registry
// view of the parent's access; ERROR_SUCCESS or the first error.
LONG DeleteRegistryKeyTree(HKEY parent, const wchar_t* subKey, REGSAM parentAccess);

// The short worker behind the wait dialog that opens the system's advanced
// association window before Windows 10. It posts 32805 to the dialog with 1
// when the window opened, 0 otherwise.
class DefaultProgramsThread : public ThreadBase {
public:
    struct Request {
        std::wstring applicationName;
        // The wait dialog's, which has a window only once it shows.
        JobReportWindow window;
    };

    DefaultProgramsThread() = default;
    ~DefaultProgramsThread() override { EndThread(); }

    std::uint32_t Run() override;
    // A Request.
    void SetRequest(const void* request) override;

private:
    Request request_;
};

// The Default Programs page on Windows 10 and later; before, the advanced
// association window, opened on a worker while a wait dialog shows.
void OpenDefaultPrograms(HWND owner);
// Runs the system folder's control.exe on the Default Programs page; what
// the start answers is not looked at.
void ShowDefaultProgramsControlPanel(HWND owner);
// The settings page of default apps, through the Windows folder's explorer.exe.
void ShowDefaultAppsSettings(HWND owner);
