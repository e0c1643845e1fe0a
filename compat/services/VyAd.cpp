// Stand-in for the maker's banner library VyAd.dll. It contacts nothing: the
// cookies are accepted and forgotten, the link and ad-event addresses are
// kept with the area and never opened, and an area is a child window that
// draws the picture it was given, scaled to the area.

#define MEKTO_SERVICE_LIBRARY
#include "compat/services/ServiceExports.h"
#include "compat/services/ServiceRecorder.h"

#include <gdiplus.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// The class is registered, used for each area and unregistered under this one name, and the tests
// find the area's window by it.
constexpr wchar_t kAreaClass[] = L"VyBannerArea";

// One banner. Width and height keep the size given at creation and scaling leaves them alone, so
// VyBanner_SetScale counts from the original size each time.
struct Area {
    HWND child = nullptr;
    int width = 0;
    int height = 0;
    std::wstring picture;
    // Must be freed before GdiplusShutdown, since a GDI+ object may not outlive GDI+.
    std::unique_ptr<Gdiplus::Image> image;
};

// Guards g_areas and g_gdiplusToken. It is not recursive and AreaProc takes it while painting, so
// area windows are created, resized and destroyed with it released.
std::mutex g_lock;
std::map<HWND, Area> g_areas;  // by parent window
// Zero until VyBanner_Initialize has started GDI+ and again after VyBanner_Finalize, so it doubles
// as the "started" flag.
ULONG_PTR g_gdiplusToken = 0;
// The DLL's own handle, not the program's: the class has to be registered, used and unregistered
// under the same module.
HINSTANCE g_instance = nullptr;

std::string Number(long long value)
{
    return std::to_string(value);
}

LRESULT CALLBACK AreaProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint = {};
        const HDC dc = ::BeginPaint(window, &paint);
        RECT client = {};
        ::GetClientRect(window, &client);
        Gdiplus::Image* image = nullptr;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            // The map is keyed by parent while painting knows only the child, so the entries are
            // searched one by one. A child that has no entry yet gets no image.
            for (auto& entry : g_areas)
                if (entry.second.child == window)
                    image = entry.second.image.get();
        }
        // The Image constructor reports a missing or unreadable file only through this status. The
        // area then exists all the same and is filled light grey.
        if (image && image->GetLastStatus() == Gdiplus::Ok) {
            Gdiplus::Graphics graphics(dc);
            graphics.DrawImage(image, 0, 0, client.right, client.bottom);
        } else {
            ::FillRect(dc, &client, static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH)));
        }
        ::EndPaint(window, &paint);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        ::DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" {

// Starts GDI+ and registers the class once; a repeated call finds the token set and just answers
// 1. Starts are not counted, so a single VyBanner_Finalize undoes them.
int __cdecl VyBanner_Initialize()
{
    // Call is true when the test's reject list names this export; without MEKTO_SERVICE_RECORDING
    // it is always false.
    if (ServiceStandIn::Call("VyBanner_Initialize"))
        return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_gdiplusToken) {
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&g_gdiplusToken, &input, nullptr) != Gdiplus::Ok)
            return 0;
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = AreaProc;
        windowClass.hInstance = g_instance;
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_HAND);
        windowClass.lpszClassName = kAreaClass;
        ::RegisterClassW(&windowClass);
    }
    return 1;
}

// Takes things down in the reverse order of their making: windows, images, window class, GDI+. It
// answers 1 even when nothing was started.
int __cdecl VyBanner_Finalize()
{
    if (ServiceStandIn::Call("VyBanner_Finalize"))
        return 0;
    std::map<HWND, Area> areas;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // Emptying the shared map in one step lets the windows be destroyed below without holding
        // the lock.
        areas.swap(g_areas);
    }
    for (auto& entry : areas)
        if (::IsWindow(entry.second.child))
            ::DestroyWindow(entry.second.child);
    // Frees the images while GDI+ is still running.
    areas.clear();
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_gdiplusToken) {
        ::UnregisterClassW(kAreaClass, g_instance);
        Gdiplus::GdiplusShutdown(g_gdiplusToken);
        g_gdiplusToken = 0;
    }
    return 1;
}

