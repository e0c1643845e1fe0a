/*
 * Runs three password prompts: two take a password twice together with an encryption method, and
 * one asks for the password of a single named entry. The first two share PasswordEntryDialog,
 * which reaches its controls through a set of ids supplied by each derived constructor, fills the
 * method list, folds the note band in and out and switches the masking. Input is checked in
 * OnApply, where setting keepOpen to TRUE holds the dialog open after a message. All three load
 * the mask choice from the same option and write it back.
 */
#include "ui/dialogs/PasswordDialogs.h"

#include "app/OptionTable.h"
#include "platform/DisplayText.h"
#include "platform/MessageFormatter.h"
#include "platform/PathParts.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "ui/dialogs/DialogSupport.h"

#include <string>

using DialogSupport::LoadText;
using DialogSupport::ShowMessage;

namespace {

constexpr int kDisplayedNameLength = 40;

// The note that goes with an encryption method: the AES methods cannot be
// read by old versions, the LEA methods only by new ones.
UINT MethodNoteId(std::int32_t cryptType)
{
    if (cryptType >= 2 && cryptType <= 4)
        return IDS_NOTE_AES;
    if (cryptType >= 5 && cryptType <= 7)
        return IDS_NOTE_LEA;
    // Zero means no note; UpdateMethodNote then sets an empty text.
    return 0;
}

void SetMaskCharacter(CWnd& edit, wchar_t character)
{
    if (!edit.m_hWnd)
        return;
    // A character of 0 makes the edit control show plain text. The selection set below covers the
    // whole text, so the next key typed replaces it.
    edit.SendMessage(EM_SETPASSWORDCHAR, character, 0);
    edit.Invalidate();
    edit.SendMessage(EM_SETSEL, 0, -1);
    edit.SendMessage(EM_SCROLLCARET, 0, 0);
}

std::wstring TooLongMessage()
{
    return FormatMessageArgs(LoadText(IDS_PASSWORD_TOO_LONG).c_str(), kMaxPasswordLength);
}

} // namespace

// ---------------------------------------------------------------------------
// The entry dialogs' shared part.

BEGIN_MESSAGE_MAP(PasswordEntryDialog, BaseDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

PasswordEntryDialog::PasswordEntryDialog(UINT templateId, CWnd* owner, const ControlIds& ids)
    : BaseDialog(templateId, owner), m_ids(ids)
{
}

void PasswordEntryDialog::SetupAnchors()
{
    // SetExpanded depends on these anchors: when it changes the window's height, the separator and
    // the buttons have to move with the bottom edge.
    AddAnchor(m_ids.bevel, LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom);
    AddAnchor(IDOK, LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom);
    AddAnchor(IDCANCEL, LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom);
}

void PasswordEntryDialog::ExchangeControls(CDataExchange* dx)
{
    // The derived dialogs call this on every data exchange, in both directions. DDX_Control
    // attaches a control only while its member has no window, so repeated passes change nothing.
    DDX_Control(dx, static_cast<int>(m_ids.password), m_passwordEdit);
    DDX_Control(dx, static_cast<int>(m_ids.confirm), m_confirmEdit);
    DDX_Control(dx, static_cast<int>(m_ids.note), m_note);
    DDX_Control(dx, static_cast<int>(m_ids.help), m_helpLink);
    DDX_Control(dx, static_cast<int>(m_ids.bevel), m_bevel);
}

void PasswordEntryDialog::BuildMethodList(const Common::Helper::FormatInfo& format)
{
    CWnd* list = GetDlgItem(static_cast<int>(m_ids.method));
    if (!list)
        return;
    list->SendMessage(CB_RESETCONTENT, 0, 0);
    // m_methodCodes runs parallel to the list: row i of the box has its code at index i. Both are
    // emptied together so that a rebuild cannot leave them out of step.
    m_methodCodes.clear();
    const std::uint32_t count = !format.IsEmpty() ? format.GetCryptInfoCount() : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::int32_t type = format.GetCryptInfo(i).GetType();
        m_methodCodes.push_back(type);
        const std::wstring name = CryptTypeName(type);
        // CB_INSERTSTRING puts the name at row i even in a box with a sorting style, unlike
        // CB_ADDSTRING, which keeps the rows in step with the codes.
        list->SendMessage(CB_INSERTSTRING, i, reinterpret_cast<LPARAM>(name.c_str()));
    }
    if (count)
        list->SendMessage(CB_SETCURSEL, 0, 0);
}

