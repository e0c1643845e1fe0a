// The record layouts, name rules and directory search, on archives built
// byte by byte in memory where a fixture from another tool cannot show the
// case (a stray end signature in a comment, a wrapped entry count, a cut-off
// authentication code).

#include "support/ZipTestSupport.h"

#include "plugins/formats/Zip/ZipDirectory.h"
#include "plugins/formats/Zip/ZipNames.h"
#include "plugins/formats/Zip/ZipRecords.h"
#include "plugins/formats/RepeatedValues.h"

#include "platform/Checksum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Zip;

namespace {

struct TestEntry {
    std::string name;
    std::string data;
    std::uint16_t method = kMethodStore;
    std::uint16_t flags = 0;
    std::vector<std::uint8_t> extra;
    std::uint32_t packedOverride = 0xFFFFFFFFu;  // stated packed size when not all ones
};

TestEntry Stored(const std::string& name, const std::string& data)
{
    TestEntry entry;
    entry.name = name;
    entry.data = data;
    return entry;
}

// A stored archive: local headers and data, the directory, the end record.
std::vector<std::uint8_t> BuildArchive(const std::vector<TestEntry>& entries, const std::string& comment = {},
                                       std::uint16_t statedCount = 0xFFFF)
{
    std::vector<std::uint8_t> bytes;
    ByteWriter writer(bytes);
    std::vector<std::uint32_t> offsets;
    for (const TestEntry& entry : entries) {
        offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
        LocalHeader header;
        header.versionNeeded = 20;
        header.flags = entry.flags;
        header.method = entry.method;
        header.dosTime = 0x50210000;
        header.crc = Base::Crc32Update(0, entry.data.data(), entry.data.size());
        header.packedSize = static_cast<std::uint32_t>(entry.data.size());
        header.originalSize = static_cast<std::uint32_t>(entry.data.size());
        header.nameLength = static_cast<std::uint16_t>(entry.name.size());
        header.extraLength = static_cast<std::uint16_t>(entry.extra.size());
        header.Write(writer);
        writer.Bytes(entry.name.data(), entry.name.size());
        writer.Bytes(entry.extra.data(), entry.extra.size());
        writer.Bytes(entry.data.data(), entry.data.size());
    }
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(bytes.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TestEntry& entry = entries[i];
        CentralHeader header;
        header.versionMadeBy = 20;
        header.versionNeeded = 20;
        header.flags = entry.flags;
        header.method = entry.method;
        header.dosTime = 0x50210000;
        header.crc = Base::Crc32Update(0, entry.data.data(), entry.data.size());
        header.packedSize = entry.packedOverride != 0xFFFFFFFFu ? entry.packedOverride
                                                                : static_cast<std::uint32_t>(entry.data.size());
        header.originalSize = static_cast<std::uint32_t>(entry.data.size());
        header.nameLength = static_cast<std::uint16_t>(entry.name.size());
        header.extraLength = static_cast<std::uint16_t>(entry.extra.size());
        header.localOffset = offsets[i];
        header.Write(writer);
        writer.Bytes(entry.name.data(), entry.name.size());
        writer.Bytes(entry.extra.data(), entry.extra.size());
    }
    EndRecord end;
    end.entries = end.entriesOnDisk =
        statedCount != 0xFFFF ? statedCount : static_cast<std::uint16_t>(entries.size());
    end.directorySize = static_cast<std::uint32_t>(bytes.size()) - directoryOffset;
    end.directoryOffset = directoryOffset;
    end.commentLength = static_cast<std::uint16_t>(comment.size());
    end.Write(writer);
    writer.Bytes(comment.data(), comment.size());
    return bytes;
}

ZipDirectory Read(const std::vector<std::uint8_t>& bytes, Base::ResultWord expected = 1)
{
    MemorySource source(bytes.data(), bytes.size());
    ZipDirectory directory;
    EXPECT_EQ(ReadDirectory(source, 437, directory), expected);
    return directory;
}

TEST(EndRecord, AStraySignatureInsideTheCommentIsNotTakenForTheRecord)
{
    // The comment holds what looks like an end record pointing nowhere.
    std::vector<std::uint8_t> fake;
    ByteWriter writer(fake);
    EndRecord bogus;
    bogus.entries = bogus.entriesOnDisk = 3;
    bogus.directorySize = 999;
    bogus.directoryOffset = 12345;
    bogus.Write(writer);
    const std::string comment = "note " + std::string(fake.begin(), fake.end()) + " end";
    const ZipDirectory directory = Read(BuildArchive({Stored("a.txt", "alpha")}, comment));
    ASSERT_EQ(directory.entries.size(), 1u);
    EXPECT_EQ(directory.entries[0].name, L"a.txt");
    EXPECT_EQ(directory.comment.size(), comment.size());
}

TEST(EndRecord, MoreThan65535EntriesWithoutZip64RecordsAreAllRead)
{
    std::vector<TestEntry> entries(65537);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].name = "e" + std::to_string(i);
    // The 16-bit count has wrapped to 1.
    const ZipDirectory directory = Read(BuildArchive(entries, {}, 1));
    EXPECT_EQ(directory.entries.size(), 65537u);
    EXPECT_FALSE(directory.skippedHeaders);
}

