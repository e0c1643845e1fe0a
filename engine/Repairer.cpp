/*
 * Rebuilds an archive entry by entry: each entry is first decoded to check it, then its stored
 * bytes are copied unchanged, one block per pass of the block loop. Two cursors walk the source
 * archive and the job archive with the same index, the first for the stored data, the second for
 * the records of the new archive. A bad entry does not end the job: Drop puts it on the skip list,
 * the later steps pass over it, and LeaveLoop cuts its bytes off the output. Begin has to come
 * first, because it loads both file lists and the entry count that ends the loop.
 */
#include "engine/Repairer.h"

#include "common/Device.h"
#include "common/DeviceHelper.h"
#include "common/DeviceItemInfo.h"
#include "common/FormatLinker.h"
#include "engine/EventIntfOrigin.h"
#include "engine/JobHelpers.h"
#include "engine/ToNoConvDataConverter.h"

namespace srnd {

using Common::Helper::BlockInfo;
using Common::Helper::FileInfo;

// The flags of the single entry (entryOk, hasSavedPosition, entryResult) are not cleared here,
// since EnterLoop sets them afresh for each entry.
void Repairer::OnReset()
{
    entryCount = 0;
    entrySize = 0;
    done = 0;
    salvaged = 0;
    entryStatus = Result::Success;
}

bool Repairer::FolderOrEmpty() const
{
    return jobCursor.entry.IsFolder() || jobCursor.entry.GetOriginalSize() == 0;
}

ResultWord Repairer::Begin()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    if (!job.inputDevice || !job.inputHandle || !job.outputDevice || !job.outputHandle)
        return Result::NotPrepared;
    sourceCursor.entries = job.sourceArchive.GetFileList();
    jobCursor.entries = job.jobArchive.GetFileList();
    entryCount = jobCursor.entries.GetCount();
    sourceCursor.ResetCounters();
    jobCursor.ResetCounters();
    salvaged = 0;
    // EnterLoop reads both lists with one index, so the source must hold at least as many entries
    // as the job archive. With 5 job entries and 4 source entries the fifth look-up would run past
    // the source list.
    if (entryCount == 0 || sourceCursor.entries.GetCount() < entryCount)
        return Result::NothingToRestore;
    return RaiseProgress(kProgressJobTotal, 0, static_cast<std::uint64_t>(job.jobArchive.GetProgressTotal()));
}

// Only marks the entry: bytes already written for it stay until LeaveLoop cuts the output back.
// The reason must be a failure word, because LeaveLoop takes an entryResult of Success for an
// entry that was skipped by the caller.
void Repairer::Drop(ResultWord reason)
{
    job.jobArchive.AddSkip(jobCursor.index);
    entryOk = false;
    entryResult = reason;
}

