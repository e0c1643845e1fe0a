// GHASH with the carry-less multiply instruction. Each byte's bits are
// reversed on the way in, so that bit k of the 128-bit little-endian value is
// the coefficient of x^k; the product is then an ordinary polynomial product,
// reduced modulo x^128 + x^7 + x^2 + x + 1.

#include "crypto/Ghash.h"

#include <emmintrin.h>
#include <wmmintrin.h>

#include <cstring>

// Windows keeps 32-bit stacks 4-byte aligned; the entry points realign so the
// compiler may spill SSE values with aligned moves.
#define MEKTO_CLMUL_ENTRY __attribute__((target("sse2,pclmul"), force_align_arg_pointer))
#define MEKTO_CLMUL_INLINE __attribute__((target("sse2,pclmul"), always_inline)) inline

namespace Crypto {

namespace {

constexpr std::uint32_t CarrylessProduct(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t product = 0;
    for (int bit = 0; bit < 16; ++bit)
        if (a >> bit & 1u)
            product ^= b << bit;
    return product;
}

// The bits that the first reduction step pushes past x^127 (at most seven),
// folded back once more: entry i is i times x^7 + x^2 + x + 1.
struct OverflowTable {
    std::uint32_t values[128];
    constexpr OverflowTable() : values()
    {
        for (std::uint32_t i = 0; i < 128; ++i)
            values[i] = CarrylessProduct(i, 0x87);
    }
};

constexpr OverflowTable kOverflow;

MEKTO_CLMUL_INLINE __m128i ReflectBytes(__m128i v)
{
    const __m128i nibbles = _mm_set1_epi8(0x0F);
    const __m128i pairs = _mm_set1_epi8(0x33);
    const __m128i singles = _mm_set1_epi8(0x55);
    v = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 4), nibbles), _mm_slli_epi16(_mm_and_si128(v, nibbles), 4));
    v = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 2), pairs), _mm_slli_epi16(_mm_and_si128(v, pairs), 2));
    v = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 1), singles), _mm_slli_epi16(_mm_and_si128(v, singles), 1));
    return v;
}

MEKTO_CLMUL_INLINE __m128i Multiply(__m128i a, __m128i b)
{
    __m128i low = _mm_clmulepi64_si128(a, b, 0x00);
    __m128i high = _mm_clmulepi64_si128(a, b, 0x11);
    const __m128i middle = _mm_xor_si128(_mm_clmulepi64_si128(a, b, 0x01), _mm_clmulepi64_si128(a, b, 0x10));
    low = _mm_xor_si128(low, _mm_slli_si128(middle, 8));
    high = _mm_xor_si128(high, _mm_srli_si128(middle, 8));

    // high * x^128 = high * 0x87: the low half of `high` lands below x^71,
    // its upper half from x^64 up to x^133.
    const __m128i polynomial = _mm_cvtsi32_si128(0x87);
    const __m128i fromLow = _mm_clmulepi64_si128(high, polynomial, 0x00);
    const __m128i fromHigh = _mm_clmulepi64_si128(high, polynomial, 0x01);
    low = _mm_xor_si128(low, fromLow);
    low = _mm_xor_si128(low, _mm_slli_si128(fromHigh, 8));
    const std::uint32_t overflow = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(fromHigh, 8))) & 0x7F;
    return _mm_xor_si128(low, _mm_cvtsi32_si128(static_cast<int>(kOverflow.values[overflow])));
}

} // namespace

MEKTO_CLMUL_ENTRY void GhashClmulPrepare(GhashKeyData& data, const std::uint8_t* h)
{
    std::memset(&data, 0, sizeof(data));
    const __m128i key = ReflectBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data.reflectedKey), key);
}

MEKTO_CLMUL_ENTRY void GhashClmulUpdate(std::uint8_t* accumulator, const std::uint8_t* input, std::size_t length,
                                        const GhashKeyData& data)
{
    if (!accumulator || (length && !input))
        return;
    const __m128i key = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data.reflectedKey));
    __m128i value = ReflectBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(accumulator)));
    std::size_t done = 0;
    for (; length - done >= 16; done += 16) {
        const __m128i piece = ReflectBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(input + done)));
        value = Multiply(_mm_xor_si128(value, piece), key);
    }
    if (done < length) {
        alignas(16) std::uint8_t last[16] = {};
        std::memcpy(last, input + done, length - done);
        value = Multiply(_mm_xor_si128(value, ReflectBytes(_mm_load_si128(reinterpret_cast<const __m128i*>(last)))), key);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(accumulator), ReflectBytes(value));
}

} // namespace Crypto
