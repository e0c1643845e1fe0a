#pragma once
// An item that the caller has opened on an output device, presented to the
// 7-Zip library as an output stream. Neither the helper nor the handle is
// owned: the caller closes the item.

#include "common/DeviceHelper.h"
#include "common/SevenZipInterfaces.h"
#include "common/UnknownT.h"

#include <cstdint>

namespace Common {

class OutStream7z final : public UnknownT<SevenZip::IOutStream> {
public:
    // BadArgument for a null helper or out pointer, OutOfMemory when the
    // stream cannot be made, else Success.
    static Base::ResultWord Create(const DeviceHelper* device, SevenZip::IOutStream** stream, std::uint32_t handle);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID interfaceId, void** object) override;
    // A short write fails.
    HRESULT STDMETHODCALLTYPE Write(const void* data, std::uint32_t size, std::uint32_t* processedSize) override;
    HRESULT STDMETHODCALLTYPE Seek(std::int64_t offset, std::uint32_t seekOrigin,
                                   std::uint64_t* newPosition) override;
    HRESULT STDMETHODCALLTYPE SetSize(std::uint64_t newSize) override;

private:
    OutStream7z(const DeviceHelper& device, std::uint32_t handle) noexcept : device_(device), handle_(handle) {}
    ~OutStream7z() override = default;

    const DeviceHelper& device_;
    std::uint32_t handle_;
};

} // namespace Common
