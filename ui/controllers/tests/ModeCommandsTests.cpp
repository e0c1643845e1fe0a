// The archive commands of the two modes and the mode manager's background
// jobs, with the process's managers on a test UI thread: the jobs for a
// second instance (recorded by the test's program launcher, their request
// sections read back from a redirected registry), the mail probe, the virus
// scan, the source eraser, the plug-in loader and the self-extractor build,
// and the commands over archives the host makes with Debian's zip, 7z and
// tar and Python's zipfile (make-mode-command-archives.py). The dialogs the
// jobs raise are driven and photographed by a driver thread.

#include "ui/controllers/ModeCommands.h"

#include "DialogTestSupport.h"

#include "app/EnvironmentManager.h"
#include "app/HandOvers.h"
#include "app/Mediator.h"
#include "app/ObCheckListManager.h"
#include "app/OptionTable.h"
#include "commands/ActivityCollection.h"
#include "commands/ArchiveManager.h"
#include "commands/ArchiveWorker.h"
#include "commands/LogManager.h"
#include "commands/MakeSfx.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "platform/FileNames.h"
#include "platform/ProgramPaths.h"
#include "platform/ResourceText.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/ScratchFolder.h"
#include "resources/DialogIds.h"
#include "resources/ModeCommandIds.h"
#include "resources/StringIds.h"
#include "support/CommandTestSupport.h"
#include "ui/controllers/ArchiveNameSpace.h"
#include "ui/controllers/ContextArchiveDevice.h"
#include "ui/controllers/GuiArchiveDevice.h"
#include "ui/controllers/ListRows.h"
#include "ui/controllers/ModeBackgroundJobs.h"
#include "ui/controllers/ModeManager.h"
#include "ui/controllers/ModeRecords.h"
#include "ui/controllers/SfxBuildRequest.h"
#include "ui/controllers/WorkSpaceAdder.h"
#include "ui/controllers/WorkSpaceAdderRequest.h"
#include "ui/dialogs/ProcessingDlg.h"
#include "ui/dialogs/SimpleProgressDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace MektoTest;
using Base::ResultWord;
namespace Result = Base::Result;

using DialogTest::RunWhilePumping;

// A mode over the base that notes the options pages and task results it is
// asked to show, and lets the test see its loader thread.
class TestMode : public ModeManager {
public:
    // The base is not called, so no options window opens during a test. A test reads the asked-for
    // pages from optionsShown in the order they came.
    void ShowOptions(int page) override { optionsShown.push_back(page); }
    // The results the task window is given.
    void UpdateProcessingDialog(const JobResultRecord& record) override
    {
        // The record is copied into the list before the base handles it, so the list follows the
        // order of the calls. A test that looks at back() has to clear the list first to be sure
        // of its own job.
        jobResults.push_back(record);
        ModeManager::UpdateProcessingDialog(record);
    }
    // The handle still belongs to the base, so a test may wait on it or read its priority but must
    // not close it. After Stop it is null, as StopWaitsForARunningLoader checks.
    HANDLE LoaderThread() const { return pluginLoaderThread_; }
    // With `cancelOnShow` the user presses Cancel as soon as the
    // self-extractor's progress window is made.
    INT_PTR ShowSimpleProgress(int kind, HWND owner) override
    {
        // The base has to run first because it makes the window. A Cancel sent earlier would find
        // no window handle to go to.
        const INT_PTR shown = ModeManager::ShowSimpleProgress(kind, owner);
        if (cancelOnShow && GetSimpleProgressDialog() && GetSimpleProgressDialog()->m_hWnd) {
            ::SendMessageW(GetSimpleProgressDialog()->m_hWnd, WM_COMMAND, IDCANCEL, 0);
            // SendMessageW returns after the window has handled the Cancel, so the flag read here
            // already shows its effect. It lets a test tell a Cancel that was taken from one that
            // was lost.
            cancelledDuringShow = GetSimpleProgressDialog()->IsCancelled();
        }
        return shown;
    }
    // Set before BuildSfx is called. It is read when the progress window is shown, so setting it
    // later has no effect on a build under way.
    bool cancelOnShow = false;
    bool cancelledDuringShow = false;
    // With `holdAtProgress` the build, once it reported bytes moved, waits
    // for `release` while the test looks at its progress window.
    void ReportSfxProgress(std::uint64_t done, std::uint64_t total) override
    {
        // The base comes first so that the progress window has been told the numbers before the
        // build is held and photographed.
        ModeManager::ReportSfxProgress(done, total);
        // The range test leaves out the first and last reports, and exchange comes last so that
        // such a report does not use up the flag. With 4194304 bytes in all, a report of 0 leaves
        // the flag set. The next one between 0 and the total clears it and holds the build, and
        // later reports pass straight through.
        if (done > 0 && done < total && holdAtProgress.exchange(false)) {
            // Stored before the wait, because the helper thread polls heldAt to learn that the
            // build has stopped. The wait that follows gives up after 30 seconds, so a helper that
            // does not set the event cannot hang the build for good.
            heldAt.store(done);
            ::WaitForSingleObject(release, 30000);
        }
    }
    // Atomic because the test's thread sets it and whichever thread reports the progress takes it
    // back.
    std::atomic<bool> holdAtProgress {false};
    // The count of bytes at which the build was held, with 0 meaning that it was not held yet. The
    // helper thread reads it while the build is waiting.
    std::atomic<std::uint64_t> heldAt {0};
    // A manual-reset event that starts unset. Once set it stays set, so a wait that begins after
    // the SetEvent passes at once; a test resets it before it starts a held build.
    HANDLE release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Closes the event made by the member initialiser. No build may still be waiting on it when
    // the mode goes.
    ~TestMode() override { ::CloseHandle(release); }

    std::vector<int> optionsShown;
    // Copies of the records, so they stay readable after the job that reported them has ended.
    std::vector<JobResultRecord> jobResults;
};

// Equal contents; a failure shows the sizes rather than the bytes.
::testing::AssertionResult SameBytes(const std::string& expected, const std::string& actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();
    // At most 40 bytes of the found contents are printed. Some of the files compared hold tens or
    // hundreds of thousands of bytes and would bury the message.
    return ::testing::AssertionFailure() << "contents differ: " << expected.size() << " bytes expected, "
                                         << actual.size() << " found: " << actual.substr(0, 40);
}

// A file that cannot be opened gives an empty string, the same as an empty file. Where the
// difference matters the tests ask Exists as well.
std::string Bytes(const std::wstring& path)
{
    std::ifstream file(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// An existing file is cut to nothing and written anew, but a missing folder is not made. The
// stream closes on return, so the bytes can be read back right after the call.
void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream file(path.c_str(), std::ios::binary);
    file << bytes;
}

// True for folders as well as files, which the erase test relies on when it looks for its folder
// in the trash.
bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A value of a request section as the registry holds it.
struct StoredValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool present = false;
    // The length comes from the stored size, so the terminating zero counts as a character. "test"
    // stored in 10 bytes gives 5 characters, and so the tests compare with the text plus L'\0'.
    std::wstring Text() const
    {
        return std::wstring(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    }
    // Data that is not four bytes long gives 0xFFFFFFFF. A missing value therefore does not pass
    // for the 0 that some tests expect.
    DWORD Dword() const { return data.size() == 4 ? *reinterpret_cast<const DWORD*>(data.data()) : 0xFFFFFFFFu; }
};

// Reads one value of the section with this id below kContextKey. A section that does not open or a
// value that is missing comes back with present false rather than as a test failure, so a caller
// can also check that something was not written.
StoredValue ReadSectionValue(const std::wstring& id, const wchar_t* name)
{
    StoredValue value;
    HKEY key = nullptr;
    const std::wstring path = std::wstring(kContextKey) + L"\\" + id;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return value;
    DWORD size = 0;
    // The first query passes no buffer and learns the type and the size. The second fills a buffer
    // of just that size, and present is set from its success.
    if (::RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.data.resize(size);
        value.present = ::RegQueryValueExW(key, name, nullptr, &value.type, value.data.data(), &size) == ERROR_SUCCESS;
    }
    ::RegCloseKey(key);
    return value;
}

// Opening the key is the whole test, so a section without any values counts as existing.
bool SectionExists(const std::wstring& id)
{
    HKEY key = nullptr;
    const std::wstring path = std::wstring(kContextKey) + L"\\" + id;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

// "%d_%d_%d_%d_%d_%d_%d", with a "_n" the id maker may add.
bool LooksLikeUtcId(const std::wstring& id)
{
    // The count starts at 1 because six underscores part seven numbers. "2024_1_2_3_4_5_6" gives
    // 7, and the same with "_1" added gives 8. A character that is neither a digit nor an
    // underscore ends the check with false, and an empty id stays at 1 and fails too.
    int parts = 1;
    for (wchar_t ch : id) {
        if (ch == L'_')
            ++parts;
        else if (ch < L'0' || ch > L'9')
            return false;
    }
    return parts == 7 || parts == 8;
}

// Returns the id behind the switch, or an empty string if the parameters start with anything else.
// LooksLikeUtcId rejects an empty string, so a wrong switch shows up in the check that follows.
std::wstring IdOf(const std::wstring& parameters, const std::wstring& switchText)
{
    const std::wstring prefix = switchText + L" ";
    // rfind from position 0 can match just at the very start, which makes it a test for the
    // beginning. For "/context 2024_1" the prefix is 9 characters long and the id is the text from
    // position 9.
    return parameters.rfind(prefix, 0) == 0 ? parameters.substr(prefix.size()) : std::wstring();
}

// The process's managers as start-up makes them, on this thread.
class ModeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The members already exist here; this call ties them together. When it fails the test
        // body does not run.
        ASSERT_TRUE(DialogTest::AttachControllers(mediator_, settings_, log_, archives_, mode_, &scanner_, main_));
        // The launcher is no member of the fixture and keeps what it recorded for an earlier test.
        // Without this the counts and Starts()[0] could belong to that test.
        DialogTest::Launcher().starts.clear();
        // With true the launcher reports that a program was started. A test that needs a failing
        // start sets it to false.
        DialogTest::Launcher().started = true;
    }
    // Detaches while the managers still exist, since the members are destroyed after this returns.
    // The launcher is set back to succeeding for whatever test comes next.
    void TearDown() override
    {
        DialogTest::DetachControllers(mediator_, mode_, main_);
        DialogTest::Launcher().started = true;
    }

    // The lock covers the copying of the list and is released on return. The entries themselves
    // stay with the collection, so they may be read as long as log_ lives and must not be deleted.
    std::vector<ActivityLog*> LogLines()
    {
        ActivityCollection::ReadLock hold(log_.GetCollection());
        return log_.GetCollection().GetAll();
    }
    // The launcher's own list, not a copy. A later start can move its items, so a reference to one
    // of them must not be used after another job has been started.
    std::vector<ProgramStart>& Starts() { return DialogTest::Launcher().starts; }

    // Runs the UI-thread call while a driver thread waits for the dialog it
    // raises, photographs it and answers it.
    template <class Call>
    void WithDialog(Call call, const std::wstring& shot, const std::function<void(HWND)>& answer)
    {
        // The dialog is modal and keeps the calling thread inside call(), so something else has to
        // answer it. The lambda captures by reference, which is sound because the thread is joined
        // before this function returns.
        std::thread driver([&] {
            // The empty list means that no open dialog is left out of the search, so this helper
            // suits calls that show a single dialog. If none appears the driver gives up after 30
            // seconds and the test fails instead of hanging.
            const HWND dialog = DialogTest::WaitForOtherDialog({}, 30000);
            EXPECT_NE(nullptr, dialog) << "no dialog appeared";
            if (!dialog)
                return;
            // Photographed before the answer, because the answer closes the dialog.
            if (!shot.empty())
                DialogTest::Photograph(dialog, shot);
            answer(dialog);
        });
        call();
        // After the join, whatever the answer wrote into the test's variables, such as the text of
        // the box, can be read without a lock.
        driver.join();
    }

    // Declared first, so it is built before the managers and destroyed after them. What they read
    // or write in the registry from start to end then meets the redirected keys.
    RegistryTest::RedirectedRegistry registry_ {L"ModeCommandsTests"};
    ServiceRecord statistics_ {L"sts"};
    // Declared before settings_ and archives_, which are given its address, and so destroyed after
    // them.
    Mediator mediator_;
    EnvironmentManager settings_ {&mediator_};
    LogManager log_;
    ArchiveManager archives_ {&mediator_};
    ObCheckListManager scanner_;
    TestMode mode_;
    CWnd main_;
    ScratchFolder scratch_;
};