// A bad entry still answers Success here, so the job goes on with the next one. A failure is
// returned for an unprepared job, a refused event or a stop.
ResultWord Repairer::EnterLoop()
{
    // These are reset before anything else. If hasSavedPosition stayed true from the entry before,
    // a skipped entry would make LeaveLoop cut the output back to that older position and so
    // remove an entry that was already copied.
    entryOk = false;
    unlocked = false;
    hasSavedPosition = false;
    entryResult = Result::Success;
    if (!IsPrepared())
        return Result::NotPrepared;
    const std::uint32_t index = jobCursor.index;
    ResultWord r = RaiseItemBegin(index, kItemCarryOver);
    if (!IsSuccess(r))
        return r;
    decryptor.reset();
    sourceCursor.index = index;
    sourceCursor.entry = sourceCursor.entries.GetAt(index);
    jobCursor.entry = jobCursor.entries.GetAt(index);
    jobCursor.blocks = jobCursor.entry.GetBlockList();
    sourceCursor.blocks = sourceCursor.entry.GetBlockList();
    sourceCursor.first = 0;
    jobCursor.first = 0;
    entrySize = static_cast<std::uint64_t>(jobCursor.entry.GetOriginalSize());
    done = 0;
    r = RaiseProgress(kProgressEntry, 0, entrySize);
    if (!IsSuccess(r))
        return r;
    // An entry that is on the skip list already leaves entryResult at Success, which LeaveLoop
    // reports as SkippedByCaller.
    if (Skipped())
        return Result::Success;
    // A folder holds no data: a record that says both is damaged, and which
    // half of it is true nothing tells.
    if (jobCursor.entry.IsFolder() && entrySize != 0) {
        Drop(Result::IntegrityFailed);
        return Result::Success;
    }
    if (FolderOrEmpty()) {
        // No stored byte vouches for the checksum in a damaged record: the
        // copy, headers first, gets the one of no data.
        for (std::uint32_t b = 0, count = jobCursor.blocks.GetCount(); b < count; ++b)
            jobCursor.blocks.GetAt(b).SetChecksum(0);
        return Result::Success;
    }

    // Everything of this entry, its headers included, is cut away when it is dropped.
    hasSavedPosition = SaveOutputPosition(job, savedPosition);
    const FileInfo source = sourceCursor.entry;
    if (sourceCursor.blocks.GetCount() == 0) {
        Drop(Result::IntegrityFailed);
        return Result::Success;
    }
    // The seek comes before the crypt header and trailer are taken over below, as those are read
    // from the data and may not be known until now.
    if (source.GetDataLocator() >= 0) {
        const ResultWord sought = SeekEntryData(job.sourceFormat, index);
        if (!IsSuccess(sought)) {
            Drop(sought);
            return Result::Success;
        }
    }
    const std::int32_t type = source.GetCryptType();
    // The job archive was copied from the restored one before the entry's
    // crypt header and trailer were read from the data: the copy goes out
    // under the ones stored with its bytes.
    if (type != Common::kCryptNone) {
        FileInfo target = jobCursor.entry;
        if (const std::uint32_t length = source.GetCryptHeaderLength())
            target.SetCryptHeader(source.GetCryptHeader(), length);
        if (const std::uint32_t length = source.GetCryptTrailerLength())
            target.SetCryptTrailer(source.GetCryptTrailer(), length);
    }
    if (type != Common::kCryptNone) {
        // The password only checks the entry: its bytes are copied as stored.
        const ResultWord unlock = UnlockStoredEntry(source, index);
        // A stop must get through as it is; handed to Drop it would count as one bad entry and the
        // job would run on.
        if (unlock == Result::Stopped)
            return unlock;
        unlocked = IsSuccess(unlock);
        if (!unlocked) {
            // Without the password the data cannot be checked; an entry that
            // cannot be checked is not vouched for.
            decryptor.reset();
            Drop(unlock);
            return Result::Success;
        }
    }
    // Judged before its first header is written: a damaged entry leaves nothing behind.
    const ResultWord checked = CheckStoredEntry(*this, job, decryptor.get(), index);
    if (checked == Result::Stopped)
        return checked;
    if (!IsSuccess(checked))
        Drop(checked);
    // The copy takes the bytes as stored, so nothing after the check needs the decryptor.
    decryptor.reset();
    return Result::Success;
}

