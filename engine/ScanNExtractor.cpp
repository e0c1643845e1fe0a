/*
 * Extracts entries while the archive is still being scanned: whenever the scan reports an entry,
 * FilterResult extracts it before the scan goes on. ExtractEntry sends entries with data through
 * OpenEntry, the converter and FinishEntry, and only creates and closes folders and empty files.
 * Scan and extraction share one input device, so the data path notes the volume and position it
 * starts from and goes back there; otherwise the scan would read on from the wrong place. The
 * first failure is kept in firstFailure_, and a failed entry ends the scan only for the results
 * that EndsWalk names.
 */
#include "engine/ScanNExtractor.h"

#include "common/Device.h"
#include "common/DeviceHelper.h"
#include "engine/DataConverter.h"
#include "engine/Extractor.h"
#include "engine/FromNormalDataConverter.h"
#include "engine/JobHelpers.h"

namespace srnd {

using Common::Helper::BlockInfoList;
using Common::Helper::FileInfo;

namespace {

// These results end the whole walk; any other failure, such as a wrong checksum, costs only its
// own entry.
bool EndsWalk(ResultWord result)
{
    return result == Result::Stopped || result == Base::Result::DiskFull || result == Base::Result::AccessDenied;
}

}  // namespace

ResultWord ScanNExtractor::OnPrepare()
{
    if (!job.jobArchive.IsEmpty())
        jobCursor.entries = job.jobArchive.GetFileList();
    progressKind = 0;
    total = 0;
    if (job.inputDevice && job.inputHandle) {
        std::uint64_t size = 0;
        // A device that cannot tell its size is no error: total then stays 0.
        if (IsSuccess(job.inputDevice->GetSize(*job.inputHandle, &size)))
            total = size;
    }
    position = 0;
    firstFailure_ = 0;
    done_ = 0;
    return Result::Success;
}

// Anything but the two entry words goes to the Scanner unchanged. For an entry word the scan's own
// result is returned even when the extraction failed, unless EndsWalk says otherwise.
ResultWord ScanNExtractor::FilterResult(ResultWord result)
{
    if (result != Result::EntryRead && result != Result::EntryReadLoopEnds)
        return Scanner::FilterResult(result);
    // The loop is left in the script first, but the entry that came with this word is still
    // extracted below.
    if (result == Result::EntryReadLoopEnds)
        script.LeaveLoop();

    const std::uint32_t count = jobCursor.entries.GetCount();
    if (jobCursor.index >= count)
        return count > 0 ? Result::ScanFoundNothing : Result::ArchiveEmpty;
    jobCursor.entry = jobCursor.entries.GetAt(jobCursor.index);
    // Whatever the plug-in stored, the name goes through the rules that keep
    // an entry inside the folder it is extracted to.
    if (const wchar_t* path = jobCursor.entry.GetPath()) {
        // SetPath gets a copy of the name, not a pointer into the entry it is about to change.
        const std::wstring stored(path);
        jobCursor.entry.SetPath(stored.c_str());
    }
    jobCursor.entry.FixFolderFlag();

    const std::uint32_t item = jobCursor.index;
    RaiseItemBegin(item, itemKind_);
    // The guard speaks before anything is created, and only an exact Success lets the extraction
    // run. SkippedByCaller from it passes over the entry, which still counts in done_ because it
    // is a success word.
    ResultWord d = guard_ ? guard_(jobCursor.entry) : Result::Success;
    if (d == Result::Success)
        d = ExtractEntry(item);
    RaiseItemEnd(item, d, itemKind_);
    if (!IsSuccess(d)) {
        if (firstFailure_ == 0)
            firstFailure_ = d;
    } else {
        ++done_;
    }
    if (EndsWalk(d))
        return d;
    return result;
}

// Answers Success whatever became of the entries; their failures have to be read from
// firstFailure_.
ResultWord ScanNExtractor::End()
{
    return Result::Success;
}

// The device's callback table is kept and put back at the single way out, so that a change made to
// it during one entry does not reach the next.
ResultWord ScanNExtractor::ExtractEntry(std::uint32_t n)
{
    jobCursor.index = n;
    jobCursor.entry = jobCursor.entries.GetAt(n);
    const Common::DeviceCallbackTable kept = job.outputDevice->GetTable();
    ResultWord d;
    const FileInfo& entry = jobCursor.entry;
    // The packed size is asked too: an entry that states 0 original bytes but has 40 stored ones
    // is not empty and goes through the converter.
    if (!entry.IsFolder() && (entry.GetOriginalSize() != 0 || entry.GetPackedSize() != 0)) {
        d = ExtractEntryData();
    } else {
        d = CreateOutputItem();
        if (IsSuccess(d) && d != Result::SkippedByCaller) {
            SetItemInfo(n);
            CloseOutputItem();
        }
        const ResultWord progress = RaiseProgress(kProgressEntry, 0, 0);
        if (!IsSuccess(progress))
            d = progress;
    }
    job.outputDevice->SetTable(kept);
    return d;
}

ResultWord ScanNExtractor::CreateOutputItem()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    const FileInfo& entry = jobCursor.entry;
    const ResultWord created =
        job.outputDevice->Create(entry.GetPath(), entry.IsFolder() ? 1u : 0u, job.outputHandle, &jobCursor.index);
    // SkippedByCaller is a success word that leaves no item open, so it must not lead to a close
    // later.
    outputOpen_ = IsSuccess(created) && created != Result::SkippedByCaller;
    return created;
}

