/*
 * Exercises the record, cell and array handles of the variant property store, both through their
 * calls and, where the binary layout matters, through raw memory. Values are followed from a
 * setter into a counted value block, out again through getters, shared handles and deep copies,
 * and on to their release. Tests that compare LiveAllocations take the first reading before an
 * inner scope and the second after it, so that the handles inside are gone by then. The limit
 * tests hold a FailLargeAllocations guard in a short scope, so that big requests fail while the
 * small objects around them can still be made.
 */
#include "common/Property.h"

#include "support/CountingAllocator.h"
#include "platform/testing/AllocationFailure.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <vector>

using namespace Common::Variant;
using Common::RawHandle;
using Common::kHandlePartOffset;
using Common::SharedObjectHeader;
using Common::SharedReferenceCount;
using Common::Testing::LiveAllocations;

namespace {

// The reference points into the record's inner object, so the record must already have been
// created and must stay alive while the result is used.
const SlotVector& SlotsOf(const Property& record)
{
    return PropertyInnerObject::FromHandle(record.GetRaw())->slots;
}

// Neither the index nor the slot is checked here, so id must name a slot that a setter has filled.
// An unset slot is null and has no cell to read from.
const ValueBlock* BlockOf(const Property& record, uint32_t id)
{
    return PropertyValueInnerObject::FromHandle(SlotsOf(record).first[id])->value;
}

// Reads the blob pointer of the payload, so the block must hold a text or bytes. In a block with a
// number the same bytes are the number itself.
int32_t BlobLength(const ValueBlock* block)
{
    return block->payload.blob->length;
}

}  // namespace

// What a plug-in sees of a record: the shared header around the raw handle,
// the slot vector at +12..+20 and cells that point at 16-byte value blocks.
TEST(PropertyLayout, RawHandleIsTheHandlePartOfACountedObject)
{
    // Offsets from the raw handle; in the 32-bit build they are the interface's
    // fixed numbers (handle part +4, count -4, slots +12 and +16, value +8).
    constexpr std::ptrdiff_t handle = kHandlePartOffset;
    // The raw handle points inside the object, at kHandlePartOffset, so every distance is taken
    // from there. The count lies in front of the handle, which is why its offset is negative and
    // needs a signed type.
    constexpr std::ptrdiff_t count = offsetof(SharedObjectHeader, referenceCount) - handle;
    constexpr std::ptrdiff_t handlePart = offsetof(SharedObjectHeader, handlePart) - handle;
    constexpr std::ptrdiff_t slots = offsetof(PropertyInnerObject, slots) - handle;
    constexpr std::ptrdiff_t value = offsetof(PropertyValueInnerObject, value) - handle;
#if !defined(_WIN64)
    // The fixed numbers hold for four-byte pointers. A 64-bit build widens the pointers and moves
    // the fields, so there the test relies on the computed offsets alone.
    static_assert(handlePart == 4 && count == -4 && slots == 12 && value == 8);
#endif

    Property record;
    // Writing id 2 into an empty record makes slots 0 to 2, with the first two left null. The slot
    // checks below depend on this.
    record.SetInt(2, -5);
    RawHandle raw = record.GetRaw();
    ASSERT_NE(raw, nullptr);

    auto* bytes = static_cast<uint8_t*>(raw);
    // The handle part stores the raw handle itself, so this word must point back at the address it
    // was reached from.
    EXPECT_EQ(*reinterpret_cast<void**>(bytes + handlePart), raw);
    EXPECT_EQ(*reinterpret_cast<long*>(bytes + count), 1);
    // Stepping back by the handle offset gives the start of the whole object, where the table used
    // for destroying it is kept.
    EXPECT_NE(*reinterpret_cast<void**>(bytes - handle), nullptr);
    EXPECT_NE(*reinterpret_cast<void**>(bytes), nullptr);

    // The vector is a pair of pointers, the first slot and one past the last slot, stored next to
    // each other. Their difference is therefore the slot count, 3 here.
    auto** first = *reinterpret_cast<RawHandle**>(bytes + slots);
    auto** last = *reinterpret_cast<RawHandle**>(bytes + slots + sizeof(void*));
    ASSERT_EQ(last - first, 3);
    EXPECT_EQ(first[0], nullptr);
    EXPECT_EQ(first[1], nullptr);
    auto* cellBytes = static_cast<uint8_t*>(first[2]);
    // A filled slot holds the raw handle of another counted object, so the same count offset
    // applies to the cell.
    EXPECT_EQ(*reinterpret_cast<long*>(cellBytes + count), 1);
    auto* block = *reinterpret_cast<uint8_t**>(cellBytes + value);
    // The block starts with its type code and has the payload at +8. The word at +12 stays zero
    // although -5 is negative, because a 32-bit value is stored without extending its sign into
    // the upper half.
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(block), 6u);
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(block + 4), 0u);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(block + 8), -5);
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(block + 12), 0u);
}

