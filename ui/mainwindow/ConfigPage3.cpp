/*
 * Moves the double-click choice and the context-menu choices between the settings storage and a
 * page that hosts three tabbed sub-pages. LoadOptions remembers the storage, fills the page's
 * members and hands the same storage to the sub-pages; SaveOptions pulls the controls back into
 * the members, writes them and lets each sub-page write its own boxes. The smart-header box does
 * not wait for SaveOptions: a click on it writes to the remembered storage at once. A context-menu
 * box that differs from its snapshot at saving also registers or unregisters a DLL in the program
 * folder.
 */
#include "ui/mainwindow/ConfigPage3.h"

#include "app/EnvironmentStorage.h"
#include "app/Mediator.h"
#include "platform/DynamicLibrary.h"
#include "platform/OsVersion.h"
#include "resources/OptionIds.h"
#include "ui/dialogs/DialogSupport.h"

namespace {

// The position in this array is the value stored under Option::SpeedExtractorType, so reordering
// the radios would change what existing settings mean.
constexpr UINT kDoubleClickRadios[] = {IDC_CFG3_OPEN, IDC_CFG3_SHOW_MENU, IDC_CFG3_EXTRACT_DEFAULT};

using Item = ConfigSubPage::Item;

} // namespace

// A tab of context-menu check boxes.

BEGIN_MESSAGE_MAP(ConfigSubPage, BaseConfigPage)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

ConfigSubPage::ConfigSubPage(UINT templateId, std::vector<Item> items)
    : BaseConfigPage(templateId, nullptr), m_values(items.size(), 0), m_items(std::move(items))
{
}

void ConfigSubPage::DoDataExchange(CDataExchange* dx)
{
    BaseConfigPage::DoDataExchange(dx);
    // m_values runs parallel to m_items, entry i holding the box of item i; the constructor gives
    // both the same length.
    for (std::size_t i = 0; i < m_items.size(); ++i)
        DDX_Check(dx, static_cast<int>(m_items[i].controlId), m_values[i]);
}

HBRUSH ConfigSubPage::OnCtlColor(CDC* dc, CWnd*, UINT)
{
    // Text is drawn on the device context's own background colour and not on the brush, so both
    // have to be white. The stock brush belongs to the system and needs no deleting.
    dc->SetBkColor(RGB(255, 255, 255));
    return static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
}

void ConfigSubPage::LoadSet(const EnvironmentStorage& storage, bool smartHeaderOn)
{
    // Only a kept set is read here, not the effective options. For the item with 65, 82 and 99
    // this reads option 82 with the smart header on and option 99 with it off.
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_values[i] = storage.GetBool(smartHeaderOn ? m_items[i].keptOn : m_items[i].keptOff) ? 1 : 0;
}

void ConfigSubPage::StoreSet(EnvironmentStorage& storage, bool smartHeaderOn) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        storage.SetBool(smartHeaderOn ? m_items[i].keptOn : m_items[i].keptOff, static_cast<std::uint32_t>(m_values[i]));
}

void ConfigSubPage::LoadOptions(EnvironmentStorage* storage)
{
    LoadSet(*storage, storage->GetBool(Option::UseSmartHeaderCheck) != 0);
    PushValues();
}

void ConfigSubPage::SaveOptions(EnvironmentStorage* storage)
{
    // The state comes from the storage and not from a control, so UseSmartHeaderCheck must be up
    // to date there before this runs; otherwise the values would land in the other state's set.
    const bool smartHeaderOn = storage->GetBool(Option::UseSmartHeaderCheck) != 0;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        storage->SetBool(m_items[i].effective, static_cast<std::uint32_t>(m_values[i]));
    StoreSet(*storage, smartHeaderOn);
}