ResultWord ScanNExtractor::SetItemInfo(std::uint32_t n)
{
    if (n >= jobCursor.entries.GetCount())
        return Result::EntryMissing;
    const FileInfo entry = jobCursor.entries.GetAt(n);
    Common::DeviceItemInfo info = EntryItemInfo(entry);
    return job.outputDevice->SetItemInfo(*job.outputHandle, &info);
}

// Does nothing unless an item is open, so a second call is harmless. The discard notice needs the
// open handle and has to come before Close, where a staging device decides whether the file is
// kept.
ResultWord ScanNExtractor::CloseOutputItem(bool failed)
{
    if (!outputOpen_)
        return Result::Success;
    outputOpen_ = false;
    if (failed)
        DiscardOutputItem(*job.outputDevice, *job.outputHandle);
    return job.outputDevice->Close(*job.outputHandle);
}

ResultWord ScanNExtractor::OpenEntry()
{
    FileInfo& entry = jobCursor.entry;
    const std::uint32_t n = jobCursor.index;
    // A locator of -1 means the data are read from where the input stands; any other value needs a
    // seek, and then the scan's place is noted first.
    moved_ = entry.GetDataLocator() != -1;
    Common::Format::LinkerIntf* linker = job.jobFormat.GetFormatLinker();
    if (moved_) {
        entryVolume = *job.inputItem;
        entryPosition = 0;
        job.inputDevice->GetPosition(*job.inputHandle, &entryPosition);
        const ResultWord sought = linker->SeekRealDataOffset(job.jobFormat.GetInstance(), n);
        if (!IsSuccess(sought))
            return sought;
        // The plug-in may have filled the cipher header and trailer.
        entry = jobCursor.entries.GetAt(n);
    }
    ResultWord r = RaiseProgress(kProgressEntry, 0, static_cast<std::uint64_t>(entry.GetOriginalSize()));
    if (!IsSuccess(r))
        return r;

    // Starts at 1, so a notice nobody answers lets the entry go on.
    std::uint32_t proceed = 1;
    RaiseNotice(entry.GetPath(), &proceed);
    if (proceed == 0) {
        r = Result::SkippedByCaller;
    } else {
        // The password is checked before the output item is created, so a wrong one does not leave
        // a file behind.
        r = Sequencer::CreateDecryptor(static_cast<std::uint32_t>(entry.GetCryptType()));
        if (IsSuccess(r))
            r = VerifyCrypt(n, static_cast<std::uint32_t>(entry.GetCryptType()), kVerifyPassword,
                            entry.GetCryptHeader(), entry.GetCryptHeaderLength(), entry.GetCheckValue(),
                            entry.GetCheckWord(), entry.GetCheckSource());
        if (IsSuccess(r) && r != Result::SkippedByCaller) {
            r = CreateOutputItem();
            if (!IsSuccess(r) || r == Result::SkippedByCaller)
                CloseOutputItem(!IsSuccess(r));
        }
    }
    if (IsSuccess(r) && r != Result::SkippedByCaller)
        return r;
    decryptor.reset();
    if (moved_)
        ReturnToScan();
    return r;
}

