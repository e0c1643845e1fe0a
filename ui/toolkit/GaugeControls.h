#pragma once

// The progress gauges, the picture tip of the main list and the notification
// strip shown at the edge of a window.

#include "compat/afx/Afx.h"
#include "platform/FontEx.h"
#include "ui/toolkit/BaseDialog.h"
#include "ui/toolkit/ImageControls.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstdint>
#include <memory>

class SkinGauge : public BaseControl {
public:
    explicit SkinGauge(int repaintDelay);

    void SetRange(int a, int b);
    void SetPos(int position);
    void UpdatePos();

    virtual void DeflateForBar(RECT* rect);
    virtual void DrawFrame(CDC* dc, RECT* rect);
    virtual void DrawBar(CDC* dc, RECT* rect);

    // The bar's far edge for a horizontal (or vertical) extent from `start`;
    // computed in 64 bits, so a wide range never wraps.
    static int BarEdge(int start, int extent, int position, int lower, int upper);
    // Paints the gauge as WM_PAINT does into a DC of the client size.
    void Paint(CDC* dc, const CRect& client);

    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }
    int Position() const { return m_position; }
    // Times the gauge invalidated itself to show a new position.
    int RepaintCount() const { return m_repaintCount; }

    BOOL m_horizontal = TRUE;
    int m_repaintDelay;
    int m_upper = 100;
    int m_lower = 0;
    int m_position = 0;
    int m_repaintStep = 1;
    int m_lastPainted = 0;
    int m_pending = 0;

protected:
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    int m_repaintCount = 0;
};

class MektoSkinGauge : public SkinGauge {
public:
    MektoSkinGauge();
    // The gauge of the simple progress window, which repaints at most every 10 ms.
    struct DelayedRepaint {};
    explicit MektoSkinGauge(DelayedRepaint);

    void DrawFrame(CDC* dc, RECT* rect) override;
    void DrawBar(CDC* dc, RECT* rect) override;

    CBitmap m_frameMiddle;
    CBitmap m_frameLeft;
    CBitmap m_frameRight;
    CBitmap m_barFill;
    CBitmap m_barLeft;
    BOOL m_marquee = FALSE;
    float m_lead = 0.1f;
    float m_trail = 0.4f;

private:
    void LoadPieces();
};

class MektoToolTipCtrl : public CWnd {
public:
    MektoToolTipCtrl();
    ~MektoToolTipCtrl() override;

    void ShowAt(const RECT& anchor);

    std::shared_ptr<Gdiplus::Image> m_picture;
    std::unique_ptr<Gdiplus::TextureBrush> m_checkerBrush;
    HWND m_wheelTarget = nullptr;

protected:
    void PostNcDestroy() override;
    afx_msg void OnPaint();
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    DECLARE_MESSAGE_MAP()
};

class NotificationCtrl : public CWnd {
public:
    static constexpr UINT kCloseClicked = 1;
    static constexpr UINT kMessageClicked = 2;

    NotificationCtrl();
    ~NotificationCtrl() override;

    void SetMessageText(const wchar_t* text);

    CStatic m_label;
    ImageCtrl m_image;
    FontEx m_titleFont;
    FontEx m_messageFont;
    MektoImageButton m_closeButton;
    CBrush m_backgroundBrush;

    CRect TitleRect();
    CRect MessageRect();

protected:
    afx_msg int OnCreate(LPCREATESTRUCT create);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
    afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    afx_msg void OnDestroy();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    LRESULT Notify(UINT code);
    void PlaceChildren();
    int Scale(int value) const;
    int m_dpi = 96;
};
