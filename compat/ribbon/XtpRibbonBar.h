#pragma once

// The ribbon: a row of tabs with the system (application menu) button at
// its left and the bar's own controls at its right, an optional
// quick-access toolbar, and under the tabs the groups of the selected tab.
// Minimised, only the tab row shows; a click on a tab opens its groups in a
// drop-down until a command runs or the drop-down loses the activation.
// Drawn flat in the system's colours and message font at the screen's DPI.
//
// Key tips: Alt pressed and released alone shows the letters of the tabs
// (and of the File button); a tab's letter selects it and shows the letters
// of its controls; a control's letter runs its command or opens its popup.
// Esc steps back one level; Alt again, a click anywhere or another window
// taking the activation hides them. The bar sees the frame's keyboard input
// through a message hook of its thread, ahead of the frame's children (which
// may be dialogs that would take letters and Esc for themselves).

#include "compat/ribbon/XtpCommandBars.h"

class CXTPRibbonBar;
class CXTPRibbonTab;

// A group of controls in a tab, with a caption under it.
class CXTPRibbonGroup : public CCmdTarget {
public:
    CXTPRibbonGroup(CXTPRibbonTab* tab, int id);
    ~CXTPRibbonGroup() override;

    CXTPControl* Add(XTPControlType type, int id, const wchar_t* parameter = nullptr, int before = -1,
        BOOL temporary = FALSE);
    CXTPControl* Add(CXTPControl* control, int id = 0, const wchar_t* parameter = nullptr, int before = -1,
        BOOL temporary = FALSE);
    int GetCount() const { return m_controls.GetCount(); }
    CXTPControl* GetAt(int index) const { return m_controls.GetAt(index); }
    CXTPControls* GetControls() { return &m_controls; }

    int GetID() const { return m_nID; }
    void SetCaption(const wchar_t* caption);
    const CString& GetCaption() const { return m_strCaption; }
    // Centred controls sit in the middle of the group's height (small ones
    // otherwise stack from the top).
    void SetControlsCentering(BOOL centering = TRUE);
    BOOL IsControlsCentering() const { return m_bCentering; }
    void SetVisible(BOOL visible);
    BOOL IsVisible() const { return m_bVisible; }

    CXTPRibbonTab* GetParentTab() const { return m_pTab; }
    CXTPRibbonBar* GetRibbonBar() const;
    const CRect& GetRect() const { return m_rcGroup; }

private:
    friend class CXTPRibbonBar;
    CXTPRibbonTab* m_pTab;
    int m_nID;
    CString m_strCaption;
    BOOL m_bCentering = FALSE;
    BOOL m_bVisible = TRUE;
    CXTPControls m_controls;
    CRect m_rcGroup;
};

class CXTPRibbonTab : public CCmdTarget {
public:
    CXTPRibbonTab(CXTPRibbonBar* ribbon, int id);
    ~CXTPRibbonTab() override;

    // A group captioned with the string of the id (or the text).
    CXTPRibbonGroup* AddGroup(UINT captionId);
    CXTPRibbonGroup* AddGroup(const wchar_t* caption, int id = 0);
    int GetGroupCount() const { return static_cast<int>(m_groups.size()); }
    CXTPRibbonGroup* GetGroup(int index) const;
    CXTPRibbonGroup* FindGroup(int id) const;

    int GetID() const { return m_nID; }
    void SetCaption(const wchar_t* caption);
    const CString& GetCaption() const { return m_strCaption; }
    void SetKeyboardTip(const wchar_t* keyTip) { m_strKeyTip = keyTip ? keyTip : L""; }
    const CString& GetKeyboardTip() const { return m_strKeyTip; }
    void SetVisible(BOOL visible);
    BOOL IsVisible() const { return m_bVisible; }
    BOOL IsSelected() const;
    void Select();
    int GetIndex() const;

    CXTPRibbonBar* GetRibbonBar() const { return m_pRibbon; }
    const CRect& GetRect() const { return m_rcTab; }

private:
    friend class CXTPRibbonBar;
    CXTPRibbonBar* m_pRibbon;
    int m_nID;
    CString m_strCaption;
    CString m_strKeyTip;
    BOOL m_bVisible = TRUE;
    std::vector<std::unique_ptr<CXTPRibbonGroup>> m_groups;
    CRect m_rcTab;
};

// Layout settings of the ribbon's look (zero: chosen from the font and DPI).
class CXTPRibbonPaintManager : public CCmdTarget {
public:
    int m_nTabsHeight = 0;          // height of the tab row
    int m_nGroupCaptionHeight = 0;  // height of a group's caption line
    int m_nGroupSpacing = 0;        // room between groups
};

// Settings of the tab row.
class CXTPTabPaintManager : public CCmdTarget {
public:
    struct ColorSet {
        COLORREF m_clrSelectedText = CLR_DEFAULT;  // CLR_DEFAULT: the system's text colour
        int m_nSelectedAlpha = 0;  // 1-255: how strongly the selected tab takes the groups' colour (0: fully)
    };
    ColorSet* GetColorSet() { return &m_colorSet; }

