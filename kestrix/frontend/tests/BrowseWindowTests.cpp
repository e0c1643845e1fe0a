// The browse window made through its own document template, as the
// application makes it when started without a request, and read through
// Win32: archives made by Debian's zip and 7z at test time.
#include <gtest/gtest.h>

#include "compat/afx/Afx.h"

#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/tests/DialogDriver.h"
#include "platform/tests/DialogTestSetup.h"
#include "ScratchProductKey.h"
#include "StringTableText.h"
#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/frontend/ArchiveDoc.h"
#include "kestrix/frontend/BrowseFrame.h"
#include "kestrix/frontend/BrowseViews.h"
#include "kestrix/frontend/BrowseWindow.h"
#include "kestrix/frontend/KestrixSettings.h"
#include "resources/kestrix/BrowseIds.h"
#include "resources/kestrix/DialogIds.h"

namespace {

// Drives a real browse window inside the test process and checks its tree, list, bars, stored
// settings and texts. The fixture registers the document template with the one application object,
// and each test then makes its window through the File New command and acts on it with commands,
// window messages and control reads. NewWindow, Open and Command empty the message queue before
// they return, so posted work has run by the time an assertion reads the result. A modal dialog
// blocks the call that raises it, so such tests give RunDriven one callback that triggers the
// dialog and another that answers it. Settings a window should start with have to be written
// before NewWindow.
constexpr wchar_t kAppName[] = L"KestrixBrowseTests";

// Ends the command route that starts at the frame: a WM_COMMAND that neither the views, the
// document nor the frame handles arrives here, which is how the Open and About tests reach their
// dialogs.
class CBrowseTestApp : public CWinApp {
public:
    CBrowseTestApp() : CWinApp(kAppName) {}

protected:
    afx_msg void OnAbout() { ShowKestrixAboutSheet(m_pMainWnd); }
    DECLARE_MESSAGE_MAP()
};

// CWinApp supplies the New and Open handlers but does not map them itself. Without the ID_FILE_NEW
// entry the command sent by NewWindow would make no frame.
BEGIN_MESSAGE_MAP(CBrowseTestApp, CWinApp)
    ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, &CWinApp::OnFileOpen)
    ON_COMMAND(ID_APP_ABOUT, &CBrowseTestApp::OnAbout)
END_MESSAGE_MAP()

CBrowseTestApp theApp;
MektoTest::DialogEnvironment g_environment;

// Builds the path without looking at the disk, which lets a test name a file that does not exist,
// such as missing.zip. MEKTO_BINARY_DIR has to be a wide string.
std::wstring Fixture(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\kestrix-browse\\" + name;
}

