// The thumbnails of the main list: the controller's cache over archives of
// pictures written by Python (make_thumbnail_archives.py), with the main
// list of the real frame as the window it notifies.

#include "MainWindowHost.h"

#include "app/OptionTable.h"
#include "engine/WorkSpace.h"
#include "platform/tests/ScratchFolder.h"
#include "ui/controllers/ImageCache.h"
#include "ui/dialogs/ProcessingDlg.h"
#include "ui/toolkit/MainList.h"
#include "ui/toolkit/VirtualList.h"

#include <atomic>
#include <thread>
#include <utility>

namespace {

using namespace MainWindowTest;
using MektoTest::ScratchFolder;

constexpr UINT kReady = ImageCache::kThumbnailReadyMessage;
constexpr UINT kBegin = ImageCache::kBatchBeginMessage;
constexpr UINT kEnd = ImageCache::kBatchEndMessage;

std::wstring Fixture(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\ui-thumbnails\\" + name;
}

std::pair<UINT, UINT> SizeOf(const std::shared_ptr<Gdiplus::Image>& image)
{
    return image ? std::make_pair(image->GetWidth(), image->GetHeight()) : std::make_pair(0u, 0u);
}

// The size of the PNG file; (0, 0) when it cannot be read as one.
std::pair<UINT, UINT> PngSizeOf(const std::wstring& path)
{
    if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return {0, 0};
    Gdiplus::Bitmap picture(path.c_str());
    if (picture.GetLastStatus() != Gdiplus::Ok)
        return {0, 0};
    return {picture.GetWidth(), picture.GetHeight()};
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The number of pictures announced in each extraction run, in order.
std::vector<int> ReadyPerRun(const PostedMessages& posted)
{
    std::vector<int> runs;
    bool inRun = false;
    for (const auto& entry : posted.Entries()) {
        if (entry.message == kBegin) {
            runs.push_back(0);
            inRun = true;
        } else if (entry.message == kEnd) {
            inRun = false;
        } else if (entry.message == kReady && inRun) {
            ++runs.back();
        }
    }
    return runs;
}

// The index of the archive entry with that path in the open archive.
int EntryNamed(ArchiveManager& archives, const wchar_t* path)
{
    const Common::Helper::FileInfoList entries = archives.GetCurrentWorkSpace()->GetFileList();
    for (std::uint32_t index = 0; index < entries.GetCount(); ++index) {
        const wchar_t* name = entries.GetAt(index).GetPath();
        if (name && std::wstring(name) == path)
            return static_cast<int>(index);
    }
    return -1;
}

// A cache whose thread waits for the test before it begins, so that the
// requests of a test are all queued when the first batch is taken.
class GatedImageCache : public ImageCache {
public:
    using ImageCache::ImageCache;
    ~GatedImageCache() override
    {
        Open();
        Reset();
    }
    std::uint32_t Run() override
    {
        ::WaitForSingleObject(gate_.get(), INFINITE);
        return ImageCache::Run();
    }
    void Open() { ::SetEvent(gate_.get()); }

private:
    Base::UniqueHandle gate_ {::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// The main list asks for the pictures of every image row it shows or is
// asked the text of; these tests ask themselves, with the list hidden before
// the open and rows found through the controller.
class ThumbnailCache : public MainWindowHost {
protected:
    GUI::Manager* OpenHidden(const wchar_t* archive)
    {
        GUI::Manager* controller = StartLoaded();
        if (!controller)
            return nullptr;
        ::ShowWindow(controller->GetMainList(), SW_HIDE);
        if (controller->OpenArchive(Fixture(archive), nullptr) != 1)
            return nullptr;
        return controller;
    }
    int Row(GUI::Manager& controller, const wchar_t* name)
    {
        return controller.FindListIndexByEntryId(EntryNamed(*archives_, name));
    }
};
using ThumbnailScreenshot = MainWindowHost;

TEST_F(ThumbnailCache, PicturesShrinkToThreeHundredPlaceholdersStandInAndUndecodableEntriesStayEmpty)
{
    GUI::Manager* controller = OpenHidden(L"thumbs.zip");
    ASSERT_NE(nullptr, controller);
    ASSERT_TRUE(controller->AreThumbnailsAllowed());
    PostedMessages posted({kReady, kBegin, kEnd});

    // Rows that ask for nothing: a text, and a row beyond the list.
    EXPECT_EQ(0u, controller->RequestThumbnail(Row(*controller, L"notes.txt")));
    EXPECT_EQ(0u, controller->RequestThumbnail(1000));
    EXPECT_FALSE(controller->IsImageEntry(Row(*controller, L"notes.txt")));
    EXPECT_EQ(nullptr, controller->GetThumbnailCache()) << "no cache before the first picture";

    // An empty entry and one of 200 MiB get the placeholder without an extraction.
    for (const wchar_t* name : {L"empty.png", L"huge.png"})
        EXPECT_EQ(1u, controller->RequestThumbnail(Row(*controller, name)));
    ASSERT_TRUE(PumpUntil([&] { return posted.Count(kReady) == 2; }));
    EXPECT_EQ(0u, posted.Count(kBegin));
    for (const wchar_t* name : {L"empty.png", L"huge.png"}) {
        const int row = Row(*controller, name);
        EXPECT_EQ(std::make_pair(300u, 300u), SizeOf(controller->GetThumbnail(row))) << "placeholder";
        EXPECT_FALSE(Exists(controller->GetThumbnailPath(controller->GetRowEntryIndex(row))));
    }

    struct Case {
        const wchar_t* name;
        std::pair<UINT, UINT> size;   // (0, 0): the decoding failed
    };
    const Case cases[] = {
        {L"wide.png", {300, 150}},
        {L"tall.png", {1, 300}},
        {L"square.png", {200, 200}},
        {L"big.png", {0, 0}},   // 209715199 zero bytes: extracted, but no picture
    };
    const DWORD started = ::GetTickCount();
    for (const Case& item : cases)
        EXPECT_EQ(1u, controller->RequestThumbnail(Row(*controller, item.name)));
    ASSERT_TRUE(PumpUntil([&] { return posted.Count(kReady) == 6 && posted.Count(kBegin) == posted.Count(kEnd); }));
    EXPECT_LT(::GetTickCount() - started, 20000u) << "the largest entry is extracted in memory within seconds";
    for (const Case& item : cases) {
        SCOPED_TRACE(::testing::Message() << std::string(item.name, item.name + wcslen(item.name)));
        const int row = Row(*controller, item.name);
        const int entry = controller->GetRowEntryIndex(row);
        EXPECT_TRUE(controller->HasCachedImage(row));
        EXPECT_EQ(item.size, SizeOf(controller->GetThumbnail(row)));
        const std::wstring copy = controller->GetThumbnailPath(entry);
        EXPECT_EQ(controller->GetThumbnailCache()->GetFolder() + L"\\" + std::to_wstring(entry) + L".png", copy);
        EXPECT_EQ(item.size, PngSizeOf(copy)) << "the PNG copy is named by the entry index";
        EXPECT_EQ(1u, posted.Count(kReady, static_cast<WPARAM>(entry))) << "one notice per entry";
    }
    for (const auto& entry : posted.Entries()) {
        if (entry.message == kReady)
            EXPECT_EQ(controller->GetMainList(), entry.window);
        else
            EXPECT_EQ(Frame(*controller), entry.window);
    }
    EXPECT_EQ(posted.Count(kBegin), posted.Count(kEnd));
    EXPECT_GE(posted.Count(kBegin), 1u);

    // Closing the archive deletes the copies with their folder.
    const std::wstring folder = controller->GetThumbnailCache()->GetFolder();
    ASSERT_TRUE(Exists(folder));
    controller->CloseArchive();
    EXPECT_EQ(nullptr, controller->GetThumbnailCache());
    EXPECT_FALSE(Exists(folder));
}

// The preview pane shows a decoded picture, waits (empty) for one that is
// not cached yet, and goes away for an entry whose picture cannot be decoded.
TEST_F(ThumbnailCache, ThePreviewPaneClosesForAPictureThatCannotBeDecoded)
{
    GUI::Manager* controller = OpenHidden(L"thumbs.zip");
    ASSERT_NE(nullptr, controller);
    MektoMain& frame = *controller->GetMainFrame();
    const auto previewShown = [&] {
        DynamicSplitter& splitter = frame.GetLeftColumnSplitter();
        return splitter.Panes().size() > 1 && splitter.Panes()[1].visible;
    };
    const auto preview = [&](const wchar_t* name) {
        frame.SendMessage(MektoMain::kShowPreviewMessage, static_cast<WPARAM>(Row(*controller, name)), 0);
        return previewShown();
    };
    PostedMessages posted({kReady});
    EXPECT_TRUE(preview(L"big.png")) << "not tried yet: the pane waits for the picture";
    EXPECT_TRUE(preview(L"wide.png"));
    ASSERT_TRUE(PumpUntil([&] { return posted.Count(kReady) == 2; }));
    ASSERT_TRUE(controller->HasCachedImage(Row(*controller, L"big.png")));
    EXPECT_EQ(nullptr, controller->GetThumbnail(Row(*controller, L"big.png")));

    EXPECT_FALSE(preview(L"big.png")) << "nothing to show: no empty pane";
    EXPECT_TRUE(preview(L"wide.png"));

    // Dragging the preview's bar 30 pixels down keeps the preview's height,
    // and leaves the comment pane's height alone.
    DynamicSplitter& splitter = frame.GetLeftColumnSplitter();
    Pump();
    ASSERT_FALSE(splitter.BarRects().empty());
    const int bottomBefore = settings_->GetInt(Option::MainBottomSectionSize);
    const CRect bar = splitter.BarRects().at(0);
    const int x = bar.CenterPoint().x;
    splitter.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, bar.top + 1));
    splitter.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, bar.top + 31));
    splitter.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, bar.top + 31));
    const int previewHeight = splitter.Panes()[1].size;
    EXPECT_GT(previewHeight, 0);
    EXPECT_EQ(previewHeight, settings_->GetInt(Option::MainPreviewSectionSize));
    EXPECT_EQ(bottomBefore, settings_->GetInt(Option::MainBottomSectionSize));
    EXPECT_NE(previewHeight, bottomBefore);

    EXPECT_FALSE(preview(L"notes.txt"));
}

