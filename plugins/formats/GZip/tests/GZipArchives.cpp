// Archives made by Debian's gzip (and a few damaged ones), read through the
// plug-in's exports with the format linker, the engine's records and a file
// device; the data the plug-in points at is inflated here with zlib.

#include "common/ArchiveInfo.h"
#include "common/DeviceHelper.h"
#include "common/FileInfo.h"
#include "common/FileListDevice.h"
#include "common/FormatLinker.h"
#include "common/OpenBlock.h"
#include "plugins/formats/GZip/tests/StreamWriter.h"

#include <windows.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using Common::Helper::FileInfo;

namespace {

constexpr Base::ResultWord kEntryRead = 0x2000501;
constexpr Base::ResultWord kLoopEnds = 0x301;
constexpr Base::ResultWord kDamagedHeader = 0x2000200;
constexpr Base::ResultWord kNotGZip = 0x2000E00;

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
    return std::wstring(MEKTO_BINARY_DIR) + L"\\gzip-fixtures\\" + name;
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
};

Expected ReadManifest(const std::wstring& archive)
{
    std::ifstream in((archive + L".manifest").c_str(), std::ios::binary);
    std::string name, size, crc, time;
    std::getline(in, name, '\t');
    std::getline(in, size, '\t');
    std::getline(in, crc, '\t');
    std::getline(in, time);
    Expected expected;
    expected.name = FromUtf8(name);
    expected.size = std::stoull(size);
    expected.crc = static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16));
    expected.time = std::stoll(time);
    return expected;
}

// Formats/GZip.dll bound through the format linker, with one instance.
class Plugin {
public:
    Plugin()
    {
        const std::wstring path = ProgramFolder() + L"Formats\\GZip.dll";
        Common::InstanceHandle instance = 0;
        if (linker_.Bind(path.c_str()) != 1 || linker_.Create(&instance, 0) != 1)
            return;
        linker_.AddRef(instance);
        instance_ = instance;
    }
    ~Plugin()
    {
        if (instance_)
            linker_.Release(instance_);
    }
    bool Loaded() const { return instance_ != 0; }
    Common::Format::Linker& Linker() { return linker_; }
    Common::InstanceHandle Instance() const { return instance_; }

private:
    Common::Format::Linker linker_;
    Common::InstanceHandle instance_ = 0;
};

// One archive file on a file device, opened through the exports the way the engine opens it.
class Opened {
public:
    Opened(Plugin& plugin, const std::wstring& path) : plugin_(plugin)
    {
        files_.AddName(Base::PathString(path));
        device_.SetTable(*files_.GetCallbackTable());
        itemOpen_ = device_.Open(0, 1, &handle_) == 1;
        archive_.GetFileList();
        block_.device = files_.GetCallbackTable();
        block_.volumeItem = &item_;
        block_.volumeHandle = &handle_;
        block_.forReading = 1;
    }
    ~Opened()
    {
        if (opened_)
            plugin_.Linker().CloseArchive(plugin_.Instance());
        if (itemOpen_)
            device_.Close(handle_);
    }
    Base::ResultWord CheckHeader()
    {
        return plugin_.Linker().CheckHeader(plugin_.Instance(), files_.GetCallbackTable(), 1, 0x800000);
    }
    Base::ResultWord Open()
    {
        const Base::ResultWord result = plugin_.Linker().OpenArchive(plugin_.Instance(), archive_.GetRaw(), &block_);
        opened_ = Base::IsSuccess(result);
        return result;
    }
    Base::ResultWord Scan()
    {
        for (;;) {
            const Base::ResultWord step =
                plugin_.Linker().ReadHeader(plugin_.Instance(), 1, archive_.GetFileList().GetCount());
            if (step != kEntryRead)
                return step;
        }
    }
    Common::Helper::ArchiveInfo& Archive() { return archive_; }
    FileInfo Entry(std::uint32_t index) { return archive_.GetFileList().GetAt(index); }

