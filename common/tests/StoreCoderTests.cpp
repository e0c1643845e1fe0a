/*
 * Tests the store coder, which passes data through unchanged, by calling it through its linker. A
 * run goes from init to prepare, then to repeated code calls until the block is used up, and ends
 * with final. The answers are compared as plain numbers: 1 means accepted or more output to come,
 * 769 finished, 512 a bad argument, 3584 a call outside its run and 3328 a null instance. Both
 * directions go through the same steps, and the last test checks that instances and their
 * descriptions are freed.
 */
#include "common/StoreCoder.h"

#include "support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Common::InstanceHandle;
using Common::Coder::CreateRequest;
using Common::Coder::StoreLinker;

namespace {

// Create receives the address of the request as a number, so the request must still be alive when
// Create is called.
std::uint32_t RequestWord(const CreateRequest& request)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&request));
}

// Values go 3, 10, 17 and so on, modulo 256. As 7 is odd, they repeat only after 256 bytes, so
// output shifted or repeated by a room such as 30 or 99 would not match.
std::vector<std::uint8_t> Pattern(std::uint32_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

// A store instance with one reference, as a module object would hold it.
class StoreInstance {
public:
    StoreInstance()
    {
        const CreateRequest request{0, 0};
        EXPECT_EQ(linker.Create(&handle, RequestWord(request)), 1u);
        // A new instance has no references yet. This takes the first one, and the Release in the
        // destructor frees the instance.
        linker.AddRef(handle);
        // Init refuses a null option, so the option record has to exist before its raw handle is
        // passed on.
        option.Create();
    }
    ~StoreInstance() { linker.Release(handle); }

    StoreLinker linker;
    InstanceHandle handle = 0;
    Common::Helper::CompressOption option;
};

enum class Direction { Compress, Uncompress };

// This helper and the two after it pick the linker call by direction, so one test body can run
// both ways.
Base::ResultWord Init(StoreInstance& store, Direction direction, CoderBufferBlock* sizes)
{
    return direction == Direction::Compress ? store.linker.InitCompress(store.handle, store.option.GetRaw(), sizes)
                                            : store.linker.InitUncompress(store.handle, store.option.GetRaw(), sizes);
}

Base::ResultWord Prepare(StoreInstance& store, Direction direction, const void* data, std::uint32_t count)
{
    return direction == Direction::Compress ? store.linker.PrepareCompressBuffer(store.handle, data, count)
                                            : store.linker.PrepareUncompressBuffer(store.handle, data, count);
}

Base::ResultWord Code(StoreInstance& store, Direction direction, void* output, std::uint32_t capacity,
                      std::uint32_t* produced)
{
    return direction == Direction::Compress ? store.linker.CompressBuffer(store.handle, output, capacity, produced)
                                            : store.linker.UncompressBuffer(store.handle, output, capacity, produced);
}

}  // namespace

TEST(StoreCoder, CopiesEachInputBlockThroughOutputRoomsOfAnySize)
{
    const struct {
        std::uint32_t input;
        std::uint32_t capacity;
    } cases[] = {
        {100, 4096}, {100, 100}, {100, 99}, {100, 30}, {100, 1}, {0, 16}, {32768, 32768}, {32768, 5000},
    };
    for (Direction direction : {Direction::Compress, Direction::Uncompress}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "input " << c.input << ", room " << c.capacity << ", direction "
                                            << static_cast<int>(direction));
            StoreInstance store;
            CoderBufferBlock sizes{};
            ASSERT_EQ(Init(store, direction, &sizes), 1u);
            // Two blocks in one run: the second starts from its own beginning.
            const std::vector<std::uint8_t> blocks[] = {Pattern(c.input), std::vector<std::uint8_t>(c.input, 0x5A)};
            for (const auto& block : blocks) {
                ASSERT_EQ(Prepare(store, direction, block.data(), c.input), 1u);
                std::vector<std::uint8_t> out;
                // The room is reused between calls, so what was produced is appended to out before
                // the next call overwrites it.
                std::vector<std::uint8_t> room(c.capacity);
                // Rounds up: 100 bytes through a room of 30 take (100 + 29) / 30 = 4 calls, giving
                // 30, 30, 30 and 10. Empty input still takes one call, which reports that the
                // block is finished.
                const std::uint32_t expectedCalls = c.input == 0 ? 1 : (c.input + c.capacity - 1) / c.capacity;
                for (std::uint32_t call = 1; call <= expectedCalls; ++call) {
                    // Set to an impossible count, so a call that leaves it unwritten fails the
                    // capacity check.
                    std::uint32_t produced = 0xFFFFFFFFu;
                    const Base::ResultWord answer = Code(store, direction, room.data(), c.capacity, &produced);
                    // The finishing answer comes with the call that delivers the last bytes. 100
                    // bytes into a room of 100 finish in one call, without an extra empty one.
                    ASSERT_EQ(answer, call == expectedCalls ? 769u : 1u) << "call " << call;
                    ASSERT_LE(produced, c.capacity);
                    out.insert(out.end(), room.begin(), room.begin() + produced);
                }
                EXPECT_EQ(out, block);
            }
            EXPECT_EQ(direction == Direction::Compress ? store.linker.FinalCompress(store.handle)
                                                       : store.linker.FinalUncompress(store.handle),
                      769u);
        }
    }
}

