/*
 * Runs a frame window: its creation, the layout of bars and pane, and the routing of commands.
 * LoadFrame calls Create, and during window creation OnCreate makes the first view through
 * OnCreateClient; InitialUpdateFrame is called afterwards to send the views their first update,
 * pick the active one and show the frame. m_pViewActive is shared by routing, focus, title and
 * closing. Size changes and bars shown or hidden lead back to RecalcLayout, while menus and bar
 * buttons ask the update handlers for their state through OnCmdMsg.
 */
#include "compat/afx/AfxDocView.h"
#include "compat/afx/AfxState.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

const RECT CFrameWnd::rectDefault = { CW_USEDEFAULT, CW_USEDEFAULT, 0, 0 };

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_INITMENUPOPUP()
    ON_WM_MENUSELECT()
    ON_COMMAND_EX(ID_VIEW_TOOLBAR, &CFrameWnd::OnBarCheck)
    ON_COMMAND_EX(ID_VIEW_STATUS_BAR, &CFrameWnd::OnBarCheck)
    ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, &CFrameWnd::OnUpdateControlBarMenu)
    ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, &CFrameWnd::OnUpdateControlBarMenu)
    ON_UPDATE_COMMAND_UI_RANGE(ID_INDICATOR_EXT, ID_INDICATOR_REC, &CFrameWnd::OnUpdateKeyIndicator)
    ON_COMMAND_EX_RANGE(ID_NEXT_PANE, ID_PREV_PANE, &CFrameWnd::OnNextPaneCmd)
    ON_UPDATE_COMMAND_UI_RANGE(ID_NEXT_PANE, ID_PREV_PANE, &CFrameWnd::OnUpdateNextPaneMenu)
    ON_NOTIFY_EX_RANGE(TTN_GETDISPINFOW, 0, 0xFFFF, &CFrameWnd::OnToolTipText)
    ON_MESSAGE(WM_IDLEUPDATECMDUI, &CFrameWnd::OnIdleUpdateCmdUI)
    ON_WM_CLOSE()
    ON_WM_SETFOCUS()
    ON_WM_SIZE()
END_MESSAGE_MAP()

BOOL CFrameWnd::Create(const wchar_t* className, const wchar_t* title, DWORD style, const RECT& rect,
    CWnd* parent, const wchar_t* menuName, DWORD exStyle, CCreateContext* context)
{
    HMENU menu = nullptr;
    if (menuName) {
        menu = ::LoadMenuW(AfxGetResourceHandle(), menuName);
        // The program's own module is the second place to look, skipped when it is the same as the
        // resource module.
        if (!menu && AfxGetResourceHandle() != AfxGetInstanceHandle())
            menu = ::LoadMenuW(AfxGetInstanceHandle(), menuName);
        if (!menu)
            return FALSE;
    }
    m_strTitle = title;

    // Compared by value, so a copy of rectDefault is recognised too. Its width must not be
    // computed: right is 0 and left is CW_USEDEFAULT, the lowest int, and the subtraction would
    // overflow.
    const bool defaultRect = rect.left == rectDefault.left && rect.top == rectDefault.top
        && rect.right == rectDefault.right && rect.bottom == rectDefault.bottom;
    const int x = defaultRect ? CW_USEDEFAULT : rect.left;
    const int y = defaultRect ? CW_USEDEFAULT : rect.top;
    const int width = defaultRect ? CW_USEDEFAULT : rect.right - rect.left;
    const int height = defaultRect ? CW_USEDEFAULT : rect.bottom - rect.top;
    if (!CreateEx(exStyle, className, title, style, x, y, width, height, parent ? parent->m_hWnd : nullptr, menu,
            context)) {
        // A window that was made destroyed its menu with it.
        if (menu && ::IsMenu(menu))
            ::DestroyMenu(menu);
        return FALSE;
    }
    return TRUE;
}

// One resource id names the title, icon, menu and accelerator table. A missing title, menu or
// table does not stop the frame; only a failing Create does.
BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context)
{
    CString title;
    title.LoadString(resourceId);
    // A document string keeps the window title before its first line break.
    if (const int end = title.Find(L'\n'); end >= 0)
        title = title.Left(end);

    // LR_SHARED leaves the icon with the system, so it must not be destroyed here.
    HICON icon = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(resourceId), IMAGE_ICON,
        0, 0, LR_DEFAULTSIZE | LR_SHARED));
    // A system colour used as a class brush is passed plus one, which keeps colour 0 apart from a
    // null brush.
    const wchar_t* className = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)), icon);

    const wchar_t* menuName = nullptr;
    // Create fails when a menu it is given cannot be loaded, so the name is passed on only if one
    // of the modules has that menu.
    if (::FindResourceW(AfxGetResourceHandle(), MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(4) /* RT_MENU */)
        || ::FindResourceW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(4)))
        menuName = MAKEINTRESOURCEW(resourceId);
    if (!Create(className, title, style, rectDefault, parent, menuName, 0, context))
        return FALSE;
    LoadAccelTable(MAKEINTRESOURCEW(resourceId));
    return TRUE;
}

