/*
 * Implements the four variants of the file association page, of which ConfigDlg creates the one
 * that suits the running Windows. The classic and the RS3 page have a check box per extension and
 * compare m_values with m_snapshot, taken at each load, to tell what the user changed; the other
 * two send the user to the system's own settings. All but the RS3 page share the notify option
 * through AssociationNotifyPage. LoadOptions has to run before SaveOptions, because it sets the
 * snapshots that the saving compares with.
 */
#include "ui/mainwindow/ConfigPage2.h"

#include "app/DefaultPrograms.h"
#include "app/EnvironmentManager.h"
#include "app/EnvironmentStorage.h"
#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "app/ProductKeys.h"
#include "platform/RegistryHelper.h"
#include "resources/OptionIds.h"

namespace {

constexpr int kNotifyOn = 0;
constexpr int kNotifyOff = 2;

// The check boxes have consecutive ids in the order of the options: index 3 is control
// IDC_CFG2_FIRST_EXTENSION + 3 and option kFirstAssociationOption + 3.
UINT ExtensionControl(int index)
{
    return static_cast<UINT>(IDC_CFG2_FIRST_EXTENSION + index);
}

std::uint32_t AssociationOption(int index)
{
    return kFirstAssociationOption + static_cast<std::uint32_t>(index);
}

bool IsExtensionControl(UINT id)
{
    return id >= IDC_CFG2_FIRST_EXTENSION && id < IDC_CFG2_FIRST_EXTENSION + kAssociationCount;
}

// Only the check boxes the template has take part.
void ExchangeExtensions(CDataExchange* dx, std::array<int, kAssociationCount>& values)
{
    // An extension without a check box in the template keeps the value it already has, in both
    // directions of the exchange.
    for (int index = 0; index < kAssociationCount; ++index) {
        if (::GetDlgItem(dx->m_pDlgWnd->m_hWnd, static_cast<int>(ExtensionControl(index))))
            DDX_Check(dx, static_cast<int>(ExtensionControl(index)), values[static_cast<std::size_t>(index)]);
    }
}

void LoadExtensions(const EnvironmentStorage& storage, std::array<int, kAssociationCount>& values,
    std::array<int, kAssociationCount>& snapshot)
{
    // Values and snapshot start out equal, so a reload after a reset or an outside change makes
    // the new values the baseline for later comparisons.
    for (int index = 0; index < kAssociationCount; ++index) {
        const int on = storage.GetAssociationFlag(AssociationOption(index)) ? 1 : 0;
        values[static_cast<std::size_t>(index)] = on;
        snapshot[static_cast<std::size_t>(index)] = on;
    }
}

bool AllOn(const std::array<int, kAssociationCount>& values)
{
    for (const int value : values) {
        if (!value)
            return false;
    }
    return true;
}

} // namespace

// Shared by the first three pages.

void RefreshLiveAssociationFlags()
{
    // The refresh goes to the live settings and not to the dialog's working copy, so the check
    // boxes on the page do not change here. Without a mediator or a manager nothing happens.
    if (Mediator* mediator = Mediator::GetInstance(); mediator && mediator->GetEnvironmentManager())
        mediator->GetEnvironmentManager()->GetStorage().RefreshAssociationFlags();
}

void AssociationNotifyPage::OnPageShown()
{
    RefreshLiveAssociationFlags();
}

void AssociationNotifyPage::LoadNotify(EnvironmentStorage* storage)
{
    m_notify = storage->GetInt(Option::ExtensionCheckRule) == kNotifyOn ? 1 : 0;
    m_notifySnapshot = m_notify;
}

void AssociationNotifyPage::SaveNotify(EnvironmentStorage* storage)
{
    // Leaving an untouched option alone keeps a stored value that the check box cannot express: a
    // stored 1 loads as unchecked and stays 1, while a change by the user writes 0 or 2.
    if (m_notify == m_notifySnapshot)
        return;
    storage->SetInt(Option::ExtensionCheckRule, m_notify ? kNotifyOn : kNotifyOff);
    // The start-up check reads it even when the dialog's apply fails later.
    Base::RegistryHelper key;
    if (key.Open(kConfigKey, true))
        storage->WriteOption(key, Option::ExtensionCheckRule);
}

// The classic page.

BEGIN_MESSAGE_MAP(ConfigPage2, AssociationNotifyPage)
    ON_BN_CLICKED(IDC_CFG2_ALL, &ConfigPage2::OnAll)
END_MESSAGE_MAP()

ConfigPage2::ConfigPage2(CWnd* parent) : AssociationNotifyPage(IDD_CONFIG_ASSOCIATION, parent)
{
    // The page clips its children: the frame paints the white inside itself.
    m_group.m_paintParentBehind = FALSE;
}

