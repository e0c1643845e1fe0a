// Start-up in a process of its own: the start-up host (StartHost.cpp) runs
// Mediator::Initialize on its real command line as the application object
// does, beside recording stand-ins of the programs and libraries it reaches.

#include "app/HandOvers.h"
#include "app/Mediator.h"
#include "app/ProductKeys.h"
#include "kestrix/frontend/CommandLineOptions.h"
#include "kestrix/frontend/tests/KestrixProcess.h"
#include "platform/PathParts.h"
#include "platform/RequestDigest.h"
#include "platform/tests/DialogDriver.h"
#include "platform/tests/ScratchFolder.h"

#include "support/MenuPicture.h"
#include "support/RedirectedRegistry.h"
#include "support/ServiceRecord.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using MektoTest::ScratchFolder;
using RegistryTest::RedirectedRegistry;

std::wstring HostFolder()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\start-host\\";
}

std::string Utf8(const std::wstring& text)
{
    // The size counts the terminating zero: "ab" gives 3 and a string of 2, and the second call's
    // zero lands on the string's own terminator. A failed conversion gives 0 and so an empty
    // string.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& text)
{
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(size > 0 ? size - 1 : 0, L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
    return out;
}

// Keeps a path with spaces one argument. Nothing is escaped, so a path ending in a backslash would
// put that backslash before the closing quote, where Windows' usual argument rules read an escaped
// quote.
std::wstring Quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

// The lines that begin with the prefix, without it.
std::vector<std::string> LinesAfter(const Lines& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line.substr(prefix.size()));
    return found;
}

// The start-up host under the test's throwaway registry, its record and its
// recorded outcome.
class StartHost {
public:
    // The registry and the record are members and so exist before this body runs; the host, a
    // child process, learns the throwaway root from the environment variable it inherits.
    explicit StartHost(const wchar_t* purpose) : registry_(purpose), record_(purpose)
    {
        ::SetEnvironmentVariableW(L"MEKTO_TEST_REGISTRY_ROOT", registry_.RootPath().c_str());
        // A user who answered the association question for good, on a
        // Windows that is not asked: no prompt holds the start-up.
        registry_.SetWindowsBuild(L"16299", 309);
        RegistryTest::SetDword(HKEY_CURRENT_USER, L"Software\\Quorbel\\Mekto\\Config", L"ExtensionCheckRule", 2);
    }
    // Takes both variables back, the archive one too although a test sets it itself, so that a
    // later test in this process does not hand them on to its own host. The members go after this
    // body.
    ~StartHost()
    {
        ::SetEnvironmentVariableW(L"MEKTO_TEST_REGISTRY_ROOT", nullptr);
        ::SetEnvironmentVariableW(L"MEKTO_START_HOST_ARCHIVE", nullptr);
    }

    // Runs the host with the arguments to its end while `drive` acts on it;
    // the exit code is Initialize's answer.
    long Run(const std::wstring& arguments, const std::function<void(KestrixTest::Kestrix&)>& drive = {})
    {
        // Drops the lines of earlier runs, which Outcome and WaitForProgram would otherwise find
        // first. The registry is kept, which lets a test change a value between two runs.
        record_.Clear();
        KestrixTest::Kestrix host(arguments, HostFolder(), L"MektoStartHost.exe");
        EXPECT_TRUE(host.Started()) << Utf8(arguments);
        if (drive)
            drive(host);
        return host.WaitForExit();
    }
    Lines Record() const { return record_.Lines(); }
    // The record and the registry as one text, for a failure's message.
    std::string Dump() const
    {
        std::string text;
        for (const std::string& line : Record())
            text += line + "\n";
        return text + Utf8(registry_.Export());
    }
    // The outcome line "start|result=...|mode=...".
    std::string Outcome() const
    {
        // The prefix is long enough to leave out the closing "start|end" line. LinesAfter cuts it
        // off, so "result=" is put back to match ExpectedOutcome.
        const std::vector<std::string> outcomes = LinesAfter(Record(), "start|result=");
        return outcomes.empty() ? std::string("none") : "result=" + outcomes.front();
    }
    // Waits for a program the host started to write its line; its arguments.
    std::wstring WaitForProgram(const std::string& program)
    {
        std::vector<std::string> found;
        // A started program is a process of its own and may write after the host has exited, hence
        // up to 30 seconds of polling. The assignment inside the condition keeps the lines that
        // ended the wait.
        MektoTest::WaitUntil([&] { return !(found = LinesAfter(Record(), program + "|")).empty(); }, 30000);
        // With several starts the first line counts. "<not started>" stays distinct from the empty
        // text of a program started without arguments, as Hewel.exe is.
        return found.empty() ? L"<not started>" : Wide(found.front());
    }

private:
    RedirectedRegistry registry_;
    MektoTest::ServiceRecord record_;
};

// The Context section a "/context <id> /digest=<digest>" command line names.
std::wstring ContextSection(const std::wstring& parameters)
{
    // Other command lines give a marked text in place of a key path, so the registry lookups made
    // with it find no value and the test fails there.
    if (parameters.rfind(L"/context ", 0) != 0)
        return L"<no section in " + parameters + L">";
    // "/context " is 9 characters long. In "/context 123 /digest=abc" the next space is at 12, so
    // 12 - 9 = 3 characters, "123", are taken; without a further space the rest of the text is the
    // id.
    const size_t end = parameters.find(L' ', 9);
    return std::wstring(kContextKey) + L"\\" + parameters.substr(9, end == std::wstring::npos ? end : end - 9);
}

// Must spell the line as the host's Outcome does, field by field. The digest is expected empty,
// and the window follows from the manager: 1 with a manager, 0 with "none".
std::string ExpectedOutcome(int result, int mode, const char* manager, const std::wstring& path = L"",
                            const char* section = "")
{
    return "result=" + std::to_string(result) + "|mode=" + std::to_string(mode) + "|manager=" + manager +
        "|section=" + section + "|digest=|path=" + Utf8(path) + "|window=" + (std::string(manager) == "none" ? "0" : "1");
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// One start of the table: a switch, or none, and what follows it.
enum class Target { None, Missing, Archive, Folder, Text, Image, ZipFromDebian };
// `words` and the quoted target make up the command line. `result` is expected twice, in the
// outcome line and as the host's exit code; the expected path is not stored but follows from the
// mode.
struct StartCase {
    const char* name;
    const wchar_t* words;
    Target target;
    int result;
    int mode;
    const char* manager;
    const char* section;
};

void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << c.name;
}

class StartModeTable : public testing::TestWithParam<StartCase> {};

TEST_P(StartModeTable, TheCommandLineDecidesTheMode)
{
    const StartCase& c = GetParam();
    StartHost host(L"host-modes");
    ScratchFolder scratch;
    std::wstring target;
    switch (c.target) {
    case Target::None:
        break;
    case Target::Missing:
        target = scratch / L"missing.zip";
        break;
    case Target::Archive:
        // 4 + 18 = 22 bytes: the end record of a zip with no entries, which by itself is a
        // complete empty archive.
        target = scratch.WriteFile(L"a.zip", "PK\x05\x06" + std::string(18, '\0'));
        break;
    case Target::Folder:
        target = scratch.Path();
        target.pop_back();
        break;
    case Target::Text:
        target = scratch.WriteFile(L"notes.txt", "plain words");
        break;
    case Target::Image:
        target = scratch.WriteFile(L"disc.iso", std::string(64, '\0'));
        break;
    case Target::ZipFromDebian:
        target = std::wstring(MEKTO_BINARY_DIR) + L"\\test-data\\start-modes\\x.dat";
        break;
    }
    std::wstring arguments = c.words;
    if (!target.empty())
        arguments += (arguments.empty() ? L"" : L" ") + Quoted(target);
    // The path is expected in these two modes alone. OpenMissing names a target too, but falls
    // back to mode 1 and so expects an empty path.
    const bool opens = c.mode == StartMode::OpenArchive || c.mode == StartMode::Compress;
    const long exitCode = host.Run(arguments);
    EXPECT_EQ(Lower(host.Outcome()),
              Lower(ExpectedOutcome(c.result, c.mode, c.manager, opens ? target : L"", c.section)));
    EXPECT_EQ(exitCode, c.result);
}

// The modes stand as numbers, so a renumbered StartMode shows up here. A result of 0 goes with
// manager "none"; RegRestore is the row with no manager that still answers 1. The switches are
// spelled as start-up reads them, "/extentionCheck" included.
const StartCase kStartCases[] = {
    {"NoArgument", L"", Target::None, 1, 1, "gui", ""},
    {"OpenMissing", L"/open", Target::Missing, 1, 1, "gui", ""},
    {"OpenArchive", L"/open", Target::Archive, 1, 2, "gui", ""},
    {"OpenInCapitals", L"/OPEN", Target::Archive, 1, 2, "gui", ""},
    {"Context", L"/context 123", Target::None, 1, 3, "context", "123"},
    {"ContextAlone", L"/context", Target::None, 1, 3, "context", ""},
    {"ApplyOptions", L"/ApplyOptions", Target::None, 0, 4, "none", ""},
    {"Install", L"/install", Target::None, 0, 5, "none", ""},
    {"Uninstall", L"/uninstall", Target::None, 0, 6, "none", ""},
    {"ExtensionCheck", L"/extentionCheck", Target::None, 0, 7, "none", ""},
    {"RegRestore", L"/regRestore", Target::None, 1, 8, "none", ""},
    {"SendMailAlone", L"/sendMail", Target::None, 0, 14, "none", ""},
    {"OpenPreference", L"/openPreference", Target::None, 1, 12, "gui", ""},
    {"Folder", L"", Target::Folder, 1, 13, "gui", ""},
    {"TextFile", L"", Target::Text, 1, 13, "gui", ""},
    {"Archive", L"", Target::Archive, 1, 2, "gui", ""},
    {"ZipNamedDat", L"", Target::ZipFromDebian, 1, 2, "gui", ""},
    {"MountImage", L"/mountimage", Target::Image, 1, 2, "gui", ""},
    {"MountImageAlone", L"/mountimage", Target::None, 1, 15, "gui", ""},
};
INSTANTIATE_TEST_SUITE_P(StartHost, StartModeTable, testing::ValuesIn(kStartCases),
                         [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST(StartHostTest, TheCrashReporterStartsFirstSeesTheWorkerThreadAndEndsLast)
{
    StartHost host(L"host-druss");
    EXPECT_EQ(host.Run(L""), 1);
    const Lines lines = host.Record();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "DrussCProcessInitializeW|Mekto|3.1_KOR_FREE|DrussC_KR.dll|0|0|callback 1");
    // The host keeps its reporter as a local of main, destroyed after "start|end" is recorded, so
    // the finalising call can be the last line.
    EXPECT_EQ(lines.back(), "DrussCProcessFinalizeW");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "DrussCThreadInitializeW"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "DrussCThreadFinalizeW"), 1);
    EXPECT_TRUE(LinesAfter(lines, "trace|").empty());
}

