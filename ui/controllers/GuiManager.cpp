#include "ui/controllers/GuiManager.h"

#include "app/Mediator.h"

namespace GUI {

namespace {

Manager* g_controller = nullptr;

} // namespace

Manager::Manager()
{
    if (!g_controller)
        g_controller = this;
}

Manager::~Manager()
{
    if (g_controller == this)
        g_controller = nullptr;
}

Base::ResultWord Manager::Start()
{
    const Mediator* mediator = Mediator::GetInstance();
    startedMode_ = mediator ? mediator->GetStartMode() : 0;
    return ModeManager::Start();
}

Manager* GetController()
{
    return g_controller;
}

} // namespace GUI
