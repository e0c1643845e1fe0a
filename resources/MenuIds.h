#pragma once

// Ids of the menus in resources/Menus.rc and of their commands. The numbers
// are fixed: language libraries carry the same ids.

// The action menu of an archive opened from File Explorer; item 1 names the
// target folder through its placeholder {1s}.
#define IDR_DOUBLE_CLICK_MENU 14
#define ID_DOUBLE_CLICK_OPEN 32919
#define ID_DOUBLE_CLICK_PREFERENCES 32920
#define ID_DOUBLE_CLICK_EXTRACT 32921
#define ID_DOUBLE_CLICK_EXTRACT_HERE 32922
#define ID_DOUBLE_CLICK_EXTRACT_DEFAULT 32923
#define ID_DOUBLE_CLICK_MAKE_SFX 32925
#define ID_DOUBLE_CLICK_EXTRACT_NAMED 32930
#define ID_DOUBLE_CLICK_EXTRACT_SMART 33039
#define ID_DOUBLE_CLICK_MOUNT 33040
