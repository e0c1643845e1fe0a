#include "DataConverterTestSupport.h"

#include "common/EventDevice.h"
#include "engine/FromExternalDataConverter.h"
#include "engine/FromSolidDataConverter.h"
#include "engine/ToSolidDataConverter.h"
#include "platform/Checksum.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ConverterTest;
namespace Status = srnd::ConverterStatus;

namespace {

struct SolidPlan {
    const wchar_t* method;
    std::int32_t bufferMode;
    std::vector<std::size_t> entrySizes;
    std::vector<std::int64_t> blockOriginals;  // adds up to the entries' sizes
};

void PrintTo(const SolidPlan& plan, std::ostream* out)
{
    *out << std::string(plan.method, plan.method + wcslen(plan.method)) << " in " << plan.blockOriginals.size()
         << " blocks";
}

// The archive record of a solid archive: its entries (one block each, holding
// their original sizes) and the solid block plan.
void DescribeSolidArchive(ConverterBench& bench, const SolidPlan& plan, const std::vector<BlockPlan>& blocks)
{
    bench.archive.SetSolidMethod(plan.method);
    bench.archive.SetSolidParam2(5);
    bench.archive.SetSolidBufferMode(plan.bufferMode);
    for (std::size_t size : plan.entrySizes)
        bench.AddEntry(L"Store", 0, 0, {{0, static_cast<std::int64_t>(size)}});
    for (const BlockPlan& block : blocks)
        bench.archive.GetBlockList().Add(ConverterBench::MakeBlock(block));
}

class SolidRoundTrip : public testing::TestWithParam<SolidPlan> {};

}  // namespace

