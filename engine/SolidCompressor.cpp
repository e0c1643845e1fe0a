/*
 * Packs entries into solid blocks in separate steps, with jobCursor holding the place between
 * calls: index is the current entry and first the current block. Begin loads the lists, EnterLoop
 * and LeaveLoop walk the entries once to test their sources, and LeaveLoop sets index back to 0 so
 * that StepZero can walk them again while it codes. What one block pass leaves for the next is
 * kept in carry_, entryBegun_, entryDone_ and streamConverter_. End closes the files and raises
 * the events of entries the block passes did not reach.
 */
#include "engine/SolidCompressor.h"

#include "common/Device.h"
#include "common/DeviceHelper.h"
#include "common/FormatLinker.h"
#include "engine/EntryDevice.h"
#include "engine/ToSolidDataConverter.h"

#include <memory>
#include <new>

namespace srnd {

using Common::Helper::BlockInfo;
using Common::Helper::FileInfo;

namespace {

// Such an entry puts no bytes into the stream. Begin, EnterLoop and StepZero share this test, so
// they agree on which sources are never opened.
bool IsFolderOrEmpty(const FileInfo& entry)
{
    return (entry.GetAttributes() & FileInfo::kFolderAttribute) != 0 || entry.GetOriginalSize() == 0;
}

}  // namespace

SolidCompressor::SolidCompressor() = default;
SolidCompressor::~SolidCompressor() = default;

ResultWord SolidCompressor::Prepare(const JobRecord& record)
{
    return Sequencer::Prepare(record);
}

ResultWord SolidCompressor::OnPrepare()
{
    return Result::Success;
}

void SolidCompressor::OnReset()
{
    entryCount_ = 0;
    size_ = carry_ = entryDone_ = 0;
    entryBegun_ = -1;
    results_.clear();
    streamConverter_.reset();
    entryStatus = Result::Success;
    writtenCount = 0;
    inputOpen = false;
    outputClosed = false;
}

ResultWord SolidCompressor::PreCheckResult(std::uint32_t entry) const
{
    const auto found = results_.find(entry);
    return found == results_.end() ? Result::Success : found->second;
}

ResultWord SolidCompressor::Begin()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    jobCursor.entries = job.jobArchive.GetFileList();
    entryCount_ = jobCursor.entries.GetCount();
    jobCursor.blocks = job.jobArchive.GetBlockList();
    jobCursor.index = 0;
    jobCursor.first = 0;
    // The solid coder runs without a cryptor: an entry that asks for
    // encryption is refused here, before any header or data is written,
    // rather than stored in the clear under a crypt type.
    for (std::uint32_t i = 0; i < entryCount_; ++i) {
        const FileInfo entry = jobCursor.entries.GetAt(i);
        if (!entry.IsEmpty() && !IsFolderOrEmpty(entry) && entry.GetCryptType() != Common::kCryptNone)
            return Result::CryptTypeUnsupported;
    }
    if (entryCount_ != 0) {
        const Common::DeviceCallbackTable* table = ReadEntryDevice(jobCursor.entries.GetAt(0));
        if (table && job.inputDevice)
            job.inputDevice->SetTable(*table);
    }
    entryDone_ = 0;
    // Minus one stands for no entry; with 0, StepZero would take the first entry as already begun
    // and raise no begin event.
    entryBegun_ = -1;
    return RaiseProgress(kProgressJobTotal, 0, static_cast<std::uint64_t>(job.jobArchive.GetProgressTotal()));
}

