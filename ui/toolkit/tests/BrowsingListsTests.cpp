// The main archive list, the dialogs' explorer, check and output lists and
// the folder tree, over test providers, a main-window manager that the tests
// fill and the program's own drag and drop.

#include "ui/toolkit/DialogLists.h"
#include "ui/toolkit/FolderTree.h"
#include "ui/toolkit/GaugeControls.h"
#include "ui/toolkit/MainList.h"

#include "app/EnvironmentManager.h"
#include "app/Mediator.h"
#include "app/OptionTable.h"
#include "app/tests/support/RedirectedRegistry.h"
#include "platform/ShellServices.h"
#include "platform/ShellThumbnails.h"
#include "platform/tests/DesktopDpi.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/DialogTestSetup.h"
#include "platform/tests/ScratchFolder.h"
#include "platform/tests/Screenshot.h"
#include "ui/controllers/GuiManager.h"
#include "ui/controllers/ListItemProviders.h"
#include "ui/controllers/ModeManager.h"
#include "ui/controllers/NamespaceAdder.h"
#include "ui/controllers/VirtualNameSpace.h"

#include "ControlHost.h"
#include "ExplorerStandIn.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace MektoTest;
using ControlTest::Canvas;
using ControlTest::Pump;

// Defined before the test objects in this file, the application object and the environment are
// complete before the scratch folder below is made and before the first window opens.
CDialogTestApp theApp;
DialogEnvironment environment;

std::wstring ShotFolder()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\ui-shots";
}

// This process's own scratch folder, which also stands in for the
// application-data folder of the placeholders. Made before any test runs and
// removed with everything in it when the program ends.
const std::filesystem::path& Scratch()
{
    // Statics in a function are destroyed in reverse order, so the path goes first and the
    // folder's owner after it. The variable APPDATA changes for this process alone, and the lists
    // then put their placeholders into the scratch folder.
    static const ScratchFolder owned;
    static const std::filesystem::path folder = [] {
        std::wstring made = owned.Path();
        made.pop_back();
        std::filesystem::create_directories(std::filesystem::path(made) / L"appdata");
        ::SetEnvironmentVariableW(L"APPDATA", (std::filesystem::path(made) / L"appdata").c_str());
        return std::filesystem::path(made);
    }();
    return folder;
}
// Calling Scratch() while the program starts redirects APPDATA before a test can ask for a
// placeholder. The attribute keeps the compiler quiet about a variable that is not read.
[[maybe_unused]] const bool scratchMade = !Scratch().empty();

