#pragma once

// Extraction and testing of a solid archive: the data of consecutive entries
// is coded together in solid blocks (the archive's block list), so the stream
// is decoded once from its start, in list order; each marked entry's share is
// written and the others' dropped. The solid reader says when a block ends
// inside an entry; the job then opens the next block and goes on with the
// same entry. Each written entry is checked against its checksum, and an
// encrypted entry is refused (the reader has no decryptor), never written as
// it stands.

#include "engine/Extractor.h"
#include "engine/FromSolidDataConverter.h"

#include <cstdint>

namespace srnd {

class SolidExtractor : public Extractor {
public:
    SolidExtractor() = default;
    ~SolidExtractor() override;

    ResultWord Open() override;
    ResultWord ExtractAll() override;

    // Prepares the reader for solid block b.
    ResultWord OpenBlock(std::uint32_t b, std::uint64_t carryBytes, std::uint32_t handle);
    // Decodes the stream from `position` through list position t, writing entry t.
    ResultWord DecodeThrough(std::uint32_t t);
    ResultWord OpenOutput(std::uint32_t p);
    ResultWord WriteChunk(const std::uint8_t* data, std::uint32_t length);
    ResultWord FinishOutput(bool failed);
    // The entry loop of an archive record without solid blocks.
    ResultWord ExtractWithoutBlocks();

protected:
    std::uint32_t position = 0;
    std::uint64_t entrySize = 0;
    std::uint64_t written = 0;
    std::uint64_t carry = 0;
    FromSolidDataConverter reader;
    std::uint32_t writeCurrent = 0;

private:
    // Checks each of the written entry's own blocks against its checksum as
    // its last byte passes: an entry of several blocks has one per block.
    void CheckOwnBlocks(const std::uint8_t* data, std::uint32_t length);

    std::uint32_t running_ = 0;  // checksum of the entry being written
    Common::Helper::BlockInfoList ownBlocks_;  // the written entry's own blocks
    std::uint32_t ownBlock_ = 0;               // the own block the next byte belongs to
    std::uint64_t ownBlockDone_ = 0;           // bytes of that block written
    std::uint32_t ownRunning_ = 0;             // checksum of those bytes
    bool ownBlockFailed_ = false;              // a finished own block did not match
};

}  // namespace srnd
