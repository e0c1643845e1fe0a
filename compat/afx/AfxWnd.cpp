/*
 * Wraps a Win32 window handle in a C++ object and routes the window's messages through it. A
 * window is tied to its object by the handle map, either during creation or by subclassing.
 * WindowProc then offers each message to OnWndMsg, which tries command, notify and reflection
 * routes before the message map, and whatever stays unhandled goes to DefWindowProc. The default
 * handlers reach that same place through Default, which repeats the message recorded in
 * AfxState().lastSent. The tie ends in OnNcDestroy or the destructor, and both put the earlier
 * window procedure back before Detach forgets it.
 */
#include "compat/afx/AfxControls.h"
#include "compat/afx/AfxState.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

const CWnd CWnd::wndTop(HWND_TOP);
// These constants carry the special insert-after values that SetWindowPos accepts in place of a
// real window.
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

// WM_NCDESTROY is the one message CWnd maps for itself, because the handle map must be cleaned up
// even when a derived class maps nothing. The other default handlers run when a derived map or
// override leads to them.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_NCDESTROY()
END_MESSAGE_MAP()

CWnd::~CWnd()
{
    delete m_toolTips;
    m_toolTips = nullptr;
    // An object can hold a handle without being the one mapped to it, as the local view in
    // GetDescendantWindow does. Such an object must not destroy the window.
    if (!m_hWnd || AfxLookupWindow_(m_hWnd) != this)
        return;
    // The object goes before its window: destroy the window (derived
    // handlers no longer run), or at least unbind it when it belongs to
    // another thread, so the map never points at a dead object.
    HWND window = m_hWnd;
    if (::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId())
        ::DestroyWindow(window);
    // Looked up again because destroying the window normally runs OnNcDestroy, which has then
    // detached already. The procedure is restored only while AfxWndProc_ is still the installed
    // one; overwriting a later subclass would cut that one out of the chain.
    if (AfxLookupWindow_(window) == this) {
        if (m_pfnSuper
            && reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(window, GWLP_WNDPROC)) == &CWnd::AfxWndProc_)
            ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        Detach();
    }
}

// Returns null for a window that has no mapped object, so it also serves as the test for whether
// the framework wraps a window.
CWnd* CWnd::FromHandlePermanent(HWND window)
{
    return AfxLookupWindow_(window);
}

CWnd* CWnd::FromHandle(HWND window)
{
    if (!window)
        return nullptr;
    if (CWnd* object = AfxLookupWindow_(window))
        return object;
    // Windows without a mapped object still get a CWnd here, so a non-null result does not prove
    // that the window was attached or subclassed.
    return AfxTemporaryWindow_(window);
}

BOOL CWnd::Attach(HWND window)
{
    // An object holds one window at a time; it must be detached before it can take another.
    if (!window || m_hWnd)
        return FALSE;
    if (!AfxMapWindow_(window, this))
        return FALSE;
    // Set only after the map accepted the pair, so a failed Attach leaves the object unchanged.
    m_hWnd = window;
    return TRUE;
}

// Breaks the tie but leaves the window alive and its window procedure untouched. Since m_pfnSuper
// is cleared here, a caller that wants the old procedure back must install it first, as
// UnsubclassWindow and OnNcDestroy do.
HWND CWnd::Detach()
{
    HWND window = m_hWnd;
    if (window)
        AfxUnmapWindow_(window, this);
    m_hWnd = nullptr;
    m_pfnSuper = nullptr;
    return window;
}

BOOL CWnd::SubclassWindow(HWND window)
{
    return AfxBindAndSubclass_(this, window) ? TRUE : FALSE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (!parent || !parent->m_hWnd)
        return FALSE;
    HWND control = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
    return control && SubclassWindow(control);
}

HWND CWnd::UnsubclassWindow()
{
    if (!m_hWnd)
        return nullptr;
    // Must come before Detach, which clears m_pfnSuper.
    if (m_pfnSuper)
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    return Detach();
}

BOOL CWnd::Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect,
    CWnd* parent, UINT id, CCreateContext* context)
{
    // WS_CHILD is forced on, so this overload cannot make a top-level window; CreateEx can.
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, context);
}

