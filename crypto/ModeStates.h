#pragma once

// States of the MAC and authenticated modes, shaped by the block cipher's key
// record so the same mode code runs over LEA in the product and over AES in
// the published-vector tests.

#include <cstdint>

namespace Crypto {

// One 128-bit field element, bytes 0 to 7 and 8 to 15 as big-endian words.
struct GhashElement {
    std::uint64_t high;
    std::uint64_t low;
};

// Multiplication data of the GHASH key H: the 256 multiples of H in the table
// form, H itself (bit-reflected) in the carry-less form.
union GhashKeyData {
    GhashElement table[256];
    std::uint8_t reflectedKey[16];
};

template <class Key>
struct CmacState {
    std::uint8_t k1[16];
    std::uint8_t k2[16];
    std::uint8_t value[16];      // running CBC-MAC value
    std::uint8_t lastBlock[16];  // last 1 to 16 bytes, kept for the final call
    Key key;
    std::int32_t pending;
};

template <class Key>
struct GcmState {
    GhashKeyData hashKey;
    std::uint8_t counter[16];      // next counter block
    std::uint8_t tagMask[16];      // E(K, Y0)
    std::uint8_t accumulator[16];  // GHASH so far
    std::uint8_t partial[16];      // ciphertext of an unfinished block, then its unused key stream
    Key key;
    std::int32_t pending;          // bytes of `partial` already used
    // Byte counts are kept in 64 bits so the bit lengths of the final block
    // stay right beyond 512 MiB.
    std::uint64_t aadLength;
    std::uint64_t textLength;
    std::uint32_t direction;       // 1 encrypt, 0 decrypt
};

} // namespace Crypto