BOOL CFrameWnd::LoadAccelTable(const wchar_t* name)
{
    // Tables loaded from resources are freed with their module.
    m_hAccelTable = ::LoadAcceleratorsW(AfxGetResourceHandle(), name);
    if (!m_hAccelTable && AfxGetResourceHandle() != AfxGetInstanceHandle())
        m_hAccelTable = ::LoadAcceleratorsW(AfxGetInstanceHandle(), name);
    return m_hAccelTable != nullptr;
}

// Records the active view, which may be any window. Only a CView is told of the change through
// OnActivateView; another window just receives the focus. With notify FALSE nothing but the
// pointer changes.
void CFrameWnd::SetActiveView(CWnd* view, BOOL notify)
{
    CWnd* previous = m_pViewActive;
    // Set before the calls below, so that a handler asking the frame for its active view already
    // gets the new one.
    m_pViewActive = view;
    auto* oldView = DYNAMIC_DOWNCAST(CView, previous);
    auto* newView = DYNAMIC_DOWNCAST(CView, view);
    if (oldView && oldView != view && notify)
        oldView->OnActivateView(FALSE, newView, oldView);
    // In a frame that is not the active window the view is only recorded; OnSetFocus passes the
    // focus on when the frame receives it.
    if (view && notify && view->m_hWnd && ::GetActiveWindow() == m_hWnd) {
        if (newView)
            newView->OnActivateView(TRUE, newView, oldView);
        else
            view->SetFocus();
    }
}

void CFrameWnd::RecalcLayout(BOOL)
{
    if (!m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    // Top bars stack down from the top, bottom bars up from the bottom; the
    // first pane (or the active view, when it is our child) takes the rest.
    for (CControlBar* bar : m_listControlBars) {
        // A hidden bar takes up no room. List order matters: the first bar on a side lies
        // outermost.
        if (!bar->m_hWnd || !bar->IsWindowVisible())
            continue;
        const DWORD style = bar->GetBarStyle();
        // In a client area 600 high, a top bar of 28 and a bottom bar of 20 leave the pane the
        // rows from 28 to 580, a height of 552.
        const int height = bar->CalcHeight(client.Width());
        if (style & CBRS_ALIGN_BOTTOM) {
            bar->MoveWindow(client.left, client.bottom - height, client.Width(), height);
            client.bottom -= height;
        } else {
            bar->MoveWindow(client.left, client.top, client.Width(), height);
            client.top += height;
        }
    }
    // Bars taller than the window would otherwise give the pane a negative height.
    if (client.bottom < client.top)
        client.bottom = client.top;
    HWND pane = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST);
    // A view deeper down has a different parent, whose coordinates this rectangle does not use, so
    // it is not moved.
    if (!pane && m_pViewActive && m_pViewActive->m_hWnd && ::GetParent(m_pViewActive->m_hWnd) == m_hWnd)
        pane = m_pViewActive->m_hWnd;
    if (pane)
        ::MoveWindow(pane, client.left, client.top, client.Width(), client.Height(), TRUE);
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCTW, CCreateContext* context)
{
    // FALSE makes OnCreate return -1, which ends the creation of the frame. Having no view class
    // to create counts as success.
    if (context && context->m_pNewViewClass)
        return CreateView(context, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id)
{
    if (!context || !context->m_pNewViewClass)
        return nullptr;
    CObject* object = context->m_pNewViewClass->CreateObject();
    // The runtime class may produce any CObject; one that is no window is deleted again, and null
    // goes the same way.
    auto* view = object && object->IsKindOf(RUNTIME_CLASS(CWnd)) ? static_cast<CWnd*>(object) : nullptr;
    if (!view) {
        delete object;
        return nullptr;
    }
    if (!view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), this, id, context)) {
        if (!view->m_hWnd)
            delete view;
        return nullptr;
    }
    return view;
}

