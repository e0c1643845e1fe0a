// Kestrix.exe started as a user or the shell extension starts it: what each
// start-up shows, read through Win32, with a screenshot of the screen at that
// moment in test-data/kestrix-window/shots.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "KestrixProcess.h"
#include "KestrixRequest.h"
#include "kestrix/frontend/CommandLineOptions.h"
#include "kestrix/frontend/KestrixSettings.h"

namespace {

using MektoTest::AllTexts;
using MektoTest::IsDialog;
using MektoTest::IsDialogWith;
using KestrixTest::Kestrix;
using KestrixTest::ProgramFolder;
using MektoTest::WaitUntilGone;
using MektoTest::WindowText;

std::wstring DataFolder()
{
    return KestrixTest::FixtureFolder(L"kestrix-window");
}

std::wstring LoadText(UINT id)
{
    const wchar_t* text = nullptr;
    const int length = ::LoadStringW(::GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

std::wstring SystemText(DWORD error)
{
    wchar_t text[512] {};
    ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, 512, nullptr);
    std::wstring message(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message;
}

bool IsFile(const std::wstring& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A picture of the screen into test-data/kestrix-window/shots, once the
// window (when given) has painted.
void Screenshot(const std::wstring& name, HWND window = nullptr)
{
    MektoTest::Screenshot(DataFolder() + L"shots", name, window);
}

// A registry value set for one test and removed again.
class ScopedDword {
public:
    ScopedDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD value) : root_(root), key_(key), name_(name)
    {
        ::RegSetKeyValueW(root, key, name, REG_DWORD, &value, sizeof(value));
    }
    ~ScopedDword() { ::RegDeleteKeyValueW(root_, key_.c_str(), name_.c_str()); }

private:
    HKEY root_;
    std::wstring key_;
    std::wstring name_;
};

// Reads the message box the process shows, screenshots it, and answers OK.
std::wstring TakeMessage(Kestrix& kestrix, const std::wstring& shot)
{
    HWND box = kestrix.WaitForWindow(&IsDialog);
    if (!box)
        return L"(no message)";
    Screenshot(shot, box);
    const std::wstring texts = AllTexts(box);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    return texts;
}

// A program folder like the real one without one of its files.
std::wstring ProgramFolderWithout(const wchar_t* missing)
{
    const std::wstring folder = DataFolder() + L"without-" + missing + L"\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    for (const wchar_t* file : {L"Kestrix.exe", L"7za.dll", L"VyAd.dll", L"VySTS.dll", L"VyUpdate.dll",
                                L"druss2_x86.dll", L"Services.ini"}) {
        const std::wstring target = folder + file;
        ::DeleteFileW(target.c_str());
        if (std::wstring(file) != missing)
            ::CopyFileW((ProgramFolder() + file).c_str(), target.c_str(), FALSE);
    }
    return folder;
}

std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

std::wstring ExtractArgumentsFor(const std::wstring& output, const std::wstring& archive,
                                 const std::wstring& extra = L"")
{
    return L"--extract " + Quoted(L"--destination=" + DataFolder() + output) + L" --openfolder=0 " + extra + L" " +
           Quoted(DataFolder() + archive);
}

std::wstring ExtractArguments(const std::wstring& output, const std::wstring& extra = L"")
{
    return ExtractArgumentsFor(output, L"a.zip", extra);
}

// The window of a job that ended on its result page.
bool IsResultPage(HWND window)
{
    return WindowText(window).rfind(L"100% a.zip(1/1)", 0) == 0 &&
           AllTexts(window).find(L" success / ") != std::wstring::npos;
}

// Closes the finished window through the view's Close button.
void CloseFinishedWindow(HWND frame)
{
    ::SendMessageW(frame, WM_USER + 44, 0, 0);
}

// (Started with no arguments at all, Kestrix opens its browse window:
// KestrixStartTest.) An extraction that names no archive is refused.
TEST(KestrixStartupTest, AnExtractionWithoutArchivesSaysTheCommandLineIsIncorrect)
{
    Kestrix kestrix(L"--extract");
    ASSERT_TRUE(kestrix.Started());
    const std::wstring texts = TakeMessage(kestrix, L"startup-no-archives");
    EXPECT_NE(texts.find(LoadText(132)), std::wstring::npos) << texts;
    EXPECT_EQ(kestrix.WaitForExit(), 3);
}

TEST(KestrixStartupTest, AMissingArchiveIsNamedWithTheSystemText)
{
    const std::wstring missing = DataFolder() + L"no-such-archive.zip";
    Kestrix kestrix(L"--extract " + Quoted(missing));
    ASSERT_TRUE(kestrix.Started());
    const std::wstring texts = TakeMessage(kestrix, L"startup-missing-archive");
    EXPECT_NE(texts.find(SystemText(ERROR_FILE_NOT_FOUND)), std::wstring::npos) << texts;
    EXPECT_NE(texts.find(L"no-such-archive.zip"), std::wstring::npos) << texts;
    // The request was sound; its archive failed.
    EXPECT_EQ(kestrix.WaitForExit(), 1);
}

TEST(KestrixStartupTest, TwoTextFilesAreAnUnknownFormat)
{
    Kestrix kestrix(L"--extract " + Quoted(DataFolder() + L"one.txt") + L" " + Quoted(DataFolder() + L"two.txt"));
    ASSERT_TRUE(kestrix.Started());
    const std::wstring texts = TakeMessage(kestrix, L"startup-two-text-files");
    EXPECT_NE(texts.find(LoadText(130)), std::wstring::npos) << texts;
    // Nothing could be extracted: a script can tell.
    const long code = kestrix.WaitForExit();
    EXPECT_GT(code, 0);
}

// A text file named .zip is no archive, whatever its name says: it is not
// called damaged, and no result page offers its folder.
TEST(KestrixStartupTest, ATextFileNamedZipIsNoArchive)
{
    Kestrix kestrix(ExtractArgumentsFor(L"out-text-zip", L"text.zip"));
    ASSERT_TRUE(kestrix.Started());
    const std::wstring texts = TakeMessage(kestrix, L"startup-text-named-zip");
    EXPECT_NE(texts.find(LoadText(130)), std::wstring::npos) << texts;
    EXPECT_EQ(texts.find(L"damaged"), std::wstring::npos) << texts;
    EXPECT_EQ(kestrix.WaitForExit(), 1);
}

TEST(KestrixStartupTest, AProgramFolderWithoutTheStatisticsLibraryEndsWithAMessageNamingIt)
{
    Kestrix kestrix(ExtractArguments(L"out-no-sts"), ProgramFolderWithout(L"VySTS.dll"));
    ASSERT_TRUE(kestrix.Started());
    const std::wstring texts = TakeMessage(kestrix, L"startup-without-vysts");
    EXPECT_NE(texts.find(L"VySTS.dll"), std::wstring::npos) << texts;
    EXPECT_EQ(kestrix.WaitForExit(), 3);
    EXPECT_FALSE(IsFile(DataFolder() + L"out-no-sts\\a\\a.txt"));
}

TEST(KestrixStartupTest, WithoutTheBannerTheBannerLibraryIsNotNeeded)
{
    ScopedDword banner(HKEY_LOCAL_MACHINE, L"Software\\Quorbel\\Mekto", L"ShowBanner", 0);
    Kestrix kestrix(ExtractArguments(L"out-no-banner", L"--showresult=1"), ProgramFolderWithout(L"VyAd.dll"));
    ASSERT_TRUE(kestrix.Started());
    HWND frame = kestrix.WaitForWindow(&IsResultPage);
    ASSERT_NE(frame, nullptr) << "no result window";
    RECT rect {};
    ::GetWindowRect(frame, &rect);
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    EXPECT_EQ(rect.right - rect.left, ::MulDiv(418, dpi, 96));
    EXPECT_EQ(rect.bottom - rect.top, ::MulDiv(438, dpi, 96));
    Screenshot(L"startup-no-banner-result", frame);
    EXPECT_NE(AllTexts(frame).find(L"Total 3 (3 success / 0 failed)"), std::wstring::npos) << AllTexts(frame);
    EXPECT_TRUE(IsFile(DataFolder() + L"out-no-banner\\a\\a.txt"));
    EXPECT_TRUE(IsFile(DataFolder() + L"out-no-banner\\a\\sub\\b.txt"));
    CloseFinishedWindow(frame);
    EXPECT_EQ(kestrix.WaitForExit(), 0);
}

TEST(KestrixStartupTest, ProgressPoolModelZeroShowsNoWindowAndEndsAfterTheJob)
{
    ScopedDword hidden(HKEY_CURRENT_USER, L"Software\\Quorbel\\Mekto\\Kestrix\\Settings", L"ProgressPoolModel", 0);
    Kestrix kestrix(ExtractArguments(L"out-hidden", L"--showresult=1"));
    ASSERT_TRUE(kestrix.Started());
    bool windowSeen = false;
    while (kestrix.Running()) {
        windowSeen = windowSeen || kestrix.FindProcessWindow({}) != nullptr;
        ::Sleep(20);
        static int rounds = 0;
        if (++rounds > 1500)
            break;
    }
    Screenshot(L"startup-progress-pool-model-0");
    EXPECT_FALSE(windowSeen);
    EXPECT_EQ(kestrix.WaitForExit(), 0);
    EXPECT_TRUE(IsFile(DataFolder() + L"out-hidden\\a\\a.txt"));
}

TEST(KestrixStartupTest, ShowResultZeroClosesTheWindowAfterTheJob)
{
    Kestrix kestrix(ExtractArguments(L"out-no-result", L"--showresult=0"));
    ASSERT_TRUE(kestrix.Started());
    HWND frame = kestrix.WaitForWindow();
    if (frame)
        Screenshot(L"startup-showresult-0-running", frame);
    EXPECT_EQ(kestrix.WaitForExit(), 0);
    Screenshot(L"startup-showresult-0-closed");
    EXPECT_TRUE(IsFile(DataFolder() + L"out-no-result\\a\\a.txt"));
}

// The whole job as the shell extension starts it, driven through Win32: three
// archives made by Debian's tools, a wrong and then the right password, a
// conflict answered with the free name, and the result page. The host checks
// the trees and the history rows afterwards (check-e2e).
HWND WaitForDialogWith(Kestrix& kestrix, int id, HWND notThis = nullptr)
{
    return kestrix.WaitForWindow([&](HWND window) { return window != notThis && IsDialogWith(window, id); });
}

void SetText(HWND window, int id, const wchar_t* text)
{
    ::SendMessageW(::GetDlgItem(window, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

TEST(KestrixEndToEndTest, ThreeArchivesWithAPasswordAndAConflict)
{
    const std::wstring folder = DataFolder() + L"e2e\\";
    std::wstring database;
    ASSERT_NO_FATAL_FAILURE(KestrixTest::PlaceHistoryDatabase(folder, database));
    std::wstring name;
    ASSERT_NO_FATAL_FAILURE(KestrixTest::WriteThreeArchiveRequest(folder, name));

    Kestrix kestrix(std::wstring(L"--extract --section=") + name);
    ASSERT_TRUE(kestrix.Started());

    HWND frame = kestrix.WaitForWindow(
        [](HWND window) { return WindowText(window).find(L" enc.zip(1/3)- Mekto") != std::wstring::npos; });
    ASSERT_NE(frame, nullptr) << "no progress window";
    Screenshot(L"e2e-1-progress", frame);

    HWND password = WaitForDialogWith(kestrix, 10005);
    ASSERT_NE(password, nullptr) << "no password prompt";
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(password, 10055)));
    Screenshot(L"e2e-2-password", password);
    SetText(password, 10005, L"not the password");
    ::PostMessageW(password, WM_COMMAND, IDOK, 0);
    WaitUntilGone(password);

    HWND again = WaitForDialogWith(kestrix, 10005, password);
    ASSERT_NE(again, nullptr) << "no second password prompt";
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(again, 10055)));  // the red line
    Screenshot(L"e2e-3-password-wrong", again);
    SetText(again, 10005, L"Secret-123");
    ::PostMessageW(again, WM_COMMAND, IDOK, 0);
    WaitUntilGone(again);

