// The engine registry and the work space: format detection, the open modes
// and what RunPendingOpen runs for each, the record the caller reads, copies.

#include "common/tests/support/FakeFormatLinker.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "support/EngineTestSupport.h"
#include "support/TestWorkSpace.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Common::Testing::FakeFormat;
using Common::Testing::FakeFormatLinker;
using Common::Testing::FakeModuleLog;
using srnd::Testing::EventLog;
using srnd::Testing::MemoryDevice;
using srnd::Testing::TestWorkSpace;
using Words = std::vector<std::uint32_t>;

// Initialize builds the coder list anew, so it may be called again on a loaded engine. If it
// appended instead, the second call would leave a count of 2.
TEST(DezodoraTest, InitializeRegistersTheStoreCoderOnce)
{
    srnd::Dezodora engine;
    EXPECT_FALSE(engine.IsLoaded());
    ASSERT_EQ(engine.Initialize(), 1u);
    EXPECT_TRUE(engine.IsLoaded());
    EXPECT_EQ(engine.GetCoders().GetCount(), 1u);
    // The answer 0 is the place of the one registered coder, so a caller must not read 0 as a
    // failed lookup.
    EXPECT_EQ(engine.GetCoders().FindByName(L"store"), 0);
    ASSERT_EQ(engine.Initialize(), 1u);  // rebuilt, not doubled
    EXPECT_EQ(engine.GetCoders().GetCount(), 1u);
    engine.Unload();
    EXPECT_FALSE(engine.IsLoaded());
    EXPECT_EQ(engine.GetCoders().GetCount(), 0u);
}

// Gives each test a freshly initialized engine, a work space bound to it and logs of both sides:
// modules_ records what the formats were asked, log_ what the work space reported.
class WorkSpaceTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can rely on a loaded
    // engine and an attached log.
    void SetUp() override
    {
        ASSERT_EQ(engine_.Initialize(), 1u);
        log_.Attach(space_);
    }

    // The engine takes ownership of the linker, while the linker keeps a plain pointer to
    // modules_. Formats added by separate calls would therefore log into the same list.
    void AddFormats(std::vector<FakeFormat> formats)
    {
        engine_.GetFormats().RegisterLinker(std::make_unique<FakeFormatLinker>(std::move(formats), &modules_));
    }

    // The names of the formats asked, with their first-try flag and window.
    std::vector<std::tuple<std::wstring, std::uint32_t, std::uint32_t>> Checks() const
    {
        std::vector<std::tuple<std::wstring, std::uint32_t, std::uint32_t>> checks;
        for (const auto& call : modules_.checks)
            checks.emplace_back(call.name, call.firstTry, call.window);
        return checks;
    }

    // The template and flag of every VolumeNaming event.
    std::vector<std::pair<std::wstring, std::uint32_t>> Namings() const
    {
        std::vector<std::pair<std::wstring, std::uint32_t>> namings;
        for (const auto& event : log_.Events()) {
            if (event.code == srnd::kEventVolumeNaming) {
                // Checked inside the helper, so a test that reads the namings also proves that the
                // event carries the user pointer of the device being opened. It is an EXPECT
                // because an ASSERT cannot stand in a function that returns a value.
                EXPECT_EQ(event.pointer, device_.Table().user);
                namings.emplace_back(event.text, event.words[0]);
            }
        }
        return namings;
    }

    // Turns the phase events into rows of event code followed by the event's words. {0, 1} is the
    // beginning of phase 1, and {1, 1, 0xD00} is its end with the result 0xD00.
    std::vector<Words> Phases() const
    {
        std::vector<Words> phases;
        for (const auto& event : log_.Events()) {
            if (event.code == srnd::kEventPhaseBegin || event.code == srnd::kEventPhaseEnd) {
                Words words{event.code};
                words.insert(words.end(), event.words.begin(), event.words.end());
                phases.push_back(words);
            }
        }
        return phases;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // space goes before the engine it points to, and the engine with its linkers before the log
    // they write to.
    FakeModuleLog modules_;
    srnd::Dezodora engine_;
    TestWorkSpace space_{&engine_};
    EventLog log_;
    MemoryDevice device_;
};

