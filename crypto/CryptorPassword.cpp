#include "crypto/CryptorPassword.h"

#include <windows.h>

#include <cstring>

namespace Common {
namespace {

// Converts into `out` with the given code page; false when the system refuses
// or the bytes and their terminator do not fit.
bool Convert(unsigned codePage, unsigned flags, const wchar_t* password, std::uint32_t characters,
             PasswordBytes& out)
{
    std::memset(&out, 0, sizeof(out));
    if (characters == 0)
        return true;
    if (!password || characters > kPasswordBufferSize)
        return false;
    const int written = WideCharToMultiByte(codePage, flags, password, int(characters), out.text,
                                            int(kPasswordBufferSize - 1), nullptr, nullptr);
    if (written <= 0) {
        // Also the answer for a form that needs the whole buffer or more.
        WipeSecret(&out, sizeof(out));
        return false;
    }
    out.length = std::uint32_t(written);
    return true;
}

} // namespace

bool MakeExactAnsiPassword(const wchar_t* password, std::uint32_t characters, PasswordBytes& out)
{
    // The plain conversion gives the bytes earlier versions derived keys from;
    // converting them back tells whether they stand for this text alone.
    // The round trip works for every ANSI code page, including double-byte and
    // UTF-8 ones, where the flags that report a default character do not.
    if (!Convert(CP_ACP, 0, password, characters, out))
        return false;
    if (characters == 0)
        return true;

    wchar_t back[kPasswordBufferSize];
    const int backLength = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, out.text, int(out.length), back,
                                               int(kPasswordBufferSize));
    const bool exact = backLength == int(characters) &&
                       std::memcmp(back, password, characters * sizeof(wchar_t)) == 0;
    WipeSecret(back, sizeof(back));
    if (!exact)
        WipeSecret(&out, sizeof(out));
    return exact;
}

bool MakeUtf8Password(const wchar_t* password, std::uint32_t characters, PasswordBytes& out)
{
    return Convert(CP_UTF8, WC_ERR_INVALID_CHARS, password, characters, out);
}

bool SamePasswordBytes(const PasswordBytes& a, const PasswordBytes& b)
{
    return a.length == b.length && std::memcmp(a.text, b.text, a.length) == 0;
}

void WipeSecret(void* data, std::size_t size)
{
    SecureZeroMemory(data, size);
}

bool EqualSecret(const std::uint8_t* a, const std::uint8_t* b, std::size_t size)
{
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < size; ++i)
        difference |= std::uint8_t(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace Common
