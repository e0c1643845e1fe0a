/*
 * Adds the steps that the two modes put around the command-layer jobs. The start methods settle
 * their input and record usage before the base starts the job, and the engine's callbacks then
 * come back to the overrides here. The modify and self-extractor commands run the base job first
 * and pass its result to RunSfxStep, which has the mediator's window build the self-extractor and
 * waits for the answer. Managers and the window are looked up through the mediator at each use,
 * and either may be null. A command lives no longer than its scope, so each destructor first waits
 * for its job and then unhooks its handler.
 */
#include "ui/controllers/ModeCommands.h"

#include "app/HandOvers.h"
#include "app/Mediator.h"
#include "app/VySTS.h"
#include "commands/ActivityCollection.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "commands/LogManager.h"
#include "engine/WorkSpace.h"
#include "platform/FileNames.h"
#include "platform/PathString.h"
#include "platform/ShellServices.h"
#include "ui/controllers/ContextArchiveDevice.h"
#include "ui/controllers/ModeManager.h"
#include "ui/controllers/SfxBuildRequest.h"

#include <windows.h>
#include <shellapi.h>

#include <cwctype>

using Base::ResultWord;
namespace Result = Base::Result;

namespace {

// Together these suppress progress, confirmation and error boxes, so a delete in the middle of a
// job cannot stop to ask the user. FOF_ALLOWUNDO is not among them.
constexpr unsigned short kQuietDeleteFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR;
// Goes into the result record of a failed build as its job type.
constexpr std::uint32_t kSfxJobType = 4;
constexpr std::int32_t kCommandCategory = 3;

// Null while there is no mediator, as with the two lookups below; callers test the result before
// using it.
ArchiveManager* TheArchiveManager()
{
    Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetArchiveManager() : nullptr;
}

ModeManager* TheModeManager()
{
    Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetModeManager() : nullptr;
}

HWND TheMediatorWindow()
{
    Mediator* mediator = Mediator::GetInstance();
    return mediator ? mediator->GetMessageWindow() : nullptr;
}

// Takes its argument by value, so the caller's text stays as it was. It works one wchar_t at a
// time, and the C locale decides which letters change.
std::wstring Lowered(std::wstring text)
{
    for (wchar_t& ch : text)
        ch = static_cast<wchar_t>(std::towlower(ch));
    return text;
}

// The extension of the path's file name without its dot; empty when none.
std::wstring ExtensionWithoutDot(const std::wstring& path)
{
    const std::size_t dot = path.find_last_of(L'.');
    const std::size_t slash = path.find_last_of(L"\\/");
    // The dot must belong to the last path part: "C:\a.b\file" has its dot at 4 and its last slash
    // at 6, so it gives nothing, while "C:\a\x.tar.gz" gives "gz".
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

srnd::WorkSpace* ManagerWorkSpace(ArchiveManager* manager)
{
    if (!manager)
        return nullptr;
    // A pending work space wins over the current one. The result may still be null when the
    // manager has neither.
    return manager->GetPendingWorkSpace() ? manager->GetPendingWorkSpace() : manager->GetCurrentWorkSpace();
}

// A failed self-extractor build of the shell mode reaches the log and the
// processing dialog's result page.
void ReportSfxFailure(ArcCmdBase& command, const std::wstring& target, ResultWord result)
{
    ModeManager* mode = TheModeManager();
    Mediator* mediator = Mediator::GetInstance();
    // Without a mediator or a log manager the log part is left out, and the dialog below is still
    // told.
    if (LogManager* log = mediator ? mediator->GetLogManager() : nullptr) {
        ActivityCollection& collection = log->GetCollection();
        ActivityLog* entry =
            collection.BeginEntry(mode ? mode->GetCurrentKind() : kCommandNone, kCommandCategory);
        entry->SetName(target.c_str());
        {
            ActivityCollection::ReadLock hold(collection);
            entry->result = result;
        }
        collection.EndEntry(false);
        log->NotifyListeners();
    }
    ArchiveWorker* worker = command.GetWorker();
    // Only a command whose worker has a thread and is still running can be shown in the dialog.
    // For others the log entry is the whole report.
    if (!worker || !worker->HasThread() || !worker->IsRunning())
        return;
    HWND window = TheMediatorWindow();
    if (!window)
        return;
    // The conversion's own result reached the task window already, and the
    // user (or the window's automatic close) may have closed it since: the
    // window takes the task up again first, so that it shows this failure
    // and lets the worker go when closed. Without that the worker would
    // wait at its reset pause gate for a window nobody sees.
    ::SendMessageW(window, WorkerMessage::ShowProcessing, reinterpret_cast<WPARAM>(worker), 0);
    // The gate is reset before the result goes out, so the worker is held there until the window
    // lets it go.
    worker->GetPauseGate().Set(false);
    // The record can live on this stack because SendMessage returns only after the window has
    // handled it.
    JobResultRecord record {static_cast<std::int32_t>(kSfxJobType), result};
    ::SendMessageW(window, WorkerMessage::JobResult, reinterpret_cast<WPARAM>(&record), 0);
}

// The KOB copy a self-extractor command converts the archive into: the
// volumes its job placed, under temporary names of this command only.
std::vector<std::wstring> ConvertedCopy(ArcCmdBase& command)
{
    std::vector<std::wstring> copy;
    TempHandler& temps = command.GetTempHandler();
    for (std::size_t index = 0; index < temps.GetCount(); ++index) {
        const TempItem* item = temps.GetItem(index);
        // Temporary items of other kinds are not part of the copy and are left alone here.
        if (!item || item->GetKind() != TempItem::kPlaceOnTarget)
            continue;
        const std::wstring& target = item->GetPath();
        copy.push_back(target);
        // A split copy that fit one volume was placed under the plain name.
        const std::size_t marker = target.rfind(L".vol1.");
        // Both names are listed, since which one exists is not known here. The marker's first five
        // characters are cut out and the rest is lowered: "C:\T\x.vol1.KOB" also gives
        // "C:\T\x.kob".
        if (marker != std::wstring::npos)
            copy.push_back(target.substr(0, marker) + Lowered(target.substr(marker + 5)));
    }
    return copy;
}

// The copy is only the build's source: it goes whether the build worked,
// failed or never ran, or a full-size archive would stay in the temporary
// folder each time.
void RemoveConvertedCopy(const std::vector<std::wstring>& copy)
{
    for (const std::wstring& path : copy) {
        // A name that was never used, or a file RunSfxStep has already deleted, has no attributes
        // and is passed over. Directories are never deleted, even if one bears a listed name.
        const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            ShellDelete(path.c_str(), kQuietDeleteFlags);
    }
}

} // namespace

void RecordExtractStatistics()
{
    VySTS* recorder = GetStatisticsRecorder();
    ArchiveManager* manager = TheArchiveManager();
    if (!recorder || !manager)
        return;
    // The format of the opened archive is asked first, so a KOB archive counts as such whatever
    // its file is called. The extension decides only when there is no work space or the format is
    // another one.
    if (srnd::WorkSpace* space = ManagerWorkSpace(manager)) {
        const wchar_t* format = space->GetFormatInfo().GetName();
        if (format && Lowered(format) == L"kob") {
            recorder->RecordEvent(109, "80");
            return;
        }
    }
    const std::wstring extension = Lowered(ExtensionWithoutDot(manager->GetCurrentArchivePath()));
    if (extension.empty())
        return;
    const std::map<std::wstring, int>& codes = GetStatisticsExtensionCodes();
    const auto found = codes.find(extension);
    if (found != codes.end())
        recorder->RecordEvent(found->second, "1088");
}

ResultWord OpenOutputItemWithRetry(CmdExtractBase& command, const wchar_t* name, std::uint32_t folderFlag,
                                   std::uint32_t* handle, const std::uint32_t* item)
{
    // The qualified call bypasses the virtual Create. The overrides in both modes call this
    // function, so a virtual call would come straight back here without end.
    const ResultWord first = command.CmdExtractBase::Create(name, folderFlag, handle, item);
    // Any result but PathNotFound is final, success included. Without an item index there is no
    // entry to rename, so that case ends here too.
    if (first != Result::PathNotFound || !item)
        return first;
    const std::wstring full = command.GetOutputDevice().GetItemPathString(*item);
    const std::wstring& base = command.GetOutputDevice().GetBaseFolder();
    // Only what lies below the target folder is the entry's: the target's
    // own drive colon stays.
    std::wstring below = full.size() > base.size() && full.compare(0, base.size(), base) == 0
        ? full.substr(base.size())
        : full;
    SanitizeFileName(below);
    if (srnd::WorkSpace* space = command.GetWorkSpace()) {
        Common::Helper::FileInfo entry = space->GetFileList().GetAt(*item);
        if (!entry.IsEmpty())
            entry.SetOutputName(below.c_str());
    }
    const ResultWord second = command.CmdExtractBase::Create(nullptr, folderFlag, handle, item);
    if (Base::IsSuccess(second)) {
        srnd::WorkSpace* shared = command.GetManager() ? command.GetManager()->GetCurrentWorkSpace() : nullptr;
        // The manager's current work space can be another one than the command's. Its entry gets
        // the new name only after the retry has worked, so a failed retry leaves that list
        // unchanged.
        if (shared && shared != command.GetWorkSpace()) {
            Common::Helper::FileInfo entry = shared->GetFileList().GetAt(*item);
            if (!entry.IsEmpty())
                entry.SetOutputName(below.c_str());
        }
    }
    return second;
}

ResultWord RunSfxStep(ArcCmdBase& command, ResultWord jobResult, const SfxStep& step)
{
    // A failed job must not be followed by a build, and a job without a request is already
    // complete. In both cases the job's own result passes through unchanged.
    if (!Base::IsSuccess(jobResult) || !step.request)
        return jobResult;
    SfxBuildRequest& request = *step.request;
    ArchiveManager* manager = command.GetManager() ? command.GetManager() : TheArchiveManager();
    const std::vector<std::wstring> written =
        manager ? manager->GetVolumeNames() : std::vector<std::wstring>();
    // A write in one file lists no volumes: the archive is the command's target.
    const std::wstring archive = written.empty() ? command.GetText() : written.front();
    // A request that already names its source keeps it; otherwise the build reads the first volume
    // written.
    if (!step.sourceIsSet)
        request.source = archive;
    // Starts as a failure, so that a missing window, or one that leaves the value alone, does not
    // count as a finished build. SendMessage blocks until the window is done, which keeps the
    // pointers to the request and to this local valid.
    ResultWord built = Result::NotInitialised;
    if (HWND window = TheMediatorWindow())
        ::SendMessageW(window, WorkerMessage::BuildSfx, reinterpret_cast<WPARAM>(&request),
                       reinterpret_cast<LPARAM>(&built));
    request.result = built;
    if (!step.shellMode) {
        // The last listed volume name is replaced by the self-extractor's path: with three volumes
        // written, index 2 changes. The empty test keeps the index from becoming -1. In this mode
        // the archive is kept and a failure is only returned.
        if (Base::IsSuccess(built) && manager && !written.empty())
            manager->SetVolumeName(static_cast<std::int32_t>(written.size()) - 1, request.target);
        return built;
    }
    // The archive is deleted only once the build has succeeded, so a failed build does not cost
    // the user the archive here.
    if (Base::IsSuccess(built)) {
        // Only the self-extractor is kept.
        if (!archive.empty())
            ShellDelete(archive.c_str(), kQuietDeleteFlags);
        if (manager && !written.empty())
            manager->SetVolumeName(static_cast<std::int32_t>(written.size()) - 1, request.target);
    } else {
        ReportSfxFailure(command, request.target, built);
    }
    return built;
}

namespace GUI {

CmdOpen::~CmdOpen()
{
    // The wait has to be in this destructor and not be left to the base: by the time the base
    // destructor runs, handler_ is destroyed and the overrides of this class are no longer
    // reached.
    WaitAndFinish();
    // Comes after the wait, so that events of the running job still find their handler, and before
    // handler_ dies, so that the base keeps no pointer to it.
    SetHandler(nullptr);
}

CmdTest::~CmdTest()
{
    WaitAndFinish();
    SetHandler(nullptr);
}

CmdExtract::~CmdExtract()
{
    WaitAndFinish();
    SetHandler(nullptr);
}

ResultWord CmdExtract::StartWithStatistics(bool namesOnly, const std::wstring& targetFolder)
{
    // Cleared for each start, so a status from an earlier run is not taken for this one's.
    statusWord = 0;
    RecordExtractStatistics();
    return CmdExtractBase::Start(namesOnly, targetFolder);
}

ResultWord CmdExtract::OnError(srnd::ErrorRecord* record)
{
    // Success for a sharing violation keeps the handler from ever seeing it. Other errors, and a
    // null record, go to the handler, or give NotHandled when there is none.
    if (record && record->result == Result::SharingViolation)
        return Result::Success;
    ArchiveEventHandlerIntf* handler = GetHandler();
    return handler ? handler->OnError(this, record) : Result::NotHandled;
}

ResultWord CmdExtract::Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                              const std::uint32_t* item)
{
    return OpenOutputItemWithRetry(*this, name, folderFlag, handle, item);
}

CmdConvert::~CmdConvert()
{
    WaitAndFinish();
    SetHandler(nullptr);
}

CmdModify::~CmdModify()
{
    WaitAndFinish();
    SetHandler(nullptr);
}

ResultWord CmdModify::Execute(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space)
{
    const ResultWord written = CmdWinModifyBase::Execute(manager, temps, space);
    // With shellMode false, the result returned is the job's own if it failed or had no request,
    // and the build's otherwise.
    return RunSfxStep(*this, written, SfxStep {sfxRequest_, sfxSourceSet_, false});
}

CmdRepair::~CmdRepair()
{
    WaitAndFinish();
    SetHandler(nullptr);
}

CmdSfx::~CmdSfx()
{
    WaitAndFinish();
    SetHandler(nullptr);
}

ResultWord CmdSfx::Execute(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space)
{
    converted_ = CmdSfxBase::Execute(manager, temps, space);
    // The list is read after the base has run, since it consists of what the job placed. It is
    // needed on the failure path as well, where parts of the copy may already exist.
    const std::vector<std::wstring> copy = ConvertedCopy(*this);
    if (!Base::IsSuccess(converted_) || !sfxRequest_) {
        RemoveConvertedCopy(copy);
        return converted_;
    }
    const ResultWord built = RunSfxStep(*this, converted_, SfxStep {sfxRequest_, false, true});
    RemoveConvertedCopy(copy);
    return built;
}

ResultWord CmdSfx::Run()
{
    // Zero marks that Execute has stored nothing yet in this run.
    converted_ = 0;
    const ResultWord answer = CmdSfxBase::Run();
    // Execute returns the build's result, so the conversion's is put back as the command's own
    // after the base run. If the value is still zero, the result stays as the base left it.
    if (converted_ != 0)
        SetResult(converted_);
    return answer;
}

} // namespace GUI

