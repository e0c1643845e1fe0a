#pragma once

#include <windows.h>

// Selects the folder in a shell folder browser (the window of
// SHBrowseForFolderW; `tree` is its tree, or null to find it). Windows'
// BFFM_SETSELECTIONW does it; Wine's finds the way by comparing each level's
// item identifier byte for byte with what its tree listed, times included,
// and so misses a folder on the way that changed since. The tree's items are
// then opened by the names they show. False when the folder is not in it.
bool SelectBrowserFolder(HWND browser, HWND tree, const wchar_t* path);
