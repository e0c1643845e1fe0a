#pragma once
// One opened item of a source device presented to the 7-Zip library as an
// input stream. The stream owns the item's handle and closes it when the last
// reference goes.

#include "common/DeviceHelper.h"
#include "common/SevenZipInterfaces.h"
#include "common/UnknownT.h"

#include <cstdint>

namespace Common {

class InStream7z final : public UnknownT<SevenZip::IInStream> {
public:
    // Opens the item for reading through a copy of the table and wraps the
    // handle. BadArgument for a null table or out pointer, FunctionMissing
    // when the table cannot open, OutOfMemory (with the item closed again)
    // when the stream cannot be made; else the answer of the open.
    static Base::ResultWord Open(const DeviceCallbackTable* table, std::uint32_t item, SevenZip::IInStream** stream);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID interfaceId, void** object) override;
    HRESULT STDMETHODCALLTYPE Read(void* data, std::uint32_t size, std::uint32_t* processedSize) override;
    HRESULT STDMETHODCALLTYPE Seek(std::int64_t offset, std::uint32_t seekOrigin,
                                   std::uint64_t* newPosition) override;

private:
    InStream7z(const DeviceCallbackTable& table, std::uint32_t handle) noexcept : device_(table), handle_(handle) {}
    ~InStream7z() override;

    DeviceHelper device_;
    std::uint32_t handle_;
};

// The seek rule both adapters share: the library's signed offset turned into
// the device's forward and backward distances.
HRESULT SeekDevice7z(const DeviceHelper& device, std::uint32_t handle, std::int64_t offset, std::uint32_t origin,
                     std::uint64_t* newPosition);

} // namespace Common