TEST_F(ThumbnailCache, TenRequestsRunAsNineThenOneAndARowAskedTwiceIsExtractedOnce)
{
    GUI::Manager* controller = OpenHidden(L"thumbs.zip");
    ASSERT_NE(nullptr, controller);
    // Only the caches of this test run.
    controller->ReleaseThumbnails();
    ScratchFolder scratch;
    PostedMessages posted({kReady, kBegin, kEnd});
    {
        GatedImageCache cache(archives_->GetEngine());
        Common::Device* device = archives_->GetCurrentArchiveDevice();
        EXPECT_EQ(512u, cache.Start(device, scratch / L"missing", controller->GetMainList()));
        EXPECT_EQ(512u, cache.Start(nullptr, scratch.Path(), controller->GetMainList()));
        ASSERT_EQ(1u, cache.Start(device, scratch.Path(), controller->GetMainList()));
        EXPECT_EQ(2560u, cache.Start(device, scratch.Path(), controller->GetMainList())) << "while its thread runs";

        // The first one asked again after nine others: the second pass skips it.
        const int first = EntryNamed(*archives_, L"p0.png");
        ASSERT_GE(first, 0);
        cache.Request(first);
        for (int number = 1; number < 10; ++number) {
            const std::wstring name = L"p" + std::to_wstring(number) + L".png";
            cache.Request(EntryNamed(*archives_, name.c_str()));
        }
        cache.Request(first);
        cache.Open();
        ASSERT_TRUE(PumpUntil([&] { return posted.Count(kReady) == 10 && posted.Count(kEnd) == 2; }))
            << posted.Count(kReady) << " ready, " << posted.Count(kBegin) << " begun, " << posted.Count(kEnd)
            << " ended, first cached " << cache.IsCached(first);
        Pump();
        EXPECT_EQ((std::vector<int> {9, 1}), ReadyPerRun(posted));
        EXPECT_EQ(1u, posted.Count(kReady, static_cast<WPARAM>(first)));
        EXPECT_EQ(std::make_pair(20u, 20u), SizeOf(cache.Lookup(first)));
        EXPECT_TRUE(Exists(scratch / (std::to_wstring(first) + L".png")));
    }
    EXPECT_FALSE(Exists(scratch.Path())) << "the reset deletes the cache folder";

    // With its window gone the cache stores what it makes and tells no one.
    ScratchFolder second;
    posted.Clear();
    HWND gone = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ImageCache cache(archives_->GetEngine());
    ASSERT_EQ(1u, cache.Start(archives_->GetCurrentArchiveDevice(), second.Path(), gone));
    ::DestroyWindow(gone);
    const int square = EntryNamed(*archives_, L"square.png");
    cache.Request(square);
    ASSERT_TRUE(PumpUntil([&] { return cache.IsCached(square) && posted.Count(kEnd) == 1; }));
    EXPECT_EQ(std::make_pair(200u, 200u), SizeOf(cache.Lookup(square)));
    EXPECT_EQ(0u, posted.Count(kReady));
}

