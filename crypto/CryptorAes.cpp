/*
 * Encrypts and decrypts archive entries in place with a password-derived cipher and authenticates
 * them with a tag. SetType has to come before Init, because the strength fixes the salt size and
 * the key. Init prepares cipher_, the data calls then advance it chunk by chunk, and the trailer
 * call closes it, so no more data may follow until another Init. On the writing side the salt and
 * verifier made by Init are handed out by GetHeader.
 */
#include "crypto/CryptorAes.h"

#include <cstring>

namespace Common {
namespace {

std::uint8_t StrengthOfType(std::uint32_t cryptType)
{
    switch (cryptType) {
    case kCryptAes192:
        return 2;
    case kCryptAes256:
        return 3;
    default:
        return 1;
    }
}

} // namespace

DeCryptorAes::~DeCryptorAes()
{
    WipeSecret(&cipher_, sizeof(cipher_));
}

// The field is read again for the answer because TryOtherPasswordForm may have changed it. A match
// rests on two verifier bytes, so about one wrong password in 65536 passes here and is left for
// the tag to expose.
Bool32 DeCryptorAes::PasswordMatched(std::uint32_t)
{
    if (!PasswordUsable())
        return 0;
    if (!verifierMatched_)
        TryOtherPasswordForm();
    return verifierMatched_;
}

Bool32 DeCryptorAes::VerifyTrailer(const std::uint8_t* bytes, std::uint32_t length)
{
    // The cipher is finished once and the tag kept, so repeated calls compare against the same
    // bytes. This happens even when length is 0.
    if (!tagFinished_) {
        Crypto::EntryCipherFinish(tag_, cipher_);
        tagFinished_ = true;
    }
    if (length == 0)
        return 1;
    if (!bytes || length > sizeof(tag_))
        return 0;
    return EqualSecret(tag_, bytes, length) ? 1 : 0;
}

void DeCryptorAes::SetType(std::uint32_t cryptType)
{
    strength_ = StrengthOfType(cryptType);
}

std::uint32_t DeCryptorAes::Decrypt(std::uint8_t* buffer, std::uint32_t length, std::uint8_t** out, Bool32)
{
    if (!buffer)
        return 0;
    Crypto::EntryCipherDecrypt(buffer, length, cipher_);
    if (out)
        *out = buffer;
    return length;
}

Base::ResultWord DeCryptorAes::Init(const char* password, std::uint32_t passwordLength, std::uint32_t,
                                    const std::uint8_t* header, std::uint32_t headerLength, std::uint32_t)
{
    // Results of an earlier entry are cleared before the argument check, so a failed Init cannot
    // leave an old match standing.
    verifierMatched_ = 0;
    tagFinished_ = false;
    std::memset(tag_, 0, sizeof(tag_));
    const std::size_t saltSize = Crypto::EntryCipherSaltSize(strength_);
    // With AES-256 the salt takes 16 bytes and the verifier 2, so a header under 18 bytes is
    // refused.
    if (!header || headerLength < saltSize + Crypto::kEntryCipherVerifierSize || (!password && passwordLength != 0))
        return Base::Result::BadArgument;

    // Salts shorter than 16 bytes leave the rest of the array zero.
    std::memset(salt_, 0, sizeof(salt_));
    std::memcpy(salt_, header, saltSize);
    std::uint8_t verifier[Crypto::kEntryCipherVerifierSize];
    // A refused password (over 128 bytes) leaves the verifier unmatched, so
    // the engine asks for another one.
    if (Crypto::EntryCipherInit(password, passwordLength, salt_, strength_, verifier, cipher_) != 0)
        return Base::Result::Success;
    verifierMatched_ = verifier[0] == header[saltSize] && verifier[1] == header[saltSize + 1];
    return Base::Result::Success;
}

EnCryptorAes::~EnCryptorAes()
{
    WipeSecret(&cipher_, sizeof(cipher_));
    Crypto::RandomPoolWipe(pool_);
}

std::uint32_t EnCryptorAes::Encrypt(std::uint8_t* buffer, std::uint32_t length, std::uint8_t** out, Bool32)
{
    if (!buffer)
        return 0;
    Crypto::EntryCipherEncrypt(buffer, length, cipher_);
    if (out)
        *out = buffer;
    return length;
}

void EnCryptorAes::GetHeader(std::uint8_t* destination, std::uint8_t& length)
{
    const std::size_t saltSize = Crypto::EntryCipherSaltSize(strength_);
    // A null destination asks for the size alone; otherwise the caller must provide room for salt
    // and verifier.
    if (destination) {
        std::memcpy(destination, salt_, saltSize);
        std::memcpy(destination + saltSize, verifier_, sizeof(verifier_));
    }
    length = std::uint8_t(saltSize + sizeof(verifier_));
}

void EnCryptorAes::GetTrailer(std::uint8_t* destination, std::uint8_t& length)
{
    if (!tagFinished_) {
        Crypto::EntryCipherFinish(tag_, cipher_);
        tagFinished_ = true;
        // The pool serves only to draw the salt in Init, so it can go once the entry is closed.
        Crypto::RandomPoolWipe(pool_);
    }
    if (destination)
        std::memcpy(destination, tag_, sizeof(tag_));
    length = std::uint8_t(sizeof(tag_));
}

void EnCryptorAes::SetType(std::uint32_t cryptType)
{
    strength_ = StrengthOfType(cryptType);
}

Base::ResultWord EnCryptorAes::Init(const char* password, std::uint32_t passwordLength, std::uint32_t)
{
    if (!password && passwordLength != 0)
        return Base::Result::BadArgument;
    tagFinished_ = false;
    std::memset(tag_, 0, sizeof(tag_));
    Crypto::RandomPoolInit(pool_);
    std::memset(salt_, 0, sizeof(salt_));
    // The salt must be drawn before EntryCipherInit, which derives the key and verifier from it.
    Crypto::RandomPoolRead(salt_, Crypto::EntryCipherSaltSize(strength_), pool_);
    if (Crypto::EntryCipherInit(password, passwordLength, salt_, strength_, verifier_, cipher_) != 0)
        return 0;
    return Base::Result::Success;
}

} // namespace Common
