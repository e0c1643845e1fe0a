// The antivirus hand-over: finding the scanner from what its installer left
// in the registry, collecting what an extraction created, and handing the
// list over as a file (its bytes are checked again by Python on the host) or
// as a registry list.

#include "app/ObCheckListManager.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Mediator.h"
#include "platform/tests/HarnessHelpers.h"
#include "platform/tests/DialogDriver.h"
#include "support/RecordingLauncher.h"
#include "support/RedirectedRegistry.h"
#include "support/ServiceRecord.h"
#include "ui/controllers/ModeManager.h"

namespace {

using RegistryTest::SetString;

// The tests write this key under the local machine root, so a RedirectedRegistry has to be alive
// before it is used.
const std::wstring kOmbra = L"Software\\Quorbel\\Ombra";

// The folder the host's check reads the list file from.
std::wstring HandOverFolder()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\antivirus\\";
}

// A mediator with a mode manager whose job fields the hand-over reads.
struct Job {
    Job() { mediator.SetModeManager(&mode); }
    // mode is declared after mediator and is destroyed first, so the pointer is cleared here,
    // before the mediator could be left holding a dead one.
    ~Job() { mediator.SetModeManager(nullptr); }
    Mediator mediator;
    ModeManager mode;
};

// Hands the path back unchanged so that a folder can be made inside an expression; a folder that
// exists already is left as it is.
std::wstring MakeFolder(const std::wstring& path)
{
    ::CreateDirectoryW(path.c_str(), nullptr);
    return path;
}

