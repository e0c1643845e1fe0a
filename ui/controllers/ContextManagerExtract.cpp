// The extraction words of the shell-command mode: every archive of the
// request into the base directory, a folder named after it, the folder the
// extract-to chooser gave, or a safe folder in which nothing can be run; and
// safe folders turned back into normal ones.

#include "ui/controllers/ContextManager.h"

#include "app/EnvironmentManager.h"
#include "app/HandOvers.h"
#include "app/MediatorUtilities.h"
#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "app/VySTS.h"
#include "commands/ActivityCollection.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "commands/LogManager.h"
#include "commands/TempHandler.h"
#include "commands/TempItem.h"
#include "engine/WorkSpace.h"
#include "platform/ExcludedExtensions.h"
#include "platform/FolderHelpers.h"
#include "platform/FileNames.h"
#include "platform/PathParts.h"
#include "platform/ProtectedFolder.h"
#include "platform/ResourceText.h"
#include "platform/TextFunctions.h"
#include "resources/ContextIds.h"
#include "resources/ExtractMainIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/ContextArchiveDevice.h"
#include "ui/controllers/GuiManagerShared.h"
#include "ui/controllers/ModeBackgroundJobs.h"
#include "ui/controllers/ModeCommands.h"
#include "ui/dialogs/ExtractToDlg.h"
#include "ui/dialogs/SuspicionWarnings.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cwchar>
#include <io.h>
#include <set>

