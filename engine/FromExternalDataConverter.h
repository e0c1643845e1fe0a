#pragma once

// Receives the data an external format plug-in writes while it extracts: the
// plug-in's device calls arrive through an event device from its own thread,
// and each Read takes the next create, write or close among them.

#include "engine/DataConverter.h"

#include <cstdint>

namespace Common {
class EventDevice;
}

namespace srnd {

class FromExternalDataConverter : public DataConverter {
public:
    FromExternalDataConverter() = default;
    ~FromExternalDataConverter() override;

    ResultWord Prepare(const ConverterJob& job, Common::EventDevice* device);

    ResultWord OnBeginRead(std::uint32_t, std::uint32_t, std::uint32_t) override { return Result::Success; }
    // Blocks until the plug-in's next create, write or close: a write is one
    // chunk (1), a close ends the entry (0x301; InvalidClose for handle -1), a
    // create gives no chunk (1).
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

private:
    Common::EventDevice* device_ = nullptr;
};

}  // namespace srnd
