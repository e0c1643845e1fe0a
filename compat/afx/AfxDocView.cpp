/*
 * Connects documents with their views and frames, handles the application's file commands and
 * recent-file list, and lays out the panes of a static splitter.
 * CSingleDocTemplate::OpenDocumentFile is the main path: it creates or reuses the one document,
 * builds a frame if needed, loads the data and only then runs the initial update. Document and
 * views hold plain pointers to each other, which AddView, RemoveView and both destructors keep in
 * step. A command a view does not handle goes on to its document and then to the template.
 */
#include "compat/afx/AfxDocView.h"

#include "compat/afx/AfxFileDialog.h"
#include "compat/afx/AfxState.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CCtrlView, CView)
IMPLEMENT_DYNCREATE(CListView, CCtrlView)
IMPLEMENT_DYNCREATE(CTreeView, CCtrlView)
IMPLEMENT_DYNAMIC(CFormView, CView)
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)
IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

// ---------------------------------------------------------------- document

CDocument::~CDocument()
{
    // Views outliving their document must not reach back into it.
    for (CView* view : m_viewList)
        view->m_pDocument = nullptr;
    // RemoveDocument is virtual, so a CSingleDocTemplate also clears m_pOnlyDoc and does not reuse
    // a deleted document.
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

BOOL CDocument::OnNewDocument()
{
    DeleteContents();
    // An empty path marks a document that has no file yet; SaveModified then shows the title in
    // its question.
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const wchar_t* path)
{
    // Reading the file is the derived document's business; the base only
    // refuses a file that cannot be opened.
    HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    ::CloseHandle(file);
    // The old content is dropped only once the new file could be opened, so a missing file leaves
    // the current document as it was.
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(const wchar_t*)
{
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument()
{
    // Closing the frames destroys the views, which leave the list.
    const std::vector<CView*> views = m_viewList;
    for (CView* view : views) {
        if (CFrameWnd* frame = view->GetParentFrame(); frame && frame->m_hWnd)
            frame->DestroyWindow();
    }
    DeleteContents();
    if (m_bAutoDelete)
        delete this;
}

// TRUE means the caller may go on to replace the document. Cancel gives FALSE, No gives TRUE and
// gives up the changes, and Yes passes on the result of the save.
BOOL CDocument::SaveModified()
{
    if (!IsModified())
        return TRUE;
    CString prompt;
    prompt.Format(L"Save changes to %s?", (m_strPathName.IsEmpty() ? m_strTitle : m_strPathName).GetString());
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        return OnSaveDocument(m_strPathName);
    default:
        return TRUE;
    }
}

void CDocument::SetTitle(const wchar_t* title)
{
    m_strTitle = title ? title : L"";
    UpdateFrameCounts();
}

void CDocument::SetPathName(const wchar_t* path, BOOL addToRecent)
{
    wchar_t full[MAX_PATH * 4];
    const DWORD length = ::GetFullPathNameW(path, static_cast<DWORD>(std::size(full)), full, nullptr);
    // GetFullPathNameW returns 0 on failure and the required size when the buffer is too small; in
    // both cases the path is kept as given.
    m_strPathName = length > 0 && length < std::size(full) ? full : path;
    // The title is the part behind the last separator of either kind. In C:\data\notes.txt that
    // separator is at 7, so Mid(8) gives notes.txt. Without a separator both searches give -1 and
    // the whole name is used.
    const int slash = std::max(m_strPathName.ReverseFind(L'\\'), m_strPathName.ReverseFind(L'/'));
    SetTitle(m_strPathName.Mid(slash + 1));
    if (addToRecent) {
        if (CWinApp* app = AfxGetApp())
            app->AddToRecentFileList(m_strPathName);
    }
}

void CDocument::AddView(CView* view)
{
    // A view listed twice would be updated twice, and RemoveView would take out only one of the
    // entries.
    if (!view || std::find(m_viewList.begin(), m_viewList.end(), view) != m_viewList.end())
        return;
    m_viewList.push_back(view);
    view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view)
{
    const auto found = std::find(m_viewList.begin(), m_viewList.end(), view);
    if (found == m_viewList.end())
        return;
    m_viewList.erase(found);
    // With the back pointer cleared, ~CView does not call RemoveView again.
    view->m_pDocument = nullptr;
}

POSITION CDocument::GetFirstViewPosition() const
{
    // A POSITION here is the view's index plus one, which leaves null free to mean the end of the
    // walk.
    return m_viewList.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<INT_PTR>(1));
}

CView* CDocument::GetNextView(POSITION& position) const
{
    // A null position wraps to the largest size_t here; the test below catches it before the index
    // is used.
    const size_t index = static_cast<size_t>(reinterpret_cast<INT_PTR>(position)) - 1;
    if (!position || index >= m_viewList.size()) {
        position = nullptr;
        return nullptr;
    }
    // With two views the walk starts at 1, returns view 0 and moves to 2, then returns view 1 and
    // becomes null.
    position = index + 1 < m_viewList.size() ? reinterpret_cast<POSITION>(static_cast<INT_PTR>(index + 2)) : nullptr;
    return m_viewList[index];
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, CObject* hintObject)
{
    // The loop runs over a copy, because an OnUpdate that adds or removes views changes m_viewList
    // and would invalidate its iterators. A null sender matches no view, so all of them are
    // updated.
    const std::vector<CView*> views = m_viewList;
    for (CView* view : views) {
        if (view != sender)
            view->OnUpdate(sender, hint, hintObject);
    }
}

void CDocument::UpdateFrameCounts()
{
    for (CView* view : m_viewList) {
        if (CFrameWnd* frame = view->GetParentFrame(); frame && frame->m_hWnd)
            frame->OnUpdateFrameTitle(TRUE);
    }
}

BOOL CDocument::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    if (CCmdTarget::OnCmdMsg(id, code, extra, handlerInfo))
        return TRUE;
    return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(id, code, extra, handlerInfo);
}

