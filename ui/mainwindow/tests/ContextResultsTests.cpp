// What the real Mekto.exe tells at the end of a shell-command request: the
// counts of its result page (skipped entries as skipped), the rows of its task
// log and their marks, the extraction history it records, and its exit code
// (0 done, 1 failed, 2 stopped by the user, 3 request refused), as Kestrix
// gives them. The archives are made by Python's zipfile; the requests are
// written as the shell extension writes them.

#include "ContextProgramRun.h"
#include "HistoryTestDatabase.h"

#include "platform/MessageFormatter.h"
#include "platform/ResourceText.h"
#include "platform/tests/HarnessHelpers.h"
#include "platform/tests/HostTools.h"
#include "platform/tests/ReadmeExitCodes.h"
#include "platform/tests/ScratchFolder.h"
#include "platform/tests/WindowTexts.h"
#include "resources/ContextIds.h"
#include "resources/DialogIds.h"
#include "resources/ExtractToIds.h"
#include "resources/ProcessingIds.h"
#include "resources/StringIds.h"
#include "vorlick/Request.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace MainWindowTest;
using MektoTest::HostPath;
using MektoTest::QueryRows;
using MektoTest::Rows;
using MektoTest::RunOnHost;
using MektoTest::ScratchFolder;

constexpr const wchar_t* kConfig = L"Software\\Quorbel\\Mekto\\Config";

// What Mekto.exe reads from the prefix for these runs, put back afterwards:
// the classic hand-off rather than Kestrix, no Explorer window, the result
// page kept, and the duplicate prompt's stored choice as the user left it.
class ProgramSettings {
public:
    ProgramSettings()
    {
        fast_.SetDword(0);
        openFolder_.SetDword(0);
        autoClose_.SetDword(0);
        doType_.SetDword(1);
        all_.SetDword(0);
    }

private:
    RestoredValue fast_ {kConfig, L"UseFastExtraction"};
    RestoredValue openFolder_ {kConfig, L"OpenFolderAfterExtract"};
    RestoredValue autoClose_ {kConfig, L"AutoCloseExtract"};
    RestoredValue doType_ {kConfig, L"ReplaceDialogDoType"};
    RestoredValue overwriteType_ {kConfig, L"ReplaceDialogOverwriteType"};
    RestoredValue all_ {kConfig, L"ReplaceDialogAll"};
    RestoredValue lastPath_ {kConfig, L"ExtractLastPath"};
};

// The started programs find their history database in a folder of the test:
// they inherit this process's %AppData%.
class HistoryFolder {
public:
    HistoryFolder()
    {
        ::GetEnvironmentVariableW(L"APPDATA", old_, MAX_PATH);
        ::CreateDirectoryW((folder_ / L"Quorbel").c_str(), nullptr);
        ::CreateDirectoryW((folder_ / L"Quorbel\\Mekto").c_str(), nullptr);
        database_ = MektoTest::CreateHistoryDatabase(folder_, L"Quorbel\\Mekto\\extraction_history.db");
        const std::wstring path = folder_.Path();
        ::SetEnvironmentVariableW(L"APPDATA", path.substr(0, path.size() - 1).c_str());
    }
    ~HistoryFolder() { ::SetEnvironmentVariableW(L"APPDATA", old_); }
    HistoryFolder(const HistoryFolder&) = delete;
    HistoryFolder& operator=(const HistoryFolder&) = delete;

    // ExtractedCount and ExtractedSize of each archive record, in order.
    Rows Extractions() const
    {
        return QueryRows(database_, "SELECT ExtractedCount, ExtractedSize FROM ExtractionInfo ORDER BY rowid");
    }
    std::size_t FileRows() const { return QueryRows(database_, "SELECT ExtractedFilePath FROM ExtractFilesInfo").size(); }

private:
    ScratchFolder folder_;
    std::wstring database_;
    wchar_t old_[MAX_PATH] {};
};

// The archives, made once per program in a folder of its own: each test runs
// as a program of its own, beside the others, and one making the archives
// while another reads them would hand it a half-written crc.zip.
const std::wstring& ArchiveFolder()
{
    static const ScratchFolder archives;
    static const std::wstring folder = [] {
        const std::wstring made = archives.Path();
        const MektoTest::HostRun run = RunOnHost(
            "python3 " + HostPath(std::wstring(MEKTO_SOURCE_DIR) + L"\\ui\\mainwindow\\tests\\make_result_archives.py") +
            " " + HostPath(made));
        EXPECT_EQ(0, run.exitCode) << run.output;
        return made;
    }();
    return folder;
}

