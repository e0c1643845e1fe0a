// Converts and repairs ZIP archives through the work space with the real ZIP
// plug-in and coder libraries: encryption changed (none to AES-256, the
// traditional cipher to LEA-128, AES-256 to none), one archive split into
// 64 KiB volumes and joined again, the archives of the solid and the external
// test format plug-ins converted to ZIP, a damaged archive repaired and
// converted with salvage. The host check that follows tests the results with
// unzip, 7z and zipfile and compares their contents with the trees.

#include "common/FileListDevice.h"
#include "engine/Converter.h"
#include "engine/Dezodora.h"
#include "engine/WorkSpace.h"
#include "convertjobs/Mutations.h"
#include "engine/tests/support/ProgramPlugins.h"
#include "readjobs/TestFormats.h"
#include "support/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using srnd::ArchiveOptions;
using srnd::MethodSettings;
using srnd::ResultWord;
using srnd::Testing::EventLog;

const std::wstring kFolder = std::wstring(MEKTO_BINARY_DIR) + L"\\convert-jobs\\";
const std::wstring kTestPlugins = std::wstring(MEKTO_BINARY_DIR) + L"\\testplugins\\readjobs\\";

using TestFormats::Entry;

std::vector<std::uint8_t> Random(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(generator() % 7 == 0 ? 'a' : generator());
    return bytes;
}

std::vector<std::uint8_t> Text(std::size_t size)
{
    static const char kLine[] = "a line of entry text for the conversion tests\r\n";
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < size)
        bytes.push_back(static_cast<std::uint8_t>(kLine[bytes.size() % (sizeof kLine - 1)]));
    return bytes;
}

bool WriteBytes(const std::wstring& path, const void* data, std::size_t size)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