// The parent of the lists: records what they send and post, and fills a
// drag out's data source with real files as the program's pages do.
class ListParent : public CWnd {
public:
    // Visible from the start, because the lists are painted and dragged over. WS_CLIPCHILDREN
    // keeps the parent from painting over the lists. Tests that need more room pass their own
    // rectangle.
    ListParent(const RECT& rect = {40, 40, 760, 560})
    {
        const wchar_t* windowClass = AfxRegisterWndClass(0, ::LoadCursorW(nullptr, IDC_ARROW),
            reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
        CreateEx(0, windowClass, L"Lists", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER, rect, nullptr, 0,
            nullptr);
    }
    ~ListParent() override
    {
        if (m_hWnd)
            DestroyWindow();
    }

    // Holds the bare message values. Where lParam is a pointer the object is not kept alive, so
    // tests compare the address and do not look behind it later.
    struct Notice {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Notice> notices;
    std::vector<std::unique_ptr<NamespaceAdderRequest>> requests;
    std::vector<std::wstring> realFiles;

    // Handles waiting messages first, so that posted notices have arrived before they are picked
    // out. The record is not cleared: a second call returns the earlier notices again, unless the
    // test empties notices in between.
    std::vector<Notice> Received(UINT message)
    {
        Pump();
        std::vector<Notice> found;
        for (const Notice& notice : notices)
            if (notice.message == message)
                found.push_back(notice);
        return found;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        switch (message) {
        case WM_DRAG_DROPPING:
            notices.push_back({message, wParam, lParam});
            // The real files are put into the data source while the message is being handled. The
            // sender waits for the answer, so the drop target already sees them and not the
            // placeholder.
            if (auto* data = reinterpret_cast<DataSource*>(lParam))
                data->CacheFileDrop(realFiles);
            return 0;
        case WM_FILES_DROPPED:
        case WM_MAIN_LIST_SHOW_ROW:
            notices.push_back({message, wParam, lParam});
            return 0;
        case WM_EXPLORER_MOVE_REQUEST:
            notices.push_back({message, wParam, lParam});
            // The request arrives as a bare pointer that the receiver has to free. The vector
            // takes it over, which also keeps it readable for the test until the parent goes.
            requests.emplace_back(reinterpret_cast<NamespaceAdderRequest*>(wParam));
            return 0;
        default:
            return CWnd::WindowProc(message, wParam, lParam);
        }
    }
};

// A solid GDI+ picture.
std::shared_ptr<Gdiplus::Image> Picture(int width, int height, Gdiplus::Color color)
{
    // Made as a Bitmap and returned as its base Image. The thumbnail test relies on this when it
    // casts the picture back to a Bitmap.
    auto picture = std::make_shared<Gdiplus::Bitmap>(width, height, PixelFormat32bppARGB);
    Gdiplus::Graphics graphics(picture.get());
    graphics.Clear(color);
    return picture;
}

// A main list whose shell thumbnails come from the test, which records the
// paths asked.
class ShellSteeredList : public MektoMainListCtrl {
public:
    std::vector<std::wstring> asked;
    std::map<std::wstring, std::shared_ptr<Gdiplus::Bitmap>> answers;
    // The map keeps the picture, and the list gets a plain pointer to it. A path without an answer
    // returns null, which stands for a shell that has no thumbnail.
    Gdiplus::Bitmap* GetShellThumbnail(int, HDC, const std::wstring& path) override
    {
        asked.push_back(path);
        const auto found = answers.find(path);
        return found == answers.end() ? nullptr : found->second.get();
    }
};

// An entry row with given texts, and the archive entry it stands for.
class EntryRow : public MektoListItem {
public:
    // Sets the texts, their filled marks and the icon at once, so the row is complete from the
    // start. The fill functions below are empty and would otherwise leave it blank.
    EntryRow(const std::wstring& name, int entry, int icon = 1) : entry(entry)
    {
        TextOf(0) = name;
        TextOf(1) = L"1 KB";
        TextOf(2) = L"File";
        for (bool& filled : filled_)
            filled = true;
        icon_ = icon;
    }
    int GetKind() const override { return kEntry; }
    const int entry;

protected:
    void FillText(int, std::wstring&) override {}
    void FillIcon(int&) override {}
};

// The system image list's icon of a file name's type, as the program's rows carry it.
int FileTypeIcon(const std::wstring& name)
{
    // SHGFI_USEFILEATTRIBUTES makes the shell go by the name and the given attributes, so the file
    // does not have to exist. The -1 of a failed call cannot be mistaken for an icon, as indices
    // start at 0.
    SHFILEINFOW info {};
    if (!::SHGetFileInfoW(name.c_str(), FILE_ATTRIBUTE_NORMAL, &info, sizeof(info),
            SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON))
        return -1;
    return info.iIcon;
}

// Returns a new row that the caller puts into a MektoListItems set. The name and the entry number
// matter for entry rows; a folder row takes its node and a parent row needs neither.
MektoListItem* Row(MektoListItem::Kind kind, const std::wstring& name, int entry = -1, BaseNameSpace* node = nullptr)
{
    switch (kind) {
    case MektoListItem::kParent:
        return VirtualListItem::MakeParentRow();
    case MektoListItem::kFolder:
        return new NameSpaceListItem(node);
    default: {
        // Index 1 replaces a type icon the shell could not give, so an entry row has an icon in
        // either case.
        const int icon = FileTypeIcon(name);
        return new EntryRow(name, entry, icon >= 0 ? icon : 1);
    }
    }
}

// A main list in large-icon view over rows the tests give, with a manager.
struct MainListSetup {
    explicit MainListSetup(std::vector<MektoListItem*> items, int width = 680)
    {
        // LVS_OWNERDATA makes the list ask its provider for the rows and store none itself. It is
        // created in report style so that the columns can be added, and is switched to large icons
        // afterwards.
        list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
            CRect(10, 10, 10 + width, 470), &parent, 100);
        list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        // The columns are added between suspend and resume, so the list takes them up once as a
        // set and not after each one.
        list.SuspendColumnUpdates();
        list.AddColumn(-1, L"Name", LVCFMT_LEFT, 200);
        list.AddColumn(-1, L"Size", LVCFMT_RIGHT, 80);
        list.AddColumn(-1, L"Type", LVCFMT_LEFT, 100);
        list.ResumeColumnUpdates();
        list.SetViewMode(kViewLargeIcons);
        list.AttachImageLists();
        std::vector<int> entries;
        // Maps row numbers to archive entries for the manager, with -1 for the parent row and for
        // folders. The rows and this table must keep the same order, since thumbnails are
        // announced by entry and drawn by row.
        for (MektoListItem* item : items) {
            const auto* entryRow = dynamic_cast<EntryRow*>(item);
            entries.push_back(entryRow ? entryRow->entry : -1);
            set.Add(item);
        }
        manager.SetListingEntries(entries);
        rows.SetItems(&set);
        // The provider is attached last, when its items and the manager's entries are in place, so
        // the first painting already finds complete rows.
        list.SetProvider(&rows);
        list.UpdateWindow();
        Pump();
    }
    ~MainListSetup()
    {
        // The list lets go of its provider and loses its window before the members are destroyed.
        // The window would otherwise still ask for rows while the set is being taken apart.
        list.SetProvider(nullptr);
        list.DestroyWindow();
    }
    // Runs the list's item prepaint for a row into a canvas.
    void DrawRowInto(Canvas& canvas, int row, const RECT& cell)
    {
        // A list sends its custom-draw notice to the parent, from where MFC reflects it back to
        // the list object. Sending it by hand runs the same drawing code, but into the canvas and
        // with a cell the test has chosen.
        NMLVCUSTOMDRAW draw {};
        draw.nmcd.hdr.hwndFrom = list.m_hWnd;
        draw.nmcd.hdr.idFrom = 100;
        draw.nmcd.hdr.code = NM_CUSTOMDRAW;
        draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        draw.nmcd.hdc = canvas.Hdc();
        draw.nmcd.rc = cell;
        draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
        parent.SendMessage(WM_NOTIFY, 100, reinterpret_cast<LPARAM>(&draw));
    }
    // Members are destroyed from the last to the first. The list therefore goes before the
    // provider, the set and the manager it uses, and the parent window goes last.
    ListParent parent;
    GUI::Manager manager;
    MektoListItems set;
    MektoListItemProvider rows;
    ShellSteeredList list;
};

// The folder in which the main list keeps its placeholder files, below the redirected APPDATA.
std::wstring AppDataFolder()
{
    return (Scratch() / L"appdata" / L"Quorbel" / L"Mekto").wstring();
}

// Every file and folder below the scratch folder, by path.
std::vector<std::wstring> EverythingBelow(const std::filesystem::path& folder)
{
    std::vector<std::wstring> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        found.push_back(entry.path().wstring());
    return found;
}

// ---------------------------------------------------------------- main list

TEST(MainListThumbnails, ReadyPicturesAreDrawnCentredAtTheBottomAndNeverEnlarged)
{
    // The file is empty, since the picture comes from the manager. It just has to exist: the end
    // of the test shows that a thumbnail is no longer used once its file is gone.
    const std::wstring kept = (Scratch() / L"kept.png").wstring();
    ::CloseHandle(::CreateFileW(kept.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    MainListSetup setup({Row(MektoListItem::kEntry, L"small.png", 0), Row(MektoListItem::kEntry, L"wide.png", 1)});
    setup.manager.SetEntryFlags({GUI::Manager::kEntryImage, GUI::Manager::kEntryImage});
    setup.manager.SetThumbnail(0, Picture(40, 20, Gdiplus::Color(255, 255, 0, 0)), kept);
    setup.manager.SetThumbnail(1, Picture(200, 100, Gdiplus::Color(255, 0, 0, 255)), kept);
    // The message carries the archive entry, not the row. In this setup the two happen to be
    // equal.
    setup.list.SendMessage(WM_THUMBNAIL_READY, 0);
    setup.list.SendMessage(WM_THUMBNAIL_READY, 1);

    const RECT cell {0, 0, 120, 140};
    setup.list.asked.clear(); // what the list's own painting asked
    Canvas small(120, 140, RGB(255, 255, 255));
    setup.DrawRowInto(small, 0, cell);
    // The left edge is (120 - 40) / 2 = 40 and the right edge 80. The bottom stands at 96 + 2 = 98
    // and the top at 98 - 20 = 78.
    EXPECT_EQ(CRect(40, 78, 80, 98), small.Extent(RGB(255, 0, 0))) << "40 x 20 stays that size, centred, bottom at 96 + 2";

    Canvas wide(120, 140, RGB(255, 255, 255));
    setup.DrawRowInto(wide, 1, cell);
    // The longer side decides the scale: 96 / 200 turns 200 x 100 into 96 x 48. One pixel of
    // tolerance allows for blended edges, whose colour is no longer the pure blue searched for.
    const CRect drawn = wide.Extent(RGB(0, 0, 255));
    EXPECT_NEAR(96, drawn.Width(), 1) << "200 x 100 shrinks to the 96-pixel cell";
    EXPECT_NEAR(48, drawn.Height(), 1);
    EXPECT_NEAR(98, drawn.bottom, 1);
    EXPECT_TRUE(setup.list.asked.empty()) << "ready pictures need no shell thumbnail";

    // Once the cached file is gone, the shell's picture of a placeholder stands in.
    ::DeleteFileW(kept.c_str());
    Canvas gone(120, 140, RGB(255, 255, 255));
    setup.DrawRowInto(gone, 0, cell);
    // The list falls back to the shell and asks for a placeholder that shares nothing but the
    // extension with the row. The archive entry itself need not be on disk for this.
    ASSERT_EQ(1u, setup.list.asked.size());
    EXPECT_EQ(AppDataFolder() + L"\\temp.png", setup.list.asked[0]);
}

TEST(MainListThumbnails, OtherRowsAskTheShellForTheirPlaceholder)
{
    VirtualNameSpace root;
    auto* folder = new VirtualNameSpace(&root, L"", L"Photos", 1, nullptr);
    ASSERT_EQ(BaseNameSpace::AddChild(folder, &root), Base::Result::Success);
    const int readmeIcon = FileTypeIcon(L"README");
    ASSERT_GE(readmeIcon, 0);
    // Three kinds of row in one list: a name with an extension and a closing star, a name without
    // an extension, and a folder. The expected paths show that the star does not get into the
    // placeholder's name.
    MainListSetup setup({Row(MektoListItem::kEntry, L"x.jpg*", 0), new EntryRow(L"README", 1, readmeIcon),
        Row(MektoListItem::kFolder, L"Photos", -1, folder)});
    const std::wstring jpg = AppDataFolder() + L"\\temp.jpg";
    // The test has an answer for the JPEG placeholder alone, so the other two rows meet a failed
    // thumbnail. A picture of 30 x 30 lies from (120 - 30) / 2 = 45 to 75 across and from 68 to 98
    // down.
    setup.list.answers[jpg] = std::static_pointer_cast<Gdiplus::Bitmap>(Picture(30, 30, Gdiplus::Color(255, 0, 128, 0)));

    const RECT cell {0, 0, 120, 140};
    setup.list.asked.clear(); // what the list's own painting asked
    Canvas canvas(120, 140, RGB(255, 255, 255));
    setup.DrawRowInto(canvas, 0, cell);
    EXPECT_EQ(CRect(45, 68, 75, 98), canvas.Extent(RGB(0, 128, 0))) << "the shell's picture is drawn like a thumbnail";
    Canvas failed(120, 140, RGB(255, 255, 255));
    setup.DrawRowInto(failed, 1, cell);
    // A failed picture leaves the row its file type's icon, placed like a
    // thumbnail: centred, its bottom at 96 + 2.
    const CRect icon = failed.Drawn(RGB(255, 255, 255));
    ASSERT_FALSE(icon.IsRectEmpty()) << "the row's icon is drawn";
    // Just the painted pixels can be measured, and an icon may have transparent edges. The centre
    // may thus be 4 pixels off and the bottom up to 8 pixels higher than a full picture's.
    EXPECT_NEAR(60, icon.CenterPoint().x, 4);
    EXPECT_LE(icon.bottom, 98);
    EXPECT_GE(icon.bottom, 98 - 8);
    EXPECT_GE(icon.Width(), 20) << "an icon of the large sizes";
    setup.DrawRowInto(failed, 2, cell);

    // The order follows the three draw calls. A file without an extension asks for "temp", and a
    // folder asks for the empty folder "empty", so the shell shows a plain folder.
    const std::vector<std::wstring> expected {jpg, AppDataFolder() + L"\\temp", AppDataFolder() + L"\\empty"};
    EXPECT_EQ(expected, setup.list.asked);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(jpg.c_str())) << "the placeholder file was made";
    EXPECT_TRUE(std::filesystem::is_directory(AppDataFolder() + L"\\empty"));
}

TEST(MainListThumbnails, HostileRowNamesMakeNothingOutsideThePlaceholderFolder)
{
    const std::wstring folder = AppDataFolder();
    // Removes placeholders that earlier tests left behind. The list of everything made at the end
    // would otherwise contain more than this test's own files.
    std::filesystem::remove_all(Scratch() / L"appdata");
    std::filesystem::create_directories(Scratch() / L"appdata");
    // The name has 300 characters, more than the 255 a single file name can have on NTFS, so its
    // extension cannot be taken over.
    const std::wstring longName = L"f." + std::wstring(298, L'x');
    // Rows whose extension contains a path separator, a colon or too many characters get the plain
    // "temp". The text "%APPDATA%" is a valid extension and is kept as it stands, without being
    // replaced by the variable's value.
    const struct {
        std::wstring name;
        std::wstring placeholder;
    } cases[] = {
        {L"a.\\..\\x", L"temp"},
        {L"b.jpg:ads", L"temp"},
        {L"c.%APPDATA%", L"temp.%APPDATA%"},
        {L"d.txt\\e", L"temp"},
        {longName, L"temp"},
    };
    int index = 0;
    for (const auto& c : cases) {
        // FALSE asks for a file placeholder. The call returns the path and also creates the file,
        // which is why the folder can be examined afterwards.
        const std::wstring path = MektoMainListCtrl::MakePlaceholderPath(c.name, FALSE);
        EXPECT_EQ(folder + L"\\" + c.placeholder, path) << "case " << index++;
    }
    std::vector<std::wstring> made = EverythingBelow(Scratch() / L"appdata");
    // A directory iterator returns entries in no fixed order, so the paths are sorted before they
    // are compared with a fixed list.
    std::sort(made.begin(), made.end());
    const std::vector<std::wstring> expected {(Scratch() / L"appdata" / L"Quorbel").wstring(), folder, folder + L"\\temp",
        folder + L"\\temp.%APPDATA%"};
    EXPECT_EQ(expected, made) << "nothing but the two placeholders, and no stream";
    // The ordinary content of a file is the unnamed stream "::$DATA". A name such as "b.jpg:ads"
    // used as it is would add a second stream that no folder listing shows. A file system without
    // streams returns no handle, and the check is passed over.
    WIN32_FIND_STREAM_DATA stream {};
    HANDLE streams = ::FindFirstStreamW((folder + L"\\temp").c_str(), FindStreamInfoStandard, &stream, 0);
    if (streams != INVALID_HANDLE_VALUE) {
        EXPECT_STREQ(L"::$DATA", stream.cStreamName);
        EXPECT_FALSE(::FindNextStreamW(streams, &stream)) << "no alternate stream";
        ::FindClose(streams);
    }
}

TEST(MainListThumbnails, TheShellThumbnailOfAMissingPathIsAskedAgain)
{
    // What the shell gives for a real placeholder is a picture or nothing,
    // never the single pixel of a shell without thumbnails.
    const std::wstring placeholder = MektoMainListCtrl::MakePlaceholderPath(L"notes.txt", FALSE);
    // No thumbnail at all is an accepted answer here, since it depends on the shell in use. If
    // there is a picture, it must be larger than a single pixel.
    if (Gdiplus::Bitmap* shown = GetShellItemImage(nullptr, placeholder, 96, ShellImageFailure::Retry)) {
        EXPECT_GT(std::max(shown->GetWidth(), shown->GetHeight()), 1u);
    }

    const std::wstring missing = (Scratch() / L"missing.jpg").wstring();
    // The difference is compared because other tests raise the counter too. Two requests for the
    // same missing path must count as two: with Retry a failure is not remembered, so a file that
    // appears later can still get its picture.
    const unsigned before = ShellItemImageRequestCount();
    EXPECT_EQ(nullptr, GetShellItemImage(nullptr, missing, 48, ShellImageFailure::Retry));
    EXPECT_EQ(nullptr, GetShellItemImage(nullptr, missing, 48, ShellImageFailure::Retry));
    EXPECT_EQ(before + 2, ShellItemImageRequestCount());
    FreeThumbnailCache();
}

TEST(MainListSizes, CtrlAndTheWheelStepTheThumbnailSizeWithinItsBounds)
{
    MainListSetup setup({Row(MektoListItem::kEntry, L"a.jpg", 0)});
    // The keys go into the low word and the distance into the high word. The cast keeps the bits
    // of a negative distance: -120 becomes 0xFF88, which the receiver reads as a signed value
    // again.
    auto wheel = [&](WPARAM keys, short delta) {
        setup.list.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<WORD>(delta)), MAKELPARAM(100, 100));
        return setup.list.GetThumbnailSize();
    };
    auto normalSize = [&] {
        int cx = 0;
        int cy = 0;
        // The cell size of the view comes from the normal image list, so its width shows whether
        // the list was rebuilt for the new size or just remembers the number.
        ImageList_GetIconSize(reinterpret_cast<HIMAGELIST>(setup.list.SendMessage(LVM_GETIMAGELIST, LVSIL_NORMAL)), &cx, &cy);
        return cx;
    };
    EXPECT_EQ(96, setup.list.GetThumbnailSize());
    EXPECT_EQ(80, wheel(MK_CONTROL, -WHEEL_DELTA));
    EXPECT_EQ(80, normalSize()) << "the cells follow the size";
    EXPECT_EQ(80, wheel(MK_CONTROL | MK_SHIFT, -WHEEL_DELTA)) << "Ctrl+Shift changes nothing";
    EXPECT_EQ(80, wheel(0, -WHEEL_DELTA));
    // One notch has already gone from 96 to 80. Five more reach the lower bound of 32 and must
    // stop there, and the twenty upward notches below stop at 256 in the same way.
    for (int i = 0; i < 5; ++i)
        wheel(MK_CONTROL, -WHEEL_DELTA);
    EXPECT_EQ(32, setup.list.GetThumbnailSize());
    for (int i = 0; i < 20; ++i)
        wheel(MK_CONTROL, WHEEL_DELTA);
    EXPECT_EQ(256, setup.list.GetThumbnailSize());
    EXPECT_EQ(256, normalSize());
    setup.list.SetViewMode(kViewDetails);
    EXPECT_EQ(256, wheel(MK_CONTROL, -WHEEL_DELTA)) << "only in large-icon view";
}

