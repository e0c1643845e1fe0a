// Archives made by Debian's bzip2 (and a few damaged ones), read through the
// plug-in's exports with the format linker, the engine's records and a file
// device; the data the plug-in points at is decoded here with libbzip2.

#include "common/ArchiveInfo.h"
#include "common/DeviceHelper.h"
#include "common/FileInfo.h"
#include "common/FileListDevice.h"
#include "common/FormatLinker.h"
#include "common/OpenBlock.h"
#include "plugins/formats/GZip/tests/StreamWriter.h"

#include <windows.h>
#include <bzlib.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <random>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using Common::Helper::FileInfo;

namespace {

constexpr Base::ResultWord kEntryRead = 0x2000501;
constexpr Base::ResultWord kLoopEnds = 0x301;
constexpr Base::ResultWord kDamagedHeader = 0x2000200;
constexpr Base::ResultWord kNotBZip = 0x2000E00;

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
    return std::wstring(MEKTO_BINARY_DIR) + L"\\bzip2-fixtures\\" + name;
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

// Formats/BZip.dll bound through the format linker, with one instance.
class Plugin {
public:
    Plugin()
    {
        const std::wstring path = ProgramFolder() + L"Formats\\BZip.dll";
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

std::string TestName(const ::testing::TestParamInfo<const wchar_t*>& info)
{
    std::string name;
    for (const wchar_t* c = info.param; *c; ++c)
        name.push_back(std::iswalnum(*c) ? static_cast<char>(*c) : '_');
    return name;
}

class BZipFixture : public ::testing::TestWithParam<const wchar_t*> {};

// The name comes from the archive's, the time from the archive file, the
// size from decoding the streams; the whole file is the stream for the BZ2 coder.
TEST_P(BZipFixture, ListsItsOneEntryNamedAfterTheArchive)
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
    const Expected expected = ReadManifest(path);
    Opened archive(plugin, path);
    ASSERT_EQ(archive.Open(), 1u);
    archive.Scan();
    std::vector<std::uint8_t> packed;
    ASSERT_EQ(archive.ReadPacked(packed), 1u);
    std::vector<std::uint8_t> data;
    ASSERT_TRUE(Decode(packed, data));
    EXPECT_EQ(data.size(), expected.size);
    EXPECT_EQ(crc32(0, data.data(), static_cast<uInt>(data.size())), expected.crc);
}

INSTANTIATE_TEST_SUITE_P(Debian, BZipFixture,
                         ::testing::Values(L"report.txt.bz2", L"backup.tbz2", L"empty.bz2"), TestName);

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
        Opened archive(plugin, FixturePath(c.file));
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
        std::ifstream in(FixturePath(file).c_str(), std::ios::binary);
        sources.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(sources.back().empty());
    }
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded());
    std::mt19937 random(26);
    StreamTest::MemoryDevice device;
    for (int round = 0; round < 10000; ++round) {
        device.bytes = sources[round % sources.size()];
        // The signature and the first magic are what detection looks at;
        // the open decodes the streams to size the entry, so every other
        // round changes bytes anywhere in them.
        const std::size_t reach = round % 2 ? device.bytes.size() : std::min<std::size_t>(device.bytes.size(), 16);
        for (int i = 0, changes = 1 + static_cast<int>(random() % 4); i < changes; ++i)
            device.bytes[random() % reach] = static_cast<std::uint8_t>(random());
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
        const Base::ResultWord detected = plugin.Linker().CheckHeader(plugin.Instance(), table, 1, 0x800000);
        const Base::ResultWord opened = plugin.Linker().OpenArchive(plugin.Instance(), archive.GetRaw(), &block);
        // Whatever detection claims, the open agrees with it.
        ASSERT_EQ(detected == 1, opened == 1) << round;
        if (opened == 1) {
            while (plugin.Linker().ReadHeader(plugin.Instance(), 1, archive.GetFileList().GetCount()) == kEntryRead) {
            }
            ASSERT_EQ(archive.GetFileList().GetCount(), 1u);
            const std::int64_t packed = archive.GetFileList().GetAt(0).GetBlockList().GetAt(0).GetPackedSize();
            // Bytes behind the last stream that begin no other stay out of it.
            ASSERT_GT(packed, 0) << round;
            ASSERT_LE(static_cast<std::uint64_t>(packed), device.bytes.size()) << round;
            plugin.Linker().CloseArchive(plugin.Instance());
        }
        helper.Close(handle);
    }
}

}  // namespace
