// The compression, mail and add words of the shell-command mode: a new
// archive from the new-archive dialog, one in the default format under the
// request's name, one archive per source, the sources (or a new archive of
// them) handed to the mail client, and the sources added to an archive. The
// compress core follows the main window's: a gzip or bzip2 target is made
// from a tar in a work folder of its own; a target too large or with too
// many entries for its format is written as KOB after a warning.

#include "ui/controllers/ContextManager.h"

#include "app/EnvironmentManager.h"
#include "app/EnvironmentStorage.h"
#include "app/HandOvers.h"
#include "app/Mediator.h"
#include "app/MediatorUtilities.h"
#include "app/OptionTable.h"
#include "app/VySTS.h"
#include "commands/ArchiveManager.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "platform/DisplayText.h"
#include "platform/FileNames.h"
#include "platform/MessageFormatter.h"
#include "platform/PathParts.h"
#include "platform/ResourceText.h"
#include "platform/ShellServices.h"
#include "resources/ContextCompressIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/CompressRequests.h"
#include "ui/controllers/GuiManagerShared.h"
#include "ui/controllers/InnerTar.h"
#include "ui/controllers/ModeCommands.h"
#include "ui/controllers/SfxBuildRequest.h"
#include "ui/controllers/VirtualNameSpace.h"
#include "ui/controllers/WorkSpaceAdder.h"
#include "ui/controllers/WorkSpaceAdderRequest.h"
#include "ui/dialogs/ModalWaitDlg.h"
#include "ui/dialogs/NewArchiveDlg.h"
#include "ui/dialogs/ProcessingDlg.h"
#include "ui/mainwindow/DummyFrame.h"

#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <memory>

