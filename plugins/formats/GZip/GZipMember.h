#pragma once

// The fixed parts of a gzip member: the header in front of the Deflate
// stream (with its optional extra field, name, comment and header CRC) and
// the 8-byte trailer behind it (CRC-32 and size modulo 2^32 of the data).

#include <cstddef>
#include <cstdint>
#include <string>

namespace GZip {

inline constexpr std::uint8_t kId1 = 0x1F;
inline constexpr std::uint8_t kId2 = 0x8B;
inline constexpr std::uint8_t kMethodDeflate = 8;

inline constexpr std::uint8_t kFlagText = 0x01;
inline constexpr std::uint8_t kFlagHeaderCrc = 0x02;
inline constexpr std::uint8_t kFlagExtra = 0x04;
inline constexpr std::uint8_t kFlagName = 0x08;
inline constexpr std::uint8_t kFlagComment = 0x10;
inline constexpr std::uint8_t kFlagsReserved = 0xE0;

inline constexpr std::size_t kFixedHeaderSize = 10;
inline constexpr std::size_t kTrailerSize = 8;
// The shortest member: the fixed header, an empty final Deflate block and the trailer.
inline constexpr std::size_t kSmallestMember = kFixedHeaderSize + 2 + kTrailerSize;

struct MemberHeader {
    std::uint8_t flags = 0;
    std::uint32_t modificationTime = 0;  // seconds since 1970, 0 when the writer kept none
    std::uint8_t extraFlags = 0;
    std::uint8_t operatingSystem = 0xFF;
    std::wstring name;                   // ISO 8859-1 in the file
    std::wstring comment;
    std::size_t length = 0;              // bytes up to the Deflate stream
    std::uint16_t headerCrc = 0;         // the low half of the CRC-32 of the bytes before it, when flagged
};

enum class ParseResult { Parsed, NotGZip, Truncated };

// Reads a member header from the bytes given. NotGZip when the magic, the
// method or the reserved flags are wrong; Truncated when the bytes end
// before the header does (a longer read may parse).
ParseResult ParseMemberHeader(const std::uint8_t* bytes, std::size_t count, MemberHeader& header);

// False when the header carries a CRC that its bytes do not match.
bool HeaderCrcMatches(const std::uint8_t* bytes, const MemberHeader& header);

// True when the bytes begin like a gzip member: magic, Deflate, no reserved flag.
bool LooksLikeMember(const std::uint8_t* bytes, std::size_t count);

struct MemberTrailer {
    std::uint32_t crc = 0;
    std::uint32_t sizeModulo = 0;  // the original size modulo 2^32
};

MemberTrailer ParseTrailer(const std::uint8_t* bytes);

// The name of the entry when the header names none: the archive's file name
// without its extension; ".tgz" and ".taz" give ".tar".
std::wstring NameFromArchiveName(const std::wstring& archivePath);

}  // namespace GZip
