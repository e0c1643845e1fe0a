#pragma once
// The settings manager: owns the storage every part of the program reads its
// options from, loads it at start, writes it back at exit and offers setters
// that write one changed option to the registry at once. It also keeps the
// State key open for the remembered window placements.

#include <cstdint>
#include <string>

#include "app/EnvironmentStorage.h"
#include "commands/ManagerBase.h"
#include "platform/RegistryHelper.h"

class EnvironmentManager : public ManagerBase {
public:
    explicit EnvironmentManager(Mediator* owner);
    ~EnvironmentManager() override;

    // The manager's Initialize and Shutdown.
    void Initialize(Base::ResultWord& result) override;
    void Shutdown() override;

    int Load();
    // Writes back what this process changed, unless saving is off.
    void Save();

    // Off in the modes that must not leave settings behind (uninstall).
    void SetSavingEnabled(bool enabled) { savingEnabled_ = enabled ? 1 : 0; }
    bool IsSavingEnabled() const { return savingEnabled_ != 0; }

    std::uint32_t GetBool(std::uint32_t id) const { return storage_.GetBool(id); }
    std::int32_t GetInt(std::uint32_t id) const { return storage_.GetInt(id); }
    std::wstring GetString(std::uint32_t id) const { return storage_.GetString(id); }

    // Store the value when the option has that type, then write the option's
    // current value to the registry at once.
    void SetBool(std::uint32_t id, std::uint32_t value);
    void SetInt(std::uint32_t id, std::int32_t value);
    void SetString(std::uint32_t id, const std::wstring& text);

    EnvironmentStorage& GetStorage() { return storage_; }
    const EnvironmentStorage& GetStorage() const { return storage_; }
    Base::RegistryHelper& GetStateKey() { return stateKey_; }

private:
    void WriteNow(std::uint32_t id);
    bool IsConfigOpen() const { return !configKey_.GetPath().IsEmpty(); }

    std::uint32_t savingEnabled_ = 1;
    EnvironmentStorage storage_;
    Base::RegistryHelper stateKey_;
    Base::RegistryHelper configKey_;
};
