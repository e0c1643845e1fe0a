/*
 * Runs an archive test on the work space: Prepare begins it, SelectAllItems marks the entries and
 * Execute extracts what is marked.
 */
#include "commands/CmdTestBase.h"

#include "engine/WorkSpace.h"

using Base::ResultWord;
namespace Result = Base::Result;

ResultWord CmdTestBase::Prepare(ArchiveManager*, TempHandler*, srnd::WorkSpace* space)
{
    return space ? space->BeginTest() : Result::NotInitialised;
}

ResultWord CmdTestBase::Execute(ArchiveManager*, TempHandler*, srnd::WorkSpace* space)
{
    return space ? space->ExtractMarked() : Result::NotInitialised;
}

ResultWord CmdTestBase::SelectAllItems()
{
    srnd::WorkSpace* space = GetWorkSpace();
    // Without a work space there is nothing to mark, and that counts as success.
    if (!space)
        return Result::Success;
    const std::uint32_t count = space->GetFileList().GetCount();
    for (std::uint32_t entry = 0; entry < count; ++entry)
        space->MarkEntryForTest(entry);
    return Result::Success;
}
