// The new-archive dialog's file list over a temporary tree: the rows and the
// total size, moving through the folders, the edits of the tree (rename,
// new folder, delete, the dialog's own copy, cut and paste, moves, drops)
// with every message read and answered, the context menu's rules, and the
// add-files picker in Wine's open dialog with its two remembered boxes.

#include "NewArchiveTestSupport.h"

#include "app/EnvironmentManager.h"
#include "platform/DisplayText.h"
#include "platform/tests/DesktopDpi.h"
#include "ui/toolkit/DragDrop.h"

#include <commctrl.h>
#include <ole2.h>
#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>

namespace {

using namespace NewArchiveTest;

// A dialog to which the test hands picked paths on its own thread, as the
// picker's OK would: message kHandOver adds `picked`.
class PickingDialog : public NewArchiveDlg {
public:
    // Lies in the WM_APP range, which Windows leaves to applications, so the number cannot be
    // taken for a system or common control message. The paths do not travel with it: `picked` must
    // be filled before the message is posted.
    static constexpr UINT kHandOver = WM_APP + 177;
    using NewArchiveDlg::NewArchiveDlg;
    // The message loop calls this for messages it takes from the queue, so kHandOver has to be
    // posted; one sent with SendMessage would go straight to the window procedure and pass by
    // here. TRUE marks the message as handled. The window is compared too, so that the same number
    // queued for a child control goes on to the base class.
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == kHandOver && msg->hwnd == m_hWnd) {
            AddPickedPaths(picked, TRUE, FALSE);
            return TRUE;
        }
        return NewArchiveDlg::PreTranslateMessage(msg);
    }
    std::vector<std::wstring> picked;
};

// The tree every test starts from:
//   a.txt (100 bytes), b.txt (200), empty\, top\inner\c.bin (300)
struct Tree {
    // A Tree is declared before the dialog in the tests that use it, so the files and path strings
    // outlive the dialog that refers to them.
    ScratchFolder folder;
    std::wstring a, b, empty, top;
    Tree()
    {
        a = folder.WriteFile(L"a.txt", std::string(100, 'a'));
        b = folder.WriteFile(L"b.txt", std::string(200, 'b'));
        empty = folder / L"empty";
        top = folder / L"top";
        ::CreateDirectoryW(empty.c_str(), nullptr);
        ::CreateDirectoryW(top.c_str(), nullptr);
        ::CreateDirectoryW((top + L"\\inner").c_str(), nullptr);
        // Comes after the folders because its path leads through top\inner. It brings the tree to
        // 100 + 200 + 300 = 600 bytes, and top alone to 300; the total size checks rest on these
        // two sums.
        folder.WriteFile(L"top\\inner\\c.bin", std::string(300, 'c'));
    }
    // Names the top level alone: c.bin reaches the dialog through `top`. Files stand before
    // folders here, while the list shows folders first, so this order is not the order of the
    // rows.
    std::vector<std::wstring> All() const { return {a, b, empty, top}; }
};

HWND ListOf(HWND window)
{
    return ::GetDlgItem(window, IDC_NA_LIST);
}

// Compares the exact text, case included, and gives the first match or -1. A row's index shifts
// when nodes are added, removed or moved, so look it up right before using it rather than keeping
// it over an edit.
int RowNamed(HWND window, const std::wstring& name)
{
    const std::vector<std::wstring> rows = RowTexts(window);
    const auto found = std::find(rows.begin(), rows.end(), name);
    return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

void SelectRows(HWND window, const std::vector<std::wstring>& names)
{
    const HWND list = ListOf(window);
    // Index -1 addresses the whole list, so the old selection and focus are gone before the named
    // rows are added. With no names this leaves nothing selected, which the context menu test uses
    // for its "none" case.
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (const std::wstring& name : names) {
        const int row = RowNamed(window, name);
        EXPECT_GE(row, 0) << testing::PrintToString(name);
        // Selection adds up over the names, but a list view has one focused row, so the focus ends
        // on the last name given.
        ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
}

// A key pressed on the list, through the dialog's message loop.
void PressOnList(HWND window, UINT key)
{
    ::PostMessageW(ListOf(window), WM_KEYDOWN, key, 0);
    ::PostMessageW(ListOf(window), WM_KEYUP, key, 0xC0000000);
}

// A real double click on the row's label.
void DoubleClickRow(HWND window, int row)
{
    const HWND list = ListOf(window);
    RECT label {};
    // LVM_GETITEMRECT reads from `left` which part of the row is wanted and then overwrites the
    // rectangle with the answer, so this must be set before the message is sent.
    label.left = LVIR_LABEL;
    ::SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&label));
    // Four pixels into the label and halfway down it: a label at left 20, top 40, bottom 58 gives
    // (24, 49). The messages follow Windows' own order for a double click: down, up, double click,
    // up. The first release matters, because a list view that gets a button press waits for either
    // a release or a drag.
    const LPARAM at = MAKELPARAM(label.left + 4, (label.top + label.bottom) / 2);
    ::PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(list, WM_LBUTTONUP, 0, at);
    ::PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    ::PostMessageW(list, WM_LBUTTONUP, 0, at);
}

// Polls for up to ten seconds until names and order match exactly, since posted input is handled
// later on the dialog's thread. A timeout returns false, and the caller chooses between EXPECT and
// ASSERT. It can't prove that nothing happened: if the rows already match, it returns at once.
bool ShowsRows(HWND window, const std::vector<std::wstring>& rows)
{
    return WaitUntil([&] { return RowTexts(window) == rows; }, 10000);
}

// Posted, not sent: a command that opens a message box would otherwise hold the caller until the
// box is closed, and the caller is the one who has to answer it. The command may still be waiting
// when this returns, so follow it with Settle or a wait for its result.
void Command(HWND window, UINT command)
{
    ::PostMessageW(window, WM_COMMAND, command, 0);
}

// Waits for an editor that something else has opened; it starts no editing itself. Returns null if
// none appears in ten seconds.
HWND EditorOf(HWND window)
{
    HWND edit = nullptr;
    // The assignment inside the condition keeps the handle of the poll that succeeded, so the list
    // is not asked a second time for an editor that might be gone by then.
    WaitUntil([&] { return (edit = ListView_GetEditControl(ListOf(window))) != nullptr; }, 10000);
    return edit;
}

// Starts editing the row's label, puts the text in and ends the editing
// with Enter, as the user would.
void Rename(HWND window, const std::wstring& from, const std::wstring& to)
{
    // The editor of an edit refused by a message lives on until the message
    // is answered and the list has handled the end: the text must not go
    // to that one.
    WaitUntil([&] { return ListView_GetEditControl(ListOf(window)) == nullptr; }, 10000);
    ::PostMessageW(ListOf(window), LVM_EDITLABELW, static_cast<WPARAM>(RowNamed(window, from)), 0);
    // Thanks to the wait above, an editor found here belongs to the edit just requested.
    const HWND edit = EditorOf(window);
    // In a helper, ASSERT leaves this function alone; the caller goes on. The table of edits
    // therefore asks HasFatalFailure after each entry.
    ASSERT_NE(nullptr, edit);
    ::SetWindowTextW(edit, to.c_str());
    ::PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
}

void CancelEditing(HWND window)
{
    // With no editor open nothing is posted and the wait below ends at its first poll, so this can
    // also serve as cleanup. Escape drops the typed text but not the row: a new folder keeps its
    // default name.
    if (const HWND edit = ListView_GetEditControl(ListOf(window)))
        ::PostMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);
    // Escape was only posted. Without this wait the next edit could pick up the dying editor.
    WaitUntil([&] { return ListView_GetEditControl(ListOf(window)) == nullptr; }, 10000);
}

