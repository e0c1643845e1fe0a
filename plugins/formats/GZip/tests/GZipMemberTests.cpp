// The member header reader on bytes in memory.

#include "plugins/formats/GZip/GZipMember.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace GZip;

namespace {

// A header with every optional field: extra, name, comment, header CRC.
std::vector<std::uint8_t> FullHeader()
{
    return {0x1F, 0x8B, 8, kFlagExtra | kFlagName | kFlagComment | kFlagHeaderCrc, 0xD2, 0x02, 0x96, 0x49, 2, 3,
            3,    0,    'x', 'y', 'z',                                              // extra field
            'a',  0xE9, 0,                                                         // name
            'n',  'o',  't', 'e', 0,                                               // comment
            0x12, 0x34};                                                           // header CRC
}

TEST(GZipMemberHeader, ReadsEveryFieldAndFindsTheStreamBehindThem)
{
    const std::vector<std::uint8_t> bytes = FullHeader();
    MemberHeader header;
    ASSERT_EQ(ParseMemberHeader(bytes.data(), bytes.size(), header), ParseResult::Parsed);
    EXPECT_EQ(header.length, bytes.size());
    EXPECT_EQ(header.modificationTime, 1234567890u);
    EXPECT_EQ(header.operatingSystem, 3);
    EXPECT_EQ(header.name, L"a\u00E9");
    EXPECT_EQ(header.comment, L"note");
    // 0x3412 is not the CRC of these bytes.
    EXPECT_FALSE(HeaderCrcMatches(bytes.data(), header));
}

// Every cut of the header asks for more bytes; none reads past what it was given.
TEST(GZipMemberHeader, EveryShorterPrefixIsTruncated)
{
    const std::vector<std::uint8_t> bytes = FullHeader();
    for (std::size_t length = 1; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        MemberHeader header;
        EXPECT_EQ(ParseMemberHeader(prefix.data(), prefix.size(), header), ParseResult::Truncated);
    }
}

TEST(GZipMemberHeader, ForeignBytesAreNotGZip)
{
    const std::vector<std::vector<std::uint8_t>> cases = {
        {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0},
        {0x1F, 0x8B, 7, 0, 0, 0, 0, 0, 0, 0},     // not Deflate
        {0x1F, 0x8B, 8, 0x20, 0, 0, 0, 0, 0, 0},  // a reserved flag
        {0x1F, 0x9D, 8, 0, 0, 0, 0, 0, 0, 0},     // compress, not gzip
    };
    for (const auto& bytes : cases) {
        MemberHeader header;
        EXPECT_EQ(ParseMemberHeader(bytes.data(), bytes.size(), header), ParseResult::NotGZip);
        EXPECT_FALSE(LooksLikeMember(bytes.data(), bytes.size()));
    }
}

// Damaged headers never make the reader step past the bytes it was given:
// 10,000 fixed-seed mutations of flags, lengths and terminators, cut at random points.
TEST(GZipMemberHeader, MutatedHeadersStayInsideTheirBytes)
{
    const std::vector<std::uint8_t> original = FullHeader();
    std::mt19937 random(25);
    for (int round = 0; round < 10000; ++round) {
        std::vector<std::uint8_t> bytes = original;
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i)
            bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        bytes.resize(random() % (bytes.size() + 1));
        // Exactly sized, so a read past the end lands outside the allocation.
        std::vector<std::uint8_t> exact(bytes);
        exact.shrink_to_fit();
        MemberHeader header;
        const ParseResult result = ParseMemberHeader(exact.data(), exact.size(), header);
        if (result == ParseResult::Parsed) {
            ASSERT_LE(header.length, exact.size());
            ASSERT_GE(header.length, kFixedHeaderSize);
            if (header.flags & kFlagHeaderCrc)
                static_cast<void>(HeaderCrcMatches(exact.data(), header));  // reads only the header
        }
    }
}

TEST(GZipMemberHeader, NameFromTheArchiveDropsItsExtension)
{
    const struct {
        const wchar_t* archive;
        const wchar_t* name;
    } cases[] = {
        {L"Z:\\data\\report.txt.gz", L"report.txt"}, {L"backup.TGZ", L"backup.tar"}, {L"old.taz", L"old.tar"},
        {L"C:/a.b/noextension", L"noextension"},     {L"disk.img.gzip", L"disk.img"}, {L".gz", L".gz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameFromArchiveName(c.archive), c.name) << c.archive;
}

}  // namespace
