#pragma once
// The abstract device: numbered items (archive volumes, source files, output
// files, folders) served through handles that the device chooses. Every
// device also carries its own callback table, right after its vtable, whose
// functions forward to the slots below with the device as the user word.

#include "common/DeviceCallbackTable.h"
#include "common/DeviceItemInfo.h"
#include "platform/ResultWords.h"

#include <cstdint>

namespace Common {

// Mode bits of Open.
inline constexpr std::uint32_t DeviceOpenRead = 0x1;
inline constexpr std::uint32_t DeviceOpenWrite = 0x2;

// Origins of Seek. The distance goes forward from the begin or the current
// position and backward from the end.
inline constexpr std::uint32_t DeviceSeekBegin = 0;
inline constexpr std::uint32_t DeviceSeekCurrent = 1;
inline constexpr std::uint32_t DeviceSeekEnd = 2;

class Device {
public:
    Device() noexcept;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Every slot of the base answers NotHandled (256); output pointers for
    // counts and positions may be null, the item pointer of Create may not.
    virtual ~Device();
    virtual Base::ResultWord Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle);
    virtual Base::ResultWord Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                                    const std::uint32_t* item);
    virtual Base::ResultWord Close(std::uint32_t handle);
    virtual Base::ResultWord Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done);
    virtual Base::ResultWord Write(std::uint32_t handle, const void* data, std::uint32_t count, std::uint32_t* done);
    virtual Base::ResultWord Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                                  std::uint64_t* position);
    virtual Base::ResultWord GetSize(std::uint32_t handle, std::uint64_t* size);
    // Holds its place; callers take NotHandled as leave to go on.
    virtual Base::ResultWord Reserved(std::uint32_t first, std::uint32_t second, std::uint32_t third);
    virtual Base::ResultWord GetItemInfo(std::uint32_t handle, DeviceItemInfo* info);
    virtual Base::ResultWord SetItemInfo(std::uint32_t handle, const DeviceItemInfo* info);
    // Holds its place; 0 in every device.
    virtual std::uint32_t Query();

    DeviceCallbackTable* GetCallbackTable() noexcept { return &table_; }
    const DeviceCallbackTable* GetCallbackTable() const noexcept { return &table_; }

private:
    DeviceCallbackTable table_;
};

} // namespace Common