// Waits until the dialog's thread handled what was posted before: a marker
// posted behind it (a text colour of the list) must come through.
void Settle(HWND window)
{
    // Works through the order of the queue: once the marker is visible, everything posted earlier
    // to the same thread has been taken out and handled. Messages that those handlers post in turn
    // land behind the marker and are not covered.
    const HWND list = ListOf(window);
    const LRESULT colour = ::SendMessageW(list, LVM_GETTEXTCOLOR, 0, 0);
    // The marker has to differ from the colour in place, or the first poll would succeed before
    // the queue had moved. If the list already uses RGB(1, 2, 3), RGB(3, 2, 1) is taken instead.
    const COLORREF marker = colour == RGB(1, 2, 3) ? RGB(3, 2, 1) : RGB(1, 2, 3);
    ::PostMessageW(list, LVM_SETTEXTCOLOR, 0, marker);
    // The colour is set by a posted message but read by a sent one. Sent messages overtake posted
    // ones, so the old colour comes back until the queue has really reached the marker.
    WaitUntil([&] { return static_cast<COLORREF>(::SendMessageW(list, LVM_GETTEXTCOLOR, 0, 0)) == marker; }, 10000);
    ::SendMessageW(list, LVM_SETTEXTCOLOR, 0, colour);
}

// A point on the row's label, in the list's client coordinates.
POINT LabelPoint(HWND window, int row)
{
    RECT label {};
    label.left = LVIR_LABEL;
    ::SendMessageW(ListOf(window), LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&label));
    // The same spot that DoubleClickRow presses: inside the text's box, so that a row's label is
    // hit rather than the empty space beside it.
    return {label.left + 4, (label.top + label.bottom) / 2};
}

// Drags the selected rows with the mouse's messages, in the list's own
// order: the button pressed on the label of one of them, the mouse moved
// past the drag distance (the list itself starts the drag) and over the
// target row's label, the button released there. The cursor follows the
// mouse and goes back where it was.
void DragWithMouse(HWND window, const std::wstring& from, const std::wstring& onto)
{
    const HWND list = ListOf(window);
    POINT before {};
    ::GetCursorPos(&before);
    // Both points are taken before the first mouse message, while the rows still stand where the
    // names were found.
    const POINT start = LabelPoint(window, RowNamed(window, from));
    const POINT end = LabelPoint(window, RowNamed(window, onto));
    // SM_CXDRAG is how far the mouse may stray before a press becomes a drag. With a value of 4
    // the move is 2 * 4 + 4 = 12 pixels, clearly past it, and the unchanged y keeps the pointer in
    // the row it started from.
    const POINT away {start.x + 2 * ::GetSystemMetrics(SM_CXDRAG) + 4, start.y};
    // Mouse messages carry client coordinates and SetCursorPos takes screen coordinates, so the
    // target is converted in a copy and `end` stays usable for the messages. The cursor is placed
    // first, so that code asking for its position during the drag finds the target.
    POINT screen = end;
    ::ClientToScreen(list, &screen);
    ::SetCursorPos(screen.x, screen.y);
    ::PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
    ::PostMessageW(list, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(away.x, away.y));
    ::PostMessageW(list, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(end.x, end.y));
    ::PostMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(end.x, end.y));
    // The drag must be over before the cursor goes back; otherwise a handler that asks for the
    // cursor's position would find it away from the target row.
    Settle(window);
    ::SetCursorPos(before.x, before.y);
}

// Builds the expected text with FormatByteSize instead of a fixed string. The tests thus check
// which size is shown, not how a size is written.
std::wstring TotalText(std::uint64_t size)
{
    std::wstring text;
    FormatByteSize(text, size);
    return text;
}

// The data object of a drop from File Explorer: CF_HDROP only.
class FileDrop : public IDataObject {
public:
    // Keeps its own list of names, from which GetData builds a block on request.
    explicit FileDrop(std::vector<std::wstring> names) : names_(std::move(names)) {}
    // Hands out the pointer without counting a reference, because this object's life does not
    // depend on references.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDataObject) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts, since the object lives on the stack of DropFiles and must not delete itself. A
    // target may use it during DragEnter and Drop but must not keep it after they return.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        // `tymed` is a set of bits naming the media the caller accepts, hence the test with &
        // rather than a comparison.
        if (format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL))
            return DV_E_FORMATETC;
        medium->tymed = TYMED_HGLOBAL;
        // Each call makes a new block, so DragEnter and Drop can both ask for the data without
        // sharing memory.
        medium->hGlobal = MakeFileDropBlock(names_);
        // A null pUnkForRelease gives the receiver the block: ReleaseStgMedium then frees the
        // global memory itself.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override
    {
        // Looks at the clipboard format alone; the medium is checked in GetData.
        return format->cfFormat == CF_HDROP ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        // The interface requires the target device to be null even when the call fails, as callers
        // may read the field regardless.
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    // The formats cannot be listed, so a drop target has to ask for CF_HDROP by name through
    // QueryGetData or GetData.
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    std::vector<std::wstring> names_;
};

// Drops the files on the list through the drop target it registered.
void DropFiles(HWND window, const std::vector<std::wstring>& names)
{
    // RegisterDragDrop keeps the window's IDropTarget in this window property. Reading it back
    // lets the test call the real target without running OLE's own drag loop. The pointer is valid
    // because the list belongs to this same process, and the target's methods run on the calling
    // thread.
    auto* target = static_cast<IDropTarget*>(::GetPropW(ListOf(window), L"OleDropTargetInterface"));
    ASSERT_NE(nullptr, target);
    // Lives until this function returns, which is long enough because DragEnter and Drop are plain
    // calls that have finished by then.
    FileDrop data(names);
    RECT rect {};
    ::GetWindowRect(ListOf(window), &rect);
    // IDropTarget takes screen coordinates, so the offset is added to the window's rectangle and
    // not to the client area. The point lies 20 pixels in and 40 down from the list's corner.
    POINTL at {rect.left + 20, rect.top + 40};
    DWORD effect = DROPEFFECT_COPY;
    target->DragEnter(&data, MK_LBUTTON, at, &effect);
    // The effect goes in and out: on entry it holds what the source allows, on return what the
    // target chose. It is set again because DragEnter may have changed it.
    effect = DROPEFFECT_COPY;
    target->Drop(&data, MK_LBUTTON, at, &effect);
}

// Passes a null folder through, so lookups can be nested: Child(Child(&root, L"top"), L"a.txt") is
// null if either step is missing. A null result therefore does not tell which step failed.
BaseNameSpace* Child(BaseNameSpace* folder, const wchar_t* name)
{
    return folder ? folder->FindChild(name) : nullptr;
}

// ---------------------------------------------------------------------------

