// A whole job through the work space against a format plug-in library whose
// script and answers the test sets: detection, open, the directory walk with
// its events in order, and a stop from another thread.

#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "plugin/ScriptedFormat.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using srnd::Testing::EventLog;
using srnd::Testing::MemoryDevice;
using srnd::Testing::ScriptedStep;
using Words = std::vector<std::uint32_t>;

const std::wstring kPluginPath = std::wstring(MEKTO_BINARY_DIR) + L"\\testplugins\\engine\\Scripted.dll";

class ScriptedFormatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(engine_.Initialize(), 1u);
        ASSERT_EQ(engine_.GetFormats().LoadModule(kPluginPath.c_str()), 1u);
        module_ = LoadLibraryW(kPluginPath.c_str());  // the same module, to reach its test exports
        ASSERT_NE(module_, nullptr);
        configure_ = reinterpret_cast<srnd::Testing::ScriptedConfigure>(
            reinterpret_cast<void*>(GetProcAddress(module_, "Scripted_Configure")));
        sinkLog_ = reinterpret_cast<srnd::Testing::ScriptedSinkLog>(
            reinterpret_cast<void*>(GetProcAddress(module_, "Scripted_SinkLog")));
        blocked_ = reinterpret_cast<srnd::Testing::ScriptedBlockedEvent>(
            reinterpret_cast<void*>(GetProcAddress(module_, "Scripted_BlockedEvent")));
        ASSERT_TRUE(configure_ && sinkLog_ && blocked_);
        log_.Attach(space_);
    }

    void TearDown() override
    {
        space_.Reset();
        engine_.Unload();
        if (module_)
            FreeLibrary(module_);
    }

    std::vector<std::pair<std::uint32_t, std::int32_t>> SinkLog() const
    {
        std::uint32_t codes[16];
        std::int32_t values[16];
        const std::uint32_t count = sinkLog_(codes, values, 16);
        std::vector<std::pair<std::uint32_t, std::int32_t>> calls;
        for (std::uint32_t i = 0; i < count && i < 16; ++i)
            calls.push_back({codes[i], values[i]});
        return calls;
    }

    // Every event as its code followed by its words.
    std::vector<Words> Flattened() const
    {
        std::vector<Words> flat;
        for (const auto& event : log_.Events()) {
            Words words{event.code};
            words.insert(words.end(), event.words.begin(), event.words.end());
            flat.push_back(words);
        }
        return flat;
    }

    srnd::Dezodora engine_;
    srnd::WorkSpace space_{&engine_};
    EventLog log_;
    MemoryDevice archive_{std::vector<std::uint8_t>(1000, 0x33)};
    HMODULE module_ = nullptr;
    srnd::Testing::ScriptedConfigure configure_ = nullptr;
    srnd::Testing::ScriptedSinkLog sinkLog_ = nullptr;
    srnd::Testing::ScriptedBlockedEvent blocked_ = nullptr;
};