    BOOL m_bHotTracking = TRUE;
    BOOL m_bBoldSelected = FALSE;
    BOOL m_bFillBackground = TRUE;  // the selected tab is filled like the groups under it

private:
    ColorSet m_colorSet;
};

class CXTPRibbonBar : public CXTPCommandBar {
    DECLARE_DYNCREATE(CXTPRibbonBar)
public:
    CXTPRibbonBar();
    ~CXTPRibbonBar() override;

    // A tab captioned with the string of the id ("caption\n...": the
    // caption field as for controls), selected when it is the first; null
    // when no tab could be made.
    virtual CXTPRibbonTab* AddTab(UINT captionId);
    CXTPRibbonTab* AddTab(const wchar_t* caption, int id = 0);
    int GetTabCount() const { return static_cast<int>(m_tabs.size()); }
    CXTPRibbonTab* GetTab(int index) const;
    CXTPRibbonTab* FindTab(int id) const;
    CXTPRibbonTab* GetSelectedTab() const { return GetTab(m_nSelectedTab); }
    void SetCurSel(int index);
    int GetCurSel() const { return m_nSelectedTab; }

    // The application-menu button at the left of the tab row; its popup
    // bar holds the menu.
    CXTPControlPopup* AddSystemButton(int id = 0);
    CXTPControlPopup* GetSystemButton() const { return m_pSystemButton; }

    void ShowQuickAccess(BOOL show = TRUE);
    BOOL IsQuickAccessVisible() const { return m_bShowQuickAccess; }
    void ShowQuickAccessBelowRibbon(BOOL below = TRUE);
    BOOL IsQuickAccessBelowRibbon() const { return m_bQuickAccessBelow; }
    CXTPControls* GetQuickAccessControls() { return m_pQuickAccessControls.get(); }

    // Minimised, only the tab row shows.
    void SetRibbonMinimized(BOOL minimized);
    BOOL IsRibbonMinimized() const { return m_bMinimized; }
    // Whether a minimised ribbon has its groups open in the drop-down.
    BOOL IsGroupsPopupVisible() const;

    CXTPRibbonPaintManager* GetRibbonPaintManager() { return &m_ribbonPaintManager; }
    CXTPTabPaintManager* GetTabPaintManager() { return &m_tabPaintManager; }
    // Height of the groups' control area (0: from the icon size and font).
    void SetGroupsHeight(int height);
    int GetGroupsHeight() const { return m_nGroupsHeight; }
    // Height of the text font in pixels (0: the system's message font).
    void SetFontHeight(int height);
    int GetFontHeight() const { return m_nFontHeight; }
    // Frames drawn by the ribbon itself are not supported; kept for callers.
    void EnableFrameTheme(BOOL enable = TRUE) { m_bFrameTheme = enable; }
    BOOL IsFrameThemeEnabled() const { return m_bFrameTheme; }

    CXTPControl* FindControl(XTPControlType type, int id, BOOL visible, BOOL recursive) override;
    using CXTPCommandBar::FindControl;
    // Where a point of the bar's client area falls.
    CXTPControl* HitTestControl(CPoint point) const;
    CXTPRibbonTab* HitTestTab(CPoint point) const;

    int CalcHeight(int width) override;
    void OnUpdateCmdUI(CWnd* target, BOOL disableIfNoHandler) override;
    void OnControlChanged(CXTPControl* control, BOOL layout) override;
    void ExecuteControl(CXTPControl* control) override;
    void SaveState(CWinApp* app, const wchar_t* section, const CString& prefix) override;
    void LoadState(CWinApp* app, const wchar_t* section, const CString& prefix) override;
    BOOL CreateBar(CXTPCommandBars* commandBars, XTPBarPosition position) override;

    // Lays the bar out for the window's width (public for the drop-down).
    void Reposition();
    // Paints the groups area, given in the bar's coordinates (the drop-down
    // moves its origin so the same area lands at its own top).
    void PaintGroups(HDC dc, const CRect& area);
    int GetGroupsTop() const { return m_nGroupsTop; }
    int GetGroupsAreaHeight() const { return m_nGroupsAreaHeight; }
    // Mouse input in bar coordinates, from the bar or its drop-down.
    void OnMouseInput(UINT message, CPoint point);