TEST(StartHostTest, TheQuickExtractionOptionTurnsOneArchiveIntoAJob)
{
    StartHost host(L"host-quick");
    ScratchFolder scratch;
    const std::wstring archive = scratch.WriteFile(L"a.zip", "PK\x05\x06" + std::string(18, '\0'));
    const std::wstring second = scratch.WriteFile(L"b.zip", "PK\x05\x06" + std::string(18, '\0'));

    // Option 2: two archives are still compressed; one is extracted by a new
    // Mekto at once, through a Context section.
    ASSERT_TRUE(RegistryTest::SetDword(HKEY_CURRENT_USER, kConfigKey, L"SpeedExtractorType", 2));
    host.Run(Quoted(archive) + L" " + Quoted(second));
    EXPECT_NE(host.Outcome().find("|mode=13|"), std::string::npos) << host.Outcome();
    // The host does not extract: it answers 0, mode 10, and hands the job to a second Mekto.exe,
    // whose line the record holds.
    EXPECT_EQ(host.Run(Quoted(archive)), 0);
    EXPECT_EQ(Lower(host.Outcome()), Lower(ExpectedOutcome(0, 10, "none")));
    const std::wstring parameters = host.WaitForProgram("Mekto.exe");
    EXPECT_NE(parameters.find(L" /digest="), std::wstring::npos) << parameters;
    const std::wstring section = ContextSection(parameters);
    EXPECT_EQ(RegistryTest::GetText(HKEY_CURRENT_USER, section, L"Command"), L"extract") << host.Dump();
    // SourceCount is stored as a number; GetText gives it back as decimal text.
    EXPECT_EQ(RegistryTest::GetText(HKEY_CURRENT_USER, section, L"SourceCount"), L"1");
    EXPECT_EQ(NameText::Lower(RegistryTest::GetText(HKEY_CURRENT_USER, section, L"Source0")), NameText::Lower(archive));
    // The default extraction folder, then a folder named after the archive.
    const std::wstring base = RegistryTest::GetText(HKEY_CURRENT_USER, section, L"BaseDirectory");
    // The length is checked first because size() - 3 would wrap around on a shorter text. a.zip
    // must give a last part of "\a\", three characters.
    ASSERT_GE(base.size(), 3u);
    EXPECT_EQ(base.substr(base.size() - 3), L"\\a\\") << base;
}

