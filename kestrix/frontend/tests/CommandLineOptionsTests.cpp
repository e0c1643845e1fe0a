// The request: command-line grammar, request sections as the shell extension,
// Mekto and Kestrix write them, the accessors' defaults, hostile sections and
// the verified hand-over to an elevated instance.

#include "kestrix/frontend/CommandLineOptions.h"
#include "kestrix/frontend/ProgramInstance.h"

#include "ScratchProductKey.h"
#include "platform/tests/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

using KestrixTest::ScratchProductKey;
using MektoTest::ScratchFolder;

// Google Test cases that feed the request parser with real registry sections and real files. A
// typical test writes a section below the scratch product key, passes its name through ParseArgs,
// then checks the accessors, the last error and whether the section key still exists. Tests of the
// verified path also compute a digest over the section name and its values and hand it over on the
// command line. Error codes have to be read directly after the parse that set them. The fault hook
// and the elevated-start override outlive a call, so the tests that set them also reset them.
constexpr wchar_t kShellSection[] = L"20261214174955123";

// Puts a program name in front, so an empty list still gives an argc of 1. The vector is taken by
// value and filled before the pointers are collected: a later insert could move the strings and
// leave argv dangling. The pointers hold until Parse returns.
BOOL ParseArgs(CommandLineOptions& request, std::vector<std::wstring> arguments)
{
    arguments.insert(arguments.begin(), L"Kestrix.exe");
    std::vector<const wchar_t*> argv;
    for (const std::wstring& argument : arguments)
        argv.push_back(argument.c_str());
    return request.Parse(static_cast<int>(argv.size()), argv.data());
}

// The path is relative to HKEY_CURRENT_USER. False stands for any failed open, not just for a
// missing key.
bool KeyExists(const std::wstring& path)
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

// Gives the full path below HKEY_CURRENT_USER, as KeyExists and the registry functions need it.
// The Write methods of the scratch key take the shorter path that starts at Kestrix.
std::wstring SectionPath(const ScratchProductKey& key, const std::wstring& section)
{
    return key.Path() + L"\\Kestrix\\" + section;
}

// Google Test builds a new fixture for each test, so registry values and files start afresh. The
// member order matters: folder_ has to be declared before first_ and second_, because their
// initializers write into it.
class RequestTest : public ::testing::Test {
protected:
    // A section as the shell extension writes it: texts without terminator.
    void WriteShellSection(const std::wstring& section, const std::vector<std::wstring>& files) const
    {
        const std::wstring sub = L"Kestrix\\" + section;
        // The count is a DWORD and the file names are numbered from zero: three files give a count
        // of 3 and the values file0, file1 and file2. Empty texts are written and counted too,
        // which DamagedSectionValues relies on.
        key_.WriteDword(sub, L"count", static_cast<DWORD>(files.size()));
        for (size_t index = 0; index < files.size(); ++index)
            key_.WriteText(sub, (L"file" + std::to_wstring(index)).c_str(), files[index]);
    }

    ScratchProductKey key_;
    ScratchFolder folder_;
    std::wstring first_ = folder_.WriteFile(L"first.zip", "PK");
    std::wstring second_ = folder_.WriteFile(L"second archive.7z", "7z");
};

TEST_F(RequestTest, CommandLineOptionsAndFiles)
{
    // One object serves both parses. The second has to start clean, since first_ is given both
    // times and expected once.
    CommandLineOptions request;
    // "Destination=C:\other" without a leading - or / is a file argument
    // naming no file, and fails the parse.
    EXPECT_FALSE(ParseArgs(request, {L"--extract", first_, L"Destination=C:\\other"}));
    // The arguments mix the accepted prefixes -, --, / and //. A value starts after the first
    // equals sign, so -destination=C:\out=1 keeps its second one.
    ASSERT_TRUE(ParseArgs(request, {L"--extract", L"-destination=C:\\out=1", L"/openfolder", first_,
                                    L"//createfolder=0", L"/Destination=C:\\other"}));
    EXPECT_EQ(std::vector<std::wstring>{first_}, request.GetFiles());
    // Option names are case-sensitive: destination and Destination stand side by side, and the job
    // options take the lower-case one. An option without an equals sign is stored with an empty
    // value.
    const std::map<std::wstring, std::wstring> expected = {{L"extract", L""},
                                                          {L"destination", L"C:\\out=1"},
                                                          {L"openfolder", L""},
                                                          {L"createfolder", L"0"},
                                                          {L"Destination", L"C:\\other"}};
    EXPECT_EQ(expected, request.GetOptions());
    EXPECT_FALSE(request.IsBrowseMode());
    EXPECT_EQ(0, request.GetCreateFolder());
    EXPECT_EQ(0, request.GetOpenFolder()) << "an empty value reads as 0";
    EXPECT_EQ(L"C:\\out=1", request.GetJobOptions().destination);
}

