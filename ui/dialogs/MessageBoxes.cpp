/*
 * Implements four small modal boxes that fill their controls from public members and leave the
 * user's choice in members for the caller to read after the dialog ends. The two multi-answer
 * boxes store a number before closing, while the other two store the state of their check box on
 * OK and on Cancel. Callers set texts, icon and options before showing a box; CancelMsgBox can
 * also change its message and icon while its window exists.
 */
#include "ui/dialogs/MessageBoxes.h"

#include "platform/DisplayText.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "ui/dialogs/DialogSupport.h"

#include <string>

// The icons come from the system (null instance) and are shared, so callers must not destroy them.
HICON MessageBoxIcon(int iconKind)
{
    switch (iconKind) {
    case MB_ICONHAND:
        return ::LoadIconW(nullptr, IDI_HAND);
    case MB_ICONQUESTION:
        return ::LoadIconW(nullptr, IDI_QUESTION);
    case MB_ICONEXCLAMATION:
        return ::LoadIconW(nullptr, IDI_EXCLAMATION);
    case MB_ICONASTERISK:
        return ::LoadIconW(nullptr, IDI_ASTERISK);
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CancelMsgBox, BaseDialog)
    ON_BN_CLICKED(IDC_CMB_YES, &CancelMsgBox::OnYes)
    ON_BN_CLICKED(IDC_CMB_YES_TO_ALL, &CancelMsgBox::OnYesToAll)
    ON_BN_CLICKED(IDC_CMB_NO, &CancelMsgBox::OnNo)
END_MESSAGE_MAP()

CancelMsgBox::CancelMsgBox(CWnd* owner) : BaseDialog(IDD_CANCEL_MSGBOX, owner) {}

// No window exists yet, so SetMessage only stores the full text and its shortened copy;
// InitControls displays the latter.
CancelMsgBox::CancelMsgBox(const CString& text, const CString& detailText, const CString& captionText)
    : BaseDialog(IDD_CANCEL_MSGBOX, nullptr), detail(detailText), caption(captionText), iconKind(MB_ICONQUESTION)
{
    SetMessage(text);
}

// Two copies are kept: message stays complete for callers, and m_shownMessage is the one cut by
// CompactPath for display. Assigning message directly would leave the shown copy stale.
void CancelMsgBox::SetMessage(const CString& text)
{
    message = text;
    std::wstring shown = text.GetString();
    CompactPath(shown, kShownLength);
    m_shownMessage = shown.c_str();
    if (m_hWnd)
        SetDlgItemText(IDC_CMB_MESSAGE, m_shownMessage);
}

void CancelMsgBox::SetIcon(int flag)
{
    iconKind = flag;
    if (m_hWnd)
        ShowIcon();
}

void CancelMsgBox::ShowIcon()
{
    SendDlgItemMessage(IDC_CMB_ICON, STM_SETICON, reinterpret_cast<WPARAM>(MessageBoxIcon(iconKind)), 0);
}

void CancelMsgBox::InitControls()
{
    // An empty caption leaves the title from the dialog template.
    if (!caption.IsEmpty())
        SetWindowText(caption);
    SetDlgItemText(IDC_CMB_MESSAGE, m_shownMessage);
    SetDlgItemText(IDC_CMB_DETAIL, detail);
    ShowIcon();
}

// The three buttons all leave through the OK path, so the caller tells them apart by answer, not
// by the dialog's return value. The value must be stored before the base ends the dialog.
void CancelMsgBox::Answer(int value)
{
    answer = value;
    BaseDialog::OnOK();
}

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(FourWayMsgBox, BaseDialog)
    ON_BN_CLICKED(IDC_FWB_YES, &FourWayMsgBox::OnYes)
    ON_BN_CLICKED(IDC_FWB_NO, &FourWayMsgBox::OnNo)
    ON_BN_CLICKED(IDC_FWB_ALL, &FourWayMsgBox::OnAll)
    ON_BN_CLICKED(IDC_FWB_CANCEL, &FourWayMsgBox::OnCancel)
END_MESSAGE_MAP()

FourWayMsgBox::FourWayMsgBox(CWnd* owner) : BaseDialog(IDD_FOUR_WAY_MSGBOX, owner) {}

void FourWayMsgBox::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    // Attaches m_text to the control, which has to happen before InitControls sets its text
    // through that member.
    DDX_Control(dx, IDC_FWB_MESSAGE, m_text);
}

