/*
 * Carries out the mode manager's longer jobs outside its ordinary command flow. The plug-in load
 * and the self-extractor build run on threads of their own; the build's caller serves window
 * messages until the worker ends and then reads the result from the shared request. For a split
 * archive, the volumes are renamed before that worker starts. Test, repair and mail jobs go to a
 * second instance of the program: the request is written to a registry section first, and the new
 * process gets the section's id on its command line. Erasing sources and scanning the output serve
 * the end of a job.
 */
#include "ui/controllers/ModeBackgroundJobs.h"

#include "app/Druss.h"
#include "app/EnvironmentManager.h"
#include "app/HandOvers.h"
#include "app/Mediator.h"
#include "app/ObCheckListManager.h"
#include "app/OptionTable.h"
#include "app/ProgramLauncher.h"
#include "commands/ArchiveManager.h"
#include "commands/FileEraser.h"
#include "commands/MakeSfx.h"
#include "engine/WorkSpace.h"
#include "platform/FileNames.h"
#include "platform/ProgramPaths.h"
#include "platform/ResourceText.h"
#include "platform/ShellServices.h"
#include "platform/TextFunctions.h"
#include "platform/UniqueHandle.h"
#include "resources/ModeCommandIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/ModeManager.h"
#include "ui/controllers/SfxBuildRequest.h"
#include "ui/dialogs/AntiVirusDlg.h"
#include "ui/dialogs/MessageBoxes.h"
#include "ui/dialogs/ModalWaitDlg.h"
#include "ui/dialogs/ProcessingDlg.h"
#include "ui/dialogs/SfxDialogs.h"

#include <windows.h>
#include <process.h>
#include <shlobj.h>

#include <cwchar>

