/*
 * Checks AES encryption through the table path and the instruction path. Tests of the AesEngine
 * suite run once per Engine value, with SetKey steering the record to the wanted path. Single
 * blocks are held against known answers, and counter mode is then held against the single-block
 * function. The plain Aes tests compare the two paths with each other and check what a refused key
 * leaves behind.
 */
#include "crypto/Aes.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Crypto;
using CryptoTest::FromHex;
using CryptoTest::ToHex;

namespace {

enum class Engine { Tables, Instructions };

class AesEngine : public ::testing::TestWithParam<Engine> {
protected:
    // A skip raised in SetUp also keeps the test body from running, so the case is reported as
    // skipped and not as failed.
    void SetUp() override
    {
        if (GetParam() == Engine::Instructions && !AesInstructionsAvailable())
            GTEST_SKIP() << "the processor has no AES instructions";
    }

    // ASSERT_EQ needs a function that returns void, so the record comes back by reference. The
    // flag is cleared after the key is set and the other status bits stay, so the record remains
    // usable.
    void SetKey(const std::vector<std::uint8_t>& key, AesKey& record)
    {
        ASSERT_EQ(AesSetKey(key.data(), key.size(), record), 1);
        if (GetParam() == Engine::Tables)
            record.status &= ~kAesUseInstructions;
    }
};

// The result becomes part of the test name, where only letters, digits and underscores are
// allowed.
std::string EngineName(const ::testing::TestParamInfo<Engine>& info)
{
    return info.param == Engine::Tables ? "Tables" : "Instructions";
}

} // namespace

// The expected rounds are the key length in 32-bit words plus 6, so 16 bytes give 4 + 6 = 10.
TEST_P(AesEngine, Fips197AppendixC)
{
    struct Case {
        const char* key;
        const char* cipher;
        std::uint32_t rounds;
    };
    const Case cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a", 10},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191", 12},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089", 14},
    };
    const auto plain = FromHex("00112233445566778899aabbccddeeff");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        AesKey record;
        SetKey(FromHex(c.key), record);
        EXPECT_EQ(record.rounds, c.rounds);
        std::uint8_t block[16];
        ASSERT_EQ(AesEncryptBlock(plain.data(), block, record), 1);
        EXPECT_EQ(ToHex(block, 16), c.cipher);

        std::memcpy(block, plain.data(), 16); // in place
        AesEncryptBlock(block, block, record);
        EXPECT_EQ(ToHex(block, 16), c.cipher);
    }
}

// The counter kernel must equal block-by-block encryption of counters
// incremented first, across the four-block fast path, its tail, and a carry
// through all eight counter bytes; bytes 8 to 15 stay as given.
TEST_P(AesEngine, CounterModeMatchesSingleBlocks)
{
    AesKey record;
    SetKey(FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"), record);
    // 1 and 3 blocks use only the tail, 4 only the fast path, 5 one of each, and 9 two fast groups
    // and a tail block.
    for (std::size_t blocks : {1u, 3u, 4u, 5u, 9u}) {
        SCOPED_TRACE(blocks);
        std::uint8_t counter[16];
        // The low half starts at FD FF FF FF FF FF FF FF. The first two increments give FE and FF
        // in byte 0, and the third carries through all eight bytes to zero, inside the first group
        // of four.
        std::memset(counter, 0xFF, 8);
        counter[0] = 0xFD;
        // Bytes 8 to 15 get the distinct values A8 to AF, so a carry leaking past byte 7 or a
        // swapped byte would show.
        for (int i = 8; i < 16; ++i)
            counter[i] = std::uint8_t(0xA0 + i);
        std::uint8_t expectedCounter[16];
        std::memcpy(expectedCounter, counter, 16);

        std::vector<std::uint8_t> data(blocks * 16), expected(blocks * 16);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = expected[i] = std::uint8_t(i * 13);
        for (std::size_t b = 0; b < blocks; ++b) {
            // The work is in the condition: the next byte is incremented only if this one wrapped
            // to zero.
            for (int i = 0; i < 8 && ++expectedCounter[i] == 0; ++i) {
            }
            std::uint8_t stream[16];
            AesEncryptBlock(expectedCounter, stream, record);
            for (int i = 0; i < 16; ++i)
                expected[b * 16 + i] ^= stream[i];
        }

        AesCtrXorBlocks(record, counter, data.data(), blocks);
        EXPECT_EQ(ToHex(data), ToHex(expected));
        // The counter left behind is the last one used, not the next; after one block, byte 0 is
        // FE.
        EXPECT_EQ(ToHex(counter, 16), ToHex(expectedCounter, 16));
    }
}

INSTANTIATE_TEST_SUITE_P(Aes, AesEngine, ::testing::Values(Engine::Tables, Engine::Instructions), EngineName);

TEST(Aes, BothEnginesAgreeOnManyKeys)
{
    if (!AesInstructionsAvailable())
        GTEST_SKIP() << "the processor has no AES instructions";
    std::uint8_t key[32];
    std::uint8_t block[16] = {};
    for (int trial = 0; trial < 200; ++trial) {
        for (int i = 0; i < 32; ++i)
            key[i] = std::uint8_t(trial * 31 + i * 17);
        // Trials cycle through 16, 24 and 32 bytes, so all three key sizes are covered.
        const std::size_t length = 16 + 8 * (trial % 3);
        AesKey fast, tables;
        AesSetKey(key, length, fast);
        AesSetKey(key, length, tables);
        tables.status &= ~kAesUseInstructions;
        std::uint8_t a[16], b[16];
        AesEncryptBlock(block, a, fast);
        AesEncryptBlock(block, b, tables);
        // Stops at the first mismatch, because the next trial's input comes from this result.
        ASSERT_EQ(ToHex(a, 16), ToHex(b, 16)) << "trial " << trial;
        // Chaining the output gives each trial new plaintext without a table of inputs.
        std::memcpy(block, a, 16);
    }
}

TEST(Aes, KeyLengthsInBytesOrBitsAndRefusedLengths)
{
    const auto key = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    struct Case {
        std::size_t length;
        int result;
        std::uint32_t rounds;
    };
    // Lengths are taken as bytes or bits, so 16 and 128 mean the same key. The buffer holds 32
    // bytes, enough for the largest accepted length.
    const Case cases[] = {{16, 1, 10}, {24, 1, 12}, {32, 1, 14}, {128, 1, 10}, {192, 1, 12},
                          {256, 1, 14}, {0, 0, 0},   {15, 0, 0},  {20, 0, 0},   {33, 0, 0},   {64, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        AesKey record;
        AesSetKey(key.data(), 16, record); // a previous good key must not survive a refusal
        EXPECT_EQ(AesSetKey(key.data(), c.length, record), c.result);
        EXPECT_EQ(record.rounds, c.rounds);
        // Comparing the masked bit with 0 or 1 works because kAesKeyReady is the lowest bit.
        EXPECT_EQ(record.status & kAesKeyReady, std::uint32_t(c.result));
    }
}

TEST(Aes, RecordWithoutKeyWritesNothing)
{
    AesKey record;
    // 5 is no valid length in bytes or bits, so the record ends up without a key.
    AesSetKey("short", 5, record);
    std::uint8_t input[16] = {1, 2, 3};
    std::uint8_t output[16];
    // The fill pattern reveals any write to the output, including one of zeros.
    std::memset(output, 0x5A, sizeof(output));
    EXPECT_EQ(AesEncryptBlock(input, output, record), 0);
    for (std::uint8_t byte : output)
        EXPECT_EQ(byte, 0x5A);
}
