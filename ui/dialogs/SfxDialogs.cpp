/*
 * Gathers and checks the settings for a self-extracting program and finds a free name when its
 * volumes exist already. In the first dialog, InitControls proposes a target and, if the plug-ins
 * are not loaded yet, keeps the window disabled until the loader's message arrives. Values then
 * travel between the controls and the members through DoDataExchange, and OnApply closes the
 * dialog only after every check has passed. The second dialog and the name search share one
 * function, used once to propose a name and again to test the typed one.
 */
#include "ui/dialogs/SfxDialogs.h"

#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "commands/ArchiveManager.h"
#include "platform/FileNames.h"
#include "platform/PathParts.h"
#include "platform/TextFunctions.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/ModeManager.h"
#include "ui/dialogs/ArchiveToolSupport.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/toolkit/FilePickers.h"

#include <string>

using Base::EqualsNoCase;
using NameText::Lower;
using NameText::Trim;
using NameText::Upper;
using DialogSupport::LoadText;

namespace {

// Shared by all the dialogs in the process. A folder set here stays in force until it is set
// again, and an empty one makes StubPath take the folder of the running program.
std::wstring g_stubFolder;

std::wstring StubPath()
{
    std::wstring folder = g_stubFolder;
    if (folder.empty()) {
        wchar_t module[MAX_PATH] {};
        ::GetModuleFileNameW(nullptr, module, MAX_PATH);
        folder = GetDirectoryPart(module);
    }
    // The name is appended directly, so the folder has to end in a backslash first.
    AddBackslash(folder);
    return folder + LoadText(IDS_SFX_STUB_NAME);
}

// Counts encoded bytes, not characters: "é" is one UTF-16 unit but adds 2 to the length.
std::uint32_t Utf8Length(const CString& text)
{
    std::string bytes;
    Base::ToUtf8String(std::wstring_view(text.GetString(), static_cast<size_t>(text.GetLength())), bytes);
    return static_cast<std::uint32_t>(bytes.size());
}

void Warn(CWnd* dialog, const std::wstring& text)
{
    DialogSupport::ShowMessage(dialog->m_hWnd, text, MB_ICONWARNING);
}

// The path cut at the last "." that follows the last backslash.
std::wstring WithoutExtension(const std::wstring& path)
{
    const size_t dot = path.rfind(L'.');
    const size_t slash = path.rfind(L'\\');
    // A dot before the last backslash belongs to a folder: in "C:\a.b\file" the dot is at 4 and
    // the backslash at 6, so the path comes back whole.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

} // namespace

// ---------------------------------------------------------------------------
// The self-extractor dialog.

BEGIN_MESSAGE_MAP(MakeSfxDlg, BaseDialog)
    ON_MESSAGE(MakeSfxDlg::kPluginsLoadedMessage, &MakeSfxDlg::OnPluginsLoaded)
    ON_WM_SETCURSOR()
    ON_WM_TIMER()
    ON_EN_CHANGE(IDC_SFX_RUN_AFTER, &MakeSfxDlg::OnRunAfterChanged)
    ON_EN_CHANGE(IDC_SFX_TARGET, &MakeSfxDlg::OnTargetEdited)
    ON_BN_CLICKED(IDC_SFX_BROWSE_ARCHIVE, &MakeSfxDlg::OnBrowseArchive)
    ON_BN_CLICKED(IDC_SFX_BROWSE_TARGET, &MakeSfxDlg::OnBrowseTarget)
    ON_BN_CLICKED(IDC_SFX_BROWSE_FOLDER, &MakeSfxDlg::OnBrowseFolder)
    ON_BN_CLICKED(IDC_SFX_PASSWORD, &MakeSfxDlg::OnSetPassword)
    ON_STN_CLICKED(IDC_SFX_HELP, &MakeSfxDlg::OnHelp)
    ON_CBN_SELCHANGE(IDC_SFX_PRESET, &MakeSfxDlg::OnPresetSelected)
    ON_CBN_SELCHANGE(IDC_SFX_CUSTOM, &MakeSfxDlg::OnCustomSelected)
END_MESSAGE_MAP()

MakeSfxDlg::MakeSfxDlg() : BaseDialog(IDD_MAKE_SFX, nullptr), m_chooser(IDC_SFX_PRESET, IDC_SFX_CUSTOM, IDC_SFX_UNIT) {}

// Ties the dialog to one archive: InitControls sees archiveFixed and disables the archive box and
// its browse button.
MakeSfxDlg::MakeSfxDlg(const std::wstring& archive) : MakeSfxDlg()
{
    archivePath = archive.c_str();
    archiveFixed = TRUE;
}

void MakeSfxDlg::SetStubFolderForTesting(const std::wstring& folder)
{
    g_stubFolder = folder;
}

void MakeSfxDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    // The seven titles are reached by counting up from the first id, so their ids must stay
    // consecutive. SetupAnchors relies on the same order.
    for (int i = 0; i < 7; ++i)
        DDX_Control(dx, IDC_SFX_TITLE_FIRST + i, m_titles[i]);
    DDX_Control(dx, IDC_SFX_BEVEL, m_bevel);
    DDX_Control(dx, IDC_SFX_HELP, m_helpLink);
    DDX_Text(dx, IDC_SFX_ARCHIVE, archivePath);
    // True only while the box is being written, so that an edit notification caused by the write
    // is not taken for typing and does not drop the save dialog's confirmation.
    m_settingTarget = !dx->m_bSaveAndValidate;
    DDX_Text(dx, IDC_SFX_TARGET, targetPath);
    m_settingTarget = FALSE;
    DDX_Text(dx, IDC_SFX_TITLE, title);
    DDX_Text(dx, IDC_SFX_FOLDER, defaultFolder);
    DDX_Text(dx, IDC_SFX_RUN_AFTER, runAfterCommand);
    DDX_Check(dx, IDC_SFX_AUTO_EXTRACT, autoExtract);
    DDX_Check(dx, IDC_SFX_DELETE_AFTER_RUN, deleteAfterRun);
    // Until the chooser is filled the unit is left out of the exchange, so unitIndex does not pick
    // up the missing selection of an empty list.
    if (m_chooser.IsFilled())
        DDX_CBIndex(dx, IDC_SFX_UNIT, unitIndex);
}

