#include "ui/controllers/ModeManager.h"

#include <windows.h>

ModeManager::ModeManager() : systemCodePage_(::GetACP()) {}

ModeManager::~ModeManager() = default;

Base::ResultWord ModeManager::Start()
{
    return Initialize();
}

LRESULT ModeManager::HandleWorkerMessage(UINT, WPARAM, LPARAM)
{
    return 0;
}
