// Self-extracting files run as a user runs them: the built stub with an
// information block and a KOB archive behind it, started in a process of its
// own under Wine and driven through Win32 (folder typed, Extract clicked,
// prompts answered), with screenshots of the window before and during
// extraction in test-data\sfx\shots.

#include "sfx/SfxResourceIds.h"

#include "platform/tests/DialogDriver.h"
#include "KestrixProcess.h"
#include "platform/tests/HarnessHelpers.h"
#include "platform/tests/ScratchFolder.h"
#include "support/SfxFixture.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

using MektoTest::IsDialogWith;
using SfxTest::Bytes;

std::wstring ShotFolder()
{
    const std::wstring data = std::wstring(MEKTO_BINARY_DIR) + L"\\test-data";
    ::CreateDirectoryW(data.c_str(), nullptr);
    ::CreateDirectoryW((data + L"\\sfx").c_str(), nullptr);
    return data + L"\\sfx\\shots";
}

// A screenshot once the window is on the screen: under load the X server
// shows a new window a little after Wine made it visible, and the host's
// screenshot program may be told to have ended before it took the picture,
// so the test goes on only once the picture is written.
void Shot(const std::wstring& name, HWND window)
{
    const std::wstring picture = ShotFolder() + L"\\" + name + L".png";
    ::DeleteFileW(picture.c_str());
    ::Sleep(1000);
    MektoTest::Screenshot(ShotFolder(), name, window);
    MektoTest::WaitUntil([&] {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        return ::GetFileAttributesExW(picture.c_str(), GetFileExInfoStandard, &data) && data.nFileSizeLow > 0;
    });
    ::Sleep(500);
}

bool KoreanRun()
{
    wchar_t announced[8] = {};
    return ::GetEnvironmentVariableW(L"MEKTO_TEST_INTERFACE_LANGUAGE", announced, 8) && std::wstring(announced) == L"ko";
}

// An edit control's text, asked of the control: another process's edit
// keeps its text to itself.
std::wstring ControlText(HWND control)
{
    wchar_t text[1024] = {};
    ::SendMessageW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return text;
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A self-extracting file started from the scratch folder.
class SelfExtractor {
public:
    SelfExtractor(const std::wstring& folder, const std::wstring& name) : process_(L"", folder, name) {}

    bool Started() const { return process_.Started(); }
    HWND Window()
    {
        return process_.WaitForWindow([](HWND w) { return IsDialogWith(w, IDC_SFX_FOLDER); });
    }
    HWND WaitFor(int controlId)
    {
        return process_.WaitForWindow([controlId](HWND w) { return IsDialogWith(w, controlId); });
    }
    // A message box: a dialog of the process with the message text's static
    // (id 0xFFFF) and none of the program's prompts; the window, while it is
    // being ended, may have lost its controls but has no such static.
    HWND WaitForMessageBox()
    {
        return process_.WaitForWindow([](HWND w) {
            return IsDialogWith(w, 0xFFFF) && IsDialogWith(w, IDOK) && !::GetDlgItem(w, IDC_SFX_PASSWORD) &&
                   !::GetDlgItem(w, IDC_SFX_OVERWRITE_PATH);
        });
    }
    long WaitForExit() { return process_.WaitForExit(); }

private:
    KestrixTest::Kestrix process_;
};

class SfxProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        source_ = scratch_ / L"source\\";
        SfxTest::MakeSourceTree(source_);
    }

    std::wstring Write(const wchar_t* name, const Sfx::SfxOptions& options, std::int32_t cryptType)
    {
        const Bytes archive = SfxTest::MakeKobArchive(source_, scratch_ / (std::wstring(name) + L".kob"), cryptType);
        EXPECT_FALSE(archive.empty());
        EXPECT_TRUE(SfxTest::WriteSelfExtractor(scratch_ / name, options, archive));
        return name;
    }

    // Types the folder and clicks Extract.
    static void Extract(HWND window, const std::wstring& folder)
    {
        ::SetDlgItemTextW(window, IDC_SFX_FOLDER, folder.c_str());
        MektoTest::Click(window, IDOK);
    }

    static void Answer(HWND box, int id)
    {
        MektoTest::Click(box, id);
        MektoTest::WaitUntilGone(box);
    }

    MektoTest::ScratchFolder scratch_;
    std::wstring source_;
};

