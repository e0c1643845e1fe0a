/*
 * Three modal prompts built on BaseDialog: one asks for the path of an existing file, one offers
 * an update, and one picks a program. Values reach the controls and come back through
 * DoDataExchange, and the caller reads the outcome from the public members after the dialog
 * closes. OnApply can refuse to close by setting its flag. Both browse handlers go through
 * ChooseFile, which leaves its output untouched on cancel, so a cancelled browse changes no
 * member.
 */
#include "ui/dialogs/SmallPrompts.h"

#include "platform/FileNames.h"
#include "platform/PathParts.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "ui/dialogs/DialogSupport.h"

#include <string>

using DialogSupport::LoadText;

namespace {

constexpr DWORD kOpenFlags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ENABLESIZING;
// The large icon of the program's windows.
constexpr UINT kProgramIconId = 10;

std::wstring AllFilesFilter()
{
    // MFC filter text: caption and pattern are separated by a bar, and two bars end the list.
    return LoadText(IDS_FILTER_ALL_FILES) + L"|*.*||";
}

CString NamePart(const CString& path)
{
    // For "C:\Tools\view.exe" the last backslash is at 8, so the result starts at 9: "view.exe".
    // Text without a backslash comes back whole, and a path ending in one gives an empty name.
    const int slash = path.ReverseFind(L'\\');
    return slash < 0 ? path : path.Mid(slash + 1);
}

// Runs the file-open dialog starting at the path's folder and name; true with
// the chosen path.
bool ChooseFile(CWnd* owner, const wchar_t* defaultExtension, const CString& start, CString& chosen)
{
    std::wstring name;
    std::wstring folder;
    SplitPath(start, name, folder);
    const std::wstring filter = AllFilesFilter();
    CFileDialog dialog(TRUE, defaultExtension, name.c_str(), kOpenFlags, filter.c_str(), owner);
    // The dialog keeps just this pointer, so folder must live until DoModal returns. With no
    // folder the system picks the starting place.
    if (!folder.empty())
        dialog.m_ofn.lpstrInitialDir = folder.c_str();
    if (dialog.DoModal() != IDOK)
        return false;
    chosen = dialog.GetPathName();
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(FindArchiveDlg, BaseDialog)
    ON_BN_CLICKED(IDC_FND_BROWSE, &FindArchiveDlg::OnBrowse)
END_MESSAGE_MAP()

FindArchiveDlg::FindArchiveDlg(const CString& expectedPath) : BaseDialog(IDD_FIND_ARCHIVE, nullptr), path(expectedPath)
{
}

void FindArchiveDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_FND_BEVEL, m_bevel);
    DDX_Text(dx, IDC_FND_PATH, path);
}

BOOL FindArchiveDlg::OnInitDialog()
{
    BaseDialog::OnInitDialog();
    CWnd* edit = GetDlgItem(IDC_FND_PATH);
    GotoDlgCtrl(edit);
    // 0 to -1 selects the whole text, so typing replaces the expected path.
    edit->SendMessage(EM_SETSEL, 0, -1);
    // FALSE tells the dialog manager that the focus is already set.
    return FALSE;
}

void FindArchiveDlg::OnApply(BOOL* keepOpen)
{
    // Nothing to say: the label above the box tells what is wanted.
    if (path.IsEmpty() || !PathExists(path))
        *keepOpen = TRUE;
}

void FindArchiveDlg::OnBrowse()
{
    // Reads the box first, so that browsing starts from what the user has typed and not from an
    // older path.
    UpdateData(TRUE);
    CString chosen;
    if (!ChooseFile(this, L"kob", path, chosen))
        return;
    path = chosen;
    SetDlgItemText(IDC_FND_PATH, path);
}

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(VersionUpdateDlg, BaseDialog)
    ON_STN_CLICKED(IDC_VER_DETAILS, &VersionUpdateDlg::OnShowDetails)
    ON_BN_CLICKED(IDC_VER_CONTINUE, &VersionUpdateDlg::OnContinue)
END_MESSAGE_MAP()

