/*
 * Checks the CRC-32, CRC-16 and byte-sum updates against known values, against zlib and against
 * each other. The CRC updates take the previous result and return the next, so a test can start
 * from 0, from a finished piece or from an arbitrary value. The byte sum instead changes its first
 * argument in place and returns a byte count. The random buffers use fixed seeds, so a failing
 * offset and length can be reproduced.
 */
#include "platform/Checksum.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace Base;

// The array also holds the terminating zero, so the tests pass a length of 9 and not its sizeof of
// 10.
const char kCheck[] = "123456789";

TEST(Checksum, PublishedCheckValues)
{
    EXPECT_EQ(Crc32Update(0, kCheck, 9), 0xCBF43926u);
    EXPECT_EQ(Crc16Update(0, kCheck, 9), 0xBB3D);
    EXPECT_EQ(Crc32Update(0, nullptr, 0), 0u);
    EXPECT_EQ(Crc32Update(0x12345678u, kCheck, 0), 0x12345678u);
    EXPECT_EQ(Crc16Update(0xBEEF, kCheck, 0), 0xBEEF);
}

TEST(Checksum, PiecesChainToTheWhole)
{
    // Splits 0 and 9 leave one piece empty, which must pass the running value through unchanged.
    for (std::size_t split = 0; split <= 9; ++split) {
        EXPECT_EQ(Crc32Update(Crc32Update(0, kCheck, split), kCheck + split, 9 - split), 0xCBF43926u) << split;
        EXPECT_EQ(Crc16Update(Crc16Update(0, kCheck, split), kCheck + split, 9 - split), 0xBB3D) << split;
    }
}

// zlib's crc32 is an independent implementation of the same checksum: every
// length and alignment around the eight-byte steps, and a large buffer.
TEST(Checksum, Crc32MatchesZlibForEveryAlignmentAndLength)
{
    std::vector<unsigned char> bytes(1 << 20);
    std::mt19937 random(20261214);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random());

    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t length = 0; length <= 80; ++length) {
            const uLong expected = crc32(0, bytes.data() + offset, uInt(length));
            ASSERT_EQ(Crc32Update(0, bytes.data() + offset, length), expected)
                << "offset " << offset << " length " << length;
        }
    }
    EXPECT_EQ(Crc32Update(0, bytes.data(), bytes.size()), crc32(0, bytes.data(), uInt(bytes.size())));
    EXPECT_EQ(Crc32Update(0xDEADBEEF, bytes.data() + 3, 4093), crc32(0xDEADBEEF, bytes.data() + 3, 4093));
}

// The folding path (taken from 64 bytes on, where the processor has it) and
// the portable table path must agree on every length where their split moves.
TEST(Checksum, FoldingAndTablePathsAgree)
{
    // The 16 spare bytes leave room for the largest offset: 13 + 4096 = 4109 of 4112.
    std::vector<unsigned char> bytes(4096 + 16);
    std::mt19937 random(7);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random());

    std::printf("carry-less multiply %s\n", Crc32UsesCarrylessMultiply() ? "in use" : "not available");
    for (std::size_t offset : {0u, 1u, 7u, 13u}) {
        for (std::size_t length = 0; length <= 300; ++length) {
            const unsigned char* p = bytes.data() + offset;
            ASSERT_EQ(Crc32Update(0x1234567u, p, length), Crc32UpdatePortable(0x1234567u, p, length))
                << "offset " << offset << " length " << length;
            // Comparing with zlib as well catches an error that both paths share.
            ASSERT_EQ(Crc32UpdatePortable(0, p, length), crc32(0, p, uInt(length)));
        }
        EXPECT_EQ(Crc32Update(0, bytes.data() + offset, 4096), Crc32UpdatePortable(0, bytes.data() + offset, 4096));
    }
}

TEST(Checksum, ByteSumAddsUnsignedBytesAndWraps)
{
    // 255 + 128 + 1 = 384 = 0x180; bytes read as signed would give -128.
    const unsigned char bytes[] = {0xFF, 0x80, 0x01};
    std::uint32_t sum = 0;
    EXPECT_EQ(ByteSumUpdate(sum, bytes, sizeof bytes), sizeof bytes);
    EXPECT_EQ(sum, 0x180u);

    // 0xFFFFFFF0 + 0xFF = 0x1000000EF, of which 32 bits keep 0xEF.
    sum = 0xFFFFFFF0u;
    ByteSumUpdate(sum, bytes, 1);
    EXPECT_EQ(sum, 0xEFu);
    EXPECT_EQ(ByteSumUpdate(sum, nullptr, 0), 0u);
    EXPECT_EQ(sum, 0xEFu);
}

} // namespace
