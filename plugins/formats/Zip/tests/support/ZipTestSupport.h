#pragma once

// Drives Formats/Zip.dll through its exports the way the engine does, with
// the format drive the native format tests share, and reads the host-made
// fixtures.

#include "plugins/formats/Kob/tests/support/FormatDrive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZipTest {

using FormatTest::ArchiveOutput;
using FormatTest::Files;
using FormatTest::MemoryDevice;
using FormatTest::OpenedArchive;
using FormatTest::ProgramFolder;
using FormatTest::ReadWholeFile;
using FormatTest::WriteCase;
using FormatTest::WriteCaseName;

// A file of the host-made fixtures (the build's zip-fixtures folder).
std::wstring FixturePath(const std::wstring& name);

// Formats/Zip.dll bound through the format linker, with one instance.
class Plugin : public FormatTest::Plugin {
public:
    Plugin() : FormatTest::Plugin(L"Zip") {}
};

// Manifest lines written by the fixture script.
struct ManifestEntry {
    std::wstring name;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::int64_t time = 0;
    bool folder = false;
};
std::vector<ManifestEntry> ReadManifest(const std::wstring& archivePath);

}  // namespace ZipTest
