#pragma once

// Documents and their views, the single-document template, static
// splitters, tool and status bars and the recent-file list.
//
// - A document owns no windows; its views register with it when created
//   with a creation context naming it, and leave when destroyed.
// - Views, splitters and bars delete themselves with their windows
//   (views and splitters) or are members of their frame (bars).
// - Commands reach the active view, then its document, then the frame and
//   the application.

#include "compat/afx/AfxControls.h"
#include "compat/afx/AfxWin.h"

#include <vector>

class CView;

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument() = default;
    ~CDocument() override;

    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(const wchar_t* path);
    virtual BOOL OnSaveDocument(const wchar_t* path);
    virtual void OnCloseDocument();
    virtual void DeleteContents() {}
    // Asks to save a modified document; FALSE when the user cancels.
    virtual BOOL SaveModified();

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const wchar_t* title);
    const CString& GetPathName() const { return m_strPathName; }
    // Keeps the full path, titles the document with the file's name and
    // adds it to the recent-file list.
    virtual void SetPathName(const wchar_t* path, BOOL addToRecent = TRUE);
    BOOL IsModified() const { return m_bModified; }
    void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    void AddView(CView* view);
    void RemoveView(CView* view);
    POSITION GetFirstViewPosition() const;
    CView* GetNextView(POSITION& position) const;
    void UpdateAllViews(CView* sender, LPARAM hint = 0, CObject* hintObject = nullptr);
    // The title change reaches every frame showing the document.
    void UpdateFrameCounts();

    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;

    CDocTemplate* m_pDocTemplate = nullptr;
    BOOL m_bAutoDelete = TRUE;

protected:
    CString m_strTitle;
    CString m_strPathName;
    BOOL m_bModified = FALSE;
    std::vector<CView*> m_viewList;
};

// WS_CHILD | WS_VISIBLE | WS_BORDER: the style frames give their views.
#define AFX_WS_DEFAULT_VIEW (WS_CHILD | WS_VISIBLE | WS_BORDER)

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CView() = default;
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
    virtual void OnActivateView(BOOL activate, CView* activeView, CView* deactiveView);
    virtual void OnDraw(CDC*) {}

    BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    void PostNcDestroy() override;

    CDocument* m_pDocument = nullptr;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTW cs);
    afx_msg void OnDestroy();
    afx_msg void OnPaint();
    afx_msg LRESULT OnMouseActivate(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnInitialUpdateMessage(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()
};

// A view that is a common control: the control's own procedure does the work.
class CCtrlView : public CView {
    DECLARE_DYNAMIC(CCtrlView)
public:
    CCtrlView(const wchar_t* className, DWORD style) : m_strClass(className), m_dwDefaultStyle(style) {}
    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;

protected:
    afx_msg void OnPaint() { Default(); }
    CString m_strClass;
    DWORD m_dwDefaultStyle;
    DECLARE_MESSAGE_MAP()
};

class CListView : public CCtrlView {
    DECLARE_DYNCREATE(CListView)
public:
    CListView() : CCtrlView(WC_LISTVIEWW, AFX_WS_DEFAULT_VIEW) {}
    CListCtrl& GetListCtrl() const;

private:
    mutable CListCtrl m_control;  // a view of the same handle, never bound
};

class CTreeView : public CCtrlView {
    DECLARE_DYNCREATE(CTreeView)
public:
    CTreeView() : CCtrlView(WC_TREEVIEWW, AFX_WS_DEFAULT_VIEW) {}
    CTreeCtrl& GetTreeCtrl() const;

private:
    mutable CTreeCtrl m_control;
};

// A view made from a child dialog template, with data exchange.
class CFormView : public CView {
    DECLARE_DYNAMIC(CFormView)
public:
    explicit CFormView(UINT templateId) : m_nIDHelp(templateId) {}

    BOOL Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect,
        CWnd* parent, UINT id, CCreateContext* context = nullptr) override;
    void OnInitialUpdate() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    UINT m_nIDHelp;

protected:
    afx_msg void OnPaint() { Default(); }
    DECLARE_MESSAGE_MAP()
};

class CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)
public:
    // Fields of the template's document string, separated by line breaks.
    enum DocStringIndex {
        windowTitle, docName, fileNewName, filterName, filterExt, regFileTypeId, regFileTypeName
    };

    CDocTemplate(UINT resourceId, const CRuntimeClass* docClass, const CRuntimeClass* frameClass, const CRuntimeClass* viewClass);
    ~CDocTemplate() override = default;

    virtual BOOL GetDocString(CString& text, DocStringIndex index) const;
    virtual CDocument* CreateNewDocument();
    virtual CFrameWnd* CreateNewFrame(CDocument* document, CFrameWnd* other);
    virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* document, BOOL makeVisible = TRUE);
    virtual CDocument* OpenDocumentFile(const wchar_t* path, BOOL makeVisible = TRUE) = 0;
    virtual void SetDefaultTitle(CDocument* document);
    virtual void AddDocument(CDocument* document);
    virtual void RemoveDocument(CDocument* document);
    virtual CDocument* GetOnlyDocument() const = 0;

    UINT m_nIDResource;
    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;

protected:
    CString m_strDocStrings;
};

// One document in one frame: opening another file reuses both.
class CSingleDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CSingleDocTemplate)
public:
    using CDocTemplate::CDocTemplate;
    ~CSingleDocTemplate() override;

    CDocument* OpenDocumentFile(const wchar_t* path, BOOL makeVisible = TRUE) override;
    void AddDocument(CDocument* document) override;
    void RemoveDocument(CDocument* document) override;
    CDocument* GetOnlyDocument() const override { return m_pOnlyDoc; }

protected:
    CDocument* m_pOnlyDoc = nullptr;
};

// Panes of fixed count laid out in rows and columns, with bars the user
// drags to resize them.
class CSplitterWnd : public CWnd {
    DECLARE_DYNAMIC(CSplitterWnd)
public:
    CSplitterWnd() = default;

    BOOL CreateStatic(CWnd* parent, int rows, int columns, DWORD style = WS_CHILD | WS_VISIBLE,
        UINT id = AFX_IDW_PANE_FIRST);
    virtual BOOL CreateView(int row, int column, const CRuntimeClass* viewClass, SIZE initialSize,
        CCreateContext* context);

    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    CWnd* GetPane(int row, int column) const;
    int IdFromRowCol(int row, int column) const { return AFX_IDW_PANE_FIRST + row * 16 + column; }
    void SetColumnInfo(int column, int ideal, int minimum);
    void GetColumnInfo(int column, int& current, int& minimum) const;
    void SetRowInfo(int row, int ideal, int minimum);
    void GetRowInfo(int row, int& current, int& minimum) const;
    virtual void RecalcLayout();
    CWnd* GetActivePane(int* row = nullptr, int* column = nullptr);
    void SetActivePane(int row, int column);
    // Moves the active pane to the next (or previous) one, wrapping around.
    virtual void ActivateNext(BOOL previous = FALSE);
    int GetSplitterBarSize() const;

protected:
    struct Extent {
        int ideal = 0;
        int minimum = 0;
        int current = 0;
    };

    // Which bar (column bar index, or row bar index + 16) a point is on; -1 for none.
    int HitBar(CPoint point) const;

    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* window);
    void PostNcDestroy() override;

    int m_nRows = 0;
    int m_nCols = 0;
    std::vector<Extent> m_rows;
    std::vector<Extent> m_cols;
    int m_dragBar = -1;
    int m_dragOffset = 0;

    DECLARE_MESSAGE_MAP()
};

// Bar styles kept beside the window style.
#define CBRS_BORDER_LEFT 0x0100
#define CBRS_BORDER_TOP 0x0200
#define CBRS_BORDER_RIGHT 0x0400
#define CBRS_BORDER_BOTTOM 0x0800
#define CBRS_BORDER_ANY 0x0F00
#define CBRS_ALIGN_LEFT 0x1000
#define CBRS_ALIGN_TOP 0x2000
#define CBRS_ALIGN_RIGHT 0x4000
#define CBRS_ALIGN_BOTTOM 0x8000
#define CBRS_ALIGN_ANY 0xF000
#define CBRS_TOOLTIPS 0x0010
#define CBRS_FLYBY 0x0020
#define CBRS_FLOAT_MULTI 0x0040
#define CBRS_HIDE_INPLACE 0x0008
#define CBRS_SIZE_DYNAMIC 0x0004
#define CBRS_SIZE_FIXED 0x0002
#define CBRS_GRIPPER 0x00400000
#define CBRS_NOALIGN 0x00000000
#define CBRS_LEFT (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)
#define CBRS_ALL 0x0040FFFF

// A bar docked to one edge of its frame; it brings its items up to date in
// the idle pass through the frame's command routing.
class CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
public:
    CControlBar() = default;
    ~CControlBar() override;

    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD style) { m_dwStyle = style & CBRS_ALL; }
    void EnableDocking(DWORD) {}
    BOOL IsVisible() const { return m_hWnd && IsWindowVisible(); }
    // The height (top and bottom bars) the bar wants at the given width.
    virtual int CalcHeight(int width);
    void OnUpdateCmdUI(CWnd* target, BOOL disableIfNoHandler) override = 0;

    CFrameWnd* m_pDockSite = nullptr;