// Runs whatever is queued and returns without waiting, so work that arrives later is not covered.
// A WM_QUIT is taken out like any other message, so closing a main window in one test cannot end a
// message loop in the next.
void Pump()
{
    MSG message;
    // Each round stops when the queue is empty; the further rounds pick up messages that come in
    // just after that.
    for (int round = 0; round < 4; ++round) {
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

// A file that cannot be opened gives an empty string rather than an error. Binary mode keeps line
// ends as they are, so two reads can be compared byte for byte.
std::string ReadBytes(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns an empty vector when the value is missing or larger than the 256-byte buffer. The type
// is written only on success, so the caller has to initialise it.
std::vector<std::uint8_t> ReadBinaryValue(const std::wstring& key, const wchar_t* name, DWORD* type = nullptr)
{
    BYTE data[256] {};
    DWORD size = sizeof(data);
    DWORD kind = 0;
    // RRF_RT_ANY lets a value of any registry type through, which leaves it to the caller to check
    // that the type is REG_BINARY.
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_ANY, &kind, data, &size) != ERROR_SUCCESS)
        return {};
    if (type)
        *type = kind;
    return std::vector<std::uint8_t>(data, data + size);
}

// Holds what the window tests share. SetUp makes no window: a test first writes the settings it
// needs and then calls NewWindow itself.
class BrowseWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object outlives the single tests, so the template is added once per
        // process. With a second one registered, File New would have two templates to choose from.
        static bool once = false;
        if (!once) {
            once = true;
            theApp.AddDocTemplate(CreateBrowseTemplate());
        }
        // The probe is static and would otherwise carry over from one test to the next.
        CMainFrame::SetExtractionRunningProbe(nullptr);
    }
    void TearDown() override
    {
        // Has to come before WM_CLOSE: a probe that still answers true makes the frame show a
        // message box and stay open, and nothing here would answer that box.
        CMainFrame::SetExtractionRunningProbe(nullptr);
        // A test may have closed its window already, so both the pointer and its handle are
        // checked before the message is sent.
        if (theApp.m_pMainWnd && theApp.m_pMainWnd->m_hWnd)
            theApp.m_pMainWnd->SendMessage(WM_CLOSE);
        Pump();
        theApp.m_pMainWnd = nullptr;
    }

    // File > New, as at start-up in browse mode.
    void NewWindow()
    {
        // Cleared first, so that a frame found here after the command is the one the command made.
        theApp.m_pMainWnd = nullptr;
        CWinApp* app = &theApp;
        app->OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr);
        frame = DYNAMIC_DOWNCAST(CMainFrame, theApp.m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        Pump();
    }
    // What File > Open does with the chosen file.
    bool Open(const std::wstring& path)
    {
        // OpenDocumentFile returns null on failure. The error box or password prompt is raised
        // inside this call, so a test that expects one has to wrap Open in RunDriven.
        const bool opened = theApp.OpenDocumentFile(path.c_str()) != nullptr;
        Pump();
        return opened;
    }
    void Command(UINT id)
    {
        // A zero high word and a zero LPARAM give the message the form a menu choice has.
        // SendMessage returns only after the handler has finished, including any modal dialog it
        // opened.
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        Pump();
    }
    // Ends the window in the middle of a test, so that a second one can start from what the first
    // stored. Both pointers are cleared because the frame object does not outlive its window;
    // TearDown then finds nothing left to close.
    void CloseWindow()
    {
        frame->SendMessage(WM_CLOSE);
        Pump();
        theApp.m_pMainWnd = nullptr;
        frame = nullptr;
    }

    // These accessors ask the frame anew on each call and use it unchecked, so NewWindow must have
    // succeeded first.
    CFileListView* List() const { return frame->GetListPane(); }
    CFolderTreeView* Tree() const { return frame->GetTreePane(); }
    // Gives null when the frame has no active document or one of another class.
    CArchiveDoc* Document() const { return dynamic_cast<CArchiveDoc*>(frame->GetActiveDocument()); }

    // Asks the header control itself, so the result is what the user sees, in column order, and
    // not what the settings say.
    std::vector<std::wstring> Headers() const
    {
        std::vector<std::wstring> texts;
        HWND header = List()->GetListCtrl().GetHeaderCtrl();
        const int count = static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[64] {};
            HDITEMW item {};
            item.mask = HDI_TEXT;
            item.pszText = text;
            // The count includes the terminating null, so a longer heading would be cut to 63
            // characters.
            item.cchTextMax = 64;
            ::SendMessageW(header, HDM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
            texts.emplace_back(text);
        }
        return texts;
    }
    // Takes the names from column 0 in the order shown, so comparing the whole vector checks the
    // sorting as well.
    std::vector<std::wstring> Rows() const
    {
        std::vector<std::wstring> names;
        CListCtrl& list = List()->GetListCtrl();
        for (int i = 0; i < list.GetItemCount(); ++i)
            names.emplace_back(list.GetItemText(i, 0).GetString());
        return names;
    }
    // The comparison is exact, including case. Returns -1 when no row has the name, and the first
    // one when several do.
    int Row(const std::wstring& name) const
    {
        const auto rows = Rows();
        const auto found = std::find(rows.begin(), rows.end(), name);
        return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
    }
    std::wstring Cell(const std::wstring& name, int column) const
    {
        const int row = Row(name);
        // A missing row gives a text of its own, so a check for an empty cell cannot pass just
        // because the row is not there.
        return row < 0 ? L"<no row>" : std::wstring(List()->GetListCtrl().GetItemText(row, column).GetString());
    }
    std::wstring SelectedRow() const
    {
        CListCtrl& list = List()->GetListCtrl();
        // Searching from -1 starts at the top, so with several rows selected the first one is
        // reported.
        const int row = list.GetNextItem(-1, LVNI_SELECTED);
        return row < 0 ? L"" : std::wstring(list.GetItemText(row, 0).GetString());
    }
    std::wstring TreeSelection() const
    {
        CTreeCtrl& tree = Tree()->GetTreeCtrl();
        HTREEITEM item = tree.GetSelectedItem();
        return item ? std::wstring(tree.GetItemText(item).GetString()) : L"";
    }
    // Reads only the items already inserted and expands nothing, so a level that has not been
    // filled yet gives an empty vector.
    std::vector<std::wstring> TreeChildren(HTREEITEM parent) const
    {
        std::vector<std::wstring> names;
        CTreeCtrl& tree = Tree()->GetTreeCtrl();
        for (HTREEITEM item = tree.GetChildItem(parent); item; item = tree.GetNextSiblingItem(item))
            names.emplace_back(tree.GetItemText(item).GetString());
        return names;
    }
    // A double click on a row, as the user makes it.
    void DoubleClick(const std::wstring& name)
    {
        const int row = Row(name);
        ASSERT_GE(row, 0) << "no row " << std::string(name.begin(), name.end());
        CRect rect;
        List()->GetListCtrl().GetItemRect(row, &rect, LVIR_LABEL);
        // Aims four pixels inside the label's left edge at half its height, in the list's client
        // coordinates, so the click hits the item itself.
        const LPARAM at = MAKELPARAM(rect.left + 4, rect.CenterPoint().y);
        // The control waits for the button's release after a press, so the
        // release is queued first.
        List()->PostMessage(WM_LBUTTONUP, 0, at);
        List()->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
        Pump();
        List()->PostMessage(WM_LBUTTONUP, 0, at);
        // Windows reports the second press of a double click as WM_LBUTTONDBLCLK in place of
        // another WM_LBUTTONDOWN, so the order is press, release, double click, release.
        List()->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        Pump();
    }
    void ActivateList()
    {
        // The active view is where commands are routed first, and it is the pane that
        // ID_KX_SWITCH_PANE moves away from.
        frame->SetActiveView(List());
        Pump();
    }
    // Saves the frame's picture when KX_BROWSE_SCREENSHOTS names a folder.
    void Screenshot(const wchar_t* name)
    {
        wchar_t folder[MAX_PATH] {};
        // The call returns 0 when the variable is not set, and an ordinary run then takes no
        // picture.
        if (!::GetEnvironmentVariableW(L"KX_BROWSE_SCREENSHOTS", folder, MAX_PATH))
            return;
        // The picture is copied from the screen, not from the window, so everything has to be
        // painted before the copy.
        frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE);
        Pump();
        CRect rect;
        frame->GetWindowRect(&rect);
        HDC screen = ::GetDC(nullptr);
        HDC memory = ::CreateCompatibleDC(screen);
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, rect.Width(), rect.Height());
        // The previous bitmap is kept so that it can be selected back before GetDIBits, which
        // requires that the bitmap it reads is not selected into a device context.
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        ::BitBlt(memory, 0, 0, rect.Width(), rect.Height(), screen, rect.left, rect.top, SRCCOPY);
        ::SelectObject(memory, old);
        // A positive height means the rows are stored from the bottom up, and 24 bits per pixel
        // need no colour table.
        BITMAPINFOHEADER info {sizeof(info), rect.Width(), rect.Height(), 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        // Bitmap rows are padded to a multiple of four bytes. A width of 101 needs 303 bytes, and
        // (303 + 3) & ~3 gives 304.
        const int stride = (rect.Width() * 3 + 3) & ~3;
        std::vector<char> pixels(static_cast<size_t>(stride) * rect.Height());
        ::GetDIBits(memory, bitmap, 0, rect.Height(), pixels.data(), reinterpret_cast<BITMAPINFO*>(&info),
                    DIB_RGB_COLORS);
        // 0x4D42 is stored low byte first and so reads as the letters BM. The pixels follow
        // directly after both headers, at offset 14 + 40 = 54.
        BITMAPFILEHEADER file {0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(info) + pixels.size()), 0,
                               0, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(info))};
        std::ofstream out((std::wstring(folder) + L"\\" + name + L".bmp").c_str(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(&file), sizeof(file));
        out.write(reinterpret_cast<const char*>(&info), sizeof(info));
        out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
        ::DeleteObject(bitmap);
        ::DeleteDC(memory);
        ::ReleaseDC(nullptr, screen);
    }

    // A member of the fixture, so it exists before SetUp and is destroyed only after TearDown.
    // Whatever a window writes while closing is therefore written while the key is still in place.
    KestrixTest::ScratchProductKey key;
    // Set by NewWindow and cleared by CloseWindow; the fixture does not own it. The helpers use it
    // without a null check.
    CMainFrame* frame = nullptr;
};

