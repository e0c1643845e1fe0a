// The coders over the 7-Zip library (Coder7z, PPMD, Implode, LZH) through the
// coder contract: round trips where the library encodes, the streams Debian's
// 7z and jlha wrote, damaged and truncated streams, a run given up halfway,
// and the clean refusal when the program folder has no 7za.dll.

#include "plugins/coders/tests/CoderTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <random>
#include <string>

using namespace CoderTest;

namespace {

std::wstring Sample(const wchar_t* name)
{
    return std::wstring(MEKTO_BINARY_DIR) + L"\\library-coder-samples\\" + name;
}

struct Encoding {
    const char* library;
    const char* coder;
};

void PrintTo(const Encoding& encoding, std::ostream* out) { *out << encoding.library << "/" << encoding.coder; }

class LibraryEncoders : public testing::TestWithParam<Encoding> {
protected:
    LibraryEncoders() : coder_(GetParam().library, GetParam().coder) {}
    LoadedCoder coder_;
};

TEST_P(LibraryEncoders, RoundTripThroughRoomsAndBlocksOfAnySize)
{
    ASSERT_EQ(coder_.LoadAnswer(), 1u);
    const struct {
        DataKind kind;
        std::size_t size;
        Chunking compress;
        Chunking uncompress;
    } cases[] = {
        {DataKind::Text, 1, {}, {}},
        {DataKind::Text, 65536, {1000, 7}, {7, 1000}},
        {DataKind::Random, 65536, {4096, 100}, {3000, 4096}},
        {DataKind::Zeros, 2 << 20, {}, {1 << 30, 4096}},
        {DataKind::Text, 1 << 20, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << ", size " << c.size << ", blocks "
                                        << c.compress.inputBlock << "/" << c.uncompress.inputBlock);
        const Bytes data = MakeData(c.kind, c.size);
        const RunResult packed = coder_.Compress(data, 0, c.compress);
        ASSERT_EQ(packed.answer, 769u);
        ASSERT_FALSE(packed.output.empty());
        if (c.kind != DataKind::Random) {
            EXPECT_LT(packed.output.size(), data.size() / 2 + 16);
        }
        const RunResult unpacked = coder_.Uncompress(packed.output, data.size(), c.uncompress);
        ASSERT_EQ(unpacked.answer, 769u);
        EXPECT_TRUE(unpacked.output == data);
    }
}

// Every flipped byte either fails or gives output of the announced length
// (the entry's CRC catches the rest); every cut stream fails. No run loops.
TEST_P(LibraryEncoders, DamagedAndTruncatedStreamsEndCleanly)
{
    const Bytes data = MakeData(DataKind::Text, 100000, 5);
    const Bytes packed = coder_.Compress(data, 5).output;
    ASSERT_GT(packed.size(), 100u);
    std::mt19937 random(24);
    for (int i = 0; i < 12; ++i) {
        Bytes damaged = packed;
        const std::size_t at = random() % damaged.size();
        damaged[at] ^= static_cast<std::uint8_t>(1u + random() % 255u);
        SCOPED_TRACE(at);
        const RunResult result = coder_.Uncompress(damaged, data.size(), {4096, 65536});
        if (Base::IsSuccess(result.answer)) {
            EXPECT_EQ(result.output.size(), data.size());
        }
        EXPECT_LE(result.calls, damaged.size() / 4096 + data.size() / 65536 + 4);
    }
    for (std::size_t keep : {std::size_t{1}, packed.size() / 2, packed.size() - 1}) {
        SCOPED_TRACE(keep);
        const Bytes cut(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_FALSE(Base::IsSuccess(coder_.Uncompress(cut, data.size()).answer));
    }
}

// The host stops after part of the input: the library's work on its fiber is
// ended, and the same instance serves the next run in full.
TEST_P(LibraryEncoders, ARunGivenUpHalfwayLeavesTheInstanceReusable)
{
    Common::Coder::Object object;
    ASSERT_EQ(coder_.NewInstance(object), 1u);
    Common::Coder::LinkerIntf& linker = *object.GetCoderLinker();
    const Common::InstanceHandle instance = object.GetInstance();
    const Bytes data = MakeData(DataKind::Text, 300000, 8);
    const Bytes packed = coder_.Compress(data).output;
    Common::Helper::CompressOption option;
    option.Create();
    Bytes room(4096);
    std::uint32_t produced = 0;
    for (bool compress : {true, false}) {
        CoderBufferBlock sizes{0, 0, compress ? 0 : packed.size(), data.size()};
        ASSERT_EQ(compress ? linker.InitCompress(instance, option.GetRaw(), &sizes)
                           : linker.InitUncompress(instance, option.GetRaw(), &sizes),
                  1u);
        const Bytes& input = compress ? data : packed;
        ASSERT_EQ(compress ? linker.PrepareCompressBuffer(instance, input.data(), 20000)
                           : linker.PrepareUncompressBuffer(instance, input.data(), 20000),
                  1u);
        const Base::ResultWord answer = compress ? linker.CompressBuffer(instance, room.data(), 4096, &produced)
                                                 : linker.UncompressBuffer(instance, room.data(), 4096, &produced);
        EXPECT_TRUE(answer == 1u || answer == 769u) << answer;
        compress ? linker.FinalCompress(instance) : linker.FinalUncompress(instance);
    }
    const RunResult again = coder_.Uncompress(packed, data.size());
    ASSERT_EQ(again.answer, 769u);
    EXPECT_TRUE(again.output == data);
}

// The host's level reaches the library's encoder: the fastest and the best
// level make different streams. (A higher PPMd order need not pack this
// sample smaller.)
TEST_P(LibraryEncoders, LevelsReachTheLibrary)
{
    const Bytes data = MakeData(DataKind::Text, 400000, 11);
    const RunResult fastest = coder_.Compress(data, 1);
    const RunResult best = coder_.Compress(data, 9);
    ASSERT_EQ(fastest.answer, 769u);
    ASSERT_EQ(best.answer, 769u);
    EXPECT_NE(fastest.output, best.output);
    EXPECT_TRUE(coder_.Uncompress(best.output, data.size()).output == data);
}

INSTANTIATE_TEST_SUITE_P(SevenZipLibrary, LibraryEncoders,
                         testing::Values(Encoding{"Coder7z", "Deflate64"}, Encoding{"PPMD", "PPMd"}),
                         [](const testing::TestParamInfo<Encoding>& info) { return std::string(info.param.coder); });

struct ToolStream {
    const char* library;
    const char* coder;
    const wchar_t* file;
};

void PrintTo(const ToolStream& stream, std::ostream* out) { *out << stream.library << "/" << stream.coder; }

class LibraryToolStreams : public testing::TestWithParam<ToolStream> {};

// The coded bytes of text.txt cut out of the archives the tools made.
TEST_P(LibraryToolStreams, DecodeToTheToolsInput)
{
    LoadedCoder coder(GetParam().library, GetParam().coder);
    ASSERT_EQ(coder.LoadAnswer(), 1u);
    const Bytes expected = ReadWholeFile(Sample(L"tree\\text.txt"));
    const Bytes packed = ReadWholeFile(Sample(GetParam().file));
    ASSERT_FALSE(packed.empty());
    for (Chunking chunking : {Chunking{}, Chunking{3, 1000}, Chunking{65536, 65536}}) {
        SCOPED_TRACE(chunking.inputBlock);
        const RunResult result = coder.Uncompress(packed, expected.size(), chunking);
        ASSERT_EQ(result.answer, 769u);
        EXPECT_TRUE(result.output == expected);
    }
    const Bytes cut(packed.begin(), packed.end() - 10);
    EXPECT_FALSE(Base::IsSuccess(coder.Uncompress(cut, expected.size()).answer));
}

INSTANTIATE_TEST_SUITE_P(
    SevenZipLibrary, LibraryToolStreams,
    testing::Values(ToolStream{"Coder7z", "Deflate64", L"deflate64.raw"}, ToolStream{"PPMD", "PPMd", L"ppmd.raw"},
                    ToolStream{"LZH", "lh5", L"lh5.raw"}, ToolStream{"LZH", "lh6", L"lh6.raw"},
                    ToolStream{"LZH", "lh7", L"lh7.raw"}),
    [](const testing::TestParamInfo<ToolStream>& info) { return std::string(info.param.coder); });

// Methods the library only decodes refuse to compress, before any input.
TEST(LibraryCoders, DecodeOnlyMethodsRefuseToCompress)
{
    for (const Encoding& decodeOnly : {Encoding{"Implode", "Implode"}, Encoding{"LZH", "lh5"}}) {
        SCOPED_TRACE(decodeOnly.coder);
        LoadedCoder coder(decodeOnly.library, decodeOnly.coder);
        ASSERT_EQ(coder.LoadAnswer(), 1u);
        EXPECT_EQ(coder.Compress(MakeData(DataKind::Text, 1000)).answer, 768u);
        // Bytes that are no stream of the method fail; they never crash or loop.
        const RunResult garbage = coder.Uncompress(MakeData(DataKind::Random, 5000, 2), 20000);
        EXPECT_FALSE(Base::IsSuccess(garbage.answer));
    }
}

// A program folder whose Coders folder holds the libraries but which has no
// 7za.dll: every library loads and lists its coders, and every run is refused
// at its init call with the word of a coder that cannot load.
TEST(LibraryCoders, WithoutTheLibraryEveryRunIsRefusedAtInit)
{
    const std::wstring program = std::wstring(MEKTO_BINARY_DIR) + L"\\library-coder-samples\\no-library";
    CreateDirectoryW(program.c_str(), nullptr);
    CreateDirectoryW((program + L"\\Coders").c_str(), nullptr);
    const struct {
        const wchar_t* library;
        const wchar_t* coder;
    } modules[] = {{L"Coder7z", L"Deflate64"}, {L"PPMD", L"PPMd"}, {L"Implode", L"Implode"}, {L"LZH", L"lh6"}};
    for (const auto& module : modules) {
        SCOPED_TRACE(testing::Message() << module.library);
        const std::wstring copy = program + L"\\Coders\\" + module.library + L".dll";
        ASSERT_TRUE(CopyFileW((ProgramFolder() + L"\\Coders\\" + module.library + L".dll").c_str(), copy.c_str(),
                              FALSE));
        ASSERT_EQ(GetFileAttributesW((program + L"\\7za.dll").c_str()), INVALID_FILE_ATTRIBUTES);
        Common::Coder::Collection collection;
        ASSERT_EQ(collection.LoadModule(copy.c_str()), 1u);
        {
            Common::Coder::Object object;
            ASSERT_EQ(collection.GetCoderByName(module.coder, object), 1u);
            Common::Helper::CompressOption option;
            option.Create();
            CoderBufferBlock sizes{0, 0, 100, 1000};
            Common::Coder::LinkerIntf& linker = *object.GetCoderLinker();
            EXPECT_EQ(linker.InitUncompress(object.GetInstance(), option.GetRaw(), &sizes), 1280u);
            EXPECT_EQ(linker.InitCompress(object.GetInstance(), option.GetRaw(), &sizes), 1280u);
            std::uint8_t room[16];
            std::uint32_t produced = 0;
            EXPECT_FALSE(Base::IsSuccess(linker.UncompressBuffer(object.GetInstance(), room, sizeof room, &produced)));
        }
        collection.Clear();
    }
}

}  // namespace

#include "plugins/coders/tests/CoderContractSuite.h"

// Deflate64 meets the contract every coder of our own meets. (PPMd does not
// in one point: ZIP stores an empty input, so its empty stream has no bytes.)
INSTANTIATE_TEST_SUITE_P(Coder7z, CoderContract, testing::Values(CoderParam{"Deflate64", false, "Coder7z"}));
