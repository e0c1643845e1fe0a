// The KOB archive layout: record signatures, field widths and the numbers of
// its compression and encryption methods. Shared by every program that reads
// or writes KOB, so that they agree byte for byte. All integers are
// little-endian; text is UTF-8 without terminator, "/" separating folders;
// times are FILETIME values in local time.
#pragma once

#include <cstdint>

namespace NKobFormat {

// Archive header at offset 0 of an archive and of each volume:
//   "KOBA", version (2), header id (4), reserved (4),
// then archive-header extras and an end marker.
inline constexpr std::uint8_t kArchiveSignature[4] = {'K', 'O', 'B', 'A'};
inline constexpr std::uint32_t kArchiveHeaderSize = 14;

// Record signatures, as 32-bit little-endian values.
inline constexpr std::uint32_t kSplitExtra = 0x24F5A262;   // previous id (4), next id (4)
inline constexpr std::uint32_t kSolidExtra = 0x24E5A060;   // no content
inline constexpr std::uint32_t kSkippedExtra = 0xFFFF0000; // two 32-bit values, not interpreted
inline constexpr std::uint32_t kFileHeader = 0x0A8590E3;   // file id (4), length (8)
inline constexpr std::uint32_t kFileNameExtra = 0x0A8591AC;
inline constexpr std::uint32_t kCommentExtra = 0x04C63672; // in a file's extras, and at record level
inline constexpr std::uint32_t kWindowsInfoExtra = 0x2C86950B; // last-write time (8), attributes (1)
inline constexpr std::uint32_t kEncryptionExtra = 0x08D1470F;  // method (1), method header
inline constexpr std::uint32_t kBlockHeader = 0x02B50C13;
inline constexpr std::uint32_t kEndMarker = 0x08E28222;

// Every extra's header after its signature: flags (1, must be 0), content size (2).
inline constexpr std::uint32_t kExtraHeaderSize = 3;

// Windows information attribute bits.
inline constexpr std::uint8_t kAttributeReadOnly = 0x01;
inline constexpr std::uint8_t kAttributeHidden = 0x02;
inline constexpr std::uint8_t kAttributeSystem = 0x04;
inline constexpr std::uint8_t kAttributeFolder = 0x80;

// Block header: signature (4), method (1), hint (1), unpacked size (4),
// packed size (4), CRC-32 of the unpacked bytes (4), end marker (4); then the
// packed data. An LZMA block's data starts with 4 bytes not interpreted and
// the 5 LZMA property bytes.
inline constexpr std::uint32_t kBlockHeaderSize = 22;

// A block's hint in a solid archive: its data go on the coder stream of the
// block before it (in record order, also across files), so only that stream
// decoded from its first block on gives its bytes. Any other hint starts a
// stream of its own.
inline constexpr std::uint8_t kHintContinuesStream = 1;

enum BlockMethod : std::uint8_t {
    kMethodStore = 0,
    kMethodDeflate = 1, // raw, no zlib header
    kMethodBzip2 = 2,
    kMethodKerv = 3,
    kMethodLzma = 4,
};

enum EncryptionMethod : std::uint8_t {
    kEncryptZip = 0,    // 12-byte header, 4 bytes whose last is the check byte
    kEncryptAes128 = 1, // salt (8), verifier (2), 10 bytes not interpreted
    kEncryptAes256 = 2, // salt (16), verifier (2), 10 bytes not interpreted
    kEncryptLea128 = 5, // as AES-128
    kEncryptLea256 = 6, // as AES-256
};

// Bytes after the method byte; 0 for a method that does not exist.
constexpr std::uint32_t EncryptionHeaderSize(std::uint8_t method)
{
    switch (method) {
    case kEncryptZip:
        return 16;
    case kEncryptAes128:
    case kEncryptLea128:
        return 20;
    case kEncryptAes256:
    case kEncryptLea256:
        return 28;
    default:
        return 0;
    }
}
inline constexpr std::uint32_t kMaxEncryptionHeaderSize = 28;

} // namespace NKobFormat