TEST_F(ScriptedFormatTest, OpenAndScanRaisesTheDocumentedEventsInOrder)
{
    ScriptedStep steps[3];
    steps[0].answer = 0x2000501;
    steps[0].entryPath = L"docs/a.txt";
    steps[0].position = 100;
    steps[0].size = 40;
    steps[0].relayItem = 1;
    steps[1].answer = 0x2000501;
    steps[1].entryPath = L"b.txt";
    steps[1].position = 300;
    steps[1].size = 60;
    steps[1].relayItem = 1;
    steps[1].entryError = 0x2000000;
    steps[2].answer = 0x301;  // no header left: the loop ends
    configure_(L"[01]", steps, 3, 1);

    ASSERT_EQ(space_.BeginSession(), 1u);
    ASSERT_EQ(space_.OpenFromDevice(archive_.Table()), 1u);
    EXPECT_EQ(space_.RunPendingOpen(), 1u);
    EXPECT_TRUE(space_.IsOpened());
    EXPECT_TRUE(space_.IsScanned());
    EXPECT_EQ(space_.GetJobKind(), 0u);

    const std::vector<Words> expected = {
        {7, 1},                         // VolumeNaming while detecting
        {7, 0},                         // VolumeNaming for the chosen format
        {0, 1},                         // PhaseBegin open
        {6, 2, 0, 1000, 0, 0, 0},       // Progress: archive total at the start
        {2, 0, 2},                      // relayed ItemBegin
        {3, 0, 2, 1},                   // relayed ItemEnd
        {6, 2, 0, 1000, 0, 100, 0},     // the first entry taken
        {2, 1, 2},
        {5, 1, 2, 0x2000000, 0, 0, 0},  // relayed entry error
        {3, 1, 2, 0x2000000},           // ... and the item ends with it
        {6, 2, 0, 1000, 0, 300, 0},
        {6, 2, 0, 1000, 0, 1000, 0},    // done equals total at the end
        {1, 1, 1},                      // PhaseEnd open, success
    };
    EXPECT_EQ(Flattened(), expected);
    for (const auto& event : log_.Events()) {
        if (event.code == srnd::kEventVolumeNaming) {
            EXPECT_EQ(event.text, L"{name}.s{n}");
            EXPECT_EQ(event.pointer, archive_.Table().user);
        }
    }

    Common::Helper::FileInfoList entries = space_.GetFileList();
    ASSERT_EQ(entries.GetCount(), 2u);
    EXPECT_STREQ(entries.GetAt(0).GetPath(), L"docs\\a.txt");
    const Common::Helper::ArchiveInfo archive = space_.GetArchiveInfo();
    EXPECT_EQ(archive.GetTotalOriginalSize(), 100);
    EXPECT_EQ(archive.GetVolumeCount(), 1u);  // the plug-in left it open: volumes read
    EXPECT_EQ(archive_.opens, archive_.closes);

    // The listed names take part in clash checks at once.
    srnd::EntrySource source;
    source.name = L"B.TXT";
    EXPECT_EQ(space_.AddEntry(&archive_.Table(), source), 0x1000300u);
}

TEST_F(ScriptedFormatTest, StopFromAnotherThreadEndsTheJobWithTheStopWord)
{
    ScriptedStep steps[2];
    steps[0].answer = 0x2000501;
    steps[0].entryPath = L"a.txt";
    steps[0].position = 10;
    steps[1].waitForStop = 1;
    configure_(L"[01]", steps, 2, 1);

    ASSERT_EQ(space_.BeginSession(), 1u);
    ASSERT_EQ(space_.OpenFromDevice(archive_.Table()), 1u);
    Base::ResultWord result = 0;
    std::thread job([&] { result = space_.RunPendingOpen(); });
    const DWORD waited = WaitForSingleObject(blocked_(), 30000);
    if (waited == WAIT_OBJECT_0) {
        EXPECT_EQ(space_.SetStopCode(0xF00), 1u);
    }
    job.join();
    ASSERT_EQ(waited, WAIT_OBJECT_0);

    EXPECT_EQ(result, 0xF00u);
    EXPECT_EQ(SinkLog(), (std::vector<std::pair<std::uint32_t, std::int32_t>>{{102, 0xF00}}));
    const std::vector<Words> flat = Flattened();
    ASSERT_GE(flat.size(), 3u);
    EXPECT_EQ(flat[flat.size() - 3], (Words{5, 0, 1, 0xF00, 0, 0, 0}));  // archive-level error, volume 0
    EXPECT_EQ(flat[flat.size() - 2], (Words{6, 2, 0, 1000, 0, 1000, 0}));  // the scan's progress still closes
    EXPECT_EQ(flat.back(), (Words{1, 1, 0xF00}));
    // A stopped open leaves nothing attached.
    EXPECT_FALSE(space_.IsOpened());
    EXPECT_EQ(space_.GetOpenMode(), 0u);
    EXPECT_EQ(space_.GetPrimaryFormat().GetInstance(), 0u);
    EXPECT_EQ(space_.GetRunState(), 0xF00);
}

