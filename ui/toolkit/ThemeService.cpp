/*
 * Counts the controls that want visual styles and keeps the theme library bound while at least one
 * remains. Theme handles for drawing take a binding of their own, so they work without a service
 * holder. Functions are looked up at each use, and a missing one counts as no theming.
 */
#include "ui/toolkit/ThemeService.h"

#include "ui/toolkit/VisualStyles.h"

namespace {

ThemeService* g_service = nullptr;
int g_holders = 0;

} // namespace

ThemeService::ThemeService()
{
    BindVisualStyles();
}

ThemeService::~ThemeService()
{
    UnbindVisualStyles();
}

ThemeService* ThemeService::Acquire()
{
    if (!g_service)
        g_service = new ThemeService;
    ++g_holders;
    return g_service;
}

void ThemeService::Release()
{
    // The last holder deletes the service. A call without any holder deletes a null pointer, which
    // does nothing, and the count stays at 0.
    if (g_holders < 2) {
        delete g_service;
        g_service = nullptr;
    }
    if (g_holders > 0)
        --g_holders;
}

ThemeService* ThemeService::Instance()
{
    return g_service;
}

int ThemeService::HolderCount()
{
    return g_holders;
}

BOOL ThemeService::CanDrawThemed()
{
    using namespace VisualStyles;
    if (!g_service || !g_service->m_themedDrawingWanted)
        return FALSE;
    const auto isAppThemed = Bound<IsAppThemedFn>(kIsAppThemed);
    const auto isThemeActive = Bound<IsThemeActiveFn>(kIsThemeActive);
    return isAppThemed && isThemeActive && isAppThemed() && isThemeActive();
}

ThemeData::ThemeData()
{
    BindVisualStyles();
}

ThemeData::~ThemeData()
{
    // The handle is closed before the unbinding, as the closing function comes from the library
    // being let go.
    const auto closeThemeData = VisualStyles::Bound<VisualStyles::CloseThemeDataFn>(VisualStyles::kCloseThemeData);
    if (m_theme && closeThemeData)
        closeThemeData(m_theme);
    UnbindVisualStyles();
}

BOOL ThemeData::Open(const wchar_t* classList, HWND window)
{
    using namespace VisualStyles;
    const auto openThemeData = Bound<OpenThemeDataFn>(kOpenThemeData);
    const auto closeThemeData = Bound<CloseThemeDataFn>(kCloseThemeData);
    // A second open replaces the handle of the first.
    if (m_theme && closeThemeData)
        closeThemeData(m_theme);
    m_theme = openThemeData ? openThemeData(window, classList) : nullptr;
    return m_theme != nullptr;
}
