/*
 * Checks the helper functions around the mediator: operation titles, free file names, path order,
 * work folders, temporary names, and starts of programs, folders and help. File cases work on real
 * files in scratch folders, while starts are caught by a recording launcher whose entries are
 * compared afterwards. The resource language and the TMP variable are changed for the whole
 * process, so small guard objects or explicit code put them back.
 */
#include "app/Mediator.h"
#include "app/MediatorUtilities.h"

#include "platform/PathParts.h"
#include "platform/ResourceText.h"
#include "platform/tests/ScratchFolder.h"

#include "support/RecordingLauncher.h"
#include "support/TestStrings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

using MektoTest::RecordingLauncher;
using MektoTest::ScratchFolder;

// Switches the resource language for one scope. The old language is read in the initializer list,
// before the body replaces it, and nested or consecutive objects unwind in the right order.
class ResourceLanguage {
public:
    explicit ResourceLanguage(LANGID language) : previous_(Base::GetResourceLanguage())
    {
        Base::SetResourceLanguage(language);
    }
    ~ResourceLanguage() { Base::SetResourceLanguage(previous_); }

private:
    LANGID previous_;
};

TEST(MediatorUtilityTest, OperationTitlesInBothLanguages)
{
    struct Case {
        int kind;
        const wchar_t* english;
        const wchar_t* korean;
    };
    const Case cases[] = {
        {0, L"", L""},
        {1, L"Open File", L"파일열기"},
        {2, L"Extract", L"압축풀기"},
        {3, L"Extract", L"압축풀기"},
        {4, L"Compress", L"압축하기"},
        {5, L"Convert File", L"파일변환"},
        {6, L"Compress", L"압축하기"},
        {7, L"Error Test", L"오류검사"},
        {8, L"Restore File", L"파일복구"},
        {9, L"Restore File", L"파일복구"},
        {10, L"", L""},
    };
    // Kinds 0 and 10 lie just outside the titled range of 1 to 9 and must give an empty text.
    // English ends with its inner scope, so Korean is set from the original language and not on
    // top of it.
    for (const Case& c : cases) {
        {
            ResourceLanguage english(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
            EXPECT_EQ(GetOperationTitle(c.kind), c.english) << "kind " << c.kind;
        }
        ResourceLanguage korean(MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN));
        EXPECT_EQ(GetOperationTitle(c.kind), c.korean) << "kind " << c.kind;
    }
}

TEST(MediatorUtilityTest, UniqueFileNamesNeverNameAnythingThatExists)
{
    ScratchFolder scratch;
    scratch.WriteFile(L"taken.txt", "x");
    scratch.WriteFile(L"both.txt", "x");
    scratch.WriteFile(L"both (2).txt", "x");
    scratch.WriteFile(L"shadow.txt", "x");
    ::CreateDirectoryW((scratch / L"shadow (2).txt").c_str(), nullptr);
    scratch.WriteFile(L"plain", "x");
    ::CreateDirectoryW((scratch / L"folder.d").c_str(), nullptr);
    struct Case {
        const wchar_t* name;
        const wchar_t* expected;
    };
    // Numbering starts at 2 and goes in front of the last extension. For both.txt the plain name
    // and (2) are taken, which leaves (3); for shadow.txt it is a folder that occupies (2), so
    // folders block a name just as files do.
    const Case cases[] = {
        {L"free.txt", L"free.txt"},
        {L"taken.txt", L"taken (2).txt"},
        {L"both.txt", L"both (3).txt"},
        {L"shadow.txt", L"shadow (3).txt"},
        {L"plain", L"plain (2)"},
        {L"folder.d", L"folder (2).d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeUniqueFileName(scratch / c.name), scratch / c.expected) << c.name;
    // A dot in a folder name is no extension.
    ::CreateDirectoryW((scratch / L"v1.2").c_str(), nullptr);
    EXPECT_EQ(MakeUniqueFileName(scratch / L"v1.2\\readme"), scratch / L"v1.2\\readme");
}

TEST(MediatorUtilityTest, PathOrder)
{
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool aFirst;
        bool bFirst;
    };
    // In the fifth row plain text order would put data-1 first, because '-' sorts before '\'. By
    // components, "data" is compared with "data-1" and the shorter one wins, so the second path
    // comes first.
    const Case cases[] = {
        {L"C:\\data", L"C:\\data\\sub", true, false},      // a folder before its sub-folders
        {L"C:\\Data\\x", L"c:\\data\\X", false, false},    // letter case does not count
        {L"C:\\ab\\z", L"C:\\abc\\a", true, false},        // shorter component first
        {L"C:\\a\\z", L"C:\\b", true, false},
        {L"C:\\data-1\\x", L"C:\\data\\x\\y", false, true}, // component by component, not text
        {L"", L"a", true, false},
        {L"same", L"same", false, false},
    };
    // Each pair is asked both ways. Equal paths must answer false twice, as sorting needs a strict
    // order.
    for (const Case& c : cases) {
        EXPECT_EQ(PathLess(c.a, c.b), c.aFirst) << std::wstring(c.a) << L" < " << c.b;
        EXPECT_EQ(PathLess(c.b, c.a), c.bFirst) << std::wstring(c.b) << L" < " << c.a;
    }
}

// Points this process's temporary folder (TMP) at a folder of its own.
class PrivateTemporaryFolder {
public:
    PrivateTemporaryFolder()
    {
        wchar_t previous[MAX_PATH] = {};
        hadPrevious_ = ::GetEnvironmentVariableW(L"TMP", previous, MAX_PATH) != 0;
        previous_ = previous;
        ::SetEnvironmentVariableW(L"TMP", scratch_.Path().c_str());
    }
    // An unset variable is restored by deleting it, which the null pointer does. The body runs
    // before the members are destroyed, so TMP no longer names the scratch folder when that goes.
    ~PrivateTemporaryFolder() { ::SetEnvironmentVariableW(L"TMP", hadPrevious_ ? previous_.c_str() : nullptr); }
    const ScratchFolder& Folder() const { return scratch_; }

private:
    ScratchFolder scratch_;
    std::wstring previous_;
    bool hadPrevious_ = false;
};

TEST(MediatorUtilityTest, WorkFoldersAreNewEachTimeAndPassOverFiles)
{
    PrivateTemporaryFolder temporary;
    // A file holds the first name the counter gives.
    temporary.Folder().WriteFile(L"_MKTMP0_", "x");
    // Declared after the private folder and so destroyed first, while TMP still points there.
    Mediator mediator;
    const std::wstring first = mediator.MakeWorkFolder();
    const std::wstring second = mediator.MakeWorkFolder();
    // Number 0 is passed over because a file holds it, and the next call moves on to 2. The
    // returned path ends in a separator, so names can be appended to it.
    EXPECT_EQ(first, temporary.Folder() / L"_MKTMP1_\\");
    EXPECT_EQ(second, temporary.Folder() / L"_MKTMP2_\\");
    for (const std::wstring& folder : {first, second}) {
        // The invalid value is ruled out first: all its bits are set, so the directory test alone
        // would accept a missing folder.
        const DWORD attributes = ::GetFileAttributesW(folder.c_str());
        EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) << folder;
    }
}

