// The solid and the external roads of extraction, through the work space
// with the two test format plug-ins (see TestFormats.h).

#include "readjobs/ReadJobsSupport.h"
#include "readjobs/TestFormats.h"

#include "engine/EventIntfOrigin.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace ReadJobs;
using srnd::ResultWord;
using TestFormats::Entry;

constexpr ResultWord kIntegrityFailed = 0x2000000;
constexpr ResultWord kCryptTypeUnsupported = 0x2000600;

Bytes Random(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

class CountingDevice : public srnd::FolderOutputDevice {
public:
    using FolderOutputDevice::FolderOutputDevice;
    Base::ResultWord Create(const wchar_t* name, std::uint32_t folderFlag, std::uint32_t* handle,
                            const std::uint32_t* item) override
    {
        names.push_back(name ? name : L"");
        return FolderOutputDevice::Create(name, folderFlag, handle, item);
    }
    std::vector<std::wstring> names;
};

// Four entries in three solid blocks: "b.bin" starts in block 0 and ends in
// block 1, "c.bin" ends in block 2.
std::vector<Entry> SolidEntries()
{
    return {Entry{L"a.txt", Random(3000, 1), 0}, Entry{L"dir\\", {}, TestFormats::kFolder},
            Entry{L"dir\\b.bin", Random(5000, 2), 0}, Entry{L"c.bin", Random(2000, 3), 0}};
}
const std::vector<std::uint64_t> kSolidCuts = {4000, 3500};

std::wstring WriteArchive(const std::wstring& name, const Bytes& bytes)
{
    const std::wstring path = FreshFolder(OutputRoot() + L"formats-archives\\" + name) + L"\\" + name;
    EXPECT_TRUE(WriteFile(path, bytes));
    return path;
}

class SolidRoad : public ::testing::Test {
protected:
    void Open(const Bytes& archive, const wchar_t* name)
    {
        ASSERT_EQ(session_.LoadTestFormat(L"SolidTest"), 1u);
        ASSERT_EQ(session_.Open(WriteArchive(name, archive)), 1u);
        ASSERT_TRUE(session_.space->GetPrimaryArchive().IsSolid());
    }
    Session session_;
};

// Only the last entry is marked: everything before it is decoded and dropped,
// only its file is created, and its bytes are right.
TEST_F(SolidRoad, ExtractsOnlyTheLastEntry)
{
    const auto entries = SolidEntries();
    Open(TestFormats::MakeSolidArchive(entries, kSolidCuts), L"last.sld");
    const std::wstring destination = FreshFolder(OutputRoot() + L"solid-last");
    CountingDevice output(destination);
    ASSERT_EQ(session_.space->BeginExtraction(), 1u);
    ASSERT_EQ(session_.space->MarkEntryForExtract(output.GetCallbackTable(), 3), 1u);
    EXPECT_EQ(session_.space->ExtractMarked(), 1u);
    EXPECT_EQ(output.names, (std::vector<std::wstring>{L"c.bin"}));
    Bytes bytes;
    ASSERT_TRUE(ReadFile(destination + L"\\c.bin", bytes));
    EXPECT_EQ(bytes, entries[3].data);
    EXPECT_EQ(ReadTree(destination).size(), 1u);
}

// Every entry, one of them running over a block end; then a test.
TEST_F(SolidRoad, ExtractsEveryEntryAcrossBlockEnds)
{
    const auto entries = SolidEntries();
    Open(TestFormats::MakeSolidArchive(entries, kSolidCuts), L"all.sld");
    const std::wstring destination = FreshFolder(OutputRoot() + L"solid-all");
    srnd::FolderOutputDevice output(destination);
    EXPECT_EQ(session_.ExtractAll(output), 1u);
    for (const Entry& entry : entries) {
        if (entry.flags & TestFormats::kFolder)
            continue;
        Bytes bytes;
        ASSERT_TRUE(ReadFile(destination + L"\\" + entry.name, bytes));
        EXPECT_EQ(bytes, entry.data);
    }
    EXPECT_TRUE(Exists(destination + L"\\dir"));
    EXPECT_EQ(session_.TestAll(), 1u);
    for (const auto& [done, total] : session_.Progress(srnd::kProgressEntry))
        EXPECT_LE(done, total);
}

// A wrong checksum fails that entry alone and leaves no file; an encrypted
// entry is refused, not written as it stands.
TEST_F(SolidRoad, BadChecksumAndCipherFailTheirEntryOnly)
{
    auto entries = SolidEntries();
    entries[3].flags = TestFormats::kEncrypted;
    Open(TestFormats::MakeSolidArchive(entries, kSolidCuts, {TestFormats::Crc32(entries[0].data), 0, 0x12345678}),
         L"bad.sld");
    const std::wstring destination = FreshFolder(OutputRoot() + L"solid-bad");
    srnd::FolderOutputDevice output(destination);
    EXPECT_EQ(session_.ExtractAll(output), kIntegrityFailed);
    EXPECT_TRUE(Exists(destination + L"\\a.txt"));
    EXPECT_FALSE(Exists(destination + L"\\dir\\b.bin"));
    EXPECT_FALSE(Exists(destination + L"\\c.bin"));
    EXPECT_EQ(session_.ItemEnds(kIntegrityFailed), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(session_.ItemEnds(kCryptTypeUnsupported), (std::vector<std::uint32_t>{3}));
}

// An entry of more than one own block (over 4 MiB) is checked block by block:
// a byte damaged in its second block fails it on extraction and on test,
// while the entries around it come out right.
TEST_F(SolidRoad, DamageAfterTheFirstOwnBlockFailsItsEntry)
{
    const std::vector<Entry> entries = {Entry{L"a.txt", Random(3000, 1), 0},
                                        Entry{L"big.bin", Random(9u << 20, 4), TestFormats::kOwnBlocks},
                                        Entry{L"c.bin", Random(2000, 3), 0}};
    Bytes archive = TestFormats::MakeSolidArchive(entries, {5u << 20});
    // The stream is at the archive's end: big.bin's byte 5 MiB lies in its
    // second own block and in the second solid block.
    const std::size_t damaged = archive.size() - 2000 - (9u << 20) + (5u << 20);
    archive[damaged] ^= 0x5A;
    Open(archive, L"bigbad.sld");
    const std::wstring destination = FreshFolder(OutputRoot() + L"solid-bigbad");
    srnd::FolderOutputDevice output(destination);
    EXPECT_EQ(session_.ExtractAll(output), kIntegrityFailed);
    EXPECT_EQ(session_.ItemEnds(kIntegrityFailed), (std::vector<std::uint32_t>{1}));
    EXPECT_FALSE(Exists(destination + L"\\big.bin"));
    for (const std::size_t i : {0u, 2u}) {
        Bytes bytes;
        ASSERT_TRUE(ReadFile(destination + L"\\" + entries[i].name, bytes)) << i;
        EXPECT_EQ(bytes, entries[i].data) << i;
    }
    EXPECT_EQ(session_.TestAll(), kIntegrityFailed);
}

// A solid archive cannot be done in one pass: the one-pass test lists it and
// tests through the solid extractor.
TEST_F(SolidRoad, OnePassTestTakesTheTwoStepWay)
{
    ASSERT_EQ(session_.LoadTestFormat(L"SolidTest"), 1u);
    session_.archive.AddName(
        Base::PathString(WriteArchive(L"onepass.sld", TestFormats::MakeSolidArchive(SolidEntries(), kSolidCuts))));
    ASSERT_EQ(session_.space->OpenFromDevice(*session_.archive.GetCallbackTable()), 1u);
    EXPECT_EQ(session_.space->ScanAndTest(), 1u);
    EXPECT_EQ(session_.space->GetFileList().GetCount(), 4u);
}

class ExternalRoad : public ::testing::Test {
protected:
    void Open(const std::vector<Entry>& entries, const wchar_t* name)
    {
        ASSERT_EQ(session_.LoadTestFormat(L"ExternalTest"), 1u);
        ASSERT_EQ(session_.Open(WriteArchive(name, TestFormats::MakeExternalArchive(entries))), 1u);
    }
    DWORD WriterThread()
    {
        const std::wstring path = std::wstring(MEKTO_BINARY_DIR) + L"\\testplugins\\readjobs\\ExternalTest.dll";
        HMODULE module = ::GetModuleHandleW(path.c_str());
        auto query = reinterpret_cast<DWORD(__cdecl*)()>(
            reinterpret_cast<void*>(::GetProcAddress(module, "ExternalTest_WriterThread")));
        return query ? query() : 0;
    }
    Session session_;
};

// The plug-in writes from its own thread; the job thread writes the files,
// under the names of the engine's list (made safe), never the plug-in's.
TEST_F(ExternalRoad, ExtractsThroughThePluginsThread)
{
    const std::vector<Entry> entries = {Entry{L"one.txt", Random(10000, 4), 0},
                                        Entry{L"sub\\", {}, TestFormats::kFolder},
                                        Entry{L"sub\\two.bin", Random(3, 5), 0},
                                        Entry{L"..\\outside.txt", Random(100, 6), 0}};
    Open(entries, L"good.ext");
    const auto names = session_.Names();
    const std::wstring sandbox = FreshFolder(OutputRoot() + L"external");
    const std::wstring destination = FreshFolder(sandbox + L"\\dest");
    srnd::FolderOutputDevice output(destination);
    EXPECT_EQ(session_.ExtractAll(output), 1u);
    EXPECT_NE(WriterThread(), 0u);
    EXPECT_NE(WriterThread(), ::GetCurrentThreadId());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].flags & TestFormats::kFolder)
            continue;
        Bytes bytes;
        ASSERT_TRUE(ReadFile(destination + L"\\" + names[i], bytes)) << i;
        EXPECT_EQ(bytes, entries[i].data);
    }
    for (const auto& [path, node] : ReadTree(sandbox))
        EXPECT_EQ(path.rfind(L"dest\\", 0), 0u) << std::string(path.begin(), path.end());
}