VersionUpdateDlg::VersionUpdateDlg(BOOL canContinueWithoutUpdate)
    : BaseDialog(IDD_VERSION_UPDATE, nullptr), canContinue(canContinueWithoutUpdate)
{
}

void VersionUpdateDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_VER_DETAILS, m_detailsLink);
}

void VersionUpdateDlg::InitControls()
{
    if (HICON icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(kProgramIconId)))
        CWnd::SetIcon(icon, TRUE);
    m_detailsLink.UpdateFonts();
    m_detailsLink.FitToText(TRUE);
    // Without permission to continue, the button stays visible but cannot be pressed.
    GetDlgItem(IDC_VER_CONTINUE)->EnableWindow(canContinue);
}

void VersionUpdateDlg::OnApply(BOOL*)
{
    DialogSupport::OpenHelpPage(IDS_VERSION_UPDATE_PAGE);
    choice = 1;
}

void VersionUpdateDlg::OnShowDetails()
{
    DialogSupport::OpenHelpPage(IDS_VERSION_DETAILS_PAGE);
}

void VersionUpdateDlg::OnContinue()
{
    // Continuing ends with IDCANCEL, as cancelling does, so the caller must read choice: 2 here,
    // still 0 after a plain cancel.
    choice = 2;
    EndDialog(IDCANCEL);
}

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(UserSelectionPrg, BaseDialog)
    ON_BN_CLICKED(IDC_USP_BROWSE, &UserSelectionPrg::OnBrowse)
END_MESSAGE_MAP()

UserSelectionPrg::UserSelectionPrg(const CString& currentProgramPath, CWnd* owner)
    : BaseDialog(IDD_USER_SELECTION_PROGRAM, owner), programPath(currentProgramPath),
      m_shownName(NamePart(currentProgramPath))
{
}

void UserSelectionPrg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_USP_BROWSE, m_browseButton);
    DDX_Text(dx, IDC_USP_PROGRAM, m_shownName);
}

BOOL UserSelectionPrg::OnInitDialog()
{
    m_browseButton.m_imageKind = MektoImageButton::kBitmaps;
    // Each CBitmap owns and deletes its handle, so the same resource is loaded once per state
    // instead of sharing one handle.
    for (CBitmap& state : m_browseButton.m_bitmaps)
        state.Attach(::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_BROWSE_BUTTON)));
    BaseDialog::OnInitDialog();
    SelectEdit();
    // The focus is set: the dialog manager must not move it.
    return FALSE;
}

void UserSelectionPrg::SelectEdit()
{
    CWnd* edit = GetDlgItem(IDC_USP_PROGRAM);
    GotoDlgCtrl(edit);
    edit->SendMessage(EM_SETSEL, 0, -1);
}

void UserSelectionPrg::OnApply(BOOL* keepOpen)
{
    m_shownName.Trim();
    if (m_shownName.IsEmpty()) {
        *keepOpen = TRUE;
        DialogSupport::ShowMessage(m_hWnd, LoadText(IDS_NO_TEMP_PROGRAM), MB_OK);
        // Puts back the full path, not just the name. Accepted unchanged, it differs from NamePart
        // and is assigned to programPath again, with the same value.
        m_shownName = programPath;
        // Posted, so that the box is selected after the dialog wrote it back.
        PostMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(IDC_USP_PROGRAM)->m_hWnd), TRUE);
        return;
    }
    // The same name in another letter case still means the program chosen
    // before, with its folder.
    if (m_shownName.CompareNoCase(NamePart(programPath)) != 0)
        programPath = m_shownName;
}

void UserSelectionPrg::OnBrowse()
{
    CString chosen;
    // Starts from programPath, not from the text in the box. No default extension is passed, so
    // none is added to a typed name.
    if (ChooseFile(this, nullptr, programPath, chosen)) {
        programPath = chosen;
        m_shownName = NamePart(chosen);
        SetDlgItemText(IDC_USP_PROGRAM, m_shownName);
    }
    // Runs after a cancel too, which returns the focus from the button to the box.
    SelectEdit();
}
