/*
 * Shows two explanatory texts with a picture, and buttons and a link that either open a web page
 * or end the dialog. The picture is loaded once during set-up and drawn over the finished dialog
 * on each paint, at the place of a placeholder control. Choosing to connect only sets a flag;
 * acting on it is left to the caller.
 */
#include "ui/dialogs/AntiVirusDlg.h"

#include "resources/DialogIds.h"
#include "resources/ImageIds.h"
#include "resources/StringIds.h"
#include "ui/dialogs/DialogSupport.h"

using DialogSupport::LoadText;

namespace {

constexpr UINT kProgramIconId = 10;

} // namespace

BEGIN_MESSAGE_MAP(AntiVirusDlg, BaseDialog)
    ON_WM_PAINT()
    ON_BN_CLICKED(IDC_AVN_INSTALL, &AntiVirusDlg::OnInstall)
    ON_STN_CLICKED(IDC_AVN_LICENSE, &AntiVirusDlg::OnAboutLicense)
    ON_BN_CLICKED(IDC_AVN_CONNECT, &AntiVirusDlg::OnConnect)
END_MESSAGE_MAP()

AntiVirusDlg::AntiVirusDlg() : BaseDialog(IDD_ANTIVIRUS, nullptr), imageModule(AfxGetResourceHandle())
{
}

void AntiVirusDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_AVN_TITLE, m_title);
    DDX_Control(dx, IDC_AVN_ABOUT_TEXT, m_aboutText);
    DDX_Control(dx, IDC_AVN_CONNECT_TEXT, m_connectText);
    DDX_Control(dx, IDC_AVN_LICENSE, m_licenseLink);
    DDX_Control(dx, IDC_AVN_BEVEL, m_bevel);
}

void AntiVirusDlg::InitControls()
{
    if (HICON icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kProgramIconId)))
        SetIcon(icon, TRUE);
    const CRect centred = GetRectCenteredOnWorkArea();
    SetWindowPos(nullptr, centred.left, centred.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    // Gives the text boxes the dialog's own face colour. The old brush is deleted first because an
    // MFC brush object must not be attached to a second handle while it holds one.
    for (MektoCommentEdit* box : {&m_aboutText, &m_connectText}) {
        box->m_backgroundColor = ::GetSysColor(COLOR_BTNFACE);
        box->m_backgroundBrush.DeleteObject();
        box->m_backgroundBrush.CreateSolidBrush(box->m_backgroundColor);
    }
    m_aboutText.SetWindowText(LoadText(IDS_ANTIVIRUS_ABOUT).c_str());
    m_connectText.SetWindowText(LoadText(IDS_ANTIVIRUS_CONNECT).c_str());

    // The dialog clips its children, and a group box paints only its frame
    // and caption: left in the clip, its inside would show what was on the
    // screen before (black under Wine) instead of the dialog's background
    // and the picture drawn there. A transparent child is not clipped.
    GetDlgItem(IDC_AVN_GROUP)->ModifyStyleEx(0, WS_EX_TRANSPARENT);

    GetDlgItem(IDC_AVN_ICON_PLACE)->GetWindowRect(&m_imagePlace);
    // The placeholder's rectangle comes in screen coordinates, while OnPaint draws in client
    // coordinates.
    ScreenToClient(&m_imagePlace);
    HRSRC resource = imageModule ? ::FindResourceW(imageModule, MAKEINTRESOURCEW(IDR_ICON32_ARCHIVE), L"ICON32")
                                 : nullptr;
    if (resource)
        m_image.LoadFromResource(resource, imageModule);

    m_licenseLink.UpdateFonts();
    m_licenseLink.FitToText(TRUE);
}

void AntiVirusDlg::OnPaint()
{
    // Default paints and validates the dialog first. A client DC is used afterwards, since a paint
    // DC would then have an empty update region and clip the picture away.
    Default();
    if (m_image.Bytes().empty())
        return;
    CClientDC dc(this);
    m_image.Draw(dc.m_hDC, m_imagePlace.left, m_imagePlace.top);
}

void AntiVirusDlg::OnInstall()
{
    DialogSupport::OpenHelpPage(IDS_ANTIVIRUS_INSTALL_PAGE);
}

void AntiVirusDlg::OnAboutLicense()
{
    DialogSupport::OpenHelpPage(IDS_ANTIVIRUS_LICENSE_PAGE);
}

void AntiVirusDlg::OnConnect()
{
    // Set before the dialog ends, so the caller can read it once DoModal returns.
    connectRequested = TRUE;
    EndDialog(IDOK);
}

