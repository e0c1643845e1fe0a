/*
 * Exercises the window framework against real Win32 windows, through one global application object
 * and small window classes whose handlers leave traces the tests can read. A frame creates its
 * view while handling its own creation, and the view creates its list control the same way, so
 * loading the frame builds the whole chain that commands and notifications then travel. Command
 * handlers write their name and id into g_received; a test resets it, sends or posts a command and
 * compares. Other traces are counters, some of them static and shared for the whole process, so
 * tests compare those with a value taken beforehand. Leftover quit messages and resource settings
 * are cleared away because the tests share one thread and its queue.
 */
#include "compat/afx/AfxException.h"
#include "compat/afx/AfxState.h"
#include "compat/afx/AfxWin.h"

#include "WindowTestIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Who received the last command, and its id.
struct Received {
    // Empty after Reset, which is how a test sees that no handler ran at all.
    std::string target;
    UINT id = 0;
    void Reset() { target.clear(); id = 0; }
};
Received g_received;

// Stands last in the command route, behind view and frame. While runScenario is false,
// InitInstance and OnIdle do no more than the base class, so the fixture tests can call OnIdle on
// the same object without their frame being closed.
class CTestApp : public CWinApp {
public:
    CTestApp() : CWinApp(L"FrameworkWindowTests") {}

    // Set while a test runs the application through AfxWinMain.
    bool runScenario = false;
    // Taken by OnIdle while the menu still exists, because the test can look only after the loop
    // has ended and the window is gone.
    bool idleGreyedMenu = false;
    // Counts for the whole life of the process and is not reset between runs.
    int exitCalls = 0;

    BOOL InitInstance() override;
    BOOL OnIdle(LONG count) override;
    int ExitInstance() override
    {
        ++exitCalls;
        return CWinApp::ExitInstance();
    }

protected:
    afx_msg void OnAppOnly() { g_received = { "app", ID_TEST_APP_ONLY }; }
    // The view and the frame have entries for the same id, so this one runs only when neither of
    // them is asked first.
    afx_msg void OnOpen() { g_received = { "app", ID_TEST_OPEN }; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
    ON_COMMAND(ID_TEST_APP_ONLY, &CTestApp::OnAppOnly)
    ON_COMMAND(ID_TEST_OPEN, &CTestApp::OnOpen)
END_MESSAGE_MAP()

CTestApp theApp;

// A list control whose item changes it handles itself through reflection.
class CReflectingList : public CWnd {
public:
    // Counts state changes such as selection; a change of text alone lacks LVIF_STATE in uChanged
    // and is not counted.
    int itemChanges = 0;
    int columnClicks = 0;

protected:
    // Entered through the plain reflect macro, which has no way to decline: once this has run, the
    // parent's own entry for the same notification is skipped, and parentItemChanges stays 0.
    afx_msg void OnItemChanged(NMHDR* header, LRESULT* result)
    {
        if (reinterpret_cast<NMLISTVIEW*>(header)->uChanged & LVIF_STATE)
            ++itemChanges;
        *result = 0;
    }
    // Declines, so the parent gets the notification too.
    afx_msg BOOL OnColumnClick(NMHDR*, LRESULT*)
    {
        ++columnClicks;
        return FALSE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReflectingList, CWnd)
    ON_NOTIFY_REFLECT(LVN_ITEMCHANGED, &CReflectingList::OnItemChanged)
    ON_NOTIFY_REFLECT_EX(LVN_COLUMNCLICK, &CReflectingList::OnColumnClick)
END_MESSAGE_MAP()

constexpr UINT kListId = 7;

class CTestView : public CWnd {
public:
    // A member, so the object lives and dies with the view, while its window exists only from
    // OnCreate on.
    CReflectingList list;
    // The parent counters rise only when a notification from the list gets as far as the view's
    // own ON_NOTIFY entries. Compared with the list's counters they show who handled what.
    int parentItemChanges = 0;
    int parentColumnClicks = 0;
    int parentItemInserts = 0;
    // Starts at the first mode, so the first update pass puts the radio mark there before any
    // command has been sent.
    UINT currentMode = ID_MODE_FIRST;
    bool throwOnMessage = false;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTW cs)
    {
        // The base class goes first; answering -1 to WM_CREATE makes the system abandon the
        // window, so the failure comes out of CreateEx.
        if (CWnd::OnCreate(cs) == -1)
            return -1;
        if (!list.CreateEx(0, WC_LISTVIEWW, nullptr, WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(10, 10, 400, 200),
                this, kListId))
            return -1;
        // Report view shows its rows under columns, so one is needed before items are inserted.
        // The cast only satisfies the non-const field; inserting reads the text.
        LVCOLUMNW column {};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = 200;
        column.pszText = const_cast<wchar_t*>(L"Name");
        list.SendMessage(LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
        return 0;
    }
    afx_msg void OnOpen() { g_received = { "view", ID_TEST_OPEN }; }
    afx_msg void OnChecked() { g_received = { "view", ID_TEST_CHECKED }; }
    afx_msg void OnUpdateChecked(CCmdUI* ui) { ui->SetCheck(1); }
    // The range entry passes the id in, so a single handler serves the modes from ID_MODE_FIRST to
    // ID_MODE_THIRD. It changes only currentMode; the menu follows at the next update pass.
    afx_msg void OnMode(UINT id)
    {
        currentMode = id;
        g_received = { "view", id };
    }
    // Called once for each item in the range. With currentMode at ID_MODE_THIRD it passes false
    // for the first item and true for the third, which moves the mark.
    afx_msg void OnUpdateMode(CCmdUI* ui) { ui->SetRadio(ui->m_nID == currentMode); }
    afx_msg void OnListItemChanged(NMHDR*, LRESULT*) { ++parentItemChanges; }
    afx_msg void OnListColumnClick(NMHDR*, LRESULT*) { ++parentColumnClicks; }
    afx_msg void OnListInsert(NMHDR*, LRESULT*) { ++parentItemInserts; }
    // Throws a standard exception rather than one of the framework's own, so the window procedure
    // has to cope with types it does not know.
    afx_msg LRESULT OnThrow(WPARAM, LPARAM)
    {
        throw std::runtime_error("handler failure");
    }
    DECLARE_MESSAGE_MAP()
};

// Lies in the range Windows leaves to applications from WM_APP up, and differs from WM_TEST_PING
// so the two cannot be mixed up.
constexpr UINT WM_TEST_THROW = WM_APP + 20;

BEGIN_MESSAGE_MAP(CTestView, CWnd)
    ON_WM_CREATE()
    ON_COMMAND(ID_TEST_OPEN, &CTestView::OnOpen)
    ON_COMMAND(ID_TEST_CHECKED, &CTestView::OnChecked)
    ON_UPDATE_COMMAND_UI(ID_TEST_CHECKED, &CTestView::OnUpdateChecked)
    ON_COMMAND_RANGE(ID_MODE_FIRST, ID_MODE_THIRD, &CTestView::OnMode)
    ON_UPDATE_COMMAND_UI_RANGE(ID_MODE_FIRST, ID_MODE_THIRD, &CTestView::OnUpdateMode)
    ON_NOTIFY(LVN_ITEMCHANGED, kListId, &CTestView::OnListItemChanged)
    ON_NOTIFY(LVN_COLUMNCLICK, kListId, &CTestView::OnListColumnClick)
    ON_NOTIFY(LVN_INSERTITEM, kListId, &CTestView::OnListInsert)
    ON_MESSAGE(WM_TEST_THROW, &CTestView::OnThrow)
END_MESSAGE_MAP()

class CTestFrame : public CFrameWnd {
public:
    // Null until OnCreate has run. The frame owns the object and deletes it in its destructor;
    // deleting null is harmless if creation ended before that.
    CTestView* view = nullptr;
    // Goes up in the destructor and is never reset, so a test has to compare the difference over
    // its own cycles.
    static int destroyed;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTW cs)
    {
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        // Stored before its window is created, so the destructor frees the object even when
        // CreateEx fails.
        view = new CTestView;
        // The rectangle is only a starting size: by the time the fixture is ready the view is
        // expected to cover the whole client area.
        if (!view->CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), this, AFX_IDW_PANE))
            return -1;
        // Puts the view at the head of the command route. Without an active view the frame's own
        // handlers come first.
        SetActiveView(view);
        return 0;
    }
    afx_msg void OnDestroy()
    {
        // The view is an ordinary window object: its owner deletes it after
        // the window is gone.
        CFrameWnd::OnDestroy();
    }
    afx_msg void OnNcDestroy()
    {
        // Destroying the window also deletes the frame object, so nothing that touches a member
        // may be added after this call.
        CFrameWnd::OnNcDestroy();
    }
    afx_msg void OnOpen() { g_received = { "frame", ID_TEST_OPEN }; }
    afx_msg void OnFrameOnly() { g_received = { "frame", ID_TEST_FRAME_ONLY }; }
    // Expected never to run, since the update handler below disables the command; a target of
    // "frame" with this id would betray that the check was skipped.
    afx_msg void OnGreyed() { g_received = { "frame", ID_TEST_GREYED }; }
    // Does double duty: it greys the menu item, and it also stops the command when it arrives by
    // message or accelerator.
    afx_msg void OnUpdateGreyed(CCmdUI* ui) { ui->Enable(FALSE); }

public:
    ~CTestFrame() override
    {
        // Child windows are destroyed before their parent finishes, so by now the view has
        // normally lost its window and only the object remains to be freed.
        delete view;
        ++destroyed;
    }

