#pragma once

#include <cstddef>
#include <cstdint>

namespace Crypto {

// Iterations of every password-based key in the entry encryption schemes; the
// archive formats fix it, so it is not configurable.
constexpr int kPbkdf2Iterations = 1000;

// PBKDF2-HMAC-SHA1 with 1000 iterations; fills outputLength (at least 1) bytes.
void DeriveKey(const void* password, std::size_t passwordLength, const void* salt, std::size_t saltLength,
               std::uint8_t* output, std::size_t outputLength);

} // namespace Crypto
