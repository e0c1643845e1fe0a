#include "support/ZipTestSupport.h"

#include "plugins/formats/Zip/ZipNames.h"

#include <fstream>
#include <sstream>

namespace ZipTest {

std::wstring FixturePath(const std::wstring& name)
{
    return FormatTest::BuildFile(L"zip-fixtures", name);
}

std::vector<ManifestEntry> ReadManifest(const std::wstring& archivePath)
{
    std::vector<ManifestEntry> entries;
    std::ifstream in((archivePath + L".manifest").c_str(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        std::istringstream fields(line);
        std::string name, size, crc, time, folder;
        std::getline(fields, name, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, crc, '\t');
        std::getline(fields, time, '\t');
        std::getline(fields, folder, '\t');
        ManifestEntry entry;
        entry.name = Zip::FromUtf8(name);
        entry.size = std::stoull(size);
        entry.crc = static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16));
        entry.time = std::stoll(time);
        entry.folder = folder == "1";
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace ZipTest
