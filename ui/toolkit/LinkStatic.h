#pragma once

// A static control that reads as a hyperlink: coloured, underlined, a hand
// cursor, an optional tip with its address, fitted to its text, and clicked
// by the keyboard as well as the mouse (the parent receives STN_CLICKED).

#include "compat/afx/Afx.h"
#include "platform/FontEx.h"
#include "ui/toolkit/TitleTip.h"

// Posted by the link to itself to draw its focus rectangle after painting.
constexpr UINT WM_LINK_DRAW_FOCUS = WM_APP + 44;
// The timer that shows the tip while the mouse rests on the link.
constexpr UINT_PTR kLinkTipTimer = 256;

class MektoLinkStatic : public CStatic {
public:
    MektoLinkStatic(BOOL tipOnHover, BOOL fitToText);
    ~MektoLinkStatic() override;

    void UpdateFonts();
    void FitToText(BOOL enabled);

    BOOL PreTranslateMessage(MSG* msg) override;

    FontEx m_normalFont;
    FontEx m_hoverFont;
    FontEx* m_currentFont = &m_normalFont;
    int m_underlineMode = 2; // 0 never, 1 while hovering, 2 always
    COLORREF m_normalColor = RGB(0, 0, 255);
    COLORREF m_hoverColor = RGB(0, 0, 255);
    COLORREF m_backgroundColor;
    CBrush m_backgroundBrush;
    BOOL m_tracking = FALSE;
    BOOL m_hovering = FALSE;
    BOOL m_bold = FALSE;
    HCURSOR m_handCursor;
    CString m_tipText;
    TitleTip m_tip;
    BOOL m_tipOnHover;
    int m_fitMode = 0; // 0 none, 1 the left edge stays, 2 the right edge stays
    BOOL m_fitToText;

protected:
    void PreSubclassWindow() override;
    HBRUSH CtlColor(CDC* dc, UINT kind);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg LRESULT OnMouseHover(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg LRESULT OnDrawFocus(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    afx_msg void OnSetFocus(CWnd* previous);
    afx_msg void OnKillFocus(CWnd* next);
    afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void StopTip();
    void UseFont(FontEx& font);
};
