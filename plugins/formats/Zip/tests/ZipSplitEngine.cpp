// A ZIP split set written through the engine's work space with the real ZIP
// plug-in and Deflate coder: a 3 MiB tree in 1 MiB volumes comes out as
// name.z01, name.z02 and name.zip, the engine reads the set back to the tree,
// Kestrix extracts it through the 7-Zip library, and a volume size smaller
// than the largest header is refused before anything is written. The host
// check that follows joins the set with Debian's zip and tests the joined
// archive with unzip and 7z.

#include "common/FileListDevice.h"
#include "engine/Dezodora.h"
#include "engine/FolderOutputDevice.h"
#include "engine/WorkSpace.h"
#include "kestrix/engine/ExtractorPool.h"
#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/engine/tests/support/TestFrontEnd.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using Common::Helper::FileInfo;
using srnd::ResultWord;
using srnd::Testing::ReadFile;
using srnd::Testing::RemoveTree;

const std::wstring kFolder = std::wstring(MEKTO_BINARY_DIR) + L"\\zip-split-engine\\";
constexpr std::uint64_t kVolume = 1024 * 1024;

struct TreeFile {
    std::wstring name;
    std::string data;
};

// Six files of 512 KiB, each half noise and half text: 3 MiB that Deflate
// brings to about half, so the data fill one volume and part of a second.
std::vector<TreeFile> Tree()
{
    std::vector<TreeFile> files;
    std::uint32_t seed = 11;
    for (int i = 0; i < 6; ++i) {
        std::string data;
        data.reserve(512 * 1024);
        while (data.size() < 256 * 1024) {
            seed = seed * 1103515245u + 12345u;
            data.push_back(char(seed >> 16));
        }
        while (data.size() < 512 * 1024)
            data += "a line of text in file " + std::to_string(i) + " of the split set\r\n";
        data.resize(512 * 1024);
        files.push_back({(i < 3 ? L"first\\part" : L"second\\part") + std::to_wstring(i) + L".bin", data});
    }
    return files;
}

class ZipSplitEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(engine_.Initialize(), 1u);
        const std::wstring program = std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\";
        engine_.GetCoders().LoadFolder((program + L"Coders").c_str());
        ASSERT_EQ(engine_.GetFormats().LoadModule((program + L"Formats\\Zip.dll").c_str()), 1u);
        CreateDirectoryW(kFolder.c_str(), nullptr);
        tree_ = kFolder + L"tree";
        RemoveTree(tree_);
        CreateDirectoryW(tree_.c_str(), nullptr);
        CreateDirectoryW((tree_ + L"\\first").c_str(), nullptr);
        CreateDirectoryW((tree_ + L"\\second").c_str(), nullptr);
        for (const TreeFile& file : Tree())
            std::ofstream((tree_ + L"\\" + file.name).c_str(), std::ios::binary) << file.data;
    }

    void TearDown() override { engine_.Unload(); }

    // The device items of a set: name.zip first, then name.z01 and on.
    static std::vector<std::wstring> Volumes(const std::wstring& name)
    {
        std::vector<std::wstring> volumes = {kFolder + name + L".zip"};
        for (int n = 1; n < 20; ++n)
            volumes.push_back(kFolder + name + (n < 10 ? L".z0" : L".z") + std::to_wstring(n));
        return volumes;
    }

    ResultWord Write(const std::vector<std::wstring>& volumes, std::uint64_t volumeSize)
    {
        srnd::WorkSpace space(&engine_);
        srnd::MethodSettings settings;
        settings.method = L"Deflate";
        settings.level = 6;
        settings.p5 = 1;
        srnd::ArchiveOptions options;
        options.formatName = L"zip";
        options.volumeSize = volumeSize;
        log_.Attach(space);
        EXPECT_EQ(space.BeginSession(), 1u);
        EXPECT_EQ(space.PrepareNewArchive(options, &settings, 0), 1u);
        EXPECT_EQ(space.RunPendingOpen(), 1u);
        Common::FileListDevice sources;
        for (const TreeFile& file : Tree()) {
            srnd::EntrySource source;
            source.itemIndex = sources.AddName(Base::PathString((tree_ + L"\\" + file.name).c_str()));
            source.settings = &settings;
            source.name = file.name.c_str();
            source.lastWriteTime = 1600000000;
            source.size = file.data.size();
            EXPECT_EQ(space.AddEntry(sources.GetCallbackTable(), source), 1u);
        }
        Common::FileListDevice output;
        for (const std::wstring& volume : volumes) {
            DeleteFileW(volume.c_str());
            output.AddName(Base::PathString(volume.c_str()));
        }
        const ResultWord begun = space.BeginOutput(*output.GetCallbackTable(), options, nullptr, nullptr);
        return begun == 1 ? space.Commit() : begun;
    }

    void ExpectTree(const std::wstring& folder)
    {
        for (const TreeFile& file : Tree())
            EXPECT_TRUE(ReadFile(folder + L"\\" + file.name) == file.data)
                << std::string(file.name.begin(), file.name.end());
    }

    srnd::Dezodora engine_;
    srnd::Testing::EventLog log_;
    std::wstring tree_;
};

