/*
 * Finds the handler for a message or command by walking a chain of message maps from the most
 * derived class to the root. Window messages enter through DispatchWindowMessage, while commands,
 * notifications and update requests enter through OnCmdMsg. CCmdUI builds on the second path:
 * DoUpdate sends itself to a target as an update request, and the handler calls back into Enable,
 * SetCheck, SetRadio or SetText to change a menu item or a control.
 */
#include "compat/afx/AfxState.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The root map holds just the terminator. A null pfn ends the walk over entries, and the null
    // base getter ends the walk over maps.
    static const AFX_MSGMAP_ENTRY entries[] = { { 0, 0, 0, 0, nullptr } };
    static const AFX_MSGMAP map = { nullptr, &entries[0] };
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

namespace {

bool IsNotification(UINT message)
{
    return message == WM_NOTIFY || message == WM_NOTIFY + WM_REFLECT_BASE;
}

bool IsReflection(UINT message)
{
    return message == WM_NOTIFY + WM_REFLECT_BASE || message == WM_COMMAND + WM_REFLECT_BASE;
}

} // namespace

// With handlerInfo set, a match is only reported and its handler does not run. Otherwise a handler
// that returns false passes the command on to later entries and base maps.
BOOL CCmdTarget::DispatchFromMap(UINT message, UINT code, UINT id, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn; ++entry) {
            if (entry->nMessage != message)
                continue;
            // Notification codes travel in 16 bits next to the message.
            if (IsNotification(message) ? LOWORD(entry->nCode) != LOWORD(code) : entry->nCode != code)
                continue;
            // A reflected message is handled by the control that caused it, so the id range is not
            // tested.
            if (!IsReflection(message) && (id < entry->nID || id > entry->nLastID))
                continue;
            if (handlerInfo) {
                handlerInfo->pTarget = this;
                return TRUE;
            }
            AFX_DISPATCH call { message, 0, 0, id, code, extra, 0 };
            if (entry->pfn(this, call))
                return TRUE;
        }
    }
    return FALSE;
}

BOOL CCmdTarget::DispatchWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND || message == WM_NOTIFY)
        return FALSE;
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn; ++entry) {
            // Entries with a code or an id belong to command routing and must not catch a plain
            // window message.
            if (entry->nMessage != message || entry->nCode != 0 || entry->nID != 0)
                continue;
            AFX_DISPATCH call { message, wParam, lParam, 0, 0, nullptr, 0 };
            if (entry->pfn(this, call)) {
                if (result)
                    *result = call.result;
                return TRUE;
            }
        }
    }
    return FALSE;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    UINT message = WM_COMMAND;
    UINT plainCode = static_cast<UINT>(code);
    // A code may carry its message in the high word: 0x004EFFFE splits into WM_NOTIFY (0x004E) and
    // code 0xFFFE. CN_UPDATE_COMMAND_UI is ruled out first so that it is not split.
    if (plainCode != CN_UPDATE_COMMAND_UI && HIWORD(plainCode) != 0) {
        message = HIWORD(plainCode);
        plainCode = LOWORD(plainCode);
    }
    return DispatchFromMap(message, plainCode, id, extra, handlerInfo);
}

void CCmdTarget::BeginWaitCursor()
{
    if (CWinApp* app = AfxGetApp())
        app->DoWaitCursor(1);
}

void CCmdTarget::EndWaitCursor()
{
    if (CWinApp* app = AfxGetApp())
        app->DoWaitCursor(-1);
}

void CCmdTarget::RestoreWaitCursor()
{
    if (CWinApp* app = AfxGetApp())
        app->DoWaitCursor(0);
}

void CCmdUI::Enable(BOOL on)
{
    if (m_pMenu) {
        if (!m_pSubMenu)
            m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    } else if (m_pOther && m_pOther->m_hWnd) {
        // Disabling the control that has the focus would strand the keyboard.
        if (!on && ::GetFocus() == m_pOther->m_hWnd) {
            if (HWND parent = ::GetParent(m_pOther->m_hWnd))
                ::SendMessageW(parent, WM_NEXTDLGCTL, 0, FALSE);
        }
        m_pOther->EnableWindow(on);
    }
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check)
{
    if (m_pMenu) {
        if (!m_pSubMenu)
            m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    } else if (m_pOther && m_pOther->m_hWnd) {
        // BM_SETCHECK means something only to buttons, so the control is asked for its kind first.
        if (m_pOther->SendMessage(WM_GETDLGCODE) & DLGC_BUTTON)
            m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check));
    }
}

void CCmdUI::SetRadio(BOOL on)
{
    if (m_pMenu) {
        if (m_pSubMenu)
            return;
        MENUITEMINFOW info {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STATE;
        if (!m_pMenu->GetMenuItemInfo(m_nIndex, &info, TRUE))
            return;
        // Type and state were read first so that their other bits survive the write. Switching off
        // clears the check but keeps the radio mark type.
        info.fType |= MFT_RADIOCHECK;
        info.fState = on ? (info.fState | MFS_CHECKED) : (info.fState & ~MFS_CHECKED);
        m_pMenu->SetMenuItemInfo(m_nIndex, &info, TRUE);
        return;
    }
    SetCheck(on ? 1 : 0);
}

void CCmdUI::SetText(const wchar_t* text)
{
    if (m_pMenu) {
        if (m_pSubMenu)
            return;
        MENUITEMINFOW info {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_STRING;
        info.dwTypeData = const_cast<wchar_t*>(text ? text : L"");
        m_pMenu->SetMenuItemInfo(m_nIndex, &info, TRUE);
    } else if (m_pOther && m_pOther->m_hWnd) {
        CString current;
        m_pOther->GetWindowText(current);
        if (current != (text ? text : L""))
            m_pOther->SetWindowText(text);
    }
}

// If no handler answers the update and the caller allows it, the target is asked whether it has a
// handler for the command itself. The item is enabled or disabled by that answer, and the command
// does not run.
BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler)
{
    if (!target)
        return FALSE;
    m_bEnableChanged = FALSE;
    const BOOL handled = target->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this, nullptr);
    if (!handled && disableIfNoHandler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info { nullptr };
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return handled;
}
