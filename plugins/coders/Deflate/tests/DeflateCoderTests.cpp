/*
 * Checks the "Deflate" coder as a loaded library, in three ways: the contract suite shared by
 * coders, an exchange of raw streams through files, and a byte comparison with zlib called
 * directly. The file tests read from the "made" folder and write to "written", so both must be
 * there before the run.
 */
#include "plugins/coders/tests/CoderContractSuite.h"

#include <zlib.h>

using namespace CoderTest;

INSTANTIATE_TEST_SUITE_P(Deflate, CoderContract, testing::Values(CoderParam{"Deflate", false}));

namespace {

class DeflateInterop : public testing::Test {
protected:
    // The test framework builds a new fixture for each test, so no coder state carries over from
    // one to the next.
    LoadedCoder coder_{"Deflate"};
};

}  // namespace

// gzip's payload is a raw Deflate stream: the coder reads it in any cut.
TEST_F(DeflateInterop, ReadsTheRawStreamGzipWrote)
{
    const Bytes sample = ReadWholeFile(InteropPath(L"made\\sample.bin"));
    const Bytes packed = ReadWholeFile(InteropPath(L"made\\sample.deflate"));
    ASSERT_FALSE(packed.empty());
    // The second cut uses small uneven sizes, so that block edges fall at odd places in the
    // stream.
    for (Chunking chunking : {Chunking{}, Chunking{1000, 333}}) {
        const RunResult result = coder_.Uncompress(packed, sample.size(), chunking);
        ASSERT_EQ(result.answer, 769u);
        EXPECT_TRUE(result.output == sample);
    }
}

TEST_F(DeflateInterop, WritesARawStreamForGzip)
{
    const Bytes sample = ReadWholeFile(InteropPath(L"made\\sample.bin"));
    const RunResult result = coder_.Compress(sample, 9, {50000, 4096});
    ASSERT_EQ(result.answer, 769u);
    // Nothing here reads this file back; the test only proves that it could be made and written.
    ASSERT_TRUE(WriteWholeFile(InteropPath(L"written\\sample.deflate"), result.output));
}

// The same stream the library makes when called directly: the contract adds
// nothing to and takes nothing from zlib's raw Deflate.
TEST(DeflateCoder, MakesTheStreamZlibMakesDirectly)
{
    const Bytes data = MakeData(DataKind::Text, 200000, 11);
    LoadedCoder coder("Deflate");
    for (int level : {1, 6, 9}) {
        SCOPED_TRACE(level);
        z_stream stream{};
        ASSERT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        // deflateBound gives the worst-case size for this stream's settings, which is why a single
        // Z_FINISH call must reach Z_STREAM_END.
        Bytes direct(deflateBound(&stream, data.size()));
        stream.next_in = const_cast<Bytef*>(data.data());
        stream.avail_in = static_cast<uInt>(data.size());
        stream.next_out = direct.data();
        stream.avail_out = static_cast<uInt>(direct.size());
        ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
        direct.resize(stream.total_out);
        deflateEnd(&stream);
        // Small chunks against one whole call: the bytes must not depend on how input and output
        // are cut.
        EXPECT_TRUE(coder.Compress(data, level, {7000, 999}).output == direct);
    }
}
