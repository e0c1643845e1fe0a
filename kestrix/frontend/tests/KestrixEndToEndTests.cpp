// Kestrix.exe stopped by its user, driven through Win32 as a user would drive
// it: the view's Pause and Cancel buttons, the stop question's answers and the
// title bar's Close. Screenshots go to test-data/kestrix-end-to-end/shots.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cwchar>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "KestrixProcess.h"
#include "KestrixRequest.h"
#include "kestrix/frontend/CommandLineOptions.h"
#include "kestrix/frontend/KestrixSettings.h"
#include "resources/kestrix/DialogIds.h"
#include "resources/kestrix/ViewIds.h"

namespace {

using KestrixTest::AllTexts;
using KestrixTest::IsDialog;
using KestrixTest::IsDialogWith;
using KestrixTest::Kestrix;
using KestrixTest::WaitUntilGone;
using KestrixTest::WindowText;

std::wstring DataFolder()
{
    return KestrixTest::FixtureFolder(L"kestrix-end-to-end");
}

// A picture of the screen into test-data/kestrix-end-to-end/shots.
void Screenshot(const std::wstring& name, HWND window)
{
    KestrixTest::Screenshot(DataFolder() + L"shots", name, window);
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

// One long job (half a gigabyte of zeros): paused, the stop question answered
// No, restarted, paused again and the question answered Yes; the title bar's
// Close refused until the result page.
TEST(KestrixStoppingTest, PauseCancelNoStaysPausedAndPauseCancelYesEndsTheJob)
{
    const std::wstring out = DataFolder() + L"out-pause";
    Kestrix kestrix(L"--extract \"--destination=" + out + L"\" --openfolder=0 \"" + DataFolder() + L"big.zip\"");
    ASSERT_TRUE(kestrix.Started());
    HWND frame = kestrix.WaitForWindow(
        [](HWND window) { return WindowText(window).find(L" big.zip(1/1)- Mekto") != std::wstring::npos; });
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
    EXPECT_NE(texts.find(L"Total 1 (0 success / 1 failed)"), std::wstring::npos) << texts;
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
    // Two files of enc.zip failed (its folder was made); the four items of
    // x.tar and the two of plain.zip succeeded. The .gz stage's x.tar is an
    // intermediate and has no row.
    EXPECT_NE(texts.find(L"Total 9 (7 success / 2 failed)"), std::wstring::npos) << texts;
    // A job that left an archive unextracted offers no Delete.
    HWND deleteButton = FindControl(result, IDC_KXV_DELETE);
    EXPECT_TRUE(deleteButton == nullptr || !::IsWindowVisible(deleteButton));
    ::PostMessageW(result, WM_SYSCOMMAND, SC_CLOSE, 0);
    // Items failed: a script that started the job can tell.
    EXPECT_EQ(kestrix.WaitForExit(), 1);

    KestrixTest::ExpectRequestCleared(name, folder + L"out");
    // The process's temporary folder of the two-stage .tar is gone with it.
    wchar_t temp[MAX_PATH] {};
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring own = std::wstring(temp) + L"Kestrix\\" + std::to_wstring(kestrix.Id());
    EXPECT_EQ(::GetFileAttributesW(own.c_str()), INVALID_FILE_ATTRIBUTES) << own;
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
                        KestrixTest::ProgramFolder(), output.Handle());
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
                    KestrixTest::ProgramFolder(), output.Handle());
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
        Kestrix kestrix(arguments, KestrixTest::ProgramFolder(), output.Handle());
        ASSERT_TRUE(kestrix.Started());
        HWND result = AnswerUntilResultPage(kestrix);
        ASSERT_NE(result, nullptr) << "no result page";
        Screenshot(std::wstring(L"results-") + runs[run], result);
        const std::wstring texts = AllTexts(result);
        // Four items of x.tar (two folders, two files), kept.txt and the safe
        // name succeeded; readme.txt was skipped; locked.txt failed.
        EXPECT_NE(texts.find(L"Total 8 (6 success / 1 failed / 1 skipped)"), std::wstring::npos) << texts;
        const std::wstring rows = output.Text();
        EXPECT_TRUE(HasLine(rows, L"Skipped\treadme.txt")) << rows;
        EXPECT_TRUE(HasLine(rows, L"Succeeded\tkept.txt")) << rows;
        EXPECT_TRUE(HasLine(rows, L"Succeeded\tnotes_v2.txt")) << rows;
        EXPECT_TRUE(HasLine(rows, L"Succeeded\tx\\deep\\beta.txt") || HasLine(rows, L"Succeeded\tx/deep/beta.txt"))
            << rows;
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
