#pragma once

// The fields of tar headers, read one way for Mekto's Tar plug-in and
// Kestrix's TAR reader so both list an archive alike: ustar and older header
// blocks, octal and base-256 numbers, the checksum (also summed as signed
// bytes), GNU long names and links, pax extended records. The readers do
// their own I/O and hand the blocks and payloads in here.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Base::TarHeader {

inline constexpr std::size_t kBlockSize = 512;
// The type of an entry whose header checksum did not match.
inline constexpr std::uint8_t kBadChecksumType = 0x80;
// Longest GNU long name or pax header taken.
inline constexpr std::uint64_t kMaxLongNameSize = 0x4000;
inline constexpr std::uint64_t kMaxPaxHeaderSize = 0x100000;

// A number of a header field: octal text, or base-256 when the first byte has
// its top bit set. False for an invalid value; empty tells a field with no digits.
inline bool ParseNumber(const char* field, std::size_t width, std::uint64_t& value, bool& empty)
{
    value = 0;
    empty = false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(field);
    if (width != 0 && (bytes[0] & 0x80)) {
        // Base-256 (GNU): big-endian two's complement; negative values are
        // not sizes or times a reader takes.
        if (bytes[0] & 0x40)
            return false;
        std::uint64_t number = bytes[0] & 0x3F;
        for (std::size_t i = 1; i < width; ++i) {
            if (number >> 56)
                return false;
            number = number << 8 | bytes[i];
        }
        value = number;
        return true;
    }
    std::size_t i = 0;
    while (i < width && field[i] == ' ')
        ++i;
    if (i == width || field[i] == '\0') {
        empty = true;
        return true;
    }
    std::uint64_t number = 0;
    for (; i < width && field[i] != '\0'; ++i) {
        if (field[i] < '0' || field[i] > '7')
            continue;
        if (number >> 61)
            return false;
        number = number * 8 + static_cast<std::uint64_t>(field[i] - '0');
    }
    value = number;
    return number != UINT64_MAX;
}

inline std::string FieldText(const std::uint8_t* field, std::size_t width)
{
    const auto* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, width));
}

// What one header block says.
struct Fields {
    std::string name;
    std::string linkName;
    std::uint64_t size = 0;
    std::int64_t time = 0;  // seconds since 1970
    std::uint8_t type = '0';
    std::uint32_t mode = 0;  // permission bits; 0 when the field is empty or unreadable
    bool checksumMatched = true;
};

enum class BlockKind { Header, End, Bad };

// One whole header block: End for the all-zero end block, Bad for fields no
// reader takes (a checksum is only compared: a mismatch is kept in the fields).
inline BlockKind ParseBlock(const std::uint8_t* block, Fields& header)
{
    if (std::all_of(block, block + kBlockSize, [](std::uint8_t byte) { return byte == 0; }))
        return BlockKind::End;

    const auto* text = reinterpret_cast<const char*>(block);
    bool empty = false;
    header.name = FieldText(block, 100);
    // The mode only says how the file was protected: a field no number can
    // be read from is taken as empty, never as a damaged header.
    std::uint64_t mode = 0;
    header.mode = ParseNumber(text + 100, 8, mode, empty) ? static_cast<std::uint32_t>(mode & 07777) : 0;
    if (!ParseNumber(text + 124, 12, header.size, empty))
        return BlockKind::Bad;
    std::uint64_t time = 0;
    if (!ParseNumber(text + 136, 12, time, empty))
        return BlockKind::Bad;
    header.time = static_cast<std::int64_t>(time);
    header.type = block[156];
    header.linkName = FieldText(block + 157, 100);
    if (FieldText(block + 257, 6) == "ustar") {
        // Device numbers mean something for device entries only: Python's
        // tarfile leaves them empty in every other header, GNU tar in its pax
        // headers. Empty fields are taken; fields with invalid values are not.
        std::uint64_t device = 0;
        if (!ParseNumber(text + 329, 8, device, empty) || !ParseNumber(text + 337, 8, device, empty))
            return BlockKind::Bad;
        const std::string prefix = FieldText(block + 345, 155);
        if (!prefix.empty() && header.type != 'L')
            header.name = prefix + "/" + header.name;
    }

    std::uint64_t stored = 0;
    if (!ParseNumber(text + 148, 8, stored, empty) || empty || stored >= 0xFFFFFFFFull)
        return BlockKind::Bad;
    std::uint32_t sum = 0;
    std::int32_t signedSum = 0;
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        const std::uint8_t byte = (i >= 148 && i < 156) ? ' ' : block[i];
        sum += byte;
        signedSum += static_cast<std::int8_t>(byte);
    }
    // Some old writers summed the bytes as signed values.
    header.checksumMatched = stored == sum || static_cast<std::int64_t>(stored) == signedSum;
    if (header.type == 'S')
        return BlockKind::Bad;
    // Links and folders have no data, whatever their size field says.
    if (header.type == '1' || header.type == '5')
        header.size = 0;
    return BlockKind::Header;
}

