// The block decoders: results for good, damaged, truncated and mismatched
// data of every method, large blocks that outgrow one output buffer, and the
// bound a block's size puts on a Kerv stream.
#include <gtest/gtest.h>

#include <cstring>

#include "kestrix/engine/Decoders.h"
#include "kestrix/engine/tests/support/EngineTestSupport.h"

using namespace NKestrix;
using namespace EngineTest;

namespace {

// Feeds DecodeBlock in-memory blocks and compares the HRESULT, the result code, the bytes written
// and the reported progress with what each case demands. Pack encodes sample data with one method,
// Damage or a plain cut spoils it, and DecodeOnce decodes it with a fresh context and fresh
// streams, so its runs share no state. HRESULT and result code are separate channels: a truncated
// block or an unknown method must give S_OK with a telling result code, while a failing stream
// must come back as the HRESULT itself.
struct Outcome {
    HRESULT decode = E_FAIL;
    std::int32_t result = -1;
    Bytes output;
    std::uint64_t progress = 0;
};

CDecodeContext MakeContext()
{
    CDecodeContext context;
    context.coderCallback = MakeObject<CCoderCallback>(nullptr);
    context.codeBuffer = MakeObject<CCodeBuffer>();
    return context;
}

// packedSize is passed apart from packed so that a block can claim more bytes than the stream
// holds, which is how the truncated case is built.
Outcome DecodeOnce(CoderMethod method, const Bytes& packed, std::uint64_t packedSize, std::uint64_t unpackedSize,
            std::uint32_t crc, std::uint32_t maxRead = UINT32_MAX)
{
    CDecodeContext context = MakeContext();
    auto archive = MakeObject<CMemoryInStream>(packed, maxRead);
    auto output = MakeObject<CVectorOutStream>();
    Outcome outcome;
    outcome.decode = DecodeBlock(archive.Get(), 0, method, packedSize, unpackedSize, crc, output.Get(), context,
                                 nullptr, outcome.result);
    outcome.output = output->bytes;
    outcome.progress = context.coderCallback->Completed();
    return outcome;
}

Bytes Pack(CoderMethod method, const Bytes& data)
{
    switch (method) {
    case CoderMethod::Store:
        return data;
    case CoderMethod::Deflate:
        return RawDeflate(data);
    case CoderMethod::Bzip2:
        return Bzip2(data);
    case CoderMethod::Kerv:
        return Kerv(data);
    case CoderMethod::Lzma:
        return LzmaWithHeader(data);
    }
    return {};
}

const char* Name(CoderMethod method)
{
    // Indexed by the enumerator's value, so the strings have to stay in the numeric order of
    // CoderMethod and a new method needs an entry here.
    static const char* const names[] = {"stored", "Deflate", "bzip2", "Kerv", "LZMA"};
    return names[int(method)];
}

// A damage each method's library detects as such.
void Damage(CoderMethod method, Bytes& packed)
{
    switch (method) {
    case CoderMethod::Store:
        // Stored data has no structure that could be broken, so a changed byte shows up in the
        // checksum alone and the table expects a CRC error for it.
        packed[packed.size() / 2] ^= 0x55;
        break;
    case CoderMethod::Deflate:
        packed[0] |= 0x06; // block type 3, which does not exist
        break;
    case CoderMethod::Bzip2:
        packed[0] = 'X'; // magic
        break;
    case CoderMethod::Kerv:
        packed[0] ^= 0xFF; // stream signature
        break;
    case CoderMethod::Lzma:
        // The range coder's first byte must be 0.
        packed[9] = 0xFF;
        break;
    }
}

struct Expected {
    CoderMethod method;
    std::int32_t damaged;
    std::int32_t truncated;
};

} // namespace

