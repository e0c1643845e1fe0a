// Compressing disk files into a new archive and adding them to the open one.
// A gzip or bzip2 target holds one stream: the files go into a tar in a
// work folder of its own first, and that tar is compressed into the target.

#include "ui/controllers/GuiManager.h"
#include "ui/controllers/GuiManagerShared.h"

#include "app/Mediator.h"
#include "app/VySTS.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "platform/PathParts.h"
#include "platform/ShellServices.h"
#include "ui/controllers/InnerTar.h"
#include "ui/controllers/ListRows.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/controllers/VirtualNameSpace.h"
#include "ui/controllers/WorkSpaceAdder.h"
#include "ui/controllers/WorkSpaceAdderRequest.h"
#include "ui/dialogs/ModalWaitDlg.h"
#include "ui/dialogs/NewArchiveDlg.h"
#include "ui/mainwindow/MektoMain.h"
#include "ui/toolkit/MainList.h"

#include <shellapi.h>

#include <cstdio>

namespace GUI {

namespace {

// No progress window and no questions. FOF_ALLOWUNDO is absent, so what is deleted with these
// flags does not go to the recycle bin.
constexpr unsigned short kQuietDeleteFlags = FOF_SILENT | FOF_NOCONFIRMATION;
// One byte less than 4 GiB. The test is "greater than", so a job of 4294967296 bytes is the
// smallest that counts as large.
constexpr std::uint64_t kLargeJobBytes = 0xFFFFFFFFull;

std::int32_t FindFormat(const wchar_t* name)
{
    ArchiveManager* archives = Archives();
    if (!archives || !archives->GetEngine())
        return -1;
    return archives->GetEngine()->GetFormats().FindByName(name);
}

// The bzip2 plug-in names its format "bzip2"; "bzip" is the older name.
bool IsSingleStreamFormat(std::int32_t format)
{
    // This test must come first: FindFormat answers -1 when there is no engine, and an unset
    // format of -1 would then match it.
    if (format < 0)
        return false;
    return format == FindFormat(L"gzip") || format == FindFormat(L"bzip") || format == FindFormat(L"bzip2");
}

// Runs the work-space adder behind a wait dialog owned by the main window.
// The adding's result, or 3840 when the user closed the dialog first.
Base::ResultWord AddSourcesWhileWaiting(CWnd* owner, CmdModify& command, VirtualNameSpace* sources,
                                               const std::wstring& baseFolder)
{
    ModalWaitDlg wait(owner);
    WorkSpaceAdderRequest request;
    // The request holds plain pointers to the command and the source tree. Both belong to the
    // caller and stay alive because DoModal keeps this function from returning.
    request.target = &command;
    request.node = sources;
    request.baseFolder = baseFolder;
    wait.StartJob(new WorkSpaceAdder, request);
    const INT_PTR answer = wait.DoModal();
    // A failure of the job is reported as it is, however the dialog was closed. Only a successful
    // result is checked against the dialog's answer, and anything but IDOK turns it into
    // Cancelled.
    if (!Base::IsSuccess(wait.result))
        return wait.result;
    return answer == IDOK ? wait.result : Base::Result::Cancelled;
}

} // namespace

Base::ResultWord Manager::CreateArchive(const CompressRequest& request)
{
    BeginCommand(true);
    CreateProgressDialogs();
    ArchiveManager* archives = Archives();
    // A tar shown for the compressed file it came from reopens as that file.
    const std::wstring previous = GetOpenArchivePath();
    // Saved before the flag is changed below, so that a failed run can put it back.
    const bool previousInnerTar = archives && archives->GetSecondPathFlag();
    const DWORD started = ::GetTickCount();

    const bool throughTar = IsSingleStreamFormat(request.format);
    Base::ResultWord result;
    if (throughTar) {
        if (archives)
            archives->SetSecondPathFlag(true);
        result = CompressThroughTar(request);
    } else {
        result = CompressFiles(request);
    }

    wchar_t line[96];
    // The subtraction is unsigned, so it stays right when the tick counter wraps: from 0xFFFFFFF0
    // to 0x10 gives 32 ms.
    std::swprintf(line, 96, L"compression : %d core, elapsed time : %d ms\n", static_cast<int>(request.threads),
                  static_cast<int>(::GetTickCount() - started));
    ::OutputDebugStringW(line);

    if (Base::IsSuccess(result)) {
        std::wstring written;
        // With the second-path flag set the last recorded name is opened, otherwise the first.
        if (archives && !archives->GetVolumeNames().empty()) {
            written = archives->GetSecondPathFlag() ? archives->GetVolumeNames().back()
                                                    : archives->GetVolumeNames().front();
        }
        // The code page chosen for the previous archive is dropped before the new one is opened,
        // so its names are read with automatic detection.
        GetLanguages().SetChosenCodePage(-1);
        SetEntryCodePageFlag(kCodePageAutomatic);
        // From here on the result is that of opening the archive, not of writing it.
        result = OpenArchiveFile(written, nullptr, 0);
    } else if (archives) {
        // The archive still open keeps what it was opened as.
        archives->SetSecondPathFlag(previousInnerTar);
    }
    // Only the way through a tar reopens the earlier archive after a cancel. The result of that
    // reopening then replaces Cancelled, both for EndCommand and for the caller.
    if (result == Base::Result::Cancelled && throughTar && !previous.empty())
        result = OpenArchiveFile(previous, nullptr, 0);
    EndCommand(result, false);
    return result;
}

Base::ResultWord Manager::CompressFiles(const CompressRequest& request)
{
    // Each way out of this function has to pop this kind again, the early return after a failed
    // start included.
    PushCommandKind(kCommandCompress);
    ArchiveManager* archives = Archives();
    Base::ResultWord result;
    {
        CmdModify command;
        std::wstring folder = request.targetPath;
        currentTargetFolder = StripFileName(folder);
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
        start.option30 = 0;
        // The last word carries the thread count and is at least 1, so an unset or negative count
        // still gives one thread.
        start.lastWord = static_cast<std::uint32_t>(request.threads > 0 ? request.threads : 1);
        result = command.StartCompress(start);
        if (!Base::IsSuccess(result)) {
            AddActivityEntry(result, request.targetPath);
            command.Finish();
            PopCommandKind(kCommandCompress);
            return result;
        }
        command.SetCodePage(GetLanguages().GetChosenCodePage());
        command.SetOwnerWindow(frame_ ? frame_->GetSafeHwnd() : nullptr);
        // Bit 2 marks the second stage. CompressThroughTar sets 5 (binary 101) for the tar, which
        // leaves the bit clear, and 2 for the final archive. A plain compression runs with it
        // clear.
        const bool secondStage = (multiStageFlags & 2u) != 0;

        if (Base::IsSuccess(command.GetResult())) {
            const Base::ResultWord added = AddSourcesWhileWaiting(frame_, command, request.sources, std::wstring());
            if (!Base::IsSuccess(added)) {
                // The job does not run: its sources stay where they are.
                TakeSourcesToRemove();
                // A command that already holds an error keeps it; only one that still reads as
                // successful is marked as not run, so that the result read below is not a false
                // success.
                if (Base::IsSuccess(command.GetResult()))
                    command.MarkNotRun();
            } else {
                if (SumOriginalSizes(command.GetWorkSpace()) > kLargeJobBytes) {
                    if (VySTS* recorder = GetStatisticsRecorder())
                        recorder->RecordEvent(39, "1109");
                }
                if (archives) {
                    // The size is made signed before 1 is taken off, so an empty list gives -1.
                    // With two names the second stage passes index 1; any other job passes -1.
                    const std::int32_t last = static_cast<std::int32_t>(archives->GetVolumeNames().size()) - 1;
                    archives->SetVolumeName(secondStage ? last : -1, command.GetText());
                }
                // The sources of a move go once the task window closes on
                // success; the tar of a second stage is a file of ours and
                // is not recycled.
                for (const SourceToRemove& source : TakeSourcesToRemove())
                    eraseList.push_back({source.path, secondStage ? 1 : 0});
                // The erase list is filled before this call, because the task window may close
                // while the job is being waited for.
                DispatchAndWait(command);
            }
        }

        result = command.GetResult();
        // After a name clash the sources stay in the tree and the clashing name is kept in
        // currentName, so the job can be tried again under another name. Any other outcome,
        // failure included, empties the tree.
        if (result == Base::Result::NameClash) {
            currentName = command.GetClashName().empty() ? command.GetText() : command.GetClashName();
        } else if (request.sources) {
            request.sources->RemoveChildren(BaseNameSpace::kAllKinds, true);
        }
        command.Finish();
    }
    PopCommandKind(kCommandCompress);
    return result;
}

// Runs CompressFiles twice, first into a tar in a work folder and then from that tar into the
// requested target. multiStageFlags tells CompressFiles which of the two runs it is in, so it must
// be set before each call.
Base::ResultWord Manager::CompressThroughTar(const CompressRequest& request)
{
    PushCommandKind(kCommandCompressThroughTar);
    batchSize += 1;
    multiStageFlags = 5;
    const CompressRequest kept = request;

    CompressRequest tar = request;
    tar.format = FindFormat(L"tar");
    tar.preset = 0;
    const InnerTarPlace place = MakeInnerTarPlace(request.targetPath);
    // Stands as the answer if no work folder can be made; the second stage is then skipped as
    // well.
    Base::ResultWord result = Base::Result::PathNotFound;
    if (!place.tarPath.empty()) {
        tar.targetPath = place.tarPath;
        result = CompressFiles(tar);
    } else {
        AddActivityEntry(result, request.targetPath);
    }

    if (Base::IsSuccess(result)) {
        VirtualNameSpace root;
        auto* node = new VirtualNameSpace(&root, place.tarPath, 0, nullptr);
        // A node that the tree did not take still belongs to this function and has to be deleted
        // here.
        if (!Base::IsSuccess(BaseNameSpace::AddChild(node, &root)))
            delete node;
        CompressRequest second = kept;
        // The first run has emptied the user's source tree, so the second gets a tree of its own
        // that holds only the tar. root must live until CompressFiles returns.
        second.sources = &root;
        // Marks the tar as a source to remove, whatever the user chose for the original files.
        second.deleteOriginals = 1;
        multiStageFlags = 2;
        result = CompressFiles(second);
    }
    // Runs after success and failure alike, so the tar does not stay behind. The test keeps an
    // empty path from reaching the delete.
    if (!place.workFolder.empty())
        ShellDelete(place.workFolder.c_str(), kQuietDeleteFlags);
    // Back to 0, or the next plain compression would be taken for a second stage.
    multiStageFlags = 0;
    PopCommandKind(kCommandCompressThroughTar);
    return result;
}

Base::ResultWord Manager::AddFilesToArchive(const AddRequest& request)
{
    BeginCommand(true);
    CreateProgressDialogs();
    ArchiveManager* archives = Archives();
    // Read before the job starts, because the same archive is opened again from this path
    // afterwards.
    const std::wstring path = archives ? archives->GetCurrentArchivePath() : std::wstring();
    Base::ResultWord result = AddFiles(request);
    if (Base::IsSuccess(result)) {
        std::wstring folder;
        if (viewHandler_) {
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

Base::ResultWord Manager::AddFiles(const AddRequest& request)
{
    PushCommandKind(kCommandModify);
    Base::ResultWord result;
    {
        CmdModify command;
        TakeSourcesToRemove();
        std::wstring password;
        std::int32_t cryptMethod = 0;
        // Password and method go together: a password in the request brings its own method, and an
        // empty one takes both from the open archive. Without encryption they stay empty and 0.
        if (request.encrypt) {
            password = request.password.empty() ? GetArchivePassword() : request.password;
            cryptMethod = request.password.empty() ? GetArchiveCryptMethod() : request.cryptMethod;
        }
        result = command.StartAdd(request.preset, password, cryptMethod, request.deleteOriginals);
        if (!Base::IsSuccess(result)) {
            command.Finish();
            PopCommandKind(kCommandModify);
            return result;
        }
        command.SetCodePage(GetLanguages().GetChosenCodePage());
        command.SetOwnerWindow(frame_ ? frame_->GetSafeHwnd() : nullptr);
        if (Base::IsSuccess(command.GetResult())) {
            const std::wstring base = GetDropTargetFolder(request.targetMode);
            const Base::ResultWord added = AddSourcesWhileWaiting(frame_, command, request.sources, base);
            if (Base::IsSuccess(added)) {
                // The second field is 0 here, as for a move in a plain compression: these are the
                // user's own files, not a tar made on the way.
                for (const SourceToRemove& source : TakeSourcesToRemove())
                    eraseList.push_back({source.path, 0});
                DispatchAndWait(command);
            } else {
                // The result is thrown away on purpose. Taking the list clears what this job
                // recorded, so files that were not added are not removed.
                TakeSourcesToRemove();
                if (Base::IsSuccess(command.GetResult()))
                    command.MarkNotRun();
            }
        }
        result = command.GetResult();
        if (result == Base::Result::NameClash) {
            currentName = command.GetClashName().empty() ? command.GetText() : command.GetClashName();
        } else if (request.sources) {
            request.sources->RemoveChildren(BaseNameSpace::kAllKinds, true);
        }
        command.Finish();
    }
    PopCommandKind(kCommandModify);
    return result;
}

// Gives the folder inside the archive that new files go to, as a path below the root; an empty
// string is the root. It starts from the selected folder, and only a drop on a highlighted row can
// change it.
std::wstring Manager::GetDropTargetFolder(std::int32_t targetMode)
{
    std::wstring path;
    if (viewHandler_) {
        if (BaseNameSpace* node = viewHandler_->GetSelectedFolderNode())
            path = node->GetPathBelowRoot();
    }
    if (targetMode != AddRequest::kDropHighlighted || !viewHandler_)
        return path;
    // The owner-data list keeps its drop-highlighted row itself.
    MektoMainListCtrl* list = GetMainListCtrl();
    const int row = list ? list->GetDropHighlight() : -1;
    MektoListItems* items = viewHandler_->GetProvider().GetItems();
    // A drop beside the rows, or a row the item list does not have, falls back to the selected
    // folder.
    if (row < 0 || !items || row >= items->GetCount())
        return path;
    MektoListItem* item = items->GetAt(row);
    if (item->GetKind() == MektoListItem::kParent) {
        // The parent row leads one level up: a\b gives a, and a, which has no separator, gives the
        // root.
        const std::size_t separator = path.rfind(L'\\');
        return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
    }
    if (item->GetKind() == MektoListItem::kFolder) {
        BaseNameSpace* node = static_cast<NameSpaceListItem*>(item)->GetNode();
        // With a open, a drop on the folder sub gives a\sub; at the root it gives sub alone. A row
        // that is not a folder leaves the open folder as the target.
        if (node && node->IsFolder())
            return path.empty() ? node->GetName() : path + L"\\" + node->GetName();
    }
    return path;
}

} // namespace GUI

CompressRequest MakeCompressRequest(NewArchiveDlg& dialog, std::uint32_t processors)
{
    CompressRequest request;
    request.targetPath = static_cast<const wchar_t*>(dialog.archivePath);
    request.format = dialog.formatIndex;
    request.preset = dialog.presetIndex;
    // A solid archive is not split: the size entered in the dialog is ignored.
    request.splitSize = dialog.solid ? 0 : dialog.splitSize;
    request.password = static_cast<const wchar_t*>(dialog.password);
    request.cryptMethod = dialog.cryptIndex;
    // Points into the dialog, so the dialog must outlive the request and whatever runs from it.
    request.sources = &dialog.sources;
    request.deleteOriginals = dialog.deleteOriginals ? 1 : 0;
    request.solid = dialog.solid ? 1 : 0;
    // A thread count set in the dialog wins. Otherwise the processor count is used: 0 with 8
    // processors gives 8, and 0 with 0 gives 1.
    request.threads = dialog.threadCount > 0 ? dialog.threadCount : static_cast<std::int32_t>(processors ? processors : 1);
    return request;
}

std::uint32_t ProcessorCount()
{
    SYSTEM_INFO system {};
    ::GetSystemInfo(&system);
    // Never less than 1, so callers can use it as a thread count directly.
    return system.dwNumberOfProcessors ? system.dwNumberOfProcessors : 1;
}