// The saved position counts within the saved volume, so the volume is put back before the seek. If
// the scan stood at 5000 in volume 2 and the entry ended in volume 3, volume 3 is closed, 2 is
// opened and the seek goes to 5000.
ResultWord ScanNExtractor::ReturnToScan()
{
    ResultWord r = Result::Success;
    if (*job.inputItem != entryVolume) {
        job.inputDevice->Close(*job.inputHandle);
        *job.inputItem = entryVolume;
        r = job.inputDevice->Open(entryVolume, Common::DeviceOpenRead, job.inputHandle);
    }
    std::uint64_t at = 0;
    job.inputDevice->Seek(*job.inputHandle, entryPosition, Common::DeviceSeekBegin, &at);
    return r;
}

ResultWord ScanNExtractor::ExtractEntryData()
{
    ResultWord r = OpenEntry();
    if (!IsSuccess(r) || r == Result::SkippedByCaller)
        return r;
    const std::uint32_t n = jobCursor.index;
    // Copied after OpenEntry, which may have read the entry again with its cipher header and
    // trailer filled in.
    const FileInfo entry = jobCursor.entry;

    ConverterJob converterJob;
    converterJob.archive = job.jobArchive;
    converterJob.format.Assign(job.jobFormat);
    converterJob.input = job.inputDevice;
    converterJob.decryptor = decryptor.get();
    converterJob.coders = job.coders;
    converterJob.events = job.origin;
    FromNormalDataConverter& converter = converter_;
    r = converter.Prepare(converterJob);
    if (!IsSuccess(r)) {
        CloseOutputItem(true);
        decryptor.reset();
        if (moved_)
            ReturnToScan();
        return r;
    }

    jobCursor.blocks = BlockInfoList::FromArray(entry.GetPropertyArray(FileInfo::kBlockList));
    const std::uint32_t blockCount = jobCursor.blocks.GetCount();
    const std::int32_t firstVolume = entry.GetFirstBlockVolume();
    // A first volume below 0 names none, and the volume that is open now is taken.
    const std::uint32_t first = firstVolume >= 0 ? static_cast<std::uint32_t>(firstVolume) : *job.inputItem;
    const std::uint64_t original = static_cast<std::uint64_t>(entry.GetOriginalSize());
    // Without an original size the packed size measures the progress, and done then adds up the
    // consumed bytes instead of the decoded ones.
    const std::uint64_t totalBytes = original != 0 ? original : static_cast<std::uint64_t>(entry.GetPackedSize());
    std::uint64_t done = 0;
    std::uint64_t p = 0;
    job.inputDevice->GetPosition(*job.inputHandle, &p);

    if (*job.inputItem == first) {
        savedVolume = first;
    } else {
        savedVolume = *job.inputItem;
        job.inputDevice->Close(*job.inputHandle);
        r = job.jobFormat.GetFormatLinker()->RequestOpenDisk(job.jobFormat.GetInstance(), first);
        *job.inputItem = first;
    }

    const bool compare = job.jobArchive.GetVerifyChecksums() != 0;
    const std::int32_t cryptType = entry.GetCryptType();
    bool failed = !IsSuccess(r);
    for (std::uint32_t b = 0; !failed && b < blockCount; ++b) {
        jobCursor.block = jobCursor.blocks.GetAt(b);
        r = converter.BeginRead(*job.inputHandle, n, b);
        if (!IsSuccess(r)) {
            failed = true;
            break;
        }
        while (r == ConverterStatus::Chunk) {
            const std::uint8_t* data = nullptr;
            std::uint32_t length = 0;
            std::uint32_t consumed = 0;
            r = converter.Read(*job.inputHandle, &data, &length, &consumed, nullptr);
            if (!IsSuccess(r))
                break;
            // The next volume is opened and r set back to Chunk, or the loop would end here. The
            // bytes that came with VolumeFull are still written below.
            if (r == ConverterStatus::VolumeFull) {
                *job.inputItem += 1;
                r = job.jobFormat.GetFormatLinker()->RequestOpenDisk(job.jobFormat.GetInstance(), *job.inputItem);
                RaiseVolumeChanged(*job.inputItem);
                if (!IsSuccess(r))
                    break;
                r = ConverterStatus::Chunk;
            }
            if (length != 0) {
                std::uint32_t written = 0;
                const ResultWord w = job.outputDevice->Write(*job.outputHandle, data, length, &written);
                // A write that succeeds but takes fewer bytes is a failure: 4096 handed over and
                // 1000 written gives WriteShort.
                if (!IsSuccess(w) || written != length) {
                    r = IsSuccess(w) ? Result::WriteShort : w;
                    break;
                }
            }
            done += original != 0 ? length : consumed;
            // Damaged data may run past the stated size: the bar stops at its end.
            const ResultWord progress = RaiseProgress(kProgressEntry, done < totalBytes ? done : totalBytes, totalBytes);
            if (!IsSuccess(progress)) {
                r = progress;
                break;
            }
        }
        // The breaks of the read loop lead here as well, so a block that was begun is ended
        // whether it failed or not.
        converter.EndEntry();
        if (!IsSuccess(r)) {
            failed = true;
            break;
        }
        // Crypt types 2 to 4 are left out, as FinishEntry checks their trailer instead; types 5 to
        // 7 get both checks.
        if (compare && (cryptType < 2 || cryptType > 4) &&
            jobCursor.block.GetChecksum() != converter.GetChecksum()) {
            RaiseError(Result::IntegrityFailed, n, kErrorEntry);
            r = Result::IntegrityFailed;
            failed = true;
        }
    }
    // Each block may end well and the entry still be short: 900 bytes decoded of 1000 stated fail
    // here. An original size of 0 gives nothing to compare with.
    if (!failed && original != 0 && done != original) {
        r = Result::IntegrityFailed;
        failed = true;
    }
    if (!failed)
        r = Result::Success;

    // The trailer decides before the item is kept.
    const ResultWord finished = FinishEntry();
    if (!failed && !IsSuccess(finished)) {
        r = finished;
        failed = true;
    }
    if (!failed)
        SetItemInfo(n);
    // The close can fail by itself, for instance when a staged file cannot be put in its place, so
    // its answer still decides about the entry.
    const ResultWord closed = CloseOutputItem(failed);
    if (!failed && !IsSuccess(closed)) {
        r = closed;
        failed = true;
    }

    // Back to where the scan was.
    if (!moved_) {
        if (first != savedVolume) {
            *job.inputItem = savedVolume;
            job.inputDevice->Close(*job.inputHandle);
            const ResultWord reopened = job.inputDevice->Open(savedVolume, Common::DeviceOpenRead, job.inputHandle);
            // Trouble on the way back is reported only for an entry that went well; otherwise the
            // entry's own failure stands.
            if (!failed && !IsSuccess(reopened))
                r = reopened;
        }
        std::uint64_t at = 0;
        job.inputDevice->Seek(*job.inputHandle, p, Common::DeviceSeekBegin, &at);
    } else {
        const ResultWord back = ReturnToScan();
        if (!failed && !IsSuccess(back))
            r = back;
    }
    RaiseProgress(kProgressEntry, totalBytes, totalBytes);
    return r;
}

// Verifies the trailer of crypt types 2 to 7 and answers Success for the others. The decryptor is
// dropped only after that check.
ResultWord ScanNExtractor::FinishEntry()
{
    const FileInfo& entry = jobCursor.entry;
    const auto cryptType = static_cast<std::uint32_t>(entry.GetCryptType());
    ResultWord r = Result::Success;
    if (cryptType >= 2 && cryptType <= 7)
        r = VerifyCrypt(jobCursor.index, cryptType, kVerifyTrailer, entry.GetCryptTrailer(),
                        entry.GetCryptTrailerLength(), 0, 0, 0);
    decryptor.reset();
    return r;
}

}  // namespace srnd
