// The providers of the main list, the new-archive dialog's disk list with its
// path combo, the activity-log list and the folder pickers' filter, over the
// toolkit's own lists and real shell items.

#include "ui/controllers/FolderFilter.h"
#include "ui/controllers/ListItemProviders.h"
#include "ui/controllers/LogItemProviders.h"
#include "ui/controllers/VirtualNameSpace.h"

#include "commands/ActivityCollection.h"
#include "platform/tests/DialogTestSetup.h"
#include "platform/tests/ScratchFolder.h"
#include "platform/tests/Screenshot.h"
#include "ui/controllers/ModeManager.h"
#include "ui/toolkit/DialogLists.h"
#include "ui/toolkit/PathControls.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

namespace {

using namespace MektoTest;

// Both are globals, so they exist before main starts the tests, and theApp is constructed before
// environment because it is declared first in the same source.
CDialogTestApp theApp;
DialogEnvironment environment;

std::wstring ShotFolder()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\ui-shots";
}

// Takes the place of the list control as the provider's owner and counts refresh requests, so the
// main list test needs no window.
class CountingList : public VirtualListCtrlIntf {
public:
    void Refresh() override { ++refreshes; }
    int refreshes = 0;
};

// Handles what is already queued and returns without waiting for more. The tests call it so that
// the windows have painted before counts are read and screenshots taken.
void Pump()
{
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

// ---------------------------------------------------------------- main list

TEST(MainListProvider, WithoutARowSetAndWithRowsItNoLongerHolds)
{
    // With no row set the getters answer with 0, -1 or null instead of reaching for rows.
    MektoListItemProvider provider;
    CountingList list;
    provider.SetOwner(&list);
    EXPECT_EQ(0, provider.GetCount());
    EXPECT_EQ(-1, provider.GetIcon(0));
    EXPECT_EQ(nullptr, provider.GetText(0, 0));
    EXPECT_EQ(nullptr, provider.GetItem(0));
    provider.Sort(2, FALSE);
    EXPECT_EQ(2, provider.GetSortColumn());
    EXPECT_FALSE(provider.IsSortAscending());
    EXPECT_EQ(0, list.refreshes) << "without rows a sort only stores the order";

    // The rows are made with new and not deleted here; the row set drops them in Clear. Their
    // names are added in reverse order so that the ascending sort has something to move.
    MektoListItems rows;
    rows.Add(new VirtualListItem({L"b"}, 3));
    rows.Add(new VirtualListItem({L"a", L"x"}, 4));
    provider.SetItems(&rows);
    // SetItems and this sort together cause exactly one refresh. The row added second, with icon
    // 4, moves to the front because a sorts before b.
    provider.Sort(0, TRUE);
    EXPECT_EQ(1, list.refreshes);
    ASSERT_EQ(2, provider.GetCount());
    EXPECT_STREQ(L"a", provider.GetText(0, 0));
    EXPECT_STREQ(L"x", provider.GetText(0, 1));
    EXPECT_EQ(4, provider.GetIcon(0));

    // A list that still counts two rows after they were cleared reads nothing freed.
    rows.Clear();
    // A row number past the end gives a string rather than the null returned when there is no row
    // set at all. Icon and item fall back to -1 and null.
    EXPECT_STREQ(L"", provider.GetText(1, 0));
    EXPECT_EQ(-1, provider.GetIcon(1));
    EXPECT_EQ(nullptr, provider.GetItem(1));
    // The list is declared after the provider and so is destroyed before it. Detaching here keeps
    // the provider from holding a pointer to a list that is gone.
    provider.SetOwner(nullptr);
}

// ---------------------------------------------------------------- disk list

class DiskListProvider : public ::testing::Test {
protected:
    // The outer folder has to exist before the one inside it can be made. The nodes are then added
    // as small.bin, folder, big.bin, an order that no sort checked below produces, so a provider
    // that merely kept it would fail.
    void SetUp() override
    {
        ::CreateDirectoryW((scratch_ / L"folder").c_str(), nullptr);
        ::CreateDirectoryW((scratch_ / L"folder\\empty").c_str(), nullptr);
        scratch_.WriteFile(L"small.bin", std::string(10, 's'));
        scratch_.WriteFile(L"big.bin", std::string(3000, 'b'));
        for (const wchar_t* name : {L"small.bin", L"folder", L"big.bin"}) {
            auto* node = new VirtualNameSpace(&root_, scratch_ / name, 0, nullptr);
            ASSERT_EQ(Base::Result::Success, BaseNameSpace::AddChild(node, &root_));
        }
    }
    // Declared before root_ and therefore destroyed after it, so the files outlast the nodes that
    // describe them.
    ScratchFolder scratch_;
    VirtualNameSpace root_;
};

TEST_F(DiskListProvider, RootRowsParentRowAndSizeOrder)
{
    VirtualNameSpaceItemProvider provider;
    EXPECT_EQ(0, provider.GetCount());
    EXPECT_EQ(-1, provider.GetIcon(0));
    EXPECT_EQ(0, provider.GetLevelCount());
    // The folder moves to row 0 although it was added second, so the rows are already sorted
    // before Sort is called.
    provider.SetFolder(&root_);
    ASSERT_EQ(3, provider.GetCount()) << "no \"..\" row at the root";
    EXPECT_STREQ(L"folder", provider.GetText(0, 0));
    EXPECT_EQ((scratch_ / L"folder"), provider.GetText(0, 3));

    // The direction turns the kinds round as well as the sizes: descending gives 3000, 10, folder,
    // and ascending gives folder, 10, 3000.
    provider.Sort(2, FALSE);
    EXPECT_STREQ(L"big.bin", provider.GetText(0, 0));
    EXPECT_STREQ(L"small.bin", provider.GetText(1, 0));
    EXPECT_STREQ(L"folder", provider.GetText(2, 0)) << "descending puts files first, largest first";
    provider.Sort(2, TRUE);
    EXPECT_STREQ(L"folder", provider.GetText(0, 0));
    EXPECT_STREQ(L"small.bin", provider.GetText(1, 0));

    // Nodes added by hand have no children until LoadChildren reads them from disk, so each level
    // must be loaded before FindChild can find anything in it.
    auto* folder = static_cast<VirtualNameSpace*>(root_.FindChild(L"folder"));
    ASSERT_EQ(Base::Result::Success, folder->LoadChildren(BaseNameSpace::kAllKinds));
    auto* empty = static_cast<VirtualNameSpace*>(folder->FindChild(L"empty"));
    ASSERT_NE(nullptr, empty);
    ASSERT_EQ(Base::Result::Success, empty->LoadChildren(BaseNameSpace::kAllKinds));
    provider.SetFolder(empty);
    // The folder is empty, so the one row left is the way back up. It has no node, and callers of
    // GetRowNode have to expect null for it.
    ASSERT_EQ(1, provider.GetCount());
    EXPECT_STREQ(L"..", provider.GetText(0, 0));
    EXPECT_EQ(nullptr, provider.GetRowNode(0));
    EXPECT_GE(provider.GetIcon(0), 0);
}

TEST(DiskListPathCombo, AFolderThreeLevelsDeepShowsFourIndentedLevelsInTheDialogControls)
{
    VirtualNameSpace root;
    // Moves down with each pass and ends on Reports, the folder that the controls are to show. The
    // tree exists in memory alone, with no folders on disk behind these names.
    VirtualNameSpace* node = &root;
    for (const wchar_t* name : {L"Projects", L"Quarterly", L"Reports"}) {
        auto* child = new VirtualNameSpace(node, L"", name, 1, nullptr);
        ASSERT_EQ(Base::Result::Success, BaseNameSpace::AddChild(child, node));
        node = child;
    }
    root.SetName(L"New archive");
    for (const wchar_t* name : {L"Draft", L"Final"})
        BaseNameSpace::AddChild(new VirtualNameSpace(node, L"", name, 1, nullptr), node);

    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"explorer", WS_POPUP | WS_VISIBLE | WS_BORDER, CRect(40, 40, 560, 360),
        nullptr, 0));
    MektoExplorerCombo combo;
    // For a drop-down combo the height of 190 includes the opened list, not just the closed field.
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 10, 510, 200), &parent, 3));
    combo.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    MektoExplorerListCtrl list;
    // LVS_OWNERDATA means the control stores no row texts and asks for them when it paints, so a
    // provider has to be set before it can show anything.
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDATA,
        CRect(10, 45, 510, 310), &parent, 4));
    // New controls start with the system font. A stock font can be handed to both controls and
    // needs no deletion.
    list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    list.SuspendColumnUpdates();
    list.AddColumn(-1, L"Name", LVCFMT_LEFT, 200);
    list.AddColumn(-1, L"Type", LVCFMT_LEFT, 150);
    list.ResumeColumnUpdates();

    VirtualNameSpaceItemProvider provider;
    // Combo and provider need each other, so the link is set in both directions. SetFolder comes
    // after all the links, so that both controls are already connected when the folder changes.
    combo.m_provider = &provider;
    provider.AttachCombo(&combo);
    list.SetProvider(&provider);
    provider.SetFolder(static_cast<VirtualNameSpace*>(node));
    Pump();

    // The levels are New archive, Projects, Quarterly and Reports, numbered 0 to 3. The folder
    // being shown is the last and is the one selected, and each level's indent equals its number.
    ASSERT_EQ(4, combo.GetCount());
    EXPECT_EQ(3, combo.GetCurSel());
    for (int level = 0; level < 4; ++level)
        EXPECT_EQ(level, provider.GetLevelIndent(level));
    EXPECT_STREQ(L"Reports", provider.GetLevelText(3));
    EXPECT_STREQ(L"Projects", provider.GetLevelText(1));
    EXPECT_EQ(3, list.GetItemCount()) << "\"..\", Draft and Final";
    EXPECT_EQ(L"..", std::wstring(list.GetItemText(0, 0).GetString()));
    Screenshot(ShotFolder(), L"ProvidersExplorerListAndPathCombo", parent.m_hWnd);

    // The provider is declared last and destroyed first, so both controls must let go of it while
    // it still exists. Destroying the parent then takes the child windows with it.
    list.SetProvider(nullptr);
    provider.DetachCombo(&combo);
    parent.DestroyWindow();
}