ConfigPage3_1::ConfigPage3_1()
    : ConfigSubPage(IDD_CONFIG_EXPLORER_ARCHIVES,
          {{IDC_CFG3_EXTRACT_MEKTO, 65, 82, 99}, {IDC_CFG3_EXTRACT_HERE, 66, 83, 100},
              {IDC_CFG3_EXTRACT_NAMED, 67, 84, 101}, {IDC_CFG3_ARCHIVE_COMPRESS, 68, 85, 102},
              {IDC_CFG3_ARCHIVE_COMPRESS_NAMED, 69, 86, 103}, {IDC_CFG3_PREVIEW, 70, 87, 104},
              {IDC_CFG3_SMART_EXTRACT, 71, 88, 105}, {IDC_CFG3_SAFE_FOLDER, 72, 89, 106}})
{
    // The last item, IDC_CFG3_SAFE_FOLDER, starts checked until a load replaces the value. An item
    // appended after it would take over this start value.
    m_values.back() = 1;
}

ConfigPage3_2::ConfigPage3_2()
    : ConfigSubPage(IDD_CONFIG_EXPLORER_FILES,
          {{IDC_CFG3_FILES_COMPRESS, 74, 91, 108}, {IDC_CFG3_FILES_COMPRESS_NAMED, 75, 92, 109},
              {IDC_CFG3_FILES_SEPARATELY, 76, 93, 110}})
{
}

ConfigPage3_3::ConfigPage3_3()
    : ConfigSubPage(IDD_CONFIG_EXPLORER_OTHERS,
          {{IDC_CFG3_NEW_FOLDER, 77, 94, 111}, {IDC_CFG3_SFX, 78, 95, 112}, {IDC_CFG3_MAIL, 79, 96, 113},
              {IDC_CFG3_ADMIN, 80, 97, 114}, {IDC_CFG3_MOUNT, 81, 98, 115}})
{
}

void ConfigPage3_3::EnableChildren(BOOL enable)
{
    // The base call goes first, so that the administrator item's own state is set last and stands.
    ConfigSubPage::EnableChildren(enable);
    // Without user account control there is no administrator to ask for.
    if (CWnd* admin = GetDlgItem(IDC_CFG3_ADMIN))
        admin->EnableWindow(enable && IsUacEnabled() ? TRUE : FALSE);
}

// The page.

BEGIN_MESSAGE_MAP(ConfigPage3, BaseConfigPage)
    ON_BN_CLICKED(IDC_CFG3_USE_MENU, &ConfigPage3::OnUseContextMenu)
    ON_BN_CLICKED(IDC_CFG3_SMART_HEADER, &ConfigPage3::OnSmartHeader)
END_MESSAGE_MAP()

ConfigPage3::ConfigPage3(CWnd* parent) : BaseConfigPage(IDD_CONFIG_EXPLORER, parent) {}

// Gives null outside 0 to 2; the loops of this page stay inside that range and use the result
// unchecked.
ConfigSubPage* ConfigPage3::SubPage(int index)
{
    switch (index) {
    case 0:
        return &m_archives;
    case 1:
        return &m_files;
    case 2:
        return &m_others;
    default:
        return nullptr;
    }
}

int ConfigPage3::SelectedDoubleClickType() const
{
    for (int index = 0; index < 3; ++index) {
        if (IsDlgButtonChecked(static_cast<int>(kDoubleClickRadios[index])) == BST_CHECKED)
            return index;
    }
    return -1;
}

void ConfigPage3::ShowDoubleClickType()
{
    for (int index = 0; index < 3; ++index)
        CheckDlgButton(static_cast<int>(kDoubleClickRadios[index]), index == m_doubleClickType ? BST_CHECKED : BST_UNCHECKED);
}

