#pragma once
// PNG images kept as resources of type "PNG", turned into GDI+ bitmaps.

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <memory>

// The resource of type "PNG" with the numeric id in the module as a GDI+
// bitmap; null when the resource is missing, empty or no picture.
std::shared_ptr<Gdiplus::Bitmap> LoadPngResource(UINT id, HMODULE module);