    HWND conflict = WaitForDialogWith(kestrix, 10038);
    ASSERT_NE(conflict, nullptr) << "no conflict question";
    EXPECT_EQ(::SendMessageW(::GetDlgItem(conflict, 10037), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_NE(WindowText(::GetDlgItem(conflict, 10038)).find(L"readme (2).txt"), std::wstring::npos)
        << WindowText(::GetDlgItem(conflict, 10038));
    Screenshot(L"e2e-4-conflict", conflict);
    KestrixTest::AnswerConflictWithFreeName(conflict);

    HWND result = kestrix.WaitForWindow([](HWND window) {
        return AllTexts(window).find(L" success / ") != std::wstring::npos;
    });
    ASSERT_NE(result, nullptr) << "no result page";
    Screenshot(L"e2e-5-result", result);
    const std::wstring texts = AllTexts(result);
    EXPECT_NE(texts.find(L" success / 0 failed)"), std::wstring::npos) << texts;
    CloseFinishedWindow(result);
    EXPECT_EQ(kestrix.WaitForExit(), 0);

    // The section is gone, the destination remembered, and the process's own
    // temporary folder with the intermediate .tar gone with it (other runs'
    // folders beside it are theirs).
    KestrixTest::ExpectRequestCleared(name, folder + L"out");
    EXPECT_EQ(::GetFileAttributesW(kestrix.TempFolder().c_str()), INVALID_FILE_ATTRIBUTES) << kestrix.TempFolder();
    EXPECT_TRUE(::CopyFileW(database.c_str(), (folder + L"history-after.db").c_str(), FALSE));
}

// Two archives on two drives share no folder: the program asks for the
// destination instead of ending without a word, and cancelling the question
// ends it quietly.
TEST(KestrixStartupTest, ArchivesOnTwoDrivesAskForTheDestination)
{
    const std::wstring onC = L"C:\\kestrix-two-drives";
    ::CreateDirectoryW(onC.c_str(), nullptr);
    ASSERT_TRUE(::CopyFileW((DataFolder() + L"a.zip").c_str(), (onC + L"\\a.zip").c_str(), FALSE));
    Kestrix kestrix(L"--extract " + Quoted(onC + L"\\a.zip") + L" " + Quoted(DataFolder() + L"b.zip"));
    ASSERT_TRUE(kestrix.Started());
    HWND dialog = kestrix.WaitForWindow([](HWND window) { return IsDialogWith(window, 10053); });
    ASSERT_NE(dialog, nullptr) << "no extract-to dialog";
    Screenshot(L"startup-two-drives-extract-to", dialog);
    // The folder it was given is FindCommonArchiveFolder's (tested on its own);
    // under Wine the folder tree's first selection empties the path box.
    ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(kestrix.WaitForExit(), 2);  // the user stopped it
    EXPECT_EQ(kestrix.FindProcessWindow(&IsDialog), nullptr);  // no word after the cancel
}

// The job's own copy of the end-to-end archives.
std::wstring EndToEnd(const wchar_t* name)
{
    return DataFolder() + L"e2e\\" + name;
}

TEST(KestrixStoppingTest, CancellingThePasswordPromptEndsThatArchiveAndTheNextRuns)
{
    Kestrix kestrix(L"--extract " + Quoted(L"--destination=" + EndToEnd(L"out-stop")) + L" --openfolder=0 " +
                    Quoted(EndToEnd(L"enc.zip")) + L" " + Quoted(EndToEnd(L"plain.zip")));
    ASSERT_TRUE(kestrix.Started());
    HWND password = WaitForDialogWith(kestrix, 10005);
    ASSERT_NE(password, nullptr) << "no password prompt";
    ::PostMessageW(password, WM_COMMAND, IDCANCEL, 0);
    WaitUntilGone(password);

    HWND result = kestrix.WaitForWindow([](HWND window) {
        return AllTexts(window).find(L" success / ") != std::wstring::npos;
    });
    ASSERT_NE(result, nullptr) << "no result page";
    Screenshot(L"stop-password-cancelled", result);
    const std::wstring texts = AllTexts(result);
    EXPECT_NE(texts.find(L" success / "), std::wstring::npos) << texts;
    EXPECT_EQ(texts.find(L" / 0 failed)"), std::wstring::npos) << texts;
    EXPECT_TRUE(IsFile(EndToEnd(L"out-stop\\plain\\readme.txt")));
    EXPECT_TRUE(IsFile(EndToEnd(L"out-stop\\plain\\other.txt")));
    // Not every archive was extracted: no offer to delete them.
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(result, 10054)));
    CloseFinishedWindow(result);
    // The user cancelled a question and an archive was left unextracted: a
    // script that started the job can tell.
    EXPECT_EQ(kestrix.WaitForExit(), 2);
}