TEST_F(BrowseWindowTest, NewDocumentIsAnEmptyZipWithTheWindowsBarsAndPanes)
{
    NewWindow();
    CArchiveDoc* document = Document();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->GetRootFolder(), nullptr);
    EXPECT_TRUE(document->GetRootFolder()->Folders().empty());
    EXPECT_TRUE(document->GetRootFolder()->Files().empty());
    ASSERT_NE(document->GetArchiveFormat(), nullptr);
    EXPECT_EQ(document->GetArchiveFormat()->name, L"zip");
    EXPECT_EQ(List()->GetListCtrl().GetItemCount(), 0);
    // The single item is the root, which is present even in an empty archive.
    EXPECT_EQ(Tree()->GetTreeCtrl().GetCount(), 1u);

    EXPECT_TRUE(frame->m_wndToolBar.IsWindowVisible());
    // Separators count as items here, so this is not the number of buttons, and the index expected
    // for ID_KX_PREVIEW counts them too.
    EXPECT_EQ(frame->m_wndToolBar.GetCount(), 14);
    // A separator has the ID 0; this one follows the first three buttons.
    EXPECT_EQ(frame->m_wndToolBar.GetItemID(3), 0u);
    EXPECT_EQ(frame->m_wndToolBar.CommandToIndex(ID_KX_PREVIEW), 8);
    EXPECT_EQ(frame->m_wndStatusBar.GetCount(), 4);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(3), CString(L"SCRL"));
    CString title;
    frame->GetWindowText(title);
    EXPECT_NE(title.Find(L"Mekto"), -1);

    // The five interfaces, and the callbacks made once and kept.
    for (const GUID* id : {&IID_IArchiveDoc, &IID_IArchiveOpenDoc, &IID_IArchiveExtractDoc, &IID_IProgressDoc,
                           &IID_IFrameVisibilityDoc}) {
        void* facet = nullptr;
        EXPECT_EQ(document->QueryDocInterface(*id, &facet), S_OK);
        EXPECT_NE(facet, nullptr);
    }
    EXPECT_EQ(document->GetShowCommand(0), SW_SHOW);
    EXPECT_EQ(document->GetSetTargetInfo(), nullptr);
    EXPECT_EQ(document->GetArchiveInfo(), nullptr);
    EXPECT_EQ(document->GetPasswordOfItem(), document->GetOpenPassword());
    // Asking twice and comparing the pointers shows that the second call made no new object.
    EXPECT_EQ(document->GetItemInfo(), document->GetItemInfo());
    EXPECT_NE(document->GetSetItemText(), nullptr);
    document->ReleaseCallbacks();
}

TEST_F(BrowseWindowTest, ZipShowsItsTreeAndTheDefaultReportColumns)
{
    // The view type has to be stored before the window is made. Without it the window opens in
    // icon view, which shows no column headings.
    key.WriteDword(L"Kestrix\\FileListView", L"ViewType", LVS_REPORT);
    NewWindow();
    ASSERT_TRUE(Open(Fixture(L"browse.zip")));

    CTreeCtrl& tree = Tree()->GetTreeCtrl();
    HTREEITEM root = tree.GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::wstring(tree.GetItemText(root).GetString()), L"browse.zip");
    EXPECT_EQ(TreeChildren(root), (std::vector<std::wstring>{L"a", L"x"}));
    // Lower levels wait until they are first expanded.
    HTREEITEM a = tree.GetChildItem(root);
    EXPECT_EQ(tree.GetChildItem(a), nullptr);
    tree.Expand(a, TVE_EXPAND);
    EXPECT_EQ(TreeChildren(a), (std::vector<std::wstring>{L"b"}));

    EXPECT_EQ(List()->GetStyle() & LVS_TYPEMASK, static_cast<DWORD>(LVS_REPORT));
    EXPECT_EQ(Headers(), (std::vector<std::wstring>{L"Name", L"Type", L"Packed Size", L"Encrypted", L"Size", L"Rate",
                                                    L"Last Modified"}));
    // Folders first, then files, each by name.
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"a", L"x", L"empty.txt", L"odd.t\tx", L"secret.txt", L"top.bin"}));
    EXPECT_EQ(Cell(L"a", 1), L"Folder");
    // Only the name and the type are filled in for a folder; sizes, encryption, rate and time stay
    // empty.
    for (int column = 2; column <= 6; ++column)
        EXPECT_EQ(Cell(L"a", column), L"") << column;

    EXPECT_EQ(Cell(L"top.bin", 2), L"30 bytes");
    // X stands for an item that is not encrypted and O for one that is, as secret.txt shows below.
    EXPECT_EQ(Cell(L"top.bin", 3), L"X");
    EXPECT_EQ(Cell(L"top.bin", 4), L"120 bytes");
    // The rate is the packed size as a share of the full size: 30 * 100 / 120 = 25.
    EXPECT_EQ(Cell(L"top.bin", 5), L"25%");
    // The archive is made at test time, so the test checks that there is a time and not which one.
    EXPECT_FALSE(Cell(L"top.bin", 6).empty());
    // An empty file has a size of zero, and the rate is then given as 0% without a division.
    EXPECT_EQ(Cell(L"empty.txt", 5), L"0%");
    EXPECT_EQ(Cell(L"secret.txt", 3), L"O");
    EXPECT_FALSE(Cell(L"secret.txt", 1).empty());

    Screenshot(L"browse-report");
}