void MakeSfxDlg::SetupAnchors()
{
    for (int i = 0; i < 7; ++i)
        AddAnchor(IDC_SFX_TITLE_FIRST + i, LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepRight | LayoutAnchor::kKeepTop);
    AddAnchor(IDC_SFX_BEVEL, LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepRight | LayoutAnchor::kKeepTop);
    for (const UINT id : {UINT(IDC_SFX_BROWSE_ARCHIVE), UINT(IDC_SFX_BROWSE_TARGET), UINT(IDC_SFX_BROWSE_FOLDER), UINT(IDOK), UINT(IDCANCEL)})
        AddAnchor(id, LayoutAnchor::kKeepRight | LayoutAnchor::kKeepTop);
}

BOOL MakeSfxDlg::OnInitDialog()
{
    const BOOL result = BaseDialog::OnInitDialog();
    // Starts disabled, since deleting after the run has a meaning only with a command to run;
    // OnTimer enables it once one is entered.
    GetDlgItem(IDC_SFX_DELETE_AFTER_RUN)->EnableWindow(FALSE);
    return result;
}

void MakeSfxDlg::InitControls()
{
    Mediator* mediator = Mediator::GetInstance();
    const bool loaded = mediator && mediator->ArePluginsLoaded();
    if (loaded) {
        m_chooser.Fill(this);
        // Copied before the UpdateData below, which would otherwise put the old index back into
        // the unit list.
        unitIndex = m_chooser.unitIndex;
    }
    targetChosenInSaveDialog = FALSE;
    // An archive still to be created cannot be picked from disk, so its controls are locked.
    // OnApply skips the existence test under the same flag.
    if (archiveToBeCreated) {
        GetDlgItem(IDC_SFX_ARCHIVE)->EnableWindow(FALSE);
        GetDlgItem(IDC_SFX_BROWSE_ARCHIVE)->EnableWindow(FALSE);
        archivePath = MakeUniqueNameWithExtension(nullptr, archivePath.GetString(), UniqueNameLastResort).c_str();
    }
    // A target set by the caller is kept. Otherwise the name is built from the opened archive when
    // the manager has its second path flag set and that path is not empty, and from the archive
    // box in the remaining cases. This follows the block above because archivePath may have
    // changed there.
    if (targetPath.IsEmpty()) {
        std::wstring base = ArchiveTools::OpenedArchivePath();
        Mediator* owner = Mediator::GetInstance();
        ArchiveManager* manager = owner ? owner->GetArchiveManager() : nullptr;
        if (!manager || !manager->GetSecondPathFlag() || base.empty())
            base = archivePath.GetString();
        targetPath = MakeUniqueNameWithExtension(L".exe", base.c_str(), UniqueNameLastResort).c_str();
    }
    if (archiveFixed) {
        GetDlgItem(IDC_SFX_ARCHIVE)->EnableWindow(FALSE);
        GetDlgItem(IDC_SFX_BROWSE_ARCHIVE)->EnableWindow(FALSE);
    }
    m_helpLink.UpdateFonts();
    m_helpLink.FitToText(TRUE);
    UpdateData(FALSE);
    // The formats are needed to fill the chooser, so the dialog takes no input until
    // OnPluginsLoaded. The window registers before it asks for the loader to start; in the other
    // order loading could end before this window was listed, and the dialog would stay disabled.
    if (!loaded) {
        waitingForPlugins = TRUE;
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        EnableWindow(FALSE);
        if (mediator) {
            mediator->RegisterPluginWaiter(m_hWnd, kPluginsLoadedMessage);
            if (mediator->GetMessageWindow())
                ::PostMessageW(mediator->GetMessageWindow(), WorkerMessage::StartPluginLoader, 0, 0);
        }
    }
}

