#include "compat/afx/AfxState.h"

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

const RECT CFrameWnd::rectDefault = { CW_USEDEFAULT, CW_USEDEFAULT, 0, 0 };

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_INITMENUPOPUP()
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
        if (!menu && AfxGetResourceHandle() != AfxGetInstanceHandle())
            menu = ::LoadMenuW(AfxGetInstanceHandle(), menuName);
        if (!menu)
            return FALSE;
    }
    m_strTitle = title;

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

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context)
{
    CString title;
    title.LoadString(resourceId);
    // A document string keeps the window title before its first line break.
    if (const int end = title.Find(L'\n'); end >= 0)
        title = title.Left(end);

    HICON icon = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(resourceId), IMAGE_ICON,
        0, 0, LR_DEFAULTSIZE | LR_SHARED));
    const wchar_t* className = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)), icon);

    const wchar_t* menuName = nullptr;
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

void CFrameWnd::SetActiveView(CWnd* view, BOOL notify)
{
    m_pViewActive = view;
    if (view && notify && view->m_hWnd && ::GetActiveWindow() == m_hWnd)
        view->SetFocus();
}

void CFrameWnd::RecalcLayout(BOOL)
{
    if (m_pViewActive && m_pViewActive->m_hWnd && ::GetParent(m_pViewActive->m_hWnd) == m_hWnd) {
        CRect client;
        GetClientRect(&client);
        m_pViewActive->MoveWindow(&client);
    }
}

void CFrameWnd::ActivateFrame(int command)
{
    ShowWindow(command == -1 ? SW_SHOW : command);
    BringWindowToTop();
}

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
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hAccelTable
        && ::TranslateAcceleratorW(m_hWnd, m_hAccelTable, msg))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCTW& cs)
{
    cs.style &= ~FWS_ADDTOTITLE;
    if (!cs.lpszClass) {
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
            reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
    }
    return cs.lpszClass != nullptr;
}

void CFrameWnd::PostNcDestroy()
{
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
    view.Detach();
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL systemMenu)
{
    if (systemMenu || !popup)
        return;
    CCmdUI state;
    state.m_pMenu = popup;
    state.m_nIndexMax = popup->GetMenuItemCount();
    for (UINT index = 0; index < state.m_nIndexMax; ++index) {
        const UINT id = popup->GetMenuItemID(static_cast<int>(index));
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;
        state.m_nID = id;
        state.m_nIndex = index;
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
    if (type != SIZE_MINIMIZED)
        RecalcLayout();
}