    // Reads one block as the engine's converter does: a seek to where the
    // block lies, then what the plug-in says is readable.
    Base::ResultWord ReadBlock(std::uint32_t index, std::vector<std::uint8_t>& bytes)
    {
        const Common::Helper::BlockInfo block = Entry(0).GetBlockList().GetAt(index);
        if (!Base::IsSuccess(device_.Seek(handle_, static_cast<std::uint64_t>(block.GetDataPosition()), 0, nullptr)))
            return 0x1000A00;
        bytes.clear();
        std::uint64_t left = static_cast<std::uint64_t>(block.GetPackedSize());
        while (left) {
            std::uint64_t readable = 0;
            plugin_.Linker().GetAvailReadSpaceInfo(plugin_.Instance(), left, &readable);
            if (readable == 0)
                return 0x1000A00;
            std::vector<std::uint8_t> piece(static_cast<std::size_t>(readable));
            std::uint32_t done = 0;
            if (!Base::IsSuccess(device_.Read(handle_, piece.data(), static_cast<std::uint32_t>(piece.size()), &done)) ||
                done != piece.size())
                return 0x1000A00;
            bytes.insert(bytes.end(), piece.begin(), piece.end());
            left -= readable;
        }
        std::uint64_t more = 0;
        plugin_.Linker().GetAvailReadSpaceInfo(plugin_.Instance(), 1, &more);
        return more == 0 ? 1 : 0x1000A00;
    }

    // Positions on the entry's data and reads what the plug-in says is readable, as the engine's converter does.
    Base::ResultWord ReadPacked(std::vector<std::uint8_t>& bytes)
    {
        const Base::ResultWord sought = plugin_.Linker().SeekRealDataOffset(plugin_.Instance(), 0);
        if (!Base::IsSuccess(sought))
            return sought;
        bytes.clear();
        std::uint64_t left = static_cast<std::uint64_t>(Entry(0).GetBlockList().GetAt(0).GetPackedSize());
        while (left) {
            std::uint64_t readable = 0;
            plugin_.Linker().GetAvailReadSpaceInfo(plugin_.Instance(), left, &readable);
            if (readable == 0)
                return 0x1000A00;
            std::vector<std::uint8_t> piece(static_cast<std::size_t>(readable));
            std::uint32_t done = 0;
            if (!Base::IsSuccess(device_.Read(handle_, piece.data(), static_cast<std::uint32_t>(piece.size()), &done)) ||
                done != piece.size())
                return 0x1000A00;
            bytes.insert(bytes.end(), piece.begin(), piece.end());
            left -= readable;
        }
        // Nothing of the trailer is offered as data.
        std::uint64_t more = 0;
        plugin_.Linker().GetAvailReadSpaceInfo(plugin_.Instance(), 1, &more);
        return more == 0 ? 1 : 0x1000A00;
    }

private:
    Plugin& plugin_;
    Common::FileListDevice files_;
    Common::DeviceHelper device_;
    Common::Helper::ArchiveInfo archive_;
    Common::Format::OpenBlock block_ = {};
    std::uint32_t item_ = 0;
    std::uint32_t handle_ = 0;
    bool itemOpen_ = false;
    bool opened_ = false;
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

std::string TestName(const ::testing::TestParamInfo<const wchar_t*>& info)
{
    std::string name;
    for (const wchar_t* c = info.param; *c; ++c)
        name.push_back(std::iswalnum(*c) ? static_cast<char>(*c) : '_');
    return name;
}

class GZipFixture : public ::testing::TestWithParam<const wchar_t*> {};

// Name (from the header, else the archive's), size, CRC and time as the
// fixture script knows them, and the Deflate method the engine decodes with.
TEST_P(GZipFixture, ListsItsOneEntryAsGzipMadeIt)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    const std::wstring path = FixturePath(GetParam());
    const Expected expected = ReadManifest(path);
    Opened archive(plugin, path);
    EXPECT_EQ(archive.CheckHeader(), 1u);
    ASSERT_EQ(archive.Open(), 1u);
    EXPECT_STREQ(archive.Archive().GetStepScript(), L"[01]");
    EXPECT_EQ(archive.Scan(), kLoopEnds);
    ASSERT_EQ(archive.Archive().GetFileList().GetCount(), 1u);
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
    const Expected expected = ReadManifest(path);
    Opened archive(plugin, path);
    ASSERT_EQ(archive.Open(), 1u);
    archive.Scan();
    std::vector<std::uint8_t> packed;
    ASSERT_EQ(archive.ReadPacked(packed), 1u);
    std::vector<std::uint8_t> data;
    ASSERT_TRUE(Inflate(packed, data));
    EXPECT_EQ(data.size(), expected.size);
    EXPECT_EQ(crc32(0, data.data(), static_cast<uInt>(data.size())), expected.crc);
}

