#pragma once

// What the test format plug-ins (the reading jobs' SolidTest and ExternalTest,
// the writing jobs' SolidPack) share: the instance bookkeeping of the contract,
// their description and archive record, a reader of their archive header
// through the device table the open block hands them, and the exports that are
// the same for all of them (TestFormatPlugin.cpp; TestFormatNative.cpp adds
// those the native ones share).

#define MEKTO_FORMAT_PLUGIN
#include "common/ArchiveInfo.h"
#include "common/DeviceCallbackTable.h"
#include "common/FileInfo.h"
#include "common/FormatInfo.h"
#include "common/FormatModule.h"
#include "common/OpenBlock.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace TestFormats {

inline constexpr std::uint32_t kFolder = 1;
inline constexpr std::uint32_t kReportDamaged = 4;
inline constexpr std::int64_t kEntryTime = 1600000000;  // 2020-09-13

struct HeaderEntry {
    std::wstring name;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::uint32_t flags = 0;
    std::uint64_t offset = 0;  // external archives: where the bytes start
    // Solid entries flagged 8: the sizes and CRC-32s of the entry's own blocks.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> own;
};

// Reads little-endian values at the current position of an open item.
class DeviceReader {
public:
    DeviceReader(const Common::DeviceCallbackTable& table, std::uint32_t handle) : table_(table), handle_(handle) {}

    bool Seek(std::uint64_t offset)
    {
        std::uint64_t at = 0;
        return table_.seek && (table_.seek(table_.user, handle_, static_cast<std::uint32_t>(offset),
                                           static_cast<std::uint32_t>(offset >> 32), 0, &at) & 1);
    }
    bool Bytes(void* buffer, std::uint32_t count)
    {
        std::uint32_t done = 0;
        if (!table_.read || !(table_.read(table_.user, handle_, buffer, count, &done) & 1) || done != count)
            return false;
        position_ += count;
        return true;
    }
    bool U32(std::uint32_t& value)
    {
        std::uint8_t b[4];
        if (!Bytes(b, 4))
            return false;
        value = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24);
        return true;
    }
    bool U64(std::uint64_t& value)
    {
        std::uint32_t low = 0;
        std::uint32_t high = 0;
        if (!U32(low) || !U32(high))
            return false;
        value = (std::uint64_t(high) << 32) | low;
        return true;
    }
    bool Name(std::wstring& name)
    {
        std::uint32_t length = 0;
        if (!U32(length) || length > 1024)
            return false;
        std::vector<std::uint8_t> raw(length * 2);
        if (length && !Bytes(raw.data(), length * 2))
            return false;
        name.clear();
        for (std::uint32_t i = 0; i < length; ++i)
            name.push_back(static_cast<wchar_t>(raw[2 * i] | (raw[2 * i + 1] << 8)));
        return true;
    }
    std::uint64_t Position() const { return position_; }

private:
    Common::DeviceCallbackTable table_;
    std::uint32_t handle_;
    std::uint64_t position_ = 0;
};

// Handles of the instances handed out, with their reference counts.
class Instances {
public:
    Common::InstanceHandle Make()
    {
        std::lock_guard<std::mutex> guard(lock_);
        const Common::InstanceHandle handle = next_++;
        counts_[handle] = 0;
        return handle;
    }
    Base::ResultWord AddRef(Common::InstanceHandle handle)
    {
        std::lock_guard<std::mutex> guard(lock_);
        return static_cast<Base::ResultWord>(++counts_[handle]);
    }
    Base::ResultWord Release(Common::InstanceHandle handle)
    {
        std::lock_guard<std::mutex> guard(lock_);
        const long count = --counts_[handle];
        if (count <= 0)
            counts_.erase(handle);
        return static_cast<Base::ResultWord>(count < 0 ? 0 : count);
    }

private:
    std::mutex lock_;
    std::map<Common::InstanceHandle, long> counts_;
    Common::InstanceHandle next_ = 1;
};

