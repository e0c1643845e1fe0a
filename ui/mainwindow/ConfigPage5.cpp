/*
 * Handles the extraction defaults: the target folder, fast extraction, the program to open files
 * with, and the list of recent extraction folders. LoadOptions rebuilds the folder list on each
 * load, because its last row is either a standard text or the user's own path, and SaveOptions
 * writes the members back. The full path lives only in m_folderPath; the list shows a shortened
 * form. Erasing the recent list acts on its stored copy at once and is independent of SaveOptions.
 */
#include "ui/mainwindow/ConfigPage5.h"

#include "app/EnvironmentStorage.h"
#include "app/MRUList.h"
#include "app/ProductKeys.h"
#include "platform/DisplayText.h"
#include "resources/OptionIds.h"
#include "resources/StringIds.h"
#include "ui/dialogs/DialogSupport.h"


using DialogSupport::LoadText;

namespace {

// Rows from 4 on stand for the user's own folder; the rows before it are fixed choices.
constexpr int kOwnFolderIndex = 4;
constexpr int kShownPathCharacters = 40;

struct Token {
    const wchar_t* token;
    UINT textId;
};

// Each placeholder in a folder text is paired with the string shown in its place. The result is
// meant for display in the list and is not a usable path.
const Token kTokens[] = {
    {L"%program%", IDS_TOKEN_PROGRAM_FILES}, {L"%desktop%", IDS_TOKEN_DESKTOP},
    {L"%mydocument%", IDS_TOKEN_MY_DOCUMENTS}, {L"%mymusic%", IDS_TOKEN_MY_MUSIC},
    {L"%mypicture%", IDS_TOKEN_MY_PICTURES}, {L"%myvideo%", IDS_TOKEN_MY_VIDEOS},
    {L"%current%", IDS_TOKEN_CURRENT}, {L"%archivename%", IDS_TOKEN_ARCHIVE_NAME},
    {L"%filename%", IDS_REPAIR_COLUMN_FILENAME}, {L"%arcpath%", IDS_TOKEN_ARCHIVE_PATH},
};

int FolderItemCount()
{
    // The number of rows is itself a string resource. _wtoi gives 0 for text that is not a number,
    // and then 5 rows are assumed, the fixed four and the own folder.
    const int count = _wtoi(LoadText(IDS_CFG_FOLDER_COUNT).c_str());
    return count > 0 ? count : kOwnFolderIndex + 1;
}

std::wstring ShownFolder(const CString& path)
{
    std::wstring shown = path.GetString();
    return CompactPath(shown, kShownPathCharacters);
}

bool HistoryIsEmpty()
{
    MRUList history(MRUList::ExtractList);
    history.Load(kRecentExtractKey);
    return history.GetEntries().empty();
}

} // namespace

BEGIN_MESSAGE_MAP(ConfigPage5, BaseConfigPage)
    ON_BN_CLICKED(IDC_CFG5_BROWSE, &ConfigPage5::OnBrowse)
    ON_BN_CLICKED(IDC_CFG5_ERASE_HISTORY, &ConfigPage5::OnEraseHistory)
    ON_STN_CLICKED(IDC_CFG5_HELP, &ConfigPage5::OnHelp)
    ON_EN_CHANGE(IDC_CFG5_PROGRAM, &ConfigPage5::OnProgramChanged)
    ON_CBN_SELCHANGE(IDC_CFG5_FOLDER, &ConfigPage5::OnFolderChanged)
END_MESSAGE_MAP()

ConfigPage5::ConfigPage5(CWnd* parent) : BaseConfigPage(IDD_CONFIG_EXTRACT, parent), m_help(FALSE, TRUE) {}

std::wstring ConfigPage5::ReplaceFolderTokens(std::wstring text)
{
    CString replaced = text.c_str();
    // The replacements run one after the other over the same text, so a text put in early is
    // searched for the later placeholders too. CString::Replace is case-sensitive, so %Desktop%
    // would stay as it is.
    for (const Token& token : kTokens)
        replaced.Replace(token.token, LoadText(token.textId).c_str());
    return replaced.GetString();
}

void ConfigPage5::DoDataExchange(CDataExchange* dx)
{
    BaseConfigPage::DoDataExchange(dx);
    // Attaches m_help to its window, which InitControls needs for the font and size calls.
    // m_folderPath takes no part in the exchange; LoadOptions and OnFolderChanged set it.
    DDX_Control(dx, IDC_CFG5_HELP, m_help);
    DDX_CBIndex(dx, IDC_CFG5_FOLDER, m_folderIndex);
    DDX_Check(dx, IDC_CFG5_FAST, m_fast);
    DDX_Text(dx, IDC_CFG5_PROGRAM, m_program);
    DDX_Check(dx, IDC_CFG5_UNKNOWN_ONLY, m_unknownOnly);
    DDX_Check(dx, IDC_CFG5_SMART_TAR, m_smartTar);
}

void ConfigPage5::InitControls()
{
    WhitenTitles({IDC_CFG5_FOLDER_TITLE, IDC_CFG5_FAST_TITLE, IDC_CFG5_PROGRAM_TITLE, IDC_CFG5_OTHERS_TITLE});
    if (HistoryIsEmpty())
        GetDlgItem(IDC_CFG5_ERASE_HISTORY)->EnableWindow(FALSE);
    m_help.UpdateFonts();
    m_help.FitToText(TRUE);
}

void ConfigPage5::AppendOwnFolderItem()
{
    // The row text may be shortened, so the path must not be read back from the list.
    const std::wstring shown = ShownFolder(m_folderPath);
    GetDlgItem(IDC_CFG5_FOLDER)->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
}

