/*
 * Adapts the shared FormatTest helpers to Zip by fixing the fixture folder and turning generic
 * manifest lines into typed entries, in their original order.
 */
#include "support/ZipTestSupport.h"

namespace ZipTest {

std::wstring FixturePath(const std::wstring& name)
{
    return FormatTest::BuildFile(L"zip-fixtures", name);
}

std::vector<ManifestEntry> ReadManifest(const std::wstring& archivePath)
{
    std::vector<ManifestEntry> entries;
    for (const FormatTest::ManifestLine& line : FormatTest::ReadManifestLines(archivePath)) {
        ManifestEntry entry;
        entry.name = line.name;
        entry.size = line.size;
        entry.crc = line.crc;
        entry.time = line.time;
        // Only an exact "1" marks a folder; testing for empty first keeps more[0] from being read
        // on lines without extra fields.
        entry.folder = !line.more.empty() && line.more[0] == "1";
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace ZipTest
