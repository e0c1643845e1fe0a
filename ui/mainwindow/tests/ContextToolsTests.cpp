// The shell-command mode's test, repair, mount and self-extractor words run
// from requests as the program's hand-offs and the shell extension write
// them, over archives Debian's zip, tar and bzip2 and Python's zipfile made;
// repaired archives are read back with Debian's unzip.

#include "ContextHost.h"

#include "ScriptedMount.h"

#include "app/OptionTable.h"
#include "commands/MakeSfx.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "resources/DialogIds.h"
#include "resources/StringIds.h"
#include "ui/controllers/ContextArchiveDevice.h"
#include "ui/controllers/GuiManagerShared.h"
#include "ui/controllers/ModeCommands.h"
#include "ui/controllers/WorkSpaceAdder.h"
#include "ui/controllers/WorkSpaceAdderRequest.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ContextTest;
using namespace MainWindowTest;

// Result codes the tests look for in the mode's log. Each is compared as a whole value together
// with the logged text, so a run that fails for another reason does not satisfy the test.
constexpr Base::ResultWord kFileEmpty = 0x2001000;
constexpr Base::ResultWord kFormatNotSupported = 0x2000E00;
constexpr Base::ResultWord kEmptyArchive = 0x2001200;
constexpr Base::ResultWord kInvalidLocation = 0x1000700;

// Fixtures stay untouched in the build tree. Tests take them through CopyTool, because repair
// writes beside its source and would otherwise leave files among them.
std::wstring ToolsFixture(const std::wstring& name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\ui-tools\\" + name;
}

// Cuts each wide character down to one char, which keeps ASCII intact and garbles the rest. It
// serves test messages and traces, so do not use it for paths or comparisons.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Adds to the host what these tests share: fixture copies in the scratch folder, a plug-in set
// loaded on demand, KOB archives built through the engine, and sorted listings of the engine's
// entries and of folders. Sources are described by a written request, and a test may change the
// mode between Start and Run.
class ContextTools : public ContextHost {
protected:
    // The boxes of the run without the stop questions the host declines
    // when it closes a task window at its end page while the next job runs.
    std::vector<std::wstring> Boxes() const
    {
        std::vector<std::wstring> boxes;
        // The stop question is recognised by its resource text, so the filter follows the loaded
        // language. Tests that must also rule that question out compare boxTexts_ directly.
        for (const std::wstring& text : boxTexts_)
            if (text != Base::LoadResourceText(IDS_PROCESSING_ASK_STOP))
                boxes.push_back(text);
        return boxes;
    }

    // Copies under the fixture's own name unless another is given, replacing a file already there.
    // A failed copy is reported but does not end the test, and the path is returned either way.
    std::wstring CopyTool(const std::wstring& name, const std::wstring& as = {})
    {
        const std::wstring copy = scratch_ / (as.empty() ? name : as);
        EXPECT_TRUE(::CopyFileW(ToolsFixture(name).c_str(), copy.c_str(), FALSE)) << Narrow(name);
        return copy;
    }

    // The index comes from the engine's list of formats, so both users call LoadPlugins before
    // asking. The repair test checks for a negative result before it writes the index into a
    // request.
    std::int32_t FormatIndex(const wchar_t* name)
    {
        return archives_->GetEngine()->GetFormats().FindByName(name);
    }

    // Loads the plug-ins once, and a later call finds them loaded and starts nothing. The loader
    // is a method of the mode, so a mode is started from a dummy test request but never run.
    // Messages are pumped until the mediator reports the plug-ins loaded.
    void LoadPlugins()
    {
        if (!mediator_.GetMessageWindow())
            mediator_.CreateMessageWindow();
        if (!mediator_.ArePluginsLoaded()) {
            RecordingContext* mode = Start(WriteShellRequest(L"test", scratch_.Path(), {L"none"}));
            mode->StartPluginLoader();
            PumpUntil([&] { return mediator_.ArePluginsLoaded(); });
        }
    }

