#include "ui/controllers/ContextManager.h"

#include "app/Mediator.h"
#include "ui/mainwindow/ConfigDlg.h"

namespace Context {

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
    started_ = true;
    return ModeManager::Start();
}

void Manager::ShowOptions(int page)
{
    ConfigDlg options(page, nullptr);
    options.DoModal();
}

Manager* GetController()
{
    return g_controller;
}

} // namespace Context
