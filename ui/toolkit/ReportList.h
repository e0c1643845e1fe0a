#pragma once

// The report list that keeps its own rows (the options pages use it), with
// sort arrows, tips for cut-off cells and the explorer look.

#include "compat/afx/Afx.h"

class ThemeService;

class MektoListCtrl : public CListCtrl {
public:
    MektoListCtrl();
    ~MektoListCtrl() override;

    virtual void UpdateSortArrows();
    virtual int HitTestSubItem(CPoint point, RECT* cellRect, int* column);

    // Shows the arrow on a header column; the owner sorts its own rows.
    void SetSortColumn(int column);
    int GetSortColumn() const { return m_sortColumn; }
    INT_PTR OnToolHitTest(CPoint point, TOOLINFOW* info) const override;

    BOOL m_ascending = TRUE;
    BOOL m_highlightSortedColumn = TRUE;

protected:
    void PreSubclassWindow() override;
    void SetUpAttachedWindow();
    afx_msg int OnCreate(LPCREATESTRUCTW cs);
    afx_msg void OnSetFocus(CWnd* oldWindow);
    afx_msg BOOL OnNeedText(UINT id, NMHDR* header, LRESULT* result);
    afx_msg BOOL OnTipShow(UINT id, NMHDR* header, LRESULT* result);

    int m_sortColumn = -1;
    ThemeService* m_themeService;
    DWORD m_tipExStyle;
    CString m_tipText;

    DECLARE_MESSAGE_MAP()
};