// With no format registered the open fails with 0xD00, not with the 0x2000E00 given when formats
// were asked and none claimed. The open mode stays 2 after the failure, so the mode alone does not
// tell that an archive is open.
TEST_F(WorkSpaceTest, OpenWithoutFormatsEndsThePhaseWithNoFormat)
{
    ASSERT_EQ(space_.BeginSession(), 1u);
    EXPECT_EQ(space_.OpenFromDevice(device_.Table()), 0xD00u);
    EXPECT_EQ(Phases(), (std::vector<Words>{{0, 1}, {1, 1, 0xD00}}));
    EXPECT_EQ(space_.GetOpenMode(), 2u);
    EXPECT_FALSE(space_.IsFormatReady());
}

TEST_F(WorkSpaceTest, DetectionAsksFromTheHighestOrderAndNarrowsTheWindow)
{
    // The formats are registered out of order on purpose: the asking follows 0x300, 0x200, 0x100,
    // not the order of this list. Silent has the highest order and would claim with 1, but its
    // detection value keeps it from being asked. Retry's 0x2001100 lets detection go on to the
    // next format.
    AddFormats({FakeFormat(L"Low", L"l;", 0, 0x100).Template(L"low"),
                FakeFormat(L"Retry", L"r;", 0, 0x300).Template(L"retry").Answer(0x2001100),
                FakeFormat(L"Mid", L"m;", 0, 0x200).Template(L"mid"),
                FakeFormat(L"Silent", L"s;", 0, 0x400).Template(L"silent").Detection(0x1000000).Answer(1)});
    ASSERT_EQ(space_.BeginSession(), 1u);
    EXPECT_EQ(space_.OpenFromDevice(device_.Table()), 0x2000E00u);
    // The first format asked gets the first-try flag and the window 0x800000; the later ones get
    // flag 0 and the smaller window 0x3FFFFF.
    EXPECT_EQ(Checks(), (std::vector<std::tuple<std::wstring, std::uint32_t, std::uint32_t>>{
                            {L"Retry", 1, 0x800000}, {L"Mid", 0, 0x3FFFFF}, {L"Low", 0, 0x3FFFFF}}));
    // A naming with flag 1 goes out for a format being tried. No row with flag 0 follows, because
    // that one belongs to a format that has claimed the archive.
    EXPECT_EQ(Namings(), (std::vector<std::pair<std::wstring, std::uint32_t>>{
                             {L"retry", 1}, {L"mid", 1}, {L"low", 1}}));
    EXPECT_EQ(Phases(), (std::vector<Words>{{0, 1}, {1, 1, 0x2000E00}}));
    EXPECT_EQ(space_.GetRestoreFormatName(), L"");
    // The probe opened and closed the first volume once.
    EXPECT_EQ(device_.opens, 1u);
    EXPECT_EQ(device_.closes, 1u);

    // Reading the directory after a failed detection refuses within phase 1.
    log_.Clear();
    EXPECT_EQ(space_.RunPendingOpen(), 0x2000E00u);
    EXPECT_EQ(Phases(), (std::vector<Words>{{0, 1}, {1, 1, 0x2000E00}}));
    EXPECT_FALSE(space_.IsScanned());
    EXPECT_FALSE(space_.IsOpened());
}

