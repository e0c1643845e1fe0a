/*
 * Keeps a device table's address as an integer in a FileInfo value and casts it back on reading;
 * the table itself is neither copied nor freed.
 */
#include "engine/EntryDevice.h"

#include <cstdint>

namespace srnd {

using Common::Helper::FileInfo;

std::uint32_t StoreEntryDevice(FileInfo& entry, const Common::DeviceCallbackTable* table)
{
    return entry.SetDeviceTable(reinterpret_cast<std::uintptr_t>(table));
}

const Common::DeviceCallbackTable* ReadEntryDevice(const FileInfo& entry)
{
    return reinterpret_cast<const Common::DeviceCallbackTable*>(entry.GetDeviceTable());
}

bool ReleaseEntryDevice(FileInfo& entry)
{
    // Tests first, so an unbound entry answers false.
    if (!Base::IsSuccess(entry.HasValue(FileInfo::kDeviceTable)))
        return false;
    entry.RemoveValue(FileInfo::kDeviceTable);
    return true;
}

}  // namespace srnd
