#pragma once

// "File Association" in its four forms, of which the options dialog creates
// the one that suits the running Windows: the classic page with a check box
// per extension (before Windows 8), the pages that send the user to the
// system's default-program settings (Windows 8 to 10 before build 16299
// update 309), and the later Windows 10 page that offers the extensions
// again but cannot take an existing association away.

#include "ui/mainwindow/BaseConfigPage.h"
#include "ui/toolkit/LabelControls.h"
#include "ui/toolkit/LinkStatic.h"

#include <array>

inline constexpr int kAssociationCount = 42;
inline constexpr std::uint32_t kFirstAssociationOption = 18;

// The live settings learn from the system which extensions it opens with Mekto.
void RefreshLiveAssociationFlags();

// The notification check box of the first three pages stands for option 60:
// on when the option is 0; turning it off stores 2.
class AssociationNotifyPage : public BaseConfigPage {
public:
    using BaseConfigPage::BaseConfigPage;
    void OnPageShown() override;

    int m_notify = 1;

protected:
    void LoadNotify(EnvironmentStorage* storage);
    // Writes option 60 to the storage and at once to the registry, only when
    // the box changed since the load.
    void SaveNotify(EnvironmentStorage* storage);

    int m_notifySnapshot = 1;
};

class ConfigPage2 : public AssociationNotifyPage {
public:
    explicit ConfigPage2(CWnd* parent = nullptr);

    void LoadOptions(EnvironmentStorage* storage) override;
    void SaveOptions(EnvironmentStorage* storage) override;

    std::array<int, kAssociationCount> m_values {};

    // The new "UnassociateExtensions" text from the old one and the change of
    // each box since the load.
    static std::wstring RebuildUnassociated(const std::wstring& old, const std::array<int, kAssociationCount>& values,
        const std::array<int, kAssociationCount>& snapshot);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnAll();

    std::array<int, kAssociationCount> m_snapshot {};
    MektoGroupBox m_group;

    DECLARE_MESSAGE_MAP()
};

class ConfigPage2ExtUI : public AssociationNotifyPage {
public:
    explicit ConfigPage2ExtUI(CWnd* parent = nullptr);

    void LoadOptions(EnvironmentStorage* storage) override;
    void SaveOptions(EnvironmentStorage* storage) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnDefaultPrograms();

    DECLARE_MESSAGE_MAP()
};

class ConfigPage2Win10 : public AssociationNotifyPage {
public:
    explicit ConfigPage2Win10(CWnd* parent = nullptr);

    void LoadOptions(EnvironmentStorage* storage) override;
    void SaveOptions(EnvironmentStorage* storage) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    afx_msg void OnSetAssociation();
    afx_msg void OnLearnMore();

    MektoLinkStatic m_link;

    DECLARE_MESSAGE_MAP()
};

class ConfigPage2Win10RS3 : public BaseConfigPage {
public:
    explicit ConfigPage2Win10RS3(CWnd* parent = nullptr);

    void LoadOptions(EnvironmentStorage* storage) override;
    void SaveOptions(EnvironmentStorage* storage) override;
    void OnPageShown() override;

    std::array<int, kAssociationCount> m_values {};

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void InitControls() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnAll();
    afx_msg void OnOpenSettings();

    std::array<int, kAssociationCount> m_snapshot {};
    MektoLinkStatic m_link;
    MektoGroupBox m_group;

    DECLARE_MESSAGE_MAP()
};