TEST(MainListImageLists, TheSmallIconsAreTheModeManagersSystemList)
{
    Mediator mediator;
    ModeManager modes;
    // The list reaches the mode manager through the mediator when it attaches its image lists, so
    // the manager must be registered before the setup is built.
    mediator.SetModeManager(&modes);
    {
        MainListSetup setup({Row(MektoListItem::kEntry, L"a.jpg", 0)});
        const auto attached = reinterpret_cast<HIMAGELIST>(setup.list.SendMessage(LVM_GETIMAGELIST, LVSIL_SMALL));
        EXPECT_NE(nullptr, attached);
        // Comparing the handles shows that the list uses the manager's own image list and not a
        // copy, so the icon indices of the rows fit it.
        EXPECT_EQ(modes.GetSmallSystemImageList(), attached);
    }
    // The mode manager was declared after the mediator and is destroyed before it. Taking it out
    // first keeps the mediator from holding a pointer to an object that is gone.
    mediator.SetModeManager(nullptr);
}

TEST(MainListOptions, ViewModeAndSortColumnAreWrittenToTheOptionsInMemory)
{
    // Declared first and so destroyed last: the settings object lives entirely within the time in
    // which the registry is redirected, and the user's own options are not touched.
    RegistryTest::RedirectedRegistry registry(L"MainListOptions");
    Mediator mediator;
    EnvironmentManager settings(&mediator);
    mediator.SetEnvironmentManager(&settings);
    {
        MainListSetup setup({Row(MektoListItem::kEntry, L"a.jpg", 0)});
        // The stored value is made different from the list's mode. If setting the present mode
        // again wrote nothing, the 3 would still be there in the check below.
        settings.GetStorage().SetInt(Option::ListViewStyle1200, 3);
        setup.list.SetViewMode(kViewLargeIcons);
        EXPECT_EQ(kViewLargeIcons, settings.GetInt(Option::ListViewStyle1200)) << "the current mode again";
        setup.list.SetViewMode(kViewDetails);
        EXPECT_EQ(kViewDetails, settings.GetInt(Option::ListViewStyle1200));
        setup.list.SetSortColumn(1);
        EXPECT_EQ(1, settings.GetInt(Option::ListViewSortIndex));
        // The list has three columns, so 9 names none of them. The stored value becomes -1 and not
        // 9, and a later start does not read a column that does not exist.
        setup.list.SetSortColumn(9);
        EXPECT_EQ(-1, settings.GetInt(Option::ListViewSortIndex)) << "a column beyond the header";
    }
    mediator.SetEnvironmentManager(nullptr);
}

TEST(MainListNotices, AReadyThumbnailOfTheLastSelectedRowIsAnnouncedAndRedrawn)
{
    // The entry numbers 4 and 7 differ from the rows 0 and 1, so a mix-up of the two would show:
    // the message brings 7 and the parent must be told row 1.
    MainListSetup setup({Row(MektoListItem::kEntry, L"a.jpg", 4), Row(MektoListItem::kEntry, L"b.jpg", 7)});
    setup.list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    Pump();
    // Selecting the row may already have sent notices. They are dropped so that the count below is
    // that of the thumbnail alone.
    setup.parent.notices.clear();
    setup.list.ValidateRect(nullptr);
    setup.list.SendMessage(WM_THUMBNAIL_READY, 7);
    const auto shown = setup.parent.Received(WM_MAIN_LIST_SHOW_ROW);
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(1u, shown[0].wParam);
    CRect row;
    setup.list.GetItemRect(1, &row, LVIR_BOUNDS);
    setup.list.SendMessage(WM_THUMBNAIL_READY, 4);
    // Received does not clear the record, so the one notice of entry 7 is found again. An
    // announcement for entry 4 would make it two.
    EXPECT_EQ(1u, setup.parent.Received(WM_MAIN_LIST_SHOW_ROW).size()) << "another entry announces nothing";
}

