// Archives made by Debian's tar and Python's tarfile, read through
// Formats/Tar.dll's exports with the format linker, the engine's records and
// a file device, against what tarfile lists in them; and archives written
// through the exports as the compressor does, read back here and left in the
// build's tar-written folder for the host check with tar and tarfile.

#include "platform/Checksum.h"
#include "platform/FileAttributes.h"
#include "plugins/formats/Kob/tests/support/FormatDrive.h"
#include "plugins/formats/Tar/TarHeaders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using Common::Helper::FileInfo;
using FormatTest::OpenedArchive;

namespace {

constexpr Base::ResultWord kNotTar = 0x2000E00;

std::wstring FixturePath(const std::wstring& name)
{
    return FormatTest::BuildFile(L"tar-fixtures", name);
}

std::wstring WrittenPath(const std::wstring& name)
{
    return FormatTest::BuildFile(L"tar-written", name);
}

// A manifest line as tarfile lists the entry: the type and link follow the
// name, size, CRC and time.
struct Expected {
    std::wstring name;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::int64_t time = 0;
    char type = '0';
    std::wstring link;
};

std::vector<Expected> ReadManifest(const std::wstring& archive)
{
    std::vector<Expected> entries;
    for (const FormatTest::ManifestLine& line : FormatTest::ReadManifestLines(archive)) {
        const std::string type = line.more.size() > 0 ? line.more[0] : std::string();
        const std::string link = line.more.size() > 1 ? line.more[1] : std::string();
        entries.push_back({line.name, line.size, line.crc, line.time, type.empty() ? '0' : type[0],
                           FormatTest::FromUtf8(link)});
    }
    return entries;
}

// Formats/Tar.dll bound through the format linker, with one instance.
class Plugin : public FormatTest::Plugin {
public:
    Plugin() : FormatTest::Plugin(L"Tar") {}
};

// Positions on the entry's data and reads its size in bytes at once, as the
// engine's converter does.
Base::ResultWord ReadData(OpenedArchive& archive, std::uint32_t index, std::vector<std::uint8_t>& bytes)
{
    Common::Format::Linker& linker = archive.Owner().Linker();
    const Common::InstanceHandle instance = archive.Owner().Instance();
    const Base::ResultWord sought = linker.SeekRealDataOffset(instance, index);
    if (!Base::IsSuccess(sought))
        return sought;
    const std::uint64_t size = static_cast<std::uint64_t>(archive.Entry(index).GetBlockList().GetAt(0).GetPackedSize());
    std::uint64_t readable = 0;
    linker.GetAvailReadSpaceInfo(instance, size, &readable);
    if (readable != size || size > (64u << 20))
        return 0x1000A00;
    bytes.assign(static_cast<std::size_t>(size), 0);
    std::uint32_t done = 0;
    if (size && (!Base::IsSuccess(archive.Device().Read(archive.Handle(), bytes.data(), static_cast<std::uint32_t>(size),
                                                        &done)) ||
                 done != size))
        return 0x1000A00;
    return 1;
}

// Each entry lists as tarfile lists it: pax headers applied and never
// listed, long names and links joined, base-256 and pax numbers taken, "./"
// in front of names dropped; the data of every file, and of every hard link
// (its target's), reads back with its CRC.
class TarFixture : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(TarFixture, ListsWhatTarfileListsAndReadsEachFile)
{
    const std::wstring path = FixturePath(GetParam());
    const std::vector<Expected> expected = ReadManifest(path);
    ASSERT_FALSE(expected.empty());
    Plugin plugin;
    OpenedArchive archive(plugin, path);
    ASSERT_TRUE(plugin.Loaded() && archive.ItemOpen());
    EXPECT_EQ(archive.CheckHeader(), 1u);
    ASSERT_EQ(archive.Open(), 1u);
    EXPECT_STREQ(archive.Archive().GetStepScript(), L"[01]");
    EXPECT_EQ(archive.Scan(), 0x301u);
    ASSERT_EQ(archive.Count(), expected.size());
    for (std::uint32_t i = 0; i < expected.size(); ++i) {
        const Expected& want = expected[i];
        FileInfo entry = archive.Entry(i);
        SCOPED_TRACE(std::string(want.name.begin(), want.name.end()));
        // tarfile drops the "/" a folder's name ends in; the entry keeps it as "\\".
        std::wstring name = want.name;
        if (want.type == '5' && (name.empty() || name.back() != L'/'))
            name.push_back(L'/');
        EXPECT_EQ(std::wstring(entry.GetPath() ? entry.GetPath() : L""),
                  Common::Helper::MakeSafeEntryPath(name.c_str()));
        // A symbolic link to a file of the archive extracts as a copy of it,
        // so it lists that file's size; tarfile gives a link none.
        if (want.type != '2') {
            EXPECT_EQ(static_cast<std::uint64_t>(entry.GetOriginalSize()), want.size);
        }
        EXPECT_EQ(entry.GetWriteTime(), want.time);
        EXPECT_EQ(entry.IsFolder(), want.type == '5');
        EXPECT_STREQ(entry.GetMethodName(), L"Store");
        if (want.type == '1' || want.type == '2') {
            EXPECT_STREQ(entry.GetComment(), want.link.c_str());
            EXPECT_EQ((entry.GetAttributes() & Base::FileAttributes::ReparsePoint) != 0, want.type == '2');
        }
        // A hard link reads as a copy of the file it names.
        if (want.type != '0' && want.type != '1')
            continue;
        std::vector<std::uint8_t> data;
        if (want.size > (64u << 20)) {
            // Data the archive does not hold cannot be read whole.
            EXPECT_NE(ReadData(archive, i, data), 1u);
            continue;
        }
        ASSERT_EQ(ReadData(archive, i, data), 1u);
        EXPECT_EQ(Base::Crc32Update(0, data.data(), data.size()), want.crc);
    }
}

INSTANTIATE_TEST_SUITE_P(Made, TarFixture,
                         ::testing::Values(L"tar_gnu.tar", L"tar_ustar.tar", L"tar_posix.tar", L"py_pax.tar",
                                           L"py_gnu.tar", L"huge_header.tar"),
                         FormatTest::FileParamName);

// Foreign and damaged files are refused with a clear answer.
TEST(TarRefusals, ForeignAndDamagedFilesAreRefused)
{
    for (const wchar_t* file : {L"not_tar.txt", L"zero_first.tar", L"no_checksum.tar"}) {
        SCOPED_TRACE(std::string(file, file + wcslen(file)));
        Plugin plugin;
        OpenedArchive archive(plugin, FixturePath(file));
        ASSERT_TRUE(plugin.Loaded() && archive.ItemOpen());
        EXPECT_NE(archive.CheckHeader(), 1u);
        EXPECT_EQ(archive.Open(), kNotTar);
    }
}

// The header reader over bytes in memory.
class MemoryInput final : public Tar::TarInput {
public:
    explicit MemoryInput(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    bool Read(void* buffer, std::size_t count, bool& atEnd) override
    {
        const std::size_t left = position_ < bytes_.size() ? static_cast<std::size_t>(bytes_.size() - position_) : 0;
        const std::size_t piece = std::min(count, left);
        if (piece)
            std::memcpy(buffer, bytes_.data() + position_, piece);
        position_ += piece;
        atEnd = piece == 0;
        return piece == count;
    }
    bool Skip(std::uint64_t count) override
    {
        position_ += count;
        return true;
    }
    std::uint64_t Position() const override { return position_; }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::uint64_t position_ = 0;
};

// 10,000 fixed-seed mutations of the archives tar and tarfile made: the
// reader never runs past its input, never loops, and ends each one.
TEST(TarMutations, DamagedArchivesEndTheScanCleanly)
{
    std::vector<std::vector<std::uint8_t>> sources;
    for (const wchar_t* file : {L"tar_gnu.tar", L"tar_posix.tar", L"py_pax.tar", L"py_gnu.tar"}) {
        sources.push_back(FormatTest::ReadWholeFile(FixturePath(file)));
        ASSERT_FALSE(sources.back().empty());
    }
    std::mt19937 random(113);
    for (int round = 0; round < 10000; ++round) {
        std::vector<std::uint8_t> bytes = sources[round % sources.size()];
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < changes; ++i) {
            // Header fields mostly: the first bytes of a block.
            const std::size_t block = random() % (bytes.size() / 512);
            bytes[block * 512 + random() % 512] = static_cast<std::uint8_t>(random());
        }
        if (random() % 4 == 0)
            bytes.resize(random() % bytes.size());
        MemoryInput input(bytes);
        int entries = 0;
        Tar::TarItem item;
        Tar::ReadStatus status = Tar::ReadStatus::Entry;
        while ((status = Tar::ReadEntry(input, item)) == Tar::ReadStatus::Entry && entries < 1000)
            ++entries;
        ASSERT_LT(entries, 1000) << round;
    }
}

struct NewEntry {
    std::wstring name;
    std::string data;
    bool folder = false;
    std::int64_t time = 1600000000;
    bool readOnly = false;
};

std::vector<NewEntry> WrittenEntries()
{
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "Line " + std::to_string(i) + " the tar plug-in writes.\n";
    return {
        {L"folder", "", true},
        {L"folder\\text.txt", text},
        {L"folder\\empty.txt", ""},
        {L"odd.bin", std::string(513, 'x')},
        {L"prefix-" + std::wstring(90, L'p') + L"\\split-name.txt", "prefix and name"},
        {L"long-" + std::wstring(120, L'n') + L"\\" + std::wstring(160, L'm') + L".txt", "a pax path"},
        {L"\u00DCbung \u65E5\u672C.txt", "a UTF-8 name"},
        {L"late.txt", "a pax time", false, 8589934600},
        {L"locked.txt", "read only", false, 1600000000, true},
    };
}

// Written as the compressor writes: header step, the stored data, padding
// step, and the end blocks after the last entry.
TEST(TarWriting, ArchiveReadsBackThroughThePlugin)
{
    CreateDirectoryW((std::wstring(MEKTO_BINARY_DIR) + L"\\tar-written").c_str(), nullptr);
    const std::wstring path = WrittenPath(L"w_tree.tar");
    const std::vector<NewEntry> entries = WrittenEntries();
    {
        Plugin plugin;
        Common::Helper::ArchiveInfo archive;
        FormatTest::ArchiveOutput output(plugin, {path});
        ASSERT_TRUE(plugin.Loaded() && output.Create() == 1);
        for (const NewEntry& source : entries) {
            FileInfo entry;
            entry.Create();
            entry.SetPath(source.name.c_str());
            entry.SetAttributes(source.folder     ? Base::FileAttributes::Directory
                                : source.readOnly ? Base::FileAttributes::Archive | Base::FileAttributes::ReadOnly
                                                  : Base::FileAttributes::Archive);
            entry.SetWriteTime(source.time);
            entry.SetMethodName(L"Store");
            entry.SetMarks(FileInfo::kMarkUpdate);
            if (!source.folder) {
                Common::Helper::BlockInfo block;
                block.Create();
                block.SetOriginalSize(static_cast<std::int64_t>(source.data.size()));
                entry.GetBlockList().Add(block);
            }
            archive.GetFileList().Add(entry);
        }
        ASSERT_EQ(output.Open(archive), 1u);
        EXPECT_STREQ(archive.GetStepScript(), L"[01(00)02]03");
        std::ofstream expected((path + L".expected").c_str(), std::ios::binary);
        for (std::uint32_t i = 0; i < entries.size(); ++i) {
            const NewEntry& source = entries[i];
            ASSERT_EQ(plugin.Linker().WriteHeader(plugin.Instance(), 1, i), 1u);
            if (!source.data.empty()) {
                ASSERT_EQ(output.Write(source.data.data(), static_cast<std::uint32_t>(source.data.size())), 1u);
                archive.GetFileList().GetAt(i).GetBlockList().GetAt(0).SetPackedSize(
                    static_cast<std::int64_t>(source.data.size()));
            }
            ASSERT_EQ(plugin.Linker().WriteHeader(plugin.Instance(), 2, i), 1u);
            std::wstring name = source.name;
            for (wchar_t& c : name)
                c = c == L'\\' ? L'/' : c;
            const int length = WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0,
                                                   nullptr, nullptr);
            std::string utf8(static_cast<std::size_t>(length), '\0');
            WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), utf8.data(), length, nullptr,
                                nullptr);
            expected << utf8 << '\t' << source.data.size() << '\t' << std::hex
                     << Base::Crc32Update(0, source.data.data(), source.data.size()) << std::dec << '\t'
                     << source.time << '\t' << (source.folder ? '5' : '0') << '\t' << (source.readOnly ? "ro" : "rw")
                     << '\n';
        }
        ASSERT_EQ(plugin.Linker().WriteHeader(plugin.Instance(), 3, 0), 1u);
    }

    Plugin plugin;
    OpenedArchive archive(plugin, path);
    ASSERT_TRUE(plugin.Loaded() && archive.ItemOpen());
    EXPECT_EQ(archive.CheckHeader(), 1u);
    ASSERT_EQ(archive.Open(), 1u);
    archive.Scan();
    ASSERT_EQ(archive.Count(), entries.size());
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        const NewEntry& source = entries[i];
        FileInfo entry = archive.Entry(i);
        SCOPED_TRACE(i);
        std::wstring listed = entry.GetPath() ? entry.GetPath() : L"";
        while (!listed.empty() && (listed.back() == L'\\' || listed.back() == L'/'))
            listed.pop_back();
        EXPECT_EQ(listed, source.name);
        EXPECT_EQ(entry.IsFolder(), source.folder);
        EXPECT_EQ(entry.GetWriteTime(), source.time);
        EXPECT_EQ((entry.GetAttributes() & Base::FileAttributes::ReadOnly) != 0, source.readOnly);
        std::vector<std::uint8_t> data;
        ASSERT_EQ(ReadData(archive, i, data), 1u);
        EXPECT_EQ(std::string(data.begin(), data.end()), source.data);
    }
}

// Sizes of 8 GiB and more and times outside the octal fields go to pax
// records: the headers of such an entry read back whole here, and the host
// check lists them with tarfile (the file holds the headers and end blocks only).
TEST(TarWriting, HugeSizesAndFarTimesGoToPaxRecords)
{
    CreateDirectoryW((std::wstring(MEKTO_BINARY_DIR) + L"\\tar-written").c_str(), nullptr);
    Tar::NewEntry huge;
    huge.path = "huge.bin";
    huge.size = 9ull << 30;
    huge.time = -86400;
    std::vector<std::uint8_t> bytes = Tar::EntryHeaders(huge);
    bytes.resize(bytes.size() + 2 * Tar::kBlockSize, 0);
    MemoryInput input(bytes);
    Tar::TarItem item;
    ASSERT_EQ(Tar::ReadEntry(input, item), Tar::ReadStatus::Entry);
    EXPECT_EQ(item.path, "huge.bin");
    EXPECT_EQ(item.size, 9ull << 30);
    EXPECT_EQ(item.time, -86400);
    std::ofstream out(WrittenPath(L"h_huge.tar").c_str(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace
