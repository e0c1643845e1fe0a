// The frame's extract commands. Each decides, before anything is extracted
// here, whether the whole archive goes to the quick extractor Kestrix,
// whether the target needs administrator rights so that a new elevated
// instance takes the job, and whether the whole archive or only the selected
// rows are extracted; what is left runs through the main-window controller.

#include "ui/mainwindow/MektoMain.h"

#include "app/EnvironmentManager.h"
#include "app/HandOvers.h"
#include "app/Mediator.h"
#include "app/MediatorUtilities.h"
#include "app/OptionTable.h"
#include "app/ProgramLauncher.h"
#include "app/VySTS.h"
#include "commands/ArchiveManager.h"
#include "engine/WorkSpace.h"
#include "platform/FolderHelpers.h"
#include "platform/PathParts.h"
#include "platform/ProtectedFolder.h"
#include "platform/ResourceText.h"
#include "platform/TextFunctions.h"
#include "resources/StringIds.h"
#include "ui/controllers/GuiManager.h"
#include "ui/controllers/GuiManagerShared.h"
#include "ui/dialogs/ExtractToDlg.h"

#include <commctrl.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cwchar>
#include <map>

namespace {

// The extensions Kestrix takes whole. Searched as one plain text, separators
// included.
constexpr wchar_t kFastTypes[] = L"|.zip|.rar|.7z|.tar|.kob||.gz|.tgz||.bz2|.tbz2|.tbz||.jar|.apk||.arj|.lzh|.lha|.z||.cab|.iso|";

MektoMain::ElevationCheck g_elevationCheck = nullptr;

// A missing work space counts as closed, so the commands can ask this without a null check of
// their own.
bool IsArchiveOpen()
{
    srnd::WorkSpace* space = GUI::ShownSpace();
    return space && space->IsOpened();
}

// This is the path the extraction itself works on. Where the outer file matters instead, as for a
// start or default folder, ShownPath is used. Without an archive manager the path is empty.
std::wstring ArchivePath()
{
    ArchiveManager* archives = GUI::Archives();
    return archives ? archives->GetCurrentArchivePath() : std::wstring();
}

// The outer file for a tar shown from inside a gzip or bzip2 file.
std::wstring ShownPath()
{
    ArchiveManager* archives = GUI::Archives();
    if (!archives)
        return {};
    // Both conditions must hold: the flag alone, with an empty second path, falls through to the
    // current archive path.
    if (archives->GetSecondPathFlag() && !archives->GetSecondPath().empty())
        return archives->GetSecondPath();
    return archives->GetCurrentArchivePath();
}

// The result keeps its leading dot and is in lower case, because it is compared with literals such
// as ".zip" and searched in kFastTypes, and both comparisons are case-sensitive.
std::wstring LowerExtension(const std::wstring& path)
{
    std::wstring extension = GetExtension(path.c_str());
    Base::MakeLower(extension);
    return extension;
}

// The path up to and including its last backslash; empty without one.
std::wstring FolderOf(const std::wstring& path)
{
    const std::size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// Without settings the answer is no, and the extraction then stays with the controller or the
// elevated instance.
bool UseFastExtraction()
{
    const EnvironmentManager* settings = GUI::Settings();
    return settings && settings->GetBool(Option::UseFastExtraction);
}

// Without a mediator the event is dropped silently; usage counting must not stop a command.
void RecordUsage(int number, const char* code)
{
    if (Mediator* mediator = Mediator::GetInstance())
        mediator->GetVySTS().RecordEvent(number, code);
}

// The usage event of an extraction that runs in this process.
void RecordExtractEvents(const std::wstring& archivePath)
{
    const std::wstring extension = LowerExtension(archivePath);
    if (extension == L".zip")
        RecordUsage(1, "1127");
    else if (extension == L".kob")
        RecordUsage(110, "80");
}

std::wstring KnownFolder(REFKNOWNFOLDERID id)
{
    // The shell allocates this buffer and the caller must free it with CoTaskMemFree, which also
    // accepts null. It is therefore freed on success and failure alike, after the text has been
    // copied. A failed lookup returns an empty string.
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path)) && path)
        folder = path;
    ::CoTaskMemFree(path);
    return folder;
}

std::wstring WithoutExtension(std::wstring path)
{
    return ChangeExtension(path, L"");
}

