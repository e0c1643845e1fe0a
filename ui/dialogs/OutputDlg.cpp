#include "ui/dialogs/OutputDlg.h"

#include "app/Mediator.h"
#include "commands/LogManager.h"
#include "platform/ResourceText.h"
#include "resources/DialogIds.h"
#include "ui/controllers/ModeManager.h"

#include <commctrl.h>

OutputDlg::OutputDlg(CWnd* owner) : BaseDialog(IDD_OUTPUT, owner) {}

INT_PTR OutputDlg::DoModal()
{
    // Over the main window when one is on screen.
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd && ::IsWindowVisible(main->m_hWnd))
        m_pParentWnd = main;
    return BaseDialog::DoModal();
}

void OutputDlg::InitControls()
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_OUT_LIST);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
    RECT client {};
    ::GetClientRect(list, &client);
    const int resultWidth = (client.right - client.left) * 2 / 5;
    LVCOLUMNW column {};
    column.mask = LVCF_WIDTH;
    column.cx = client.right - client.left - resultWidth - ::GetSystemMetrics(SM_CXVSCROLL);
    ListView_InsertColumn(list, 0, &column);
    column.cx = resultWidth;
    ListView_InsertColumn(list, 1, &column);
    FillList();
    ::SetFocus(::GetDlgItem(m_hWnd, IDOK));
}

void OutputDlg::SetupAnchors()
{
    AddAnchor(IDC_OUT_LIST, LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepTop | LayoutAnchor::kKeepRight |
                                LayoutAnchor::kKeepBottom);
    AddAnchor(IDOK, LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom);
}

void OutputDlg::OnDiscard(BOOL* keepOpen)
{
    // The close box answers like OK.
    *keepOpen = FALSE;
    EndDialog(IDOK);
}

void OutputDlg::FillList()
{
    Mediator* mediator = Mediator::GetInstance();
    LogManager* log = mediator ? mediator->GetLogManager() : nullptr;
    if (!log)
        return;
    HWND list = ::GetDlgItem(m_hWnd, IDC_OUT_LIST);
    ActivityCollection& collection = log->GetCollection();
    ActivityCollection::ReadLock hold(collection);
    int row = 0;
    for (const ActivityLog* entry : collection.GetAll()) {
        std::wstring name = entry->GetDisplayText();
        LVITEMW item {};
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.pszText = name.data();
        ListView_InsertItem(list, &item);
        std::wstring result = Base::IsSuccess(entry->result) ? std::wstring() : ResultCodeText(entry->result);
        ListView_SetItemText(list, row, 1, result.data());
        ++row;
    }
}
