#pragma once

// An off-screen device context for flicker-free painting: drawing goes to a
// bitmap in the target's coordinates, and the destructor copies the painted
// rectangle to the target in one step.

#include "compat/afx/Afx.h"

class MemDC : public CDC {
public:
    // The rectangle (logical units) is clipped to the target's clip box; null
    // paints the whole clip box.
    MemDC(CDC* target, const RECT* rect = nullptr);
    // The window's client rectangle.
    MemDC(CDC* target, CWnd* window);
    ~MemDC() override;
    MemDC(const MemDC&) = delete;
    MemDC& operator=(const MemDC&) = delete;

    const CRect& PaintRect() const { return m_rect; }

private:
    void Build(const RECT* rect);

    CDC* m_target;
    CRect m_rect;
    CBitmap m_bitmap;
    HGDIOBJ m_oldBitmap = nullptr;
    HGDIOBJ m_oldBrush = nullptr;
    HGDIOBJ m_oldPen = nullptr;
};
