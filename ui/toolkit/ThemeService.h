#pragma once

// The process-wide visual-style service the controls hold while they exist,
// and one open theme handle for one drawing pass.

#include <windows.h>
#include <uxtheme.h>

class ThemeService {
public:
    // The one service, created on first use (which binds the library for the
    // service's life); every call counts one more holder.
    static ThemeService* Acquire();
    // One holder less; the service goes with the last one.
    static void Release();
    // The test every control makes before drawing with visual styles: the
    // service exists, themed drawing is wanted, and the system answers that
    // both the application and the theme are themed.
    static BOOL CanDrawThemed();

    // The service while it exists, without counting a holder.
    static ThemeService* Instance();
    // Holders counted so far.
    static int HolderCount();

    virtual ~ThemeService();
    ThemeService(const ThemeService&) = delete;
    ThemeService& operator=(const ThemeService&) = delete;

    // Clearing it sends every control down the classic drawing path.
    BOOL m_themedDrawingWanted = TRUE;

private:
    ThemeService();
};

class ThemeData {
public:
    ThemeData();
    virtual ~ThemeData();
    ThemeData(const ThemeData&) = delete;
    ThemeData& operator=(const ThemeData&) = delete;

    // TRUE when the library is bound and has a theme for the class list.
    BOOL Open(const wchar_t* classList, HWND window);

    HTHEME Handle() const { return m_theme; }
    operator HTHEME() const { return m_theme; }

private:
    HTHEME m_theme = nullptr;
};