    // A KOB archive written by the program's own plug-in, with the files at
    // its root.
    void MakeKob(const std::wstring& path, const std::vector<std::wstring>& files)
    {
        // The helper returns nothing because the ASSERT macros need a void function. Plug-ins come
        // first, since the KOB format is looked up by name further down.
        LoadPlugins();
        ModeManager* mode = mediator_.GetModeManager();
        ASSERT_NE(nullptr, mode);
        // The compress kind brackets the whole job and is popped by the same constant. The inner
        // block destroys the adder and the compress command before that pop.
        mode->PushCommandKind(kCommandCompress);
        {
            Context::CmdModify compress;
            CmdModifyBase::CompressRequest request;
            // The target and format are settled before any file is queued: StartCompress takes
            // them, and the adder then feeds the started command.
            request.targetPath = path;
            request.formatIndex = FormatIndex(L"KOB");
            ASSERT_EQ(1u, compress.StartCompress(request));
            WorkSpaceAdder adder;
            WorkSpaceAdderRequest adding;
            // The request holds plain pointers to the command and the caller's list, so both must
            // live until WaitForEnd returns.
            adding.target = &compress;
            adding.files = &files;
            // Resume runs only if Start succeeded. The adder has to finish and report 1 before the
            // command is dispatched, so that the command does not run on a half-filled list.
            ASSERT_TRUE(adder.Start(&adding) && adder.Resume());
            adder.WaitForEnd();
            ASSERT_EQ(1u, adder.GetResult());
            // A plain EXPECT, so that Finish is still called when the dispatch reports something
            // other than 1.
            EXPECT_EQ(1u, GUI::DispatchAndWait(compress));
            compress.Finish();
        }
        mode->PopCommandKind(kCommandCompress);
    }

    // The entry names the engine finds in the file, opened as the mode
    // opens its sources.
    std::vector<std::wstring> EntriesOf(const std::wstring& path)
    {
        // No mode, a mode of another type and an archive that does not open all give an empty
        // list. A caller expecting entries therefore fails on its comparison. On success the
        // opened archive is read back through ShownEntries.
        auto* mode = dynamic_cast<Context::Manager*>(mediator_.GetModeManager());
        if (!mode || !Base::IsSuccess(mode->OpenSourceArchive(path, nullptr)))
            return {};
        return ShownEntries();
    }

    // Lists the engine's current workspace, which after a run is the archive the run left open.
    // That lets a test see which source was really read, not just that no error came.
    std::vector<std::wstring> ShownEntries()
    {
        std::vector<std::wstring> names;
        srnd::WorkSpace* space = archives_->GetCurrentWorkSpace();
        // Without a workspace an empty list takes its place, and the count is asked for only when
        // the list is not empty.
        const Common::Helper::FileInfoList list = space ? space->GetFileList() : Common::Helper::FileInfoList();
        const std::uint32_t count = list.IsEmpty() ? 0 : list.GetCount();
        for (std::uint32_t index = 0; index < count; ++index) {
            // A null path becomes an empty name, because building a std::wstring from a null
            // pointer is undefined.
            const wchar_t* name = list.GetAt(index).GetPath();
            names.push_back(name ? name : L"");
        }
        // Sorted so that the tests can compare with a fixed list, whatever order the archive
        // stores its entries in.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Lists plain files of one folder, without descending. A missing folder gives the same empty
    // result as one without matches, so tests that expect emptiness create the folder first.
    std::vector<std::wstring> FilesIn(const std::wstring& folder, const wchar_t* pattern = L"*")
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found {};
        HANDLE search = ::FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        // FindFirstFileW has already delivered the first match, so it is handled before
        // FindNextFileW is asked for another.
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(found.cFileName);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        std::sort(names.begin(), names.end());
        return names;
    }

    // Set this before starting the run it is meant for. The value stays for later runs of the same
    // test, which is how one archive is tried both ways.
    void SetSmartTarGz(bool on) { settings_->GetStorage().SetBool(Option::SmartTarGz, on ? 1 : 0); }
};

using ContextToolsScreenshot = ContextTools;

