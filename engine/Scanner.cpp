/*
 * Reads an archive's headers through the format plug-in and takes the entries it finds. Begin
 * fetches the file list, Step reads one header for a numbered code, and LeaveLoop compares the
 * list's count with the cursor's index to notice a new entry. FilterResult turns the loop-end
 * answers into a jump out of the script's loop.
 */
#include "engine/Scanner.h"

#include "common/DeviceHelper.h"

namespace srnd {

using Common::Helper::BlockInfo;
using Common::Helper::BlockInfoList;
using Common::Helper::FileInfo;
using Common::Helper::FileInfoList;

ResultWord Scanner::GetStatus()
{
    const ResultWord status = job.origin ? job.origin->GetStatus() : Result::Success;
    // A user stop outranks entries already found, while other origin failures matter only when the
    // list is empty.
    if (status == Result::Stopped)
        return Result::Stopped;
    if (jobCursor.entries.GetCount() != 0)
        return Result::Success;
    return IsSuccess(status) ? Result::ScanFoundNothing : status;
}

ResultWord Scanner::OnPrepare()
{
    if (job.inputDevice && job.inputDevice->GetTable().getSize && job.inputHandle) {
        std::uint64_t size = 0;
        if (IsSuccess(job.inputDevice->GetSize(*job.inputHandle, &size)))
            total = size;
    }
    RaiseProgress(progressKind, 0, total);
    position = 0;
    return Result::Success;
}

ResultWord Scanner::Begin()
{
    if (!job.jobArchive.IsEmpty())
        jobCursor.entries = job.jobArchive.GetFileList();
    return Result::Success;
}

ResultWord Scanner::LeaveLoop()
{
    // An entry is new only when the count is one past the index: with index 2 and count 3, the
    // record at 2 is taken and the index becomes 3. Equal numbers mean this pass added nothing.
    if (jobCursor.entries.GetCount() != jobCursor.index + 1)
        return Result::Success;
    ++jobCursor.index;
    jobCursor.entry = jobCursor.entries.GetAt(jobCursor.index - 1);
    jobCursor.blocks = BlockInfoList::FromArray(jobCursor.entry.GetPropertyArray(FileInfo::kBlockList));
    if (jobCursor.entry.GetPath())
        jobCursor.entry.FixFolderFlag();
    const std::uint32_t blockCount = jobCursor.blocks.GetCount();
    if (blockCount != 0) {
        jobCursor.block = jobCursor.blocks.GetAt(blockCount - 1);
        const std::int64_t at = jobCursor.block.GetDataPosition();
        // Blocks may come in any order, so a lower position never moves progress back; zero and
        // negative positions are ignored.
        if (at > 0 && static_cast<std::uint64_t>(at) > position)
            position = static_cast<std::uint64_t>(at);
    }
    // Positions in later volumes can pass the size of the first: the bar
    // stops at its end rather than running over it.
    if (progressKind == kProgressArchive)
        return RaiseProgress(kProgressArchive, position < total ? position : total, total);
    return Result::Success;
}

ResultWord Scanner::EnterGroup()
{
    return Result::Success;
}

ResultWord Scanner::LeaveGroup()
{
    return Result::Success;
}

ResultWord Scanner::Step(std::int32_t code)
{
    Common::Format::LinkerIntf* linker = job.jobFormat.GetFormatLinker();
    if (!linker)
        return Result::NotPrepared;
    return linker->ReadHeader(job.jobFormat.GetInstance(), static_cast<std::uint32_t>(code), jobCursor.index);
}

ResultWord Scanner::FilterResult(ResultWord result)
{
    // The loop must be left before RunScript calls Next, which would otherwise jump back and
    // repeat it.
    if (result == Result::LoopEnds || result == Result::EntryReadLoopEnds)
        script.LeaveLoop();
    if (IsSuccess(result))
        return result;
    RaiseError(result, job.inputItem ? *job.inputItem : 0, kErrorArchive);
    return result;
}

ResultWord Scanner::End()
{
    if (progressKind == kProgressArchive)
        RaiseProgress(kProgressArchive, total, total);
    return Result::Success;
}

}  // namespace srnd
