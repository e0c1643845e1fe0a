/*
 * Runs start-up, shutdown and the hand-overs to other programs inside the test process. Start
 * feeds a made-up command line to a Mediator, notes the mode, the manager and the argument path,
 * and destroys it again, while a RecordingLauncher keeps the starts it asks for. The hand-over
 * tests write requests to a redirected registry, read them back value by value and then look at
 * the command line that names them. The command line and the mode manager factory are set on the
 * Mediator class, not on one object, so a test that sets them has to put them back.
 */
#include "app/Mediator.h"

#include "app/EnvironmentManager.h"
#include "app/HandOvers.h"
#include "app/MediatorUtilities.h"
#include "app/ObCheckListManager.h"
#include "app/ProductKeys.h"
#include "commands/ArchiveManager.h"
#include "commands/LogManager.h"
#include "platform/PathParts.h"
#include "platform/RequestDigest.h"
#include "platform/ResourceText.h"
#include "platform/tests/ScratchFolder.h"
#include "ui/controllers/ContextManager.h"
#include "ui/controllers/GuiManager.h"

#include "support/RecordingLauncher.h"
#include "support/RedirectedRegistry.h"
#include "support/ServiceRecord.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using MektoTest::RecordingLauncher;
using MektoTest::ScratchFolder;
using RegistryTest::RedirectedRegistry;

// What one start-up left behind.
struct Outcome {
    int result = -1;
    int mode = -1;
    std::wstring manager;      // "gui", "context" or "none"
    std::wstring section;
    std::wstring digest;
    std::wstring argumentPath;
    bool started = false;
};

// Runs one whole start-up and takes it down again. The mediator lives in an inner block, so the
// checks on the global controllers at the end see the state after its destructor.
Outcome Start(const std::wstring& arguments)
{
    Mediator::SetCommandLineForTesting(arguments.c_str());
    Outcome outcome;
    {
        Mediator mediator;
        outcome.result = mediator.Initialize(nullptr);
        outcome.mode = mediator.GetStartMode();
        outcome.started = mediator.IsStarted();
        outcome.argumentPath = mediator.GetArgumentPath();
        outcome.manager = L"none";
        // A dynamic_cast of a null manager gives null as well, so a mode without a manager, and a
        // manager of neither kind, both stay "none".
        if (auto* gui = dynamic_cast<GUI::Manager*>(mediator.GetModeManager())) {
            outcome.manager = L"gui";
            EXPECT_EQ(gui->GetStartedMode(), mediator.GetStartMode());
            EXPECT_EQ(GUI::GetController(), gui);
        } else if (auto* context = dynamic_cast<Context::Manager*>(mediator.GetModeManager())) {
            outcome.manager = L"context";
            outcome.section = context->GetSectionName();
            outcome.digest = context->GetRequestDigest();
            EXPECT_TRUE(context->IsStarted());
            EXPECT_EQ(Context::GetController(), context);
        }
        if (outcome.manager != L"none") {
            EXPECT_NE(mediator.GetMessageWindow(), nullptr);
        }
    }
    // Put back before the next test, which would otherwise start on this command line.
    Mediator::SetCommandLineForTesting(nullptr);
    EXPECT_EQ(GUI::GetController(), nullptr);
    EXPECT_EQ(Context::GetController(), nullptr);
    return outcome;
}

// The registry may list values in any order.
void SortByName(std::vector<Base::RequestValue>& values)
{
    // Sorting by name lets the tests address values by index; names within one registry key are
    // unique, so the order is definite. Capitals sort before small letters.
    std::sort(values.begin(), values.end(),
              [](const Base::RequestValue& a, const Base::RequestValue& b) { return a.name < b.name; });
}

// A user who answered the association question for good, on a Windows that
// is not asked: the window modes make their frame and no prompt holds the
// start-up.
void AnswerAssociationQuestion(RedirectedRegistry& registry)
{
    registry.SetWindowsBuild(L"16299", 309);
    RegistryTest::SetDword(HKEY_CURRENT_USER, L"Software\\Quorbel\\Mekto\\Config", L"ExtensionCheckRule", 2);
}

std::wstring ZipFixture()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\start-modes\\x.dat";
}

