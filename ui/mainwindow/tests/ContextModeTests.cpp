// The shell-command mode driven from requests as the shell extension and the
// program's own hand-offs write them: the request section read once and
// checked, the hidden frame's place, the run's end, and the extraction words
// over archives Debian's zip, 7z and tar and Python's zipfile made, with the
// trees compared to what Debian's 7z and tar extract.

#include "ContextHost.h"
#include "ContextProgramRun.h"

#include "app/HandOvers.h"
#include "app/OptionTable.h"
#include "commands/ActivityCollection.h"
#include "commands/LogManager.h"
#include "platform/RequestDigest.h"
#include "platform/TextFunctions.h"
#include "platform/tests/HarnessHelpers.h"
#include "resources/ContextIds.h"
#include "resources/DialogIds.h"
#include "resources/ExtractToIds.h"
#include "resources/StringIds.h"
#include "support/ServiceRecord.h"
#include "ui/controllers/ContextManager.h"
#include "ui/mainwindow/DummyFrame.h"
#include "vorlick/Request.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ContextTest;

// The extract-to chooser's Location box given the folder and its boxes set,
// photographed when a name is given, and OK.
void FillChooser(HWND chooser, const std::wstring& folder, bool deleteSources, bool namedFolder,
                 const wchar_t* shot = nullptr)
{
    // The Location box and the tick boxes sit on a panel inside the chooser, not on the chooser
    // itself. The panel is found by what it holds: the callback stops at the first descendant that
    // has IDC_ET_LOCATION as a child and hands it back through the LPARAM, as a callback without
    // captures can't write to a local.
    HWND panel = nullptr;
    ::EnumChildWindows(chooser, [](HWND child, LPARAM found) CALLBACK -> BOOL {
        // GetDlgItem looks at direct children only, so each descendant window is tried as the
        // parent. Asking the chooser itself would miss a box that lies one level deeper.
        if (::GetDlgItem(child, IDC_ET_LOCATION)) {
            *reinterpret_cast<HWND*>(found) = child;
            return FALSE;
        }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&panel));
    ASSERT_NE(nullptr, panel);
    DialogTest::PutText(panel, IDC_ET_LOCATION, folder);
    // A click toggles the box, so it is clicked only when its state differs from the wanted one.
    // The callers therefore need not know how the chooser opened.
    if (MektoTest::IsChecked(panel, IDC_ET_DELETE_ORIGINAL) != deleteSources)
        MektoTest::ClickButton(panel, IDC_ET_DELETE_ORIGINAL);
    // A disabled box is left as it stands even when it differs from namedFolder. A caller that
    // relies on the named folder has to check the extracted tree, since nothing is reported here.
    if (MektoTest::IsChecked(panel, IDC_ET_CREATE_FOLDER) != namedFolder && ::IsWindowEnabled(::GetDlgItem(panel, IDC_ET_CREATE_FOLDER)))
        MektoTest::ClickButton(panel, IDC_ET_CREATE_FOLDER);
    // The picture has to be taken here, with the fields filled and before OK, because OK ends the
    // chooser.
    if (shot)
        DialogTest::Photograph(chooser, shot);
    MektoTest::Click(chooser, IDOK);
}

// The extract-to chooser of the run, filled as above.
void DriveChooser(const std::wstring& folder, bool deleteSources, bool namedFolder, const wchar_t* shot = nullptr,
                  bool safeFolder = false)
{
    // The two kinds of chooser are told apart by title alone. With the wrong safeFolder value the
    // wait looks for a title that does not appear, and the check on the handle below fails.
    const HWND chooser =
        MektoTest::WaitForDialog(Base::LoadResourceText(safeFolder ? IDS_ET_TITLE_SAFE_FOLDER : IDS_ET_TITLE).c_str());
    ASSERT_NE(nullptr, chooser);
    // Requests without a pointer position: the chooser is centred on the
    // work area, not hung from its middle.
    RECT area {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // The tolerance of 2 absorbs integer halving. On a work area from 0 to 1024 the middle is 512;
    // a chooser 501 wide placed at 261 ends at 762, and (261 + 762) / 2 gives 511.
    RECT placed {};
    ::GetWindowRect(chooser, &placed);
    EXPECT_NEAR((area.left + area.right) / 2, (placed.left + placed.right) / 2, 2)
        << "left " << placed.left << ", right " << placed.right;
    EXPECT_NEAR((area.top + area.bottom) / 2, (placed.top + placed.bottom) / 2, 2)
        << "top " << placed.top << ", bottom " << placed.bottom;
    FillChooser(chooser, folder, deleteSources, namedFolder, shot);
}

// --- the request section ------------------------------------------------------------

TEST_F(ContextHost, EveryWordInAnyCaseGivesItsKindAndAnyOtherNone)
{
    // Each word has the kind expected for one source and the kind expected for two. Only
    // "extractmekto" and "extract" change with the count; the other words give the same kind for
    // both, and an unknown or empty word gives kCommandNone.
    struct Case {
        const wchar_t* word;
        CommandKind one;
        CommandKind two;
    } const cases[] = {
        {L"extractmekto", kShellExtractMekto, kShellExtractMektoMany},
        {L"EXTRACT", kShellExtract, kShellExtractMany},
        {L"ExtractProtection", kShellExtractProtection, kShellExtractProtection},
        {L"convertgeneralfolder", kShellConvertGeneralFolder, kShellConvertGeneralFolder},
        {L"extractSmart", kShellExtractSmart, kShellExtractSmart},
        {L"extracteach", kShellExtractEach, kShellExtractEach},
        {L"makesfx", kShellMakeSfx, kShellMakeSfx},
        {L"CompressMekto", kShellCompressMekto, kShellCompressMekto},
        {L"compress", kShellCompress, kShellCompress},
        {L"compresseach", kShellCompressEach, kShellCompressEach},
        {L"MAIL", kShellMail, kShellMail},
        {L"addmail", kShellAddMail, kShellAddMail},
        {L"add", kShellAdd, kShellAdd},
        {L"test", kShellTest, kShellTest},
        {L"repair", kShellRepair, kShellRepair},
        {L"mountimage", kShellMountImage, kShellMountImage},
        {L"extractx", kCommandNone, kCommandNone},
        {L"", kCommandNone, kCommandNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word, c.word + wcslen(c.word)));
        for (const int count : {1, 2}) {
            std::vector<std::wstring> sources {L"C:\\x\\a.zip"};
            if (count == 2)
                sources.push_back(L"C:\\x\\b.zip");
            const std::wstring section = WriteShellRequest(c.word, L"C:\\out", sources);
            // Start only reads and checks the request and makes the windows; without Run nothing
            // is launched here. That is why the sources can name archives that do not exist.
            RecordingContext* mode = Start(section);
            EXPECT_EQ(count == 1 ? c.one : c.two, mode->GetCommandKind());
            EXPECT_EQ(sources, mode->GetSources());
            EXPECT_FALSE(SectionExists(section)) << "the section is read once";
        }
    }
}