// Callback for EnumChildWindows that stores the first visible edit control through the pointer in
// param. The enumeration also goes into nested children, so an edit inside a combo box is found.
// When there is none, the caller's handle stays as it was.
BOOL CALLBACK FindEditChild(HWND child, LPARAM param)
{
    wchar_t className[16] {};
    ::GetClassNameW(child, className, 16);
    if (_wcsicmp(className, L"Edit") == 0 && ::IsWindowVisible(child)) {
        *reinterpret_cast<HWND*>(param) = child;
        // FALSE ends the enumeration, so a later edit control cannot replace the one found.
        return FALSE;
    }
    return TRUE;
}

TEST_F(BrowseWindowTest, FileOpenThroughTheOpenDialogShowsTheArchive)
{
    NewWindow();
    const std::wstring path = Fixture(L"browse.zip");
    // Command does not return until the dialog closes, so the second callback does the work in the
    // meantime. It sends the path, which is then in place before the posted IDOK is handled.
    MektoTest::RunDriven(L"Open", [&] { Command(ID_FILE_OPEN); return 0; }, [&](HWND dialog) {
        HWND edit = nullptr;
        // The dialog may be found before its controls exist, so the search is repeated until an
        // edit turns up or the limit is reached.
        MektoTest::WaitUntil([&] {
            ::EnumChildWindows(dialog, FindEditChild, reinterpret_cast<LPARAM>(&edit));
            return edit != nullptr;
        }, 10000);
        ASSERT_NE(edit, nullptr);
        ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    Pump();
    CTreeCtrl& tree = Tree()->GetTreeCtrl();
    EXPECT_EQ(std::wstring(tree.GetItemText(tree.GetRootItem()).GetString()), L"browse.zip");
    EXPECT_EQ(Row(L"top.bin") >= 0, true);
}

TEST_F(BrowseWindowTest, MovingThroughFoldersKeepsTreeAndListInStep)
{
    key.WriteDword(L"Kestrix\\FileListView", L"ViewType", LVS_REPORT);
    NewWindow();
    ASSERT_TRUE(Open(Fixture(L"browse.zip")));
    CArchiveDoc* document = Document();
    ASSERT_NE(document, nullptr);

    // A folder below a level never expanded selects its nearest shown ancestor.
    NKestrix::CZipItemFolder* b = document->FindFolderByPath(L"browse.zip\\a\\b");
    // Folder paths begin with the name of the root, which is the archive's file name.
    ASSERT_NE(b, nullptr);
    // The folder exists in the document but has no tree item yet, because a has not been expanded.
    EXPECT_EQ(Tree()->FindItem(L"browse.zip\\a\\b"), nullptr);
    Tree()->SendMessage(WM_KX_TREE_SELECT_FOLDER, 0, reinterpret_cast<LPARAM>(b));
    EXPECT_EQ(TreeSelection(), L"a");

    // Double-clicking a file row does nothing.
    Tree()->GetTreeCtrl().SelectItem(Tree()->GetTreeCtrl().GetRootItem());
    ActivateList();
    DoubleClick(L"top.bin");
    EXPECT_EQ(List()->GetCurrentFolder(), document->GetRootFolder().get());
    EXPECT_EQ(TreeSelection(), L"browse.zip");

    // Activating a folder row shows it and selects it in the tree.
    DoubleClick(L"a");
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"b", L"note.md"}));
    EXPECT_EQ(TreeSelection(), L"a");
    // b's level was never expanded in the tree: its nearest shown ancestor is selected.
    DoubleClick(L"b");
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"deep.txt"}));
    EXPECT_EQ(TreeSelection(), L"a");
    Command(ID_KX_GO_UP);
    CTreeCtrl& tree = Tree()->GetTreeCtrl();
    // Expanding a inserts the item for b, so the same double click that left a selected before now
    // selects b.
    tree.Expand(tree.GetSelectedItem(), TVE_EXPAND);
    DoubleClick(L"b");
    EXPECT_EQ(TreeSelection(), L"b");

    // Go Up from b shows a with b selected, and selects a in the tree.
    Command(ID_KX_GO_UP);
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"b", L"note.md"}));
    EXPECT_EQ(SelectedRow(), L"b");
    EXPECT_EQ(TreeSelection(), L"a");
    Command(ID_KX_GO_UP);
    EXPECT_EQ(SelectedRow(), L"a");
    EXPECT_EQ(TreeSelection(), L"browse.zip");
    // In the root it does nothing.
    Command(ID_KX_GO_UP);
    EXPECT_EQ(List()->GetCurrentFolder(), document->GetRootFolder().get());
    EXPECT_EQ(SelectedRow(), L"a");

    // A folder the user picks in the tree shows in the list.
    HTREEITEM x = tree.GetNextSiblingItem(tree.GetChildItem(tree.GetRootItem()));
    ASSERT_EQ(std::wstring(tree.GetItemText(x).GetString()), L"x");
    CRect rect;
    // TRUE asks for the rectangle of the text alone, so its centre lies on the label and not on
    // the empty part of the row.
    tree.GetItemRect(x, &rect, TRUE);
    const LPARAM at = MAKELPARAM(rect.CenterPoint().x, rect.CenterPoint().y);
    // As in DoubleClick, the release is queued before the press, because the control waits for it
    // while handling the press.
    Tree()->PostMessage(WM_LBUTTONUP, 0, at);
    Tree()->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    Pump();
    EXPECT_EQ(TreeSelection(), L"x");
    EXPECT_EQ(List()->GetCurrentFolder(), document->FindFolderByPath(L"browse.zip\\x"));
    EXPECT_TRUE(Rows().empty());

    // Tab switches between the panes, from either side.
    ActivateList();
    // The list was made active just before, so the first switch has to end in the tree and the
    // second back in the list.
    Command(ID_KX_SWITCH_PANE);
    EXPECT_EQ(frame->GetActiveView(), Tree());
    Command(ID_KX_SWITCH_PANE);
    EXPECT_EQ(frame->GetActiveView(), List());
    ACCEL keys[64] {};
    const int count = ::CopyAcceleratorTableW(frame->m_hAccelTable, keys, 64);
    // Comparing fVirt with FVIRTKEY alone accepts only a plain Tab; an entry with Shift, Ctrl or
    // Alt has further bits set.
    const auto tab = std::find_if(keys, keys + count, [](const ACCEL& k) { return k.key == VK_TAB && k.fVirt == FVIRTKEY; });
    ASSERT_NE(tab, keys + count);
    EXPECT_EQ(tab->cmd, ID_KX_SWITCH_PANE);

    // A folder pointer from a tree that was replaced since is refused.
    NKestrix::CZipItemFolder* stale = document->FindFolderByPath(L"browse.zip\\a");
    // The same archive is opened again, so the path of the folder is still valid and only the
    // pointer is out of date. A check by path would not tell the two apart.
    ASSERT_TRUE(Open(Fixture(L"browse.zip")));
    List()->SendMessage(WM_KX_LIST_SHOW_FOLDER, 0, reinterpret_cast<LPARAM>(stale));
    Tree()->SendMessage(WM_KX_TREE_SELECT_FOLDER, 0, reinterpret_cast<LPARAM>(stale));
    EXPECT_EQ(List()->GetCurrentFolder(), Document()->GetRootFolder().get());
}