    enum KeyTipLevel { keyTipsHidden = 0, keyTipsTabs = 1, keyTipsControls = 2 };
    // One key tip on show: its letters, where it is drawn (bar coordinates;
    // a minimised ribbon's controls are in its drop-down at the same place
    // under the tab row) and what it stands for.
    struct KeyTip {
        CString text;
        CRect rect;
        CXTPRibbonTab* tab = nullptr;
        CXTPControl* control = nullptr;
        BOOL enabled = TRUE;
    };
    int GetKeyTipLevel() const { return m_nKeyTipLevel; }
    // The tips of the level: the tabs' and the tab row's controls', or the
    // selected tab's controls' (those with a key tip), narrowed to the
    // letters typed so far.
    void ShowKeyTips(int level);
    void HideKeyTips();
    std::vector<KeyTip> GetKeyTips();
    // What the thread's message hook asks of each ribbon: TRUE when the bar
    // takes the message for its key tips (it then reaches the bar instead).
    BOOL FilterKeyTipInput(MSG* msg);
    // TRUE when the frame's keyboard menu mode comes from the Alt that
    // toggles the key tips: the frame then stays out of menu mode.
    BOOL TakeFrameKeyMenu();

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* window);
    afx_msg void OnSettingChange(UINT flags, const wchar_t* section);
    afx_msg BOOL OnToolTipNeedText(UINT id, NMHDR* header, LRESULT* result);
    void PostNcDestroy() override {}

    struct Metrics {
        int dpi = 96;
        int textHeight = 0;
        int smallIcon = 16;
        int largeIcon = 32;
        int barIcon = 16;
        int quickAccessHeight = 0;
        int tabHeight = 0;
        int groupContent = 0;
        int groupCaption = 0;
        int smallRow = 0;
    };
    int Scale(int value) const { return MulDiv(value, m_metrics.dpi, 96); }
    void RefreshMetrics();
    int TextWidth(HDC dc, const CString& text) const;
    bool IsLargeControl(const CXTPControl* control) const;
    int LayoutGroup(HDC dc, CXTPRibbonGroup* group, int left, int top);
    void LayoutTabRow(HDC dc, int top, int width);
    void LayoutQuickAccess(HDC dc, int top, int width);
    void PaintBar(HDC dc, const CRect& client);
    void PaintControl(HDC dc, CXTPControl* control, bool large, bool inTabRow);
    void PaintButtonFace(HDC dc, const CRect& rect, bool enabled, bool hot, bool pressed, bool checked);
    void DrawIcon(HDC dc, CXTPControl* control, const CRect& area, int size);
    void UpdateToolTips();
    std::vector<KeyTip> CollectKeyTips(HDC dc);
    void PaintKeyTips(HDC dc, bool controls);
    void OnKeyTipKey(UINT key);
    void ActOnKeyTip(const KeyTip& tip);
    bool IsKeyTipWindow(HWND window) const;
    afx_msg LRESULT OnKeyTipInput(WPARAM action, LPARAM);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    void ShowGroupsPopup();
    void CloseGroupsPopup();
public:
    // The control (or tab) under the mouse, drawn highlighted.
    void SetHot(CXTPControl* control, CXTPRibbonTab* tab);

protected:
    void OpenPopup(CXTPControlPopup* popup);

    std::vector<std::unique_ptr<CXTPRibbonTab>> m_tabs;
    int m_nSelectedTab = -1;
    CXTPControlPopup* m_pSystemButton = nullptr;  // held in m_pSystemControls
    std::unique_ptr<CXTPControls> m_pSystemControls;
    std::unique_ptr<CXTPControls> m_pQuickAccessControls;
    BOOL m_bShowQuickAccess = TRUE;
    BOOL m_bQuickAccessBelow = FALSE;
    BOOL m_bMinimized = FALSE;
    BOOL m_bFrameTheme = FALSE;
    int m_nGroupsHeight = 0;
    int m_nFontHeight = 0;
    CXTPRibbonPaintManager m_ribbonPaintManager;
    CXTPTabPaintManager m_tabPaintManager;

    Metrics m_metrics;
    CFont m_font;
    CFont m_fontBold;
    int m_nQuickAccessTop = 0;
    int m_nTabTop = 0;
    int m_nGroupsTop = 0;
    int m_nGroupsAreaHeight = 0;
    int m_nLayoutWidth = -1;
    bool m_bLayoutDirty = true;

    CXTPControl* m_pHot = nullptr;
    CXTPControl* m_pPressed = nullptr;
    CXTPRibbonTab* m_pHotTab = nullptr;
    bool m_bTrackingLeave = false;
    HWND m_hWndToolTip = nullptr;
    CString m_strTipText;
    std::vector<CXTPControl*> m_tipControls;
    class CGroupsPopup* m_pGroupsPopup = nullptr;
    int m_nKeyTipLevel = keyTipsHidden;
    CString m_strKeyTipTyped;  // the letters typed so far at this level
    bool m_bAltAlone = false;  // Alt is down and no other key or click came since
    bool m_bAltReleasePending = false;  // its release is on the way to toggle the tips

    DECLARE_MESSAGE_MAP()
};

// The recent-file list of the application menu: it shows the application's
// recent files as a column of its own, numbered from ID_FILE_MRU_FILE1.
class CXTPRibbonControlSystemRecentFileList : public CXTPControl {
    DECLARE_DYNCREATE(CXTPRibbonControlSystemRecentFileList)
public:
    CXTPRibbonControlSystemRecentFileList() { m_dwFlags = xtpFlagWrapRow; }
};

// A button on the application menu's bottom row (under the recent files).
class CXTPRibbonControlSystemPopupBarButton : public CXTPControlButton {
    DECLARE_DYNCREATE(CXTPRibbonControlSystemPopupBarButton)
};
