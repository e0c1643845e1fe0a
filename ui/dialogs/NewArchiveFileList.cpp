// The file area of the new-archive dialog: the tree of files and folders to
// compress, browsed one folder at a time and edited in the tree only. What
// reads the disk or moves nodes runs on the adder's thread behind a wait
// dialog, with the list kept away from the tree meanwhile.

#include "ui/dialogs/NewArchiveDlg.h"

#include "app/Mediator.h"
#include "platform/DisplayText.h"
#include "platform/FileNames.h"
#include "platform/MessageFormatter.h"
#include "platform/PathParts.h"
#include "platform/TextFunctions.h"
#include "resources/NewArchiveIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/NamespaceAdder.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/ModalWaitDlg.h"
#include "ui/dialogs/NewArchivePicker.h"

#include <io.h>
#include <shlobj.h>

#include <algorithm>

using DialogSupport::LoadText;

namespace {

// Compared as a whole word with the adder's result: RunRequest shows its message for this value
// only, and AddInitialFiles keeps the dialog open for it.
constexpr Base::ResultWord kNameNotPlaced = 0x1000700;

// Gives the selected rows in ascending order, since each search starts after the row found last;
// -1 starts before the first row. With rows 1 and 4 selected the result is {1, 4}, with no
// selection it is empty.
std::vector<int> SelectedRows(CListCtrl& list)
{
    std::vector<int> rows;
    for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED))
        rows.push_back(row);
    return rows;
}

// Strict: the walk starts at the parent, so a node is not its own ancestor, and a null descendant
// gives false. Callers for whom the node itself counts compare the pointers first.
bool IsAncestorOf(const BaseNameSpace* node, const BaseNameSpace* descendant)
{
    for (const BaseNameSpace* up = descendant ? descendant->GetParent() : nullptr; up; up = up->GetParent()) {
        if (up == node)
            return true;
    }
    return false;
}

// The folder the user last added files from in this run of the program.
std::wstring g_lastAddFolder;

// Where the Add Files picker starts: the folder last added from while it
// still exists, else the user's Documents.
std::wstring AddPickerStartFolder()
{
    const DWORD attributes = g_lastAddFolder.empty() ? INVALID_FILE_ATTRIBUTES
                                                     : ::GetFileAttributesW(g_lastAddFolder.c_str());
    // Both tests are needed: INVALID_FILE_ATTRIBUTES has every bit set, so the directory bit alone
    // would also pass for a folder that no longer exists.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return g_lastAddFolder;
    wchar_t documents[MAX_PATH] {};
    if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents)))
        return documents;
    // An empty result makes OnAddFiles leave the picker's initial folder unset.
    return {};
}

} // namespace

// ---------------------------------------------------------------------------
// Showing folders.

void NewArchiveDlg::ShowFolder(VirtualNameSpace* folder)
{
    // The provider gets the folder first, because the row count and the row nodes used from here
    // on come from it.
    m_provider.SetFolder(folder);
    m_list.Invalidate();
    SelectOnlyRow(0);
    UpdateUpButton();
}

