// Coded Kerv blocks: the decoder retraces scripted operations of the block
// encoder, rejects invalid matches and wrong packed sizes, and survives damage.
#include <gtest/gtest.h>

#include <functional>

#include "KervTestStreams.h"
#include "formats/KervBlockEncoder.h"
#include "formats/KervModel.h"

using namespace KervTest;
using namespace NKerv;

namespace {

using Script = std::function<void(KervBlockEncoder&)>;

// Codes a script over `expected` (the bytes the literals take) into a block.
Bytes CodeBlock(const Bytes& expected, const Script& script)
{
    Bytes packed(expected.size());
    KervBlockEncoder coder;
    coder.Begin(expected.data(), static_cast<uint32_t>(expected.size()), packed.data(),
                static_cast<uint32_t>(packed.size()));
    script(coder);
    packed.resize(coder.Finish());
    return packed;
}

int DecodeBlock(const Bytes& packed, Bytes& output)
{
    KervDecoder decoder;
    return decoder.DecodeBlock(packed.data(), static_cast<uint32_t>(packed.size()), output.data(),
                               static_cast<uint32_t>(output.size()));
}

Bytes FromText(const char* text)
{
    return Bytes(text, text + std::char_traits<char>::length(text));
}

// A coded block must be at least 8 bytes smaller than its data, so short
// scripts end in a cheap run of their last byte.
constexpr uint32_t kTail = 64;

Bytes WithTail(Bytes bytes)
{
    bytes.insert(bytes.end(), kTail, bytes.back());
    return bytes;
}

Script WithTail(Script script)
{
    return [script](KervBlockEncoder& c) {
        script(c);
        c.Match(1, kTail);
    };
}

void Literals(KervBlockEncoder& coder, int count)
{
    while (count-- > 0)
        coder.Literal();
}

}  // namespace

TEST(KervBlockDecoder, SlotTables)
{
    const std::pair<uint32_t, uint32_t> distanceRows[] = {{0, 1}, {19, 20}, {20, 21}, {24, 29},
                                                          {36, 141}, {64, 16397}, {100, 8388621}, {127, 939524109}};
    for (const auto& [slot, base] : distanceRows)
        EXPECT_EQ(kDistanceSlots.base[slot], base) << "distance slot " << slot;
    EXPECT_EQ(kDistanceSlots.extra[20], 1);
    EXPECT_EQ(kDistanceSlots.extra[127], 27);
    EXPECT_EQ(kDistanceSlots.base[127] + (1u << 27) - 1, kMaxDistance);

    const std::pair<uint32_t, uint32_t> lengthRows[] = {{0, 2}, {39, 41}, {40, 42}, {48, 58},
                                                        {64, 154}, {96, 2074}, {120, 16410}, {127, 30746}};
    for (const auto& [slot, base] : lengthRows)
        EXPECT_EQ(kLengthSlots.base[slot], base) << "length slot " << slot;
    EXPECT_EQ(kLengthSlots.extra[40], 1);
    EXPECT_EQ(kLengthSlots.extra[127], 11);
    EXPECT_EQ(kLengthSlots.base[127] + (1u << 11) - 1, kMaxMatchLength);

    // The slot lookups agree with the tables at both ends of every slot.
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        const uint32_t lastDistance = kDistanceSlots.base[slot] + (1u << kDistanceSlots.extra[slot]) - 1;
        EXPECT_EQ(DistanceSlot(kDistanceSlots.base[slot]), slot);
        EXPECT_EQ(DistanceSlot(lastDistance), slot);
        const uint32_t lastLength = kLengthSlots.base[slot] + (1u << kLengthSlots.extra[slot]) - 1;
        EXPECT_EQ(LengthSlot(kLengthSlots.base[slot]), slot);
        EXPECT_EQ(LengthSlot(lastLength), slot);
    }
    EXPECT_EQ(DistanceSlot(17), 16u);
    EXPECT_EQ(DistanceSlot(kMaxDistance), 127u);
}

