// Extracting and testing the attached archive: the marked entries through an
// extractor, or every entry in one pass through the scan-and-extract job.

#include "engine/Extractor.h"
#include "engine/ScanNExtractor.h"
#include "engine/SolidExtractor.h"
#include "engine/WorkSpace.h"

#include "common/Device.h"

#include <memory>
#include <string>

namespace srnd {

using Common::Helper::FileInfo;
using Common::Helper::FileInfoList;
using Common::Helper::FormatInfo;

namespace {

// Kind 0 marks a format whose entries go through the engine's own Run; with a nonzero kind,
// Extract turns to the External methods and RunOnePass to the two-step way.
bool IsNative(const Common::Format::Object& format)
{
    return format.GetFormatInfo().GetInt(FormatInfo::kKind, 0) == 0;
}

}  // namespace

// The loop writes through the local entry, so it relies on that object sharing its record with the
// archive's list; on a detached copy the safe path would be lost. Entries with no record or no
// path are passed over.
void WorkSpace::MakeEntryPathsSafe()
{
    if (primaryArchive.IsEmpty())
        return;
    FileInfoList entries = primaryArchive.GetFileList();
    for (std::uint32_t i = 0, count = entries.GetCount(); i < count; ++i) {
        FileInfo entry = entries.GetAt(i);
        const wchar_t* path = entry.IsEmpty() ? nullptr : entry.GetPath();
        if (!path)
            continue;
        // Most names are safe as stored: only a changed one is written again,
        // which spares a new value for every entry of a large archive, and a
        // safe one is found so without building its safe copy.
        if (!Common::Helper::IsSafeEntryPath(path)) {
            const std::wstring safe = Common::Helper::MakeSafeEntryPath(path);
            if (safe != path)
                entry.SetString(FileInfo::kPath, safe.c_str());
        }
        // Done after the path is final, and for unchanged paths too, so the flag is settled
        // against the name that will be used.
        entry.FixFolderFlag();
    }
}

// Without kExtractMarked in changeFlags the job is a test. Once BeginPhase has been called there
// is no early return, so each begun phase is ended with the final result, even when the input
// cannot be opened.
ResultWord WorkSpace::ExtractMarked()
{
    if (!opened)
        return Result::NotPrepared;
    const bool extracting = (changeFlags & kExtractMarked) != 0;
    jobKind = extracting ? kJobExtract : kJobTest;
    const std::uint32_t phase = extracting ? kPhaseExtract : kPhaseTest;
    // The count covers the marked entries and not the whole list: with 3 of 100 entries marked it
    // becomes 3. It is set before the phase begins.
    primaryArchive.SetUInt(Common::Helper::ArchiveInfo::kEntryCount, markedCount);
    BeginPhase(phase);

    inputDevice.SetTable(archiveTable);
    outputDevice.SetTable(outputTable);
    ResultWord result = inputDevice.Open(inputItem, Common::DeviceOpenRead, &inputHandle);
    if (IsSuccess(result)) {
        Common::Format::OpenBlock block = MakeOpenBlock(true, false);
        const ResultWord openedArchive = primaryFormat.OpenArchive(primaryArchive, &block);
        if (!IsSuccess(openedArchive)) {
            inputDevice.Close(inputHandle);
            result = openedArchive;
        } else {
            KeepFormatSink(block);
            // The names the plug-in gave while opening go through the rules too.
            MakeEntryPathsSafe();
            // The handle was needed for reading the directory. The job gets pointers to the item
            // and handle words instead of an open handle, and a failed close keeps it from
            // starting.
            result = inputDevice.Close(inputHandle);
            if (IsSuccess(result)) {
                ExtractJob job;
                job.archive = primaryArchive;
                job.format.Assign(primaryFormat);
                job.inputDevice = &inputDevice;
                job.outputDevice = &outputDevice;
                job.inputItem = &inputItem;
                job.inputHandle = &inputHandle;
                job.markedCount = markedCount;
                job.origin = this;
                job.coders = engine ? &engine->GetCoders() : nullptr;
                result = Extract(job);
                // A stop that a plug-in reported as an archive-level error replaces whatever
                // Extract answered, so the caller sees the stop and not a follow-on result.
                if (lastPluginError.level == kErrorArchive && lastPluginError.status == Result::Stopped)
                    result = Result::Stopped;
                // An archive that opened only with a notice (a directory
                // restored from local headers, headers passed over) never
                // tests or extracts as a whole one.
                if (primaryArchive.GetOpenedWithNotice() && IsSuccess(result))
                    result = Result::SkippedHeaders;
            }
            // Pairs with the successful OpenArchive above, whether or not the job succeeded; the
            // branch of a failed open does not come here.
            primaryFormat.GetFormatLinker()->CloseArchive(primaryFormat.GetInstance());
        }
    }
    jobKind = kJobNone;
    inputItem = inputHandle = 0;
    // Runs on failure as well, so no entry keeps a device bound for this run.
    ReleaseEntryDevices();
    EndPhase(phase, result);
    return result;
}

// jobKind must be set before the call, because for a format that is not native it alone decides
// between ExtractExternal and TestExternal. Solid archives get their own extractor, and one that
// prepares without error but does not report itself prepared is answered with NotPrepared.
ResultWord WorkSpace::Extract(ExtractJob& job)
{
    std::unique_ptr<Extractor> extractor;
    if (job.archive.IsSolid())
        extractor = std::make_unique<SolidExtractor>();
    else
        extractor = std::make_unique<NormalExtractor>();
    ResultWord result = extractor->Prepare(job);
    if (IsSuccess(result)) {
        if (!extractor->IsPrepared())
            result = Result::NotPrepared;
        else if (IsNative(job.format))
            result = extractor->Run();
        else
            result = jobKind == kJobExtract ? extractor->ExtractExternal() : extractor->TestExternal();
    }
    return result;
}

ResultWord WorkSpace::ScanAndTest()
{
    return RunOnePass(false, *discardDevice.GetCallbackTable());
}

ResultWord WorkSpace::ScanAndExtract(const Common::DeviceCallbackTable& table)
{
    return RunOnePass(true, table);
}

// The archive is opened first, since only then is it known whether one pass will do. The early
// returns come before jobKind is set and leave scanned as it was.
ResultWord WorkSpace::RunOnePass(bool extracting, const Common::DeviceCallbackTable& table)
{
    if (openMode != kOpenExisting)
        return Result::NotAllowedInMode;
    // The copy outlives the reopening in the two-step way, where it is handed to
    // MarkEntryForExtract for each entry. The reference itself might name this object's own
    // outputTable.
    const Common::DeviceCallbackTable output = table;
    outputDevice.SetTable(output);
    outputTable = output;
    inputDevice.SetTable(archiveTable);

    ResultWord result = inputDevice.Open(inputItem, Common::DeviceOpenRead, &inputHandle);
    if (!IsSuccess(result))
        return result;
    Common::Format::OpenBlock block = MakeOpenBlock(true, false);
    const ResultWord openedArchive = primaryFormat.OpenArchive(primaryArchive, &block);
    if (!IsSuccess(openedArchive)) {
        inputDevice.Close(inputHandle);
        inputItem = inputHandle = 0;
        return openedArchive;
    }
    // Kept because this answer rules out the one-pass run below, even for a native format that is
    // not solid.
    const bool mustRestore = openedArchive == Result::MustRestore;
    formatInfo = primaryFormat.GetFormatInfo();
    KeepFormatSink(block);
    opened = 1;

    ScanNExtractor job;
    JobRecord record;
    Common::Variant::ObjectBase::Assign(record.jobArchive, primaryArchive);
    record.jobFormat.Assign(primaryFormat);
    record.inputDevice = &inputDevice;
    record.outputDevice = &outputDevice;
    record.inputTable = archiveTable;
    record.outputTable = outputTable;
    record.inputItem = &inputItem;
    record.inputHandle = &inputHandle;
    record.outputItem = &outputItem;
    record.outputHandle = &outputHandle;
    record.origin = this;
    record.coders = engine ? &engine->GetCoders() : nullptr;
    jobKind = extracting ? kJobOnePassExtract : kJobTest;
    job.SetItemKind(extracting ? kItemExtract : kItemTest);
    if (extracting) {
        // Nothing of the list is known yet, so the check looks at each entry
        // as it comes: a watched entry is held back while the gate is set.
        CheckWatchedEntries();
        // The check runs even with the gate at 0, so a find is still recorded; the entry is then
        // let through with Success. With the gate at 1 the same entry answers WatchedEntryFound.
        job.SetEntryGuard([this](const FileInfo& entry) {
            const ResultWord watched = CheckWatchedEntry(entry);
            return watchGate && watched == Result::WatchedEntryFound ? Result::WatchedEntryFound : Result::Success;
        });
    }
    result = job.Prepare(record);
    if (IsSuccess(result)) {
        if (IsNative(primaryFormat) && !primaryArchive.IsSolid() && !mustRestore) {
            const std::uint32_t phase = extracting ? kPhaseScanExtract : kPhaseTest;
            BeginPhase(phase);
            RaiseProgress(kProgressJobTotal, 0, job.GetTotal());
            result = job.Run();
            // A job with a failed entry does not answer plain success.
            if (IsSuccess(result) && job.GetFirstFailure() != 0)
                result = job.GetFirstFailure();
            // The number of entries is known only after the pass, so the count is written here and
            // not before the run as in ExtractMarked.
            if (!primaryArchive.IsEmpty())
                primaryArchive.SetUInt(Common::Helper::ArchiveInfo::kEntryCount, primaryArchive.GetFileCount());
            inputDevice.Close(inputHandle);
            primaryFormat.GetFormatLinker()->CloseArchive(primaryFormat.GetInstance());
            inputItem = inputHandle = 0;
            if (primaryArchive.GetOpenedWithNotice() && IsSuccess(result))
                result = Result::SkippedHeaders;
            // Comes after the notice check, so the phase ends with the same result the caller
            // gets.
            EndPhase(phase, result);
        } else {
            // The two-step way: list, then extract or test everything.
            inputDevice.Close(inputHandle);
            // The archive opened above is given up completely before OpenFromDevice attaches it
            // afresh. No phase has begun here, as ExtractMarked begins and ends its own.
            primaryFormat.GetFormatLinker()->CloseArchive(primaryFormat.GetInstance());
            inputItem = inputHandle = 0;
            result = OpenFromDevice(archiveTable);
            if (IsSuccess(result)) {
                result = RunPendingOpen();
                if (result != Result::Stopped) {
                    RaiseVolumeNaming(archiveTable.user, primaryFormat.GetFormatInfo().GetVolumeNameTemplate(), 1);
                    // A listing that did not succeed still goes on if it left the archive opened;
                    // its answer is then replaced by that of BeginExtraction or BeginTest. A stop
                    // never gets this far.
                    if (IsSuccess(result) || opened) {
                        result = extracting ? BeginExtraction() : BeginTest();
                        if (IsSuccess(result)) {
                            const std::uint32_t count = primaryArchive.GetFileCount();
                            primaryArchive.SetUInt(Common::Helper::ArchiveInfo::kEntryCount, count);
                            // The first entry that cannot be marked ends the loop, and then
                            // nothing is extracted or tested.
                            for (std::uint32_t i = 0; i < count && IsSuccess(result); ++i)
                                result = extracting ? MarkEntryForExtract(&output, i) : MarkEntryForTest(i);
                            if (IsSuccess(result))
                                result = ExtractMarked();
                        }
                    }
                }
            }
        }
    } else {
        inputDevice.Close(inputHandle);
        primaryFormat.GetFormatLinker()->CloseArchive(primaryFormat.GetInstance());
        inputItem = inputHandle = 0;
    }
    jobKind = kJobNone;
    // For an existing archive IsNameSetValid goes by this word, so after a failed job the name set
    // does not count as valid.
    scanned = IsSuccess(result) ? 1 : 0;
    return result;
}

}  // namespace srnd
