/*
 * Runs threads and their message loops. AfxBeginThread creates a CWinThread and starts it
 * suspended; ThreadEntry then records the object in AfxState().thread and calls either the given
 * procedure or InitInstance and Run. Run alternates idle work with PumpMessage, which offers each
 * message to PreTranslateMessage before dispatching it. The loop and nested pumps share m_msgCur,
 * from which ExitInstance takes the exit code. With m_bAutoDelete set, the object deletes itself
 * when its thread ends.
 */
#include "compat/afx/AfxState.h"

#include <process.h>

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param) : m_pfnThreadProc(proc), m_pThreadParams(param) {}

CWinThread::~CWinThread()
{
    // The pseudo handle from GetCurrentThread is not a real one and is not closed.
    if (m_hThread && m_hThread != ::GetCurrentThread())
        ::CloseHandle(m_hThread);
    AfxThreadState& state = AfxState();
    // Keeps AfxGetThread from returning a destroyed object.
    if (state.thread == this)
        state.thread = nullptr;
}

// A procedure replaces the whole InitInstance and Run sequence. Run ends in ExitInstance by
// itself, so only a failed InitInstance calls it here.
unsigned __stdcall CWinThread::ThreadEntry(void* param)
{
    auto* thread = static_cast<CWinThread*>(param);
    AfxState().thread = thread;
    unsigned exitCode = 0;
    try {
        if (thread->m_pfnThreadProc) {
            exitCode = thread->m_pfnThreadProc(thread->m_pThreadParams);
        } else if (thread->InitInstance()) {
            exitCode = static_cast<unsigned>(thread->Run());
        } else {
            exitCode = static_cast<unsigned>(thread->ExitInstance());
        }
    } catch (...) {
        // Nothing may unwind out of a thread procedure.
        exitCode = static_cast<unsigned>(-1);
    }
    AfxState().thread = nullptr;
    AfxDeleteTempObjects();
    // The result is kept in a local because the object may be gone after this. Its destructor also
    // closes m_hThread, so code that waits on that handle must clear m_bAutoDelete first or
    // duplicate the handle.
    if (thread->m_bAutoDelete)
        delete thread;
    return exitCode;
}

BOOL CWinThread::CreateThread(DWORD flags, UINT stackSize, LPSECURITY_ATTRIBUTES security)
{
    // An object runs one thread at most; a second call fails and leaves the first thread alone.
    if (m_hThread)
        return FALSE;
    unsigned id = 0;
    // Started suspended so the object is complete before the thread reads it.
    const uintptr_t handle = ::_beginthreadex(security, stackSize, &CWinThread::ThreadEntry, this,
        CREATE_SUSPENDED, &id);
    if (!handle)
        return FALSE;
    m_hThread = reinterpret_cast<HANDLE>(handle);
    m_nThreadID = id;
    // Once resumed, the thread may finish and delete this object at once, so no member is touched
    // afterwards.
    if (!(flags & CREATE_SUSPENDED))
        ::ResumeThread(m_hThread);
    return TRUE;
}

BOOL CWinThread::InitInstance()
{
    return FALSE;
}

// Tells Run whether a message should start a new round of idle work. Paint and caret messages do
// not, or a blinking caret would keep setting off command updates.
BOOL CWinThread::IsIdleMessage(MSG* msg)
{
    static thread_local POINT lastMouse { -1, -1 };
    static thread_local UINT lastMouseMessage = 0;
    if (msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) {
        // Repeated moves to the same place do not end idle time.
        if (msg->message == lastMouseMessage && msg->pt.x == lastMouse.x && msg->pt.y == lastMouse.y)
            return FALSE;
        lastMouse = msg->pt;
        lastMouseMessage = msg->message;
        return TRUE;
    }
    return msg->message != WM_PAINT && msg->message != 0x0118 /* system timer (caret) */;
}

// With the base OnIdle an empty queue gives OnIdle(0), which asks for more, then OnIdle(1), which
// ends idle time; PumpMessage then blocks until a message arrives. A message that passes
// IsIdleMessage restarts the count at 0.
int CWinThread::Run()
{
    bool idle = true;
    LONG idleCount = 0;
    for (;;) {
        while (idle && !::PeekMessageW(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++))
                idle = false;
        }
        do {
            if (!PumpMessage())
                return ExitInstance();
            if (IsIdleMessage(&m_msgCur)) {
                idle = true;
                idleCount = 0;
            }
        } while (::PeekMessageW(&m_msgCur, nullptr, 0, 0, PM_NOREMOVE));
    }
}

BOOL CWinThread::PumpMessage()
{
    const BOOL got = ::GetMessageW(&m_msgCur, nullptr, 0, 0);
    // GetMessageW returns 0 for WM_QUIT and -1 on an error, and either ends the loop.
    if (got <= 0)
        return FALSE;
    if (!PreTranslateMessage(&m_msgCur)) {
        ::TranslateMessage(&m_msgCur);
        ::DispatchMessageW(&m_msgCur);
    }
    return TRUE;
}