TEST(Decoders, EachMethodGivesItsResultForGoodBadAndShortData)
{
    const Bytes data = TextBytes(300000, 7);
    const std::uint32_t crc = Crc32(data.data(), data.size());
    // A cut Deflate block gives kResultUnavailable where the other four report an unexpected end.
    const Expected table[] = {
        {CoderMethod::Store, SevenZip::kResultCrcError, SevenZip::kResultUnexpectedEnd},
        {CoderMethod::Deflate, SevenZip::kResultDataError, SevenZip::kResultUnavailable},
        {CoderMethod::Bzip2, SevenZip::kResultDataError, SevenZip::kResultUnexpectedEnd},
        {CoderMethod::Kerv, SevenZip::kResultDataError, SevenZip::kResultUnexpectedEnd},
        {CoderMethod::Lzma, SevenZip::kResultDataError, SevenZip::kResultUnexpectedEnd},
    };
    for (const Expected& row : table) {
        SCOPED_TRACE(Name(row.method));
        const Bytes packed = Pack(row.method, data);
        ASSERT_FALSE(packed.empty());

        Outcome good = DecodeOnce(row.method, packed, packed.size(), data.size(), crc);
        EXPECT_EQ(good.decode, S_OK);
        EXPECT_EQ(good.result, SevenZip::kResultOk);
        EXPECT_TRUE(good.output == data);
        EXPECT_EQ(good.progress, data.size());

        // One flipped bit in the expected CRC leaves the data itself good. The output still
        // arrives in full, so complete output is no proof of success and a caller has to look at
        // the result.
        Outcome badCrc = DecodeOnce(row.method, packed, packed.size(), data.size(), crc ^ 1);
        EXPECT_EQ(badCrc.result, SevenZip::kResultCrcError);
        EXPECT_TRUE(badCrc.output == data);

        Bytes damaged = packed;
        Damage(row.method, damaged);
        EXPECT_EQ(DecodeOnce(row.method, damaged, damaged.size(), data.size(), crc).result, row.damaged);

        // The archive ends inside the block: the block claims more bytes than
        // the stream has.
        Bytes cut(packed.begin(), packed.begin() + packed.size() / 2);
        // For the stored method this means 150000 bytes present and 300000 claimed. Output may
        // already be written when the end is met, so it only has to fall short.
        Outcome truncated = DecodeOnce(row.method, cut, packed.size(), data.size(), crc, 4096);
        EXPECT_EQ(truncated.decode, S_OK);
        EXPECT_EQ(truncated.result, row.truncated);
        EXPECT_LT(truncated.output.size(), data.size());
    }
}

TEST(Decoders, UnknownMethodAndMisplacedDataAreReported)
{
    const Bytes data = TextBytes(100);
    std::int32_t result = -1;
    CDecodeContext context = MakeContext();
    auto archive = MakeObject<CMemoryInStream>(data);
    auto output = MakeObject<CVectorOutStream>();
    EXPECT_EQ(DecodeBlock(archive.Get(), 0, CoderMethod(9), 100, 100, 0, output.Get(), context, nullptr, result),
              S_OK);
    EXPECT_EQ(result, SevenZip::kResultUnsupportedMethod);

    // Data that would start past the end of the archive cannot be reached.
    archive->failReads = S_OK;
    EXPECT_EQ(DecodeBlock(archive.Get(), std::uint64_t(INT64_MAX) + 5, CoderMethod::Store, 1, 1, 0, output.Get(),
                          context, nullptr, result),
              S_OK);
    EXPECT_EQ(result, SevenZip::kResultUnexpectedEnd);
    // Both calls above share this stream, so this shows that neither of them wrote a byte.
    EXPECT_TRUE(output->bytes.empty());
}

TEST(Decoders, EmptyStoredBlockMatchesTheCrcOfNothing)
{
    Outcome outcome = DecodeOnce(CoderMethod::Store, {}, 0, 0, 0);
    EXPECT_EQ(outcome.result, SevenZip::kResultOk);
    EXPECT_TRUE(outcome.output.empty());
}

TEST(Decoders, LzmaHeaderWithUnsupportedPropertiesIsAnUnsupportedMethod)
{
    const Bytes data = TextBytes(1000);
    Bytes packed = LzmaWithHeader(data);
    // The byte packs (pb * 5 + lp) * 9 + lc. With the highest values 4, 4 and 8 it is 24 * 9 + 8 =
    // 224, so 225 is the first value that no properties can produce.
    packed[4] = 225; // lc/lp/pb beyond their ranges
    EXPECT_EQ(DecodeOnce(CoderMethod::Lzma, packed, packed.size(), data.size(), Crc32(data.data(), data.size())).result,
              SevenZip::kResultUnsupportedMethod);
}

