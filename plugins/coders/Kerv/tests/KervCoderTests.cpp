/*
 * Runs the shared contract suite on the Kerv coder and checks that its streams from levels 1, 5
 * and 9 decode to the same bytes with KervDecoder alone.
 */
#include "plugins/coders/tests/CoderContractSuite.h"

#include "formats/KervDecoder.h"

using namespace CoderTest;

INSTANTIATE_TEST_SUITE_P(Kerv, CoderContract, testing::Values(CoderParam{"Kerv", true}));

// The coder's streams are the ones Kestrix reads: its decoder, called
// directly, gives back the data.
TEST(KervCoder, StreamsDecodeWithKestrixsOwnDecoder)
{
    LoadedCoder coder("Kerv");
    const Bytes data = MakeData(DataKind::Text, 1 << 20, 8);
    for (int level : {1, 5, 9}) {
        SCOPED_TRACE(level);
        const RunResult packed = coder.Compress(data, level);
        ASSERT_EQ(packed.answer, 769u);
        KervDecoder decoder;
        // One spare byte lets output that is too long show as a wrong size.
        Bytes output(data.size() + 1);
        const std::uint8_t* in = packed.output.data();
        std::size_t inLeft = packed.output.size();
        std::uint8_t* out = output.data();
        std::size_t outLeft = output.size();
        int code = KervDecoder::kOk;
        // The step limit turns a decoder that stops advancing into a failed test instead of a
        // hang.
        for (int step = 0; step < 1000 && code == KervDecoder::kOk; ++step)
            code = decoder.Decode(in, inLeft, out, outLeft);
        ASSERT_EQ(code, KervDecoder::kEnd);
        output.resize(output.size() - outLeft);
        EXPECT_TRUE(output == data);
    }
}
