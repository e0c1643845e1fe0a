// The frame's archive and file commands: making, opening, closing and
// converting archives, the recent list, passwords and comments, running
// entries, mounting, splitting and merging, testing and restoring, and the
// program-wide file commands of the application menu. Each handler turns
// its command into a call of the main-window controller, a dialog or a
// mediator service; the archive work runs inside the controller's call.

#include "ui/mainwindow/MektoMain.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/MediatorUtilities.h"
#include "app/MountConnector.h"
#include "app/OptionTable.h"
#include "commands/ArchiveDevice.h"
#include "commands/ArchiveManager.h"
#include "common/FormatCollection.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "platform/DisplayText.h"
#include "resources/StringIds.h"
#include "ui/controllers/BaseNameSpace.h"
#include "ui/controllers/CompressRequests.h"
#include "ui/controllers/GuiManager.h"
#include "ui/controllers/GuiManagerShared.h"
#include "ui/controllers/LanguageContainer.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/dialogs/AboutDialogs.h"
#include "ui/dialogs/CommentDlg.h"
#include "ui/dialogs/NewArchiveDlg.h"
#include "ui/dialogs/PasswordDialogs.h"
#include "ui/dialogs/RepairDialogs.h"
#include "ui/dialogs/SmallPrompts.h"
#include "ui/dialogs/SplitMergeDialogs.h"
#include "ui/mainwindow/ConfigDlg.h"
#include "ui/mainwindow/MektoApp.h"
#include "ui/toolkit/FilePickers.h"

#include <commdlg.h>
#include <shlwapi.h>

#include <algorithm>
#include <cwctype>

