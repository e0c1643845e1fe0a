#pragma once

// Private to crypto/: the AES-instruction versions behind Aes.h.

#include "crypto/Aes.h"

namespace Crypto::AesNi {

bool Available();
void EncryptBlock(const std::uint8_t input[kAesBlockSize], std::uint8_t output[kAesBlockSize], const AesKey& record);
void CtrXorBlocks(const AesKey& record, std::uint8_t counter[kAesBlockSize], std::uint8_t* data,
                  std::size_t blockCount);

} // namespace Crypto::AesNi
