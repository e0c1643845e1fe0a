#pragma once

// Byte forms of a UTF-16 password for the cryptors. Internal to crypto/.
//
// Keys are derived from bytes, so the conversion must never be lossy: the ANSI
// code page maps characters it cannot hold to "?" or to a look-alike, and two
// different passwords would then derive the same key. The exact ANSI form is
// what earlier versions of the program wrote; UTF-8 is what other archivers
// write and the only form that holds every character.

#include <cstddef>
#include <cstdint>

namespace Common {

// The cryptors receive the bytes in a buffer of this size, zero-terminated,
// so a form of 520 bytes or more is refused.
constexpr std::size_t kPasswordBufferSize = 520;

struct PasswordBytes {
    char text[kPasswordBufferSize]; // zero behind the bytes
    std::uint32_t length;
};

// The ANSI code page's bytes, only when they convert back to exactly the same
// text (no default character, no best-fit substitute) and fit the buffer.
bool MakeExactAnsiPassword(const wchar_t* password, std::uint32_t characters, PasswordBytes& out);

// UTF-8 bytes; false for an unpaired surrogate (it would become U+FFFD, which
// another unpaired surrogate shares) or a form that does not fit the buffer.
bool MakeUtf8Password(const wchar_t* password, std::uint32_t characters, PasswordBytes& out);

bool SamePasswordBytes(const PasswordBytes& a, const PasswordBytes& b);

// Clears through a volatile path so the compiler cannot drop the stores.
void WipeSecret(void* data, std::size_t size);

// Equality of secret-derived bytes without an early exit, so the time taken
// does not tell how many leading bytes were right.
bool EqualSecret(const std::uint8_t* a, const std::uint8_t* b, std::size_t size);

} // namespace Common
