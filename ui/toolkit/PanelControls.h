#pragma once

// A panel that shows one of its page windows at a time, creating pages on
// demand, and the tab control that drives such a panel.

#include "compat/afx/Afx.h"
#include "ui/toolkit/BaseDialog.h"

#include <vector>

class ThemeService;

// Posted to a page each time the panel shows it.
constexpr UINT WM_PANEL_PAGE_SHOWN = WM_APP + 4096;

class PanelWnd : public BaseControl {
public:
    class EventCallback {
    public:
        virtual BOOL CreatePage(int index, CWnd* page) = 0;
        virtual void OnPageShown(int index) = 0;

    protected:
        ~EventCallback() = default;
    };

    PanelWnd();

    BOOL AddPage(CWnd* page);
    BOOL ShowPage(int index);
    int CurrentPage() const { return m_currentPage; }
    void FitPages();

    BOOL m_parentColoredBackground = TRUE;
    BOOL m_fitPages = TRUE;
    COLORREF m_backgroundColor = 15;
    std::vector<CWnd*> m_pages;
    int m_currentPage = -1;
    CBrush m_backgroundBrush;
    EventCallback* m_callback = nullptr;

protected:
    BOOL PreCreateWindow(CREATESTRUCTW& create) override;
    void PreSubclassWindow() override;
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void AdoptPage(CWnd* page);
};

class MektoTabCtrl : public CTabCtrl {
public:
    MektoTabCtrl();
    ~MektoTabCtrl() override;

    void GetPageRect(RECT* out);
    void FitPanel();
    void UpdateWindowRegion();
    virtual void OnTabSelected(int index);

    // The owner attaches the panel and names further windows to cut out.
    PanelWnd* m_panel = nullptr;
    std::vector<CWnd*> m_cutOutWindows;

protected:
    BOOL PreCreateWindow(CREATESTRUCTW& create) override;
    void PreSubclassWindow() override;
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnSelChange(NMHDR* header, LRESULT* result);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

    std::vector<int> m_firstList;
    std::vector<int> m_secondList;
    ThemeService* m_themeService = nullptr;
    HRGN m_region = nullptr; // owned by the window once set

private:
    BOOL VisualStylesActive() const;
};