TEST(MainListPreview, CtrlAndAltOverAnImageRowShowThePictureTipBelowIt)
{
    const std::wstring kept = (Scratch() / L"preview.png").wstring();
    MainListSetup setup({Row(MektoListItem::kEntry, L"photo.png", 0), Row(MektoListItem::kEntry, L"notes.txt", 1)});
    // The first entry is marked as an image and the second is not. The tip may appear over row 0
    // but not over row 1.
    setup.manager.SetEntryFlags({GUI::Manager::kEntryImage, 0});
    setup.manager.SetThumbnail(0, Picture(120, 80, Gdiplus::Color(255, 200, 40, 40)), kept);
    setup.manager.SetImagePreviewEnabled(TRUE);
    setup.list.SetViewMode(kViewDetails);
    // The keys sent below go to the active window of the desktop. The parent is therefore brought
    // to the front repeatedly until it really is active, or the test ends after 10 seconds.
    ASSERT_TRUE(WaitUntil([&] {
        ::SetForegroundWindow(setup.parent.m_hWnd);
        ::SetActiveWindow(setup.parent.m_hWnd);
        Pump();
        return ::GetActiveWindow() == setup.parent.m_hWnd;
    }, 10000));

    // Presses or releases real keys, as the list reads the keyboard's state and not the message.
    // The wait looks at Alt alone, which is sent last, so Ctrl has arrived by then too.
    auto keys = [](BOOL down) {
        for (BYTE key : {VK_LCONTROL, VK_LMENU})
            ::keybd_event(key, 0, down ? 0 : KEYEVENTF_KEYUP, 0);
        WaitUntil([&] { return ((::GetAsyncKeyState(VK_LMENU) & 0x8000) != 0) == (down != FALSE); }, 5000);
    };
    auto tipShown = [&] {
        Pump();
        // The tip window need not exist before it is first needed, so the pointer is checked
        // before its visibility.
        MektoToolTipCtrl* tip = setup.list.GetPreviewTip();
        return tip && ::IsWindowVisible(tip->m_hWnd);
    };
    // The pointer rests over the list before the keys go down, so the list
    // has started tracking it while they were still up.
    CRect listRect;
    // The pointer is moved to the middle of the list, so that the mouse position agrees with the
    // mouse messages sent by hand later on.
    setup.list.GetWindowRect(&listRect);
    ::SetCursorPos(listRect.CenterPoint().x, listRect.CenterPoint().y);
    for (int i = 0; i < 20; ++i) {
        Pump();
        ::Sleep(10);
    }
    keys(TRUE);
    setup.list.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, 10));
    // The message carries the row that the pointer rests on. It is sent directly so that the test
    // does not have to wait for the list to send it.
    setup.list.SendMessage(WM_SHOW_IMAGE_TIP, 0);
    ASSERT_TRUE(tipShown());
    CRect row;
    setup.list.GetItemRect(0, &row, LVIR_BOUNDS);
    setup.list.ClientToScreen(&row);
    CRect tip;
    setup.list.GetPreviewTip()->GetWindowRect(&tip);
    EXPECT_EQ(row.bottom, tip.top) << "below the row";
    EXPECT_EQ(row.left, tip.left);
    Screenshot(ShotFolder(), L"main-list-picture-tip", setup.parent.m_hWnd);

    setup.list.SendMessage(WM_SHOW_IMAGE_TIP, 1);
    EXPECT_FALSE(tipShown()) << "not over a row that is no image";
    // Shown for row 0 once more, so that the hiding below is due to the keys and not to the row
    // that is no image.
    setup.list.SendMessage(WM_SHOW_IMAGE_TIP, 0);
    EXPECT_TRUE(tipShown());

    keys(FALSE);
    // The list is told that the keys have changed and then reads their state itself. The same
    // message therefore hides the tip after the release and shows it after the next press.
    setup.list.SendMessage(WM_MODIFIER_KEYS_CHANGED);
    EXPECT_FALSE(tipShown()) << "releasing the keys hides the tip";
    keys(TRUE);
    setup.list.SendMessage(WM_MODIFIER_KEYS_CHANGED);
    EXPECT_TRUE(tipShown()) << "pressing them again shows it for the same row";
    setup.list.SendMessage(WM_MOUSELEAVE);
    EXPECT_FALSE(tipShown()) << "leaving the list hides it";
    EXPECT_EQ(-1, setup.list.GetTipRow());
    // The keys are pressed for the whole desktop, not for this window. Left down, they would turn
    // the clicks and wheel steps of later tests into Ctrl+Alt combinations.
    keys(FALSE);
}

// A file-drop data object for the drop targets.
DataSource* NewFileDrop(const std::vector<std::wstring>& names)
{
    // Returns a new object; the tests put it into a unique_ptr at once. The names need not exist
    // on disk, since nothing opens them.
    auto* data = new DataSource;
    data->CacheFileDrop(names);
    return data;
}

// Drop targets are called with screen coordinates, whereas the list gives a row's rectangle in its
// own client area. The middle of the label is used so that the point is clearly on the row.
POINTL ScreenPointOf(CListCtrl& list, int row)
{
    CRect label;
    list.GetItemRect(row, &label, LVIR_LABEL);
    CPoint centre = label.CenterPoint();
    list.ClientToScreen(&centre);
    return {centre.x, centre.y};
}

TEST(MainListDrops, FolderRowsAndTheParentRowAreHighlightedAndADropIsPosted)
{
    VirtualNameSpace root;
    auto* folder = new VirtualNameSpace(&root, L"", L"Docs", 1, nullptr);
    ASSERT_EQ(BaseNameSpace::AddChild(folder, &root), Base::Result::Success);
    // Row 0 is the parent row, row 1 a folder and row 2 a file. The first two can take a drop, the
    // third cannot.
    MainListSetup setup({Row(MektoListItem::kParent, L".."), Row(MektoListItem::kFolder, L"Docs", -1, folder),
        Row(MektoListItem::kEntry, L"a.txt", 0)});
    setup.list.SetViewMode(kViewDetails);
    std::unique_ptr<DataSource> data(NewFileDrop({L"C:\\in\\one.txt"}));
    IDropTarget* target = &setup.list;
    // The effect goes both ways: the source says what it allows and the target replaces it with
    // its choice. It is therefore set to copy again before each call in the loop.
    DWORD effect = DROPEFFECT_COPY;
    ASSERT_EQ(S_OK, target->DragEnter(data->GetDataObject(), 0, ScreenPointOf(setup.list, 2), &effect));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), effect);
    // Between the two rows that accept a drop the pointer passes a file row. A highlight left
    // behind from the row before would show there as a value other than -1.
    const struct {
        int row;
        int highlighted;
    } moves[] = {{0, 0}, {2, -1}, {1, 1}, {2, -1}};
    for (const auto& move : moves) {
        effect = DROPEFFECT_COPY;
        EXPECT_EQ(S_OK, target->DragOver(0, ScreenPointOf(setup.list, move.row), &effect));
        EXPECT_EQ(move.highlighted, setup.list.GetDropHighlight()) << "over row " << move.row;
    }
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(S_OK, target->DragOver(0, ScreenPointOf(setup.list, 1), &effect));
    EXPECT_EQ(S_OK, target->Drop(data->GetDataObject(), 0, ScreenPointOf(setup.list, 1), &effect));
    const auto dropped = setup.parent.Received(WM_FILES_DROPPED);
    ASSERT_EQ(1u, dropped.size());
    // The number tells the parent which kind of control took the drop: 2 for the main list, 0 for
    // the explorer list and 1 for the folder tree, as the tests further down show.
    EXPECT_EQ(2u, dropped[0].wParam);
    EXPECT_EQ(std::vector<std::wstring>{L"C:\\in\\one.txt"}, setup.list.DroppedNames());
}

TEST(MainListDrops, ADragOutIsFilledByTheParentBeforeItDropsAndTheListRefusesItsOwnDrag)
{
    // A width of 300 keeps the list clear of the target window, which begins at 500 on the screen.
    // The drag finds its target by the cursor, so the two must not overlap.
    MainListSetup setup({Row(MektoListItem::kEntry, L"a.txt", 0)}, 300);
    setup.parent.realFiles = {L"C:\\extracted\\a.txt"};
    CWnd explorer;
    ASSERT_TRUE(explorer.CreateEx(0, nullptr, L"explorer", WS_POPUP | WS_VISIBLE, CRect(500, 100, 760, 400), nullptr, 0));
    ExplorerStandIn standIn;
    // The target is a local variable. The extra reference keeps its count above 0 when OLE
    // releases its own, so the object is not treated as finished with.
    standIn.AddRef();
    ASSERT_EQ(S_OK, ::RegisterDragDrop(explorer.m_hWnd, &standIn));
    explorer.UpdateWindow();

    ::SetCursorPos(600, 250);
    // The call returns after the whole drag is over, drop included. The cursor has to be over the
    // target window beforehand, because no mouse is moved during the drag.
    EXPECT_EQ(0, setup.list.OnBeginDrag(nullptr));
    const auto dropping = setup.parent.Received(WM_DRAG_DROPPING);
    ASSERT_EQ(1u, dropping.size());
    // The address proves that the parent got the list's own data source, the one whose placeholder
    // it has to replace with the real files.
    EXPECT_EQ(static_cast<LPARAM>(reinterpret_cast<INT_PTR>(&setup.list.Data())), dropping[0].lParam);
    EXPECT_EQ(setup.parent.realFiles, standIn.dropped) << "the real files replace the placeholder";

    // Over the list itself the program's own drag is refused.
    setup.parent.notices.clear();
    CPoint over(100, 100);
    setup.list.ClientToScreen(&over);
    ::SetCursorPos(over.x, over.y);
    // The cursor is over the list, which is a drop target itself. It recognises its own drag and
    // answers with no effect, so the entries are not offered back to the archive they come from.
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_NONE), setup.list.DoDragDrop());
    EXPECT_TRUE(setup.parent.Received(WM_FILES_DROPPED).empty());
    ::RevokeDragDrop(explorer.m_hWnd);
    explorer.DestroyWindow();
}

// ---------------------------------------------------------------- explorer list