void PasswordEntryDialog::UpdateMethodNote()
{
    UpdateData(TRUE);
    const int index = static_cast<int>(SendDlgItemMessage(static_cast<int>(m_ids.method), CB_GETCURSEL, 0, 0));
    UINT noteId = 0;
    // CB_GETCURSEL gives -1 when nothing is selected, so the sign is tested before the cast to
    // size_t.
    if (index >= 0 && static_cast<size_t>(index) < m_methodCodes.size())
        noteId = MethodNoteId(m_methodCodes[static_cast<size_t>(index)]);
    SetDlgItemText(static_cast<int>(m_ids.note), noteId ? LoadText(noteId).c_str() : L"");
    // The band opens by row and not by note: row 0 folds it whatever its code is. With codes 1 and
    // 3 in the list, choosing row 1 finds code 3, sets the AES note and unfolds the band.
    SetExpanded(index != 0);
}

// Takes the distance from the note's top to the separator's top as the height to fold away. It has
// to run before the first SetExpanded, which uses the result. A note at 300 and a separator at 340
// give 40, so folding turns a window 360 high into one of 320.
void PasswordEntryDialog::MeasureNoteBand()
{
    CRect note;
    CRect bevel;
    GetDlgItem(static_cast<int>(m_ids.note))->GetWindowRect(&note);
    GetDlgItem(static_cast<int>(m_ids.bevel))->GetWindowRect(&bevel);
    m_noteBand = bevel.top - note.top;
}

void PasswordEntryDialog::SetExpanded(BOOL expand)
{
    // The negations compare truth values, so two different non-zero BOOLs count as equal.
    // Returning here keeps the band from being added or taken off twice.
    if (!expand == !m_expanded)
        return;
    CRect window;
    GetWindowRect(&window);
    const int height = window.Height() + (expand ? m_noteBand : -m_noteBand);
    // The note sits between the list and the separator: it is shown or hidden,
    // never moved, while the separator and the buttons follow the bottom.
    SetWindowPos(nullptr, 0, 0, window.Width(), height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (LayoutAnchor& anchor : m_anchors)
        RecaptureAnchor(anchor);
    GetDlgItem(static_cast<int>(m_ids.note))->ShowWindow(expand ? SW_SHOW : SW_HIDE);
    m_expanded = expand;
}

void PasswordEntryDialog::ApplyMask()
{
    // m_maskCharacter must already hold the character read from the control, as unmasking sets the
    // control's own to 0.
    const wchar_t character = m_mask ? m_maskCharacter : 0;
    SetMaskCharacter(m_passwordEdit, character);
    SetMaskCharacter(m_confirmEdit, character);
}

void PasswordEntryDialog::PrepareNoteAndLink()
{
    m_note.m_backgroundColor = ::GetSysColor(COLOR_BTNFACE);
    // CreateSolidBrush attaches a new handle and needs an object that holds none, so any earlier
    // brush is deleted first.
    m_note.m_backgroundBrush.DeleteObject();
    m_note.m_backgroundBrush.CreateSolidBrush(m_note.m_backgroundColor);
}

// Clears the strings as well as the edit controls, since the two are only brought together by a
// data exchange. The confirmation string is a parameter because each derived dialog keeps its own.
void PasswordEntryDialog::ClearBoxes(CString& confirmText)
{
    password.Empty();
    confirmText.Empty();
    m_passwordEdit.SetWindowText(L"");
    m_confirmEdit.SetWindowText(L"");
    m_passwordEdit.SetFocus();
}

void PasswordEntryDialog::OnMaskClicked()
{
    m_mask = IsDlgButtonChecked(static_cast<int>(m_ids.mask)) ? TRUE : FALSE;
    ApplyMask();
}

void PasswordEntryDialog::OnMethodChanged()
{
    UpdateMethodNote();
}

void PasswordEntryDialog::OnHelpClicked()
{
    DialogSupport::OpenHelpPage(IDS_PASSWORD_HELP_PAGE);
}

HBRUSH PasswordEntryDialog::OnCtlColor(CDC* dc, CWnd* window, UINT kind)
{
    HBRUSH brush = BaseDialog::OnCtlColor(dc, window, kind);
    // The colour is set after the base has handled the message, so the base cannot overwrite it.
    // The brush returned is still the base's.
    if (kind == CTLCOLOR_STATIC && window && window->GetDlgCtrlID() == IDC_PASSWORD_ADVICE)
        dc->SetTextColor(kAdviceColor);
    return brush;
}

// ---------------------------------------------------------------------------
// A new password for an archive about to be written.

BEGIN_MESSAGE_MAP(CreatePasswordDlg, PasswordEntryDialog)
    ON_BN_CLICKED(IDC_CPW_MASK, &CreatePasswordDlg::OnMaskClicked)
    ON_CBN_SELCHANGE(IDC_CPW_METHOD, &CreatePasswordDlg::OnMethodChanged)
    ON_STN_CLICKED(IDC_CPW_HELP, &CreatePasswordDlg::OnHelpClicked)
END_MESSAGE_MAP()

CreatePasswordDlg::CreatePasswordDlg(CWnd* owner)
    : PasswordEntryDialog(IDD_CREATE_PASSWORD, owner,
          {IDC_CPW_PASSWORD, IDC_CPW_CONFIRM, IDC_CPW_MASK, IDC_CPW_METHOD, IDC_CPW_HELP, IDC_CPW_NOTE,
           IDC_CPW_METHOD_NOTE_BEVEL})
{
}

void CreatePasswordDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    ExchangeControls(dx);
    DDX_Control(dx, IDC_CPW_TITLE, m_titles[0]);
    DDX_Control(dx, IDC_CPW_METHOD_TITLE, m_titles[1]);
    DDX_Text(dx, IDC_CPW_PASSWORD, password);
    DDX_Text(dx, IDC_CPW_CONFIRM, m_confirm);
    DDX_Check(dx, IDC_CPW_MASK, m_mask);
    DDX_CBIndex(dx, IDC_CPW_METHOD, cryptIndex);
}

