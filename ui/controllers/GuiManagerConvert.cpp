// Writing the open archive into a new file: another format, split into
// volumes, merged from volumes, re-encrypted or with a new comment. A gzip
// or bzip2 target holds one stream: the archive becomes a tar in a work
// folder of its own first, and the tar is then compressed into the target.

#include "ui/controllers/GuiManager.h"
#include "ui/controllers/GuiManagerShared.h"

#include "app/Mediator.h"
#include "commands/ArchiveDevice.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "platform/PathParts.h"
#include "platform/ShellServices.h"
#include "ui/controllers/InnerTar.h"
#include "ui/controllers/VirtualNameSpace.h"

#include <shellapi.h>

#include <optional>
#include <set>

namespace GUI {

namespace {

// Rewrites the open archive through one method, ConvertArchive; the three shorter public methods
// only fill in its arguments. It sends gzip and bzip2 targets to ConvertThroughTar and the rest to
// ConvertCore, then reopens what was written. Both routes start a command, check it, dispatch it
// and read its result before calling Finish; a command that started but is refused by a check gets
// MarkNotRun first. The archive manager's volume names carry the output path back to
// ConvertArchive, so they must be set or cleared before the job runs. A pushed command kind has to
// be popped on each way out.
constexpr unsigned short kQuietDeleteFlags = FOF_SILENT | FOF_NOCONFIRMATION;
// FOF_ALLOWUNDO sends the files to the Recycle Bin, so a replaced source archive can be brought
// back; the quiet flags above delete work files outright.
constexpr unsigned short kRecycleFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO;
// The data is more than the target format can hold.
constexpr Base::ResultWord kSizeBeyondFormat = 0x64040400;

// Null while there is no archive manager or no engine, so callers test the pointer before they
// look up a format.
Common::Format::Collection* Formats()
{
    ArchiveManager* archives = Archives();
    return archives && archives->GetEngine() ? &archives->GetEngine()->GetFormats() : nullptr;
}

std::int32_t FindFormat(const wchar_t* name)
{
    Common::Format::Collection* formats = Formats();
    return formats ? formats->FindByName(name) : -1;
}

// The bzip2 plug-in names its format "bzip2"; "bzip" is the older name.
bool IsSingleStreamFormat(std::int32_t format)
{
    // FindFormat gives -1 without an engine. Without this test a format of -1 would equal that -1
    // and be sent through the tar route.
    if (format < 0)
        return false;
    return format == FindFormat(L"gzip") || format == FindFormat(L"bzip") || format == FindFormat(L"bzip2");
}

// A negative format gives -1 and never reaches GetFormatInfo as an index.
std::int32_t DefaultPresetOf(std::int32_t format)
{
    Common::Format::Collection* formats = Formats();
    return formats && format >= 0 ? formats->GetFormatInfo(format).GetDefaultPreset() : -1;
}

// Goes from the shown work space's format name back to an index, because the convert requests
// carry indexes. The result is -1 when nothing is shown or the format has no name.
std::int32_t OpenArchiveFormat()
{
    srnd::WorkSpace* space = ShownSpace();
    const wchar_t* name = space ? space->GetFormatInfo().GetName() : nullptr;
    return name ? FindFormat(name) : -1;
}

// One of the files the open archive is read from.
bool IsVolumeOfOpenArchive(const std::wstring& path)
{
    ArchiveManager* archives = Archives();
    const auto* device = archives ? dynamic_cast<ArchiveDevice*>(archives->GetCurrentArchiveDevice()) : nullptr;
    // A current device that is not an ArchiveDevice has no volume list, so only the archive's own
    // path can match.
    if (!device)
        return archives && SameText(path, archives->GetCurrentArchivePath());
    for (const std::wstring& volume : device->GetExistingVolumeNames()) {
        if (SameText(volume, path))
            return true;
    }
    return false;
}

std::wstring OpenArchiveComment()
{
    srnd::WorkSpace* space = ShownSpace();
    const wchar_t* comment = space ? space->GetArchiveInfo().GetComment() : nullptr;
    return comment ? comment : L"";
}

} // namespace

Base::ResultWord Manager::ConvertArchive(const std::wstring& target, std::int32_t format, std::int32_t preset,
                                         const wchar_t* password, std::int32_t cryptMethod, std::uint64_t splitSize,
                                         const wchar_t* comment, bool deleteSource, bool passwordSupplied)
{
    BeginCommand(true);
    CreateProgressDialogs();
    ArchiveManager* archives = Archives();
    // Taken before the job runs, because the job changes the manager's volume names and a
    // cancelled or oversized conversion has to come back to this archive.
    const std::wstring oldPath = GetOpenArchivePath();
    std::vector<std::wstring> oldVolumes;
    if (const auto* device = archives ? dynamic_cast<ArchiveDevice*>(archives->GetCurrentArchiveDevice()) : nullptr) {
        for (const std::wstring& volume : device->GetExistingVolumeNames()) {
            // An archive rewritten in place has its own path as target. Leaving that path out
            // keeps deleteSource from recycling the file that was just written.
            if (!SameText(volume, target))
                oldVolumes.push_back(volume);
        }
    }

    // The tar route gets no preset, password or split size; it takes the default preset of the
    // target format itself.
    const bool throughTar = IsSingleStreamFormat(format);
    Base::ResultWord result = throughTar
        ? ConvertThroughTar(target, format, comment)
        : ConvertCore(target, format, preset, password, cryptMethod, splitSize, comment, passwordSupplied);

    if (Base::IsSuccess(result)) {
        // The sources go only after the new archive was written successfully, and before it is
        // opened.
        if (deleteSource) {
            for (const std::wstring& volume : oldVolumes)
                ShellDelete(volume.c_str(), kRecycleFlags);
        }
        // A code page picked for the old archive's names need not suit the new one, so the choice
        // goes back to automatic before the file is opened.
        GetLanguages().SetChosenCodePage(-1);
        SetEntryCodePageFlag(kCodePageAutomatic);
        // The manager's first volume name is used instead of target because a split output has
        // another name: for target "a.kob" it is "a.vol1.kob".
        const std::wstring written =
            archives && !archives->GetVolumeNames().empty() ? archives->GetVolumeNames().front() : std::wstring();
        result = OpenArchiveFile(written, nullptr, 0);
    }
    // The tar route may have replaced the manager's volume names by the time it is cancelled, so
    // the old archive is opened again. The result from here on is that of the reopening.
    if (result == Base::Result::Cancelled && throughTar)
        result = OpenArchiveFile(oldPath, nullptr, 0);
    EndCommand(result, false);

    // The old archive comes back in a second command of its own. The outcome of that opening goes
    // to EndCommand only, so the caller still receives the size error.
    if (result == kSizeBeyondFormat) {
        BeginCommand(true);
        CreateProgressDialogs();
        EndCommand(OpenArchiveFile(oldPath, nullptr, 0), false);
    }
    return result;
}

// Re-encrypts in place: path, format and comment are those of the open archive, and only the
// password and method are new. The comment must be passed along, or the rewritten archive would be
// requested with none.
Base::ResultWord Manager::ConvertOpenArchive(const wchar_t* password, std::int32_t cryptMethod)
{
    ArchiveManager* archives = Archives();
    const std::wstring path = archives ? archives->GetCurrentArchivePath() : std::wstring();
    const std::int32_t format = OpenArchiveFormat();
    const std::wstring comment = OpenArchiveComment();
    return ConvertArchive(path, format, DefaultPresetOf(format), password, cryptMethod, 0, comment.c_str(), false,
                          false);
}

// Works like ConvertOpenArchive, except that the comment comes from the caller. With a null
// comment ConvertCore leaves request.comment unassigned, while an empty string is assigned.
Base::ResultWord Manager::RewriteArchive(std::int32_t cryptMethod, const wchar_t* password, const wchar_t* comment)
{
    ArchiveManager* archives = Archives();
    const std::wstring path = archives ? archives->GetCurrentArchivePath() : std::wstring();
    const std::int32_t format = OpenArchiveFormat();
    return ConvertArchive(path, format, DefaultPresetOf(format), password, cryptMethod, 0, comment, false, false);
}

// The empty password comes with passwordSupplied set, which ConvertCore hands on as
// writeWithCurrentPassword. The source archive is kept.
Base::ResultWord Manager::SaveArchiveAs(const std::wstring& formatName, const std::wstring& target)
{
    const std::int32_t format = FindFormat(formatName.c_str());
    const std::wstring comment = OpenArchiveComment();
    return ConvertArchive(target, format, DefaultPresetOf(format), L"", 0, 0, comment.c_str(), false, true);
}

Base::ResultWord Manager::ConvertCore(const std::wstring& target, std::int32_t format, std::int32_t preset,
                                      const wchar_t* password, std::int32_t cryptMethod, std::uint64_t splitSize,
                                      const wchar_t* comment, bool passwordSupplied)
{
    PushCommandKind(kCommandConvertOther);
    ArchiveManager* archives = Archives();
    Base::ResultWord result;
    {
        CmdConvert command;
        CmdConvertBase::Request request;
        request.targetPath = target;
        request.formatIndex = format;
        request.presetIndex = preset;
        request.password = password ? password : L"";
        request.cryptIndex = cryptMethod;
        request.splitSize = splitSize;
        if (comment)
            request.comment = std::wstring(comment);
        request.writeWithCurrentPassword = passwordSupplied;
        result = command.Start(request);
        // After Start the command's text is the path that will really be written, which can differ
        // from target when the output is split.
        const std::wstring output = command.GetText();
        std::wstring folder = output;
        currentTargetFolder = StripFileName(folder);
        // The first volume of a split takes a name of its own ("a.kob" is
        // written as "a.vol1.kob"). When that name is one of the archive's
        // own volumes the job would write over the files it reads, and the
        // source volumes recycled after it would be the new ones: refused
        // before anything is asked or written.
        if (Base::IsSuccess(result) && splitSize != 0 && !SameText(output, target) && IsVolumeOfOpenArchive(output)) {
            // Start has succeeded here, so the command must be marked before the shared failure
            // branch below finishes it.
            command.MarkNotRun();
            result = Base::Result::AlreadyExists;
        }
        if (!Base::IsSuccess(result)) {
            AddActivityEntry(result, target);
            command.Finish();
            PopCommandKind(kCommandConvertOther);
            return result;
        }
        // -1 stands for the automatic choice. The command receives it unchanged, while the name
        // check below needs a real code page.
        const std::int32_t chosen = GetLanguages().GetChosenCodePage();
        command.SetCodePage(chosen);

        // The automatic choice measures names as the system's code page writes them.
        srnd::WorkSpace* space = ShownSpace();
        std::vector<std::uint32_t> tooLong;
        const std::uint32_t page = chosen == -1 ? GetSystemCodePage() : static_cast<std::uint32_t>(chosen);
        // A true return is taken to mean at least one index in tooLong, as front() is read without
        // a test. The first such name is kept in currentName, since the returned code cannot carry
        // it.
        if (space && space->FindNamesTooLong(page, srnd::kLimitOfTargetFormat, tooLong)) {
            const wchar_t* name = space->GetFileList().GetAt(tooLong.front()).GetPath();
            currentName = name ? name : L"";
            command.MarkNotRun();
            command.Finish();
            PopCommandKind(kCommandConvertOther);
            return Base::Result::NameClash;
        }

        // The packed size is unknown before the job has run, so the sum of the original sizes
        // stands in for it in both the disk space and the format check.
        const std::uint64_t total = SumOriginalSizes(space);
        if (!command.GetText().empty()) {
            result = CheckFreeDiskSpace(command.GetText(), total);
            if (!Base::IsSuccess(result)) {
                AddActivityEntry(result, std::wstring());
                command.MarkNotRun();
                command.Finish();
                PopCommandKind(kCommandConvertOther);
                return result;
            }
        }
        result = CheckArchiveFitsFormat(format, total, false);
        if (!Base::IsSuccess(result)) {
            AddActivityEntry(result, std::wstring());
            command.MarkNotRun();
            command.Finish();
            PopCommandKind(kCommandConvertOther);
            return result;
        }
        // The command can hold a failure of its own although the checks passed. It is then not
        // dispatched, and that failure is read as the result below.
        if (Base::IsSuccess(command.GetResult())) {
            // Must be in place before ConvertArchive looks for the written file, as it opens the
            // manager's first volume name.
            if (archives)
                archives->SetVolumeName(-1, command.GetText());
            DispatchAndWait(command);
        }
        result = command.GetResult();
        command.Finish();
    }
    PopCommandKind(kCommandConvertOther);
    return result;
}

// Works in two stages: CmdConvert writes the open archive as a tar, then CompressFiles packs that
// one file into target. The comment goes into the tar request only. There is a single return, so
// the stage flags, work folder and command kind are always put back.
Base::ResultWord Manager::ConvertThroughTar(const std::wstring& target, std::int32_t format, const wchar_t* comment)
{
    PushCommandKind(kCommandConvert);
    batchSize += 1;
    ArchiveManager* archives = Archives();
    const std::int32_t tarFormat = FindFormat(L"tar");
    const InnerTarPlace place = MakeInnerTarPlace(target);
    multiStageFlags = 5;
    // Stands as the result when no place for the tar could be made and Start is therefore never
    // called.
    Base::ResultWord result = Base::Result::PathNotFound;
    bool checksFailed = false;
    {
        CmdConvert command;
        if (!place.tarPath.empty()) {
            CmdConvertBase::Request request;
            request.targetPath = place.tarPath;
            request.formatIndex = tarFormat;
            request.presetIndex = DefaultPresetOf(tarFormat);
            request.cryptIndex = 0;
            if (comment)
                request.comment = std::wstring(comment);
            result = command.Start(request);
        }
        if (!Base::IsSuccess(result)) {
            AddActivityEntry(result, target);
        } else {
            command.SetCodePage(GetLanguages().GetChosenCodePage());
            const std::uint64_t total = SumOriginalSizes(ShownSpace());
            result = CheckFreeDiskSpace(place.tarPath, total);
            // The same data passes through both formats, so it has to fit the limits of the target
            // as well as those of the tar. The first failure decides the result.
            if (Base::IsSuccess(result))
                result = CheckArchiveFitsFormat(format, total, false);
            if (Base::IsSuccess(result))
                result = CheckArchiveFitsFormat(tarFormat, total, false);
            if (!Base::IsSuccess(result)) {
                checksFailed = true;
                AddActivityEntry(result, std::wstring());
                command.MarkNotRun();
            } else if (Base::IsSuccess(command.GetResult())) {
                DispatchAndWait(command);
                result = command.GetResult();
            } else {
                result = command.GetResult();
            }
        }
        command.Finish();
    }

    if (Base::IsSuccess(result) && !checksFailed) {
        multiStageFlags = 2;
        VirtualNameSpace root;
        auto* node = new VirtualNameSpace(&root, place.tarPath, 0, nullptr);
        // The tree keeps the node only if AddChild succeeds; otherwise it still belongs to this
        // method and is deleted here. The root lives on the stack and must outlast CompressFiles,
        // which reads it through request.sources.
        if (!Base::IsSuccess(BaseNameSpace::AddChild(node, &root)))
            delete node;
        CompressRequest request;
        request.targetPath = target;
        request.format = format;
        request.preset = DefaultPresetOf(format);
        request.sources = &root;
        request.deleteOriginals = 1;
        request.cryptMethod = 0;
        request.threads = 0;
        // Drops names left from the first stage or the source archive, so that ConvertArchive
        // cannot reopen one of them in place of the new target.
        if (archives)
            archives->ClearVolumeNames();
        result = CompressFiles(request);
    }
    multiStageFlags = 0;
    // Runs after success, failure and cancel alike, so a tar left by a broken second stage goes
    // with its folder.
    if (!place.workFolder.empty())
        ShellDelete(place.workFolder.c_str(), kQuietDeleteFlags);
    PopCommandKind(kCommandConvert);
    return result;
}

} // namespace GUI
