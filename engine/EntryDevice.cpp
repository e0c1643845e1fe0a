#include "engine/EntryDevice.h"

#include <cstdint>

namespace srnd {

using Common::Helper::FileInfo;

std::uint32_t StoreEntryDevice(FileInfo& entry, const Common::DeviceCallbackTable* table)
{
    const auto address = reinterpret_cast<std::uintptr_t>(table);
#if defined(_WIN64)
    return entry.SetInt64(FileInfo::kDeviceTable, static_cast<std::int64_t>(address));
#else
    return entry.SetUInt(FileInfo::kDeviceTable, static_cast<std::uint32_t>(address));
#endif
}

const Common::DeviceCallbackTable* ReadEntryDevice(const FileInfo& entry)
{
#if defined(_WIN64)
    const auto address = static_cast<std::uintptr_t>(entry.GetInt64(FileInfo::kDeviceTable, 0));
#else
    const auto address = static_cast<std::uintptr_t>(entry.GetUInt(FileInfo::kDeviceTable, 0));
#endif
    return reinterpret_cast<const Common::DeviceCallbackTable*>(address);
}

bool ReleaseEntryDevice(FileInfo& entry)
{
    if (!Base::IsSuccess(entry.HasValue(FileInfo::kDeviceTable)))
        return false;
    entry.RemoveValue(FileInfo::kDeviceTable);
    return true;
}

}  // namespace srnd
