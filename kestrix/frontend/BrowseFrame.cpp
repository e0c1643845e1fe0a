/*
 * Builds the browse window from stored settings, writes them back when the window is destroyed,
 * and relays between two panes that do not address each other directly. A folder chosen in the
 * tree arrives as a message and is posted on to the list, and a folder shown in the list goes to
 * the tree the same way, its pointer carried unread in lParam. The view type and preview commands
 * act on the list, and their check marks are read from the list's own state. Closing is refused
 * while an extraction runs.
 */
#include "kestrix/frontend/BrowseFrame.h"

#include "kestrix/engine/ArchiveExtractor.h"
#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/BrowseViews.h"
#include "kestrix/frontend/ExtractJobManager.h"
#include "kestrix/frontend/KestrixSettings.h"
#include "resources/kestrix/BrowseIds.h"

namespace {

constexpr wchar_t kSection[] = L"MainFrame";
constexpr int kDefaultLeftWidth = 200;
// Upper bound for a stored width, height or tree width. CW_USEDEFAULT, the default for the frame's
// size, is negative as an int and so fails the range test as well.
constexpr int kLargestSize = 32767;

const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

// One probe for the process, made on first use, so it can be set before this file's other statics
// exist. An empty function selects the default check in IsExtractionRunning.
CMainFrame::RunningProbe& Probe()
{
    static CMainFrame::RunningProbe probe;
    return probe;
}

UINT ViewTypeOfCommand(UINT id)
{
    switch (id) {
    case ID_VIEW_LARGEICON:
        return LVS_ICON;
    case ID_VIEW_SMALLICON:
        return LVS_SMALLICON;
    case ID_VIEW_LIST:
        return LVS_LIST;
    // ID_VIEW_DETAILS lands here, as does an id that is not listed.
    default:
        return LVS_REPORT;
    }
}

int StoredNumber(const wchar_t* name, DWORD defaultValue)
{
    // The stored DWORD is read as signed: 0x80000000 and above turn negative and are refused by
    // the callers' range checks.
    return static_cast<int>(GetProfileNumber(kSection, name, defaultValue));
}

} // namespace

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_COMMAND_RANGE(ID_VIEW_SMALLICON, ID_VIEW_DETAILS, &CMainFrame::OnViewType)
    ON_UPDATE_COMMAND_UI_RANGE(ID_VIEW_SMALLICON, ID_VIEW_DETAILS, &CMainFrame::OnUpdateViewType)
    ON_COMMAND(ID_KX_PREVIEW, &CMainFrame::OnPreview)
    ON_UPDATE_COMMAND_UI(ID_KX_PREVIEW, &CMainFrame::OnUpdatePreview)
    ON_COMMAND(ID_KX_RENAME, &CMainFrame::OnNothing)
    ON_COMMAND(ID_KX_DELETE, &CMainFrame::OnNothing)
    ON_MESSAGE(WM_KX_BROWSE_IGNORED_1, &CMainFrame::OnIgnored)
    ON_MESSAGE(WM_KX_BROWSE_IGNORED_2, &CMainFrame::OnIgnored)
    ON_MESSAGE(WM_KX_FOLDER_CHOSEN_IN_TREE, &CMainFrame::OnFolderChosenInTree)
    ON_MESSAGE(WM_KX_ACTIVATE_LIST, &CMainFrame::OnActivateList)
    ON_MESSAGE(WM_KX_FOLDER_SHOWN_IN_LIST, &CMainFrame::OnFolderShownInList)
    ON_MESSAGE(WM_KX_ACTIVATE_TREE, &CMainFrame::OnActivateTree)
END_MESSAGE_MAP()

void CMainFrame::SetExtractionRunningProbe(RunningProbe probe)
{
    Probe() = std::move(probe);
}