// GNU long name (L) and long link (K) headers: their payload is the name.
inline bool IsLongNameHeader(const Fields& header) { return header.type == 'L' || header.type == 'K'; }
inline bool LongNameHeaderTaken(const Fields& header)
{
    return (header.name == "././@LongLink" || header.name == "@LongLink") && header.size < kMaxLongNameSize;
}

// Extended headers describe the entry after them (x) or every later entry
// (g); they are never entries of their own.
inline bool IsPaxHeader(const Fields& header) { return header.type == 'x' || header.type == 'g'; }
inline bool PaxHeaderTaken(const Fields& header) { return header.size < kMaxPaxHeaderSize; }

// Records "<length> <key>=<value>\n", the length counting the whole record.
inline bool ParsePaxRecords(const std::string& data, std::map<std::string, std::string>& pax)
{
    for (std::size_t at = 0; at < data.size();) {
        std::size_t length = 0;
        std::size_t digits = at;
        while (digits < data.size() && data[digits] >= '0' && data[digits] <= '9' && length < data.size())
            length = length * 10 + static_cast<std::size_t>(data[digits++] - '0');
        if (digits == at || digits >= data.size() || data[digits] != ' ' || length == 0 ||
            length > data.size() - at || data[at + length - 1] != '\n')
            return false;
        const std::string record = data.substr(digits + 1, at + length - 1 - (digits + 1));
        const std::size_t equals = record.find('=');
        if (equals != std::string::npos)
            pax[record.substr(0, equals)] = record.substr(equals + 1);
        at += length;
    }
    return true;
}

// What the headers in front of an entry's own header said about it.
struct EntryExtras {
    std::string longName;
    std::string longLink;
    bool haveLongName = false;
    bool haveLongLink = false;
    std::map<std::string, std::string> pax;

    // The payload of a long name header, whole blocks; the name ends at its first NUL.
    void TakeLongName(const Fields& header, std::string payload)
    {
        payload.resize(strnlen(payload.data(), static_cast<std::size_t>(header.size)));
        (header.type == 'L' ? longName : longLink) = std::move(payload);
        (header.type == 'L' ? haveLongName : haveLongLink) = true;
    }
};

// The entry's header with its long names and pax records applied; true when
// pax records describe GNU sparse data.
inline bool ApplyExtras(Fields& header, const EntryExtras& extras)
{
    if (extras.haveLongName)
        header.name = extras.longName;
    if (extras.haveLongLink)
        header.linkName = extras.longLink;
    bool sparse = false;
    for (const auto& [key, value] : extras.pax) {
        if (key == "path")
            header.name = value;
        else if (key == "linkpath")
            header.linkName = value;
        else if (key == "size" && !value.empty() && value.find_first_not_of("0123456789") == std::string::npos &&
                 value.size() < 20)
            header.size = std::stoull(value);
        else if (key == "mtime" && !value.empty())
            header.time = static_cast<std::int64_t>(std::strtod(value.c_str(), nullptr));
        else if (key.rfind("GNU.sparse.", 0) == 0)
            sparse = true;
    }
    if (sparse) {
        const auto name = extras.pax.find("GNU.sparse.name");
        if (name != extras.pax.end())
            header.name = name->second;
    }
    if (header.type == '2')
        header.size = 0;
    return sparse;
}

// The parts of a stored name after the parts already in `parts`: "." and
// empty parts left out, ".." taking one back; with `inFolder` the name's last
// part is left out (the folder it stands in). False when ".." climbs above
// the archive's top folder.
inline bool AppendNameParts(const std::wstring& name, bool inFolder, std::vector<std::wstring>& parts)
{
    std::vector<std::wstring> pieces;
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = name.find_first_of(L"/\\", start);
        if (end == std::wstring::npos)
            end = name.size();
        pieces.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    while (inFolder && !pieces.empty() && pieces.back().empty())
        pieces.pop_back();
    if (inFolder && !pieces.empty())
        pieces.pop_back();
    for (const std::wstring& piece : pieces) {
        if (piece.empty() || piece == L".")
            continue;
        if (piece != L"..") {
            parts.push_back(piece);
            continue;
        }
        if (parts.empty())
            return false;
        parts.pop_back();
    }
    return true;
}

// The entry a symbolic link stored at `linkPath` names, as the parts of its
// name from the archive's top folder. False when the target is absolute or
// climbs out of the top folder: no entry of the archive can be there, and a
// link made to it would leave the destination.
inline bool SymbolicLinkTargetParts(const std::wstring& linkPath, const std::wstring& target,
                                    std::vector<std::wstring>& parts)
{
    parts.clear();
    if (target.empty() || target[0] == L'/' || target[0] == L'\\' || (target.size() > 1 && target[1] == L':'))
        return false;
    return AppendNameParts(linkPath, true, parts) && AppendNameParts(target, false, parts) && !parts.empty();
}

}  // namespace Base::TarHeader
