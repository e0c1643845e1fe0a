/*
 * Moves the warning, exclusion and antivirus options between the storage and a settings page.
 * LoadOptions fills the fields and works out the warning mode, which is not stored itself, from
 * the two flags and the extension list; SaveOptions goes the other way and lets the mode override
 * those fields. In between, the click handlers fetch the controls into the fields first and then
 * adjust what is enabled or shown. The antivirus dialog edits copies of three page fields, which
 * come back only on IDOK and reach the storage with the next SaveOptions.
 */
#include "ui/mainwindow/ConfigPageSecurity.h"

#include "app/EnvironmentStorage.h"
#include "resources/OptionIds.h"
#include "resources/StringIds.h"
#include "ui/dialogs/DialogSupport.h"

#include <algorithm>
#include <cwctype>
#include <vector>

using DialogSupport::LoadText;

namespace {

constexpr wchar_t kExcludeCue[] = L"*.dll, *.com";

std::wstring Trimmed(CString text)
{
    return text.Trim().GetString();
}

void SetCue(CWnd* edit, const std::wstring& cue)
{
    if (edit)
        edit->SendMessage(EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(cue.c_str()));
}

} // namespace

namespace WarningExtensions {

// Lowers the case, cuts the text at each bar and joins the pieces again. "|.BAT|.scr|" becomes the
// pieces "", ".bat", ".scr" and "", which give "*.bat, *.scr". A lone "|" gives two empty pieces
// and so an empty display text.
std::wstring ToDisplay(const std::wstring& stored)
{
    std::wstring lower = stored;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    std::vector<std::wstring> entries;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = lower.find(L'|', start);
        entries.push_back(lower.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
        if (bar == std::wstring::npos)
            break;
        start = bar + 1;
    }
    std::size_t index = 0;
    // The bar before the first extension leaves one empty piece in front. Only that one is
    // skipped; without this the loop below would end at once.
    if (!entries.empty() && entries[0].empty())
        ++index;
    std::wstring display;
    for (; index < entries.size() && !entries[index].empty(); ++index)
        display += (display.empty() ? L"*" : L", *") + entries[index];
    return display;
}

// The steps for "*.exe, *.lnk": replacing the stars makes it "|.exe, |.lnk", dropping the
// separators "|.exe|.lnk", and the added bar closes it. Empty text becomes "|", the one-character
// form that SaveOptions takes as no entry.
std::wstring ToStored(const std::wstring& display)
{
    CString stored = display.c_str();
    stored.Replace(L"*", L"|");
    stored.Replace(L", ", L"");
    return std::wstring(stored.GetString()) + L"|";
}

} // namespace WarningExtensions

BEGIN_MESSAGE_MAP(ConfigPageSecurity, BaseConfigPage)
    ON_BN_CLICKED(IDC_SEC_RECOMMENDED, &ConfigPageSecurity::OnMode)
    ON_BN_CLICKED(IDC_SEC_MANUAL, &ConfigPageSecurity::OnMode)
    ON_BN_CLICKED(IDC_SEC_NO_WARNING, &ConfigPageSecurity::OnMode)
    ON_BN_CLICKED(IDC_SEC_EXCLUDE, &ConfigPageSecurity::OnExclude)
    ON_BN_CLICKED(IDC_SEC_CONNECT, &ConfigPageSecurity::OnConnect)
    ON_STN_CLICKED(IDC_SEC_WARNING_HELP, &ConfigPageSecurity::OnWarningHelp)
    ON_STN_CLICKED(IDC_SEC_EXCLUDE_HELP, &ConfigPageSecurity::OnExcludeHelp)
END_MESSAGE_MAP()

ConfigPageSecurity::ConfigPageSecurity(CWnd* parent)
    : BaseConfigPage(IDD_CONFIG_SECURITY, parent), m_warningHelp(FALSE, TRUE), m_excludeHelp(FALSE, TRUE)
{
}

void ConfigPageSecurity::DoDataExchange(CDataExchange* dx)
{
    BaseConfigPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_SEC_WARNING_HELP, m_warningHelp);
    DDX_Control(dx, IDC_SEC_EXCLUDE_HELP, m_excludeHelp);
    // DDX_Radio stores the zero-based position of the checked button in its group, so the buttons
    // must stand in the order of WarningMode.
    DDX_Radio(dx, IDC_SEC_RECOMMENDED, m_mode);
    DDX_Check(dx, IDC_SEC_DOUBLE_EXTENSION, m_doubleExtension);
    DDX_Check(dx, IDC_SEC_PATTERN, m_pattern);
    DDX_Text(dx, IDC_SEC_EXTENSIONS, m_extensions);
    DDX_Check(dx, IDC_SEC_EXCLUDE, m_exclude);
    DDX_Text(dx, IDC_SEC_EXCLUDE_TEXT, m_excludeText);
}

