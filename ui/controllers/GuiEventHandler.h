#pragma once
// The engine-event handler of the main-window mode. Every main-window command
// holds one and registers it; it talks to the process's GUI::Manager.

#include "ui/controllers/EventHandlerBase.h"

namespace GUI {

class EventHandler : public EventHandlerBase {
public:
    EventHandler() = default;
    ~EventHandler() override = default;

protected:
    ModeManager* Controller() const override;
};

} // namespace GUI