TEST(NewArchiveFileList, ShowsTheTreeAndMovesThroughItsFolders)
{
    Scene scene(L"FileListBrowse");
    Tree tree;
    NewArchiveDlg dialog(nullptr);
    dialog.archivePath = (tree.folder / L"x.zip").c_str();
    // Set before DoModal, as the first rows are expected without any input from the test.
    dialog.initialPaths = tree.All();
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        if (!ReadyWithRows(window, 4))
            return;
        // Folders come before files, each group by name, although the paths were given as a.txt,
        // b.txt, empty, top.
        const std::vector<std::wstring> root {L"empty", L"top", L"a.txt", L"b.txt"};
        EXPECT_EQ(root, RowTexts(window));
        // 100 + 200 + 300: the file two folders down counts although the root does not show it.
        EXPECT_EQ(TotalText(600), ItemText(window, IDC_NA_TOTAL_SIZE));
        EXPECT_EQ(600u, dialog.GetTotalSize());
        EXPECT_FALSE(Enabled(window, IDC_NA_UP));
        const HWND combo = ::GetDlgItem(window, IDC_NA_PATH_COMBO);

        DoubleClickRow(window, RowNamed(window, L"top"));
        EXPECT_TRUE(ShowsRows(window, {L"..", L"inner"}));
        EXPECT_TRUE(Enabled(window, IDC_NA_UP));
        // The combo's index is the depth of the open folder: the root is 0, top is 1 and inner is
        // 2.
        EXPECT_EQ(1, ::SendMessageW(combo, CB_GETCURSEL, 0, 0));
        EXPECT_EQ(0, ListView_GetNextItem(ListOf(window), -1, LVNI_SELECTED)) << "row 0 selected";

        SelectRows(window, {L"inner"});
        PressOnList(window, VK_RETURN);
        EXPECT_TRUE(ShowsRows(window, {L"..", L"c.bin"}));
        // Row 0 is the ".." row, so the file is in row 1; column 2 holds the size.
        EXPECT_EQ(L"300", RowText(window, 1, 2)) << "the file's size";
        EXPECT_EQ(2, ::SendMessageW(combo, CB_GETCURSEL, 0, 0));

        SelectRows(window, {L"c.bin"});
        // Backspace goes to the parent whatever is selected; a selected file does not change that.
        PressOnList(window, VK_BACK);
        EXPECT_TRUE(ShowsRows(window, {L"..", L"inner"}));

        Click(window, IDC_NA_UP);
        EXPECT_TRUE(ShowsRows(window, root));
        EXPECT_FALSE(Enabled(window, IDC_NA_UP));
        PressOnList(window, VK_BACK);
        // The rows should stay as they are, so waiting for them would succeed before the key was
        // even handled. Settle first makes sure that it was.
        Settle(window);
        EXPECT_EQ(root, RowTexts(window)) << "Backspace at the root does nothing";

        // Two levels down, then the path combo's first level.
        DoubleClickRow(window, RowNamed(window, L"top"));
        ASSERT_TRUE(ShowsRows(window, {L"..", L"inner"}));
        // Row 1 is inner, behind the ".." row.
        DoubleClickRow(window, 1);
        ASSERT_TRUE(ShowsRows(window, {L"..", L"c.bin"}));
        // Entry 0 is the root, so this leaves two levels in one step, where Up and Backspace leave
        // one.
        ToolTest::Choose(window, IDC_NA_PATH_COMBO, 0);
        EXPECT_TRUE(ShowsRows(window, root));
        Click(window, IDCANCEL);
    });

    // A single folder with its contents at the top.
    NewArchiveDlg contents(nullptr);
    contents.archivePath = (tree.folder / L"y.zip").c_str();
    contents.initialPaths = {tree.top};
    // With this flag the given folder is not a row itself: its child `inner` stands at the root,
    // and the total is the 300 bytes of c.bin.
    contents.addFolderContents = TRUE;
    RunDriven(nullptr, [&] { return contents.DoModal(); }, [&](HWND window) {
        if (!ReadyWithRows(window, 1))
            return;
        EXPECT_EQ(std::vector<std::wstring> {L"inner"}, RowTexts(window));
        EXPECT_EQ(TotalText(300), ItemText(window, IDC_NA_TOTAL_SIZE));
        Click(window, IDCANCEL);
    });
}

