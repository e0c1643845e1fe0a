#pragma once

// Bitmaps that ship as files beside the program.

#include <windows.h>

#include <string>

// The folder LoadFolderBitmap reads from. The application hands its program
// folder down at start-up; until then, and after an empty folder, it is the
// folder of the program file (another program, a test).
void SetBitmapFolder(const std::wstring& folder);

// Loads "<program folder>\<fileName>" as a bitmap; null when it cannot be
// loaded. The caller owns the bitmap.
HBITMAP LoadFolderBitmap(const wchar_t* fileName);
