/*
 * Converts text between UTF-16 and narrow encodings and holds small string helpers and a list
 * tokenizer. The conversions ask the system for the needed size first, then convert into a buffer
 * of that size. Narrow input goes through strict UTF-8 decoding, an ANSI fallback, removal of a
 * byte-order mark and NFC normalisation, in that order. Trimming and lower-casing edit the
 * caller's string in place, while the tokenizer finds its piece positions once, at construction,
 * and copies out one piece per step.
 */
#include "platform/TextFunctions.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cwctype>
#include <vector>

#include "platform/UnicodeNormalizer.h"

namespace Base {
namespace {

constexpr wchar_t kSpace = L' ';
constexpr wchar_t kListDelimiter = L'|';
constexpr size_t kFormatBufferChars = 2048;

// MB_ERR_INVALID_CHARS makes malformed bytes fail the call instead of being replaced; ToWideString
// relies on that failure to try the ANSI code page.
bool DecodeStrictUtf8(std::wstring& out, const char* bytes, int length)
{
    int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, length, nullptr, 0);
    if (size <= 0)
        return false;
    std::vector<wchar_t> buffer(static_cast<size_t>(size) + 1, L'\0');
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, length, buffer.data(), size) <= 0)
        return false;
    // With length -1 the terminator is part of the converted characters.
    out.assign(buffer.data(), static_cast<size_t>(length < 0 ? size - 1 : size));
    return true;
}

bool DecodeAnsi(std::wstring& out, const char* bytes, int length)
{
    int size = ::MultiByteToWideChar(CP_ACP, 0, bytes, length, nullptr, 0);
    if (size <= 0)
        return false;
    std::vector<wchar_t> buffer(static_cast<size_t>(size) + 1, L'\0');
    if (::MultiByteToWideChar(CP_ACP, 0, bytes, length, buffer.data(), size) <= 0)
        return false;
    out.assign(buffer.data(), static_cast<size_t>(length < 0 ? size - 1 : size));
    return true;
}

} // namespace

ResultWord ToAnsiString(std::string& out, const wchar_t* text, int length)
{
    // The system refuses a zero length, but an empty text converts to an empty text.
    if (text && length == 0) {
        out.clear();
        return Result::Success;
    }
    int size = ::WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return Result::BadArgument;
    std::string buffer(static_cast<size_t>(size), '\0');
    if (::WideCharToMultiByte(CP_ACP, 0, text, length, buffer.data(), size, nullptr, nullptr) <= 0)
        return Result::BadArgument;
    // `out` changes only here, so a failed conversion leaves the caller's old text in place.
    out = std::move(buffer);
    return Result::Success;
}

int GetNarrowLength(unsigned codePage, const wchar_t* text, int length)
{
    return ::WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
}

void ToUtf8String(std::wstring_view text, std::string& out)
{
    out.clear();
    if (text.empty())
        return;
    int length = static_cast<int>(text.size());
    int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return;
    // The extra zero ends the buffer for the assign below, which stops at the first zero
    // character.
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, buffer.data(), size, nullptr, nullptr);
    out.assign(buffer.data());
}

ResultWord ToWideString(std::wstring& out, const char* bytes, int length)
{
    if (!bytes)
        return Result::BadArgument;
    if (length == 0) {
        out.clear();
        return Result::Success;
    }
    // Decoding into a local keeps `out` untouched on failure. UTF-8 must be tried first because it
    // is the test that can reject: the bytes C3 A9 become one character, while a lone E9 is
    // malformed and goes to the ANSI code page.
    std::wstring decoded;
    if (!DecodeStrictUtf8(decoded, bytes, length) && !DecodeAnsi(decoded, bytes, length))
        return Result::BadArgument;

    // A leading byte-order mark tells the encoding; it is not part of the text.
    if (!decoded.empty() && decoded.front() == L'\xFEFF' && static_cast<unsigned char>(bytes[0]) == 0xEF)
        decoded.erase(0, 1);

    if (!IsNfc(decoded.c_str()))
        NormalizeNfc(decoded.c_str(), decoded);
    out = std::move(decoded);
    return Result::Success;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    // toupper of the C locale changes a-z only; doing that directly keeps
    // characters above 255 away from a narrow-character function.
    auto upper = [](wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; };
    // Letters outside a-z must match exactly, so "É" and "é" count as different.
    for (size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i]))
            return false;
    }
    return true;
}

std::wstring& MakeLower(std::wstring& text)
{
    // Unlike EqualsNoCase, this follows the C locale's towlower; each character maps to one
    // character, so the length stays the same.
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring& TrimLeft(std::wstring& text)
{
    size_t first = text.find_first_not_of(kSpace);
    if (first == std::wstring::npos)
        text.clear();
    else
        text.erase(0, first);
    return text;
}

std::wstring& TrimRight(std::wstring& text)
{
    size_t last = text.find_last_not_of(kSpace);
    if (last == std::wstring::npos)
        text.clear();
    else
        text.erase(last + 1);
    return text;
}

std::wstring& Trim(std::wstring& text)
{
    return TrimRight(TrimLeft(text));
}

std::size_t ReplaceChar(std::wstring& text, wchar_t from, wchar_t to)
{
    std::size_t count = 0;
    for (wchar_t& c : text) {
        if (c == from) {
            c = to;
            ++count;
        }
    }
    return count;
}

void FormatString(std::wstring& out, const wchar_t* format, ...)
{
    wchar_t buffer[kFormatBufferChars] = {};
    va_list arguments;
    va_start(arguments, format);
    // The runtime's own _vsnwprintf keeps the Microsoft meaning of %s in wide
    // formats; it leaves a cut result unterminated, hence the last slot.
    _vsnwprintf(buffer, kFormatBufferChars - 1, format, arguments);
    va_end(arguments);
    buffer[kFormatBufferChars - 1] = L'\0';
    // `out` is written only after formatting has finished, so an argument may point into its old
    // text.
    out.assign(buffer);
}

int SavedPercent(std::uint64_t packed, std::uint64_t unpacked)
{
    if (unpacked == 0 || packed >= unpacked)
        return 0;
    // The test above keeps the unsigned subtraction from wrapping and the divisor from being zero.
    double percent = static_cast<double>(unpacked - packed) * 100.0 / static_cast<double>(unpacked);
    if (percent >= 99.0)
        return 99;
    int whole = static_cast<int>(percent);
    // Rounds to nearest with an exact half going down: 335 of 1000 saves 66.5 and gives 66, 333 of
    // 1000 saves 66.7 and gives 67.
    return (percent - whole > 0.5) ? whole + 1 : whole;
}

StringTokenizer::StringTokenizer(const std::wstring& text) : text_(text)
{
    size_t start = 0;
    // For "a||bc" the ranges are (0,0) and (3,4); the empty piece at 2 fails the test below, which
    // also keeps `end - 1` from wrapping. The last piece sets `start` past the size, which ends
    // the loop.
    while (start <= text_.size()) {
        size_t end = text_.find(kListDelimiter, start);
        if (end == std::wstring::npos)
            end = text_.size();
        if (end > start)
            ranges_.emplace_back(start, end - 1);
        start = end + delimiterLength_;
    }
    LoadCurrent();
}

void StringTokenizer::Next()
{
    ++index_;
    LoadCurrent();
}

void StringTokenizer::LoadCurrent()
{
    // Past the last token the current text is empty, so Current() stays valid to call after the
    // list ends.
    if (!HasCurrent()) {
        current_.clear();
        return;
    }
    const auto& [first, last] = ranges_[index_];
    current_.assign(text_, first, last - first + 1);
}

} // namespace Base