    // OnCreate uses this above its declaration, which works because member function bodies are
    // compiled with the whole class in view.
    static constexpr UINT AFX_IDW_PANE = 0xE900;
    DECLARE_MESSAGE_MAP()
};

int CTestFrame::destroyed = 0;

BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_NCDESTROY()
    ON_COMMAND(ID_TEST_OPEN, &CTestFrame::OnOpen)
    ON_COMMAND(ID_TEST_FRAME_ONLY, &CTestFrame::OnFrameOnly)
    ON_COMMAND(ID_TEST_GREYED, &CTestFrame::OnGreyed)
    ON_UPDATE_COMMAND_UI(ID_TEST_GREYED, &CTestFrame::OnUpdateGreyed)
END_MESSAGE_MAP()

// Dispatches what is waiting, without blocking.
void PumpWaiting()
{
    MSG msg;
    // Only looks, leaving the message for AfxPumpMessage to fetch. That way accelerators are
    // translated as in the real loop, which a plain dispatch here would miss.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        // AfxPumpMessage leaves a quit request in the queue, so without this check the loop would
        // find the same WM_QUIT again and never finish.
        if (msg.message == WM_QUIT)
            break;
        AfxPumpMessage();
    }
}

// Gives each test a fresh, visible frame with its view and list, registered as the application's
// main window. The test body runs without a message loop, so it has to call PumpWaiting for posted
// messages and OnIdle for menu updates itself.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_received.Reset();
        // Never deleted by the fixture: the object goes when its window is destroyed, in TearDown
        // or in the test.
        frame = new CTestFrame;
        ASSERT_TRUE(frame->LoadFrame(IDR_TESTFRAME, WS_OVERLAPPEDWINDOW));
        frame->SetWindowPos(nullptr, 40, 40, 640, 420, SWP_NOZORDER);
        frame->ShowWindow(SW_SHOW);
        frame->UpdateWindow();
        theApp.m_pMainWnd = frame;
        // Works off what showing the window has posted, so a test starts with those messages out
        // of the way.
        PumpWaiting();
        HoldForScreenshot();
    }

    void TearDown() override
    {
        // Asks the cached handle, not the object, because a test that destroyed the window has
        // also deleted the frame.
        if (::IsWindow(window()))
            frame->DestroyWindow();
        // Destroying the main window asked the loop to end; this test has no loop.
        MSG quit;
        // The filter takes quit messages only. One left behind would make PumpWaiting stop at once
        // in the next test.
        while (::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
        // The frame is gone, and a later OnIdle must not reach it through this pointer.
        theApp.m_pMainWnd = nullptr;
    }

    // With MEKTO_AFX_HOLD_MS set the window stays up that long, so a
    // screenshot of it can be taken from outside.
    static void HoldForScreenshot()
    {
        wchar_t value[16] {};
        // Zero means the variable is not set, the normal case, and the test goes on without
        // waiting.
        if (!::GetEnvironmentVariableW(L"MEKTO_AFX_HOLD_MS", value, 16))
            return;
        const DWORD until = ::GetTickCount() + static_cast<DWORD>(_wtoi(value));
        // The signed difference survives the tick counter's wrap. Starting at 0xFFFFFFF0 with a
        // hold of 32, until becomes 0x10; at tick 0xFFFFFFF8 the difference is 24, so the loop
        // goes on, and at tick 0x10 it is 0 and ends. This holds for waits below 2^31 ms.
        while (static_cast<LONG>(until - ::GetTickCount()) > 0) {
            // No loop is running here, so the idle work that keeps the menu up to date has to be
            // called by hand.
            theApp.OnIdle(0);
            PumpWaiting();
            ::Sleep(20);
        }
    }

    // Remembers the handle at the first call, so it can still be tested after the frame object has
    // been deleted. The first call must therefore come while the frame is alive.
    HWND window() const { return windowHandle ? windowHandle : (windowHandle = frame->m_hWnd); }

    // For an id the menu does not contain, GetMenuState answers -1, which has every flag bit set;
    // a check that a flag is on therefore means something only for ids present in the menu.
    UINT MenuState(UINT id) const { return ::GetMenuState(::GetMenu(window()), id, MF_BYCOMMAND); }

    CTestFrame* frame = nullptr;
    mutable HWND windowHandle = nullptr;
};