void CreatePasswordDlg::InitControls()
{
    // Has to be read before ApplyMask, which may set the control's character to 0 and leave
    // nothing to read back for a later masking.
    m_maskCharacter = static_cast<wchar_t>(m_passwordEdit.SendMessage(EM_GETPASSWORDCHAR, 0, 0));
    m_mask = DialogSupport::GetBoolOption(Option::UsePasswordMask, TRUE);
    // A password set by the caller fills both boxes, so it can be accepted without being typed
    // again.
    m_confirm = password;
    BuildMethodList(formatInfo);
    // Comes after BuildMethodList because DDX_CBIndex can only select a row that exists. It also
    // puts m_mask into its check box.
    UpdateData(FALSE);
    PrepareNoteAndLink();
    // Measured while the note still has its place in the layout, just before the band is folded.
    MeasureNoteBand();
    SetExpanded(FALSE);
    m_helpLink.UpdateFonts();
    m_helpLink.FitToText(TRUE);
    ApplyMask();
}

void CreatePasswordDlg::OnApply(BOOL* keepOpen)
{
    *keepOpen = TRUE;
    // A password of exactly kMaxPasswordLength characters passes. A longer one stays in the boxes,
    // so it can be shortened there.
    if (password.GetLength() > kMaxPasswordLength) {
        ShowMessage(m_hWnd, TooLongMessage(), MB_ICONWARNING);
        return;
    }
    // Only two empty boxes count as no password; a single empty one goes on to the mismatch test
    // below.
    if (password.IsEmpty() && m_confirm.IsEmpty()) {
        ShowMessage(m_hWnd, LoadText(IDS_PASSWORD_EMPTY), MB_ICONERROR);
        m_passwordEdit.SetFocus();
        return;
    }
    if (!IsSingleByteText(password) || !IsSingleByteText(m_confirm)) {
        ShowMessage(m_hWnd, LoadText(IDS_PASSWORD_NOT_ENGLISH), MB_ICONWARNING);
        ClearBoxes(m_confirm);
        return;
    }
    // At most one box can be empty by now, and that is a mismatch too: "abc" beside an empty box
    // ends here, and both are cleared.
    if (password.IsEmpty() || password != m_confirm) {
        ShowMessage(m_hWnd, LoadText(IDS_PASSWORD_MISMATCH), MB_ICONWARNING);
        ClearBoxes(m_confirm);
        return;
    }
    // The mask choice is stored only once a password has been accepted; cancelling leaves the
    // option as it was.
    DialogSupport::WriteBoolOption(Option::UsePasswordMask, m_mask);
    *keepOpen = FALSE;
}

