#pragma once

// Bitmaps that ship as files beside the program.

#include <windows.h>

// Loads "<program folder>\<fileName>" as a bitmap; null when it cannot be
// loaded. The program folder is the one the application's mediator keeps;
// without a mediator (another program, a test) it is the folder of the
// program file. The caller owns the bitmap.
HBITMAP LoadFolderBitmap(const wchar_t* fileName);