// Takes the window off the waiting list, so that the loader does not post to a handle that is gone
// or has been reused.
void MakeSfxDlg::OnDialogDestroy()
{
    if (Mediator* mediator = Mediator::GetInstance())
        mediator->UnregisterPluginWaiter(m_hWnd);
}

// Completes what InitControls had to postpone: it fills the chooser, takes over its unit and ends
// the wait. The flag is cleared before input returns, so OnSetCursor passes later cursor messages
// to the base class.
LRESULT MakeSfxDlg::OnPluginsLoaded(WPARAM, LPARAM)
{
    m_chooser.Fill(this);
    unitIndex = m_chooser.unitIndex;
    waitingForPlugins = FALSE;
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    EnableWindow(TRUE);
    return 0;
}

BOOL MakeSfxDlg::OnSetCursor(CWnd* window, UINT hitTest, UINT message)
{
    if (waitingForPlugins) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        // TRUE ends the handling here; the default handling would replace the wait cursor at the
        // next mouse move.
        return TRUE;
    }
    return BaseDialog::OnSetCursor(window, hitTest, message);
}

void MakeSfxDlg::OnRunAfterChanged()
{
    // Setting a timer with the same id restarts it, so the 100 ms count from the last keystroke
    // and fast typing leads to a single update.
    SetTimer(kRunAfterTimer, 100, nullptr);
}

void MakeSfxDlg::OnTimer(UINT_PTR timer)
{
    if (timer != kRunAfterTimer) {
        BaseDialog::OnTimer(timer);
        return;
    }
    // Windows timers repeat, so it is stopped here to fire once per pause in typing. Only the
    // command is then read from its box; the other members keep their values.
    KillTimer(kRunAfterTimer);
    GetDlgItemText(IDC_SFX_RUN_AFTER, runAfterCommand);
    GetDlgItem(IDC_SFX_DELETE_AFTER_RUN)->EnableWindow(!runAfterCommand.IsEmpty());
}