void ConfigPageSecurity::InitControls()
{
    WhitenTitles({IDC_SEC_WARNING_TITLE, IDC_SEC_EXCLUDE_TITLE, IDC_SEC_ANTIVIRUS_TITLE});
    SetCue(GetDlgItem(IDC_SEC_EXTENSIONS), WarningExtensions::ToDisplay(WarningExtensions::kRecommended));
    SetCue(GetDlgItem(IDC_SEC_EXCLUDE_TEXT), kExcludeCue);
    GetDlgItem(IDC_SEC_EXCLUDE_TEXT)->EnableWindow(m_exclude ? TRUE : FALSE);
    ApplyModeLayout();
    for (MektoLinkStatic* link : {&m_warningHelp, &m_excludeHelp}) {
        link->UpdateFonts();
        link->FitToText(TRUE);
    }
}

// Recommended hides the manual controls and shows the note; Manual shows and enables them;
// NoWarning shows them disabled. The choice is read from m_mode, so a caller has to bring that
// field up to date first.
void ConfigPageSecurity::ApplyModeLayout()
{
    if (!m_hWnd)
        return;
    const bool recommended = m_mode == Recommended;
    GetDlgItem(IDC_SEC_RECOMMENDED_NOTE)->ShowWindow(recommended ? SW_SHOW : SW_HIDE);
    for (const int id : {IDC_SEC_DOUBLE_EXTENSION, IDC_SEC_PATTERN, IDC_SEC_DIRECT_LABEL, IDC_SEC_EXTENSIONS}) {
        CWnd* control = GetDlgItem(id);
        control->ShowWindow(recommended ? SW_HIDE : SW_SHOW);
        control->EnableWindow(m_mode == Manual ? TRUE : FALSE);
    }
}

void ConfigPageSecurity::LoadOptions(EnvironmentStorage* storage)
{
    m_scanAfterExtraction = storage->GetBool(Option::ScanVirusOnExtracting) ? 1 : 0;
    m_scannerPath = storage->GetString(Option::VirusScanner).c_str();
    m_scannerParameter = storage->GetString(Option::VirusScannerParam).c_str();
    m_excludeText = storage->GetString(Option::ExceptExtractExtensions).c_str();
    m_doubleExtension = storage->GetBool(Option::SuspicionWarningDoubleExt) ? 1 : 0;
    m_pattern = storage->GetBool(Option::SuspicionWarningPattern) ? 1 : 0;
    const std::wstring display = WarningExtensions::ToDisplay(storage->GetString(Option::WarningExtensions));
    m_extensions = display.c_str();
    // Both sides are compared in display form, so "|.BAT|.scr|.jse|.wsf|" still counts as
    // Recommended. The same entries in another order, or a single flag switched off, give Manual.
    if (m_doubleExtension && m_pattern && display == WarningExtensions::ToDisplay(WarningExtensions::kRecommended))
        m_mode = Recommended;
    else if (!m_doubleExtension && !m_pattern && display.empty())
        m_mode = NoWarning;
    else
        m_mode = Manual;
    // The check box is not stored either: empty exclusion text means it is off.
    m_exclude = m_excludeText.IsEmpty() ? 0 : 1;
    if (!m_hWnd)
        return;
    PushValues();
    GetDlgItem(IDC_SEC_EXCLUDE_TEXT)->EnableWindow(m_exclude ? TRUE : FALSE);
    ApplyModeLayout();
}

void ConfigPageSecurity::OnMode()
{
    UpdateData(TRUE);
    ApplyModeLayout();
}

// Unchecking only disables the edit and leaves its text there; SaveOptions is what drops the text.
void ConfigPageSecurity::OnExclude()
{
    UpdateData(TRUE);
    GetDlgItem(IDC_SEC_EXCLUDE_TEXT)->EnableWindow(m_exclude ? TRUE : FALSE);
}

INT_PTR ConfigPageSecurity::RunVirusCheckDialog(CVirusCheckConfigDlg& dialog)
{
    return dialog.DoModal();
}

void ConfigPageSecurity::OnConnect()
{
    CVirusCheckConfigDlg dialog;
    dialog.m_path = m_scannerPath;
    dialog.m_parameter = m_scannerParameter;
    dialog.m_scan = m_scanAfterExtraction;
    if (RunVirusCheckDialog(dialog) != IDOK)
        return;
    m_scannerPath = dialog.m_path;
    m_scannerParameter = dialog.m_parameter;
    m_scanAfterExtraction = dialog.m_scan;
}

void ConfigPageSecurity::OnWarningHelp()
{
    OpenPageOfString(IDS_CFG_WARNING_HELP_PAGE);
}

void ConfigPageSecurity::OnExcludeHelp()
{
    OpenPageOfString(IDS_CFG_EXCLUDE_HELP_PAGE);
}

