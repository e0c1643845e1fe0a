/*
 * Runs two modal warnings whose answers reach the caller as the result of DoModal. The caller sets
 * the public fields or calls SetFileName first, since the controls are filled from them while the
 * dialog is initialised. Both dialogs share the helpers for the bold title, the warning icon and
 * the shortened file name. Each button handler ends its dialog with a code of its own, while the
 * link handlers open a web page and leave the dialog up.
 */
#include "ui/dialogs/SuspicionWarnings.h"

#include "app/OptionTable.h"
#include "platform/DisplayText.h"
#include "platform/OsVersion.h"
#include "resources/DialogIds.h"
#include "ui/dialogs/DialogSupport.h"

#include <commctrl.h>

#include <string>

namespace {

constexpr wchar_t kSafeFolderPage[] = L"https://www.mekto.invalid/safe-folder";
constexpr wchar_t kReportPage[] = L"https://www.mekto.invalid/report-suspicious-file";
constexpr wchar_t kFormatWarningPage[] = L"https://www.mekto.invalid/suspicious-format";

// Copies the control's present font and changes only the weight, so face and size stay. WM_SETFONT
// passes no ownership, so the font must outlive the control's use of it; the callers pass a
// member. When no description can be read, the control keeps its font.
void MakeBold(CWnd* dialog, int controlId, CFont& font)
{
    CWnd* control = dialog->GetDlgItem(controlId);
    LOGFONTW description {};
    if (!control || !::GetObjectW(control->GetFontHandle(), sizeof(description), &description))
        return;
    description.lfWeight = FW_BOLD;
    if (font.CreateFontIndirect(&description))
        control->SetFont(&font);
}

void ShowWarningIcon(CWnd* dialog)
{
    // A null module makes LoadIconW return the system's shared icon, which must not be destroyed,
    // so no handle is kept.
    dialog->SendDlgItemMessage(IDC_WARNING_ICON, STM_SETICON,
        reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_WARNING)), 0);
}

// Falls back to the whole name when FitPathToWindow returns false, so the warning still names the
// file.
std::wstring FittedName(CWnd* dialog, int controlId, const CString& name)
{
    std::wstring shown;
    if (!FitPathToWindow(dialog->GetDlgItem(controlId)->m_hWnd, shown, name))
        shown = name.GetString();
    return shown;
}

} // namespace

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSuspicionWarningDlg, BaseDialog)
    ON_BN_CLICKED(IDYES, &CSuspicionWarningDlg::OnYes)
    ON_BN_CLICKED(IDNO, &CSuspicionWarningDlg::OnNo)
    ON_BN_CLICKED(IDC_SUS_SAFE_FOLDER, &CSuspicionWarningDlg::OnSafeFolder)
    ON_NOTIFY(NM_CLICK, IDC_SUS_REPORT, &CSuspicionWarningDlg::OnReportLink)
    ON_NOTIFY(NM_RETURN, IDC_SUS_REPORT, &CSuspicionWarningDlg::OnReportLink)
    ON_NOTIFY(NM_CLICK, IDC_WARNING_LINK, &CSuspicionWarningDlg::OnLearnMoreLink)
    ON_NOTIFY(NM_RETURN, IDC_WARNING_LINK, &CSuspicionWarningDlg::OnLearnMoreLink)
END_MESSAGE_MAP()

CSuspicionWarningDlg::CSuspicionWarningDlg() : BaseDialog(IDD_SUSPICION_WARNING, nullptr) {}

void CSuspicionWarningDlg::SetFileName(const CString& name)
{
    if (!name.IsEmpty())
        fileName = name;
}

BOOL CSuspicionWarningDlg::OnInitDialog()
{
    // The option replaces whatever a caller put in useSafeFolderLink; offerSafeFolder is the field
    // left to the caller.
    useSafeFolderLink = DialogSupport::GetBoolOption(Option::UseLinkToProtectionFolder, TRUE);
    BaseDialog::OnInitDialog();
    m_bevel.SubclassDlgItem(IDC_NOTICE_BEVEL, this);
    ShowWarningIcon(this);
    m_picture.Attach(::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_SAFE_FOLDER)));
    SendDlgItemMessage(IDC_SUS_PICTURE, STM_SETIMAGE, IMAGE_BITMAP,
        reinterpret_cast<LPARAM>(m_picture.GetSafeHandle()));

    if (ShieldsApply())
        SendDlgItemMessage(IDC_SUS_SAFE_FOLDER, BCM_SETSHIELD, 0, shieldOnSafeFolder);
    // Both the caller's offer and the option are needed: with offerSafeFolder TRUE and the option
    // FALSE the button is hidden.
    GetDlgItem(IDC_SUS_SAFE_FOLDER)->ShowWindow(offerSafeFolder && useSafeFolderLink ? SW_SHOW : SW_HIDE);

    // Only the name is fitted, before the reason is joined to it. Reason "R" and name "a.zip" give
    // two lines, R and then a.zip; an empty reason gives the name alone, without a blank line.
    const std::wstring name = FittedName(this, IDC_WARNING_FILE, fileName);
    CString text;
    if (reason.IsEmpty())
        text = name.c_str();
    else
        text.Format(L"%s\r\n%s", reason.GetString(), name.c_str());
    SetDlgItemText(IDC_WARNING_FILE, text);

    MakeBold(this, IDC_WARNING_TITLE, m_boldFont);
    DialogSupport::RecordUsageEvent(16, "110");
    // Enter answers with the default button, not with a link that has the focus.
    GotoDlgCtrl(GetDlgItem(IDNO));
    // FALSE tells the dialog manager that the focus is already set; TRUE would let it choose the
    // control itself.
    return FALSE;
}