TEST(EndRecord, BytesThatAreNoArchiveAndADirectoryThatPointsNowhere)
{
    const std::vector<std::uint8_t> noise(100, 0x50);
    Read(noise, kNotZip);
    std::vector<std::uint8_t> broken = BuildArchive({Stored("a.txt", "alpha")});
    // The directory offset of the end record points past the file.
    PutU32(&broken[broken.size() - 6], 0x7FFFFFF0);
    Read(broken, kDamagedHeader);
}

TEST(ExtraFields, Zip64ValuesAreTakenInOrderForTheFieldsThatAreAllOnes)
{
    std::vector<std::uint8_t> extra;
    ByteWriter writer(extra);
    writer.U16(kExtraZip64);
    writer.U16(16);
    writer.U64(0x123456789ull);   // the first value present
    writer.U64(0x2000000000ull);  // the second
    const struct {
        Zip64Needs needs;
        std::uint64_t original, packed, offset;
    } cases[] = {
        {{true, true, false, false}, 0x123456789ull, 0x2000000000ull, 0},
        {{false, true, true, false}, 0, 0x123456789ull, 0x2000000000ull},
        {{false, false, true, false}, 0, 0, 0x123456789ull},
    };
    for (const auto& c : cases) {
        ExtraFields fields;
        ParseExtraFields(extra.data(), extra.size(), c.needs, fields);
        EXPECT_TRUE(fields.hasZip64);
        EXPECT_EQ(fields.originalSize, c.original);
        EXPECT_EQ(fields.packedSize, c.packed);
        EXPECT_EQ(fields.localOffset, c.offset);
    }
}

TEST(ExtraFields, TimesFromTheNtfsAndTimestampFieldsAndADamagedBlock)
{
    std::vector<std::uint8_t> extra;
    ByteWriter writer(extra);
    writer.U16(kExtraTimestamp);
    writer.U16(5);  // the central copy: flags for three times, one time present
    writer.U8(7);
    writer.U32(1600000000);
    writer.U16(kExtraNtfs);
    writer.U16(32);
    writer.U32(0);
    writer.U16(1);
    writer.U16(24);
    writer.U64(SecondsToFileTicks(1500000000));
    writer.U64(SecondsToFileTicks(1500000001));
    writer.U64(SecondsToFileTicks(1500000002));
    writer.U16(0x1234);
    writer.U16(50);  // longer than what is left: the walk stops here
    writer.U16(1);
    ExtraFields fields;
    ParseExtraFields(extra.data(), extra.size(), {}, fields);
    EXPECT_TRUE(fields.hasUnixWrite);
    EXPECT_EQ(fields.unixWrite, 1600000000);
    EXPECT_FALSE(fields.hasUnixAccess);
    ASSERT_TRUE(fields.hasNtfs);
    EXPECT_EQ(FileTicksToSeconds(fields.ntfsWrite), 1500000000);
    EXPECT_EQ(FileTicksToSeconds(fields.ntfsCreation), 1500000002);
}

