#include "platform/FontEx.h"

namespace {

// The size the program was built against, with the padded-border field.
static_assert(sizeof(NONCLIENTMETRICSW) == 504);

LOGFONTW ReadMenuFont()
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW description = metrics.lfMenuFont;
    description.lfQuality = CLEARTYPE_QUALITY;
    return description;
}

} // namespace

FontEx::FontEx() : m_description(ReadMenuFont()) {}

FontEx::~FontEx() = default; // the owner member deletes the GDI font

void FontEx::Recreate()
{
    m_font.reset();
    m_font.reset(::CreateFontIndirectW(&m_description));
}

void FontEx::SetPointSize(int points)
{
    // The screen's density is the main window's for a program that is not
    // per-monitor aware, and it exists before any window does.
    HDC screen = ::GetDC(nullptr);
    const int pixelsPerInch = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : USER_DEFAULT_SCREEN_DPI;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    m_description.lfHeight = -::MulDiv(points, pixelsPerInch, 72);
    Recreate();
}

HFONT GetSystemUiFont()
{
    static Base::UniqueFont font;
    if (!font) {
        const LOGFONTW description = ReadMenuFont();
        font.reset(::CreateFontIndirectW(&description));
    }
    return font.get();
}