TEST(Decoders, ReadAndWriteFailuresEndDecodingWithTheirResult)
{
    const Bytes data = TextBytes(5000);
    for (CoderMethod method :
         {CoderMethod::Store, CoderMethod::Deflate, CoderMethod::Bzip2, CoderMethod::Kerv, CoderMethod::Lzma}) {
        SCOPED_TRACE(Name(method));
        const Bytes packed = Pack(method, data);
        CDecodeContext context = MakeContext();
        auto archive = MakeObject<CMemoryInStream>(packed);
        auto output = MakeObject<CVectorOutStream>();
        output->failWrites = E_ACCESSDENIED;
        std::int32_t result = -1;
        EXPECT_EQ(DecodeBlock(archive.Get(), 0, method, packed.size(), data.size(), 0, output.Get(), context,
                              nullptr, result),
                  E_ACCESSDENIED);

        // Writes work again for this call, so E_HANDLE can come from the input side alone. It
        // reuses the context and both streams of the failed call and starts over at offset 0.
        archive->failReads = E_HANDLE;
        output->failWrites = S_OK;
        EXPECT_EQ(DecodeBlock(archive.Get(), 0, method, packed.size(), data.size(), 0, output.Get(), context,
                              nullptr, result),
                  E_HANDLE);
    }
}

// Blocks whose output outgrows the 1 MiB output buffer many times over while
// their packed bytes fit in one read: the library still holds most of the
// output when the packed input is used up.
TEST(Decoders, LargeBlocksComeOutWholeAfterTheirInputIsUsedUp)
{
    // Six 1 MiB stretches, each 64 KiB of text followed by a run of 'a', pack very small yet
    // unpack to 6 MiB.
    Bytes deflateData(6u << 20, 'a');
    const Bytes text = TextBytes(64 << 10, 3);
    for (std::size_t i = 0; i < deflateData.size(); i += 1 << 20)
        std::memcpy(&deflateData[i], text.data(), text.size());
    const Bytes bzip2Data = TextBytes(900 << 10, 5);
    struct Case {
        CoderMethod method;
        const Bytes* data;
    } cases[] = {{CoderMethod::Deflate, &deflateData},
                 {CoderMethod::Bzip2, &bzip2Data},
                 {CoderMethod::Kerv, &deflateData},
                 {CoderMethod::Lzma, &deflateData}};
    for (const Case& one : cases) {
        SCOPED_TRACE(Name(one.method));
        const Bytes packed = Pack(one.method, *one.data);
        const Outcome outcome = DecodeOnce(one.method, packed, packed.size(), one.data->size(),
                                    Crc32(one.data->data(), one.data->size()));
        EXPECT_EQ(outcome.result, SevenZip::kResultOk);
        // Comparing sizes is enough here, as the CRC passed in already covers the content.
        EXPECT_EQ(outcome.output.size(), one.data->size());
    }
}

TEST(Decoders, KervStreamIsBoundedByTheBlockSize)
{
    const Bytes data = TextBytes(200000);
    const Bytes packed = Kerv(data);
    // A block that says it unpacks to less than the Kerv stream claims.
    const Outcome over = DecodeOnce(CoderMethod::Kerv, packed, packed.size(), data.size() - 1, 0);
    // The stream holds 200000 bytes and the block admits 199999. The CRC passed is 0, yet a data
    // error and not a CRC error is expected, so the size must be what stops it.
    EXPECT_EQ(over.result, SevenZip::kResultDataError);

    // A few bytes claiming a 2 GiB Kerv block inside a 64-byte KOB block: the
    // header is refused before anything is reserved for it.
    Bytes hostile = {packed[0], packed[1], 0x7F, 0xFF, 0xFF, 0xF0, 0x00, 0x00, 0x00, 0x10};
    // The header's check word is the XOR of its two size fields, here 0x7FFFFFE0. With it right
    // and the first two bytes taken from a real stream, the header is consistent in itself and the
    // huge size is what remains to be refused.
    const std::uint32_t check = 0x7FFFFFF0u ^ 0x10u;
    for (int shift = 24; shift >= 0; shift -= 8)
        hostile.push_back(std::uint8_t(check >> shift));
    hostile.resize(64, 0);
    const Outcome refused = DecodeOnce(CoderMethod::Kerv, hostile, hostile.size(), 64, 0);
    EXPECT_EQ(refused.result, SevenZip::kResultDataError);
    EXPECT_TRUE(refused.output.empty());
}

TEST(Decoders, Crc32MatchesTheStandardCheckValue)
{
    // The other tests get their expected checksums from this same function, so these fixed values
    // are what ties it to the real CRC-32.
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32("", 0), 0u);
}
