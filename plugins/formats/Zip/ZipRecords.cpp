#include "plugins/formats/Zip/ZipRecords.h"

#include <windows.h>

namespace Zip {

std::uint8_t ByteReader::U8() noexcept
{
    const std::uint8_t* p = Take(1);
    return p ? p[0] : 0;
}

std::uint16_t ByteReader::U16() noexcept
{
    const std::uint8_t* p = Take(2);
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
    return p ? (GetU32(p) | (static_cast<std::uint64_t>(GetU32(p + 4)) << 32)) : 0;
}

const std::uint8_t* ByteReader::Take(std::size_t n) noexcept
{
    if (failed_ || n > size_ - position_) {
        failed_ = true;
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

void ByteWriter::Bytes(const void* data, std::size_t n)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (n)
        out_.insert(out_.end(), p, p + n);
}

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
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

bool LocalHeader::Parse(ByteReader& reader)
{
    if (reader.U32() != kLocalHeaderSignature)
        return false;
    versionNeeded = reader.U16();
    flags = reader.U16();
    method = reader.U16();
    dosTime = reader.U32();
    crc = reader.U32();
    packedSize = reader.U32();
    originalSize = reader.U32();
    nameLength = reader.U16();
    extraLength = reader.U16();
    return !reader.Failed();
}

void LocalHeader::Write(ByteWriter& writer) const
{
    writer.U32(kLocalHeaderSignature);
    writer.U16(versionNeeded);
    writer.U16(flags);
    writer.U16(method);
    writer.U32(dosTime);
    writer.U32(crc);
    writer.U32(packedSize);
    writer.U32(originalSize);
    writer.U16(nameLength);
    writer.U16(extraLength);
}

bool CentralHeader::Parse(ByteReader& reader)
{
    if (reader.U32() != kCentralHeaderSignature)
        return false;
    versionMadeBy = reader.U16();
    versionNeeded = reader.U16();
    flags = reader.U16();
    method = reader.U16();
    dosTime = reader.U32();
    crc = reader.U32();
    packedSize = reader.U32();
    originalSize = reader.U32();
    nameLength = reader.U16();
    extraLength = reader.U16();
    commentLength = reader.U16();
    diskStart = reader.U16();
    internalAttributes = reader.U16();
    externalAttributes = reader.U32();
    localOffset = reader.U32();
    return !reader.Failed();
}

void CentralHeader::Write(ByteWriter& writer) const
{
    writer.U32(kCentralHeaderSignature);
    writer.U16(versionMadeBy);
    writer.U16(versionNeeded);
    writer.U16(flags);
    writer.U16(method);
    writer.U32(dosTime);
    writer.U32(crc);
    writer.U32(packedSize);
    writer.U32(originalSize);
    writer.U16(nameLength);
    writer.U16(extraLength);
    writer.U16(commentLength);
    writer.U16(diskStart);
    writer.U16(internalAttributes);
    writer.U32(externalAttributes);
    writer.U32(localOffset);
}

bool EndRecord::Parse(ByteReader& reader)
{
    if (reader.U32() != kEndSignature)
        return false;
    disk = reader.U16();
    directoryDisk = reader.U16();
    entriesOnDisk = reader.U16();
    entries = reader.U16();
    directorySize = reader.U32();
    directoryOffset = reader.U32();
    commentLength = reader.U16();
    return !reader.Failed();
}

void EndRecord::Write(ByteWriter& writer) const
{
    writer.U32(kEndSignature);
    writer.U16(disk);
    writer.U16(directoryDisk);
    writer.U16(entriesOnDisk);
    writer.U16(entries);
    writer.U32(directorySize);
    writer.U32(directoryOffset);
    writer.U16(commentLength);
}

bool Zip64EndRecord::Parse(ByteReader& reader)
{
    if (reader.U32() != kZip64EndSignature)
        return false;
    recordSize = reader.U64();
    versionMadeBy = reader.U16();
    versionNeeded = reader.U16();
    disk = reader.U32();
    directoryDisk = reader.U32();
    entriesOnDisk = reader.U64();
    entries = reader.U64();
    directorySize = reader.U64();
    directoryOffset = reader.U64();
    return !reader.Failed();
}

void Zip64EndRecord::Write(ByteWriter& writer) const
{
    writer.U32(kZip64EndSignature);
    writer.U64(recordSize);
    writer.U16(versionMadeBy);
    writer.U16(versionNeeded);
    writer.U32(disk);
    writer.U32(directoryDisk);
    writer.U64(entriesOnDisk);
    writer.U64(entries);
    writer.U64(directorySize);
    writer.U64(directoryOffset);
}

bool Zip64Locator::Parse(ByteReader& reader)
{
    if (reader.U32() != kZip64LocatorSignature)
        return false;
    endRecordDisk = reader.U32();
    endRecordOffset = reader.U64();
    diskCount = reader.U32();
    return !reader.Failed();
}

void Zip64Locator::Write(ByteWriter& writer) const
{
    writer.U32(kZip64LocatorSignature);
    writer.U32(endRecordDisk);
    writer.U64(endRecordOffset);
    writer.U32(diskCount);
}

namespace {

void ParseNtfs(ByteReader field, ExtraFields& out)
{
    field.Skip(4);  // reserved
    while (field.Remaining() >= 4) {
        const std::uint16_t tag = field.U16();
        const std::uint16_t size = field.U16();
        const std::uint8_t* body = field.Take(size);
        if (!body)
            return;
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
    if (field.Failed())
        out.hasZip64 = false;
}

}  // namespace

void ParseExtraFields(const std::uint8_t* data, std::size_t size, const Zip64Needs& needs, ExtraFields& out)
{
    ByteReader reader(data, size);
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
        const std::size_t start = reader.Position();
        const std::uint16_t id = reader.U16();
        const std::uint16_t length = reader.U16();
        if (!reader.Take(length))
            break;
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
    return static_cast<std::int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970;
}

std::uint64_t SecondsToFileTicks(std::int64_t seconds)
{
    if (seconds < -kSecondsFrom1601To1970)
        return 0;
    return static_cast<std::uint64_t>(seconds + kSecondsFrom1601To1970) * kTicksPerSecond;
}

std::int64_t DosTimeToSeconds(std::uint32_t dosTime)
{
    SYSTEMTIME local = {};
    local.wYear = static_cast<WORD>(1980 + ((dosTime >> 25) & 0x7F));
    local.wMonth = static_cast<WORD>((dosTime >> 21) & 0x0F);
    local.wDay = static_cast<WORD>((dosTime >> 16) & 0x1F);
    local.wHour = static_cast<WORD>((dosTime >> 11) & 0x1F);
    local.wMinute = static_cast<WORD>((dosTime >> 5) & 0x3F);
    local.wSecond = static_cast<WORD>((dosTime & 0x1F) * 2);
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
    if (local.wYear > 2107)
        local.wYear = 2107;
    return (static_cast<std::uint32_t>(local.wYear - 1980) << 25) | (static_cast<std::uint32_t>(local.wMonth) << 21) |
           (static_cast<std::uint32_t>(local.wDay) << 16) | (static_cast<std::uint32_t>(local.wHour) << 11) |
           (static_cast<std::uint32_t>(local.wMinute) << 5) | (local.wSecond / 2u);
}

}  // namespace Zip