// ---------------------------------------------------------------- views

BEGIN_MESSAGE_MAP(CView, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_MESSAGE(WM_MOUSEACTIVATE, &CView::OnMouseActivate)
    ON_MESSAGE(WM_INITIALUPDATE, &CView::OnInitialUpdateMessage)
END_MESSAGE_MAP()

CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

void CView::OnInitialUpdate()
{
    // A null sender with no hint asks for a full refresh, so an override of OnUpdate has to cope
    // with a null hint object.
    OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, CObject*)
{
    Invalidate(TRUE);
}

void CView::OnActivateView(BOOL activate, CView*, CView*)
{
    // The focus moves only when it is outside the view. Otherwise, activating a view by a click on
    // one of its child controls would take the focus away from that control.
    if (activate && m_hWnd && ::GetFocus() != m_hWnd && !::IsChild(m_hWnd, ::GetFocus()))
        SetFocus();
}

BOOL CView::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo)
{
    if (CWnd::OnCmdMsg(id, code, extra, handlerInfo))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(id, code, extra, handlerInfo);
}

BOOL CView::PreCreateWindow(CREATESTRUCTW& cs)
{
    // Fills in a window class only when the caller named none. The brush is a system colour index
    // plus one, the form Windows accepts in place of a real brush handle.
    if (!cs.lpszClass) {
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
            reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
    }
    return cs.lpszClass != nullptr;
}

// A view is freed with its window, so it has to be created with new and must not be used once the
// window is destroyed. ~CView then takes it off the document's list.
void CView::PostNcDestroy()
{
    delete this;
}

int CView::OnCreate(LPCREATESTRUCTW cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // lpCreateParams carries the context given to Create. Joining the document during WM_CREATE
    // puts the view on the list before the initial update; without a context the view simply has
    // no document.
    auto* context = static_cast<CCreateContext*>(cs->lpCreateParams);
    if (context && context->m_pCurrentDoc)
        static_cast<CDocument*>(context->m_pCurrentDoc)->AddView(this);
    return 0;
}

void CView::OnDestroy()
{
    // The frame has to let go of the view while it still exists, or its active view would point to
    // an object that PostNcDestroy has deleted.
    if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() == this)
        frame->SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

void CView::OnPaint()
{
    CPaintDC dc(this);
    OnDraw(&dc);
}

LRESULT CView::OnMouseActivate(WPARAM, LPARAM)
{
    const LRESULT result = Default();
    // When the click is to be swallowed, the active view stays as it is. Otherwise this view
    // becomes active before the click itself arrives, so the commands it triggers take the right
    // route.
    if (result == MA_NOACTIVATEANDEAT || result == MA_ACTIVATEANDEAT)
        return result;
    if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() != this)
        frame->SetActiveView(this);
    return result;
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM)
{
    OnInitialUpdate();
    return 0;
}

BEGIN_MESSAGE_MAP(CCtrlView, CView)
    ON_WM_PAINT()
END_MESSAGE_MAP()

BOOL CCtrlView::PreCreateWindow(CREATESTRUCTW& cs)
{
    cs.lpszClass = m_strClass;
    // WS_BORDER is taken out of the control's default style, so a border appears only if cs.style
    // already asks for one.
    cs.style |= m_dwDefaultStyle & ~WS_BORDER;
    return TRUE;
}

CListCtrl& CListView::GetListCtrl() const
{
    // The wrapper takes over the view's current handle on each call, so it is of use only after
    // the window has been created and GetListCtrl called since.
    m_control.m_hWnd = m_hWnd;
    return m_control;
}

CTreeCtrl& CTreeView::GetTreeCtrl() const
{
    m_control.m_hWnd = m_hWnd;
    return m_control;
}

BEGIN_MESSAGE_MAP(CFormView, CView)
    ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

INT_PTR CALLBACK FormDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    // TRUE lets Windows choose the first focus. The controls are not filled here but later, in
    // CFormView::OnInitialUpdate.
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

} // namespace

