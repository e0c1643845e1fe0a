// The extraction window's frame driven as the job's notifier drives it, with a
// clock the test sets and a window standing in for the view that records what
// the frame tells it; history rows go to a database made from the installer's
// schema.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/tests/DialogTestSetup.h"
#include "KestrixProcess.h"
#include "commands/HistoryWriter.h"
#include "kestrix/frontend/ApplicationText.h"
#include "kestrix/frontend/CallbackNotifier.h"
#include "kestrix/frontend/KestrixStringIds.h"
#include "kestrix/frontend/MektoFrame.h"
#include "kestrix/frontend/ZipApp.h"

namespace {

MektoTest::CDialogTestApp theApp;

// Time in milliseconds, set directly by the tests and read by the frame through TestClock. SetUp
// puts it back to 1000, so times left by one test do not reach the next.
std::uint64_t g_now = 0;
std::uint64_t TestClock()
{
    return g_now;
}

// The fixtures the host made: test-data/kestrix-window beside the program folder.
std::wstring DataFolder()
{
    return KestrixTest::FixtureFolder(L"kestrix-window");
}

// What the view was told, in order.
struct ViewMessage {
    UINT message;
    WPARAM wParam;
    std::wstring text;    // item text, result row path, or nothing
    HRESULT result = 0;   // result row
    MektoTimes times {};  // times, or archive totals
    std::vector<std::wstring> archives;
};

// Shared by the window procedure and the tests, because a window procedure has no fixture to write
// to. SetUp empties it; a test that makes one frame per case has to clear it per case too, or its
// counts include the cases before.
std::vector<ViewMessage> g_view;

// Copies what lParam points to while the message is being handled, since the tests look at it long
// after the sender has returned. A message without a case of its own, such as the percent, is
// recorded by its number and wParam alone.
LRESULT CALLBACK RecorderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Relies on the view messages being numbered in one run between these two. Everything else
    // must reach DefWindowProcW: answering WM_NCCREATE with 0, for instance, would make the
    // creation of the window fail.
    if (message < WM_KX_VIEW_JOB_ENDED || message > WM_KX_VIEW_ARCHIVES_DELETED)
        return ::DefWindowProcW(window, message, wParam, lParam);
    ViewMessage seen {};
    seen.message = message;
    seen.wParam = wParam;
    switch (message) {
    case WM_KX_VIEW_JOB_ENDED:
        seen.archives = *reinterpret_cast<const std::vector<std::wstring>*>(lParam);
        break;
    case WM_KX_VIEW_TIMES:
        seen.times = *reinterpret_cast<const MektoTimes*>(lParam);
        break;
    case WM_KX_VIEW_ITEM_TEXT:
        seen.text = reinterpret_cast<const wchar_t*>(lParam);
        break;
    case WM_KX_VIEW_ITEM_RESULT: {
        const auto* row = reinterpret_cast<const NKestrix::_EXTRACT_RESULT_INFO*>(lParam);
        seen.text = row->itemPath;
        seen.result = row->result;
        break;
    }
    case WM_KX_VIEW_ARCHIVE_TOTALS: {
        // Unlike the other payloads, the totals are owned by whoever receives them, so the
        // unique_ptr deletes them here once they are read.
        std::unique_ptr<MektoArchiveTotals> totals(reinterpret_cast<MektoArchiveTotals*>(lParam));
        // The totals borrow the fields of the times: elapsed holds the duration and estimate holds
        // the bytes, which is how the totals test reads them back.
        seen.times = {totals->duration, totals->bytes};
        break;
    }
    default:
        break;
    }
    g_view.push_back(seen);
    return 0;
}

// Returns copies in order of arrival, so a result stays as it was while later messages extend
// g_view. Tests compare its size before and after a step to see whether the step told the view
// anything.
std::vector<ViewMessage> Seen(UINT message)
{
    std::vector<ViewMessage> found;
    for (const ViewMessage& seen : g_view)
        if (seen.message == message)
            found.push_back(seen);
    return found;
}

// Writes one line per call instead of opening a folder window: "open C:\out\a" for a single
// folder, "select C:\out: C:\out\a C:\out\b" for several under a parent.
struct RecordingOpener : IMektoFolderOpener {
    void OpenFolder(const std::wstring& folder) override { opened.push_back(L"open " + folder); }
    void OpenSelecting(const std::wstring& parent, const std::vector<std::wstring>& selected) override
    {
        std::wstring line = L"select " + parent + L":";
        for (const std::wstring& folder : selected)
            line += L" " + folder;
        opened.push_back(line);
    }
    std::vector<std::wstring> opened;
};

// Counted as a COM object is: create it with new and hand it on, and the last Release deletes it.
// The counter is a plain number, so the object has to stay on one thread.
class FakeResult : public NKestrix::IExtractResult {
public:
    // As the engine reports a file: a success carries the bytes it wrote.
    FakeResult(const std::wstring& item, HRESULT result, const std::wstring& target, std::int32_t operation = 0,
               std::uint64_t written = 0)
        : target_(target)
    {
        // Built as the fuller item type but kept through a pointer to the result type; the
        // shared_ptr still destroys it as what it was made as.
        auto file = std::make_shared<NKestrix::_EXTRACT_CURRENT_ITEM>();
        file->itemPath = item;
        file->result = result;
        file->operationResult = operation;
        file->targetPath = target;
        file->writtenSize = written;
        info_ = file;
    }
    // Offers no interface at all, not even IUnknown, so the receiver has to use the pointer in the
    // type it was given.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is taken into a local because the member is gone once the object has deleted
        // itself.
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    std::shared_ptr<NKestrix::_EXTRACT_RESULT_INFO> STDMETHODCALLTYPE GetResultInfo() override { return info_; }
    // With an empty target it fails and leaves the caller's pointer untouched. Otherwise the
    // caller gets a new BSTR and has to free it with SysFreeString.
    HRESULT STDMETHODCALLTYPE GetCurrentItemPath(BSTR* path) override
    {
        if (target_.empty())
            return E_POINTER;
        *path = ::SysAllocStringLen(target_.data(), static_cast<UINT>(target_.size()));
        return S_OK;
    }

private:
    // Private, so that neither a local variable nor a delete from outside compiles and Release
    // stays the one way to end the object.
    virtual ~FakeResult() = default;
    std::shared_ptr<NKestrix::_EXTRACT_RESULT_INFO> info_;
    std::wstring target_;
    // Starts at one: the reference made by new goes to whoever is handed the pointer.
    ULONG references_ = 1;
};