BOOL CTestApp::InitInstance()
{
    if (!runScenario)
        return CWinApp::InitInstance();
    auto* frame = new CTestFrame;
    if (!frame->LoadFrame(IDR_TESTFRAME, WS_OVERLAPPEDWINDOW))
        return FALSE;
    // Ties the loop to this window: destroying the main window is what asks the loop to end.
    m_pMainWnd = frame;
    frame->ShowWindow(m_nCmdShow);
    // Posted, not sent, because the loop starts only after this function returns. The frame's
    // handler running at all proves that the loop dispatched it.
    frame->PostMessage(WM_COMMAND, MAKEWPARAM(ID_TEST_FRAME_ONLY, 0), 0);
    return TRUE;
}

BOOL CTestApp::OnIdle(LONG count)
{
    // The base class has to run first, since it updates the menu that is examined below.
    const BOOL more = CWinApp::OnIdle(count);
    // A count of 0 marks the first pass of an idle period. The pointer is checked because the
    // window may already be gone when idle work runs.
    if (runScenario && count == 0 && m_pMainWnd) {
        // The first idle pass has brought the menu up to date: close the window.
        idleGreyedMenu = (::GetMenuState(::GetMenu(m_pMainWnd->m_hWnd), ID_TEST_GREYED, MF_BYCOMMAND) & MF_GRAYED) != 0;
        // Posting lets this idle pass finish before the window is torn down by the loop.
        m_pMainWnd->PostMessage(WM_CLOSE);
    }
    return more;
}

// Covers the whole life of an application in one call: InitInstance builds the frame, the loop
// handles the posted command, the idle pass closes the window and ExitInstance runs once.
TEST(ApplicationTest, RunPumpsUntilTheMainWindowIsClosed)
{
    g_received.Reset();
    theApp.runScenario = true;
    const int exitCode = AfxWinMain(::GetModuleHandleW(nullptr), nullptr, const_cast<wchar_t*>(L""), SW_SHOW);
    // Switched off at once; otherwise the OnIdle calls in later tests would close their frames.
    theApp.runScenario = false;
    EXPECT_EQ(0, exitCode);
    EXPECT_EQ("frame", g_received.target);  // the posted command went through the loop
    EXPECT_TRUE(theApp.idleGreyedMenu);
    // Holds only while this is the sole run of ExitInstance in the process.
    EXPECT_EQ(1, theApp.exitCalls);
    EXPECT_EQ(nullptr, theApp.m_pMainWnd);  // cleared when the window went
}

TEST_F(FrameTest, CommandsRouteFromViewToFrameToApplication)
{
    const struct {
        UINT id;
        const char* target;
    } cases[] = {
        { ID_TEST_OPEN, "view" },          // view, frame and application all handle it
        { ID_TEST_FRAME_ONLY, "frame" },
        { ID_TEST_APP_ONLY, "app" },
        { ID_MODE_SECOND, "view" },        // through the range entry
    };
    for (const auto& c : cases) {
        g_received.Reset();
        // A send returns after the handler has finished, so g_received can be read without
        // pumping.
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(c.id, 0), 0);
        EXPECT_EQ(c.target, g_received.target) << c.id;
        EXPECT_EQ(c.id, g_received.id);
    }
    // Left by the last case in the table: OnMode changed the view's state and did not merely
    // report itself.
    EXPECT_EQ(ID_MODE_SECOND, frame->view->currentMode);

    // Without an active view the frame is next in line.
    frame->SetActiveView(nullptr, FALSE);
    g_received.Reset();
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TEST_OPEN, 0), 0);
    EXPECT_EQ("frame", g_received.target);
}

TEST_F(FrameTest, IdlePassGreysAndChecksMenuItems)
{
    // Takes the place of the loop's idle pass; nothing else in this test refreshes the menu.
    theApp.OnIdle(0);
    EXPECT_TRUE(MenuState(ID_TEST_GREYED) & MF_GRAYED);     // update handler disables it
    EXPECT_TRUE(MenuState(ID_TEST_UNHANDLED) & MF_GRAYED);  // nobody handles it
    EXPECT_FALSE(MenuState(ID_TEST_OPEN) & MF_GRAYED);
    EXPECT_FALSE(MenuState(ID_TEST_APP_ONLY) & MF_GRAYED);  // the application handles it
    EXPECT_TRUE(MenuState(ID_TEST_CHECKED) & MF_CHECKED);
    EXPECT_TRUE(MenuState(ID_MODE_FIRST) & MF_CHECKED);
    EXPECT_FALSE(MenuState(ID_MODE_THIRD) & MF_CHECKED);

    // The command alone leaves the marks as they were; the second idle pass moves them from the
    // first item to the third.
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_MODE_THIRD, 0), 0);
    theApp.OnIdle(0);
    EXPECT_FALSE(MenuState(ID_MODE_FIRST) & MF_CHECKED);
    EXPECT_TRUE(MenuState(ID_MODE_THIRD) & MF_CHECKED);
    MENUITEMINFOW info {};
    info.cbSize = sizeof(info);
    // The item's type tells a radio bullet from an ordinary tick, which the checked state alone
    // does not.
    info.fMask = MIIM_FTYPE;
    ASSERT_TRUE(::GetMenuItemInfoW(::GetMenu(window()), ID_MODE_THIRD, FALSE, &info));
    EXPECT_TRUE(info.fType & MFT_RADIOCHECK);

    // A command its update handler disables is not carried out.
    g_received.Reset();
    // Sent straight to the frame, since a user could not pick the greyed item. What is tested is
    // the frame's own refusal, not the menu's.
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TEST_GREYED, 0), 0);
    EXPECT_TRUE(g_received.target.empty());
}

