#pragma once

// A small pop-up that shows a text just below a point (the link labels show
// their address in it). It never takes the focus; keys that reach it go on
// to its parent.

#include "compat/afx/Afx.h"

constexpr wchar_t kTitleTipClass[] = L"TitleTip";

class TitleTip : public CWnd {
public:
    TitleTip();
    ~TitleTip() override;

    virtual BOOL Create(CWnd* parent);

    // The text centred below `screenPoint`; ignored while the tip is shown.
    void Show(const wchar_t* text, CPoint screenPoint);
    void Hide();

    BOOL IsShown() const { return m_rect.left != -1; }
    // The tip's rectangle in screen coordinates; (-1, -1, -1, -1) while hidden.
    const CRect& TipRect() const { return m_rect; }
    CPoint ShownAt() const { return m_cursor; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    afx_msg void OnPaint();
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);

    CWnd* m_parent = nullptr;
    CRect m_rect {-1, -1, -1, -1};
    CPoint m_cursor {-1, -1};

private:
    CString m_text;
    HFONT m_font = nullptr;

    DECLARE_MESSAGE_MAP()
};
