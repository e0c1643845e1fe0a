/*
 * Keeps paths in a growing list where a path's position is its item number; the list is only
 * appended to, so a number once given keeps naming the same path.
 */
#include "common/FileListDevice.h"

namespace Common {

std::uint32_t FileListDevice::AddName(const Base::PathString& path)
{
    names_.push_back(path);
    return std::uint32_t(names_.size() - 1);
}

std::uint32_t FileListDevice::GetItemCount()
{
    return std::uint32_t(names_.size());
}

Base::ResultWord FileListDevice::GetItemPath(Base::PathString& path, const std::uint32_t* item)
{
    if (!item)
        return Base::Result::Success;
    if (*item >= names_.size())
        return Base::Result::BadArgument;
    path = names_[*item];
    return Base::Result::Success;
}

} // namespace Common
