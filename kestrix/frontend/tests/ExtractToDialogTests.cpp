// The extract-to dialog over the system's namespace tree: the path box and
// the tree following each other, the Documents redirect, the kept size, the
// safe-folder mode, New Folder and the rename of a new folder in place.

#include "kestrix/frontend/ExtractToDialog.h"

#include "platform/tests/DialogDriver.h"
#include "platform/tests/DialogTestSetup.h"
#include "ScratchProductKey.h"
#include "kestrix/frontend/KestrixSettings.h"
#include "resources/kestrix/DialogIds.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <shlobj.h>

#include <atomic>

namespace {

using namespace KestrixTest;
using namespace MektoTest;

CDialogTestApp theApp;
DialogEnvironment environment;

constexpr wchar_t kCaption[] = L"Extract Fast";
// The derived message map is searched before the dialog's own, so this value must stay clear of
// the WM_APP messages that CExtractToDlg2 handles, or the probe would swallow them.
constexpr UINT WM_TEST_SETTLE = WM_APP + 7;

// Counts settle markers. A marker goes round the queue a few times before it
// counts, so whatever was posted before it (and what that posted in turn) has
// been handled once the count moves.
class CProbeDialog : public CExtractToDlg2 {
public:
    using CExtractToDlg2::CExtractToDlg2;
    // Raised by the message handler and polled by Settle while the dialog is running its own
    // message loop.
    std::atomic<int> settled {0};

protected:
    // A marker posted with 4 is handled five times, with hops 4, 3, 2, 1 and 0, and the count
    // moves on the last pass. Each repost goes to the back of the queue, so messages posted by
    // other handlers during one pass are handled before the next.
    LRESULT OnSettle(WPARAM hops, LPARAM)
    {
        if (hops > 0)
            PostMessage(WM_TEST_SETTLE, hops - 1, 0);
        else
            ++settled;
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

// Naming CExtractToDlg2 as the base keeps its handlers in reach; messages other than the marker go
// on to them.
BEGIN_MESSAGE_MAP(CProbeDialog, CExtractToDlg2)
    ON_MESSAGE(WM_TEST_SETTLE, &CProbeDialog::OnSettle)
END_MESSAGE_MAP()

void Settle(CProbeDialog& dialog, HWND window)
{
    // The count must be read before the marker is posted. Read afterwards, it could already
    // include this marker, and the wait would see no change.
    const int before = dialog.settled;
    ::PostMessageW(window, WM_TEST_SETTLE, 4, 0);
    WaitUntil([&] { return dialog.settled != before; });
}

// The buffer starts zeroed, so a failed query gives an empty string. Labels are cut at 259
// characters plus the terminator.
std::wstring TreeItemText(HWND tree, HTREEITEM item)
{
    wchar_t text[260] {};
    TVITEMW data {};
    data.mask = TVIF_TEXT;
    data.hItem = item;
    data.pszText = text;
    data.cchTextMax = 260;
    ::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data));
    return text;
}

// Gives an empty string when nothing is selected, so callers can poll it while the tree is still
// filling.
std::wstring SelectedText(HWND tree)
{
    const auto item = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    return item ? TreeItemText(tree, item) : std::wstring();
}

// Trailing separators go first, so "C:\Docs\Typed\" gives "Typed". Without any separator
// find_last_of returns npos, npos + 1 wraps to 0, and the whole text is returned.
std::wstring LastComponent(std::wstring path)
{
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();
    return path.substr(path.find_last_of(L'\\') + 1);
}

// Googletest builds a new fixture for each test, so the folders are made before and removed after
// every one of them. The process id in the name keeps test processes running side by side out of
// each other's folder.
class ExtractToDialogTest : public ::testing::Test {
protected:
    // The folders live in Documents: the tree does not follow the test
    // prefix's temporary folder, and a destination there opens Documents.
    ExtractToDialogTest()
    {
        // Stays null if the lookup fails; the path then starts at "C:", and CoTaskMemFree accepts
        // null. SHCreateDirectoryExW makes missing parents too, so creating "Typed" also creates
        // the destination itself.
        wchar_t* documents = nullptr;
        ::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &documents);
        options_.destination = std::wstring(documents ? documents : L"C:") + L"\\Kestrix dialog test " +
                               std::to_wstring(::GetCurrentProcessId());
        ::CoTaskMemFree(documents);
        ::SHCreateDirectoryExW(nullptr, (options_.destination + L"\\Typed").c_str(), nullptr);
        ::SHCreateDirectoryExW(nullptr, (options_.destination + L"\\Report 2026").c_str(), nullptr);
    }
    // RemoveDirectoryW removes only empty folders, so the two children have to go before their
    // parent.
    ~ExtractToDialogTest() override
    {
        ::RemoveDirectoryW((options_.destination + L"\\Typed").c_str());
        ::RemoveDirectoryW((options_.destination + L"\\Report 2026").c_str());
        ::RemoveDirectoryW(options_.destination.c_str());
    }

