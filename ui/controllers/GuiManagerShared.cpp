/*
 * Gives the main-window code null-tolerant access to objects the mediator hands out, and runs a
 * command to its end. The lookups ask the mediator afresh on each call and pass on null when it is
 * gone, so callers must test the result. DispatchAndWait builds on the same lookup and blocks its
 * caller while the worker is busy.
 */
#include "ui/controllers/GuiManagerShared.h"

#include "app/Mediator.h"
#include "commands/ArcCmdBase.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "engine/WorkSpace.h"
#include "ui/controllers/ModeManager.h"

#include <windows.h>

namespace GUI {

ArchiveManager* Archives()
{
    const Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetArchiveManager() : nullptr;
}

EnvironmentManager* Settings()
{
    const Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetEnvironmentManager() : nullptr;
}

srnd::WorkSpace* ShownSpace()
{
    ArchiveManager* archives = Archives();
    if (!archives)
        return nullptr;
    return archives->GetPendingWorkSpace() ? archives->GetPendingWorkSpace() : archives->GetCurrentWorkSpace();
}

Base::ResultWord DispatchAndWait(ArcCmdBase& command)
{
    ArchiveManager* archives = Archives();
    if (!archives)
        return Base::Result::NotInitialised;
    const Base::ResultWord dispatched = archives->Dispatch(&command);
    if (!Base::IsSuccess(dispatched))
        return dispatched;
    // The worker is asked of the command after the dispatch; a command without one is not waited
    // for.
    if (ArchiveWorker* worker = command.GetWorker())
        worker->WaitWhileBusy();
    // A failed dispatch has returned above, so the archive path is restored after an accepted
    // command, even when its own result is a failure.
    if (Mediator* mediator = Mediator::GetInstance()) {
        if (ModeManager* mode = mediator->GetModeManager())
            mode->RestoreArchivePath();
    }
    return command.GetResult();
}

std::uint64_t SumOriginalSizes(srnd::WorkSpace* space)
{
    if (!space)
        return 0;
    const Common::Helper::FileInfoList entries = space->GetFileList();
    // An empty list is taken as zero entries without asking it for a count.
    const std::uint32_t count = entries.IsEmpty() ? 0 : entries.GetCount();
    std::uint64_t total = 0;
    for (std::uint32_t index = 0; index < count; ++index) {
        const Common::Helper::FileInfo entry = entries.GetAt(index);
        if (!entry.IsEmpty())
            total += static_cast<std::uint64_t>(entry.GetOriginalSize());
    }
    return total;
}

bool SameText(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool IsBzipFormatName(const std::wstring& formatName)
{
    return SameText(formatName, L"bzip") || SameText(formatName, L"bzip2");
}

} // namespace GUI