TEST(KervBlockDecoder, ScriptedOperations)
{
    Bytes aLong(40, 'a');
    Bytes twentyTwo = FromText("0123456789abcdefghijklmnopqrstuv");
    twentyTwo.insert(twentyTwo.end(), twentyTwo.begin() + 11, twentyTwo.begin() + 13);  // distance 21
    twentyTwo.insert(twentyTwo.end(), twentyTwo.begin() + 12, twentyTwo.begin() + 14);  // distance 22
    Bytes longMatches = MakeRandom(50, 9);
    longMatches.insert(longMatches.end(), longMatches.begin(), longMatches.begin() + 42);
    longMatches.insert(longMatches.end(), longMatches.begin() + 3, longMatches.begin() + 46);

    struct Case {
        const char* name;
        Bytes expected;
        Script script;
    };
    const Case cases[] = {
        {"literal then distance 1 over the rest", aLong, [](KervBlockEncoder& c) { c.Literal(); c.Match(1, 39); }},
        // At position 1 the untouched entry 0 repeats 2 bytes from the block start.
        {"repeat of an untouched entry", FromText("aaabcdefgh" "aaabcde"),
         [](KervBlockEncoder& c) { c.Literal(); c.Repeat(0); Literals(c, 7); c.Repeat(5); }},
        {"untouched entry from the index tree", FromText("abcdefghijklmnopqrstu" "abcdefghijklm"),
         [](KervBlockEncoder& c) { Literals(c, 21); c.Repeat(11); }},
        // A repeat copies what the match wrote, from a distance that has grown.
        {"repeating the same entry twice", FromText("xyzxyzqxyzrxyz"),
         [](KervBlockEncoder& c) { Literals(c, 3); c.Match(3, 3); c.Literal(); c.Repeat(0); c.Literal(); c.Repeat(0); }},
        {"distances from the untouched cache", FromText("abababbbbbbb"),
         [](KervBlockEncoder& c) { Literals(c, 2); c.Match(2, 4); c.Match(1, 6); }},
        {"extra bits of distance slot 20", twentyTwo,
         [](KervBlockEncoder& c) { Literals(c, 32); c.Match(21, 2); c.Match(22, 2); }},
        {"extra bits of length slot 40", longMatches,
         [](KervBlockEncoder& c) { Literals(c, 50); c.Match(50, 42); c.Match(89, 43); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes expected = WithTail(c.expected);
        const Bytes packed = CodeBlock(expected, WithTail(c.script));
        ASSERT_FALSE(packed.empty());
        Bytes output(expected.size());
        EXPECT_EQ(DecodeBlock(packed, output), KervDecoder::kOk);
        EXPECT_EQ(output, expected);
    }
}

TEST(KervBlockDecoder, LargestDistanceDecodesAndIsRejected)
{
    // The largest distance (slot 127, 27 extra bits) decodes through the raw
    // path and the last length context, then fails the match check.
    const Bytes expected(20, 'q');
    const Bytes packed = CodeBlock(expected, [](KervBlockEncoder& c) { c.Literal(); c.Match(kMaxDistance, 19); });
    Bytes output(20);
    EXPECT_EQ(DecodeBlock(packed, output), KervDecoder::kInvalidBlock);
    EXPECT_EQ(DistanceSlot(kMaxDistance), 127u);
}

TEST(KervBlockDecoder, InvalidMatchesAndSizes)
{
    const Bytes zeros(40, 0);
    struct Case {
        const char* name;
        Script script;
    };
    const Case cases[] = {
        {"distance beyond the output", [](KervBlockEncoder& c) { Literals(c, 3); c.Match(4, 2); c.Match(1, 35); }},
        {"match past the block end", [](KervBlockEncoder& c) { Literals(c, 5); c.Match(1, 36); }},
        // Entry k holds k + 2 bytes: at position 38 entry 1 needs 3 of the 2 left.
        {"repeat past the block end", [](KervBlockEncoder& c) { Literals(c, 38); c.Repeat(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes packed = CodeBlock(zeros, c.script);
        ASSERT_FALSE(packed.empty());
        Bytes output(zeros.size());
        EXPECT_EQ(DecodeBlock(packed, output), KervDecoder::kInvalidBlock);
    }
}

TEST(KervBlockDecoder, PackedSizeMustBeConsumedExactly)
{
    const Bytes text = MakeText(400, 11);
    const Bytes packed = CodeBlock(text, [](KervBlockEncoder& c) { Literals(c, 400); });
    ASSERT_LE(packed.size() + 8, text.size());
    Bytes output(text.size());
    ASSERT_EQ(DecodeBlock(packed, output), KervDecoder::kOk);
    EXPECT_EQ(output, text);

    // The decoder reads 32 bits ahead, so zero bytes within that reach count as
    // consumed; packed data reaching further than the decoder read are refused.
    Bytes longer = packed;
    longer.resize(packed.size() + 8, 0);
    EXPECT_EQ(DecodeBlock(longer, output), KervDecoder::kInvalidBlock);
}

// Text, runs and code-like bytes in coded blocks of 2 KiB; 10,000 single-byte
// corruptions of their packed data, in five runs of 2,000 with seeds of their
// own so that ctest spreads them, must end in a result, never a crash or a
// hang, and nearly all must be caught by the block checks.
class KervDamagedBlocks : public testing::TestWithParam<uint32_t> {};

TEST_P(KervDamagedBlocks, FailCleanly)
{
    Bytes data = MakeText(3000, 21);
    const Bytes runs = MakeRuns(1500, 22);
    data.insert(data.end(), runs.begin(), runs.end());
    for (uint32_t i = 0; i < 300; ++i) {
        const uint8_t call[] = {0xE8, static_cast<uint8_t>(i * 7), 0x10, 0x00, 0x00, 0x8B, 0x45, 0xFC};
        data.insert(data.end(), call, call + sizeof(call));
    }
    const Bytes stream = Encode(data, {.blockSize = 2048, .x86Filter = true});
    ASSERT_EQ(Decode(stream).output, data);

    // Packed data of the coded blocks: everything but the stream and block headers.
    std::vector<size_t> packedBytes;
    for (size_t offset = kStreamHeaderSize; offset + kBlockHeaderSize <= stream.size();) {
        const uint32_t unpacked = static_cast<uint32_t>(stream[offset]) << 24 | stream[offset + 1] << 16 |
                                  stream[offset + 2] << 8 | stream[offset + 3];
        const uint32_t packed = static_cast<uint32_t>(stream[offset + 4]) << 24 | stream[offset + 5] << 16 |
                                stream[offset + 6] << 8 | stream[offset + 7];
        offset += kBlockHeaderSize;
        if (unpacked == 0)
            break;
        ASSERT_NE(packed, unpacked) << "the data must code, not store";
        for (uint32_t i = 0; i < packed; ++i)
            packedBytes.push_back(offset + i);
        offset += packed;
    }
    ASSERT_GT(packedBytes.size(), 1000u);

    Random random(0x4B657276 + GetParam());
    int rejected = 0;
    Bytes damaged = stream;
    for (int trial = 0; trial < 2000; ++trial) {
        const size_t at = packedBytes[random.Below(static_cast<uint32_t>(packedBytes.size()))];
        const uint8_t flip = static_cast<uint8_t>(1 + random.Below(255));
        damaged[at] ^= flip;
        const DecodeOutcome outcome = Decode(damaged, SIZE_MAX, 1 << 14);
        damaged[at] ^= flip;
        ASSERT_TRUE(outcome.result == KervDecoder::kInvalidBlock || outcome.result == KervDecoder::kEnd)
            << "trial " << trial << " gave " << outcome.result;
        if (outcome.result == KervDecoder::kEnd)
            ASSERT_EQ(outcome.output.size(), data.size()) << "trial " << trial;
        else
            ++rejected;
    }
    // What slips through has the right size and is left to the CRC of the caller.
    EXPECT_GT(rejected, 1800);
}

INSTANTIATE_TEST_SUITE_P(Seeds, KervDamagedBlocks, testing::Range(0u, 5u));

TEST(KervBlockDecoder, RandomPackedBytesFailCleanly)
{
    Random random(77);
    int decoded = 0;
    for (uint32_t trial = 0; trial < 2000; ++trial) {
        const uint32_t unpacked = 9 + random.Below(3000);
        const Bytes packed = MakeRandom(1 + random.Below(unpacked - 8), trial);
        Bytes output(unpacked);
        const int result = DecodeBlock(packed, output);
        ASSERT_TRUE(result == KervDecoder::kOk || result == KervDecoder::kInvalidBlock) << "trial " << trial;
        decoded += result == KervDecoder::kOk;
    }
    EXPECT_LT(decoded, 200);
}