// Puts a frame between the test and a recording window. A test sends the frame the messages a job
// would send, the frame passes its own on to recorder_, and the test reads them from g_view, or
// from events_ and opener_ for usage tags and opened folders.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_view.clear();
        g_now = 1000;
        // The class is registered again for each test. After the first time the call fails because
        // the name is taken, and the class already registered, with the same procedure, serves.
        WNDCLASSW type {};
        type.lpfnWndProc = &RecorderProc;
        type.hInstance = ::GetModuleHandleW(nullptr);
        type.lpszClassName = L"KestrixViewRecorder";
        ::RegisterClassW(&type);
        // Created before the frame because MakeFrame hands the window over as the frame's display;
        // it is not shown.
        recorder_ = ::CreateWindowExW(0, L"KestrixViewRecorder", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      type.hInstance, nullptr);
        frame_ = MakeFrame(&TestClock);
    }

    void TearDown() override
    {
        // A test whose frame has closed sets frame_ to null, and IsWindow covers a window that
        // closed without that. The frame goes before the recorder, so whatever it still tells its
        // view while closing has a window to arrive at.
        if (frame_ && ::IsWindow(frameWindow_))
            ::DestroyWindow(frameWindow_);
        ::DestroyWindow(recorder_);
        CloseHistoryDb();
        DeleteProcessTempFolder();
    }

    // Sets frameWindow_ and opener_ for the new frame but leaves frame_ to the caller. The handle
    // of an earlier frame is overwritten, so a test that wants that window gone destroys it first.
    // If loading fails the result is null and frameWindow_ keeps its old value.
    CMektoFrame* MakeFrame(CMektoFrame::Clock clock)
    {
        auto* frame = new CMektoFrame;
        // Set before the window is created, so that no time is taken from another clock during
        // creation. Null selects the real clock.
        frame->SetClock(clock);
        if (!frame->LoadFrame(IDR_KX_EXTRACT, WS_OVERLAPPEDWINDOW, nullptr, nullptr))
            return nullptr;
        frameWindow_ = frame->GetSafeHwnd();
        frame->SetDisplayWindow(recorder_);
        frame->SetUsageSink([this](const std::wstring& tag, bool fileType) {
            // File types get a prefix, so that they share one list with the plain tags and the
            // order between the two kinds can be checked.
            events_.push_back(fileType ? L"type " + tag : tag);
        });
        opener_ = std::make_shared<RecordingOpener>();
        frame->SetFolderOpener(opener_);
        // With 0 as the first value the end of a job leaves the opener alone; the test of the
        // opened folder sets it to 1.
        frame->SetJobEndSettings(0, 1);
        return frame;
    }

    // The window belongs to the test's own thread, so the call runs the frame's procedure directly
    // and its effects are in g_view on return. It does not empty the queue: posted messages stay
    // there until something pumps them.
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return ::SendMessageW(frameWindow_, message, wParam, lParam);
    }
    // The pointer is good until the call returns, so this must remain a send; posted, the text
    // could be gone before the frame reads it.
    LRESULT SendText(UINT message, WPARAM wParam, const std::wstring& text)
    {
        return Send(message, wParam, reinterpret_cast<LPARAM>(text.c_str()));
    }
    void Progress(std::uint64_t completed, std::uint64_t total)
    {
        // The record passes to the receiver with the message; nothing on this side deletes it.
        Send(WM_KX_PROGRESS, 0, reinterpret_cast<LPARAM>(new KestrixProgressRecord {completed, total}));
    }
    // Posted as the notifier posts it; nothing pumps the queue before the
    // archive's result is sent.
    void PostItem(const std::wstring& item, HRESULT result, const std::wstring& target, std::int32_t operation = 0,
                  std::uint64_t written = 0)
    {
        ::PostMessageW(frameWindow_, WM_KX_ITEM_RESULT, 0,
                       reinterpret_cast<LPARAM>(new FakeResult(item, result, target, operation, written)));
    }
    // Several results gathered as the notifier gathers them, under one
    // posted message.
    void PostBatch(std::initializer_list<FakeResult*> results)
    {
        // The message carries a shared_ptr allocated on the heap, a second reference that keeps
        // the batch alive after this function has dropped its own.
        auto batch = std::make_shared<CItemResultBatch>();
        for (FakeResult* result : results)
            batch->Add(result, 0, 1);
        ::PostMessageW(frameWindow_, WM_KX_ITEM_RESULT, kItemResultBatch,
                       reinterpret_cast<LPARAM>(new std::shared_ptr<CItemResultBatch>(batch)));
    }
    std::wstring Title() const
    {
        wchar_t text[512] {};
        ::GetWindowTextW(frameWindow_, text, 512);
        return text;
    }

    MektoTest::DialogEnvironment environment_;
    HWND recorder_ = nullptr;
    CMektoFrame* frame_ = nullptr;
    // Kept beside frame_ because a test still has to ask IsWindow about it after the frame is
    // gone.
    HWND frameWindow_ = nullptr;
    std::shared_ptr<RecordingOpener> opener_;
    // Tags in the order the frame reported them. Making another frame does not clear the list, so
    // a test checking a second archive by itself empties it first.
    std::vector<std::wstring> events_;
};

