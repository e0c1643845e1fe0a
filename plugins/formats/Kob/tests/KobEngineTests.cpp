// KOB archives written and extracted through the engine's work space with the
// real Kob plug-in and coder libraries: a small tree with a file of two
// blocks, for every method and every encryption and as a set of 64 KiB
// volumes; each archive extracts through the engine to the tree it was made
// from, and Kestrix's KOB reader extracts it too.

#include "common/FileListDevice.h"
#include "engine/Dezodora.h"
#include "engine/FolderOutputDevice.h"
#include "engine/WorkSpace.h"
#include "engine/tests/support/ProgramPlugins.h"
#include "kestrix/engine/ExtractorPool.h"
#include "kestrix/engine/FormatRegistry.h"
#include "kestrix/engine/InputStreams.h"
#include "kestrix/engine/KobArchive.h"
#include "kestrix/engine/tests/support/EngineTestSupport.h"
#include "kestrix/engine/tests/support/TestFrontEnd.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Common::Helper::FileInfo;
using srnd::ArchiveOptions;
using srnd::EntrySource;
using srnd::MethodSettings;
using srnd::ResultWord;
using srnd::Testing::ReadFile;
using srnd::Testing::RemoveTree;

const std::wstring kRoot = std::wstring(MEKTO_BINARY_DIR) + L"\\kob-engine\\";

struct TreeFile {
    std::wstring name;
    std::string data;
    bool folder = false;
};

// Two blocks for the big file: the plug-in plans at most 4 MiB per block.
std::vector<TreeFile> Tree()
{
    std::string big;
    big.reserve(4700000);
    std::uint32_t seed = 7;
    while (big.size() < 4700000) {
        seed = seed * 1103515245u + 12345u;
        big += "line " + std::to_string(seed >> 12) + " of a file in two blocks\n";
    }
    std::string random(3001, '\0');
    for (char& c : random) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    return {{L"big.txt", big}, {L"sub", "", true}, {L"sub\\random.bin", random}, {L"sub\\empty.txt", ""},
            {L"tiny.txt", "tiny"}};
}

// 300 small text files that differ in a few words, in one folder: what a
// solid archive is for.
std::vector<TreeFile> SimilarTree(int count = 300)
{
    std::vector<TreeFile> files = {{L"notes", "", true}};
    for (int i = 0; i < count; ++i) {
        std::string text;
        for (int line = 0; line < 16; ++line)
            text += "Note " + std::to_string(i) + ", line " + std::to_string(line) +
                    ": small files that look alike pack together in a solid archive.\r\n";
        files.push_back({L"notes\\note" + std::to_wstring(i) + L".txt", text});
    }
    return files;
}

class KobEngine : public ::testing::Test {
protected:
    // Each test writes its own tree: ctest runs the cases as separate
    // processes at the same time.
    static std::wstring MakeTree(const std::wstring& name, const std::vector<TreeFile>& files = Tree())
    {
        CreateDirectoryW(kRoot.c_str(), nullptr);
        const std::wstring tree = kRoot + L"tree-" + name;
        RemoveTree(tree);
        CreateDirectoryW(tree.c_str(), nullptr);
        for (const TreeFile& file : files) {
            const std::wstring path = tree + L"\\" + file.name;
            if (file.folder) {
                CreateDirectoryW(path.c_str(), nullptr);
            } else {
                std::ofstream out(path.c_str(), std::ios::binary);
                out.write(file.data.data(), std::streamsize(file.data.size()));
            }
        }
        return tree;
    }

    void SetUp() override
    {
        ASSERT_EQ(srnd::Testing::LoadProgramPlugins(engine_, {L"Kob"}), L"");
        ASSERT_GE(engine_.GetFormats().FindByName(L"kob"), 0);
        for (int i = 0; i < 50; ++i)
            log_.passwords.push_back(L"secret");
    }

    void TearDown() override { engine_.Unload(); }

