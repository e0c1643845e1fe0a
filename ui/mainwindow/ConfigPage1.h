#pragma once

// "View Option": what the main window shows, the archive list's columns and
// whether the task result window closes by itself.

#include "ui/mainwindow/BaseConfigPage.h"

#include <array>

class ConfigPage1 : public BaseConfigPage {
public:
    static constexpr int kValueCount = 18;

    explicit ConfigPage1(CWnd* parent = nullptr);

    void LoadOptions(EnvironmentStorage* storage) override;
    void SaveOptions(EnvironmentStorage* storage) override;

    // One per check box, by option id (0 to 17).
    std::array<int, kValueCount> m_values {};

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;

    // Options 0 to 16 as the first load found them.
    std::array<int, kValueCount - 1> m_snapshot {};
    BOOL m_firstLoad = TRUE;
};
