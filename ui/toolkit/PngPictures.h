#pragma once
// The program's own PNG pictures (resources of type "PNG") as GDI+ bitmaps.
// GDI+ decodes a PNG through the imaging components, which look every codec
// up in the registry for each picture: under Wine that is hundreds of
// registry reads, paid by the task window at every start. The pictures the
// program ships are 8-bit RGBA and are decoded here with zlib instead; any
// other kind still goes through GDI+.

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstddef>
#include <memory>

// An 8-bit RGBA PNG, not interlaced, as a 32bppARGB bitmap with the same
// pixels GDI+ gives. Null for any other kind of PNG and for damaged data
// (a wrong length, a bad filter, a stream zlib refuses).
std::shared_ptr<Gdiplus::Bitmap> DecodeRgbaPng(const unsigned char* bytes, std::size_t size);

// The resource of type "PNG" as a bitmap, decoded on the first call for the
// module and id and shared by every later caller of the process; null when
// the resource is missing or no picture. The caller only draws it.
std::shared_ptr<Gdiplus::Bitmap> SharedPngResource(UINT id, HMODULE module);
