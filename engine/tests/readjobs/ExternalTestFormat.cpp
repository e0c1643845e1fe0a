// The "ExternalTest" format plug-in of the reading-job tests (see
// TestFormats.h): an external format that lists its archive itself and
// extracts on a thread of its own through the device the engine hands it.

#include "readjobs/TestFormatPlugin.h"

#include "engine/EventIntfOrigin.h"

#include <atomic>

using namespace TestFormats;

namespace {

// Adds to the shared plug-in state what an open archive and a running extraction need. The
// extraction thread reads `entries`, `contents`, `output` and the relay without a lock, so they
// must not change between the start of the thread and the wait for it.
struct State : PluginState {
    State() : PluginState("MKEXTRN1", L"ExternalTest", L"ext;", 1) {}

    // A copy of the engine's table, while `volumeHandle` stays a pointer that is followed each
    // time the header is read.
    Common::DeviceCallbackTable archiveDevice{};
    std::uint32_t* volumeHandle = nullptr;
    Common::Format::EventRelayFunction relay = nullptr;
    void* owner = nullptr;
    // The extraction in progress.
    Common::DeviceCallbackTable output{};
    // Not null from the start of an extraction until the waiting call has collected it, even if
    // the thread has finished by then.
    HANDLE thread = nullptr;
    std::atomic<Base::ResultWord> result{1};
    std::atomic<DWORD> writerThread{0};
    // One buffer per entry under the same index as `entries`; folders and empty files have an
    // empty one.
    std::vector<std::vector<std::uint8_t>> contents;
};

State& TheState()
{
    static State state;
    return state;
}

// Reads the magic, the entry count, all the records and then the data of every entry, which
// follows in the same order. Any short read fails the whole open. The limit of 10000 keeps a
// damaged count from causing a huge allocation.
bool ReadHeaderOf(State& state)
{
    DeviceReader reader(state.archiveDevice, *state.volumeHandle);
    std::uint32_t count = 0;
    if (!ReadMagic(reader, state.magic) || !reader.U32(count) || count > 10000)
        return false;
    state.entries.assign(count, HeaderEntry{});
    for (HeaderEntry& entry : state.entries) {
        if (!ReadEntryRecord(reader, entry, false))
            return false;
    }
    // The bytes are read now: the extraction thread must not share the
    // engine's archive handle.
    std::uint64_t at = reader.Position();
    state.contents.clear();
    for (HeaderEntry& entry : state.entries) {
        // Offsets are running sums. If the records end at 100 and the sizes are 10, 0 and 5, the
        // offsets are 100, 110 and 110.
        entry.offset = at;
        std::vector<std::uint8_t> bytes(entry.size);
        if (entry.size && !reader.Bytes(bytes.data(), static_cast<std::uint32_t>(entry.size)))
            return false;
        state.contents.push_back(std::move(bytes));
        at += entry.size;
    }
    return true;
}

Base::ResultWord Relay(State& state, std::uint32_t code, void* record)
{
    return state.relay ? state.relay(code, record, state.owner) : 1;
}

// Thread body: creates, writes and closes each entry in list order through the engine's output
// table. The outcome goes into `state.result`, since the thread's own exit code is always 0.
DWORD WINAPI Extract(void* context)
{
    State& state = *static_cast<State*>(context);
    state.writerThread = ::GetCurrentThreadId();
    const Common::DeviceCallbackTable& out = state.output;
    Base::ResultWord result = 1;
    for (std::uint32_t i = 0; i < state.entries.size(); ++i) {
        const HeaderEntry& entry = state.entries[i];
        std::uint32_t handle = 0;
        // The entry's index goes along with the name, by pointer; it matches the order in which
        // Format_External_ScanArchiveInfo lists the entries.
        const std::uint32_t item = i;
        out.create(out.user, entry.name.c_str(), entry.flags & kFolder, &handle, &item);
        if (!(entry.flags & kFolder)) {
            // Two or three writes, so an entry is more than one chunk.
            const std::vector<std::uint8_t>& bytes = state.contents[i];
            const std::uint32_t size = static_cast<std::uint32_t>(bytes.size());
            // Cut points at a third and a half. 10 bytes go out as 3, 2 and 5; 3 bytes give 0, 1,
            // 1, 3, so the empty middle piece is skipped and 1 and 2 bytes are written. An empty
            // file is created and closed without a write.
            const std::uint32_t pieces[] = {0, size / 3, size / 2, size};
            for (int p = 0; p < 3; ++p) {
                const std::uint32_t length = pieces[p + 1] - pieces[p];
                if (length == 0)
                    continue;
                std::uint32_t done = 0;
                const Base::ResultWord written = out.write(out.user, handle, bytes.data() + pieces[p], length, &done);
                // Bit 0 of a result word means success. The break leaves only the loop over the
                // pieces; the entry is still closed below before the outer loop ends.
                if (!(written & 1)) {
                    result = written;
                    break;
                }
            }
            // Sent after the bytes are written and before the close. `result` is left alone, so
            // the thread can end with 1 and the damage is known from the events only.
            if (entry.flags & kReportDamaged) {
                srnd::ItemBeginRecord begin{i, srnd::kItemExtract};
                Relay(state, srnd::kEventItemBegin, &begin);
                srnd::ErrorRecord error{i, srnd::kErrorEntry, 0x2000000, 0, 0, 0};
                Relay(state, srnd::kEventError, &error);
                srnd::ItemEndRecord end{i, srnd::kItemExtract, 0x2000000};
                Relay(state, srnd::kEventItemEnd, &end);
            }
        }
        out.close(out.user, handle);
        if (!(result & 1))
            break;
    }
    // Sent once per extraction, whether the loop ran to its end or broke off at a failed write.
    out.close(out.user, 0xFFFFFFFFu);
    state.result = result;
    return 0;
}

}  // namespace

