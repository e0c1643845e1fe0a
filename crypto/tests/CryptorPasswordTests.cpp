// How passwords become key bytes: never lossily, the ANSI form where it is
// exact (as earlier versions wrote entries), UTF-8 otherwise (as other
// archivers write them), and both forms tried when reading.

#include <gtest/gtest.h>

#include <windows.h>

#include "support/CryptorDrive.h"
#include "support/ZipTestFile.h"

using namespace CryptoTest;

namespace {

const std::uint32_t kAllTypes[] = {1, 2, 3, 4, 5, 6, 7};

std::string Utf8(const std::wstring& text)
{
    std::string bytes(text.size() * 4, '\0');
    bytes.resize(WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), int(bytes.size()),
                                     nullptr, nullptr));
    return bytes;
}

// Pairs of different passwords of the same length that a lossy conversion
// to the ANSI code page turns into the same bytes ("?" for what it cannot
// hold, a look-alike for what it maps best-fit).
struct PasswordPair {
    const wchar_t* sealedWith;
    const wchar_t* triedWith;
};
const PasswordPair kLookAlikes[] = {
    {L"\uBE44\uBC00\uBC88\uD638", L"????"},                     // Hangul
    {L"\uBE44\uBC00\uBC88\uD638", L"\uC554\uD638\uD574\uC81C"}, // other Hangul
    {L"\uBE44\uBC00\uBC88\uD638", L"\u043A\u043B\u044E\u0447"}, // Cyrillic
    {L"????", L"\uBE44\uBC00\uBC88\uD638"},
    {L"\u0100\u010D\u0119\u0161", L"Aces"},                     // Latin letters outside the code page
    {L"Aces", L"\u0100\u010D\u0119\u0161"},
};

TEST(CryptorPassword, LookAlikePasswordsNeverOpenTheSameEntry)
{
    const auto plain = SampleData(1000);
    for (std::uint32_t type : kAllTypes) {
        for (const PasswordPair& pair : kLookAlikes) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", sealed with " << Utf8(pair.sealedWith)
                                            << ", tried with " << Utf8(pair.triedWith));
            Base::ResultWord result = 0;
            const SealedEntry entry = Seal(type, pair.sealedWith, plain, 100, &result);
            ASSERT_EQ(result, Base::Result::Success);
            EXPECT_TRUE(Open(type, pair.sealedWith, entry).Opens(plain));
            // A one- or two-byte verifier may pass by chance; the data may not.
            EXPECT_FALSE(Open(type, pair.triedWith, entry).Opens(plain));
        }
    }
}

// These cases name the bytes of code page 1252, the ANSI code page of an
// English or Western European system.
class CryptorPasswordForms : public testing::Test {
protected:
    void SetUp() override
    {
        if (GetACP() != 1252)
            GTEST_SKIP() << "ANSI code page " << GetACP();
    }

    const std::wstring umlauts_ = L"Gr\u00FC\u00DFe";
    const std::string umlautsAnsi_ = "Gr\xFC\xDF" "e";
    const std::wstring hangul_ = L"\uBE44\uBC00\uBC88\uD638";
    const std::vector<std::uint8_t> plain_ = SampleData(333);
};

TEST_F(CryptorPasswordForms, WritesAnsiBytesWhereExactElseUtf8)
{
    for (std::uint32_t type : kAllTypes) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        const SealedEntry umlautEntry = Seal(type, umlauts_, plain_, 64);
        EXPECT_TRUE(OpenWithBytes(type, umlautsAnsi_, umlautEntry).Opens(plain_));
        const SealedEntry hangulEntry = Seal(type, hangul_, plain_, 64);
        EXPECT_TRUE(OpenWithBytes(type, Utf8(hangul_), hangulEntry).Opens(plain_));
    }
}

TEST_F(CryptorPasswordForms, ReadsEntriesWrittenWithEitherForm)
{
    for (std::uint32_t type : kAllTypes) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        // Written by an earlier version: the ANSI bytes.
        EXPECT_TRUE(Open(type, umlauts_, SealWithBytes(type, umlautsAnsi_, plain_)).Opens(plain_));

        // Written by another archiver: the UTF-8 bytes. The ANSI form is tried
        // first; a short verifier lets it pass now and then, which would end
        // the search before the right form is reached, so the case wants an
        // entry where the verifier turns it away.
        SealedEntry entry;
        for (int attempt = 0; attempt < 16; ++attempt) {
            entry = SealWithBytes(type, Utf8(umlauts_), plain_);
            if (!OpenWithBytes(type, umlautsAnsi_, entry).matched)
                break;
        }
        EXPECT_TRUE(Open(type, umlauts_, entry).Opens(plain_));
    }
}

