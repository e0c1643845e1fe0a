// The external format plug-ins over the 7-Zip library, through the work
// space: archives Debian's 7z and xz made of one tree are listed and
// extracted through the engine and compared with the tree byte for byte;
// passwords come as the engine's password events; damaged archives fail
// cleanly and keep no broken file.

#include "readjobs/ReadJobsSupport.h"

#include "engine/EventIntfOrigin.h"

#include <gtest/gtest.h>

namespace {

using namespace ReadJobs;
using srnd::ResultWord;

constexpr ResultWord kIntegrityFailed = 0x2000000;
const wchar_t kPassword[] = L"Secret pass";

std::wstring Fixtures() { return std::wstring(MEKTO_BINARY_DIR) + L"\\sevenzip-external-fixtures\\"; }
std::wstring Output() { return std::wstring(MEKTO_BINARY_DIR) + L"\\sevenzip-external-out\\"; }

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::uint32_t PasswordRequests(const Session& session)
{
    return session.CountEvents(srnd::kEventTextRequest);
}

struct Case {
    const wchar_t* archive;
    bool password;
    bool split;    // volumes archive.002, .003 ... follow
    bool folders;  // the format keeps folders (CAB keeps none)
};

std::vector<std::wstring> VolumesOf(const Case& c)
{
    std::vector<std::wstring> volumes;
    if (!c.split)
        return volumes;
    std::wstring base = Fixtures() + c.archive;
    base.resize(base.size() - 3);
    for (int n = 2; n < 100 && Exists(base + (n < 10 ? L"00" : L"0") + std::to_wstring(n)); ++n)
        volumes.push_back(base + (n < 10 ? L"00" : L"0") + std::to_wstring(n));
    EXPECT_GT(volumes.size(), 1u);
    return volumes;
}

class LibraryArchives : public ::testing::TestWithParam<Case> {};

// Every entry is listed with its name, and the tree extracted is the tree
// the archive was made of: files, bytes, times, empty files and the empty
// folder.
TEST_P(LibraryArchives, ExtractToTheTreeTheyWereMadeOf)
{
    const Case& c = GetParam();
    Session session;
    // The engine opens the archive again for each job: the password is
    // asked each time the headers or the data need it.
    if (c.password)
        session.log.passwords = {kPassword, kPassword, kPassword, kPassword};
    ASSERT_EQ(session.Open(Fixtures() + c.archive, VolumesOf(c)), 1u) << Narrow(c.archive);
    const std::vector<std::wstring> names = session.Names();
    EXPECT_NE(std::find(names.begin(), names.end(), L"data\\deep\\nested\\text.txt"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), L"readme.txt"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), L"empty folder") != names.end(), c.folders);

    const std::wstring destination = FreshFolder(Output() + c.archive);
    srnd::FolderOutputDevice output(destination);
    EXPECT_EQ(session.ExtractAll(output), 1u);
    for (const std::wstring& difference : CompareTrees(Fixtures() + L"source", destination))
        if (c.folders || difference != L"missing empty folder\\")
            ADD_FAILURE() << Narrow(difference);
    EXPECT_EQ(PasswordRequests(session) > 0, c.password);

    session.log.Clear();
    EXPECT_EQ(session.TestAll(), 1u);
}

INSTANTIATE_TEST_SUITE_P(DebianTools, LibraryArchives,
                         ::testing::Values(Case{L"lzma2.7z", false, false, true},
                                           Case{L"ppmd.7z", false, false, true},
                                           Case{L"bcj2.7z", false, false, true},
                                           Case{L"encrypted.7z", true, false, true},
                                           Case{L"headers.7z", true, false, true},
                                           Case{L"split.7z.001", false, true, true},
                                           Case{L"tree.iso", false, false, true},
                                           Case{L"tree.cab", false, false, false},
                                           Case{L"tree.lzh", false, false, true}),
                         [](const auto& info) {
                             std::string name = Narrow(info.param.archive);
                             for (char& c : name)
                                 if (c == '.')
                                     c = '_';
                             return name;
                         });

