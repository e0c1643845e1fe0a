#include "crypto/Sha1Engines.h"

#include "crypto/CpuFeatures.h"

#include <immintrin.h>
#include <utility>

// Only reached after the processor check; see InstructionsAvailable.
#define MEKTO_SHANI __attribute__((target("sha,sse4.1,ssse3"), force_align_arg_pointer))
#define MEKTO_SHANI_INLINE __attribute__((target("sha,sse4.1,ssse3"), always_inline)) inline

namespace Crypto::Sha1Engines {
namespace {

struct Registers {
    __m128i abcd;
    __m128i e[2];   // alternate between the rounds of consecutive groups
    __m128i msg[4]; // message schedule, four words per group, in a ring
};

// Rounds 4g to 4g+3, with the schedule work for later groups interleaved:
// group k needs msg1(k-4, k-3), then XOR with k-2, then msg2 with k-1.
template <int g> MEKTO_SHANI_INLINE void Group(Registers& r)
{
    __m128i& current = r.msg[g % 4];
    __m128i& e = r.e[g % 2];
    if constexpr (g == 0)
        e = _mm_add_epi32(e, current);
    else
        e = _mm_sha1nexte_epu32(e, current);
    r.e[(g + 1) % 2] = r.abcd;
    if constexpr (g >= 3 && g <= 18)
        r.msg[(g + 1) % 4] = _mm_sha1msg2_epu32(r.msg[(g + 1) % 4], current);
    r.abcd = _mm_sha1rnds4_epu32(r.abcd, e, g / 5);
    if constexpr (g >= 1 && g <= 16)
        r.msg[(g + 3) % 4] = _mm_sha1msg1_epu32(r.msg[(g + 3) % 4], current);
    if constexpr (g >= 2 && g <= 17)
        r.msg[(g + 2) % 4] = _mm_xor_si128(r.msg[(g + 2) % 4], current);
}

template <int... g> MEKTO_SHANI_INLINE void AllGroups(Registers& r, std::integer_sequence<int, g...>)
{
    (Group<g>(r), ...);
}

} // namespace

bool InstructionsAvailable()
{
    CpuFeatures features;
    ProbeCpuFeatures(features);
    return features.Has(kCpuSsse3) && features.Has(kCpuSse41) && features.Has(kCpuSha);
}

MEKTO_SHANI void CompressInstructions(std::uint32_t h[5], const std::uint8_t* blocks, std::size_t count)
{
    // Words are big-endian in the block, and the instructions keep a in the
    // top lane: both orders are reversed once.
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    Registers r;
    r.abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0x1B);
    r.e[0] = _mm_set_epi32(int(h[4]), 0, 0, 0);

    for (; count > 0; --count, blocks += 64) {
        const __m128i savedAbcd = r.abcd;
        const __m128i savedE = r.e[0];
        for (int i = 0; i < 4; ++i)
            r.msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byteSwap);
        AllGroups(r, std::make_integer_sequence<int, 20>());
        r.e[0] = _mm_sha1nexte_epu32(r.e[0], savedE);
        r.abcd = _mm_add_epi32(r.abcd, savedAbcd);
    }

    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), _mm_shuffle_epi32(r.abcd, 0x1B));
    h[4] = std::uint32_t(_mm_extract_epi32(r.e[0], 3));
}

} // namespace Crypto::Sha1Engines