TEST_F(BrowseWindowTest, AnArchiveThatCannotBeOpenedShowsItsErrorAndKeepsTheTree)
{
    NewWindow();
    ASSERT_TRUE(Open(Fixture(L"browse.zip")));
    // Read before the attempt and compared at the end of the test, to show that a failed open
    // writes nothing to the file.
    const std::string before = ReadBytes(Fixture(L"junk.zip"));

    std::wstring shown;
    // The message box is awaited under the application's name. Open returns only after the
    // callback has clicked OK.
    const bool opened = MektoTest::RunDriven(kAppName, [&] { return Open(Fixture(L"junk.zip")); }, [&](HWND box) {
        shown = MektoTest::MessageTextOf(box);
        MektoTest::Click(box, IDOK);
    });
    EXPECT_FALSE(opened);
    EXPECT_NE(shown.find(L"The compression format is unknown."), std::wstring::npos) << std::string(shown.begin(), shown.end());
    EXPECT_NE(shown.find(L"A0530082"), std::wstring::npos);
    // The literal does not fit a signed HRESULT, so the cast is needed for a comparison of like
    // types.
    EXPECT_EQ(Document()->GetOpenResult(), static_cast<HRESULT>(0xA0530082));
    // The failed open must leave the earlier archive in place everywhere: in the tree, the
    // document's folders, the list and the path name.
    EXPECT_EQ(std::wstring(Tree()->GetTreeCtrl().GetItemText(Tree()->GetTreeCtrl().GetRootItem()).GetString()),
              L"browse.zip");
    EXPECT_EQ(Document()->GetRootFolder()->name, L"browse.zip");
    EXPECT_EQ(Row(L"top.bin") >= 0, true);
    EXPECT_EQ(std::wstring(Document()->GetPathName().GetString()).find(L"browse.zip") != std::wstring::npos, true);

    // A file that is gone: the failure with its code.
    shown.clear();
    MektoTest::RunDriven(kAppName, [&] { return Open(Fixture(L"missing.zip")); }, [&](HWND box) {
        shown = MektoTest::MessageTextOf(box);
        MektoTest::Click(box, IDOK);
    });
    // Win32 errors turned into an HRESULT start with 8007; a file not found, error 2, becomes
    // 80070002. Only the prefix is checked, so another Win32 code would pass as well.
    EXPECT_NE(shown.find(L"(8007"), std::wstring::npos) << std::string(shown.begin(), shown.end());
    EXPECT_EQ(Document()->GetRootFolder()->name, L"browse.zip");
    EXPECT_EQ(ReadBytes(Fixture(L"junk.zip")), before);
}

TEST_F(BrowseWindowTest, SevenZipWithEncryptedNamesAsksForItsPasswordByName)
{
    NewWindow();
    std::wstring name;
    const bool opened = MektoTest::RunDriven(L"Input Password", [&] { return Open(Fixture(L"headers.7z")); },
                                               [&](HWND dialog) {
                                                   // The name is read before the click, since the
                                                   // dialog's controls are gone once OK has closed it.
                                                   name = MektoTest::ItemText(dialog, IDC_KX_NAME);
                                                   ::SetDlgItemTextW(dialog, IDC_KX_PASSWORD, L"secret");
                                                   MektoTest::Click(dialog, IDOK);
                                               });
    EXPECT_TRUE(opened);
    EXPECT_EQ(name, L"headers.7z");
    CTreeCtrl& tree = Tree()->GetTreeCtrl();
    EXPECT_EQ(std::wstring(tree.GetItemText(tree.GetRootItem()).GetString()), L"headers.7z");
    EXPECT_EQ(TreeChildren(tree.GetRootItem()), (std::vector<std::wstring>{L"a"}));
}

