// Extraction and testing through an external format plug-in: the plug-in
// extracts on a thread of its own and makes its device calls through an event
// device, which serves each call there, inside the call, while the job thread
// waits for the run to end: the serving does the real work against the
// entry's output device, raises the engine events and answers the call. The
// plug-in thread waits for each answer, so the calls are served one at a
// time and in order, as the job thread would take them; passing every call
// over to the job thread instead cost two wake-ups per call, more than most
// small entries cost themselves.
// Output names always come from the entry list, never from the plug-in's
// create call, so the names the engine checked are the names written.
// Folders the plug-in announces are made by the job (an empty folder of the
// archive would otherwise be lost) and stamped again at the end, once their
// files are written.

#include "engine/Extractor.h"

#include "common/EventDevice.h"
#include "engine/EventIntfOrigin.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace srnd {

using Common::EventDevice;
using Common::Helper::FileInfo;

namespace {

constexpr std::uint32_t kCreateOrClose = EventDevice::RequestCreate | EventDevice::RequestClose;
constexpr std::uint32_t kCreateCloseOrWrite = kCreateOrClose | EventDevice::RequestWrite;
constexpr std::uint32_t kEndOfExtraction = 0xFFFFFFFFu;

// One extraction run of the plug-in into an event device of the job's own.
struct ExternalRun {
    explicit ExternalRun(const Common::Format::Object& format)
        : linker(format.GetFormatLinker()), instance(format.GetInstance())
    {
    }

    // The plug-in keeps the callback table for the whole run; its calls are
    // served by `serve` (the requests of `mask`) until it answers false.
    ResultWord Start(std::uint32_t mask, EventDevice::ServeFunction serve)
    {
        device->ServeOnProducerThread(mask, std::move(serve));
        return linker->AsyncExtract(instance, &table);
    }

    // Waits until the serving has ended, then stops the device for good.
    void WaitForTheEnd()
    {
        device->WaitWhileServing();
        device->NextRequest(0);
    }

    // Waits for the plug-in's thread and closes its archive. A failure the
    // plug-in reported for the archive as a whole is the run's result.
    ResultWord Finish(EventIntfOrigin* origin)
    {
        ResultWord r = linker->EndAsyncExtract(instance);
        linker->CloseArchive(instance);
        if (origin && origin->GetLastStatus().kind == 1)
            r = origin->GetStatus();
        return r;
    }

    std::unique_ptr<EventDevice> device = std::make_unique<EventDevice>();
    const Common::DeviceCallbackTable table = *device->GetCallbackTable();
    Common::Format::LinkerIntf* const linker;
    const Common::InstanceHandle instance;
};

// The job's result: the user's stop, else the first entry that failed, else
// whether anything was done at all and how the run itself ended.
ResultWord RunOutcome(bool stopped, ResultWord run, ResultWord firstFailure, std::uint32_t ok)
{
    if (stopped || run == Result::Stopped)
        return Result::Stopped;
    if (firstFailure != 0)
        return firstFailure;
    if (ok == 0)
        return Result::NothingExtracted;
    return IsSuccess(run) ? Result::Success : run;
}

}  // namespace

ResultWord Extractor::TestExternal()
{
    if (!prepared)
        return Result::NotPrepared;
    ExternalRun run(job.format);
    EventDevice* const device = run.device.get();

    entries = job.archive.GetFileList();
    const std::uint32_t n = entries.GetCount();
    std::uint32_t i = 0;
    std::uint32_t ok = 0;
    ResultWord firstFailure = 0;
    bool lastFolder = false;
    bool begun = false;
    // Writes are not served: their presets (all written) are the answer.
    auto serve = [&](std::uint32_t req) {
        if (req == EventDevice::RequestCreate) {
            EventDevice::CreateRequest* create = device->GetCreateRequest();
            create->result = Result::Success;
            lastFolder = create->folderFlag != 0;
            i = create->item;
            begun = false;
            if (!lastFolder && i < n) {
                entry = entries.GetAt(i);
                if (entry.GetMarks() & (FileInfo::kMarkExtract | FileInfo::kMarkTest)) {
                    RaiseItemBegin(i, kItemTest);
                    begun = true;
                }
            }
        } else if (req == EventDevice::RequestClose) {
            EventDevice::CloseRequest* close = device->GetCloseRequest();
            close->result = Result::Success;
            if (close->handle == kEndOfExtraction)
                return false;
            if (lastFolder)
                return true;
            if (begun) {
                const EventStatus& last = job.origin ? job.origin->GetLastStatus() : EventStatus{};
                ResultWord status = Result::Success;
                if (job.origin && last.item == i && (last.kind == kItemExtract || last.kind == kItemTest))
                    status = job.origin->GetStatus();
                RaiseItemEnd(i, kItemTest, status);
                if (IsSuccess(status))
                    ++ok;
                else if (firstFailure == 0)
                    firstFailure = status;
            }
            begun = false;
            ++i;
        }
        return true;
    };
    const ResultWord started = run.Start(kCreateOrClose, serve);
    if (!IsSuccess(started))
        return started;
    run.WaitForTheEnd();
    return RunOutcome(false, run.Finish(job.origin), firstFailure, ok);
}

