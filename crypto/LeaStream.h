#pragma once

// Streaming interface over the LEA modes: data in pieces of any size under one
// of fourteen mode codes. Results are bytes written, 0, or a negative error:
//   -1 a missing stream, key, buffer or initial vector
//   -2 a bad key length, a negative length, or data that does not end where
//      the mode needs it to (block boundary, held-back block)
//   -3 no mode set, a mode code outside the table, or a damaged stream state
//   -4 bad padding

#include <cstdint>

#include "crypto/Lea.h"

namespace Crypto {

enum LeaStreamMode : std::uint32_t {
    kLeaStreamEcbEncrypt = 0x401031,
    kLeaStreamEcbDecrypt = 0x401032,
    kLeaStreamEcbEncryptPadded = 0x401121,  // PKCS#7 padding added
    kLeaStreamEcbDecryptPadded = 0x401172,  // PKCS#7 padding removed
    kLeaStreamCbcEncrypt = 0x402011,
    kLeaStreamCbcDecrypt = 0x402012,
    kLeaStreamCbcEncryptPadded = 0x402101,
    kLeaStreamCbcDecryptPadded = 0x402152,
    kLeaStreamCtrEncrypt = 0x403001,
    kLeaStreamCtrDecrypt = 0x403002,
    kLeaStreamOfbEncrypt = 0x404001,
    kLeaStreamOfbDecrypt = 0x404002,
    kLeaStreamCfbEncrypt = 0x405001,
    kLeaStreamCfbDecrypt = 0x405002,
};

// Bits of the mode code that steer the stream.
constexpr std::uint32_t kLeaStreamNoVector = 0x20;
constexpr std::uint32_t kLeaStreamWholeBlocks = 0x10;
constexpr std::uint32_t kLeaStreamHoldsBackBlock = 0x40;

struct LeaStream {
    std::uint8_t block[16];    // initial vector, counter or chaining value
    std::uint8_t pending[16];  // input not yet processed
    LeaKey key;
    std::int32_t pendingCount; // 0 to 16
    std::uint32_t mode;        // 0: no mode set
};

// Copies 16 bytes of the initial vector when one is given; ECB needs none.
int LeaStreamInit(std::int32_t keyLength, const std::uint8_t* key, const std::uint8_t* initialVector,
                  LeaStream* stream, std::uint32_t mode);

// The output needs room for length + 16 bytes. Only whole blocks are
// released; a padding-removal mode also holds the last whole block back.
int LeaStreamUpdate(LeaStream* stream, std::uint8_t* output, const std::uint8_t* input, std::int32_t length);

// Writes what is held back (0 to 16 bytes; the output needs room for 16) and
// clears the stream. On an error the stream is left as it was.
int LeaStreamFinal(LeaStream* stream, std::uint8_t* output);

} // namespace Crypto
