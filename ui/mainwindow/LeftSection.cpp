/*
 * Joins a tab strip, a page container and a close button into one panel, with the folder, filter
 * and search pages at indexes 0, 1 and 2. The container obtains page windows through
 * PanelCallback, and EnsureFolderPage can create the folder page ahead of its display. A user's
 * tab click goes through WindowProc to OnTabChanged, which also switches the view, whereas
 * SelectTab changes only the tab and the page. Tab texts, AddPage calls, CreatePage and the view
 * mapping all rely on the same index order.
 */
#include "ui/mainwindow/LeftSection.h"

#include "app/Mediator.h"
#include "app/VySTS.h"
#include "platform/ResourceText.h"
#include "resources/ImageIds.h"
#include "resources/MainPanelsIds.h"
#include "resources/MainWindowIds.h"
#include "ui/controllers/GuiManager.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/mainwindow/MektoMain.h"

namespace {

// Loads the bitmap anew for each state, because every CBitmap owns and deletes its handle; one
// shared handle would be deleted several times. A state whose load fails stays empty.
void LoadCloseGlyph(MektoImageButton& button)
{
    button.m_imageKind = MektoImageButton::kBitmaps;
    for (CBitmap& state : button.m_bitmaps) {
        state.DeleteObject();
        if (HBITMAP glyph = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_NOTIFICATION_CLOSE)))
            state.Attach(glyph);
    }
    button.m_transparentColor = RGB(255, 0, 255);
    button.m_style = 3;
    if (button.m_hWnd)
        button.Invalidate();
}

} // namespace

// Creates the page only if the index and the pointer agree, so a changed AddPage order makes
// creation fail rather than show the wrong page.
BOOL LeftSection::PanelCallback::CreatePage(int index, CWnd* page)
{
    switch (index) {
    case 0:
        return page == &section_.folderPage_ && section_.folderPage_.Create(&section_.pages_);
    case 1:
        return page == &section_.filterPage_ && section_.filterPage_.Create(&section_.pages_);
    case 2:
        return page == &section_.searchPage_ && section_.searchPage_.Create(&section_.pages_);
    default:
        return FALSE;
    }
}

LeftSection::LeftSection() : BaseDialog(IDD_LEFT_SECTION, nullptr) {}

BOOL LeftSection::Create(CWnd* parent)
{
    return CDialog::Create(IDD_LEFT_SECTION, parent);
}

BOOL LeftSection::OnInitDialog()
{
    tabs_.SubclassDlgItem(IDC_LS_TABS, this);
    pages_.SubclassDlgItem(IDC_LS_PAGES, this);
    closeButton_.SubclassDlgItem(IDC_LS_CLOSE, this);
    return BaseDialog::OnInitDialog();
}

void LeftSection::SetupAnchors()
{
    AddAnchor(IDC_LS_CLOSE, LayoutAnchor::kKeepTop | LayoutAnchor::kKeepRight);
    AddAnchor(IDC_LS_TABS,
        LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepTop | LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom);
}

void LeftSection::InitControls()
{
    LoadCloseGlyph(closeButton_);
    const UINT tabTexts[kPageCount] = {IDS_LS_TAB_FOLDER, IDS_LS_TAB_FILTER, IDS_LS_TAB_SEARCH};
    for (int index = 0; index < kPageCount; ++index)
        tabs_.InsertItem(index, Base::LoadResourceText(tabTexts[index]).c_str());
    // FitPanel comes after the tabs are inserted and the panel is set, and the callback is in
    // place before SelectTab asks for the first page.
    tabs_.m_panel = &pages_;
    tabs_.FitPanel();
    pages_.m_callback = &callback_;
    pages_.AddPage(&folderPage_);
    pages_.AddPage(&filterPage_);
    pages_.AddPage(&searchPage_);
    SelectTab(0);
    // The button must be in the list before the region is updated, or that update could not take
    // it into account.
    tabs_.m_cutOutWindows.push_back(&closeButton_);
    tabs_.UpdateWindowRegion();
}

