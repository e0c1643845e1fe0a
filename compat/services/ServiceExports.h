#pragma once

// The exports of the maker's service libraries as the programs bind them by
// name: the banner library VyAd.dll, the usage-statistics library VySTS.dll,
// the update library VyUpdate.dll, Kestrix's crash-report library
// druss2_x86.dll and Mekto's crash-report client DrussC.dll. Every function
// answers nonzero for success, except DrussC.dll's, which answer 0. The
// stand-ins in this folder define them; the wrappers take their types from
// here.

#include <windows.h>

#include <cstdint>

#if defined(MEKTO_SERVICE_LIBRARY)
#define MEKTO_SERVICE_EXPORT __declspec(dllexport)
#else
#define MEKTO_SERVICE_EXPORT
#endif

extern "C" {

// What Mekto hands its crash-report client DrussC.dll at initialisation: six
// 32-bit fields in the 32-bit program. The callback answers 1.
struct DrussCRecord {
    const wchar_t* application;
    const wchar_t* version;
    std::uintptr_t reserved1;
    const wchar_t* languageLibrary;
    int(__cdecl* callback)(std::uint32_t);
    std::uintptr_t reserved2;
};
#if !defined(_WIN64)
static_assert(sizeof(DrussCRecord) == 24, "the crash-report record is six 32-bit fields");
#endif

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

// DrussC.dll, the crash-report client of Mekto: 0 is success.
MEKTO_SERVICE_EXPORT int __cdecl DrussCProcessInitializeW(const DrussCRecord* record);
MEKTO_SERVICE_EXPORT int __cdecl DrussCProcessFinalizeW();
MEKTO_SERVICE_EXPORT int __cdecl DrussCThreadInitializeW();
MEKTO_SERVICE_EXPORT int __cdecl DrussCThreadFinalizeW();

} // extern "C"