TEST_F(RequestTest, FailuresOfTheCommandLine)
{
    struct Case {
        std::vector<std::wstring> arguments;
        DWORD error;
    };
    const Case cases[] = {
        {{L"--extract", folder_ / L"missing.zip"}, ERROR_FILE_NOT_FOUND},
        {{first_, folder_ / L"missing.zip", L"--extract"}, ERROR_FILE_NOT_FOUND},
        {{L"--extract", folder_.Path()}, ERROR_FILE_NOT_FOUND},  // a folder is no archive
        {{L"--extract"}, ERROR_INVALID_PARAMETER},                // nothing to extract
        {{}, ERROR_INVALID_PARAMETER},
    };
    // A new request for each case keeps files and options of the preceding one out of the result.
    // The first two cases place the missing file after and before the option, so the error must
    // not depend on the order.
    for (const Case& c : cases) {
        CommandLineOptions request;
        EXPECT_FALSE(ParseArgs(request, c.arguments));
        // On failure the message shows the length of the last argument, which is enough to tell
        // the cases apart.
        EXPECT_EQ(c.error, ::GetLastError()) << (c.arguments.empty() ? L"" : c.arguments.back()).size();
    }
    // A missing file argument stays out of the list; the others are kept.
    CommandLineOptions request;
    EXPECT_FALSE(ParseArgs(request, {first_, folder_ / L"missing.zip"}));
    EXPECT_EQ(std::vector<std::wstring>{first_}, request.GetFiles());
}

TEST_F(RequestTest, ExecutionKeyAllowsAStartWithoutArguments)
{
    // The stored text has to equal GetExecutionKeyText itself. The same text in braces, as GUIDs
    // are often written, is not accepted.
    const std::vector<std::pair<std::wstring, BOOL>> keys = {
        {GetExecutionKeyText(), TRUE},
        {L"{" + GetExecutionKeyText() + L"}", FALSE},
        {L"00000000-0000-0000-0000-000000000000", FALSE},
        {L"", FALSE},
    };
    for (const auto& [text, expected] : keys) {
        // Overwrites the value of the preceding round, so each parse sees just the text of its own
        // row.
        key_.WriteText(L"Kestrix\\Settings", L"ExecutionKey", text);
        CommandLineOptions request;
        EXPECT_EQ(expected, ParseArgs(request, {})) << text.size();
        if (!expected) {
            EXPECT_EQ(DWORD{ERROR_INVALID_PARAMETER}, ::GetLastError());
        }
    }
}

TEST_F(RequestTest, ShellSectionIsReadAndDeleted)
{
    ::SetEnvironmentVariableW(L"MEKTO_REQUEST_TEST_FOLDER", folder_.Path().c_str());
    const std::wstring sub = std::wstring(L"Kestrix\\") + kShellSection;
    // Written by hand instead of through WriteShellSection, because this section needs an
    // expandable file1 and further values beside the files.
    key_.WriteDword(sub, L"count", 2);
    key_.WriteText(sub, L"file0", first_);
    // The text has no backslash between the variable and the file name, so it expands to second_
    // only because the folder path ends in one.
    key_.WriteText(sub, L"file1", L"%MEKTO_REQUEST_TEST_FOLDER%second archive.7z", REG_EXPAND_SZ);
    // The empty string after the second tag ends a REG_MULTI_SZ list. Qvt9999_999 lies behind that
    // end and must not show up among the usage events, although sizeof passes its bytes to the
    // registry as well.
    const wchar_t tags[] = L"Qvt1087_002\0Qvt1215_002\0\0Qvt9999_999\0";
    key_.Write(sub, L"statistics", REG_MULTI_SZ, tags, sizeof tags);
    key_.WriteText(sub, L"destination", L"C:\\target");
    key_.WriteText(sub, L"deletearchive", L"1");  // only a verified hand-over may say so

    CommandLineOptions request;
    // Both the section and the command line name a destination. The section wins: C:\target
    // replaces C:\replaced.
    ASSERT_TRUE(ParseArgs(request, {L"--extract", std::wstring(L"--section=") + kShellSection,
                                    L"--destination=C:\\replaced"}))
        << ::GetLastError();
    EXPECT_EQ((std::vector<std::wstring>{first_, second_}), request.GetFiles());
    EXPECT_EQ((std::vector<std::wstring>{L"Qvt1087_002", L"Qvt1215_002"}), request.GetUsageEvents());
    // The map is compared whole, so it also shows what stays out: count, statistics and the
    // deletearchive of a section that came without a digest. file1 appears in its expanded form.
    const std::map<std::wstring, std::wstring> expected = {
        {L"extract", L""},          {L"section", kShellSection}, {L"destination", L"C:\\target"},
        {L"file0", first_},         {L"file1", second_}};
    EXPECT_EQ(expected, request.GetOptions());
    EXPECT_EQ(0, request.GetDeleteArchive());
    EXPECT_FALSE(KeyExists(SectionPath(key_, kShellSection)));

    // Kept when the profile asks so.
    key_.WriteDword(L"Kestrix\\Settings", L"NoDeleteContextSection", 1);
    // The first parse deleted the section, so it has to be written again before the profile
    // setting can be tried.
    WriteShellSection(kShellSection, {first_});
    ASSERT_TRUE(ParseArgs(request, {L"--extract", std::wstring(L"--section=") + kShellSection}));
    EXPECT_EQ(std::vector<std::wstring>{first_}, request.GetFiles());
    EXPECT_TRUE(KeyExists(SectionPath(key_, kShellSection)));
}

