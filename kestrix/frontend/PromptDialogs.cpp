/*
 * Implements three modal prompts: one asks for a password, one asks how to go on with a suspicious
 * archive, and one shows an error notice with a link to the manual. Their OnInitDialog methods
 * call the base class first, then set fonts and texts, and finally place the keyboard focus
 * themselves. The answer travels back as the value given to EndDialog, while the password stays in
 * the dialog object for the caller to read.
 */
#include "kestrix/frontend/PromptDialogs.h"

#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/FileTypeIconCache.h"
#include "kestrix/frontend/KestrixSettings.h"
#include "kestrix/frontend/KestrixStringIds.h"
#include "kestrix/frontend/ServiceLibraries.h"
#include "kestrix/frontend/SystemFunctions.h"
#include "kestrix/frontend/DialogSupport.h"
#include "resources/kestrix/DialogIds.h"

#include <commctrl.h>

#include <cwchar>
#include <vector>

namespace {

// System icons loaded with a null module are shared, so nobody has to destroy them.
void SetDialogIcon(HWND dialog, int id, const wchar_t* systemIcon)
{
    ::SendDlgItemMessageW(dialog, id, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconW(nullptr, systemIcon)), 0);
}

} // namespace

// ---------------------------------------------------------------- password

BEGIN_MESSAGE_MAP(CPasswordDlg, CDialog)
    ON_BN_CLICKED(IDC_KX_MASK_PASSWORD, &CPasswordDlg::OnMaskClicked)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CPasswordDlg::CPasswordDlg(const wchar_t* itemName, DWORD wrongPassword, CWnd* owner)
    : CDialog(IDD_KX_PASSWORD, owner), m_itemName(itemName ? itemName : L""), m_wrongPassword(wrongPassword)
{
    // Masking is on unless the setting says otherwise. Any other nonzero value is reduced to 1,
    // because a check box would take 2 as its indeterminate state.
    DWORD mask = 1;
    if (!ConfigGetDword(L"UsePasswordMask", mask))
        mask = 1;
    m_mask = mask ? 1 : 0;
}

// Runs in both directions: it fills the controls during CDialog::OnInitDialog and reads them back
// when OnOK calls UpdateData(TRUE).
void CPasswordDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_KX_NAME, m_itemName);
    DDX_Text(dx, IDC_KX_PASSWORD, m_password);
    DDX_Check(dx, IDC_KX_MASK_PASSWORD, m_mask);
}

BOOL CPasswordDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ApplyDialogFontExceptLinks(m_hWnd);
    // Only the lowest bit counts: 1 and 3 show the notice, 2 doesn't.
    if (m_wrongPassword & 1) {
        const HWND wrong = ::GetDlgItem(m_hWnd, IDC_KX_WRONG_PASSWORD);
        ::SetWindowTextW(wrong, LoadKestrixString(IDS_KX_WRONG_PASSWORD).c_str());
        ::ShowWindow(wrong, SW_SHOW);
    }
    // The edit's own mask character has to be saved before ApplyMask can clear it, or masking
    // could not bring it back later. If the edit has none, m_maskChar keeps its earlier value.
    const auto own = static_cast<wchar_t>(SendDlgItemMessage(IDC_KX_PASSWORD, EM_GETPASSWORDCHAR));
    if (own)
        m_maskChar = own;
    ApplyMask(m_mask);
    // The keyboard goes to the password at once.
    GotoDlgCtrl(GetDlgItem(IDC_KX_PASSWORD));
    // TRUE would let the dialog manager move the focus to its default control and undo the choice
    // just made.
    return FALSE;
}

void CPasswordDlg::ApplyMask(BOOL masked)
{
    // A mask character of 0 makes the edit show plain text. The edit doesn't redraw itself on this
    // message, so it is invalidated as well.
    const HWND edit = ::GetDlgItem(m_hWnd, IDC_KX_PASSWORD);
    ::SendMessageW(edit, EM_SETPASSWORDCHAR, masked ? m_maskChar : 0, 0);
    ::InvalidateRect(edit, nullptr, TRUE);
}

void CPasswordDlg::OnMaskClicked()
{
    // Asks the check box itself, because m_mask is not refreshed until OnOK.
    ApplyMask(IsDlgButtonChecked(IDC_KX_MASK_PASSWORD) == BST_CHECKED);
}