TEST_F(BrowseWindowTest, UpdateArchiveIsDisabledAndLeavesTheArchiveAsItWas)
{
    NewWindow();
    const std::wstring path = Fixture(L"browse.zip");
    const std::string before = ReadBytes(path);
    ASSERT_TRUE(Open(path));
    for (UINT id : {static_cast<UINT>(ID_FILE_SAVE), static_cast<UINT>(ID_FILE_SAVE_AS)}) {
        // Takes the place of a menu item: the update handler reached through OnCmdMsg records its
        // answer in it. A new one is made for each command, so no state carries over.
        CTestCmdUI state;
        state.m_nID = id;
        frame->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
        EXPECT_FALSE(state.m_bEnabled) << id;
        // The command is sent although it is disabled, and the comparison of bytes at the end
        // shows that nothing was written.
        Command(id);
    }
    // Calls the document directly, past menu and frame, so the refusal does not depend on the
    // disabled commands alone.
    EXPECT_FALSE(Document()->OnSaveDocument(path.c_str()));
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(BrowseWindowTest, StoredColumnListsThatCannotBeUsedFallBackToTheDefaultWrittenBack)
{
    // The value is a row of 16-bit numbers, low byte first: a count, then that many column ids.
    // Here 7 is followed by 0, 7, 11, 8, 2, 16 and 6, the ids behind the seven default headings
    // from Name to Last Modified.
    const std::vector<std::uint8_t> standard = {7, 0, 0, 0, 7, 0, 11, 0, 8, 0, 2, 0, 16, 0, 6, 0};
    const std::wstring section = key.Path() + L"\\Kestrix\\FileListView";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> stored; // empty: no value
        DWORD type;
        std::vector<std::wstring> headers;
        // Whether LoadColumnList is expected to replace the stored value with the default list.
        bool rewritten;
    } cases[] = {
        {"missing", {}, REG_BINARY, {}, true},
        {"id 17", {2, 0, 0, 0, 17, 0}, REG_BINARY, {}, true},
        {"count beyond its data", {5, 0, 0, 0, 1, 0}, REG_BINARY, {}, true},
        {"no column", {0, 0}, REG_BINARY, {}, true},
        {"not binary", {3, 0, 0, 0, 1, 0, 15, 0}, REG_SZ, {}, true},
        {"usable", {3, 0, 0, 0, 1, 0, 15, 0}, REG_BINARY, {L"Name", L"Path", L"Index"}, false},
    };
    // The order of the cases matters: the usable list comes last and stays in the registry for the
    // window made after the loop.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, section.c_str(), L"ColumnList");
        // The value was deleted just before, so an empty entry leaves the registry without one.
        if (!test.stored.empty())
            key.Write(L"Kestrix\\FileListView", L"ColumnList", test.type, test.stored.data(),
                      static_cast<DWORD>(test.stored.size()));
        const std::vector<std::uint16_t> columns = LoadColumnList();
        DWORD type = 0;
        // Read after LoadColumnList, since that call is what writes the default back.
        const std::vector<std::uint8_t> after = ReadBinaryValue(section, L"ColumnList", &type);
        if (test.rewritten) {
            EXPECT_EQ(columns, DefaultColumnList());
            EXPECT_EQ(after, standard);
            EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
        } else {
            // The bytes 3, 0, 1 and 15 decode to three columns, and a list that can be used is
            // left exactly as stored.
            EXPECT_EQ(columns, (std::vector<std::uint16_t>{0, 1, 15}));
            EXPECT_EQ(after, test.stored);
        }
    }
    // The list's own columns follow the stored list; column 0 is always the name.
    NewWindow();
    EXPECT_EQ(Headers(), (std::vector<std::wstring>{L"Name", L"Path", L"Index"}));
    ASSERT_TRUE(Open(Fixture(L"browse.zip")));
    EXPECT_EQ(Cell(L"top.bin", 1), L"top.bin"); // the item's path in the archive
}

TEST_F(BrowseWindowTest, ViewTypeSizeTreeWidthAndBarsComeBackInTheNextRun)
{
    NewWindow();
    // Nothing is stored yet, so this is the view a first run starts with.
    EXPECT_EQ(List()->GetStyle() & LVS_TYPEMASK, static_cast<DWORD>(LVS_ICON));
    Command(ID_VIEW_LIST);
    EXPECT_EQ(List()->GetStyle() & LVS_TYPEMASK, static_cast<DWORD>(LVS_LIST));
    CTestCmdUI state;
    state.m_nID = ID_VIEW_LIST;
    frame->OnCmdMsg(ID_VIEW_LIST, CN_UPDATE_COMMAND_UI, &state, nullptr);
    EXPECT_EQ(state.m_nCheck, 1);
    state.m_nID = ID_VIEW_DETAILS;
    frame->OnCmdMsg(ID_VIEW_DETAILS, CN_UPDATE_COMMAND_UI, &state, nullptr);
    EXPECT_EQ(state.m_nCheck, 0);

    Command(ID_VIEW_TOOLBAR);
    EXPECT_FALSE(frame->m_wndToolBar.IsWindowVisible());
    // The frame is put in its normal state first, so the size set next is that of a window neither
    // maximised nor minimised.
    frame->ShowWindow(SW_SHOWNORMAL);
    frame->SetWindowPos(nullptr, 10, 10, 640, 480, SWP_NOZORDER);
    frame->m_wndSplitter.SetColumnInfo(0, 150, 0);
    // SetColumnInfo only records the width; the panes move when the layout is calculated again.
    frame->m_wndSplitter.RecalcLayout();
    Pump();
    CRect tree;
    Tree()->GetWindowRect(&tree);
    // The width is measured and not taken as 150, so the comparison holds whatever the splitter
    // uses for its borders.
    const int treeWidth = tree.Width();
    CloseWindow();

    NewWindow();
    // The second frame has been given no commands, so its view, bars and sizes come from what the
    // first one left behind.
    EXPECT_EQ(List()->GetStyle() & LVS_TYPEMASK, static_cast<DWORD>(LVS_LIST));
    EXPECT_FALSE(frame->m_wndToolBar.IsWindowVisible());
    EXPECT_TRUE(frame->m_wndStatusBar.IsWindowVisible());
    CRect window;
    frame->GetWindowRect(&window);
    EXPECT_EQ(window.Width(), 640);
    EXPECT_EQ(window.Height(), 480);
    Tree()->GetWindowRect(&tree);
    EXPECT_EQ(tree.Width(), treeWidth);
}