// A shown folder "Sub" below a virtual root, over real files.
struct ExplorerSetup {
    ExplorerSetup()
    {
        const std::filesystem::path disk = Scratch() / L"explorer";
        // The nodes point to real files, as the provider shows their details. Creating the folder
        // again is harmless for the next test that uses this setup.
        std::filesystem::create_directories(disk / L"dir");
        for (const wchar_t* name : {L"a.txt", L"b.txt"})
            ::CloseHandle(::CreateFileW((disk / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        sub = new VirtualNameSpace(&root, L"", L"Sub", 1, nullptr);
        BaseNameSpace::AddChild(sub, &root);
        // With the parent row at 0 this order gives the folder row 1 and the files rows 2 and 3.
        // The tests below use these numbers directly.
        for (const wchar_t* name : {L"dir", L"a.txt", L"b.txt"}) {
            auto* node = new VirtualNameSpace(sub, (disk / name).wstring(), 0, nullptr);
            BaseNameSpace::AddChild(node, sub);
        }
        list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
            CRect(10, 10, 410, 300), &parent, 100);
        list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        list.SuspendColumnUpdates();
        list.AddColumn(-1, L"Name", LVCFMT_LEFT, 200);
        list.AddColumn(-1, L"Size", LVCFMT_RIGHT, 80);
        list.ResumeColumnUpdates();
        // The provider is attached before it is given its folder, so the list is already connected
        // when the rows change.
        list.SetProvider(&rows);
        rows.SetFolder(sub);
        // The drag finds its target list under the screen point: no window
        // of another test may lie over it.
        parent.SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        list.UpdateWindow();
    }
    ~ExplorerSetup()
    {
        list.SetProvider(nullptr);
        list.DestroyWindow();
    }
    void Select(std::initializer_list<int> selected)
    {
        // Item -1 means all rows, so an earlier selection is cleared before the new one is made.
        list.SetItemState(-1, 0, LVIS_SELECTED);
        for (int row : selected)
            list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
    CPoint LabelPoint(int row)
    {
        CRect label;
        list.GetItemRect(row, &label, LVIR_LABEL);
        // Four pixels into the label, on the text side. The label takes a drop while the icon does
        // not, so the two points must not be confused.
        return CPoint(label.left + 4, label.CenterPoint().y);
    }
    CPoint IconPoint(int row)
    {
        CRect icon;
        list.GetItemRect(row, &icon, LVIR_ICON);
        return icon.CenterPoint();
    }
    // A row drag from a selected row to a point of the list's client area,
    // through the list's own notification and mouse messages.
    // Moves the shared cursor for the drop and puts it back afterwards, so
    // that no later test finds it over a window it does not know.
    void Drag(int fromRow, CPoint to)
    {
        CPoint before;
        ::GetCursorPos(&before);
        // The notice is sent to the parent and comes back to the list by reflection, as it does
        // when the user begins a drag. It starts at the label of the row that is dragged.
        NMLISTVIEW begin {};
        begin.hdr.hwndFrom = list.m_hWnd;
        begin.hdr.idFrom = 100;
        begin.hdr.code = LVN_BEGINDRAG;
        begin.iItem = fromRow;
        begin.ptAction = LabelPoint(fromRow);
        parent.SendMessage(WM_NOTIFY, 100, reinterpret_cast<LPARAM>(&begin));
        CPoint screen = to;
        list.ClientToScreen(&screen);
        ::SetCursorPos(screen.x, screen.y);
        // The move goes to the list even if the point lies outside its window, as mouse messages
        // do while a window holds the capture. The target itself is found by the real cursor, set
        // one line above.
        list.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
        // The target and its colour must be read before the button is released, because the end of
        // the drag removes the highlight.
        highlightedDuringDrag = list.GetTargetRow();
        targetColourDuringDrag = highlightedDuringDrag >= 0 ? LabelColour(highlightedDuringDrag) : CLR_INVALID;
        list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
        Pump();
        ::SetCursorPos(before.x, before.y);
    }
    // The colour the list paints at the start of a row's label.
    COLORREF LabelColour(int row)
    {
        CRect client;
        list.GetClientRect(&client);
        // The background is a colour that no ordinary scheme uses. A pixel the list did not paint
        // therefore cannot be taken for one of the system colours the tests compare with.
        Canvas canvas(client.Width(), client.Height(), RGB(1, 2, 3));
        list.SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.Hdc()), PRF_CLIENT | PRF_ERASEBKGND);
        CRect label;
        list.GetItemRect(row, &label, LVIR_LABEL);
        // One pixel inside the label's left edge, where the row's background shows and no letter
        // gets in the way.
        return canvas.At(label.left + 1, label.CenterPoint().y);
    }
    ListParent parent;
    VirtualNameSpace root;
    VirtualNameSpace* sub = nullptr;
    VirtualNameSpaceItemProvider rows;
    MektoExplorerListCtrl list;
    // The two results of the last Drag. -1 and CLR_INVALID mean that no row accepted the drag at
    // the point it was over.
    int highlightedDuringDrag = -1;
    COLORREF targetColourDuringDrag = CLR_INVALID;
};

TEST(ExplorerListDrag, SelectedRowsDroppedOnAFolderLabelAreMovedThere)
{
    ExplorerSetup setup;
    // The three nodes and the ".." row that the provider adds in front of them.
    ASSERT_EQ(4, setup.list.GetItemCount());
    EXPECT_EQ(L"..", std::wstring(setup.list.GetItemText(0, 0).GetString()));
    // The ".." row is selected along with the two files. It has no node to move, so the request
    // must hold two nodes and not three.
    setup.Select({0, 2, 3});
    setup.Drag(2, setup.LabelPoint(1));
    EXPECT_EQ(1, setup.highlightedDuringDrag) << "the folder row is the accepted target";
    EXPECT_EQ(::GetSysColor(COLOR_HIGHLIGHT), setup.targetColourDuringDrag) << "and is drawn highlighted";
    EXPECT_EQ(-1, setup.list.GetDropHighlight()) << "the highlight ends with the drag";
    EXPECT_NE(::GetSysColor(COLOR_HIGHLIGHT), setup.LabelColour(1));
    ASSERT_EQ(1u, setup.parent.requests.size());
    const NamespaceAdderRequest& request = *setup.parent.requests[0];
    EXPECT_EQ(NamespaceAdderRequest::kMoveNodes, request.operation);
    // The request names its nodes by pointer. They are the same objects the rows stand for, not
    // copies, so the comparison is by address.
    EXPECT_EQ(setup.rows.GetRowNode(1), request.target);
    const std::vector<BaseNameSpace*> nodes {setup.rows.GetRowNode(2), setup.rows.GetRowNode(3)};
    EXPECT_EQ(nodes, request.nodes) << "the \"..\" row moves nothing";
    EXPECT_FALSE(setup.list.IsRowDragging());
}

TEST(ExplorerListDrag, TheParentRowLabelTargetsTheParentFolder)
{
    ExplorerSetup setup;
    setup.Select({2});
    setup.Drag(2, setup.LabelPoint(0));
    ASSERT_EQ(1u, setup.parent.requests.size());
    // The parent row stands for the folder above the one shown, which here is the virtual root
    // itself.
    EXPECT_EQ(&setup.root, setup.parent.requests[0]->target);
}

TEST(ExplorerListDrag, IconsDraggedRowsAndOtherWindowsTakeNothing)
{
    ExplorerSetup setup;
    setup.Select({2, 3});
    // Three drops that lead nowhere: on a folder's icon and not its label, on a row that is itself
    // being dragged, and on a point at x = 600, beyond the list's width of 400.
    setup.Drag(2, setup.IconPoint(1));
    setup.Drag(2, setup.LabelPoint(3));
    setup.Drag(2, CPoint(600, 100)); // outside the list, over its parent
    EXPECT_TRUE(setup.parent.requests.empty());
    EXPECT_TRUE(setup.parent.Received(WM_EXPLORER_MOVE_REQUEST).empty());
}

TEST(ExplorerListDrag, DraggingOnlyTheParentRowAcceptsOnlyIt)
{
    ExplorerSetup setup;
    setup.Select({0});
    setup.Drag(0, setup.LabelPoint(1));
    // With ".." as the single selected row there is nothing to move into the folder, so the folder
    // is not offered as a target either.
    EXPECT_EQ(-1, setup.highlightedDuringDrag) << "a folder row is no target for \"..\" alone";
    EXPECT_TRUE(setup.parent.requests.empty()) << "and \"..\" carries no node";
}

TEST(ExplorerListDrops, FilesFromOutsideArePostedWithZero)
{
    ExplorerSetup setup;
    std::unique_ptr<DataSource> data(NewFileDrop({L"C:\\in\\x.txt"}));
    IDropTarget* target = &setup.list;
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(S_OK, target->DragEnter(data->GetDataObject(), 0, ScreenPointOf(setup.list, 1), &effect));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), effect);
    EXPECT_EQ(S_OK, target->Drop(data->GetDataObject(), 0, ScreenPointOf(setup.list, 1), &effect));
    const auto dropped = setup.parent.Received(WM_FILES_DROPPED);
    ASSERT_EQ(1u, dropped.size());
    // Zero tells the parent that the drop came from the explorer list. The row under the pointer
    // plays no part in the number.
    EXPECT_EQ(0u, dropped[0].wParam);
}

// ---------------------------------------------------------------- check list

