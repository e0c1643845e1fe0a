#pragma once
// The desktop DPI of the build's Wine prefix, set for programs started while
// an object lives and put back when it goes. The value is the prefix's, shared
// by every test: tests that use it take the ctest resource lock
// wine_prefix_registry and run serially, as a process reads it only when it
// starts.

#include <windows.h>

namespace MektoTest {

class DesktopDpi {
public:
    explicit DesktopDpi(DWORD dpi)
    {
        DWORD size = sizeof(previous_);
        had_ = ::RegGetValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", RRF_RT_REG_DWORD, nullptr, &previous_, &size)
            == ERROR_SUCCESS;
        ::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", REG_DWORD, &dpi, sizeof(dpi));
    }
    ~DesktopDpi()
    {
        if (had_)
            ::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", REG_DWORD, &previous_, sizeof(previous_));
        else
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels");
    }
    DesktopDpi(const DesktopDpi&) = delete;
    DesktopDpi& operator=(const DesktopDpi&) = delete;

private:
    static constexpr wchar_t kKey[] = L"Control Panel\\Desktop";
    DWORD previous_ = 96;
    bool had_ = false;
};

} // namespace MektoTest