namespace {

// Delete without asking and without any window.
constexpr unsigned short kQuietDeleteFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR;
constexpr int kSecurityOptionsPage = 5;

Mediator* TheMediator()
{
    return Mediator::GetInstance();
}

EnvironmentManager* TheSettings()
{
    Mediator* mediator = TheMediator();
    return mediator ? mediator->GetEnvironmentManager() : nullptr;
}

ArchiveManager* TheArchiveManager()
{
    Mediator* mediator = TheMediator();
    return mediator ? mediator->GetArchiveManager() : nullptr;
}

// Text of blanks, tabs and line ends alone comes back empty, so a setting filled with blanks
// counts as not set.
std::wstring Trimmed(std::wstring text)
{
    const std::size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    const std::size_t last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The file name's extension with its dot, counted only when the dot
// follows the last backslash.
std::size_t ExtensionStart(const std::wstring& path)
{
    const std::size_t dot = path.find_last_of(L'.');
    const std::size_t slash = path.find_last_of(L"\\/");
    // In "C:\a.b\file" the last dot is at 4 and the last separator at 6, so the dot belongs to the
    // folder and there is no extension. A forward slash separates as well.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return std::wstring::npos;
    return dot;
}

// Takes off one extension at a time: "pack.vol2.exe" becomes "pack.vol2", which leaves the volume
// part as the new last extension. FinalVolumeName relies on this.
std::wstring WithoutExtension(const std::wstring& path)
{
    const std::size_t dot = ExtensionStart(path);
    return dot == std::wstring::npos ? path : path.substr(0, dot);
}

std::wstring ExtensionOf(const std::wstring& path)
{
    const std::size_t dot = ExtensionStart(path);
    return dot == std::wstring::npos ? std::wstring() : path.substr(dot);
}

std::wstring FileNameOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The folder with its trailing backslash; empty for a bare name.
std::wstring FolderOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

void NotifyFolderChanged(const std::wstring& path)
{
    std::wstring folder = FolderOf(path);
    // "C:\" has three characters and keeps its backslash, since "C:" alone means the drive's
    // current folder; "C:\out\" becomes "C:\out".
    if (folder.size() > 3 && folder.back() == L'\\')
        folder.pop_back();
    ::SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, folder.c_str(), nullptr);
}

// The request section of a second instance: named by the UTC time, through
// the one id maker, so that a name already taken gets a suffix.
bool CreateRequestSection(std::wstring& id, HKEY& section)
{
    SYSTEMTIME now {};
    ::GetSystemTime(&now);
    std::wstring base;
    Base::FormatString(base, L"%d_%d_%d_%d_%d_%d_%d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                       now.wSecond, now.wMilliseconds);
    return CreateContextSectionNamed(kContextKey, base, id, section);
}

// The registry wants the size in bytes, not characters: "test" is stored as (4 + 1) * 2 = 10
// bytes.
LSTATUS WriteText(HKEY key, const wchar_t* name, const std::wstring& text)
{
    // With the terminating zero.
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LSTATUS WriteDword(HKEY key, const wchar_t* name, DWORD value)
{
    return ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

void WriteMousePosition(HKEY key)
{
    POINT cursor {};
    ::GetCursorPos(&cursor);
    // With one monitor there is no value and nothing is written, so a reader of the section must
    // cope without it.
    const std::optional<std::uint64_t> value = MousePositionValue(::GetSystemMetrics(SM_CMONITORS), cursor);
    if (value) {
        const std::uint64_t data = *value;
        ::RegSetValueExW(key, L"MousePosition", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
    }
}

// Starts this program once more on the section; the key is closed here.
Base::ResultWord StartSecondInstance(const std::wstring& id, HKEY section)
{
    ProgramStart start;
    start.owner = ::GetActiveWindow();
    start.verb = L"open";
    const Mediator* mediator = TheMediator();
    start.file = mediator ? mediator->GetProgramPath() : std::wstring();
    start.parameters = L"/context " + id;
    start.show = SW_SHOW;
    const bool started = GetProgramLauncher().Start(start);
    ::RegCloseKey(section);
    return started ? Base::Result::Success : kInstanceNotStarted;
}

// Both pointers are borrowed. BuildSfx creates the pair, waits for the thread to end and then
// deletes it, so the thread must not keep it.
struct SfxBuildThreadArgument {
    ModeManager* manager;
    SfxBuildRequest* request;
};

Base::ResultWord RunSfxBuild(SfxBuildRequest& request, ModeManager& manager)
{
    MakeSfx builder(&manager);
    const Base::ResultWord setup =
        builder.Setup(request.source, request.target, request.title, request.defaultFolder, request.runAfter,
                      request.autoExtract != 0, request.deleteAfterRun != 0, request.stubFolder);
    // Only a failed setup is logged here; what Run returns is passed on as it is.
    if (Base::IsSuccess(setup))
        return builder.Run();
    const std::wstring& failed = builder.GetFailedPath();
    // The log entry names the path the builder blames, or the target when it blames none.
    manager.AddActivityEntry(setup, failed.empty() ? request.target : failed);
    return setup;
}

unsigned __stdcall SfxBuildThreadProc(void* argument)
{
    auto* pair = static_cast<SfxBuildThreadArgument*>(argument);
    const Mediator* mediator = TheMediator();
    Druss* reporter = mediator ? mediator->GetCrashReporter() : nullptr;
    if (reporter)
        reporter->ThreadInitialize();
    // The result travels in the request, not in the thread's exit code. BuildSfx reads it after
    // the thread has ended, so the two never touch it at the same time.
    pair->request->result = RunSfxBuild(*pair->request, *pair->manager);
    if (reporter)
        reporter->ThreadFinalize();
    return 0;
}

unsigned __stdcall PluginLoaderThreadProc(void*)
{
    Mediator* mediator = TheMediator();
    if (!mediator)
        return 0;
    Druss* reporter = mediator->GetCrashReporter();
    if (reporter)
        reporter->ThreadInitialize();
    // Called on this low-priority thread, between the crash reporter's per-thread start and end
    // calls, so the window thread does not wait for it.
    mediator->OnPluginsLoaded();
    if (reporter)
        reporter->ThreadFinalize();
    return 0;
}

// Moves each volume to the name at the same place of `targets`; with
// `replace` a file of that name goes first (a rename never replaces one),
// with `notify` the shell hears of every folder that changed.
void MoveVolumes(const std::vector<std::wstring>& volumes, const std::vector<std::wstring>& targets, bool replace,
                 bool notify)
{
    // The lists are matched by place, and the shorter one sets the end; a volume without a target
    // stays where it is.
    for (std::size_t index = 0; index < volumes.size() && index < targets.size(); ++index) {
        if (replace && PathExists(targets[index].c_str()))
            ShellDelete(targets[index].c_str(), kQuietDeleteFlags);
        ShellRename(volumes[index].c_str(), targets[index].c_str());
        if (notify)
            NotifyFolderChanged(targets[index]);
    }
}

} // namespace

// Packs x into the upper 32 bits and y into the lower: (100, 200) gives 0x00000064000000C8. A
// monitor left of or above the main one has negative coordinates, so each goes through a 32-bit
// unsigned type first; otherwise the sign of y would fill the upper half with ones and destroy x.
std::optional<std::uint64_t> MousePositionValue(int monitorCount, POINT cursor)
{
    if (monitorCount <= 1)
        return std::nullopt;
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cursor.x)) << 32) |
           static_cast<std::uint32_t>(cursor.y);
}

// Keeps the volume's last two extensions and replaces what precedes them: folder "C:\out", base
// "setup" and volume "D:\tmp\pack.vol2.bin" give "C:\out\setup.vol2.bin". With one extension there
// is no volume part, so "pack.001" gives "setup.001".
std::wstring FinalVolumeName(const std::wstring& folder, const std::wstring& baseName, const std::wstring& volume)
{
    const std::wstring ownExtension = ExtensionOf(volume);
    const std::wstring volumePart = ExtensionOf(WithoutExtension(volume));
    std::wstring name = folder;
    if (!name.empty() && name.back() != L'\\')
        name += L'\\';
    return name + baseName + volumePart + ownExtension;
}

// "C:\out\setup.exe" becomes "C:\out\setup.vol1.exe".
std::wstring FirstVolumeTarget(const std::wstring& target)
{
    return WithoutExtension(target) + L".vol1" + ExtensionOf(target);
}

// A scanner path in the settings decides alone: if that file is missing the answer is false, even
// when the check list manager has a scanner. The manager is asked when the setting is blank.
bool IsVirusScannerReady()
{
    const EnvironmentManager* settings = TheSettings();
    const std::wstring scanner = Trimmed(settings ? settings->GetString(Option::VirusScanner) : std::wstring());
    if (scanner.empty()) {
        const Mediator* mediator = TheMediator();
        const ObCheckListManager* antivirus = mediator ? mediator->GetObCheckListManager() : nullptr;
        return antivirus && antivirus->IsScannerAvailable();
    }
    return PathExists(scanner.c_str());
}

// --- the plug-in loader -----------------------------------------------------

void ModeManager::StartPluginLoader()
{
    // The engine's plug-in collections are filled by one thread, once: a
    // request while the loader runs, or after it ended, loads nothing more.
    // A dialog that registered as waiter meanwhile hears from the running
    // load, or at once from the mediator when the load is over.
    if (pluginLoaderThread_)
        return;
    const Mediator* mediator = TheMediator();
    if (!mediator || mediator->ArePluginsLoaded())
        return;
    // Created suspended, so that the handle is stored and the priority lowered before the thread
    // does any work. If the creation fails, the member stays null and a later call tries again.
    const uintptr_t thread = _beginthreadex(nullptr, 0, &PluginLoaderThreadProc, nullptr, CREATE_SUSPENDED, nullptr);
    if (!thread)
        return;
    // The handle doubles as the mark that a load was started, which the first test of this method
    // reads.
    pluginLoaderThread_ = reinterpret_cast<HANDLE>(thread);
    ::SetThreadPriority(pluginLoaderThread_, THREAD_PRIORITY_LOWEST);
    ::ResumeThread(pluginLoaderThread_);
}

// --- the self-extractor build ------------------------------------------------

void ModeManager::BuildSfx(SfxBuildRequest* request, Base::ResultWord* result)
{
    // Without a request nothing happens, and the caller's result word is left as it was.
    if (!request)
        return;
    ArchiveManager* archives = TheArchiveManager();
    bool split = false;
    if (request->volumeSize != 0 && archives && !archives->GetPlacedVolumeNames().empty()) {
        // A pending work space goes before the current one; if neither exists, the archive counts
        // as not split.
        srnd::WorkSpace* space =
            archives->GetPendingWorkSpace() ? archives->GetPendingWorkSpace() : archives->GetCurrentWorkSpace();
        // The archive the job works on: after a conversion, the one it wrote.
        split = space && space->GetArchiveInfo().GetUInt(Common::Helper::ArchiveInfo::kSplit, 0) != 0;
    }
    // Has to come before the thread starts, as it changes the request's target, which the build
    // then reads. When the user cancels, it has already stored the result.
    if (split && !PlaceSplitVolumes(*request, result))
        return;

    SfxBuildThreadArgument* pair = new SfxBuildThreadArgument {this, request};
    const uintptr_t thread = _beginthreadex(nullptr, 0, &SfxBuildThreadProc, pair, CREATE_SUSPENDED, nullptr);
    if (!thread) {
        delete pair;
        // No thread will fill in the result, so the failure is stored in both places by hand.
        request->result = Base::Result::NotInitialised;
        if (result)
            *result = request->result;
        return;
    }
    // A handle from _beginthreadex belongs to the caller and must be closed; the wrapper does that
    // when the method returns.
    Base::UniqueHandle handle(reinterpret_cast<HANDLE>(thread));
    ::ResumeThread(handle.get());
    // The UI stays live while the copy runs: its progress, cancel and the
    // simple progress dialog's own messages are served between short waits.
    while (::WaitForSingleObject(handle.get(), 2) == WAIT_TIMEOUT) {
        MSG message;
        // The message is only looked at here and stays in the queue, because AfxPumpMessage
        // fetches it itself. Without this look the pump would block on an empty queue and the end
        // of the thread would go unnoticed.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            // The pump returns FALSE on WM_QUIT. The break leaves the inner loop alone: the wait
            // for the worker goes on, as it still uses the pair and the request.
            if (!AfxPumpMessage())
                break;
        }
    }
    if (result)
        *result = request->result;
    // Deleted after the wait, when the thread can no longer read it.
    delete pair;
}

