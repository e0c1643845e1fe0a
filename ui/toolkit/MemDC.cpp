/*
 * Paints into a bitmap that covers just the visible part of the requested rectangle and copies it
 * to the target on destruction. Build gives the memory context the target's mapping, brush, pen
 * and text colour, so callers draw with the target's own logical coordinates. The target context
 * must outlive this object, because the destructor still writes to it.
 */
#include "ui/toolkit/MemDC.h"

MemDC::MemDC(CDC* target, const RECT* rect) : m_target(target)
{
    Build(rect);
}

MemDC::MemDC(CDC* target, CWnd* window) : m_target(target)
{
    CRect client;
    if (window && window->m_hWnd) {
        window->GetClientRect(&client);
        Build(&client);
    } else {
        Build(nullptr);
    }
}

void MemDC::Build(const RECT* rect)
{
    if (!m_target || !m_target->m_hDC)
        return;
    const HDC target = m_target->m_hDC;
    CRect clip;
    ::GetClipBox(target, &clip);
    if (rect)
        m_rect.IntersectRect(rect, &clip);
    else
        m_rect = clip;

    if (!CreateCompatibleDC(m_target))
        return;
    // The bitmap needs its size in device pixels, while m_rect is logical. In MM_TEXT, a request
    // of (0,0,200,100) clipped to (50,20,120,60) gives a 70 by 40 bitmap, and the window origin
    // set below puts logical (50,20) at its first pixel.
    CRect device = m_rect;
    ::LPtoDP(target, reinterpret_cast<POINT*>(&device), 2);
    m_bitmap.Attach(::CreateCompatibleBitmap(target, device.Width(), device.Height()));
    m_oldBitmap = ::SelectObject(m_hDC, m_bitmap.GetSafeHandle());

    ::SetMapMode(m_hDC, ::GetMapMode(target));
    SIZE extent {};
    ::GetWindowExtEx(target, &extent);
    ::SetWindowExtEx(m_hDC, extent.cx, extent.cy, nullptr);
    ::GetViewportExtEx(target, &extent);
    ::SetViewportExtEx(m_hDC, extent.cx, extent.cy, nullptr);
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    if (::GetClipRgn(target, region) == 1)
        ::SelectClipRgn(m_hDC, region);
    ::DeleteObject(region);

    ::DPtoLP(target, reinterpret_cast<POINT*>(&device), 2);
    m_rect = device;
    ::SetWindowOrgEx(m_hDC, m_rect.left, m_rect.top, nullptr);

    m_oldBrush = ::SelectObject(m_hDC, ::GetCurrentObject(target, OBJ_BRUSH));
    m_oldPen = ::SelectObject(m_hDC, ::GetCurrentObject(target, OBJ_PEN));
    ::SetTextColor(m_hDC, ::GetTextColor(target));
    ::IntersectClipRect(m_hDC, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom);
}

MemDC::~MemDC()
{
    // Without a memory context nothing was drawn, so there is nothing to copy or restore.
    if (!m_hDC)
        return;
    if (m_target && m_target->m_hDC)
        ::BitBlt(m_target->m_hDC, m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), m_hDC, m_rect.left,
            m_rect.top, SRCCOPY);
    ::SelectObject(m_hDC, m_oldBrush);
    ::SelectObject(m_hDC, m_oldPen);
    ::SelectObject(m_hDC, m_oldBitmap);
    // The bitmap was deselected first, since GDI does not delete a bitmap that is still selected
    // into a context.
    DeleteDC();
}
