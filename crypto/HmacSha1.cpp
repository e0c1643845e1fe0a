#include "crypto/HmacSha1.h"

#include <algorithm>
#include <cstring>

namespace Crypto {
namespace {

constexpr std::int32_t kDataPhase = -1;

// Closes the key: a long key is replaced by its digest, the block is padded
// with zeros and turned into the inner pad, and the inner hash starts.
void StartInnerHash(HmacSha1State& state)
{
    std::size_t keyLength = std::size_t(state.keyLength);
    if (keyLength > kSha1BlockSize) {
        Sha1Finish(state.sha, state.keyBlock);
        keyLength = kSha1DigestSize;
    }
    std::memset(state.keyBlock + keyLength, 0, kSha1BlockSize - keyLength);
    for (auto& byte : state.keyBlock)
        byte ^= 0x36;
    Sha1Begin(state.sha);
    Sha1Update(state.keyBlock, kSha1BlockSize, state.sha);
    state.keyLength = kDataPhase;
}

} // namespace

void HmacSha1Begin(HmacSha1State& state)
{
    std::memset(&state, 0, sizeof(state));
}

int HmacSha1Key(const void* key, std::size_t length, HmacSha1State& state)
{
    if (state.keyLength == kDataPhase)
        return -1;
    const std::size_t collected = std::size_t(state.keyLength);
    if (collected + length > kSha1BlockSize) {
        // From here on the key is hashed rather than collected.
        if (collected <= kSha1BlockSize) {
            Sha1Begin(state.sha);
            Sha1Update(state.keyBlock, collected, state.sha);
        }
        Sha1Update(key, length, state.sha);
    } else {
        std::memcpy(state.keyBlock + collected, key, length);
    }
    state.keyLength = std::int32_t(collected + length);
    return 0;
}

void HmacSha1Data(const void* data, std::size_t length, HmacSha1State& state)
{
    if (state.keyLength != kDataPhase)
        StartInnerHash(state);
    Sha1Update(data, length, state.sha);
}

void HmacSha1Finish(std::uint8_t* mac, std::size_t length, HmacSha1State& state)
{
    if (state.keyLength != kDataPhase)
        StartInnerHash(state);

    std::uint8_t digest[kSha1DigestSize];
    Sha1Finish(state.sha, digest);
    // 0x36 ^ 0x6A == 0x5C: the inner pad becomes the outer pad.
    for (auto& byte : state.keyBlock)
        byte ^= 0x6A;
    Sha1Begin(state.sha);
    Sha1Update(state.keyBlock, kSha1BlockSize, state.sha);
    Sha1Update(digest, kSha1DigestSize, state.sha);
    Sha1Finish(state.sha, digest);
    std::memcpy(mac, digest, std::min(length, kSha1DigestSize));
}

} // namespace Crypto
