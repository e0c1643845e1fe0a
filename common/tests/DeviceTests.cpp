/*
 * Tests the two ends of a device call: the callback table that a device exposes, and the helper
 * that calls through such a table. A call goes from the helper to a table slot, which uses the
 * user word to reach the device object, and the result word and outputs come back the same way.
 * The tests check that missing devices, missing functions and exceptions all end as result words.
 * They also cover what the helper adds itself: the short write check, backward seeks, position
 * queries and cleared item information.
 */
#include "common/Device.h"
#include "common/DeviceHelper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

using Base::ResultWord;
using Common::Device;
using Common::DeviceCallbackTable;
using Common::DeviceHelper;
using Common::DeviceItemInfo;
namespace Result = Base::Result;

namespace {

// An item of a fixed size with a position: seeks go forward from the begin
// or the current position and backward from the end, as devices count them.
class PositionDevice : public Device {
public:
    explicit PositionDevice(std::uint64_t size) : size_(size) {}

    // Does no range check: the unsigned sums would wrap, so a refusal seen in a test must come
    // from the helper. The handle and distance are kept to show what arrived.
    ResultWord Seek(std::uint32_t handle, std::uint64_t distance, std::uint32_t origin,
                    std::uint64_t* position) override
    {
        lastHandle = handle;
        lastDistance = distance;
        if (origin == Common::DeviceSeekBegin)
            position_ = distance;
        else if (origin == Common::DeviceSeekCurrent)
            position_ += distance;
        else
            position_ = size_ - distance;
        if (position)
            *position = position_;
        return Result::Success;
    }

    ResultWord GetSize(std::uint32_t, std::uint64_t* size) override
    {
        if (size)
            *size = size_;
        return Result::Success;
    }

    // Fills the fields whatever the mask says and records the mask, so a test can see what the
    // helper asked for.
    ResultWord GetItemInfo(std::uint32_t, DeviceItemInfo* info) override
    {
        seenMask = info->mask;
        info->attributes = 0x21;
        info->size = size_;
        info->name.Set(L"C:\\data\\item.bin");
        return Result::Success;
    }

    // Public so that a test can place the item before a call and read where it ended up.
    std::uint64_t position_ = 0;
    std::uint32_t lastHandle = 0;
    std::uint64_t lastDistance = 0;
    std::uint32_t seenMask = 0;

private:
    std::uint64_t size_;
};

} // namespace

TEST(DeviceTable, ForwardsEverySlotToTheDeviceNamedByTheUserWord)
{
    // The base answers NotHandled to slots 1 to 10; a call that reached the
    // device gives that, a table without a user word gives it without a call.
    Device device;
    const DeviceCallbackTable& table = *device.GetCallbackTable();
    EXPECT_EQ(table.reserved, 0u);
    EXPECT_EQ(table.user, &device);

    // A copy of the table keeps its function pointers, so only the missing user word differs.
    DeviceCallbackTable orphan = table;
    orphan.user = nullptr;

    // Both tables must give the same answers, hence one set of checks for the two.
    for (const DeviceCallbackTable* t : {&table, static_cast<const DeviceCallbackTable*>(&orphan)}) {
        // The odd starting value shows whether a call that was not handled wrote to its outputs;
        // the checks at the end expect it unchanged.
        std::uint32_t handle = 0xABCD;
        std::uint32_t count = 0xABCD;
        std::uint64_t position = 0xABCD;
        std::uint32_t item = 3;
        DeviceItemInfo info;
        EXPECT_EQ(t->open(t->user, 1, 1, &handle), Result::NotHandled);
        EXPECT_EQ(t->create(t->user, L"x", 0, &handle, &item), Result::NotHandled);
        EXPECT_EQ(t->close(t->user, 1), Result::NotHandled);
        EXPECT_EQ(t->read(t->user, 1, nullptr, 4, &count), Result::NotHandled);
        EXPECT_EQ(t->write(t->user, 1, "abcd", 4, &count), Result::NotHandled);
        // The slot takes the distance as two words, so it has one argument more than the device's
        // method.
        EXPECT_EQ(t->seek(t->user, 1, 0, 0, 0, &position), Result::NotHandled);
        EXPECT_EQ(t->getSize(t->user, 1, &position), Result::NotHandled);
        EXPECT_EQ(t->reservedHook(t->user, 1, 2, 3), Result::NotHandled);
        EXPECT_EQ(t->getItemInfo(t->user, 1, &info), Result::NotHandled);
        EXPECT_EQ(t->setItemInfo(t->user, 1, &info), Result::NotHandled);
        EXPECT_EQ(handle, 0xABCDu);
        EXPECT_EQ(count, 0xABCDu);
        EXPECT_EQ(position, 0xABCDu);
    }
    EXPECT_EQ(device.Query(), 0u);
}

