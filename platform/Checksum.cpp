#include "platform/Checksum.h"

#include <array>
#include <cstring>

#include <cpuid.h>
#include <immintrin.h>

namespace Base {
namespace {

constexpr std::uint32_t kCrc32Polynomial = 0xEDB88320u;
constexpr std::uint16_t kCrc16Polynomial = 0xA001u;

// Slicing by eight: table k gives the CRC contribution of a byte that still has
// k more bytes after it in the current eight-byte step, so eight independent
// lookups replace eight dependent ones.
using Crc32Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Crc32Tables MakeCrc32Tables()
{
    Crc32Tables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ kCrc32Polynomial : c >> 1;
        tables[0][n] = c;
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (std::uint32_t n = 0; n < 256; ++n) {
            const std::uint32_t previous = tables[k - 1][n];
            tables[k][n] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    }
    return tables;
}

constexpr std::array<std::uint16_t, 256> MakeCrc16Table()
{
    std::array<std::uint16_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint16_t c = std::uint16_t(n);
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? std::uint16_t((c >> 1) ^ kCrc16Polynomial) : std::uint16_t(c >> 1);
        table[n] = c;
    }
    return table;
}

constexpr Crc32Tables kCrc32 = MakeCrc32Tables();
constexpr std::array<std::uint16_t, 256> kCrc16 = MakeCrc16Table();

inline std::uint32_t LoadLittleEndian32(const std::uint8_t* p) noexcept
{
    // x86 is little-endian; memcpy keeps the unaligned load well-defined.
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}


// The slicing-by-eight loop over the inverted running value.
std::uint32_t Crc32Slices(std::uint32_t c, const std::uint8_t* p, std::size_t length) noexcept
{
    while (length >= 8) {
        const std::uint32_t low = LoadLittleEndian32(p) ^ c;
        const std::uint32_t high = LoadLittleEndian32(p + 4);
        c = kCrc32[7][low & 0xFF] ^ kCrc32[6][(low >> 8) & 0xFF] ^ kCrc32[5][(low >> 16) & 0xFF] ^
            kCrc32[4][low >> 24] ^ kCrc32[3][high & 0xFF] ^ kCrc32[2][(high >> 8) & 0xFF] ^
            kCrc32[1][(high >> 16) & 0xFF] ^ kCrc32[0][high >> 24];
        p += 8;
        length -= 8;
    }
    while (length-- > 0)
        c = kCrc32[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

// Folding with carry-less multiplication: four 128-bit lanes are folded
// across 64 bytes at a time, then into one lane, then reduced to 32 bits by
// a Barrett step. The constants are powers of x modulo the bit-reflected
// polynomial (x^(4*128+32), x^(4*128-32), x^(128+32), x^(128-32), x^64) and
// the polynomial with its Barrett quotient.
constexpr std::size_t kFoldMinimum = 64;

// Only this function uses the instructions; it runs after a processor check.
#pragma GCC push_options
#pragma GCC target("pclmul,sse4.1")

__m128i LoadLane(const std::uint8_t* at) noexcept
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// lane * constants, low and high halves apart, plus the next 128 bits.
__m128i FoldInto(__m128i lane, __m128i constants, __m128i next) noexcept
{
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

std::uint32_t Crc32Fold(std::uint32_t c, const std::uint8_t* p, std::size_t length) noexcept
{
    // length >= 64 and a multiple of 16.
    const __m128i fold4 = _mm_set_epi64x(0x1C6E41596ll, 0x154442BD4ll);
    const __m128i fold1 = _mm_set_epi64x(0x0CCAA009Ell, 0x1751997D0ll);
    const __m128i fold32 = _mm_set_epi64x(0, 0x163CD6124ll);
    const __m128i barrett = _mm_set_epi64x(0x1F7011641ll, 0x1DB710641ll);
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);

    __m128i x1 = _mm_xor_si128(LoadLane(p), _mm_cvtsi32_si128(int(c)));
    __m128i x2 = LoadLane(p + 16);
    __m128i x3 = LoadLane(p + 32);
    __m128i x4 = LoadLane(p + 48);
    p += 64;
    length -= 64;
    while (length >= 64) {
        x1 = FoldInto(x1, fold4, LoadLane(p));
        x2 = FoldInto(x2, fold4, LoadLane(p + 16));
        x3 = FoldInto(x3, fold4, LoadLane(p + 32));
        x4 = FoldInto(x4, fold4, LoadLane(p + 48));
        p += 64;
        length -= 64;
    }
    x1 = FoldInto(x1, fold1, x2);
    x1 = FoldInto(x1, fold1, x3);
    x1 = FoldInto(x1, fold1, x4);
    while (length >= 16) {
        x1 = FoldInto(x1, fold1, LoadLane(p));
        p += 16;
        length -= 16;
    }

    // 128 to 64 bits, appending 32 zero bits; then 64 to 32.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(fold1, x1, 0x01));
    __m128i x2Low = _mm_and_si128(x1, low32);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(x2Low, fold32, 0x00));

    __m128i quotient = _mm_and_si128(x1, low32);
    quotient = _mm_clmulepi64_si128(quotient, barrett, 0x10);
    quotient = _mm_and_si128(quotient, low32);
    quotient = _mm_clmulepi64_si128(quotient, barrett, 0x00);
    x1 = _mm_xor_si128(x1, quotient);
    return std::uint32_t(_mm_extract_epi32(x1, 1));
}

#pragma GCC pop_options

} // namespace

std::uint16_t Crc16Update(std::uint16_t crc, const void* bytes, std::size_t length) noexcept
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < length; ++i)
        crc = std::uint16_t((crc >> 8) ^ kCrc16[(crc ^ p[i]) & 0xFF]);
    return crc;
}

std::uint32_t Crc32UpdatePortable(std::uint32_t crc, const void* bytes, std::size_t length) noexcept
{
    return ~Crc32Slices(~crc, static_cast<const std::uint8_t*>(bytes), length);
}

std::uint32_t Crc32Update(std::uint32_t crc, const void* bytes, std::size_t length) noexcept
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t c = ~crc;
    if (length >= kFoldMinimum && Crc32UsesCarrylessMultiply()) {
        const std::size_t folded = length & ~std::size_t(15);
        c = Crc32Fold(c, p, folded);
        p += folded;
        length -= folded;
    }
    return ~Crc32Slices(c, p, length);
}

bool Crc32UsesCarrylessMultiply() noexcept
{
    static const bool available = [] {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
            return false;
        return (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
    }();
    return available;
}

std::size_t ByteSumUpdate(std::uint32_t& sum, const void* bytes, std::size_t length) noexcept
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t total = sum;
    for (std::size_t i = 0; i < length; ++i)
        total += p[i];
    sum = total;
    return length;
}

} // namespace Base