    // Opens the dialog, waits until the tree shows the starting folder, runs
    // the steps and cancels.
    INT_PTR Run(CProbeDialog& dialog, const std::function<void(HWND window, HWND tree)>& steps,
                const wchar_t* caption = kCaption)
    {
        // DoModal blocks until the dialog closes, so the steps must end with a click that closes
        // it; its result is what the tests compare with IDOK or IDCANCEL.
        return RunDriven(caption, [&] { return dialog.DoModal(); }, [&](HWND window) {
            HWND tree = nullptr;
            // This waits for the inner tree view to exist, not for a selection in it; steps that
            // need the starting folder wait for that themselves. A failed ASSERT leaves just this
            // lambda, so the steps are skipped while the test body carries on.
            ASSERT_TRUE(WaitUntil([&] { return (tree = dialog.m_tree.GetTreeView()) != nullptr; }));
            steps(window, tree);
        });
    }

    // Declared before options_, so it exists before the constructor body runs and is destroyed
    // after the destructor body has finished.
    ScratchProductKey key_;
    // Tests adjust this before building the dialog and derive the expected paths from it; what the
    // user chose is read from the dialog's GetOptions() instead.
    ExtractJobOptions options_;
};

TEST_F(ExtractToDialogTest, TheTreeFollowsTypedPathsAndTheBoxFollowsTheTree)
{
    CProbeDialog dialog(options_);
    // The steps only collect values here; the comparisons follow once the dialog has closed.
    std::wstring opened, typedShown, typedText, missingShown, missingText, clickedText, secondClickText,
        thirdClickText;
    // Both flags start as the opposite of what is expected, so steps that never ran cannot pass.
    bool okAfterVirtual = true, okAfterFolder = false;
    const INT_PTR result = Run(dialog, [&](HWND window, HWND tree) {
        const std::wstring start = LastComponent(options_.destination);
        WaitUntil([&] { return SelectedText(tree) == start; });
        Settle(dialog, window);
        opened = SelectedText(tree);

        // An existing folder typed with a trailing separator: the tree moves,
        // the text stays as typed.
        const std::wstring typed = options_.destination + L"\\Typed\\";
        ::SetDlgItemTextW(window, IDC_KX_NAME, typed.c_str());
        // The wait sees the tree move; Settle then lets the follow-up messages run, so a selection
        // change that wrote its own path back into the box would show in typedText as a lost
        // trailing separator.
        WaitUntil([&] { return SelectedText(tree) == L"Typed"; });
        Settle(dialog, window);
        typedShown = SelectedText(tree);
        typedText = ItemText(window, IDC_KX_NAME);

        // A path that does not exist leaves the tree alone.
        ::SetDlgItemTextW(window, IDC_KX_NAME, (options_.destination + L"\\No Such Folder").c_str());
        // Nothing is meant to change here, so there is no condition to wait for. Settle gives a
        // wrong reaction the time to show before the selection is read.
        Settle(dialog, window);
        missingShown = SelectedText(tree);
        missingText = ItemText(window, IDC_KX_NAME);

        // A folder without a file-system path (the computer) disables OK.
        ::SetDlgItemTextW(window, IDC_KX_NAME, L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
        Settle(dialog, window);
        okAfterVirtual = ::IsWindowEnabled(::GetDlgItem(window, IDOK)) != FALSE;

        // A selection made in the tree itself fills the box.
        const auto report = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        // The item is only checked for null: the tree must still have a selection after the
        // computer was typed into the box.
        ASSERT_NE(nullptr, report);
        ::SetDlgItemTextW(window, IDC_KX_NAME, (options_.destination + L"\\Typed").c_str());
        // Returns to a known item, whose handle serves as the target of a later click.
        WaitUntil([&] { return SelectedText(tree) == L"Typed"; });
        Settle(dialog, window);
        const auto typedItem = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        // There is no lookup by name in a tree view, so the sibling is found by going up to the
        // parent and along its children until the label matches, case included.
        const auto parent = reinterpret_cast<HTREEITEM>(
            ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(typedItem)));
        HTREEITEM child = reinterpret_cast<HTREEITEM>(
            ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
        while (child && TreeItemText(tree, child) != L"Report 2026")
            child = reinterpret_cast<HTREEITEM>(
                ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)));
        ASSERT_NE(nullptr, child);
        ::SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(child));
        // Selecting through TVGN_CARET makes the tree send its selection notifications, as a click
        // would. The results are stored in the order secondClickText, thirdClickText, clickedText:
        // Report 2026, Typed, Report 2026.
        Settle(dialog, window);
        secondClickText = ItemText(window, IDC_KX_NAME);
        // A second click right after the first is followed too.
        ::SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(typedItem));
        Settle(dialog, window);
        thirdClickText = ItemText(window, IDC_KX_NAME);
        ::SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(child));
        Settle(dialog, window);
        clickedText = ItemText(window, IDC_KX_NAME);
        // OK was disabled by the computer entry, so this also shows that a real folder enables it
        // again.
        okAfterFolder = ::IsWindowEnabled(::GetDlgItem(window, IDOK)) != FALSE;
        Hold();
        Click(window, IDOK);
    });
    EXPECT_EQ(LastComponent(options_.destination), opened);
    EXPECT_EQ(L"Typed", typedShown);
    EXPECT_EQ(options_.destination + L"\\Typed\\", typedText);
    EXPECT_EQ(L"Typed", missingShown);
    EXPECT_EQ(options_.destination + L"\\No Such Folder", missingText);
    EXPECT_FALSE(okAfterVirtual);
    EXPECT_EQ(options_.destination + L"\\Report 2026", secondClickText);
    EXPECT_EQ(options_.destination + L"\\Typed", thirdClickText);
    EXPECT_EQ(options_.destination + L"\\Report 2026", clickedText);
    EXPECT_TRUE(okAfterFolder);
    EXPECT_EQ(IDOK, result);
    // OK must store the folder last selected in the tree, not the one the dialog was opened with.
    EXPECT_EQ(options_.destination + L"\\Report 2026", dialog.GetOptions().destination);
}

