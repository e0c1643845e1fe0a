#pragma once

// The two small format plug-ins the reading-job tests build into the test
// plug-in folder (never into the program's Formats folder), and the layouts of
// their archives, which the tests write themselves.
//
// "SolidTest" (native, solid): the data of all entries is one stream stored in
// consecutive solid blocks, cut where the archive says, so an entry can run
// from one block into the next.
//     "MKSOLID1", u32 entry count, u32 block count,
//     per entry: u32 name length (UTF-16 units), the name, u64 size, u32 CRC-32,
//                u32 flags (1 folder, 2 encrypted, 8 own blocks),
//                with flag 8: u32 own block count, per own block u64 size and
//                u32 CRC-32 (the entry's data checked a piece at a time),
//     per block: u64 size; then the blocks' bytes, stored.
//
// "ExternalTest" (external): extracts on a thread of its own, writing each
// entry through the device it is given in two or three writes; for an entry
// flagged 4 it reports a damaged-data failure through the engine's relay
// before it closes the item.
//     "MKEXTRN1", u32 entry count,
//     per entry: u32 name length, the name, u64 size, u32 flags (1 folder,
//                4 reported as damaged); then the entries' bytes.
// Its export ExternalTest_WriterThread answers the id of the thread that made
// the last extraction's device calls.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace TestFormats {

inline constexpr std::uint32_t kFolder = 1;
inline constexpr std::uint32_t kEncrypted = 2;
inline constexpr std::uint32_t kReportDamaged = 4;
inline constexpr std::uint32_t kOwnBlocks = 8;
// The size of the own blocks an entry flagged kOwnBlocks is checked in.
inline constexpr std::uint64_t kOwnBlockSize = 4u << 20;

struct Entry {
    std::wstring name;
    std::vector<std::uint8_t> data;
    std::uint32_t flags = 0;
};

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void Put64(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void PutName(std::vector<std::uint8_t>& out, const std::wstring& name)
{
    Put32(out, static_cast<std::uint32_t>(name.size()));
    for (const wchar_t c : name) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
}

inline std::uint32_t Crc32(const std::vector<std::uint8_t>& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : data) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// `cuts` are the sizes of the solid blocks but the last, which takes the rest.
// `crcs` replaces the stored CRC of entry n when given.
inline std::vector<std::uint8_t> MakeSolidArchive(const std::vector<Entry>& entries,
                                                  const std::vector<std::uint64_t>& cuts,
                                                  const std::vector<std::uint32_t>& crcs = {})
{
    std::vector<std::uint8_t> stream;
    for (const Entry& entry : entries)
        stream.insert(stream.end(), entry.data.begin(), entry.data.end());
    std::vector<std::uint64_t> blocks = cuts;
    std::uint64_t used = 0;
    for (const std::uint64_t cut : cuts)
        used += cut;
    blocks.push_back(stream.size() - used);

    std::vector<std::uint8_t> out = {'M', 'K', 'S', 'O', 'L', 'I', 'D', '1'};
    Put32(out, static_cast<std::uint32_t>(entries.size()));
    Put32(out, static_cast<std::uint32_t>(blocks.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        PutName(out, entries[i].name);
        Put64(out, entries[i].data.size());
        Put32(out, i < crcs.size() ? crcs[i] : Crc32(entries[i].data));
        Put32(out, entries[i].flags);
        if (entries[i].flags & kOwnBlocks) {
            const std::vector<std::uint8_t>& data = entries[i].data;
            Put32(out, static_cast<std::uint32_t>((data.size() + kOwnBlockSize - 1) / kOwnBlockSize));
            for (std::uint64_t at = 0; at < data.size(); at += kOwnBlockSize) {
                const std::uint64_t size = std::min<std::uint64_t>(kOwnBlockSize, data.size() - at);
                Put64(out, size);
                const auto first = data.begin() + static_cast<std::ptrdiff_t>(at);
                Put32(out, Crc32(std::vector<std::uint8_t>(first, first + static_cast<std::ptrdiff_t>(size))));
            }
        }
    }
    for (const std::uint64_t block : blocks)
        Put64(out, block);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

inline std::vector<std::uint8_t> MakeExternalArchive(const std::vector<Entry>& entries)
{
    std::vector<std::uint8_t> out = {'M', 'K', 'E', 'X', 'T', 'R', 'N', '1'};
    Put32(out, static_cast<std::uint32_t>(entries.size()));
    for (const Entry& entry : entries) {
        PutName(out, entry.name);
        Put64(out, entry.data.size());
        Put32(out, entry.flags);
    }
    for (const Entry& entry : entries)
        out.insert(out.end(), entry.data.begin(), entry.data.end());
    return out;
}

}  // namespace TestFormats
