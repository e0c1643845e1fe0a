#pragma once

// Kestrix's wrappers around the maker's service libraries in its program
// folder: banners (VyAd.dll), usage statistics (VySTS.dll), updates
// (VyUpdate.dll), Trindle.dll and the crash reporter (druss2_x86.dll). Each is
// bound by file and export name. A wrapper whose library is not loaded has no
// exports: every call answers 0 and sends nothing.
//
// The addresses the libraries are given (crash-report endpoint, cookie
// domains, banner link and ad-event addresses) are deployment settings in
// "Services.ini" beside the program, never part of the code.

#include "compat/services/ServiceExports.h"
#include "platform/ServiceSettings.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>


class CVyBannerLibrary {
public:
    static CVyBannerLibrary& GetInstance();
    CVyBannerLibrary() = default;
    ~CVyBannerLibrary();  // finalises and frees the library
    CVyBannerLibrary(const CVyBannerLibrary&) = delete;
    CVyBannerLibrary& operator=(const CVyBannerLibrary&) = delete;

    // Loads, initialises, adds the six cookie domains and applies them. Any
    // missing export or refused step finalises the library and answers false;
    // the library stays loaded.
    bool Load(const std::wstring& path);
    int AddCookie(const std::wstring& domain);
    // An area of 300 x 250 showing the picture; 0 when the window has one.
    int CreateArea(HWND window, const std::wstring& picturePath);
    // Deletes the window's area; the window leaves the list when it succeeded.
    int DeleteArea(HWND window);
    int SetScale(HWND window, float scale);
    int Finalize();

    const std::vector<HWND>& GetAreas() const { return areas_; }
    bool IsLoaded() const { return module_ != nullptr; }

private:
    void Free();

    HMODULE module_ = nullptr;
    decltype(&VyBanner_Initialize) initialize_ = nullptr;
    decltype(&VyBanner_Finalize) finalize_ = nullptr;
    decltype(&VyBanner_CreateAreaEx) createAreaEx_ = nullptr;
    decltype(&VyBanner_DeleteArea) deleteArea_ = nullptr;
    decltype(&VyBanner_SetCookie) setCookie_ = nullptr;
    decltype(&VyBanner_AddCookie) addCookie_ = nullptr;
    decltype(&VyBanner_ApplyCookies) applyCookies_ = nullptr;
    decltype(&VyBanner_SetScale) setScale_ = nullptr;
    std::vector<HWND> areas_;
};

// The usage events of Kestrix's own tables; empty when there is none.
std::wstring GetExtensionEventTag(const std::wstring& extension);
std::wstring GetSizeEventTag(std::uint64_t size);
std::wstring GetFileTypeEventTag(int perceivedType, const std::wstring& extensionWithDot);

class CVySTSLibrary {
public:
    static CVySTSLibrary& GetInstance();
    CVySTSLibrary() = default;
    ~CVySTSLibrary();  // VySTS_Finalize, then frees the library
    CVySTSLibrary(const CVySTSLibrary&) = delete;
    CVySTSLibrary& operator=(const CVySTSLibrary&) = delete;

    // Loads and initialises with the product name "Mekto".
    bool Load(const std::wstring& path);
    // Sends the tag in the ANSI code page; 0 without the library.
    int ExecuteAction(const std::wstring& tag);
    int RecordExtensionEvent(const std::wstring& extension);
    int RecordSizeEvent(std::uint64_t size);
    int RecordFileTypeEvent(const std::wstring& extensionWithDot);

    bool IsLoaded() const { return module_ != nullptr; }

private:
    HMODULE module_ = nullptr;
    decltype(&VySTS_Initialize) initialize_ = nullptr;
    decltype(&VySTS_Finalize) finalize_ = nullptr;
    decltype(&VySTS_ExecuteAction) executeAction_ = nullptr;
    // The file-type tag of each extension seen: the system's perceived type
    // is read from the registry, which costs more than the event itself
    // when thousands of files are extracted.
    std::mutex fileTypeTagsLock_;
    std::map<std::wstring, std::wstring> fileTypeTags_;
};

class CVyUpdateLibrary {
public:
    // The process's update wrapper, made on the first call with the product name.
    static CVyUpdateLibrary& CreateInstance(const char* product);
    explicit CVyUpdateLibrary(const char* product) : product_(product ? product : "") {}
    ~CVyUpdateLibrary();  // VyUpdate_Exit with the product name, then frees
    CVyUpdateLibrary(const CVyUpdateLibrary&) = delete;
    CVyUpdateLibrary& operator=(const CVyUpdateLibrary&) = delete;

    bool Load(const std::wstring& path);
    bool IsLoaded() const { return module_ != nullptr; }

private:
    std::string product_;
    HMODULE module_ = nullptr;
    decltype(&VyUpdate_Init) init_ = nullptr;
    decltype(&VyUpdate_Exit) exit_ = nullptr;
    decltype(&VyUpdate_UpdateProduct) updateProduct_ = nullptr;
};

// The program folder (up to the program path's last '\' or '/'), '\' and
// "Trindle.dll"; empty when the path has no separator.
std::wstring GetTrindlePath(const std::wstring& programPath);
// Once per process; the library stays loaded. Start and Stop call the exports
// when they were found.
bool LoadTrindleLibrary();
void StartTrindle();
void StopTrindle();

// Starts the crash reporter (Windows 8 or later) with the endpoint, the
// program's base name and its file version "a.b.c.d"; FALSE with the reason as
// the thread's last error. The second form names the program file and the
// folder of druss2_x86.dll.
BOOL InitCrashReporter();
BOOL InitCrashReporter(const std::wstring& programFile, const std::wstring& libraryFolder);
// Druss_ExitModule when present, then frees the library.
void ExitCrashReporter();
