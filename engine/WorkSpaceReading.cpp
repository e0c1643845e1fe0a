// Reading the directory of the attached archive: open and scan, and restore.

#include "engine/Scanner.h"
#include "engine/WorkSpace.h"

#include "common/Device.h"

namespace srnd {

using Common::Helper::FileInfo;
using Common::Helper::FileInfoList;
using Common::Helper::FormatInfo;

namespace {

// Marks a volume count that is not known yet. OpenAndScan sets it before the open and replaces it
// afterwards if the format has not given a number.
constexpr std::uint32_t kNoVolumeCount = 0xFFFFFFFFu;

}  // namespace

// Opens the input, lets the format open the archive, then lists it by one of several routes. The
// paths and totals are settled at the end, whichever route was taken, also after a failure.
ResultWord WorkSpace::OpenAndScan()
{
    if (openMode != kOpenExisting)
        return Result::NotAllowedInMode;
    BeginPhase(kPhaseOpen);
    // Cleared first, so that a failed open does not leave the work space looking like it has a
    // listed archive.
    scanned = 0;

    ResultWord result = inputDevice.Open(inputItem, Common::DeviceOpenRead, &inputHandle);
    if (IsSuccess(result)) {
        if (!formatReady) {
            result = Result::FormatNotSupported;
        } else {
            primaryArchive.SetTotalOriginalSize(0);
            primaryArchive.SetVolumeCount(kNoVolumeCount);
            Common::Format::OpenBlock block = MakeOpenBlock(true, false);
            // This local is the format's answer; within the block it hides the work space's own
            // opened flag.
            const ResultWord opened = primaryFormat.OpenArchive(primaryArchive, &block);
            result = opened;
            if (IsSuccess(opened)) {
                KeepFormatSink(block);
                formatInfo = primaryFormat.GetFormatInfo();
                Common::Format::LinkerIntf* linker = primaryFormat.GetFormatLinker();
                const Common::InstanceHandle instance = primaryFormat.GetInstance();
                // Kind 0 is listed by the Scanner, other kinds by their own linker. The same split
                // decides how a restore is run.
                const bool native = primaryFormat.GetFormatInfo().GetInt(FormatInfo::kKind, 0) == 0;

                Scanner scanner;
                JobRecord job;
                Common::Variant::ObjectBase::Assign(job.jobArchive, primaryArchive);
                job.jobFormat.Assign(primaryFormat);
                // The job gets pointers to the work space's own device, item and handle, so a
                // change of volume during the scan is visible here afterwards.
                job.inputDevice = &inputDevice;
                job.inputItem = &inputItem;
                job.inputHandle = &inputHandle;
                job.origin = this;
                jobKind = kJobScan;
                const ResultWord prepared = scanner.Prepare(job);
                if (!IsSuccess(prepared)) {
                    result = prepared;
                } else if (opened == Result::MustRestore) {
                    result = native ? linker->ReStoreArchive(instance) : linker->ScanArchiveInfo(instance);
                    // The format asked for a restore and then found nothing to restore, so the
                    // open is reported as a read failure.
                    if (result == Result::NothingToRestore)
                        result = Result::ReadFailedWhileOpening;
                } else {
                    result = native ? scanner.Run() : linker->ScanArchiveInfo(instance);
                }
                // The scan has left inputItem on the volume it ended with. Items count from 0, so
                // item 2 means three volumes.
                if (primaryArchive.GetVolumeCount() == kNoVolumeCount)
                    primaryArchive.SetVolumeCount(inputItem + 1);
                jobKind = kJobNone;
                scanned = IsSuccess(result) ? 1 : 0;
                // Closed after a failed scan too, because the open itself succeeded.
                linker->CloseArchive(instance);
            }
        }
        inputDevice.Close(inputHandle);
    }

    // Whatever names the plug-in stored, they go through the rules that keep
    // an entry inside the folder it is extracted to.
    MakeEntryPathsSafe();
    ComputeTotals();
    inputItem = outputItem = inputHandle = outputHandle = 0;
    // A partly read archive overrides the result so far. Unless the caller stops, the open ends
    // with SkippedHeaders and the scanned state stays as the scan left it.
    if (primaryArchive.GetOpenedWithNotice()) {
        result = Result::SkippedHeaders;
        // The plug-in read a damaged archive in part: the caller decides
        // whether an archive in that state may be opened at all, and a stop
        // answer ends the open with it.
        if (RaiseError(inputItem, kErrorArchive, Result::HeaderDamaged, 0, 0) == Result::Stopped) {
            result = Result::Stopped;
            scanned = 0;
        }
    }
    // The names of a listed archive take part in every clash check from now
    // on; their keys are made when the first check comes.
    if (scanned)
        namesPending = true;
    EndPhase(kPhaseOpen, result);
    return result;
}

// Works on an archive whose format is given by name, not detected. It has its own open mode, and
// BeginOutput later uses that mode to choose repair over modification.
ResultWord WorkSpace::Restore()
{
    if (openMode != kOpenRestore)
        return Result::NotAllowedInMode;
    BeginPhase(kPhaseRestore);

    ResultWord result = inputDevice.Open(inputItem, Common::DeviceOpenRead, &inputHandle);
    if (IsSuccess(result)) {
        // This answer stands unless a format is found under the name, can be created and is able
        // to restore.
        result = Result::FormatNotSupported;
        Common::Format::Collection* formats = engine ? &engine->GetFormats() : nullptr;
        // Without an engine the index is -1, and the test below then stops before formats is used.
        const std::int32_t index = formats ? formats->FindByName(restoreFormatName.c_str()) : -1;
        const bool made = index >= 0 && IsSuccess(formats->GetFormat(index, primaryFormat, true));
        if (made && (primaryFormat.GetFormatInfo().GetCapabilities() & FormatInfo::kCanRestore)) {
            formatInfo = primaryFormat.GetFormatInfo();
            RaiseVolumeNaming(archiveTable.user, primaryFormat.GetFormatInfo().GetVolumeNameTemplate(), 0);
            primaryArchive.SetTotalOriginalSize(0);
            Common::Format::OpenBlock block = MakeOpenBlock(true, true);
            const ResultWord opened = primaryFormat.OpenArchive(primaryArchive, &block);
            result = opened;
            if (IsSuccess(opened)) {
                KeepFormatSink(block);
                Common::Format::LinkerIntf* linker = primaryFormat.GetFormatLinker();
                jobKind = kJobRepair;
                result = linker->ReStoreArchive(primaryFormat.GetInstance());
                // The restored entries pass the same path rules as listed ones, before the totals
                // are computed.
                MakeEntryPathsSafe();
                ComputeTotals();
                jobKind = kJobNone;
                scanned = IsSuccess(result) ? 1 : 0;
                linker->CloseArchive(primaryFormat.GetInstance());
            }
        }
        inputDevice.Close(inputHandle);
    }

    inputItem = outputItem = inputHandle = outputHandle = 0;
    // Checked last and on purpose over the earlier result: a solid archive is refused even if the
    // linker reported success.
    if (primaryArchive.IsSolid())
        result = Result::SolidNotRestorable;
    EndPhase(kPhaseRestore, result);
    return result;
}

}  // namespace srnd
