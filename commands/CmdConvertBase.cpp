/*
 * Writes the open archive anew with other settings. Start checks that the source file still
 * exists, turns the request into a target name, format, encryption and comment, and then starts
 * the command. Prepare sends the output to a temporary place and opens it on the job's work space,
 * and Execute commits it. Prepare reads what Start stored in members, so everything is set before
 * ArcCmdBase::Start.
 */
#include "commands/CmdConvertBase.h"

#include "commands/ArchiveManager.h"
#include "engine/WorkSpace.h"
#include "platform/FolderHelpers.h"

#include <windows.h>

using Base::ResultWord;
namespace Result = Base::Result;
using Common::Helper::FormatInfo;

CmdConvertBase::CmdConvertBase() = default;

CmdConvertBase::~CmdConvertBase()
{
    // The job uses comment_ and the overrides of this class, so it has to end before either is
    // gone.
    WaitAndFinish();
}

void CmdConvertBase::GetWorkSpaceNeeds(int& own, int& copyCurrent)
{
    own = 1;
    copyCurrent = 1;
}

ResultWord CmdConvertBase::Start(const Request& request)
{
    // Cleared ahead of the early returns, so that a start that fails keeps no value from an
    // earlier one; the request's value is set further down.
    SetWriteWithCurrentPassword(false);
    overwriteAll_ = 0;
    ArchiveManager* manager = GetManager();
    const std::wstring current = manager ? manager->GetCurrentArchivePath() : std::wstring();
    if (current.empty() || !Base::FileExists(current.c_str()))
        return ReportSourceGone(srnd::kPhaseConvert);

    const std::wstring target = SplitTargetName(request.targetPath, request.splitSize);
    SetTargetPath(target);
    const FormatInfo format = FormatInfoAt(request.formatIndex);
    SetVolumeNaming(target, format.GetVolumeNameTemplate());

    UseFormat(format, request.presetIndex, request.splitSize, 0);

    const ResultWord crypt = CryptTypeFor(format, request.password, request.cryptIndex, false, settings_.cryptType);
    if (!Base::IsSuccess(crypt)) {
        SetResult(crypt);
        return crypt;
    }

    // hasComment_ tells an empty comment from none: an empty one in the request still counts as
    // given and reaches the engine as "", while with none here or in the open archive Prepare
    // passes null.
    hasComment_ = request.comment.has_value();
    comment_ = request.comment.value_or(std::wstring());
    srnd::WorkSpace* open = OpenWorkSpace();
    if (!hasComment_ && open) {
        const wchar_t* kept = open->GetPrimaryArchive().GetComment();
        if (kept) {
            comment_ = kept;
            hasComment_ = true;
        }
    }

    SetDefaultWritePassword(request.password);
    SetWriteWithCurrentPassword(request.writeWithCurrentPassword);
    // Depends on the cryptType that CryptTypeFor stored above: the flag with type 0 gives 1, any
    // other type gives 0.
    settings_.keepSourceCrypt = request.writeWithCurrentPassword && settings_.cryptType == 0 ? 1 : 0;
    return ArcCmdBase::Start();
}

ResultWord CmdConvertBase::Prepare(ArchiveManager*, TempHandler* temps, srnd::WorkSpace* space)
{
    ResetJobState();
    if (!temps || !space)
        return Result::BadArgument;
    const std::wstring target = GetText();
    ResultWord result = CreateTargetFolder(*temps, target);
    if (Base::IsSuccess(result))
        result = UseTemporaryOutput(*temps, target, 1);
    if (Base::IsSuccess(result))
        result = space->BeginOutput(*GetCallbackTable(), options_, &settings_, hasComment_ ? comment_.c_str() : nullptr);
    // Each step runs only if the one before succeeded, so result holds the first failure.
    return Base::IsSuccess(result) ? result : FailUnreported(*temps, result);
}

ResultWord CmdConvertBase::Execute(ArchiveManager*, TempHandler* temps, srnd::WorkSpace* space)
{
    if (!temps || !space)
        return Result::BadArgument;
    const ResultWord result = space->Commit();
    return Base::IsSuccess(result) ? result : FailUnreported(*temps, result);
}

ResultWord CmdConvertBase::OpenOutputVolume(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                                            const std::uint32_t* volume)
{
    // The open archive written anew under its own name (a new password or
    // comment for all of it) replaces the file the user chose to rewrite:
    // asking whether to overwrite it makes no sense, and a "no" would leave
    // the job with nothing to do.
    ArchiveManager* manager = GetManager();
    const std::wstring current = manager ? manager->GetCurrentArchivePath() : std::wstring();
    // Letter case is ignored: C:\a.zip written as c:\A.ZIP is the same file, so volume 0 is not
    // asked about, but volume 1 is.
    const bool intoItself = volume && *volume == 0 && !current.empty() &&
                            ::CompareStringOrdinal(GetText().c_str(), -1, current.c_str(), -1, TRUE) == CSTR_EQUAL;
    return CreateVolume(name, folderFlag, handle, volume, volume != nullptr && !intoItself, Result::WriteFailure);
}