void ConfigPage2::DoDataExchange(CDataExchange* dx)
{
    AssociationNotifyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_CFG2_GROUP, m_group);
    ExchangeExtensions(dx, m_values);
    DDX_Check(dx, IDC_CFG2_NOTIFY, m_notify);
}

void ConfigPage2::LoadOptions(EnvironmentStorage* storage)
{
    LoadExtensions(*storage, m_values, m_snapshot);
    LoadNotify(storage);
    PushValues();
}

BOOL ConfigPage2::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Keeps m_values in step with the extension boxes at each click. A click on the notify box
    // does not pass this test and is read later.
    if (HIWORD(wParam) == BN_CLICKED && IsExtensionControl(LOWORD(wParam)))
        UpdateData(TRUE);
    return AssociationNotifyPage::OnCommand(wParam, lParam);
}

void ConfigPage2::OnAll()
{
    // The controls are read first because UpdateData(FALSE) writes every value back: a change of
    // the notify box that was not read yet would be undone.
    UpdateData(TRUE);
    // One unchecked box is enough to check them all; the button clears them only when all are on.
    const int value = AllOn(m_values) ? 0 : 1;
    m_values.fill(value);
    UpdateData(FALSE);
}

// Builds the new list in option order, each name followed by a semicolon. An unchanged extension
// stays listed or unlisted as it was in the old list; a changed one is listed only when it is now
// off. With the names a, b and c and the old list "a;c;", turning a on, turning b off and leaving
// c alone gives "b;c;". Text in the old list that belongs to no association is dropped.
std::wstring ConfigPage2::RebuildUnassociated(const std::wstring& old,
    const std::array<int, kAssociationCount>& values, const std::array<int, kAssociationCount>& snapshot)
{
    std::wstring rebuilt;
    for (int index = 0; index < kAssociationCount; ++index) {
        const std::wstring entry = std::wstring(GetOptionInfo(AssociationOption(index))->valueName) + L";";
        const std::size_t at = static_cast<std::size_t>(index);
        const bool listed = values[at] == snapshot[at] ? old.find(entry) != std::wstring::npos : values[at] == 0;
        if (listed)
            rebuilt += entry;
    }
    return rebuilt;
}

void ConfigPage2::SaveOptions(EnvironmentStorage* storage)
{
    if (m_hWnd)
        UpdateData(TRUE);
    for (int index = 0; index < kAssociationCount; ++index)
        storage->SetAssociationFlag(AssociationOption(index), static_cast<std::uint32_t>(m_values[static_cast<std::size_t>(index)]));
    SaveNotify(storage);
    storage->SetString(Option::UnassociateExtensions,
        RebuildUnassociated(storage->GetString(Option::UnassociateExtensions), m_values, m_snapshot));
}

// Windows 8 and 8.1.

BEGIN_MESSAGE_MAP(ConfigPage2ExtUI, AssociationNotifyPage)
    ON_BN_CLICKED(IDC_CFG2_DEFAULT_PROGRAMS, &ConfigPage2ExtUI::OnDefaultPrograms)
END_MESSAGE_MAP()

ConfigPage2ExtUI::ConfigPage2ExtUI(CWnd* parent) : AssociationNotifyPage(IDD_CONFIG_ASSOCIATION_EXT_UI, parent) {}

void ConfigPage2ExtUI::DoDataExchange(CDataExchange* dx)
{
    AssociationNotifyPage::DoDataExchange(dx);
    DDX_Check(dx, IDC_CFG2_EXT_UI_NOTIFY, m_notify);
}

void ConfigPage2ExtUI::LoadOptions(EnvironmentStorage* storage)
{
    LoadNotify(storage);
    PushValues();
}

// The association flags in the storage stay untouched, since this page has no check boxes for
// them.
void ConfigPage2ExtUI::SaveOptions(EnvironmentStorage* storage)
{
    SaveNotify(storage);
}

void ConfigPage2ExtUI::OnDefaultPrograms()
{
    OpenDefaultPrograms(m_hWnd);
}

// Windows 10 before build 16299 update 309.

BEGIN_MESSAGE_MAP(ConfigPage2Win10, AssociationNotifyPage)
    ON_BN_CLICKED(IDC_CFG2_SET_ASSOCIATION, &ConfigPage2Win10::OnSetAssociation)
    ON_STN_CLICKED(IDC_CFG2_LEARN_MORE, &ConfigPage2Win10::OnLearnMore)
END_MESSAGE_MAP()

ConfigPage2Win10::ConfigPage2Win10(CWnd* parent)
    : AssociationNotifyPage(IDD_CONFIG_ASSOCIATION_WIN10, parent), m_link(FALSE, TRUE)
{
}

