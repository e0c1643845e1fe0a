// LEA on four blocks at once with SSE2: the blocks are transposed so that each
// register holds the same word of all four, and every round then runs on four
// lanes with the same round-key word.

#include "crypto/Lea.h"
#include "crypto/LeaImplementations.h"

#include <emmintrin.h>

// Windows keeps 32-bit stacks 4-byte aligned; the entry points realign so the
// compiler may spill SSE values with aligned moves.
#define MEKTO_SSE2_ENTRY __attribute__((target("sse2"), force_align_arg_pointer))
// The helpers name the same target as the entry points because the compiler rejects an SSE2
// intrinsic, or a forced inline, where the target lacks SSE2. Once inlined, they also share the
// caller's realigned stack frame.
#define MEKTO_SSE2_INLINE __attribute__((target("sse2"), always_inline)) inline

namespace Crypto {

namespace {

template <int bits>
MEKTO_SSE2_INLINE __m128i RotateLeft(__m128i v)
{
    // SSE2 has no rotate for 32-bit lanes, so two shifts are joined: RotateLeft<9> combines v << 9
    // with v >> 23. The right shift is logical, so the two parts never overlap.
    return _mm_or_si128(_mm_slli_epi32(v, bits), _mm_srli_epi32(v, 32 - bits));
}

template <int bits>
MEKTO_SSE2_INLINE __m128i RotateRight(__m128i v)
{
    return _mm_or_si128(_mm_srli_epi32(v, bits), _mm_slli_epi32(v, 32 - bits));
}

MEKTO_SSE2_INLINE __m128i Broadcast(std::uint32_t word)
{
    return _mm_set1_epi32(static_cast<int>(word));
}

// A 4x4 transpose of 32-bit words; it is its own inverse.
MEKTO_SSE2_INLINE void Transpose(__m128i& a, __m128i& b, __m128i& c, __m128i& d)
{
    // With a holding a0 a1 a2 a3, ab0 becomes a0 b0 a1 b1 and cd0 becomes c0 d0 c1 d1, so the new
    // a is a0 b0 c0 d0.
    const __m128i ab0 = _mm_unpacklo_epi32(a, b);
    const __m128i ab1 = _mm_unpackhi_epi32(a, b);
    const __m128i cd0 = _mm_unpacklo_epi32(c, d);
    const __m128i cd1 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(ab0, cd0);
    b = _mm_unpackhi_epi64(ab0, cd0);
    c = _mm_unpacklo_epi64(ab1, cd1);
    d = _mm_unpackhi_epi64(ab1, cd1);
}

// One word of a round before its rotation: (x ^ rk[0]) + (y ^ rk[1]), added modulo 2^32 in each
// lane without a carry into the next block.
MEKTO_SSE2_INLINE __m128i EncryptWord(__m128i x, __m128i y, const std::uint32_t* rk)
{
    return _mm_add_epi32(_mm_xor_si128(x, Broadcast(rk[0])), _mm_xor_si128(y, Broadcast(rk[1])));
}

// Undoes EncryptWord after the caller has reversed the rotation: subtracting (previous ^ rk[0])
// leaves y ^ rk[1], and the last XOR gives y. For this, previous must already hold its value from
// before the round.
MEKTO_SSE2_INLINE __m128i DecryptWord(__m128i rotated, __m128i previous, const std::uint32_t* rk)
{
    return _mm_xor_si128(_mm_sub_epi32(rotated, _mm_xor_si128(previous, Broadcast(rk[0]))), Broadcast(rk[1]));
}

} // namespace

MEKTO_SSE2_ENTRY void LeaEncrypt4Blocks(const std::uint8_t* input, std::uint8_t* output, const LeaKey* key)
{
    const __m128i* in = reinterpret_cast<const __m128i*>(input);
    __m128i x0 = _mm_loadu_si128(in);
    __m128i x1 = _mm_loadu_si128(in + 1);
    __m128i x2 = _mm_loadu_si128(in + 2);
    __m128i x3 = _mm_loadu_si128(in + 3);
    Transpose(x0, x1, x2, x3);

    const std::uint32_t* rk = key->roundKeys;
    // Each pass runs four rounds of six key words, hence the step of 24. A round leaves its words
    // one register further on; after four they are back in place, so no moves are needed, but the
    // round count must be a multiple of four.
    for (std::uint32_t r = 0; r < key->rounds; r += 4, rk += 24) {
        // x3 is replaced first, while x2 is still old, then x2 from the old x1, then x1 from x0.
        // x0 stays as it is and becomes the last word of the next round.
        x3 = RotateRight<3>(EncryptWord(x2, x3, rk + 4));
        x2 = RotateRight<5>(EncryptWord(x1, x2, rk + 2));
        x1 = RotateLeft<9>(EncryptWord(x0, x1, rk + 0));
        x0 = RotateRight<3>(EncryptWord(x3, x0, rk + 10));
        x3 = RotateRight<5>(EncryptWord(x2, x3, rk + 8));
        x2 = RotateLeft<9>(EncryptWord(x1, x2, rk + 6));
        x1 = RotateRight<3>(EncryptWord(x0, x1, rk + 16));
        x0 = RotateRight<5>(EncryptWord(x3, x0, rk + 14));
        x3 = RotateLeft<9>(EncryptWord(x2, x3, rk + 12));
        x2 = RotateRight<3>(EncryptWord(x1, x2, rk + 22));
        x1 = RotateRight<5>(EncryptWord(x0, x1, rk + 20));
        x0 = RotateLeft<9>(EncryptWord(x3, x0, rk + 18));
    }

    Transpose(x0, x1, x2, x3);
    __m128i* out = reinterpret_cast<__m128i*>(output);
    // All 64 input bytes were loaded before this first store, so output may be the input buffer.
    _mm_storeu_si128(out, x0);
    _mm_storeu_si128(out + 1, x1);
    _mm_storeu_si128(out + 2, x2);
    _mm_storeu_si128(out + 3, x3);
}

MEKTO_SSE2_ENTRY void LeaDecrypt4Blocks(const std::uint8_t* input, std::uint8_t* output, const LeaKey* key)
{
    const __m128i* in = reinterpret_cast<const __m128i*>(input);
    __m128i x0 = _mm_loadu_si128(in);
    __m128i x1 = _mm_loadu_si128(in + 1);
    __m128i x2 = _mm_loadu_si128(in + 2);
    __m128i x3 = _mm_loadu_si128(in + 3);
    Transpose(x0, x1, x2, x3);

    // Starts just past the last round key: 24 rounds give word 144, and the first pass uses words
    // 120 to 143.
    const std::uint32_t* rk = key->roundKeys + 6 * key->rounds;
    for (std::uint32_t r = 0; r < key->rounds; r += 4) {
        rk -= 24;
        // The last encryption round left x3 alone, so x0 is recovered from it first; x1 then needs
        // the recovered x0, and x2 the recovered x1.
        x0 = DecryptWord(RotateRight<9>(x0), x3, rk + 18);
        x1 = DecryptWord(RotateLeft<5>(x1), x0, rk + 20);
        x2 = DecryptWord(RotateLeft<3>(x2), x1, rk + 22);
        x3 = DecryptWord(RotateRight<9>(x3), x2, rk + 12);
        x0 = DecryptWord(RotateLeft<5>(x0), x3, rk + 14);
        x1 = DecryptWord(RotateLeft<3>(x1), x0, rk + 16);
        x2 = DecryptWord(RotateRight<9>(x2), x1, rk + 6);
        x3 = DecryptWord(RotateLeft<5>(x3), x2, rk + 8);
        x0 = DecryptWord(RotateLeft<3>(x0), x3, rk + 10);
        x1 = DecryptWord(RotateRight<9>(x1), x0, rk + 0);
        x2 = DecryptWord(RotateLeft<5>(x2), x1, rk + 2);
        x3 = DecryptWord(RotateLeft<3>(x3), x2, rk + 4);
    }

    Transpose(x0, x1, x2, x3);
    __m128i* out = reinterpret_cast<__m128i*>(output);
    _mm_storeu_si128(out, x0);
    _mm_storeu_si128(out + 1, x1);
    _mm_storeu_si128(out + 2, x2);
    _mm_storeu_si128(out + 3, x3);
}

const LeaImplementationSet kLeaSse2Set = MakeLeaImplementationSet<LeaSse2Cipher>();

} // namespace Crypto
