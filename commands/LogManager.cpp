#include "commands/LogManager.h"

#include <algorithm>

void LogManager::AddListener(LogListenerIntf* listener)
{
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void LogManager::RemoveListener(LogListenerIntf* listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void LogManager::NotifyListeners()
{
    for (LogListenerIntf* listener : listeners_)
        listener->RefreshLog();
}
