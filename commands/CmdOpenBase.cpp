#include "commands/CmdOpenBase.h"

#include "commands/ArchiveDevice.h"
#include "engine/WorkSpace.h"

using Base::ResultWord;
namespace Result = Base::Result;

CmdOpenBase::~CmdOpenBase()
{
    WaitAndFinish();
}

ResultWord CmdOpenBase::Prepare(ArchiveManager*, TempHandler*, srnd::WorkSpace* space)
{
    if (!space || !device_)
        return Result::BadArgument;
    const ResultWord begun = space->BeginSession();
    if (!Base::IsSuccess(begun))
        return begun;
    const ResultWord detected = space->OpenFromDevice(*device_->GetCallbackTable());
    if (Base::IsSuccess(detected))
        opened_ = 1;
    return detected;
}

ResultWord CmdOpenBase::Execute(ArchiveManager*, TempHandler*, srnd::WorkSpace* space)
{
    if (!space)
        return Result::NotInitialised;
    const ResultWord listed = space->RunPendingOpen();
    // The format reads the joined pieces of a numbered set as one file and
    // cannot know they are a set of volumes; what offers to merge or refuses
    // to change them in place asks the split property.
    if (Base::IsSuccess(listed) && device_ && device_->IsJoined())
        space->GetArchiveInfo().SetSplit(1);
    return listed;
}

ResultWord CmdOpenBase::OnVolumeNaming(srnd::VolumeNamingRecord* record)
{
    if (!record)
        return Result::Success;
    volumeNameTemplate_ = record->nameTemplate ? record->nameTemplate : L"";
    if (device_) {
        Common::FileNameFormatter& formatter = device_->GetNameFormatter();
        // The source name again: the template is read against it.
        const std::wstring source = formatter.GetSourceName();
        formatter.SetSourceName(source.c_str());
        formatter.SetTemplate(volumeNameTemplate_.c_str());
        device_->SetFirstOpen(record->detecting);
    }
    return Result::Success;
}
