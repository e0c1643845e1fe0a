#pragma once

// The exports of the maker's service libraries as Kestrix binds them by name:
// the banner library VyAd.dll, the usage-statistics library VySTS.dll, the
// update library VyUpdate.dll and the crash-report library druss2_x86.dll.
// Every function answers nonzero for success. The stand-ins in this folder
// define them; Kestrix's wrappers take their types from here.

#include <windows.h>

#if defined(MEKTO_SERVICE_LIBRARY)
#define MEKTO_SERVICE_EXPORT __declspec(dllexport)
#else
#define MEKTO_SERVICE_EXPORT
#endif

extern "C" {

// VyAd.dll
MEKTO_SERVICE_EXPORT int __cdecl VyBanner_Initialize();
MEKTO_SERVICE_EXPORT int __cdecl VyBanner_Finalize();
MEKTO_SERVICE_EXPORT int __cdecl VyBanner_CreateAreaEx(HWND window, int width, int height, const wchar_t* link1,
                                                       const wchar_t* link2, const wchar_t* link3,
                                                       const wchar_t* picture, const wchar_t* adEvent);
MEKTO_SERVICE_EXPORT int __cdecl VyBanner_DeleteArea(HWND window);
MEKTO_SERVICE_EXPORT int __cdecl VyBanner_SetCookie(const wchar_t* domain, const wchar_t* name,
                                                    const wchar_t* value);
MEKTO_SERVICE_EXPORT int __cdecl VyBanner_AddCookie(const wchar_t* domain);
MEKTO_SERVICE_EXPORT int __cdecl VyBanner_ApplyCookies();
MEKTO_SERVICE_EXPORT int __cdecl VyBanner_SetScale(HWND window, float scale);

// VySTS.dll
MEKTO_SERVICE_EXPORT int __cdecl VySTS_Initialize(const char* product);
MEKTO_SERVICE_EXPORT int __cdecl VySTS_Finalize();
MEKTO_SERVICE_EXPORT int __cdecl VySTS_ExecuteAction(const char* tag);

// VyUpdate.dll
MEKTO_SERVICE_EXPORT int __cdecl VyUpdate_Init(const char* product);
MEKTO_SERVICE_EXPORT int __cdecl VyUpdate_Exit(const char* product);
MEKTO_SERVICE_EXPORT int __cdecl VyUpdate_UpdateProduct(const char* product);

// druss2_x86.dll
MEKTO_SERVICE_EXPORT int __cdecl Druss_InitModuleW(const wchar_t* endpoint, const wchar_t* program,
                                                   const wchar_t* version);
MEKTO_SERVICE_EXPORT void __cdecl Druss_ExitModule();

} // extern "C"