TEST_F(WorkSpaceTest, DetectionStopsAtTheFormatThatClaims)
{
    // One answer of the claiming format and what must come of it: the word OpenFromDevice returns,
    // whether a format is attached, and the phase rows reported. The rows are empty for a good
    // open, since OpenFromDevice reports the begin and end of phase 1 here just when it fails.
    struct ClaimCase {
        Base::ResultWord answer;
        Base::ResultWord opened;
        bool ready;
        std::vector<Words> phases;
    };
    // These four answers end the detection and come back unchanged from OpenFromDevice. 1 and
    // 0x2000601 attach the format; 0x2000200 and 0x2000F00 recognize it but leave the space
    // without one.
    const ClaimCase cases[] = {
        {1, 1, true, {}},
        {0x2000601, 0x2000601, true, {}},
        {0x2000200, 0x2000200, false, {{0, 1}, {1, 1, 0x2000200}}},
        {0x2000F00, 0x2000F00, false, {{0, 1}, {1, 1, 0x2000F00}}},
    };
    for (const ClaimCase& c : cases) {
        // Both logs belong to the fixture and outlive a pass of the loop, so they are emptied to
        // keep one case's rows out of the next.
        modules_.checks.clear();
        log_.Clear();
        // A new engine per case, because registering on engine_ again would add a second pair of
        // formats. It is declared before the space that points to it, so it is destroyed after it.
        srnd::Dezodora engine;
        ASSERT_EQ(engine.Initialize(), 1u);
        engine.GetFormats().RegisterLinker(std::make_unique<FakeFormatLinker>(
            std::vector<FakeFormat>{FakeFormat(L"Below", L"b;", 0, 0x100).Template(L"below").Answer(1),
                                    FakeFormat(L"Claims", L"c;", 0, 0x200).Template(L"claims").Answer(c.answer)},
            &modules_));
        TestWorkSpace space(&engine);
        log_.Attach(space);
        ASSERT_EQ(space.BeginSession(), 1u);
        EXPECT_EQ(space.OpenFromDevice(device_.Table()), c.opened) << std::hex << c.answer;
        // Below has the lower order and would also claim, so a second check would mean that
        // detection ran past the format that answered.
        EXPECT_EQ(modules_.checks.size(), 1u) << std::hex << c.answer;
        EXPECT_EQ(space.IsFormatReady() != 0, c.ready) << std::hex << c.answer;
        EXPECT_EQ(Phases(), c.phases) << std::hex << c.answer;
        // A claim without a format attached names the format a repair would use.
        EXPECT_EQ(space.GetRestoreFormatName(), c.ready ? L"" : L"Claims") << std::hex << c.answer;
        if (c.ready) {
            // The claiming format's template is reported twice: with flag 1 while it is tried,
            // then with flag 0 once it is attached.
            EXPECT_EQ(Namings(), (std::vector<std::pair<std::wstring, std::uint32_t>>{{L"claims", 1}, {L"claims", 0}}));
            ASSERT_NE(space.GetFormatInfo().GetName(), nullptr);
            EXPECT_STREQ(space.GetFormatInfo().GetName(), L"Claims");
        } else {
            EXPECT_EQ(Namings(), (std::vector<std::pair<std::wstring, std::uint32_t>>{{L"claims", 1}}));
        }
    }
}

// The format would claim with 1 if asked, so the empty check list shows that the device is probed
// first. The device's own word is both the answer and the word that ends the phase.
TEST_F(WorkSpaceTest, ProbeFailureEndsOpenBeforeAnyFormatIsAsked)
{
    AddFormats({FakeFormat(L"Any").Answer(1)});
    device_.openAnswer = 0x1000200;
    ASSERT_EQ(space_.BeginSession(), 1u);
    EXPECT_EQ(space_.OpenFromDevice(device_.Table()), 0x1000200u);
    EXPECT_TRUE(modules_.checks.empty());
    EXPECT_EQ(Phases(), (std::vector<Words>{{0, 1}, {1, 1, 0x1000200}}));
}

