#pragma once

// Reading the directory of a ZIP archive: the end records found from the end
// of the last volume (behind a comment or a self-extractor's stub), the
// central directory parsed into entries, and, for a damaged archive, the
// entries rebuilt from the local headers.

#include "platform/ResultWords.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zip {

// Random access to the bytes of one volume.
class ZipSource {
public:
    virtual ~ZipSource() = default;
    virtual std::uint64_t Size() = 0;
    // True only when all count bytes were read.
    virtual bool ReadAt(std::uint64_t offset, void* buffer, std::size_t count) = 0;
};

class MemorySource final : public ZipSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) noexcept : data_(data), size_(size) {}
    std::uint64_t Size() override { return size_; }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override;

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Crypt types of the entry records.
enum CryptType : std::int32_t {
    kCryptNone = 0,
    kCryptZip = 1,
    kCryptAes128 = 2,
    kCryptAes192 = 3,
    kCryptAes256 = 4,
    kCryptLea128 = 5,
    kCryptLea192 = 6,
    kCryptLea256 = 7,
    // Encryption this plug-in cannot describe (PKWARE strong encryption, a
    // damaged AES field): the engine refuses it as an unsupported crypt type.
    kCryptUnsupported = 15,
};

// Bytes in front of and behind the stored data for a crypt type.
std::uint32_t CryptHeaderLength(std::int32_t cryptType);
std::uint32_t CryptTrailerLength(std::int32_t cryptType);

struct ZipEntry {
    std::wstring name;              // as stored, '/' separators, not yet made safe
    bool nameUnicode = false;
    std::wstring comment;
    std::uint16_t versionMadeBy = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;       // as stored (99 for AES)
    std::uint16_t dataMethod = 0;   // method of the data inside any encryption
    std::uint32_t dosTime = 0;
    std::uint32_t crc = 0;
    std::uint64_t packedSize = 0;   // stored bytes, crypt header and trailer included
    std::uint64_t originalSize = 0;
    std::uint64_t localOffset = 0;  // in its volume, self-extractor stub included
    std::uint32_t disk = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t attributes = 0;   // Base::FileAttributes word
    std::int64_t writeTime = 0;
    std::int64_t accessTime = 0;
    std::int64_t creationTime = 0;
    std::int32_t cryptType = kCryptNone;
    std::uint16_t aesVersion = 0;
    // The authentication code or the crypt header cannot fit in the stored size.
    bool damaged = false;
};

struct ZipDirectory {
    std::vector<ZipEntry> entries;
    std::wstring comment;
    bool commentUnicode = false;
    std::uint32_t diskCount = 1;    // number of volumes of a split set
    std::uint64_t stubLength = 0;   // bytes in front of the archive (self-extractor)
    bool zip64 = false;
    // Headers that could not be read were skipped (the engine warns about them).
    bool skippedHeaders = false;
};

// Engine result words the reader answers.
inline constexpr Base::ResultWord kDamagedHeader = 0x2000200;
inline constexpr Base::ResultWord kNotZip = 0x2000E00;
inline constexpr Base::ResultWord kNeedsRestore = 0x2000401;
inline constexpr Base::ResultWord kNothingToRestore = 0x2000B00;

// Fills the directory from the end records of the volume. Answers 1, kNotZip
// when no end record is found, or kDamagedHeader when it points nowhere.
Base::ResultWord ReadDirectory(ZipSource& source, std::uint32_t codePage, ZipDirectory& out);

// Where the end record sits, for detection: true when a consistent one is found.
bool HasConsistentEndRecord(ZipSource& source);

// Rebuilds the entry list from the local headers of one volume: every entry
// whose data lies wholly in the volume. Answers 1 or kNothingToRestore.
Base::ResultWord RestoreFromLocalHeaders(ZipSource& source, std::uint32_t codePage, ZipDirectory& out);

// Where an entry's data begins: after its local header at the entry's offset.
// Answers 1 or kDamagedHeader when no local header is there.
Base::ResultWord LocateData(ZipSource& source, const ZipEntry& entry, std::uint64_t& dataOffset);

}  // namespace Zip
