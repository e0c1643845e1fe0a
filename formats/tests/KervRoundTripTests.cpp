// Kerv encoder and decoder together: mixed data of every kind comes back byte
// for byte whatever the sizes of the pieces handed over, and text compresses
// about as well as with Deflate.
#include <gtest/gtest.h>

#include <windows.h>
#include <zlib.h>

#include <cstdio>

#include "KervTestStreams.h"

using namespace KervTest;

namespace {

// This test program itself: real x86 code with calls and jumps.
Bytes OwnProgram()
{
    wchar_t path[MAX_PATH];
    if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0)
        return {};
    Bytes bytes;
    if (FILE* file = _wfopen(path, L"rb")) {
        uint8_t buffer[65536];
        size_t count;
        while ((count = fread(buffer, 1, sizeof(buffer), file)) != 0)
            bytes.insert(bytes.end(), buffer, buffer + count);
        fclose(file);
    }
    return bytes;
}

// 3 MiB: text, x86 code, random bytes and long runs, in pieces that cross the
// 1 MiB block boundaries.
const Bytes& MixedData()
{
    static const Bytes data = [] {
        const Bytes program = OwnProgram();
        Bytes mixed;
        for (uint32_t part = 0; mixed.size() < (3u << 20); ++part) {
            const size_t size = 300000 + part * 37000;
            Bytes piece;
            switch (part % 4) {
            case 0:
                piece = MakeText(size, part);
                break;
            case 1:
                piece.assign(program.begin(), program.begin() + std::min(size, program.size()));
                break;
            case 2:
                piece = MakeRandom(size / 3, part);
                break;
            default:
                piece = MakeRuns(size, part);
                break;
            }
            mixed.insert(mixed.end(), piece.begin(), piece.end());
        }
        mixed.resize(3u << 20);
        return mixed;
    }();
    return data;
}

}  // namespace

TEST(KervRoundTrip, MixedDataInLargePieces)
{
    const Bytes& data = MixedData();
    ASSERT_GT(OwnProgram().size(), 100000u);
    for (const bool x86 : {false, true}) {
        SCOPED_TRACE(x86 ? "with x86 filter" : "without filter");
        const Bytes packed = Encode(data, {.x86Filter = x86}, 1 << 20, 1 << 20);
        ASSERT_FALSE(packed.empty());
        EXPECT_LT(packed.size(), data.size() * 3 / 4);
        const DecodeOutcome outcome = Decode(packed, 1 << 20, 1 << 20);
        EXPECT_EQ(outcome.result, KervDecoder::kEnd);
        EXPECT_TRUE(outcome.output == data) << "decoded " << outcome.output.size() << " bytes";
        // Pieces that never line up with blocks.
        const DecodeOutcome odd = Decode(packed, 100003, 777777);
        EXPECT_EQ(odd.result, KervDecoder::kEnd);
        EXPECT_TRUE(odd.output == data);
    }
}

TEST(KervRoundTrip, MixedDataOneByteAtATime)
{
    const Bytes& data = MixedData();
    const Bytes packed = Encode(data, {.x86Filter = true});
    struct Pieces {
        size_t input;
        size_t output;
    };
    for (const Pieces pieces : {Pieces{1, 1 << 20}, Pieces{1 << 20, 1}, Pieces{1, 1}}) {
        SCOPED_TRACE(testing::Message() << "input " << pieces.input << ", output " << pieces.output);
        const DecodeOutcome outcome = Decode(packed, pieces.input, pieces.output);
        EXPECT_EQ(outcome.result, KervDecoder::kEnd);
        EXPECT_TRUE(outcome.output == data);
    }
}

TEST(KervRoundTrip, EncoderOutputDoesNotDependOnPieces)
{
    const Bytes slice(MixedData().begin() + (1 << 20) - 100000, MixedData().begin() + (1 << 20) + 200000);
    const KervEncoderOptions options{.blockSize = 128 << 10, .x86Filter = true};
    const Bytes whole = Encode(slice, options);
    EXPECT_EQ(Encode(slice, options, 1, 1), whole);
    EXPECT_EQ(Encode(slice, options, 4097, 13), whole);
    EXPECT_EQ(Decode(whole).output, slice);
}

TEST(KervRoundTrip, SmallInputs)
{
    // Empty, a single byte, and the sizes around the smallest block that can be
    // coded (8 bytes saved), in compressible and random forms.
    const Bytes empty = Encode({});
    EXPECT_EQ(empty, (Bytes{'1', 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Decode(empty).result, KervDecoder::kEnd);
    EXPECT_TRUE(Decode(empty).output.empty());

    for (size_t size = 1; size <= 40; ++size) {
        for (const Bytes& data : {Bytes(size, 'z'), MakeRandom(size, static_cast<uint32_t>(size)),
                                  MakeText(size, static_cast<uint32_t>(size))}) {
            SCOPED_TRACE(testing::Message() << size << " bytes");
            const DecodeOutcome outcome = Decode(Encode(data, {.x86Filter = true}), 1, 1);
            EXPECT_EQ(outcome.result, KervDecoder::kEnd);
            EXPECT_EQ(outcome.output, data);
        }
    }
}

TEST(KervRoundTrip, TextCompressesLikeDeflate)
{
    const Bytes text = MakeText(2 << 20, 99);
    const Bytes packed = Encode(text);
    ASSERT_EQ(Decode(packed).output, text);

    uLongf deflatedSize = compressBound(static_cast<uLong>(text.size()));
    Bytes deflated(deflatedSize);
    ASSERT_EQ(compress2(deflated.data(), &deflatedSize, text.data(), static_cast<uLong>(text.size()), 6), Z_OK);
    RecordProperty("KervBytes", static_cast<int>(packed.size()));
    RecordProperty("DeflateBytes", static_cast<int>(deflatedSize));
    EXPECT_LT(packed.size(), deflatedSize * 105 / 100) << "zlib level 6 gave " << deflatedSize;
}

// Writes a stream for the independent reference decoder (KervReference.py),
// which a host step runs after this test: text, a block of random bytes that
// must be stored, runs, and this program's code through the x86 filter.
TEST(KervCrossCheck, WritesSampleForReferenceDecoder)
{
    Bytes data = MakeText(6000, 1);
    const Bytes random = MakeRandom(9000, 2);
    const Bytes runs = MakeRuns(5000, 3);
    const Bytes program = OwnProgram();
    ASSERT_GT(program.size(), 20000u);
    data.insert(data.end(), random.begin(), random.end());
    data.insert(data.end(), runs.begin(), runs.end());
    data.insert(data.end(), program.begin() + 4096, program.begin() + 16384);
    const Bytes packed = Encode(data, {.blockSize = 4096, .x86Filter = true});
    ASSERT_EQ(Decode(packed).output, data);

    const std::wstring folder = std::wstring(MEKTO_BINARY_DIR) + L"\\kerv-sample";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::pair<const wchar_t*, const Bytes*> files[] = {{L"\\mixed.bin", &data}, {L"\\mixed.bin.kerv", &packed}};
    // ctest runs this case twice, as the fixture step and on its own, possibly
    // while the reference decoder reads: each file appears whole under its name.
    for (const auto& [name, bytes] : files) {
        const std::wstring path = folder + name;
        const std::wstring partial = path + L".part" + std::to_wstring(GetCurrentProcessId());
        FILE* file = _wfopen(partial.c_str(), L"wb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(fwrite(bytes->data(), 1, bytes->size(), file), bytes->size());
        fclose(file);
        EXPECT_TRUE(MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) << GetLastError();
    }
}
