#pragma once

#include <cstddef>
#include <cstdint>

namespace Crypto {

constexpr std::size_t kSha1BlockSize = 64;
constexpr std::size_t kSha1DigestSize = 20;

struct Sha1State {
    std::uint32_t countLow;   // bytes hashed so far, low word first
    std::uint32_t countHigh;
    std::uint32_t h[5];       // chaining words h0 to h4
    std::uint8_t block[kSha1BlockSize];
};

void Sha1Begin(Sha1State& state);
void Sha1Update(const void* data, std::size_t length, Sha1State& state);
// One compression of the block buffer into the chaining words; the count is
// left alone, so the random pool can drive the bare compression function.
void Sha1Compress(Sha1State& state);
void Sha1Finish(Sha1State& state, std::uint8_t digest[kSha1DigestSize]);

} // namespace Crypto