TEST_F(RequestTest, DamagedSectionValues)
{
    const std::wstring sub = std::wstring(L"Kestrix\\") + kShellSection;
    const std::wstring sectionArgument = std::wstring(L"--section=") + kShellSection;

    // count as text: nothing read from the section, and no failure for it.
    key_.WriteText(sub, L"count", L"1");
    // A valid file that would appear in the list if the mistyped count were taken as 1.
    key_.WriteText(sub, L"file0", second_);
    CommandLineOptions request;
    // first_ on the command line gives the parse something to extract, so its success shows that
    // the damaged count alone is no error.
    ASSERT_TRUE(ParseArgs(request, {L"--extract", sectionArgument, first_}));
    EXPECT_EQ(std::vector<std::wstring>{first_}, request.GetFiles());

    // A file value naming no file fails with its lookup's error and is kept
    // for the message; an empty one is skipped.
    const std::wstring missing = folder_ / L"gone.zip";
    // Replaces the text count with a DWORD of 3. file1 is empty and file2 names no file, so two
    // entries remain in the list.
    WriteShellSection(kShellSection, {first_, L"", missing});
    EXPECT_FALSE(ParseArgs(request, {L"--extract", sectionArgument}));
    EXPECT_EQ(DWORD{ERROR_FILE_NOT_FOUND}, ::GetLastError());
    // Unlike a missing file on the command line, which stays out of the list, a missing one from a
    // section is kept in it.
    EXPECT_EQ((std::vector<std::wstring>{first_, missing}), request.GetFiles());
    // The section is used up even though the parse failed.
    EXPECT_FALSE(KeyExists(SectionPath(key_, kShellSection)));

    // A section that does not exist adds nothing.
    ASSERT_TRUE(ParseArgs(request, {L"--extract", L"--section=20000101000000000", first_}));
    EXPECT_EQ(std::vector<std::wstring>{first_}, request.GetFiles());
}

TEST_F(RequestTest, AccessorDefaultsFollowTheSharedValues)
{
    struct Case {
        const wchar_t* state;  // how the Config values are stored
        int createFolder, openFolder, showResult;
    };
    // The numbers are the results expected from the accessors. showResult runs against its stored
    // value: AutoCloseExtract 1 gives 0, and 0 gives 1. Without a readable value all three are 1.
    const Case cases[] = {
        {L"absent", 1, 1, 1},
        {L"zero", 0, 0, 1},
        {L"one", 1, 1, 0},
        {L"text", 1, 1, 1},   // mistyped values count as unreadable
    };
    for (const Case& c : cases) {
        // Each state gets a product key of its own, so no value of the preceding state is left. It
        // has to live until the accessors have been checked.
        ScratchProductKey key;
        const std::wstring state = c.state;
        // The text state stores "0", the opposite of the default. A reader that converted the text
        // to a number would return 0 and fail the test.
        for (const wchar_t* name : {L"CreateFilenameFolderUnderSelectedFolder", L"OpenFolderAfterExtract"}) {
            if (state == L"zero")
                key.WriteDword(L"Config", name, 0);
            else if (state == L"one")
                key.WriteDword(L"Config", name, 1);
            else if (state == L"text")
                key.WriteText(L"Config", name, L"0");
        }
        // AutoCloseExtract 1 means no result page; 0 means the page shows.
        if (state == L"zero")
            key.WriteDword(L"Config", L"AutoCloseExtract", 0);
        else if (state == L"one")
            key.WriteDword(L"Config", L"AutoCloseExtract", 1);
        else if (state == L"text")
            key.WriteText(L"Config", L"AutoCloseExtract", L"1");

        CommandLineOptions request;
        ASSERT_TRUE(ParseArgs(request, {first_}));
        EXPECT_EQ(c.createFolder, request.GetCreateFolder()) << c.state;
        EXPECT_EQ(c.openFolder, request.GetOpenFolder()) << c.state;
        EXPECT_EQ(c.showResult, request.GetShowResult()) << c.state;
        EXPECT_EQ(0, request.GetDeleteArchive());
        EXPECT_EQ(0, request.GetConflictPolicy());
        EXPECT_EQ(0, request.GetProtection());
        EXPECT_EQ(0, request.GetAddRunCount());
        EXPECT_TRUE(request.IsBrowseMode());
        // GetIntOption has no default and throws for an option that was not given, while
        // GetProtection answers 0 in the same situation.
        EXPECT_THROW(request.GetIntOption(L"protection"), std::out_of_range);
    }

    // The rows fix how values are read. Protection 1 forces createFolder to 1 even against
    // createfolder=0. For confictpolicy, 9 and -2 fall back to 0, while 3 and 5 are kept. Numbers
    // are read from the front: 5x gives 5, yes gives 0, and " 7" skips its blank and counts as a
    // set showresult, which reads as 1.
    const struct {
        std::vector<std::wstring> arguments;
        int createFolder, conflictPolicy, protection, showResult;
    } options[] = {
        {{L"--protection=1", L"--createfolder=0"}, 1, 0, 1, 1},
        {{L"--protection=0", L"--createfolder=0"}, 0, 0, 0, 1},
        {{L"--confictpolicy=9"}, 1, 0, 0, 1},
        {{L"--confictpolicy=3", L"--showresult=0"}, 1, 3, 0, 0},
        {{L"--confictpolicy=-2", L"--showresult= 7"}, 1, 0, 0, 1},
        {{L"--confictpolicy=5x", L"--protection=yes"}, 1, 5, 0, 1},
    };
    for (const auto& o : options) {
        std::vector<std::wstring> arguments = o.arguments;
        // The file comes last so that each row has something to open. The rows themselves are
        // const, hence the copy.
        arguments.push_back(first_);
        CommandLineOptions request;
        ASSERT_TRUE(ParseArgs(request, arguments));
        EXPECT_EQ(o.createFolder, request.GetCreateFolder()) << o.arguments[0];
        EXPECT_EQ(o.conflictPolicy, request.GetConflictPolicy()) << o.arguments[0];
        EXPECT_EQ(o.protection, request.GetProtection()) << o.arguments[0];
        EXPECT_EQ(o.showResult, request.GetShowResult()) << o.arguments[0];
    }
}