// The first descendant window with the id that is visible, or null.
HWND VisibleDescendant(HWND root, int id)
{
    struct Search {
        int id;
        HWND found;
    } search {id, nullptr};
    ::EnumChildWindows(root, [](HWND child, LPARAM param) CALLBACK -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        if (::GetDlgCtrlID(child) == s->id && ::IsWindowVisible(child)) {
            s->found = child;
            return FALSE;
        }
        return TRUE;
    }, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The text of a tab of another process's tab control.
std::wstring TabTextOf(DWORD process, HWND tabs, int index)
{
    const HANDLE handle = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process);
    if (!handle)
        return {};
    constexpr SIZE_T kCharacters = 256;
    auto* remote = static_cast<BYTE*>(::VirtualAllocEx(handle, nullptr, sizeof(TCITEMW) + kCharacters * sizeof(wchar_t),
                                                       MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    std::wstring text;
    if (remote) {
        TCITEMW item {};
        item.mask = TCIF_TEXT;
        item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(TCITEMW));
        item.cchTextMax = static_cast<int>(kCharacters);
        std::vector<wchar_t> buffer(kCharacters, L'\0');
        if (::WriteProcessMemory(handle, remote, &item, sizeof item, nullptr) &&
            ::SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(remote)) &&
            ::ReadProcessMemory(handle, item.pszText, buffer.data(), (kCharacters - 1) * sizeof(wchar_t), nullptr))
            text = buffer.data();
        ::VirtualFreeEx(handle, remote, 0, MEM_RELEASE);
    }
    ::CloseHandle(handle);
    return text;
}

// One answer to the duplicate-file prompt: the radio chosen and whether it
// applies to all further duplicates.
struct Duplicate {
    int radio;
    bool all;
};

// What the user met, in the order met: "prompt", "page", "log", "offer",
// "chooser", "box".
struct Seen {
    std::vector<std::string> order;
    std::wstring resultLabel;
    std::wstring title; // the task window's title on its result page
    std::vector<std::wstring> tabs;
    std::vector<std::wstring> logRows;
    std::vector<int> logMarks; // each log row's image: 0 the tick, 1 the failure mark
    std::vector<std::wstring> failureRows;
    std::vector<std::wstring> boxes;
};

