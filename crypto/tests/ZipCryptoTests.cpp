/*
 * Checks the traditional ZIP cipher by round trips, by its behaviour on wrong passwords and by
 * entries exchanged with the Info-ZIP tools. The password sets three keys, the 12-byte header is
 * processed first, and the body follows with the keys as the header left them. Each byte changes
 * the keys, so header and body must be handled in order with the same KeyBaseXorKeys object.
 */
#include "crypto/ZipCrypto.h"

#include "support/HexBytes.h"
#include "support/ZipTestFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace Crypto;
using namespace CryptoTest;

namespace {

// The shifted term keeps the data from repeating every 256 bytes: byte 0 is 0, while byte 256 is 0
// + 2 = 2.
std::vector<std::uint8_t> Sample(std::size_t size)
{
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = std::uint8_t(i * 131 + (i >> 7));
    return data;
}

// Works in place and leaves `keys` advanced past the data. `chunk` must not be zero, or the loop
// would not end.
void InChunks(void (*process)(std::uint8_t*, std::size_t, KeyBaseXorKeys&), std::vector<std::uint8_t>& data,
              std::size_t chunk, KeyBaseXorKeys& keys)
{
    for (std::size_t offset = 0; offset < data.size(); offset += chunk)
        process(data.data() + offset, std::min(chunk, data.size() - offset), keys);
}

} // namespace

TEST(KeyBaseXor, RoundTripsWhateverTheChunkSize)
{
    const auto plain = Sample(10000);
    const std::uint32_t checkValue = 0xA1B2C3D4u;

    std::vector<std::uint8_t> reference;
    for (std::size_t chunk : {1u, 3u, 7u, 4096u}) {
        SCOPED_TRACE(chunk);
        std::uint8_t header[12];
        KeyBaseXorKeys keys;
        // Leaves the keys in the state that follows the header, so the body is encrypted straight
        // after with no further setup.
        KeyBaseXorMakeHeader("secret", 6, checkValue, header, keys);
        auto data = plain;
        InChunks(KeyBaseXorEncrypt, data, chunk, keys);
        EXPECT_NE(data, plain);

        std::uint8_t plainHeader[12];
        // Starts again from the password, so the keys used up by the encryption above can be
        // passed in as they are.
        KeyBaseXorReadHeader("secret", 6, header, plainHeader, keys);
        // The last two header bytes hold the upper half of the check value, low byte first:
        // 0xA1B2C3D4 gives 0xB2, then 0xA1.
        EXPECT_EQ(plainHeader[10], 0xB2);
        EXPECT_EQ(plainHeader[11], 0xA1);
        // Decrypts with a different chunk size from the one used to encrypt, so an error tied to
        // chunk boundaries cannot cancel itself out.
        InChunks(KeyBaseXorDecrypt, data, chunk == 4096 ? 1 : 4096, keys);
        EXPECT_TRUE(data == plain);
    }
}

TEST(KeyBaseXor, ChunkBoundariesDoNotChangeTheCiphertext)
{
    const auto plain = Sample(10);
    KeyBaseXorKeys whole, split;
    // Uses the bare keys, since a header made by KeyBaseXorMakeHeader has random bytes and would
    // give two different key states.
    KeyBaseXorInitKeys("pw", 2, whole);
    split = whole;
    auto a = plain, b = plain;
    KeyBaseXorEncrypt(a.data(), 10, whole);
    KeyBaseXorEncrypt(b.data(), 3, split);
    KeyBaseXorEncrypt(b.data() + 3, 7, split);
    EXPECT_EQ(ToHex(a), ToHex(b));
    EXPECT_EQ(whole.key0, split.key0);
    EXPECT_EQ(whole.key2, split.key2);
}

TEST(KeyBaseXor, EmptyPasswordLeavesTheInitialKeys)
{
    KeyBaseXorKeys keys;
    KeyBaseXorInitKeys("", 0, keys);
    EXPECT_EQ(keys.key0, 0x12345678u);
    EXPECT_EQ(keys.key1, 0x23456789u);
    EXPECT_EQ(keys.key2, 0x34567890u);
}

