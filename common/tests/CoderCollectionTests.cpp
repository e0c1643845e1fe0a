#include "common/CoderCollection.h"
#include "common/StoreCoder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using Common::Coder::Collection;
using Common::Coder::Object;
using Common::Coder::StoreLinker;

namespace {

// Stand-in modules built by the test tree, outside the program folder.
const std::wstring kCodersFolder = std::wstring(MEKTO_BINARY_DIR) + L"\\testplugins\\Coders";

// The collection as the engine sets it up: the store coder first.
void RegisterStore(Collection& collection)
{
    // A fatal assertion leaves only the function it stands in, so a failure here is recorded but
    // the calling test runs on.
    ASSERT_EQ(collection.RegisterLinker(std::make_unique<StoreLinker>()), 1u);
}

// Runs one input block through a coder instance by compressing with a small output room.
std::vector<std::uint8_t> Compress(const Object& coder, const std::vector<std::uint8_t>& input)
{
    // The linker comes from the coder object, and every call below needs the instance handle
    // beside it.
    Common::Coder::LinkerIntf* linker = coder.GetCoderLinker();
    const Common::InstanceHandle h = coder.GetInstance();
    Common::Helper::CompressOption option;
    option.Create();
    CoderBufferBlock sizes{0, 0, input.size(), input.size()};
    std::vector<std::uint8_t> out;
    // A refused start gives an empty result, which the callers' comparisons then report.
    if (!Base::IsSuccess(linker->InitCompress(h, option.GetRaw(), &sizes)))
        return out;
    // The whole input is handed over once and then flushed, so the loop below only has to collect
    // output.
    linker->PrepareCompressBuffer(h, input.data(), static_cast<std::uint32_t>(input.size()));
    linker->FlushCompressBuffer(h);
    // Seven bytes are too few for the test data, so output must span calls: 17 stored bytes need
    // at least three, such as 7, 7 and 3.
    std::uint8_t room[7];
    // The limit ends the loop for a coder that would answer 1 for ever.
    for (int calls = 0; calls < 100; ++calls) {
        std::uint32_t produced = 0;
        const Base::ResultWord answer = linker->CompressBuffer(h, room, sizeof(room), &produced);
        // Output is kept before the answer is looked at, since the call that ends the run can
        // still deliver bytes.
        out.insert(out.end(), room, room + produced);
        if (answer != 1)
            break;
    }
    linker->FinalCompress(h);
    return out;
}

}  // namespace

TEST(CoderCollection, TheStoreCoderIsFoundFirstAndGivesFreshInstances)
{
    Collection collection;
    RegisterStore(collection);
    EXPECT_EQ(collection.FindByName(L"Store"), 0);
    EXPECT_EQ(collection.FindByName(L"STORE"), 0);

    Object first;
    Object second;
    ASSERT_EQ(collection.GetCoderByName(L"store", first), 1u);
    ASSERT_EQ(collection.GetCoder(0, second), 1u);
    EXPECT_NE(first.GetInstance(), second.GetInstance());
    EXPECT_STREQ(first.GetCoderInfo().GetDescription(), L"Store Static Coder.....");

    const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    EXPECT_EQ(Compress(first, data), data);
}

TEST(CoderCollection, UnknownAndMissingNamesAreAnswered)
{
    Collection collection;
    RegisterStore(collection);
    Object coder;
    EXPECT_EQ(collection.GetCoderByName(L"PPMD", coder), 0x2000700u);
    EXPECT_EQ(collection.GetCoderByName(nullptr, coder), 3328u);
    EXPECT_EQ(collection.GetCoder(1, coder), 0x2000700u);
    // -1 is what a failed name lookup returns, so passing it straight on gives the same answer as
    // an unknown name.
    EXPECT_EQ(collection.GetCoder(-1, coder), 0x2000700u);
    EXPECT_EQ(collection.FindByName(nullptr), -1);
    EXPECT_FALSE(coder.IsBound());
    EXPECT_EQ(collection.RegisterLinker(nullptr), 512u);
}

TEST(CoderCollection, OnlyKnownModuleTitlesAreLoadedAndNoneShadowsTheStoreCoder)
{
    Collection collection;
    RegisterStore(collection);
    EXPECT_EQ(collection.LoadFolder(nullptr), 512u);
    // lzma.dll loads whatever its case; zlib.dll is no module; Deflate.dll lacks Coder_Clone.
    EXPECT_EQ(collection.LoadFolder(kCodersFolder.c_str()), 1u);
    // This lookup finds only modules that are loaded in the process, so null shows that none was
    // left behind.
    EXPECT_EQ(GetModuleHandleW((kCodersFolder + L"\\zlib.dll").c_str()), nullptr);
    EXPECT_EQ(GetModuleHandleW((kCodersFolder + L"\\Deflate.dll").c_str()), nullptr);

    // The library offers "LZMA" and a coder of its own named "Store".
    ASSERT_EQ(collection.GetCount(), 3u);
    // Two entries now bear this name, and the one registered first, at index 0, wins.
    EXPECT_EQ(collection.FindByName(L"Store"), 0);
    EXPECT_EQ(collection.FindByName(L"lzma"), 1);
    Object store;
    ASSERT_EQ(collection.GetCoderByName(L"Store", store), 1u);
    EXPECT_STREQ(store.GetCoderInfo().GetDescription(), L"Store Static Coder.....");

    // The library's coder works through the bound exports.
    Object lzma;
    ASSERT_EQ(collection.GetCoderByName(L"LZMA", lzma), 1u);
    EXPECT_EQ(Compress(lzma, {0x00, 0x0F, 0xF0, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A}),
              (std::vector<std::uint8_t>{0xFF, 0xF0, 0x0F, 0x00, 0xED, 0xCB, 0xA9, 0x87, 0x65}));
}

TEST(CoderCollection, LibrariesThatCannotServeAreRefused)
{
    Collection collection;
    EXPECT_EQ(collection.LoadModule((kCodersFolder + L"\\Missing.dll").c_str()), 1280u);
    // A file that cannot be found gives 1280, while one that is there but lacks a needed export
    // gives 256.
    EXPECT_EQ(collection.LoadModule((kCodersFolder + L"\\Deflate.dll").c_str()), 256u);
    EXPECT_EQ(collection.GetCount(), 0u);
    Common::Coder::Linker linker;
    EXPECT_EQ(linker.Bind((kCodersFolder + L"\\Deflate.dll").c_str()), 256u);
    EXPECT_EQ(linker.Bind(nullptr), 1280u);
}
