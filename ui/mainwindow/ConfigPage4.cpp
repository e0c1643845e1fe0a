/*
 * Keeps the compression defaults in members between the settings storage and the controls.
 * InitControls fills the combo boxes, LoadOptions sets the members and shows them, and SaveOptions
 * writes the members back without touching a control. The format list holds only what can be
 * written at the moment, so its rows carry the stored number, while the other two lists store the
 * row index itself. The last row of the temporary-folder list is special: it is replaced by the
 * chosen path.
 */
#include "ui/mainwindow/ConfigPage4.h"

#include "app/EnvironmentStorage.h"
#include "app/Mediator.h"
#include "commands/ArchiveManager.h"
#include "common/FormatCollection.h"
#include "common/FormatInfo.h"
#include "engine/Dezodora.h"
#include "resources/OptionIds.h"
#include "resources/StringIds.h"
#include "ui/dialogs/DialogSupport.h"

using DialogSupport::LoadText;

namespace {

// Rows 0 and 1 of the temporary-folder list need no path; row 2 is the user's own folder.
constexpr int kOwnFolderIndex = 2;

// The stored default formats in their order (IDS_FORMAT_NAME_FIRST + n).
const wchar_t* const kDefaultFormatNames[] = {L"ZIP", L"KOB", L"MKT", L"LZH"};
// Has to match the length of kDefaultFormatNames, whose index is at once the stored number and the
// offset into the name strings.
constexpr int kDefaultFormatCount = 4;

// Whether the plug-in of the stored format n writes archives: a format that
// only reads would make every compress with the default fail. Before the
// plug-ins are loaded, ZIP and KOB, which the program always writes.
bool CanCreateDefaultFormat(int n)
{
    Mediator* mediator = Mediator::GetInstance();
    ArchiveManager* archives = mediator ? mediator->GetArchiveManager() : nullptr;
    srnd::Dezodora* engine = archives ? archives->GetEngine() : nullptr;
    // With no engine or an empty collection only 0 (ZIP) and 1 (KOB) pass.
    if (!engine || engine->GetFormats().GetCount() == 0)
        return n <= 1;
    Common::Format::Collection& formats = engine->GetFormats();
    const std::int32_t index = formats.FindByName(kDefaultFormatNames[n]);
    return index >= 0 &&
        (formats.GetFormatInfo(index).GetCapabilities() & Common::Helper::FormatInfo::kCanCreate) != 0;
}

} // namespace

BEGIN_MESSAGE_MAP(ConfigPage4, BaseConfigPage)
    ON_CBN_SELCHANGE(IDC_CFG4_TEST, &ConfigPage4::OnTestChanged)
    ON_CBN_SELCHANGE(IDC_CFG4_TEMP, &ConfigPage4::OnTempChanged)
END_MESSAGE_MAP()

ConfigPage4::ConfigPage4(CWnd* parent) : BaseConfigPage(IDD_CONFIG_COMPRESS, parent) {}

void ConfigPage4::DoDataExchange(CDataExchange* dx)
{
    BaseConfigPage::DoDataExchange(dx);
    // The format cannot use DDX_CBIndex as the others do, because left-out formats shift the rows:
    // if KOB is not offered, row 1 is MKT with the stored number 2.
    ExchangeFormat(dx->m_bSaveAndValidate != FALSE);
    DDX_CBIndex(dx, IDC_CFG4_TEST, m_test);
    DDX_Radio(dx, IDC_CFG4_SHOW_ERRORS, m_resultDisplay);
    DDX_CBIndex(dx, IDC_CFG4_TEMP, m_tempIndex);
}

void ConfigPage4::FillCombo(UINT id, UINT firstString, int count)
{
    CWnd* combo = GetDlgItem(static_cast<int>(id));
    if (!combo)
        return;
    // Clearing first lets the list be filled again without doubled rows. The texts come from
    // consecutive string ids, and their order matters since the row index is what gets stored.
    combo->SendMessage(CB_RESETCONTENT);
    for (int index = 0; index < count; ++index) {
        const std::wstring text = LoadText(firstString + static_cast<UINT>(index));
        combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

void ConfigPage4::FillFormatCombo()
{
    CWnd* combo = GetDlgItem(IDC_CFG4_FORMAT);
    if (!combo)
        return;
    combo->SendMessage(CB_RESETCONTENT);
    for (int n = 0; n < kDefaultFormatCount; ++n) {
        if (!CanCreateDefaultFormat(n))
            continue;
        const std::wstring text = LoadText(IDS_FORMAT_NAME_FIRST + static_cast<UINT>(n));
        const LRESULT row = combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        // CB_ADDSTRING answers with a negative code on failure, and then there is no row to carry
        // the number.
        if (row >= 0)
            combo->SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(row), static_cast<LPARAM>(n));
    }
}

void ConfigPage4::ExchangeFormat(bool save)
{
    CWnd* combo = GetDlgItem(IDC_CFG4_FORMAT);
    if (!combo)
        return;
    const LRESULT rows = combo->SendMessage(CB_GETCOUNT);
    if (save) {
        // With no row selected CB_GETCURSEL gives -1 and m_format keeps its value.
        const LRESULT row = combo->SendMessage(CB_GETCURSEL);
        if (row >= 0)
            m_format = static_cast<int>(combo->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(row)));
        return;
    }
    // A stored format that is not offered shows (and saves) as the first.
    LRESULT chosen = rows > 0 ? 0 : -1;
    for (LRESULT row = 0; row < rows; ++row)
        if (combo->SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(row)) == m_format)
            chosen = row;
    // An empty list leaves chosen at -1, which clears the selection.
    combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(chosen));
}

