/*
 * Runs the drop dialog: three radio buttons, and a password row that belongs to the third.
 * InitControls settles which task is preselected and fills the method list from the open archive's
 * format; the click handlers then enable the controls and let ShowPasswordRow grow or shrink the
 * window. On OK, OnApply tests choice and not the radios, so it depends on CanClose having copied
 * the ticked radio there beforehand. It may refuse the password and keep the dialog open.
 */
#include "ui/dialogs/DropTaskDlg.h"

#include "app/Mediator.h"
#include "commands/ArchiveManager.h"
#include "common/FormatInfo.h"
#include "engine/WorkSpace.h"
#include "platform/MessageFormatter.h"
#include "platform/PathParts.h"
#include "resources/DropTaskIds.h"
#include "resources/StringIds.h"
#include "ui/dialogs/DialogSupport.h"

#include <algorithm>

using DialogSupport::LoadText;

namespace {

// The position in this array is the task number used by choice, choiceEnabled and CheckedTask, so
// the order cannot change alone.
constexpr UINT kTaskRadios[] = {IDC_DT_OPEN, IDC_DT_NEW_ARCHIVE, IDC_DT_ADD};
constexpr UINT kPasswordRow[] = {IDC_DT_USE_PASSWORD, IDC_DT_PASSWORD, IDC_DT_METHOD};
// What stays in place or moves with the bottom edge while the row comes and goes.
constexpr UINT kRowAndBelow[] = {IDC_DT_USE_PASSWORD, IDC_DT_PASSWORD, IDC_DT_METHOD, IDC_DT_BEVEL, IDOK, IDCANCEL};

struct ControlAnchor {
    UINT id;
    UINT mode;
};
constexpr ControlAnchor kAnchors[] = {
    {IDC_DT_HEADING, 0x3}, {IDC_DT_OPEN, 0x3}, {IDC_DT_NEW_ARCHIVE, 0x3}, {IDC_DT_ADD, 0x3},
    {IDC_DT_USE_PASSWORD, 0x3}, {IDC_DT_PASSWORD, 0x3}, {IDC_DT_METHOD, 0x3}, {IDC_DT_BEVEL, 0x31},
    {IDOK, 0x30}, {IDCANCEL, 0x30},
};

// The text of an encryption method by its code; empty for a code without one.
std::wstring MethodText(std::int32_t code)
{
    // A code without a case, such as 3 or 6, gives an empty text. InitControls still adds a row
    // for it, which keeps row numbers equal to the format's method indexes.
    switch (code) {
    case 0: return LoadText(IDS_CRYPT_NONE);
    case 1: return LoadText(IDS_CRYPT_ZIP);
    case 2: return LoadText(IDS_CRYPT_AES128);
    case 4: return LoadText(IDS_CRYPT_AES256);
    case 5: return LoadText(IDS_CRYPT_LEA128);
    case 7: return LoadText(IDS_CRYPT_LEA256);
    default: return std::wstring();
    }
}

// The format of the open archive: the pending work space's, else the current one's.
Common::Helper::FormatInfo OpenArchiveFormat()
{
    Mediator* mediator = Mediator::GetInstance();
    ArchiveManager* archives = mediator ? mediator->GetArchiveManager() : nullptr;
    if (!archives)
        return {};
    srnd::WorkSpace* space = archives->GetPendingWorkSpace() ? archives->GetPendingWorkSpace()
                                                             : archives->GetCurrentWorkSpace();
    return space ? space->GetFormatInfo() : Common::Helper::FormatInfo();
}

CRect ChildRect(CWnd* dialog, UINT id)
{
    // The result is in the dialog's client coordinates, so the tops of two children can be
    // subtracted from each other.
    CRect rect;
    dialog->GetDlgItem(static_cast<int>(id))->GetWindowRect(&rect);
    dialog->ScreenToClient(&rect);
    return rect;
}

} // namespace

BEGIN_MESSAGE_MAP(DropTaskDlg, BaseDialog)
    ON_BN_CLICKED(IDC_DT_OPEN, &DropTaskDlg::OnOpenOrNewClicked)
    ON_BN_CLICKED(IDC_DT_NEW_ARCHIVE, &DropTaskDlg::OnOpenOrNewClicked)
    ON_BN_CLICKED(IDC_DT_ADD, &DropTaskDlg::OnAddClicked)
    ON_BN_CLICKED(IDC_DT_USE_PASSWORD, &DropTaskDlg::OnUsePasswordClicked)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

DropTaskDlg::DropTaskDlg() : BaseDialog(IDD_DROP_TASK, nullptr) {}

void DropTaskDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_DT_HEADING, m_heading);
    DDX_Control(dx, IDC_DT_PASSWORD, m_passwordEdit);
    DDX_Control(dx, IDC_DT_BEVEL, m_bevel);
    DDX_Check(dx, IDC_DT_USE_PASSWORD, usePassword);
    DDX_Text(dx, IDC_DT_PASSWORD, password);
}

void DropTaskDlg::SetupAnchors()
{
    for (const ControlAnchor& anchor : kAnchors)
        AddAnchor(anchor.id, anchor.mode);
}

void DropTaskDlg::InitControls()
{
    m_heading.m_textColor = kHeadingColor;
    // With choice 0 and only task 2 enabled, round 0 moves choice to 1 and round 1 moves it to 2.
    // If task 2 is disabled as well, choice ends at 3, and the range test below leaves all radios
    // unticked, as it does for -1.
    for (int task = 0; task < 3; ++task) {
        GetDlgItem(static_cast<int>(kTaskRadios[task]))->EnableWindow(choiceEnabled[task]);
        CheckDlgButton(kTaskRadios[task], BST_UNCHECKED);
        // A preferred task that cannot be taken passes to the next one.
        if (choice == task && !choiceEnabled[task])
            choice = task + 1;
    }
    if (choice >= 0 && choice <= 2)
        CheckDlgButton(kTaskRadios[choice], BST_CHECKED);

    CComboBox* methods = static_cast<CComboBox*>(GetDlgItem(IDC_DT_METHOD));
    methods->ResetContent();
    // The row's height is the distance from the top of the password check box to the top of the
    // bevel. It is measured before ShowPasswordRow first moves anything and serves for both
    // growing and shrinking.
    m_rowHeight = ChildRect(this, IDC_DT_BEVEL).top - ChildRect(this, IDC_DT_USE_PASSWORD).top;
    const Common::Helper::FormatInfo format = OpenArchiveFormat();
    // Without an open archive the format is empty, the list stays empty and m_hasMethods stays
    // FALSE, which keeps the password controls disabled.
    if (!format.IsEmpty()) {
        for (std::uint32_t i = 0; i < format.GetCryptInfoCount(); ++i)
            methods->AddString(MethodText(format.GetCryptInfo(i).GetType()).c_str());
    }
    if (methods->GetCount() > 0) {
        m_hasMethods = TRUE;
        // A methodIndex of -1 leaves the list without a selection.
        methods->SetCurSel(methodIndex);
    }
    usePassword = FALSE;
    CheckDlgButton(IDC_DT_USE_PASSWORD, BST_UNCHECKED);
    // The password goes into its box before UpdatePasswordControls runs, because that method ticks
    // the check box again when it finds text there and task 2 is chosen.
    SetDlgItemText(IDC_DT_PASSWORD, password);
    UpdatePasswordControls();
    ShowPasswordRow(choice == 2);
}

int DropTaskDlg::CheckedTask()
{
    for (int task = 0; task < 3; ++task) {
        if (IsDlgButtonChecked(kTaskRadios[task]) == BST_CHECKED)
            return task;
    }
    return -1;
}

void DropTaskDlg::UpdatePasswordControls()
{
    // Without any encryption method there is nothing to apply a password with, so the row is then
    // visible but disabled.
    const bool offered = CheckedTask() == 2 && m_hasMethods;
    GetDlgItem(IDC_DT_USE_PASSWORD)->EnableWindow(offered);
    if (offered) {
        CString typed;
        GetDlgItemText(IDC_DT_PASSWORD, typed);
        if (!typed.IsEmpty())
            CheckDlgButton(IDC_DT_USE_PASSWORD, BST_CHECKED);
    }
    const bool ticked = offered && IsDlgButtonChecked(IDC_DT_USE_PASSWORD) == BST_CHECKED;
    GetDlgItem(IDC_DT_PASSWORD)->EnableWindow(ticked);
    GetDlgItem(IDC_DT_METHOD)->EnableWindow(ticked);
}