// Key messages are posted to the list, two levels below the frame, so the pump has to find the
// frame's accelerators from a focus window deep inside it.
TEST_F(FrameTest, AcceleratorsReachTheirHandlers)
{
    BYTE keys[256] {};
    ASSERT_TRUE(::GetKeyboardState(keys));
    // Accelerator matching reads Ctrl from the thread's key state, which a posted WM_KEYDOWN does
    // not set. The high bit, 0x80, means the key is down.
    keys[VK_CONTROL] = 0x80;
    ASSERT_TRUE(::SetKeyboardState(keys));

    const struct {
        UINT key;
        const char* target;
        UINT id;
    } cases[] = {
        { 'O', "view", ID_TEST_OPEN },
        { 'G', "", 0 },  // greyed by its update handler: never carried out
    };
    for (const auto& c : cases) {
        g_received.Reset();
        ::PostMessageW(frame->view->list.m_hWnd, WM_KEYDOWN, c.key, 1);
        // The accelerator is translated while the message is pumped, so the result exists only
        // after this call.
        PumpWaiting();
        EXPECT_EQ(c.target, g_received.target) << static_cast<char>(c.key);
        EXPECT_EQ(c.id, g_received.id);
    }

    // F5 is looked up without modifiers, and a Ctrl left down would also change the keys of later
    // tests.
    keys[VK_CONTROL] = 0;
    ::SetKeyboardState(keys);
    g_received.Reset();
    ::PostMessageW(frame->view->list.m_hWnd, WM_KEYDOWN, VK_F5, 1);
    PumpWaiting();
    EXPECT_EQ(ID_MODE_THIRD, g_received.id);
}

TEST_F(FrameTest, MenuSelectionReachesTheViewHandler)
{
    // Picks the first item of the File menu the way a user does with the keyboard.
    std::atomic<bool> stop { false };
    // TrackPopupMenu does not return while the menu is open, so the keys must come from a second
    // thread. It looks up to 500 times with 10 ms pauses, about five seconds, and then gives up.
    std::thread driver([&] {
        for (int tries = 0; tries < 500 && !stop; ++tries) {
            // The popup menu window of this process (other tests may show theirs).
            HWND menu = nullptr;
            // Menus are windows of the system class #32768. Each search continues behind the last
            // hit, so menus of other processes can be passed over.
            for (HWND found = ::FindWindowExW(nullptr, nullptr, L"#32768", nullptr); found && !menu;
                 found = ::FindWindowExW(nullptr, found, L"#32768", nullptr)) {
                DWORD process = 0;
                ::GetWindowThreadProcessId(found, &process);
                // The visibility check keeps keys from going to a menu window that exists but is
                // not yet shown.
                if (process == ::GetCurrentProcessId() && ::IsWindowVisible(found))
                    menu = found;
            }
            if (menu) {
                ::PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
                ::PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
                return;
            }
            ::Sleep(10);
        }
    });
    CMenu* bar = frame->GetMenu();
    ASSERT_NE(nullptr, bar);
    CMenu* file = bar->GetSubMenu(0);
    ASSERT_NE(nullptr, file);
    CRect rect;
    frame->GetWindowRect(&rect);
    // Blocks in the menu's own loop until the driver's Return key has closed the popup.
    file->TrackPopupMenu(TPM_LEFTALIGN, rect.left + 20, rect.top + 40, frame);
    // Ends the search early if the menu closed without the driver. The join must come before this
    // scope ends, because the thread uses stop by reference.
    stop = true;
    driver.join();
    // The chosen command arrives as a posted message, so it has to be pumped before the handler's
    // trace can be read.
    PumpWaiting();
    EXPECT_EQ("view", g_received.target);
    EXPECT_EQ(static_cast<UINT>(ID_TEST_OPEN), g_received.id);
    // Opening the popup ran the update handlers on its items.
    EXPECT_TRUE(::GetMenuState(file->m_hMenu, ID_TEST_GREYED, MF_BYCOMMAND) & MF_GRAYED);
}