BOOL CFormView::Create(const wchar_t*, const wchar_t*, DWORD style, const RECT& rect, CWnd* parent, UINT id,
    CCreateContext* context)
{
    if (!parent || m_hWnd)
        return FALSE;
    HWND window = ::CreateDialogParamW(AfxGetResourceHandle(), MAKEINTRESOURCEW(m_nIDHelp), parent->m_hWnd,
        &FormDialogProc, 0);
    // m_nIDHelp serves as the template id. As in CDialog::LoadTemplate, the program module is the
    // second choice, and it is skipped when both handles are the same.
    if (!window && AfxGetResourceHandle() != AfxGetInstanceHandle())
        window = ::CreateDialogParamW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(m_nIDHelp), parent->m_hWnd,
            &FormDialogProc, 0);
    if (!window)
        return FALSE;
    // The template may be a pop-up one: make it a child of the frame.
    ::SetWindowLongPtrW(window, GWL_STYLE,
        static_cast<LONG_PTR>((::GetWindowLongPtrW(window, GWL_STYLE) & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU))
            | WS_CHILD | (style & (WS_VISIBLE | WS_BORDER))));
    ::SetParent(window, parent->m_hWnd);
    ::SetWindowLongPtrW(window, GWLP_ID, static_cast<LONG_PTR>(id));
    if (!SubclassWindow(window)) {
        ::DestroyWindow(window);
        return FALSE;
    }
    // WM_CREATE went by before SubclassWindow attached the object, so CView::OnCreate did not run
    // for this window and the view joins its document here instead.
    if (context && context->m_pCurrentDoc)
        static_cast<CDocument*>(context->m_pCurrentDoc)->AddView(this);
    ::SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
        SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

void CFormView::OnInitialUpdate()
{
    // Filling the controls first, which also lets DDX_Control attach member controls, means that
    // an OnUpdate override called by the base finds them ready.
    UpdateData(FALSE);
    CView::OnInitialUpdate();
}

BOOL CFormView::PreTranslateMessage(MSG* msg)
{
    // Tab and the mnemonics move between the form's controls.
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd)))
        return ::IsDialogMessageW(m_hWnd, msg);
    return FALSE;
}

// ---------------------------------------------------------------- templates

CDocTemplate::CDocTemplate(UINT resourceId, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
    const CRuntimeClass* viewClass)
    : m_nIDResource(resourceId), m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass)
{
    m_strDocStrings.LoadString(resourceId);
}

BOOL CDocTemplate::GetDocString(CString& text, DocStringIndex index) const
{
    // Skips as many line feeds as index says, then takes the text up to the next one. With
    // "Main\nReport\n", index 1 starts at 5 and ends at 11, which gives Report; index 2 starts at
    // 12, finds nothing and returns FALSE. An empty field thus counts the same as a missing one.
    text.Empty();
    int start = 0;
    for (int field = 0; field < index; ++field) {
        const int end = m_strDocStrings.Find(L'\n', start);
        if (end < 0)
            return FALSE;
        start = end + 1;
    }
    const int end = m_strDocStrings.Find(L'\n', start);
    text = end < 0 ? m_strDocStrings.Mid(start) : m_strDocStrings.Mid(start, end - start);
    return !text.IsEmpty();
}

CDocument* CDocTemplate::CreateNewDocument()
{
    if (!m_pDocClass)
        return nullptr;
    CObject* object = m_pDocClass->CreateObject();
    // The runtime class comes from outside, so the object's kind is checked before the cast, and
    // one of the wrong kind is deleted.
    auto* document = object && object->IsKindOf(RUNTIME_CLASS(CDocument)) ? static_cast<CDocument*>(object) : nullptr;
    if (!document) {
        delete object;
        return nullptr;
    }
    // This call is virtual: CSingleDocTemplate also records the document as its only one.
    AddDocument(document);
    return document;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* document, CFrameWnd* other)
{
    // The context lives on the stack and is valid only during LoadFrame, so whoever receives it,
    // like CView::OnCreate, has to take what it needs at once.
    CCreateContext context;
    context.m_pCurrentFrame = other;
    context.m_pCurrentDoc = document;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    if (!m_pFrameClass)
        return nullptr;
    CObject* object = m_pFrameClass->CreateObject();
    auto* frame = object && object->IsKindOf(RUNTIME_CLASS(CFrameWnd)) ? static_cast<CFrameWnd*>(object) : nullptr;
    if (!frame) {
        delete object;
        return nullptr;
    }
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | CFrameWnd::FWS_ADDTOTITLE, nullptr, &context)) {
        // A frame whose window was made deleted itself with it, and one
        // whose window was never made cannot be told from it: the frame
        // is not touched again (at worst one small object is lost).
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* document, BOOL makeVisible)
{
    frame->InitialUpdateFrame(document, makeVisible);
}

void CDocTemplate::SetDefaultTitle(CDocument* document)
{
    CString title;
    if (!GetDocString(title, docName) || title.IsEmpty())
        title = L"Untitled";
    document->SetTitle(title);
}

void CDocTemplate::AddDocument(CDocument* document)
{
    document->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* document)
{
    // The test keeps a document that has meanwhile been given to another template attached to that
    // one.
    if (document->m_pDocTemplate == this)
        document->m_pDocTemplate = nullptr;
}