INSTANTIATE_TEST_SUITE_P(Debian, GZipFixture,
                         ::testing::Values(L"stored_name.gz", L"plain.dat.gz", L"bundle.tgz", L"empty.txt.gz",
                                           L"latin1.gz", L"fields.gz"),
                         TestName);

// Concatenated members list as one entry named and timed by the first, sized
// by all; each member's Deflate stream is a block of its own, read no further
// than its end and checked by its own CRC.
TEST(GZipMembers, ConcatenatedMembersAreBlocksOfOneEntry)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    const std::wstring path = FixturePath(L"members.gz");
    std::vector<Expected> members;
    {
        std::ifstream in((path + L".manifest").c_str(), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string name, size, crc, time;
            std::getline(fields, name, '\t');
            std::getline(fields, size, '\t');
            std::getline(fields, crc, '\t');
            std::getline(fields, time);
            members.push_back({FromUtf8(name), std::stoull(size), static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16)),
                               std::stoll(time)});
        }
    }
    ASSERT_EQ(members.size(), 2u);
    Opened archive(plugin, path);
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
        ASSERT_EQ(archive.ReadBlock(i, packed), 1u);
        std::vector<std::uint8_t> data;
        ASSERT_TRUE(Inflate(packed, data));
        EXPECT_EQ(crc32(0, data.data(), static_cast<uInt>(data.size())), members[i].crc);
    }
}

TEST(GZipFields, HeaderCommentBecomesTheArchiveComment)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    Opened archive(plugin, FixturePath(L"fields.gz"));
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
        Opened archive(plugin, FixturePath(c.file));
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
        std::ifstream in(FixturePath(file).c_str(), std::ios::binary);
        sources.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(sources.back().empty());
    }
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    std::mt19937 random(25);
    StreamTest::MemoryDevice device;
    for (int round = 0; round < 10000; ++round) {
        device.bytes = sources[round % sources.size()];
        const int changes = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < changes; ++i) {
            // Headers and trailers mostly: the first and last bytes, and anywhere now and then.
            const std::size_t size = device.bytes.size();
            const std::size_t where = random() % 3 == 0 ? random() % size
                                                          : (random() % 2 ? random() % std::min<std::size_t>(size, 64)
                                                                          : size - 1 - random() % std::min<std::size_t>(size, 16));
            device.bytes[where] = static_cast<std::uint8_t>(random());
        }
        if (random() % 5 == 0)
            device.bytes.resize(random() % device.bytes.size());
        const Common::DeviceCallbackTable* table = device.Table();
        Common::DeviceHelper helper(*table);
        std::uint32_t item = 0;
        std::uint32_t handle = 0;
        ASSERT_EQ(helper.Open(0, 1, &handle), 1u);
        Common::Helper::ArchiveInfo archive;
        archive.GetFileList();
        Common::Format::OpenBlock block = {};
        block.device = table;
        block.volumeItem = &item;
        block.volumeHandle = &handle;
        block.forReading = 1;
        plugin.Linker().CheckHeader(plugin.Instance(), table, 1, 0x800000);
        if (plugin.Linker().OpenArchive(plugin.Instance(), archive.GetRaw(), &block) == 1) {
            while (plugin.Linker().ReadHeader(plugin.Instance(), 1, archive.GetFileList().GetCount()) == kEntryRead) {
            }
            FileInfo entry = archive.GetFileList().GetAt(0);
            if (!entry.IsEmpty() && plugin.Linker().SeekRealDataOffset(plugin.Instance(), 0) == 1) {
                for (std::uint32_t b = 0; b < entry.GetBlockList().GetCount(); ++b) {
                    const Common::Helper::BlockInfo data = entry.GetBlockList().GetAt(b);
                    const std::uint64_t start = static_cast<std::uint64_t>(data.GetDataPosition());
                    const std::uint64_t length = static_cast<std::uint64_t>(data.GetPackedSize());
                    ASSERT_LE(start + length, device.bytes.size()) << round;
                    helper.Seek(handle, start, 0, nullptr);
                    std::uint64_t readable = 0;
                    plugin.Linker().GetAvailReadSpaceInfo(plugin.Instance(), length + 100, &readable);
                    ASSERT_LE(readable, length) << round;
                }
            }
            plugin.Linker().CloseArchive(plugin.Instance());
        }
        helper.Close(handle);
    }
}

}  // namespace