TEST_F(FrameTest, NotificationsReflectToTheControlFirst)
{
    CTestView& view = *frame->view;
    LVITEMW item {};
    item.mask = LVIF_TEXT;
    item.pszText = const_cast<wchar_t*>(L"row");
    // The answer is the index of the new row, 0 because the list was empty.
    ASSERT_EQ(0, view.list.SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(1, view.parentItemInserts);  // not reflected: the parent's entry handles it

    // LVM_SETITEMSTATE looks only at stateMask and state, so the text fields left from the
    // insertion do not matter.
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    view.list.SendMessage(LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));
    // At least one, because the control may report a single selection in more than one step.
    EXPECT_GE(view.list.itemChanges, 1);
    EXPECT_EQ(0, view.parentItemChanges);  // the control took it

    // Built by hand in place of a mouse click on the header. The header fields must name the real
    // list, as they are what leads the view back to the control for reflection.
    NMLISTVIEW click {};
    click.hdr.hwndFrom = view.list.m_hWnd;
    click.hdr.idFrom = kListId;
    click.hdr.code = LVN_COLUMNCLICK;
    view.SendMessage(WM_NOTIFY, kListId, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ(1, view.list.columnClicks);
    EXPECT_EQ(1, view.parentColumnClicks);  // the _EX handler declined
}

TEST_F(FrameTest, HandlerExceptionsStayInsideTheWindowProcedure)
{
    // An exception must not pass through the system code that called the window procedure. It is
    // stopped there and the sender gets 0.
    EXPECT_EQ(0, frame->view->SendMessage(WM_TEST_THROW));
    EXPECT_TRUE(::IsWindow(frame->view->m_hWnd));
    // The failure must not cost the window its object: the handle still leads to the same view.
    EXPECT_EQ(frame->view, CWnd::FromHandlePermanent(frame->view->m_hWnd));
}

TEST_F(FrameTest, ScreenshotWindowShowsMenuAndView)
{
    EXPECT_TRUE(frame->IsWindowVisible());
    EXPECT_STREQ(L"Framework test window", frame->GetTitle().GetString());
    CString title;
    // Reads the title from the window itself, where GetTitle above answers from the frame object;
    // both must agree.
    frame->GetWindowText(title);
    EXPECT_STREQ(L"Framework test window", title.GetString());
    CRect client, viewRect;
    frame->GetClientRect(&client);
    frame->view->GetWindowRect(&viewRect);
    // Only sizes are compared, since the client rectangle starts at 0,0 and the view's rectangle
    // is in screen coordinates.
    EXPECT_EQ(client.Size(), viewRect.Size());  // the view fills the frame
    EXPECT_EQ(2, ::GetMenuItemCount(::GetMenu(window())));
}

// A window made by plain Win32 whose messages the object takes over.
class CSubclassed : public CWnd {
public:
    // Shows that the hook ran exactly once for a successful attachment.
    int presubclassCalls = 0;
    int pings = 0;
    CString lastText;
    // Shared by all objects of the class and never emptied by the handler, so a test must clear it
    // first. It may hold pointers to objects long deleted; they are compared, never followed.
    static inline std::vector<const CSubclassed*> pingOrder;

protected:
    void PreSubclassWindow() override { ++presubclassCalls; }
    afx_msg LRESULT OnPing(WPARAM wParam, LPARAM)
    {
        // Adds wParam instead of counting calls, so differing weights show which of several pings
        // arrived.
        pings += static_cast<int>(wParam);
        pingOrder.push_back(this);
        // A value that default handling would not give for an unknown message, so a result of 42
        // proves that this handler answered.
        return 42;
    }
    afx_msg LRESULT OnSetText(WPARAM, LPARAM lParam)
    {
        lastText = reinterpret_cast<const wchar_t*>(lParam);
        return Default();  // the edit control still stores it
    }
    DECLARE_MESSAGE_MAP()
};

// Private to these tests; no system control gives it a meaning, so it has an effect only where the
// map handles it.
constexpr UINT WM_TEST_PING = WM_APP + 1;

BEGIN_MESSAGE_MAP(CSubclassed, CWnd)
    ON_MESSAGE(WM_TEST_PING, &CSubclassed::OnPing)
    ON_MESSAGE(WM_SETTEXT, &CSubclassed::OnSetText)
END_MESSAGE_MAP()

TEST(WindowTest, SubclassedWindowReceivesMessagesThroughItsMap)
{
    HWND parent = ::CreateWindowExW(0, L"STATIC", L"parent", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr,
        nullptr, nullptr);
    // For a child window the menu argument carries the control id; 5 is what SubclassDlgItem
    // searches for below.
    HWND edit = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 100, 20, parent,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(5)), nullptr, nullptr);
    ASSERT_TRUE(edit);
    // Kept to prove later that unsubclassing puts back the very same procedure.
    const auto original = ::GetWindowLongPtrW(edit, GWLP_WNDPROC);

    CSubclassed window;
    ASSERT_TRUE(window.SubclassDlgItem(5, CWnd::FromHandle(parent)));
    EXPECT_EQ(1, window.presubclassCalls);
    EXPECT_EQ(&window, CWnd::FromHandle(edit));
    // The temporary object is refused because the handle is already bound; a second binding would
    // leave two objects claiming one window.
    EXPECT_FALSE(CSubclassed().SubclassWindow(edit));  // one object per window

    EXPECT_EQ(42, ::SendMessageW(edit, WM_TEST_PING, 3, 0));
    ::SetWindowTextW(edit, L"typed");
    EXPECT_STREQ(L"typed", window.lastText.GetString());
    CString stored;
    // The text comes back from the edit control, which shows that Default passed the message on
    // after the handler had its copy.
    window.GetWindowText(stored);
    EXPECT_STREQ(L"typed", stored.GetString());

    EXPECT_EQ(edit, window.UnsubclassWindow());
    EXPECT_EQ(original, ::GetWindowLongPtrW(edit, GWLP_WNDPROC));
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(edit));
    ::SendMessageW(edit, WM_TEST_PING, 1, 0);
    // Still 3: the last ping carried 1 and would have made it 4 had the object still been
    // attached.
    EXPECT_EQ(3, window.pings);
    ::DestroyWindow(parent);
}

