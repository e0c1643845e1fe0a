#pragma once

// Names shared by the cryptor classes and the engine that drives them.

#include <cstdint>

namespace Common {

// The 32-bit booleans the cryptor operations answer and take: 0 or 1.
using Bool32 = std::int32_t;

// Crypt type of an entry, as kept in the entry record.
enum CryptType : std::uint32_t {
    kCryptNone = 0,
    kCryptKeyBaseXor = 1, // ZIP traditional
    kCryptAes128 = 2,
    kCryptAes192 = 3,
    kCryptAes256 = 4,
    kCryptLea128 = 5,
    kCryptLea192 = 6,
    kCryptLea256 = 7,
};

// Every AES and LEA entry ends in the first 10 bytes of an HMAC-SHA1 over its
// ciphertext.
constexpr std::uint32_t kCryptTagSize = 10;

// The answer of an Encrypt call whose chunk could not be encrypted (no room
// for the output, a stream error): the entry has lost data and must fail. No
// byte count comes near it, since a chunk is at most 2 GiB.
constexpr std::uint32_t kCryptChunkFailed = 0xFFFFFFFFu;

} // namespace Common