TEST_F(FrameTest, TitleAndPercentFollowTheProgressOfTheCurrentArchive)
{
    ASSERT_NE(frame_, nullptr);
    const std::wstring archive = DataFolder() + L"a.zip";
    SendText(WM_KX_SET_TARGET, 1, L"C:\\out");
    Send(WM_KX_ARCHIVE_COUNT, 3);
    SendText(WM_KX_BEGIN_ARCHIVE, 0, archive);
    EXPECT_EQ(Title(), L"0% a.zip(1/3)- Mekto");
    EXPECT_EQ(frame_->GetJobState(), kJobTargetKnown);

    // The rows run in order on one frame, and whether the view is told depends on the percent the
    // rows before left behind. A fall is told as well: after 99 comes 37, from a count made to be
    // about 37.5 % and cut down. 300 of 200 would be 150 % and stops at 100.
    struct Step {
        std::uint64_t completed, total;
        int percent;
        bool told;
    } steps[] = {
        {0, 0, 0, false},              // a zero total is 0 %, and unchanged
        {5, 0, 0, false},
        {50, 200, 25, true},
        {51, 200, 25, false},          // the same whole percent is not sent again
        {199, 200, 99, true},          // truncated, never rounded up
        {UINT64_MAX - 1, UINT64_MAX, 99, false},  // no overflow on huge counts
        {UINT64_MAX / 100 * 37 + UINT64_MAX / 200, UINT64_MAX, 37, true},
        {300, 200, 100, true},         // never above 100
    };
    for (const Step& step : steps) {
        const size_t before = Seen(WM_KX_VIEW_PERCENT).size();
        Progress(step.completed, step.total);
        EXPECT_EQ(frame_->GetPercent(), step.percent) << step.completed << "/" << step.total;
        const auto told = Seen(WM_KX_VIEW_PERCENT);
        EXPECT_EQ(told.size(), before + (step.told ? 1 : 0)) << step.completed << "/" << step.total;
        if (step.told && !told.empty()) {
            EXPECT_EQ(told.back().wParam, static_cast<WPARAM>(step.percent));
        }
    }
    EXPECT_EQ(Title(), L"100% a.zip(1/3)- Mekto");

    // A path that names no existing file gives no name.
    SendText(WM_KX_BEGIN_ARCHIVE, 1, DataFolder() + L"missing.zip");
    // Beginning an archive does not reset the percent, so the 100 of the last step is still there.
    // Index 1 of 3 is shown as 2/3, with nothing where the name would be.
    EXPECT_EQ(Title(), L"100% (2/3)- Mekto");

    // Without a new archive, a reset reaches the view as two messages: the preparing text for the
    // item line and a progress state of 1.
    Send(WM_KX_RESET_PROGRESS);
    const auto texts = Seen(WM_KX_VIEW_ITEM_TEXT);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().text, L"Preparing...");
    ASSERT_FALSE(Seen(WM_KX_VIEW_PROGRESS_STATE).empty());
    EXPECT_EQ(Seen(WM_KX_VIEW_PROGRESS_STATE).back().wParam, 1u);
}

// The second stage of a .tar.gz (its .tar, in the process's temporary
// folder) adds to the job's archive count but not to the title's, and keeps
// the number and name of the archive it came from.
TEST_F(FrameTest, TheTitleCountsTheArchivesNamedWhenOneHasTwoStages)
{
    ASSERT_NE(frame_, nullptr);
    SendText(WM_KX_SET_TARGET, 1, L"C:\\out");
    Send(WM_KX_ARCHIVE_COUNT, 2);
    SendText(WM_KX_BEGIN_ARCHIVE, 0, DataFolder() + L"a.zip");
    EXPECT_EQ(Title(), L"0% a.zip(1/2)- Mekto");
    // The job now counts three stages while the title goes on dividing by two.
    Send(WM_KX_ARCHIVE_COUNT, 3);
    SendText(WM_KX_BEGIN_ARCHIVE, 1, GetProcessTempFolder() + L"\\a.tar");
    EXPECT_EQ(Title(), L"0% a.zip(1/2)- Mekto");
    // Index 2 is the third stage but the second archive named: 2 + 1, less the one stage that came
    // from the temporary folder, gives 2/2.
    SendText(WM_KX_BEGIN_ARCHIVE, 2, DataFolder() + L"b.zip");
    EXPECT_EQ(Title(), L"0% b.zip(2/2)- Mekto");
}