CSingleDocTemplate::~CSingleDocTemplate()
{
    // A document still open when the program ends goes with its template.
    if (CDocument* document = m_pOnlyDoc) {
        // Deleting the document calls back into RemoveDocument, which clears m_pOnlyDoc, so the
        // local pointer is used. A document without m_bAutoDelete belongs to someone else and is
        // only detached, so that its destructor does not call a template that is gone.
        if (document->m_bAutoDelete)
            delete document;
        else
            document->m_pDocTemplate = nullptr;
    }
}

void CSingleDocTemplate::AddDocument(CDocument* document)
{
    CDocTemplate::AddDocument(document);
    m_pOnlyDoc = document;
}

void CSingleDocTemplate::RemoveDocument(CDocument* document)
{
    CDocTemplate::RemoveDocument(document);
    if (m_pOnlyDoc == document)
        m_pOnlyDoc = nullptr;
}

// Opens path, or starts an empty document when path is null, and reuses the document and frame
// that already exist. Returns null when the user cancels the save question or when creating or
// loading fails.
CDocument* CSingleDocTemplate::OpenDocumentFile(const wchar_t* path, BOOL makeVisible)
{
    CDocument* document = m_pOnlyDoc;
    bool created = false;
    if (document) {
        // Asked before anything changes, so Cancel leaves the open document untouched.
        if (!document->SaveModified())
            return nullptr;
    } else {
        document = CreateNewDocument();
        if (!document)
            return nullptr;
        created = true;
    }

    CFrameWnd* frame = nullptr;
    if (created) {
        frame = CreateNewFrame(document, nullptr);
        if (!frame) {
            // The document's destructor clears m_pOnlyDoc through RemoveDocument, so the next call
            // starts afresh.
            delete document;
            return nullptr;
        }
    } else {
        POSITION position = document->GetFirstViewPosition();
        // The first view leads to the frame to reuse. If there is no view, frame stays null and
        // the steps that need one are skipped.
        if (CView* view = document->GetNextView(position))
            frame = view->GetParentFrame();
    }

    if (!path) {
        SetDefaultTitle(document);
        if (!document->OnNewDocument()) {
            if (created && frame)
                frame->DestroyWindow();
            return nullptr;
        }
    } else {
        CWaitCursor wait;
        if (!document->OnOpenDocument(path)) {
            // A failed first open leaves no half-made window behind; a
            // failed reopen keeps the document the user had.
            if (created && frame)
                frame->DestroyWindow();
            return nullptr;
        }
        // Done only after a successful load, because it also changes the title and puts the file
        // at the top of the recent list.
        document->SetPathName(path);
    }

    CWinApp* app = AfxGetApp();
    // A main window the program has already set is kept. Registering the frame before the initial
    // update lets code run by that update find it.
    if (created && frame && app && !app->m_pMainWnd)
        app->m_pMainWnd = frame;
    // Comes after loading, so the views' first update already sees the new content. A reused frame
    // goes through it again for the same reason.
    if (frame)
        InitialUpdateFrame(frame, document, makeVisible);
    return document;
}

// ---------------------------------------------------------------- application

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate)
{
    if (docTemplate)
        m_templates.push_back(docTemplate);
}

CDocument* CWinApp::OpenDocumentFile(const wchar_t* path)
{
    // Only the first template is asked, whatever the file's extension.
    CDocTemplate* docTemplate = GetFirstDocTemplate();
    return docTemplate ? docTemplate->OpenDocumentFile(path) : nullptr;
}

void CWinApp::AddToRecentFileList(const wchar_t* path)
{
    if (m_pRecentFileList && path && *path)
        m_pRecentFileList->Add(path);
}

void CWinApp::LoadStdProfileSettings(UINT maxRecent)
{
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
    if (maxRecent == 0)
        return;
    // UpdateMenu gives the names consecutive command ids from ID_FILE_MRU_FILE1 on, so the list
    // must not outgrow that range. A request for 20 is cut to 16.
    m_pRecentFileList = new CRecentFileList(0, L"Recent File List", L"File%d",
        static_cast<int>(std::min<UINT>(maxRecent, ID_FILE_MRU_FILE16 - ID_FILE_MRU_FILE1 + 1)));
    m_pRecentFileList->ReadList();
}

void CWinApp::SaveStdProfileSettings()
{
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList();
}

void CWinApp::OnFileNew()
{
    if (CDocTemplate* docTemplate = GetFirstDocTemplate())
        docTemplate->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen()
{
    CString filter;
    CDocTemplate* docTemplate = GetFirstDocTemplate();
    CString name;
    CString extension;
    // The template's own line needs both fields. "Text Files (*.txt)" and ".txt" give "Text Files
    // (*.txt)|*.txt|"; the all-files entry follows, and its double bar closes the list.
    if (docTemplate && docTemplate->GetDocString(name, CDocTemplate::filterName)
        && docTemplate->GetDocString(extension, CDocTemplate::filterExt))
        filter = name + L"|*" + extension + L"|";
    filter += L"All Files (*.*)|*.*||";
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter, m_pMainWnd);
    if (dialog.DoModal() != IDOK)
        return;
    OpenDocumentFile(dialog.GetPathName());
}

