/*
 * Turns the device calls of an extracting plug-in into the answers of a pull-style read. Each
 * OnRead waits for one request on the event device and maps it to a status, and only a write
 * carries bytes. Those bytes stay in outBuffer_ until the next write replaces them or OnEndEntry
 * frees them, so the caller must use a chunk before reading on.
 */
#include "engine/FromExternalDataConverter.h"

#include "common/EventDevice.h"

#include <cstring>

namespace srnd {

FromExternalDataConverter::~FromExternalDataConverter() = default;

// The device is borrowed: only its pointer is kept and nothing here deletes it, so it must outlive
// the reads.
ResultWord FromExternalDataConverter::Prepare(const ConverterJob& job, Common::EventDevice* device)
{
    device_ = device;
    return DataConverter::Prepare(job);
}

ResultWord FromExternalDataConverter::OnRead(std::uint32_t, const std::uint8_t** data, std::uint32_t* length,
                                             std::uint32_t* consumed, std::uint32_t* readCount)
{
    *data = nullptr;
    *length = 0;
    if (consumed)
        *consumed = 0;
    if (readCount)
        *readCount = 0;
    if (TakePending(data, length, consumed))
        return ConverterStatus::Chunk;
    if (!device_)
        return ConverterStatus::NotReady;
    constexpr std::uint32_t kMask =
        Common::EventDevice::RequestCreate | Common::EventDevice::RequestClose | Common::EventDevice::RequestWrite;
    switch (device_->NextRequest(kMask)) {
    // The answer is Chunk with null data and length 0, so a caller must not take an empty chunk
    // for the end of the entry.
    case Common::EventDevice::RequestCreate:
        return ConverterStatus::Chunk;
    case Common::EventDevice::RequestClose: {
        const Common::EventDevice::CloseRequest* close = device_->GetCloseRequest();
        if (close && close->handle == 0xFFFFFFFFu)
            return ConverterStatus::InvalidClose;
        return ConverterStatus::BlockDone;
    }
    case Common::EventDevice::RequestWrite: {
        Common::EventDevice::WriteRequest* write = device_->GetWriteRequest();
        if (!write)
            return ConverterStatus::NotReady;
        // The plug-in's bytes are only valid until it is released by the next
        // request, so the chunk is a copy.
        const ResultWord allocated =
            write->data ? outBuffer_.Assign(write->data, write->count, Base::MemoryContainer::OwnsCopy)
                        : outBuffer_.Assign(nullptr, write->count, Base::MemoryContainer::OwnsZeroed);
        if (!IsSuccess(allocated)) {
            // The error goes into the request as well as back to the caller, so both sides learn
            // of it.
            write->result = allocated;
            return allocated;
        }
        // The write counts as done in full once it is copied.
        write->done = write->count;
        *data = outBuffer_.data;
        *length = write->count;
        if (consumed)
            *consumed = write->count;
        return ConverterStatus::Chunk;
    }
    default:
        // The device was stopped: the plug-in is gone.
        return ConverterStatus::NotReady;
    }
}

ResultWord FromExternalDataConverter::OnEndEntry()
{
    outBuffer_.Release();
    return Result::Success;
}

}  // namespace srnd