void NewArchiveDlg::SelectOnlyRow(int row)
{
    // Item -1 addresses every row, so the old selection and focus are gone before the new row is
    // marked. A row outside the list, such as row 0 of an empty one, leaves nothing selected.
    m_list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (row >= 0 && row < m_list.GetItemCount())
        m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void NewArchiveDlg::UpdateUpButton()
{
    // Level 0 of the path box is the root of the tree, which has no parent to go to. No selection
    // (-1) disables the button too.
    m_upButton.EnableWindow(m_pathCombo.GetCurSel() > 0);
}

VirtualNameSpace* NewArchiveDlg::ShownFolder() const
{
    return m_provider.GetFolder();
}

// Acts on the first selected row only. Enter and Backspace in the list come here as well, so the
// row is taken from the selection and not from a mouse position.
void NewArchiveDlg::OnListDoubleClick()
{
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    VirtualNameSpace* folder = ShownFolder();
    if (row >= 0 && folder) {
        BaseNameSpace* node = m_provider.GetRowNode(row);
        // A row without a node is the ".." row, which leads to the parent.
        if (!node && folder->GetParent()) {
            ShowFolder(static_cast<VirtualNameSpace*>(folder->GetParent()));
            return;
        }
        // The cast to VirtualNameSpace rests on this folder test; a double click on a file changes
        // nothing in the list.
        if (node && node->IsFolder()) {
            ShowFolder(static_cast<VirtualNameSpace*>(node));
            return;
        }
    }
    UpdateUpButton();
}

void NewArchiveDlg::OnListDoubleClickNotify(NMHDR*, LRESULT* result)
{
    OnListDoubleClick();
    *result = 0;
}

void NewArchiveDlg::OnUp()
{
    VirtualNameSpace* folder = ShownFolder();
    if (folder && folder->GetParent())
        ShowFolder(static_cast<VirtualNameSpace*>(folder->GetParent()));
}

// Turns the chosen level into a number of steps up from the folder shown. With a folder at depth 3
// and level 1 chosen, steps is 2 and the grandparent is shown. A level at or below the folder's
// own depth gives no steps, and the same folder is shown again.
void NewArchiveDlg::OnPathLevelChanged()
{
    const int level = m_pathCombo.GetCurSel();
    VirtualNameSpace* folder = ShownFolder();
    if (level < 0 || !folder)
        return;
    int depth = 0;
    for (BaseNameSpace* up = folder->GetParent(); up; up = up->GetParent())
        ++depth;
    for (int steps = depth - level; steps > 0 && folder->GetParent(); --steps)
        folder = static_cast<VirtualNameSpace*>(folder->GetParent());
    ShowFolder(folder);
}

// The list returns its edit control only while a label is being edited. The handle test covers
// messages that arrive before the list window exists.
bool NewArchiveDlg::IsEditingLabel()
{
    return m_list.m_hWnd && ::SendMessageW(m_list.m_hWnd, LVM_GETEDITCONTROL, 0, 0) != 0;
}

BOOL NewArchiveDlg::PreTranslateMessage(MSG* msg)
{
    const bool onList = m_list.m_hWnd && msg->hwnd == m_list.m_hWnd;
    const bool editing = IsEditingLabel();
    // Handled here because the dialog's own key handling would otherwise take Enter for the
    // default button. During a label edit the keys belong to the edit control.
    if (msg->message == WM_KEYDOWN && onList && !editing) {
        if (msg->wParam == VK_RETURN) {
            OnListDoubleClick();
            return TRUE;
        }
        if (msg->wParam == VK_BACK) {
            VirtualNameSpace* folder = ShownFolder();
            if (folder && folder->GetParent()) {
                // In a folder with a parent, row 0 is the ".." row, so selecting it and opening it
                // goes one folder up.
                SelectOnlyRow(0);
                OnListDoubleClick();
            }
            // Backspace counts as handled in the root folder too, where it does nothing.
            return TRUE;
        }
    }
    // The label's edit control is a child of the list, hence the parent test. Only typed
    // characters pass through here; pasted text does not, so OnEndLabelEdit checks the whole name
    // again.
    if (msg->message == WM_CHAR && editing && ::GetParent(msg->hwnd) == m_list.m_hWnd &&
        IsInvalidFileNameChar(static_cast<wchar_t>(msg->wParam)))
        return TRUE;
    // Delete belongs to the focused control: the list or the File Name box.
    const bool deleteKey = (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) && msg->wParam == VK_DELETE;
    if (!deleteKey && !editing && m_accelerators && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST &&
        (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd)) && ::TranslateAcceleratorW(m_hWnd, m_accelerators, msg)) {
        // Returning TRUE ends the message's normal dispatch, so a key pressed in the File Name box
        // is passed on by hand and the box still acts on it.
        if (m_nameEdit.m_hWnd && msg->hwnd == m_nameEdit.m_hWnd) {
            ::TranslateMessage(msg);
            ::DispatchMessageW(msg);
        }
        return TRUE;
    }
    return BaseDialog::PreTranslateMessage(msg);
}

// Delete arrives here because PreTranslateMessage keeps it away from the accelerators. F2 needs
// exactly one selected row, the parent row not counted.
void NewArchiveDlg::OnListKeyDown(NMHDR* header, LRESULT* result)
{
    const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(header);
    if (key->wVKey == VK_DELETE)
        OnDeleteItems();
    else if (key->wVKey == VK_F2 && m_list.GetSelectedCountExceptParent() == 1)
        OnRename();
    *result = 0;
}

// ---------------------------------------------------------------------------
// Requests of the adder.

