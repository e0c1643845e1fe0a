#pragma once
// The values of every option of the option table, in memory: built-in
// defaults, reset groups, and reading or writing options through an open
// Config key. The settings manager owns the storage the program uses; the
// options dialog works on copies of it.
//
// Beside each value the storage remembers what the registry held for it when
// the option was last read or written, so that the program writes back at
// exit only what it changed itself and leaves other processes' changes alone.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "app/MektoFileAssociation.h"
#include "app/OptionTable.h"

namespace Base {
class RegistryHelper;
}

class EnvironmentManager;

class EnvironmentStorage {
public:
    EnvironmentStorage();
    virtual ~EnvironmentStorage();

    // Copies the values and what is known of the registry; the association
    // object and the column-change flags stay as they are.
    EnvironmentStorage& operator=(const EnvironmentStorage& other);
    EnvironmentStorage(const EnvironmentStorage&) = delete;

    // Getters answer 0, or no text, for an unset option or one of another type.
    std::uint32_t GetBool(std::uint32_t id) const;
    std::int32_t GetInt(std::uint32_t id) const;
    // An empty text for an option of another type; null when unset.
    const std::wstring* FindString(std::uint32_t id) const;
    std::wstring GetString(std::uint32_t id) const;
    // Whether Mekto should handle the extension of an association option.
    std::uint32_t GetAssociationFlag(std::uint32_t id) const;
    bool IsSet(std::uint32_t id) const;

    // In memory only; ignored for an option of another type.
    void SetBool(std::uint32_t id, std::uint32_t value);
    void SetInt(std::uint32_t id, std::int32_t value);
    void SetString(std::uint32_t id, const std::wstring& text);
    void SetAssociationFlag(std::uint32_t id, std::uint32_t value);

    void ResetToDefault(std::uint32_t id);
    void ResetGroup(std::uint32_t group);
    void RefreshAssociationFlags();

    // Through a key standing on Config.
    void ReadOption(Base::RegistryHelper& key, std::uint32_t id);
    void WriteOption(Base::RegistryHelper& key, std::uint32_t id);
    // 0 when applying the associations failed; nothing else is written then.
    int SaveAll(Base::RegistryHelper& key, bool applyAssociations);
    // Writes everything into Config and, on success, copies this storage
    // into the manager's.
    int SaveTo(EnvironmentManager& manager, bool applyAssociations);

    // True when the option has to be written back for the registry to hold
    // this storage's value: the value changed since it was read or written,
    // or the registry held no usable value of it then and still does not.
    // Association options are never written under Config.
    bool NeedsWriteBack(const Base::RegistryHelper& key, std::uint32_t id) const;

    // "ZIP", "KOB", "MKT" or "LZH" for the default archive format.
    std::wstring GetDefaultFormatName() const;
    std::wstring GetLastCompressFormat() const;
    // The folder to extract an archive to when the user did not choose one.
    std::wstring GetDefaultExtractFolder(const std::wstring& archivePath) const;

    bool IsCurrentAssociationMode() const { return currentAssociationMode_; }
    MektoFileAssociation& GetAssociation() { return association_; }

    // Set by the options dialog when the visibility of a list column (options
    // 5 to 15, in order) changed.
    std::uint32_t GetColumnChanged(std::size_t column) const;
    void SetColumnChanged(std::size_t column, std::uint32_t changed);

    // Called with the id after every value written to the registry.
    void SetWriteObserver(std::function<void(std::uint32_t)> observer) { writeObserver_ = std::move(observer); }

private:
    // Remembers the current value as what the registry holds; `usable` is
    // false when the registry held no value of the storage's own form.
    void NoteStored(std::uint32_t id, bool usable);
    void NoteWritten(std::uint32_t id);

    bool currentAssociationMode_;
    std::map<std::uint32_t, std::uint32_t> flags_;
    std::map<std::uint32_t, std::int32_t> numbers_;
    std::map<std::uint32_t, std::wstring> texts_;
    MektoFileAssociation association_;
    std::array<std::uint32_t, Option::ColumnSwitchCount> columnChanges_{};

    // The value each option had when it was last read or written; for an
    // option the registry lacked, the default it loaded as.
    std::map<std::uint32_t, std::uint32_t> storedFlags_;
    std::map<std::uint32_t, std::int32_t> storedNumbers_;
    std::map<std::uint32_t, std::wstring> storedTexts_;
    // Options whose registry value was missing, or not of the storage's own
    // form, when they were read.
    std::set<std::uint32_t> absentWhenRead_;

    std::function<void(std::uint32_t)> writeObserver_;
};

// Opens (creating) Config and reads every option into the storage; 1.
int LoadEnvironmentFromRegistry(EnvironmentStorage& storage);