std::vector<char> ReadBytes(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The entries of a test format's archive as files under folder, for the host
// to compare the converted archive with.
void WriteTree(const std::wstring& folder, const std::vector<Entry>& entries)
{
    CreateDirectoryW(folder.c_str(), nullptr);
    for (const Entry& entry : entries) {
        const std::wstring path = folder + L"\\" + entry.name;
        if (entry.flags & TestFormats::kFolder) {
            CreateDirectoryW(path.c_str(), nullptr);
            continue;
        }
        for (std::size_t cut = path.find(L'\\', folder.size() + 1); cut != std::wstring::npos;
             cut = path.find(L'\\', cut + 1))
            CreateDirectoryW(path.substr(0, cut).c_str(), nullptr);
        EXPECT_TRUE(WriteBytes(path, entry.data.data(), entry.data.size()));
    }
}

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
        ASSERT_EQ(srnd::Testing::LoadProgramPlugins(engine_, {L"Zip"}), L"");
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

    // A conversion when settings are given (crypt type, Deflate), else a
    // repair of the archive opened for restoring.
    ResultWord Write(srnd::WorkSpace& space, const std::vector<std::wstring>& targets, std::int32_t cryptType,
                     std::uint64_t volumeSize, bool repair = false,
                     const std::function<void()>& beforeCommit = nullptr)
    {
        return WriteAs(space, targets, L"zip", L"Deflate", cryptType, volumeSize, repair, beforeCommit);
    }

    ResultWord WriteAs(srnd::WorkSpace& space, const std::vector<std::wstring>& targets, const wchar_t* format,
                       const wchar_t* method, std::int32_t cryptType, std::uint64_t volumeSize, bool repair = false,
                       const std::function<void()>& beforeCommit = nullptr)
    {
        Common::FileListDevice output;
        for (const std::wstring& target : targets) {
            DeleteFileW(target.c_str());
            output.AddName(Base::PathString(target.c_str()));
        }
        ArchiveOptions options;
        options.formatName = format;
        options.volumeSize = volumeSize;
        MethodSettings settings;
        settings.method = method;
        settings.level = 1;
        settings.p5 = 1;
        settings.cryptType = cryptType;
        const ResultWord begun =
            space.BeginOutput(*output.GetCallbackTable(), options, repair ? nullptr : &settings, nullptr);
        if (!srnd::IsSuccess(begun))
            return begun;
        if (beforeCommit)
            beforeCommit();
        return space.Commit();
    }

    static ResultWord OpenForRestore(srnd::WorkSpace& space, Common::FileListDevice& input,
                                     const std::wstring& source)
    {
        input.AddName(Base::PathString(source.c_str()));
        ResultWord result = space.BeginSession();
        if (result == 1u)
            result = space.PrepareRestore(*input.GetCallbackTable(), L"zip");
        if (result == 1u)
            result = space.RunPendingOpen();
        return result;
    }

    // Restores the source and repairs it into target; the first failing word.
    ResultWord RepairInto(const std::wstring& source, const std::wstring& target)
    {
        srnd::WorkSpace space(&engine_);
        log_.Attach(space);
        Common::FileListDevice input;
        const ResultWord result = OpenForRestore(space, input, source);
        return srnd::IsSuccess(result) ? Write(space, {target}, 0, 0, true) : result;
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

    // The item ends that carry a failure: item, kind and word.
    std::vector<std::vector<std::uint32_t>> FailedItemEnds() const
    {
        std::vector<std::vector<std::uint32_t>> found;
        for (const auto& event : EventsOf(srnd::kEventItemEnd)) {
            if (event.words.size() >= 3 && !srnd::IsSuccess(event.words[2]))
                found.push_back({event.words[0], event.words[1], event.words[2]});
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
    // No volume is larger than asked, also one that holds a large entry's data.
    for (const std::wstring& volume : existing)
        EXPECT_LE(ReadBytes(volume).size(), 64u * 1024u) << std::string(volume.begin(), volume.end());
    ASSERT_EQ(Convert(existing, {kFolder + L"conv_joined.zip"}, 0), 1u);
}

// Volumes of a conversion are never larger than the size asked, whatever the
// source (deflated, stored, a solid 7z, the solid and external test formats,
// a KOB), the target format (ZIP, KOB), its method (stored, Deflate, BZ2,
// LZMA, Kerv) and the size (64 KiB, or an odd one), with data that does not
// shrink; and the set reads back into a whole archive. One source per case,
// each its own ctest entry: the 54 conversions are independent and take most
// of this program's time.
class SplitVolumes : public ConvertJobs, public ::testing::WithParamInterface<int> {
public:
    static constexpr const wchar_t* kSources[] = {L"plain.zip",        L"stored.zip",       L"solid.7z",
                                                  L"split-source.sld", L"split-source.ext", L"split-source.kob"};
};

TEST_P(SplitVolumes, AreNeverLargerThanAsked)
{
    ASSERT_EQ(engine_.GetFormats().LoadModule((srnd::Testing::ProgramFolder() + L"Formats\\Kob.dll").c_str()), 1u);
    ASSERT_EQ(engine_.GetFormats().LoadModule((srnd::Testing::ProgramFolder() + L"Formats\\7z.dll").c_str()), 1u);
    ASSERT_EQ(engine_.GetFormats().LoadModule((kTestPlugins + L"SolidTest.dll").c_str()), 1u);
    ASSERT_EQ(engine_.GetFormats().LoadModule((kTestPlugins + L"ExternalTest.dll").c_str()), 1u);
    const std::wstring source = kSources[GetParam()];
    // Only this case's own source is written: the cases run side by side.
    const std::vector<Entry> entries = {Entry{L"text.txt", Text(90000), 0}, Entry{L"big.bin", Random(250000, 5), 0},
                                        Entry{L"small.bin", Random(3000, 6), 0}, Entry{L"empty.txt", {}, 0}};
    if (source == L"split-source.sld") {
        const std::vector<std::uint8_t> bytes = TestFormats::MakeSolidArchive(entries, {70000, 200000});
        ASSERT_TRUE(WriteBytes(kFolder + source, bytes.data(), bytes.size()));
    } else if (source == L"split-source.ext") {
        const std::vector<std::uint8_t> bytes = TestFormats::MakeExternalArchive(entries);
        ASSERT_TRUE(WriteBytes(kFolder + source, bytes.data(), bytes.size()));
    } else if (source == L"split-source.kob") {
        srnd::WorkSpace space(&engine_);
        Common::FileListDevice input;
        input.AddName(Base::PathString((kFolder + L"plain.zip").c_str()));
        ASSERT_EQ(space.BeginSession(), 1u);
        ASSERT_EQ(space.OpenFromDevice(*input.GetCallbackTable()), 1u);
        ASSERT_EQ(space.RunPendingOpen(), 1u);
        ASSERT_EQ(WriteAs(space, {kFolder + source}, L"kob", L"Deflate", 0, 0), 1u);
    }

    struct Target {
        const wchar_t* format;
        const wchar_t* method;
    };
    const Target targets[] = {{L"zip", L"Store"}, {L"zip", L"Deflate"}, {L"zip", L"BZ2"},  {L"zip", L"LZMA"},
                              {L"kob", L"Store"}, {L"kob", L"Deflate"}, {L"kob", L"BZ2"},  {L"kob", L"Kerv"},
                              {L"kob", L"LZMA"}};
    // The runs are numbered over all sources, so each case names its
    // volumes apart from the others' and the sizes take turns across them.
    int run = GetParam() * static_cast<int>(std::size(targets));
    for (const Target& target : targets) {
        // The sizes take turns, so each target meets both.
        const std::uint64_t size = run % 2 ? 100003 : 64 * 1024;
        const std::string what = std::string(source.begin(), source.end()) + " to " +
                                 std::string(target.format, target.format + wcslen(target.format)) + " " +
                                 std::string(target.method, target.method + wcslen(target.method)) + " " +
                                 std::to_string(size);
        SCOPED_TRACE(what);
        const std::wstring stem = kFolder + L"split-run" + std::to_wstring(run++);
        std::vector<std::wstring> volumes;
        if (std::wstring(target.format) == L"zip") {
            volumes = VolumeNames(stem);
        } else {
            for (int n = 1; n < 100; ++n)
                volumes.push_back(stem + L".vol" + std::to_wstring(n) + L".kob");
        }
        srnd::WorkSpace space(&engine_);
        Common::FileListDevice input;
        input.AddName(Base::PathString((kFolder + source).c_str()));
        ASSERT_EQ(space.BeginSession(), 1u);
        ASSERT_EQ(space.OpenFromDevice(*input.GetCallbackTable()), 1u);
        ASSERT_EQ(space.RunPendingOpen(), 1u);
        ASSERT_EQ(WriteAs(space, volumes, target.format, target.method, 0, size), 1u);
        std::vector<std::wstring> existing;
        for (const std::wstring& volume : volumes) {
            if (GetFileAttributesW(volume.c_str()) != INVALID_FILE_ATTRIBUTES)
                existing.push_back(volume);
        }
        EXPECT_GE(existing.size(), 2u);
        for (const std::wstring& volume : existing)
            EXPECT_LE(ReadBytes(volume).size(), size) << std::string(volume.begin(), volume.end());
        EXPECT_EQ(Convert(existing, {stem + L"-joined.zip"}, 0), 1u);
        for (const std::wstring& volume : existing)
            DeleteFileW(volume.c_str());
        DeleteFileW((stem + L"-joined.zip").c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, SplitVolumes, ::testing::Range(0, static_cast<int>(std::size(SplitVolumes::kSources))));

// An archive of the external test format: its plug-in extracts on a thread
// of its own into the converter, which codes each entry for the ZIP target;
// a folder and an empty entry pass with their create and close alone.
TEST_F(ConvertJobs, ExternalSourceConvertsToZip)
{
    ASSERT_EQ(engine_.GetFormats().LoadModule((kTestPlugins + L"ExternalTest.dll").c_str()), 1u);
    std::vector<Entry> entries = {Entry{L"first.txt", Text(70000), 0}, Entry{L"sub\\", {}, TestFormats::kFolder},
                                  Entry{L"sub\\empty.txt", {}, 0}, Entry{L"sub\\random.bin", Random(300000, 3), 0},
                                  Entry{L"last.txt", Text(10), 0}};
    WriteTree(kFolder + L"external-tree", entries);
    const std::wstring source = kFolder + L"source.ext";
    std::vector<std::uint8_t> bytes = TestFormats::MakeExternalArchive(entries);
    ASSERT_TRUE(WriteBytes(source, bytes.data(), bytes.size()));
    EXPECT_EQ(Convert({source}, {kFolder + L"conv_external.zip"}, 0), 1u);
    EXPECT_EQ(Convert({source}, {kFolder + L"conv_external_aes256.zip"}, 4), 1u);

    // A failure the plug-in reports for an entry is the conversion's, and
    // the target is closed all the same.
    entries[3].flags = TestFormats::kReportDamaged;
    bytes = TestFormats::MakeExternalArchive(entries);
    ASSERT_TRUE(WriteBytes(source, bytes.data(), bytes.size()));
    const std::wstring failed = kFolder + L"conv_external_failed.zip";
    EXPECT_EQ(Convert({source}, {failed}, 0), srnd::Result::IntegrityFailed);
    EXPECT_TRUE(DeleteFileW(failed.c_str()));
}

// An archive of the solid test format whose entries run over solid block
// ends: each entry is taken from its share of the blocks and coded alone.
TEST_F(ConvertJobs, SolidSourceConvertsToZip)
{
    ASSERT_EQ(engine_.GetFormats().LoadModule((kTestPlugins + L"SolidTest.dll").c_str()), 1u);
    const std::vector<Entry> entries = {Entry{L"a.txt", Text(3000), 0}, Entry{L"dir\\", {}, TestFormats::kFolder},
                                        Entry{L"dir\\b.bin", Random(5000, 2), 0}, Entry{L"empty.txt", {}, 0},
                                        Entry{L"c.bin", Random(2000, 4), 0}};
    WriteTree(kFolder + L"solid-tree", entries);
    const std::wstring source = kFolder + L"source.sld";
    // b.bin runs from the first block through the second into the third.
    const std::vector<std::uint8_t> bytes = TestFormats::MakeSolidArchive(entries, {4000, 3500});
    ASSERT_TRUE(WriteBytes(source, bytes.data(), bytes.size()));
    EXPECT_EQ(Convert({source}, {kFolder + L"conv_solid.zip"}, 0), 1u);
}

// Data that decodes but does not match its stored CRC is not passed on as
// sound: the plain conversion fails with it.
TEST_F(ConvertJobs, ConversionRefusesDataThatFailsItsChecksum)
{
    const std::wstring target = kFolder + L"conv_crc_damaged.zip";
    EXPECT_EQ(Convert({kFolder + L"crc_damaged.zip"}, {target}, 0), srnd::Result::IntegrityFailed);
    EXPECT_TRUE(DeleteFileW(target.c_str()));
}

// Damaged copies of the plain archive made by the host: a byte of
// folder/victim.txt's deflated data flipped, its stored CRC changed (its
// data decode), and the same byte flipped under the traditional cipher.
struct DamagedCase {
    const wchar_t* source;
    const wchar_t* repaired;
    const wchar_t* converted;
};
const DamagedCase kDamaged[] = {
    {L"damaged.zip", L"repaired.zip", L"repair_converted.zip"},
    {L"crc_damaged.zip", L"repaired_crc.zip", L"repair_converted_crc.zip"},
    {L"damaged_trad.zip", L"repaired_trad.zip", L"repair_converted_trad.zip"},
};

// Repair copies every other entry as stored; repair conversion codes every
// other entry again. Either drops the damaged entry alone, with the word for
// damaged data and the repair kind, and the job succeeds. The host checks
// that the results hold nothing of the dropped entry.
TEST_F(ConvertJobs, RepairAndRepairConversionDropOnlyTheDamagedEntry)
{
    for (const DamagedCase& c : kDamaged) {
        for (const bool convert : {false, true}) {
            SCOPED_TRACE(std::string(c.source, c.source + wcslen(c.source)) + (convert ? " converted" : " repaired"));
            log_.Clear();
            srnd::WorkSpace space(&engine_);
            log_.Attach(space);
            Common::FileListDevice input;
            ASSERT_TRUE(srnd::IsSuccess(OpenForRestore(space, input, kFolder + c.source)));
            EXPECT_EQ(Write(space, {kFolder + (convert ? c.converted : c.repaired)}, 0, 0, !convert), 1u);
            const auto failed = FailedItemEnds();
            ASSERT_EQ(failed.size(), 1u);
            EXPECT_EQ(std::wstring(space.GetFileList().GetAt(failed[0][0]).GetPath()), L"folder\\victim.txt");
            EXPECT_EQ(failed[0][1], static_cast<std::uint32_t>(srnd::kItemCarryOver));
            EXPECT_EQ(failed[0][2], srnd::Result::IntegrityFailed);
        }
    }
}

// An entry the caller leaves out (on the job archive's skip list before the
// job runs) gets nothing written and ends with the word for an entry skipped
// by the caller; the others are all there.
TEST_F(ConvertJobs, RepairJobsLeaveOutSkippedEntries)
{
    for (const bool convert : {false, true}) {
        SCOPED_TRACE(convert ? "repair conversion" : "repair");
        log_.Clear();
        srnd::WorkSpace space(&engine_);
        log_.Attach(space);
        Common::FileListDevice input;
        ASSERT_TRUE(srnd::IsSuccess(OpenForRestore(space, input, kFolder + L"plain.zip")));
        std::uint32_t left = 0;
        while (left < space.GetFileList().GetCount() &&
               std::wstring(space.GetFileList().GetAt(left).GetPath()) != L"readme.txt")
            ++left;
        ASSERT_LT(left, space.GetFileList().GetCount());
        const std::wstring target = kFolder + (convert ? L"skipped_converted.zip" : L"skipped_repaired.zip");
        EXPECT_EQ(Write(space, {target}, 0, 0, !convert, [&] { space.GetTargetArchive().AddSkip(left); }), 1u);
        int endsOfLeft = 0;
        for (const auto& event : EventsOf(srnd::kEventItemEnd)) {
            ASSERT_GE(event.words.size(), 3u);
            if (event.words[0] == left) {
                ++endsOfLeft;
                EXPECT_EQ(event.words[1], static_cast<std::uint32_t>(srnd::kItemCarryOver));
                EXPECT_EQ(event.words[2], srnd::Result::SkippedByCaller);
            } else {
                EXPECT_EQ(event.words[2], 1u) << event.words[0];
            }
        }
        EXPECT_EQ(endsOfLeft, 1);
    }
}

// A stop during a transfer ends the job with the stop word and leaves the
// target closed (it can be deleted at once), in repair and repair conversion.
TEST_F(ConvertJobs, RepairJobsStopOnCancel)
{
    for (const bool convert : {false, true}) {
        SCOPED_TRACE(convert ? "repair conversion" : "repair");
        int ended = 0;
        log_.answer = [&](std::uint32_t code, void*) -> ResultWord {
            if (code == srnd::kEventItemEnd)
                ++ended;
            return code == srnd::kEventProgress && ended >= 2 ? srnd::Result::Stopped : 1;
        };
        srnd::WorkSpace space(&engine_);
        log_.Attach(space);
        Common::FileListDevice input;
        ASSERT_TRUE(srnd::IsSuccess(OpenForRestore(space, input, kFolder + L"damaged.zip")));
        const std::wstring target = kFolder + L"stopped.zip";
        EXPECT_EQ(Write(space, {target}, 0, 0, !convert), srnd::Result::Stopped);
        EXPECT_TRUE(DeleteFileW(target.c_str()));
        log_.answer = nullptr;
    }
}

// Repair over damaged copies of a small archive of several methods (bytes
// flipped, runs zeroed, the file cut short, the directory hit, from a fixed
// seed): the job never crashes or hangs, and whatever it writes is checked
// by unzip on the host. The repair benchmark runs the same rounds by the
// ten thousand.
TEST_F(ConvertJobs, RepairOfMutatedArchives)
{
    constexpr std::uint32_t kRounds = 100;
    constexpr std::uint32_t kSeed = 20261214;
    // Rounds of the long run that once wrote what unzip rejects: a file
    // whose record says folder, a folder whose record gives it a size.
    constexpr std::uint32_t kOnceRejected[] = {348, 1794};
    const std::vector<char> original = ReadBytes(kFolder + L"small.zip");
    ASSERT_GT(original.size(), 1000u);
    const std::wstring folder = kFolder + L"mutations\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring source = folder + L"source.zip";
    int written = 0;
    std::vector<std::uint32_t> rounds(std::begin(kOnceRejected), std::end(kOnceRejected));
    for (std::uint32_t round = 0; round < kRounds; ++round)
        rounds.push_back(round);
    for (const std::uint32_t round : rounds) {
        const std::vector<char> bytes = RepairMutations::Mutate(original, kSeed, round);
        ASSERT_TRUE(WriteBytes(source, bytes.data(), bytes.size()));
        const std::wstring target = folder + L"r" + std::to_wstring(round) + L".zip";
        DeleteFileW(target.c_str());
        // A repair that salvaged nothing leaves no archive to check.
        if (RepairInto(source, target) != 1u)
            DeleteFileW(target.c_str());
        else
            ++written;
        log_.Clear();
    }
    DeleteFileW(source.c_str());
    EXPECT_GT(written, 0);
}

}  // namespace