// ---------------------------------------------------------------- activity log

TEST(LogListScreenshot, OutputListWithStatusIcons)
{
    ActivityCollection log;
    auto add = [&](const wchar_t* name, Base::ResultWord result, std::int32_t kind, bool header) {
        ActivityLog* entry = log.BeginEntry(kind, ActivityLog::kEntryCategory);
        entry->SetName(name);
        entry->wholeCommand = header ? 1 : 0;
        {
            // The lock is held just for the write of the result. The inner block ends it before
            // EndEntry, so that call does not run while this thread holds the lock.
            ActivityCollection::ReadLock hold(log);
            entry->result = result;
        }
        log.EndEntry(true);
    };
    add(L"", 1, 2, true);
    add(L"docs\\readme.txt", 1, 0, false);
    add(L"C:\\Data\\Projects\\Archive\\Subfolder\\Another\\Deeper\\photo.jpg", 0x2000000, 0, false);
    add(L"notes.txt", 3, 0, false);
    // Begun but never ended, so it stays the current entry. It counts as a row all the same, which
    // makes five together with the four finished ones.
    log.BeginEntry(0, ActivityLog::kEntryCategory)->SetName(L"pending.bin");

    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, L"log", WS_POPUP | WS_VISIBLE | WS_BORDER, CRect(40, 40, 680, 240),
        nullptr, 0));
    OutputVirtualListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_NOCOLUMNHEADER,
        CRect(10, 10, 630, 190), &parent, 2));
    list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    // The order of loading fixes the image numbers: information is 0 and error is 1. The icons are
    // shared system icons, so they are not destroyed after being copied into the image list.
    HIMAGELIST icons = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 0);
    for (LPCWSTR icon : {IDI_INFORMATION, IDI_ERROR}) {
        HICON loaded = static_cast<HICON>(::LoadImageW(nullptr, icon, IMAGE_ICON, 16, 16, LR_SHARED));
        ImageList_AddIcon(icons, loaded);
    }
    ListView_SetImageList(list.m_hWnd, icons, LVSIL_SMALL);
    LogItemProvider rows(log);
    list.SetProvider(&rows);
    Pump();
    EXPECT_EQ(5, list.GetItemCount());
    Screenshot(ShotFolder(), L"ProvidersActivityLogOutputList", parent.m_hWnd);
    // The row provider is declared after the list and goes away first, so the list drops it before
    // the window is destroyed.
    list.SetProvider(nullptr);
    parent.DestroyWindow();
    ImageList_Destroy(icons);
}

