#pragma once
// A device over folders that exist only in memory (folders added to an
// archive). A handle is the entry id; the data operations succeed without
// effect and the size is not handled.

#include "common/Device.h"
#include "platform/PathString.h"

#include <cstdint>
#include <vector>

namespace Common {

class VirtualFolderDevice : public Device {
public:
    struct Entry {
        std::uint32_t id = 0;
        Base::PathString name;
        std::uint32_t attributes = 0;   // Base::FileAttributes word
        std::int64_t creationTime = 0;  // seconds since 1970-01-01 UTC
        std::int64_t lastWriteTime = 0;
        std::int64_t lastAccessTime = 0;
    };

    // A folder stamped with the current time; its attributes carry the
    // directory bit and bit 31.
    Base::ResultWord AddFolder(const Base::PathString& name, std::uint32_t id);

    Base::ResultWord Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle) override;
    Base::ResultWord Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                            const std::uint32_t* item) override;
    Base::ResultWord Close(std::uint32_t handle) override;
    Base::ResultWord Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done) override;
    Base::ResultWord Write(std::uint32_t handle, const void* data, std::uint32_t count,
                           std::uint32_t* done) override;
    Base::ResultWord Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                          std::uint64_t* position) override;
    // The name, attributes and times the mask selects; never a size.
    Base::ResultWord GetItemInfo(std::uint32_t id, DeviceItemInfo* info) override;
    // Stores the fields the mask selects; the directory bit always stays.
    Base::ResultWord SetItemInfo(std::uint32_t id, const DeviceItemInfo* info) override;

    virtual std::uint32_t GetItemCount();
    // Takes the entry id itself; NoOpenFile when no entry has it.
    virtual Base::ResultWord GetItemPath(Base::PathString& path, std::uint32_t id);

private:
    Entry* Find(std::uint32_t id) noexcept;

    std::vector<Entry> entries_;
};

} // namespace Common
