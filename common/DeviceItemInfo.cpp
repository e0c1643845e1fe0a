/*
 * Copies and empties the item record, taking over the name by its path text instead of copying the
 * string object.
 */
#include "common/DeviceItemInfo.h"

namespace Common {

DeviceItemInfo::DeviceItemInfo(const DeviceItemInfo& other)
    : mask(other.mask),
      attributes(other.attributes),
      creationTime(other.creationTime),
      lastWriteTime(other.lastWriteTime),
      lastAccessTime(other.lastAccessTime),
      size(other.size),
      name(other.name.Get())
{
}

DeviceItemInfo& DeviceItemInfo::operator=(const DeviceItemInfo& other)
{
    // Without this test, Set would be handed the name's own text as its source.
    if (this == &other)
        return *this;
    mask = other.mask;
    attributes = other.attributes;
    creationTime = other.creationTime;
    lastWriteTime = other.lastWriteTime;
    lastAccessTime = other.lastAccessTime;
    size = other.size;
    name.Set(other.name.Get());
    return *this;
}

// With a zero mask no field is marked as present; DeviceHelper::QueryItemInfo uses this when a
// query fails.
void DeviceItemInfo::Clear() noexcept
{
    mask = 0;
    attributes = 0;
    creationTime = 0;
    lastWriteTime = 0;
    lastAccessTime = 0;
    size = 0;
    name.Clear();
}

} // namespace Common
