/*
 * Loads the system's theming library on demand and keeps a table of its function addresses, shared
 * by the whole program through one module handle and one count. BindVisualStyles fills the table
 * on the first bind, and UnbindVisualStyles empties it on the last release. In between, callers
 * fetch addresses by enum value and must test each for null.
 */
#include "ui/toolkit/VisualStyles.h"

#include <shlobj.h>

#include <string>

namespace VisualStyles {
namespace {

// The position of a name is its EntryPoint value, so this list and the enum must change together
// and keep the same order. A swapped pair would hand callers a function with the wrong signature.
constexpr const char* kNames[kEntryPointCount] = {
    "OpenThemeData", "OpenThemeDataEx", "CloseThemeData", "DrawThemeBackground", "DrawThemeBackgroundEx",
    "DrawThemeText", "DrawThemeTextEx", "GetThemeBackgroundContentRect", "GetThemeBackgroundExtent",
    "GetThemeBackgroundRegion", "GetThemePartSize", "GetThemeTextExtent", "GetThemeTextMetrics",
    "HitTestThemeBackground", "DrawThemeEdge", "DrawThemeIcon", "IsThemePartDefined",
    "IsThemeBackgroundPartiallyTransparent", "GetThemeColor", "GetThemeMetric", "GetThemeString", "GetThemeBool",
    "GetThemeInt", "GetThemeEnumValue", "GetThemePosition", "GetThemeFont", "GetThemeRect", "GetThemeMargins",
    "GetThemeIntList", "GetThemePropertyOrigin", "SetWindowTheme", "SetWindowThemeAttribute", "GetThemeFilename",
    "GetThemeSysColor", "GetThemeSysColorBrush", "GetThemeSysBool", "GetThemeSysSize", "GetThemeSysFont",
    "GetThemeSysString", "GetThemeSysInt", "IsThemeActive", "IsAppThemed", "GetWindowTheme",
    "EnableThemeDialogTexture", "IsThemeDialogTextureEnabled", "GetThemeAppProperties", "SetThemeAppProperties",
    "GetCurrentThemeName", "GetThemeDocumentationProperty", "DrawThemeParentBackground",
    "DrawThemeParentBackgroundEx", "EnableTheming", "GetThemeStream", "BufferedPaintInit", "BufferedPaintUnInit",
    "BeginBufferedPaint", "EndBufferedPaint", "GetBufferedPaintTargetRect", "GetBufferedPaintTargetDC",
    "GetBufferedPaintDC", "GetBufferedPaintBits", "BufferedPaintClear", "BufferedPaintSetAlpha",
    "BufferedPaintStopAllAnimations", "BeginBufferedAnimation", "EndBufferedAnimation",
    "BufferedPaintRenderAnimation", "IsCompositionActive", "GetThemeTransitionDuration",
};

HMODULE g_module = nullptr;
FARPROC g_entries[kEntryPointCount] = {};
volatile LONG g_bindCount = 0;

// Windows XP (5.1) or later; the version the system reports to the program.
bool HasVisualStyles()
{
    OSVERSIONINFOW version {};
    // GetVersionExW fails unless the structure size is set beforehand.
    version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!::GetVersionExW(&version))
        return false;
#pragma GCC diagnostic pop
    // 5.0 fails, while 5.1 and 6.0 pass; the minor number counts only when the major is 5.
    return version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion != 0);
}

void Load()
{
    wchar_t folder[MAX_PATH] {};
    std::wstring path = L"uxTheme.dll";
    if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_SYSTEM, nullptr, SHGFP_TYPE_CURRENT, folder))) {
        path = folder;
        // The folder normally comes without a trailing backslash, but a drive root has one, so it
        // is added only when absent.
        if (!path.empty() && path.back() != L'\\')
            path += L'\\';
        path += L"uxTheme.dll";
    }
    g_module = ::LoadLibraryW(path.c_str());
    // A missing library or function leaves null in its slot and does not stop the loop.
    for (int entry = 0; entry < kEntryPointCount; ++entry)
        g_entries[entry] = g_module ? ::GetProcAddress(g_module, kNames[entry]) : nullptr;
}

void Unload()
{
    if (g_module)
        ::FreeLibrary(g_module);
    // Addresses point into the freed module, so they are cleared along with the handle; lookups
    // then give null.
    g_module = nullptr;
    for (FARPROC& entry : g_entries)
        entry = nullptr;
}

} // namespace

const char* EntryPointName(EntryPoint entry)
{
    return entry >= 0 && entry < kEntryPointCount ? kNames[entry] : nullptr;
}

FARPROC EntryPointAddress(EntryPoint entry)
{
    // kEntryPointCount itself is out of range and gives null, as does any negative value.
    return entry >= 0 && entry < kEntryPointCount ? g_entries[entry] : nullptr;
}

HMODULE BoundModule()
{
    return g_module;
}

long BindCount()
{
    return g_bindCount;
}

} // namespace VisualStyles

BOOL BindVisualStyles()
{
    if (!VisualStyles::HasVisualStyles())
        return FALSE;
    if (VisualStyles::g_bindCount == 0)
        VisualStyles::Load();
    ::InterlockedIncrement(&VisualStyles::g_bindCount);
    // TRUE means the bind was counted, even if the library did not load, so it needs a matching
    // UnbindVisualStyles.
    return TRUE;
}

void UnbindVisualStyles()
{
    // An unbind without a bind is ignored, which keeps the count from going below 0.
    if (!VisualStyles::HasVisualStyles() || VisualStyles::g_bindCount == 0)
        return;
    if (::InterlockedDecrement(&VisualStyles::g_bindCount) == 0)
        VisualStyles::Unload();
}