// --- jobs for a second instance --------------------------------------------------------

using ModeJobs = ModeFixture;

TEST_F(ModeJobs, TheTestJobWritesItsSectionAndStartsTheProgramOnIt)
{
    // The value 2 differs from the argument 1 and from the 0 expected without the option. The
    // OutputMethod row can therefore tell where its number came from.
    settings_.GetStorage().SetInt(Option::AutoTestResultType, 2);
    const std::vector<std::wstring> archives {L"C:\\data\\one.zip", L"D:\\other\\two.7z"};
    ASSERT_EQ(1u, mode_.StartContextTestJob(archives, 1));
    ASSERT_EQ(1u, Starts().size());
    // Refers into the launcher's list and is used just up to the second start further down. The id
    // is a copy and stays good.
    const ProgramStart& start = Starts()[0];
    EXPECT_EQ(mediator_.GetProgramPath(), start.file);
    EXPECT_EQ(L"open", start.verb);
    EXPECT_EQ(SW_SHOW, start.show);
    // The id is the one link between the started program and its section: it is the whole argument
    // of the switch and the name of the registry key.
    const std::wstring id = IdOf(start.parameters, L"/context");
    ASSERT_TRUE(LooksLikeUtcId(id)) << testing::PrintToString(start.parameters);

    struct Row {
        const wchar_t* name;
        DWORD type;
        std::wstring text;
        DWORD number;
    };
    // BaseDirectory is the folder of the first archive with its backslash, although the second
    // archive lies on another drive. SourceCount gives the number of SourceN values, which count
    // from 0.
    const Row rows[] = {
        {L"Command", REG_SZ, L"test", 0},
        {L"BaseDirectory", REG_SZ, L"C:\\data\\", 0},
        {L"SourceCount", REG_DWORD, L"", 2},
        {L"OutputMethod", REG_DWORD, L"", 2},
        {L"Source0", REG_SZ, archives[0], 0},
        {L"Source1", REG_SZ, archives[1], 0},
    };
    // Each row is read back with its type, because a number stored as text would be a different
    // value for whoever reads the section.
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.name)));
        const StoredValue value = ReadSectionValue(id, row.name);
        ASSERT_TRUE(value.present);
        EXPECT_EQ(row.type, value.type);
        if (row.type == REG_DWORD) {
            EXPECT_EQ(row.number, value.Dword());
        } else {
            // Stored with the terminating zero.
            EXPECT_EQ(row.text + L'\0', value.Text());
        }
    }
    // The cursor position is written when there are several monitors, so its absence can be
    // checked on a single screen alone.
    ASSERT_EQ(1, ::GetSystemMetrics(SM_CMONITORS)) << "Xvfb has one screen";
    EXPECT_FALSE(ReadSectionValue(id, L"MousePosition").present);

    // Without the option the method is 0.
    ASSERT_EQ(1u, mode_.StartContextTestJob(archives, 0));
    // The second start has an id of its own. Reading through back() takes the new section and not
    // the first one, which still holds 2.
    EXPECT_EQ(0u, ReadSectionValue(IdOf(Starts().back().parameters, L"/context"), L"OutputMethod").Dword());
}

TEST_F(ModeJobs, TheRepairJobWritesPathAndFormatAndAFailedStartKeepsTheSection)
{
    // The second member is the format number that ends up behind the path: 3 gives "broken.zip|3".
    // The third does not appear in any of the values checked below.
    const std::vector<RepairCandidate> candidates {{L"C:\\x\\broken.zip", 3, 1}, {L"C:\\y\\bad.kob", 12, 1}};
    ASSERT_EQ(1u, mode_.StartContextRepairJob(candidates));
    const std::wstring id = IdOf(Starts().back().parameters, L"/context");
    EXPECT_EQ(std::wstring(L"repair") + L'\0', ReadSectionValue(id, L"Command").Text());
    // An empty text is still stored, as its terminating zero alone. That makes one character here,
    // where a missing value would make none.
    EXPECT_EQ(std::wstring(1, L'\0'), ReadSectionValue(id, L"BaseDirectory").Text());
    EXPECT_EQ(2u, ReadSectionValue(id, L"SourceCount").Dword());
    // The method belongs to the test job, and the repair section does without the value altogether
    // instead of holding 0.
    EXPECT_FALSE(ReadSectionValue(id, L"OutputMethod").present);
    EXPECT_EQ(std::wstring(L"C:\\x\\broken.zip|3") + L'\0', ReadSectionValue(id, L"Source0").Text());
    EXPECT_EQ(std::wstring(L"C:\\y\\bad.kob|12") + L'\0', ReadSectionValue(id, L"Source1").Text());

    // From here on the launcher refuses, yet it still records what it was asked to start. The ids
    // of the failed jobs can be read from those records.
    DialogTest::Launcher().started = false;
    EXPECT_EQ(kInstanceNotStarted, mode_.StartContextTestJob({L"C:\\a.zip"}, 0));
    EXPECT_EQ(kInstanceNotStarted, mode_.StartContextRepairJob(candidates));
    // Takes the last two records. One start succeeded and two failed, so the size is 3 and the
    // indexes are 1 and 2.
    for (std::size_t index = Starts().size() - 2; index < Starts().size(); ++index)
        EXPECT_TRUE(SectionExists(IdOf(Starts()[index].parameters, L"/context"))) << "left for a later look";
}

TEST(ModeJobMousePosition, OnlySeveralMonitorsGiveTheCursorWithYLowAndXHigh)
{
    struct Row {
        int monitors;
        POINT cursor;
        bool written;
        // x fills the upper 32 bits and y the lower ones: 100 is 0x64 and 200 is 0xC8, which gives
        // 0x00000064000000C8. Negative numbers keep their 32-bit form, so -1280 becomes
        // 0xFFFFFB00. In the row with y = -1080 the upper half must stay 0x00000780, which it
        // would not if the sign of y spread into it.
        std::uint64_t value;
    };
    // A monitor left of or above the primary one has negative coordinates.
    const Row rows[] = {
        {1, {100, 200}, false, 0},
        {2, {100, 200}, true, 0x00000064000000C8ull},
        {2, {-1280, 300}, true, 0xFFFFFB000000012Cull},
        {3, {1920, -1080}, true, 0x00000780FFFFFBC8ull},
        {0, {5, 5}, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.monitors);
        const auto value = MousePositionValue(row.monitors, row.cursor);
        // Asserted before the value is looked at. The rows with one monitor or with 0, which
        // GetSystemMetrics returns on failure, must give no value at all.
        ASSERT_EQ(row.written, value.has_value());
        if (value) {
            EXPECT_EQ(row.value, *value);
        }
    }
}

// --- the mail probe -------------------------------------------------------------------

using ModeJobsScreenshot = ModeFixture;

