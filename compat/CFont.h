#pragma once

// The part of the MFC font object that the program uses: one owned GDI font.

#include <windows.h>

class CFont {
public:
    CFont() = default;
    ~CFont() { DeleteObject(); }

    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // Replaces any font held. Nonzero on success.
    BOOL CreateFontIndirect(const LOGFONTW* description)
    {
        DeleteObject();
        if (!description)
            return FALSE;
        m_hObject = ::CreateFontIndirectW(description);
        return m_hObject != nullptr;
    }

    // Nonzero when a font was held and has been deleted.
    BOOL DeleteObject()
    {
        if (!m_hObject)
            return FALSE;
        const BOOL deleted = ::DeleteObject(m_hObject);
        m_hObject = nullptr;
        return deleted;
    }

    int GetLogFont(LOGFONTW* description) const
    {
        return m_hObject ? ::GetObjectW(m_hObject, sizeof(LOGFONTW), description) : 0;
    }

    HFONT GetSafeHandle() const { return m_hObject; }
    operator HFONT() const { return m_hObject; }

    HFONT m_hObject = nullptr;
};