// Three writers' layouts go through the same reader: the program's own hand-off, the shell
// extension's section, and one built value by value. Each Start deletes the controller of the
// Start before it, so a mode pointer is good only until the next Start.
TEST_F(ContextHost, TheReaderTakesEveryWritersForm)
{
    // The program's own hand-off: texts with their terminator.
    std::wstring parameters = WriteContextJob({L"C:\\x\\a.zip"}, L"extract", L"C:\\out");
    // The hand-off returns a whole command-line argument, "/context " followed by the section
    // name. Cutting the prefix leaves the bare name that Start expects.
    std::wstring section = parameters.substr(std::wstring(L"/context ").size());
    RecordingContext* mode = Start(section);
    EXPECT_EQ(kShellExtract, mode->GetCommandKind());
    EXPECT_EQ(L"C:\\out\\", mode->GetBaseDirectory()) << "the backslash is added for extract";
    EXPECT_FALSE(SectionExists(section));

    // "compress" keeps its archive path as it is.
    section = WriteShellRequest(L"compress", L"C:\\out\\a.zip", {L"C:\\x\\a.txt"});
    EXPECT_EQ(L"C:\\out\\a.zip", Start(section)->GetBaseDirectory());

    // The test and repair hand-off's layout: SourceCount 3 with an empty
    // Source1, OutputMethod and MousePosition (x high, y low).
    section = L"handoff-layout";
    WriteValue(section, Base::RequestText(L"Command", L"extractmekto"));
    WriteValue(section, Base::RequestText(L"BaseDirectory", L"C:\\out"));
    WriteValue(section, Base::RequestDword(L"SourceCount", 3));
    WriteValue(section, Base::RequestText(L"Source0", L"C:\\x\\a.zip"));
    WriteValue(section, Base::RequestText(L"Source1", L""));
    WriteValue(section, Base::RequestText(L"Source2", L"C:\\x\\c.zip"));
    WriteValue(section, Base::RequestDword(L"OutputMethod", 1));
    Base::RequestValue point {L"MousePosition", REG_QWORD, {}};
    // The pointer position is one 64-bit value with x in the high half and y in the low half. Here
    // x = -300 becomes 0xFFFFFED4 above and y = 40 stays below. The eight bytes are then copied in
    // memory order, which is how a REG_QWORD is stored.
    const std::uint64_t packed = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(-300)) << 32) | 40u;
    point.data.assign(reinterpret_cast<const BYTE*>(&packed), reinterpret_cast<const BYTE*>(&packed) + 8);
    WriteValue(section, point);
    mode = Start(section);
    // The empty Source1 is dropped and not counted as a source: of the three announced, a.zip and
    // c.zip remain in their order, which is still more than one and so gives the "Many" kind.
    EXPECT_EQ(kShellExtractMektoMany, mode->GetCommandKind());
    EXPECT_EQ((std::vector<std::wstring> {L"C:\\x\\a.zip", L"C:\\x\\c.zip"}), mode->GetSources());
    EXPECT_EQ(1u, mode->shellOutputMethod);
    EXPECT_FALSE(SectionExists(section));

    // A huge count reads only what the section holds.
    section = L"huge-count";
    WriteValue(section, Base::RequestText(L"Command", L"extract"));
    WriteValue(section, Base::RequestText(L"BaseDirectory", L"C:\\out"));
    // The count claims 4294967295 sources while only Source0 and Source1 exist. The reader must
    // neither reserve room for the claimed number nor add empty entries for the missing values;
    // two sources come out, and the kind follows from those two.
    WriteValue(section, Base::RequestDword(L"SourceCount", 0xFFFFFFFFu));
    WriteValue(section, Base::RequestText(L"Source0", L"C:\\x\\a.zip"));
    WriteValue(section, Base::RequestText(L"Source1", L"C:\\x\\b.zip"));
    mode = Start(section);
    EXPECT_EQ(2u, mode->GetSources().size());
    EXPECT_EQ(kShellExtractMany, mode->GetCommandKind());
}

TEST_F(ContextHost, IncompleteOrMisnamedRequestsRunNothingAndTouchNoOtherSection)
{
    // This complete request is never started. It serves as a witness: whatever the faulty requests
    // below do, it must still be there at the end.
    const std::wstring other = WriteShellRequest(L"extract", L"C:\\out", {L"C:\\x\\a.zip"});

    // Without BaseDirectory even "mail" is refused, and the section still goes.
    const std::wstring section = L"no-base";
    // The values are written one by one here because the usual helper always passes a base
    // directory, and the point is a section that has none.
    WriteValue(section, Base::RequestText(L"Command", L"mail"));
    WriteValue(section, Base::RequestDword(L"SourceCount", 1));
    WriteValue(section, Base::RequestText(L"Source0", L"C:\\x\\a.zip"));
    RecordingContext* mode = StartAndRun(section);
    EXPECT_EQ(kCommandNone, mode->GetCommandKind());
    EXPECT_FALSE(SectionExists(section));
    EXPECT_TRUE(mode->HasLine(kRequestUnreadable, section)) << "the end is not silent, and says why";

    // A second start with the same name finds nothing and says so.
    mode = StartAndRun(section);
    EXPECT_TRUE(mode->HasLine(kRequestUnreadable, section));
    // The counter belongs to the controller, and each start makes a new one. So 1 means that this
    // second run showed its log once, not that both runs together did.
    EXPECT_EQ(1, mode->logsShown);

    // Names that are not one key below Context read and delete nothing.
    WriteValue(L"a", Base::RequestText(L"Command", L"extract"));
    // An empty name would address the Context key itself, and deleting that would take every
    // waiting request with it. "..\x" and "a\b" hold a backslash and so are not a single key name;
    // section "a" was made above so that "a\b" has an existing parent that could be harmed.
    for (const wchar_t* name : {L"", L"..\\x", L"a\\b"}) {
        mode = StartAndRun(name);
        EXPECT_EQ(kCommandNone, mode->GetCommandKind());
    }
    EXPECT_TRUE(SectionExists(other));
    EXPECT_TRUE(SectionExists(L"a"));
    HKEY context = nullptr;
    // The Context key itself has to survive the empty name as well. This is an EXPECT and not an
    // ASSERT so that the test goes on and section "a" is still removed below when the check fails.
    EXPECT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CURRENT_USER, kContextKey, 0, KEY_READ, &context));
    if (context)
        ::RegCloseKey(context);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, SectionPath(L"a").c_str());

    // A request without sources runs nothing and reports the file missing.
    mode = StartAndRun(WriteShellRequest(L"extract", L"C:\\out", {L""}));
    // With no source left there is no path to report, so the line carries the section's name in
    // its place. The single source is an empty text, which the reader drops.
    EXPECT_TRUE(mode->HasLine(Base::Result::FileNotFound, mode->GetSectionName()));
    EXPECT_EQ(ResultCodeText(Base::Result::FileNotFound), L"Cannot find the file.");
}

TEST_F(ContextHost, StatisticsReachTheStandInInOrder)
{
    // The unknown word "extractx" is chosen so that no usage events of a command mix in, which
    // lets the whole list be compared exactly. The second tag has blanks around it and must arrive
    // without them. The tags are sent during Start, as Run is not called.
    const std::wstring section = WriteShellRequest(L"extractx", L"C:\\out", {L"C:\\x\\a.zip"},
                                                   {L"Qvt900_001", L"  Qvt900_002 ", L"Qvt900_003"});
    Start(section);
    const std::vector<std::string> events = Events();
    EXPECT_EQ((std::vector<std::string> {"Qvt900_001", "Qvt900_002", "Qvt900_003"}), events);
}