BOOL CWinApp::OnOpenRecentFile(UINT id)
{
    if (!m_pRecentFileList)
        return FALSE;
    const int index = static_cast<int>(id) - ID_FILE_MRU_FILE1;
    if (index < 0 || index >= m_pRecentFileList->GetCount())
        return FALSE;
    // This has to be a copy, since a successful open reaches CRecentFileList::Add, which reorders
    // the names while path is still in use.
    const CString path = (*m_pRecentFileList)[index];
    // A file that can no longer be opened leaves the list.
    if (!OpenDocumentFile(path))
        m_pRecentFileList->Remove(index);
    return TRUE;
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* state)
{
    if (m_pRecentFileList)
        m_pRecentFileList->UpdateMenu(state);
    else
        state->Enable(FALSE);
}

// ---------------------------------------------------------------- recent files

CRecentFileList::CRecentFileList(UINT start, const wchar_t* section, const wchar_t* entryFormat, int size,
    int maxDisplayLength)
    : m_strSectionName(section), m_strEntryFormat(entryFormat), m_nStart(start),
      m_nSize(std::max(size, 0)), m_nMaxDisplayLength(maxDisplayLength)
{
}

void CRecentFileList::Add(const wchar_t* path)
{
    if (!path || !*path || m_nSize == 0)
        return;
    wchar_t full[MAX_PATH * 4];
    const DWORD length = ::GetFullPathNameW(path, static_cast<DWORD>(std::size(full)), full, nullptr);
    // The full form lets a relative and an absolute path to one file count as the same entry. The
    // copy is also needed because path may point into a listed string that the erase below
    // removes.
    const CString name = length > 0 && length < std::size(full) ? CString(full) : CString(path);
    // Erasing before inserting makes a known name move to the front: a, b, c, d with c added
    // becomes c, a, b, d. Case is ignored. In a full list, a new name pushes out the last one.
    m_names.erase(std::remove_if(m_names.begin(), m_names.end(),
                      [&](const CString& listed) { return listed.CompareNoCase(name) == 0; }),
        m_names.end());
    m_names.insert(m_names.begin(), name);
    if (m_names.size() > static_cast<size_t>(m_nSize))
        m_names.resize(static_cast<size_t>(m_nSize));
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < GetCount())
        m_names.erase(m_names.begin() + index);
}

void CRecentFileList::ReadList()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    m_names.clear();
    for (int index = 0; index < m_nSize; ++index) {
        CString entry;
        // Stored entries count from 1, so a format of File%d reads File1 first. Empty and repeated
        // entries are skipped and the rest close up, so the next WriteList stores them without
        // gaps.
        entry.Format(m_strEntryFormat, index + 1);
        const CString name = app->GetProfileString(m_strSectionName, entry, L"");
        if (name.IsEmpty())
            continue;
        const bool listed = std::any_of(
            m_names.begin(), m_names.end(), [&](const CString& other) { return other.CompareNoCase(name) == 0; });
        if (!listed)
            m_names.push_back(name);
    }
}

void CRecentFileList::WriteList()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    for (int index = 0; index < m_nSize; ++index) {
        CString entry;
        entry.Format(m_strEntryFormat, index + 1);
        // Entries past the list's end are removed, not left stale.
        app->WriteProfileString(m_strSectionName, entry, index < GetCount() ? m_names[static_cast<size_t>(index)].GetString() : nullptr);
    }
}

BOOL CRecentFileList::GetDisplayName(CString& name, int index, const wchar_t*, int, BOOL atLeastName) const
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    const CString& path = m_names[static_cast<size_t>(index)];
    name = path;
    if (m_nMaxDisplayLength > 0 && name.GetLength() > m_nMaxDisplayLength) {
        // Keep the drive and the file name; elide the middle.
        const int slash = path.ReverseFind(L'\\');
        const CString file = path.Mid(slash + 1);
        // The 4 is the length of the "...\" put in between. With a limit of 30,
        // C:\work\reports\archive\summary.txt has an 11-character file name, so keep is 15 and the
        // result is C:\work\reports...\summary.txt, exactly 30 long. When keep is 3 or less, the
        // file name stands alone, or the full path stays if atLeastName is FALSE.
        const int keep = m_nMaxDisplayLength - file.GetLength() - 4;
        if (keep > 3)
            name = path.Left(keep) + L"...\\" + file;
        else if (atLeastName)
            name = file;
    }
    // Ampersands show as themselves.
    CString escaped;
    for (int at = 0; at < name.GetLength(); ++at) {
        escaped += name[at];
        if (name[at] == L'&')
            escaped += L'&';
    }
    name = escaped;
    return TRUE;
}

