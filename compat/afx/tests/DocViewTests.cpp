/*
 * Builds a small single-document application, with a document, a splitter frame and two views, and
 * checks how commands, titles, recent files and bars behave in it. The fixture sends the New
 * command, which makes the document and frame through a template, and closes the frame after the
 * test. Commands sent to the frame go to the active view, then its document, the frame and the
 * application, and handlers leave a name or a count that shows who ran. Everything happens on one
 * thread, so tests pump messages and call the idle step themselves. The application object and its
 * template live on from one test to the next.
 */
#include "compat/afx/Afx.h"

#include "DocViewTestIds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Tests clear it before a command that may not run, so an empty string then means that no handler
// was reached.
std::wstring g_who;  // which object handled the last ID_TEST_WHO or ID_TEST_DOC_ONLY

class CDocViewApp : public CWinApp {
public:
    CDocViewApp() : CWinApp(L"FrameworkDocViewTests") {}
    DECLARE_MESSAGE_MAP()
};

// These entries are the last stop of the command routing. The one for Open also keeps its tool bar
// button enabled, as a command without a handler is greyed in the idle pass.
BEGIN_MESSAGE_MAP(CDocViewApp, CWinApp)
    ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)
END_MESSAGE_MAP()

CDocViewApp theApp;

class CArchiveTestDoc : public CDocument {
    // Lets the template create the document from its runtime class alone.
    DECLARE_DYNCREATE(CArchiveTestDoc)
public:
    int opened = 0;
    int cleared = 0;
    std::wstring contents;

    BOOL OnOpenDocument(const wchar_t* path) override
    {
        // The base call comes first because it empties the document through DeleteContents;
        // contents set before it would be lost. If it fails, the counter and the views are left as
        // they are.
        if (!CDocument::OnOpenDocument(path))
            return FALSE;
        ++opened;
        // Stores the path and not the file's bytes; the views only test whether it is empty.
        contents = path;
        // A null sender leaves no view out, so both panes are refreshed.
        UpdateAllViews(nullptr);
        return TRUE;
    }
    // Runs whenever the document is emptied for reuse, so it must also cope with being called on
    // an empty one.
    void DeleteContents() override
    {
        ++cleared;
        contents.clear();
    }

protected:
    afx_msg void OnDocOnly() { g_who = L"document"; }
    afx_msg void OnWho() { g_who = L"document"; }
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CArchiveTestDoc, CDocument)
BEGIN_MESSAGE_MAP(CArchiveTestDoc, CDocument)
    ON_COMMAND(ID_TEST_DOC_ONLY, &CArchiveTestDoc::OnDocOnly)
    ON_COMMAND(ID_TEST_WHO, &CArchiveTestDoc::OnWho)
END_MESSAGE_MAP()

// The template's view, never made: the frame builds its own panes.
class CDummyView : public CView {
    DECLARE_DYNCREATE(CDummyView)
};
IMPLEMENT_DYNCREATE(CDummyView, CView)

class CFolderTreeView : public CTreeView {
    DECLARE_DYNCREATE(CFolderTreeView)
public:
    // Ignores the hint and rebuilds the tree from nothing, so repeated updates cannot add an item
    // twice.
    void OnUpdate(CView*, LPARAM, CObject*) override
    {
        CTreeCtrl& tree = GetTreeCtrl();
        tree.DeleteAllItems();
        // The cast relies on the template, which pairs these views with this document class only.
        auto* document = static_cast<CArchiveTestDoc*>(GetDocument());
        // A new document has no contents, so the tree stays empty until a file is opened.
        if (document && !document->contents.empty())
            tree.InsertItem(document->GetTitle());
    }

protected:
    afx_msg void OnWho() { g_who = L"tree"; }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CFolderTreeView, CTreeView)
BEGIN_MESSAGE_MAP(CFolderTreeView, CTreeView)
    ON_COMMAND(ID_TEST_WHO, &CFolderTreeView::OnWho)
END_MESSAGE_MAP()

class CFileListView : public CListView {
    DECLARE_DYNCREATE(CFileListView)
public:
    int marks = 0;