TEST(PropertyLayout, ObjectTableOfTheObjectDestroysItWhenCalledDirectly)
{
    const long before = LiveAllocations();
    RawHandle raw = PropertyInnerObject::Create()->Handle();
    {
        Property record;
        // Create and Attach together leave one reference, owned by record. With the one added by
        // hand below, the count is 2 until the scope ends and 1 after it.
        record.Attach(raw);
        record.SetString(0, L"name");
        // This has to happen while record is alive. Otherwise its destructor would drop the last
        // reference, and raw would dangle in the checks that follow.
        Common::AddRefShared(raw);  // a second owner that releases by hand below
    }
    ASSERT_EQ(SharedReferenceCount(raw), 1);
    // What any module does with the last reference: decrement, then entry 0 of the table at -8.
    Common::SharedObjectHeader* header = Common::HeaderOf(raw);
    // Setting the count to zero stands in for the decrement, as destroy is called here without
    // going through the normal release. The allocation check then shows that the call frees the
    // object together with its name cell.
    header->referenceCount = 0;
    header->counterTable->destroy(header, 1);
    EXPECT_EQ(LiveAllocations(), before);
}

TEST(PropertyHandle, FirstWriteCreatesAndReadsNeverDo)
{
    Property record;
    // Reads on an empty handle give the default and leave it empty. GetValue has a separate answer
    // for a missing record, distinct from the one for a missing value further down.
    EXPECT_EQ(record.GetInt(3, 77), 77);
    EXPECT_EQ(record.GetStringOrNull(0), nullptr);
    EXPECT_TRUE(record.GetProperty(1).IsEmpty());
    PropertyValue cell;
    EXPECT_EQ(record.GetValue(0, cell), kResultNoRecord);
    EXPECT_TRUE(record.IsEmpty());

    // Id 30 needs 31 slots, so 0 to 29 exist but are null. A null slot such as 29 and an id past
    // the end such as 40 get the same answer.
    EXPECT_EQ(record.SetInt(30, 9), kResultOk);
    ASSERT_FALSE(record.IsEmpty());
    EXPECT_EQ(record.GetCellCount(), 31u);
    for (uint32_t id = 0; id < 30; ++id)
        EXPECT_EQ(record.HasValue(id), kResultInvalid) << id;
    EXPECT_EQ(record.HasValue(30), kResultOk);
    EXPECT_EQ(record.HasValue(31), kResultInvalid);
    EXPECT_EQ(record.GetValue(29, cell), kResultNoValue);
    EXPECT_EQ(record.GetValue(40, cell), kResultNoValue);
}

