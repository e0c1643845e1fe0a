// The archive jobs of the main window that neither extract nor add: restoring
// a damaged archive into a new file, testing the open archive or some of its
// entries, and turning the open archive into a self-extracting program.

#include "ui/controllers/GuiManager.h"
#include "ui/controllers/GuiManagerShared.h"

#include "app/MediatorUtilities.h"
#include "app/Mediator.h"
#include "app/VySTS.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "platform/FileNames.h"
#include "platform/PathParts.h"
#include "platform/ResourceText.h"
#include "resources/StringIds.h"
#include "resources/EditRepairIds.h"
#include "ui/controllers/ArchiveNameSpace.h"
#include "ui/controllers/InnerTar.h"
#include "ui/controllers/VirtualNameSpace.h"
#include "platform/ShellServices.h"
#include <shellapi.h>
#include "ui/controllers/ListRows.h"
#include "ui/controllers/SfxBuildRequest.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/dialogs/SfxDialogs.h"

#include <algorithm>

// Freezes the answers of the closed dialog into a plain request that MakeSelfExtractor hands to
// the job. It reads the dialog only, so it can be called as soon as the dialog has returned, and
// no check of the values happens here.
SfxBuildRequest MakeSfxBuildRequest(const MakeSfxDlg& dialog)
{
    SfxBuildRequest request;
    request.source = dialog.GetArchivePath();
    request.target = dialog.GetTargetPath();
    request.title = dialog.GetTitle();
    request.defaultFolder = dialog.GetDefaultFolder();
    request.runAfter = dialog.GetRunAfterCommand();
    request.autoExtract = dialog.autoExtract ? 1 : 0;
    request.deleteAfterRun = dialog.deleteAfterRun ? 1 : 0;
    // The stub folder is taken from the path of the running executable, not from the current
    // directory, which can differ. The buffer starts zeroed, so a failed call yields an empty
    // string rather than garbage.
    wchar_t module[MAX_PATH] {};
    ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring stubFolder = module;
    request.stubFolder = RemoveBackslash(StripFileName(stubFolder));
    // Zero stands for an unsplit result: MakeSelfExtractor and GetSfxBuildMode both treat a
    // nonzero size as a request for volumes.
    request.volumeSize = static_cast<std::uint64_t>(dialog.splitSize);
    request.overhead = dialog.GetSfxOverhead();
    request.password = dialog.GetPassword();
    // The value -1 means no encryption; MakeSelfExtractor compares with it before it asks for the
    // build mode.
    request.cryptMethod = dialog.encryptionIndex;
    return request;
}