TEST(NewArchiveFileList, EditsChangeTheTreeOnlyAsAsked)
{
    Scene scene(L"FileListEdits");
    ServiceRecord record(L"new-archive-file-list");
    Tree tree;
    // 60 letters and ".txt" make 64 characters, a valid name by itself that becomes too long only
    // inside a deep folder.
    const std::wstring longFile = tree.folder.WriteFile(std::wstring(60, L'l') + L".txt", "long");
    const std::wstring shortFile = tree.folder.WriteFile(L"s.txt", "short");
    NewArchiveDlg dialog(nullptr);
    dialog.archivePath = (tree.folder / L"x.zip").c_str();
    dialog.initialPaths = tree.All();
    // The checks look into the dialog's tree as well as at its rows, so a list that shows the
    // right names over a wrong tree would still fail.
    VirtualNameSpace& root = dialog.sources;
    // One character over the 256 that a path inside the archive may have.
    const std::wstring longName(257, L'n');
    // `act` starts an edit and `check` answers its message and looks at the result. The entries
    // share one dialog and run in order, each starting from the folder, rows and clipboard that
    // the previous one left. Inserting, removing or moving an entry changes the row counts that
    // later ones wait for.
    struct Edit {
        const wchar_t* what;
        std::function<void(HWND)> act;
        std::function<void(HWND)> check;
    };
    const Edit edits[] = {
        {L"rename to x?y: Wrong Filename, the editor opens again",
            [&](HWND w) { Rename(w, L"b.txt", L"x?y"); },
            [&](HWND w) {
                // Rename sets the text directly instead of typing it, so the question mark gets
                // past the filter for typed characters and reaches the check made when editing
                // ends.
                EXPECT_EQ(Text(IDS_WRONG_FILENAME), AnswerMessageBox(w, IDOK));
                EXPECT_NE(nullptr, EditorOf(w));
                CancelEditing(w);
                EXPECT_NE(nullptr, Child(&root, L"b.txt"));
            }},
        {L"typed invalid characters are dropped while editing",
            [&](HWND w) {
                ::PostMessageW(ListOf(w), LVM_EDITLABELW, static_cast<WPARAM>(RowNamed(w, L"b.txt")), 0);
                const HWND edit = EditorOf(w);
                // The list ends the editing when its editor loses the focus.
                EXPECT_TRUE(MektoTest::WaitForFocus(w, edit));
                ::SetWindowTextW(edit, L"");
                // Posted as single characters because the filter works on typed input; putting the
                // whole text in with SetWindowText, as Rename does, would not exercise it.
                for (const wchar_t ch : std::wstring(L"p?q"))
                    ::PostMessageW(edit, WM_CHAR, ch, 0);
                Settle(w);
            },
            [&](HWND w) {
                // The question mark alone is dropped: p, ?, q leaves "pq".
                EXPECT_TRUE(WaitUntil([&] { return TextOf(ListView_GetEditControl(ListOf(w))) == L"pq"; }, 5000))
                    << testing::PrintToString(TextOf(ListView_GetEditControl(ListOf(w))));
                CancelEditing(w);
            }},
        {L"rename to spaces: unchanged", [&](HWND w) { Rename(w, L"b.txt", L"   "); },
            [&](HWND w) {
                // No message is expected, so there is nothing to wait for; once the queue is
                // handled, the missing box really means that none was opened.
                Settle(w);
                EXPECT_EQ(nullptr, DialogTest::FindOtherDialog({w}));
                EXPECT_NE(nullptr, Child(&root, L"b.txt"));
            }},
        {L"rename to B.TXT beside b.txt", [&](HWND w) { Rename(w, L"a.txt", L"B.TXT"); },
            [&](HWND w) {
                // Names that differ only in case count as the same, so B.TXT collides with b.txt.
                EXPECT_EQ(FormatMessageArgs(Text(IDS_NA_NAME_EXISTS).c_str(), L"B.TXT"), AnswerMessageBox(w, IDOK));
                EXPECT_NE(nullptr, Child(&root, L"a.txt"));
            }},
        {L"rename to a path of 257 characters", [&](HWND w) { Rename(w, L"a.txt", longName); },
            [&](HWND w) {
                EXPECT_EQ(FormatMessageArgs(Text(IDS_NA_CANNOT_PLACE).c_str(), longName.c_str(),
                              Text(IDS_NA_VERB_RENAME).c_str()),
                    AnswerMessageBox(w, IDOK));
                EXPECT_NE(nullptr, Child(&root, L"a.txt"));
            }},
        {L"New Folder twice", [&](HWND w) { Command(w, ID_NA_NEW_FOLDER); },
            [&](HWND w) {
                // Creating the folder opens its editor. Cancelling that keeps the folder under its
                // default name, so the second command finds the name taken and adds " (2)".
                EXPECT_NE(nullptr, EditorOf(w)) << "the new folder's name is edited";
                CancelEditing(w);
                Command(w, ID_NA_NEW_FOLDER);
                EXPECT_NE(nullptr, EditorOf(w));
                CancelEditing(w);
                EXPECT_NE(nullptr, Child(&root, Text(IDS_NA_NEW_FOLDER_NAME).c_str()));
                EXPECT_NE(nullptr, Child(&root, (Text(IDS_NA_NEW_FOLDER_NAME) + L" (2)").c_str()));
            }},
        {L"New Folder deeper than 256 characters",
            [&](HWND w) {
                // A folder of 200 characters holding one of 46, made and
                // named in the list.
                Rename(w, Text(IDS_NA_NEW_FOLDER_NAME), std::wstring(200, L'd'));
                // The next line looks the folder up by its new name, so the rename has to be
                // through first.
                Settle(w);
                DoubleClickRow(w, RowNamed(w, std::wstring(200, L'd')));
                ASSERT_TRUE(ShowsRows(w, {L".."}));
                Command(w, ID_NA_NEW_FOLDER);
                // The result is not needed, but the wait is: CancelEditing would find no editor if
                // it ran before the command was handled, and the editor would then open behind its
                // back.
                EditorOf(w);
                CancelEditing(w);
                Rename(w, Text(IDS_NA_NEW_FOLDER_NAME), std::wstring(46, L'e'));
                Settle(w);
                DoubleClickRow(w, RowNamed(w, std::wstring(46, L'e')));
                ASSERT_TRUE(ShowsRows(w, {L".."}));
                // The open folder's path has 200 + 1 + 46 = 247 characters. With another separator
                // that makes 248, which leaves 8 of the 256 for a name, too few for the default
                // one.
                Command(w, ID_NA_NEW_FOLDER);
            },
            [&](HWND w) {
                const std::wstring message = AnswerMessageBox(w, IDOK);
                // Looks for the verb alone, as the message also holds the very long path. The
                // printed text is cut to 40 characters for the same reason.
                EXPECT_NE(std::wstring::npos, message.find(Text(IDS_NA_VERB_CREATE))) << message.substr(0, 40);
                EXPECT_EQ(std::vector<std::wstring> {L".."}, RowTexts(w));
            }},
        {L"a path the adder cannot place keeps what came before it",
            [&](HWND w) {
                // In the folder of 200 characters, which holds the one of 46:
                // s.txt fits there, the name of 64 characters does not.
                PressOnList(w, VK_BACK);
                // One level up from the folder of 46 characters, into the one of 200.
                ASSERT_TRUE(ShowsRows(w, {L"..", std::wstring(46, L'e')}));
                // Inside this folder s.txt makes a path of 200 + 1 + 5 = 206 characters, the long
                // name one of 200 + 1 + 64 = 265. The short file is given first so that something
                // is already placed when the long one fails.
                DropFiles(w, {shortFile, longFile});
            },
            [&](HWND w) {
                const std::wstring message = AnswerMessageBox(w, IDOK);
                EXPECT_NE(std::wstring::npos, message.find(Text(IDS_NA_VERB_ADD))) << message.substr(0, 60);
                EXPECT_NE(std::wstring::npos, message.find(std::wstring(60, L'l'))) << "names the path: " << testing::PrintToString(message);
                // The folder keeps what it held before the drop; the adder
                // takes back what the failed drop had placed (s.txt).
                EXPECT_TRUE(ShowsRows(w, {L"..", std::wstring(46, L'e')}));
                BaseNameSpace* folder = Child(&root, std::wstring(200, L'd').c_str());
                EXPECT_NE(nullptr, Child(folder, std::wstring(46, L'e').c_str()));
                EXPECT_EQ(nullptr, Child(folder, L"s.txt"));
                EXPECT_EQ(nullptr, Child(folder, (std::wstring(60, L'l') + L".txt").c_str()));
                ToolTest::Choose(w, IDC_NA_PATH_COMBO, 0);
                // Six rows: empty, top, the folder of 200 characters, the second new folder, a.txt
                // and b.txt.
                ASSERT_TRUE(WaitForRows(w, 6));
            }},
        {L"files dropped from outside are added", [&](HWND w) { DropFiles(w, {shortFile}); },
            [&](HWND w) {
                EXPECT_TRUE(WaitForRows(w, 7));
                EXPECT_NE(nullptr, Child(&root, L"s.txt"));
            }},
        {L"Delete, No then Yes", [&](HWND w) {
                SelectRows(w, {L"s.txt"});
                Click(w, IDC_NA_DELETE);
            },
            [&](HWND w) {
                EXPECT_EQ(Text(IDS_NA_ASK_DELETE), AnswerMessageBox(w, IDNO));
                EXPECT_NE(nullptr, Child(&root, L"s.txt"));
                // Selected anew, so that the second question does not depend on what the refused
                // one left selected. This time the Delete key is used instead of the button.
                SelectRows(w, {L"s.txt"});
                PressOnList(w, VK_DELETE);
                EXPECT_EQ(Text(IDS_NA_ASK_DELETE), AnswerMessageBox(w, IDYES));
                EXPECT_TRUE(WaitForRows(w, 6));
                EXPECT_EQ(nullptr, Child(&root, L"s.txt"));
                // Deleting takes the node out of the tree; the file it stands for stays on disk.
                EXPECT_EQ(::GetFileAttributesW(shortFile.c_str()) != INVALID_FILE_ATTRIBUTES, true);
                const std::vector<std::string> events = Events(record);
                // Delete has been requested twice by now, once refused and once confirmed, and the
                // record holds the event twice.
                EXPECT_EQ(2, std::count(events.begin(), events.end(), "Qvt80_012"));
            }},
        {L"cut a folder and paste it into its own sub-folder",
            [&](HWND w) {
                SelectRows(w, {L"top"});
                Command(w, ID_NA_CUT);
                // The posted cut works on the selection it finds when it is handled, so it must be
                // done before the next steps change the selection.
                Settle(w);
                DoubleClickRow(w, RowNamed(w, L"top"));
                ASSERT_TRUE(ShowsRows(w, {L"..", L"inner"}));
                DoubleClickRow(w, 1);
                ASSERT_TRUE(ShowsRows(w, {L"..", L"c.bin"}));
                Command(w, ID_NA_PASTE);
            },
            [&](HWND w) {
                EXPECT_EQ(FormatMessageArgs(Text(IDS_NA_PASTE_SUB_FOLDER).c_str(), L"top", Text(IDS_NA_VERB_MOVE).c_str()),
                    AnswerMessageBox(w, IDOK));
                // The refused paste empties the clipboard too, so a second Paste would not bring
                // the same message again. Operation 0 means that nothing is held.
                EXPECT_EQ(0, dialog.GetClipboard().operation);
                EXPECT_EQ(nullptr, Child(Child(Child(&root, L"top"), L"inner"), L"top"));
            }},
        {L"copy a folder and paste it onto itself",
            [&](HWND w) {
                // The refused paste left the list in top\inner; this goes back to top, where inner
                // is a row.
                PressOnList(w, VK_BACK);
                ASSERT_TRUE(ShowsRows(w, {L"..", L"inner"}));
                SelectRows(w, {L"inner"});
                Command(w, ID_NA_COPY);
                Settle(w);
                DoubleClickRow(w, RowNamed(w, L"inner"));
                ASSERT_TRUE(ShowsRows(w, {L"..", L"c.bin"}));
                // Here the target is the copied folder itself, not one below it, so a different
                // message is expected than in the entry before.
                Command(w, ID_NA_PASTE);
            },
            [&](HWND w) {
                EXPECT_EQ(FormatMessageArgs(Text(IDS_NA_PASTE_SAME_FOLDER).c_str(), L"inner", Text(IDS_NA_VERB_COPY).c_str()),
                    AnswerMessageBox(w, IDOK));
                EXPECT_EQ(0, dialog.GetClipboard().operation);
            }},
        {L"copy a file into another folder",
            [&](HWND w) {
                ToolTest::Choose(w, IDC_NA_PATH_COMBO, 0);
                ASSERT_TRUE(WaitForRows(w, 6));
                SelectRows(w, {L"a.txt"});
                Command(w, ID_NA_COPY);
                Settle(w);
                DoubleClickRow(w, RowNamed(w, L"empty"));
                ASSERT_TRUE(ShowsRows(w, {L".."}));
                Command(w, ID_NA_PASTE);
            },
            [&](HWND w) {
                EXPECT_TRUE(ShowsRows(w, {L"..", L"a.txt"}));
                EXPECT_NE(nullptr, Child(&root, L"a.txt"));
                EXPECT_NE(nullptr, Child(Child(&root, L"empty"), L"a.txt"));
                // A copy, too, can be pasted once: the clipboard is empty afterwards although the
                // source node is still there.
                EXPECT_EQ(0, dialog.GetClipboard().operation);
            }},
        {L"deleting a node on the clipboard empties it",
            [&](HWND w) {
                SelectRows(w, {L"a.txt"});
                Command(w, ID_NA_COPY);
                // Waits on the clipboard itself because the copy changes no row. Going up before
                // it was handled would lose the selection it needs.
                EXPECT_TRUE(WaitUntil([&] { return dialog.GetClipboard().operation == NamespaceAdderRequest::kCopyNodes; }, 5000));
                PressOnList(w, VK_BACK);
                ASSERT_TRUE(WaitForRows(w, 6));
                // Deletes the folder around the copied node rather than the node itself, so the
                // clipboard must also be emptied when one of the node's ancestors goes. Otherwise
                // it would hold a pointer to a node that no longer exists.
                SelectRows(w, {L"empty"});
                Command(w, ID_NA_DELETE);
            },
            [&](HWND w) {
                EXPECT_EQ(Text(IDS_NA_ASK_DELETE), AnswerMessageBox(w, IDYES));
                EXPECT_TRUE(WaitForRows(w, 5));
                EXPECT_EQ(0, dialog.GetClipboard().operation);
            }},
        {L"two rows dragged onto a folder row move into it",
            [&](HWND w) {
                // Made on the heap because it is posted: this lambda has returned by the time the
                // dialog reads it. From the post on the test does not touch or free it. The
                // mouse's part in such a move is tested separately below.
                auto* request = new NamespaceAdderRequest;
                request->operation = NamespaceAdderRequest::kMoveNodes;
                request->target = Child(&root, L"top");
                request->nodes = {Child(&root, L"a.txt"), Child(&root, L"b.txt")};
                ::PostMessageW(w, WM_EXPLORER_MOVE_REQUEST, reinterpret_cast<WPARAM>(request), 0);
            },
            [&](HWND w) {
                // Five rows less the two moved files: top, the folder of 200 characters and the
                // second new folder.
                EXPECT_TRUE(WaitForRows(w, 3));
                EXPECT_EQ(nullptr, Child(&root, L"a.txt"));
                EXPECT_NE(nullptr, Child(Child(&root, L"top"), L"a.txt"));
                EXPECT_NE(nullptr, Child(Child(&root, L"top"), L"b.txt"));
            }},
    };
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        if (!ReadyWithRows(window, 4))
            return;
        for (const Edit& edit : edits) {
            SCOPED_TRACE(edit.what);
            edit.act(window);
            edit.check(window);
            // An ASSERT in `act` or `check` leaves just that lambda. Later entries build on the
            // state of the earlier ones, so going on would only report failures that follow from
            // the first.
            if (::testing::Test::HasFatalFailure())
                break;
        }
        // After a failed entry a message may still be open and would keep the dialog from closing.
        // The order is box, editor, dialog: the innermost goes first.
        if (const HWND box = DialogTest::FindOtherDialog({window}))
            ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        CancelEditing(window);
        Click(window, IDCANCEL);
    });
    // Renames, moves and deletes were made in the dialog's tree; the files they came from must
    // still be there under their old names.
    for (const std::wstring& file : {tree.a, tree.b, shortFile, longFile})
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(file.c_str())) << "files on disk stay";
}