BOOL CWnd::CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style,
    const RECT& rect, CWnd* parent, UINT id, void* param)
{
    // Turns the rectangle's edges into a size: left 10, top 20, right 110, bottom 70 becomes
    // position 10,20 with width 100 and height 50. The id travels in the menu argument, which
    // Windows reads as the control id for child windows.
    return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
        rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style,
    int x, int y, int width, int height, HWND parent, HMENU idOrMenu, void* param)
{
    if (m_hWnd)
        return FALSE;
    CREATESTRUCTW cs {};
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = style;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.hwndParent = parent;
    cs.hMenu = idOrMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = param;
    // The override may change any field of cs, so the create call below reads its arguments from
    // cs and not from the parameters. Returning FALSE cancels the creation before a window exists.
    if (!PreCreateWindow(cs))
        return FALSE;

    AfxHookWindowCreate_(this);
    HWND window = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy,
        cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    // Removed before the result is checked, so a failed creation does not leave the hook behind
    // for the next window.
    const bool bound = AfxUnhookWindowCreate_();
    if (!window)
        return FALSE;
    // If the hook did not bind the object during creation, it is bound now. When that fails too,
    // the window is destroyed, so FALSE never leaves a window behind without its object.
    if (!bound && !SubclassWindow(window)) {
        ::DestroyWindow(window);
        return FALSE;
    }
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd)
        return FALSE;
    // m_hWnd is not cleared here. That happens in OnNcDestroy, which runs inside this call, and
    // PostNcDestroy runs there as well, so the object should not be used afterwards if an override
    // deletes it.
    return ::DestroyWindow(m_hWnd);
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTW& cs)
{
    // Without a class name a general one is registered, with double clicks, the arrow cursor and
    // the window colour; the + 1 is how Windows tells a system colour index from a brush handle.
    // Creation is refused only if there is still no class name.
    if (!cs.lpszClass) {
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
            reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
    }
    return cs.lpszClass != nullptr;
}

BOOL CWnd::PreTranslateMessage(MSG* msg)
{
    if (m_toolTipsEnabled)
        FilterToolTipMessage(msg);
    // FALSE means the message was not consumed, so the pump goes on to translate and dispatch it.
    return FALSE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

namespace {

// The control a message to its parent came from, for reflection.
HWND ReflectionSender(HWND parent, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_HSCROLL:
    case WM_VSCROLL:
        // For scroll messages lParam is null when the window's own scroll bar sent them, and then
        // nothing is reflected.
        return reinterpret_cast<HWND>(lParam);
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // For menu items hwndItem holds a menu handle and not a window, so they are left out.
        return item && item->CtlType != ODT_MENU ? item->hwndItem : nullptr;
    }
    case WM_MEASUREITEM: {
        const auto* item = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
        // This structure has no window handle, so the control is found by the id in wParam.
        return item && item->CtlType != ODT_MENU ? ::GetDlgItem(parent, static_cast<int>(wParam)) : nullptr;
    }
    case WM_DELETEITEM: {
        const auto* item = reinterpret_cast<const DELETEITEMSTRUCT*>(lParam);
        return item ? item->hwndItem : nullptr;
    }
    case WM_COMPAREITEM: {
        const auto* item = reinterpret_cast<const COMPAREITEMSTRUCT*>(lParam);
        return item ? item->hwndItem : nullptr;
    }
    default:
        return nullptr;
    }
}

} // namespace

