/*
 * Presents an item of a device as an input stream for the 7-Zip library, translating its COM-style
 * calls and HRESULTs to device calls and result words. Open obtains a device handle and gives it
 * to a new stream object; Read and Seek work on that handle, and the destructor closes it.
 */
#include "common/InStream7z.h"

#include "common/Device.h"

#include <new>

namespace Common {

using Base::ResultWord;
namespace Result = Base::Result;

HRESULT SeekDevice7z(const DeviceHelper& device, std::uint32_t handle, std::int64_t offset, std::uint32_t origin,
                     std::uint64_t* newPosition)
{
    // An unknown origin is treated as the begin.
    if (origin > SevenZip::SeekEnd)
        origin = SevenZip::SeekSet;

    ResultWord result = Result::Success;
    if (offset < 0) {
        // Computed unsigned so that the most negative offset does not overflow.
        const std::uint64_t back = 0 - std::uint64_t(offset);
        // The device takes an unsigned distance: -10 from the end becomes 10 back from the end.
        result = device.SeekFrom(origin, handle, back, newPosition);
    } else if (origin == SevenZip::SeekEnd && offset > 0) {
        // The device counts a distance from the end backward; the library
        // means a position past the end, so go there from the begin.
        std::uint64_t size = 0;
        // With a size of 1000 and an offset of 24 the target is 1024 from the begin. If the size
        // cannot be had, no seek is made.
        result = device.GetSize(handle, &size);
        if (Base::IsSuccess(result))
            result = device.Seek(handle, size + std::uint64_t(offset), DeviceSeekBegin, newPosition);
    } else {
        result = device.Seek(handle, std::uint64_t(offset), origin, newPosition);
    }
    return Base::IsSuccess(result) ? S_OK : E_FAIL;
}

ResultWord InStream7z::Open(const DeviceCallbackTable* table, std::uint32_t item, SevenZip::IInStream** stream)
{
    if (!table || !stream)
        return Result::BadArgument;
    *stream = nullptr;

    const DeviceHelper device(*table);
    std::uint32_t handle = 0;
    const ResultWord result = device.Open(item, DeviceOpenRead, &handle);
    if (!Base::IsSuccess(result))
        return result;

    InStream7z* created = new (std::nothrow) InStream7z(*table, handle);
    if (!created) {
        // No stream object exists to close the handle, so it must be closed here.
        device.Close(handle);
        return Result::OutOfMemory;
    }
    *stream = created;
    return result;
}

InStream7z::~InStream7z()
{
    device_.Close(handle_);
}

HRESULT STDMETHODCALLTYPE InStream7z::QueryInterface(REFIID interfaceId, void** object)
{
    if (!object)
        return E_INVALIDARG;
    // One pointer serves all three interfaces, as IInStream extends ISequentialInStream, which
    // extends IUnknown.
    if (IsEqualGUID(interfaceId, IID_IUnknown) || IsEqualGUID(interfaceId, SevenZip::IID_ISequentialInStream) ||
        IsEqualGUID(interfaceId, SevenZip::IID_IInStream)) {
        *object = static_cast<SevenZip::IInStream*>(this);
        // The caller receives its own reference and must release it.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE InStream7z::Read(void* data, std::uint32_t size, std::uint32_t* processedSize)
{
    // Cleared first, so every early return reports 0 bytes.
    if (processedSize)
        *processedSize = 0;
    std::uint32_t done = 0;
    const ResultWord result = device_.Read(handle_, data, size, &done);
    // The library expects the end of data as success with 0 bytes, not as an error.
    if (result == Result::EndOfData)
        return S_OK;
    if (!Base::IsSuccess(result))
        return E_FAIL;
    if (processedSize)
        *processedSize = done;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE InStream7z::Seek(std::int64_t offset, std::uint32_t seekOrigin,
                                           std::uint64_t* newPosition)
{
    return SeekDevice7z(device_, handle_, offset, seekOrigin, newPosition);
}

} // namespace Common
