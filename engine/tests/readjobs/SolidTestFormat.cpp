// The "SolidTest" format plug-in of the reading-job tests (see TestFormats.h):
// a native, solid format whose entries' data is one stored stream cut into
// solid blocks.

#include "readjobs/TestFormatPlugin.h"

using Common::Helper::ArchiveInfo;
using Common::Helper::BlockInfo;
using Common::Helper::FileInfo;
using Common::Helper::FormatCollectionInfo;
using Common::Helper::FormatInfo;
using namespace TestFormats;

namespace {

struct State {
    State()
    {
        info.Create();
        info.SetString(FormatInfo::kName, L"SolidTest");
        info.SetString(FormatInfo::kExtensions, L"sld;");
        info.SetInt(FormatInfo::kKind, 0);
        info.SetOrder(FormatInfo::kOrder, 0x100);
        collection.SetCount(1);
    }

    Instances instances;
    FormatInfo info;
    FormatCollectionInfo collection;
    ArchiveInfo archive;
    std::vector<HeaderEntry> entries;
    std::size_t next = 0;
};

State& TheState()
{
    static State state;
    return state;
}

bool ReadHeaderOf(const Common::DeviceCallbackTable& table, std::uint32_t handle, std::vector<HeaderEntry>& entries,
                  std::vector<std::uint64_t>& blocks, std::uint64_t& dataStart)
{
    DeviceReader reader(table, handle);
    char magic[8];
    std::uint32_t count = 0;
    std::uint32_t blockCount = 0;
    if (!reader.Seek(0) || !reader.Bytes(magic, 8) || std::memcmp(magic, "MKSOLID1", 8) != 0 || !reader.U32(count) ||
        !reader.U32(blockCount) || count > 10000 || blockCount > 10000)
        return false;
    entries.assign(count, HeaderEntry{});
    for (HeaderEntry& entry : entries) {
        if (!reader.Name(entry.name) || !reader.U64(entry.size) || !reader.U32(entry.crc) || !reader.U32(entry.flags))
            return false;
    }
    blocks.assign(blockCount, 0);
    for (std::uint64_t& block : blocks) {
        if (!reader.U64(block))
            return false;
    }
    dataStart = reader.Position();
    return true;
}

}  // namespace

extern "C" {

Base::ResultWord Format_QueryCollectionInfo(Common::RawHandle* record)
{
    *record = TheState().collection.GetRaw();
    return 1;
}

Base::ResultWord Format_Create(Common::InstanceHandle* instance, std::uint32_t formatIndex)
{
    if (formatIndex != 0)
        return 0x200;
    *instance = TheState().instances.Make();
    return 1;
}

Base::ResultWord Format_AddRef(Common::InstanceHandle instance) { return TheState().instances.AddRef(instance); }
Base::ResultWord Format_Release(Common::InstanceHandle instance) { return TheState().instances.Release(instance); }

Base::ResultWord Format_Clone(Common::InstanceHandle, Common::InstanceHandle* clone)
{
    *clone = TheState().instances.Make();
    return 1;
}

Base::ResultWord Format_QueryInfo(Common::InstanceHandle, Common::RawHandle* record)
{
    *record = TheState().info.GetRaw();
    return 1;
}

Base::ResultWord Format_SetCodePage(Common::InstanceHandle, std::uint32_t) { return 1; }
Base::ResultWord Format_GetMBForDetect(Common::InstanceHandle, std::uint32_t) { return 1; }

Base::ResultWord Format_CheckHeader(Common::InstanceHandle, const Common::DeviceCallbackTable* device, std::uint32_t,
                                    std::uint32_t)
{
    if (!device || !device->open)
        return 0x200;
    std::uint32_t handle = 0;
    if (!(device->open(device->user, 0, 1, &handle) & 1))
        return 0x2000E00;
    DeviceReader reader(*device, handle);
    char magic[8] = {};
    const bool found = reader.Seek(0) && reader.Bytes(magic, 8) && std::memcmp(magic, "MKSOLID1", 8) == 0;
    device->close(device->user, handle);
    return found ? 1 : 0x2000E00;
}

Base::ResultWord Format_OpenArchive(Common::InstanceHandle, Common::RawHandle archive, Common::Format::OpenBlock* block)
{
    State& state = TheState();
    if (!archive || !block || !block->device || !block->volumeHandle)
        return 0x200;
    std::vector<std::uint64_t> blocks;
    std::uint64_t at = 0;
    if (!ReadHeaderOf(*block->device, *block->volumeHandle, state.entries, blocks, at))
        return 0x2000200;
    state.archive.Attach(archive);
    state.archive.SetString(ArchiveInfo::kStepScript, L"[01]");
    state.archive.SetSolid(1);
    state.archive.SetSolidMethod(L"store");
    state.archive.SetInt(ArchiveInfo::kChecksumKind, ArchiveInfo::kChecksumCrc32);
    Common::Helper::BlockInfoList list = state.archive.GetBlockList();
    if (list.GetCount() == 0) {
        for (const std::uint64_t size : blocks) {
            BlockInfo solid;
            solid.Create();
            solid.SetDataPosition(static_cast<std::int64_t>(at));
            solid.SetPackedSize(static_cast<std::int64_t>(size));
            solid.SetOriginalSize(static_cast<std::int64_t>(size));
            list.Add(solid);
            at += size;
        }
    }
    state.next = 0;
    return 1;
}

Base::ResultWord Format_CloseArchive(Common::InstanceHandle)
{
    TheState().archive.Reset();
    return 1;
}

Base::ResultWord Format_Native_ReStoreArchive(Common::InstanceHandle) { return 256; }
Base::ResultWord Format_Native_SeekRealDataOffset(Common::InstanceHandle, std::uint32_t) { return 1; }

Base::ResultWord Format_Native_ReadHeader(Common::InstanceHandle, std::uint32_t, std::uint32_t)
{
    State& state = TheState();
    if (state.next >= state.entries.size())
        return 0x301;
    const std::uint32_t index = static_cast<std::uint32_t>(state.next);
    // The archive is one volume: every entry starts in it.
    FileInfo entry = MakeEntry(state.entries[state.next++], index, true);
    entry.SetStartVolume(0);
    state.archive.GetFileList().Add(entry);
    return 0x2000501;
}

Base::ResultWord Format_Native_WriteHeader(Common::InstanceHandle, std::uint32_t, std::uint32_t) { return 256; }

Base::ResultWord Format_Native_GetAvailReadSpaceInfo(Common::InstanceHandle, std::uint64_t amount,
                                                     Common::Format::ReadSpaceAnswer* answer)
{
    answer->readableBytes = amount;
    answer->reserved = 0;
    return 1;
}

Base::ResultWord Format_Native_RequestOpenDisk(Common::InstanceHandle, std::uint32_t) { return 1; }

}  // extern "C"