protected:
    // Splits a CreateEx style into the window's style and the bar's.
    DWORD TakeBarStyle(DWORD style);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();

    DWORD m_dwStyle = 0;
    DECLARE_MESSAGE_MAP()
};

class CToolBar : public CControlBar {
    DECLARE_DYNAMIC(CToolBar)
public:
    CToolBar() = default;
    ~CToolBar() override;

    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* parent, DWORD controlStyle = TBSTYLE_FLAT,
        DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect borders = CRect(0, 0, 0, 0),
        UINT id = AFX_IDW_TOOLBAR);
    // The button ids (type-241 resource: version, width, height, count,
    // ids with 0 for separators) and the bitmap strip of the same id.
    BOOL LoadToolBar(UINT resourceId);
    BOOL LoadToolBar(const wchar_t* resourceName);
    BOOL SetButtons(const UINT* ids, int count);
    BOOL LoadBitmap(UINT resourceId);
    void SetSizes(SIZE button, SIZE image);

    int GetCount() const;
    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;
    void GetItemRect(int index, RECT* rect) const;
    UINT GetButtonStyle(int index) const;
    void SetButtonStyle(int index, UINT style);
    BOOL SetButtonText(int index, const wchar_t* text);

    int CalcHeight(int width) override;
    void OnUpdateCmdUI(CWnd* target, BOOL disableIfNoHandler) override;

protected:
    SIZE m_sizeImage { 16, 15 };
    HIMAGELIST m_images = nullptr;
};

// Pane styles of the status bar.
#define SBPS_NORMAL 0x0000
#define SBPS_NOBORDERS SBT_NOBORDERS
#define SBPS_POPOUT SBT_POPOUT
#define SBPS_OWNERDRAW SBT_OWNERDRAW
#define SBPS_DISABLED 0x04000000
#define SBPS_STRETCH 0x08000000

class CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
public:
    CStatusBar() = default;

    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
    BOOL CreateEx(CWnd* parent, DWORD controlStyle = 0, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
        UINT id = AFX_IDW_STATUS_BAR);
    // One pane per id: ID_SEPARATOR makes the stretching message pane,
    // other ids take their text (and width) from the string table.
    BOOL SetIndicators(const UINT* ids, int count);

    int GetCount() const { return static_cast<int>(m_panes.size()); }
    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;
    void GetItemRect(int index, RECT* rect) const;
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    UINT GetPaneStyle(int index) const;
    void SetPaneStyle(int index, UINT style);
    CString GetPaneText(int index) const;
    BOOL SetPaneText(int index, const wchar_t* text, BOOL update = TRUE);

    int CalcHeight(int width) override;
    void OnUpdateCmdUI(CWnd* target, BOOL disableIfNoHandler) override;

protected:
    struct Pane {
        UINT id = 0;
        UINT style = 0;
        int width = 0;
        CString text;
    };
    void ApplyPanes();
    afx_msg void OnSize(UINT type, int cx, int cy);

    std::vector<Pane> m_panes;
    DECLARE_MESSAGE_MAP()
};

// The most recently used files, newest first, kept in a profile section as
// entries named by a format ("File%d" -> File1, File2 ...).
class CRecentFileList {
public:
    CRecentFileList(UINT start, const wchar_t* section, const wchar_t* entryFormat, int size,
        int maxDisplayLength = 64);
    virtual ~CRecentFileList() = default;

    int GetSize() const { return m_nSize; }
    int GetCount() const { return static_cast<int>(m_names.size()); }
    const CString& operator[](int index) const { return m_names[static_cast<size_t>(index)]; }
    // Puts the file first; a name already listed (in any letter case) moves up.
    virtual void Add(const wchar_t* path);
    virtual void Remove(int index);
    virtual void ReadList();
    virtual void WriteList();
    // Shows the names as numbered items in place of the item the state points at.
    virtual void UpdateMenu(CCmdUI* state);
    // The text a menu shows for an entry.
    virtual BOOL GetDisplayName(CString& name, int index, const wchar_t* currentDirectory, int currentLength,
        BOOL atLeastName = TRUE) const;

    CString m_strSectionName;
    CString m_strEntryFormat;
    UINT m_nStart;
    CString m_strOriginal;

protected:
    int m_nSize;
    int m_nMaxDisplayLength;
    std::vector<CString> m_names;
};