// Gives the volumes after the first their final names and returns true if the build may go on,
// false if the user cancelled. BuildSfx calls it after finding an archive manager with placed
// volumes, so the manager is not tested again here.
bool ModeManager::PlaceSplitVolumes(SfxBuildRequest& request, Base::ResultWord* result)
{
    ArchiveManager* archives = TheArchiveManager();
    const std::wstring requested = request.target;
    request.target = FirstVolumeTarget(requested);
    // The volumes as the conversion wrote them, less the first one: that is
    // the build's source, which becomes the program itself and stays where
    // it is until the build read it.
    std::vector<std::wstring> volumes;
    // The place of each kept volume in the manager's list. Leaving out the source shifts the
    // numbers: with the source at 0, volumes[0] is written[1] and places[0] is 1, and the new name
    // must go back to 1.
    std::vector<std::int32_t> places;
    const std::vector<std::wstring>& written = archives->GetPlacedVolumeNames();
    for (std::size_t index = 0; index < written.size(); ++index) {
        // Compared by ordinal value without regard to case, as Windows treats file names. With an
        // empty source no volume is left out.
        if (!request.source.empty() &&
            ::CompareStringOrdinal(written[index].c_str(), -1, request.source.c_str(), -1, TRUE) == CSTR_EQUAL)
            continue;
        volumes.push_back(written[index]);
        places.push_back(static_cast<std::int32_t>(index));
    }
    // Taken from the requested name, not from request.target, which carries ".vol1" by now;
    // otherwise the second volume would be called "setup.vol1.vol2.bin".
    const std::wstring baseName = WithoutExtension(FileNameOf(requested));
    std::vector<std::wstring> finals;
    // The program's own target counts as well, so the question below also comes up when that file
    // alone exists.
    bool anyExists = PathExists(request.target.c_str());
    for (std::size_t index = 0; index < volumes.size(); ++index) {
        finals.push_back(FinalVolumeName(FolderOf(request.target), baseName, volumes[index]));
        // The manager learns the new names before any file is moved; the branch for another name
        // below overwrites them once more.
        archives->SetVolumeNameAt(places[index], finals.back());
        anyExists = anyExists || PathExists(finals.back().c_str());
    }
    if (!anyExists) {
        MoveVolumes(volumes, finals, false, false);
        return true;
    }

    // The count adds one for the first volume, which was left out of the list above but becomes
    // the program.
    SfxReplaceDlg dialog(request.target, static_cast<int>(volumes.size()) + 1, nullptr);
    const INT_PTR answer = dialog.DoModal();
    if (answer != IDOK) {
        if (!archives->GetVolumeNames().empty())
            ShellDelete(archives->GetVolumeNames().front().c_str(), kQuietDeleteFlags);
        // Nothing has been moved yet, so the volumes are still deleted under the names the
        // conversion gave them.
        for (const std::wstring& volume : volumes)
            ShellDelete(volume.c_str(), kQuietDeleteFlags);
        request.result = Base::Result::Cancelled;
        if (result)
            *result = Base::Result::Cancelled;
        return false;
    }
    // Choice 0 means another name: the target comes from the dialog and the volumes' names are
    // worked out again. Any other choice keeps the names and replaces the files that have them.
    if (dialog.choice == 0) {
        request.target = dialog.GetTargetPath();
        // The returned name is that of the first volume ("name.vol1.exe"):
        // the volumes after it take the name without its volume part.
        std::wstring renamedBase = WithoutExtension(FileNameOf(request.target));
        const std::wstring firstPart = L".vol1";
        // "new.vol1" has 8 characters and loses the last 5, which leaves "new". The size must be
        // greater, not equal, so a name that is just ".vol1" is not cut down to nothing.
        if (renamedBase.size() > firstPart.size() &&
            _wcsicmp(renamedBase.c_str() + renamedBase.size() - firstPart.size(), firstPart.c_str()) == 0)
            renamedBase.resize(renamedBase.size() - firstPart.size());
        for (std::size_t index = 0; index < finals.size(); ++index) {
            finals[index] = FinalVolumeName(FolderOf(finals[index]), renamedBase, volumes[index]);
            archives->SetVolumeNameAt(places[index], finals[index]);
        }
        MoveVolumes(volumes, finals, false, true);
        return true;
    }
    // Here the existing files are deleted first, since the rename does not replace them.
    MoveVolumes(volumes, finals, true, false);
    return true;
}