// Progress of the library's extraction arrives as the engine's events.
TEST(LibraryProgress, ExtractionReportsProgress)
{
    Session session;
    ASSERT_EQ(session.Open(Fixtures() + L"lzma2.7z"), 1u);
    srnd::FolderOutputDevice output(FreshFolder(Output() + L"progress"));
    EXPECT_EQ(session.ExtractAll(output), 1u);
    EXPECT_GT(session.Progress(srnd::kProgressSevenZip).size(), 0u);
}

// A stop answered to the library's progress ends the job as stopped once
// data has been written; an entry cut short keeps no file, so every file
// left is whole.
TEST(LibraryProgress, StopKeepsOnlyWholeFiles)
{
    Session session;
    ASSERT_EQ(session.Open(Fixtures() + L"ppmd.7z"), 1u);
    session.log.answer = [](std::uint32_t code, void* record) -> ResultWord {
        if (code != srnd::kEventProgress)
            return 1;
        const auto* progress = static_cast<const srnd::ProgressRecord*>(record);
        return progress->kind == srnd::kProgressSevenZip && progress->Done() > 40000 ? 0xF00 : 1;
    };
    const std::wstring destination = FreshFolder(Output() + L"stopped");
    srnd::FolderOutputDevice output(destination);
    EXPECT_EQ(session.ExtractAll(output), 0xF00u);
    std::size_t files = 0;
    for (const auto& [path, node] : ReadTree(destination)) {
        if (node.folder)
            continue;
        ++files;
        Bytes expected;
        ASSERT_TRUE(ReadFile(Fixtures() + L"source\\" + path, expected)) << Narrow(path);
        EXPECT_EQ(node.bytes, expected) << Narrow(path);
    }
    EXPECT_LT(files, 6u);
}

// Only the first volume of a split set: the archive is not listed as whole.
TEST(SplitSevenZip, MissingVolumesFailTheOpen)
{
    Session session;
    EXPECT_FALSE(srnd::IsSuccess(session.Open(Fixtures() + L"split.7z.001")));
}

// A wrong password fails the entries it cannot decrypt with the integrity
// word and keeps no file of them, in extraction and test alike; a refused
// one ends the job as stopped.
TEST(SevenZipPasswords, WrongPasswordFailsTheDataAndRefusalStops)
{
    {
        Session session;
        session.log.passwords = {L"not it", L"not it", L"not it", L"not it"};
        ASSERT_EQ(session.Open(Fixtures() + L"encrypted.7z"), 1u);
        const std::wstring destination = FreshFolder(Output() + L"wrong-password");
        srnd::FolderOutputDevice output(destination);
        EXPECT_EQ(session.ExtractAll(output), kIntegrityFailed);
        EXPECT_FALSE(session.ItemEnds(kIntegrityFailed).empty());
        EXPECT_FALSE(Exists(destination + L"\\readme.txt"));
        EXPECT_FALSE(Exists(destination + L"\\data\\random.bin"));
        session.log.Clear();
        session.log.passwords = {L"not it", L"not it"};
        EXPECT_EQ(session.TestAll(), kIntegrityFailed);
    }
    {
        Session session;
        ASSERT_EQ(session.Open(Fixtures() + L"encrypted.7z"), 1u);
        const std::wstring destination = FreshFolder(Output() + L"refused-password");
        srnd::FolderOutputDevice output(destination);
        EXPECT_EQ(session.ExtractAll(output), 0xF00u);
        EXPECT_FALSE(Exists(destination + L"\\readme.txt"));
        EXPECT_FALSE(Exists(destination + L"\\data\\random.bin"));
    }
    {
        // Encrypted headers: the list cannot be read without the password.
        Session session;
        session.log.passwords = {L"one", L"two", L"three"};
        EXPECT_EQ(session.Open(Fixtures() + L"headers.7z"), kIntegrityFailed);
        EXPECT_EQ(PasswordRequests(session), 3u);
    }
    {
        // A refused request for the headers' password ends the open at once.
        Session session;
        EXPECT_EQ(session.Open(Fixtures() + L"headers.7z"), 0xF00u);
        EXPECT_EQ(PasswordRequests(session), 1u);
    }
}