void DropTaskDlg::ShowPasswordRow(BOOL show)
{
    // Reduced to TRUE or FALSE so that the comparison with m_rowShown holds. The early return
    // keeps a second click on the same task from changing the window's height twice.
    show = show ? TRUE : FALSE;
    if (show == m_rowShown)
        return;
    UpdateData(TRUE);
    // For the length of the MoveWindow below, kSkip marks the controls above the row, which are to
    // keep their places.
    for (LayoutAnchor& anchor : m_anchors) {
        if (std::find(std::begin(kRowAndBelow), std::end(kRowAndBelow), anchor.controlId) == std::end(kRowAndBelow))
            anchor.flags |= LayoutAnchor::kSkip;
    }
    CRect window;
    GetWindowRect(&window);
    // With a row of 60 pixels, a window 300 high becomes 360 when the row appears and 300 again
    // when it goes.
    MoveWindow(window.left, window.top, window.Width(), window.Height() + (show ? m_rowHeight : -m_rowHeight), TRUE);
    // Each anchor is captured again at the new window size; otherwise a later resize would still
    // reckon from the old one.
    for (LayoutAnchor& anchor : m_anchors) {
        anchor.flags &= ~LayoutAnchor::kSkip;
        RecaptureAnchor(anchor);
    }
    for (const UINT id : kPasswordRow)
        GetDlgItem(static_cast<int>(id))->ShowWindow(show ? SW_SHOW : SW_HIDE);
    m_rowShown = show;
}

void DropTaskDlg::OnOpenOrNewClicked()
{
    UpdatePasswordControls();
    ShowPasswordRow(FALSE);
}

void DropTaskDlg::OnAddClicked()
{
    UpdatePasswordControls();
    ShowPasswordRow(TRUE);
}

void DropTaskDlg::OnUsePasswordClicked()
{
    // UpdatePasswordControls is not used here: it would tick the box again as long as text remains
    // in the edit, and the user could not untick it.
    const BOOL ticked = IsDlgButtonChecked(IDC_DT_USE_PASSWORD) == BST_CHECKED;
    GetDlgItem(IDC_DT_PASSWORD)->EnableWindow(ticked);
    GetDlgItem(IDC_DT_METHOD)->EnableWindow(ticked);
}

void DropTaskDlg::CanClose(BOOL byOk, BOOL* allow)
{
    choice = byOk ? CheckedTask() : -1;
    *allow = TRUE;
}

void DropTaskDlg::RefuseOk(UINT stringId, UINT icon, int argument)
{
    // An argument of 0 means that the text has no placeholder to fill.
    const std::wstring text = argument ? FormatMessageArgs(LoadText(stringId).c_str(), argument) : LoadText(stringId);
    DialogSupport::ShowMessage(m_hWnd, text, icon);
}

void DropTaskDlg::OnApply(BOOL* keepOpen)
{
    *keepOpen = TRUE;
    // A password of 128 characters passes and one of 129 is refused. Each refusal returns with
    // *keepOpen still TRUE, so the dialog stays.
    if (choice == 2 && usePassword && m_hasMethods) {
        if (password.GetLength() > kMaxPasswordLength) {
            RefuseOk(IDS_PASSWORD_TOO_LONG, MB_ICONWARNING, kMaxPasswordLength);
            return;
        }
        if (password.IsEmpty()) {
            RefuseOk(IDS_PASSWORD_EMPTY, MB_ICONERROR, 0);
            GetDlgItem(IDC_DT_PASSWORD)->SetFocus();
            return;
        }
        if (!IsSingleByteText(password.GetString())) {
            RefuseOk(IDS_PASSWORD_NOT_ENGLISH, MB_ICONERROR, 0);
            GetDlgItem(IDC_DT_PASSWORD)->SetFocus();
            return;
        }
    }
    // Text left in the edit with the box unticked must not reach the caller as a password.
    if (!usePassword)
        password.Empty();
    // This is -1 when nothing is selected, so the range test before the usage event is needed.
    methodIndex = static_cast<int>(SendDlgItemMessage(IDC_DT_METHOD, CB_GETCURSEL, 0, 0));
    if (choice == 2) {
        static const struct {
            int number;
            const char* code;
        } events[] = {{43, "80"}, {44, "80"}, {45, "80"}, {1, "105"}, {2, "105"}};
        // The table goes by row in the method list, not by method code: row 3 sends number 1 with
        // code "105", and a row past the fifth sends nothing.
        if (methodIndex >= 0 && methodIndex < 5)
            DialogSupport::RecordUsageEvent(events[methodIndex].number, events[methodIndex].code);
    }
    *keepOpen = FALSE;
}

HBRUSH DropTaskDlg::OnCtlColor(CDC* dc, CWnd* window, UINT kind)
{
    // The base class still chooses the brush; only the heading's text colour is overridden.
    HBRUSH brush = BaseDialog::OnCtlColor(dc, window, kind);
    if (window && window->GetDlgCtrlID() == IDC_DT_HEADING)
        dc->SetTextColor(kHeadingColor);
    return brush;
}
