/*
 * Turns the byte layouts of ZIP records into structs and back, and converts between the time
 * formats the records use. Bounds checks sit in ByteReader::Take, which the reader's other calls
 * go through, so the parsers above it can read a group of values and test for failure once. Each
 * record type has one Fields list, which ReadRecord and WriteRecord walk after the signature.
 * Extra blocks are walked as id, length and body, and each recognised body gets its own reader, so
 * a wrong length inside it cannot run into the next field. The time functions meet in 100 ns ticks
 * since 1601, because the Windows calendar calls work on those.
 */
#include "plugins/formats/Zip/ZipRecords.h"

#include <windows.h>

#include <concepts>
#include <type_traits>

namespace Zip {

std::uint8_t ByteReader::U8() noexcept
{
    const std::uint8_t* p = Take(1);
    return p ? p[0] : 0;
}

std::uint16_t ByteReader::U16() noexcept
{
    const std::uint8_t* p = Take(2);
    // The low byte comes first: the bytes 50 4B give 0x4B50.
    return p ? static_cast<std::uint16_t>(p[0] | (p[1] << 8)) : 0;
}

std::uint32_t ByteReader::U32() noexcept
{
    const std::uint8_t* p = Take(4);
    return p ? GetU32(p) : 0;
}

std::uint64_t ByteReader::U64() noexcept
{
    const std::uint8_t* p = Take(8);
    // The low half is stored first; the high half is widened before the shift, since shifting a
    // 32-bit value by 32 is undefined.
    return p ? (GetU32(p) | (static_cast<std::uint64_t>(GetU32(p + 4)) << 32)) : 0;
}

// Failure is sticky: after one short read, later calls return null too, even for n = 0. Nothing is
// consumed in part, so with 3 bytes left a U32 yields 0 rather than a mix of real and missing
// bytes.
const std::uint8_t* ByteReader::Take(std::size_t n) noexcept
{
    // position_ never exceeds size_, so the subtraction cannot wrap, whereas position_ + n could
    // for a huge n.
    if (failed_ || n > size_ - position_) {
        failed_ = true;
        // Moving to the end makes Remaining() 0, which also ends the loops that test only
        // Remaining().
        position_ = size_;
        return nullptr;
    }
    const std::uint8_t* p = data_ + position_;
    position_ += n;
    return p;
}

void ByteWriter::U16(std::uint16_t value)
{
    out_.push_back(static_cast<std::uint8_t>(value));
    out_.push_back(static_cast<std::uint8_t>(value >> 8));
}

void ByteWriter::U32(std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out_.push_back(static_cast<std::uint8_t>(value >> shift));
}

void ByteWriter::U64(std::uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8)
        out_.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The source must not lie inside the output vector, because the insert may reallocate it. A count
// of 0 adds nothing, and data may then be null.
void ByteWriter::Bytes(const void* data, std::size_t n)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (n)
        out_.insert(out_.end(), p, p + n);
}