// Counts the values of the profile so that a test sees any of them vanish.
size_t CountProfileValues(const ScratchProductKey& key)
{
    size_t count = 0;
    // Only values directly in these three keys are counted, not those of their subkeys. Request
    // sections lie below Kestrix, so writing or deleting one does not change the sum.
    for (const wchar_t* sub : {L"\\Kestrix", L"\\Kestrix\\Settings", L"\\Config"}) {
        HKEY handle = nullptr;
        // A key that cannot be opened adds nothing. If it vanishes between two counts, the sum
        // drops by the values it held.
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, (key.Path() + sub).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
            continue;
        DWORD values = 0;
        ::RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                           nullptr, nullptr);
        count += values;
        ::RegCloseKey(handle);
    }
    return count;
}

// Number of hook calls up to and including the one that throws. It is a global because the hook is
// a plain function without a context argument.
int g_faultCountdown = 0;
// Throws exactly once per countdown. With 3, the first two calls pass and the third throws; later
// calls take the counter below zero and pass again.
void ThrowWhenDue()
{
    if (--g_faultCountdown == 0)
        throw std::bad_alloc();
}

TEST_F(RequestTest, HostileSectionsLeaveTheProfileAlone)
{
    key_.WriteDword(L"Kestrix\\Settings", L"Threads", 3);
    // Together with file0 this makes the Settings key look like a request section, so a parser
    // that accepted its name would have something to read and to delete.
    key_.WriteText(L"Kestrix\\Settings", L"count", L"2");
    key_.WriteText(L"Kestrix\\Settings", L"file0", first_);
    // A complete section one level deeper, which a name with a backslash in it would reach.
    key_.WriteDword(L"Kestrix\\a\\b", L"count", 1);
    key_.WriteText(L"Kestrix\\a\\b", L"file0", first_);
    key_.WriteDword(L"Config", L"OpenFolderAfterExtract", 0);
    // Taken after the last profile value is written and before the first parse; the later counts
    // are compared with it.
    const size_t profileValues = CountProfileValues(key_);

    // Settings is an existing key that is no request section. The names with backslashes would
    // leave the level on which sections lie.
    for (const wchar_t* name : {L"", L"Settings", L"a\\b", L"..\\Kestrix\\Settings", L"\\Settings"}) {
        CommandLineOptions request;
        EXPECT_FALSE(ParseArgs(request, {L"--extract", std::wstring(L"--section=") + name})) << name;
        EXPECT_TRUE(request.GetFiles().empty()) << name;
        EXPECT_EQ(profileValues, CountProfileValues(key_)) << name;
    }
    // CountProfileValues does not look into a\b, so this key needs a check of its own.
    EXPECT_TRUE(KeyExists(key_.Path() + L"\\Kestrix\\a\\b"));
    EXPECT_TRUE(KeyExists(key_.Path() + L"\\Kestrix\\Settings"));

    // A count far above what the section holds fails at once.
    key_.WriteDword(std::wstring(L"Kestrix\\") + kShellSection, L"count", 0xFFFFFFFF);
    // One valid file against a count of 4294967295. The list must still come back empty: the files
    // that do exist are not delivered as a partial result.
    key_.WriteText(std::wstring(L"Kestrix\\") + kShellSection, L"file0", first_);
    CommandLineOptions request;
    EXPECT_FALSE(ParseArgs(request, {L"--extract", std::wstring(L"--section=") + kShellSection}));
    EXPECT_EQ(DWORD{ERROR_INVALID_DATA}, ::GetLastError());
    EXPECT_TRUE(request.GetFiles().empty());
    EXPECT_FALSE(KeyExists(SectionPath(key_, kShellSection)));

    // An allocation failure at any point of the parse fails it whole.
    for (int point = 1; point <= 6; ++point) {
        // Written anew in each round, so every fault point meets a full section whatever the
        // preceding parse did to it.
        WriteShellSection(kShellSection, {first_, second_});
        // The countdown is set before the hook is installed. Point 1 fails at the first hook call
        // of the parse, point 6 at the sixth.
        g_faultCountdown = point;
        CommandLineOptions::SetFaultHookForTesting(ThrowWhenDue);
        const BOOL parsed = ParseArgs(request, {L"--extract", std::wstring(L"--section=") + kShellSection});
        // Saved at once, because removing the hook and the checks that follow may change the
        // thread's last error.
        const DWORD error = ::GetLastError();
        // Removed before the checks, so a failing one cannot leave the hook active for later
        // parses.
        CommandLineOptions::SetFaultHookForTesting(nullptr);
        EXPECT_FALSE(parsed) << point;
        EXPECT_EQ(DWORD{ERROR_OUTOFMEMORY}, error) << point;
        EXPECT_TRUE(request.GetFiles().empty()) << point;
        EXPECT_TRUE(request.GetUsageEvents().empty()) << point;
    }
    // The counted profile keys have kept their values through the refused names, the oversized
    // count and the failed allocations.
    EXPECT_EQ(profileValues, CountProfileValues(key_));
}