    // Can run again on the same view when another file is opened in the reused document, so it
    // must not add its columns twice.
    void OnInitialUpdate() override
    {
        CListCtrl& list = GetListCtrl();
        // Clears all the bits of the view type before setting report mode, as the types share one
        // field and are not separate flags.
        ModifyStyle(LVS_TYPEMASK, LVS_REPORT);
        if (!list.GetHeaderCtrl() || ::SendMessageW(list.GetHeaderCtrl(), HDM_GETITEMCOUNT, 0, 0) == 0) {
            list.InsertColumn(0, L"Name", LVCFMT_LEFT, 200);
            list.InsertColumn(1, L"Path", LVCFMT_LEFT, 300);
        }
        // Comes last because the base version calls OnUpdate, which writes to the second column
        // and needs it to exist.
        CListView::OnInitialUpdate();
    }
    void OnUpdate(CView*, LPARAM, CObject*) override
    {
        CListCtrl& list = GetListCtrl();
        list.DeleteAllItems();
        auto* document = static_cast<CArchiveTestDoc*>(GetDocument());
        if (document && !document->contents.empty()) {
            list.InsertItem(0, document->GetTitle());
            list.SetItemText(0, 1, document->GetPathName());
        }
    }

protected:
    afx_msg void OnWho() { g_who = L"list"; }
    afx_msg void OnMark() { ++marks; }
    // Greys the tool bar button and also makes the framework drop the command, so OnLocked must
    // not run.
    afx_msg void OnUpdateLocked(CCmdUI* state) { state->Enable(FALSE); }
    afx_msg void OnLocked() { g_who = L"locked ran"; }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CFileListView, CListView)
BEGIN_MESSAGE_MAP(CFileListView, CListView)
    ON_COMMAND(ID_TEST_WHO, &CFileListView::OnWho)
    ON_COMMAND(ID_TEST_MARK, &CFileListView::OnMark)
    ON_COMMAND(ID_TEST_LOCKED, &CFileListView::OnLocked)
    ON_UPDATE_COMMAND_UI(ID_TEST_LOCKED, &CFileListView::OnUpdateLocked)
END_MESSAGE_MAP()

const UINT kIndicators[] = { ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM };

class CTestMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CTestMainFrame)
public:
    CToolBar m_wndToolBar;
    CStatusBar m_wndStatusBar;
    CSplitterWnd m_wndSplitter;

protected:
    // Returning -1 stops the creation of the frame, so a bar that cannot be made fails the test's
    // set-up instead of leaving a partial window.
    afx_msg int OnCreate(LPCREATESTRUCTW cs)
    {
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY)
            || !m_wndToolBar.LoadToolBar(IDR_DOCFRAME))
            return -1;
        // The first indicator is a separator and becomes the message pane 0; the Caps Lock and Num
        // Lock panes are 1 and 2.
        if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(kIndicators, 3))
            return -1;
        return 0;
    }
    // Replaces the default, which would create the template's own view class. One row and two
    // columns are made, and each pane needs a view before the splitter is shown.
    BOOL OnCreateClient(LPCREATESTRUCTW, CCreateContext* context) override
    {
        if (!m_wndSplitter.CreateStatic(this, 1, 2))
            return FALSE;
        // The context carries the new document, which is how both views become attached to the
        // same one. The second pane is created only if the first succeeds.
        return m_wndSplitter.CreateView(0, 0, RUNTIME_CLASS(CFolderTreeView), CSize(180, 100), context)
            && m_wndSplitter.CreateView(0, 1, RUNTIME_CLASS(CFileListView), CSize(100, 100), context);
    }
    afx_msg void OnWho() { g_who = L"frame"; }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CTestMainFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CTestMainFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_COMMAND(ID_TEST_WHO, &CTestMainFrame::OnWho)
END_MESSAGE_MAP()

// A temporary file that goes away with the object.
struct TempFile {
    explicit TempFile(const wchar_t* name)
    {
        // The system returns this folder with a trailing backslash, so the name can be appended
        // directly.
        wchar_t folder[MAX_PATH];
        ::GetTempPathW(MAX_PATH, folder);
        path = std::wstring(folder) + name;
        // Empties a file left over from an earlier run. The handle is closed at once, so the
        // document can open the file without a sharing conflict.
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ::CloseHandle(file);
    }
    ~TempFile() { ::DeleteFileW(path.c_str()); }
    std::wstring path;
};

// Empties the queue and returns without waiting for more. It also removes a WM_QUIT left by
// closing the main window, which would otherwise remain for the next test.
void Pump()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

class DocViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object outlives each test, so a second registration would leave it with
        // two templates. The application takes ownership of the one made here.
        static bool once = false;
        if (!once) {
            once = true;
            theApp.SetRegistryKey(L"Mekto Framework Tests");
            theApp.AddDocTemplate(new CSingleDocTemplate(IDR_DOCFRAME, RUNTIME_CLASS(CArchiveTestDoc),
                RUNTIME_CLASS(CTestMainFrame), RUNTIME_CLASS(CDummyView)));
        }
        // A null entry name deletes the whole section, so paths saved by an earlier test are gone
        // before the list is loaded below.
        theApp.WriteProfileString(L"Recent File List", nullptr, nullptr);
        theApp.LoadStdProfileSettings(4);
        theApp.m_nCmdShow = SW_SHOWNORMAL;
        ::SendMessageW(nullptr, WM_NULL, 0, 0);
        // File > New through the command, as the menu sends it.
        CWinApp* app = &theApp;
        app->OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr);
        // Null when the main window is missing or of another class, and the check below then stops
        // the test before it uses the pointer.
        frame = DYNAMIC_DOWNCAST(CTestMainFrame, theApp.m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        Pump();
    }
    void TearDown() override
    {
        // Closing destroys the frame, and the frame object deletes itself; `frame` must not be
        // used after this.
        if (theApp.m_pMainWnd)
            theApp.m_pMainWnd->SendMessage(WM_CLOSE);
        Pump();
    }
    // Sent, not posted, so the handler has finished when the call returns and the tests can check
    // its effect at once.
    void Command(UINT id) { frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    // The framework updates the buttons of its bars in the first idle step, which does not come by
    // itself here, as no message loop is running.
    void Idle() { theApp.OnIdle(0); }
    CArchiveTestDoc* Document() { return static_cast<CArchiveTestDoc*>(frame->GetActiveDocument()); }
    CString Title()
    {
        CString title;
        frame->GetWindowText(title);
        return title;
    }

    CTestMainFrame* frame = nullptr;
};

TEST_F(DocViewTest, NewDocumentBuildsTheFrameWithSplitterBarsAndTitle)
{
    ASSERT_TRUE(frame->IsWindowVisible());
    EXPECT_EQ(Title(), CString(L"Untitled - Archive Browser"));  // no document name in the template
    auto* tree = DYNAMIC_DOWNCAST(CFolderTreeView, frame->m_wndSplitter.GetPane(0, 0));
    auto* list = DYNAMIC_DOWNCAST(CFileListView, frame->m_wndSplitter.GetPane(0, 1));
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(tree->GetDocument(), Document());
    EXPECT_EQ(list->GetDocument(), Document());
    EXPECT_EQ(frame->GetActiveView(), tree);  // the first pane starts active
    EXPECT_EQ(list->GetStyle() & LVS_TYPEMASK, static_cast<DWORD>(LVS_REPORT));  // its first update ran

    // Tool bar on top, status bar at the bottom, the splitter between them.
    CRect client, toolRect, statusRect, splitRect;
    frame->GetClientRect(&client);
    frame->m_wndToolBar.GetWindowRect(&toolRect);
    frame->m_wndStatusBar.GetWindowRect(&statusRect);
    frame->m_wndSplitter.GetWindowRect(&splitRect);
    // Window rectangles are in screen coordinates; they are converted so that they can be compared
    // with the client area.
    frame->ScreenToClient(&toolRect);
    frame->ScreenToClient(&statusRect);
    frame->ScreenToClient(&splitRect);
    // The edges must meet exactly: a gap or an overlap between bar, splitter and status bar fails
    // one of these four checks.
    EXPECT_EQ(toolRect.top, 0);
    EXPECT_EQ(splitRect.top, toolRect.bottom);
    EXPECT_EQ(splitRect.bottom, statusRect.top);
    EXPECT_EQ(statusRect.bottom, client.bottom);
    int width = 0, minimum = 0;
    frame->m_wndSplitter.GetColumnInfo(0, width, minimum);
    // The width asked for when the first pane was created.
    EXPECT_EQ(width, 180);

    // Separators count as buttons, so the command in the last place has index 4.
    EXPECT_EQ(frame->m_wndToolBar.GetCount(), 5);
    EXPECT_EQ(frame->m_wndToolBar.GetItemID(1), 0u);  // separator
    EXPECT_EQ(frame->m_wndToolBar.CommandToIndex(ID_TEST_MARK), 4);
    EXPECT_EQ(frame->m_wndStatusBar.GetCount(), 3);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(1), CString(L"CAP"));
}