TEST(StartModeTest, TheCommandLineDecidesTheMode)
{
    RedirectedRegistry registry(L"start-modes");
    AnswerAssociationQuestion(registry);
    // Has to stand before the first Start, so that programs started by a mode are noted down and
    // not run.
    RecordingLauncher launcher;
    ScratchFolder scratch;
    const std::wstring archive = scratch.WriteFile(L"a.zip", "PK\x05\x06" + std::string(18, '\0'));
    const std::wstring text = scratch.WriteFile(L"notes.txt", "plain words");
    const std::wstring image = scratch.WriteFile(L"disc.iso", std::string(64, '\0'));
    std::wstring folder = scratch.Path();
    // Path() ends in a separator, which would stand before the closing quote; the mediator is also
    // expected to report the path without it.
    folder.pop_back();
    const std::wstring missing = scratch / L"missing.zip";
    auto quoted = [](const std::wstring& path) { return L"\"" + path + L"\""; };

    struct Case {
        std::wstring arguments;
        int result;
        int mode;
        const wchar_t* manager;
        std::wstring argumentPath;
    };
    // A missing archive falls back to the plain window with an empty path. /mountimage with an
    // image opens it like an archive; without one it is a mode of its own. /regRestore answers 1
    // without a manager.
    const std::vector<Case> cases = {
        {L"", 1, StartMode::OpenWindow, L"gui", L""},
        {L"/open " + quoted(missing), 1, StartMode::OpenWindow, L"gui", L""},
        {L"/open " + quoted(archive), 1, StartMode::OpenArchive, L"gui", archive},
        {L"/OPEN " + quoted(archive), 1, StartMode::OpenArchive, L"gui", archive},
        {L"/ApplyOptions", 0, StartMode::ApplyOptions, L"none", L""},
        {L"/install", 0, StartMode::Install, L"none", L""},
        {L"/uninstall", 0, StartMode::Uninstall, L"none", L""},
        {L"/extentionCheck", 0, StartMode::ExtensionCheck, L"none", L""},
        {L"/regRestore", 1, StartMode::RegRestore, L"none", L""},
        {L"/sendMail", 0, StartMode::SendMail, L"none", L""},
        {L"/openPreference", 1, StartMode::OpenPreference, L"gui", L""},
        {quoted(folder), 1, StartMode::Compress, L"gui", folder},
        {quoted(text), 1, StartMode::Compress, L"gui", text},
        {quoted(archive), 1, StartMode::OpenArchive, L"gui", archive},
        {quoted(ZipFixture()), 1, StartMode::OpenArchive, L"gui", ZipFixture()},
        {L"/mountimage " + quoted(image), 1, StartMode::OpenArchive, L"gui", image},
        {L"/mountimage", 1, StartMode::MountImage, L"gui", L""},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Start(c.arguments);
        EXPECT_EQ(outcome.result, c.result) << c.arguments;
        EXPECT_EQ(outcome.mode, c.mode) << c.arguments;
        EXPECT_EQ(outcome.manager, c.manager) << c.arguments;
        // `started` goes with the result and not with the manager: /regRestore has none and still
        // counts as started.
        EXPECT_EQ(outcome.started, c.result == 1) << c.arguments;
        EXPECT_EQ(NameText::Lower(outcome.argumentPath), NameText::Lower(c.argumentPath)) << c.arguments;
    }

    const Outcome context = Start(L"/context 123 /digest=abc");
    EXPECT_EQ(context.mode, StartMode::ContextJob);
    EXPECT_EQ(context.manager, L"context");
    EXPECT_EQ(context.section, L"123");
    EXPECT_EQ(context.digest, L"abc");
    const Outcome bare = Start(L"/context");
    EXPECT_EQ(bare.result, 1);
    EXPECT_EQ(bare.section, L"");

    // The quick-extraction option turns one archive into a double-click
    // job, never two.
    ASSERT_TRUE(RegistryTest::SetDword(HKEY_CURRENT_USER, kConfigKey, L"SpeedExtractorType", 2));
    // Naming the same archive twice counts as two arguments, so this stays a compression.
    EXPECT_EQ(Start(quoted(archive) + L" " + quoted(archive)).mode, StartMode::Compress);
    launcher.starts.clear();
    const Outcome extract = Start(quoted(archive));
    EXPECT_EQ(extract.mode, StartMode::DoubleClickExtract);
    EXPECT_EQ(extract.result, 0);
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].parameters.rfind(L"/context ", 0), 0u);
}

// Neither a GUI nor a Context manager, so Start reports "none" for it and leaves out the window
// check.
class FailingModeManager : public ModeManager {
public:
    Base::ResultWord Start() override { return Base::Result::NotInitialised; }
};

