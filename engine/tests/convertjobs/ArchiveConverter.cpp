// Converts and repairs ZIP archives through the work space with the real ZIP
// plug-in and coder libraries: encryption changed (none to AES-256, the
// traditional cipher to LEA-128, AES-256 to none), one archive split into
// 64 KiB volumes and joined again, a damaged archive repaired and converted
// with salvage. The host check that follows tests the results with unzip,
// 7z and zipfile and compares their contents with the tree.

#include "common/FileListDevice.h"
#include "engine/Converter.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using srnd::ArchiveOptions;
using srnd::MethodSettings;
using srnd::ResultWord;
using srnd::Testing::EventLog;

const std::wstring kFolder = std::wstring(MEKTO_BINARY_DIR) + L"\\convert-jobs\\";

std::vector<std::wstring> VolumeNames(const std::wstring& stem)
{
    std::vector<std::wstring> names = {stem + L".zip"};
    for (int n = 1; n < 100; ++n)
        names.push_back(stem + (n < 10 ? L".z0" : L".z") + std::to_wstring(n));
    return names;
}

class ConvertJobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(engine_.Initialize(), 1u);
        const std::wstring program = std::wstring(MEKTO_BINARY_DIR) + L"\\bin\\";
        engine_.GetCoders().LoadFolder((program + L"Coders").c_str());
        ASSERT_EQ(engine_.GetFormats().LoadModule((program + L"Formats\\Zip.dll").c_str()), 1u);
        for (int i = 0; i < 200; ++i)
            log_.passwords.push_back(L"secret");
    }

    void TearDown() override { engine_.Unload(); }

    // Converts source (one file or the first of a set) into target volumes.
    ResultWord Convert(const std::vector<std::wstring>& sources, const std::vector<std::wstring>& targets,
                       std::int32_t cryptType, std::uint64_t volumeSize = 0)
    {
        srnd::WorkSpace space(&engine_);
        log_.Attach(space);
        Common::FileListDevice input;
        for (const std::wstring& source : sources)
            input.AddName(Base::PathString(source.c_str()));
        EXPECT_EQ(space.BeginSession(), 1u);
        EXPECT_EQ(space.OpenFromDevice(*input.GetCallbackTable()), 1u);
        EXPECT_EQ(space.RunPendingOpen(), 1u);
        return Write(space, targets, cryptType, volumeSize);
    }

    ResultWord Write(srnd::WorkSpace& space, const std::vector<std::wstring>& targets, std::int32_t cryptType,
                     std::uint64_t volumeSize)
    {
        Common::FileListDevice output;
        for (const std::wstring& target : targets) {
            DeleteFileW(target.c_str());
            output.AddName(Base::PathString(target.c_str()));
        }
        ArchiveOptions options;
        options.formatName = L"zip";
        options.volumeSize = volumeSize;
        MethodSettings settings;
        settings.method = L"Deflate";
        settings.level = 1;
        settings.p5 = 1;
        settings.cryptType = cryptType;
        const ResultWord begun = space.BeginOutput(*output.GetCallbackTable(), options, &settings, nullptr);
        if (!srnd::IsSuccess(begun))
            return begun;
        return space.Commit();
    }

    // Restores the source and repairs it into target; the first failing word.
    ResultWord RepairInto(const std::wstring& source, const std::wstring& target)
    {
        srnd::WorkSpace space(&engine_);
        log_.Attach(space);
        Common::FileListDevice input;
        input.AddName(Base::PathString(source.c_str()));
        ResultWord result = space.BeginSession();
        if (result == 1u)
            result = space.PrepareRestore(*input.GetCallbackTable(), L"zip");
        if (result == 1u)
            result = space.RunPendingOpen();
        if (!srnd::IsSuccess(result))
            return result;
        Common::FileListDevice output;
        output.AddName(Base::PathString(target.c_str()));
        ArchiveOptions options;
        options.formatName = L"zip";
        result = space.BeginOutput(*output.GetCallbackTable(), options, nullptr, nullptr);
        return srnd::IsSuccess(result) ? space.Commit() : result;
    }

    std::vector<srnd::Testing::RecordedEvent> EventsOf(std::uint32_t code) const
    {
        std::vector<srnd::Testing::RecordedEvent> found;
        for (const auto& event : log_.Events()) {
            if (event.code == code)
                found.push_back(event);
        }
        return found;
    }

    srnd::Dezodora engine_;
    EventLog log_;
};

// Encryption added, changed and removed; the host checks every result.
TEST_F(ConvertJobs, EncryptionChangesOnConversion)
{
    struct Case {
        const wchar_t* source;
        const wchar_t* target;
        std::int32_t cryptType;
    };
    const Case cases[] = {
        {L"plain.zip", L"conv_none_to_aes256.zip", 4},
        {L"trad.zip", L"conv_trad_to_lea128.zip", 5},
        {L"aes.zip", L"conv_aes256_to_none.zip", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target, c.target + wcslen(c.target)));
        EXPECT_EQ(Convert({kFolder + c.source}, {kFolder + c.target}, c.cryptType), 1u);
    }
}

// The same job into a ZIP read back through the engine: the LEA result,
// which no host tool reads, is converted back to a plain archive.
TEST_F(ConvertJobs, LeaResultConvertsBack)
{
    ASSERT_EQ(Convert({kFolder + L"conv_trad_to_lea128.zip"}, {kFolder + L"conv_lea128_to_none.zip"}, 0), 1u);
}