namespace Context {

CmdOpen::~CmdOpen()
{
    WaitAndFinish();
    SetHandler(nullptr);
}

ResultWord CmdOpen::OnJobState(srnd::PhaseBeginRecord* record)
{
    // A new job lists its entries from the start. Without a work space the list bound earlier is
    // kept and is read again from index 0. The check flag and the folder found so far are not
    // reset here.
    nextEntry_ = 0;
    if (srnd::WorkSpace* space = GetWorkSpace())
        entries_ = space->GetFileList();
    return CmdOpenBase::OnJobState(record);
}

ResultWord CmdOpen::OnJobResult(srnd::PhaseEndRecord* record)
{
    // Takes in entries listed since the last progress event, before the base handles the end of
    // the job. A null record counts as not cancelled.
    if (!record || record->result != Result::Cancelled)
        ExamineEntries();
    return CmdOpenBase::OnJobResult(record);
}

ResultWord CmdOpen::OnProgress(srnd::ProgressRecord* record)
{
    const ResultWord answer = CmdOpenBase::OnProgress(record);
    if (answer != Result::Cancelled)
        ExamineEntries();
    return answer;
}

void CmdOpen::ExamineEntries()
{
    // Once the flag has been cleared the answer is settled, and later calls return at once.
    if (!checkFlag || entries_.IsEmpty())
        return;
    const std::uint32_t count = entries_.GetCount();
    // The index is kept between calls, so each entry is looked at once however often progress is
    // reported. For "Docs\a.txt" and "Docs\b\c.txt" the folder is "Docs"; a following "readme.txt"
    // has no top folder, which clears the name and ends the check.
    for (; nextEntry_ < count && checkFlag; ++nextEntry_) {
        const Common::Helper::FileInfo entry = entries_.GetAt(nextEntry_);
        const std::wstring path = entry.IsEmpty() || !entry.GetPath() ? std::wstring() : entry.GetPath();
        std::wstring top;
        const std::size_t slash = path.find(L'\\');
        if (slash != std::wstring::npos)
            top = path.substr(0, slash);
        else if (entry.IsFolder())
            top = path;
        // A file at the root, an entry without a path and a path that begins with a backslash all
        // end here.
        if (top.empty()) {
            commonTopFolder.clear();
            checkFlag = 0;
        } else if (commonTopFolder.empty()) {
            // The first entry sets the name that the later ones must match. The comparison is
            // exact, so "docs" after "Docs" counts as a second folder.
            commonTopFolder = top;
        } else if (commonTopFolder != top) {
            commonTopFolder.clear();
            checkFlag = 0;
        }
    }
}

CmdOpenNTest::~CmdOpenNTest()
{
    WaitAndFinish();
    SetHandler(nullptr);
}

ResultWord CmdOpenNTest::Start(const std::wstring& path, ContextArchiveDevice* device)
{
    if (path.empty()) {
        srnd::PhaseEndRecord record {0, Result::FileNotFound};
        // No job will run to report this, so the handler is given the job result directly, and it
        // is stored in the command as well.
        if (ArchiveEventHandlerIntf* handler = GetHandler())
            handler->OnJobResult(this, &record);
        SetResult(Result::FileNotFound);
        return Result::FileNotFound;
    }
    // Device and path are set before the start, because Prepare and OnVolumeNaming use them during
    // the job. The command does not own the device, which must therefore outlive the job.
    device_ = device;
    if (device_)
        device_->SetArchivePath(path.c_str());
    SetTestedPath(path);
    return ArcCmdBase::Start();
}

ResultWord CmdOpenNTest::Prepare(ArchiveManager*, TempHandler*, srnd::WorkSpace* space)
{
    if (!space || !device_)
        return Result::BadArgument;
    // The session has to be open before the archive is opened from the device; if it fails, its
    // result is returned and the device is not touched.
    const ResultWord begun = space->BeginSession();
    if (!Base::IsSuccess(begun))
        return begun;
    return space->OpenFromDevice(*device_->GetCallbackTable());
}

ResultWord CmdOpenNTest::Execute(ArchiveManager*, TempHandler*, srnd::WorkSpace* space)
{
    return space ? space->ScanAndTest() : Result::NotInitialised;
}

ResultWord CmdOpenNTest::OnVolumeNaming(srnd::VolumeNamingRecord* record)
{
    if (record && device_) {
        Common::FileNameFormatter& formatter = device_->GetNameFormatter();
        // The local copy keeps the text valid while the formatter is given its own source name
        // again. The template follows, with an empty one standing in for null.
        const std::wstring source = formatter.GetSourceName();
        formatter.SetSourceName(source.c_str());
        formatter.SetTemplate(record->nameTemplate ? record->nameTemplate : L"");
        device_->SetFirstOpen(record->detecting);
    }
    return Result::Success;
}

CmdTest::~CmdTest()
{
    WaitAndFinish();
    SetHandler(nullptr);
}

ResultWord CmdTest::Start(const std::wstring& path)
{
    ArchiveManager* manager = TheArchiveManager();
    const std::wstring current = manager ? manager->GetCurrentArchivePath() : std::wstring();
    // Only an empty path makes the current archive matter. A given path is not checked for
    // existence here.
    if (path.empty() && !PathExists(current.c_str())) {
        srnd::PhaseEndRecord record {0, Result::FileNotFound};
        if (ArchiveEventHandlerIntf* handler = GetHandler())
            handler->OnJobResult(this, &record);
        SetResult(Result::FileNotFound);
        return Result::FileNotFound;
    }
    SetTestedPath(path);
    return ArcCmdBase::Start();
}

CmdExtract::~CmdExtract()
{
    WaitAndFinish();
    SetHandler(nullptr);
}

ResultWord CmdExtract::StartWithStatistics(const std::wstring& targetFolder)
{
    // Kept so that GetTargetFolder can still answer after the start.
    targetFolder_ = targetFolder;
    statusWord = 0;
    RecordExtractStatistics();
    return CmdExtractBase::Start(false, targetFolder);
}

ResultWord CmdExtract::Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                              const std::uint32_t* item)
{
    return OpenOutputItemWithRetry(*this, name, folderFlag, handle, item);
}