TEST_F(ThumbnailCache, AnEvictedPictureComesBackFromItsCopyAndAModifyCommandDropsTheCache)
{
    GUI::Manager* controller = OpenHidden(L"thumbs.zip");
    ASSERT_NE(nullptr, controller);
    PostedMessages posted({kReady, kBegin, kEnd});
    const int row = Row(*controller, L"wide.png");
    const int entry = controller->GetRowEntryIndex(row);
    ASSERT_EQ(1u, controller->RequestThumbnail(row));
    ASSERT_TRUE(PumpUntil([&] { return posted.Count(kReady, static_cast<WPARAM>(entry)) == 1; }));
    ImageCache* cache = controller->GetThumbnailCache();
    ASSERT_NE(nullptr, cache);

    // 200 more pictures: the first one stored leaves the memory, its copy stays.
    for (int other = 0; other < 200; ++other)
        cache->StoreResult(10000 + other, std::make_shared<Gdiplus::Bitmap>(2, 2, PixelFormat24bppRGB));
    EXPECT_FALSE(controller->HasCachedImage(row));
    EXPECT_TRUE(cache->IsCached(10000));
    EXPECT_EQ(std::make_pair(300u, 150u), PngSizeOf(controller->GetThumbnailPath(entry))) << "the copy stays";
    posted.Clear();
    ASSERT_EQ(1u, controller->RequestThumbnail(row));
    ASSERT_TRUE(PumpUntil([&] { return posted.Count(kReady, static_cast<WPARAM>(entry)) == 1; }));
    EXPECT_EQ(0u, posted.Count(kBegin)) << "read back from the PNG copy, not extracted";
    EXPECT_EQ(std::make_pair(300u, 150u), SizeOf(controller->GetThumbnail(row)));
    EXPECT_FALSE(cache->IsCached(10000)) << "and it evicted the oldest in turn";

    // A modify command releases the cache and its folder, asks nothing while
    // it runs, and thumbnails stay off until the next open.
    const std::wstring folder = cache->GetFolder();
    controller->PushCommandKind(kCommandModify);
    EXPECT_EQ(nullptr, controller->GetThumbnailCache());
    EXPECT_FALSE(Exists(folder));
    EXPECT_EQ(0u, controller->RequestThumbnail(row));
    controller->PopCommandKind(kCommandModify);
    EXPECT_EQ(0u, controller->RequestThumbnail(row));
    EXPECT_EQ(nullptr, controller->GetThumbnailCache());
    ASSERT_EQ(1u, controller->OpenArchive(Fixture(L"thumbs.zip"), nullptr));
    posted.Clear();
    EXPECT_EQ(1u, controller->RequestThumbnail(row));
    EXPECT_NE(nullptr, controller->GetThumbnailCache());
    // The cache started again decodes as the first one did.
    ASSERT_TRUE(PumpUntil([&] { return posted.Count(kReady, static_cast<WPARAM>(entry)) == 1; }));
    EXPECT_EQ(std::make_pair(300u, 150u), SizeOf(controller->GetThumbnail(row)));
}

