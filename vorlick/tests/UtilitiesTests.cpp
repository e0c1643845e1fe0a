// The shell extension's utilities: path functions, formatting, the option
// readers, the selection tests and archive names, and the request sections.

#include <gtest/gtest.h>

#include "support/VorlickTestSupport.h"
#include "platform/tests/DialogDriver.h"

#include "vorlick/ArchiveNames.h"
#include "vorlick/FormatText.h"
#include "vorlick/Module.h"
#include "vorlick/PathFunctions.h"
#include "vorlick/RegInfo.h"
#include "vorlick/Request.h"
#include "vorlick/Selection.h"

#include <cwctype>

using namespace Vorlick;
using namespace VorlickTest;

namespace {

// Calls the shell extension's code directly, linked into the test program, against real files in a
// scratch folder and a redirected user registry key. SetUp lays out the files, Path and Items turn
// their names into full paths and shell selections, and the tests compare returned text, last
// errors and stored values. Fake item arrays cover selections that real files cannot give. The
// later tests follow a request from its section name through the registry to its removal when the
// program is missing. Narrow only makes names printable in failure messages, with a question mark
// for characters outside ASCII.
std::string Narrow(const std::wstring& text)
{
    std::string result;
    for (wchar_t c : text)
        result.push_back(c < 128 ? static_cast<char>(c) : '?');
    return result;
}

class UtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Several names depend on each other: a.zip and a (2).zip are files while a (3).zip is a
        // folder, so the first free file name for a.zip is number 3. Adding or removing one
        // changes what other tests expect.
        for (const wchar_t* name : {L"a..zip", L"b .zip", L".zip", L"readme", L"a.zip", L"a (2).zip", L"x.b",
                                    L"x.ta", L"x.zi", L"X.ZIP", L"c.arc", L"y.Tbz2", L"long name of a document x.docx"})
            scratch.MakeFile(name);
        scratch.MakeFolder(L"a (3).zip"); // a folder does not take a name
        scratch.MakeFolder(L"folder.zip");
        scratch.MakeFolder(L"sub");
        // The folder has to be made before the file in it.
        scratch.MakeFile(L"sub\\one.txt");
    }
    void TearDown() override { ::CoUninitialize(); }

    // An empty name gives the scratch folder with a trailing backslash, the form in which a
    // request section takes its folder.
    std::wstring Path(const std::wstring& name) const { return scratch.Path() + L"\\" + name; }

    // The names are relative to the scratch folder and may lead into a subfolder, such as
    // sub\one.txt.
    Wrl::ComPtr<IShellItemArray> Items(std::initializer_list<const wchar_t*> names) const
    {
        std::vector<std::wstring> paths;
        for (const wchar_t* name : names)
            paths.push_back(Path(name));
        return MakeItemArray(paths);
    }

    // Built anew with each fixture, before SetUp runs. OptionReaders counts on finding no option
    // stored at its start.
    RedirectedUserKey registry{L"utilities"};
    ScratchFolder scratch{L"utilities"};
};