TEST_F(ModeJobsScreenshot, MailAttachProbesTheFirstNameAndStartsTheMailInstance)
{
    // An empty list is refused before anything is shown or started, so this call needs no driver
    // thread.
    EXPECT_EQ(Result::NotAllowed, mode_.StartMailAttachJob({}));
    EXPECT_TRUE(Starts().empty());

    // Another instance attaches an archive of the same name from elsewhere.
    HANDLE held = ::CreateMutexW(nullptr, TRUE, L"MektoAttachMail_report.zip");
    ASSERT_NE(nullptr, held);
    std::wstring boxText;
    // A value that the call does not return here, so the checks below show that the lambda really
    // stored its answer.
    ResultWord answer = 7;
    WithDialog([&] { answer = mode_.StartMailAttachJob({L"D:\\elsewhere\\report.zip", L"D:\\b.txt"}); },
               L"mode-mail-already-attaching", [&](HWND box) {
                   // Read before the answer, since the box is gone afterwards. The OK is posted
                   // rather than sent, so the driver does not have to wait until the box has
                   // closed.
                   boxText = MessageTextOf(box);
                   ::PostMessageW(box, WM_COMMAND, IDOK, 0);
               });
    ::CloseHandle(held);
    // The answer 0 and the empty launcher belong together: the user was told, and no mail instance
    // was started for the second archive.
    EXPECT_EQ(0u, answer);
    EXPECT_EQ(Base::LoadResourceText(IDS_ALREADY_ATTACHING_MAIL), boxText);
    EXPECT_TRUE(Starts().empty());

    // The option is cleared so that the notice appears. The mutex handle was closed above, which
    // frees the name, and report.zip from another folder now passes the probe.
    settings_.GetStorage().SetBool(Option::NoShowAttachMailMsg, 0);
    std::wstring noticeText;
    WithDialog([&] { answer = mode_.StartMailAttachJob({L"C:\\mail\\report.zip", L"C:\\mail\\b.txt"}); },
               L"mode-mail-notice", [&](HWND notice) {
                   // The text is read and the check mark set while the notice is still open. The
                   // mark has to be there before the OK if closing the notice is to store it.
                   noticeText = ItemText(notice, IDC_CNF_MESSAGE);
                   ::SendMessageW(::GetDlgItem(notice, IDC_CNF_DONT_SHOW), BM_SETCHECK, BST_CHECKED, 0);
                   ::PostMessageW(notice, WM_COMMAND, IDOK, 0);
               });
    EXPECT_EQ(1u, answer);
    EXPECT_EQ(Base::LoadResourceText(IDS_MAIL_CLIENT_OPENED), noticeText);
    // Shows that the tick made in the notice reached the settings. The last part of this test
    // relies on it to be spared the notice.
    EXPECT_EQ(1u, settings_.GetBool(Option::NoShowAttachMailMsg)) << "the box's state is kept";
    ASSERT_EQ(1u, Starts().size());
    EXPECT_EQ(mediator_.GetProgramPath(), Starts()[0].file);
    EXPECT_TRUE(Starts()[0].verb.empty());
    // These flags ask the shell to show no error box of its own and to finish the launch before
    // the call returns.
    EXPECT_EQ(static_cast<ULONG>(SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC), Starts()[0].mask);
    // The mail job uses its own switch but the same kind of section, so ReadSectionValue works on
    // its id as well.
    const std::wstring id = IdOf(Starts()[0].parameters, L"/sendMail");
    ASSERT_FALSE(id.empty()) << testing::PrintToString(Starts()[0].parameters);
    EXPECT_EQ(std::wstring(L"mail") + L'\0', ReadSectionValue(id, L"Command").Text());
    EXPECT_EQ(std::wstring(L"C:\\mail\\b.txt") + L'\0', ReadSectionValue(id, L"Source1").Text());

    // With the notice turned off nothing is shown before the start.
    EXPECT_EQ(1u, mode_.StartMailAttachJob({L"C:\\mail\\report.zip"}));
    // No driver thread runs for this call, so a notice would have kept it waiting for an answer.
    // One start from before and this one make 2.
    EXPECT_EQ(2u, Starts().size());
}

// --- the virus scan -------------------------------------------------------------------

TEST_F(ModeJobsScreenshot, TheScanStartsTheNamedScannerOrShowsTheAntivirusNotice)
{
    const std::wstring scannerPath = scratch_.Path() + L"scan.exe";
    // Two bytes are enough. The readiness check accepts the file, and the start itself goes to the
    // test's launcher, which does not run it.
    WriteBytes(scannerPath, "MZ");
    struct Row {
        std::wstring option;
        bool ready;
    };
    // Blanks around the path do not matter, as the third row shows. A path to a file that does not
    // exist counts as no scanner.
    const Row rows[] = {
        {L"", false},   // the maker's antivirus is not installed here
        {scannerPath, true},
        {L"  " + scannerPath + L" ", true},
        {scratch_.Path() + L"missing.exe", false},
    };
    for (const Row& row : rows) {
        settings_.GetStorage().SetString(Option::VirusScanner, row.option);
        EXPECT_EQ(row.ready, IsVirusScannerReady()) << testing::PrintToString(row.option);
    }

    const std::wstring output = scratch_.Path() + L"out";
    ::CreateDirectoryW(output.c_str(), nullptr);
    // Set before the scan, because %DESTDIR% in the parameters is replaced with this folder.
    mode_.SetLastOutputFolder(output);
    settings_.GetStorage().SetString(Option::VirusScanner, scannerPath);
    settings_.GetStorage().SetString(Option::VirusScannerParam, L"%DESTDIR% /q");
    EXPECT_EQ(1, mode_.ScanOutputForViruses());
    ASSERT_EQ(1u, Starts().size());
    EXPECT_EQ(scannerPath, Starts()[0].file);
    EXPECT_EQ(ExpandFolderTokens(L"%DESTDIR% /q", mode_.GetLastOutputFolder().c_str()), Starts()[0].parameters);
    // The line above computes its expectation with the same function the scan may use, so it would
    // also pass if the token stayed unreplaced. This check requires the parameters to begin with
    // the real folder, ignoring case.
    EXPECT_EQ(0, _wcsnicmp(output.c_str(), Starts()[0].parameters.c_str(), output.size())) << Starts()[0].parameters;
    EXPECT_TRUE(Starts()[0].verb.empty());
    EXPECT_EQ(SW_SHOWNORMAL, Starts()[0].show);

    // No scanner: the notice, and its Connect opens the security page.
    settings_.GetStorage().SetString(Option::VirusScanner, scratch_.Path() + L"missing.exe");
    // Again a value that differs from both answers, 0 and 1, so that a call that did not store its
    // result is noticed.
    int scanned = 7;
    WithDialog([&] { scanned = mode_.ScanOutputForViruses(); }, L"mode-antivirus-notice",
               [](HWND notice) { ::PostMessageW(notice, WM_COMMAND, IDCANCEL, 0); });
    EXPECT_EQ(0, scanned);
    // Still the single start from the successful scan above: a missing scanner must not reach the
    // launcher.
    EXPECT_EQ(1u, Starts().size());
    // Dismissing the notice with Cancel must not lead to the options. ShowOptions would have left
    // its page in this list.
    EXPECT_TRUE(mode_.optionsShown.empty());
}

// --- erasing sources ------------------------------------------------------------------

using MektoTest::TrashFiles;

TEST_F(ModeJobs, EraseSourceFilesRemovesEveryEntryAndEmptiesTheList)
{
    const std::wstring trash = TrashFiles();
    ASSERT_FALSE(trash.empty()) << "XDG_DATA_HOME keeps recycled files in the build";
    // Names of this run's own, so that the trash tells them apart.
    const std::wstring run = std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount());
    std::vector<std::wstring> names;
    std::vector<std::wstring> paths;
    for (const wchar_t* name : {L"one", L"two", L"three"}) {
        names.push_back(std::wstring(L"erase-") + name + L"-" + run + L".txt");
        paths.push_back(scratch_.Path() + names.back());
        WriteBytes(paths.back(), "x");
    }
    const std::wstring folder = scratch_.Path() + L"emptied-" + run;
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    // Files and a folder are mixed, and both values of the flag occur, so one call has to take
    // both ways of removing an entry.
    mode_.eraseList = {{paths[0], 1}, {paths[1], 0}, {paths[2], 0}, {folder, 0}};
    RunWhilePumping([] {});
    mode_.EraseSourceFiles();
    for (const std::wstring& path : paths)
        EXPECT_FALSE(Exists(path)) << testing::PrintToString(path);
    EXPECT_FALSE(Exists(folder));
    // The list is used up by the call. If entries stayed in it, the second call below would work
    // on them again.
    EXPECT_TRUE(mode_.eraseList.empty());
    // The one flagged goes for good, the others to the trash.
    EXPECT_FALSE(Exists(trash + names[0]));
    // The contents are compared as well, since a recycled file must arrive whole and not just
    // leave its name in the trash.
    EXPECT_TRUE(SameBytes("x", Bytes(trash + names[1])));
    EXPECT_TRUE(SameBytes("x", Bytes(trash + names[2])));
    EXPECT_TRUE(Exists(trash + L"emptied-" + run));
    // The test takes back what it put there.
    const std::wstring info = trash + L"..\\info\\";
    // The loop does not ask which name is a file and which a folder: DeleteFileW fails on the
    // folder and RemoveDirectoryW on the files, and both failures are harmless here. The first
    // file is left out because it did not go to the trash. Each recycled entry also has a
    // .trashinfo record in the info folder beside the files.
    for (const std::wstring& name : {names[1], names[2], L"emptied-" + run}) {
        ::DeleteFileW((trash + name).c_str());
        ::RemoveDirectoryW((trash + name).c_str());
        ::DeleteFileW((info + name + L".trashinfo").c_str());
    }

    // Nothing to erase: no dialog, nothing changes.
    mode_.EraseSourceFiles();
    EXPECT_EQ(nullptr, DialogTest::FindOtherDialog({}));
}

// --- the plug-in loader ---------------------------------------------------------------

TEST_F(ModeJobs, ThePluginsLoadOnceOnALowestPriorityThread)
{
    CommandTest::CountingCrashReporter reporter;
    // The mediator is given the address of a local object, so the pointer is taken back at the end
    // of the test, before the object goes.
    mediator_.SetCrashReporter(&reporter);
    ::ResetEvent(CommandTest::CountingCrashReporter::gate);
    ::SendMessageW(mediator_.GetMessageWindow(), WorkerMessage::StartPluginLoader, 0, 0);
    // SendMessageW returns after the request has been handled, so the thread handle can be read
    // right away. The gate was reset before the request, which keeps the loader from finishing
    // while the test looks at it.
    const HANDLE loader = mode_.LoaderThread();
    ASSERT_NE(nullptr, loader);
    EXPECT_EQ(THREAD_PRIORITY_LOWEST, ::GetThreadPriority(loader));
    // One registration shows that the loader is under way and has come to the closed gate. Without
    // this wait the second request might arrive before the load had begun.
    ASSERT_TRUE(WaitUntil([] { return CommandTest::CountingCrashReporter::registered.load() == 1; }, 30000));

    // During the load a dialog asks again: no second load.
    ::SendMessageW(mediator_.GetMessageWindow(), WorkerMessage::StartPluginLoader, 0, 0);
    // The same handle means that the second request did not replace the running thread with
    // another one.
    EXPECT_EQ(loader, mode_.LoaderThread());
    EXPECT_FALSE(mediator_.ArePluginsLoaded());
    ::SetEvent(CommandTest::CountingCrashReporter::gate);
    // The end of the thread is awaited before the loaded flag and the second counter are read, so
    // neither check depends on timing.
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(loader, 30000));
    EXPECT_TRUE(mediator_.ArePluginsLoaded());
    EXPECT_EQ(1, CommandTest::CountingCrashReporter::unregistered.load());

    // After the end: nothing more loads, and a dialog that waits hears at once.
    ::SendMessageW(mediator_.GetMessageWindow(), WorkerMessage::StartPluginLoader, 0, 0);
    // Still 1 after a third request: the loader registers when it runs, so a second load would
    // have raised the count.
    EXPECT_EQ(1, CommandTest::CountingCrashReporter::registered.load());
    constexpr UINT kLoaded = WM_APP + 300;
    // The waiter registers after the load has ended, so no later event could wake it. The message
    // has to come from the registration itself.
    mediator_.RegisterPluginWaiter(main_.m_hWnd, kLoaded);
    MSG message {};
    // The filter takes the one message number out of the queue of main_ and leaves other messages
    // where they are. WaitUntil tries again for up to 10 seconds.
    EXPECT_TRUE(WaitUntil([&] { return ::PeekMessageW(&message, main_.m_hWnd, kLoaded, kLoaded, PM_REMOVE) != 0; },
                          10000));
    mediator_.SetCrashReporter(nullptr);
}

