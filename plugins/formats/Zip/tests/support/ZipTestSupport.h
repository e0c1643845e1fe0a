#pragma once

// Drives Formats/Zip.dll through its exports the way the engine does: the
// format linker, the engine's own records, a file device or a device over
// bytes in memory.

#include "common/ArchiveInfo.h"
#include "common/DeviceCallbackTable.h"
#include "common/DeviceHelper.h"
#include "common/FileListDevice.h"
#include "common/FormatLinker.h"
#include "common/OpenBlock.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ZipTest {

// The program folder, with a trailing backslash.
std::wstring ProgramFolder();
// A file of the host-made fixtures (the build's zip-fixtures folder).
std::wstring FixturePath(const std::wstring& name);
std::vector<std::uint8_t> ReadWholeFile(const std::wstring& path);

// Formats/Zip.dll bound through the format linker, with one instance.
class Plugin {
public:
    Plugin();
    ~Plugin();
    bool Loaded() const { return instance_ != 0; }
    Common::Format::Linker& Linker() { return linker_; }
    Common::InstanceHandle Instance() const { return instance_; }

private:
    Common::Format::Linker linker_;
    Common::InstanceHandle instance_ = 0;
};

// A device over byte buffers: item n is buffer n. Reads, writes, seeks.
class MemoryDevice {
public:
    std::vector<std::vector<std::uint8_t>> items;
    const Common::DeviceCallbackTable* Table();

private:
    struct Open {
        std::uint32_t item;
        std::uint64_t position;
    };
    static Base::ResultWord __cdecl OpenItem(void* user, std::uint32_t item, std::uint32_t mode, std::uint32_t* handle);
    static Base::ResultWord __cdecl CloseItem(void* user, std::uint32_t handle);
    static Base::ResultWord __cdecl ReadItem(void* user, std::uint32_t handle, void* buffer, std::uint32_t count,
                                             std::uint32_t* done);
    static Base::ResultWord __cdecl SeekItem(void* user, std::uint32_t handle, std::uint32_t low, std::uint32_t high,
                                             std::uint32_t origin, std::uint64_t* position);
    static Base::ResultWord __cdecl SizeOfItem(void* user, std::uint32_t handle, std::uint64_t* size);

    Common::DeviceCallbackTable table_;
    std::map<std::uint32_t, Open> open_;
    std::uint32_t nextHandle_ = 1;
};

// An archive opened through the exports.
class OpenedArchive {
public:
    // Reads from the given device table, its item 0 open.
    OpenedArchive(Plugin& plugin, const Common::DeviceCallbackTable* device);
    ~OpenedArchive();

    Base::ResultWord Open(std::uint32_t codePage = 0);
    // Runs the read script's step until the plug-in says the list ends.
    Base::ResultWord Scan();
    Common::Helper::ArchiveInfo& Archive() { return archive_; }
    Common::Helper::FileInfoList Entries() { return archive_.GetFileList(); }
    Common::Helper::FileInfo Entry(std::uint32_t index) { return archive_.GetFileList().GetAt(index); }
    // Positions on the entry's data and reads its stored bytes (crypt header and trailer left out).
    Base::ResultWord ReadStored(std::uint32_t index, std::vector<std::uint8_t>& bytes);
    Plugin& Owner() { return plugin_; }
    Common::Format::OpenBlock& Block() { return block_; }

private:
    Plugin& plugin_;
    Common::DeviceHelper device_;
    Common::Helper::ArchiveInfo archive_;
    Common::Format::OpenBlock block_ = {};
    std::uint32_t item_ = 0;
    std::uint32_t handle_ = 0;
    bool itemOpen_ = false;
    bool opened_ = false;
};

// A file device over the given paths.
class Files {
public:
    explicit Files(const std::vector<std::wstring>& paths);
    const Common::DeviceCallbackTable* Table() const;
    Common::FileListDevice& Device() { return device_; }

private:
    Common::FileListDevice device_;
};

// Manifest lines written by the fixture script.
struct ManifestEntry {
    std::wstring name;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::int64_t time = 0;
    bool folder = false;
};
std::vector<ManifestEntry> ReadManifest(const std::wstring& archivePath);

}  // namespace ZipTest