TEST(DosTime, ConvertsBothWaysAndRefusesDatesThatAreNone)
{
    for (std::uint32_t dosTime : {0x00210000u, 0x50210000u, 0x5A8F7BBDu, 0xFF9FBF7Du}) {
        const std::int64_t seconds = DosTimeToSeconds(dosTime);
        EXPECT_NE(seconds, 0);
        EXPECT_EQ(SecondsToDosTime(seconds), dosTime) << std::hex << dosTime;
    }
    // Month 0, day 0, hour 24, month 13.
    for (std::uint32_t dosTime : {0x50010000u, 0x50200000u, 0x5021C000u, 0x51A10000u})
        EXPECT_EQ(DosTimeToSeconds(dosTime), 0) << std::hex << dosTime;
}

TEST(Names, DecodingFollowsTheFlagThenTheUnicodeFieldThenTheCodePage)
{
    const std::string stored = "\x81" "ber.txt";  // "über.txt" in code page 437
    const std::string utf8 = "\xC3\xBC" "ber.txt";
    const std::uint32_t crc = Base::Crc32Update(0, stored.data(), stored.size());
    const struct {
        std::string bytes;
        bool flag;
        bool hasUnicode;
        std::uint32_t unicodeCrc;
        std::wstring expected;
        bool unicode;
    } cases[] = {
        {utf8, true, false, 0, L"\u00FCber.txt", true},
        {stored, false, true, crc, L"\u00FCber.txt", true},
        // A field whose checksum belongs to other bytes is stale: the stored name wins.
        {stored, false, true, crc ^ 1, L"\u00FCber.txt", false},
        {stored, false, false, 0, L"\u00FCber.txt", false},
    };
    for (const auto& c : cases) {
        const DecodedText decoded = DecodeStoredText(c.bytes, c.flag, c.hasUnicode, c.unicodeCrc, utf8, 437);
        EXPECT_EQ(decoded.text, c.expected);
        EXPECT_EQ(decoded.unicode, c.unicode);
    }
}

TEST(Names, EncodingUsesTheCodePageOnlyWhenItHoldsTheNameExactly)
{
    const struct {
        const wchar_t* name;
        std::uint32_t codePage;
        bool utf8;
    } cases[] = {
        {L"plain/name.txt", 437, false},
        {L"\u00FCber.txt", 437, false},
        {L"\u20AC.txt", 1252, false},
        {L"\u65E5\u672C.txt", 437, true},
        // Best-fit would turn a-macron into a plain a: not exact.
        {L"\u0101.txt", 1252, true},
    };
    for (const auto& c : cases) {
        const EncodedText encoded = EncodeText(c.name, c.codePage);
        EXPECT_EQ(encoded.utf8, c.utf8) << c.name;
        const std::wstring back = encoded.utf8 ? FromUtf8(encoded.bytes) : FromCodePage(encoded.bytes, c.codePage);
        EXPECT_EQ(back, c.name);
    }
}