// Tests one source by opening it and closing it again. A source that fails does not fail the call:
// the result goes to results_ and the index to the skip list, where StepZero finds both, and
// Success keeps the loop going.
ResultWord SolidCompressor::EnterLoop()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    entryStatus = Result::Success;
    const std::uint32_t index = jobCursor.index;
    if (index >= entryCount_)
        return Result::LoopEnds;
    FileInfo entry = jobCursor.entries.GetAt(index);
    jobCursor.entry = entry;
    if (IsFolderOrEmpty(entry)) {
        results_[index] = Result::Success;
        return Result::Success;
    }
    // The data step reads the item the entry names, so that is the one checked.
    const Common::DeviceCallbackTable* table = ReadEntryDevice(entry);
    ResultWord result = Result::MissingArgument;
    if (table) {
        Common::DeviceHelper device(*table);
        const std::uint32_t item = entry.GetSourceItem();
        std::uint32_t handle = 0;
        result = device.Open(item, Common::DeviceOpenRead, &handle);
        if (IsSuccess(result))
            device.Close(handle);
        // The caller decides about a source that is in use. Stopped ends the job, a failing answer
        // or SkippedByCaller leaves the sharing violation as the entry's result, and any other
        // answer tries again, as often as the violation returns.
        while (result == Base::Result::SharingViolation) {
            const ResultWord answer = RaiseError(Base::Result::SharingViolation, index, kErrorEntry);
            if (answer == Result::Stopped)
                return answer;
            if (!IsSuccess(answer) || answer == Result::SkippedByCaller)
                break;
            result = device.Open(item, Common::DeviceOpenRead, &handle);
            if (IsSuccess(result))
                device.Close(handle);
        }
    }
    if (!IsSuccess(result))
        job.jobArchive.AddSkip(index);
    entryStatus = result;
    results_[index] = result;
    return Result::Success;
}

ResultWord SolidCompressor::LeaveLoop()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    ++jobCursor.index;
    entryStatus = Result::Success;
    if (jobCursor.index >= entryCount_) {
        // The pre-check is over: the block loop starts with the first entry.
        jobCursor.index = 0;
        return Result::LoopEnds;
    }
    return Result::Success;
}

ResultWord SolidCompressor::EnterGroup()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    // The format may have made its plan in a header step since Begin.
    jobCursor.blocks = job.jobArchive.GetBlockList();
    if (jobCursor.first < jobCursor.blocks.GetCount())
        jobCursor.block = jobCursor.blocks.GetAt(jobCursor.first);
    return Result::Success;
}

ResultWord SolidCompressor::LeaveGroup()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    ++jobCursor.first;
    return jobCursor.first < jobCursor.blocks.GetCount() ? Result::Success : Result::LoopEnds;
}

ResultWord SolidCompressor::Step(std::int32_t code)
{
    if (!IsPrepared())
        return Result::NotPrepared;
    Common::Format::LinkerIntf* linker = job.jobFormat.GetFormatLinker();
    if (!linker)
        return Result::NotPrepared;
    return linker->WriteHeader(job.jobFormat.GetInstance(), static_cast<std::uint32_t>(code), jobCursor.index);
}

// LoopEnds, which EnterLoop, LeaveLoop and LeaveGroup can answer with, takes the script out of its
// loop; the result itself goes back unchanged.
ResultWord SolidCompressor::FilterResult(ResultWord result)
{
    if (result == Result::LoopEnds)
        script.LeaveLoop();
    return result;
}

// Ends a begun entry after a failure and hands the failure back to be returned. It reads
// jobCursor.index, so it has to run before the cursor moves on. A null converter means that
// EndEntry was already called.
ResultWord SolidCompressor::EndEntryWith(ResultWord failure, ToSolidDataConverter* converter)
{
    RaiseItemEnd(jobCursor.index, failure, kItemWriteNew);
    CloseInput();
    if (converter)
        converter->EndEntry();
    return failure;
}