// Answers the program's windows as a user would until it ends: duplicates as
// listed, the task log and the result page read (photographed when a name is
// given) and closed, a repair offer and the extract-to chooser cancelled.
void DriveToTheEnd(DWORD process, Seen& seen, std::vector<Duplicate> duplicates, const wchar_t* pageShot,
                   const wchar_t* logShot)
{
    const HANDLE handle = ::OpenProcess(SYNCHRONIZE, FALSE, process);
    std::set<HWND> handled;
    std::size_t answered = 0;
    const std::wstring chooserTitle = Base::LoadResourceText(IDS_ET_TITLE);
    const DWORD start = ::GetTickCount();
    while (handle && ::WaitForSingleObject(handle, 100) == WAIT_TIMEOUT && ::GetTickCount() - start < 90000) {
        HWND window = FindDialogOf(process, [&](HWND w) { return !handled.count(w) && ::GetDlgItem(w, IDC_RPL_SKIP); });
        if (window && answered < duplicates.size()) {
            handled.insert(window);
            const Duplicate answer = duplicates[answered++];
            MektoTest::ClickButton(window, answer.radio);
            if (answer.all)
                MektoTest::ClickButton(window, IDC_RPL_APPLY_TO_ALL);
            seen.order.push_back("prompt");
            MektoTest::Click(window, IDOK);
            continue;
        }
        window = FindDialogOf(process, [&](HWND w) { return !handled.count(w) && ::GetDlgItem(w, IDC_OUT_LIST); });
        if (window) {
            handled.insert(window);
            const HWND list = ::GetDlgItem(window, IDC_OUT_LIST);
            MektoTest::WaitUntil([&] { return ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0; }, 5000);
            const int rows = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
            for (int row = 0; row < rows; ++row) {
                seen.logRows.push_back(ListRowTextOf(process, list, row));
                seen.logMarks.push_back(ListRowImageOf(process, list, row));
            }
            if (logShot)
                DialogTest::Photograph(window, logShot);
            seen.order.push_back("log");
            MektoTest::Click(window, IDOK);
            continue;
        }
        window = FindDialogOf(process, [&](HWND w) { return !handled.count(w) && ::GetDlgItem(w, IDC_MRP_LIST); });
        if (window) {
            handled.insert(window);
            seen.order.push_back("offer");
            MektoTest::Click(window, IDCANCEL);
            continue;
        }
        window = FindDialogOf(process, [&](HWND w) { return !handled.count(w) && MektoTest::TextOf(w) == chooserTitle; });
        if (window) {
            handled.insert(window);
            seen.order.push_back("chooser");
            MektoTest::Click(window, IDCANCEL);
            continue;
        }
        // A message box (the program's title as caption): its text is kept,
        // and it is answered.
        window = FindDialogOf(process, [&](HWND w) {
            return !handled.count(w) && MektoTest::TextOf(w) == DialogTest::AppTitle() && ::GetDlgItem(w, 0xFFFF);
        });
        if (window) {
            handled.insert(window);
            seen.boxes.push_back(MektoTest::MessageTextOf(window));
            seen.order.push_back("box");
            MektoTest::Click(window, ::GetDlgItem(window, IDOK) ? IDOK : IDCANCEL);
            continue;
        }
        window = FindFinishedProcessing(process);
        if (window && !handled.count(window)) {
            ::Sleep(500); // the page's texts are set right after it shows; an offer may follow it
            const HWND offer =
                FindDialogOf(process, [&](HWND w) { return !handled.count(w) && ::GetDlgItem(w, IDC_MRP_LIST); });
            if (offer)
                continue;
            handled.insert(window);
            seen.title = MektoTest::TextOf(window);
            for (const int id : {IDC_PRS_EXTRACT_RESULT, IDC_PRS_FAILURE_RESULT})
                if (const HWND label = VisibleDescendant(window, id))
                    seen.resultLabel = MektoTest::TextOf(label);
            if (const HWND tabs = VisibleDescendant(window, IDC_PRS_TABS))
                for (int index = 0; index < 3; ++index)
                    seen.tabs.push_back(TabTextOf(process, tabs, index));
            if (const HWND list = VisibleDescendant(window, IDC_PRS_FAILURE_LIST)) {
                const int rows = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
                for (int row = 0; row < rows; ++row)
                    seen.failureRows.push_back(ListRowTextOf(process, list, row));
            }
            if (pageShot)
                DialogTest::Photograph(window, pageShot);
            seen.order.push_back("page");
            ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(window, IDCANCEL)));
        }
    }
    if (handle)
        ::CloseHandle(handle);
}

struct Outcome {
    ContextRun run;
    Seen seen;
};

Outcome RunRequest(const std::wstring& arguments, std::vector<Duplicate> duplicates = {},
                   const wchar_t* pageShot = nullptr, const wchar_t* logShot = nullptr)
{
    Outcome outcome;
    ContextDriving driving;
    driving.timeoutMs = 120000;
    driving.driver = [&](DWORD process) { DriveToTheEnd(process, outcome.seen, duplicates, pageShot, logShot); };
    outcome.run = RunContextProgram(arguments, driving);
    return outcome;
}

std::wstring Request(const std::wstring& word, const std::wstring& base, const std::vector<std::wstring>& sources,
                     std::wstring* digest = nullptr)
{
    std::wstring name = Vorlick::MakeSectionName();
    EXPECT_TRUE(Vorlick::WriteContextSection(name, word, base, sources, {}, digest));
    return name;
}

std::wstring Text(UINT id)
{
    return Base::LoadResourceText(id);
}

std::wstring Joined(const std::vector<std::wstring>& rows)
{
    std::wstring text;
    for (const std::wstring& row : rows)
        text += row + L"\n";
    return text;
}

// A stop at the end of a cause never meets the comma or bracket that follows it.
void ExpectNoDoublePunctuation(const std::vector<std::wstring>& rows)
{
    for (const std::wstring& row : rows)
        for (const wchar_t* pair : {L".,", L".)", L"..", L",,"})
            EXPECT_EQ(std::wstring::npos, row.find(pair)) << "\"" << std::string(pair, pair + 2) << "\" in a row";
}

std::string Order(const Seen& seen)
{
    std::string text;
    for (const std::string& step : seen.order)
        text += step + " ";
    return text;
}


