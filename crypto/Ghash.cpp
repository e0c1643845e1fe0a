#include "crypto/Ghash.h"

#include <cstring>

namespace Crypto {

namespace {

// Bit i of a byte stands for x^(7-i) in GCM's bit order; carry-less product
// of two such polynomials as plain integers.
constexpr std::uint32_t CarrylessProduct(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t product = 0;
    for (int bit = 0; bit < 16; ++bit)
        if (a >> bit & 1u)
            product ^= b << bit;
    return product;
}

// Reduction of the byte shifted out past x^127 by an 8-bit step: the byte
// times x^128 = 1 + x + x^2 + x^7, which lands in the top 16 bits.
struct ReductionTable {
    std::uint16_t values[256];
    constexpr ReductionTable() : values()
    {
        for (std::uint32_t i = 0; i < 256; ++i)
            values[i] = static_cast<std::uint16_t>(CarrylessProduct(i, 0x01C2));
    }
};

constexpr ReductionTable kReduction;

inline std::uint64_t LoadBigEndian64(const std::uint8_t* p)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | p[i];
    return value;
}

inline void StoreBigEndian64(std::uint8_t* p, std::uint64_t value)
{
    for (int i = 7; i >= 0; --i, value >>= 8)
        p[i] = static_cast<std::uint8_t>(value);
}

void MultiplyByH(std::uint8_t* x, const GhashElement* table)
{
    // Horner over the bytes from last to first: z := z * x^8 + byte * H.
    std::uint64_t high = table[x[15]].high;
    std::uint64_t low = table[x[15]].low;
    for (int i = 14; i >= 0; --i) {
        const std::uint8_t out = static_cast<std::uint8_t>(low);
        low = low >> 8 | high << 56;
        high = high >> 8 ^ static_cast<std::uint64_t>(kReduction.values[out]) << 48;
        high ^= table[x[i]].high;
        low ^= table[x[i]].low;
    }
    StoreBigEndian64(x, high);
    StoreBigEndian64(x + 8, low);
}

} // namespace

void GhashTablePrepare(GhashKeyData& data, const std::uint8_t* h)
{
    // Entry b is b * H, where the byte's top bit stands for x^0: so 0x80 holds
    // H and each lower single bit one more factor x.
    GhashElement* table = data.table;
    GhashElement v{LoadBigEndian64(h), LoadBigEndian64(h + 8)};
    table[0] = GhashElement{0, 0};
    table[0x80] = v;
    for (int bit = 0x40; bit >= 1; bit >>= 1) {
        const bool carry = (v.low & 1u) != 0;
        v.low = v.low >> 1 | v.high << 63;
        v.high = v.high >> 1 ^ (carry ? 0xE100000000000000ull : 0);
        table[bit] = v;
    }
    for (int bit = 2; bit < 256; bit <<= 1)
        for (int rest = 1; rest < bit; ++rest)
            table[bit + rest] = GhashElement{table[bit].high ^ table[rest].high, table[bit].low ^ table[rest].low};
}

void GhashTableUpdate(std::uint8_t* accumulator, const std::uint8_t* input, std::size_t length,
                      const GhashKeyData& data)
{
    if (!accumulator || (length && !input))
        return;
    for (std::size_t done = 0; done < length; done += 16) {
        const std::size_t n = length - done < 16 ? length - done : 16;
        for (std::size_t i = 0; i < n; ++i)
            accumulator[i] ^= input[done + i];
        MultiplyByH(accumulator, data.table);
    }
}

} // namespace Crypto