TEST(StartModeTest, AControllerThatCannotStartEndsTheProcess)
{
    RedirectedRegistry registry(L"start-fails");
    AnswerAssociationQuestion(registry);
    // The factory ignores the mode it is given, so the window start and the context start both get
    // a manager whose Start fails.
    Mediator::SetModeManagerFactory([](int) -> ModeManager* { return new FailingModeManager(); });
    const Outcome gui = Start(L"");
    const Outcome context = Start(L"/context 5");
    // The factory outlives each mediator; left in place it would fail the start-ups of later
    // tests.
    Mediator::SetModeManagerFactory(nullptr);
    EXPECT_EQ(gui.result, 0);
    EXPECT_FALSE(gui.started);
    EXPECT_EQ(context.result, 0);
}

// Every release writes its line to the one record of the service stand-ins.
void Log(const char* line)
{
    // The file is opened, appended to and closed within one statement, so this line is in the file
    // before the next service library call writes its own. Without the variable the path is empty
    // and the line is lost.
    wchar_t path[MAX_PATH] = {};
    ::GetEnvironmentVariableW(L"MEKTO_SERVICE_RECORD", path, MAX_PATH);
    std::ofstream(path, std::ios::app) << line << "\n";
}
struct LoggedLogManager : LogManager {
    ~LoggedLogManager() override { Log("log manager"); }
};
struct LoggedModeManager : ModeManager {
    ~LoggedModeManager() override { Log("mode manager"); }
};
struct LoggedArchiveManager : ArchiveManager {
    explicit LoggedArchiveManager(Mediator* owner) : ArchiveManager(owner) {}
    ~LoggedArchiveManager() override { Log("archive manager"); }
};
struct LoggedEnvironmentManager : EnvironmentManager {
    explicit LoggedEnvironmentManager(Mediator* owner) : EnvironmentManager(owner) {}
    ~LoggedEnvironmentManager() override { Log("environment manager"); }
};
struct LoggedObCheckListManager : ObCheckListManager {
    ~LoggedObCheckListManager() override { Log("antivirus hand-over"); }
};

TEST(ShutdownTest, ReleasesInItsOrderEachOnlyWhenPresent)
{
    RedirectedRegistry registry(L"shutdown");
    AnswerAssociationQuestion(registry);
    MektoTest::ServiceRecord record(L"shutdown");
    const std::wstring services = MektoTest::RecordingServicesFolder();
    {
        Mediator mediator;
        // The folder name comes with a closing backslash; the program folder is set without it,
        // the library folder with it.
        mediator.SetProgramFolder(services.substr(0, services.size() - 1));
        mediator.GetUpdateLibrary().SetLibraryFolder(services);
        // The mediator owns what these setters are given: its Shutdown deletes them, which is what
        // writes the lines.
        mediator.SetLogManager(new LoggedLogManager());
        mediator.SetModeManager(new LoggedModeManager());
        mediator.SetArchiveManager(new LoggedArchiveManager(&mediator));
        mediator.SetEnvironmentManager(new LoggedEnvironmentManager(&mediator));
        mediator.SetObCheckListManager(new LoggedObCheckListManager());
        mediator.CreateMessageWindow();
        const HWND window = mediator.GetMessageWindow();
        // These three calls bring in the update, banner and VySTS services, so that there is
        // something to release; any lines they write are cleared before Shutdown.
        mediator.InitUpdater();
        mediator.GetBanner();
        mediator.GetVySTS();
        record.Clear();
        mediator.Shutdown();
        EXPECT_FALSE(::IsWindow(window));
        EXPECT_EQ(mediator.GetModeManager(), nullptr);
        // Marks the end of Shutdown while the mediator still lives: what follows this line is
        // released by its destructor, and that is VySTS_Finalize.
        Log("destructor");
    }
    EXPECT_EQ(record.Lines(), (std::vector<std::string> {"log manager", "mode manager", "archive manager",
                                                         "environment manager", "antivirus hand-over",
                                                         "VyUpdate_Exit|Mekto", "VyBanner_Finalize", "destructor",
                                                         "VySTS_Finalize"}));

    // Half made, as a failing archive manager leaves it: the environment
    // manager and the archive manager that did not start, nothing after them.
    record.Clear();
    {
        Mediator mediator;
        // Set in the reverse of the order expected below: the archive manager goes first although
        // it came second, so the order is Shutdown's own and not that of the setters.
        mediator.SetEnvironmentManager(new LoggedEnvironmentManager(&mediator));
        mediator.SetArchiveManager(new LoggedArchiveManager(&mediator));
        mediator.Shutdown();
        // The second call, and the destructor after it, must find nothing left; a second release
        // would show as a further line.
        mediator.Shutdown();
    }
    EXPECT_EQ(record.Lines(), (std::vector<std::string> {"archive manager", "environment manager"}));
}

