// Archives made by Debian's gzip (and a few damaged ones), read through the
// plug-in's exports with the format linker, the engine's records and a file
// device; the data the plug-in points at is inflated here with zlib.

#include "plugins/formats/Kob/tests/support/FormatDrive.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using Common::Helper::FileInfo;
using FormatTest::kLoopEnds;
using FormatTest::ManifestLine;
using FormatTest::OpenedArchive;

namespace {

constexpr Base::ResultWord kDamagedHeader = 0x2000200;
constexpr Base::ResultWord kNotGZip = 0x2000E00;

std::wstring FixturePath(const std::wstring& name)
{
    return FormatTest::BuildFile(L"gzip-fixtures", name);
}

// The first line of a fixture's manifest: its one member, or the first.
ManifestLine ReadManifest(const std::wstring& archive)
{
    return FormatTest::ReadManifestLines(archive).at(0);
}

// Formats/GZip.dll bound through the format linker, with one instance.
class Plugin : public FormatTest::Plugin {
public:
    Plugin() : FormatTest::Plugin(L"GZip") {}
};

// A raw Deflate stream inflated whole; false when it is not one stream that ends at the last byte.
bool Inflate(const std::vector<std::uint8_t>& packed, std::vector<std::uint8_t>& out)
{
    z_stream stream = {};
    if (inflateInit2(&stream, -15) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    std::vector<std::uint8_t> buffer(65536);
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        status = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
    }
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole;
}

class GZipFixture : public ::testing::TestWithParam<const wchar_t*> {};

// Name (from the header, else the archive's), size, CRC and time as the
// fixture script knows them, and the Deflate method the engine decodes with.
TEST_P(GZipFixture, ListsItsOneEntryAsGzipMadeIt)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    const std::wstring path = FixturePath(GetParam());
    const ManifestLine expected = ReadManifest(path);
    OpenedArchive archive(plugin, path);
    EXPECT_EQ(archive.CheckHeader(), 1u);
    ASSERT_EQ(archive.Open(), 1u);
    EXPECT_STREQ(archive.Archive().GetStepScript(), L"[01]");
    EXPECT_EQ(archive.Scan(), kLoopEnds);
    ASSERT_EQ(archive.Count(), 1u);
    FileInfo entry = archive.Entry(0);
    ASSERT_NE(entry.GetPath(), nullptr);
    EXPECT_EQ(std::wstring(entry.GetPath()), expected.name);
    EXPECT_EQ(static_cast<std::uint64_t>(entry.GetOriginalSize()), expected.size);
    EXPECT_EQ(entry.GetCrc(), expected.crc);
    EXPECT_EQ(entry.GetWriteTime(), expected.time);
    EXPECT_STREQ(entry.GetMethodName(), L"Deflate");
    EXPECT_FALSE(entry.IsFolder());
}

// What the plug-in points the engine at is exactly the Deflate stream: it
// inflates to the original bytes and ends where the trailer begins.
TEST_P(GZipFixture, DataIsTheWholeDeflateStreamAndNothingMore)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    const std::wstring path = FixturePath(GetParam());
    const ManifestLine expected = ReadManifest(path);
    OpenedArchive archive(plugin, path);
    ASSERT_EQ(archive.Open(), 1u);
    archive.Scan();
    std::vector<std::uint8_t> packed;
    ASSERT_EQ(archive.ReadStream(0, packed), 1u);
    std::vector<std::uint8_t> data;
    ASSERT_TRUE(Inflate(packed, data));
    EXPECT_EQ(data.size(), expected.size);
    EXPECT_EQ(crc32(0, data.data(), static_cast<uInt>(data.size())), expected.crc);
}

INSTANTIATE_TEST_SUITE_P(Debian, GZipFixture,
                         ::testing::Values(L"stored_name.gz", L"plain.dat.gz", L"bundle.tgz", L"empty.txt.gz",
                                           L"latin1.gz", L"fields.gz"),
                         FormatTest::FileParamName);