// Run serially: the cursor is moved with the mouse's messages and put back.
TEST(NewArchiveFileListDrag, TwoRowsDraggedWithTheMouseOntoAFolderRowMoveThere)
{
    Scene scene(L"FileListDrag");
    Tree tree;
    NewArchiveDlg dialog(nullptr);
    dialog.archivePath = (tree.folder / L"x.zip").c_str();
    dialog.initialPaths = tree.All();
    VirtualNameSpace& root = dialog.sources;
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        if (!ReadyWithRows(window, 4))
            return;
        // Rows dropped on a file row stay where they are.
        SelectRows(window, {L"a.txt"});
        DragWithMouse(window, L"a.txt", L"b.txt");
        Settle(window);
        EXPECT_EQ((std::vector<std::wstring> {L"empty", L"top", L"a.txt", L"b.txt"}), RowTexts(window));

        SelectRows(window, {L"a.txt", L"b.txt"});
        // The press lands on one of two selected rows. Pressing a row that is already selected
        // keeps the whole selection, so both files travel.
        DragWithMouse(window, L"a.txt", L"top");
        EXPECT_TRUE(ShowsRows(window, {L"empty", L"top"}));
        EXPECT_EQ(nullptr, DialogTest::FindOtherDialog({window}));
        EXPECT_NE(nullptr, Child(Child(&root, L"top"), L"a.txt"));
        EXPECT_NE(nullptr, Child(Child(&root, L"top"), L"b.txt"));
        // A move inside the tree takes nothing away and adds nothing, so the sum is still 600.
        EXPECT_EQ(TotalText(600), ItemText(window, IDC_NA_TOTAL_SIZE)) << "nothing left the tree";

        // Back out through the ".." row of the folder.
        DoubleClickRow(window, RowNamed(window, L"top"));
        ASSERT_TRUE(ShowsRows(window, {L"..", L"inner", L"a.txt", L"b.txt"}));
        SelectRows(window, {L"b.txt"});
        // The ".." row is a drop target too and stands for the parent folder, here the root.
        DragWithMouse(window, L"b.txt", L"..");
        EXPECT_TRUE(ShowsRows(window, {L"..", L"inner", L"a.txt"}));
        EXPECT_NE(nullptr, Child(&root, L"b.txt"));
        Click(window, IDCANCEL);
    });
    for (const std::wstring& file : {tree.a, tree.b})
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(file.c_str())) << "files on disk stay";
}