HBRUSH CPasswordDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind)
{
    // The default handling runs first, so the red text colour set afterwards for the
    // wrong-password notice is not overwritten.
    const auto brush = reinterpret_cast<HBRUSH>(Default());
    if (window && ::GetDlgCtrlID(window->GetSafeHwnd()) == IDC_KX_WRONG_PASSWORD && kind == CTLCOLOR_STATIC)
        dc->SetTextColor(RGB(255, 0, 0));
    return brush;
}

void CPasswordDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // An empty password is refused and the dialog stays open with the focus back in the edit.
    if (m_password.IsEmpty()) {
        MessageBox(LoadKestrixString(IDS_KX_NO_PASSWORD).c_str(), LoadKestrixString(IDS_KX_APP_TITLE).c_str(),
                   MB_OK | MB_ICONEXCLAMATION);
        GotoDlgCtrl(GetDlgItem(IDC_KX_PASSWORD));
        return;
    }
    // The mask choice is stored only with an accepted password; cancelling leaves the setting
    // alone.
    ConfigSetDword(L"UsePasswordMask", m_mask ? 1 : 0);
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- suspicion

CString MakeSuspicionMessage(int finding, const wchar_t* extension)
{
    switch (finding) {
    case 1: {
        std::wstring name = extension ? extension : L"";
        // Strips one leading dot, so ".exe" is shown as "exe"; a null extension becomes an empty
        // name.
        if (!name.empty() && name[0] == L'.')
            name.erase(0, 1);
        return CString(FillTextPlaceholder(LoadKestrixString(IDS_KX_SUSPICIOUS_EXTENSION), name).c_str());
    }
    case 2:
        return CString(LoadKestrixString(IDS_KX_DOUBLE_EXTENSION).c_str());
    case 3:
        return CString(LoadKestrixString(IDS_KX_ABNORMAL_PATTERN).c_str());
    // Any other finding, such as 0, yields an empty message.
    default:
        return CString();
    }
}

BEGIN_MESSAGE_MAP(CSuspicionDlg, CDialogEx)
    ON_WM_PAINT()
    ON_BN_CLICKED(IDYES, &CSuspicionDlg::OnProceed)
    ON_BN_CLICKED(IDC_KX_SAFE_FOLDER, &CSuspicionDlg::OnSafeFolder)
    ON_BN_CLICKED(IDNO, &CSuspicionDlg::OnSkip)
    ON_NOTIFY(NM_CLICK, IDC_KX_LEARN_MORE, &CSuspicionDlg::OnLearnMore)
    ON_NOTIFY(NM_RETURN, IDC_KX_LEARN_MORE, &CSuspicionDlg::OnLearnMore)
    ON_NOTIFY(NM_CLICK, IDC_KX_REPORT_LINK, &CSuspicionDlg::OnReport)
    ON_NOTIFY(NM_RETURN, IDC_KX_REPORT_LINK, &CSuspicionDlg::OnReport)
END_MESSAGE_MAP()

CSuspicionDlg::CSuspicionDlg(const wchar_t* message, const wchar_t* archivePath, CWnd* parent)
    : CDialogEx(IDD_KX_SUSPICION, parent), m_message(message ? message : L""),
      m_archivePath(archivePath ? archivePath : L"")
{
}