TEST_F(ExtractToDialogTest, ADestinationInTheTemporaryFolderOpensAtDocuments)
{
    wchar_t temp[MAX_PATH] {};
    ::GetTempPathW(MAX_PATH, temp);
    // GetTempPathW returns a path ending in a backslash, so the name is appended directly. The
    // test does not create this folder.
    options_.destination = std::wstring(temp) + L"Mail Attachments";
    wchar_t* documents = nullptr;
    ASSERT_HRESULT_SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &documents));
    const std::wstring expected = documents;
    ::CoTaskMemFree(documents);

    CProbeDialog dialog(options_);
    std::wstring shown;
    Run(dialog, [&](HWND window, HWND) {
        // Read as soon as the tree view exists, without Settle, so the redirected path must
        // already be in the box by then.
        shown = ItemText(window, IDC_KX_NAME);
        Click(window, IDCANCEL);
    });
    EXPECT_EQ(expected, shown);
}

TEST_F(ExtractToDialogTest, SafeFolderModeForcesTheCreateFolderBox)
{
    // The box is asked to be off, so a tick can only come from the protection mode.
    options_.protection = 1;
    options_.createFolder = 0;
    CProbeDialog dialog(options_);
    bool ticked = false, enabled = true;
    // This mode has another caption, which has to be passed along for the driver to find the
    // window.
    const INT_PTR result = Run(
        dialog,
        [&](HWND window, HWND) {
            ticked = IsChecked(window, IDC_KX_CREATE_FOLDER);
            enabled = ::IsWindowEnabled(::GetDlgItem(window, IDC_KX_CREATE_FOLDER)) != FALSE;
            Hold();
            Click(window, IDCANCEL);
        },
        L"Extract to Safe Folder");
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_TRUE(ticked);
    EXPECT_FALSE(enabled);
}