void ConfigPage3::DoDataExchange(CDataExchange* dx)
{
    BaseConfigPage::DoDataExchange(dx);
    // These two calls attach m_tabs and m_panel to their windows, which InitControls relies on
    // when it adds pages and tabs.
    DDX_Control(dx, IDC_CFG3_TABS, m_tabs);
    DDX_Control(dx, IDC_CFG3_PANEL, m_panel);
    DDX_Check(dx, IDC_CFG3_USE_MENU, m_useContextMenu);
    DDX_Check(dx, IDC_CFG3_CASCADE, m_cascade);
    DDX_Check(dx, IDC_CFG3_SMART_HEADER, m_smartHeader);
    if (!dx->m_bSaveAndValidate) {
        ShowDoubleClickType();
        return;
    }
    // With a stored type outside the three and no radio chosen, it stays.
    if (const int selected = SelectedDoubleClickType(); selected >= 0)
        m_doubleClickType = selected;
}

void ConfigPage3::InitControls()
{
    WhitenTitles({IDC_CFG3_DOUBLE_CLICK_TITLE, IDC_CFG3_MENU_TITLE});
    constexpr UINT templates[] = {IDD_CONFIG_EXPLORER_ARCHIVES, IDD_CONFIG_EXPLORER_FILES, IDD_CONFIG_EXPLORER_OTHERS};
    for (int index = 0; index < 3; ++index) {
        ConfigSubPage* page = SubPage(index);
        if (page->Create(templates[index], &m_tabs))
            m_panel.AddPage(page);
    }
    // The tab index doubles as the panel's page index, so the titles have to follow the order in
    // which the pages were added.
    for (const UINT textId : {IDS_CFG_TAB_ARCHIVES, IDS_CFG_TAB_FILES, IDS_CFG_TAB_OTHERS})
        m_tabs.InsertItem(m_tabs.GetItemCount(), DialogSupport::LoadText(textId).c_str());
    m_tabs.m_panel = &m_panel;
    m_tabs.FitPanel();
    m_panel.ShowPage(m_tabs.GetCurSel() >= 0 ? m_tabs.GetCurSel() : 0);
    m_tabs.SetCurSel(0);
    m_panel.ShowPage(0);
}

void ConfigPage3::OnDialogDestroy()
{
    for (int index = 0; index < 3; ++index) {
        ConfigSubPage* page = SubPage(index);
        // The sub-pages are members and outlive their windows, so only the windows are destroyed;
        // a page without a live window is skipped.
        if (page->m_hWnd && ::IsWindow(page->m_hWnd))
            page->DestroyWindow();
    }
}

void ConfigPage3::LoadOptions(EnvironmentStorage* storage)
{
    m_loadedFrom = storage;
    m_doubleClickType = storage->GetInt(Option::SpeedExtractorType);
    m_cascade = storage->GetBool(Option::CascadedContextMenu) ? 1 : 0;
    m_useContextMenu = storage->GetBool(Option::UseContextMenu) ? 1 : 0;
    m_smartHeader = storage->GetBool(Option::UseSmartHeaderCheck) ? 1 : 0;
    for (int index = 0; index < 3; ++index) {
        ConfigSubPage* page = SubPage(index);
        page->m_owner = m_owner;
        page->m_storage = storage;
        page->LoadOptions(storage);
        page->PushValues();
    }
    if (!m_hWnd)
        return;
    // The loaded values must reach the controls first: OnUseContextMenu reads all controls back
    // with UpdateData(TRUE) and would otherwise replace the loaded values with what the page
    // showed before.
    PushValues();
    OnUseContextMenu();
    m_useContextMenuSnapshot = m_useContextMenu;
}

void ConfigPage3::OnUseContextMenu()
{
    UpdateData(TRUE);
    // Disabling changes no value: greyed boxes keep their state, and SaveOptions still writes
    // them.
    const BOOL enable = m_useContextMenu ? TRUE : FALSE;
    for (const UINT id : {IDC_CFG3_CASCADE, IDC_CFG3_SMART_HEADER}) {
        if (CWnd* control = GetDlgItem(static_cast<int>(id)))
            control->EnableWindow(enable);
    }
    for (int index = 0; index < 3; ++index) {
        ConfigSubPage* page = SubPage(index);
        if (page->m_hWnd)
            page->EnableChildren(enable);
    }
}