namespace Context {

namespace {

constexpr int kTaskCompress = 1;
// No undo flag is among these, and the shell shows neither progress nor a question, so they suit
// only files this code made itself, such as the tar's work folder.
constexpr unsigned short kQuietDeleteFlags = FOF_SILENT | FOF_NOCONFIRMATION;
constexpr Base::ResultWord kSfxTooLarge = 0x64040C00;
// This result and the next are the two format-check failures that CompressFiles answers by
// switching the job to KOB. Any other failure of those checks stops the job.
constexpr Base::ResultWord kSizeBeyondFormat = 0x64040400;
constexpr Base::ResultWord kTooManyEntries = 0x64040F00;
constexpr std::uint32_t kAddCapability = 0x10;
constexpr std::uint64_t kFourGiB = 0x100000000ull;

// The seams live in one static object made on first use and are handed out by reference, so what a
// test sets here holds for every later compress until it is set back.
Manager::CompressSeams& TheCompressSeams()
{
    static Manager::CompressSeams seams;
    return seams;
}

// Null while there is no archive manager or it has no engine, so each caller tests the pointer
// before it looks up a format.
Common::Format::Collection* Formats()
{
    ArchiveManager* archives = GUI::Archives();
    return archives && archives->GetEngine() ? &archives->GetEngine()->GetFormats() : nullptr;
}

// Gives -1 when there is no format collection. The callers treat a negative index as no format and
// must not pass it to GetFormatInfo.
std::int32_t FindFormat(const wchar_t* name)
{
    Common::Format::Collection* formats = Formats();
    return formats ? formats->FindByName(name) : -1;
}

// The bzip2 plug-in names its format "bzip2"; "bzip" is the older name.
bool IsSingleStreamFormat(std::int32_t format)
{
    // The test for a negative index comes first because FindFormat itself can give -1. Without it
    // an unknown format would equal a missing plug-in's -1 and be sent through the tar stages.
    return format >= 0 &&
        (format == FindFormat(L"gzip") || format == FindFormat(L"bzip") || format == FindFormat(L"bzip2"));
}

std::uint32_t Processors()
{
    if (TheCompressSeams().processors)
        return TheCompressSeams().processors;
    return ProcessorCount();
}

std::wstring DefaultFormatName()
{
    // Without settings the name falls back to ZIP. The name is used both for finding the format
    // and, in lower case, as the extension in CompressEach.
    EnvironmentManager* settings = GUI::Settings();
    return settings ? settings->GetStorage().GetDefaultFormatName() : std::wstring(L"ZIP");
}

// A path that is missing, unreadable or a folder counts as 0 bytes, so the size checks for a new
// archive see just the sources, while an existing target adds its present size.
std::uint64_t FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data {};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. A
    // high half of 1 and a low half of 5 give 4294967301.
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::uint32_t EntryCount(srnd::WorkSpace* space)
{
    return space ? space->GetFileList().GetCount() : 0;
}

// The sources added to the command behind a wait dialog owned by the
// processing dialog: a tree when given, else the paths. The adding's result,
// or 3840 when the user closed the dialog first.
Base::ResultWord AddSourcesWhileWaiting(CWnd* owner, CmdModify& command, VirtualNameSpace* tree,
                                        const std::vector<std::wstring>* paths)
{
    ModalWaitDlg wait(owner);
    WorkSpaceAdderRequest request;
    request.target = &command;
    request.node = tree;
    // A tree takes precedence over the paths. The second stage of a tar compress relies on this:
    // it passes a tree with the tar, and the request's own sources in the paths are ignored.
    request.files = tree ? nullptr : paths;
    wait.StartJob(new WorkSpaceAdder, request);
    const INT_PTR answer = wait.DoModal();
    // A failure of the job is reported ahead of the dialog's answer, so closing the dialog does
    // not hide why the adding failed. Cancelled is given only when the job itself reports success
    // but the dialog did not end with IDOK.
    if (!Base::IsSuccess(wait.result))
        return wait.result;
    return answer == IDOK ? wait.result : Base::Result::Cancelled;
}

} // namespace

Manager::CompressSeams& Manager::CompressSeamsForTesting()
{
    return TheCompressSeams();
}

// Fills every field set below from the default format, but writes the thread count for ZIP alone.
// Callers therefore set threads to 1 before the call.
void Manager::MakeDefaultCompressRequest(const std::wstring& archivePath, CompressRequest& request)
{
    std::wstring name = DefaultFormatName();
    request.targetPath = archivePath;
    request.format = FindFormat(name.c_str());
    // A default whose plug-in only reads (a setting of an older version)
    // would fail every compress: ZIP writes instead.
    if (Common::Format::Collection* formats = Formats(); formats && request.format >= 0 &&
        !(formats->GetFormatInfo(request.format).GetCapabilities() & Common::Helper::FormatInfo::kCanCreate)) {
        name = L"ZIP";
        request.format = FindFormat(name.c_str());
    }
    // The preset stays -1 when the format was not found; otherwise the format's own default
    // replaces it. This must follow the ZIP fallback above, or the preset would belong to the
    // format that was given up.
    request.preset = -1;
    if (Common::Format::Collection* formats = Formats()) {
        if (request.format >= 0)
            request.preset = formats->GetFormatInfo(request.format).GetDefaultPreset();
    }
    request.splitSize = 0;
    request.password.clear();
    request.cryptMethod = 0;
    // With no tree, CompressFiles takes its sources from sources_, or the single one at eachIndex_
    // for one archive per source.
    request.sources = nullptr;
    request.deleteOriginals = 0;
    request.solid = 0;
    // The name is compared after the fallback, so a default replaced by ZIP also gets the
    // processor count. Case is ignored; for any other format the caller's value stands.
    if (::CompareStringOrdinal(name.c_str(), -1, L"zip", -1, TRUE) == CSTR_EQUAL)
        request.threads = static_cast<std::int32_t>(Processors());
}

// The entry for every compress word: gzip and bzip2 hold one stream, so their sources are first
// packed into a tar, and any other format goes straight to CompressFiles. The second-path flag is
// set or cleared on each run so that it does not carry over from the one before.
Base::ResultWord Manager::RunCompress(CompressRequest& request)
{
    const DWORD started = ::GetTickCount();
    ArchiveManager* archives = GUI::Archives();
    Base::ResultWord result;
    if (IsSingleStreamFormat(request.format)) {
        if (archives)
            archives->SetSecondPathFlag(true);
        result = CompressThroughTar(request);
    } else {
        if (archives)
            archives->SetSecondPathFlag(false);
        result = CompressFiles(request, 0, nullptr);
    }
    // The text takes at most 63 characters with both numbers at full width and the terminator, so
    // 96 is enough. The unsigned tick difference stays right across a wrap of the counter: from
    // 0xFFFFFFF0 to 0x10 is 32 ms.
    wchar_t line[96];
    std::swprintf(line, 96, L"compression : %d core, elapsed time : %d ms\n", static_cast<int>(request.threads),
                  static_cast<int>(::GetTickCount() - started));
    ::OutputDebugStringW(line);
    return result;
}

Base::ResultWord Manager::CompressFiles(CompressRequest& request, std::uint64_t overhead, SfxBuildRequest* sfx)
{
    // Each return below must be matched by a PopCommandKind of the same kind, the early ones
    // included, or later code would see a compress still running.
    PushCommandKind(kCommandCompress);
    ArchiveManager* archives = GUI::Archives();
    ProcessingDlg* processing = GetProcessingDialog();
    // The processing dialog owns the wait dialog when it has a window; otherwise the hidden frame
    // does, so the wait dialog still has an owner on the right monitor.
    CWnd* owner = processing && processing->GetSafeHwnd() ? static_cast<CWnd*>(processing) : frame_;
    Base::ResultWord result;
    {
        CmdModify command;
        // Sources an earlier job recorded and did not remove are not this job's.
        TakeSourcesToRemove();
        CmdModifyBase::CompressRequest start;
        start.targetPath = request.targetPath;
        start.expectedCount = request.sources ? request.sources->CountLeaves() : 0;
        start.formatIndex = request.format;
        start.presetIndex = request.preset;
        start.password = request.password;
        start.cryptIndex = request.cryptMethod;
        start.optionWord = request.deleteOriginals;
        start.splitSize = request.splitSize;
        start.solid = request.solid;
        start.option30 = static_cast<std::uint32_t>(overhead);
        // A thread count of zero or less becomes 1.
        start.lastWord = static_cast<std::uint32_t>(request.threads > 0 ? request.threads : 1);
        result = command.StartCompress(start);
        if (!Base::IsSuccess(result)) {
            AddActivityEntry(result, request.targetPath);
            command.Finish();
            PopCommandKind(kCommandCompress);
            return result;
        }
        std::wstring folder = request.targetPath;
        currentTargetFolder = StripFileName(folder);
        command.SetCodePage(GetLanguages().GetChosenCodePage());
        command.SetOwnerWindow(frame_ ? frame_->GetSafeHwnd() : nullptr);
        if (sfx) {
            command.SetSfxRequest(sfx, true);
            sfx->source = command.GetText();
        }

        // CompressThroughTar sets the flags to 5 (binary 101) for the tar, which leaves bit 2
        // clear, and to 2 for the gzip or bzip2 stage, which sets it. A plain compress runs with 0
        // and counts as a first stage.
        const bool secondStage = (multiStageFlags & 2u) != 0;
        if (Base::IsSuccess(command.GetResult())) {
            // The index of the last volume name: 2 for three names, and -1 for an empty list or no
            // archive manager.
            auto lastName = [&] {
                return archives ? static_cast<std::int32_t>(archives->GetVolumeNames().size()) - 1 : -1;
            };
            // The second stage writes its archive's name over the last entry, while a first stage
            // passes -1.
            if (archives)
                archives->SetVolumeName(secondStage ? lastName() : -1, command.GetText());
            // The job sources: every source of the request, or for one
            // archive per source only the one being compressed.
            std::vector<std::wstring> paths = sources_;
            // CompressEach sets eachIndex_ before it starts a compress. An index past the end
            // gives an empty list instead of reading beyond the vector.
            const std::vector<CommandKind> kinds = GetCommandKinds();
            if (!kinds.empty() && kinds.front() == kShellCompressEach)
                paths = eachIndex_ < sources_.size() ? std::vector<std::wstring> {sources_[eachIndex_]}
                                                    : std::vector<std::wstring>();
            const Base::ResultWord added = AddSourcesWhileWaiting(owner, command, request.sources, &paths);
            Base::ResultWord stop = Base::Result::Success;
            // After a failed or cancelled adding, the recorded sources are dropped so that no
            // later job removes them. MarkNotRun is called only while the command has no failure
            // of its own, which keeps the first reason; the result is then read below as usual.
            if (!Base::IsSuccess(added)) {
                TakeSourcesToRemove();
                if (Base::IsSuccess(command.GetResult()))
                    command.MarkNotRun();
            } else {
                // The sum of the uncompressed sizes stands in for the archive's size, which is not
                // known before the job runs, so the checks below err on the side of caution for
                // data that shrinks.
                const std::uint64_t total = GUI::SumOriginalSizes(command.GetWorkSpace());
                const std::uint32_t count = EntryCount(command.GetWorkSpace());
                stop = CheckFreeDiskSpace(request.targetPath, total);
                // A self-extractor in one piece must stay below 4 GiB. An overhead of 1048576 and
                // sources of 4294000000 bytes make 4295048576, more than 4294967295, and are
                // refused; with a split size below 4 GiB the test is skipped.
                if (Base::IsSuccess(stop) && overhead != 0 && (request.splitSize == 0 || request.splitSize >= kFourGiB) &&
                    overhead + total > 0xFFFFFFFFull)
                    stop = kSfxTooLarge;
                if (Base::IsSuccess(stop)) {
                    // The number of entries is checked only when the size fits, so a job that
                    // breaks both limits shows one warning, the one about the size.
                    Base::ResultWord fits = CheckArchiveFitsFormat(request.format, FileSize(request.targetPath) + total, true);
                    if (Base::IsSuccess(fits))
                        fits = CheckEntryCountFitsFormat(request.format, count);
                    if (fits == kSizeBeyondFormat || fits == kTooManyEntries) {
                        std::wstring text;
                        Common::Format::Collection* formats = Formats();
                        if (fits == kSizeBeyondFormat) {
                            const std::uint64_t limit =
                                formats ? static_cast<std::uint64_t>(formats->GetFormatInfo(request.format).GetMaxArchiveSize()) : 0;
                            // Turns the largest allowed size into whole GiB: 4294967295 plus 1 is
                            // 4294967296, which shifted by 30 gives 4. Without the added 1 the
                            // text would say 3.
                            text = FormatMessageArgs(Base::LoadResourceText(IDS_CONTEXT_KOB_FOR_SIZE).c_str(),
                                                     static_cast<int>((limit + 1) >> 30));
                        } else {
                            std::wstring limit;
                            FormatThousands(limit, formats ? formats->GetFormatInfo(request.format).GetMaxEntries() : 0);
                            text = FormatMessageArgs(Base::LoadResourceText(IDS_CONTEXT_KOB_FOR_ENTRIES).c_str(),
                                                     limit.c_str());
                        }
                        const std::wstring caption = Base::LoadResourceText(IDS_APP_TITLE);
                        // With a window present, the processing dialog owns the box, which keeps
                        // it in front of the progress and blocks the dialog until it is answered.
                        // The box has just an OK button: the user is told of the switch, not
                        // asked.
                        if (processing && processing->GetSafeHwnd()) {
                            ::MessageBoxW(processing->GetSafeHwnd(), text.c_str(), caption.c_str(), MB_ICONWARNING);
                        } else {
                            MessageBoxRequest box;
                            box.caption = caption;
                            box.message = text;
                            box.style = MB_ICONWARNING;
                            ShowMessageBox(box);
                        }
                        // The format changes on the same command after its sources were added, so
                        // they are not gathered again. The volume name is then renewed, since the
                        // target's name may differ for KOB.
                        const Base::ResultWord switched = command.SwitchTargetFormat(FindFormat(L"KOB"));
                        if (!Base::IsSuccess(switched))
                            stop = switched;
                        else if (archives)
                            archives->SetVolumeName(lastName(), command.GetText());
                    } else if (!Base::IsSuccess(fits)) {
                        stop = fits;
                    }
                }
                // A stopped job is logged and finished without being dispatched. Its recorded
                // sources are dropped first, so a move that did not happen removes nothing.
                if (!Base::IsSuccess(stop)) {
                    TakeSourcesToRemove();
                    AddActivityEntry(stop, std::wstring());
                    command.Finish();
                    PopCommandKind(kCommandCompress);
                    return stop;
                }
                // The sources of a move go once the job succeeded; the tar of
                // a second stage is a file of ours and is not recycled.
                for (const SourceToRemove& source : TakeSourcesToRemove())
                    eraseList.push_back({source.path, secondStage ? 1 : 0});
                // The command is a local object, so the job has to be over before the block goes
                // on to read the result and end it.
                GUI::DispatchAndWait(command);
            }
        }
        // The result and the clashing name are read while the command still exists. Callers that
        // get NameClash show the name-limit warning; the command's own text serves as the name
        // when it reports none.
        result = command.GetResult();
        if (result == Base::Result::NameClash)
            currentName = command.GetClashName().empty() ? command.GetText() : command.GetClashName();
        command.Finish();
    }
    PopCommandKind(kCommandCompress);
    return result;
}

// Makes the archive in two runs of CompressFiles: the sources into a tar, then the tar into the
// wanted format. The second run starts only when the first succeeded, and the state shared with
// CompressFiles through multiStageFlags must be set before each.
Base::ResultWord Manager::CompressThroughTar(CompressRequest& request)
{
    PushCommandKind(kCommandCompressThroughTar);
    // The two stages are two jobs, so the batch grows by one.
    batchSize += 1;
    multiStageFlags = 5;
    const CompressRequest kept = request;

    // The tar is made under its one name in a work folder of its own, so
    // that no file the user keeps in the temporary folder is replaced or
    // deleted.
    const InnerTarPlace place = MakeInnerTarPlace(request.targetPath);
    Base::ResultWord result;
    if (place.tarPath.empty()) {
        // Nothing is written without a place for the tar.
        result = Base::Result::PathNotFound;
        AddActivityEntry(result, request.targetPath);
    } else {
        // The tar stage works on a copy with its own format, preset and target, so the request the
        // caller holds keeps its values for a retry after a name clash.
        CompressRequest tar = request;
        tar.format = FindFormat(L"tar");
        tar.preset = 0;
        tar.targetPath = place.tarPath;
        result = CompressFiles(tar, 0, nullptr);
    }
    if (Base::IsSuccess(result)) {
        // The tree for the second stage lives on the stack and holds the tar as its one child.
        // Once AddChild succeeds the root owns the node; a refused node is deleted here.
        VirtualNameSpace root;
        auto* node = new VirtualNameSpace(&root, place.tarPath, 0, nullptr);
        if (!Base::IsSuccess(BaseNameSpace::AddChild(node, &root)))
            delete node;
        CompressRequest second = kept;
        second.sources = &root;
        // The tar is given as an original to delete, whatever the user chose for the real sources.
        // Their own choice went with the first stage.
        second.deleteOriginals = 1;
        multiStageFlags = 2;
        result = CompressFiles(second, 0, nullptr);
    }
    // The tar goes whatever the stages gave.
    if (!place.workFolder.empty())
        ShellDelete(place.workFolder.c_str(), kQuietDeleteFlags);
    PopCommandKind(kCommandCompressThroughTar);
    // Back to 0, or the next plain compress, for example the next source of CompressEach, would be
    // taken for a second stage.
    multiStageFlags = 0;
    return result;
}

// Here baseDirectory_ holds the full path of the new archive, not a folder. It is checked before
// BeginTask, so a bad path is logged without starting the task.
Base::ResultWord Manager::CompressToArchive()
{
    Base::ResultWord result = Base::Result::Success;
    // MAX_PATH counts the terminating null, so 259 characters is the longest path let through.
    if (baseDirectory_.size() >= MAX_PATH)
        result = Base::Result::NameTooLong;
    else if (!IsValidFullPath(baseDirectory_.c_str()))
        result = Base::Result::PathNotFound;
    if (!Base::IsSuccess(result)) {
        AddActivityEntry(result, std::wstring());
        return result;
    }
    BeginTask(kTaskCompress);
    CompressRequest request;
    request.threads = 1;
    MakeDefaultCompressRequest(baseDirectory_, request);
    result = RunCompress(request);
    if (result == Base::Result::NameClash)
        ShowNameLimitWarning();
    return result;
}

// Makes one archive per source and returns the last handled item's result, so an earlier failure
// shows in the activity log and not in the return value. With no sources, or a batch stopped
// before its first item, it is NotHandled.
Base::ResultWord Manager::CompressEach()
{
    batchSize = static_cast<std::uint32_t>(sources_.size());
    BeginTask(kTaskCompress);
    std::wstring extension = DefaultFormatName();
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(::towlower(c));
    Base::ResultWord result = Base::Result::NotHandled;
    bool previous = false;
    for (std::size_t i = 0; i < sources_.size() && ContinueWithItem(i, previous); ++i) {
        // Must be set before RunCompress, as CompressFiles picks its one source by this index.
        eachIndex_ = static_cast<std::uint32_t>(i);
        std::wstring name = sources_[i];
        // The extension is cut from files only: report.v2.txt becomes report.v2, while a folder
        // my.folder keeps its name. The dot must lie after the last backslash, so C:\a.b\readme is
        // not cut inside its folder part.
        if (!IsDirectoryPath(name.c_str())) {
            const std::size_t dot = name.rfind(L'.');
            const std::size_t slash = name.rfind(L'\\');
            if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash))
                name.erase(dot);
        }
        ExtractFileName(name, true);
        std::wstring archive = baseDirectory_ + name + L"." + extension;
        if (IsDeviceName(archive.c_str())) {
            result = Base::Result::SystemError;
            AddActivityEntry(result, archive);
        } else {
            // Sources such as a.txt and a.doc both lead to a.zip, so a free name is sought for
            // each. The length is checked afterwards because a changed name can be longer.
            archive = MakeUniqueFileName(archive);
            if (archive.size() >= MAX_PATH) {
                result = Base::Result::NameTooLong;
                AddActivityEntry(result, archive);
            } else if (!IsValidFullPath(archive.c_str())) {
                result = Base::Result::PathNotFound;
                AddActivityEntry(result, archive);
            } else {
                CompressRequest request;
                request.threads = 1;
                MakeDefaultCompressRequest(archive, request);
                result = RunCompress(request);
            }
        }
        // Handed to ContinueWithItem for the next source, which decides there whether the batch
        // goes on after a failure.
        previous = Base::IsSuccess(result);
    }
    return result;
}