std::wstring FileNameWithoutExtension(const std::wstring& path)
{
    // ExtractFileName cuts the name in place, so it works on a copy and the caller's path stays
    // whole.
    std::wstring name = path;
    ExtractFileName(name, false);
    return ChangeExtension(name, L"");
}

} // namespace

// ---- the queries ----------------------------------------------------------------------

bool MektoMain::IsFastType(const std::wstring& extension)
{
    // The text must arrive with its dot and in lower case, as LowerExtension delivers it: ".7z" is
    // found, ".7Z" is not.
    return std::wstring(kFastTypes).find(extension) != std::wstring::npos;
}

// Passing null brings the real probe back. Answers already held in elevationAnswers_ are not
// cleared here, so a folder asked about earlier for the same archive keeps its old answer.
void MektoMain::SetElevationCheckForTesting(ElevationCheck check)
{
    g_elevationCheck = check;
}

// Answers from a small cache that belongs to one archive path. The state handlers call this at
// idle time, so the probe must not run on each call: the first question about a folder runs it,
// and later ones are answered from the list.
bool MektoMain::NeedsRightsFor(const std::wstring& folder)
{
    const std::wstring archive = ArchivePath();
    // Another archive path discards all the answers together. Reopening the same path keeps them,
    // since only the text of the path is compared.
    if (!GUI::SameText(archive, elevationArchive_)) {
        elevationArchive_ = archive;
        elevationAnswers_.clear();
    }
    for (const auto& [known, answer] : elevationAnswers_) {
        if (GUI::SameText(known, folder))
            return answer;
    }
    const bool answer = g_elevationCheck ? g_elevationCheck(folder.c_str()) : NeedsElevationToWrite(folder.c_str());
    elevationAnswers_.emplace_back(folder, answer);
    return answer;
}

bool MektoMain::HasListFocus()
{
    // The handle is tested first because GetFocus returns null when no window of this thread has
    // the focus, and that would otherwise match a list not yet created.
    HWND list = rightSection_.GetList().m_hWnd;
    return list && ::GetFocus() == list;
}

// Decides between extracting the whole archive and extracting rows. No selection means the whole
// archive, just as a full selection does: with 12 rows, a count of 0 or 12 gives true and 5 gives
// false. A list that does not exist also gives true.
bool MektoMain::IsWholeSelection()
{
    MektoMainListCtrl& list = rightSection_.GetList();
    if (!list.m_hWnd)
        return true;
    const int selected = list.GetSelectedCountExceptParent();
    const int rows = static_cast<int>(::SendMessageW(list.m_hWnd, LVM_GETITEMCOUNT, 0, 0));
    return selected == 0 || selected == rows;
}

std::vector<int> MektoMain::SelectedRows()
{
    std::vector<int> rows;
    RightSection::GetSelectedListItems(&rows, rightSection_.GetList().m_hWnd);
    return rows;
}

// ---- the hand-offs --------------------------------------------------------------------

void MektoMain::ShowHandOffError(DWORD error)
{
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // here, which is why the address of the pointer is passed under a cast. The buffer has to go
    // back through LocalFree.
    wchar_t* text = nullptr;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = text ? text : L"";
    if (text)
        ::LocalFree(text);
    // System messages end with a line break, which would leave an empty line in the box.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    // A code without a system text is shown as its number, so the box is never blank: 5 would read
    // 0x00000005.
    if (message.empty())
        Base::FormatString(message, L"0x%08X", static_cast<unsigned>(error));
    ::MessageBoxW(m_hWnd, message.c_str(), Base::LoadResourceText(IDS_APP_TITLE).c_str(), MB_OK | MB_ICONERROR);
}