TEST_F(ContextHost, ADigestIsCheckedAgainstWhatTheSectionHolds)
{
    // As the shell extension hands a request to an elevated instance.
    std::wstring digest;
    // The helper fills digest while it writes the section, so the value belongs to exactly these
    // contents. Every later write to the section makes it stale, which the cases below use.
    std::wstring section = WriteShellRequest(L"extract", L"C:\\out", {L"C:\\x\\a.zip"}, {}, &digest);
    EXPECT_EQ(kShellExtract, Start(section, digest)->GetCommandKind());

    struct Case {
        // For each case, change runs after the digest was taken and before the start. The added
        // value shows that the digest covers the section as a whole and not only the values the
        // reader knows; the last case leaves the section alone and passes another digest of the
        // usual 64 characters.
        const char* what;
        std::function<void(const std::wstring& section)> change;
        bool wrongDigest;
    } const cases[] = {
        {"Source0 changed after writing",
         [](const std::wstring& s) { WriteValue(s, Base::RequestText(L"Source0", L"C:\\other.zip")); }, false},
        {"an added value", [](const std::wstring& s) { WriteValue(s, Base::RequestText(L"Extra", L"x")); }, false},
        {"a wrong digest", [](const std::wstring&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        section = WriteShellRequest(L"extract", L"C:\\out", {L"C:\\x\\a.zip"}, {}, &digest);
        c.change(section);
        RecordingContext* mode = StartAndRun(section, c.wrongDigest ? std::wstring(64, L'0') : digest);
        // A refused request ends like an unreadable one, with no command and its section removed,
        // but under a result of its own. Removing the section matters: a request whose digest
        // failed must not stay behind for a later start.
        EXPECT_EQ(kCommandNone, mode->GetCommandKind());
        EXPECT_FALSE(SectionExists(section));
        EXPECT_TRUE(mode->HasLine(kRequestRefused, section));
    }
}

// --- the hidden frame ----------------------------------------------------------------

TEST_F(ContextHost, TheFrameSitsAtTheMiddleOfTheMonitorsWorkArea)
{
    // The frame has no width, stands at left + width / 2 and spans the area's full height. The
    // last case tells this from halving the sum of the edges: for -1025 to 0 the width 1025 halves
    // to 512, giving -1025 + 512 = -513, whereas (-1025 + 0) / 2 would give -512.
    struct Case {
        RECT area;
        RECT placed;
    } const cases[] = {
        {{0, 0, 1024, 740}, {512, 0, 512, 740}},
        {{-1280, 0, 0, 1024}, {-640, 0, -640, 1024}},       // left of the primary
        {{1024, -200, 2049, 880}, {1536, -200, 1536, 880}},  // odd width rounds towards zero
        {{-1025, 0, 0, 10}, {-513, 0, -513, 10}},
    };
    for (const Case& c : cases) {
        const RECT placed = Context::FrameRectForWorkArea(c.area);
        EXPECT_EQ(c.placed.left, placed.left);
        EXPECT_EQ(c.placed.top, placed.top);
        EXPECT_EQ(c.placed.right, placed.right);
        EXPECT_EQ(c.placed.bottom, placed.bottom);
    }
    // Both halves are negative, so both must get their sign back when taken apart. In the packing,
    // y goes through a 32-bit unsigned type first: -20 becomes 0xFFFFFFEC with zeros above it.
    // Widened directly, its sign bits would fill the upper half and wipe out x.
    const POINT point = Context::PointOfMousePosition(
        static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(-1500)) << 32) |
                                  static_cast<std::uint32_t>(-20)));
    EXPECT_EQ(-1500, point.x);
    EXPECT_EQ(-20, point.y);

    RecordingContext* mode = Start(WriteShellRequest(L"extractx", L"C:\\out", {L"C:\\x\\a.zip"}));
    ASSERT_NE(nullptr, mode->GetFrame());
    // The first request, with an unknown word, shows that the frame is made even when there is
    // nothing to run. This second start deletes that controller and its pointer with it, so the
    // current one is fetched from the mediator again before use.
    Start(WriteShellRequest(L"extract", L"C:\\out", {L"C:\\x\\a.zip"}));
    mode = static_cast<RecordingContext*>(mediator_.GetModeManager());
    ASSERT_NE(nullptr, mode->GetFrame());
    MONITORINFO info {};
    info.cbSize = sizeof(info);
    ::GetMonitorInfoW(::MonitorFromPoint(POINT {0, 0}, MONITOR_DEFAULTTONEAREST), &info);
    RECT frame {};
    ::GetWindowRect(mode->GetFrame()->m_hWnd, &frame);
    // The same rule as in the table, now on the real window. The request holds no pointer
    // position, so the monitor at the origin is the one expected. The frame has to count as
    // visible although it is 0 wide.
    EXPECT_EQ(info.rcWork.left + (info.rcWork.right - info.rcWork.left) / 2, frame.left);
    EXPECT_EQ(info.rcWork.top, frame.top);
    EXPECT_EQ(0, frame.right - frame.left);
    EXPECT_TRUE(::IsWindowVisible(mode->GetFrame()->m_hWnd));
    EXPECT_EQ(mode, Context::GetController());
}

// --- extraction ----------------------------------------------------------------------

TEST_F(ContextHost, ExtractEachAndIntoTheFolderGiveWhatDebiansToolsGive)
{
    settings_->GetStorage().SetBool(Option::SmartTarGz, 1);
    const std::wstring out = scratch_ / L"out";
    RecordingContext* mode = StartAndRun(WriteShellRequest(L"extract", out, {Copy(L"a.zip"), Copy(L"b.7z")}));
    // "extract" puts every archive into the one folder, so the expected tree is both reference
    // trees together. Each of them is sorted on its own, but joined end to end they are not, hence
    // the sort before comparing.
    std::vector<std::wstring> expected = TreeOf(Fixture(L"ref\\a"));
    const std::vector<std::wstring> second = TreeOf(Fixture(L"ref\\b"));
    expected.insert(expected.end(), second.begin(), second.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, TreeOf(out));
    EXPECT_EQ(0, mode->logsShown);
    const std::vector<std::string> events = Events();
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "Qvt1087_002"));
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "Qvt1127_002"));
    EXPECT_NE(events.end(), std::find(events.begin(), events.end(), "Qvt1109_040"));
    mode->OpenOutputFolder();
    EXPECT_TRUE(opened_.empty()) << "only the words with the chooser open a folder";

    // "extracteach" makes one folder per archive, named after it without the last extension only:
    // a.zip gives "a", while c.tar.gz gives "c.tar". With SmartTarGz on, that folder holds the
    // content of the tar and not the tar file.
    const std::wstring each = scratch_ / L"each";
    StartAndRun(WriteShellRequest(L"extracteach", each, {Copy(L"a.zip"), Copy(L"c.tar.gz")}));
    EXPECT_EQ(TreeOf(Fixture(L"ref\\a")), TreeOf(each + L"\\a"));
    EXPECT_EQ(TreeOf(Fixture(L"ref\\c.tar")), TreeOf(each + L"\\c.tar"));
    EXPECT_EQ((std::vector<std::wstring> {L"a/", L"c.tar/"}), Names(each));
}