Base::ResultWord NewArchiveDlg::RunRequest(NamespaceAdderRequest request, UINT verbId, INT_PTR* answer)
{
    // The request is taken by value, so the error pointer set below stays out of the caller's
    // copy. That pointer refers to a local string, which is valid because DoModal returns before
    // this method does.
    ModalWaitDlg wait(this);
    std::wstring failing;
    request.errorText = &failing;
    // Must come before the job starts: without a provider the list cannot read nodes while the
    // adder's thread changes the tree.
    m_list.SetProvider(nullptr);
    wait.StartJob(new NamespaceAdder, request);
    const INT_PTR ended = wait.DoModal();
    if (answer)
        *answer = ended;
    // A failed add puts the target folder back as copies of its old nodes:
    // what the clipboard held there is gone.
    if (!Base::IsSuccess(wait.result))
        ClearClipboard();
    // Connected again only after the wait has ended; the rows are then rebuilt before the refresh,
    // so that the list does not ask for nodes the job may have removed.
    m_list.SetProvider(&m_provider);
    // The rows are taken from the tree again, whatever the sort column.
    m_provider.RebuildRows();
    m_list.Refresh();
    UpdateTotalSize();
    // Told after the list and the total are up to date. The adder has left the name it could not
    // place in the string, and the verb completes the sentence for an add, a move or a copy.
    if (wait.result == kNameNotPlaced) {
        DialogSupport::ShowMessage(m_hWnd, FormatMessageArgs(LoadText(IDS_NA_CANNOT_PLACE).c_str(), failing.c_str(),
            LoadText(verbId).c_str()), MB_ICONERROR);
    }
    return wait.result;
}

void NewArchiveDlg::UpdateTotalSize()
{
    // The total is taken from the root of the tree, so it does not depend on the folder shown. The
    // sizes of the children are refreshed before the root's size is read. The cast is unchecked:
    // every top-level child, file or folder, has to be a VirtualNameSpace.
    if (sources.HasChildren()) {
        for (BaseNameSpace* child : sources.GetChildren())
            static_cast<VirtualNameSpace*>(child)->RefreshSize(true);
        m_totalSize = sources.GetSize();
        sources.SetAccumulatedSize(m_totalSize);
    } else {
        m_totalSize = 0;
    }
    std::wstring text;
    FormatByteSize(text, m_totalSize);
    SetDlgItemText(IDC_NA_TOTAL_SIZE, text.c_str());
}

void NewArchiveDlg::OnAddFiles()
{
    const std::wstring filter = LoadText(IDS_FILTER_ALL_FILES) + L" (*.*)|*.*||";
    MektoFileFolderDialog picker(filter.c_str(), this);
    // The picker's structure keeps only pointers to the title and the start folder, so both
    // strings have to live until DoModal has returned.
    const std::wstring title = LoadText(IDS_ADD_FILES);
    picker.m_ofn.lpstrTitle = title.c_str();
    // Without a folder of its own the picker would start in the program's
    // working folder, the program folder.
    const std::wstring start = AddPickerStartFolder();
    if (!start.empty())
        picker.m_ofn.lpstrInitialDir = start.c_str();
    if (picker.DoModal() != IDOK || picker.GetPathCount() == 0)
        return;
    std::vector<std::wstring> paths;
    for (int i = 0; i < picker.GetPathCount(); ++i)
        paths.push_back(picker.GetPathAt(i).GetString());
    const std::wstring picked = paths.front();
    const std::size_t slash = picked.find_last_of(L'\\');
    // The folder is cut off before its last backslash, except at a drive root: "C:\docs\a.txt"
    // gives "C:\docs", but "C:\a.txt" has the backslash at index 2 and keeps three characters,
    // "C:\". Plain "C:" would mean the current folder of that drive.
    if (slash != std::wstring::npos)
        g_lastAddFolder = picked.substr(0, slash == 2 ? 3 : slash);
    AddPickedPaths(paths, picker.includeSubFolders, picker.includeUpperPaths);
}

