/*
 * Two dialogs that collect the settings for splitting the open archive into KOB volumes or merging
 * a split one; the work itself is not started here. InitControls proposes an unused target name,
 * the handlers keep the name, format and size controls in step, and OnApply checks everything
 * before it leaves the results in the public members. Both share two flags:
 * targetChosenInSaveDialog spares the user a second overwrite question, and m_settingName marks
 * text written by the program, so that it does not count as typing and clear the first flag.
 */
#include "ui/dialogs/SplitMergeDialogs.h"

#include "app/Mediator.h"
#include "commands/ArchiveManager.h"
#include "platform/FileNames.h"
#include "platform/PathParts.h"
#include "platform/TextFunctions.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "ui/dialogs/ArchiveToolSupport.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/toolkit/FilePickers.h"

#include <vector>

using Base::EqualsNoCase;
using NameText::Lower;
using NameText::Trim;
using NameText::Upper;
using Common::Helper::FormatInfo;
using DialogSupport::LoadText;

namespace {

// The limit itself is already refused: the longest name that passes has 259 characters.
constexpr int kLongestName = 260;


// Refuses a name the user typed for a new archive; true when it may be used.
bool CheckNewArchiveName(CWnd* dialog, const std::wstring& name, bool validityFirst)
{
    if (name.empty()) {
        DialogSupport::ShowMessage(dialog->m_hWnd, LoadText(IDS_ENTER_ARCHIVE_NAME), MB_ICONWARNING);
        return false;
    }
    // Both tests run before a message is shown, because validityFirst decides just which fault is
    // reported when a name has both. A 300-character name that is also invalid gives
    // IDS_WRONG_FILENAME when it is TRUE and IDS_FILENAME_TOO_LONG when it is FALSE.
    const bool valid = IsValidFullPath(name.c_str()) && !IsInvalidFileName(FindFileName(name.c_str()));
    const bool tooLong = name.size() >= kLongestName;
    if (validityFirst ? !valid : tooLong) {
        ShowErrorMessage(dialog, validityFirst ? IDS_WRONG_FILENAME : IDS_FILENAME_TOO_LONG);
        return false;
    }
    // Reports the fault that the test above did not look at.
    if (validityFirst ? tooLong : !valid) {
        ShowErrorMessage(dialog, validityFirst ? IDS_FILENAME_TOO_LONG : IDS_WRONG_FILENAME);
        return false;
    }
    if (IsDeviceName(name.c_str())) {
        DialogSupport::ShowMessage(dialog->m_hWnd, LoadText(IDS_RESULT_INVALID_FILE), MB_ICONWARNING);
        return false;
    }
    return true;
}


} // namespace

// ---------------------------------------------------------------------------
// Split.

BEGIN_MESSAGE_MAP(SplitArchiveDlg, BaseDialog)
    ON_BN_CLICKED(IDC_SPL_BROWSE, &SplitArchiveDlg::OnBrowse)
    ON_BN_CLICKED(IDC_SPL_PASSWORD, &SplitArchiveDlg::OnSetPassword)
    ON_EN_CHANGE(IDC_SPL_NAME, &SplitArchiveDlg::OnNameEdited)
    ON_CBN_SELCHANGE(IDC_SPL_PRESET, &SplitArchiveDlg::OnPresetSelected)
    ON_CBN_SELCHANGE(IDC_SPL_CUSTOM, &SplitArchiveDlg::OnCustomSelected)
END_MESSAGE_MAP()

SplitArchiveDlg::SplitArchiveDlg()
    : BaseDialog(IDD_SPLIT_ARCHIVE, nullptr), m_chooser(IDC_SPL_PRESET, IDC_SPL_CUSTOM, IDC_SPL_UNIT)
{
}

void SplitArchiveDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SPL_NAME_TITLE, m_titles[0]);
    DDX_Control(dx, IDC_SPL_CONDITIONS_TITLE, m_titles[1]);
    DDX_Control(dx, IDC_SPL_BEVEL, m_bevel);
    // Writing the edit box sends EN_CHANGE at once, inside DDX_Text. The flag is up only while the
    // member goes to the control; without it OnNameEdited would take the write for typing and
    // forget the choice made in the save dialog.
    m_settingName = !dx->m_bSaveAndValidate;
    DDX_Text(dx, IDC_SPL_NAME, archiveName);
    m_settingName = FALSE;
    DDX_CBIndex(dx, IDC_SPL_TYPE, presetIndex);
    DDX_Check(dx, IDC_SPL_DELETE_SOURCE, deleteSource);
    // Until Fill has run, the unit list has no entries, and an exchange would read back -1 and
    // overwrite unitIndex.
    if (m_chooser.IsFilled())
        DDX_CBIndex(dx, IDC_SPL_UNIT, unitIndex);
}

void SplitArchiveDlg::InitControls()
{
    archiveName =
        MakeUniqueNameWithExtension(L".kob", ArchiveTools::OpenedArchivePath().c_str(), UniqueNameLastResort).c_str();
    FillPresetKindList(GetDlgItem(IDC_SPL_TYPE), ArchiveTools::FindFormatByName(L"KOB"));
    // Takes over the entry that FillPresetKindList selected. Otherwise the UpdateData(FALSE) below
    // would write the initial -1 and clear the selection.
    presetIndex = static_cast<int>(SendDlgItemMessage(IDC_SPL_TYPE, CB_GETCURSEL, 0, 0));
    m_chooser.Fill(this);
    // Fill loads the unit from the options, so the member is copied after it and before the
    // exchange writes it to the list.
    unitIndex = m_chooser.unitIndex;
    targetChosenInSaveDialog = FALSE;
    UpdateData(FALSE);
    UpdateData(TRUE);
}

void SplitArchiveDlg::OnNameEdited()
{
    // A name typed by hand has not been confirmed in the save dialog, so OnApply must ask again
    // before overwriting.
    if (!m_settingName)
        targetChosenInSaveDialog = FALSE;
}

void SplitArchiveDlg::OnPresetSelected()
{
    m_chooser.OnPresetSelected();
}

void SplitArchiveDlg::OnCustomSelected()
{
    m_chooser.OnCustomSelected();
}

void SplitArchiveDlg::OnBrowse()
{
    // Takes the typed name into archiveName, which supplies the start folder and file name.
    UpdateData(TRUE);
    const std::wstring filter = L"KOB " + LoadText(IDS_FILTER_FILE) + L" (*.kob)|*.kob||";
    std::wstring name;
    std::wstring folder;
    SplitPath(archiveName.GetString(), name, folder);
    // OFN_OVERWRITEPROMPT makes this dialog ask about an existing file, which is why the flag set
    // at the end may skip the question in OnApply. The last argument turns the Vista-style dialog
    // off.
    CFileDialog dialog(FALSE, L".kob", name.c_str(),
        OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_ENABLESIZING, filter.c_str(), this, 0,
        FALSE);
    dialog.m_ofn.lpstrInitialDir = folder.c_str();
    if (dialog.DoModal() != IDOK)
        return;
    archiveName = dialog.GetPathName();
    UpdateData(FALSE);
    targetChosenInSaveDialog = TRUE;
}

void SplitArchiveDlg::OnSetPassword()
{
    ArchiveTools::AskNewPassword(this, ArchiveTools::FindFormatByName(L"KOB"), true, password, encryptionIndex);
}