// The check byte is one byte: about one wrong password in 256 passes it.
TEST(KeyBaseXor, WrongPasswordsRarelyPassTheCheckByte)
{
    // A fixed header, encrypted by hand, makes the number of passing passwords the same on every
    // run. Its last byte, 0x12, is the check byte.
    std::uint8_t header[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x34, 0x12};
    KeyBaseXorKeys keys;
    KeyBaseXorInitKeys("right", 5, keys);
    KeyBaseXorEncrypt(header, 12, keys);

    int passed = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::string wrong = "wrong" + std::to_string(i);
        std::uint8_t plain[12];
        KeyBaseXorReadHeader(wrong.data(), wrong.size(), header, plain, keys);
        passed += plain[11] == 0x12;
    }
    // About 2000 / 256, or 8, passes are expected, so 30 leaves ample room.
    EXPECT_LT(passed, 30);

    std::uint8_t plain[12];
    KeyBaseXorReadHeader("right", 5, header, plain, keys);
    EXPECT_EQ(plain[11], 0x12);
}

// Header bytes come from the system generator: two headers made at once
// differ, and the C runtime's rand() sequence is not reseeded.
TEST(KeyBaseXor, HeadersAreUnpredictableAndLeaveRandAlone)
{
    std::srand(12345);
    const int first = std::rand();
    const int second = std::rand();

    // Reseeding replays the same sequence. If making a header drew from rand(), the next value
    // would no longer be `second`.
    std::srand(12345);
    EXPECT_EQ(std::rand(), first);
    std::uint8_t headerA[12], headerB[12];
    KeyBaseXorKeys keys;
    KeyBaseXorMakeHeader("secret", 6, 0, headerA, keys);
    KeyBaseXorMakeHeader("secret", 6, 0, headerB, keys);
    EXPECT_EQ(std::rand(), second);
    // Only the first ten bytes are compared because they are the random ones; the last two carry
    // the check value.
    EXPECT_NE(ToHex(headerA, 10), ToHex(headerB, 10));
}

// An entry made by Info-ZIP's `zip -0 -P` decrypts; with a data descriptor
// (flag bit 3) the check byte is the high byte of the modification time.
TEST(KeyBaseXorInterop, DecryptsEntryMadeByZip)
{
    std::vector<std::uint8_t> zip, plain;
    ASSERT_TRUE(ReadWholeFile(InteropPath(L"trad-zip.zip"), zip));
    ASSERT_TRUE(ReadWholeFile(InteropPath(L"plain.bin"), plain));
    ZipEntry entry;
    ASSERT_TRUE(ReadFirstEntry(zip, entry));
    ASSERT_EQ(entry.flags & 1, 1u);
    ASSERT_EQ(entry.method, 0u);
    ASSERT_EQ(entry.data.size(), kKeyBaseXorHeaderSize + plain.size());
    // With bit 3 set the CRC is only written after the data, so the header had to be checked
    // against the time instead.
    const std::uint8_t expectedCheck = (entry.flags & 8) ? std::uint8_t(entry.time >> 8) : std::uint8_t(entry.crc >> 24);

    KeyBaseXorKeys keys;
    std::uint8_t plainHeader[12];
    KeyBaseXorReadHeader("Secret7", 7, entry.data.data(), plainHeader, keys);
    EXPECT_EQ(plainHeader[11], expectedCheck);
    std::vector<std::uint8_t> data(entry.data.begin() + kKeyBaseXorHeaderSize, entry.data.end());
    InChunks(KeyBaseXorDecrypt, data, 4096, keys);
    EXPECT_TRUE(data == plain);
    EXPECT_EQ(Crc32(data), entry.crc);
}

// Writes trad-mekto.zip for the host step that tests it with unzip.
TEST(KeyBaseXorInterop, WritesEntryForUnzip)
{
    std::vector<std::uint8_t> plain;
    ASSERT_TRUE(ReadWholeFile(InteropPath(L"plain.bin"), plain));
    ZipEntry entry;
    entry.flags = 1;
    entry.method = 0;
    entry.time = 0x6000;
    entry.date = 0x5B8E;
    entry.crc = Crc32(plain);
    entry.uncompressedSize = std::uint32_t(plain.size());
    entry.name = "plain.bin";

    std::uint8_t header[12];
    KeyBaseXorKeys keys;
    // The CRC serves as check value because flag bit 3 is clear in this entry. This call must
    // precede the body's encryption, as it sets the keys.
    KeyBaseXorMakeHeader("Secret7", 7, entry.crc, header, keys);
    std::vector<std::uint8_t> body = plain;
    InChunks(KeyBaseXorEncrypt, body, 7, keys);
    entry.data.assign(header, header + 12);
    entry.data.insert(entry.data.end(), body.begin(), body.end());
    ASSERT_TRUE(WriteWholeFile(InteropPath(L"trad-mekto.zip"), MakeZip(entry, 20)));
}