TEST(NewArchiveFileList, TheContextMenuFollowsTheSelection)
{
    Scene scene(L"FileListMenu");
    Tree tree;
    NewArchiveDlg dialog(nullptr);
    dialog.archivePath = (tree.folder / L"x.zip").c_str();
    dialog.initialPaths = {tree.a, tree.b};
    // Commands missing from a case's `disabled` list must be enabled, so a rule that greys too
    // much fails as well. For "one", Paste must be grey and the other eight must not.
    const UINT all[] = {ID_NA_ADD, ID_NA_DELETE, ID_NA_RENAME, ID_NA_NEW_FOLDER, ID_NA_COPY, ID_NA_CUT, ID_NA_PASTE,
        ID_NA_SELECT_ALL, ID_NA_INVERT_SELECTION};
    const struct {
        const wchar_t* what;
        // With two files in the list, selecting both is the "all" case, which turns Select All and
        // Invert Selection off.
        std::vector<std::wstring> selected;
        std::vector<UINT> disabled;
    } cases[] = {
        {L"none", {}, {ID_NA_RENAME, ID_NA_DELETE, ID_NA_INVERT_SELECTION, ID_NA_COPY, ID_NA_CUT, ID_NA_PASTE}},
        {L"one", {L"a.txt"}, {ID_NA_PASTE}},
        {L"all", {L"a.txt", L"b.txt"}, {ID_NA_RENAME, ID_NA_SELECT_ALL, ID_NA_INVERT_SELECTION, ID_NA_PASTE}},
    };
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        if (!ReadyWithRows(window, 2))
            return;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            SelectRows(window, c.selected);
            // Loaded anew for each case, so that grey items from the case before cannot carry
            // over.
            HMENU menu = ::LoadMenuW(nullptr, MAKEINTRESOURCEW(IDR_NEW_ARCHIVE_MENU));
            // The popup belongs to the loaded menu and is destroyed with it, so it needs no
            // DestroyMenu of its own.
            HMENU popup = ::GetSubMenu(menu, 0);
            // The rules are applied directly and the menu is not shown, as a shown menu would run
            // its own message loop until closed.
            dialog.ApplyMenuRules(popup);
            for (const UINT command : all) {
                const bool disabled = std::find(c.disabled.begin(), c.disabled.end(), command) != c.disabled.end();
                // GetMenuState returns -1 for a command the menu lacks. That value has the
                // MF_GRAYED bit set, so a missing command would read as disabled here.
                EXPECT_EQ(disabled, (::GetMenuState(popup, command, MF_BYCOMMAND) & MF_GRAYED) != 0) << command;
            }
            ::DestroyMenu(menu);
        }
        // Several of more rows: Rename off, Select All on; Paste once copied.
        Command(window, ID_NA_NEW_FOLDER);
        // The new folder is the third row, so the two files selected below are several rows but
        // not the whole list. Its editor is awaited so that it can be cancelled for certain.
        EditorOf(window);
        CancelEditing(window);
        SelectRows(window, {L"a.txt", L"b.txt"});
        Command(window, ID_NA_COPY);
        // ApplyMenuRules looks at the clipboard, so the posted copy has to be handled before the
        // menu is checked.
        Settle(window);
        HMENU menu = ::LoadMenuW(nullptr, MAKEINTRESOURCEW(IDR_NEW_ARCHIVE_MENU));
        HMENU popup = ::GetSubMenu(menu, 0);
        dialog.ApplyMenuRules(popup);
        EXPECT_TRUE(::GetMenuState(popup, ID_NA_RENAME, MF_BYCOMMAND) & MF_GRAYED);
        EXPECT_FALSE(::GetMenuState(popup, ID_NA_SELECT_ALL, MF_BYCOMMAND) & MF_GRAYED);
        EXPECT_FALSE(::GetMenuState(popup, ID_NA_PASTE, MF_BYCOMMAND) & MF_GRAYED);
        ::DestroyMenu(menu);
        // An empty list: Select All off too.
        SelectRows(window, {L"a.txt", L"b.txt", Text(IDS_NA_NEW_FOLDER_NAME)});
        Command(window, ID_NA_DELETE);
        AnswerMessageBox(window, IDYES);
        // Wait for the empty list before applying the rules, as the deletion follows the answer on
        // the dialog's thread.
        ASSERT_TRUE(WaitForRows(window, 0));
        menu = ::LoadMenuW(nullptr, MAKEINTRESOURCEW(IDR_NEW_ARCHIVE_MENU));
        popup = ::GetSubMenu(menu, 0);
        dialog.ApplyMenuRules(popup);
        EXPECT_TRUE(::GetMenuState(popup, ID_NA_SELECT_ALL, MF_BYCOMMAND) & MF_GRAYED);
        ::DestroyMenu(menu);
        Click(window, IDCANCEL);
    });
}

