// The MKT archive layout, shared by every program that reads or writes it.
// Integers are little-endian; each record starts with three letters and 01.
//
//   archive header: "MKT" 01, two 16-bit fields not interpreted
//   local file:     "NKT" 01, name length (2), attributes (1), 4 bytes not
//                   interpreted, flags (2); when the size width W (flag bits
//                   4-7) is not 0: method (2), CRC-32 (4), packed size (W),
//                   unpacked size (W); then the name, the 12-byte ZIP
//                   traditional header when flag bit 0 is set, and the data
//   comment record: "QKT" 01, entries {index (4, 0xFFFFFFFF for the archive),
//                   length (2), text}; its size with the signature is the
//                   32-bit value at offset 4 of the file's last 16 bytes
#pragma once

#include <cstdint>

namespace NMktFormat {

inline constexpr std::uint8_t kArchiveSignature[4] = {'M', 'K', 'T', 1};
inline constexpr std::uint8_t kFileSignature[4] = {'N', 'K', 'T', 1};
inline constexpr std::uint8_t kCommentSignature[4] = {'Q', 'K', 'T', 1};

inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr unsigned kSizeWidthShift = 4;
inline constexpr std::uint16_t kSizeWidthMask = 0x00F0;

inline constexpr std::uint8_t kAttributeReadOnly = 0x01;
inline constexpr std::uint8_t kAttributeHidden = 0x02;
inline constexpr std::uint8_t kAttributeSystem = 0x04;
inline constexpr std::uint8_t kAttributeFolder = 0x10;

inline constexpr std::uint16_t kMethodStore = 0;
inline constexpr std::uint16_t kMethodDeflate = 2;

inline constexpr std::uint32_t kEncryptionHeaderSize = 12;
inline constexpr std::uint32_t kTailSize = 16;
inline constexpr std::uint32_t kArchiveComment = 0xFFFFFFFF;

} // namespace NMktFormat
