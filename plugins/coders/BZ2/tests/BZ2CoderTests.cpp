#include "plugins/coders/tests/CoderContractSuite.h"

using namespace CoderTest;

INSTANTIATE_TEST_SUITE_P(BZ2, CoderContract, testing::Values(CoderParam{"BZ2", true}));

namespace {

class BZ2Interop : public testing::Test {
protected:
    LoadedCoder coder_{"BZ2"};
};

}  // namespace

TEST_F(BZ2Interop, ReadsWhatBzip2WroteIncludingJoinedMembers)
{
    const struct {
        const wchar_t* packed;
        const wchar_t* original;
    } files[] = {{L"made\\sample.bz2", L"made\\sample.bin"}, {L"made\\multi.bz2", L"made\\multi.bin"}};
    for (const auto& file : files) {
        const Bytes original = ReadWholeFile(InteropPath(file.original));
        const Bytes packed = ReadWholeFile(InteropPath(file.packed));
        ASSERT_FALSE(packed.empty());
        // Cut so that a member boundary falls inside, at the end of, and
        // between input blocks.
        for (Chunking chunking : {Chunking{}, Chunking{1000, 4096}, Chunking{1, 65536}}) {
            SCOPED_TRACE(chunking.inputBlock);
            const RunResult result = coder_.Uncompress(packed, original.size(), chunking);
            ASSERT_EQ(result.answer, 769u);
            EXPECT_TRUE(result.output == original);
            // Without the sizes the members still all come out.
            const RunResult unknown = coder_.Uncompress(packed, ~std::uint64_t{0}, chunking, 0);
            ASSERT_EQ(unknown.answer, 769u);
            EXPECT_TRUE(unknown.output == original);
        }
    }
}

TEST_F(BZ2Interop, WritesAStreamForBzip2)
{
    const Bytes sample = ReadWholeFile(InteropPath(L"made\\sample.bin"));
    const RunResult result = coder_.Compress(sample, 1, {50000, 4096});
    ASSERT_EQ(result.answer, 769u);
    ASSERT_TRUE(WriteWholeFile(InteropPath(L"written\\sample.bz2"), result.output));
}

// A member that ends where the block's packed bytes end, followed by nothing,
// is a complete stream; a second member cut short is not.
TEST(BZ2Coder, AJoinedMemberCutShortFails)
{
    LoadedCoder coder("BZ2");
    const Bytes first = MakeData(DataKind::Text, 30000, 1);
    const Bytes second = MakeData(DataKind::Random, 20000, 2);
    Bytes joined = coder.Compress(first).output;
    const std::size_t firstSize = joined.size();
    const Bytes more = coder.Compress(second).output;
    joined.insert(joined.end(), more.begin(), more.end());
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_TRUE(coder.Uncompress(joined, both.size()).output == both);
    joined.resize(firstSize + more.size() / 2);
    EXPECT_FALSE(Base::IsSuccess(coder.Uncompress(joined, both.size()).answer));
    EXPECT_FALSE(Base::IsSuccess(coder.Uncompress(joined, ~std::uint64_t{0}, {}, 0).answer));
}