void NewArchiveDlg::AddPickedPaths(const std::vector<std::wstring>& picked, BOOL includeSubFolders,
    BOOL includeUpperPaths)
{
    std::vector<std::wstring> paths;
    bool unreachable = false;
    for (const std::wstring& path : picked) {
        // Only drive roots are tested here; other paths go to the adder unchecked.
        if (IsDriveRootPath(path.c_str()) && !IsDriveReachable(path))
            unreachable = true;
        else
            paths.push_back(path);
    }
    if (unreachable) {
        // With some paths left the user decides whether to go on without the missing drives, and
        // any answer but Yes drops the whole pick. With none left there is nothing to decide, so
        // the message only informs.
        if (!paths.empty()) {
            if (DialogSupport::ShowMessage(nullptr, LoadText(IDS_NA_DRIVES_MISSING_SOME),
                    MB_ICONWARNING | MB_YESNO) != IDYES)
                paths.clear();
        } else {
            DialogSupport::ShowMessage(nullptr, LoadText(IDS_NA_DRIVES_MISSING_ALL), MB_ICONWARNING);
        }
    }
    if (paths.empty())
        return;
    NamespaceAdderRequest request;
    request.operation = NamespaceAdderRequest::kAddPaths;
    request.target = ShownFolder();
    request.paths = paths;
    request.includeSubfolders = includeSubFolders ? 1 : 0;
    request.includeUpperPaths = includeUpperPaths ? 1 : 0;
    RunRequest(request, IDS_NA_VERB_ADD, nullptr);
    if (includeSubFolders)
        DialogSupport::RecordUsageEvent(46, "80");
    if (includeUpperPaths)
        DialogSupport::RecordUsageEvent(47, "80");
    DialogSupport::RecordUsageEvent(10, "80");
}

bool NewArchiveDlg::IsDriveReachable(const std::wstring& root)
{
    // Mode 0 asks only whether the root exists, not whether it can be read or written.
    return ::_waccess(root.c_str(), 0) == 0;
}

void NewArchiveDlg::AddInitialFiles()
{
    NamespaceAdderRequest request;
    request.operation = NamespaceAdderRequest::kAddPaths;
    request.target = ShownFolder();
    request.paths = initialPaths;
    request.includeSubfolders = 1;
    // Adds what is inside the given folders in place of the folders themselves, when the caller
    // asked for that.
    request.contentsOnly = addFolderContents ? 1 : 0;
    INT_PTR ended = IDOK;
    // The two outcomes are separate: the wait dialog's answer tells whether it ended as cancelled,
    // the result word tells what the adder met.
    const Base::ResultWord result = RunRequest(request, IDS_NA_VERB_ADD, &ended);
    // A wait the user cancelled cancels the dialog; a name the adder could
    // not place was told above and leaves the dialog to be corrected.
    if (ended == IDCANCEL && result != kNameNotPlaced)
        BaseDialog::OnCancel();
    else
        SelectOnlyRow(0);
}

// Dropped folders are added with their subfolders, without asking, to the folder shown at that
// moment.
LRESULT NewArchiveDlg::OnFilesDropped(WPARAM, LPARAM)
{
    if (m_list.DroppedNames().empty())
        return 0;
    NamespaceAdderRequest request;
    request.operation = NamespaceAdderRequest::kAddPaths;
    request.target = ShownFolder();
    request.paths = m_list.DroppedNames();
    request.includeSubfolders = 1;
    RunRequest(request, IDS_NA_VERB_ADD, nullptr);
    return 0;
}

// The message carries a request made with new, and this handler owns it. It is copied and deleted
// at once, so no later step has to free it.
LRESULT NewArchiveDlg::OnMoveRequest(WPARAM wParam, LPARAM)
{
    auto* heap = reinterpret_cast<NamespaceAdderRequest*>(wParam);
    if (!heap)
        return 0;
    NamespaceAdderRequest request = *heap;
    delete heap;
    // The clipboard lets go of nodes that are about to move, so that a later paste does not work
    // on nodes whose place has changed.
    for (BaseNameSpace* node : request.nodes)
        ReleaseClipboardFor(node);
    RunRequest(request, IDS_NA_VERB_MOVE, nullptr);
    return 0;
}

// ---------------------------------------------------------------------------
// Editing the tree.

