/*
 * Reads a ZIP volume's structure into entry records, by one of two paths. ReadDirectory searches
 * the volume's tail for the end record, lets Zip64 records replace its values, works out where the
 * central directory really lies and parses its headers. RestoreFromLocalHeaders ignores the
 * directory and scans forward from offset 0 for local headers, taking sizes from data descriptors
 * where needed. Both reset the output before filling it and share the steps that derive times and
 * encryption. LocateData comes afterwards, turning an entry's local header offset into the
 * position of its data. Bytes are fetched through ZipSource::ReadAt, whose false result is treated
 * as damage or as no match.
 */
#include "plugins/formats/Zip/ZipDirectory.h"

#include "plugins/formats/Zip/ZipNames.h"
#include "plugins/formats/Zip/ZipRecords.h"

#include "platform/FileAttributes.h"

#include <algorithm>
#include <cstring>

namespace Zip {

bool MemorySource::ReadAt(std::uint64_t offset, void* buffer, std::size_t count)
{
    // The offset is tested first so that the subtraction cannot wrap. With 10 bytes, offset 8 and
    // count 3, 3 > 2 fails and nothing is copied: a read is whole or refused.
    if (offset > size_ || count > size_ - offset)
        return false;
    // memcpy must not be given a null pointer even for zero bytes, so an empty read skips it and
    // still succeeds.
    if (count)
        std::memcpy(buffer, data_ + offset, count);
    return true;
}

// Bytes in front of the coder's data that belong to the encryption. For AES this is a salt of 8,
// 12 or 16 bytes and a 2-byte password check, giving 10, 14 or 18; LEA uses the same lengths.
// Types not listed give 0.
std::uint32_t CryptHeaderLength(std::int32_t cryptType)
{
    switch (cryptType) {
    case kCryptZip:
        return 12;
    case kCryptAes128:
    case kCryptLea128:
        return 10;
    case kCryptAes192:
    case kCryptLea192:
        return 14;
    case kCryptAes256:
    case kCryptLea256:
        return 18;
    default:
        return 0;
    }
}

// The 10 bytes are the authentication code behind the data. The range test relies on the AES and
// LEA values being numbered between these two constants, so a new type placed among them would get
// a trailer too.
std::uint32_t CryptTrailerLength(std::int32_t cryptType)
{
    return cryptType >= kCryptAes128 && cryptType <= kCryptLea256 ? 10 : 0;
}

namespace {

using Base::ResultWord;

// The furthest an end record can begin from the end of the volume: its fixed part followed by the
// longest comment.
constexpr std::size_t kLargestTail = kMaxCommentLength + kEndRecordSize;

// One candidate end record with what was found in front of it. The zip64 members count only when
// hasZip64 is set, since a failed attempt may leave the locator filled.
struct EndLocation {
    std::uint64_t endOffset = 0;    // where the end record begins
    EndRecord record;
    bool hasZip64 = false;
    std::uint64_t zip64Offset = 0;  // where the Zip64 end record begins, as found
    Zip64EndRecord zip64;
    Zip64Locator locator;
};

// A failed read is simply a mismatch, so callers may pass an offset taken from the file without
// checking it against the volume size.
bool ReadSignatureAt(ZipSource& source, std::uint64_t offset, std::uint32_t signature)
{
    std::uint8_t bytes[4];
    return source.ReadAt(offset, bytes, 4) && GetU32(bytes) == signature;
}

// The Zip64 records in front of the end record, when the locator is there.
void ReadZip64(ZipSource& source, EndLocation& location)
{
    // Too little in front for a locator; without this test the subtraction below would wrap.
    if (location.endOffset < kZip64LocatorSize)
        return;
    // One buffer serves both records. The locator is parsed into location before the buffer is
    // overwritten.
    std::uint8_t bytes[kZip64EndSize];
    const std::uint64_t locatorOffset = location.endOffset - kZip64LocatorSize;
    if (!source.ReadAt(locatorOffset, bytes, kZip64LocatorSize))
        return;
    ByteReader locatorReader(bytes, kZip64LocatorSize);
    if (!location.locator.Parse(locatorReader))
        return;
    // The record normally sits right before the locator; its stated offset
    // may be off by a self-extractor's stub.
    if (locatorOffset < kZip64EndSize)
        return;
    // The stated offset goes first, the place right before the locator second. With a stub of 1000
    // bytes and a stated offset of 5000, the record really lies at 6000, which the second
    // candidate finds.
    std::uint64_t candidates[2] = {location.locator.endRecordOffset, locatorOffset - kZip64EndSize};
    for (std::uint64_t offset : candidates) {
        if (!source.ReadAt(offset, bytes, kZip64EndSize))
            continue;
        ByteReader reader(bytes, kZip64EndSize);
        if (location.zip64.Parse(reader)) {
            location.hasZip64 = true;
            location.zip64Offset = offset;
            return;
        }
    }
}

// The outcome of PlaceDirectory. The offset is the real position in the volume, with any stub
// already included; stub is what must be added to the offsets stated in the central headers.
struct DirectoryPlace {
    std::uint64_t offset = 0;   // where the central directory begins in this volume
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
    std::uint64_t stub = 0;
    std::uint32_t directoryDisk = 0;
    std::uint32_t diskCount = 1;
};

// Works out where the directory is: stated offsets count from the start of
// the archive, which a self-extractor's stub pushes back.
bool PlaceDirectory(ZipSource& source, const EndLocation& location, DirectoryPlace& place)
{
    const EndRecord& end = location.record;
    std::uint64_t statedOffset = end.directoryOffset;
    std::uint64_t size = end.directorySize;
    std::uint64_t entries = end.entries;
    std::uint32_t disk = end.disk;
    std::uint32_t directoryDisk = end.directoryDisk;
    std::uint64_t directoryEnd = location.endOffset;
    // The Zip64 record replaces these values as a whole, not just those too large for the end
    // record. The directory then ends where the Zip64 record begins, so directoryEnd moves as
    // well.
    if (location.hasZip64) {
        statedOffset = location.zip64.directoryOffset;
        size = location.zip64.directorySize;
        entries = location.zip64.entries;
        disk = location.zip64.disk;
        directoryDisk = location.zip64.directoryDisk;
        directoryEnd = location.zip64Offset;
    }
    place.size = size;
    place.entries = entries;
    place.directoryDisk = directoryDisk;
    // Disks are numbered from 0: a last disk of 2 means three volumes.
    place.diskCount = disk + 1;
    // An empty archive has no central header whose signature could confirm the place, so it is
    // accepted as it stands.
    if (entries == 0 && size == 0) {
        place.offset = directoryEnd;
        return true;
    }
    if (directoryDisk != disk) {
        // The directory starts on an earlier volume: only its tail is here.
        return false;
    }
    // Keeps the next subtraction from wrapping when the stated size is larger than everything in
    // front of the end record.
    if (size > directoryEnd)
        return false;
    // The directory is expected to end right where the end record begins. With that end at 1300
    // and a size of 200 it starts at 1100; if the stated offset is 1000, the stub is 100. The
    // signature at 1100 must confirm this.
    const std::uint64_t actualOffset = directoryEnd - size;
    if (statedOffset <= actualOffset && ReadSignatureAt(source, actualOffset, kCentralHeaderSignature)) {
        place.offset = actualOffset;
        place.stub = actualOffset - statedOffset;
        return true;
    }
    // Fallback for when the directory does not touch the end record: the stated offset is used as
    // it is, if a central header is there, and the stub stays 0.
    if (ReadSignatureAt(source, statedOffset, kCentralHeaderSignature)) {
        place.offset = statedOffset;
        return true;
    }
    return false;
}

// True means an end record whose directory could be placed. On false, location may still describe
// a signature that parsed, which ReadDirectory uses to choose its error code.
bool FindEndRecord(ZipSource& source, EndLocation& location)
{
    const std::uint64_t size = source.Size();
    if (size < kEndRecordSize)
        return false;
    const std::size_t tailLength = static_cast<std::size_t>(std::min<std::uint64_t>(size, kLargestTail));
    std::vector<std::uint8_t> tail(tailLength);
    const std::uint64_t tailStart = size - tailLength;
    if (!source.ReadAt(tailStart, tail.data(), tailLength))
        return false;
    // The last signature whose comment fits in what follows; a later one that
    // does not describe a directory is taken as part of a comment.
    for (std::size_t at = tailLength - kEndRecordSize + 1; at-- > 0;) {
        // The walk goes backwards from the last position where a whole end record fits: with a
        // tail of 100 bytes and a 22-byte record, from 78 down to 0.
        if (GetU32(&tail[at]) != kEndSignature)
            continue;
        ByteReader reader(&tail[at], tailLength - at);
        EndLocation candidate;
        if (!candidate.record.Parse(reader))
            continue;
        // The comment may be shorter than what follows, so extra bytes behind the archive are
        // tolerated. With 8 bytes left, a length of 5 passes and 9 does not.
        if (candidate.record.commentLength > tailLength - at - kEndRecordSize)
            continue;
        candidate.endOffset = tailStart + at;
        ReadZip64(source, candidate);
        DirectoryPlace place;
        // Run here only as a test. The place is dropped, and ReadDirectory works it out again from
        // the accepted location.
        if (!PlaceDirectory(source, candidate, place))
            continue;
        location = candidate;
        return true;
    }
    // No consistent record: take the last signature so the caller can tell damage from no archive.
    for (std::size_t at = tailLength - kEndRecordSize + 1; at-- > 0;) {
        if (GetU32(&tail[at]) != kEndSignature)
            continue;
        ByteReader reader(&tail[at], tailLength - at);
        // This pass checks neither comment length nor directory, and returns false even though it
        // fills location.
        if (location.record.Parse(reader)) {
            location.endOffset = tailStart + at;
            ReadZip64(source, location);
            return false;
        }
    }
    return false;
}

// The high byte of versionMadeBy names the host system. The low 16 bits of the external word are
// read as Windows attributes for every host; for Unix the high 16 bits add the file mode. An
// external word of 0x41ED0000 gives mode 040755, a directory its owner may write.
std::uint32_t AttributesFrom(std::uint16_t versionMadeBy, std::uint32_t external)
{
    const std::uint8_t host = static_cast<std::uint8_t>(versionMadeBy >> 8);
    std::uint32_t attributes = Base::FromWindowsAttributes(external & 0xFFFF);
    if (host == kHostUnix) {
        const std::uint32_t mode = external >> 16;
        if ((mode & 0170000) == 0040000)
            attributes |= Base::FileAttributes::Directory;
        // A mode of 0 means none was stored, which must not be taken for a missing owner write
        // bit.
        if (mode != 0 && (mode & 0200) == 0)
            attributes |= Base::FileAttributes::ReadOnly;
    }
    return attributes;
}

bool EndsWithSeparator(const std::wstring& name)
{
    return !name.empty() && (name.back() == L'/' || name.back() == L'\\');
}

// Sets cryptType and the method that remains once encryption is removed. For AES and LEA entries
// the method field only marks the encryption, and the real compression method comes from the extra
// field. Needs the final packedSize, so Zip64 and descriptor values must be applied before the
// call.
void DescribeCrypt(const ExtraFields& extra, ZipEntry& entry)
{
    entry.dataMethod = entry.method;
    if (entry.method == kMethodAes) {
        if (extra.hasAes && extra.aesStrength >= 1 && extra.aesStrength <= 3) {
            // Strength 1 gives kCryptAes128 and 3 gives the value two above it, so the three AES
            // constants must stay consecutive. The LEA line below relies on the same.
            entry.cryptType = kCryptAes128 + extra.aesStrength - 1;
            entry.aesVersion = extra.aesVersion;
            entry.dataMethod = extra.aesMethod;
        } else {
            entry.cryptType = kCryptUnsupported;
        }
    } else if (entry.method == kMethodLea && extra.hasLea && extra.leaStrength >= 1 && extra.leaStrength <= 3) {
        entry.cryptType = kCryptLea128 + extra.leaStrength - 1;
        entry.dataMethod = extra.leaMethod;
    } else if ((entry.flags & kFlagEncrypted) == 0) {
        // An entry without encryption leaves here, before the size test, with dataMethod equal to
        // method.
        entry.cryptType = kCryptNone;
        return;
    } else if (entry.flags & kFlagStrongEncryption) {
        entry.cryptType = kCryptUnsupported;
    } else {
        entry.cryptType = kCryptZip;
    }
    // The packed size includes the encryption's own bytes. AES-256 needs 18 + 10 = 28, so an entry
    // of 20 packed bytes cannot be whole.
    const std::uint64_t overhead = CryptHeaderLength(entry.cryptType) + CryptTrailerLength(entry.cryptType);
    if (entry.packedSize < overhead)
        entry.damaged = true;
}

// Times: the NTFS field keeps the most precise, then the Unix field, then DOS.
void DescribeTimes(const ExtraFields& extra, ZipEntry& entry)
{
    // Later sources overwrite earlier ones, so the order of these blocks is the precedence.
    entry.writeTime = DosTimeToSeconds(entry.dosTime);
    if (extra.hasUnixWrite)
        entry.writeTime = extra.unixWrite;
    if (extra.hasUnixAccess)
        entry.accessTime = extra.unixAccess;
    if (extra.hasUnixCreation)
        entry.creationTime = extra.unixCreation;
    if (extra.hasNtfs) {
        // Zero ticks count as not set, and the time from the earlier source stays.
        if (extra.ntfsWrite)
            entry.writeTime = FileTicksToSeconds(extra.ntfsWrite);
        if (extra.ntfsAccess)
            entry.accessTime = FileTicksToSeconds(extra.ntfsAccess);
        if (extra.ntfsCreation)
            entry.creationTime = FileTicksToSeconds(extra.ntfsCreation);
    }
}

// Parses the central headers in the bytes; stops at the first that is not one.
bool ParseCentralDirectory(const std::vector<std::uint8_t>& bytes, std::uint64_t stub, std::uint32_t codePage,
                           ZipDirectory& out)
{
    // Entries parsed before a bad header stay in out; false only tells the caller that the rest
    // was lost. Fewer bytes than a fixed header at the end stop the loop without an error.
    ByteReader reader(bytes.data(), bytes.size());
    while (reader.Remaining() >= kCentralHeaderSize) {
        CentralHeader header;
        if (!header.Parse(reader))
            return false;
        // The three parts must be taken in this stored order. One Failed test covers them all, and
        // it has to come before the pointers are used.
        const std::uint8_t* name = reader.Take(header.nameLength);
        const std::uint8_t* extra = reader.Take(header.extraLength);
        const std::uint8_t* comment = reader.Take(header.commentLength);
        if (reader.Failed())
            return false;

        // A Zip64 field holds only the values whose normal field is filled with ones, so the
        // parser must know which those are. If just packedSize is 0xFFFFFFFF, the first 64-bit
        // value is the packed size, not the original size.
        Zip64Needs needs;
        needs.originalSize = header.originalSize == 0xFFFFFFFFu;
        needs.packedSize = header.packedSize == 0xFFFFFFFFu;
        needs.localOffset = header.localOffset == 0xFFFFFFFFu;
        needs.diskStart = header.diskStart == 0xFFFF;
        ExtraFields fields;
        ParseExtraFields(extra, header.extraLength, needs, fields);

        ZipEntry entry;
        entry.versionMadeBy = header.versionMadeBy;
        entry.flags = header.flags;
        entry.method = header.method;
        entry.dosTime = header.dosTime;
        entry.crc = header.crc;
        entry.packedSize = header.packedSize;
        entry.originalSize = header.originalSize;
        entry.localOffset = header.localOffset;
        entry.disk = header.diskStart;
        // Without a Zip64 field the value of the header is kept, even when it is all ones.
        if (fields.hasZip64) {
            if (needs.originalSize)
                entry.originalSize = fields.originalSize;
            if (needs.packedSize)
                entry.packedSize = fields.packedSize;
            if (needs.localOffset)
                entry.localOffset = fields.localOffset;
            if (needs.diskStart)
                entry.disk = fields.diskStart;
        }
        // Added after the Zip64 replacement, since that offset too counts from the start of the
        // archive without its stub.
        entry.localOffset += stub;
        entry.externalAttributes = header.externalAttributes;

        const bool utf8 = (header.flags & kFlagUtf8) != 0;
        DecodedText decodedName =
            DecodeStoredText(std::string_view(reinterpret_cast<const char*>(name), header.nameLength), utf8,
                             fields.hasUnicodePath, fields.unicodePathCrc, fields.unicodePath, codePage);
        entry.name = std::move(decodedName.text);
        entry.nameUnicode = decodedName.unicode;
        entry.comment = DecodeStoredText(std::string_view(reinterpret_cast<const char*>(comment), header.commentLength),
                                         utf8, fields.hasUnicodeComment, fields.unicodeCommentCrc,
                                         fields.unicodeComment, codePage)
                            .text;
        entry.attributes = AttributesFrom(header.versionMadeBy, header.externalAttributes);
        // A trailing separator makes a folder whatever the attribute word says. An entry with
        // neither separator nor data keeps what its attributes state.
        if (EndsWithSeparator(entry.name)) {
            entry.attributes |= Base::FileAttributes::Directory;
        } else if (entry.packedSize != 0 || entry.originalSize != 0) {
            // A folder holds no data: an entry with data whose attribute word
            // says folder (a damaged word such as all bits set) is a file.
            entry.attributes &= ~static_cast<std::uint32_t>(Base::FileAttributes::Directory);
        }
        DescribeTimes(fields, entry);
        DescribeCrypt(fields, entry);
        out.entries.push_back(std::move(entry));
    }
    return true;
}

}  // namespace

// Returns 1 also for an empty archive and for a directory read only in part; the latter is
// reported through skippedHeaders.
ResultWord ReadDirectory(ZipSource& source, std::uint32_t codePage, ZipDirectory& out)
{
    out = ZipDirectory();
    EndLocation location;
    // A nonzero endOffset means a signature was found. A record at the very start of the volume
    // has offset 0, so its entry count is tested too.
    if (!FindEndRecord(source, location))
        return location.endOffset != 0 || location.record.entries != 0 ? kDamagedHeader : kNotZip;
    DirectoryPlace place;
    if (!PlaceDirectory(source, location, place))
        return kDamagedHeader;
    out.zip64 = location.hasZip64;
    // In a split set, local offsets count within their own volumes, so a shift measured in the
    // directory's volume must not be applied to them.
    out.stubLength = place.diskCount > 1 ? 0 : place.stub;
    out.diskCount = place.diskCount;

    // The archive comment follows the end record.
    if (location.record.commentLength) {
        std::string comment(location.record.commentLength, '\0');
        // A failed read leaves the comment empty and does not fail the open.
        if (source.ReadAt(location.endOffset + kEndRecordSize, comment.data(), comment.size())) {
            // The archive comment has no flag of its own. Writers store it in
            // the code page, or as UTF-8 when the code page cannot hold it:
            // it is read back by the rule of names without the flag.
            out.comment = DecodeStoredText(comment, false, false, 0, std::string(), codePage).text;
        }
    }

    // Nothing to parse; the disk count and comment are already set.
    if (place.size == 0)
        return 1;
    // A directory cannot be larger than the volume that holds it.
    if (place.size > source.Size())
        return kDamagedHeader;
    std::vector<std::uint8_t> bytes;
    // The size comes from the file, so a failed allocation is turned into a result code instead of
    // escaping as an exception.
    try {
        bytes.resize(static_cast<std::size_t>(place.size));
    } catch (const std::bad_alloc&) {
        return Base::Result::OutOfMemory;
    }
    if (!source.ReadAt(place.offset, bytes.data(), bytes.size()))
        return kDamagedHeader;
    if (!ParseCentralDirectory(bytes, out.stubLength, codePage, out))
        out.skippedHeaders = true;
    // The 16-bit count wraps in archives of more than 65,535 entries written
    // without Zip64 records; the headers themselves are what counts.
    if (out.entries.empty() && place.entries != 0)
        return kDamagedHeader;
    // Comparing the low 16 bits accepts a wrapped count: 65,540 headers with a stored count of 4
    // agree, while 9 headers with a count of 10 set the flag.
    if (place.entries != out.entries.size() && (place.entries & 0xFFFF) != (out.entries.size() & 0xFFFF))
        out.skippedHeaders = true;
    return 1;
}

// Asks for more than a signature: the directory must be found from the record as well, unless the
// archive is empty.
bool HasConsistentEndRecord(ZipSource& source)
{
    EndLocation location;
    return FindEndRecord(source, location);
}

// The source must be the volume that holds the entry's local header. The result is where the
// packed data begins, which for an encrypted entry is its encryption header.
ResultWord LocateData(ZipSource& source, const ZipEntry& entry, std::uint64_t& dataOffset)
{
    std::uint8_t bytes[kLocalHeaderSize];
    if (!source.ReadAt(entry.localOffset, bytes, sizeof bytes))
        return kDamagedHeader;
    ByteReader reader(bytes, sizeof bytes);
    LocalHeader header;
    if (!header.Parse(reader))
        return kDamagedHeader;
    // The local header's own lengths are used because its extra field may differ from the central
    // one. A header at 1000 with a name of 8 and an extra field of 20 puts the data at 1000 + 30 +
    // 28 = 1058.
    dataOffset = entry.localOffset + kLocalHeaderSize + header.nameLength + header.extraLength;
    return 1;
}

namespace {

constexpr std::size_t kScanBlock = 0x10000;

// The first position at or after from where the signature begins; size when none.
std::uint64_t FindSignature(ZipSource& source, std::uint64_t from, std::uint32_t signature)
{
    const std::uint64_t size = source.Size();
    std::vector<std::uint8_t> block(kScanBlock);
    while (from + 4 <= size) {
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kScanBlock, size - from));
        // A read error looks like no match to the callers, whose loops end when the result reaches
        // the size.
        if (!source.ReadAt(from, block.data(), length))
            return size;
        for (std::size_t i = 0; i + 4 <= length; ++i) {
            // The first byte is compared first to avoid assembling a word at each position. This
            // limits the function to signatures whose lowest byte is 0x50, as those of ZIP records
            // are.
            if (block[i] == 0x50 && GetU32(&block[i]) == signature)
                return from + i;
        }
        if (length < 4)
            break;
        // Blocks overlap by 3 bytes so that a signature across the border is seen: after a full
        // block at 0 the next starts at 65,533. At the end of the volume this leaves 3 bytes,
        // which ends the loop.
        from += length - 3;
    }
    return size;
}