void FourWayMsgBox::InitControls()
{
    if (!caption.IsEmpty())
        SetWindowText(caption);
    m_text.SetWindowText(message);
    SendDlgItemMessage(IDC_FWB_ICON, STM_SETICON, reinterpret_cast<WPARAM>(MessageBoxIcon(iconKind)), 0);
}

void FourWayMsgBox::Answer(int value)
{
    answer = value;
    BaseDialog::OnOK();
}

// Unlike the other three answers, this one leaves through the base's Cancel path; 3 is set first
// so that answer agrees with it and does not keep its initial 1.
void FourWayMsgBox::OnCancel()
{
    answer = 3;
    BaseDialog::OnCancel();
}

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(ConfirmDlg, BaseDialog)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

ConfirmDlg::ConfirmDlg(CWnd* owner)
    : BaseDialog(IDD_CONFIRM, owner), caption(DialogSupport::LoadText(IDS_APP_TITLE).c_str())
{
}

void ConfirmDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_CNF_MESSAGE, message);
    DDX_Check(dx, IDC_CNF_DONT_SHOW, dontShow);
}

void ConfirmDlg::InitControls()
{
    // Pushes message and dontShow into the controls, so a caller can preset the tick.
    UpdateData(FALSE);
    SetWindowText(caption);
    // A plain notice keeps the template's layout, with OK where it was designed.
    if (!withCancel)
        return;
    CWnd* ok = GetDlgItem(IDOK);
    CWnd* cancel = GetDlgItem(IDCANCEL);
    CRect okRect;
    CRect cancelRect;
    // Only OK's rectangle is converted to client coordinates, because Cancel contributes nothing
    // but its width. With OK from 200 to 280 and Cancel 70 wide, Cancel lands at 210 to 280 and OK
    // moves to 120 to 200, leaving the gap of 10.
    ok->GetWindowRect(&okRect);
    ScreenToClient(&okRect);
    cancel->GetWindowRect(&cancelRect);
    const int width = cancelRect.Width();
    // Cancel takes OK's place at the right; OK moves left of it.
    cancel->SetWindowPos(nullptr, okRect.right - width, okRect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    ok->SetWindowPos(nullptr, okRect.left - width - kButtonGap, okRect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void ConfirmDlg::OnCancel()
{
    // The box counts whatever the answer: a caller may store it on Cancel too.
    dontShow = IsDlgButtonChecked(IDC_CNF_DONT_SHOW) ? TRUE : FALSE;
    BaseDialog::OnCancel();
}

// Handles WM_CLOSE. Going through OnOK makes the close box give the same result as the button,
// including the transfer of the check box.
void ConfirmDlg::OnClose()
{
    // Closing a notice that offers no Cancel is taking note of it.
    if (!withCancel) {
        OnOK();
        return;
    }
    BaseDialog::OnClose();
}

// ---------------------------------------------------------------------------

CExecuteNotifyDlg::CExecuteNotifyDlg() : BaseDialog(IDD_EXECUTE_NOTIFY, nullptr) {}

void CExecuteNotifyDlg::InitControls()
{
    // Subclassing needs the control's window, so it is done here and not in the constructor.
    m_bevel.SubclassDlgItem(IDC_NOTICE_BEVEL, this);
    SendDlgItemMessage(IDC_WARNING_ICON, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_INFORMATION)),
        0);
}

// This class has no data exchange for its check box, so both exits read it by hand. That must come
// before the base call, while the dialog is still up.
void CExecuteNotifyDlg::OnOK()
{
    dontShow = IsDlgButtonChecked(IDC_EXN_DONT_SHOW) ? TRUE : FALSE;
    BaseDialog::OnOK();
}

void CExecuteNotifyDlg::OnCancel()
{
    dontShow = IsDlgButtonChecked(IDC_EXN_DONT_SHOW) ? TRUE : FALSE;
    BaseDialog::OnCancel();
}
