// What a self-extracting file carries behind its program: an optional
// information block with the options its author chose, then the KOB archive.
//
// The block, little-endian: magic 0x245B90F2, the size of everything after the
// size field, a field count (1 to 5), the fields (type, length, value), and a
// closing 0. A block that does not hold together is taken as no block, and
// nothing is read past what the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Sfx {

inline constexpr std::uint32_t kInfoBlockMagic = 0x245B90F2;
// Magic, size, count and the closing 0.
inline constexpr std::size_t kInfoBlockFrame = 14;
inline constexpr std::uint16_t kMaxInfoFields = 5;
// The longest block five fields of 65535 bytes make.
inline constexpr std::size_t kMaxInfoBlockSize = kInfoBlockFrame + kMaxInfoFields * (4 + 0xFFFF);

enum InfoFieldType : std::uint16_t {
    kFieldAutoExtract = 1,
    kFieldDeleteAfterRun = 2,
    kFieldTitle = 3,
    kFieldDefaultFolder = 4,
    kFieldRunAfter = 5,
};

struct SfxOptions {
    bool autoExtract = false;
    bool deleteAfterRun = false;
    std::wstring title;
    std::wstring defaultFolder;
    std::wstring runAfter;
};

// The length of the block at the start of `bytes` (of which `size` are
// there), with its fields in `options`; 0 and empty options when no whole,
// consistent block stands there.
std::size_t ParseInfoBlock(const std::uint8_t* bytes, std::size_t size, SfxOptions& options);

// Where the parts of a self-extracting file lie.
struct SfxLayout {
    std::uint64_t fileSize = 0;
    std::uint64_t imageEnd = 0;      // end of the program's image: the block or the archive starts here
    std::uint64_t archiveOffset = 0; // after the block when there is one
    bool hasBlock = false;
    SfxOptions options;
};

// Reads the layout of the program file at `path`; false when it is no
// program file or cannot be read.
bool ReadSfxLayout(const wchar_t* path, SfxLayout& layout);

} // namespace Sfx
