/*
 * Implements typed values, records of values indexed by id, and arrays of records as heap objects
 * shared by reference count. The handle classes create their object on first write and forward to
 * it. A record's slots hold cells, an array's slots hold records, and a cell may hold a nested
 * record or array, so dropping the outermost object drops its references all the way down.
 * Assigning a handle shares the object, while CopyFrom copies deeply. Objects are born without a
 * reference, so whoever stores one must add the first. Callers test the lowest bit of a result
 * word for success.
 */
#include "common/Property.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

namespace Common::Variant {

namespace {

// The type code is the index, so the entries must stay in code order. A positive size is the
// length assumed when a caller gives none; 0 and -1 supply no length. The kind decides how Assign,
// CopyFrom and Clear treat the payload: kept in the block, in a separate blob, or as a counted
// handle.
constexpr ValueTypeInfo kTypeTable[kTypeCount] = {
    {0, StorageKind::InPlace},    // 0 no value
    {1, StorageKind::InPlace},    // 1
    {1, StorageKind::InPlace},    // 2
    {2, StorageKind::InPlace},    // 3
    {2, StorageKind::InPlace},    // 4
    {4, StorageKind::InPlace},    // 5 order word
    {4, StorageKind::InPlace},    // 6 signed 32-bit
    {4, StorageKind::InPlace},    // 7
    {4, StorageKind::InPlace},    // 8
    {4, StorageKind::InPlace},    // 9 unsigned 32-bit
    {8, StorageKind::InPlace},    // 10
    {8, StorageKind::InPlace},    // 11 64-bit
    {4, StorageKind::InPlace},    // 12 boolean word
    {8, StorageKind::InPlace},    // 13 time
    {4, StorageKind::InPlace},    // 14
    {0, StorageKind::Blob},       // 15 bytes
    {0, StorageKind::Blob},       // 16 wide text
    {0, StorageKind::Blob},       // 17 narrow text
    {4, StorageKind::Reference},  // 18 record
    {4, StorageKind::Reference},  // 19 array
    {4, StorageKind::Reference},  // 20 reserved
    {-1, StorageKind::Blob},      // 21 variable blob
};

// Codes beyond the table can only come from a damaged or foreign record; they
// are treated as plain in-place values so that nothing is freed or followed.
StorageKind KindOf(uint32_t type)
{
    return type < kTypeCount ? kTypeTable[type].kind : StorageKind::InPlace;
}

// The one-reference-to-zero dance for an object that was built but never stored.
void DiscardUnowned(RawHandle handle)
{
    AddRefShared(handle);
    ReleaseShared(handle);
}

// --- destroy entries of the three kinds -------------------------------------

// What an object of each kind lets go of before its memory goes.
void ReleaseContents(PropertyValueInnerObject& cell)
{
    cell.Clear();
}

// The object's type picks the overload from inside DestroyShared. ReleaseCells empties the slots
// but keeps their memory for reuse, so Free must follow; the reverse order would lose the handles
// unreleased.
void ReleaseContents(PropertyInnerObject& record)
{
    record.ReleaseCells();
    record.slots.Free();
}

void ReleaseContents(PropertyArrayInnerObject& array)
{
    array.Clear();
    array.slots.Free();
}

// Bit 0 of flags asks for the memory as well; without it only the contents go. The memory returns
// through the global operator delete, the partner of the operator new in AllocateShared.
template <typename Inner>
void MEKTO_THISCALL DestroyShared(void* object, uint32_t flags)
{
    auto* inner = static_cast<Inner*>(object);
    ReleaseContents(*inner);
    if (flags & 1)
        ::operator delete(inner);
}

// A handle points kHandlePartOffset bytes into the object, not at its start, so an entry called
// with a handle steps back by that amount before it treats the memory as Inner.
template <typename Inner>
void MEKTO_THISCALL DestroySharedThroughHandle(void* handlePart, uint32_t flags)
{
    DestroyShared<Inner>(static_cast<char*>(handlePart) - kHandlePartOffset, flags);
}

// Each object kind gets its own pair of tables, so an object can be destroyed through its start or
// through its handle.
template <typename Inner>
const ObjectTable kCounterTable{&DestroyShared<Inner>};
template <typename Inner>
const ObjectTable kHandleTable{&DestroySharedThroughHandle<Inner>};

// Null when no memory is left: record code runs under plug-in exports, where
// no exception may pass, so it answers the out-of-memory word instead.
template <typename Inner>
Inner* AllocateShared()
{
    // Global allocation operators: every module reaches the same process heap.
    auto* object = static_cast<Inner*>(::operator new(sizeof(Inner), std::nothrow));
    if (!object)
        return nullptr;
    // Zeroed memory stands in for a constructor: a cell starts with a null value and a slot vector
    // with the three null pointers that Free also leaves. The header is set up afterwards, or its
    // tables would be wiped.
    std::memset(static_cast<void*>(object), 0, sizeof(Inner));
    InitSharedHeader(&object->header, &kCounterTable<Inner>, &kHandleTable<Inner>);
    return object;
}

// Puts the handle (which may be null) into a slot and lets go of what was
// there. The new one is held first: both may be the same object.
void ReplaceSlot(RawHandle& slot, RawHandle handle)
{
    // The slot already has its new content when the release runs, so a destruction it sets off no
    // longer finds the old handle here.
    RawHandle previous = slot;
    AddRefShared(handle);
    slot = handle;
    ReleaseShared(previous);
}

// Fills slots, sized like the source's, with deep copies of the source's
// objects; an empty slot stays empty. The copies made before a failure stay.
template <typename Item>
uint32_t CopySlots(SlotVector& slots, const SlotVector& source)
{
    const uint32_t count = source.Count();
    // The target must have been emptied first, as both CopyFrom methods do. Resize then fills all
    // its slots with null, and the loop can store handles without releasing anything.
    if (!slots.Resize(count))
        return kResultOutOfMemory;
    for (uint32_t i = 0; i < count; ++i) {
        const Item* from = Item::FromHandle(source.first[i]);
        if (!from)
            continue;
        Item* copy = Item::Create();
        if (!copy)
            return kResultOutOfMemory;
        const uint32_t copied = copy->CopyFrom(from);
        // The copy is stored even when it is incomplete: the slot then owns its one reference, and
        // clearing the container later frees it.
        AddRefShared(copy->Handle());
        slots.first[i] = copy->Handle();
        if (!(copied & 1))
            return copied;
    }
    return kResultOk;
}

// A deep copy of a nested record or array, holding one reference; null, with
// nothing left behind, when the copy fails.
template <typename Inner>
uint32_t CopyNested(RawHandle source, RawHandle* copy)
{
    *copy = nullptr;
    Inner* object = Inner::Create();
    if (!object)
        return kResultOutOfMemory;
    const uint32_t copied = object->CopyFrom(Inner::FromHandle(source));
    // The reference is taken before the result is checked, so that on failure one release brings
    // the count back to zero and frees the partial copy with what it already holds.
    AddRefShared(object->Handle());
    if (!(copied & 1)) {
        ReleaseShared(object->Handle());
        return copied;
    }
    *copy = object->Handle();
    return kResultOk;
}

// Null when no memory is left.
ValueBlock* NewValueBlock(uint32_t type, uint32_t reserved)
{
    auto* block = static_cast<ValueBlock*>(::operator new(sizeof(ValueBlock), std::nothrow));
    if (!block)
        return nullptr;
    // Zeroing leaves a null payload, so a block that gets no source reads as 0, and Clear finds no
    // stray pointer in it.
    std::memset(static_cast<void*>(block), 0, sizeof(ValueBlock));
    block->type = type;
    block->reserved = reserved;
    return block;
}

// The largest blob: its length is a signed 32-bit word, and with its header
// it must not wrap a 32-bit size.
constexpr uint32_t kLargestBlob = INT32_MAX - sizeof(BlobHeader);

// Null when the length is beyond kLargestBlob or no memory is left; the
// source is not read then.
BlobHeader* NewBlob(uint32_t length, const void* source)
{
    if (length > kLargestBlob)
        return nullptr;
    // Blobs come from malloc and go through free in Clear, while value blocks use the global
    // operators; the two must not be mixed. The data starts right after the header, and the length
    // word counts the data alone.
    auto* blob = static_cast<BlobHeader*>(std::malloc(sizeof(BlobHeader) + length));
    if (!blob)
        return nullptr;
    blob->length = static_cast<int32_t>(length);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(blob + 1);
    // Without a source the bytes are zeroed, which turns a null text into an empty, terminated
    // one.
    if (source)
        std::memcpy(bytes, source, length);
    else
        std::memset(bytes, 0, length);
    return blob;
}

// Length of a value given without one: texts and byte strings by their terminator.
uint32_t ImpliedLength(uint32_t type, const void* source)
{
    // The terminator is counted: narrow "ab" gives 3, and wide "ab" gives 6 with the 2-byte
    // wchar_t of Windows. A null source counts as an empty string. For the other types 0 tells
    // Assign that there is nothing to store. The type must already be known to lie below
    // kTypeCount, as the table is indexed directly.
    switch (type) {
    case kTypeBytes:
    case kTypeNarrowText:
        return static_cast<uint32_t>((source ? std::strlen(static_cast<const char*>(source)) : 0) + 1);
    case kTypeWideText:
        return static_cast<uint32_t>(((source ? std::wcslen(static_cast<const wchar_t*>(source)) : 0) + 1) *
                                     sizeof(wchar_t));
    default:
        return kTypeTable[type].size > 0 ? static_cast<uint32_t>(kTypeTable[type].size) : 0;
    }
}

// --- what the three handle classes share ------------------------------------

// Copy assignment: the target shares the source's object.
template <typename Handle>
Handle& ShareAssign(Handle& target, const Handle& source)
{
    // Handles to the same object need no work. The Reset is needed because ObjectBase::Assign
    // ignores an empty source: without it, assigning an empty handle would leave the target with
    // its old object.
    if (target.GetRaw() != source.GetRaw()) {
        target.Reset();
        ObjectBase::Assign(target, source);
    }
    return target;
}

// The object goes out without a reference; ObjectBase::Create adds the first one.
template <typename Inner>
uint32_t CreateShared(RawHandle* created)
{
    Inner* object = Inner::Create();
    if (!object)
        return kResultOutOfMemory;
    *created = object->Handle();
    return kResultOk;
}

// Deep copy into the handle's object, made on first use. The source may live
// only inside that object: it is held while the old contents go.
template <typename Inner>
uint32_t CopyInto(ObjectBase& target, RawHandle source)
{
    // An object the handle already has is reused, so other handles that share it see the copied
    // contents too.
    const uint32_t result = target.Create();
    if (!(result & 1))
        return result;
    AddRefShared(source);
    const uint32_t copied = Inner::FromHandle(target.GetRaw())->CopyFrom(Inner::FromHandle(source));
    ReleaseShared(source);
    return copied;
}

// The record or array a cell holds, when it holds one of the type asked for.
template <typename Handle>
Handle NestedIn(const PropertyValueInnerObject* cell, uint32_t type)
{
    Handle nested;
    // The type is checked before the payload is read as a handle, since a number kept there would
    // be taken for an address. Attach adds a reference, so the result shares the nested object and
    // may outlive the cell. Otherwise the handle comes back empty.
    if (cell && cell->GetType() == type)
        nested.Attach(cell->ReadNested());
    return nested;
}

}  // namespace

const ValueTypeInfo* GetValueTypeInfo(uint32_t type)
{
    // Codes beyond the table give null, so a caller must check before it reads the size or kind.
    return type < kTypeCount ? &kTypeTable[type] : nullptr;
}

void ReleaseInner(RawHandle handle)
{
    ReleaseShared(handle);
}

// --- slot vector ------------------------------------------------------------

bool SlotVector::Resize(uint32_t n)
{
    // Shrinking only moves the end mark and releases nothing, so the owner must first let go of
    // the handles beyond n.
    const uint32_t count = Count();
    const uint32_t capacity = static_cast<uint32_t>(end - first);
    if (n > capacity) {
        // A count taken from archive data may ask for anything: the sizes are
        // worked out in 64 bits and checked before anything is allocated.
        if (n > kMaxSlots)
            return false;
        // Capacity doubles unless that is too little or beyond the limit: from 4, a request for 5
        // gives 8, while a request for 20 gives exactly 20.
        uint64_t newCapacity = uint64_t(capacity) * 2;
        if (newCapacity < n || newCapacity > kMaxSlots)
            newCapacity = n;
        auto* grown = static_cast<RawHandle*>(
            ::operator new(static_cast<size_t>(newCapacity) * sizeof(RawHandle), std::nothrow));
        // The old slots are still untouched here, so a refusal leaves the vector as it was.
        if (!grown)
            return false;
        // Handles move as plain words: their references go with them and no count changes.
        if (count)
            std::memcpy(grown, first, count * sizeof(RawHandle));
        ::operator delete(first);
        first = grown;
        last = grown + count;
        end = grown + newCapacity;
    }
    for (uint32_t i = count; i < n; ++i)
        first[i] = nullptr;
    last = first + n;
    return true;
}

bool SlotVector::PushBack(RawHandle handle)
{
    // No reference is taken here; the caller adds it once the push has succeeded.
    const uint32_t count = Count();
    if (last == end) {
        if (count >= kMaxSlots)
            return false;
        const uint32_t capacity = static_cast<uint32_t>(end - first);
        // Growth goes through Resize, which also lengthens the vector, so last is set back to the
        // old count afterwards. With 4 full slots, Resize(8) makes the vector 8 long; it then
        // returns to 4 and has room for 4 more. An empty vector starts with 4 slots.
        const uint64_t wanted = capacity < 4 ? 4 : uint64_t(capacity) * 2;
        if (!Resize(static_cast<uint32_t>(wanted < kMaxSlots ? wanted : kMaxSlots)))
            return false;
        last = first + count;
    }
    *last++ = handle;
    return true;
}

// Returns the slot memory alone; the handles must have been released before. The null pointers let
// the vector be used again.
void SlotVector::Free()
{
    ::operator delete(first);
    first = last = end = nullptr;
}

// --- cell -------------------------------------------------------------------

PropertyValueInnerObject* PropertyValueInnerObject::Create()
{
    return AllocateShared<PropertyValueInnerObject>();
}

uint32_t PropertyValueInnerObject::Assign(uint32_t length, uint32_t type, const void* source)
{
    // The new value is built before the old one goes, so a source that points
    // into this cell's own value (or a nested object only it holds) stays valid.
    ValueBlock* block = nullptr;
    // An unknown type, or a length that is still 0 after ImpliedLength, builds no block: the old
    // value is then cleared and the answer is kResultInvalid. Running out of memory differs, as
    // the old value stays.
    if (type < kTypeCount) {
        if (length == 0)
            length = ImpliedLength(type, source);
        if (length != 0) {
            block = NewValueBlock(type, 0);
            if (!block)
                return kResultOutOfMemory;
            switch (kTypeTable[type].kind) {
            case StorageKind::InPlace:
                // The payload takes 8 bytes at most: a 4-byte source fills the first 4 and leaves
                // the rest zero, and a 12-byte one is cut to 8.
                if (source)
                    std::memcpy(block->payload.bytes, source, length < 8 ? length : 8);
                break;
            case StorageKind::Blob:
                block->payload.blob = NewBlob(length, source);
                if (!block->payload.blob) {
                    // The old value stays: nothing was stored.
                    ::operator delete(block);
                    return kResultOutOfMemory;
                }
                break;
            case StorageKind::Reference:
                // For a reference, source is the handle itself, not a pointer to it, and the
                // object is shared, not copied. A reserved value stores no handle, which is why
                // Clear releases none for it.
                if (type != kTypeReserved && source) {
                    block->payload.nested = const_cast<void*>(source);
                    AddRefShared(block->payload.nested);
                }
                break;
            }
        }
    }
    Clear();
    if (!block)
        return kResultInvalid;
    value = block;
    return kResultOk;
}

void PropertyValueInnerObject::Clear()
{
    ValueBlock* block = value;
    if (!block)
        return;
    // The member is emptied before the payload goes, so a release that leads back to this cell
    // finds no value instead of a half-freed one.
    value = nullptr;
    switch (KindOf(block->type)) {
    case StorageKind::Blob:
        std::free(block->payload.blob);
        break;
    case StorageKind::Reference:
        if (block->type != kTypeReserved)
            ReleaseShared(block->payload.nested);
        break;
    case StorageKind::InPlace:
        break;
    }
    ::operator delete(block);
}

uint32_t PropertyValueInnerObject::CopyFrom(const PropertyValueInnerObject* source)
{
    if (source == this)
        return kResultOk;
    // Unlike in Assign, the old value goes first, so a failed copy leaves the cell empty. The
    // source must not depend on this cell for its life, which is why CopyInto holds it. Copying
    // from null or from an empty cell succeeds and leaves this one empty.
    Clear();
    if (!source || !source->value || source->value->type == kTypeNone)
        return kResultOk;

    const ValueBlock& from = *source->value;
    ValueBlock* block = NewValueBlock(from.type, from.reserved);
    if (!block)
        return kResultOutOfMemory;
    switch (KindOf(from.type)) {
    case StorageKind::InPlace:
        // The whole block is copied, which carries all the payload bytes whatever size the table
        // gives the type.
        std::memcpy(block, &from, sizeof(ValueBlock));
        break;
    case StorageKind::Blob:
        if (from.payload.blob) {
            // A negative length is taken as 0, or the cast would turn it into a huge unsigned
            // size.
            const int32_t length = from.payload.blob->length;
            block->payload.blob =
                NewBlob(length > 0 ? static_cast<uint32_t>(length) : 0, from.payload.blob + 1);
            if (!block->payload.blob) {
                ::operator delete(block);
                return kResultOutOfMemory;
            }
        }
        break;
    case StorageKind::Reference:
        // Nested objects are copied here, while Assign shares them, so later changes to the
        // source's record do not show in the copy. The nested copy comes back to this method for
        // its own cells, down to the innermost record. A reserved value keeps a null payload.
        if ((from.type == kTypeRecord || from.type == kTypeArray) && from.payload.nested) {
            const uint32_t copied =
                from.type == kTypeRecord
                    ? CopyNested<PropertyInnerObject>(from.payload.nested, &block->payload.nested)
                    : CopyNested<PropertyArrayInnerObject>(from.payload.nested, &block->payload.nested);
            // CopyNested leaves the payload null on failure, so freeing the block is enough.
            if (!(copied & 1)) {
                ::operator delete(block);
                return copied;
            }
        }
        break;
    }
    value = block;
    return kResultOk;
}

uint32_t PropertyValueInnerObject::GetSize() const
{
    if (!value)
        return 0;
    // For a blob this is the stored length, including the terminator when Assign measured the
    // text. Other kinds answer from the table, so a record or an array gives 4 and an unknown type
    // 0.
    if (KindOf(value->type) == StorageKind::Blob)
        return value->payload.blob ? static_cast<uint32_t>(value->payload.blob->length) : 0;
    const int32_t size = value->type < kTypeCount ? kTypeTable[value->type].size : 0;
    return size > 0 ? static_cast<uint32_t>(size) : 0;
}

const uint8_t* PropertyValueInnerObject::ReadBlob() const
{
    // An in-place number read as a blob pointer would be followed into nowhere;
    // a record from a plug-in is input, so the kind is checked here.
    if (!value || KindOf(value->type) != StorageKind::Blob || !value->payload.blob)
        return nullptr;
    return reinterpret_cast<const uint8_t*>(value->payload.blob + 1);
}

// --- record -----------------------------------------------------------------

PropertyInnerObject* PropertyInnerObject::Create()
{
    return AllocateShared<PropertyInnerObject>();
}

// The handle is lent: no reference is added, so a caller that keeps it must take one.
uint32_t PropertyInnerObject::GetCell(uint32_t id, RawHandle* cell) const
{
    *cell = id < slots.Count() ? slots.first[id] : nullptr;
    return *cell ? kResultOk : kResultNoValue;
}

// Tells whether a cell is stored, not whether it holds anything: a cell that was cleared in place
// still counts.
uint32_t PropertyInnerObject::HasValue(uint32_t id) const
{
    return id < slots.Count() && slots.first[id] ? kResultOk : kResultInvalid;
}

PropertyValueInnerObject* PropertyInnerObject::FindCell(uint32_t id) const
{
    return id < slots.Count() ? PropertyValueInnerObject::FromHandle(slots.first[id]) : nullptr;
}

// Ids are slot indexes: storing id 5 in a record of 3 slots makes 6, with 3 and 4 left null. If
// the growth is refused, the record is unchanged and the cell gets no reference.
uint32_t PropertyInnerObject::SetCell(uint32_t id, RawHandle cell)
{
    // id + 1 slots: the count must not wrap to 0 for the largest id.
    if (id >= slots.Count() && (uint64_t(id) + 1 > SlotVector::kMaxSlots || !slots.Resize(id + 1)))
        return kResultOutOfMemory;
    ReplaceSlot(slots.first[id], cell);
    return kResultOk;
}

// The slot is emptied but stays, so the other ids keep their places and the count does not shrink.
// An id beyond the end is absent already and succeeds as well.
uint32_t PropertyInnerObject::RemoveValue(uint32_t id)
{
    if (id < slots.Count())
        ReplaceSlot(slots.first[id], nullptr);
    return kResultOk;
}

// The cells are released one by one before the vector is shortened, since moving last releases
// nothing. The slot memory stays, ready for the refill in CopyFrom.
void PropertyInnerObject::ReleaseCells()
{
    const uint32_t count = slots.Count();
    for (uint32_t i = 0; i < count; ++i)
        ReplaceSlot(slots.first[i], nullptr);
    slots.last = slots.first;
}

uint32_t PropertyInnerObject::CopyFrom(const PropertyInnerObject* source)
{
    if (!source)
        return kResultCopyFromNothing;
    if (source == this)
        return kResultOk;
    // The old cells are gone from here on: a copy that fails later leaves the cells copied so far,
    // not the former ones.
    ReleaseCells();
    return CopySlots<PropertyValueInnerObject>(slots, source->slots);
}

// --- array ------------------------------------------------------------------

PropertyArrayInnerObject* PropertyArrayInnerObject::Create()
{
    return AllocateShared<PropertyArrayInnerObject>();
}

bool PropertyArrayInnerObject::Append(RawHandle record)
{
    if (!slots.PushBack(record))
        return false;
    // Added after the slot is stored, so a refused record keeps its count.
    AddRefShared(record);
    return true;
}

void PropertyArrayInnerObject::SetAt(uint32_t index, RawHandle record)
{
    if (index >= slots.Count())
        return;
    ReplaceSlot(slots.first[index], record);
}

bool PropertyArrayInnerObject::Resize(uint32_t count)
{
    // Elements cut off by shrinking are released, or their records would leak.
    while (slots.Count() > count) {
        // The element leaves the vector before its release, so the array is already consistent
        // when the record's destruction runs.
        RawHandle dropped = *--slots.last;
        ReleaseShared(dropped);
    }
    // Growing adds null elements, not empty records.
    return slots.Resize(count);
}

void PropertyArrayInnerObject::RemoveAt(uint32_t index)
{
    const uint32_t count = slots.Count();
    if (index >= count)
        return;
    RawHandle removed = slots.first[index];
    // Closes the gap: removing index 1 of 5 moves the 3 handles behind it down by one. The move
    // changes no count, and the removed handle is released last, when the array is whole again.
    std::memmove(slots.first + index, slots.first + index + 1, (count - index - 1) * sizeof(RawHandle));
    --slots.last;
    ReleaseShared(removed);
}

void PropertyArrayInnerObject::Clear()
{
    Resize(0);
}

uint32_t PropertyArrayInnerObject::CopyFrom(const PropertyArrayInnerObject* source)
{
    if (!source)
        return kResultCopyFromNothing;
    if (source == this)
        return kResultOk;
    Clear();
    return CopySlots<PropertyInnerObject>(slots, source->slots);
}

// --- handle base ------------------------------------------------------------

uint32_t ObjectBase::Attach(RawHandle raw)
{
    // Null is refused and leaves the present object in place; Reset is the way to empty a handle.
    // Attaching the object already held succeeds without a second reference, since a handle
    // carries just one.
    if (!raw)
        return kResultInvalid;
    if (raw == raw_)
        return kResultOk;
    Reset();
    raw_ = raw;
    AddRef();
    return kResultOk;
}

void ObjectBase::Reset()
{
    if (!raw_)
        return;
    // Release works on raw_, so the pointer is cleared afterwards; OnDetach then runs with the
    // handle already empty.
    Release();
    raw_ = nullptr;
    OnDetach();
}

uint32_t ObjectBase::Create()
{
    // An object already held is kept with its contents, which lets the writing methods call Create
    // first each time.
    if (raw_)
        return kResultOk;
    RawHandle created = nullptr;
    const uint32_t result = CreateRecord(&created);
    if (!(result & 1))
        return result;
    // AddRef acts on raw_, so the pointer must be set before it. InitDefaults comes last, when the
    // handle owns its object and can be written through.
    raw_ = created;
    AddRef();
    InitDefaults();
    return kResultOk;
}

void ObjectBase::Assign(ObjectBase& target, const ObjectBase& source)
{
    if (!source.raw_)
        return;
    target.Attach(source.raw_);
}

// Overwrites raw_ without a release, so the handle must hold nothing yet. Calling AddRefShared
// directly needs no hook of the derived class.
void ObjectBase::ShareFrom(RawHandle raw)
{
    raw_ = raw;
    AddRefShared(raw_);
}

// The reference travels with the pointer, so no count changes. The present raw_ is overwritten,
// which is why the move assignments call Reset first.
void ObjectBase::MoveFrom(ObjectBase& other)
{
    raw_ = other.raw_;
    other.raw_ = nullptr;
}

// --- PropertyValue ----------------------------------------------------------

PropertyValue& PropertyValue::operator=(const PropertyValue& other)
{
    return ShareAssign(*this, other);
}

PropertyValue& PropertyValue::operator=(PropertyValue&& other) noexcept
{
    // Without this check a self-move would release the object and then have nothing to take over.
    if (this != &other) {
        Reset();
        MoveFrom(other);
    }
    return *this;
}

uint32_t PropertyValue::CreateRecord(RawHandle* created)
{
    return CreateShared<PropertyValueInnerObject>(created);
}

// Copying from nothing empties the cell.
uint32_t PropertyValue::CopyFrom(RawHandle source)
{
    return CopyInto<PropertyValueInnerObject>(*this, source);
}

void PropertyValue::AddRef()
{
    AddRefShared(raw_);
}

void PropertyValue::Release()
{
    ReleaseShared(raw_);
}

uint32_t PropertyValue::Assign(uint32_t length, uint32_t type, const void* source)
{
    // The cell is changed in place, so other handles that share it, and a record that stores it,
    // see the new value. Property::StoreNew differs: it puts a new cell into the slot.
    const uint32_t result = Create();
    if (!(result & 1))
        return result;
    return Inner()->Assign(length, type, source);
}

uint32_t PropertyValue::Clear()
{
    // Empties the cell but keeps the handle on it, while Reset would let go of the cell itself.
    if (Inner())
        Inner()->Clear();
    return kResultOk;
}

// The number setters pass the address of their own parameter; that works because Assign copies the
// bytes before it returns.
uint32_t PropertyValue::SetInt(int32_t value) { return Assign(4, kTypeInt, &value); }
uint32_t PropertyValue::SetUInt(uint32_t value) { return Assign(4, kTypeUInt, &value); }
uint32_t PropertyValue::SetInt64(int64_t value) { return Assign(8, kTypeInt64, &value); }
uint32_t PropertyValue::SetBool(uint32_t value) { return Assign(4, kTypeBool, &value); }
uint32_t PropertyValue::SetTime(int64_t value) { return Assign(8, kTypeTime, &value); }
// Length 0 makes Assign measure the text; a null text is stored as an empty one.
uint32_t PropertyValue::SetString(const wchar_t* text) { return Assign(0, kTypeWideText, text); }
// A length of 0 does not mean an empty byte string: Assign then measures the bytes up to a
// terminator and stores that too.
uint32_t PropertyValue::SetBytes(const void* bytes, uint32_t length) { return Assign(length, kTypeBytes, bytes); }

uint32_t PropertyValue::SetProperty(const Property& record)
{
    if (record.IsEmpty())
        return kResultInvalid;
    // The 4 only has to be non-zero: for a reference type Assign stores the handle itself, whole,
    // whatever its width.
    return Assign(4, kTypeRecord, record.GetRaw());
}

uint32_t PropertyValue::SetPropertyArray(const PropertyArray& array)
{
    if (array.IsEmpty())
        return kResultInvalid;
    return Assign(4, kTypeArray, array.GetRaw());
}

uint32_t PropertyValue::GetType() const { return Inner() ? Inner()->GetType() : kTypeNone; }
uint32_t PropertyValue::GetSize() const { return Inner() ? Inner()->GetSize() : 0; }

int32_t PropertyValue::GetInt(int32_t defaultValue) const
{
    return Inner() ? static_cast<int32_t>(Inner()->ReadLow32(static_cast<uint32_t>(defaultValue))) : defaultValue;
}

int64_t PropertyValue::GetInt64(int64_t defaultValue) const
{
    return Inner() ? static_cast<int64_t>(Inner()->ReadWide(static_cast<uint64_t>(defaultValue))) : defaultValue;
}

uint16_t PropertyValue::GetWord(uint16_t defaultValue) const
{
    return Inner() ? Inner()->ReadLow16(defaultValue) : defaultValue;
}

uint32_t PropertyValue::GetOrder() const { return Inner() ? Inner()->ReadOrder() : kDefaultOrder; }
// The pointer leads into the cell's own memory and lasts until the value is replaced or cleared.
const uint8_t* PropertyValue::GetBlob() const { return Inner() ? Inner()->ReadBlob() : nullptr; }

Property PropertyValue::GetProperty() const { return NestedIn<Property>(Inner(), kTypeRecord); }
PropertyArray PropertyValue::GetPropertyArray() const { return NestedIn<PropertyArray>(Inner(), kTypeArray); }

// --- Property ---------------------------------------------------------------

Property& Property::operator=(const Property& other)
{
    return ShareAssign(*this, other);
}

Property& Property::operator=(Property&& other) noexcept
{
    if (this != &other) {
        Reset();
        MoveFrom(other);
    }
    return *this;
}

uint32_t Property::CreateRecord(RawHandle* created)
{
    return CreateShared<PropertyInnerObject>(created);
}

uint32_t Property::CopyFrom(RawHandle source)
{
    // Refused before CopyInto, which would create a record for an empty handle; a record already
    // held stays as it is.
    if (!source)
        return kResultCopyFromNothing;
    return CopyInto<PropertyInnerObject>(*this, source);
}

void Property::AddRef()
{
    AddRefShared(raw_);
}

void Property::Release()
{
    ReleaseShared(raw_);
}

uint32_t Property::GetValue(uint32_t id, PropertyValue& value) const
{
    if (!raw_)
        return kResultNoRecord;
    RawHandle cell = nullptr;
    if (Inner()->GetCell(id, &cell) != kResultOk)
        return kResultNoValue;
    // The caller's handle now shares the record's cell, so a change made through it changes the
    // record. On the failures above it keeps what it held.
    value.Attach(cell);
    return kResultOk;
}

uint32_t Property::SetValue(uint32_t id, const PropertyValue& value)
{
    if (value.IsEmpty())
        return kResultInvalid;
    const uint32_t result = Create();
    if (!(result & 1))
        return result;
    // The record stores the caller's cell itself, not a copy, so both see later changes.
    return Inner()->SetCell(id, value.GetRaw());
}

uint32_t Property::GetCellCount() const { return raw_ ? Inner()->GetCellCount() : 0; }
uint32_t Property::HasValue(uint32_t id) const { return raw_ ? Inner()->HasValue(id) : kResultInvalid; }

uint32_t Property::RemoveValue(uint32_t id)
{
    // An empty handle has nothing to remove, so no record is created for it.
    if (raw_)
        Inner()->RemoveValue(id);
    return kResultOk;
}

void Property::ReleaseCells()
{
    if (raw_)
        Inner()->ReleaseCells();
}

uint32_t Property::StoreNew(uint32_t id, uint32_t length, uint32_t type, const void* source)
{
    uint32_t result = Create();
    if (!(result & 1))
        return result;
    // A new cell is built even when the id already has one, so a handle obtained earlier through
    // GetValue keeps the old value. The new value is complete before SetCell runs, and a failure
    // leaves the old cell in its slot.
    PropertyValueInnerObject* cell = PropertyValueInnerObject::Create();
    if (!cell)
        return kResultOutOfMemory;
    result = cell->Assign(length, type, source);
    if (result & 1)
        result = Inner()->SetCell(id, cell->Handle());
    // Stored, the record holds the cell's one reference; refused, nobody does.
    if (!(result & 1))
        DiscardUnowned(cell->Handle());
    return result;
}

uint32_t Property::SetInt(uint32_t id, int32_t value) { return StoreNew(id, 4, kTypeInt, &value); }
uint32_t Property::SetUInt(uint32_t id, uint32_t value) { return StoreNew(id, 4, kTypeUInt, &value); }
uint32_t Property::SetInt64(uint32_t id, int64_t value) { return StoreNew(id, 8, kTypeInt64, &value); }
uint32_t Property::SetBool(uint32_t id, uint32_t value) { return StoreNew(id, 4, kTypeBool, &value); }
uint32_t Property::SetTime(uint32_t id, int64_t value) { return StoreNew(id, 8, kTypeTime, &value); }
uint32_t Property::SetOrder(uint32_t id, uint32_t value) { return StoreNew(id, 4, kTypeOrder, &value); }
uint32_t Property::SetString(uint32_t id, const wchar_t* text) { return StoreNew(id, 0, kTypeWideText, text); }

uint32_t Property::SetBytes(uint32_t id, const void* bytes, uint32_t length)
{
    return StoreNew(id, length, kTypeBytes, bytes);
}

uint32_t Property::SetProperty(uint32_t id, const Property& record)
{
    if (record.IsEmpty())
        return kResultInvalid;
    // The nested record is shared with the caller's handle; CopyFrom into a separate record first
    // gives an independent one.
    return StoreNew(id, 4, kTypeRecord, record.GetRaw());
}

uint32_t Property::SetPropertyArray(uint32_t id, const PropertyArray& array)
{
    if (array.IsEmpty())
        return kResultInvalid;
    return StoreNew(id, 4, kTypeArray, array.GetRaw());
}

const PropertyValueInnerObject* Property::FindCell(uint32_t id) const
{
    // Null stands for both an empty handle and an absent id, so the readers below need a single
    // test.
    return raw_ ? Inner()->FindCell(id) : nullptr;
}

int32_t Property::GetInt(uint32_t id, int32_t defaultValue) const
{
    const PropertyValueInnerObject* cell = FindCell(id);
    return cell ? static_cast<int32_t>(cell->ReadLow32(static_cast<uint32_t>(defaultValue))) : defaultValue;
}

int64_t Property::GetInt64(uint32_t id, int64_t defaultValue) const
{
    const PropertyValueInnerObject* cell = FindCell(id);
    return cell ? static_cast<int64_t>(cell->ReadWide(static_cast<uint64_t>(defaultValue))) : defaultValue;
}

const wchar_t* Property::GetString(uint32_t id, const wchar_t* defaultValue) const
{
    const PropertyValueInnerObject* cell = FindCell(id);
    // ReadBlob answers null for a value that is not a blob, so a stored number gives the default
    // and is not followed as a pointer. The text belongs to the cell and must not be used once
    // that value goes.
    const uint8_t* bytes = cell ? cell->ReadBlob() : nullptr;
    return bytes ? reinterpret_cast<const wchar_t*>(bytes) : defaultValue;
}

const uint8_t* Property::GetBytes(uint32_t id) const
{
    const PropertyValueInnerObject* cell = FindCell(id);
    return cell ? cell->ReadBlob() : nullptr;
}

uint32_t Property::GetSize(uint32_t id) const
{
    const PropertyValueInnerObject* cell = FindCell(id);
    return cell ? cell->GetSize() : 0;
}

// The result shares the nested record; it is empty when the id is absent or holds another type.
Property Property::GetProperty(uint32_t id) const { return NestedIn<Property>(FindCell(id), kTypeRecord); }

PropertyArray Property::GetPropertyArray(uint32_t id) const
{
    return NestedIn<PropertyArray>(FindCell(id), kTypeArray);
}

// --- PropertyArray ----------------------------------------------------------

PropertyArray& PropertyArray::operator=(const PropertyArray& other)
{
    return ShareAssign(*this, other);
}

PropertyArray& PropertyArray::operator=(PropertyArray&& other) noexcept
{
    if (this != &other) {
        Reset();
        MoveFrom(other);
    }
    return *this;
}

uint32_t PropertyArray::CreateRecord(RawHandle* created)
{
    return CreateShared<PropertyArrayInnerObject>(created);
}

uint32_t PropertyArray::CopyFrom(RawHandle source)
{
    // As with a record, null is refused before an array would be created for it.
    if (!source)
        return kResultCopyFromNothing;
    return CopyInto<PropertyArrayInnerObject>(*this, source);
}

void PropertyArray::AddRef()
{
    AddRefShared(raw_);
}

void PropertyArray::Release()
{
    ReleaseShared(raw_);
}

uint32_t PropertyArray::GetCount() const { return raw_ ? Inner()->GetCount() : 0; }

Property PropertyArray::GetItem(uint32_t index) const
{
    Property record;
    // Attach refuses null, so a null element comes back as an empty handle.
    if (raw_)
        record.Attach(Inner()->GetItem(index));
    return record;
}

uint32_t PropertyArray::Append(const Property& record)
{
    return Append(record.GetRaw());
}

uint32_t PropertyArray::Append(RawHandle record)
{
    if (!record)
        return kResultInvalid;
    const uint32_t result = Create();
    if (!(result & 1))
        return result;
    // The array shares the record, so later changes to the record show through the array.
    return Inner()->Append(record) ? kResultOk : kResultOutOfMemory;
}

uint32_t PropertyArray::SetAt(uint32_t index, RawHandle record)
{
    // GetCount answers 0 for an empty handle, so the index test also keeps Inner from being used
    // without an object. Null is refused here, though the inner method would store it.
    if (!record || index >= GetCount())
        return kResultInvalid;
    Inner()->SetAt(index, record);
    return kResultOk;
}

uint32_t PropertyArray::Resize(uint32_t count)
{
    const uint32_t result = Create();
    if (!(result & 1))
        return result;
    // Create has run before this, so even a size of 0 leaves the handle with an array object. If
    // growing fails, the elements stay as they were.
    return Inner()->Resize(count) ? kResultOk : kResultOutOfMemory;
}

uint32_t PropertyArray::RemoveAt(uint32_t index)
{
    if (index >= GetCount())
        return kResultInvalid;
    Inner()->RemoveAt(index);
    return kResultOk;
}

void PropertyArray::Clear()
{
    // Releases the elements but keeps the array object, so handles that share it see it become
    // empty.
    if (raw_)
        Inner()->Clear();
}

}  // namespace Common::Variant
