/*
 * Passes the output-stream calls on to a device item and turns the helper's answers for writing
 * and resizing into S_OK or E_FAIL. Seeking goes through the rule shared with the input stream.
 * The stream keeps a reference to the caller's helper, so that helper must outlive it.
 */
#include "common/OutStream7z.h"

#include "common/InStream7z.h"

#include <new>

namespace Common {

using Base::ResultWord;
namespace Result = Base::Result;

ResultWord OutStream7z::Create(const DeviceHelper* device, SevenZip::IOutStream** stream, std::uint32_t handle)
{
    if (!device || !stream)
        return Result::BadArgument;
    *stream = new (std::nothrow) OutStream7z(*device, handle);
    return *stream ? Result::Success : Result::OutOfMemory;
}

HRESULT STDMETHODCALLTYPE OutStream7z::QueryInterface(REFIID interfaceId, void** object)
{
    if (!object)
        return E_INVALIDARG;
    if (IsEqualGUID(interfaceId, IID_IUnknown) || IsEqualGUID(interfaceId, SevenZip::IID_ISequentialOutStream) ||
        IsEqualGUID(interfaceId, SevenZip::IID_IOutStream)) {
        *object = static_cast<SevenZip::IOutStream*>(this);
        // The pointer handed out carries its own reference, which the caller must release.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE OutStream7z::Write(const void* data, std::uint32_t size, std::uint32_t* processedSize)
{
    // Set first, so that the early return for an empty write also reports 0 bytes.
    if (processedSize)
        *processedSize = 0;
    if (size == 0)
        return S_OK;
    std::uint32_t done = 0;
    const ResultWord result = device_.Write(handle_, data, size, &done);
    // Reported on failure too, so the caller sees how much the device said it took.
    if (processedSize)
        *processedSize = done;
    return Base::IsSuccess(result) ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE OutStream7z::Seek(std::int64_t offset, std::uint32_t seekOrigin,
                                            std::uint64_t* newPosition)
{
    return SeekDevice7z(device_, handle_, offset, seekOrigin, newPosition);
}

HRESULT STDMETHODCALLTYPE OutStream7z::SetSize(std::uint64_t newSize)
{
    DeviceItemInfo info;
    // The mask names the size as the one field to set.
    info.mask = DeviceInfoSize;
    info.size = newSize;
    return Base::IsSuccess(device_.SetItemInfo(handle_, &info)) ? S_OK : E_FAIL;
}

} // namespace Common
