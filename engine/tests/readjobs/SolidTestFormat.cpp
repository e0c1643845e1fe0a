// The "SolidTest" format plug-in of the reading-job tests (see TestFormats.h):
// a native, solid format whose entries' data is one stored stream cut into
// solid blocks.

#include "readjobs/TestFormatPlugin.h"

using Common::Helper::ArchiveInfo;
using Common::Helper::BlockInfo;
using Common::Helper::FileInfo;
using namespace TestFormats;

namespace {

struct State : PluginState {
    State() : PluginState("MKSOLID1", L"SolidTest", L"sld;", 0) {}

    // Index in entries of the record the next Format_Native_ReadHeader call hands out; a
    // successful Format_OpenArchive sets it back to 0.
    std::size_t next = 0;
};

// The state is built on the first call, and ThePlugin() hands the same object to the shared
// exports, so both sides see one archive record and one entry list.
State& TheState()
{
    static State state;
    return state;
}

bool ReadHeaderOf(const Common::DeviceCallbackTable& table, std::uint32_t handle, std::vector<HeaderEntry>& entries,
                  std::vector<std::uint64_t>& blocks, std::uint64_t& dataStart)
{
    DeviceReader reader(table, handle);
    std::uint32_t count = 0;
    std::uint32_t blockCount = 0;
    // Both counts are capped before the assigns below, so a damaged header cannot ask for a huge
    // allocation.
    if (!ReadMagic(reader, TheState().magic) || !reader.U32(count) || !reader.U32(blockCount) || count > 10000 ||
        blockCount > 10000)
        return false;
    entries.assign(count, HeaderEntry{});
    for (HeaderEntry& entry : entries) {
        if (!ReadEntryRecord(reader, entry, true))
            return false;
    }
    blocks.assign(blockCount, 0);
    for (std::uint64_t& block : blocks) {
        if (!reader.U64(block))
            return false;
    }
    // Position() counts bytes read and ignores seeks; it equals the archive offset here because
    // ReadMagic seeks to 0 first. One plain entry with a one-letter name and one block give 16 +
    // 22 + 8 = 46.
    dataStart = reader.Position();
    return true;
}

}  // namespace

PluginState& TestFormats::ThePlugin() { return TheState(); }

extern "C" {

Base::ResultWord Format_OpenArchive(Common::InstanceHandle, Common::RawHandle archive, Common::Format::OpenBlock* block)
{
    State& state = TheState();
    if (!OpenBlockUsable(archive, block))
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
    // Blocks are added only to an empty list, so a record that already holds them gets no
    // duplicates.
    if (list.GetCount() == 0) {
        for (const std::uint64_t size : blocks) {
            BlockInfo solid;
            solid.Create();
            solid.SetDataPosition(static_cast<std::int64_t>(at));
            solid.SetPackedSize(static_cast<std::int64_t>(size));
            solid.SetOriginalSize(static_cast<std::int64_t>(size));
            list.Add(solid);
            // The blocks lie back to back: with data starting at 46 and sizes 100 and 50, their
            // positions are 46 and 146.
            at += size;
        }
    }
    state.next = 0;
    return 1;
}

Base::ResultWord Format_Native_ReadHeader(Common::InstanceHandle, std::uint32_t, std::uint32_t)
{
    State& state = TheState();
    // Each call adds one entry; once all are handed out, further calls answer 0x301 and change
    // nothing.
    if (state.next >= state.entries.size())
        return 0x301;
    // Taken before next advances below, so the entry index in the record matches the entry's place
    // in the header.
    const std::uint32_t index = static_cast<std::uint32_t>(state.next);
    // The archive is one volume: every entry starts in it.
    FileInfo entry = MakeEntry(state.entries[state.next++], index, true);
    entry.SetStartVolume(0);
    state.archive.GetFileList().Add(entry);
    return 0x2000501;
}

Base::ResultWord Format_Native_WriteHeader(Common::InstanceHandle, std::uint32_t, std::uint32_t) { return 256; }

}  // extern "C"