// Shows the dialog again after a name clash so the user can choose another name; any other outcome
// ends the word. Sources that cannot be reached are logged, and the dialog opens as long as one
// can be.
Base::ResultWord Manager::CompressWithDialog()
{
    bool any = false;
    // The answer for an empty list. Otherwise the reason of the last unreachable source replaces
    // it, and it is returned only when none could be reached.
    Base::ResultWord missing = Base::Result::FileNotFound;
    for (const std::wstring& source : sources_) {
        const Base::ResultWord reachable = SourceReachable(source);
        if (Base::IsSuccess(reachable)) {
            any = true;
        } else {
            missing = reachable;
            AddActivityEntry(reachable, source);
        }
    }
    if (!any)
        return missing;

    NewArchiveDlg dialog(frame_);
    dialog.archivePath = baseDirectory_.c_str();
    // A copy of the sources is kept to fill the dialog anew on each retry.
    const std::vector<std::wstring> kept = sources_;
    dialog.initialPaths = kept;
    if (kept.size() == 1 && IsDirectoryPath(kept.front().c_str()))
        dialog.addFolderContents = TRUE;
    for (;;) {
        dialog.ResetForShowing();
        if (dialog.archivePath.IsEmpty())
            dialog.sources.RemoveChildren(BaseNameSpace::kAllKinds, true);
        const CompressSeams& seams = TheCompressSeams();
        const INT_PTR answer = seams.showDialog ? seams.showDialog(dialog) : dialog.DoModal();
        // Closing the dialog is the user's choice and not a failure, so it ends as a success,
        // without saving the format or the thread count.
        if (answer != IDOK)
            return Base::Result::Success;
        CompressRequest request = MakeCompressRequest(dialog, Processors());
        if (Mediator* mediator = Mediator::GetInstance())
            mediator->GetVySTS().RecordEvent(6, "1087");
        BeginTask(kTaskCompress);
        const Base::ResultWord result = RunCompress(request);
        if (result == Base::Result::NameClash) {
            ShowNameLimitWarning();
            // The preset and the delete choice are put back from the request that ran, so the
            // dialog reopens with what the user had chosen.
            dialog.presetIndex = request.preset;
            dialog.deleteOriginals = request.deleteOriginals ? TRUE : FALSE;
            // The same sources again, not added a second time.
            dialog.sources.RemoveChildren(BaseNameSpace::kAllKinds, true);
            dialog.initialPaths = kept;
            continue;
        }
        // The format and thread count are remembered only after a compress that succeeded, so a
        // failed attempt does not change what is stored.
        if (Base::IsSuccess(result)) {
            if (EnvironmentManager* settings = GUI::Settings()) {
                // In memory: written when the program ends, as every option.
                settings->GetStorage().SetString(Option::LastCompressFormat, dialog.formatName.GetString());
                settings->GetStorage().SetInt(Option::LastThreadCount, dialog.threadCount);
            }
        }
        return result;
    }
}

