/*
 * Writes an archive again with a chosen format, preset, password and volume size. Start compares
 * the source with the open archive and records the outcome in otherSource_, which steers the rest:
 * the work space requested, whether Prepare and Execute have to open a file, and whether the open
 * archive's comment is carried over. Start must therefore run before GetWorkSpaceNeeds, Prepare
 * and Execute.
 */
#include "commands/CmdSfxBase.h"

#include "commands/ArchiveManager.h"
#include "engine/WorkSpace.h"
#include "platform/FolderHelpers.h"

#include <windows.h>

using Base::ResultWord;
namespace Result = Base::Result;
using Common::Helper::FormatInfo;

namespace {

// Compares the text of the paths without regard to case: "C:\A.arc" equals "c:\a.arc", but two
// spellings of one file, such as a short and a long name, differ. An empty first path matches
// nothing, so with no archive open the source counts as another one.
bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return !a.empty() && ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

} // namespace

CmdSfxBase::CmdSfxBase()
{
    SetDiscard(true);
}

CmdSfxBase::~CmdSfxBase()
{
    // Waits while the members and overrides that a running job uses still exist.
    WaitAndFinish();
}

void CmdSfxBase::GetWorkSpaceNeeds(int& own, int& copyCurrent)
{
    own = 1;
    copyCurrent = otherSource_ ? 0 : 1;
}

ResultWord CmdSfxBase::Start(const Request& request)
{
    if (!Base::FileExists(request.sourcePath.c_str()))
        return ReportSourceGone(srnd::kPhaseConvert);
    const std::wstring target = SplitTargetName(request.targetPath, request.splitSize);
    SetTargetPath(target);
    sourcePath_ = request.sourcePath;
    overwriteAll_ = 0;

    ArchiveManager* manager = GetManager();
    const std::wstring open = !manager ? std::wstring()
                              : manager->GetSecondPathFlag() ? manager->GetSecondPath()
                                                             : manager->GetCurrentArchivePath();
    otherSource_ = SamePath(open, sourcePath_) ? 0 : 1;

    const FormatInfo format = FormatInfoAt(request.formatIndex);
    SetVolumeNaming(target, format.GetVolumeNameTemplate());
    UseFormat(format, request.presetIndex, request.splitSize, request.option30);

    const ResultWord crypt = CryptTypeFor(format, request.password, request.cryptIndex, false, settings_.cryptType);
    if (!Base::IsSuccess(crypt)) {
        SetResult(crypt);
        return crypt;
    }
    // Without a new password the entries encrypted in the source stay
    // encrypted, under the password the source is read with.
    keepPassword_ = request.password.empty() || request.cryptIndex == -1 ? 1 : 0;
    SetWriteWithCurrentPassword(keepPassword_ != 0);
    settings_.keepSourceCrypt = keepPassword_;

    // The open archive's comment belongs to it: another source keeps its own.
    hasComment_ = false;
    comment_.clear();
    srnd::WorkSpace* current = OpenWorkSpace();
    if (!otherSource_ && current && current->GetPrimaryArchive().GetComment()) {
        // The text is copied now, so Execute on the worker does not have to reach into the open
        // archive for it.
        comment_ = current->GetPrimaryArchive().GetComment();
        hasComment_ = true;
    }
    SetDefaultWritePassword(request.password);
    return ArcCmdBase::Start();
}

ResultWord CmdSfxBase::Prepare(ArchiveManager*, TempHandler*, srnd::WorkSpace* space)
{
    ResetJobState();
    // The open archive's contents come with the copied work space, so there is no file to open.
    if (!otherSource_)
        return Result::Success;
    if (!space)
        return Result::BadArgument;
    sourceDevice_.SetArchivePath(sourcePath_.c_str());
    ResultWord result = space->BeginSession();
    if (Base::IsSuccess(result))
        result = space->OpenFromDevice(*sourceDevice_.GetCallbackTable());
    return result;
}

ResultWord CmdSfxBase::Execute(ArchiveManager*, TempHandler* temps, srnd::WorkSpace* space)
{
    if (!temps || !space)
        return Result::BadArgument;
    ResultWord result = Result::Success;
    if (otherSource_) {
        result = space->RunPendingOpen();
        if (!Base::IsSuccess(result))
            return result;
    }
    const std::wstring target = GetText();
    // The target's folder has to exist before output is directed there. After the first failure
    // the remaining steps are skipped and the result reaches FailUnreported.
    result = CreateTargetFolder(*temps, target);
    if (Base::IsSuccess(result))
        result = UseTemporaryOutput(*temps, target, 1);
    // hasComment_ keeps an empty comment apart from none: the first is passed as an empty string,
    // the second as nullptr.
    if (Base::IsSuccess(result))
        result = space->BeginOutput(*GetCallbackTable(), options_, &settings_, hasComment_ ? comment_.c_str() : nullptr);
    if (Base::IsSuccess(result))
        result = space->Commit();
    return Base::IsSuccess(result) ? result : FailUnreported(*temps, result);
}

ResultWord CmdSfxBase::OpenOutputVolume(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                                        const std::uint32_t* volume)
{
    return CreateVolume(name, folderFlag, handle, volume, true, Result::WriteFailure);
}

ResultWord CmdSfxBase::OnVolumeNaming(srnd::VolumeNamingRecord* record)
{
    if (!record)
        return Result::Success;
    return ApplyVolumeNaming(sourceDevice_, *record);
}