void NewArchiveDlg::OnDeleteItems()
{
    // The rows are turned into nodes before anything is deleted, since row numbers lose their
    // meaning as soon as the tree changes. The ".." row has no node and is left out.
    std::vector<BaseNameSpace*> nodes;
    for (const int row : SelectedRows(m_list)) {
        if (BaseNameSpace* node = m_provider.GetRowNode(row))
            nodes.push_back(node);
    }
    if (m_list.GetSelectedCount() == 0)
        return;
    const int answer = ::MessageBoxW(m_hWnd, LoadText(IDS_NA_ASK_DELETE).c_str(), LoadText(IDS_NA_CONFIRM).c_str(),
        MB_ICONQUESTION | MB_YESNO);
    if (answer == IDYES) {
        for (BaseNameSpace* node : nodes) {
            // Has to come before the deletion, because it compares pointers and walks up the
            // parents of the held nodes. The nodes all lie in one folder, so deleting one does not
            // delete another in the list.
            ReleaseClipboardFor(node);
            node->DeleteFromParent();
        }
        // The provider must drop its rows for the deleted nodes before the list draws again.
        m_provider.RebuildRows();
        m_list.Refresh();
        m_list.Invalidate();
        SelectOnlyRow(0);
        UpdateTotalSize();
    }
    DialogSupport::RecordUsageEvent(12, "80");
}

void NewArchiveDlg::OnNewFolder()
{
    VirtualNameSpace* folder = ShownFolder();
    if (!folder)
        return;
    const std::wstring base = LoadText(IDS_NA_NEW_FOLDER_NAME);
    std::wstring name = base;
    // Tries the plain name first, then numbers from 2: if the name and "name (2)" are taken, the
    // folder becomes "name (3)".
    for (int number = 2; folder->FindChild(name); ++number) {
        wchar_t suffix[16] {};
        swprintf(suffix, 16, L" (%d)", number);
        name = base + suffix;
    }
    auto* node = new VirtualNameSpace(folder, std::wstring(), name, 1, nullptr);
    folder->SetCancelSource(nullptr);
    // Until AddChild succeeds the node belongs to this method, which deletes it on failure.
    // Afterwards it belongs to the tree and is removed through DeleteFromParent.
    if (!Base::IsSuccess(BaseNameSpace::AddChild(node, folder))) {
        delete node;
        return;
    }
    std::wstring tooLong;
    // A return of 0 means that a path has become too long, and the string names it. The check
    // needs the node in the tree, so the folder is added first and taken out again if it fails.
    if (folder->CheckPathLength(tooLong) == 0) {
        node->DeleteFromParent();
        DialogSupport::ShowMessage(m_hWnd, FormatMessageArgs(LoadText(IDS_NA_CANNOT_PLACE).c_str(), tooLong.c_str(),
            LoadText(IDS_NA_VERB_CREATE).c_str()), MB_ICONERROR);
    }
    m_provider.RebuildRows();
    m_list.Refresh();
    m_list.Invalidate();
    // The new row is looked up by name because the sort order decides where it appears. A folder
    // that was just taken out again is not found, so no edit starts.
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        if (m_list.GetItemText(row, 0) == name.c_str()) {
            SelectOnlyRow(row);
            m_list.SetFocus();
            m_list.EditLabel(row);
            break;
        }
    }
    DialogSupport::RecordUsageEvent(11, "80");
}

void NewArchiveDlg::OnRename()
{
    const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0)
        return;
    // The list view edits a label only while it has the focus, which a menu command does not
    // guarantee.
    m_list.SetFocus();
    m_list.EditLabel(row);
}

void NewArchiveDlg::OnBeginLabelEdit(NMHDR* header, LRESULT* result)
{
    const auto* info = reinterpret_cast<const NMLVDISPINFOW*>(header);
    // The ".." row has no node, and the result TRUE stops its edit before it begins.
    BaseNameSpace* node = m_provider.GetRowNode(info->item.iItem);
    if (!node) {
        *result = TRUE;
        return;
    }
    *result = FALSE;
    if (node->IsFolder() || info->item.iSubItem != 0)
        return;
    const std::wstring name = node->GetName();
    const size_t dot = name.rfind(L'.');
    // For a file only the part before the last dot is to be selected, so that typing keeps the
    // extension: "report.txt" has the dot at 6, which selects "report". Names without a dot, or
    // with the only one in front, such as ".profile", are left as they are.
    if (dot == std::wstring::npos || dot == 0)
        return;
    if (HWND edit = reinterpret_cast<HWND>(::SendMessageW(m_list.m_hWnd, LVM_GETEDITCONTROL, 0, 0))) {
        ::SendMessageW(edit, EM_SETSEL, 0, static_cast<LPARAM>(dot));
        ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
    }
}

