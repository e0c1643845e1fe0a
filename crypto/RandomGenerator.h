#pragma once

#include <cstddef>
#include <cstdint>

namespace Crypto {

constexpr std::size_t kRandomPoolSize = 260; // 13 SHA-1 digests

// Writes between 1 and `room` bytes to `destination` and returns the count
// (0 when the source has nothing to give).
using EntropyFunction = std::uint32_t (*)(std::uint8_t* destination, std::uint32_t room);

// Salt generator of the encryptors. Each encryptor owns one; nothing is shared.
struct RandomPool {
    std::uint8_t pool[kRandomPoolSize];
    std::uint8_t output[kRandomPoolSize];
    std::uint32_t readPosition;
    EntropyFunction entropy;       // performance-counter readings
    EntropyFunction systemEntropy; // the operating system's generator, folded into every refresh
};

void RandomPoolInit(RandomPool& pool);
// Initialises with the given sources; a null system source leaves the pool
// fully determined by `entropy`, which makes the mixing reproducible.
void RandomPoolInitWith(RandomPool& pool, EntropyFunction entropy, EntropyFunction systemEntropy);
void RandomPoolRead(void* destination, std::size_t count, RandomPool& pool);
void RandomPoolWipe(RandomPool& pool);

std::uint32_t ReadPerformanceCounter(std::uint8_t* destination, std::uint32_t room);
// Fills all `room` bytes from BCryptGenRandom (RtlGenRandom as the fallback);
// returns `room`, or 0 when neither is available.
std::uint32_t ReadSystemRandom(std::uint8_t* destination, std::uint32_t room);

// Unpredictable bytes for one-off needs: the operating system's generator, or a
// fresh pool when that fails.
void FillRandom(void* destination, std::size_t count);

} // namespace Crypto
