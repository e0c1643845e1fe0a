#pragma once

// FileInfo id 40: the address of the device table an entry's data goes to or
// comes from, typed as the table it is.

#include "common/DeviceCallbackTable.h"
#include "common/FileInfo.h"

namespace srnd {

std::uint32_t StoreEntryDevice(Common::Helper::FileInfo& entry, const Common::DeviceCallbackTable* table);
// Null when the entry is bound to no device.
const Common::DeviceCallbackTable* ReadEntryDevice(const Common::Helper::FileInfo& entry);
// Drops the binding; true when there was one.
bool ReleaseEntryDevice(Common::Helper::FileInfo& entry);

}  // namespace srnd
