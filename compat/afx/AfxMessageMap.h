/*
 * Turns lines written between BEGIN_MESSAGE_MAP and END_MESSAGE_MAP into a per-class table of
 * entries, each holding the message, code and id range to match and a function pointer to run. A
 * dispatcher fills an AFX_DISPATCH, finds a matching entry and calls its pfn, which casts the
 * target back to the class, unpacks wParam, lParam or pExtra and calls the member. The answer
 * travels back two ways: the thunk's BOOL says whether the message was handled, and call.result
 * carries the LRESULT. Tables are linked by functions that return the base class's map, so a
 * search can go from the most derived class upwards.
 */
#pragma once

// Message maps: each class lists the messages, commands and notifications it
// handles in a static table chained to its base class's table. An entry holds
// a small thunk that unpacks the message and calls the member with the
// argument list the class library documents for that entry, so a handler with
// the wrong signature fails to compile instead of misbehaving at run time.

#include <windows.h>
#include <commctrl.h>

// Forward declarations are enough here because the macros name CWnd, CDC, CMenu and CPoint only
// where they are expanded. A source file that uses a map needs the full definitions of the types
// its entries touch.
class CCmdTarget;
class CCmdUI;

// What a handler thunk sees of the message being dispatched.
struct AFX_DISPATCH {
    // The thunks read the raw parameters from here and cast them per message. Many entries never
    // write result, so it must hold a sensible value before the thunk is called.
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    UINT nID;       // command or control id (commands and notifications)
    UINT nCode;     // notification code
    void* pExtra;   // CCmdUI* for update handlers, AFX_NOTIFY* for notifications
    LRESULT result;
};

// TRUE when the entry handled the message (the _EX forms may decline).
using AFX_THUNK = BOOL (*)(CCmdTarget* target, AFX_DISPATCH& call);

// A search key and its action. Single-id entries store the same number in nID and nLastID, so the
// range only works when both ends are included. Plain window messages leave code and ids at 0.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    AFX_THUNK pfn;
};

// The base is held as a function and not as a table address, so building one class's map does not
// force its base's table to be built first.
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Carries both halves of a WM_NOTIFY through the single pExtra pointer: the sender's header and
// the place where the handler writes its answer.
struct AFX_NOTIFY {
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

// Filled instead of calling the handler when a caller only asks whether one exists.
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget;
};

// These codes separate running a command from updating its state, both filed under WM_COMMAND.
// BN_CLICKED is also 0, so an ON_BN_CLICKED entry has the same key as an ON_COMMAND entry for that
// id.
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI (static_cast<UINT>(-1))

// Notifications a parent reflects back to the child control that sent them.
#define WM_REFLECT_BASE 0xBC00
// Sent by the idle pass so windows and bars refresh their command states.
#define WM_IDLEUPDATECMDUI 0x0363
#define WM_INITIALUPDATE 0x0364
// Posted to a modal loop's window so it runs its idle pass.
#define WM_KICKIDLE 0x036A

#define afx_msg

// Leaves the class in a protected section, so members declared after it need their own access
// specifier. The static function names this class's table exactly, while the virtual one yields
// the table of the object's actual class.
#define DECLARE_MESSAGE_MAP() \
protected: \
    static const AFX_MSGMAP* GetThisMessageMap(); \
    const AFX_MSGMAP* GetMessageMap() const override;

// Opens a static member function whose local table is built on the first call. Being inside a
// member gives the thunks access to private and protected handlers. baseClass should be the direct
// base: naming a grandparent leaves the parent's entries out of the chain.
#define BEGIN_MESSAGE_MAP(theClass, baseClass) \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() \
    { \
        using ThisClass [[maybe_unused]] = theClass; \
        using TheBaseClass = baseClass; \
        static const AFX_MSGMAP_ENTRY messageEntries_[] = {

// The all-zero entry with a null pfn marks the end of the table, since no length is stored. Entry
// macros bring their own trailing comma, so this row follows them directly, and an empty map is
// still valid.
#define END_MESSAGE_MAP() \
            { 0, 0, 0, 0, nullptr } \
        }; \
        static const AFX_MSGMAP messageMap_ = { &TheBaseClass::GetThisMessageMap, &messageEntries_[0] }; \
        return &messageMap_; \
    }

// Thunk body helpers: t_ is the target, d_ the dispatch record.
#define AFX_THUNK_(...) \
    +[](CCmdTarget* t_, AFX_DISPATCH& d_) -> BOOL { (void)t_; (void)d_; __VA_ARGS__ }
