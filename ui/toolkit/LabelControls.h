/*
 * Declares the text and line controls, whose look is set through public members that the paint
 * handlers read at each painting. Assigning such a member does not repaint, so a window already on
 * screen has to be invalidated afterwards.
 */
#pragma once

// Small controls that draw text, separators and frames in the program's
// colours without flicker. The static-control subclasses are attached to
// static controls of dialog templates; BevelLine, ColorBoxLabel and
// TitleGroup are custom controls with window classes of their own.

#include "compat/afx/Afx.h"
#include "platform/FontEx.h"
#include "ui/toolkit/BaseDialog.h"

class MektoGroupBox : public CStatic {
public:
    // When TRUE the parent's surface is painted behind the box and m_backgroundColor is ignored.
    BOOL m_paintParentBehind = TRUE;
    COLORREF m_backgroundColor = RGB(255, 255, 255);

protected:
    void PreSubclassWindow() override;
    BOOL PreCreateWindow(CREATESTRUCTW& create) override;
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

class MektoLabel : public CStatic {
protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

class MektoStatic : public CStatic {
public:
    // Created at the first painting if it has no handle yet.
    FontEx m_font;
    COLORREF m_textColor = RGB(0, 0, 0);

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

class TransparentLabel : public CStatic {
public:
    void SizeToText();

    FontEx m_font;
    // White by default, meant to be readable over a dark picture in the parent.
    COLORREF m_textColor = RGB(255, 255, 255);
    // Null leaves the cursor to the default handling.
    HCURSOR m_cursor = nullptr;

protected:
    void PreSubclassWindow() override;
    BOOL PreCreateWindow(CREATESTRUCTW& create) override;
    HBRUSH CtlColor(CDC* dc, UINT kind);
    afx_msg void OnPaint();
    afx_msg LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    DECLARE_MESSAGE_MAP()

private:
    HFONT EnsureFont();
};

class MultilineText : public CStatic {
public:
    // Filled by OnPaint from the control's font unless a font was created here beforehand.
    CFont m_font;
    BOOL m_firstFlag = 1;
    BOOL m_secondFlag = 1;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

class BevelLine : public BaseControl {
public:
    BevelLine();

    virtual void DrawBackground(CDC* dc, RECT* rect);
    virtual void DrawLine(CDC* dc, const RECT* rect);
    virtual void DrawFrame(CDC* dc, RECT* rect);

    BOOL m_horizontal = TRUE;
    // Set by the constructor. TRUE draws in the flat m_lineColor, FALSE in the system's highlight
    // and shadow colours.
    BOOL m_themed = FALSE;
    COLORREF m_lineColor = RGB(208, 208, 191);
    COLORREF m_backgroundColor;
    // Thickness of the frame in pixels; DrawLine does not use it.
    int m_width = 1;
    int m_style = 0; // 0 line, 1 frame

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};

class ColorBoxLabel : public BaseControl {
public:
    ColorBoxLabel();

    COLORREF m_fillColor = RGB(230, 243, 254);
    // Equal to the fill by default, so the frame cannot be seen until one of the two colours
    // changes.
    COLORREF m_frameColor = RGB(230, 243, 254);
    COLORREF m_textColor = RGB(0, 0, 0);

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()
};

class TitleGroup : public BaseControl {
public:
    TitleGroup();

    COLORREF m_backgroundColor;
    BOOL m_unusedFlag = 1;
    // Used by the solid line style; the etched one takes system colours.
    COLORREF m_lineColor = RGB(208, 208, 191);
    int m_lineStyle = 0; // 0 none, 1 etched, 2 solid
    COLORREF m_textColor = RGB(0, 0, 0);

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnSetFocus(CWnd* previous);
    DECLARE_MESSAGE_MAP()
};

// A horizontal or vertical line at a position across a rectangle.
void DrawStraightLine(HDC dc, BOOL horizontal, int at, const RECT& span, COLORREF color);
