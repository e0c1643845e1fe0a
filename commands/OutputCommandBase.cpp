/*
 * Shared groundwork for commands that write archives: device calls go to a target device that
 * works under temporary names, and each volume is registered for its later move to the final name.
 * Two formatters run side by side, one for temporary and one for final names, and SetVolumeNaming
 * gives both the same template so that a volume number fits in either. CreateVolume joins the
 * steps by registering the volume, asking about an existing file if wanted, and only then creating
 * it. The TempHandler holds the pending moves and removals, and FailUnreported applies them when a
 * job fails without having reported a result.
 */
#include "commands/OutputCommandBase.h"

#include "commands/ArchiveEventHandlerIntf.h"
#include "commands/ArchiveManager.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "platform/FileNames.h"
#include "platform/FolderHelpers.h"
#include "platform/PathParts.h"
#include "platform/PathTokenizer.h"

#include <windows.h>

#include <memory>

using Base::ResultWord;
namespace Result = Base::Result;
using Common::Helper::FormatInfo;
using Common::Helper::FormatPreset;

namespace {

// An ordinal comparison does not depend on the user's locale, so the same two names match on every
// system.
bool SameTextIgnoringCase(const std::wstring& a, const wchar_t* b)
{
    return ::CompareStringOrdinal(a.c_str(), -1, b, -1, TRUE) == CSTR_EQUAL;
}

} // namespace

OutputCommandBase::OutputCommandBase() = default;

OutputCommandBase::~OutputCommandBase()
{
    // The job's steps use the target device and the formatters below.
    WaitAndFinish();
}

ResultWord OutputCommandBase::Open(std::uint32_t item, std::uint32_t mode, std::uint32_t* handle)
{
    return targetDevice_.Open(item, mode, handle);
}

ResultWord OutputCommandBase::Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                                     const std::uint32_t* item)
{
    // Goes through OpenOutputVolume and not straight to the target device like the calls around
    // it, so creating a volume can involve more than plain I/O.
    return OpenOutputVolume(name, folderFlag, handle, item);
}

ResultWord OutputCommandBase::Close(std::uint32_t handle)
{
    return targetDevice_.Close(handle);
}

ResultWord OutputCommandBase::Read(std::uint32_t handle, void* buffer, std::uint32_t count, std::uint32_t* done)
{
    return targetDevice_.Read(handle, buffer, count, done);
}

ResultWord OutputCommandBase::Write(std::uint32_t handle, const void* data, std::uint32_t count, std::uint32_t* done)
{
    return targetDevice_.Write(handle, data, count, done);
}

ResultWord OutputCommandBase::Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                                   std::uint64_t* position)
{
    return targetDevice_.Seek(handle, distance, origin, position);
}

ResultWord OutputCommandBase::GetItemInfo(std::uint32_t handle, Common::DeviceItemInfo* info)
{
    return targetDevice_.GetItemInfo(handle, info);
}

ResultWord OutputCommandBase::SetItemInfo(std::uint32_t handle, const Common::DeviceItemInfo* info)
{
    return targetDevice_.SetItemInfo(handle, info);
}

std::wstring OutputCommandBase::SplitTargetName(const std::wstring& path, std::uint64_t splitSize)
{
    // Only a split archive with this extension is renamed: "a.kob" becomes "a.vol1.kob", as does
    // "a.KOB", while "a.exe" or a split size of 0 leaves the path as it is.
    if (splitSize == 0 || !SameTextIgnoringCase(GetExtension(path.c_str()), L".kob"))
        return path;
    std::wstring renamed = path;
    return ChangeExtension(renamed, L".vol1.kob");
}

ResultWord OutputCommandBase::ReportSourceGone(std::uint32_t phase)
{
    // The handler is given a phase-end record made up here, so it learns of the missing source in
    // the same form as any other job result.
    if (ArchiveEventHandlerIntf* handler = GetHandler()) {
        srnd::PhaseEndRecord record{phase, Result::FileNotFound};
        handler->OnJobResult(this, &record);
    }
    SetResult(Result::FileNotFound);
    return Result::FileNotFound;
}

ResultWord OutputCommandBase::CryptTypeFor(const FormatInfo& format, const std::wstring& password,
                                           std::int32_t cryptIndex, bool refuseWithoutMethods,
                                           std::int32_t& cryptType)
{
    // 0 stands for no encryption and is also what remains after a refusal. An empty password is
    // looked at first, so the index is then not checked at all.
    cryptType = 0;
    if (password.empty() || cryptIndex == -1)
        return Result::Success;
    const std::uint32_t methods = format.GetCryptInfoCount();
    // Without this flag a format that has no methods falls through to the range check, where any
    // index is refused as out of range.
    if (methods == 0 && refuseWithoutMethods)
        return kNoCryptMethods;
    // With two methods, 0 and 1 pass while 2 and -2 are refused; -1 was already accepted above as
    // no encryption.
    if (cryptIndex < 0 || static_cast<std::uint32_t>(cryptIndex) >= methods)
        return kCryptOutOfRange;
    cryptType = format.GetCryptInfo(static_cast<std::uint32_t>(cryptIndex)).GetType();
    return Result::Success;
}

