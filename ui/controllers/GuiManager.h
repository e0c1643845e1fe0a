#pragma once
// The mode controller of the main-window mode. So far it keeps what the
// mediator started it with; the main frame and its panels come later.

#include "ui/controllers/ModeManager.h"

namespace GUI {

class Manager : public ModeManager {
public:
    Manager();
    ~Manager() override;

    // Records the start mode the mediator decided.
    Base::ResultWord Start() override;
    // The mode's windows come later; nothing stops the start yet.
    Base::ResultWord CreateUI() override { return Base::Result::Success; }

    // The start mode at Start; 0 before.
    int GetStartedMode() const { return startedMode_; }

private:
    int startedMode_ = 0;
};

// The main-window controller of the process, for the engine-event handlers;
// null while none exists.
Manager* GetController();

} // namespace GUI
