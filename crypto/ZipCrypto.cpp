/*
 * Implements ZIP traditional encryption, a byte-wise stream cipher whose three keys are updated
 * with each plaintext byte. The password bytes run through the same update to set the keys, then
 * the 12-byte header is processed, then the entry data. The key stream depends on all earlier
 * plaintext, so no byte can be skipped or taken out of order.
 */
#include "crypto/ZipCrypto.h"

#include "crypto/RandomGenerator.h"

#include <array>
#include <cstring>

namespace Crypto {
namespace {

// Each entry is its index put through eight steps of the reflected CRC-32, lowest bit first. Index
// 128 shifts down to 1 in seven steps, and the eighth yields 0xEDB88320.
constexpr std::array<std::uint32_t, 256> MakeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// Works on the raw register, without the inversion before and after that a normal CRC-32 has.
inline std::uint32_t Crc32Step(std::uint32_t crc, std::uint8_t byte)
{
    return kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

} // namespace

void KeyBaseXorInitKeys(const void* password, std::size_t length, KeyBaseXorKeys& keys)
{
    keys.key0 = 0x12345678u;
    keys.key1 = 0x23456789u;
    keys.key2 = 0x34567890u;
    const auto* bytes = static_cast<const std::uint8_t*>(password);
    for (std::size_t i = 0; i < length; ++i)
        KeyBaseXorUpdateKeys(keys, bytes[i]);
}

void KeyBaseXorUpdateKeys(KeyBaseXorKeys& keys, std::uint8_t plainByte)
{
    // The order matters: key1 takes the low byte of the new key0, and key2 the top byte of the new
    // key1. The arithmetic wraps at 32 bits.
    keys.key0 = Crc32Step(keys.key0, plainByte);
    keys.key1 = (keys.key1 + (keys.key0 & 0xFF)) * 134775813u + 1;
    keys.key2 = Crc32Step(keys.key2, std::uint8_t(keys.key1 >> 24));
}

std::uint8_t KeyBaseXorStreamByte(const KeyBaseXorKeys& keys)
{
    // Only the low 16 bits of key2 count, so the product fits in 32 bits. For key2 = 0x34567890, t
    // is 0x7892, and 0x7892 * 0x7893 gives the byte 0xAB.
    const std::uint32_t t = (keys.key2 & 0xFFFF) | 2;
    return std::uint8_t((t * (t ^ 1)) >> 8);
}

void KeyBaseXorEncrypt(std::uint8_t* data, std::size_t length, KeyBaseXorKeys& keys)
{
    for (std::size_t i = 0; i < length; ++i) {
        // Kept aside because the keys need the plaintext after data[i] has been overwritten.
        const std::uint8_t plain = data[i];
        data[i] = plain ^ KeyBaseXorStreamByte(keys);
        KeyBaseXorUpdateKeys(keys, plain);
    }
}

void KeyBaseXorDecrypt(std::uint8_t* data, std::size_t length, KeyBaseXorKeys& keys)
{
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t plain = data[i] ^ KeyBaseXorStreamByte(keys);
        data[i] = plain;
        KeyBaseXorUpdateKeys(keys, plain);
    }
}

void KeyBaseXorMakeHeader(const void* password, std::size_t length, std::uint32_t checkValue,
                          std::uint8_t header[kKeyBaseXorHeaderSize], KeyBaseXorKeys& keys)
{
    KeyBaseXorInitKeys(password, length, keys);
    // The random bytes hide the known check bytes' position in the key
    // stream; they come from the system generator so that two archives made
    // in the same second differ, and the C runtime's rand() sequence of the
    // rest of the process is left alone.
    FillRandom(header, kKeyBaseXorHeaderSize - 2);
    // A check value of 0x12345678 puts 0x34 here and 0x12 in the last byte.
    header[10] = std::uint8_t(checkValue >> 16);
    header[11] = std::uint8_t(checkValue >> 24);
    KeyBaseXorEncrypt(header, kKeyBaseXorHeaderSize, keys);
}

void KeyBaseXorReadHeader(const void* password, std::size_t length, const std::uint8_t header[kKeyBaseXorHeaderSize],
                          std::uint8_t plainHeader[kKeyBaseXorHeaderSize], KeyBaseXorKeys& keys)
{
    // A wrong password is not reported; it merely gives different plain bytes, which the caller
    // has to compare with the check value.
    KeyBaseXorInitKeys(password, length, keys);
    std::memcpy(plainHeader, header, kKeyBaseXorHeaderSize);
    KeyBaseXorDecrypt(plainHeader, kKeyBaseXorHeaderSize, keys);
}

} // namespace Crypto