// The authentication code of a WinZip AES entry must be there in full.
TEST(Aes, AnEntryTooShortForItsAuthenticationCodeIsDamaged)
{
    std::vector<std::uint8_t> extra;
    ByteWriter writer(extra);
    writer.U16(kExtraAes);
    writer.U16(7);
    writer.U16(2);
    writer.U8('A');
    writer.U8('E');
    writer.U8(3);
    writer.U16(kMethodStore);
    TestEntry whole{"whole.bin", std::string(18 + 4 + 10, 'x'), kMethodAes, kFlagEncrypted, extra};
    // Salt, verifier and data, but only 3 bytes where the 10-byte code belongs.
    TestEntry cut{"cut.bin", std::string(18 + 4 + 3, 'x'), kMethodAes, kFlagEncrypted, extra};

    ZipTest::Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    ZipTest::MemoryDevice device;
    device.items.push_back(BuildArchive({whole, cut}));
    ZipTest::OpenedArchive archive(plugin, device.Table());
    ASSERT_EQ(archive.Open(), 1u);
    archive.Scan();
    ASSERT_EQ(archive.Entries().GetCount(), 2u);
    EXPECT_EQ(plugin.Linker().SeekRealDataOffset(plugin.Instance(), 0), 1u);
    EXPECT_EQ(archive.Entry(0).GetCryptHeaderLength(), 18u);
    EXPECT_EQ(archive.Entry(0).GetCryptTrailerLength(), 10u);
    EXPECT_EQ(archive.Entry(0).GetBlockList().GetAt(0).GetPackedSize(), 4);
    EXPECT_EQ(archive.Entry(1).GetCryptType(), 4);
    EXPECT_EQ(plugin.Linker().SeekRealDataOffset(plugin.Instance(), 1), 0x2000000u);
}

// A directory's records share what entries repeat: one empty coder-options
// record, one format record per run of equal stored facts, a size that the
// entry before had, and the cells of a stored entry's two sizes and of its
// locator and data position. Each
// entry still reads its own values, and a write to one value of one entry
// reaches no other value and no other entry.
TEST(EntryRecords, RepeatedRecordsAndEqualValuesShareCellsThatWritesReplace)
{
    using Common::Helper::BlockInfo;
    using Common::Helper::FileInfo;
    using Common::Variant::PropertyValue;
    TestEntry utf8 = Stored("c.txt", "c");
    utf8.flags = kFlagUtf8;
    ZipTest::Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    ZipTest::MemoryDevice device;
    device.items.push_back(
        BuildArchive({Stored("a.txt", "abc"), Stored("b.txt", "abcdef"), utf8, Stored("d.txt", "d")}));
    ZipTest::OpenedArchive archive(plugin, device.Table());
    ASSERT_EQ(archive.Open(), 1u);
    archive.Scan();
    ASSERT_EQ(archive.Entries().GetCount(), 4u);
    const auto cellOf = [](const Common::Variant::Property& record, std::uint32_t id) {
        PropertyValue cell;
        record.GetValue(id, cell);
        return cell.GetRaw();
    };
    std::vector<FileInfo> entries;
    std::vector<BlockInfo> blocks;
    for (std::uint32_t i = 0; i < 4; ++i) {
        entries.push_back(archive.Entry(i));
        ASSERT_EQ(entries[i].GetBlockList().GetCount(), 1u);
        blocks.push_back(entries[i].GetBlockList().GetAt(0));
        EXPECT_FALSE(entries[i].GetCoderOptions().IsEmpty());
        EXPECT_EQ(entries[i].GetCoderOptions().GetCellCount(), 0u);
    }
    EXPECT_EQ(cellOf(entries[0], FileInfo::kCoderOptions), cellOf(entries[2], FileInfo::kCoderOptions));
    EXPECT_EQ(cellOf(blocks[0], BlockInfo::kFormatRecord), cellOf(blocks[1], BlockInfo::kFormatRecord));
    EXPECT_NE(cellOf(blocks[1], BlockInfo::kFormatRecord), cellOf(blocks[2], BlockInfo::kFormatRecord));
    const std::int64_t sizes[] = {3, 6, 1, 1};
    const std::int64_t offsets[] = {0, 30 + 5 + 3, 2 * 30 + 10 + 3 + 6, 3 * 30 + 15 + 3 + 6 + 1};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(blocks[i].GetPackedSize(), sizes[i]);
        EXPECT_EQ(blocks[i].GetOriginalSize(), sizes[i]);
        EXPECT_EQ(blocks[i].GetDataPosition(), offsets[i]);
        EXPECT_EQ(entries[i].GetDataLocator(), offsets[i]);
    }
    EXPECT_EQ(cellOf(blocks[0], BlockInfo::kPackedSize), cellOf(blocks[0], BlockInfo::kOriginalSize));
    EXPECT_EQ(cellOf(blocks[2], BlockInfo::kPackedSize), cellOf(blocks[3], BlockInfo::kPackedSize));
    EXPECT_EQ(cellOf(entries[0], FileInfo::kDataLocator), cellOf(blocks[0], BlockInfo::kDataPosition));

    // What the engine writes when it stores an entry again.
    blocks[0].SetPackedSize(2);
    entries[0].SetDataLocator(500);
    EXPECT_EQ(blocks[0].GetOriginalSize(), 3);
    EXPECT_EQ(blocks[0].GetDataPosition(), 0);
    EXPECT_EQ(blocks[1].GetPackedSize(), 6);
    blocks[2].SetPackedSize(7);
    EXPECT_EQ(blocks[3].GetPackedSize(), 1);
    EXPECT_EQ(blocks[2].GetOriginalSize(), 1);
    EXPECT_EQ(blocks[1].GetDataPosition(), offsets[1]);
}

}  // namespace

