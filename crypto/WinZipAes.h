#pragma once

#include "crypto/Aes.h"
#include "crypto/HmacSha1.h"

#include <cstddef>
#include <cstdint>

namespace Crypto {

// Answers of EntryCipherInit.
constexpr int kEntryCipherPasswordTooLong = -100;
constexpr int kEntryCipherBadStrength = -101;

constexpr std::size_t kEntryCipherMaxPassword = 128;
constexpr std::size_t kEntryCipherVerifierSize = 2;
constexpr std::size_t kEntryCipherTagSize = 10;

// Salt, key and header sizes of the AES entry scheme by strength 1, 2 or 3.
constexpr std::size_t EntryCipherSaltSize(int strength) { return 4 * std::size_t(strength) + 4; }
constexpr std::size_t EntryCipherKeySize(int strength) { return 8 * std::size_t(strength) + 8; }
constexpr std::size_t EntryCipherHeaderSize(int strength) { return EntryCipherSaltSize(strength) + kEntryCipherVerifierSize; }

// State of one entry: AES in counter mode (little-endian counter from 1) and
// HMAC-SHA1 over the ciphertext.
struct EntryCipher {
    std::uint8_t counter[kAesBlockSize];
    std::uint8_t keyStream[kAesBlockSize];
    AesKey aes;
    HmacSha1State hmac;
    std::uint32_t keyStreamPosition; // 16: the key-stream block is used up
    std::uint32_t passwordLength;
    std::uint32_t strength;
};

// Derives the keys from password and salt (EntryCipherSaltSize bytes) and writes
// the 2-byte verifier. Returns 0, kEntryCipherPasswordTooLong or
// kEntryCipherBadStrength; on failure neither state nor verifier change.
int EntryCipherInit(const void* password, std::size_t passwordLength, const std::uint8_t* salt, int strength,
                    std::uint8_t verifier[kEntryCipherVerifierSize], EntryCipher& state);
void EntryCipherXor(std::uint8_t* data, std::size_t length, EntryCipher& state);
void EntryCipherEncrypt(std::uint8_t* data, std::size_t length, EntryCipher& state);
void EntryCipherDecrypt(std::uint8_t* data, std::size_t length, EntryCipher& state);
// Writes the 10-byte authentication tag and returns 10.
int EntryCipherFinish(std::uint8_t tag[kEntryCipherTagSize], EntryCipher& state);

} // namespace Crypto