// Looks up and messages windows owned by a worker thread while both threads create windows, so
// entries from two threads have to live side by side without disturbing each other.
TEST(WindowTest, HandleMapServesWindowsOfOtherThreads)
{
    constexpr int kWindows = 16;
    const size_t before = AfxMappedWindowCount_();
    std::vector<CSubclassed*> objects(kWindows);
    std::vector<HWND> handles(kWindows);
    // Both events are manual-reset, so once set they stay set, however late the other side starts
    // waiting.
    HANDLE created = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE finish = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);

    std::thread worker([&] {
        for (int i = 0; i < kWindows; ++i) {
            // A window belongs to the thread that creates it, and only that thread can destroy it
            // or run its procedure.
            objects[i] = new CSubclassed;
            objects[i]->CreateEx(0, nullptr, L"worker", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
            handles[i] = objects[i]->m_hWnd;
        }
        ::SetEvent(created);
        // Serve the other thread's sends until told to finish.
        while (::MsgWaitForMultipleObjects(1, &finish, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
            MSG msg;
            // Emptied completely, because the wait reports only input that is new since the last
            // look. Messages sent by the other thread are also delivered inside PeekMessage.
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                ::DispatchMessageW(&msg);
        }
        for (auto* object : objects)
            delete object;  // destroys its window on this thread
    });

    // Meanwhile this thread makes and destroys windows of its own.
    for (int i = 0; i < kWindows; ++i) {
        // The object's end destroys its window, so each turn adds a map entry and removes it again
        // while the worker is adding its own.
        CWnd local;
        ASSERT_TRUE(local.CreateEx(0, nullptr, L"main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    }
    // The vectors are written by the worker, so this thread reads them only after the event says
    // they are complete.
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(created, 10000));
    for (int i = 0; i < kWindows; ++i) {
        ASSERT_TRUE(handles[i]);
        EXPECT_EQ(objects[i], CWnd::FromHandlePermanent(handles[i]));
        EXPECT_EQ(42, ::SendMessageW(handles[i], WM_TEST_PING, 1, 0));  // handled on the worker thread
        // The send returned only after the worker's handler had finished, so the counter is
        // settled.
        EXPECT_EQ(1, objects[i]->pings);
    }
    ::SetEvent(finish);
    // The windows are destroyed near the end of the worker, so the checks below have to wait for
    // it to finish.
    worker.join();
    for (HWND handle : handles)
        EXPECT_FALSE(::IsWindow(handle));
    EXPECT_EQ(before, AfxMappedWindowCount_());
    ::CloseHandle(created);
    ::CloseHandle(finish);
}

// Fails at the point where the window already exists but its creation is not complete, so the
// framework has to undo a half-made binding.
class CFailingCreate : public CWnd {
protected:
    afx_msg int OnCreate(LPCREATESTRUCTW) { throw std::runtime_error("cannot create"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFailingCreate, CWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

TEST(WindowTest, FailingCreationLeavesNothingBound)
{
    const size_t before = AfxMappedWindowCount_();
    CFailingCreate window;
    // The exception from OnCreate must come out as a plain FALSE, not travel on to the caller.
    EXPECT_FALSE(window.CreateEx(0, nullptr, L"x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_EQ(nullptr, window.m_hWnd);
    // A leftover entry would tie a dead handle to an object that is about to leave scope.
    EXPECT_EQ(before, AfxMappedWindowCount_());
}

TEST(WindowTest, StylesTimersAndDescendantsThroughTheirHelpers)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"p", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr));
    CSubclassed child;
    ASSERT_TRUE(child.CreateEx(0, nullptr, L"c", WS_CHILD, CRect(0, 0, 50, 50), &parent, 12));
    CSubclassed grandChild;
    ASSERT_TRUE(grandChild.CreateEx(0, nullptr, L"g", WS_CHILD, CRect(0, 0, 10, 10), &child, 13));

    // The answer tells whether the style changed, which is why the same request fails two lines
    // further down.
    EXPECT_TRUE(child.ModifyStyle(0, WS_BORDER, SWP_FRAMECHANGED));
    EXPECT_TRUE(child.GetStyle() & WS_BORDER);
    EXPECT_FALSE(child.ModifyStyle(0, WS_BORDER));  // already there
    EXPECT_TRUE(child.ModifyStyleEx(0, WS_EX_CLIENTEDGE));
    EXPECT_TRUE(child.GetExStyle() & WS_EX_CLIENTEDGE);

    EXPECT_EQ(&child, parent.GetDlgItem(12));
    // Window 13 is a child of the child; GetDlgItem searches direct children only, this call
    // searches all levels.
    EXPECT_EQ(&grandChild, parent.GetDescendantWindow(13));
    parent.SendMessageToDescendants(WM_TEST_PING, 2, 0, TRUE, TRUE);
    EXPECT_EQ(2, child.pings);
    EXPECT_EQ(2, grandChild.pings);
    // Not deep this time: the child goes from 2 to 3 and the grandchild stays at 2.
    parent.SendMessageToDescendants(WM_TEST_PING, 1, 0, FALSE);
    EXPECT_EQ(3, child.pings);
    EXPECT_EQ(2, grandChild.pings);

    // Each window before its children, its children before its next
    // sibling; a window without a framework object is passed over, not its
    // children.
    HWND plain = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, parent.m_hWnd, nullptr, nullptr,
                                   nullptr);
    ASSERT_NE(nullptr, plain);
    CSubclassed underPlain;
    ASSERT_TRUE(underPlain.CreateEx(0, nullptr, L"u", WS_CHILD, CRect(0, 0, 5, 5), CWnd::FromHandle(plain), 14));
    CSubclassed last;
    ASSERT_TRUE(last.CreateEx(0, nullptr, L"l", WS_CHILD, CRect(0, 0, 5, 5), &parent, 15));
    std::vector<const CSubclassed*> expected;
    // The expected order is read from the real sibling order, so the test does not depend on where
    // the system puts a new child among its siblings.
    for (HWND window = ::GetWindow(parent.m_hWnd, GW_CHILD); window; window = ::GetWindow(window, GW_HWNDNEXT)) {
        if (window == child.m_hWnd)
            expected.insert(expected.end(), {&child, &grandChild});
        else if (window == plain)
            expected.push_back(&underPlain);
        else if (window == last.m_hWnd)
            expected.push_back(&last);
    }
    // Drops the pings of the earlier sends, which would otherwise stand in front of the order
    // being compared.
    CSubclassed::pingOrder.clear();
    parent.SendMessageToDescendants(WM_TEST_PING, 1, 0, TRUE, TRUE);
    EXPECT_EQ(expected, CSubclassed::pingOrder);
    last.DestroyWindow();
    underPlain.DestroyWindow();
    ::DestroyWindow(plain);

    child.MoveWindow(5, 6, 70, 80);
    CRect rect;
    child.GetWindowRect(&rect);
    parent.ScreenToClient(&rect);
    // Position 5,6 with size 70 by 80 gives the right edge 5 + 70 = 75 and the bottom edge 6 + 80
    // = 86.
    EXPECT_EQ(CRect(5, 6, 75, 86), rect);
    EXPECT_EQ(7u, child.SetTimer(7, 1000));
    EXPECT_TRUE(child.KillTimer(7));

    // Parent destroyed first: the children's objects are unbound with it.
    parent.DestroyWindow();
    // The objects outlive their windows here, so a handle not cleared would leave their
    // destructors working on a dead window.
    EXPECT_EQ(nullptr, child.m_hWnd);
    EXPECT_EQ(nullptr, grandChild.m_hWnd);
}

TEST(WindowTest, WaitCursorCoversFrameworkWindowsUntilTheLastEnd)
{
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, L"w", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr));
    // Laid out as WM_SETCURSOR expects: the hit-test code in the low word, the mouse message in
    // the high word.
    const LPARAM clientArea = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
    HCURSOR wait = ::LoadCursorW(nullptr, IDC_WAIT);
    {
        CWaitCursor outer;
        {
            CWaitCursor inner;
        }
        ::SetCursor(nullptr);
        // The inner object has ended but the outer has not, so the wait cursor must still be in
        // force. The cursor was cleared just before, so only this message can have put it back.
        EXPECT_TRUE(window.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(window.m_hWnd), clientArea));
        EXPECT_EQ(wait, ::GetCursor());
    }
    EXPECT_EQ(0, theApp.GetWaitCursorCount());
    ::SetCursor(nullptr);
    window.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(window.m_hWnd), clientArea);
    EXPECT_NE(wait, ::GetCursor());
}

// Stores the first string table with a numeric name and stops the enumeration by returning FALSE;
// tables with text names are passed over because the id arithmetic of the caller needs a number.
BOOL CALLBACK FirstStringBundle(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found)
{
    if (!IS_INTRESOURCE(name))
        return TRUE;
    *reinterpret_cast<UINT*>(found) = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
    return FALSE;
}

TEST(WindowTest, ResourcesComeFromTheChosenModuleWithTheProgramAsFallback)
{
    // A module with string tables of its own stands in for a language library.
    HMODULE library = ::LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(library);
    // The first string the library has.
    UINT bundle = 0;
    ::EnumResourceNamesW(library, MAKEINTRESOURCEW(6) /* RT_STRING */, &FirstStringBundle,
        reinterpret_cast<LONG_PTR>(&bundle));
    ASSERT_NE(0u, bundle);
    CString fromLibrary;
    // String tables hold 16 ids each and are numbered from 1: table 1 covers ids 0 to 15, table 7
    // covers 96 to 111. Not all 16 need exist, so the loop tries them until one loads.
    UINT probe = (bundle - 1) * 16;
    while (probe < bundle * 16 && !fromLibrary.LoadString(library, probe))
        ++probe;
    ASSERT_FALSE(fromLibrary.IsEmpty());
    AfxSetResourceHandle(library);
    CString text;
    EXPECT_TRUE(text.LoadString(probe));
    EXPECT_STREQ(fromLibrary.GetString(), text.GetString());
    // The lookup tries the chosen module first, so this must be an id that its tables do not have.
    EXPECT_TRUE(text.LoadString(IDS_GREETING));  // missing there: the program's own
    EXPECT_STREQ(L"Hello from the string table", text.GetString());
    CMenu menu;
    EXPECT_TRUE(menu.LoadMenu(IDR_TESTFRAME));
    // Null goes back to the program's own module. This must come before the library is released,
    // or later lookups would use a handle that is no longer valid.
    AfxSetResourceHandle(nullptr);
    EXPECT_EQ(AfxGetInstanceHandle(), AfxGetResourceHandle());
    ::FreeLibrary(library);
}

