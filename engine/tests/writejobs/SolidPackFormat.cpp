// "SolidPack", the solid format plug-in of the writing-job tests: it writes
// and reads archives whose entry data are coded by the solid method in solid
// blocks of at most 48 KiB of entry bytes, so entries run from one block into
// the next. It goes into testplugins/writejobs/ of the build, never into the
// program's Formats folder.
//
//     "MKSPACK1", u32 entry count, u32 block count, the solid method (u32
//     length in UTF-16 units and the name), u32 buffer mode,
//     per entry: name, u64 size, u32 flags (1 folder),
//     per block: u64 original size, u64 packed size, u32 CRC-32 of the
//     original bytes; then the blocks' coded bytes.
//
// Writing runs the script "[01]02(00)03": the entry loop is the engine's
// pre-check of the sources, step 2 plans the blocks for the entries that were
// not skipped and writes the header, the block loop codes the data, step 3
// puts the packed sizes and checksums into the header. A write open with the
// option word 0xBAD is refused (access denied).

#include "readjobs/TestFormatPlugin.h"

using Common::Helper::ArchiveInfo;
using Common::Helper::BlockInfo;
using Common::Helper::BlockInfoList;
using Common::Helper::FileInfo;
using Common::Helper::FileInfoList;
using Common::Helper::FormatInfo;
using namespace TestFormats;

namespace {

constexpr std::uint64_t kBlockBytes = 48 * 1024;
constexpr std::uint32_t kRefuseWriteOpen = 0xBAD;

struct State : PluginState {
    State() : PluginState("MKSPACK1", L"SolidPack", L"spk;", 0, FormatInfo::kCanCreate | FormatInfo::kCanSolid) {}