// The Put functions check no bounds and grow nothing: the caller guarantees 2, 4 or 8 writable
// bytes at the address.
void PutU16(std::uint8_t* at, std::uint16_t value) noexcept
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::uint8_t* at, std::uint32_t value) noexcept
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutU64(std::uint8_t* at, std::uint64_t value) noexcept
{
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* at) noexcept
{
    // Each byte is widened to unsigned first; a plain at[3] << 24 would be done in int and reach
    // its sign bit for values from 0x80.
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

namespace {

// One field of a record, read or written at its own width.
struct FieldReader {
    // A reference, because Fields takes the functor by value: its copies must all advance the same
    // reader.
    ByteReader& reader;

    template <class Value>
    void operator()(Value& value) const
    {
        // The width of the struct member decides how many bytes are consumed, so changing a
        // member's type changes the file layout. A one-byte member stops the build here.
        static_assert(sizeof(Value) == 2 || sizeof(Value) == 4 || sizeof(Value) == 8);
        if constexpr (sizeof(Value) == 2)
            value = reader.U16();
        else if constexpr (sizeof(Value) == 4)
            value = reader.U32();
        else
            value = reader.U64();
    }
};

struct FieldWriter {
    ByteWriter& writer;

    // Takes the value by copy, so it also accepts the members of the const record that WriteRecord
    // passes.
    template <class Value>
    void operator()(Value value) const
    {
        static_assert(sizeof(Value) == 2 || sizeof(Value) == 4 || sizeof(Value) == 8);
        if constexpr (sizeof(Value) == 2)
            writer.U16(value);
        else if constexpr (sizeof(Value) == 4)
            writer.U32(value);
        else
            writer.U64(value);
    }
};

// The fields of each record behind its signature, in the order they are
// stored: one list serves reading and writing, so the two cannot disagree.

template <class Header, class Field>
    requires std::same_as<std::remove_const_t<Header>, LocalHeader>
void Fields(Header& header, Field field)
{
    // With the 4-byte signature these add up to kLocalHeaderSize: 4 + 3*2 + 4*4 + 2*2 = 30. The
    // name and the extra block follow and are not read here.
    field(header.versionNeeded);
    field(header.flags);
    field(header.method);
    field(header.dosTime);
    field(header.crc);
    field(header.packedSize);
    field(header.originalSize);
    field(header.nameLength);
    field(header.extraLength);
}

template <class Header, class Field>
    requires std::same_as<std::remove_const_t<Header>, CentralHeader>
void Fields(Header& header, Field field)
{
    // Signature included, 4 + 4*2 + 4*4 + 5*2 + 2*4 = 46 bytes, which is kCentralHeaderSize.
    field(header.versionMadeBy);
    field(header.versionNeeded);
    field(header.flags);
    field(header.method);
    field(header.dosTime);
    field(header.crc);
    field(header.packedSize);
    field(header.originalSize);
    field(header.nameLength);
    field(header.extraLength);
    field(header.commentLength);
    field(header.diskStart);
    field(header.internalAttributes);
    field(header.externalAttributes);
    field(header.localOffset);
}

template <class Record, class Field>
    requires std::same_as<std::remove_const_t<Record>, EndRecord>
void Fields(Record& record, Field field)
{
    // 4 + 4*2 + 2*4 + 2 = 22 bytes with the signature; the archive comment follows.
    field(record.disk);
    field(record.directoryDisk);
    field(record.entriesOnDisk);
    field(record.entries);
    field(record.directorySize);
    field(record.directoryOffset);
    field(record.commentLength);
}

template <class Record, class Field>
    requires std::same_as<std::remove_const_t<Record>, Zip64EndRecord>
void Fields(Record& record, Field field)
{
    // This size counts neither the signature nor itself, hence the default of 56 - 12 = 44.
    field(record.recordSize);
    field(record.versionMadeBy);
    field(record.versionNeeded);
    field(record.disk);
    field(record.directoryDisk);
    field(record.entriesOnDisk);
    field(record.entries);
    field(record.directorySize);
    field(record.directoryOffset);
}

template <class Locator, class Field>
    requires std::same_as<std::remove_const_t<Locator>, Zip64Locator>
void Fields(Locator& locator, Field field)
{
    field(locator.endRecordDisk);
    field(locator.endRecordOffset);
    field(locator.diskCount);
}

// A record: its signature, then its fields. A signature that does not
// match reads nothing more.
template <class Record>
bool ReadRecord(ByteReader& reader, std::uint32_t signature, Record& record)
{
    // The 4 signature bytes are consumed even on a mismatch, but the record stays untouched. A
    // reader with too few bytes yields 0, which matches none of the signatures.
    if (reader.U32() != signature)
        return false;
    Fields(record, FieldReader{reader});
    // On a cut-off record the members past the break have been set to 0, so the record must not be
    // used after false.
    return !reader.Failed();
}

template <class Record>
void WriteRecord(ByteWriter& writer, std::uint32_t signature, const Record& record)
{
    writer.U32(signature);
    Fields(record, FieldWriter{writer});
}

}  // namespace

bool LocalHeader::Parse(ByteReader& reader)
{
    return ReadRecord(reader, kLocalHeaderSignature, *this);
}

void LocalHeader::Write(ByteWriter& writer) const
{
    WriteRecord(writer, kLocalHeaderSignature, *this);
}

bool CentralHeader::Parse(ByteReader& reader)
{
    return ReadRecord(reader, kCentralHeaderSignature, *this);
}

void CentralHeader::Write(ByteWriter& writer) const
{
    WriteRecord(writer, kCentralHeaderSignature, *this);
}

bool EndRecord::Parse(ByteReader& reader)
{
    return ReadRecord(reader, kEndSignature, *this);
}

void EndRecord::Write(ByteWriter& writer) const
{
    WriteRecord(writer, kEndSignature, *this);
}

bool Zip64EndRecord::Parse(ByteReader& reader)
{
    return ReadRecord(reader, kZip64EndSignature, *this);
}

void Zip64EndRecord::Write(ByteWriter& writer) const
{
    WriteRecord(writer, kZip64EndSignature, *this);
}

bool Zip64Locator::Parse(ByteReader& reader)
{
    return ReadRecord(reader, kZip64LocatorSignature, *this);
}

void Zip64Locator::Write(ByteWriter& writer) const
{
    WriteRecord(writer, kZip64LocatorSignature, *this);
}

namespace {

// The reader is a copy, so the caller's position does not move. The body holds tagged attributes
// behind 4 reserved bytes; those other than tag 1 are stepped over by their size.
void ParseNtfs(ByteReader field, ExtraFields& out)
{
    field.Skip(4);  // reserved
    while (field.Remaining() >= 4) {
        const std::uint16_t tag = field.U16();
        const std::uint16_t size = field.U16();
        const std::uint8_t* body = field.Take(size);
        if (!body)
            return;
        // Three 8-byte times need 24 bytes; a shorter attribute is ignored whole rather than
        // filled with zeros.
        if (tag == 1 && size >= 24) {
            ByteReader times(body, size);
            out.ntfsWrite = times.U64();
            out.ntfsAccess = times.U64();
            out.ntfsCreation = times.U64();
            out.hasNtfs = true;
        }
    }
}

void ParseTimestamp(ByteReader field, ExtraFields& out)
{
    const std::uint8_t present = field.U8();
    // The central copy may list flags for times it does not carry: read what is there.
    if ((present & 1) && field.Remaining() >= 4) {
        // The cast to signed keeps times before 1970: 0xFFFFFFFF becomes -1, one second before
        // 1970.
        out.unixWrite = static_cast<std::int32_t>(field.U32());
        out.hasUnixWrite = true;
    }
    if ((present & 2) && field.Remaining() >= 4) {
        out.unixAccess = static_cast<std::int32_t>(field.U32());
        out.hasUnixAccess = true;
    }
    if ((present & 4) && field.Remaining() >= 4) {
        out.unixCreation = static_cast<std::int32_t>(field.U32());
        out.hasUnixCreation = true;
    }
}

// The field carries only the values whose header fields were all ones, without tags, so needs must
// match the header exactly. If only packedSize and localOffset are needed, bytes 0 to 7 are the
// packed size and 8 to 15 the offset; a wrong flag would shift every later value.
void ParseZip64(ByteReader field, const Zip64Needs& needs, ExtraFields& out)
{
    out.hasZip64 = true;
    if (needs.originalSize)
        out.originalSize = field.U64();
    if (needs.packedSize)
        out.packedSize = field.U64();
    if (needs.localOffset)
        out.localOffset = field.U64();
    if (needs.diskStart)
        out.diskStart = field.U32();
    // One missing value discards the whole field. The numbers in out may already be overwritten,
    // so callers must look at hasZip64 before using them.
    if (field.Failed())
        out.hasZip64 = false;
}

}  // namespace

void ParseExtraFields(const std::uint8_t* data, std::size_t size, const Zip64Needs& needs, ExtraFields& out)
{
    ByteReader reader(data, size);
    // A field needs 4 bytes for its id and length, so a tail of 1 to 3 bytes is ignored. If an id
    // occurs twice, the later field overwrites what it supplies.
    while (reader.Remaining() >= 4) {
        const std::uint16_t id = reader.U16();
        const std::uint16_t length = reader.U16();
        const std::uint8_t* body = reader.Take(length);
        if (!body)
            return;
        ByteReader field(body, length);
        switch (id) {
        case kExtraZip64:
            ParseZip64(field, needs, out);
            break;
        case kExtraNtfs:
            ParseNtfs(field, out);
            break;
        case kExtraTimestamp:
            ParseTimestamp(field, out);
            break;
        case kExtraUnicodePath:
        case kExtraUnicodeComment: {
            // One version byte and a 4-byte checksum come before the text; a version other than 1
            // is skipped. The checksum is only stored here, and DecodeStoredText compares it with
            // the name's bytes.
            if (length < 5 || field.U8() != 1)
                break;
            const std::uint32_t crc = field.U32();
            std::string text(reinterpret_cast<const char*>(body + 5), length - 5);
            if (id == kExtraUnicodePath) {
                out.hasUnicodePath = true;
                out.unicodePathCrc = crc;
                out.unicodePath = std::move(text);
            } else {
                out.hasUnicodeComment = true;
                out.unicodeCommentCrc = crc;
                out.unicodeComment = std::move(text);
            }
            break;
        }
        case kExtraAes:
        case kExtraLea: {
            // Version 2, vendor 2, strength 1 and method 2 make 7 bytes.
            if (length < 7)
                break;
            const std::uint16_t version = field.U16();
            field.Skip(2);  // vendor id
            const std::uint8_t strength = field.U8();
            const std::uint16_t method = field.U16();
            if (id == kExtraAes) {
                out.hasAes = true;
                out.aesVersion = version;
                out.aesStrength = strength;
                out.aesMethod = method;
            } else {
                out.hasLea = true;
                out.leaStrength = strength;
                out.leaMethod = method;
            }
            break;
        }
        default:
            break;
        }
    }
}

std::vector<std::uint8_t> ForeignExtraFields(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> kept;
    ByteReader reader(data, size);
    while (reader.Remaining() >= 4) {
        // Taken before the id is read, so that the copy below includes the 4-byte field header
        // along with the body.
        const std::size_t start = reader.Position();
        const std::uint16_t id = reader.U16();
        const std::uint16_t length = reader.U16();
        // A field that claims more than is left ends the walk; it and everything after it are
        // dropped, while the fields already kept are returned.
        if (!reader.Take(length))
            break;
        // These ids must stay in step with the fields written anew: one missing from the list
        // would be carried over and then appear twice.
        switch (id) {
        case kExtraZip64:
        case kExtraNtfs:
        case kExtraTimestamp:
        case kExtraUnicodePath:
        case kExtraUnicodeComment:
        case kExtraAes:
        case kExtraLea:
            break;
        default:
            kept.insert(kept.end(), data + start, data + reader.Position());
        }
    }
    return kept;
}

namespace {
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;

// The zone is read once: asking the system for it on every entry makes a
// directory of many thousand entries crawl.
const TIME_ZONE_INFORMATION* LocalZone()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // the returned pointer stays valid while the program runs.
    static const TIME_ZONE_INFORMATION zone = [] {
        TIME_ZONE_INFORMATION info = {};
        GetTimeZoneInformation(&info);
        return info;
    }();
    return &zone;
}
}  // namespace