struct ArchiveCase {
    const wchar_t* name;
    std::int32_t cryptType;
};

class SfxProgramArchives : public SfxProgram, public ::testing::WithParamInterface<ArchiveCase> {};

TEST_P(SfxProgramArchives, TheChosenFolderGetsTheSourceTreeByteForByte)
{
    const ArchiveCase& c = GetParam();
    const std::wstring exe = Write(c.name, Sfx::SfxOptions(), c.cryptType);
    const std::wstring out = scratch_ / L"chosen\\folder";
    SelfExtractor program(scratch_.Path(), exe);
    ASSERT_TRUE(program.Started());
    const HWND window = program.Window();
    ASSERT_NE(window, nullptr);
    // Without a title the window says what it is; without a default folder it
    // offers the folder the program stands in.
    EXPECT_EQ(MektoTest::WindowText(window), L"Mekto Self-Extractor");
    EXPECT_EQ(ControlText(::GetDlgItem(window, IDC_SFX_FOLDER)) + L"\\", scratch_.Path());
    ::SetDlgItemTextW(window, IDC_SFX_FOLDER, out.c_str());
    const std::wstring shot = std::wstring(L"sfx-") + c.name;
    Shot(shot + L"-1-before", window);
    MektoTest::Click(window, IDOK);
    if (c.cryptType != SfxTest::kNoCrypt) {
        const HWND password = program.WaitFor(IDC_SFX_PASSWORD);
        ASSERT_NE(password, nullptr);
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(password, IDC_SFX_PASSWORD_WRONG)));
        Shot(shot + L"-2-during", password);
        ::SetDlgItemTextW(password, IDC_SFX_PASSWORD, L"secret");
        Answer(password, IDOK);
    }
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_EQ(SfxTest::TreeContents(out), SfxTest::TreeContents(source_));
}

INSTANTIATE_TEST_SUITE_P(PlainAesLea, SfxProgramArchives,
                         ::testing::Values(ArchiveCase{L"Plain.exe", SfxTest::kNoCrypt},
                                           ArchiveCase{L"Aes.exe", SfxTest::kAes256},
                                           ArchiveCase{L"Lea.exe", SfxTest::kLea128}),
                         [](const ::testing::TestParamInfo<ArchiveCase>& info) {
                             std::string name;
                             for (const wchar_t* c = info.param.name; *c && *c != L'.'; ++c)
                                 name.push_back(char(*c));
                             return name;
                         });

TEST_F(SfxProgram, AutoExtractWithADefaultFolderExtractsWithoutAQuestion)
{
    Sfx::SfxOptions options;
    options.autoExtract = true;
    options.title = L"Quiet Setup";
    options.defaultFolder = scratch_ / L"default\\place";
    const std::wstring exe = Write(L"Auto.exe", options, SfxTest::kNoCrypt);
    SelfExtractor program(scratch_.Path(), exe);
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_EQ(SfxTest::TreeContents(options.defaultFolder), SfxTest::TreeContents(source_));
}

