#include "ui/controllers/ModeManager.h"

#include <windows.h>

ModeManager::ModeManager() : systemCodePage_(::GetACP()) {}

ModeManager::~ModeManager() = default;