TEST(HandOverTest, ContextRequestsAreWrittenValueByValueInSectionsOfTheirOwn)
{
    RedirectedRegistry registry(L"context-job");
    AnswerAssociationQuestion(registry);
    std::wstring digest;
    // With no sources and the digest asked for, the returned text is "/context " and the id alone,
    // so substr(9) below is the whole id.
    const std::wstring parameters = WriteContextJob({}, L"extract", L"C:\\target\\", &digest);
    ASSERT_EQ(parameters.rfind(L"/context ", 0), 0u);
    const std::wstring id = parameters.substr(9);
    HKEY section = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kContextKey) + L"\\" + id).c_str(), 0, KEY_QUERY_VALUE,
                              &section),
              ERROR_SUCCESS);
    std::vector<Base::RequestValue> values;
    ASSERT_EQ(Base::ReadRequestValues(section, values), static_cast<DWORD>(ERROR_SUCCESS));
    ::RegCloseKey(section);
    // Command, BaseDirectory and SourceCount; an empty list of sources writes no Source value.
    ASSERT_EQ(values.size(), 3u);
    SortByName(values);
    auto text = [](const wchar_t* s) {
        // These texts are stored with their terminating zero: "C:\target\" has 10 characters and
        // takes 11 * 2 = 22 bytes.
        std::vector<BYTE> bytes(reinterpret_cast<const BYTE*>(s),
                                reinterpret_cast<const BYTE*>(s) + (std::wcslen(s) + 1) * sizeof(wchar_t));
        return bytes;
    };
    EXPECT_EQ(values[0], (Base::RequestValue {L"BaseDirectory", REG_SZ, text(L"C:\\target\\")}));
    EXPECT_EQ(values[1], (Base::RequestValue {L"Command", REG_SZ, text(L"extract")}));
    EXPECT_EQ(values[2], Base::RequestDword(L"SourceCount", 0));
    // Worked out anew from what the registry holds. The id goes in as well as the values, so the
    // digest belongs to this one section.
    EXPECT_EQ(digest, Base::ComputeRequestDigest(id, values));

    const std::wstring second = WriteContextJob({L"C:\\a.zip", L"C:\\b.zip"}, L"mail", L"");
    const std::wstring third = WriteContextJob({L"C:\\a.zip"}, L"mail", L"");
    EXPECT_NE(second, third);
    EXPECT_EQ(RegistryTest::GetText(HKEY_CURRENT_USER, std::wstring(kContextKey) + L"\\" + second.substr(9),
                                    L"Source1"),
              L"C:\\b.zip");
    EXPECT_EQ(RegistryTest::GetText(HKEY_CURRENT_USER, std::wstring(kContextKey) + L"\\" + third.substr(9),
                                    L"SourceCount"),
              L"1");
}

TEST(HandOverTest, KestrixRequestsAndTheirStart)
{
    RedirectedRegistry registry(L"kestrix-job");
    AnswerAssociationQuestion(registry);
    RecordingLauncher launcher;
    Mediator mediator;
    mediator.SetProgramFolder(L"C:\\Program Files\\Mekto");
    std::wstring id;
    // The options are written under their own names as text, the files as file0 and file1 with
    // their number in count. The empty list of tags writes no statistics value.
    ASSERT_TRUE(WriteFastExtractJob({L"C:\\a.zip", L"C:\\b.7z"},
                                    {{L"protection", L"1"}, {L"destination", L"D:\\out"}, {L"createfolder", L"0"}},
                                    {}, id));
    EXPECT_EQ(id.size(), 17u);
    const std::wstring key = std::wstring(kKestrixKey) + L"\\" + id;
    HKEY section = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &section), ERROR_SUCCESS);
    std::vector<Base::RequestValue> values;
    Base::ReadRequestValues(section, values);
    ::RegCloseKey(section);
    // Texts without their terminating zero.
    std::vector<Base::RequestValue> expected = {
        Base::RequestDword(L"count", 2),
        Base::RequestText(L"createfolder", L"0"),
        Base::RequestText(L"destination", L"D:\\out"),
        Base::RequestText(L"file0", L"C:\\a.zip"),
        Base::RequestText(L"file1", L"C:\\b.7z"),
        Base::RequestText(L"protection", L"1"),
    };
    SortByName(values);
    EXPECT_EQ(values, expected);

    std::wstring tagged;
    ASSERT_TRUE(WriteFastExtractJob({L"C:\\a.zip"}, {}, {L"Qvt1127_001", L"Qvt1_002"}, tagged));
    HKEY taggedKey = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kKestrixKey) + L"\\" + tagged).c_str(), 0,
                              KEY_QUERY_VALUE, &taggedKey),
              ERROR_SUCCESS);
    std::vector<Base::RequestValue> taggedValues;
    Base::ReadRequestValues(taggedKey, taggedValues);
    ::RegCloseKey(taggedKey);
    ASSERT_EQ(taggedValues.size(), 3u);
    SortByName(taggedValues);
    EXPECT_EQ(taggedValues[2], Base::RequestMultiString(L"statistics", {L"Qvt1127_001", L"Qvt1_002"}));

    EXPECT_TRUE(StartFastExtraction(nullptr, id));
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].file, L"C:\\Program Files\\Mekto\\Kestrix.exe");
    EXPECT_EQ(launcher.starts[0].parameters, L"--extract --section=\"" + id + L"\"");
    EXPECT_EQ(launcher.starts[0].mask, static_cast<ULONG>(SEE_MASK_FLAG_NO_UI));
    // After a successful start the section has to stay: Kestrix reads its request from it.
    EXPECT_TRUE(RegistryTest::KeyExists(HKEY_CURRENT_USER, key));

    launcher.started = false;
    EXPECT_FALSE(StartFastExtraction(nullptr, id));
    // When the start fails no program will read the request, so its section is taken away again.
    EXPECT_FALSE(RegistryTest::KeyExists(HKEY_CURRENT_USER, key));
}