void MakeSfxDlg::OnTargetEdited()
{
    // A name typed after the save dialog has not been confirmed there.
    if (!m_settingTarget)
        targetChosenInSaveDialog = FALSE;
}

void MakeSfxDlg::OnPresetSelected()
{
    m_chooser.OnPresetSelected();
}

void MakeSfxDlg::OnCustomSelected()
{
    m_chooser.OnCustomSelected();
}

void MakeSfxDlg::OnBrowseArchive()
{
    // Saves what has been typed so far, because the UpdateData(FALSE) after the picker rewrites
    // all exchanged controls from the members. The other two browse handlers do the same.
    UpdateData(TRUE);
    Mediator* mediator = Mediator::GetInstance();
    ArchiveManager* manager = mediator ? mediator->GetArchiveManager() : nullptr;
    const std::wstring filter = manager ? manager->GetOpenFileFilter() : std::wstring();
    std::wstring name;
    std::wstring folder;
    SplitPath(archivePath.GetString(), name, folder);
    CFileDialog dialog(TRUE, nullptr, name.c_str(), OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING,
        filter.c_str(), this, 0, FALSE);
    dialog.m_ofn.lpstrInitialDir = folder.c_str();
    if (dialog.DoModal() != IDOK)
        return;
    archivePath = dialog.GetPathName();
    UpdateData(FALSE);
}

void MakeSfxDlg::OnBrowseTarget()
{
    UpdateData(TRUE);
    std::wstring filter = LoadText(IDS_FILTER_EXECUTE_FILE) + L" (*.exe)|*.exe||";
    std::wstring name;
    std::wstring folder;
    SplitPath(targetPath.GetString(), name, folder);
    // Cleared before the picker opens, so that after a cancel no earlier confirmation stands and
    // OnApply asks about an existing file.
    targetChosenInSaveDialog = FALSE;
    CFileDialog dialog(FALSE, L"exe", name.c_str(),
        OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_ENABLESIZING, filter.c_str(), this, 0,
        FALSE);
    dialog.m_ofn.lpstrInitialDir = folder.c_str();
    if (dialog.DoModal() != IDOK)
        return;
    targetPath = dialog.GetPathName();
    UpdateData(FALSE);
    // The picker has asked about overwriting by now, so OnApply need not ask again. Typing in the
    // target box afterwards clears the flag.
    targetChosenInSaveDialog = TRUE;
}

void MakeSfxDlg::OnBrowseFolder()
{
    UpdateData(TRUE);
    FolderDialog dialog(m_hWnd);
    dialog.m_path = defaultFolder;
    if (dialog.DoModal() != IDOK)
        return;
    defaultFolder = dialog.m_path;
    UpdateData(FALSE);
}

void MakeSfxDlg::OnSetPassword()
{
    // Password and encryption index are not part of DoDataExchange; they are handed over directly
    // here, and OnApply reads them for the usage events.
    ArchiveTools::AskNewPassword(this, ArchiveTools::FindFormatByName(L"KOB"), true, password, encryptionIndex);
}

void MakeSfxDlg::OnHelp()
{
    DialogSupport::OpenHelpPage(IDS_SFX_HELP_PAGE);
}

