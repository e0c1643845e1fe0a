#pragma once
// The mode controller shared by the main-window mode and the shell-command
// mode. So far it keeps what the archive commands read and write of it: the
// entry-name code-page choice of the current archive and the system's code
// page, and the progress sink of the self-extracting archive builder, which
// the modes fill.

#include "commands/SfxIntf.h"
#include "platform/ResultWords.h"

#include <windows.h>

#include <cstdint>

class ModeManager : public SfxIntf {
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
    ~ModeManager() override;

    // Builds the mode's user interface; the mediator calls it once after
    // making the manager. An even word means the mode has no window to run.
    virtual Base::ResultWord Start();
    // The mode's own set-up once its window exists.
    virtual Base::ResultWord Initialize() { return Base::Result::Success; }
    // Called by the mediator after a start-up that succeeded; nothing to do yet.
    virtual Base::ResultWord AfterStart() { return Base::Result::NotHandled; }
    // A worker-to-UI message the mediator's message window received; the
    // mediator lets the default procedure run afterwards whatever the answer.
    virtual LRESULT HandleWorkerMessage(UINT message, WPARAM first, LPARAM second);

    // The self-extractor's progress: nothing here.
    void BeginSfxProgress() override {}
    void ReportSfxProgress(std::uint64_t, std::uint64_t) override {}
    bool IsSfxCancelled() override { return false; }
    void EndSfxProgress() override {}

    std::uint32_t GetEntryCodePageFlag() const { return entryCodePageFlag_; }
    void SetEntryCodePageFlag(std::uint32_t flag) { entryCodePageFlag_ = flag; }
    // The ANSI code page of the system, read once when the manager is made.
    std::uint32_t GetSystemCodePage() const { return systemCodePage_; }

private:
    std::uint32_t entryCodePageFlag_ = kCodePageAutomatic;
    std::uint32_t systemCodePage_;
};