void CFrameWnd::InitialUpdateFrame(CDocument* document, BOOL makeVisible)
{
    // Every view gets its first update, wherever in the frame it sits.
    SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    // A view made active earlier, for instance by a view's own first update, is kept.
    if (!m_pViewActive) {
        CWnd* pane = nullptr;
        if (HWND first = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST)) {
            pane = CWnd::FromHandlePermanent(first);
            // A splitter's first pane is the view that starts active.
            if (auto* splitter = DYNAMIC_DOWNCAST(CSplitterWnd, pane))
                pane = splitter->GetPane(0, 0);
        }
        // No notification yet: the view gets the focus below, once the frame is visible.
        if (pane)
            SetActiveView(pane, FALSE);
    }
    (void)document;
    if (GetControlBar(AFX_IDW_STATUS_BAR))
        SetMessageText(0U);  // the idle message
    OnUpdateFrameTitle(TRUE);
    RecalcLayout();
    if (makeVisible) {
        CWinApp* app = AfxGetApp();
        // The application's main window uses the show command held by the application; -1 makes
        // ActivateFrame use SW_SHOW.
        ActivateFrame(app && app->m_pMainWnd == this ? app->m_nCmdShow : -1);
        if (m_pViewActive && m_pViewActive->m_hWnd)
            m_pViewActive->SetFocus();
    }
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle)
{
    if (!m_hWnd)
        return;
    CString title = m_strTitle;
    CDocument* document = GetActiveDocument();
    // A document "a.zip" in a frame titled "Tool" gives "a.zip - Tool".
    if (m_bAddToTitle && addToTitle && document && !document->GetTitle().IsEmpty())
        title = document->GetTitle() + L" - " + m_strTitle;
    CString current;
    GetWindowText(current);
    // Setting an unchanged title would only redraw the caption.
    if (current != title)
        SetWindowText(title);
}

CDocument* CFrameWnd::GetActiveDocument()
{
    if (auto* view = DYNAMIC_DOWNCAST(CView, m_pViewActive))
        return view->GetDocument();
    return nullptr;
}

void CFrameWnd::AddControlBar(CControlBar* bar)
{
    // A bar listed twice would be laid out twice and take double the room. The list holds plain
    // pointers and does not own the bars.
    if (bar && std::find(m_listControlBars.begin(), m_listControlBars.end(), bar) == m_listControlBars.end())
        m_listControlBars.push_back(bar);
}

void CFrameWnd::RemoveControlBar(CControlBar* bar)
{
    m_listControlBars.erase(std::remove(m_listControlBars.begin(), m_listControlBars.end(), bar),
        m_listControlBars.end());
}

CControlBar* CFrameWnd::GetControlBar(UINT id) const
{
    for (CControlBar* bar : m_listControlBars) {
        // A bar whose window does not exist has no control id to compare.
        if (bar->m_hWnd && static_cast<UINT>(bar->GetDlgCtrlID()) == id)
            return bar;
    }
    return nullptr;
}

// With delay the layout waits for a posted WM_SIZE, which OnSize answers from the message loop.
// The zero size in that message does not matter, because RecalcLayout asks for the client
// rectangle itself.
void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL delay)
{
    if (!bar || !bar->m_hWnd)
        return;
    bar->ShowWindow(show ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (!delay)
        RecalcLayout();
    else
        PostMessage(WM_SIZE, SIZE_RESTORED, 0);
}

void CFrameWnd::SetMessageText(const wchar_t* text)
{
    // Without a status bar the text is dropped.
    if (auto* bar = DYNAMIC_DOWNCAST(CStatusBar, GetControlBar(AFX_IDW_STATUS_BAR)))
        bar->SetPaneText(0, text);
}

void CFrameWnd::SetMessageText(UINT id)
{
    CString text;
    // Zero and an id without a string both end in the idle message, with "Ready" as the last
    // resort. "Open a file\nOpen" shows "Open a file".
    if (id != 0 && text.LoadString(id)) {
        // "prompt\ntip": the status bar shows the prompt.
        if (const int end = text.Find(L'\n'); end >= 0)
            text = text.Left(end);
    } else {
        if (!text.LoadString(AFX_IDS_IDLEMESSAGE))
            text = L"Ready";
    }
    SetMessageText(text);
}

BOOL CFrameWnd::OnBarCheck(UINT id)
{
    CControlBar* bar = GetControlBar(id);
    // FALSE leaves the command unhandled, free for another target that knows the id.
    if (!bar)
        return FALSE;
    ShowControlBar(bar, !bar->IsWindowVisible(), FALSE);
    return TRUE;
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* state)
{
    CControlBar* bar = GetControlBar(state->m_nID);
    if (!bar) {
        state->ContinueRouting();
        return;
    }
    state->Enable(TRUE);
    state->SetCheck(bar->IsWindowVisible() ? 1 : 0);
}

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* state)
{
    int key = 0;
    switch (state->m_nID) {
    case ID_INDICATOR_CAPS: key = VK_CAPITAL; break;
    case ID_INDICATOR_NUM: key = VK_NUMLOCK; break;
    case ID_INDICATOR_SCRL: key = VK_SCROLL; break;
    // The mapped range covers more indicators than these three; the others go on to the next
    // handler.
    default:
        state->ContinueRouting();
        return;
    }
    // The low bit of the key state says whether the key is toggled on; the high bit would say
    // whether it is held down.
    state->Enable((::GetKeyState(key) & 1) != 0);
}