ResultWord Extractor::ExtractExternal()
{
    if (!prepared)
        return Result::NotPrepared;
    ExternalRun run(job.format);
    EventDevice* const device = run.device.get();

    entries = job.archive.GetFileList();
    const std::uint32_t n = entries.GetCount();
    std::uint32_t i = 0;
    std::uint32_t ok = 0;
    ResultWord firstFailure = 0;
    ResultWord entryResult = Result::Success;
    bool lastFolder = false;
    bool skip = false;
    bool marked = false;
    bool stopped = false;
    std::vector<std::uint32_t> folders;  // list positions of the folders made
    // Makes the output item of entry i; answers the device's word.
    auto createOutput = [&](std::uint32_t folderFlag) {
        createIndex = static_cast<std::int32_t>(entry.GetEntryIndex());
        const auto* bound = reinterpret_cast<const Common::DeviceCallbackTable*>(entry.GetDeviceTable());
        if (bound)
            job.outputDevice->SetTable(*bound);
        const std::wstring name = Common::Helper::MakeSafeEntryPath(entry.GetOutputName(1));
        const std::uint32_t item = static_cast<std::uint32_t>(createIndex);
        const ResultWord created = job.outputDevice->Create(name.c_str(), folderFlag, &outputHandle, &item);
        outputOpen = IsSuccess(created) && created != Result::SkippedByCaller;
        return created;
    };
    // A write before the first create is answered as its presets answer it.
    auto serve = [&](std::uint32_t req) {
        if (req == EventDevice::RequestCreate) {
            EventDevice::CreateRequest* create = device->GetCreateRequest();
            lastFolder = create->folderFlag != 0;
            i = create->item;
            create->result = Result::Success;
            marked = false;
            skip = false;
            entryResult = Result::Success;
            if (i >= n)
                return true;
            entry = entries.GetAt(i);
            if (!(entry.GetMarks() & FileInfo::kMarkExtract))
                return true;
            if (lastFolder) {
                // The folder is made and closed here; its close request
                // only ends the plug-in's item.
                if (!entry.IsFolder())
                    return true;
                RaiseItemBegin(i, kItemExtract);
                ResultWord created = createOutput(1);
                if (created == Result::Stopped) {
                    if (job.origin)
                        job.origin->NotifyFormat(kFormatEventStopped);
                    RaiseItemEnd(i, kItemExtract, Result::Stopped);
                    stopped = true;
                    return false;
                }
                if (outputOpen) {
                    folders.push_back(i);
                    const ResultWord applied = ApplyEntryInfo(i);
                    const ResultWord closed = CloseOutputItem(false);
                    if (!IsSuccess(applied))
                        created = applied;
                    else if (!IsSuccess(closed))
                        created = closed;
                }
                RaiseItemEnd(i, kItemExtract, created);
                if (IsSuccess(created))
                    ++ok;
                else if (firstFailure == 0)
                    firstFailure = created;
                return true;
            }
            marked = true;
            RaiseItemBegin(i, kItemExtract);
            const ResultWord created = createOutput(entry.IsFolder() ? 1u : 0u);
            if (created == Result::Stopped) {
                if (job.origin)
                    job.origin->NotifyFormat(kFormatEventStopped);
                RaiseItemEnd(i, kItemExtract, Result::Stopped);
                stopped = true;
                return false;
            }
            skip = created == Result::SkippedByCaller;
            if (!IsSuccess(created))
                entryResult = created;
        } else if (req == EventDevice::RequestClose) {
            EventDevice::CloseRequest* close = device->GetCloseRequest();
            close->result = Result::Success;
            if (close->handle == kEndOfExtraction)
                return false;
            if (lastFolder)
                return true;
            if (marked && !skip && i < n) {
                // What the plug-in reported for this entry (a bad checksum,
                // a wrong password) decides whether its output stays.
                const EventStatus& last = job.origin ? job.origin->GetLastStatus() : EventStatus{};
                ResultWord status = entryResult;
                if (IsSuccess(status) && job.origin && last.item == i &&
                    (last.kind == kItemExtract || last.kind == kItemTest) && !IsSuccess(job.origin->GetStatus()))
                    status = job.origin->GetStatus();
                if (IsSuccess(status)) {
                    ApplyEntryInfo(i);
                    ++ok;
                } else if (firstFailure == 0) {
                    firstFailure = status;
                }
                CloseOutputItem(!IsSuccess(status));
                RaiseItemEnd(i, kItemExtract, status);
            } else if (skip) {
                RaiseItemEnd(i, kItemExtract, Result::SkippedByCaller);
                ++ok;
            }
            marked = skip = false;
            ++i;
        } else if (req == EventDevice::RequestWrite) {
            EventDevice::WriteRequest* write = device->GetWriteRequest();
            write->result = Result::Success;
            write->done = write->count;
            if (marked && !skip && i < n) {
                std::uint32_t written = 0;
                ResultWord w = IsSuccess(entryResult)
                                   ? job.outputDevice->Write(outputHandle, write->data, write->count, &written)
                                   : entryResult;
                if (IsSuccess(w) && written != write->count)
                    w = Result::WriteShort;
                if (!IsSuccess(w)) {
                    write->result = w;
                    write->done = 0;
                    CloseOutputItem(true);
                    RaiseItemEnd(i, kItemExtract, w);
                    if (firstFailure == 0)
                        firstFailure = w;
                    return false;
                }
            }
        }
        return true;
    };
    const ResultWord started = run.Start(kCreateCloseOrWrite, serve);
    if (!IsSuccess(started))
        return started;
    run.WaitForTheEnd();
    CloseOutputItem(true);
    // Writing a folder's files changed its time: the folders are stamped
    // again now.
    for (const std::uint32_t position : folders) {
        entry = entries.GetAt(position);
        if (IsSuccess(createOutput(1)) && outputOpen) {
            ApplyEntryInfo(position);
            CloseOutputItem(false);
        }
    }
    return RunOutcome(stopped, run.Finish(job.origin), firstFailure, ok);
}

}  // namespace srnd