namespace {

// Gives each framework window from the message's target up to stop a chance
// to translate it (accelerators, dialog keys).
BOOL WalkPreTranslateTree(HWND stop, MSG* msg)
{
    for (HWND window = msg->hwnd; window; window = ::GetParent(window)) {
        CWnd* object = CWnd::FromHandlePermanent(window);
        if (object && object->PreTranslateMessage(msg))
            return TRUE;
        // The stop window gets its turn before the walk ends. With a null stop the walk goes on to
        // the topmost parent or owner.
        if (window == stop)
            break;
    }
    return FALSE;
}

} // namespace

// Messages posted to the thread have no target window, so they go to the thread's own message map.
BOOL CWinThread::DispatchThreadMessage(MSG* msg)
{
    LRESULT ignored = 0;
    return DispatchWindowMessage(msg->message, msg->wParam, msg->lParam, &ignored);
}

BOOL CWinThread::PreTranslateMessage(MSG* msg)
{
    if (!msg->hwnd)
        return DispatchThreadMessage(msg);
    CWnd* main = GetMainWnd();
    HWND mainWindow = main ? main->m_hWnd : nullptr;
    if (WalkPreTranslateTree(mainWindow, msg))
        return TRUE;
    // A modeless window outside the main window still gets the main
    // window's accelerators.
    if (mainWindow && ::GetAncestor(msg->hwnd, GA_ROOT) != mainWindow)
        return main->PreTranslateMessage(msg);
    return FALSE;
}

// The first call of a round updates the command state of a visible main window and its
// descendants. The second frees temporary objects, so pointers to those must not be kept from one
// message to the next.
BOOL CWinThread::OnIdle(LONG count)
{
    if (count <= 0) {
        CWnd* main = GetMainWnd();
        if (main && main->m_hWnd && main->IsWindowVisible()) {
            main->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
            main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
        }
        return TRUE;
    }
    AfxDeleteTempObjects();
    return FALSE;
}

int CWinThread::ExitInstance()
{
    return static_cast<int>(m_msgCur.wParam);
}

CWnd* CWinThread::GetMainWnd()
{
    if (m_pActiveWnd)
        return m_pActiveWnd;
    return m_pMainWnd;
}

CWinThread* AfxGetThread()
{
    if (CWinThread* thread = AfxState().thread)
        return thread;
    // The application's thread does not start in ThreadEntry, so it is recognised by the id stored
    // in the constructor.
    CWinApp* app = AfxGetApp();
    if (app && app->m_nThreadID == ::GetCurrentThreadId())
        return app;
    return nullptr;
}

CWnd* AfxGetMainWnd()
{
    CWinThread* thread = AfxGetThread();
    if (thread && thread->GetMainWnd())
        return thread->GetMainWnd();
    // A thread with no window of its own gets the application's main window.
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}

BOOL AfxPumpMessage()
{
    CWinThread* thread = AfxGetThread();
    MSG local {};
    // Uses the thread's own message record, so the message being handled is also visible in
    // m_msgCur during a nested loop.
    MSG& msg = thread ? thread->m_msgCur : local;
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
        // A nested pump must not swallow the quit request: the loop further
        // out still has to see it.
        if (got == 0)
            ::PostQuitMessage(static_cast<int>(msg.wParam));
        return FALSE;
    }
    bool translated = false;
    if (thread) {
        translated = thread->PreTranslateMessage(&msg) != FALSE;
    } else {
        for (HWND window = msg.hwnd; window && !translated; window = ::GetParent(window)) {
            CWnd* object = CWnd::FromHandlePermanent(window);
            translated = object && object->PreTranslateMessage(&msg);
        }
    }
    if (!translated) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return TRUE;
}

void AfxPostQuitMessage(int exitCode)
{
    ::PostQuitMessage(exitCode);
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT stackSize, DWORD flags,
    LPSECURITY_ATTRIBUTES security)
{
    auto* thread = new (std::nothrow) CWinThread(proc, param);
    if (!thread)
        return nullptr;
    // Always created suspended, so the priority is set before the thread runs its first
    // instruction. The caller's own CREATE_SUSPENDED then decides whether it is resumed here.
    if (!thread->CreateThread(flags | CREATE_SUSPENDED, stackSize, security)) {
        delete thread;
        return nullptr;
    }
    thread->SetThreadPriority(priority);
    if (!(flags & CREATE_SUSPENDED))
        thread->ResumeThread();
    // If the thread is already running with m_bAutoDelete set, it may have deleted the object by
    // now. A caller that needs the pointer should start it suspended and clear the flag before
    // resuming.
    return thread;
}

CWinThread* AfxBeginThread(CRuntimeClass* threadClass, int priority, UINT stackSize, DWORD flags,
    LPSECURITY_ATTRIBUTES security)
{
    // The class check makes the cast below valid. CreateObject can still return null, for instance
    // for a class without dynamic creation.
    if (!threadClass || !threadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread)))
        return nullptr;
    auto* thread = static_cast<CWinThread*>(threadClass->CreateObject());
    if (!thread)
        return nullptr;
    if (!thread->CreateThread(flags | CREATE_SUSPENDED, stackSize, security)) {
        delete thread;
        return nullptr;
    }
    thread->SetThreadPriority(priority);
    if (!(flags & CREATE_SUSPENDED))
        thread->ResumeThread();
    return thread;
}
