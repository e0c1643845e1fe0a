// Kestrix.exe stopped by its user, driven through Win32 as a user would drive
// it: the view's Pause and Cancel buttons, the stop question's answers and the
// title bar's Close. Screenshots go to test-data/kestrix-end-to-end/shots.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "KestrixProcess.h"
#include "KestrixRequest.h"
#include "commands/SqliteDatabase.h"
#include "kestrix/frontend/CommandLineOptions.h"
#include "kestrix/frontend/KestrixSettings.h"
#include "platform/tests/HarnessHelpers.h"
#include "platform/tests/ReadmeExitCodes.h"
#include "resources/kestrix/DialogIds.h"
#include "resources/kestrix/ViewIds.h"

namespace {

using MektoTest::AllTexts;
using MektoTest::IsDialog;
using MektoTest::IsDialogWith;
using KestrixTest::Kestrix;
using MektoTest::WaitUntilGone;
using MektoTest::WindowText;

std::wstring DataFolder()
{
    return KestrixTest::FixtureFolder(L"kestrix-end-to-end");
}

// A picture of the screen into test-data/kestrix-end-to-end/shots.
void Screenshot(const std::wstring& name, HWND window)
{
    MektoTest::Screenshot(DataFolder() + L"shots", name, window);
}

struct ChildSearch {
    int id;
    HWND found;
};

BOOL CALLBACK AcceptChildWithId(HWND child, LPARAM parameter)
{
    auto* search = reinterpret_cast<ChildSearch*>(parameter);
    if (::GetDlgCtrlID(child) != search->id)
        return TRUE;
    search->found = child;
    return FALSE;
}

// A descendant control of the window by its id, at any depth.
HWND FindControl(HWND window, int id)
{
    ChildSearch search {id, nullptr};
    ::EnumChildWindows(window, &AcceptChildWithId, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A click on one of the view's buttons, as the button reports it.
void Click(HWND button)
{
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(::GetParent(button), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED),
                          reinterpret_cast<LPARAM>(button), SMTO_BLOCK, 5000, &ignored);
}

// Where the progress bar stands.
LRESULT ProgressOf(HWND frame)
{
    DWORD_PTR position = 0;
    ::SendMessageTimeoutW(FindControl(frame, IDC_KXV_PROGRESS), PBM_GETPOS, 0, 0, SMTO_BLOCK, 5000, &position);
    return static_cast<LRESULT>(position);
}

// The stop question the view's Cancel asks, answered.
void AnswerStopQuestion(Kestrix& kestrix, HWND view, int answer, const wchar_t* shot)
{
    ::PostMessageW(view, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    HWND question = kestrix.WaitForWindow([](HWND window) { return IsDialogWith(window, IDNO); });
    ASSERT_NE(question, nullptr) << "no stop question";
    Screenshot(shot, question);
    ::PostMessageW(question, WM_COMMAND, answer, 0);
    WaitUntilGone(question);
}

// One long job (half a gigabyte of zeros, then two archives the stop keeps it
// from): paused, the stop question answered No, restarted, paused again and
// the question answered Yes; the title bar's Close refused until the result
// page, which counts the archives never reached.
TEST(KestrixStoppingTest, PauseCancelNoStaysPausedAndPauseCancelYesEndsTheJob)
{
    const std::wstring out = DataFolder() + L"out-pause";
    Kestrix kestrix(L"--extract \"--destination=" + out + L"\" --openfolder=0 \"" + DataFolder() + L"big.zip\" \"" +
                    DataFolder() + L"results\\x.tar.gz\" \"" + DataFolder() + L"answers\\parts.zip.001\"");
    ASSERT_TRUE(kestrix.Started());
    HWND frame = kestrix.WaitForWindow(
        [](HWND window) { return WindowText(window).find(L" big.zip(1/3)- Mekto") != std::wstring::npos; });
    ASSERT_NE(frame, nullptr) << "no progress window";
    HWND pause = FindControl(frame, IDC_KXV_PAUSE);
    HWND restart = FindControl(frame, IDC_KXV_RESTART);
    ASSERT_NE(pause, nullptr);
    ASSERT_NE(restart, nullptr);
    HWND view = ::GetParent(pause);

    Click(pause);
    ASSERT_TRUE(::IsWindowVisible(restart));
    ASSERT_FALSE(::IsWindowVisible(pause));
    // The job had not finished before the pause (else the test proves nothing).
    ASSERT_EQ(AllTexts(frame).find(L" success / "), std::wstring::npos) << AllTexts(frame);
    Screenshot(L"stop-1-paused", frame);

    // The title bar's Close (and Alt+F4) is refused while the job runs. (The
    // system menu's state cannot be read from another process under Wine.)
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(frame, WM_SYSCOMMAND, SC_CLOSE, 0, SMTO_BLOCK, 5000, &ignored);
    ::SendMessageTimeoutW(frame, WM_CLOSE, 0, 0, SMTO_BLOCK, 5000, &ignored);
    EXPECT_TRUE(::IsWindow(frame));
    EXPECT_TRUE(kestrix.Running());

    AnswerStopQuestion(kestrix, view, IDNO, L"stop-2-question-no");
    // Still paused: the progress stands still and the Restart button stays.
    const LRESULT before = ProgressOf(frame);
    const std::wstring title = WindowText(frame);
    ::Sleep(700);
    EXPECT_EQ(ProgressOf(frame), before);
    EXPECT_EQ(WindowText(frame), title);
    EXPECT_TRUE(::IsWindowVisible(restart));
    EXPECT_EQ(AllTexts(frame).find(L" success / "), std::wstring::npos) << AllTexts(frame);
    EXPECT_TRUE(kestrix.Running());
    Screenshot(L"stop-3-still-paused", frame);

    // Restart lets it run on: the progress moves.
    Click(restart);
    EXPECT_TRUE(::IsWindowVisible(pause));
    bool moved = false;
    for (int attempt = 0; attempt < 500 && !moved; ++attempt) {
        moved = ProgressOf(frame) > before;
        ::Sleep(20);
    }
    EXPECT_TRUE(moved) << "no progress after Restart";
    Click(pause);
    ASSERT_EQ(AllTexts(frame).find(L" success / "), std::wstring::npos) << "the job ended before the second pause";

    AnswerStopQuestion(kestrix, view, IDYES, L"stop-4-question-yes");
    HWND result = kestrix.WaitForWindow(
        [](HWND window) { return AllTexts(window).find(L" success / ") != std::wstring::npos; });
    ASSERT_NE(result, nullptr) << "the cancelled job never reached its result page";
    Screenshot(L"stop-5-result", result);
    const std::wstring texts = AllTexts(result);
    EXPECT_NE(texts.find(L"Total 1 (0 success / 1 failed), 2 archives never reached"), std::wstring::npos) << texts;
    // Nothing was extracted: no offer to delete the archive.
    HWND deleteButton = FindControl(result, IDC_KXV_DELETE);
    EXPECT_TRUE(deleteButton == nullptr || !::IsWindowVisible(deleteButton));
    // On the result page the title bar's Close closes the window; the exit
    // code tells a script the job was stopped.
    ::PostMessageW(result, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(kestrix.WaitForExit(), 2);
}

// The job as the shell extension hands it over, with a password prompt the
// user cancels: that archive ends and the next two run (a two-stage .tar.gz, a
// conflict answered with the free name). The host then checks the trees and
// the history rows (make-end-to-end-fixtures.py check).
TEST(KestrixEndToEndTest, ARequestWhoseFirstArchiveHasItsPasswordPromptCancelled)
{
    const std::wstring folder = DataFolder() + L"request\\";
    // The output folder as the user had it before the job, whatever an
    // earlier run left there: only the readme the archived one meets.
    MektoTest::RemoveTree(folder + L"out");
    ASSERT_GT(::SHCreateDirectoryExW(nullptr, (folder + L"out\\plain").c_str(), nullptr), -1);
    {
        const char readme[] = "the readme that was there before\n";
        HANDLE file = ::CreateFileW((folder + L"out\\plain\\readme.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        EXPECT_TRUE(::WriteFile(file, readme, sizeof readme - 1, &written, nullptr));
        ::CloseHandle(file);
    }
    ::DeleteFileW((folder + L"history-after.db").c_str());
    std::wstring database;
    ASSERT_NO_FATAL_FAILURE(KestrixTest::PlaceHistoryDatabase(folder, database));
    std::wstring name;
    ASSERT_NO_FATAL_FAILURE(KestrixTest::WriteThreeArchiveRequest(folder, name));

    Kestrix kestrix(std::wstring(L"--extract --section=") + name);
    ASSERT_TRUE(kestrix.Started());
    HWND password = kestrix.WaitForWindow([](HWND window) { return IsDialogWith(window, 10005); });
    ASSERT_NE(password, nullptr) << "no password prompt";
    HWND frame = ::GetWindow(password, GW_OWNER);
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(WindowText(frame).find(L" enc.zip(1/3)- Mekto"), std::wstring::npos) << WindowText(frame);
    Screenshot(L"request-1-password", password);
    ::PostMessageW(password, WM_COMMAND, IDCANCEL, 0);
    WaitUntilGone(password);

    HWND conflict = kestrix.WaitForWindow([](HWND window) { return IsDialogWith(window, 10038); });
    ASSERT_NE(conflict, nullptr) << "no conflict question";
    EXPECT_NE(WindowText(::GetDlgItem(conflict, 10038)).find(L"readme (2).txt"), std::wstring::npos);
    Screenshot(L"request-2-conflict", conflict);
    KestrixTest::AnswerConflictWithFreeName(conflict);

    HWND result = kestrix.WaitForWindow(
        [](HWND window) { return AllTexts(window).find(L" success / ") != std::wstring::npos; });
    ASSERT_NE(result, nullptr) << "no result page";
    Screenshot(L"request-3-result", result);
    const std::wstring texts = AllTexts(result);
    // The two files of enc.zip failed as cancelled, also one whose worker
    // had not reached it when the prompt was cancelled; its folder was made,
    // unless the cancel came before its worker got there. The four items of
    // x.tar and the two of plain.zip succeeded. The .gz stage's x.tar is an
    // intermediate and has no row.
    EXPECT_TRUE(texts.find(L"Total 9 (7 success / 2 failed)") != std::wstring::npos ||
                texts.find(L"Total 9 (6 success / 3 failed)") != std::wstring::npos)
        << texts;
    // A job that left an archive unextracted offers no Delete.
    HWND deleteButton = FindControl(result, IDC_KXV_DELETE);
    EXPECT_TRUE(deleteButton == nullptr || !::IsWindowVisible(deleteButton));
    ::PostMessageW(result, WM_SYSCOMMAND, SC_CLOSE, 0);
    // The user cancelled a question: a script that started the job can tell
    // that apart from a failure.
    EXPECT_EQ(kestrix.WaitForExit(), 2);

    KestrixTest::ExpectRequestCleared(name, folder + L"out");
    // The process's temporary folder of the two-stage .tar is gone with it.
    EXPECT_EQ(::GetFileAttributesW(kestrix.TempFolder().c_str()), INVALID_FILE_ATTRIBUTES) << kestrix.TempFolder();
    EXPECT_TRUE(::CopyFileW(database.c_str(), (folder + L"history-after.db").c_str(), FALSE));
}

// A file a started Kestrix writes its standard output to.
class OutputFile {
public:
    explicit OutputFile(const std::wstring& path) : path_(path)
    {
        SECURITY_ATTRIBUTES inherit {sizeof(inherit), nullptr, TRUE};
        handle_ = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~OutputFile()
    {
        if (handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    HANDLE Handle() const { return handle_ == INVALID_HANDLE_VALUE ? nullptr : handle_; }

    // What was written so far, read as UTF-8.
    std::wstring Text() const
    {
        HANDLE file = ::CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return {};
        std::string bytes(1 << 20, '\0');
        DWORD read = 0;
        ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
        ::CloseHandle(file);
        std::wstring text(read, L'\0');
        const int length = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(read), text.data(),
                                                 static_cast<int>(text.size()));
        text.resize(length > 0 ? static_cast<size_t>(length) : 0);
        return text;
    }

private:
    std::wstring path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

bool HasLine(const std::wstring& text, const std::wstring& line)
{
    return (L"\r\n" + text).find(L"\r\n" + line + L"\r\n") != std::wstring::npos;
}

// The result rows Kestrix wrote to its output: (text, item) for each line
// "<text>\t<item>".
std::vector<std::pair<std::wstring, std::wstring>> RowsOf(const std::wstring& output)
{
    std::vector<std::pair<std::wstring, std::wstring>> rows;
    for (std::size_t at = 0; at < output.size();) {
        std::size_t end = output.find(L"\r\n", at);
        if (end == std::wstring::npos)
            end = output.size();
        const std::wstring line = output.substr(at, end - at);
        at = end + 2;
        const std::size_t tab = line.rfind(L'\t');
        if (tab != std::wstring::npos)
            rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return rows;
}

// Two split sets made by Debian's 7z -v extract from their first volumes to
// what 7z x gives, with no joined archive left (make-end-to-end-fixtures.py
// check-split compares the trees); a set with its middle volume missing fails.
TEST(KestrixSplitSetTest, SevenZipAndZipSetsExtractFromTheirFirstVolumesAndAMissingVolumeFails)
{
    const std::wstring folder = DataFolder() + L"split\\";
    {
        OutputFile output(folder + L"out.txt");
        Kestrix kestrix(L"--extract \"--destination=" + folder + L"out\" --openfolder=0 --showresult=0 \"" + folder +
                            L"s7.7z.001\" \"" + folder + L"sz.zip.001\"",
                        KestrixTest::ProgramFolder(), L"Kestrix.exe", output.Handle());
        ASSERT_TRUE(kestrix.Started());
        EXPECT_EQ(kestrix.WaitForExit(), 0);
        const std::wstring text = output.Text();
        // Two folders and six files in each set; the joined archives have no row.
        EXPECT_TRUE(HasLine(text, L"Total 16 (16 success / 0 failed)")) << text;
        EXPECT_EQ(text.find(L".7z\r\n"), std::wstring::npos) << text;
        EXPECT_EQ(text.find(L".zip\r\n"), std::wstring::npos) << text;
    }
    OutputFile output(folder + L"missing.txt");
    Kestrix kestrix(L"--extract \"--destination=" + folder + L"out-missing\" --openfolder=0 --showresult=0 \"" +
                        folder + L"missing\\m.7z.001\"",
                    KestrixTest::ProgramFolder(), L"Kestrix.exe", output.Handle());
    ASSERT_TRUE(kestrix.Started());
    EXPECT_EQ(kestrix.WaitForExit(), 1);
    const std::wstring text = output.Text();
    EXPECT_NE(text.find(L" (0 success / "), std::wstring::npos) << text;
    EXPECT_EQ(text.find(L"0 failed)"), std::wstring::npos) << text;
}

// Kestrix killed while it writes a 512 MiB entry: nothing at the target's
// name looks complete, since the file takes that name only once it is whole.
TEST(KestrixKillTest, AFileCutShortByAKillNeverHasTheTargetsNameAndSize)
{
    const std::wstring out = DataFolder() + L"out-kill";
    Kestrix kestrix(L"--extract \"--destination=" + out + L"\" --openfolder=0 \"" + DataFolder() + L"big.zip\"");
    ASSERT_TRUE(kestrix.Started());
    const std::wstring partials = out + L"\\big\\~kx*.partial";
    bool writing = false;
    for (int attempt = 0; attempt < 1500 && !writing && kestrix.Running(); ++attempt) {
        WIN32_FIND_DATAW data {};
        HANDLE find = ::FindFirstFileW(partials.c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            ::FindClose(find);
            writing = true;
        } else {
            ::Sleep(20);
        }
    }
    ASSERT_TRUE(writing) << "Kestrix never began writing the entry";
    ::TerminateProcess(kestrix.Process(), 9);
    ASSERT_EQ(::WaitForSingleObject(kestrix.Process(), 30000), WAIT_OBJECT_0);
    WIN32_FILE_ATTRIBUTE_DATA target {};
    if (::GetFileAttributesExW((out + L"\\big\\zeros.bin").c_str(), GetFileExInfoStandard, &target)) {
        const std::uint64_t size = (std::uint64_t(target.nFileSizeHigh) << 32) | target.nFileSizeLow;
        EXPECT_LT(size, 512ull * 1024 * 1024) << "a killed run left a file that looks complete";
    }
}

// Answers every question of a run until its result page shows: a conflict
// with Skip, a password with a wrong one. The result page, or null.
HWND AnswerUntilResultPage(Kestrix& kestrix)
{
    for (int round = 0; round < 60; ++round) {
        HWND window = kestrix.WaitForWindow([](HWND candidate) {
            return IsDialogWith(candidate, IDC_KX_PASSWORD) || IsDialogWith(candidate, IDC_KX_ACTION_SKIP) ||
                   AllTexts(candidate).find(L" success / ") != std::wstring::npos;
        });
        if (!window)
            return nullptr;
        if (IsDialogWith(window, IDC_KX_PASSWORD)) {
            ::SendMessageW(::GetDlgItem(window, IDC_KX_PASSWORD), WM_SETTEXT, 0,
                           reinterpret_cast<LPARAM>(L"not-the-password"));
            ::PostMessageW(window, WM_COMMAND, IDOK, 0);
            WaitUntilGone(window);
        } else if (IsDialogWith(window, IDC_KX_ACTION_SKIP)) {
            for (int id : {IDC_KX_ACTION_OVERWRITE, IDC_KX_ACTION_RENAME})
                ::SendMessageW(::GetDlgItem(window, id), BM_SETCHECK, BST_UNCHECKED, 0);
            ::SendMessageW(::GetDlgItem(window, IDC_KX_ACTION_SKIP), BM_SETCHECK, BST_CHECKED, 0);
            ::PostMessageW(window, WM_COMMAND, IDOK, 0);
            WaitUntilGone(window);
        } else {
            return window;
        }
    }
    return nullptr;
}

// One job with a conflict answered Skip, a name made safe, a two-stage .tar.gz
// and a wrong password, run in two orders: each row says what happened to its
// item, and the history (make-end-to-end-fixtures.py check-results) holds the
// same figures for each archive in both runs.
TEST(KestrixResultRowsTest, SkippedSafeNamedTwoStageAndWrongPasswordRowsInEitherOrder)
{
    const std::wstring folder = DataFolder() + L"results\\";
    // The installer's empty database, as the request test places it.
    std::wstring database;
    ASSERT_NO_FATAL_FAILURE(KestrixTest::PlaceHistoryDatabase(DataFolder() + L"request\\", database));
    const std::vector<std::vector<const wchar_t*>> orders = {
        {L"conflict.zip", L"hostile.zip", L"x.tar.gz", L"wrong.zip"},
        {L"wrong.zip", L"x.tar.gz", L"hostile.zip", L"conflict.zip"}};
    const wchar_t* const runs[] = {L"out-a", L"out-b"};
    for (size_t run = 0; run < orders.size(); ++run) {
        SCOPED_TRACE(run);
        std::wstring arguments = L"--extract \"--destination=" + folder + runs[run] + L"\" --openfolder=0";
        for (const wchar_t* archive : orders[run])
            arguments += L" \"" + folder + archive + L"\"";
        OutputFile output(folder + runs[run] + L".txt");
        Kestrix kestrix(arguments, KestrixTest::ProgramFolder(), L"Kestrix.exe", output.Handle());
        ASSERT_TRUE(kestrix.Started());
        HWND result = AnswerUntilResultPage(kestrix);
        ASSERT_NE(result, nullptr) << "no result page";
        Screenshot(std::wstring(L"results-") + runs[run], result);
        const std::wstring texts = AllTexts(result);
        // Four items of x.tar (two folders, two files), kept.txt and the safe
        // name succeeded; readme.txt was skipped; locked.txt failed.
        EXPECT_NE(texts.find(L"Total 8 (6 success / 1 failed / 1 skipped)"), std::wstring::npos) << texts;
        // The title counts the four archives named, the .tar of x.tar.gz not
        // among them.
        EXPECT_NE(WindowText(result).find(L"(4/4)- "), std::wstring::npos) << WindowText(result);
        const std::wstring rows = output.Text();
        EXPECT_TRUE(HasLine(rows, L"Skipped\treadme.txt")) << rows;
        EXPECT_TRUE(HasLine(rows, L"Succeeded\tkept.txt")) << rows;
        EXPECT_TRUE(HasLine(rows, L"Succeeded\tnotes_v2.txt")) << rows;
        // A tar's rows read as a zip's: "\" between the parts, no separator
        // after a folder's name.
        EXPECT_TRUE(HasLine(rows, L"Succeeded\tx\\deep\\beta.txt")) << rows;
        EXPECT_TRUE(HasLine(rows, L"Succeeded\tx\\deep")) << rows;
        for (const auto& row : RowsOf(rows))
            EXPECT_EQ(row.second.find(L'/'), std::wstring::npos) << rows;
        // The failure's line: the reason, then the item.
        const size_t wrong = rows.find(L"The password is incorrect.");
        ASSERT_NE(wrong, std::wstring::npos) << rows;
        const std::wstring line = rows.substr(wrong, rows.find(L"\r\n", wrong) - wrong);
        EXPECT_EQ(line.substr(line.find(L'\t')), L"\tlocked.txt") << rows;
        EXPECT_EQ(rows.find(L"x.tar\r\n"), std::wstring::npos) << rows;
        ::PostMessageW(result, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_EQ(kestrix.WaitForExit(), 1);
    }
    EXPECT_TRUE(::CopyFileW(database.c_str(), (folder + L"history-after.db").c_str(), FALSE));
}

// Started with no arguments at all, Kestrix opens its browse window.
TEST(KestrixStartTest, WithoutArgumentsTheBrowseWindowOpens)
{
    Kestrix kestrix(L"");
    ASSERT_TRUE(kestrix.Started());
    HWND window = kestrix.WaitForWindow([](HWND candidate) { return !IsDialog(candidate) && ::GetMenu(candidate); });
    ASSERT_NE(window, nullptr) << "no browse window";
    Screenshot(L"browse-no-arguments", window);
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(kestrix.WaitForExit(), 0);
}

} // namespace

namespace {

// The command line that extracts a fixture into a fresh `out`, the folder
// not opened afterwards.
std::wstring ExtractArguments(const std::wstring& fixture, const std::wstring& out)
{
    MektoTest::RemoveTree(out);
    return L"--extract \"--destination=" + out + L"\" --openfolder=0 \"" + DataFolder() + fixture + L"\"";
}

// The result page of a job, once the job reached it.
HWND WaitForResultPage(Kestrix& kestrix)
{
    return kestrix.WaitForWindow(
        [](HWND window) { return AllTexts(window).find(L" success / ") != std::wstring::npos; });
}

void ExpectNoDeleteButton(HWND result)
{
    HWND deleteButton = FindControl(result, IDC_KXV_DELETE);
    EXPECT_TRUE(deleteButton == nullptr || !::IsWindowVisible(deleteButton));
}

// Closes the result page; the program's exit code is 0 only when every item
// was extracted.
void CloseResultPage(Kestrix& kestrix, HWND result, int exitCode)
{
    ::PostMessageW(result, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(kestrix.WaitForExit(), exitCode);
}

std::string ReadWholeFile(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got)
        bytes.append(buffer, got);
    ::CloseHandle(file);
    return bytes;
}

// Every file below the folder: its name and its bytes.
void CollectFiles(const std::wstring& folder, std::vector<std::pair<std::wstring, std::string>>& files)
{
    std::vector<std::wstring> paths;
    KestrixTest::ListFiles(folder, L"", paths);
    for (const std::wstring& path : paths)
        files.emplace_back(path.substr(path.find_last_of(L'\\') + 1), ReadWholeFile(folder + L"\\" + path));
}

// What make-end-to-end-fixtures.py stored under the entry's name.
std::string ClashContent(const std::wstring& name)
{
    const std::string line = "entry '" + std::string(name.begin(), name.end()) + "'\n";
    std::string content;
    for (int i = 0; i < 4000; ++i)
        content += line;
    return content;
}

// The name as Windows keeps it, compared without case.
std::wstring WindowsKey(std::wstring name)
{
    while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
        name.pop_back();
    for (wchar_t& c : name)
        c = static_cast<wchar_t>(::towupper(c));
    return name;
}

enum ClashAnswer { kAnswerSkip, kAnswerRename, kAnswerOverwrite };

} // namespace

// The twenty-six pairs of clash.zip (names that differ only in letter case, or
// by a trailing dot or blank) extracted with several workers, twenty runs in a
// row, the clash answered once for all with skip, rename or overwrite in turn:
// each pair leaves the policy's files with the bytes of its entries, and the
// summary counts every skipped entry as not extracted.
class KestrixNameClashTest : public testing::TestWithParam<int> {};

TEST_P(KestrixNameClashTest, EachClashEndsAsTheAnswerSaysAndNothingIsLost)
{
    const int run = GetParam();
    const ClashAnswer answer = static_cast<ClashAnswer>(run % 3);
    const std::wstring out = DataFolder() + L"clash\\out-" + std::to_wstring(run);
    OutputFile output(out + L".txt");
    // The history of an overwrite run is read back: a fresh database for it.
    std::wstring database;
    if (answer == kAnswerOverwrite) {
        ASSERT_NO_FATAL_FAILURE(KestrixTest::PlaceHistoryDatabase(DataFolder() + L"request\\", database));
    }
    Kestrix kestrix(ExtractArguments(L"clash\\clash.zip", out), KestrixTest::ProgramFolder(), L"Kestrix.exe",
                    output.Handle());
    ASSERT_TRUE(kestrix.Started());

    HWND conflict = kestrix.WaitForWindow([](HWND window) { return IsDialogWith(window, IDC_KX_ACTION_RENAME); });
    ASSERT_NE(conflict, nullptr) << "no conflict question";
    if (run < 3)
        Screenshot(L"clash-question-" + std::to_wstring(run), conflict);
    const int choice = answer == kAnswerSkip     ? IDC_KX_ACTION_SKIP
                       : answer == kAnswerRename ? IDC_KX_ACTION_RENAME
                                                 : IDC_KX_ACTION_OVERWRITE;
    for (int button : {IDC_KX_ACTION_SKIP, IDC_KX_ACTION_OVERWRITE, IDC_KX_ACTION_RENAME})
        ::SendMessageW(::GetDlgItem(conflict, button), BM_SETCHECK, button == choice ? BST_CHECKED : BST_UNCHECKED, 0);
    ::SendMessageW(::GetDlgItem(conflict, IDC_KX_APPLY_TO_ALL), BM_SETCHECK, BST_CHECKED, 0);
    ::PostMessageW(conflict, WM_COMMAND, IDOK, 0);
    WaitUntilGone(conflict);

    HWND result = WaitForResultPage(kestrix);
    ASSERT_NE(result, nullptr) << "no result page";
    if (run < 3)
        Screenshot(L"clash-result-" + std::to_wstring(run), result);
    const std::wstring texts = AllTexts(result);
    // An item whose file a later one replaced did not keep its success.
    const wchar_t* summary = answer == kAnswerRename ? L"Total 52 (52 success / 0 failed)"
                                                     : L"Total 52 (26 success / 26 failed)";
    EXPECT_NE(texts.find(summary), std::wstring::npos) << texts;
    CloseResultPage(kestrix, result, answer == kAnswerRename ? 0 : 1);
    if (answer == kAnswerOverwrite) {
        // One history row per item: a replaced item's row says so, and the
        // archive counts only the files that are there.
        sqliteDatabase history;
        const int length = ::WideCharToMultiByte(CP_UTF8, 0, database.c_str(), -1, nullptr, 0, nullptr, nullptr);
        std::string path(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, database.c_str(), -1, path.data(), length, nullptr, nullptr);
        ASSERT_TRUE(history.Open(path));
        // Other programs of the run keep their history in the same prefix
        // beside this one: only the rows of this run's archive count.
        const auto mine = history.Query("SELECT ArchiveIndex FROM ExtractionInfo WHERE ExtractedDestination LIKE ?",
                                        {sqliteText(out + L"%")});
        ASSERT_TRUE(mine);
        const std::int64_t index = mine->GetInt64(0);
        const auto counts = history.Query(
            "SELECT COUNT(*), SUM(ExtractedResult = 0), SUM(ExtractedResult = ?) FROM ExtractFilesInfo "
            "WHERE ArchiveIndex = ?",
            {std::int64_t{static_cast<std::int32_t>(0xA053009F)}, index});
        ASSERT_TRUE(counts);
        EXPECT_EQ(counts->GetInt64(0), 52);
        EXPECT_EQ(counts->GetInt64(1), 26);
        EXPECT_EQ(counts->GetInt64(2), 26);
        const auto extracted = history.Query("SELECT ExtractedCount FROM ExtractionInfo WHERE ArchiveIndex = ?", {index});
        ASSERT_TRUE(extracted);
        EXPECT_EQ(extracted->GetInt64(0), 26);
    }

    std::vector<std::pair<std::wstring, std::string>> files;
    CollectFiles(out, files);
    EXPECT_EQ(files.size(), answer == kAnswerRename ? 52u : 26u);
    // Every row that says Succeeded names a file that is there; every other
    // row says what happened to its item.
    const std::wstring rows = output.Text();
    std::size_t succeeded = 0;
    std::size_t other = 0;
    for (const auto& [text, name] : RowsOf(rows)) {
        if (text == L"Succeeded") {
            ++succeeded;
            const bool there = std::any_of(files.begin(), files.end(), [&](const auto& file) {
                return WindowsKey(file.first) == WindowsKey(name);
            });
            EXPECT_TRUE(there) << "a row says Succeeded for a file that is not there: " << std::string(name.begin(), name.end());
        } else {
            ++other;
            const wchar_t* expected = answer == kAnswerSkip ? L"Skipped: " : L"Replaced: ";
            EXPECT_EQ(text.rfind(expected, 0), 0u) << std::string(text.begin(), text.end());
        }
    }
    EXPECT_EQ(succeeded, answer == kAnswerRename ? 52u : 26u) << std::string(rows.begin(), rows.end());
    EXPECT_EQ(other, answer == kAnswerRename ? 0u : 26u);
    const std::string listing = ReadWholeFile(DataFolder() + L"clash\\pairs.txt");
    std::size_t start = 0;
    int pairs = 0;
    while (start < listing.size()) {
        const std::size_t end = listing.find('\n', start);
        const std::string line = listing.substr(start, end - start);
        start = end == std::string::npos ? listing.size() : end + 1;
        const std::size_t bar = line.find('|');
        ASSERT_NE(bar, std::string::npos);
        const std::wstring first(line.begin(), line.begin() + std::ptrdiff_t(bar));
        const std::wstring second(line.begin() + std::ptrdiff_t(bar) + 1, line.end());
        SCOPED_TRACE(std::string(line));
        ++pairs;
        const std::string firstBytes = ClashContent(first);
        const std::string secondBytes = ClashContent(second);
        std::vector<std::pair<std::wstring, std::string>> mine;
        for (const auto& file : files) {
            if (file.second == firstBytes || file.second == secondBytes)
                mine.push_back(file);
        }
        bool atTheName = false;
        for (const auto& file : mine)
            atTheName = atTheName || WindowsKey(file.first) == WindowsKey(first);
        EXPECT_TRUE(atTheName) << "no file at the pair's name";
        if (answer == kAnswerRename) {
            ASSERT_EQ(mine.size(), 2u);
            EXPECT_NE(mine[0].second, mine[1].second) << "one entry written twice";
        } else {
            EXPECT_EQ(mine.size(), 1u);
        }
    }
    EXPECT_EQ(pairs, 26);
    MektoTest::RemoveTree(out);
}

INSTANTIATE_TEST_SUITE_P(TwentyRuns, KestrixNameClashTest, testing::Range(0, 20));

// Damaged archives: a ZIP cut inside an entry's data, one cut inside its
// directory, a TAR with four bytes inserted inside an entry's data. Each job
// ends with a failure row and no offer to delete the archive.
class KestrixDamagedArchiveTest : public testing::TestWithParam<const wchar_t*> {};

TEST_P(KestrixDamagedArchiveTest, FailsWithTheDamageAndOffersNoDelete)
{
    const std::wstring archive = GetParam();
    const std::wstring out = DataFolder() + L"damaged\\out-" + archive;
    Kestrix kestrix(ExtractArguments(L"damaged\\" + archive, out));
    HWND result = WaitForResultPage(kestrix);
    ASSERT_NE(result, nullptr) << "no result page";
    Screenshot(L"damaged-" + archive, result);
    const std::wstring texts = AllTexts(result);
    EXPECT_EQ(texts.find(L" / 0 failed)"), std::wstring::npos) << texts;
    ExpectNoDeleteButton(result);
    CloseResultPage(kestrix, result, 1);
    MektoTest::RemoveTree(out);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, KestrixDamagedArchiveTest,
                         testing::Values(L"cut-data.zip", L"cut-directory.zip", L"inserted.tar"));

// How many items of the Recycle Bin were deleted under the name.
int RecycledCount(const std::wstring& name)
{
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int count = 0;
    IShellFolder* desktop = nullptr;
    PIDLIST_ABSOLUTE location = nullptr;
    IShellFolder* bin = nullptr;
    IEnumIDList* items = nullptr;
    if (SUCCEEDED(::SHGetDesktopFolder(&desktop)) &&
        SUCCEEDED(::SHGetSpecialFolderLocation(nullptr, CSIDL_BITBUCKET, &location)) &&
        SUCCEEDED(desktop->BindToObject(location, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&bin))) &&
        bin->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, &items) == S_OK) {
        PITEMID_CHILD child = nullptr;
        while (items->Next(1, &child, nullptr) == S_OK) {
            STRRET text {};
            wchar_t* shown = nullptr;
            if (SUCCEEDED(bin->GetDisplayNameOf(child, SHGDN_INFOLDER, &text)) &&
                SUCCEEDED(::StrRetToStrW(&text, child, &shown)) && shown) {
                const std::wstring itemName = shown;
                if (itemName == name || itemName.rfind(name + L".", 0) == 0)
                    ++count;
                ::CoTaskMemFree(shown);
            }
            ::CoTaskMemFree(child);
        }
    }
    if (items)
        items->Release();
    if (bin)
        bin->Release();
    if (location)
        ::CoTaskMemFree(location);
    if (desktop)
        desktop->Release();
    if (SUCCEEDED(com))
        ::CoUninitialize();
    return count;
}

// xz streams: a single file, and tar archives inside (.tar.xz, .txz) through
// the same two stages as a .tar.gz. The files equal what xz and tar -xJf give.
// The inner .tar, a file of the job's own, is deleted for good: it never
// reaches the user's Recycle Bin.
class KestrixXzTest : public testing::TestWithParam<const wchar_t*> {};

TEST_P(KestrixXzTest, ExtractsWhatXzAndTarGive)
{
    const std::wstring archive = GetParam();
    const std::wstring out = DataFolder() + L"xz\\out-" + archive;
    const std::wstring inner = L"tree.tar";
    const int recycledBefore = RecycledCount(inner);
    Kestrix kestrix(ExtractArguments(L"xz\\" + archive, out));
    HWND result = WaitForResultPage(kestrix);
    ASSERT_NE(result, nullptr) << "no result page";
    const std::wstring texts = AllTexts(result);
    EXPECT_NE(texts.find(L" / 0 failed)"), std::wstring::npos) << texts;
    CloseResultPage(kestrix, result, 0);
    EXPECT_EQ(RecycledCount(inner), recycledBefore) << "the inner .tar went to the Recycle Bin";

    std::vector<std::pair<std::wstring, std::string>> got;
    std::vector<std::pair<std::wstring, std::string>> expected;
    CollectFiles(out, got);
    CollectFiles(DataFolder() + L"xz\\expect\\" + archive, expected);
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_FALSE(expected.empty());
    EXPECT_TRUE(got == expected) << got.size() << " files extracted, " << expected.size() << " expected";
    MektoTest::RemoveTree(out);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, KestrixXzTest, testing::Values(L"single.txt.xz", L"tree.tar.xz", L"tree.txz"));

namespace {

// The system's one-line text of a code, as the result rows show it.
std::wstring SystemText(HRESULT code)
{
    wchar_t text[300] = {};
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                          static_cast<DWORD>(code), 0, text, 300, nullptr);
    std::wstring line(text, length);
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r' || line.back() == L' '))
        line.pop_back();
    return line;
}

// A result row of `name` whose text begins with `text` (a failure's code may follow it).
bool HasRow(const std::wstring& rows, const std::wstring& text, const std::wstring& name)
{
    for (const auto& row : RowsOf(rows)) {
        if (row.first.rfind(text, 0) == 0 && row.second == name)
            return true;
    }
    return false;
}

} // namespace

// One archive a run, each answered with what became of it: the password of a
// 7z with encrypted names is asked once for the whole job, not once to find
// its format and again to extract it; wrong passwords and Cancel at that
// prompt, which comes before the window, say so and let the program end; a
// wrong password is never called a cancel or an unknown format; a damaged
// KOB is a damaged archive; the first volume of a split ZIP is the archive.
TEST(KestrixClearAnswersTest, EachArchiveSaysWhatBecameOfIt)
{
    const std::wstring folder = DataFolder() + L"answers\\";
    enum Ending { kResultRow, kMessage, kNothingMore };
    struct Case {
        const wchar_t* archive;
        std::vector<const wchar_t*> answers; // then a wrong password for every further prompt; null cancels
        int prompts;                         // the exact count, or -1 for at least one
        Ending ending;
        std::wstring text;                   // the text of the row or message that must be there
        std::wstring item;                   // and the row's item
        int exitCode;                        // of a job that reached its result page or ended by itself
    };
    const Case cases[] = {
        {L"headers.7z", {L"Secret-456"}, 1, kResultRow, L"Succeeded", L"inside.txt", 0},
        {L"data.7z", {L"Secret-456"}, 1, kResultRow, L"Succeeded", L"inside.txt", 0},
        // Names that need a password, asked before the window: a wrong one is
        // asked for again, three times in all, then says so and the program
        // ends as failed once the message is read; Cancel ends it as
        // cancelled, with nothing more.
        {L"headers.7z", {L"not-the-password", L"Secret-456"}, 2, kResultRow, L"Succeeded", L"inside.txt", 0},
        {L"headers.7z", {}, 3, kMessage, L"The password is incorrect.", L"", 1},
        {L"headers.7z", {nullptr}, 1, kNothingMore, L"", L"", 2},
        // 7z keeps no password check: the data's check fails, which damage
        // would make fail too.
        {L"data.7z", {}, 1, kResultRow, L"Wrong password, or damaged data.", L"inside.txt", 1},
        {L"aes.zip", {}, 3, kResultRow, L"The password is incorrect.", L"inside.txt", 1},
        {L"damaged.kob", {}, 0, kMessage, L"The archive is damaged", L"", 1},
        // Text under an archive's name: no reader knows it, nothing is extracted.
        {L"notes.zip", {}, 0, kMessage, L"The compression format is unknown.", L"", 1},
        {L"parts.zip.001", {}, 0, kResultRow, L"Succeeded", L"noise.bin", 0},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.archive) + L" run " + std::to_wstring(run));
        const std::wstring out = folder + L"out-" + std::to_wstring(run);
        MektoTest::RemoveTree(out);
        OutputFile output(folder + L"rows-" + std::to_wstring(run) + L".txt");
        Kestrix kestrix(L"--extract \"--destination=" + out + L"\" --openfolder=0 \"" + folder + c.archive + L"\"",
                        KestrixTest::ProgramFolder(), L"Kestrix.exe", output.Handle());
        ASSERT_TRUE(kestrix.Started());
        int prompts = 0;
        HWND end = nullptr;
        while (prompts < 20) {
            const std::wstring text = c.text;
            HWND window = kestrix.WaitForWindow([&](HWND candidate) {
                const std::wstring texts = AllTexts(candidate);
                return IsDialogWith(candidate, IDC_KX_PASSWORD) || texts.find(L" success / ") != std::wstring::npos ||
                       (IsDialog(candidate) && ::IsWindowVisible(candidate) && !text.empty() &&
                        texts.find(text) != std::wstring::npos);
            });
            if (!window || !IsDialogWith(window, IDC_KX_PASSWORD)) {
                end = window;
                break;
            }
            const std::size_t index = static_cast<std::size_t>(prompts++);
            const wchar_t* answer = index < c.answers.size() ? c.answers[index] : L"not-the-password";
            if (answer) {
                ::SendMessageW(::GetDlgItem(window, IDC_KX_PASSWORD), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(answer));
                ::PostMessageW(window, WM_COMMAND, IDOK, 0);
            } else {
                ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
            }
            WaitUntilGone(window);
        }
        if (c.prompts >= 0)
            EXPECT_EQ(prompts, c.prompts);
        else
            EXPECT_GE(prompts, 1);
        if (c.ending == kNothingMore) {
            EXPECT_EQ(end, nullptr) << WindowText(end);
            EXPECT_EQ(kestrix.WaitForExit(), c.exitCode);
        } else {
            ASSERT_NE(end, nullptr) << "no result page or message";
            if (run == 1 || run == 3 || run == 4 || run == 5 || run == 7)
                Screenshot(std::wstring(L"answers-") + std::to_wstring(run), end);
            if (c.ending == kMessage) {
                EXPECT_NE(AllTexts(end).find(c.text), std::wstring::npos) << AllTexts(end);
                ::PostMessageW(end, WM_COMMAND, IDOK, 0);
                EXPECT_EQ(kestrix.WaitForExit(), c.exitCode);
            } else {
                CloseResultPage(kestrix, end, c.exitCode);
                const std::wstring rows = output.Text();
                EXPECT_TRUE(HasRow(rows, c.text, c.item)) << rows;
                // A wrong password is never reported as a cancel.
                EXPECT_EQ(rows.find(SystemText(HRESULT_FROM_WIN32(ERROR_CANCELLED))), std::wstring::npos) << rows;
            }
        }
        // A split set's joined archive is never what comes out.
        std::vector<std::wstring> written;
        KestrixTest::ListFiles(out, L"", written);
        for (const std::wstring& name : written)
            EXPECT_EQ(name.find(L".zip"), std::wstring::npos) << std::string(name.begin(), name.end());
        MektoTest::RemoveTree(out);
        ++run;
    }
}

// Cancel at a question the job asks (an entry's password, an overwrite) is the
// user stopping the job: the program ends with 2, as a script expects of a
// stop, not with 1 as if the archive had failed.
TEST(KestrixExitCodeTest, ACancelledQuestionEndsAsStoppedByTheUser)
{
    struct Case {
        const wchar_t* archive;
        int questionControl;
    };
    const Case cases[] = {{L"answers\\aes.zip", IDC_KX_PASSWORD}, {L"clash\\clash.zip", IDC_KX_ACTION_RENAME}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const std::wstring out = DataFolder() + L"out-cancelled-question";
        Kestrix kestrix(ExtractArguments(c.archive, out));
        ASSERT_TRUE(kestrix.Started());
        const int control = c.questionControl;
        HWND question = kestrix.WaitForWindow([control](HWND window) { return IsDialogWith(window, control); });
        ASSERT_NE(question, nullptr) << "no question";
        ::PostMessageW(question, WM_COMMAND, IDCANCEL, 0);
        WaitUntilGone(question);
        HWND result = WaitForResultPage(kestrix);
        ASSERT_NE(result, nullptr) << "no result page";
        CloseResultPage(kestrix, result, 2);
        MektoTest::RemoveTree(out);
    }
}

// Each code of the README's exit-code table is the one Kestrix.exe gives in a
// run that ends that way, and the table's words name that ending: a split set
// extracted, a missing archive, a cancelled password question, an extraction
// that names no archive.
TEST(KestrixExitCodeTest, TheReadmesExitCodesAreTheProgramsOwn)
{
    const std::wstring out = DataFolder() + L"out-exit-codes";
    struct Case {
        std::wstring fixture; // the archive (none: no archive is named)
        int question;         // the control of a question that is cancelled (0: none)
    };
    const std::map<int, Case> cases {
        {0, {L"split\\s7.7z.001", 0}},
        {1, {L"no-such-archive.zip", 0}},
        {2, {L"answers\\aes.zip", IDC_KX_PASSWORD}},
        {3, {L"", 0}},
    };
    MektoTest::ExpectReadmeExitCodes({{0, "done"}, {1, "failed"}, {2, "stopped"}, {3, "refused"}}, [&](int code) {
        const Case& c = cases.at(code);
        Kestrix kestrix(c.fixture.empty() ? std::wstring(L"--extract")
                                          : ExtractArguments(c.fixture, out) + L" --showresult=0");
        if (!kestrix.Started())
            return -1L;
        // The question is cancelled; a message is read and answered.
        while (HWND dialog = kestrix.WaitForWindow([](HWND window) { return IsDialog(window); })) {
            ::PostMessageW(dialog, WM_COMMAND, c.question && ::GetDlgItem(dialog, c.question) ? IDCANCEL : IDOK, 0);
            WaitUntilGone(dialog);
        }
        const long exitCode = kestrix.WaitForExit();
        MektoTest::RemoveTree(out);
        return exitCode;
    });
}