// TRUE means handled, with the answer in *result; FALSE makes WindowProc call DefWindowProc.
// WM_COMMAND and WM_NOTIFY never reach the reflection step below, because OnCommand and OnNotify
// do their own reflecting.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        *result = 0;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header || !header->hwndFrom)
            return FALSE;
        // A separate variable keeps a value written by a handler that then declines from reaching
        // the caller's result.
        LRESULT notifyResult = 0;
        if (!OnNotify(wParam, lParam, &notifyResult))
            return FALSE;
        *result = notifyResult;
        return TRUE;
    }
    if (message == WM_SETCURSOR) {
        CWinApp* app = AfxGetApp();
        // While a wait cursor is active the message is answered here, so neither the message map
        // nor the default procedure can switch the cursor back.
        if (app && app->GetWaitCursorCount() > 0) {
            ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
            *result = TRUE;
            return TRUE;
        }
    }
    // A control with a mapped object gets its own message first, and the parent's message map sees
    // it only if the control declines. A message that names this window as its own sender is not
    // reflected.
    if (HWND sender = ReflectionSender(m_hWnd, message, wParam, lParam); sender && sender != m_hWnd) {
        CWnd* control = FromHandlePermanent(sender);
        if (control && control->OnChildNotify(message, wParam, lParam, result))
            return TRUE;
    }
    return DispatchWindowMessage(message, wParam, lParam, result);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A subclassed window must fall back to the procedure it had before, or a system control would
    // lose its built-in behaviour.
    if (m_pfnSuper)
        return ::CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    // Uses the recorded message and not the arguments of the handler that calls it. It also needs
    // m_hWnd and m_pfnSuper, so it has to be called before Detach.
    const MSG& current = AfxState().lastSent;
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The low word is the id and the high word the notification code: wParam 0x03000065 gives id
    // 101 and code 0x0300.
    const UINT id = LOWORD(wParam);
    int code = HIWORD(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    if (control) {
        if (control == m_hWnd)
            return FALSE;
        CWnd* child = FromHandlePermanent(control);
        // WM_COMMAND has no result to fill in, so null is passed and ReflectChildNotify supplies a
        // dummy.
        if (child && child->OnChildNotify(WM_COMMAND, wParam, lParam, nullptr))
            return TRUE;
    } else {
        // Menu (0) or accelerator (1): a command its update handler disables
        // is not carried out, whatever way it arrives.
        CTestCmdUI state;
        state.m_nID = id;
        OnCmdMsg(id, static_cast<int>(CN_UPDATE_COMMAND_UI), &state, nullptr);
        // TRUE reports the disabled command as handled, which ends its processing without running
        // it.
        if (!state.m_bEnabled)
            return TRUE;
        // The high word only told menu from accelerator (0 or 1), so it is replaced by the code
        // that command handlers are registered under.
        code = CN_COMMAND;
    }
    return OnCmdMsg(id, code, nullptr, nullptr);
}

// Reads the header without a null check and relies on OnWndMsg having rejected a null header or
// sender.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    CWnd* child = FromHandlePermanent(header->hwndFrom);
    if (child && child != this && child->OnChildNotify(WM_NOTIFY, header->idFrom, lParam, result))
        return TRUE;
    AFX_NOTIFY notify { result, header };
    // Packs the code into the low word and WM_NOTIFY into the high word, so notifications cannot
    // be confused with WM_COMMAND codes. NM_CLICK (-2) becomes 0x004EFFFE; only the low 16 bits of
    // the code survive.
    return OnCmdMsg(static_cast<UINT>(header->idFrom), static_cast<int>(MAKELONG(header->code, WM_NOTIFY)),
        &notify, nullptr);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    return ReflectChildNotify(message, wParam, lParam, result);
}

// Runs on the control and not the parent. Adding WM_REFLECT_BASE gives reflected messages numbers
// of their own, so a control's map can tell its own notifications from those its children send to
// it.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    LRESULT ignored = 0;
    if (!result)
        result = &ignored;
    switch (message) {
    case WM_COMMAND:
        return DispatchFromMap(WM_COMMAND + WM_REFLECT_BASE, HIWORD(wParam), 0, nullptr, nullptr);
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        AFX_NOTIFY notify { result, header };
        // Matches on the full notification code, unlike OnNotify, which packs the code into 16
        // bits.
        return DispatchFromMap(WM_NOTIFY + WM_REFLECT_BASE, header->code, 0, &notify, nullptr);
    }
    default:
        return DispatchWindowMessage(message + WM_REFLECT_BASE, wParam, lParam, result);
    }
}

void CWnd::OnUpdateCmdUI(CWnd*, BOOL) {}

void CWnd::DoDataExchange(CDataExchange*) {}

int CWnd::RunModalLoop(DWORD)
{
    m_bModalLoop = TRUE;
    // The handle is copied because the object loses m_hWnd when the window is destroyed during the
    // loop, and IsWindow must still test the right window.
    HWND window = m_hWnd;
    bool idle = true;
    LONG idleCount = 0;
    MSG peeked {};
    for (;;) {
        // Idle passes run only while the queue is empty, with idleCount going 0, 1, 2 and so on. A
        // zero answer to WM_KICKIDLE ends them until an idle-worthy message arrives.
        while (idle && !::PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!::IsWindow(window) || !ContinueModal())
                goto done;
            // One idle pass: the window refreshes its command states.
            if (!::SendMessageW(window, WM_KICKIDLE, MSGF_DIALOGBOX, idleCount++))
                idle = false;
        }
        do {
            // Checked before every pump, because the message just handled may have ended the loop
            // or destroyed the window, and the pump would then wait for another message.
            if (!::IsWindow(window) || !ContinueModal())
                goto done;
            // A pump that reports the end gives -1, whatever m_nModalResult holds.
            if (!AfxPumpMessage()) {
                m_bModalLoop = FALSE;
                return -1;
            }
            MSG& current = AfxGetThread() ? AfxGetThread()->m_msgCur : peeked;
            // Messages that count as activity allow a new round of idle passes, starting again
            // from count 0.
            if (AfxGetThread() && AfxGetThread()->IsIdleMessage(&current)) {
                idle = true;
                idleCount = 0;
            }
        } while (::PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE));
    }
