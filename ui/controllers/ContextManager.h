#pragma once
// The mode controller of the shell-command mode: one command from a request
// section below Context. So far it keeps the section it was given and the
// start mode it was started in; reading and running the command come later.

#include "ui/controllers/ModeManager.h"

#include <string>

namespace Context {

class Manager : public ModeManager {
public:
    Manager();
    ~Manager() override;

    // The request section's id, given before Start.
    void SetSectionName(const std::wstring& name) { sectionName_ = name; }
    const std::wstring& GetSectionName() const { return sectionName_; }
    // The digest the command line gave with the section ("/digest="); empty
    // when none.
    void SetRequestDigest(const std::wstring& digest) { requestDigest_ = digest; }
    const std::wstring& GetRequestDigest() const { return requestDigest_; }

    // Records the start mode the mediator decided.
    Base::ResultWord Start() override;
    // The mode's windows come later; nothing stops the start yet.
    Base::ResultWord CreateUI() override { return Base::Result::Success; }

    // The options dialog, modal, opened at the page (0 to 5).
    void ShowOptions(int page) override;

    int GetStartedMode() const { return startedMode_; }
    bool IsStarted() const { return started_; }

private:
    std::wstring sectionName_;
    std::wstring requestDigest_;
    int startedMode_ = 0;
    bool started_ = false;
};

// The shell-command controller of the process, for the engine-event
// handlers; null while none exists.
Manager* GetController();

} // namespace Context