int __cdecl VyBanner_CreateAreaEx(HWND window, int width, int height, const wchar_t* link1, const wchar_t* link2,
                                  const wchar_t* link3, const wchar_t* picture, const wchar_t* adEvent)
{
    using ServiceStandIn::Utf8;
    if (ServiceStandIn::Call("VyBanner_CreateAreaEx",
                             Number(window != nullptr) + "|" + Number(width) + "|" + Number(height) + "|" +
                                 Utf8(link1) + "|" + Utf8(link2) + "|" + Utf8(link3) + "|" + Utf8(picture) + "|" +
                                 Utf8(adEvent)))
        return 0;
    // A picture path is required, but whether it can be loaded is not checked here and does not
    // change the answer.
    if (!::IsWindow(window) || width <= 0 || height <= 0 || !picture)
        return 0;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (!g_gdiplusToken || g_areas.count(window))
            return 0;
    }
    Area area;
    area.width = width;
    area.height = height;
    area.picture = picture;
    area.image = std::make_unique<Gdiplus::Image>(picture);
    area.child = ::CreateWindowExW(0, kAreaClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, window, nullptr,
                                   g_instance, nullptr);
    if (!area.child)
        return 0;
    const HWND child = area.child;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // A paint before this entry exists finds no image, so the child is invalidated afterwards
        // to be drawn again with its picture.
        g_areas.emplace(window, std::move(area));
    }
    ::InvalidateRect(child, nullptr, TRUE);
    return 1;
}

int __cdecl VyBanner_DeleteArea(HWND window)
{
    if (ServiceStandIn::Call("VyBanner_DeleteArea", Number(window != nullptr)))
        return 0;
    // Holds the entry until the function returns, so the image is freed after its window is gone.
    Area area;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        const auto found = g_areas.find(window);
        if (found == g_areas.end())
            return 0;
        area = std::move(found->second);
        g_areas.erase(found);
    }
    // A child window is destroyed along with its parent. If the parent went first, only the map
    // entry was left to remove.
    if (::IsWindow(area.child))
        ::DestroyWindow(area.child);
    return 1;
}

int __cdecl VyBanner_SetCookie(const wchar_t* domain, const wchar_t* name, const wchar_t* value)
{
    using ServiceStandIn::Utf8;
    // The domain is passed a second time as the first argument, so a test can refuse one domain
    // with "VyBanner_SetCookie|domain".
    if (ServiceStandIn::Call("VyBanner_SetCookie", Utf8(domain) + "|" + Utf8(name) + "|" + Utf8(value),
                             Utf8(domain)))
        return 0;
    return domain && name ? 1 : 0;
}

int __cdecl VyBanner_AddCookie(const wchar_t* domain)
{
    using ServiceStandIn::Utf8;
    if (ServiceStandIn::Call("VyBanner_AddCookie", Utf8(domain), Utf8(domain)))
        return 0;
    return domain ? 1 : 0;
}

int __cdecl VyBanner_ApplyCookies()
{
    return ServiceStandIn::Call("VyBanner_ApplyCookies") ? 0 : 1;
}

int __cdecl VyBanner_SetScale(HWND window, float scale)
{
    // The scale is recorded in whole hundredths: 1.5 becomes 150.
    if (ServiceStandIn::Call("VyBanner_SetScale", Number(window != nullptr) + "|" + Number(static_cast<long long>(scale * 100))))
        return 0;
    HWND child = nullptr;
    int width = 0;
    int height = 0;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        const auto found = g_areas.find(window);
        if (found == g_areas.end() || !(scale > 0.0f))
            return 0;
        child = found->second.child;
        // Adding 0.5 before the cut rounds to the nearest pixel: 250 * 1.5 + 0.5 = 375.5, which
        // gives 375.
        width = static_cast<int>(found->second.width * scale + 0.5f);
        height = static_cast<int>(found->second.height * scale + 0.5f);
    }
    ::SetWindowPos(child, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    return 1;
}

} // extern "C"
