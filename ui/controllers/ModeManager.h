#pragma once
// The mode controller shared by the main-window mode and the shell-command
// mode. So far it keeps what the archive commands read and write of it: the
// entry-name code-page choice of the current archive and the system's code
// page.

#include <cstdint>

class ModeManager {
public:
    // Entry-name code-page flags, as the commands store them.
    enum CodePageFlag : std::uint32_t {
        kCodePageSystem = 1,      // the system code page, chosen explicitly
        kCodePageAutomatic = 2,
        kCodePageOther = 4,       // a code page the user named
        kCodePageOem = 8,
        kCodePageUtf8 = 16,
    };

    ModeManager();
    ModeManager(const ModeManager&) = delete;
    ModeManager& operator=(const ModeManager&) = delete;
    virtual ~ModeManager();

    std::uint32_t GetEntryCodePageFlag() const { return entryCodePageFlag_; }
    void SetEntryCodePageFlag(std::uint32_t flag) { entryCodePageFlag_ = flag; }
    // The ANSI code page of the system, read once when the manager is made.
    std::uint32_t GetSystemCodePage() const { return systemCodePage_; }

private:
    std::uint32_t entryCodePageFlag_ = kCodePageAutomatic;
    std::uint32_t systemCodePage_;
};
