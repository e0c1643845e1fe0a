#pragma once

// Behaviour every coder library shares, run against one library per test
// program: INSTANTIATE_TEST_SUITE_P(<Name>, CoderContract, testing::Values(CoderParam{...})).

#include "plugins/coders/tests/CoderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace CoderTest {

struct CoderParam {
    const char* name;
    // The format checks its data (bzip2 and Kerv): every damaged stream fails.
    // Without a check a flipped byte may still decode to a stream of the right
    // length, which the entry's CRC then catches.
    bool checksData;
    // The library that holds the coder, when its title is not the coder's name.
    const char* library = nullptr;
};

inline void PrintTo(const CoderParam& param, std::ostream* out) { *out << param.name; }

class CoderContract : public testing::TestWithParam<CoderParam> {
protected:
    CoderContract() : coder_(GetParam().library ? GetParam().library : GetParam().name, GetParam().name) {}

    LoadedCoder coder_;
};

TEST_P(CoderContract, LoadsFromTheCodersFolderUnderItsName)
{
    ASSERT_EQ(coder_.LoadAnswer(), 1u);
    const std::int32_t index = coder_.Collection().FindByName(WideName(GetParam().name).c_str());
    EXPECT_GT(index, 0);  // the store coder is 0
    Common::Coder::Object first;
    Common::Coder::Object second;
    ASSERT_EQ(coder_.NewInstance(first), 1u);
    ASSERT_EQ(coder_.NewInstance(second), 1u);
    EXPECT_NE(first.GetInstance(), second.GetInstance());
    EXPECT_STREQ(first.GetCoderInfo().GetName(), WideName(GetParam().name).c_str());
    EXPECT_NE(first.GetCoderInfo().GetDescription(), nullptr);
}

TEST_P(CoderContract, RoundTripsEveryKindAndSizeThroughRoomsOfAnySize)
{
    const struct {
        DataKind kind;
        std::size_t size;
        Chunking compress;
        Chunking uncompress;
    } cases[] = {
        {DataKind::Text, 0, {}, {}},
        {DataKind::Random, 0, {0, 1}, {0, 1}},
        {DataKind::Text, 1, {}, {}},
        {DataKind::Random, 1, {1, 1}, {1, 1}},
        {DataKind::Text, 65536, {}, {}},
        {DataKind::Text, 65536, {1000, 7}, {7, 1000}},
        {DataKind::Random, 65536, {}, {}},
        {DataKind::Random, 65536, {65536, 65536}, {65536, 65536}},
        {DataKind::Random, 65536, {4096, 100}, {3000, 4096}},
        {DataKind::Zeros, 65536, {}, {1, 1}},
        {DataKind::Text, 1 << 20, {}, {}},
        {DataKind::Random, 1 << 20, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << ", size " << c.size
                                        << ", compress " << c.compress.inputBlock << "/" << c.compress.room
                                        << ", uncompress " << c.uncompress.inputBlock << "/" << c.uncompress.room);
        const Bytes data = MakeData(c.kind, c.size);
        const RunResult packed = coder_.Compress(data, 0, c.compress);
        ASSERT_EQ(packed.answer, 769u);
        ASSERT_FALSE(packed.output.empty());  // even an empty stream has its end
        const RunResult unpacked = coder_.Uncompress(packed.output, data.size(), c.uncompress);
        ASSERT_EQ(unpacked.answer, 769u);
        EXPECT_TRUE(unpacked.output == data);
    }
}

TEST_P(CoderContract, EveryLevelMakesAStreamTheDecoderReads)
{
    const Bytes data = MakeData(DataKind::Text, 100000, 7);
    std::size_t fastest = 0;
    std::size_t best = 0;
    for (int level = 0; level <= 9; ++level) {
        SCOPED_TRACE(level);
        const RunResult packed = coder_.Compress(data, level);
        ASSERT_EQ(packed.answer, 769u);
        EXPECT_LT(packed.output.size(), data.size() / 2);
        const RunResult unpacked = coder_.Uncompress(packed.output, data.size());
        ASSERT_EQ(unpacked.answer, 769u);
        EXPECT_TRUE(unpacked.output == data);
        if (level == 1)
            fastest = packed.output.size();
        if (level == 9)
            best = packed.output.size();
    }
    EXPECT_LE(best, fastest);
}

// A block that decodes to much more than one output room (2 MiB of zeros
// packs into a few kilobytes): the decoder drains everything it holds before
// it says the input is used up, in rooms small and large.
TEST_P(CoderContract, DrainsEverythingTheLibraryHoldsBeforeTheInputCountsAsUsedUp)
{
    const Bytes data = MakeData(DataKind::Zeros, 2 << 20);
    const RunResult packed = coder_.Compress(data);
    ASSERT_EQ(packed.answer, 769u);
    ASSERT_LT(packed.output.size(), data.size() / 100);
    for (std::uint32_t room : {4096u, 65536u}) {
        SCOPED_TRACE(room);
        // The whole stream in one input block.
        const RunResult unpacked = coder_.Uncompress(packed.output, data.size(), {1u << 30, room});
        ASSERT_EQ(unpacked.answer, 769u);
        EXPECT_EQ(unpacked.output.size(), data.size());
        EXPECT_GE(unpacked.calls, data.size() / room);
    }
    // Compression drains the same way into rooms smaller than its output.
    const Bytes random = MakeData(DataKind::Random, 1 << 20);
    const RunResult small = coder_.Compress(random, 0, {1 << 20, 512});
    ASSERT_EQ(small.answer, 769u);
    EXPECT_TRUE(coder_.Uncompress(small.output, random.size()).output == random);
}