srnd::WorkSpace* OutputCommandBase::OpenWorkSpace() const
{
    ArchiveManager* manager = GetManager();
    if (!manager)
        return nullptr;
    // A pending work space goes before the current one; the result is null when there is neither.
    return manager->GetPendingWorkSpace() ? manager->GetPendingWorkSpace() : manager->GetCurrentWorkSpace();
}

FormatInfo OutputCommandBase::FormatInfoAt(std::int32_t index) const
{
    ArchiveManager* manager = GetManager();
    srnd::Dezodora* engine = manager ? manager->GetEngine() : nullptr;
    // An empty FormatInfo stands in for a missing manager, a missing engine or a negative index,
    // so callers get an object in every case.
    if (!engine || index < 0)
        return FormatInfo();
    return engine->GetFormats().GetFormatInfo(index);
}

void OutputCommandBase::FillFromPreset(const FormatInfo& format, std::int32_t index, srnd::MethodSettings& settings)
{
    // An index outside the format's presets, such as -1, gives an empty preset and so ends in
    // "Store" with all parameters 0.
    const FormatPreset preset =
        index >= 0 && static_cast<std::uint32_t>(index) < format.GetPresetCount()
            ? format.GetPreset(static_cast<std::uint32_t>(index))
            : FormatPreset();
    if (preset.IsEmpty()) {
        settings.method = L"Store";
        settings.p5 = settings.level = settings.p3 = settings.p4 = 0;
        return;
    }
    const wchar_t* method = preset.GetMethodName();
    // A preset without a method name falls back to "Store" too, but keeps its own parameters.
    settings.method = method ? method : L"Store";
    settings.p5 = preset.GetBufferMode();
    settings.level = preset.GetCoderParam2();
    settings.p3 = preset.GetCoderParam0();
    settings.p4 = preset.GetCoderParam1();
}

void OutputCommandBase::UseFormat(const FormatInfo& format, std::int32_t preset, std::uint64_t volumeSize,
                                  std::uint32_t option30)
{
    options_.solid = 0;
    options_.volumeSize = volumeSize;
    options_.option30 = option30;
    // A null name is replaced because a std::wstring must not be assigned from a null pointer.
    options_.formatName = format.GetName() ? format.GetName() : L"";
    FillFromPreset(format, preset, settings_);
    // Keeps the index that was asked for, even when FillFromPreset had to fall back to "Store".
    settings_.presetIndex = preset;
}

void OutputCommandBase::SetVolumeNaming(const std::wstring& target, const wchar_t* volumeTemplate)
{
    targetNames_.SetSourceName(target.c_str());
    targetNames_.SetTemplate(volumeTemplate);
    Common::FileNameFormatter& temporaryNames = targetDevice_.GetNameFormatter();
    // The temporary formatter keeps its own source name and changes only its template. The name is
    // copied out first so that the setter is not handed the formatter's own text.
    const std::wstring own = temporaryNames.GetSourceName();
    temporaryNames.SetSourceName(own.c_str());
    temporaryNames.SetTemplate(volumeTemplate);
}

ResultWord OutputCommandBase::CreateTargetFolder(TempHandler& temps, const std::wstring& target)
{
    std::wstring folder = GetDirectoryPart(target.c_str());
    RemoveBackslash(folder);
    // Leaving early also means that nothing is registered, so a folder that was there before the
    // job is not removed when the job fails.
    if (folder.empty() || Base::DirectoryExists(folder.c_str()))
        return Result::Success;
    if (!CheckNewFolderNames(folder.c_str()))
        return Result::PathNotFound;

    // The topmost folder that is missing: walking up from the end, the one
    // below the deepest that exists.
    const PathTokenizer components(folder.c_str());
    std::wstring topmost = folder;
    // The search starts at the parent, since the folder itself is known to be missing. For
    // D:\a\b\c with only D:\a present, `topmost` moves up to D:\a\b and the loop stops at D:\a.
    for (int index = static_cast<int>(components.GetComponentCount()) - 2; index >= 0; --index) {
        const std::wstring above = components.GetPath(index);
        if (Base::DirectoryExists(above.c_str()))
            break;
        topmost = above;
    }
    ResultWord result = Base::CreateDirectoryTree(folder.c_str());
    // "Already exists" without a directory there means that something else, such as a file, holds
    // the name.
    if (result == Result::AlreadyExists && !Base::DirectoryExists(folder.c_str()))
        result = Result::PathNotFound;
    // Checked apart from `result`: if the tree was made only in part, its top was still created by
    // this call and has to be registered for removal on failure.
    if (Base::DirectoryExists(topmost.c_str())) {
        auto removal = std::make_unique<TempItem>(topmost, TempItem::kDelete, TempItem::kOnFailure);
        // The handler owns the item only once Add accepts it; otherwise the unique_ptr frees it.
        if (temps.Add(removal.get()))
            removal.release();
    }
    return result;
}