void CreatePasswordDlg::OnDiscard(BOOL*)
{
    // Typed text does not reach the caller after a cancel: password is empty then, even if the
    // caller had set one.
    password.Empty();
}

// ---------------------------------------------------------------------------
// A password for entries of an existing archive.

BEGIN_MESSAGE_MAP(SetPasswordDlg, PasswordEntryDialog)
    ON_BN_CLICKED(IDC_SPW_MASK, &SetPasswordDlg::OnMaskClicked)
    ON_CBN_SELCHANGE(IDC_SPW_METHOD, &SetPasswordDlg::OnMethodChanged)
    ON_STN_CLICKED(IDC_SPW_HELP, &SetPasswordDlg::OnHelpClicked)
END_MESSAGE_MAP()

SetPasswordDlg::SetPasswordDlg(int selectedCount, int mode, CWnd* owner)
    : PasswordEntryDialog(IDD_SET_PASSWORD, owner,
          {IDC_SPW_PASSWORD, IDC_SPW_CONFIRM, IDC_SPW_MASK, IDC_SPW_METHOD, IDC_SPW_HELP, IDC_SPW_NOTE,
           IDC_SPW_BEVEL}),
      m_selectedCount(selectedCount),
      m_mode(mode)
{
}

void SetPasswordDlg::SetFormatInfo(const Common::Helper::FormatInfo& format)
{
    // Must be set before the dialog is shown, since InitControls fills the method list from it.
    m_format = format;
}

void SetPasswordDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    ExchangeControls(dx);
    DDX_Control(dx, IDC_SPW_SCOPE_TITLE, m_titles[0]);
    DDX_Control(dx, IDC_SPW_PASSWORD_TITLE, m_titles[1]);
    DDX_Control(dx, IDC_SPW_METHOD_TITLE, m_titles[2]);
    // DDX_Radio counts from the first button of the group, so scope 0 is IDC_SPW_ALL_FILES.
    DDX_Radio(dx, IDC_SPW_ALL_FILES, scope);
    DDX_Text(dx, IDC_SPW_PASSWORD, password);
    DDX_Text(dx, IDC_SPW_CONFIRM, confirm);
    DDX_CBIndex(dx, IDC_SPW_METHOD, cryptIndex);
}

void SetPasswordDlg::InitControls()
{
    m_maskCharacter = static_cast<wchar_t>(m_passwordEdit.SendMessage(EM_GETPASSWORDCHAR, 0, 0));
    m_mask = DialogSupport::GetBoolOption(Option::UsePasswordMask, TRUE);
    // The data exchange of this dialog has no entry for the mask box, so it is ticked by hand here
    // and read by hand when clicked and on destruction.
    CheckDlgButton(IDC_SPW_MASK, m_mask ? BST_CHECKED : BST_UNCHECKED);
    ApplyMask();
    PrepareNoteAndLink();
    MeasureNoteBand();

    CWnd* selected = GetDlgItem(IDC_SPW_SELECTED_FILES);
    // Chooses the starting scope. In mode 0 it follows the selection: three selected entries give
    // 1, one gives 0, and none disables the button and leaves scope alone. Mode 1 starts at 1 with
    // the button enabled, mode 2 at 0 with it disabled, and any other mode changes neither.
    switch (m_mode) {
    case 0:
        selected->EnableWindow(m_selectedCount != 0);
        if (m_selectedCount != 0)
            scope = m_selectedCount > 1 ? 1 : 0;
        break;
    case 1:
        selected->EnableWindow(TRUE);
        scope = 1;
        break;
    case 2:
        selected->EnableWindow(FALSE);
        scope = 0;
        break;
    default:
        break;
    }
    GetDlgItem(IDC_SPW_FILES_TO_ADD)->EnableWindow(TRUE);

    BuildMethodList(m_format);
    // Sends scope and cryptIndex to the controls, so it must follow both the switch and the
    // filling of the list.
    UpdateData(FALSE);
    SetExpanded(FALSE);
    m_helpLink.UpdateFonts();
    m_helpLink.FitToText(TRUE);
}