namespace {

using Common::Helper::ArchiveInfo;
using Common::Helper::FileInfo;
using Common::Helper::FormatInfo;

// Callers compare the whole result word with this value. Its lowest bit is clear, so the `result &
// 1` success test counts it as a failure as well; the equality test is what tells it apart from
// other failures.
constexpr Base::ResultWord kNameTooLong = 0x2001400;

// Stays set until the setter is called again. The new-archive and add commands copy it into their
// dialog and clear only that copy.
std::vector<std::wstring> g_newArchivePaths;

// Null both when no work space is shown and when the shown one is not opened, so one null test in
// a handler covers the two cases. It looks at the work space alone: after a failed open it can
// still return one, which the repair offer relies on.
srnd::WorkSpace* OpenSpace()
{
    srnd::WorkSpace* space = GUI::ShownSpace();
    return space && space->IsOpened() ? space : nullptr;
}

std::wstring ArchivePath()
{
    ArchiveManager* archives = GUI::Archives();
    return archives ? archives->GetCurrentArchivePath() : std::wstring();
}

// The outer file's path for a tar shown out of a gzip or bzip2 file.
std::wstring ShownPath()
{
    ArchiveManager* archives = GUI::Archives();
    if (!archives)
        return std::wstring();
    // The second path counts only while its flag is set. Use this where the user should see the
    // file on disk, as in the save-as start folder and the find-location command; ArchivePath
    // gives the current archive's own path instead.
    return archives->GetSecondPathFlag() ? archives->GetSecondPath() : archives->GetCurrentArchivePath();
}

// Null when either the archive manager or its engine is absent. The pointer refers to the engine's
// own collection, so it is fetched anew for each command and not kept.
Common::Format::Collection* Formats()
{
    ArchiveManager* archives = GUI::Archives();
    srnd::Dezodora* engine = archives ? archives->GetEngine() : nullptr;
    return engine ? &engine->GetFormats() : nullptr;
}

// Empty when no archive is open or the format has no name, so callers can compare the result
// without a null test.
std::wstring FormatName()
{
    srnd::WorkSpace* space = OpenSpace();
    const wchar_t* name = space ? space->GetFormatInfo().GetName() : nullptr;
    return name ? name : L"";
}

// Without a mediator the event is dropped quietly, so handlers may call this before checking
// whether they can do their work.
void RecordUsage(int number, const char* code)
{
    if (Mediator* mediator = Mediator::GetInstance())
        mediator->GetVySTS().RecordEvent(number, code);
}

std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

// Strips white space from both ends and leaves inner spaces alone; a text of nothing but spaces
// comes back empty, which OnRunWith takes as no program stored.
std::wstring Trimmed(std::wstring text)
{
    while (!text.empty() && std::iswspace(text.back()))
        text.pop_back();
    while (!text.empty() && std::iswspace(text.front()))
        text.erase(text.begin());
    return text;
}

// Returns a copy of its own, so the text outlives the local CString. Callers may pass `.c_str()`
// of the result straight into a message box, as the temporary lasts until that call ends.
std::wstring LoadText(UINT id)
{
    CString text;
    text.LoadString(id);
    return static_cast<const wchar_t*>(text);
}

// Remembered for the next dialog of this run; written with all options at exit.
void RememberInMemory(std::uint32_t option, const std::wstring& text)
{
    // Goes to the storage behind the settings and not through the settings' own SetString, which
    // OnRunWith uses for the program path.
    if (EnvironmentManager* settings = GUI::Settings())
        settings->GetStorage().SetString(option, text);
}

// Starting from -1 makes the search include row 0. The result is -1 when nothing is selected, so
// callers must test it before using it as a row.
int FirstSelectedItem(HWND list)
{
    return static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// A restorable archive that the work space still holds after a failed open,
// and that is not one of a split set, is offered for repair; what it holds
// goes when the repair fails too.
void OfferRepairAfterFailedOpen(GUI::Manager& controller, const std::wstring& path, const OpenFailureInfo& failure)
{
    srnd::WorkSpace* space = OpenSpace();
    if (!space || !(space->GetFormatInfo().GetCapabilities() & FormatInfo::kCanRestore) ||
        space->GetArchiveInfo().GetInt(ArchiveInfo::kSplit, 0) != 0)
        return;
    // The lowest bit of the result means success. On success the archive is left as the repair
    // left it; otherwise the work space is emptied so that no half-opened archive stays behind.
    if (!(controller.RepairArchive(path, failure.recognised, failure.format) & 1))
        controller.CloseArchive();
}

// The target of a split or a merge: a full path as given, any other name
// beside the open archive.
std::wstring TargetBesideArchive(const std::wstring& name)
{
    // A drive path such as "D:\out\a.kob" or a share path starting with two backslashes is
    // returned unchanged. With "D:\in\x.zip" open, the bare name "a.kob" becomes "D:\in\a.kob".
    if (name.size() > 2 && (name[1] == L':' || name.compare(0, 2, L"\\\\") == 0))
        return name;
    std::wstring folder = ArchivePath();
    // The cut leaves out the backslash, which the return line puts back. An archive in a drive's
    // root therefore works too: "D:\x.zip" gives "D:" and then "D:\a.kob".
    const std::size_t slash = folder.rfind(L'\\');
    folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
    return folder + L"\\" + name;
}

// The formats the save-as filter lists, in its order.
std::vector<ArchiveManager::FormatEntry> SaveAsFormats(ArchiveManager& archives)
{
    std::vector<ArchiveManager::FormatEntry> all;
    archives.GetFormats(FormatInfo::kCanCreate, all);
    std::vector<ArchiveManager::FormatEntry> listed;
    for (const auto& entry : all) {
        // Hidden formats are dropped here because OnSaveAs uses positions in this list as the
        // dialog's filter index. If the list and the filter text went out of step, the chosen file
        // type would name the wrong format.
        if ((entry.info.GetCapabilities() & FormatInfo::kCanCreate) &&
            !(entry.info.GetOrder() & FormatInfo::kHiddenOrderBit))
            listed.push_back(entry);
    }
    return listed;
}

// The first extension of a format's ";"-separated list, without its dot.
std::wstring FirstExtension(const FormatInfo& info)
{
    const wchar_t* list = info.GetExtensions();
    std::wstring first = list ? list : L"";
    // Without a separator the search gives npos and the whole text is kept. For "*.tgz;*.tar.gz"
    // this leaves "*.tgz", and the loop below strips the star and the dot to give "tgz".
    first = first.substr(0, first.find_first_of(L";,"));
    while (!first.empty() && (first.front() == L'*' || first.front() == L'.'))
        first.erase(first.begin());
    return Trimmed(first);
}

struct UsageByExtension {
    const wchar_t* extension;
    int number;
};

// Searched from the top by OnSaveAs, which stops at the first match. An extension that is not in
// the table is saved as usual but records no usage.
constexpr UsageByExtension kSaveAsUsage[] = {
    {L"zip", 14}, {L"kob", 15}, {L"mkt", 16}, {L"tar", 17},
    {L"tbz", 18}, {L"tgz", 19}, {L"lzh", 20}, {L"jar", 21},
};

} // namespace

// ---- archives ----------------------------------------------------------------------

void MektoMain::SetNewArchivePathsForTesting(std::vector<std::wstring> paths)
{
    g_newArchivePaths = std::move(paths);
}

// The dialog lives outside the loop, so the user's entries survive a second showing. Only a name
// that is too long leads to another round; cancelling, success and other failures all leave the
// loop, and the usage is recorded in each case.
void MektoMain::OnNewArchive()
{
    GUI::Manager* controller = GUI::GetController();
    NewArchiveDlg dialog(AfxGetMainWnd());
    dialog.sources.SetName(LoadText(IDS_VIRTUAL_ROOT));
    dialog.initialPaths = g_newArchivePaths;
    for (;;) {
        dialog.ResetForShowing();
        // With no archive path in the dialog the source tree is emptied before showing. A repeat
        // after a name that was too long, with its path still there, keeps the sources already
        // gathered.
        if (dialog.archivePath.IsEmpty())
            dialog.sources.RemoveChildren(BaseNameSpace::kAllKinds, true);
        const INT_PTR answer = dialog.DoModal();
        // Cleared after the first showing, so a second round does not start by handing the same
        // files over again.
        dialog.initialPaths.clear();
        // Without a controller the dialog still appears, but its answer leads to no archive.
        if (answer != IDOK || !controller)
            break;
        CompressRequest request = MakeCompressRequest(dialog, ProcessorCount());
        const Base::ResultWord result = controller->CreateArchive(request);
        if (result == kNameTooLong) {
            ShowNameLimitWarning();
            // The request is local to one round and is built again from the dialog, so its preset
            // and delete choice must be written back here to carry into the next one.
            dialog.presetIndex = request.preset;
            dialog.deleteOriginals = request.deleteOriginals ? TRUE : FALSE;
            continue;
        }
        // The format and the thread count are remembered only after a successful run; a failed
        // attempt leaves the previous proposals in place.
        if (result & 1) {
            RememberInMemory(Option::LastCompressFormat, dialog.formatName.GetString());
            if (EnvironmentManager* settings = GUI::Settings())
                settings->GetStorage().SetInt(Option::LastThreadCount, dialog.threadCount);
        }
        break;
    }
    RecordUsage(2, "80");
}

void MektoMain::OnAddFiles()
{
    GUI::Manager* controller = GUI::GetController();
    if (!controller || !OpenSpace())
        return;
    std::wstring root;
    if (GUI::ViewHandler* view = controller->GetViewHandler()) {
        // The archive's root has no name: it goes by the name the tree shows.
        if (BaseNameSpace* node = view->GetSelectedFolderNode())
            root = node->GetName().empty() ? node->GetDisplayName() : node->GetName();
    }
    NewArchiveDlg dialog(CString(FormatName().c_str()), AfxGetMainWnd());
    dialog.sources.SetName(root);
    // The path of the open archive is filled in beforehand, so the emptiness test in the loop
    // leaves the source tree alone unless the path has since been cleared.
    dialog.archivePath = ArchivePath().c_str();
    dialog.initialPaths = g_newArchivePaths;
    std::int32_t encrypt = 0;
    for (;;) {
        dialog.ResetForShowing();
        if (dialog.archivePath.IsEmpty())
            dialog.sources.RemoveChildren(BaseNameSpace::kAllKinds, true);
        const INT_PTR answer = dialog.DoModal();
        dialog.initialPaths.clear();
        if (answer != IDOK)
            break;
        AddRequest request;
        request.sources = &dialog.sources;
        request.preset = dialog.presetIndex;
        request.password = dialog.password.GetString();
        request.cryptMethod = dialog.cryptIndex;
        request.deleteOriginals = dialog.deleteOriginals ? 1 : 0;
        if (!request.password.empty())
            encrypt = 1;
        request.encrypt = encrypt;
        // The files go to the folder selected in the tree, the same one whose name was given to
        // the dialog's source root above.
        request.targetMode = AddRequest::kSelectedFolder;
        const Base::ResultWord result = controller->AddFilesToArchive(request);
        // Success and every failure other than the name limit end the loop; only that limit can be
        // cured by another round in the dialog.
        if (result != kNameTooLong)
            break;
        ShowNameLimitWarning();
        dialog.presetIndex = request.preset;
        dialog.deleteOriginals = request.deleteOriginals ? TRUE : FALSE;
    }
    RecordUsage(4, "80");
}

void MektoMain::OnOpenArchive()
{
    GUI::Manager* controller = GUI::GetController();
    ArchiveManager* archives = GUI::Archives();
    if (!controller || !archives)
        return;
    // The common dialog wants its filter parts separated by null characters and the list closed by
    // two of them. "Zip|*.zip|" becomes "Zip", null, "*.zip", null, and filling up to 4096
    // characters supplies the closing null.
    std::wstring filter = archives->GetOpenFileFilter();
    std::replace(filter.begin(), filter.end(), L'|', L'\0');
    filter.resize(4096, L'\0');
    // Filled with null characters, so the dialog opens without a proposed name. The size handed
    // over below counts characters, not bytes.
    std::wstring file(520, L'\0');
    OPENFILENAMEW dialog {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = m_hWnd;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.Flags = OFN_ENABLESIZING | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    // Cancelling returns before anything is closed, so the archive that was open stays open.
    if (!AfxGetOpenFileName(&dialog))
        return;
    // Taken through `c_str()` so that the copy stops at the first null; copying the buffer itself
    // would carry all 520 characters into the path.
    const std::wstring path = file.c_str();
    controller->CloseArchive();
    OpenFailureInfo failure {0, -1};
    const Base::ResultWord result = controller->OpenArchive(path, &failure);
    // Only an archive that really opened enters the recent list.
    if (result & 1)
        controller->GetRecentList().Add(path);
    UpdateMountCaption();
    // The repair offer reads the work space that the failed open left behind, so nothing may close
    // the archive between the open and this call.
    if (!(result & 1))
        OfferRepairAfterFailedOpen(*controller, path, failure);
    RecordUsage(3, "80");
}

void MektoMain::OnRecentArchive(UINT id)
{
    GUI::Manager* controller = GUI::GetController();
    if (!controller)
        return;
    // Both command ranges map to a place in the same recent list: menu command 30502 and ribbon
    // command 57618 both give 2. The ribbon's range lies wholly above the menu's, so one
    // comparison tells them apart.
    const std::size_t index = id >= kFirstRibbonRecentCommand ? id - kFirstRibbonRecentCommand
                                                              : id - kFirstRecentCommand;
    // The frame takes no input while the archive opens, and the busy flag keeps the wait cursor
    // from being replaced. Both are undone at the end, so a new early return between here and
    // there would leave the window disabled.
    EnableWindow(FALSE);
    busy_ = true;
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    OpenFailureInfo failure {0, -1};
    const Base::ResultWord result = controller->OpenRecentArchive(index, &failure);
    if (!(result & 1)) {
        const auto& entries = controller->GetRecentList().GetEntries();
        // An index beyond the list gives an empty path instead of reading past the end.
        const std::wstring path = index < entries.size() ? entries[index] : std::wstring();
        OfferRepairAfterFailedOpen(*controller, path, failure);
    }
    busy_ = false;
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    EnableWindow(TRUE);
}

void MektoMain::OnCloseArchive()
{
    GUI::Manager* controller = GUI::GetController();
    if (!controller)
        return;
    // The question is asked only when an archive is open. A refusal returns before the code page
    // is touched, so the open archive keeps its display.
    if (OpenSpace() && !ConfirmCloseArchive())
        return;
    // A code page chosen by hand belongs to the archive being closed. Both the language container
    // and the controller's flag go back to automatic, so the next archive does not inherit the
    // choice.
    controller->GetLanguages().SetChosenCodePage(LanguageContainer::kAutomatic);
    controller->SetEntryCodePageFlag(ModeManager::kCodePageAutomatic);
    controller->CloseArchive();
    UpdateStatusTexts();
}

void MektoMain::ShowConvertNotSupported()
{
    MessageBox(LoadText(IDS_CONVERT_BZIP_NOT_SUPPORTED).c_str(), LoadText(IDS_APP_TITLE).c_str(), MB_OK);
}

void MektoMain::OnSaveAs()
{
    GUI::Manager* controller = GUI::GetController();
    ArchiveManager* archives = GUI::Archives();
    Common::Format::Collection* formats = Formats();
    if (!controller || !archives || !formats || !OpenSpace())
        return;
    if (GUI::IsBzipFormatName(FormatName())) {
        ShowConvertNotSupported();
        return;
    }
    const std::vector<ArchiveManager::FormatEntry> listed = SaveAsFormats(*archives);
    std::wstring last;
    if (EnvironmentManager* settings = GUI::Settings())
        last = Lower(Trimmed(settings->GetStorage().GetLastCompressFormat()));
    // Looks for the format used last. When none matches, the position ends as the list's size, and
    // the filter index set below lies one past the listed formats.
    std::size_t position = 0;
    while (position < listed.size()) {
        // The text compared is the format's display name, despite the variable's name; the
        // remembered format was trimmed and put in lower case beforehand.
        const wchar_t* extension = listed[position].info.GetDisplayName();
        if (extension && GUI::SameText(extension, last))
            break;
        ++position;
    }
    const std::wstring defaultExtension = L"." + last;
    const std::wstring archivePath = ArchivePath();
    std::wstring title = ::PathFindFileNameW(archivePath.c_str());
    // Only the last extension is removed: with zip as the last format, "x.tar.gz" is proposed as
    // "x.tar.zip".
    if (const std::size_t dot = title.rfind(L'.'); dot != std::wstring::npos)
        title.erase(dot);
    const std::wstring proposed = title + defaultExtension;
    // Starts from the outer file's path, so a tar shown out of a gzip file is saved beside that
    // gzip file.
    std::wstring folder = ShownPath();
    folder = folder.substr(0, folder.rfind(L'\\') == std::wstring::npos ? 0 : folder.rfind(L'\\'));
    const std::wstring filter = archives->GetSaveFileFilter(FormatInfo::kCanCreate);
    FileWriteDialog dialog(FALSE, defaultExtension.c_str(), proposed.c_str(),
                           OFN_ENABLESIZING | OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT, filter.c_str(),
                           this);
    dialog.m_ofn.lpstrInitialDir = folder.c_str();
    // The dialog counts its filters from 1, the list from 0: the format at position 2 is filter 3.
    // The reverse step is taken after the dialog closes.
    dialog.m_ofn.nFilterIndex = static_cast<DWORD>(position + 1);
    if (dialog.DoModal() != IDOK)
        return;
    std::wstring target = dialog.GetPathName().GetString();
    std::wstring extension = ::PathFindExtensionW(target.c_str());
    if (extension.empty() || extension == L".") {
        // No extension: the chosen file type's format names the file.
        const std::size_t chosen = dialog.m_ofn.nFilterIndex ? dialog.m_ofn.nFilterIndex - 1 : 0;
        // A file type outside the listed formats names no extension, so the command ends without
        // saving.
        if (chosen >= listed.size())
            return;
        extension = FirstExtension(listed[chosen].info);
        if (extension.empty())
            return;
        // A name typed as "out." would otherwise become "out..zip"; with the dot removed it
        // becomes "out.zip".
        if (!target.empty() && target.back() == L'.')
            target.pop_back();
        target += L"." + extension;
    } else {
        // The lookup, the remembered format and the usage table all take the extension without its
        // dot, as FirstExtension gives it in the other branch.
        extension.erase(0, 1);
    }
    const std::int32_t format = formats->FindByExtension(extension.c_str());
    if (format < 0)
        return;
    const FormatInfo info = formats->GetFormatInfo(format);
    const wchar_t* name = info.GetName();
    const Base::ResultWord result = controller->SaveArchiveAs(name ? name : L"", target);
    // Tested before the success bit, which would end the command without a word. Unlike the
    // new-archive command, this one does not show its dialog again.
    if (result == kNameTooLong) {
        ShowNameLimitWarning();
        return;
    }
    if (!(result & 1))
        return;
    RememberInMemory(Option::LastCompressFormat, extension);
    for (const UsageByExtension& usage : kSaveAsUsage) {
        if (GUI::SameText(extension, usage.extension)) {
            RecordUsage(usage.number, "80");
            break;
        }
    }
}

// ---- passwords and comments --------------------------------------------------------

void MektoMain::OnSetPassword()
{
    GUI::Manager* controller = GUI::GetController();
    srnd::WorkSpace* space = OpenSpace();
    if (!controller || !space)
        return;
    SetPasswordDlg dialog(controller->GetSelectedCountExceptParent(), 0, this);
    dialog.SetFormatInfo(space->GetFormatInfo());
    // Both password fields start with the archive's present password, so pressing OK without
    // typing keeps it.
    dialog.password = controller->GetArchivePassword().c_str();
    dialog.confirm = dialog.password;
    dialog.cryptIndex = controller->GetArchiveCryptMethod();
    if (dialog.DoModal() != IDOK)
        return;
    const std::wstring password = dialog.password.GetString();
    // The dialog's scope decides how far the password reaches: 0 converts the open archive with
    // it, 1 applies it to the selected rows, and 2 hands it to the mode manager without naming
    // rows.
    switch (dialog.scope) {
    case 0:
        controller->ConvertOpenArchive(password.c_str(), dialog.cryptIndex);
        break;
    case 1: {
        std::vector<int> rows;
        HWND list = controller->GetMainList();
        // Each search starts after the row just found, so the rows are gathered in ascending order
        // until -1 ends the loop.
        for (int row = FirstSelectedItem(list); row != -1;
             row = static_cast<int>(::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED)))
            rows.push_back(row);
        controller->SetArchivePassword(rows, password, dialog.cryptIndex);
        break;
    }
    case 2:
        // The qualified name selects the base class's version, which takes a password and a method
        // but no rows, in place of the controller's own version used in the case above.
        controller->ModeManager::SetArchivePassword(password, dialog.cryptIndex);
        break;
    default:
        break;
    }
}

void MektoMain::OnArchiveComment()
{
    GUI::Manager* controller = GUI::GetController();
    srnd::WorkSpace* space = OpenSpace();
    if (!controller || !space)
        return;
    const FormatInfo format = space->GetFormatInfo();
    const wchar_t* stored = space->GetArchiveInfo().GetComment();
    // Copied before the dialog runs, so the later comparison does not depend on a pointer into the
    // work space; a missing comment counts as an empty one.
    const std::wstring current = stored ? stored : L"";
    CommentDlg dialog(current.c_str(), TRUE, static_cast<int>(format.GetMaxCommentLength()));
    std::wstring heading = ::PathFindFileNameW(ArchivePath().c_str());
    dialog.heading = CompactPath(heading, 40).c_str();
    // Formats with Unicode names use UTF-8. For the others the work space's code page is taken
    // with the automatic bit masked out, since that bit is a marker and not part of the page
    // number.
    dialog.codePage = (format.GetCapabilities() & FormatInfo::kUnicodeNames)
        ? CP_UTF8
        : static_cast<int>(space->GetCodePage() & ~LanguageContainer::kAutomaticBit);
    if (dialog.DoModal() != IDOK)
        return;
    const std::wstring text = dialog.comment.GetString();
    // An unchanged text ends here, so pressing OK without an edit does not write the archive.
    if (text == current)
        return;
    // The index -1 stands for the archive itself; OnEntryComment passes an entry's index to the
    // same method.
    controller->SetArchiveComment(text, -1);
    // FALSE means the comment section. It is brought up for a new text, while clearing the comment
    // leaves the section as it was.
    if (!text.empty())
        ShowSection(FALSE);
}

void MektoMain::OnEntryComment()
{
    GUI::Manager* controller = GUI::GetController();
    srnd::WorkSpace* space = OpenSpace();
    if (!controller || !space)
        return;
    const int row = FirstSelectedItem(controller->GetMainList());
    if (row < 0)
        return;
    const FileInfo entry = controller->GetRowFileInfo(row);
    const FormatInfo format = space->GetFormatInfo();
    const wchar_t* current = entry.GetComment();
    const std::int32_t index = entry.GetInt(FileInfo::kEntryIndex, -1);
    CommentDlg dialog(current ? current : L"", FALSE, static_cast<int>(format.GetMaxCommentLength()));
    const wchar_t* path = entry.GetPath();
    std::wstring heading = ::PathFindFileNameW(path ? path : L"");
    dialog.heading = CompactPath(heading, 40).c_str();
    // The archive's code page applies only when the entry's encoding value is 1, also assumed when
    // none is stored, and the format lacks Unicode names. In every other case the comment is
    // edited as UTF-8.
    const bool archiveCodePage =
        entry.GetInt(FileInfo::kNameEncoding, 1) == 1 && !(format.GetCapabilities() & FormatInfo::kUnicodeNames);
    dialog.codePage = archiveCodePage ? static_cast<int>(space->GetCodePage() & ~LanguageContainer::kAutomaticBit)
                                      : CP_UTF8;
    if (dialog.DoModal() != IDOK)
        return;
    controller->SetArchiveComment(dialog.comment.GetString(), index);
}

// ---- running entries ---------------------------------------------------------------

void MektoMain::OnRunSelected()
{
    GUI::Manager* controller = GUI::GetController();
    if (!controller || !HasListFocus() || controller->GetSelectedCountExceptParent() != 1)
        return;
    EnvironmentManager* settings = GUI::Settings();
    const bool defaultProgram = settings && !settings->GetString(Option::DefaultProgram).empty();
    rightSection_.OpenSelectedEntry(defaultProgram ? 3 : 1);
}

void MektoMain::OnRunWith()
{
    GUI::Manager* controller = GUI::GetController();
    EnvironmentManager* settings = GUI::Settings();
    if (!controller || !settings || !HasListFocus() || controller->GetSelectedCountExceptParent() != 1)
        return;
    std::wstring program = Trimmed(settings->GetString(Option::SpecifiedProgram));
    if (program.empty())
        program = L"notepad.exe";
    UserSelectionPrg dialog(program.c_str(), this);
    if (dialog.DoModal() != IDOK)
        return;
    // Stored before the entry runs, so the next run proposes it even when
    // this one fails.
    settings->SetString(Option::SpecifiedProgram, dialog.GetProgramPath().GetString());
    rightSection_.OpenSelectedEntry(2);
}

void MektoMain::OnRunTemporary()
{
    RecordUsage(1, "110");
    if (GUI::Manager* controller = GUI::GetController())
        controller->OpenTemporaryArchive();
}

void MektoMain::OnRunSetup()
{
    if (GUI::Manager* controller = GUI::GetController())
        controller->RunSetup();
}

void MektoMain::OnMount()
{
    MountCallsIntf* mount = GetMountCalls();
    if (!mount || !mount->EnsureMountService())
        return;
    DWORD status = 0;
    if (!mount->EnsureMountDriver(status)) {
        // Only these two driver statuses bring up the restart message; any other failure ends the
        // command quietly.
        if (status == 1058 || status == 1072)
            MessageBox(LoadText(IDS_MOUNT_AFTER_RESTART).c_str(), LoadText(IDS_APP_TITLE).c_str(), MB_ICONWARNING);
        return;
    }
    const std::wstring path = ArchivePath();
    // The command is a toggle: a mounted archive is unmounted and the handler ends here, before
    // the usage is recorded.
    if (IsArchiveMounted()) {
        const int drive = ::FindMountedDrive(path);
        // Unmounting is a method of the concrete connector, hence the cast. The drive number
        // counts from A as 0, so 3 gives the letter D.
        if (auto* connector = dynamic_cast<MountConnector*>(mount))
            connector->Unmount(static_cast<wchar_t>(L'A' + drive));
        UpdateMountCaption();
        return;
    }
    RecordUsage(8, "95");
    // Here 0 means that no drive was found. An archive that already has a drive is opened in
    // Explorer instead of being mounted a second time.
    if (const int drive = mount->FindMountedDrive(path); drive != 0) {
        mount->OpenDriveInExplorer(drive);
    } else if (mount->CountMountedDrives() < 10) {
        // Reached with at most nine drives mounted; with ten the message below appears and nothing
        // is mounted.
        mount->Mount(path);
    } else {
        MessageBox(LoadText(IDS_MOUNT_TOO_MANY_DRIVES).c_str(), LoadText(IDS_APP_TITLE).c_str(), MB_ICONWARNING);
        return;
    }
    UpdateMountCaption();
}

// ---- converting, testing and restoring ---------------------------------------------

void MektoMain::OnSplitArchive()
{
    GUI::Manager* controller = GUI::GetController();
    Common::Format::Collection* formats = Formats();
    srnd::WorkSpace* space = OpenSpace();
    if (!controller || !formats || !space)
        return;
    if (GUI::IsBzipFormatName(FormatName())) {
        ShowConvertNotSupported();
        return;
    }
    SplitArchiveDlg dialog;
    if (dialog.DoModal() != IDOK)
        return;
    // The parts are always written in this format, found by its name, whatever format the open
    // archive has; the dialog offers the preset and not a format.
    const std::int32_t kob = formats->FindByName(L"KOB");
    RecordUsage(19, "1087");
    const wchar_t* comment = space->GetArchiveInfo().GetComment();
    controller->ConvertArchive(TargetBesideArchive(dialog.archiveName.GetString()), kob, dialog.presetIndex,
                               dialog.password.GetString(), dialog.encryptionIndex,
                               static_cast<std::uint64_t>(dialog.splitSize), comment, dialog.deleteSource != FALSE,
                               false);
}

void MektoMain::OnMergeArchives()
{
    GUI::Manager* controller = GUI::GetController();
    srnd::WorkSpace* space = OpenSpace();
    if (!controller || !space)
        return;
    // An archive made of a single part has nothing to merge, so the command ends before its
    // dialog.
    if (space->GetArchiveInfo().GetSplitPartCount() == 1)
        return;
    CombineArchiveDlg dialog;
    if (dialog.DoModal() != IDOK)
        return;
    RecordUsage(20, "1087");
    // The text is copied before the conversion starts. A missing comment is still passed as null
    // further down, so it stays distinct from an empty one.
    const wchar_t* comment = space->GetArchiveInfo().GetComment();
    const std::wstring commentText = comment ? comment : L"";
    const Base::ResultWord result = controller->ConvertArchive(
        TargetBesideArchive(dialog.mergedName.GetString()), dialog.formatIndex, dialog.presetIndex,
        dialog.password.GetString(), dialog.encryptionIndex, 0, comment ? commentText.c_str() : nullptr,
        dialog.deleteSplitFiles != FALSE, false);
    if (result == kNameTooLong)
        ShowNameLimitWarning();
    else if (result & 1)
        RememberInMemory(Option::LastCompressFormat, dialog.formatName.GetString());
}

void MektoMain::OnMakeSelfExtractor()
{
    if (GUI::IsBzipFormatName(FormatName())) {
        ShowConvertNotSupported();
        return;
    }
    if (GUI::Manager* controller = GUI::GetController())
        controller->MakeSelfExtractor();
}

void MektoMain::OnVirusCheckArchive()
{
    if (GUI::Manager* controller = GUI::GetController())
        controller->ScanForViruses(std::vector<int>());
}

void MektoMain::OnVirusCheckSelection()
{
    // When no rows are selected the list is empty, and the call is then the same as the one for
    // the whole archive.
    if (GUI::Manager* controller = GUI::GetController())
        controller->ScanForViruses(SelectedRows());
}

void MektoMain::OnTestArchive()
{
    RecordUsage(23, "1087");
    GUI::Manager* controller = GUI::GetController();
    if (!controller)
        return;
    // Rows are tested only when the list has the focus and something besides the parent row is
    // selected; otherwise the other overload is called with an empty text.
    const bool rows = HasListFocus() && controller->GetSelectedCountExceptParent() != 0;
    // Paired with EndCommand below, which receives the test's result. Nothing may return between
    // the two, or the command would stay begun.
    controller->BeginCommand(true);
    controller->CreateProgressDialogs();
    const Base::ResultWord result = rows ? controller->TestArchive(SelectedRows())
                                         : controller->TestArchive(std::wstring());
    controller->EndCommand(result, false);
}

void MektoMain::OnRestoreArchive()
{
    GUI::Manager* controller = GUI::GetController();
    if (!controller)
        return;
    RepairDlg dialog;
    if (dialog.DoModal() != IDOK)
        return;
    RecordUsage(24, "1087");
    const std::wstring output = dialog.targetPath.GetString();
    const Base::ResultWord result = controller->RestoreArchive(dialog.restoredTypeName.GetString(),
                                                               dialog.sourcePath.GetString(), output,
                                                               dialog.outputFormatIndex);
    if (!(result & 1))
        return;
    RememberInMemory(Option::LastCompressFormat, dialog.compressTypeName.GetString());
    // The open archive is closed only after the restore succeeded, so a failure leaves it on
    // screen. The restored file then opens without a failure record, and no repair is offered for
    // it.
    controller->CloseArchive();
    controller->OpenArchive(output, nullptr);
}

// ---- the application menu and the file commands ------------------------------------

void MektoMain::OnFindLocation()
{
    RecordUsage(2, "110");
    ShowInExplorer(ShownPath());
}

void MektoMain::OnMailArchive()
{
    GUI::Manager* controller = GUI::GetController();
    ArchiveManager* archives = GUI::Archives();
    if (!controller || !archives || !OpenSpace())
        return;
    // The volume set the archive device read the open archive from.
    std::vector<std::wstring> paths;
    // Another kind of device makes the cast null and leaves the list empty; the archive's own path
    // is then the single attachment.
    if (auto* device = dynamic_cast<ArchiveDevice*>(archives->GetCurrentArchiveDevice())) {
        for (const std::wstring& volume : device->GetExistingVolumeNames())
            paths.push_back(volume);
    }
    if (paths.empty())
        paths.push_back(ArchivePath());
    controller->StartMailAttachJob(paths);
}

void MektoMain::OnProperties()
{
    rightSection_.ShowProperties();
}

void MektoMain::OnUpdateProgram()
{
    Mediator* mediator = Mediator::GetInstance();
    if (!mediator)
        return;
    // The updater is set up on first use, so later calls skip this step.
    if (!mediator->GetUpdateLibrary().IsLoaded())
        mediator->InitUpdater();
    mediator->GetUpdateLibrary().UpdateProduct();
}

void MektoMain::OnClearRecent()
{
    if (GUI::Manager* controller = GUI::GetController())
        controller->GetRecentList().Clear();
    // The application's list is reloaded after the controller's has been emptied; in the other
    // order it would pick up the old entries.
    if (MektoApp* app = GetMektoApp())
        app->ReloadRecentFileList();
}

void MektoMain::OnExit()
{
    // Posted and not sent, so this handler returns before the frame starts to close, and the exit
    // command takes the same way as the window's close button.
    PostMessage(WM_CLOSE, 0, 0);
}

void MektoMain::OnPreferences()
{
    RecordUsage(2, "1090");
    ConfigDlg dialog(0, this);
    if (dialog.DoModal() == IDOK)
        ApplyViewOptions();
}

// ---- entries of the list -----------------------------------------------------------

void MektoMain::OnDeleteEntries()
{
    GUI::Manager* controller = GUI::GetController();
    if (controller && HasListFocus())
        rightSection_.DeleteSelection(this);
    // Recorded even when the list lacks the focus and nothing was deleted.
    RecordUsage(5, "80");
}

void MektoMain::OnRenameEntry()
{
    GUI::Manager* controller = GUI::GetController();
    if (controller && HasListFocus())
        rightSection_.BeginRename();
}

void MektoMain::OnSelectAll()
{
    // The focus goes to the list first, because the delete, rename and run commands act only while
    // the list has it; the new selection is then ready for them.
    rightSection_.GetList().SetFocus();
    rightSection_.SelectAll();
}

void MektoMain::OnInvertSelection()
{
    rightSection_.GetList().SetFocus();
    rightSection_.InvertSelection();
}
