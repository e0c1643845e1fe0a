// Password verifiers, tags and trailer rules of the cryptors, checked against
// reference values computed independently with Python's hashlib and hmac
// (PBKDF2-HMAC-SHA1, 1000 iterations; LEA and AES split the derived bytes the
// same way: cipher key, HMAC key, 2-byte verifier).

#include <gtest/gtest.h>

#include "crypto/Lea.h"
#include "support/CryptorDrive.h"
#include "support/HexBytes.h"

using namespace CryptoTest;

namespace {

const std::uint8_t kSalt[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                                0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f};

struct VectorCase {
    std::uint32_t type;
    std::size_t saltSize;
    const char* verifier;   // for the password "right"
    const char* tag;        // over the 40 bytes (i * 7) & 255
    const char* emptyTag;   // over no data
};

const VectorCase kVectors[] = {
    {Common::kCryptAes128, 8, "5fc2", "4b22ca524139f2381d40", "826751d70dee15798d94"},
    {Common::kCryptAes192, 12, "1b0d", "66d030df90d89d442717", "ba81526b367d6c22157a"},
    {Common::kCryptAes256, 16, "9f2e", "255fcd7db47a883ca535", "d53b3c01188c9535465a"},
    {Common::kCryptLea128, 8, "5fc2", "4b22ca524139f2381d40", "826751d70dee15798d94"},
    {Common::kCryptLea192, 12, "1b0d", "66d030df90d89d442717", "ba81526b367d6c22157a"},
    {Common::kCryptLea256, 16, "9f2e", "255fcd7db47a883ca535", "d53b3c01188c9535465a"},
};

SealedEntry VectorEntry(const VectorCase& c, std::size_t dataSize)
{
    SealedEntry entry;
    entry.header.assign(kSalt, kSalt + c.saltSize);
    const auto verifier = FromHex(c.verifier);
    entry.header.insert(entry.header.end(), verifier.begin(), verifier.end());
    for (std::size_t i = 0; i < dataSize; ++i)
        entry.data.push_back(std::uint8_t(i * 7));
    entry.trailer = FromHex(dataSize ? c.tag : c.emptyTag);
    return entry;
}

TEST(CryptorVerifier, MatchesReferenceVerifierAndTag)
{
    for (const VectorCase& c : kVectors) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        for (std::size_t size : {std::size_t(40), std::size_t(0)}) {
            const OpenedEntry opened = Open(c.type, L"right", VectorEntry(c, size), 7);
            EXPECT_TRUE(opened.matched);
            EXPECT_TRUE(opened.trailerMatched) << size << " bytes";
            EXPECT_EQ(opened.data.size(), size);
        }
        for (const wchar_t* wrong : {L"wrong", L"Right", L"right ", L"righ"})
            EXPECT_FALSE(Open(c.type, wrong, VectorEntry(c, 40)).matched) << wrong;
    }
}

TEST(CryptorVerifier, TagOfNoDataWithoutAnyDataCall)
{
    for (const VectorCase& c : kVectors) {
        const SealedEntry entry = VectorEntry(c, 0);
        auto cryptor = MakeDecryptor(c.type);
        cryptor->SetType(c.type);
        cryptor->InitWithPassword(L"right", 5, 0, entry.header.data(), std::uint32_t(entry.header.size()), 0);
        EXPECT_TRUE(cryptor->VerifyTrailer(entry.trailer.data(), 10)) << "type " << c.type;
    }
}

// LEA entries are counter mode under the first L derived bytes, the counter
// starting from zero and counting up in its last bytes: the data of zero
// bytes decrypts to the key stream, checked block by block with the cipher.
TEST(CryptorVerifier, LeaKeyStreamIsCounterModeFromZero)
{
    struct Case {
        std::uint32_t type;
        const char* leaKey; // bytes 0 to L-1 derived from "right", computed with Python
    };
    const Case cases[] = {
        {Common::kCryptLea128, "dd71e6d219220ebf02d0da623ad286dd"},
        {Common::kCryptLea192, "a1c0eb8f97645028ad41af90687d0c22f685913ee4193d9d"},
        {Common::kCryptLea256, "b7d343e975a910bb60e72a16761c0d3ec168014c77262b0b032527278f25bbe7"},
    };
    for (const Case& c : cases) {
        const VectorCase& vector = kVectors[c.type - 2];
        SealedEntry entry = VectorEntry(vector, 0);
        entry.data.assign(3 * 16, 0);
        const OpenedEntry opened = Open(c.type, L"right", entry, 5);
        ASSERT_TRUE(opened.matched);
        ASSERT_EQ(opened.data.size(), 48u);

        const auto key = FromHex(c.leaKey);
        Crypto::LeaKey record;
        Crypto::LeaExpandKey(&record, key.data(), std::uint32_t(key.size()));
        for (std::uint8_t block = 0; block < 3; ++block) {
            std::uint8_t counter[16] = {};
            counter[15] = block;
            std::uint8_t expected[16];
            Crypto::LeaEncryptBlock(&record, counter, expected);
            EXPECT_EQ(ToHex(opened.data.data() + 16 * block, 16), ToHex(expected, 16))
                << "type " << c.type << ", block " << int(block);
        }
    }
}