// Changed packed bytes fail their entry and leave no file of it; an archive
// cut in half is not opened; neither crashes.
TEST(SevenZipDamage, DamagedArchivesFailCleanly)
{
    Session session;
    ASSERT_EQ(session.Open(Fixtures() + L"damaged.7z"), 1u);
    const std::wstring destination = FreshFolder(Output() + L"damaged");
    srnd::FolderOutputDevice output(destination);
    EXPECT_EQ(session.ExtractAll(output), kIntegrityFailed);
    EXPECT_FALSE(session.ItemEnds(kIntegrityFailed).empty());
    for (const auto& [path, node] : ReadTree(destination)) {
        if (node.folder)
            continue;
        Bytes expected;
        ASSERT_TRUE(ReadFile(Fixtures() + L"source\\" + path, expected)) << Narrow(path);
        EXPECT_EQ(node.bytes, expected) << Narrow(path);
    }

    Session cut;
    EXPECT_FALSE(srnd::IsSuccess(cut.Open(Fixtures() + L"cut.7z")));
}

}  // namespace

namespace {

// The "ETC" plug-in: a WIM image 7z made, XZ and LZMA streams xz made and a
// Z stream compress made.
// A stream keeps no name: its one entry takes the archive's name without
// its extension.
TEST(OtherLibraryFormats, WimExtractsThroughTheEngine)
{
    Session session;
    ASSERT_EQ(session.Open(Fixtures() + L"tree.wim"), 1u);
    const std::wstring destination = FreshFolder(Output() + L"wim");
    srnd::FolderOutputDevice output(destination);
    EXPECT_EQ(session.ExtractAll(output), 1u);
    for (const std::wstring& difference : CompareTrees(Fixtures() + L"source", destination))
        ADD_FAILURE() << Narrow(difference);
}

// A split WIM: the library asks for tree2.swm and tree3.swm by name and
// gets the device's volumes of those names; without them the open fails.
TEST(OtherLibraryFormats, SplitWimReadsItsVolumesByName)
{
    const std::wstring folder = Fixtures() + L"swm\\";
    {
        Session session;
        ASSERT_EQ(session.Open(folder + L"tree.swm", {folder + L"tree2.swm", folder + L"tree3.swm"}), 1u);
        const std::wstring destination = FreshFolder(Output() + L"swm");
        srnd::FolderOutputDevice output(destination);
        EXPECT_EQ(session.ExtractAll(output), 1u);
        for (const std::wstring& difference : CompareTrees(Fixtures() + L"source", destination))
            ADD_FAILURE() << Narrow(difference);
    }
    {
        Session session;
        session.Open(folder + L"tree.swm");
        const std::wstring destination = FreshFolder(Output() + L"swm-alone");
        srnd::FolderOutputDevice output(destination);
        EXPECT_NE(session.ExtractAll(output), 1u);
        EXPECT_FALSE(Exists(destination + L"\\data\\random.bin"));
    }
}

TEST(OtherLibraryFormats, StreamsAreNamedAfterTheArchive)
{
    // "notes.txz" is text.txt.xz under the short name of a compressed tar.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"text.txt.xz", L"text.txt"}, {L"text.txt.lzma", L"text.txt"}, {L"text.txt.Z", L"text.txt"},
        {L"notes.txz", L"notes.tar"}};
    for (const auto& [archive, name] : cases) {
        Session session;
        ASSERT_EQ(session.Open(Fixtures() + L"xz\\" + archive), 1u) << Narrow(archive);
        EXPECT_EQ(session.Names(), std::vector<std::wstring>{name}) << Narrow(archive);
        const std::wstring destination = FreshFolder(Output() + archive);
        srnd::FolderOutputDevice output(destination);
        EXPECT_EQ(session.ExtractAll(output), 1u);
        Bytes expected, actual;
        ASSERT_TRUE(ReadFile(Fixtures() + L"xz\\expected.txt", expected));
        ASSERT_TRUE(ReadFile(destination + L"\\" + name, actual)) << Narrow(archive);
        EXPECT_EQ(actual, expected);
    }
}

