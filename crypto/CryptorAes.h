#pragma once

// Cryptors of the WinZip AES entry scheme (crypt types 2, 3, 4): salt and
// verifier in front, data encrypted in place, a 10-byte tag behind.

#include <cstdint>

#include "crypto/DeCryptor.h"
#include "crypto/EnCryptor.h"
#include "crypto/RandomGenerator.h"
#include "crypto/WinZipAes.h"

namespace Common {

class DeCryptorAes final : public DeCryptor {
public:
    DeCryptorAes() = default;
    ~DeCryptorAes() override;

    Bool32 PasswordMatched(std::uint32_t checkWord) override;
    // Compares the first `length` bytes of the tag, zero-extended to 16 bytes;
    // a length of 0 matches and a length above 16 never does.
    Bool32 VerifyTrailer(const std::uint8_t* bytes, std::uint32_t length) override;
    // Type 3 selects AES-192, type 4 AES-256, every other type AES-128.
    void SetType(std::uint32_t cryptType) override;
    std::uint32_t Decrypt(std::uint8_t* buffer, std::uint32_t length, std::uint8_t** out, Bool32 final) override;
    // Answers 1 even for a wrong password, which shows in PasswordMatched
    // alone; a header too short for salt and verifier gives 512.
    Base::ResultWord Init(const char* password, std::uint32_t passwordLength, std::uint32_t checkValue,
                          const std::uint8_t* header, std::uint32_t headerLength, std::uint32_t flag) override;

private:
    std::uint8_t strength_ = 1;
    Crypto::EntryCipher cipher_{};
    std::uint8_t salt_[16] = {};
    Bool32 verifierMatched_ = 0;
    std::uint8_t tag_[16] = {};
    bool tagFinished_ = false;
};

class EnCryptorAes final : public EnCryptor {
public:
    EnCryptorAes() = default;
    ~EnCryptorAes() override;

    std::uint32_t Encrypt(std::uint8_t* buffer, std::uint32_t length, std::uint8_t** out, Bool32 final) override;
    void GetHeader(std::uint8_t* destination, std::uint8_t& length) override;
    void GetTrailer(std::uint8_t* destination, std::uint8_t& length) override;
    void SetType(std::uint32_t cryptType) override;
    // Draws a fresh salt; 0 for a password of more than 128 bytes.
    Base::ResultWord Init(const char* password, std::uint32_t passwordLength, std::uint32_t checkValue) override;

private:
    Crypto::EntryCipher cipher_{};
    Crypto::RandomPool pool_{};
    std::uint8_t salt_[16] = {};
    std::uint8_t strength_ = 1;
    std::uint8_t verifier_[Crypto::kEntryCipherVerifierSize] = {};
    std::uint8_t tag_[Crypto::kEntryCipherTagSize] = {};
    bool tagFinished_ = false;
};

} // namespace Common