struct CheckSetup {
    CheckSetup()
    {
        list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDATA, CRect(10, 10, 410, 200), &parent, 100);
        list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        // The repair dialog's order.
        list.m_header.SubclassWindow(list.GetHeaderCtrl());
        // The header needs its list to pass a click on the box on to the rows. It must be attached
        // to the window before that, because the box is created as a child of the header.
        list.m_header.m_list = &list;
        if (!list.m_header.HasCheckBox())
            list.m_header.CreateCheckBox();
        list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_CHECKBOXES);
        list.SuspendColumnUpdates();
        list.AddColumn(-1, L"File", LVCFMT_LEFT, 260);
        list.AddColumn(-1, L"Format", LVCFMT_LEFT, 80);
        list.ResumeColumnUpdates();
        list.m_header.m_caption = L"Archives to repair";
        // Each row has a path, a number and its check mark. The second one starts unchecked
        // although the header's box starts checked, so the box does not simply mirror the rows.
        rows.SetRows({{L"C:\\a.zip", 1, TRUE}, {L"C:\\b.kob", 2, FALSE}, {L"C:\\c.7z", 3, TRUE}});
        list.SetProvider(&rows);
        list.UpdateWindow();
        Pump();
    }
    ~CheckSetup()
    {
        list.SetProvider(nullptr);
        list.DestroyWindow();
    }
    ListParent parent;
    ContextRepairItemProvider rows;
    CheckVirtualListCtrl list;
};

TEST(CheckList, TheHeaderBoxChecksAndClearsEveryRow)
{
    CheckSetup setup;
    ASSERT_TRUE(setup.list.m_header.HasCheckBox());
    CButton& box = setup.list.m_header.CheckBox();
    // The first click therefore clears the rows and the second one checks them, including the one
    // that was unchecked at the start.
    EXPECT_EQ(BST_CHECKED, box.GetCheck()) << "the box starts checked";

    ::SendMessageW(box.m_hWnd, BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(BST_UNCHECKED, box.GetCheck());
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(setup.rows.IsChecked(row)) << row;
    ::SendMessageW(box.m_hWnd, BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(BST_CHECKED, box.GetCheck());
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(setup.rows.IsChecked(row)) << row;
}

TEST(CheckList, TheCaptionIsDrawnRightOfTheBox)
{
    CheckSetup setup;
    HWND header = setup.list.GetHeaderCtrl();
    CRect item;
    ::SendMessageW(header, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    Canvas canvas(item.Width(), item.Height(), RGB(255, 255, 255));
    NMCUSTOMDRAW draw {};
    draw.hdr.hwndFrom = header;
    draw.hdr.code = NM_CUSTOMDRAW;
    // The caption is painted after the header has drawn the item, so the stage after painting is
    // sent. The list gets the notice, as it is the header's parent.
    draw.dwDrawStage = CDDS_ITEMPOSTPAINT;
    draw.hdc = canvas.Hdc();
    draw.rc = {0, 0, item.Width(), item.Height()};
    draw.dwItemSpec = 0;
    setup.list.SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&draw));
    const CRect text = canvas.Extent(RGB(0, 0, 0));
    ASSERT_FALSE(text.IsRectEmpty());
    // The box is 15 pixels wide and its gap 6, so no text may begin before 21. Black is searched
    // for because the canvas is white and the caption is drawn in black.
    EXPECT_GE(text.left, 15 + 6) << "right of the box and its gap";
    CRect place;
    setup.list.m_header.CheckBox().GetWindowRect(&place);
    setup.list.m_header.ScreenToClient(&place);
    EXPECT_EQ(4, place.left) << "the box moves to the left edge of column 0";
    // An item 24 pixels high gives (24 - 15) / 2 = 4, with the odd pixel left below the box.
    EXPECT_EQ((item.Height() - 15) / 2, place.top) << "vertically centred";
}

TEST(CheckList, TheCaptionShowsWhenTheHeaderPaintsItself)
{
    CheckSetup setup;
    HWND header = setup.list.GetHeaderCtrl();
    CRect item;
    ::SendMessageW(header, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
    Canvas canvas(item.right, item.bottom, RGB(255, 255, 255));
    ::SendMessageW(header, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.Hdc()), PRF_CLIENT | PRF_ERASEBKGND);
    HDC measure = canvas.Hdc();
    // The header's own font has to be selected for the measurement. A new device context holds
    // another font, and the width would then not be that of the painted text. 18 is the caption's
    // length.
    HGDIOBJ old = ::SelectObject(measure, reinterpret_cast<HFONT>(::SendMessageW(header, WM_GETFONT, 0, 0)));
    SIZE caption {};
    ::GetTextExtentPoint32W(measure, L"Archives to repair", 18, &caption);
    ::SelectObject(measure, old);
    // Text right of the box (the picture holds no child windows: the box
    // itself is not in it), up to the column's divider.
    int rightmost = -1;
    // The search begins at 20, just right of a box that starts at 4 and is 15 wide, and stops 3
    // pixels before the column's end so that the divider is not taken for text.
    for (int y = 0; y < item.bottom; ++y)
        for (int x = 4 + 15 + 1; x < item.right - 3; ++x)
            if (canvas.At(x, y) == ::GetSysColor(COLOR_BTNTEXT))
                rightmost = std::max(rightmost, x);
    // The caption is longer than the heading "File". Reaching its measured width shows which of
    // the two was painted; the 3 pixels less allow for empty space in the last letter.
    EXPECT_GE(rightmost + 1, 15 + 6 + caption.cx - 3) << "the caption, not the column's shorter heading";
}

// ---------------------------------------------------------------- output list

// Rows of the log list.
class OutputRows : public VirtualListItemProvider {
public:
    std::vector<std::wstring> texts;
    void Sort(int, BOOL) override {}
    // The pointer leads into the string in texts. It holds until that string or the vector
    // changes, so a test that adds a row calls Refresh afterwards.
    const wchar_t* GetText(int row, int) override { return texts[static_cast<size_t>(row)].c_str(); }
    int GetCount() override { return static_cast<int>(texts.size()); }
    int GetIcon(int) override { return 0; }
    // Each row is indented by its own number, so rows further down begin further to the right when
    // m_indentRows is set.
    int GetIndent(int row) override { return row; }
};

// Asks for a text the way the control does for a row it does not store. No buffer is supplied: the
// list sets pszText to a text of its own, which is copied here before another request can replace
// it.
std::wstring ShownText(CListCtrl& list, int row, int column)
{
    NMLVDISPINFOW info {};
    info.hdr.hwndFrom = list.m_hWnd;
    info.hdr.idFrom = 100;
    info.hdr.code = LVN_GETDISPINFOW;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = row;
    info.item.iSubItem = column;
    list.GetParent()->SendMessage(WM_NOTIFY, 100, reinterpret_cast<LPARAM>(&info));
    return info.item.pszText ? info.item.pszText : L"";
}

TEST(OutputList, AClosingBackslashIsNotShown)
{
    ListParent parent;
    OutputRows rows;
    // One closing backslash is taken off and no more, so a text of two backslashes is shown as
    // one. A text without one at the end stays whole.
    rows.texts = {L"C:\\dir\\", L"\\\\", L"C:\\file.txt"};
    for (BOOL twoColumns : {FALSE, TRUE}) {
        OutputVirtualListCtrl list;
        // Both settings are made before Create, as the list sets up its columns by them.
        list.m_twoColumns = twoColumns;
        list.m_indentRows = TRUE;
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(10, 10, 400, 200), &parent, 100));
        list.SetProvider(&rows);
        const int column = twoColumns ? 1 : 0;
        EXPECT_EQ(L"C:\\dir", ShownText(list, 0, column));
        EXPECT_EQ(L"\\", ShownText(list, 1, column));
        EXPECT_EQ(L"C:\\file.txt", ShownText(list, 2, column));
        if (twoColumns) {
            EXPECT_EQ(L"", ShownText(list, 0, 0)) << "column 0 stays empty";
        }
        EXPECT_TRUE(list.GetStyle() & LVS_NOCOLUMNHEADER);
        list.SetProvider(nullptr);
        list.DestroyWindow();
    }
}

// A row wider than a narrow list is not cut: the column takes the row's
// width and the list scrolls sideways; short rows fill the list's width.
TEST(OutputList, TheColumnIsAsWideAsTheWidestRow)
{
    ListParent parent;
    OutputRows rows;
    rows.texts = {L"short.txt"};
    OutputVirtualListCtrl list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(10, 10, 200, 200), &parent, 100));
    list.SetProvider(&rows);
    CRect client;
    list.GetClientRect(&client);
    // For short rows the column takes the list's width. The lower limit allows for two borders,
    // and the upper one makes sure that no sideways scrolling is needed.
    EXPECT_GE(list.GetColumnWidth(0), client.Width() - 2 * ::GetSystemMetrics(SM_CXBORDER));
    EXPECT_LE(list.GetColumnWidth(0), client.Width());

    const std::wstring longRow = L"Z:\\archives\\\u2026\\crc.zip (The compressed file is damaged (CRC error), 0x02000000)";
    rows.texts.push_back(longRow);
    // The provider does not report the new row by itself. Refresh makes the list count its rows
    // again and measure their widths.
    list.Refresh();
    const int textWidth = static_cast<int>(list.SendMessage(LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(longRow.c_str())));
    // LVM_GETSTRINGWIDTHW returns the width of the text alone. The column must be wider than that,
    // because the list draws a margin around it and would otherwise shorten the row.
    EXPECT_GT(list.GetColumnWidth(0), textWidth);
    // Resized, the column still holds the row.
    list.SetWindowPos(nullptr, 0, 0, 150, 190, SWP_NOMOVE | SWP_NOZORDER);
    // A resize sets the column widths anew. The new width of 150 must not replace the greater
    // width that the long row needs.
    EXPECT_GT(list.GetColumnWidth(0), textWidth);
    list.SetProvider(nullptr);
    list.DestroyWindow();
}

