/*
 * Follows one CFont from empty through creation, replacement and a failed creation to destruction,
 * keeping a bare copy of each handle to ask GDI whether the old font is gone.
 */
#include "compat/CFont.h"

#include <gtest/gtest.h>

#include <cwchar>

TEST(CFont, OwnsOneFontAtATime)
{
    LOGFONTW description = {};
    description.lfHeight = -12;
    description.lfWeight = FW_BOLD;
    std::wcscpy(description.lfFaceName, L"Tahoma");

    HFONT first = nullptr;
    {
        CFont font;
        EXPECT_EQ(font.GetSafeHandle(), nullptr);
        EXPECT_FALSE(font.DeleteObject());

        ASSERT_TRUE(font.CreateFontIndirect(&description));
        first = font;
        ASSERT_NE(first, nullptr);
        LOGFONTW back = {};
        // The answer is the number of bytes filled in, not a plain yes or no.
        ASSERT_EQ(font.GetLogFont(&back), int{sizeof(back)});
        EXPECT_EQ(back.lfWeight, FW_BOLD);
        EXPECT_EQ(back.lfHeight, -12);

        // Creating again replaces the font and deletes the old one.
        description.lfWeight = FW_NORMAL;
        ASSERT_TRUE(font.CreateFontIndirect(&description));
        EXPECT_NE(font.GetSafeHandle(), nullptr);
        // GetObjectType answers 0 for a handle that is no longer a GDI object.
        EXPECT_EQ(::GetObjectType(first), 0u);
        first = font;

        // A failed creation still gives up the font held before.
        EXPECT_FALSE(font.CreateFontIndirect(nullptr));
        EXPECT_EQ(font.GetSafeHandle(), nullptr);
        EXPECT_EQ(::GetObjectType(first), 0u);

        ASSERT_TRUE(font.CreateFontIndirect(&description));
        first = font;
    }
    EXPECT_EQ(::GetObjectType(first), 0u) << "the destructor deletes the font";
}