std::wstring DigestArgument(const std::wstring& section, const ExtractJobOptions& options,
                            const std::vector<std::wstring>& files)
{
    // The digest is computed from the options and files, not from the registry. A section changed
    // after writing therefore no longer matches it.
    return L"--requestdigest=" + Base::ComputeRequestDigest(section, BuildRequestSectionValues(options, files));
}

TEST_F(RequestTest, WrittenSectionReadsBackOnlyWhenUnchanged)
{
    ExtractJobOptions options;
    options.destination = L"C:\\Users\\someone\\It's here";
    // Contradicts protection = 1 below on purpose: the value is written as 0 but has to read back
    // as 1.
    options.createFolder = 0;
    options.conflictPolicy = 4;
    options.deleteArchive = 1;
    options.openFolder = 0;
    options.protection = 1;
    const std::vector<std::wstring> files = {first_, second_};
    const std::wstring section = L"2026_12_14_17_49_55_123";
    const std::wstring sub = L"Kestrix\\" + section;

    ASSERT_TRUE(CommandLineOptions::WriteSection(section, options, files));
    CommandLineOptions request;
    // Neither a file nor --extract is on the command line. The files and the choice to extract
    // instead of browse come out of the section.
    ASSERT_TRUE(ParseArgs(request, {L"--section=" + section, DigestArgument(section, options, files)}))
        << ::GetLastError();
    EXPECT_EQ(files, request.GetFiles());
    const ExtractJobOptions read = request.GetJobOptions();
    EXPECT_EQ(options.destination, read.destination);
    EXPECT_EQ(1, read.createFolder) << "protection forces a new folder";
    EXPECT_EQ(options.conflictPolicy, read.conflictPolicy);
    EXPECT_EQ(1, read.deleteArchive);
    EXPECT_EQ(options.openFolder, read.openFolder);
    EXPECT_EQ(options.protection, read.protection);
    EXPECT_FALSE(request.IsBrowseMode());
    EXPECT_FALSE(KeyExists(SectionPath(key_, section)));

    // Any change after writing is refused and leaves nothing to extract.
    const struct {
        const wchar_t* name;
        std::wstring value;
        DWORD type;
    } changes[] = {
        {L"destination", L"C:\\Windows", REG_SZ},
        {L"file1", first_, REG_SZ},
        {L"deletearchive", L"0", REG_SZ},
        {L"requestdigest", L"0", REG_SZ},
        {L"file0", first_, REG_EXPAND_SZ},
        {L"extra", L"1", REG_SZ},
    };
    // The rows change a text, the number of distinct files, a flag or just a type, or add a value.
    // file0 keeps its text and differs only in being REG_EXPAND_SZ, so the digest has to cover
    // types too.
    for (const auto& change : changes) {
        // WriteSection refuses a name that exists, so this succeeds only if the preceding round
        // removed its section.
        ASSERT_TRUE(CommandLineOptions::WriteSection(section, options, files));
        key_.WriteText(sub, change.name, change.value, change.type);
        // The digest still describes the section as it was written, before the change on the line
        // above.
        EXPECT_FALSE(ParseArgs(request, {L"--section=" + section, DigestArgument(section, options, files)}))
            << change.name;
        EXPECT_EQ(DWORD{ERROR_INVALID_DATA}, ::GetLastError());
        EXPECT_TRUE(request.GetFiles().empty()) << change.name;
        EXPECT_FALSE(KeyExists(SectionPath(key_, section))) << change.name;
    }

    // Without a digest on the command line the section's deletearchive counts for nothing.
    ASSERT_TRUE(CommandLineOptions::WriteSection(section, options, files));
    ASSERT_TRUE(ParseArgs(request, {L"--section=" + section}));
    EXPECT_EQ(files, request.GetFiles());
    EXPECT_EQ(0, request.GetDeleteArchive());

    // Nor does a section name given with another one's digest.
    ASSERT_TRUE(CommandLineOptions::WriteSection(section, options, files));
    // Options and files match; only the name inside the digest ends in 124 instead of 123. The
    // digest thus binds the values to one section.
    EXPECT_FALSE(
        ParseArgs(request, {L"--section=" + section, DigestArgument(L"2026_12_14_17_49_55_124", options, files)}));
    EXPECT_TRUE(request.WasRefused());
    EXPECT_FALSE(KeyExists(SectionPath(key_, section)));

    // Bad arguments write nothing.
    EXPECT_FALSE(CommandLineOptions::WriteSection(section, options, {}));
    EXPECT_EQ(DWORD{ERROR_INVALID_PARAMETER}, ::GetLastError());
    // Settings is not in the form of a request section name, so it is turned down even with valid
    // options and files.
    EXPECT_FALSE(CommandLineOptions::WriteSection(L"Settings", options, files));
    EXPECT_FALSE(KeyExists(SectionPath(key_, section)));
}

