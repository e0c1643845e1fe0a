#pragma once

#include "crypto/Sha1.h"

#include <cstddef>
#include <cstdint>

namespace Crypto {

// A zero-filled state is a valid empty state.
struct HmacSha1State {
    std::uint8_t keyBlock[kSha1BlockSize]; // key bytes, later the inner and outer pad
    Sha1State sha;
    std::int32_t keyLength;                // -1 once the data phase has begun
};

void HmacSha1Begin(HmacSha1State& state);
// Adds key bytes; returns 0, or -1 (adding nothing) once data has been given.
int HmacSha1Key(const void* key, std::size_t length, HmacSha1State& state);
void HmacSha1Data(const void* data, std::size_t length, HmacSha1State& state);
// Writes the first `length` bytes (at most 20) of the MAC; the state is spent.
void HmacSha1Finish(std::uint8_t* mac, std::size_t length, HmacSha1State& state);

} // namespace Crypto
