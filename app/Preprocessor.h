#pragma once
// Start-up maintenance that runs between the creation of the managers and a
// start mode's own work. So far: carrying the settings of earlier versions
// into the option table; the mediator's steps answer success and change
// nothing yet.

class EnvironmentManager;

class Preprocessor {
public:
    explicit Preprocessor(EnvironmentManager& settings);
    virtual ~Preprocessor() = default;

    Preprocessor(const Preprocessor&) = delete;
    Preprocessor& operator=(const Preprocessor&) = delete;

    // The steps the mediator runs at start-up, in this order, stopping at the
    // first even word; Finish always runs last.
    int Initialize() { return 1; }
    int CheckInstallation() { return 1; }
    int ApplyAssociationPolicy() { return 1; }
    int Finish() { return 1; }
    // The installer's jobs after installing and before uninstalling.
    int Install() { return 1; }
    int Uninstall() { return 1; }
    // The disk-image mount driver the uninstaller removes.
    bool IsMountDriverInstalled() const { return false; }
    int RemoveMountDriver() { return 1; }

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

    EnvironmentManager& settings_;
};
