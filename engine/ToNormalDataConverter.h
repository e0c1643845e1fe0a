#pragma once

// Codes one entry block with the entry's coder, optionally encrypted, from the
// input device (Read) or from runs the caller decoded elsewhere (Convert), and
// tells the caller when a chunk reaches the end of the current volume's free
// space: a chunk fits only when the free space is strictly larger.

#include "common/FormatModule.h"
#include "engine/DataConverter.h"

#include <cstdint>

namespace srnd {

class ToNormalDataConverter : public DataConverter {
public:
    ToNormalDataConverter() = default;
    ~ToNormalDataConverter() override;

    // sourceOffset: the job's count of the entry's original bytes coded in its
    // earlier blocks; it grows by each block's original size at EndEntry.
    ResultWord Prepare(const ConverterJob& job, std::uint64_t* sourceOffset);

    void OnReset() override;
    ResultWord OnBeginRead(std::uint32_t handle, std::uint32_t entryIndex, std::uint32_t blockIndex) override;
    ResultWord OnRead(std::uint32_t handle, const std::uint8_t** data, std::uint32_t* length, std::uint32_t* consumed,
                      std::uint32_t* readCount) override;
    ResultWord OnEndEntry() override;
    ResultWord OnBeginConvert(std::uint32_t entryIndex, std::uint32_t blockIndex) override;
    ResultWord OnConvert(const std::uint8_t* data, std::uint32_t length, const std::uint8_t** out,
                         std::uint32_t* outLength, std::uint32_t* consumed) override;
    ResultWord OnFinish() override;

private:
    ResultWord BeginBlock(std::uint32_t entryIndex, std::uint32_t blockIndex);
    ResultWord QueryVolumeSpace();
    // Encrypts the coder's output when the entry has a crypt type.
    ResultWord Deliver(std::uint32_t produced, ResultWord coderAnswer, const std::uint8_t** data,
                       std::uint32_t* length);
    // Lowers the volume space by the chunk; true when the chunk fits.
    bool Fits(std::uint32_t length);

    Common::Format::WriteSpaceAnswer writeSpace_{};
    std::uint64_t inputRemaining_ = 0;
    std::uint64_t volumeSpace_ = 0;
    bool coderPending_ = false;
    bool coderOpen_ = false;
    std::uint64_t* sourceOffset_ = nullptr;
};

}  // namespace srnd
