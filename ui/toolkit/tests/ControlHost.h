#pragma once
// A visible top-level window that hosts the controls under test, a message
// pump that gives the framework's pre-translation its turn, and a 32-bit
// memory canvas whose pixels the drawing tests read.

#include "compat/afx/Afx.h"

#include <algorithm>
#include <vector>

namespace ControlTest {

// Handles WM_COMMAND and WM_NOTIFY from its children by recording them.
class Host : public CWnd {
public:
    struct Notice {
        UINT id;
        UINT code;
        HWND from;
    };

    explicit Host(const RECT& rect = {40, 40, 640, 440}, const wchar_t* title = L"Toolkit controls")
    {
        const wchar_t* windowClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
            reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
        CreateEx(0, windowClass, title, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER, rect, nullptr, 0,
            nullptr);
    }
    ~Host() override
    {
        if (m_hWnd)
            DestroyWindow();
    }

    std::vector<UINT> commands;
    std::vector<Notice> notices;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (!lParam) {
            commands.push_back(LOWORD(wParam));
            return TRUE;
        }
        notices.push_back({LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
        return CWnd::OnCommand(wParam, lParam);
    }
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        notices.push_back({static_cast<UINT>(header->idFrom), header->code, header->hwndFrom});
        return CWnd::OnNotify(wParam, lParam, result);
    }
};

// Dispatches what is waiting in this thread's queue, letting the framework's
// windows translate keys first, as the program's own loop does.
inline void Pump()
{
    MSG msg {};
    CWinThread* thread = AfxGetThread();
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!thread || !thread->PreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
}

// A 32-bit top-down memory bitmap filled with one colour.
class Canvas {
public:
    Canvas(int width, int height, COLORREF fill) : width_(width), height_(height)
    {
        dc_.Attach(::CreateCompatibleDC(nullptr));
        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        old_ = ::SelectObject(dc_, bitmap_);
        Fill(fill);
    }
    ~Canvas()
    {
        ::SelectObject(dc_, old_);
        ::DeleteObject(bitmap_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void Fill(COLORREF color)
    {
        HBRUSH brush = ::CreateSolidBrush(color);
        RECT all {0, 0, width_, height_};
        ::FillRect(dc_, &all, brush);
        ::DeleteObject(brush);
    }
    CDC* Dc() { return &dc_; }
    HDC Hdc() const { return dc_.m_hDC; }
    COLORREF At(int x, int y) const
    {
        ::GdiFlush();
        const BYTE* pixel = bits_ + (static_cast<size_t>(y) * width_ + x) * 4;
        return RGB(pixel[2], pixel[1], pixel[0]);
    }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The smallest rectangle holding every pixel of the colour; empty when none.
    CRect Extent(COLORREF color) const
    {
        CRect found(width_, height_, -1, -1);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (At(x, y) == color) {
                    found.left = std::min<LONG>(found.left, x);
                    found.top = std::min<LONG>(found.top, y);
                    found.right = std::max<LONG>(found.right, x + 1);
                    found.bottom = std::max<LONG>(found.bottom, y + 1);
                }
        return found.right < 0 ? CRect() : found;
    }
    // The smallest rectangle holding every pixel of another colour than the
    // background's; empty when none.
    CRect Drawn(COLORREF background) const
    {
        CRect found(width_, height_, -1, -1);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (At(x, y) != background) {
                    found.left = std::min<LONG>(found.left, x);
                    found.top = std::min<LONG>(found.top, y);
                    found.right = std::max<LONG>(found.right, x + 1);
                    found.bottom = std::max<LONG>(found.bottom, y + 1);
                }
        return found.right < 0 ? CRect() : found;
    }

private:
    int width_;
    int height_;
    CDC dc_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    BYTE* bits_ = nullptr;
};

// Makes a system control and attaches the object to it, as a dialog attaches
// its template's controls.
inline BOOL AttachNew(CWnd& object, const wchar_t* windowClass, const wchar_t* text, DWORD style, const RECT& rect,
    CWnd& parent, UINT id)
{
    HWND window = ::CreateWindowExW(0, windowClass, text, style | WS_CHILD, rect.left, rect.top,
        rect.right - rect.left, rect.bottom - rect.top, parent.m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
        nullptr, nullptr);
    if (!window)
        return FALSE;
    ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return object.SubclassWindow(window);
}

// What the window shows at a point of its client area, read from its DC.
inline COLORREF PixelOf(HWND window, int x, int y)
{
    HDC dc = ::GetDC(window);
    const COLORREF color = ::GetPixel(dc, x, y);
    ::ReleaseDC(window, dc);
    return color;
}

} // namespace ControlTest