void ConfigPage5::LoadOptions(EnvironmentStorage* storage)
{
    m_program = storage->GetString(Option::DefaultProgram).c_str();
    m_smartTar = storage->GetBool(Option::SmartTarGz) ? 1 : 0;
    m_unknownOnly = storage->GetBool(Option::ExecuteDefPrgIfNotRegisteredPrg) ? 1 : 0;
    m_folderIndex = storage->GetInt(Option::MyDefaultFolderType);
    m_fast = storage->GetBool(Option::UseFastExtraction) ? 1 : 0;
    const int count = FolderItemCount();
    const bool ownFolder = m_folderIndex > kOwnFolderIndex - 1;
    if (ownFolder)
        m_folderPath = storage->GetString(Option::MyDefaultFolder).c_str();
    if (m_hWnd) {
        CWnd* combo = GetDlgItem(IDC_CFG5_FOLDER);
        combo->SendMessage(CB_RESETCONTENT);
        // With a count of 5 and an own folder, rows 0 to 3 come from the resources and the path is
        // added as row 4; without one, all 5 rows are resource texts.
        const int listed = ownFolder ? count - 1 : count;
        for (int index = 0; index < listed; ++index) {
            const std::wstring text = ReplaceFolderTokens(LoadText(IDS_CFG_FOLDER_FIRST + static_cast<UINT>(index)));
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
        if (ownFolder)
            AppendOwnFolderItem();
        GetDlgItem(IDC_CFG5_UNKNOWN_ONLY)->EnableWindow(m_program.IsEmpty() ? FALSE : TRUE);
    }
    // Comes after the list is built, since the stored index can only be selected when its row
    // exists.
    PushValues();
}

void ConfigPage5::OnProgramChanged()
{
    // Asks the edit control for its length, because m_program is not updated while the user types.
    GetDlgItem(IDC_CFG5_UNKNOWN_ONLY)->EnableWindow(GetDlgItem(IDC_CFG5_PROGRAM)->GetWindowTextLength() > 0);
}

BOOL ConfigPage5::ChooseProgram(CString& path)
{
    return ChooseFile(this, path, L"*.*", OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_ENABLESIZING);
}

void ConfigPage5::OnBrowse()
{
    // Collects the unsaved edits of all controls first; the UpdateData(FALSE) at the end would
    // otherwise reset them to older member values.
    UpdateData(TRUE);
    CString path = m_program;
    if (!ChooseProgram(path))
        return;
    m_program = path;
    GetDlgItem(IDC_CFG5_UNKNOWN_ONLY)->EnableWindow(m_program.IsEmpty() ? FALSE : TRUE);
    UpdateData(FALSE);
}

void ConfigPage5::OnFolderChanged()
{
    // UpdateData replaces m_folderIndex, so the earlier row is kept for when the folder dialog is
    // cancelled.
    const int previous = m_folderIndex;
    UpdateData(TRUE);
    if (m_folderIndex < kOwnFolderIndex)
        return;
    CString path = m_folderPath;
    if (path.IsEmpty() || path[path.GetLength() - 1] != L'\\')
        path += L'\\';
    if (!ChooseFolder(path)) {
        m_folderIndex = previous;
        UpdateData(FALSE);
        return;
    }
    m_folderPath = WithoutTrailingBackslash(path);
    CWnd* combo = GetDlgItem(IDC_CFG5_FOLDER);
    const LRESULT count = combo->SendMessage(CB_GETCOUNT);
    // One row is removed and one added, so the count stays the same and m_folderIndex still points
    // at the last row: with 5 rows, row 4 is deleted and made anew.
    if (count > kOwnFolderIndex)
        combo->SendMessage(CB_DELETESTRING, static_cast<WPARAM>(count - 1));
    AppendOwnFolderItem();
    combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(m_folderIndex));
}

void ConfigPage5::OnEraseHistory()
{
    // The list is loaded afresh and not kept from InitControls, so the check for emptiness sees
    // the entries as they are stored now.
    MRUList history(MRUList::ExtractList);
    history.Load(kRecentExtractKey);
    if (history.GetEntries().empty())
        return;
    if (DialogSupport::ShowMessage(m_hWnd, LoadText(IDS_CFG_ASK_ERASE_HISTORY), MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    history.Clear();
    // Clear empties only the list in memory; saving it is what makes the erasure last, even if the
    // dialog is then cancelled.
    history.Save(kRecentExtractKey);
    GetDlgItem(IDC_CFG5_ERASE_HISTORY)->EnableWindow(FALSE);
}

void ConfigPage5::OnHelp()
{
    OpenPageOfString(IDS_CFG_FAST_HELP_PAGE);
}

void ConfigPage5::SaveOptions(EnvironmentStorage* storage)
{
    // Trimming turns a program name of blanks only into an empty one before it is stored.
    m_program.Trim();
    storage->SetString(Option::DefaultProgram, m_program.GetString());
    storage->SetBool(Option::SmartTarGz, static_cast<std::uint32_t>(m_smartTar));
    storage->SetBool(Option::ExecuteDefPrgIfNotRegisteredPrg, static_cast<std::uint32_t>(m_unknownOnly));
    storage->SetInt(Option::MyDefaultFolderType, m_folderIndex);
    storage->SetString(Option::MyDefaultFolder, m_folderPath.GetString());
    storage->SetBool(Option::UseFastExtraction, static_cast<std::uint32_t>(m_fast));
    // Recorded on each save with the box on, not only when it was changed.
    if (m_fast)
        DialogSupport::RecordUsageEvent(2, "1109");
}
