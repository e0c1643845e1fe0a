// The shell-command words that neither extract nor compress: testing every
// source archive, restoring damaged archives into new files, mounting a disk
// image and turning an archive or some files into a self-extracting program.

#include "ui/controllers/ContextManager.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/MediatorUtilities.h"
#include "app/OptionTable.h"
#include "app/VySTS.h"
#include "commands/ArchiveManager.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "platform/ArchiveDetection.h"
#include "platform/FileNames.h"
#include "platform/FolderHelpers.h"
#include "platform/PathParts.h"
#include "platform/ResourceText.h"
#include "resources/StringIds.h"
#include "ui/controllers/CompressRequests.h"
#include "ui/controllers/ContextArchiveDevice.h"
#include "ui/controllers/GuiManagerShared.h"
#include "ui/controllers/ModeCommands.h"
#include "ui/controllers/SfxBuildRequest.h"
#include "ui/dialogs/MountProgressDlg.h"
#include "ui/dialogs/RepairDialogs.h"
#include "ui/dialogs/SfxDialogs.h"

#include <cwchar>
#include <cwctype>

namespace Context {

namespace {

// Result words that these commands return and, for most outcomes, also put into the activity list.
// kFormatNotSupported has a second use: OpenAndTestArchive returns it to make TestOneArchive open
// and test the archive in two steps.
constexpr Base::ResultWord kFileEmpty = 0x2001000;
constexpr Base::ResultWord kUpgradeNeeded = 0x2000F00;
constexpr Base::ResultWord kFormatNotSupported = 0x2000E00;
constexpr Base::ResultWord kEmptyArchive = 0x2001200;
constexpr Base::ResultWord kInvalidLocation = 0x1000700;
constexpr Base::ResultWord kSfxTooLarge = 0x64040C00;
constexpr int kTaskSfxCompress = 1;
constexpr int kTaskSfxConvert = 2;
constexpr int kTaskTest = 3;
constexpr int kTaskRepair = 5;

// Null while there is no archive manager or its engine is not there yet, so callers test the
// pointer and fall back to index -1 or an empty FormatInfo.
Common::Format::Collection* Formats()
{
    ArchiveManager* archives = GUI::Archives();
    return archives && archives->GetEngine() ? &archives->GetEngine()->GetFormats() : nullptr;
}

// An empty info and a null name both become an empty string, so the result can be compared without
// a null test.
std::wstring FormatNameOf(const Common::Helper::FormatInfo& info)
{
    const wchar_t* name = info.IsEmpty() ? nullptr : info.GetName();
    return name ? name : L"";
}

bool IsStreamFormat(const std::wstring& name)
{
    return GUI::SameText(name, L"gzip") || GUI::IsBzipFormatName(name);
}

// Missing settings count as the option being off.
bool SmartTarGzOn()
{
    const EnvironmentManager* settings = GUI::Settings();
    return settings && settings->GetBool(Option::SmartTarGz) != 0;
}

// An empty path stays empty: adding the backslash would turn "no folder" into the root of the
// current drive.
std::wstring WithBackslash(std::wstring path)
{
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path;
}

std::wstring FolderOf(const std::wstring& path)
{
    std::wstring folder = path;
    return StripFileName(folder);
}

// A bzip2 stream is only converted when it is a tar's: the option must be on
// and the name must say so.
bool IsTarBzipName(const std::wstring& path)
{
    // The endings below are in lower case and compare() is exact, so a lowered copy is searched:
    // "Data.TBZ2" matches as "data.tbz2".
    std::wstring lower = path;
    for (wchar_t& c : lower)
        c = static_cast<wchar_t>(std::towlower(c));
    for (const wchar_t* ending : {L".tbz", L".tbz2", L".tar.bz", L".tar.bz2"}) {
        const std::size_t length = std::wcslen(ending);
        // The size test keeps the subtraction from wrapping below zero and wants at least one
        // character before the ending: "a.tbz" (5 > 4) matches, the bare text ".tbz" (4 > 4) does
        // not.
        if (lower.size() > length && lower.compare(lower.size() - length, length, ending) == 0)
            return true;
    }
    return false;
}

} // namespace

// --- test -------------------------------------------------------------------------

Base::ResultWord Manager::TestArchives()
{
    // Tests the sources one after another. A failed archive does not end the loop by itself: its
    // outcome goes to ContinueWithItem, which decides whether the next one is tried. The caller
    // gets the result of the last archive tested, or Success when there are no sources.
    batchSize = static_cast<std::uint32_t>(sources_.size());
    BeginTask(kTaskTest);
    Base::ResultWord result = Base::Result::Success;
    ArchiveManager* archives = GUI::Archives();
    for (std::size_t index = 0; index < sources_.size(); ++index) {
        // The flag tells how the previous item ended. The first item has none before it, so it
        // passes false although result starts as Success.
        if (!ContinueWithItem(index, index == 0 ? false : Base::IsSuccess(result)))
            break;
        if (archives)
            archives->SetCurrentArchivePath(sources_[index]);
        result = TestOneArchive(sources_[index]);
    }
    return result;
}

Base::ResultWord Manager::TestOneArchive(const std::wstring& path)
{
    // The kind pushed here is popped at the single exit below, so a new early return would have to
    // pop it too.
    PushCommandKind(kShellTest);
    Base::ResultWord result = OpenAndTestArchive(path);
    if (result == kFormatNotSupported) {
        // No format took it in one job, or it is a gzip or bzip2 stream whose
        // tar is tested instead.
        result = OpenArchiveForCommand(path, nullptr, false);
        if (Base::IsSuccess(result)) {
            // The flags are set just for this TestArchive call and cleared straight after it, so
            // that the next archive's one-job test does not run with them.
            multiStageFlags = 6;
            result = TestArchive(path);
            multiStageFlags = 0;
        } else {
            // The open failed and TestArchive is not reached, so the batch position is moved on
            // here.
            ++batchIndex;
        }
    }
    PopCommandKind(kShellTest);
    return result;
}

// Opens and tests an archive in one CmdOpenNTest job. The device made here belongs to this
// function until the job succeeds; then it is handed to the archive manager and archiveDevice_. On
// the other ways out it is deleted, after the command has finished with it.
Base::ResultWord Manager::OpenAndTestArchive(const std::wstring& path)
{
    // An empty file is reported before the device is allocated, so this return has nothing to
    // release.
    if (GetFileSizeOf(path.c_str()) == 0) {
        AddActivityEntry(kFileEmpty, path);
        return kFileEmpty;
    }
    ArchiveManager* archives = GUI::Archives();
    if (!archives)
        return Base::Result::NotInitialised;
    auto* device = new ContextArchiveDevice;
    device->SetArchivePath(path.c_str());
    archives->SetCurrentArchivePath(path);
    // The trailing backslash is removed from a copy, because baseDirectory_ itself is used
    // unchanged further down as the target folder.
    std::wstring baseFolder = baseDirectory_;
    RemoveBackslash(baseFolder);
    if (!baseFolder.empty())
        Base::CreateDirectoryTree(baseFolder.c_str());

    Base::ResultWord result = 0;
    // Set once the device has been handed over. If it is still false after the block, the device
    // must be deleted here.
    bool installed = false;
    {
        CmdOpenNTest command;
        result = command.Start(path, device);
        // Both results mean the archive asks for a newer program, and prompt.value tells the
        // prompt which of the two it was. The answer starts as kContinue, so the test goes on
        // unless the prompt changes it to cancel or upgrade.
        if (result == Base::Result::NeedsNewerVersion || result == Base::Result::NeedsNewerVersionToo) {
            VersionPrompt prompt;
            prompt.answer = VersionPrompt::kContinue;
            prompt.value = result == Base::Result::NeedsNewerVersion ? 1 : 0;
            PromptVersionUpdate(prompt);
            if (prompt.answer == VersionPrompt::kCancel || prompt.answer == VersionPrompt::kUpgrade) {
                command.Finish();
                delete device;
                archives->SetCurrentArchivePath(std::wstring());
                return kUpgradeNeeded;
            }
            // The user chose to go on, so the version result is replaced; otherwise the failure
            // check below would end the test.
            result = Base::Result::Success;
        }
        if (!Base::IsSuccess(result)) {
            command.Finish();
            delete device;
            archives->SetCurrentArchivePath(std::wstring());
            AddActivityEntry(result, baseFolder);
            return result;
        }
        command.SetOpenMode(0);
        command.SetCodePage(GetLanguages().GetChosenCodePage());
        // The command's own result decides whether the job is dispatched. If it already holds a
        // failure, the dispatch is skipped and the same failure is picked up by GetResult() below.
        bool dispatch = Base::IsSuccess(command.GetResult());
        if (dispatch) {
            archives->SetSecondPathFlag(false);
            srnd::WorkSpace* space = command.GetWorkSpace();
            const Common::Helper::FormatInfo format =
                space ? space->GetFormatInfo() : Common::Helper::FormatInfo();
            // With the option on, a gzip or bzip2 stream is not tested as such. The job ends
            // undispatched, and the returned word makes TestOneArchive open the path again and
            // test the tar. With the option off, the stream itself is tested here.
            if (SmartTarGzOn() && IsStreamFormat(FormatNameOf(format))) {
                command.Finish();
                delete device;
                return kFormatNotSupported;
            }
            currentTargetFolder = baseDirectory_;
            SetLastOutputFolder(baseDirectory_);
        }
        if (dispatch)
            GUI::DispatchAndWait(command);
        result = command.GetResult();
        if (Base::IsSuccess(result)) {
            // From here the archive manager and archiveDevice_ both point to the device, so it
            // must not be deleted below.
            archives->SetCurrentArchiveDevice(device);
            archiveDevice_ = device;
            installed = true;
        }
        command.Finish();
    }
    if (!installed) {
        // Reached after the block has closed, so the command is finished and destroyed before the
        // device it was started with goes away.
        delete device;
        archives->SetCurrentArchivePath(std::wstring());
    }
    return result;
}

// --- repair -----------------------------------------------------------------------

Base::ResultWord Manager::RepairArchives()
{
    // Repairs the sources one after another. A source may carry the index of its format after a
    // bar: "C:\a.zip|3" is the path "C:\a.zip" with format 3. Without a bar the format is KOB. The
    // bar cannot be part of a Windows file name, so the first one found ends the path.
    batchSize = static_cast<std::uint32_t>(sources_.size());
    BeginTask(kTaskRepair);
    Common::Format::Collection* formats = Formats();
    // Stays -1 without a format collection; the range check in the loop then turns the source
    // away.
    const std::int32_t kob = formats ? formats->FindByName(L"KOB") : -1;
    Base::ResultWord result = Base::Result::Success;
    for (std::size_t index = 0; index < sources_.size(); ++index) {
        if (!ContinueWithItem(index, index == 0 ? false : Base::IsSuccess(result)))
            break;
        const std::wstring& source = sources_[index];
        const std::size_t bar = source.find(L'|');
        const std::wstring path = bar == std::wstring::npos ? source : source.substr(0, bar);
        const std::int32_t format =
            bar == std::wstring::npos ? kob : static_cast<std::int32_t>(::_wtoi(source.c_str() + bar + 1));
        // The index comes from the request: one the collection does not hold
        // names no format to read or write with.
        if (!formats || format < 0 || static_cast<std::uint32_t>(format) >= formats->GetCount()) {
            result = kFormatNotSupported;
            AddActivityEntry(result, path);
            // A source without a usable format is skipped, not the whole batch. Its failure is
            // what ContinueWithItem sees before the next one.
            continue;
        }
        result = RepairOneArchive(path, format);
    }
    // Single failures do not reach the caller, unlike in TestArchives: they go to
    // ContinueWithItem, and some to the activity list.
    return Base::Result::Success;
}

// Writes the repaired archive under a new unique name beside the damaged one's, in the same format
// where its size allows and as KOB otherwise. A failure to start is put into the activity list
// here; a failure during the job is just returned.
Base::ResultWord Manager::RepairOneArchive(const std::wstring& path, std::int32_t formatIndex)
{
    PushCommandKind(kCommandRepair);
    Common::Format::Collection* formats = Formats();
    ArchiveManager* archives = GUI::Archives();
    const std::uint64_t size = GetFileSizeOf(path.c_str());
    const Common::Helper::FormatInfo given =
        formats ? formats->GetFormatInfo(formatIndex) : Common::Helper::FormatInfo();
    const std::wstring sourceFormatName = FormatNameOf(given);
    // An unknown format gets the largest 64-bit value as its limit, so no size exceeds it and the
    // format is kept.
    const std::uint64_t limit = given.IsEmpty() ? ~0ull : static_cast<std::uint64_t>(given.GetMaxArchiveSize());

    std::int32_t targetFormat = formatIndex;
    std::wstring extension;
    // The file is already larger than its own format can hold, so the repaired one is written as
    // KOB, with the lower-cased format name as extension: ".kob".
    if (limit < size) {
        targetFormat = formats ? formats->FindByName(L"KOB") : -1;
        std::wstring name = formats ? FormatNameOf(formats->GetFormatInfo(targetFormat)) : std::wstring(L"KOB");
        for (wchar_t& c : name)
            c = static_cast<wchar_t>(std::towlower(c));
        extension = L"." + name;
    } else {
        // Dots are taken out and a single one put back, so the extension reads the same whether
        // GetExtension includes its dot or not: ".zip" and "zip" both give ".zip", and the ending
        // becomes ".repair.zip".
        std::wstring own = GetExtension(path.c_str());
        std::wstring kept;
        for (wchar_t c : own)
            if (c != L'.')
                kept += c;
        extension = L"." + kept;
    }
    const std::wstring target =
        MakeUniqueNameWithExtension((L".repair" + extension).c_str(), path.c_str(), UniqueNameLastResort);

    Base::ResultWord result = 0;
    {
        CmdRepair command;
        command.SetTargetFormatIndex(targetFormat);
        result = command.Start(path, target, sourceFormatName);
        if (!Base::IsSuccess(result)) {
            AddActivityEntry(result, target);
        } else {
            if (archives)
                archives->SetCurrentArchivePath(path);
            currentTargetFolder = FolderOf(target);
            // A damaged archive's names are read in the system's own code
            // page, whatever the user chose.
            command.SetCodePage(static_cast<std::int32_t>(GetLanguages().GetSystemCodePage()));
            // Asked again after the code page is set: a command that already holds a failure is
            // not dispatched, and that failure becomes the result.
            if (Base::IsSuccess(command.GetResult())) {
                if (archives)
                    archives->SetVolumeName(-1, target);
                GUI::DispatchAndWait(command);
            }
            result = command.GetResult();
        }
        // Runs after a failed Start as well as after a finished job.
        command.Finish();
    }
    PopCommandKind(kCommandRepair);
    return result;
}

// --- mount ------------------------------------------------------------------------

Base::ResultWord Manager::MountImage()
{
    // Mounts the first source; further ones are ignored, and without sources the dialog gets an
    // empty path. The dialog's outcome is not passed on: the caller gets Success either way.
    MountProgressDlg dialog;
    dialog.imagePath = sources_.empty() ? L"" : sources_.front().c_str();
    dialog.DoModal();
    return Base::Result::Success;
}

// --- self-extractor ---------------------------------------------------------------

Base::ResultWord Manager::MakeSelfExtractor()
{
    // A single source may be an existing archive that has to be converted, so its format is
    // checked before the dialog. Several sources are packed into a new archive and skip the check.
    if (sources_.size() == 1) {
        Mediator* mediator = Mediator::GetInstance();
        if (mediator && mediator->GetMessageWindow() && !mediator->ArePluginsLoaded()) {
            ::PostMessageW(mediator->GetMessageWindow(), WorkerMessage::StartPluginLoader, 0, 0);
            // The posted message merely starts the loader. Waiting here lets the format detection
            // below run with the plugins loaded.
            PumpUntilPluginsLoaded(*mediator);
        }
        ArchiveManager* archives = GUI::Archives();
        // -1 stands for "no known format". Such a source passes the bzip2 check and goes on to the
        // dialog, as an ordinary file or folder to be packed must.
        std::int32_t index = -1;
        if (archives && archives->GetEngine()) {
            // Declared before the work space so that it is destroyed after it.
            ContextArchiveDevice device;
            device.SetArchivePath(sources_.front().c_str());
            srnd::WorkSpace space(archives->GetEngine());
            if (!Base::IsSuccess(space.DetectFormat(*device.GetCallbackTable(), &index)))
                index = -1;
        }
        Common::Format::Collection* formats = Formats();
        // A bzip2 source goes on if the option is on and its name ends like a tar's:
        // "data.tar.bz2" passes, "data.bz2" is refused even with the option on. The message box
        // has then told the user, so the command ends with Success.
        if (index >= 0 && formats && GUI::IsBzipFormatName(FormatNameOf(formats->GetFormatInfo(index))) &&
            !(SmartTarGzOn() && IsTarBzipName(sources_.front()))) {
            MessageBoxRequest box;
            box.message = Base::LoadResourceText(IDS_CONVERT_BZIP_NOT_SUPPORTED);
            box.caption = Base::LoadResourceText(IDS_APP_TITLE);
            box.style = MB_OK;
            ShowMessageBox(box);
            return Base::Result::Success;
        }
    }
    return RunSelfExtractorDialog();
}

// Proposes names for the archive and the program, shows the dialog, then builds in one of three
// ways chosen by PrepareSelfExtractorSource: straight from the archive (0), by converting it to a
// temporary KOB (1), or by compressing the sources (2). The pushed command kind is popped before
// each return, which a new return must do as well.
Base::ResultWord Manager::RunSelfExtractorDialog()
{
    PushCommandKind(kCommandMakeSfx);
    Base::ResultWord result = Base::Result::Success;
    // Ends in a backslash or is empty, so file names can be appended directly.
    const std::wstring folder = WithBackslash(baseDirectory_);
    std::wstring archive;
    std::wstring target;
    bool newArchive = false;
    // Makes a temporary path ending in ".kob". An empty path means none could be made; it is left
    // empty because the callers test for that.
    const auto temporaryKob = [&]() {
        std::wstring path = MakeTempFilePath(TempPlace::FromOptions, folder.c_str());
        if (!path.empty())
            ChangeExtension(path, L".kob");
        return path;
    };
    if (sources_.size() == 1) {
        const std::wstring& source = sources_.front();
        if (IsArchiveFile(source.c_str())) {
            archive = source;
            target = folder + GetFileTitlePart(source.c_str()) + L".exe";
        } else {
            archive = temporaryKob();
            newArchive = true;
            std::wstring name;
            if (IsDriveRootPath(source.c_str())) {
                // A drive root has no folder name, so its letter is used: "D:\" gives "D.exe".
                name = source.substr(0, 1);
            } else if (IsDirectoryPath(source.c_str())) {
                // Without its trailing backslash the text after the last one is the folder's name:
                // "C:\Docs\Photos\" gives "Photos". With it, that text would be empty.
                std::wstring trimmed = source;
                RemoveBackslash(trimmed);
                const std::size_t slash = trimmed.find_last_of(L'\\');
                name = slash == std::wstring::npos ? trimmed : trimmed.substr(slash + 1);
            } else {
                name = GetFileTitlePart(source.c_str());
            }
            target = folder + name + L".exe";
        }
        target = MakeUniqueNameWithExtension(nullptr, target.c_str(), UniqueNameLastResort);
    } else {
        archive = temporaryKob();
        newArchive = true;
        // Several sources take their name from the folder that holds the first: "C:\Docs\a.txt"
        // gives "Docs". Directly under a drive root, "C:" is all that is left and names no folder,
        // so a fixed name is used.
        std::wstring first = sources_.empty() ? std::wstring() : FolderOf(sources_.front());
        RemoveBackslash(first);
        std::wstring name;
        if (first.size() == 2 && first[1] == L':') {
            name = L"quenlarb";
        } else {
            const std::size_t slash = first.find_last_of(L'\\');
            name = slash == std::wstring::npos ? first : first.substr(slash + 1);
        }
        target = MakeUniqueNameWithExtension(L".exe", (folder + name).c_str(), UniqueNameLastResort);
    }
    if (archive.empty() || target.empty()) {
        // No temporary name could be made there: nothing is written.
        result = kInvalidLocation;
        AddActivityEntry(result, archive.empty() ? folder : target);
        PopCommandKind(kCommandMakeSfx);
        return result;
    }

    MakeSfxDlg dialog;
    dialog.archivePath = archive.c_str();
    dialog.targetPath = target.c_str();
    dialog.archiveToBeCreated = newArchive ? TRUE : FALSE;
    // The overhead is what the size checks below add to the archive's size. At zero the command
    // ends quietly, before the dialog is shown.
    if (dialog.GetSfxOverhead() == 0) {
        PopCommandKind(kCommandMakeSfx);
        return 0;
    }
    // Closing the dialog without OK is no error, so it returns Success.
    if (dialog.DoModal() != IDOK) {
        sfxBuildMode = 0;
        PopCommandKind(kCommandMakeSfx);
        return Base::Result::Success;
    }
    if (VySTS* recorder = GetStatisticsRecorder())
        recorder->RecordEvent(5, "1087");

    // From here on the request counts, not the names proposed above: the dialog may have changed
    // them.
    SfxBuildRequest request = MakeSfxBuildRequest(dialog);
    const std::wstring targetFolder = WithBackslash(FolderOf(request.target));
    currentTargetFolder = FolderOf(request.target);
    // The archive is first written under a temporary name: the titles name
    // the self-extractor the user asked for.
    titleArchive = request.target;

    std::uint32_t mode = 0;
    // A volume size of 0 means no splitting and a crypt method of -1 no encryption; anything else
    // asks for an archive that has to be written anew.
    result = PrepareSelfExtractorSource(request.source, request.volumeSize != 0, request.cryptMethod != -1, mode);
    if (result == kEmptyArchive)
        AddActivityEntry(result, std::wstring());
    if (!Base::IsSuccess(result)) {
        // If the open left damaged archives to repair, the user may mark some, and just those go
        // to a repair job. The self-extractor is not tried again afterwards: its failure is still
        // returned.
        if (!repairCandidates.empty()) {
            MultipleRepairDlg offer(nullptr, repairCandidates);
            if (offer.DoModal() == IDOK) {
                std::vector<RepairCandidate> marked;
                for (const RepairCandidate& candidate : offer.candidates)
                    if (candidate.flag != 0)
                        marked.push_back(candidate);
                if (!marked.empty())
                    StartContextRepairJob(marked);
            }
        }
        PopCommandKind(kCommandMakeSfx);
        return result;
    }

    // Checked ahead of all three ways of building, so a bad folder name stops the command before a
    // job starts.
    if (!CheckNewFolderNames(targetFolder.c_str())) {
        result = kInvalidLocation;
        AddActivityEntry(result, request.target);
    } else {
        // Holds the chosen way while the build runs; it is set back to 0 below.
        sfxBuildMode = mode;
        Common::Format::Collection* formats = Formats();
        const std::int32_t kob = formats ? formats->FindByName(L"KOB") : -1;
        const Common::Helper::FormatInfo kobInfo =
            formats && kob >= 0 ? formats->GetFormatInfo(kob) : Common::Helper::FormatInfo();
        if (mode == 0) {
            // Program and archive together must stay below 4 GiB. With an overhead of 0x100000, an
            // archive of 0xFFEFFFFF bytes just fits (sum 0xFFFFFFFF), and one byte more is
            // refused.
            if (request.overhead + GetFileSizeOf(request.source.c_str()) > 0xFFFFFFFFull) {
                result = kSfxTooLarge;
                AddActivityEntry(result, std::wstring());
            } else {
                // The message must be sent, not posted: it carries the addresses of the local
                // request and result, and SendMessageW returns after the handler is done with
                // them.
                const Mediator* mediator = Mediator::GetInstance();
                if (mediator && mediator->GetMessageWindow())
                    ::SendMessageW(mediator->GetMessageWindow(), WorkerMessage::BuildSfx,
                                   reinterpret_cast<WPARAM>(&request), reinterpret_cast<LPARAM>(&result));
            }
        } else if (mode == 1) {
            srnd::WorkSpace* space = GUI::ShownSpace();
            const Common::Helper::ArchiveInfo info = space ? space->GetArchiveInfo() : Common::Helper::ArchiveInfo();
            // The size of the converted archive is not known yet, so the unpacked size of its
            // contents stands in for it.
            const std::uint64_t size =
                info.IsEmpty() ? 0 : static_cast<std::uint64_t>(info.GetTotalOriginalSize());
            const std::wstring temporary = temporaryKob();
            // Too much data for one file is accepted if it is split into volumes below 4 GiB: 5
            // GiB in 1 GiB volumes goes on, while 5 GiB unsplit or in 4 GiB volumes is refused.
            if (size + request.overhead > 0xFFFFFFFFull &&
                (request.volumeSize == 0 || request.volumeSize >= 0x100000000ull)) {
                result = kSfxTooLarge;
                AddActivityEntry(result, std::wstring());
            } else if (temporary.empty()) {
                result = kInvalidLocation;
                AddActivityEntry(result, request.target);
            } else {
                BeginTask(kTaskSfxConvert);
                // The command holds a pointer to the request, which lives outside this block and
                // so outlasts it. The conversion reads the chosen archive and writes the temporary
                // KOB.
                CmdSfx command;
                command.SetSfxRequest(&request);
                CmdSfxBase::Request conversion;
                conversion.sourcePath = request.source;
                conversion.targetPath = temporary;
                conversion.formatIndex = kob;
                conversion.presetIndex = kobInfo.IsEmpty() ? -1 : kobInfo.GetSelfExtractorPreset();
                conversion.password = request.password;
                conversion.cryptIndex = request.cryptMethod;
                conversion.splitSize = request.volumeSize;
                conversion.option30 = request.overhead;
                result = command.Start(conversion);
                if (Base::IsSuccess(result)) {
                    command.SetCodePage(GetLanguages().GetChosenCodePage());
                    if (Base::IsSuccess(command.GetResult())) {
                        if (ArchiveManager* archives = GUI::Archives())
                            archives->SetVolumeName(-1, command.GetText());
                        GUI::DispatchAndWait(command);
                    }
                    // Read just after a successful Start; a failed Start keeps its own result.
                    result = command.GetResult();
                }
                command.Finish();
            }
        } else {
            result = BuildSelfExtractorFromFiles(request, kob, kobInfo);
        }
    }
    sfxBuildMode = 0;
    PopCommandKind(kCommandMakeSfx);
    return result;
}

Base::ResultWord Manager::BuildSelfExtractorFromFiles(SfxBuildRequest& request, std::int32_t kobFormat,
                                                      const Common::Helper::FormatInfo& kobInfo)
{
    // The sources go into the temporary KOB archive; the compress job's
    // self-extractor step builds the program from it and deletes it.
    CompressRequest compress;
    // The same path has two roles: it is the target of the compression and the source of the
    // self-extractor step.
    compress.targetPath = request.source;
    compress.format = kobFormat;
    compress.preset = kobInfo.IsEmpty() ? -1 : kobInfo.GetSelfExtractorPreset();
    compress.splitSize = request.volumeSize;
    compress.password = request.password;
    compress.cryptMethod = request.cryptMethod;
    compress.sources = nullptr;
    compress.threads = 0;
    BeginTask(kTaskSfxCompress);
    return CompressFiles(compress, request.overhead, &request);
}

// Finds the cheapest way to get a KOB archive the self-extractor can use: 0 takes the archive as
// it is, 1 converts it, 2 compresses the sources. When the archive cannot be opened, mode is left
// unset, so the result must be checked first.
Base::ResultWord Manager::PrepareSelfExtractorSource(const std::wstring& archivePath, bool splitRequested,
                                                     bool encryptionRequested, std::uint32_t& mode)
{
    if (sources_.size() > 1) {
        mode = 2;
        return Base::Result::Success;
    }
    const DWORD attributes = ::GetFileAttributesW(archivePath.c_str());
    // An archive still to be created is not there yet, or is no archive, so the sources have to be
    // compressed.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        IsDirectoryPath(archivePath.c_str()) || !IsArchiveFile(archivePath.c_str())) {
        mode = 2;
        return Base::Result::Success;
    }
    const Base::ResultWord result = OpenArchiveForCommand(archivePath, nullptr, false);
    if (!Base::IsSuccess(result))
        return result;
    srnd::WorkSpace* space = GUI::ShownSpace();
    // Without a work space the contents cannot be examined, so the archive is converted rather
    // than taken as it is.
    if (!space) {
        mode = 1;
        return result;
    }
    Common::Helper::ArchiveInfo info = space->GetArchiveInfo();
    const Common::Helper::FileInfoList entries = space->GetFileList();
    const std::uint32_t count = entries.IsEmpty() ? 0 : entries.GetCount();
    // Comes before the reasons to convert, so that an empty archive is reported whatever the user
    // asked for.
    if (count == 0) {
        mode = 0;
        return kEmptyArchive;
    }
    // Mode 0 would use the existing data unchanged, so encryption needs a rewrite. The same holds
    // below for requested volumes, for split or solid archives and for formats other than KOB.
    if (encryptionRequested) {
        mode = 1;
        return result;
    }
    if ((!info.IsEmpty() && (info.IsSplit() != 0 || info.IsSolid() != 0)) || splitRequested) {
        mode = 1;
        return result;
    }
    if (!GUI::SameText(FormatNameOf(space->GetFormatInfo()), L"KOB")) {
        mode = 1;
        return result;
    }
    // One entry packed with a method other than deflate or store is enough to convert the archive:
    // with deflate, store and lzma, the third entry decides. Entries without information or a
    // method name do not count against it.
    for (std::uint32_t index = 0; index < count; ++index) {
        const Common::Helper::FileInfo entry = entries.GetAt(index);
        if (entry.IsEmpty())
            continue;
        const wchar_t* method = entry.GetMethodName();
        if (method && *method && !GUI::SameText(method, L"deflate") && !GUI::SameText(method, L"store")) {
            mode = 1;
            return result;
        }
    }
    mode = 0;
    return result;
}

} // namespace Context
