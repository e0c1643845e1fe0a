#pragma once

// The self-extractor dialog, which collects what turns an archive into a
// self-extracting program (KOB data behind the stub program of the program
// folder), and the prompt shown when the self-extractor's file exists.

#include "ui/dialogs/SplitSizeChooser.h"
#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/LabelControls.h"
#include "ui/toolkit/LinkStatic.h"

#include <cstdint>
#include <string>

class MakeSfxDlg : public BaseDialog {
public:
    // The message the plug-in loader posts when the formats are known.
    static constexpr UINT kPluginsLoadedMessage = WM_USER + 10;
    static constexpr UINT_PTR kRunAfterTimer = 1;

    MakeSfxDlg();
    explicit MakeSfxDlg(const std::wstring& archive);

    std::wstring GetArchivePath() const { return archivePath.GetString(); }
    std::wstring GetTargetPath() const { return targetPath.GetString(); }
    std::wstring GetTitle() const { return title.GetString(); }
    std::wstring GetDefaultFolder() const { return defaultFolder.GetString(); }
    std::wstring GetRunAfterCommand() const { return runAfterCommand.GetString(); }
    std::wstring GetPassword() const { return password.GetString(); }
    // What the self-extractor puts in front of the archive data: the stub
    // and its information block; 0 when the stub cannot be opened.
    std::uint32_t GetSfxOverhead() const;

    // Tests keep their own stub; empty is the program's folder.
    static void SetStubFolderForTesting(const std::wstring& folder);

    CString archivePath;
    CString targetPath;
    CString title;
    CString defaultFolder;
    CString runAfterCommand;
    CString password;
    BOOL autoExtract = FALSE;
    BOOL deleteAfterRun = FALSE;
    int encryptionIndex = -1;
    int unitIndex = 0;
    std::int64_t splitSize = 0;
    BOOL archiveFixed = FALSE;
    BOOL archiveToBeCreated = FALSE;
    BOOL targetChosenInSaveDialog = FALSE;
    BOOL waitingForPlugins = FALSE;

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void SetupAnchors() override;
    void InitControls() override;
    void OnApply(BOOL* keepOpen) override;
    void OnDialogDestroy() override;

    afx_msg LRESULT OnPluginsLoaded(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    afx_msg void OnRunAfterChanged();
    afx_msg void OnTimer(UINT_PTR timer);
    afx_msg void OnBrowseArchive();
    afx_msg void OnBrowseTarget();
    afx_msg void OnBrowseFolder();
    afx_msg void OnSetPassword();
    afx_msg void OnHelp();
    afx_msg void OnTargetEdited();
    afx_msg void OnPresetSelected();
    afx_msg void OnCustomSelected();

    SplitSizeChooser m_chooser;
    TitleGroup m_titles[7];
    BevelLine m_bevel;
    MektoLinkStatic m_helpLink {FALSE, TRUE};
    // Set while the dialog writes the target box itself.
    BOOL m_settingTarget = FALSE;

    DECLARE_MESSAGE_MAP()
};

// The free base name for a self-extractor of `fileCount` volumes in the
// folder (ending in a backslash): the name without its two extensions, or
// that base numbered " (2)", " (3)"... until none of its volume names
// ("<base>.vol1.exe", "<base>.vol2.kob"...) exists.
std::wstring UniqueSfxBaseName(const std::wstring& folder, int fileCount, const std::wstring& name);

class SfxReplaceDlg : public BaseDialog {
public:
    SfxReplaceDlg(std::wstring destination, int fileCount, CWnd* owner = nullptr);

    // The new self-extractor's full path after a rename.
    std::wstring GetTargetPath() const { return newName.GetString(); }

    int choice = 0; // 0 rename, 1 overwrite
    CString newName;
    std::wstring folder;
    int fileCount;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void SetupAnchors() override;
    void InitControls() override;
    void OnApply(BOOL* keepOpen) override;

    TitleGroup m_title;
    BevelLine m_bevel;

    DECLARE_MESSAGE_MAP()
};