TEST_F(ConvertJobs, SplitIntoVolumesAndJoinedAgain)
{
    const std::vector<std::wstring> volumes = VolumeNames(kFolder + L"conv_split");
    ASSERT_EQ(Convert({kFolder + L"plain.zip"}, volumes, 0, 64 * 1024), 1u);
    // The set is read from its last volume, as ZIP sets are.
    std::vector<std::wstring> existing;
    for (const std::wstring& volume : volumes) {
        if (GetFileAttributesW(volume.c_str()) != INVALID_FILE_ATTRIBUTES)
            existing.push_back(volume);
    }
    ASSERT_GT(existing.size(), 2u);
    ASSERT_EQ(Convert(existing, {kFolder + L"conv_joined.zip"}, 0), 1u);
}

TEST_F(ConvertJobs, RepairKeepsEveryUndamagedEntry)
{
    srnd::WorkSpace space(&engine_);
    log_.Attach(space);
    Common::FileListDevice input;
    input.AddName(Base::PathString((kFolder + L"damaged.zip").c_str()));
    ASSERT_EQ(space.BeginSession(), 1u);
    ASSERT_EQ(space.PrepareRestore(*input.GetCallbackTable(), L"zip"), 1u);
    ASSERT_TRUE(srnd::IsSuccess(space.RunPendingOpen()));
    Common::FileListDevice output;
    const std::wstring target = kFolder + L"repaired.zip";
    DeleteFileW(target.c_str());
    output.AddName(Base::PathString(target.c_str()));
    ArchiveOptions options;
    options.formatName = L"zip";
    ASSERT_EQ(space.BeginOutput(*output.GetCallbackTable(), options, nullptr, nullptr), 1u);
    EXPECT_EQ(space.Commit(), 1u);
}

TEST_F(ConvertJobs, RepairConversionDropsOnlyTheDamagedEntry)
{
    srnd::WorkSpace space(&engine_);
    log_.Attach(space);
    Common::FileListDevice input;
    input.AddName(Base::PathString((kFolder + L"damaged.zip").c_str()));
    ASSERT_EQ(space.BeginSession(), 1u);
    ASSERT_EQ(space.PrepareRestore(*input.GetCallbackTable(), L"zip"), 1u);
    ASSERT_TRUE(srnd::IsSuccess(space.RunPendingOpen()));
    EXPECT_EQ(Write(space, {kFolder + L"repair_converted.zip"}, 0, 0), 1u);
    // Only the damaged entry ends with the repair kind and a failure.
    std::vector<std::uint32_t> dropped;
    for (const auto& event : EventsOf(srnd::kEventItemEnd)) {
        if (event.words.size() >= 3 && !srnd::IsSuccess(event.words[2]))
            dropped.push_back(event.words[0]);
    }
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(std::wstring(space.GetFileList().GetAt(dropped[0]).GetPath()), L"folder\\victim.txt");
}

// A stop during a transfer ends the job with the stop word and leaves the
// target closed (it can be deleted at once).
TEST_F(ConvertJobs, RepairConversionStopsOnCancel)
{
    int ended = 0;
    log_.answer = [&](std::uint32_t code, void*) -> ResultWord {
        if (code == srnd::kEventItemEnd)
            ++ended;
        return code == srnd::kEventProgress && ended >= 2 ? srnd::Result::Stopped : 1;
    };
    srnd::WorkSpace space(&engine_);
    log_.Attach(space);
    Common::FileListDevice input;
    input.AddName(Base::PathString((kFolder + L"damaged.zip").c_str()));
    ASSERT_EQ(space.BeginSession(), 1u);
    ASSERT_EQ(space.PrepareRestore(*input.GetCallbackTable(), L"zip"), 1u);
    ASSERT_TRUE(srnd::IsSuccess(space.RunPendingOpen()));
    const std::wstring target = kFolder + L"stopped.zip";
    EXPECT_EQ(Write(space, {target}, 0, 0), srnd::Result::Stopped);
    EXPECT_TRUE(DeleteFileW(target.c_str()));
}

// Repair over damaged copies of one archive (bytes flipped, runs zeroed, the
// file cut short, at positions from a fixed seed): the job never crashes or
// hangs, and whatever it writes is checked by unzip on the host. The long
// run of the same loop is the repair benchmark's.
TEST_F(ConvertJobs, RepairOfMutatedArchives)
{
    std::ifstream in((kFolder + L"plain.zip").c_str(), std::ios::binary);
    const std::vector<char> original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(original.size(), 1000u);
    const std::wstring folder = kFolder + L"mutations\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    std::uint32_t seed = 20261214;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    int written = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<char> bytes = original;
        const std::uint32_t kind = next() % 3;
        const std::size_t at = next() % bytes.size();
        if (kind == 0) {
            for (std::uint32_t n = 1 + next() % 4; n; --n)
                bytes[next() % bytes.size()] ^= static_cast<char>(1 + next() % 255);
        } else if (kind == 1) {
            for (std::size_t i = at; i < bytes.size() && i < at + 1 + next() % 64; ++i)
                bytes[i] = 0;
        } else {
            bytes.resize(at);
        }
        const std::wstring source = folder + L"m" + std::to_wstring(round) + L".zip";
        const std::wstring target = folder + L"r" + std::to_wstring(round) + L".zip";
        {
            std::ofstream out(source.c_str(), std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        DeleteFileW(target.c_str());
        const ResultWord result = RepairInto(source, target);
        // A repair that salvaged nothing leaves no archive to check.
        if (result != 1u)
            DeleteFileW(target.c_str());
        else
            ++written;
        DeleteFileW(source.c_str());
    }
    EXPECT_GT(written, 0);
}

}  // namespace