TEST(DeviceTable, NoExceptionLeavesTheTable)
{
    // Plug-in code calls the table, often from a thread of its own: what the
    // device throws becomes a result word at the table's edge.
    class ThrowingDevice : public Device {
    public:
        ResultWord Create(const wchar_t*, std::uint32_t, std::uint32_t*, const std::uint32_t*) override
        {
            throw std::bad_alloc();
        }
        ResultWord Write(std::uint32_t, const void*, std::uint32_t, std::uint32_t*) override
        {
            throw std::runtime_error("device failed");
        }
    };
    ThrowingDevice device;
    const DeviceCallbackTable& table = *device.GetCallbackTable();
    std::uint32_t handle = 0;
    std::uint32_t count = 0;
    const std::uint32_t item = 0;
    // Running out of memory has a result word of its own, while the other exception, below,
    // becomes 0.
    EXPECT_NO_THROW(EXPECT_EQ(table.create(table.user, L"x", 0, &handle, &item), Result::OutOfMemory));
    EXPECT_NO_THROW(EXPECT_EQ(table.write(table.user, 1, "abcd", 4, &count), 0u));
}

TEST(DeviceTable, SeekDistanceCrossesAsTwoWords)
{
    PositionDevice device(0);
    const DeviceHelper helper(&device);
    std::uint64_t position = 0;
    // The distance needs more than 32 bits: it crosses as 0x1 and 0x23456789. If the high word
    // were lost, the device would see 0x23456789.
    ASSERT_EQ(helper.Seek(9, 0x123456789ull, Common::DeviceSeekBegin, &position), Result::Success);
    EXPECT_EQ(device.lastHandle, 9u);
    EXPECT_EQ(device.lastDistance, 0x123456789ull);
    EXPECT_EQ(position, 0x123456789ull);
}

TEST(DeviceHelper, EmptyHelperAnswersFunctionMissingEverywhere)
{
    // A helper built without a device has no functions to call. Its answer differs from
    // NotHandled, which comes from a function that exists.
    const DeviceHelper helper;
    std::uint32_t handle = 0;
    std::uint32_t count = 0;
    std::uint64_t position = 0;
    std::uint32_t item = 0;
    DeviceItemInfo info;
    EXPECT_EQ(helper.Open(0, 1, &handle), Result::FunctionMissing);
    EXPECT_EQ(helper.Create(L"x", 0, &handle, &item), Result::FunctionMissing);
    EXPECT_EQ(helper.Close(0), Result::FunctionMissing);
    EXPECT_EQ(helper.Read(0, &count, 4, &count), Result::FunctionMissing);
    EXPECT_EQ(helper.Write(0, "abcd", 4, &count), Result::FunctionMissing);
    EXPECT_EQ(helper.Seek(0, 0, 0, &position), Result::FunctionMissing);
    EXPECT_EQ(helper.GetSize(0, &position), Result::FunctionMissing);
    EXPECT_EQ(helper.GetItemInfo(0, &info), Result::FunctionMissing);
    EXPECT_EQ(helper.SetItemInfo(0, &info), Result::FunctionMissing);
    EXPECT_EQ(helper.CallReserved(1, 2, 3), Result::FunctionMissing);
    EXPECT_EQ(helper.GetPosition(0, &position), Result::FunctionMissing);
    EXPECT_EQ(helper.SeekFrom(1, 0, 0, &position), Result::FunctionMissing);
}

namespace {

// One scripted write: what the device answers and reports, and what the helper must make of it.
// The case itself travels as the table's user word.
struct WriteCase {
    const char* label;
    ResultWord answer;
    std::uint32_t reported;
    ResultWord expected;
};

// Writes the count without a null check, so the helper has to supply a counter of its own when its
// caller passes none.
ResultWord __cdecl ScriptedWrite(void* user, std::uint32_t, const void*, std::uint32_t, std::uint32_t* done)
{
    const auto* script = static_cast<const WriteCase*>(user);
    *done = script->reported;
    return script->answer;
}

} // namespace

TEST(DeviceHelper, WriteTurnsAShortCountIntoAWriteFailure)
{
    const WriteCase cases[] = {
        {"full write", Result::Success, 4, Result::Success},
        {"short write", Result::Success, 3, Result::WriteFailure},
        {"longer than asked", Result::Success, 5, Result::WriteFailure},
        {"device failure stays", Result::DiskFull, 1, Result::DiskFull},
    };
    for (const WriteCase& c : cases) {
        DeviceCallbackTable table;
        table.write = ScriptedWrite;
        // The user word is not const, so the cast is needed; the script only reads the case
        // through it.
        table.user = const_cast<WriteCase*>(&c);
        const DeviceHelper helper(table);
        std::uint32_t done = 0;
        EXPECT_EQ(helper.Write(1, "abcd", 4, &done), c.expected) << c.label;
        // The count reaches the caller even when the result is a failure, so a caller can tell how
        // much was written.
        EXPECT_EQ(done, c.reported) << c.label;
        // Without a place for the count the short write must still be noticed.
        EXPECT_EQ(helper.Write(1, "abcd", 4, nullptr), c.expected) << c.label;
    }
}

