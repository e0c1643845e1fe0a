#pragma once
// Start-up maintenance that runs between the creation of the managers and a
// start mode's own work. So far: carrying the settings of earlier versions
// into the option table.

class EnvironmentManager;

class Preprocessor {
public:
    explicit Preprocessor(EnvironmentManager& settings);
    virtual ~Preprocessor() = default;

    Preprocessor(const Preprocessor&) = delete;
    Preprocessor& operator=(const Preprocessor&) = delete;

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