// Gives the shared plug-in code the base part of this module's one state.
PluginState& TestFormats::ThePlugin() { return TheState(); }

extern "C" {

__declspec(dllexport) DWORD __cdecl ExternalTest_WriterThread()
{
    return TheState().writerThread;
}

Base::ResultWord Format_OpenArchive(Common::InstanceHandle, Common::RawHandle archive, Common::Format::OpenBlock* block)
{
    State& state = TheState();
    if (!OpenBlockUsable(archive, block))
        return 0x200;
    // The device, the volume handle and the relay must be stored before ReadHeaderOf, which reads
    // through them. The archive record is attached only when the header was read completely.
    state.archiveDevice = *block->device;
    state.volumeHandle = block->volumeHandle;
    state.relay = block->relay;
    state.owner = block->owner;
    if (!ReadHeaderOf(state))
        return 0x2000200;
    state.archive.Attach(archive);
    return 1;
}

Base::ResultWord Format_External_ScanArchiveInfo(Common::InstanceHandle)
{
    State& state = TheState();
    Common::Helper::FileInfoList list = state.archive.GetFileList();
    for (std::uint32_t i = 0; i < state.entries.size(); ++i)
        list.Add(MakeEntry(state.entries[i], i, false));
    return 1;
}

// Called twice per extraction: with a device it starts the thread and returns at once, with null
// it waits for the end and answers the result. A second start before that wait is refused with
// 0xE00.
Base::ResultWord Format_External_AsyncExtract(Common::InstanceHandle, const Common::DeviceCallbackTable* device)
{
    State& state = TheState();
    if (device) {
        if (state.thread)
            return 0xE00;
        // Set before the thread is created, because it uses the table straight away.
        state.output = *device;
        state.result = 1;
        state.thread = ::CreateThread(nullptr, 0, &Extract, &state, 0, nullptr);
        return state.thread ? 1 : 0x800;
    }
    // Nothing was started, or it has been collected already.
    if (!state.thread)
        return 1;
    ::WaitForSingleObject(state.thread, INFINITE);
    ::CloseHandle(state.thread);
    // Makes room for the next extraction.
    state.thread = nullptr;
    return state.result;
}

}  // extern "C"