// Run serially: the picker is Wine's open dialog, opened on the process's
// current folder, which the test changes and restores.
TEST(NewArchiveFileListPicker, AddsAFolderWithItsSubtreeAndRemembersTheBoxes)
{
    Scene scene(L"FileListPicker");
    // Both boxes start switched off, so that the test does not depend on settings already there
    // and a later tick can only come from its own OK.
    scene.TheSettings().Manager().SetBool(Option::OpenDialogIncSubFolders, 0);
    scene.TheSettings().Manager().SetBool(Option::OpenDialogIncFullPath, 0);
    ServiceRecord record(L"new-archive-picker");
    Tree tree;
    wchar_t previous[MAX_PATH] {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ::SetCurrentDirectoryW(tree.folder.Path().c_str());
    NewArchiveDlg dialog(nullptr);
    dialog.archivePath = (tree.folder / L"x.zip").c_str();
    wchar_t documentsPath[MAX_PATH] {};
    ::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documentsPath);
    std::wstring documents = documentsPath;
    // Brought to the same form as PickerFolder's result, with a closing backslash, so that the two
    // can be compared as strings.
    if (!documents.empty() && documents.back() != L'\\')
        documents += L'\\';
    // The folder the open dialog shows, with a closing backslash.
    const auto PickerFolder = [](HWND frame) {
        wchar_t folder[MAX_PATH] {};
        ::SendMessageW(frame, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
        std::wstring path = folder;
        // Windows gives a drive's root with a closing backslash and other folders without one;
        // adding it where it is missing makes them comparable.
        if (!path.empty() && path.back() != L'\\')
            path += L'\\';
        return path;
    };
    auto openPicker = [&](HWND window) {
        Click(window, IDC_NA_ADD_FILES);
        HWND frame = nullptr;
        WaitUntil([&] { return (frame = DialogTest::WaitForMessageBoxOver(window)) != nullptr; }, 20000);
        // The frame may be visible before the extra boxes have been put into it, so they are
        // awaited separately. Ticking or reading them earlier would reach no control.
        WaitUntil([&] { return ::GetDlgItem(frame, IDC_PICKER_SUBFOLDERS) != nullptr; }, 10000);
        return frame;
    };
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        HWND frame = openPicker(window);
        ASSERT_NE(nullptr, frame);
        EXPECT_EQ(Text(IDS_ADD_FILES), TextOf(frame));
        // Nothing added yet: the picker starts in Documents, not in the
        // process's working folder.
        EXPECT_EQ(documents, PickerFolder(frame));
        EXPECT_FALSE(IsChecked(frame, IDC_PICKER_SUBFOLDERS));
        EXPECT_FALSE(IsChecked(frame, IDC_PICKER_UPPER_PATHS));
        // Cancelled with both ticked: nothing changes.
        ::SendDlgItemMessageW(frame, IDC_PICKER_SUBFOLDERS, BM_SETCHECK, BST_CHECKED, 0);
        ::SendDlgItemMessageW(frame, IDC_PICKER_UPPER_PATHS, BM_SETCHECK, BST_CHECKED, 0);
        ::PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
        WaitUntil([&] { return !::IsWindow(frame); }, 20000);
        // The boxes are saved with OK and not when they are ticked, so both settings must still be
        // off after Cancel.
        EXPECT_FALSE(scene.TheSettings().Manager().GetBool(Option::OpenDialogIncSubFolders));
        EXPECT_FALSE(scene.TheSettings().Manager().GetBool(Option::OpenDialogIncFullPath));
        EXPECT_EQ(0, ::SendDlgItemMessageW(window, IDC_NA_LIST, LVM_GETITEMCOUNT, 0, 0));

        frame = openPicker(window);
        ASSERT_NE(nullptr, frame);
        ::SendDlgItemMessageW(frame, IDC_PICKER_SUBFOLDERS, BM_SETCHECK, BST_CHECKED, 0);
        ::SendDlgItemMessageW(frame, IDC_PICKER_UPPER_PATHS, BM_SETCHECK, BST_CHECKED, 0);
        // A full path typed in is taken as it stands.
        ::SetDlgItemTextW(frame, 1148, tree.top.c_str());
        ::PostMessageW(::GetDlgItem(frame, IDOK), BM_CLICK, 0, 0);
        WaitUntil([&] { return !::IsWindow(frame); }, 20000);
        // The adding goes on after the picker has closed, hence a wait and not a plain check. 300
        // bytes means that c.bin, one folder below the picked one, was found.
        EXPECT_TRUE(WaitUntil([&] { return dialog.GetTotalSize() == 300; }, 20000));
        EXPECT_TRUE(scene.TheSettings().Manager().GetBool(Option::OpenDialogIncSubFolders));
        EXPECT_TRUE(scene.TheSettings().Manager().GetBool(Option::OpenDialogIncFullPath));

        frame = openPicker(window);
        ASSERT_NE(nullptr, frame);
        // The picked folder was top, but the picker opens in its parent, the place top was picked
        // from.
        EXPECT_EQ(tree.folder.Path(), PickerFolder(frame)) << "where the user last added from";
        EXPECT_TRUE(IsChecked(frame, IDC_PICKER_SUBFOLDERS));
        EXPECT_TRUE(IsChecked(frame, IDC_PICKER_UPPER_PATHS));
        ::PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
        WaitUntil([&] { return !::IsWindow(frame); }, 20000);
        Click(window, IDCANCEL);
    });
    ::SetCurrentDirectoryW(previous);
    // The upper paths: the folder sits below the folders that lead to it.
    std::wstring below = tree.top.substr(3);
    // Walks the tree one path part at a time, after the drive's three characters have been cut
    // off: C:\tmp\x\top would look up tmp, then x, then top. The dialog object still lives here,
    // so its tree can be read although the window is closed.
    BaseNameSpace* node = &dialog.sources;
    size_t start = 0;
    while (node && start < below.size()) {
        const size_t end = below.find(L'\\', start);
        node = node->FindChild(below.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        // After the last part `start` is set to the length, which ends the loop; otherwise it
        // skips the backslash. A missing part makes `node` null and ends the loop too.
        start = end == std::wstring::npos ? below.size() : end + 1;
    }
    ASSERT_NE(nullptr, node) << "no node for " << testing::PrintToString(below);
    EXPECT_NE(nullptr, Child(Child(node, L"inner"), L"c.bin")) << "with its subtree";
    const std::vector<std::string> events = Events(record);
    // Compares the full list, so an additional event or a different order fails as well. It covers
    // the three openings of the picker, of which one ended with OK.
    EXPECT_EQ((std::vector<std::string> {"Qvt80_046", "Qvt80_047", "Qvt80_010", "Qvt80_040"}), events);
}

TEST(NewArchiveFileList, UnreachableDriveRootsAreLeftOut)
{
    Scene scene(L"FileListDrives");
    Tree tree;
    // A letter the prefix maps to nothing.
    std::wstring missing;
    // Stops at the first letter without a drive, because the loop's condition also requires
    // `missing` to be still empty.
    for (wchar_t letter = L'Q'; letter <= L'Y' && missing.empty(); ++letter) {
        const std::wstring root = std::wstring(1, letter) + L":\\";
        if (::GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR)
            missing = root;
    }
    ASSERT_FALSE(missing.empty());
    // `answer` is the button pressed in the message and `rows` what the list must hold afterwards.
    // No gives up the whole addition, a.txt included; Yes leaves out the drive alone and adds
    // a.txt. When nothing but the missing drive was picked, there is no choice and the message has
    // just OK.
    const struct {
        const wchar_t* what;
        std::vector<std::wstring> picked;
        UINT message;
        int answer;
        int rows;
    } cases[] = {
        {L"beside another path, No", {missing, tree.a}, IDS_NA_DRIVES_MISSING_SOME, IDNO, 0},
        {L"beside another path, Yes", {missing, tree.a}, IDS_NA_DRIVES_MISSING_SOME, IDYES, 1},
        {L"alone", {missing}, IDS_NA_DRIVES_MISSING_ALL, IDOK, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Handed over while the dialog runs, as the picker's OK does.
        PickingDialog shown(nullptr);
        shown.archivePath = (tree.folder / L"x.zip").c_str();
        // Filled before the dialog runs, since the hand-over message carries no paths of its own.
        shown.picked = c.picked;
        std::wstring message;
        RunDriven(nullptr, [&] { return shown.DoModal(); }, [&](HWND window) {
            ::PostMessageW(window, PickingDialog::kHandOver, 0, 0);
            // The text is kept and compared after the dialog has closed, so a wrong text does not
            // stop the dialog from being closed properly.
            message = AnswerMessageBox(window, c.answer);
            EXPECT_TRUE(WaitForRows(window, c.rows));
            Click(window, IDCANCEL);
        });
        EXPECT_EQ(Text(c.message), message);
    }
}

TEST(NewArchiveFileListResources, TheListsAndContinuesTextsInBothLanguages)
{
    const UINT ids[] = {IDS_NA_CANNOT_PLACE, IDS_NA_VERB_ADD, IDS_NA_VERB_MOVE, IDS_NA_VERB_COPY, IDS_NA_VERB_CREATE,
        IDS_NA_VERB_RENAME, IDS_NA_DRIVES_MISSING_SOME, IDS_NA_DRIVES_MISSING_ALL, IDS_NA_ASK_DELETE, IDS_NA_CONFIRM,
        IDS_NA_NEW_FOLDER_NAME, IDS_NA_NAME_EXISTS, IDS_NA_PASTE_SAME_FOLDER, IDS_NA_PASTE_SUB_FOLDER,
        IDS_NA_ADD_FILES_FIRST, IDS_NA_ENTER_LOCATION, IDS_NA_ADDED_SIZE_TOO_LARGE, IDS_NA_SIZE_NEEDS_KOB,
        IDS_NA_TOO_MANY_FILES, IDS_NA_FILE_COUNT_NEEDS_KOB, IDS_NA_SPLIT_NEEDS_KOB, IDS_NA_ENCRYPTION_NEEDS_KOB,
        IDS_NA_UNICODE_ENCODING, IDS_NA_ENCODING_MISMATCH, IDS_WRONG_FILENAME, IDS_FILENAME_TOO_LONG,
        IDS_ENTER_ARCHIVE_NAME, IDS_RESULT_DISK_FULL, IDS_SPLIT_SIZE_REQUIRED, IDS_SPLIT_MAXIMUM, IDS_SPLIT_MINIMUM,
        IDS_RESULT_INVALID_FILE, IDS_ASK_OVERWRITE_EXISTING, IDS_SAVE_AS, IDS_FILTER_ALL_FILES};
    for (const LANGID language : {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN)}) {
        Base::SetResourceLanguage(language);
        for (const UINT id : ids)
            EXPECT_FALSE(Base::LoadResourceText(id).empty()) << "string " << id << ", language " << language;
    }
    // The loop ends with Korean, and the sentence compared next is English.
    Base::SetResourceLanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    // The name is the first argument and the verb the second, yet the sentence has the verb first.
    // The text therefore picks its arguments by number, and a translation can order them as its
    // grammar needs.
    EXPECT_EQ(L"Cannot Move top. \nEntered name is invalid or too long. Please use different name.",
        FormatMessageArgs(Text(IDS_NA_CANNOT_PLACE).c_str(), L"top", Text(IDS_NA_VERB_MOVE).c_str()));
}

