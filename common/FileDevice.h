#pragma once
// The base of every device over the file system: a table of open items
// (files and folders) in which a handle is a slot index. Subclasses say what
// item n is through GetItemCount and GetItemPath.

#include "common/Device.h"
#include "platform/PathString.h"
#include "platform/WinFileStreamImpl.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Common {

class FileDevice : public Device {
public:
    struct OpenItem {
        std::unique_ptr<Base::WinFileStreamImpl> stream;  // file items only
        Base::PathString folderPath;                     // folder items only
        std::uint32_t item = 0;
        bool folder = false;
    };

    FileDevice() = default;
    // Closes every item still open.
    ~FileDevice() override;

    // A handle that is not below the table size answers BadArgument (512)
    // everywhere; an empty slot, a folder or a closed stream answers
    // NoOpenFile (0x1000000) where a file is needed.
    Base::ResultWord Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle) override;
    // Creates missing parent folders first; a path of 260 characters or more
    // answers NameTooLong (0x1000800), unless the device takes long paths.
    Base::ResultWord Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                            const std::uint32_t* item) override;
    Base::ResultWord Close(std::uint32_t handle) override;
    Base::ResultWord Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done) override;
    Base::ResultWord Write(std::uint32_t handle, const void* data, std::uint32_t count,
                           std::uint32_t* done) override;
    Base::ResultWord Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                          std::uint64_t* position) override;
    Base::ResultWord GetSize(std::uint32_t handle, std::uint64_t* size) override;
    Base::ResultWord GetItemInfo(std::uint32_t handle, DeviceItemInfo* info) override;
    Base::ResultWord SetItemInfo(std::uint32_t handle, const DeviceItemInfo* info) override;

    virtual std::uint32_t GetItemCount() = 0;
    // Sets the path of the item read through the pointer, or completes the
    // path given; answers a result word.
    virtual Base::ResultWord GetItemPath(Base::PathString& path, const std::uint32_t* item) = 0;

    // The path of item n, valid until the next call.
    const wchar_t* GetItemPathString(std::uint32_t item);

protected:
    // Create's work once the path is known: the file (replacing one that is
    // there, unless `onlyNew` makes that a failure) or the folder at exactly
    // this path, its missing parents first.
    Base::ResultWord CreateItemAt(const Base::PathString& path, std::uint32_t folderFlag, std::uint32_t* handle,
                                  std::uint32_t item, bool onlyNew = false);
    // Lets Create make paths of 260 characters or more (up to 32,766),
    // through their long form: the devices that extract, since an archive
    // may hold such paths and other tools extract them.
    void AllowLongPaths() { longPathsAllowed_ = true; }

private:
    std::uint32_t TakeSlot(std::unique_ptr<OpenItem> record);
    void FreeSlot(std::uint32_t handle) noexcept;
    // The open file stream of a handle, or the answer when there is none.
    Base::WinFileStreamImpl* OpenStream(std::uint32_t handle, Base::ResultWord& failure) const;

    std::vector<std::unique_ptr<OpenItem>> items_;
    Base::PathString scratch_;
    bool longPathsAllowed_ = false;
};

} // namespace Common
