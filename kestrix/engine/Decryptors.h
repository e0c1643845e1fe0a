// Decryptors of encrypted KOB and MKT items: each decrypts the packed bytes in
// place on their way to the decoder, continuing its key stream from call to
// call. Construction checks the password against the item's stored header;
// AES and LEA throw std::runtime_error("Wrong Password") when it is wrong.
// Every key, key schedule and key-stream block is wiped when a decryptor goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/CryptorPassword.h"
#include "crypto/Lea.h"
#include "crypto/WinZipAes.h"
#include "crypto/ZipCrypto.h"
#include "kestrix/engine/EngineInterfaces.h"

namespace NKestrix {

// The byte forms to try for a typed password, in order: the ANSI code page's
// bytes when they convert back to exactly the same text, then the UTF-8 bytes
// when they differ. Never the lossy form with "?" for what the code page lacks.
// The bytes are wiped when the object goes.
class CPasswordForms {
public:
    explicit CPasswordForms(const std::wstring& password);
    ~CPasswordForms();
    CPasswordForms(const CPasswordForms&) = delete;
    CPasswordForms& operator=(const CPasswordForms&) = delete;

    std::uint32_t Count() const { return count_; }
    const char* Bytes(std::uint32_t index) const { return forms_[index].text; }
    std::uint32_t Length(std::uint32_t index) const { return forms_[index].length; }

private:
    Common::PasswordBytes forms_[2];
    std::uint32_t count_ = 0;
};

class CZipDecryptor : public TUnknown<IDecryptor> {
public:
    static constexpr std::uint32_t kHeaderSize = 12;

    CZipDecryptor(const void* password, std::size_t length);
    ~CZipDecryptor() override;

    HRESULT STDMETHODCALLTYPE Decrypt(std::uint8_t* data, std::uint32_t size) override;
    // Back to the keys as they stood right after the password.
    void Reset() { keys_ = saved_; }

private:
    Crypto::KeyBaseXorKeys keys_;
    Crypto::KeyBaseXorKeys saved_;
};

class CAESDecryptor : public TUnknown<IDecryptor> {
public:
    // header: the salt (4 * strength + 4 bytes) and the 2-byte verifier.
    CAESDecryptor(int strength, const void* password, std::size_t length, const std::uint8_t* header);
    ~CAESDecryptor() override;

    HRESULT STDMETHODCALLTYPE Decrypt(std::uint8_t* data, std::uint32_t size) override;

private:
    Crypto::EntryCipher cipher_;
};

class CLEADecryptor : public TUnknown<IDecryptor> {
public:
    CLEADecryptor(int strength, const void* password, std::size_t length, const std::uint8_t* header);
    ~CLEADecryptor() override;

    HRESULT STDMETHODCALLTYPE Decrypt(std::uint8_t* data, std::uint32_t size) override;

private:
    Crypto::LeaKey key_;
    std::uint8_t counter_[16];   // big-endian 128-bit counter of the next key-stream block
    std::uint8_t keyStream_[16];
    std::uint32_t keyStreamPosition_ = 16; // 16: used up
};

// Key schedule and verifier of the WinZip-AES key scheme; exposed for tests.
// Derives 16 * strength + 18 bytes; returns false when the verifier differs.
bool DeriveEntryKeys(int strength, const void* password, std::size_t length, const std::uint8_t* header,
                     std::uint8_t* encryptionKey);

} // namespace NKestrix