TEST(PropertyHandle, CopiesShareAndDeepCopiesDoNotEvenThroughNesting)
{
    Property outer;
    Property inner;
    inner.SetString(0, L"original");
    outer.SetProperty(5, inner);
    PropertyArray list;
    // The same inner record is now reachable through cell 5 and through the list in cell 6, so the
    // deep copy has to follow both kinds of nesting.
    list.Append(inner);
    outer.SetPropertyArray(6, list);

    Property shared = outer.ShareCopy();
    shared.SetInt(1, 42);
    EXPECT_EQ(outer.GetInt(1, 0), 42);
    // The two owners are the handles outer and shared. A share copy adds a reference and no new
    // record.
    EXPECT_EQ(SharedReferenceCount(outer.GetRaw()), 2);

    Property deep;
    EXPECT_EQ(deep.CopyFrom(outer.GetRaw()), kResultOk);
    EXPECT_NE(deep.GetRaw(), outer.GetRaw());
    EXPECT_EQ(deep.GetInt(1, 0), 42);
    EXPECT_NE(deep.GetProperty(5).GetRaw(), inner.GetRaw());
    EXPECT_STREQ(deep.GetProperty(5).GetStringOrNull(0), L"original");

    // GetProperty and GetItem give handles to the nested records themselves, so these writes land
    // inside deep. If the copy had kept a reference to inner, the text or the new cell 3 would
    // show up there.
    deep.GetProperty(5).SetString(0, L"changed in copy");
    deep.GetPropertyArray(6).GetItem(0).SetInt(3, 1);
    deep.SetInt(1, 7);
    EXPECT_STREQ(inner.GetStringOrNull(0), L"original");
    EXPECT_EQ(inner.HasValue(3), kResultInvalid);
    EXPECT_EQ(outer.GetInt(1, 0), 42);

    // A copy made through the nested record of its own source holds it while the cells go.
    Property selfNested;
    selfNested.SetProperty(0, inner);
    EXPECT_EQ(selfNested.CopyFrom(selfNested.GetProperty(0).GetRaw()), kResultOk);
    EXPECT_STREQ(selfNested.GetStringOrNull(0), L"original");
}

TEST(PropertyHandle, ResultWordsOfRefusedOperations)
{
    Property record;
    // A refused call must not create the record as a side effect, which the IsEmpty check after
    // these calls confirms.
    EXPECT_EQ(record.Attach(nullptr), kResultInvalid);
    EXPECT_EQ(record.CopyFrom(nullptr), kResultCopyFromNothing);
    EXPECT_EQ(record.SetValue(0, PropertyValue()), kResultInvalid);
    EXPECT_EQ(record.SetProperty(0, Property()), kResultInvalid);
    EXPECT_TRUE(record.IsEmpty());

    PropertyArray list;
    EXPECT_EQ(list.Append(Property()), kResultInvalid);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_TRUE(list.GetItem(0).IsEmpty());
}

TEST(PropertyValues, GettersReadThePayloadWhateverTheType)
{
    Property record;
    record.SetInt64(1, 0x1122334455667788LL);
    record.SetInt(2, -2);
    record.SetBool(3, 5);
    record.SetTime(4, -86400);

    // The low 32 bits of 0x1122334455667788 are 0x55667788. The getters take the payload as it
    // lies and do not convert it by type.
    EXPECT_EQ(record.GetInt(1, 0), 0x55667788);
    EXPECT_EQ(record.GetInt64(2, 0), 0xFFFFFFFELL);  // high half zero, not sign-extended
    EXPECT_EQ(record.GetInt(3, 0), 5);                // booleans are stored as given
    EXPECT_EQ(record.GetTime(4), -86400);
    EXPECT_EQ(record.GetTime(9), 0);
    // The codes are written as plain numbers, so renumbering a named constant would make these
    // checks fail.
    EXPECT_EQ(BlockOf(record, 1)->type, 11u);
    EXPECT_EQ(BlockOf(record, 2)->type, 6u);
    EXPECT_EQ(BlockOf(record, 3)->type, 12u);
    EXPECT_EQ(BlockOf(record, 4)->type, 13u);
}

TEST(PropertyValues, TextsAndBytesAreStoredWithTheirTerminator)
{
    Property record;
    const char bytes[] = {'a', 'b', '\0', 'c', 'd'};
    // A count of 0 means the bytes are measured up to their terminator: "ab" plus the terminator
    // gives 3. A count of 5 is taken as given, so the zero in the middle is kept and nothing is
    // added.
    record.SetBytes(0, bytes, 0);
    record.SetBytes(1, bytes, 5);
    record.SetString(2, L"");
    record.SetString(3, L"x\u00e9");

    EXPECT_EQ(BlobLength(BlockOf(record, 0)), 3);
    EXPECT_EQ(std::memcmp(record.GetBytes(0), "ab", 3), 0);
    EXPECT_EQ(BlobLength(BlockOf(record, 1)), 5);
    EXPECT_EQ(record.GetSize(1), 5u);
    // Text lengths are in bytes and include the terminator. With two-byte characters the empty
    // text takes 2, and two characters plus the terminator take 6.
    EXPECT_EQ(BlobLength(BlockOf(record, 2)), 2);
    EXPECT_STREQ(record.GetStringOrNull(2), L"");
    EXPECT_EQ(BlockOf(record, 3)->type, 16u);
    EXPECT_EQ(BlobLength(BlockOf(record, 3)), 6);
    EXPECT_STREQ(record.GetString(3, L"default"), L"x\u00e9");
    EXPECT_STREQ(record.GetString(8, L"default"), L"default");
}

