#pragma once

// Abstract decryptor of one encrypted entry. The engine hands it the user's
// password and the entry's stored header, asks whether the password was right
// (asking the user again while it was not), passes the entry's data through in
// chunks and finally checks the stored trailer.

#include <cstdint>
#include <vector>

#include "crypto/Cryptor.h"
#include "crypto/CryptorPassword.h"
#include "platform/ResultWords.h"

namespace Common {

class DeCryptor {
public:
    DeCryptor() = default;
    DeCryptor(const DeCryptor&) = delete;
    DeCryptor& operator=(const DeCryptor&) = delete;

    // Virtual operations, in slot order.
    virtual ~DeCryptor();
    // Whether the password of the last Init was right. For ZIP traditional
    // entries without a check-source mark the answer needs the entry's 16-bit
    // check word; the other classes ignore the argument.
    virtual Bool32 PasswordMatched(std::uint32_t checkWord) = 0;
    // Whether the stored trailer equals the tag computed over the data.
    virtual Bool32 VerifyTrailer(const std::uint8_t* bytes, std::uint32_t length);
    virtual void SetType(std::uint32_t cryptType);
    // Returns the plaintext bytes produced and, when `out` is given, where
    // they lie: in place, or in the cryptor's own buffer.
    virtual std::uint32_t Decrypt(std::uint8_t* buffer, std::uint32_t length, std::uint8_t** out, Bool32 final) = 0;
    virtual Base::ResultWord Init(const char* password, std::uint32_t passwordLength, std::uint32_t checkValue,
                                  const std::uint8_t* header, std::uint32_t headerLength, std::uint32_t flag);
    virtual void Unused();

    // Converts the UTF-16 password (without terminator) and runs Init. The
    // exact ANSI bytes are tried first, as earlier versions wrote them; when
    // the verifier rejects them and the UTF-8 bytes differ, PasswordMatched
    // runs Init again with those, which other archivers write. A password
    // that has no lossless form within 519 bytes gives 512 and never matches.
    Base::ResultWord InitWithPassword(const wchar_t* password, std::uint32_t characters, std::uint32_t checkValue,
                                      const std::uint8_t* header, std::uint32_t headerLength, std::uint32_t flag);

protected:
    // For PasswordMatched: false while the last password could not be used.
    bool PasswordUsable() const { return !passwordRefused_; }
    // For PasswordMatched after a rejection: runs Init with the other byte
    // form of the password when one is waiting; true when it did.
    bool TryOtherPasswordForm();

    std::uint32_t checkSource_ = 0; // read by the ZIP traditional decryptor only

private:
    void ForgetOtherForm();

    PasswordBytes otherForm_{};
    bool otherFormWaiting_ = false;
    bool passwordRefused_ = false;
    std::uint32_t checkValue_ = 0;
    std::vector<std::uint8_t> header_;
};

} // namespace Common