// --- erasing the sources of a move -------------------------------------------

void ModeManager::EraseSourceFiles()
{
    if (eraseList.empty())
        return;
    // The main window becomes the parent only if its window exists; otherwise the dialog opens
    // without one.
    CWnd* main = AfxGetMainWnd();
    ModalWaitDlg dialog(main && main->GetSafeHwnd() ? main : nullptr);
    FileEraser::Request request;
    for (const EraseEntry& entry : eraseList)
        request.items.push_back({entry.path, entry.deletePermanently});
    // The dialog owns the eraser from here on.
    dialog.StartJob(new FileEraser, request);
    dialog.marquee = 0;
    dialog.rangeLower = 0;
    // One step of the progress range for each entry to erase.
    dialog.rangeUpper = static_cast<int>(eraseList.size());
    dialog.waitText = Base::LoadResourceText(IDS_ERASING_SOURCES).c_str();
    dialog.caption = Base::LoadResourceText(IDS_ERASING_SOURCES_CAPTION).c_str();
    dialog.DoModal();
    // Emptied however the dialog ended, so the next job does not ask for the same files again.
    eraseList.clear();
}

// --- the virus scan after an extraction -----------------------------------------

int ModeManager::ScanOutputForViruses()
{
    // Returns 1 when a scan was started and 0 otherwise. Without a usable scanner the user gets
    // the antivirus dialog, and this output is not scanned even if a scanner is chosen there.
    if (!IsVirusScannerReady()) {
        ShowAntivirusDialog();
        return 0;
    }
    const EnvironmentManager* settings = TheSettings();
    std::wstring scanner = Trimmed(settings ? settings->GetString(Option::VirusScanner) : std::wstring());
    const std::wstring rawParameters = settings ? settings->GetString(Option::VirusScannerParam) : std::wstring();
    // The folder tokens are replaced by the last output folder before trimming, so a parameter
    // text that expands to blanks counts as empty below.
    const std::wstring parameters = Trimmed(ExpandFolderTokens(rawParameters.c_str(), GetLastOutputFolder().c_str()));
    Mediator* mediator = TheMediator();
    ObCheckListManager* antivirus = mediator ? mediator->GetObCheckListManager() : nullptr;
    // If the setting names the same scanner that the manager knows and adds no parameters, the
    // path is dropped so that the manager's own RunScan is used.
    if (antivirus && !scanner.empty() && parameters.empty() && scanner == antivirus->GetScannerPath())
        scanner.clear();
    if (scanner.empty())
        return antivirus && antivirus->RunScan() ? 1 : 0;
    if (!PathExists(scanner.c_str()))
        return 0;
    ProgramStart start;
    // The first flag asks the shell for a process handle, the second makes it finish the start
    // before returning, and the third suppresses its error messages.
    start.mask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    start.file = scanner;
    start.parameters = parameters;
    start.show = SW_SHOWNORMAL;
    const bool started = GetProgramLauncher().Start(start);
    // Closes the returned handle when the method ends; the scanner itself runs on, and nobody
    // waits for it.
    Base::UniqueHandle process(start.process);
    return started ? 1 : 0;
}

