#pragma once
// A file device over an explicit list of paths: item n is the n-th path
// recorded (the sources that a compression job reads).

#include "common/FileDevice.h"

#include <vector>

namespace Common {

class FileListDevice : public FileDevice {
public:
    // Records a path and returns its item number.
    std::uint32_t AddName(const Base::PathString& path);

    std::uint32_t GetItemCount() override;
    // With an item, the path becomes that recorded path; without one it is
    // left as it is. An item beyond the list answers BadArgument.
    Base::ResultWord GetItemPath(Base::PathString& path, const std::uint32_t* item) override;

private:
    std::vector<Base::PathString> names_;
};

} // namespace Common