// The self-extractor dialog of the run: its proposed names read, a
// photograph when a name is given, then the button.
struct SfxDialogSeen {
    // Filled by the driver thread and read by the test after join, which is what makes the access
    // free of races.
    std::wstring archive;
    std::wstring target;
    // Stays false when no dialog turned up in time, so tests check it to tell a missing dialog
    // from one with empty fields.
    bool shown = false;
};

// Run does not return while the dialog is open, so the dialog is answered from a second thread.
// Start it before Run, keep the seen object alive and join before any ASSERT: destroying a
// std::thread that is still joinable ends the process.
std::thread DriveSfxDialog(SfxDialogSeen& seen, int button, const wchar_t* shot = nullptr)
{
    // Copied into a string that the thread owns, with null turned into an empty name that means no
    // photograph.
    const std::wstring name = shot ? shot : L"";
    return std::thread([&seen, button, name] {
        HWND dialog = nullptr;
        MektoTest::WaitUntil([&] {
            // Cleared on each poll, so the result belongs to the latest enumeration.
            dialog = nullptr;
            ::EnumWindows([](HWND window, LPARAM found) CALLBACK -> BOOL {
                // The dialog is known by its target field, not its title, and must belong to this
                // process. Otherwise a second test program running beside this one could have its
                // dialog answered.
                DWORD process = 0;
                ::GetWindowThreadProcessId(window, &process);
                if (process == ::GetCurrentProcessId() && ::IsWindowVisible(window) &&
                    ::GetDlgItem(window, IDC_SFX_TARGET)) {
                    *reinterpret_cast<HWND*>(found) = window;
                    // FALSE ends the enumeration at the first match. EnumWindows then returns
                    // FALSE too, which is why its result is not used and the handle is passed out
                    // through the parameter.
                    return FALSE;
                }
                return TRUE;
            }, reinterpret_cast<LPARAM>(&dialog));
            return dialog != nullptr;
        }, 20000);
        if (!dialog)
            return;
        seen.shown = true;
        // Both names are read before the click, since the button closes the dialog and its
        // controls go with it.
        seen.archive = MektoTest::ItemText(dialog, IDC_SFX_ARCHIVE);
        seen.target = MektoTest::ItemText(dialog, IDC_SFX_TARGET);
        if (!name.empty())
            DialogTest::Photograph(dialog, name);
        MektoTest::Click(dialog, button);
    });
}

// Answers the repair offer a task ends with: its texts are kept, the dialog
// photographed and cancelled.
std::thread AnswerRepairOffer(std::vector<std::wstring>& texts, const wchar_t* shot)
{
    // One text is added per dialog answered, so a size of 1 after join shows that the offer
    // appeared. The photograph name is captured as a bare pointer and must outlive the thread; the
    // callers pass literals.
    return std::thread([&texts, shot] {
        const HWND dialog = WaitForDialogWith(IDC_MRP_LIST);
        if (!dialog)
            return;
        texts.push_back(MektoTest::AllTexts(dialog));
        DialogTest::Photograph(dialog, shot);
        MektoTest::Click(dialog, IDCANCEL);
    });
}

// --- test ---------------------------------------------------------------------------

TEST_F(ContextToolsScreenshot, ACleanArchiveSaysSo)
{
    const std::wstring clean = CopyTool(L"clean.zip");
    shot_ = L"context-test-clean";
    RecordingContext* mode = StartAndRun(WriteShellRequest(L"test", scratch_.Path(), {clean}));
    // Exactly one box and no log: a clean result is told in a message alone. The entries below
    // show that the archive was really opened.
    ASSERT_EQ(1u, Boxes().size());
    EXPECT_EQ(Base::LoadResourceText(IDS_NO_ERRORS_IN_ARCHIVE), Boxes().front());
    EXPECT_EQ(0, mode->logsShown);
    EXPECT_EQ((std::vector<std::wstring> {L"one.txt", L"two.txt"}), ShownEntries());
}