TEST(OutputList, SelectedRowsAreFilledByFocusState)
{
    ListParent parent;
    OutputRows rows;
    rows.texts = {L"first", L"second"};
    OutputVirtualListCtrl list;
    list.m_twoColumns = TRUE;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
        CRect(10, 10, 400, 200), &parent, 100));
    list.SetProvider(&rows);
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    CRect bounds;
    list.GetItemRect(0, &bounds, LVIR_BOUNDS);
    // Draws the second column of row 0 into a canvas and returns a pixel near the right end of the
    // row. The short text does not reach that far, so the pixel shows the fill alone.
    auto fillOf = [&] {
        Canvas canvas(bounds.right + 10, bounds.bottom + 10, RGB(1, 2, 3));
        NMLVCUSTOMDRAW draw {};
        draw.nmcd.hdr.hwndFrom = list.m_hWnd;
        draw.nmcd.hdr.idFrom = 100;
        draw.nmcd.hdr.code = NM_CUSTOMDRAW;
        draw.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT | CDDS_SUBITEM;
        draw.nmcd.hdc = canvas.Hdc();
        draw.nmcd.dwItemSpec = 0;
        draw.iSubItem = 1;
        parent.SendMessage(WM_NOTIFY, 100, reinterpret_cast<LPARAM>(&draw));
        return canvas.At(bounds.right - 2, bounds.top + 1);
    };
    list.SetFocus();
    // The system does not give the focus to a window in every situation, so this colour is checked
    // only if the list really got it.
    if (::GetFocus() == list.m_hWnd) {
        EXPECT_EQ(::GetSysColor(COLOR_HIGHLIGHT), fillOf()) << "selected with the focus";
    }
    parent.SetFocus();
    // LVS_SHOWSELALWAYS keeps the selection visible without the focus, but in the colour of a
    // button face and no longer in the highlight colour.
    EXPECT_EQ(::GetSysColor(COLOR_BTNFACE), fillOf()) << "selected, shown always, without the focus";
    list.SetItemState(0, 0, LVIS_SELECTED);
    EXPECT_EQ(static_cast<COLORREF>(list.SendMessage(LVM_GETBKCOLOR)), fillOf()) << "not selected";
    list.SetProvider(nullptr);
    list.DestroyWindow();
}

// Compares the real columns with a width for the DPI of this process. That DPI is fixed when a
// process starts, so the function is called in the child test and not in an ordinary run.
void CheckNarrowColumnAtScreenDpi(int expected)
{
    ListParent parent;
    OutputRows rows;
    rows.texts = {L"one"};
    OutputVirtualListCtrl list;
    list.m_twoColumns = TRUE;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(10, 10, 400, 200), &parent, 100));
    list.SetProvider(&rows);
    list.SetWindowPos(nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(expected, list.GetColumnWidth(0));
    CRect client;
    list.GetClientRect(&client);
    // The second column takes what the narrow one leaves: a client width of 300 with 8 for the
    // first gives 292.
    EXPECT_EQ(client.Width() - expected, list.GetColumnWidth(1));
    list.SetProvider(nullptr);
    list.DestroyWindow();
}

TEST(OutputList, NarrowColumnFollowsTheDpi)
{
    // The width is 8 at 96 DPI and grows in proportion: 8 x 144 / 96 = 12. A DPI of 0 counts as
    // 96, so a failed query still gives a usable column.
    EXPECT_EQ(8, OutputVirtualListCtrl::NarrowColumnWidth(96));
    EXPECT_EQ(8, OutputVirtualListCtrl::NarrowColumnWidth(0));
    EXPECT_EQ(12, OutputVirtualListCtrl::NarrowColumnWidth(144));
}

// ---------------------------------------------------------------- folder tree

struct TreeSetup {
    TreeSetup()
    {
        tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
            CRect(10, 10, 300, 400), &parent, 200);
        tree.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
        Build();
    }
    ~TreeSetup() { tree.DestroyWindow(); }
    // root: A (B (C), D), E (F)
    void Build()
    {
        // Each call makes new items, and handles from before are no longer valid. The members are
        // set again here, so a test must not keep its own copies across a second Build.
        tree.DeleteAllItems();
        root = tree.InsertItem(L"root");
        a = tree.InsertItem(L"A", root);
        b = tree.InsertItem(L"B", a);
        tree.InsertItem(L"C", b);
        tree.InsertItem(L"D", a);
        e = tree.InsertItem(L"E", root);
        tree.InsertItem(L"F", e);
    }
    // The state is asked with the same mask it is tested with, and the comparison with 0 turns the
    // bit into a plain TRUE or FALSE.
    BOOL Expanded(HTREEITEM item) { return (tree.GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0; }
    ListParent parent;
    MektoTreeCtrl tree;
    HTREEITEM root = nullptr;
    HTREEITEM a = nullptr;
    HTREEITEM b = nullptr;
    HTREEITEM e = nullptr;
};

TEST(FolderTree, ExpandedFoldersSurviveARebuild)
{
    TreeSetup setup;
    setup.tree.Expand(setup.a, TVE_EXPAND);
    setup.tree.Expand(setup.b, TVE_EXPAND);
    setup.tree.SaveExpandState();
    // The items of the saved state are gone now and others with the same texts have taken their
    // place. The state must therefore recognise folders by something other than their handles.
    setup.Build();
    setup.tree.Expand(setup.e, TVE_EXPAND);
    setup.tree.RestoreExpandState();
    EXPECT_TRUE(setup.Expanded(setup.a));
    EXPECT_TRUE(setup.Expanded(setup.b));
    // The root was not expanded when the state was saved, though items below it were. The state of
    // each item is restored on its own and does not open the folders above it.
    EXPECT_FALSE(setup.Expanded(setup.root));
    EXPECT_FALSE(setup.Expanded(setup.e)) << "every other item is collapsed";
    setup.Build();
    // Nothing was saved since the first restore, so this call has no state left to apply and A
    // stays collapsed.
    setup.tree.RestoreExpandState();
    EXPECT_FALSE(setup.Expanded(setup.a)) << "a saved state is restored once";
}

TEST(FolderTree, FindItemByTextSearchesDepthFirstAndCaseSensitively)
{
    TreeSetup setup;
    const HTREEITEM extraC = setup.tree.InsertItem(L"C", setup.root); // a later sibling of A named like A's grandchild
    const HTREEITEM grandchild = setup.tree.FindItemByText(setup.root, L"C", TRUE);
    ASSERT_NE(nullptr, grandchild);
    // Depth first means that A's whole branch is searched before the next child of the root. The C
    // below B is therefore found before the C that was added last.
    EXPECT_EQ(setup.b, setup.tree.GetParentItem(grandchild)) << "the grandchild comes before the later sibling";
    EXPECT_EQ(extraC, setup.tree.FindItemByText(setup.root, L"C", FALSE)) << "direct children only";
    EXPECT_EQ(nullptr, setup.tree.FindItemByText(setup.root, L"a", TRUE));
    EXPECT_EQ(nullptr, setup.tree.FindItemByText(setup.root, L"B", FALSE));
    // A, E and the added C. Grandchildren do not count, which is why deleting A's children leaves
    // the number at 3 below.
    EXPECT_EQ(3, setup.tree.GetChildCount(setup.root));
    EXPECT_TRUE(setup.tree.DeleteChildren(setup.a));
    EXPECT_EQ(0, setup.tree.GetChildCount(setup.a));
    EXPECT_EQ(3, setup.tree.GetChildCount(setup.root));
}

TEST(FolderTree, ADropOnTheBlankAreaHighlightsNothingAndIsPosted)
{
    TreeSetup setup;
    std::unique_ptr<DataSource> data(NewFileDrop({L"C:\\in\\y.txt"}));
    IDropTarget* target = &setup.tree;
    CRect label;
    // TRUE limits the rectangle to the item's text. Without it the middle would be that of the
    // whole line, which can lie right of the text.
    setup.tree.GetItemRect(setup.root, &label, TRUE);
    CPoint onItem = label.CenterPoint();
    setup.tree.ClientToScreen(&onItem);
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(S_OK, target->DragEnter(data->GetDataObject(), 0, {onItem.x, onItem.y}, &effect));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), effect);
    EXPECT_EQ(S_OK, target->DragOver(0, {onItem.x, onItem.y}, &effect));
    // The highlight has to be there first, so that its absence after the move to the blank area
    // means something.
    EXPECT_EQ(setup.root, setup.tree.GetNextItem(nullptr, TVGN_DROPHILITE));
    // The tree is 390 pixels high and shows few lines, so a point at 350 lies below the last item.
    CPoint blank(150, 350);
    setup.tree.ClientToScreen(&blank);
    EXPECT_EQ(S_OK, target->DragOver(0, {blank.x, blank.y}, &effect));
    EXPECT_EQ(S_OK, target->Drop(data->GetDataObject(), 0, {blank.x, blank.y}, &effect));
    EXPECT_FALSE(setup.tree.GetItemState(setup.root, TVIS_DROPHILITED) & TVIS_DROPHILITED) << "no highlighted item";
    const auto dropped = setup.parent.Received(WM_FILES_DROPPED);
    ASSERT_EQ(1u, dropped.size());
    EXPECT_EQ(1u, dropped[0].wParam);
}

TEST(FolderTree, NoDragOutWithoutArchiveEntries)
{
    TreeSetup setup;
    Mediator mediator; // no archive manager: nothing is open
    NMTREEVIEWW begin {};
    begin.hdr.hwndFrom = setup.tree.m_hWnd;
    begin.hdr.idFrom = 200;
    begin.hdr.code = TVN_BEGINDRAGW;
    begin.itemNew.hItem = setup.a;
    // The notice goes through the parent and back to the tree, like a real start of a drag. With
    // no archive open there is nothing to extract, so the parent must not be asked for files
    // either.
    EXPECT_EQ(0, setup.parent.SendMessage(WM_NOTIFY, 200, reinterpret_cast<LPARAM>(&begin)));
    EXPECT_EQ(nullptr, setup.tree.GetDraggedItem()) << "no drag started";
    EXPECT_TRUE(setup.parent.Received(WM_DRAG_DROPPING).empty());
}

