// The plug-in paths with every object above 4 GiB: this program and the test
// modules it loads allocate from arenas there, so a handle, record or table
// address cut to 32 bits anywhere on the way would show here.
#include "common/ArchiveInfo.h"
#include "common/CoderCollection.h"
#include "common/DeviceCallbackTable.h"
#include "common/FileInfo.h"
#include "common/FormatCollection.h"
#include "common/StoreCoder.h"
#include "platform/testing/HighAddressHeap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kFourGiB = std::uint64_t(1) << 32;

bool IsHigh(const void* address)
{
    return reinterpret_cast<std::uintptr_t>(address) >= kFourGiB;
}

// GTEST_SKIP and the ASSERT macros return from this function alone, so a caller asks IsSkipped()
// right afterwards and returns by itself.
void RequireHighHeap()
{
#if !defined(_WIN64)
    GTEST_SKIP() << "a 32-bit process has no addresses above 4 GiB";
#else
    // The first allocation sets the arena up.
    auto probe = std::make_unique<int>(1);
    ASSERT_TRUE(Base::Testing::HighAddressHeapActive());
    ASSERT_TRUE(IsHigh(probe.get()));
#endif
}

const std::wstring kFormatsFolder = std::wstring(MEKTO_BINARY_DIR) + L"\\testplugins\\Formats";

}  // namespace

TEST(HighAddress, RecordsWithNestedRecordsAndArrays)
{
    RequireHighHeap();
    if (IsSkipped())
        return;
    Common::Helper::FileInfo entry;
    entry.SetPath(L"folder\\name.txt");
    Common::Helper::BlockInfo block;
    block.SetInt(2, 77);
    // The list is a handle on the entry's own list: the block added through it is found again when
    // the list is fetched a second time below.
    Common::Helper::BlockInfoList blocks = entry.GetBlockList();
    blocks.Add(block);
    // The table address is just stored and read back here, so the address of the entry serves as
    // well as that of a real table.
    entry.SetDeviceTable(reinterpret_cast<std::uintptr_t>(&entry));

    ASSERT_TRUE(IsHigh(entry.GetRaw()));
    EXPECT_EQ(entry.GetDeviceTable(), reinterpret_cast<std::uintptr_t>(&entry));
    EXPECT_STREQ(entry.GetPath(), L"folder\\name.txt");
    const Common::Helper::BlockInfoList read = entry.GetBlockList();
    ASSERT_EQ(read.GetCount(), 1u);
    EXPECT_EQ(read.GetAt(0).GetInt(2, 0), 77);
}

TEST(HighAddress, InProcessCoderInstancesKeepTheirWholeAddress)
{
    RequireHighHeap();
    if (IsSkipped())
        return;
    Common::Coder::Collection collection;
    ASSERT_EQ(collection.RegisterLinker(std::make_unique<Common::Coder::StoreLinker>()), 1u);
    Common::Coder::Object coder;
    ASSERT_EQ(collection.GetCoder(0, coder), 1u);
    const Common::InstanceHandle instance = coder.GetInstance();
    // Were the handle below 4 GiB, the calls that follow would pass even if it were cut to 32
    // bits, so the test stops here in that case.
    ASSERT_GE(instance, kFourGiB);

    Common::Coder::LinkerIntf* linker = coder.GetCoderLinker();
    Common::Helper::CompressOption option;
    // Create makes the record, so that GetRaw has a handle to pass to InitCompress.
    option.Create();
    const std::vector<std::uint8_t> input = {'h', 'i', 'g', 'h'};
    CoderBufferBlock sizes{0, 0, input.size(), input.size()};
    // The calls depend on their order: InitCompress first, then the input, the flush, the output,
    // and FinalCompress last. The store coder hands bytes through unchanged, so the 4 bytes of
    // input come out as 4 bytes, well within the 16 of room.
    ASSERT_EQ(linker->InitCompress(instance, option.GetRaw(), &sizes), 1u);
    linker->PrepareCompressBuffer(instance, input.data(), static_cast<std::uint32_t>(input.size()));
    linker->FlushCompressBuffer(instance);
    std::uint8_t room[16];
    std::uint32_t produced = 0;
    linker->CompressBuffer(instance, room, sizeof(room), &produced);
    linker->FinalCompress(instance);
    EXPECT_EQ(std::vector<std::uint8_t>(room, room + produced), input);
}

TEST(HighAddress, FormatModulesGetAndGiveAddressesAbove4GiB)
{
    RequireHighHeap();
    if (IsSkipped())
        return;
    Common::Format::Collection collection;
    ASSERT_GE(collection.LoadFolder(kFormatsFolder.c_str()), 1u);
    Common::Format::Object format;
    ASSERT_EQ(collection.GetFormatByName(L"Zip", format, true), 1u);
    // The module's own objects lie in its own arena above 4 GiB.
    EXPECT_GE(format.GetInstance(), kFourGiB);
    EXPECT_STREQ(format.GetFormatInfo().GetName(), L"Zip");

    Common::DeviceCallbackTable device{};
    // The block goes on the heap, where the arena gives it an address above 4 GiB; a local
    // variable would lie on the stack, which the arena does not govern. It is its own owner, so a
    // known high address travels to the module and back.
    auto block = std::make_unique<Common::Format::OpenBlock>();
    block->owner = block.get();
    block->device = &device;
    Common::Helper::ArchiveInfo archive;
    ASSERT_EQ(format.OpenArchive(archive, block.get()), 1u);
    EXPECT_TRUE(IsHigh(archive.GetRaw()));
    EXPECT_STREQ(archive.GetComment(), L"Zip");        // written by the module into our record
    EXPECT_EQ(block->sinkContext, block.get());     // the whole owner address came back
}