// OutputMethod 1: the log opens even for a clean archive.
TEST_F(ContextToolsScreenshot, TheLogShowsForACleanArchiveWhenAsked)
{
    const std::wstring clean = CopyTool(L"clean.zip");
    std::wstring section = WriteShellRequest(L"test", scratch_.Path(), {clean});
    // The value is added to the request section before Start, so that the mode finds it when it
    // reads the request.
    WriteValue(section, Base::RequestDword(L"OutputMethod", 1));
    RecordingContext* mode = Start(section);
    // The mode must exist before this can be set and must not have run yet, hence Start and Run
    // apart instead of StartAndRun.
    mode->showLog = true;
    shot_ = L"context-test-log";
    Run(mode);
    EXPECT_EQ(1, mode->logsShown);
    // The log stands in for the usual message: the list would have two items if the no-errors box
    // appeared as well.
    EXPECT_EQ((std::vector<std::wstring> {L"<log>"}), Boxes());
}

// A flipped data byte: the failure is logged, the log shows it, and then the
// archive, damaged in a format that can be restored, is offered for repair.
TEST_F(ContextToolsScreenshot, ADamagedArchiveIsLoggedAndOfferedForRepair)
{
    const std::wstring flipped = CopyTool(L"flipped.zip");
    std::vector<std::wstring> offers;
    // The offer opens while the run is still going, so the thread that answers it must already be
    // waiting.
    std::thread repair = AnswerRepairOffer(offers, L"context-test-repair");
    RecordingContext* mode = StartAndRun(WriteShellRequest(L"test", scratch_.Path(), {flipped}));
    repair.join();
    EXPECT_EQ(1u, offers.size());
    ASSERT_EQ(1u, mode->repairCandidates.size());
    EXPECT_EQ(flipped, mode->repairCandidates.front().path);
    EXPECT_EQ(1, mode->logsShown);
    // One failing line is enough. The exact code is left open, as the test is about the failure
    // reaching the log.
    bool failed = false;
    for (const LogLine& line : mode->Lines())
        failed = failed || !Base::IsSuccess(line.result);
    EXPECT_TRUE(failed);
}

TEST_F(ContextTools, EachSourceIsTestedItsOwnWay)
{
    const std::wstring missing = scratch_ / L"missing.zip";
    const std::wstring clean = CopyTool(L"clean.zip");
    const std::wstring tarGz = CopyTool(L"t.tar.gz");
    const std::wstring none = CopyTool(L"none.dat");
    // This folder is not created. It gives the requests a base directory whose name can be
    // recognised in the log.
    const std::wstring base = scratch_ / L"base";

    // A missing first archive is logged and the second is tested.
    RecordingContext* mode = StartAndRun(WriteShellRequest(L"test", base + L"\\", {missing, clean}));
    EXPECT_TRUE(mode->HasLine(kFileEmpty, missing));
    // These are the entries of clean.zip, which shows that the run went on after the first source
    // failed.
    EXPECT_EQ((std::vector<std::wstring> {L"one.txt", L"two.txt"}), ShownEntries());
    EXPECT_EQ(1, mode->logsShown);

    // A gzip-compressed tar: the tar's entries with SmartTarGz, else the
    // stream itself.
    SetSmartTarGz(true);
    mode = StartAndRun(WriteShellRequest(L"test", base + L"\\", {tarGz}));
    EXPECT_EQ((std::vector<std::wstring> {L"t\\", L"t\\one.txt", L"t\\two.txt"}), ShownEntries());
    EXPECT_EQ(0u, mode->multiStageFlags);
    // (The host closes a task window only while it stays at its end page:
    // no question whether to stop the job after it.)
    EXPECT_EQ((std::vector<std::wstring> {Base::LoadResourceText(IDS_NO_ERRORS_IN_ARCHIVE)}), boxTexts_);
    SetSmartTarGz(false);
    mode = StartAndRun(WriteShellRequest(L"test", base + L"\\", {tarGz}));
    // With the option off, the tar counts as the single entry of the gzip stream, and its files
    // are not listed.
    EXPECT_EQ((std::vector<std::wstring> {L"t.tar"}), ShownEntries());
    EXPECT_EQ((std::vector<std::wstring> {Base::LoadResourceText(IDS_NO_ERRORS_IN_ARCHIVE)}), Boxes());

    // No format reads it: logged with the base directory.
    mode = StartAndRun(WriteShellRequest(L"test", base + L"\\", {none}));
    // The request names the base directory with a trailing backslash, but the line carries it
    // without one.
    EXPECT_TRUE(mode->HasLine(kFormatNotSupported, base)) << ::testing::PrintToString(mode->Lines().size());
    EXPECT_EQ(1, mode->logsShown);
}