// The reading engine passes the stored trailer as it finds it; AES compares
// inside a 16-byte field padded with zeros, LEA wants the 10 tag bytes.
TEST(CryptorVerifier, TrailerLengthRules)
{
    struct Case {
        std::uint32_t type;
        std::size_t length;
        std::uint8_t extra; // the bytes behind the tag
        bool matches;
    };
    const Case cases[] = {
        {Common::kCryptAes256, 10, 0, true},  {Common::kCryptAes256, 0, 0, true},
        {Common::kCryptAes256, 9, 0, true},   {Common::kCryptAes256, 11, 0, true},
        {Common::kCryptAes256, 16, 0, true},  {Common::kCryptAes256, 11, 1, false},
        {Common::kCryptAes256, 17, 0, false}, {Common::kCryptLea256, 10, 0, true},
        {Common::kCryptLea256, 9, 0, false},  {Common::kCryptLea256, 11, 0, false},
        {Common::kCryptLea256, 0, 0, false},
    };
    for (const Case& c : cases) {
        const VectorCase& vector = c.type == Common::kCryptAes256 ? kVectors[2] : kVectors[5];
        SealedEntry entry = VectorEntry(vector, 40);
        entry.trailer.resize(c.length, c.extra);
        EXPECT_EQ(Open(c.type, L"right", entry).trailerMatched, c.matches)
            << "type " << c.type << ", " << c.length << " bytes";
    }

    Common::DeCryptorLea lea;
    EXPECT_FALSE(lea.VerifyTrailer(nullptr, 10));
}

// Header of a ZIP traditional entry for the password "right" whose plain
// header ends in A1 (the top byte of the check value A1B2C3D4), computed with
// an independent model of the cipher.
const char kKeyBaseXorHeader[] = "6b8dfc3ad8240e500e2c9f92";

TEST(CryptorVerifier, ZipTraditionalCheckSource)
{
    struct Case {
        std::uint32_t flag;
        std::uint32_t checkValue;
        std::uint32_t checkWord;
        bool matches;
    };
    const Case cases[] = {
        {1, 0xA1B2C3D4u, 0x0000, true},    // the check value's top byte
        {1, 0x00B2C3D4u, 0xA100, false},   // the check word does not count
        {0, 0x00000000u, 0xA155, true},    // the check word's high byte
        {0, 0xA1B2C3D4u, 0x00A1, false},   // the check value does not count
        {7, 0xA1000000u, 0x0000, true},    // any nonzero flag
    };
    const auto header = FromHex(kKeyBaseXorHeader);
    for (const Case& c : cases) {
        Common::DeCryptorKeyBaseXor cryptor;
        EXPECT_EQ(cryptor.InitWithPassword(L"right", 5, c.checkValue, header.data(), 12, c.flag),
                  Base::Result::Success);
        EXPECT_EQ(cryptor.PasswordMatched(c.checkWord) != 0, c.matches)
            << "flag " << c.flag << ", check word " << std::hex << c.checkWord;
    }
    for (const wchar_t* wrong : {L"wrong", L"Right", L"right ", L"righ"}) {
        Common::DeCryptorKeyBaseXor cryptor;
        cryptor.InitWithPassword(wrong, std::uint32_t(wcslen(wrong)), 0xA1B2C3D4u, header.data(), 12, 1);
        EXPECT_FALSE(cryptor.PasswordMatched(0)) << wrong;
    }
}

// A damaged entry record may carry a header shorter than its crypt type
// needs: the decryptor must not read past it, and no password opens it.
TEST(CryptorVerifier, ShortHeaderIsRefused)
{
    for (std::uint32_t type = 1; type <= 7; ++type) {
        const std::uint32_t needed = type == 1 ? 12 : type == 2 || type == 5 ? 10 : type == 3 || type == 6 ? 14 : 18;
        const std::vector<std::uint8_t> header(needed - 1, 0x5A);
        auto cryptor = MakeDecryptor(type);
        cryptor->SetType(type);
        EXPECT_EQ(cryptor->InitWithPassword(L"right", 5, 0, header.data(), needed - 1, 1), Base::Result::BadArgument)
            << "type " << type;
        EXPECT_FALSE(cryptor->PasswordMatched(0)) << "type " << type;
        EXPECT_EQ(cryptor->InitWithPassword(L"right", 5, 0, nullptr, 0, 1), Base::Result::BadArgument);
    }
}

} // namespace