// No tool here writes RAR: files with the RAR 4 and RAR 5 signatures and
// nothing valid after them are taken by the "Rar" plug-in and refused as
// damaged, never listed or crashed on.
TEST(OtherLibraryFormats, RarIsDetectedAndAStandInRefused)
{
    for (const wchar_t* name : {L"standin.rar", L"standin4.rar"}) {
        Session session;
        EXPECT_EQ(session.Open(Fixtures() + name), 0x2000200u) << Narrow(name);
    }
}

// RAR 5 archives of stored entries written by the fixture script: listed
// and extracted with the empty folder; a file cut across two volumes is read
// whole with the second volume and not at all without it; a changed byte
// fails its entry with the integrity word and keeps no file of it.
TEST(OtherLibraryFormats, Rar5ListsAndExtracts)
{
    const std::wstring folder = Fixtures() + L"rar\\";
    auto same = [](const std::wstring& expected, const std::wstring& actual) {
        Bytes want, got;
        return ReadFile(expected, want) && ReadFile(actual, got) && want == got;
    };
    {
        Session session;
        ASSERT_EQ(session.Open(folder + L"tree.rar"), 1u);
        EXPECT_EQ(session.Names(), (std::vector<std::wstring>{L"readme.txt", L"data", L"data\\zeros.bin",
                                                              L"empty folder"}));
        const std::wstring destination = FreshFolder(Output() + L"rar");
        srnd::FolderOutputDevice output(destination);
        EXPECT_EQ(session.ExtractAll(output), 1u);
        EXPECT_TRUE(same(Fixtures() + L"source\\readme.txt", destination + L"\\readme.txt"));
        EXPECT_TRUE(same(Fixtures() + L"source\\data\\zeros.bin", destination + L"\\data\\zeros.bin"));
        EXPECT_TRUE(ReadTree(destination).count(L"empty folder\\"));
    }
    {
        Session session;
        ASSERT_EQ(session.Open(folder + L"vol.part1.rar", {folder + L"vol.part2.rar"}), 1u);
        const std::wstring destination = FreshFolder(Output() + L"rar-volumes");
        srnd::FolderOutputDevice output(destination);
        EXPECT_EQ(session.ExtractAll(output), 1u);
        EXPECT_TRUE(same(Fixtures() + L"source\\data\\random.bin", destination + L"\\random.bin"));
    }
    {
        Session session;
        ASSERT_EQ(session.Open(folder + L"vol.part1.rar"), 1u);
        const std::wstring destination = FreshFolder(Output() + L"rar-one-volume");
        srnd::FolderOutputDevice output(destination);
        EXPECT_NE(session.ExtractAll(output), 1u);
        EXPECT_TRUE(same(Fixtures() + L"source\\readme.txt", destination + L"\\readme.txt"));
        EXPECT_FALSE(Exists(destination + L"\\random.bin"));
    }
    {
        Session session;
        ASSERT_EQ(session.Open(folder + L"damaged.rar"), 1u);
        const std::wstring destination = FreshFolder(Output() + L"rar-damaged");
        srnd::FolderOutputDevice output(destination);
        EXPECT_EQ(session.ExtractAll(output), kIntegrityFailed);
        EXPECT_FALSE(Exists(destination + L"\\readme.txt"));
        EXPECT_TRUE(same(Fixtures() + L"source\\data\\zeros.bin", destination + L"\\data\\zeros.bin"));
    }
}

}  // namespace
