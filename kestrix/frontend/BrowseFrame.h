#pragma once
// The main frame of the browse window: toolbar, status bar and a splitter
// with the folder tree on the left and the item list on the right. It keeps
// its size, the tree's width and the bars' visibility under "MainFrame", and
// passes the panes' messages to each other.
#include "compat/afx/Afx.h"

#include <functional>

class CFileListView;
class CFolderTreeView;

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame() = default;

    BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
    BOOL OnCreateClient(LPCREATESTRUCTW cs, CCreateContext* context) override;

    CFolderTreeView* GetTreePane() const;
    CFileListView* GetListPane() const;

    // Whether an extraction runs, asked before the window closes; by default
    // the state of the job manager's extractor pool. Tests replace it.
    using RunningProbe = std::function<bool()>;
    static void SetExtractionRunningProbe(RunningProbe probe);
    static bool IsExtractionRunning();

    CToolBar m_wndToolBar;
    CStatusBar m_wndStatusBar;
    CSplitterWnd m_wndSplitter;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTW cs);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnViewType(UINT id);
    afx_msg void OnUpdateViewType(CCmdUI* state);
    afx_msg void OnPreview();
    afx_msg void OnUpdatePreview(CCmdUI* state);
    afx_msg void OnNothing() {}
    afx_msg LRESULT OnIgnored(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFolderChosenInTree(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnActivateList(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFolderShownInList(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnActivateTree(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void ActivatePane(CWnd* pane);
};