// Writes the request into a registry section, checks that the program is there and then starts it
// with the section's name. An empty destination is left out of the request. The option and its
// value belong together: when option is given, value must not be null.
void MektoMain::HandToQuickExtractor(const std::wstring& destination, const wchar_t* option, const wchar_t* value)
{
    const std::wstring archive = ArchivePath();
    std::vector<std::wstring> statistics;
    const std::wstring extension = LowerExtension(archive);
    // The request carries its own usage marks for the same two types that RecordExtractEvents
    // counts. Callers therefore skip that function when they hand the archive over, or the
    // extraction would be counted twice.
    if (extension == L".zip")
        statistics.push_back(L"Qvt1127_001");
    else if (extension == L".kob")
        statistics.push_back(L"Qvt80_110");
    std::map<std::wstring, std::wstring> options;
    if (!destination.empty())
        options[L"destination"] = destination;
    if (option)
        options[option] = value;

    std::wstring section;
    ::SetLastError(ERROR_SUCCESS);
    if (!WriteFastExtractJob({archive}, options, statistics, section)) {
        // The code is read before the registry cleanup, whose calls could replace it.
        DWORD error = ::GetLastError();
        // Half a request is read by nobody.
        if (IsContextSectionName(section))
            ::RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kKestrixKey) + L"\\" + section).c_str());
        // A failure that left no error code still needs a reason to show, so a general write error
        // takes its place. The later failures fall back to "file not found" in the same way.
        ShowHandOffError(error ? error : ERROR_CANTWRITE);
        return;
    }
    // A missing program is known before the shell is asked, which not every
    // shell reports as a failure.
    const std::wstring program = ProgramFolder() + L"\\Kestrix.exe";
    if (::GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        // The request is already complete at this point but nobody will be started to read it, so
        // it is removed. The name check keeps the delete from reaching the whole Kestrix key if
        // the section name is empty or malformed.
        if (IsContextSectionName(section))
            ::RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kKestrixKey) + L"\\" + section).c_str());
        ShowHandOffError(error ? error : ERROR_FILE_NOT_FOUND);
        return;
    }
    ::SetLastError(ERROR_SUCCESS);
    if (StartFastExtraction(m_hWnd, section))
        return;
    const DWORD error = ::GetLastError();
    ShowHandOffError(error ? error : ERROR_FILE_NOT_FOUND);
}

// Leaves a job for a second instance and starts that instance with administrator rights. The job
// holds the archive path and the target but no row numbers, so the commands send a partial
// selection to ExtractEntries instead of here.
void MektoMain::HandToElevatedInstance(const std::wstring& target)
{
    std::wstring digest;
    ::SetLastError(ERROR_SUCCESS);
    // On success the text begins with "/context " followed by the job's id; the cleanup below
    // depends on that form. An empty text means that the job could not be written.
    const std::wstring parameters = WriteContextJob({ArchivePath()}, L"extract", target, &digest);
    if (parameters.empty()) {
        const DWORD error = ::GetLastError();
        ShowHandOffError(error ? error : ERROR_CANTWRITE);
        return;
    }
    // The program file of this installation; a copy of the folder brings its own.
    ProgramStart start;
    start.verb = L"Runas";
    start.file = ProgramFolder() + L"\\Mekto.exe";
    // The digest goes only into the start's own parameters. The local text stays without it, so
    // that the id can be cut out of it later.
    start.parameters = parameters + L" /digest=" + digest;
    // The first flag makes the shell return a process handle, which this method must close. The
    // second suppresses the shell's own error box, so a failure is reported once, through
    // ShowHandOffError.
    start.mask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    start.show = SW_SHOWNORMAL;
    // A missing program is known before the shell is asked, which not every
    // shell reports as a failure.
    ::SetLastError(ERROR_SUCCESS);
    // The launcher is not called when the file is missing, so the error code of the attribute
    // query survives for the report below.
    const bool started = ::GetFileAttributesW(start.file.c_str()) != INVALID_FILE_ATTRIBUTES &&
        GetProgramLauncher().Start(start);
    // Read before CloseHandle, which could overwrite it.
    const DWORD error = ::GetLastError();
    if (start.process)
        ::CloseHandle(start.process);
    if (started)
        return;
    // Skipping the nine characters of "/context " leaves the id, which is also the name of the
    // job's registry key. No instance will collect the job now, so the key is deleted, even when
    // the user declined.
    const std::wstring id = parameters.substr(std::wcslen(L"/context "));
    ::RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(kContextKey) + L"\\" + id).c_str());
    // The user said no to the elevation: nothing to tell.
    if (error == ERROR_CANCELLED)
        return;
    ShowHandOffError(error ? error : ERROR_FILE_NOT_FOUND);
}

// ---- the commands ---------------------------------------------------------------------

void MektoMain::OnExtractDialogCommand()
{
    // Counted before the paths part, so a hand-over is included. Unlike OnExtractDialogFromList,
    // this command does not ask for the fast extraction option: a whole archive of a fast type
    // goes to Kestrix in either case.
    RecordUsage(1, "1110");
    if (IsArchiveOpen() && IsWholeSelection() && IsFastType(LowerExtension(ArchivePath()))) {
        // No destination is passed, so the request names just the archive and its usage marks.
        HandToQuickExtractor(std::wstring(), nullptr, nullptr);
        return;
    }
    RecordExtractEvents(ArchivePath());
    ExtractWithDialog(rightSection_.GetList().GetSelectedCountExceptParent(), 0);
}