// Values read from a data descriptor. FindDescriptor overwrites them for each candidate, so they
// mean something only after it returned true.
struct Descriptor {
    std::uint32_t crc = 0;
    std::uint64_t packedSize = 0;
    std::uint64_t originalSize = 0;
    std::uint64_t length = 0;  // bytes of the descriptor itself
};

// The data descriptor behind data that begins at dataStart: the first
// signature whose stated packed size reaches exactly back to the data start.
bool FindDescriptor(ZipSource& source, std::uint64_t dataStart, bool zip64, Descriptor& found)
{
    std::uint64_t at = dataStart;
    const std::uint64_t size = source.Size();
    while ((at = FindSignature(source, at, kDescriptorSignature)) < size) {
        std::uint8_t bytes[24];
        // Signature and CRC take 4 bytes each, followed by two sizes of 8 or 4 bytes: 24 or 16 in
        // total.
        const std::size_t length = zip64 ? 24 : 16;
        if (source.ReadAt(at, bytes, length)) {
            ByteReader reader(bytes + 4, length - 4);
            found.crc = reader.U32();
            found.packedSize = zip64 ? reader.U64() : reader.U32();
            found.originalSize = zip64 ? reader.U64() : reader.U32();
            // Packed data can contain the signature by chance, and the size tells them apart: for
            // data starting at 2000, a descriptor at 5000 must state 3000.
            if (found.packedSize == at - dataStart) {
                found.length = length;
                return true;
            }
        }
        ++at;
    }
    return false;
}

}  // namespace