void CRecentFileList::UpdateMenu(CCmdUI* state)
{
    CMenu* menu = state->m_pMenu;
    if (!menu) {
        // With no menu there are no items to replace, so only the enabled state shows whether the
        // list has names.
        state->Enable(GetCount() > 0);
        return;
    }
    // The placeholder's text is saved on the first call, before the item is deleted, so that an
    // empty list can put it back greyed.
    if (m_strOriginal.IsEmpty()) {
        wchar_t text[256] = {};
        ::GetMenuStringW(menu->m_hMenu, state->m_nIndex, text, static_cast<int>(std::size(text)), MF_BYPOSITION);
        m_strOriginal = text;
    }
    // Drop the items this list put there before (and the placeholder).
    for (UINT id = ID_FILE_MRU_FILE1; id < ID_FILE_MRU_FILE1 + static_cast<UINT>(m_nSize); ++id)
        ::DeleteMenu(menu->m_hMenu, id, MF_BYCOMMAND);
    const UINT position = state->m_nIndex;
    if (GetCount() == 0) {
        ::InsertMenuW(menu->m_hMenu, position, MF_BYPOSITION | MF_STRING | MF_GRAYED, ID_FILE_MRU_FILE1,
            m_strOriginal);
        return;
    }
    for (int index = 0; index < GetCount(); ++index) {
        CString display;
        GetDisplayName(display, index, nullptr, 0);
        CString text;
        // The first nine names get their digit as a mnemonic, from "&1" to "&9" when m_nStart is
        // 0; later ones have none. m_nStart shifts only the number shown, not the command id.
        text.Format(index < 9 ? L"&%d %s" : L"%d %s", index + 1 + static_cast<int>(m_nStart), display.GetString());
        ::InsertMenuW(menu->m_hMenu, position + static_cast<UINT>(index), MF_BYPOSITION | MF_STRING,
            ID_FILE_MRU_FILE1 + static_cast<UINT>(index), text);
    }
    // The menu walk continues after the last name.
    state->m_nIndex = position + static_cast<UINT>(GetCount()) - 1;
    // Items were deleted and inserted above, so the count the walk started with no longer holds.
    state->m_nIndexMax = static_cast<UINT>(menu->GetMenuItemCount());
    state->m_bEnableChanged = TRUE;
}

// ---------------------------------------------------------------- splitter

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_SETCURSOR()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int columns, DWORD style, UINT id)
{
    // The limit of 16 comes from the numbering. GetActivePane reads a pane's id offset as row * 16
    // + column, so a seventeenth column would collide with the next row, and HitBar uses 16 and up
    // for the bars between rows.
    if (!parent || rows < 1 || columns < 1 || rows > 16 || columns > 16 || m_hWnd)
        return FALSE;
    m_nRows = rows;
    m_nCols = columns;
    // Set up before CreateEx, because WM_SIZE can arrive while the window is being created and
    // RecalcLayout reads both lists.
    m_rows.assign(static_cast<size_t>(rows), Extent {});
    m_cols.assign(static_cast<size_t>(columns), Extent {});
    CRect client;
    parent->GetClientRect(&client);
    const wchar_t* className = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
    return CreateEx(0, className, nullptr, style | WS_CHILD | WS_CLIPCHILDREN, client, parent, id);
}

BOOL CSplitterWnd::CreateView(int row, int column, const CRuntimeClass* viewClass, SIZE initialSize, CCreateContext* context)
{
    if (row < 0 || row >= m_nRows || column < 0 || column >= m_nCols || !viewClass || GetPane(row, column))
        return FALSE;
    // A width belongs to the whole column and a height to the whole row, so the view created last
    // in either one decides its ideal size.
    m_cols[static_cast<size_t>(column)].ideal = initialSize.cx;
    m_rows[static_cast<size_t>(row)].ideal = initialSize.cy;
    CObject* object = viewClass->CreateObject();
    auto* view = object && object->IsKindOf(RUNTIME_CLASS(CWnd)) ? static_cast<CWnd*>(object) : nullptr;
    if (!view) {
        delete object;
        return FALSE;
    }
    CRect rect(0, 0, initialSize.cx, initialSize.cy);
    if (!view->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, rect, this, static_cast<UINT>(IdFromRowCol(row, column)),
            context)) {
        // Views delete themselves with their window; one that never got a window is ours.
        if (!view->m_hWnd)
            delete view;
        return FALSE;
    }
    if (m_hWnd)
        RecalcLayout();
    return TRUE;
}

CWnd* CSplitterWnd::GetPane(int row, int column) const
{
    if (!m_hWnd)
        return nullptr;
    HWND pane = ::GetDlgItem(m_hWnd, IdFromRowCol(row, column));
    // A child window without an attached object gives null, so it is treated like an empty cell.
    return pane ? CWnd::FromHandlePermanent(pane) : nullptr;
}

void CSplitterWnd::SetColumnInfo(int column, int ideal, int minimum)
{
    // Nothing moves yet; the new sizes take effect at the next RecalcLayout.
    if (column >= 0 && column < m_nCols)
        m_cols[static_cast<size_t>(column)] = { ideal, minimum, ideal };
}

void CSplitterWnd::GetColumnInfo(int column, int& current, int& minimum) const
{
    current = minimum = 0;
    if (column >= 0 && column < m_nCols) {
        current = m_cols[static_cast<size_t>(column)].current;
        minimum = m_cols[static_cast<size_t>(column)].minimum;
    }
}

void CSplitterWnd::SetRowInfo(int row, int ideal, int minimum)
{
    if (row >= 0 && row < m_nRows)
        m_rows[static_cast<size_t>(row)] = { ideal, minimum, ideal };
}

