// The stream signature and the entry name taken from the archive's.

#include "plugins/formats/BZip/BZipStream.h"

#include <gtest/gtest.h>

#include <vector>

using namespace BZip;

namespace {

// Checks two pure functions against tables of cases: one tells a bzip2 stream from its first ten
// bytes, the other makes an entry name from the archive's path.
TEST(BZipStream, SignatureNeedsTheLevelDigitAndABlockOrTheEnd)
{
    const struct {
        // The refused rows each spoil one thing: '0' and ':' lie just outside '1' to '9', and 0x58
        // differs only in the signature's last byte.
        std::vector<std::uint8_t> bytes;
        bool stream;
    } cases[] = {
        {{'B', 'Z', 'h', '9', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59}, true},   // a block
        {{'B', 'Z', 'h', '1', 0x17, 0x72, 0x45, 0x38, 0x50, 0x90}, true},   // empty data
        {{'B', 'Z', 'h', '0', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59}, false},  // no level 0
        {{'B', 'Z', 'h', ':', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59}, false},
        {{'B', 'Z', '0', '9', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59}, false},  // the old bzip format
        {{'B', 'Z', 'h', '9', 0x31, 0x41, 0x59, 0x26, 0x53, 0x58}, false},
        {{'B', 'Z', 'h', '9', 0x31, 0x41, 0x59}, false},                    // too short
    };
    for (const auto& c : cases)
        EXPECT_EQ(LooksLikeStream(c.bytes.data(), c.bytes.size()), c.stream);
}

TEST(BZipStream, NameFromTheArchiveDropsItsExtension)
{
    // The short tar extensions become ".tar" whatever their case, both slashes end a folder, and
    // the dot in "a.b" must not count as an extension.
    const struct {
        const wchar_t* archive;
        const wchar_t* name;
    } cases[] = {
        {L"Z:\\data\\report.txt.bz2", L"report.txt"}, {L"backup.TBZ2", L"backup.tar"}, {L"old.tbz", L"old.tar"},
        {L"x.tb2", L"x.tar"},                         {L"C:/a.b/noextension", L"noextension"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameFromArchiveName(c.archive), c.name) << c.archive;
}

}  // namespace