// The four entries of four.zip already in a folder of the scratch folder,
// each holding "old".
std::wstring FolderWithFourDuplicates(ScratchFolder& scratch, const wchar_t* name)
{
    const std::wstring folder = scratch / name;
    ::CreateDirectoryW(folder.c_str(), nullptr);
    for (const wchar_t* entry : {L"a.txt", L"b.txt", L"c.txt", L"d.txt"})
        scratch.WriteFile(std::wstring(name) + L"\\" + entry, "old");
    return folder;
}

// Duplicates skipped at the prompt are counted as skipped, not as extracted:
// the result page says so, the skipped rows carry no tick, the history
// records only what was written, and the program ends as done. Each way of
// skipping is an entry of its own: each starts Mekto.exe.
// All four exist: Skip with "Apply to All" at the first prompt.
TEST(ContextResults, Screenshot_SkippedDuplicatesAreCountedAsSkipped)
{
    const ProgramSettings settings;
    const HistoryFolder history;
    ScratchFolder scratch;
    const std::wstring folder = ArchiveFolder();

    const std::wstring all = FolderWithFourDuplicates(scratch, L"all");
    const Outcome outcome = RunRequest(L"/context " + Request(L"extract", all, {folder + L"four.zip"}),
                                       {{IDC_RPL_SKIP, true}}, L"context-result-skipped");
    EXPECT_TRUE(outcome.run.ended);
    EXPECT_EQ(0u, outcome.run.exitCode);
    EXPECT_EQ("prompt page ", Order(outcome.seen));
    EXPECT_EQ(FormatMessageArgs(Text(IDS_PRS_RESULT_WITH_SKIPPED).c_str(), 4, 0, 0, 4), outcome.seen.resultLabel);
    ASSERT_EQ(3u, outcome.seen.tabs.size());
    EXPECT_EQ(FormatMessageArgs(Text(IDS_PRS_FILES_COUNT).c_str(), 0), outcome.seen.tabs[0]) << "nothing was written";
    EXPECT_EQ("old", ScratchFolder::ReadFile(all + L"\\a.txt"));

    const Rows records = history.Extractions();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ((std::vector<std::string> {"0", "0"}), records[0]) << "an all-skipped run extracted nothing";
    EXPECT_EQ(0u, history.FileRows());
}

// Five entries, four exist: three skipped one by one, one overwritten.
TEST(ContextResults, SkippedDuplicatesBesideWrittenOnesAreCountedAsSkipped)
{
    const ProgramSettings settings;
    const HistoryFolder history;
    ScratchFolder scratch;
    const std::wstring folder = ArchiveFolder();

    const std::wstring some = FolderWithFourDuplicates(scratch, L"some");
    const Outcome outcome = RunRequest(L"/context " + Request(L"extract", some, {folder + L"five.zip"}),
                                       {{IDC_RPL_SKIP, false}, {IDC_RPL_SKIP, false}, {IDC_RPL_SKIP, false},
                                        {IDC_RPL_OVERWRITE, false}});
    EXPECT_EQ(0u, outcome.run.exitCode);
    EXPECT_EQ(FormatMessageArgs(Text(IDS_PRS_RESULT_WITH_SKIPPED).c_str(), 5, 2, 0, 3), outcome.seen.resultLabel);
    ASSERT_EQ(3u, outcome.seen.tabs.size());
    EXPECT_EQ(FormatMessageArgs(Text(IDS_PRS_FILES_COUNT).c_str(), 2), outcome.seen.tabs[0]);
    // d.txt (13 bytes) was overwritten and e.txt (14 bytes) is new.
    EXPECT_EQ(std::string(13, 'd'), ScratchFolder::ReadFile(some + L"\\d.txt"));

    const Rows records = history.Extractions();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ((std::vector<std::string> {"2", "27"}), records[0]);
    EXPECT_EQ(2u, history.FileRows());
}

// The exit code of each way a request ends, with what the user was shown:
// an entry each, as each starts Mekto.exe.
class ContextEnding : public ::testing::Test {
protected:
    const ProgramSettings settings_;
    const HistoryFolder history_;
    ScratchFolder scratch_;
    const std::wstring folder_ = ArchiveFolder();
};