// The result stays FALSE, so the control discards its own text. The new name is stored in the node
// and the list shows it once the rows are rebuilt.
void NewArchiveDlg::OnEndLabelEdit(NMHDR* header, LRESULT* result)
{
    const auto* info = reinterpret_cast<const NMLVDISPINFOW*>(header);
    *result = FALSE;
    // A null text means that the edit was cancelled.
    if (!info->item.pszText)
        return;
    const int row = info->item.iItem;
    BaseNameSpace* node = m_provider.GetRowNode(row);
    if (!node)
        return;
    const std::wstring edited = info->item.pszText;
    const std::wstring name = NameText::Trim(edited);
    // A name of blanks only keeps the old name without a message.
    if (name.empty())
        return;
    // The edit is opened again by a posted message because the current one is still ending while
    // this notification runs.
    if (IsDotsName(name.c_str()) || IsInvalidFileName(name.c_str())) {
        DialogSupport::ShowMessage(m_hWnd, LoadText(IDS_WRONG_FILENAME), MB_ICONERROR);
        ::PostMessageW(m_list.m_hWnd, LVM_EDITLABELW, static_cast<WPARAM>(row), 0);
        return;
    }
    // Names are compared without regard to case and the row itself is skipped, so changing "A.txt"
    // to "a.txt" is allowed while another row's name is refused.
    for (int other = 0; other < m_list.GetItemCount(); ++other) {
        if (other != row && Base::EqualsNoCase(std::wstring(m_list.GetItemText(other, 0).GetString()), name)) {
            DialogSupport::ShowMessage(m_hWnd,
                FormatMessageArgs(LoadText(IDS_NA_NAME_EXISTS).c_str(), edited.c_str()), MB_ICONERROR);
            return;
        }
    }
    const std::wstring old = node->GetName();
    // The new name has to be in the tree for the length check to count it, so the old one is kept
    // and put back when a path gets too long.
    node->SetName(name);
    std::wstring tooLong;
    if (node->CheckPathLength(tooLong) == 0) {
        DialogSupport::ShowMessage(m_hWnd, FormatMessageArgs(LoadText(IDS_NA_CANNOT_PLACE).c_str(), tooLong.c_str(),
            LoadText(IDS_NA_VERB_RENAME).c_str()), MB_ICONERROR);
        node->SetName(old);
    }
    // Rebuilt after a refused name as well, so the rows always show what the tree holds.
    m_provider.RebuildRows();
    m_list.Invalidate();
}

// ---------------------------------------------------------------------------
// The dialog's own clipboard.

void NewArchiveDlg::ClearClipboard()
{
    // Replacing the whole request also drops the node pointers; operation 0 marks the clipboard as
    // empty.
    m_clipboard = NamespaceAdderRequest();
    m_clipboard.operation = 0;
}

void NewArchiveDlg::ClearCutMarks()
{
    m_list.SetItemState(-1, 0, LVIS_CUT);
}

// The clipboard holds plain pointers into the tree and owns nothing, so code that deletes or moves
// nodes must call ReleaseClipboardFor first. A cut changes only the look of the rows; the nodes
// stay in place until the paste.
void NewArchiveDlg::TakeSelection(std::int32_t operation)
{
    ClearClipboard();
    m_clipboard.operation = operation;
    ClearCutMarks();
    VirtualNameSpace* folder = ShownFolder();
    for (const int row : SelectedRows(m_list)) {
        const CString text = m_list.GetItemText(row, 0);
        if (!folder || text == L"..")
            continue;
        if (BaseNameSpace* node = folder->FindChild(text.GetString())) {
            m_clipboard.nodes.push_back(node);
            if (operation == NamespaceAdderRequest::kMoveNodes)
                m_list.SetItemState(row, LVIS_CUT, LVIS_CUT);
        }
    }
    // With only the ".." row selected no node is taken, and the operation must not stay set
    // without nodes.
    if (m_clipboard.nodes.empty())
        ClearClipboard();
}

void NewArchiveDlg::OnCopy()
{
    TakeSelection(NamespaceAdderRequest::kCopyNodes);
}

void NewArchiveDlg::OnCut()
{
    TakeSelection(NamespaceAdderRequest::kMoveNodes);
    m_list.Invalidate();
}