// Browse opens the folder browser at the folder the window names, or at the
// nearest folder above it that exists; OK there gives that folder back.
TEST_F(SfxProgram, BrowseStartsAtTheNamedFolderOrItsNearestExistingParent)
{
    const std::wstring target = scratch_ / L"browse target";
    ASSERT_TRUE(::CreateDirectoryW(target.c_str(), nullptr));
    const struct {
        std::wstring typed;
        std::wstring expected;
    } cases[] = {
        {target + L"\\", target},
        {target + L"\\not yet\\made", target},
    };
    Sfx::SfxOptions options;
    options.title = L"Browse Setup";
    const std::wstring exe = Write(L"Browse.exe", options, SfxTest::kNoCrypt);
    auto Trimmed = [](std::wstring path) {
        while (path.size() > 3 && path.back() == L'\\')
            path.pop_back();
        return path;
    };
    for (const auto& c : cases) {
        SelfExtractor program(scratch_.Path(), exe);
        ASSERT_TRUE(program.Started());
        const HWND window = program.Window();
        ASSERT_TRUE(window);
        ::SetDlgItemTextW(window, IDC_SFX_FOLDER, c.typed.c_str());
        MektoTest::Click(window, IDC_SFX_BROWSE);
        // The shell's folder browser: a dialog with the tree of folders.
        const HWND browser = program.WaitFor(14145);
        ASSERT_TRUE(browser) << "no folder browser for " << std::string(c.typed.begin(), c.typed.end());
        Answer(browser, IDOK);
        // The chosen folder comes back without the typed trailing backslash.
        const HWND folderEdit = ::GetDlgItem(window, IDC_SFX_FOLDER);
        MektoTest::WaitUntil([&] { return ControlText(folderEdit) != c.typed; });
        const std::wstring chosen = Trimmed(ControlText(folderEdit));
        EXPECT_EQ(0, ::lstrcmpiW(chosen.c_str(), c.expected.c_str()))
            << "typed " << std::string(c.typed.begin(), c.typed.end()) << ", got " << std::string(chosen.begin(), chosen.end());
        MektoTest::Click(window, IDCANCEL);
        program.WaitForExit();
    }
}

TEST_F(SfxProgram, AWrongPasswordIsSaidAndNoFileOfTheEntryIsWritten)
{
    Sfx::SfxOptions options;
    options.title = L"Locked Setup";
    const std::wstring exe = Write(L"Locked.exe", options, SfxTest::kLea128);
    const std::wstring out = scratch_ / L"out";
    SelfExtractor program(scratch_.Path(), exe);
    ASSERT_TRUE(program.Started());
    const HWND window = program.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(MektoTest::WindowText(window), L"Locked Setup");
    Extract(window, out);
    HWND password = program.WaitFor(IDC_SFX_PASSWORD);
    ASSERT_NE(password, nullptr);
    ::SetDlgItemTextW(password, IDC_SFX_PASSWORD, L"not it");
    Answer(password, IDOK);
    password = program.WaitFor(IDC_SFX_PASSWORD);
    ASSERT_NE(password, nullptr);
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(password, IDC_SFX_PASSWORD_WRONG)));
    Shot(L"sfx-wrong-password-1-again", password);
    Answer(password, IDCANCEL);
    const HWND box = program.WaitForMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MektoTest::MessageTextOf(box), L"The password is wrong: the encrypted files were not extracted.");
    Shot(L"sfx-wrong-password-2-message", box);
    Answer(box, IDOK);
    EXPECT_EQ(program.WaitForExit(), 3);
    for (const auto& [path, bytes] : SfxTest::TreeContents(out))
        EXPECT_EQ(path.back(), L'\\') << "a file was written";
}

TEST_F(SfxProgram, ADamagedArchiveEndsWithAMessageAndNoPartialFile)
{
    const std::wstring exe = Write(L"Damaged.exe", Sfx::SfxOptions(), SfxTest::kNoCrypt);
    Bytes bytes = SfxTest::ReadBytes(scratch_ / exe);
    const std::size_t archiveStart = SfxTest::ReadBytes(SfxTest::StubPath()).size();
    for (std::size_t at = archiveStart + 2000; at < archiveStart + 2100; ++at)
        bytes[at] ^= 0x5A;
    ASSERT_TRUE(SfxTest::WriteBytes(scratch_ / exe, bytes));
    const std::wstring out = scratch_ / L"out";
    SelfExtractor program(scratch_.Path(), exe);
    ASSERT_TRUE(program.Started());
    const HWND window = program.Window();
    ASSERT_NE(window, nullptr);
    Extract(window, out);
    const HWND box = program.WaitForMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(MektoTest::MessageTextOf(box).find(L"The archive is damaged"), std::wstring::npos)
        << std::string(MektoTest::MessageTextOf(box).begin(), MektoTest::MessageTextOf(box).end());
    Shot(L"sfx-damaged-message", box);
    Answer(box, IDOK);
    EXPECT_EQ(program.WaitForExit(), 1);
    EXPECT_FALSE(Exists(out + L"\\readme.txt"));
}

