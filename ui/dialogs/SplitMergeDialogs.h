#pragma once

// The split and merge dialogs of the main window's archive tools: how the
// open archive is rewritten as a KOB archive in volumes, or an open split
// archive as one archive of a chosen format.

#include "ui/dialogs/SplitSizeChooser.h"
#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/LabelControls.h"

#include <cstdint>
#include <string>

class SplitArchiveDlg : public BaseDialog {
public:
    SplitArchiveDlg();

    CString archiveName;
    int presetIndex = -1;   // position in the KOB format's presets
    int unitIndex = 0;
    std::int64_t splitSize = 0;
    BOOL deleteSource = FALSE;
    CString password;
    int encryptionIndex = -1;
    BOOL targetChosenInSaveDialog = FALSE;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void OnApply(BOOL* keepOpen) override;

    afx_msg void OnBrowse();
    afx_msg void OnSetPassword();
    afx_msg void OnNameEdited();
    afx_msg void OnPresetSelected();
    afx_msg void OnCustomSelected();

    SplitSizeChooser m_chooser;
    TitleGroup m_titles[2];
    BevelLine m_bevel;
    BOOL m_settingName = FALSE;

    DECLARE_MESSAGE_MAP()
};

class CombineArchiveDlg : public BaseDialog {
public:
    CombineArchiveDlg();

    CString mergedName;
    std::int32_t formatIndex = -1; // in the engine's format collection
    CString formatName;
    int presetIndex = -1;
    BOOL deleteSplitFiles = FALSE;
    CString password;
    int encryptionIndex = -1;
    std::wstring baseName;
    std::wstring lastGeneratedName;
    BOOL targetChosenInSaveDialog = FALSE;

    void FillFormatList();
    void FillTypeList();
    void FixExtension();
    void SelectFormatByName();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void OnApply(BOOL* keepOpen) override;

    afx_msg void OnFormatSelected();
    afx_msg void OnNameEdited();
    afx_msg void OnBrowse();
    afx_msg void OnSetPassword();

    // The collection index of the chosen format entry, or -1.
    std::int32_t SelectedFormat() const;
    void ShowName(const std::wstring& name);

    TitleGroup m_titles[2];
    BevelLine m_bevel;
    BOOL m_settingName = FALSE;

    DECLARE_MESSAGE_MAP()
};