TEST_F(ContextHost, AJobWithoutADialogLoadsThePlugInsFromItsStartOn)
{
    // Nothing launches the job here: the request alone starts the loader,
    // so the plug-ins load while the windows are made.
    ASSERT_FALSE(mediator_.ArePluginsLoaded());
    Start(WriteShellRequest(L"extract", scratch_ / L"out", {Copy(L"a.zip")}));
    // Start is used without Run on purpose, because Run calls StartPluginLoader itself and would
    // hide a request that fails to do so. The messages are pumped while waiting, for 30 seconds at
    // the longest.
    EXPECT_TRUE(PumpUntil([&] { return mediator_.ArePluginsLoaded(); }, 30000));
}

TEST_F(ContextHost, SmartExtractionMakesAFolderOnlyWhenTheArchiveHasNoSingleTop)
{
    // The expected names are those directly in the output folder, folders with a trailing slash.
    // An archive with a single top folder keeps that folder's name; otherwise a folder named after
    // the archive is made, as smart-two.zip gives "smart-two/".
    struct Case {
        const wchar_t* archive;
        std::vector<std::wstring> top;  // what B holds afterwards
        // On unless a case says otherwise, so only the last entry names it. That entry uses
        // data.tar.gz a second time, to compare the same archive with the tar left closed.
        bool smartTarGz = true;
    } const cases[] = {
        {L"smart-r.zip", {L"top/"}},
        {L"smart-D.zip", {L"top/"}},
        {L"smart-deep.7z", {L"a/"}},
        {L"smart-backslash.zip", {L"top/"}},
        {L"smart-two.zip", {L"smart-two/"}},
        {L"smart-toproot.zip", {L"smart-toproot/"}},
        {L"smart-oneroot.zip", {L"smart-oneroot/"}},
        {L"smart-case.zip", {L"smart-case/"}},
        {L"smart-prefix.zip", {L"smart-prefix/"}},
        {L"smart-empty.zip", {L"empty/"}},
        {L"proj.tar.gz", {L"proj/"}},
        {L"data.tar.gz", {L"data.tar/"}},
        {L"data.tar.gz", {L"data.tar/"}, false},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.archive, c.archive + wcslen(c.archive)));
        settings_->GetStorage().SetBool(Option::SmartTarGz, c.smartTarGz ? 1 : 0);
        // Every case gets a fresh folder. data.tar.gz comes twice, and names left by an earlier
        // case would show up in the list of the next.
        const std::wstring out = scratch_ / (L"smart" + std::to_wstring(++run));
        StartAndRun(WriteShellRequest(L"extractsmart", out, {Copy(c.archive)}));
        EXPECT_EQ(c.top, Names(out));
        if (!c.smartTarGz) {
            // The top names are the same with and without the setting, so the full list is needed
            // to tell them apart. A single file at the root is not a single top folder, so
            // "data.tar/" is made around data.tar.
            EXPECT_EQ((std::vector<std::wstring> {L"data.tar/", L"data.tar/data.tar"}), AllNames(out))
                << "without SmartTarGz the tar itself is the one root file";
        }
    }

    // An existing folder keeps what it held; a two-top archive then a one-top
    // archive in one request leaves the second outside the first's folder.
    const std::wstring out = scratch_ / L"keep";
    ::CreateDirectoryW(out.c_str(), nullptr);
    ::CreateDirectoryW((out + L"\\top").c_str(), nullptr);
    WriteText(out + L"\\top\\old.txt", "old\n");
    StartAndRun(WriteShellRequest(L"extractsmart", out, {Copy(L"smart-two.zip"), Copy(L"smart-keep.zip")}));
    EXPECT_EQ((std::vector<std::wstring> {L"smart-two/", L"top/"}), Names(out));
    EXPECT_TRUE(Exists(out + L"\\top\\old.txt"));
    EXPECT_TRUE(Exists(out + L"\\top\\new.txt"));
    // smart-two.zip has a "top" folder of its own. Its x.txt must lie below "smart-two" and not in
    // the "top" that was already there, where the second archive's new.txt belongs.
    EXPECT_TRUE(Exists(out + L"\\smart-two\\top\\x.txt"));
}

TEST_F(ContextHost, AStoredTarNameNeverLeavesTheWorkFolder)
{
    settings_->GetStorage().SetBool(Option::SmartTarGz, 1);
    // victim.tar where "..\..\victim.tar" would land from the work folder.
    wchar_t temporary[MAX_PATH] {};
    ::GetTempPathW(MAX_PATH, temporary);
    std::wstring above = temporary;
    above.pop_back();
    above = above.substr(0, above.find_last_of(L'\\'));
    const std::wstring victim = above + L"\\victim.tar";
    WriteText(victim, "precious\n");
    const std::wstring out = scratch_ / L"out";
    const std::wstring archive = Copy(L"victim.gz");
    const std::wstring section = WriteShellRequest(L"extractmekto", out, {archive});
    RecordingContext* mode = Start(section);
    // The chooser: that folder, delete-sources ticked, no named folder.
    std::thread driver([&] { DriveChooser(out, true, false); });
    // Run does not return while the chooser is open, so a second thread has to fill it. It is
    // started first and waits for the dialog to appear. It holds references to locals of this
    // test, so it is joined before they are used again or go away.
    Run(mode);
    driver.join();
    EXPECT_EQ("precious\n", MektoTest::ScratchFolder::ReadFile(victim));
    ::DeleteFileW(victim.c_str());
    // Only the content of the tar may be in the folder. This shows that the tar was opened
    // although its stored name could not be used as it is, and that no copy of the tar was left
    // beside the content.
    EXPECT_EQ((std::vector<std::wstring> {L"inside.txt=inside the tar\n"}), TreeOf(out));
    EXPECT_FALSE(Exists(archive)) << "the archive went to the Recycle Bin";

    // A gzip whose content is no tar is extracted as it is.
    const std::wstring plain = scratch_ / L"plain";
    // SmartTarGz is still on and the stored name ends in .tar, yet x.tar comes out as a file. What
    // decides is the content, not the name.
    StartAndRun(WriteShellRequest(L"extract", plain, {Copy(L"plain.gz")}));
    EXPECT_EQ((std::vector<std::wstring> {L"x.tar"}), Names(plain));
}

