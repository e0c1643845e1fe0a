#pragma once

// The byte layouts of a ZIP archive: local and central headers, the end
// records, the extra fields this plug-in reads and writes, and DOS times.
// Everything is read and written through little-endian helpers over byte
// spans; every length taken from an archive is checked against what is left.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zip {

// Reads little-endian values from a span. A read past the end sets the failed
// flag and yields zeros, so a caller checks once after a group of reads.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) noexcept : data_(data), size_(size) {}

    std::uint8_t U8() noexcept;
    std::uint16_t U16() noexcept;
    std::uint32_t U32() noexcept;
    std::uint64_t U64() noexcept;
    // Points at the next n bytes and moves past them; null when fewer are left.
    const std::uint8_t* Take(std::size_t n) noexcept;
    void Skip(std::size_t n) noexcept { Take(n); }

    std::size_t Position() const noexcept { return position_; }
    std::size_t Remaining() const noexcept { return size_ - position_; }
    bool Failed() const noexcept { return failed_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

// Appends little-endian values to a byte vector.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) noexcept : out_(out) {}

    void U8(std::uint8_t value) { out_.push_back(value); }
    void U16(std::uint16_t value);
    void U32(std::uint32_t value);
    void U64(std::uint64_t value);
    void Bytes(const void* data, std::size_t n);

private:
    std::vector<std::uint8_t>& out_;
};

// Patches a value into an existing buffer.
void PutU16(std::uint8_t* at, std::uint16_t value) noexcept;
void PutU32(std::uint8_t* at, std::uint32_t value) noexcept;
void PutU64(std::uint8_t* at, std::uint64_t value) noexcept;
std::uint32_t GetU32(const std::uint8_t* at) noexcept;

inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
inline constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
inline constexpr std::uint32_t kEndSignature = 0x06054B50;
inline constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
inline constexpr std::uint32_t kDescriptorSignature = 0x08074B50;
// A spanned archive begins with the descriptor signature, an older writer put "PK00" there.
inline constexpr std::uint32_t kSpannedMarker = kDescriptorSignature;
inline constexpr std::uint32_t kSpannedMarkerOld = 0x30304B50;

inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kCentralHeaderSize = 46;
inline constexpr std::size_t kEndRecordSize = 22;
inline constexpr std::size_t kZip64EndSize = 56;
inline constexpr std::size_t kZip64LocatorSize = 20;
inline constexpr std::size_t kMaxCommentLength = 0xFFFF;

// General-purpose flag bits.
inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagDescriptor = 0x0008;
inline constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
inline constexpr std::uint16_t kFlagUtf8 = 0x0800;

// Compression methods.
inline constexpr std::uint16_t kMethodStore = 0;
inline constexpr std::uint16_t kMethodImplode = 6;
inline constexpr std::uint16_t kMethodDeflate = 8;
inline constexpr std::uint16_t kMethodDeflate64 = 9;
inline constexpr std::uint16_t kMethodBZip2 = 12;
inline constexpr std::uint16_t kMethodLzma = 14;
inline constexpr std::uint16_t kMethodPpmd = 98;
inline constexpr std::uint16_t kMethodAes = 99;
// LEA entries carry a method number no other tool knows, so they show as
// encrypted with an unsupported method rather than as plain or AES data.
inline constexpr std::uint16_t kMethodLea = 0x4C45;

// Extra-field ids.
inline constexpr std::uint16_t kExtraZip64 = 0x0001;
inline constexpr std::uint16_t kExtraNtfs = 0x000A;
inline constexpr std::uint16_t kExtraTimestamp = 0x5455;
inline constexpr std::uint16_t kExtraUnicodeComment = 0x6375;
inline constexpr std::uint16_t kExtraUnicodePath = 0x7075;
inline constexpr std::uint16_t kExtraAes = 0x9901;
inline constexpr std::uint16_t kExtraLea = 0x4C45;

// Host systems of "version made by".
inline constexpr std::uint8_t kHostMsDos = 0;
inline constexpr std::uint8_t kHostUnix = 3;
inline constexpr std::uint8_t kHostNtfs = 10;
inline constexpr std::uint8_t kHostVfat = 14;

struct LocalHeader {
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t dosTime = 0;   // time in the low half, date in the high half
    std::uint32_t crc = 0;
    std::uint32_t packedSize = 0;
    std::uint32_t originalSize = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;

    // Reads the fixed 30 bytes, signature included; false when it does not match.
    bool Parse(ByteReader& reader);
    void Write(ByteWriter& writer) const;
};

