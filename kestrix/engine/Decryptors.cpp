/*
 * Turns a typed password into candidate byte strings and builds from one of them the key state of
 * a stream decryptor. The AES and LEA constructors take the item's salt and verifier and throw on
 * a mismatch, while the Zip constructor only sets up keys and reports nothing about the password.
 * Decrypt then changes the caller's buffer in place and advances the object's state, so an item's
 * bytes must be passed in order, in pieces of whatever size.
 */
#include "kestrix/engine/Decryptors.h"

#include <cstring>
#include <stdexcept>

#include "crypto/LeaModes.h"
#include "crypto/Pbkdf2.h"

namespace NKestrix {

using Common::WipeSecret;

CPasswordForms::CPasswordForms(const std::wstring& password)
{
    const auto characters = std::uint32_t(password.size());
    if (Common::MakeExactAnsiPassword(password.c_str(), characters, forms_[count_]))
        ++count_;
    // When the ANSI form failed, count_ is still 0 and UTF-8 goes into slot 0 with nothing to
    // compare. For a plain ASCII password both forms match, so the second stays uncounted and
    // Count() is 1.
    if (Common::MakeUtf8Password(password.c_str(), characters, forms_[count_]) &&
        (count_ == 0 || !Common::SamePasswordBytes(forms_[0], forms_[count_])))
        ++count_;
}

CPasswordForms::~CPasswordForms() { WipeSecret(forms_, sizeof(forms_)); }

CZipDecryptor::CZipDecryptor(const void* password, std::size_t length)
{
    Crypto::KeyBaseXorInitKeys(password, length, keys_);
    // Decrypting changes keys_, so this copy lets Reset() start again without the password.
    saved_ = keys_;
}

CZipDecryptor::~CZipDecryptor()
{
    WipeSecret(&keys_, sizeof(keys_));
    WipeSecret(&saved_, sizeof(saved_));
}

HRESULT CZipDecryptor::Decrypt(std::uint8_t* data, std::uint32_t size)
{
    Crypto::KeyBaseXorDecrypt(data, size, keys_);
    return S_OK;
}

bool DeriveEntryKeys(int strength, const void* password, std::size_t length, const std::uint8_t* header,
                     std::uint8_t* encryptionKey)
{
    const std::size_t saltSize = Crypto::EntryCipherSaltSize(strength);
    const std::size_t keySize = Crypto::EntryCipherKeySize(strength);
    // Holds the encryption key, an equally long authentication key and the 2-byte verifier: 32 +
    // 32 + 2 = 66 bytes at strength 3, the largest case.
    std::uint8_t derived[2 * 32 + 2];
    Crypto::DeriveKey(password, length, header, saltSize, derived, 2 * keySize + 2);
    const bool matched = Common::EqualSecret(derived + 2 * keySize, header + saltSize, 2);
    // On a mismatch encryptionKey is left unwritten, so the caller must not use it.
    if (matched)
        std::memcpy(encryptionKey, derived, keySize);
    WipeSecret(derived, sizeof(derived));
    return matched;
}

CAESDecryptor::CAESDecryptor(int strength, const void* password, std::size_t length, const std::uint8_t* header)
{
    std::memset(&cipher_, 0, sizeof(cipher_));
    if (length > Crypto::kEntryCipherMaxPassword || strength < 1 || strength > 3)
        throw std::runtime_error("Wrong Password");
    std::uint8_t verifier[Crypto::kEntryCipherVerifierSize];
    Crypto::EntryCipherInit(password, length, header, strength, verifier, cipher_);
    if (!Common::EqualSecret(verifier, header + Crypto::EntryCipherSaltSize(strength), sizeof(verifier))) {
        // A throwing constructor never runs its own destructor, so the key state has to be wiped
        // here.
        WipeSecret(&cipher_, sizeof(cipher_));
        throw std::runtime_error("Wrong Password");
    }
}

CAESDecryptor::~CAESDecryptor() { WipeSecret(&cipher_, sizeof(cipher_)); }

HRESULT CAESDecryptor::Decrypt(std::uint8_t* data, std::uint32_t size)
{
    // The authentication key is not used: each block's CRC-32 guards the data.
    Crypto::EntryCipherXor(data, size, cipher_);
    return S_OK;
}

CLEADecryptor::CLEADecryptor(int strength, const void* password, std::size_t length, const std::uint8_t* header)
{
    std::memset(&key_, 0, sizeof(key_));
    std::memset(counter_, 0, sizeof(counter_));
    std::memset(keyStream_, 0, sizeof(keyStream_));
    // Only the low two bits count: 5 is taken as 1, while 4 becomes 0 and is refused.
    strength &= 3;
    if (strength == 0)
        throw std::runtime_error("Wrong Password");
    std::uint8_t key[32];
    if (!DeriveEntryKeys(strength, password, length, header, key))
        throw std::runtime_error("Wrong Password");
    Crypto::LeaExpandKey(&key_, key, std::uint32_t(Crypto::EntryCipherKeySize(strength)));
    WipeSecret(key, sizeof(key));
}

CLEADecryptor::~CLEADecryptor()
{
    WipeSecret(&key_, sizeof(key_));
    WipeSecret(counter_, sizeof(counter_));
    WipeSecret(keyStream_, sizeof(keyStream_));
}

HRESULT CLEADecryptor::Decrypt(std::uint8_t* data, std::uint32_t size)
{
    if (key_.rounds == 0)
        return E_FAIL;
    while (size > 0) {
        // Whole blocks may take the fast path only once the buffered key stream is used up. From a
        // fresh start, 20 bytes go as 16 here and 4 from a buffered block, whose other 12 serve
        // the next call first.
        if (keyStreamPosition_ == 16) {
            const std::uint32_t whole = size & ~15u;
            if (whole != 0) {
                // Counter mode of the cipher library: the counter advances
                // after each whole block, so the next call continues it.
                Crypto::LeaCtrDecrypt(data, data, whole, counter_, &key_);
                data += whole;
                size -= whole;
                continue;
            }
            Crypto::LeaEncryptBlock(&key_, counter_, keyStream_);
            // Adds one from the last byte, carrying into the byte before only when a byte wraps
            // from 255 to 0.
            for (int i = 15; i >= 0; --i)
                if (++counter_[i] != 0)
                    break;
            keyStreamPosition_ = 0;
        }
        const std::uint32_t take = size < 16 - keyStreamPosition_ ? size : 16 - keyStreamPosition_;
        for (std::uint32_t i = 0; i < take; ++i)
            data[i] ^= keyStream_[keyStreamPosition_ + i];
        keyStreamPosition_ += take;
        data += take;
        size -= take;
    }
    return S_OK;
}

} // namespace NKestrix