// Takes the blocks in order with a fresh reader for each, and judges the decoded size first, then
// the checksum; the trailer follows once, after the last block. The first failure ends the check.
ResultWord CheckStoredEntry(Sequencer& job, const JobRecord& record, Common::DeCryptor* decryptor,
                            std::uint32_t index)
{
    if (!record.inputDevice || !record.inputHandle)
        return Result::NotPrepared;
    Common::Helper::ArchiveInfo archive = record.sourceArchive;
    const FileInfo source = archive.GetFileList().GetAt(index);
    const Common::Helper::BlockInfoList blocks = const_cast<FileInfo&>(source).GetBlockList();
    if (blocks.GetCount() == 0)
        return Result::IntegrityFailed;
    // A restored archive learns where an entry's data start only now.
    if (source.GetDataLocator() >= 0) {
        const ResultWord sought = SeekEntryData(record.sourceFormat, index);
        if (!IsSuccess(sought))
            return sought;
    }
    ConverterJob readJob;
    readJob.archive = record.sourceArchive;
    readJob.format = record.sourceFormat;
    readJob.input = record.inputDevice;
    readJob.decryptor = decryptor;
    readJob.coders = record.coders;
    readJob.events = record.origin;
    const std::int32_t type = source.GetCryptType();
    for (std::uint32_t b = 0; b < blocks.GetCount(); ++b) {
        const BlockInfo block = blocks.GetAt(b);
        ResultWord result = SwitchToVolume(record, block.GetVolume());
        if (!IsSuccess(result))
            return result;
        FromNormalDataConverter reader;
        result = reader.Prepare(readJob);
        if (IsSuccess(result))
            result = reader.BeginRead(*record.inputHandle, index, b);
        if (!IsSuccess(result))
            return result;
        std::uint64_t decoded = 0;
        for (;;) {
            // Asked before each read, so a stop takes effect in the middle of a long block too.
            // From here on every way out calls EndEntry, because BeginRead has succeeded.
            if (record.origin && !IsSuccess(static_cast<ResultWord>(record.origin->GetRunState()))) {
                reader.EndEntry();
                return static_cast<ResultWord>(record.origin->GetRunState());
            }
            const std::uint8_t* data = nullptr;
            std::uint32_t length = 0;
            std::uint32_t consumed = 0;
            std::uint32_t readCount = 0;
            const ResultWord status = reader.Read(*record.inputHandle, &data, &length, &consumed, &readCount);
            if (!IsSuccess(status)) {
                reader.EndEntry();
                return status;
            }
            decoded += length;
            // VolumeFull is a success word: the bytes that came with it are counted above, and
            // after the change of volume the same reader goes on with the same block.
            if (status == ConverterStatus::VolumeFull) {
                record.inputDevice->Close(*record.inputHandle);
                const ResultWord next = RequestNextInputVolume(record);
                if (!IsSuccess(next)) {
                    reader.EndEntry();
                    return next;
                }
            }
            if (status == ConverterStatus::BlockDone)
                break;
        }
        const std::uint32_t checksum = reader.GetChecksum();
        reader.EndEntry();
        // Reads that all succeed are not enough: a block stated as 1000 bytes that decodes to 900
        // fails here.
        if (decoded != static_cast<std::uint64_t>(block.GetOriginalSize()))
            return Result::IntegrityFailed;
        // AES entries (AE-2) may keep no CRC: their authentication code decides.
        if (!IsAesCrypt(type)) {
            // An entry in one block is held to the entry's own CRC, even when that is 0. With
            // several blocks a checksum of 0 counts as none kept: for checksums 0x1A, 0 and 0x2B
            // the middle block is judged by its size alone.
            const std::uint32_t expected = blocks.GetCount() == 1 ? source.GetCrc() : block.GetChecksum();
            if ((blocks.GetCount() == 1 || expected != 0) && checksum != expected)
                return Result::IntegrityFailed;
        }
    }
    if (HasCryptTrailer(type) && decryptor &&
        !IsSuccess(VerifyEntryTrailer(job, index, type, source)))
        return Result::IntegrityFailed;
    return Result::Success;
}

ResultWord Repairer::CopyBlock(std::uint32_t blockIndex)
{
    const BlockInfo block = sourceCursor.blocks.GetAt(blockIndex);
    ResultWord result = SwitchToVolume(job, block.GetVolume());
    if (!IsSuccess(result))
        return result;
    // No decryptor is set, so encrypted data pass through as they are.
    ConverterJob copyJob;
    copyJob.archive = job.sourceArchive;
    copyJob.format = job.jobFormat;
    copyJob.input = job.inputDevice;
    copyJob.coders = job.coders;
    ToNoConvDataConverter copier;
    result = copier.Prepare(copyJob);
    if (IsSuccess(result))
        result = copier.BeginRead(*job.inputHandle, sourceCursor.index, blockIndex);
    if (!IsSuccess(result))
        return result;
    std::uint64_t copied = 0;
    for (;;) {
        ResultWord status = StopRequested();
        const std::uint8_t* data = nullptr;
        std::uint32_t length = 0;
        std::uint32_t consumed = 0;
        std::uint32_t readCount = 0;
        if (IsSuccess(status))
            status = copier.Read(*job.inputHandle, &data, &length, &consumed, &readCount);
        // The read's word is handed in and replaced by the answer, so BlockDone has to come back
        // through this call for the loop to end.
        if (IsSuccess(status))
            status = WriteStoredChunk(status, data, length);
        if (!IsSuccess(status)) {
            copier.EndEntry();
            return status;
        }
        copied += length;
        done += consumed;
        // done counts stored bytes over all blocks, while entrySize is the unpacked size. An entry
        // of 100 bytes stored in 112 therefore raises no progress from 100 on; LeaveLoop raises
        // the full value.
        if (done < entrySize) {
            const ResultWord progress = RaiseProgress(kProgressEntry, done, entrySize);
            if (!IsSuccess(progress)) {
                copier.EndEntry();
                return progress;
            }
        }
        if (status == ConverterStatus::BlockDone)
            break;
    }
    copier.EndEntry();
    // Every stored byte must have been copied, or the records would lie.
    return copied == static_cast<std::uint64_t>(block.GetPackedSize()) ? Result::Success : Result::IntegrityFailed;
}