// A record from a plug-in is input: a number where a text or a record is
// expected must give the default, not a pointer made from the number.
TEST(PropertyValues, MismatchedKindsGiveTheDefaultInsteadOfFollowingANumber)
{
    Property record;
    record.SetInt(0, 0x1234);
    PropertyArray list;
    // Create gives the list an object of its own, so the last comparison is between two real
    // handles and not two nulls.
    list.Create();
    record.SetPropertyArray(1, list);

    EXPECT_STREQ(record.GetString(0, L"fallback"), L"fallback");
    EXPECT_EQ(record.GetBytes(0), nullptr);
    EXPECT_TRUE(record.GetProperty(0).IsEmpty());
    // An array cell holds a counted object too, but of another kind, so asking for a record must
    // give an empty handle.
    EXPECT_TRUE(record.GetProperty(1).IsEmpty());
    EXPECT_EQ(record.GetPropertyArray(1).GetRaw(), list.GetRaw());
}

TEST(PropertyValues, CellIsSharedWithTheRecordThatHoldsIt)
{
    Property record;
    record.SetInt(4, 1);
    PropertyValue cell;
    ASSERT_EQ(record.GetValue(4, cell), kResultOk);
    cell.SetString(L"through the cell");
    EXPECT_STREQ(record.GetStringOrNull(4), L"through the cell");

    PropertyValue fresh;
    fresh.SetInt64(-1);
    // SetValue stores the cell object itself and not a copy of its value. The later write of 3
    // through fresh is therefore seen by the record in place of -1.
    EXPECT_EQ(record.SetValue(6, fresh), kResultOk);
    fresh.SetInt(3);
    EXPECT_EQ(record.GetInt(6, 0), 3);
}

TEST(PropertyValues, AssignOfTypeZeroFreesTheOldValueAndAnswers512)
{
    const long before = LiveAllocations();
    {
        PropertyValue cell;
        cell.SetString(L"some text");
        // Type zero answers with the invalid word but still clears the cell, so this answer does
        // not mean that the old value is still there.
        EXPECT_EQ(cell.Assign(0, kTypeNone, nullptr), kResultInvalid);
        EXPECT_EQ(cell.GetType(), kTypeNone);
        EXPECT_EQ(cell.GetSize(), 0u);
        EXPECT_EQ(cell.GetInt64(-9), -9);
        EXPECT_EQ(cell.GetOrder(), kDefaultOrder);
        EXPECT_EQ(cell.Assign(0, kTypeVariableBlob, "x"), kResultInvalid);  // needs a length
        EXPECT_EQ(cell.Assign(3, kTypeVariableBlob, "xyz"), kResultOk);
        EXPECT_EQ(cell.GetSize(), 3u);
    }
    EXPECT_EQ(LiveAllocations(), before);
}

TEST(PropertyValues, ReservedReferenceTypeKeepsOnlyItsCodeThroughACopy)
{
    Property record;
    PropertyValue cell;
    // The number is just a marker. If the copy carried the payload over, the wide field would not
    // be zero.
    const uint32_t payload = 0xDEADBEEF;
    cell.Assign(0, kTypeReserved, &payload);
    record.SetValue(0, cell);

    Property copy;
    copy.CopyFrom(record.GetRaw());
    const ValueBlock* block = BlockOf(copy, 0);
    EXPECT_EQ(block->type, kTypeReserved);
    EXPECT_EQ(block->payload.wide, 0u);
}

TEST(PropertyValues, AssigningACellItsOwnTextKeepsTheText)
{
    PropertyValue cell;
    cell.SetString(L"self");
    // The source lies inside the block that this call replaces, so the new text has to be copied
    // before the old block is freed.
    cell.Assign(0, kTypeWideText, cell.GetBlob());
    EXPECT_STREQ(reinterpret_cast<const wchar_t*>(cell.GetBlob()), L"self");

    Property nested;
    nested.SetInt(0, 1);
    PropertyValue holder;
    holder.SetProperty(nested);
    nested.Reset();  // the cell holds the only reference now
    holder.Assign(0, kTypeRecord, holder.GetProperty().GetRaw());
    EXPECT_EQ(holder.GetProperty().GetInt(0, 0), 1);
}

