#pragma once
// A picture of a popup menu on screen. Under Wine with Xvfb and no window
// manager, a menu whose process shows no other window stays off the X screen
// until some window of the display is mapped: a tiny visible window of the
// test's own stands by while the picture is taken.

#include "platform/tests/Screenshot.h"

#include <windows.h>

#include <string>

namespace MektoTest {

inline void MenuScreenshot(const std::wstring& name, HWND menuWindow)
{
    const HWND standBy = ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"STATIC", L"", WS_POPUP | WS_VISIBLE,
                                           0, 0, 4, 4, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    Screenshot(std::wstring(MEKTO_BINARY_DIR) + L"\\app-shots", name, menuWindow);
    if (standBy)
        ::DestroyWindow(standBy);
}

} // namespace MektoTest
