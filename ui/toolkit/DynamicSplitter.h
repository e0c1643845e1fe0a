#pragma once

// A splitter that lays out panes side by side or stacked with draggable bars
// between them; one pane takes the remaining space. MektoSplitterWnd is the
// main window's splitter, which stores the user's pane sizes at once.

#include "compat/afx/Afx.h"

#include <vector>

constexpr wchar_t kDynamicSplitterClass[] = L"DynamicSplitter";

class DynamicSplitter : public CWnd {
public:
    struct PaneInfo {
        int recordSize = 28;
        CWnd* window = nullptr;
        int size = 0;
        int minimum = 0;
        int maximum = -1; // none
        BOOL visible = 1;
        int offset = 0;
    };

    explicit DynamicSplitter(BOOL sideBySide);
    ~DynamicSplitter() override;

    BOOL CreateSplitter(CWnd* parent, UINT id);
    void SetPanes(const PaneInfo panes[2], int stretchPane);
    void RemoveAllPanes();
    void ShowPane(BOOL visible, int index);
    void RecalcLayout();

    virtual void DrawTracker(CDC* dc, const RECT* rect);
    virtual void DrawBar(CDC* dc, RECT* rect);
    virtual void DrawPaneBackground(CDC* dc, RECT* rect);
    virtual void AdjustPaneRect(int visiblePosition, PaneInfo* pane, RECT* rect);
    virtual void OnPanesResized();

    // Changes between Begin and End lay out once, when the outermost ends.
    void BeginUpdate();
    void EndUpdate();

    std::vector<PaneInfo>& Panes() { return m_panes; }
    const std::vector<int>& VisibleOrder() const { return m_visibleOrder; }
    const std::vector<CRect>& BarRects() const { return m_barRects; }
    int DragLowerLimit() const { return m_dragLowerLimit; }
    int DragUpperLimit() const { return m_dragUpperLimit; }

    BOOL m_sideBySide;
    int m_barWidth = 8;

protected:
    BOOL PreCreateWindow(CREATESTRUCTW& create) override;
    void PreSubclassWindow() override;
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

    std::vector<PaneInfo> m_panes;
    std::vector<int> m_visibleOrder;
    std::vector<CRect> m_barRects;
    int m_updateNesting = 0;
    int m_stretchPane = 0;
    BOOL m_trackerShown = FALSE;
    int m_dragPosition = 0;
    int m_draggedBar = -1;
    int m_dragUpperLimit = 0;
    int m_dragLowerLimit = 0;
    HCURSOR m_barCursor;
    HCURSOR m_arrowCursor;

private:
    int StretchPosition() const;
    int BarAt(CPoint point) const;
    void UpdateDragPosition(CPoint point);
    void ToggleTracker();
    void RemoveTracker();
    int Along(CPoint point) const { return m_sideBySide ? point.x : point.y; }
};

class MektoSplitterWnd : public DynamicSplitter {
public:
    explicit MektoSplitterWnd(BOOL sideBySide);

    void DrawBar(CDC* dc, RECT* rect) override;
    void OnPanesResized() override;
    // The option that keeps the user's size of the pane the splitter stores
    // (the first side by side, the second stacked): by default
    // MainLeftSectionSize side by side and MainBottomSectionSize stacked. A
    // second stacked splitter names its own, so each pane keeps its height.
    void SetSizeOption(int option) { m_sizeOption = option; }

private:
    int m_sizeOption = -1;
};
