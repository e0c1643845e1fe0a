#include "platform/Checksum.h"

#include <array>
#include <cstring>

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

} // namespace

std::uint16_t Crc16Update(std::uint16_t crc, const void* bytes, std::size_t length) noexcept
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < length; ++i)
        crc = std::uint16_t((crc >> 8) ^ kCrc16[(crc ^ p[i]) & 0xFF]);
    return crc;
}

std::uint32_t Crc32Update(std::uint32_t crc, const void* bytes, std::size_t length) noexcept
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t c = ~crc;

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
    return ~c;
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
