/*
 * Computes SHA-1 over input that arrives in pieces: Sha1Begin sets the state, Sha1Update takes any
 * number of bytes, and Sha1Finish pads and writes the digest. The byte count doubles as the fill
 * level of the block buffer, because its low six bits say how many bytes are waiting there.
 * Compression goes through CompressBlocks, which picks the instruction or the portable engine.
 * Sha1Finish leaves the padded block and final words behind, so Sha1Begin must run before the
 * state takes another message.
 */
#include "crypto/Sha1.h"

#include "crypto/Sha1Engines.h"

#include <algorithm>
#include <cstring>

namespace Crypto {
namespace {

// bits must lie between 1 and 31, since 0 would shift by the full 32 bits, which is undefined. The
// callers pass 1, 5 and 30.
inline std::uint32_t Rotl(std::uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

inline std::uint32_t LoadBigEndian(const std::uint8_t* p)
{
    // Each byte is widened before its shift; as a plain int, a first byte of 0x80 or more would
    // run into the sign bit. Bytes 01 02 03 04 give 0x01020304 on any host, at any alignment.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

inline void StoreBigEndian(std::uint8_t* p, std::uint32_t value)
{
    p[0] = std::uint8_t(value >> 24);
    p[1] = std::uint8_t(value >> 16);
    p[2] = std::uint8_t(value >> 8);
    p[3] = std::uint8_t(value);
}

// Compresses one 64-byte block; the 16-word schedule window is rolled in place
// so the whole working set stays in a few cache lines.
void CompressOne(std::uint32_t h[5], const std::uint8_t* block)
{
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = LoadBigEndian(block + 4 * i);

    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];

    // Offsets 13, 8, 2 and 0 modulo 16 stand for t-3, t-8, t-14 and t-16. At t = 16 the slots read
    // are 13, 8, 2 and 0, and slot 0 is then overwritten because no later round needs it. Calls
    // must therefore come once per t, in rising order.
    auto schedule = [&w](int t) {
        const std::uint32_t next = Rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
        w[t & 15] = next;
        return next;
    };
    // The arguments are computed before the body runs, so f sees b, c and d as the previous round
    // left them.
    auto round = [&](std::uint32_t f, std::uint32_t k, std::uint32_t word) {
        const std::uint32_t temp = Rotl(a, 5) + f + e + k + word;
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    };

    for (int t = 0; t < 16; ++t)
        round((b & c) | (~b & d), 0x5A827999u, w[t]);
    for (int t = 16; t < 20; ++t)
        round((b & c) | (~b & d), 0x5A827999u, schedule(t));
    for (int t = 20; t < 40; ++t)
        round(b ^ c ^ d, 0x6ED9EBA1u, schedule(t));
    for (int t = 40; t < 60; ++t)
        round((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, schedule(t));
    for (int t = 60; t < 80; ++t)
        round(b ^ c ^ d, 0xCA62C1D6u, schedule(t));

    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

bool UseInstructions()
{
    // A local static is initialised once, even with several threads, so the processor is probed on
    // the first call only.
    static const bool available = Sha1Engines::InstructionsAvailable();
    return available;
}

void CompressBlocks(std::uint32_t h[5], const std::uint8_t* blocks, std::size_t count)
{
    if (UseInstructions())
        Sha1Engines::CompressInstructions(h, blocks, count);
    else
        Sha1Engines::CompressPortable(h, blocks, count);
}

} // namespace

namespace Sha1Engines {

void CompressPortable(std::uint32_t h[5], const std::uint8_t* blocks, std::size_t count)
{
    for (; count > 0; --count, blocks += kSha1BlockSize)
        CompressOne(h, blocks);
}

} // namespace Sha1Engines

// The block buffer is left unset: Sha1Update and Sha1Finish fill it before compressing it, while
// Sha1Compress takes what its caller put there.
void Sha1Begin(Sha1State& state)
{
    state.countLow = 0;
    state.countHigh = 0;
    state.h[0] = 0x67452301u;
    state.h[1] = 0xEFCDAB89u;
    state.h[2] = 0x98BADCFEu;
    state.h[3] = 0x10325476u;
    state.h[4] = 0xC3D2E1F0u;
}

void Sha1Update(const void* data, std::size_t length, Sha1State& state)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Must be read before the count changes below. After 100 bytes, 100 & 63 = 36 bytes are
    // waiting.
    std::size_t used = state.countLow & (kSha1BlockSize - 1);

    // The whole 64-bit length counts: one call may pass 4 GiB or more in a 64-bit build.
    const std::uint64_t total = ((std::uint64_t(state.countHigh) << 32) | state.countLow) + length;
    state.countLow = std::uint32_t(total);
    state.countHigh = std::uint32_t(total >> 32);

    if (used != 0) {
        // With 60 bytes waiting and 10 arriving, 4 complete the block and the other 6 reach the
        // copy at the end.
        const std::size_t take = std::min(length, kSha1BlockSize - used);
        std::memcpy(state.block + used, bytes, take);
        bytes += take;
        length -= take;
        used += take;
        // Without this return the final copy would run with the block still part full and write at
        // its start.
        if (used < kSha1BlockSize)
            return;
        CompressBlocks(state.h, state.block, 1);
    }
    // Whole blocks are compressed straight from the caller's buffer.
    const std::size_t wholeBlocks = length / kSha1BlockSize;
    if (wholeBlocks > 0) {
        CompressBlocks(state.h, bytes, wholeBlocks);
        bytes += wholeBlocks * kSha1BlockSize;
        length -= wholeBlocks * kSha1BlockSize;
    }
    // Fewer than 64 bytes remain and the buffer is empty here, so they go to offset 0.
    std::memcpy(state.block, bytes, length);
}

void Sha1Compress(Sha1State& state)
{
    CompressBlocks(state.h, state.block, 1);
}

void Sha1Finish(Sha1State& state, std::uint8_t digest[kSha1DigestSize])
{
    // The length field counts bits, so the count is multiplied by 8 and the top three bits of the
    // low word move up. A countLow of 0x20000000 gives bitsHigh 1 and bitsLow 0.
    const std::uint32_t bitsHigh = (state.countHigh << 3) | (state.countLow >> 29);
    const std::uint32_t bitsLow = state.countLow << 3;
    std::size_t used = state.countLow & (kSha1BlockSize - 1);

    state.block[used++] = 0x80;
    // The last 8 bytes belong to the length. With 55 bytes waiting the marker makes 56 and
    // everything fits; with 56 it makes 57, so this block is closed with zeros and the length goes
    // into another.
    if (used > kSha1BlockSize - 8) {
        std::memset(state.block + used, 0, kSha1BlockSize - used);
        CompressBlocks(state.h, state.block, 1);
        used = 0;
    }
    std::memset(state.block + used, 0, kSha1BlockSize - 8 - used);
    StoreBigEndian(state.block + 56, bitsHigh);
    StoreBigEndian(state.block + 60, bitsLow);
    CompressBlocks(state.h, state.block, 1);

    for (int i = 0; i < 5; ++i)
        StoreBigEndian(digest + 4 * i, state.h[i]);
}

} // namespace Crypto