TEST_F(ModeJobs, StopWaitsForARunningLoader)
{
    CommandTest::CountingCrashReporter reporter;
    mediator_.SetCrashReporter(&reporter);
    ::ResetEvent(CommandTest::CountingCrashReporter::gate);
    mode_.StartPluginLoader();
    // Stop has to meet a loader that is really running, so the test waits until the loader has
    // registered.
    ASSERT_TRUE(WaitUntil([] { return CommandTest::CountingCrashReporter::registered.load() == 1; }, 30000));
    // Stop blocks this thread, so the gate must be opened from another one. It opens after 200 ms:
    // opened before the call, the loader might end by itself, and the test would not show that
    // Stop waits.
    std::thread opener([] {
        ::Sleep(200);
        ::SetEvent(CommandTest::CountingCrashReporter::gate);
    });
    mode_.Stop();
    // Checked straight after the return. The loader unregisters at its end, so a count of 0 here
    // would mean that it was still running.
    EXPECT_EQ(1, CommandTest::CountingCrashReporter::unregistered.load()) << "Stop returned before the loader ended";
    // Stop also clears the handle, so a later look at it does not meet an ended thread.
    EXPECT_EQ(nullptr, mode_.LoaderThread());
    opener.join();
    mediator_.SetCrashReporter(nullptr);
}

// --- the self-extractor build ---------------------------------------------------------

class SfxBuild : public ModeFixture {
protected:
    // The fixture's managers come first, since the progress windows made at the end belong to the
    // attached mode. A derived SetUp calls this one in the same way.
    void SetUp() override
    {
        ModeFixture::SetUp();
        // The stub is 4 + 4000 = 4004 bytes with a readable start, so a mix-up of the parts shows
        // in the first bytes that SameBytes prints.
        stub_ = std::string("STUB") + std::string(4000, '\x5A');
        // Request names this same folder as stubFolder, and the build looks there for the file
        // under the name StubFileName gives. Without the file the build fails.
        WriteBytes(scratch_.Path() + MakeSfx::StubFileName(), stub_);
        mode_.CreateProgressDialogs();
    }
    // Leaves volumeSize alone, which makes a build of one file; SplitRequest adds the size. The
    // title and autoExtract are set to something so that the info block has contents to compare.
    SfxBuildRequest Request(const std::wstring& source, const std::wstring& target)
    {
        SfxBuildRequest request;
        request.source = source;
        request.target = target;
        request.title = L"Setup";
        request.autoExtract = 1;
        request.stubFolder = scratch_.Path();
        return request;
    }
    // The program is the stub, the info block and the archive in this order with nothing between
    // them. With an archive of 300000 bytes it is 4004 + block + 300000 bytes long. The block
    // comes from the request itself, so a test that changes a field there needs no change here.
    std::string Expected(const std::string& archive, const SfxBuildRequest& request)
    {
        const std::vector<std::uint8_t> block = MakeSfx::BuildInfoBlock(
            request.title, request.defaultFolder, request.runAfter, request.autoExtract != 0,
            request.deleteAfterRun != 0);
        return stub_ + std::string(block.begin(), block.end()) + archive;
    }
    std::string stub_;
};

TEST_F(SfxBuild, OneFileBecomesStubBlockAndArchiveWhileTheUiStaysLive)
{
    const std::string archive(300000, '\x42');
    const std::wstring source = scratch_.Path() + L"app.zip";
    WriteBytes(source, archive);
    SfxBuildRequest request = Request(source, scratch_.Path() + L"app.exe");

    // A message waiting when the build starts is served before it ends.
    constexpr UINT kPing = WM_APP + 301;
    bool served = false;
    struct Catcher : CWnd {
        // A local class cannot reach the local variables of the test, so it is given the address
        // of the flag.
        bool* served;
        LRESULT WindowProc(UINT message, WPARAM first, LPARAM second) override
        {
            if (message == WM_APP + 301)
                *served = true;
            // The message still goes on to the base, as do the messages that come while the window
            // is made.
            return CWnd::WindowProc(message, first, second);
        }
    } catcher;
    // Set before the window exists, so the pointer is good by the time any message arrives.
    catcher.served = &served;
    // A popup without WS_VISIBLE, so nothing appears on the screen. "Static" is a class the system
    // registers itself.
    catcher.CreateEx(0, L"Static", L"Catcher", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0);
    ::PostMessageW(catcher.m_hWnd, kPing, 0, 0);
    // Its address travels in the message parameters. That works because SendMessageW does not
    // return before the build is over, while the local is still alive.
    ResultWord result = 0;
    ::SendMessageW(mediator_.GetMessageWindow(), WorkerMessage::BuildSfx, reinterpret_cast<WPARAM>(&request),
                   reinterpret_cast<LPARAM>(&result));
    // The ping was posted, so it could be delivered just by somebody who pumps this thread's
    // queue. Between the post and this line that can only be the build.
    EXPECT_TRUE(served);
    catcher.DestroyWindow();
    EXPECT_EQ(1u, result);
    // The outcome is kept twice, in the word passed with the message and in the request. The
    // command tests further down read the one in the request.
    EXPECT_EQ(1u, request.result);
    EXPECT_TRUE(SameBytes(Expected(archive, request), Bytes(request.target)));
}

TEST_F(SfxBuild, CancelInTheProgressWindowLeavesNoProgram)
{
    const std::wstring source = scratch_.Path() + L"large.zip";
    WriteBytes(source, std::string(4u << 20, '\x43'));
    SfxBuildRequest request = Request(source, scratch_.Path() + L"large.exe");
    // The Cancel arrives while the progress window is being shown, so the build has to notice a
    // flag that was already set when it got to the copying.
    mode_.cancelOnShow = true;
    ResultWord result = 0;
    mode_.BuildSfx(&request, &result);
    // Makes sure that the window took the Cancel, so that the result below is due to it and not to
    // some other reason.
    EXPECT_TRUE(mode_.cancelledDuringShow);
    EXPECT_EQ(Result::Cancelled, result);
    // A cancelled build must not leave a target behind, not even a partly written one.
    EXPECT_FALSE(Exists(request.target));
}

using SfxBuildScreenshot = SfxBuild;

// The build's progress window as the user cancels it halfway.
TEST_F(SfxBuildScreenshot, CancelHalfwayInTheProgressWindowStopsTheBuildAndLeavesNoProgram)
{
    const std::wstring source = scratch_.Path() + L"large.zip";
    WriteBytes(source, std::string(4u << 20, '\x44'));
    SfxBuildRequest request = Request(source, scratch_.Path() + L"large.exe");
    // Set before the helper thread and the build start, together with the reset of the event. An
    // event still set from before would let the build run on without stopping.
    mode_.holdAtProgress = true;
    ::ResetEvent(mode_.release);
    // Written by the helper thread and read after the join, so it needs no lock.
    bool cancelled = false;
    std::thread user([&] {
        // If no progress is reported within 30 seconds the helper still sets the event before it
        // leaves, so that a build held later does not sit out its own wait.
        if (!WaitUntil([&] { return mode_.heldAt.load() > 0; }, 30000)) {
            ::SetEvent(mode_.release);
            return;
        }
        // The dialog is looked up once the build is held. Its window is checked for null, and then
        // visibility is awaited, since the click is meant for a window on the screen.
        SimpleProgressDlg* progress = mode_.GetSimpleProgressDialog();
        const HWND window = progress ? progress->GetSafeHwnd() : nullptr;
        if (window && WaitUntil([&] { return ::IsWindowVisible(window) != FALSE; }, 10000)) {
            Click(window, IDCANCEL);
            // The flag is awaited before the build is let go. Released earlier, the build could
            // copy the rest and finish ahead of the Cancel.
            cancelled = WaitUntil([&] { return progress->IsCancelled(); }, 10000);
            DialogTest::Photograph(window, L"mode-sfx-build-cancelled");
        }
        ::SetEvent(mode_.release);
    });
    ResultWord result = 0;
    mode_.BuildSfx(&request, &result);
    user.join();
    EXPECT_TRUE(cancelled) << "the window took the Cancel";
    // Together with the next check this shows that the build was stopped midway: some bytes were
    // moved, but fewer than the 4194304 of the archive.
    EXPECT_GT(mode_.heldAt.load(), 0u);
    EXPECT_LT(mode_.heldAt.load(), 4u << 20);
    EXPECT_EQ(Result::Cancelled, result);
    EXPECT_FALSE(Exists(request.target));
}

