// Disk files dropped from Explorer onto the folder tree or the main list:
// open the dropped archive, make a new archive of them, or add them to the
// open archive, asking the user when more than one of these applies.

#include "ui/controllers/GuiManager.h"
#include "ui/controllers/GuiManagerShared.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "engine/WorkSpace.h"
#include "platform/ArchiveDetection.h"
#include "platform/PathParts.h"
#include "platform/TextFunctions.h"
#include "ui/controllers/DropTask.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/controllers/WorkSpaceAdder.h"
#include "ui/controllers/WorkSpaceAdderRequest.h"
#include "ui/dialogs/DropTaskDlg.h"
#include "ui/dialogs/ModalWaitDlg.h"
#include "ui/dialogs/NewArchiveDlg.h"
#include "ui/mainwindow/MektoMain.h"
#include "ui/toolkit/FolderTree.h"
#include "ui/toolkit/MainList.h"

#include <commctrl.h>
#include <errno.h>
#include <io.h>

#include <algorithm>
#include <cwctype>

namespace {

// Decides what dropped files are for and carries it out. HandleDroppedFiles checks access, lets
// ClassifyDrop find the possible tasks, has ChooseDropTask settle on one and then runs it. Task
// numbers are shared by all these steps and by the dialog's choices: 0 opens, 1 makes a new
// archive, 2 adds, and -1 means nothing is to be done. Adding goes through three layers:
// AddDroppedToOpenArchive fills the record, AddDroppedPaths brackets the command and reopens the
// archive, and AddDroppedPathsCore runs the modify job.
constexpr Base::ResultWord kFileInUse = 0x1000600;
constexpr Base::ResultWord kNameTooLong = 0x2001400;
constexpr std::uint32_t kCanAdd = 0x10;

// A missing path counts as no folder, because the failure value of GetFileAttributesW has the
// directory bit set as well.
bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// "C:", "C:\" or "C:/".
bool IsDriveRoot(const std::wstring& path)
{
    // The length is tested first, so the indexes 1 and 2 are in range when they are read. "C:\x"
    // has four characters and is no root.
    return (path.size() == 2 || (path.size() == 3 && (path[2] == L'\\' || path[2] == L'/'))) && path[1] == L':' &&
        std::iswalpha(path[0]);
}

std::wstring WithoutTrailingSeparators(std::wstring path)
{
    // "C:\data\" becomes "C:\data", but "C:\" keeps its separator, since "C:" alone means the
    // current folder of that drive.
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/') && !IsDriveRoot(path))
        path.pop_back();
    return path;
}

// The folder part of a path without its last separator ("C:" for an item
// in the root of C).
std::wstring ParentFolder(const std::wstring& path)
{
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

std::wstring NameOf(const std::wstring& path)
{
    const size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// Adds the dropped paths into the command's work space on the adder's thread
// behind the wait dialog; the adder's result, or 3840 when the dialog did not
// end with OK.
Base::ResultWord AddPathsWhileWaiting(CWnd* owner, GUI::CmdModify& command, const std::vector<std::wstring>& paths,
                                      const std::wstring& baseFolder)
{
    ModalWaitDlg wait(owner);
    WorkSpaceAdderRequest request;
    // The request holds pointers to the command and the path list, so both must stay alive until
    // the dialog has closed.
    request.target = &command;
    request.files = &paths;
    request.baseFolder = baseFolder;
    wait.StartJob(new WorkSpaceAdder, request);
    const INT_PTR answer = wait.DoModal();
    // The adder's own error comes before the dialog's answer, so a real failure is not returned as
    // a cancel.
    if (!Base::IsSuccess(wait.result))
        return wait.result;
    return answer == IDOK ? wait.result : Base::Result::Cancelled;
}

} // namespace

// Judges by name alone; ClassifyDrop looks at the file as well. "exe" is let through because a
// self-extracting archive carries that extension.
bool IsDroppableArchiveName(const std::wstring& path)
{
    std::wstring extension = GetExtension(path.c_str());
    // Turning the dot into a space lets Trim remove it: ".ZIP" becomes " ZIP", then "ZIP", then
    // "zip".
    std::replace(extension.begin(), extension.end(), L'.', L' ');
    Base::Trim(extension);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    if (extension.empty())
        return false;
    return IsArchiveExtension(extension.c_str()) || extension == L"exe";
}

// Names the new archive after what was dropped. The file "D:\docs\a.txt" gives "D:\docs\a.zip",
// the folder "D:\docs" gives "D:\docs.zip", and several items from "D:\docs" give
// "D:\docs\docs.zip". With several items only the first one decides the folder.
std::wstring ProposeDroppedArchiveName(const std::vector<std::wstring>& paths, const std::wstring& formatName)
{
    if (paths.empty())
        return std::wstring();
    std::wstring name;
    const std::wstring first = WithoutTrailingSeparators(paths.front());
    if (paths.size() == 1) {
        if (IsDriveRoot(first))
            name = std::wstring(1, first[0]);
        else if (IsFolder(first))
            name = first;
        else
            name = RemoveExtension(first.c_str());
    } else {
        const std::wstring folder = ParentFolder(first);
        // The parent of "D:\a.txt" is "D:", which has no folder name to borrow and whose colon
        // cannot stand in a file name, so a fixed name is used.
        if (IsDriveRoot(folder))
            name = std::wstring(1, folder[0]) + L":\\quenlarb";
        else
            name = folder + L"\\" + NameOf(folder);
    }
    std::wstring extension = formatName.empty() ? std::wstring(L"ZIP") : formatName;
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return name + L"." + extension;
}

namespace GUI {

// An empty drop and a cancelled question both return Success with nothing done; callers cannot
// tell them from a finished task.
Base::ResultWord Manager::HandleDroppedFiles(const std::vector<std::wstring>& paths, std::int32_t targetMode)
{
    if (CheckDroppedAccess(paths))
        return kFileInUse;
    DropOptions options;
    const int proposed = ClassifyDrop(paths, options);
    if (proposed == -1)
        return Base::Result::Success;
    DropTaskChoice choice;
    const int task = ChooseDropTask(options, proposed, choice);
    Base::ResultWord result = Base::Result::Success;
    if (task == 0) {
        CloseArchive();
        OpenFailureInfo info;
        result = OpenArchive(paths.front(), &info);
        srnd::WorkSpace* space = ShownWorkSpace();
        // Repair is tried only if the user did not cancel, the work space did open, the format can
        // restore and the archive is not split. It starts from the format that the failed opening
        // noted in info.
        if (!Base::IsSuccess(result) && result != Base::Result::Cancelled && space && space->IsOpened() &&
            (space->GetFormatInfo().GetCapabilities() & Common::Helper::FormatInfo::kCanRestore) &&
            space->GetArchiveInfo().GetInt(Common::Helper::ArchiveInfo::kSplit, 0) == 0)
            result = RepairArchive(paths.front(), info.recognised, info.format);
    } else if (task == 1) {
        result = CompressDroppedFiles(paths);
    } else if (task == 2) {
        result = AddDroppedToOpenArchive(paths, choice, targetMode);
    }
    // A cancelled choice leaves result at Success, so the task is tested too; otherwise the
    // highlight would stay on the drop target.
    if (!Base::IsSuccess(result) || task == -1)
        ClearDropHighlight();
    return result;
}

bool Manager::CheckDroppedAccess(const std::vector<std::wstring>& paths)
{
    for (const std::wstring& path : paths) {
        // Only a file another program holds stops the drop; a missing path
        // is left to the task that meets it.
        if (_waccess_s(path.c_str(), 4) == EACCES) {
            // Reported here, where the path is known; HandleDroppedFiles then only returns the
            // code.
            ReportCommandResult(kFileInUse, path);
            return true;
        }
    }
    return false;
}

int Manager::ClassifyDrop(const std::vector<std::wstring>& paths, DropOptions& options)
{
    options = DropOptions();
    if (paths.empty())
        return -1;
    int archivesDropped = 0;
    for (const std::wstring& path : paths) {
        // The name test comes first, so IsArchiveFile is called only for files with a fitting
        // extension.
        if (IsDroppableArchiveName(path) && IsArchiveFile(path.c_str()))
            ++archivesDropped;
    }
    const bool archiveOpen = IsArchiveOpen();
    const std::wstring openPath = archiveOpen ? GetOpenArchivePath() : std::wstring();
    // The open archive may be among the dropped files. Adding is then ruled out, as the archive
    // would have to be put into itself.
    const bool openOneDropped = archiveOpen && std::any_of(paths.begin(), paths.end(), [&](const std::wstring& path) {
        return SameText(path, openPath);
    });
    const bool oneArchive = paths.size() == 1 && archivesDropped == 1;
    options.open = oneArchive;
    // A single archive dropped while none is open can only be opened, so no question follows. With
    // an archive open the same drop also allows a new archive and perhaps adding, and the user is
    // asked.
    options.newArchive = archiveOpen || !oneArchive;
    options.add = archiveOpen && CanModifyArchive(kCanAdd) &&
        ::GetFileAttributesW(openPath.c_str()) != INVALID_FILE_ATTRIBUTES && !openOneDropped;
    if (oneArchive)
        return 0;
    // If adding is ruled out here, a new archive is the only task left and ChooseDropTask returns
    // 1 without using this proposal.
    return archiveOpen ? 2 : 1;
}

int Manager::ChooseDropTask(const DropOptions& options, int proposed, DropTaskChoice& choice)
{
    // At least one task is possible: a drop that is not a single archive always allows a new one.
    // With exactly one, the dialog is skipped and choice keeps its initial values.
    const int possible = (options.open ? 1 : 0) + (options.newArchive ? 1 : 0) + (options.add ? 1 : 0);
    if (possible == 1)
        return options.open ? 0 : options.newArchive ? 1 : 2;
    DropTaskDlg dialog;
    dialog.choiceEnabled[0] = options.open ? TRUE : FALSE;
    dialog.choiceEnabled[1] = options.newArchive ? TRUE : FALSE;
    dialog.choiceEnabled[2] = options.add ? TRUE : FALSE;
    dialog.choice = proposed;
    dialog.password = GetArchivePassword().c_str();
    dialog.methodIndex = GetArchiveCryptMethod();
    const INT_PTR answer = dialog.DoModal();
    // Copied after a cancel too, which does no harm, as the -1 returned then keeps the caller from
    // using choice.
    choice.encrypt = dialog.usePassword ? 1 : 0;
    choice.cryptMethod = dialog.methodIndex;
    choice.password = dialog.password.GetString();
    return answer == IDOK ? dialog.choice : -1;
}

Base::ResultWord Manager::CompressDroppedFiles(const std::vector<std::wstring>& paths)
{
    EnvironmentManager* settings = Settings();
    const std::wstring format = settings ? settings->GetStorage().GetLastCompressFormat() : std::wstring(L"ZIP");
    const std::wstring target = ProposeDroppedArchiveName(paths, format);
    NewArchiveDlg dialog(frame_);
    dialog.archivePath = target.c_str();
    dialog.initialPaths = paths;
    // Goes round again only when a name is too long, so that the user can change the settings;
    // other outcomes leave the loop.
    for (;;) {
        if (dialog.archivePath.IsEmpty())
            dialog.sources.RemoveChildren(BaseNameSpace::kAllKinds, true);
        dialog.ResetForShowing();
        if (dialog.DoModal() != IDOK) {
            ReportCommandResult(Base::Result::Cancelled, target);
            return Base::Result::Cancelled;
        }
        CompressRequest request = MakeCompressRequest(dialog, ProcessorCount());
        const Base::ResultWord result = CreateArchive(request);
        if (result == kNameTooLong) {
            ShowNameLimitWarning();
            // Puts the values of the failed request back into the dialog, so it shows them again
            // the next time round.
            dialog.presetIndex = request.preset;
            dialog.deleteOriginals = request.deleteOriginals ? TRUE : FALSE;
            // The job leaves the dialog its sources: the dropped paths are
            // given again to an empty list, not added a second time.
            dialog.sources.RemoveChildren(BaseNameSpace::kAllKinds, true);
            dialog.initialPaths = paths;
            continue;
        }
        if (Base::IsSuccess(result) && settings) {
            // Remembered for the next dialog of this run; written at exit.
            settings->GetStorage().SetString(Option::LastCompressFormat, dialog.formatName.GetString());
            settings->GetStorage().SetInt(Option::LastThreadCount, dialog.threadCount);
        }
        return result;
    }
}

Base::ResultWord Manager::AddDroppedToOpenArchive(const std::vector<std::wstring>& paths, const DropTaskChoice& choice,
                                                  std::int32_t targetMode)
{
    AddRequest record;
    if (srnd::WorkSpace* space = ShownWorkSpace())
        record.preset = space->GetFormatInfo().GetInt(Common::Helper::FormatInfo::kDefaultPreset, -1);
    record.cryptMethod = 0;
    record.targetMode = targetMode;
    // Without encryption the record keeps method 0 and no password, and AddDroppedPathsCore then
    // starts the command with an empty one.
    if (choice.encrypt) {
        record.password = choice.password;
        record.cryptMethod = choice.cryptMethod;
        record.encrypt = 1;
    }
    const Base::ResultWord result = AddDroppedPaths(paths, record);
    // Waits for success, so a failed add leaves the stored password and method in place.
    if (Base::IsSuccess(result) && !choice.encrypt)
        SetArchivePassword(std::wstring(), 0);
    if (result == kNameTooLong)
        ShowNameLimitWarning();
    return result;
}

Base::ResultWord Manager::AddDroppedPaths(const std::vector<std::wstring>& paths, const AddRequest& record)
{
    BeginCommand(true);
    CreateProgressDialogs();
    ArchiveManager* archives = Archives();
    // Read before the job, because the archive is opened again from this path afterwards.
    const std::wstring path = archives ? archives->GetCurrentArchivePath() : std::wstring();
    Base::ResultWord result = AddDroppedPathsCore(paths, record);
    if (Base::IsSuccess(result)) {
        std::wstring folder;
        if (viewHandler_) {
            // The selection is saved as text before the archive is reopened, as a node pointer
            // need not outlive the old tree.
            if (BaseNameSpace* node = viewHandler_->GetSelectedFolderNode())
                folder = node->GetPathBelowRoot();
        }
        result = OpenArchiveFile(path, nullptr, 0);
        if (viewHandler_ && !folder.empty())
            viewHandler_->SelectPath(folder);
    }
    EndCommand(result, false);
    return result;
}

Base::ResultWord Manager::AddDroppedPathsCore(const std::vector<std::wstring>& paths, const AddRequest& record)
{
    if (paths.empty())
        return Base::Result::Success;
    PushCommandKind(kCommandModify);
    Base::ResultWord result;
    {
        CmdModify command;
        std::wstring password;
        std::int32_t cryptMethod = 0;
        if (record.encrypt) {
            // An empty password in an encrypting record means the archive's own. The method is
            // then taken from the archive too, so password and method come from the same source.
            password = record.password.empty() ? GetArchivePassword() : record.password;
            cryptMethod = record.password.empty() ? GetArchiveCryptMethod() : record.cryptMethod;
        }
        result = command.StartAdd(record.preset, password, cryptMethod, record.deleteOriginals);
        if (!Base::IsSuccess(result)) {
            command.Finish();
            PopCommandKind(kCommandModify);
            return result;
        }
        command.SetCodePage(GetLanguages().GetChosenCodePage());
        command.SetOwnerWindow(frame_ ? frame_->GetSafeHwnd() : nullptr);
        if (Base::IsSuccess(command.GetResult())) {
            std::wstring base = GetDropTargetFolder(record.targetMode);
            // A folder inside the archive needs a closing backslash before names are joined to it:
            // "docs" becomes "docs\". An empty base stays empty and stands for the top level.
            if (!base.empty() && base.back() != L'\\')
                base += L'\\';
            const Base::ResultWord added = AddPathsWhileWaiting(frame_, command, paths, base);
            if (Base::IsSuccess(added)) {
                ArchiveManager* archives = Archives();
                const Base::ResultWord dispatched =
                    archives ? archives->Dispatch(&command) : Base::Result::NotInitialised;
                if (Base::IsSuccess(dispatched)) {
                    // Dispatch hands the job to a worker, so its result must not be read before
                    // the worker is idle.
                    if (ArchiveWorker* worker = command.GetWorker())
                        worker->WaitWhileBusy();
                }
            } else if (Base::IsSuccess(command.GetResult())) {
                // The paths were not all added, so the job is not dispatched. A command that
                // already holds an error is left as it is.
                command.MarkNotRun();
            }
        }
        result = command.GetResult();
        // The name is kept in the manager because the command that holds it ends with this block.
        // The command's text serves when it has no clash name.
        if (result == kNameTooLong)
            currentName = command.GetClashName().empty() ? command.GetText() : command.GetClashName();
        command.Finish();
    }
    PopCommandKind(kCommandModify);
    return result;
}

// Either control may be missing or have no window yet, so both are tested before use. A null item
// with TVGN_DROPHILITE removes the mark in the tree and leaves its selection alone.
void Manager::ClearDropHighlight()
{
    if (MektoTreeCtrl* tree = GetFolderTree()) {
        if (tree->m_hWnd)
            tree->SendMessage(TVM_SELECTITEM, TVGN_DROPHILITE, 0);
    }
    if (MektoMainListCtrl* list = GetMainListCtrl()) {
        if (list->m_hWnd && list->GetDropHighlight() >= 0)
            list->SetDropHighlight(-1);
    }
}

} // namespace GUI