// Reads the 8-byte signature at the start of an archive.
inline bool ReadMagic(DeviceReader& reader, const char* magic)
{
    char found[8] = {};
    return reader.Seek(0) && reader.Bytes(found, 8) && std::memcmp(found, magic, 8) == 0;
}

// Reads one entry record of a header: name, u64 size, the u32 CRC-32 when the
// format stores one, u32 flags.
inline bool ReadEntryRecord(DeviceReader& reader, HeaderEntry& entry, bool withCrc)
{
    if (!(reader.Name(entry.name) && reader.U64(entry.size) && (!withCrc || reader.U32(entry.crc)) &&
          reader.U32(entry.flags)))
        return false;
    std::uint32_t count = 0;
    if (!withCrc || !(entry.flags & 8))
        return true;
    if (!reader.U32(count) || count > 10000)
        return false;
    entry.own.assign(count, {0, 0});
    for (auto& [size, crc] : entry.own) {
        if (!reader.U64(size) || !reader.U32(crc))
            return false;
    }
    return true;
}

// Whether Format_OpenArchive was given what it needs: the archive record, the
// archive's device and the handle it is open under.
inline bool OpenBlockUsable(Common::RawHandle archive, const Common::Format::OpenBlock* block)
{
    return archive && block && block->device && block->volumeHandle;
}

// What each plug-in keeps of its own lies in a state derived from this one.
struct PluginState {
    PluginState(const char* signature, const wchar_t* name, const wchar_t* extensions, std::int32_t kind,
                std::uint32_t capabilities = 0)
        : magic(signature)
    {
        info.Create();
        info.SetString(Common::Helper::FormatInfo::kName, name);
        info.SetString(Common::Helper::FormatInfo::kExtensions, extensions);
        info.SetInt(Common::Helper::FormatInfo::kKind, kind);
        if (capabilities)
            info.SetUInt(Common::Helper::FormatInfo::kCapabilities, capabilities);
        info.SetOrder(Common::Helper::FormatInfo::kOrder, 0x100);
        collection.SetCount(1);
    }

    const char* magic;  // the 8 bytes an archive of the format starts with
    Instances instances;
    Common::Helper::FormatInfo info;
    Common::Helper::FormatCollectionInfo collection;
    Common::Helper::ArchiveInfo archive;
    std::vector<HeaderEntry> entries;
};

// Defined by each plug-in: its one state.
PluginState& ThePlugin();

// An entry record for the engine's list.
inline Common::Helper::FileInfo MakeEntry(const HeaderEntry& header, std::uint32_t index, bool withCrc)
{
    using Common::Helper::BlockInfo;
    using Common::Helper::FileInfo;
    FileInfo entry;
    entry.Create();
    entry.SetPath(header.name.c_str());
    entry.SetAttributes((header.flags & 1) ? FileInfo::kFolderAttribute : 0x2u);
    entry.SetWriteTime(kEntryTime);
    entry.SetEntryIndex(index);
    entry.SetMethodName(L"store");
    if (header.flags & 2)
        entry.SetCryptType(2);
    for (const auto& [size, crc] : header.own) {
        BlockInfo own;
        own.Create();
        own.SetOriginalSize(static_cast<std::int64_t>(size));
        own.SetPackedSize(static_cast<std::int64_t>(size));
        own.SetChecksum(crc);
        entry.GetBlockList().Add(own);
    }
    if (!header.own.empty())
        return entry;
    BlockInfo block;
    block.Create();
    block.SetOriginalSize(static_cast<std::int64_t>(header.size));
    block.SetPackedSize(static_cast<std::int64_t>(header.size));
    block.SetDataPosition(static_cast<std::int64_t>(header.offset));
    if (withCrc)
        block.SetChecksum(header.crc);
    entry.GetBlockList().Add(block);
    return entry;
}

}  // namespace TestFormats