// The downcast is valid only when the target really is a ThisClass, so a table must be searched
// only for objects of its own class or of one derived from it. ThisClass is the alias set up by
// BEGIN_MESSAGE_MAP.
#define AFX_THIS_ (static_cast<ThisClass*>(t_))
// pExtra is untyped, so the entry's kind decides the cast. A dispatcher must supply an AFX_NOTIFY
// for notification entries and a CCmdUI for update entries, because nothing checks it here.
#define AFX_NOTIFY_ (static_cast<AFX_NOTIFY*>(d_.pExtra))
#define AFX_CMDUI_ (static_cast<CCmdUI*>(d_.pExtra))
// Each half goes through short to keep its sign, as points left of or above the origin are
// negative. An lParam of 0x0014FFF6 gives CPoint(-10, 20); without the cast, x would be 65526.
#define AFX_POINT_ CPoint(static_cast<int>(static_cast<short>(LOWORD(d_.lParam))), \
    static_cast<int>(static_cast<short>(HIWORD(d_.lParam))))

// Commands (menus, accelerators, buttons) and their update handlers.
#define ON_COMMAND(id, memberFxn) \
    { WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id), \
      AFX_THUNK_((AFX_THIS_->*(memberFxn))(); return TRUE;) },
// The handler's return value decides the outcome: nonzero becomes TRUE, and zero becomes FALSE so
// the command counts as not handled. It also gets the id, which lets one member serve several
// entries.
#define ON_COMMAND_EX(id, memberFxn) \
    { WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id), \
      AFX_THUNK_(return (AFX_THIS_->*(memberFxn))(d_.nID) ? TRUE : FALSE;) },
// The handler receives the id that actually arrived, which is how it tells the commands in the
// range apart.
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
    { WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(idLast), \
      AFX_THUNK_((AFX_THIS_->*(memberFxn))(d_.nID); return TRUE;) },
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn) \
    { WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(idLast), \
      AFX_THUNK_(return (AFX_THIS_->*(memberFxn))(d_.nID) ? TRUE : FALSE;) },
// The flag is cleared before the call, so a handler that leaves it alone has handled the update.
// One that sets m_bContinueRouting makes the thunk return FALSE, and the search can go on to
// another target.
#define ON_UPDATE_COMMAND_UI(id, memberFxn) \
    { WM_COMMAND, CN_UPDATE_COMMAND_UI, static_cast<UINT>(id), static_cast<UINT>(id), \
      AFX_THUNK_(AFX_CMDUI_->m_bContinueRouting = FALSE; (AFX_THIS_->*(memberFxn))(AFX_CMDUI_); \
                 return AFX_CMDUI_->m_bContinueRouting ? FALSE : TRUE;) },
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn) \
    { WM_COMMAND, CN_UPDATE_COMMAND_UI, static_cast<UINT>(id), static_cast<UINT>(idLast), \
      AFX_THUNK_(AFX_CMDUI_->m_bContinueRouting = FALSE; (AFX_THIS_->*(memberFxn))(AFX_CMDUI_); \
                 return AFX_CMDUI_->m_bContinueRouting ? FALSE : TRUE;) },

// Control notifications through WM_COMMAND.
#define ON_CONTROL(code, id, memberFxn) \
    { WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
      AFX_THUNK_((AFX_THIS_->*(memberFxn))(); return TRUE;) },
// Only the control id is passed on. The notification code is fixed by the entry, so a handler
// shared between codes cannot tell which one fired.
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn) \
    { WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), \
      AFX_THUNK_((AFX_THIS_->*(memberFxn))(d_.nID); return TRUE;) },
// The named forms below only fix the code. Codes of different control classes can share a number,
// so an entry relies on the id belonging to the right kind of control.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(CBN_EDITUPDATE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(CBN_SELENDCANCEL, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(STN_DBLCLK, id, memberFxn)

// Common-control notifications through WM_NOTIFY.
#define ON_NOTIFY(code, id, memberFxn) \
    { WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
      AFX_THUNK_((AFX_THIS_->*(memberFxn))(AFX_NOTIFY_->pNMHDR, AFX_NOTIFY_->pResult); return TRUE;) },