TEST_F(DocViewTest, RecentFileCommandOpensTheDocumentAndAMissingFileLeavesTheList)
{
    TempFile first(L"afx-docview-first.arc");
    TempFile second(L"afx-docview-second.arc");
    CArchiveTestDoc* document = Document();
    ASSERT_NE(document, nullptr);

    theApp.AddToRecentFileList(first.path.c_str());
    // The first recent-file command opens the newest entry, the one just added.
    Command(ID_FILE_MRU_FILE1);
    EXPECT_EQ(Document(), document);  // one document, reused
    EXPECT_EQ(document->opened, 1);
    EXPECT_EQ(document->GetPathName().CompareNoCase(first.path.c_str()), 0);
    EXPECT_EQ(Title(), CString(L"afx-docview-first.arc - Archive Browser"));
    auto* list = static_cast<CFileListView*>(frame->m_wndSplitter.GetPane(0, 1));
    ASSERT_EQ(list->GetListCtrl().GetItemCount(), 1);
    EXPECT_EQ(list->GetListCtrl().GetItemText(0, 0), CString(L"afx-docview-first.arc"));

    // The second file goes first in the list; the menu shows both, numbered.
    theApp.OpenDocumentFile(second.path.c_str());
    ASSERT_EQ(theApp.m_pRecentFileList->GetCount(), 2);
    EXPECT_EQ((*theApp.m_pRecentFileList)[0].CompareNoCase(second.path.c_str()), 0);
    CMenu* file = frame->GetMenu()->GetSubMenu(0);
    // The frame brings a menu up to date just before it opens, so this message makes it write the
    // recent names into the File menu without showing it.
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->m_hMenu), 0);
    wchar_t text[MAX_PATH + 8] = {};
    ::GetMenuStringW(file->m_hMenu, ID_FILE_MRU_FILE1 + 1, text, MAX_PATH + 8, MF_BYCOMMAND);
    // The entry at index 1 is numbered 2, with the digit as its access key.
    EXPECT_EQ(std::wstring(text).substr(0, 3), L"&2 ");
    // Searches for the name only, as a long path may be shown shortened.
    EXPECT_NE(std::wstring(text).find(L"afx-docview-first.arc"), std::wstring::npos);
    EXPECT_EQ(::GetMenuState(file->m_hMenu, ID_APP_EXIT, MF_BYCOMMAND) & MF_GRAYED, 0u);

    // A listed file that is gone: nothing opens, the document stays, the entry leaves.
    {
        // The file is deleted at the end of this block, while its entry stays at the top of the
        // list.
        TempFile gone(L"afx-docview-gone.arc");
        theApp.AddToRecentFileList(gone.path.c_str());
    }
    Command(ID_FILE_MRU_FILE1);
    EXPECT_EQ(Document(), document);
    EXPECT_EQ(document->GetPathName().CompareNoCase(second.path.c_str()), 0);
    // The list had grown to three entries; the failed opening removed the one that is gone.
    EXPECT_EQ(theApp.m_pRecentFileList->GetCount(), 2);
}

TEST_F(DocViewTest, RecentListRoundTripsThroughTheProfile)
{
    TempFile first(L"afx-docview-a.arc");
    TempFile second(L"afx-docview-b.arc");
    theApp.OpenDocumentFile(first.path.c_str());
    theApp.OpenDocumentFile(second.path.c_str());
    theApp.OpenDocumentFile(first.path.c_str());  // moves up, not listed twice
    theApp.SaveStdProfileSettings();

    EXPECT_EQ(theApp.GetProfileString(L"Recent File List", L"File1").CompareNoCase(first.path.c_str()), 0);
    EXPECT_EQ(theApp.GetProfileString(L"Recent File List", L"File2").CompareNoCase(second.path.c_str()), 0);
    // Opening the first file again moved its entry, so only two are saved and the third key stays
    // empty.
    EXPECT_TRUE(theApp.GetProfileString(L"Recent File List", L"File3").IsEmpty());

    // Reads the list back from the profile, so the checks below see what was saved and not what
    // was still in memory.
    theApp.LoadStdProfileSettings(4);
    ASSERT_EQ(theApp.m_pRecentFileList->GetCount(), 2);
    EXPECT_EQ((*theApp.m_pRecentFileList)[1].CompareNoCase(second.path.c_str()), 0);

    // A shorter list removes the stale entries it no longer holds.
    theApp.m_pRecentFileList->Remove(1);
    theApp.SaveStdProfileSettings();
    // Saving must also delete keys beyond the present length, or the removed file would return at
    // the next load.
    EXPECT_TRUE(theApp.GetProfileString(L"Recent File List", L"File2").IsEmpty());
}