void MakeSfxDlg::OnApply(BOOL* keepOpen)
{
    *keepOpen = TRUE;
    // The trimmed paths stay in local copies until all checks have passed, so a refusal leaves the
    // members as they were. The dialog remains open on every early return.
    const std::wstring archive = Trim(std::wstring(archivePath.GetString()));
    const std::wstring target = Trim(std::wstring(targetPath.GetString()));
    if (archive.empty() || target.empty()) {
        Warn(this, LoadText(IDS_NAME_REQUIRED));
        return;
    }
    if (!archiveToBeCreated && (!PathExists(archive.c_str()) || IsDirectoryPath(archive.c_str()))) {
        Warn(this, LoadText(IDS_FILE_NOT_FOUND));
        return;
    }
    if (!IsValidFullPath(target.c_str()) || IsInvalidFileName(FindFileName(target.c_str())) ||
        IsDirectoryPath(target.c_str()) || IsDriveRootPath(target.c_str())) {
        Warn(this, LoadText(IDS_ENTER_CORRECT_PATH));
        return;
    }
    // The size has to be computed before it is read; a result of -1 is refused below.
    m_chooser.ComputeSize();
    splitSize = m_chooser.size;
    const Common::Helper::FormatInfo kob = ArchiveTools::FindFormatByName(L"KOB");
    if (splitSize == -1) {
        Warn(this, LoadText(IDS_SPLIT_SIZE_REQUIRED));
        return;
    }
    // Upper case on both sides makes the search ignore case, so "%DestDir%\x" is refused too.
    if (Upper(std::wstring(defaultFolder.GetString())).find(L"%DESTDIR%") != std::wstring::npos) {
        Warn(this, LoadText(IDS_DESTDIR_ONLY_IN_RUN));
        return;
    }
    std::wstring message;
    // A true result means the size is refused and the message holds the reason. The overhead
    // counts because the stub and its block take up room besides the archive data.
    if (ArchiveTools::CheckVolumeSize(splitSize, kob, GetSfxOverhead(), true, message)) {
        Warn(this, message);
        return;
    }
    if (IsDeviceName(target.c_str())) {
        Warn(this, LoadText(IDS_RESULT_INVALID_FILE));
        return;
    }
    // Asked last, so that nobody confirms an overwrite for settings that are then turned down.
    if (!targetChosenInSaveDialog && PathExists(target.c_str()) && !IsDirectoryPath(target.c_str()) &&
        !ArchiveTools::ConfirmOverwrite(m_hWnd, target))
        return;
    archivePath = archive.c_str();
    targetPath = target.c_str();
    unitIndex = m_chooser.unitIndex;
    DialogSupport::SetIntOptionInMemory(Option::DefaultSplitSizeType, unitIndex);
    m_chooser.RecordUsageEvents();
    if (!password.IsEmpty())
        DialogSupport::RecordUsageEvent(38, "80");
    ArchiveTools::RecordEncryptionEvent(encryptionIndex);
    *keepOpen = FALSE;
}

