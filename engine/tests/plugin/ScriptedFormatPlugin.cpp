// The scripted test format (see ScriptedFormat.h): a native format that hands
// the engine the step script it was given and answers each header step as
// configured, appending entries and relaying events on the way.

#define MEKTO_FORMAT_PLUGIN
#include "common/ArchiveInfo.h"
#include "common/FileInfo.h"
#include "common/FormatInfo.h"
#include "common/FormatModule.h"
#include "engine/EventIntfOrigin.h"
#include "plugin/ScriptedFormat.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

using Common::Helper::ArchiveInfo;
using Common::Helper::BlockInfo;
using Common::Helper::FileInfo;
using Common::Helper::FormatCollectionInfo;
using Common::Helper::FormatInfo;
using srnd::Testing::ScriptedStep;

namespace {

// The entry path is copied here because the one in `words` points at the caller's string, which
// may be gone by the time the step is played. `hasPath` keeps "no entry" apart from an entry whose
// path is empty.
struct Step {
    ScriptedStep words;
    std::wstring path;
    bool hasPath = false;
};

// One per loaded module: the exported functions, the format entry points and every instance handle
// work on this same object, so two archives open at once would share one script and one step
// position.
struct State {
    State()
    {
        // Both events are manual-reset and start unset. Once set they stay set until
        // Scripted_Configure resets them, so a stop that arrives before a step starts waiting is
        // not lost.
        stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        blocked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        info.SetString(FormatInfo::kName, L"Scripted");
        info.SetString(FormatInfo::kExtensions, L"scr;");
        info.SetString(FormatInfo::kVolumeNameTemplate, L"{name}.s{n}");
        info.SetInt(FormatInfo::kKind, 0);
        info.SetOrder(FormatInfo::kOrder, 0x100);
        collection.SetCount(1);
    }

    // These defaults hold until the first Scripted_Configure. With no steps, the first header read
    // already answers 0x301.
    std::wstring script = L"[01]";
    std::vector<Step> steps;
    // Index of the step the next header read plays. Both configuring and opening set it back to 0,
    // so a second open replays the same steps from the start.
    std::size_t next = 0;
    Base::ResultWord checkAnswer = 1;
    std::uint32_t damaged = 0;
    // Reference count per live handle. MakeInstance enters a handle with 0, not 1, so its first
    // Format_AddRef brings it to 1.
    std::map<InstanceHandle, long> instances;
    InstanceHandle nextHandle = 1;
    FormatInfo info;
    FormatCollectionInfo collection;
    ArchiveInfo archive;
    // Taken with `owner` from the open block and dropped on close; null whenever no archive is
    // open.
    Common::Format::EventRelayFunction relay = nullptr;
    void* owner = nullptr;
    // Events received by Sink, in order of arrival. Opening an archive does not empty it, only
    // Scripted_Configure does, so it can span several opens.
    std::vector<std::pair<std::uint32_t, std::int32_t>> sinkLog;
    HANDLE stop = nullptr;
    HANDLE blocked = nullptr;
};

State& TheState()
{
    static State state;
    return state;
}

// Handed out in the open block, with the State as its context. It reads the first 32 bits of any
// record whatever its code, so a non-null record must be at least that long; a null one is logged
// as -1.
Base::ResultWord __cdecl Sink(std::uint32_t code, void* record, void* context)
{
    State& state = *static_cast<State*>(context);
    const std::int32_t value = record ? *static_cast<std::int32_t*>(record) : -1;
    state.sinkLog.push_back({code, value});
    // 0xF00 in a run-state event is the request to stop. Setting the event wakes a step waiting in
    // Format_Native_ReadHeader, which then answers the same value.
    if (code == srnd::kFormatEventRunState && value == 0xF00)
        SetEvent(state.stop);
    return 1;
}

// Without a relay the event is dropped and counts as accepted (1).
Base::ResultWord Relay(State& state, std::uint32_t code, void* record)
{
    return state.relay ? state.relay(code, record, state.owner) : 1;
}

InstanceHandle MakeInstance()
{
    State& state = TheState();
    const InstanceHandle handle = state.nextHandle++;
    state.instances[handle] = 0;
    return handle;
}

}  // namespace

extern "C" {

// Copies the script, the steps and their paths, so the caller may free its arrays afterwards. A
// null script becomes an empty one, and `steps` may be null when `count` is 0. The log and both
// events are cleared too: a stop left over from an earlier test would otherwise end the next
// waiting step at once.
__declspec(dllexport) void __cdecl Scripted_Configure(const wchar_t* script, const ScriptedStep* steps,
                                                      std::uint32_t count, Base::ResultWord checkAnswer)
{
    State& state = TheState();
    state.script = script ? script : L"";
    state.steps.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        Step step;
        step.words = steps[i];
        step.hasPath = steps[i].entryPath != nullptr;
        if (step.hasPath)
            step.path = steps[i].entryPath;
        state.steps.push_back(step);
    }
    state.next = 0;
    state.checkAnswer = checkAnswer;
    state.damaged = 0;
    state.sinkLog.clear();
    ResetEvent(state.stop);
    ResetEvent(state.blocked);
}

// The answer is the full number logged, even when it exceeds `room`: with 5 events and room for 3,
// three are copied and 5 is returned. With `room` 0 the arrays are not touched, so they may be
// null.
__declspec(dllexport) std::uint32_t __cdecl Scripted_SinkLog(std::uint32_t* codes, std::int32_t* values,
                                                             std::uint32_t room)
{
    const State& state = TheState();
    for (std::uint32_t i = 0; i < room && i < state.sinkLog.size(); ++i) {
        codes[i] = state.sinkLog[i].first;
        values[i] = state.sinkLog[i].second;
    }
    return static_cast<std::uint32_t>(state.sinkLog.size());
}

