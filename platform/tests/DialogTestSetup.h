#pragma once
// What a test program showing dialogs needs once: the application
// object of the framework, COM, the common controls and GDI+.

#include "compat/afx/Afx.h"

#include <commctrl.h>
#include <objidl.h>
#include <gdiplus.h>
#include <ole2.h>

#include <cwchar>
#include <string>

namespace MektoTest {

class CDialogTestApp : public CWinApp {
public:
    CDialogTestApp() : CWinApp(L"KestrixDialogTests") {}
};

// Xvfb runs no window manager, and Wine waits two seconds for one to confirm
// that a managed window went away each time a dialog closes. Test programs
// ask Wine, for themselves only, not to hand their windows to a manager; the
// setting is read when a program starts, so it holds from the second run on
// (test discovery is the first).
inline void AskWineForUnmanagedWindows()
{
    if (!::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        return;
    wchar_t path[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const wchar_t* name = wcsrchr(path, L'\\') ? wcsrchr(path, L'\\') + 1 : path;
    const std::wstring key = std::wstring(L"Software\\Wine\\AppDefaults\\") + name + L"\\X11 Driver";
    ::RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Managed", REG_SZ, L"N", 2 * sizeof(wchar_t));
}

struct DialogEnvironment {
    DialogEnvironment()
    {
        AskWineForUnmanagedWindows();
        ::OleInitialize(nullptr);
        INITCOMMONCONTROLSEX controls {sizeof(controls), ICC_WIN95_CLASSES | ICC_LINK_CLASS | ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&controls);
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr);
    }
    ~DialogEnvironment()
    {
        Gdiplus::GdiplusShutdown(gdiplusToken);
        ::OleUninitialize();
    }
    ULONG_PTR gdiplusToken = 0;
};

} // namespace MektoTest