void ConfigPage3::StoreSubPageSet(ConfigSubPage& page, bool smartHeaderOn)
{
    if (page.m_hWnd)
        page.UpdateData(TRUE);
    if (m_loadedFrom)
        page.StoreSet(*m_loadedFrom, smartHeaderOn);
}

void ConfigPage3::LoadSubPageSet(ConfigSubPage& page, bool smartHeaderOn)
{
    if (m_loadedFrom)
        page.LoadSet(*m_loadedFrom, smartHeaderOn);
    page.PushValues();
}

// Ticking the box makes nowOn true: the first archive item's shown value goes to option 99, its
// off set, and option 82 is then loaded into the same m_values entry. Storing has to precede
// loading, or the shown choices would be lost. The effective options stay as they are until
// SaveOptions.
void ConfigPage3::OnSmartHeader()
{
    UpdateData(TRUE);
    if (!m_loadedFrom)
        return;
    m_loadedFrom->SetBool(Option::UseSmartHeaderCheck, static_cast<std::uint32_t>(m_smartHeader));
    const bool nowOn = m_smartHeader != 0;
    // Each state keeps its own choices: the shown ones go back to the state
    // that was left, and the new state's come out.
    for (int index = 0; index < 3; ++index)
        StoreSubPageSet(*SubPage(index), !nowOn);
    for (int index = 0; index < 3; ++index)
        LoadSubPageSet(*SubPage(index), nowOn);
}

void ConfigPage3::SaveOptions(EnvironmentStorage* storage)
{
    if (m_hWnd)
        UpdateData(TRUE);
    storage->SetInt(Option::SpeedExtractorType, m_doubleClickType);
    storage->SetBool(Option::CascadedContextMenu, static_cast<std::uint32_t>(m_cascade));
    storage->SetBool(Option::UseContextMenu, static_cast<std::uint32_t>(m_useContextMenu));
    // Written before the loop below, because the sub-pages read this option back to choose the
    // kept set they store into.
    storage->SetBool(Option::UseSmartHeaderCheck, static_cast<std::uint32_t>(m_smartHeader));
    for (int index = 0; index < 3; ++index) {
        ConfigSubPage* page = SubPage(index);
        if (page->m_hWnd)
            page->UpdateData(TRUE);
        // A sub-page saves to the storage it was loaded from and takes the argument only while it
        // has none.
        page->SaveOptions(page->m_storage ? page->m_storage : storage);
    }
    if (m_useContextMenu != m_useContextMenuSnapshot)
        RegisterLegacyHandler(m_useContextMenu != 0);
}

// Builds the path with exactly one separator added if needed, so a folder C:\App gives
// C:\App\Drevel.dll. Both exports must be present although only one is called. The result is also
// 0 without a mediator, when the DLL does not load, and for any answer other than 0, S_FALSE
// included.
int ConfigPage3::RegisterLegacyHandler(bool register_)
{
    Mediator* mediator = Mediator::GetInstance();
    if (!mediator)
        return 0;
    std::wstring path = mediator->GetProgramFolder();
    if (path.empty() || path.back() != L'\\')
        path += L'\\';
    path += L"Drevel.dll";
    Base::WinDynamicLibraryImpl library;
    if (!library.Load(path.c_str()))
        return 0;
    using Export = HRESULT(STDAPICALLTYPE*)();
    auto registerServer = reinterpret_cast<Export>(reinterpret_cast<void*>(library.GetProc(L"DllRegisterServer")));
    auto unregisterServer = reinterpret_cast<Export>(reinterpret_cast<void*>(library.GetProc(L"DllUnregisterServer")));
    if (!registerServer || !unregisterServer)
        return 0;
    return (register_ ? registerServer() : unregisterServer()) == 0 ? 1 : 0;
}
