#pragma once

// Fonts of the owner-drawn controls and dialogs, derived from the system's
// menu font with ClearType quality.

#include "platform/UniqueHandle.h"

#include <windows.h>

class FontEx {
public:
    // Takes the menu font's description; no GDI font exists until Recreate.
    FontEx();
    virtual ~FontEx();

    FontEx(const FontEx&) = delete;
    FontEx& operator=(const FontEx&) = delete;

    // Builds the GDI font anew from the description, after an owner changed
    // it (weight, underline).
    virtual void Recreate();

    // Height for the size in points at the screen's vertical pixel density.
    void SetPointSize(int points);

    LOGFONTW& Description() { return m_description; }
    const LOGFONTW& Description() const { return m_description; }
    HFONT Handle() const { return m_font.get(); }
    // Deletes the GDI font now, keeping the description for a later Recreate.
    void Reset() { m_font.reset(); }

private:
    LOGFONTW m_description = {};
    Base::UniqueFont m_font;
};

// The shared font of the program's windows, created on first use and kept
// until the process ends.
HFONT GetSystemUiFont();
