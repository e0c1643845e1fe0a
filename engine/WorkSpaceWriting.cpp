// Writing jobs of the work space: every change to an archive is written as a
// new archive. BeginOutput opens the source through its format and the output
// through the writing format, Commit creates the output item and runs the job
// chosen for the write mode, SaveTo does both for a plain modification.

#include "engine/Compressor.h"
#include "engine/JobHelpers.h"
#include "engine/Lib7zip.h"
#include "engine/SolidCompressor.h"
#include "engine/WorkSpace.h"

#include "common/Device.h"

#include <windows.h>

#include <cwchar>
#include <memory>
#include <new>
#include <optional>
#include <string>

namespace srnd {

using Common::Helper::ArchiveInfo;
using Common::Helper::BlockInfo;
using Common::Helper::FileInfo;
using Common::Helper::FileInfoList;
using Common::Helper::FormatInfo;
using Common::Helper::FormatPreset;

namespace {

// A missing text equals nothing, not even another missing one. The comparison is ordinal, so it
// does not vary with the user's language; the -1 lengths mean both texts end at their null.
bool SameTextIgnoringCase(const wchar_t* a, const wchar_t* b)
{
    if (!a || !b)
        return false;
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

bool IsFolder(const FileInfo& entry)
{
    return (entry.GetAttributes() & FileInfo::kFolderAttribute) != 0;
}

// The settings of an entry from a preset's per-extension choice or from the
// method settings.
void ApplySettingsToEntry(FileInfo& entry, const FormatPreset& preset, const MethodSettings& settings,
                          bool storeWithoutSubPreset)
{
    // Only a preset that chooses per extension is used; otherwise the settings' own fields apply.
    // The crypt type is left to the callers, which have different rules for it.
    if (!preset.IsEmpty() && preset.GetPerExtension()) {
        const std::wstring extension = ExtensionOf(entry.GetPath());
        const FormatPreset chosen = preset.SelectForName(extension.c_str());
        // SelectForName hands back the preset itself when no sub-preset fits the extension, so an
        // equal raw pointer means no match.
        const bool matched = chosen.GetRaw() != preset.GetRaw();
        // A conversion passes true and stores files that no sub-preset covers; SetTargetFormat
        // passes false and gives them the preset's own method. The parameters come from the chosen
        // preset either way.
        entry.SetMethodName(matched || !storeWithoutSubPreset ? chosen.GetMethodName() : L"Store");
        entry.SetCoderParam1(chosen.GetCoderParam1());
        entry.SetCoderParam0(chosen.GetCoderParam0());
        entry.SetBufferMode(chosen.GetBufferMode());
        entry.SetCoderParam2(chosen.GetCoderParam2());
    } else {
        entry.SetMethodName(settings.method.c_str());
        entry.SetCoderParam1(settings.p4);
        entry.SetCoderParam0(settings.p3);
        entry.SetBufferMode(settings.p5);
        entry.SetCoderParam2(settings.level);
    }
}

// The crypt type a kept-encrypted entry gets in the target: its own when the
// target writes it, else the target's last (strongest) method, else none.
std::int32_t KeptCryptType(const FormatInfo& target, std::int32_t sourceType)
{
    if (target.SupportsCryptType(sourceType))
        return sourceType;
    const std::uint32_t count = target.GetCryptInfoCount();
    if (count == 0)
        return Common::kCryptNone;
    // The list is taken to run from weakest to strongest: with three types, index 2 is used.
    return target.GetCryptInfo(count - 1).GetType();
}

// Folders and empty entries do not count, as they have no data to encrypt. A crypt type set on
// them does not block a solid archive.
bool AnyEntryEncrypted(ArchiveInfo& archive)
{
    FileInfoList entries = archive.GetFileList();
    for (std::uint32_t i = 0, count = entries.GetCount(); i < count; ++i) {
        const FileInfo entry = entries.GetAt(i);
        if (!entry.IsEmpty() && entry.GetCryptType() != Common::kCryptNone && !IsFolder(entry) &&
            entry.GetOriginalSize() != 0)
            return true;
    }
    return false;
}

}  // namespace

// Common way out for a failed BeginOutput. It leaves the write mode at none and keeps the failure,
// so a Commit called anyway runs no job and returns the same code. The phase is begun and ended
// here so that the failure is reported.
ResultWord WorkSpace::FailOutput(std::uint32_t phase, ResultWord failure, bool closeInput)
{
    // True once the source has been opened, that is for existing and restored archives; a new
    // archive has no input to close.
    if (closeInput) {
        inputDevice.Close(inputHandle);
        inputHandle = 0;
    }
    ReleaseEntryDevices();
    writeMode = kWriteNone;
    writeOpenResult = failure;
    BeginPhase(phase);
    EndPhase(phase, failure);
    return failure;
}

// Leaves its decision in writeMode, which Commit reads. For an existing archive, given settings
// mean a conversion into the named format and null means a modification in its own format. Call it
// before Commit, which opens no archive for writing itself.
ResultWord WorkSpace::BeginOutput(const Common::DeviceCallbackTable& table, const ArchiveOptions& options,
                                  const MethodSettings* settings, const wchar_t* comment)
{
    if (!opened) {
        ReleaseEntryDevices();
        return Result::NoArchiveOpened;
    }
    // Kept because Commit needs it later: the output item is not created here.
    outputTable = table;
    inputItem = outputItem = inputHandle = outputHandle = 0;
    writeMode = kWriteNone;
    writeOpenResult = 0;
    // Stands for an open mode that neither branch below handles.
    ResultWord result = Result::NotAllowedInMode;

    if (openMode == kOpenNewArchive) {
        Common::Format::Collection* formats = engine ? &engine->GetFormats() : nullptr;
        const std::int32_t index =
            formats && !options.formatName.empty() ? formats->FindByName(options.formatName.c_str()) : -1;
        // Each check from here on runs only while made is a success, so the first failure is the
        // one reported and a missing format is not used.
        ResultWord made = index < 0 ? Result::NoFormat : formats->GetFormat(index, primaryFormat, true);
        if (IsSuccess(made) && options.solid && !primaryFormat.GetFormatInfo().IsSolidCapable())
            made = Result::FormatNotSupported;
        // Solid blocks are written without encryption: an encrypted entry
        // is refused before anything is written rather than stored plain.
        if (IsSuccess(made) && options.solid && AnyEntryEncrypted(primaryArchive))
            made = Result::CryptTypeUnsupported;
        if (!IsSuccess(made))
            return FailOutput(kPhaseWriteNew, made, false);
        // Stored only after the format was accepted. Compress reads the thread count from here to
        // decide on the library writer.
        archiveOptions = options;
        if (comment)
            primaryArchive.SetComment(comment);
        primaryArchive.SetVolumeSize(static_cast<std::int64_t>(options.volumeSize));
        // Split follows from the volume size: 0 means one file, other values mean volumes.
        primaryArchive.SetSplit(options.volumeSize != 0 ? 1 : 0);
        primaryArchive.SetSolid(options.solid);
        primaryArchive.SetOptionWord(options.option30);
        Common::Format::OpenBlock block = MakeOpenBlock(false, false);
        result = primaryFormat.OpenArchive(primaryArchive, &block);
        writeOpenResult = result;
        // A format whose write open failed is never driven.
        if (!IsSuccess(result))
            return FailOutput(kPhaseWriteNew, result, false);
        KeepFormatSink(block);
        // Set only after the open for writing has succeeded, so a mode other than none tells
        // Commit that there is something to drive.
        writeMode = kWriteCreate;
    } else if (openMode == kOpenExisting || openMode == kOpenRestore) {
        const std::uint32_t phase = settings ? kPhaseConvert : kPhaseModify;
        inputDevice.SetTable(archiveTable);
        inputItem = 0;
        // The source has to be open while the format reads its directory again; it is closed
        // further down, and a conversion opens it once more in Commit.
        result = inputDevice.Open(0, Common::DeviceOpenRead, &inputHandle);
        if (!IsSuccess(result)) {
            BeginPhase(phase);
            EndPhase(phase, result);
            return result;
        }
        // An external format gets its data extracted before it is written anew, so the entries
        // need the extract mark.
        if (formatInfo.GetKind() == FormatInfo::kRankExternal)
            MarkAllForWrite();
        // Reading the source again puts the comment it has on disk into the
        // record, over the one set since it was opened: the record's comment
        // is the one to write, also when it is gone.
        const wchar_t* heldText = primaryArchive.GetComment();
        const std::optional<std::wstring> heldComment =
            heldText ? std::optional<std::wstring>(heldText) : std::nullopt;
        Common::Format::OpenBlock readBlock = MakeOpenBlock(true, openMode == kOpenRestore);
        result = primaryFormat.OpenArchive(primaryArchive, &readBlock);
        if (!IsSuccess(result))
            return FailOutput(phase, result, true);
        if (heldComment)
            primaryArchive.SetComment(heldComment->c_str());
        else
            primaryArchive.RemoveValue(ArchiveInfo::kComment);
        KeepFormatSink(readBlock);

        Common::Format::OpenBlock writeBlock = MakeOpenBlock(false, false);
        // Both branches use a second format instance for writing, as the primary one has the
        // source open for reading.
        if (settings) {
            Common::Format::Collection* formats = engine ? &engine->GetFormats() : nullptr;
            const std::int32_t index =
                formats && !options.formatName.empty() ? formats->FindByName(options.formatName.c_str()) : -1;
            // A negative index means that there is no engine, no name given or no format of that
            // name.
            const ResultWord made = index < 0 ? Result::NoFormat : formats->GetFormat(index, targetFormat, true);
            if (!IsSuccess(made))
                return FailOutput(kPhaseConvert, Result::NoArchiveOpened, true);
            if (options.solid && !targetFormat.GetFormatInfo().IsSolidCapable())
                return FailOutput(kPhaseConvert, Result::FormatNotSupported, true);
            // The conversion gets its own record. Volume options, method settings and block plans
            // for the target are set there, while the primary record goes on describing the
            // source.
            targetArchive.Reset();
            const ResultWord copied = targetArchive.CopyFrom(primaryArchive.GetRaw());
            if (!IsSuccess(copied))
                return FailOutput(kPhaseConvert, copied, true);
            targetArchive.SetVolumeSize(static_cast<std::int64_t>(options.volumeSize));
            targetArchive.SetSplit(options.volumeSize != 0 ? 1 : 0);
            targetArchive.SetSolid(options.solid);
            targetArchive.SetOptionWord(options.option30);
            // Unknown until written. The copied number belongs to the source's volumes.
            targetArchive.SetVolumeCount(0xFFFFFFFFu);
            if (comment)
                targetArchive.SetComment(comment);
            // Must come before the target is opened: it can refuse an entry whose encryption would
            // be lost, and then no output has been started.
            const ResultWord applied = ApplyMethodSettings(*settings);
            if (!IsSuccess(applied))
                return FailOutput(kPhaseConvert, applied, true);
            result = targetFormat.OpenArchive(targetArchive, &writeBlock);
            if (!IsSuccess(result))
                return FailOutput(kPhaseConvert, result, true);
            writeMode = kWriteConvert;
        } else {
            // A modification stays in the same format, so a new instance of it is enough and no
            // lookup by name is needed.
            const ResultWord made = primaryFormat.NewInstanceInto(&targetFormat);
            if (!IsSuccess(made))
                return FailOutput(kPhaseModify, Result::NoArchiveOpened, true);
            targetArchive.Reset();
            const ResultWord copied = targetArchive.CopyFrom(primaryArchive.GetRaw());
            if (!IsSuccess(copied))
                return FailOutput(kPhaseModify, copied, true);
            // A modification writes the primary record with its marks. A repair writes the copy,
            // which is reset just below.
            ArchiveInfo* record = &primaryArchive;
            if (openMode == kOpenRestore) {
                // A repaired archive is written as a single file that is not solid, however the
                // damaged one was laid out.
                targetArchive.SetVolumeCount(0xFFFFFFFFu);
                targetArchive.SetSplit(0);
                targetArchive.SetVolumeSize(0);
                targetArchive.SetSolid(0);
                record = &targetArchive;
            }
            result = targetFormat.OpenArchive(*record, &writeBlock);
            if (!IsSuccess(result))
                return FailOutput(kPhaseModify, result, true);
            writeMode = openMode == kOpenExisting ? kWriteModify : kWriteRepair;
        }
        writeOpenResult = result;
        // The directory has been read, so the source is released until the job needs it. A failed
        // close cancels the write mode, and Commit then runs nothing.
        result = inputDevice.Close(inputHandle);
        inputHandle = 0;
        if (!IsSuccess(result)) {
            writeMode = kWriteNone;
            BeginPhase(phase);
            EndPhase(phase, result);
            return result;
        }
    }

    if (!IsSuccess(result))
        ReleaseEntryDevices();
    // What follows deals with archives without entries only.
    if (primaryArchive.GetFileCount() != 0)
        return result;
    // Converting or repairing nothing is reported as an empty archive, with a phase of its own. In
    // the other modes the caller gets NotAllowedInMode, and SaveTo then does not go on to Commit.
    if (writeMode == kWriteConvert || writeMode == kWriteRepair) {
        const std::uint32_t phase = writeMode == kWriteConvert ? kPhaseConvert : kPhaseRepairEmpty;
        BeginPhase(phase);
        EndPhase(phase, Result::ArchiveEmpty);
        return Result::ArchiveEmpty;
    }
    return Result::NotAllowedInMode;
}

// Runs after BeginOutput and does what its write mode says. The job record is filled first, then
// the input is opened if needed, and the output is created last, so a source that cannot be opened
// leaves no new file behind.
ResultWord WorkSpace::Commit()
{
    if (!opened)
        return Result::NoArchiveOpened;
    // Nothing was opened for writing, or the write open failed: no job runs.
    if (writeMode == kWriteNone)
        return writeOpenResult && !IsSuccess(writeOpenResult) ? writeOpenResult : Result::NoArchiveOpened;

    JobRecord job;
    // Which record and format are written: creation uses the primary of both, modification the
    // primary record with the target format, conversion and repair the target of both. For the
    // last two the primary record goes along as the source.
    const bool fromTarget = writeMode == kWriteConvert || writeMode == kWriteRepair;
    Common::Variant::ObjectBase::Assign(job.jobArchive, fromTarget ? targetArchive : primaryArchive);
    job.jobFormat.Assign(writeMode == kWriteCreate ? primaryFormat : targetFormat);
    if (fromTarget)
        Common::Variant::ObjectBase::Assign(job.sourceArchive, primaryArchive);
    if (writeMode != kWriteCreate)
        job.sourceFormat.Assign(primaryFormat);
    job.repairMode = writeMode == kWriteRepair ? 1 : 0;
    // Devices, items and handles are passed by address, so the job moves the work space's own
    // state, such as the current volume.
    job.inputDevice = &inputDevice;
    job.outputDevice = &outputDevice;
    job.formats = engine ? &engine->GetFormats() : nullptr;
    job.coders = engine ? &engine->GetCoders() : nullptr;
    job.inputTable = archiveTable;
    job.outputTable = outputTable;
    job.inputItem = &inputItem;
    job.outputItem = &outputItem;
    job.inputHandle = &inputHandle;
    job.outputHandle = &outputHandle;
    job.origin = this;

    if (writeMode == kWriteConvert) {
        inputItem = 0;
        if (formatInfo.GetKind() != FormatInfo::kRankExternal && primaryArchive.GetFileCount() != 0) {
            // Reading begins at the volume that holds the first entry: a start volume of 2 opens
            // item 2. A negative one has no item number and is passed as the highest value.
            const std::int32_t start = primaryArchive.GetFileList().GetAt(0).GetStartVolume();
            inputItem = start < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(start);
        }
        inputDevice.SetTable(archiveTable);
        // BeginOutput closed the source after reading its directory, so it is opened again here.
        // Modification and repair leave this to their jobs.
        const ResultWord opened = inputDevice.Open(inputItem, Common::DeviceOpenRead, &inputHandle);
        if (!IsSuccess(opened)) {
            BeginPhase(kPhaseConvert);
            EndPhase(kPhaseConvert, opened);
            return opened;
        }
    }

    // Creation and repair share the last phase; only conversion and modification have their own.
    const std::uint32_t phase = writeMode == kWriteConvert  ? kPhaseConvert
                                : writeMode == kWriteModify ? kPhaseModify
                                                            : kPhaseWriteNew;
    BeginPhase(phase);
    outputDevice.SetTable(outputTable);
    outputItem = 0;
    // Create fills in both the handle and the item of the new output, which the job then finds
    // through its pointers.
    ResultWord result = outputDevice.Create(nullptr, 0, &outputHandle, &outputItem);
    if (IsSuccess(result)) {
        primaryArchive.SetEntryCount(primaryArchive.GetFileCount());
        switch (writeMode) {
        case kWriteConvert:
            targetArchive.SetEntryCount(targetArchive.GetFileCount());
            // A conversion handles the data of every entry, so progress runs to the full original
            // size and not to a sum of marks.
            targetArchive.SetProgressTotal(targetArchive.GetTotalOriginalSize());
            result = openMode == kOpenRestore ? RepairConvert(job) : Convert(job);
            break;
        case kWriteRepair:
            result = Repair(job);
            break;
        // Covers creation and modification, which differ only in the job record and in the phase
        // that Compress ends.
        default:
            result = Compress(job);
            break;
        }
        inputItem = outputItem = inputHandle = outputHandle = 0;
    } else {
        // No job was started that could end the phase, so it is ended here. After a successful
        // Create that is up to the job.
        EndPhase(phase, result);
    }
    ReleaseEntryDevices();
    return result;
}

// Order matters: the deleted entries have to leave the list before BeginOutput, which takes its
// records from it. A null for the settings makes BeginOutput choose modification or repair over
// conversion.
ResultWord WorkSpace::SaveTo(const Common::DeviceCallbackTable& table)
{
    if (!opened) {
        ReleaseEntryDevices();
        return Result::NoArchiveOpened;
    }
    outputTable = table;
    if (changeFlags & kDeletedEntries)
        RemoveDeletedEntries();
    const ResultWord begun = BeginOutput(table, archiveOptions, nullptr, nullptr);
    return IsSuccess(begun) ? Commit() : begun;
}

// False means that nothing was written and the caller should use the plug-in. True means the
// library ran, and its result counts even if it is a failure.
bool WorkSpace::CompressThroughLibrary(JobRecord& job, ResultWord* result)
{
    // One crypt type for the whole archive, and one the library writes as
    // asked: anything else goes to the ZIP plug-in, never written weaker.
    std::int32_t cryptType = methodSettings.cryptType;
    // Looks for one crypt type for all. With none in the settings and entries of types 0, 2 and 2
    // the answer is 2; a further entry of type 3 ends the attempt. Unencrypted entries do not take
    // part in the comparison.
    FileInfoList entries = job.jobArchive.GetFileList();
    for (std::uint32_t i = 0, count = entries.GetCount(); i < count; ++i) {
        const std::int32_t entryCrypt = entries.GetAt(i).GetCryptType();
        if (entryCrypt == 0)
            continue;
        if (cryptType != 0 && entryCrypt != cryptType)
            return false;
        cryptType = entryCrypt;
    }
    if (!Compressor7z::CanWriteCryptType(cryptType))
        return false;

    Compressor7zJob libraryJob;
    libraryJob.output = &outputDevice;
    libraryJob.outputItem = &outputItem;
    libraryJob.outputHandle = &outputHandle;
    libraryJob.origin = this;
    libraryJob.entries = entries;
    libraryJob.archive = job.jobArchive;
    libraryJob.formatName = L"zip";
    libraryJob.method = methodSettings.method;
    libraryJob.level = methodSettings.level;
    libraryJob.cryptType = cryptType;
    // The allocation does not throw: no memory, or a library that cannot be loaded, simply leads
    // back to the plug-in.
    std::unique_ptr<Compressor7z> writer(new (std::nothrow) Compressor7z(archiveOptions.threadCount));
    if (!writer || !IsSuccess(writer->LoadLibrary7z(libraryJob, sevenZipLibraryPath)))
        return false;
    *result = writer->Run();
    // Once the writer has run there is no second attempt by another route, since output may
    // already exist.
    return true;
}

// Chooses one of three writers in a fixed order: solid, the library for parallel ZIP, then the
// normal compressor. Each leaves its outcome in result, and the phase is ended in one place for
// all of them.
ResultWord WorkSpace::Compress(JobRecord& job)
{
    std::unique_ptr<Compressor> worker;
    ResultWord result = Result::NotPrepared;
    // Tells the end of the method that the library has done the whole job: there is no worker to
    // run and no target to close here.
    bool written = false;
    // Has to be tested first, because CanUseParallelZip does not look at the solid flag.
    if (job.jobArchive.IsSolid()) {
        auto* solid = new (std::nothrow) SolidCompressor;
        worker.reset(solid);
        result = solid ? solid->Prepare(job) : Base::Result::OutOfMemory;
    } else if (CanUseParallelZip(job) && CompressThroughLibrary(job, &result)) {
        written = true;
    } else {
        auto* normal = new (std::nothrow) NormalCompressor;
        worker.reset(normal);
        result = normal ? normal->Prepare(job) : Base::Result::OutOfMemory;
    }
    // A job that runs closes the target in its End; one that could not be
    // prepared leaves it to be closed here, so no failed or stopped job
    // leaves a handle on a half-written file.
    if (!written && worker && IsSuccess(result))
        result = worker->Run();
    else if (!written)
        outputDevice.Close(outputHandle);
    EndPhase(writeMode == kWriteModify ? kPhaseModify : kPhaseWriteNew, result);
    jobKind = kJobNone;
    // Destroyed only after the phase has ended, so the worker outlives its own report.
    worker.reset();
    return result;
}

bool WorkSpace::CanUseParallelZip(const JobRecord& job) const
{
    // The library writes complete new archives only, and with fewer than two threads it has no
    // advantage over the plug-in.
    if (writeMode != kWriteCreate || archiveOptions.threadCount < 2)
        return false;
    // Storing does no coding that could be spread over threads. An empty method names no coder for
    // the library at all.
    if (methodSettings.method.empty() || SameTextIgnoringCase(methodSettings.method.c_str(), L"Store"))
        return false;
    const wchar_t* name = job.jobFormat.GetFormatInfo().GetName();
    if (!SameTextIgnoringCase(name, L"zip"))
        return false;
    // A split archive goes to the plug-in, as the library job is given one output item and handle.
    return job.jobArchive.IsSplit() == 0;
}

// Sets the format and method for the archive as a whole and brings the entries already in the list
// in line with them. Entries added later get theirs through AddEntry.
ResultWord WorkSpace::SetTargetFormat(const ArchiveOptions& options, const MethodSettings* settings)
{
    if (options.formatName.empty())
        return Result::MissingArgument;
    archiveOptions = options;
    Common::Format::Collection* formats = engine ? &engine->GetFormats() : nullptr;
    const std::int32_t index = formats ? formats->FindByName(options.formatName.c_str()) : -1;
    if (index < 0)
        return Result::NoFormat;
    const Common::Format::Object format = formats->GetFormat(index);
    // A copy is kept, not the format object, so the name and capability checks work from it after
    // the local object is gone.
    formatInfo.Reset();
    if (!format.GetFormatInfo().IsEmpty()) {
        const ResultWord copied = formatInfo.CopyFrom(format.GetFormatInfo().GetRaw());
        if (!IsSuccess(copied))
            return copied;
    }

    if (settings) {
        methodSettings = *settings;
    } else {
        methodSettings = MethodSettings{};
        // Without settings the format's default preset supplies them. Its values are copied into
        // the fields, so code that reads only the fields, such as the choice of the library
        // writer, sees the same method.
        methodSettings.presetIndex = formatInfo.GetDefaultPreset();
        const FormatPreset preset = methodSettings.presetIndex >= 0
                                        ? formatInfo.GetPreset(static_cast<std::uint32_t>(methodSettings.presetIndex))
                                        : FormatPreset();
        if (!preset.IsEmpty()) {
            methodSettings.method = preset.GetMethodName() ? preset.GetMethodName() : L"";
            methodSettings.p5 = preset.GetBufferMode();
            methodSettings.level = preset.GetCoderParam2();
            methodSettings.p3 = preset.GetCoderParam0();
            methodSettings.p4 = preset.GetCoderParam1();
        }
    }

    // Looked up again because the index may have come from the caller's settings as well as from
    // the default.
    FormatPreset preset;
    if (methodSettings.presetIndex >= 0)
        preset = formatInfo.GetPreset(static_cast<std::uint32_t>(methodSettings.presetIndex));
    const bool unicode = (formatInfo.GetCapabilities() & FormatInfo::kUnicodeNames) != 0;
    FileInfoList entries = primaryArchive.GetFileList();
    for (std::uint32_t i = 0, count = entries.GetCount(); i < count; ++i) {
        FileInfo entry = entries.GetAt(i);
        if (entry.IsEmpty())
            continue;
        if (!unicode && NameTooLong(entry.GetPath(), formatInfo))
            return Result::NameTooLongForFormat;
        // Entries without data keep the settings they have. Their name length is still checked
        // above, since the name is written in any case.
        if (IsFolder(entry) || entry.GetOriginalSize() == 0)
            continue;
        ApplySettingsToEntry(entry, preset, methodSettings, false);
        entry.SetCryptType(methodSettings.cryptType);
        // One byte gains nothing from a coder.
        if (entry.GetOriginalSize() == 1) {
            // Comes after the settings were applied, which would otherwise put a coder back.
            entry.SetMethodName(L"Store");
            entry.SetBufferMode(0);
            entry.SetCoderParam2(0);
        }
    }
    return Result::Success;
}

// Prepares the target's entries for a conversion: method, encryption and block plan. It works on
// targetArchive, so BeginOutput has to fill that and pick targetFormat first.
ResultWord WorkSpace::ApplyMethodSettings(const MethodSettings& settings)
{
    const FormatInfo& info = targetFormat.GetFormatInfo();
    FormatPreset preset;
    if (settings.presetIndex >= 0 && !info.IsEmpty())
        preset = info.GetPreset(static_cast<std::uint32_t>(settings.presetIndex));
    FileInfoList entries = targetArchive.GetFileList();
    for (std::uint32_t i = 0, count = entries.GetCount(); i < count; ++i) {
        FileInfo entry = entries.GetAt(i);
        if (entry.IsEmpty())
            continue;
        const std::int64_t size = entry.GetOriginalSize();
        if (!IsFolder(entry) && size != 0) {
            std::int32_t cryptType = settings.cryptType;
            // The source's encryption counts only when asked for and when the settings name no
            // type of their own. If the entry has type 2 and the target writes only 1 and 3,
            // listed in that order, it gets 3.
            if (settings.keepSourceCrypt && cryptType == Common::kCryptNone &&
                entry.GetCryptType() != Common::kCryptNone) {
                cryptType = KeptCryptType(info, entry.GetCryptType());
                // Never written in the clear because the target cannot encrypt.
                if (cryptType == Common::kCryptNone)
                    return Result::CryptTypeUnsupported;
            }
            ApplySettingsToEntry(entry, preset, settings, true);
            entry.SetCryptType(cryptType);
        }
        Common::Helper::BlockInfoList blocks = entry.GetBlockList();
        // The copied blocks describe where the data lies in the source. The target starts with one
        // block over the whole original size, or with none for an empty entry.
        blocks.Clear();
        if (size != 0) {
            BlockInfo block;
            block.Create();
            block.SetOriginalSize(size);
            block.SetDataPosition(0);
            blocks.Add(block);
        }
    }
    return Result::Success;
}

// Turns delete marks into real removal. Indexes held by a caller are no longer valid afterwards.
void WorkSpace::RemoveDeletedEntries()
{
    if (!scanned || primaryArchive.IsEmpty())
        return;
    FileInfoList entries = primaryArchive.GetFileList();
    std::int64_t total = primaryArchive.GetProgressTotal();
    // Runs from the end, so a removal moves only entries already seen. With three entries i takes
    // 2, 1 and 0; with none the body is not entered, although i is unsigned.
    for (std::uint32_t i = entries.GetCount(); i-- > 0;) {
        const FileInfo entry = entries.GetAt(i);
        if (entry.IsEmpty() || !(entry.GetMarks() & FileInfo::kMarkDelete))
            continue;
        total -= entry.GetOriginalSize();
        entries.RemoveAt(i);
    }
    // One pass after all removals is enough to make the stored indexes match the positions again.
    for (std::uint32_t i = 0, count = entries.GetCount(); i < count; ++i) {
        FileInfo entry = entries.GetAt(i);
        if (!entry.IsEmpty())
            entry.SetEntryIndex(i);
    }
    // The progress total need not contain the sizes of the removed entries, so the subtraction can
    // go below zero: 100 less 250 becomes 0.
    if (total < 0)
        total = 0;
    primaryArchive.SetProgressTotal(total);
}

// Selects the whole archive, replacing whatever marks the entries had. BeginOutput uses it for
// external formats before the source is read again.
void WorkSpace::MarkAllForWrite()
{
    if (primaryArchive.IsEmpty())
        return;
    FileInfoList entries = primaryArchive.GetFileList();
    const std::uint32_t count = entries.GetCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        FileInfo entry = entries.GetAt(i);
        if (!entry.IsEmpty())
            entry.SetMarks(FileInfo::kMarkExtract);
    }
    // Counts list positions, so an empty record is included although it got no mark.
    markedCount = count;
    primaryArchive.SetEntryCount(count);
    primaryArchive.SetProgressTotal(primaryArchive.GetTotalOriginalSize());
}

}  // namespace srnd