    Common::DeviceCallbackTable device{};
    std::uint32_t* handle = nullptr;
    std::size_t next = 0;
    std::uint64_t blockTableAt = 0;
};

State& TheState()
{
    static State state;
    return state;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void Put64(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    Put32(out, static_cast<std::uint32_t>(value));
    Put32(out, static_cast<std::uint32_t>(value >> 32));
}

void PutName(std::vector<std::uint8_t>& out, const wchar_t* name)
{
    const std::wstring text = name ? name : L"";
    Put32(out, static_cast<std::uint32_t>(text.size()));
    for (const wchar_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
}

bool Write(State& state, const std::vector<std::uint8_t>& bytes)
{
    std::uint32_t done = 0;
    return state.device.write &&
           (state.device.write(state.device.user, *state.handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                               &done) &
            1) &&
           done == bytes.size();
}

bool SeekTo(State& state, std::uint64_t offset, std::uint32_t origin)
{
    std::uint64_t at = 0;
    return state.device.seek && (state.device.seek(state.device.user, *state.handle, static_cast<std::uint32_t>(offset),
                                                   static_cast<std::uint32_t>(offset >> 32), origin, &at) &
                                 1);
}

bool IsData(const FileInfo& entry)
{
    return !(entry.GetAttributes() & FileInfo::kFolderAttribute) && entry.GetOriginalSize() != 0;
}

// Plans the blocks over the entries that will be written, and writes the header.
Base::ResultWord PlanAndWriteHeader(State& state)
{
    FileInfoList entries = state.archive.GetFileList();
    std::uint64_t total = 0;
    std::vector<std::uint32_t> kept;
    for (std::uint32_t i = 0; i < entries.GetCount(); ++i) {
        if (state.archive.IsSkipped(i))
            continue;
        kept.push_back(i);
        const FileInfo entry = entries.GetAt(i);
        if (IsData(entry))
            total += static_cast<std::uint64_t>(entry.GetOriginalSize());
    }
    BlockInfoList blocks = state.archive.GetBlockList();
    blocks.Clear();
    for (std::uint64_t left = total; left > 0;) {
        const std::uint64_t size = left < kBlockBytes ? left : kBlockBytes;
        BlockInfo block;
        block.Create();
        block.SetOriginalSize(static_cast<std::int64_t>(size));
        blocks.Add(block);
        left -= size;
    }

    std::vector<std::uint8_t> header = {'M', 'K', 'S', 'P', 'A', 'C', 'K', '1'};
    Put32(header, static_cast<std::uint32_t>(kept.size()));
    Put32(header, blocks.GetCount());
    PutName(header, state.archive.GetSolidMethod());
    Put32(header, static_cast<std::uint32_t>(state.archive.GetSolidBufferMode()));
    for (const std::uint32_t i : kept) {
        const FileInfo entry = entries.GetAt(i);
        PutName(header, entry.GetPath());
        Put64(header, IsData(entry) ? static_cast<std::uint64_t>(entry.GetOriginalSize()) : 0);
        Put32(header, (entry.GetAttributes() & FileInfo::kFolderAttribute) ? kFolder : 0);
    }
    state.blockTableAt = header.size();
    for (std::uint32_t b = 0; b < blocks.GetCount(); ++b) {
        Put64(header, static_cast<std::uint64_t>(blocks.GetAt(b).GetOriginalSize()));
        Put64(header, 0);
        Put32(header, 0);
    }
    return Write(state, header) ? 1 : 0x1000900;
}

Base::ResultWord PatchBlockTable(State& state)
{
    BlockInfoList blocks = state.archive.GetBlockList();
    std::vector<std::uint8_t> table;
    for (std::uint32_t b = 0; b < blocks.GetCount(); ++b) {
        const BlockInfo block = blocks.GetAt(b);
        Put64(table, static_cast<std::uint64_t>(block.GetOriginalSize()));
        Put64(table, static_cast<std::uint64_t>(block.GetPackedSize()));
        Put32(table, block.GetChecksum());
    }
    if (!SeekTo(state, state.blockTableAt, 0) || (!table.empty() && !Write(state, table)) || !SeekTo(state, 0, 2))
        return 0x1000900;
    return 1;
}

bool ReadArchive(State& state, std::uint32_t handle)
{
    DeviceReader reader(state.device, handle);
    std::uint32_t count = 0;
    std::uint32_t blockCount = 0;
    std::wstring method;
    std::uint32_t bufferMode = 0;
    if (!ReadMagic(reader, state.magic) || !reader.U32(count) || !reader.U32(blockCount) || count > 10000 ||
        blockCount > 10000 || !reader.Name(method) || !reader.U32(bufferMode))
        return false;
    state.entries.assign(count, HeaderEntry{});
    for (HeaderEntry& entry : state.entries) {
        if (!ReadEntryRecord(reader, entry, false))
            return false;
    }
    struct Planned {
        std::uint64_t original = 0;
        std::uint64_t packed = 0;
        std::uint32_t crc = 0;
    };
    std::vector<Planned> planned(blockCount);
    for (Planned& block : planned) {
        if (!reader.U64(block.original) || !reader.U64(block.packed) || !reader.U32(block.crc))
            return false;
    }
    state.archive.SetSolid(1);
    state.archive.SetSolidMethod(method.c_str());
    state.archive.SetSolidBufferMode(static_cast<std::int32_t>(bufferMode));
    // Entries carry no checksum of their own; each block has one.
    state.archive.SetInt(ArchiveInfo::kVerifyChecksums, 0);
    BlockInfoList list = state.archive.GetBlockList();
    list.Clear();
    std::uint64_t at = reader.Position();
    for (const Planned& block : planned) {
        BlockInfo solid;
        solid.Create();
        solid.SetDataPosition(static_cast<std::int64_t>(at));
        solid.SetPackedSize(static_cast<std::int64_t>(block.packed));
        solid.SetOriginalSize(static_cast<std::int64_t>(block.original));
        solid.SetChecksum(block.crc);
        list.Add(solid);
        at += block.packed;
    }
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
    state.archive.Attach(archive);
    state.device = *block->device;
    state.handle = block->volumeHandle;
    state.archive.SetInt(ArchiveInfo::kChecksumKind, ArchiveInfo::kChecksumCrc32);
    if (!block->forReading) {
        // The tests ask for a refused write open with this option word.
        if (state.archive.GetOptionWord() == kRefuseWriteOpen)
            return 0x1000500;
        state.archive.SetString(ArchiveInfo::kStepScript, L"[01]02(00)03");
        return 1;
    }
    if (!ReadArchive(state, *block->volumeHandle))
        return 0x2000200;
    state.archive.SetString(ArchiveInfo::kStepScript, L"[01]");
    state.next = 0;
    return 1;
}

Base::ResultWord Format_Native_ReadHeader(Common::InstanceHandle, std::uint32_t, std::uint32_t)
{
    State& state = TheState();
    if (state.next >= state.entries.size())
        return 0x301;
    const std::uint32_t index = static_cast<std::uint32_t>(state.next);
    state.archive.GetFileList().Add(MakeEntry(state.entries[state.next++], index, false));
    return 0x2000501;
}

Base::ResultWord Format_Native_WriteHeader(Common::InstanceHandle, std::uint32_t step, std::uint32_t)
{
    State& state = TheState();
    switch (step) {
    case 2:
        return PlanAndWriteHeader(state);
    case 3:
        return PatchBlockTable(state);
    default:
        return 1;
    }
}

Base::ResultWord Format_Native_GetAvailWriteSpaceInfo(Common::InstanceHandle, Common::Format::WriteSpaceAnswer* answer)
{
    answer->reserved = 0;
    answer->freeBytes = 0x7FFFFFFFFFFFFFFFull;
    return 1;
}

}  // extern "C"
