#include "ui/mainwindow/ConfigPage1.h"

#include "app/EnvironmentManager.h"
#include "app/EnvironmentStorage.h"
#include "app/Mediator.h"
#include "resources/OptionIds.h"

namespace {

// The check box of each option 0 to 17.
constexpr UINT kControls[ConfigPage1::kValueCount] = {
    IDC_CFG1_TOOLBAR, IDC_CFG1_LEFT_SECTION, IDC_CFG1_STATUS_BAR, IDC_CFG1_COMMENT, IDC_CFG1_FULL_ROW,
    IDC_CFG1_PACKED, IDC_CFG1_UNPACKED, IDC_CFG1_RATIO, IDC_CFG1_TYPE, IDC_CFG1_MODIFIED, IDC_CFG1_VOLUME,
    IDC_CFG1_DIRECTORY, IDC_CFG1_METHOD, IDC_CFG1_ATTRIBUTE, IDC_CFG1_CRC, IDC_CFG1_ENTRY_COMMENT,
    IDC_CFG1_CLOSE_COMPRESS, IDC_CFG1_CLOSE_EXTRACT};

} // namespace

ConfigPage1::ConfigPage1(CWnd* parent) : BaseConfigPage(IDD_CONFIG_VIEW, parent) {}

void ConfigPage1::DoDataExchange(CDataExchange* dx)
{
    BaseConfigPage::DoDataExchange(dx);
    for (int id = 0; id < kValueCount; ++id)
        DDX_Check(dx, static_cast<int>(kControls[id]), m_values[static_cast<std::size_t>(id)]);
}

void ConfigPage1::InitControls()
{
    WhitenTitles({IDC_CFG1_MAIN_TITLE, IDC_CFG1_INFO_TITLE, IDC_CFG1_RESULT_TITLE});
}

void ConfigPage1::LoadOptions(EnvironmentStorage* storage)
{
    for (std::uint32_t id = 0; id < kValueCount; ++id)
        m_values[id] = storage->GetBool(id) ? 1 : 0;
    if (m_firstLoad) {
        for (std::size_t id = 0; id < m_snapshot.size(); ++id)
            m_snapshot[id] = m_values[id];
        m_firstLoad = FALSE;
    }
    PushValues();
}

void ConfigPage1::SaveOptions(EnvironmentStorage* storage)
{
    for (const std::uint32_t id : {Option::ShowLeftSection, Option::ShowToolBar, Option::ShowStatusBar,
             Option::ShowArchiveComment, Option::UseFullRowSelect})
        storage->SetBool(id, static_cast<std::uint32_t>(m_values[id]));
    // The main window shows or hides only the columns whose flag is set; the
    // flags live on the settings the program keeps, which outlast this copy.
    Mediator* mediator = Mediator::GetInstance();
    EnvironmentManager* live = mediator ? mediator->GetEnvironmentManager() : nullptr;
    for (std::uint32_t id = Option::ShowColumnPackedSize; id <= Option::ShowColumnComment; ++id) {
        const std::uint32_t changed = m_values[id] != m_snapshot[id] ? 1 : 0;
        if (live)
            live->GetStorage().SetColumnChanged(id - Option::ShowColumnPackedSize, changed);
        storage->SetBool(id, static_cast<std::uint32_t>(m_values[id]));
    }
    storage->SetBool(Option::AutoCloseCompress, static_cast<std::uint32_t>(m_values[Option::AutoCloseCompress]));
    // Closing the result window by itself and opening the folder after an
    // extraction would fight: turning the first on turns the second off.
    const int closeExtract = m_values[Option::AutoCloseExtract];
    if (closeExtract && static_cast<std::uint32_t>(closeExtract) != storage->GetBool(Option::AutoCloseExtract))
        storage->SetBool(Option::OpenFolderAfterExtract, 0);
    storage->SetBool(Option::AutoCloseExtract, static_cast<std::uint32_t>(closeExtract));
}