// The id comes first in the argument list here, unlike in ON_NOTIFY, because the handler has to
// know which control of the range sent the notification.
#define ON_NOTIFY_RANGE(code, id, idLast, memberFxn) \
    { WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), \
      AFX_THUNK_((AFX_THIS_->*(memberFxn))(d_.nID, AFX_NOTIFY_->pNMHDR, AFX_NOTIFY_->pResult); return TRUE;) },
// The handler can fill pResult and still return zero; the thunk then reports the notification as
// not handled.
#define ON_NOTIFY_EX(code, id, memberFxn) \
    { WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
      AFX_THUNK_(return (AFX_THIS_->*(memberFxn))(d_.nID, AFX_NOTIFY_->pNMHDR, AFX_NOTIFY_->pResult) ? TRUE : FALSE;) },
#define ON_NOTIFY_EX_RANGE(code, id, idLast, memberFxn) \
    { WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), \
      AFX_THUNK_(return (AFX_THIS_->*(memberFxn))(d_.nID, AFX_NOTIFY_->pNMHDR, AFX_NOTIFY_->pResult) ? TRUE : FALSE;) },

// Notifications the parent reflects to the control that sent them.
#define ON_NOTIFY_REFLECT(code, memberFxn) \
    { WM_NOTIFY + WM_REFLECT_BASE, static_cast<UINT>(code), 0, 0, \
      AFX_THUNK_((AFX_THIS_->*(memberFxn))(AFX_NOTIFY_->pNMHDR, AFX_NOTIFY_->pResult); return TRUE;) },
// No id is passed or matched, since the receiver is the control that sent the notification. Adding
// the base moves the message out of the way of ordinary ones: WM_NOTIFY, 0x004E, becomes 0xBC4E,
// so a control can handle its own notifications and those of its children separately.
#define ON_NOTIFY_REFLECT_EX(code, memberFxn) \
    { WM_NOTIFY + WM_REFLECT_BASE, static_cast<UINT>(code), 0, 0, \
      AFX_THUNK_(return (AFX_THIS_->*(memberFxn))(AFX_NOTIFY_->pNMHDR, AFX_NOTIFY_->pResult) ? TRUE : FALSE;) },
// Works like ON_CONTROL for a control's own WM_COMMAND notifications: 0x0111 plus the base gives
// 0xBD11.
#define ON_CONTROL_REFLECT(code, memberFxn) \
    { WM_COMMAND + WM_REFLECT_BASE, static_cast<UINT>(code), 0, 0, \
      AFX_THUNK_((AFX_THIS_->*(memberFxn))(); return TRUE;) },
#define ON_CONTROL_REFLECT_EX(code, memberFxn) \
    { WM_COMMAND + WM_REFLECT_BASE, static_cast<UINT>(code), 0, 0, \
      AFX_THUNK_(return (AFX_THIS_->*(memberFxn))() ? TRUE : FALSE;) },
// Expands to four entries, one for each control colour message listed. The inner lambda captures
// nothing, so it can be handed to one shared helper that need not know the class; the class must
// have a CtlColor member taking the device context and the kind.
#define ON_WM_CTLCOLOR_REFLECT() \
    { WM_CTLCOLORSTATIC + WM_REFLECT_BASE, 0, 0, 0, AFX_THUNK_(return ::AfxReflectCtlColor_(t_, d_, \
        [](CCmdTarget* t, CDC* dc, UINT kind) { return static_cast<ThisClass*>(t)->CtlColor(dc, kind); });) }, \
    { WM_CTLCOLOREDIT + WM_REFLECT_BASE, 0, 0, 0, AFX_THUNK_(return ::AfxReflectCtlColor_(t_, d_, \
        [](CCmdTarget* t, CDC* dc, UINT kind) { return static_cast<ThisClass*>(t)->CtlColor(dc, kind); });) }, \
    { WM_CTLCOLORBTN + WM_REFLECT_BASE, 0, 0, 0, AFX_THUNK_(return ::AfxReflectCtlColor_(t_, d_, \
        [](CCmdTarget* t, CDC* dc, UINT kind) { return static_cast<ThisClass*>(t)->CtlColor(dc, kind); });) }, \
    { WM_CTLCOLORLISTBOX + WM_REFLECT_BASE, 0, 0, 0, AFX_THUNK_(return ::AfxReflectCtlColor_(t_, d_, \
        [](CCmdTarget* t, CDC* dc, UINT kind) { return static_cast<ThisClass*>(t)->CtlColor(dc, kind); });) },