TEST_F(ExtractToDialogTest, TheSavedSizeIsUsedOnlyWhenItFitsAndNeverBelowTheTemplate)
{
    SIZE initial {};
    MINMAXINFO limits {};
    {
        // The size of this first run is the base for the cases below. It has to equal the minimum
        // track size, which shows that the dialog opened at its smallest.
        CProbeDialog dialog(options_);
        Run(dialog, [&](HWND window, HWND) {
            RECT rect {};
            ::GetWindowRect(window, &rect);
            initial = {rect.right - rect.left, rect.bottom - rect.top};
            ::SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
            Click(window, IDCANCEL);
        });
    }
    EXPECT_EQ(initial.cx, limits.ptMinTrackSize.x);
    EXPECT_EQ(initial.cy, limits.ptMinTrackSize.y);
    // The dialog was cancelled, so the size is kept on Cancel too. The default of 0 makes a
    // missing value fail.
    EXPECT_EQ(static_cast<DWORD>(initial.cx), GetProfileNumber(L"ExtractToDlg", L"Width", 0));
    EXPECT_EQ(static_cast<DWORD>(initial.cy), GetProfileNumber(L"ExtractToDlg", L"Height", 0));

    struct Case {
        LONG width, height;
        LONG expectedWidth, expectedHeight;
    };
    // With an initial size of 400 by 300, a saved 460 by 340 is used as it is, 100 by 80 becomes
    // 400 by 300, and 460 by 80 becomes 460 by 300, since width and height are raised separately.
    // The first case needs a work area with room for the extra 60 and 40, the second one smaller
    // than 5000 by 5000.
    const Case cases[] = {
        {initial.cx + 60, initial.cy + 40, initial.cx + 60, initial.cy + 40}, // fits: used
        {5000, 5000, initial.cx, initial.cy},                                 // larger than the work area: ignored
        {100, 80, initial.cx, initial.cy},                                    // smaller: raised to the template's
        {initial.cx + 60, 80, initial.cx + 60, initial.cy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Both values are written in every round, because closing the previous dialog saved its
        // own size over them.
        SetProfileNumber(L"ExtractToDlg", L"Width", static_cast<DWORD>(c.width));
        SetProfileNumber(L"ExtractToDlg", L"Height", static_cast<DWORD>(c.height));
        CProbeDialog dialog(options_);
        SIZE size {};
        Run(dialog, [&](HWND window, HWND) {
            RECT rect {};
            ::GetWindowRect(window, &rect);
            size = {rect.right - rect.left, rect.bottom - rect.top};
            Hold();
            Click(window, IDCANCEL);
        });
        EXPECT_EQ(c.expectedWidth, size.cx);
        EXPECT_EQ(c.expectedHeight, size.cy);
    }
}

TEST_F(ExtractToDialogTest, NewFolderFailsCleanlyUnderWineAndANewFolderIsRenamedInPlaceByItsExactName)
{
    CProbeDialog dialog(options_);
    std::wstring message;
    bool usable = false;
    // Starts non-null, so the null expected later proves that the tree was really asked for its
    // edit control.
    HWND editAfterCaseOnly = reinterpret_cast<HWND>(1);
    std::wstring editedText;
    const INT_PTR result = Run(dialog, [&](HWND window, HWND tree) {
        const std::wstring start = LastComponent(options_.destination);
        WaitUntil([&] { return SelectedText(tree) == start; });
        Settle(dialog, window);

        Click(window, IDC_KX_NEW_FOLDER);
        // If no box appears, message stays empty and the expectation after the run reports it.
        const HWND box = WaitForDialog(nullptr, window);
        if (box) {
            message = MessageTextOf(box);
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
            // A modal box keeps its owner disabled, so the box must be gone before the dialog is
            // checked for being usable again.
            WaitUntil([&] { return !::IsWindow(box); });
        }
        usable = ::IsWindowEnabled(window) && ::IsWindowVisible(window);

        // The shell's report of a new folder, as PostNewItem would hand it over.
        const HWND control = dialog.m_tree.GetSafeHwnd();
        // The children of the selected folder may arrive after the selection itself. Without this
        // wait, a missing edit could just mean that the item was not there yet.
        WaitUntil([&] {
            const auto selected = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
            auto child = reinterpret_cast<HTREEITEM>(
                ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(selected)));
            while (child && TreeItemText(tree, child) != L"Report 2026")
                child = reinterpret_cast<HTREEITEM>(
                    ::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)));
            return child != nullptr;
        });
        // Ownership goes with the posted message: the test does not delete the object or touch it
        // again.
        auto* caseOnly = new _NEW_ITEM_POST_INFO;
        // Differs from the folder "Report 2026" only in the case of its first letter, and must not
        // start an edit.
        caseOnly->newName = L"report 2026";
        ::PostMessageW(control, WM_KX_TREE_RENAME_NEW_ITEM, 0, reinterpret_cast<LPARAM>(caseOnly));
        Settle(dialog, window);
        editAfterCaseOnly = reinterpret_cast<HWND>(::SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0));

        // A label edit ends as soon as its window loses the focus, and a
        // window of another test running beside this one can take it; so the
        // exact name is handed over again until its edit is seen.
        for (int attempt = 0; attempt < 20 && editedText.empty(); ++attempt) {
            ::SetForegroundWindow(window);
            // Each attempt needs a new object, as the previous one was given away with its
            // message.
            auto* exact = new _NEW_ITEM_POST_INFO;
            exact->newName = L"Report 2026";
            ::PostMessageW(control, WM_KX_TREE_RENAME_NEW_ITEM, 0, reinterpret_cast<LPARAM>(exact));
            Settle(dialog, window);
            const HWND edit = reinterpret_cast<HWND>(::SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0));
            editedText = edit ? TextOf(edit) : std::wstring();
        }
        // TRUE makes TVM_ENDEDITLABELNOW cancel the edit, so the folder keeps the name that the
        // destructor removes it by.
        Hold();
        ::SendMessageW(tree, TVM_ENDEDITLABELNOW, TRUE, 0);
        Click(window, IDCANCEL);
    });
    EXPECT_FALSE(message.empty()) << "the failed operation is reported";
    EXPECT_TRUE(usable);
    EXPECT_EQ(IDCANCEL, result);
    EXPECT_EQ(nullptr, editAfterCaseOnly);
    EXPECT_EQ(L"Report 2026", editedText);

    // Nothing but the two folders the test made.
    int entries = 0;
    WIN32_FIND_DATAW found {};
    HANDLE search = ::FindFirstFileW((options_.destination + L"\\*").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    // FindFirstFileW has already delivered the first entry, so it is counted before the next one
    // is fetched. With "." and ".." skipped, Typed and Report 2026 make 2; a folder left behind by
    // New Folder would make 3.
    do {
        if (wcscmp(found.cFileName, L".") && wcscmp(found.cFileName, L".."))
            ++entries;
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    EXPECT_EQ(2, entries);
}

TEST(ShellTreeCallback, AnswersItsThreeInterfacesAndShowsOnlyFileSystemAncestors)
{
    // No window is created for this control, which is what the pending item check further down
    // relies on.
    CMektoShellTreeCtrl2 control;
    auto* callback = new CMektoShellTreeControlCallback(&control);
    // The test's own reference, given back by the last Release.
    callback->AddRef();
    IUnknown* unknown = nullptr;
    ASSERT_HRESULT_SUCCEEDED(callback->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    for (const IID& id : {IID_INameSpaceTreeControlEvents, IID_IFileOperationProgressSink, IID_IShellItemFilter}) {
        IUnknown* object = nullptr;
        EXPECT_HRESULT_SUCCEEDED(callback->QueryInterface(id, reinterpret_cast<void**>(&object)));
        // Each interface may have its own pointer within the object, so the pointers are not
        // compared directly. COM requires IUnknown to be the same whichever interface it is asked
        // through.
        IUnknown* identity = nullptr;
        object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        EXPECT_EQ(unknown, identity);
        identity->Release();
        object->Release();
    }
    // Starts non-null, to show that a refused query clears the output pointer.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, callback->QueryInterface(IID_IDispatch, &other));
    EXPECT_EQ(nullptr, other);
    unknown->Release();

    IShellItem* desktop = nullptr;
    ASSERT_HRESULT_SUCCEEDED(::SHGetKnownFolderItem(FOLDERID_Desktop, KF_FLAG_DEFAULT, nullptr, IID_PPV_ARGS(&desktop)));
    // S_OK shows an item and S_FALSE hides it. Both are success codes, so the exact values are
    // compared.
    EXPECT_EQ(S_OK, callback->IncludeItem(desktop));
    desktop->Release();
    IShellItem* printers = nullptr;
    // Checked only where the system can resolve this item; otherwise the step is skipped.
    if (SUCCEEDED(::SHCreateItemFromParsingName(L"::{2227A280-3AEA-1069-A2DE-08002B30309D}", nullptr,
                                                IID_PPV_ARGS(&printers)))) {
        EXPECT_EQ(S_FALSE, callback->IncludeItem(printers)) << "printers lead to no folder";
        printers->Release();
    }

    // A reported new item that never reaches a window is freed with the callback.
    callback->PostNewItem(0, nullptr, L"New Folder", nullptr, FILE_ATTRIBUTE_DIRECTORY, S_OK, nullptr);
    // PostNewItem only keeps the report; the following OnItemAdded takes it up, even without an
    // item, and leaves nothing pending.
    EXPECT_TRUE(callback->HasPendingNewItem());
    EXPECT_EQ(S_OK, callback->OnItemAdded(nullptr, FALSE));
    EXPECT_FALSE(callback->HasPendingNewItem());
    // As with the refused interface, the output must come back null along with the error code.
    void* menu = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOTIMPL, callback->OnBeforeContextMenu(nullptr, IID_IContextMenu, &menu));
    EXPECT_EQ(nullptr, menu);
    callback->Release();
}

} // namespace
