// ZIP entries of the methods only the 7-Zip library codes, through the work
// space with the program's Zip plug-in and coder libraries: Deflate64 (9) and
// PPMd (98) archives Debian's 7z made, Implode (6) archives of every
// dictionary size and tree count that 7z accepted, and PPMd and Deflate64
// archives the engine writes, which the host then tests.

#include "engine/tests/support/ProgramPlugins.h"
#include "readjobs/ReadJobsSupport.h"

#include "engine/Compressor.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ReadJobs;

std::wstring Samples()
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\library-coder-samples\\";
}

// The files of the extracted tree hold the bytes of the expected tree's files.
void ExpectSameFiles(const std::wstring& expected, const std::wstring& actual)
{
    const auto want = ReadTree(expected);
    const auto got = ReadTree(actual);
    std::size_t files = 0;
    for (const auto& [path, node] : want) {
        if (node.folder)
            continue;
        ++files;
        const auto found = got.find(path);
        if (found == got.end()) {
            ADD_FAILURE() << "missing " << std::string(path.begin(), path.end());
            continue;
        }
        EXPECT_TRUE(found->second.bytes == node.bytes) << std::string(path.begin(), path.end());
    }
    EXPECT_GT(files, 0u);
}

std::wstring Extracted(const std::wstring& name)
{
    return FreshFolder(Samples() + L"extracted\\" + name);
}

class ZipMadeBy7z : public testing::TestWithParam<const wchar_t*> {};

TEST_P(ZipMadeBy7z, TestAndExtractGiveTheToolsTree)
{
    Session session;
    ASSERT_EQ(session.Open(Samples() + GetParam()), 1u);
    EXPECT_EQ(session.TestAll(), 1u);
    const std::wstring destination = Extracted(GetParam());
    srnd::FolderOutputDevice output(destination);
    EXPECT_EQ(session.ExtractAll(output), 1u);
    ExpectSameFiles(Samples() + L"tree", destination);
}

INSTANTIATE_TEST_SUITE_P(Debian, ZipMadeBy7z, testing::Values(L"deflate64.zip", L"ppmd.zip"),
                         [](const testing::TestParamInfo<const wchar_t*>& info) {
                             return std::string(info.param, info.param + std::wcslen(info.param) - 4);
                         });

// Flags 0, 2, 4, 6: 4 or 8 KiB dictionary, with or without the literal tree.
TEST(ZipImplodedEntries, EveryDictionaryAndTreeCountExtracts)
{
    Bytes expected;
    ASSERT_TRUE(ReadFile(Samples() + L"implode.txt", expected));
    for (const wchar_t* archive : {L"implode-0.zip", L"implode-2.zip", L"implode-4.zip", L"implode-6.zip"}) {
        SCOPED_TRACE(std::string(archive, archive + std::wcslen(archive)));
        Session session;
        ASSERT_EQ(session.Open(Samples() + archive), 1u);
        EXPECT_EQ(session.TestAll(), 1u);
        const std::wstring destination = Extracted(archive);
        srnd::FolderOutputDevice output(destination);
        EXPECT_EQ(session.ExtractAll(output), 1u);
        Bytes bytes;
        ASSERT_TRUE(ReadFile(destination + L"\\implode.txt", bytes));
        EXPECT_TRUE(bytes == expected);
    }
}

// Implode has no check of its own: a damaged entry decodes to bytes the
// entry's CRC refuses, and the test fails instead of passing.
TEST(ZipImplodedEntries, DamagedEntryFailsTheTest)
{
    Bytes archive;
    ASSERT_TRUE(ReadFile(Samples() + L"implode-6.zip", archive));
    ASSERT_GT(archive.size(), 2000u);
    for (std::size_t at = 200; at < 1800; at += 97)
        archive[at] ^= 0x5A;
    const std::wstring damaged = Samples() + L"extracted\\implode-damaged.zip";
    CreateDirectoryW((Samples() + L"extracted").c_str(), nullptr);
    ASSERT_TRUE(WriteFile(damaged, archive));
    Session session;
    ASSERT_EQ(session.Open(damaged), 1u);
    EXPECT_NE(session.TestAll(), 1u);
}

struct Writing {
    const wchar_t* method;
    const wchar_t* file;
};

void PrintTo(const Writing& writing, std::ostream* out)
{
    *out << std::string(writing.method, writing.method + std::wcslen(writing.method));
}

class ZipLibraryWriting : public testing::TestWithParam<Writing> {};

// The engine writes the tree with PPMd (98) or Deflate64 (9) through the Zip
// plug-in and reads it back; the host's check then tests the archive with 7z
// (and unzip, for Deflate64) and compares what 7z extracts.
TEST_P(ZipLibraryWriting, TreeIsWrittenAndReadsBack)
{
    srnd::Dezodora engine;
    ASSERT_EQ(srnd::Testing::LoadProgramPlugins(engine, {L"Zip"}), L"");

    const std::wstring root = Samples() + L"tree\\";
    const auto tree = ReadTree(root);
    Common::FileListDevice sources;
    srnd::MethodSettings settings;
    settings.method = GetParam().method;
    settings.level = 7;
    settings.p5 = 1;
    srnd::ArchiveOptions options;
    options.formatName = L"zip";
    const std::wstring path = Samples() + L"written\\" + GetParam().file;
    DeleteFileW(path.c_str());
    {
        srnd::WorkSpace space(&engine);
        srnd::Testing::EventLog log;
        log.Attach(space);
        ASSERT_EQ(space.BeginSession(), 1u);
        ASSERT_EQ(space.PrepareNewArchive(options, &settings, 0), 1u);
        ASSERT_EQ(space.RunPendingOpen(), 1u);
        std::vector<std::wstring> names;
        for (const auto& [name, node] : tree) {
            // Folder paths end with a backslash in the tree.
            std::wstring entry = name;
            if (node.folder && !entry.empty() && entry.back() == L'\\')
                entry.pop_back();
            names.push_back(entry);
        }
        std::size_t index = 0;
        for (const auto& [name, node] : tree) {
            srnd::EntrySource source;
            source.itemIndex = sources.AddName(Base::PathString((root + names[index]).c_str()));
            source.settings = &settings;
            source.name = names[index].c_str();
            source.lastWriteTime = node.writeTime;
            source.attributes = node.folder ? Common::Helper::FileInfo::kFolderAttribute : 0;
            source.size = node.folder ? 0 : node.bytes.size();
            EXPECT_EQ(space.AddEntry(sources.GetCallbackTable(), source), 1u);
            ++index;
        }
        Common::FileListDevice output;
        output.AddName(Base::PathString(path.c_str()));
        ASSERT_EQ(space.BeginOutput(*output.GetCallbackTable(), options, nullptr, nullptr), 1u);
        ASSERT_EQ(space.Commit(), 1u);
    }
    engine.Unload();

    Session session;
    ASSERT_EQ(session.Open(path), 1u);
    EXPECT_EQ(session.TestAll(), 1u);
    const std::wstring destination = Extracted(GetParam().file);
    srnd::FolderOutputDevice extracted(destination);
    EXPECT_EQ(session.ExtractAll(extracted), 1u);
    ExpectSameFiles(Samples() + L"tree", destination);
}

INSTANTIATE_TEST_SUITE_P(Methods, ZipLibraryWriting,
                         testing::Values(Writing{L"PPMd", L"ppmd-written.zip"},
                                         Writing{L"Deflate64", L"deflate64-written.zip"}),
                         [](const testing::TestParamInfo<Writing>& info) {
                             return std::string(info.param.method, info.param.method + std::wcslen(info.param.method));
                         });

}  // namespace
