// The frame's view, help and other commands: the list's view style and sort
// order, the sections and the status bar shown or hidden, the entry-name code
// page, the ribbon folded or unfolded, the help and web pages, the about box,
// the extraction history and the search page.

#include "ui/mainwindow/MektoMain.h"

#include "app/EnvironmentManager.h"
#include "app/HandOvers.h"
#include "app/Mediator.h"
#include "app/MediatorUtilities.h"
#include "app/OptionTable.h"
#include "platform/ResourceText.h"
#include "resources/FrameViewIds.h"
#include "resources/MainCommandIds.h"
#include "resources/MainFrameIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/GuiManager.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/dialogs/AboutDialogs.h"
#include "ui/toolkit/MainList.h"

namespace {

// Null while there is no mediator, so the callers test the result before they read or store an
// option.
EnvironmentManager* ViewSettings()
{
    const Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetEnvironmentManager() : nullptr;
}

GUI::ViewHandler* Views()
{
    GUI::Manager* controller = GUI::GetController();
    return controller ? controller->GetViewHandler() : nullptr;
}

// Without a mediator the event is dropped without notice; no caller learns of it.
void RecordUsage(int number, const char* code)
{
    if (Mediator* mediator = Mediator::GetInstance())
        mediator->GetVySTS().RecordEvent(number, code);
}

constexpr int kOptionalColumns = MektoMain::kOptionalColumnCount;

} // namespace

// Turns a sort command into the list's column index, where hidden columns take no place. With just
// the optional columns 0 and 2 shown, ID_SORT_PACKED_SIZE + 2 gives 1 + 1 = 2, and the hidden
// column 1 gives 1 + 2 = 3. An id outside the range sorts by name.
int MektoMain::SortColumnIndex(UINT id, const bool shown[])
{
    const int column = static_cast<int>(id) - ID_SORT_PACKED_SIZE;
    if (column < 0 || column >= kOptionalColumns)
        return 0;
    // The name column is 0; a shown column comes after the shown ones before it,
    // a hidden one after all shown ones.
    const int before = shown[column] ? column : kOptionalColumns;
    int index = 1;
    for (int k = 0; k < before; ++k)
        index += shown[k] ? 1 : 0;
    return index;
}

UINT MektoMain::GetViewStyleMark() const
{
    // 0 means that no style is marked, which is the case while none of the three flags is set.
    return iconView_ ? ID_VIEW_ICON : simpleListView_ ? ID_VIEW_SIMPLE : detailView_ ? ID_VIEW_DETAIL : 0;
}

void MektoMain::OnViewStyle(UINT id)
{
    // Comparing one id with three constants leaves at most one flag set. The flags are kept even
    // while the list has no window, so the mark follows the command regardless.
    iconView_ = id == ID_VIEW_ICON;
    simpleListView_ = id == ID_VIEW_SIMPLE;
    detailView_ = id == ID_VIEW_DETAIL;
    MektoMainListCtrl& list = rightSection_.GetList();
    if (list.m_hWnd)
        list.SetViewMode(iconView_ ? 1 : simpleListView_ ? 2 : 3);
}

void MektoMain::OnSortByName()
{
    if (rightSection_.GetList().m_hWnd)
        rightSection_.GetList().SetSortColumn(0);
}

void MektoMain::OnSortByColumn(UINT id)
{
    const EnvironmentManager* settings = ViewSettings();
    bool shown[kOptionalColumns] {};
    // The switches of the optional columns are consecutive option numbers in the order of the sort
    // commands, so one index k serves both. Inserting an option or a command between them would
    // shift the pairs.
    for (int k = 0; k < kOptionalColumns; ++k)
        shown[k] = settings && settings->GetBool(Option::ShowColumnPackedSize + k) != 0;
    if (rightSection_.GetList().m_hWnd)
        rightSection_.GetList().SetSortColumn(SortColumnIndex(id, shown));
}

void MektoMain::OnSortArchiveOrder()
{
    // Sort column -1 stands for the archive's own order. Unlike the other sort commands, this one
    // also asks the view handler for a refresh, with true where OnRefreshView passes false.
    if (rightSection_.GetList().m_hWnd)
        rightSection_.GetList().SetSortColumn(-1);
    if (GUI::ViewHandler* views = Views())
        views->Refresh(true);
}

void MektoMain::OnRefreshView()
{
    if (GUI::ViewHandler* views = Views())
        views->Refresh(false);
}

void MektoMain::OnToggleLeftColumn()
{
    const auto& panes = middleSplitter_.Panes();
    if (!middleSplitter_.m_hWnd || panes.empty())
        return;
    // Decided before ShowPane runs: panes may refer to the splitter's own list, whose flag can
    // change during the call. The same value then goes into the option, so pane and option agree.
    const bool show = !panes[0].visible;
    middleSplitter_.ShowPane(show ? TRUE : FALSE, 0);
    if (EnvironmentManager* settings = ViewSettings())
        settings->SetBool(Option::ShowLeftSection, show ? 1 : 0);
}