// --- repair -------------------------------------------------------------------------

TEST_F(ContextTools, RepairWritesARepairFileBesideEachSourceAndRefusesUnknownFormats)
{
    // The zip index is written into the request text, so the formats must be known before the
    // request is made.
    LoadPlugins();
    const std::int32_t zip = FormatIndex(L"zip");
    ASSERT_GE(zip, 0);
    // Renamed so that the expected outputs derive from the new name: a.zip gives a.repair.zip. The
    // entries inside keep their cut/ folder, which the unzip check below relies on.
    const std::wstring cut = CopyTool(L"cut.zip", L"a.zip");
    // A KOB archive of the suite's own, one byte changed, under a name of
    // no archive type.
    const std::wstring kob = scratch_ / L"made.kob";
    const std::wstring one = scratch_ / L"one.txt";
    const std::wstring two = scratch_ / L"two.txt";
    WriteText(one, std::string(3000, 'o'));
    WriteText(two, std::string(3000, 't'));
    MakeKob(kob, {one, two});
    std::string bytes = ScratchFolder::ReadFile(kob);
    ASSERT_GT(bytes.size(), 100u);
    const std::wstring dat = scratch_ / L"b.dat";
    // XOR with a nonzero value is certain to change the byte. A file of 200 bytes would have byte
    // 100 changed, far from both ends.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
    WriteText(dat, bytes);

    // Each source may carry a format index after a bar. The first has the real zip index, 999 and
    // -1 match no format, and the last has none and leaves the format to detection.
    const std::wstring section = WriteShellRequest(
        L"repair", L"", {cut + L"|" + std::to_wstring(zip), cut + L"|999", cut + L"|-1", dat});
    RecordingContext* mode = StartAndRun(section);
    EXPECT_TRUE(mode->HasLine(kFormatNotSupported, cut)) << "refused indexes are logged with their path";
    // Code and path must both match, which leaves out the line for b.dat. Of the three requests
    // for a.zip, the two with bad indexes count, giving 2.
    std::size_t refused = 0;
    for (const LogLine& line : mode->Lines())
        refused += line.result == kFormatNotSupported && line.text == cut ? 1 : 0;
    EXPECT_EQ(2u, refused);
    EXPECT_EQ(1, mode->logsShown) << "the log shows each outcome";
    // The plain path is read as KOB, whose plug-in restores nothing: its
    // outcome is logged with its path and nothing is written for it.
    EXPECT_TRUE(mode->HasLine(kFormatNotSupported, dat));
    EXPECT_FALSE(Exists(scratch_ / L"b.repair.dat"));

    const std::vector<std::wstring> written = FilesIn(scratch_.Path());
    EXPECT_NE(written.end(), std::find(written.begin(), written.end(), L"a.repair.zip"));
    // An independent program judges the result, so a repair that only this engine could read back
    // would not pass.
    const std::string tested = HostRun("unzip -t '" + UnixPath(scratch_ / L"a.repair.zip") + "'");
    for (const char* name : {"cut/a.txt", "cut/b.txt", "cut/c.txt"})
        EXPECT_NE(std::string::npos, tested.find(name)) << tested;
    EXPECT_NE(std::string::npos, tested.find("No errors detected")) << tested;

    // The name is taken: the next number.
    StartAndRun(WriteShellRequest(L"repair", L"", {cut + L"|" + std::to_wstring(zip)}));
    // The number goes before the .repair part, so the second output sorts beside the first and
    // keeps its zip extension.
    EXPECT_TRUE(Exists(scratch_ / L"a (2).repair.zip"));
}

