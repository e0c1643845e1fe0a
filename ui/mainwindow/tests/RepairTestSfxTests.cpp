// Restoring, repairing and testing archives and making self-extractors from
// the main window, over copies of archives the host made; outputs are read
// back with unzip and 7z on the host.

#include "MainWindowHost.h"

#include "app/OptionTable.h"
#include "commands/LogManager.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "resources/EditRepairIds.h"
#include "ui/controllers/ViewHandler.h"
#include "ui/dialogs/SfxDialogs.h"

namespace {

using namespace MainWindowTest;
using Base::ResultWord;

// Adds format lookups to the main window host. Format indexes are looked up by name at run time,
// and the restore capability is read from the engine's own format table, so the expectations
// follow what the engine reports.
class RepairTestSfx : public Host {
protected:
    std::int32_t FormatIndex(const wchar_t* name)
    {
        // A negative index means the name is not registered; tests that go on to use the index of
        // ZIP assert that it is at least 0 first.
        return archives_->GetEngine()->GetFormats().FindByName(name);
    }
    bool CanRestore(const wchar_t* name)
    {
        // Bit 0x200 is the restore capability that the size limit test switches on and off. The
        // index is not checked here, so the name must be one the engine knows.
        return archives_->GetEngine()->GetFormats().GetFormatInfo(FormatIndex(name)).HasCapability(0x200);
    }
};

using RepairTestSfxScreenshot = RepairTestSfx;

// The same damaged copy goes through each way a repair can end: accepted twice, declined, not
// recognised, no format, and a missing source. The boxes are answered by whichever BoxAnswerer is
// in scope at the call.
TEST_F(RepairTestSfxScreenshot, RepairTable)
{
    const std::wstring damaged = scratch_ / L"a.zip";
    ASSERT_TRUE(::CopyFileW(EditFixture(L"crc.zip").c_str(), damaged.c_str(), FALSE));
    const std::int32_t zip = FormatIndex(L"zip");
    ASSERT_GE(zip, 0);
    // The question appears only when the format can restore, so the checks on its text and on the
    // No answer depend on this flag.
    const bool asks = CanRestore(L"zip");
    {
        BoxAnswerer yes(IDYES, controller_, L"repair-restore-question");
        EXPECT_EQ(1u, controller_->RepairArchive(damaged, 1, zip)) << ::testing::PrintToString(yes.Texts())
                                                                   << ::testing::PrintToString(yes.Captions());
        EXPECT_EQ(scratch_ / L"a.repair.zip", archives_->GetCurrentArchivePath()) << "the repaired file is open";
        // The first output still exists, so the second run must pick a new name. The number goes
        // after the base name and before ".repair": "a.repair.zip", then "a (2).repair.zip".
        EXPECT_EQ(1u, controller_->RepairArchive(damaged, 1, zip));
        EXPECT_EQ(scratch_ / L"a (2).repair.zip", archives_->GetCurrentArchivePath());
        if (asks) {
            ASSERT_FALSE(yes.Captions().empty());
            EXPECT_EQ(Base::LoadResourceText(IDS_TITLE_RESTORE), yes.Captions().front());
            EXPECT_EQ(Base::LoadResourceText(IDS_RESTORE_OFFER), yes.Texts().front());
        }
    }
    // An independent tool reads the output. The two undamaged entries must be there and no entry
    // may fail its check; nothing is claimed about two.txt, the damaged one.
    const std::string tested = HostRun("unzip -t '" + UnixPath(scratch_ / L"a.repair.zip") + "'");
    EXPECT_NE(std::string::npos, tested.find("one.txt ")) << tested;
    EXPECT_NE(std::string::npos, tested.find("three.txt ")) << tested;
    EXPECT_EQ(std::string::npos, tested.find("At least one error")) << tested;

    if (asks) {
        // The first answerer went out of scope with its block, so this one alone answers No. 3840
        // is the result of a declined question, also when the KOB offer is declined in the next
        // test.
        BoxAnswerer no(IDNO, controller_);
        EXPECT_EQ(3840u, controller_->RepairArchive(damaged, 1, zip));
    }
    // No answerer of this test is alive during these two calls, so they have to return without a
    // question. Their result 1 equals that of a successful repair, so the value alone does not
    // tell that a file was written.
    EXPECT_EQ(1u, controller_->RepairArchive(damaged, 0, zip)) << "not recognised";
    EXPECT_EQ(1u, controller_->RepairArchive(damaged, 1, -1));
    BoxAnswerer yes(IDYES, controller_);
    // A missing source ends with 0x1000200, whose text is "Cannot find the file.", even though the
    // format is given and the answer would be Yes. No output may be left behind.
    EXPECT_EQ(0x1000200u, controller_->RepairArchive(scratch_ / L"gone.zip", 1, zip));
    EXPECT_FALSE(Exists(scratch_ / L"gone.repair.zip"));
}

TEST_F(RepairTestSfxScreenshot, TheFormatsRestoreCapabilityAndSizeLimitDecideTheQuestions)
{
    // The ZIP format of this process is changed for the cases and restored
    // after them: without its restore capability, and with a size limit
    // below the damaged file's size.
    const std::int32_t zip = FormatIndex(L"zip");
    ASSERT_GE(zip, 0);
    // Although held by value, this object reaches the format the controller uses: setting values
    // on it changes what the next repair does. The original capabilities and limit are therefore
    // saved before the first case.
    Common::Helper::FormatInfo info = archives_->GetEngine()->GetFormats().GetFormatInfo(zip);
    const std::uint32_t capabilities = info.GetCapabilities();
    const std::int64_t limit = info.GetMaxArchiveSize();
    const std::wstring restore = Base::LoadResourceText(IDS_RESTORE_OFFER);
    const std::wstring kob = Base::LoadResourceText(IDS_RESTORE_OFFER_KOB);
    // The answers are given to the boxes in order, and asked holds the texts expected in that same
    // order. A null written means that no output file may appear.
    struct Case {
        const char* what;
        bool restorable;
        std::int64_t limit;
        std::vector<int> answers;
        std::vector<std::wstring> asked;
        ResultWord result;
        const wchar_t* written;
    };
    // The restore question comes before the KOB offer. In the second case Yes then No gives 3840
    // and no file; in the third the format cannot restore, so the KOB offer is the only question
    // and Yes writes a .kob file. A limit of -1 sets no bound.
    const Case cases[] = {
        {"no restore capability: no question", false, -1, {IDOK}, {}, 1, L"a.repair.zip"},
        {"too large, KOB declined", true, 100, {IDYES, IDNO}, {restore, kob}, 3840, nullptr},
        {"too large, KOB taken", false, 100, {IDYES}, {kob}, 1, L"a.repair.kob"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        // A new folder for each case keeps outputs apart; with a shared one, the third case would
        // also list the a.repair.zip of the first.
        MektoTest::ScratchFolder scratch;
        const std::wstring damaged = scratch / L"a.zip";
        ASSERT_TRUE(::CopyFileW(EditFixture(L"crc.zip").c_str(), damaged.c_str(), FALSE));
        // Only bit 0x200 changes and the other capabilities stay as they were. For example 0x305
        // becomes 0x105 without restore, and 0x105 becomes 0x305 with it.
        info.SetUInt(Common::Helper::FormatInfo::kCapabilities,
                     item.restorable ? capabilities | 0x200 : capabilities & ~0x200u);
        info.SetInt64(Common::Helper::FormatInfo::kMaxArchiveSize, item.limit);
        ResultWord result = 0;
        std::vector<std::wstring> texts;
        std::vector<std::wstring> captions;
        {
            // The picture name is passed in the third case only: the first has a limit of -1 and
            // the second writes nothing.
            BoxAnswerer user(item.answers, controller_, item.written && item.limit > 0 ? L"repair-kob-offer" : nullptr);
            result = controller_->RepairArchive(damaged, 1, zip);
            // Copied out here because the answerer ends with this block, while the checks come
            // after it.
            texts = user.Texts();
            captions = user.Captions();
        }
        EXPECT_EQ(item.result, result) << std::hex << result;
        // The boxes of the command's end (none on success) come after the questions.
        texts.resize(std::min(texts.size(), item.asked.size()));
        // The cut above takes the smaller of the two sizes, so it never pads with empty texts: if
        // one box came where two were expected, one text stays and this comparison fails.
        EXPECT_EQ(item.asked, texts);
        // The KOB offer is the last expected question, so its caption sits at asked.size() - 1:
        // index 1 in the second case, 0 in the third. The size check keeps the index in range when
        // fewer boxes came.
        if (!item.asked.empty() && item.asked.back() == kob && captions.size() >= item.asked.size()) {
            EXPECT_EQ(Base::LoadResourceText(IDS_APP_TITLE), captions[item.asked.size() - 1]);
        }
        std::vector<std::wstring> names;
        // Collecting every a.repair.* name, rather than looking for the expected one, also catches
        // an extra output of another type. When nothing matches, the search handle is invalid and
        // the list stays empty, as the declined case expects.
        WIN32_FIND_DATAW found {};
        HANDLE search = ::FindFirstFileW((scratch / L"a.repair.*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            // FindFirstFileW has already filled in the first match, so the name is taken before
            // the search moves on.
            do
                names.push_back(found.cFileName);
            while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }
        EXPECT_EQ(item.written ? std::vector<std::wstring> {item.written} : std::vector<std::wstring> {}, names);
        if (item.written) {
            EXPECT_EQ(scratch / item.written, archives_->GetCurrentArchivePath()) << "the restored file is open";
            const std::vector<std::wstring> rows = ListTexts();
            for (const wchar_t* name : {L"one.txt", L"three.txt"})
                EXPECT_NE(rows.end(), std::find(rows.begin(), rows.end(), name)) << ::testing::PrintToString(rows);
        }
        // The restored file is still open in the main window. It is closed while its folder
        // exists, since scratch goes out of scope right after this.
        controller_->CloseArchive();
    }
    // The format table outlives this test, so later tests in the process would otherwise see the
    // last case's limit of 100 and the missing capability.
    info.SetUInt(Common::Helper::FormatInfo::kCapabilities, capabilities);
    info.SetInt64(Common::Helper::FormatInfo::kMaxArchiveSize, limit);
}

// Testing an archive only returns a result; the box or the log comes once that result has been
// handed to EndCommand. Each call to TestArchive therefore stands between BeginCommand and
// EndCommand.
TEST_F(RepairTestSfx, TestsInsideACommandBracket)
{
    // One answerer serves the whole test, so its texts add up across the rounds and its log rows
    // can still be read after the loop.
    BoxAnswerer closer(IDOK, controller_);
    struct Case {
        const wchar_t* fixture;
        bool clean;
    };
    for (const Case& item : {Case {L"clean.zip", true}, Case {L"crc.zip", false}}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(item.fixture)));
        OpenCopy(item.fixture);
        // The number of boxes before this round lets the wait below notice a new one instead of
        // taking the previous round's box for it.
        const size_t shown = closer.Texts().size();
        controller_->BeginCommand(true);
        // An empty string tests the whole archive, as the three entry rows checked below show; the
        // overload with row numbers tests a selection.
        const ResultWord result = controller_->TestArchive(std::wstring());
        controller_->EndCommand(result, false);
        EXPECT_EQ(item.clean, Base::IsSuccess(result)) << std::hex << result;
        // The clean archive says so in a box; the damaged one shows the log.
        ASSERT_TRUE(MektoTest::WaitUntil([&] { return closer.Texts().size() > shown; }, 10000));
        // The answerer records the log window as "<log>", which sets it apart from a message box
        // with a text of its own.
        EXPECT_EQ(item.clean ? Base::LoadResourceText(IDS_NO_ERRORS_IN_ARCHIVE) : std::wstring(L"<log>"),
                  closer.Texts().back());
    }
    // The log names the damaged entry with the CRC error, the good ones
    // without, and the archive with it at the end.
    const std::vector<std::wstring> rows = closer.LogRows();
    const std::wstring crcError = Base::LoadResourceText(IDS_RESULT_CRC_ERROR);
    EXPECT_EQ(L"Archive Corrupted (CRC error)", crcError);
    // One leading row that is not checked, three entries and the archive make five.
    ASSERT_EQ(5u, rows.size()) << ::testing::PrintToString(rows);
    EXPECT_EQ(L"one.txt", rows[1]);
    EXPECT_EQ(L"two.txt (" + crcError + L", 0x02000000)", rows[2]);
    EXPECT_EQ(L"three.txt", rows[3]);
    const std::wstring archiveRow = L"crc.zip (" + crcError + L", 0x02000000)";
    // Only the end of the row is compared, so a path may stand before the archive's name. The
    // smaller of the two lengths keeps the start position from wrapping below zero when the row is
    // shorter than expected.
    EXPECT_EQ(archiveRow, rows[4].substr(rows[4].size() - std::min(rows[4].size(), archiveRow.size())));

    // Rows: two files test two entries; the ".." row alone tests none.
    OpenCopy(L"clean.zip", L"rows.zip");
    controller_->BeginCommand(true);
    EXPECT_EQ(1u, controller_->TestArchive(std::vector<int> {Row(L"one.txt"), Row(L"three.txt")}));
    controller_->EndCommand(1, false);

    // The archive went meanwhile: nothing runs and the log says why.
    const std::wstring gone = OpenCopy(L"clean.zip", L"gone.zip");
    // Deleting succeeds only if the main window does not keep the opened archive locked against
    // it.
    ASSERT_TRUE(::DeleteFileW(gone.c_str()));
    controller_->BeginCommand(true);
    // 0 says that no test ran, unlike the 1 of the selection above. The error code given to
    // EndCommand comes from this test, not from the call.
    EXPECT_EQ(0u, controller_->TestArchive(std::wstring()));
    controller_->EndCommand(0x1000200, false);
    EXPECT_EQ(L"Cannot find the file.", ResultCodeText(0x1000200));
}

// Gzip and bzip2 hold a single stream, so several restored entries have to be packed into a tar
// first. The test looks for traces of that middle step in the output's name, in the controller's
// state and on the disk.
TEST_F(RepairTestSfx, RestoreIntoGzipOrBzip2GoesThroughATarAndLeavesOnlyTheOutput)
{
    BoxAnswerer closer(IDOK, controller_);
    const struct {
        const wchar_t* format;
        const wchar_t* name;
    } cases[] = {{L"gzip", L"data.tar.gz"}, {L"bzip2", L"data.tar.bz2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.format) == L"gzip" ? "gzip" : "bzip2");
        // Each format gets an empty folder of its own, so the listing at the end shows exactly
        // what this one run left.
        const std::wstring folder = scratch_ / c.format;
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
        const std::wstring output = folder + L"\\" + c.name;
        const ResultWord result =
            controller_->RestoreArchive(L"zip", EditFixture(L"crc.zip"), output, FormatIndex(c.format));
        ASSERT_TRUE(Base::IsSuccess(result)) << std::hex << result;
        // One stream that holds the tar of the restored entries.
        const std::string listed = HostRun("7z l '" + UnixPath(output) + "'");
        EXPECT_NE(std::string::npos, listed.find("data.tar")) << listed;
        // The output is already named .tar.gz or .tar.bz2, so the stream inside must be called
        // data.tar, without a second .tar added.
        EXPECT_EQ(std::string::npos, listed.find("data.tar.tar")) << listed;
        // 7z unpacks the outer stream to standard output and tar lists it, which proves that the
        // content really is a tar.
        const std::string inner = HostRun("7z x -so '" + UnixPath(output) + "' | tar -tf -");
        EXPECT_NE(std::string::npos, inner.find("one.txt")) << inner;
        // The flags of the two-stage run must be back at 0, or they would carry over into the
        // controller's next command.
        EXPECT_EQ(0u, controller_->multiStageFlags);
        // Only the output is left in the folder.
        WIN32_FIND_DATAW found {};
        // The folder was created above, so the wildcard finds at least the "." entry and the loop
        // can start without checking the handle.
        HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
        std::vector<std::wstring> names;
        do {
            if (wcscmp(found.cFileName, L".") && wcscmp(found.cFileName, L".."))
                names.push_back(found.cFileName);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
        EXPECT_EQ((std::vector<std::wstring> {c.name}), names);
    }
}

// The self-extractor dialog as the user fills it: shown, photographed when
// asked (once: a picture takes seconds and the dialog is always the same),
// cancelled, then given the target.
std::wstring g_sfxTarget;
// The runner is a plain function without captures, so the tests pass it their choices through
// these globals. They outlive a test: one that changes the answer, the folder or the split puts it
// back at its end.
bool g_sfxOk = true;
bool g_sfxPhotograph = false;
// What else the user fills in: a folder the program extracts into by
// itself, and a volume size.
std::wstring g_sfxFolder;
// In bytes; 0 asks for a single file.
std::int64_t g_sfxSplit = 0;

// DoModal blocks this thread, so a second one plays the user and cancels the dialog. The fields
// are filled in only after it has closed, and the returned value comes from g_sfxOk, not from the
// button that closed the dialog.
INT_PTR RunSfxAsTheUser(CDialog& dialog)
{
    // The user closes this dialog and no other: the box a step before this
    // one showed may still be on screen while this dialog comes up, and
    // cancelling that box instead would leave this dialog open for good.
    std::atomic<bool> ended {false};
    std::thread user([&] {
        HWND shown = nullptr;
        MektoTest::WaitUntil([&] {
            shown = dialog.GetSafeHwnd();
            // Also stops waiting when DoModal has already returned, for instance because the
            // dialog could not be created; otherwise the join would take up to 30 seconds.
            return ended.load() || (shown && ::IsWindowVisible(shown));
        }, 30000);
        if (ended.load() || !shown)
            return;
        if (g_sfxPhotograph) {
            DialogTest::Photograph(shown, L"repair-make-sfx");
            // Cleared after the first picture, so one request gives one picture however often the
            // dialog opens.
            g_sfxPhotograph = false;
        }
        ::PostMessageW(shown, WM_COMMAND, IDCANCEL, 0);
    });
    dialog.DoModal();
    ended = true;
    // The thread uses ended and dialog by reference, so it must finish before this function
    // returns.
    user.join();
    // The cast is not checked at run time: this runner fits only commands that show the MakeSfxDlg
    // dialog.
    auto& sfx = static_cast<MakeSfxDlg&>(dialog);
    sfx.targetPath = g_sfxTarget.c_str();
    sfx.defaultFolder = g_sfxFolder.c_str();
    // Extracting without the user is tied to the folder: an empty one turns it off.
    sfx.autoExtract = g_sfxFolder.empty() ? FALSE : TRUE;
    sfx.splitSize = g_sfxSplit;
    return g_sfxOk ? IDOK : IDCANCEL;
}

TEST_F(RepairTestSfxScreenshot, SelfExtractorStopsAndModes)
{
    BoxAnswerer closer(IDOK, controller_);
    controller_->SetDialogRunnerForTesting(&RunSfxAsTheUser);
    OpenCopy(L"clean.zip");
    // Mode 1 converts the archive to a KOB first, mode 0 uses the open archive as it is.
    EXPECT_EQ(1u, controller_->GetSfxBuildMode(false, false)) << "a ZIP is converted first";
    OpenCopy(L"solid.7z");
    EXPECT_EQ(1u, controller_->GetSfxBuildMode(false, false));

    // A KOB of stored entries is built directly unless a split or a password asks otherwise.
    const std::wstring kob = scratch_ / L"plain.kob";
    ASSERT_EQ(1u, controller_->RestoreArchive(L"zip", EditFixture(L"clean.zip"), kob, FormatIndex(L"KOB")));
    ASSERT_EQ(1u, controller_->OpenArchive(kob, nullptr));
    EXPECT_EQ(0u, controller_->GetSfxBuildMode(false, false));
    EXPECT_EQ(1u, controller_->GetSfxBuildMode(false, true));
    EXPECT_EQ(1u, controller_->GetSfxBuildMode(true, false));

    // A target below a new folder ending in a blank.
    g_sfxPhotograph = true;
    // The folder "new " does not exist yet, and Windows drops a trailing blank from a name, so it
    // cannot be used as written. The command must fail and leave the build mode at 0.
    g_sfxTarget = scratch_ / L"new \\x.exe";
    EXPECT_EQ(0x1000700u, controller_->MakeSelfExtractor());
    EXPECT_EQ(0u, controller_->sfxBuildMode);

    // No temporary name can be made: nothing is written anywhere.
    OpenCopy(L"clean.zip");
    // Type 2 makes the controller use the folder set in the next line, which was never created. A
    // ZIP is open because its conversion needs a temporary file.
    settings_->SetInt(Option::CompressionTempPathType, 2);
    settings_->SetString(Option::CompressionTempPath, scratch_ / L"missing");
    g_sfxTarget = scratch_ / L"x.exe";
    EXPECT_EQ(0x1000700u, controller_->MakeSelfExtractor());
    EXPECT_FALSE(Exists(scratch_ / L"x.exe"));
    WIN32_FIND_DATAW found {};
    // Both the scratch folder and the program's own folder are searched, in case the temporary KOB
    // fell back to one of them. The pattern is appended directly, so both paths must end in a
    // backslash.
    for (const std::wstring& folder : {scratch_.Path(), std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\"}) {
        HANDLE search = ::FindFirstFileW((folder + L"*.kob").c_str(), &found);
        // plain.kob was made by this test above and does not count as a leftover.
        const bool any = search != INVALID_HANDLE_VALUE &&
            std::wstring(found.cFileName) != L"plain.kob";
        if (search != INVALID_HANDLE_VALUE)
            ::FindClose(search);
        EXPECT_FALSE(any) << ::testing::PrintToString(folder);
    }
    settings_->SetInt(Option::CompressionTempPathType, 0);

    // Cancel makes nothing.
    g_sfxOk = false;
    // A cancelled command returns 1, as a finished one does in the next test, so callers cannot
    // tell the two apart by this value.
    EXPECT_EQ(1u, controller_->MakeSelfExtractor());
    g_sfxOk = true;
}

// Runs the program and waits for it to end by itself; false when it does
// not within the time (it is then ended).
bool RunToItsEnd(const std::wstring& program, DWORD timeoutMs = 30000)
{
    // Quoted because the path may hold blanks, and kept in a string of its own because
    // CreateProcessW may write into the command line it is given.
    std::wstring line = L"\"" + program + L"\"";
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process {};
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return false;
    // A program that waits for input runs into the timeout and counts as not ended. The exit code
    // is not looked at.
    const bool ended = ::WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
    if (!ended)
        ::TerminateProcess(process.hProcess, 1);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return ended;
}

TEST_F(RepairTestSfx, TheSelfExtractorIsTheProgramFoldersStubAndExtractsWhatTheArchiveHolds)
{
    BoxAnswerer closer(IDOK, controller_);
    controller_->SetDialogRunnerForTesting(&RunSfxAsTheUser);
    const std::string stub = MektoTest::ScratchFolder::ReadFile(ProgramFolder() + L"\\KOBSFX.sfx");
    // A missing or empty stub would make the prefix comparison below pass for any program.
    ASSERT_GT(stub.size(), 1000u);
    const std::wstring kob = scratch_ / L"plain.kob";
    ASSERT_EQ(1u, controller_->RestoreArchive(L"zip", EditFixture(L"clean.zip"), kob, FormatIndex(L"KOB")));
    struct Case {
        const wchar_t* archive;
        std::uint32_t mode;
    };
    // A KOB of stored entries is built as it is; a ZIP is converted first.
    for (const Case& item : {Case {L"plain.kob", 0}, Case {L"clean.zip", 1}}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(item.archive)));
        // The KOB is opened in place, since its bytes are compared with the end of the program
        // later on.
        if (item.mode == 0)
            ASSERT_EQ(1u, controller_->OpenArchive(kob, nullptr));
        else
            OpenCopy(item.archive);
        EXPECT_EQ(item.mode, controller_->GetSfxBuildMode(false, false));
        const std::wstring name = std::wstring(item.archive) + L".exe";
        g_sfxTarget = scratch_ / name;
        // A folder switches on automatic extraction, so the program can run and end without anyone
        // at the screen.
        g_sfxFolder = scratch_ / (std::wstring(item.archive) + L".out");
        ASSERT_EQ(1u, controller_->MakeSelfExtractor());
        const std::string program = MektoTest::ScratchFolder::ReadFile(g_sfxTarget);
        ASSERT_GT(program.size(), stub.size());
        EXPECT_EQ(stub, program.substr(0, stub.size())) << "the stub of the program folder comes first";
        if (item.mode == 0) {
            const std::string archive = MektoTest::ScratchFolder::ReadFile(kob);
            // Strictly greater, because something more than the stub and the archive has to be in
            // the file; it lies between them, as one is checked at the start and the other at the
            // end.
            ASSERT_GT(program.size(), stub.size() + archive.size());
            EXPECT_EQ(archive, program.substr(program.size() - archive.size())) << "the archive as it is, last";
        }
        ASSERT_TRUE(RunToItsEnd(g_sfxTarget)) << "extracts into its folder by itself and ends";
        // Each file of the fixture holds one letter 200 times, so mixed-up, cut or empty outputs
        // are all noticed.
        for (const auto& [file, letter] : {std::pair {L"one.txt", 'A'}, {L"two.txt", 'B'}, {L"three.txt", 'C'}})
            EXPECT_EQ(std::string(200, letter), MektoTest::ScratchFolder::ReadFile(g_sfxFolder + L"\\" + file))
                << ::testing::PrintToString(std::wstring(file));
    }
    // Left set, the folder would make the dialogs of later tests extract automatically too.
    g_sfxFolder.clear();
}

TEST_F(RepairTestSfx, ASelfExtractorOfFourGibibytesOrMoreIsRefusedUnlessVolumesSplitIt)
{
    // A ZIP64 whose one entry says it unpacks to 5 GiB: the entry's data is
    // an empty deflate block, which no one reads before the size check.
    const std::uint64_t fiveGiB = 5ull << 30;
    std::string zip;
    // Appends the lowest byte first, as ZIP stores its numbers: put(0x04034b50, 4) writes 50 4B 03
    // 04, the "PK" signature of a local header.
    auto put = [&](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            zip += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    const std::string name = "big.bin";
    // The length is given because the data ends in a zero byte, at which a plain C string would
    // stop.
    const std::string data("\x03\x00", 2);
    put(0x04034b50, 4), put(45, 2), put(0, 2), put(8, 2), put(0, 2), put(0x5921, 2), put(0, 4);
    // 0xFFFFFFFF in both size fields sends the reader to the ZIP64 extra field for the real sizes.
    // That field takes 20 bytes: two for its id, two for its length and eight for each size.
    put(0xFFFFFFFF, 4), put(0xFFFFFFFF, 4), put(name.size(), 2), put(20, 2);
    zip += name;
    put(1, 2), put(16, 2), put(fiveGiB, 8), put(data.size(), 8);
    zip += data;
    // The central directory starts at byte 59: 30 of header, 7 of name, 20 of extra field and 2 of
    // data.
    const std::size_t central = zip.size();
    put(0x02014b50, 4), put(45, 2), put(45, 2), put(0, 2), put(8, 2), put(0, 2), put(0x5921, 2), put(0, 4);
    // Only the unpacked size is moved to the extra field here, as the packed size of 2 is given
    // directly; so it takes 12 bytes instead of 20.
    put(data.size(), 4), put(0xFFFFFFFF, 4), put(name.size(), 2), put(12, 2), put(0, 2), put(0, 2), put(0, 2);
    put(0, 4), put(0, 4);
    zip += name;
    put(1, 2), put(8, 2), put(fiveGiB, 8);
    const std::size_t centralSize = zip.size() - central;
    // The count, size and offset all fit the ordinary end record, so no ZIP64 end record is
    // needed.
    put(0x06054b50, 4), put(0, 2), put(0, 2), put(1, 2), put(1, 2), put(centralSize, 4), put(central, 4), put(0, 2);
    const std::wstring big = scratch_.WriteFile(L"big.zip", zip);
    // Python must read the handmade archive as 5 x 2^30 = 5368709120 bytes, so that a refusal
    // below comes from the size and not from a malformed file.
    EXPECT_EQ("big.bin 5368709120\n",
              HostRun("python3 -c 'import sys,zipfile\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): "
                      "print(i.filename, i.file_size)' '" +
                      UnixPath(big) + "'"));

    BoxAnswerer closer(IDOK, controller_);
    controller_->SetDialogRunnerForTesting(&RunSfxAsTheUser);
    ASSERT_EQ(1u, controller_->OpenArchive(big, nullptr));
    // A volume size of 0 means no split; 2^32 is exactly 4 GiB, which is already too large for a
    // volume, so both are refused.
    for (const std::int64_t volume : {std::int64_t {0}, std::int64_t {1} << 32}) {
        SCOPED_TRACE(volume);
        g_sfxTarget = scratch_ / L"big.exe";
        g_sfxSplit = volume;
        EXPECT_EQ(0x64040C00u, controller_->MakeSelfExtractor());
        EXPECT_FALSE(Exists(g_sfxTarget));
        LogManager* log = mediator_.GetLogManager();
        ASSERT_NE(nullptr, log);
        ActivityCollection& collection = log->GetCollection();
        // Taken after the command has finished and released at the end of each round, so the last
        // entry stays valid while it is read and the next command can write to the log.
        ActivityCollection::ReadLock hold(collection);
        ASSERT_NE(nullptr, collection.GetLastEntry());
        EXPECT_EQ(0x64040C00u, collection.GetLastEntry()->result);
    }
    g_sfxSplit = 0;
    EXPECT_EQ(L"Cannot create SFX file that size exceeds 4G.", ResultCodeText(0x64040C00));
}

} // namespace
