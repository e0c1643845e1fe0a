#include "ui/mainwindow/FolderPage.h"

#include "resources/MainWindowIds.h"
#include "ui/controllers/GuiManager.h"
#include "ui/controllers/ViewHandler.h"

BOOL FolderPage::Create(CWnd* parent)
{
    return CDialog::Create(IDD_FOLDER_PAGE, parent);
}

BOOL FolderPage::OnInitDialog()
{
    CDialog::OnInitDialog();
    tree_.SubclassDlgItem(IDC_FP_TREE, this);
    SHFILEINFOW info {};
    auto images = reinterpret_cast<HIMAGELIST>(
        ::SHGetFileInfoW(L"C:\\", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    tree_.SendMessage(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    return TRUE;
}

LRESULT FolderPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        if (tree_.m_hWnd)
            tree_.MoveWindow(0, 0, LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<NMHDR*>(lParam);
        GUI::Manager* controller = GUI::GetController();
        GUI::ViewHandler* handler = controller ? controller->GetViewHandler() : nullptr;
        if (header->idFrom != IDC_FP_TREE || !handler)
            break;
        const auto* tree = reinterpret_cast<NMTREEVIEWW*>(lParam);
        if (header->code == TVN_ITEMEXPANDINGW && tree->action == TVE_EXPAND) {
            handler->OnFolderExpanding(reinterpret_cast<BaseNameSpace*>(tree->itemNew.lParam), tree->itemNew.hItem);
            return 0;
        }
        if (header->code == TVN_SELCHANGEDW) {
            if (tree->itemNew.hItem)
                handler->OnFolderSelected(reinterpret_cast<BaseNameSpace*>(tree->itemNew.lParam));
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