void CSplitterWnd::GetRowInfo(int row, int& current, int& minimum) const
{
    current = minimum = 0;
    if (row >= 0 && row < m_nRows) {
        current = m_rows[static_cast<size_t>(row)].current;
        minimum = m_rows[static_cast<size_t>(row)].minimum;
    }
}

int CSplitterWnd::GetSplitterBarSize() const
{
    return std::max(4, ::GetSystemMetrics(SM_CXSIZEFRAME) + 2);
}

namespace {

// Gives every extent but the last its ideal size (within what is left) and
// the last what remains.
void Distribute(std::vector<int>& sizes, const std::vector<int>& ideals, const std::vector<int>& minimums, int total,
    int bar)
{
    const size_t count = ideals.size();
    int left = total - bar * static_cast<int>(count - 1);
    sizes.assign(count, 0);
    for (size_t index = 0; index < count; ++index) {
        if (index + 1 == count) {
            sizes[index] = std::max(left, 0);
            break;
        }
        int size = std::max(ideals[index], minimums[index]);
        // Keeps room for the next extent's minimum, which in tight space may push this one below
        // its own. With 162 pixels, bars of 6, ideals of 100, 150 and 50 and minimums of 20, there
        // are 150 to share: the first gets 100, the second min(150, 50 - 20) = 30, and the last
        // the remaining 20.
        size = std::min(size, std::max(left - minimums[index + 1], 0));
        sizes[index] = std::max(size, 0);
        left -= sizes[index];
    }
}

} // namespace

void CSplitterWnd::RecalcLayout()
{
    if (!m_hWnd || m_nRows == 0)
        return;
    CRect client;
    GetClientRect(&client);
    const int bar = GetSplitterBarSize();
    std::vector<int> ideals, minimums, widths, heights;
    for (const Extent& column : m_cols) {
        ideals.push_back(column.ideal);
        minimums.push_back(column.minimum);
    }
    Distribute(widths, ideals, minimums, client.Width(), bar);
    ideals.clear();
    minimums.clear();
    for (const Extent& row : m_rows) {
        ideals.push_back(row.ideal);
        minimums.push_back(row.minimum);
    }
    Distribute(heights, ideals, minimums, client.Height(), bar);

    HDWP batch = ::BeginDeferWindowPos(m_nRows * m_nCols);
    int y = 0;
    for (int row = 0; row < m_nRows; ++row) {
        // Recorded for cells without a pane as well, because HitBar and the dragging code work
        // from the current sizes.
        m_rows[static_cast<size_t>(row)].current = heights[static_cast<size_t>(row)];
        int x = 0;
        for (int column = 0; column < m_nCols; ++column) {
            m_cols[static_cast<size_t>(column)].current = widths[static_cast<size_t>(column)];
            // DeferWindowPos returns null when it fails, and the batch is lost with it; from then
            // on neither further moves nor EndDeferWindowPos may use it.
            if (CWnd* pane = GetPane(row, column); pane && batch)
                batch = ::DeferWindowPos(batch, pane->m_hWnd, nullptr, x, y, widths[static_cast<size_t>(column)],
                    heights[static_cast<size_t>(row)], SWP_NOZORDER | SWP_NOACTIVATE);
            x += widths[static_cast<size_t>(column)] + bar;
        }
        y += heights[static_cast<size_t>(row)] + bar;
    }
    if (batch)
        ::EndDeferWindowPos(batch);
    // The bars are no windows of their own but the splitter's background between the panes, so it
    // has to be repainted once the panes have moved.
    Invalidate();
}

CWnd* CSplitterWnd::GetActivePane(int* row, int* column)
{
    CWnd* pane = nullptr;
    if (CFrameWnd* frame = GetParentFrame())
        pane = frame->GetActiveView();
    // The frame's active view counts only if it is a direct child of this splitter, which it need
    // not be when splitters are nested. Otherwise the climb from the focus window ends at the
    // child that contains it, or at null.
    if (!pane || ::GetParent(pane->m_hWnd) != m_hWnd) {
        HWND focus = ::GetFocus();
        while (focus && ::GetParent(focus) != m_hWnd)
            focus = ::GetParent(focus);
        pane = focus ? CWnd::FromHandlePermanent(focus) : nullptr;
    }
    if (!pane)
        return nullptr;
    // Undoes the pane numbering: an offset of 18 is row 1, column 2.
    const int id = pane->GetDlgCtrlID() - AFX_IDW_PANE_FIRST;
    if (row)
        *row = id / 16;
    if (column)
        *column = id % 16;
    return pane;
}

void CSplitterWnd::SetActivePane(int row, int column)
{
    CWnd* pane = GetPane(row, column);
    if (!pane)
        return;
    CFrameWnd* frame = GetParentFrame();
    // Views are activated through the frame, so that its active view changes with the focus; other
    // panes only take the focus.
    if (frame && pane->IsKindOf(RUNTIME_CLASS(CView)))
        frame->SetActiveView(pane);
    else
        pane->SetFocus();
}

