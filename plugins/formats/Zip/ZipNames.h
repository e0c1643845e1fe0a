#pragma once

// Entry names and comments between the bytes of an archive and the program's
// wide text: UTF-8 when the header says so, the Info-ZIP Unicode extra field
// when its checksum matches the stored bytes, otherwise a code page.

#include <cstdint>
#include <string>
#include <string_view>

namespace Zip {

struct ExtraFields;

struct DecodedText {
    std::wstring text;
    bool unicode = false;  // came from UTF-8 rather than the code page
};

// Code page text to wide text; 0 stands for the system's OEM code page.
std::wstring FromCodePage(std::string_view bytes, std::uint32_t codePage);
std::wstring FromUtf8(std::string_view bytes);
// 0 and the engine's "the system's choice" (bit 31) ask for detection.
bool IsAutomaticCodePage(std::uint32_t codePage);
// Valid UTF-8 with at least one byte outside ASCII.
bool IsUtf8BeyondAscii(std::string_view bytes);
std::string ToUtf8(std::wstring_view text);

// Decodes a stored name (or comment): flagUtf8 is bit 11 of the header flags;
// unicodeCrc/unicodeText come from the Unicode extra field when hasUnicode.
// Under the automatic code page, a name that is valid UTF-8 beyond ASCII is
// read as UTF-8.
DecodedText DecodeStoredText(std::string_view bytes, bool flagUtf8, bool hasUnicode, std::uint32_t unicodeCrc,
                             const std::string& unicodeText, std::uint32_t codePage);

// The name as stored when writing, with '/' separators. utf8 tells whether the
// name had no exact form in the code page and went out as UTF-8.
struct EncodedText {
    std::string bytes;
    bool utf8 = false;
};
EncodedText EncodeText(std::wstring_view text, std::uint32_t codePage);

// What goes to SetPath: control characters (a NUL among them) become '_',
// and each component is cut to the 255 characters a file system keeps.
std::wstring PrepareEntryPath(std::wstring_view name);

}  // namespace Zip