TEST(StartHostTest, TheTraceIsWrittenOnlyWhenTheDebugValueExists)
{
    StartHost host(L"host-trace");
    host.Run(L"/extentionCheck");
    EXPECT_TRUE(LinesAfter(host.Record(), "trace|").empty());
    ASSERT_TRUE(RegistryTest::SetDword(HKEY_CURRENT_USER, kProductKey, L"debug", 1));
    host.Run(L"/extentionCheck");
    const std::vector<std::string> trace = LinesAfter(host.Record(), "trace|");
    EXPECT_NE(std::find(trace.begin(), trace.end(), "[mekto] Mediator::Initialize [7]"), trace.end());
}

// A main window hands an archive to Kestrix: the recording Kestrix.exe beside
// the program gets the section on its command line, and Kestrix's own reader
// takes the request from it whole.
TEST(StartHostTest, KestrixAndHewelStartFromTheProgramFolderAndKestrixReadsTheRequest)
{
    StartHost host(L"host-kestrix");
    ScratchFolder scratch;
    const std::wstring archive = scratch.WriteFile(L"photos.zip", "PK\x05\x06" + std::string(18, '\0'));
    ::SetEnvironmentVariableW(L"MEKTO_START_HOST_ARCHIVE", archive.c_str());
    EXPECT_EQ(host.Run(L""), 1);
    const Lines lines = host.Record();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "kestrix started"), lines.end());
    EXPECT_EQ(host.WaitForProgram("Hewel.exe"), L"");
    const std::wstring parameters = host.WaitForProgram("Kestrix.exe");
    ASSERT_EQ(parameters.rfind(L"--extract --section=\"", 0), 0u) << host.Dump();

    int count = 0;
    // CommandLineToArgvW treats the first word as the program's name, and the record holds the
    // arguments alone, so a name is put in front.
    LPWSTR* words = ::CommandLineToArgvW((L"Kestrix.exe " + parameters).c_str(), &count);
    ASSERT_NE(words, nullptr);
    // Kestrix as Mekto starts it, with the user's own rights.
    Base::SetElevatedStartForTesting(false);
    CommandLineOptions request;
    const BOOL parsed = request.Parse(count, words);
    // The override and the argument list are both undone before the ASSERT below, which leaves the
    // test at once on failure.
    Base::SetElevatedStartForTesting(std::nullopt);
    ::LocalFree(words);
    ASSERT_TRUE(parsed) << ::GetLastError();
    EXPECT_FALSE(request.WasRefused());
    EXPECT_EQ(request.GetFiles(), (std::vector<std::wstring> {archive}));
    EXPECT_EQ(request.GetUsageEvents(), (std::vector<std::wstring> {L"Qvt1127_001"}));
    EXPECT_EQ(request.GetJobOptions().destination, HostFolder() + L"out");
    EXPECT_EQ(request.GetCreateFolder(), 1);
    // Once Parse has taken the request, no section may be left under the Kestrix key.
    EXPECT_EQ(host.Dump().find("[HKCU\\Software\\Quorbel\\Mekto\\Kestrix\\"), std::string::npos);
}