TEST_F(BrowseWindowTest, PreviewZoomStopsAtItsLimitsAndOnlyWithControlInIconView)
{
    key.WriteDword(L"Kestrix\\FileListView", L"ViewType", LVS_ICON);
    NewWindow();
    ASSERT_TRUE(Open(Fixture(L"browse.zip")));
    ActivateList();
    Command(ID_KX_PREVIEW);
    ASSERT_TRUE(List()->IsPreviewOn());
    CTestCmdUI state;
    state.m_nID = ID_KX_PREVIEW;
    frame->OnCmdMsg(ID_KX_PREVIEW, CN_UPDATE_COMMAND_UI, &state, nullptr);
    EXPECT_EQ(state.m_nCheck, 1);

    // Packs the keys into the low word and the turn into the high word; the cast to WORD keeps the
    // bits of a negative delta. The position of a wheel message is in screen coordinates, hence
    // the window rectangle.
    auto wheel = [&](WORD keys, short delta) {
        CRect rect;
        List()->GetWindowRect(&rect);
        List()->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<WORD>(delta)),
                            MAKELPARAM(rect.CenterPoint().x, rect.CenterPoint().y));
    };
    // Reads the size from the image list the control draws with, to show that the pictures follow
    // the number in GetPreviewSize.
    auto imageSize = [&] {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(List()->GetListCtrl().GetImageList(LVSIL_NORMAL), &cx, &cy);
        return cx;
    };
    EXPECT_EQ(List()->GetPreviewSize(), 32);
    // 32 is the smallest size, so a turn down leaves it there.
    wheel(MK_CONTROL, -WHEEL_DELTA);
    EXPECT_EQ(List()->GetPreviewSize(), 32);
    wheel(MK_CONTROL, WHEEL_DELTA);
    EXPECT_EQ(List()->GetPreviewSize(), 48);
    EXPECT_EQ(imageSize(), 48);
    // More turns than there are steps, so the size reaches 256 and the remaining turns show that
    // it stays there.
    for (int i = 0; i < 20; ++i)
        wheel(MK_CONTROL, WHEEL_DELTA);
    EXPECT_EQ(List()->GetPreviewSize(), 256);
    EXPECT_EQ(imageSize(), 256);
    wheel(0, -WHEEL_DELTA); // the wheel alone scrolls
    // Ctrl together with Shift does not zoom; only Ctrl alone does.
    wheel(MK_CONTROL | MK_SHIFT, -WHEEL_DELTA);
    EXPECT_EQ(List()->GetPreviewSize(), 256);
    for (int i = 0; i < 20; ++i)
        wheel(MK_CONTROL, -WHEEL_DELTA);
    EXPECT_EQ(List()->GetPreviewSize(), 32);
    // Four turns up from 32 bring the size to 96, the value expected again after the change to
    // details view.
    wheel(MK_CONTROL, WHEEL_DELTA);
    wheel(MK_CONTROL, WHEEL_DELTA);
    wheel(MK_CONTROL, WHEEL_DELTA);
    wheel(MK_CONTROL, WHEEL_DELTA);
    Pump();
    Screenshot(L"browse-preview");

    // Outside icon view the size stays. The switch is drawn at once: nothing
    // of the list waits for a later repaint.
    Command(ID_VIEW_DETAILS);
    EXPECT_EQ(List()->GetStyle() & LVS_TYPEMASK, static_cast<DWORD>(LVS_REPORT));
    RECT pending {};
    EXPECT_FALSE(::GetUpdateRect(List()->m_hWnd, &pending, FALSE));
    wheel(MK_CONTROL, WHEEL_DELTA);
    EXPECT_EQ(List()->GetPreviewSize(), 96);

    // Preview off puts the icon cache's pictures back.
    Command(ID_KX_PREVIEW);
    EXPECT_FALSE(List()->IsPreviewOn());
}

TEST_F(BrowseWindowTest, PreviewMakesPseudoFilesOnlyForPlainExtensionsInItsFolder)
{
    struct Case {
        std::wstring extension;
        // Whether the extension may become part of a file name. The table covers the length limit
        // from both sides: 16 characters after the dot are accepted and 17 refused. Separators,
        // colons, wildcards, tabs, trailing spaces and dots without a name are refused too.
        bool plain;
    } cases[] = {
        {L".txt", true},          {L".tar", true},           {L".7z", true},         {L".한글", true},
        {L"", false},             {L".", false},             {L"..", false},         {L".t\tx", false},
        {L".a/b", false},         {L".a\\b", false},         {L"./../../x", false},  {L".x:y", false},
        {L".x ", false},          {L".a*", false},           {L".12345678901234567", false},
        {L".1234567890123456", true},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(IsPlainFileExtension(test.extension), test.plain) << std::string(test.extension.begin(), test.extension.end());
        std::wstring path;
        // The path is filled in only when the call succeeds, so it is compared only for the plain
        // extensions.
        EXPECT_EQ(MakePreviewFile(test.extension, path), test.plain);
        if (test.plain) {
            EXPECT_EQ(path, GetPreviewFolder() + L"\\temp" + test.extension);
        }
    }
    // Only the part from the last dot counts. A name without a dot gives an empty extension, which
    // IsPlainFileExtension refuses.
    EXPECT_EQ(NameExtension(L"archive.tar.gz"), L".gz");
    EXPECT_EQ(NameExtension(L"README"), L"");

    // Drawing the preview of browse.zip's root, whose odd.t<TAB>x has a name
    // no file can have after its last dot: files appear only in the preview
    // folder, and none for that name.
    auto listFolder = [](const std::wstring& folder) {
        std::set<std::wstring> names;
        WIN32_FIND_DATAW found {};
        HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
        // A folder that does not exist gives an empty set, and there is no search handle to close.
        if (search == INVALID_HANDLE_VALUE)
            return names;
        do {
            names.insert(found.cFileName);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        return names;
    };
    // Cuts off the last part of the path to get the folder that holds the preview folder, where a
    // file written one level too high would appear.
    const std::wstring appData = GetPreviewFolder().substr(0, GetPreviewFolder().find_last_of(L'\\'));
    const std::set<std::wstring> appDataBefore = listFolder(appData);

    key.WriteDword(L"Kestrix\\FileListView", L"ViewType", LVS_ICON);
    NewWindow();
    ASSERT_TRUE(Open(Fixture(L"browse.zip")));
    Command(ID_KX_PREVIEW);
    frame->ShowWindow(SW_SHOW);
    // RDW_UPDATENOW paints before the call returns, so the files that drawing asks for exist when
    // the folders are listed.
    List()->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    Pump();

    EXPECT_EQ(listFolder(appData), appDataBefore);
    const std::set<std::wstring> made = listFolder(GetPreviewFolder());
    EXPECT_TRUE(made.count(L"temp.bin"));
    EXPECT_TRUE(made.count(L"temp.txt"));
    for (const std::wstring& name : made) {
        // The listing contains the entries for the folder itself and its parent, which are not
        // files.
        if (name == L"." || name == L"..")
            continue;
        // A search that may match only at position 0 tests whether the name starts with the
        // prefix.
        EXPECT_EQ(name.rfind(L"temp.", 0), 0u);
        // Skipping the four letters of temp leaves the extension with its dot: temp.txt gives
        // .txt.
        EXPECT_TRUE(IsPlainFileExtension(name.substr(4))) << std::string(name.begin(), name.end());
    }
}

// The browse window's texts as corrected, in both languages.
TEST(BrowseTextsTest, MenuAndMessageTextsAreSpelledRight)
{
    HMODULE module = ::GetModuleHandleW(nullptr);
    const LANGID english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    const LANGID korean = MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN);
    auto menuText = [module](LANGID language, UINT command) {
        // The language is named in the call, so both menus can be read whatever language the user
        // interface is set to.
        HRSRC found = ::FindResourceExW(module, RT_MENU, MAKEINTRESOURCEW(IDR_KX_BROWSE), language);
        if (!found)
            return std::wstring(L"<no menu>");
        // The menu is built from the resource data and belongs to no window, so it has to be
        // destroyed here once the text is copied.
        HMENU menu = ::LoadMenuIndirectW(::LockResource(::LoadResource(module, found)));
        wchar_t text[256] {};
        ::GetMenuStringW(menu, command, text, 256, MF_BYCOMMAND);
        ::DestroyMenu(menu);
        return std::wstring(text);
    };
    auto stringText = [module](LANGID language, UINT id) { return KestrixTest::StringTableText(module, language, id); };
    EXPECT_EQ(menuText(english, ID_FILE_SAVE_AS), L"Update &as...");
    EXPECT_EQ(menuText(korean, ID_FILE_SAVE_AS), L"다른 이름으로 업데이트(&A)...");
    EXPECT_EQ(stringText(english, IDS_KX_OPERATION_RUNNING), L"Operation is in progress");
    EXPECT_EQ(stringText(korean, IDS_KX_OPERATION_RUNNING), L"작업이 진행 중입니다");
}