TEST(DeviceHelper, SeekFromCountsDistancesBackward)
{
    // From the begin only distance 0 is possible, as nothing lies before it. From the current
    // position 100, going back 10 gives 90 and 100 gives 0. From the end at 1000 the limit is the
    // item's size. An origin above 2 is refused.
    struct Case {
        std::uint32_t origin;
        std::uint64_t distance;
        ResultWord expected;
        std::uint64_t position;  // where the item is afterwards
    };
    // An item of 1000 bytes positioned at 100.
    const Case cases[] = {
        {0, 0, Result::Success, 0},
        {0, 5, Result::ReadFailure, 100},
        {1, 10, Result::Success, 90},
        {1, 100, Result::Success, 0},
        {1, 101, Result::ReadFailure, 100},  // would wrap below the begin
        {2, 0, Result::Success, 1000},
        {2, 1000, Result::Success, 0},
        {2, 1001, Result::ReadFailure, 100},
        {3, 0, Result::ReadFailure, 100},
    };
    // Each case gets a new device, since a seek that succeeds moves the item.
    for (const Case& c : cases) {
        PositionDevice device(1000);
        device.position_ = 100;
        const DeviceHelper helper(&device);
        std::uint64_t reported = 0xFFFF;
        // The origin comes first here and the handle second, unlike in Seek.
        EXPECT_EQ(helper.SeekFrom(c.origin, 4, c.distance, &reported), c.expected)
            << "origin " << c.origin << " distance " << c.distance;
        // A refused seek must leave the item where it was, so the position is checked for failures
        // too.
        EXPECT_EQ(device.position_, c.position) << "origin " << c.origin << " distance " << c.distance;
        // What the output holds after a refusal is left open.
        if (Base::IsSuccess(c.expected)) {
            EXPECT_EQ(reported, c.position);
        }
    }
}

TEST(DeviceHelper, GetPositionWritesOnlyOnSuccess)
{
    PositionDevice device(50);
    device.position_ = 42;
    std::uint64_t position = 0;
    // The device has no position call of its own; the helper learns the position through a seek,
    // which must not move the item.
    EXPECT_EQ(DeviceHelper(&device).GetPosition(0, &position), Result::Success);
    EXPECT_EQ(position, 42u);

    Device silent;  // answers NotHandled
    // A value that neither device would give, so an unwanted write would show.
    position = 7;
    EXPECT_EQ(DeviceHelper(&silent).GetPosition(0, &position), Result::NotHandled);
    EXPECT_EQ(position, 7u);
}

TEST(DeviceHelper, QueryItemInfoAsksForEverythingAndClearsOnFailure)
{
    PositionDevice device(77);
    const DeviceItemInfo filled = DeviceHelper(&device).QueryItemInfo(0);
    // The caller passes no mask, so the helper has to set the full one itself.
    EXPECT_EQ(device.seenMask, Common::DeviceInfoEverything);
    EXPECT_EQ(filled.attributes, 0x21u);
    EXPECT_EQ(filled.size, 77u);
    EXPECT_EQ(filled.name.Get(), L"C:\\data\\item.bin");

    Device silent;
    // The failure is not reported as a result word; the caller sees a record with a zero mask and
    // empty fields.
    const DeviceItemInfo empty = DeviceHelper(&silent).QueryItemInfo(0);
    EXPECT_EQ(empty.mask, 0u);
    EXPECT_EQ(empty.attributes, 0u);
    EXPECT_EQ(empty.creationTime, 0);
    EXPECT_EQ(empty.lastWriteTime, 0);
    EXPECT_EQ(empty.lastAccessTime, 0);
    EXPECT_EQ(empty.size, 0u);
    EXPECT_TRUE(empty.name.IsEmpty());
}

TEST(DeviceItemInfo, CopyCarriesHeadAndPathTextButNotScratch)
{
    DeviceItemInfo info;
    info.mask = 0x3F;
    info.attributes = 0x80;
    info.creationTime = -5;
    info.lastWriteTime = 1700000000;
    info.lastAccessTime = 1700000001;
    // The low 32 bits of this size are zero, so a copy that narrowed it would give 0.
    info.size = 0x100000000ull;
    info.name.Set(L"C:\\folder\\name.txt");
    // Called for its side effect. With an empty scratch in the source, the check that copies leave
    // it behind would prove nothing.
    info.name.GetDirectory();  // fills the scratch
    ASSERT_FALSE(info.name.Scratch().empty());

    // Construction and assignment are separate paths, so both copies go through the same checks.
    DeviceItemInfo copy(info);
    DeviceItemInfo assigned;
    assigned = info;
    for (const DeviceItemInfo* c : {&copy, &assigned}) {
        EXPECT_EQ(c->mask, info.mask);
        EXPECT_EQ(c->attributes, info.attributes);
        EXPECT_EQ(c->creationTime, info.creationTime);
        EXPECT_EQ(c->lastWriteTime, info.lastWriteTime);
        EXPECT_EQ(c->lastAccessTime, info.lastAccessTime);
        EXPECT_EQ(c->size, info.size);
        EXPECT_EQ(c->name.Get(), info.name.Get());
        EXPECT_TRUE(c->name.Scratch().empty());
    }
}