TEST(WindowTest, RunTimeClassesAnswerKindAndCreate)
{
    // Creates the frame object from its class description alone; no window is made, so a plain
    // delete is enough at the end.
    CObject* object = RUNTIME_CLASS(CFrameWnd)->CreateObject();
    ASSERT_NE(nullptr, object);
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CWnd)));
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CCmdTarget)));
    EXPECT_FALSE(object->IsKindOf(RUNTIME_CLASS(CWinThread)));
    EXPECT_STREQ("CFrameWnd", object->GetRuntimeClass()->m_lpszClassName);
    // A cast to an unrelated class answers null instead of a wrongly typed pointer.
    EXPECT_EQ(nullptr, DYNAMIC_DOWNCAST(CWinApp, object));
    delete object;
    EXPECT_EQ(nullptr, RUNTIME_CLASS(CWinThread)->CreateObject());  // no factory
    EXPECT_TRUE(theApp.IsKindOf(RUNTIME_CLASS(CWinThread)));
}

TEST(WindowTest, ThreadMessagesAndQuitReachTheLoop)
{
    // The message map is written out by hand because the map macros define members at namespace
    // scope, which a class inside a function does not allow.
    class CWorker : public CWinThread {
    public:
        std::atomic<int>* total = nullptr;
        BOOL InitInstance() override { return TRUE; }
        // The thread's exit code comes from here: the quit request carries 0, yet the test expects
        // 7.
        int ExitInstance() override { return 7; }
        afx_msg void OnAdd(WPARAM wParam, LPARAM) { *total += static_cast<int>(wParam); }
        afx_msg void OnStop(WPARAM, LPARAM) { ::PostQuitMessage(0); }
        static const AFX_MSGMAP* GetThisMessageMap()
        {
            using ThisClass = CWorker;
            static const AFX_MSGMAP_ENTRY entries[] = {
                ON_THREAD_MESSAGE(WM_APP + 5, &CWorker::OnAdd)
                ON_THREAD_MESSAGE(WM_APP + 6, &CWorker::OnStop)
                { 0, 0, 0, 0, nullptr }
            };
            // Linking to the base class's map lets messages not found here be looked up there.
            static const AFX_MSGMAP map = { &CWinThread::GetThisMessageMap, &entries[0] };
            return &map;
        }
        const AFX_MSGMAP* GetMessageMap() const override { return GetThisMessageMap(); }
    };

    std::atomic<int> total { 0 };
    auto* worker = new CWorker;
    worker->total = &total;
    // Keeps the object and its thread handle after the thread ends, as both are still needed
    // below; the test deletes the object itself.
    worker->m_bAutoDelete = FALSE;
    ASSERT_TRUE(worker->CreateThread());
    // The thread's queue exists once it has looked at it.
    for (int tries = 0; tries < 500 && !worker->PostThreadMessage(WM_APP + 5, 2, 0); ++tries)
        ::Sleep(10);
    worker->PostThreadMessage(WM_APP + 5, 3, 0);
    // Posted last and handled in order, so both additions, 2 and 3, are done before the thread
    // leaves its loop; hence the total of 5.
    worker->PostThreadMessage(WM_APP + 6, 0, 0);
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(worker->m_hThread, 10000));
    DWORD exitCode = 0;
    ::GetExitCodeThread(worker->m_hThread, &exitCode);
    EXPECT_EQ(7u, exitCode);
    EXPECT_EQ(5, total.load());
    delete worker;
}

TEST(WindowTest, NestedPumpLeavesTheQuitRequestForTheOuterLoop)
{
    ::PostQuitMessage(3);
    // The pump reports the quit but leaves it queued with its code. If an inner loop swallowed it,
    // the outer loop would never learn that it should end.
    EXPECT_FALSE(AfxPumpMessage());
    MSG msg;
    // Also takes the request out of the queue, so it cannot stop the pumping of a later test.
    ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(3u, msg.wParam);
}

BOOL CALLBACK CountWindow(HWND, LPARAM counter)
{
    ++*reinterpret_cast<int*>(counter);
    return TRUE;
}