TEST_F(BrowseWindowTest, ClosingWhileAnExtractionRunsShowsTheErrorAndKeepsTheWindow)
{
    NewWindow();
    // Makes the frame believe that an extraction is running, without starting one.
    CMainFrame::SetExtractionRunningProbe([] { return true; });
    // Copied because the frame pointer is cleared by CloseWindow, while the handle can still be
    // tested afterwards.
    HWND window = frame->m_hWnd;
    std::wstring shown;
    MektoTest::RunDriven(kAppName, [&] { frame->SendMessage(WM_CLOSE); return 0; }, [&](HWND box) {
        shown = MektoTest::MessageTextOf(box);
        MektoTest::Click(box, IDOK);
    });
    EXPECT_EQ(shown, L"Cannot Exit now\nOperation is in progress");
    EXPECT_TRUE(::IsWindow(window));

    // With the probe answering false the same WM_CLOSE goes through, so it was the probe alone
    // that kept the window open.
    CMainFrame::SetExtractionRunningProbe([] { return false; });
    CloseWindow();
    EXPECT_FALSE(::IsWindow(window));
}

TEST_F(BrowseWindowTest, HelpAboutOpensTheAboutSheet)
{
    NewWindow();
    // Set only inside the callback, so it proves that a sheet with this title did appear.
    bool seen = false;
    MektoTest::RunDriven(L"About", [&] { Command(ID_APP_ABOUT); return 0; }, [&](HWND sheet) {
        seen = true;
        MektoTest::Click(sheet, IDCANCEL);
    });
    EXPECT_TRUE(seen);
    EXPECT_TRUE(frame->IsWindowVisible());
}

TEST(BrowseColumnsTest, RatesAndColumnTexts)
{
    struct RateCase {
        std::uint64_t packed, unpacked;
        // The expected percentage, rounded down: 1 of 3 gives 33. It is not capped, so 150 of 100
        // gives 150, and a size of zero gives 0 whatever was packed. The last case uses sizes
        // beyond 32 bits.
        unsigned rate;
    } rates[] = {{30, 120, 25}, {0, 0, 0}, {5, 0, 0}, {1, 3, 33}, {150, 100, 150}, {1ull << 40, 1ull << 41, 50}};
    for (const RateCase& test : rates)
        EXPECT_EQ(CompressionRate(test.packed, test.unpacked), test.rate) << test.packed << "/" << test.unpacked;

    NKestrix::CZipItem file(L"a.zip\\dir\\pic.PNG");
    file.attributes = 0x20;
    file.flags = 1;
    file.crc = 0xDEADBEEF;
    // Needs more than 32 bits, so the text below shows both halves: 1 in the upper and 2 in the
    // lower, each with eight digits.
    file.offset = 0x100000002ull;
    file.itemIndex = 7;
    file.hostSystem = L"Unix";
    // The second argument is the column id and the third the position in the list. Position 0
    // shows the name whatever the id is, and the name's id 0 gives an empty text at another
    // position.
    EXPECT_EQ(ColumnText(file, 1, 0), L"pic.PNG");
    EXPECT_EQ(ColumnText(file, 0, 3), L"");
    EXPECT_EQ(ColumnText(file, 1, 1), L"a.zip\\dir\\pic.PNG");
    EXPECT_EQ(ColumnText(file, 3, 1), L"00000020");
    EXPECT_EQ(ColumnText(file, 10, 1), L"0001");
    EXPECT_EQ(ColumnText(file, 12, 1), L"DEADBEEF");
    EXPECT_EQ(ColumnText(file, 13, 1), L"00000001 00000002");
    EXPECT_EQ(ColumnText(file, 14, 1), L"Unix");
    EXPECT_EQ(ColumnText(file, 15, 1), L"7");
    // A folder keeps only its path, attributes and type.
    NKestrix::CZipItemFolder folder(L"a.zip\\dir");
    // No attributes were set here, so the 10, the directory attribute, comes from the folder
    // object itself.
    EXPECT_EQ(ColumnText(folder, 3, 1), L"00000010");
    EXPECT_EQ(ColumnText(folder, 15, 1), L"");
    EXPECT_EQ(ColumnText(folder, 7, 1), L"Folder");
    // A file with the folder attribute is still a file.
    file.attributes = FILE_ATTRIBUTE_DIRECTORY;
    // The object's type decides and not its attribute bits, so the index is still shown.
    EXPECT_EQ(ColumnText(file, 15, 1), L"7");
}

} // namespace
