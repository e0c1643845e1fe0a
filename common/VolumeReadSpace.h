#pragma once

// How much of a read a format plug-in lets through from the volume it has open.

#include <algorithm>
#include <cstdint>

#include "common/DeviceHelper.h"
#include "platform/ResultWords.h"

namespace Common {

// What is left of the volume from its position, at most amount, so data cut
// short end at the end of the file; all of amount when the device does not
// tell its size or position. Answers 1.
inline Base::ResultWord VolumeReadSpace(const DeviceHelper& device, std::uint32_t volume, std::uint64_t amount,
                                        std::uint64_t& answer)
{
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    if (!Base::IsSuccess(device.GetSize(volume, &size)) || !Base::IsSuccess(device.GetPosition(volume, &position))) {
        answer = amount;
        return 1;
    }
    answer = std::min(amount, position < size ? size - position : 0);
    return 1;
}

}  // namespace Common