TEST(PropertyArrays, ElementsAreCountedInAndOut)
{
    Property a;
    Property b;
    Property c;
    a.SetInt(0, 1);
    b.SetInt(0, 2);
    c.SetInt(0, 3);

    PropertyArray list;
    list.Append(a);
    list.Append(b);
    list.Append(c);
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(SharedReferenceCount(b.GetRaw()), 2);

    // Removing index 1 gives back the list's reference to b and moves c down from index 2, so item
    // 1 now reads 3.
    EXPECT_EQ(list.RemoveAt(1), kResultOk);
    EXPECT_EQ(SharedReferenceCount(b.GetRaw()), 1);
    EXPECT_EQ(list.GetItem(1).GetInt(0, 0), 3);

    // Replacing an element releases the old one, a, and takes a reference to b, which is back to
    // two owners. An index beyond the end is refused and does not grow the list.
    EXPECT_EQ(list.SetAt(0, b.GetRaw()), kResultOk);
    EXPECT_EQ(SharedReferenceCount(a.GetRaw()), 1);
    EXPECT_EQ(list.GetItem(0).GetInt(0, 0), 2);
    EXPECT_EQ(list.SetAt(5, a.GetRaw()), kResultInvalid);

    // Growing fills the new places with empty elements. Shrinking to 1 releases what is cut off,
    // including c at index 1.
    list.Resize(4);
    EXPECT_EQ(list.GetCount(), 4u);
    EXPECT_TRUE(list.GetItem(3).IsEmpty());
    list.Resize(1);
    EXPECT_EQ(SharedReferenceCount(c.GetRaw()), 1);

    PropertyArray copy;
    copy.CopyFrom(list.GetRaw());
    EXPECT_NE(copy.GetItem(0).GetRaw(), b.GetRaw());
    EXPECT_EQ(copy.GetItem(0).GetInt(0, 0), 2);

    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(SharedReferenceCount(b.GetRaw()), 1);
}

TEST(PropertyLifetime, LastReleaseDestroysTheWholeTreeAndNothingLeaks)
{
    const long before = LiveAllocations();
    {
        Property root;
        {
            PropertyArray entries;
            for (int i = 0; i < 20; ++i) {
                Property entry;
                entry.SetString(0, L"entry name");
                entry.SetInt64(1, i);
                const uint8_t header[4] = {1, 2, 3, 4};
                entry.SetBytes(2, header, sizeof(header));
                Property options;
                options.SetInt(40, i);
                entry.SetProperty(3, options);
                entries.Append(entry);
            }
            root.SetPropertyArray(49, entries);
        }
        Property copy;
        copy.CopyFrom(root.GetRaw());
        // kept shares the array with copy, so after the reset it is the last owner and has to keep
        // the twenty entries alive.
        PropertyArray kept = copy.GetPropertyArray(49);
        copy.Reset();
        EXPECT_EQ(kept.GetCount(), 20u);
        EXPECT_GT(LiveAllocations(), before + 100);  // the counter does see the records
        // The local handle entries is already gone, so removing the cell destroys root's whole
        // list. The two texts after it check that overwriting a value frees the previous one.
        root.RemoveValue(49);
        root.SetString(0, L"replaced");
        root.SetString(0, L"replaced again");
    }
    EXPECT_EQ(LiveAllocations(), before);
}