// Mode 9 in the host: menu 14 at the cursor, picked by keyboard from here.
TEST(StartHostTest, TheDoubleClickMenuHandsItsPickToTheProgramsBesideIt)
{
    StartHost host(L"host-menu");
    ScratchFolder scratch;
    const std::wstring archive = scratch.WriteFile(L"photos.zip", "PK\x05\x06" + std::string(18, '\0'));
    const std::wstring image = scratch.WriteFile(L"disc.ISO", std::string(64, '\0'));
    // Option 1 makes a double-clicked file bring up the menu, mode 9, where option 2 extracts at
    // once.
    ASSERT_TRUE(RegistryTest::SetDword(HKEY_CURRENT_USER, kConfigKey, L"SpeedExtractorType", 1));

    // Picks the item at the position (0 the first) once the menu is up.
    auto pick = [](int position, const wchar_t* shot) {
        // The values are captured by copy because the returned function runs later, inside Run. It
        // returns void, as an ASSERT inside it requires.
        return [position, shot](KestrixTest::Kestrix& process) {
            const HWND menu = process.WaitForWindow([](HWND window) {
                wchar_t name[16] = {};
                ::GetClassNameW(window, name, 16);
                return std::wstring(name) == L"#32768";
            });
            ASSERT_NE(menu, nullptr);
            // The picture shows the first item chosen.
            ::PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
            if (shot)
                MektoTest::MenuScreenshot(shot, menu);
            // One Down has already chosen item 0, so position 2 takes two more and position 0
            // none. Down skips separators, so they do not count as positions.
            for (int press = 1; press <= position; ++press)
                ::PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
            ::PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
        };
    };
    auto contextCommand = [&](const std::wstring& parameters, const wchar_t* value) {
        return RegistryTest::GetText(HKEY_CURRENT_USER, ContextSection(parameters), value);
    };

    // Position 0 opens: the new Mekto.exe gets "/open" with the archive and no Context section.
    EXPECT_EQ(host.Run(Quoted(archive), pick(0, L"host-double-click-menu")), 0);
    EXPECT_EQ(host.Outcome(), ExpectedOutcome(0, 9, "none"));
    EXPECT_EQ(NameText::Lower(host.WaitForProgram("Mekto.exe")), NameText::Lower(L"/open " + Quoted(archive)));

    host.Run(Quoted(archive), pick(2, nullptr));
    std::wstring parameters = host.WaitForProgram("Mekto.exe");
    EXPECT_EQ(contextCommand(parameters, L"Command"), L"extract");
    EXPECT_EQ(NameText::Lower(contextCommand(parameters, L"BaseDirectory")), NameText::Lower(scratch.Path()));

    // Position 7 mounts the image; its extension is in capitals here, so the case of the name must
    // not matter.
    host.Run(Quoted(image), pick(7, nullptr));
    parameters = host.WaitForProgram("Mekto.exe");
    EXPECT_EQ(contextCommand(parameters, L"Command"), L"mountimage");
    EXPECT_EQ(NameText::Lower(contextCommand(parameters, L"Source0")), NameText::Lower(image));
}

} // namespace