TEST(SfxVolumeNames, FinalNamesKeepEachVolumesOwnParts)
{
    struct Row {
        const wchar_t* folder;
        const wchar_t* base;
        const wchar_t* volume;
        const wchar_t* expected;
    };
    // The folder may end in a backslash or not, and one backslash results either way. From
    // "x.vol2.kob" the part ".vol2.kob" is kept and put behind the base, and from "x.kob" just
    // ".kob". Numbers with several digits, as in vol13, are kept whole.
    const Row rows[] = {
        {L"D:\\out", L"app", L"C:\\tmp\\x.vol2.kob", L"D:\\out\\app.vol2.kob"},
        {L"D:\\out\\", L"app", L"C:\\tmp\\x.vol13.kob", L"D:\\out\\app.vol13.kob"},
        // A dot in a folder is no extension.
        {L"D:\\out", L"app", L"C:\\tmp.d\\x", L"D:\\out\\app"},
        {L"D:\\out", L"app", L"C:\\tmp.d\\x.kob", L"D:\\out\\app.kob"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, FinalVolumeName(row.folder, row.base, row.volume)) << testing::PrintToString(
            std::wstring(row.volume));
    // The volume number goes between the name and the extension of the target.
    EXPECT_EQ(L"D:\\out\\app.vol1.exe", FirstVolumeTarget(L"D:\\out\\app.exe"));
}

// The split path over volumes the conversion left at their temporary places.
class SplitSfx : public SfxBuild {
protected:
    // The restart provides the engine that PrepareVolumes needs for its work space, so the order
    // of these steps matters.
    void SetUp() override
    {
        SfxBuild::SetUp();
        archives_.Restart();
        ASSERT_NE(nullptr, archives_.GetEngine());
        PrepareVolumes();
    }
    // A split conversion's output: the first volume and two more at their
    // temporary places, as the archive manager lists them.
    void PrepareVolumes()
    {
        // The test does not delete the work space: it is handed over with AdoptWorkSpace, and the
        // build then finds it as the current one.
        auto* space = new srnd::WorkSpace(archives_.GetEngine());
        space->BeginSession();
        // Marks the archive as split, which is what a real split conversion would have left in its
        // work space.
        space->GetPrimaryArchive().SetInt(Common::Helper::ArchiveInfo::kSplit, 1);
        archives_.AdoptWorkSpace(space);
        temporary_ = scratch_.Path() + L"tmp\\";
        output_ = scratch_.Path() + L"out\\";
        ::CreateDirectoryW(temporary_.c_str(), nullptr);
        ::CreateDirectoryW(output_.c_str(), nullptr);
        source_ = temporary_ + L"conv.vol1.kob";
        WriteBytes(source_, std::string(65536, '\x01'));
        // The replace test calls PrepareVolumes once for every row. Without clearing, the names of
        // the previous row would stay in the lists beside the new ones.
        archives_.ClearVolumeNames();
        volumes_.clear();
        // The first volume is registered apart from the others, because it becomes part of the
        // program while the rest keep their form.
        archives_.SetVolumeName(-1, source_);
        for (int volume = 2; volume <= 3; ++volume) {
            const std::wstring path = temporary_ + L"conv.vol" + std::to_wstring(volume) + L".kob";
            // Size and byte both depend on the number: volume 2 is 2000 bytes of 2 and volume 3 is
            // 3000 bytes of 3. After the move the contents tell which volume a file came from.
            WriteBytes(path, std::string(1000u * volume, static_cast<char>(volume)));
            // Holds volumes 2 and 3, so volumes_[0] is the second volume; the first one is
            // source_.
            volumes_.push_back(path);
            archives_.SetVolumeNameAt(-1, path);
        }
    }
    SfxBuildRequest SplitRequest()
    {
        // The target is given without a volume number. The build turns setup.exe into
        // setup.vol1.exe and writes that name back into the request.
        SfxBuildRequest request = Request(source_, output_ + L"setup.exe");
        request.volumeSize = 65536;
        return request;
    }

    std::wstring temporary_;
    std::wstring output_;
    std::wstring source_;
    std::vector<std::wstring> volumes_;
};

TEST_F(SplitSfx, TheVolumesTakeTheTargetsNameBesideTheFirstVolume)
{
    SfxBuildRequest request = SplitRequest();
    ResultWord result = 0;
    mode_.BuildSfx(&request, &result);
    EXPECT_EQ(1u, result);
    // The caller learns the final name from the request, which the build has changed in place.
    EXPECT_EQ(output_ + L"setup.vol1.exe", request.target);
    // Just the first volume is wrapped in stub and block. The other two are moved under their new
    // names with their bytes unchanged.
    EXPECT_TRUE(SameBytes(Expected(std::string(65536, '\x01'), request), Bytes(output_ + L"setup.vol1.exe")));
    EXPECT_TRUE(SameBytes(std::string(2000, '\x02'), Bytes(output_ + L"setup.vol2.kob")));
    EXPECT_TRUE(SameBytes(std::string(3000, '\x03'), Bytes(output_ + L"setup.vol3.kob")));
    // The volume was moved and not copied, so nothing stays at the temporary place.
    EXPECT_FALSE(Exists(volumes_[0]));
    // The list of placed names begins with the second volume, in the same way as volumes_.
    EXPECT_EQ(output_ + L"setup.vol2.kob", archives_.GetPlacedVolumeNames()[0]);
}

TEST_F(SplitSfx, AnExistingTargetIsRenamedOverwrittenOrLeftOnCancel)
{
    struct Row {
        const wchar_t* shot;
        int button;     // 0 rename, 1 overwrite, -1 cancel
        ResultWord result;
        const wchar_t* program;
        const wchar_t* secondVolume;
    };
    // With rename the " (2)" goes into the base name, so the program and its volumes stay together
    // as one set. That row runs once and after the cancelled one, so "setup (2)" is still free
    // when it is tried.
    const Row rows[] = {
        {L"mode-sfx-replace-cancel", -1, Result::Cancelled, nullptr, nullptr},
        {L"mode-sfx-replace-rename", 0, 1, L"setup (2).vol1.exe", L"setup (2).vol2.kob"},
        {L"mode-sfx-replace-overwrite", 1, 1, L"setup.vol1.exe", L"setup.vol2.kob"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.shot)));
        // Every row uses up its volumes, whether by moving them or by the cancel that deletes
        // them, so each needs a new set. The two old files are written again for the same reason.
        PrepareVolumes();
        WriteBytes(output_ + L"setup.vol1.exe", "old program");
        WriteBytes(output_ + L"setup.vol2.kob", "old volume");
        SfxBuildRequest request = SplitRequest();
        ResultWord result = 0;
        // The helper answers one dialog. Two files of the set already exist, so the question must
        // come once for the whole set and not once for each file.
        WithDialog([&] { mode_.BuildSfx(&request, &result); }, row.shot, [&](HWND dialog) {
            // Cancel needs no choice. Otherwise both buttons are set, because BM_SETCHECK changes
            // the one button it is sent to and does not clear the other.
            if (row.button == -1) {
                ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                return;
            }
            ::SendMessageW(::GetDlgItem(dialog, IDC_SRP_RENAME), BM_SETCHECK, row.button == 0 ? BST_CHECKED : 0, 0);
            ::SendMessageW(::GetDlgItem(dialog, IDC_SRP_OVERWRITE), BM_SETCHECK, row.button == 1 ? BST_CHECKED : 0,
                           0);
            ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(row.result, result);
        if (!row.program) {
            EXPECT_FALSE(Exists(source_)) << "the converted source goes";
            for (const std::wstring& volume : volumes_)
                EXPECT_FALSE(Exists(volume));
            // The cancelled build removes what the conversion made but leaves the user's existing
            // program as it was.
            EXPECT_TRUE(SameBytes("old program", Bytes(output_ + L"setup.vol1.exe")));
            continue;
        }
        EXPECT_EQ(output_ + row.program, request.target);
        EXPECT_TRUE(SameBytes(Expected(std::string(65536, '\x01'), request), Bytes(output_ + row.program)));
        // In the overwrite row this file held "old volume" before, so the check also proves that
        // the later volumes are replaced and not just the program.
        EXPECT_TRUE(SameBytes(std::string(2000, '\x02'), Bytes(output_ + row.secondVolume)));
    }
}

// --- the commands over the host's archives -------------------------------------------

class ModeCommandChecks : public ModeFixture {
protected:
    void SetUp() override
    {
        ModeFixture::SetUp();
        // Without the variable the test is skipped and not failed. The skip returns from SetUp and
        // keeps the body from running, while TearDown still detaches what the base has attached.
        const char* folder = std::getenv("MEKTO_MODE_COMMAND_ARCHIVES");
        if (!folder || !*folder)
            GTEST_SKIP() << "runs with the archives the host makes";
        // Each byte becomes one wide character, which is right for ASCII paths. The backslash at
        // the end lets the tests append file names directly.
        folder_ = std::wstring(folder, folder + std::strlen(folder)) + L"\\";
        archives_.Restart();
        ASSERT_NE(nullptr, archives_.GetEngine());
        // The plug-ins go into the engine that the restart has just provided, so this cannot come
        // before it. They are loaded here on this thread, not by the mode's loader.
        CommandTest::LoadPlugins(*archives_.GetEngine(), {{L"Zip", L"Kob"}, {L"Deflate"}});
        mode_.CreateProgressDialogs();
    }

    // Opens the archive as the main window does; the open command's result.
    ResultWord Open(const std::wstring& path)
    {
        // The device is handed to archives_ at the end of this method and is not deleted here. The
        // command is given its address before that.
        auto* device = new GUIArchiveDevice;
        device->SetArchivePath(path.c_str());
        archives_.SetCurrentArchivePath(path);
        // Says what is being done for as long as the command runs. The matching pop names the same
        // kind, so the two have to stay paired.
        mode_.PushCommandKind(kCommandOpen);
        ResultWord result = 0;
        {
            // The block ends the command before the kind is popped and the device becomes the
            // current one.
            GUI::CmdOpen open(device);
            result = CommandTest::RunCommand(archives_, open);
            open.Finish();
        }
        mode_.PopCommandKind(kCommandOpen);
        archives_.SetCurrentArchiveDevice(device);
        return result;
    }

    // Every entry selected, dispatched and waited for.
    ResultWord RunExtract(CmdExtractBase& command, ResultWord started)
    {
        // A failed start is passed on unchanged, so the test sees its code and no job is
        // dispatched for it.
        if (!Base::IsSuccess(started))
            return started;
        // The count is taken from the work space that the start has opened. Every index from 0 to
        // count - 1 is added, which selects the whole archive.
        const std::uint32_t count = command.GetWorkSpace()->GetFileList().GetCount();
        for (std::uint32_t index = 0; index < count; ++index)
            command.AddItem(index);
        return Dispatch(command);
    }
    ResultWord Dispatch(ArcCmdBase& command)
    {
        const ResultWord dispatched = archives_.Dispatch(&command);
        if (!Base::IsSuccess(dispatched))
            return dispatched;
        // The task window stays on the result until the user closes it.
        DialogTest::WaitForJob(mode_, command, &promptsDriven_);
        // The job runs on after Dispatch, and its result is read once the wait is over. The flag
        // is handed over by address so that a test can answer the prompts with its own driver
        // thread.
        return command.GetResult();
    }
    std::int32_t FormatIndex(const wchar_t* name)
    {
        // Looked up by name on every call instead of being kept, because the index depends on the
        // formats loaded into the engine.
        return archives_.GetEngine()->GetFormats().FindByName(name);
    }
    CmdModifyBase::CompressRequest Compress(const std::wstring& target, const wchar_t* format = L"ZIP")
    {
        CmdModifyBase::CompressRequest request;
        request.targetPath = target;
        request.formatIndex = FormatIndex(format);
        return request;
    }
    // Adds the paths on the adder's thread, as the wait dialog does.
    ResultWord AddPaths(CmdWinModifyBase& command, const std::vector<std::wstring>& paths)
    {
        WorkSpaceAdder adder;
        // Holds pointers to the command and the paths and no copies. They stay good because this
        // method waits for the adder to end before it returns.
        WorkSpaceAdderRequest request;
        request.target = &command;
        request.files = &paths;
        // Starting and resuming are separate steps, and a failure of either one gives 0, which no
        // test takes for success.
        if (!adder.Start(&request) || !adder.Resume())
            return 0;
        // The wait runs while this thread goes on handling messages. A plain wait would lock both
        // threads up if the adder sent a message to one of this thread's windows.
        RunWhilePumping([&] { adder.WaitForEnd(); });
        return adder.GetResult();
    }
    std::vector<std::wstring> EntryNames(srnd::WorkSpace* space)
    {
        std::vector<std::wstring> names;
        const Common::Helper::FileInfoList list = space->GetFileList();
        // The list is asked whether it is empty before it is asked for its count. An entry without
        // a path gives an empty name, because a std::wstring must not be built from a null
        // pointer.
        for (std::uint32_t index = 0; !list.IsEmpty() && index < list.GetCount(); ++index)
            names.push_back(list.GetAt(index).GetPath() ? list.GetAt(index).GetPath() : L"");
        return names;
    }
    // Keeps the lines with this prefix and returns what follows it:
    // "VySTS_ExecuteAction|Qvt80_109" gives "Qvt80_109". The lines collect over the whole test, so
    // a caller compares from the count it noted before.
    std::vector<std::string> Events()
    {
        std::vector<std::string> events;
        const std::string prefix = "VySTS_ExecuteAction|";
        for (const std::string& line : statistics_.Lines())
            if (line.rfind(prefix, 0) == 0)
                events.push_back(line.substr(prefix.size()));
        return events;
    }

    std::wstring folder_;
    // The test's own driver answers the job's prompts.
    std::atomic<bool> promptsDriven_ {false};
};

TEST_F(ModeCommandChecks, EachLeafRunsItsJobAndReportsThroughItsHandler)
{
    const std::wstring plain = folder_ + L"plain.zip";
    ASSERT_EQ(1u, Open(plain));
    {
        GUI::CmdTest test;
        EXPECT_EQ(&test, static_cast<ArcCmdBase*>(&test));
        ASSERT_NE(nullptr, test.GetHandler());
        // The commands in this test keep one order: start, choose the entries where the job needs
        // them, dispatch, finish. The start comes first because it provides the list that the
        // selection works on.
        ASSERT_EQ(1u, test.Start());
        test.SelectAllItems();
        EXPECT_EQ(1u, Dispatch(test));
        test.Finish();
    }
    {
        Context::CmdTest test;
        // This command is given the path itself, while the one above works on the archive that
        // Open made current.
        ASSERT_EQ(1u, test.Start(plain));
        test.SelectAllItems();
        EXPECT_EQ(1u, Dispatch(test));
        test.Finish();
    }
    struct Row {
        const wchar_t* folder;
        bool shell;
    };
    for (const Row& row : {Row {L"gui", false}, Row {L"shell", true}}) {
        const std::wstring target = scratch_.Path() + row.folder;
        ResultWord result = 0;
        if (row.shell) {
            Context::CmdExtract extract;
            // The start is an argument, so it has run before RunExtract begins. That method needs
            // the work space of a started command to count the entries.
            result = RunExtract(extract, extract.StartWithStatistics(target));
            EXPECT_EQ(target, extract.GetTargetFolder());
            extract.Finish();
        } else {
            GUI::CmdExtract extract;
            result = RunExtract(extract, extract.StartWithStatistics(false, target));
            extract.Finish();
        }
        EXPECT_EQ(1u, result) << testing::PrintToString(std::wstring(row.folder));
        // The host makes these files with known contents, so a wrong size or a mix-up of the two
        // is noticed.
        EXPECT_TRUE(SameBytes(std::string(1000, 'a'), Bytes(target + L"\\a.txt")));
        EXPECT_TRUE(SameBytes(std::string(2000, 'b'), Bytes(target + L"\\b.txt")));
    }
    {
        GUI::CmdConvert convert;
        CmdConvertBase::Request request;
        request.targetPath = scratch_.Path() + L"converted.zip";
        request.formatIndex = FormatIndex(L"ZIP");
        ASSERT_EQ(1u, convert.Start(request));
        EXPECT_EQ(1u, Dispatch(convert));
        convert.Finish();
        EXPECT_TRUE(Exists(request.targetPath));
    }
    {
        GUI::CmdRepair repair;
        // The source is an intact archive, so the job is expected to succeed and to leave no
        // failed entry in the log.
        ASSERT_EQ(1u, repair.Start(plain, scratch_.Path() + L"repaired.zip", L"ZIP"));
        EXPECT_EQ(1u, Dispatch(repair));
        repair.Finish();
    }
    // Looks at the entries of all the jobs above together. This catches a job that answered 1 but
    // logged a failure.
    for (ActivityLog* line : LogLines())
        EXPECT_TRUE(Base::IsSuccess(line->result)) << "nothing failed: " << line->result;
}

TEST_F(ModeCommandChecks, AStartWithoutAnArchiveReportsFileNotFound)
{
    {
        Context::CmdOpenNTest open;
        ContextArchiveDevice device;
        EXPECT_EQ(Result::FileNotFound, open.Start(L"", &device));
    }
    // No file of this name is made. The test command has neither a path of its own nor an existing
    // archive under the current one.
    archives_.SetCurrentArchivePath(scratch_.Path() + L"gone.zip");
    {
        Context::CmdTest test;
        EXPECT_EQ(Result::FileNotFound, test.Start(L""));
    }
    const std::vector<ActivityLog*> lines = LogLines();
    // Each failed start leaves exactly one entry, although no job was ever dispatched.
    ASSERT_EQ(2u, lines.size());
    for (ActivityLog* line : lines)
        EXPECT_EQ(Result::FileNotFound, line->result);
}

TEST_F(ModeCommandChecks, OpenAndTestReadsANumberedSetInOneJob)
{
    Context::CmdOpenNTest command;
    ContextArchiveDevice device;
    // Just the first part is named. The single entry big.bin expected below shows that the set was
    // read as one archive.
    ASSERT_EQ(1u, command.Start(folder_ + L"set.zip.001", &device));
    EXPECT_EQ(1u, Dispatch(command));
    command.Finish();
    const std::vector<std::wstring> names = EntryNames(archives_.GetCurrentWorkSpace());
    EXPECT_EQ(std::vector<std::wstring> {L"big.bin"}, names);
    for (ActivityLog* line : LogLines())
        EXPECT_TRUE(Base::IsSuccess(line->result)) << line->result;
}

TEST_F(ModeCommandChecks, ExtractStartsRecordTheArchiveKind)
{
    // A KOB archive written through the program's own plug-in.
    const std::wstring kob = scratch_.Path() + L"made.kob";
    {
        GUI::CmdModify compress;
        // The archive is made here by a compress command, since the host's tools write the other
        // two. It must succeed before the rows can open it.
        ASSERT_EQ(1u, compress.StartCompress(Compress(kob, L"KOB")));
        ASSERT_EQ(1u, AddPaths(compress, {folder_ + L"src\\a.txt"}));
        ASSERT_EQ(1u, Dispatch(compress));
        compress.Finish();
    }
    struct Row {
        std::wstring archive;
        std::vector<std::string> events;
    };
    const Row rows[] = {
        {kob, {"Qvt80_109"}},
        {folder_ + L"plain.zip", {"Qvt1088_038"}},
        {folder_ + L"noext", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.archive));
        ASSERT_EQ(1u, Open(row.archive));
        // Events of earlier rows and of the Open above are already in the list. The comparison
        // below takes what lies behind this count: with 3 before and 4 after, just the last one.
        const std::size_t before = Events().size();
        GUI::CmdExtract extract;
        const std::wstring target = scratch_.Path() + L"stats" + std::to_wstring(before);
        // Started apart from RunExtract, so that the events can be read between the start and the
        // job.
        const ResultWord started = extract.StartWithStatistics(false, target);
        // What the start recorded: the task window records its own when closed.
        const std::vector<std::string> all = Events();
        EXPECT_EQ(1u, RunExtract(extract, started));
        extract.Finish();
        EXPECT_EQ(row.events, std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()));
    }
}