TEST(MediatorUtilityTest, AWorkFolderThatCannotBeMadeIsNoFolderAndSaysWhy)
{
    ScratchFolder scratch;
    // The temporary folder lies below a file: no folder can be made there.
    const std::wstring file = scratch.WriteFile(L"file", "x");
    wchar_t previous[MAX_PATH] = {};
    const bool hadPrevious = ::GetEnvironmentVariableW(L"TMP", previous, MAX_PATH) != 0;
    ::SetEnvironmentVariableW(L"TMP", (file + L"\\below\\").c_str());
    Mediator mediator;
    // Starts as 1, the value the launching functions return when they work, so the last check
    // relies on MakeWorkFolder writing a failure here.
    Base::ResultWord cause = 1;
    const std::wstring folder = mediator.MakeWorkFolder(&cause);
    ::SetEnvironmentVariableW(L"TMP", hadPrevious ? previous : nullptr);
    // TMP is already restored at this point, so a failed check cannot leave it pointing below the
    // file.
    EXPECT_EQ(folder, L"");
    EXPECT_FALSE(Base::IsSuccess(cause)) << std::hex << cause;
}

// A job killed half-way left its output under a temporary name: the next
// name made in that folder takes away those of ended processes only.
TEST(MediatorUtilityTest, TemporaryNamesCarryTheProcessAndOnlyEndedProcessesLeftoversGo)
{
    ScratchFolder scratch;
    wchar_t own[16] = {};
    // Temporary names carry the process id in lower-case hexadecimal: process 6700 gives "1a2c"
    // and names such as MKT1a2c-ff.tmp.
    std::swprintf(own, 16, L"%lx", static_cast<unsigned long>(::GetCurrentProcessId()));
    // No process has that id: Windows ids are multiples of four.
    const std::wstring ended = scratch.WriteFile(L"MKTfffffff1-3.tmp", "left");
    const std::wstring mine = scratch.WriteFile(std::wstring(L"MKT") + own + L"-ff.tmp", "in use");
    // This name has no hyphen after the digits, so it does not follow the pattern with a process
    // id and must be left alone.
    const std::wstring other = scratch.WriteFile(L"MKT1A2B.tmp", "not ours to judge");

    const std::wstring name = MakeTempFilePath(TempPlace::BesideTarget, (scratch / L"a.zip").c_str());
    EXPECT_EQ(name.rfind(scratch.Path() + L"MKT" + own + L"-", 0), 0u) << name;
    // Only a name is returned; the file is not created. The clean-up happens in the same call, as
    // the ended process's file is already gone.
    EXPECT_EQ(::GetFileAttributesW(name.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(::GetFileAttributesW(ended.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(::GetFileAttributesW(mine.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(::GetFileAttributesW(other.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(MediatorUtilityTest, ExplorerFolderAndProgramStartsGoThroughTheLauncher)
{
    ScratchFolder scratch;
    const std::wstring file = scratch.WriteFile(L"a.zip", "x");
    RecordingLauncher launcher;
    Mediator mediator;

    // The trailing separator is dropped before the path is put in quotes, as the recorded
    // parameters show.
    EXPECT_EQ(ShowInExplorer(file + L"\\"), 1u);
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(NameText::Lower(launcher.starts[0].file), NameText::Lower(Mediator::QueryExplorerPath()));
    EXPECT_NE(NameText::Lower(launcher.starts[0].file).find(L"\\explorer.exe"), std::wstring::npos);
    EXPECT_EQ(launcher.starts[0].parameters, L"/select, \"" + file + L"\"");
    EXPECT_EQ(launcher.starts[0].verb, L"open");
    EXPECT_EQ(launcher.starts[0].show, SW_SHOW);

    // A file is refused with 512 before the launcher is asked, so the number of starts stays at
    // one.
    EXPECT_EQ(OpenFolder(file), 512u);
    EXPECT_EQ(launcher.starts.size(), 1u);
    // Removes the final separator to show that OpenFolder adds it again before the start.
    std::wstring folder = scratch.Path();
    folder.pop_back();
    EXPECT_EQ(OpenFolder(folder), 1u);
    ASSERT_EQ(launcher.starts.size(), 2u);
    EXPECT_EQ(launcher.starts[1].file, scratch.Path());
    EXPECT_EQ(launcher.starts[1].verb, L"open");

    EXPECT_EQ(RunProgram(L"/open \"x.zip\"", L"C:\\p\\Mekto.exe"), 1u);
    ASSERT_EQ(launcher.starts.size(), 3u);
    EXPECT_EQ(launcher.starts[2].file, L"C:\\p\\Mekto.exe");
    EXPECT_EQ(launcher.starts[2].parameters, L"/open \"x.zip\"");

    // From here the launcher reports failure, and all three functions must pass on the same
    // result.
    launcher.started = false;
    EXPECT_EQ(RunProgram(L"", L"C:\\p\\Mekto.exe"), 0x64040500u);
    EXPECT_EQ(ShowInExplorer(file), 0x64040500u);
    EXPECT_EQ(OpenFolder(folder), 0x64040500u);
}

TEST(MediatorUtilityTest, HelpResourcesOpenFilesAddressesAndTopics)
{
    ScratchFolder program;
    RecordingLauncher launcher;
    Mediator mediator;
    // The program folder is kept without a final separator, so the resource texts that begin with
    // one can be appended as they are.
    mediator.SetProgramFolder(program.Path().substr(0, program.Path().size() - 1));

    struct Case {
        UINT id;
        const wchar_t* file;       // shell open of this (relative to the program folder when it starts with '\')
        const wchar_t* topic;      // or this help topic
    };
    // Both records are cleared first, so each call is judged alone: either one shell start and no
    // topic, or one topic and no start.
    auto run = [&](const Case& c) {
        launcher.starts.clear();
        launcher.helpTopics.clear();
        // Neither 0 nor 1, so a result that was never written is noticed.
        int result = -1;
        OpenHelpResource(c.id, result);
        EXPECT_EQ(result, 1) << c.id;
        if (c.file) {
            ASSERT_EQ(launcher.starts.size(), 1u) << c.id;
            const std::wstring expected = c.file[0] == L'\\' ? mediator.GetProgramFolder() + c.file : c.file;
            EXPECT_EQ(launcher.starts[0].file, expected) << c.id;
            EXPECT_EQ(launcher.starts[0].verb, L"open") << c.id;
            EXPECT_TRUE(launcher.helpTopics.empty()) << c.id;
        } else {
            EXPECT_TRUE(launcher.starts.empty()) << c.id;
            ASSERT_EQ(launcher.helpTopics.size(), 1u) << c.id;
            EXPECT_EQ(launcher.helpTopics[0], mediator.GetProgramFolder() + L"\\Mekto.chm::" + c.topic) << c.id;
        }
    };
    run({IDS_TEST_HELP_FILE, L"\\readme.txt", nullptr});
    run({IDS_TEST_HELP_FILE_CAPITALS, L"\\Guide.txt", nullptr});
    run({IDS_TEST_HELP_HTTP, L"http://help.invalid/mekto", nullptr});
    run({IDS_TEST_HELP_HTTPS, L"https://help.invalid/mekto", nullptr});
    // Without the help file the topic text itself is opened.
    run({IDS_TEST_HELP_TOPIC, L"/html/options.htm", nullptr});
    // The same id now leads to the help topic instead of a shell start. The run without the help
    // file has to come first, since the file stays in the folder from here on.
    program.WriteFile(L"Mekto.chm", "ITSF");
    run({IDS_TEST_HELP_TOPIC, nullptr, L"/html/options.htm"});

    launcher.started = false;
    int result = -1;
    OpenHelpResource(IDS_TEST_HELP_HTTP, result);
    // A start that fails is reported as 0 through the reference.
    EXPECT_EQ(result, 0);
}

} // namespace