    ResultWord Write(const std::wstring& treeFolder, const std::vector<std::wstring>& volumes, const wchar_t* method,
                     std::int32_t level, std::int32_t cryptType, std::uint64_t volumeSize = 0, bool solid = false,
                     const std::vector<TreeFile>& tree = Tree())
    {
        srnd::WorkSpace space(&engine_);
        MethodSettings settings;
        settings.method = method;
        settings.level = level;
        settings.p5 = std::wstring(method) == L"Store" ? 0 : 1;
        settings.cryptType = cryptType;
        ArchiveOptions options;
        options.formatName = L"kob";
        options.volumeSize = volumeSize;
        options.solid = solid ? 1 : 0;
        log_.Attach(space);
        EXPECT_EQ(space.BeginSession(), 1u);
        EXPECT_EQ(space.PrepareNewArchive(options, &settings, 0), 1u);
        EXPECT_EQ(space.RunPendingOpen(), 1u);
        Common::FileListDevice sources;
        for (const TreeFile& file : tree) {
            EntrySource source;
            source.itemIndex = sources.AddName(Base::PathString((treeFolder + L"\\" + file.name).c_str()));
            source.settings = &settings;
            source.name = file.name.c_str();
            source.lastWriteTime = 1600000000;
            source.attributes = file.folder ? FileInfo::kFolderAttribute : 0;
            source.size = file.data.size();
            EXPECT_EQ(space.AddEntry(sources.GetCallbackTable(), source), 1u);
        }
        Common::FileListDevice output;
        return srnd::Testing::CommitInto(space, output, volumes, options, L"by the engine");
    }

    ResultWord ExtractThroughEngine(const std::vector<std::wstring>& volumes, const std::wstring& folder)
    {
        srnd::WorkSpace space(&engine_);
        log_.Attach(space);
        Common::FileListDevice archive;
        for (const std::wstring& volume : volumes)
            archive.AddName(Base::PathString(volume.c_str()));
        EXPECT_EQ(space.BeginSession(), 1u);
        EXPECT_EQ(space.OpenFromDevice(*archive.GetCallbackTable()), 1u);
        const ResultWord listed = space.RunPendingOpen();
        if (listed != 1)
            return listed;
        return srnd::Testing::ExtractAllInto(space, folder);
    }

    // Tests every entry in one pass through the work space, as testing an archive does.
    ResultWord ScanAndTest(const std::vector<std::wstring>& volumes)
    {
        srnd::WorkSpace space(&engine_);
        log_.Attach(space);
        Common::FileListDevice archive;
        for (const std::wstring& volume : volumes)
            archive.AddName(Base::PathString(volume.c_str()));
        EXPECT_EQ(space.BeginSession(), 1u);
        EXPECT_EQ(space.OpenFromDevice(*archive.GetCallbackTable()), 1u);
        return space.ScanAndTest();
    }

    static void ExpectTree(const std::wstring& folder, const std::vector<TreeFile>& tree = Tree())
    {
        for (const TreeFile& file : tree) {
            const std::wstring path = folder + L"\\" + file.name;
            const DWORD attributes = GetFileAttributesW(path.c_str());
            ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << std::string(file.name.begin(), file.name.end());
            EXPECT_EQ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, file.folder);
            if (!file.folder) {
                EXPECT_TRUE(ReadFile(path) == file.data) << std::string(file.name.begin(), file.name.end());
            }
        }
    }

    static void ExpectKestrixExtracts(const std::wstring& first)
    {
        auto callback = NKestrix::MakeObject<NKestrix::COpenCallback>();
        NKestrix::TComPtr<SevenZip::IInStream> stream;
        ASSERT_EQ(callback->GetStream(first.c_str(), stream.Out()), S_OK);
        auto archive = NKestrix::MakeObject<NArchive::NKob::CInArchive>();
        ASSERT_EQ(archive->Open(stream.Get(), nullptr, callback.Get()), S_OK);
        const std::vector<TreeFile> tree = Tree();
        ASSERT_EQ(EngineTest::ItemCount(archive.Get()), tree.size());
        const EngineTest::ExtractRun run =
            EngineTest::ExtractAll(archive.Get(), std::vector<std::wstring>(8, L"secret"));
        EXPECT_EQ(run.result, S_OK);
        for (std::size_t i = 0; i < tree.size(); ++i) {
            EXPECT_EQ(EngineTest::StringProperty(archive.Get(), std::uint32_t(i), SevenZip::kpidPath), tree[i].name);
            EXPECT_EQ(run.results[i], SevenZip::kResultOk) << i;
            if (!tree[i].folder) {
                EXPECT_TRUE(std::string(run.outputs[i].begin(), run.outputs[i].end()) == tree[i].data) << i;
            }
        }
    }

    srnd::Dezodora engine_;
    srnd::Testing::EventLog log_;
};

struct EngineCase {
    const wchar_t* file;
    const wchar_t* method;
    std::int32_t level;
    std::int32_t cryptType;
};

