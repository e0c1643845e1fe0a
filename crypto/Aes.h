#pragma once

#include <cstddef>
#include <cstdint>

namespace Crypto {

constexpr std::size_t kAesBlockSize = 16;

// Bits of AesKey::status.
constexpr std::uint32_t kAesKeyReady = 1;
// Set by AesSetKey when the processor has the AES instructions; clearing it
// forces the table version, which gives the same output.
constexpr std::uint32_t kAesUseInstructions = 2;

// Encryption key schedule. The round keys are stored as little-endian words,
// so their memory image is the byte sequence of the standard's key expansion
// and the instruction version loads it as it stands.
struct AesKey {
    std::uint32_t roundKeys[64];
    std::uint32_t rounds; // 10, 12 or 14; 0 after a refused key
    std::uint32_t status;
};

// Expands a key of 16, 24 or 32 bytes (128, 192 and 256 are read as bits);
// returns 1, or 0 for any other length.
int AesSetKey(const void* key, std::size_t length, AesKey& record);
// Encrypts one block (input and output may be the same); returns 0 without
// writing when the record holds no key.
int AesEncryptBlock(const std::uint8_t input[kAesBlockSize], std::uint8_t output[kAesBlockSize], const AesKey& record);

// Counter mode with a little-endian 64-bit counter in bytes 0 to 7 of the
// counter block: for each block the counter is incremented first, then
// encrypted and XORed into the data. Bytes 8 to 15 of the counter are kept.
void AesCtrXorBlocks(const AesKey& record, std::uint8_t counter[kAesBlockSize], std::uint8_t* data,
                     std::size_t blockCount);

bool AesInstructionsAvailable();

} // namespace Crypto