struct CentralHeader {
    std::uint16_t versionMadeBy = 0;
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t dosTime = 0;
    std::uint32_t crc = 0;
    std::uint32_t packedSize = 0;
    std::uint32_t originalSize = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;
    std::uint16_t commentLength = 0;
    std::uint16_t diskStart = 0;
    std::uint16_t internalAttributes = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t localOffset = 0;

    bool Parse(ByteReader& reader);
    void Write(ByteWriter& writer) const;
};

struct EndRecord {
    std::uint16_t disk = 0;
    std::uint16_t directoryDisk = 0;
    std::uint16_t entriesOnDisk = 0;
    std::uint16_t entries = 0;
    std::uint32_t directorySize = 0;
    std::uint32_t directoryOffset = 0;
    std::uint16_t commentLength = 0;

    bool Parse(ByteReader& reader);
    void Write(ByteWriter& writer) const;
};

struct Zip64EndRecord {
    std::uint64_t recordSize = kZip64EndSize - 12;
    std::uint16_t versionMadeBy = 45;
    std::uint16_t versionNeeded = 45;
    std::uint32_t disk = 0;
    std::uint32_t directoryDisk = 0;
    std::uint64_t entriesOnDisk = 0;
    std::uint64_t entries = 0;
    std::uint64_t directorySize = 0;
    std::uint64_t directoryOffset = 0;

    bool Parse(ByteReader& reader);
    void Write(ByteWriter& writer) const;
};

struct Zip64Locator {
    std::uint32_t endRecordDisk = 0;
    std::uint64_t endRecordOffset = 0;
    std::uint32_t diskCount = 1;

    bool Parse(ByteReader& reader);
    void Write(ByteWriter& writer) const;
};

// What the extra fields of one header say. Values stay unset when absent.
struct ExtraFields {
    // Zip64: replaces the fields whose 32-bit (or 16-bit) value is all ones.
    bool hasZip64 = false;
    std::uint64_t originalSize = 0;
    std::uint64_t packedSize = 0;
    std::uint64_t localOffset = 0;
    std::uint32_t diskStart = 0;

    // Times in 100 ns ticks since 1601 (NTFS field); zero when absent.
    std::uint64_t ntfsWrite = 0, ntfsAccess = 0, ntfsCreation = 0;
    bool hasNtfs = false;
    // Unix seconds (extended timestamp field).
    bool hasUnixWrite = false, hasUnixAccess = false, hasUnixCreation = false;
    std::int64_t unixWrite = 0, unixAccess = 0, unixCreation = 0;

    bool hasUnicodePath = false;
    std::uint32_t unicodePathCrc = 0;
    std::string unicodePath;
    bool hasUnicodeComment = false;
    std::uint32_t unicodeCommentCrc = 0;
    std::string unicodeComment;

    // WinZip AES (and our LEA field, which has the same layout).
    bool hasAes = false;
    std::uint16_t aesVersion = 0;   // 1 AE-1, 2 AE-2
    std::uint8_t aesStrength = 0;   // 1, 2, 3 for 128, 192, 256 bits
    std::uint16_t aesMethod = 0;    // the method of the data inside
    bool hasLea = false;
    std::uint8_t leaStrength = 0;
    std::uint16_t leaMethod = 0;
};

// Which header fields were all ones and so come from the Zip64 field, in its order.
struct Zip64Needs {
    bool originalSize = false;
    bool packedSize = false;
    bool localOffset = false;
    bool diskStart = false;
};

// Walks the extra block; a damaged block stops the walk and keeps what was read.
void ParseExtraFields(const std::uint8_t* data, std::size_t size, const Zip64Needs& needs, ExtraFields& out);

// The block without the fields this plug-in writes itself (Zip64, NTFS, AES,
// LEA, timestamp, Unicode path and comment): what is carried over on rewrite.
std::vector<std::uint8_t> ForeignExtraFields(const std::uint8_t* data, std::size_t size);

// DOS date and time (local time) against seconds since 1970 (UTC). A date
// that is no date gives 0.
std::int64_t DosTimeToSeconds(std::uint32_t dosTime);
std::uint32_t SecondsToDosTime(std::int64_t seconds);
// 100 ns ticks since 1601 against seconds since 1970.
std::int64_t FileTicksToSeconds(std::uint64_t ticks);
std::uint64_t SecondsToFileTicks(std::int64_t seconds);

}  // namespace Zip