TEST_F(SfxProgram, AnExistingFileIsKeptUnlessTheUserAnswersReplace)
{
    const std::wstring exe = Write(L"Again.exe", Sfx::SfxOptions(), SfxTest::kNoCrypt);
    const std::wstring out = scratch_ / L"out";
    ::CreateDirectoryW(out.c_str(), nullptr);
    ASSERT_TRUE(SfxTest::WriteBytes(out + L"\\readme.txt", Bytes{'m', 'i', 'n', 'e'}));
    SelfExtractor program(scratch_.Path(), exe);
    ASSERT_TRUE(program.Started());
    const HWND window = program.Window();
    ASSERT_NE(window, nullptr);
    Extract(window, out);
    const HWND question = program.WaitFor(IDC_SFX_OVERWRITE_PATH);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(ControlText(::GetDlgItem(question, IDC_SFX_OVERWRITE_PATH)), out + L"\\readme.txt");
    Shot(L"sfx-replace-question", question);
    Answer(question, IDNO);
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_EQ(SfxTest::ReadBytes(out + L"\\readme.txt"), (Bytes{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(SfxTest::ReadBytes(out + L"\\docs\\random.bin"), SfxTest::ReadBytes(source_ + L"docs\\random.bin"));
}

// The run-after tests carry the recording program in their archive as setup.exe.
class SfxRunAfterProgram : public SfxProgram {
protected:
    void SetUp() override
    {
        SfxProgram::SetUp();
        ASSERT_TRUE(::CopyFileW((SfxTest::BuildProgramFolder() + L"sfx_record_start.exe").c_str(),
                                (source_ + L"setup.exe").c_str(), FALSE));
        marker_ = scratch_ / L"started.txt";
        ::SetEnvironmentVariableW(L"SFX_TEST_MARKER", marker_.c_str());
    }
    void TearDown() override { ::SetEnvironmentVariableW(L"SFX_TEST_MARKER", nullptr); }

    Sfx::SfxOptions Options(const std::wstring& task, bool deleteAfterRun)
    {
        Sfx::SfxOptions options;
        options.autoExtract = true;
        options.defaultFolder = scratch_ / L"out";
        options.runAfter = task;
        options.deleteAfterRun = deleteAfterRun;
        return options;
    }

    // The marker's lines: the program's path and its command line.
    std::wstring Marker()
    {
        const Bytes bytes = SfxTest::ReadBytes(marker_);
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    }

    std::wstring marker_;
};

TEST_F(SfxRunAfterProgram, ATaskNamingAnExtractedProgramStartsItAloneWithoutArguments)
{
    const std::wstring exe = Write(L"Runs.exe", Options(L"%DESTDIR%setup.exe", false), SfxTest::kNoCrypt);
    SelfExtractor program(scratch_.Path(), exe);
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.WaitForExit(), 0);
    ASSERT_TRUE(MektoTest::WaitUntil([&] { return !Marker().empty(); }, 30000));
    const std::wstring installed = scratch_ / L"out\\setup.exe";
    EXPECT_EQ(Marker(), installed + L"\n\"" + installed + L"\"");
    EXPECT_EQ(SfxTest::TreeContents(scratch_ / L"out"), SfxTest::TreeContents(source_));
}

TEST_F(SfxRunAfterProgram, DeleteAfterRunRemovesTheExtractedFilesOnceTheTaskEnded)
{
    const std::wstring exe = Write(L"Temporary.exe", Options(L"setup.exe", true), SfxTest::kNoCrypt);
    SelfExtractor program(scratch_.Path(), exe);
    ASSERT_TRUE(program.Started());
    EXPECT_EQ(program.WaitForExit(), 0);
    // The task had ended when the files went: its marker is there.
    EXPECT_EQ(Marker().substr(0, Marker().find(L'\n')), scratch_ / L"out\\setup.exe");
    EXPECT_FALSE(Exists(scratch_ / L"out")) << "the folder the extraction made goes too";
}

TEST_F(SfxRunAfterProgram, NoTaskRunsAfterAFailedExtraction)
{
    const std::wstring exe = Write(L"Broken.exe", Options(L"setup.exe", false), SfxTest::kNoCrypt);
    Bytes bytes = SfxTest::ReadBytes(scratch_ / exe);
    const std::size_t archiveStart = bytes.size() - SfxTest::ReadBytes(scratch_ / L"Broken.exe.kob").size();
    for (std::size_t at = archiveStart + 2000; at < archiveStart + 2100; ++at)
        bytes[at] ^= 0x5A;
    ASSERT_TRUE(SfxTest::WriteBytes(scratch_ / exe, bytes));
    SelfExtractor program(scratch_.Path(), exe);
    ASSERT_TRUE(program.Started());
    const HWND box = program.WaitForMessageBox();
    ASSERT_NE(box, nullptr);
    Answer(box, IDOK);
    EXPECT_EQ(program.WaitForExit(), 1);
    EXPECT_FALSE(Exists(marker_));
}

TEST_F(SfxRunAfterProgram, ATaskOutsideTheFolderOrWithACommandLineIsNotStarted)
{
    // A program beside the self-extractor, one from the program folder, and
    // command lines over the extracted program.
    ASSERT_TRUE(::CopyFileW((source_ + L"setup.exe").c_str(), (scratch_ / L"setup.exe").c_str(), FALSE));
    const std::wstring tasks[] = {L"..\\setup.exe", SfxTest::BuildProgramFolder() + L"sfx_record_start.exe",
                                  L"setup.exe /quiet", L"cmd.exe /c setup.exe"};
    int n = 0;
    for (const std::wstring& task : tasks) {
        SCOPED_TRACE(std::string(task.begin(), task.end()));
        const std::wstring name = L"Refused" + std::to_wstring(++n) + L".exe";
        const std::wstring exe = Write(name.c_str(), Options(task, false), SfxTest::kNoCrypt);
        SelfExtractor program(scratch_.Path(), exe);
        ASSERT_TRUE(program.Started());
        const HWND box = program.WaitForMessageBox();
        ASSERT_NE(box, nullptr);
        const std::wstring message = MektoTest::MessageTextOf(box);
        EXPECT_NE(message.find(task), std::wstring::npos) << std::string(message.begin(), message.end());
        if (n == 1)
            Shot(L"sfx-task-refused", box);
        Answer(box, IDOK);
        EXPECT_EQ(program.WaitForExit(), 4);
        EXPECT_FALSE(Exists(marker_));
        EXPECT_EQ(SfxTest::TreeContents(scratch_ / L"out"), SfxTest::TreeContents(source_));
        MektoTest::RemoveTree(scratch_ / L"out");
    }
}

// Run once more under a Korean interface language (see SfxTests.cmake).
TEST_F(SfxProgram, TheWindowSpeaksTheUsersLanguage)
{
    const std::wstring exe = Write(L"Language.exe", Sfx::SfxOptions(), SfxTest::kNoCrypt);
    SelfExtractor program(scratch_.Path(), exe);
    ASSERT_TRUE(program.Started());
    const HWND window = program.Window();
    ASSERT_NE(window, nullptr);
    const bool korean = KoreanRun();
    EXPECT_EQ(MektoTest::WindowText(window), korean ? L"\uBA55\uD1A0 \uC790\uB3D9 \uC555\uCD95 \uD480\uAE30"
                                                       : L"Mekto Self-Extractor");
    EXPECT_EQ(MektoTest::WindowText(::GetDlgItem(window, IDOK)),
              korean ? L"\uC555\uCD95 \uD480\uAE30(&X)" : L"E&xtract");
    Shot(korean ? L"sfx-window-korean" : L"sfx-window-english", window);
    // The folder browser opens at the folder the window names.
    const std::wstring folder = scratch_ / L"shown folder";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    ::SetDlgItemTextW(window, IDC_SFX_FOLDER, folder.c_str());
    MektoTest::Click(window, IDC_SFX_BROWSE);
    const HWND browser = program.WaitFor(14145);
    ASSERT_NE(browser, nullptr);
    Shot(korean ? L"sfx-browse-korean" : L"sfx-browse-english", browser);
    Answer(browser, IDCANCEL);
    MektoTest::Click(window, IDCANCEL);
    EXPECT_EQ(program.WaitForExit(), 2);
}

} // namespace