// Any message, registered messages and messages posted to a thread.
#define ON_MESSAGE(message, memberFxn) \
    { static_cast<UINT>(message), 0, 0, 0, \
      AFX_THUNK_(d_.result = (AFX_THIS_->*(memberFxn))(d_.wParam, d_.lParam); return TRUE;) },
// The variable holds the number RegisterWindowMessage returned; it is read
// when the table is first used, after static initialisation.
#define ON_REGISTERED_MESSAGE(messageVariable, memberFxn) \
    { static_cast<UINT>(messageVariable), 0, 0, 0, \
      AFX_THUNK_(d_.result = (AFX_THIS_->*(memberFxn))(d_.wParam, d_.lParam); return TRUE;) },
// Does not store a result, because a message posted to a thread has no sender waiting for one.
#define ON_THREAD_MESSAGE(message, memberFxn) \
    { static_cast<UINT>(message), 0, 0, 0, \
      AFX_THUNK_((AFX_THIS_->*(memberFxn))(d_.wParam, d_.lParam); return TRUE;) },
#define ON_REGISTERED_THREAD_MESSAGE(messageVariable, memberFxn) ON_THREAD_MESSAGE(messageVariable, memberFxn)

// Window messages with their unpacked arguments.
#define AFX_WM_ENTRY_(message, ...) { message, 0, 0, 0, AFX_THUNK_(__VA_ARGS__) },
#define AFX_W_UINT_ static_cast<UINT>(d_.wParam)
// Signed halves of lParam, for coordinates that can be negative. Use plain LOWORD or HIWORD for
// flags and counts, where sign extension would spoil the high bit.
#define AFX_L_LOW_ static_cast<int>(static_cast<short>(LOWORD(d_.lParam)))
#define AFX_L_HIGH_ static_cast<int>(static_cast<short>(HIWORD(d_.lParam)))

// Windows abandons the creation when WM_CREATE answers -1. Any other value from OnCreate is turned
// into 0, the answer that lets it continue.
#define ON_WM_CREATE() AFX_WM_ENTRY_(WM_CREATE, \
    d_.result = AFX_THIS_->OnCreate(reinterpret_cast<LPCREATESTRUCT>(d_.lParam)) == -1 ? -1 : 0; return TRUE;)
#define ON_WM_DESTROY() AFX_WM_ENTRY_(WM_DESTROY, AFX_THIS_->OnDestroy(); return TRUE;)
#define ON_WM_NCDESTROY() AFX_WM_ENTRY_(WM_NCDESTROY, AFX_THIS_->OnNcDestroy(); return TRUE;)
#define ON_WM_CLOSE() AFX_WM_ENTRY_(WM_CLOSE, AFX_THIS_->OnClose(); return TRUE;)
#define ON_WM_SIZE() AFX_WM_ENTRY_(WM_SIZE, AFX_THIS_->OnSize(AFX_W_UINT_, AFX_L_LOW_, AFX_L_HIGH_); return TRUE;)
#define ON_WM_SIZING() AFX_WM_ENTRY_(WM_SIZING, \
    AFX_THIS_->OnSizing(AFX_W_UINT_, reinterpret_cast<LPRECT>(d_.lParam)); d_.result = TRUE; return TRUE;)
#define ON_WM_MOVE() AFX_WM_ENTRY_(WM_MOVE, AFX_THIS_->OnMove(AFX_L_LOW_, AFX_L_HIGH_); return TRUE;)
#define ON_WM_PAINT() AFX_WM_ENTRY_(WM_PAINT, AFX_THIS_->OnPaint(); return TRUE;)
#define ON_WM_NCPAINT() AFX_WM_ENTRY_(WM_NCPAINT, AFX_THIS_->OnNcPaint(); return TRUE;)
// The device context belongs to the sender, so the wrapper only borrows it and must let go with
// Detach before dc_ is destroyed. The result tells Windows whether the background was erased.
#define ON_WM_ERASEBKGND() AFX_WM_ENTRY_(WM_ERASEBKGND, \
    CDC dc_; dc_.Attach(reinterpret_cast<HDC>(d_.wParam)); d_.result = AFX_THIS_->OnEraseBkgnd(&dc_); dc_.Detach(); return TRUE;)
