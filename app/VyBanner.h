#pragma once
// The wrapper of the maker's banner library VyAd.dll beside the program. The
// main window asks it for advertising areas; while the library is not loaded
// every call answers 0 and nothing is shown.

#include "platform/DynamicLibrary.h"

#include <windows.h>

#include <string>
#include <vector>

class VyBanner {
public:
    VyBanner() = default;
    ~VyBanner();
    VyBanner(const VyBanner&) = delete;
    VyBanner& operator=(const VyBanner&) = delete;

    // Loads and initialises the library and hands it the cookie domains of
    // Services.ini. 1 in every case: IsLoaded tells whether it is usable.
    int Load(const wchar_t* path);
    // The library's answer for a new area; 0 when not loaded or the key has
    // an area already. An area the library made joins the list.
    int CreateArea(HWND key, int width, int height, const wchar_t* link1, const wchar_t* link2,
                   const wchar_t* link3, const wchar_t* picture, const wchar_t* adEvent);
    // The library's answer; 0 when not loaded or the key has no area.
    int DeleteArea(HWND key);
    // The library's answer; 0 when not loaded or without the export.
    int SetScale(HWND key, float scale);
    // Deletes the areas, the newest first, finalises and releases the library.
    void Unload();

    bool IsLoaded() const { return loaded_; }
    const std::vector<HWND>& GetAreas() const { return areas_; }

private:
    void Release();

    using PlainFunction = int(__cdecl*)();
    using CreateAreaFunction = int(__cdecl*)(HWND, int, int, const wchar_t*, const wchar_t*, const wchar_t*,
                                             const wchar_t*, const wchar_t*);
    using AreaFunction = int(__cdecl*)(HWND);
    using SetCookieFunction = int(__cdecl*)(const wchar_t*, const wchar_t*, const wchar_t*);
    using AddCookieFunction = int(__cdecl*)(const wchar_t*);
    using SetScaleFunction = int(__cdecl*)(HWND, float);

    bool loaded_ = false;
    std::vector<HWND> areas_;
    Base::WinDynamicLibraryImpl library_;
    PlainFunction initialize_ = nullptr;
    PlainFunction finalize_ = nullptr;
    CreateAreaFunction createArea_ = nullptr;
    AreaFunction deleteArea_ = nullptr;
    SetCookieFunction setCookie_ = nullptr;
    AddCookieFunction addCookie_ = nullptr;
    PlainFunction applyCookies_ = nullptr;
    SetScaleFunction setScale_ = nullptr;
};