Base::ResultWord Manager::MailFiles()
{
    return SendFilesByMail(sources_);
}

Base::ResultWord Manager::CompressAndMail()
{
    BeginTask(kTaskCompress);
    CompressRequest request;
    request.threads = 1;
    MakeDefaultCompressRequest(baseDirectory_, request);
    Base::ResultWord result = RunCompress(request);
    // The archive is mailed only when it was made; from then on the result is that of the mailing.
    if (Base::IsSuccess(result))
        result = SendFilesByMail({baseDirectory_});
    if (result == Base::Result::NameClash)
        ShowNameLimitWarning();
    return result;
}

// Opens the archive named by baseDirectory_ first, because AddFilesToArchive works on the archive
// manager's current archive and takes no path of its own.
Base::ResultWord Manager::AddToArchive()
{
    BeginTask(kTaskCompress);
    Base::ResultWord result = OpenSourceArchive(baseDirectory_, nullptr);
    if (!Base::IsSuccess(result))
        return result;
    // An archive that opened may still not allow adding. It is refused and logged here, before any
    // source is gathered.
    if (!CanModifyArchive(kAddCapability)) {
        AddActivityEntry(Base::Result::NotAFile, baseDirectory_);
        return Base::Result::NotAFile;
    }
    result = AddFilesToArchive(sources_);
    if (result == Base::Result::NameClash)
        ShowNameLimitWarning();
    return result;
}