// The "small" folder beside the archive is what Debian's unzip wrote.
TEST_F(ThumbnailCache, AnExtractionWhileTheCacheWorksWritesWhatUnzipWrites)
{
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    ASSERT_EQ(1u, controller->OpenArchive(Fixture(L"small.zip"), nullptr));
    PostedMessages posted({kReady, kBegin, kEnd});
    const std::pair<const wchar_t*, std::pair<UINT, UINT>> pictures[] = {
        {L"wide.png", {300, 150}}, {L"tall.png", {1, 300}}, {L"square.png", {200, 200}}, {L"photo.png", {300, 195}}};
    for (const auto& picture : pictures)
        ASSERT_TRUE(Base::IsSuccess(controller->RequestThumbnail(RowOf(*controller, picture.first))));

    ScratchFolder target;
    std::atomic<bool> done {false};
    std::thread user([&] {
        // The user closes the task window once it shows the result.
        while (!done.load()) {
            ProcessingDlg* task = controller->GetProcessingDialog();
            const HWND window = task ? task->GetSafeHwnd() : nullptr;
            if (window && ::IsWindowVisible(window) && task->IsFinished())
                ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
            ::Sleep(20);
        }
    });
    const Base::ResultWord extracted = controller->ExtractAllCore(target.Path());
    done = true;
    user.join();
    EXPECT_TRUE(Base::IsSuccess(extracted));
    for (const wchar_t* name :
         {L"wide.png", L"tall.png", L"square.png", L"photo.png", L"docs\\readme.txt", L"docs\\inner.png"}) {
        SCOPED_TRACE(::testing::Message() << std::string(name, name + wcslen(name)));
        const std::string expected = ScratchFolder::ReadFile(Fixture(L"small\\") + name);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(expected, ScratchFolder::ReadFile(target / name));
    }
    ASSERT_TRUE(PumpUntil([&] { return posted.Count(kReady) == 4; }));
    for (const auto& picture : pictures)
        EXPECT_EQ(picture.second, SizeOf(controller->GetThumbnail(RowOf(*controller, picture.first))));
}

TEST_F(ThumbnailScreenshot, TheLargeIconViewShowsThePictures)
{
    GUI::Manager* controller = StartLoaded();
    ASSERT_NE(nullptr, controller);
    ASSERT_EQ(1u, controller->OpenArchive(Fixture(L"small.zip"), nullptr));
    PostedMessages posted({kReady});
    MektoMainListCtrl* list = controller->GetMainListCtrl();
    ASSERT_NE(nullptr, list);
    list->SetViewMode(kViewLargeIcons);
    list->Invalidate();
    // The list asks for the pictures of the rows it draws.
    ASSERT_TRUE(PumpUntil([&] { return posted.Count(kReady) >= 4; }));
    list->Invalidate();
    list->UpdateWindow();
    Pump();
    for (const wchar_t* name : {L"wide.png", L"tall.png", L"square.png", L"photo.png"})
        EXPECT_TRUE(controller->HasCachedImage(RowOf(*controller, name)));
    DialogTest::Photograph(Frame(*controller), L"main-window-thumbnails");
}

} // namespace
