#pragma once

// Writes a native-format archive whose entry data are coded as solid blocks:
// consecutive entries go into one coder stream per block, by the plan of
// blocks the format made (the archive's block list). An entry loop first
// checks that every source can be opened and puts the others on the skip
// list; the block loop then codes one block per pass. An entry larger than
// the rest of its block carries on into the next one.
//
// Solid blocks are not encrypted: an archive with an entry that asks for
// encryption is refused before anything is written.

#include "engine/Compressor.h"

#include <cstdint>
#include <map>
#include <memory>

namespace srnd {

class ToSolidDataConverter;

class SolidCompressor : public Compressor {
public:
    SolidCompressor();
    ~SolidCompressor() override;

    ResultWord Prepare(const JobRecord& record);

    ResultWord OnPrepare() override;
    void OnReset() override;
    ResultWord Begin() override;
    // The pre-check of one entry's source.
    ResultWord EnterLoop() override;
    ResultWord LeaveLoop() override;
    ResultWord EnterGroup() override;
    ResultWord LeaveGroup() override;
    // Codes one solid block.
    ResultWord StepZero() override;
    ResultWord Step(std::int32_t code) override;
    ResultWord FilterResult(ResultWord result) override;
    ResultWord End() override;

private:
    ResultWord PreCheckResult(std::uint32_t entry) const;
    ResultWord EndEntryWith(ResultWord failure, ToSolidDataConverter* converter);

    std::uint32_t entryCount_ = 0;
    std::int32_t entryBegun_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t carry_ = 0;
    std::uint64_t entryDone_ = 0;
    std::map<std::uint32_t, ResultWord> results_;
    // The converter of a coder stream that goes on in the next block.
    std::unique_ptr<ToSolidDataConverter> streamConverter_;
};

}  // namespace srnd