void NewArchiveDlg::OnPaste()
{
    if (m_clipboard.nodes.empty())
        return;
    VirtualNameSpace* target = ShownFolder();
    // Cutting and pasting in the same folder changes nothing, so it only ends the cut. The first
    // node's parent stands for all, because TakeSelection collects from one folder. A copy into
    // the same folder goes on to the adder.
    if (m_clipboard.operation == NamespaceAdderRequest::kMoveNodes && target == m_clipboard.nodes.front()->GetParent()) {
        ClearCutMarks();
        ClearClipboard();
        return;
    }
    UINT verb = 0;
    if (m_clipboard.operation == NamespaceAdderRequest::kMoveNodes)
        verb = IDS_NA_VERB_MOVE;
    else if (m_clipboard.operation == NamespaceAdderRequest::kCopyNodes)
        verb = IDS_NA_VERB_COPY;
    else
        return;
    // All nodes are checked before the job starts, so a refusal leaves the tree untouched. A
    // folder can go neither into itself nor into a folder below it: "docs" is refused in "docs"
    // and in "docs\old".
    for (BaseNameSpace* node : m_clipboard.nodes) {
        UINT refusal = 0;
        if (node == target)
            refusal = IDS_NA_PASTE_SAME_FOLDER;
        else if (IsAncestorOf(node, target))
            refusal = IDS_NA_PASTE_SUB_FOLDER;
        if (refusal != 0) {
            DialogSupport::ShowMessage(nullptr, FormatMessageArgs(LoadText(refusal).c_str(), node->GetName().c_str(),
                LoadText(verb).c_str()), MB_ICONERROR);
            ClearCutMarks();
            ClearClipboard();
            return;
        }
    }
    // The request is copied before the clipboard is emptied. This holds for copies too, so one
    // Copy serves one Paste.
    NamespaceAdderRequest request = m_clipboard;
    request.target = target;
    ClearClipboard();
    RunRequest(request, verb, nullptr);
}

// Empties the whole clipboard when the node, or anything below it, is held: deleting "docs" also
// ends a copy of "docs\a.txt".
void NewArchiveDlg::ReleaseClipboardFor(BaseNameSpace* node)
{
    for (BaseNameSpace* held : m_clipboard.nodes) {
        if (held == node || IsAncestorOf(node, held)) {
            // The loop must end here, because clearing replaces the vector it runs over.
            ClearClipboard();
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Selection commands and the context menu.

void NewArchiveDlg::OnSelectAll()
{
    m_list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
}

void NewArchiveDlg::OnInvertSelection()
{
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        const UINT state = m_list.GetItemState(row, LVIS_SELECTED);
        // The mask limits the change to the selection, so focus and cut marks stay as they are.
        m_list.SetItemState(row, (state & LVIS_SELECTED) ? 0 : LVIS_SELECTED, LVIS_SELECTED);
    }
}

// Works from the menu's initial state and mostly just disables commands, so it expects a freshly
// loaded menu; only Paste is set either way.
void NewArchiveDlg::ApplyMenuRules(HMENU popup)
{
    const int rows = m_list.GetItemCount();
    const int selected = static_cast<int>(m_list.GetSelectedCount());
    auto enable = [popup](UINT command, bool on) {
        ::EnableMenuItem(popup, command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    enable(ID_NA_PASTE, !m_clipboard.nodes.empty());
    if (selected == 0) {
        for (const UINT command : {ID_NA_RENAME, ID_NA_DELETE, ID_NA_INVERT_SELECTION, ID_NA_COPY, ID_NA_CUT})
            enable(command, false);
        if (rows == 0)
            enable(ID_NA_SELECT_ALL, false);
    }
    if (selected > 1)
        enable(ID_NA_RENAME, false);
    // With everything selected, Select All has nothing to add. The test for rows keeps an empty
    // list out, where 0 equals 0 and the block above has already applied.
    if (rows > 0 && selected == rows) {
        enable(ID_NA_SELECT_ALL, false);
        enable(ID_NA_INVERT_SELECTION, false);
    }
}

void NewArchiveDlg::OnListRightClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    HMENU menu = ::LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_NEW_ARCHIVE_MENU));
    if (!menu)
        return;
    // The popup is part of the loaded menu, so destroying the menu at the end frees both. The
    // chosen command reaches the dialog as an ordinary command message.
    HMENU popup = ::GetSubMenu(menu, 0);
    ApplyMenuRules(popup);
    POINT cursor {};
    ::GetCursorPos(&cursor);
    ::TrackPopupMenu(popup, TPM_LEFTBUTTON, cursor.x, cursor.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(menu);
}