// Read only while an archive is being opened, so it has no effect on one that is open already.
// Scripted_Configure sets it back to 0 and must therefore be called first.
__declspec(dllexport) void __cdecl Scripted_MarkDamaged(std::uint32_t damaged)
{
    TheState().damaged = damaged;
}

// The handle still belongs to the plug-in; the caller may wait on it but must not close it.
__declspec(dllexport) void* __cdecl Scripted_BlockedEvent()
{
    return TheState().blocked;
}

Base::ResultWord Format_QueryCollectionInfo(RawHandle* record)
{
    *record = TheState().collection.GetRaw();
    return 1;
}

Base::ResultWord Format_Create(InstanceHandle* instance, std::uint32_t formatIndex)
{
    // The collection announces one format, so 0 is the only valid index.
    if (formatIndex != 0)
        return 0x200;
    *instance = MakeInstance();
    return 1;
}

Base::ResultWord Format_AddRef(InstanceHandle instance)
{
    // A handle the map does not hold is entered with 0 first, and so comes out as 1.
    return static_cast<Base::ResultWord>(++TheState().instances[instance]);
}

Base::ResultWord Format_Release(InstanceHandle instance)
{
    State& state = TheState();
    // A new handle that is added once and released once goes 0, 1, 0 and is erased. One released
    // without any reference reaches -1; it is erased as well and the answer is held at 0.
    const long count = --state.instances[instance];
    if (count <= 0)
        state.instances.erase(instance);
    return static_cast<Base::ResultWord>(count < 0 ? 0 : count);
}

// A clone is just a new handle: there is no state per instance to copy.
Base::ResultWord Format_Clone(InstanceHandle, InstanceHandle* clone)
{
    *clone = MakeInstance();
    return 1;
}

Base::ResultWord Format_QueryInfo(InstanceHandle, RawHandle* record)
{
    *record = TheState().info.GetRaw();
    return 1;
}

Base::ResultWord Format_SetCodePage(InstanceHandle, std::uint32_t) { return 1; }
Base::ResultWord Format_GetMBForDetect(InstanceHandle, std::uint32_t) { return 1; }

Base::ResultWord Format_CheckHeader(InstanceHandle, const Common::DeviceCallbackTable* device, std::uint32_t,
                                    std::uint32_t)
{
    return device ? TheState().checkAnswer : 0x200;
}

Base::ResultWord Format_OpenArchive(InstanceHandle, RawHandle archive, Common::Format::OpenBlock* block)
{
    State& state = TheState();
    if (!archive || !block)
        return 0x200;
    // The record must be attached before the script and the notice can be stored in it.
    state.archive.Attach(archive);
    state.archive.SetString(ArchiveInfo::kStepScript, state.script.c_str());
    if (state.damaged)
        state.archive.SetInt(ArchiveInfo::kOpenedWithNotice, 1);
    state.relay = block->relay;
    state.owner = block->owner;
    // From here on the engine can reach Sink, and through it the stop event a waiting step depends
    // on.
    block->sink = &Sink;
    block->sinkContext = &state;
    state.next = 0;
    return 1;
}

// Clears the relay as well, so a later Relay call answers 1 instead of reaching an owner that has
// closed the archive. Steps and log are kept for the test to read.
Base::ResultWord Format_CloseArchive(InstanceHandle)
{
    State& state = TheState();
    state.archive.Reset();
    state.relay = nullptr;
    state.owner = nullptr;
    return 1;
}

Base::ResultWord Format_Native_ReadHeader(InstanceHandle, std::uint32_t, std::uint32_t)
{
    State& state = TheState();
    // Every step has been played, or none was configured.
    if (state.next >= state.steps.size())
        return 0x301;
    // The position moves on before the step runs, so a step is played once per open whatever it
    // answers.
    const Step& step = state.steps[state.next++];
    if (step.hasPath) {
        Common::Helper::FileInfoList entries = state.archive.GetFileList();
        FileInfo entry;
        entry.SetPath(step.path.c_str());
        BlockInfo block;
        block.SetDataPosition(step.words.position);
        block.SetOriginalSize(step.words.size);
        block.SetPackedSize(step.words.size);
        entry.GetBlockList().Add(block);
        entries.Add(entry);
        // Taken after the append, so the relayed events name an entry that is already listed: the
        // third entry gets index 2.
        const std::uint32_t index = entries.GetCount() - 1;
        if (step.words.relayItem) {
            srnd::ItemBeginRecord begin{index, srnd::kItemExtract};
            Relay(state, srnd::kEventItemBegin, &begin);
            if (step.words.entryError) {
                srnd::ErrorRecord error{index, srnd::kErrorEntry, step.words.entryError, 0, 0, 0};
                Relay(state, srnd::kEventError, &error);
            }
            // The end carries 1 even after an entry error, so the Error event is the only sign of
            // that failure.
            srnd::ItemEndRecord end{index, srnd::kItemExtract, 1};
            Relay(state, srnd::kEventItemEnd, &end);
        }
    }
    if (step.words.waitForStop) {
        // Set before the wait, so a test that waits for this event knows the step has been reached
        // when it sends the stop. On this path the configured `answer` is not used.
        SetEvent(state.blocked);
        // A stop that never comes fails the step rather than hanging the test.
        return WaitForSingleObject(state.stop, 30000) == WAIT_OBJECT_0 ? 0xF00 : 0x1000000;
    }
    return step.words.answer;
}

}  // extern "C"
