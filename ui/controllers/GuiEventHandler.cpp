/*
 * Connects the shared event handling to the GUI controller, which may be null.
 */
#include "ui/controllers/GuiEventHandler.h"

#include "ui/controllers/GuiManager.h"

namespace GUI {

ModeManager* EventHandler::Controller() const
{
    return GetController();
}

} // namespace GUI