void SetPasswordDlg::OnApply(BOOL* keepOpen)
{
    *keepOpen = TRUE;
    if (password.GetLength() > kMaxPasswordLength) {
        ShowMessage(m_hWnd, TooLongMessage(), MB_ICONWARNING);
        return;
    }
    if (!IsSingleByteText(password) || !IsSingleByteText(confirm)) {
        ShowMessage(m_hWnd, LoadText(IDS_PASSWORD_NOT_ENGLISH), MB_ICONWARNING);
        ClearBoxes(confirm);
        return;
    }
    // Compared before the test for an empty password, so two empty boxes pass here and get their
    // own message at the end. A mismatch leaves the typed text in place, unlike in
    // CreatePasswordDlg.
    if (password != confirm) {
        ShowMessage(nullptr, LoadText(IDS_PASSWORD_MISMATCH), MB_OK);
        return;
    }
    // Both boxes are equal at this point, so testing one of them covers both.
    if (!password.IsEmpty()) {
        *keepOpen = FALSE;
        return;
    }
    ShowMessage(nullptr, LoadText(IDS_PASSWORD_EMPTY), MB_OK);
}

void SetPasswordDlg::OnDialogDestroy()
{
    // Stored on the way out and not in OnApply, so the choice does not depend on a password being
    // accepted.
    DialogSupport::WriteBoolOption(Option::UsePasswordMask, IsDlgButtonChecked(IDC_SPW_MASK) ? TRUE : FALSE);
}

// ---------------------------------------------------------------------------
// The password of an encrypted entry, asked while a job runs.

BEGIN_MESSAGE_MAP(QueryPasswordDlg, BaseDialog)
    ON_BN_CLICKED(IDC_QPW_MASK, &QueryPasswordDlg::OnMaskClicked)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

QueryPasswordDlg::QueryPasswordDlg(CWnd* owner) : BaseDialog(IDD_QUERY_PASSWORD, owner) {}

void QueryPasswordDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_QPW_PASSWORD, m_passwordEdit);
    DDX_Control(dx, IDC_DIALOG_BEVEL, m_bevel);
    DDX_Text(dx, IDC_QPW_FILE_NAME, fileName);
    DDX_Text(dx, IDC_QPW_PASSWORD, password);
    DDX_Check(dx, IDC_QPW_MASK, m_mask);
}

void QueryPasswordDlg::InitControls()
{
    m_maskCharacter = static_cast<wchar_t>(m_passwordEdit.SendMessage(EM_GETPASSWORDCHAR, 0, 0));
    // The box itself limits what can be typed, and OnApply has no length check of its own.
    m_passwordEdit.SendMessage(EM_LIMITTEXT, kMaxPasswordLength, 0);
    m_mask = DialogSupport::GetBoolOption(Option::UsePasswordMask, TRUE);
    ApplyMask();
    if (retry)
        SetDlgItemText(IDC_QPW_WRONG, LoadText(IDS_PASSWORD_INCORRECT).c_str());
    std::wstring shown = fileName.GetString();
    CompactPath(shown, kDisplayedNameLength);
    // The field is overwritten so that DDX_Text shows the shortened name. From here on it may no
    // longer hold the full path the caller put in.
    fileName = shown.c_str();
    UpdateData(FALSE);
    UpdateData(TRUE);
    // Repeated now that the exchange has put the text into the box: the selection made by
    // SetMaskCharacter then covers a password that was set beforehand.
    ApplyMask();
    SetForegroundWindow();
}

void QueryPasswordDlg::ApplyMask()
{
    SetMaskCharacter(m_passwordEdit, m_mask ? m_maskCharacter : 0);
}

void QueryPasswordDlg::OnMaskClicked()
{
    m_mask = IsDlgButtonChecked(IDC_QPW_MASK) ? TRUE : FALSE;
    ApplyMask();
}

void QueryPasswordDlg::OnApply(BOOL* keepOpen)
{
    // Written before the password is looked at, so the mask choice is kept even when the dialog
    // stays open for an empty one.
    DialogSupport::WriteBoolOption(Option::UsePasswordMask, m_mask);
    // A filled box returns without touching keepOpen, so the value the caller started with
    // decides.
    if (!password.IsEmpty())
        return;
    *keepOpen = TRUE;
    ShowMessage(m_hWnd, LoadText(IDS_PASSWORD_QUERY_EMPTY), MB_ICONWARNING);
    m_passwordEdit.SetFocus();
}

HBRUSH QueryPasswordDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind)
{
    HBRUSH brush = BaseDialog::OnCtlColor(dc, window, kind);
    if (kind == CTLCOLOR_STATIC && window && window->GetDlgCtrlID() == IDC_QPW_WRONG)
        dc->SetTextColor(kWrongPasswordColor);
    return brush;
}
