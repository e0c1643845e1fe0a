#include "kestrix/frontend/FileTypeIconCache.h"

#include "kestrix/frontend/SafeFolder.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstring>
#include <cwchar>
#include <vector>

namespace {

constexpr UINT kImageListFlags = ILC_COLOR32 | ILC_MASK;

std::wstring GetSystemFolder()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const UINT length = ::GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
        if (length == 0)
            return std::wstring();
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() + MAX_PATH);
    }
}

struct ShellImageCache {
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

FileTypeIconCache& FileTypeIconCache::Instance()
{
    static FileTypeIconCache cache;
    return cache;
}

FileTypeIconCache::FileTypeIconCache()
{
    large_.Create(::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), kImageListFlags, 4, 4);
    small_.Create(::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), kImageListFlags, 4, 4);

    // Image 0 of both lists: the icon of a real folder.
    const std::wstring folder = GetSystemFolder();
    SHFILEINFOW info {};
    ::SHGetFileInfoW(folder.c_str(), 0, &info, sizeof(info), SHGFI_ICON);
    large_.Add(info.hIcon);
    if (info.hIcon)
        ::DestroyIcon(info.hIcon);
    info = {};
    ::SHGetFileInfoW(folder.c_str(), 0, &info, sizeof(info), SHGFI_ICON | SHGFI_SMALLICON);
    small_.Add(info.hIcon);
    if (info.hIcon)
        ::DestroyIcon(info.hIcon);
}

int FileTypeIconCache::GetIconIndex(const std::wstring& extension)
{
    const auto found = indexes_.find(extension);
    if (found != indexes_.end())
        return found->second;

    HICON large = nullptr;
    HICON small = nullptr;
    GetFileTypeIcons(extension, &large, &small);
    // Added even when the shell gave no icon, so that both lists keep the
    // indexes of the map.
    if (small_.Add(small) < 0)
        ImageList_SetImageCount(small_, static_cast<UINT>(small_.GetImageCount() + 1));
    if (large_.Add(large) < 0)
        ImageList_SetImageCount(large_, static_cast<UINT>(large_.GetImageCount() + 1));
    if (small)
        ::DestroyIcon(small);
    if (large)
        ::DestroyIcon(large);
    const int index = static_cast<int>(indexes_.size()) + 1;
    indexes_.emplace(extension, index);
    return index;
}

Gdiplus::Bitmap* GetShellItemImage(HDC dc, const std::wstring& path, int size)
{
    ShellImageCache& cache = GetShellImageCache();
    wchar_t sizeText[16];
    std::swprintf(sizeText, 16, L"_%d", size);
    const std::wstring key = path + sizeText;
    const auto found = cache.bitmaps.find(key);
    if (found != cache.bitmaps.end())
        return found->second;

    ++cache.requests;
    Gdiplus::Bitmap* image = nullptr;
    IShellItemImageFactory* factory = nullptr;
    if (SUCCEEDED(::SHCreateItemFromParsingName(path.c_str(), nullptr, IID_PPV_ARGS(&factory)))) {
        HBITMAP bitmap = nullptr;
        if (SUCCEEDED(factory->GetImage(SIZE { size, size }, SIIGBF_RESIZETOFIT, &bitmap)) && bitmap) {
            image = CopyToGdiplus(dc, bitmap);
            ::DeleteObject(bitmap);
        }
        factory->Release();
    }
    cache.bitmaps.emplace(key, image);
    return image;
}

void DeleteShellItemImages()
{
    ShellImageCache& cache = GetShellImageCache();
    for (auto& entry : cache.bitmaps)
        delete entry.second;
    cache.bitmaps.clear();
}

unsigned ShellItemImageRequestCount()
{
    return GetShellImageCache().requests;
}