// Concatenated members list as one entry named and timed by the first, sized
// by all; each member's Deflate stream is a block of its own, read no further
// than its end and checked by its own CRC.
TEST(GZipMembers, ConcatenatedMembersAreBlocksOfOneEntry)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    const std::wstring path = FixturePath(L"members.gz");
    const std::vector<ManifestLine> members = FormatTest::ReadManifestLines(path);
    ASSERT_EQ(members.size(), 2u);
    OpenedArchive archive(plugin, path);
    ASSERT_EQ(archive.Open(), 1u);
    EXPECT_EQ(archive.Scan(), kLoopEnds);
    FileInfo entry = archive.Entry(0);
    EXPECT_STREQ(entry.GetPath(), L"first.txt");
    EXPECT_EQ(entry.GetWriteTime(), members[0].time);
    EXPECT_EQ(static_cast<std::uint64_t>(entry.GetOriginalSize()), members[0].size + members[1].size);
    ASSERT_EQ(entry.GetBlockList().GetCount(), 2u);
    for (std::uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Common::Helper::BlockInfo block = entry.GetBlockList().GetAt(i);
        EXPECT_EQ(static_cast<std::uint64_t>(block.GetOriginalSize()), members[i].size);
        EXPECT_EQ(block.GetChecksum(), members[i].crc);
        std::vector<std::uint8_t> packed;
        ASSERT_EQ(archive.ReadStreamBlock(0, i, packed), 1u);
        std::vector<std::uint8_t> data;
        ASSERT_TRUE(Inflate(packed, data));
        EXPECT_EQ(crc32(0, data.data(), static_cast<uInt>(data.size())), members[i].crc);
    }
}

// Extracting opens the file again with the list its listing made: the runs
// found then are taken without decoding the file again, but only while the
// file is the one listed; another file under the record is scanned afresh.
TEST(GZipMembers, OpeningAgainWithTheListTakesItsRunsOnlyForTheSameFile)
{
    const std::vector<ManifestLine> members = FormatTest::ReadManifestLines(FixturePath(L"members.gz"));
    ASSERT_EQ(members.size(), 2u);
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    std::int64_t otherStart = 0;
    {
        OpenedArchive other(plugin, FixturePath(L"fields.gz"));
        ASSERT_EQ(other.Open(), 1u);
        other.Scan();
        otherStart = other.Entry(0).GetBlockList().GetAt(0).GetDataPosition();
    }
    FormatTest::MemoryDevice device;
    device.items = {FormatTest::ReadWholeFile(FixturePath(L"members.gz"))};
    OpenedArchive listing(plugin, device.Table());
    ASSERT_EQ(listing.Open(), 1u);
    listing.Scan();
    FileInfo listed = listing.Entry(0);
    ASSERT_EQ(listed.GetBlockList().GetCount(), 2u);

    const auto startOfFirstRun = [&](const std::vector<std::uint8_t>& bytes) {
        device.items[0] = bytes;
        OpenedArchive again(plugin, device.Table());
        again.Entries().Add(listed);
        EXPECT_EQ(again.Open(), 1u);
        EXPECT_EQ(plugin.Linker().SeekRealDataOffset(plugin.Instance(), 0), 1u);
        return again.Entry(0).GetBlockList().GetAt(0).GetDataPosition();
    };
    const std::int64_t listedStart = listed.GetBlockList().GetAt(0).GetDataPosition();
    EXPECT_EQ(startOfFirstRun(device.items[0]), listedStart);
    // Each block read as the engine reads it still gives its member's data.
    OpenedArchive again(plugin, device.Table());
    again.Entries().Add(listed);
    ASSERT_EQ(again.Open(), 1u);
    for (std::uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        std::vector<std::uint8_t> packed;
        ASSERT_EQ(again.ReadStreamBlock(0, i, packed), 1u);
        std::vector<std::uint8_t> data;
        ASSERT_TRUE(Inflate(packed, data));
        EXPECT_EQ(crc32(0, data.data(), static_cast<uInt>(data.size())), members[i].crc);
    }

    // Another gzip file under the same record: its own header decides where its data starts.
    ASSERT_NE(otherStart, listedStart);
    EXPECT_EQ(startOfFirstRun(FormatTest::ReadWholeFile(FixturePath(L"fields.gz"))), otherStart);
}