bool CMainFrame::IsExtractionRunning()
{
    if (Probe())
        return Probe()();
    const auto pool = CExtractJobManager::GetInstance().GetPool();
    // No pool counts as not running, and so does every state other than kStateRunning.
    return pool && pool->state.load() == NKestrix::kStateRunning;
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTW& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    // Width and height are used together or not at all: 800 by 0 leaves the size the base class
    // chose.
    const int width = StoredNumber(L"Width", static_cast<DWORD>(CW_USEDEFAULT));
    const int height = StoredNumber(L"Height", static_cast<DWORD>(CW_USEDEFAULT));
    // Sizes that no window can have are taken as not stored.
    if (width > 0 && width <= kLargestSize && height > 0 && height <= kLargestSize) {
        cs.cx = width;
        cs.cy = height;
    }
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCTW cs)
{
    if (CFrameWnd::OnCreate(cs) == -1)
        return -1;
    // The mask lets a single bit through, so a damaged stored value can show or hide the bar but
    // cannot add other window styles.
    const DWORD toolbarVisible = static_cast<DWORD>(StoredNumber(L"ToolbarVisibleStyle", WS_VISIBLE)) & WS_VISIBLE;
    const DWORD statusVisible = static_cast<DWORD>(StoredNumber(L"StatusbarVisibleStyle", WS_VISIBLE)) & WS_VISIBLE;
    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT,
                               WS_CHILD | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC |
                                   toolbarVisible,
                               CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR) ||
        !m_wndToolBar.LoadToolBar(IDR_KX_BROWSE))
        return -1;
    if (!m_wndStatusBar.Create(this, WS_CHILD | CBRS_BOTTOM | statusVisible, AFX_IDW_STATUS_BAR) ||
        !m_wndStatusBar.SetIndicators(kIndicators, static_cast<int>(std::size(kIndicators))))
        return -1;
    return 0;
}

BOOL CMainFrame::OnCreateClient(LPCREATESTRUCTW, CCreateContext* context)
{
    int leftWidth = StoredNumber(L"LeftWidth", kDefaultLeftWidth);
    // Unlike the frame's own size, a width of 0 is accepted: the tree pane may have been closed up
    // completely.
    if (leftWidth < 0 || leftWidth > kLargestSize)
        leftWidth = kDefaultLeftWidth;
    if (!m_wndSplitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return FALSE;
    // The positions matter: GetTreePane and GetListPane look for their views at column 0 and
    // column 1.
    return m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(CFolderTreeView), CSize(leftWidth, 200), context) &&
           m_wndSplitter.CreateView(0, 1, RUNTIME_CLASS(CFileListView), CSize(100, 200), context);
}

CFolderTreeView* CMainFrame::GetTreePane() const
{
    // The splitter has no panes to ask for before its window exists. The cast gives null for a
    // view of another class, so callers need just one null test.
    return m_wndSplitter.m_hWnd ? DYNAMIC_DOWNCAST(CFolderTreeView, m_wndSplitter.GetPane(0, 0)) : nullptr;
}

CFileListView* CMainFrame::GetListPane() const
{
    return m_wndSplitter.m_hWnd ? DYNAMIC_DOWNCAST(CFileListView, m_wndSplitter.GetPane(0, 1)) : nullptr;
}

void CMainFrame::OnClose()
{
    if (IsExtractionRunning()) {
        const std::wstring text =
            LoadKestrixString(IDS_KX_CANNOT_EXIT) + L"\n" + LoadKestrixString(IDS_KX_OPERATION_RUNNING);
        AfxMessageBox(text.c_str(), MB_OK | MB_ICONERROR);
        // Returning without the base handler is what keeps the window open.
        return;
    }
    CFrameWnd::OnClose();
}