void MektoMain::OnExtractDialogFromList()
{
    if (IsArchiveOpen() && UseFastExtraction() && IsWholeSelection() && IsFastType(LowerExtension(ArchivePath()))) {
        HandToQuickExtractor(std::wstring(), nullptr, nullptr);
        return;
    }
    RecordExtractEvents(ArchivePath());
    ExtractWithDialog(rightSection_.GetList().GetSelectedCountExceptParent(), 1);
}

void MektoMain::ExtractWithDialog(int selectedCount, int sourceFlag)
{
    GUI::Manager* controller = GUI::GetController();
    if (!controller || !IsArchiveOpen())
        return;
    HWND list = rightSection_.GetList().m_hWnd;
    // This count includes a selected ".." row, while selectedCount leaves it out.
    const int listed = static_cast<int>(::SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0));
    const int rows = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    // Zero tells the dialog that there is no partial selection. With 8 rows, 8 selected becomes 0,
    // while 3 stays 3.
    if (listed == 0 || selectedCount == rows)
        selectedCount = 0;
    ExtractToDlg chooser(FALSE, selectedCount, TRUE);
    (void)sourceFlag;

    const std::wstring shown = ShownPath();
    std::wstring start;
    Mediator* mediator = Mediator::GetInstance();
    // An archive opened from the temporary folder would offer that folder as the start, so the
    // documents folder is offered instead.
    if (mediator && mediator->IsInTemporaryFolder(shown))
        start = mediator->GetDocumentsFolder();
    else
        start = FolderOf(shown);
    // Turns "C:\Data\" into "C:\Data". The size check keeps a lone backslash from being cut to
    // nothing.
    while (start.size() > 1 && start.back() == L'\\')
        start.pop_back();
    if (chooser.Browse(shown.c_str(), start.c_str()) != 1)
        return;

    std::wstring target = chooser.GetTargetPath();
    // For pack.zip and the chosen folder D:\Out, the target becomes D:\Out\pack. From here on it
    // is this longer path that is checked for rights and extracted to.
    if (chooser.panel.createArchiveFolder) {
        AddBackslash(target);
        target += FileNameWithoutExtension(ArchivePath());
        Base::CreateDirectoryTree(target.c_str());
    }
    const bool deleteArchive = chooser.panel.deleteOriginal != FALSE;
    const bool openFolder = chooser.panel.openFolderAfter != FALSE;
    // Selected rows are extracted by this process without asking about rights, because the
    // elevated job cannot name rows.
    if (chooser.panel.selectedOnly) {
        controller->ExtractEntries(SelectedRows(), target, deleteArchive, openFolder);
        return;
    }
    if (NeedsRightsFor(target)) {
        HandToElevatedInstance(target);
        return;
    }
    controller->ExtractAll(target, deleteArchive, openFolder);
}

void MektoMain::ExtractArchiveFolder()
{
    GUI::Manager* controller = GUI::GetController();
    if (!controller || !IsArchiveOpen())
        return;
    const std::wstring archive = ArchivePath();
    const std::wstring target = FolderOf(archive);
    // A partial selection counts only while the list has the focus. When the focus is elsewhere,
    // in the folder tree for example, the whole archive is extracted even if some rows are still
    // marked.
    if (HasListFocus() && !IsWholeSelection()) {
        RecordExtractEvents(archive);
        controller->ExtractEntries(SelectedRows(), target, false, false);
    } else if (UseFastExtraction() && IsFastType(LowerExtension(archive))) {
        // The files go directly beside the archive, hence "0"; ExtractArchiveNamedFolder sends the
        // same destination with "1".
        HandToQuickExtractor(target, L"createfolder", L"0");
    } else {
        RecordExtractEvents(archive);
        if (NeedsRightsFor(target))
            HandToElevatedInstance(target);
        else
            controller->ExtractAll(target, false, false);
    }
    // Reached by all three branches, so this event also counts the hand-overs.
    RecordUsage(1, "80");
}