TEST_P(CoderContract, TruncatedStreamsFailWhateverTheHostKnowsOfTheSizes)
{
    const Bytes data = MakeData(DataKind::Text, 200000, 3);
    const Bytes packed = coder_.Compress(data).output;
    ASSERT_GT(packed.size(), 16u);
    for (std::size_t keep : {std::size_t{0}, std::size_t{1}, std::size_t{5}, packed.size() / 2, packed.size() - 1}) {
        SCOPED_TRACE(keep);
        const Bytes cut(packed.begin(), packed.begin() + keep);
        // Sizes announced: the failure comes from the buffer call that uses the
        // last byte; packed size unknown: from the final call at the latest.
        const RunResult announced = coder_.Uncompress(cut, data.size());
        EXPECT_FALSE(Base::IsSuccess(announced.answer)) << announced.answer;
        // No input and no sizes is an empty block; any input and no sizes must
        // come to an end.
        if (keep) {
            const RunResult unknown = coder_.Uncompress(cut, ~std::uint64_t{0}, {}, 0);
            EXPECT_FALSE(Base::IsSuccess(unknown.answer)) << unknown.answer;
        }
    }
}

// A fixed-seed table of single-byte changes. None may end in success with
// output of another length, none may loop; coders whose format checks its
// data fail on every one.
TEST_P(CoderContract, DamagedStreamsFailPromptlyAndNeverEndShort)
{
    const Bytes data = MakeData(DataKind::Text, 100000, 5);
    const Bytes packed = coder_.Compress(data).output;
    std::mt19937 random(20261214);
    int failed = 0;
    constexpr int kFlips = 40;
    for (int i = 0; i < kFlips; ++i) {
        Bytes damaged = packed;
        const std::size_t at = random() % damaged.size();
        const std::uint8_t mask = static_cast<std::uint8_t>(1u + random() % 255u);
        damaged[at] ^= mask;
        SCOPED_TRACE(testing::Message() << "byte " << at << " ^ " << int(mask));
        for (std::uint64_t announcedPacked : {std::uint64_t{damaged.size()}, std::uint64_t{0}}) {
            const std::uint64_t original = announcedPacked ? data.size() : ~std::uint64_t{0};
            const RunResult result = coder_.Uncompress(damaged, original, {4096, 65536}, announcedPacked);
            if (Base::IsSuccess(result.answer)) {
                EXPECT_FALSE(GetParam().checksData);
                if (announcedPacked) {
                    EXPECT_EQ(result.output.size(), data.size());
                }
            } else if (announcedPacked) {
                ++failed;
            }
            // Promptly: never more calls than a room per input block and output room.
            EXPECT_LE(result.calls, damaged.size() / 4096 + data.size() / 65536 + 4);
        }
    }
    EXPECT_GT(failed, kFlips / 2);
}

TEST_P(CoderContract, BytesAfterTheEndOfTheStreamAreDamage)
{
    const Bytes data = MakeData(DataKind::Text, 5000, 9);
    Bytes packed = coder_.Compress(data).output;
    packed.push_back(0x55);
    packed.push_back(0xAA);
    EXPECT_FALSE(Base::IsSuccess(coder_.Uncompress(packed, data.size()).answer));
}

TEST_P(CoderContract, CallsOutOfOrderAndBadRoomsAreRefused)
{
    Common::Coder::Object object;
    ASSERT_EQ(coder_.NewInstance(object), 1u);
    Common::Coder::LinkerIntf& linker = *object.GetCoderLinker();
    const Common::InstanceHandle instance = object.GetInstance();
    std::uint8_t room[64];
    std::uint32_t produced = 99;
    EXPECT_EQ(linker.CompressBuffer(instance, room, sizeof room, &produced), 3584u);
    EXPECT_EQ(linker.UncompressBuffer(instance, room, sizeof room, &produced), 3584u);

    Common::Helper::CompressOption option;
    option.Create();
    CoderBufferBlock sizes{0, 0, 0, 16};
    ASSERT_EQ(linker.InitCompress(instance, option.GetRaw(), &sizes), 1u);
    EXPECT_GE(sizes.inBufferSize, 256u * 1024);
    EXPECT_GE(sizes.outBufferSize, 256u * 1024);
    EXPECT_EQ(sizes.readSize, sizes.inBufferSize);
    Bytes input = MakeData(DataKind::Text, 16);
    ASSERT_EQ(linker.PrepareCompressBuffer(instance, input.data(), 16), 1u);
    EXPECT_EQ(linker.CompressBuffer(instance, room, 0, &produced), 512u);
    EXPECT_EQ(linker.CompressBuffer(instance, nullptr, 64, &produced), 512u);
    // Output over input not yet read would destroy it.
    EXPECT_EQ(linker.CompressBuffer(instance, input.data(), 16, &produced), 512u);
    EXPECT_EQ(linker.FinalCompress(instance), 769u);
    EXPECT_EQ(linker.FinalCompress(instance), 3584u);
}

}  // namespace CoderTest
