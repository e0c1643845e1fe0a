#pragma once

// Reads one entry block from the archive: decrypted and decoded (ReadDecoded),
// or, for formats that locate entry data piece by piece, the raw pieces the
// format plug-in points to (ReadDirected). The repair job may ask for a copy
// of every raw read (keep-copy).

#include "engine/DataConverter.h"

#include <cstdint>

namespace srnd {

class FromNormalDataConverter : public DataConverter {
public:
    FromNormalDataConverter() = default;
    ~FromNormalDataConverter() override;

    void OnReset() override;
    ResultWord OnBeginRead(std::uint32_t handle, std::uint32_t entryIndex, std::uint32_t blockIndex) override;
    // ReadDirected when the archive reads in pieces (id 37), else ReadDecoded.
    ResultWord OnRead(std::uint32_t handle, const std::uint8_t** data, std::uint32_t* length, std::uint32_t* consumed,
                      std::uint32_t* readCount) override;
    ResultWord OnEndEntry() override;
    ResultWord OnBeginConvert(std::uint32_t, std::uint32_t) override { return ConverterStatus::NotSupported; }
    ResultWord OnConvert(const std::uint8_t*, std::uint32_t, const std::uint8_t**, std::uint32_t*,
                         std::uint32_t*) override
    {
        return ConverterStatus::NotSupported;
    }
    ResultWord OnFinish() override { return ConverterStatus::NotSupported; }

    virtual ResultWord ReadDirected(std::uint32_t handle, const std::uint8_t** data, std::uint32_t* length,
                                    std::uint32_t* consumed);
    virtual ResultWord ReadDecoded(std::uint32_t handle, const std::uint8_t** data, std::uint32_t* length,
                                   std::uint32_t* consumed);

    // Set by the repair job right after Prepare.
    void SetKeepCopy(bool keep) { keepCopy_ = keep; }
    const Base::MemoryContainer& GetCopy() const { return copy_; }
    std::uint64_t GetLastRawRead() const { return lastRawRead_; }
    bool MadeRawRead() const { return rawRead_; }
    const DataPieceRequest& GetPieceRequest() const { return piece_; }

private:
    ResultWord QueryReadSpace();

    VolumeSpaceAnswer readSpace_{};
    std::uint64_t readable_ = 0;
    std::uint64_t packedRemaining_ = 0;
    bool coderPending_ = false;
    bool coderOpen_ = false;
    DataPieceRequest piece_{};
    std::uint64_t lastRawRead_ = 0;
    bool rawRead_ = false;
    bool keepCopy_ = false;
    Base::MemoryContainer copy_;
};

}  // namespace srnd
