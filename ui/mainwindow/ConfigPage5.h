#pragma once

// "Extract": the default extraction folder, the fast-extraction hand-off,
// the program that opens extracted files, and the history of recently used
// extraction folders.

#include "ui/mainwindow/BaseConfigPage.h"
#include "ui/toolkit/LinkStatic.h"

#include <string>

class ConfigPage5 : public BaseConfigPage {
public:
    explicit ConfigPage5(CWnd* parent = nullptr);

    void LoadOptions(EnvironmentStorage* storage) override;
    void SaveOptions(EnvironmentStorage* storage) override;

    // The folder items' texts with their tokens replaced by display names.
    static std::wstring ReplaceFolderTokens(std::wstring text);

    CString m_program;
    int m_smartTar = 1;
    int m_unknownOnly = 0;
    int m_folderIndex = 0;
    CString m_folderPath;
    int m_fast = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    virtual BOOL ChooseProgram(CString& path);

    afx_msg void OnBrowse();
    afx_msg void OnEraseHistory();
    afx_msg void OnHelp();
    afx_msg void OnProgramChanged();
    afx_msg void OnFolderChanged();
    void AppendOwnFolderItem();

    MektoLinkStatic m_help;

    DECLARE_MESSAGE_MAP()
};
