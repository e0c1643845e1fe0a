#include "ui/mainwindow/LeftSection.h"

#include "resources/MainWindowIds.h"

BOOL LeftSection::Create(CWnd* parent)
{
    return CDialog::Create(IDD_LEFT_SECTION, parent);
}

BOOL LeftSection::OnInitDialog()
{
    CDialog::OnInitDialog();
    tabs_.SubclassDlgItem(IDC_LS_TABS, this);
    return TRUE;
}

BOOL LeftSection::EnsureFolderPage()
{
    if (folderPage_.m_hWnd)
        return TRUE;
    if (!folderPage_.Create(this))
        return FALSE;
    folderPage_.ShowWindow(SW_HIDE);
    PlacePage();
    return TRUE;
}

void LeftSection::SelectTab(int index)
{
    if (tabs_.m_hWnd && index < tabs_.GetItemCount())
        tabs_.SetCurSel(index);
    if (index == 0 && EnsureFolderPage()) {
        PlacePage();
        folderPage_.ShowWindow(SW_SHOW);
    }
}

void LeftSection::PlacePage()
{
    if (!m_hWnd || !folderPage_.m_hWnd)
        return;
    CRect area;
    GetClientRect(&area);
    if (tabs_.m_hWnd) {
        tabs_.MoveWindow(&area);
        if (tabs_.GetItemCount() > 0)
            tabs_.AdjustRect(FALSE, &area);
    }
    folderPage_.SetWindowPos(nullptr, area.left, area.top, area.Width(), area.Height(), SWP_NOACTIVATE | SWP_NOZORDER);
}

LRESULT LeftSection::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = CDialog::WindowProc(message, wParam, lParam);
    if (message == WM_SIZE)
        PlacePage();
    return result;
}
