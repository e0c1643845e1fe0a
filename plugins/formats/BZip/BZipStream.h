#pragma once

// What a bzip2 stream shows of itself: the "BZh" signature with the block
// size digit, then either a block (its 48-bit magic) or, for empty data, the
// end-of-stream marker. Nothing in it names the data or gives its size.

#include <cstddef>
#include <cstdint>
#include <string>

namespace BZip {

inline constexpr std::size_t kSignatureSize = 10;  // "BZh", the digit and one 48-bit magic
// The shortest stream: the signature, the end marker and its 32-bit CRC.
inline constexpr std::size_t kSmallestStream = 4 + 6 + 4;

// True when the bytes begin a bzip2 stream: "BZh1".."BZh9" then a block or the end marker.
bool LooksLikeStream(const std::uint8_t* bytes, std::size_t count);

// The name of the entry: the archive's file name without its extension;
// ".tbz", ".tbz2" and ".tb2" give ".tar".
std::wstring NameFromArchiveName(const std::wstring& archivePath);

}  // namespace BZip
