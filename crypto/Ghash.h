#pragma once

// GHASH, the universal hash of GCM: for each 16-byte piece of the data (the
// last one zero-padded), accumulator := (accumulator XOR piece) x H in
// GF(2^128). Two forms give the same results: an 8-bit table of the multiples
// of H in portable code, and the carry-less multiply instruction.

#include <cstddef>
#include <cstdint>

#include "crypto/ModeStates.h"

namespace Crypto {

void GhashTablePrepare(GhashKeyData& data, const std::uint8_t* h);
void GhashTableUpdate(std::uint8_t* accumulator, const std::uint8_t* input, std::size_t length,
                      const GhashKeyData& data);

// The processor must support PCLMULQDQ and SSE2.
void GhashClmulPrepare(GhashKeyData& data, const std::uint8_t* h);
void GhashClmulUpdate(std::uint8_t* accumulator, const std::uint8_t* input, std::size_t length,
                      const GhashKeyData& data);

// Hash policies of GcmMode (BlockModes.h).
struct GhashTableForm {
    template <class Key>
    static void Prepare(GcmState<Key>& state, const std::uint8_t* h)
    {
        GhashTablePrepare(state.hashKey, h);
    }
    template <class Key>
    static void Ghash(std::uint8_t* accumulator, const std::uint8_t* input, std::size_t length,
                      const GcmState<Key>& state)
    {
        GhashTableUpdate(accumulator, input, length, state.hashKey);
    }
};

struct GhashClmulForm {
    template <class Key>
    static void Prepare(GcmState<Key>& state, const std::uint8_t* h)
    {
        GhashClmulPrepare(state.hashKey, h);
    }
    template <class Key>
    static void Ghash(std::uint8_t* accumulator, const std::uint8_t* input, std::size_t length,
                      const GcmState<Key>& state)
    {
        GhashClmulUpdate(accumulator, input, length, state.hashKey);
    }
};

} // namespace Crypto