// ---------------------------------------------------------------- folder filter

TEST(FolderFilter, InterfacesAndCounting)
{
    // Create returns an object that already holds one reference, which the caller must release.
    IFolderFilter* filter = FolderFilter::Create();
    ASSERT_NE(nullptr, filter);
    EXPECT_EQ(E_INVALIDARG, filter->QueryInterface(IID_IUnknown, nullptr));
    void* object = nullptr;
    EXPECT_EQ(S_OK, filter->QueryInterface(IID_IUnknown, &object));
    EXPECT_EQ(static_cast<IUnknown*>(filter), object);
    EXPECT_EQ(S_OK, filter->QueryInterface(IID_IFolderFilter, &object));
    EXPECT_EQ(static_cast<void*>(filter), object);
    // Creation, two successful QueryInterface calls and this AddRef make four. A null output
    // pointer is refused and adds nothing.
    EXPECT_EQ(4u, filter->AddRef()) << "one at creation and one per interface handed out";
    // A refused interface must clear the output pointer, which still holds the filter from the
    // call before, and must not add a reference. The next Release giving 3 confirms the second
    // part.
    EXPECT_EQ(E_NOINTERFACE, filter->QueryInterface(IID_IShellFolder, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(3u, filter->Release());
    EXPECT_EQ(2u, filter->Release());
    EXPECT_EQ(1u, filter->Release());
    // The last reference is gone here, so the pointer may not be used again and the next checks
    // create a new filter.
    EXPECT_EQ(0u, filter->Release());

    filter = FolderFilter::Create();
    DWORD flags = 0;
    // With SHCONTF_FOLDERS alone the shell is asked to list folders and not plain files, before
    // ShouldShow is consulted about single items.
    EXPECT_EQ(S_OK, filter->GetEnumFlags(nullptr, nullptr, nullptr, &flags));
    EXPECT_EQ(static_cast<DWORD>(SHCONTF_FOLDERS), flags);
    filter->Release();
}

TEST(FolderFilter, RealShellItemsShowOnlyFolders)
{
    ScratchFolder scratch;
    scratch.WriteFile(L"notes.txt", "text");
    scratch.WriteFile(L"packed.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    ::CreateDirectoryW((scratch / L"folder").c_str(), nullptr);

    std::wstring folderPath = scratch.Path();
    folderPath.pop_back();
    PIDLIST_ABSOLUTE folderId = nullptr;
    // The shell allocates this ID list and the caller frees it with CoTaskMemFree. Binding with a
    // null parent starts at the desktop, which fits because the list is absolute.
    ASSERT_EQ(S_OK, SHParseDisplayName(folderPath.c_str(), nullptr, &folderId, 0, nullptr));
    IShellFolder* folder = nullptr;
    ASSERT_EQ(S_OK, SHBindToObject(nullptr, folderId, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder)));
    IFolderFilter* filter = FolderFilter::Create();
    // The zip file is the hard case: the shell can present such an archive as a folder, so a
    // filter that relied on the folder attribute alone would show it.
    const struct {
        const wchar_t* name;
        HRESULT shown;
    } items[] = {{L"notes.txt", S_FALSE}, {L"packed.zip", S_FALSE}, {L"folder", S_OK}};
    for (const auto& item : items) {
        PIDLIST_RELATIVE child = nullptr;
        // Each name lies directly in the bound folder, so the result is a single-level ID, which
        // is what makes the cast to a child ID valid. The const_cast is there because the
        // interface takes a non-const string.
        ASSERT_EQ(S_OK, folder->ParseDisplayName(nullptr, nullptr, const_cast<wchar_t*>(item.name), nullptr, &child,
            nullptr)) << item.name;
        // S_OK and S_FALSE are both success codes, so the exact value has to be compared;
        // SUCCEEDED would not tell shown from hidden.
        EXPECT_EQ(item.shown, filter->ShouldShow(folder, folderId, reinterpret_cast<PCUITEMID_CHILD>(child)))
            << item.name;
        ::CoTaskMemFree(child);
    }
    filter->Release();
    folder->Release();
    ::CoTaskMemFree(folderId);
}

} // namespace