void ModeManager::ShowAntivirusDialog()
{
    AntiVirusDlg dialog;
    dialog.DoModal();
    // The options open after the dialog has closed, so the two never stack.
    if (dialog.connectRequested)
        ShowOptions(kSecurityOptionsPage);
}

// --- jobs for a second instance -------------------------------------------------

Base::ResultWord ModeManager::StartContextTestJob(const std::vector<std::wstring>& paths, std::int32_t useOption)
{
    std::wstring id;
    HKEY section = nullptr;
    if (!CreateRequestSection(id, section))
        return 0;
    WriteText(section, L"Command", L"test");
    // The folder of the first path stands for all of them and keeps its trailing backslash; the
    // sources are written with the paths as given.
    WriteText(section, L"BaseDirectory", paths.empty() ? std::wstring() : FolderOf(paths.front()));
    WriteDword(section, L"SourceCount", static_cast<DWORD>(paths.size()));
    const EnvironmentManager* settings = TheSettings();
    // The configured result type is passed on if the caller asks for it and settings exist;
    // otherwise the method is 0.
    const DWORD method = useOption && settings ? static_cast<DWORD>(settings->GetInt(Option::AutoTestResultType)) : 0;
    WriteDword(section, L"OutputMethod", method);
    // The values are numbered from 0, so two paths give SourceCount 2 with Source0 and Source1.
    for (std::size_t index = 0; index < paths.size(); ++index)
        WriteText(section, (L"Source" + std::to_wstring(index)).c_str(), paths[index]);
    WriteMousePosition(section);
    return StartSecondInstance(id, section);
}

