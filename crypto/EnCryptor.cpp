/*
 * Supplies an encryptor's defaults (no header, no trailer, Init not handled) and the password
 * conversion that leads into the derived class's Init.
 */
#include "crypto/EnCryptor.h"

#include "crypto/CryptorPassword.h"

namespace Common {

EnCryptor::~EnCryptor() = default;

void EnCryptor::GetHeader(std::uint8_t*, std::uint8_t& length)
{
    length = 0;
}

void EnCryptor::GetTrailer(std::uint8_t*, std::uint8_t& length)
{
    length = 0;
}

void EnCryptor::SetType(std::uint32_t) {}

void EnCryptor::Reserve(std::uint32_t) {}

Base::ResultWord EnCryptor::Init(const char*, std::uint32_t, std::uint32_t)
{
    return Base::Result::NotHandled;
}

void EnCryptor::Unused() {}

Base::ResultWord EnCryptor::InitWithPassword(const wchar_t* password, std::uint32_t characters,
                                             std::uint32_t checkValue)
{
    PasswordBytes bytes;
    // UTF-8 is tried only when the ANSI form fails, and overwrites it in the same buffer. If both
    // fail, Init never runs.
    if (!MakeExactAnsiPassword(password, characters, bytes) && !MakeUtf8Password(password, characters, bytes))
        return Base::Result::BadArgument;
    const Base::ResultWord result = Init(bytes.text, bytes.length, checkValue);
    WipeSecret(&bytes, sizeof(bytes));
    return result;
}

} // namespace Common