TEST_F(ZipSplitEngine, ThreeMegabytesInOneMegabyteVolumesReadBackEverywhere)
{
    const std::vector<std::wstring> volumes = Volumes(L"x");
    ASSERT_EQ(Write(volumes, kVolume), 1u);
    // x.zip, x.z01 and x.z02, none larger than asked, and nothing more.
    for (std::size_t n = 0; n < 3; ++n) {
        const std::string bytes = ReadFile(volumes[n]);
        EXPECT_FALSE(bytes.empty()) << n;
        EXPECT_LE(bytes.size(), kVolume) << n;
    }
    EXPECT_EQ(GetFileAttributesW(volumes[3].c_str()), INVALID_FILE_ATTRIBUTES);

    // The engine reads the set itself.
    srnd::WorkSpace space(&engine_);
    log_.Attach(space);
    Common::FileListDevice archive;
    for (std::size_t n = 0; n < 3; ++n)
        archive.AddName(Base::PathString(volumes[n].c_str()));
    ASSERT_EQ(space.BeginSession(), 1u);
    ASSERT_EQ(space.OpenFromDevice(*archive.GetCallbackTable()), 1u);
    ASSERT_EQ(space.RunPendingOpen(), 1u);
    EXPECT_EQ(space.GetArchiveInfo().IsSplit(), 1u);
    const std::wstring engineOut = kFolder + L"out-engine";
    ASSERT_EQ(srnd::Testing::ExtractAllInto(space, engineOut), 1u);
    ExpectTree(engineOut);
    RemoveTree(engineOut);

    // Kestrix opens the set by its name.zip through the 7-Zip library.
    const std::wstring kestrixOut = kFolder + L"out-kestrix";
    RemoveTree(kestrixOut);
    CreateDirectoryW(kestrixOut.c_str(), nullptr);
    auto frontEnd = NKestrix::MakeObject<EngineTest::CTestFrontEnd>(kestrixOut);
    NKestrix::CArchiveExtractorPool pool(2, frontEnd->Callbacks());
    NKestrix::CArchiveExtractRequest request(volumes[0], nullptr, 0x1900000, 0);
    HRESULT code = E_FAIL;
    request.format = NKestrix::FindArchiveFormat(volumes[0].c_str(), nullptr, &code);
    ASSERT_NE(request.format, nullptr);
    request.destinationFolder = kestrixOut;
    EXPECT_EQ(pool.Extract(request), S_OK);
    ExpectTree(kestrixOut);
    RemoveTree(kestrixOut);
}

// A volume smaller than a local header could ever need is refused before
// any volume is made.
TEST_F(ZipSplitEngine, TenByteVolumesAreRefusedBeforeAnythingIsWritten)
{
    const std::vector<std::wstring> volumes = Volumes(L"tiny");
    EXPECT_EQ(Write(volumes, 10), Base::Result::BadArgument);
    for (const std::wstring& volume : volumes)
        EXPECT_EQ(GetFileAttributesW(volume.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
