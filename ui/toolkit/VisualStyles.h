#pragma once

// The visual-styles library bound at run time, entry point by entry point, so
// that the program starts on systems without it and draws classically where
// an entry point is missing. The binding is counted: the library is loaded
// when the count leaves 0 and freed when it returns there.

#include <windows.h>
#include <uxtheme.h>

namespace VisualStyles {

// The entry points in the order they are bound.
enum EntryPoint {
    kOpenThemeData,
    kOpenThemeDataEx,
    kCloseThemeData,
    kDrawThemeBackground,
    kDrawThemeBackgroundEx,
    kDrawThemeText,
    kDrawThemeTextEx,
    kGetThemeBackgroundContentRect,
    kGetThemeBackgroundExtent,
    kGetThemeBackgroundRegion,
    kGetThemePartSize,
    kGetThemeTextExtent,
    kGetThemeTextMetrics,
    kHitTestThemeBackground,
    kDrawThemeEdge,
    kDrawThemeIcon,
    kIsThemePartDefined,
    kIsThemeBackgroundPartiallyTransparent,
    kGetThemeColor,
    kGetThemeMetric,
    kGetThemeString,
    kGetThemeBool,
    kGetThemeInt,
    kGetThemeEnumValue,
    kGetThemePosition,
    kGetThemeFont,
    kGetThemeRect,
    kGetThemeMargins,
    kGetThemeIntList,
    kGetThemePropertyOrigin,
    kSetWindowTheme,
    kSetWindowThemeAttribute,
    kGetThemeFilename,
    kGetThemeSysColor,
    kGetThemeSysColorBrush,
    kGetThemeSysBool,
    kGetThemeSysSize,
    kGetThemeSysFont,
    kGetThemeSysString,
    kGetThemeSysInt,
    kIsThemeActive,
    kIsAppThemed,
    kGetWindowTheme,
    kEnableThemeDialogTexture,
    kIsThemeDialogTextureEnabled,
    kGetThemeAppProperties,
    kSetThemeAppProperties,
    kGetCurrentThemeName,
    kGetThemeDocumentationProperty,
    kDrawThemeParentBackground,
    kDrawThemeParentBackgroundEx,
    kEnableTheming,
    kGetThemeStream,
    kBufferedPaintInit,
    kBufferedPaintUnInit,
    kBeginBufferedPaint,
    kEndBufferedPaint,
    kGetBufferedPaintTargetRect,
    kGetBufferedPaintTargetDC,
    kGetBufferedPaintDC,
    kGetBufferedPaintBits,
    kBufferedPaintClear,
    kBufferedPaintSetAlpha,
    kBufferedPaintStopAllAnimations,
    kBeginBufferedAnimation,
    kEndBufferedAnimation,
    kBufferedPaintRenderAnimation,
    kIsCompositionActive,
    kGetThemeTransitionDuration,
    kEntryPointCount
};

// The name an entry point is looked up by.
const char* EntryPointName(EntryPoint entry);
// The bound address, or null when the library or the entry point is missing.
FARPROC EntryPointAddress(EntryPoint entry);
// The library while it is bound, else null.
HMODULE BoundModule();
// The number of binds not yet released.
long BindCount();

// The ten entry points the controls call; each null when not bound.
using OpenThemeDataFn = HTHEME(WINAPI*)(HWND, LPCWSTR);
using CloseThemeDataFn = HRESULT(WINAPI*)(HTHEME);
using DrawThemeBackgroundFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, LPCRECT, LPCRECT);
using DrawThemeTextFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, DWORD, LPCRECT);
using GetThemeBackgroundContentRectFn = HRESULT(WINAPI*)(HTHEME, HDC, int, int, LPCRECT, LPRECT);
using IsThemeBackgroundPartiallyTransparentFn = BOOL(WINAPI*)(HTHEME, int, int);
using DrawThemeParentBackgroundFn = HRESULT(WINAPI*)(HWND, HDC, const RECT*);
using SetWindowThemeFn = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
using IsThemeActiveFn = BOOL(WINAPI*)();
using IsAppThemedFn = BOOL(WINAPI*)();

template <typename Function>
Function Bound(EntryPoint entry)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(EntryPointAddress(entry)));
}

} // namespace VisualStyles

// One bind more; the first loads the library from the system folder and looks
// every entry point up. FALSE before Windows XP, where nothing is loaded.
BOOL BindVisualStyles();
// One bind less; the last frees the library and clears every entry point.
void UnbindVisualStyles();
