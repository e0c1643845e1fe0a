#pragma once

// Command icons for the command bars: PNG strips cut into square icons, one
// per command, kept at every size they were registered in. Drawing picks the
// registered size that fits the wanted one best and scales only when none
// matches.

#include "compat/afx/AfxWin.h"

#include <map>
#include <memory>
#include <vector>

enum XTPImageState {
    xtpImageNormal = 0,
    xtpImageDisabled = 1,
    xtpImageHot = 2,
    xtpImageChecked = 3,
    xtpImagePressed = 4,
};

// One icon of one size: a top-down 32-bit DIB with premultiplied alpha, and
// the greyed copy drawn for disabled commands.
class CXTPImageManagerIcon {
public:
    CXTPImageManagerIcon(UINT id, HBITMAP normal, HBITMAP disabled, CSize size);
    ~CXTPImageManagerIcon();
    CXTPImageManagerIcon(const CXTPImageManagerIcon&) = delete;
    CXTPImageManagerIcon& operator=(const CXTPImageManagerIcon&) = delete;

    UINT GetID() const { return m_nID; }
    int GetWidth() const { return m_size.cx; }
    int GetHeight() const { return m_size.cy; }
    HBITMAP GetBitmap(BOOL disabled = FALSE) const { return disabled ? m_disabled : m_normal; }
    // Blends the icon into the rectangle at point with the given size.
    void Draw(HDC dc, CPoint point, CSize size, BOOL disabled = FALSE) const;
    // A new DIB of the wanted size (the caller deletes it); with a
    // background colour it is opaque, blended onto that colour (menus draw
    // their item bitmaps without alpha).
    HBITMAP CreateScaledBitmap(CSize size, BOOL disabled = FALSE, COLORREF background = CLR_NONE) const;
    // Takes a drawn disabled look in place of the greyed copy.
    void SetDisabledBitmap(HBITMAP bitmap);

private:
    UINT m_nID;
    HBITMAP m_normal;
    HBITMAP m_disabled;
    CSize m_size;
};

class CXTPImageManager : public CCmdTarget {
public:
    CXTPImageManager() = default;
    ~CXTPImageManager() override;

    // Cuts the PNG strip of the resource (type "PNG", or RCDATA) into count
    // icons of iconSize, the i-th for commands[i]; a zero command skips its
    // icon. A strip with fewer icons registers those it has. FALSE when the
    // resource is missing or cannot be decoded.
    BOOL SetIcons(UINT resourceId, const UINT* commands, int count, CSize iconSize,
        XTPImageState state = xtpImageNormal);
    // The same from PNG bytes held in memory.
    BOOL SetIconsFromPng(const void* data, size_t bytes, const UINT* commands, int count, CSize iconSize,
        XTPImageState state = xtpImageNormal);

    // The icon of the command at the registered width closest to width (the
    // smallest one at least as wide, else the widest); width 0 gives the widest.
    CXTPImageManagerIcon* GetImage(UINT command, int width = 0) const;
    BOOL IsIconPresent(UINT command) const { return m_icons.count(command) != 0; }
    // The widths registered for the command, smallest first.
    std::vector<int> GetIconWidths(UINT command) const;
    void RemoveAll() { m_icons.clear(); }
    // Kept for callers that refresh images after a theme change; icons do
    // not depend on the theme here.
    void RefreshAll() {}

private:
    // command -> width -> icon
    std::map<UINT, std::map<int, std::unique_ptr<CXTPImageManagerIcon>>> m_icons;
};

// Decodes a PNG file's bytes into premultiplied 32-bit BGRA rows, top-down.
// FALSE for data that is not a picture the system's codecs read.
BOOL XTPDecodePng(const void* data, size_t bytes, std::vector<BYTE>& pixels, int& width, int& height);
