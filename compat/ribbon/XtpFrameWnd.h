#pragma once

// A frame with command bars: the bars sit above (and below) its client
// area, take part in its idle update and route their commands through it.

#include "compat/ribbon/XtpRibbonBar.h"

class CXTPFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CXTPFrameWnd)
public:
    CXTPFrameWnd() = default;
    ~CXTPFrameWnd() override;

    // Makes the frame's command bars (once; the window must exist).
    BOOL InitCommandBars();
    CXTPCommandBars* GetCommandBars() const { return m_pCommandBars.get(); }
    // The bars' state kept in the application's profile under the name.
    void SaveCommandBars(const wchar_t* profileName);
    void LoadCommandBars(const wchar_t* profileName);

protected:
    // Alt pressed alone shows the ribbon's key tips instead of starting the
    // keyboard menu mode.
    afx_msg void OnSysCommand(UINT id, LPARAM lParam);

    std::unique_ptr<CXTPCommandBars> m_pCommandBars;
    DECLARE_MESSAGE_MAP()
};

class CXTPStatusBar : public CStatusBar {
    DECLARE_DYNAMIC(CXTPStatusBar)
public:
    int GetPaneWidth(int index) const;
    void SetPaneWidth(int index, int width);
    // Lays the panes out again for the current width.
    void RecalcPanes() { ApplyPanes(); }
};

class CXTPRecentFileList : public CRecentFileList {
public:
    using CRecentFileList::CRecentFileList;
};
