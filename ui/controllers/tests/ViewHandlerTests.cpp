// The view handler over the toolkit's folder tree and main list in a test
// window that forwards their notices as the folder page does, with an archive
// the host made with zip, opened into the archive manager.

#include "ui/controllers/ViewHandler.h"

#include "app/Mediator.h"
#include "app/MediatorUtilities.h"
#include "commands/ArchiveManager.h"
#include "common/FileListDevice.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "platform/tests/DialogTestSetup.h"
#include "platform/tests/Screenshot.h"
#include "resources/StringIds.h"
#include "support/EngineTestSupport.h"
#include "ui/controllers/EntryFilters.h"
#include "ui/controllers/GuiManager.h"
#include "ui/toolkit/FolderTree.h"
#include "ui/toolkit/MainList.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace MektoTest;

// These objects are built before the tests start, in the order written here, so the environment is
// constructed when the application object already exists.
CDialogTestApp theApp;
DialogEnvironment environment;

std::wstring ShotFolder()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\ui-shots";
}

// Keeps the pictures of runs in different interface languages apart: with the variable set to "de"
// a picture's name ends in "_de", and without it nothing is added.
std::wstring LanguageSuffix()
{
    const wchar_t* language = _wgetenv(L"MEKTO_TEST_INTERFACE_LANGUAGE");
    return language ? std::wstring(L"_") + language : std::wstring();
}

