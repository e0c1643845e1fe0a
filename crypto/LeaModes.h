#pragma once

// LEA modes of operation: the bulk modes (ECB, CBC, CTR, OFB, 128-bit CFB),
// CMAC, CCM and GCM. Every function here calls through its slot of the LEA
// dispatch table (Lea.h). Lengths are in bytes; input and output may be the
// same buffer.
//
// Bulk operations do nothing on bad arguments: a missing key, vector or
// counter, a missing buffer with a nonzero length, or a length that breaks
// the mode's rule (ECB: a multiple of 16; CBC: a nonzero multiple of 16).

#include <cstddef>
#include <cstdint>

#include "crypto/Lea.h"
#include "crypto/ModeStates.h"

namespace Crypto {

using LeaCmacState = CmacState<LeaKey>;
using LeaGcmState = GcmState<LeaKey>;

void LeaEcbEncrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t length, const LeaKey* key);
void LeaEcbDecrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t length, const LeaKey* key);

// The vector buffer is left unchanged.
void LeaCbcEncrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t length,
                   const std::uint8_t* vector, const LeaKey* key);
void LeaCbcDecrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t length,
                   const std::uint8_t* vector, const LeaKey* key);

// The counter is one 128-bit big-endian number, incremented after each whole
// block; a final partial block uses it without incrementing.
void LeaCtrEncrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t length,
                   std::uint8_t* counter, const LeaKey* key);
void LeaCtrDecrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t length,
                   std::uint8_t* counter, const LeaKey* key);

// The vector buffer is updated, so calls may continue one another.
void LeaOfbEncrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t length,
                   std::uint8_t* vector, const LeaKey* key);
void LeaOfbDecrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t length,
                   std::uint8_t* vector, const LeaKey* key);

// 128-bit CFB; the vector buffer is left unchanged.
void LeaCfbEncrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t length,
                   const std::uint8_t* vector, const LeaKey* key);
void LeaCfbDecrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t length,
                   const std::uint8_t* vector, const LeaKey* key);

// CMAC. Init answers 0, or -1 for a missing state or key or a key length
// other than 16, 24 or 32. Final writes the first min(length, 16) MAC bytes
// and leaves the state ready for a new message under the same key.
int LeaCmacInit(LeaCmacState* state, const std::uint8_t* key, std::uint32_t keyLength);
void LeaCmacUpdate(LeaCmacState* state, const std::uint8_t* data, std::size_t length);
int LeaCmacFinal(LeaCmacState* state, std::uint8_t* mac, std::size_t length);

// CCM: nonce 7 to 13 bytes, tag 4 to 16 bytes and even. Encrypt answers 0, or
// 1 for bad arguments. Decrypt writes the plaintext and then answers 0 when
// the tag matches, -1 when it does not (discard the output), 1 for bad
// arguments.
int LeaCcmEncrypt(std::uint8_t* output, std::uint8_t* tag, const std::uint8_t* input, std::size_t inputLength,
                  std::size_t tagLength, const std::uint8_t* nonce, std::size_t nonceLength,
                  const std::uint8_t* aad, std::size_t aadLength, const LeaKey* key);
int LeaCcmDecrypt(std::uint8_t* output, const std::uint8_t* input, std::size_t inputLength,
                  const std::uint8_t* tag, std::size_t tagLength, const std::uint8_t* nonce,
                  std::size_t nonceLength, const std::uint8_t* aad, std::size_t aadLength, const LeaKey* key);

// GCM: Init, SetIv, SetAad (optional), any number of Encrypt or Decrypt calls
// of any size, Final. Init answers 0, or -1 for a missing state or key or a
// bad key length. Final answers 0, or -1 for a tag that does not match after
// decryption or a tag length outside 4 to 16. A state needs SetIv again
// before its next message.
int LeaGcmInit(LeaGcmState* state, const std::uint8_t* key, std::uint32_t keyLength);
void LeaGcmSetIv(LeaGcmState* state, const std::uint8_t* iv, std::size_t ivLength);
void LeaGcmSetAad(LeaGcmState* state, const std::uint8_t* aad, std::size_t aadLength);
void LeaGcmEncrypt(LeaGcmState* state, std::uint8_t* output, const std::uint8_t* input, std::size_t length);
void LeaGcmDecrypt(LeaGcmState* state, std::uint8_t* output, const std::uint8_t* input, std::size_t length);
int LeaGcmFinal(LeaGcmState* state, std::uint8_t* tag, std::size_t tagLength);

// accumulator := GHASH of the data under the state's key, continuing from the
// accumulator's value; the last piece is zero-padded.
void LeaGhash(std::uint8_t* accumulator, const std::uint8_t* data, std::size_t length, const LeaGcmState* state);

} // namespace Crypto
