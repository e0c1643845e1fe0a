/*
 * Produces random bytes from the system generator or from a pool mixed with SHA-1 compression. A
 * pool keeps two 260-byte buffers: reads are served from output alone, and once that is used up
 * RefreshPool moves the inner pool into it, refills the inner pool from the entropy sources and
 * mixes both. A pool must be initialised before it is read, and it has no lock, so calls on the
 * same pool must not overlap.
 */
#include "crypto/RandomGenerator.h"

#include "crypto/Sha1.h"

#include <algorithm>
#include <cstring>

#include <windows.h>
#include <bcrypt.h>
#include <ntsecapi.h>

namespace Crypto {
namespace {

constexpr std::size_t kDigestWords = kSha1DigestSize / 4;

inline std::uint32_t LoadLittleEndian(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

inline void StoreLittleEndian(std::uint8_t* p, std::uint32_t value)
{
    p[0] = std::uint8_t(value);
    p[1] = std::uint8_t(value >> 8);
    p[2] = std::uint8_t(value >> 16);
    p[3] = std::uint8_t(value >> 24);
}

// Chains the SHA-1 compression function through the buffer: each 20-byte
// slot is the compression of the 64 bytes from it (wrapping round the end),
// with the slot before it as the chaining input.
void MixPool(std::uint8_t buffer[kRandomPoolSize])
{
    Sha1State sha;
    for (std::size_t position = 0; position < kRandomPoolSize; position += kSha1DigestSize) {
        // Adding the pool size first keeps the unsigned subtraction from wrapping: slot 0 follows
        // slot 240. Slots are rewritten in order, so each later one takes in the new value of the
        // slot before it.
        const std::size_t previous = (position + kRandomPoolSize - kSha1DigestSize) % kRandomPoolSize;
        for (std::size_t i = 0; i < kDigestWords; ++i)
            sha.h[i] = LoadLittleEndian(buffer + previous + 4 * i);
        // From slot 240 the 64 bytes are 240 to 259 and then 0 to 43, which this pass has already
        // rewritten.
        for (std::size_t i = 0; i < kSha1BlockSize; ++i)
            sha.block[i] = buffer[(position + i) % kRandomPoolSize];
        Sha1Compress(sha);
        for (std::size_t i = 0; i < kDigestWords; ++i)
            StoreLittleEndian(buffer + position + 4 * i, sha.h[i]);
    }
    SecureZeroMemory(&sha, sizeof(sha));
}

void FillFrom(EntropyFunction source, std::uint8_t* destination, std::size_t size)
{
    for (std::size_t position = 0; position < size;) {
        const std::uint32_t written = source(destination + position, std::uint32_t(size - position));
        if (written == 0)
            return; // a dry source must not hang the refresh
        // The clamp keeps position inside the buffer if a source reports more than it was offered.
        // At 8 bytes a reading, the performance counter needs 33 calls for 260 bytes.
        position += std::min<std::size_t>(written, size - position);
    }
}

void RefreshPool(RandomPool& pool)
{
    // The old pool has to be saved before the next line overwrites it.
    std::memcpy(pool.output, pool.pool, kRandomPoolSize);
    FillFrom(pool.entropy, pool.pool, kRandomPoolSize);
    if (pool.systemEntropy) {
        // Counter readings alone are guessable from the time of day; the
        // system generator makes the salts unpredictable.
        std::uint8_t system[kRandomPoolSize] = {};
        FillFrom(pool.systemEntropy, system, kRandomPoolSize);
        for (std::size_t i = 0; i < kRandomPoolSize; ++i)
            pool.pool[i] ^= system[i];
        SecureZeroMemory(system, sizeof(system));
    }
    // Folds the old pool back in, inverted, so earlier entropy carries over. This must use output
    // before it is mixed below.
    for (std::size_t i = 0; i < kRandomPoolSize; ++i)
        pool.pool[i] ^= std::uint8_t(~pool.output[i]);
    MixPool(pool.pool);
    MixPool(pool.output);
}

} // namespace

void RandomPoolInit(RandomPool& pool)
{
    RandomPoolInitWith(pool, ReadPerformanceCounter, ReadSystemRandom);
}

void RandomPoolInitWith(RandomPool& pool, EntropyFunction entropy, EntropyFunction systemEntropy)
{
    std::memset(&pool, 0, sizeof(pool));
    pool.entropy = entropy;
    pool.systemEntropy = systemEntropy;
    RefreshPool(pool);
    // The first refresh left only a mixed zero buffer in output. These passes spread the entropy
    // through the pool, and the second refresh moves the result to output for the first read.
    for (int i = 0; i < 20; ++i)
        MixPool(pool.pool);
    RefreshPool(pool);
}

void RandomPoolRead(void* destination, std::size_t count, RandomPool& pool)
{
    auto* bytes = static_cast<std::uint8_t*>(destination);
    while (count > 0) {
        // The position stays below 260 between calls, so each turn makes progress. At position
        // 250, a read of 20 takes 10 bytes, refreshes, then takes 10 more.
        const std::size_t take = std::min<std::size_t>(count, kRandomPoolSize - pool.readPosition);
        std::memcpy(bytes, pool.output + pool.readPosition, take);
        bytes += take;
        count -= take;
        pool.readPosition += std::uint32_t(take);
        if (pool.readPosition == kRandomPoolSize) {
            RefreshPool(pool);
            pool.readPosition = 0;
        }
    }
}

void RandomPoolWipe(RandomPool& pool)
{
    // The source pointers are cleared too, so the pool must be initialised again before further
    // use.
    SecureZeroMemory(&pool, sizeof(pool));
}

std::uint32_t ReadPerformanceCounter(std::uint8_t* destination, std::uint32_t room)
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const std::uint32_t count = std::min<std::uint32_t>(room, sizeof(counter.QuadPart));
    // With little-endian storage, a room below 8 gets the low bytes, which change fastest.
    std::memcpy(destination, &counter.QuadPart, count);
    return count;
}

std::uint32_t ReadSystemRandom(std::uint8_t* destination, std::uint32_t room)
{
    if (room == 0)
        return 0;
    if (BCRYPT_SUCCESS(BCryptGenRandom(nullptr, destination, room, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return room;
    if (RtlGenRandom(destination, room))
        return room;
    return 0;
}

void FillRandom(void* destination, std::size_t count)
{
    auto* bytes = static_cast<std::uint8_t*>(destination);
    // Comparing with the full count sends a size that does not fit in 32 bits to the pool.
    if (count == 0 || ReadSystemRandom(bytes, std::uint32_t(count)) == count)
        return;
    RandomPool pool;
    RandomPoolInit(pool);
    RandomPoolRead(bytes, count, pool);
    RandomPoolWipe(pool);
}

} // namespace Crypto
