#pragma once

// 32-bit icons with per-pixel alpha drawn from raw icon-file resources (type
// "ICON32"): the first image of the file, drawn at its own size by blending
// with what is under it, or scaled through GDI+.

#include <windows.h>

#include <vector>

class Icon32 {
public:
    Icon32() = default;
    virtual ~Icon32();
    Icon32(const Icon32&) = delete;
    Icon32& operator=(const Icon32&) = delete;

    // Replaces the bytes with a copy of the resource; a resource that cannot
    // be loaded or locked keeps the previous bytes.
    BOOL LoadFromResource(HRSRC resource, HMODULE module);
    // Takes a copy of an icon file's bytes.
    void Assign(const BYTE* bytes, size_t count);

    // Blends the icon at its own size onto what the DC holds at (x, y).
    void Draw(HDC dc, int x, int y);
    // Draws the icon into the rectangle, scaled, with its alpha.
    void DrawScaled(HDC dc, int x, int y, int width, int height);
    // (1 - alpha/255) x background + alpha/255 x icon, per colour channel.
    virtual COLORREF Blend(COLORREF background, COLORREF icon, BYTE alpha);

    int Width() const;
    int Height() const;
    const std::vector<BYTE>& Bytes() const { return m_bytes; }

private:
    // The pixel rows of the first image, or null when the bytes are too few.
    const BYTE* Pixels() const;
    int BitsPerPixel() const;
    size_t RowBytes() const;

    std::vector<BYTE> m_bytes;
    HBITMAP m_drawBitmap = nullptr;
};

// Icons addressed by (entry, state): entry x 4 + state slot, the slots being
// normal, hot, disabled and pressed.
class Icon32List {
public:
    Icon32List() = default;
    virtual ~Icon32List();
    Icon32List(const Icon32List&) = delete;
    Icon32List& operator=(const Icon32List&) = delete;

    // The list owns the icon from now on.
    void Add(Icon32* icon);
    void Clear();
    int Count() const { return static_cast<int>(m_icons.size()); }
    Icon32* Get(int position) const;

    // Mode 0 native size centred; 1 fitted keeping the aspect ratio, centred;
    // 2 stretched over the rectangle; others nothing.
    void Draw(const RECT& rect, int state, int index, HDC dc, int mode);

private:
    std::vector<Icon32*> m_icons;
};