// Works through entries from the cursor on until the converter answers SolidBlockDone or the list
// runs out. One pass may cover many entries or only part of one, and the cursor stays on an entry
// that is not finished.
ResultWord SolidCompressor::StepZero()
{
    if (!IsPrepared())
        return Result::NotPrepared;
    // The pre-check puts no folder or empty entry on the skip list. Three files that all failed
    // give 3 >= 3 and stop here, while two failed files and a folder give 2 and go on.
    if (entryCount_ != 0 && job.jobArchive.GetSkipCount() >= entryCount_) {
        RaiseItemBegin(jobCursor.index, kItemWriteNew);
        RaiseItemEnd(jobCursor.index, PreCheckResult(jobCursor.index), kItemWriteNew);
        return Result::NothingWritten;
    }

    ConverterJob converterJob;
    converterJob.archive = job.jobArchive;
    converterJob.input = job.inputDevice;
    converterJob.coders = job.coders;
    const std::uint32_t blockCount = jobCursor.blocks.GetCount();
    if (jobCursor.first >= blockCount)
        return Result::NotAllowedInMode;
    // A block that continues the stream of the one before it goes on with
    // that block's converter, and with it the coder's state.
    std::unique_ptr<ToSolidDataConverter> converter = std::move(streamConverter_);
    ResultWord prepared = Result::Success;
    if (converter && jobCursor.blocks.GetAt(jobCursor.first).ContinuesStream()) {
        prepared = converter->ContinueBlock(jobCursor.first, carry_);
    } else {
        converter.reset(new (std::nothrow) ToSolidDataConverter);
        if (!converter)
            return Base::Result::OutOfMemory;
        prepared = converter->PrepareBlock(jobCursor.first, converterJob, carry_);
    }
    if (!IsSuccess(prepared))
        return prepared;
    // Looks one block ahead. If block 1 continues block 0 and block 2 starts afresh, pass 0 sets
    // true and keeps the converter, and pass 1 sets false and lets it go.
    const bool streamGoesOn =
        jobCursor.first + 1 < blockCount && jobCursor.blocks.GetAt(jobCursor.first + 1).ContinuesStream();
    converter->SetStreamGoesOn(streamGoesOn);
    carry_ = 0;

    std::uint64_t packed = 0;
    ResultWord answer = Result::Success;
    while (answer != ConverterStatus::SolidBlockDone) {
        if (jobCursor.index >= entryCount_)
            break;  // the last entry closes the block
        const std::uint32_t index = jobCursor.index;
        FileInfo entry = jobCursor.entries.GetAt(index);
        jobCursor.entry = entry;
        size_ = static_cast<std::uint64_t>(entry.GetOriginalSize());
        // An entry carried over from the block before has begun already, so it gets no second
        // begin event and keeps its count. With 60 of 100 bytes read in the last pass, entryDone_
        // goes on from 60.
        if (static_cast<std::int32_t>(index) != entryBegun_) {
            RaiseItemBegin(index, kItemWriteNew);
            entryDone_ = 0;
            const ResultWord progress = RaiseProgress(kProgressEntry, 0, size_);
            if (!IsSuccess(progress))
                return EndEntryWith(progress, converter.get());
        }
        if (job.inputItem)
            *job.inputItem = entry.GetSourceItem();

        // No source is opened and answer stays as it was, so the block goes on. The cursor moves
        // before the end event, which therefore uses the saved index.
        if (IsFolderOrEmpty(entry)) {
            const ResultWord progress = RaiseProgress(kProgressEntry, 0, 0);
            ++jobCursor.index;
            RaiseItemEnd(index, progress, kItemWriteNew);
            if (IsSuccess(progress))
                ++writtenCount;
            else
                return progress;
            continue;
        }
        if (job.jobArchive.IsSkipped(index)) {
            const ResultWord stored = PreCheckResult(index);
            if (!IsSuccess(stored))
                entryStatus = stored;
            ++jobCursor.index;
            RaiseItemEnd(index, entryStatus, kItemWriteNew);
            entryStatus = Result::Success;
            continue;
        }

        const Common::DeviceCallbackTable* table = ReadEntryDevice(entry);
        if (!table || !job.inputDevice)
            return EndEntryWith(Result::MissingArgument, converter.get());
        job.inputDevice->SetTable(*table);
        ResultWord result = job.inputDevice->Open(entry.GetSourceItem(), Common::DeviceOpenRead, job.inputHandle);
        if (!IsSuccess(result)) {
            RaiseItemEnd(index, result, kItemWriteNew);
            return result;
        }
        inputOpen = true;
        result = converter->BeginRead(*job.inputHandle, index, jobCursor.first);
        if (!IsSuccess(result))
            return EndEntryWith(result, converter.get());
        // Each step runs only if those before it succeeded. A read that takes 1000 source bytes
        // and yields 400 packed ones adds 1000 to entryDone_ and 400 to packed. Only a failure may
        // replace the converter's status, because Chunk and SolidBlockDone steer the two loops.
        do {
            ResultWord status = StopRequested();
            const std::uint8_t* data = nullptr;
            std::uint32_t length = 0;
            std::uint32_t consumed = 0;
            std::uint32_t readCount = 0;
            if (IsSuccess(status))
                status = converter->Read(*job.inputHandle, &data, &length, &consumed, &readCount);
            if (IsSuccess(status)) {
                entryDone_ += readCount;
                const ResultWord written = WriteAll(data, length);
                if (!IsSuccess(written))
                    status = written;
            }
            if (IsSuccess(status)) {
                packed += length;
                if (entryDone_ != size_) {
                    const ResultWord progress = RaiseProgress(kProgressEntry, entryDone_, size_);
                    if (!IsSuccess(progress))
                        status = progress;
                }
            }
            if (!IsSuccess(status))
                return EndEntryWith(status, converter.get());
            answer = status;
        } while (answer == ConverterStatus::Chunk);
        CloseInput();
        converter->EndEntry();
        // A carry of zero means that the entry's data ended in this block. Otherwise the cursor
        // stays, no end event is raised, and the next pass takes the entry up again.
        if (converter->GetCarry() == 0) {
            const ResultWord progress = RaiseProgress(kProgressEntry, size_, size_);
            if (!IsSuccess(progress))
                return EndEntryWith(progress, nullptr);
            entryBegun_ = static_cast<std::int32_t>(index);
            ++jobCursor.index;
            RaiseItemEnd(index, Result::Success, kItemWriteNew);
            ++writtenCount;
        }
    }

    carry_ = converter->GetCarry();
    if (carry_ != 0)
        entryBegun_ = static_cast<std::int32_t>(jobCursor.index);
    BlockInfo block = jobCursor.blocks.GetAt(jobCursor.first);
    block.SetChecksum(converter->GetChecksum());
    block.SetPackedSize(static_cast<std::int64_t>(packed));
    if (streamGoesOn)
        streamConverter_ = std::move(converter);
    converter.reset();
    return ConverterStatus::SolidBlockDone;
}

ResultWord SolidCompressor::End()
{
    // The converter and the files are released before the prepared test, so this happens on every
    // path.
    streamConverter_.reset();
    CloseInput();
    CloseOutput();
    if (!IsPrepared())
        return Result::NotPrepared;
    // Nothing written is said as such: no source was in use just because the
    // block loop wrote nothing.
    if (writtenCount == 0)
        return Result::NothingWritten;
    // Entries can remain when the last block closes before the list ends, such as folders behind
    // the last file. With the cursor at 4 of 6 entries, 4 and 5 get their begin and end events
    // here.
    for (std::uint32_t i = jobCursor.index; i < entryCount_; ++i) {
        RaiseItemBegin(i, kItemWriteNew);
        const ResultWord result = job.jobArchive.GetSkipCount() && job.jobArchive.IsSkipped(i) ? PreCheckResult(i)
                                                                                               : Result::Success;
        RaiseItemEnd(i, result, kItemWriteNew);
    }
    return job.jobArchive.GetSkipCount() ? Result::SourcesSkipped : Result::Success;
}

}  // namespace srnd
