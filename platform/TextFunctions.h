#pragma once
// Text helpers of the platform layer: code-page conversions, case handling,
// trimming, printf-style formatting, the "|"-list tokenizer and the saved-space
// percentage. All text is UTF-16 unless a function says otherwise.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ResultWords.h"

namespace Base {

// The conversions answer Result::Success, or Result::BadArgument when the
// system cannot convert the text.

// Wide text to the ANSI code page. A length of -1 converts up to and including
// the terminator, which then stays as the last character of `out`.
ResultWord ToAnsiString(std::string& out, const wchar_t* text, int length);

// Bytes the text needs in `codePage` (the sizing call alone); 0 on failure.
int GetNarrowLength(unsigned codePage, const wchar_t* text, int length);

// Wide text to UTF-8, up to the first zero character.
void ToUtf8String(std::wstring_view text, std::string& out);

// Narrow text of unrecorded encoding to wide text: UTF-8 when the bytes are
// valid UTF-8, else the ANSI code page; the result is brought to NFC when the
// normalisation library is present. A length of -1 reads up to the first zero.
ResultWord ToWideString(std::wstring& out, const char* bytes, int length);

// Same length and equal after upper-casing a-z (the C locale's toupper).
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
std::wstring& MakeLower(std::wstring& text);

// Only U+0020 counts as space.
std::wstring& TrimLeft(std::wstring& text);
std::wstring& TrimRight(std::wstring& text);
std::wstring& Trim(std::wstring& text);

std::size_t ReplaceChar(std::wstring& text, wchar_t from, wchar_t to);

// Formats into a buffer of 2048 characters; longer results are cut to 2047.
// Microsoft conventions: %s takes a wide text, %S a narrow one.
void FormatString(std::wstring& out, const wchar_t* format, ...);

// Space saved in percent, 0 to 99: an entry that shrinks to nothing shows 99.
int SavedPercent(std::uint64_t packed, std::uint64_t unpacked);

// Splits a "|"-separated list; empty pieces give no token. The text is
// referenced, not copied, and must outlive the tokenizer.
class StringTokenizer {
public:
    explicit StringTokenizer(const std::wstring& text);
    // The tokenizer reads the caller's text as it goes: a temporary would be
    // gone by the first Next().
    explicit StringTokenizer(std::wstring&& text) = delete;

    bool HasCurrent() const { return index_ < ranges_.size(); }
    void Next();
    const std::wstring& Current() const { return current_; }
    std::uint32_t Index() const { return index_; }

private:
    void LoadCurrent();

    const std::wstring& text_;
    std::wstring current_;
    std::uint32_t index_ = 0;
    std::uint32_t delimiterLength_ = 1;
    // (first, last) character positions, both inclusive.
    std::vector<std::pair<std::size_t, std::size_t>> ranges_;
};

} // namespace Base