TEST(KestrixStoppingTest, CancelThenYesEndsTheJobCancelled)
{
    Kestrix kestrix(L"--extract " + Quoted(L"--destination=" + EndToEnd(L"out-cancel")) + L" --openfolder=0 " +
                    Quoted(EndToEnd(L"enc.zip")) + L" " + Quoted(EndToEnd(L"plain.zip")));
    ASSERT_TRUE(kestrix.Started());
    HWND password = WaitForDialogWith(kestrix, 10005);
    ASSERT_NE(password, nullptr) << "no password prompt";
    HWND frame = ::GetWindow(password, GW_OWNER);
    ASSERT_NE(frame, nullptr);
    // The view's Cancel while the job runs.
    ::PostMessageW(frame, WM_USER + 43, 0, 0);
    HWND question = kestrix.WaitForWindow(
        [&](HWND window) { return window != password && IsDialogWith(window, IDYES); });
    ASSERT_NE(question, nullptr) << "no stop question";
    Screenshot(L"stop-question", question);
    ::PostMessageW(question, WM_COMMAND, IDYES, 0);
    WaitUntilGone(question);
    ::PostMessageW(password, WM_COMMAND, IDCANCEL, 0);
    WaitUntilGone(password);

    HWND result = kestrix.WaitForWindow([](HWND window) {
        return AllTexts(window).find(L" success / ") != std::wstring::npos;
    });
    ASSERT_NE(result, nullptr) << "no result page";
    Screenshot(L"stop-cancelled", result);
    // The stop holds for the rest of the job: the second archive never ran.
    EXPECT_FALSE(IsFile(EndToEnd(L"out-cancel\\plain\\readme.txt")));
    EXPECT_EQ(AllTexts(result).find(L" / 0 failed)"), std::wstring::npos) << AllTexts(result);
    // Paused time (the questions) never makes the elapsed time run backwards.
    EXPECT_EQ(AllTexts(result).find(L"[00:"), AllTexts(result).find(L"[")) << AllTexts(result);
    CloseFinishedWindow(result);
    // The exit code says the user stopped the job.
    EXPECT_EQ(kestrix.WaitForExit(), 2);
}

// Without --extract the browse window opens and no job starts.
TEST(KestrixStartupTest, WithoutExtractTheBrowseWindowOpensAndNothingIsExtracted)
{
    Kestrix kestrix(Quoted(DataFolder() + L"a.zip"));
    ASSERT_TRUE(kestrix.Started());
    HWND window = kestrix.WaitForWindow([](HWND candidate) { return !IsDialog(candidate); });
    ASSERT_NE(window, nullptr) << "no browse window";
    Screenshot(L"startup-browse", window);
    EXPECT_EQ(WindowText(window).find(L"% "), std::wstring::npos) << WindowText(window);
    EXPECT_FALSE(IsFile(DataFolder() + L"a\\a.txt"));
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(kestrix.WaitForExit(), 0);
}

} // namespace