std::uint32_t MakeSfxDlg::GetSfxOverhead() const
{
    const std::wstring stub = StubPath();
    const HANDLE file = ::CreateFileW(stub.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    const std::uint32_t stubSize = ::GetFileSize(file, nullptr);
    ::CloseHandle(file);
    // The block takes 14 bytes, or 19 with automatic extraction, and 5 more for deletion after the
    // run. Each text that is not empty adds its UTF-8 length plus 4: a title "Demo" alone gives 14
    // + 4 + 4 = 22.
    std::uint32_t header = autoExtract ? 19 : 14;
    if (deleteAfterRun)
        header += 5;
    for (const CString* text : {&title, &defaultFolder, &runAfterCommand}) {
        if (!text->IsEmpty())
            header += Utf8Length(*text) + 4;
    }
    // A total of exactly 14 means that no option or text is set; then only the stub is counted.
    return header == 14 ? stubSize : stubSize + header;
}

// ---------------------------------------------------------------------------
// The duplicate self-extractor prompt.

std::wstring UniqueSfxBaseName(const std::wstring& folder, int fileCount, const std::wstring& name)
{
    // Two cuts remove both extensions: "Setup.vol1.exe" becomes "Setup.vol1", then "Setup".
    const std::wstring base = WithoutExtension(WithoutExtension(name));
    // Builds one volume's full path: number 2 and volume 2 of "Setup" give "Setup (2).vol2.kob" in
    // the folder. Number 1 adds no suffix.
    auto volumeName = [&](int number, int volume) {
        const wchar_t* extension = volume == 1 ? L".exe" : L".kob";
        wchar_t part[32] {};
        swprintf(part, 32, L".vol%d", volume);
        std::wstring text = folder + base;
        if (number > 1) {
            wchar_t numbered[32] {};
            swprintf(numbered, 32, L" (%d)", number);
            text += numbered;
        }
        return text + part + extension;
    };
    // A count below 1 is treated as one volume, so that at least the ".vol1.exe" name is tested.
    const int volumes = fileCount < 1 ? 1 : fileCount;
    for (int number = 1; number < 100000; ++number) {
        bool free = true;
        // One taken name rules out the whole number: with three volumes, an existing
        // "Setup.vol2.kob" alone moves the search on to "Setup (2)".
        for (int volume = 1; volume <= volumes && free; ++volume)
            free = !PathExists(volumeName(number, volume).c_str());
        if (!free)
            continue;
        std::wstring candidate = folder + base;
        if (number > 1) {
            wchar_t numbered[32] {};
            swprintf(numbered, 32, L" (%d)", number);
            candidate += numbered;
        }
        return FindFileName(candidate.c_str());
    }
    return FindFileName((folder + base).c_str());
}

BEGIN_MESSAGE_MAP(SfxReplaceDlg, BaseDialog)
END_MESSAGE_MAP()

SfxReplaceDlg::SfxReplaceDlg(std::wstring destination, int count, CWnd* owner)
    : BaseDialog(IDD_SFX_REPLACE, owner), fileCount(count)
{
    std::wstring name = destination;
    newName = ExtractFileName(name, false).c_str();
    folder = GetDirectoryPart(destination.c_str());
    // UniqueSfxBaseName and OnApply join folder and name without a separator, so the folder must
    // end in one.
    AddBackslash(folder);
}

void SfxReplaceDlg::DoDataExchange(CDataExchange* dx)
{
    BaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SRP_TITLE, m_title);
    DDX_Control(dx, IDC_SRP_BEVEL, m_bevel);
    DDX_Radio(dx, IDC_SRP_RENAME, choice);
    DDX_Text(dx, IDC_SRP_NAME, newName);
}

void SfxReplaceDlg::SetupAnchors()
{
    AddAnchor(IDC_SRP_TITLE, LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepRight | LayoutAnchor::kKeepTop);
    AddAnchor(IDC_SRP_LABEL, LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepRight | LayoutAnchor::kKeepTop);
    AddAnchor(IDC_SRP_BEVEL, LayoutAnchor::kKeepLeft | LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom);
    AddAnchor(IDOK, LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom);
    AddAnchor(IDCANCEL, LayoutAnchor::kKeepRight | LayoutAnchor::kKeepBottom);
}

void SfxReplaceDlg::InitControls()
{
    // Replaces the destination's own name with a free base, so the box opens with a proposal that
    // can be accepted as it is.
    newName = UniqueSfxBaseName(folder, fileCount, newName.GetString()).c_str();
    UpdateData(FALSE);
}

void SfxReplaceDlg::OnApply(BOOL* keepOpen)
{
    *keepOpen = TRUE;
    const std::wstring typed = newName.GetString();
    // An empty name or one with a character no file name takes would make
    // the volumes' names unusable.
    if (Trim(std::wstring(typed)).empty() || IsInvalidFileName(typed.c_str())) {
        ShowErrorMessage(this, IDS_WRONG_FILENAME);
        return;
    }
    // The search returns the typed base unchanged when all its volume names are free; a different
    // result means that one is taken. Case is ignored, as it is in Windows file names.
    const std::wstring free = UniqueSfxBaseName(folder, fileCount, typed);
    if (!EqualsNoCase(free, typed)) {
        DialogSupport::ShowMessage(m_hWnd, LoadText(IDS_RESULT_FILE_EXISTS), MB_ICONINFORMATION);
        return;
    }
    // From here on newName is a full path instead of a base name: "C:\out\" and "Setup" give
    // "C:\out\Setup.vol1.exe". GetTargetPath is meant to be read after this.
    newName = (folder + free + L".vol1.exe").c_str();
    *keepOpen = FALSE;
}