TEST_F(UtilitiesTest, BaseNamesParentsAndExtensions)
{
    // After the extension is cut off, dots and spaces left at the end go too: "a..zip" becomes
    // "a." and then "a". A name that is all extension leaves an empty base name, which still
    // counts as success.
    struct Case {
        const wchar_t* name;
        const wchar_t* baseName;
    } cases[] = {{L"a..zip", L"a"}, {L"b .zip", L"b"}, {L".zip", L""}, {L"readme", L"readme"}, {L"X.ZIP", L"X"}};
    for (const Case& c : cases) {
        std::wstring out = L"unchanged";
        EXPECT_TRUE(GetBaseName(Path(c.name).c_str(), true, out)) << Narrow(c.name);
        EXPECT_EQ(c.baseName, out) << Narrow(c.name);
    }
    std::wstring out = L"unchanged";
    // With true as its second argument the function wants an existing file. The last error has to
    // be read straight after the call, before anything else can change it.
    EXPECT_FALSE(GetBaseName(Path(L"missing.zip").c_str(), true, out));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), ::GetLastError());
    EXPECT_FALSE(GetBaseName(Path(L"folder.zip").c_str(), true, out));
    // Neither failed call may touch the output; a folder is refused just like a missing file.
    EXPECT_EQ(L"unchanged", out);
    // With false the path is treated as mere text, so the file need not exist.
    EXPECT_TRUE(GetBaseName(L"C:\\x\\missing.7z", false, out));
    EXPECT_EQ(L"missing", out);

    EXPECT_TRUE(GetParentFolder(L"C:\\a.zip", false, out));
    // The drive comes back without its backslash.
    EXPECT_EQ(L"C:", out);
    EXPECT_FALSE(GetParentFolder(L"a.zip", false, out));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), ::GetLastError());
    EXPECT_FALSE(GetParentFolder(L"C:\\x\\missing.zip", true, out));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), ::GetLastError());

    // A file without an extension succeeds with an empty text; only a missing file is a failure.
    // The dot and the case of the letters are kept.
    EXPECT_TRUE(GetExtension(Path(L"readme").c_str(), out));
    EXPECT_EQ(L"", out);
    EXPECT_TRUE(GetExtension(Path(L"X.ZIP").c_str(), out));
    EXPECT_EQ(L".ZIP", out);
    EXPECT_FALSE(GetExtension(Path(L"missing.zip").c_str(), out));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), ::GetLastError());
}

TEST_F(UtilitiesTest, UniqueNamesSkipExistingFilesButNotFolders)
{
    std::wstring out;
    // The result is the number put into the name, or 0 if the name was free as it stood. Here
    // a.zip and a (2).zip are taken, and the folder a (3).zip does not block number 3.
    EXPECT_EQ(3, MakeUniqueFileName(Path(L"a.zip").c_str(), out));
    EXPECT_EQ(Path(L"a (3).zip"), out);
    EXPECT_EQ(0, MakeUniqueFileName(Path(L"new.zip").c_str(), out));
    EXPECT_EQ(Path(L"new.zip"), out);
    // Without an extension the number goes at the very end.
    EXPECT_EQ(2, MakeUniqueFileName(Path(L"readme").c_str(), out));
    EXPECT_EQ(Path(L"readme (2)"), out);
}

