/*
 * Supplies the shared behaviour of settings pages: moving values to the controls, white painting
 * and the choice of folders and files. A derived page overrides the empty load and save steps, and
 * calls WhitenTitles once its window exists.
 */
#include "ui/mainwindow/BaseConfigPage.h"

#include "resources/StringIds.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/toolkit/FilePickers.h"

BEGIN_MESSAGE_MAP(BaseConfigPage, BaseDialog)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

BaseConfigPage::BaseConfigPage(UINT templateId, CWnd* parent) : BaseDialog(templateId, parent)
{
    // The section titles of the templates are custom controls: their window
    // class must exist before a page window is made, and it is registered
    // when the first such control object is built.
    TitleGroup registration;
}

void BaseConfigPage::LoadOptions(EnvironmentStorage*) {}

void BaseConfigPage::SaveOptions(EnvironmentStorage*) {}

// Refuses by default; a page that may close has to override this.
void BaseConfigPage::CanClose(BOOL, BOOL* allow)
{
    *allow = FALSE;
}

// Before the window exists this does nothing, and the values stay in the members.
void BaseConfigPage::PushValues()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        UpdateData(FALSE);
}

HBRUSH BaseConfigPage::OnCtlColor(CDC* dc, CWnd* window, UINT kind)
{
    HBRUSH brush = BaseDialog::OnCtlColor(dc, window, kind);
    if (!m_whiteBrush || !m_whiteBrush->GetSafeHandle())
        return brush;
    // Text paints its own background, so it needs white as well as the brush.
    dc->SetBkColor(RGB(255, 255, 255));
    return static_cast<HBRUSH>(m_whiteBrush->GetSafeHandle());
}

void BaseConfigPage::WhitenTitles(std::initializer_list<UINT> titleIds)
{
    for (const UINT id : titleIds) {
        if (!GetDlgItem(id))
            continue;
        auto title = std::make_unique<TitleGroup>();
        if (!title->SubclassDlgItem(id, this))
            continue;
        title->m_backgroundColor = ::GetSysColor(COLOR_BTNHIGHLIGHT);
        title->Invalidate();
        // The page keeps the object, which must live as long as the control it subclasses.
        m_titles.push_back(std::move(title));
    }
}

void OpenPageOfString(UINT stringId)
{
    const std::wstring address = DialogSupport::LoadText(stringId);
    DialogSupport::OpenWebPage(address.c_str());
}

BOOL BaseConfigPage::ChooseFolder(CString& path)
{
    FolderDialog picker(m_hWnd);
    picker.m_path = path;
    if (picker.DoModal() != IDOK)
        return FALSE;
    // `path` changes only on OK.
    path = picker.m_path;
    return TRUE;
}

CString WithoutTrailingBackslash(CString path)
{
    // Stopping at three characters keeps a root such as "C:\" whole, while "C:\Temp\" becomes
    // "C:\Temp".
    while (path.GetLength() > 3 && path[path.GetLength() - 1] == L'\\')
        path = path.Left(path.GetLength() - 1);
    return path;
}

BOOL ChooseFile(CWnd* owner, CString& path, const wchar_t* defaultExtension, DWORD flags)
{
    const std::wstring filter = DialogSupport::LoadText(IDS_FILTER_ALL_FILES) + L" (*.*)|*.*||";
    const int slash = path.ReverseFind(L'\\');
    const CString name = slash >= 0 ? path.Mid(slash + 1) : path;
    // "C:\a\b.txt" gives the folder "C:\a" and the name "b.txt". The dialog borrows the folder's
    // buffer, so `folder` must live until DoModal returns.
    const CString folder = slash >= 0 ? path.Left(slash) : CString();
    CFileDialog dialog(TRUE, defaultExtension, name, flags, filter.c_str(), owner, 0, TRUE);
    if (!folder.IsEmpty())
        dialog.m_ofn.lpstrInitialDir = folder.GetString();
    if (dialog.DoModal() != IDOK)
        return FALSE;
    path = dialog.GetPathName();
    return TRUE;
}
