#pragma once

// The headers of a tar archive. Reading follows Kestrix's TAR reader rule for
// rule, so both list an archive alike: ustar and older headers, GNU long names
// and links, base-256 numbers, pax extended headers applied to the entry
// after them. Writing makes ustar headers with pax records in front where a
// name, a size or a time does not fit them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/TarHeaderFields.h"

namespace Tar {

// The header fields are read as Kestrix reads them, by the same code.
using Base::TarHeader::kBadChecksumType;
using Base::TarHeader::kBlockSize;
using Base::TarHeader::kMaxLongNameSize;
using Base::TarHeader::kMaxPaxHeaderSize;
using Base::TarHeader::ParseNumber;

inline std::uint64_t RoundUpToBlock(std::uint64_t size)
{
    return (size + kBlockSize - 1) & ~std::uint64_t(kBlockSize - 1);
}

// Sequential reading of the archive, from its start.
class TarInput {
public:
    virtual ~TarInput() = default;
    // True only when all count bytes came; atEnd tells nothing came at all.
    virtual bool Read(void* buffer, std::size_t count, bool& atEnd) = 0;
    virtual bool Skip(std::uint64_t count) = 0;
    virtual std::uint64_t Position() const = 0;
};

struct TarItem {
    std::string path;       // as stored, "/" between folders
    std::string linkName;
    std::uint64_t size = 0;
    std::int64_t time = 0;  // seconds since 1970
    std::uint8_t type = '0';
    std::uint32_t mode = 0;  // permission bits, 0 when the header had none
    std::uint64_t dataPosition = 0;
    bool sparse = false;    // GNU sparse data described in a pax header

    bool IsDirectory() const { return type == '5'; }
    bool IsSymbolicLink() const { return type == '2'; }
    bool IsHardLink() const { return type == '1'; }
};

enum class ReadStatus { Entry, End, Bad };

// One entry with its long names and pax records; End at the end block.
ReadStatus ReadEntry(TarInput& input, TarItem& item);

// Text of a name field: UTF-8 when valid, else the system's ANSI code page.
std::wstring NameText(const std::string& bytes);

// What a new entry's headers say.
struct NewEntry {
    std::string path;       // UTF-8, "/" between folders, a folder's ending in "/"
    std::uint64_t size = 0;
    std::int64_t time = 0;
    bool folder = false;
    // A file nobody may write to: stored without write permission.
    bool readOnly = false;
    // A symbolic link: no data, its target in the link name field (or a pax
    // record when it does not fit there).
    bool symbolicLink = false;
    std::string linkName;  // UTF-8, "/" between folders
};

// The pax header (when needed) and the ustar header of an entry, whole blocks.
std::vector<std::uint8_t> EntryHeaders(const NewEntry& entry);

}  // namespace Tar