TEST_F(FrameTest, TickSendsOneTimeUpdatePerSecondAndKeepsTheEstimateWithoutBytes)
{
    ASSERT_NE(frame_, nullptr);
    Send(WM_KX_ARCHIVE_COUNT, 2);
    g_now = 5000;
    SendText(WM_KX_BEGIN_ARCHIVE, 0, DataFolder() + L"a.zip");

    struct Tick {
        std::uint64_t now;
        bool sent;
        // Compared for rows that expect a message; in the others the zeros are fillers.
        std::uint64_t elapsed, estimate;
    } first[] = {
        {5000, true, 0, 0},     // the first tick of a job always sends
        {5400, true, 400, 0},   // stored elapsed still 0
        {5900, false, 0, 0},    // same whole second
        {6000, true, 1000, 0},  // nothing completed yet: no estimate
    };
    // Runs one tick by hand at a given time. ASSERT leaves the lambda alone, not the test, so the
    // ticks after a failed one still run.
    auto run = [&](const Tick& tick) {
        g_now = tick.now;
        const size_t before = Seen(WM_KX_VIEW_TIMES).size();
        frame_->RunTickNow();
        const auto times = Seen(WM_KX_VIEW_TIMES);
        ASSERT_EQ(times.size(), before + (tick.sent ? 1 : 0)) << tick.now;
        if (tick.sent) {
            EXPECT_EQ(times.back().times.elapsed, tick.elapsed) << tick.now;
            EXPECT_EQ(times.back().times.estimate, tick.estimate) << tick.now;
        }
    };
    for (const Tick& tick : first)
        run(tick);

    Progress(250, 1000);
    // The estimate is the time for the whole archive, not what remains: a quarter done after 2000
    // ms gives 8000, with those 2000 included.
    run({7000, true, 2000, 8000});  // 1000 / (250 / 2000)

    // Paused time does not count.
    g_now = 7000;
    Send(WM_KX_FRAME_PAUSE);
    run({7900, false, 0, 0});
    g_now = 8000;
    Send(WM_KX_FRAME_RESUME);
    // The archive began at 5000 and stood still from 7000 to 8000, so at 10000 it has run 10000 -
    // 5000 - 1000 = 4000 ms. The tick at 7900, inside the pause, sends nothing.
    run({10000, true, 4000, 16000});  // 1000 / (250 / 4000)
    Progress(500, 1000);
    run({11000, true, 5000, 10000});

    // The next archive pairs its own time with the last estimate until bytes arrive.
    g_now = 20000;
    SendText(WM_KX_BEGIN_ARCHIVE, 1, DataFolder() + L"b.zip");
    // Elapsed time starts over at 20000, giving 100 ms, while 10000 is still the estimate of the
    // archive before. The elapsed second has changed from 5 to 0, and the view is told.
    run({20100, true, 100, 10000});
}

TEST_F(FrameTest, SpeedClassesAndArchiveTotals)
{
    // The tags fit 8 + speed / 20 with a limit of 18: 59 gives 8 + 2 = 10, 139 gives 8 + 6 = 14,
    // and 5000 stays at 18. The cases sit on both sides of the steps at 20, 60 and 200.
    struct Case {
        std::uint64_t speed;
        const wchar_t* tag;
    } classes[] = {{0, L"Qvt1109_008"},   {19, L"Qvt1109_008"},  {20, L"Qvt1109_009"}, {59, L"Qvt1109_010"},
                   {60, L"Qvt1109_011"},  {139, L"Qvt1109_014"}, {180, L"Qvt1109_017"}, {199, L"Qvt1109_017"},
                   {200, L"Qvt1109_018"}, {5000, L"Qvt1109_018"}};
    for (const Case& test : classes)
        EXPECT_STREQ(SpeedClassEvent(test.speed), test.tag) << test.speed;

    ASSERT_NE(frame_, nullptr);
    Send(WM_KX_ARCHIVE_COUNT, 1);
    SendText(WM_KX_BEGIN_ARCHIVE, 0, DataFolder() + L"a.zip");
    // 200 MiB in one second: 209715 bytes per ms, which is just under 200 MiB/s.
    // The totals count the bytes of the files written (a folder has none).
    SendText(WM_KX_OUTPUT_FOLDER, 0, L"C:\\out\\a");
    // Together the two files make exactly 200 MiB, so the byte total below is right only if both
    // were added.
    PostItem(L"big.bin", S_OK, L"C:\\out\\a\\big.bin", 0, (200u << 20) - 10);
    PostItem(L"small.txt", S_OK, L"C:\\out\\a\\small.txt", 0, 10);
    Progress(200u << 20, 200u << 20);
    g_now += 1000;
    Send(WM_KX_ARCHIVE_RESULT, kJobAllSucceeded);
    // The types of the items come before the speed class, although the items were merely posted:
    // the archive's result takes them from the queue first.
    EXPECT_EQ(events_, (std::vector<std::wstring>{L"type .bin", L"type .txt", L"Qvt1109_017"}));
    const auto totals = Seen(WM_KX_VIEW_ARCHIVE_TOTALS);
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(totals[0].times.elapsed, 1000u);
    EXPECT_EQ(totals[0].times.estimate, 200u << 20);

    // A failed archive gets no speed class and no totals.
    events_.clear();
    // An archive begun again on the same frame. It brings its own tag for the failure, and the
    // number of totals stays at one.
    SendText(WM_KX_BEGIN_ARCHIVE, 0, DataFolder() + L"a.zip");
    Send(WM_KX_ARCHIVE_RESULT, kJobPartial);
    EXPECT_EQ(events_, std::vector<std::wstring>{L"Qvt1109_005"});
    EXPECT_EQ(Seen(WM_KX_VIEW_ARCHIVE_TOTALS).size(), 1u);
}

