#pragma once
// The output of an archive test: accepts every call, keeps nothing. A write
// reports its whole count so that the writer never sees a short write.

#include "common/Device.h"
#include "platform/PathString.h"

#include <cstdint>

namespace Common {

class FileDeviceForTest : public Device {
public:
    Base::ResultWord Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle) override;
    Base::ResultWord Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                            const std::uint32_t* item) override;
    Base::ResultWord Close(std::uint32_t handle) override;
    Base::ResultWord Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done) override;
    Base::ResultWord Write(std::uint32_t handle, const void* data, std::uint32_t count,
                           std::uint32_t* done) override;
    Base::ResultWord Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                          std::uint64_t* position) override;
    Base::ResultWord GetItemInfo(std::uint32_t handle, DeviceItemInfo* info) override;
    Base::ResultWord SetItemInfo(std::uint32_t handle, const DeviceItemInfo* info) override;

    virtual std::uint32_t GetItemCount();
    virtual Base::ResultWord GetItemPath(Base::PathString& path, const std::uint32_t* item);

    void SetItemCount(std::uint32_t count) noexcept { itemCount_ = count; }

private:
    std::uint32_t itemCount_ = 0;
};

} // namespace Common