TEST(HandOverTest, KestrixRequestsOfOneMillisecondGetSectionsOfTheirOwn)
{
    RedirectedRegistry registry(L"kestrix-same-time");
    // Written back to back, several of them share a millisecond.
    std::vector<std::wstring> ids;
    // Each request names an archive of its own, so a section written over or mixed with another
    // would show in its values as well as in the ids.
    for (int index = 0; index < 30; ++index) {
        std::wstring id;
        const std::wstring archive = L"C:\\" + std::to_wstring(index) + L".zip";
        ASSERT_TRUE(WriteFastExtractJob({archive}, {}, {}, id));
        ASSERT_EQ(id.size(), 17u) << id;
        HKEY section = nullptr;
        ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kKestrixKey) + L"\\" + id).c_str(), 0,
                                  KEY_QUERY_VALUE, &section),
                  ERROR_SUCCESS);
        std::vector<Base::RequestValue> values;
        Base::ReadRequestValues(section, values);
        ::RegCloseKey(section);
        SortByName(values);
        const std::vector<Base::RequestValue> expected = {Base::RequestDword(L"count", 1),
                                                          Base::RequestText(L"file0", archive)};
        EXPECT_EQ(values, expected) << id;
        ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

// A window of the test's thread that ends the elevated "process" when it
// receives its message.
HANDLE g_elevatedEnd = nullptr;

// Stands in for the program's end: the event is set when this message is dispatched, which takes a
// message loop on the window's thread.
LRESULT CALLBACK ElevatedWaitProcedure(HWND window, UINT message, WPARAM first, LPARAM second)
{
    if (message == WM_APP + 7)
        ::SetEvent(g_elevatedEnd);
    return ::DefWindowProcW(window, message, first, second);
}

TEST(HandOverTest, WaitingForAnElevatedProgramServesTheThreadsMessages)
{
    RecordingLauncher launcher;
    WNDCLASSW windowClass {};
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"MektoElevatedWaitTest";
    windowClass.lpfnWndProc = &ElevatedWaitProcedure;
    ::RegisterClassW(&windowClass);
    const HWND window = ::CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                          windowClass.hInstance, nullptr);
    // The launcher's "process" is its event; the message ends it.
    launcher.processEnd = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_elevatedEnd = launcher.processEnd;
    ::PostMessageW(window, WM_APP + 7, 0, 0);
    // The message was posted and not sent, so it is still in the queue here. A wait that did not
    // serve messages would keep the event from being set and would not come back.
    EXPECT_TRUE(RunElevatedAndWait(L"C:\\p\\Mekto.exe", L"/regRestore"));
    ASSERT_EQ(launcher.starts.size(), 1u);
    EXPECT_EQ(launcher.starts[0].verb, L"Runas");
    EXPECT_EQ(launcher.starts[0].parameters, L"/regRestore");
    // SEE_MASK_NOCLOSEPROCESS is what gives the caller a process handle to wait on;
    // SEE_MASK_NOASYNC keeps the shell from finishing the start on another thread after the call
    // returns.
    EXPECT_EQ(launcher.starts[0].mask,
              static_cast<ULONG>(SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS));
    ::DestroyWindow(window);

    // The launcher now reports a failed start, as when the user declines the elevation prompt; the
    // answer must be false.
    launcher.started = false;
    EXPECT_FALSE(RunElevatedAndWait(L"C:\\p\\Mekto.exe", L"/regRestore"));
}

} // namespace
