#pragma once

// Drives a format library of the program's Formats folder through its exports
// the way the engine does: the format linker, the engine's own records, a file
// device over a list of paths, a device over bytes in memory. The tests of
// every native format plug-in share it.

#include "common/ArchiveInfo.h"
#include "common/DeviceCallbackTable.h"
#include "common/DeviceHelper.h"
#include "common/FileInfo.h"
#include "common/FileListDevice.h"
#include "common/FormatLinker.h"
#include "common/OpenBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace FormatTest {

using Bytes = std::vector<std::uint8_t>;

inline constexpr Base::ResultWord kEntryRead = 0x2000501;
inline constexpr Base::ResultWord kLoopEnds = 0x301;

// The program folder, with a trailing backslash.
std::wstring ProgramFolder();

// A file of a folder the build makes (fixtures, written archives).
std::wstring BuildFile(const wchar_t* folder, const std::wstring& name);
Bytes ReadWholeFile(const std::wstring& path);
std::wstring FromUtf8(const std::string& text);

// One line of the manifest a fixture script writes beside an archive: the
// name, size, CRC (hex) and time every script gives, then what a format
// adds, as the script wrote it. Empty lines are passed over.
struct ManifestLine {
    std::wstring name;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::int64_t time = 0;
    std::vector<std::string> more;
};
std::vector<ManifestLine> ReadManifestLines(const std::wstring& archivePath);

// A test case named after the file it takes, letters and digits kept.
std::string FileParamName(const ::testing::TestParamInfo<const wchar_t*>& info);

// Formats/<title>.dll bound through the format linker, with one instance.
class Plugin {
public:
    explicit Plugin(const wchar_t* title);
    ~Plugin();
    bool Loaded() const { return instance_ != 0; }
    Common::Format::Linker& Linker() { return linker_; }
    Common::InstanceHandle Instance() const { return instance_; }

private:
    Common::Format::Linker linker_;
    Common::InstanceHandle instance_ = 0;
};

// A file device over the given paths: item n is path n.
class Files {
public:
    explicit Files(const std::vector<std::wstring>& paths);
    const Common::DeviceCallbackTable* Table() const;
    Common::FileListDevice& Device() { return device_; }

private:
    Common::FileListDevice device_;
};

// A read-only device over byte buffers: item n is buffer n.
class MemoryDevice {
public:
    std::vector<Bytes> items;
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

// An archive opened for reading through the exports, item 0 of the device
// open: the device given, or a file device of its own over one path.
class OpenedArchive {
public:
    OpenedArchive(Plugin& plugin, const Common::DeviceCallbackTable* device);
    OpenedArchive(Plugin& plugin, const std::wstring& path);
    ~OpenedArchive();
    OpenedArchive(const OpenedArchive&) = delete;
    OpenedArchive& operator=(const OpenedArchive&) = delete;

    bool ItemOpen() const { return itemOpen_; }
    // The plug-in's detection over the device, as the engine asks it.
    Base::ResultWord CheckHeader();
    Base::ResultWord Open(std::uint32_t codePage = 0);
    // Runs the read script's step until the plug-in says the list ends.
    Base::ResultWord Scan();
    Common::Helper::ArchiveInfo& Archive() { return archive_; }
    Common::Helper::FileInfoList Entries() { return archive_.GetFileList(); }
    std::uint32_t Count() { return archive_.GetFileList().GetCount(); }
    Common::Helper::FileInfo Entry(std::uint32_t index) { return archive_.GetFileList().GetAt(index); }
    // The stored bytes of each block of the entry, read as the engine's
    // reading converter does: from each block's volume and position, going
    // on in the next volume where one ends.
    Base::ResultWord ReadBlocks(std::uint32_t index, std::vector<Bytes>& blocks);
    // Positions on the entry's data through the plug-in and reads its first
    // block from there (crypt header and trailer left out).
    Base::ResultWord ReadStored(std::uint32_t index, Bytes& bytes);
    // A single-stream entry's data as the engine's converter reads it: a
    // position on its first block through the plug-in (ReadStream) or on the
    // given block's own position (ReadStreamBlock), then what the plug-in
    // says is readable up to the block's packed size, in this volume, with
    // nothing offered past it.
    Base::ResultWord ReadStream(std::uint32_t index, Bytes& bytes);
    Base::ResultWord ReadStreamBlock(std::uint32_t index, std::uint32_t block, Bytes& bytes);
    Plugin& Owner() { return plugin_; }
    Common::Format::OpenBlock& Block() { return block_; }
    Common::DeviceHelper& Device() { return device_; }
    std::uint32_t Handle() const { return handle_; }

private:
    OpenedArchive(Plugin& plugin, std::unique_ptr<Files> files);
    // Reads exactly `left` bytes the plug-in offers from where the device
    // stands, and checks it offers nothing more.
    Base::ResultWord ReadWithin(std::uint64_t left, Bytes& bytes);
    // Appends `left` bytes from the open volume, going on in the next volume
    // where the plug-in says this one ends.
    Base::ResultWord ReadAcrossVolumes(std::uint64_t left, Bytes& bytes);

    Plugin& plugin_;
    std::unique_ptr<Files> files_;
    Common::DeviceHelper device_;
    Common::Helper::ArchiveInfo archive_;
    Common::Format::OpenBlock block_ = {};
    std::uint32_t item_ = 0;
    std::uint32_t handle_ = 0;
    bool itemOpen_ = false;
    bool opened_ = false;
};

// A new archive on a file device over the given paths (item n is path n),
// opened for writing through the exports as the engine's compressor opens it.
// What is still open when it goes is closed.
class ArchiveOutput {
public:
    ArchiveOutput(Plugin& plugin, const std::vector<std::wstring>& paths);
    ~ArchiveOutput();
    ArchiveOutput(const ArchiveOutput&) = delete;
    ArchiveOutput& operator=(const ArchiveOutput&) = delete;

    // Creates item 0, the first volume.
    Base::ResultWord Create();
    Base::ResultWord Open(Common::Helper::ArchiveInfo& archive);
    // Writes to the volume open now.
    Base::ResultWord Write(const void* data, std::uint32_t count);
    // Ends the archive: the plug-in's close, then the open volume's.
    void Close();
    const Common::DeviceCallbackTable* Table() const { return files_.Table(); }
    Common::DeviceHelper& Device() { return device_; }
    std::uint32_t& Item() { return item_; }
    std::uint32_t& Handle() { return handle_; }

private:
    Plugin& plugin_;
    Files files_;
    Common::DeviceHelper device_;
    Common::Format::OpenBlock block_ = {};
    std::uint32_t item_ = 0;
    std::uint32_t handle_ = 0;
    bool created_ = false;
    bool opened_ = false;
};

// Decrypts an entry's blocks as the engine does: one decryptor per entry, the
// final flag on the last block only. Empty when the password is refused.
Bytes DecryptBlocks(Common::Helper::FileInfo entry, const std::vector<Bytes>& blocks, const wchar_t* password,
                    bool* trailerMatched = nullptr);

Bytes Concatenate(const std::vector<Bytes>& parts);

// A writing test's case: the file it writes, the method and the crypt type.
struct WriteCase {
    const wchar_t* file;
    const wchar_t* method;
    std::int32_t cryptType;
};
// The case's name in the test list: its file name up to the first dot.
std::string WriteCaseName(const ::testing::TestParamInfo<WriteCase>& info);

}  // namespace FormatTest