CmdModify::~CmdModify()
{
    WaitAndFinish();
    SetHandler(nullptr);
}

ResultWord CmdModify::Execute(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space)
{
    const ResultWord written = CmdWinModifyBase::Execute(manager, temps, space);
    // An early return leaves the command's stored result to the base. Only a build that was tried
    // replaces it below.
    if (!Base::IsSuccess(written) || !sfxRequest_)
        return written;
    const ResultWord built = RunSfxStep(*this, written, SfxStep {sfxRequest_, sfxSourceSet_, true});
    SetResult(built);
    return built;
}

ResultWord CmdModify::AddPaths(const std::wstring& baseFolder, const std::vector<std::wstring>& paths)
{
    std::wstring base = baseFolder;
    // The prefix is joined to names directly, so "Docs" becomes "Docs\". An empty base stays empty
    // and means the archive's root.
    if (!base.empty() && base.back() != L'\\')
        base += L'\\';
    ResultWord result = Result::Success;
    for (const std::wstring& path : paths) {
        // Both the class's own answer and the base's are asked, before each path, so a cancel
        // takes effect between two paths at the latest.
        if (IsCancelled() || ArcCmdBase::IsCancelled()) {
            result = Result::Cancelled;
            break;
        }
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // An empty folder given alone keeps its name, since it has no contents to add in its
            // place. With the base "Docs" and two paths, "C:\w\pics" gets the prefix "Docs\pics\";
            // as the only path and with contents it gets none, and the base is dropped too.
            const bool contentsAtRoot = paths.size() == 1 && !IsFolderEmpty(path.c_str());
            const std::wstring prefix =
                contentsAtRoot ? std::wstring() : base + Base::PathFileName(Base::PathWithoutBackslash(path)) + L"\\";
            result = AddFolderTree(prefix, path);
        } else {
            WIN32_FIND_DATAW found {};
            HANDLE search = ::FindFirstFileW(path.c_str(), &found);
            // Only the data of the first match is wanted, so the search is closed at once. For a
            // path that is not found, AddDiskItem gets a zeroed record and its result decides.
            if (search != INVALID_HANDLE_VALUE)
                ::FindClose(search);
            else
                found = WIN32_FIND_DATAW {};
            result = AddDiskItem(base, path, found);
        }
        // The first failure ends the loop and becomes the command's result; paths added before it
        // are not taken back here. An empty list gives Success.
        if (!Base::IsSuccess(result))
            break;
    }
    SetResult(result);
    return result;
}

CmdRepair::~CmdRepair()
{
    WaitAndFinish();
    SetHandler(nullptr);
}

CmdSfx::~CmdSfx()
{
    WaitAndFinish();
    SetHandler(nullptr);
}

ResultWord CmdSfx::Execute(ArchiveManager* manager, TempHandler* temps, srnd::WorkSpace* space)
{
    const ResultWord converted = CmdSfxBase::Execute(manager, temps, space);
    const std::vector<std::wstring> copy = ConvertedCopy(*this);
    if (!Base::IsSuccess(converted) || !sfxRequest_) {
        RemoveConvertedCopy(copy);
        return converted;
    }
    const ResultWord built = RunSfxStep(*this, converted, SfxStep {sfxRequest_, false, true});
    RemoveConvertedCopy(copy);
    // Unlike the main window's version, the build's result also becomes the command's own,
    // replacing that of the conversion.
    SetResult(built);
    return built;
}

} // namespace Context
