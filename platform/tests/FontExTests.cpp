/*
 * Checks the life of the GDI font behind a FontEx: none at first, one made from the description by
 * Recreate, and the old one deleted when it is replaced or its owner goes. A changed description
 * reaches the font through Recreate, which SetPointSize calls itself. The fonts are read back
 * through GDI, so the checks rest on what the system holds.
 */
#include "platform/FontEx.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace {

LOGFONTW MenuFont()
{
    NONCLIENTMETRICSW metrics = {};
    // SystemParametersInfoW reads the structure's size from here and fails when it is not set.
    metrics.cbSize = sizeof(metrics);
    EXPECT_TRUE(::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    return metrics.lfMenuFont;
}

LOGFONTW Described(HFONT font)
{
    LOGFONTW description = {};
    EXPECT_EQ(::GetObjectW(font, sizeof(description), &description), int{sizeof(description)});
    return description;
}

} // namespace

TEST(FontEx, StartsFromTheMenuFontWithoutAGdiFont)
{
    const LOGFONTW menu = MenuFont();
    FontEx font;
    EXPECT_EQ(font.Handle(), nullptr);
    EXPECT_STREQ(font.Description().lfFaceName, menu.lfFaceName);
    EXPECT_EQ(font.Description().lfHeight, menu.lfHeight);
    EXPECT_EQ(font.Description().lfQuality, CLEARTYPE_QUALITY);
}

TEST(FontEx, RecreateFollowsTheDescription)
{
    FontEx font;
    font.Recreate();
    const HFONT first = font.Handle();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Described(first).lfWeight, font.Description().lfWeight);

    font.Description().lfWeight = FW_BOLD;
    font.Description().lfUnderline = TRUE;
    font.Recreate();
    ASSERT_NE(font.Handle(), nullptr);
    const LOGFONTW bold = Described(font.Handle());
    EXPECT_EQ(bold.lfWeight, FW_BOLD);
    EXPECT_TRUE(bold.lfUnderline);
    EXPECT_STREQ(bold.lfFaceName, font.Description().lfFaceName);
    // GetObjectType gives 0 for a handle that no longer names a GDI object.
    EXPECT_EQ(::GetObjectType(first), 0u) << "the replaced font is deleted";
}

TEST(FontEx, TheFontGoesWithItsOwner)
{
    HFONT font = nullptr;
    {
        FontEx owner;
        owner.Recreate();
        font = owner.Handle();
        ASSERT_EQ(::GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
    }
    EXPECT_EQ(::GetObjectType(font), 0u);
}

TEST(FontEx, PointSizeUsesTheScreenDensityAndRecreatesThroughTheOverride)
{
    // Counts the calls and passes them on, so the case sees both that SetPointSize goes through
    // the virtual call and that a real font results.
    struct Counting : FontEx {
        int recreated = 0;
        void Recreate() override
        {
            ++recreated;
            FontEx::Recreate();
        }
    } font;

    HDC screen = ::GetDC(nullptr);
    const int pixelsPerInch = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);

    font.SetPointSize(12);
    EXPECT_EQ(font.recreated, 1);
    // A point is 1/72 inch: at 96 pixels per inch, 12 points give 12 * 96 / 72 = 16, so the height
    // is -16. The minus sign asks for character height rather than cell height.
    EXPECT_EQ(font.Description().lfHeight, -::MulDiv(12, pixelsPerInch, 72));
    ASSERT_NE(font.Handle(), nullptr);
    EXPECT_EQ(Described(font.Handle()).lfHeight, font.Description().lfHeight);
}

TEST(FontEx, SystemUiFontIsSharedAndClearType)
{
    const HFONT font = GetSystemUiFont();
    ASSERT_NE(font, nullptr);
    // The same handle comes back on each call, so a caller must not delete it.
    EXPECT_EQ(GetSystemUiFont(), font);
    const LOGFONTW description = Described(font);
    EXPECT_EQ(description.lfQuality, CLEARTYPE_QUALITY);
    EXPECT_STREQ(description.lfFaceName, MenuFont().lfFaceName);
}