class KobEngineArchives : public KobEngine, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(KobEngineArchives, WrittenArchiveExtractsThroughTheEngineAndKestrix)
{
    const EngineCase& c = GetParam();
    const std::wstring path = kRoot + c.file;
    ASSERT_EQ(Write(MakeTree(c.file), {path}, c.method, c.level, c.cryptType), 1u);
    ASSERT_EQ(ExtractThroughEngine({path}, kRoot + L"out-" + c.file), 1u);
    ExpectTree(kRoot + L"out-" + c.file);
    ExpectKestrixExtracts(path);
    EXPECT_EQ(ScanAndTest({path}), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    MethodsAndEncryptions, KobEngineArchives,
    ::testing::Values(EngineCase{L"store.kob", L"Store", 0, 0}, EngineCase{L"deflate.kob", L"Deflate", 6, 0},
                      EngineCase{L"bzip2.kob", L"BZ2", 9, 0}, EngineCase{L"kerv.kob", L"Kerv", 5, 0},
                      EngineCase{L"lzma.kob", L"LZMA", 5, 0}, EngineCase{L"zip.kob", L"Deflate", 6, 1},
                      EngineCase{L"aes128.kob", L"Deflate", 6, 2}, EngineCase{L"aes256.kob", L"BZ2", 9, 4},
                      EngineCase{L"lea128.kob", L"Deflate", 6, 5}, EngineCase{L"lea256.kob", L"Kerv", 5, 7},
                      EngineCase{L"lzma_zip.kob", L"LZMA", 5, 1}, EngineCase{L"lzma_aes128.kob", L"LZMA", 5, 2},
                      EngineCase{L"lzma_aes256.kob", L"LZMA", 5, 4}, EngineCase{L"lzma_lea128.kob", L"LZMA", 5, 5}),
    [](const ::testing::TestParamInfo<EngineCase>& info) {
        std::string name;
        for (const wchar_t* c = info.param.file; *c && *c != L'.'; ++c)
            name.push_back(char(*c));
        return name;
    });

TEST_F(KobEngine, ThreeVolumeSetExtractsThroughTheEngineAndKestrix)
{
    std::vector<std::wstring> volumes = {kRoot + L"split.kob"};
    for (int n = 1; n < 100; ++n)
        volumes.push_back(kRoot + (n < 10 ? L"split.k0" : L"split.k") + std::to_wstring(n));
    // Stored, the tree's 4.7 MB take three volumes of 2 MiB; the big file's
    // blocks and the LEA stream run across volume ends.
    ASSERT_EQ(Write(MakeTree(L"split"), volumes, L"Store", 0, 5, 2 * 1024 * 1024), 1u);
    std::vector<std::wstring> written;
    for (const std::wstring& volume : volumes) {
        if (GetFileAttributesW(volume.c_str()) != INVALID_FILE_ATTRIBUTES)
            written.push_back(volume);
    }
    ASSERT_EQ(written.size(), 3u);
    for (const std::wstring& volume : written) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(GetFileAttributesExW(volume.c_str(), GetFileExInfoStandard, &data));
        EXPECT_LE(data.nFileSizeLow, 2u * 1024 * 1024);
    }
    ExpectKestrixExtracts(written[0]);
    ASSERT_EQ(ExtractThroughEngine(written, kRoot + L"out-split"), 1u);
    ExpectTree(kRoot + L"out-split");
    EXPECT_EQ(ScanAndTest(written), 1u);
}

