#pragma once

// Decodes one solid block and hands each entry its share, serving several
// entries from one decoded buffer without copying. When the block ends inside
// an entry it answers SolidBlockDone and keeps what is left of the entry; the
// caller prepares the next block with that remainder and begins the same entry
// again.

#include "engine/DataConverter.h"

#include <cstdint>

namespace srnd {

class FromSolidDataConverter : public DataConverter {
public:
    FromSolidDataConverter() = default;
    ~FromSolidDataConverter() override;

    // Reset, take the job, open block blockIndex through the handle; carry is
    // the remainder of the entry the previous block ended in.
    ResultWord PrepareBlock(const ConverterJob& job, std::uint64_t carry, std::uint32_t blockIndex,
                            std::uint32_t handle);
    // Goes on with block blockIndex, which continues the coder stream of the
    // block before it: its packed bytes feed the same coder. 1 when ready.
    ResultWord ContinueBlock(std::uint64_t carry, std::uint32_t blockIndex, std::uint32_t handle);
    // The remainder of the entry the block ended in.
    std::uint64_t GetSavedRemainder() const { return savedRemainder_; }

    void OnReset() override;
    ResultWord OnBeginRead(std::uint32_t handle, std::uint32_t entryIndex, std::uint32_t blockIndex = 0) override;
    ResultWord OnRead(std::uint32_t handle, const std::uint8_t** data, std::uint32_t* length, std::uint32_t* consumed,
                      std::uint32_t* readCount) override;
    ResultWord OnEndEntry() override { return Result::Success; }
    ResultWord OnBeginConvert(std::uint32_t, std::uint32_t) override { return ConverterStatus::NotSupported; }
    ResultWord OnConvert(const std::uint8_t*, std::uint32_t, const std::uint8_t**, std::uint32_t*,
                         std::uint32_t*) override
    {
        return ConverterStatus::NotSupported;
    }
    ResultWord OnFinish() override { return ConverterStatus::NotSupported; }
    virtual ResultWord OpenBlock(std::uint64_t carry, std::uint32_t blockIndex, std::uint32_t handle);

private:
    void ReleaseCoder();

    std::uint64_t entryRemaining_ = 0;
    std::uint64_t readChunk_ = 0;
    std::uint64_t savedRemainder_ = 0;
    bool coderPending_ = false;
    bool leftover_ = false;
    std::uint64_t packedRemaining_ = 0;
    std::uint64_t delivered_ = 0;
    std::uint64_t buffered_ = 0;
    bool coderOpen_ = false;
};

}  // namespace srnd
