#pragma once
// The shell's thumbnails of file-system paths as GDI+ bitmaps, kept for the
// life of the process in one map that every window shares, and the rule for
// the extensions of the empty stand-in files whose thumbnails the windows
// show for items that have no file of their own.

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <string>

// What a path whose image the shell could not make gets on the next call.
enum class ShellImageFailure {
    Keep,  // remembered: the shell is not asked again for that path and size
    Retry, // forgotten: the next call asks the shell again
};

// The shell's image of a path at size x size pixels (fitted, never cropped),
// made once per path and size; nullptr when the shell cannot make it. The
// bitmaps live until DeleteShellItemImages.
Gdiplus::Bitmap* GetShellItemImage(HDC dc, const std::wstring& path, int size,
                                   ShellImageFailure failure = ShellImageFailure::Keep);
// Frees every cached bitmap; the application calls it once before GDI+ shuts down.
void DeleteShellItemImages();
// How often the shell was asked for an image; tests use it to see the cache work.
unsigned ShellItemImageRequestCount();

// An extension that can stand after "temp" as a plain file name in one
// folder: a dot and 1 to 16 characters, none of them a dot, a separator, a
// character a file name cannot hold or a control character, and no trailing
// space.
bool IsPlainFileExtension(const std::wstring& extension);
