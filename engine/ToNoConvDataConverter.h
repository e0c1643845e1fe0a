#pragma once

// Copies the stored bytes of one entry block unchanged (no coder, no cryptor),
// from the input device or from runs the caller supplies. The block's stored
// CRC stays valid and is the converter's checksum.

#include "common/FormatModule.h"
#include "engine/DataConverter.h"

#include <cstdint>

namespace srnd {

class ToNoConvDataConverter : public DataConverter {
public:
    static constexpr std::uint32_t kChunkSize = 0x4000;

    void OnReset() override;
    ResultWord OnBeginRead(std::uint32_t handle, std::uint32_t entryIndex, std::uint32_t blockIndex) override;
    ResultWord OnRead(std::uint32_t handle, const std::uint8_t** data, std::uint32_t* length, std::uint32_t* consumed,
                      std::uint32_t* readCount) override;
    ResultWord OnEndEntry() override { return Result::Success; }
    ResultWord OnBeginConvert(std::uint32_t entryIndex, std::uint32_t blockIndex) override;
    ResultWord OnConvert(const std::uint8_t* data, std::uint32_t length, const std::uint8_t** out,
                         std::uint32_t* outLength, std::uint32_t* consumed) override;
    ResultWord OnFinish() override { return Result::Success; }

private:
    ResultWord BeginBlock(std::uint32_t entryIndex, std::uint32_t blockIndex);
    ResultWord QueryVolumeSpace();
    // Volume ends count as for coded data: a chunk that reaches the free
    // space ends the volume (read chunks are also cut to it).
    ResultWord Status(std::uint32_t length);

    Common::Format::WriteSpaceAnswer writeSpace_{};
    std::uint64_t volumeSpace_ = 0;
    std::uint64_t remaining_ = 0;
};

}  // namespace srnd