TEST_F(ContextEnding, DoneEndsWith0)
{
    const Outcome outcome = RunRequest(L"/context " + Request(L"extract", scratch_ / L"done", {folder_ + L"four.zip"}));
    EXPECT_EQ(0u, outcome.run.exitCode);
    EXPECT_EQ(FormatMessageArgs(Text(IDS_PRS_RESULT).c_str(), 4, 4, 0), outcome.seen.resultLabel);
    ASSERT_EQ(3u, outcome.seen.tabs.size());
    EXPECT_EQ(FormatMessageArgs(Text(IDS_PRS_BREAKDOWN_COUNT).c_str(), 4), outcome.seen.tabs[1])
        << "the breakdown counts its entry rows";
    EXPECT_EQ(L"100% four.zip - " + DialogTest::AppTitle(), outcome.seen.title);
    const Rows records = history_.Extractions();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ((std::vector<std::string> {"4", "46"}), records[0]);
}

// A CRC error in one entry of three: failed; the page counts it, the
// history records the two files written.
TEST_F(ContextEnding, Screenshot_ACrcErrorEndsWith1)
{
    const Outcome outcome = RunRequest(L"/context " + Request(L"extract", scratch_ / L"crc", {folder_ + L"crc.zip"}),
                                       {}, L"context-result-crc");
    EXPECT_EQ(1u, outcome.run.exitCode);
    EXPECT_EQ(FormatMessageArgs(Text(IDS_PRS_RESULT_WITH_FAILURES).c_str(), 3, 2, 1), outcome.seen.resultLabel);
    EXPECT_EQ(Text(IDS_PRS_TITLE_FAILED) + L" crc.zip - " + DialogTest::AppTitle(), outcome.seen.title)
        << "the title tells the task failed";
    const Rows records = history_.Extractions();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ((std::vector<std::string> {"2", "350"}), records[0]) << "only what was written is recorded";
}

// A missing archive: failed, and the log says the file is not there.
TEST_F(ContextEnding, AMissingArchiveEndsWith1)
{
    const Outcome outcome =
        RunRequest(L"/context " + Request(L"extract", scratch_ / L"missing", {scratch_ / L"nothere.zip"}));
    EXPECT_EQ(1u, outcome.run.exitCode);
    // "Cannot find the file." (0x01000200), not "Access Denied" (0x01000500).
    EXPECT_NE(std::wstring::npos, Joined(outcome.seen.logRows).find(L"0x01000200")) << Joined(outcome.seen.logRows);
    EXPECT_EQ(std::wstring::npos, Joined(outcome.seen.logRows).find(L"0x01000500")) << Joined(outcome.seen.logRows);
    // The cause in words, its stop dropped before the code: "(Cannot find
    // the file, 0x01000200)"; the long path keeps both ends.
    // The Korean text ends in a stop and a space.
    std::wstring cause = Text(IDS_FILE_NOT_FOUND);
    while (!cause.empty() && (cause.back() == L' ' || cause.back() == L'.'))
        cause.pop_back();
    EXPECT_NE(std::wstring::npos, Joined(outcome.seen.logRows).find(L"(" + cause + L", 0x01000200)"))
        << Joined(outcome.seen.logRows);
    ExpectNoDoublePunctuation(outcome.seen.logRows);
}

// A request changed after it was written: refused, and the log says so.
TEST_F(ContextEnding, Screenshot_AChangedRequestIsRefusedWith3)
{
    std::wstring digest;
    const std::wstring changed = Request(L"extract", scratch_ / L"changed", {folder_ + L"four.zip"}, &digest);
    RegSetKeyValueW(HKEY_CURRENT_USER, (std::wstring(L"Software\\Quorbel\\Mekto\\Context\\") + changed).c_str(),
                    L"BaseDirectory", REG_SZ, L"C:\\", 8);
    const Outcome outcome = RunRequest(L"/context " + changed + L" /digest=" + digest, {}, nullptr,
                                       L"context-result-refused");
    EXPECT_EQ(3u, outcome.run.exitCode);
    ASSERT_EQ(1u, outcome.seen.logRows.size());
    EXPECT_NE(std::wstring::npos, outcome.seen.logRows[0].find(Text(IDS_CONTEXT_REQUEST_REFUSED)))
        << outcome.seen.logRows[0];
    EXPECT_EQ(::GetFileAttributesW((scratch_ / L"changed").c_str()), INVALID_FILE_ATTRIBUTES);
}

