#pragma once

// Abstract encryptor of one entry. The engine gives it the password, stores
// the header it makes in front of the entry's data, passes the data through in
// chunks and stores the trailer behind it.

#include <cstdint>

#include "crypto/Cryptor.h"
#include "platform/ResultWords.h"

namespace Common {

class EnCryptor {
public:
    EnCryptor() = default;
    EnCryptor(const EnCryptor&) = delete;
    EnCryptor& operator=(const EnCryptor&) = delete;

    // Virtual operations, in slot order.
    virtual ~EnCryptor();
    // Returns the ciphertext bytes produced and, when `out` is given, where
    // they lie: in place, or in the cryptor's own buffer. kCryptChunkFailed
    // when the chunk could not be encrypted; the entry must then fail.
    virtual std::uint32_t Encrypt(std::uint8_t* buffer, std::uint32_t length, std::uint8_t** out, Bool32 final) = 0;
    // Both write at most 18 bytes; a null destination asks for the length only.
    // A trailer length of 0 from a cryptor whose type has a trailer means
    // the entry's data is incomplete and the entry must fail.
    virtual void GetHeader(std::uint8_t* destination, std::uint8_t& length);
    virtual void GetTrailer(std::uint8_t* destination, std::uint8_t& length);
    virtual void SetType(std::uint32_t cryptType);
    // Prepares room for chunks of up to `length` bytes.
    virtual void Reserve(std::uint32_t length);
    virtual Base::ResultWord Init(const char* password, std::uint32_t passwordLength, std::uint32_t checkValue);
    virtual void Unused();

    // Converts the UTF-16 password (without terminator) and runs Init: the
    // ANSI bytes when they stand for this text exactly, so that earlier
    // versions still open the entry, else the UTF-8 bytes. A password that
    // has no lossless form within 519 bytes gives 512.
    Base::ResultWord InitWithPassword(const wchar_t* password, std::uint32_t characters, std::uint32_t checkValue);
};

} // namespace Common