BOOL CSuspicionDlg::OnInitDialog()
{
    CVySTSLibrary::GetInstance().ExecuteAction(L"Qvt110_016");
    CDialogEx::OnInitDialog();
    ApplyDialogFontExceptLinks(m_hWnd);
    // The bold title font follows the general font pass, which could otherwise replace it.
    SendDlgItemMessage(IDC_KX_SUSPICION_TITLE, WM_SETFONT, reinterpret_cast<WPARAM>(GetBoldDialogFont()), TRUE);
    SetDialogIcon(m_hWnd, IDC_KX_WARNING_ICON, IDI_WARNING);

    const HWND text = ::GetDlgItem(m_hWnd, IDC_KX_SUSPICION_TEXT);
    const std::wstring path = static_cast<const wchar_t*>(m_archivePath);
    std::wstring shown;
    // If the path can't be shortened to the control's width, it is shown in full.
    if (!CompactPathToFit(text, path, shown))
        shown = path;
    ::SetWindowTextW(text, (std::wstring(static_cast<const wchar_t*>(m_message)) + L"\r\n" + shown).c_str());

    // The shield is only a visual cue; the button does not elevate anything by itself.
    SendDlgItemMessage(IDC_KX_SAFE_FOLDER, BCM_SETSHIELD, 0, IsElevationLimited() ? TRUE : FALSE);

    // The placeholder's rectangle is converted from screen to client coordinates, the ones OnPaint
    // draws in.
    if (const HWND placeholder = ::GetDlgItem(m_hWnd, IDC_KX_PICTURE)) {
        ::GetWindowRect(placeholder, &m_pictureRect);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&m_pictureRect), 2);
    }
    m_picture = LoadInterfacePng(IDP_KX_SAFE_FOLDER);
    // Enter answers with the default, "No", not with the first link.
    GotoDlgCtrl(GetDlgItem(IDNO));
    return FALSE;
}

void CSuspicionDlg::OnPaint()
{
    // Must be constructed even when there is no picture: it validates the window, and without that
    // WM_PAINT would keep arriving.
    CPaintDC dc(this);
    if (!m_picture || m_picture->GetWidth() == 0)
        return;
    const int width = m_pictureRect.Width();
    // The placeholder sets the width and the picture's proportions the height: 200 wide with a 400
    // by 300 picture gives 150. The zero-width check above protects this division.
    const int height = static_cast<int>(static_cast<long long>(width) * m_picture->GetHeight() / m_picture->GetWidth());
    Gdiplus::Graphics graphics(dc.GetSafeHdc());
    graphics.DrawImage(m_picture.get(), m_pictureRect.left, m_pictureRect.top, width, height);
}

void CSuspicionDlg::OnProceed()
{
    CVySTSLibrary::GetInstance().ExecuteAction(L"Qvt110_018");
    EndDialog(kSuspicionProceed);
}

void CSuspicionDlg::OnSafeFolder()
{
    CVySTSLibrary::GetInstance().ExecuteAction(L"Qvt110_017");
    EndDialog(kSuspicionSafeFolder);
}

void CSuspicionDlg::OnSkip()
{
    EndDialog(kSuspicionSkip);
}

// Escape and the close box arrive here and count as the answer "No", so the caller needs no
// separate cancel case.
void CSuspicionDlg::OnCancel()
{
    EndDialog(kSuspicionSkip);
}

// Reached by mouse click and by Enter on the link; the prompt stays open behind the page.
void CSuspicionDlg::OnLearnMore(NMHDR*, LRESULT* result)
{
    OpenKestrixWebPage(KestrixWebPage::SafeFolder, m_hWnd);
    *result = 0;
}

void CSuspicionDlg::OnReport(NMHDR*, LRESULT* result)
{
    OpenKestrixWebPage(KestrixWebPage::SecurityReport, m_hWnd);
    *result = 0;
}

// ---------------------------------------------------------------- first volume

BEGIN_MESSAGE_MAP(CSelectFirstFileDlg, CDialog)
    ON_NOTIFY(NM_CLICK, IDC_KX_LEARN_MORE, &CSelectFirstFileDlg::OnLearnMore)
    ON_NOTIFY(NM_RETURN, IDC_KX_LEARN_MORE, &CSelectFirstFileDlg::OnLearnMore)
END_MESSAGE_MAP()

CSelectFirstFileDlg::CSelectFirstFileDlg(CWnd* parent) : CDialog(IDD_KX_SELECT_FIRST_FILE, parent) {}

BOOL CSelectFirstFileDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    ApplyDialogFontExceptLinks(m_hWnd);
    // Unlike the suspicion prompt, this one puts the error icon into its icon control.
    SetDialogIcon(m_hWnd, IDC_KX_WARNING_ICON, IDI_ERROR);
    GotoDlgCtrl(GetDlgItem(IDOK));
    return FALSE;
}

// Opens the manual without ending the dialog, so the user still has to close the notice.
void CSelectFirstFileDlg::OnLearnMore(NMHDR*, LRESULT* result)
{
    OpenKestrixWebPage(KestrixWebPage::Manual, m_hWnd);
    *result = 0;
}