// Entries that repeat a value share its cell; each entry still reads its own
// value, and a later write to one entry reaches no other.
TEST(RepeatedValues, EqualValuesShareACellAndEveryOtherValueGetsItsOwn)
{
    using Common::Helper::FileInfo;
    using Common::Variant::PropertyValue;
    struct Case {
        std::int32_t attributes;
        const wchar_t* method;
        std::int64_t time;
    };
    // Runs of one value, then a value that differs only in its length or its
    // last byte, then the first value again after another.
    const Case cases[] = {
        {0x20, L"Store", 100}, {0x20, L"Store", 100}, {0x21, L"StoreX", 100},
        {0x20, L"Storf", 101}, {0x20, L"Store", 100},
    };
    Plugins::Formats::RepeatedValues values;
    std::vector<FileInfo> entries(std::size(cases));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].Create();
        ASSERT_EQ(values.SetInt(entries[i], FileInfo::kAttributes, cases[i].attributes), 1u);
        ASSERT_EQ(values.SetString(entries[i], FileInfo::kMethodName, cases[i].method), 1u);
        ASSERT_EQ(values.SetTime(entries[i], FileInfo::kWriteTime, cases[i].time), 1u);
    }
    const auto cellOf = [](const FileInfo& entry, std::uint32_t id) {
        PropertyValue cell;
        entry.GetValue(id, cell);
        return cell.GetRaw();
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].GetAttributes(), static_cast<std::uint32_t>(cases[i].attributes));
        EXPECT_STREQ(entries[i].GetMethodName(), cases[i].method);
        EXPECT_EQ(entries[i].GetWriteTime(), cases[i].time);
    }
    EXPECT_EQ(cellOf(entries[0], FileInfo::kMethodName), cellOf(entries[1], FileInfo::kMethodName));
    EXPECT_EQ(cellOf(entries[1], FileInfo::kWriteTime), cellOf(entries[2], FileInfo::kWriteTime));
    EXPECT_NE(cellOf(entries[1], FileInfo::kMethodName), cellOf(entries[2], FileInfo::kMethodName));
    EXPECT_NE(cellOf(entries[2], FileInfo::kAttributes), cellOf(entries[3], FileInfo::kAttributes));

    // The engine marks a folder by writing the attributes of that one entry.
    entries[0].SetAttributes(0x31);
    EXPECT_EQ(entries[1].GetAttributes(), 0x20u);
    // The records keep their values after the kept cells go.
    values.Clear();
    entries[0] = FileInfo();
    EXPECT_STREQ(entries[1].GetMethodName(), L"Store");
    EXPECT_EQ(entries[1].GetWriteTime(), 100);
}