namespace GUI {

namespace {

constexpr Base::ResultWord kNameTooLong = 0x2001400;
constexpr Base::ResultWord kInvalidLocation = 0x1000700;
constexpr Base::ResultWord kSfxTooLarge = 0x64040C00;
// A bit of the format's capabilities, tested by RepairArchive before it offers the restore.
constexpr std::uint32_t kCanRestore = 0x200;

// A pending work space wins over the current one, so a question asked during a change of archives
// is answered for the incoming archive. The result is null without a manager and can be null with
// one, so callers check it.
srnd::WorkSpace* WorkingSpace()
{
    ArchiveManager* archives = Archives();
    if (!archives)
        return nullptr;
    return archives->GetPendingWorkSpace() ? archives->GetPendingWorkSpace() : archives->GetCurrentWorkSpace();
}

// The collection belongs to the engine and is only borrowed here. Without a manager or an engine
// the result is null, and callers then work with format index -1 or an empty FormatInfo.
Common::Format::Collection* Formats()
{
    ArchiveManager* archives = Archives();
    return archives && archives->GetEngine() ? &archives->GetEngine()->GetFormats() : nullptr;
}

} // namespace

// --- repair -------------------------------------------------------------------------

Base::ResultWord Manager::RestoreArchive(const std::wstring& sourceFormatName, const std::wstring& damagedPath,
                                         const std::wstring& outputPath, std::int32_t outputFormat)
{
    // The command opened here is closed by the single EndCommand at the bottom. Failures are
    // therefore carried in the result down to that point instead of returning early.
    BeginCommand(true);
    CreateProgressDialogs();
    ArchiveManager* archives = Archives();
    Common::Format::Collection* formats = Formats();
    // A negative index or a missing collection gives an empty info, hence an empty name. No name
    // comparison below then matches and the restore runs as one job.
    const Common::Helper::FormatInfo output =
        formats && outputFormat >= 0 ? formats->GetFormatInfo(outputFormat) : Common::Helper::FormatInfo();
    const wchar_t* outputNameText = output.IsEmpty() ? nullptr : output.GetName();
    const std::wstring outputName = outputNameText ? outputNameText : L"";
    // A gzip or bzip2 file holds one stream: the archive is restored into a
    // tar first, which is then compressed into the output.
    const bool twoJobs =
        SameText(outputName, L"gzip") || SameText(outputName, L"bzip") || SameText(outputName, L"bzip2");
    // These are the values for a single job, where the repair writes straight to the output. The
    // two-job case replaces both with the intermediate tar.
    std::wstring repairTarget = outputPath;
    std::int32_t repairFormat = outputFormat;
    InnerTarPlace place;
    Base::ResultWord result = 0;
    // Remembered before the flag is changed below, so that a failure can put back the value that
    // belongs to the archive still open.
    const bool innerTarBefore = archives && archives->GetSecondPathFlag();
    if (twoJobs) {
        if (archives)
            archives->SetSecondPathFlag(true);
        ++batchSize;
        multiStageFlags = 5;
        // With gzip output to D:\x.tar.gz, the repair writes the tar at place.tarPath and the
        // second job compresses that tar into D:\x.tar.gz. The damaged file is read by the first
        // job only.
        place = MakeInnerTarPlace(outputPath);
        repairTarget = place.tarPath;
        repairFormat = formats ? formats->FindByName(L"tar") : -1;
        // An empty path means no place for the tar was found. The error is logged here because
        // RepairCore, which would otherwise log it, is then skipped.
        if (repairTarget.empty()) {
            result = kInvalidLocation;
            AddActivityEntry(result, outputPath);
        }
    }
    if (!twoJobs || !repairTarget.empty())
        result = RepairCore(damagedPath, repairTarget, sourceFormatName, repairFormat);
    if (twoJobs && Base::IsSuccess(result)) {
        // The request below holds only a pointer to this tree, so the tree has to stay in scope
        // until CompressFiles has returned.
        VirtualNameSpace sources;
        // After a successful AddChild the node is left to the tree. Only a refused node is still
        // ours, and it is deleted at once to avoid a leak.
        auto* tar = new VirtualNameSpace(&sources, repairTarget, 0, nullptr);
        if (!Base::IsSuccess(BaseNameSpace::AddChild(tar, &sources)))
            delete tar;
        CompressRequest request;
        request.targetPath = outputPath;
        request.format = outputFormat;
        // The output info cannot be empty at this point: twoJobs is true only when a format name
        // was read from it.
        request.preset = output.GetDefaultPreset();
        request.splitSize = 0;
        request.password.clear();
        request.cryptMethod = 0;
        request.sources = &sources;
        request.deleteOriginals = 1;
        request.solid = 0;
        request.threads = 1;
        multiStageFlags = 2;
        result = CompressFiles(request);
    }
    // The test looks at the folder and not at the result, so the intermediate tar is removed after
    // a failed repair or compression too. It must come after CompressFiles, which reads the tar.
    if (twoJobs && !place.workFolder.empty()) {
        std::wstring folder = place.workFolder;
        ShellDelete(RemoveBackslash(folder).c_str(), FOF_SILENT | FOF_NOCONFIRMATION);
    }
    // A failed restore leaves the open archive as it was, flag included.
    if (twoJobs && archives && !Base::IsSuccess(result))
        archives->SetSecondPathFlag(innerTarBefore);
    // Both stages set this member, so it is cleared on the common way out. A value left behind
    // would still be there for the next command.
    multiStageFlags = 0;
    EndCommand(result, false);
    return result;
}


Base::ResultWord Manager::RepairCore(const std::wstring& sourcePath, const std::wstring& targetPath,
                                     const std::wstring& sourceFormatName, std::int32_t targetFormat)
{
    // Runs one repair job from start to finish. RestoreArchive and RepairArchive both use it and
    // keep BeginCommand and EndCommand to themselves; this method only pushes and pops the command
    // kind.
    PushCommandKind(kCommandRepair);
    ArchiveManager* archives = Archives();
    Base::ResultWord result = 0;
    {
        // The inner block destroys the command before the command kind is popped, so the kind
        // stays in force for the command's whole life.
        CmdRepair command;
        command.SetTargetFormatIndex(targetFormat);
        if (archives)
            archives->SetCurrentArchivePath(sourcePath);
        // The target format and the current path are set before this call. A failure here is
        // logged with the target path, and the job is never dispatched.
        result = command.Start(sourcePath, targetPath, sourceFormatName);
        if (!Base::IsSuccess(result)) {
            AddActivityEntry(result, targetPath);
        } else {
            std::wstring folder = targetPath;
            currentTargetFolder = StripFileName(folder);
            // A damaged archive's names are read in the system's own code
            // page, whatever the user chose for the open archive.
            command.SetCodePage(static_cast<std::int32_t>(GetLanguages().GetSystemCodePage()));
            // Setting the code page can change the command's result, so it is read again before
            // the volume name is set and the job dispatched.
            if (Base::IsSuccess(command.GetResult())) {
                if (archives)
                    archives->SetVolumeName(-1, targetPath);
                DispatchAndWait(command);
            }
            // The result of Start tells only that the job could begin. The outcome of the work is
            // read from the command after the wait.
            result = command.GetResult();
            // Of the failures found at this stage, only these two get an activity entry here. The
            // others go back to the caller in the result alone.
            if (result == kNameTooLong)
                AddActivityEntry(kNameTooLong, std::wstring());
            else if (result == kInvalidLocation)
                AddActivityEntry(kInvalidLocation, targetPath);
        }
        // Reached after a failed Start as well as after a finished job, so the command is wound up
        // on both routes.
        command.Finish();
    }
    PopCommandKind(kCommandRepair);
    return result;
}

Base::ResultWord Manager::RepairArchive(const std::wstring& path, std::int32_t recognised, std::int32_t format)
{
    BeginCommand(true);
    CreateProgressDialogs();
    if (!recognised || format == -1)
        return Base::Result::Success;
    Common::Format::Collection* formats = Formats();
    if (!formats)
        return Base::Result::NotInitialised;
    const Common::Helper::FormatInfo info = formats->GetFormatInfo(format);
    if (info.HasCapability(kCanRestore)) {
        MessageBoxRequest question;
        question.caption = Base::LoadResourceText(IDS_TITLE_RESTORE);
        question.message = Base::LoadResourceText(IDS_RESTORE_OFFER);
        question.style = MB_YESNO | MB_ICONWARNING;
        ShowMessageBox(question);
        if (question.answer != IDYES)
            return Base::Result::Cancelled;
    }
    const wchar_t* name = info.GetName();
    const std::wstring sourceFormatName = name ? name : L"";

    // The size comes from the directory record, so the damaged file need not be opened. The same
    // lookup shows whether the file exists at all.
    WIN32_FIND_DATAW found {};
    HANDLE search = ::FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return Base::Result::FileNotFound;
    ::FindClose(search);
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. With a high half of 1 and a low half of 0x10 the size is 0x100000010, or
    // 4294967312 bytes.
    const std::uint64_t size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;

    std::int32_t targetFormat = -1;
    std::wstring targetExtension;
    // A file within its format's size limit is restored under its own extension; a larger one can
    // only go on as KOB, and the user is asked first.
    if (size <= static_cast<std::uint64_t>(info.GetMaxArchiveSize())) {
        std::wstring extension = GetExtension(path.c_str());
        // Leading dots are dropped so that the bare name can be looked up as a format: .zip
        // becomes zip, and the new file's ending becomes .repair.zip. For an empty extension
        // find_first_not_of returns npos and the erase does nothing harmful.
        extension.erase(0, extension.find_first_not_of(L'.'));
        targetFormat = extension.empty() ? -1 : formats->FindByName(extension.c_str());
        targetExtension = L".repair." + extension;
    } else {
        MessageBoxRequest question;
        question.caption = Base::LoadResourceText(IDS_APP_TITLE);
        question.message = Base::LoadResourceText(IDS_RESTORE_OFFER_KOB);
        question.style = MB_YESNO | MB_ICONWARNING;
        ShowMessageBox(question);
        if (question.answer != IDYES) {
            EndCommand(Base::Result::Cancelled, false);
            return Base::Result::Cancelled;
        }
        targetFormat = formats->FindByName(L"KOB");
        targetExtension = L".repair.kob";
    }
    const std::wstring target =
        MakeUniqueNameWithExtension(targetExtension.c_str(), path.c_str(), UniqueNameLastResort);
    // The repair writes to a separate name, so the damaged file is not the job's target. What the
    // window shows is left alone until the result is known.
    Base::ResultWord result = RepairCore(path, target, sourceFormatName, targetFormat);
    if (Base::IsSuccess(result)) {
        // The open archive is closed only after the repair has succeeded. After a failure the
        // window keeps what it had; after a success the final result is that of opening the
        // restored file.
        CloseArchive();
        result = OpenArchiveFile(target, nullptr, 0);
    }
    EndCommand(result, false);
    return result;
}

// --- test ----------------------------------------------------------------------------

Base::ResultWord Manager::TestArchive(const std::wstring& path)
{
    // An empty path asks for a test of the open archive. Only then is the current file looked up
    // on disk; a path that was given goes to the command unchecked.
    PushCommandKind(kCommandTest);
    Base::ResultWord result = 0;
    {
        CmdTest command;
        ArchiveManager* archives = Archives();
        const std::wstring current = archives ? archives->GetCurrentArchivePath() : std::wstring();
        if (path.empty() && !PathExists(current.c_str())) {
            // The missing file is reported as the end of a job, through the same handler that
            // would receive the result of a real test. The command is never started on this route.
            srnd::PhaseEndRecord record {0, Base::Result::FileNotFound};
            if (ArchiveEventHandlerIntf* handler = command.GetHandler())
                handler->OnJobResult(&command, &record);
        } else {
            command.SetTestedPath(path);
            if (Base::IsSuccess(command.Start())) {
                // Each step can leave a failure in the command, so GetResult is asked before all
                // items are selected and again before the job is dispatched.
                command.SetCodePage(GetLanguages().GetChosenCodePage());
                if (Base::IsSuccess(command.GetResult()))
                    command.SelectAllItems();
                if (Base::IsSuccess(command.GetResult()))
                    DispatchAndWait(command);
            }
            result = command.GetResult();
        }
        command.Finish();
    }
    PopCommandKind(kCommandTest);
    return result;
}

Base::ResultWord Manager::TestArchive(const std::vector<int>& rows)
{
    // Rows refer to the list of the open archive, so that archive's file has to exist whatever the
    // rows are. The rest follows the other overload, except that single entries are marked instead
    // of all items.
    PushCommandKind(kCommandTest);
    Base::ResultWord result = 0;
    {
        CmdTest command;
        ArchiveManager* archives = Archives();
        const std::wstring current = archives ? archives->GetCurrentArchivePath() : std::wstring();
        if (!PathExists(current.c_str())) {
            srnd::PhaseEndRecord record {0, Base::Result::FileNotFound};
            if (ArchiveEventHandlerIntf* handler = command.GetHandler())
                handler->OnJobResult(&command, &record);
        } else {
            // The empty path selects the open archive, just as an empty argument does in the other
            // overload.
            command.SetTestedPath(std::wstring());
            if (Base::IsSuccess(command.Start())) {
                command.SetCodePage(GetLanguages().GetChosenCodePage());
                srnd::WorkSpace* space = command.GetWorkSpace();
                MektoListItems* items = viewHandler_ ? viewHandler_->GetProvider().GetItems() : nullptr;
                if (Base::IsSuccess(command.GetResult()) && space && items) {
                    for (int row : rows) {
                        // Row numbers come from the caller and may no longer fit the list. One
                        // outside the list is passed over and the remaining rows are still tested.
                        MektoListItem* item = row >= 0 && row < items->GetCount() ? items->GetAt(row) : nullptr;
                        if (!item)
                            continue;
                        // One row can stand for many entries. If row 0 is a folder holding entries
                        // 4 and 5 and row 2 is the file with entry 9, rows {0, 2} mark 4, 5 and 9.
                        std::vector<std::int32_t> entries;
                        if (item->GetKind() == MektoListItem::kEntry) {
                            entries.push_back(static_cast<std::int32_t>(
                                static_cast<FileInfoListItem*>(item)->GetEntry().GetEntryIndex()));
                        } else if (item->GetKind() == MektoListItem::kFolder) {
                            // A row of the folder kind may still carry a node that is a file. A
                            // real folder is expanded into its entries, while a file node gives
                            // its own index; the dynamic_cast yields null for a node of another
                            // class, which adds nothing.
                            BaseNameSpace* node = static_cast<NameSpaceListItem*>(item)->GetNode();
                            auto* archiveNode = dynamic_cast<ArchiveNameSpace*>(node);
                            if (node && node->IsFolder())
                                CollectFolderEntries(node, entries);
                            else if (archiveNode)
                                entries.push_back(static_cast<std::int32_t>(archiveNode->GetEntry().GetEntryIndex()));
                        }
                        for (std::int32_t entry : entries)
                            space->MarkEntryForTest(static_cast<std::uint32_t>(entry));
                    }
                }
                if (Base::IsSuccess(command.GetResult()))
                    DispatchAndWait(command);
            }
            result = command.GetResult();
        }
        command.Finish();
    }
    PopCommandKind(kCommandTest);
    return result;
}

// --- self-extractor ----------------------------------------------------------------

std::uint32_t Manager::GetSfxBuildMode(bool splitRequested, bool encryptionRequested)
{
    // Decides how MakeSelfExtractor proceeds. A 1 means the archive must first be written again as
    // KOB; 0 and 2 both let the existing file be used directly, with 2 standing for a work space
    // that is not opened.
    srnd::WorkSpace* space = WorkingSpace();
    if (!space)
        return 1;
    Common::Helper::ArchiveInfo archive = space->GetArchiveInfo();
    // Split and solid archives are ruled out first, whatever their format, and so is a request for
    // volumes. The entries need not be read for these.
    if (!archive.IsEmpty() &&
        (archive.GetInt(Common::Helper::ArchiveInfo::kSplit, 0) != 0 || archive.IsSolid() != 0))
        return 1;
    if (splitRequested)
        return 1;
    std::uint32_t mode = space->IsOpened() ? 0 : 2;
    const wchar_t* formatNameText = space->GetFormatInfo().IsEmpty() ? nullptr : space->GetFormatInfo().GetName();
    const std::wstring formatName = formatNameText ? formatNameText : L"";
    if (!SameText(formatName, L"KOB")) {
        mode = 1;
    } else {
        const Common::Helper::FileInfoList entries = space->GetFileList();
        const std::uint32_t count = entries.IsEmpty() ? 0 : entries.GetCount();
        // One entry packed with something other than deflate or store is enough to demand the
        // conversion, so the search ends there. An entry without a method name does not count
        // against the archive.
        for (std::uint32_t index = 0; index < count; ++index) {
            const Common::Helper::FileInfo entry = entries.GetAt(index);
            if (entry.IsEmpty())
                continue;
            const wchar_t* method = entry.GetMethodName();
            if (method && *method && !SameText(method, L"deflate") && !SameText(method, L"store")) {
                mode = 1;
                break;
            }
        }
    }
    // A mode of 1 or 2 is final. The wish for encryption matters only for an archive that could
    // otherwise be used as it stands, and it turns 0 into 1.
    if (mode != 0)
        return mode;
    return encryptionRequested ? 1 : 0;
}

Base::ResultWord Manager::MakeSelfExtractor()
{
    BeginCommand(true);
    CreateProgressDialogs();
    PushCommandKind(kCommandMakeSfx);
    Base::ResultWord result = Base::Result::Success;
    ArchiveManager* archives = Archives();
    // While the second-path flag is set, the archive to convert is the one at the second path;
    // otherwise it is the current one. Without a manager the dialog starts with an empty path.
    const std::wstring source = !archives ? std::wstring()
        : archives->GetSecondPathFlag()   ? archives->GetSecondPath()
                                          : archives->GetCurrentArchivePath();
    MakeSfxDlg dialog(source);
    dialog.archiveFixed = TRUE;
    // A cancelled dialog skips all the work and leaves the result at Success, so nothing is
    // logged.
    if (RunDialog(dialog) == IDOK) {
        if (VySTS* recorder = GetStatisticsRecorder())
            recorder->RecordEvent(21, "1087");
        SfxBuildRequest request = MakeSfxBuildRequest(dialog);
        std::wstring targetFolder = request.target;
        currentTargetFolder = StripFileName(targetFolder);

        srnd::WorkSpace* space = WorkingSpace();
        Common::Helper::ArchiveInfo archive = space ? space->GetArchiveInfo() : Common::Helper::ArchiveInfo();
        const std::uint64_t size =
            archive.IsEmpty() ? 0 : static_cast<std::uint64_t>(archive.GetTotalOriginalSize());
        // An archive that is missing or holds no files gives nothing to build, and the command
        // ends without an error.
        if (!archive.IsEmpty() && archive.GetFileCount() != 0) {
            sfxBuildMode = GetSfxBuildMode(request.volumeSize != 0, request.cryptMethod != -1);
            // The estimate adds the unpacked size to the overhead. For example 4294000000 +
            // 1000000 = 4295000000 exceeds 4294967295, so the build is refused unless volumes are
            // requested and each stays below 4294967296 bytes.
            if (size + request.overhead > 0xFFFFFFFFull &&
                (request.volumeSize == 0 || request.volumeSize >= 0x100000000ull)) {
                result = kSfxTooLarge;
                AddActivityEntry(result, std::wstring());
            } else if (!CheckNewFolderNames(AddBackslash(targetFolder).c_str())) {
                result = kInvalidLocation;
                AddActivityEntry(result, request.target);
            } else if (sfxBuildMode != 1) {
                // SendMessageW returns only after the window has handled the message. That is why
                // pointers to the local request and result can be passed; a posted message would
                // find them gone.
                const Mediator* mediator = Mediator::GetInstance();
                if (mediator && mediator->GetMessageWindow())
                    ::SendMessageW(mediator->GetMessageWindow(), WorkerMessage::BuildSfx,
                                   reinterpret_cast<WPARAM>(&request), reinterpret_cast<LPARAM>(&result));
            } else {
                // The archive is written again as a KOB archive in the
                // temporary place first. No temporary name means no
                // conversion: the program's own folder is no place for it.
                std::wstring temporary = MakeTempFilePath(TempPlace::FromOptions, request.target.c_str());
                if (temporary.empty()) {
                    result = kInvalidLocation;
                    AddActivityEntry(result, request.target);
                } else {
                    // The temporary name gets the KOB extension before it is used as the
                    // conversion's target.
                    ChangeExtension(temporary, L".kob");
                    Common::Format::Collection* formats = Formats();
                    const std::int32_t kob = formats ? formats->FindByName(L"KOB") : -1;
                    const Common::Helper::FormatInfo kobInfo =
                        formats && kob >= 0 ? formats->GetFormatInfo(kob) : Common::Helper::FormatInfo();
                    CmdSfx command;
                    CmdSfxBase::Request conversion;
                    conversion.sourcePath = request.source;
                    conversion.targetPath = temporary;
                    conversion.formatIndex = kob;
                    // If the KOB format was not found, the info is empty and the preset stays -1,
                    // like the format index.
                    conversion.presetIndex = kobInfo.IsEmpty() ? -1 : kobInfo.GetSelfExtractorPreset();
                    conversion.password = request.password;
                    conversion.cryptIndex = request.cryptMethod;
                    conversion.splitSize = request.volumeSize;
                    conversion.option30 = request.overhead;
                    // The command receives a pointer, not a copy. The request is declared outside
                    // this block and so outlives the command.
                    command.SetSfxRequest(&request);
                    result = command.Start(conversion);
                    if (Base::IsSuccess(result)) {
                        command.SetCodePage(GetLanguages().GetChosenCodePage());
                        if (Base::IsSuccess(command.GetResult())) {
                            if (archives)
                                archives->SetVolumeName(-1, command.GetText());
                            DispatchAndWait(command);
                        }
                        result = command.GetResult();
                    }
                    command.Finish();
                }
            }
        }
    }
    // GetSfxBuildMode's answer was kept in a member for the length of the build. It is cleared on
    // all routes so that the next command does not start with it.
    sfxBuildMode = 0;
    PopCommandKind(kCommandMakeSfx);
    EndCommand(result, false);
    return result;
}

} // namespace GUI
