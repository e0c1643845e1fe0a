// Process and thread state of the framework: the handle map, the hook that
// binds windows while they are created, the window procedure every framework
// window runs through, temporary objects and window class registration.

#include "compat/afx/AfxState.h"

#include <memory>
#include <set>
#include <string>
#include <unordered_map>

namespace {

// Every window bound to an object, for all threads. Lookups happen on every
// message, so readers share the lock.
struct HandleMap {
    SRWLOCK lock = SRWLOCK_INIT;
    std::unordered_map<HWND, CWnd*> windows;
};

HandleMap& Handles()
{
    // Never freed: windows may still be destroyed while the runtime tears
    // down static objects.
    static HandleMap* map = new HandleMap;
    return *map;
}

// Wraps a device context that belongs to someone else, hence the cleared ownership flag.
class TemporaryDC : public CDC {
public:
    explicit TemporaryDC(HDC dc)
    {
        m_hDC = dc;
        m_ownsDC = false;
    }
};

// Binds the pending object at HCBT_CREATEWND, which comes before WM_NCCREATE, so the object
// receives the creation messages as well.
LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam)
{
    AfxThreadState& state = AfxState();
    if (code == HCBT_CREATEWND && state.windowBeingCreated) {
        CWnd* window = state.windowBeingCreated;
        // Cleared before binding, so that another window created meanwhile, such as a child, is
        // not bound to the same object.
        state.windowBeingCreated = nullptr;
        try {
            AfxBindAndSubclass_(window, reinterpret_cast<HWND>(wParam));
        } catch (...) {
            // PreSubclassWindow failed: the window stays unbound, and a hook
            // must not unwind through the system's code.
            window->Detach();
        }
    }
    return ::CallNextHookEx(state.creationHook, code, wParam, lParam);
}

} // namespace

AfxThreadState::~AfxThreadState()
{
    ReleaseTemporaries();
    if (creationHook)
        ::UnhookWindowsHookEx(creationHook);
}

void AfxThreadState::ReleaseTemporaries()
{
    // The windows belong to others, so the wrappers let go of their handles before their
    // destructors run.
    for (auto& entry : temporaryWindows)
        entry.second->m_hWnd = nullptr;
    temporaryWindows.clear();
    temporaryDCs.clear();
    temporaryMenus.clear();
}

AfxThreadState& AfxState()
{
    // One state per thread, so its fields need no lock.
    thread_local AfxThreadState state;
    return state;
}

// The lock guards the map and not the object, so the caller must know that the object stays alive
// while it uses the pointer.
CWnd* AfxLookupWindow_(HWND window)
{
    if (!window)
        return nullptr;
    HandleMap& map = Handles();
    ::AcquireSRWLockShared(&map.lock);
    const auto found = map.windows.find(window);
    CWnd* object = found == map.windows.end() ? nullptr : found->second;
    ::ReleaseSRWLockShared(&map.lock);
    return object;
}

bool AfxMapWindow_(HWND window, CWnd* object)
{
    HandleMap& map = Handles();
    ::AcquireSRWLockExclusive(&map.lock);
    // An existing entry is kept: a second object for the same window gets false.
    const bool inserted = map.windows.emplace(window, object).second;
    ::ReleaseSRWLockExclusive(&map.lock);
    return inserted;
}

void AfxUnmapWindow_(HWND window, CWnd* object)
{
    HandleMap& map = Handles();
    ::AcquireSRWLockExclusive(&map.lock);
    const auto found = map.windows.find(window);
    // The entry goes only if it still names this object, so a late call cannot unbind a newer one.
    if (found != map.windows.end() && found->second == object)
        map.windows.erase(found);
    ::ReleaseSRWLockExclusive(&map.lock);
}

size_t AfxMappedWindowCount_()
{
    HandleMap& map = Handles();
    ::AcquireSRWLockShared(&map.lock);
    const size_t count = map.windows.size();
    ::ReleaseSRWLockShared(&map.lock);
    return count;
}

// Attaches first, then lets the object prepare in PreSubclassWindow, and only then redirects the
// window's messages. An exception from PreSubclassWindow leaves the object attached, so the caller
// has to detach it, as CreationHook does.
bool AfxBindAndSubclass_(CWnd* object, HWND window)
{
    if (!object->Attach(window))
        return false;
    object->PreSubclassWindow();
    const auto previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::AfxWndProc_)));
    if (!previous) {
        object->Detach();
        return false;
    }
    // If the window already ran the framework's procedure, m_pfnSuper stays as it was; storing
    // that procedure would make it its own predecessor.
    if (previous != &CWnd::AfxWndProc_)
        object->m_pfnSuper = previous;
    return true;
}

void AfxHookWindowCreate_(CWnd* object)
{
    AfxThreadState& state = AfxState();
    // The hook is installed once per thread and stays until the thread state is destroyed; between
    // creations it merely passes calls on.
    if (!state.creationHook)
        state.creationHook = ::SetWindowsHookExW(WH_CBT, &CreationHook, nullptr, ::GetCurrentThreadId());
    state.windowBeingCreated = object;
}