TEST_F(DocViewTest, CommandsReachTheActiveViewFirstThenDocumentFrameAndPanesCycle)
{
    auto* tree = frame->m_wndSplitter.GetPane(0, 0);
    auto* list = frame->m_wndSplitter.GetPane(0, 1);
    g_who.clear();
    Command(ID_TEST_WHO);
    // Tree, document and frame all handle this command; the tree gets it because the active view
    // is asked first.
    EXPECT_EQ(g_who, L"tree");

    Command(ID_NEXT_PANE);
    EXPECT_EQ(frame->GetActiveView(), list);
    Command(ID_TEST_WHO);
    EXPECT_EQ(g_who, L"list");
    Command(ID_NEXT_PANE);  // wraps around
    EXPECT_EQ(frame->GetActiveView(), tree);
    Command(ID_PREV_PANE);
    // Going back from the first of the two panes wraps to the last.
    EXPECT_EQ(frame->GetActiveView(), list);

    // What the view does not handle goes to its document.
    g_who.clear();
    Command(ID_TEST_DOC_ONLY);
    EXPECT_EQ(g_who, L"document");

    // A click on the other pane makes it the active view.
    tree->SendMessage(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(frame->m_hWnd), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    // Activation follows the mouse message alone; no command was sent.
    EXPECT_EQ(frame->GetActiveView(), tree);
}

TEST_F(DocViewTest, BarsFollowTheirCommandsAndUpdateHandlers)
{
    CToolBar& tools = frame->m_wndToolBar;
    CRect before;
    frame->m_wndSplitter.GetWindowRect(&before);

    Command(ID_VIEW_TOOLBAR);
    EXPECT_FALSE(tools.IsWindowVisible());
    CRect hidden;
    frame->m_wndSplitter.GetWindowRect(&hidden);
    EXPECT_LT(hidden.top, before.top);  // the panes take the bar's room
    CTestCmdUI state;
    state.m_nID = ID_VIEW_TOOLBAR;
    // Asks for the command's state through the same routing as the command itself. The check mark
    // is 0 because the bar is hidden.
    frame->OnCmdMsg(ID_VIEW_TOOLBAR, CN_UPDATE_COMMAND_UI, &state, nullptr);
    EXPECT_EQ(state.m_nCheck, 0);

    Command(ID_VIEW_TOOLBAR);
    EXPECT_TRUE(tools.IsWindowVisible());
    CRect shown;
    frame->m_wndSplitter.GetWindowRect(&shown);
    EXPECT_EQ(shown.top, before.top);

    // The idle pass: a disabled command greys its button, one without a
    // handler in the routing (the list view is not active) too.
    Idle();
    // Only the list view handles this command, and the tree is active, so no handler is found and
    // the button is greyed. Making the list active enables it in the next idle step.
    EXPECT_FALSE(tools.SendMessage(TB_ISBUTTONENABLED, ID_TEST_MARK));
    Command(ID_NEXT_PANE);
    Idle();
    EXPECT_TRUE(tools.SendMessage(TB_ISBUTTONENABLED, ID_TEST_MARK));
    // A handler exists on the route, but the update handler disables it.
    EXPECT_FALSE(tools.SendMessage(TB_ISBUTTONENABLED, ID_TEST_LOCKED));
    EXPECT_TRUE(tools.SendMessage(TB_ISBUTTONENABLED, ID_FILE_OPEN));

    // A press of a button is a command from the bar; a disabled one is dropped.
    auto* list = static_cast<CFileListView*>(frame->m_wndSplitter.GetPane(0, 1));
    // A window handle in the last parameter marks the command as coming from a control, unlike the
    // menu commands sent by the helper.
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TEST_MARK, BN_CLICKED), reinterpret_cast<LPARAM>(tools.m_hWnd));
    EXPECT_EQ(list->marks, 1);
    g_who.clear();
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_TEST_LOCKED, BN_CLICKED), reinterpret_cast<LPARAM>(tools.m_hWnd));
    // The frame must check the state again when the command arrives, and not rely on the button
    // being grey.
    EXPECT_TRUE(g_who.empty());

    // The status bar: its command hides it, the message pane shows prompts.
    Command(ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(frame->m_wndStatusBar.IsWindowVisible());
    Command(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(frame->m_wndStatusBar.IsWindowVisible());
    frame->SetMessageText(ID_TEST_MARK);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), CString(L"Marks the item"));
    // Zero brings back the idle text.
    frame->SetMessageText(0U);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), CString(L"Ready"));

    // Tool tips take the part after the line break.
    NMTTDISPINFOW tip {};
    tip.hdr.hwndFrom = reinterpret_cast<HWND>(tools.SendMessage(TB_GETTOOLTIPS));
    tip.hdr.idFrom = ID_TEST_MARK;
    tip.hdr.code = TTN_GETDISPINFOW;
    // The frame answers the tool tip's request by pointing lpszText at the text, which is why that
    // pointer is checked before it is compared.
    frame->SendMessage(WM_NOTIFY, ID_TEST_MARK, reinterpret_cast<LPARAM>(&tip));
    ASSERT_NE(tip.lpszText, nullptr);
    EXPECT_STREQ(tip.lpszText, L"Mark");
}