TEST_F(ModeCommandChecks, AFileHeldByAnotherProgramIsSkippedWithoutABox)
{
    const std::wstring target = scratch_.Path() + L"held";
    ::CreateDirectoryW(target.c_str(), nullptr);
    WriteBytes(target + L"\\a.txt", "mine");
    // The share mode 0 keeps every other open of the file from succeeding until the handle is
    // closed, so the extraction cannot write it.
    HANDLE held = ::CreateFileW((target + L"\\a.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    // Overwrite every file without asking.
    settings_.GetStorage().SetBool(Option::ReplaceDialogAll, 1);
    // These options rule out the replace question, so a box found later could come just from the
    // failed write.
    settings_.GetStorage().SetInt(Option::ReplaceDialogDoType, 1);
    settings_.GetStorage().SetInt(Option::ReplaceDialogOverwriteType, 0);
    ASSERT_EQ(1u, Open(folder_ + L"plain.zip"));
    mode_.PushCommandKind(kCommandExtract);
    ResultWord result = 0;
    {
        GUI::CmdExtract extract;
        result = RunExtract(extract, extract.StartWithStatistics(false, target));
        extract.Finish();
    }
    mode_.PopCommandKind(kCommandExtract);
    EXPECT_EQ(nullptr, DialogTest::FindOtherDialog({})) << "no box";
    ::CloseHandle(held);
    // Read after the handle is closed, because the exclusive open would have kept this read out as
    // well.
    EXPECT_EQ("mine", Bytes(target + L"\\a.txt"));
    bool failed = false;
    for (ActivityLog* line : LogLines())
        failed = failed || !Base::IsSuccess(line->result);
    // The failure may show in the log or in the result of the command, and either is accepted.
    // What must not happen is that the skipped file goes by as a full success.
    EXPECT_TRUE(failed || !Base::IsSuccess(result)) << "logged as failed";
}

// The engine makes every character Windows cannot hold safe in the entry's
// path itself, so these names never reach the retry that renames a path the
// system refused.
TEST_F(ModeCommandChecks, ForbiddenCharactersOfFoldersAreReplacedBelowTheTarget)
{
    ASSERT_EQ(1u, Open(folder_ + L"badnames.zip"));
    const std::wstring target = scratch_.Path() + L"safe";
    ResultWord result = 0;
    {
        GUI::CmdExtract extract;
        result = RunExtract(extract, extract.StartWithStatistics(false, target));
        extract.Finish();
    }
    EXPECT_EQ(1u, result);
    // The contents show that each entry arrived under the changed folder name and was not just
    // given an empty folder.
    EXPECT_TRUE(SameBytes(std::string(30, 'c'), Bytes(target + L"\\a_b\\c.txt")));
    EXPECT_TRUE(SameBytes(std::string(40, 'd'), Bytes(target + L"\\x_y\\d.txt")));
}

TEST_F(ModeCommandChecks, TheSelfExtractorStepFollowsTheCompress)
{
    const std::string stub = "STUB" + std::string(1000, 's');
    WriteBytes(scratch_.Path() + MakeSfx::StubFileName(), stub);
    const std::wstring source = folder_ + L"src\\a.txt";
    struct Row {
        bool shell;
        bool stubPresent;
    };
    for (const Row& row : {Row {false, true}, Row {true, true}, Row {true, false}}) {
        SCOPED_TRACE(std::to_string(row.shell) + " stub " + std::to_string(row.stubPresent));
        // Every row gets its own archive name, gui.zip, shell.zip and shell-nostub.zip, so no row
        // meets the files of another.
        const std::wstring archive = scratch_.Path() + (row.shell ? L"shell" : L"gui") + (row.stubPresent ? L"" : L"-nostub") + L".zip";
        SfxBuildRequest request;
        // Takes off the four characters of ".zip" and puts ".exe" in their place.
        request.target = archive.substr(0, archive.size() - 4) + L".exe";
        request.title = L"Setup";
        // The second folder is not made, so the compress can succeed while the step after it finds
        // no stub.
        request.stubFolder = row.stubPresent ? scratch_.Path() : scratch_.Path() + L"nowhere\\";
        mode_.PushCommandKind(kShellCompress);
        ResultWord result = 0;
        // Cleared for each row, so that back() further down is a result of this row's job.
        mode_.jobResults.clear();
        const std::size_t linesBefore = LogLines().size();
        if (row.shell) {
            Context::CmdModify compress;
            // The command is given the address of the request, which has to outlive the job. The
            // request is set before the start so that the later step is known from the beginning.
            compress.SetSfxRequest(&request);
            ASSERT_EQ(1u, compress.StartCompress(Compress(archive)));
            ASSERT_EQ(1u, AddPaths(compress, {source}));
            result = Dispatch(compress);
            compress.Finish();
        } else {
            GUI::CmdModify compress;
            compress.SetSfxRequest(&request);
            ASSERT_EQ(1u, compress.StartCompress(Compress(archive)));
            ASSERT_EQ(1u, AddPaths(compress, {source}));
            result = Dispatch(compress);
            compress.Finish();
        }
        mode_.PopCommandKind(kShellCompress);
        if (!row.stubPresent) {
            // Here the failure of the build becomes the result of the whole compress. The
            // conversion command behaves differently, as its own test shows.
            EXPECT_FALSE(Base::IsSuccess(result));
            EXPECT_FALSE(Exists(request.target));
            const std::vector<ActivityLog*> lines = LogLines();
            ASSERT_GT(lines.size(), linesBefore);
            bool named = false;
            // Starts at the count taken before the job, so that entries of earlier rows cannot
            // satisfy the check.
            for (std::size_t index = linesBefore; index < lines.size(); ++index)
                named = named || (lines[index]->GetText() == request.target && lines[index]->result == result);
            EXPECT_TRUE(named) << "an entry names the target";
            // Asserted because back() on an empty vector is undefined.
            ASSERT_FALSE(mode_.jobResults.empty());
            EXPECT_EQ(4, mode_.jobResults.back().jobType);
            EXPECT_EQ(result, mode_.jobResults.back().result);
            continue;
        }
        EXPECT_EQ(1u, result);
        // The request sets just the title, so the block is expected with empty texts and both
        // switches off.
        const std::vector<std::uint8_t> block = MakeSfx::BuildInfoBlock(L"Setup", L"", L"", false, false);
        const std::string written = Bytes(request.target);
        // Asserted before the cuts below: substr throws when its start lies beyond the end, as it
        // would for a missing program that reads as an empty string.
        ASSERT_GT(written.size(), stub.size() + block.size());
        EXPECT_EQ(stub + std::string(block.begin(), block.end()), written.substr(0, stub.size() + block.size()));
        // In the main window's case the bytes behind stub and block must equal the archive that
        // was kept. In the shell's case the archive is gone, so an empty string is compared with
        // what Bytes gives for a missing file.
        EXPECT_EQ(row.shell ? std::string() : Bytes(archive), row.shell ? Bytes(archive) : written.substr(stub.size() + block.size()));
        EXPECT_EQ(!row.shell, Exists(archive)) << "the shell keeps only the program";
    }
}

TEST_F(ModeCommandChecks, TheSelfExtractorCommandReturnsTheBuildsFailure)
{
    ASSERT_EQ(1u, Open(folder_ + L"plain.zip"));
    SfxBuildRequest request;
    request.target = scratch_.Path() + L"conv.exe";
    // The build fails for want of a stub, but the conversion before it runs to its end.
    request.stubFolder = scratch_.Path() + L"nowhere\\";
    GUI::CmdSfx command;
    command.SetSfxRequest(&request);
    CmdSfxBase::Request conversion;
    conversion.sourcePath = folder_ + L"plain.zip";
    conversion.targetPath = scratch_.Path() + L"conv.kob";
    conversion.formatIndex = FormatIndex(L"KOB");
    ASSERT_EQ(1u, command.Start(conversion));
    const ResultWord answer = Dispatch(command);
    command.Finish();
    // Success of the command therefore does not mean that a program exists. A caller has to read
    // request.result for that.
    EXPECT_EQ(1u, answer) << "the command keeps the conversion's result";
    EXPECT_FALSE(Base::IsSuccess(request.result));
    EXPECT_FALSE(Exists(request.target));
    EXPECT_FALSE(Exists(conversion.targetPath)) << "the KOB copy the build read goes with the failure";
}

// Names of the files in the folder, sorted.
std::vector<std::wstring> FilesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found {};
    // The folder has to end in a backslash, because the star is put directly behind it.
    HANDLE search = ::FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        // Leaves out subfolders, and with them the entries "." and "..".
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    // The system promises no order, and the callers compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

// A split self-extractor made as the main window makes it: the open ZIP is
// converted to a temporary KOB in 64 KiB volumes beside the target, whose
// first volume becomes the program.
TEST_F(ModeCommandChecks, ASplitSelfExtractorOfARealConversionTakesTheTargetsName)
{
    const std::string stub = "STUB" + std::string(1000, 's');
    WriteBytes(scratch_.Path() + MakeSfx::StubFileName(), stub);
    const std::vector<std::uint8_t> block = MakeSfx::BuildInfoBlock(L"Setup", L"", L"", false, false);
    struct Row {
        const wchar_t* shot;   // null: no file of the target's name exists
        int button;            // 0 rename, 1 overwrite, -1 cancel
        ResultWord result;
        const wchar_t* base;   // the name the program and the volumes take
    };
    // The first row has no file in the way and so no dialog. In the others the old program is
    // there first, and the question has to be answered.
    const Row rows[] = {
        {nullptr, 0, 1, L"setup"},
        {L"mode-sfx-real-replace-cancel", -1, Result::Cancelled, nullptr},
        {L"mode-sfx-real-replace-rename", 0, 1, L"setup (2)"},
        {L"mode-sfx-real-replace-overwrite", 1, 1, L"setup"},
    };
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.shot ? row.shot : L"no existing target")));
        // A folder for each row, real1 to real4, so that leftovers of one answer cannot pass for
        // the result of the next.
        const std::wstring output = scratch_.Path() + L"real" + std::to_wstring(++number) + L"\\";
        ::CreateDirectoryW(output.c_str(), nullptr);
        if (row.shot)
            WriteBytes(output + L"setup.vol1.exe", "old program");
        ASSERT_EQ(1u, Open(folder_ + L"big.zip"));
        // The names of the previous row's volumes would otherwise still be listed when this build
        // places its own.
        archives_.ClearVolumeNames();
        SfxBuildRequest request;
        request.target = output + L"setup.exe";
        request.title = L"Setup";
        request.stubFolder = scratch_.Path();
        // The same size is given to the conversion as splitSize below: one cuts the volumes, the
        // other tells the build to expect them.
        request.volumeSize = 65536;
        mode_.PushCommandKind(kCommandMakeSfx);
        ResultWord result = 0;
        // Kept in a lambda because the first row runs it alone and the others run it beside a
        // driver thread.
        const auto run = [&] {
            GUI::CmdSfx command;
            command.SetSfxRequest(&request);
            CmdSfxBase::Request conversion;
            conversion.sourcePath = folder_ + L"big.zip";
            conversion.targetPath = output + L"mk4F2A.kob";
            conversion.formatIndex = FormatIndex(L"KOB");
            conversion.splitSize = 65536;
            // A return leaves just this lambda, so the failure is recorded first. The checks
            // behind it then see a result of 0.
            if (command.Start(conversion) != 1u) {
                ADD_FAILURE() << "the conversion does not start";
                return;
            }
            // Registers the first volume before the job runs, as PrepareVolumes does for the
            // builds above.
            archives_.SetVolumeName(-1, command.GetText());
            Dispatch(command);
            // The value of Dispatch is not used, since it is the conversion's result. The outcome
            // of the build, including a Cancel, is in the request.
            result = request.result;
            command.Finish();
        };
        if (!row.shot) {
            run();
        } else {
            // The replace question comes while the task window shows the
            // conversion; the driver answers it.
            promptsDriven_ = true;
            std::thread driver([&] {
                // The task window and the progress window are open during the job and count as
                // dialogs too. They are left out of the search, which WithDialog cannot do.
                const std::vector<HWND> progress {mode_.GetProcessingDialog()->GetSafeHwnd(),
                                                  mode_.GetSimpleProgressDialog()->GetSafeHwnd()};
                const HWND dialog = DialogTest::WaitForOtherDialog(progress, 30000);
                if (!dialog) {
                    ADD_FAILURE() << "no replace question";
                    return;
                }
                DialogTest::Photograph(dialog, row.shot);
                if (row.button == -1) {
                    ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                    return;
                }
                ::SendMessageW(::GetDlgItem(dialog, IDC_SRP_RENAME), BM_SETCHECK, row.button == 0 ? BST_CHECKED : 0, 0);
                ::SendMessageW(::GetDlgItem(dialog, IDC_SRP_OVERWRITE), BM_SETCHECK,
                               row.button == 1 ? BST_CHECKED : 0, 0);
                ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
            });
            run();
            // The driver is joined before the flag is cleared, so the prompts have an owner for as
            // long as the job can raise them.
            driver.join();
            promptsDriven_ = false;
        }
        mode_.PopCommandKind(kCommandMakeSfx);
        EXPECT_EQ(row.result, result);
        const std::vector<std::wstring> files = FilesIn(output);
        if (!row.base) {
            // The converted archive and its volumes are gone; the user's file stays.
            EXPECT_EQ(std::vector<std::wstring> {L"setup.vol1.exe"}, files);
            EXPECT_TRUE(SameBytes("old program", Bytes(output + L"setup.vol1.exe")));
            continue;
        }
        // The first row also holds button 0 but shows no question, so the shot has to be checked
        // too.
        const bool renamed = row.shot && row.button == 0;
        const std::wstring program = output + row.base + L".vol1.exe";
        EXPECT_EQ(program, request.target);
        const std::string written = Bytes(program);
        ASSERT_GT(written.size(), stub.size() + block.size()) << testing::PrintToString(files);
        EXPECT_EQ(stub + std::string(block.begin(), block.end()), written.substr(0, stub.size() + block.size()));
        // The program holds the first volume; the next ones lie beside it
        // under the target's name, nothing of the temporary archive is left.
        std::uint64_t total = written.size() - stub.size() - block.size();
        std::size_t volumes = 0;
        for (const std::wstring& name : files) {
            // Skips the program, which was counted already, and in the rename case the user's old
            // file, which is no part of the new set.
            if (output + name == program || (renamed && name == L"setup.vol1.exe"))
                continue;
            // The name has to begin with the base and a dot. A volume left under the temporary
            // name mk4F2A would fail here.
            EXPECT_EQ(0u, name.rfind(std::wstring(row.base) + L".", 0)) << testing::PrintToString(name);
            EXPECT_LE(Bytes(output + name).size(), 65536u);
            total += Bytes(output + name).size();
            ++volumes;
        }
        EXPECT_GE(volumes, 2u) << testing::PrintToString(files);
        // Two volumes of 65536 bytes hold at most 131072, so a total above 150000 needs a third
        // one. A lost volume would show in this sum.
        EXPECT_GT(total, 150000u) << "the volumes hold the whole archive";
        if (renamed) {
            EXPECT_TRUE(SameBytes("old program", Bytes(output + L"setup.vol1.exe")));
        }
    }
}