// --- mount --------------------------------------------------------------------------

TEST_F(ContextTools, MountRunsTheHiddenDialogOnTheImageAndEndsWithOne)
{
    // Declared before the mode starts and alive until the test ends, so the whole run goes to the
    // script, which records its calls.
    MektoTest::ScriptedMount scripted;
    scripted.mountedCount = 1;
    const std::wstring image = scratch_ / L"disc.iso";
    // Filler bytes rather than a real disc image. The test checks that the path is handed on, not
    // that the content can be mounted.
    WriteText(image, std::string(4096, 'i'));
    RecordingContext* mode = Start(WriteShellRequest(L"mountimage", L"", {image}));
    Run(mode);
    EXPECT_NE(scripted.calls.end(), std::find(scripted.calls.begin(), scripted.calls.end(), L"mount " + image))
        << ::testing::PrintToString(scripted.calls.size());
    // The success is silent: no box, no log window and no logged line.
    EXPECT_TRUE(boxTexts_.empty());
    EXPECT_EQ(0, mode->logsShown);
    EXPECT_TRUE(mode->Lines().empty());
}

// --- self-extractor ---------------------------------------------------------------

TEST_F(ContextToolsScreenshot, TheSelfExtractorDialogProposesItsNames)
{
    const std::wstring work = scratch_ / L"work";
    const std::wstring photos = work + L"\\photos";
    ASSERT_TRUE(::CreateDirectoryW(work.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(photos.c_str(), nullptr));
    WriteText(photos + L"\\p.txt", "picture\n");

    struct Case {
        std::vector<std::wstring> sources;
        std::wstring proposed;
        const wchar_t* shot;
    };
    // The proposal depends on the sources. One folder lends its own name, and two files in photos
    // lend their parent's. Two files at the root of a drive have no parent name to lend, and the
    // expected name is then quenlarb.exe. All three programs go to the request's base directory.
    // Files such as q.txt need not exist, since the dialog is cancelled.
    const Case cases[] = {
        {{photos}, work + L"\\photos.exe", L"context-sfx-dialog"},
        {{L"C:\\one.txt", L"C:\\two.txt"}, work + L"\\quenlarb.exe", nullptr},
        {{photos + L"\\p.txt", photos + L"\\q.txt"}, work + L"\\photos.exe", nullptr},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(Narrow(item.proposed));
        RecordingContext* mode = Start(WriteShellRequest(L"makesfx", work + L"\\", item.sources));
        SfxDialogSeen seen;
        std::thread driver = DriveSfxDialog(seen, IDCANCEL, item.shot);
        Run(mode);
        driver.join();
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(item.proposed, seen.target);
        // The last four characters are compared, as the rest of the archive's name is not fixed by
        // this test.
        EXPECT_EQ(L".kob", seen.archive.substr(seen.archive.size() - 4)) << Narrow(seen.archive);
        EXPECT_TRUE(mode->Lines().empty());
    }
    // Cancelled: nothing was written.
    EXPECT_EQ((std::vector<std::wstring> {L"photos/", L"photos/p.txt"}), AllNames(work));

    // The name is taken: the next number.
    WriteText(work + L"\\photos.exe", "taken\n");
    RecordingContext* mode = Start(WriteShellRequest(L"makesfx", work + L"\\", {photos}));
    SfxDialogSeen seen;
    std::thread driver = DriveSfxDialog(seen, IDCANCEL);
    Run(mode);
    driver.join();
    EXPECT_EQ(work + L"\\photos (2).exe", seen.target);
}

TEST_F(ContextToolsScreenshot, ABzipStreamIsRefusedUnlessItHoldsATar)
{
    const std::wstring plain = CopyTool(L"plain.bz2");
    const std::wstring tbz = CopyTool(L"photos.tbz2");
    const std::wstring message = Base::LoadResourceText(IDS_CONVERT_BZIP_NOT_SUPPORTED);
    SetSmartTarGz(true);
    shot_ = L"context-sfx-bzip";
    RecordingContext* mode = StartAndRun(WriteShellRequest(L"makesfx", scratch_.Path(), {plain}));
    // Compared with the unfiltered boxes, so the refusal must be the one and only message.
    EXPECT_EQ((std::vector<std::wstring> {message}), boxTexts_);
    EXPECT_TRUE(mode->Lines().empty());
    // The photograph was meant for the refusal, so the name is cleared before the runs that
    // follow.
    shot_.clear();

    // A tar's stream with SmartTarGz on goes to the dialog.
    mode = Start(WriteShellRequest(L"makesfx", scratch_.Path(), {tbz}));
    SfxDialogSeen seen;
    std::thread driver = DriveSfxDialog(seen, IDCANCEL);
    Run(mode);
    driver.join();
    EXPECT_TRUE(seen.shown);
    // Empty although the previous run showed a message, so the list holds the boxes of the latest
    // run.
    EXPECT_TRUE(boxTexts_.empty());

    // The same file is now refused, which shows that the option decides and not the file's
    // extension.
    SetSmartTarGz(false);
    StartAndRun(WriteShellRequest(L"makesfx", scratch_.Path(), {tbz}));
    EXPECT_EQ((std::vector<std::wstring> {message}), boxTexts_);
}

TEST_F(ContextTools, AKobArchiveIsBuiltAsItIsAZipIsConvertedFirstAndFilesAreCompressedFirst)
{
    const std::string stub = ScratchFolder::ReadFile(ProgramFolder() + L"\\" + MakeSfx::StubFileName());
    // Guards the prefix check further down: an empty stub would match the start of any program.
    ASSERT_GT(stub.size(), 100u);
    const std::wstring one = scratch_ / L"one.txt";
    const std::wstring two = scratch_ / L"two.txt";
    WriteText(one, std::string(3000, 'o'));
    WriteText(two, "short\n");
    const std::wstring kob = scratch_ / L"plain.kob";
    MakeKob(kob, {one, two});
    const std::wstring zip = CopyTool(L"clean.zip");
    const std::wstring out = scratch_ / L"out";
    ASSERT_TRUE(::CreateDirectoryW(out.c_str(), nullptr));
    const std::wstring photos = scratch_ / L"photos";
    ASSERT_TRUE(::CreateDirectoryW(photos.c_str(), nullptr));
    WriteText(photos + L"\\p1.txt", std::string(2000, 'p'));
    WriteText(photos + L"\\p2.txt", "second\n");
    wchar_t temporary[MAX_PATH] {};
    ::GetTempPathW(MAX_PATH, temporary);
    std::wstring temporaryFolder = temporary;
    // GetTempPathW ends its result with a backslash and FilesIn adds its own, so this one is
    // dropped.
    temporaryFolder.pop_back();
    // Other programs or earlier runs may have left KOB files here. The later check compares with
    // this list instead of expecting none.
    const std::vector<std::wstring> kobsBefore = FilesIn(temporaryFolder, L"*.kob");

    struct Case {
        std::wstring source;
        std::wstring program;
        // True when the source is already a KOB archive, whose bytes must then appear unchanged in
        // the program.
        bool straight;
        std::vector<std::wstring> entries;
    };
    // The folder's files are expected at the archive's root, as p1.txt and not photos\p1.txt.
    const Case cases[] = {
        {kob, out + L"\\plain.exe", true, {L"one.txt", L"two.txt"}},
        {zip, out + L"\\clean.exe", false, {L"one.txt", L"two.txt"}},
        {photos, out + L"\\photos.exe", false, {L"p1.txt", L"p2.txt"}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(Narrow(item.source));
        RecordingContext* mode = Start(WriteShellRequest(L"makesfx", out + L"\\", {item.source}));
        SfxDialogSeen seen;
        std::thread driver = DriveSfxDialog(seen, IDOK);
        Run(mode);
        driver.join();
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(item.program, seen.target);
        EXPECT_EQ(0u, mode->sfxBuildMode);
        for (const LogLine& line : mode->Lines())
            EXPECT_TRUE(Base::IsSuccess(line.result)) << std::hex << line.result << " " << Narrow(line.text);
        const std::string program = ScratchFolder::ReadFile(item.program);
        ASSERT_GT(program.size(), stub.size());
        EXPECT_EQ(stub, program.substr(0, stub.size())) << "the stub comes first";
        if (item.straight) {
            const std::string archive = ScratchFolder::ReadFile(kob);
            // The search starts behind the stub but accepts a later position, because an
            // information block lies between the two.
            EXPECT_NE(std::string::npos, program.find(archive, stub.size())) << "the archive as it is";
        }
        // The archive behind the stub and its information block holds the
        // source's entries.
        const std::size_t archiveStart = program.find("KOBA", stub.size());
        ASSERT_NE(std::string::npos, archiveStart);
        // Written to the scratch folder rather than to out, so that it cannot upset the check for
        // leftover archives there.
        const std::wstring behind = scratch_ / L"behind.kob";
        WriteText(behind, program.substr(archiveStart));
        EXPECT_EQ(item.entries, EntriesOf(behind));
        ::DeleteFileW(behind.c_str());
        EXPECT_TRUE(FilesIn(out, L"*.kob").empty()) << "no temporary archive stays";
        EXPECT_EQ(kobsBefore, FilesIn(temporaryFolder, L"*.kob"));
    }
}

TEST_F(ContextToolsScreenshot, ASelfExtractorThatCannotBeMadeSaysWhy)
{
    // An archive without entries.
    const std::wstring empty = CopyTool(L"empty.zip");
    const std::wstring out = scratch_ / L"out";
    ASSERT_TRUE(::CreateDirectoryW(out.c_str(), nullptr));
    RecordingContext* mode = Start(WriteShellRequest(L"makesfx", out + L"\\", {empty}));
    SfxDialogSeen seen;
    std::thread driver = DriveSfxDialog(seen, IDOK);
    Run(mode);
    driver.join();
    // The line for an archive without entries carries no path, hence the empty text.
    EXPECT_TRUE(mode->HasLine(kEmptyArchive, L""));
    EXPECT_TRUE(FilesIn(out).empty());

    // An archive that does not open, with damaged archives collected: the
    // repair dialog.
    const std::wstring cut = CopyTool(L"cut.7z");
    mode = Start(WriteShellRequest(L"makesfx", out + L"\\", {cut}));
    // The candidate is put in by hand between Start and Run, so the repair dialog does not depend
    // on the failed opening to collect one.
    mode->repairCandidates.push_back({cut, 0, 1});
    // Reset so that the first run's values do not linger. The thread variable can be assigned
    // again because it was joined; assigning to a running one would end the process.
    seen = {};
    driver = DriveSfxDialog(seen, IDOK);
    std::vector<std::wstring> repairTexts;
    // Two threads wait at once, each for a control of its own dialog, so neither can answer the
    // other's.
    std::thread repair = AnswerRepairOffer(repairTexts, L"context-sfx-repair");
    Run(mode);
    driver.join();
    repair.join();
    EXPECT_EQ(1u, repairTexts.size());
    bool failed = false;
    for (const LogLine& line : mode->Lines())
        failed = failed || !Base::IsSuccess(line.result);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(FilesIn(out).empty());

    // No temporary name can be made in a folder that is not there:
    // "Invalid Location" before anything is written or shown.
    settings_->GetStorage().SetInt(Option::CompressionTempPathType, 1);
    const std::wstring photos = scratch_ / L"photos";
    ::CreateDirectoryW(photos.c_str(), nullptr);
    WriteText(photos + L"\\p.txt", "picture\n");
    const std::wstring missing = scratch_ / L"missing \\";
    // No driver thread is started, because the run is expected to fail before the dialog opens.
    mode = Start(WriteShellRequest(L"makesfx", missing, {photos}));
    Run(mode);
    // Here the folder is logged as the request gave it, with its trailing backslash.
    EXPECT_TRUE(mode->HasLine(kInvalidLocation, missing));
    // The failed run must not create the folder either.
    EXPECT_FALSE(Exists(missing));
}

} // namespace
