#include "crypto/RandomGenerator.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Crypto;
using CryptoTest::ToHex;

namespace {

std::vector<std::uint32_t> g_rooms;
std::uint32_t g_next = 0;

// Deterministic stand-in for the performance counter: 8 bytes per call.
std::uint32_t CountingEntropy(std::uint8_t* destination, std::uint32_t room)
{
    g_rooms.push_back(room);
    const std::uint32_t count = std::min<std::uint32_t>(room, 8);
    for (std::uint32_t i = 0; i < count; ++i)
        destination[i] = std::uint8_t(g_next++ * 37 + 11);
    return count;
}

void InitDeterministic(RandomPool& pool)
{
    g_next = 0;
    RandomPoolInitWith(pool, CountingEntropy, nullptr);
}

bool SameState(const RandomPool& a, const RandomPool& b)
{
    return std::memcmp(a.pool, b.pool, sizeof(a.pool)) == 0 && std::memcmp(a.output, b.output, sizeof(a.output)) == 0 &&
           a.readPosition == b.readPosition;
}

} // namespace

TEST(RandomPool, RefreshReadsTheEntropySource33TimesEndingWithRoom4)
{
    RandomPool pool;
    InitDeterministic(pool);
    g_rooms.clear();
    std::uint8_t bytes[kRandomPoolSize];
    RandomPoolRead(bytes, sizeof(bytes), pool); // uses up the buffer: one refresh
    ASSERT_EQ(g_rooms.size(), 33u);
    EXPECT_EQ(g_rooms.front(), 260u);
    EXPECT_EQ(g_rooms.back(), 4u);
    EXPECT_EQ(pool.readPosition, 0u);
}

TEST(RandomPool, ReadsServeTheBufferThenTheRefreshedOne)
{
    RandomPool pool;
    InitDeterministic(pool);
    const RandomPool start = pool;

    std::uint8_t none[1] = {0x77};
    RandomPoolRead(none, 0, pool);
    EXPECT_TRUE(SameState(start, pool));
    EXPECT_EQ(none[0], 0x77);

    std::uint8_t first[250], second[20];
    RandomPoolRead(first, sizeof(first), pool);
    EXPECT_EQ(std::memcmp(first, start.output, 250), 0);
    RandomPoolRead(second, sizeof(second), pool);
    EXPECT_EQ(std::memcmp(second, start.output + 250, 10), 0);
    EXPECT_EQ(std::memcmp(second + 10, pool.output, 10), 0);
    EXPECT_EQ(pool.readPosition, 10u);
}

TEST(RandomPool, SameEntropyGivesSameOutput)
{
    // Reads past the buffer refresh from the source again, so each pool is
    // read right after its own initialisation.
    RandomPool a, b;
    std::uint8_t outA[600], outB[600];
    InitDeterministic(a);
    RandomPoolRead(outA, sizeof(outA), a);
    InitDeterministic(b);
    RandomPoolRead(outB, sizeof(outB), b);
    EXPECT_EQ(ToHex(outA, sizeof(outA)), ToHex(outB, sizeof(outB)));
    // Reference values from a separate Python model of the refresh and mixing
    // steps (little-endian chaining words, blocks wrapping round the buffer).
    EXPECT_EQ(ToHex(outA, 32), "9daa536328a430921df1c28339217bb0fad4c0589101112f6065b6fc9d6f3e17");
    EXPECT_EQ(ToHex(outA + 260, 16), "e91b9ca800f1e3a10bc509a13328f993");
    // The mixing spreads the counter bytes: no long run survives in the output.
    int equalNeighbours = 0;
    for (std::size_t i = 1; i < sizeof(outA); ++i)
        equalNeighbours += outA[i] == outA[i - 1];
    EXPECT_LT(equalNeighbours, 12);
}

// Even with identical counter readings, the system generator makes two pools
// differ; so do two pools set up the ordinary way.
TEST(RandomPool, SystemGeneratorMakesPoolsUnique)
{
    RandomPool a, b;
    g_next = 0;
    RandomPoolInitWith(a, CountingEntropy, ReadSystemRandom);
    g_next = 0;
    RandomPoolInitWith(b, CountingEntropy, ReadSystemRandom);
    std::uint8_t saltA[16], saltB[16];
    RandomPoolRead(saltA, 16, a);
    RandomPoolRead(saltB, 16, b);
    EXPECT_NE(ToHex(saltA, 16), ToHex(saltB, 16));

    RandomPoolInit(a);
    RandomPoolInit(b);
    RandomPoolRead(saltA, 16, a);
    RandomPoolRead(saltB, 16, b);
    EXPECT_NE(ToHex(saltA, 16), ToHex(saltB, 16));
    EXPECT_EQ(a.entropy, &ReadPerformanceCounter);
}

TEST(RandomPool, WipeZeroesEverything)
{
    RandomPool pool;
    RandomPoolInit(pool);
    RandomPoolWipe(pool);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&pool);
    for (std::size_t i = 0; i < sizeof(pool); ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(RandomPool, EntropySourcesWriteWithinTheRoom)
{
    std::uint8_t buffer[12];
    std::memset(buffer, 0xAB, sizeof(buffer));
    EXPECT_EQ(ReadPerformanceCounter(buffer, 3), 3u);
    EXPECT_EQ(buffer[3], 0xAB);
    EXPECT_EQ(ReadPerformanceCounter(buffer, 12), 8u);
    EXPECT_EQ(buffer[8], 0xAB);
    EXPECT_EQ(ReadSystemRandom(buffer, 10), 10u);
    EXPECT_EQ(buffer[10], 0xAB);
}