// Sizes that come from archive data may ask for anything: slot counts, array
// lengths and blob lengths whose byte sizes would wrap are refused with the
// out-of-memory word, and so is room the heap cannot give, before anything
// is written; the record keeps what it held.
TEST(PropertyLimits, SizesBeyondWhatARecordCanHoldAnswerOutOfMemory)
{
    const long before = LiveAllocations();
    {
        Property record;
        ASSERT_EQ(record.SetInt(3, 7), kResultOk);
        const std::uint8_t bytes[16] = {1, 2, 3};
        // Id n needs n + 1 slots, and 0xFFFFFFFF + 1 wraps to 0 in 32 bits. Likewise 0x40000000
        // pointers of four bytes take 2^32 bytes, which also wraps to 0. Under the guard, sizes
        // that do not wrap are refused as well.
        for (const uint32_t id : {0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u, 0x40000000u}) {
            Base::Testing::FailLargeAllocations full(1 << 24);
            EXPECT_EQ(record.SetInt(id, 1), kResultOutOfMemory) << id;
        }
        // A blob length beyond a signed 32-bit word is refused before the
        // source is read; room the heap refuses leaves the old value.
        ASSERT_EQ(record.SetBytes(4, bytes, 3), kResultOk);
        // 0x7FFFFFFD still fits a signed word and is refused all the same, so the limit lies a
        // little below the largest signed value. The source has 16 bytes, so reading it at such a
        // length would run far past its end.
        for (const uint32_t length : {0xFFFFFFFFu, 0xFFFFFFFCu, 0x80000000u, 0x7FFFFFFDu}) {
            EXPECT_EQ(record.SetBytes(4, bytes, length), kResultOutOfMemory) << length;
        }
        {
            Base::Testing::FailLargeAllocations full(1 << 24);
            // 1 << 25 is an acceptable length, 32 MiB, but over the guard's 16 MiB. This takes the
            // path where the allocation itself fails.
            EXPECT_EQ(record.SetBytes(4, bytes, 1 << 25), kResultOutOfMemory);
        }
        EXPECT_EQ(record.GetSize(4), 3u);
        EXPECT_EQ(record.GetCellCount(), 5u);
        EXPECT_EQ(record.GetInt(3, 0), 7);

        PropertyArray array;
        Property element;
        element.SetInt(0, 1);
        ASSERT_EQ(array.Append(element), kResultOk);
        // With four-byte pointers 0x40000000 elements need 2^32 bytes, which wraps to 0, while
        // 0x20000001 need 0x80000004, which does not wrap but is far above the guard's limit.
        for (const uint32_t count : {0xFFFFFFFFu, 0x40000000u, 0x20000001u}) {
            Base::Testing::FailLargeAllocations full(1 << 24);
            EXPECT_EQ(array.Resize(count), kResultOutOfMemory) << count;
        }
        EXPECT_EQ(array.GetCount(), 1u);
        EXPECT_EQ(array.GetItem(0).GetInt(0, 0), 1);
    }
    EXPECT_EQ(LiveAllocations(), before);
}

TEST(PropertyLimits, CopiesThatCannotGetTheirRoomSayOutOfMemory)
{
    // A deep copy that cannot get room for a blob, directly or in a nested
    // record, answers the out-of-memory word instead of passing as complete
    // with the value missing, and throws nothing (record code runs under
    // plug-in exports).
    const long before = LiveAllocations();
    {
        // The blob is 2 MiB, twice the limit set below, and is stored before the guard starts, so
        // the sources are complete and just the copies fail.
        const std::vector<std::uint8_t> big(2 << 20, 0x5A);
        Property inner;
        ASSERT_EQ(inner.SetBytes(0, big.data(), static_cast<uint32_t>(big.size())), kResultOk);
        Property outer;
        ASSERT_EQ(outer.SetInt(0, 1), kResultOk);
        ASSERT_EQ(outer.SetProperty(1, inner), kResultOk);
        Property innerCopy, outerCopy;
        // The answers are kept in plain variables so that a throw is caught and recorded, and the
        // checks run after the guard has gone.
        uint32_t answers[2] = {};
        bool thrown = false;
        {
            Base::Testing::FailLargeAllocations full(1 << 20);
            try {
                answers[0] = innerCopy.CopyFrom(inner.GetRaw());
                // The outer record needs little room itself. The failing blob sits one level down,
                // so its answer has to travel up through the nested copy.
                answers[1] = outerCopy.CopyFrom(outer.GetRaw());
            } catch (...) {
                thrown = true;
            }
        }
        EXPECT_FALSE(thrown);
        EXPECT_EQ(answers[0], kResultOutOfMemory);
        EXPECT_EQ(answers[1], kResultOutOfMemory);
        // With room again the same copies are whole.
        ASSERT_EQ(outerCopy.CopyFrom(outer.GetRaw()), kResultOk);
        EXPECT_EQ(outerCopy.GetProperty(1).GetSize(0), big.size());
    }
    EXPECT_EQ(LiveAllocations(), before);
}