TEST_F(ScriptedFormatTest, StepFailureEndsTheOpenButKeepsWhatWasRead)
{
    ScriptedStep steps[2];
    steps[0].answer = 0x2000501;
    steps[0].entryPath = L"a.txt";
    steps[1].answer = 0x2000200;
    configure_(L"[01]", steps, 2, 1);

    ASSERT_EQ(space_.BeginSession(), 1u);
    ASSERT_EQ(space_.OpenFromDevice(archive_.Table()), 1u);
    EXPECT_EQ(space_.RunPendingOpen(), 0x2000200u);
    EXPECT_TRUE(space_.IsOpened());  // usable with what was read
    EXPECT_FALSE(space_.IsScanned());
    EXPECT_EQ(space_.GetFileList().GetCount(), 1u);
    EXPECT_EQ(Flattened().back(), (Words{1, 1, 0x2000200}));
}

// An archive the plug-in read in part is reported as damaged before the open
// ends; the caller's stop answer ends the open with the stop, any other lets
// it end with its notice.
TEST_F(ScriptedFormatTest, AnArchiveReadInPartIsReportedAndTheCallerMayStopTheOpen)
{
    const auto markDamaged = reinterpret_cast<srnd::Testing::ScriptedMarkDamaged>(
        reinterpret_cast<void*>(GetProcAddress(module_, "Scripted_MarkDamaged")));
    ASSERT_NE(markDamaged, nullptr);
    const struct {
        Base::ResultWord answer;
        Base::ResultWord result;
        bool scanned;
    } rows[] = {{1, 0x2000003, true}, {256, 0x2000003, true}, {0xF00, 0xF00, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        ScriptedStep steps[1];
        steps[0].answer = 0x2000501;
        steps[0].entryPath = L"a.txt";
        configure_(L"[01]", steps, 1, 1);
        markDamaged(1);
        log_.Clear();
        log_.answer = [&](std::uint32_t code, void*) { return code == srnd::kEventError ? row.answer : 1u; };

        space_.Reset();
        ASSERT_EQ(space_.BeginSession(), 1u);
        ASSERT_EQ(space_.OpenFromDevice(archive_.Table()), 1u);
        EXPECT_EQ(space_.RunPendingOpen(), row.result);
        EXPECT_EQ(space_.IsScanned(), row.scanned);
        const std::vector<Words> flat = Flattened();
        ASSERT_GE(flat.size(), 2u);
        EXPECT_EQ(flat[flat.size() - 2], (Words{5, 0, 1, 0x2000200, 0, 0, 0}));  // archive level, volume 0
        EXPECT_EQ(flat.back(), (Words{1, 1, row.result}));
    }
    // Read whole, nothing is reported.
    configure_(L"[01]", nullptr, 0, 1);
    log_.Clear();
    space_.Reset();
    ASSERT_EQ(space_.BeginSession(), 1u);
    ASSERT_EQ(space_.OpenFromDevice(archive_.Table()), 1u);
    space_.RunPendingOpen();
    for (const auto& event : log_.Events())
        EXPECT_NE(event.code, srnd::kEventError);
}

TEST_F(ScriptedFormatTest, ScriptThatCannotBeWalkedIsRefused)
{
    configure_(L"[01", nullptr, 0, 1);
    ASSERT_EQ(space_.BeginSession(), 1u);
    ASSERT_EQ(space_.OpenFromDevice(archive_.Table()), 1u);
    EXPECT_EQ(space_.RunPendingOpen(), srnd::Result::StepScriptInvalid);
    EXPECT_EQ(Flattened().back(), (Words{1, 1, srnd::Result::StepScriptInvalid}));
}

}  // namespace
