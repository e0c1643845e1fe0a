#include "app/EnvironmentManager.h"

#include <vector>

#include "app/ProductKeys.h"

EnvironmentManager::EnvironmentManager(Mediator* owner) : ManagerBase(owner)
{
    stateKey_.Open(kStateKey, true);
}

EnvironmentManager::~EnvironmentManager()
{
    if (IsInitialised()) {
        Shutdown();
        ClearInitialised();
    }
}

void EnvironmentManager::Initialize(Base::ResultWord& result)
{
    result = static_cast<Base::ResultWord>(Load());
}

void EnvironmentManager::Shutdown()
{
    Save();
}

int EnvironmentManager::Load()
{
    for (std::uint32_t group = 0; group <= OptionGroup::Last; ++group)
        storage_.ResetGroup(group);
    configKey_.Close();
    if (!configKey_.Open(kConfigKey, true))
        return 1;
    for (std::uint32_t id = 0; id < kOptionCount; ++id)
        storage_.ReadOption(configKey_, id);
    return 1;
}

void EnvironmentManager::Save()
{
    if (savingEnabled_ && IsConfigOpen()) {
        // Only what this process changed goes back: another copy of the
        // program, or its options dialog, may have saved newer values since
        // this one loaded, and stale values must not replace them.
        std::vector<std::uint32_t> changed;
        for (std::uint32_t id = 0; id < kOptionCount; ++id) {
            if (storage_.NeedsWriteBack(configKey_, id))
                changed.push_back(id);
        }
        for (std::uint32_t id : changed)
            storage_.WriteOption(configKey_, id);
        // The remembered state goes a second time, after everything else.
        for (std::uint32_t id : changed) {
            if (GetOptionInfo(id)->group >= 6)
                storage_.WriteOption(configKey_, id);
        }
    }
    configKey_.Close();
    stateKey_.Close();
}

void EnvironmentManager::WriteNow(std::uint32_t id)
{
    if (IsConfigOpen())
        storage_.WriteOption(configKey_, id);
}

void EnvironmentManager::SetBool(std::uint32_t id, std::uint32_t value)
{
    storage_.SetBool(id, value);
    WriteNow(id);
}

void EnvironmentManager::SetInt(std::uint32_t id, std::int32_t value)
{
    storage_.SetInt(id, value);
    WriteNow(id);
}

void EnvironmentManager::SetString(std::uint32_t id, const std::wstring& text)
{
    storage_.SetString(id, text);
    WriteNow(id);
}