std::uint64_t FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// An archive converted into volumes: every volume the converter writes is at
// most the size asked, for stored and for packed data, and the set extracts
// to the tree through the engine and through Kestrix. With a reserve in the
// option word (a self-extractor's program and information block, which go in
// front of the first volume in its file) the first volume is that much
// smaller, the later ones keep the whole size; a size that leaves the first
// volume less than the smallest volume is refused before anything is written.
TEST_F(KobEngine, ConvertedIntoVolumesNoneIsLargerThanAsked)
{
    const std::wstring source = kRoot + L"convert-source.kob";
    ASSERT_EQ(Write(MakeTree(L"convert"), {source}, L"Deflate", 6, 0), 1u);
    const std::uint32_t stub = 20000;
    // The smallest volume, as the dialogs read it from the format.
    const std::uint32_t smallest =
        engine_.GetFormats().GetFormatInfo(engine_.GetFormats().FindByName(L"kob")).GetMinVolumeSize();
    ASSERT_EQ(smallest, 64u * 1024);
    const struct {
        const wchar_t* name;
        const wchar_t* method;
        std::uint64_t size;
        std::uint32_t reserve;
        bool refused;
    } cases[] = {
        {L"deflated", L"Deflate", 64 * 1024, 0, false},
        {L"stored", L"Store", 64 * 1024, 0, false},
        {L"stored-behind-a-stub", L"Store", 64 * 1024 + stub, stub, false},
        {L"deflated-behind-a-stub", L"Deflate", 100003 + stub, stub, false},
        {L"too-small-behind-a-stub", L"Store", smallest + stub - 1, stub, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        const std::wstring base = kRoot + L"converted-" + c.name;
        std::vector<std::wstring> volumes = {base + L".kob"};
        for (int n = 1; n < 100; ++n)
            volumes.push_back(base + (n < 10 ? L".k0" : L".k") + std::to_wstring(n));
        {
            srnd::WorkSpace space(&engine_);
            log_.Attach(space);
            Common::FileListDevice input;
            input.AddName(Base::PathString(source.c_str()));
            ASSERT_EQ(space.BeginSession(), 1u);
            ASSERT_EQ(space.OpenFromDevice(*input.GetCallbackTable()), 1u);
            ASSERT_EQ(space.RunPendingOpen(), 1u);
            Common::FileListDevice output;
            for (const std::wstring& volume : volumes) {
                DeleteFileW(volume.c_str());
                output.AddName(Base::PathString(volume.c_str()));
            }
            ArchiveOptions options;
            options.formatName = L"kob";
            options.volumeSize = c.size;
            options.option30 = c.reserve;
            MethodSettings settings;
            settings.method = c.method;
            settings.level = std::wstring(c.method) == L"Store" ? 0 : 6;
            settings.p5 = std::wstring(c.method) == L"Store" ? 0 : 1;
            const ResultWord begun = space.BeginOutput(*output.GetCallbackTable(), options, &settings, nullptr);
            if (c.refused) {
                EXPECT_EQ(begun, Base::Result::BadArgument);
                EXPECT_EQ(FileSize(volumes[0]), 0u) << "nothing is written";
                DeleteFileW(volumes[0].c_str());
                continue;
            }
            ASSERT_EQ(begun, 1u);
            ASSERT_EQ(space.Commit(), 1u);
        }
        std::vector<std::wstring> written;
        for (const std::wstring& volume : volumes) {
            if (GetFileAttributesW(volume.c_str()) != INVALID_FILE_ATTRIBUTES)
                written.push_back(volume);
        }
        ASSERT_GT(written.size(), 2u);
        EXPECT_LE(FileSize(written[0]), c.size - c.reserve);
        for (const std::wstring& volume : written)
            EXPECT_LE(FileSize(volume), c.size) << std::string(volume.begin(), volume.end());
        ExpectKestrixExtracts(written[0]);
        ASSERT_EQ(ExtractThroughEngine(written, base + L"-out"), 1u);
        ExpectTree(base + L"-out");
        RemoveTree(base + L"-out");
        for (const std::wstring& volume : written)
            DeleteFileW(volume.c_str());
    }
}

// Extracts the one entry through the work space into the folder.
ResultWord ExtractOneThroughEngine(srnd::Dezodora& engine, srnd::Testing::EventLog& log, const std::wstring& path,
                                   std::uint32_t index, const std::wstring& folder)
{
    srnd::WorkSpace space(&engine);
    log.Attach(space);
    Common::FileListDevice archive;
    archive.AddName(Base::PathString(path.c_str()));
    EXPECT_EQ(space.BeginSession(), 1u);
    EXPECT_EQ(space.OpenFromDevice(*archive.GetCallbackTable()), 1u);
    EXPECT_EQ(space.RunPendingOpen(), 1u);
    EXPECT_EQ(space.GetArchiveInfo().IsSolid(), 1u);
    RemoveTree(folder);
    CreateDirectoryW(folder.c_str(), nullptr);
    srnd::FolderOutputDevice output(folder);
    ResultWord result = space.BeginExtraction();
    if (result == 1)
        result = space.MarkEntryForExtract(output.GetCallbackTable(), index);
    return result == 1 ? space.ExtractMarked() : result;
}

NKestrix::TComPtr<SevenZip::IInArchive> OpenWithKestrix(const std::wstring& path)
{
    auto callback = NKestrix::MakeObject<NKestrix::COpenCallback>();
    NKestrix::TComPtr<SevenZip::IInStream> stream;
    EXPECT_EQ(callback->GetStream(path.c_str(), stream.Out()), S_OK);
    auto archive = NKestrix::MakeObject<NArchive::NKob::CInArchive>();
    EXPECT_EQ(archive->Open(stream.Get(), nullptr, callback.Get()), S_OK);
    return NKestrix::TComPtr<SevenZip::IInArchive>(archive.Get());
}

struct SolidCase {
    const wchar_t* method;
    std::int32_t level;
    int files;
};

class KobSolid : public KobEngine, public ::testing::WithParamInterface<SolidCase> {};

// 300 similar small files written solid pack smaller than written entry by
// entry; the solid archive says so, and extracts whole and one entry from
// the middle through the engine and through Kestrix's reader.
TEST_P(KobSolid, SimilarFilesPackSmallerAndExtractEverywhere)
{
    const SolidCase& c = GetParam();
    const std::wstring method(c.method);
    const std::vector<TreeFile> files = SimilarTree(c.files);
    const std::wstring tree = MakeTree(L"similar-" + method, files);
    const std::wstring plain = kRoot + L"similar-" + method + L".kob";
    const std::wstring solid = kRoot + L"similar-solid-" + method + L".kob";
    ASSERT_EQ(Write(tree, {plain}, c.method, c.level, 0, 0, false, files), 1u);
    ASSERT_EQ(Write(tree, {solid}, c.method, c.level, 0, 0, true, files), 1u);
    const std::uint64_t plainSize = FileSize(plain);
    const std::uint64_t solidSize = FileSize(solid);
    // What solid packing gains here, in the test's output.
    std::cout << std::string(method.begin(), method.end()) << ", " << files.size() - 1 << " files: solid "
              << solidSize << " bytes, not solid " << plainSize << " bytes" << std::endl;
    EXPECT_LT(solidSize, plainSize);

    const std::wstring whole = kRoot + L"out-similar-" + method;
    ASSERT_EQ(ExtractThroughEngine({solid}, whole), 1u);
    ExpectTree(whole, files);
    const std::uint32_t middle = static_cast<std::uint32_t>(files.size() / 2);
    const std::wstring one = kRoot + L"out-similar-one-" + method;
    ASSERT_EQ(ExtractOneThroughEngine(engine_, log_, solid, middle, one), 1u);
    EXPECT_TRUE(ReadFile(one + L"\\" + files[middle].name) == files[middle].data);
    EXPECT_EQ(GetFileAttributesW((one + L"\\" + files[middle - 1].name).c_str()), INVALID_FILE_ATTRIBUTES);
    RemoveTree(whole);
    RemoveTree(one);

    NKestrix::TComPtr<SevenZip::IInArchive> archive = OpenWithKestrix(solid);
    ASSERT_TRUE(archive);
    PROPVARIANT flag;
    PropVariantInit(&flag);
    ASSERT_EQ(archive->GetArchiveProperty(SevenZip::kpidSolid, &flag), S_OK);
    EXPECT_EQ(flag.vt, VT_BOOL);
    EXPECT_NE(flag.boolVal, VARIANT_FALSE);
    const EngineTest::ExtractRun run = EngineTest::ExtractAll(archive.Get());
    EXPECT_EQ(run.result, S_OK);
    ASSERT_EQ(run.results.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(run.results[i], SevenZip::kResultOk) << i;
        if (!files[i].folder) {
            EXPECT_TRUE(std::string(run.outputs[i].begin(), run.outputs[i].end()) == files[i].data) << i;
        }
    }
    auto single = NKestrix::MakeObject<EngineTest::CRecordingExtractCallback>();
    EXPECT_EQ(archive->Extract(&middle, 1, 0, single.Get()), S_OK);
    EXPECT_EQ(single->indices, std::vector<std::uint32_t>{middle});
    EXPECT_EQ(single->results, std::vector<std::int32_t>{SevenZip::kResultOk});
    ASSERT_GT(single->outputs.size(), middle);
    EXPECT_TRUE(std::string(single->outputs[middle].begin(), single->outputs[middle].end()) == files[middle].data);

    // Kestrix's pool, with more workers than one, whole and the middle entry alone.
    for (const bool alone : {false, true}) {
        const std::wstring folder = kRoot + L"out-similar-pool-" + method;
        RemoveTree(folder);
        CreateDirectoryW(folder.c_str(), nullptr);
        auto frontEnd = NKestrix::MakeObject<EngineTest::CTestFrontEnd>(folder);
        NKestrix::CArchiveExtractorPool pool(4, frontEnd->Callbacks());
        NKestrix::CArchiveExtractRequest request(solid, nullptr, 0x1900000, 0);
        HRESULT code = E_FAIL;
        request.format = NKestrix::FindArchiveFormat(solid.c_str(), nullptr, &code);
        ASSERT_NE(request.format, nullptr);
        request.destinationFolder = folder;
        if (alone)
            request.indices = std::make_shared<const NKestrix::ItemIndexList>(NKestrix::ItemIndexList{middle});
        EXPECT_EQ(pool.Extract(request), S_OK);
        if (alone) {
            EXPECT_TRUE(ReadFile(folder + L"\\" + files[middle].name) == files[middle].data);
            EXPECT_EQ(GetFileAttributesW((folder + L"\\" + files[middle + 1].name).c_str()), INVALID_FILE_ATTRIBUTES);
        } else {
            ExpectTree(folder, files);
        }
        RemoveTree(folder);
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, KobSolid,
                         ::testing::Values(SolidCase{L"Deflate", 6, 300}, SolidCase{L"LZMA", 5, 60},
                                           SolidCase{L"BZ2", 9, 60}),
                         [](const ::testing::TestParamInfo<SolidCase>& info) {
                             std::string name;
                             for (const wchar_t* c = info.param.method; *c; ++c)
                                 name.push_back(char(*c));
                             return name;
                         });

// One byte changed inside the data of a block in the middle of a solid
// archive: every entry before it still extracts, the entry it lies in fails
// with the integrity word and leaves no file, and no entry after it is
// written with wrong bytes. Kestrix's reader fails the same entry and every
// one after it.
TEST_F(KobEngine, DamageInASolidArchiveFailsTheEntriesFromThereOn)
{
    const std::vector<TreeFile> files = SimilarTree();
    const std::wstring tree = MakeTree(L"similar-damaged", files);
    const std::wstring path = kRoot + L"similar-damaged.kob";
    ASSERT_EQ(Write(tree, {path}, L"Deflate", 6, 0, 0, true, files), 1u);
    std::string bytes = ReadFile(path);
    // The first block after the middle that holds some of the stream (the
    // coder gives nothing for many small blocks): its data get the damage.
    const std::string blockSignature("\x13\x0C\xB5\x02", 4);
    std::uint32_t packed = 0;
    std::size_t at = bytes.size() / 2;
    for (;; ++at) {
        at = bytes.find(blockSignature, at);
        ASSERT_NE(at, std::string::npos);
        packed = std::uint8_t(bytes[at + 10]) | (std::uint8_t(bytes[at + 11]) << 8) |
                 (std::uint8_t(bytes[at + 12]) << 16) | (std::uint32_t(std::uint8_t(bytes[at + 13])) << 24);
        if (packed >= 64)
            break;
    }
    for (std::uint32_t i = 0; i < 8; ++i)
        bytes[at + 22 + packed / 2 + i] ^= 0x5A;
    std::ofstream(path.c_str(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

    const std::wstring folder = kRoot + L"out-similar-damaged";
    const ResultWord result = ExtractThroughEngine({path}, folder);
    EXPECT_EQ(result, srnd::Result::IntegrityFailed);
    std::size_t firstMissing = files.size();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::wstring name = folder + L"\\" + files[i].name;
        if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
            firstMissing = std::min(firstMissing, i);
            continue;
        }
        if (!files[i].folder) {
            EXPECT_TRUE(ReadFile(name) == files[i].data) << i;
        }
    }
    EXPECT_GT(firstMissing, 1u);
    EXPECT_LT(firstMissing, files.size());
    RemoveTree(folder);

    NKestrix::TComPtr<SevenZip::IInArchive> archive = OpenWithKestrix(path);
    ASSERT_TRUE(archive);
    const EngineTest::ExtractRun run = EngineTest::ExtractAll(archive.Get());
    EXPECT_EQ(run.result, S_OK);
    ASSERT_EQ(run.results.size(), files.size());
    std::size_t firstFailed = files.size();
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (run.results[i] != SevenZip::kResultOk) {
            firstFailed = std::min(firstFailed, i);
        } else {
            EXPECT_LT(i, firstFailed) << "an entry after the damage passed";
        }
    }
    EXPECT_EQ(firstFailed, firstMissing);
}

// The big file of a solid stored archive spans two blocks of its own; a byte
// changed inside either leaves every length as it was, so only the block's
// CRC-32 tells: the engine fails the entry without leaving a file, writes the
// entries after it whole, and a test of the archive fails too.
TEST_F(KobEngine, DamageInAnEntryOfTwoBlocksOfASolidArchiveFailsIt)
{
    const std::vector<TreeFile> files = Tree();
    const std::string& big = files[0].data;
    const std::wstring path = kRoot + L"solid-two-blocks.kob";
    ASSERT_EQ(Write(MakeTree(L"solid-two-blocks"), {path}, L"Store", 0, 0, 0, true), 1u);
    const std::string intact = ReadFile(path);
    for (const std::size_t offset : {std::size_t(1000000), std::size_t(4500000)}) {
        SCOPED_TRACE(offset);
        std::string bytes = intact;
        const std::size_t at = bytes.find(big.substr(offset, 64));
        ASSERT_NE(at, std::string::npos);
        bytes[at] ^= 0x01;
        std::ofstream(path.c_str(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

        const std::wstring folder = kRoot + L"out-solid-two-blocks";
        RemoveTree(folder);
        EXPECT_EQ(ExtractThroughEngine({path}, folder), srnd::Result::IntegrityFailed);
        EXPECT_EQ(GetFileAttributesW((folder + L"\\big.txt").c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_TRUE(ReadFile(folder + L"\\tiny.txt") == "tiny");
        EXPECT_TRUE(ReadFile(folder + L"\\sub\\random.bin") == files[2].data);
        RemoveTree(folder);
        const ResultWord tested = ScanAndTest({path});
        EXPECT_FALSE(srnd::IsSuccess(tested)) << std::hex << tested;
    }
    std::ofstream(path.c_str(), std::ios::binary).write(intact.data(), std::streamsize(intact.size()));
    EXPECT_EQ(ScanAndTest({path}), 1u);
}

// The length in a file header that disagrees with the entry's blocks: 0 over
// blocks with data, one byte short or over, data without blocks. The engine
// refuses the archive as damaged; Kestrix's reader fails that entry, writes
// the others, and never hands out an empty file as a success.
TEST_F(KobEngine, AHeaderLengthThatDisagreesWithTheBlocksIsDamage)
{
    const std::vector<TreeFile> files = Tree();
    const std::wstring path = kRoot + L"length.kob";
    ASSERT_EQ(Write(MakeTree(L"length"), {path}, L"Store", 0, 0), 1u);
    const std::string intact = ReadFile(path);
    // The file header's length field of the entry named `name` (its name
    // extra comes first after the header's 16 bytes).
    const auto lengthField = [&](const std::string& name) {
        const std::size_t at = intact.find(name);
        EXPECT_NE(at, std::string::npos);
        const std::size_t header = at - 7 - 16;
        EXPECT_EQ(intact.substr(header, 4), std::string("\xE3\x90\x85\x0A", 4));
        return header + 8;
    };
    struct Case {
        const char* name;
        std::size_t index;
        std::uint64_t length;
        std::int32_t kestrixResult;
    };
    for (const Case& c : {Case{"tiny.txt", 4, 0, SevenZip::kResultDataError},
                          Case{"tiny.txt", 4, 3, SevenZip::kResultDataError},
                          Case{"tiny.txt", 4, 5, SevenZip::kResultUnexpectedEnd},
                          Case{"sub/empty.txt", 3, 5, SevenZip::kResultUnexpectedEnd}}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.length));
        std::string bytes = intact;
        const std::size_t field = lengthField(c.name);
        for (int i = 0; i < 8; ++i)
            bytes[field + i] = char(c.length >> (8 * i));
        std::ofstream(path.c_str(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

        const std::wstring folder = kRoot + L"out-length";
        RemoveTree(folder);
        const ResultWord extracted = ExtractThroughEngine({path}, folder);
        EXPECT_FALSE(srnd::IsSuccess(extracted)) << std::hex << extracted;
        EXPECT_EQ(GetFileAttributesW((folder + L"\\" + files[c.index].name).c_str()), INVALID_FILE_ATTRIBUTES);
        RemoveTree(folder);

        NKestrix::TComPtr<SevenZip::IInArchive> archive = OpenWithKestrix(path);
        ASSERT_TRUE(archive);
        const EngineTest::ExtractRun run = EngineTest::ExtractAll(archive.Get());
        EXPECT_EQ(run.result, S_OK);
        ASSERT_EQ(run.results.size(), files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(run.results[i], i == c.index ? c.kestrixResult : SevenZip::kResultOk) << i;
            if (i != c.index && !files[i].folder) {
                EXPECT_TRUE(std::string(run.outputs[i].begin(), run.outputs[i].end()) == files[i].data) << i;
            }
        }
    }
}

// Encrypted LZMA entries asked for with a wrong password: the engine asks
// again, and when no right password comes each entry with data fails with
// the missing-password word and leaves no file behind.
TEST_F(KobEngine, WrongPasswordFailsEncryptedLzmaEntriesWithoutFiles)
{
    const std::wstring path = kRoot + L"lzma_wrong.kob";
    ASSERT_EQ(Write(MakeTree(L"lzma_wrong"), {path}, L"LZMA", 5, 4), 1u);
    log_.passwords.assign(3, L"not the secret");
    const std::wstring folder = kRoot + L"out-lzma_wrong";
    EXPECT_EQ(ExtractThroughEngine({path}, folder), srnd::Result::MissingArgument);
    for (const TreeFile& file : Tree()) {
        if (file.folder || file.data.empty())
            continue;
        EXPECT_EQ(GetFileAttributesW((folder + L"\\" + file.name).c_str()), INVALID_FILE_ATTRIBUTES)
            << std::string(file.name.begin(), file.name.end());
    }
}

// A test of the archive reads every entry's data: one byte changed in the
// middle of a Deflate archive fails it.
TEST_F(KobEngine, ScanAndTestFailsADamagedArchive)
{
    const std::wstring path = kRoot + L"damaged.kob";
    ASSERT_EQ(Write(MakeTree(L"damaged"), {path}, L"Deflate", 6, 0), 1u);
    ASSERT_EQ(ScanAndTest({path}), 1u);
    std::string bytes = ReadFile(path);
    bytes[bytes.size() / 2] ^= 0x55;
    std::ofstream(path.c_str(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    const ResultWord result = ScanAndTest({path});
    EXPECT_FALSE(srnd::IsSuccess(result)) << std::hex << result;
    EXPECT_NE(result, 0u);
}

// Comments the archive and an entry already have: each change is saved
// through the work space onto the archive the step before wrote; a new text
// replaces the old one and an empty one removes it. The engine and Kestrix's
// KOB reader read back the same.
TEST_F(KobEngine, CommentsItHadAreReplacedOrRemoved)
{
    const std::vector<TreeFile> tree = {{L"tiny.txt", "tiny"}, {L"two.txt", "two"}};
    const std::wstring first = kRoot + L"comments-0.kob";
    // Written with the archive comment "by the engine".
    ASSERT_EQ(Write(MakeTree(L"comments", tree), {first}, L"Store", 0, 0, 0, false, tree), 1u);
    struct Step {
        const wchar_t* archiveComment;   // null: not set
        const wchar_t* tinyNote;
        std::wstring archiveAfter;
        std::wstring tinyAfter;
    };
    const Step steps[] = {
        {nullptr, L"old note", L"by the engine", L"old note"},
        {L"new comment", L"new note \xD55C", L"new comment", L"new note \xD55C"},
        {L"", L"", L"", L""},
    };
    std::wstring source = first;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(i + 1);
        const std::wstring target = kRoot + L"comments-" + std::to_wstring(i + 1) + L".kob";
        {
            srnd::WorkSpace space(&engine_);
            log_.Attach(space);
            Common::FileListDevice input;
            input.AddName(Base::PathString(source.c_str()));
            ASSERT_EQ(space.BeginSession(), 1u);
            ASSERT_EQ(space.OpenFromDevice(*input.GetCallbackTable()), 1u);
            ASSERT_EQ(space.RunPendingOpen(), 1u);
            if (step.archiveComment) {
                EXPECT_EQ(space.SetArchiveComment(step.archiveComment), 1u);
            }
            EXPECT_EQ(space.SetEntryComment(0, step.tinyNote), 1u);
            DeleteFileW(target.c_str());
            Common::FileListDevice output;
            output.AddName(Base::PathString(target.c_str()));
            ASSERT_EQ(space.SaveTo(*output.GetCallbackTable()), 1u);
        }
        {
            srnd::WorkSpace space(&engine_);
            Common::FileListDevice input;
            input.AddName(Base::PathString(target.c_str()));
            ASSERT_EQ(space.BeginSession(), 1u);
            ASSERT_EQ(space.OpenFromDevice(*input.GetCallbackTable()), 1u);
            ASSERT_EQ(space.RunPendingOpen(), 1u);
            const wchar_t* archiveComment = space.GetArchiveInfo().GetComment();
            EXPECT_EQ(std::wstring(archiveComment ? archiveComment : L""), step.archiveAfter);
            const FileInfo tiny = space.GetFileList().GetAt(0);
            ASSERT_EQ(std::wstring(tiny.GetPath()), L"tiny.txt");
            EXPECT_EQ(std::wstring(tiny.GetComment() ? tiny.GetComment() : L""), step.tinyAfter);
        }
        auto callback = NKestrix::MakeObject<NKestrix::COpenCallback>();
        NKestrix::TComPtr<SevenZip::IInStream> stream;
        ASSERT_EQ(callback->GetStream(target.c_str(), stream.Out()), S_OK);
        auto archive = NKestrix::MakeObject<NArchive::NKob::CInArchive>();
        ASSERT_EQ(archive->Open(stream.Get(), nullptr, callback.Get()), S_OK);
        PROPVARIANT value;
        PropVariantInit(&value);
        archive->GetArchiveProperty(SevenZip::kpidComment, &value);
        EXPECT_EQ(value.vt == VT_BSTR && value.bstrVal ? std::wstring(value.bstrVal) : std::wstring(),
                  step.archiveAfter);
        PropVariantClear(&value);
        EXPECT_EQ(EngineTest::StringProperty(archive.Get(), 0, SevenZip::kpidComment), step.tinyAfter);
        EXPECT_EQ(EngineTest::StringProperty(archive.Get(), 1, SevenZip::kpidComment), L"");
        source = target;
    }
}

}  // namespace
