#pragma once

// Codes the data of consecutive entries into one solid block. The block's
// original size comes from the plan the format made; an entry that does not
// fit goes on in the next block (carry).

#include "engine/DataConverter.h"

#include <cstdint>

namespace srnd {

class ToSolidDataConverter : public DataConverter {
public:
    ToSolidDataConverter() = default;
    ~ToSolidDataConverter() override;

    // Opens solid block blockIndex; carry is the part of the first entry that
    // did not fit into the previous block. 1 when ready.
    ResultWord PrepareBlock(std::uint32_t blockIndex, const ConverterJob& job, std::uint64_t carry);
    // Goes on with solid block blockIndex on the coder stream of the block
    // before it (a block that continues the stream), without starting the
    // coder again. 1 when ready.
    ResultWord ContinueBlock(std::uint32_t blockIndex, std::uint64_t carry);
    // Whether the stream goes on in the next block: the coder is then not
    // flushed at this block's end, and what it still holds comes out there.
    void SetStreamGoesOn(bool goesOn) { streamGoesOn_ = goesOn; }
    // What is left of the last entry for the next block, once this one is complete.
    std::uint64_t GetCarry() const { return carry_; }

    ResultWord Attach() override;
    void OnReset() override;
    // The entry's bytes (or the carried rest of them) are read next.
    ResultWord OnBeginRead(std::uint32_t handle, std::uint32_t entryIndex, std::uint32_t blockIndex = 0) override;
    ResultWord OnRead(std::uint32_t handle, const std::uint8_t** data, std::uint32_t* length, std::uint32_t* consumed,
                      std::uint32_t* readCount) override;
    ResultWord OnEndEntry() override { return Result::Success; }
    ResultWord OnBeginConvert(std::uint32_t, std::uint32_t) override { return Result::Success; }
    ResultWord OnConvert(const std::uint8_t*, std::uint32_t, const std::uint8_t**, std::uint32_t*,
                         std::uint32_t*) override
    {
        return ConverterStatus::NotSupported;
    }
    ResultWord OnFinish() override { return ConverterStatus::NotSupported; }

private:
    ResultWord Fill(std::uint32_t handle, std::uint32_t* read, std::uint64_t* fillSize);
    void ReleaseCoder();

    std::uint32_t solidBlock_ = 0;
    std::uint64_t entryRemaining_ = 0;
    std::uint64_t blockRemaining_ = 0;
    std::uint64_t fill_ = 0;
    std::uint64_t need_ = 0;
    std::uint64_t carry_ = 0;
    std::uint64_t fillCapacity_ = 0;
    bool coderPending_ = false;
    bool coderOpen_ = false;
    bool streamGoesOn_ = false;
};

}  // namespace srnd
