// Writes KOB archives for the tests from the layout in KobFormat.h: every
// block method, every encryption method, comments, and split sets whose
// volumes may be cut anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kestrix/engine/KobFormat.h"
#include "kestrix/engine/tests/support/EngineTestSupport.h"

namespace EngineTest {

struct KobBlockLayout {
    std::uint8_t method = NKobFormat::kMethodStore;
    Bytes data;
    bool badCrc = false;
};

struct KobFileLayout {
    std::string path; // UTF-8, "/" between folders
    std::string comment;
    std::uint64_t localTime = 0; // FILETIME in local time; 0: no Windows information extra
    std::uint8_t attributes = 0; // KOB bits
    std::vector<KobBlockLayout> blocks;
    int encryption = -1; // an EncryptionMethod, or -1
    std::string password;
    std::int64_t length = -1; // the file header's length; -1: the blocks' total
};

struct KobArchiveLayout {
    std::vector<KobFileLayout> files;
    std::string archiveComment; // written before the files when not empty
    bool solid = false;
    // With solid: the blocks of all files are one stream of the first
    // block's method, cut over the blocks in proportion to their sizes; every
    // block after the first says it continues that stream.
    bool oneStream = false;
    std::uint32_t headerId = 0x4B0B0001;
};

// Packs data with a KOB block method.
Bytes PackKob(std::uint8_t method, const Bytes& data);

// The records after the archive header, through the closing end marker.
Bytes KobRecords(const KobArchiveLayout& layout);
// A whole single-file archive.
Bytes KobArchive(const KobArchiveLayout& layout);
// A split set: the logical archive cut after the given offsets of the record
// stream; volume i carries ids[i].
std::vector<Bytes> KobVolumes(const KobArchiveLayout& layout, const std::vector<std::size_t>& cuts,
                              const std::vector<std::uint32_t>& ids);

void PutLe(Bytes& out, std::uint64_t value, int width);

} // namespace EngineTest