// Works from the fields and does not call UpdateData, so the controls must have been read into
// them before.
void ConfigPageSecurity::SaveOptions(EnvironmentStorage* storage)
{
    storage->SetBool(Option::ScanVirusOnExtracting, static_cast<std::uint32_t>(m_scanAfterExtraction));
    storage->SetString(Option::VirusScanner, Trimmed(m_scannerPath));
    storage->SetString(Option::VirusScannerParam, Trimmed(m_scannerParameter));
    const std::wstring exclusion = m_exclude ? Trimmed(m_excludeText) : std::wstring();
    storage->SetString(Option::ExceptExtractExtensions, exclusion);

    // Recommended and NoWarning replace the flags and the list whatever the manual controls hold,
    // so that LoadOptions finds the same mode again.
    std::wstring display = m_extensions.GetString();
    if (m_mode == Recommended) {
        m_doubleExtension = 1;
        m_pattern = 1;
        display = WarningExtensions::ToDisplay(WarningExtensions::kRecommended);
    } else if (m_mode == NoWarning) {
        m_doubleExtension = 0;
        m_pattern = 0;
        display.clear();
    }
    const std::wstring stored = WarningExtensions::ToStored(display);
    storage->SetBool(Option::SuspicionWarningDoubleExt, static_cast<std::uint32_t>(m_doubleExtension));
    storage->SetBool(Option::SuspicionWarningPattern, static_cast<std::uint32_t>(m_pattern));
    storage->SetString(Option::WarningExtensions, stored);
    // Any warning at all means executables and shortcuts are looked at.
    const bool anyEntry = stored.size() > 1;
    // In NoWarning the list is stored as "|", size 1, so anyEntry is false and the result is 0.
    // One extension such as "|.bat|" is enough for 1, even with both flags off.
    const std::uint32_t warn = m_doubleExtension || m_pattern || anyEntry ? 1 : 0;
    storage->SetBool(Option::WarnExeLnk, warn);

    if (!exclusion.empty())
        DialogSupport::RecordUsageEvent(23, "110");
    if (warn) {
        if (m_doubleExtension)
            DialogSupport::RecordUsageEvent(25, "110");
        if (m_pattern)
            DialogSupport::RecordUsageEvent(26, "110");
    } else {
        DialogSupport::RecordUsageEvent(24, "110");
    }
}

// The antivirus program settings.

BEGIN_MESSAGE_MAP(CVirusCheckConfigDlg, BaseDialog)
    ON_BN_CLICKED(IDC_VCC_BROWSE, &CVirusCheckConfigDlg::OnBrowse)
    ON_NOTIFY(NM_CLICK, IDC_VCC_HELP, &CVirusCheckConfigDlg::OnHelpLink)
    ON_NOTIFY(NM_RETURN, IDC_VCC_HELP, &CVirusCheckConfigDlg::OnHelpLink)
END_MESSAGE_MAP()

CVirusCheckConfigDlg::CVirusCheckConfigDlg() : BaseDialog(IDD_VIRUS_CHECK_CONFIG, nullptr) {}

void CVirusCheckConfigDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_VCC_BEVEL, m_bevel);
    DDX_Text(dx, IDC_VCC_PATH, m_path);
    DDX_Text(dx, IDC_VCC_PARAMETER, m_parameter);
    DDX_Check(dx, IDC_VCC_SCAN, m_scan);
}

// The heading gets a bold copy of its own font, a tenth larger: a height of -12 becomes -13.2 and
// the cast cuts it to -13. If the font cannot be read or created, the heading keeps the one it
// has.
BOOL CVirusCheckConfigDlg::OnInitDialog()
{
    const BOOL result = BaseDialog::OnInitDialog();
    CWnd* heading = GetDlgItem(IDC_VCC_HEADING);
    LOGFONTW description {};
    HFONT font = heading ? reinterpret_cast<HFONT>(heading->SendMessage(WM_GETFONT)) : nullptr;
    if (font && ::GetObjectW(font, sizeof(description), &description)) {
        description.lfWeight = FW_BOLD;
        description.lfHeight = static_cast<LONG>(description.lfHeight * 1.1);
        // WM_SETFONT does not hand over ownership, so the font lives in a member that lasts as
        // long as the dialog object.
        if (m_boldFont.CreateFontIndirect(&description))
            heading->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_boldFont.GetSafeHandle()), TRUE);
    }
    return result;
}

BOOL CVirusCheckConfigDlg::ChooseProgram(CString& path)
{
    return ChooseFile(this, path, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ENABLESIZING);
}

void CVirusCheckConfigDlg::OnBrowse()
{
    // UpdateData(FALSE) below rewrites all the exchanged controls, so a parameter or check mark
    // the user has just changed must be fetched first or it would be lost.
    UpdateData(TRUE);
    CString path = m_path;
    if (!ChooseProgram(path))
        return;
    m_path = path;
    UpdateData(FALSE);
}

void CVirusCheckConfigDlg::OnHelpLink(NMHDR*, LRESULT* result)
{
    OpenPageOfString(IDS_CFG_ANTIVIRUS_HELP_PAGE);
    *result = 0;
}
