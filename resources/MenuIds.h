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

// The Encoding menu.
#define IDR_ENCODING_MENU 616
#define ID_ENCODING_AUTO 30201   // -1: detect, the system code page as fall-back
#define ID_ENCODING_OS 30202     // -4: the system code page
#define ID_ENCODING_UTF8 30203   // 65001
#define ID_ENCODING_UNICODE 30204
#define ID_ENCODING_MAC 30205    // -3: Unicode as Mac systems write it
#define ID_ENCODING_FIRST 30206  // the 34 listed code pages, 30206 to 30239
