#include "plugins/coders/tests/CoderContractSuite.h"

using namespace CoderTest;

INSTANTIATE_TEST_SUITE_P(LZMA, CoderContract, testing::Values(CoderParam{"LZMA", false}));

namespace {

class LZMAInterop : public testing::Test {
protected:
    LoadedCoder coder_{"LZMA"};
};

}  // namespace

// The payload of a .lzma file, its properties and data without the 8-byte size
// field, is the coder's stream. xz-utils ends it with the end marker.
TEST_F(LZMAInterop, ReadsThePayloadLzmaWrote)
{
    const Bytes sample = ReadWholeFile(InteropPath(L"made\\sample.bin"));
    const Bytes packed = ReadWholeFile(InteropPath(L"made\\sample.lzma-payload"));
    ASSERT_GT(packed.size(), 5u);
    for (Chunking chunking : {Chunking{}, Chunking{3, 1000}}) {
        const RunResult result = coder_.Uncompress(packed, sample.size(), chunking);
        ASSERT_EQ(result.answer, 769u);
        EXPECT_TRUE(result.output == sample);
        const RunResult unknown = coder_.Uncompress(packed, ~std::uint64_t{0}, chunking, 0);
        ASSERT_EQ(unknown.answer, 769u);
        EXPECT_TRUE(unknown.output == sample);
    }
}

TEST_F(LZMAInterop, WritesAPayloadForLzma)
{
    const Bytes sample = ReadWholeFile(InteropPath(L"made\\sample.bin"));
    const RunResult result = coder_.Compress(sample, 7, {50000, 4096});
    ASSERT_EQ(result.answer, 769u);
    ASSERT_TRUE(WriteWholeFile(InteropPath(L"written\\sample.lzma-payload"), result.output));
}

// The stream starts with the properties of the level and an end marker closes
// it, so a reader that knows no size still finds the end.
TEST(LZMACoder, StreamsCarryTheirPropertiesAndEndMarker)
{
    LoadedCoder coder("LZMA");
    const Bytes data = MakeData(DataKind::Text, 100000, 4);
    const RunResult packed = coder.Compress(data, 5);
    ASSERT_EQ(packed.answer, 769u);
    ASSERT_GT(packed.output.size(), 5u);
    EXPECT_EQ(packed.output[0], 0x5D);  // lc 3, lp 0, pb 2
    const RunResult unknown = coder.Uncompress(packed.output, ~std::uint64_t{0}, {}, 0);
    ASSERT_EQ(unknown.answer, 769u);
    EXPECT_TRUE(unknown.output == data);
}

// A format's 4 bytes given as parameter 1 lead the stream, in front of the
// properties, and are stepped over again when decoding: formats that keep
// such a prefix inside a cipher cannot write or skip it themselves.
TEST(LZMACoder, APrefixGivenAsParameterOneLeadsTheStream)
{
    LoadedCoder coder("LZMA");
    const Bytes data = MakeData(DataKind::Text, 50000, 5);
    coder.SetParam1(0x5A4C4B4D);  // "MKLZ"
    const RunResult packed = coder.Compress(data, 5);
    ASSERT_EQ(packed.answer, 769u);
    ASSERT_GT(packed.output.size(), 9u);
    EXPECT_EQ(std::string(packed.output.begin(), packed.output.begin() + 4), "MKLZ");
    EXPECT_EQ(packed.output[4], 0x5D);
    const RunResult back = coder.Uncompress(packed.output, data.size());
    ASSERT_EQ(back.answer, 769u);
    EXPECT_TRUE(back.output == data);
    coder.SetParam1(0);
    const RunResult plain = coder.Uncompress(Bytes(packed.output.begin() + 4, packed.output.end()), data.size());
    ASSERT_EQ(plain.answer, 769u);
    EXPECT_TRUE(plain.output == data);
}

// A run given up halfway (the host stops after some input) leaves the encoder's
// fiber cleanly, and the instance serves the next run.
TEST(LZMACoder, ARunGivenUpHalfwayLeavesTheInstanceReusable)
{
    LoadedCoder coder("LZMA");
    Common::Coder::Object object;
    ASSERT_EQ(coder.NewInstance(object), 1u);
    Common::Coder::LinkerIntf& linker = *object.GetCoderLinker();
    const Common::InstanceHandle instance = object.GetInstance();
    Common::Helper::CompressOption option;
    option.Create();
    const Bytes data = MakeData(DataKind::Random, 3 << 20);
    Bytes room(4096);
    for (int run = 0; run < 3; ++run) {
        CoderBufferBlock sizes{0, 0, 0, data.size()};
        ASSERT_EQ(linker.InitCompress(instance, option.GetRaw(), &sizes), 1u);
        ASSERT_EQ(linker.PrepareCompressBuffer(instance, data.data(), 2 << 20), 1u);
        std::uint32_t produced = 0;
        EXPECT_EQ(linker.CompressBuffer(instance, room.data(), 4096, &produced), 1u);
        EXPECT_EQ(produced, 4096u);
        EXPECT_EQ(linker.FinalCompress(instance), 769u);
    }
}
