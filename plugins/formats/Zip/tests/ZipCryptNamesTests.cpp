// The encryption methods the ZIP format offers, as the method lists show
// them: every one has a name in the string table, in English and in Korean.

#include "platform/DisplayText.h"
#include "platform/ResourceText.h"
#include "plugins/formats/Zip/ZipArchive.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

TEST(ZipCryptNames, EveryOfferedMethodHasANameInBothLanguages)
{
    Common::Helper::FormatInfo info;
    info.Create();
    Zip::DescribeFormat(info);
    ASSERT_GE(info.GetCryptInfoCount(), 7u);
    for (const LANGID language : {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN)}) {
        Base::SetResourceLanguage(language);
        for (std::uint32_t i = 0; i < info.GetCryptInfoCount(); ++i) {
            const std::int32_t type = info.GetCryptInfo(i).GetType();
            EXPECT_FALSE(CryptTypeName(type).empty()) << "crypt type " << type << ", language " << language;
        }
    }
    Base::SetResourceLanguage(0);
}

// The middle key lengths are named in the same style as the others; a type no
// method has gives no name.
TEST(ZipCryptNames, MiddleKeyLengthsAndUnknownTypes)
{
    Base::SetResourceLanguage(MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN));
    EXPECT_EQ(CryptTypeName(3), L"AES 192\uBE44\uD2B8");
    EXPECT_EQ(CryptTypeName(6), L"LEA 192\uBE44\uD2B8");
    EXPECT_EQ(CryptTypeName(2), L"AES 128\uBE44\uD2B8");
    Base::SetResourceLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    EXPECT_EQ(CryptTypeName(4), L"AES 256bit");
    EXPECT_EQ(CryptTypeName(8), L"");
    EXPECT_EQ(CryptTypeName(-1), L"");
    Base::SetResourceLanguage(0);
}

}  // namespace