void ConfigPage4::InitControls()
{
    WhitenTitles({IDC_CFG4_FORMAT_TITLE, IDC_CFG4_TEST_TITLE, IDC_CFG4_TEMP_TITLE});
    FillFormatCombo();
    FillCombo(IDC_CFG4_TEST, IDS_CFG_TEST_FIRST, 4);
    FillCombo(IDC_CFG4_TEMP, IDS_CFG_TEMP_FIRST, 3);
    // The lists must be filled by now, as an index can only be selected once its row exists.
    UpdateData(FALSE);
    EnableResultRadios();
}

void ConfigPage4::EnableResultRadios()
{
    // Row 0 and the -1 of an empty selection both disable the radios, since there is then no
    // result to display.
    const BOOL enable = m_test > 0 ? TRUE : FALSE;
    for (const int id : {IDC_CFG4_SHOW_ERRORS, IDC_CFG4_SHOW_RESULTS}) {
        if (CWnd* radio = GetDlgItem(id))
            radio->EnableWindow(enable);
    }
}

void ConfigPage4::LoadOptions(EnvironmentStorage* storage)
{
    m_format = storage->GetInt(Option::DefaultArchiveFormat);
    m_test = storage->GetInt(Option::AutoTestType);
    m_resultDisplay = storage->GetInt(Option::AutoTestResultType);
    m_tempIndex = storage->GetInt(Option::CompressionTempPathType);
    if (m_tempIndex > 1)
        m_tempPath = storage->GetString(Option::CompressionTempPath).c_str();
    // The list's last row gives way to the stored path: of rows 0 to 2, row 2 is deleted and the
    // path becomes the new row 2. This precedes PushValues, so that index 2 has a row to select.
    // An empty path shows the generic text instead.
    if (m_tempIndex > 1 && m_hWnd) {
        CWnd* combo = GetDlgItem(IDC_CFG4_TEMP);
        const LRESULT count = combo->SendMessage(CB_GETCOUNT);
        if (count > 0)
            combo->SendMessage(CB_DELETESTRING, static_cast<WPARAM>(count - 1));
        const std::wstring item = m_tempPath.IsEmpty() ? LoadText(IDS_CFG_TEMP_OWN) : std::wstring(m_tempPath.GetString());
        combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    PushValues();
    if (m_hWnd)
        EnableResultRadios();
}

void ConfigPage4::OnTestChanged()
{
    m_test = static_cast<int>(GetDlgItem(IDC_CFG4_TEST)->SendMessage(CB_GETCURSEL));
    EnableResultRadios();
}

void ConfigPage4::OnTempChanged()
{
    // Kept because UpdateData overwrites m_tempIndex, and a cancelled folder choice has to return
    // to the earlier row.
    const int previous = m_tempIndex;
    UpdateData(TRUE);
    if (m_tempIndex < kOwnFolderIndex)
        return;
    CString path = m_tempPath;
    if (path.IsEmpty() || path[path.GetLength() - 1] != L'\\')
        path += L'\\';
    if (!ChooseFolder(path)) {
        m_tempIndex = previous;
        UpdateData(FALSE);
        return;
    }
    m_tempPath = WithoutTrailingBackslash(path);
    CWnd* combo = GetDlgItem(IDC_CFG4_TEMP);
    const LRESULT count = combo->SendMessage(CB_GETCOUNT);
    // Three rows shrink to two, so CB_ADDSTRING returns 2 and the own folder keeps its index.
    // CB_SETCURSEL sends no CBN_SELCHANGE, so this handler does not run again.
    if (count > kOwnFolderIndex)
        combo->SendMessage(CB_DELETESTRING, static_cast<WPARAM>(count - 1));
    m_tempIndex = static_cast<int>(combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_tempPath.GetString())));
    combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(m_tempIndex));
}

void ConfigPage4::SaveOptions(EnvironmentStorage* storage)
{
    // The controls are not read here: m_format and m_resultDisplay, which have no change handler
    // of their own, must have been brought up to date by UpdateData(TRUE) before.
    storage->SetInt(Option::DefaultArchiveFormat, m_format);
    storage->SetInt(Option::AutoTestType, m_test);
    storage->SetInt(Option::AutoTestResultType, m_resultDisplay);
    storage->SetInt(Option::CompressionTempPathType, m_tempIndex);
    storage->SetString(Option::CompressionTempPath, m_tempPath.GetString());
}