TEST(GZipFields, HeaderCommentBecomesTheArchiveComment)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    OpenedArchive archive(plugin, FixturePath(L"fields.gz"));
    ASSERT_EQ(archive.Open(), 1u);
    ASSERT_NE(archive.Archive().GetComment(), nullptr);
    EXPECT_STREQ(archive.Archive().GetComment(), L"a comment");
}

// Foreign and damaged files are refused with a clear answer, not opened half-way.
TEST(GZipRefusals, ForeignAndDamagedFilesAreRefused)
{
    const struct {
        const wchar_t* file;
        Base::ResultWord open;
    } cases[] = {
        {L"not_gzip.txt", kNotGZip},
        {L"reserved_flag.gz", kNotGZip},
        {L"cut_header.gz", kDamagedHeader},
        {L"endless_name.gz", kDamagedHeader},
        {L"bad_header_crc.gz", kDamagedHeader},
    };
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        OpenedArchive archive(plugin, FixturePath(c.file));
        // These still look like gzip from their first bytes; the open finds the fault.
        if (std::wstring(c.file) != L"endless_name.gz" && std::wstring(c.file) != L"bad_header_crc.gz") {
            EXPECT_NE(archive.CheckHeader(), 1u);
        }
        EXPECT_EQ(archive.Open(), c.open);
    }
}

// 10,000 fixed-seed mutations of gzip files (concatenated members among
// them) open, list and read through the plug-in without a crash or a hang:
// every read the plug-in allows stays inside the file.
TEST(GZipMutations, DamagedFilesOpenListAndReadCleanly)
{
    std::vector<std::vector<std::uint8_t>> sources;
    for (const wchar_t* file : {L"members.gz", L"fields.gz", L"stored_name.gz"}) {
        sources.push_back(FormatTest::ReadWholeFile(FixturePath(file)));
        ASSERT_FALSE(sources.back().empty());
    }
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    std::mt19937 random(25);
    FormatTest::MemoryDevice device;
    device.items.resize(1);
    for (int round = 0; round < 10000; ++round) {
        std::vector<std::uint8_t>& bytes = device.items[0];
        bytes = sources[round % sources.size()];
        const int changes = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < changes; ++i) {
            // Headers and trailers mostly: the first and last bytes, and anywhere now and then.
            const std::size_t size = bytes.size();
            const std::size_t where = random() % 3 == 0 ? random() % size
                                                          : (random() % 2 ? random() % std::min<std::size_t>(size, 64)
                                                                          : size - 1 - random() % std::min<std::size_t>(size, 16));
            bytes[where] = static_cast<std::uint8_t>(random());
        }
        if (random() % 5 == 0)
            bytes.resize(random() % bytes.size());
        OpenedArchive archive(plugin, device.Table());
        ASSERT_TRUE(archive.ItemOpen());
        archive.CheckHeader();
        if (archive.Open() == 1) {
            archive.Scan();
            FileInfo entry = archive.Entry(0);
            if (!entry.IsEmpty() && plugin.Linker().SeekRealDataOffset(plugin.Instance(), 0) == 1) {
                for (std::uint32_t b = 0; b < entry.GetBlockList().GetCount(); ++b) {
                    const Common::Helper::BlockInfo data = entry.GetBlockList().GetAt(b);
                    const std::uint64_t start = static_cast<std::uint64_t>(data.GetDataPosition());
                    const std::uint64_t length = static_cast<std::uint64_t>(data.GetPackedSize());
                    ASSERT_LE(start + length, bytes.size()) << round;
                    archive.Device().Seek(archive.Handle(), start, 0, nullptr);
                    std::uint64_t readable = 0;
                    plugin.Linker().GetAvailReadSpaceInfo(plugin.Instance(), length + 100, &readable);
                    ASSERT_LE(readable, length) << round;
                }
            }
        }
    }
}

}  // namespace