#define ON_WM_TIMER() AFX_WM_ENTRY_(WM_TIMER, AFX_THIS_->OnTimer(static_cast<UINT_PTR>(d_.wParam)); return TRUE;)
// wParam names the window losing the focus here and the one gaining it in ON_WM_KILLFOCUS. Either
// handle can be null, so the handler should be ready for there being no other window.
#define ON_WM_SETFOCUS() AFX_WM_ENTRY_(WM_SETFOCUS, \
    AFX_THIS_->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(d_.wParam))); return TRUE;)
#define ON_WM_KILLFOCUS() AFX_WM_ENTRY_(WM_KILLFOCUS, \
    AFX_THIS_->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(d_.wParam))); return TRUE;)
// The point is in screen coordinates. When the menu is asked for from the keyboard, lParam is -1
// and the handler sees (-1, -1), so it must choose a position itself.
#define ON_WM_CONTEXTMENU() AFX_WM_ENTRY_(WM_CONTEXTMENU, \
    AFX_THIS_->OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(d_.wParam)), AFX_POINT_); return TRUE;)
// A nonzero result stops further cursor processing. The low word of lParam is the hit-test code
// and the high word is the mouse message that caused the call.
#define ON_WM_SETCURSOR() AFX_WM_ENTRY_(WM_SETCURSOR, \
    d_.result = AFX_THIS_->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(d_.wParam)), \
        LOWORD(d_.lParam), HIWORD(d_.lParam)); return TRUE;)
#define ON_WM_GETMINMAXINFO() AFX_WM_ENTRY_(WM_GETMINMAXINFO, \
    AFX_THIS_->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(d_.lParam)); return TRUE;)
#define ON_WM_SHOWWINDOW() AFX_WM_ENTRY_(WM_SHOWWINDOW, \
    AFX_THIS_->OnShowWindow(static_cast<BOOL>(d_.wParam), static_cast<UINT>(d_.lParam)); return TRUE;)
// wParam is split: the low word says how the window is being activated or deactivated, and the
// high word is nonzero when it is minimised.
#define ON_WM_ACTIVATE() AFX_WM_ENTRY_(WM_ACTIVATE, \
    AFX_THIS_->OnActivate(LOWORD(d_.wParam), CWnd::FromHandle(reinterpret_cast<HWND>(d_.lParam)), \
        HIWORD(d_.wParam) != 0); return TRUE;)
#define ON_WM_ACTIVATEAPP() AFX_WM_ENTRY_(WM_ACTIVATEAPP, \
    AFX_THIS_->OnActivateApp(static_cast<BOOL>(d_.wParam), static_cast<DWORD>(d_.lParam)); return TRUE;)
#define ON_WM_NCACTIVATE() AFX_WM_ENTRY_(WM_NCACTIVATE, \
    d_.result = AFX_THIS_->OnNcActivate(static_cast<BOOL>(d_.wParam)); return TRUE;)
#define ON_WM_ENABLE() AFX_WM_ENTRY_(WM_ENABLE, AFX_THIS_->OnEnable(static_cast<BOOL>(d_.wParam)); return TRUE;)
// One line yields five entries, all calling OnCtlColor with a different kind. It covers dialogs as
// well, which the reflected form does not.
#define ON_WM_CTLCOLOR() \
    AFX_WM_ENTRY_(WM_CTLCOLORSTATIC, return ::AfxCtlColor_(t_, d_, CTLCOLOR_STATIC, \
        [](CCmdTarget* t, CDC* dc, CWnd* w, UINT k) { return static_cast<ThisClass*>(t)->OnCtlColor(dc, w, k); });) \
    AFX_WM_ENTRY_(WM_CTLCOLOREDIT, return ::AfxCtlColor_(t_, d_, CTLCOLOR_EDIT, \
        [](CCmdTarget* t, CDC* dc, CWnd* w, UINT k) { return static_cast<ThisClass*>(t)->OnCtlColor(dc, w, k); });) \
    AFX_WM_ENTRY_(WM_CTLCOLORBTN, return ::AfxCtlColor_(t_, d_, CTLCOLOR_BTN, \
        [](CCmdTarget* t, CDC* dc, CWnd* w, UINT k) { return static_cast<ThisClass*>(t)->OnCtlColor(dc, w, k); });) \
    AFX_WM_ENTRY_(WM_CTLCOLORLISTBOX, return ::AfxCtlColor_(t_, d_, CTLCOLOR_LISTBOX, \
        [](CCmdTarget* t, CDC* dc, CWnd* w, UINT k) { return static_cast<ThisClass*>(t)->OnCtlColor(dc, w, k); });) \
    AFX_WM_ENTRY_(WM_CTLCOLORDLG, return ::AfxCtlColor_(t_, d_, CTLCOLOR_DLG, \
        [](CCmdTarget* t, CDC* dc, CWnd* w, UINT k) { return static_cast<ThisClass*>(t)->OnCtlColor(dc, w, k); });)