done:
    m_bModalLoop = FALSE;
    return m_nModalResult;
}

BOOL CWnd::ContinueModal()
{
    return m_bModalLoop;
}

// The result is stored even when no loop is running. Inside a loop it is set before the flag is
// cleared, as RunModalLoop returns m_nModalResult once ContinueModal says no.
void CWnd::EndModalLoop(int result)
{
    m_nModalResult = result;
    if (m_bModalLoop) {
        m_bModalLoop = FALSE;
        // Wakes the loop if it is waiting for a message.
        ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
    }
}

// For a popup window Windows returns the owner here, while GetOwner asks for the owner alone and
// gives null for a child window.
CWnd* CWnd::GetParent() const
{
    return FromHandle(::GetParent(m_hWnd));
}

CWnd* CWnd::SetParent(CWnd* parent)
{
    return FromHandle(::SetParent(m_hWnd, parent ? parent->m_hWnd : nullptr));
}

CWnd* CWnd::GetOwner() const
{
    return FromHandle(::GetWindow(m_hWnd, GW_OWNER));
}

// Despite its name, GWLP_HWNDPARENT sets the owner of a top-level window; a null owner clears it.
void CWnd::SetOwner(CWnd* owner)
{
    ::SetWindowLongPtrW(m_hWnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner ? owner->m_hWnd : nullptr));
}

CWnd* CWnd::GetTopLevelParent() const
{
    return FromHandle(::GetAncestor(m_hWnd, GA_ROOT));
}

CFrameWnd* CWnd::GetParentFrame() const
{
    // Starts above this window, so a frame never finds itself. The walk passes through owners too,
    // so a dialog owned by a frame finds that frame.
    for (HWND window = ::GetParent(m_hWnd); window; window = ::GetParent(window)) {
        CWnd* object = FromHandlePermanent(window);
        if (object && object->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            return static_cast<CFrameWnd*>(object);
    }
    return nullptr;
}

CWnd* CWnd::GetWindow(UINT command) const
{
    return FromHandle(::GetWindow(m_hWnd, command));
}

CWnd* CWnd::GetDlgItem(int id) const
{
    return FromHandle(::GetDlgItem(m_hWnd, id));
}

void CWnd::GetDlgItem(int id, HWND* window) const
{
    *window = ::GetDlgItem(m_hWnd, id);
}

// Searches depth first: each child is tested, then its own descendants, then its next sibling.
// With onlyPermanent, a matching id without a mapped object does not end the search.
CWnd* CWnd::GetDescendantWindow(int id, BOOL onlyPermanent) const
{
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(child) == id) {
            CWnd* object = onlyPermanent ? FromHandlePermanent(child) : FromHandle(child);
            if (object)
                return object;
        }
        // A local object borrows the child's handle so that the method can call itself without
        // creating a wrapper for each window. The handle is taken out again before the object is
        // destroyed.
        CWnd view(nullptr);
        view.m_hWnd = child;
        CWnd* found = view.GetDescendantWindow(id, onlyPermanent);
        view.m_hWnd = nullptr;
        if (found)
            return found;
    }
    return nullptr;
}

CWnd* CWnd::GetNextDlgTabItem(CWnd* control, BOOL previous) const
{
    return FromHandle(::GetNextDlgTabItem(m_hWnd, control ? control->m_hWnd : nullptr, previous));
}

CWnd* CWnd::GetNextDlgGroupItem(CWnd* control, BOOL previous) const
{
    return FromHandle(::GetNextDlgGroupItem(m_hWnd, control ? control->m_hWnd : nullptr, previous));
}

