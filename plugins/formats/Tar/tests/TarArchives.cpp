// Archives made by Debian's tar and Python's tarfile, read through
// Formats/Tar.dll's exports with the format linker, the engine's records and
// a file device, against what tarfile lists in them; and archives written
// through the exports as the compressor does, read back here and left in the
// build's tar-written folder for the host check with tar and tarfile.

#include "common/ArchiveInfo.h"
#include "common/DeviceHelper.h"
#include "common/FileInfo.h"
#include "common/FileListDevice.h"
#include "common/FormatLinker.h"
#include "common/OpenBlock.h"
#include "platform/Checksum.h"
#include "platform/FileAttributes.h"
#include "plugins/formats/Tar/TarHeaders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using Common::Helper::FileInfo;

namespace {

constexpr Base::ResultWord kNotTar = 0x2000E00;

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    folder.resize(folder.rfind(L'\\') + 1);
    return folder;
}

std::wstring FixturePath(const std::wstring& name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\tar-fixtures\\" + name;
}

std::wstring WrittenPath(const std::wstring& name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\tar-written\\" + name;
}

std::wstring FromUtf8(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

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
    std::ifstream in((archive + L".manifest").c_str(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, size, crc, time, type, link;
        std::getline(fields, name, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, crc, '\t');
        std::getline(fields, time, '\t');
        std::getline(fields, type, '\t');
        std::getline(fields, link);
        entries.push_back({FromUtf8(name), std::stoull(size), static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16)),
                           std::stoll(time), type.empty() ? '0' : type[0], FromUtf8(link)});
    }
    return entries;
}

// Formats/Tar.dll bound through the format linker, one instance, one archive
// on a file device opened the way the engine opens it.
class Opened {
public:
    explicit Opened(const std::wstring& path, bool forReading = true)
    {
        const std::wstring library = ProgramFolder() + L"Formats\\Tar.dll";
        if (linker_.Bind(library.c_str()) == 1 && linker_.Create(&instance_, 0) == 1)
            linker_.AddRef(instance_);
        files_.AddName(Base::PathString(path));
        device_.SetTable(*files_.GetCallbackTable());
        if (forReading)
            itemOpen_ = device_.Open(0, 1, &handle_) == 1;
        else
            itemOpen_ = device_.Create(nullptr, 0, &handle_, &item_) == 1;
        archive_.GetFileList();
        block_.device = files_.GetCallbackTable();
        block_.volumeItem = &item_;
        block_.volumeHandle = &handle_;
        block_.forReading = forReading ? 1 : 0;
    }
    ~Opened()
    {
        if (opened_)
            linker_.CloseArchive(instance_);
        if (itemOpen_)
            device_.Close(handle_);
        if (instance_)
            linker_.Release(instance_);
    }
    bool Loaded() const { return instance_ != 0 && itemOpen_; }
    Base::ResultWord CheckHeader() { return linker_.CheckHeader(instance_, files_.GetCallbackTable(), 1, 0x800000); }
    Base::ResultWord Open()
    {
        const Base::ResultWord result = linker_.OpenArchive(instance_, archive_.GetRaw(), &block_);
        opened_ = Base::IsSuccess(result);
        return result;
    }
    Base::ResultWord Scan()
    {
        for (;;) {
            const Base::ResultWord step = linker_.ReadHeader(instance_, 1, archive_.GetFileList().GetCount());
            if (step != 0x2000501)
                return step;
        }
    }
    Common::Helper::ArchiveInfo& Archive() { return archive_; }
    FileInfo Entry(std::uint32_t index) { return archive_.GetFileList().GetAt(index); }
    Common::Format::Linker& Linker() { return linker_; }
    Common::InstanceHandle Instance() const { return instance_; }
    Common::DeviceHelper& Device() { return device_; }
    std::uint32_t& Handle() { return handle_; }

    // Positions on the entry's data and reads its size in bytes, as the engine's converter does.
    Base::ResultWord ReadData(std::uint32_t index, std::vector<std::uint8_t>& bytes)
    {
        const Base::ResultWord sought = linker_.SeekRealDataOffset(instance_, index);
        if (!Base::IsSuccess(sought))
            return sought;
        const std::uint64_t size = static_cast<std::uint64_t>(Entry(index).GetBlockList().GetAt(0).GetPackedSize());
        std::uint64_t readable = 0;
        linker_.GetAvailReadSpaceInfo(instance_, size, &readable);
        if (readable != size || size > (64u << 20))
            return 0x1000A00;
        bytes.assign(static_cast<std::size_t>(size), 0);
        std::uint32_t done = 0;
        if (size && (!Base::IsSuccess(device_.Read(handle_, bytes.data(), static_cast<std::uint32_t>(size), &done)) ||
                     done != size))
            return 0x1000A00;
        return 1;
    }

private:
    Common::Format::Linker linker_;
    Common::InstanceHandle instance_ = 0;
    Common::FileListDevice files_;
    Common::DeviceHelper device_;
    Common::Helper::ArchiveInfo archive_;
    Common::Format::OpenBlock block_ = {};
    std::uint32_t item_ = 0;
    std::uint32_t handle_ = 0;
    bool itemOpen_ = false;
    bool opened_ = false;
};