TEST_F(FrameTest, AnArchiveThatFailsWithoutAFailedItemIsAFailureRowAndThePartialResult)
{
    ASSERT_NE(frame_, nullptr);
    const std::wstring first = DataFolder() + L"a.zip";
    const std::wstring second = DataFolder() + L"b.zip";
    SendText(WM_KX_SET_TARGET, 1, L"C:\\out");
    Send(WM_KX_ARCHIVE_COUNT, 2);
    SendText(WM_KX_BEGIN_ARCHIVE, 0, first);
    SendText(WM_KX_OUTPUT_FOLDER, 0, L"C:\\out\\a");
    // Two failures and a success, posted and not yet pumped when the
    // archive's result is sent: they are the archive's, in their order.
    PostItem(L"one.txt", HRESULT(0x80070017), L"C:\\out\\a\\one.txt", 3);
    PostItem(L"two.txt", HRESULT(0xA053008E), L"C:\\out\\a\\two.txt", 9);
    PostItem(L"three.TXT", S_OK, L"C:\\out\\a\\three.TXT");
    Send(WM_KX_ARCHIVE_RESULT, kJobPartial);
    auto rows = Seen(WM_KX_VIEW_ITEM_RESULT);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, L"one.txt");
    EXPECT_EQ(rows[1].text, L"two.txt");
    EXPECT_EQ(rows[2].text, L"three.TXT");
    // One tag per item in posting order, then the archive's. The failed items give a failure tag
    // and no type, and .TXT is reported in lower case.
    EXPECT_EQ(events_, (std::vector<std::wstring>{L"Qvt1111_001", L"Qvt1204_001", L"type .txt", L"Qvt1109_005"}));

    // The second archive cannot be opened: no item, state 4.
    SendText(WM_KX_BEGIN_ARCHIVE, 1, second);
    Send(WM_KX_ARCHIVE_RESULT, kJobFailed);
    rows = Seen(WM_KX_VIEW_ITEM_RESULT);
    ASSERT_EQ(rows.size(), 4u);
    // With no item to blame, the row carries the path of the archive itself.
    EXPECT_EQ(rows[3].text, second);
    EXPECT_TRUE(FAILED(rows[3].result));

    Send(WM_KX_FRAME_JOB_END);
    const auto ended = Seen(WM_KX_VIEW_JOB_ENDED);
    ASSERT_EQ(ended.size(), 1u);
    // The last archive failed outright, but a file of the first was extracted, so the job as a
    // whole is partial. The list below names both archives, the failed one included.
    EXPECT_EQ(ended[0].wParam, static_cast<WPARAM>(kJobPartial));
    EXPECT_EQ(ended[0].archives, (std::vector<std::wstring>{first, second}));
    EXPECT_TRUE(opener_->opened.empty());  // only a full success opens the folder
}

TEST_F(FrameTest, OnlyOneArchiveSucceedingWithNothingElseFailingIsAFullSuccess)
{
    // The first archive succeeds in each case and the second decides. A skipped archive does not
    // count against the job; a cancelled one does, even without a failed item.
    struct Case {
        const wchar_t* name;
        int state;            // second archive's state
        bool failedItem;      // ... with a failed item of its own
        int result;
    } cases[] = {
        {L"both extracted", kJobAllSucceeded, false, kJobAllSucceeded},
        {L"password cancelled", kJobCancelled, false, kJobPartial},
        {L"skipped at the warning", kArchiveSkipped, false, kJobAllSucceeded},
        {L"failed item", kJobPartial, true, kJobPartial},
    };
    for (const Case& test : cases) {
        g_view.clear();
        // A new frame per case, because a frame carries the results of its archives through to the
        // end of the job.
        CMektoFrame* frame = MakeFrame(&TestClock);
        ASSERT_NE(frame, nullptr);
        frame_ = frame;
        Send(WM_KX_ARCHIVE_COUNT, 2);
        SendText(WM_KX_BEGIN_ARCHIVE, 0, DataFolder() + L"a.zip");
        SendText(WM_KX_OUTPUT_FOLDER, 0, L"C:\\out\\a");
        PostItem(L"a.txt", S_OK, L"C:\\out\\a\\a.txt");
        Send(WM_KX_ARCHIVE_RESULT, kJobAllSucceeded);
        SendText(WM_KX_BEGIN_ARCHIVE, 1, DataFolder() + L"b.zip");
        if (test.failedItem)
            PostItem(L"b.txt", E_FAIL, L"C:\\out\\b\\b.txt");
        Send(WM_KX_ARCHIVE_RESULT, test.state);
        Send(WM_KX_FRAME_JOB_END);
        const auto ended = Seen(WM_KX_VIEW_JOB_ENDED);
        ASSERT_EQ(ended.size(), 1u) << test.name;
        EXPECT_EQ(ended[0].wParam, static_cast<WPARAM>(test.result)) << test.name;
        ::DestroyWindow(frameWindow_);
    }
    frame_ = nullptr;
}

TEST_F(FrameTest, NothingOutsideTheTemporaryFolderClosesTheWindowWithoutAResultPage)
{
    ASSERT_NE(frame_, nullptr);
    Send(WM_KX_ARCHIVE_COUNT, 1);
    SendText(WM_KX_BEGIN_ARCHIVE, 0, DataFolder() + L"a.zip");
    // The one output lies in the process's temporary folder, as after unpacking the outer layer of
    // a two-stage archive, so the job ends with nothing extracted for the user.
    SendText(WM_KX_OUTPUT_FOLDER, 0, GetProcessTempFolder());
    PostItem(L"x.tar", S_OK, GetProcessTempFolder() + L"\\x.tar");
    Send(WM_KX_ARCHIVE_RESULT, kJobAllSucceeded);
    Send(WM_KX_FRAME_JOB_END);
    EXPECT_TRUE(Seen(WM_KX_VIEW_JOB_ENDED).empty());
    // The window goes while the job's end is being handled. frame_ is cleared so that TearDown
    // leaves it alone.
    EXPECT_FALSE(::IsWindow(frameWindow_));
    frame_ = nullptr;
}

