#pragma once

// What the command layer hands the work space for writing: the compression
// settings of new entries, the options of an archive being written, and the
// description of one item to add.

#include <cstdint>
#include <string>

namespace srnd {

// The default compression settings of new entries. Entries take them as
// FileInfo ids 14 (method), 15 (p4), 16 (p3), 17 (p5), 18 (level) and 33
// (cryptType).
struct MethodSettings {
    std::wstring method;         // coder method name
    std::int32_t p5 = 0;         // FormatPreset id 5
    std::int32_t level = 0;      // FormatPreset id 6
    std::int32_t p3 = 0;         // FormatPreset id 3
    std::int32_t p4 = 0;         // FormatPreset id 4
    std::int32_t cryptType = 0;
    std::int32_t unused = 0;     // set to 0, never read
    std::int32_t presetIndex = -1;
    // A conversion without a crypt type of its own keeps every entry that
    // was encrypted encrypted, under the password the source was read with,
    // rather than writing it in the clear.
    std::int32_t keepSourceCrypt = 0;
};

struct ArchiveOptions {
    std::uint32_t solid = 0;
    std::uint64_t volumeSize = 0;  // 0 for a single file
    std::uint32_t option30 = 0;    // stored as ArchiveInfo id 30
    std::wstring formatName;
    std::uint32_t threadCount = 1;
};

// An item to add to the archive, as the source device numbers it.
struct EntrySource {
    std::uint32_t itemIndex = 0;
    const MethodSettings* settings = nullptr;
    const wchar_t* name = nullptr;      // the entry path
    std::int64_t creationTime = 0;      // seconds since 1970-01-01 UTC
    std::int64_t lastWriteTime = 0;
    std::int64_t lastAccessTime = 0;
    std::uint32_t attributes = 0;       // Base::FileAttributes bits
    std::uint64_t size = 0;
    const wchar_t* comment = nullptr;
    std::uint32_t replaceExisting = 0;
};

}  // namespace srnd
