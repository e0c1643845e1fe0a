/*
 * Asks the Windows shell for a picture of a path, copies it into a GDI+ bitmap and keeps the copy
 * in one process-wide map. A lookup that misses goes through the shell item factory, then through
 * the GDI copy, and is stored under path and size. The map owns the bitmaps, so callers only
 * borrow them until the whole map is emptied. A separate check judges extensions without touching
 * the map.
 */
#include "platform/ShellThumbnails.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>
#include <cwchar>
#include <cstdio>
#include <map>

namespace {

struct ShellImageCache {
    // A null value records a failed request that is not to be repeated.
    std::map<std::wstring, Gdiplus::Bitmap*> bitmaps;
    unsigned requests = 0;
};

ShellImageCache& GetShellImageCache()
{
    static ShellImageCache cache;
    return cache;
}

// A 32-bit ARGB GDI+ copy of a bitmap the shell made; nullptr when it cannot be read.
Gdiplus::Bitmap* CopyToGdiplus(HDC dc, HBITMAP bitmap)
{
    BITMAP facts {};
    if (!::GetObjectW(bitmap, sizeof(facts), &facts) || facts.bmWidth <= 0 || facts.bmHeight == 0)
        return nullptr;
    const int width = facts.bmWidth;
    const int height = facts.bmHeight < 0 ? -facts.bmHeight : facts.bmHeight;

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = facts.bmHeight; // keeps the bitmap's own row order
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Rows of 32-bit pixels are always a multiple of four bytes, so a DIB row needs no padding.
    const size_t stride = static_cast<size_t>(width) * 4;
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, stride * static_cast<size_t>(height));
    if (!memory)
        return nullptr;
    Gdiplus::Bitmap* result = nullptr;
    if (auto* bits = static_cast<BYTE*>(::GlobalLock(memory))) {
        HDC screen = dc ? dc : ::GetDC(nullptr);
        const int rows = ::GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), bits, &info, DIB_RGB_COLORS);
        if (!dc)
            ::ReleaseDC(nullptr, screen);
        if (rows == height) {
            auto* image = new Gdiplus::Bitmap(width, height, PixelFormat32bppARGB);
            Gdiplus::BitmapData data {};
            Gdiplus::Rect all(0, 0, width, height);
            if (image && image->GetLastStatus() == Gdiplus::Ok
                && image->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data) == Gdiplus::Ok) {
                const bool topDown = info.bmiHeader.biHeight < 0;
                for (int row = 0; row < height; ++row) {
                    // A positive height means the bottom row comes first in memory: with height 3,
                    // rows 0, 1 and 2 are taken from 2, 1 and 0.
                    const int source = topDown ? row : height - 1 - row;
                    std::memcpy(static_cast<BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(row) * data.Stride,
                                bits + stride * static_cast<size_t>(source), stride);
                }
                image->UnlockBits(&data);
                result = image;
            } else {
                delete image;
            }
        }
        ::GlobalUnlock(memory);
    }
    ::GlobalFree(memory);
    return result;
}

} // namespace

Gdiplus::Bitmap* GetShellItemImage(HDC dc, const std::wstring& path, int size, ShellImageFailure failure)
{
    ShellImageCache& cache = GetShellImageCache();
    wchar_t sizeText[16];
    std::swprintf(sizeText, 16, L"_%d", size);
    // The suffix keeps sizes apart: C:\a.png at 96 is stored as C:\a.png_96.
    const std::wstring key = path + sizeText;
    const auto found = cache.bitmaps.find(key);
    // A stored null is a hit too, so a failure kept by one call is also the answer to a later call
    // with Retry.
    if (found != cache.bitmaps.end())
        return found->second;

    ++cache.requests;
    Gdiplus::Bitmap* image = nullptr;
    IShellItemImageFactory* factory = nullptr;
    // The calling thread needs COM initialised for this.
    if (SUCCEEDED(::SHCreateItemFromParsingName(path.c_str(), nullptr, IID_PPV_ARGS(&factory)))) {
        HBITMAP bitmap = nullptr;
        if (SUCCEEDED(factory->GetImage(SIZE { size, size }, SIIGBF_RESIZETOFIT, &bitmap)) && bitmap) {
            // A shell without thumbnails (Wine's) answers with a single
            // pixel: that is no picture, and the caller's fallback applies.
            BITMAP shape {};
            if (::GetObjectW(bitmap, sizeof(shape), &shape) && (shape.bmWidth > 1 || shape.bmHeight > 1))
                image = CopyToGdiplus(dc, bitmap);
            ::DeleteObject(bitmap);
        }
        factory->Release();
    }
    if (image || failure == ShellImageFailure::Keep)
        cache.bitmaps.emplace(key, image);
    return image;
}

void DeleteShellItemImages()
{
    ShellImageCache& cache = GetShellImageCache();
    // Pointers handed out earlier must not be used after this; later lookups ask the shell again.
    for (auto& entry : cache.bitmaps)
        delete entry.second;
    cache.bitmaps.clear();
}

unsigned ShellItemImageRequestCount()
{
    return GetShellImageCache().requests;
}

bool IsPlainFileExtension(const std::wstring& extension)
{
    if (extension.size() < 2 || extension.size() > 17 || extension[0] != L'.')
        return false;
    // Starting at 1 skips the leading dot, so a second dot is refused: ".tar.gz" fails at i = 4.
    for (std::size_t i = 1; i < extension.size(); ++i) {
        const wchar_t c = extension[i];
        if (c < 0x20 || c == 0x7F || std::wcschr(L"<>:\"/\\|?*.", c))
            return false;
    }
    return extension.back() != L' ';
}
