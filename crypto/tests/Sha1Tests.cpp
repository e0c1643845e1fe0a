/*
 * Checks SHA-1 at two levels. Whole digests go through Begin, Update and Finish in that order and
 * are compared as hex with known answers, with each message cut in different ways so that
 * buffering between updates is tested too. Below that, block compression is called directly, once
 * on a state and then through both engines side by side, with the portable result as the
 * reference.
 */
#include "crypto/Sha1.h"

#include "crypto/Sha1Engines.h"

#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Crypto;
using CryptoTest::ToHex;

namespace {

// `piece` must not be zero, or the offset would never advance. An empty message makes no Update
// call, so its digest comes from Begin and Finish alone.
std::string Sha1Hex(const std::string& message, std::size_t piece)
{
    Sha1State state;
    Sha1Begin(state);
    for (std::size_t offset = 0; offset < message.size(); offset += piece)
        Sha1Update(message.data() + offset, std::min(piece, message.size() - offset), state);
    std::uint8_t digest[kSha1DigestSize];
    Sha1Finish(state, digest);
    return ToHex(digest, sizeof(digest));
}

struct DigestCase {
    std::string message;
    const char* digest;
};

} // namespace

// FIPS 180-4 examples, plus lengths on either side of the padding boundaries
// (55/56 bytes: the length still fits or spills into a second block).
TEST(Sha1, KnownDigestsInOnePieceAndInSmallPieces)
{
    const DigestCase cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {std::string(63, 'a'), "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
        {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {std::string(119, 'a'), "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
        {std::string(120, 'a'), "f34c1488385346a55709ba056ddd08280dd4c6d6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.size());
        // One more than the size gives a single piece and stays non-zero for the empty message.
        // Pieces of 7 do not divide 64, so in the longer messages the tenth piece, bytes 63 to 69,
        // straddles a block boundary.
        EXPECT_EQ(Sha1Hex(c.message, c.message.size() + 1), c.digest);
        EXPECT_EQ(Sha1Hex(c.message, 1), c.digest);
        EXPECT_EQ(Sha1Hex(c.message, 7), c.digest);
    }
}

TEST(Sha1, MillionLetters)
{
    const std::string message(1000000, 'a');
    EXPECT_EQ(Sha1Hex(message, message.size()), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(Sha1Hex(message, 1000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1, CompressLeavesTheCountAlone)
{
    Sha1State state;
    Sha1Begin(state);
    // Three bytes do not fill a block, so the chaining value is still the initial one until the
    // direct Compress call changes it.
    Sha1Update("abc", 3, state);
    const Sha1State before = state;
    Sha1Compress(state);
    EXPECT_EQ(state.countLow, before.countLow);
    EXPECT_EQ(state.countHigh, before.countHigh);
    EXPECT_NE(state.h[0], before.h[0]);
}

// The SHA-extension engine must match the portable one on any chaining value,
// for single blocks and runs of blocks.
TEST(Sha1, InstructionEngineMatchesPortableEngine)
{
    if (!Sha1Engines::InstructionsAvailable())
        GTEST_SKIP() << "the processor has no SHA extensions";
    std::uint8_t blocks[64 * 5];
    std::uint32_t seed = 1;
    for (auto& byte : blocks) {
        seed = seed * 1103515245u + 12345u;
        byte = std::uint8_t(seed >> 24);
    }
    for (std::size_t count : {1u, 2u, 5u}) {
        SCOPED_TRACE(count);
        std::uint32_t portable[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
        for (int trial = 0; trial < 50; ++trial) {
            std::uint32_t instructions[5];
            // The engines work in place, so the copy must be taken before the portable one runs.
            std::memcpy(instructions, portable, sizeof(portable));
            Sha1Engines::CompressPortable(portable, blocks, count);
            Sha1Engines::CompressInstructions(instructions, blocks, count);
            ASSERT_EQ(ToHex(reinterpret_cast<std::uint8_t*>(portable), 20),
                      ToHex(reinterpret_cast<std::uint8_t*>(instructions), 20))
                << "trial " << trial;
            // Varies the input for the next trial, while `portable` carries on as its chaining
            // value. Trial 7, for example, alters byte 7 with the low byte of word 2. Bytes 0 to
            // 49 all lie in the first block, so even runs of one block see the change.
            blocks[trial % sizeof(blocks)] ^= std::uint8_t(portable[trial % 5]);
        }
    }
}
