/*
 * Does the larger part of the GDI wrapper work: creating, loading and releasing handles, selecting
 * objects into a DC, and drawing solid rectangles and edges. New pens, bitmaps, regions and most
 * brushes go through CGdiObject::Attach, which frees the object held before. Objects displaced by
 * a typed selection are kept in pools inside the CDC, whose destructor empties those wrappers so
 * that the handles survive for their real owners. The paint, client and window DCs clear m_ownsDC
 * and give their DC back in their own destructors, which run before the base one.
 */
#include "compat/afx/AfxWin.h"

// A null handle is refused before anything is deleted, so a failed create call passed straight in
// returns FALSE and leaves the previous object in place.
BOOL CGdiObject::Attach(HGDIOBJ object)
{
    if (!object)
        return FALSE;
    DeleteObject();
    m_hObject = object;
    return TRUE;
}

// Leaves the wrapper empty, so its destructor deletes nothing and the receiver of the handle
// becomes responsible for it.
HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ object = m_hObject;
    m_hObject = nullptr;
    return object;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject)
        return FALSE;
    // Stock objects are shared by the system; deleting them is a no-op that
    // still must not be counted on.
    const BOOL deleted = ::DeleteObject(m_hObject);
    // Cleared whatever the result, so the destructor does not try the same handle again.
    m_hObject = nullptr;
    return deleted;
}

BOOL CGdiObject::CreateStockObject(int index)
{
    // Unlike Attach, this frees the old object first, so an invalid index leaves the wrapper
    // empty.
    DeleteObject();
    m_hObject = ::GetStockObject(index);
    return m_hObject != nullptr;
}

BOOL CPen::CreatePen(int style, int width, COLORREF color)
{
    return Attach(::CreatePen(style, width, color));
}

BOOL CBrush::CreateSolidBrush(COLORREF color)
{
    return Attach(::CreateSolidBrush(color));
}

// The colour is read once: the brush keeps it when the system colours change and has to be created
// again to follow them.
BOOL CBrush::CreateSysColorBrush(int index)
{
    // A brush of its own in the current system colour, so it can be deleted like any other.
    DeleteObject();
    m_hObject = ::CreateSolidBrush(::GetSysColor(index));
    return m_hObject != nullptr;
}

BOOL CBrush::CreateHatchBrush(int index, COLORREF color)
{
    return Attach(::CreateHatchBrush(index, color));
}

BOOL CBitmap::LoadBitmap(UINT id)
{
    return LoadBitmap(MAKEINTRESOURCEW(id));
}

BOOL CBitmap::LoadBitmap(const wchar_t* name)
{
    HBITMAP bitmap = ::LoadBitmapW(AfxGetResourceHandle(), name);
    // The instance module is tried only when it differs from the resource module. If both lookups
    // fail, Attach gets null and the bitmap held before stays.
    if (!bitmap && AfxGetResourceHandle() != AfxGetInstanceHandle())
        bitmap = ::LoadBitmapW(AfxGetInstanceHandle(), name);
    return Attach(bitmap);
}

BOOL CBitmap::LoadOEMBitmap(UINT id)
{
    // A null module selects the bitmaps predefined by the system.
    return Attach(::LoadBitmapW(nullptr, MAKEINTRESOURCEW(id)));
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
    return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height)
{
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

CSize CBitmap::GetBitmapDimension() const
{
    // This is the size stored with SetBitmapDimensionEx, not the size in pixels, which GetBitmap
    // reports. Starting from zero gives 0 by 0 when the call fails.
    SIZE size {};
    ::GetBitmapDimensionEx(static_cast<HBITMAP>(m_hObject), &size);
    return CSize(size);
}

BOOL CRgn::CreateRectRgn(int l, int t, int r, int b)
{
    return Attach(::CreateRectRgn(l, t, r, b));
}

BOOL CRgn::CreateRectRgnIndirect(const RECT* rect)
{
    return Attach(::CreateRectRgnIndirect(rect));
}

// The pools are members and are destroyed after this body, so their wrappers must be emptied here
// or they would delete handles that belong to others.
CDC::~CDC()
{
    // The wrappers of previously selected objects never own their handles.
    for (auto& pen : m_selectedPens)
        pen.Detach();
    for (auto& brush : m_selectedBrushes)
        brush.Detach();
    for (auto& font : m_selectedFonts)
        font.m_hObject = nullptr;
    for (auto& bitmap : m_selectedBitmaps)
        bitmap.Detach();
    for (auto& object : m_stockObjects)
        object.Detach();
    if (m_ownsDC)
        DeleteDC();
}

CDC* CDC::FromHandle(HDC dc)
{
    return AfxTemporaryDC_(dc);
}

BOOL CDC::Attach(HDC dc)
{
    if (!dc)
        return FALSE;
    m_hDC = dc;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC dc = m_hDC;
    m_hDC = nullptr;
    return dc;
}

BOOL CDC::CreateCompatibleDC(CDC* dc)
{
    DeleteDC();
    m_hDC = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
    return m_hDC != nullptr;
}

BOOL CDC::DeleteDC()
{
    if (!m_hDC)
        return FALSE;
    const BOOL deleted = ::DeleteDC(m_hDC);
    m_hDC = nullptr;
    return deleted;
}

// Selects the new handle and returns a non-owning wrapper for the one it displaced. A null result
// means that nothing was selected.
template <class Wrapper, class Handle>
Wrapper* CDC::SelectWrapped(std::deque<Wrapper>& pool, Handle newObject)
{
    if (!m_hDC || !newObject)
        return nullptr;
    HGDIOBJ previous = ::SelectObject(m_hDC, newObject);
    if (!previous || previous == HGDI_ERROR)
        return nullptr;
    // Reusing an entry with the same handle keeps the pool from growing when a paint routine swaps
    // the same objects repeatedly.
    for (auto& wrapper : pool) {
        if (wrapper.m_hObject == previous)
            return &wrapper;
    }
    Wrapper& wrapper = pool.emplace_back();
    wrapper.m_hObject = static_cast<decltype(wrapper.m_hObject)>(previous);
    return &wrapper;
}

CPen* CDC::SelectObject(CPen* pen)
{
    return SelectWrapped(m_selectedPens, pen ? pen->m_hObject : nullptr);
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    return SelectWrapped(m_selectedBrushes, brush ? brush->m_hObject : nullptr);
}

CFont* CDC::SelectObject(CFont* font)
{
    return SelectWrapped(m_selectedFonts, font ? font->m_hObject : nullptr);
}

CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    return SelectWrapped(m_selectedBitmaps, bitmap ? bitmap->m_hObject : nullptr);
}