// An entry the plug-in reports as damaged keeps no file and fails the job;
// the other entries are there. The test road reports the same entry.
TEST_F(ExternalRoad, ReportedFailureDropsTheEntry)
{
    const std::vector<Entry> entries = {Entry{L"fine.txt", Random(500, 7), 0},
                                        Entry{L"broken.bin", Random(700, 8), TestFormats::kReportDamaged},
                                        Entry{L"after.txt", Random(300, 9), 0}};
    Open(entries, L"damaged.ext");
    const std::wstring destination = FreshFolder(OutputRoot() + L"external-damaged");
    srnd::FolderOutputDevice output(destination);
    EXPECT_EQ(session_.ExtractAll(output), kIntegrityFailed);
    EXPECT_TRUE(Exists(destination + L"\\fine.txt"));
    EXPECT_FALSE(Exists(destination + L"\\broken.bin"));
    EXPECT_TRUE(Exists(destination + L"\\after.txt"));
    EXPECT_EQ(ReadTree(destination).size(), 2u);

    session_.log.Clear();
    EXPECT_EQ(session_.TestAll(), kIntegrityFailed);
    // The plug-in's own item end and the job's both carry the failure.
    const auto failed = session_.ItemEnds(kIntegrityFailed);
    ASSERT_FALSE(failed.empty());
    for (const std::uint32_t item : failed)
        EXPECT_EQ(item, 1u);
}

}  // namespace
