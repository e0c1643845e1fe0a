// Kestrix.exe stopped by its user, driven through Win32 as a user would drive
// it: the view's Pause and Cancel buttons, the stop question's answers and the
// title bar's Close. Screenshots go to test-data/kestrix-end-to-end/shots.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <cwchar>
#include <functional>
#include <string>

#include "KestrixProcess.h"
#include "KestrixRequest.h"
#include "kestrix/frontend/CommandLineOptions.h"
#include "kestrix/frontend/KestrixSettings.h"
#include "resources/kestrix/ViewIds.h"

namespace {

using MektoTest::AllTexts;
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
    // On the result page the title bar's Close closes the window.
    ::PostMessageW(result, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(kestrix.WaitForExit(), 0);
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
    // Two files of enc.zip failed (its folder was made); the .gz stage's x.tar,
    // the four items of x.tar and the two of plain.zip succeeded.
    EXPECT_NE(texts.find(L"Total 10 (8 success / 2 failed)"), std::wstring::npos) << texts;
    // A job that left an archive unextracted offers no Delete.
    HWND deleteButton = FindControl(result, IDC_KXV_DELETE);
    EXPECT_TRUE(deleteButton == nullptr || !::IsWindowVisible(deleteButton));
    ::PostMessageW(result, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(kestrix.WaitForExit(), 0);

    KestrixTest::ExpectRequestCleared(name, folder + L"out");
    // The process's temporary folder of the two-stage .tar is gone with it.
    wchar_t temp[MAX_PATH] {};
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring own = std::wstring(temp) + L"Kestrix\\" + std::to_wstring(kestrix.Id());
    EXPECT_EQ(::GetFileAttributesW(own.c_str()), INVALID_FILE_ATTRIBUTES) << own;
    EXPECT_TRUE(::CopyFileW(database.c_str(), (folder + L"history-after.db").c_str(), FALSE));
}

} // namespace