// The list, the picker and the list's messages, in the run's language.
TEST(NewArchiveFileListScreenshot, ListPickerAndMessages)
{
    Scene scene(L"FileListShots");
    // Switched on so that the picture of the picker shows one box ticked and one not.
    scene.TheSettings().Manager().SetBool(Option::OpenDialogIncSubFolders, 1);
    Tree tree;
    wchar_t previous[MAX_PATH] {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ::SetCurrentDirectoryW(tree.folder.Path().c_str());
    NewArchiveDlg dialog(nullptr);
    dialog.archivePath = (tree.folder / L"x.zip").c_str();
    dialog.initialPaths = tree.All();
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        if (!ReadyWithRows(window, 4))
            return;
        SelectRows(window, {L"a.txt"});
        DialogTest::Photograph(window, L"NewArchiveDlg-list");
        Click(window, IDC_NA_ADD_FILES);
        HWND frame = DialogTest::WaitForMessageBoxOver(window);
        WaitUntil([&] { return ::GetDlgItem(frame, IDC_PICKER_SUBFOLDERS) != nullptr; }, 10000);
        DialogTest::Photograph(frame, L"NewArchiveDlg-picker");
        ::PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
        WaitUntil([&] { return !::IsWindow(frame); }, 20000);
        Command(window, ID_NA_DELETE);
        DialogTest::Photograph(DialogTest::WaitForMessageBoxOver(window), L"NewArchiveDlg-delete-question");
        // No keeps a.txt in the list, and the rename that follows needs it.
        AnswerMessageBox(window, IDNO);
        Rename(window, L"a.txt", L"B.TXT");
        DialogTest::Photograph(DialogTest::WaitForMessageBoxOver(window), L"NewArchiveDlg-name-exists");
        AnswerMessageBox(window, IDOK);
        SelectRows(window, {L"top"});
        Command(window, ID_NA_CUT);
        Settle(window);
        DoubleClickRow(window, RowNamed(window, L"top"));
        // Used purely as a wait; Paste must not be posted before the folder is open. Pasting top
        // into itself then brings the message to be photographed.
        ShowsRows(window, {L"..", L"inner"});
        Command(window, ID_NA_PASTE);
        DialogTest::Photograph(DialogTest::WaitForMessageBoxOver(window), L"NewArchiveDlg-paste-refused");
        AnswerMessageBox(window, IDOK);
        Click(window, IDCANCEL);
    });
    ::SetCurrentDirectoryW(previous);
}

// Run by NewArchiveFileListDpi in a child process started at the DPI: the
// list with its rows and the picker with its two boxes.
TEST(NewArchiveFileListDpiChild, ListAndPicker)
{
    // 0 means that this process was not started by the DPI test. In an ordinary run the test is
    // skipped, because the DPI would not be the one to be checked.
    const int dpi = ChildDpi();
    if (dpi == 0)
        GTEST_SKIP() << "runs in the child process of NewArchiveFileListDpi";
    Scene scene(L"FileListDpi");
    scene.TheSettings().Manager().SetBool(Option::OpenDialogIncSubFolders, 1);
    Tree tree;
    wchar_t previous[MAX_PATH] {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ::SetCurrentDirectoryW(tree.folder.Path().c_str());
    NewArchiveDlg dialog(nullptr);
    dialog.archivePath = (tree.folder / L"x.zip").c_str();
    dialog.initialPaths = tree.All();
    RunDriven(nullptr, [&] { return dialog.DoModal(); }, [&](HWND window) {
        if (!ReadyWithRows(window, 4))
            return;
        SelectRows(window, {L"a.txt"});
        // The DPI is part of the picture's name, so runs at different settings do not overwrite
        // one another.
        DialogTest::Photograph(window, L"NewArchiveDlg-list-" + std::to_wstring(dpi) + L"dpi");
        Click(window, IDC_NA_ADD_FILES);
        HWND frame = DialogTest::WaitForMessageBoxOver(window);
        ASSERT_NE(nullptr, frame);
        WaitUntil([&] { return ::GetDlgItem(frame, IDC_PICKER_SUBFOLDERS) != nullptr; }, 10000);
        // The boxes' texts fit their boxes at this DPI.
        for (const int box : {IDC_PICKER_SUBFOLDERS, IDC_PICKER_UPPER_PATHS}) {
            const HWND control = ::GetDlgItem(frame, box);
            RECT rect {};
            ::GetClientRect(control, &rect);
            const HDC dc = ::GetDC(control);
            // A fresh device context holds the system font, so the control's own font must be
            // selected or the width measured would be that of other letters. The old font goes
            // back in before the context is released.
            const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
            RECT needed {};
            const std::wstring text = TextOf(control);
            ::DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_SINGLELINE);
            ::SelectObject(dc, old);
            ::ReleaseDC(control, dc);
            // DT_CALCRECT draws nothing and sets `right` to the width of the text. The check
            // mark's width is added because the square takes up part of the control: a text of 180
            // with a mark of 22 needs a box at least 202 wide.
            EXPECT_LE(needed.right + ::GetSystemMetrics(SM_CXMENUCHECK), rect.right) << box;
        }
        DialogTest::Photograph(frame, L"NewArchiveDlg-picker-" + std::to_wstring(dpi) + L"dpi");
        ::PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
        WaitUntil([&] { return !::IsWindow(frame); }, 20000);
        Click(window, IDCANCEL);
    });
    ::SetCurrentDirectoryW(previous);
}

TEST(NewArchiveFileListDpi, At144DotsPerInch)
{
    // 144 is one and a half times the usual 96 DPI. The filter picks just the child test, so the
    // new process does not run this test again and start further processes. A result of 0 means
    // that the child's checks passed.
    EXPECT_EQ(0u, RunSelfAtDpi(144, L"NewArchiveFileListDpiChild.*"));
}

} // namespace