int CWnd::SetDlgCtrlID(int id)
{
    // Windows returns the value it replaced, so the caller gets the previous id.
    return static_cast<int>(::SetWindowLongPtrW(m_hWnd, GWLP_ID, id));
}

namespace {

// Carries the arguments through the single LPARAM of EnumChildWindows. It may live on the stack
// because the enumeration finishes before the call returns.
struct DescendantMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    BOOL onlyPermanent;
};

BOOL CALLBACK SendToDescendant(HWND window, LPARAM context)
{
    const auto* sent = reinterpret_cast<const DescendantMessage*>(context);
    if (!sent->onlyPermanent || CWnd::FromHandlePermanent(window))
        ::SendMessageW(window, sent->message, sent->wParam, sent->lParam);
    // Returning FALSE would stop the enumeration at this window.
    return TRUE;
}

} // namespace

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep, BOOL onlyPermanent)
{
    if (deep) {
        // Every descendant in the same order as a walk child by child (each
        // window before its own children, then its next sibling), with one
        // listing of each window's children instead of a question per step:
        // the framework's idle pass does this after most messages.
        DescendantMessage sent{message, wParam, lParam, onlyPermanent};
        ::EnumChildWindows(m_hWnd, &SendToDescendant, reinterpret_cast<LPARAM>(&sent));
        return;
    }
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (onlyPermanent) {
            if (FromHandlePermanent(child))
                ::SendMessageW(child, message, wParam, lParam);
        } else {
            ::SendMessageW(child, message, wParam, lParam);
        }
    }
}

CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
CWnd* CWnd::GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
CWnd* CWnd::GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }

CWnd* CWnd::FindWindow(const wchar_t* className, const wchar_t* windowName)
{
    return FromHandle(::FindWindowW(className, windowName));
}

CWnd* CWnd::GetSafeOwner(CWnd* parent, HWND* topLevel)
{
    HWND owner = parent ? parent->m_hWnd : nullptr;
    if (owner) {
        // An owner has to be a top-level window, so a child passed as parent is replaced by its
        // root.
        owner = ::GetAncestor(owner, GA_ROOT);
    } else if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) {
        // Without a parent the window goes over what the user is looking
        // at: the main window's last active popup (a dialog it shows).
        owner = ::GetAncestor(main->m_hWnd, GA_ROOT);
        HWND popup = owner ? ::GetLastActivePopup(owner) : nullptr;
        // A hidden or disabled popup is passed over, and the main window's root stays the owner.
        if (popup && ::IsWindowEnabled(popup) && ::IsWindowVisible(popup))
            owner = popup;
    }
    if (topLevel)
        *topLevel = owner;
    return FromHandle(owner);
}

void CWnd::GetWindowText(CString& text) const
{
    const int length = ::GetWindowTextLengthW(m_hWnd);
    ::GetWindowTextW(m_hWnd, text.GetBuffer(length + 1), length + 1);
    // Sets the length from the terminator actually written, since the length asked for beforehand
    // may be larger than the text copied.
    text.ReleaseBuffer();
}

int CWnd::GetDlgItemText(int id, CString& text) const
{
    HWND control = ::GetDlgItem(m_hWnd, id);
    // Emptied first, so a missing control gives an empty string and 0 and not the caller's old
    // text.
    text.Empty();
    if (!control)
        return 0;
    const int length = ::GetWindowTextLengthW(control);
    ::GetWindowTextW(control, text.GetBuffer(length + 1), length + 1);
    text.ReleaseBuffer();
    return text.GetLength();
}

// Checks the ids from first to last inclusive; 0 means that none is checked.
int CWnd::GetCheckedRadioButton(int first, int last) const
{
    for (int id = first; id <= last; ++id) {
        if (::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED)
            return id;
    }
    return 0;
}

void CWnd::SetFont(CFont* font, BOOL redraw)
{
    ::SendMessageW(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

HICON CWnd::SetIcon(HICON icon, BOOL big)
{
    return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL,
        reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL big) const
{
    return reinterpret_cast<HICON>(::SendMessageW(m_hWnd, WM_GETICON, big ? ICON_BIG : ICON_SMALL, 0));
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    // A null insertAfter equals HWND_TOP, so the window moves to the top of the Z order unless
    // flags contains SWP_NOZORDER.
    return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}

// Treats the rectangle as two points, its top-left and bottom-right corners, and converts both in
// one call.
void CWnd::ClientToScreen(RECT* rect) const
{
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(rect), 2);
}

void CWnd::ScreenToClient(RECT* rect) const
{
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(rect), 2);
}

