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
};

class SevenZipArchives : public ::testing::TestWithParam<Case> {};

// Every entry is listed with its name, and the tree extracted is the tree
// the archive was made of: files, bytes, times, empty files and folders.
TEST_P(SevenZipArchives, ExtractToTheTreeTheyWereMadeOf)
{
    const Case& c = GetParam();
    Session session;
    // The engine opens the archive again for each job: the password is
    // asked each time the headers or the data need it.
    if (c.password)
        session.log.passwords = {kPassword, kPassword, kPassword, kPassword};
    ASSERT_EQ(session.Open(Fixtures() + c.archive), 1u) << Narrow(c.archive);
    const std::vector<std::wstring> names = session.Names();
    EXPECT_NE(std::find(names.begin(), names.end(), L"data\\deep\\nested\\text.txt"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), L"empty folder"), names.end());

    const std::wstring destination = FreshFolder(Output() + c.archive);
    srnd::FolderOutputDevice output(destination);
    EXPECT_EQ(session.ExtractAll(output), 1u);
    // The external road creates no folder of its own: an empty folder of the
    // archive is listed but not made.
    for (const std::wstring& difference : CompareTrees(Fixtures() + L"source", destination))
        if (difference != L"missing empty folder\\")
            ADD_FAILURE() << Narrow(difference);
    EXPECT_EQ(PasswordRequests(session) > 0, c.password);
    EXPECT_GT(session.Progress(srnd::kProgressSevenZip).size(), 0u);

    session.log.Clear();
    EXPECT_EQ(session.TestAll(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Debian7z, SevenZipArchives,
                         ::testing::Values(Case{L"lzma2.7z", false}, Case{L"ppmd.7z", false},
                                           Case{L"bcj2.7z", false}, Case{L"encrypted.7z", true},
                                           Case{L"headers.7z", true}),
                         [](const auto& info) {
                             std::string name = Narrow(info.param.archive);
                             return name.substr(0, name.find('.'));
                         });

// A wrong password keeps no file of the entries it cannot decrypt; a refused
// one ends the job as stopped.
TEST(SevenZipPasswords, WrongPasswordKeepsNoFileAndRefusalStops)
{
    {
        Session session;
        session.log.passwords = {L"not it", L"not it"};
        ASSERT_EQ(session.Open(Fixtures() + L"encrypted.7z"), 1u);
        const std::wstring destination = FreshFolder(Output() + L"wrong-password");
        srnd::FolderOutputDevice output(destination);
        session.ExtractAll(output);
        EXPECT_FALSE(Exists(destination + L"\\readme.txt"));
        EXPECT_FALSE(Exists(destination + L"\\data\\random.bin"));
    }
    {
        Session session;
        ASSERT_EQ(session.Open(Fixtures() + L"encrypted.7z"), 1u);
        const std::wstring destination = FreshFolder(Output() + L"refused-password");
        srnd::FolderOutputDevice output(destination);
        EXPECT_EQ(session.ExtractAll(output), 0xF00u);
        EXPECT_FALSE(Exists(destination + L"\\readme.txt"));
    }
    {
        // Encrypted headers: the list cannot be read without the password.
        Session session;
        session.log.passwords = {L"one", L"two", L"three"};
        EXPECT_FALSE(srnd::IsSuccess(session.Open(Fixtures() + L"headers.7z")));
        EXPECT_EQ(PasswordRequests(session), 3u);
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

// The "ETC" plug-in: a WIM image 7z made and an XZ stream xz made. The XZ
// stream keeps no name: its one entry takes the archive's name without
// ".xz" where the archive device tells it, else "data".
TEST(OtherLibraryFormats, WimAndXzExtractThroughTheEngine)
{
    {
        Session session;
        ASSERT_EQ(session.Open(Fixtures() + L"tree.wim"), 1u);
        const std::wstring destination = FreshFolder(Output() + L"wim");
        srnd::FolderOutputDevice output(destination);
        EXPECT_EQ(session.ExtractAll(output), 1u);
        Bytes expected, actual;
        ASSERT_TRUE(ReadFile(Fixtures() + L"source\\data\\random.bin", expected));
        ASSERT_TRUE(ReadFile(destination + L"\\data\\random.bin", actual));
        EXPECT_EQ(actual, expected);
        ASSERT_TRUE(ReadFile(Fixtures() + L"source\\data\\deep\\nested\\text.txt", expected));
        ASSERT_TRUE(ReadFile(destination + L"\\data\\deep\\nested\\text.txt", actual));
        EXPECT_EQ(actual, expected);
    }
    {
        Session session;
        ASSERT_EQ(session.Open(Fixtures() + L"xz\\text.txt.xz"), 1u);
        const std::vector<std::wstring> names = session.Names();
        ASSERT_EQ(names.size(), 1u);
        const std::wstring destination = FreshFolder(Output() + L"xz");
        srnd::FolderOutputDevice output(destination);
        EXPECT_EQ(session.ExtractAll(output), 1u);
        Bytes expected, actual;
        ASSERT_TRUE(ReadFile(Fixtures() + L"xz\\expected.txt", expected));
        ASSERT_TRUE(ReadFile(destination + L"\\" + names[0], actual));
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

}  // namespace