ResultWord OutputCommandBase::UseTemporaryOutput(TempHandler& temps, const std::wstring& target, int placement)
{
    const std::wstring temporary = temps.MakeTempPath(target, placement, TempItem::kReserveName);
    if (temporary.empty())
        return Result::PathNotFound;
    // Has to happen before volumes are registered, because RegisterVolume asks this device for
    // their temporary paths.
    targetDevice_.SetArchivePath(temporary.c_str());
    return Result::Success;
}

ResultWord OutputCommandBase::RegisterVolume(TempHandler& temps, const std::uint32_t* volume, std::wstring& finalPath)
{
    Base::PathString temporary;
    // Temporary and final path are built from the same volume number, and no number counts as 0
    // for the final name.
    const ResultWord named = targetDevice_.GetItemPath(temporary, volume);
    if (!Base::IsSuccess(named))
        return named;
    finalPath = targetNames_.FormatName(volume ? *volume : 0);
    if (temporary.IsEmpty() || finalPath.empty())
        return Result::PathNotFound;
    auto placing = std::make_unique<TempItem>(temporary.Get(), finalPath);
    // Only the volume that lands on the remembered path carries the expected size and write time;
    // the others are placed without that comparison.
    if (!expectedPath_.empty() && SameTextIgnoringCase(finalPath, expectedPath_.c_str()))
        placing->ExpectTarget(expectedSize_, expectedWrite_);
    if (!temps.Add(placing.get()))
        return Result::PathNotFound;
    placing.release();
    NoteVolumeWritten(volume);
    return Result::Success;
}

void OutputCommandBase::ExpectTargetUnchanged(const std::wstring& path)
{
    // Cleared first, so a target whose state cannot be read leaves no path behind and
    // RegisterVolume then sets no expectation.
    expectedPath_.clear();
    if (TempItem::ReadTargetState(path, expectedSize_, expectedWrite_))
        expectedPath_ = path;
}

void OutputCommandBase::NoteVolumeWritten(const std::uint32_t* volume)
{
    // The plug-ins keep the count of volumes they read, not of those they
    // write; placing the result needs it: a split job that wrote one volume
    // takes the plain archive name.
    const std::uint32_t count = (volume ? *volume : 0) + 1;
    // Volume numbers start at 0, so volume 2 means three were written. The highest count stays,
    // and coming back to an earlier volume does not lower it.
    if (count <= volumesWritten_)
        return;
    volumesWritten_ = count;
    if (srnd::WorkSpace* space = GetWorkSpace())
        space->GetArchiveInfo().SetVolumeCount(count);
}

ResultWord OutputCommandBase::AskAboutExistingVolume(const std::wstring& finalPath, ResultWord declined)
{
    if (overwriteAll_ || !Base::FileExists(finalPath.c_str()))
        return Result::Success;
    OverwriteFileQuestion question;
    question.path = finalPath.c_str();
    AskOverwriteFile(&question);
    // Cancel is examined first and wins over yes and all.
    if (question.cancel)
        return Result::Cancelled;
    // Kept for the following volumes, which are then no longer asked about.
    overwriteAll_ = question.all ? 1 : 0;
    // Nobody said yes: an existing file is never replaced unasked.
    if (!question.yes && !question.all)
        return declined;
    return Result::Success;
}

ResultWord OutputCommandBase::OnJobResult(srnd::PhaseEndRecord* record)
{
    // The end of the open phase is not the end of the job. Without a handler the flag stays unset,
    // which leaves the temporary items to FailUnreported.
    if (GetHandler() && record && record->phase != srnd::kPhaseOpen)
        resultApplied_ = true;
    return ArcCmdBase::OnJobResult(record);
}

ResultWord OutputCommandBase::FailUnreported(TempHandler& temps, ResultWord failure)
{
    // Acts at most once, and not after a reported result, so the temporary items are not applied
    // twice. The failure is passed through, which lets a caller return this call directly.
    if (!Base::IsSuccess(failure) && !resultApplied_) {
        resultApplied_ = true;
        temps.ApplyAll(failure);
    }
    return failure;
}

ResultWord OutputCommandBase::ApplyVolumeNaming(ArchiveDevice& device, const srnd::VolumeNamingRecord& record)
{
    Common::FileNameFormatter& names = device.GetNameFormatter();
    // Only the template comes from the record; the source name is put back as it was.
    const std::wstring source = names.GetSourceName();
    names.SetSourceName(source.c_str());
    names.SetTemplate(record.nameTemplate);
    device.SetFirstOpen(record.detecting);
    return Result::Success;
}

ResultWord OutputCommandBase::CreateVolume(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                                           const std::uint32_t* volume, bool ask, ResultWord declined)
{
    std::wstring finalPath;
    // Comes before the question because it works out the final path that the question shows.
    const ResultWord registered = RegisterVolume(GetTempHandler(), volume, finalPath);
    if (!Base::IsSuccess(registered))
        return registered;
    if (ask) {
        const ResultWord asked = AskAboutExistingVolume(finalPath, declined);
        if (!Base::IsSuccess(asked))
            return asked;
    }
    // Reached only after registration and any question succeeded, so a declined volume is not
    // created on the device.
    return targetDevice_.Create(name, folderFlag, handle, volume);
}
