#pragma once
// The caller's side of a device: a copy of one callback table and calls
// through it. Each operation answers FunctionMissing (1024) when the table
// lacks the function.

#include "common/DeviceCallbackTable.h"
#include "common/DeviceItemInfo.h"
#include "platform/ResultWords.h"

#include <cstdint>

namespace Common {

class Device;

class DeviceHelper {
public:
    // Empty: all 48 bytes zero.
    DeviceHelper() noexcept = default;
    // Copies the device's own table; a null device gives an empty helper.
    explicit DeviceHelper(const Device* device) noexcept;
    explicit DeviceHelper(const DeviceCallbackTable& table) noexcept : table_(table) {}
    virtual ~DeviceHelper() = default;

    void SetTable(const DeviceCallbackTable& table) noexcept { table_ = table; }
    const DeviceCallbackTable& GetTable() const noexcept { return table_; }

    Base::ResultWord Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle) const;
    Base::ResultWord Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                            const std::uint32_t* item) const;
    Base::ResultWord Close(std::uint32_t handle) const;
    Base::ResultWord Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done) const;
    // A write that succeeds with fewer (or more) bytes than asked answers
    // WriteFailure (0x1000900); the count out receives what the device reported.
    Base::ResultWord Write(std::uint32_t handle, const void* data, std::uint32_t count, std::uint32_t* done) const;
    Base::ResultWord Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                          std::uint64_t* position) const;
    Base::ResultWord GetSize(std::uint32_t handle, std::uint64_t* size) const;
    Base::ResultWord GetItemInfo(std::uint32_t handle, DeviceItemInfo* info) const;
    Base::ResultWord SetItemInfo(std::uint32_t handle, const DeviceItemInfo* info) const;
    Base::ResultWord CallReserved(std::uint32_t first, std::uint32_t second, std::uint32_t third) const;

    // The current position; the out value is written only on success.
    Base::ResultWord GetPosition(std::uint32_t handle, std::uint64_t* position) const;

    // Moves to a position given as a distance backward from the origin: from
    // the begin only distance 0 is allowed, from the current position or the
    // end it lands that many bytes before. A distance that would reach before
    // the begin, and any other origin, answer ReadFailure (0x1000A00, the
    // position cannot be reached) without moving.
    Base::ResultWord SeekFrom(std::uint32_t origin, std::uint32_t handle, std::uint64_t distance,
                              std::uint64_t* position) const;

    // Everything the device tells about the item; a zero head and an empty
    // name when it tells nothing.
    DeviceItemInfo QueryItemInfo(std::uint32_t handle) const;

private:
    DeviceCallbackTable table_;
};

} // namespace Common