TEST_F(UtilitiesTest, CommonParentFoldersRespectFolderBoundaries)
{
    struct Case {
        const wchar_t* first;
        const wchar_t* second;
        const wchar_t* expected; // null: fails
        DWORD error;
    } cases[] = {
        {L"C:\\d\\a.zip", L"C:\\d\\b.zip", L"C:\\d", ERROR_SUCCESS},
        {L"C:\\a.zip", L"C:\\b.zip", L"C:", ERROR_SUCCESS},
        // Same leading characters are not a common folder.
        {L"C:\\a\\y", L"C:\\ab\\x", L"C:", ERROR_SUCCESS},
        {L"C:\\d\\sub\\deep\\x", L"C:\\d\\sub\\y", L"C:\\d\\sub", ERROR_SUCCESS},
        {L"C:\\x", L"D:\\y", nullptr, ERROR_NOT_FOUND},
        {L"", L"C:\\y", nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        std::wstring out = L"unchanged";
        EXPECT_EQ(c.expected != nullptr, GetCommonParentFolder(c.first, c.second, out)) << Narrow(c.first);
        // The last error is compared for the successful cases too, so the function must set it to
        // ERROR_SUCCESS rather than leave an older value.
        EXPECT_EQ(c.error, ::GetLastError()) << Narrow(c.first);
        EXPECT_EQ(c.expected ? c.expected : L"unchanged", out) << Narrow(c.first);
    }
}

TEST_F(UtilitiesTest, FormattingTakesWideTextAndGrowsItsBuffer)
{
    std::wstring out;
    FormatText(out, L"%s\\%s (%d)%s", L"C:\\x", L"a", 2, L".zip");
    EXPECT_EQ(L"C:\\x\\a (2).zip", out);
    // A character outside ASCII shows that %c takes a wide character here, as %s takes wide text.
    FormatText(out, L"%c%c", L'\xAC00', L'b');
    EXPECT_EQ(L"\xAC00" L"b", out);
    FormatText(out, L"100%% %s", L"done");
    EXPECT_EQ(L"100% done", out);
    // The doubled percent sign becomes one, and the s after it is plain text that asks for no
    // argument.
    FormatText(out, L"%%s");
    EXPECT_EQ(L"%s", out);
    const std::wstring longText(5000, L'k');
    FormatText(out, L"<%s>", longText.c_str());
    EXPECT_EQ(L"<" + longText + L">", out);
    // The output still holds 5002 characters from the call before; an empty format must replace
    // them.
    FormatText(out, L"");
    EXPECT_EQ(L"", out);
}

TEST_F(UtilitiesTest, ArchiveNamesFitTheirLimit)
{
    const std::wstring name(40, L'n');
    const std::wstring compact = CompactArchiveName(name, 30, L"zip");
    // A limit of 30 allows 29 characters, extension and dot included.
    EXPECT_LE(compact.size(), 29u);
    EXPECT_EQ(L".zip", compact.substr(compact.size() - 4));
    EXPECT_EQ(L"report.zip", CompactArchiveName(L"report", 30, L"zip"));
    // No room left for a name: the name stands unshortened.
    EXPECT_EQ(L"report.zip", CompactArchiveName(L"report", 4, L"zip"));
    // The display name has a limit of its own, not passed in; 40 characters must come back as at
    // most 29.
    EXPECT_LE(CompactDisplayName(name).size(), 29u);
    EXPECT_EQ(L"short", CompactDisplayName(L"short"));
}

TEST_F(UtilitiesTest, OptionReaders)
{
    // The plain reader throws when the value is absent, while the two extension readers fall back
    // to zip.
    EXPECT_THROW(GetConfigDword(L"DefaultArchiveFormat"), ConfigValueError);
    EXPECT_EQ(L"zip", GetDefaultExtension());
    EXPECT_EQ(L"zip", GetLastUsedExtension());

    const struct {
        DWORD format;
        const wchar_t* extension;
    } formats[] = {{0, L"zip"}, {1, L"kob"}, {2, L"zip"}, {3, L"zip"}, {7, L"zip"}};
    // Only 1 selects kob; other numbers, known or not, give zip.
    for (const auto& f : formats) {
        SetConfigDword(L"DefaultArchiveFormat", f.format);
        EXPECT_EQ(f.extension, GetDefaultExtension()) << f.format;
    }
    // The text "1" is four bytes with its terminator. It must not be taken for the number 1, which
    // would give kob.
    SetConfigValue(L"DefaultArchiveFormat", REG_SZ, L"1", 4);
    EXPECT_EQ(L"zip", GetDefaultExtension());

    // Stored without a terminator, or to be expanded.
    SetConfigValue(L"LastCompressFormat", REG_SZ, L"7zX", 4);
    // Four bytes are two characters, so X was never stored. The reader has to end the text by its
    // size, since no null follows.
    EXPECT_EQ(L"7z", GetLastCompressFormat());
    ::SetEnvironmentVariableW(L"VORLICK_FORMAT", L"kob");
    const wchar_t expandable[] = L"%VORLICK_FORMAT%";
    // The size is in bytes and includes the terminator; the variable is replaced when the value is
    // read.
    SetConfigValue(L"LastCompressFormat", REG_EXPAND_SZ, expandable, sizeof(expandable));
    EXPECT_EQ(L"kob", GetLastCompressFormat());
    const DWORD number = 5;
    SetConfigValue(L"LastCompressFormat", REG_DWORD, &number, sizeof(number));
    // A value of the wrong type throws here, yet GetLastUsedExtension still answers zip.
    EXPECT_THROW(GetLastCompressFormat(), ConfigValueError);
    EXPECT_EQ(L"zip", GetLastUsedExtension());
}

TEST_F(UtilitiesTest, ExtensionsMatchWholeListItems)
{
    // The endings b, ta and zi are there to catch a search that accepts part of a list item, as zi
    // is part of zip. The arc file shows that the fast list is narrower than the archive list.
    struct Case {
        const wchar_t* name;
        bool archive;
        bool fast;
    } cases[] = {
        {L"a.zip", true, true},   {L"X.ZIP", true, true},   {L"y.Tbz2", true, true}, {L"c.arc", true, false},
        {L"x.b", false, false},   {L"x.ta", false, false},  {L"x.zi", false, false},
        // The empty items of the lists separate groups; they are no extension.
        {L"readme", false, false}, {L".zip", true, true},
    };
    for (const Case& c : cases) {
        Wrl::ComPtr<IShellItemArray> items = Items({c.name});
        ASSERT_TRUE(items) << Narrow(c.name);
        EXPECT_EQ(c.archive, AreAllArchives(items.Get())) << Narrow(c.name);
        EXPECT_EQ(c.fast, AreAllFastExtractable(items.Get())) << Narrow(c.name);
    }
    // A folder named like an archive is no archive.
    EXPECT_FALSE(AreAllArchives(Items({L"folder.zip"}).Get()));
    EXPECT_TRUE(AreAllFolders(Items({L"folder.zip", L"sub"}).Get()));
    EXPECT_FALSE(AreAllFolders(Items({L"folder.zip", L"a.zip"}).Get()));
    // One item that does not match decides against the whole selection.
    EXPECT_FALSE(AreAllArchives(Items({L"a.zip", L"x.b"}).Get()));
    EXPECT_TRUE(AreAllArchives(Items({L"a.zip", L"c.arc"}).Get()));
    EXPECT_FALSE(AreAllFastExtractable(Items({L"a.zip", L"c.arc"}).Get()));

    // Null, failing and empty arrays, and virtual items.
    Wrl::ComPtr<IShellItemArray> empty = Wrl::Make<FakeItemArray>(std::vector<Wrl::ComPtr<IShellItem>>{}, false);
    Wrl::ComPtr<IShellItemArray> failing = Wrl::Make<FakeItemArray>(std::vector<Wrl::ComPtr<IShellItem>>{}, true);
    // The temporary from Make lives until the end of the statement, and the ComPtr built from its
    // raw pointer takes its own reference before then.
    Wrl::ComPtr<IShellItemArray> virtualItem = Wrl::Make<FakeItemArray>(
        std::vector<Wrl::ComPtr<IShellItem>>{Wrl::ComPtr<IShellItem>(Wrl::Make<VirtualItem>().Get())}, false);
    // The cast gives the null the same type as the other entries, without which the list's type
    // could not be deduced.
    for (IShellItemArray* items : {static_cast<IShellItemArray*>(nullptr), empty.Get(), failing.Get(),
                                   virtualItem.Get()}) {
        EXPECT_FALSE(AreAllArchives(items));
        EXPECT_FALSE(AreAllFastExtractable(items));
    }
    // An empty selection counts as all folders but, as the loop shows, not as all archives. A
    // failing array is neither.
    EXPECT_TRUE(AreAllFolders(empty.Get()));
    EXPECT_FALSE(AreAllFolders(failing.Get()));
    // An item with no file system path is left out of the list.
    EXPECT_TRUE(GetSelectionPaths(virtualItem.Get()).empty());
}

TEST_F(UtilitiesTest, CommonBaseFoldersAndArchivePaths)
{
    // A selected folder counts by the folder it lies in, not by itself.
    EXPECT_EQ(scratch.Path(), GetCommonBaseFolder(Items({L"a.zip", L"sub"}).Get()));
    EXPECT_EQ(scratch.Path(), GetCommonBaseFolder(Items({L"a.zip"}).Get()));
    EXPECT_EQ(scratch.Path(), GetCommonBaseFolder(Items({L"sub\\one.txt", L"a.zip", L"c.arc"}).Get()));
    EXPECT_EQ(L"", GetCommonBaseFolder(nullptr));

    // One item lends its own base name, and the path is returned even though that file exists;
    // only MakeUniqueTargetPath looks for a free name.
    EXPECT_EQ(Path(L"a.zip"), MakeArchivePath(Items({L"a.zip"}).Get(), L"zip"));
    EXPECT_EQ(Path(L"sub.7z"), MakeArchivePath(Items({L"sub"}).Get(), L"7z"));
    // Several items have no name in common, so the archive is named after the folder that holds
    // them.
    std::wstring folderName;
    GetBaseName(scratch.Path().c_str(), false, folderName);
    EXPECT_EQ(scratch.Path() + L"\\" + folderName + L".zip", MakeArchivePath(Items({L"a.zip", L"c.arc"}).Get(), L"zip"));
    EXPECT_EQ(Path(L"a (3).zip"), MakeUniqueTargetPath(Items({L"a.zip"}).Get(), L"zip"));
    EXPECT_EQ(L"", MakeArchivePath(nullptr, L"zip"));
}

// Linked into a program, the code takes the program's module for its own: the
// programs it starts are looked for one folder above the program's folder.
TEST_F(UtilitiesTest, ProgramFolderIsTheParentOfTheModulesFolder)
{
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder = self;
    // The first cut removes the file name, the second the folder it lies in: C:\p\tests\t.exe
    // becomes C:\p\tests, then C:\p.
    folder.resize(folder.rfind(L'\\'));
    folder.resize(folder.rfind(L'\\'));
    EXPECT_EQ(folder, Module::GetMainProgramModule().Folder());
    EXPECT_EQ(folder + L"\\Mekto.exe", Module::GetMainProgramModule().Path());
    EXPECT_EQ(folder + L"\\Drevel64.dll,-426",
              std::wstring(Module::MakeIconString(Module::GetLegacyHandlerModule(), 426)->Text()));
    // This program has no string table: a missing text is empty, not a failure.
    EXPECT_STREQ(L"", Module::MakeResourceString(105)->Text());
}

TEST_F(UtilitiesTest, MultiStringsEndWithTwoNulls)
{
    const std::vector<BYTE> block = MultiStringBlock({L"Qvt1087_001", L"Qvt1215_001"});
    // Each name has 11 characters and a null, 24 bytes in UTF-16; two make 48, and the closing
    // null brings it to 50.
    EXPECT_EQ(50u, block.size());
    EXPECT_EQ(MultiValue(L"", {L"Qvt1087_001", L"Qvt1215_001"}).data, block);

    CRegInfo key;
    ASSERT_TRUE(key.CreateKey(L"Software\\Quorbel\\Mekto\\Probe"));
    // Success is reported although no value is written, so only the text is found below.
    EXPECT_TRUE(key.SetMultiString(L"Empty", {}));
    EXPECT_TRUE(key.SetText(L"Text", L"extract"));
    key.Close();
    const std::vector<RawValue> values = ReadValues(L"Software\\Quorbel\\Mekto\\Probe");
    ASSERT_EQ(1u, values.size()) << "an empty list writes nothing";
    // Seven characters of two bytes each make 14.
    EXPECT_EQ(14u, values[0].data.size()) << "a text is stored without its terminator";
}

TEST_F(UtilitiesTest, SectionNamesFollowTheUtcClockAndNeverRepeat)
{
    SYSTEMTIME before = {};
    ::GetSystemTime(&before);
    const std::wstring first = MakeSectionName();
    // Seventeen digits: four for the year, two each for month, day, hour, minute and second, and
    // three for milliseconds.
    ASSERT_EQ(17u, first.size());
    for (wchar_t c : first)
        EXPECT_TRUE(std::iswdigit(c));
    wchar_t year[8] = {};
    ::swprintf(year, 8, L"%04d", before.wYear);
    EXPECT_EQ(year, first.substr(0, 4));

    // Many at once still differ, and they grow.
    std::wstring previous = first;
    for (int i = 0; i < 50; ++i) {
        const std::wstring next = MakeSectionName();
        // The names are all digits and of equal length, so comparing them as text puts them in
        // order of time.
        EXPECT_LT(previous, next);
        previous = next;
    }
    // One millisecond after 58.999 seconds is 59.000: the carry must reach the seconds.
    EXPECT_EQ(L"20261231235959000", NextSectionName(L"20261231235958999"));
}

TEST_F(UtilitiesTest, SectionsAreNeverSharedAndNeverLeftHalfWritten)
{
    // A section of that name exists already (another process wrote it in the
    // same millisecond): the request takes the next name.
    std::wstring taken = L"20261214120000123";
    {
        CRegInfo other;
        ASSERT_TRUE(other.CreateKey((std::wstring(Vorlick::kContextKey) + L"\\" + taken).c_str()));
        ASSERT_TRUE(other.SetText(L"Command", L"compress"));
    }
    // Passed by reference: the call replaces it with the name it really used, here ending in 124
    // because 123 is taken.
    std::wstring section = taken;
    std::wstring digest;
    ASSERT_TRUE(WriteContextSection(section, L"extract", L"C:\\d\\", {L"C:\\d\\a.zip"}, {L"Qvt1215_002"}, &digest));
    EXPECT_EQ(L"20261214120000124", section);
    EXPECT_EQ(L"compress", std::wstring(reinterpret_cast<const wchar_t*>(
                                            ReadValues(std::wstring(Vorlick::kContextKey) + L"\\" + taken)[0].data.data()),
                                        8));
    // The five values are in the new section; the check before this one shows that the taken
    // section kept its own command.
    EXPECT_EQ(5u, ReadValues(std::wstring(Vorlick::kContextKey) + L"\\" + section).size());
    // The digest names the section the request really went to.
    const auto values = BuildContextSection(L"extract", L"C:\\d\\", {L"C:\\d\\a.zip"}, {L"Qvt1215_002"});
    EXPECT_EQ(digest, Base::ComputeRequestDigest(section, values));
    // The section's name goes into the digest, so the same values under another name give a
    // different one.
    EXPECT_NE(digest, Base::ComputeRequestDigest(taken, values));

    // A value that cannot be written: nothing of the section stays behind.
    std::wstring broken = L"20261214120000200";
    // The registry allows 16383 characters in a value name, so 20000 are sure to be refused.
    const std::wstring tooLongName(20000, L'v');
    // The good value stands before the bad one, so a write in list order has already stored
    // something when it fails, and that must be removed again.
    std::vector<SectionValue> bad = {{L"Command", REG_SZ, {'x', 0}}, {tooLongName, REG_SZ, {'y', 0}}};
    EXPECT_FALSE(WriteSection(Vorlick::kKestrixKey, broken, bad));
    EXPECT_TRUE(SubKeyNames(Vorlick::kKestrixKey).empty());
}

// The programs this test program would start lie in the folder above its own,
// where none is: a section handed to a program that cannot start goes at once,
// and a message box says so (its text, from the library's string table, is
// read by CommandTests).
TEST_F(UtilitiesTest, AHandOverWhoseProgramIsMissingLeavesNoSection)
{
    // Both programs must be absent, or the calls below would start them and no message box would
    // appear.
    ASSERT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(Module::GetExtractionProgramModule().Path()));
    ASSERT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(Module::GetMainProgramModule().Path()));
    // The message box holds up the hand-over until it is answered, so the driver clicks OK for it.
    const auto close = [](HWND box) { MektoTest::Click(box, IDOK); };
    std::wstring section = L"20261214130000100";
    std::wstring digest;
    ASSERT_TRUE(WriteFastExtractSection(section, {L"Qvt1215_002"}, {Path(L"a.zip")}, {}, &digest));
    // Shows that the section was there before the hand-over; without this the check for an empty
    // key afterwards would prove little.
    ASSERT_EQ(1u, SubKeyNames(Vorlick::kKestrixKey).size());
    MektoTest::RunDriven(
        L"Mekto", [&] { HandOverFastExtractRequest(nullptr, false, section, digest); return 0; }, close);
    EXPECT_TRUE(SubKeyNames(Vorlick::kKestrixKey).empty());

    // The same course for a context request, which lives under a different key and is handed over
    // by a different function.
    section = L"20261214130000200";
    ASSERT_TRUE(WriteContextSection(section, L"extract", Path(L""), {Path(L"a.zip")}, {L"Qvt1215_002"}, &digest));
    ASSERT_EQ(1u, SubKeyNames(Vorlick::kContextKey).size());
    MektoTest::RunDriven(
        L"Mekto", [&] { HandOverContextRequest(nullptr, true, section, digest); return 0; }, close);
    EXPECT_TRUE(SubKeyNames(Vorlick::kContextKey).empty());
}

} // namespace
