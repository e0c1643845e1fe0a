/*
 * Applies the traditional ZIP stream cipher to entry data in place. Init sets up keys_ while
 * reading or making the encrypted header, and the data calls carry on from that state, so chunks
 * must be passed in order and only once. The reader judges a password by one decrypted header
 * byte, and no tag follows the data.
 */
#include "crypto/CryptorKeyBaseXor.h"

#include <cstring>

namespace Common {

DeCryptorKeyBaseXor::~DeCryptorKeyBaseXor()
{
    WipeSecret(&keys_, sizeof(keys_));
    WipeSecret(plainHeader_, sizeof(plainHeader_));
}

Bool32 DeCryptorKeyBaseXor::PasswordMatched(std::uint32_t checkWord)
{
    if (!PasswordUsable() || !headerRead_)
        return 0;
    if (HeaderMatches(checkWord))
        return 1;
    // headerRead_ is tested again because a repeated Init clears it and sets it only on success.
    return TryOtherPasswordForm() && headerRead_ && HeaderMatches(checkWord) ? 1 : 0;
}

// The last header byte is compared with the top byte of checkValue_ or the second byte of
// checkWord: 0x12345678 gives 0x12, and 0xABCD gives 0xAB. A single byte lets about one wrong
// password in 256 through.
bool DeCryptorKeyBaseXor::HeaderMatches(std::uint32_t checkWord) const
{
    const std::uint8_t expected = checkSource_ != 0 ? std::uint8_t(checkValue_ >> 24) : std::uint8_t(checkWord >> 8);
    return plainHeader_[Crypto::kKeyBaseXorHeaderSize - 1] == expected;
}

std::uint32_t DeCryptorKeyBaseXor::Decrypt(std::uint8_t* buffer, std::uint32_t length, std::uint8_t** out, Bool32)
{
    if (!buffer)
        return 0;
    Crypto::KeyBaseXorDecrypt(buffer, length, keys_);
    if (out)
        *out = buffer;
    return length;
}

Base::ResultWord DeCryptorKeyBaseXor::Init(const char* password, std::uint32_t passwordLength,
                                           std::uint32_t checkValue, const std::uint8_t* header,
                                           std::uint32_t headerLength, std::uint32_t)
{
    // Cleared first, so that after a refused header PasswordMatched answers 0 instead of testing
    // stale plainHeader_ bytes.
    headerRead_ = false;
    checkValue_ = checkValue;
    if (!header || headerLength < Crypto::kKeyBaseXorHeaderSize || (!password && passwordLength != 0))
        return Base::Result::BadArgument;
    Crypto::KeyBaseXorReadHeader(password, passwordLength, header, plainHeader_, keys_);
    headerRead_ = true;
    return Base::Result::Success;
}

EnCryptorKeyBaseXor::~EnCryptorKeyBaseXor()
{
    WipeSecret(&keys_, sizeof(keys_));
}

std::uint32_t EnCryptorKeyBaseXor::Encrypt(std::uint8_t* buffer, std::uint32_t length, std::uint8_t** out, Bool32)
{
    if (!buffer)
        return 0;
    Crypto::KeyBaseXorEncrypt(buffer, length, keys_);
    if (out)
        *out = buffer;
    return length;
}

void EnCryptorKeyBaseXor::GetHeader(std::uint8_t* destination, std::uint8_t& length)
{
    if (destination)
        std::memcpy(destination, header_, sizeof(header_));
    length = std::uint8_t(sizeof(header_));
}

void EnCryptorKeyBaseXor::GetTrailer(std::uint8_t*, std::uint8_t& length)
{
    length = 0;
}

Base::ResultWord EnCryptorKeyBaseXor::Init(const char* password, std::uint32_t passwordLength,
                                           std::uint32_t checkValue)
{
    if (!password && passwordLength != 0)
        return Base::Result::BadArgument;
    // Fills header_ for GetHeader and leaves keys_ ready for the first Encrypt call, so Init has
    // to precede both.
    Crypto::KeyBaseXorMakeHeader(password, passwordLength, checkValue, header_, keys_);
    return Base::Result::Success;
}

} // namespace Common
