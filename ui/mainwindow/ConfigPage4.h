#pragma once

// "Compress": the default archive format, the test after compression and how
// its result shows, and where compression keeps its temporary files.

#include "ui/mainwindow/BaseConfigPage.h"

class ConfigPage4 : public BaseConfigPage {
public:
    explicit ConfigPage4(CWnd* parent = nullptr);

    void LoadOptions(EnvironmentStorage* storage) override;
    void SaveOptions(EnvironmentStorage* storage) override;

    int m_format = 0;
    int m_test = 0;
    int m_resultDisplay = 0;
    int m_tempIndex = 0;
    CString m_tempPath;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    afx_msg void OnTestChanged();
    afx_msg void OnTempChanged();
    void EnableResultRadios();
    void FillCombo(UINT id, UINT firstString, int count);
    // The formats offered as the default: those whose plug-in writes archives,
    // each row carrying its stored number.
    void FillFormatCombo();
    void ExchangeFormat(bool save);

    DECLARE_MESSAGE_MAP()
};
