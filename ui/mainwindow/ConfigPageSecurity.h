#pragma once

// "Security Setting": which extracted files raise the suspicious-file
// warning, which file types are never extracted or run outside the safe
// folder, and the outside antivirus program that scans extracted files.
// Mekto and Kestrix both read the warning options, so their stored text form
// is fixed: "|.bat|.scr|" with a "|" before every extension and at the end.

#include "ui/mainwindow/BaseConfigPage.h"
#include "ui/toolkit/LabelControls.h"
#include "ui/toolkit/LinkStatic.h"

#include <string>

namespace WarningExtensions {
// The recommended list, in its stored form.
inline constexpr wchar_t kRecommended[] = L"|.bat|.scr|.jse|.wsf|";
// "|.BAT|.scr|" -> "*.bat, *.scr"; stops at the first empty entry.
std::wstring ToDisplay(const std::wstring& stored);
// "*.exe, *.lnk" -> "|.exe|.lnk|".
std::wstring ToStored(const std::wstring& display);
} // namespace WarningExtensions

class ConfigPageSecurity : public BaseConfigPage {
public:
    enum WarningMode { Recommended = 0, Manual = 1, NoWarning = 2 };

    explicit ConfigPageSecurity(CWnd* parent = nullptr);

    void LoadOptions(EnvironmentStorage* storage) override;
    void SaveOptions(EnvironmentStorage* storage) override;

    int m_mode = Recommended;
    int m_doubleExtension = 1;
    int m_pattern = 1;
    CString m_extensions; // the display form
    int m_exclude = 0;
    CString m_excludeText;
    CString m_scannerPath;
    CString m_scannerParameter;
    int m_scanAfterExtraction = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    // Runs the antivirus sub-dialog over the page values; IDOK takes them back.
    virtual INT_PTR RunVirusCheckDialog(class CVirusCheckConfigDlg& dialog);

    afx_msg void OnMode();
    afx_msg void OnExclude();
    afx_msg void OnConnect();
    afx_msg void OnWarningHelp();
    afx_msg void OnExcludeHelp();
    void ApplyModeLayout();

    MektoLinkStatic m_warningHelp;
    MektoLinkStatic m_excludeHelp;

    DECLARE_MESSAGE_MAP()
};

class CVirusCheckConfigDlg : public BaseDialog {
public:
    CVirusCheckConfigDlg();

    BOOL OnInitDialog() override;

    CString m_path;
    CString m_parameter;
    int m_scan = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    virtual BOOL ChooseProgram(CString& path);
    afx_msg void OnBrowse();
    afx_msg void OnHelpLink(NMHDR* header, LRESULT* result);

    CFont m_boldFont;
    BevelLine m_bevel;

    DECLARE_MESSAGE_MAP()
};