namespace Context {

namespace {

// Returned by ExtractArchives when the base folder can't be written without elevation, before
// BeginTask is called, so the caller gets the word with no archive opened and no task started.
constexpr Base::ResultWord kNeedsAdministrator = 0x1001000;
constexpr Base::ResultWord kFileEmpty = 0x2001000;
constexpr Base::ResultWord kUpgradeNeeded = 0x2000F00;
// The starting result of ExtractArchives. It is what the caller gets when ContinueWithItem turns
// down the very first archive, since no extraction has then replaced it.
constexpr Base::ResultWord kNothingRun = 0x4000100;
constexpr int kTaskExtract = 3;
constexpr int kTaskProtectedExtract = 6;
// The answer of the suspicion dialog that asks for a safe folder instead. It counts as a refusal
// of the normal extraction first, and then hands the archive over to a separate run.
constexpr int kAnswerSafeFolder = 4065;

// The extract command of this mode with its write flag open to the
// controller: an inner tar unpacked into a work folder is no output of the
// user's.
class ShellCmdExtract : public CmdExtract {
public:
    using CmdExtract::SetWriteFlag;
};

// Without a mediator the event is dropped silently, so usage counting can't make an extraction
// fail.
void RecordUsage(int number, const char* code)
{
    if (Mediator* mediator = Mediator::GetInstance()) {
        mediator->GetVySTS().RecordEvent(number, code);
    }
}

void SendAction(const wchar_t* action)
{
    if (Mediator* mediator = Mediator::GetInstance()) {
        mediator->GetVySTS().ExecuteAction(action);
    }
}

std::wstring ProgramFile()
{
    wchar_t path[MAX_PATH * 2] {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    return std::wstring(path, length);
}

// A plain file counts as existing just as a folder does, so the searches for a free numbered name
// step around both.
bool PathExists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Ordinal comparison without case, which does not depend on the user's locale. A null on either
// side makes the two unequal, even when both are null.
bool SameNoCase(const wchar_t* a, const wchar_t* b)
{
    return a && b && ::CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

// A missing work space or format name gives an empty string, which matches none of the format
// names the callers compare with.
std::wstring FormatName(srnd::WorkSpace* space)
{
    const wchar_t* name = space ? space->GetFormatInfo().GetName() : nullptr;
    return name ? name : L"";
}

// The usage number of an archive the "etc" format opened, by its extension.
int EtcUsageNumber(const std::wstring& path)
{
    // The folder part is cut off first, so a dot in a folder name is not taken for an extension.
    // "C:\v1.2\pack" gives 0, "C:\in\pack.ISO" gives 40, and "C:\in\pack.tar.gz" gives 43, because
    // "gz" is not in the table.
    const std::size_t slash = path.find_last_of(L'\\');
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos)
        return 0;
    static const struct {
        const wchar_t* extension;
        int number;
    } kNumbers[] = {{L"zip", 33}, {L"exe", 34}, {L"mkt", 35}, {L"lzh", 36}, {L"tar", 37},
                    {L"tgz", 38}, {L"jar", 39}, {L"iso", 40}, {L"rar", 41}, {L"7z", 42}};
    const std::wstring extension = name.substr(dot + 1);
    for (const auto& row : kNumbers)
        if (SameNoCase(extension.c_str(), row.extension))
            return row.number;
    return 43;
}

// Records one event for the size band of the archive and one plain event. The inner tar pass hands
// in a work folder as the source; CreateFileW does not open a folder with these flags, so that
// pass records the plain event alone.
void RecordSizeEvents(const std::wstring& source)
{
    // The wide sharing flags let the open succeed while another handle to the archive has write or
    // delete access.
    HANDLE file = ::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER size {};
        const bool known = ::GetFileSizeEx(file, &size) != FALSE;
        ::CloseHandle(file);
        if (known) {
            constexpr std::uint64_t MiB = 1024ull * 1024;
            static const struct {
                std::uint64_t below;
                const char* code;
                int number;
            } kBands[] = {{512000, "1109", 40},    {MiB, "1109", 41},         {20 * MiB, "1110", 2},
                          {40 * MiB, "1110", 3},   {60 * MiB, "1110", 4},     {80 * MiB, "1110", 5},
                          {100 * MiB, "1109", 32}, {500 * MiB, "1109", 33},   {1024 * MiB, "1109", 34},
                          {2048 * MiB, "1109", 35}, {3072 * MiB, "1109", 36}, {4096 * MiB, "1109", 37}};
            const auto bytes = static_cast<std::uint64_t>(size.QuadPart);
            const char* code = "1109";
            int number = 38;
            // The bands rise, and the first limit above the size wins, so a new row must keep the
            // order. 30 MiB passes the 20 MiB row and stops at 40 MiB, giving "1110", 3. Exactly 1
            // MiB is not below the 1 MiB row and falls into the 20 MiB one. From 4096 MiB on, the
            // preset "1109", 38 stays.
            for (const auto& band : kBands) {
                if (bytes < band.below) {
                    code = band.code;
                    number = band.number;
                    break;
                }
            }
            RecordUsage(number, code);
        }
    }
    // Outside the size check on purpose of counting: it is recorded even when the file could not
    // be opened or measured.
    RecordUsage(4, "1109");
}

// The perceived-type usage action of an entry's extension.
void SendPerceivedType(const std::wstring& entryPath)
{
    const std::size_t slash = entryPath.find_last_of(L'\\');
    const std::size_t dot = entryPath.find_last_of(L'.');
    // A dot that stands before the last backslash belongs to a folder: "v1.2\readme" has no
    // extension and sends nothing.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return;
    const std::wstring extension = entryPath.substr(dot);
    PERCEIVED type = PERCEIVED_TYPE_UNSPECIFIED;
    PERCEIVEDFLAG flags = 0;
    if (FAILED(::AssocGetPerceivedType(extension.c_str(), &type, &flags, nullptr)))
        type = PERCEIVED_TYPE_UNSPECIFIED;
    if (type == PERCEIVED_TYPE_UNSPECIFIED || type == PERCEIVED_TYPE_UNKNOWN) {
        // When the system reports no usable type for the extension, these document extensions are
        // still counted as documents. The types the system does know are left as it reports them.
        static const wchar_t* const kDocuments[] = {L".doc", L".docx", L".ppt", L".pptx",
                                                    L".xls", L".xlsx", L".hwp", L".hwpx"};
        for (const wchar_t* document : kDocuments)
            if (SameNoCase(extension.c_str(), document))
                type = PERCEIVED_TYPE_DOCUMENT;
    }
    switch (type) {
    case PERCEIVED_TYPE_TEXT: case PERCEIVED_TYPE_DOCUMENT: SendAction(L"Qvt1202_001"); break;
    case PERCEIVED_TYPE_IMAGE: SendAction(L"Qvt1202_002"); break;
    case PERCEIVED_TYPE_VIDEO: SendAction(L"Qvt1202_003"); break;
    case PERCEIVED_TYPE_AUDIO: SendAction(L"Qvt1202_004"); break;
    case PERCEIVED_TYPE_SYSTEM: SendAction(L"Qvt1202_005"); break;
    default: break;
    }
}

// The work space settings that decide which entries are suspicious.
void PrepareWatchedEntries(srnd::WorkSpace* space, bool withGate)
{
    // OpenSourceArchive passes withGate as true and so sets the gate from the settings.
    // ExtractToFolder passes false, which keeps the gate as its caller left it; OpenInnerTar
    // relies on this, having closed the gate for its unpacking into the work folder.
    const EnvironmentManager* settings = GUI::Settings();
    if (!space || !settings)
        return;
    if (withGate)
        space->SetWatchGate(settings->GetBool(Option::WarnExeLnk));
    space->SetWatchedExtensions(settings->GetString(Option::WarningExtensions).c_str());
    space->SetCheckDoubleExtensions(settings->GetBool(Option::SuspicionWarningDoubleExt) != 0);
    space->SetCheckBlankRuns(settings->GetBool(Option::SuspicionWarningPattern) != 0);
    // Comes last, so that the check runs with the extensions and flags set just above.
    space->CheckWatchedEntries();
}

// Removes a target folder the declined extraction made, with the folders
// inside it that hold nothing.
void RemoveEmptyTree(const std::wstring& folder)
{
    // Goes depth first: the subfolders are tried before the folder itself. RemoveDirectoryW fails
    // on a folder that still holds something, so files survive together with the chain of folders
    // above them. The search handle is closed before the removal, as an open one would keep the
    // folder in use.
    WIN32_FIND_DATAW found {};
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && std::wcscmp(found.cFileName, L".") != 0 &&
                std::wcscmp(found.cFileName, L"..") != 0)
                RemoveEmptyTree(folder + L"\\" + found.cFileName);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
}

std::wstring WithoutTrailingBackslash(std::wstring path)
{
    // The length limit keeps the backslash of a drive root. "C:\out\\" becomes "C:\out", but "C:\"
    // stays, because "C:" alone means the current folder of that drive.
    while (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    return path;
}

// The one file an extraction wrote below the folder; empty when it wrote
// none or several.
std::wstring OnlyFileBelow(const std::wstring& folder)
{
    // Walks the tree with a list of pending folders instead of recursion. A second file ends the
    // walk after the folder it was found in; the path held by then is of no use, which is why the
    // return tests the count and not the path.
    std::vector<std::wstring> pending {WithoutTrailingBackslash(folder)};
    std::wstring file;
    int files = 0;
    while (!pending.empty() && files < 2) {
        const std::wstring current = pending.back();
        pending.pop_back();
        WIN32_FIND_DATAW found {};
        HANDLE search = ::FindFirstFileW((current + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do {
            if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0)
                continue;
            const std::wstring path = current + L"\\" + found.cFileName;
            // Links and junctions are neither followed nor counted, so the walk stays inside the
            // folder it was given.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                pending.push_back(path);
            } else {
                file = path;
                ++files;
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    return files == 1 ? file : std::wstring();
}

// This helper and the four below ask the test seam first and fall back to the platform function
// when no seam is set. Code in this namespace should go through them, or a test would touch real
// folder rights.
bool NeedsElevation(const std::wstring& folder)
{
    if (Manager::SeamsForTesting().needsElevation)
        return Manager::SeamsForTesting().needsElevation(folder);
    return NeedsElevationToWrite(folder.c_str());
}

bool HoldsProtection(const std::wstring& folder)
{
    if (Manager::SeamsForTesting().isProtected)
        return Manager::SeamsForTesting().isProtected(folder);
    // Protection that merely comes from a parent folder does not count. A new folder inside a safe
    // folder therefore still gets a protection and a folder ini of its own in ExtractToFolder.
    bool inherited = false;
    return IsProtectedFolder(folder.c_str(), &inherited) && !inherited;
}

void Protect(const std::wstring& folder)
{
    if (Manager::SeamsForTesting().protect)
        Manager::SeamsForTesting().protect(folder);
    else
        ProtectFolder(folder.c_str());
}

bool ProtectedRootOf(const std::wstring& path, std::wstring& root)
{
    if (Manager::SeamsForTesting().findProtectedRoot)
        return Manager::SeamsForTesting().findProtectedRoot(path, root);
    return FindProtectedRoot(path.c_str(), root);
}

void Unprotect(const std::wstring& folder)
{
    if (Manager::SeamsForTesting().unprotect)
        Manager::SeamsForTesting().unprotect(folder);
    else
        UnprotectFolder(folder.c_str());
}

} // namespace

// Settles the target folder for the whole request, then runs ExtractOneArchive for the sources in
// turn. The argument each asks for a folder named after the archive, smart for such a folder just
// when the archive has no common top folder, and protect for a safe folder. With dialog set, the
// answers of the chooser replace the base folder and the value of each.
Base::ResultWord Manager::ExtractArchives(bool each, bool dialog, bool smart, bool protect)
{
    // The size starts as the number of sources; OpenInnerTar raises it by one when an archive
    // needs a second pass.
    batchSize = static_cast<std::uint32_t>(sources_.size());
    namedFolderChosen_ = false;
    if (sources_.empty()) {
        AddActivityEntry(Base::Result::FileNotFound, std::wstring());
        return Base::Result::FileNotFound;
    }
    // The first source alone is tested here, before the chooser appears. Later ones show their
    // state when ExtractOneArchive opens them.
    if (const Base::ResultWord reachable = SourceReachable(sources_.front()); !Base::IsSuccess(reachable)) {
        AddActivityEntry(reachable, sources_.front());
        return reachable;
    }
    // Counted before the chooser opens, so a request the user cancels there is in the numbers as
    // well.
    for (const std::wstring& source : sources_) {
        const std::wstring extension = GetExtension(source.c_str());
        if (extension == L".zip")
            RecordUsage(2, "1127");
        else if (extension == L".kob")
            RecordUsage(111, "80");
    }

    bool createNamedFolder = each;
    bool deleteSources = false;
    if (dialog) {
        ExtractToDlg chooser(protect ? TRUE : FALSE, 0, 0);
        Mediator* mediator = Mediator::GetInstance();
        // An archive lying in the program's temporary folder would suggest that folder as the
        // target. The chooser starts in the documents folder instead, so the output is not
        // proposed for a place meant for temporary items.
        if (mediator && mediator->IsInTemporaryFolder(baseDirectory_))
            baseDirectory_ = mediator->GetDocumentsFolder();
        if (chooser.Browse(sources_.front().c_str(), baseDirectory_.c_str()) != 1)
            return Base::Result::Cancelled;
        baseDirectory_ = chooser.GetTargetPath();
        // Sources can be recycled solely through this choice; without the dialog deleteSources
        // stays false.
        deleteSources = chooser.panel.deleteOriginal != FALSE;
        createNamedFolder = chooser.panel.createArchiveFolder != FALSE;
        namedFolderChosen_ = createNamedFolder;
        GetLanguages().SetChosenCodePage(-1);
    }
    if (baseDirectory_.empty() || ::PathIsRelativeW(baseDirectory_.c_str())) {
        // No full folder to extract into: a relative one would land beside
        // the program. Nothing is made anywhere.
        AddActivityEntry(Base::Result::PathNotFound, baseDirectory_);
        return Base::Result::PathNotFound;
    }
    // Must come after the chooser, which may have changed the base folder, and before BeginTask.
    if (NeedsElevation(baseDirectory_))
        return kNeedsAdministrator;
    BeginTask(protect ? kTaskProtectedExtract : kTaskExtract);

    Base::ResultWord result = kNothingRun;
    // ContinueWithItem hears whether the previous archive succeeded and decides whether to go on.
    // The result is overwritten on each turn, so what is returned, and what decides about the
    // virus scan, is the word of the last archive run.
    for (std::size_t index = 0;
         index < sources_.size() && ContinueWithItem(index, Base::IsSuccess(result)) == 1; ++index)
        result = ExtractOneArchive(sources_[index], createNamedFolder, deleteSources, smart, protect);

    // The scan covers the output of the whole batch once, after the loop, and its word takes the
    // place of the extraction result.
    if (Base::IsSuccess(result) && IsVirusScannerReady()) {
        const EnvironmentManager* settings = GUI::Settings();
        if (settings && settings->GetBool(Option::ScanVirusOnExtracting))
            result = static_cast<Base::ResultWord>(ScanOutputForViruses());
    }
    return result;
}

// Opens one archive, through its inner tar where there is one, extracts it, and leaves
// baseDirectory_ and multiStageFlags ready for the next archive of the batch.
Base::ResultWord Manager::ExtractOneArchive(const std::wstring& source, bool createNamedFolder, bool deleteSources,
                                            bool smart, bool protect)
{
    PushCommandKind(kCommandOpenInnerTar);
    std::wstring topFolder;
    // The top folder is asked for just in smart mode; with a null pointer OpenSourceArchive skips
    // that work.
    Base::ResultWord result = OpenArchiveForCommand(source, smart ? &topFolder : nullptr, protect);
    TraceStartupStep(L"archive opened");
    const EnvironmentManager* settings = GUI::Settings();
    // Set again after opening, because OpenInnerTar closes the gate for its own unpacking and the
    // space shown now may be that of the inner tar. Without this the real extraction would use
    // whatever state the opening left.
    if (srnd::WorkSpace* space = GUI::ShownSpace())
        space->SetWatchGate(settings ? settings->GetBool(Option::WarnExeLnk) : 0);
    ArchiveManager* archives = GUI::Archives();
    const bool innerTar = archives && archives->GetSecondPathFlag();
    if (Base::IsSuccess(result)) {
        const std::wstring saved = baseDirectory_;
        // An archive with a common top folder already brings its own folder and goes straight into
        // the base. One without it would scatter its entries, so the title part of its name is
        // added: base "C:\out" becomes "C:\out\" plus that title.
        if (smart && topFolder.empty()) {
            if (!baseDirectory_.empty() && baseDirectory_.back() != L'\\')
                baseDirectory_ += L'\\';
            baseDirectory_ += GetFileTitlePart(source.c_str());
        }
        // The work folder pass ran with 1; this value marks the extraction of the inner tar that
        // follows it. It goes back to 0 afterwards, so an ordinary archive next in the batch is
        // not taken for a stage.
        if (archives && archives->GetSecondPathFlag())
            multiStageFlags = 6;
        result = ExtractToFolder(source, createNamedFolder, deleteSources, true, protect);
        TraceStartupStep(L"archive extracted");
        multiStageFlags = 0;
        // The smart folder belongs to this archive alone. Without the restore, the next archive
        // would be extracted into the folder of this one.
        baseDirectory_ = saved;
    }
    // OpenInnerTar counted the extra pass in batchSize. When the archive fails, the index is moved
    // on by one here to keep step with that size.
    if (!Base::IsSuccess(result) && innerTar)
        ++batchIndex;
    PopCommandKind(kCommandOpenInnerTar);
    return result;
}

Base::ResultWord Manager::OpenArchiveForCommand(const std::wstring& path, std::wstring* topFolder, bool protect)
{
    PushCommandKind(kCommandOpenInnerTar);
    Base::ResultWord result = OpenSourceArchive(path, topFolder);
    ArchiveManager* archives = GUI::Archives();
    // Read before OpenInnerTar can replace the shown space, so the name stays that of the outer
    // archive for the tests below.
    const std::wstring format = FormatName(GUI::ShownSpace());
    if (Base::IsSuccess(result) && archives) {
        // Cleared first, so that the flag of an earlier archive in the batch does not carry over
        // to this one.
        archives->SetSecondPathFlag(false);
        const EnvironmentManager* settings = GUI::Settings();
        if (settings && settings->GetBool(Option::SmartTarGz) &&
            (SameNoCase(format.c_str(), L"gzip") || SameNoCase(format.c_str(), L"bzip") ||
             SameNoCase(format.c_str(), L"bzip2"))) {
            // Raised on trial: OpenInnerTar takes it back where it falls back to the outer
            // archive. That is why the flag is tested again before the outer path is stored. The
            // stored path is what ExtractToFolder recycles when the sources are to be deleted.
            archives->SetSecondPathFlag(true);
            result = OpenInnerTar(path, topFolder, protect);
            if (Base::IsSuccess(result) && archives->GetSecondPathFlag())
                archives->SetSecondPath(path);
        }
    }
    if (Base::IsSuccess(result) && SameNoCase(format.c_str(), L"etc")) {
        // The search for a dot starts at the last backslash, so a name without an extension
        // records nothing, whatever its folders are called.
        const std::size_t slash = path.find_last_of(L'\\');
        if (path.find(L'.', slash == std::wstring::npos ? 0 : slash) != std::wstring::npos)
            RecordUsage(EtcUsageNumber(path), "110");
    }
    PopCommandKind(kCommandOpenInnerTar);
    return result;
}

// Opens a file as the current archive. On success the new device is handed to the archive manager
// and remembered in archiveDevice_; on failure it is deleted here and the current path is emptied.
// OpenInnerTar calls this again for the tar and, if that fails, once more for the outer archive.
Base::ResultWord Manager::OpenSourceArchive(const std::wstring& path, std::wstring* topFolder)
{
    ArchiveManager* archives = GUI::Archives();
    if (!archives)
        return Base::Result::NotInitialised;
    PrepareWatchedEntries(archives->GetCurrentWorkSpace(), true);
    // An empty file is refused before a device is made or the current path is changed.
    if (GetFileSizeOf(path.c_str()) == 0) {
        AddActivityEntry(kFileEmpty, path);
        return kFileEmpty;
    }
    PushCommandKind(kCommandOpen);
    auto* device = new ContextArchiveDevice;
    device->SetArchivePath(path.c_str());
    archives->SetCurrentArchivePath(path);
    Base::ResultWord result = 0;
    bool installed = false;
    {
        // The command works on the device, so this block ends the command before a device that was
        // not installed is deleted below.
        CmdOpen open(device);
        // Set just when the caller wants the common top folder, which is read back from the
        // command after a successful open.
        if (topFolder)
            open.checkFlag = 1;
        const Base::ResultWord started = open.Start();
        bool goOn = Base::IsSuccess(started);
        result = started;
        // A start that asks for a newer version is no final failure. The answer is preset to
        // continue, so unless the prompt sets cancel or upgrade, goOn becomes true and the open is
        // dispatched although the start did not succeed.
        if (started == Base::Result::NeedsNewerVersion || started == Base::Result::NeedsNewerVersionToo) {
            VersionPrompt prompt;
            prompt.answer = VersionPrompt::kContinue;
            prompt.value = started == Base::Result::NeedsNewerVersion ? 1 : 0;
            PromptVersionUpdate(prompt);
            if (prompt.answer == VersionPrompt::kCancel || prompt.answer == VersionPrompt::kUpgrade) {
                open.Finish();
                PopCommandKind(kCommandOpen);
                delete device;
                return kUpgradeNeeded;
            }
            goOn = true;
        }
        open.SetCodePage(GetLanguages().GetChosenCodePage());
        if (goOn)
            result = GUI::DispatchAndWait(open);
        if (Base::IsSuccess(result)) {
            if (srnd::WorkSpace* space = GUI::ShownSpace()) {
                const Common::Helper::FileInfoList entries = space->GetFileList();
                const std::uint32_t count = entries.IsEmpty() ? 0 : entries.GetCount();
                for (std::uint32_t index = 0; index < count; ++index) {
                    Common::Helper::FileInfo entry = entries.GetAt(index);
                    const wchar_t* text = entry.IsEmpty() ? nullptr : entry.GetPath();
                    // Entry paths with forward slashes are rewritten, as later code splits paths
                    // at the backslash alone: "docs/a.txt" becomes "docs\a.txt". Entries without
                    // such a slash are left untouched.
                    if (!text || !std::wcschr(text, L'/'))
                        continue;
                    std::wstring fixed = text;
                    std::replace(fixed.begin(), fixed.end(), L'/', L'\\');
                    entry.SetPath(fixed.c_str());
                }
            }
            // From here on the device is in use by the archive manager and archiveDevice_, and
            // installed keeps the clean-up below from deleting it.
            archives->SetCurrentArchiveDevice(device);
            archiveDevice_ = device;
            installed = true;
            if (topFolder)
                *topFolder = open.commonTopFolder;
        }
        open.Finish();
    }
    PopCommandKind(kCommandOpen);
    if (!installed) {
        delete device;
        archives->SetCurrentArchivePath(std::wstring());
    }
    return result;
}

// Unpacks the outer archive into a work folder and opens the file found there in its place. When
// there is nothing suitable inside, it returns success with the second path flag cleared, which
// tells the callers to extract the outer archive as it stands.
Base::ResultWord Manager::OpenInnerTar(const std::wstring& path, std::wstring* topFolder, bool protect)
{
    ArchiveManager* archives = GUI::Archives();
    srnd::WorkSpace* space = GUI::ShownSpace();
    Mediator* mediator = Mediator::GetInstance();
    if (!archives || !space || !mediator || !archives->GetEngine())
        return Base::Result::Success;
    const Common::Helper::FileInfoList entries = space->GetFileList();
    if (entries.IsEmpty() || entries.GetCount() == 0) {
        archives->SetSecondPathFlag(false);
        return Base::Result::Success;
    }
    // The first entry alone decides, and its extension must be one the engine has a format for.
    // With "data.tar" the lookup is for "tar"; "readme" has no dot, so the flag is cleared and the
    // outer archive stays open.
    const wchar_t* stored = entries.GetAt(0).GetPath();
    const std::wstring name = stored ? stored : L"";
    const std::size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring::npos ||
        archives->GetEngine()->GetFormats().FindByExtension(name.substr(dot + 1).c_str()) < 0) {
        archives->SetSecondPathFlag(false);
        return Base::Result::Success;
    }

    // Without a work folder the outer archive is extracted as it is.
    std::wstring folder = mediator->MakeWorkFolder();
    if (folder.empty()) {
        archives->SetSecondPathFlag(false);
        return Base::Result::Success;
    }
    // The archive now takes two extractions, one into the work folder and one to the user's
    // target, so the batch grows by one.
    ++batchSize;
    multiStageFlags = 1;
    if (folder.back() != L'\\')
        folder += L'\\';
    // ExtractToFolder takes its target from baseDirectory_, so the member is pointed at the work
    // folder for this pass. No return may be added between here and the restore below, or the
    // user's archive would end up in the work folder.
    const std::wstring saved = baseDirectory_;
    baseDirectory_ = folder;
    // The user is not to be asked about an intermediate file; ExtractOneArchive sets the gate
    // again before the real extraction.
    space->SetWatchGate(0);
    Base::ResultWord result = ExtractToFolder(folder, false, false, false, protect);
    if (Base::IsSuccess(result)) {
        // The tar is opened where the extraction put it: the stored name is
        // outside input and never joined to a path here.
        const std::wstring inner = OnlyFileBelow(folder);
        Base::ResultWord reopened = Base::Result::FileNotFound;
        if (!inner.empty())
            reopened = OpenSourceArchive(inner, topFolder);
        // The failed try is wiped from the activity log, since the archive is still going to be
        // extracted. The outer archive has to be opened anew because the try for the inner one
        // changed the current archive path.
        if (!Base::IsSuccess(reopened)) {
            if (LogManager* log = mediator->GetLogManager())
                log->GetCollection().Clear();
            result = OpenSourceArchive(path, topFolder);
            archives->SetSecondPathFlag(false);
        } else {
            result = reopened;
            archives->SetSecondPathFlag(true);
        }
    }
    baseDirectory_ = saved;
    // Reached whether or not the unpacking worked, so a half-filled work folder is registered as
    // temporary too.
    AddTemporaryFolder(folder);
    return result;
}

// Works out and creates the target below baseDirectory_, marks the entries of the open archive for
// extraction, asks about suspicious ones and runs the command. Afterwards it tells the shell and,
// if asked, recycles the sources. The archive must already be open; source serves for naming,
// usage events and messages, not for reading the entries.
Base::ResultWord Manager::ExtractToFolder(const std::wstring& source, bool createNamedFolder, bool deleteSources,
                                          bool writeFlag, bool protect)
{
    PushCommandKind(kCommandExtract);
    ArchiveManager* archives = GUI::Archives();
    const EnvironmentManager* settings = GUI::Settings();

    std::wstring target = baseDirectory_;
    if (createNamedFolder) {
        std::wstring name = source;
        const std::size_t slash = name.find_last_of(L'\\');
        name = slash == std::wstring::npos ? name : name.substr(slash + 1);
        const std::size_t dot = name.find_last_of(L'.');
        // Just the last extension goes: "D:\in\pack.tar.gz" gives the folder "pack.tar".
        if (dot != std::wstring::npos)
            name.resize(dot);
        if (!target.empty() && target.back() != L'\\')
            target += L'\\';
        target += name;
    }
    // The marker goes in front of the last path component, so "C:\out\pack" becomes "C:\out\",
    // marker, "pack". When the target ends in a backslash, the marker names a new folder inside
    // it. ConvertProtectedFolders looks for the same marker text to undo this.
    if (protect) {
        const std::size_t slash = target.find_last_of(L'\\');
        const std::size_t at = slash == std::wstring::npos ? 0 : slash + 1;
        target.insert(at, Base::LoadResourceText(IDS_CONTEXT_SAFE_FOLDER_MARKER));
        // A safe folder gets a name not yet taken, so that protection isn't put on a folder the
        // user already has. If the name exists, " (2)" is tried, then " (3)" and so on, each on
        // the original stem and not on the last attempt.
        if (PathExists(WithoutTrailingBackslash(target))) {
            const std::wstring stem = WithoutTrailingBackslash(target);
            for (int number = 2;; ++number) {
                wchar_t suffix[32] {};
                std::swprintf(suffix, 32, L" (%d)", number);
                if (!PathExists(stem + suffix)) {
                    target = stem + suffix;
                    break;
                }
            }
        }
    }
    // No white space at either end and no trailing dots: the system would
    // drop them and write elsewhere.
    const std::size_t first = target.find_first_not_of(L" \t");
    target = first == std::wstring::npos ? std::wstring() : target.substr(first, target.find_last_not_of(L" \t") - first + 1);
    while (!target.empty() && target.back() == L'.')
        target.pop_back();
    if (target.empty()) {
        AddActivityEntry(Base::Result::PathNotFound, std::wstring());
        PopCommandKind(kCommandExtract);
        return Base::Result::PathNotFound;
    }
    // Has to be asked before the folder tree is created. A declined extraction removes the target
    // just when this run made it.
    const bool existed = PathExists(WithoutTrailingBackslash(target));
    Base::CreateDirectoryTree(target.c_str());

    srnd::WorkSpace* current = GUI::ShownSpace();
    if (protect) {
        // A target with its own protection keeps it and its ini unchanged. For a newly protected
        // one the gate is closed, because nothing in it can be run and a warning would be
        // pointless.
        if (!HoldsProtection(WithoutTrailingBackslash(target))) {
            Protect(WithoutTrailingBackslash(target));
            if (current)
                current->SetWatchGate(0);
            wchar_t tip[MAX_PATH * 2 + 32] {};
            const std::wstring program = ProgramFile();
            // The "@file,-id" form points the shell to a string resource in the program, so the
            // tip is looked up there instead of being stored as fixed text.
            std::swprintf(tip, sizeof tip / sizeof tip[0], L"@%ls,-%d", program.c_str(), IDS_PROTECTED_FOLDER_TIP);
            WriteProtectedFolderIni(program.c_str(), tip, WithoutTrailingBackslash(target).c_str());
        }
    } else {
        PrepareWatchedEntries(current, false);
    }
    RecordSizeEvents(source);

    currentTargetFolder = target;
    SetLastOutputFolder(target);
    bool abandoned = false;
    Base::ResultWord result = 0;
    {
        ShellCmdExtract extract;
        extract.SetWriteFlag(writeFlag ? 1 : 0);
        result = extract.StartWithStatistics(target);
        if (!Base::IsSuccess(result)) {
            // Nothing is marked or dispatched after a failed start, but Finish below still runs,
            // so start and finish stay paired.
            AddActivityEntry(result, WithoutTrailingBackslash(target));
        } else {
            extract.SetCodePage(GetLanguages().GetChosenCodePage());
            srnd::WorkSpace* space = extract.GetWorkSpace();
            // The list is brought to lower case once here for the comparisons of
            // IsExcludedExtension; the notice to the user shows it in this form too.
            std::wstring exclusions = settings ? settings->GetString(Option::ExceptExtractExtensions) : std::wstring();
            std::transform(exclusions.begin(), exclusions.end(), exclusions.begin(), ::towlower);
            const Common::Helper::FileInfoList entries = space ? space->GetFileList() : Common::Helper::FileInfoList();
            const std::uint32_t count = entries.IsEmpty() ? 0 : entries.GetCount();
            auto pathOf = [&](std::uint32_t index) {
                const Common::Helper::FileInfo entry = entries.GetAt(index);
                const wchar_t* text = entry.IsEmpty() ? nullptr : entry.GetPath();
                return std::wstring(text ? text : L"");
            };
            bool found = false;
            // Looks ahead for one excluded entry, to decide whether the notice is due. It is
            // skipped once the notice has been shown, and for safe folders, where excluded
            // extensions are extracted like the rest.
            if (!exclusionNoticeShown_ && !protect)
                for (std::uint32_t index = 0; index < count && !found; ++index)
                    found = IsExcludedExtension(exclusions, pathOf(index));
            for (std::uint32_t index = 0; index < count && !abandoned; ++index) {
                const std::wstring entryPath = pathOf(index);
                const bool included = protect || !IsExcludedExtension(exclusions, entryPath);
                bool warn = false;
                if (included) {
                    // AddItem answers 1025 when the entry needs the user's consent first. The
                    // entry is therefore added a second time after a yes.
                    warn = extract.AddItem(index) == 1025;
                } else if (space && space->GetWatchGate() && space->GetWatchFound()) {
                    // An excluded entry is not extracted, yet the archive can still be suspicious.
                    // With the gate open and a watched entry found, the question is asked all the
                    // same.
                    warn = true;
                }
                if (warn) {
                    CSuspicionWarningDlg warning;
                    // With an inner tar the current archive is a file in the work folder, which
                    // would mean nothing to the user, so the outer archive is named instead.
                    const std::wstring shownName =
                        archives && archives->GetSecondPathFlag() ? source
                                                                  : (archives ? archives->GetCurrentArchivePath() : source);
                    warning.SetFileName(shownName.c_str());
                    switch (space ? space->GetWatchKind() : 0) {
                    case srnd::kWatchedExtension: {
                        const std::wstring matched = space->GetLastWatchedName();
                        std::wstring reason;
                        // The first character of the match is dropped for display, so a match of
                        // ".exe" reads "exe". A match of one character or none gives an empty
                        // text.
                        Base::FormatString(reason, Base::LoadResourceText(IDS_SUSPICION_CONTAINS).c_str(),
                                           matched.size() > 1 ? matched.substr(1).c_str() : L"");
                        warning.reason = reason.c_str();
                        break;
                    }
                    case srnd::kWatchedDoubleExtension:
                        warning.reason = Base::LoadResourceText(IDS_SUSPICION_DOUBLE_EXTENSION).c_str();
                        break;
                    case srnd::kWatchedBlankRun:
                        warning.reason = Base::LoadResourceText(IDS_SUSPICION_ABNORMAL_PATTERN).c_str();
                        break;
                    default:
                        break;
                    }
                    warning.offerSafeFolder = TRUE;
                    const INT_PTR answer = warning.DoModal();
                    if (answer == IDYES) {
                        // A yes holds for the rest of this archive: the gate is closed before the
                        // entry is added again, which would otherwise raise the same question.
                        space->SetWatchGate(0);
                        if (included)
                            extract.AddItem(index);
                    } else {
                        // Declined: nothing of this archive is written and
                        // no target folder is left behind.
                        for (std::uint32_t marked = 0; marked < count; ++marked) {
                            Common::Helper::FileInfo entry = entries.GetAt(marked);
                            if (!entry.IsEmpty())
                                entry.SetMarks(0);
                        }
                        // A folder that was there before the run belongs to the user and stays,
                        // even if it is empty.
                        if (!existed)
                            RemoveEmptyTree(WithoutTrailingBackslash(target));
                        if (answer == kAnswerSafeFolder) {
                            const std::wstring archive =
                                archives && archives->GetSecondPathFlag() ? source
                                                                          : (archives ? archives->GetCurrentArchivePath() : source);
                            std::wstring nearest = WithoutTrailingBackslash(target);
                            // Climbs to the nearest parent that exists, since the target may just
                            // have been removed. It goes up at least one level: "C:\out\pack"
                            // gives "C:\out", or a higher folder if that was removed as well. A
                            // bare "C:" is tested with a backslash, as without one it would mean
                            // the current folder of the drive.
                            do {
                                const std::size_t cut = nearest.find_last_of(L'\\');
                                if (cut == std::wstring::npos)
                                    break;
                                nearest.resize(cut);
                            } while (!nearest.empty() && !PathExists(nearest.size() == 2 ? nearest + L"\\" : nearest));
                            ::SetLastError(ERROR_SUCCESS);
                            // The last error is cleared beforehand, so ERROR_CANCELLED can only
                            // stem from this hand-over. A user who turns down the elevation prompt
                            // made a choice and gets no error entry.
                            if (!HandOffElevated(L"extractprotection", nearest, {archive}) &&
                                ::GetLastError() != ERROR_CANCELLED) {
                                // Nothing runs the request: the user learns why,
                                // as from the main window.
                                wchar_t program[MAX_PATH + 1] {};
                                ::GetModuleFileNameW(nullptr, program, MAX_PATH);
                                AddActivityEntry(StartResult::ProgramNotStarted, program);
                            }
                        }
                        // Stays pushed until the dispatch below has returned. The started command
                        // is still dispatched after a refusal, now with no entry marked, so that
                        // it winds up in the normal way.
                        PushCommandKind(kCommandWindUpExtraction);
                        abandoned = true;
                    }
                }
                if (abandoned)
                    break;
                // Comes up in the first turn of the loop that isn't abandoned, thus after any
                // suspicion question for that entry. The member flag then keeps it from appearing
                // again for later archives.
                if (found) {
                    std::wstring notice;
                    Base::FormatString(notice, Base::LoadResourceText(IDS_XM_ARCHIVE_EXCLUDED).c_str(),
                                       exclusions.c_str());
                    CWnd* main = AfxGetMainWnd();
                    ::MessageBoxW(main ? main->m_hWnd : nullptr, notice.c_str(),
                                  Base::LoadResourceText(IDS_APP_TITLE).c_str(), MB_ICONINFORMATION);
                    found = false;
                    exclusionNoticeShown_ = true;
                } else {
                    SendPerceivedType(entryPath);
                }
            }
            result = GUI::DispatchAndWait(extract);
            if (abandoned)
                PopCommandKind(kCommandWindUpExtraction);
        }
        extract.Finish();
    }
    PopCommandKind(kCommandExtract);
    // An abandoned run may still report success from its dispatch, so both are tested before the
    // shell is told and the sources are recycled.
    if (Base::IsSuccess(result) && !abandoned) {
        const std::wstring changed = WithoutTrailingBackslash(target);
        ::SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW | SHCNF_FLUSHNOWAIT, changed.c_str(), nullptr);
        if (deleteSources && archives) {
            TempHandler recycle;
            std::set<std::wstring> named;
            // The set keeps a path from being listed twice, for instance when the archive is also
            // among its own volumes. The handler takes over an item it accepts; one it refuses is
            // deleted here.
            auto add = [&](const std::wstring& path) {
                if (path.empty() || !named.insert(path).second)
                    return;
                auto* item = new TempItem(path, TempItem::kRecycle, TempItem::kOnSuccess);
                if (!recycle.Add(item))
                    delete item;
            };
            // With an inner tar the current archive and the device's volumes belong to the work
            // folder, so just the stored outer path is recycled. Otherwise the archive itself and
            // its existing volumes are.
            const bool inner = archives->GetSecondPathFlag();
            const std::wstring outer = inner ? archives->GetSecondPath() : std::wstring();
            if (inner)
                add(outer);
            else
                add(archives->GetCurrentArchivePath());
            if (!inner && archiveDevice_) {
                for (const std::wstring& volume : archiveDevice_->GetExistingVolumeNames())
                    add(volume);
            }
            recycle.ApplyAll(result);
        }
    }
    // A refusal is reported as cancelled, whatever the wind-up run returned.
    return abandoned ? Base::Result::Cancelled : result;
}

// Finds the safe folders that hold the sources, asks once for the lot, then lifts the protection
// of each and takes the marker out of its name. Finding none and a refusal by the user both count
// as success, as there is nothing left to do.
Base::ResultWord Manager::ConvertProtectedFolders()
{
    std::set<std::wstring> roots;
    for (const std::wstring& source : sources_) {
        std::wstring root;
        // Several sources inside one safe folder lead to the same root. The set keeps it once, and
        // without the trailing backslash, so two spellings of that kind do not count as two
        // folders.
        if (ProtectedRootOf(source, root) && !root.empty())
            roots.insert(WithoutTrailingBackslash(root));
    }
    if (roots.empty())
        return Base::Result::Success;
    const std::wstring& firstRoot = *roots.begin();
    const std::size_t slash = firstRoot.find_last_of(L'\\');
    std::wstring text = Base::LoadResourceText(IDS_CONTEXT_CONVERT_QUESTION) + L"\r\n\r\n\"" +
                        (slash == std::wstring::npos ? firstRoot : firstRoot.substr(slash + 1)) + L"\"";
    // The question names the first folder in the order of the set and gives the others as a
    // number: with three roots the added text says 2.
    if (roots.size() > 1) {
        std::wstring others;
        Base::FormatString(others, Base::LoadResourceText(IDS_CONTEXT_CONVERT_OTHERS).c_str(),
                           static_cast<int>(roots.size() - 1));
        text += L" " + others;
    }
    RecordUsage(22, "110");
    CWnd* main = AfxGetMainWnd();
    if (::MessageBoxW(main ? main->m_hWnd : nullptr, text.c_str(), Base::LoadResourceText(IDS_APP_TITLE).c_str(),
                      MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return Base::Result::Success;

    const std::wstring marker = Base::LoadResourceText(IDS_CONTEXT_SAFE_FOLDER_MARKER);
    for (const std::wstring& root : roots) {
        // Protection and ini are removed under the old path, so both steps must come before the
        // rename.
        Unprotect(root);
        RemoveProtectedFolderIni(root.c_str());
        const std::size_t cut = root.find_last_of(L'\\');
        if (cut == std::wstring::npos)
            continue;
        std::wstring name = root.substr(cut + 1);
        const std::size_t at = name.find(marker);
        // A folder whose name no longer carries the marker, perhaps renamed by the user, has lost
        // its protection by now and simply keeps its name.
        if (at == std::wstring::npos)
            continue;
        name.erase(at, marker.size());
        const std::wstring parent = root.substr(0, cut + 1);
        std::wstring renamed = parent + name;
        // The plain name is tried first. If "C:\out\pack" is taken, "C:\out\pack - (2)" follows,
        // then "(3)", so the rename does not run into an existing file or folder.
        for (int number = 2; PathExists(renamed); ++number) {
            wchar_t suffix[32] {};
            std::swprintf(suffix, 32, L" - (%d)", number);
            renamed = parent + name + suffix;
        }
        // Double-null ended, as the shell reads them.
        std::wstring from = root + L'\0';
        std::wstring to = renamed + L'\0';
        SHFILEOPSTRUCTW operation {};
        operation.wFunc = FO_RENAME;
        operation.pFrom = from.c_str();
        operation.pTo = to.c_str();
        operation.fFlags = 0x614;
        ::SHFileOperationW(&operation);
    }
    return Base::Result::Success;
}

} // namespace Context
