#pragma once
// A device whose items are growable memory streams, optionally filed under a
// 32-bit key so that the caller takes the bytes back after the job (the
// thumbnail cache extracts image entries into one). A handle is a slot of the
// handle table; a keyed stream outlives its handles until it is removed.

#include "common/Device.h"

#include <objidl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class MemoryDevice : public Common::Device {
public:
    // One memory stream, or nothing for a folder item. The last reference
    // releases the stream.
    class StreamData {
    public:
        explicit StreamData(IStream* stream) : stream_(stream) {}
        ~StreamData();
        StreamData(const StreamData&) = delete;
        StreamData& operator=(const StreamData&) = delete;
        IStream* Get() const { return stream_; }

    private:
        IStream* stream_;
    };

    MemoryDevice() = default;
    ~MemoryDevice() override;

    // The item's key (when given) files the stream, replacing what was filed
    // under it; the name is not used.
    Base::ResultWord Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                            const std::uint32_t* item) override;
    // Item is a key: a handle over a clone of the filed stream (its own position).
    Base::ResultWord Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle) override;
    Base::ResultWord Close(std::uint32_t handle) override;
    Base::ResultWord Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done) override;
    Base::ResultWord Write(std::uint32_t handle, const void* data, std::uint32_t count, std::uint32_t* done) override;
    Base::ResultWord Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                          std::uint64_t* position) override;
    Base::ResultWord GetSize(std::uint32_t handle, std::uint64_t* size) override;
    // The size of a stream: 1, 2048 when memory runs out, 0 for other failures.
    // The engine's discard notice instead takes the item's stream out of the
    // filed ones: a failed entry's bytes are never handed back.
    Base::ResultWord Reserved(std::uint32_t handle, std::uint32_t sizeLow, std::uint32_t sizeHigh) override;
    Base::ResultWord GetItemInfo(std::uint32_t handle, Common::DeviceItemInfo* info) override;
    // Changes nothing: 1 for a handle below the table size, else 0.
    Base::ResultWord SetItemInfo(std::uint32_t handle, const Common::DeviceItemInfo* info) override;

    // The caller's own clone of a filed stream (the caller releases it).
    Base::ResultWord GetStream(IStream** stream, std::uint32_t key);
    // 1 when the key was filed and is removed, 512 when it is unknown.
    Base::ResultWord RemoveStream(std::uint32_t key);
    // Lets go of every handle and every filed stream.
    void Reset();

    std::size_t GetHandleCount() const { return handles_.size(); }

private:
    std::uint32_t TakeSlot(std::shared_ptr<StreamData> data);
    // The stream of an open handle; `answer` gets 512 for a bad handle and 0
    // for an item without a stream.
    IStream* StreamOf(std::uint32_t handle, Base::ResultWord& answer) const;

    std::vector<std::shared_ptr<StreamData>> handles_;
    std::map<std::uint32_t, std::shared_ptr<StreamData>> named_;
};
