#include "crypto/Pbkdf2.h"

#include "crypto/HmacSha1.h"

#include <algorithm>
#include <cstring>

#include <windows.h>

namespace Crypto {

void DeriveKey(const void* password, std::size_t passwordLength, const void* salt, std::size_t saltLength,
               std::uint8_t* output, std::size_t outputLength)
{
    // The keyed states are copied for every round instead of keying again
    // from the password: that is the whole cost of a password guess.
    HmacSha1State keyed;
    HmacSha1Begin(keyed);
    HmacSha1Key(password, passwordLength, keyed);
    HmacSha1State salted = keyed;
    HmacSha1Data(salt, saltLength, salted);
    // Each round's copy ends holding the password mixed with the outer pad.
    HmacSha1State mac;

    for (std::uint32_t blockIndex = 1; outputLength > 0; ++blockIndex) {
        std::uint8_t u[kSha1DigestSize] = {std::uint8_t(blockIndex >> 24), std::uint8_t(blockIndex >> 16),
                                           std::uint8_t(blockIndex >> 8), std::uint8_t(blockIndex)};
        std::uint8_t t[kSha1DigestSize] = {};
        for (int round = 0; round < kPbkdf2Iterations; ++round) {
            mac = round == 0 ? salted : keyed;
            HmacSha1Data(u, round == 0 ? 4 : kSha1DigestSize, mac);
            HmacSha1Finish(u, kSha1DigestSize, mac);
            for (std::size_t i = 0; i < kSha1DigestSize; ++i)
                t[i] ^= u[i];
        }
        const std::size_t take = std::min(outputLength, kSha1DigestSize);
        std::memcpy(output, t, take);
        output += take;
        outputLength -= take;
        SecureZeroMemory(t, sizeof(t));
        SecureZeroMemory(u, sizeof(u));
    }
    SecureZeroMemory(&keyed, sizeof(keyed));
    SecureZeroMemory(&salted, sizeof(salted));
    SecureZeroMemory(&mac, sizeof(mac));
}

} // namespace Crypto