// No request at all: refused, and the log says it could not be read.
TEST_F(ContextEnding, NoRequestIsRefusedWith3)
{
    const Outcome outcome = RunRequest(L"/context 20000101000000000");
    EXPECT_EQ(3u, outcome.run.exitCode);
    ASSERT_EQ(1u, outcome.seen.logRows.size());
    EXPECT_NE(std::wstring::npos, outcome.seen.logRows[0].find(Text(IDS_CONTEXT_REQUEST_UNREADABLE)))
        << outcome.seen.logRows[0];
}

// The user cancels the extract-to chooser: stopped.
TEST_F(ContextEnding, ACancelledChooserEndsWith2)
{
    const Outcome outcome =
        RunRequest(L"/context " + Request(L"extractmekto", scratch_.Path(), {folder_ + L"four.zip"}));
    EXPECT_EQ("chooser ", Order(outcome.seen));
    EXPECT_EQ(2u, outcome.run.exitCode);
}

// A compression whose archive cannot be made (its folder is a file): failed.
TEST_F(ContextEnding, AnArchiveThatCannotBeMadeEndsWith1)
{
    scratch_.WriteFile(L"file", "x");
    const Outcome outcome =
        RunRequest(L"/context " + Request(L"compress", scratch_ / L"file\\x.zip", {folder_ + L"four.zip"}));
    EXPECT_EQ(1u, outcome.run.exitCode) << Order(outcome.seen);
}

// Each code of the README's exit-code table is the one Mekto.exe gives in a
// request that ends that way, and the table's words name that ending.
TEST(ContextResults, TheReadmesExitCodesAreTheProgramsOwn)
{
    const ProgramSettings settings;
    const HistoryFolder history;
    ScratchFolder scratch;
    const std::wstring folder = ArchiveFolder();
    // A request is read once: each is written when its case runs.
    const std::map<int, std::function<std::wstring()>> requests {
        {0, [&] { return L"/context " + Request(L"extract", scratch / L"done", {folder + L"four.zip"}); }},
        {1, [&] { return L"/context " + Request(L"extract", scratch / L"missing", {scratch / L"nothere.zip"}); }},
        {2, [&] { return L"/context " + Request(L"extractmekto", scratch.Path(), {folder + L"four.zip"}); }},
        {3, [] { return std::wstring(L"/context 20000101000000000"); }},
    };
    MektoTest::ExpectReadmeExitCodes({{0, "done"}, {1, "failed"}, {2, "stopped"}, {3, "refused"}}, [&](int code) {
        return static_cast<long>(RunRequest(requests.at(code)()).run.exitCode);
    });
}

// A long archive path in the rows of the result is shortened in the middle
// with an ellipsis, keeping the drive and the file name: ".." would read as
// steps up to parent folders.
TEST(ContextResults, ALongArchivePathIsShortenedWithAnEllipsisInTheMiddle)
{
    const ProgramSettings settings;
    ScratchFolder scratch;
    const std::wstring archive =
        scratch / L"a folder whose name is long\\and another folder below it\\nothere.zip";
    const Outcome outcome = RunRequest(L"/context " + Request(L"extract", scratch / L"out", {archive}));
    EXPECT_EQ(1u, outcome.run.exitCode);
    std::vector<std::wstring> rows = outcome.seen.logRows;
    rows.insert(rows.end(), outcome.seen.failureRows.begin(), outcome.seen.failureRows.end());
    int named = 0;
    for (const std::wstring& row : rows) {
        if (row.find(L"nothere.zip") == std::wstring::npos)
            continue;
        ++named;
        SCOPED_TRACE(std::string(row.begin(), row.end()));
        EXPECT_EQ(0u, row.find(archive.substr(0, 3))) << "the row starts with the drive";
        EXPECT_NE(std::wstring::npos, row.find(L"\u2026\\nothere.zip"));
        EXPECT_EQ(std::wstring::npos, row.find(L".."));
        EXPECT_EQ(std::wstring::npos, row.find(archive)) << "the whole path is too long for a row";
    }
    EXPECT_GE(named, 1) << Joined(rows);
}

// The MKT*.tmp names of a folder.
std::vector<std::wstring> TemporariesIn(const std::wstring& folder)
{
    return MektoTest::NamesMatching(folder + L"\\MKT*.tmp");
}