std::int64_t FileTicksToSeconds(std::uint64_t ticks)
{
    // The cast to signed comes before the subtraction, so ticks before 1970 give negative seconds:
    // 0 ticks gives -11644473600. Fractions of a second are cut off.
    return static_cast<std::int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970;
}

std::uint64_t SecondsToFileTicks(std::int64_t seconds)
{
    // Ticks are unsigned and start at 1601, so an earlier time is held at 0 instead of wrapping to
    // a huge value.
    if (seconds < -kSecondsFrom1601To1970)
        return 0;
    return static_cast<std::uint64_t>(seconds + kSecondsFrom1601To1970) * kTicksPerSecond;
}

// Bits 25-31 hold the years since 1980, then come month, day, hour, minute and half the seconds.
// 0x586F73C5 splits into 44, 3, 15, 14, 30 and 5, which is 2024-03-15 14:30:10 local time.
std::int64_t DosTimeToSeconds(std::uint32_t dosTime)
{
    SYSTEMTIME local = {};
    local.wYear = static_cast<WORD>(1980 + ((dosTime >> 25) & 0x7F));
    local.wMonth = static_cast<WORD>((dosTime >> 21) & 0x0F);
    local.wDay = static_cast<WORD>((dosTime >> 16) & 0x1F);
    local.wHour = static_cast<WORD>((dosTime >> 11) & 0x1F);
    local.wMinute = static_cast<WORD>((dosTime >> 5) & 0x3F);
    local.wSecond = static_cast<WORD>((dosTime & 0x1F) * 2);
    // The bit fields can hold month 15, hour 31 or second 62. A day beyond the end of its month,
    // such as 30 February, passes this test and is refused by the system conversion below.
    if (local.wMonth < 1 || local.wMonth > 12 || local.wDay < 1 || local.wHour > 23 || local.wMinute > 59 ||
        local.wSecond > 59)
        return 0;
    SYSTEMTIME utc = {};
    FILETIME fileTime = {};
    if (!TzSpecificLocalTimeToSystemTime(LocalZone(), &local, &utc) || !SystemTimeToFileTime(&utc, &fileTime))
        return 0;
    const std::uint64_t ticks = (static_cast<std::uint64_t>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
    return FileTicksToSeconds(ticks);
}

std::uint32_t SecondsToDosTime(std::int64_t seconds)
{
    // 1980-01-01 00:00 is the earliest DOS time.
    constexpr std::uint32_t kEarliest = (1u << 21) | (1u << 16);
    const std::uint64_t ticks = SecondsToFileTicks(seconds);
    FILETIME fileTime = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME utc = {};
    SYSTEMTIME local = {};
    if (!FileTimeToSystemTime(&fileTime, &utc) || !SystemTimeToTzSpecificLocalTime(LocalZone(), &utc, &local))
        return kEarliest;
    if (local.wYear < 1980)
        return kEarliest;
    // Seven bits of year reach 1980 + 127 = 2107; a larger year would spill out of the 32-bit
    // word. Month, day and time are kept as they are.
    if (local.wYear > 2107)
        local.wYear = 2107;
    // Seconds are stored halved, so an odd one loses a second: 11 is stored as 5 and reads back as
    // 10.
    return (static_cast<std::uint32_t>(local.wYear - 1980) << 25) | (static_cast<std::uint32_t>(local.wMonth) << 21) |
           (static_cast<std::uint32_t>(local.wDay) << 16) | (static_cast<std::uint32_t>(local.wHour) << 11) |
           (static_cast<std::uint32_t>(local.wMinute) << 5) | (local.wSecond / 2u);
}

}  // namespace Zip