void MektoMain::ExtractArchiveNamedFolder()
{
    GUI::Manager* controller = GUI::GetController();
    if (!controller || !IsArchiveOpen())
        return;
    const std::wstring archive = ArchivePath();
    if (HasListFocus() && !IsWholeSelection()) {
        RecordExtractEvents(archive);
        std::wstring target = WithoutExtension(archive);
        controller->ExtractEntries(SelectedRows(), AddBackslash(target), false, false);
        return;
    }
    if (UseFastExtraction() && IsFastType(LowerExtension(archive))) {
        // Kestrix gets the parent folder and is asked to create the subfolder, whereas the
        // branches that stay here build the full target themselves.
        HandToQuickExtractor(FolderOf(archive), L"createfolder", L"1");
        return;
    }
    RecordExtractEvents(archive);
    // Only a dot of the file name starts an extension, not one of a folder.
    std::wstring target = archive;
    const std::size_t slash = target.rfind(L'\\');
    const std::size_t dot = target.rfind(L'.');
    // In "C:\v1.2\data.zip" the last dot follows the last backslash, so the target becomes
    // "C:\v1.2\data". In "C:\v1.2\data" the last dot belongs to the folder, and nothing is cut.
    if (!target.empty() && dot != std::wstring::npos && (slash == std::wstring::npos || slash < dot))
        target.erase(dot);
    AddBackslash(target);
    if (NeedsRightsFor(target))
        HandToElevatedInstance(target);
    else
        controller->ExtractAll(target, false, false);
}

void MektoMain::ExtractToDefaultFolder()
{
    const EnvironmentManager* settings = GUI::Settings();
    if (!settings || !IsArchiveOpen())
        return;
    // The default is worked out from the outer file, so a tar inside a gzip file is placed by the
    // file the user opened.
    ExtractToLocation(settings->GetStorage().GetDefaultExtractFolder(ShownPath()));
}

// The shared end of the default, desktop, downloads and source folder commands. The given folder
// is the parent: each path extracts into a subfolder named after the archive, so D:\Out and
// pack.zip give D:\Out\pack.
void MektoMain::ExtractToLocation(const std::wstring& folder)
{
    GUI::Manager* controller = GUI::GetController();
    if (!controller || !IsArchiveOpen())
        return;
    const std::wstring archive = ArchivePath();
    // The list's focus plays no part here, unlike in the two archive folder commands: a partial
    // selection counts wherever the focus is.
    if (UseFastExtraction() && IsWholeSelection() && IsFastType(LowerExtension(archive))) {
        HandToQuickExtractor(folder, L"createfolder", L"1");
        return;
    }
    RecordExtractEvents(archive);
    std::wstring target = folder;
    if (!target.empty() && target.back() != L'\\')
        target += L'\\';
    target += FileNameWithoutExtension(archive);
    if (!IsWholeSelection()) {
        controller->ExtractEntries(SelectedRows(), target, false, false);
        return;
    }
    if (NeedsRightsFor(target))
        HandToElevatedInstance(target);
    else
        controller->ExtractAll(target, false, false);
}

void MektoMain::OnExtractDesktop()
{
    if (!IsArchiveOpen())
        return;
    // Desktop, downloads and source folder share the code "1200" and are told apart by the number,
    // 1 to 3.
    RecordUsage(1, "1200");
    ExtractToLocation(KnownFolder(FOLDERID_Desktop));
}

void MektoMain::OnExtractDownloads()
{
    if (!IsArchiveOpen())
        return;
    RecordUsage(2, "1200");
    ExtractToLocation(KnownFolder(FOLDERID_Downloads));
}

void MektoMain::OnExtractSourceFolder()
{
    const std::wstring archive = ArchivePath();
    const std::size_t slash = archive.rfind(L'\\');
    if (!IsArchiveOpen() || slash == std::wstring::npos)
        return;
    RecordUsage(3, "1200");
    // The folder is passed without its last backslash, "C:\a" for "C:\a\x.zip"; ExtractToLocation
    // adds the separator again.
    ExtractToLocation(archive.substr(0, slash));
}

void MektoMain::OnExtractSafeFolder()
{
    GUI::Manager* controller = GUI::GetController();
    if (!controller || !IsArchiveOpen())
        return;
    const std::wstring archive = ArchivePath();
    if (UseFastExtraction() && IsWholeSelection() && IsFastType(LowerExtension(archive))) {
        // No destination is sent; the protection option takes its place in the request.
        HandToQuickExtractor(std::wstring(), L"protection", L"1");
        return;
    }
    RecordExtractEvents(archive);
    // Receives the archive path and no rows, so a partial selection also extracts the whole
    // archive. OnUpdateExtractSafeFolder enables the command only for a whole selection.
    controller->ExtractToSafeFolder(archive);
}
