/*
 * Declares owning wrappers for GDI handles and a device context class whose methods mostly forward
 * to the Win32 call on m_hDC. The object classes share CGdiObject's single handle, and the derived
 * ones add creation calls and a typed conversion. A typed CDC::SelectObject returns the displaced
 * object as a wrapper living in that CDC, so a caller selects its own object, draws, selects the
 * returned one back, and only then lets its own object go. The three window DCs differ from the
 * base in how they obtain and release the handle.
 */
#pragma once

// GDI objects and device contexts. Each wrapper owns the handle it created or
// was given with Attach and deletes it when destroyed; Detach hands it back.

#include "compat/CFont.h"
#include "compat/afx/AfxString.h"
#include "compat/afx/AfxTypes.h"

#include <deque>

class CWnd;

// Holds one handle or null. Deletion happens in the destructor, on DeleteObject, and when a new
// handle replaces the old.
class CGdiObject {
public:
    CGdiObject() = default;
    virtual ~CGdiObject() { DeleteObject(); }
    // Copying is barred because two wrappers with one handle would both delete it.
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    // Returns the number of bytes written, or 0 when the wrapper is empty.
    int GetObject(int size, void* buffer) const { return m_hObject ? ::GetObjectW(m_hObject, size, buffer) : 0; }
    BOOL CreateStockObject(int index);

    // Public because CDC reads it when selecting and fills it directly for its pooled wrappers.
    HGDIOBJ m_hObject = nullptr;
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    // A constructor cannot return the result, so a failure shows only as a null m_hObject.
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    operator HPEN() const { return static_cast<HPEN>(m_hObject); }
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    // Explicit, so a plain COLORREF number is not turned into a temporary brush by accident.
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    BOOL CreateSysColorBrush(int index);
    BOOL CreateHatchBrush(int index, COLORREF color);
    operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

// A bitmap can be selected into only one DC at a time, and must be selected out again before it is
// deleted.
class CBitmap : public CGdiObject {
public:
    BOOL LoadBitmap(UINT id);
    BOOL LoadBitmap(const wchar_t* name);
    BOOL LoadOEMBitmap(UINT id);
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
    // The class keyword declares CDC here, since its definition comes further down.
    BOOL CreateCompatibleBitmap(class CDC* dc, int width, int height);
    // Fills in the pixel size and format, and returns 0 when no bitmap is held.
    int GetBitmap(BITMAP* info) const { return GetObject(sizeof(BITMAP), info); }
    CSize GetBitmapDimension() const;
    operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

class CRgn : public CGdiObject {
public:
    BOOL CreateRectRgn(int l, int t, int r, int b);
    BOOL CreateRectRgnIndirect(const RECT* rect);
    operator HRGN() const { return static_cast<HRGN>(m_hObject); }
};

// Holds one HDC and, unless m_ownsDC is cleared, deletes it on destruction. The drawing methods do
// not check for a null DC themselves; they pass it on and the Win32 call fails.
class CDC {
public:
    CDC() = default;
    virtual ~CDC();
    // Copying would lead to a double release of the DC, and would duplicate pools that callers
    // hold pointers into.
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    static CDC* FromHandle(HDC dc);  // temporary, freed in the idle pass

    BOOL Attach(HDC dc);
    // Gives up the DC without deleting it. The pooled wrappers stay until this object is
    // destroyed.
    HDC Detach();
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    // The previously selected object comes back as a wrapper owned by this
    // DC that does not delete its handle, so it can be selected again.
    CPen* SelectObject(CPen* pen);
    // Keep the returned pointer no longer than this CDC, because it points into one of its pools.
    // A null argument selects nothing and returns null.
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    // Works on raw handles: the previous one comes back as it is, with no pooled wrapper.
    HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
    // The displaced object may be of another kind in each call, so it comes back as a plain
    // CGdiObject.
    CGdiObject* SelectStockObject(int index);
    int SaveDC() { return ::SaveDC(m_hDC); }
    // Takes the number returned by SaveDC, or a negative value counted back from the current
    // state: -1 restores the latest save.
    BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }

    COLORREF SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
    BOOL GetTextMetrics(TEXTMETRICW* metrics) const { return ::GetTextMetricsW(m_hDC, metrics); }

    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(const RECT* rect) { return Rectangle(rect->left, rect->top, rect->right, rect->bottom); }
    BOOL RoundRect(const RECT* rect, POINT corner)
    {
        return ::RoundRect(m_hDC, rect->left, rect->top, rect->right, rect->bottom, corner.x, corner.y);
    }
    BOOL Ellipse(const RECT* rect) { return ::Ellipse(m_hDC, rect->left, rect->top, rect->right, rect->bottom); }
    BOOL Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }
    BOOL Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
    // The brush is dereferenced to get its HBRUSH, so it must not be null.
    void FillRect(const RECT* rect, CBrush* brush) { ::FillRect(m_hDC, rect, *brush); }
    void FrameRect(const RECT* rect, CBrush* brush) { ::FrameRect(m_hDC, rect, *brush); }
    void FillSolidRect(const RECT* rect, COLORREF color);
    // Takes a width and height, where the RECT overload takes edges: 10, 20, 100, 50 fills up to
    // but not including x 110 and y 70.
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    void Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    void DrawFocusRect(const RECT* rect) { ::DrawFocusRect(m_hDC, rect); }
    BOOL DrawEdge(RECT* rect, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rect, edge, flags); }
    BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
    BOOL DrawIcon(POINT point, HICON icon) { return DrawIcon(point.x, point.y, icon); }
    COLORREF SetPixel(int x, int y, COLORREF color) { return ::SetPixel(m_hDC, x, y, color); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
    BOOL BitBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, DWORD rop);
    BOOL StretchBlt(int x, int y, int w, int h, CDC* source, int sx, int sy, int sw, int sh, DWORD rop);

    BOOL TextOut(int x, int y, const wchar_t* text, int count) { return ::TextOutW(m_hDC, x, y, text, count); }
    BOOL TextOut(int x, int y, const CString& text) { return TextOut(x, y, text, text.GetLength()); }
    int DrawText(const wchar_t* text, int count, RECT* rect, UINT format)
    {
        return ::DrawTextW(m_hDC, text, count, rect, format);
    }
    // Passes the stored length, so DrawTextW does not have to look for a terminator.
    int DrawText(const CString& text, RECT* rect, UINT format) { return DrawText(text, text.GetLength(), rect, format); }
    CSize GetTextExtent(const wchar_t* text, int count) const;
    CSize GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }

    int IntersectClipRect(const RECT* rect)
    {
        return ::IntersectClipRect(m_hDC, rect->left, rect->top, rect->right, rect->bottom);
    }
    int ExcludeClipRect(const RECT* rect)
    {
        return ::ExcludeClipRect(m_hDC, rect->left, rect->top, rect->right, rect->bottom);
    }
    int GetClipBox(RECT* rect) const { return ::GetClipBox(m_hDC, rect); }
    // Converts one point by default. A RECT has the layout of two points, so converting one takes
    // a count of 2.
    BOOL DPtoLP(POINT* points, int count = 1) const { return ::DPtoLP(m_hDC, points, count); }
    BOOL LPtoDP(POINT* points, int count = 1) const { return ::LPtoDP(m_hDC, points, count); }

    HDC m_hDC = nullptr;

protected:
    // Set by subclasses whose destructors release the DC their own way.
    bool m_ownsDC = true;

private:
    // Shared body of the typed selections, defined in the .cpp file, which is also where it is
    // instantiated.
    template <class Wrapper, class Handle>
    Wrapper* SelectWrapped(std::deque<Wrapper>& pool, Handle newObject);

    // Deques, because adding at the end leaves existing elements where they are. Pointers already
    // returned stay valid, and the wrappers, which cannot be copied, never have to move.
    std::deque<CPen> m_selectedPens;
    std::deque<CBrush> m_selectedBrushes;
    std::deque<CFont> m_selectedFonts;
    std::deque<CBitmap> m_selectedBitmaps;
    // Holds what SelectStockObject displaced, not the stock objects it selected.
    std::deque<CGdiObject> m_stockObjects;
};

// BeginPaint/EndPaint for one WM_PAINT.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps {};
    HWND m_hWnd = nullptr;
};

// GetDC/ReleaseDC of a window's client area.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* window);
    ~CClientDC() override;
    HWND m_hWnd = nullptr;
};

// GetWindowDC/ReleaseDC of a whole window.
class CWindowDC : public CDC {
public:
    explicit CWindowDC(CWnd* window);
    ~CWindowDC() override;
    HWND m_hWnd = nullptr;
};