// Writes the values as they are and gives the request digest of them.
std::wstring WriteValues(const ScratchProductKey& key, const std::wstring& section,
                         const std::vector<Base::RequestValue>& values)
{
    // Keeps type and bytes of each value as given, so a test can store combinations that
    // WriteSection would not produce.
    for (const Base::RequestValue& value : values)
        key.Write(L"Kestrix\\" + section, value.name.c_str(), value.type, value.data.data(),
                  static_cast<DWORD>(value.data.size()));
    return Base::ComputeRequestDigest(section, values);
}

TEST_F(RequestTest, AnElevatedStartActsOnlyOnAVerifiedSectionOfKnownValues)
{
    // The protected extraction as the shell extension writes it.
    const std::vector<Base::RequestValue> shell = {
        Base::RequestMultiString(L"statistics", {L"Qvt110_003", L"Qvt1215_005"}),
        Base::RequestDword(L"count", 2),
        Base::RequestText(L"file0", first_),
        Base::RequestText(L"file1", second_),
        Base::RequestText(L"addruncount", L"1"),
        Base::RequestText(L"deletearchive", L"1"),
        Base::RequestText(L"protection", L"1"),
    };
    const std::wstring sectionArgument = std::wstring(L"--section=") + kShellSection;
    CommandLineOptions request;
    std::wstring digest = WriteValues(key_, kShellSection, shell);
    ASSERT_TRUE(ParseArgs(request, {L"--extract", sectionArgument, L"--requestdigest=" + digest})) << ::GetLastError();
    EXPECT_FALSE(request.WasRefused());
    EXPECT_EQ((std::vector<std::wstring>{first_, second_}), request.GetFiles());
    EXPECT_EQ((std::vector<std::wstring>{L"Qvt110_003", L"Qvt1215_005"}), request.GetUsageEvents());
    // Compare ShellSectionIsReadAndDeleted, where the same value without a digest reads as 0.
    EXPECT_EQ(1, request.GetDeleteArchive());
    EXPECT_EQ(1, request.GetProtection());
    EXPECT_FALSE(KeyExists(SectionPath(key_, kShellSection)));

    // Values no writer puts into a section are refused even when the digest
    // covers them.
    const std::vector<Base::RequestValue> strangers = {
        Base::RequestText(L"showresult", L"0"),    Base::RequestText(L"section", L"20261214174955999"),
        Base::RequestText(L"requestdigest", L"0"), Base::RequestText(L"file2", first_),
        Base::RequestText(L"file01", first_),      Base::RequestText(L"Destination", L"C:\\Windows"),
        Base::RequestDword(L"protection", 1),      {L"file0", REG_EXPAND_SZ, Base::RequestText(L"", first_).data},
    };
    // With a count of 2 the files are file0 and file1, so file2 is one too many. file01 is not how
    // index 1 is written, Destination differs in case, and protection has the wrong type. The last
    // entry takes the bytes of a normal text and changes only the type of file0.
    for (const Base::RequestValue& stranger : strangers) {
        std::vector<Base::RequestValue> values = shell;
        const auto same = std::find_if(values.begin(), values.end(), [&stranger](const Base::RequestValue& value) {
            return value.name == stranger.name;
        });
        // Replaced in place instead of added, because a registry key holds one value per name.
        // With both in the list the digest would not match the stored section, and the refusal
        // would prove nothing about the value itself.
        if (same != values.end())
            *same = stranger;
        else
            values.push_back(stranger);
        // The digest is taken over the changed values, so it matches and the refusal has to come
        // from the check of names and types.
        digest = WriteValues(key_, kShellSection, values);
        EXPECT_FALSE(ParseArgs(request, {L"--extract", sectionArgument, L"--requestdigest=" + digest}))
            << std::string(stranger.name.begin(), stranger.name.end());
        EXPECT_TRUE(request.WasRefused());
        EXPECT_TRUE(request.GetFiles().empty());
        EXPECT_FALSE(KeyExists(SectionPath(key_, kShellSection)));
    }

    // An elevated start without a digest is refused, and the section goes even
    // when the profile asks to keep sections.
    key_.WriteDword(L"Kestrix\\Settings", L"NoDeleteContextSection", 1);
    // Stays in force for the parses below until it is reset with nullopt.
    Base::SetElevatedStartForTesting(true);
    WriteValues(key_, kShellSection, shell);
    EXPECT_FALSE(ParseArgs(request, {L"--extract", sectionArgument}));
    EXPECT_EQ(DWORD{ERROR_INVALID_DATA}, ::GetLastError());
    EXPECT_TRUE(request.WasRefused());
    EXPECT_TRUE(request.GetFiles().empty());
    EXPECT_TRUE(request.GetUsageEvents().empty());
    // The profile setting protects accepted sections only; a refused one is deleted in spite of
    // it.
    EXPECT_FALSE(KeyExists(SectionPath(key_, kShellSection)));

    // The same start with its digest goes on.
    digest = WriteValues(key_, kShellSection, shell);
    EXPECT_TRUE(ParseArgs(request, {L"--extract", sectionArgument, L"--requestdigest=" + digest}));
    EXPECT_EQ(2u, request.GetFiles().size());
    // Ends the override, so the last parse of this test runs as a start that is not elevated. The
    // section accepted above is still stored and serves that parse too.
    Base::SetElevatedStartForTesting(std::nullopt);
    EXPECT_TRUE(KeyExists(SectionPath(key_, kShellSection))) << "an accepted section stays as the profile asks";

    // Not elevated and without a digest the section is read as before, and
    // its delete-archive choice counts for nothing.
    EXPECT_TRUE(ParseArgs(request, {L"--extract", sectionArgument}));
    EXPECT_FALSE(request.WasRefused());
    EXPECT_EQ(0, request.GetDeleteArchive());
}