// Entries straddle block boundaries: ToSolid carries the rest of an entry into
// the next block and FromSolid hands it out across the same boundary.
TEST_P(SolidRoundTrip, EntriesComeBackAcrossSolidBlocks)
{
    const SolidPlan& plan = GetParam();
    std::vector<Bytes> files;
    for (std::size_t i = 0; i < plan.entrySizes.size(); ++i)
        files.push_back(MakeData(i % 2 ? DataKind::Random : DataKind::Text, plan.entrySizes[i],
                                 static_cast<std::uint32_t>(i + 1)));
    std::vector<BlockPlan> blocks;
    for (std::int64_t original : plan.blockOriginals)
        blocks.push_back({0, original, 0});

    // Compress: one ToSolid per block; the job opens each entry's file as it
    // begins it and moves on at 0x301.
    Bytes archiveBytes;
    {
        ConverterBench bench;
        DescribeSolidArchive(bench, plan, blocks);
        ItemsDevice device(files);
        Common::DeviceHelper input(&device);
        std::uint64_t carry = 0;
        std::uint32_t entry = 0;
        for (std::uint32_t block = 0; block < blocks.size(); ++block) {
            srnd::ToSolidDataConverter converter;
            ASSERT_EQ(converter.PrepareBlock(block, bench.Job(&input), carry), 1u);
            blocks[block].position = static_cast<std::int64_t>(archiveBytes.size());
            std::uint32_t handle = 0;
            ASSERT_EQ(input.Open(entry, 0, &handle), 1u);
            ASSERT_EQ(converter.BeginRead(handle, entry, 0), 1u);
            Base::ResultWord answer = 0;
            Bytes blockData;
            for (int calls = 0; calls < 100000; ++calls) {
                const std::uint8_t* chunk = nullptr;
                std::uint32_t length = 0;
                answer = converter.Read(handle, &chunk, &length, nullptr, nullptr);
                ASSERT_TRUE(Base::IsSuccess(answer)) << answer;
                archiveBytes.insert(archiveBytes.end(), chunk, chunk + length);
                if (answer == Status::SolidBlockDone)
                    break;
                if (answer == Status::BlockDone) {
                    ++entry;
                    ASSERT_LT(entry, files.size());
                    ASSERT_EQ(input.Open(entry, 0, &handle), 1u);
                    ASSERT_EQ(converter.BeginRead(handle, entry, 0), 1u);
                }
            }
            ASSERT_EQ(answer, Status::SolidBlockDone);
            blocks[block].packed = static_cast<std::int64_t>(archiveBytes.size()) - blocks[block].position;
            blocks[block].checksum = converter.GetChecksum();
            carry = converter.GetCarry();
            // The carried entry begins the next block again; one that ended
            // with the block does not.
            if (carry == 0)
                ++entry;
        }
        EXPECT_EQ(carry, 0u);
    }

    // Extract: one FromSolid per block; an entry the block ends in is begun
    // again in the next block with the saved remainder.
    ConverterBench bench;
    DescribeSolidArchive(bench, plan, blocks);
    ItemsDevice device({archiveBytes});
    Common::DeviceHelper input(&device);
    std::uint32_t handle = 0;
    ASSERT_EQ(input.Open(0, 0, &handle), 1u);
    std::vector<Bytes> extracted(files.size());
    std::uint32_t entry = 0;
    std::uint64_t carry = 0;
    for (std::uint32_t block = 0; block < blocks.size(); ++block) {
        srnd::FromSolidDataConverter converter;
        ASSERT_EQ(converter.PrepareBlock(bench.Job(&input), carry, block, handle), 1u);
        std::uint32_t crc = 0;
        ASSERT_EQ(converter.BeginRead(handle, entry, 0), 1u);
        for (int calls = 0; calls < 100000; ++calls) {
            const std::uint8_t* chunk = nullptr;
            std::uint32_t length = 0;
            const Base::ResultWord answer = converter.Read(handle, &chunk, &length, nullptr, nullptr);
            ASSERT_TRUE(Base::IsSuccess(answer)) << answer;
            extracted[entry].insert(extracted[entry].end(), chunk, chunk + length);
            crc = Base::Crc32Update(crc, chunk, length);
            if (answer == Status::SolidBlockDone) {
                carry = converter.GetSavedRemainder();
                break;
            }
            if (answer == Status::BlockDone) {
                carry = 0;
                if (++entry == files.size())
                    break;
                ASSERT_EQ(converter.BeginRead(handle, entry, 0), 1u);
            }
        }
        EXPECT_EQ(crc, blocks[block].checksum);
    }
    ASSERT_EQ(entry, files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_TRUE(extracted[i] == files[i]) << "entry " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Plans, SolidRoundTrip,
    testing::Values(
        // The middle entry straddles the boundary.
        SolidPlan{L"Deflate", 1, {100000, 250000, 50}, {200000, 150050}},
        // A boundary exactly at an entry's end, an empty entry, a one-byte entry.
        SolidPlan{L"BZ2", 1, {70000, 0, 1, 130000}, {70000, 130001}},
        // One entry over three blocks, and blocks larger than the coder's buffers.
        SolidPlan{L"LZMA", 1, {10, 2500000, 10}, {900000, 900000, 700020}},
        SolidPlan{L"Kerv", 1, {300000, 300000}, {150000, 450000}},
        // The coder works in place in the in-buffer.
        SolidPlan{L"Store", 0, {40000, 90000, 3}, {50000, 80003}},
        SolidPlan{L"Store", 1, {40000, 90000, 3}, {50000, 80003}}));

TEST(ToSolidDataConverter, UnknownSolidMethodLeavesItNotReady)
{
    ConverterBench bench;
    bench.archive.SetSolidMethod(L"Nothing");
    bench.archive.GetBlockList().Add(ConverterBench::MakeBlock({0, 10, 0}));
    srnd::ToSolidDataConverter to;
    EXPECT_EQ(to.PrepareBlock(0, bench.Job(nullptr), 0), Common::Coder::Collection::kNoSuchCoder);
    EXPECT_FALSE(to.IsReady());
    srnd::FromSolidDataConverter from;
    EXPECT_EQ(from.PrepareBlock(bench.Job(nullptr), 0, 0, 1), Common::Coder::Collection::kNoSuchCoder);
    EXPECT_FALSE(from.IsReady());
}

// An external plug-in extracting on its own thread: three writes arrive as
// three chunks and the close ends the entry.
TEST(FromExternalDataConverter, ThreeWritesAndACloseMakeOneEntry)
{
    ConverterBench bench;
    Common::EventDevice device;
    srnd::FromExternalDataConverter converter;
    ASSERT_EQ(converter.Prepare(bench.Job(nullptr), &device), 1u);

    const std::string parts[] = {"first part ", "second ", "third"};
    std::thread plugin([&] {
        Common::DeviceHelper helper(&device);
        std::uint32_t handle = 0;
        const std::uint32_t item = 0;
        helper.Create(L"entry.txt", 0, &handle, &item);
        for (const std::string& part : parts) {
            std::uint32_t done = 0;
            helper.Write(7, part.data(), static_cast<std::uint32_t>(part.size()), &done);
        }
        helper.Close(7);
        helper.Close(0xFFFFFFFFu);
    });

    std::vector<Base::ResultWord> answers;
    std::string received;
    std::vector<std::uint32_t> lengths;
    for (int i = 0; i < 6; ++i) {
        const std::uint8_t* chunk = nullptr;
        std::uint32_t length = 0;
        answers.push_back(converter.Read(0, &chunk, &length, nullptr, nullptr));
        if (length) {
            received.append(reinterpret_cast<const char*>(chunk), length);
            lengths.push_back(length);
        }
    }
    device.NextRequest(0);
    plugin.join();
    EXPECT_EQ(answers, (std::vector<Base::ResultWord>{Status::Chunk, Status::Chunk, Status::Chunk, Status::Chunk,
                                                      Status::BlockDone, Status::InvalidClose}));
    EXPECT_EQ(received, "first part second third");
    EXPECT_EQ(lengths, (std::vector<std::uint32_t>{11, 7, 5}));
    EXPECT_EQ(converter.EndEntry(), 1u);
}