int CountThreadWindows()
{
    // EnumThreadWindows reports top-level windows only; leaked child windows have to show up
    // through their own handles instead.
    int count = 0;
    ::EnumThreadWindows(::GetCurrentThreadId(), &CountWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

TEST(WindowTest, ThousandCreateDestroyCyclesLeakNoHandles)
{
    // The system's object counts where it keeps them (Wine answers zero);
    // in any case every handle a cycle made must be gone after it.
    const auto systemCounts = [] {
        return std::make_pair(::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS),
            ::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS));
    };
    struct Made {
        HWND window = nullptr;
        HWND list = nullptr;
        HMENU frameMenu = nullptr;
        HMENU popup = nullptr;
        HGDIOBJ pen = nullptr;
        HGDIOBJ brush = nullptr;
        HGDIOBJ bitmap = nullptr;
        // Counts how many of the recorded handles are still valid. A null handle adds nothing, so
        // a view cycle, which has no frame menu, can use the same structure.
        int Leaks() const
        {
            return ::IsWindow(window) + ::IsWindow(list) + ::IsMenu(frameMenu) + ::IsMenu(popup)
                + (::GetObjectType(pen) != 0) + (::GetObjectType(brush) != 0) + (::GetObjectType(bitmap) != 0);
        }
    };
    const auto draw = [](CWnd* window, Made& made) {
        CClientDC dc(window);
        CPen pen(PS_SOLID, 1, RGB(1, 2, 3));
        CBrush brush(RGB(4, 5, 6));
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&dc, 8, 8);
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        // The previous objects are kept and selected back below, because an object still selected
        // into a device context cannot be deleted properly and would count as a leak.
        CBitmap* oldBitmap = memory.SelectObject(&bitmap);
        CPen* oldPen = dc.SelectObject(&pen);
        CBrush* oldBrush = dc.SelectObject(&brush);
        dc.Rectangle(CRect(0, 0, 5, 5));
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
        memory.SelectObject(oldBitmap);
        // Handles are copied out while the wrappers still own them; the wrappers release them when
        // the lambda ends, and only the copies remain to be checked.
        made.pen = pen.m_hObject;
        made.brush = brush.m_hObject;
        made.bitmap = bitmap.m_hObject;
        CMenu popup;
        popup.CreatePopupMenu();
        popup.AppendMenu(MF_STRING, 1, L"item");
        made.popup = popup.m_hMenu;
    };
    // A view with its list control inside a host window.
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr));
    const auto viewCycle = [&](Made& made) {
        // A local object: leaving the lambda destroys the view and its list, also on the early
        // return.
        CTestView view;
        if (!view.CreateEx(0, nullptr, nullptr, WS_CHILD, CRect(0, 0, 200, 200), &host, 1))
            return;
        made.window = view.m_hWnd;
        made.list = view.list.m_hWnd;
        draw(&view, made);
        view.GetDlgItem(kListId);  // a permanent object, no temporary
        CWnd::FromHandle(::GetDesktopWindow());  // a temporary, freed by the idle pass
    };
    // A top-level frame with menu, accelerators and view (slow to make under Wine).
    const auto frameCycle = [&](Made& made) {
        auto* frame = new CTestFrame;
        if (!frame->LoadFrame(IDR_TESTFRAME, WS_OVERLAPPEDWINDOW))
            return;
        made.window = frame->m_hWnd;
        made.list = frame->view->list.m_hWnd;
        made.frameMenu = ::GetMenu(frame->m_hWnd);
        draw(frame, made);
        frame->GetMenu()->GetSubMenu(0);  // a temporary view of the bar
        frame->DestroyWindow();           // deletes the frame and its view
    };

    Made made;
    // One cycle of each kind runs before the baseline is taken, so things made once on first use,
    // such as window classes, do not look like leaks.
    viewCycle(made);
    frameCycle(made);
    AfxDeleteTempObjects();
    const auto before = systemCounts();
    const size_t mapped = AfxMappedWindowCount_();
    const int windows = CountThreadWindows();
    const int destroyedBefore = CTestFrame::destroyed;
    int leaks = 0;
    for (int i = 0; i < 1000; ++i) {
        // Cleared each time, so a cycle that failed early leaves nulls for the assertion instead
        // of handles from the turn before.
        made = Made {};
        viewCycle(made);
        ASSERT_TRUE(made.window && made.list);
        leaks += made.Leaks();
        // True for i = 0, 100 and so on up to 900, ten times in all. It does the work of the idle
        // pass, which does not run here, so temporary objects do not pile up.
        if (i % 100 == 0)
            ::SendMessageW(host.m_hWnd, WM_NULL, 0, 0), AfxDeleteTempObjects();
    }
    for (int i = 0; i < 20; ++i) {
        made = Made {};
        frameCycle(made);
        ASSERT_TRUE(made.window && made.frameMenu);
        leaks += made.Leaks();
    }
    AfxDeleteTempObjects();
    EXPECT_EQ(0, leaks);
    // The warm-up frame came before destroyedBefore was read, so exactly the 20 frames of the loop
    // count.
    EXPECT_EQ(20, CTestFrame::destroyed - destroyedBefore);
    EXPECT_EQ(mapped, AfxMappedWindowCount_());
    EXPECT_EQ(windows, CountThreadWindows());
    EXPECT_TRUE(AfxState().temporaryWindows.empty());
    EXPECT_TRUE(AfxState().temporaryMenus.empty());
    EXPECT_TRUE(AfxState().temporaryDCs.empty());
    const auto after = systemCounts();
    EXPECT_EQ(before.first, after.first) << "GDI objects";
    EXPECT_EQ(before.second, after.second) << "USER objects";
    MSG quit;
    // Removes quit requests that may be left from the windows destroyed above, so that they cannot
    // end the pumping of a later test.
    while (::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

TEST(WindowTest, ClassRegistrationKeepsAnExistingClass)
{
    WNDCLASSW windowClass {};
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = AfxGetInstanceHandle();
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = L"FrameworkRegisteredClass";
    EXPECT_TRUE(AfxRegisterClass(&windowClass));
    // A different style makes the two registrations distinguishable: if the second replaced the
    // first, the class would report CS_HREDRAW below.
    windowClass.style = CS_HREDRAW;
    EXPECT_TRUE(AfxRegisterClass(&windowClass)); // already there: left as it was
    WNDCLASSW found {};
    ASSERT_TRUE(::GetClassInfoW(AfxGetInstanceHandle(), L"FrameworkRegisteredClass", &found));
    EXPECT_EQ(static_cast<UINT>(CS_DBLCLKS), found.style);
    ::UnregisterClassW(L"FrameworkRegisteredClass", AfxGetInstanceHandle());

    // A class name the system would refuse (longer than 256 characters)
    // hangs Wine's registration, so only the missing class stands in here.
    EXPECT_FALSE(AfxRegisterClass(nullptr));
    windowClass.lpszClassName = nullptr;
    EXPECT_FALSE(AfxRegisterClass(&windowClass));
}

TEST(WindowTest, ResourceExceptionIsCaughtAsTheFrameworkExceptionAndDeleted)
{
    bool caught = false;
    try {
        // Throws a pointer to an exception object, so the handler catches by pointer to the base
        // class and has to release the object itself.
        AfxThrowResourceException();
    } catch (CException* exception) {
        caught = true;
        EXPECT_TRUE(exception->IsKindOf(RUNTIME_CLASS(CResourceException)));
        wchar_t message[128] {};
        EXPECT_TRUE(exception->GetErrorMessage(message, 128));
        EXPECT_STRNE(L"", message);
        // Comes after the last use, since the object may be gone once this returns.
        exception->Delete();
    }
    EXPECT_TRUE(caught);
}

TEST(WindowTest, ModelessDisablesAreCountedUntilTheirEnd)
{
    CWinApp* app = AfxGetApp();
    ASSERT_NE(nullptr, app);
    // The application object is shared by the whole process, so the counts are compared with where
    // they stood.
    const int before = app->GetModelessDisableCount();
    app->EnableModeless(FALSE);
    app->EnableModeless(FALSE);
    EXPECT_EQ(before + 2, app->GetModelessDisableCount());
    app->EnableModeless(TRUE);
    app->EnableModeless(TRUE);
    EXPECT_EQ(before, app->GetModelessDisableCount());
    // Without a floor the count would fall below its start, and a later disable would then be
    // cancelled out.
    app->EnableModeless(TRUE); // an end without a begin changes nothing
    EXPECT_EQ(before, app->GetModelessDisableCount());
}

} // namespace