TEST_F(ContextScreenshot, ExcludedEntriesStayOutWithOneNotice)
{
    settings_->GetStorage().SetString(Option::ExceptExtractExtensions, L"*.exe;*.scr");
    const std::wstring out = scratch_ / L"out";
    shot_ = L"context-exclusion-notice";
    RecordingContext* mode = StartAndRun(WriteShellRequest(L"extracteach", out, {Copy(L"excl1.zip"), Copy(L"excl2.zip")}));
    // The masks match the whole extension: of excl1.zip's a.txt, b.exe, c.scr and d.ex, the
    // entries b.exe and c.scr stay out, while d.ex is no "*.exe" and is written.
    EXPECT_EQ((std::vector<std::wstring> {L"excl1/", L"excl1/a.txt", L"excl1/d.ex", L"excl2/", L"excl2/e.txt"}),
              AllNames(out));
    // The boxes are counted by the mask list in their text, so other boxes would not disturb the
    // count. Both archives hold back entries, yet the second must not ask again.
    EXPECT_EQ(1, std::count_if(boxTexts_.begin(), boxTexts_.end(), [](const std::wstring& text) {
                  return text.find(L"*.exe;*.scr") != std::wstring::npos;
              })) << "one notice for the process";
    EXPECT_TRUE(mode->IsExclusionNoticeShown());

    // A safe folder takes every entry: nothing in it can be run.
    std::vector<std::wstring> protectedFolders;
    // These two stand in for the real folder protection: the folder is reported as unprotected,
    // and the request to protect it is recorded and answered with success. The recorder refers to
    // a local of this test, so it must not be called after the body ends; TearDown clears both.
    Context::Manager::SeamsForTesting().isProtected = [](const std::wstring&) { return false; };
    Context::Manager::SeamsForTesting().protect = [&](const std::wstring& folder) {
        protectedFolders.push_back(folder);
        return true;
    };
    const std::wstring safe = scratch_ / L"safe";
    ::CreateDirectoryW(safe.c_str(), nullptr);
    mode = Start(WriteShellRequest(L"extractprotection", safe, {Copy(L"excl1.zip")}));
    std::thread driver([&] { DriveChooser(safe, false, true, nullptr, true); });
    Run(mode);
    driver.join();
    const std::wstring marker = Base::LoadResourceText(IDS_CONTEXT_SAFE_FOLDER_MARKER);
    const std::wstring folder = safe + L"\\" + marker + L"excl1";
    // What gets protected is the new folder inside the chosen one, named by the marker and the
    // archive, "excl1" here. The chosen folder itself must not appear in the list, and the call
    // must come once.
    EXPECT_EQ((std::vector<std::wstring> {folder}), protectedFolders);
    for (const wchar_t* name : {L"a.txt", L"b.exe", L"c.scr", L"d.ex"})
        EXPECT_TRUE(Exists(folder + L"\\" + name)) << std::string(name, name + wcslen(name));
    // The file may hold two bytes for each character. Dropping the zero bytes turns such text into
    // plain characters, so the search works for either form.
    std::string ini = ScratchFolder::ReadFile(folder + L"\\desktop.ini");
    ini.erase(std::remove(ini.begin(), ini.end(), '\0'), ini.end());
    EXPECT_NE(std::string::npos, ini.find(",-40362")) << ini;
}

TEST_F(ContextScreenshot, TheSuspiciousEntryWarningDecidesWhatIsWritten)
{
    settings_->GetStorage().SetBool(Option::WarnExeLnk, 1);
    settings_->GetStorage().SetBool(Option::SuspicionWarningDoubleExt, 1);
    struct Case {
        const char* what;
        int button;
        std::vector<std::wstring> tree;
    } const cases[] = {
        {"Yes", IDYES, {L"double/", L"double/a.txt.exe", L"double/b.txt"}},
        {"No", IDNO, {}},
        {"Cancel", IDCANCEL, {}},
        {"Extract to Safe Folder", IDC_SUS_SAFE_FOLDER, {}},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One host serves all the cases, so the recorded starts are emptied each time. Otherwise
        // the check for exactly one start, or for none, would count those of earlier cases.
        starts_.clear();
        const std::wstring out = scratch_ / (L"warn" + std::to_wstring(++run));
        const std::wstring archive = Copy(L"double.zip");
        RecordingContext* mode = Start(WriteShellRequest(L"extracteach", out, {archive}));
        std::thread driver([&] {
            // The warning is recognised by its safe-folder button and not by its title. The driver
            // was started after Start because it also uses mode for the picture of the processing
            // dialog.
            const HWND warning = WaitForDialogWith(IDC_SUS_SAFE_FOLDER);
            ASSERT_NE(nullptr, warning);
            if (run == 1) {
                DialogTest::Photograph(warning, L"context-suspicion-warning");
                // The processing dialog waits behind it with the task begun.
                if (ProcessingDlg* processing = mode->GetProcessingDialog())
                    DialogTest::Photograph(processing->m_hWnd, L"context-processing");
            }
            ::PostMessageW(warning, WM_COMMAND, c.button, 0);
        });
        Run(mode);
        driver.join();
        // For No, Cancel and the safe folder the list must be empty. A folder that was never made
        // also gives an empty list, so this does not tell whether the output folder exists, only
        // that nothing is in it.
        EXPECT_EQ(c.tree, AllNames(out));
        if (c.button == IDC_SUS_SAFE_FOLDER) {
            ASSERT_EQ(1u, starts_.size());
            EXPECT_EQ(L"Runas", starts_[0].verb);
            // "/context " is 9 characters long, so the section name starts at 9 and runs to the
            // next blank. For "/context abc /digest=..." the blank is found at 12, and 12 - 9 = 3
            // characters give "abc".
            const std::wstring section = starts_[0].parameters.substr(9, starts_[0].parameters.find(L' ', 9) - 9);
            // The start was only recorded, so the section still waits in the registry and can be
            // read here as the elevated program would read it. This Start deletes the case's own
            // controller, so mode must not be used after it.
            RecordingContext* handed = Start(section);
            EXPECT_EQ(kShellExtractProtection, handed->GetCommandKind());
            EXPECT_EQ(out + L"\\", handed->GetBaseDirectory()) << "the nearest folder that is still there";
            EXPECT_EQ((std::vector<std::wstring> {archive}), handed->GetSources());
        } else {
            EXPECT_TRUE(starts_.empty());
        }
    }
}

TEST_F(ContextScreenshot, ASplitSetGoesToTheRecycleBinOnlyAfterSuccess)
{
    // Every volume is copied, but the request names only split.zip. The checks below then show
    // that the other volumes are found and removed along with it.
    for (const wchar_t* volume : {L"split.zip", L"split.z01", L"split.z02", L"split.z03"})
        Copy(volume);
    const std::wstring out = scratch_ / L"out";
    // "extract" deletes nothing; through the chooser the box asks for it.
    RecordingContext* mode = Start(WriteShellRequest(L"extractmekto", out, {scratch_ / L"split.zip"}));
    std::thread driver([&] { DriveChooser(out, true, true, L"context-extract-to"); });
    Run(mode);
    driver.join();
    EXPECT_TRUE(Exists(out + L"\\split\\big.txt")) << "the named-folder box makes a folder";
    for (const wchar_t* volume : {L"split.zip", L"split.z01", L"split.z02", L"split.z03"})
        EXPECT_FALSE(Exists(scratch_ / volume)) << "volume left: " << std::string(volume, volume + wcslen(volume));
    // Folders recorded during the run are dropped first, so that the list shows just what the
    // explicit call opens: the folder made for the archive, with its trailing backslash, and not
    // the one chosen.
    opened_.clear();
    mode->OpenOutputFolder();
    EXPECT_EQ((std::vector<std::wstring> {out + L"\\split\\"}), opened_) << "the chooser's words open their folder";
}

TEST_F(ContextHost, MissingEmptyAndTargetlessRequestsEachShowTheirLine)
{
    const std::wstring out = scratch_ / L"out";
    const std::wstring missing = scratch_ / L"missing.zip";
    RecordingContext* mode = StartAndRun(WriteShellRequest(L"extract", out, {missing}));
    EXPECT_TRUE(mode->HasLine(Base::Result::FileNotFound, missing)) << "not there, rather than access denied";
    EXPECT_FALSE(Exists(out));

    const std::wstring empty = Copy(L"empty.zip");
    // The exact result for an empty archive is left open here. What counts is that the run leaves
    // at least one line and shows the log once, so that the user is not left without an answer.
    mode = StartAndRun(WriteShellRequest(L"extract", out, {empty}));
    EXPECT_FALSE(mode->Lines().empty());
    EXPECT_EQ(1, mode->logsShown);

    mode = StartAndRun(WriteShellRequest(L"extract", L"", {Copy(L"a.zip")}));
    // An empty base directory leaves no path to name, so the line's text is empty too. The archive
    // itself exists, so the result is about the target and not about the source.
    EXPECT_TRUE(mode->HasLine(Base::Result::PathNotFound, L""));
    EXPECT_EQ(1, mode->logsShown);
}