TEST_F(WorkSpaceTest, RunPendingOpenFollowsTheOpenMode)
{
    AddFormats({FakeFormat(L"Zip", L"zip;", 0, 0x100)});
    ASSERT_EQ(space_.BeginSession(), 1u);
    // Nothing has been prepared since BeginSession, so there is no mode to follow: RunPendingOpen
    // answers 0x1000000 and SelectFormat refuses with 0x300.
    EXPECT_EQ(space_.RunPendingOpen(), 0x1000000u);
    EXPECT_FALSE(space_.IsOpened());
    EXPECT_EQ(space_.SelectFormat(), 0x300u);

    struct SelectCase {
        const wchar_t* name;
        Base::ResultWord answer;
    };
    // The first element spells out its type because the type of the list is deduced from it. The
    // cases are an empty name, a name no format has, and a name that differs from the registered
    // Zip in case alone, which still matches.
    for (const SelectCase& c : {SelectCase{L"", 0x200}, {L"Tar", 0xD00}, {L"ZIP", 1}}) {
        ASSERT_EQ(space_.BeginSession(), 1u);
        srnd::ArchiveOptions options;
        options.formatName = c.name;
        srnd::MethodSettings settings;
        settings.method = L"Deflate";
        settings.p3 = 3;
        settings.p4 = 4;
        settings.p5 = 5;
        settings.level = 9;
        // Preparing succeeds for all three names, even the empty one. The name is looked up later
        // by RunPendingOpen, so a wrong one shows up there.
        ASSERT_EQ(space_.PrepareNewArchive(options, &settings, 10), 1u);
        EXPECT_EQ(space_.GetOpenMode(), 1u);
        EXPECT_EQ(space_.RunPendingOpen(), c.answer) << c.name;
        EXPECT_EQ(space_.IsOpened() != 0, c.answer == 1) << c.name;
        // The settings reach the archive record even when the format lookup fails. p3, p4, p5 and
        // level have distinct values, so a swap between params 0, 1, 2 and the buffer mode would
        // be noticed.
        const Common::Helper::ArchiveInfo archive = space_.GetArchiveInfo();
        EXPECT_STREQ(archive.GetSolidMethod(), L"Deflate");
        EXPECT_EQ(archive.GetSolidParam0(), 3);
        EXPECT_EQ(archive.GetSolidParam1(), 4);
        EXPECT_EQ(archive.GetSolidBufferMode(), 5);
        EXPECT_EQ(archive.GetSolidParam2(), 9);
    }
    // The format facts are the work space's own copy.
    space_.Facts().SetInt(Common::Helper::FormatInfo::kMaxNameLength, 12);
    EXPECT_EQ(space_.GetFormatInfo().GetMaxNameLength(), 0xFFFFFFFFu);
}

// An operation that cannot start still reports a begin and an end, so a caller that pairs the two
// stays in step. Opening is phase 1, a new archive phase 4 and a restore phase 8.
TEST_F(WorkSpaceTest, OperationsWithoutAnEngineEndTheirPhase)
{
    TestWorkSpace orphan(nullptr);
    EventLog log;
    log.Attach(orphan);
    EXPECT_EQ(orphan.OpenFromDevice(device_.Table()), 0xE00u);
    EXPECT_EQ(orphan.PrepareNewArchive(srnd::ArchiveOptions{}, nullptr, 0), 0xE00u);
    EXPECT_EQ(orphan.PrepareRestore(device_.Table(), L"Zip"), 0xE00u);
    std::vector<Words> phases;
    // Takes the words of every event without its code, unlike Phases, so an event of another kind
    // between the pairs would also fail the comparison.
    for (const auto& event : log.Events())
        phases.push_back(event.words);
    EXPECT_EQ(phases, (std::vector<Words>{{1}, {1, 0xE00}, {4}, {4, 0xE00}, {8}, {8, 0xE00}}));
}

TEST_F(WorkSpaceTest, ArchiveInfoIsTheTargetWhileConverting)
{
    ASSERT_EQ(space_.BeginSession(), 1u);
    space_.GetPrimaryArchive().SetComment(L"primary");
    space_.GetTargetArchive().SetComment(L"target");
    struct InfoCase {
        std::uint32_t openMode;
        std::uint32_t writeMode;
        const wchar_t* expected;
    };
    // The target is answered for write mode 3 after open mode 2 and for write mode 4 after open
    // mode 3. Write modes 0 and 2 keep the primary archive, so code that reads the record must
    // expect it to change with the write mode.
    const InfoCase cases[] = {
        {2, 0, L"primary"}, {2, 2, L"primary"}, {2, 3, L"target"}, {3, 4, L"target"}, {3, 0, L"primary"},
    };
    for (const InfoCase& c : cases) {
        space_.SetOpenMode(c.openMode);
        space_.SetWriteMode(c.writeMode);
        EXPECT_STREQ(space_.GetArchiveInfo().GetComment(), c.expected) << c.openMode << "/" << c.writeMode;
    }
}