TEST_F(FrameTest, StopQuestionAfterPauseAndWithout)
{
    // No puts back the state from before the question: a running job goes on, a paused one stays
    // paused. Yes opens the gate even after a pause, because a worker waiting there has to wake up
    // to notice the cancellation.
    struct Case {
        const wchar_t* name;
        bool pauseFirst;
        int answer;
        bool gateOpen;
        bool cancelled;
    } cases[] = {
        {L"Cancel, No", false, IDNO, true, false},
        {L"Cancel, Yes", false, IDYES, true, true},
        {L"Pause, Cancel, No", true, IDNO, false, false},
        {L"Pause, Cancel, Yes", true, IDYES, true, true},
    };
    for (const Case& test : cases) {
        g_view.clear();
        CMektoFrame* frame = MakeFrame(&TestClock);
        ASSERT_NE(frame, nullptr);
        frame_ = frame;
        // Stands in for the question box and is called while the cancel request below is still
        // being sent. It refers to this pass's frame and case, so the frame must not outlive the
        // pass.
        frame->SetStopAnswer([&] {
            // The job waits at the gate while the question is open.
            EXPECT_NE(::WaitForSingleObject(frame->GetRunGate(), 0), WAIT_OBJECT_0) << test.name;
            EXPECT_TRUE(frame->GetJobSignals().paused) << test.name;
            return test.answer;
        });
        Send(WM_KX_ARCHIVE_COUNT, 1);
        SendText(WM_KX_BEGIN_ARCHIVE, 0, DataFolder() + L"a.zip");
        if (test.pauseFirst)
            Send(WM_KX_FRAME_PAUSE);
        Send(WM_KX_FRAME_ASK_CANCEL);
        // A timeout of zero tests the event without waiting. The cancel event is tested again
        // after the archive's end, so it must still be set after a successful wait.
        EXPECT_EQ(::WaitForSingleObject(frame->GetRunGate(), 0) == WAIT_OBJECT_0, test.gateOpen) << test.name;
        EXPECT_EQ(::WaitForSingleObject(frame->GetCancelEvent(), 0) == WAIT_OBJECT_0, test.cancelled) << test.name;
        // The flags the workers read follow the events.
        EXPECT_EQ(frame->GetJobSignals().paused, !test.gateOpen) << test.name;
        EXPECT_EQ(frame->GetJobSignals().cancelled, test.cancelled) << test.name;

        if (test.cancelled) {
            // The stop holds past the archive's end, and no question is asked any more.
            Send(WM_KX_ARCHIVE_RESULT, kJobCancelled);
            EXPECT_EQ(::WaitForSingleObject(frame->GetCancelEvent(), 0), WAIT_OBJECT_0) << test.name;
            // Both questions are answered at once without a dialog: the password with 0, the
            // overwrite with the cancelled code. A dialog here would block the test.
            EXPECT_EQ(SendText(WM_KX_ASK_PASSWORD, 0, L"item"), 0) << test.name;
            CConflictRecord record;
            EXPECT_EQ(Send(WM_KX_ASK_OVERWRITE, 0, reinterpret_cast<LPARAM>(&record)), KX_E_CANCELLED);
            Send(WM_KX_FRAME_JOB_END);
            const auto ended = Seen(WM_KX_VIEW_JOB_ENDED);
            ASSERT_EQ(ended.size(), 1u) << test.name;
            EXPECT_EQ(ended[0].wParam, static_cast<WPARAM>(kJobCancelled)) << test.name;
        }
        ::DestroyWindow(frameWindow_);
    }
    frame_ = nullptr;
}

TEST_F(FrameTest, ACancelledQuestionEndsOnlyItsArchive)
{
    ASSERT_NE(frame_, nullptr);
    Send(WM_KX_ARCHIVE_COUNT, 2);
    SendText(WM_KX_BEGIN_ARCHIVE, 0, DataFolder() + L"a.zip");
    ::SetEvent(frame_->GetCancelEvent());  // as a cancelled password prompt leaves it
    // The user was not asked to stop the job, so the archive's result resets the event and the
    // next archive can run. After a Yes to the stop question it stays set.
    Send(WM_KX_ARCHIVE_RESULT, kJobCancelled);
    EXPECT_NE(::WaitForSingleObject(frame_->GetCancelEvent(), 0), WAIT_OBJECT_0);
}

TEST_F(FrameTest, TitleBarCloseStaysDisabledUntilTheResultPage)
{
    ASSERT_NE(frame_, nullptr);
    // GetMenuState returns -1 for a command that is not in the menu, and that has the grayed bit
    // set too. It is the later check for an enabled command that shows the item exists.
    auto closeState = [&] { return ::GetMenuState(::GetSystemMenu(frameWindow_, FALSE), SC_CLOSE, MF_BYCOMMAND); };
    EXPECT_TRUE(closeState() & MF_GRAYED);
    Send(WM_CLOSE);
    EXPECT_TRUE(::IsWindow(frameWindow_));
    Send(WM_KX_ARCHIVE_COUNT, 1);
    SendText(WM_KX_BEGIN_ARCHIVE, 0, DataFolder() + L"a.zip");
    PostItem(L"a.txt", S_OK, L"C:\\out\\a\\a.txt");
    Send(WM_KX_ARCHIVE_RESULT, kJobAllSucceeded);
    Send(WM_KX_FRAME_JOB_END);
    EXPECT_FALSE(closeState() & MF_GRAYED);
    Send(WM_KX_FRAME_CLOSE);
    EXPECT_FALSE(::IsWindow(frameWindow_));
    frame_ = nullptr;
}