TEST(StoreCoder, OutputPlacedOverTheInputIsUsedUpAtOnce)
{
    StoreInstance store;
    CoderBufferBlock sizes{};
    ASSERT_EQ(store.linker.InitCompress(store.handle, store.option.GetRaw(), &sizes), 1u);
    std::vector<std::uint8_t> block = Pattern(300);
    const std::vector<std::uint8_t> original = block;
    ASSERT_EQ(store.linker.PrepareCompressBuffer(store.handle, block.data(), 300), 1u);
    std::uint32_t produced = 0;
    // When the output address is the input address, the bytes are already in place. The call
    // reports all 300 as produced although the room is given as 100, and the block stays as it
    // was.
    EXPECT_EQ(store.linker.CompressBuffer(store.handle, block.data(), 100, &produced), 769u);
    EXPECT_EQ(produced, 300u);
    EXPECT_EQ(block, original);
}

TEST(StoreCoder, InitReportsItsSizesAndTheLinkerEnforcesTheCallOrder)
{
    StoreInstance store;
    StoreLinker& linker = store.linker;
    const InstanceHandle h = store.handle;
    std::uint8_t byte = 0;
    std::uint32_t produced = 0;

    // No run is open yet, so these calls are refused, in both directions.
    EXPECT_EQ(linker.PrepareCompressBuffer(h, &byte, 1), 3584u);
    EXPECT_EQ(linker.FlushCompressBuffer(h), 3584u);
    EXPECT_EQ(linker.CompressBuffer(h, &byte, 1, &produced), 3584u);
    EXPECT_EQ(linker.FinalCompress(h), 3584u);
    EXPECT_EQ(linker.UncompressBuffer(h, &byte, 1, &produced), 3584u);

    // The fields start with other values, so the checks below show that init really fills them in.
    CoderBufferBlock sizes{1, 2, 3, 4};
    // A refused init leaves the instance usable, as the next one with an option succeeds.
    EXPECT_EQ(linker.InitCompress(h, nullptr, &sizes), 512u);
    ASSERT_EQ(linker.InitCompress(h, store.option.GetRaw(), &sizes), 1u);
    EXPECT_EQ(sizes.inBufferSize, 32768u);
    EXPECT_EQ(sizes.outBufferSize, 32768u);
    EXPECT_EQ(sizes.readSize, 32768u);
    EXPECT_EQ(sizes.originalSize, 32768u);
    EXPECT_EQ(linker.FlushCompressBuffer(h), 1u);
    // Compressing opens no decompression run.
    EXPECT_EQ(linker.UncompressBuffer(h, &byte, 1, &produced), 3584u);
    // A second init while compressing ends the open run first.
    ASSERT_EQ(linker.InitCompress(h, store.option.GetRaw(), &sizes), 1u);
    // One final is enough after two inits, and the code call after it is refused because the run
    // has ended.
    EXPECT_EQ(linker.FinalCompress(h), 769u);
    EXPECT_EQ(linker.CompressBuffer(h, &byte, 1, &produced), 3584u);

    // A null instance is answered, never followed.
    EXPECT_EQ(linker.CompressBuffer(0, &byte, 1, &produced), 3328u);
    EXPECT_EQ(linker.InitUncompress(0, store.option.GetRaw(), &sizes), 3328u);
    EXPECT_EQ(linker.Clone(0, nullptr), 3328u);
    // These two return a reference count and not a result word, so a null instance gives 0.
    EXPECT_EQ(linker.AddRef(0), 0u);
    EXPECT_EQ(linker.Release(0), 0u);
}

TEST(StoreCoder, InstancesDescribeThemselvesAndAreFreedByTheirLastRelease)
{
    const long before = Common::Testing::LiveAllocations();
    {
        StoreLinker linker;
        Common::RawHandle collection = nullptr;
        ASSERT_EQ(linker.QueryCollectionInfo(&collection), 1u);
        Common::Helper::CoderCollectionInfo info;
        // The info object takes over the raw reference and gives it back at the end of the scope,
        // before the allocation check.
        info.Attach(collection);
        EXPECT_EQ(info.GetCount(), 1u);

        InstanceHandle h = 0;
        const CreateRequest request{0, 42};  // any index makes a store coder
        // Without a request nothing is created, and the handle keeps its zero.
        EXPECT_EQ(linker.Create(&h, 0), 512u);
        EXPECT_EQ(h, 0u);
        ASSERT_EQ(linker.Create(&h, RequestWord(request)), 1u);
        EXPECT_EQ(linker.AddRef(h), 1u);
        EXPECT_EQ(linker.AddRef(h), 2u);

        Common::RawHandle raw = nullptr;
        ASSERT_EQ(linker.QueryInfo(h, &raw), 1u);
        Common::Helper::CoderInfo description;
        description.Attach(raw);
        EXPECT_STREQ(description.GetName(), L"Store");
        EXPECT_STREQ(description.GetDescription(), L"Store Static Coder.....");
        EXPECT_EQ(description.GetInt(5, -1), 0);
        EXPECT_EQ(description.GetInt(6, -1), 0);
        EXPECT_EQ(description.GetInt(Common::Helper::CoderInfo::kNumber, -1), 0);

        InstanceHandle clone = 0;
        // The clone is a separate instance whose count starts at zero, so its first AddRef gives 1
        // and its release frees it. The original still has its two references, which the releases
        // below count down.
        ASSERT_EQ(linker.CloneInstance(h, &clone), 1u);
        EXPECT_NE(clone, h);
        EXPECT_EQ(linker.AddRef(clone), 1u);
        EXPECT_EQ(linker.Release(clone), 0u);

        EXPECT_EQ(linker.Release(h), 1u);
        description.Reset();
        EXPECT_EQ(linker.Release(h), 0u);
    }
    EXPECT_EQ(Common::Testing::LiveAllocations(), before);
}