TEST_F(WorkSpaceTest, CopyIsIndependent)
{
    AddFormats({FakeFormat(L"Zip", L"zip;", 0, 0x100).Answer(1)});
    ASSERT_EQ(space_.BeginSession(), 1u);
    ASSERT_EQ(space_.OpenFromDevice(device_.Table()), 1u);
    Common::Helper::FileInfo entry;
    entry.SetPath(L"a.txt");
    // The entry is added by hand because the directory is not read in this test; OpenFromDevice
    // just detects the format.
    space_.GetPrimaryArchive().GetFileList().Add(entry);
    space_.SetWatchGate(1);
    space_.SetCodePage(949);

    TestWorkSpace copy(&engine_);
    ASSERT_EQ(copy.CopyFrom(space_), 1u);
    EXPECT_EQ(copy.GetOpenMode(), 2u);
    EXPECT_EQ(copy.GetCodePage(), 949u);
    EXPECT_EQ(copy.GetWatchGate(), 1u);
    EXPECT_EQ(copy.GetEventUser(), space_.GetEventUser());
    EXPECT_EQ(copy.GetArchiveTable().user, device_.Table().user);
    // Tested before the comparison below, since an instance of 0 in the copy would differ from the
    // source's too and pass as independent.
    ASSERT_NE(copy.GetPrimaryFormat().GetInstance(), 0u);
    EXPECT_NE(copy.GetPrimaryFormat().GetInstance(), space_.GetPrimaryFormat().GetInstance());

    // GetAt hands out an object that writes through to the list, so a list shared between the two
    // spaces would show the new path in the source.
    copy.GetFileList().GetAt(0).SetPath(L"changed.txt");
    EXPECT_STREQ(space_.GetFileList().GetAt(0).GetPath(), L"a.txt");
}

// A stand-in format whose open asks for its directory to be restored.
class RestoringLinker : public FakeFormatLinker {
public:
    using FakeFormatLinker::FakeFormatLinker;

    // The word 0x2000401 is what asks for the restore. The step script is set as well, so that a
    // scan would have steps to run and a count of 0 reads means the scan was skipped.
    Base::ResultWord OpenArchive(Common::InstanceHandle, Common::RawHandle archive,
                                 Common::Format::OpenBlock*) override
    {
        Common::Helper::ArchiveInfo record;
        record.Attach(archive);
        record.SetString(Common::Helper::ArchiveInfo::kStepScript, L"[01]");
        return 0x2000401;
    }
    Base::ResultWord ReStoreArchive(Common::InstanceHandle) override
    {
        ++restores;
        return restoreAnswer;
    }
    Base::ResultWord ReadHeader(Common::InstanceHandle, std::uint32_t, std::uint32_t) override
    {
        ++reads;
        return 0x301;
    }

    int restores = 0;
    int reads = 0;
    Base::ResultWord restoreAnswer = 0x2000B00;
};

TEST_F(WorkSpaceTest, OpenThatAsksForARestoreRestoresInsteadOfScanning)
{
    auto linker = std::make_unique<RestoringLinker>(std::vector<FakeFormat>{FakeFormat(L"Damaged").Answer(1)});
    // Kept to read the counters after ownership has moved to the engine; it is valid as long as
    // the engine holds the linker.
    RestoringLinker* restoring = linker.get();
    engine_.GetFormats().RegisterLinker(std::move(linker));
    ASSERT_EQ(space_.BeginSession(), 1u);
    ASSERT_EQ(space_.OpenFromDevice(device_.Table()), 1u);
    log_.Clear();
    // The plug-in's own word does not come through: ReStoreArchive answers 0x2000B00 and the job
    // ends with 0x1000A00.
    EXPECT_EQ(space_.RunPendingOpen(), 0x1000A00u);  // nothing to restore: reading failed
    EXPECT_EQ(restoring->restores, 1);
    EXPECT_EQ(restoring->reads, 0);
    EXPECT_EQ(Phases(), (std::vector<Words>{{0, 1}, {1, 1, 0x1000A00}}));
}