TEST(KestrixOpenFolderTest, WhatOpenFolderOpens)
{
    // The temporary folder is matched as a whole path and without regard to case: a folder ending
    // in 42 is left out, one ending in 420 is kept, so comparing beginnings would not do.
    const std::wstring temporary = L"C:\\users\\me\\Temp\\Kestrix\\42";
    struct Case {
        const wchar_t* name;
        std::wstring target;
        std::vector<std::wstring> outputs;
        // Empty when a single folder is to be opened itself. With several folders, or none, it is
        // the target without one trailing backslash.
        std::wstring parent;
        std::vector<std::wstring> folders;
    } cases[] = {
        {L"one folder opens itself", L"C:\\out", {L"C:\\out\\a"}, L"", {L"C:\\out\\a"}},
        {L"several with their parent", L"C:\\out", {L"C:\\out\\a", L"C:\\out\\b"}, L"C:\\out",
         {L"C:\\out\\a", L"C:\\out\\b"}},
        {L"trailing backslash dropped", L"C:\\out\\", {L"C:\\out\\a", L"C:\\out\\b"}, L"C:\\out",
         {L"C:\\out\\a", L"C:\\out\\b"}},
        {L"only one dropped", L"C:\\out\\\\", {L"C:\\out\\a", L"C:\\out\\b"}, L"C:\\out\\",
         {L"C:\\out\\a", L"C:\\out\\b"}},
        {L"x.tar.gz alone: the temporary folder left out", L"C:\\out", {temporary, L"C:\\out\\x"}, L"",
         {L"C:\\out\\x"}},
        {L"temporary folder compared without case", L"C:\\out", {L"c:\\USERS\\me\\temp\\kestrix\\42", L"C:\\out\\x"},
         L"", {L"C:\\out\\x"}},
        {L"a sibling of the temporary folder stays", L"C:\\out", {temporary + L"0", L"C:\\out\\x"}, L"C:\\out",
         {temporary + L"0", L"C:\\out\\x"}},
        {L"none: the parent alone", L"C:\\out", {}, L"C:\\out", {}},
    };
    for (const Case& test : cases) {
        const MektoFolderSelection selection = ChooseFoldersToOpen(test.target, test.outputs, temporary);
        EXPECT_EQ(selection.parent, test.parent) << test.name;
        EXPECT_EQ(selection.folders, test.folders) << test.name;
    }
}

TEST_F(FrameTest, AFullSuccessOpensTheOutputFolderThroughTheOpener)
{
    ASSERT_NE(frame_, nullptr);
    frame_->SetJobEndSettings(1, 1);
    SendText(WM_KX_SET_TARGET, 1, L"C:\\out\\");
    // One archive named; its .tar is added to the job's count as the job does.
    Send(WM_KX_ARCHIVE_COUNT, 1);
    SendText(WM_KX_BEGIN_ARCHIVE, 0, DataFolder() + L"a.zip");
    SendText(WM_KX_OUTPUT_FOLDER, 0, GetProcessTempFolder());
    PostItem(L"a.tar", S_OK, GetProcessTempFolder() + L"\\a.tar");
    Send(WM_KX_ARCHIVE_RESULT, kJobAllSucceeded);
    // Raised before the second stage begins, in the order the job uses: the .tar exists once the
    // first stage has ended.
    Send(WM_KX_ARCHIVE_COUNT, 2);
    SendText(WM_KX_BEGIN_ARCHIVE, 1, GetProcessTempFolder() + L"\\a.tar");
    SendText(WM_KX_OUTPUT_FOLDER, 0, L"C:\\out\\a");
    PostItem(L"a.txt", S_OK, L"C:\\out\\a\\a.txt");
    Send(WM_KX_ARCHIVE_RESULT, kJobAllSucceeded);
    Send(WM_KX_FRAME_JOB_END);
    // Two folders were reported, but the temporary one is left out, which leaves one and so a
    // plain open instead of a selection under the target.
    EXPECT_EQ(opener_->opened, std::vector<std::wstring>{L"open C:\\out\\a"});
    // A two-stage archive keeps its own name and number in the title through
    // its second stage.
    EXPECT_EQ(Title(), L"100% a.zip(1/1)- Mekto");
    // The window is still there after the job, and asking by hand opens the folder a second time.
    Send(WM_KX_FRAME_OPEN_FOLDER);
    EXPECT_EQ(opener_->opened.size(), 2u);
}

