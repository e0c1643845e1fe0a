// Archives made by Debian's bzip2 (and a few damaged ones), read through the
// plug-in's exports with the format linker, the engine's records and a file
// device; the data the plug-in points at is decoded here with libbzip2.

#include "plugins/formats/Kob/tests/support/FormatDrive.h"

#include <bzlib.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using Common::Helper::FileInfo;
using FormatTest::kLoopEnds;
using FormatTest::ManifestLine;
using FormatTest::OpenedArchive;

namespace {

constexpr Base::ResultWord kDamagedHeader = 0x2000200;
constexpr Base::ResultWord kNotBZip = 0x2000E00;

std::wstring FixturePath(const std::wstring& name)
{
    return FormatTest::BuildFile(L"bzip2-fixtures", name);
}

// The one line of a fixture's manifest.
ManifestLine ReadManifest(const std::wstring& archive)
{
    return FormatTest::ReadManifestLines(archive).at(0);
}

// Formats/BZip.dll bound through the format linker, with one instance.
class Plugin : public FormatTest::Plugin {
public:
    Plugin() : FormatTest::Plugin(L"BZip") {}
};

// A bzip2 stream decoded whole; false when it is not one stream that ends at the last byte.
bool Decode(std::vector<std::uint8_t>& packed, std::vector<std::uint8_t>& out)
{
    bz_stream stream = {};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        return false;
    stream.next_in = reinterpret_cast<char*>(packed.data());
    stream.avail_in = static_cast<unsigned>(packed.size());
    std::vector<char> buffer(65536);
    int status = BZ_OK;
    while (status == BZ_OK) {
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<unsigned>(buffer.size());
        status = BZ2_bzDecompress(&stream);
        out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
    }
    const bool whole = status == BZ_STREAM_END && stream.avail_in == 0;
    BZ2_bzDecompressEnd(&stream);
    return whole;
}

class BZipFixture : public ::testing::TestWithParam<const wchar_t*> {};

// The name comes from the archive's, the time from the archive file, the
// size from decoding the streams; the whole file is the stream for the BZ2 coder.
TEST_P(BZipFixture, ListsItsOneEntryNamedAfterTheArchive)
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
    EXPECT_EQ(entry.GetWriteTime(), expected.time);
    EXPECT_STREQ(entry.GetMethodName(), L"BZ2");
    EXPECT_FALSE(entry.IsFolder());
    // Sized by decoding, since the coder must be told what it is to make.
    EXPECT_EQ(static_cast<std::uint64_t>(entry.GetOriginalSize()), expected.size);
}

// What the plug-in points the engine at is the whole stream and decodes to the original bytes.
TEST_P(BZipFixture, DataIsTheWholeStream)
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
    ASSERT_TRUE(Decode(packed, data));
    EXPECT_EQ(data.size(), expected.size);
    EXPECT_EQ(crc32(0, data.data(), static_cast<uInt>(data.size())), expected.crc);
}

INSTANTIATE_TEST_SUITE_P(Debian, BZipFixture,
                         ::testing::Values(L"report.txt.bz2", L"backup.tbz2", L"empty.bz2"),
                         FormatTest::FileParamName);

// Foreign and damaged files are refused with a clear answer, not opened half-way.
TEST(BZipRefusals, ForeignAndDamagedFilesAreRefused)
{
    const struct {
        const wchar_t* file;
        Base::ResultWord open;
    } cases[] = {
        {L"not_bzip.txt", kNotBZip},
        {L"bad_level.bz2", kDamagedHeader},
        {L"bad_magic.bz2", kDamagedHeader},
        {L"cut.bz2", kDamagedHeader},
    };
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        OpenedArchive archive(plugin, FixturePath(c.file));
        EXPECT_NE(archive.CheckHeader(), 1u);
        EXPECT_EQ(archive.Open(), c.open);
    }
}

// 10,000 fixed-seed mutations of bzip2 files open (decoding them to size the
// entry) and list through the plug-in without a crash or a hang, and never
// hand the coder more than the file.
TEST(BZipMutations, DamagedFilesOpenAndListCleanly)
{
    std::vector<std::vector<std::uint8_t>> sources;
    for (const wchar_t* file : {L"report.txt.bz2", L"empty.bz2"}) {
        sources.push_back(FormatTest::ReadWholeFile(FixturePath(file)));
        ASSERT_FALSE(sources.back().empty());
    }
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    std::mt19937 random(26);
    FormatTest::MemoryDevice device;
    device.items.resize(1);
    for (int round = 0; round < 10000; ++round) {
        std::vector<std::uint8_t>& bytes = device.items[0];
        bytes = sources[round % sources.size()];
        // The signature and the first magic are what detection looks at;
        // the open decodes the streams to size the entry, so every other
        // round changes bytes anywhere in them.
        const std::size_t reach = round % 2 ? bytes.size() : std::min<std::size_t>(bytes.size(), 16);
        for (int i = 0, changes = 1 + static_cast<int>(random() % 4); i < changes; ++i)
            bytes[random() % reach] = static_cast<std::uint8_t>(random());
        if (random() % 5 == 0)
            bytes.resize(random() % bytes.size());
        OpenedArchive archive(plugin, device.Table());
        ASSERT_TRUE(archive.ItemOpen());
        const Base::ResultWord detected = archive.CheckHeader();
        const Base::ResultWord opened = archive.Open();
        // Whatever detection claims, the open agrees with it.
        ASSERT_EQ(detected == 1, opened == 1) << round;
        if (opened == 1) {
            archive.Scan();
            ASSERT_EQ(archive.Count(), 1u);
            const std::int64_t packed = archive.Entry(0).GetBlockList().GetAt(0).GetPackedSize();
            // Bytes behind the last stream that begin no other stay out of it.
            ASSERT_GT(packed, 0) << round;
            ASSERT_LE(static_cast<std::uint64_t>(packed), bytes.size()) << round;
        }
    }
}

}  // namespace