// CREATE_ALWAYS empties a file that exists already, so the result is an empty file either way.
void Touch(const std::wstring& path)
{
    ::CloseHandle(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

// Each row gets its own registry and folder, so no value or file of one row can reach the next.
// The rows without Ver, or with an empty one, show that Version is then read instead.
TEST(AntivirusScanner, FoundFromTheInstallersValues)
{
    struct Case {
        const wchar_t* what;
        const wchar_t* ver;       // null: no value
        const wchar_t* version;
        bool rootDir;
        std::vector<const wchar_t*> files;
        // A path can be expected although available is false: with no program in the folder the
        // manager still names ObTask.aye. Only a missing RootDir or version gives an empty path.
        const wchar_t* scanner;   // file name expected, null for an empty path
        bool available;
        bool versionOne;
    };
    const Case cases[] = {
        {L"Ver 3,0,1", L"3,0,1", nullptr, true, {L"ObShell.aye", L"ObTask.aye"}, L"ObShell.aye", true, false},
        {L"Version 1.9 without Ver", nullptr, L"1.9", true, {L"ObScan.aye", L"ObShell.aye"}, L"ObScan.aye", true, true},
        {L"empty Ver, Version 1,2", L"", L"1,2", true, {L"ObScan.aye"}, L"ObScan.aye", true, true},
        {L"no ObShell.aye", L"3,0,1", nullptr, true, {L"ObTask.aye"}, L"ObTask.aye", true, false},
        {L"no program at all", L"3,0,1", nullptr, true, {}, L"ObTask.aye", false, false},
        {L"no RootDir", L"3,0,1", nullptr, false, {L"ObShell.aye"}, nullptr, false, false},
        {L"no version", nullptr, nullptr, true, {L"ObShell.aye"}, nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegistryTest::RedirectedRegistry registry(L"AntivirusDetect");
        RegistryTest::ScratchFolder folder(L"AntivirusDetect");
        for (const wchar_t* file : c.files)
            folder.MakeFile(file);
        RegistryTest::CreateKey(HKEY_LOCAL_MACHINE, kOmbra);
        // RootDir is written without its final backslash while the expected path has one, so the
        // manager must add it. The later tests write RootDir with the backslash.
        if (c.rootDir)
            SetString(HKEY_LOCAL_MACHINE, kOmbra, L"RootDir", folder.Path().substr(0, folder.Path().size() - 1));
        if (c.ver)
            SetString(HKEY_LOCAL_MACHINE, kOmbra, L"Ver", c.ver);
        if (c.version)
            SetString(HKEY_LOCAL_MACHINE, kOmbra, L"Version", c.version);
        MektoTest::RecordingLauncher launcher;
        ObCheckListManager manager;
        EXPECT_EQ(manager.GetScannerPath(), c.scanner ? folder.Path() + c.scanner : L"");
        EXPECT_EQ(manager.IsScannerAvailable(), c.available);
        EXPECT_EQ(manager.IsVersionOneScanner(), c.versionOne);
        if (!c.available) {
            EXPECT_FALSE(manager.RunScan());
            EXPECT_TRUE(launcher.starts.empty());
            EXPECT_TRUE(manager.GetListFilePath().empty()) << "nothing written";
        }
    }
}

TEST(AntivirusScanList, TopLevelItemsOfEachJobOfABatch)
{
    RegistryTest::RedirectedRegistry registry(L"AntivirusCollect");
    RegistryTest::ScratchFolder folder(L"AntivirusCollect");
    Job job;
    ObCheckListManager manager;
    const std::wstring existing = MakeFolder(folder.Path() + L"out");

    // Into an existing folder: the top-level file and folder, once each.
    job.mode.batchIndex = 0;
    job.mode.currentTargetFolder = existing;
    manager.BeginJob();
    // Four entries make two list items: the three under docs collapse into the folder, and c.txt
    // stands for itself. The items keep the order in which they first appeared.
    for (const wchar_t* entry : {L"docs\\", L"docs\\a.txt", L"docs\\b.txt", L"c.txt"})
        manager.AddExtractedItem(entry);
    EXPECT_EQ(manager.GetScanList(), std::vector<std::wstring>({existing + L"\\docs", existing + L"\\c.txt"}));

    // The batch's second archive keeps the list; its target does not exist
    // yet, so only the folder itself is listed.
    job.mode.batchIndex = 1;
    // This folder is deliberately never created, and the backslash given here is expected back in
    // the list.
    job.mode.currentTargetFolder = folder.Path() + L"new\\";
    manager.BeginJob();
    manager.AddExtractedItem(L"d.txt");
    manager.AddExtractedItem(L"e\\f.txt");
    EXPECT_EQ(manager.GetScanList(),
              std::vector<std::wstring>({existing + L"\\docs", existing + L"\\c.txt", folder.Path() + L"new\\"}));

    // A new batch starts a new list.
    job.mode.batchIndex = 0;
    // The same folder as in the first job, now with a final backslash: the joined path must still
    // hold just one.
    job.mode.currentTargetFolder = existing + L"\\";
    manager.BeginJob();
    manager.AddExtractedItem(L"c.txt");
    EXPECT_EQ(manager.GetScanList(), std::vector<std::wstring>({existing + L"\\c.txt"}));
}

// Makes ".aye" files start the recording scanner, as the scanner's
// installer would register its programs.
void RegisterRecordingScanner()
{
    // The shell goes from the extension to the program name and on to its command, where %1
    // becomes the file started and %* the remaining parameters. The caller must have redirected
    // the registry first, since these keys would otherwise change the machine's own file types.
    const std::wstring recorder = std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\antivirus-scanner\\ObScanRecorder.exe";
    SetString(HKEY_CLASSES_ROOT, L".aye", L"", L"MektoTest.ScannerProgram");
    SetString(HKEY_CLASSES_ROOT, L"MektoTest.ScannerProgram\\shell\\open\\command", L"",
              L"\"" + recorder + L"\" \"%1\" %*");
}

TEST(AntivirusScanList, CurrentScannersGetAListFile)
{
    RegistryTest::RedirectedRegistry registry(L"AntivirusListFile");
    RegistryTest::ScratchFolder install(L"AntivirusListFile");
    install.MakeFile(L"ObShell.aye");
    SetString(HKEY_LOCAL_MACHINE, kOmbra, L"RootDir", install.Path());
    SetString(HKEY_LOCAL_MACHINE, kOmbra, L"Ver", L"3,0,1");
    RegisterRecordingScanner();
    MektoTest::ServiceRecord record(L"scanner");

    // The list file goes to the temporary folder, here one the host reads.
    const std::wstring temporary = HandOverFolder();
    // Files of an earlier run would disturb the numbered name expected below. The tree is named
    // without its final backslash.
    MektoTest::RemoveTree(temporary.substr(0, temporary.size() - 1));
    ::CreateDirectoryW(temporary.c_str(), nullptr);
    // With the plain name taken, the manager has to move on to "ObScanList (2).txt".
    Touch(temporary + L"ObScanList.txt");
    wchar_t previous[MAX_PATH] = {};
    // TMP is the first variable Windows consults for the temporary folder. A length of 0 means it
    // had no value, and it is then removed again after the scan instead of being set to an empty
    // text.
    const DWORD previousLength = ::GetEnvironmentVariableW(L"TMP", previous, MAX_PATH);
    ::SetEnvironmentVariableW(L"TMP", temporary.c_str());

    Job job;
    const std::wstring target = MakeFolder(install.Path() + L"out");
    job.mode.currentTargetFolder = target;
    ObCheckListManager manager;
    manager.BeginJob();
    for (const wchar_t* entry : {L"docs\\a.txt", L"docs\\b.txt", L"c.txt"})
        manager.AddExtractedItem(entry);
    // An EXPECT lets the test go on after a failure, so TMP is put back in either case.
    EXPECT_TRUE(manager.RunScan());
    ::SetEnvironmentVariableW(L"TMP", previousLength ? previous : nullptr);

    const std::wstring listFile = temporary + L"ObScanList (2).txt";
    EXPECT_EQ(manager.GetListFilePath(), listFile);
    EXPECT_NE(::GetFileAttributesW(listFile.c_str()), INVALID_FILE_ATTRIBUTES);
    // The scanner was started through its file type and not waited for: its
    // line comes when it runs.
    std::string started;
    // Polls for up to a minute. If no line comes, started stays empty and the comparison below
    // fails as well.
    EXPECT_TRUE(MektoTest::WaitUntil([&] {
        const std::vector<std::string> lines = record.Lines();
        if (!lines.empty())
            started = lines.front();
        return !lines.empty();
    }, 60000));
    std::string expected = "ObScanRecorder.exe|\"";
    // The opening quote is already in expected and the closing one follows ObShell.aye, which
    // gives ObScanRecorder.exe|"...ObShell.aye" /scanlist/ and then the list file. Narrowing
    // character by character is exact only for ASCII paths.
    for (wchar_t c : install.Path() + L"ObShell.aye\" /scanlist/" + listFile)
        expected.push_back(static_cast<char>(c));
    EXPECT_EQ(started, expected);
    // The host checks the bytes and removes the folder.
    ::DeleteFileW((temporary + L"ObScanList.txt").c_str());
}

// The first pass keeps the scanner's key and expects the list in it; the second deletes the key
// and expects the output folder on the command line instead.
TEST(AntivirusScanList, VersionOneScannersGetARegistryListOrTheOutputFolder)
{
    for (const bool keyKept : {true, false}) {
        SCOPED_TRACE(keyKept ? "with its key" : "without its key");
        RegistryTest::RedirectedRegistry registry(L"AntivirusVersionOne");
        RegistryTest::ScratchFolder install(L"AntivirusVersionOne");
        install.MakeFile(L"ObScan.aye");
        SetString(HKEY_LOCAL_MACHINE, kOmbra, L"RootDir", install.Path());
        SetString(HKEY_LOCAL_MACHINE, kOmbra, L"Version", L"1.9");
        Job job;
        job.mode.currentTargetFolder = MakeFolder(install.Path() + L"out");
        // Differs from the target folder "out", so the second pass can tell which of the two the
        // manager hands over.
        job.mode.SetLastOutputFolder(install.Path() + L"last");
        MektoTest::RecordingLauncher launcher;
        ObCheckListManager manager;
        ASSERT_TRUE(manager.IsVersionOneScanner());
        manager.BeginJob();
        manager.AddExtractedItem(L"a.txt");
        manager.AddExtractedItem(L"b\\c.txt");
        // The key goes only after the scanner was detected and the items were added. RunScan is
        // still expected to start ObScan.aye, so the path must have been read before this point.
        if (!keyKept)
            ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kOmbra.c_str());
        EXPECT_TRUE(manager.RunScan());
        // An ASSERT, because the lines below index the first start.
        ASSERT_EQ(launcher.starts.size(), 1u);
        EXPECT_EQ(launcher.starts[0].file, install.Path() + L"ObScan.aye");
        if (keyKept) {
            EXPECT_EQ(launcher.starts[0].parameters, L"");
            EXPECT_EQ(RegistryTest::GetText(HKEY_LOCAL_MACHINE, kOmbra, L"OmbraScanFileList"),
                      install.Path() + L"out\\a.txt") << "the first of the multi-string";
            const std::wstring exported = registry.Export();
            // In exported registry text hex(7) marks a multi-string, so this checks the value's
            // type, which the text read above does not show.
            EXPECT_NE(exported.find(L"\"OmbraScanFileList\"=hex(7):"), std::wstring::npos) << exported;
        } else {
            // The folder was set without a final backslash, and the parameter must carry one.
            EXPECT_EQ(launcher.starts[0].parameters, install.Path() + L"last\\");
        }
        // Neither way of handing over to a version 1 scanner writes a list file.
        EXPECT_TRUE(manager.GetListFilePath().empty());
    }
}

} // namespace