ResultWord Repairer::StepZero()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    if (Skipped())
        return Result::Success;
    if (FolderOrEmpty()) {
        entryOk = true;
        return Result::Success;
    }
    // One source block per pass of the block loop, block after block.
    const std::uint32_t blockIndex = jobCursor.first;
    if (blockIndex >= sourceCursor.blocks.GetCount()) {
        Drop(Result::IntegrityFailed);
        return Result::Success;
    }
    const ResultWord copied = CopyBlock(blockIndex);
    sourceCursor.first = blockIndex + 1;
    if (copied == Result::Stopped)
        return copied;
    if (!IsSuccess(copied)) {
        Drop(copied);
        return Result::Success;
    }
    // Set with the last source block only: of 3 blocks, passes 0 and 1 leave it false and pass 2
    // sets it. A block loop that ends earlier thus leaves an entry that LeaveLoop cuts away.
    if (blockIndex + 1 == sourceCursor.blocks.GetCount())
        entryOk = true;
    return Result::Success;
}

ResultWord Repairer::Step(std::int32_t code)
{
    if (Skipped())
        return Result::Success;
    return WriteStepHeader(job, code, jobCursor.index);
}

ResultWord Repairer::EnterGroup()
{
    if (!Skipped() && jobCursor.first < jobCursor.blocks.GetCount())
        jobCursor.block = jobCursor.blocks.GetAt(jobCursor.first);
    return Result::Success;
}

ResultWord Repairer::LeaveGroup()
{
    if (FolderOrEmpty() || Skipped())
        return Result::LoopEnds;
    return NextBlock(jobCursor);
}

ResultWord Repairer::LeaveLoop()
{
    // Cut before the progress event, whose refusal returns at once and would otherwise leave the
    // bytes of a failed entry in the output.
    if (!entryOk && hasSavedPosition)
        CutOutputBack(job, savedPosition);
    decryptor.reset();
    const ResultWord r = RaiseProgress(kProgressEntry, entrySize, entrySize);
    if (!IsSuccess(r))
        return r;
    const std::uint32_t index = jobCursor.index;
    if (entryOk) {
        ++salvaged;
        RaiseItemEnd(index, Result::Success, kItemCarryOver);
    } else if (entryResult == Result::Success) {
        RaiseItemEnd(index, Result::SkippedByCaller, kItemCarryOver);
    } else {
        RaiseItemEnd(index, entryResult, kItemCarryOver);
    }
    // Both cursors move on together. With an entryCount of 3, leaving index 2 makes it 3 and ends
    // the loop.
    ++jobCursor.index;
    sourceCursor.index = jobCursor.index;
    jobCursor.first = 0;
    return jobCursor.index >= entryCount ? Result::LoopEnds : Result::Success;
}

ResultWord Repairer::FilterResult(ResultWord result)
{
    return FilterEntryResult(result, entryCount, kItemCarryOver);
}

// The output is closed before any test, so that an unprepared job closes it as well.
ResultWord Repairer::End()
{
    CloseOutput();
    if (!IsPrepared())
        return Result::NotPrepared;
    return salvaged ? Result::Success : Result::NothingToRestore;
}

}  // namespace srnd
