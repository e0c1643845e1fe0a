/*
 * Repairs a damaged archive by reading it through a source device and writing its entries to a new
 * archive. Start checks both paths and creates the device, Prepare opens a session and hands the
 * device over for the restore, and Execute runs the pending open before it writes anything.
 * targetFormatIndex_ then picks the route: -1 saves in the archive's own format, another index
 * goes through the format and preset settings. OpenOutputVolume looks at the same index, so it
 * must not change while a job runs.
 */
#include "commands/CmdRepairBase.h"

#include "commands/ArchiveManager.h"
#include "engine/WorkSpace.h"
#include "platform/FileNames.h"
#include "platform/FolderHelpers.h"

#include <memory>
#include <vector>

using Base::ResultWord;
namespace Result = Base::Result;
using Common::Helper::FormatInfo;

namespace {

// The limit of the damaged archive's own format.
constexpr std::uint32_t kLimitOfSourceFormat = 2;

} // namespace

CmdRepairBase::CmdRepairBase() = default;

CmdRepairBase::~CmdRepairBase()
{
    // The wait belongs in this destructor: once its body ends, sourceDevice_ and the overrides of
    // this class are gone, and a running job needs both.
    WaitAndFinish();
}

void CmdRepairBase::GetWorkSpaceNeeds(int& own, int& copyCurrent)
{
    own = 1;
    copyCurrent = 0;
}

ArchiveDevice* CmdRepairBase::CreateSourceDevice()
{
    return new ArchiveDevice();
}

ResultWord CmdRepairBase::Start(const std::wstring& sourcePath, const std::wstring& targetPath,
                                const std::wstring& formatName)
{
    if (!Base::FileExists(sourcePath.c_str()))
        return ReportSourceGone(srnd::kPhaseRepairEmpty);
    if (!CheckNewFolderNames(targetPath.c_str())) {
        SetResult(Result::PathNotFound);
        return Result::PathNotFound;
    }
    // sourceDevice_ takes ownership and deletes the object later, so an override of
    // CreateSourceDevice must return one made with new. Both path checks come first, so a refused
    // start leaves the previous device in place.
    sourceDevice_.reset(CreateSourceDevice());
    if (!sourceDevice_)
        return Result::OutOfMemory;
    sourceDevice_->SetArchivePath(sourcePath.c_str());
    SetTargetPath(targetPath);
    formatName_ = formatName;
    return ArcCmdBase::Start();
}

ResultWord CmdRepairBase::Prepare(ArchiveManager*, TempHandler*, srnd::WorkSpace* space)
{
    ResetJobState();
    if (!space || !sourceDevice_)
        return Result::BadArgument;
    ResultWord result = space->BeginSession();
    // The restore is only prepared here; RunPendingOpen in Execute carries it out. The device is a
    // member because it has to live until then.
    if (Base::IsSuccess(result))
        result = space->PrepareRestore(*sourceDevice_->GetCallbackTable(), formatName_.c_str());
    return result;
}

ResultWord CmdRepairBase::Execute(ArchiveManager*, TempHandler* temps, srnd::WorkSpace* space)
{
    if (!temps || !space)
        return Result::BadArgument;
    ResultWord result = space->RunPendingOpen();
    if (!Base::IsSuccess(result))
        return result;
    result = targetFormatIndex_ == -1 ? RepairInOwnFormat(*temps, *space) : RepairIntoFormat(*temps, *space);
    // Only a failure of the writing goes through FailUnreported; a failed open has returned above
    // with its own result.
    return Base::IsSuccess(result) ? result : FailUnreported(*temps, result);
}

void CmdRepairBase::SkipNamesTooLong(srnd::WorkSpace& space, std::uint32_t which)
{
    std::vector<std::uint32_t> entries;
    if (!space.FindNamesTooLong(space.GetCodePage(), which, entries))
        return;
    // The target's limit is known once the output has begun, and the
    // target's record is copied from the archive's by then: both skip.
    for (std::uint32_t entry : entries) {
        space.GetPrimaryArchive().AddSkip(entry);
        if (which == srnd::kLimitOfTargetFormat)
            space.GetTargetArchive().AddSkip(entry);
    }
}

ResultWord CmdRepairBase::RepairInOwnFormat(TempHandler& temps, srnd::WorkSpace& space)
{
    const std::wstring temporary = temps.MakeTempPath(GetText(), 1, TempItem::kPlaceOnTarget);
    if (temporary.empty())
        return Result::PathNotFound;
    // Must be set before SaveTo, because OpenOutputVolume asks targetDevice_ for the path of each
    // volume it opens.
    targetDevice_.SetArchivePath(temporary.c_str());
    ResultWord result = space.ClearEntryMarks();
    if (!Base::IsSuccess(result))
        return result;
    SkipNamesTooLong(space, kLimitOfSourceFormat);
    return space.SaveTo(*GetCallbackTable());
}

ResultWord CmdRepairBase::RepairIntoFormat(TempHandler& temps, srnd::WorkSpace& space)
{
    const FormatInfo format = FormatInfoAt(targetFormatIndex_);
    const std::int32_t preset = format.GetDefaultPreset();
    SetVolumeNaming(GetText(), format.GetVolumeNameTemplate());
    // The format's default preset is used, and the 0 is the split size: the repaired archive is
    // not divided by size.
    UseFormat(format, preset, 0, options_.option30);
    // SkipNamesTooLong measures names in the work space's code page, so the page is taken from the
    // archive before that call.
    space.SetCodePage(space.GetArchiveInfo().GetCodePage());

    ResultWord result = UseTemporaryOutput(temps, GetText(), 1);
    if (!Base::IsSuccess(result))
        return result;
    result = space.BeginOutput(*GetCallbackTable(), options_, &settings_, nullptr);
    if (!Base::IsSuccess(result))
        return result;
    SkipNamesTooLong(space, srnd::kLimitOfTargetFormat);
    return space.Commit();
}

ResultWord CmdRepairBase::OpenOutputVolume(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                                           const std::uint32_t* volume)
{
    if (targetFormatIndex_ == -1) {
        // The temporary file itself is placed by the item made with its
        // name; what else this job writes goes when it fails.
        Base::PathString temporary;
        const ResultWord named = targetDevice_.GetItemPath(temporary, volume);
        if (!Base::IsSuccess(named))
            return named;
        auto removal = std::make_unique<TempItem>(temporary.Get(), TempItem::kDelete, TempItem::kOnFailure);
        // The removal is registered before the file is created, so a volume left half written is
        // covered too. If Add fails, the unique_ptr still owns the item and frees it; after
        // success the handler owns it, hence the release.
        if (!GetTempHandler().Add(removal.get()))
            return Result::PathNotFound;
        removal.release();
        NoteVolumeWritten(volume);
        return targetDevice_.Create(name, folderFlag, handle, volume);
    }
    return CreateVolume(name, folderFlag, handle, volume, false, Result::Success);
}

ResultWord CmdRepairBase::OnVolumeNaming(srnd::VolumeNamingRecord* record)
{
    if (!record || !sourceDevice_)
        return Result::Success;
    return ApplyVolumeNaming(*sourceDevice_, *record);
}