// ---------------------------------------------------------------- screenshots

void ShowEveryList(const std::wstring& suffix)
{
    // A window large enough for the five controls side by side. The providers and sets are local
    // variables declared before the lists that use them.
    ListParent parent(CRect(0, 0, 1000, 700));
    GUI::Manager manager;
    manager.SetEntryFlags({GUI::Manager::kEntryImage, GUI::Manager::kEntryImage, 0});
    const std::wstring kept = (Scratch() / L"shot.png").wstring();
    ::CloseHandle(::CreateFileW(kept.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    manager.SetThumbnail(0, Picture(90, 60, Gdiplus::Color(255, 220, 80, 40)), kept);
    manager.SetThumbnail(1, Picture(50, 90, Gdiplus::Color(255, 40, 90, 200)), kept);
    // Entry and row numbers are the same here. The first two entries are images with a ready
    // thumbnail, and the third is a text file that shows its type's icon.
    manager.SetListingEntries({0, 1, 2});
    manager.SetImagePreviewEnabled(TRUE);

    MektoListItems mainSet;
    for (MektoListItem* row : {Row(MektoListItem::kEntry, L"sunset.jpg", 0), Row(MektoListItem::kEntry, L"portrait.png", 1),
             Row(MektoListItem::kEntry, L"notes.txt", 2)})
        mainSet.Add(row);
    MektoListItemProvider mainRows;
    mainRows.SetItems(&mainSet);
    MektoMainListCtrl main;
    main.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDATA, CRect(10, 10, 480, 330), &parent, 1);
    main.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    main.AddColumn(-1, L"Name", LVCFMT_LEFT, 200);
    main.SetViewMode(kViewLargeIcons);
    main.AttachImageLists();
    main.SetProvider(&mainRows);
    // Announces the two pictures by their entry numbers, so that the list draws them in place of
    // the icons.
    main.SendMessage(WM_THUMBNAIL_READY, 0);
    main.SendMessage(WM_THUMBNAIL_READY, 1);

    OutputRows outputRows;
    outputRows.texts = {L"C:\\data\\", L"C:\\data\\report.txt", L"C:\\data\\photos\\sunset.jpg"};
    OutputVirtualListCtrl output;
    output.m_twoColumns = TRUE;
    output.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
        CRect(500, 10, 990, 160), &parent, 2);
    output.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    output.SetProvider(&outputRows);
    output.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);

    ContextRepairItemProvider repairRows;
    repairRows.SetRows({{L"C:\\a.zip", 1, TRUE}, {L"C:\\b.kob", 2, FALSE}});
    CheckVirtualListCtrl check;
    check.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDATA, CRect(500, 170, 990, 330), &parent, 3);
    check.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    // The same order as in CheckSetup: the header is attached first, then gets its list, then its
    // box.
    check.m_header.SubclassWindow(check.GetHeaderCtrl());
    check.m_header.m_list = &check;
    check.m_header.CreateCheckBox();
    check.SetExtendedStyle(check.GetExtendedStyle() | LVS_EX_CHECKBOXES);
    check.SuspendColumnUpdates();
    check.AddColumn(-1, L"File", LVCFMT_LEFT, 300);
    check.AddColumn(-1, L"Format", LVCFMT_LEFT, 100);
    check.ResumeColumnUpdates();
    check.m_header.m_caption = L"Archives to repair";
    check.SetProvider(&repairRows);

    MektoTreeCtrl tree;
    tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
        CRect(10, 340, 300, 690), &parent, 4);
    tree.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    const HTREEITEM root = tree.InsertItem(L"archive.zip");
    const HTREEITEM docs = tree.InsertItem(L"docs", root);
    tree.InsertItem(L"manual", docs);
    tree.InsertItem(L"photos", root);
    tree.Expand(root, TVE_EXPAND);
    tree.Expand(docs, TVE_EXPAND);

    VirtualNameSpace explorerRoot;
    auto* sub = new VirtualNameSpace(&explorerRoot, L"", L"Sub", 1, nullptr);
    BaseNameSpace::AddChild(sub, &explorerRoot);
    // These folders have no path on the disk, just a display name. They become rows 1 and 2 below
    // the ".." row.
    for (const wchar_t* name : {L"New folder", L"Other folder"})
        BaseNameSpace::AddChild(new VirtualNameSpace(sub, L"", name, 1, nullptr), sub);
    VirtualNameSpaceItemProvider explorerRows;
    MektoExplorerListCtrl explorer;
    explorer.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
        CRect(310, 340, 990, 690), &parent, 5);
    explorer.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    explorer.SuspendColumnUpdates();
    explorer.AddColumn(-1, L"Name", LVCFMT_LEFT, 200);
    explorer.ResumeColumnUpdates();
    explorer.SetProvider(&explorerRows);
    explorerRows.SetFolder(sub);
    explorer.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    CRect label;
    explorer.GetItemRect(2, &label, LVIR_LABEL);
    NMLISTVIEW begin {};
    begin.hdr.hwndFrom = explorer.m_hWnd;
    begin.hdr.idFrom = 5;
    begin.hdr.code = LVN_BEGINDRAG;
    begin.iItem = 2;
    begin.ptAction = CPoint(label.left + 4, label.CenterPoint().y);
    // Starts dragging row 2, "Other folder". The drag stays open until the button is released near
    // the end, so that the picture shows it in progress.
    parent.SendMessage(WM_NOTIFY, 5, reinterpret_cast<LPARAM>(&begin));

    parent.UpdateWindow();
    Pump();
    WaitUntil([&] {
        ::SetForegroundWindow(parent.m_hWnd);
        Pump();
        return ::GetActiveWindow() == parent.m_hWnd;
    }, 5000);
    // Ctrl and Alt stay down until after the picture, because the list hides its picture tip when
    // they are released.
    for (BYTE key : {VK_LCONTROL, VK_LMENU})
        ::keybd_event(key, 0, 0, 0);
    WaitUntil([] { return (::GetAsyncKeyState(VK_LMENU) & 0x8000) != 0; }, 5000);
    main.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(30, 30));
    main.SendMessage(WM_SHOW_IMAGE_TIP, 0);
    Pump();
    // The drag finds its target under the screen point: the window is shown
    // by now. The list holds the capture, so every mouse move Wine makes up
    // (a window shown or painted under the cursor) comes to it at the real
    // cursor: the cursor stands where the drag is, as in a user's drag.
    CursorRestore cursor;
    // Row 1, "New folder", is the target. Its label takes the drop, hence the point 10 pixels
    // inside the label.
    CRect target;
    explorer.GetItemRect(1, &target, LVIR_LABEL);
    const CPoint dragPoint(target.left + 10, target.CenterPoint().y);
    CPoint screenPoint = dragPoint;
    explorer.ClientToScreen(&screenPoint);
    ::SetCursorPos(screenPoint.x, screenPoint.y);
    Pump();
    explorer.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(dragPoint.x, dragPoint.y));
    Pump();
    EXPECT_EQ(1, explorer.GetDropHighlight()) << "the folder row under the drag is highlighted";
    Screenshot(ShotFolder(), L"browsing-lists" + suffix, parent.m_hWnd);
    // Checked a second time because taking the picture may handle messages, and a stray mouse move
    // among them could have moved the highlight.
    EXPECT_EQ(1, explorer.GetDropHighlight()) << "the highlight lasted through the picture";
    for (BYTE key : {VK_LMENU, VK_LCONTROL})
        ::keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
    // The point (900, 900) lies outside the explorer list, so the drag ends without a target and
    // no folder is moved.
    explorer.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(900, 900));
    main.SendMessage(WM_MOUSELEAVE);
    // The lists let go of their providers before their windows are destroyed, so that no window
    // asks for a row during the clean-up.
    main.SetProvider(nullptr);
    output.SetProvider(nullptr);
    check.SetProvider(nullptr);
    explorer.SetProvider(nullptr);
    for (CWnd* window : std::initializer_list<CWnd*>{&main, &output, &check, &tree, &explorer})
        window->DestroyWindow();
}

TEST(BrowsingListsDpiChild, NarrowColumnAndEveryListAtTheChildDpi)
{
    if (!ChildDpi())
        GTEST_SKIP() << "run by BrowsingListsDpi";
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    // Makes sure the new DPI really holds in this process. The checks below would otherwise
    // measure the ordinary DPI and say nothing about the other one.
    ASSERT_EQ(ChildDpi(), dpi) << "the prefix's DPI did not reach the process";
    // The parent starts this test at 96 and at 144 DPI, for which the narrow column has to be 8
    // and 12 pixels wide.
    CheckNarrowColumnAtScreenDpi(dpi == 144 ? 12 : 8);
    ShowEveryList(L"-" + std::to_wstring(dpi));
}

TEST(BrowsingListsDpi, EveryListAt96And144)
{
    // A result other than 0 means that a test failed in the child. The filter selects the child
    // suite alone, so the child does not start further processes.
    EXPECT_EQ(0u, RunSelfAtDpi(96, L"BrowsingListsDpiChild.*"));
    EXPECT_EQ(0u, RunSelfAtDpi(144, L"BrowsingListsDpiChild.*"));
}

} // namespace