void MektoMain::OnToggleStatusBar()
{
    if (!statusBar_.m_hWnd)
        return;
    // The window's present visibility decides, not the stored option, so the command flips what
    // the user sees.
    const bool show = !statusBar_.IsWindowVisible();
    if (EnvironmentManager* settings = ViewSettings())
        settings->SetBool(Option::ShowStatusBar, show ? 1 : 0);
    ShowControlBar(&statusBar_, show ? TRUE : FALSE, FALSE);
    RecalcLayout(TRUE);
    // The banner areas are placed after RecalcLayout, because the status bar's coming or going
    // changes the room they are placed in.
    if (GetBannerLayout() & 2)
        PositionBannerAreas();
}

void MektoMain::OnToggleCommentSection()
{
    // Pane 1 of the outer splitter is the one tested. With fewer than two panes the section counts
    // as hidden and is shown.
    const auto& panes = outerSplitter_.Panes();
    if (panes.size() >= 2 && panes[1].visible)
        HideSection(FALSE);
    else
        ShowSection(FALSE);
}

void MektoMain::OnCodePage(UINT id)
{
    GUI::Manager* controller = GUI::GetController();
    if (!controller || !controller->IsArchiveOpen())
        return;
    const std::wstring question = Base::LoadResourceText(IDS_CODE_PAGE_RELOAD);
    const std::wstring caption = Base::LoadResourceText(IDS_CODE_PAGE_CHANGED);
    if (::MessageBoxW(m_hWnd, question.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The id is looked up after the user has agreed; one that is not in the map ends the command
    // with nothing changed.
    const auto& commands = controller->GetLanguages().GetCommandMap();
    const auto found = commands.find(id);
    if (found == commands.end())
        return;
    // Must come before ReopenWithCodePage, which takes no argument and so depends on the choice
    // stored here.
    controller->GetLanguages().SetChosenCodePage(found->second);
    // The tab and the view handler's view are separate states and are both set back to 0 before
    // the archive is reopened.
    if (leftSection_.m_hWnd && leftSection_.GetSelectedTab() > 0) {
        if (GUI::ViewHandler* views = controller->GetViewHandler())
            views->SetView(0);
        leftSection_.SelectTab(0);
    }
    controller->ReopenWithCodePage();
}

void MektoMain::OnRecentResults()
{
    if (GUI::Manager* controller = GUI::GetController())
        controller->ShowOutputLog();
}

void MektoMain::OnRibbonFold()
{
    CXTPCommandBars* bars = GetCommandBars();
    // The cast gives null when the first command bar is not a ribbon; the frame's own ribbonBar_
    // is tried then.
    auto* ribbon = bars && bars->GetCount() > 0 ? dynamic_cast<CXTPRibbonBar*>(bars->GetAt(0)) : nullptr;
    if (!ribbon)
        ribbon = ribbonBar_;
    if (ribbon)
        ribbon->SetRibbonMinimized(ribbon->IsRibbonMinimized() ? FALSE : TRUE);
}

void MektoMain::OnHelpContents()
{
    int opened = 0;
    OpenHelpResource(IDS_HELP_ADDRESS, opened);
    // Recorded whatever OpenHelpResource stored in opened.
    RecordUsage(112, "80");
}

void MektoMain::OnReadMe()
{
    int opened = 0;
    OpenHelpResource(IDS_README_ADDRESS, opened);
}

void MektoMain::OnWebPage(UINT id)
{
    UINT address = 0;
    // The command ids and the address ids do not match word for word, so go by this table when a
    // menu entry changes. An id not listed opens nothing.
    switch (id) {
    case ID_HELP_FAQ:
        address = IDS_CUSTOMER_SERVICE_ADDRESS;
        break;
    case ID_HELP_CONTACT:
        address = IDS_FORUM_ADDRESS;
        break;
    case ID_HOMEPAGE_SORVENT:
        address = IDS_PRODUCT_FAMILY_ADDRESS;
        break;
    case ID_HOMEPAGE_QUORBEL:
        address = IDS_COMPANY_ADDRESS;
        break;
    default:
        return;
    }
    int opened = 0;
    OpenHelpResource(address, opened);
}

void MektoMain::OnAbout()
{
    AboutDlg dialog;
    dialog.m_pParentWnd = this;
    dialog.DoModal();
}

void MektoMain::OnHistory()
{
    StartHewel(m_hWnd);
}

void MektoMain::OnSearchCommand()
{
    EnvironmentManager* settings = ViewSettings();
    // The option, not the pane, tells whether the left section is hidden. It is set along with the
    // pane, so the next toggle or start finds both in the same state.
    if (settings && !settings->GetBool(Option::ShowLeftSection)) {
        if (middleSplitter_.m_hWnd && !middleSplitter_.Panes().empty())
            middleSplitter_.ShowPane(TRUE, 0);
        settings->SetBool(Option::ShowLeftSection, 1);
    }
    // Page 2 and view 2 belong together, just as OnCodePage sets both back to 0.
    leftSection_.SelectTab(2);
    if (GUI::ViewHandler* views = Views())
        views->SetView(2);
}