BOOL CFrameWnd::OnNextPaneCmd(UINT id)
{
    HWND first = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST);
    auto* splitter = first ? DYNAMIC_DOWNCAST(CSplitterWnd, CWnd::FromHandlePermanent(first)) : nullptr;
    // Only a splitter that is the frame's first pane can switch panes; one nested deeper is not
    // found.
    if (!splitter)
        return FALSE;
    splitter->ActivateNext(id == ID_PREV_PANE);
    return TRUE;
}

void CFrameWnd::OnUpdateNextPaneMenu(CCmdUI* state)
{
    HWND first = ::GetDlgItem(m_hWnd, AFX_IDW_PANE_FIRST);
    auto* splitter = first ? DYNAMIC_DOWNCAST(CSplitterWnd, CWnd::FromHandlePermanent(first)) : nullptr;
    // A splitter of 1 by 1 has nowhere to go and disables the command; 1 by 2 enables it.
    state->Enable(splitter && splitter->GetRowCount() * splitter->GetColumnCount() > 1);
}

BOOL CFrameWnd::OnToolTipText(UINT, NMHDR* header, LRESULT* result)
{
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(header);
    UINT_PTR id = header->idFrom;
    // With this flag idFrom holds the tool's window handle instead of an id, so the control id is
    // read from the window.
    if (info->uFlags & TTF_IDISHWND)
        id = static_cast<UINT_PTR>(::GetDlgCtrlID(reinterpret_cast<HWND>(id)));
    // String resource ids have 16 bits, so a larger value has no text to load.
    if (id == 0 || id > 0xFFFF)
        return FALSE;
    CString text;
    if (!text.LoadString(static_cast<UINT>(id)))
        return FALSE;
    // "prompt\ntip": the tip is the part after the line break.
    if (const int end = text.Find(L'\n'); end >= 0)
        text = text.Mid(end + 1);
    // The tooltip reads the text after this handler has returned, so it is kept in a member; a
    // local string would be gone by then.
    m_strTipText = text;
    info->lpszText = const_cast<wchar_t*>(m_strTipText.GetString());
    info->hinst = nullptr;
    *result = 0;
    return TRUE;
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    HWND control = reinterpret_cast<HWND>(lParam);
    CWnd* sender = control ? CWnd::FromHandlePermanent(control) : nullptr;
    if (sender && sender->IsKindOf(RUNTIME_CLASS(CControlBar))) {
        // A bar's button is a command like a menu item: one its update
        // handler disables is not carried out.
        const UINT id = LOWORD(wParam);
        // Sends the button's id along the command route as an update request, so the same handlers
        // that grey out the menu item decide here.
        CTestCmdUI state;
        state.m_nID = id;
        OnCmdMsg(id, static_cast<int>(CN_UPDATE_COMMAND_UI), &state, nullptr);
        // TRUE marks the click as handled, which stops it from being routed any further.
        if (!state.m_bEnabled)
            return TRUE;
        return OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
    }
    return CWnd::OnCommand(wParam, lParam);
}

int CFrameWnd::OnCreate(LPCREATESTRUCTW cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // The context that was given to Create arrives here as the creation parameter; it may be null.
    auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
    if (!OnCreateClient(cs, context))
        return -1;
    // Posted rather than called, so that the layout runs after creation, when bars added by a
    // derived OnCreate exist too.
    PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    return 0;
}

void CFrameWnd::OnDestroy()
{
    // Bars that are members of a derived frame outlive the window: they
    // leave the list as their windows go.
    CWnd::OnDestroy();
}

void CFrameWnd::OnMenuSelect(UINT item, UINT flags, HMENU menu)
{
    CWnd::OnMenuSelect(item, flags, menu);
    if (!GetControlBar(AFX_IDW_STATUS_BAR))
        return;
    // For a submenu the item is a position and not a command id, so it must not be looked up as a
    // string. Submenus and separators leave the text unchanged.
    if (flags == 0xFFFF && !menu)
        SetMessageText(0U);  // the menu closed
    else if (!(flags & (MF_POPUP | MF_SEPARATOR)))
        SetMessageText(item);
}