void CSplitterWnd::ActivateNext(BOOL previous)
{
    int row = 0;
    int column = 0;
    if (!GetActivePane(&row, &column)) {
        SetActivePane(0, 0);
        return;
    }
    const int count = m_nRows * m_nCols;
    int index = row * m_nCols + column;
    for (int step = 0; step < count; ++step) {
        // Adding count - 1 steps back without going below zero. In a 2 by 2 splitter, back from 0
        // gives 3 and forward from 3 gives 0. Empty cells are passed over, and the last step comes
        // round to the starting pane.
        index = (index + (previous ? count - 1 : 1)) % count;
        if (GetPane(index / m_nCols, index % m_nCols)) {
            SetActivePane(index / m_nCols, index % m_nCols);
            return;
        }
    }
}

// Returns the column index for a bar between columns, 16 plus the row for one between rows, and -1
// for neither. Columns are tested first, so they win where two bars cross. No bar follows the last
// column or row.
int CSplitterWnd::HitBar(CPoint point) const
{
    const int bar = GetSplitterBarSize();
    int x = 0;
    for (int column = 0; column + 1 < m_nCols; ++column) {
        x += m_cols[static_cast<size_t>(column)].current;
        if (point.x >= x && point.x < x + bar)
            return column;
        x += bar;
    }
    int y = 0;
    for (int row = 0; row + 1 < m_nRows; ++row) {
        y += m_rows[static_cast<size_t>(row)].current;
        if (point.y >= y && point.y < y + bar)
            return 16 + row;
        y += bar;
    }
    return -1;
}

void CSplitterWnd::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    if (type != SIZE_MINIMIZED)
        RecalcLayout();
}

void CSplitterWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    ::FillRect(dc.m_hDC, &client, ::GetSysColorBrush(COLOR_BTNFACE));
}

BOOL CSplitterWnd::OnSetCursor(CWnd* window, UINT hitTest, UINT message)
{
    if (window == this && hitTest == HTCLIENT) {
        CPoint point;
        ::GetCursorPos(&point);
        ScreenToClient(&point);
        const int bar = HitBar(point);
        if (bar >= 0) {
            ::SetCursor(::LoadCursorW(nullptr, bar >= 16 ? IDC_SIZENS : IDC_SIZEWE));
            return TRUE;
        }
    }
    return CWnd::OnSetCursor(window, hitTest, message);
}

void CSplitterWnd::OnLButtonDown(UINT, CPoint point)
{
    m_dragBar = HitBar(point);
    if (m_dragBar < 0)
        return;
    // start becomes the near edge of the bar, and m_dragOffset is how far inside the bar the mouse
    // took hold, which keeps it from jumping on the first move. With columns of 100 and 150 and
    // bars of 6, bar 1 begins at 100 + 6 + 150 = 256, so a click at 258 gives 2.
    int start = 0;
    if (m_dragBar >= 16) {
        for (int row = 0; row <= m_dragBar - 16; ++row)
            start += m_rows[static_cast<size_t>(row)].current + (row < m_dragBar - 16 ? GetSplitterBarSize() : 0);
        m_dragOffset = point.y - start;
    } else {
        for (int column = 0; column <= m_dragBar; ++column)
            start += m_cols[static_cast<size_t>(column)].current + (column < m_dragBar ? GetSplitterBarSize() : 0);
        m_dragOffset = point.x - start;
    }
    // The capture keeps mouse moves coming here while the pointer is over a pane or outside the
    // window.
    SetCapture();
}

void CSplitterWnd::OnMouseMove(UINT, CPoint point)
{
    if (m_dragBar < 0 || ::GetCapture() != m_hWnd)
        return;
    // The bar follows the mouse: the extent before it takes the new size.
    const int bar = GetSplitterBarSize();
    std::vector<Extent>& extents = m_dragBar >= 16 ? m_rows : m_cols;
    const size_t index = static_cast<size_t>(m_dragBar >= 16 ? m_dragBar - 16 : m_dragBar);
    int start = 0;
    for (size_t before = 0; before < index; ++before)
        start += extents[before].current + bar;
    const int position = (m_dragBar >= 16 ? point.y : point.x) - m_dragOffset;
    // In the example from OnLButtonDown, column 1 starts at 106. A mouse at 280 puts the bar at
    // 278, so the ideal width becomes 172. RecalcLayout may still cut it to leave room for the
    // next extent.
    extents[index].ideal = std::max(position - start, extents[index].minimum);
    // Extents after the dragged one keep their sizes where they fit.
    for (size_t after = index + 1; after + 1 < extents.size(); ++after)
        extents[after].ideal = extents[after].current;
    RecalcLayout();
}

void CSplitterWnd::OnLButtonUp(UINT, CPoint)
{
    // ReleaseCapture sends WM_CAPTURECHANGED, so OnCaptureChanged has already ended the drag by
    // the time it returns. The reset below also covers the case where the capture was not held.
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    m_dragBar = -1;
}

void CSplitterWnd::OnCaptureChanged(CWnd*)
{
    // When another window takes the capture, the drag ends where it stands and the sizes reached
    // so far remain.
    m_dragBar = -1;
}

void CSplitterWnd::PostNcDestroy()
{
    // Splitters are usually members of their frame: nothing to delete.
}