TEST_F(ContextHost, AFolderThatNeedsAdministratorRightsIsHandedToAnElevatedStart)
{
    Context::Manager::SeamsForTesting().needsElevation = [](const std::wstring&) { return true; };
    const std::wstring out = scratch_ / L"admin";
    const std::wstring archive = Copy(L"a.zip");
    RecordingContext* mode = StartAndRun(WriteShellRequest(L"extract", out, {archive}));
    ASSERT_EQ(1u, starts_.size());
    EXPECT_EQ(L"Runas", starts_[0].verb);
    // This refers into the recorded starts and goes stale when they are cleared further down. The
    // section name and the digest are therefore copied out of it first.
    const std::wstring& parameters = starts_[0].parameters;
    ASSERT_EQ(0u, parameters.find(L"/context "));
    const std::size_t space = parameters.find(L" /digest=");
    ASSERT_NE(std::wstring::npos, space);
    // Both cuts use 9, once for "/context " and once for " /digest=", which happen to be equally
    // long. Everything after the second is the digest.
    const std::wstring section = parameters.substr(9, space - 9);
    const std::wstring digest = parameters.substr(space + 9);
    EXPECT_EQ(0, mode->logsShown) << "a hand-off shows nothing";

    // The elevated instance runs it without a dialog.
    Context::Manager::SeamsForTesting().needsElevation = [](const std::wstring&) { return false; };
    // The first instance must leave the section in place, since this start still has to read it.
    // The digest matches only if nothing was written to it after the hand-off. Now the extraction
    // really runs, without asking for rights again.
    mode = StartAndRun(section, digest);
    EXPECT_EQ(kShellExtract, mode->GetCommandKind());
    EXPECT_EQ(TreeOf(Fixture(L"ref\\a")), TreeOf(out));

    // A refused start removes its section and says why.
    Context::Manager::SeamsForTesting().needsElevation = [](const std::wstring&) { return true; };
    startAnswer_ = false;
    // The earlier start is removed so that index 0 is the refused one. Its section name is needed
    // below, because nobody will come to read that section and the program itself has to remove
    // it.
    starts_.clear();
    mode = StartAndRun(WriteShellRequest(L"extract", out, {archive}));
    ASSERT_EQ(1u, starts_.size());
    const std::wstring refused = starts_[0].parameters.substr(9, starts_[0].parameters.find(L" /digest=") - 9);
    EXPECT_FALSE(SectionExists(refused));
    EXPECT_TRUE(mode->HasLine(Base::Result::AccessDenied, out + L"\\"));
    EXPECT_EQ(1, mode->logsShown);
}

TEST_F(ContextScreenshot, ConvertingSafeFoldersRenamesEachRootOnce)
{
    const std::wstring marker = Base::LoadResourceText(IDS_CONTEXT_SAFE_FOLDER_MARKER);
    const std::wstring first = scratch_ / (marker + L"a");
    const std::wstring second = scratch_ / (marker + L"b");
    for (const std::wstring& folder : {first, second}) {
        ::CreateDirectoryW(folder.c_str(), nullptr);
        WriteText(folder + L"\\x.txt", "x\n");
        WriteText(folder + L"\\desktop.ini", "[.ShellClassInfo]\n");
    }
    ::CreateDirectoryW((scratch_ / L"b").c_str(), nullptr);
    std::vector<std::wstring> unprotected;
    Context::Manager::Seams& seams = Context::Manager::SeamsForTesting();
    // A path belongs to the first folder whose name it begins with. The request's three paths,
    // first\x.txt, first and second\x.txt, therefore lead to two roots, and the first of them is
    // found twice.
    seams.findProtectedRoot = [&](const std::wstring& path, std::wstring& root) {
        for (const std::wstring& folder : {first, second})
            if (path.rfind(folder, 0) == 0) {
                root = folder;
                return true;
            }
        return false;
    };
    seams.unprotect = [&](const std::wstring& folder) {
        unprotected.push_back(folder);
        return true;
    };

    // Cancel changes nothing.
    answer_ = IDCANCEL;
    // The base directory is empty, which this word accepts, while "extract" ends with
    // PathNotFound. The same three paths are used again below, which works only because Cancel has
    // left both folders where they were.
    StartAndRun(WriteShellRequest(L"convertgeneralfolder", L"", {first + L"\\x.txt", first, second + L"\\x.txt"}));
    EXPECT_TRUE(unprotected.empty());
    EXPECT_TRUE(Exists(first));
    ASSERT_EQ(1u, boxTexts_.size());
    std::wstring others;
    // The question names the first root and counts the rest. Three paths come down to two roots,
    // so the number is 1; a count of paths would give 2.
    Base::FormatString(others, Base::LoadResourceText(IDS_CONTEXT_CONVERT_OTHERS).c_str(), 1);
    EXPECT_NE(std::wstring::npos, boxTexts_[0].find(L"\"" + marker + L"a\" " + others));

    answer_ = IDOK;
    shot_ = L"context-convert-question";
    StartAndRun(WriteShellRequest(L"convertgeneralfolder", L"", {first + L"\\x.txt", first, second + L"\\x.txt"}));
    EXPECT_EQ((std::vector<std::wstring> {first, second}), unprotected) << "each root once";
    // The root loses its marker, so the folder becomes "a" and takes its files along, except for
    // desktop.ini, which is removed. For the second root a plain "b" already exists, so it becomes
    // "b - (2)" and is not merged into it.
    EXPECT_TRUE(Exists(scratch_ / L"a\\x.txt"));
    EXPECT_FALSE(Exists(scratch_ / L"a\\desktop.ini"));
    EXPECT_TRUE(Exists(scratch_ / L"b - (2)\\x.txt"));
    EXPECT_TRUE(opened_.empty());
}

} // namespace