// Rebuilds the entry list from one volume without its directory. After a whole entry the scan
// jumps past its data, so headers of an archive stored inside it are not taken as entries. After a
// header that cannot be used it resumes a little further on.
ResultWord RestoreFromLocalHeaders(ZipSource& source, std::uint32_t codePage, ZipDirectory& out)
{
    out = ZipDirectory();
    const std::uint64_t size = source.Size();
    std::uint64_t at = 0;
    while ((at = FindSignature(source, at, kLocalHeaderSignature)) < size) {
        std::uint8_t fixed[kLocalHeaderSize];
        LocalHeader header;
        ByteReader fixedReader(fixed, sizeof fixed);
        if (!source.ReadAt(at, fixed, sizeof fixed) || !header.Parse(fixedReader)) {
            ++at;
            continue;
        }
        // Name and extra field are read together, the name first, so the extra field starts at
        // nameLength.
        std::vector<std::uint8_t> variable(header.nameLength + static_cast<std::size_t>(header.extraLength));
        if (!source.ReadAt(at + kLocalHeaderSize, variable.data(), variable.size())) {
            ++at;
            continue;
        }
        // Only the two sizes can be replaced here, as a local header has no offset or disk number.
        Zip64Needs needs;
        needs.originalSize = header.originalSize == 0xFFFFFFFFu;
        needs.packedSize = header.packedSize == 0xFFFFFFFFu;
        ExtraFields fields;
        ParseExtraFields(variable.data() + header.nameLength, header.extraLength, needs, fields);

        ZipEntry entry;
        entry.versionMadeBy = 0;
        entry.flags = header.flags;
        entry.method = header.method;
        entry.dosTime = header.dosTime;
        entry.crc = header.crc;
        entry.packedSize = needs.packedSize && fields.hasZip64 ? fields.packedSize : header.packedSize;
        entry.originalSize = needs.originalSize && fields.hasZip64 ? fields.originalSize : header.originalSize;
        entry.localOffset = at;
        const std::uint64_t dataStart = at + kLocalHeaderSize + variable.size();
        std::uint64_t next = dataStart + entry.packedSize;
        if (header.flags & kFlagDescriptor) {
            Descriptor descriptor;
            // The descriptor's values replace those of the header, and a Zip64 field decides the
            // width of its sizes. If none matches, a nonzero packed size in the header is still
            // used; with zero the entry is dropped and the scan goes on behind the header.
            if (FindDescriptor(source, dataStart, fields.hasZip64, descriptor)) {
                entry.crc = descriptor.crc;
                entry.packedSize = descriptor.packedSize;
                entry.originalSize = descriptor.originalSize;
                // Data at 100 with 500 packed bytes and a 16-byte descriptor puts the next search
                // at 616.
                next = dataStart + descriptor.packedSize + descriptor.length;
            } else if (entry.packedSize == 0) {
                // Data of unknown length with no descriptor: not a whole entry.
                at = dataStart;
                continue;
            }
        }
        // Ends the whole scan, not just this entry; the entries found before it are kept.
        if (next > size || dataStart + entry.packedSize > size) {
            // Cut off by the end of the volume.
            break;
        }
        const bool utf8 = (header.flags & kFlagUtf8) != 0;
        DecodedText decodedName =
            DecodeStoredText(std::string_view(reinterpret_cast<const char*>(variable.data()), header.nameLength), utf8,
                             fields.hasUnicodePath, fields.unicodePathCrc, fields.unicodePath, codePage);
        entry.name = std::move(decodedName.text);
        entry.nameUnicode = decodedName.unicode;
        // A local header has no attribute word, so the name alone shows a folder.
        if (EndsWithSeparator(entry.name))
            entry.attributes |= Base::FileAttributes::Directory;
        DescribeTimes(fields, entry);
        DescribeCrypt(fields, entry);
        out.entries.push_back(std::move(entry));
        at = next;
    }
    return out.entries.empty() ? kNothingToRestore : 1;
}

}  // namespace Zip