// A page may never have been created, so each window is tested before it is destroyed.
void LeftSection::OnDialogDestroy()
{
    if (searchPage_.m_hWnd)
        searchPage_.DestroyWindow();
    if (folderPage_.m_hWnd)
        folderPage_.DestroyWindow();
    if (filterPage_.m_hWnd)
        filterPage_.DestroyWindow();
}

// Makes the folder tree usable without switching to its tab: the page is created hidden and then
// fitted to the container. Repeated calls return TRUE at once; FALSE means the container has no
// window or creation failed.
BOOL LeftSection::EnsureFolderPage()
{
    if (folderPage_.m_hWnd)
        return TRUE;
    if (!pages_.m_hWnd || !folderPage_.Create(&pages_))
        return FALSE;
    folderPage_.ShowWindow(SW_HIDE);
    pages_.FitPages();
    return TRUE;
}

// A tab control sends no TCN_SELCHANGE when its selection is set by code, so the page is shown
// here directly. An index out of range leaves the tab alone but still reaches ShowPage.
void LeftSection::SelectTab(int index)
{
    if (tabs_.m_hWnd && index >= 0 && index < tabs_.GetItemCount())
        tabs_.SetCurSel(index);
    if (pages_.m_hWnd)
        pages_.ShowPage(index);
}

// Tabs 1 and 2 select views 1 and 2, and any other value selects view 0. The recorded event number
// follows the tab too: the filter tab, 1, gives 7 + 1 = 8.
void LeftSection::OnTabChanged()
{
    const int tab = tabs_.GetCurSel();
    GUI::Manager* controller = GUI::GetController();
    if (GUI::ViewHandler* views = controller ? controller->GetViewHandler() : nullptr)
        views->SetView(tab == 1 ? 1u : tab == 2 ? 2u : 0u);
    tabs_.SetFocus();
    if (Mediator* mediator = Mediator::GetInstance())
        mediator->GetVySTS().RecordEvent(7 + tab, "80");
}

// Takes the visibility from the first pane of the middle splitter, so no separate flag can get out
// of step. With no panes the section counts as hidden and is shown.
void LeftSection::ToggleSection()
{
    GUI::Manager* controller = GUI::GetController();
    MektoMain* frame = controller ? controller->GetMainFrame() : nullptr;
    if (!frame)
        return;
    const auto& panes = frame->GetMiddleSplitter().Panes();
    const bool shown = !panes.empty() && panes[0].visible;
    if (shown)
        frame->HideSection(TRUE);
    else
        frame->ShowSection(TRUE);
}

LRESULT LeftSection::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->idFrom == IDC_LS_TABS && header->code == TCN_SELCHANGE) {
            // The tab control shows the page; the view and the focus follow.
            BaseDialog::WindowProc(message, wParam, lParam);
            OnTabChanged();
            return 0;
        }
        break;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_LS_CLOSE && HIWORD(wParam) == BN_CLICKED) {
            ToggleSection();
            return 0;
        }
        break;
    // A nonzero wParam focuses the tab strip; zero forwards the request to the current page, which
    // FolderPage answers by focusing its tree. The index and window checks cover the time when no
    // page is current or created.
    case kFocusMessage:
        if (wParam) {
            tabs_.SetFocus();
        } else {
            const int page = pages_.CurrentPage();
            if (page >= 0 && page < static_cast<int>(pages_.m_pages.size()) && pages_.m_pages[page] &&
                pages_.m_pages[page]->m_hWnd)
                pages_.m_pages[page]->SendMessage(kFocusMessage, 0, lParam);
        }
        return 0;
    default:
        break;
    }
    return BaseDialog::WindowProc(message, wParam, lParam);
}

// Shift+Tab on the tab strip leaves the section backwards: the top-level window gets wParam 0,
// where FolderPage sends 1 for leaving forwards.
BOOL LeftSection::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && tabs_.m_hWnd && msg->hwnd == tabs_.m_hWnd &&
        (::GetKeyState(VK_SHIFT) & 0x8000)) {
        ::SendMessageW(::GetAncestor(m_hWnd, GA_ROOT), kFocusMessage, 0, 0);
        return TRUE;
    }
    return BaseDialog::PreTranslateMessage(msg);
}