bool AfxUnhookWindowCreate_()
{
    AfxThreadState& state = AfxState();
    // An object still waiting means that the hook never saw a window being created, so the result
    // is false. The hook itself stays installed.
    const bool unused = state.windowBeingCreated != nullptr;
    state.windowBeingCreated = nullptr;
    return !unused;
}

// Reuses one wrapper per handle until the temporaries are released. The wrapper is not entered in
// the handle map, so AfxLookupWindow_ does not find it.
CWnd* AfxTemporaryWindow_(HWND window)
{
    auto& slot = AfxState().temporaryWindows[window];
    if (!slot) {
        slot = std::make_unique<CWnd>();
        slot->m_hWnd = window;
    }
    return slot.get();
}

CDC* AfxTemporaryDC_(HDC dc)
{
    if (!dc)
        return nullptr;
    auto& slot = AfxState().temporaryDCs[dc];
    if (!slot)
        slot = std::make_unique<TemporaryDC>(dc);
    return slot.get();
}

CMenu* AfxTemporaryMenu_(HMENU menu)
{
    if (!menu)
        return nullptr;
    auto& slot = AfxState().temporaryMenus[menu];
    if (!slot) {
        slot = std::make_unique<CMenu>();
        slot->m_hMenu = menu;
        slot->m_ownsMenu = false;
    }
    return slot.get();
}

void AfxDeleteTempObjects()
{
    AfxThreadState& state = AfxState();
    // A nested loop (a modal dialog run from a handler) must not free what
    // the handlers further up the stack still hold.
    if (state.dispatchDepth == 0)
        state.ReleaseTemporaries();
}

LRESULT AfxCallWndProc_(CWnd* object, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    AfxThreadState& state = AfxState();
    // Handlers can send further messages and re-enter this function, so the outer message is saved
    // and put back at the end.
    const MSG saved = state.lastSent;
    state.lastSent.hwnd = window;
    state.lastSent.message = message;
    state.lastSent.wParam = wParam;
    state.lastSent.lParam = lParam;
    ++state.dispatchDepth;

    LRESULT result = 0;
    try {
        result = object->WindowProc(message, wParam, lParam);
    } catch (...) {
        // A handler's failure must not unwind through the system's code.
        if (message == WM_CREATE)
            result = -1;
        else if (message == WM_NCCREATE)
            result = FALSE;
    }

    // WindowProc may have deleted the object on this message, so its address is only compared with
    // the map's entry; it is used again only if still mapped.
    if (message == WM_NCDESTROY && AfxLookupWindow_(window) == object) {
        // The object's OnNcDestroy did not run (a derived handler did not
        // call it): unbind here so the map never points at a dead window.
        if (object->m_pfnSuper
            && reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(window, GWLP_WNDPROC)) == &CWnd::AfxWndProc_)
            ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(object->m_pfnSuper));
        object->Detach();
        try {
            object->PostNcDestroy();
        } catch (...) {
        }
    }

    --state.dispatchDepth;
    state.lastSent = saved;
    return result;
}

LRESULT CALLBACK CWnd::AfxWndProc_(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* object = AfxLookupWindow_(window);
    if (!object)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return AfxCallWndProc_(object, window, message, wParam, lParam);
}

// Builds the class name from the arguments, so equal arguments share one class. The name stays
// valid for the life of the process, because the set is never freed and its nodes do not move.
const wchar_t* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
    static SRWLOCK lock = SRWLOCK_INIT;
    static auto* names = new std::set<std::wstring>;

    HINSTANCE instance = AfxGetInstanceHandle();
    // With 16 digits for each of the four pointers and 8 for the style, the name takes 80
    // characters and fits.
    wchar_t name[96];
    ::swprintf(name, 96, L"Afx:%p:%x:%p:%p:%p", static_cast<void*>(instance), classStyle,
        static_cast<void*>(cursor), static_cast<void*>(background), static_cast<void*>(icon));

    ::AcquireSRWLockExclusive(&lock);
    auto found = names->find(name);
    if (found == names->end()) {
        WNDCLASSW wc {};
        wc.style = classStyle;
        // Windows of this class reach the framework's procedure only when AfxBindAndSubclass_
        // replaces this one.
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = instance;
        wc.hIcon = icon;
        wc.hCursor = cursor;
        wc.hbrBackground = background;
        wc.lpszClassName = name;
        // A class already registered under this name counts as success, as the name encodes the
        // same settings.
        if (::RegisterClassW(&wc) || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
            found = names->insert(name).first;
    }
    const wchar_t* result = found == names->end() ? nullptr : found->c_str();
    ::ReleaseSRWLockExclusive(&lock);
    return result;
}

BOOL AfxRegisterClass(WNDCLASSW* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName)
        return FALSE;
    WNDCLASSW existing {};
    // An existing class of that name is accepted without comparing its settings, so repeated calls
    // succeed.
    if (::GetClassInfoW(windowClass->hInstance, windowClass->lpszClassName, &existing))
        return TRUE;
    return ::RegisterClassW(windowClass) != 0;
}