void ConfigPage2Win10::DoDataExchange(CDataExchange* dx)
{
    AssociationNotifyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_CFG2_LEARN_MORE, m_link);
    DDX_Check(dx, IDC_CFG2_WIN10_NOTIFY, m_notify);
}

void ConfigPage2Win10::InitControls()
{
    m_link.UpdateFonts();
    m_link.FitToText(TRUE);
}

void ConfigPage2Win10::LoadOptions(EnvironmentStorage* storage)
{
    LoadNotify(storage);
    PushValues();
}

void ConfigPage2Win10::SaveOptions(EnvironmentStorage* storage)
{
    SaveNotify(storage);
}

void ConfigPage2Win10::OnSetAssociation()
{
    ShowDefaultProgramsControlPanel(m_hWnd);
}

void ConfigPage2Win10::OnLearnMore()
{
    OpenPageOfString(IDS_CFG_ASSOCIATION_PAGE);
}

// Windows 10 build 16299 update 309 and later: the system no longer lets a
// program take an association away, so existing ones stay checked and locked.

BEGIN_MESSAGE_MAP(ConfigPage2Win10RS3, BaseConfigPage)
    ON_BN_CLICKED(IDC_CFG2_RS3_ALL, &ConfigPage2Win10RS3::OnAll)
    ON_STN_CLICKED(IDC_CFG2_OPEN_SETTINGS, &ConfigPage2Win10RS3::OnOpenSettings)
END_MESSAGE_MAP()

ConfigPage2Win10RS3::ConfigPage2Win10RS3(CWnd* parent)
    : BaseConfigPage(IDD_CONFIG_ASSOCIATION_RS3, parent), m_link(FALSE, TRUE)
{
    m_group.m_paintParentBehind = FALSE;
}

void ConfigPage2Win10RS3::DoDataExchange(CDataExchange* dx)
{
    BaseConfigPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_CFG2_OPEN_SETTINGS, m_link);
    DDX_Control(dx, IDC_CFG2_GROUP, m_group);
    ExchangeExtensions(dx, m_values);
    // This runs at every exchange and only locks boxes. While the window is being created the
    // snapshot is still all zero, so nothing is locked until LoadOptions fills it and calls
    // PushValues.
    for (int index = 0; index < kAssociationCount; ++index) {
        if (m_snapshot[static_cast<std::size_t>(index)])
            ::EnableWindow(::GetDlgItem(m_hWnd, static_cast<int>(ExtensionControl(index))), FALSE);
    }
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CFG2_RS3_ALL), AllOn(m_snapshot) ? FALSE : TRUE);
}

void ConfigPage2Win10RS3::InitControls()
{
    m_link.UpdateFonts();
    m_link.FitToText(TRUE);
}

void ConfigPage2Win10RS3::OnPageShown()
{
    RefreshLiveAssociationFlags();
}

void ConfigPage2Win10RS3::LoadOptions(EnvironmentStorage* storage)
{
    LoadExtensions(*storage, m_values, m_snapshot);
    // The exchange never enables an extension box, so one that was locked earlier and whose
    // association is now off has to be unlocked here.
    if (m_hWnd) {
        for (int index = 0; index < kAssociationCount; ++index) {
            if (!m_values[static_cast<std::size_t>(index)])
                ::EnableWindow(::GetDlgItem(m_hWnd, static_cast<int>(ExtensionControl(index))), TRUE);
        }
    }
    PushValues();
}

BOOL ConfigPage2Win10RS3::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && IsExtensionControl(LOWORD(wParam)))
        UpdateData(TRUE);
    return BaseConfigPage::OnCommand(wParam, lParam);
}

void ConfigPage2Win10RS3::OnAll()
{
    UpdateData(TRUE);
    // Going back to the snapshot instead of to zero keeps the locked boxes checked. With a
    // snapshot of 1, 0, 0 the first click gives 1, 1, 1 and the next one 1, 0, 0 again.
    if (AllOn(m_values))
        m_values = m_snapshot;
    else
        m_values.fill(1);
    UpdateData(FALSE);
}

void ConfigPage2Win10RS3::SaveOptions(EnvironmentStorage* storage)
{
    if (m_hWnd)
        UpdateData(TRUE);
    for (int index = 0; index < kAssociationCount; ++index) {
        const std::size_t at = static_cast<std::size_t>(index);
        // Locked boxes cannot be changed by the user, so a difference is an extension newly turned
        // on; for the others the storage keeps the flag it has.
        if (m_values[at] != m_snapshot[at])
            storage->SetAssociationFlag(AssociationOption(index), static_cast<std::uint32_t>(m_values[at]));
    }
}

void ConfigPage2Win10RS3::OnOpenSettings()
{
    ShowDefaultAppsSettings(m_hWnd);
}
