/*
 * Opens archive items through a shared helper, so the asking logic stays there.
 */
#include "ui/controllers/ContextArchiveDevice.h"

ContextArchiveDevice::~ContextArchiveDevice() = default;

Base::ResultWord ContextArchiveDevice::Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle)
{
    return OpenAskingForMissingVolume(*this, item, mode, handle);
}