Base::ResultWord ModeManager::StartContextRepairJob(const std::vector<RepairCandidate>& candidates)
{
    std::wstring id;
    HKEY section = nullptr;
    if (!CreateRequestSection(id, section))
        return 0;
    WriteText(section, L"Command", L"repair");
    WriteText(section, L"BaseDirectory", std::wstring());
    WriteDword(section, L"SourceCount", static_cast<DWORD>(candidates.size()));
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const RepairCandidate& candidate = candidates[index];
        // Path and format share one value, as in "C:\a.zip|3". A Windows file name can't contain
        // "|", so the last one marks where the path ends.
        WriteText(section, (L"Source" + std::to_wstring(index)).c_str(),
                  candidate.path + L"|" + std::to_wstring(candidate.formatIndex));
    }
    WriteMousePosition(section);
    return StartSecondInstance(id, section);
}

Base::ResultWord ModeManager::StartMailAttachJob(const std::vector<std::wstring>& paths)
{
    if (paths.empty())
        return Base::Result::NotAllowed;
    // The name uses the file name without its folder, because a backslash in a mutex name has a
    // meaning of its own. Two archives of the same name in different folders therefore exclude
    // each other.
    const std::wstring name = L"MektoAttachMail_" + FileNameOf(paths.front());
    HANDLE created = ::CreateMutexW(nullptr, TRUE, name.c_str());
    // Read at once, before another call can change it: CreateMutexW also returns a valid handle
    // when the mutex existed, and this code is what tells the two cases apart.
    const DWORD error = ::GetLastError();
    if (!created)
        return 0;
    Base::UniqueHandle mutex(created);
    if (error == ERROR_ALREADY_EXISTS) {
        // Another instance attaches an archive of this name already.
        CWnd* main = AfxGetMainWnd();
        const ProcessingDlg* processing = GetProcessingDialog();
        HWND owner = ::GetActiveWindow();
        // When the main window is visible and the processing dialog is disabled, the message
        // belongs to the main window; otherwise it belongs to the active one.
        if (main && main->GetSafeHwnd() && ::IsWindowVisible(main->GetSafeHwnd()) && processing &&
            processing->m_hWnd && !::IsWindowEnabled(processing->m_hWnd))
            owner = main->GetSafeHwnd();
        ::MessageBoxW(owner, Base::LoadResourceText(IDS_ALREADY_ATTACHING_MAIL).c_str(),
                      Base::LoadResourceText(IDS_APP_TITLE).c_str(), MB_ICONWARNING);
        return 0;
    }
    // The mutex served for the test alone. A handle still open would keep the name taken, and
    // another process creating it would be told that it already exists.
    mutex.reset();

    EnvironmentManager* settings = TheSettings();
    // Without settings the notice appears on every call, as there is nowhere to keep the user's
    // choice.
    if (!settings || !settings->GetBool(Option::NoShowAttachMailMsg)) {
        ConfirmDlg notice(nullptr);
        notice.message = Base::LoadResourceText(IDS_MAIL_CLIENT_OPENED).c_str();
        notice.caption = Base::LoadResourceText(IDS_APP_TITLE).c_str();
        // The choice is stored on OK alone, but closing the notice in another way does not stop
        // the mail job.
        if (notice.DoModal() == IDOK && settings)
            settings->SetBool(Option::NoShowAttachMailMsg, notice.dontShow ? 1 : 0);
    }
    std::wstring parameters = WriteContextJob(paths, L"mail", std::wstring());
    if (parameters.empty())
        return 0;
    const std::wstring context = L"/context";
    // Only the leading switch is exchanged, so "/context 12" becomes "/sendMail 12" and whatever
    // follows it stays the same.
    if (parameters.compare(0, context.size(), context) == 0)
        parameters.replace(0, context.size(), L"/sendMail");
    ProgramStart start;
    start.mask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    const Mediator* mediator = TheMediator();
    start.file = mediator ? mediator->GetProgramPath() : std::wstring();
    start.parameters = parameters;
    start.show = SW_SHOWNORMAL;
    return GetProgramLauncher().Start(start) ? 1 : 0;
}