TEST_F(ModeCommandChecks, TheShellAddPutsOneFolderAtTheRoot)
{
    const std::wstring sources = scratch_.Path() + L"sources\\";
    // The empty name comes first and makes the sources folder itself. CreateDirectoryW makes one
    // level at a time, so a parent has to stand before its child.
    for (const wchar_t* folder : {L"", L"one", L"one\\deep", L"two", L"empty"})
        ::CreateDirectoryW((sources + folder).c_str(), nullptr);
    WriteBytes(sources + L"one\\x.txt", "x");
    WriteBytes(sources + L"one\\deep\\y.txt", "y");
    WriteBytes(sources + L"two\\z.txt", "z");
    WriteBytes(sources + L"plain.txt", "p");
    struct Row {
        std::vector<std::wstring> paths;
        std::vector<std::wstring> expected;
    };
    // A single folder gives up its own name and its contents lie at the root. With two folders
    // each keeps its name, since their files could otherwise collide. An empty folder has no
    // contents to show for it, so it is stored itself.
    const Row rows[] = {
        // Folders that hold files are not stored as entries of their own.
        {{sources + L"one"}, {L"x.txt", L"deep\\y.txt"}},
        {{sources + L"one", sources + L"two"}, {L"one\\x.txt", L"one\\deep\\y.txt", L"two\\z.txt"}},
        {{sources + L"empty"}, {L"empty\\"}},
        {{sources + L"plain.txt"}, {L"plain.txt"}},
    };
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.paths));
        Context::CmdModify compress;
        // The job is not dispatched: the test looks at the list of entries and then cancels the
        // command.
        ASSERT_EQ(1u, compress.StartCompress(Compress(scratch_.Path() + L"add" + std::to_wstring(++number) + L".zip")));
        EXPECT_EQ(1u, AddPaths(compress, row.paths));
        std::vector<std::wstring> names = EntryNames(compress.GetWorkSpace());
        std::vector<std::wstring> expected = row.expected;
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        // Folder entries may be stored with or without their backslash.
        for (std::wstring& name : names)
            if (!name.empty() && name.back() != L'\\' && (::GetFileAttributesW((sources + name).c_str()) & FILE_ATTRIBUTE_DIRECTORY) &&
                Exists(sources + name))
                name += L'\\';
        EXPECT_EQ(expected, names);
        compress.Cancel();
    }
    Context::CmdModify stopped;
    ASSERT_EQ(1u, stopped.StartCompress(Compress(scratch_.Path() + L"stopped.zip")));
    stopped.Cancel();
    // The command was cancelled before the adder starts, so the adder must notice that and hand
    // the code back instead of adding the files.
    EXPECT_EQ(Result::Cancelled, AddPaths(stopped, {sources + L"one", sources + L"two"}));
}