namespace {

// The requests waiting below the Context key.
std::set<std::wstring> WaitingSections()
{
    // A missing Context key gives an empty set, the same as a key without requests. Callers
    // compare a set from before a run with one from after it, so sections left by others do no
    // harm.
    std::set<std::wstring> names;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kContextKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        // The length goes in as the room in the buffer and comes back as the length of the name,
        // so it is set again for each key. Without that, a name longer than the one before it
        // would fail and end the loop early. A key name has at most 255 characters, so 256 with
        // the terminator is enough.
        DWORD length = 256;
        if (::RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.insert(name);
    }
    ::RegCloseKey(key);
    return names;
}

// What the real Mekto.exe reads from the prefix's registry for these runs,
// put back afterwards: the classic hand-off to Mekto.exe rather than to
// Kestrix, no Explorer window after extracting, the tar of a .tar.gz opened,
// and the result page shown so that it can be photographed and closed.
class ProgramSettings {
public:
    // The values hold as long as the object lives, so a test keeps it as a named local declared
    // before the program is started. A temporary would put the old values back at once.
    ProgramSettings()
    {
        fast_.SetDword(0);
        openFolder_.SetDword(0);
        smartTarGz_.SetDword(1);
        autoClose_.SetDword(0);
        rule_.SetDword(2);
    }

private:
    static constexpr const wchar_t* kConfig = L"Software\\Quorbel\\Mekto\\Config";
    RestoredValue fast_ {kConfig, L"UseFastExtraction"};
    RestoredValue openFolder_ {kConfig, L"OpenFolderAfterExtract"};
    RestoredValue smartTarGz_ {kConfig, L"SmartTarGz"};
    RestoredValue autoClose_ {kConfig, L"AutoCloseExtract"};
    RestoredValue rule_ {kConfig, L"ExtensionCheckRule"};
};

// The tree of the folder without the archives lying in it.
std::vector<std::wstring> TreeBeside(const std::wstring& folder, const std::vector<std::wstring>& archives)
{
    // The name is compared together with the "=" that follows it in a tree line. For a.zip this
    // drops "a.zip=..." but keeps "a.zip.txt=..." and also "sub/a.zip=...", which is a file that
    // came out of an archive.
    std::vector<std::wstring> lines;
    for (const std::wstring& line : TreeOf(folder)) {
        bool archive = false;
        for (const std::wstring& name : archives)
            archive = archive || line.rfind(name + L"=", 0) == 0;
        if (!archive)
            lines.push_back(line);
    }
    return lines;
}

// Debian's trees of the reference folders, each below its folder name
// (straight into the folder for an empty name), merged as one folder holds them.
std::vector<std::wstring> ExpectedTree(const std::vector<std::pair<std::wstring, std::wstring>>& placed)
{
    std::vector<std::wstring> lines;
    for (const auto& [folder, reference] : placed) {
        const std::wstring prefix = folder.empty() ? std::wstring() : folder + L"/";
        // TreeOf lists only what lies below a folder, so the folder's own line is added here.
        if (!folder.empty())
            lines.push_back(prefix);
        for (const std::wstring& line : TreeOf(Fixture(L"ref\\" + reference)))
            lines.push_back(prefix + line);
    }
    std::sort(lines.begin(), lines.end());
    // Two archives extracted into one folder may share a subfolder, which then appears once on
    // disk but twice here. unique removes neighbours only, so the sort has to come first. Files of
    // one name with different texts stay as two lines and would make the comparison fail.
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

TEST(ContextProgram, MektoExeRunsTheShellExtensionsRequestAndEnds)
{
    const ProgramSettings settings;
    ScratchFolder scratch;
    std::vector<std::wstring> sources;
    for (const wchar_t* name : {L"a.zip", L"b.7z"}) {
        sources.push_back(scratch / name);
        ASSERT_TRUE(::CopyFileW(Fixture(name).c_str(), sources.back().c_str(), FALSE));
    }
    const std::vector<std::wstring> expected = ExpectedTree({{L"", L"a"}, {L"", L"b"}});

    // Plain, and with the digest an elevated start carries.
    for (const bool withDigest : {false, true}) {
        SCOPED_TRACE(withDigest ? "with digest" : "plain");
        const std::wstring out = scratch / (withDigest ? L"digest" : L"plain");
        std::wstring digest;
        std::wstring section = Vorlick::MakeSectionName();
        // The digest is asked for only in the second round; a null pointer leaves it out, and the
        // command line then has no /digest part.
        ASSERT_TRUE(Vorlick::WriteContextSection(section, L"extract", out, sources, {}, withDigest ? &digest : nullptr));
        const ContextRun run = RunContextProgram(L"/context " + section + (withDigest ? L" /digest=" + digest : L""));
        // What is left of the section is noted and removed before the first check that can end the
        // test. A program that failed to start then leaves no request behind in the registry.
        const bool left = SectionExists(section);
        if (left)
            ::RegDeleteTreeW(HKEY_CURRENT_USER, SectionPath(section).c_str());
        ASSERT_NE(0u, run.process);
        // The result page waits for the user; closed, the program ends.
        EXPECT_EQ(1, run.resultPagesClosed);
        EXPECT_TRUE(run.ended) << "no Mekto process is left";
        EXPECT_EQ(0u, run.exitCode);
        EXPECT_FALSE(left) << "the section is gone";
        EXPECT_EQ(expected, TreeOf(out));
    }
}

// Whether the events hold the wanted ones in this order, others between.
bool InOrder(const std::vector<std::string>& events, const std::vector<std::string>& wanted)
{
    // The search goes on behind each match, so order and repetition both count. In the events A,
    // B, C the wanted A, C are found; C, A are not, as nothing follows C; and A, A would need two
    // A's.
    auto next = events.begin();
    for (const std::string& event : wanted) {
        next = std::find(next, events.end(), event);
        if (next == events.end())
            return false;
        ++next;
    }
    return true;
}

std::string Joined(const std::vector<std::string>& events)
{
    std::string text;
    for (const std::string& event : events)
        text += event + " ";
    return text;
}

// The extension's extraction commands as File Explorer invokes them on
// archives Debian's zip, 7z and tar made, each through the real Mekto.exe to
// its end: the trees equal what Debian's 7z and tar extract, and the program
// counts the extension's tag before the word's own usage events. The safe
// folder word starts the program "runas" with the section's digest; the
// elevated instance checks it and extracts into "[Safe Folder]a". Each
// command is an entry of its own, as each starts Mekto.exe.
struct ExtractCommandCase {
    const char* name; // of the entry
    ShellCommand command;
    std::vector<std::wstring> archives;
    // folder below the archives' folder, reference; the safe folder's marker
    // is put before a folder that starts with '*'
    std::vector<std::pair<std::wstring, std::wstring>> tree;
    std::vector<std::string> events; // in this order, others between
};

// The entry's name ends in the case's name.
void PrintTo(const ExtractCommandCase& c, std::ostream* out)
{
    *out << c.name;
}

class ContextExtractCommand : public ::testing::TestWithParam<ExtractCommandCase> {};

// Nothing of the controller runs in this process: the extension starts the real program, and the
// test sees only windows, registry, usage events and files. The state shared between entries is
// emptied or noted first, then comes the one invocation, and the checks follow.
TEST_P(ContextExtractCommand, Screenshot_RunsMektoExeToItsEnd)
{
    const ExtractCommandCase& c = GetParam();
    const ProgramSettings settings;
    const StatisticsRecord statistics;
    ShellExtension extension;
    ASSERT_TRUE(extension.Loaded());
    ASSERT_TRUE(extension.Recording());
    ScratchFolder scratch;
    const std::wstring marker = Base::LoadResourceText(IDS_CONTEXT_SAFE_FOLDER_MARKER);
    // The chooser proposes Documents for archives in the temporary folder:
    // the safe folder's archive lies in a folder of this run in the build.
    const std::wstring outside =
        std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\ui-context-safe-" + MektoTest::ProcessTag();
    // The destructor clears the folder on every way out, also when an ASSERT leaves the test
    // early. The other commands work inside the scratch folder, so for them the name is empty and
    // nothing is removed.
    struct Removed {
        std::wstring folder;
        ~Removed()
        {
            if (!folder.empty())
                MektoTest::RemoveTree(folder);
        }
    } const removed {c.command == ShellCommand::ProtectExtract ? outside : std::wstring()};
    const std::wstring folder = c.command == ShellCommand::ProtectExtract ? outside : scratch / L"case";
    if (c.command == ShellCommand::ProtectExtract)
        MektoTest::RemoveTree(outside);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    std::vector<std::wstring> paths;
    for (const std::wstring& name : c.archives) {
        paths.push_back(folder + L"\\" + name);
        ASSERT_TRUE(::CopyFileW(Fixture(name).c_str(), paths.back().c_str(), FALSE));
    }
    // The extension picks the section's name itself, so no name can be asked for in advance. The
    // set of waiting sections is noted instead and has to be the same after the run.
    const std::set<std::wstring> sections = WaitingSections();
    // Both records outlast a single entry. Emptied here, they hold only this command's start and
    // events, which the check for exactly one start below relies on.
    RecordedShellStarts().clear();
    statistics.Take();
    ContextDriving driving;
    driving.resultShot = c.command == ShellCommand::CurrentExtract ? L"context-program-processing" : nullptr;
    if (c.command == ShellCommand::MektoExtract)
        driving.driver = [&](DWORD process) {
            const HWND chooser = WaitForDialogOf(process, Base::LoadResourceText(IDS_ET_TITLE));
            ASSERT_NE(nullptr, chooser);
            // The chooser belongs to another process, so it is looked up by the process id the
            // driver is given. The archive is kept and the named folder ticked, which puts the
            // files of b.7z into "chosen\b".
            FillChooser(chooser, folder + L"\\chosen", false, true, L"context-program-extract-to");
        };
    if (c.command == ShellCommand::ProtectExtract)
        driving.driver = [&](DWORD process) {
            // The proposed folder is taken as it stands.
            const HWND chooser = WaitForDialogOf(process, Base::LoadResourceText(IDS_ET_TITLE_SAFE_FOLDER));
            ASSERT_NE(nullptr, chooser);
            DialogTest::Photograph(chooser, L"context-program-extract-to-safe-folder");
            MektoTest::Click(chooser, IDOK);
        };
    const ContextRun run = extension.Invoke(c.command, paths, driving);
    ASSERT_NE(0u, run.process) << "the extension started Mekto.exe";
    EXPECT_TRUE(run.ended) << "no Mekto process is left";
    EXPECT_EQ(1, run.resultPagesClosed);
    EXPECT_EQ(sections, WaitingSections()) << "the section is gone";
    const std::vector<std::string> events = statistics.Take();
    EXPECT_TRUE(InOrder(events, c.events)) << Joined(events);

    ASSERT_EQ(1u, RecordedShellStarts().size());
    const ShellStart start = RecordedShellStarts()[0];
    EXPECT_EQ(ContextProgramPath(), start.file);
    EXPECT_EQ(0u, start.parameters.find(L"/context "));
    const std::size_t digest = start.parameters.find(L" /digest=");
    if (c.command == ShellCommand::ProtectExtract) {
        EXPECT_EQ(L"runas", start.verb);
        ASSERT_NE(std::wstring::npos, digest) << std::string(start.parameters.begin(), start.parameters.end());
        // The 9 is the length of " /digest=". That the remainder is exactly 64 characters also
        // shows that nothing follows the digest on the command line.
        EXPECT_EQ(64u, start.parameters.size() - digest - 9) << "the section's digest follows its name";
        // desktop.ini names the safe folder's tip, string 40362 of the program.
        const std::wstring ini = folder + L"\\" + marker + L"a\\desktop.ini";
        std::string text = ScratchFolder::ReadFile(ini);
        text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
        EXPECT_NE(std::string::npos, text.find("Mekto.exe,-40362")) << text;
        // The folder is marked read-only and the file hidden: both are
        // cleared to compare the tree alone.
        ::SetFileAttributesW((folder + L"\\" + marker + L"a").c_str(), FILE_ATTRIBUTE_NORMAL);
        ::SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_TRUE(::DeleteFileW(ini.c_str()));
    } else {
        EXPECT_TRUE(start.verb.empty());
        EXPECT_EQ(std::wstring::npos, digest);
    }

    // The parameter is const and shared, so the marker goes into a copy: "*a" becomes the marker
    // followed by "a". The marker comes from the program's texts and so can't be written into the
    // table itself.
    std::vector<std::pair<std::wstring, std::wstring>> tree = c.tree;
    for (auto& [below, reference] : tree)
        if (!below.empty() && below[0] == L'*')
            below = marker + below.substr(1);
    // Entries with a reference are expanded into its tree; those without one stand for a folder
    // line alone. The chooser case needs both: "chosen\b" brings the files of b, and "chosen" adds
    // the line for its parent, which ExpectedTree does not list.
    std::vector<std::pair<std::wstring, std::wstring>> placed;
    for (const auto& [below, reference] : tree)
        if (!reference.empty())
            placed.emplace_back(below, reference);
    std::vector<std::wstring> expected = ExpectedTree(placed);
    for (const auto& [below, reference] : tree)
        if (reference.empty())
            expected.push_back(below + L"/");
    for (std::wstring& line : expected)
        std::replace(line.begin(), line.end(), L'\\', L'/');
    // The sort inside ExpectedTree no longer holds: folder lines were added at the end, and
    // turning "\" into "/" changes how names compare. TreeOf sorts its lines with "/" in them, so
    // the expected ones are sorted again in that form.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, TreeBeside(folder, c.archives));
}

// The tags starting with "Qvt1215" come first in each list, so an entry passes only if the
// extension's tag is counted before the word's own events. A new command needs its tree given
// relative to the archives' folder, with a line for each parent folder that no reference brings
// along.
INSTANTIATE_TEST_SUITE_P(
    ContextProgram, ContextExtractCommand,
    ::testing::Values(
        ExtractCommandCase {"ExtractHere", ShellCommand::CurrentExtract, {L"a.zip", L"b.7z"}, {{L"", L"a"}, {L"", L"b"}},
                            {"Qvt1215_002", "Qvt1087_002", "Qvt1127_002", "Qvt1109_040"}},
        ExtractCommandCase {"ExtractToItsName", ShellCommand::NameExtract, {L"a.zip"}, {{L"a", L"a"}},
                            {"Qvt1215_002", "Qvt1087_002", "Qvt1127_002"}},
        // The tar of a .tar.gz is opened.
        ExtractCommandCase {"EachToItsName", ShellCommand::EachExtract, {L"a.zip", L"c.tar.gz"},
                            {{L"a", L"a"}, {L"c.tar", L"c.tar"}}, {"Qvt1215_004", "Qvt1087_004", "Qvt1127_002"}},
        ExtractCommandCase {"SmartWithoutASingleTopFolder", ShellCommand::SmartExtract, {L"a.zip", L"b.7z"},
                            {{L"a", L"a"}, {L"b", L"b"}}, {"Qvt1215_003", "Qvt1087_003", "Qvt1127_002"}},
        // A named folder ticked.
        ExtractCommandCase {"ThroughTheChooser", ShellCommand::MektoExtract, {L"b.7z"},
                            {{L"chosen", L""}, {L"chosen\\b", L"b"}}, {"Qvt1215_001", "Qvt1087_001"}},
        ExtractCommandCase {"IntoASafeFolderElevated", ShellCommand::ProtectExtract, {L"a.zip"}, {{L"*a", L"a"}},
                            {"Qvt1215_005", "Qvt110_003", "Qvt1127_002"}}));

} // namespace
