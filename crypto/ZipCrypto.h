#pragma once

#include <cstddef>
#include <cstdint>

namespace Crypto {

constexpr std::size_t kKeyBaseXorHeaderSize = 12;

// The three keys of ZIP traditional encryption.
struct KeyBaseXorKeys {
    std::uint32_t key0;
    std::uint32_t key1;
    std::uint32_t key2;
};

void KeyBaseXorInitKeys(const void* password, std::size_t length, KeyBaseXorKeys& keys);
void KeyBaseXorUpdateKeys(KeyBaseXorKeys& keys, std::uint8_t plainByte);
std::uint8_t KeyBaseXorStreamByte(const KeyBaseXorKeys& keys);

// In place; the keys carry over, so chunk boundaries do not change the result.
void KeyBaseXorEncrypt(std::uint8_t* data, std::size_t length, KeyBaseXorKeys& keys);
void KeyBaseXorDecrypt(std::uint8_t* data, std::size_t length, KeyBaseXorKeys& keys);

// Sets the keys from the password and writes the encrypted 12-byte header for
// an entry whose check value is `checkValue`: ten bytes from the operating
// system's generator, then bits 16-23 and 24-31 of the check value. The keys
// are left ready for the entry data.
void KeyBaseXorMakeHeader(const void* password, std::size_t length, std::uint32_t checkValue,
                          std::uint8_t header[kKeyBaseXorHeaderSize], KeyBaseXorKeys& keys);
// Sets the keys from the password and decrypts the stored header into
// `plainHeader`; the keys are left ready for the entry data.
void KeyBaseXorReadHeader(const void* password, std::size_t length, const std::uint8_t header[kKeyBaseXorHeaderSize],
                          std::uint8_t plainHeader[kKeyBaseXorHeaderSize], KeyBaseXorKeys& keys);

} // namespace Crypto