void CMainFrame::OnDestroy()
{
    // The restored size, so that a minimised or maximised window comes back usable.
    WINDOWPLACEMENT placement {};
    // GetWindowPlacement fails unless the length is filled in.
    placement.length = sizeof(placement);
    CRect rect;
    if (GetWindowPlacement(&placement) && (IsIconic() || IsZoomed()))
        rect = placement.rcNormalPosition;
    else
        GetWindowRect(&rect);
    SetProfileNumber(kSection, L"Width", static_cast<DWORD>(rect.Width()));
    SetProfileNumber(kSection, L"Height", static_cast<DWORD>(rect.Height()));
    // The frame gets WM_DESTROY before its child windows are destroyed, so the panes and bars can
    // still be measured here.
    if (CWnd* tree = m_wndSplitter.m_hWnd ? m_wndSplitter.GetPane(0, 0) : nullptr) {
        CRect pane;
        tree->GetWindowRect(&pane);
        SetProfileNumber(kSection, L"LeftWidth", static_cast<DWORD>(pane.Width()));
    }
    if (m_wndToolBar.m_hWnd)
        SetProfileNumber(kSection, L"ToolbarVisibleStyle", m_wndToolBar.GetStyle() & WS_VISIBLE);
    if (m_wndStatusBar.m_hWnd)
        SetProfileNumber(kSection, L"StatusbarVisibleStyle", m_wndStatusBar.GetStyle() & WS_VISIBLE);
    CFrameWnd::OnDestroy();
}

void CMainFrame::OnViewType(UINT id)
{
    CFileListView* list = GetListPane();
    if (!list)
        return;
    // The whole type mask is removed first. LVS_ICON is zero, so clearing the old bits is all that
    // selects the icon view.
    list->ModifyStyle(LVS_TYPEMASK, ViewTypeOfCommand(id));
    // The list lays its items out anew for the new type and is drawn so at
    // once, not at the next repaint something else asks for.
    ::SendMessageW(list->m_hWnd, LVM_ARRANGE, LVA_DEFAULT, 0);
    ::RedrawWindow(list->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void CMainFrame::OnUpdateViewType(CCmdUI* state)
{
    CFileListView* list = GetListPane();
    state->SetCheck(list && (list->GetStyle() & LVS_TYPEMASK) == ViewTypeOfCommand(state->m_nID) ? 1 : 0);
}

void CMainFrame::OnPreview()
{
    if (CFileListView* list = GetListPane()) {
        // The list holds the state; the frame asks for it and sends back the opposite. Both calls
        // are synchronous, so the answer is there at once.
        const LRESULT on = list->SendMessage(WM_KX_LIST_GET_PREVIEW);
        list->SendMessage(WM_KX_LIST_SET_PREVIEW, on ? 0 : 1);
    }
}

void CMainFrame::OnUpdatePreview(CCmdUI* state)
{
    CFileListView* list = GetListPane();
    state->SetCheck(list && list->SendMessage(WM_KX_LIST_GET_PREVIEW) ? 1 : 0);
}

LRESULT CMainFrame::OnIgnored(WPARAM, LPARAM)
{
    return 0;
}

LRESULT CMainFrame::OnFolderChosenInTree(WPARAM, LPARAM lParam)
{
    // Posted, so the list is rebuilt after the current handler has returned. The document's tree
    // may be replaced meanwhile; the list checks the pointer before using it.
    if (CFileListView* list = GetListPane())
        list->PostMessage(WM_KX_LIST_SHOW_FOLDER, 0, lParam);
    return 0;
}

LRESULT CMainFrame::OnFolderShownInList(WPARAM, LPARAM lParam)
{
    if (CFolderTreeView* tree = GetTreePane())
        tree->PostMessage(WM_KX_TREE_SELECT_FOLDER, 0, lParam);
    return 0;
}

void CMainFrame::ActivatePane(CWnd* pane)
{
    if (!pane || !pane->m_hWnd)
        return;
    // Commands are routed through the active view, and both panes handle ID_KX_SWITCH_PANE. Moving
    // the focus alone could leave that command with the old pane.
    SetActiveView(pane);
    pane->SetFocus();
}

LRESULT CMainFrame::OnActivateList(WPARAM, LPARAM)
{
    ActivatePane(GetListPane());
    return 0;
}

LRESULT CMainFrame::OnActivateTree(WPARAM, LPARAM)
{
    ActivatePane(GetTreePane());
    return 0;
}