// The thunk does not release the drop handle, so the handler has to call DragFinish when it has
// read the file names.
#define ON_WM_DROPFILES() AFX_WM_ENTRY_(WM_DROPFILES, \
    AFX_THIS_->OnDropFiles(reinterpret_cast<HDROP>(d_.wParam)); return TRUE;)
// The low word is the repeat count and the high word the key flags. Bit 30 of lParam, the previous
// key state, therefore arrives as 0x4000 in the flags and marks auto-repeat on a key press.
#define AFX_KEY_ENTRY_(message, fn) AFX_WM_ENTRY_(message, \
    AFX_THIS_->fn(AFX_W_UINT_, LOWORD(d_.lParam), HIWORD(d_.lParam)); return TRUE;)
#define ON_WM_KEYDOWN() AFX_KEY_ENTRY_(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY_ENTRY_(WM_KEYUP, OnKeyUp)
#define ON_WM_SYSKEYDOWN() AFX_KEY_ENTRY_(WM_SYSKEYDOWN, OnSysKeyDown)
#define ON_WM_CHAR() AFX_KEY_ENTRY_(WM_CHAR, OnChar)
#define AFX_MOUSE_ENTRY_(message, fn) AFX_WM_ENTRY_(message, AFX_THIS_->fn(AFX_W_UINT_, AFX_POINT_); return TRUE;)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY_(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY_(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY_(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY_(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY_(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_MOUSE_ENTRY_(WM_RBUTTONDBLCLK, OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() AFX_MOUSE_ENTRY_(WM_MBUTTONDOWN, OnMButtonDown)
#define ON_WM_MBUTTONUP() AFX_MOUSE_ENTRY_(WM_MBUTTONUP, OnMButtonUp)
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY_(WM_MOUSEMOVE, OnMouseMove)
// The wheel distance is signed: a high word of 0xFF88 is -120, one notch towards the user. The
// point is in screen coordinates, unlike those of the button and move messages.
#define ON_WM_MOUSEWHEEL() AFX_WM_ENTRY_(WM_MOUSEWHEEL, \
    d_.result = AFX_THIS_->OnMouseWheel(LOWORD(d_.wParam), static_cast<short>(HIWORD(d_.wParam)), AFX_POINT_); return TRUE;)
#define ON_WM_MOUSELEAVE() AFX_WM_ENTRY_(WM_MOUSELEAVE, AFX_THIS_->OnMouseLeave(); return TRUE;)
#define ON_WM_CAPTURECHANGED() AFX_WM_ENTRY_(WM_CAPTURECHANGED, \
    AFX_THIS_->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(d_.lParam))); return TRUE;)
// lParam is 0 when the window's own scroll bar sent the message. The position has only 16 bits, so
// 70000 arrives as 4464; a longer range has to be read with GetScrollInfo.
#define ON_WM_HSCROLL() AFX_WM_ENTRY_(WM_HSCROLL, AFX_THIS_->OnHScroll(LOWORD(d_.wParam), HIWORD(d_.wParam), \
    reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(d_.lParam)))); return TRUE;)
#define ON_WM_VSCROLL() AFX_WM_ENTRY_(WM_VSCROLL, AFX_THIS_->OnVScroll(LOWORD(d_.wParam), HIWORD(d_.wParam), \
    reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(d_.lParam)))); return TRUE;)
// The command is passed unmasked. Windows uses its low four bits internally, so compare nID &
// 0xFFF0 with the SC_ constants.
#define ON_WM_SYSCOMMAND() AFX_WM_ENTRY_(WM_SYSCOMMAND, AFX_THIS_->OnSysCommand(AFX_W_UINT_, d_.lParam); return TRUE;)
// The menu is borrowed for the call only, hence the Detach before menu_ goes out of scope. The
// last argument is TRUE for the window menu.
#define ON_WM_INITMENUPOPUP() AFX_WM_ENTRY_(WM_INITMENUPOPUP, \
    CMenu menu_; menu_.Attach(reinterpret_cast<HMENU>(d_.wParam)); \
    AFX_THIS_->OnInitMenuPopup(&menu_, LOWORD(d_.lParam), HIWORD(d_.lParam) != 0); menu_.Detach(); return TRUE;)
