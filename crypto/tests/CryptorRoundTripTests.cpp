// Every crypt type sealed and opened again in the chunk sizes the engine may
// use, with the header and trailer sizes that stored entries rely on.

#include <gtest/gtest.h>

#include "support/CryptorDrive.h"

using namespace CryptoTest;

namespace {

// Drives encryptor and decryptor pairs against each other, so what one writes is judged by what
// the other accepts. Each parameterized test takes one CryptTypeCase, seals the shared Plain()
// bytes into header, data and trailer, then opens the entry intact, with another password or with
// a flipped bit. A trailerSize of 0 marks the type without a tag, and tests branch on it. Two
// plain tests at the end work on encryptors alone, covering the fallback for foreign type numbers
// and the freshness of salts.
struct CryptTypeCase {
    std::uint32_t type;
    std::size_t headerSize;
    std::size_t trailerSize;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failing case would be printed as raw bytes.
void PrintTo(const CryptTypeCase& c, std::ostream* os)
{
    *os << "type " << c.type;
}

class CryptorRoundTrip : public testing::TestWithParam<CryptTypeCase> {};

// 15, 16 and 17 fall just below, on and just above the 16-byte cipher block, so chunk borders
// drift through the blocks.
const std::size_t kChunkSizes[] = {1, 15, 16, 17, 65536};

// Not a multiple of 16, and more than one chunk of the largest size.
const std::vector<std::uint8_t>& Plain()
{
    // Built on the first call and shared by later ones. 70001 is 4375 * 16 + 1, so the last block
    // holds a single byte, and chunks of 65536 leave a second one of 4465.
    static const std::vector<std::uint8_t> data = SampleData(70001);
    return data;
}

TEST_P(CryptorRoundTrip, OpensWhatItSealedInEveryChunkSize)
{
    const CryptTypeCase& c = GetParam();
    // Each size is read back with its successor: 1 with 15, 17 with 65536, and the modulo wraps
    // 65536 round to 1.
    for (std::size_t i = 0; i < std::size(kChunkSizes); ++i) {
        const std::size_t chunk = kChunkSizes[i];
        // Decrypting in other pieces than were encrypted must not matter.
        const std::size_t readChunk = kChunkSizes[(i + 1) % std::size(kChunkSizes)];
        SCOPED_TRACE(testing::Message() << "chunk " << chunk << ", read in " << readChunk);

        Base::ResultWord result = 0;
        const SealedEntry entry = Seal(c.type, L"Secret7", Plain(), chunk, &result);
        EXPECT_EQ(result, Base::Result::Success);
        EXPECT_EQ(entry.header.size(), c.headerSize);
        EXPECT_EQ(entry.trailer.size(), c.trailerSize);
        ASSERT_EQ(entry.data.size(), Plain().size());
        EXPECT_NE(entry.data, Plain());

        const OpenedEntry opened = Open(c.type, L"Secret7", entry, readChunk);
        EXPECT_TRUE(opened.matched);
        EXPECT_TRUE(opened.trailerMatched);
        EXPECT_TRUE(opened.data == Plain());
    }
}

TEST_P(CryptorRoundTrip, WrongPasswordDoesNotOpen)
{
    const CryptTypeCase& c = GetParam();
    const SealedEntry entry = Seal(c.type, L"Secret7", Plain(), 4096);
    // The verifier is one or two bytes, so a wrong password may pass it by
    // chance; it must never give back the data.
    const OpenedEntry opened = Open(c.type, L"Secret8", entry);
    EXPECT_FALSE(opened.data == Plain());
    // Without a trailer there is no tag to fail, so the data comparison above is the whole check
    // for that type.
    if (c.trailerSize != 0) {
        EXPECT_FALSE(opened.trailerMatched);
    }
}

TEST_P(CryptorRoundTrip, ChangedTrailerOrDataIsDetected)
{
    const CryptTypeCase& c = GetParam();
    if (c.trailerSize == 0)
        GTEST_SKIP() << "ZIP traditional entries carry no trailer; the entry's CRC guards them";
    const SealedEntry entry = Seal(c.type, L"Secret7", Plain(), 17);

    // First and last tag byte, 0 and 9. The skip above also keeps trailerSize - 1 from wrapping
    // round at zero.
    for (std::size_t at : {std::size_t(0), c.trailerSize - 1}) {
        SealedEntry changed = entry;
        changed.trailer[at] ^= 0x01;
        const OpenedEntry opened = Open(c.type, L"Secret7", changed);
        // The verifier sits in the untouched header, so the password still matches and only the
        // tag can reveal the change.
        EXPECT_TRUE(opened.matched);
        EXPECT_FALSE(opened.trailerMatched) << "trailer byte " << at;
    }

    SealedEntry changed = entry;
    // Index 70000 is the lone byte of the partial last block, which a tag computed over full
    // blocks only would miss.
    changed.data[Plain().size() - 1] ^= 0x80;
    EXPECT_FALSE(Open(c.type, L"Secret7", changed).trailerMatched) << "last data byte";
}

TEST_P(CryptorRoundTrip, EntryWithoutDataHasTagOfNoData)
{
    const CryptTypeCase& c = GetParam();
    const SealedEntry entry = Seal(c.type, L"Secret7", {}, 4096);
    EXPECT_EQ(entry.header.size(), c.headerSize);
    EXPECT_TRUE(entry.data.empty());
    EXPECT_TRUE(Open(c.type, L"Secret7", entry).Opens({}));

    // A reader may skip the data calls of an empty entry altogether.
    if (c.trailerSize != 0) {
        // Init alone must leave the decryptor ready to check the tag: neither PasswordMatched nor
        // Decrypt runs first.
        auto cryptor = MakeDecryptor(c.type);
        cryptor->SetType(c.type);
        cryptor->InitWithPassword(L"Secret7", 7, 0, entry.header.data(), std::uint32_t(entry.header.size()), 0);
        EXPECT_TRUE(cryptor->VerifyTrailer(entry.trailer.data(), std::uint32_t(entry.trailer.size())));
    }
}

// AES and LEA headers are a salt of 8, 12 or 16 bytes plus the 2-byte verifier, hence 10, 14 and
// 18.
INSTANTIATE_TEST_SUITE_P(EveryCryptType, CryptorRoundTrip,
                         testing::Values(CryptTypeCase{Common::kCryptKeyBaseXor, 12, 0},
                                         CryptTypeCase{Common::kCryptAes128, 10, 10},
                                         CryptTypeCase{Common::kCryptAes192, 14, 10},
                                         CryptTypeCase{Common::kCryptAes256, 18, 10},
                                         CryptTypeCase{Common::kCryptLea128, 10, 10},
                                         CryptTypeCase{Common::kCryptLea192, 14, 10},
                                         CryptTypeCase{Common::kCryptLea256, 18, 10}),
                         [](const testing::TestParamInfo<CryptTypeCase>& info) {
                             // Test name suffixes must be unique and alphanumeric; the type number
                             // is both.
                             return "Type" + std::to_string(info.param.type);
                         });

TEST(CryptorSetType, UnknownTypesSelectTheSmallestKey)
{
    // 1 and 5 are valid crypt types, but not AES ones, so they must fall back like the unassigned
    // numbers.
    for (std::uint32_t type : {0u, 1u, 5u, 9u, 0xFFFFFFFFu}) {
        Common::EnCryptorAes aes;
        aes.SetType(type);
        ASSERT_EQ(aes.InitWithPassword(L"pw", 2, 0), Base::Result::Success);
        std::uint8_t length = 0;
        // The header length reveals the chosen key size: 10 means the 8-byte salt of the 128-bit
        // type.
        aes.GetHeader(nullptr, length);
        EXPECT_EQ(length, 10) << "AES, type " << type;
    }
    for (std::uint32_t type : {0u, 1u, 2u, 9u, 0xFFFFFFFFu}) {
        Common::EnCryptorLea lea;
        lea.SetType(type);
        ASSERT_EQ(lea.InitWithPassword(L"pw", 2, 0), Base::Result::Success);
        std::uint8_t length = 0;
        lea.GetHeader(nullptr, length);
        EXPECT_EQ(length, 10) << "LEA, type " << type;
    }
}

TEST(CryptorSalt, EverySealedEntryHasItsOwnSalt)
{
    // The AES encryptor seeds its pool at every Init, the LEA encryptor once
    // and draws on; neither may repeat a salt.
    for (std::uint32_t type : {Common::kCryptAes256, Common::kCryptLea256}) {
        auto cryptor = MakeEncryptor(type);
        cryptor->SetType(type);
        std::vector<std::vector<std::uint8_t>> headers;
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(cryptor->InitWithPassword(L"pw", 2, 0), Base::Result::Success);
            std::uint8_t header[19] = {};
            std::uint8_t length = 0;
            cryptor->GetHeader(header, length);
            // Only the salt is compared; the 2 bytes behind it are the verifier, which is derived
            // from it.
            const std::vector<std::uint8_t> salt(header, header + 16);
            for (const auto& earlier : headers)
                EXPECT_NE(salt, earlier) << "type " << type;
            headers.push_back(salt);
        }
    }
}

} // namespace
