#pragma once

// Ids of the menus in resources/Menus.rc and of their commands. The numbers
// are fixed: language libraries carry the same ids.

#define IDR_ENCODING_MENU 616
#define ID_ENCODING_AUTO 30201   // -1: detect, the system code page as fall-back
#define ID_ENCODING_OS 30202     // -4: the system code page
#define ID_ENCODING_UTF8 30203   // 65001
#define ID_ENCODING_UNICODE 30204
#define ID_ENCODING_MAC 30205    // -3: Unicode as Mac systems write it
#define ID_ENCODING_FIRST 30206  // the 34 listed code pages, 30206 to 30239