void CFrameWnd::ActivateFrame(int command)
{
    ShowWindow(command == -1 ? SW_SHOW : command);
    BringWindowToTop();
}

// The first target that returns TRUE ends the route. The test against this keeps a frame recorded
// as its own active view from calling itself without end.
BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    // The active view first, then the frame, then the application.
    if (CWnd* view = m_pViewActive; view && view != this && view->m_hWnd
        && view->OnCmdMsg(id, code, extra, handlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(id, code, extra, handlerInfo))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, code, extra, handlerInfo);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg)
{
    // Accelerators come before the base class handling, and a key that matches one is used up
    // here. The table sends its command to the frame, even when a child has the focus.
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hAccelTable
        && ::TranslateAcceleratorW(m_hWnd, m_hAccelTable, msg))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTW& cs)
{
    // The bit concerns only the framework's title handling, so it is remembered and then removed
    // from the style before Windows sees it.
    m_bAddToTitle = (cs.style & FWS_ADDTOTITLE) != 0;
    cs.style &= ~FWS_ADDTOTITLE;
    if (!cs.lpszClass) {
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
            reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
    }
    return cs.lpszClass != nullptr;
}

void CFrameWnd::PostNcDestroy()
{
    // The frame frees itself when its window is gone, so it must have been made with new, and
    // nothing may use the pointer after that.
    delete this;
}

void CFrameWnd::UpdateMenuCmdUI(CMenu* menu)
{
    CCmdUI state;
    state.m_pMenu = menu;
    state.m_nIndexMax = menu->GetMenuItemCount();
    for (UINT index = 0; index < state.m_nIndexMax; ++index) {
        const UINT id = menu->GetMenuItemID(static_cast<int>(index));
        if (id == 0)
            continue;  // separator
        // An id of -1 marks a submenu, whose items are updated by recursion; the submenu entry
        // itself has no command to ask about.
        if (id == static_cast<UINT>(-1)) {
            if (CMenu* sub = menu->GetSubMenu(static_cast<int>(index)))
                UpdateMenuCmdUI(sub);
            continue;
        }
        state.m_nID = id;
        state.m_nIndex = index;
        // System commands (0xF000 and up) have no handlers of ours.
        state.DoUpdate(this, m_bAutoMenuEnable && id < 0xF000);
    }
}

void CFrameWnd::UpdateMenuBarCmdUI()
{
    HMENU bar = ::GetMenu(m_hWnd);
    if (!bar)
        return;
    CMenu view;
    view.Attach(bar);
    UpdateMenuCmdUI(&view);
    // The menu still belongs to the window, so the handle is taken back out before the wrapper
    // goes out of scope.
    view.Detach();
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL systemMenu)
{
    if (systemMenu || !popup)
        return;
    CCmdUI state;
    state.m_pMenu = popup;
    state.m_nIndexMax = popup->GetMenuItemCount();
    // An update handler may replace its item with several (the recent
    // files) and move the walk past them.
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        const UINT id = popup->GetMenuItemID(static_cast<int>(state.m_nIndex));
        // Separators and submenus are skipped; a submenu gets its own message when it opens.
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;
        state.m_nID = id;
        state.DoUpdate(this, m_bAutoMenuEnable && id < 0xF000);
    }
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM)
{
    if (IsWindowVisible())
        UpdateMenuBarCmdUI();
    return 0;
}

void CFrameWnd::OnClose()
{
    // The document may ask to be saved first; the user can cancel.
    CDocument* document = GetActiveDocument();
    // Nothing has been destroyed at this point, so a cancel leaves frame and document as they
    // were.
    if (document && !document->SaveModified())
        return;
    // Closing the document closes its frames and frees it.
    if (document && document->m_bAutoDelete) {
        // Closing the document can destroy this frame as well, so no member is touched after the
        // call.
        document->OnCloseDocument();
        return;
    }
    // Reached without a document, or with one that is not freed on closing.
    DestroyWindow();
}

void CFrameWnd::OnSetFocus(CWnd* oldWindow)
{
    if (m_pViewActive && m_pViewActive->m_hWnd)
        m_pViewActive->SetFocus();
    else
        CWnd::OnSetFocus(oldWindow);
}

void CFrameWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // A minimized window has no client area to share out, so the panes keep their last size until
    // it is restored.
    if (type != SIZE_MINIMIZED)
        RecalcLayout();
}