void CWnd::CenterWindow(CWnd* alternateOwner)
{
    HWND center = alternateOwner ? alternateOwner->m_hWnd : nullptr;
    // Without an explicit choice a child is centred in its parent and any other window over its
    // owner.
    if (!center)
        center = (GetStyle() & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);

    MONITORINFO monitor {};
    monitor.cbSize = sizeof(monitor);
    ::GetMonitorInfoW(::MonitorFromWindow(center ? center : m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor);
    // The monitor's work area is the fallback when there is no owner or the owner is hidden or
    // minimised. A child uses client coordinates instead, because SetWindowPos places children
    // relative to the parent's client area.
    CRect area(monitor.rcWork);
    if (GetStyle() & WS_CHILD) {
        ::GetClientRect(center, &area);
    } else if (center && ::IsWindowVisible(center) && !::IsIconic(center)) {
        ::GetWindowRect(center, &area);
    }
    CRect window;
    GetWindowRect(&window);
    int x = area.left + (area.Width() - window.Width()) / 2;
    int y = area.top + (area.Height() - window.Height()) / 2;
    if (!(GetStyle() & WS_CHILD)) {
        const CRect work(monitor.rcWork);
        // Keeps a top-level window inside the work area. With a work area of 0 to 1920 and a width
        // of 400, a centred x of 1650 becomes 1520. The left and top limits are applied last, so a
        // window larger than the area keeps its top-left corner visible.
        x = std::max<int>(work.left, std::min<int>(x, work.right - window.Width()));
        y = std::max<int>(work.top, std::min<int>(y, work.bottom - window.Height()));
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CWnd* CWnd::SetFocus()
{
    return FromHandle(::SetFocus(m_hWnd));
}

CWnd* CWnd::SetActiveWindow()
{
    return FromHandle(::SetActiveWindow(m_hWnd));
}

CWnd* CWnd::SetCapture()
{
    return FromHandle(::SetCapture(m_hWnd));
}

BOOL CWnd::ModifyStyle(HWND window, DWORD remove, DWORD add, UINT flags)
{
    const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
    // Removal comes first, so a bit named in both remove and add ends up set.
    const DWORD changed = (style & ~remove) | add;
    if (style == changed)
        return FALSE;
    ::SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(changed));
    // Windows caches frame data, so a changed border or caption style shows only if the caller
    // passes SWP_FRAMECHANGED here. Size, position and Z order stay as they are.
    if (flags)
        ::SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(HWND window, DWORD remove, DWORD add, UINT flags)
{
    const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
    const DWORD changed = (style & ~remove) | add;
    if (style == changed)
        return FALSE;
    ::SetWindowLongPtrW(window, GWL_EXSTYLE, static_cast<LONG_PTR>(changed));
    if (flags)
        ::SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags)
{
    return ModifyStyle(m_hWnd, remove, add, flags);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags)
{
    return ModifyStyleEx(m_hWnd, remove, add, flags);
}

int CWnd::MessageBox(const wchar_t* text, const wchar_t* caption, UINT type)
{
    // MessageBoxW shows its own error title for a null caption, so the application's name is used
    // when there is one.
    if (!caption) {
        CWinApp* app = AfxGetApp();
        caption = app && app->m_pszAppName ? app->m_pszAppName : L"";
    }
    return ::MessageBoxW(m_hWnd, text, caption, type);
}

CMenu* CWnd::GetMenu() const
{
    return CMenu::FromHandle(::GetMenu(m_hWnd));
}

BOOL CWnd::SetMenu(CMenu* menu)
{
    return ::SetMenu(m_hWnd, menu ? menu->m_hMenu : nullptr);
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const
{
    return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert));
}

BOOL CWnd::GetScrollInfo(int bar, SCROLLINFO* info, UINT mask) const
{
    // Overwrites the caller's cbSize and fMask, so only the mask argument decides which fields are
    // filled.
    info->cbSize = sizeof(SCROLLINFO);
    info->fMask = mask;
    return ::GetScrollInfo(m_hWnd, bar, info);
}

// Pair this and GetWindowDC with ReleaseDC, which both drops the temporary entry and returns the
// handle to Windows.
CDC* CWnd::GetDC()
{
    return AfxTemporaryDC_(::GetDC(m_hWnd));
}

CDC* CWnd::GetWindowDC()
{
    return AfxTemporaryDC_(::GetWindowDC(m_hWnd));
}

int CWnd::ReleaseDC(CDC* dc)
{
    if (!dc || !dc->m_hDC)
        return 0;
    // Copied before the erase, because dc may be gone once its entry has been removed.
    HDC handle = dc->m_hDC;
    AfxState().temporaryDCs.erase(handle);
    return ::ReleaseDC(m_hWnd, handle);
}

// Default handlers.
int CWnd::OnCreate(LPCREATESTRUCTW) { return static_cast<int>(Default()); }
// The parameters are ignored here and below: an override that calls its base with changed
// arguments still passes on the original message.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnSizing(UINT, LPRECT) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnNcPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnActivateApp(BOOL, DWORD) { Default(); }
BOOL CWnd::OnNcActivate(BOOL) { return static_cast<BOOL>(Default()); }
void CWnd::OnEnable(BOOL) { Default(); }
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
void CWnd::OnDropFiles(HDROP) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnMouseLeave() { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnMenuSelect(UINT, UINT, HMENU) { Default(); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }
BOOL CWnd::OnQueryEndSession() { return static_cast<BOOL>(Default()); }
void CWnd::OnEndSession(BOOL) { Default(); }
void CWnd::OnSettingChange(UINT, const wchar_t*) { Default(); }
void CWnd::OnSysColorChange() { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
BOOL CWnd::OnHelpInfo(HELPINFO*) { return static_cast<BOOL>(Default()); }
BOOL CWnd::OnDeviceChange(UINT, DWORD_PTR) { return static_cast<BOOL>(Default()); }
void CWnd::OnCancelMode() { Default(); }

void CWnd::OnNcDestroy()
{
    // The main window of a thread going away ends that thread's loop.
    if (CWinThread* thread = AfxGetThread()) {
        if (thread->m_pMainWnd == this) {
            // Cleared before the quit is posted, so the thread no longer points at a window that
            // is going away.
            thread->m_pMainWnd = nullptr;
            AfxPostQuitMessage(0);
        }
        if (thread->m_pActiveWnd == this)
            thread->m_pActiveWnd = nullptr;
    }
    CWinApp* app = AfxGetApp();
    // Checked apart from the thread, since the window may belong to a thread other than the
    // application's own.
    if (app && app->m_pMainWnd == this)
        app->m_pMainWnd = nullptr;

    // Must run while the handle and the earlier procedure are still set, so that the original
    // control can free its own data.
    Default();
    HWND window = m_hWnd;
    if (m_pfnSuper
        && reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(window, GWLP_WNDPROC)) == &CWnd::AfxWndProc_)
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    Detach();
    // Comes last because an override may delete the object; nothing may touch it after this call.
    PostNcDestroy();
}

BOOL AfxCtlColor_(CCmdTarget* target, AFX_DISPATCH& call, UINT kind,
    HBRUSH (*handler)(CCmdTarget*, CDC*, CWnd*, UINT))
{
    CDC dc;
    dc.Attach(reinterpret_cast<HDC>(call.wParam));
    call.result = reinterpret_cast<LRESULT>(
        handler(target, &dc, CWnd::FromHandle(reinterpret_cast<HWND>(call.lParam)), kind));
    // The device context belongs to the sender of the message, so the wrapper lets go of it before
    // its destructor runs.
    dc.Detach();
    return TRUE;
}

BOOL AfxReflectCtlColor_(CCmdTarget* target, AFX_DISPATCH& call, HBRUSH (*handler)(CCmdTarget*, CDC*, UINT))
{
    CDC dc;
    dc.Attach(reinterpret_cast<HDC>(call.wParam));
    // Turns the message back into a control kind counted from WM_CTLCOLORMSGBOX (0x0132): a
    // reflected WM_CTLCOLOREDIT (0x0133) gives 1 and WM_CTLCOLORSTATIC (0x0138) gives 6.
    const UINT kind = call.message - WM_REFLECT_BASE - WM_CTLCOLORMSGBOX;
    HBRUSH brush = handler(target, &dc, kind);
    dc.Detach();
    // No brush: the parent colours the control as usual.
    if (!brush)
        return FALSE;
    call.result = reinterpret_cast<LRESULT>(brush);
    return TRUE;
}
