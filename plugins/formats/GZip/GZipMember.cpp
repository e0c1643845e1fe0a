/*
 * Turns the raw bytes around a Deflate stream into header and trailer structs, and derives an
 * entry name from the archive's path. The parser moves one position through the optional fields in
 * their fixed order, each present only when its flag is set, and that position ends as the
 * header's length. It keeps nothing between calls, so a caller that gets Truncated starts again
 * with a longer buffer. The CRC check relies on a header parsed from the same bytes.
 */
#include "plugins/formats/GZip/GZipMember.h"

#include <zlib.h>

namespace GZip {

namespace {

std::uint32_t U32(const std::uint8_t* bytes)
{
    // Each byte is widened before its shift: a byte of 0x80 or more moved up 24 bits would not fit
    // a signed int.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// A zero-terminated ISO 8859-1 string from the position on; false when the bytes end first.
bool ReadLatin1(const std::uint8_t* bytes, std::size_t count, std::size_t& at, std::wstring& text)
{
    text.clear();
    for (; at < count; ++at) {
        if (bytes[at] == 0) {
            ++at;
            return true;
        }
        // ISO 8859-1 codes equal the first 256 of Unicode, so widening the byte is the whole
        // conversion.
        text.push_back(static_cast<wchar_t>(bytes[at]));
    }
    return false;
}

// Folds only ASCII letters of a; b must already be in lower case.
bool EqualsIgnoringCase(const std::wstring& a, const wchar_t* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        wchar_t x = a[i];
        if (x >= L'A' && x <= L'Z')
            x = static_cast<wchar_t>(x - L'A' + L'a');
        if (x != b[i])
            return false;
    }
    return i == a.size() && !b[i];
}

}  // namespace

bool LooksLikeMember(const std::uint8_t* bytes, std::size_t count)
{
    return count >= 4 && bytes[0] == kId1 && bytes[1] == kId2 && bytes[2] == kMethodDeflate &&
           (bytes[3] & kFlagsReserved) == 0;
}

ParseResult ParseMemberHeader(const std::uint8_t* bytes, std::size_t count, MemberHeader& header)
{
    // A Truncated result can leave some fields filled, so every attempt starts from defaults.
    header = MemberHeader();
    // Below four bytes only the first is judged; no bytes at all count as Truncated.
    if (count < 4)
        return count >= 1 && bytes[0] != kId1 ? ParseResult::NotGZip : ParseResult::Truncated;
    if (!LooksLikeMember(bytes, count))
        return ParseResult::NotGZip;
    if (count < kFixedHeaderSize)
        return ParseResult::Truncated;
    header.flags = bytes[3];
    header.modificationTime = U32(bytes + 4);
    header.extraFlags = bytes[8];
    header.operatingSystem = bytes[9];
    std::size_t at = kFixedHeaderSize;
    if (header.flags & kFlagExtra) {
        // The position never passes count, so this subtraction cannot wrap.
        if (count - at < 2)
            return ParseResult::Truncated;
        const std::size_t extraLength = static_cast<std::size_t>(bytes[at]) | static_cast<std::size_t>(bytes[at + 1]) << 8;
        at += 2;
        if (count - at < extraLength)
            return ParseResult::Truncated;
        at += extraLength;
    }
    if ((header.flags & kFlagName) && !ReadLatin1(bytes, count, at, header.name))
        return ParseResult::Truncated;
    if ((header.flags & kFlagComment) && !ReadLatin1(bytes, count, at, header.comment))
        return ParseResult::Truncated;
    if (header.flags & kFlagHeaderCrc) {
        if (count - at < 2)
            return ParseResult::Truncated;
        header.headerCrc = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
        at += 2;
    }
    header.length = at;
    return ParseResult::Parsed;
}

bool HeaderCrcMatches(const std::uint8_t* bytes, const MemberHeader& header)
{
    if (!(header.flags & kFlagHeaderCrc))
        return true;
    // The CRC's own two bytes end the header and are left out: a 12-byte header is summed over 10.
    const uLong crc = crc32(0, bytes, static_cast<uInt>(header.length - 2));
    return static_cast<std::uint16_t>(crc & 0xFFFF) == header.headerCrc;
}

MemberTrailer ParseTrailer(const std::uint8_t* bytes)
{
    MemberTrailer trailer;
    trailer.crc = U32(bytes);
    trailer.sizeModulo = U32(bytes + 4);
    return trailer;
}

std::wstring NameFromArchiveName(const std::wstring& archivePath)
{
    const std::size_t slash = archivePath.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? archivePath : archivePath.substr(slash + 1);
    const std::size_t dot = name.rfind(L'.');
    // A leading dot starts no extension: ".gz" stays whole, while "a.tar.gz" becomes "a.tar".
    if (dot == std::wstring::npos || dot == 0)
        return name;
    const std::wstring extension = name.substr(dot + 1);
    name.resize(dot);
    if (EqualsIgnoringCase(extension, L"tgz") || EqualsIgnoringCase(extension, L"taz"))
        name += L".tar";
    return name;
}

}  // namespace GZip