BOOL CSuspicionWarningDlg::ShieldsApply() const
{
    // An elevated process needs no shield, and without UAC none is shown.
    return !IsProcessElevated() && IsUacEnabled();
}

void CSuspicionWarningDlg::OnYes()
{
    DialogSupport::RecordUsageEvent(18, "110");
    EndDialog(IDYES);
}

void CSuspicionWarningDlg::OnNo()
{
    EndDialog(IDNO);
}

// Ends with 4065, so the caller can tell this answer from IDYES and IDNO.
void CSuspicionWarningDlg::OnSafeFolder()
{
    DialogSupport::RecordUsageEvent(17, "110");
    EndDialog(kExtractToSafeFolder);
}

void CSuspicionWarningDlg::OnReportLink(NMHDR*, LRESULT* result)
{
    DialogSupport::OpenWebPage(kReportPage);
    *result = 0;
}

void CSuspicionWarningDlg::OnLearnMoreLink(NMHDR*, LRESULT* result)
{
    DialogSupport::OpenWebPage(kSafeFolderPage);
    *result = 0;
}

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(WarningDlg, BaseDialog)
    ON_BN_CLICKED(IDYES, &WarningDlg::OnExtract)
    ON_BN_CLICKED(IDNO, &WarningDlg::OnStop)
    ON_NOTIFY(NM_CLICK, IDC_WARNING_LINK, &WarningDlg::OnLearnMoreLink)
    ON_NOTIFY(NM_RETURN, IDC_WARNING_LINK, &WarningDlg::OnLearnMoreLink)
END_MESSAGE_MAP()

WarningDlg::WarningDlg() : BaseDialog(IDD_FORMAT_WARNING, nullptr) {}

void WarningDlg::SetFileName(const CString& name)
{
    if (!name.IsEmpty())
        fileName = name;
}

void WarningDlg::InitControls()
{
    UpdateData(FALSE);
    m_bevel.SubclassDlgItem(IDC_DIALOG_BEVEL, this);
    ShowWarningIcon(this);
    SetDlgItemText(IDC_WARNING_FILE, FittedName(this, IDC_WARNING_FILE, fileName).c_str());
    MakeBold(this, IDC_WARNING_TITLE, m_boldFont);

    CWnd* link = GetDlgItem(IDC_WARNING_LINK);
    LOGFONTW description {};
    if (link && ::GetObjectW(link->GetFontHandle(), sizeof(description), &description)) {
        // A negative lfHeight is a character height; scaling keeps the sign and the cast drops the
        // fraction, so -12 becomes -10.8 and then -10.
        description.lfHeight = static_cast<LONG>(description.lfHeight * 0.9);
        if (m_linkFont.CreateFontIndirect(&description))
            link->SetFont(&m_linkFont);
    }
    DialogSupport::RecordUsageEvent(42, "1088");
}

BOOL WarningDlg::OnInitDialog()
{
    BaseDialog::OnInitDialog();
    // Enter answers with the default button, not with the link.
    GotoDlgCtrl(GetDlgItem(IDNO));
    return FALSE;
}

// A null font handle puts the link back on the system font while its window still exists.
void WarningDlg::OnDialogDestroy()
{
    // Wine's link control deletes the font it holds when it goes; this one
    // is the dialog's to delete.
    if (CWnd* link = GetDlgItem(IDC_WARNING_LINK))
        link->SendMessage(WM_SETFONT, 0, FALSE);
}

void WarningDlg::OnExtract()
{
    DialogSupport::RecordUsageEvent(1, "1090");
    EndDialog(IDYES);
}

void WarningDlg::OnStop()
{
    EndDialog(IDNO);
}

void WarningDlg::OnLearnMoreLink(NMHDR*, LRESULT* result)
{
    DialogSupport::OpenWebPage(kFormatWarningPage);
    *result = 0;
}
