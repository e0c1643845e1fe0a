/*
 * Turns a PNG embedded in a module into a GDI+ bitmap by way of a memory stream, giving null as
 * soon as a step fails.
 */
#include "platform/PngResource.h"

#include <shlwapi.h>

std::shared_ptr<Gdiplus::Bitmap> LoadPngResource(UINT id, HMODULE module)
{
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
    if (!resource)
        return {};
    const DWORD size = ::SizeofResource(module, resource);
    HGLOBAL loaded = size ? ::LoadResource(module, resource) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes)
        return {};
    IStream* stream = ::SHCreateMemStream(static_cast<const BYTE*>(bytes), size);
    if (!stream)
        return {};
    std::shared_ptr<Gdiplus::Bitmap> image(new Gdiplus::Bitmap(stream));
    // The bitmap holds its own reference to the stream, so only ours is given up here.
    stream->Release();
    if (image->GetLastStatus() != Gdiplus::Ok)
        return {};
    return image;
}