CGdiObject* CDC::SelectStockObject(int index)
{
    return SelectWrapped(m_stockObjects, ::GetStockObject(index));
}

CPoint CDC::MoveTo(int x, int y)
{
    POINT previous {};
    ::MoveToEx(m_hDC, x, y, &previous);
    return CPoint(previous);
}

// Paints through an opaque text call with no text, which fills the rectangle with the background
// colour and needs no brush. The DC's own background colour is put back afterwards.
void CDC::FillSolidRect(const RECT* rect, COLORREF color)
{
    const COLORREF previous = ::SetBkColor(m_hDC, color);
    ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
    ::SetBkColor(m_hDC, previous);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color)
{
    const CRect rect(x, y, x + cx, y + cy);
    FillSolidRect(&rect, color);
}

void CDC::Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight)
{
    Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}

// With x 10, y 20, cx 100 and cy 50, the top line covers columns 10 to 108 and the left line rows
// 20 to 68. The corners at (109, 20) and (10, 69) are left to the bottomRight colour.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight)
{
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    // The negative width extends back from the outer edge: x + cx is 110 in the example above, so
    // column 109 is filled.
    FillSolidRect(x + cx, y, -1, cy, bottomRight);
    FillSolidRect(x, y + cy, cx, -1, bottomRight);
}

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, DWORD rop)
{
    return ::BitBlt(m_hDC, x, y, w, h, source ? source->m_hDC : nullptr, sx, sy, rop);
}

BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, int sw, int sh, DWORD rop)
{
    return ::StretchBlt(m_hDC, x, y, w, h, source ? source->m_hDC : nullptr, sx, sy, sw, sh, rop);
}

CSize CDC::GetTextExtent(const wchar_t* text, int count) const
{
    SIZE size {};
    ::GetTextExtentPoint32W(m_hDC, text, count, &size);
    return CSize(size);
}

CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window ? window->m_hWnd : nullptr)
{
    m_ownsDC = false;
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

// EndPaint needs the same window and PAINTSTRUCT as BeginPaint, and is skipped when BeginPaint
// gave no DC.
CPaintDC::~CPaintDC()
{
    if (m_hDC)
        ::EndPaint(m_hWnd, &m_ps);
    m_hDC = nullptr;
}

CClientDC::CClientDC(CWnd* window) : m_hWnd(window ? window->m_hWnd : nullptr)
{
    m_ownsDC = false;
    // A null window gives a DC for the whole screen, and the destructor releases it with the same
    // null window.
    Attach(::GetDC(m_hWnd));
}

CClientDC::~CClientDC()
{
    if (m_hDC)
        ::ReleaseDC(m_hWnd, m_hDC);
    m_hDC = nullptr;
}

CWindowDC::CWindowDC(CWnd* window) : m_hWnd(window ? window->m_hWnd : nullptr)
{
    m_ownsDC = false;
    Attach(::GetWindowDC(m_hWnd));
}

CWindowDC::~CWindowDC()
{
    if (m_hDC)
        ::ReleaseDC(m_hWnd, m_hDC);
    m_hDC = nullptr;
}