TEST_F(FrameTest, ALastTickWaitingForTheWindowNeverHoldsUpItsDestruction)
{
    // A frame on the real clock and timer.
    ::DestroyWindow(frameWindow_);
    // The frame from SetUp had to be destroyed first, since this call replaces its handle. With no
    // test clock the ticks come by themselves, from another thread.
    frame_ = MakeFrame(nullptr);
    ASSERT_NE(frame_, nullptr);
    SendText(WM_KX_BEGIN_ARCHIVE, 0, DataFolder() + L"a.zip");
    Send(WM_KX_ARCHIVE_COUNT, 1);
    g_view.clear();
    // Without pumping, wait until a tick is blocked sending to this thread.
    bool waiting = false;
    // Gives up after 2000 rounds of 5 ms, about ten seconds.
    for (int attempt = 0; attempt < 2000 && !waiting; ++attempt) {
        // The high word tells what is in the queue now, the low word what has arrived since the
        // last call. Asking does not deliver the waiting message, whereas PeekMessageW would, and
        // the tick would no longer be blocked.
        waiting = (HIWORD(::GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0;
        if (!waiting)
            ::Sleep(5);
    }
    ASSERT_TRUE(waiting);
    // Destruction returns although the tick still waits for this thread.
    ::DestroyWindow(frameWindow_);
    frame_ = nullptr;
    // The waiting tick is answered afterwards and reads a record that still exists.
    MSG message;
    // About 100 ms of pumping. PeekMessageW also delivers messages sent by other threads, which is
    // how the blocked tick gets its answer.
    for (int round = 0; round < 20; ++round) {
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&message);
        ::Sleep(5);
    }
    const auto times = Seen(WM_KX_VIEW_TIMES);
    // recorder_ outlives the frame, so the one waiting message may still arrive; a second would
    // mean that ticks went on after the destruction.
    EXPECT_LE(times.size(), 1u);
}

TEST(KestrixStartFolderTest, ExtractToStartsInTheDeepestFolderHoldingEveryArchive)
{
    // Folders are compared by whole names, so C:\a and C:\ab share just the root. Case is ignored
    // and the first file's spelling is kept. With different drives the first file's folder is the
    // answer, and a name without a folder gives an empty one.
    struct Case {
        std::vector<std::wstring> files;
        const wchar_t* folder;
    } cases[] = {
        {{L"C:\\a\\y.zip", L"C:\\ab\\x.zip"}, L"C:\\"},
        {{L"C:\\a\\x.zip", L"C:\\a\\b\\y.zip"}, L"C:\\a"},
        {{L"C:\\a\\b\\y.zip", L"C:\\a\\x.zip"}, L"C:\\a"},
        {{L"C:\\Data\\One\\a.zip", L"c:\\data\\one\\sub\\b.zip"}, L"C:\\Data\\One"},
        {{L"C:\\a\\x.zip", L"D:\\a\\y.zip"}, L"C:\\a"},
        {{L"C:\\only\\x.zip"}, L"C:\\only"},
        {{L"x.zip"}, L""},
    };
    for (const Case& test : cases)
        EXPECT_EQ(FindCommonArchiveFolder(test.files), test.folder) << test.files.back();
}

TEST(KestrixMissingLibraryTest, TheMessageNamesTheFile)
{
    const std::wstring path = L"C:\\Program Files\\Mekto\\VySTS.dll";
    const std::wstring text = MakeMissingLibraryText(path);
    EXPECT_NE(text.find(path), std::wstring::npos) << text;
    // The ten characters beyond the path ask for a sentence around it without fixing its wording.
    EXPECT_GT(text.size(), path.size() + 10) << text;
}

// History of a job whose first archive is skipped at the suspicious-content
// warning, whose third cannot be opened (no output folder yet) and whose
// second and fourth are extracted: the extracted ones keep their rows and
// their own completion values (a count of the files written, not of the items
// tried), and nothing is left open for later archives.
TEST_F(FrameTest, HistoryRowsOfExtractedArchivesSurviveSkippedAndFailedOnes)
{
    ASSERT_NE(frame_, nullptr);
    // A fresh copy of the empty database the host made from the schema.
    const std::wstring database = DataFolder() + L"history\\frame-test.db";
    // FALSE lets the copy replace the one from an earlier run, so old rows do not add to the
    // expected list.
    ASSERT_TRUE(::CopyFileW((DataFolder() + L"history\\extraction_history.db").c_str(), database.c_str(), FALSE));
    ASSERT_TRUE(OpenHistoryDb(database));
    // The same path is used for the archives at index 0, 2 and 3, so rows found by path instead of
    // by their own archive index would get mixed up.
    const std::wstring a = DataFolder() + L"a.zip";
    const std::wstring b = DataFolder() + L"b.zip";
    SendText(WM_KX_SET_TARGET, 1, L"C:\\out");
    Send(WM_KX_ARCHIVE_COUNT, 4);

    SendText(WM_KX_BEGIN_ARCHIVE, 0, a);
    Send(WM_KX_ARCHIVE_RESULT, kArchiveSkipped);

    // Extracts one archive with a file that is written and a file that fails, the two results
    // arriving in one batch.
    auto extract = [&](int index, const std::wstring& archive, const std::wstring& folder) {
        SendText(WM_KX_BEGIN_ARCHIVE, index, archive);
        SendText(WM_KX_OUTPUT_FOLDER, 0, folder);
        Progress(10, 10);
        PostBatch({new FakeResult(L"one.txt", S_OK, folder + L"\\one.txt"),
                   new FakeResult(L"two.txt", HRESULT(0x80070017), folder + L"\\two.txt", 3)});
        g_now += 250;
        Send(WM_KX_ARCHIVE_RESULT, kJobPartial);
    };
    extract(1, b, L"C:\\out\\b");
    SendText(WM_KX_BEGIN_ARCHIVE, 2, a);
    Send(WM_KX_ARCHIVE_RESULT, kJobFailed);
    extract(3, a, L"C:\\out\\a");
    // Ends the frame's use of the database before the rows are read.
    CloseHistoryDb();

    // Read back through a connection of its own.
    HistoryWriter reader;
    ASSERT_TRUE(reader.Open(database));
    auto rows = reader.GetDatabase()->Query(
        "SELECT a.ArchiveName, e.ExtractedDestination, e.ExtractedCount, "
        "(SELECT group_concat(f.ExtractedFilePath || '=' || f.ExtractedResult, ';') FROM ExtractFilesInfo f "
        " WHERE f.ArchiveIndex = a.ArchiveIndex) "
        "FROM ArchiveInfo a JOIN ExtractionInfo e ON e.ArchiveIndex = a.ArchiveIndex ORDER BY a.ArchiveIndex");
    ASSERT_TRUE(rows);
    std::vector<std::string> got;
    // Query has already moved to the first row when the state is 100, so the loop reads before it
    // calls Next; calling Next first would lose the first archive.
    for (bool more = rows->GetState() == 100; more; more = rows->Next())
        got.push_back(rows->GetText(0) + "|" + rows->GetText(1) + "|" + std::to_string(rows->GetInt64(2)) + "|" +
                      rows->GetText(3));
    // The count is 1 although two items were tried, as one was written. -2147024873 is 0x80070017
    // read as a signed 32-bit number. The skipped and the failed archive keep rows with no
    // destination, no files and a count of 0.
    const std::vector<std::string> want {
        "a.zip||0|",
        "b.zip|C:\\out\\b|1|C:\\out\\b\\one.txt=0;C:\\out\\b\\two.txt=-2147024873",
        "a.zip||0|",
        "a.zip|C:\\out\\a|1|C:\\out\\a\\one.txt=0;C:\\out\\a\\two.txt=-2147024873",
    };
    EXPECT_EQ(got, want);
}

} // namespace