TEST_F(ModeCommandChecks, TheOpenFindsWhetherEverythingLiesInOneTopFolder)
{
    struct Row {
        const wchar_t* archive;
        std::uint32_t flag;
        const wchar_t* common;
    };
    const Row rows[] = {
        {L"proj.zip", 1, L"proj"},
        {L"mixed.zip", 0, L""},
        {L"folder.zip", 1, L"proj"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.archive)));
        auto* device = new ContextArchiveDevice;
        device->SetArchivePath((folder_ + row.archive).c_str());
        archives_.SetCurrentArchivePath(folder_ + row.archive);
        Context::CmdOpen open(device);
        // The flag works both ways. Set to 1 it asks the open to examine the entries, and
        // afterwards it holds the answer: it stays 1 for one common top folder and turns 0 for
        // mixed.zip.
        open.checkFlag = 1;
        EXPECT_EQ(1u, CommandTest::RunCommand(archives_, open));
        open.Finish();
        // Hands the device over, so it is not deleted here, and leaves this archive current. The
        // part after the loop uses the work space of the last one.
        archives_.SetCurrentArchiveDevice(device);
        EXPECT_EQ(row.flag, open.checkFlag);
        EXPECT_EQ(row.common, open.commonTopFolder);
    }

    // A stopped open examines nothing more.
    Context::CmdOpen stopped;
    stopped.checkFlag = 1;
    // The bound list is that of folder.zip, whose entries share the folder proj. An examination
    // would therefore fill commonTopFolder, and an empty text proves that none took place.
    stopped.BindEntryList(archives_.GetCurrentWorkSpace()->GetFileList());
    srnd::PhaseEndRecord end {srnd::kPhaseOpen, Result::Cancelled};
    // The end of the open phase is reported by hand, because a real job could not be stopped at a
    // fixed moment.
    stopped.OnJobResult(&end);
    EXPECT_EQ(1u, stopped.checkFlag);
    EXPECT_TRUE(stopped.commonTopFolder.empty());
}

// The context carries the address of the vector that takes the names. The answer is 1 for the
// first 99 names and 0 from the hundredth on, which the small archive here does not reach.
ResultWord Collect(std::uintptr_t context, const Common::Helper::FileInfo& entry)
{
    auto* names = reinterpret_cast<std::vector<std::wstring>*>(context);
    names->push_back(entry.GetPath() ? entry.GetPath() : L"");
    return names->size() >= 100 ? 0 : 1;
}

ResultWord StopAtOnce(std::uintptr_t context, const Common::Helper::FileInfo& entry)
{
    // The entry is noted before the failure is returned, so the number of names tells how many
    // entries were visited.
    Collect(context, entry);
    return 0x1000200;
}

TEST_F(ModeCommandChecks, NodeWalksVisitTheEntriesBelowAFolderInListOrder)
{
    ASSERT_EQ(1u, Open(folder_ + L"docs.zip"));
    ArchiveNameSpace root;
    ASSERT_TRUE(Base::IsSuccess(root.SetArchive(archives_.GetCurrentWorkSpace()->GetFileList(), L"docs.zip")));
    // The node belongs to root, so it is not deleted here and must not be used after root is gone.
    BaseNameSpace* docs = root.FindChild(L"docs");
    ASSERT_NE(nullptr, docs);
    std::vector<std::wstring> names;
    EXPECT_EQ(1u, VisitNodeEntries(docs, reinterpret_cast<std::uintptr_t>(&names), &Collect));
    EXPECT_EQ((std::vector<std::wstring> {L"docs\\a.txt", L"docs\\sub\\b.txt"}), names);

    names.clear();
    // The walk hands the callback's code back unchanged, so a caller can tell its own stop from
    // other failures.
    EXPECT_EQ(0x1000200u, VisitNodeEntries(docs, reinterpret_cast<std::uintptr_t>(&names), &StopAtOnce));
    EXPECT_EQ(1u, names.size()) << "the first failure ends the walk";

    names.clear();
    NameSpaceListItem folderRow(docs);
    EXPECT_EQ(1u, VisitRowEntries(&folderRow, reinterpret_cast<std::uintptr_t>(&names), &Collect));
    EXPECT_EQ(2u, names.size());
    VirtualListItem parentRow({}, -1);
    // The context is 0, which Collect would use as the address of a vector. The call therefore
    // also shows that the callback is not run for a row without a node.
    EXPECT_EQ(1280u, VisitRowEntries(&parentRow, 0, &Collect));
}

} // namespace