// Adding to an archive another program holds open fails: the program ends
// as failed, its log names the archive, the archive stays byte for byte as
// it was and no temporary file is left beside it or in the temporary folder.
// Held without any sharing the archive cannot even be read; held for reading
// only it can be read but not replaced.
TEST(ContextResults, AddingToAnArchiveAnotherProgramHoldsFailsAndLeavesNothingBehind)
{
    const ProgramSettings settings;
    ScratchFolder scratch;
    const std::wstring added = scratch.WriteFile(L"added.txt", "added\n");
    wchar_t temporary[MAX_PATH + 1] {};
    ::GetTempPathW(MAX_PATH + 1, temporary);
    const std::vector<std::wstring> temporaryBefore = TemporariesIn(temporary);

    struct Holding {
        const wchar_t* name;
        DWORD share;
    };
    for (const Holding holding : {Holding {L"no sharing", 0}, Holding {L"read sharing", FILE_SHARE_READ}}) {
        SCOPED_TRACE(holding.name);
        const std::wstring folder = scratch / (holding.share ? L"read" : L"none");
        ::CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring archive = folder + L"\\four.zip";
        ASSERT_TRUE(::CopyFileW((ArchiveFolder() + L"four.zip").c_str(), archive.c_str(), FALSE));
        const std::string before = ScratchFolder::ReadFile(archive);

        const HANDLE held = ::CreateFileW(archive.c_str(), GENERIC_READ, holding.share, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        const Outcome outcome = RunRequest(L"/context " + Request(L"add", archive, {added}));
        ::CloseHandle(held);

        EXPECT_TRUE(outcome.run.ended);
        EXPECT_EQ(1u, outcome.run.exitCode) << Order(outcome.seen);
        const std::wstring told = Joined(outcome.seen.logRows) + Joined(outcome.seen.failureRows) +
                                 Joined(outcome.seen.boxes) + outcome.seen.resultLabel;
        // "Another process is using the file." with the archive's name.
        EXPECT_NE(std::wstring::npos, told.find(L"four.zip (")) << Order(outcome.seen) << told;
        EXPECT_NE(std::wstring::npos, told.find(L"0x01000600")) << Order(outcome.seen) << told;
        EXPECT_EQ(before, ScratchFolder::ReadFile(archive));
        EXPECT_TRUE(TemporariesIn(folder).empty());
        EXPECT_TRUE(TemporariesIn(scratch.Path()).empty()) << "nor beside the added file";
        EXPECT_EQ(temporaryBefore, TemporariesIn(temporary));
    }
}

// A test that finds damage shows what failed and why before it offers the
// repair, and the program ends as failed.
TEST(ContextResults, ATestThatFindsDamageShowsItsFailuresBeforeTheRepairOffer)
{
    const ProgramSettings settings;
    ScratchFolder scratch;
    const std::wstring damaged = scratch / L"crc.zip";
    ASSERT_TRUE(::CopyFileW((ArchiveFolder() + L"crc.zip").c_str(), damaged.c_str(), FALSE));
    const Outcome outcome = RunRequest(L"/context " + Request(L"test", scratch.Path(), {damaged}));
    EXPECT_EQ("log offer ", Order(outcome.seen));
    EXPECT_EQ(1u, outcome.run.exitCode);
    const std::wstring rows = Joined(outcome.seen.logRows);
    EXPECT_NE(std::wstring::npos, rows.find(L"bad.txt")) << rows;
    EXPECT_EQ(std::wstring::npos, rows.find(L"good1.txt (")) << rows;
    // Only the sound entries carry the tick; the failed test's heading, the
    // damaged entry and the archive carry the failure mark.
    ASSERT_EQ(outcome.seen.logRows.size(), outcome.seen.logMarks.size());
    int failureMarks = 0;
    for (size_t row = 0; row < outcome.seen.logRows.size(); ++row) {
        const std::wstring& text = outcome.seen.logRows[row];
        const bool sound = text == L"good1.txt" || text == L"good2.txt";
        EXPECT_EQ(sound ? 0 : 1, outcome.seen.logMarks[row]) << std::string(text.begin(), text.end());
        failureMarks += sound ? 0 : 1;
    }
    EXPECT_GE(failureMarks, 3) << rows;
    ExpectNoDoublePunctuation(outcome.seen.logRows);
}


// The frame of the shell-command mode (its window carries the taskbar button)
// of the process, or null.
HWND ContextFrameOf(DWORD process)
{
    struct Search {
        DWORD process;
        HWND found;
    } search {process, nullptr};
    ::EnumWindows([](HWND window, LPARAM param) CALLBACK -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        wchar_t className[16] {};
        ::GetClassNameW(window, className, 16);
        if (owner != s->process || !::IsWindowVisible(window) || wcscmp(className, L"#32770") == 0 ||
            !(::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYERED))
            return TRUE;
        s->found = window;
        return FALSE;
    }, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Closing the program's window from the taskbar while one of its dialogs
// waits (the extract-to chooser, the duplicate prompt in the middle of an
// extraction, the result page) leaves that dialog and the program running:
// the program then ends as the dialog's answer says, instead of crashing on
// a window it still uses. Each dialog is an entry of its own.
enum class WaitingDialog { Chooser, DuplicatePrompt, ResultPage };

// The entry's name ends in the dialog's name.
void PrintTo(WaitingDialog dialog, std::ostream* out)
{
    switch (dialog) {
    case WaitingDialog::Chooser:
        *out << "TheChooser";
        return;
    case WaitingDialog::DuplicatePrompt:
        *out << "TheDuplicatePrompt";
        return;
    case WaitingDialog::ResultPage:
        *out << "TheResultPage";
        return;
    }
}

class ClosingTheTaskbarWindow : public ::testing::TestWithParam<WaitingDialog> {};

TEST_P(ClosingTheTaskbarWindow, WhileADialogWaitsLeavesTheProgramRunning)
{
    const ProgramSettings settings;
    ScratchFolder scratch;
    const std::wstring folder = ArchiveFolder();

    const std::wstring chooserTitle = Text(IDS_ET_TITLE);
    struct Case {
        std::wstring request;
        std::function<HWND(DWORD)> waiting;  // the dialog that waits, once shown
        std::function<void(HWND)> answer;    // the user's answer to it (none: the run closes the result page)
        DWORD exitCode;
    };
    Case c;
    switch (GetParam()) {
    case WaitingDialog::Chooser:
        c = {Request(L"extractmekto", scratch.Path(), {folder + L"four.zip"}),
             [&](DWORD process) {
                 return FindDialogOf(process, [&](HWND w) { return MektoTest::TextOf(w) == chooserTitle; });
             },
             [](HWND chooser) { MektoTest::Click(chooser, IDCANCEL); }, 2};
        break;
    case WaitingDialog::DuplicatePrompt:
        // The files of four.zip already there: its extraction asks about each.
        c = {Request(L"extract", FolderWithFourDuplicates(scratch, L"dup"), {folder + L"four.zip"}),
             [](DWORD process) {
                 return FindDialogOf(process, [](HWND w) { return ::GetDlgItem(w, IDC_RPL_SKIP) != nullptr; });
             },
             [](HWND prompt) {
                 MektoTest::ClickButton(prompt, IDC_RPL_APPLY_TO_ALL);
                 MektoTest::Click(prompt, IDOK);
             },
             0};
        break;
    case WaitingDialog::ResultPage:
        c = {Request(L"extract", scratch / L"done", {folder + L"four.zip"}), FindFinishedProcessing, nullptr, 0};
        break;
    }
    bool closed = false;
    bool stillWaiting = false;
    ContextDriving driving;
    driving.timeoutMs = 60000;
    driving.driver = [&](DWORD process) {
        HWND dialog = nullptr;
        if (!MektoTest::WaitUntil([&] { return (dialog = c.waiting(process)) != nullptr; }, 30000))
            return;
        const HWND frame = ContextFrameOf(process);
        if (!frame)
            return;
        ::PostMessageW(frame, WM_CLOSE, 0, 0);
        closed = true;
        const HANDLE handle = ::OpenProcess(SYNCHRONIZE, FALSE, process);
        stillWaiting = handle && ::WaitForSingleObject(handle, 1500) == WAIT_TIMEOUT && ::IsWindow(dialog) &&
                       ::IsWindowVisible(dialog) && ::IsWindow(frame);
        if (handle)
            ::CloseHandle(handle);
        if (stillWaiting && c.answer)
            c.answer(dialog);
    };
    const ContextRun run = RunContextProgram(L"/context " + c.request, driving);
    ASSERT_TRUE(closed) << "the dialog and the frame were shown";
    EXPECT_TRUE(stillWaiting) << "the program and its dialog outlived the close";
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(c.exitCode, run.exitCode);
}

INSTANTIATE_TEST_SUITE_P(ContextResults, ClosingTheTaskbarWindow,
                         ::testing::Values(WaitingDialog::Chooser, WaitingDialog::DuplicatePrompt,
                                           WaitingDialog::ResultPage));

} // namespace