// keepOpen is raised first, so every early return leaves the dialog open, and just the path
// through all checks lowers it. The checks use a trimmed copy of the name; archiveName receives it
// after the last one passes.
void SplitArchiveDlg::OnApply(BOOL* keepOpen)
{
    *keepOpen = TRUE;
    const std::wstring name = Trim(std::wstring(archiveName.GetString()));
    if (!CheckNewArchiveName(this, name, true))
        return;
    // Asks about an existing file unless the save dialog has already done so for this very name.
    if (!targetChosenInSaveDialog && PathExists(name.c_str()) && !IsDirectoryPath(name.c_str()) &&
        !ArchiveTools::ConfirmOverwrite(m_hWnd, name))
        return;
    // Reads the controls now, so the size is right even if no handler ran since the last change.
    // The 10 MiB preset gives 10485760; an unusable typed size gives -1 and goes to the check
    // below.
    m_chooser.ComputeSize();
    splitSize = m_chooser.size;
    std::wstring message;
    // A true result means that the size is refused, and message then holds the text to show.
    if (ArchiveTools::CheckVolumeSize(splitSize, ArchiveTools::FindFormatByName(L"KOB"), 0, false, message)) {
        DialogSupport::ShowMessage(m_hWnd, message, MB_ICONWARNING);
        return;
    }
    archiveName = name.c_str();
    unitIndex = m_chooser.unitIndex;
    // Usage events are recorded from here on, when no check can refuse any more, so a rejected
    // attempt is not counted.
    m_chooser.RecordUsageEvents();
    if (!password.IsEmpty())
        DialogSupport::RecordUsageEvent(38, "80");
    if (deleteSource)
        DialogSupport::RecordUsageEvent(42, "80");
    ArchiveTools::RecordEncryptionEvent(encryptionIndex);
    DialogSupport::RecordUsageEvent(39, "80");
    *keepOpen = FALSE;
}

// ---------------------------------------------------------------------------
// Merge.

BEGIN_MESSAGE_MAP(CombineArchiveDlg, BaseDialog)
    ON_CBN_SELCHANGE(IDC_CMB_FORMAT, &CombineArchiveDlg::OnFormatSelected)
    ON_EN_CHANGE(IDC_CMB_NAME, &CombineArchiveDlg::OnNameEdited)
    ON_BN_CLICKED(IDC_CMB_BROWSE, &CombineArchiveDlg::OnBrowse)
    ON_BN_CLICKED(IDC_CMB_PASSWORD, &CombineArchiveDlg::OnSetPassword)
END_MESSAGE_MAP()

CombineArchiveDlg::CombineArchiveDlg() : BaseDialog(IDD_COMBINE_ARCHIVE, nullptr) {}

void CombineArchiveDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_CMB_NAME_TITLE, m_titles[0]);
    DDX_Control(dx, IDC_CMB_CONDITIONS_TITLE, m_titles[1]);
    DDX_Control(dx, IDC_CMB_BEVEL, m_bevel);
    // Same guard as in the split dialog: the EN_CHANGE sent during the write must not clear
    // targetChosenInSaveDialog.
    m_settingName = !dx->m_bSaveAndValidate;
    DDX_Text(dx, IDC_CMB_NAME, mergedName);
    m_settingName = FALSE;
    DDX_CBIndex(dx, IDC_CMB_TYPE, presetIndex);
    DDX_Check(dx, IDC_CMB_DELETE_SPLIT, deleteSplitFiles);
}

// The order matters. The name is shown first, then the format list is filled, because FixExtension
// needs both the text and a selected format, and FillTypeList needs the format that finally
// stands. If the last used format is not in the list, the first entry is selected and FixExtension
// fits the name to it.
void CombineArchiveDlg::InitControls()
{
    const std::wstring format = ArchiveTools::LastCompressFormat();
    formatName = format.c_str();
    ArchiveManager* archives = ArchiveTools::Archives();
    baseName = archives ? archives->GetCurrentArchivePath() : std::wstring();
    // Remembered together with baseName, because RenameForFormat needs both when the format
    // changes. With the format "ZIP" the extension asked for is ".zip".
    lastGeneratedName =
        MakeUniqueNameWithExtension((L"." + Lower(format)).c_str(), baseName.c_str(), UniqueNameLastResort);
    mergedName = lastGeneratedName.c_str();
    targetChosenInSaveDialog = FALSE;
    UpdateData(FALSE);
    FillFormatList();
    FixExtension();
    FillTypeList();
}

