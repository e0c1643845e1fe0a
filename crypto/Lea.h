#pragma once

// The LEA block cipher (KS X 3246, ISO/IEC 29192-2): 128-bit blocks, 128-,
// 192- and 256-bit keys. Blocks are read and written as four little-endian
// 32-bit words.
//
// Key expansion and every mode of operation (LeaModes.h) are reached through a
// process-wide dispatch table that `init_simd` binds to the SSE2 or the
// portable implementation at start-up; both give bit-identical results.

#include <cstddef>
#include <cstdint>

#include "crypto/CpuFeatures.h"

namespace Crypto {

constexpr std::size_t kLeaBlockSize = 16;
constexpr std::size_t kLeaMaxRoundKeys = 192;

struct LeaKey {
    // Round i uses words 6i to 6i + 5, in the order RK[i][0] to RK[i][5].
    std::uint32_t roundKeys[kLeaMaxRoundKeys];
    std::uint32_t rounds;  // 24, 28 or 32; 0 for a record that holds no key
};

// Expands a 16-, 24- or 32-byte key; any other length (or a missing key)
// leaves a zeroed record with no rounds.
void LeaExpandKey(LeaKey* record, const std::uint8_t* key, std::uint32_t keyLength);

// One block; input and output may be the same buffer.
void LeaEncryptBlock(const LeaKey* record, const std::uint8_t* input, std::uint8_t* output);
void LeaDecryptBlock(const LeaKey* record, const std::uint8_t* input, std::uint8_t* output);

// Four consecutive blocks at once with SSE2 instructions; the processor must
// support SSE2. Input and output may be the same buffer.
void LeaEncrypt4Blocks(const std::uint8_t* input, std::uint8_t* output, const LeaKey* key);
void LeaDecrypt4Blocks(const std::uint8_t* input, std::uint8_t* output, const LeaKey* key);

// Probes the processor and binds every dispatch slot. It runs once during
// start-up; a call through a slot before then binds on the way.
void init_simd();

// Binds the slots for the given features instead of the probed ones, so the
// portable set can be chosen on a processor that has SSE2.
void LeaBindImplementations(const CpuFeatures& features);

// Puts the first-call stubs back into every slot, as before start-up.
void LeaResetDispatch();

// "sse2,pclmul", "sse2" or "generic" once bound; a warning text before.
const char* LeaImplementationName();

// The feature record that the last binding used.
const CpuFeatures& LeaCpuFeatures();

} // namespace Crypto
