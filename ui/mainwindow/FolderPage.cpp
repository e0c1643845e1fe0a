/*
 * Hosts the folder tree and turns what the user does in it into calls on the view handler and the
 * panel controller. WindowProc receives the messages: tree notifications go through OnTreeNotify
 * to the view handler, while drags out of the tree and files dropped on it go to the panel
 * controller. Each tree item carries a BaseNameSpace pointer as its item data, and that pointer is
 * what gets passed on. Focus enters with kFocusMessage and leaves through PreTranslateMessage.
 */
#include "ui/mainwindow/FolderPage.h"

#include "resources/MainWindowIds.h"
#include "ui/controllers/BaseNameSpace.h"
#include "ui/controllers/GuiManager.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/mainwindow/PanelController.h"
#include "ui/toolkit/DragDrop.h"

namespace {

// Null while there is no controller, so callers test the result before use.
GUI::ViewHandler* Views()
{
    GUI::Manager* controller = GUI::GetController();
    return controller ? controller->GetViewHandler() : nullptr;
}

} // namespace

FolderPage::FolderPage() : BaseDialog(IDD_FOLDER_PAGE, nullptr) {}

BOOL FolderPage::Create(CWnd* parent)
{
    return CDialog::Create(IDD_FOLDER_PAGE, parent);
}

BOOL FolderPage::OnInitDialog()
{
    tree_.SubclassDlgItem(IDC_FP_TREE, this);
    const BOOL result = BaseDialog::OnInitDialog();
    // The path only serves to obtain the system's small-icon image list; the icon index in info is
    // not used. That list belongs to the system and must not be destroyed here.
    SHFILEINFOW info {};
    auto images = reinterpret_cast<HIMAGELIST>(
        ::SHGetFileInfoW(L"C:\\", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    tree_.SendMessage(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    return result;
}

void FolderPage::SetupAnchors()
{
    AddAnchor(IDC_FP_TREE,
        LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepTop | LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom);
}

// Returns -1 for codes it does not handle, which makes WindowProc pass the notification on to
// BaseDialog; any other result ends the handling there.
LRESULT FolderPage::OnTreeNotify(NMHDR* header)
{
    const auto* change = reinterpret_cast<NMTREEVIEWW*>(header);
    GUI::ViewHandler* views = Views();
    switch (header->code) {
    case TVN_SELCHANGEDW:
        // hItem is null when the selection is cleared, and then there is no node to report.
        if (views && change->itemNew.hItem)
            views->OnFolderSelected(reinterpret_cast<BaseNameSpace*>(change->itemNew.lParam));
        return 0;
    // Sent before the branch opens, so the handler can still add children; returning 0 lets the
    // expansion go ahead. Collapsing is not reported.
    case TVN_ITEMEXPANDINGW:
        if (views && (change->action & TVE_EXPAND))
            views->OnFolderExpanding(reinterpret_cast<BaseNameSpace*>(change->itemNew.lParam), change->itemNew.hItem);
        return 0;
    case TVN_ITEMEXPANDEDW:
        // A folder found to hold no sub-folders loses its expand button.
        if ((change->action & TVE_EXPAND) && change->itemNew.hItem && !tree_.GetChildItem(change->itemNew.hItem)) {
            TVITEMW item {};
            item.mask = TVIF_CHILDREN | TVIF_HANDLE;
            item.hItem = change->itemNew.hItem;
            item.cChildren = 0;
            tree_.SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
        return 0;
    case TVN_KEYDOWN:
        return 0;
    default:
        return -1;
    }
}

// Does nothing without a dragged item or when the item has no node. Dragging the root item asks
// for the whole archive.
void FolderPage::OnDraggedOut(LPARAM dataSource)
{
    const HTREEITEM item = tree_.GetDraggedItem();
    auto* node = item ? reinterpret_cast<BaseNameSpace*>(tree_.GetItemData(item)) : nullptr;
    if (!node)
        return;
    PanelDragOut request;
    request.node = node;
    request.sourceKind = PanelDragOut::kFromTree;
    request.dataSource = reinterpret_cast<DataSource*>(dataSource);
    request.wholeArchive = item == tree_.GetRootItem() ? TRUE : FALSE;
    ThePanelController().ExtractForDragOut(request);
}

LRESULT FolderPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->idFrom == IDC_FP_TREE) {
            const LRESULT result = OnTreeNotify(header);
            if (result != -1)
                return result;
        }
        break;
    }
    // BeginPaint and EndPaint validate the window; without them Windows would keep sending
    // WM_PAINT.
    case WM_PAINT: {
        PAINTSTRUCT paint {};
        HDC dc = ::BeginPaint(m_hWnd, &paint);
        CRect client;
        GetClientRect(&client);
        ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        ::EndPaint(m_hWnd, &paint);
        return 0;
    }
    case kFocusMessage:
        if (wParam == 0)
            tree_.SetFocus();
        return 0;
    case WM_DRAG_DROPPING:
        OnDraggedOut(lParam);
        return 0;
    case WM_FILES_DROPPED:
        if (wParam == 1)
            ThePanelController().HandleDroppedFiles(tree_.DroppedNames(), 1);
        return 0;
    default:
        break;
    }
    return BaseDialog::WindowProc(message, wParam, lParam);
}

// Plain Tab on the last tab stop hands the focus request to the top-level window instead of
// wrapping around inside the page. Returning TRUE swallows the key.
BOOL FolderPage::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && !(::GetKeyState(VK_SHIFT) & 0x8000) && m_hWnd) {
        CWnd* last = FindLastTabStop();
        if (last && last->m_hWnd == msg->hwnd) {
            ::SendMessageW(::GetAncestor(m_hWnd, GA_ROOT), kFocusMessage, 1, 0);
            return TRUE;
        }
    }
    return BaseDialog::PreTranslateMessage(msg);
}