std::string TestName(const ::testing::TestParamInfo<const wchar_t*>& info)
{
    std::string name;
    for (const wchar_t* c = info.param; *c; ++c)
        name.push_back(std::iswalnum(*c) ? static_cast<char>(*c) : '_');
    return name;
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
    Opened archive(path);
    ASSERT_TRUE(archive.Loaded());
    EXPECT_EQ(archive.CheckHeader(), 1u);
    ASSERT_EQ(archive.Open(), 1u);
    EXPECT_STREQ(archive.Archive().GetStepScript(), L"[01]");
    EXPECT_EQ(archive.Scan(), 0x301u);
    ASSERT_EQ(archive.Archive().GetFileList().GetCount(), expected.size());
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
        EXPECT_EQ(static_cast<std::uint64_t>(entry.GetOriginalSize()), want.type == '2' ? 0 : want.size);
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
            EXPECT_NE(archive.ReadData(i, data), 1u);
            continue;
        }
        ASSERT_EQ(archive.ReadData(i, data), 1u);
        EXPECT_EQ(Base::Crc32Update(0, data.data(), data.size()), want.crc);
    }
}

INSTANTIATE_TEST_SUITE_P(Made, TarFixture,
                         ::testing::Values(L"tar_gnu.tar", L"tar_ustar.tar", L"tar_posix.tar", L"py_pax.tar",
                                           L"py_gnu.tar", L"huge_header.tar"),
                         TestName);

// Foreign and damaged files are refused with a clear answer.
TEST(TarRefusals, ForeignAndDamagedFilesAreRefused)
{
    for (const wchar_t* file : {L"not_tar.txt", L"zero_first.tar", L"no_checksum.tar"}) {
        SCOPED_TRACE(std::string(file, file + wcslen(file)));
        Opened archive(FixturePath(file));
        ASSERT_TRUE(archive.Loaded());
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
        std::ifstream in(FixturePath(file).c_str(), std::ios::binary);
        sources.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
        Opened writer(path, false);
        ASSERT_TRUE(writer.Loaded());
        for (const NewEntry& source : entries) {
            FileInfo entry;
            entry.Create();
            entry.SetPath(source.name.c_str());
            entry.SetAttributes(source.folder ? Base::FileAttributes::Directory : Base::FileAttributes::Archive);
            entry.SetWriteTime(source.time);
            entry.SetMethodName(L"Store");
            entry.SetMarks(FileInfo::kMarkUpdate);
            if (!source.folder) {
                Common::Helper::BlockInfo block;
                block.Create();
                block.SetOriginalSize(static_cast<std::int64_t>(source.data.size()));
                entry.GetBlockList().Add(block);
            }
            writer.Archive().GetFileList().Add(entry);
        }
        ASSERT_EQ(writer.Open(), 1u);
        EXPECT_STREQ(writer.Archive().GetStepScript(), L"[01(00)02]03");
        std::ofstream expected((path + L".expected").c_str(), std::ios::binary);
        for (std::uint32_t i = 0; i < entries.size(); ++i) {
            const NewEntry& source = entries[i];
            ASSERT_EQ(writer.Linker().WriteHeader(writer.Instance(), 1, i), 1u);
            if (!source.data.empty()) {
                ASSERT_EQ(writer.Device().Write(writer.Handle(), source.data.data(),
                                                static_cast<std::uint32_t>(source.data.size()), nullptr),
                          1u);
                writer.Entry(i).GetBlockList().GetAt(0).SetPackedSize(static_cast<std::int64_t>(source.data.size()));
            }
            ASSERT_EQ(writer.Linker().WriteHeader(writer.Instance(), 2, i), 1u);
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
                     << source.time << '\t' << (source.folder ? '5' : '0') << '\n';
        }
        ASSERT_EQ(writer.Linker().WriteHeader(writer.Instance(), 3, 0), 1u);
    }

    Opened archive(path);
    ASSERT_TRUE(archive.Loaded());
    EXPECT_EQ(archive.CheckHeader(), 1u);
    ASSERT_EQ(archive.Open(), 1u);
    archive.Scan();
    ASSERT_EQ(archive.Archive().GetFileList().GetCount(), entries.size());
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
        std::vector<std::uint8_t> data;
        ASSERT_EQ(archive.ReadData(i, data), 1u);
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
