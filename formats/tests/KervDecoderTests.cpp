// The Kerv stream layer: stream header, block headers and their validity,
// stored blocks, the x86 call filter and the hand-over of input and output.
#include "platform/testing/AllocationFailure.h"

#include <gtest/gtest.h>

#include "KervTestStreams.h"
#include "formats/KervBlockEncoder.h"
#include "formats/KervX86Filter.h"

using namespace KervTest;

namespace {

// Highest byte first, as the stream's block headers have it: 10 becomes 00 00 00 0A.
void AppendBigEndian(Bytes& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// Builds the 12 bytes in front of each block. The check is passed in, not computed, so that a test
// can also give a wrong one; a valid check is `unpacked ^ packed`.
Bytes BlockHeader(uint32_t unpacked, uint32_t packed, uint32_t check)
{
    Bytes header;
    AppendBigEndian(header, unpacked);
    AppendBigEndian(header, packed);
    AppendBigEndian(header, check);
    return header;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The signature byte and the flag byte. Bit 0 of the flags turns the x86 filter on; the other bits
// have no effect.
const Bytes kPlainHeader = {'1', 0x00};
const Bytes kX86Header = {'1', 0x01};
const Bytes kEndMarker = BlockHeader(0, 0, 0);

// Twenty 'a' bytes coded as a literal and a match of distance 1.
Bytes TwentyByteCodedBlock()
{
    // The packed buffer holds 12 bytes because a coded block must be at least 8 smaller than its
    // data, here 20. The literal codes the first 'a'; the match then copies 19 more from one byte
    // back, reading bytes it has just written.
    const Bytes block(20, 'a');
    Bytes packed(12);
    KervBlockEncoder coder;
    coder.Begin(block.data(), 20, packed.data(), 12);
    coder.Literal();
    coder.Match(1, 19);
    packed.resize(coder.Finish());
    return packed;
}

// The header for coded data with its correct check. Stored blocks have equal sizes, whose
// exclusive or is 0, which is why the tests write a plain 0 as their check.
Bytes CodedHeader(const Bytes& packed, uint32_t unpacked)
{
    const uint32_t size = static_cast<uint32_t>(packed.size());
    return BlockHeader(unpacked, size, unpacked ^ size);
}

}  // namespace

TEST(KervDecoder, HeaderAndBlockSizeRules)
{
    const Bytes ten = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    const Bytes coded = TwentyByteCodedBlock();
    ASSERT_FALSE(coded.empty());
    struct Case {
        const char* name;
        Bytes stream;
        int result;
        Bytes output;
    };
    // For 10 unpacked bytes, a packed size of 10 means stored and at most 2 means coded. Sizes 4
    // and 5 lie between: their headers pass the check, and only the block is refused. Size 12
    // exceeds the data and already fails as a header. In the mismatch case the check should be 10
    // ^ 4 = 14 but is 4.
    const Case cases[] = {
        {"end marker only", Concat({kPlainHeader, kEndMarker}), KervDecoder::kEnd, {}},
        {"wrong signature", Concat({{'2', 0x00}, kEndMarker}), KervDecoder::kInvalidSignature, {}},
        {"packed larger than unpacked", Concat({kPlainHeader, BlockHeader(10, 12, 10 ^ 12), Bytes(12)}),
         KervDecoder::kInvalidHeader, {}},
        {"check mismatch", Concat({kPlainHeader, BlockHeader(10, 4, 4), Bytes(4)}), KervDecoder::kInvalidHeader, {}},
        // The header itself is valid; 4 packed bytes for 10 are in the forbidden range.
        {"valid header, forbidden size", Concat({kPlainHeader, BlockHeader(10, 4, 10 ^ 4), Bytes(4), kEndMarker}),
         KervDecoder::kInvalidBlock, {}},
        {"packed one short of stored", Concat({kPlainHeader, BlockHeader(10, 5, 10 ^ 5), Bytes(5), kEndMarker}),
         KervDecoder::kInvalidBlock, {}},
        {"stored block", Concat({kPlainHeader, BlockHeader(10, 10, 0), ten, kEndMarker}), KervDecoder::kEnd, ten},
        // All-zero packed bits decide 0 everywhere: ten literals of 0, and two
        // packed bytes is what the decoder consumes before reading past the end.
        {"coded block of zero bits", Concat({kPlainHeader, BlockHeader(10, 2, 10 ^ 2), Bytes(2), kEndMarker}),
         KervDecoder::kEnd, Bytes(10, 0)},
        {"coded block", Concat({kPlainHeader, CodedHeader(coded, 20), coded, kEndMarker}), KervDecoder::kEnd,
         Bytes(20, 'a')},
        {"zero packed size ends the stream", Concat({kPlainHeader, BlockHeader(5, 0, 5), ten}), KervDecoder::kEnd, {}},
        {"flag bits other than x86 ignored", Concat({{'1', 0xFE}, BlockHeader(10, 10, 0), ten, kEndMarker}),
         KervDecoder::kEnd, ten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodeOutcome outcome = Decode(c.stream);
        EXPECT_EQ(outcome.result, c.result);
        // For streams that fail, only the result code is compared; bytes delivered before the
        // error are not part of the rule tested here.
        if (c.result == KervDecoder::kEnd) {
            EXPECT_EQ(outcome.output, c.output);
        }
    }
}

TEST(KervDecoder, BlockTooLargeToStageIsAnErrorNeverAWait)
{
    // A staging buffer that cannot be had ends the stream with an error, so an
    // extraction loop does not keep calling for input that can never fit.
    const Bytes stream = Concat({kPlainHeader, BlockHeader(0xFFFFFFF0u, 4, 0xFFFFFFF0u ^ 4), Bytes(4)});
    // The block claims nearly 4 GiB with a matching check and an allowed packed size, so the
    // decoder gets as far as asking for memory. Refusing the request makes the outcome the same on
    // machines with plenty of memory.
    Base::Testing::FailLargeAllocations full(std::size_t(1) << 30);
    EXPECT_EQ(Decode(stream).result, KervDecoder::kNoMemory);
    // Shows that the error came from a refused allocation and not from some earlier check.
    EXPECT_GT(full.Refused(), 0u);
}

TEST(KervDecoder, InputAfterEndMarkerIsLeftUnread)
{
    // The two bytes behind the marker stand for whatever a container puts after the stream. They
    // must still be counted in `inputLeft`, so the caller can go on reading from there.
    const Bytes stream = Concat({kPlainHeader, BlockHeader(3, 3, 0), {'a', 'b', 'c'}, kEndMarker, {'x', 'y'}});
    const DecodeOutcome outcome = Decode(stream);
    EXPECT_EQ(outcome.result, KervDecoder::kEnd);
    EXPECT_EQ(outcome.output, (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(outcome.inputLeft, 2u);
}

TEST(KervDecoder, X86FilterOnDecodedBlocks)
{
    struct Case {
        const char* name;
        Bytes block;
        Bytes expected;
    };
    // Decoding subtracts the position of the E8 or E9 byte from the operand. With the call at
    // position 3, 0x10 becomes 0x0D; with the jmp at 6, 8 becomes 2. In the bit 24 case 0xFF000001
    // - 2 is 0xFEFFFFFF, whose bit 24 is 0, so the high byte becomes 00. An opcode counts only
    // when its four operand bytes lie inside the block, which is why position 1 needs a block of 6
    // bytes.
    const Case cases[] = {
        {"call operand minus its position", {0x90, 0x90, 0x90, 0xE8, 0x10, 0x00, 0x00, 0x00},
         {0x90, 0x90, 0x90, 0xE8, 0x0D, 0x00, 0x00, 0x00}},
        {"negative operand", {0x90, 0x90, 0x90, 0xE8, 0xFF, 0xFF, 0xFF, 0xFF},
         {0x90, 0x90, 0x90, 0xE8, 0xFC, 0xFF, 0xFF, 0xFF}},
        {"jmp too", {0xE9, 0x00, 0x00, 0x00, 0x00, 0x90, 0xE9, 0x08, 0x00, 0x00, 0x00},
         {0xE9, 0x00, 0x00, 0x00, 0x00, 0x90, 0xE9, 0x02, 0x00, 0x00, 0x00}},
        {"bit 24 decides the high byte", {0x90, 0x90, 0xE8, 0x01, 0x00, 0x00, 0xFF},
         {0x90, 0x90, 0xE8, 0xFF, 0xFF, 0xFF, 0x00}},
        {"5-byte block examines position 0 only", {0x90, 0xE8, 0x05, 0x00, 0x00},
         {0x90, 0xE8, 0x05, 0x00, 0x00}},
        {"6-byte block reaches position 1", {0x90, 0xE8, 0x05, 0x00, 0x00, 0x00},
         {0x90, 0xE8, 0x04, 0x00, 0x00, 0x00}},
        // High byte 0x12 is no near offset; its operand bytes are still skipped,
        // so the E8 inside it is not examined.
        {"other high byte skipped whole", {0xE8, 0xE8, 0x10, 0x00, 0x12, 0xE8, 0x10, 0x00, 0x00, 0x00},
         {0xE8, 0xE8, 0x10, 0x00, 0x12, 0xE8, 0x0B, 0x00, 0x00, 0x00}},
        {"short block untouched", {0xE8, 0x10, 0x00, 0x00}, {0xE8, 0x10, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t size = static_cast<uint32_t>(c.block.size());
        // The blocks are stored, so the output depends on the filter alone; this also shows that
        // the filter applies to stored blocks.
        const Bytes stream = Concat({kX86Header, BlockHeader(size, size, 0), c.block, kEndMarker});
        const DecodeOutcome outcome = Decode(stream);
        EXPECT_EQ(outcome.result, KervDecoder::kEnd);
        EXPECT_EQ(outcome.output, c.expected);

        // Goes the other way from the expected output, so a change to one direction of the filter
        // that is not matched in the other fails here.
        Bytes encoded = c.expected;
        NKerv::X86FilterEncode(encoded.data(), encoded.size());
        EXPECT_EQ(encoded, c.block) << "the encoder's transform is the exact inverse";
    }
}

TEST(KervDecoder, X86FilterCountsPositionsPerBlock)
{
    // The same call in two blocks: each block counts from its own first byte.
    const Bytes block = {0x90, 0xE8, 0x11, 0x00, 0x00, 0x00};
    // Both calls stand at position 1 of their block, so 0x11 becomes 0x10 twice. Counted through
    // the whole output, the second would stand at position 7 and give 0x0A.
    const Bytes stream = Concat({kX86Header, BlockHeader(6, 6, 0), block, BlockHeader(6, 6, 0), block, kEndMarker});
    const Bytes expected = {0x90, 0xE8, 0x10, 0x00, 0x00, 0x00, 0x90, 0xE8, 0x10, 0x00, 0x00, 0x00};
    EXPECT_EQ(Decode(stream).output, expected);
}

TEST(KervDecoder, PiecesOfAnySizeGiveTheSameOutput)
{
    const Bytes text = MakeText(3000, 7);
    const Bytes coded = TwentyByteCodedBlock();
    // Stored and coded blocks of several sizes, so block data and headers
    // straddle every piece boundary.
    const Bytes stream = Concat({kX86Header, CodedHeader(coded, 20), coded, BlockHeader(3000, 3000, 0), text,
                                 BlockHeader(1, 1, 0), {0xE8}, kEndMarker});
    // The stream decoded without small pieces is the reference for the rest: 20 + 3000 + 1 bytes.
    const DecodeOutcome whole = Decode(stream);
    ASSERT_EQ(whole.result, KervDecoder::kEnd);
    ASSERT_EQ(whole.output.size(), 3021u);

    // Each pair is the input piece, then the output piece. Single bytes split every header and
    // block; an output piece of 3001 is one byte more than the stored block, so it runs into the
    // next.
    const std::pair<size_t, size_t> pieces[] = {{1, 1}, {1, 1 << 20}, {1 << 20, 1}, {7, 13}, {4096, 9}, {13, 3001}};
    for (const auto& [inputPiece, outputPiece] : pieces) {
        SCOPED_TRACE(testing::Message() << "input " << inputPiece << ", output " << outputPiece);
        const DecodeOutcome outcome = Decode(stream, inputPiece, outputPiece);
        EXPECT_EQ(outcome.result, KervDecoder::kEnd);
        EXPECT_EQ(outcome.output, whole.output);
    }
}

TEST(KervDecoder, EndComesOnlyAfterTheLastByteIsDelivered)
{
    const Bytes stream = Concat({kPlainHeader, BlockHeader(4, 4, 0), {'w', 'x', 'y', 'z'}, kEndMarker});
    KervDecoder decoder;
    const uint8_t* input = stream.data();
    size_t inputLeft = stream.size();
    Bytes delivered;
    int result = KervDecoder::kOk;
    // The limit of 10 ends the loop if the decoder never reports the end.
    while (result == KervDecoder::kOk && delivered.size() < 10) {
        uint8_t byte = 0;
        uint8_t* output = &byte;
        size_t outputLeft = 1;
        result = decoder.Decode(input, inputLeft, output, outputLeft);
        // The end must arrive together with the fourth byte. If it took a fifth call, that call
        // would have nothing to deliver and would fail here.
        ASSERT_EQ(outputLeft, 0u) << "every call delivers one byte";
        delivered.push_back(byte);
    }
    EXPECT_EQ(result, KervDecoder::kEnd);
    EXPECT_EQ(delivered, (Bytes{'w', 'x', 'y', 'z'}));
}

// The extraction engine's loop: it reads the packed bytes through fixed buffers
// and takes the stream as finished once every packed byte has been taken, so
// no input may be taken while decoded bytes still wait for output space.
TEST(KervDecoder, EngineLoopThatStopsWhenInputIsUsedUpGetsEveryByte)
{
    const Bytes text = MakeText(3000, 9);
    const Bytes coded = TwentyByteCodedBlock();
    const Bytes stream = Concat({kPlainHeader, BlockHeader(3000, 3000, 0), text, CodedHeader(coded, 20), coded,
                                 BlockHeader(10, 10, 0), Bytes(10, 'z'), kEndMarker});
    Bytes expected = text;
    expected.insert(expected.end(), 20, 'a');
    expected.insert(expected.end(), 10, 'z');

    // Each pair is the input buffer, then the output buffer. An output of 2999 leaves one byte of
    // the first block waiting after the first call, while the whole stream is already on offer as
    // input.
    const std::pair<size_t, size_t> buffers[] = {{1 << 20, 1000}, {1 << 20, 7}, {64, 4}, {1, 1}, {5000, 2999}};
    for (const auto& [inputSize, outputSize] : buffers) {
        SCOPED_TRACE(testing::Message() << "input buffer " << inputSize << ", output buffer " << outputSize);
        KervDecoder decoder;
        Bytes outputBuffer(outputSize);
        Bytes delivered;
        size_t remaining = stream.size();
        const uint8_t* input = nullptr;
        size_t inputLeft = 0;
        int status = KervDecoder::kOk;
        while (status == KervDecoder::kOk) {
            // The buffer is refilled only when empty. At that point every byte handed over has
            // been taken, so the next one lies at `stream.size() - remaining`.
            if (inputLeft == 0) {
                inputLeft = std::min(inputSize, remaining);
                input = stream.data() + (stream.size() - remaining);
            }
            uint8_t* output = outputBuffer.data();
            size_t outputLeft = outputSize;
            const size_t offered = inputLeft;
            status = decoder.Decode(input, inputLeft, output, outputLeft);
            delivered.insert(delivered.end(), outputBuffer.data(), output);
            remaining -= offered - inputLeft;
            // Ends the loop whatever the decoder returned. If the decoder had taken the last input
            // while still holding decoded bytes, they would be lost here and the comparison after
            // the loop would fail.
            if (remaining == 0)
                status = KervDecoder::kEnd;
            ASSERT_LT(delivered.size(), expected.size() * 2) << "runaway";
            // A call that neither takes input nor gives output would repeat forever. Leaving with
            // kOk makes the check for kEnd below fail.
            if (status == KervDecoder::kOk && offered == inputLeft && output == outputBuffer.data())
                break;
        }
        EXPECT_EQ(status, KervDecoder::kEnd);
        EXPECT_TRUE(delivered == expected) << delivered.size() << " of " << expected.size() << " bytes delivered";
    }
}

TEST(KervDecoder, TruncatedStreamsWaitForInputAndNeverEnd)
{
    const Bytes stream = Encode(MakeText(5000, 3), {.blockSize = 2048});
    ASSERT_FALSE(stream.empty());
    // Tries every cut, from an empty stream to one that lacks only its last byte, so each header,
    // block and the end marker is broken at every place. A prefix must read as waiting for more
    // input, neither as an error nor as an end.
    for (size_t length = 0; length < stream.size(); ++length) {
        const DecodeOutcome outcome = Decode(stream.data(), length, SIZE_MAX, 1 << 14);
        ASSERT_EQ(outcome.result, KervDecoder::kOk) << "prefix of " << length << " bytes";
    }
}

TEST(KervDecoder, FreeReturnsToTheInitialState)
{
    const Bytes stream = Encode(MakeText(4000, 5), {.blockSize = 1000});
    // One decoder serves both rounds. The second begins again at the stream header, so any
    // position, flag or pending output that Free left behind would spoil its result.
    KervDecoder decoder;
    for (int round = 0; round < 2; ++round) {
        const uint8_t* input = stream.data();
        size_t inputLeft = stream.size();
        Bytes output(4000);
        uint8_t* out = output.data();
        size_t outputLeft = 100;  // too small for a block: forces the staging buffers
        int result;
        // Decode moves `out` forward, so the next step offers 100 bytes or what remains of the
        // buffer, whichever is less.
        while ((result = decoder.Decode(input, inputLeft, out, outputLeft)) == KervDecoder::kOk)
            outputLeft = std::min<size_t>(100, output.data() + output.size() - out);
        EXPECT_EQ(result, KervDecoder::kEnd);
        EXPECT_EQ(output, MakeText(4000, 5));
        decoder.Free();
    }
}
