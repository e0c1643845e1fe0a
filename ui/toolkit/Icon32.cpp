/*
 * Keeps an icon file in memory and paints its first image with per-pixel alpha, either at its own
 * size by blending by hand or scaled through GDI+. Both ways get their rows from one validating
 * accessor and draw nothing when the data is too short or not 32 bits deep. A list owns such icons
 * in groups of four, one per state, and picks and fits one into a rectangle. GDI+ must be started
 * before any scaled drawing.
 */
#include "ui/toolkit/Icon32.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstring>

namespace {

// The icon file: a 6-byte header, one 16-byte directory entry, then the
// image's BITMAPINFOHEADER and its pixel rows.
constexpr size_t kWidthOffset = 6;
constexpr size_t kHeightOffset = 7;
constexpr size_t kBitCountOffset = 12;
constexpr size_t kInfoHeaderOffset = 22;
// 62 bytes in all: 6 + 16 + 40. No colour table is allowed for, which suits the 32-bit images that
// Pixels accepts.
constexpr size_t kPixelOffset = kInfoHeaderOffset + sizeof(BITMAPINFOHEADER);

} // namespace

Icon32::~Icon32()
{
    // Non-null only while Draw is at work, which deletes the bitmap and clears the member itself.
    if (m_drawBitmap)
        ::DeleteObject(m_drawBitmap);
}

// Expects the resource to hold a complete icon file, header and directory included. The bytes are
// copied, so the object does not depend on the module staying loaded. On failure the earlier
// contents remain.
BOOL Icon32::LoadFromResource(HRSRC resource, HMODULE module)
{
    if (!resource)
        return FALSE;
    HGLOBAL loaded = ::LoadResource(module, resource);
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    const DWORD size = ::SizeofResource(module, resource);
    if (!data || size == 0)
        return FALSE;
    Assign(static_cast<const BYTE*>(data), size);
    return TRUE;
}

void Icon32::Assign(const BYTE* bytes, size_t count)
{
    m_bytes.assign(bytes, bytes + count);
}

int Icon32::Width() const
{
    // The directory stores the size in one byte, where 0 stands for 256. With too few bytes loaded
    // the result is 0, which callers treat as no icon.
    return m_bytes.size() > kWidthOffset ? (m_bytes[kWidthOffset] ? m_bytes[kWidthOffset] : 256) : 0;
}

int Icon32::Height() const
{
    return m_bytes.size() > kHeightOffset ? (m_bytes[kHeightOffset] ? m_bytes[kHeightOffset] : 256) : 0;
}

int Icon32::BitsPerPixel() const
{
    if (m_bytes.size() < kBitCountOffset + 2)
        return 0;
    // Stored low byte first: 0x20 0x00 reads as 32.
    return m_bytes[kBitCountOffset] | (m_bytes[kBitCountOffset + 1] << 8);
}

size_t Icon32::RowBytes() const
{
    if (m_bytes.size() < kPixelOffset)
        return 0;
    BITMAPINFOHEADER header;
    // Copied out because the header sits at offset 22, which is not aligned for its 4-byte fields.
    memcpy(&header, m_bytes.data() + kInfoHeaderOffset, sizeof(header));
    const size_t bits = static_cast<size_t>(header.biWidth) * header.biPlanes * header.biBitCount;
    // Rows are padded to whole 4-byte units: 15 pixels at 24 bits are 360 bits, giving 48 bytes.
    return (bits + 31) / 32 * 4;
}

const BYTE* Icon32::Pixels() const
{
    // Only 4 bytes per pixel with alpha are drawn; other depths draw nothing.
    if (BitsPerPixel() != 32 || RowBytes() < static_cast<size_t>(Width()) * 4)
        return nullptr;
    // Takes the height from the directory, since the info header of an icon counts the mask rows
    // too. A 16 by 16 icon needs 62 + 64 * 16 = 1086 bytes.
    if (m_bytes.size() < kPixelOffset + RowBytes() * Height())
        return nullptr;
    return m_bytes.data() + kPixelOffset;
}

COLORREF Icon32::Blend(COLORREF background, COLORREF icon, BYTE alpha)
{
    const double weight = alpha / 255.0;
    const auto channel = [weight](BYTE under, BYTE over) {
        // The cast drops the fraction: alpha 128 over 100 with 200 gives 150.196, stored as 150.
        // Alpha 0 keeps the background and 255 gives the icon's colour.
        return static_cast<BYTE>((1.0 - weight) * under + weight * over);
    };
    return RGB(channel(GetRValue(background), GetRValue(icon)), channel(GetGValue(background), GetGValue(icon)),
        channel(GetBValue(background), GetBValue(icon)));
}

