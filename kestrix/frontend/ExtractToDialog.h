#pragma once
// The destination chooser of an extraction job whose request names no folder:
// a path box above the shell folder tree, the create-folder option and the
// after-extraction options. The box and the tree follow each other; the
// dialog keeps its size between runs.
#include "compat/afx/Afx.h"
#include "kestrix/frontend/CommandLineOptions.h"
#include "kestrix/frontend/ShellTreeControl.h"

// Posted to the dialog to move the tree to a path: lParam a heap CString*,
// freed by the dialog.
inline constexpr UINT WM_KX_SELECT_PATH = WM_USER + 55;

class CExtractToDlg2 : public CDialog {
public:
    // Copies the options; a protected job always creates its folder, and a
    // destination in the temporary folder or the Internet cache (an archive
    // opened from a mail attachment) becomes the Documents folder.
    explicit CExtractToDlg2(const ExtractJobOptions& options, CWnd* parent = nullptr);

    // The options with the user's destination and choices, after IDOK.
    ExtractJobOptions GetOptions() const;

    ExtractJobOptions m_options;
    CString m_destination;
    CMektoShellTreeCtrl2 m_tree;
    CRect m_initialRect;
    HICON m_hSmallIcon = nullptr;
    bool m_navigating = false;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    afx_msg void OnDestinationChanged();
    afx_msg void OnNewFolder();
    afx_msg LRESULT OnSelectPath(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTreeSelection(WPARAM wParam, LPARAM lParam);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    void PostSelectPath(const CString& path);
    void LayOut(int cx, int cy);

    SIZE clientSize_ {};          // the client size the controls were laid out for
    bool laidOut_ = false;
    bool followingTree_ = false;  // the box is being written from the tree's selection
};
