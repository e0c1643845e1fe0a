#pragma once

// Cryptors of ZIP traditional encryption (crypt type 1): a 12-byte encrypted
// header, no trailer, and data encrypted in place.

#include <cstdint>

#include "crypto/DeCryptor.h"
#include "crypto/EnCryptor.h"
#include "crypto/ZipCrypto.h"

namespace Common {

class DeCryptorKeyBaseXor final : public DeCryptor {
public:
    DeCryptorKeyBaseXor() = default;
    ~DeCryptorKeyBaseXor() override;

    // Compares decrypted header byte 11 with the top byte of the check value
    // when the check-source flag is set, else with the high byte of checkWord.
    Bool32 PasswordMatched(std::uint32_t checkWord) override;
    std::uint32_t Decrypt(std::uint8_t* buffer, std::uint32_t length, std::uint8_t** out, Bool32 final) override;
    // A header shorter than 12 bytes gives 512, and no password matches it.
    Base::ResultWord Init(const char* password, std::uint32_t passwordLength, std::uint32_t checkValue,
                          const std::uint8_t* header, std::uint32_t headerLength, std::uint32_t flag) override;

private:
    bool HeaderMatches(std::uint32_t checkWord) const;

    std::uint8_t plainHeader_[Crypto::kKeyBaseXorHeaderSize] = {};
    Crypto::KeyBaseXorKeys keys_{};
    std::uint32_t checkValue_ = 0;
    bool headerRead_ = false;
};

class EnCryptorKeyBaseXor final : public EnCryptor {
public:
    EnCryptorKeyBaseXor() = default;
    ~EnCryptorKeyBaseXor() override;

    std::uint32_t Encrypt(std::uint8_t* buffer, std::uint32_t length, std::uint8_t** out, Bool32 final) override;
    void GetHeader(std::uint8_t* destination, std::uint8_t& length) override;
    void GetTrailer(std::uint8_t* destination, std::uint8_t& length) override;
    // The header carries bits 16 to 31 of checkValue (the entry's CRC).
    Base::ResultWord Init(const char* password, std::uint32_t passwordLength, std::uint32_t checkValue) override;

private:
    std::uint8_t header_[Crypto::kKeyBaseXorHeaderSize] = {};
    Crypto::KeyBaseXorKeys keys_{};
};

} // namespace Common