// Copies the area under the icon into a 24-bit bitmap, blends the icon into it pixel by pixel and
// copies the result back. The target context must therefore be readable.
void Icon32::Draw(HDC dc, int x, int y)
{
    const BYTE* pixels = Pixels();
    if (!pixels)
        return;
    const int width = Width();
    const int height = Height();
    HDC memory = ::CreateCompatibleDC(dc);
    if (!memory)
        return;
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height; // bottom row first, as in the icon
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_drawBitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!m_drawBitmap) {
        ::DeleteDC(memory);
        return;
    }
    HGDIOBJ old = ::SelectObject(memory, m_drawBitmap);
    ::BitBlt(memory, 0, 0, width, height, dc, x, y, SRCCOPY);
    ::GdiFlush();

    // The bitmap's rows are padded to 4 bytes as well: 17 pixels take 51 bytes, rounded up to 52.
    const size_t targetRow = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    const size_t iconRow = RowBytes();
    auto* target = static_cast<BYTE*>(bits);
    for (int row = 0; row < height; ++row) {
        const BYTE* source = pixels + iconRow * row;
        BYTE* dest = target + targetRow * row;
        for (int column = 0; column < width; ++column, source += 4, dest += 3) {
            // Both buffers store blue, green, red in that order, and the icon adds alpha as the
            // fourth byte.
            const COLORREF blended = Blend(RGB(dest[2], dest[1], dest[0]), RGB(source[2], source[1], source[0]),
                source[3]);
            dest[0] = GetBValue(blended);
            dest[1] = GetGValue(blended);
            dest[2] = GetRValue(blended);
        }
    }
    ::BitBlt(dc, x, y, width, height, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteObject(m_drawBitmap);
    m_drawBitmap = nullptr;
    ::DeleteDC(memory);
}

void Icon32::DrawScaled(HDC dc, int x, int y, int width, int height)
{
    const BYTE* pixels = Pixels();
    if (!pixels || width <= 0 || height <= 0)
        return;
    const int iconWidth = Width();
    const int iconHeight = Height();
    // A negative stride walks the rows from the last in memory, which is the
    // top row of the picture.
    const INT stride = static_cast<INT>(RowBytes());
    auto* top = const_cast<BYTE*>(pixels) + static_cast<size_t>(stride) * (iconHeight - 1);
    // The bitmap wraps m_bytes without copying, so the bytes must stay unchanged until drawing is
    // done. For a 16 by 16 icon it starts 64 * 15 = 960 bytes into the pixels.
    Gdiplus::Bitmap bitmap(iconWidth, iconHeight, -stride, PixelFormat32bppARGB, top);
    Gdiplus::Graphics graphics(dc);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    // Mirrored edges keep the filter from fading the border into transparency.
    Gdiplus::ImageAttributes attributes;
    attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    graphics.DrawImage(&bitmap, Gdiplus::Rect(x, y, width, height), 0, 0, iconWidth, iconHeight,
        Gdiplus::UnitPixel, &attributes);
}

Icon32List::~Icon32List()
{
    Clear();
}

// The list takes ownership, and Clear deletes the icon, so it must come from new. A null entry is
// allowed: it holds its slot and draws nothing.
void Icon32List::Add(Icon32* icon)
{
    m_icons.push_back(icon);
}

void Icon32List::Clear()
{
    for (Icon32* icon : m_icons)
        delete icon;
    m_icons.clear();
}

Icon32* Icon32List::Get(int position) const
{
    return position >= 0 && position < Count() ? m_icons[static_cast<size_t>(position)] : nullptr;
}

void Icon32List::Draw(const RECT& rect, int state, int index, HDC dc, int mode)
{
    const int slot = state >= 1 && state <= 3 ? state : 0;
    // Each index owns four consecutive entries, so index 2 in state 3 reads entry 11. States
    // outside 1 to 3 use the first of the four, and a position outside the list draws nothing.
    Icon32* icon = Get(index * 4 + slot);
    if (!icon)
        return;
    const int areaWidth = rect.right - rect.left;
    const int areaHeight = rect.bottom - rect.top;
    const int width = icon->Width();
    const int height = icon->Height();
    if (width <= 0 || height <= 0)
        return;
    switch (mode) {
    case 0:
        icon->Draw(dc, rect.left + (areaWidth - width) / 2, rect.top + (areaHeight - height) / 2);
        break;
    case 1:
        // An icon narrower in proportion than the area is limited by height: 32 by 32 in 100 by 50
        // is drawn 50 by 50, 25 from the left. The height test guards the division.
        if (areaHeight > 0
            && static_cast<float>(width) / static_cast<float>(height)
                < static_cast<float>(areaWidth) / static_cast<float>(areaHeight)) {
            const int drawnWidth = ::MulDiv(width, areaHeight, height);
            icon->DrawScaled(dc, rect.left + (areaWidth - drawnWidth) / 2, rect.top, drawnWidth, areaHeight);
        } else {
            // Here the width is the limit: 64 by 32 in 50 by 50 becomes 50 by 25, placed 12 down.
            const int drawnHeight = ::MulDiv(height, areaWidth, width);
            icon->DrawScaled(dc, rect.left, rect.top + (areaHeight - drawnHeight) / 2, areaWidth, drawnHeight);
        }
        break;
    case 2:
        // Fills the area without keeping the proportions.
        icon->DrawScaled(dc, rect.left, rect.top, areaWidth, areaHeight);
        break;
    default:
        break;
    }
}