// Handles what is waiting in the thread's queue and returns as soon as it is empty, without
// blocking. The tests call it after a selection change so that posted messages and pending paints
// are dealt with before the rows are read.
void Pump()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// Holds the tree and the list and hands their notices to the view handler.
class BrowsingWindow : public CWnd {
public:
    // Not owned. While it is null, every notice goes to CWnd alone, which the fixture relies on
    // during set-up and tear-down.
    GUI::ViewHandler* handler = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // NMTREEVIEWW starts with an NMHDR, so both pointers may be formed from lParam at once.
        // The tree fields mean something only after the code has been found to be a tree notice,
        // hence the order of the tests below.
        if (message == WM_NOTIFY && handler) {
            const auto* header = reinterpret_cast<NMHDR*>(lParam);
            const auto* tree = reinterpret_cast<NMTREEVIEWW*>(lParam);
            // Only opening an item is forwarded; collapsing falls through to CWnd. Returning 0
            // lets the tree go on with the expansion, by which time the handler has had its chance
            // to add the children.
            if (header->code == TVN_ITEMEXPANDINGW && tree->action == TVE_EXPAND) {
                handler->OnFolderExpanding(reinterpret_cast<BaseNameSpace*>(tree->itemNew.lParam), tree->itemNew.hItem);
                return 0;
            }
            if (header->code == TVN_SELCHANGEDW) {
                handler->OnFolderSelected(reinterpret_cast<BaseNameSpace*>(tree->itemNew.lParam));
                return 0;
            }
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Wires a view handler to real controls. Members are destroyed in reverse order, so the engine,
// declared first, outlives the archive manager that is given a workspace built on it, and the
// handler outlives the window and controls that point to it.
class ViewHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mediator_.SetArchiveManager(&archives_);
        manager_.SetFolderTree(&tree_);
        manager_.SetMainListCtrl(&list_);
        // A failed assertion leaves SetUp at once and the test body is not run, but TearDown still
        // is, so it must cope with a window that was never created.
        ASSERT_TRUE(window_.CreateEx(0, nullptr, L"browse", WS_POPUP | WS_VISIBLE | WS_BORDER | WS_CLIPCHILDREN,
            CRect(30, 30, 830, 430), nullptr, 0));
        ASSERT_TRUE(tree_.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT
                | TVS_SHOWSELALWAYS, CRect(10, 10, 250, 390), &window_, 1));
        // With LVS_OWNERDATA the control stores no row texts. It asks for them when it needs them,
        // so what the tests read back comes through the provider set further down.
        ASSERT_TRUE(list_.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
            CRect(260, 10, 790, 390), &window_, 2));
        for (CWnd* control : {static_cast<CWnd*>(&tree_), static_cast<CWnd*>(&list_)})
            control->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        SHFILEINFOW info {};
        // The call returns the handle of the system's own image list, which is shared and must not
        // be destroyed here.
        auto images = reinterpret_cast<HIMAGELIST>(
            ::SHGetFileInfoW(L"C:\\", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
        tree_.SendMessage(TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
        // The columns go in as one batch between suspending and resuming updates. The file name
        // comes first because ListTexts reads column 0.
        list_.SuspendColumnUpdates();
        const struct {
            UINT heading;
            int format;
            int width;
        } columns[] = {{IDS_COLUMN_FILENAME, LVCFMT_LEFT, 140}, {IDS_COLUMN_PACKED_SIZE, LVCFMT_RIGHT, 110},
            {IDS_COLUMN_ORIGINAL_SIZE, LVCFMT_RIGHT, 100}, {IDS_COLUMN_RATIO, LVCFMT_RIGHT, 120},
            {IDS_COLUMN_FILE_TYPE, LVCFMT_LEFT, 80}};
        for (const auto& column : columns)
            list_.AddColumn(-1, LoadResourceString(column.heading).c_str(), column.format, column.width);
        list_.ResumeColumnUpdates();
        list_.AttachImageLists();
        list_.SetProvider(&handler_.GetProvider());
        // Set last, so notices raised while the controls are being created and filled do not reach
        // the handler before its list is ready.
        window_.handler = &handler_;
    }

    // Undoes the wiring in an order that matters: the handler is unhooked first, since destroying
    // a tree can still raise selection notices, and the list lets go of its provider before the
    // archive behind the rows is shut down.
    void TearDown() override
    {
        window_.handler = nullptr;
        list_.SetProvider(nullptr);
        archives_.Shutdown();
        mediator_.SetArchiveManager(nullptr);
        if (window_.m_hWnd)
            window_.DestroyWindow();
    }

    // Loads the format and coder modules and opens the named archive. The workspace and the device
    // are handed to the archive manager whether or not opening worked, so a failed open needs no
    // clean-up by the caller, who only checks the result.
    bool OpenArchive(const std::wstring& name)
    {
        engine_.Initialize();
        engine_.GetFormats().LoadFolder((std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\Formats").c_str());
        engine_.GetCoders().LoadFolder((std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\Coders").c_str());
        // The variable must be set, because a null pointer cannot be joined to a string; the test
        // that calls this checks it first.
        const std::wstring path = _wgetenv(L"MEKTO_LIST_ROW_ARCHIVES") + std::wstring(L"\\") + name;
        auto* space = new srnd::WorkSpace(&engine_);
        events_.Attach(*space);
        space->BeginSession();
        auto* device = new Common::FileListDevice;
        device->AddName(Base::PathString(path));
        // The pending open runs only if the first step succeeded, and both must succeed for true.
        const bool opened = srnd::IsSuccess(space->OpenFromDevice(*device->GetCallbackTable()))
            && srnd::IsSuccess(space->RunPendingOpen());
        archives_.AdoptWorkSpace(space);
        archives_.SetCurrentArchiveDevice(device);
        archives_.SetCurrentArchivePath(path);
        return opened;
    }

    // Walks the direct children in sibling order without expanding anything, so a level that has
    // not been filled yet gives an empty result.
    std::vector<std::wstring> ChildTexts(HTREEITEM item)
    {
        std::vector<std::wstring> texts;
        for (HTREEITEM child = tree_.GetChildItem(item); child; child = tree_.GetNextSiblingItem(child))
            texts.push_back(tree_.GetItemText(child).GetString());
        return texts;
    }

    std::vector<std::wstring> ListTexts()
    {
        std::vector<std::wstring> texts;
        for (int row = 0; row < list_.GetItemCount(); ++row)
            texts.push_back(list_.GetItemText(row, 0).GetString());
        return texts;
    }

    HTREEITEM Child(HTREEITEM item, const wchar_t* text) { return tree_.FindItemByText(item, text, FALSE); }
    // The item data is the node pointer, the same value the window takes from itemNew.lParam and
    // passes to the handler.
    BaseNameSpace* NodeOf(HTREEITEM item) { return reinterpret_cast<BaseNameSpace*>(tree_.GetItemData(item)); }

    srnd::Dezodora engine_;
    srnd::Testing::EventLog events_;
    Mediator mediator_;
    ArchiveManager archives_ {&mediator_};
    GUI::Manager manager_;
    GUI::ViewHandler handler_ {&manager_};
    BrowsingWindow window_;
    MektoTreeCtrl tree_;
    MektoMainListCtrl list_;
};

// Walks one archive through browsing, filtering and closing. Each step starts from the selection
// and handles left by the one before, so steps cannot be reordered freely. The expected rows show
// a, b, e and d.txt at the top, b and x.txt in a, y.txt in b, and c.txt deeper down.
TEST_F(ViewHandlerTest, TreeListAndViewsOfAnArchiveByZip)
{
    if (!std::getenv("MEKTO_LIST_ROW_ARCHIVES"))
        GTEST_SKIP() << "runs with the archives the host makes";
    ASSERT_TRUE(OpenArchive(L"view.zip"));
    ASSERT_EQ(1u, handler_.RebuildTree(nullptr));
    const HTREEITEM root = tree_.GetRootItem();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(L"view.zip", std::wstring(tree_.GetItemText(root).GetString()));
    EXPECT_EQ((std::vector<std::wstring> {L"a", L"b", L"e"}), ChildTexts(root));
    const HTREEITEM a = Child(root, L"a");
    EXPECT_TRUE(ChildTexts(a).empty()) << "deeper levels come on expansion";

    tree_.SelectItem(root);
    Pump();
    // Folders come before files, and the root has no ".." row, unlike the subfolders checked
    // below.
    EXPECT_EQ((std::vector<std::wstring> {L"a", L"b", L"e", L"d.txt"}), ListTexts());

    tree_.Expand(a, TVE_EXPAND);
    // No Pump is needed: the tree sends the expanding notice during Expand, so the children are
    // there when the call returns.
    EXPECT_EQ(std::vector<std::wstring> {L"b"}, ChildTexts(a));
    const HTREEITEM ab = Child(a, L"b");
    tree_.Expand(a, TVE_COLLAPSE);
    tree_.Expand(a, TVE_EXPAND);
    EXPECT_EQ(ab, Child(a, L"b")) << "a level that still matches is not made again";

    tree_.SelectItem(a);
    Pump();
    EXPECT_EQ((std::vector<std::wstring> {L"..", L"b", L"x.txt"}), ListTexts());
    // The node pointers are kept while the selection moves on. Folder nodes must survive that,
    // although their file nodes are dropped.
    BaseNameSpace* aNode = NodeOf(a);
    BaseNameSpace* bNode = NodeOf(Child(root, L"b"));
    ASSERT_NE(nullptr, bNode);
    tree_.SelectItem(Child(root, L"b"));
    Pump();
    EXPECT_EQ((std::vector<std::wstring> {L"..", L"y.txt"}), ListTexts());
    EXPECT_EQ(0u, aNode->CountChildren(BaseNameSpace::kFiles)) << "a's file nodes were dropped";
    EXPECT_EQ(0u, handler_.GetRoot().CountChildren(BaseNameSpace::kFiles));
    EXPECT_EQ(1u, bNode->CountChildren(BaseNameSpace::kFiles));

    // The root's b while a\b's item exists: the root's b is selected.
    tree_.SelectItem(a);
    Pump();
    // Calls the handler directly instead of going through the tree, so the tree's selection must
    // be moved by the handler. Two items are named b, which is why the node and its parent are
    // compared and not the text.
    handler_.OnFolderSelected(bNode);
    Pump();
    EXPECT_EQ(bNode, NodeOf(tree_.GetSelectedItem()));
    EXPECT_EQ(root, tree_.GetParentItem(tree_.GetSelectedItem()));

    // The folder a exists, but the selection does not move even that far when a later component is
    // missing.
    handler_.SelectPath(L"a\\missing");
    EXPECT_EQ(bNode, NodeOf(tree_.GetSelectedItem())) << "a missing component leaves the selection";
    handler_.SelectPath(L"a\\b");
    EXPECT_EQ(ab, tree_.GetSelectedItem());
    handler_.SelectPath(L"");
    EXPECT_EQ(root, tree_.GetSelectedItem());
    Pump();
    Screenshot(ShotFolder(), L"ViewHandlerFolderView" + LanguageSuffix(), window_.m_hWnd);

    // A local object will do here because index 3 is refused and the filter stays with the test.
    // The accepted filters below are made with new and handed over.
    ExtensionFilter kept(L"*.txt");
    EXPECT_EQ(512u, handler_.AddFilter(3, &kept));
    EXPECT_EQ(512u, handler_.SetView(3));

    ASSERT_EQ(1u, handler_.AddFilter(1, new ExtensionFilter(L"*.txt")));
    ASSERT_EQ(1u, handler_.SetView(1));
    Pump();
    // A filter view is flat: matching files from all folders appear together, without folder rows
    // or "..".
    EXPECT_EQ((std::vector<std::wstring> {L"c.txt", L"x.txt", L"y.txt", L"d.txt"}), ListTexts()) << "archive order";
    // The item's address is compared before and after, since a rebuilt list could show the same
    // texts with new items.
    MektoListItem* first = handler_.GetProvider().GetItem(0);
    EXPECT_EQ(1u, handler_.SetView(1));
    EXPECT_EQ(first, handler_.GetProvider().GetItem(0)) << "the current view is left as it is";
    Screenshot(ShotFolder(), L"ViewHandlerFilterView" + LanguageSuffix(), window_.m_hWnd);

    ASSERT_EQ(1u, handler_.AddFilter(2, new FirstCharFilter(L'y')));
    ASSERT_EQ(1u, handler_.SetView(2));
    Pump();
    EXPECT_EQ(std::vector<std::wstring> {L"y.txt"}, ListTexts());
    Screenshot(ShotFolder(), L"ViewHandlerSearchView" + LanguageSuffix(), window_.m_hWnd);

    // The archive closes.
    archives_.Shutdown();
    // With the archive gone the refresh reports its own result code and empties the list, yet the
    // filters of views 1 and 2 stay until they are cleared.
    EXPECT_EQ(0x1000000u, handler_.Refresh(true));
    EXPECT_EQ(0, list_.GetItemCount());
    EXPECT_EQ(1u, handler_.GetListSet(1).GetFilters().size());
    EXPECT_EQ(1u, handler_.GetListSet(2).GetFilters().size());
    // Paints at once, so a list still asking for rows of the closed archive would show up here.
    list_.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    EXPECT_EQ(1u, handler_.ClearFilters(2));
    EXPECT_TRUE(handler_.GetListSet(2).GetFilters().empty());

    EXPECT_EQ(1u, handler_.Reset());
    EXPECT_EQ(0u, tree_.GetCount());
    EXPECT_EQ(0, list_.GetItemCount());
}

// Needs no archive on disk: recorded volume names are enough. The volume part is dropped only when
// the flag is true, more than one volume is recorded and the name has such a part.
TEST_F(ViewHandlerTest, RootCaptionOfASplitSet)
{
    archives_.SetVolumeName(-1, L"C:\\in\\a.vol1.kob");
    EXPECT_EQ(L"a.vol1.kob", handler_.MakeRootCaption(L"a.vol1.kob", true)) << "one volume";
    archives_.SetVolumeName(-1, L"C:\\in\\a.vol2.kob");
    EXPECT_EQ(L"a.kob", handler_.MakeRootCaption(L"a.vol1.kob", true));
    // The caption is worked out from the name passed in, which need not be one of the recorded
    // volumes.
    EXPECT_EQ(L"setup.exe", handler_.MakeRootCaption(L"setup.vol3.exe", true));
    EXPECT_EQ(L"a.vol1.kob", handler_.MakeRootCaption(L"a.vol1.kob", false));
    EXPECT_EQ(L"big.vol12.zip", handler_.MakeRootCaption(L"big.vol12.zip", false));
    EXPECT_EQ(L"abc.zip", handler_.MakeRootCaption(L"abc.zip", true));
}

// The same result code as after closing an archive is expected when none was opened, and Reset
// must still succeed on an empty tree and list.
TEST_F(ViewHandlerTest, WithoutAnArchiveNothingIsShown)
{
    EXPECT_EQ(0x1000000u, handler_.Refresh(false));
    EXPECT_EQ(0, list_.GetItemCount());
    EXPECT_EQ(nullptr, handler_.GetSelectedFolderNode());
    EXPECT_EQ(1u, handler_.Reset());
}

} // namespace
