#pragma once

// "Explorer Menu": what double-clicking an archive does and which commands
// File Explorer's context menu offers. The context-menu choices exist three
// times in the settings: the effective set the shell extension reads, and a
// set kept for each state of "Peek in Archive by Actual Information of File";
// the sub-pages show the set of the current state, switching the state swaps
// the sets, and OK copies the shown set into the effective one.

#include "ui/mainwindow/BaseConfigPage.h"
#include "ui/toolkit/PanelControls.h"

#include <cstdint>
#include <vector>

// One tab of context-menu check boxes. Each box stands for three options:
// the effective one, the one kept for the smart header on and the one kept
// for it off.
class ConfigSubPage : public BaseConfigPage {
public:
    struct Item {
        UINT controlId;
        std::uint32_t effective;
        std::uint32_t keptOn;
        std::uint32_t keptOff;
    };

    ConfigSubPage(UINT templateId, std::vector<Item> items);

    void LoadOptions(EnvironmentStorage* storage) override;
    void SaveOptions(EnvironmentStorage* storage) override;
    // The values from, or into, the set kept for a smart-header state.
    void LoadSet(const EnvironmentStorage& storage, bool smartHeaderOn);
    void StoreSet(EnvironmentStorage& storage, bool smartHeaderOn) const;

    const std::vector<Item>& Items() const { return m_items; }
    std::vector<int> m_values;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);

    std::vector<Item> m_items;

    DECLARE_MESSAGE_MAP()
};

class ConfigPage3_1 : public ConfigSubPage {
public:
    ConfigPage3_1();
};

class ConfigPage3_2 : public ConfigSubPage {
public:
    ConfigPage3_2();
};

class ConfigPage3_3 : public ConfigSubPage {
public:
    ConfigPage3_3();
    // The administrator item follows user account control.
    void EnableChildren(BOOL enable) override;
};

class ConfigPage3 : public BaseConfigPage {
public:
    explicit ConfigPage3(CWnd* parent = nullptr);

    void LoadOptions(EnvironmentStorage* storage) override;
    void SaveOptions(EnvironmentStorage* storage) override;

    void StoreSubPageSet(ConfigSubPage& page, bool smartHeaderOn);
    void LoadSubPageSet(ConfigSubPage& page, bool smartHeaderOn);
    // Registers or unregisters the legacy context-menu handler in the program
    // folder; 1 when its export answered 0.
    static int RegisterLegacyHandler(bool register_);

    ConfigSubPage* SubPage(int index);

    int m_doubleClickType = 0;
    int m_useContextMenu = 1;
    int m_cascade = 0;
    int m_smartHeader = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    void OnDialogDestroy() override;
    afx_msg void OnUseContextMenu();
    afx_msg void OnSmartHeader();
    // The selected radio's index, -1 for none.
    int SelectedDoubleClickType() const;
    void ShowDoubleClickType();

    ConfigPage3_1 m_archives;
    ConfigPage3_2 m_files;
    ConfigPage3_3 m_others;
    PanelWnd m_panel;
    MektoTabCtrl m_tabs;
    int m_useContextMenuSnapshot = 1;
    EnvironmentStorage* m_loadedFrom = nullptr;

    DECLARE_MESSAGE_MAP()
};