Base::ResultWord Manager::AddFilesToArchive(const std::vector<std::wstring>& paths)
{
    // Returns before the command kind is pushed, so there is nothing to undo.
    if (paths.empty())
        return Base::Result::Success;
    PushCommandKind(kCommandModify);
    ArchiveManager* archives = GUI::Archives();
    const std::wstring archivePath = archives ? archives->GetCurrentArchivePath() : std::wstring();
    std::wstring folder = archivePath;
    currentTargetFolder = StripFileName(folder);
    srnd::WorkSpace* open = archives ? archives->GetCurrentWorkSpace() : nullptr;
    std::int32_t format = -1;
    std::int32_t preset = -1;
    // Format and preset come from the open archive, not from the default setting. Both stay -1
    // when none is open, and the format also when its information has no name.
    if (open) {
        const Common::Helper::FormatInfo info = open->GetFormatInfo();
        if (info.GetName())
            format = FindFormat(info.GetName());
        preset = info.GetDefaultPreset();
    }
    ProcessingDlg* processing = GetProcessingDialog();
    CWnd* owner = processing && processing->GetSafeHwnd() ? static_cast<CWnd*>(processing) : frame_;
    Base::ResultWord result;
    {
        CmdModify command;
        TakeSourcesToRemove();
        result = command.StartAdd(preset, std::wstring(), 0, 0);
        if (!Base::IsSuccess(result)) {
            command.Finish();
            PopCommandKind(kCommandModify);
            return result;
        }
        command.SetCodePage(GetLanguages().GetChosenCodePage());
        command.SetOwnerWindow(frame_ ? frame_->GetSafeHwnd() : nullptr);
        if (Base::IsSuccess(command.GetResult())) {
            // Must be summed before the sources are added, since the later sum covers the
            // archive's old entries as well.
            const std::uint64_t before = GUI::SumOriginalSizes(open);
            const Base::ResultWord added = AddSourcesWhileWaiting(owner, command, nullptr, &paths);
            if (!Base::IsSuccess(added)) {
                TakeSourcesToRemove();
                if (Base::IsSuccess(command.GetResult()))
                    command.MarkNotRun();
            } else {
                const std::uint64_t after = GUI::SumOriginalSizes(command.GetWorkSpace());
                // Only the growth counts: 300 bytes before and 450 after give 150. When the sum
                // did not grow, 0 is used, because the unsigned difference would wrap to a huge
                // number.
                const std::uint64_t total = after > before ? after - before : 0;
                Base::ResultWord stop = CheckFreeDiskSpace(archivePath, total);
                if (Base::IsSuccess(stop))
                    stop = CheckArchiveFitsFormat(format, FileSize(archivePath) + total, true);
                // Unlike a new archive, an existing one is not switched to KOB: a failed size
                // check stops the adding, and the archive is left as it was.
                if (!Base::IsSuccess(stop)) {
                    TakeSourcesToRemove();
                    AddActivityEntry(stop, std::wstring());
                    command.Finish();
                    PopCommandKind(kCommandModify);
                    return stop;
                }
                // The recorded sources are dropped instead of going to the erase list, so adding
                // leaves the user's files where they are.
                TakeSourcesToRemove();
                if (archives)
                    archives->SetVolumeName(-1, baseDirectory_);
                GUI::DispatchAndWait(command);
            }
        }
        result = command.GetResult();
        if (result == Base::Result::NameClash)
            currentName = command.GetClashName().empty() ? command.GetText() : command.GetClashName();
        command.Finish();
    }
    PopCommandKind(kCommandModify);
    return result;
}

} // namespace Context