// Binary mode keeps line ends as they are, so searches for \n are exact. A file that cannot be
// opened gives an empty text, which then fails the search for ok.
std::string ReadText(const std::wstring& path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// With a length of -1 the size includes the terminating null: "ab" gives 3, and the string gets 2
// characters. The second call writes its null onto the string's own terminator.
std::string Utf8(const std::wstring& text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size - 1, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    return out;
}

TEST_F(RequestTest, HandOverStartsTheProgramWithAVerifiedRequest)
{
    const std::wstring probe = std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\kestrix_request_probe.exe";
    // The probe is a separate process and inherits the two environment variables set below. They
    // tell it which product key to read and where to write its findings, so they have to be set
    // before the start.
    const std::wstring output = folder_ / L"probe.txt";
    ::SetEnvironmentVariableW(L"MEKTO_TEST_PRODUCT_KEY", key_.Path().c_str());
    ::SetEnvironmentVariableW(L"MEKTO_PROBE_OUT", output.c_str());

    ExtractJobOptions options;
    options.destination = L"C:\\out";
    options.protection = 1;
    options.deleteArchive = 1;
    // The section stays after the probe accepted it, so that its digest can be
    // taken here.
    key_.WriteDword(L"Kestrix\\Settings", L"NoDeleteContextSection", 1);
    HANDLE process = nullptr;
    std::wstring section;
    HandOverStart start;
    start.program = probe;
    start.showFailure = false;
    // Receives a handle that this test owns and has to close after reading the exit code.
    start.process = &process;
    start.sectionName = &section;
    ASSERT_EQ(S_OK, RelaunchElevated(options, {first_, second_}, start));
    ASSERT_NE(nullptr, process);
    // The output file is complete only once the probe has ended. The wait is limited to 60 seconds
    // so that a hanging probe fails the test instead of blocking it.
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(process, 60000));
    // Starts at a value other than 0, so a failed query cannot pass for success.
    DWORD exitCode = 99;
    ::GetExitCodeProcess(process, &exitCode);
    ::CloseHandle(process);
    EXPECT_EQ(0u, exitCode);
    // Seventeen digits and six underscores, as in 2026_12_14_17_49_55_123; index 4 is the first
    // underscore, right after the year.
    EXPECT_EQ(23u, section.size());
    EXPECT_EQ(L'_', section[4]);

    const std::string text = ReadText(output);
    EXPECT_EQ(0u, text.find("ok\n")) << text;
    EXPECT_NE(std::string::npos, text.find("file=" + Utf8(first_) + "\nfile=" + Utf8(second_) + "\n")) << text;
    // The line breaks on both sides make the search match a whole line and not a part of a longer
    // one.
    EXPECT_NE(std::string::npos, text.find("\ndeletearchive=1\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\nextract=\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\ndestination=C:\\out\n")) << text;
    // The digest it was started with is the suite's one over the section as stored.
    std::vector<Base::RequestValue> stored;
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS,
                  ::RegOpenKeyExW(HKEY_CURRENT_USER, SectionPath(key_, section).c_str(), 0, KEY_READ, &key));
        // Reads the values back from the registry, so the digest below is computed from what was
        // stored and not from the options.
        EXPECT_EQ(DWORD{ERROR_SUCCESS}, Base::ReadRequestValues(key, stored));
        ::RegCloseKey(key);
    }
    EXPECT_NE(std::string::npos,
              text.find("\nrequestdigest=" + Utf8(Base::ComputeRequestDigest(section, stored)) + "\n"))
        << text;
    ::RegDeleteTreeW(HKEY_CURRENT_USER, SectionPath(key_, section).c_str());

    // A program that cannot start leaves no section behind.
    start.program = folder_ / L"no such program.exe";
    const HRESULT failed = RelaunchElevated(options, {first_}, start);
    EXPECT_TRUE(FAILED(failed));
    // A cancelled start has an error code of its own, and a missing program must not be reported
    // as one.
    EXPECT_NE(HRESULT_FROM_WIN32(ERROR_CANCELLED), failed);
    // The variable still held the handle of the first start, closed by now. A failed start has to
    // clear it, or a caller could use the stale handle.
    EXPECT_EQ(nullptr, process);
    EXPECT_FALSE(KeyExists(SectionPath(key_, section)));
    EXPECT_FALSE(KeyExists(key_.Path() + L"\\Kestrix\\" + section));
}