void CombineArchiveDlg::FillFormatList()
{
    CWnd* list = GetDlgItem(IDC_CMB_FORMAT);
    list->SendMessage(CB_RESETCONTENT, 0, 0);
    std::vector<ArchiveManager::FormatEntry> formats;
    // Without an archive manager the list stays empty, SelectedFormat gives -1, and FillTypeList
    // and FixExtension do nothing.
    if (ArchiveManager* archives = ArchiveTools::Archives())
        archives->GetFormats(FormatInfo::kCanCreate, formats);
    int selected = 0;
    for (const ArchiveManager::FormatEntry& format : formats) {
        if (!format.info.HasCapability(FormatInfo::kCanCreate))
            continue;
        const wchar_t* display = format.info.GetDisplayName();
        const std::wstring text = Upper(display ? display : L"");
        // The entry carries the format's collection index as item data, which SelectedFormat reads
        // back. The returned position is used for the selection, so the loop does not rely on its
        // own count.
        const int item = ArchiveTools::AddFormatEntry(list, text, format.index);
        if (EqualsNoCase(text, formatName.GetString()))
            selected = item;
    }
    list->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

std::int32_t CombineArchiveDlg::SelectedFormat() const
{
    const LRESULT item = SendDlgItemMessage(IDC_CMB_FORMAT, CB_GETCURSEL, 0, 0);
    if (item == CB_ERR)
        return -1;
    // The list position is not the collection index: unsuitable formats are left out, so the index
    // has to come from the item data.
    return static_cast<std::int32_t>(SendDlgItemMessage(IDC_CMB_FORMAT, CB_GETITEMDATA, static_cast<WPARAM>(item), 0));
}

void CombineArchiveDlg::FillTypeList()
{
    const std::int32_t index = SelectedFormat();
    if (index == -1)
        return;
    const FormatInfo format = ArchiveTools::FormatAt(index);
    FillPresetKindList(GetDlgItem(IDC_CMB_TYPE), format);
    // A format without encryption methods gets no password button. A password entered earlier
    // stays in the member until OnApply drops it.
    GetDlgItem(IDC_CMB_PASSWORD)->EnableWindow(!format.IsEmpty() && format.GetCryptInfoCount() > 0);
}

void CombineArchiveDlg::ShowName(const std::wstring& name)
{
    // Changes just the box; mergedName follows at the next UpdateData(TRUE) unless the caller sets
    // it. OnNameEdited still runs during the write and may select another format.
    m_settingName = TRUE;
    SetDlgItemText(IDC_CMB_NAME, name.c_str());
    m_settingName = FALSE;
}

void CombineArchiveDlg::FixExtension()
{
    CString text;
    // Reads the box itself, since the text may be newer than mergedName.
    GetDlgItemText(IDC_CMB_NAME, text);
    const std::wstring name = text.GetString();
    if (!IsValidFullPath(name.c_str()) || SendDlgItemMessage(IDC_CMB_FORMAT, CB_GETCURSEL, 0, 0) == CB_ERR)
        return;
    const std::wstring wanted = L"." + Lower(ArchiveTools::SelectedEntryText(this, IDC_CMB_FORMAT));
    // Letter case does not count: with ZIP selected, "data.ZIP" is left as typed, while "data.tar"
    // goes on to be renamed for ".zip".
    if (EqualsNoCase(GetExtension(name.c_str()), wanted))
        return;
    ShowName(ArchiveTools::RenameForFormat(name, wanted, baseName, lastGeneratedName));
}

void CombineArchiveDlg::SelectFormatByName()
{
    CString text;
    GetDlgItemText(IDC_CMB_NAME, text);
    const std::wstring name = text.GetString();
    if (!IsValidFullPath(name.c_str()))
        return;
    CWnd* list = GetDlgItem(IDC_CMB_FORMAT);
    const int item = ArchiveTools::EntryHoldingExtension(list, name);
    // An unknown extension keeps the current format. An unchanged format returns as well, so the
    // type list is not refilled, and its choice lost, on every keystroke.
    if (item < 0 || list->SendMessage(CB_GETCURSEL, 0, 0) == item)
        return;
    // CB_SETCURSEL sends no CBN_SELCHANGE. So OnFormatSelected does not run and change the name
    // under the user's hands, and the type list has to be refilled here.
    list->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    FillTypeList();
}

void CombineArchiveDlg::OnFormatSelected()
{
    // Here the format leads and the name follows; in OnNameEdited it is the other way round.
    FillTypeList();
    FixExtension();
}

void CombineArchiveDlg::OnNameEdited()
{
    if (!m_settingName)
        targetChosenInSaveDialog = FALSE;
    // Runs for the program's own writes too, so the format follows the extension however the name
    // got there.
    SelectFormatByName();
}

void CombineArchiveDlg::OnBrowse()
{
    CString text;
    GetDlgItemText(IDC_CMB_NAME, text);
    std::wstring name = text.GetString();
    // A bare "D:" means the current folder of that drive, so it becomes "D:\", its root.
    if (name.size() == 2 && name[1] == L':')
        name += L'\\';
    std::wstring file = name.empty() ? LoadText(IDS_NO_NAME) : std::wstring(FindFileName(name.c_str()));
    const std::wstring folder = name.empty() ? std::wstring() : GetDirectoryPart(name.c_str());
    ArchiveManager* archives = ArchiveTools::Archives();
    const std::wstring filter = archives ? archives->GetSaveFileFilter(FormatInfo::kCanCreate) : std::wstring();
    const LRESULT item = SendDlgItemMessage(IDC_CMB_FORMAT, CB_GETCURSEL, 0, 0);
    const std::wstring extension = Lower(ArchiveTools::SelectedEntryText(this, IDC_CMB_FORMAT));
    // Cleared before the dialog runs, so a cancel also makes OnApply ask before overwriting.
    targetChosenInSaveDialog = FALSE;
    FileWriteDialog dialog(FALSE, extension.c_str(), file.c_str(), OFN_PATHMUSTEXIST, filter.c_str(), this);
    dialog.m_ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    // Filter indexes start at 1 and list positions at 0: position 2 gives filter 3, and no
    // selection gives 1. This holds while the save filter lists the formats in the same order as
    // the list.
    dialog.m_ofn.nFilterIndex = static_cast<DWORD>(item == CB_ERR ? 1 : item + 1);
    if (dialog.DoModal() != IDOK)
        return;
    // Survives the ShowName below because that raises m_settingName around its write.
    targetChosenInSaveDialog = TRUE;
    mergedName = dialog.GetPathName();
    ShowName(mergedName.GetString());
    SelectFormatByName();
}

void CombineArchiveDlg::OnSetPassword()
{
    ArchiveTools::AskNewPassword(this, ArchiveTools::FormatAt(SelectedFormat()), false, password, encryptionIndex);
}

void CombineArchiveDlg::OnApply(BOOL* keepOpen)
{
    *keepOpen = TRUE;
    const std::wstring name = Trim(std::wstring(mergedName.GetString()));
    if (!CheckNewArchiveName(this, name, false))
        return;
    if (!targetChosenInSaveDialog && PathExists(name.c_str()) && !IsDirectoryPath(name.c_str()) &&
        !ArchiveTools::ConfirmOverwrite(m_hWnd, name))
        return;
    mergedName = name.c_str();
    formatIndex = SelectedFormat();
    const FormatInfo format = ArchiveTools::FormatAt(formatIndex);
    // The user may have set a password and then changed to a format that cannot encrypt. Both
    // values are dropped before the events below look at them.
    if (format.IsEmpty() || !format.HasCapability(FormatInfo::kCanEncrypt)) {
        password.Empty();
        encryptionIndex = -1;
    }
    formatName = ArchiveTools::SelectedEntryText(this, IDC_CMB_FORMAT).c_str();
    struct FormatEvent {
        const wchar_t* name;
        int number;
    };
    static const FormatEvent events[] = {{L"zip", 14}, {L"kob", 15}, {L"mkt", 16}, {L"tar", 17}, {L"tbz", 18},
        {L"tgz", 19}, {L"lzh", 20}, {L"jar", 21}};
    // Compares without regard to case, so "TGZ" records 19. A format that is not in the table
    // records nothing here.
    for (const FormatEvent& event : events) {
        if (EqualsNoCase(event.name, formatName.GetString()))
            DialogSupport::RecordUsageEvent(event.number, "80");
    }
    if (!password.IsEmpty())
        DialogSupport::RecordUsageEvent(38, "80");
    ArchiveTools::RecordEncryptionEvent(encryptionIndex);
    DialogSupport::RecordUsageEvent(39, "80");
    if (deleteSplitFiles)
        DialogSupport::RecordUsageEvent(42, "80");
    *keepOpen = FALSE;
}