// Entries made by Debian's zip 3.0, which takes the password's UTF-8 bytes:
// `zip -0 -P <password>` of a 323-byte file. Neither header lets the ANSI
// form pass the check byte.
TEST_F(CryptorPasswordForms, OpensZipEntriesWithUtf8Passwords)
{
    struct Case {
        const wchar_t* file;
        std::wstring password;
    };
    const Case cases[] = {
        {L"cryptor-zip-umlaut.zip", umlauts_},
        {L"cryptor-zip-hangul.zip", hangul_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << Utf8(c.file));
        std::vector<std::uint8_t> zip;
        ASSERT_TRUE(ReadWholeFile(std::wstring(MEKTO_SOURCE_DIR) + L"\\crypto\\tests\\data\\" + c.file, zip));
        ZipEntry entry;
        ASSERT_TRUE(ReadFirstEntry(zip, entry));
        ASSERT_EQ(entry.flags & 1, 1u);
        ASSERT_EQ(entry.method, 0u);

        // Data described after the entry: the check byte is the time's high byte.
        const bool checkWithCrc = (entry.flags & 8) == 0;
        Common::DeCryptorKeyBaseXor cryptor;
        cryptor.InitWithPassword(c.password.data(), std::uint32_t(c.password.size()), entry.crc, entry.data.data(),
                                 12, checkWithCrc ? 1 : 0);
        EXPECT_TRUE(cryptor.PasswordMatched(entry.time));

        std::vector<std::uint8_t> data(entry.data.begin() + 12, entry.data.end());
        std::uint8_t* out = nullptr;
        EXPECT_EQ(cryptor.Decrypt(data.data(), std::uint32_t(data.size()), &out, 1), data.size());
        EXPECT_EQ(data.size(), entry.uncompressedSize);
        EXPECT_EQ(Crc32(data), entry.crc);
    }
}

// Passwords that cannot be turned into key bytes, and the cipher layer's own
// limits, as result words.
TEST(CryptorPassword, RefusedPasswords)
{
    const std::wstring loneSurrogate = L"ab\xD800" L"cd";
    const std::wstring longest(519, L'x');
    const std::wstring tooLong(520, L'x');
    const std::wstring longHangul(200, L'\uBE44'); // 600 UTF-8 bytes
    const std::wstring overAesLimit(129, L'x');

    struct Case {
        std::uint32_t type;
        std::wstring password;
        Base::ResultWord encryptInit; // what the encryptor's InitWithPassword answers
    };
    const Case cases[] = {
        {1, longest, Base::Result::Success},   {1, tooLong, Base::Result::BadArgument},
        {1, longHangul, Base::Result::BadArgument}, {1, loneSurrogate, Base::Result::BadArgument},
        {1, L"", Base::Result::Success},       {2, L"", Base::Result::Success},
        {4, overAesLimit, 0},                  {5, L"", Base::Result::BadArgument},
        {7, L"", Base::Result::BadArgument},   {7, std::wstring(L"\0x", 2), Base::Result::BadArgument},
        {7, longest, Base::Result::Success},   {7, loneSurrogate, Base::Result::BadArgument},
    };
    const auto plain = SampleData(50);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.password.size() << " characters");
        Base::ResultWord result = 1;
        const SealedEntry entry = Seal(c.type, c.password, plain, 64, &result);
        EXPECT_EQ(result, c.encryptInit);
        if (Base::IsSuccess(result)) {
            EXPECT_TRUE(Open(c.type, c.password, entry).Opens(plain));
            continue;
        }
        // An entry sealed with another password is not opened by a refused one.
        const SealedEntry other = Seal(c.type, L"x", plain, 64);
        auto cryptor = MakeDecryptor(c.type);
        cryptor->SetType(c.type);
        cryptor->InitWithPassword(c.password.data(), std::uint32_t(c.password.size()), kCheckValue,
                                  other.header.data(), std::uint32_t(other.header.size()), 1);
        EXPECT_FALSE(cryptor->PasswordMatched(kCheckValue >> 16));
    }
}

TEST(CryptorPassword, RetryOnTheSameDecryptorStartsAfresh)
{
    const auto plain = SampleData(5000);
    for (std::uint32_t type : kAllTypes) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        const SealedEntry entry = Seal(type, L"Secret7", plain, 1000);
        auto cryptor = MakeDecryptor(type);
        cryptor->SetType(type);
        // Each wrong attempt runs the verifier, which may pass by chance;
        // the engine would then go on to the data, so the test just goes on.
        for (const wchar_t* attempt : {L"first", L"\uBE44\uBC00"}) {
            cryptor->InitWithPassword(attempt, std::uint32_t(wcslen(attempt)), kCheckValue, entry.header.data(),
                                      std::uint32_t(entry.header.size()), 1);
            cryptor->PasswordMatched(kCheckValue >> 16);
        }
        cryptor->InitWithPassword(L"Secret7", 7, kCheckValue, entry.header.data(), std::uint32_t(entry.header.size()),
                                  1);
        EXPECT_TRUE(Finish(*cryptor, entry, 333).Opens(plain));
    }
}

} // namespace