TEST_F(RequestTest, SectionOfAnotherRequestIsNeitherJoinedNorReplaced)
{
    ExtractJobOptions options;
    options.destination = L"C:\\first";
    const std::vector<std::wstring> files = {first_, second_};
    const std::wstring section = L"2026_12_14_17_49_55_125";
    ASSERT_TRUE(CommandLineOptions::WriteSection(section, options, files));

    // A second request of the same name is refused and changes nothing.
    ExtractJobOptions other;
    // Differs from the first request in destination, protection and number of files, so a mixture
    // of the two would show in the checks below.
    other.destination = L"C:\\second";
    other.protection = 1;
    EXPECT_FALSE(CommandLineOptions::WriteSection(section, other, {second_}));
    EXPECT_EQ(DWORD{ERROR_ALREADY_EXISTS}, ::GetLastError());

    CommandLineOptions request;
    // Parses with the digest of the first request. It succeeds only if the refused write left
    // every value of the section as it was.
    ASSERT_TRUE(ParseArgs(request, {L"--section=" + section, DigestArgument(section, options, files)}))
        << ::GetLastError();
    EXPECT_EQ(files, request.GetFiles());
    EXPECT_EQ(options.destination, request.GetJobOptions().destination);
    EXPECT_EQ(0, request.GetJobOptions().protection);
}

TEST(HandOverSectionName, LocalTimeWithUnderscores)
{
    // Single-digit parts show the padding: month 3 becomes 03 and 42 milliseconds become 042. The
    // fixed width gives each name the same length.
    SYSTEMTIME time = {};
    time.wYear = 2026;
    time.wMonth = 3;
    time.wDay = 7;
    time.wHour = 9;
    time.wMinute = 5;
    time.wSecond = 1;
    time.wMilliseconds = 42;
    EXPECT_EQ(L"2026_03_07_09_05_01_042", MakeHandOverSectionName(time));
    // Ties the maker of names to the check for them: a name in a form that IsRequestSectionName
    // does not know could not serve as a section.
    EXPECT_TRUE(IsRequestSectionName(MakeHandOverSectionName(time)));
}

TEST(ProgramPaths, ModulePathAndLibrariesBesideIt)
{
    std::wstring file;
    std::wstring folder;
    // A null module stands for the running program, here the test itself, so the expected file
    // name has to follow the name of the test's executable.
    ASSERT_TRUE(GetModulePath(nullptr, file, folder));
    EXPECT_EQ(folder + L"\\kestrix_frontend_CommandLineOptionsTests.exe", file);
    const KestrixProgramPaths& paths = GetKestrixProgramPaths();
    EXPECT_EQ(file, paths.programFile);
    // The folder comes without a trailing backslash. Only the paths are compared; the libraries
    // need not exist for this test.
    EXPECT_EQ(folder + L"\\7za.dll", paths.sevenZipLibrary);
    EXPECT_EQ(folder + L"\\VyAd.dll", paths.bannerLibrary);
    EXPECT_EQ(folder + L"\\VySTS.dll", paths.statisticsLibrary);
    EXPECT_EQ(folder + L"\\VyUpdate.dll", paths.updateLibrary);
}

} // namespace
