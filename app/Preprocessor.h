#pragma once
// Start-up maintenance that runs between the creation of the managers and a
// start mode's own work: it keeps the installation values and the program's
// file-type classes intact (relaunching itself elevated to repair them when
// it lacks the rights), asks whether Mekto should handle the archive types,
// does the installer's jobs and, last, shows the dialogs it deferred.

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MektoFileAssociation.h"

class DefaultProgramsRegistrar;
class EnvironmentManager;

class Preprocessor {
public:
    explicit Preprocessor(EnvironmentManager& settings);
    virtual ~Preprocessor();

    Preprocessor(const Preprocessor&) = delete;
    Preprocessor& operator=(const Preprocessor&) = delete;

    // The steps the mediator runs at start-up, in this order, stopping at the
    // first even word; Finish always runs last.
    int Initialize();
    // 0 when an elevated repair was needed and did not start.
    int CheckInstallation();
    int ApplyAssociationPolicy();
    void Finish();
    // The installer's jobs; 0 without administrator rights.
    int Install();
    int Uninstall();
    // The disk-image mount driver the uninstaller removes.
    bool IsMountDriverInstalled() const;
    int RemoveMountDriver();

    bool HasInstallValues() const;
    bool IsRegistrationIntact() const;
    void RepairRegistration();
    void RegisterProtectedFolderClass();
    // The user keeps the extension (lower case, with its dot) unassociated.
    bool IsExcluded(const std::wstring& extension) const;
    void WriteInstallValues();
    bool InstallValuesMatch() const;
    void CopyInstallValuesToUser();

    // The association prompts; each answers 0 when "Mekto_Notifier" is to
    // be signalled.
    int PromptLegacy(int rule);
    bool HasUnassociatedDefault() const;
    int ShowAssociationDialog();
    int PromptWindows8();
    // The default-set extensions Windows does not open with Mekto, without dots.
    std::vector<std::wstring> CollectUnassociated() const;
    int ShowUnassociatedDialog(const std::vector<std::wstring>& extensions);
    int CheckWindows10(int rule);
    int ApplyAssociationDefaults(bool defaultSetOnly);
    void RemoveAssociations();

    DefaultProgramsRegistrar* GetRegistrar() const { return registrar_.get(); }
    const std::wstring& GetExcludedExtensions() const { return excluded_; }
    bool WillOpenDefaultPrograms() const { return openDefaultPrograms_; }
    bool WillShowAssociationHelp() const { return showAssociationHelp_; }
    bool InstallValuesMatched() const { return installValuesMatch_; }

    // Administrator rights as the start-up checks them; tests stand in for a
    // process without them (Wine's processes always have them). Empty asks
    // the system again.
    static bool HasAdministratorRights();
    static void SetAdministratorRightsForTesting(std::optional<bool> rights);

    // Moves the values of the old Main, LastState\ExtractDialog, ShellMenu and
    // Config keys into the options and removes them; 1.
    int MigrateOldSettings();
    // An old "close when done" setting for extraction turns off opening the
    // target folder afterwards.
    void MigrateAutoClose();
    // Turns the old per-type warning switches into the list of warned
    // extensions, once per user.
    void MigrateWarningExtensions();

private:
    void MigrateMainKey();
    void MigrateExtractDialogKey();
    void MigrateShellMenuKey();
    void MigrateConfigKey();

    // The program folder without a trailing backslash, and the version the
    // installation values record.
    std::wstring ProgramFolder() const;
    std::wstring ProductVersion() const;
    static void SignalNotifier();

    EnvironmentManager& settings_;
    MektoFileAssociation association_;
    bool installValuesPresent_ = false;
    bool registrationIntact_ = false;
    bool installValuesMatch_ = false;
    std::wstring excluded_;
    std::unique_ptr<DefaultProgramsRegistrar> registrar_;
    bool openDefaultPrograms_ = false;
    bool showAssociationHelp_ = false;
};