// PrepareRestore finds the format by name and succeeds without asking whether it can restore; that
// comes out in RunPendingOpen. OpenAndScan refuses with 0x300 in open mode 3 and reports no phase,
// as the single pair of rows shows.
TEST_F(WorkSpaceTest, RestoreNeedsAFormatThatCanRestore)
{
    AddFormats({FakeFormat(L"Zip", L"zip;", 0, 0x100)});
    ASSERT_EQ(space_.BeginSession(), 1u);
    ASSERT_EQ(space_.PrepareRestore(device_.Table(), L"zip"), 1u);
    EXPECT_EQ(space_.GetOpenMode(), 3u);
    EXPECT_EQ(space_.OpenAndScan(), 0x300u);
    EXPECT_EQ(space_.RunPendingOpen(), 0x2000E00u);
    EXPECT_EQ(Phases(), (std::vector<Words>{{0, 8}, {1, 8, 0x2000E00}}));
}

}  // namespace

// A stand-in format that lists two entries, one header per step.
class ListingLinker : public FakeFormatLinker {
public:
    using FakeFormatLinker::FakeFormatLinker;

    Base::ResultWord OpenArchive(Common::InstanceHandle, Common::RawHandle archive,
                                 Common::Format::OpenBlock*) override
    {
        // The record stays attached in a member because ReadHeader is not given the archive handle
        // and has to add its entries here.
        archive_.Attach(archive);
        archive_.SetString(Common::Helper::ArchiveInfo::kStepScript, L"[01]");
        return 1;
    }
    Base::ResultWord ReadHeader(Common::InstanceHandle, std::uint32_t, std::uint32_t) override
    {
        static const wchar_t* const names[] = {L"ReadMe.txt", L"docs/b.txt"};
        Common::Helper::FileInfoList list = archive_.GetFileList();
        // The list's own count serves as the read position, so no counter is kept. The loop [01]
        // reads at count 0 and adds ReadMe.txt, at count 1 adds docs/b.txt, and at count 2 gets
        // 0x301, which leaves the loop.
        const std::uint32_t next = list.GetCount();
        if (next >= 2)
            return 0x301;
        Common::Helper::FileInfo entry;
        entry.SetPath(names[next]);
        entry.SetEntryIndex(next);
        list.Add(entry);
        // Not a failure: the loop goes on to the next header after this word, and the whole open
        // still answers 1.
        return 0x2000501;
    }

private:
    Common::Helper::ArchiveInfo archive_;
};

// The keys are made after the open, from what it listed, for the space and
// for a copy taken before anyone asked for them.
TEST_F(WorkSpaceTest, NamesListedByAnOpenTakePartInClashChecks)
{
    engine_.GetFormats().RegisterLinker(
        std::make_unique<ListingLinker>(std::vector<FakeFormat>{FakeFormat(L"Listing").Answer(1)}));
    ASSERT_EQ(space_.BeginSession(), 1u);
    ASSERT_EQ(space_.OpenFromDevice(device_.Table()), 1u);
    ASSERT_EQ(space_.RunPendingOpen(), 1u);
    ASSERT_EQ(space_.GetFileList().GetCount(), 2u);

    TestWorkSpace copy(&engine_);
    ASSERT_EQ(copy.CopyFrom(space_), 1u);
    // The keys are the listed paths in lower case with backslashes: ReadMe.txt becomes readme.txt
    // and docs/b.txt becomes docs\b.txt. Names that differ just in case or in the kind of slash
    // therefore clash.
    const std::set<std::wstring> expected {L"docs\\b.txt", L"readme.txt"};
    EXPECT_EQ(space_.GetNameSet(), expected);
    EXPECT_EQ(copy.GetNameSet(), expected);
}