#define ON_WM_MENUSELECT() AFX_WM_ENTRY_(WM_MENUSELECT, \
    AFX_THIS_->OnMenuSelect(LOWORD(d_.wParam), HIWORD(d_.wParam), reinterpret_cast<HMENU>(d_.lParam)); return TRUE;)
// wParam is the control id, or 0 when the item belongs to a menu.
#define ON_WM_DRAWITEM() AFX_WM_ENTRY_(WM_DRAWITEM, \
    AFX_THIS_->OnDrawItem(static_cast<int>(d_.wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(d_.lParam)); d_.result = TRUE; return TRUE;)
#define ON_WM_MEASUREITEM() AFX_WM_ENTRY_(WM_MEASUREITEM, \
    AFX_THIS_->OnMeasureItem(static_cast<int>(d_.wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(d_.lParam)); d_.result = TRUE; return TRUE;)
// The data belongs to the sending process's call and is valid only until the handler returns, so
// anything needed later must be copied.
#define ON_WM_COPYDATA() AFX_WM_ENTRY_(WM_COPYDATA, \
    d_.result = AFX_THIS_->OnCopyData(CWnd::FromHandle(reinterpret_cast<HWND>(d_.wParam)), \
        reinterpret_cast<COPYDATASTRUCT*>(d_.lParam)); return TRUE;)
// A result of FALSE asks Windows not to end the session. ON_WM_ENDSESSION then tells whether it is
// really ending, so final clean-up belongs there.
#define ON_WM_QUERYENDSESSION() AFX_WM_ENTRY_(WM_QUERYENDSESSION, d_.result = AFX_THIS_->OnQueryEndSession(); return TRUE;)
#define ON_WM_ENDSESSION() AFX_WM_ENTRY_(WM_ENDSESSION, AFX_THIS_->OnEndSession(static_cast<BOOL>(d_.wParam)); return TRUE;)
// lParam may be null, so the handler must test the section name before reading it.
#define ON_WM_SETTINGCHANGE() AFX_WM_ENTRY_(WM_SETTINGCHANGE, \
    AFX_THIS_->OnSettingChange(AFX_W_UINT_, reinterpret_cast<LPCTSTR>(d_.lParam)); return TRUE;)
#define ON_WM_SYSCOLORCHANGE() AFX_WM_ENTRY_(WM_SYSCOLORCHANGE, AFX_THIS_->OnSysColorChange(); return TRUE;)
#define ON_WM_NCHITTEST() AFX_WM_ENTRY_(WM_NCHITTEST, d_.result = AFX_THIS_->OnNcHitTest(AFX_POINT_); return TRUE;)
// The handler may edit the structure in place to change the size or position before it takes
// effect; in WM_WINDOWPOSCHANGED the change has already happened.
#define ON_WM_WINDOWPOSCHANGING() AFX_WM_ENTRY_(WM_WINDOWPOSCHANGING, \
    AFX_THIS_->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(d_.lParam)); return TRUE;)
#define ON_WM_WINDOWPOSCHANGED() AFX_WM_ENTRY_(WM_WINDOWPOSCHANGED, \
    AFX_THIS_->OnWindowPosChanged(reinterpret_cast<WINDOWPOS*>(d_.lParam)); return TRUE;)
#define ON_WM_GETDLGCODE() AFX_WM_ENTRY_(WM_GETDLGCODE, d_.result = AFX_THIS_->OnGetDlgCode(); return TRUE;)
#define ON_WM_HELPINFO() AFX_WM_ENTRY_(WM_HELPINFO, \
    d_.result = AFX_THIS_->OnHelpInfo(reinterpret_cast<HELPINFO*>(d_.lParam)); return TRUE;)
// The meaning of the second argument depends on the event in the first, and it can be 0.
#define ON_WM_DEVICECHANGE() AFX_WM_ENTRY_(WM_DEVICECHANGE, \
    d_.result = AFX_THIS_->OnDeviceChange(AFX_W_UINT_, static_cast<DWORD_PTR>(d_.lParam)); return TRUE;)
#define ON_WM_CANCELMODE() AFX_WM_ENTRY_(WM_CANCELMODE, AFX_THIS_->OnCancelMode(); return TRUE;)