class CNameForm : public CFormView {
    DECLARE_DYNCREATE(CNameForm)
public:
    CNameForm() : CFormView(IDD_TEST_FORM) {}
    CString name = L"first value";

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, IDC_FORM_NAME, name); }
};
IMPLEMENT_DYNCREATE(CNameForm, CFormView)

TEST(FormViewTest, FormFromATemplateFillsItsControlsOnTheFirstUpdate)
{
    // Made with new because a frame deletes itself when its window is destroyed; a local object
    // would be destroyed twice.
    auto* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, L"Form", WS_OVERLAPPEDWINDOW, CRect(10, 10, 400, 300)));
    CCreateContext context;
    // Only the view class is set, so the form has to work without a document.
    context.m_pNewViewClass = RUNTIME_CLASS(CNameForm);
    auto* form = DYNAMIC_DOWNCAST(CNameForm, frame->CreateView(&context));
    ASSERT_NE(form, nullptr);
    // The frame gives the area left over by the bars to the child with this id, so the form can
    // fill the window.
    EXPECT_EQ(form->GetDlgCtrlID(), AFX_IDW_PANE_FIRST);
    EXPECT_TRUE(form->GetStyle() & WS_CHILD);
    EXPECT_EQ(form->GetParent(), frame);
    // Sends the first update to the form, which is what copies the member into the control. FALSE
    // leaves the frame hidden.
    frame->InitialUpdateFrame(nullptr, FALSE);
    CString text;
    form->GetDlgItemText(IDC_FORM_NAME, text);
    EXPECT_EQ(text, CString(L"first value"));
    CRect client, pane;
    frame->GetClientRect(&client);
    form->GetClientRect(&pane);
    // The form has a border on both sides: with one of 1 pixel, a client area of 380 leaves 378.
    EXPECT_EQ(pane.Width(), client.Width() - 2 * ::GetSystemMetrics(SM_CXBORDER));  // fills the frame
    frame->DestroyWindow();  // frame and form delete themselves
}

// Leaves the window up for a screenshot when MEKTO_SCREENSHOT_HOLD names a
// number of message-pump rounds (the host takes the picture meanwhile).
TEST_F(DocViewTest, ScreenshotHold)
{
    const char* hold = std::getenv("MEKTO_SCREENSHOT_HOLD");
    if (!hold)
        GTEST_SKIP() << "only for taking screenshots";
    TempFile file(L"sample.arc");
    theApp.OpenDocumentFile(file.path.c_str());
    frame->MoveWindow(20, 20, 800, 500);
    Command(ID_NEXT_PANE);
    // Each round sleeps 10 ms, so 500 rounds hold the window for at least 5 seconds. Text that is
    // not a number gives no rounds.
    for (int round = 0; round < std::atoi(hold); ++round) {
        Idle();
        Pump();
        ::Sleep(10);
    }
}

} // namespace
