#pragma once

// Private to crypto/: the two SHA-1 compression engines behind Sha1.h. Both
// compress `count` consecutive 64-byte blocks into h0 to h4.

#include <cstddef>
#include <cstdint>

namespace Crypto::Sha1Engines {

void CompressPortable(std::uint32_t h[5], const std::uint8_t* blocks, std::size_t count);

// The processor's SHA extensions (with SSSE3 and SSE4.1).
bool InstructionsAvailable();
void CompressInstructions(std::uint32_t h[5], const std::uint8_t* blocks, std::size_t count);

} // namespace Crypto::Sha1Engines
